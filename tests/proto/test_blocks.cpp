// Record locks on a stand-in database with two connections: taking,
// refusing, re-entering, taking over and releasing locks, the input checks,
// the refusal texts, the date expression and two connections racing for
// the same record.
#include "orv_lib/proto/blocks.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/kernel_db.h"

#include <QtCore/QDateTime>
#include <QtCore/QSysInfo>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace test_blocks_cpp {

constexpr int kConnectOptions = 7;

// BLOCK as the database schema creates it, the key procedure and the
// procedure that tells whether a server process lives, over the server's
// process list.
void CreateLockSchema(TDBAccess &access)
{
    // Nothing in the table stops two rows for the same TABLE_NAME and BLOCK_ITEM_ID, so one lock
    // per record rests on how the acquiring code tests and writes.
    access.ExecSQL(QStringLiteral(
        "create table BLOCK(BLOCK_ID int not null primary key, PROCESS_ID int not null, TABLE_NAME varchar(150) null, "
        "BLOCK_ITEM_ID int not null, BLOCK_DESC varchar(4000) null, USER_NAME varchar(255) null, "
        "CREATION_DATE datetime not null, HOST_NAME varchar(20) null)"));
    access.ExecSQL(QStringLiteral("create table ID_VALUES(KEY_NAME varchar(30) not null primary key, LAST_VALUE int)"));
    // Reserves @Shift keys and returns the first. With LAST_VALUE 10 and a shift of 5 it stores 15
    // and returns 15 - 5 + 1 = 11, so 11 to 15 are taken. A name seen for the first time gets a
    // row: shift 1 stores 1 and returns 1.
    access.ExecSQL(QStringLiteral(
        "create procedure dbo.up_get_id @KeyName varchar(30), @Shift integer, @ID integer output\nas\nbegin\n"
        "  set nocount on\n"
        "  update dbo.ID_VALUES set LAST_VALUE = isnull(LAST_VALUE, 0) + @Shift where KEY_NAME = @KeyName\n"
        "  if @@rowcount = 0\n"
        "    insert dbo.ID_VALUES(KEY_NAME, LAST_VALUE) values(@KeyName, @Shift)\n"
        "  select @ID = LAST_VALUE - @Shift + 1 from dbo.ID_VALUES where KEY_NAME = @KeyName\n"
        "end"));
    // Compares the database as well as the process number, so a number now used by a session in
    // another database does not count as alive.
    access.ExecSQL(QStringLiteral(
        "create procedure dbo.IsExistsProcId @spid int, @dbid int, @res bit output\nas\nbegin\n"
        "  if exists(select * from sysprocesses where spid = @spid and dbid = @dbid)\n"
        "    set @res = 1\n"
        "  else\n"
        "    set @res = 0\n"
        "end"));
}

class Blocks : public kernel_db::StandinAccessTest
{
protected:
    Blocks() : StandinAccessTest(QStringLiteral("blockstest"), false, kConnectOptions) {}
    void SetUp() override
    {
        // The base comes first: the schema is created through access, and the second connection
        // needs the name of the database in db.
        StandinAccessTest::SetUp();
        CreateLockSchema(access);
        connectSecond();
        first.Access = &access;
        second.Access = &other;
    }
    void TearDown() override
    {
        // A test may have closed it already. It is closed before the base tears down its own part.
        if (other.GetConnected())
            other.Disconnect(false, false);
        StandinAccessTest::TearDown();
    }
    void connectSecond()
    {
        // Same server name and database as access, so both connections see one BLOCK table; only
        // their server processes differ.
        kernel_db::PointAtStandin(other, QStringLiteral("blockstest"), db->DatabaseName());
        other.Connect(kConnectOptions);
    }
    QVariant value(const QString &sql) { return access.SelectValue(sql); }
    // Reads through the first connection, so it serves only while access is connected.
    int rows() { return value(QStringLiteral("select count(*) from BLOCK")).toInt(); }

    TDBAccess other;
    // Both keep a pointer to a connection, set in SetUp. Being declared after other, they are
    // destroyed before it.
    TDMBlocks first, second;
};

