// The step engine on the stand-in with a fixture step module: numbers
// without a step passed over, names found ignoring case, handlers bound by
// name, the refusals, the GUID guard, release aliases and the release
// reset, failures rolled back.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/dbconnection.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/run/mainverrun.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"
#include "tools/vx_setup/support/dbupgrader.h"
#include "tools/vx_setup/steps/engine/stephost.h"
#include "tools/vx_setup/steps/database/s06/formversions.h"
#include "tools/vx_setup/steps/engine/steps.h"
#include "tests/support/query_rows.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace test_stepengine_cpp {

QStringList Calls;
const char *const Guid1 = "{1cd2acc0-06ee-470d-82a4-2307e0944071}";
const char *const Guid1Norm = "1CD2ACC006EE470D82A42307E0944071";

// ---- the fixture step module

void SetVErsion75609(TdmMedicine &dm)
{
    // The entry is written before anything is declared, so the list gives the order in which
    // functions were called, not the order in which tables were built.
    Calls << QStringLiteral("step 75609");
    TTableBuilder b(dm);
    b.CreateTable(QStringLiteral("ST_ONE"), QStringLiteral("One"))
        .AddField(QStringLiteral("ST_ONE_ID"), st::Integer, "R")
        .AddField(QStringLiteral("AMOUNT"), st::Money, "", QStringLiteral("Amount"))
        .AddField(QStringLiteral("MEDECINS_ID"), st::Integer, "", QStringLiteral("Doctor"))
        .Pk(QStringLiteral("ST_ONE_ID"))
        .Idx(QStringLiteral("idxMED"), QStringLiteral("MEDECINS_ID"), "U")
        .Link(QStringLiteral("MEDECINS_ID"), QStringLiteral("MEDECINS"), daCascade, "", QStringLiteral("Doctor"));
}

void VersionBeforeExecute75609(TdmMedicine &, TDBVersion *v)
{
    // The number comes from the version object that is handed in, not from the handler's name:
    // "before 75609 (75609)" in the expected list shows that the two agree.
    Calls << QStringLiteral("before 75609 (%1)").arg(v->Version);
}

// Four tables: three filed, the fourth left current.
void SetVErsion75610(TdmMedicine &dm)
{
    Calls << QStringLiteral("step 75610");
    // False means that the GUID is already recorded. In the fixture run it is new here, so the
    // four tables are declared; 750912 asks with the same GUID later and gets false.
    if (!dm.CheckAndRegisterVersion(QLatin1String(Guid1), true))
        return;
    TTableBuilder b(dm);
    // The order matters to the handlers: StructAfterExecute75610_1 belongs to ST_A and
    // StructBeforeExecute75610_4 to ST_D, as the suffix counts the step's tables from 1.
    for (const char *t : {"ST_A", "ST_B", "ST_C", "ST_D"})
        b.CreateTable(QLatin1String(t))
            .AddField(QLatin1String(t) + QStringLiteral("_ID"), st::Integer, "R")
            .Pk(QLatin1String(t) + QStringLiteral("_ID"));
}

void VersionAfterExecute75610(TdmMedicine &dm, bool &)
{
    // Records whether the version's transaction is still open at this point. The expected text
    // ends in 1, so work done in such a handler is part of the version's transaction.
    Calls << QStringLiteral("after 75610, in a transaction: %1").arg(dm.StepAccess()->Connection()->InTransaction());
}

void StructAfterExecute75610_1(TdmMedicine &, bool &) { Calls << QStringLiteral("table 1 done"); }

// The fourth table (the current one) is passed over.
void StructBeforeExecute75610_4(TdmMedicine &, bool &Continue)
{
    Calls << QStringLiteral("table 4 before");
    // Skips this one table: ST_D is not created, while ST_A to ST_C and the version's record stay
    // as they are.
    Continue = false;
}

// Guarded by the GUID of 75610: nothing to do, still recorded.
void SetVersion750912(TdmMedicine &dm)
{
    // Written before the guard, so the list shows that the function was called even though the
    // guard then ends it.
    Calls << QStringLiteral("step 750912");
    if (!dm.CheckAndRegisterVersion(QLatin1String(Guid1), true))
        return;
    TTableBuilder(dm).CreateTable(QStringLiteral("ST_NEVER"));
}

void SetReleaseVersion1(TdmMedicine &) { Calls << QStringLiteral("release 1"); }
void ReleaseVersionAfterExecute1(TdmMedicine &, bool &) { Calls << QStringLiteral("release after 1"); }
void SetReleaseVersion2(TdmMedicine &) { Calls << QStringLiteral("release 2"); }

// The spellings differ on purpose for the lookup: "SetVErsion" with a capital E and an all lower
// case "versionafterexecute75610" must be found like the regular names. 75611 to 750911 have no
// entry and must leave no alias behind.
const TStepEntry Entries[] = {
    {"SetVErsion75609", &SetVErsion75609},
    {"VersionBeforeExecute75609", &VersionBeforeExecute75609},
    {"SetVErsion75610", &SetVErsion75610},
    {"versionafterexecute75610", &VersionAfterExecute75610},
    {"StructAfterExecute75610_1", &StructAfterExecute75610_1},
    {"StructBeforeExecute75610_4", &StructBeforeExecute75610_4},
    {"SetVersion750912", &SetVersion750912},
    {"SetReleaseVersion1", &SetReleaseVersion1},
    {"ReleaseVersionAfterExecute1", &ReleaseVersionAfterExecute1},
    {"SetReleaseVersion2", &SetReleaseVersion2},
};
const TStepTable FixtureTable = StepTable("test_stepengine.cpp", Entries);

