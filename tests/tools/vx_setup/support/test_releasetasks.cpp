// The build's task list and the release bookkeeping on a stand-in database:
// fixture release tables as the domain steps create them, and a new
// database without them.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"
#include "tools/vx_setup/support/releasetasks.h"
#include "tools/vx_setup/support/setupvalues.h"

#include <gtest/gtest.h>

namespace test_releasetasks_cpp {

TEST(TaskList, TheBuildsNumbersOnceEachSortedAsText)
{
    TTaskListHolder *holder = GetTaskListHolder();
    ASSERT_NE(holder, nullptr);
    // Repeated calls have to return the same holder, since the list exists once for the program.
    EXPECT_EQ(GetTaskListHolder(), holder);
    const TQStringList &tasks = holder->TaskList;
    // The exact size of the build's list. The counts 2574 and 2576 in the release tests below
    // follow from it, so they change together.
    EXPECT_EQ(tasks.Count(), 2575);
    int index = 0;
    // index only receives the position found; the test uses the result of Find alone.
    for (const char *n : {"19135", "19789", "18874", "19811", "13157", "19438", "41157"})
        EXPECT_TRUE(tasks.Find(QLatin1String(n), index)) << n;
    // Sorted as text: the one four-digit number comes after all the others.
    EXPECT_EQ(tasks.Strings(tasks.Count() - 1), QStringLiteral("6723"));
    // Text is compared character by character: "41157" comes before "6723" because 4 is less than
    // 6, although the number is larger.
    EXPECT_EQ(tasks.Strings(tasks.Count() - 2), QStringLiteral("41157"));
    // Leaves out the last entry, the four-digit one, and requires five characters of all the
    // others.
    for (int i = 0; i < tasks.Count() - 1; ++i)
        ASSERT_EQ(tasks.Strings(i).size(), 5) << i;
    // Adding a number that is already listed has to leave the list as it is.
    holder->Add(QStringLiteral("19135"));
    EXPECT_EQ(tasks.Count(), 2575);

    try {
        // The constructor has to refuse a second holder, and the failed attempt must not disturb
        // the first, which is why GetTaskListHolder() is compared once more at the end.
        TTaskListHolder second;
        ADD_FAILURE() << "a second holder was made";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TaskListHolder already created"));
    }
    EXPECT_EQ(GetTaskListHolder(), holder);
}

// The release tables are not made by the fixture itself: a test calls makeReleaseTables() when it
// needs them, and leaving the call out gives the new database.
class ReleaseTest : public setupmods_fixture::SetupModsDb
{
protected:
    ReleaseTest() : SetupModsDb(QStringLiteral("releasetasks")) {}
    // The release tables of the domain steps, listed in METATABLE.
    void makeReleaseTables()
    {
        access.ExecSQL(QStringLiteral("create table MD_VERSION(MD_VERSION_ID int not null primary key, "
                                      "MODULE varchar(50), VERSION varchar(250))"));
        access.ExecSQL(QStringLiteral("create table MD_RELEASE_LOG(MD_RELEASE_LOG_ID int not null primary key, "
                                      "RELEASE_CODE varchar(60), DBVERSION int, UPGRADE_DATE datetime)"));
        access.ExecSQL(QStringLiteral("create table MD_TASKLIST(MD_TASKLIST_ID int not null primary key, "
                                      "MD_RELEASE_LOG_ID int, TASKNUM varchar(60))"));
        // Each table is listed with its key column, for example MD_VERSION with MD_VERSION_ID.
        for (const char *t : {"MD_VERSION", "MD_RELEASE_LOG", "MD_TASKLIST"})
            access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('%1', '%1_ID')")
                               .arg(QLatin1String(t)));
        // The row that registration updates; it starts with the older release so that the change
        // can be seen.
        access.ExecSQL(QStringLiteral("insert MD_VERSION values(1, 'Release', '7.50.21.R')"));
    }
    QStringList reported;
    QStringList log;
    // Collects the numbers announced as newly registered, so that they can be compared with the
    // rows in the table.
    TTaskEvent onTask = [this](const QString &n) { reported << n; };
    std::function<void(const QString &)> onLog = [this](const QString &l) { log << l; };
};

