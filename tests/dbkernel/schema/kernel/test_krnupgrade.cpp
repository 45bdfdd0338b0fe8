// The kernel's self-upgrade from DBKERNEL 7 to 26 on the stand-in: the
// steps in order, a database that continues from an older step, a failing
// step that keeps the last committed one, the GUID function's assembly and
// the rebinding of old GUID defaults, the key routines of the three key
// methods, and the GUID text.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/idpool.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "tests/support/kernel_db.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace test_krnupgrade_cpp {

// Keeps what the message boxes said; every one is answered Yes.
std::shared_ptr<test_support::RecordingDialog> recordMessages()
{
    auto d = std::make_shared<test_support::RecordingDialog>();
    d->recordAll = true;
    d->answer = test_support::RecordingDialog::Always(mbYes);
    return d;
}

// Gives each test a database with a freshly created kernel and a temporary folder for the assembly
// file. The folder starts without its "upgrade" subfolder, so a test that expects step 22 to write
// the file has to create it first.
class KernelUpgrade : public kernel_db::StandinAccessTest
{
protected:
    KernelUpgrade() : StandinAccessTest(QStringLiteral("krnupgrade"), false) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        InitSchemaEngine();
        TOrvAppComponentFactory::Instance().SetDialog(messages);
        TKrnUpgrade::KrnUpgradeFolder() = folder.path();
        ASSERT_TRUE(TdmKernel::CreateKernelIfMissing(&access, QString()));
    }
    // The upgrade folder and the component factory are static and outlive the test. They are reset
    // here so that the next test does not meet a deleted folder or this test's dialog.
    void TearDown() override
    {
        TKrnUpgrade::KrnUpgradeFolder().clear();
        TOrvAppComponentFactory::Instance().Reset();
        StandinAccessTest::TearDown();
    }

    // Connects again with the version check and the kernel upgrade.
    void upgrade()
    {
        // The upgrade runs as part of Connect, so the open connection is dropped and the
        // permission set before connecting again. Metadata and macros are skipped because these
        // tests do not need them.
        access.Disconnect(false, false);
        access.AllowKernelUpgrade = true;
        access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros);
    }
    // Runs the steps from..to directly (after the link kind, as the
    // self-upgrade does first).
    void steps(int from, int to)
    {
        access.AddTableLinkKind();
        for (int v = from; v <= to; ++v)
            if (v != 11)
                ASSERT_TRUE(TKrnUpgrade::RunStep(&access, v)) << v;
            else
                access.ExecSQL(QStringLiteral("update VERSION set VERSION = 11 where MODULE = 'DBKERNEL'"));
    }
    int value(const QString &sql) { return access.SelectValue(sql).toInt(); }
    QString text(const QString &sql) { return access.SelectValue(sql).toString(); }
    int kernel() { return value(QStringLiteral("select VERSION from VERSION where MODULE = 'DBKERNEL'")); }
    // object_id gives null for an unknown name and covers tables, procedures, functions, defaults
    // and triggers alike, so one check serves them.
    bool exists(const char *object)
    {
        return !access.SelectValue(QStringLiteral("select object_id(%1)").arg(SqlStr(QLatin1String(object)))).isNull();
    }
    // The place where step 22 writes or compares the assembly while KrnUpgradeFolder points to the
    // test's folder.
    QString dll() const { return folder.filePath(QStringLiteral("upgrade/clr_orv.dll")); }

    std::shared_ptr<test_support::RecordingDialog> messages = recordMessages();
    QTemporaryDir folder;
};