// The run form's run with the setup form's list adjustment.
class TStepRunner : public TMainVerRunner
{
public:
    // Not owned. It must be set before RunUpgrade, since the list adjustment hands it on.
    TdmMedicine *Steps = nullptr;

protected:
    // Puts the step module's versions into the pending list through the same function a real setup
    // run uses, so that the tests cover that path and not a list of their own.
    void AdjustVersionList() override { AdjustStepVersionList(PendingVersions, Steps); }
};

// The module holds plain pointers to the host and the catalogue, both owned here. They must live
// as long as the module uses them, which fixes the order in SetUp and TearDown.
class StepEngine : public setupmods_fixture::SetupModsDb
{
protected:
    StepEngine() : SetupModsDb(QStringLiteral("stepengine")) {}
    void SetUp() override
    {
        // The base comes first: the host made below is given the address of the access object that
        // the base class prepares.
        SetupModsDb::SetUp();
        InitSchemaEngine();
        Calls.clear();
        // This and Calls are global and would otherwise carry the last test's values into the next
        // one.
        CurrentStepVersion = 0;
        host = std::make_unique<TStepRunHost>(&access, &log);
        dm.reset(CreateDataModule<TdmMedicine>());
        dm->SetHost(host.get());
    }
    void TearDown() override
    {
        // The module goes before the host it points to, and both go before the base class takes
        // the database down.
        dm.reset();
        host.reset();
        SetupModsDb::TearDown();
    }
    // A module of the given steps.
    void useSteps(std::initializer_list<const TStepTable *> tables)
    {
        // The catalogue stays owned by the fixture and the module is told of the new one at once.
        // A test may call this again to change the steps, as the refusals test does for each case.
        catalog = std::make_unique<TStepCatalog>(tables);
        dm->SetCatalog(catalog.get());
    }
    void setStored(const QString &module, int version)
    {
        // Delete and insert instead of an update, so it works with or without an earlier row and
        // can also set a lower number, which lets a test repeat a run from the same start.
        access.ExecSQL(QStringLiteral("delete VERSION where MODULE = '%1' insert VERSION(MODULE, VERSION) values('%1', %2)")
                           .arg(module)
                           .arg(version));
    }
    // A null value comes out as an empty text, which is what the check for a step without a GUID
    // relies on.
    QString text(const QString &sql) { return access.SelectValue(sql).toString(); }
    QStringList aliases(const QString &like)
    {
        // The order is that of text, not of numbers: DATABASE#750912 comes before DATABASE#75609
        // because 0 sorts before 6 at the third digit.
        return test_support::Column(
            access, QStringLiteral("select ALIAS from CACHESYS where ALIAS like '%1' order by ALIAS").arg(like));
    }
    TStringList log;
    std::unique_ptr<TStepRunHost> host;
    std::unique_ptr<TStepCatalog> catalog;
    std::unique_ptr<TdmMedicine> dm;
};

TEST_F(StepEngine, TheRunFormRunsEveryStepByNameThenTheReleaseStepsUnderTheirAliases)
{
    useSteps({&FixtureTable});
    // Both targets follow from the table as soon as the catalogue is set: the highest SetVersion
    // number and the highest SetReleaseVersion number.
    EXPECT_EQ(dm->MainVersion->Version, 750912);
    EXPECT_EQ(dm->ReleaseVersion->Version, 2);
    setStored(QStringLiteral("DATABASE"), 75608);
    // Already at the highest release number, so without the reset no release step would be due.
    // That both run below is the proof of the reset.
    setStored(QStringLiteral("RELEASE_VERSION"), 2);

    TStepRunner runner;
    runner.Steps = dm.get();
    ASSERT_NO_THROW(runner.RunUpgrade(&access, &log, nullptr)) << log.Text().toStdString();

    // A step's function comes first and fills the declarations; its handlers follow while the
    // version is carried out. Hence "step 75609" stands before "before 75609", and the table
    // handlers of 75610 stand between its function and its after handler. The release steps wait
    // until the last DATABASE step is done.
    EXPECT_EQ(Calls, QStringList({"step 75609", "before 75609 (75609)", "step 75610", "table 1 done",
                                  "table 4 before", "after 75610, in a transaction: 1", "step 750912", "release 1",
                                  "release after 1", "release 2"}));
    EXPECT_EQ(stored(QStringLiteral("DATABASE")), 750912);
    // Only the numbers with a step are recorded.
    EXPECT_EQ(aliases(QStringLiteral("DATABASE#%")),
              QStringList({"DATABASE#750912", "DATABASE#75609", "DATABASE#75610"}));
    // The release steps ran again from 1 after the first DATABASE step.
    EXPECT_EQ(stored(QStringLiteral("RELEASE_VERSION")), 2);
    // The alias joins the DATABASE number and the release number, so the same release step gets
    // another alias after a later DATABASE version.
    EXPECT_EQ(aliases(QStringLiteral("RELEASE_VERSION#%")),
              QStringList({"RELEASE_VERSION#750912.1", "RELEASE_VERSION#750912.2"}));
    EXPECT_EQ(CurrentStepVersion, 750912);

    // The declarations: Money as Numeric(19,4), the fourth table passed over.
    EXPECT_EQ(value(QStringLiteral("select count(*) from METAFIELD where TABLE_NAME = 'ST_ONE' and FIELD_NAME = "
                                   "'AMOUNT' and DATATYPE = %1 and FSIZE = 19 and FPREC = 4")
                        .arg(int(dtNumeric))),
              1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from TABLELINK where PARENT = 'MEDECINS' and CHILD = 'ST_ONE' "
                                   "and REF_FIELDS = 'MEDECINS_ID' and DEL_ACT like 'C%'")),
              1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from sysindexes where id = object_id('ST_ONE') and name = 'idxMED'")), 1);
    for (const char *t : {"ST_ONE", "ST_A", "ST_B", "ST_C"})
        EXPECT_TRUE(TableExistsInDatabase(QLatin1String(t), &access)) << t;
    // The counterpart of the handler for table 4, which set Continue to false.
    EXPECT_FALSE(TableExistsInDatabase(QStringLiteral("ST_D"), &access));
    // 750912's guard found the GUID of 75610: nothing declared, the version
    // recorded with that GUID too.
    EXPECT_FALSE(TableExistsInDatabase(QStringLiteral("ST_NEVER"), &access));
    // Compared with the normal form: the braces and hyphens of Guid1 are gone and the letters are
    // upper case.
    EXPECT_EQ(text(QStringLiteral("select VER_GUID from CACHESYS where ALIAS = 'DATABASE#75610'")), QLatin1String(Guid1Norm));
    EXPECT_EQ(text(QStringLiteral("select VER_GUID from CACHESYS where ALIAS = 'DATABASE#750912'")), QLatin1String(Guid1Norm));
    EXPECT_TRUE(text(QStringLiteral("select VER_GUID from CACHESYS where ALIAS = 'DATABASE#75609'")).isEmpty());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Module: DATABASE, DBVersion: 75610"))) << log.Text().toStdString();

    // A second run finds nothing pending.
    Calls.clear();
    // Both modules now stand at their targets, 750912 and 2. As no DATABASE step runs, the release
    // number is not reset either, so the call list must stay empty.
    TStepRunner again;
    again.Steps = dm.get();
    again.RunUpgrade(&access, &log, nullptr);
    EXPECT_TRUE(Calls.isEmpty()) << Calls.join(u',').toStdString();
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Database no need restructure."))) << log.Text().toStdString();
    EXPECT_EQ(dm->MainVersion->ModuleName, QStringLiteral("DATABASE"));
}