TEST_F(ReleaseTest, FirstRunRegistersReleaseAndTasksSecondAddsNothing)
{
    makeReleaseTables();
    // Registered under an older release: kept there.  Written with a
    // leading zero: no match for the build's number.
    access.ExecSQL(QStringLiteral("insert MD_RELEASE_LOG values(900, '7.50.21.R', 751300, '2025-01-01')"));
    access.ExecSQL(QStringLiteral("insert MD_TASKLIST values(90001, 900, '19135')"));
    access.ExecSQL(QStringLiteral("insert MD_TASKLIST values(90002, 900, '019789')"));

    ASSERT_TRUE(RecordReleaseAfterRun(&access, onTask, onLog));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(value(QStringLiteral("select count(*) from MD_RELEASE_LOG")), 2);
    const int logId = value(QStringLiteral("select MD_RELEASE_LOG_ID from MD_RELEASE_LOG where DBVERSION = 751325"));
    EXPECT_EQ(access.SelectValue(QStringLiteral("select RELEASE_CODE from MD_RELEASE_LOG where MD_RELEASE_LOG_ID = %1")
                                     .arg(logId))
                  .toString(),
              GetProgramRelease());
    // 2575 numbers less 19135, which already belongs to release 900. 19789 is among the new ones,
    // because '019789' is a different text.
    EXPECT_EQ(value(QStringLiteral("select count(*) from MD_TASKLIST where MD_RELEASE_LOG_ID = %1").arg(logId)), 2574);
    EXPECT_EQ(value(QStringLiteral("select count(*) from MD_TASKLIST where TASKNUM = '19135'")), 1);
    EXPECT_EQ(value(QStringLiteral("select MD_RELEASE_LOG_ID from MD_TASKLIST where TASKNUM = '19135'")), 900);
    EXPECT_EQ(value(QStringLiteral("select count(*) from MD_TASKLIST where TASKNUM = '19789'")), 1);
    // 2574 new rows and the 2 old ones: every key is distinct, so the new keys did not run into
    // 90001 and 90002.
    EXPECT_EQ(value(QStringLiteral("select count(distinct MD_TASKLIST_ID) from MD_TASKLIST")), 2576);
    EXPECT_EQ(reported.size(), 2574);
    EXPECT_FALSE(reported.contains(QStringLiteral("19135")));
    EXPECT_EQ(access.SelectValue(QStringLiteral("select VERSION from MD_VERSION where MODULE = 'Release'")).toString(),
              GetProgramRelease());

    reported.clear();
    // Spoils the version on purpose. The second run finds no task to add but still has to write
    // the release back.
    access.ExecSQL(QStringLiteral("update MD_VERSION set VERSION = 'x'"));
    RegisterReleaseTasks(&access, onTask);
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(value(QStringLiteral("select count(*) from MD_RELEASE_LOG")), 2);
    EXPECT_EQ(value(QStringLiteral("select count(*) from MD_TASKLIST")), 2576);
    EXPECT_EQ(access.SelectValue(QStringLiteral("select VERSION from MD_VERSION where MODULE = 'Release'")).toString(),
              GetProgramRelease());
}

TEST_F(ReleaseTest, FailureRollsBackAndReportsNothing)
{
    makeReleaseTables();
    // With the Release row gone, the second registration below also shows that an update without a
    // match adds no row.
    access.ExecSQL(QStringLiteral("delete MD_VERSION"));
    // Makes the version update fail, so whatever the same registration had inserted by then has to
    // be taken back.
    db->InjectError(1205, 1, QStringLiteral("update MD_VERSION"));
    EXPECT_ANY_THROW(RegisterReleaseTasks(&access, onTask));
    // A task must not be announced when its row did not survive the rollback.
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(value(QStringLiteral("select count(*) from MD_RELEASE_LOG")), 0);
    EXPECT_EQ(value(QStringLiteral("select count(*) from MD_TASKLIST")), 0);

    // Without the Release row nothing is inserted there.
    RegisterReleaseTasks(&access, {});
    EXPECT_EQ(value(QStringLiteral("select count(*) from MD_VERSION")), 0);
    // Nothing was registered before, so this time the full 2575 rows are written.
    EXPECT_EQ(value(QStringLiteral("select count(*) from MD_TASKLIST")), 2575);
}

TEST_F(ReleaseTest, NewDatabaseIsPassedOverWithOneLogLine)
{
    // makeReleaseTables() is not called here. Missing tables are reported by the result false and
    // a log line, not by an exception that would end the run.
    EXPECT_FALSE(RecordReleaseAfterRun(&access, onTask, onLog));
    EXPECT_EQ(log.size(), 1);
    EXPECT_TRUE(reported.isEmpty());
    // Without the tables the caller still gets a list, an empty one, and can use it without a
    // special case.
    EXPECT_TRUE(ReadRegisteredTasks(&access)->Count() == 0);
}

} // namespace test_releasetasks_cpp
