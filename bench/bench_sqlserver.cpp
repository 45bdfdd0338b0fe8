// Stand-in engine: parameterised inserts in one transaction and reading rows
// back through its own API (the ADO layer adds its own cost on top).
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "bench/sidebyside.h"

#include <QtCore/QCoreApplication>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <vector>

static void BM_Insert10000InOneTransaction(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        db->SetJournalLimit(1000);
        auto s = db->Connect();
        s->Execute(QStringLiteral("create table T(ID int not null primary key, NAME varchar(50) null, "
                                  "D datetime null, AMOUNT money null)"));
        const QString sql = QStringLiteral("insert into T(ID, NAME, D, AMOUNT) values(@ID, @NAME, @D, @AMOUNT)");
        const QDateTime now = QDateTime::currentDateTime();
        state.ResumeTiming();
        s->Execute(QStringLiteral("begin tran"));
        for (int i = 0; i < 10000; ++i)
            s->Execute(sql, QList<TSqlParam>{{QStringLiteral("ID"), i},
                             {QStringLiteral("NAME"), QStringLiteral("Name %1").arg(i)},
                             {QStringLiteral("D"), now},
                             {QStringLiteral("AMOUNT"), i * 1.5}});
        s->Execute(QStringLiteral("commit"));
    }
}
BENCHMARK(BM_Insert10000InOneTransaction)->Unit(benchmark::kMillisecond);

static void BM_Read100000Rows(benchmark::State &state)
{
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    auto s = db->Connect();
    s->Execute(QStringLiteral("create table T(ID int not null primary key, NAME varchar(50) null, "
                              "D datetime null, AMOUNT money null)"));
    s->Execute(QStringLiteral("begin tran"));
    for (int i = 0; i < 100000; ++i)
        s->Execute(QStringLiteral("insert T values(@ID, 'Name', GetDate(), 1.5)"), QList<TSqlParam>{{QStringLiteral("ID"), i}});
    s->Execute(QStringLiteral("commit"));
    for (auto _ : state) {
        TSqlBatchResult r = s->Execute(QStringLiteral("select * from T"));
        benchmark::DoNotOptimize(r.Results[0].Rows.size());
    }
}
BENCHMARK(BM_Read100000Rows)->Unit(benchmark::kMillisecond);

// SUM over 100,000 money values, summed exactly (target: under 100 ms).
static void BM_Sum100000Money(benchmark::State &state)
{
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    auto s = db->Connect();
    s->Execute(QStringLiteral("create table T(ID int not null primary key, AMOUNT money null)"));
    s->Execute(QStringLiteral("begin tran"));
    for (int i = 0; i < 100000; ++i)
        s->Execute(QStringLiteral("insert T values(@ID, @AMOUNT)"),
                   QList<TSqlParam>{{QStringLiteral("ID"), i}, {QStringLiteral("AMOUNT"), i * 1.25 + (i % 7) * 0.0001}});
    s->Execute(QStringLiteral("commit"));
    for (auto _ : state) {
        TSqlBatchResult r = s->Execute(QStringLiteral("select sum(AMOUNT) from T"));
        benchmark::DoNotOptimize(r.Results[0].Rows[0][0]);
    }
}
BENCHMARK(BM_Sum100000Money)->Unit(benchmark::kMillisecond);

namespace bench_sqlserver_cpp {

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void exec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

} // namespace bench_sqlserver_cpp

