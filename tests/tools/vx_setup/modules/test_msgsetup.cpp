// The messaging and jobs modules at work on the stand-in: the versions
// recorded one by one, the procedures run, the jobs registered once, the
// Agent job made with the database's name and its failure asked about.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"
#include "tools/vx_setup/modules/jobsetup.h"
#include "tools/vx_setup/modules/msgsetup.h"
#include "tools/vx_setup/support/setupsilence.h"

#include <gtest/gtest.h>

namespace test_msgsetup_cpp {

// Event sink for the silent-mode check. It keeps the texts passed to Notify and drops errors and
// log lines, so a question reported by either of those two ways would leave notes empty and fail
// the test.
class Notes : public IAppEvent
{
public:
    QStringList notes;
    void ShowError(const std::exception &) override {}
    void WriteLog(const QString &) override {}
    void Notify(const QString &Text) override { notes << Text; }
};

// Each test starts on a database prepared by PrepareSetupModsDb with no MESSAGING version
// recorded, and brings the module to the version it needs itself. The tests thus don't depend on
// one another's order.
class MsgSetup : public setupmods_fixture::SetupModsDb
{
protected:
    MsgSetup() : SetupModsDb(QStringLiteral("msgsetup")) {}
    void TearDown() override
    {
        // The question function and the component factory outlive a test. One test installs a
        // lambda that refers to its own local list, so the function has to be cleared before
        // another test could call it.
        SetSetupQuestionFunc(nullptr);
        TOrvAppComponentFactory::Instance().Reset();
        SetupModsDb::TearDown();
    }
    // Takes the first 60 characters of each journal entry flagged NotRun, from the given journal
    // index on. With the default of 0 the fixture's own preparation is checked as well.
    QStringList notRun(qsizetype from = 0) const
    {
        QStringList out;
        const QList<TSqlJournalEntry> j = db->Journal();
        for (qsizetype i = from; i < j.size(); ++i)
            if (j[i].NotRun)
                out << j[i].Statement.left(60);
        return out;
    }
    // Counts the whole Agent job table without filtering by name, so a job added there by a test's
    // own setup counts too.
    int agentJobs() { return value(QStringLiteral("select count(*) from msdb.dbo.sysjobs")); }
};

TEST_F(MsgSetup, EveryVersionUpToTwelveIsRecordedAndTheJobsModuleComesAlong)
{
    // Goes up one version at a time so that the recorded number can be checked after each step. A
    // single upgrade to LastVersion would show the final number and hide a version that failed to
    // record itself.
    for (int n = 1; n <= TMessagingSetup::LastVersion; ++n) {
        TModuleSetup::UpgradeModule<TMessagingSetup>(&access, n);
        EXPECT_EQ(stored(QStringLiteral("MESSAGING")), n);
        if (n == 8) {
            EXPECT_EQ(stored(QStringLiteral("JOBS")), 4);
        }
        if (n == 9) { // the Agent job of version 1 is still there
            EXPECT_EQ(agentJobs(), 1);
        }
    }
    EXPECT_TRUE(notRun().isEmpty()) << notRun().join(u'\n').toStdString();
    // Version 10 moved the dead-message job from the Agent into JOBS.
    EXPECT_EQ(agentJobs(), 0);
    // The filter on ACTIVE and IS_SYSTEM is part of the check: a job registered under the right
    // code but inactive, or not marked as a system job, makes the count fall below 2.
    EXPECT_EQ(value(QStringLiteral("select count(*) from JOBS where CODE in ('MsgDeleteDead', 'MsgProcessRemember') "
                                   "and ACTIVE = 1 and IS_SYSTEM = 1")),
              2);
    EXPECT_EQ(access.SelectValue(QStringLiteral("select SQL_BODY from JOBS where CODE = 'MsgDeleteDead'")).toString(),
              QStringLiteral("exec sp_delete_dead_messages"));
    // Packs two columns into one integer so that one query checks both: an interval of 960 and a
    // kind of 1 give 960 * 10 + 1 = 9601. The packing is unambiguous while KIND is a single digit.
    EXPECT_EQ(value(QStringLiteral("select s.INTERVAL * 10 + s.KIND from JOB_SHEDULE s join JOBS j on j.JOBS_ID = "
                                   "s.JOBS_ID where j.CODE = 'MsgDeleteDead'")),
              9601);
}

TEST_F(MsgSetup, TheAgentJobCarriesTheDatabaseAndIsMadeOnce)
{
    // Calls the step for version 1 directly, because version 10 takes the Agent job away again and
    // a full upgrade would leave nothing to look at.
    TMessagingSetup::UpgradeTo1(&access);
    const QString dbName = access.GetDatabaseName();
    EXPECT_EQ(access.SelectValue(QStringLiteral("select name from msdb.dbo.sysjobs")).toString(),
              QStringLiteral("JOB_MSG_DELETE_DEAD_") + dbName);
    EXPECT_EQ(access.SelectValue(QStringLiteral("select database_name from msdb.dbo.sysjobsteps")).toString(), dbName);
    EXPECT_EQ(value(QStringLiteral("select count(*) from msdb.dbo.sysschedules where freq_type = 4")), 1);
    // With version 1 already recorded, the repeated call must neither throw nor add a job. Compare
    // AFailedAgentJobIsAskedAbout, where the job exists but the version does not, and the creation
    // fails.
    TMessagingSetup::UpgradeTo1(&access);
    EXPECT_EQ(agentJobs(), 1);

    // A name with a quote stays one literal.
    const QString script = MessagingJobScript(QStringLiteral("Clinic'; drop table X --"));
    // The quote in the name has to come out doubled, Clinic' becoming Clinic'', so that the text
    // after it stays inside the literal assigned to @db and does not run as a statement.
    EXPECT_TRUE(script.contains(QStringLiteral("set @db = 'Clinic''; drop table X --'"))) << script.toStdString();
    EXPECT_FALSE(script.contains(QStringLiteral("<DATABASENAME>"), Qt::CaseInsensitive));
}

TEST_F(MsgSetup, AFailedAgentJobIsAskedAbout)
{
    // The job exists already: its creation fails.
    access.ExecSQL(QStringLiteral("exec msdb.dbo.sp_add_job @job_name = 'JOB_MSG_DELETE_DEAD_%1'")
                       .arg(access.GetDatabaseName()));
    QStringList asked;
    // Answering false declines to go on, which turns the failed job creation into the exception
    // expected below. The list is captured by reference, so the test can count the questions and
    // read their text.
    SetSetupQuestionFunc([&](const QString &text) {
        asked << text;
        return false;
    });
    EXPECT_THROW(TMessagingSetup::UpgradeTo1(&access), std::exception);
    // An assertion that stops the test, since the next line reads asked[0] and an empty list would
    // be indexed out of range.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].endsWith(QStringLiteral("\r\nПродолжить установку?"))) << asked[0].toStdString();
    EXPECT_EQ(stored(QStringLiteral("MESSAGING")), 1); // the version was committed before the job

    // Silent mode: the silent dialog writes the question and answers Yes.
    SetSetupQuestionFunc(nullptr);
    auto &f = TOrvAppComponentFactory::Instance();
    f.Reset();
    QueryInterface<IAppModeSetup>(&f)->SetMode(AppModeSilent);
    // The silent dialog takes the place of the lambda cleared above. It answers through the
    // factory's event sink, which is why the sink is set on the same factory before the upgrade
    // runs.
    QueryInterface<IAppDialogSetup>(&f)->SetDialog(std::make_shared<TAppDialogSilence>());
    auto sink = std::make_shared<Notes>();
    f.SetAppEvent(sink);
    // Undoes what the first half committed: the version row, the two tables and their METATABLE
    // rows. The Agent job stays on purpose, so that the repeated upgrade meets the same failure as
    // before.
    access.ExecSQL(QStringLiteral("delete from VERSION where MODULE = 'MESSAGING'"));
    access.ExecSQL(QStringLiteral("drop table MSG_RECEIVING drop table MSG_MESSAGES"));
    // The brackets make the underscore literal. A bare underscore in LIKE matches any one
    // character.
    access.ExecSQL(QStringLiteral("delete from METATABLE where TABLE_NAME like 'MSG[_]%'"));
    // No exception is expected this time: the job still cannot be created, but the answer Yes lets
    // the upgrade finish.
    TMessagingSetup::UpgradeTo1(&access);
    EXPECT_EQ(stored(QStringLiteral("MESSAGING")), 1);
    ASSERT_FALSE(sink->notes.isEmpty());
    EXPECT_TRUE(sink->notes.join(u'\n').contains(QStringLiteral("Продолжить установку?")));
}

TEST_F(MsgSetup, SendMessageStoresTheSenderItIsGiven)
{
    // The first form (version 2) has the receiver's kind as well.
    TMessagingSetup::UpgradeTo2(&access);
    // Nine arguments, with the sender first. The message is sent before the remaining versions are
    // installed, so that version 11 later finds an older row whose plain text it has to fill.
    access.ExecSQL(QStringLiteral("exec SendMessage 2, 0, null, 0, 1, 'First', 'Body one', 0, '20300101'"));
    EXPECT_EQ(value(QStringLiteral("select SENDER_ID from MSG_MESSAGES where SUBJECT = 'First'")), 2);

    TModuleSetup::UpgradeModule<TMessagingSetup>(&access, TMessagingSetup::LastVersion);
    // The later form takes eight arguments. Without the receiver's kind, the receiver moves up to
    // fourth place, so 2 here is the user looked for in MSG_RECEIVING below.
    access.ExecSQL(QStringLiteral("exec SendMessage 1, 1, 77, 2, 'Third', 'Body three', 1, '20300101'"));
    EXPECT_EQ(value(QStringLiteral("select SENDER_ID from MSG_MESSAGES where SUBJECT = 'Third'")), 1);
    EXPECT_EQ(access.SelectValue(QStringLiteral("select BODY_PLAIN from MSG_MESSAGES where SUBJECT = 'Third'")).toString(),
              QStringLiteral("Body three"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from MSG_RECEIVING r join MSG_MESSAGES m on m.MSG_MESSAGES_ID = "
                                   "r.MESSAGES_ID where m.SUBJECT = 'Third' and r.USER_ID = 2 and r.READED = 0 and "
                                   "r.SAVED = 0 and r.DELETED = 0")),
              1);
    // Version 11 filled the plain text of the older message.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select BODY_PLAIN from MSG_MESSAGES where SUBJECT = 'First'")).toString(),
              QStringLiteral("Body one"));
}

