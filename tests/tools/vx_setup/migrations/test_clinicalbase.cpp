// The clinical base tables of a new database: created once, in one
// transaction with DATABASE 45200 recorded, only on a database that is new;
// a base table already there stops it with its name and nothing created;
// the finance module then runs on them and passes its conversion of old
// databases over.
#include "tests/tools/vx_setup/finance/finance_fixture.h"
#include "tools/vx_setup/migrations/clinicalbase.h"
#include "tools/vx_setup/migrations/legacyconvert.h"

#include "orv_lib/dbkernel/base/krnerrors.h"

#include <gtest/gtest.h>

namespace test_clinicalbase_cpp {

class ClinicalBase : public setupmods_fixture::SetupModsDb
{
protected:
    ClinicalBase() : SetupModsDb(QStringLiteral("clinicalbase")) {}
    void SetUp() override
    {
        SetupModsDb::SetUp();
        // The kernel and the replication module's databases' table, no
        // users' table yet: a new database.
        access.ExecSQL(QStringLiteral("drop table MEDECINS delete METATABLE where TABLE_NAME = 'MEDECINS'"));
    }
    void TearDown() override
    {
        TdmVer1::SetLegacyConversion({});
        SetupModsDb::TearDown();
    }
    int baseTablesPresent()
    {
        int n = 0;
        for (const QString &t : clinicalbase::TableNames(clinicalbase::DeclarationText()))
            n += access.SelectValue(QStringLiteral("select object_id('%1')").arg(t)).isNull() ? 0 : 1;
        return n;
    }
    int baseTableCount() { return int(clinicalbase::TableNames(clinicalbase::DeclarationText()).size()); }
};

TEST_F(ClinicalBase, ANewDatabaseGetsThemOnceWithItsVersion)
{
    ASSERT_TRUE(IsNewDatabase(&access));
    QStringList log;
    EXPECT_TRUE(clinicalbase::CreateIfNewDatabase(&access, [&log](const QString &l) { log << l; }));
    EXPECT_EQ(baseTablesPresent(), baseTableCount());
    EXPECT_GE(baseTableCount(), 30);
    EXPECT_EQ(stored(QStringLiteral("DATABASE")), clinicalbase::BaseVersion);
    EXPECT_EQ(value(QStringLiteral("select count(*) from CACHESYS where ALIAS = 'DATABASE#45200'")), 1);
    EXPECT_EQ(log.size(), 1);
    // Described as the engine describes tables: the key and the links.
    EXPECT_EQ(value(QStringLiteral("select count(*) from METATABLE where TABLE_NAME = 'PATDIREC'")), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from TABLELINK where CHILD = 'DIR_ANSW' and PARENT = 'PATDIREC'")),
              1);
    // A second call finds a database that is not new.
    EXPECT_FALSE(IsNewDatabase(&access));
    EXPECT_FALSE(clinicalbase::CreateIfNewDatabase(&access));
    EXPECT_EQ(value(QStringLiteral("select count(*) from VERSION where MODULE = 'DATABASE'")), 1);
}

// A database with a DATABASE row, or with one of the tables that make a
// database an old one, never gets them.
TEST_F(ClinicalBase, ADatabaseThatIsNotNewNeverGetsThem)
{
    const struct
    {
        const char *name;
        const char *sql;
    } cases[] = {
        {"a DATABASE row", "insert VERSION(MODULE, VERSION) values('DATABASE', 0)"},
        {"a DATABASE row above the base", "insert VERSION(MODULE, VERSION) values('Database', 60000)"},
        {"PATIENTS", "create table PATIENTS(PATIENTS_ID int not null)"},
        {"GLOSS", "create table GLOSS(GLOSS_ID int not null)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        access.ExecSQL(QLatin1String(c.sql));
        EXPECT_FALSE(clinicalbase::CreateIfNewDatabase(&access));
        EXPECT_LE(baseTablesPresent(), 1);
        EXPECT_EQ(value(QStringLiteral("select count(*) from VERSION where VERSION = 45200")), 0);
        access.ExecSQL(QStringLiteral("delete VERSION where upper(MODULE) = 'DATABASE' "
                                      "if object_id('PATIENTS') is not null drop table PATIENTS "
                                      "if object_id('GLOSS') is not null drop table GLOSS"));
    }
}

// A base table on a database reported new: the error names it, nothing is
// created or dropped.
TEST_F(ClinicalBase, ABaseTableAlreadyThereStopsWithItsName)
{
    access.ExecSQL(QStringLiteral("create table PL_EXAM(PL_EXAM_ID int not null, NOTE varchar(20)) "
                                  "insert PL_EXAM values(7, 'kept')"));
    ASSERT_TRUE(IsNewDatabase(&access));
    try {
        clinicalbase::CreateIfNewDatabase(&access);
        FAIL() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("PL_EXAM"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("nothing was changed or dropped"))) << e.Message().toStdString();
    }
    EXPECT_EQ(baseTablesPresent(), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from PL_EXAM where NOTE = 'kept'")), 1);
    EXPECT_EQ(stored(QStringLiteral("DATABASE")), -1);
}

// The finance module runs on the base: every version, and its conversion
// of databases below 439 is passed over (the base's version is above).
TEST_F(ClinicalBase, TheFinanceModuleRunsOnTheBaseWithoutTheConversion)
{
    ASSERT_TRUE(clinicalbase::CreateIfNewDatabase(&access));
    int conversions = 0;
    TdmVer1::SetLegacyConversion([&conversions](TDBAccess *, int) { ++conversions; });
    finance_fixture::TFinanceModules modules;
    const QList<TDBVersion *> ran = modules.Run(access);
    EXPECT_EQ(ran.size(), finmodules::LastVersion);
    EXPECT_EQ(stored(finmodules::ModuleName()), finmodules::LastVersion);
    EXPECT_EQ(conversions, 0);
    // What it added to the base tables.
    EXPECT_EQ(value(QStringLiteral("select count(*) from syscolumns where id = object_id('MEDECINS') and name in "
                                   "('FM_DEP_ID', 'FM_ORG_ID', 'FM_ROLE_ID')")),
              3);
    EXPECT_EQ(value(QStringLiteral("select count(*) from syscolumns where id = object_id('DIR_ANSW') and name = "
                                   "'FM_BILL_ID'")),
              1);
}

} // namespace test_clinicalbase_cpp
