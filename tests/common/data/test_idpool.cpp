/*
 * Exercises the id pool against a fake key source and a clock that moves only when a test advances
 * it, so bursts and pauses are exact. GetID serves ids from a reserved block and calls the source
 * when the block is used up; the recorded calls show how large each reservation was. Quick
 * successive calls make the blocks grow, while a pause brings the size back to one.
 */
#include "orv_lib/common/data/idpool.h"

#include <gtest/gtest.h>

namespace test_idpool_cpp {

// A database stand-in: each generator hands out consecutive ids; every
// reservation is recorded.
struct FakeKeys {
    struct Call {
        QString name;
        QString second;
        int count;
        bool operator==(const Call &o) const = default;
    };
    QMap<QString, int> next;
    QList<Call> calls;
    bool fail = false;
    qint64 now = 100000;

    TIDPoolList makePool()
    {
        // Both lambdas capture this, so the FakeKeys object must outlive the pool; the tests
        // declare it first for that reason.
        return TIDPoolList(
            [this](const QString &name, const QString &second, int count) {
                // Recorded before the failure check, so a refused reservation is counted too.
                calls.append({name, second, count});
                if (fail)
                    throw Exception(QStringLiteral("server gone"));
                // A new name starts as 0 in the map and is raised to 1, the first id. A count of 0
                // returns the next id without reserving it.
                int &n = next[name.toUpper()];
                if (n == 0)
                    n = 1;
                const int first = n;
                n += count;
                return first;
            },
            [this] { return now; });
    }
    QList<int> counts() const
    {
        QList<int> r;
        for (const Call &c : calls)
            r << c.count;
        return r;
    }
};



TEST(IDPool, BurstsFetchGrowingBlocks)
{
    FakeKeys db;
    TIDPoolList pool = db.makePool();
    QList<int> fetchedAtCall;
    for (int call = 1; call <= 170; ++call) {
        const qsizetype before = db.calls.size();
        EXPECT_EQ(pool.GetID(QStringLiteral("PATIENT")), call);
        if (db.calls.size() != before)
            fetchedAtCall << call;
        db.now += 10;
    }
    // Each fetch falls on the call after a block runs out: id 1, then 2..6, 7..16, 17..66, 67..166
    // and 167..266. The size stops growing at 100.
    EXPECT_EQ(fetchedAtCall, (QList<int>{1, 2, 7, 17, 67, 167}));
    EXPECT_EQ(db.counts(), (QList<int>{1, 5, 10, 50, 100, 100}));
    EXPECT_EQ(db.calls.first(), (FakeKeys::Call{QStringLiteral("PATIENT"), QString(), 1}));
}

TEST(IDPool, PauseUsesUpTheBlockThenFetchesOne)
{
    FakeKeys db;
    TIDPoolList pool = db.makePool();
    for (int i = 0; i < 3; ++i) {
        pool.GetID(QStringLiteral("G"));
        db.now += 999; // still inside the window
    }
    EXPECT_EQ(db.counts(), (QList<int>{1, 5})); // ids 2..6 reserved, 2 and 3 used
    db.now += 1; // 1000 ms after the last call: the burst is over
    EXPECT_EQ(pool.GetID(QStringLiteral("g")), 4); // same pool, letter case ignored
    // The pause resets the size for the next fetch but does not discard ids already reserved, so
    // 4, 5 and 6 still come from the old block and only 7 needs a new call.
    EXPECT_EQ(pool.Pool(QStringLiteral("G"))->BlockSize, 1);
    db.now += 5000;
    EXPECT_EQ(pool.GetID(QStringLiteral("G")), 5);
    db.now += 5000;
    EXPECT_EQ(pool.GetID(QStringLiteral("G")), 6);
    db.now += 5000;
    EXPECT_EQ(pool.GetID(QStringLiteral("G")), 7);
    EXPECT_EQ(db.counts(), (QList<int>{1, 5, 1}));
    EXPECT_EQ(pool.PoolCount(), 1);
}

TEST(IDPool, ShiftOtherThanOneGoesStraightToTheDatabase)
{
    FakeKeys db;
    TIDPoolList pool = db.makePool();
    // Shift 0 peeks: it returns 1 and reserves nothing, so the next call gets 1 as well. Shift 2
    // takes 1..2 and shift 3 then starts at 3.
    EXPECT_EQ(pool.GetID(QStringLiteral("A"), 0), 1);
    EXPECT_EQ(pool.GetID(QStringLiteral("A"), 2), 1);
    EXPECT_EQ(pool.GetID(QStringLiteral("A"), 3), 3);
    EXPECT_EQ(db.counts(), (QList<int>{0, 2, 3}));
    EXPECT_EQ(pool.PoolCount(), 0);
    try {
        pool.GetID(QStringLiteral("A"), -1);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("GetID: Shift cannot be less than 0"));
    }
    // An empty fetch callback is accepted here; the exception comes with the first GetID.
    TIDPoolList unbound{TIDPoolFetchEvent{}};
    EXPECT_THROW(unbound.GetID(QStringLiteral("A")), Exception);
}

TEST(IDPool, FailedFetchKeepsThePoolAndResetDropsIt)
{
    FakeKeys db;
    TIDPoolList pool = db.makePool();
    EXPECT_EQ(pool.GetID(QStringLiteral("A")), 1);
    db.fail = true;
    EXPECT_THROW(pool.GetID(QStringLiteral("A")), Exception);
    const TIDPoolInfo *info = pool.Pool(QStringLiteral("A"));
    ASSERT_TRUE(info);
    // Current equal to Last means the block is used up. The failed fetch must leave both alone, or
    // ids that were never reserved could be handed out.
    EXPECT_EQ(info->Current, 1);
    EXPECT_EQ(info->Last, 1);
    db.fail = false;
    db.now += 10;
    EXPECT_EQ(pool.GetID(QStringLiteral("A")), 2); // a block of 5: ids 2..6
    EXPECT_EQ(pool.GetID(QStringLiteral("B")), 1);

    pool.ResetPool(QStringLiteral("a")); // ids 3..6 are forgotten
    EXPECT_EQ(pool.Pool(QStringLiteral("A")), nullptr);
    // The source has already moved past 6, so a fresh pool continues at 7 and no id is issued
    // twice.
    EXPECT_EQ(pool.GetID(QStringLiteral("A")), 7);
    pool.ResetPool(QString());
    EXPECT_EQ(pool.PoolCount(), 0);
}

} // namespace test_idpool_cpp
