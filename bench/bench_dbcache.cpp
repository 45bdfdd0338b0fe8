// Cached data sets against the server stand-in: opening a cache of 100,000
// rows of ten fields, the second open of a cached request (served from its
// local copy: the journal shows no read of the table), and the metadata of
// 2,000 tables loaded from the local copies of its cached requests.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/cachedrequest.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "bench/sidebyside.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace bench_dbcache_cpp {

constexpr int kRows = 100000;

void fillRows(TSqlServerStandin &db)
{
    auto s = db.Connect();
    s->Execute(QStringLiteral("create table CACHESYS(ALIAS varchar(60), VERSION int)\n"
                              "create table BIG(BIG_ID int not null primary key, CODE varchar(20), NAME varchar(60), "
                              "CITY varchar(40), NOTE varchar(80), QTY int, KIND int, STATE int, PRICE float, "
                              "CREATED datetime)"));
    // All batches go into one transaction, committed after the loop.
    s->Execute(QStringLiteral("begin transaction"));
    // One batch holds 1,000 inserts, so there are 100 batches. The division drops a remainder, so
    // kRows has to be a multiple of 1,000 for all rows to be written.
    for (int b = 0; b < kRows / 1000; ++b) {
        QString batch;
        // Row 100 gets code C100, City 3 and QTY 3 (100 % 97), KIND 2, STATE 1, PRICE 25 and the
        // date 2024-01-17. The day runs from 01 to 28, so it is always valid for January.
        for (int i = b * 1000; i < (b + 1) * 1000; ++i)
            batch += QStringLiteral("insert into BIG values (%1, 'C%1', 'Name of row %1', 'City %2', "
                                    "'A note about row %1', %2, %3, %4, %5, '2024-01-%6 10:00:00')\n")
                         .arg(i)
                         .arg(i % 97)
                         .arg(i % 7)
                         .arg(i % 3)
                         .arg(i * 0.25)
                         .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        s->Execute(batch);
    }
    s->Execute(QStringLiteral("commit"));
}

void fillMetadata(TSqlServerStandin &db)
{
    auto s = db.Connect();
    s->Execute(QStringLiteral(
        "create table CACHESYS(ALIAS varchar(60), VERSION int)\n"
        "create table METATABLE(TABLE_NAME varchar(30) not null primary key, KEY_FIELDS varchar(50), "
        "SYSTEM varchar(1), BASE_TABLE varchar(30), CUSTOM text, TRACE_LOG varchar(1), OBJECT_KIND varchar(1))\n"
        "create table METAFIELD(TABLE_NAME varchar(30) not null, FIELD_NAME varchar(30) not null, "
        "REQUIRED varchar(1), VISIBLE varchar(1), METATYPE varchar(30), DATATYPE int, FSIZE int, FPREC int, "
        "CUSTOM text, ORIGIN varchar(30), NATIVE_NAME varchar(30), ORD int, primary key(TABLE_NAME, FIELD_NAME))\n"
        "create table TABLELINK(PARENT varchar(30), CHILD varchar(30), KEY_FIELDS varchar(50), "
        "REF_FIELDS varchar(50), DEL_ACT varchar(1), CUSTOM text, KIND varchar(1))\n"
        "create table _KRN_SYS_FLAGS(FLAG varchar(30) not null primary key, VALUE int)"));
    s->Execute(QStringLiteral("begin transaction"));
    for (int t = 0; t < 2000; ++t) {
        // Padded to four digits, T0000 to T1999; the links below build their parent names in the
        // same way, so they refer to existing tables.
        const QString name = QStringLiteral("T%1").arg(t, 4, 10, QLatin1Char('0'));
        QString batch = QStringLiteral("insert into METATABLE values ('%1', '%1_ID', 'F', null, "
                                       "'Label=Table %1', 'F', 'T')\n")
                            .arg(name);
        // Field 0 is the key, named like T0005_ID to match the KEY_FIELDS written above, and is
        // required; the others are F1 to F9. ORD counts from 1. The first arg call fills %1 to %3
        // together, and the later ones take %4 and then %5.
        for (int f = 0; f < 10; ++f)
            batch += QStringLiteral("insert into METAFIELD values ('%1', '%2', '%3', 'T', '', %4, 30, 0, "
                                    "'Label=Field %2', null, null, %5)\n")
                         .arg(name, f == 0 ? name + QStringLiteral("_ID") : QStringLiteral("F%1").arg(f),
                              f == 0 ? QStringLiteral("T") : QStringLiteral("F"))
                         .arg(f == 0 ? 1 : 3)
                         .arg(f + 1);
        // Each table is the child of the tables 7 and 14 places further on, through its fields F1
        // and F2. The numbers wrap at the end: T1995 gets the parents T0002 and T0009.
        for (int l = 1; l <= 2; ++l)
            batch += QStringLiteral("insert into TABLELINK values ('%1', '%2', '%1_ID', 'F%3', 'N', 'Label=Link', 'R')\n")
                         .arg(QStringLiteral("T%1").arg((t + l * 7) % 2000, 4, 10, QLatin1Char('0')), name)
                         .arg(l);
        s->Execute(batch);
    }
    s->Execute(QStringLiteral("commit"));
}

