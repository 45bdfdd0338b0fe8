#pragma once
// The data controls the replication editors build, each named and bound to
// a field of a data source, and the database access they default to.

#include "orv_lib/proto/ui/controls/dbcheck.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/server/servermodule.h"

#include <QtCore/QString>

namespace replcontrols {

inline TDBAccess *AccessOr(TDBAccess *Access)
{
    return Access ? Access : ServerModule ? ServerModule->DBAccess1 : nullptr;
}

inline TDBEdit *Edit(TDataSource *Source, const char *Field, const char *Name, QWidget *Parent)
{
    auto *e = new TDBEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->SetDataSource(Source);
    e->SetDataField(QLatin1String(Field));
    return e;
}

inline TDBCheckBox *Check(TDataSource *Source, const char *Field, const char *Name, const char *Caption,
                          QWidget *Parent)
{
    auto *c = new TDBCheckBox(Parent);
    c->setObjectName(QLatin1String(Name));
    c->setText(QString::fromUtf8(Caption));
    c->SetDataSource(Source);
    c->SetDataField(QLatin1String(Field));
    return c;
}

} // namespace replcontrols