TEST_F(KernelUpgrade, AnEmptyDatabaseRunsSteps8To26InOrder)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("upgrade")));
    // Remembers the current end of the statement journal, so that the checks below read just what
    // the upgrade sent.
    const qsizetype from = mark();
    upgrade();
    ASSERT_TRUE(access.GetConnected());
    EXPECT_EQ(kernel(), 26);
    // The connection's own copy of the version must follow the table, since it was read while the
    // steps were still moving it.
    EXPECT_EQ(access.KernelVersion, 26);
    EXPECT_EQ(value(QStringLiteral("select VERSION from VERSION where MODULE = 'KRN_SYS_PATCH'")), 1);

    // Every step recorded itself once, in order.
    QStringList recorded;
    // The step numbers are taken from the inserts into CACHESYS as they were sent, so a repeated
    // step or a wrong order shows up in the joined list.
    for (const QString &s : journal(from)) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("insert into CACHESYS\\(ALIAS,VERSION\\)\\s*values\\('DBKERNEL#(\\d+)'"))
                .match(s);
        if (m.hasMatch())
            recorded << m.captured(1);
    }
    // 11 is absent because that step leaves no such record.
    EXPECT_EQ(recorded.join(QLatin1Char(',')),
              QStringLiteral("8,9,10,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26"));

    for (const char *object : {"KRN_SYS_SESSIONS", "KRN_SYS_DELETE_TRACE", "REASSIGN_QUERIES", "KRN_SYS_NEW_GUID",
                               "dbo.spDisableTriggers", "dbo.spEnableTriggers", "dbo.TriggersEnabled", "dbo.orv_guid",
                               "dbo.ids_get_method", "dbo.ids_select_all", "dbo.ids_delete_key", "dbo.ids_set_value"})
        EXPECT_TRUE(exists(object)) << object;
    // This is step 22's work table for rebinding GUID defaults; it has to be gone once the step
    // has finished.
    EXPECT_FALSE(exists("dbo.tmpUpdateGUID"));
    for (const char *column : {"HOST_NAME", "KRN_GUID", "EXTERNAL_USER_ID", "KRN_CREATE_DATABASE_ID"})
        EXPECT_TRUE(FieldExistsInDatabase(QStringLiteral("KRN_SYS_DELETE_TRACE"), QLatin1String(column), &access))
            << column;
    EXPECT_TRUE(FieldExistsInDatabase(QStringLiteral("KRN_SYS_SESSIONS"), QStringLiteral("DISABLE_TRIGGERS"), &access));
    EXPECT_TRUE(FieldExistsInDatabase(QStringLiteral("METATABLE"), QStringLiteral("IS_AUX"), &access));
    EXPECT_TRUE(FieldExistsInDatabase(QStringLiteral("TABLELINK"), QStringLiteral("KIND"), &access));
    EXPECT_TRUE(IndexExistsInDatabase(QStringLiteral("KRN_SYS_DELETE_TRACE"), QStringLiteral("idxTABLE_NAME_KRN_GUID"),
                                      &access));
    EXPECT_EQ(value(QStringLiteral("select dbo.TriggersEnabled()")), 1);
    // The carried assembly went to the upgrade folder.
    QFile f(dll());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), TKrnUpgrade::CarriedAssembly());

    // A second connect finds nothing to do.
    const qsizetype again = mark();
    upgrade();
    // With the version already at 26, the connect must not send a single step record.
    EXPECT_EQ(kernel_db::JournalCount(*db, QStringLiteral("DBKERNEL#"), again), 0);
}

TEST_F(KernelUpgrade, AnOlderDatabaseContinuesFromItsStep)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("upgrade")));
    steps(8, 15);
    EXPECT_EQ(kernel(), 15);
    // Taken after the direct steps, so the statements of 8 to 15 do not count. What follows must
    // start at 16, with neither the sessions table nor record 15 made again.
    const qsizetype from = mark();
    upgrade();
    EXPECT_EQ(kernel(), 26);
    EXPECT_EQ(journalCount(QStringLiteral("create table KRN_SYS_SESSIONS"), from), 0);
    EXPECT_EQ(journalCount(QStringLiteral("values('DBKERNEL#15'"), from), 0);
    EXPECT_EQ(journalCount(QStringLiteral("values('DBKERNEL#16'"), from), 1);
}