// The entry without the run form: each module only when it is behind.
TEST_F(StepEngine, AStoredDatabaseAtTheProgramVersionRunsOnlyTheReleaseSteps)
{
    useSteps({&FixtureTable});
    setStored(QStringLiteral("DATABASE"), 750912);
    // One below the target. DATABASE is up to date, so nothing resets the release number and the
    // run goes on at 2 instead of starting again at 1.
    setStored(QStringLiteral("RELEASE_VERSION"), 1);
    RunDomainSteps(dm.get());
    EXPECT_EQ(Calls, QStringList({"release 2"}));
    EXPECT_EQ(stored(QStringLiteral("RELEASE_VERSION")), 2);
    Calls.clear();
    RunDomainSteps(dm.get());
    EXPECT_TRUE(Calls.isEmpty());
}

// ---- the guard

QStringList Guards;
// Not strict (false): several calls in one step are allowed and each replaces the GUID before it.
// The list is filled by the test, as a step function takes no arguments of its own.
void SetVersion80010(TdmMedicine &dm)
{
    for (const QString &g : Guards)
        dm.CheckAndRegisterVersion(g, false);
}
void SetVersion80011(TdmMedicine &dm) { dm.CheckAndRegisterVersion(QStringLiteral("{00000000-0000-0000-0000-0000000000AB}"), true); }
// Strict (true) twice in one step: the second call throws, so 80012 is not recorded and the stored
// version stays at 80011.
void SetVersion80012(TdmMedicine &dm)
{
    dm.CheckAndRegisterVersion(QStringLiteral("{00000000-0000-0000-0000-0000000000CD}"), true);
    dm.CheckAndRegisterVersion(QStringLiteral("{00000000-0000-0000-0000-0000000000EF}"), true);
}
const TStepEntry GuardEntries[] = {{"SetVersion80010", &SetVersion80010}, {"SetVersion80011", &SetVersion80011}, {"SetVersion80012", &SetVersion80012}};
const TStepTable GuardTable = StepTable("guards", GuardEntries);

TEST_F(StepEngine, TheGuardKeepsTheLastGuidOfAStepAndRefusesASecondStrictOne)
{
    useSteps({&GuardTable});
    // Above 75520 the column is still ensured when missing.
    setStored(QStringLiteral("DATABASE"), 80009);
    // Three ways of writing a GUID: braces with hyphens, hyphens alone, and 32 bare digits. Each
    // must be accepted, and the third is the one that 80010 must keep.
    Guards = {QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000001}"), QStringLiteral("bbbbbbbb-0000-0000-0000-000000000002"),
              QStringLiteral("CCCCCCCC000000000000000000000003")};
    bool cont = true;
    try {
        dm->MainVersionBeforeExecute(cont);
        FAIL() << "the second strict guard of step 12 was not refused";
    } catch (const Exception &e) {
        // The message shows the earlier GUID in its normal form, as it was kept, and the current
        // one exactly as the step passed it.
        EXPECT_EQ(e.Message(), QStringLiteral("Duplicated call of \"CheckAndRegisterVersion\" (Prev. GUID: "
                                              "\"000000000000000000000000000000CD\"; Curr. GUID: "
                                              "\"{00000000-0000-0000-0000-0000000000EF}\")."));
    }
    // It went in as true, so a caller that looks at the flag after the error also sees that the
    // run must not go on.
    EXPECT_FALSE(cont);
    EXPECT_EQ(text(QStringLiteral("select VER_GUID from CACHESYS where ALIAS = 'DATABASE#80010'")),
              QStringLiteral("CCCCCCCC000000000000000000000003"));
    EXPECT_EQ(text(QStringLiteral("select VER_GUID from CACHESYS where ALIAS = 'DATABASE#80011'")),
              QStringLiteral("000000000000000000000000000000AB"));
    EXPECT_EQ(stored(QStringLiteral("DATABASE")), 80011);
    EXPECT_EQ(value(QStringLiteral("select count(*) from sysindexes where id = object_id('CACHESYS') and name = 'idxGUID'")), 1);
    EXPECT_EQ(stored(QStringLiteral("RELEASE_VERSION")), 0);
    // The old GUIDs' back-fill ran once: its marker row.
    EXPECT_EQ(value(QStringLiteral("select count(*) from CACHESYS where ALIAS = 'GUID_TASK_30379_750' and "
                                   "VER_GUID = '76B47276CE7C4A65B53765C0B9D9E76F'")),
              0);
    // Called directly here: the marker row is missing before the call and present once after it.
    // The next call must find the marker and write nothing, which the journal since the mark
    // shows.
    dm->FillMissingGUIDs();
    EXPECT_EQ(value(QStringLiteral("select count(*) from CACHESYS where ALIAS = 'GUID_TASK_30379_750' and "
                                   "VER_GUID = '76B47276CE7C4A65B53765C0B9D9E76F'")),
              1);
    const qsizetype before = mark();
    dm->FillMissingGUIDs();
    EXPECT_TRUE(writes(before).isEmpty());

    // A text that is no GUID is refused, not taken for a recorded one.
    for (const char *bad : {"", "{not-a-guid}", "1CD2ACC0-06EE-470D-82A4"}) {
        // A strict guard refuses a second GUID whatever its text. Clearing the pending one makes
        // sure that the error comes from the bad text itself; the last sample, for instance, has
        // 20 hex digits instead of 32.
        dm->PendingStepGuid.clear();
        EXPECT_THROW(dm->CheckAndRegisterVersion(QLatin1String(bad), true), EDBKernelError) << bad;
    }
}