TEST_F(Blocks, FirstLockWritesANewRowForThisConnection)
{
    // Two seconds of slack, since a datetime column rounds fractions of a second and could
    // otherwise land just before the start.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    TBlockItem item;
    first.AcquireRecordLockChecked(QStringLiteral("PATIENTS"), 42, QStringLiteral("ivanova"),
                                   QStringLiteral("Редактирование записи"), item);
    ASSERT_GT(item.BlockId, 0);
    EXPECT_EQ(item.ProcessId, first.GetServerProcessId());
    EXPECT_NE(item.ProcessId, second.GetServerProcessId());
    EXPECT_EQ(item.TableName, QStringLiteral("PATIENTS"));
    EXPECT_EQ(item.RecordId, 42);
    EXPECT_EQ(item.Description, QStringLiteral("Редактирование записи"));
    EXPECT_EQ(item.UserName, QStringLiteral("ivanova"));
    // HOST_NAME is varchar(20), so a longer machine name is expected cut to its first 20
    // characters.
    EXPECT_EQ(item.HostName, QSysInfo::machineHostName().left(20));
    EXPECT_GE(DateTimeToQDateTime(item.CreationDate), before);
    EXPECT_EQ(rows(), 1);
    // The key comes from the key generator under the name BLOCK.
    EXPECT_EQ(value(QStringLiteral("select LAST_VALUE from ID_VALUES where KEY_NAME = 'BLOCK'")).toInt(),
              item.BlockId);

    // Both connections read the same row; ReadRecordLock by id.
    TBlockItem found, read;
    second.FindRecordLock(QStringLiteral("PATIENTS"), 42, found);
    EXPECT_EQ(found.BlockId, item.BlockId);
    EXPECT_EQ(found.ProcessId, item.ProcessId);
    EXPECT_EQ(found.UserName, QStringLiteral("ivanova"));
    second.ReadRecordLock(item.BlockId, read);
    EXPECT_EQ(read.TableName, QStringLiteral("PATIENTS"));
    EXPECT_EQ(read.RecordId, 42);
    // found still holds the row of record 42, so this also shows that a miss overwrites the old id
    // with -1.
    second.FindRecordLock(QStringLiteral("PATIENTS"), 43, found);
    EXPECT_EQ(found.BlockId, -1);
    // Only one key has been handed out so far, so an id 100 higher cannot exist.
    second.ReadRecordLock(item.BlockId + 100, read);
    EXPECT_EQ(read.BlockId, -1);

    // The reads go without locks, the test inside the lock with update and
    // range locks, in a transaction.
    EXPECT_GE(journalCount(QStringLiteral("WITH (UPDLOCK, HOLDLOCK)")), 1);
    EXPECT_GE(journalCount(QStringLiteral("from BLOCK WITH(NOLOCK)")), 2);
    // Just the insert writes a date; the finds and reads add none.
    EXPECT_EQ(journalCount(QStringLiteral("GetDate()")), 1);
}