TEST_F(MsgSetup, EventViewsBecomeMessagesOncePerJobAndReceiver)
{
    TModuleSetup::UpgradeModule<TMessagingSetup>(&access, TMessagingSetup::LastVersion);
    // One constant row, so both runs below see the same key K1 for the same receiver. The view has
    // no ReceiverKind column, unlike the one used with the first forms, and its dead date lies a
    // day ahead.
    access.ExecSQL(QStringLiteral("create view V_EVENTS as select 'K1' as VIEW_KEY, 1 as Sender, 0 as Category, "
                                  "null as ResourceId, 0 as Priority, 2 as Receiver, 'Ev' as Subject, 'B' as Body, "
                                  "getdate() + 1 as DeadDateTime"));
    access.ExecSQL(QStringLiteral("exec ProcessMessageView 5, 'V_EVENTS'"));
    // The second run meets the same job, key and receiver, which are already in MSG_EVENT_MAPPING,
    // so it must not send the message again.
    access.ExecSQL(QStringLiteral("exec ProcessMessageView 5, 'V_EVENTS'"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from MSG_MESSAGES where SUBJECT = 'Ev'")), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from MSG_EVENT_MAPPING where JOB_ID = 5 and RECEIVER = 2")), 1);
    // The reminder update of job MsgProcessRemember.
    access.ExecSQL(QStringLiteral("update MSG_RECEIVING set READED = 1, REMEMBER_ON = getdate() - 1"));
    // Runs the body stored in JOBS rather than a copy of it, so the text that was registered is
    // what gets tested. Afterwards the message must be unread again and its reminder cleared.
    access.ExecSQL(access.SelectValue(QStringLiteral("select SQL_BODY from JOBS where CODE = 'MsgProcessRemember'")).toString());
    EXPECT_EQ(value(QStringLiteral("select count(*) from MSG_RECEIVING where READED = 0 and REMEMBER_ON is null")), 1);
}