void connect(TDBAccess &access, TSqlServerStandin &db, const QString &server, const QString &folder)
{
    TDBConnectionParams &p = access.GetConnectionParams();
    p.SetParam(QStringLiteral("DbProvider"), QStringLiteral("ADO"));
    p.SetParam(QStringLiteral("DRIVER"), QStringLiteral("Standin"));
    p.SetServerName(QStringLiteral("memory:") + server);
    p.SetDatabaseName(db.DatabaseName());
    access.Login = QStringLiteral("sa");
    access.CacheFolder = folder;
    access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
}

// Counts journal entries that contain the text in any letter case; an entry counts once however
// often the text occurs in it. The journal also holds earlier statements, so callers subtract a
// count taken beforehand.
int statementsWith(TSqlServerStandin &db, const QString &text)
{
    int n = 0;
    for (const TSqlJournalEntry &e : db.Journal())
        n += e.Statement.contains(text, Qt::CaseInsensitive) ? 1 : 0;
    return n;
}

// One open of a cache over BIG; cached requests keep their copy in the
// access's cache folder.
int openBig(TDBAccess &access, bool cached)
{
    // Owner of both the request and the cache; it goes out of scope on return, so its destruction
    // falls within the time a caller measures.
    TComponent owner;
    auto *r = new TDBRequest(&owner);
    r->SetName("BigRequest");
    r->SetDBAccess(&access);
    r->SQL().SetText(QStringLiteral("select * from BIG"));
    // Makes the request use its own PacketRecords, set on the next line.
    r->ParentPacketRecords = false;
    r->PacketRecords = -1;
    r->Cached = cached;
    // The alias is the same for each call, so a new request object can find the copy that an
    // earlier one left in the folder.
    r->CacheAlias = QStringLiteral("BIG_ALL");
    auto *c = new TDBCache(&owner);
    c->SetName("Big");
    c->SetRequest(r);
    c->Open();
    return c->RecordCount();
}

} // namespace bench_dbcache_cpp

static void BM_OpenCache100kRowsTenFields(benchmark::State &state)
{
    using namespace bench_dbcache_cpp;
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("bench_cache_rows"), db);
    fillRows(*db);
    QTemporaryDir folder;
    TDBAccess access;
    connect(access, *db, QStringLiteral("bench_cache_rows"), folder.path());
    int rows = 0;
    // Opened with cached off, so each iteration asks for the rows without a local copy.
    for (auto _ : state)
        rows = openBig(access, false);
    // Shows the row count of the last open beside the time, so that a short load is noticed.
    state.counters["rows"] = rows;
    access.Disconnect(false, false);
    UnregisterStandinDatabase(QStringLiteral("bench_cache_rows"));
}
BENCHMARK(BM_OpenCache100kRowsTenFields)->Unit(benchmark::kMillisecond)->Iterations(3);