TEST_F(Blocks, RefusalReentryOtherDescriptionAndTakeOver)
{
    const QString edit = QStringLiteral("Редактирование записи");
    TBlockItem held;
    first.AcquireRecordLockChecked(QStringLiteral("PATIENTS"), 7, QStringLiteral("ivanova"), edit, held);
    ASSERT_GT(held.BlockId, 0);

    // Another live connection is refused and learns who holds the record.
    TBlockItem refused;
    second.AcquireRecordLockChecked(QStringLiteral("PATIENTS"), 7, QStringLiteral("petrov"), edit, refused);
    // A refusal fills the item with the holder's data, so callers have to test BlockId and not
    // whether the other fields are empty.
    EXPECT_EQ(refused.BlockId, -1);
    EXPECT_EQ(refused.UserName, QStringLiteral("ivanova"));
    EXPECT_EQ(refused.Description, edit);
    EXPECT_EQ(refused.ProcessId, held.ProcessId);

    // The holder asks again under the same description: the same row, taken
    // over (not refused).
    TBlockItem again;
    // The new user name tells an updated row from one merely handed back: the id stays and the
    // name changes.
    first.AcquireRecordLockChecked(QStringLiteral("PATIENTS"), 7, QStringLiteral("ivanova2"), edit, again);
    EXPECT_EQ(again.BlockId, held.BlockId);
    EXPECT_EQ(again.UserName, QStringLiteral("ivanova2"));
    EXPECT_EQ(rows(), 1);

    // Under another description it is refused, unless the description is
    // not compared.
    TBlockItem print;
    first.AcquireRecordLockChecked(QStringLiteral("PATIENTS"), 7, QStringLiteral("ivanova"), QStringLiteral("Печать"),
                                   print);
    EXPECT_EQ(print.BlockId, -1);
    EXPECT_EQ(print.Description, edit);
    // With false the descriptions are not compared, and the row takes the new one, so from here on
    // it says "Печать".
    first.AcquireRecordLock(QStringLiteral("PATIENTS"), 7, QStringLiteral("ivanova"), QStringLiteral("Печать"), false,
                            print);
    EXPECT_EQ(print.BlockId, held.BlockId);
    EXPECT_EQ(value(QStringLiteral("select BLOCK_DESC from BLOCK")).toString(), QStringLiteral("Печать"));

    // The holder's connection ends: the next connection takes the row over,
    // whatever its description.
    EXPECT_TRUE(second.IsLockProcessAlive(held.ProcessId));
    // Closing the connection leaves the row in BLOCK. What frees the record is that its process is
    // gone, which is why the take-over below keeps the same BlockId.
    access.Disconnect(false, false);
    EXPECT_FALSE(second.IsLockProcessAlive(held.ProcessId));
    TBlockItem taken;
    second.AcquireRecordLockChecked(QStringLiteral("PATIENTS"), 7, QStringLiteral("petrov"), edit, taken);
    EXPECT_EQ(taken.BlockId, held.BlockId);
    EXPECT_EQ(taken.ProcessId, second.GetServerProcessId());
    EXPECT_EQ(taken.UserName, QStringLiteral("petrov"));
    EXPECT_EQ(taken.Description, edit);
    EXPECT_EQ(taken.TableName, QStringLiteral("PATIENTS"));
    EXPECT_EQ(taken.RecordId, 7);
    // Asked through the second connection, because access is closed at this point and value() and
    // rows() would need it.
    EXPECT_EQ(other.SelectValue(QStringLiteral("select PROCESS_ID from BLOCK")).toInt(), taken.ProcessId);
    EXPECT_EQ(other.SelectValue(QStringLiteral("select count(*) from BLOCK")).toInt(), 1);
    // Reopened so that the base tear-down finds the first connection as the other tests leave it.
    access.Connect(kConnectOptions);
}

TEST_F(Blocks, ReleaseOfAHeldAndOfAMissingLock)
{
    TBlockItem held;
    first.AcquireRecordLockChecked(QStringLiteral("PATIENTS"), 5, QString(), QStringLiteral("x"), held);
    ASSERT_GT(held.BlockId, 0);
    first.ReleaseRecordLock(held.BlockId);
    EXPECT_EQ(rows(), 0);
    // The row is already gone. Releasing it again must pass quietly, as a lock can vanish before
    // its holder lets go.
    EXPECT_NO_THROW(first.ReleaseRecordLock(held.BlockId));
    // Two deletes for two calls: the release sends its statement without first looking whether the
    // row exists.
    EXPECT_EQ(journalCount(QStringLiteral("delete block where block_id = %1").arg(held.BlockId)), 2);
    // Free again: the other connection gets a fresh row.
    TBlockItem next;
    second.AcquireRecordLockChecked(QStringLiteral("PATIENTS"), 5, QString(), QStringLiteral("x"), next);
    // Ids are not reused: the key generator only counts up, so the deleted row's number stays
    // spent.
    EXPECT_GT(next.BlockId, held.BlockId);
}

