#pragma once
// A stand-in database with the kernel, prepared as the later kernel steps
// leave it for descriptions (link kinds, the metadata columns, the
// databases' table, the functions and messages of generated triggers),
// and a users' table MEDECINS.

#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "tests/support/kernel_db.h"

namespace setupmods_fixture {

// The fixture's database on a connected access whose database has no
// metadata tables yet (also used by the benchmarks on a stand-in file).
inline void PrepareSetupModsDb(TDBAccess &access)
{
    if (!TdmKernel::CreateKernelIfMissing(&access, QString()))
        throw Exception(QStringLiteral("The kernel could not be created."));
    access.AddTableLinkKind();
    access.ExecSQL(QStringLiteral("alter table METATABLE add MIRROR_KEY_FIELDS varchar(50) null, IS_AUX varchar(1) null"));
    access.ExecSQL(QStringLiteral("create table RM_DATABASES(RM_DATABASES_ID int not null primary key, IS_LOCAL bit)"));
    access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('RM_DATABASES', 'RM_DATABASES_ID')"));
    access.ExecSQL(QStringLiteral("create table MEDECINS(MEDECINS_ID int not null primary key, NOM varchar(40))"));
    access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('MEDECINS', 'MEDECINS_ID')"));
    access.ExecSQL(QStringLiteral("insert MEDECINS values(1, 'Sender') insert MEDECINS values(2, 'Receiver')"));
    // What generated triggers call that later kernel steps create.
    for (const char *fn : {"create function dbo.TriggersEnabled() returns bit as begin return 1 end",
                           "create function dbo.orv_guid() returns nvarchar(36) as begin return "
                           "convert(varchar(36), newid()) end"})
        access.ExecSQL(QLatin1String(fn));
    for (const char *table : {"KRN_SYS_SESSIONS(SESSION_ID int not null, USER_ID int)",
                              "KRN_SYS_TRACE(TABLE_NAME varchar(30) not null, REC_ID int not null, "
                              "ACTION varchar(1) not null, KRN_GUID varchar(36), EXTERNAL_USER_ID int)",
                              "KRN_SYS_DELETE_TRACE(TABLE_NAME varchar(30) not null, REC_ID int not null, "
                              "KRN_GUID varchar(36), EXTERNAL_USER_ID int, KRN_CREATE_DATABASE_ID int)"})
        if (!TableExistsInDatabase(QString::fromLatin1(table).section(QLatin1Char('('), 0, 0), &access))
            access.ExecSQL(QStringLiteral("create table ") + QLatin1String(table));
    access.ExecSQL(QStringLiteral("insert KRN_SYS_SESSIONS(SESSION_ID, USER_ID) values(@@SPID, 1)"));
    access.ExecSQL(QStringLiteral("insert RM_DATABASES values(3, 1)"));
    access.ExecSQL(QStringLiteral("exec sp_addmessage 51001, 16, 'Cannot INSERT %s because %s does not exist.', "
                                  "'us_english', false, 'replace'"));
    access.ExecSQL(QStringLiteral("exec sp_addmessage 51002, 16, 'Cannot DELETE %s because %s exists.', "
                                  "'us_english', false, 'replace'"));
    access.SetUserTableName(QStringLiteral("MEDECINS"));
}

class SetupModsDb : public kernel_db::StandinAccessTest
{
protected:
    explicit SetupModsDb(const QString &name) : StandinAccessTest(name, false) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        PrepareSetupModsDb(access);
    }
    int value(const QString &sql) { return access.SelectValue(sql).toInt(); }
    int stored(const QString &module)
    {
        return value(QStringLiteral("select isnull(max(VERSION), -1) from VERSION where upper(MODULE) = upper('%1')")
                         .arg(module));
    }
};

} // namespace setupmods_fixture