// The delete trace's key, made again by step 10 before the table holds a
// row, is the table, the moment and the row: the same row deleted twice in
// one tick of the clock is refused, a tick later it is noted again.
TEST_F(KernelUpgrade, TheDeleteTraceKeysARowByItsMomentOfDeletion)
{
    steps(8, 16);
    // The notes go through a session of the test server itself, so a refusal arrives as
    // ESqlServerError with its number.
    auto s = db->Connect();
    // The guard resets the server's clock however the test ends, including by an exception.
    const auto clock = OnScopeExit([this] { db->SetClock(QDateTime()); });
    const QDateTime moment(QDate(2030, 6, 1), QTime(10, 0));
    db->SetClock(moment);
    const QString note = QStringLiteral("insert KRN_SYS_DELETE_TRACE(TABLE_NAME, REC_ID) values('T', 1)");
    s->Execute(note);
    db->SetClock(moment.addMSecs(1));   // the same tick of a datetime
    try {
        s->Execute(note);
        ADD_FAILURE() << "the same row noted twice at one moment";
    } catch (const ESqlServerError &e) {
        // 2627 is SQL Server's error for a duplicate value in a primary key or unique constraint.
        EXPECT_EQ(e.Number(), 2627) << e.Message().toStdString();
    }
    // A datetime is rounded to .000, .003 or .007 of a second. The 1 ms above fell back to .000
    // and met the first key, while 4 ms becomes .003 and makes a new one.
    db->SetClock(moment.addMSecs(4));
    s->Execute(note);
    // The first and the third insert are kept, the refused one left nothing behind.
    EXPECT_EQ(value(QStringLiteral("select count(*) from KRN_SYS_DELETE_TRACE where TABLE_NAME = 'T' and REC_ID = 1")), 2);
}

TEST_F(KernelUpgrade, AFailingStepKeepsTheLastCommittedOne)
{
    // Without the GUID function and without a folder step 22 cannot run.
    TKrnUpgrade::KrnUpgradeFolder().clear();
    // Steps 8 to 21 go through before step 22 stops the connect with its error.
    try {
        upgrade();
        FAIL() << "the upgrade went through";
    } catch (const EDBKernelError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Необходимо подключить функцию dbo.orv_guid()"))) << e.Message().toStdString();
    }
    // Skipping the version check lets the test read the version without starting the upgrade
    // again.
    access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
    // Each step is committed by itself, so the failure of 22 costs nothing of what 8 to 21 did.
    EXPECT_EQ(kernel(), 21);

    // A folder whose upgrade subfolder cannot take the file: text 7 with the path.
    TKrnUpgrade::KrnUpgradeFolder() = folder.filePath(QStringLiteral("missing"));
    try {
        // The step is called directly here, so its error reaches the test without a reconnect.
        steps(22, 22);
        FAIL() << "step 22 went through";
    } catch (const EDBKernelError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Не найден файл ") + folder.filePath(QStringLiteral("missing")) +
                                         QStringLiteral("\\upgrade\\clr_orv.dll")))
            << e.Message().toStdString();
    }
    EXPECT_EQ(kernel(), 21);
    TKrnUpgrade::KrnUpgradeFolder() = folder.path();
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("upgrade")));
    // The same database now goes on from 21 to 26, which shows that the two failed tries left
    // nothing that blocks a later run.
    upgrade();
    EXPECT_EQ(kernel(), 26);
}

TEST_F(KernelUpgrade, Step22RewritesAnAlteredAssemblyAndNeedsNoFileOnceTheFunctionExists)
{
    steps(8, 21);
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("upgrade")));
    {
        // The inner block closes the file before the step runs, so the foreign bytes are on disk
        // by then.
        QFile f(dll());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("MZ something else");
    }
    // The file is already there under the right name, so the step has to judge it by content and
    // put the carried bytes in its place.
    steps(22, 22);
    QFile f(dll());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), TKrnUpgrade::CarriedAssembly());
    // Closed before the removal below, because Windows does not delete a file that is still open.
    f.close();

    // With the function there, the step asks for no folder and no file.
    access.ExecSQL(QStringLiteral("update VERSION set VERSION = 21 where MODULE = 'DBKERNEL'"));
    TKrnUpgrade::KrnUpgradeFolder().clear();
    ASSERT_TRUE(QFile::remove(dll()));
    // This passes with an empty folder setting because step 22 looks for dbo.orv_guid first and
    // needs the assembly just to create it.
    steps(22, 22);
    EXPECT_EQ(kernel(), 22);
    EXPECT_FALSE(QFile::exists(dll()));
}

