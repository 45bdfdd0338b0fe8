#pragma once
// Tables for the GUID filler: a database with the kernel (made as the
// connection form makes it) and application tables described in METATABLE
// and METAFIELD, each with the kernel's system columns and KRN_GUID.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/dbconnection.h"
#include "orv_lib/dbkernel/access/dbstandin.h"

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace keystamp_fixture {

// What the filler and the schema engine read and call in a database made by
// the setup program: VERSION with the kernel at 26, the metadata tables,
// RM_DATABASES, the session and trace tables, REC_VERSION, the messages of
// the generated triggers and the functions they call.
inline void CreateKernelTables(TDBAccess &a)
{
    for (const char *sql : {
             "create table VERSION(MODULE varchar(30) not null primary key, VERSION int not null)",
             "insert VERSION values('DBKERNEL', 26)",
             "create table METATABLE(TABLE_NAME varchar(30) not null primary key, KEY_FIELDS varchar(50), "
             "SYSTEM bit, CUSTOM text, OWNER_NAME varchar(30), INSERT_HEAD text, INSERT_BODY text, "
             "UPDATE_HEAD text, UPDATE_BODY text, DELETE_HEAD text, DELETE_BODY text, REPL bit, "
             "BASE_TABLE varchar(30), OBJECT_KIND varchar(1), TRACE_LOG varchar(1), "
             "MIRROR_KEY_FIELDS varchar(255), IS_AUX varchar(1))",
             "create table METAFIELD(TABLE_NAME varchar(30) not null, FIELD_NAME varchar(30) not null, "
             "REQUIRED bit, VISIBLE bit, METATYPE varchar(30), CUSTOM text, DATATYPE int, FSIZE int, FPREC int, "
             "ORIGIN varchar(30), NATIVE_NAME varchar(30), ORD int)",
             "create table TABLELINK(PARENT varchar(30), CHILD varchar(30), KEY_FIELDS varchar(50), "
             "REF_FIELDS varchar(50), DEL_ACT varchar(1), CUSTOM text, KIND varchar(1))",
             "create table _KRN_SYS_FLAGS(FLAG varchar(30) not null primary key, VALUE int)",
             "create table RM_DATABASES(RM_DATABASES_ID int not null primary key, IS_LOCAL bit)",
             "create table KRN_SYS_SESSIONS(SESSION_ID int not null, USER_ID int)",
             "create table KRN_SYS_TRACE(TABLE_NAME varchar(30) not null, REC_ID int not null, "
             "ACTION varchar(1) not null, KRN_GUID varchar(36), EXTERNAL_USER_ID int)",
             "create table KRN_SYS_DELETE_TRACE(TABLE_NAME varchar(30) not null, REC_ID int not null, "
             "KRN_GUID varchar(36), EXTERNAL_USER_ID int, KRN_CREATE_DATABASE_ID int)",
             "create table REC_VERSION(TABLE_NAME varchar(30) not null, UNIREC_ID int not null, "
             "REC_GUID varchar(36), VERSION_GUID varchar(36), ISDELETED int, PATIENTS_ID int)",
             "exec sp_addmessage 51001, 16, 'Cannot INSERT %s because %s does not exist.', 'us_english', false, "
             "'replace'",
             "exec sp_addmessage 51002, 16, 'Cannot DELETE %s because %s exists.', 'us_english', false, 'replace'",
             "create function dbo.TriggersEnabled() returns bit as begin return 1 end",
             "create function dbo.orv_guid() returns nvarchar(36) as\r\nbegin\r\n"
             "  return convert(varchar(36), newid())\r\nend"})
        a.ExecSQL(QString::fromLatin1(sql));
}

// A table with an integer key ID (or a text key CODE when textKey) and the
// system columns, listed in METATABLE with its key's METAFIELD row.
inline void AddTable(TDBAccess &a, const QString &name, bool textKey = false)
{
    const QString key = textKey ? QStringLiteral("CODE") : QStringLiteral("ID");
    a.ExecSQL(QStringLiteral("create table %1(%2 %3 not null primary key, NAME varchar(20) null, "
                             "KRN_CREATE_DATE datetime null, KRN_CREATE_USER_ID int null, KRN_MODIFY_DATE datetime "
                             "null, KRN_MODIFY_USER_ID int null, KRN_CREATE_DATABASE_ID int null, "
                             "KRN_MODIFY_DATABASE_ID int null, KRN_GUID varchar(36) null)")
                  .arg(name, key, textKey ? QStringLiteral("varchar(20)") : QStringLiteral("int")));
    a.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS, OBJECT_KIND) values('%1', '%2', 'T')")
                  .arg(name, key));
    a.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, DATATYPE, FSIZE) values('%1', '%2', %3, %4)")
                  .arg(name, key, textKey ? QStringLiteral("3") : QStringLiteral("1"),
                       textKey ? QStringLiteral("20") : QStringLiteral("0")));
}

// Rows with the keys from..to (step), KRN_GUID empty.
inline void AddRows(TDBAccess &a, const QString &table, int from, int to, int step = 1, bool textKey = false)
{
    const QString key = textKey ? QStringLiteral("'K' + right('000000' + cast(@i as varchar(10)), 6)")
                                : QStringLiteral("@i");
    a.ExecSQL(QStringLiteral("declare @i int set @i = %1 while @i <= %2 begin insert %3(%4, NAME) values(%5, 'r') "
                             "set @i = @i + %6 end")
                  .arg(QString::number(from), QString::number(to), table,
                       textKey ? QStringLiteral("CODE") : QStringLiteral("ID"), key, QString::number(step)));
}

// Rows with the keys 1..count in one statement (for large tables).
inline void AddManyRows(TDBAccess &a, const QString &table, int count)
{
    a.ExecSQL(QStringLiteral("create table #N(N int not null) declare @i int set @i = 0 "
                             "while @i < 1000 begin insert #N values(@i) set @i = @i + 1 end"));
    a.ExecSQL(QStringLiteral("insert %1(ID, NAME) select a.N * 1000 + b.N + 1, 'r' from #N a, #N b "
                             "where a.N * 1000 + b.N < %2")
                  .arg(table, QString::number(count)));
    a.ExecSQL(QStringLiteral("drop table #N"));
}

// Connects the access to the stand-in file of the database folder (made
// when missing) as sa, without metadata, macros or version check.
inline void ConnectToFolder(TDBAccess &a, const QString &folder, const QString &database)
{
    QDir().mkpath(folder);
    TDBConnectionParams &p = a.GetConnectionParams();
    p.SetParam(QStringLiteral("DbProvider"), QStringLiteral("ADO"));
    ApplyServerChoice(p, QString(), folder, database);
    p.SetDatabaseName(database);
    a.Login = QStringLiteral("sa");
    a.Connect(7);
}

inline int Count(TDBAccess &a, const QString &sql)
{
    return a.SelectValue(sql).toInt();
}

} // namespace keystamp_fixture