TEST_F(Blocks, InputChecksRaiseTheirTextsAndWriteNothing)
{
    // The call is kept as a function so that it runs inside the try block below, not while the
    // table is being built.
    struct Case {
        const char *name;
        std::function<void()> call;
        const char *text;
    };
    // The lambdas take it by reference and share it. Its content does not matter, as each call is
    // expected to throw.
    TBlockItem item;
    const Case cases[] = {
        {"acquire without table",
         [&] { first.AcquireRecordLockChecked(QStringLiteral("  "), 1, QString(), QStringLiteral("x"), item); },
         "Не задано имя таблицы"},
        {"acquire without record",
         [&] { first.AcquireRecordLockChecked(QStringLiteral("T"), 0, QString(), QStringLiteral("x"), item); },
         "Не задан идентификатор записи"},
        {"find without table", [&] { first.FindRecordLock(QString(), 1, item); }, "Не задано имя таблицы"},
        {"find without record", [&] { first.FindRecordLock(QStringLiteral("T"), 0, item); },
         "Не задан идентификатор записи"},
        {"read without id", [&] { first.ReadRecordLock(0, item); }, "Не задан идентификатор блока"},
        {"release without id", [&] { first.ReleaseRecordLock(0); }, "Не задан идентификатор блока"},
    };
    // Marks the journal after the set-up, so the check at the end sees only what the calls
    // themselves sent. An empty journal means that the checks come before any SQL, reads included.
    const qsizetype from = mark();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const EDBKernelError &e) {
            // Only kernel errors are caught; any other exception type leaves the loop and fails
            // the test. The first case also shows that a table name of blanks alone counts as
            // missing.
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.text));
        }
    }
    EXPECT_TRUE(journal(from).isEmpty());
}

TEST_F(Blocks, TextsAreSentAsParametersAndEmptyOnesAsNull)
{
    TBlockItem item;
    // The apostrophe would end a literal if the name were pasted into the statement. Getting the
    // same text back from a table that still exists shows that it travelled as a parameter.
    const QString table = QStringLiteral("O'BRIEN; drop table BLOCK --");
    first.AcquireRecordLockChecked(table, 3, QStringLiteral("d'Artagnan"), QStringLiteral(" "), item);
    ASSERT_GT(item.BlockId, 0);
    EXPECT_EQ(value(QStringLiteral("select TABLE_NAME from BLOCK")).toString(), table);
    EXPECT_EQ(value(QStringLiteral("select USER_NAME from BLOCK")).toString(), QStringLiteral("d'Artagnan"));
    // The description given was a single space, so blank text is stored as null, not only text of
    // zero length.
    EXPECT_TRUE(value(QStringLiteral("select BLOCK_DESC from BLOCK")).isNull());
}

TEST_F(Blocks, DateExpressionFollowsTheSessionTimeOffset)
{
    // The schema made in SetUp has no session table, so the plain server date is expected first.
    EXPECT_FALSE(SessionTimeOffsetAvailable());
    EXPECT_EQ(first.GetLockDateExpression(), QStringLiteral("GetDate()"));

    // A schema whose sessions have a time offset: the local server time.
    access.ExecSQL(QStringLiteral("create table KRN_SYS_SESSIONS(SESSION_ID int not null default @@spid, USER_ID int, "
                                  "START_DATE datetime default getdate(), CLIENT_IP varchar(40), FM_DEP_ID int, "
                                  "MEDDEP_ID int, TIME_OFFSET int)"));
    access.ExecSQL(QStringLiteral("create table FM_ORG(FM_ORG_ID int not null primary key, TIME_OFFSET int)\n"
                                  "create table FM_DEP(FM_DEP_ID int not null primary key, MAIN_ORG_ID int)\n"
                                  "create table MEDDEP(MEDDEP_ID int not null primary key, FM_DEP_ID int)"));
    // Does no work: it only has to exist and accept the seven parameters.
    access.ExecSQL(QStringLiteral("create procedure dbo.set_session_PARAMS @Timeoffs int, @Lang varchar(3), "
                                  "@Sid int, @OrgId int, @MeddepId int, @MedId int, @Kind varchar(1)\nas\nreturn 0"));
    // Five hours ahead of the server, far enough to tell the two date sources apart.
    access.ExecSQL(QStringLiteral("create function dbo.fnGetDateLocal() returns datetime\nas\nbegin\n"
                                  "  return dateadd(hour, 5, getdate())\nend"));
    // The new tables take effect on a fresh connect, and UserID has to be set before it: the end
    // of the test shows that with UserID 0 the offset is off although the tables remain.
    access.Disconnect(false, false);
    access.UserID = 12;
    access.Connect(kConnectOptions);
    ASSERT_TRUE(SessionTimeOffsetAvailable());
    EXPECT_EQ(first.GetLockDateExpression(), QStringLiteral("dbo.fnGetDateLocal()"));
    // Lies between the two possible stamps. At 10:00 the limit is 14:00: the local function gives
    // 15:00 and passes, GetDate() would give 10:00 and fail, with an hour to spare for clock
    // differences.
    const QDateTime later = QDateTime::currentDateTime().addSecs(4 * 3600);
    TBlockItem item;
    first.AcquireRecordLockChecked(QStringLiteral("PATIENTS"), 1, QString(), QStringLiteral("x"), item);
    ASSERT_GT(item.BlockId, 0);
    EXPECT_GE(DateTimeToQDateTime(item.CreationDate), later);
    // The trailing comma picks out the insert's value list; the take-over below is found by its
    // assignment to CREATION_DATE instead.
    EXPECT_EQ(journalCount(QStringLiteral("dbo.fnGetDateLocal(), ")), 1);
    // A take-over writes it too.
    first.AcquireRecordLockChecked(QStringLiteral("PATIENTS"), 1, QString(), QStringLiteral("x"), item);
    EXPECT_EQ(journalCount(QStringLiteral("CREATION_DATE = dbo.fnGetDateLocal()")), 1);
    EXPECT_GE(DateTimeToQDateTime(item.CreationDate), later);
    // Whether the offset is available is asked of a free function, not of this fixture, so the
    // test reconnects with UserID 0 and leaves it switched off.
    access.Disconnect(false, false);
    access.UserID = 0;
    access.Connect(kConnectOptions);
    EXPECT_FALSE(SessionTimeOffsetAvailable());
}

