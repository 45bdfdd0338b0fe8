// Locks between two sessions of one stand-in database: a transaction that
// reads with update and range locks keeps another session's writes out
// until it ends, reads without locks pass, and SET LOCK_TIMEOUT bounds the
// wait (error 1222).
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <memory>

namespace test_sqlserver_locks_cpp {

class StandinLocks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A database file: its readers pass while a session writes.
        ASSERT_TRUE(dir.isValid());
        db = TSqlServerStandin::Open(dir.filePath(QStringLiteral("locks.db")));
        first = db->Connect();
        second = db->Connect();
        first->Execute(QStringLiteral("create table BLOCK(BLOCK_ID int not null primary key, TABLE_NAME varchar(150), "
                                      "BLOCK_ITEM_ID int not null)"));
    }
    static QVariant value(TSqlSession &s, const QString &sql)
    {
        const QList<TSqlResult> sets = s.Execute(sql).ResultSets();
        if (sets.isEmpty() || sets.last().Rows.isEmpty())
            return QVariant();
        return sets.last().Rows[0][0];
    }
    static int error(TSqlSession &s, const QString &sql)
    {
        try {
            s.Execute(sql);
        } catch (const ESqlServerError &e) {
            return e.Number();
        }
        return 0;
    }
    QTemporaryDir dir;
    std::shared_ptr<TSqlServerStandin> db;
    std::unique_ptr<TSqlSession> first, second;
};

TEST_F(StandinLocks, LockTimeoutIsTheSessionsOwn)
{
    second->Execute(QStringLiteral("set lock_timeout 0"));
    EXPECT_EQ(value(*second, QStringLiteral("select @@LOCK_TIMEOUT")).toInt(), 0);
    EXPECT_EQ(value(*first, QStringLiteral("select @@LOCK_TIMEOUT")).toInt(), -1);
}

TEST_F(StandinLocks, UpdateAndRangeLocksKeepOtherWritersOutUntilTheTransactionEnds)
{
    second->Execute(QStringLiteral("set lock_timeout 0"));
    first->Execute(QStringLiteral("begin transaction"));
    EXPECT_FALSE(value(*first, QStringLiteral("select BLOCK_ID from BLOCK WITH (UPDLOCK, HOLDLOCK) "
                                              "where TABLE_NAME = 'T' and BLOCK_ITEM_ID = 1"))
                     .isValid());
    // The other session cannot write the record's row meanwhile, nor take
    // the same locks; it reads without locks.
    EXPECT_EQ(error(*second, QStringLiteral("insert BLOCK values(2, 'T', 1)")), 1222);
    EXPECT_EQ(error(*second, QStringLiteral("begin transaction select BLOCK_ID from BLOCK WITH (UPDLOCK, HOLDLOCK) "
                                            "where TABLE_NAME = 'T' and BLOCK_ITEM_ID = 1")),
              1222);
        EXPECT_EQ(value(*second, QStringLiteral("select @@TRANCOUNT")).toInt(), 0);
        EXPECT_EQ(value(*second, QStringLiteral("select count(*) from BLOCK WITH(NOLOCK)")).toInt(), 0);
        first->Execute(QStringLiteral("insert BLOCK values(1, 'T', 1)"));
    first->Execute(QStringLiteral("commit transaction"));

    // After the commit the other session sees the row and may write.
    second->Execute(QStringLiteral("begin transaction"));
    EXPECT_EQ(value(*second, QStringLiteral("select BLOCK_ID from BLOCK WITH (UPDLOCK, HOLDLOCK) "
                                            "where TABLE_NAME = 'T' and BLOCK_ITEM_ID = 1"))
                  .toInt(),
              1);
    second->Execute(QStringLiteral("update BLOCK set BLOCK_ITEM_ID = 1 where BLOCK_ID = 1"));
    second->Execute(QStringLiteral("commit transaction"));

    // Outside a transaction the hints hold nothing past the statement.
    value(*first, QStringLiteral("select count(*) from BLOCK WITH (UPDLOCK, HOLDLOCK)"));
    EXPECT_EQ(error(*second, QStringLiteral("insert BLOCK values(3, 'T', 2)")), 0);
}

} // namespace test_sqlserver_locks_cpp