TEST_F(KernelUpgrade, Step22RebindsOldGuidDefaultsAndResumesAfterAnInterruption)
{
    steps(8, 21);
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("upgrade")));
    // Both tables start in the old state, with the shared default object KRN_SYS_NEW_GUID bound to
    // their GUID column.
    for (const char *t : {"OLD_A", "OLD_B"}) {
        access.ExecSQL(QStringLiteral("create table %1(ID int not null, KRN_GUID varchar(36) null)").arg(QLatin1String(t)));
        access.ExecSQL(QStringLiteral("exec sp_bindefault 'KRN_SYS_NEW_GUID', '%1.KRN_GUID'").arg(QLatin1String(t)));
    }
    // An earlier run stopped after OLD_A's default was unbound.
    access.ExecSQL(QStringLiteral("create table dbo.tmpUpdateGUID(tableName sysname not null, colName sysname not null, "
                                  "unbind bit not null, primary key (tableName, colName))"));
    access.ExecSQL(QStringLiteral("exec sp_unbindefault 'OLD_A.KRN_GUID'"));
    // The last value tells whether the default still has to be unbound: 0 for OLD_A, where that is
    // done, and 1 for OLD_B. Unbinding OLD_A a second time would fail, so the step has to respect
    // the flag.
    access.ExecSQL(QStringLiteral("insert dbo.tmpUpdateGUID values('OLD_A', 'KRN_GUID', 0)"));
    access.ExecSQL(QStringLiteral("insert dbo.tmpUpdateGUID values('OLD_B', 'KRN_GUID', 1)"));
    steps(22, 22);
    EXPECT_FALSE(exists("dbo.tmpUpdateGUID"));
    for (const char *t : {"OLD_A", "OLD_B"}) {
        // KRN_GUID is left out of the insert, so its value comes from the new default; the leading
        // Z is the mark of dbo.orv_guid.
        access.ExecSQL(QStringLiteral("insert %1(ID) values(1)").arg(QLatin1String(t)));
        EXPECT_TRUE(text(QStringLiteral("select KRN_GUID from %1").arg(QLatin1String(t))).startsWith(QLatin1Char('Z')))
            << t;
        // The bound default is replaced by a constraint of the table's own, named after table and
        // column, such as DF_OLD_A_KRN_GUID.
        EXPECT_TRUE(exists(QStringLiteral("DF_%1_KRN_GUID").arg(QLatin1String(t)).toLatin1().constData())) << t;
    }
}

// A table description of the test: an integer key and nothing else.
void describe(TComponent *owner, TDBVersion *v, const char *table, const char *extra = nullptr)
{
    // The structure belongs to owner, which therefore has to live until the caller has run
    // v->Execute(); until then the table is described but not created.
    auto *ts = new TTableStruct(owner);
    ts->TableName = QLatin1String(table);
    ts->SetDBVersion(v);
    TFieldItem *id = ts->Fields->Add();
    // Names follow from the table: NOTES gets the key column NOTES_ID and the primary key
    // PK_NOTES.
    id->FieldName = QLatin1String(table) + QStringLiteral("_ID");
    id->DataType = dtInteger;
    id->Options = {foRequired};
    // RM_DATABASES is described with IS_LOCAL as this second column.
    if (extra) {
        TFieldItem *f = ts->Fields->Add();
        f->FieldName = QLatin1String(extra);
        f->DataType = dtInteger;
    }
    TIndexItem *pk = ts->Indexes->Add();
    pk->Name = QStringLiteral("PK_") + QLatin1String(table);
    pk->IndexFields = QLatin1String(table) + QStringLiteral("_ID");
    pk->Options = {idxPrimary, idxUnique};
}

TEST_F(KernelUpgrade, Step17SetsUpReplicationWhenTheUserTableExists)
{
    steps(8, 16);
    // Step 17 asks for replication when the table named here exists, so both the name and the
    // table are needed to reach that branch.
    access.UserTableName = QStringLiteral("MEDECINS");
    access.ExecSQL(QStringLiteral("create table MEDECINS(MEDECINS_ID int not null primary key)"));
    try {
        steps(17, 17);
        FAIL() << "step 17 went through without the replication setup";
    } catch (const EDBKernelError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("RM_DATABASES is missing"))) << e.Message().toStdString();
    }
    // The refused step must leave the version alone, so that the same step can be tried again.
    EXPECT_EQ(kernel(), 16);

    // The replication setup stands in for the module's version 1.
    int calls = 0;
    // The hook creates RM_DATABASES, the table whose absence stopped the step before. It uses an
    // owner of its own, so the descriptions are freed when it returns.
    TKrnUpgrade::ReplicationSetupHook() = [&calls](TDBAccess *a, int version) {
        ++calls;
        EXPECT_EQ(version, 1);
        TComponent owner;
        auto *v = new TDBVersion(&owner);
        v->SetAccess(a);
        describe(&owner, v, "RM_DATABASES", "IS_LOCAL");
        v->Execute();
    };
    steps(17, 17);
    // The hook is static and holds a reference to the local calls, so it is cleared before that
    // variable goes out of scope.
    TKrnUpgrade::ReplicationSetupHook() = nullptr;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(kernel(), 17);
    EXPECT_TRUE(exists("RM_DATABASES"));
}

