// Creating the kernel module on an empty stand-in database: the question,
// the objects and seed rows of the script, the kernel's own triggers, the
// recorded version, and what stops or rolls back the creation.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "tests/support/kernel_db.h"
#include "tests/support/recording_dialog.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_krnver_cpp {

// Answers every question Yes or No as told (yes) and keeps what was asked.
std::shared_ptr<test_support::RecordingDialog> answering()
{
    // The dialog is shared: the fixture keeps one pointer to it and the component factory gets
    // another, so both see the same answer setting and the same recorded messages.
    auto d = std::make_shared<test_support::RecordingDialog>();
    d->recordAll = true;
    // The lambda holds the address of the dialog's own yes flag rather than its current value, so
    // a test can change the answer after the dialog was handed out. The address stays valid
    // because copying the shared pointer does not move the dialog.
    d->answer = [yes = &d->yes](int) { return MsgDlgBtnModalResult(*yes ? mbYes : mbNo); };
    return d;
}

// Each test starts on a database without the kernel, with a dialog that can be told what to
// answer. Tests that need the kernel call create() first; the others call CreateKernelIfMissing
// themselves to see it refuse, skip or fail.
class KernelCreation : public kernel_db::StandinAccessTest
{
protected:
    KernelCreation() : StandinAccessTest(QStringLiteral("krnver"), false) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
    }
    void TearDown() override
    {
        // The factory instance outlives the single test. Without the reset, later tests in the
        // same process could still meet this test's dialog.
        TOrvAppComponentFactory::Instance().Reset();
        StandinAccessTest::TearDown();
    }

    QVariant value(const QString &sql) { return access.SelectValue(sql); }
    // A null converts to 0 here, so an expected 0 cannot tell a missing value from a stored zero.
    // The checks that expect 0 therefore ask for count(*), which is not null.
    int count(const QString &sql) { return value(sql).toInt(); }
    // In sysobjects the type U marks user tables, so the server's own system tables do not disturb
    // the totals.
    int userTables() { return count(QStringLiteral("select count(*) from sysobjects where xtype = 'U'")); }
    // Turns the exception into text that a check can search. A statement that passes gives a
    // marker text instead, so a trigger that fails to refuse shows up as a failed comparison and
    // not as an empty string.
    QString errorOf(const QString &sql)
    {
        try {
            access.ExecSQL(sql);
        } catch (const Exception &e) {
            return e.Message();
        }
        return QStringLiteral("<no error>");
    }
    // The answer is set to Yes on every call, so the helper also works after a test answered No.
    // ASSERT_TRUE leaves just this helper and not the calling test, whose later checks still run
    // after a failure here.
    void create()
    {
        dialog->yes = true;
        ASSERT_TRUE(TdmKernel::CreateKernelIfMissing(&access, QStringLiteral("Create the kernel?")));
    }

    // googletest builds a new fixture object for each test, so every test begins with its own
    // dialog and an empty message list.
    std::shared_ptr<test_support::RecordingDialog> dialog = answering();
};

