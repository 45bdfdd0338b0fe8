// The module setup base on a stand-in database with the kernel: versions
// executed from the stored one up to a target (gaps, duplicates, no
// versions at all, a module row in another letter case, failures), the
// virtual constructor's checks, and the helpers of the setups.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/dbkernel/schema/run/modulesetup.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "tests/support/kernel_db.h"

#include <gtest/gtest.h>

namespace test_modulesetup_cpp {

// What the fixture setups did, in order.
QStringList &log()
{
    // UpgradeModule makes and destroys the setups itself, so they write here, where the test can
    // still read it afterwards.
    static QStringList l;
    return l;
}
int &liveSetups()
{
    // Constructors add one and destructors take one away. TearDown expects 0, which catches a
    // setup that was not destroyed, also after an exception.
    static int n = 0;
    return n;
}
// The version that fails when executed (0: none).
int &failingVersion()
{
    // Read when a version executes, so it can be set before a setup exists. The declared numbers
    // start at 1, so 0 matches none of them.
    static int v = 0;
    return v;
}

// Declares versions 1 (a table), 2 twice and 4, all named "FixMod" whatever
// the form said.
class TFixModSetup : public TModuleSetup
{
    ORV_COMPONENT_CLASS(TFixModSetup, TModuleSetup)
public:
    explicit TFixModSetup(QObject *owner = nullptr) : TModuleSetup(owner)
    {
        ++liveSetups();
        // The order of these calls is the order of the components, and it decides that V2a runs
        // before V2b. Number 3 is left out to make a gap.
        version("V1", 1);
        version("V2a", 2);
        version("V2b", 2);
        version("V4", 4);
        auto *ts = new TTableStruct(this);
        ts->SetName(QStringLiteral("tsFixOne"));
        ts->TableName = QStringLiteral("FIX_ONE");
        // Needs v1_, which the call for V1 above has set; describing the table first would bind it
        // to a null version.
        ts->SetDBVersion(v1_);
        TFieldItem *id = ts->Fields->Add();
        id->FieldName = QStringLiteral("FIX_ONE_ID");
        id->DataType = dtInteger;
        id->Options = {foRequired};
        TIndexItem *pk = ts->Indexes->Add();
        pk->Name = QStringLiteral("PK_FIX_ONE");
        pk->IndexFields = QStringLiteral("FIX_ONE_ID");
        pk->Options = {idxPrimary};
    }
    ~TFixModSetup() override { --liveSetups(); }
    // A base class constructor cannot reach this override, so the name can be given to the
    // versions only once the setup is fully built.
    QString GetModuleName() const override { return QStringLiteral("FixMod"); }

private:
    void version(const char *name, int number)
    {
        auto *v = new TDBVersion(this);
        v->SetName(QLatin1String(name));
        // A wrong name on purpose: if the setup did not replace it, the versions would be recorded
        // under OTHER.
        v->ModuleName = QStringLiteral("Other");
        v->Version = number;
        v->BeforeExecute = [v](TObject *, bool &) {
            // Written before the failure check, so a failing version still appears in the log and
            // shows how far the run came.
            log() << v->Name();
            if (v->Version == failingVersion())
                RaiseDBKernelError(QStringLiteral("version %1 failed").arg(v->Version));
        };
        if (number == 1)
            v1_ = v;
    }
    // The initializer takes effect before the constructor body, so it does not wipe out what
    // version() stores there.
    TDBVersion *v1_ = nullptr;
};

// No versions at all.
class TBareSetup : public TModuleSetup
{
    // Shows what the base does on its own: with no version component to execute, just the
    // recording of numbers is left.
    ORV_COMPONENT_CLASS(TBareSetup, TModuleSetup)
public:
    explicit TBareSetup(QObject *owner = nullptr) : TModuleSetup(owner) { ++liveSetups(); }
    ~TBareSetup() override { --liveSetups(); }
    QString GetModuleName() const override { return QStringLiteral("Bare"); }
};

class ModuleSetupDb : public kernel_db::StandinAccessTest
{
protected:
    ModuleSetupDb() : StandinAccessTest(QStringLiteral("modulesetup"), false) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        ASSERT_TRUE(TdmKernel::CreateKernelIfMissing(&access, QString()));
        // What later kernel steps add and descriptions need: the metadata
        // columns the description writer fills, and the databases' table
        // that the system columns link to (the replication module's).
        access.AddTableLinkKind();
        access.ExecSQL(QStringLiteral("alter table METATABLE add MIRROR_KEY_FIELDS varchar(50) null, IS_AUX varchar(1) null"));
        access.ExecSQL(QStringLiteral("create table RM_DATABASES(RM_DATABASES_ID int not null primary key)"));
        access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('RM_DATABASES', 'RM_DATABASES_ID')"));
        // These values outlive a test, so they are put back here. The count of live setups is not
        // reset, so a leaked one also fails the tests after it.
        log().clear();
        failingVersion() = 0;
    }
    void TearDown() override
    {
        EXPECT_EQ(liveSetups(), 0);
        StandinAccessTest::TearDown();
    }
    // A module without a row reads as 0, because a null converts to 0.
    int stored(const char *module)
    {
        return access.SelectValue(QStringLiteral("select VERSION from VERSION where MODULE = '%1'").arg(QLatin1String(module)))
            .toInt();
    }
    int count(const QString &sql) { return access.SelectValue(sql).toInt(); }
};