TEST_F(KernelUpgrade, DescribedTablesGetGuidsOfTheReferenceFormat)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("upgrade")));
    upgrade();
    TComponent owner;
    auto *v = new TDBVersion(&owner);
    v->SetAccess(&access);
    // The replication module's table first: every described table links to it.
    describe(&owner, v, "RM_DATABASES", "IS_LOCAL");
    describe(&owner, v, "NOTES");
    // Creates both tables in the order in which they were described.
    v->Execute();
    // KRN_GUID is not given, so the values checked below come from the column's default.
    access.ExecSQL(QStringLiteral("insert NOTES(NOTES_ID) values(1) insert NOTES(NOTES_ID) values(2)"));
    // A leading Z takes the place of the first hex digit, which leaves seven in the first group
    // and keeps the usual 36 characters.
    const QRegularExpression format(QStringLiteral("^Z[0-9A-F]{7}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QString a = text(QStringLiteral("select KRN_GUID from NOTES where NOTES_ID = 1"));
    const QString b = text(QStringLiteral("select KRN_GUID from NOTES where NOTES_ID = 2"));
    EXPECT_TRUE(format.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
    // The first 13 characters, Z with seven digits, a hyphen and four digits, hold the time. The
    // second row may share the first one's moment but must not sort before it.
    EXPECT_LE(a.left(13), b.left(13));

    // The links to RM_DATABASES that REASSIGN_QUERIES was made without come now.
    EXPECT_EQ(value(QStringLiteral("select count(*) from TABLELINK where CHILD = 'REASSIGN_QUERIES'")), 0);
    TKrnUpgrade::AddDatabaseLinksToAllTables(&access);
    // Adds the two missing links of REASSIGN_QUERIES now that RM_DATABASES exists.
    EXPECT_EQ(value(QStringLiteral("select count(*) from TABLELINK where CHILD = 'REASSIGN_QUERIES' and PARENT = "
                                   "'RM_DATABASES'")),
              2);
}

TEST_F(KernelUpgrade, TheStoredKeyRoutinesHandOutKeysThroughThePool)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("upgrade")));
    upgrade();
    // Method 1 keeps its counters in ID_VALUES, which is what a freshly upgraded database uses.
    EXPECT_EQ(value(QStringLiteral("select dbo.ids_get_method()")), 1);
    EXPECT_EQ(access.GetID(QStringLiteral("PATIENTS"), QString(), 1), 1);
    access.ExecSQL(QStringLiteral("exec ids_set_value 'PATIENTS', 100"));
    // The pool may still hold keys reserved by the call before. Without the reset, GetID could
    // answer from them and miss the 100 just set.
    access.IDPool->ResetPool(QStringLiteral("PATIENTS"));
    EXPECT_EQ(access.GetID(QStringLiteral("PATIENTS"), QString(), 1), 100);
    // up_get_id returns the first of the reserved keys and moves the counter on by the given
    // number.
    const auto reserve = [this](int shift) {
        return value(QStringLiteral("declare @id int exec up_get_id 'DOCS', %1, @id output select @id").arg(shift));
    };
    access.ExecSQL(QStringLiteral("exec ids_set_value 'DOCS', 100"));
    // A reservation of 0 reads the next key without using it, so the call after it gets 100 again.
    // Five keys from 101 then cover 101 to 105, and the next is 106.
    EXPECT_EQ(reserve(0), 100);
    EXPECT_EQ(reserve(1), 100);
    EXPECT_EQ(reserve(5), 101);
    EXPECT_EQ(reserve(1), 106);
    access.ExecSQL(QStringLiteral("exec ids_delete_key 'DOCS'"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from ID_VALUES where KEY_NAME = 'DOCS'")), 0);
}

TEST_F(KernelUpgrade, EachKeyMethodSetsReservesAndDeletesKeys)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("upgrade")));
    upgrade();
    const auto reserve = [this](const char *key, int shift) {
        return value(QStringLiteral("declare @id int exec up_get_id %1, %2, @id output select @id")
                         .arg(SqlStr(QLatin1String(key)))
                         .arg(shift));
    };
    // The key method is not a setting: it follows from which key table the database holds.
    struct Method
    {
        int number;
        const char *table; // the key table that makes the method (nullptr: ID_VALUES)
    } methods[] = {{1, nullptr},
                   {2, "create table ID_VALUES_IDENT(KEY_NAME varchar(30) not null primary key, TABLE_NAME varchar(50))"},
                   {3, "create table ID_VALUES_SEQ(KEY_NAME varchar(30) not null primary key, SEQ_NAME varchar(50))"}};
    for (const Method &m : methods) {
        SCOPED_TRACE(m.number);
        // The first round takes the database as the upgrade left it. For the others the three key
        // tables are dropped first, because a second one beside the new table would leave no valid
        // method.
        if (m.table) {
            access.ExecSQL(QStringLiteral("if object_id('ID_VALUES_IDENT') is not null drop table ID_VALUES_IDENT"));
            access.ExecSQL(QStringLiteral("if object_id('ID_VALUES_SEQ') is not null drop table ID_VALUES_SEQ"));
            access.ExecSQL(QStringLiteral("if object_id('ID_VALUES') is not null drop table ID_VALUES"));
            access.ExecSQL(QLatin1String(m.table));
            access.ExecSQL(QStringLiteral("update VERSION set VERSION = 23 where MODULE = 'DBKERNEL'"));
            // Step 24 runs again so that up_get_id is written for the key table that is there now.
            steps(24, 24);
        }
        EXPECT_EQ(value(QStringLiteral("select dbo.ids_get_method()")), m.number);
        // A new key starts at 1.
        EXPECT_EQ(reserve("FRESH", 1), 1);
        access.ExecSQL(QStringLiteral("exec ids_set_value 'DOCS', 100"));
        // Here 100 is the next key, not the last one given out. The 0 reads it, the 1 takes it,
        // the 5 takes 101 to 105, and both the last 0 and the last 1 answer 106.
        EXPECT_EQ(reserve("DOCS", 0), 100);
        EXPECT_EQ(reserve("DOCS", 1), 100);
        EXPECT_EQ(reserve("DOCS", 5), 101);
        EXPECT_EQ(reserve("DOCS", 0), 106);
        EXPECT_EQ(reserve("DOCS", 1), 106);
        access.ExecSQL(QStringLiteral("exec ids_delete_key 'DOCS'"));
        // Deleting the key forgets its counter, so the name starts at 1 like a new one.
        EXPECT_EQ(reserve("DOCS", 1), 1);
        // Method 2 draws numbers from a table kept for the key, whose name stands in TABLE_NAME,
        // hence the dynamic SQL. Reserving keys must not leave rows in it.
        if (m.number == 2) {
            EXPECT_EQ(value(QStringLiteral("declare @t sysname select @t = TABLE_NAME from ID_VALUES_IDENT where "
                                           "KEY_NAME = 'DOCS' exec('select count(*) from ' + @t)")),
                      0);
        }
    }

    // With two key tables no method holds: the routines refuse, step 24
    // leaves up_get_id as it is.
    access.ExecSQL(QStringLiteral("create table ID_VALUES(KEY_NAME varchar(30) not null primary key, LAST_VALUE int)"));
    // Message 100000 gets the bare text '%s', so an error raised under that number shows just its
    // argument, which the check below looks for.
    access.ExecSQL(QStringLiteral("exec sp_addmessage 100000, 16, N'%s', 'us_english', null, 'replace'"));
    // ID_VALUES_SEQ is still there from the last round, so with the new ID_VALUES there are two
    // key tables and the answer is -1.
    EXPECT_EQ(value(QStringLiteral("select dbo.ids_get_method()")), -1);
    try {
        access.ExecSQL(QStringLiteral("exec ids_select_all"));
        FAIL() << "ids_select_all ran";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("ids_select_all: invalid method"))) << e.Message().toStdString();
    }
    // The whole text of the procedure is kept, so that even a small rewrite by step 24 would show
    // in the comparison.
    const QString before = text(QStringLiteral("select definition from sys.sql_modules where object_id = "
                                               "object_id('up_get_id')"));
    access.ExecSQL(QStringLiteral("update VERSION set VERSION = 23 where MODULE = 'DBKERNEL'"));
    steps(24, 24);
    EXPECT_EQ(text(QStringLiteral("select definition from sys.sql_modules where object_id = object_id('up_get_id')")),
              before);
}