TEST_F(Blocks, RefusalTextAndDialogLines)
{
    // Filled by hand the way a refusal returns it, since the text functions need only the holder's
    // data and no lock in the table.
    TBlockItem holder;
    holder.BlockId = -1;
    holder.Description = QStringLiteral("Печать");
    holder.UserName = QStringLiteral("ivanova");
    holder.HostName = QStringLiteral("WS-12");
    holder.CreationDate = QDateTimeToDateTime(QDate(2026, 3, 4), QTime(10, 20, 30));
    // The expected texts use the same formatting function, so the test holds under any date format
    // in force.
    const QString date = DateTimeToStr(holder.CreationDate);
    // The holder runs the same operation as the one refused, so the text does not name it twice.
    // In the next check the two differ, and the holder's operation is added at the end.
    EXPECT_EQ(BuildLockRefusalText(holder, QStringLiteral("Печать")),
              QStringLiteral("Операция \"Печать\" заблокирована другим пользователем.\r\n") + date +
                  QStringLiteral(" [WS-12]  - ivanova."));
    EXPECT_EQ(BuildLockRefusalText(holder, QStringLiteral("Редактирование записи")),
              QStringLiteral("Операция \"Редактирование записи\" заблокирована другим пользователем.\r\n") + date +
                  QStringLiteral(" [WS-12]  - ivanova - Операция \"Печать\" ."));
    QStringList header, details;
    LockRefusalDialogTexts(holder, QStringLiteral("Редактирование записи"), header, details);
    EXPECT_EQ(header, (QStringList{QStringLiteral("Операция \"Редактирование записи\" "),
                                   QStringLiteral("заблокирована другим пользователем.")}));
    EXPECT_EQ(details, (QStringList{QStringLiteral("Заблокирована операцией: \"Печать\""),
                                    QStringLiteral("Имя пользователя: ivanova"),
                                    QStringLiteral("Дата блокирования: ") + date,
                                    QStringLiteral("Имя компьютера: WS-12")}));
}

TEST(BlocksUnit, SettingsAreEmptyAndTheHostNameFitsTheColumn)
{
    EXPECT_TRUE(LockableTables().isEmpty());
    EXPECT_TRUE(LockUserName().isEmpty());
    EXPECT_LE(GetLocalComputerName().size(), TDMBlocks::HostNameSize);
    EXPECT_EQ(GetLocalComputerName(), QSysInfo::machineHostName().left(TDMBlocks::HostNameSize));
    // Two calls give the same pointer: the module is one shared instance, not a new one per call.
    EXPECT_EQ(DMBlocks(), DMBlocks());
}