// Side by side: the cache open above against the same select into a plain
// query on a connection of its own.  "ratio" is the cache's time over the
// query's.
static void BM_OpenCacheSideBySide(benchmark::State &state)
{
    using namespace bench_dbcache_cpp;
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("bench_cache_side"), db);
    fillRows(*db);
    QTemporaryDir folder;
    TDBAccess access;
    connect(access, *db, QStringLiteral("bench_cache_side"), folder.path());
    TADOConnection c;
    c.SetConnectionString(QStringLiteral("Provider=Standin;Data Source=memory:bench_cache_side"));
    c.Open();
    TADOQuery q;
    q.SetConnection(&c);
    // The query object is set up once and only opened and closed in the loop, whereas openBig
    // creates its request and cache anew each time.
    q.SetSQLText(QStringLiteral("select * from BIG"));
    auto since = [](std::chrono::steady_clock::time_point t0) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    std::vector<double> own, anchor;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(openBig(access, false));
        own.push_back(since(t0));
        t0 = std::chrono::steady_clock::now();
        q.Open();
        benchmark::DoNotOptimize(q.RecordCount());
        // Closing is inside the timed part and also readies the query for the next round.
        q.Close();
        anchor.push_back(since(t0));
    }
    c.Close();
    ReportSideBySide(state, own, anchor, "own_ms", "anchor_ms");
    access.Disconnect(false, false);
    UnregisterStandinDatabase(QStringLiteral("bench_cache_side"));
}
BENCHMARK(BM_OpenCacheSideBySide)->Unit(benchmark::kMillisecond)->Iterations(9);

// The second and later opens of a cached request with an unchanged CACHESYS
// version: "server_reads" counts the reads of BIG in the journal during the
// timed opens (0 expected).
static void BM_CachedRequestSecondOpen100kRows(benchmark::State &state)
{
    using namespace bench_dbcache_cpp;
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("bench_cache_local"), db);
    fillRows(*db);
    QTemporaryDir folder;
    TDBAccess access;
    connect(access, *db, QStringLiteral("bench_cache_local"), folder.path());
    // The untimed first open reads the server and leaves the local copy that the timed opens use.
    openBig(access, true);
    // Counted after that first open, so its read of BIG is not part of server_reads.
    const int before = statementsWith(*db, QStringLiteral("from BIG"));
    int rows = 0;
    for (auto _ : state)
        rows = openBig(access, true);
    state.counters["rows"] = rows;
    // The journal keeps growing, so only the difference belongs to the timed opens; a value above
    // 0 means the local copy was not used for some of them.
    state.counters["server_reads"] = statementsWith(*db, QStringLiteral("from BIG")) - before;
    access.Disconnect(false, false);
    UnregisterStandinDatabase(QStringLiteral("bench_cache_local"));
}
BENCHMARK(BM_CachedRequestSecondOpen100kRows)->Unit(benchmark::kMillisecond)->Iterations(5);

// The metadata of 2,000 tables (20,000 fields, 4,000 links) from the local
// copies of META_Tables, META_Fields and META_Links; "server_reads" counts
// the reads of METAFIELD during the timed loads (0 expected).
static void BM_LoadMetadata2000TablesFromLocalCopy(benchmark::State &state)
{
    using namespace bench_dbcache_cpp;
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("bench_cache_meta"), db);
    fillMetadata(*db);
    QTemporaryDir folder;
    TDBAccess access;
    connect(access, *db, QStringLiteral("bench_cache_meta"), folder.path());
    // The first load fills the local copies and stays out of both the time and the count below.
    access.LoadMetadata();
    const int before = statementsWith(*db, QStringLiteral("from METAFIELD"));
    for (auto _ : state)
        access.LoadMetadata();
    // Number of tables the access knows after the last load, as a check that the copies delivered
    // the metadata.
    state.counters["tables"] = access.TablePropsList->Count();
    state.counters["server_reads"] = statementsWith(*db, QStringLiteral("from METAFIELD")) - before;
    access.Disconnect(false, false);
    UnregisterStandinDatabase(QStringLiteral("bench_cache_meta"));
}
BENCHMARK(BM_LoadMetadata2000TablesFromLocalCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