TEST_F(ModuleSetupDb, VersionsRunFromTheStoredOneUpToTheTargetInComponentOrder)
{
    TModuleSetup::UpgradeModule<TFixModSetup>(&access, 4);
    EXPECT_EQ(log(), (QStringList{QStringLiteral("V1"), QStringLiteral("V2a"), QStringLiteral("V2b"), QStringLiteral("V4")}));
    EXPECT_EQ(stored("FIXMOD"), 4);
    EXPECT_EQ(count(QStringLiteral("select count(*) from VERSION where MODULE = 'OTHER'")), 0);
    EXPECT_TRUE(TableExistsInDatabase(QStringLiteral("FIX_ONE"), &access));
    // Version 3 is declared nowhere: it is passed over and never recorded.
    EXPECT_EQ(count(QStringLiteral("select count(*) from CACHESYS where ALIAS = 'FIXMOD#3'")), 0);
    // Four versions leave three aliases, FIXMOD#1, #2 and #4: the two versions numbered 2 share
    // one.
    EXPECT_EQ(count(QStringLiteral("select count(*) from CACHESYS where ALIAS like 'FIXMOD#%'")), 3);

    // At the target nothing runs and nothing is written.
    log().clear();
    const qsizetype before = mark();
    TModuleSetup::UpgradeModule<TFixModSetup>(&access, 4);
    // A target below the stored 4 is no downgrade; it is treated like a target already reached.
    TModuleSetup::UpgradeModule<TFixModSetup>(&access, 2);
    EXPECT_TRUE(log().isEmpty());
    EXPECT_TRUE(writes(before).isEmpty());
}

TEST_F(ModuleSetupDb, AModuleRowInAnotherLetterCaseIsFound)
{
    access.ExecSQL(QStringLiteral("insert VERSION(MODULE, VERSION) values('fixmod', 2)"));
    // Made without an owner, so the test has to delete it; the unique_ptr does so before TearDown
    // counts the live setups.
    std::unique_ptr<TModuleSetup> setup(TModuleSetup::CreateWithAccess<TFixModSetup>(nullptr, &access));
    EXPECT_EQ(setup->GetDBVersion(), 2);
    setup->ExecuteVersions(4);
    // The run begins above the stored number, so with 2 stored both V1 and the two versions
    // numbered 2 are skipped.
    EXPECT_EQ(log(), QStringList{QStringLiteral("V4")});
    // The existing row must be updated. A search that minds letter case would add a second row for
    // the same module.
    EXPECT_EQ(count(QStringLiteral("select count(*) from VERSION where upper(MODULE) = 'FIXMOD'")), 1);
    EXPECT_EQ(count(QStringLiteral("select VERSION from VERSION where upper(MODULE) = 'FIXMOD'")), 4);
}

TEST_F(ModuleSetupDb, TheVersionsTakeTheModulesNameAndAccess)
{
    std::unique_ptr<TModuleSetup> setup(TModuleSetup::CreateWithAccess<TFixModSetup>(nullptr, &access));
    EXPECT_EQ(setup->Access, &access);
    // The setup owns table descriptions as well as versions; the cast gives null for the others
    // and they are skipped.
    for (TComponent *c : OwnedComponents(setup.get()))
        if (auto *v = qobject_cast<TDBVersion *>(c)) {
            EXPECT_EQ(v->ModuleName, QStringLiteral("FixMod"));
            EXPECT_EQ(v->Access(), &access);
        }
}