// Two connections, each on its own thread, take and release the lock of
// one record many times: never both hold it.
TEST_F(Blocks, TwoConnectionsRacingNeverBothHoldTheLock)
{
    constexpr int kRounds = 200;
    std::atomic<int> ready{0};
    // Counts the connections that are between a grant and the release, so it must never pass 1.
    std::atomic<int> holders{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> granted[2] = {0, 0};
    std::atomic<int> failures{0};
    // Completed tries of each thread, granted or refused. The other thread watches this number to
    // know that a whole try has gone by.
    std::atomic<int> attempts[2] = {0, 0};
    std::atomic<bool> done[2] = {false, false};
    QThread *mainThread = QThread::currentThread();
    // Runs on a worker thread and reaches the test's locals by reference, so both threads must
    // have ended before the test returns. Gtest checks are left to the main thread; here results
    // are only counted.
    auto run = [&](TDMBlocks *module, TDBAccess *connection, int index) {
        // Both start together.
        ++ready;
        while (ready.load() < 2)
            QThread::yieldCurrentThread();
        for (int round = 0; round < kRounds; ++round) {
            try {
                TBlockItem item;
                module->AcquireRecordLockChecked(QStringLiteral("PATIENTS"), 99, QStringLiteral("u%1").arg(index),
                                                 QStringLiteral("Редактирование записи"), item);
                ++attempts[index];
                if (item.BlockId > 0) {
                    // fetch_add returns the count before the addition: 0 means that this thread is
                    // the sole holder, 1 that the other holds the lock too.
                    if (holders.fetch_add(1) != 0)
                        ++overlaps;
                    ++granted[index];
                    // Held until the other connection has made a whole try (or is done),
                    // so that it is refused at times however the threads run.
                    const int seen = attempts[1 - index].load();
                    QElapsedTimer held;
                    held.start();
                    // Ends on the first of three events: the other thread finished a try, it has
                    // left its loop, or 50 ms passed. The time limit keeps the two from waiting on
                    // each other for good.
                    while (attempts[1 - index].load() == seen && !done[1 - index].load() && held.elapsed() < 50)
                        QThread::usleep(50);
                    // Lowered before the release. The other way round, the other thread could be
                    // granted the freed lock while the count was still 1 and report an overlap
                    // that never was.
                    holders.fetch_sub(1);
                    module->ReleaseRecordLock(item.BlockId);
                    // Then the other connection's turn: it tries once more
                    // before this one does.
                    const int after = attempts[1 - index].load();
                    held.restart();
                    while (attempts[1 - index].load() == after && !done[1 - index].load() && held.elapsed() < 50)
                        QThread::usleep(50);
                }
                // A free moment for the other connection.
                QThread::usleep(100 + 50 * index);
            } catch (...) {
                // An exception leaving the thread function would end the whole process, so it is
                // counted here and checked after both threads are done.
                ++failures;
            }
        }
        // Lets the other thread stop waiting for tries that will no longer come.
        done[index] = true;
        // Qt lets an object be moved only from the thread it lives in, so the worker has to hand
        // these back itself. The main thread needs them for rows() and the tear-down.
        module->moveToThread(mainThread);
        connection->moveToThread(mainThread);
    };
    std::unique_ptr<QThread> a(QThread::create(run, &first, &access, 0));
    std::unique_ptr<QThread> b(QThread::create(run, &second, &other, 1));
    // Moved from the main thread, where they live, and before the threads start, so no worker
    // touches an object that is not yet its own.
    first.moveToThread(a.get());
    access.moveToThread(a.get());
    second.moveToThread(b.get());
    other.moveToThread(b.get());
    a->start();
    b->start();
    ASSERT_TRUE(a->wait(120000));
    ASSERT_TRUE(b->wait(120000));
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
    // Each connection had the lock at times, and was refused at times.
    EXPECT_GT(granted[0].load(), 0);
    EXPECT_GT(granted[1].load(), 0);
    // There are at most 400 grants. A total of 399 means one try was not granted and passes; 400
    // would mean that the threads never got in each other's way and the race tested nothing.
    EXPECT_LT(granted[0].load() + granted[1].load(), 2 * kRounds);
    // Each grant was followed by its release, so no row may remain.
    EXPECT_EQ(rows(), 0);
}

} // namespace test_blocks_cpp