// ---- refusals and failures

void SetsVersionHandler(TdmMedicine &dm) { dm.DbStruct->StepVersion->AfterExecute = [](TObject *, bool &) {}; }
// Handlers belong to the step table, where they are found by name. One set by hand on the buffer's
// table must be refused, even though the table is otherwise named properly.
void SetsTableHandler(TdmMedicine &dm)
{
    dm.DbStruct->Table->TableName = QStringLiteral("ST_X");
    dm.DbStruct->Table->BeforeExecute = [](TObject *, bool &) {};
}
// Writes the number that the engine itself is to record. The engine must notice this and stop
// instead of taking the step as done.
void RaisesItsOwnVersion(TdmMedicine &dm)
{
    dm.StepAccess()->ExecSQL(QStringLiteral("update VERSION set VERSION = 21 where MODULE = 'DATABASE'"));
}
// Direct SQL, a guard, a good table and a bad one.
void FailsInItsDeclarations(TdmMedicine &dm)
{
    dm.StepAccess()->ExecSQL(QStringLiteral("create table ST_DIRECT(A int)"));
    // This GUID must be gone after the failure, like ST_GOOD, while ST_DIRECT stays.
    dm.CheckAndRegisterVersion(QStringLiteral("{dddddddd-0000-0000-0000-000000000004}"), true);
    TTableBuilder b(dm);
    b.CreateTable(QStringLiteral("ST_GOOD"))
        .AddField(QStringLiteral("ST_GOOD_ID"), st::Integer, "R")
        .Pk(QStringLiteral("ST_GOOD_ID"));
    // The unknown data type makes this table fail. It stands after ST_GOOD, so the test can see
    // that a table which was fine by itself is taken back too.
    b.CreateTable(QStringLiteral("ST_BAD")).AddField(QStringLiteral("X"), TColumnType{dtUnknown});
}
void Empty(TdmMedicine &) {}
// The database of the running test (for error injection).
TSqlServerStandin *Db = nullptr;
// Guarded; the version's last statements (the metadata cache aliases,
// after the alias and its GUID were written) fail.
void FailsAfterItsAliasIsWritten(TdmMedicine &dm)
{
    dm.CheckAndRegisterVersion(QStringLiteral("{eeeeeeee-0000-0000-0000-000000000005}"), true);
    // Armed from inside the step, so that step 20, which runs before it in the same case, is not
    // hit by the error.
    Db->InjectError(50000, 1, QStringLiteral("META_Tables"));
}

TEST_F(StepEngine, RefusalsAndFailuresStopTheRunWithTheStoredVersionKept)
{
    struct Case
    {
        // The name and function become the middle entry of a three-step table; the message is
        // compared with the start of the error text, as its rest may hold details of the failing
        // statement.
        const char *name;
        TStepProc proc;
        QString message;
    };
    const QList<Case> cases = {
        {"SetVersion21", &SetsVersionHandler, "Do not set event handlers manualy for TDBVersion"},
        {"SetVersion21", &SetsTableHandler, "Do not set event handlers manualy for TTableStruct"},
        {"SetVersion21", &RaisesItsOwnVersion, "It Must be set version 21 in method SetVersion21."},
        {"SetVersion21", &FailsInItsDeclarations, "Table: ST_BAD. "},
        {"SetVersion21", &FailsAfterItsAliasIsWritten, ""},
    };
    Db = db.get();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Step 20 runs first: the failure of 21 keeps what 20 committed.
        setStored(QStringLiteral("DATABASE"), 19);
        // Steps 20 and 22 do nothing. 20 shows what is kept from before the failure, and 22 makes
        // the highest number 22, so the run would go on if the error in 21 did not end it.
        const TStepEntry entries[] = {{"SetVersion20", &Empty}, {c.name, c.proc}, {"SetVersion22", &Empty}};
        const TStepTable table{"refusals", entries, 3};
        useSteps({&table});
        bool cont = true;
        try {
            dm->MainVersionBeforeExecute(cont);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().startsWith(c.message)) << e.Message().toStdString();
        }
        // That case changes the VERSION row with its own SQL, so the number 20 cannot be expected
        // there. The other cases must end exactly at the last step that was completed.
        if (c.proc != &RaisesItsOwnVersion) {
            EXPECT_EQ(stored(QStringLiteral("DATABASE")), 20);
            EXPECT_EQ(CurrentStepVersion, 20);
        }
        // No alias for 21 in any case: a leftover row would make the failed step look recorded.
        EXPECT_EQ(value(QStringLiteral("select count(*) from CACHESYS where ALIAS = 'DATABASE#21'")), 0);
        // The declarations buffer is released on the error path too. The next case uses the same
        // module and must not meet tables left over from this one.
        EXPECT_TRUE(dm->DbStruct == nullptr);
    }
    // The failing step's own SQL stays; its declarations and guard went.
    EXPECT_TRUE(TableExistsInDatabase(QStringLiteral("ST_DIRECT"), &access));
    EXPECT_FALSE(TableExistsInDatabase(QStringLiteral("ST_GOOD"), &access));
    // The GUID is written in the version's transaction: gone with it.
    for (const char *guid : {"DDDDDDDD000000000000000000000004", "EEEEEEEE000000000000000000000005"})
        EXPECT_EQ(value(QStringLiteral("select count(*) from CACHESYS where VER_GUID = '%1'").arg(QLatin1String(guid))), 0)
            << guid;
    // Shows that GUID updates were really sent. The zero counts above therefore stand for a
    // rollback and not for a guard that wrote nothing.
    EXPECT_GT(journalCount(QStringLiteral("update CACHESYS set VER_GUID")), 0);

    // A target below the stored version.
    setStored(QStringLiteral("DATABASE"), 30);
    try {
        // Called directly with the name prefixes from which the step and handler names are formed.
        // Stored is 30 and the target is 22, so it must refuse and name both numbers.
        dm->RunVersionSteps(QStringLiteral("DATABASE"), QStringLiteral("SetVersion"), {}, 22,
                            QStringLiteral("VersionBeforeExecute"), QStringLiteral("VersionAfterExecute"));
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't upgrade module \"DATABASE\" (current version in database (30) > "
                                              "current program version (22)"));
    }
}

