#pragma once
// Shared pieces of the kernel tests that work on a metadata fixture: the
// kernel's metadata tables and the request items a test builds.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/request/dbrequest.h"

namespace metafixture {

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

// METATABLE, METAFIELD, TABLELINK and _KRN_SYS_FLAGS as the kernel reads them.
inline void CreateMetadataTables(TDBAccess &access)
{
    access.ExecSQL(
        "create table METATABLE(TABLE_NAME varchar(30) not null primary key, KEY_FIELDS varchar(50), "
        "SYSTEM varchar(1), BASE_TABLE varchar(30), CUSTOM text, TRACE_LOG varchar(1), OBJECT_KIND varchar(1))");
    access.ExecSQL("create table METAFIELD(TABLE_NAME varchar(30) not null, FIELD_NAME varchar(30) not null, "
                   "REQUIRED varchar(1), VISIBLE varchar(1), METATYPE varchar(30), DATATYPE int, FSIZE int, "
                   "FPREC int, CUSTOM text, ORIGIN varchar(30), NATIVE_NAME varchar(30), ORD int)");
    access.ExecSQL("create table TABLELINK(PARENT varchar(30), CHILD varchar(30), KEY_FIELDS varchar(50), "
                   "REF_FIELDS varchar(50), DEL_ACT varchar(1), CUSTOM text, KIND varchar(1))");
    access.ExecSQL("create table _KRN_SYS_FLAGS(FLAG varchar(30) not null primary key, VALUE int)");
}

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