// Side by side: 10,000 parameterised inserts in one transaction through the
// stand-in against the same statements prepared once on sqlite3 directly
// (a fresh in-memory database each time).  Figures are per row.
static void BM_Insert10000SideBySide(benchmark::State &state)
{
    using namespace bench_sqlserver_cpp;
    constexpr int kN = 10000;
    std::vector<double> own, anchor;
    for (auto _ : state) {
        auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        db->SetJournalLimit(1000);
        auto s = db->Connect();
        s->Execute(QStringLiteral("create table T(ID int not null primary key, NAME varchar(50) null, "
                                  "D datetime null, AMOUNT money null)"));
        const QString sql = QStringLiteral("insert into T(ID, NAME, D, AMOUNT) values(@ID, @NAME, @D, @AMOUNT)");
        const QDateTime now = QDateTime::currentDateTime();
        auto t0 = std::chrono::steady_clock::now();
        s->Execute(QStringLiteral("begin tran"));
        for (int i = 0; i < kN; ++i)
            s->Execute(sql, QList<TSqlParam>{{QStringLiteral("ID"), i},
                             {QStringLiteral("NAME"), QStringLiteral("Name %1").arg(i)},
                             {QStringLiteral("D"), now},
                             {QStringLiteral("AMOUNT"), i * 1.5}});
        s->Execute(QStringLiteral("commit"));
        own.push_back(msSince(t0) * 1000.0 / kN);

        sqlite3 *lite = nullptr;
        sqlite3_open(":memory:", &lite);
        exec(lite, "create table T(ID integer not null primary key, NAME text, D text, AMOUNT real)");
        t0 = std::chrono::steady_clock::now();
        exec(lite, "begin");
        sqlite3_stmt *ins = nullptr;
        sqlite3_prepare_v2(lite, "insert into T(ID, NAME, D, AMOUNT) values(?, ?, ?, ?)", -1, &ins, nullptr);
        const QByteArray when = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
        for (int i = 0; i < kN; ++i) {
            const QByteArray name = QStringLiteral("Name %1").arg(i).toUtf8();
            sqlite3_bind_int(ins, 1, i);
            sqlite3_bind_text(ins, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 3, when.constData(), int(when.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(ins, 4, i * 1.5);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        exec(lite, "commit");
        anchor.push_back(msSince(t0) * 1000.0 / kN);
        sqlite3_close(lite);
    }
    ReportSideBySide(state, own, anchor, "own_us_row", "anchor_us_row");
}
BENCHMARK(BM_Insert10000SideBySide)->Unit(benchmark::kMillisecond)->Iterations(5);

// Side by side: a 100,000-row select through the stand-in into a client data
// set (a query on a stand-in connection) against stepping the same rows on
// sqlite3 directly and reading every column.
static void BM_Select100000SideBySide(benchmark::State &state)
{
    using namespace bench_sqlserver_cpp;
    constexpr int kN = 100000;
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("bench_select"), db);
    {
        auto s = db->Connect();
        s->Execute(QStringLiteral("create table T(ID int not null primary key, NAME varchar(50) null, "
                                  "D datetime null, AMOUNT money null)"));
        s->Execute(QStringLiteral("begin tran"));
        for (int i = 0; i < kN; ++i)
            s->Execute(QStringLiteral("insert T values(@ID, @NAME, GetDate(), 1.5)"),
                       QList<TSqlParam>{{QStringLiteral("ID"), i}, {QStringLiteral("NAME"), QStringLiteral("Name %1").arg(i)}});
        s->Execute(QStringLiteral("commit"));
    }
    db->ClearJournal();
    sqlite3 *lite = nullptr;
    sqlite3_open(":memory:", &lite);
    exec(lite, "create table T(ID integer not null primary key, NAME text, D text, AMOUNT real)");
    exec(lite, "begin");
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(lite, "insert into T values(?, ?, '2024-01-02 10:00:00.000', 1.5)", -1, &ins, nullptr);
    for (int i = 0; i < kN; ++i) {
        const QByteArray name = QStringLiteral("Name %1").arg(i).toUtf8();
        sqlite3_bind_int(ins, 1, i);
        sqlite3_bind_text(ins, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec(lite, "commit");
    TADOConnection c;
    c.SetConnectionString(QStringLiteral("Provider=Standin;Data Source=memory:bench_select"));
    c.Open();
    TADOQuery q;
    q.SetConnection(&c);
    q.SetSQLText(QStringLiteral("select * from T"));
    std::vector<double> own, anchor;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        q.Open();
        benchmark::DoNotOptimize(q.RecordCount());
        q.Close();
        own.push_back(msSince(t0));
        t0 = std::chrono::steady_clock::now();
        sqlite3_stmt *sel = nullptr;
        sqlite3_prepare_v2(lite, "select * from T", -1, &sel, nullptr);
        qint64 sum = 0;
        while (sqlite3_step(sel) == SQLITE_ROW) {
            sum += sqlite3_column_int(sel, 0);
            sum += sqlite3_column_bytes(sel, 1) + sqlite3_column_bytes(sel, 2);
            sum += qint64(sqlite3_column_double(sel, 3));
        }
        sqlite3_finalize(sel);
        benchmark::DoNotOptimize(sum);
        anchor.push_back(msSince(t0));
    }
    c.Close();
    sqlite3_close(lite);
    UnregisterStandinDatabase(QStringLiteral("bench_select"));
    ReportSideBySide(state, own, anchor, "own_ms", "anchor_ms");
}
BENCHMARK(BM_Select100000SideBySide)->Unit(benchmark::kMillisecond)->Iterations(15);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