// ---- declarations

TEST_F(StepEngine, TheBufferDeclaresAsTheStepTablesSay)
{
    // An existing table with its metadata, written by hand: altering NOTE below needs stored
    // custom lines that it can merge with.
    access.ExecSQL(QStringLiteral("create table ST_OLD(ST_OLD_ID int not null, NOTE varchar(10))"));
    access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('ST_OLD', 'ST_OLD_ID')"));
    access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, DATATYPE, FSIZE, CUSTOM) "
                                  "values('ST_OLD', 'NOTE', 3, 10, 'Label=Old' + char(13) + char(10) + 'IsVisible=F')"));
    // A running step finds this buffer ready. No step runs here, so the test makes it and resets
    // it at the end.
    dm->DbStruct = std::make_unique<TDbStruct>(dm.get(), host.get(), QStringLiteral("DATABASE"));
    TDbStruct &db = *dm->DbStruct;

    db.Table->TableName = QStringLiteral("ST_OLD");
    db.SetLabel(QStringLiteral("Old table"));
    TStringList custom;
    custom.Add(QStringLiteral("LookupKeys=1,2"));
    // The size 10 and precision 2 passed in are not used for money, which becomes Numeric(19,4).
    TFieldItem *money = db.AddField(QStringLiteral("SUM"), QString(), dtMoney, 10, 2, {foRequired}, uaCreate,
                                    QStringLiteral("Sum"), &custom);
    // The caller's lines are moved into the field and the list is left empty, so a step can use
    // the same list for its next field without passing the old lines on.
    EXPECT_EQ(custom.Count(), 0);
    EXPECT_EQ(money->DataType, dtNumeric);
    EXPECT_EQ(money->Size, 19);
    EXPECT_EQ(money->Precision, 4);
    EXPECT_EQ(money->Custom->Text(), QStringLiteral("LookupKeys=1,2\r\nLabel=Sum\r\n"));
    // An altered field keeps its other custom lines.
    TFieldItem *note = db.AddField(QStringLiteral("NOTE"), QString(), dtString, 20, 0, {}, uaAlter, QStringLiteral("New"));
    // Label=Old from the stored metadata is replaced in its place, and IsVisible=F is kept
    // although the call does not mention it.
    EXPECT_EQ(note->Custom->Text(), QStringLiteral("Label=New\r\nIsVisible=F\r\n"));
    TFieldItem *dropped = db.AddField(QStringLiteral("GONE"), QString(), dtString, 20, 0, {}, uaDrop, QStringLiteral("x"));
    // A field that is being dropped gets no custom lines; the label passed in is ignored.
    EXPECT_EQ(dropped->Custom->Count(), 0);

    // The last argument marks the primary key and overrides both the given name and the empty
    // options: the name becomes PRIMARY KEY, with the primary, unique and clustered flags set.
    TIndexItem *pk = db.AddIndex(QStringLiteral("anything"), QString(), QStringLiteral("ST_OLD_ID"), {}, uaCreate, true);
    EXPECT_EQ(pk->Name, QStringLiteral("PRIMARY KEY"));
    EXPECT_EQ(pk->Options, TIndexStructOptions({idxPrimary, idxUnique, idxClastered}));
    TLinkItem *l = db.AddLink(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID"), QString(), daCascade, uaCreate,
                              QStringLiteral("Doctor"));
    EXPECT_EQ(l->Custom->Get(0), QStringLiteral("Label=Doctor"));
    EXPECT_EQ(db.Table->Custom->Get(0), QStringLiteral("Label=Old table"));

    // Unnamed filed tables go before execution, last to first.
    db.NextTable();
    db.NextTable();
    db.Table->TableName = QStringLiteral("ST_NEXT");
    db.NextTable();
    ASSERT_EQ(db.Tables.size(), 3);
    db.DropUnnamedTables();
    ASSERT_EQ(db.Tables.size(), 2);
    EXPECT_EQ(db.Tables[1]->TableName, QStringLiteral("ST_NEXT"));
    db.ClearTables();
    EXPECT_TRUE(db.Tables.isEmpty());
    dm->DbStruct.reset();
}

// ---- the catalogue

