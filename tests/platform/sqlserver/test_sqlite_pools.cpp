// SQLite's small allocations come from pools of fixed sizes: every size gets
// a block of its own of at least that size, a block may be freed on another
// thread than the one that took it, and a thread's free blocks serve others
// once it has ended.
#include "orv_lib/platform/sqlserver/tsql_engine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

bool PoolsServe()
{
    TSql::ConfigureSqlite();
    // The C library's blocks are rounded to 8 bytes, the pools' to their class.
    void *p = sqlite3_malloc(130);
    const bool pools = sqlite3_msize(p) == 160;
    sqlite3_free(p);
    return pools;
}

TEST(SqlitePools, EverySizeGetsABlockOfItsOwn)
{
    if (!PoolsServe())
        GTEST_SKIP() << "SQLite uses the C library's allocator in this build";
    struct Case
    {
        int asked;
        sqlite3_uint64 got;
    };
    const std::vector<Case> cases = {{1, 8},       {8, 8},       {9, 16},      {128, 128},   {129, 160},
                                     {512, 512},   {513, 640},   {2048, 2048}, {2049, 2304}, {4096, 4096},
                                     {4097, 4104}, {100000, 100000}};
    std::vector<unsigned char *> blocks;
    for (const Case &c : cases) {
        auto *p = static_cast<unsigned char *>(sqlite3_malloc(c.asked));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(sqlite3_msize(p), c.got) << c.asked;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
        std::memset(p, int(blocks.size() + 1), size_t(sqlite3_msize(p)));
        blocks.push_back(p);
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        for (sqlite3_uint64 b = 0; b < sqlite3_msize(blocks[i]); ++b)
            ASSERT_EQ(blocks[i][b], i + 1) << "block " << i << " overwritten at " << b;

    // Growing within the class keeps the block; growing past it and shrinking keep the bytes.
    unsigned char *p = blocks[4];   // 129 asked, 160 held
    EXPECT_EQ(sqlite3_realloc(p, 150), p);
    p = static_cast<unsigned char *>(sqlite3_realloc(p, 5000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sqlite3_msize(p), 5000u);
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(p[159], 5);
    p = static_cast<unsigned char *>(sqlite3_realloc(p, 20));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sqlite3_msize(p), 24u);
    EXPECT_EQ(p[19], 5);
    blocks[4] = p;
    for (unsigned char *b : blocks)
        sqlite3_free(b);
}

TEST(SqlitePools, AnEndedThreadsBlocksServeTheOthers)
{
    if (!PoolsServe())
        GTEST_SKIP() << "SQLite uses the C library's allocator in this build";
    constexpr int kBlocks = 1000;
    std::vector<void *> taken;
    std::thread([&] {
        for (int i = 0; i < kBlocks; ++i)
            taken.push_back(sqlite3_malloc(200));
    }).join();
    // Freed by a second thread, which then ends: its lists go to the shared pool.
    std::thread([&] {
        for (void *p : taken)
            sqlite3_free(p);
    }).join();
    const std::set<void *> before(taken.begin(), taken.end());
    std::vector<void *> again;
    int reused = 0;
    for (int i = 0; i < kBlocks; ++i) {
        again.push_back(sqlite3_malloc(210));   // the same class (224 bytes)
        reused += before.count(again.back()) ? 1 : 0;
    }
    EXPECT_GE(reused, kBlocks * 9 / 10);
    for (void *p : again)
        sqlite3_free(p);
}

TEST(SqlitePools, ConnectionsOnManyThreadsClosedOnAnother)
{
    PoolsServe();
    constexpr int kThreads = 4;
    std::vector<sqlite3 *> dbs(kThreads, nullptr);
    std::vector<long long> sums(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
            dbs[t] = db;
            ASSERT_EQ(sqlite3_exec(db,
                                   "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT); "
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                   "INSERT INTO t SELECT i, hex(zeroblob(i % 700)) FROM n; "
                                   "CREATE INDEX tb ON t(b);",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_stmt *st = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT sum(length(b)) + count(*) FROM t WHERE b >= ''", -1, &st, nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            sums[t] = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        });
    for (std::thread &t : threads)
        t.join();
    long long expected = 3000;
    for (int i = 1; i <= 3000; ++i)
        expected += 2 * (i % 700);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(sums[t], expected);
        EXPECT_EQ(sqlite3_close(dbs[t]), SQLITE_OK);
    }
}

} // namespace
