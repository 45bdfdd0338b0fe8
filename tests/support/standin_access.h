#pragma once
// Pointing a TDBAccess at a registered stand-in database, for the tests and
// the benchmarks alike (no test framework here).

#include "orv_lib/dbkernel/access/dbaccess.h"

namespace kernel_db {

// Points an access at a registered stand-in database (memory:<name>) with
// the test login; the caller connects.
inline void PointAtStandin(TDBAccess &access, const QString &name, const QString &databaseName)
{
    TDBConnectionParams &p = access.GetConnectionParams();
    p.SetParam(QStringLiteral("DbProvider"), QStringLiteral("ADO"));
    p.SetParam(QStringLiteral("DRIVER"), QStringLiteral("Standin"));
    p.SetServerName(QStringLiteral("memory:") + name);
    p.SetDatabaseName(databaseName);
    access.Login = QStringLiteral("sa");
    access.Password = QStringLiteral("secret");
}

} // namespace kernel_db