TEST_F(KernelUpgrade, RebuildingTriggersPassesOverMissingTablesAndNamesAFailingOne)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("upgrade")));
    upgrade();
    TComponent owner;
    auto *v = new TDBVersion(&owner);
    v->SetAccess(&access);
    describe(&owner, v, "RM_DATABASES", "IS_LOCAL");
    describe(&owner, v, "NOTES");
    v->Execute();
    // GONE stands in METATABLE but has no table behind it. The rebuild walks the METATABLE rows,
    // so it has to skip this one without an error.
    access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS, OBJECT_KIND) values('GONE', 'GONE_ID', 'T')"));
    // With the trigger gone, finding it again below proves that the rebuild created it.
    access.ExecSQL(QStringLiteral("drop trigger tI_NOTES"));
    TKrnUpgrade::RebuildTriggers(&access, 1);
    EXPECT_TRUE(exists("tI_NOTES"));
    EXPECT_TRUE(messages->messages.isEmpty());

    // A failing table: its error is shown with its name, then a silent abort.
    db->InjectError(2627, 1, QStringLiteral("trigger tU_NOTES"));
    try {
        TKrnUpgrade::RebuildTriggers(&access, 2);
        FAIL() << "the rebuild went through";
    } catch (const EAbort &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Table: NOTES. "))) << e.Message().toStdString();
    }
    ASSERT_EQ(messages->messages.size(), 1);
    EXPECT_TRUE(messages->messages.first().startsWith(QStringLiteral("Table: NOTES. ")));
}