TEST_F(MsgSetup, TheFirstFormsTurnDueEventQueriesIntoMessages)
{
    // Stops at version 5, where ProcessMessageViews still reads its views from MSG_EVENT_QUERIES.
    // The mapping row is then found by EVENT_QUERIES_ID, while the last version's is found by
    // JOB_ID.
    TModuleSetup::UpgradeModule<TMessagingSetup>(&access, 5);
    access.ExecSQL(QStringLiteral("create view V_OLD as select 'K1' as VIEW_KEY, 2 as Sender, 0 as Category, "
                                  "null as ResourceId, 0 as Priority, 0 as ReceiverKind, 1 as Receiver, "
                                  "'Old' as Subject, 'B' as Body, getdate() + 1 as DeadDateTime"));
    // The row names no earlier run, and the first call below must treat it as due at once. The
    // period of 10 then holds back the second call.
    access.ExecSQL(QStringLiteral("insert MSG_EVENT_QUERIES(MSG_EVENT_QUERIES_ID, VIEW_NAME, REFRESH_PERIOD) "
                                  "values(1, 'V_OLD', 10)"));
    access.ExecSQL(QStringLiteral("exec ProcessMessageViews"));
    access.ExecSQL(QStringLiteral("exec ProcessMessageViews")); // not due again for ten minutes
    EXPECT_EQ(value(QStringLiteral("select count(*) from MSG_MESSAGES where SUBJECT = 'Old' and SENDER_ID = 2")), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from MSG_EVENT_MAPPING where EVENT_QUERIES_ID = 1")), 1);
}

TEST_F(MsgSetup, CharacterBooleansGetTheFourthSendMessage)
{
    // The flag is set before the upgrade, so it is in force while the tables and procedures are
    // made. The received message then holds F in READED where the other tests find 0.
    access.ExecSQL(QStringLiteral("insert _KRN_SYS_FLAGS(FLAG, VALUE) values('USE_BOOLEAN_CHAR', 1)"));
    TModuleSetup::UpgradeModule<TMessagingSetup>(&access, TMessagingSetup::LastVersion);
    EXPECT_EQ(stored(QStringLiteral("MESSAGING")), 12);
    access.ExecSQL(QStringLiteral("exec SendMessage 1, 0, null, 2, 'Chars', 'Body', 0, '20300101'"));
    EXPECT_EQ(access.SelectValue(QStringLiteral("select r.READED from MSG_RECEIVING r join MSG_MESSAGES m on "
                                                "m.MSG_MESSAGES_ID = r.MESSAGES_ID where m.SUBJECT = 'Chars'"))
                  .toString(),
              QStringLiteral("F"));
}

TEST_F(MsgSetup, AFailingVersionRollsBackAndKeepsTheOnesBefore)
{
    TMessagingSetup::UpgradeTo1(&access);
    // A table of that name holding rows: version 2 cannot create it.
    access.ExecSQL(QStringLiteral("create table MSG_EVENT_QUERIES(X int) insert MSG_EVENT_QUERIES values(7)"));
    // The name clash makes version 2 fail. The checks after it cover three things: the version
    // stays at 1, the row 7 in the foreign table survives, and MSG_EVENT_MAPPING is not left
    // behind.
    EXPECT_THROW(TMessagingSetup::UpgradeTo2(&access), std::exception);
    EXPECT_EQ(stored(QStringLiteral("MESSAGING")), 1);
    EXPECT_EQ(value(QStringLiteral("select X from MSG_EVENT_QUERIES")), 7);
    EXPECT_FALSE(TableExistsInDatabase(QStringLiteral("MSG_EVENT_MAPPING"), &access));
}

TEST_F(MsgSetup, WithoutAUsersTableNothingIsMade)
{
    // Undoes the last step of PrepareSetupModsDb, which names MEDECINS as the users' table.
    access.UserTableName.clear();
    try {
        TMessagingSetup::UpgradeTo1(&access);
        // Reached when the upgrade does not throw. The catch block compares the message text,
        // which a plain EXPECT_THROW would not do.
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TMessagingSetup.Create: Access.UserTableName not defined."));
    }
    // stored gives -1 when the module has no row in VERSION.
    EXPECT_EQ(stored(QStringLiteral("MESSAGING")), -1);
}

TEST_F(MsgSetup, RegisterJobKeepsOneRowAndOneSchedulePerCode)
{
    UpgradeJobSetup(&access, TdmJobSetup::LastVersion);
    RegisterJob(&access, QStringLiteral("Nightly"), QStringLiteral("First name"), 10, 0, QStringLiteral("select 1"));
    // The same code again with every other value changed, so an update can be told from an ignored
    // call. The quote in the name must also reach the table as a single character.
    RegisterJob(&access, QStringLiteral("Nightly"), QStringLiteral("It's renamed"), 20, 2, QStringLiteral("select 2"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from JOBS")), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from JOB_SHEDULE")), 1);
    EXPECT_EQ(access.SelectValue(QStringLiteral("select JOB_NAME from JOBS")).toString(), QStringLiteral("It's renamed"));
    // Interval 20 and kind 2 give 20 * 10 + 2 = 202. Had the first schedule been kept, the result
    // would be 100.
    EXPECT_EQ(value(QStringLiteral("select INTERVAL * 10 + KIND from JOB_SHEDULE")), 202);
}

