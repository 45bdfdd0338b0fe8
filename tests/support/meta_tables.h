#pragma once
// The kernel's metadata tables and the rows that describe a table and a
// link in them.  Needs no test framework: the screenshot programs and the
// benchmarks use it as well.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

namespace kernel_db {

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

// Describes a table: its METATABLE row (key fields keys, the given CUSTOM
// text) and a METAFIELD row for each field with its data type, in order
// (ORD from 1, all of size `size`).
inline void DescribeTable(TDBAccess &access, const QString &name, const QString &keys,
                          const QList<QPair<QString, int>> &fields, const QString &custom = QString(), int size = 30)
{
    access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                  "values (%1, %2, %3, 'T')")
                       .arg(SqlStr(name), SqlStr(keys), SqlStr(custom)));
    int ord = 0;
    for (const auto &f : fields)
        access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                      "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', %5, '')")
                           .arg(SqlStr(name), SqlStr(f.first), QString::number(++ord), QString::number(f.second),
                                QString::number(size)));
}

// A TABLELINK row: child.refs refers to parent.keys, of the link kind
// (R, P, B or J) with the given CUSTOM text.
inline void DescribeLink(TDBAccess &access, const QString &parent, const QString &child, const QString &keys,
                         const QString &refs, const QString &kind = QStringLiteral("R"),
                         const QString &custom = QString())
{
    access.ExecSQL(QStringLiteral("insert into TABLELINK(PARENT, CHILD, KEY_FIELDS, REF_FIELDS, DEL_ACT, CUSTOM, KIND) "
                                  "values (%1, %2, %3, %4, 'N', %5, %6)")
                       .arg(SqlStr(parent), SqlStr(child), SqlStr(keys), SqlStr(refs), SqlStr(custom), SqlStr(kind)));
}

} // namespace kernel_db