// The counterpart to the gap in the first test: where versions are declared, a missing number 3 is
// not recorded, but where none are declared, each number from 1 to the target is.
TEST_F(ModuleSetupDb, AModuleWithoutVersionsRecordsEveryNumber)
{
    TModuleSetup::UpgradeModule<TBareSetup>(&access, 3);
    EXPECT_EQ(stored("BARE"), 3);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(count(QStringLiteral("select VERSION from CACHESYS where ALIAS = 'BARE#%1'").arg(n)), 1) << n;
}

TEST_F(ModuleSetupDb, AFailingVersionStopsTheRunAndKeepsTheVersionsBeforeIt)
{
    // Matches V2a and V2b alike. V2a comes first and throws, so V2b is not reached.
    failingVersion() = 2;
    try {
        TModuleSetup::UpgradeModule<TFixModSetup>(&access, 4);
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("version 2 failed"));
    }
    EXPECT_EQ(log(), (QStringList{QStringLiteral("V1"), QStringLiteral("V2a")}));
    // The stored number stays at 1, the last version that finished, so a repeated upgrade would
    // start again at 2.
    EXPECT_EQ(stored("FIXMOD"), 1);
    EXPECT_TRUE(TableExistsInDatabase(QStringLiteral("FIX_ONE"), &access));
}

TEST_F(ModuleSetupDb, AnAccessWithoutDatabaseNameMakesNoSetup)
{
    TDBAccess bare;
    try {
        TModuleSetup::UpgradeModule<TBareSetup>(&bare, 1);
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Access.DatabaseName is not defined"));
    }
    // After the refusal no setup may be left alive, since the caller got no pointer with which to
    // delete one.
    EXPECT_EQ(liveSetups(), 0);
}

TEST_F(ModuleSetupDb, RecreateProcedureDropsOnlyAnExistingOne)
{
    // The number in the body tells the two definitions apart when the procedure is executed at the
    // end.
    const QString body = QStringLiteral("create procedure FIX_PROC as select %1 as N");
    qsizetype before = mark();
    RecreateProcedure(&access, QStringLiteral("FIX_PROC"), body.arg(1));
    // The first call finds no procedure, and dropping one that does not exist would be an error on
    // the server.
    EXPECT_EQ(journalCount(QStringLiteral("drop procedure"), before), 0);
    before = mark();
    RecreateProcedure(&access, QStringLiteral("FIX_PROC"), body.arg(2));
    EXPECT_EQ(journalCount(QStringLiteral("drop procedure FIX_PROC"), before), 1);
    // The result 2 comes from the second body, so the old definition was really replaced.
    EXPECT_EQ(count(QStringLiteral("exec FIX_PROC")), 2);
}

TEST_F(ModuleSetupDb, ExecSqlOrCountAndSelectSingleId)
{
    access.ExecSQL(QStringLiteral("create table JOBS(JOBS_ID int not null, CODE varchar(10))"));
    EXPECT_EQ(ExecSqlOrCount(&access, QStringLiteral("insert JOBS values(7, 'A')")), 0);
    // The result is not the number of rows changed: two inserts in one batch also give 0.
    EXPECT_EQ(ExecSqlOrCount(&access, QStringLiteral("insert JOBS values(8, 'B') insert JOBS values(9, 'B')")), 0);
    // A statement counts as a select despite leading blanks and capital letters. The result is
    // then the number of rows, here 7, 8 and 9.
    EXPECT_EQ(ExecSqlOrCount(&access, QStringLiteral("  SELECT * from JOBS")), 3);
    // No key column is passed; the 7 comes from JOBS_ID, the table name followed by _ID.
    EXPECT_EQ(SelectSingleId(&access, QStringLiteral("JOBS"), QStringLiteral("[CODE]='A'")), 7);
    // No match gives -1 and no error, so a caller must test for it before using the key.
    EXPECT_EQ(SelectSingleId(&access, QStringLiteral("JOBS"), QStringLiteral("[CODE]='C'")), -1);
    try {
        // Two rows have the code B. An ambiguous condition raises an error, because returning
        // either key would be arbitrary.
        SelectSingleId(&access, QStringLiteral("JOBS"), QStringLiteral("[CODE]='B'"));
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The some records given when only one expected"));
    }
}

} // namespace test_modulesetup_cpp
