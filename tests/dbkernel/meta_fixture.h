#pragma once
// The request items the kernel tests build (the connected access and the
// metadata tables are in tests/support/kernel_db.h).

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "tests/support/kernel_db.h"

namespace metafixture {

inline TFromItem *AddFrom(TDBRequest *req, const QString &table, const QString &alias,
                          const QString &master = QString())
{
    TFromItem *f = req->From().Add();
    f->SetTableName(table);
    f->SetAlias(alias);
    f->SetMasterTable(master);
    return f;
}

inline TSelectItem *AddColumn(TDBRequest *req, const QString &text, const QString &origin)
{
    TSelectItem *s = req->Select().Add();
    s->SetText(text);
    s->SetOrigin(origin);
    return s;
}

} // namespace metafixture
