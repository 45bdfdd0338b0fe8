#pragma once
// A stand-in database with the kernel, prepared as the later kernel steps
// leave it for descriptions (link kinds, the metadata columns, the
// databases' table), and a users' table MEDECINS.

#include "orv_lib/dbkernel/schema/krnver.h"
#include "tests/support/kernel_db.h"

namespace setupmods_fixture {

class SetupModsDb : public kernel_db::StandinAccessTest
{
protected:
    explicit SetupModsDb(const QString &name) : StandinAccessTest(name, false) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        ASSERT_TRUE(TdmKernel::CreateKernelIfMissing(&access, QString()));
        access.AddTableLinkKind();
        access.ExecSQL(QStringLiteral("alter table METATABLE add MIRROR_KEY_FIELDS varchar(50) null, IS_AUX varchar(1) null"));
        access.ExecSQL(QStringLiteral("create table RM_DATABASES(RM_DATABASES_ID int not null primary key)"));
        access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('RM_DATABASES', 'RM_DATABASES_ID')"));
        access.ExecSQL(QStringLiteral("create table MEDECINS(MEDECINS_ID int not null primary key, NOM varchar(40))"));
        access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('MEDECINS', 'MEDECINS_ID')"));
        access.ExecSQL(QStringLiteral("insert MEDECINS values(1, 'Sender') insert MEDECINS values(2, 'Receiver')"));
        access.SetUserTableName(QStringLiteral("MEDECINS"));
    }
    int value(const QString &sql) { return access.SelectValue(sql).toInt(); }
    int stored(const QString &module)
    {
        return value(QStringLiteral("select isnull(max(VERSION), -1) from VERSION where upper(MODULE) = upper('%1')")
                         .arg(module));
    }
};

} // namespace setupmods_fixture