// Texts holding "%1" or "%2" reach the table as they are: the statement is
// formatted in one pass.
TEST_F(MsgSetup, RegisterJobKeepsMarkersInTheBodyAndTheName)
{
    UpgradeJobSetup(&access, TdmJobSetup::LastVersion);
    const QString body = QStringLiteral("exec p '%1', '%2'");
    // With chained arg calls, a marker inside an inserted value would be replaced by the next one:
    // the %1 in the code or the name could end up holding a later argument.
    RegisterJob(&access, QStringLiteral("C%1"), QStringLiteral("Job %2 of %1"), 10, 1, body);
    EXPECT_EQ(access.SelectValue(QStringLiteral("select SQL_BODY from JOBS")).toString(), body);
    EXPECT_EQ(access.SelectValue(QStringLiteral("select JOB_NAME from JOBS")).toString(), QStringLiteral("Job %2 of %1"));
    EXPECT_EQ(access.SelectValue(QStringLiteral("select CODE from JOBS")).toString(), QStringLiteral("C%1"));
    EXPECT_EQ(value(QStringLiteral("select INTERVAL * 10 + KIND from JOB_SHEDULE")), 101);
}

TEST_F(MsgSetup, JobsVersionFourEmptiesTheJobsFirst)
{
    // Stops one version short, so that the row inserted next is in the table when version 4 runs.
    UpgradeJobSetup(&access, 3);
    access.ExecSQL(QStringLiteral("insert JOBS(JOBS_ID, SQL_BODY) values(1, 'old')"));
    UpgradeJobSetup(&access, 4);
    EXPECT_EQ(stored(QStringLiteral("JOBS")), 4);
    EXPECT_EQ(value(QStringLiteral("select count(*) from JOBS")), 0);
}

TEST_F(MsgSetup, MarkVersion10RecordsTenWithoutItsWork)
{
    TMessagingSetup::UpgradeTo9(&access);
    EXPECT_EQ(stored(QStringLiteral("MESSAGING")), 9);
    TMessagingSetup::MarkVersion10(&access);
    EXPECT_EQ(stored(QStringLiteral("MESSAGING")), 10);
    // The real version 10 registers two jobs and removes the one in the Agent. Here JOBS must be
    // empty and the Agent job still present, while the recorded version is 10 all the same.
    EXPECT_EQ(value(QStringLiteral("select count(*) from JOBS")), 0);
    EXPECT_EQ(agentJobs(), 1);
}

} // namespace test_msgsetup_cpp
