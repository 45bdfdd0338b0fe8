// The two shared hidden holders: one reads the select fields of a report
// for other parts, one builds embedded subqueries.  Made on first use, owned
// by the application, and freed by FreeStatSharedHolders at the end of the
// library; a holder destroyed otherwise leaves its slot empty.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/stat/design/statquery.h"

#include <QtCore/QCoreApplication>

namespace statquery_shared_cpp {

QPointer<TfStatQuery> &slot(int which)
{
    static QPointer<TfStatQuery> holders[2];
    return holders[which];
}

TfStatQuery *ensure(int which)
{
    QPointer<TfStatQuery> &h = slot(which);
    if (!h) {
        h = new TfStatQuery(QCoreApplication::instance());
        h->setObjectName(which == 0 ? QStringLiteral("fStatQueryFieldList") : QStringLiteral("fStatQuerySubquery"));
    }
    return h;
}

} // namespace statquery_shared_cpp

bool CloneSelectFields(TfStatQuery &holder, TClientDataSet *target)
{
    if (!target || !holder.TSelect->Active() || holder.TSelect->IsEmpty())
        return false;
    target->CloneCursor(holder.TSelect, true);
    return true;
}

bool GetStatReportFieldList(TDBAccess *access, const QString &fileName, TClientDataSet *target)
{
    TfStatQuery *h = statquery_shared_cpp::ensure(0);
    h->SetDBAccess(access);
    h->Headless = true;
    h->ClearDefinition();
    h->LoadDefinition(fileName);
    return CloneSelectFields(*h, target);
}

TfStatQuery *GetSubqueryHolder(TDBAccess *access)
{
    TfStatQuery *h = statquery_shared_cpp::ensure(1);
    h->SetDBAccess(access);
    h->ClearDefinition();
    h->Headless = false;
    return h;
}

void FreeStatSharedHolders()
{
    for (int which : {0, 1})
        delete statquery_shared_cpp::slot(which).data();
}