void StepProc(TdmMedicine &) {}
// Three kinds of function, since the catalogue checks the kind against the name: steps take the
// module alone, version "before" handlers also take the version, and the "after" and table
// handlers take the flag.
void EventProc(TdmMedicine &, bool &) {}
void VersionProc(TdmMedicine &, TDBVersion *) {}

TEST(StepCatalog, FindsNamesIgnoringCaseAndNamesWhatIsWrongWithATable)
{
    // A table handler fits a step of either series: StructAfterExecute3_1 is accepted although 3
    // is listed as a release step and not as a SetVersion.
    const TStepEntry good[] = {{"SetVersion7", &StepProc},
                               {"StructBeforeExecute7_2", &EventProc},
                               {"SetReleaseVersion3", &StepProc},
                               {"ReleaseVersionBeforeExecute3", &VersionProc},
                               {"StructAfterExecute3_1", &EventProc}};
    const TStepTable goodTable{"good", good, 5};
    const TStepCatalog catalog({&goodTable});
    EXPECT_TRUE(catalog.Problems().isEmpty()) << catalog.Problems().join(u'\n').toStdString();
    EXPECT_EQ(catalog.FindStep(QStringLiteral("SETVERSION7")), &StepProc);
    EXPECT_EQ(catalog.FindNumbered(QStringLiteral("setversion"), 7)->Step, &StepProc);
    // 3 is listed under SetReleaseVersion. The two series are numbered apart, so it must not be
    // found as a SetVersion.
    EXPECT_EQ(catalog.FindNumbered(QStringLiteral("SetVersion"), 3), nullptr);
    EXPECT_EQ(catalog.HighestNumber(QStringLiteral("SetReleaseVersion")), 3);
    EXPECT_EQ(catalog.FindEvent(QStringLiteral("StructBeforeExecute7_3")), nullptr);

    struct Case
    {
        TStepEntry entry;
        const char *problem;
    };
    // Each entry is wrong in one way. Version handlers are tied to their own series:
    // ReleaseVersionAfterExecute7 is a problem although SetVersion7 exists. "SetVersion07" is
    // refused because of its leading zero, not read as 7.
    const Case cases[] = {
        {{"setversion7", &StepProc}, "setversion7: listed more than once"},
        {{"SetVersion07", &StepProc}, "SetVersion07: not the name of a step or handler"},
        {{"VersionAfterExecute7", &VersionProc}, "VersionAfterExecute7: the function does not fit the name"},
        {{"VersionBeforeExecute8", &VersionProc}, "VersionBeforeExecute8: no step 8 is listed"},
        {{"ReleaseVersionAfterExecute7", &EventProc}, "ReleaseVersionAfterExecute7: no step 7 is listed"},
        {{"StructAfterExecute9_1", &EventProc}, "StructAfterExecute9_1: no step 9 is listed"},
    };
    for (const Case &c : cases) {
        // The bad entry stands in a table of its own beside the good one, so a name repeated in
        // another table is found too. Exactly one problem is expected, so a wrong entry must not
        // cause further messages.
        const TStepTable bad{"bad", &c.entry, 1};
        EXPECT_EQ(TStepCatalog({&goodTable, &bad}).Problems(), QStringList{QLatin1String(c.problem)});
    }
}

// ---- the step helpers from a step

// An upgrader declaring a table, as the domain steps hand work to them.
class TFixtureUpgrader : public TCustomDBUpgrader
{
public:
    // Declares through the upgrader's own helpers. They must reach the buffer of the step that
    // called it, which the Numeric(19,4) check on PRICE proves.
    void Execute(TDBVersion *Version) override
    {
        TTableStruct *t = NewTable(Version);
        t->TableName = QStringLiteral("ST_UPG");
        AddField(t, QStringLiteral("ST_UPG_ID"), QString(), dtInteger, 0, 0, TFieldOptions{foRequired}, uaCreate,
                 QString(), nullptr);
        AddField(t, QStringLiteral("PRICE"), QString(), dtMoney, 0, 0, TFieldOptions{}, uaCreate,
                 QStringLiteral("Price"), nullptr);
        AddIndex(t, QStringLiteral("PRIMARY KEY"), QString(), QStringLiteral("ST_UPG_ID"), TIndexStructOptions{},
                 uaCreate, true);
    }
};

void SetVersion80100(TdmMedicine &dm)
{
    // Takes the function that makes the upgrader, not an upgrader. The step's version is passed
    // on, so the tables belong to the version that is running.
    dm.RunUpgrader(&CreateDBUpgrader<TFixtureUpgrader>, dm.DbStruct->StepVersion);
}
void SetVersion80101(TdmMedicine &dm)
{
    // A step of its own: ST_UPG is declared in 80100 and stands in the database by the time 80101
    // inserts its row.
    dm.ExecTableSQL(QStringLiteral("ST_UPG"), QStringLiteral("insert ST_UPG(ST_UPG_ID, PRICE) values(1, 2.5)"));
}
const TStepEntry HelperEntries[] = {{"SetVersion80100", &SetVersion80100}, {"SetVersion80101", &SetVersion80101}};
const TStepTable HelperTable = StepTable("helpers", HelperEntries);