TEST_F(KernelUpgrade, TraceColumnsSwitchTheLogTriggersOnAgainWhenTheCopyFails)
{
    // No upgrade step has run in this test, so the delete trace is made here; AddTraceColumns
    // extends it along with the other two trace tables.
    TKrnUpgrade::CreateDeleteTrace(&access);
    access.ExecSQL(QStringLiteral("insert KRN_SYS_TRACE_LOG(TABLE_NAME, REC_ID, ACTION) values('T', 1, 'I')"));
    // 1205 is SQL Server's error for a deadlock victim. It hits the statement that copies USER_ID
    // into the new column, which runs while the log's triggers are off.
    db->InjectError(1205, 1, QStringLiteral("set EXTERNAL_USER_ID = USER_ID"));
    EXPECT_THROW(TKrnUpgrade::AddTraceColumns(&access), Exception);
    // The property is 1 for a trigger that is switched off and 0 for one that is on.
    const auto disabled = [this] {
        return value(QStringLiteral("select objectproperty(object_id('tUD_KRN_SYS_TRACE_LOG'), 'ExecIsTriggerDisabled')"));
    };
    EXPECT_EQ(disabled(), 0);
    // A 0 above would also hold if the triggers had never been touched, so the journal has to show
    // that they were switched on again.
    EXPECT_NE(journalCount(QStringLiteral("enable trigger all")), 0);

    // A clean run copies the user into the new column.
    access.ExecSQL(QStringLiteral("alter table KRN_SYS_TRACE_LOG drop column EXTERNAL_USER_ID"));
    // The failed run had already added EXTERNAL_USER_ID. It was dropped above so that this run
    // creates the column and reaches the copy again.
    TKrnUpgrade::AddTraceColumns(&access);
    EXPECT_EQ(disabled(), 0);
    // A null never equals USER_ID in SQL, so the count of 1 shows that the copy filled the one row
    // of the log.
    EXPECT_EQ(value(QStringLiteral("select count(*) from KRN_SYS_TRACE_LOG where EXTERNAL_USER_ID = USER_ID")), 1);
    for (const char *table : {"KRN_SYS_TRACE", "KRN_SYS_TRACE_LOG", "KRN_SYS_DELETE_TRACE"})
        EXPECT_TRUE(FieldExistsInDatabase(QLatin1String(table), QStringLiteral("KRN_GUID"), &access)) << table;
}