TEST_F(KernelCreation, YesCreatesTheKernelAndRecordsVersion7)
{
    // Guards the test itself: if the kernel were already there, the checks after create() would
    // prove nothing.
    EXPECT_FALSE(TdmKernel::IsKernelInstalled(&access));
    create();
    // The whole list is compared, so the question must come exactly once and with the caller's
    // text.
    EXPECT_EQ(dialog->messages, QStringList{QStringLiteral("Create the kernel?")});
    EXPECT_TRUE(access.GetConnected());
    EXPECT_TRUE(TdmKernel::IsKernelInstalled(&access));
    EXPECT_EQ(count(QStringLiteral("select VERSION from VERSION where MODULE = 'DBKERNEL'")), 7);
    EXPECT_EQ(count(QStringLiteral("select count(*) from VERSION")), 1);
    // Besides the row in VERSION, an applied version leaves a row in CACHESYS under MODULE#number,
    // here DBKERNEL#7, with 1 in its VERSION column.
    EXPECT_EQ(count(QStringLiteral("select VERSION from CACHESYS where ALIAS = 'DBKERNEL#7'")), 1);

    for (const char *table : {"CACHESYS", "VERSION", "METATABLE", "TABLELINK", "ID_VALUES", "METAFIELD", "META_MACRO",
                              "DBROLE", "ROLEPERM", "DBUSER", "USERROLE", "REC_VERSION", "_KRN_SYS_FLAGS",
                              "KRN_SYS_TRACE", "KRN_SYS_TRACE_LOG"})
        EXPECT_TRUE(TableExistsInDatabase(QLatin1String(table), &access)) << table;
    // The loop above finds fifteen names, so a total of fifteen also shows that no further table
    // was made. A table added to the script must be added to the list and to this number.
    EXPECT_EQ(userTables(), 15);
    // The user-defined column types are listed in systypes and not in sysobjects, so they need a
    // query of their own. Expecting exactly 1 catches a missing type.
    for (const char *type : {"dmID", "dmMoney", "dmTaux", "dmChar", "dmCode10", "dmCode20", "dmCode3", "dmCode30",
                             "dmCode5", "dmCode50", "dmLabel10", "dmLabel20", "dmLabel30", "dmLabel50"})
        EXPECT_EQ(count(QStringLiteral("select count(*) from systypes where name = %1").arg(SqlStr(QLatin1String(type)))), 1)
            << type;
    // object_id gives null for an unknown name, and it resolves procedures, triggers and defaults
    // alike, so one loop covers all three kinds.
    for (const char *object : {"up_get_id", "tD_METATABLE", "tI_METAFIELD", "tI_TABLELINK", "tI_ROLEPERM",
                               "tI_USERROLE", "tD_DBROLE", "tD_DBUSER", "tUD_KRN_SYS_TRACE", "tUD_KRN_SYS_TRACE_LOG",
                               "Set_Zero"})
        EXPECT_FALSE(value(QStringLiteral("select object_id(%1)").arg(SqlStr(QLatin1String(object)))).isNull()) << object;
    // Plain indexes have no object id of their own, so the loop above could not find them.
    EXPECT_TRUE(IndexExistsInDatabase(QStringLiteral("REC_VERSION"), QStringLiteral("idxTABLE_NAME"), &access));
    EXPECT_TRUE(IndexExistsInDatabase(QStringLiteral("KRN_SYS_TRACE"), QStringLiteral("idxKRN_SYS_TRACE1"), &access));

    // The seed rows; the administrator starts without a password.
    EXPECT_EQ(value(QStringLiteral("select NAME + '|' + DBNAME from DBROLE where DBROLE_ID = 0")).toString(),
              QStringLiteral("Standart|PUBLIC"));
    // Joining the columns with bars checks three of them in one comparison and shows where each
    // value ends.
    EXPECT_EQ(value(QStringLiteral("select NAME + '|' + LOGIN + '|' + PASSWD + '|' from DBUSER where DBUSER_ID = 1"))
                  .toString(),
              QStringLiteral("Administrator|sa||"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from DBUSER")), 1);
}

// Relies on the seed rows of the script: role 0 and user 1 are the existing parents that the
// inserts below refer to.
TEST_F(KernelCreation, TheKernelTriggersRefuseOrphansAndCascadeDeletes)
{
    create();
    struct Case
    {
        // Each insert names one missing parent while its other parent, if it has one, exists. Role
        // 5 goes with the known table T1, and the known role 0 goes with the unknown table NOPE,
        // so the message proves which of the two checks fired.
        const char *insert, *message, *table;
    } cases[] = {
        {"insert METAFIELD(TABLE_NAME, FIELD_NAME) values('NOPE', 'F')",
         "Cannot INSERT METAFIELD because METATABLE does not exist.", "METAFIELD"},
        {"insert TABLELINK(PARENT, CHILD, KEY_FIELDS, REF_FIELDS, DEL_ACT) values('NOPE', 'T1', 'K', 'R', 'R')",
         "Cannot INSERT TABLELINK because METATABLE does not exist.", "TABLELINK"},
        {"insert TABLELINK(PARENT, CHILD, KEY_FIELDS, REF_FIELDS, DEL_ACT) values('T1', 'NOPE', 'K', 'R', 'R')",
         "Cannot INSERT TABLELINK because METATABLE does not exist.", "TABLELINK"},
        {"insert ROLEPERM(DBROLE_ID, TABLE_NAME, ACTION, KIND) values(5, 'T1', 'S', 1)",
         "Cannot INSERT ROLEPERM because DBROLE does not exist.", "ROLEPERM"},
        {"insert ROLEPERM(DBROLE_ID, TABLE_NAME, ACTION, KIND) values(0, 'NOPE', 'S', 1)",
         "Cannot INSERT ROLEPERM because METATABLE does not exist.", "ROLEPERM"},
        {"insert USERROLE(DBROLE_ID, DBUSER_ID) values(0, 9)", "Cannot INSERT USERROLE because DBUSER does not exist.",
         "USERROLE"},
        {"insert USERROLE(DBROLE_ID, DBUSER_ID) values(7, 1)", "Cannot INSERT USERROLE because DBROLE does not exist.",
         "USERROLE"},
    };
    // T1 must be registered before the loop. Otherwise the cases that use it as the valid parent
    // would have two missing parents and could be refused for the wrong reason.
    access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('T1', 'T1_ID')"));
    for (const Case &c : cases) {
        EXPECT_TRUE(errorOf(QLatin1String(c.insert)).contains(QLatin1String(c.message))) << c.insert;
        // The message alone would not show that the row was taken back. The tables are empty
        // before each case, so a count of 0 proves that the refused insert left nothing.
        EXPECT_EQ(count(QStringLiteral("select count(*) from %1").arg(QLatin1String(c.table))), 0) << c.insert;
    }

    // Rows with their parents are taken; deleting the parents takes them along.
    access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('T2', 'T2_ID')"));
    access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME) values('T1', 'T1_ID')"));
    // T1 is the child of this link and T2 the parent. The delete of T1 below must remove the link
    // all the same, so the cascade has to look at both ends.
    access.ExecSQL(QStringLiteral(
        "insert TABLELINK(PARENT, CHILD, KEY_FIELDS, REF_FIELDS, DEL_ACT) values('T2', 'T1', 'T2_ID', 'T2_ID', 'R')"));
    access.ExecSQL(QStringLiteral("insert ROLEPERM(DBROLE_ID, TABLE_NAME, ACTION, KIND) values(0, 'T1', 'S', 1)"));
    access.ExecSQL(QStringLiteral("insert USERROLE(DBROLE_ID, DBUSER_ID) values(0, 1)"));
    access.ExecSQL(QStringLiteral("delete METATABLE where TABLE_NAME = 'T1'"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from METAFIELD")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from TABLELINK")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ROLEPERM")), 0);
    // The user is the second parent of USERROLE; role 0 still exists, so the row can have gone
    // only with the user.
    access.ExecSQL(QStringLiteral("delete DBUSER where DBUSER_ID = 1"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from USERROLE")), 0);

    // The trace tables take inserts only (defaults filled); money columns start at 0.
    access.ExecSQL(QStringLiteral("insert KRN_SYS_TRACE(TABLE_NAME, REC_ID, ACTION) values('T2', 1, 'I')"));
    // The insert did not name DATE_CHANGE, so a value in it must come from the column's default.
    EXPECT_EQ(count(QStringLiteral("select count(*) from KRN_SYS_TRACE where DATE_CHANGE is not null")), 1);
    EXPECT_TRUE(errorOf(QStringLiteral("delete KRN_SYS_TRACE")).contains(QLatin1String("Table KRN_SYS_TRACE is read only.")));
    access.ExecSQL(QStringLiteral("insert KRN_SYS_TRACE_LOG(TABLE_NAME, REC_ID, ACTION) values('T2', 1, 'U')"));
    EXPECT_TRUE(errorOf(QStringLiteral("update KRN_SYS_TRACE_LOG set ACTION = 'D'"))
                    .contains(QLatin1String("Table KRN_SYS_TRACE_LOG is read only.")));
    // The row still has its first action U, which shows that the refused update was undone and not
    // just reported.
    EXPECT_EQ(count(QStringLiteral("select count(*) from KRN_SYS_TRACE_LOG where ACTION = 'U'")), 1);
    // The columns are declared with the kernel's types and no default of their own, so any
    // starting value comes from the types.
    access.ExecSQL(QStringLiteral("create table PRICES(ID dmID, AMOUNT dmMoney, RATE dmTaux)"));
    access.ExecSQL(QStringLiteral("insert PRICES(ID) values(1)"));
    // A null in either column would make the sum null, so the single result 0.0 proves that both
    // AMOUNT and RATE started at zero. str(..., 3, 1) formats it three characters wide with one
    // decimal.
    EXPECT_EQ(value(QStringLiteral("select str(AMOUNT + RATE, 3, 1) from PRICES")).toString(), QStringLiteral("0.0"));
}

TEST_F(KernelCreation, TheStoredKeyProcedureHandsOutKeys)
{
    create();
    // The third argument asks for a block of keys and the result is the first one. Asking for 3
    // returns 1 and reserves 1 to 3, which is why LAST_VALUE is 3 below.
    EXPECT_EQ(access.GetID(QStringLiteral("PATIENTS"), QString(), 3), 1);
    // Another key name has its own counter, so it starts at 1 again although PATIENTS already
    // stands at 3.
    EXPECT_EQ(access.GetID(QStringLiteral("DOCS"), QString(), 1), 1);
    EXPECT_EQ(count(QStringLiteral("select LAST_VALUE from ID_VALUES where KEY_NAME = 'PATIENTS'")), 3);
    // Both calls must show in the statement journal, which proves that the keys came from the
    // stored procedure.
    EXPECT_GE(journalCount(QStringLiteral("up_get_id")), 2);
}

TEST_F(KernelCreation, NoCreatesNothingAndAnEmptyQuestionAsksNothing)
{
    dialog->yes = false;
    // Remembers the current end of the journal, so the check below sees just the statements sent
    // after this point.
    const qsizetype before = mark();
    EXPECT_FALSE(TdmKernel::CreateKernelIfMissing(&access, QStringLiteral("Create?")));
    EXPECT_EQ(dialog->messages.size(), 1);
    EXPECT_EQ(userTables(), 0);
    // Counting tables would miss a type or procedure left behind, so the journal is also searched
    // for statements that could have made something.
    EXPECT_EQ(kernel_db::JournalStarting(*db, {QStringLiteral("create"), QStringLiteral("exec"),
                                              QStringLiteral("insert")}, before),
              QStringList());

    // The dialog is still set to No. A creation that succeeds now shows that an empty question
    // skips the dialog altogether instead of asking with no text.
    EXPECT_TRUE(TdmKernel::CreateKernelIfMissing(&access, QString()));
    EXPECT_EQ(dialog->messages.size(), 1);
    EXPECT_TRUE(TdmKernel::IsKernelInstalled(&access));
}

// The two calls judge differently. IsKernelInstalled wants a sufficient version recorded for the
// kernel, while CreateKernelIfMissing is content with any table called VERSION, even one with
// other columns.
TEST_F(KernelCreation, AnExistingVersionTableIsNeverCreatedAgain)
{
    struct Case
    {
        const char *table;
        const char *row;
        // Expected answer of IsKernelInstalled. No row, version 6 and a table without a MODULE
        // column all give false, the last without an error; version 7 gives true even with the
        // module name in lower case.
        bool installed;
    } cases[] = {
        {"create table VERSION(MODULE varchar(20) not null, VERSION int not null)", nullptr, false},
        {"create table VERSION(MODULE varchar(20) not null, VERSION int not null)",
         "insert VERSION values('DBKernel', 6)", false},
        {"create table VERSION(NAME varchar(20) not null, VERSION int not null)", nullptr, false},
        {"create table VERSION(MODULE varchar(20) not null, VERSION int not null)",
         "insert VERSION values('dbkernel', 7)", true},
    };
    for (const Case &c : cases) {
        // Each case brings its own VERSION table, so the one from the case before must go first or
        // the create statement would fail.
        access.ExecSQL(QStringLiteral("if object_id('VERSION') is not null drop table VERSION"));
        access.ExecSQL(QLatin1String(c.table));
        if (c.row)
            access.ExecSQL(QLatin1String(c.row));
        dialog->messages.clear();
        // The row is null in two cases; googletest prints a null pointer as text, so streaming it
        // is allowed.
        EXPECT_EQ(TdmKernel::IsKernelInstalled(&access), c.installed) << c.table << c.row;
        // True here means that there is nothing to create, not that the kernel is present: three
        // of the four cases have just been reported as not installed.
        EXPECT_TRUE(TdmKernel::CreateKernelIfMissing(&access, QStringLiteral("Create?"))) << c.table;
        EXPECT_TRUE(dialog->messages.isEmpty());
        EXPECT_EQ(userTables(), 1) << c.table;
    }
}

TEST_F(KernelCreation, AFailingStatementRollsTheWholeCreationBack)
{
    // The failing statement is picked by its text, so renaming this table in the script would
    // leave the error unused and end in the ADD_FAILURE below.
    db->InjectError(208, 1, QStringLiteral("create table KRN_SYS_TRACE_LOG"));
    dialog->yes = true;
    try {
        TdmKernel::CreateKernelIfMissing(&access, QStringLiteral("Create?"));
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &) {
    }
    // Tables, types and the procedure are checked separately, because any of them left behind
    // would make the same create statement fail at the next attempt.
    EXPECT_EQ(userTables(), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from systypes where name like 'dm%'")), 0);
    EXPECT_TRUE(value(QStringLiteral("select object_id('up_get_id')")).isNull());
    EXPECT_FALSE(TdmKernel::IsKernelInstalled(&access));
    // Nothing stands in the way of a second attempt.
    create();
    // The second attempt passes without any cleaning up, so the injected error was used up by the
    // first one.
    EXPECT_TRUE(TdmKernel::IsKernelInstalled(&access));
}

TEST_F(KernelCreation, ALoginThatMayNotChangeTheStructureCreatesNothing)
{
    kernel_db::ConnectAsClerk(access);
    try {
        // With an empty question no dialog takes part, so the refusal can come only from the
        // rights of the login.
        TdmKernel::CreateKernelIfMissing(&access, QString());
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        // The message is compared as a whole, so its spelling here must match the one in the
        // kernel code letter for letter.
        EXPECT_EQ(e.Message(), QStringLiteral("Database restructure is not permited for current user."));
    }
    EXPECT_EQ(userTables(), 0);
}

TEST_F(KernelCreation, TheTraceIndexReplacesAPrimaryKeyOnly)
{
    create();
    const qsizetype before = mark();
    TdmKernel::RebuildTraceIndex(&access);
    // The table from the script has no primary key to replace, so the call must leave the
    // structure alone; replacing one would need an alter to drop the constraint and a create for
    // the index.
    EXPECT_TRUE(kernel_db::JournalStarting(*db, {QStringLiteral("alter"), QStringLiteral("create")}, before).isEmpty());

    // A constraint cannot be swapped in by the kernel script, so the table is rebuilt by hand in
    // the form that has the primary key.
    access.ExecSQL(QStringLiteral("drop table KRN_SYS_TRACE"));
    access.ExecSQL(QStringLiteral("create table KRN_SYS_TRACE(TABLE_NAME varchar(30) NOT NULL, REC_ID int NOT NULL, "
                                  "USER_ID int NOT NULL, DATE_CHANGE datetime NOT NULL, ACTION varchar(1) NOT NULL, "
                                  "constraint PK_TRACE primary key (TABLE_NAME, REC_ID, USER_ID, DATE_CHANGE))"));
    TdmKernel::RebuildTraceIndex(&access);
    EXPECT_FALSE(IndexExistsInDatabase(QStringLiteral("KRN_SYS_TRACE"), QStringLiteral("PK_TRACE"), &access));
    // In sysindexes the indid 1 is the clustered index, so this checks that the new index took
    // over the physical order of the rows and not just that it exists.
    EXPECT_EQ(count(QStringLiteral("select count(*) from sysindexes where id = object_id('KRN_SYS_TRACE') "
                                   "and name = 'idxKRN_SYS_TRACE1' and indid = 1")),
              1);
}

// Needs no database and therefore no fixture: the scripts come from the program's resources and
// the data module is built without a connection.
TEST(KernelScripts, BothScriptsAreResourcesAndTheDataModuleCarriesThem)
{
    const QString ms = TdmKernel::ScriptText(QStringLiteral("KRN_MSSQL.SQL"));
    const QString ora = TdmKernel::ScriptText(QStringLiteral("krn_oracle.sql"));
    EXPECT_TRUE(ms.contains(QLatin1String("create default Set_Zero as 0")));
    EXPECT_TRUE(ora.contains(QLatin1String("create role \"DEFAULT\"")));
    // An unknown name gives an empty text and no error, so a caller has to test the result before
    // executing it.
    EXPECT_TRUE(TdmKernel::ScriptText(QStringLiteral("nope.sql")).isEmpty());
    std::unique_ptr<TdmKernel> dm(CreateDataModule<TdmKernel>());
    // Must agree with the version that the first test finds recorded in the database; raising it
    // means changing both tests.
    EXPECT_EQ(dm->KrnlVer->Version, 7);
    EXPECT_EQ(dm->KrnlVer->ModuleName, QStringLiteral("DBKERNEL"));
    // Takes its text by value because remove() changes it in place. Dropping carriage returns and
    // outer blanks keeps different line endings from counting as a difference.
    const auto lines = [](QString text) { return text.remove(QLatin1Char('\r')).trimmed(); };
    // The text held by the query component must equal the resource, so an edit to one of them has
    // to reach the other.
    EXPECT_EQ(lines(dm->QMSKrn->GetSQLText()), lines(ms));
    EXPECT_EQ(lines(dm->QOraKrn->GetSQLText()), lines(ora));
}

} // namespace test_krnver_cpp