TEST_F(StepEngine, AStepsHelpersWorkOnTheFormsConnectionAndItsDeclarations)
{
    useSteps({&HelperTable});
    setStored(QStringLiteral("DATABASE"), 80099);
    TStepRunner runner;
    runner.Steps = dm.get();
    ASSERT_NO_THROW(runner.RunUpgrade(&access, &log, nullptr)) << log.Text().toStdString();
    EXPECT_EQ(stored(QStringLiteral("DATABASE")), 80101);
    ASSERT_TRUE(TableExistsInDatabase(QStringLiteral("ST_UPG"), &access));
    // The upgrader's Money field went through the step's buffer: Numeric(19,4).
    EXPECT_EQ(value(QStringLiteral("select count(*) from METAFIELD where TABLE_NAME = 'ST_UPG' and FIELD_NAME = "
                                   "'PRICE' and DATATYPE = %1 and FSIZE = 19 and FPREC = 4")
                        .arg(int(dtNumeric))),
              1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from ST_UPG where ST_UPG_ID = 1")), 1);
}

// ---- the guard as table data

void SetVersion80201(TdmMedicine &) { Calls << QStringLiteral("step 80201"); }
void VersionAfterExecute80201(TdmMedicine &, bool &) { Calls << QStringLiteral("after 80201"); }
void SetVersion80202(TdmMedicine &) { Calls << QStringLiteral("step 80202"); }
void SetVersion80203(TdmMedicine &) { Calls << QStringLiteral("step 80203"); }
// The numbers after the function are the guard: the step's function is passed over when a DATABASE
// alias with one of them is recorded. 80203 has none and must run in each case.
const TStepEntry HeldEntries[] = {
    {"SetVersion80201", &SetVersion80201, {45202}},
    {"VersionAfterExecute80201", &VersionAfterExecute80201},
    {"SetVersion80202", &SetVersion80202, {62111, 65099}},
    {"SetVersion80203", &SetVersion80203},
};
const TStepTable HeldTable = StepTable("held", HeldEntries);

TEST_F(StepEngine, AStepWhoseGuardHoldsIsPassedOverAndRecordedWithItsHandlers)
{
    struct Case
    {
        const char *stored; // the CACHESYS alias of another series (none: "")
        QStringList calls;
    };
    // With 45202 recorded, the function of 80201 is passed over but its after handler still runs,
    // as the version itself is carried out. 45203 is in no guard: a neighbouring number must not
    // hold one.
    const Case cases[] = {
        {"", {"step 80201", "after 80201", "step 80202", "step 80203"}},
        {"DATABASE#45202", {"after 80201", "step 80202", "step 80203"}},
        {"DATABASE#62111", {"step 80201", "after 80201", "step 80203"}}, // the first of two numbers
        {"DATABASE#65099", {"step 80201", "after 80201", "step 80203"}}, // the second
        {"DATABASE#45203", {"step 80201", "after 80201", "step 80202", "step 80203"}},
    };
    useSteps({&HeldTable});
    EXPECT_TRUE(catalog->Problems().isEmpty()) << catalog->Problems().join(u'\n').toStdString();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Removes the aliases of the case before, both its own steps' and the one put in by hand;
        // otherwise the guard of 80201 would still hold in the later cases.
        access.ExecSQL(QStringLiteral("delete CACHESYS where ALIAS like 'DATABASE#%'"));
        if (*c.stored)
            access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('%1', 1)").arg(QLatin1String(c.stored)));
        // Back to one below the first step, so that each case runs the same three versions again.
        setStored(QStringLiteral("DATABASE"), 80200);
        CurrentStepVersion = 0;
        Calls.clear();
        TStepRunner runner;
        runner.Steps = dm.get();
        ASSERT_NO_THROW(runner.RunUpgrade(&access, &log, nullptr)) << log.Text().toStdString();
        EXPECT_EQ(Calls, c.calls);
        // Each step is recorded, whether its function ran or not.
        EXPECT_EQ(stored(QStringLiteral("DATABASE")), 80203);
        // The pattern has no wildcard, so it matches this one alias. The list of one also shows
        // that it was recorded once.
        for (const char *alias : {"DATABASE#80201", "DATABASE#80202", "DATABASE#80203"})
            EXPECT_EQ(aliases(QLatin1String(alias)), QStringList{QLatin1String(alias)});
    }
}

// ---- the Boolean fill carried from step to step

void SetVersion80300(TdmMedicine &dm)
{
    // Both tables are there before the flags are added. The fill concerns rows that already exist,
    // so the columns must come in later steps.
    TTableBuilder b(dm);
    for (const char *t : {"ST_CARRY", "ST_OTHER"})
        b.CreateTable(QLatin1String(t))
            .AddField(QLatin1String(t) + QStringLiteral("_ID"), st::Integer, "R")
            .Pk(QLatin1String(t) + QStringLiteral("_ID"));
}
// Rows first (a step's own SQL runs before its tables).
void SetVersion80301(TdmMedicine &dm)
{
    dm.StepAccess()->ExecSQL(QStringLiteral("insert ST_CARRY(ST_CARRY_ID) values(1) insert ST_OTHER(ST_OTHER_ID) values(1)"));
    // B1 stays null on the existing row. The setting is then handed on to the next step of this
    // file.
    TTableBuilder(dm).AlterTable("ST_CARRY").NoBooleanFill().AddField("B1", st::Logical);
}
void SetVersion80302(TdmMedicine &dm) { TTableBuilder(dm).AlterTable("ST_CARRY").AddField("B2", st::Logical); }
// Declares no table, so it must pass the setting from 80302 on to 80304 unchanged.
void SetVersion80303(TdmMedicine &) {}
// The second table starts afresh, and a required flag is filled anyway.
void SetVersion80304(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // As the step's first table it takes over the setting, so B3 stays null. ST_OTHER is the
    // second and starts with the fill on, so B4 becomes 0. The third turns it off again: the
    // required B5 is filled all the same, and B6 stays null.
    b.AlterTable("ST_CARRY").AddField("B3", st::Logical);
    b.AlterTable("ST_OTHER").AddField("B4", st::Logical);
    b.AlterTable("ST_CARRY").NoBooleanFill().AddField("B5", st::Logical, "R").AddField("B6", st::Bit);
}
// Listed in another table that does not carry the fill. 80304 ended with it off, yet B7 must be
// filled with 0.
void SetVersion80305(TdmMedicine &dm) { TTableBuilder(dm).AlterTable("ST_OTHER").AddField("B7", st::Logical); }
const TStepEntry CarryEntries[] = {
    {"SetVersion80300", &SetVersion80300}, {"SetVersion80301", &SetVersion80301},
    {"SetVersion80302", &SetVersion80302}, {"SetVersion80303", &SetVersion80303},
    {"SetVersion80304", &SetVersion80304},
};
const TStepTable CarryTable = CarryingStepTable("carry", CarryEntries);
const TStepEntry FreshEntries[] = {{"SetVersion80305", &SetVersion80305}};
const TStepTable FreshTable = StepTable("fresh", FreshEntries);