TEST_F(KernelUpgrade, ASessionSwitchesTheGeneratedTriggersOffAndOn)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("upgrade")));
    upgrade();
    // @@spid is the number of the connection. Its row is made anew, because the procedures below
    // keep their switch in the session's row.
    access.ExecSQL(QStringLiteral("delete KRN_SYS_SESSIONS where SESSION_ID = @@spid "
                                  "insert KRN_SYS_SESSIONS(USER_ID) values(0)"));
    EXPECT_EQ(value(QStringLiteral("select dbo.TriggersEnabled()")), 1);
    access.ExecSQL(QStringLiteral("exec dbo.spDisableTriggers"));
    EXPECT_EQ(value(QStringLiteral("select dbo.TriggersEnabled()")), 0);
    access.ExecSQL(QStringLiteral("exec dbo.spEnableTriggers"));
    EXPECT_EQ(value(QStringLiteral("select dbo.TriggersEnabled()")), 1);
    // A row left by an earlier session of the same number counts for nothing.
    access.ExecSQL(QStringLiteral("update KRN_SYS_SESSIONS set DISABLE_TRIGGERS = 1, DISABLE_TRIGGERS_TIME = "
                                  "'20000101' where SESSION_ID = @@spid"));
    // The flag is 1, but its time lies in the year 2000, before this session began, so the
    // triggers count as enabled.
    EXPECT_EQ(value(QStringLiteral("select dbo.TriggersEnabled()")), 1);
}

// Values from outside are bound as parameters: a value holding a marker
// (":B", "%s") reaches the server as it is.
TEST_F(KernelUpgrade, ValuesHoldingMarkersStayInsideTheirOwnParameters)
{
    access.ExecSQL(QStringLiteral("create table MARKS(A varchar(10) null, B varchar(10) null, N int null)"));
    // The value of A holds the marker of B. If the text were filled in one name after the other,
    // the ":B" inside "x:B" would be replaced too.
    ExecSql(QStringLiteral("insert MARKS(A, B, N) values(:A, :B, :N)"),
            {QStringLiteral("A"), QStringLiteral("x:B"), QStringLiteral("B"), QStringLiteral("y%s"),
             QStringLiteral("N"), 7},
            &access);
    EXPECT_EQ(text(QStringLiteral("select A + '|' + B from MARKS")), QStringLiteral("x:B|y%s"));
    // The pairs are listed as A, B while the statement uses B first, so the values have to be
    // matched by name and not by position.
    EXPECT_EQ(SelectIntValue(QStringLiteral("select N from MARKS where B = :B and A = :A"),
                             {QStringLiteral("A"), QStringLiteral("x:B"), QStringLiteral("B"), QStringLiteral("y%s")},
                             -1, true, &access),
              7);
    // The value ":A" is compared as plain text and matches no row, so the default -1 comes back.
    EXPECT_EQ(SelectIntValue(QStringLiteral("select N from MARKS where A = :A"), {QStringLiteral("A"), QStringLiteral(":A")},
                             -1, false, &access),
              -1);
}

TEST(OrvGuid, TheTextShowsTheTimeFirstAndTheRandomBytesAfter)
{
    // The count starts at this moment and grows by 5000 a second, which makes one unit 0.2 ms.
    EXPECT_EQ(OrvGuidTimeValue(QDateTime(QDate(2015, 9, 18), QTime(11, 43, 20))), 0);
    EXPECT_EQ(OrvGuidTimeValue(QDateTime(QDate(2015, 9, 18), QTime(11, 43, 21))), 5000);
    const QByteArray random = QByteArray::fromHex("0102030405060708090A");
    // The time gives the twelve digits 0123456789AB, whose first is replaced by Z. Of the random
    // bytes, 01 02 appear swapped as 0201, while 03 04 and the remaining six keep their order.
    EXPECT_EQ(OrvGuidText(0x0123456789ABLL, random), QStringLiteral("Z1234567-89AB-0201-0304-05060708090A"));
    // The smallest time and the largest bytes show that the groups keep their leading zeros and
    // full width.
    EXPECT_EQ(OrvGuidText(0, QByteArray(10, '\xff')), QStringLiteral("Z0000000-0000-FFFF-FFFF-FFFFFFFFFFFF"));
    // Values of one moment differ in their random part only.
    const QString a = OrvGuid(), b = OrvGuid();
    EXPECT_EQ(a.size(), 36);
    EXPECT_TRUE(a.startsWith(QLatin1Char('Z')));
    // The last 20 characters lie wholly in the random part, which begins after the first 14, so
    // two values made at the same moment still differ here.
    EXPECT_NE(a.right(20), b.right(20));
}

} // namespace test_krnupgrade_cpp