// A file that carries the fill: a step's first table takes it from the last
// table of the step before (a step without tables passes it on); a table
// after the first, a file that does not carry it, and a new run start
// with the fill on.
TEST_F(StepEngine, TheBooleanFillOfAStepsLastTableCarriesToTheNextStepOfTheFile)
{
    useSteps({&CarryTable, &FreshTable});
    EXPECT_TRUE(catalog->Problems().isEmpty()) << catalog->Problems().join(u'\n').toStdString();
    setStored(QStringLiteral("DATABASE"), 80299);
    TStepRunner runner;
    runner.Steps = dm.get();
    // The last step leaves ST_CARRY's fill off for a step after it.
    ASSERT_NO_THROW(runner.RunUpgrade(&access, &log, nullptr)) << log.Text().toStdString();
    ASSERT_EQ(stored(QStringLiteral("DATABASE")), 80305);
    // -1 stands for null, so the expected text reads: B1, B2 and B3 not filled, B5 filled with 0,
    // B6 not filled.
    EXPECT_EQ(test_support::RowsText(access, QStringLiteral("select isnull(cast(B1 as int), -1), isnull(cast(B2 as "
                                                            "int), -1), isnull(cast(B3 as int), -1), cast(B5 as int), "
                                                            "isnull(cast(B6 as int), -1) from ST_CARRY")),
              QStringLiteral("-1|-1|-1|0|-1"));
    EXPECT_EQ(test_support::RowsText(access, QStringLiteral("select cast(B4 as int), cast(B7 as int) from ST_OTHER")),
              QStringLiteral("0|0"));
    EXPECT_EQ(text(QStringLiteral("select count(*) from METAFIELD where TABLE_NAME = 'ST_CARRY' and FIELD_NAME = "
                                  "'B5' and REQUIRED = 1")),
              QStringLiteral("1"));
}

TEST(StepCatalog, AGuardOfMoreNumbersThanAnEntryHoldsIsAProblem)
{
    // The same function serves both entries, as the catalogue looks at its kind and not at which
    // one it is. Five numbers are the limit, so the first entry passes and the second is reported.
    const TStepEntry entries[] = {{"SetVersion80301", &SetVersion80203, {1, 2, 3, 4, 5}},
                                  {"SetVersion80302", &SetVersion80203, {1, 2, 3, 4, 5, 6}}};
    const TStepTable table = StepTable("guards", entries);
    EXPECT_EQ(TStepCatalog({&table}).Problems(), QStringList{"SetVersion80302: a guard of more than 5 numbers"});
}

// Every step source's table is in the program's list (an unlisted table
// would leave its steps unrun without a word), and every entry of a table
// is named after its function (a name written twice may drift apart: the
// step would run under another number or not at all).
TEST(StepCatalog, EveryStepSourceIsListed)
{
    QStringList listed;
    for (const TStepTable *t : ProgramStepTables())
        listed << QLatin1String(t->File);
    QStringList sources;
    // Reads the step sources from the source tree, including subfolders, so the test needs that
    // tree at the path it was built with.
    for (QDirIterator it(QStringLiteral(ORV_TEST_FIXTURES "/../../tools/vx_setup/steps/database"),
                         {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        sources << it.next();
    // Without this a moved folder would give an empty list, and the loop below would check nothing
    // and raise no error of its own.
    ASSERT_FALSE(sources.isEmpty());
    // No word boundary stands before the name, so CarryingStepTable("...") is matched as well.
    static const QRegularExpression table(QStringLiteral("StepTable\\(\"([^\"]+)\""));
    // Captures the quoted name and the function's name, leaving out one namespace before it:
    // {"SetVersion7", &a::SetVersion7 gives SetVersion7 twice. With two namespaces the second
    // capture would be the inner namespace and the comparison below would fail.
    static const QRegularExpression entry(QStringLiteral("\\{\"(\\w+)\",\\s*&(?:\\w+::)?(\\w+)"));
    int entries = 0;
    for (const QString &path : sources) {
        const QString source = QFileInfo(path).fileName();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = table.globalMatch(text); m.hasNext();) {
            const QString file = m.next().captured(1);
            EXPECT_EQ(file, source) << "a table named after another file";
            EXPECT_TRUE(listed.contains(file)) << file.toStdString() << " is not in steplist.cpp";
        }
        for (auto m = entry.globalMatch(text); m.hasNext(); ++entries) {
            const QRegularExpressionMatch e = m.next();
            // Compared with case, although the catalogue finds names without it, so an entry must
            // be spelt exactly like its function.
            EXPECT_EQ(e.captured(1), e.captured(2)) << source.toStdString() << ": an entry named after another function";
        }
    }
    // The entries are there to be read (a table written in another way would
    // pass unchecked).
    EXPECT_GE(entries, ProgramStepCatalog().Count());
}

TEST(StepCatalog, TheProgramsTablesAreComplete)
{
    EXPECT_TRUE(ProgramStepCatalog().Problems().isEmpty()) << ProgramStepCatalog().Problems().join(u'\n').toStdString();
    // The form versions of the step data module count too.
    EXPECT_EQ(ProgramDatabaseVersion(), std::max(ProgramStepCatalog().HighestNumber(QStringLiteral("SetVersion")),
                                                 formversions::HighestVersion()));
}

} // namespace test_stepengine_cpp
