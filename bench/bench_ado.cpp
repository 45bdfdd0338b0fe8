// The ADO layer on the server stand-in: parameterised inserts in one
// transaction, and reading a large result set into the query's client data
// set (with the bulk load alone, for comparison).
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QCoreApplication>
#include <benchmark/benchmark.h>

namespace bench_ado_cpp {

// The read benchmark inserts its values by position, so the column order matters there.
const QString kCreate = QStringLiteral("create table T(ID int not null primary key, NAME varchar(50) null, "
                                       "D datetime null, AMOUNT money null)");

// Opens a new, empty database and registers it under the name that connection strings give after
// "memory:". The caller has to unregister it again.
std::shared_ptr<TSqlServerStandin> freshDatabase(const QString &name)
{
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(name, db);
    return db;
}

} // namespace bench_ado_cpp

static void BM_AdoInsert10000InOneTransaction(benchmark::State &state)
{
    using namespace bench_ado_cpp;
    for (auto _ : state) {
        // Set-up stays out of the timing. Each round gets a new database, since the IDs 0 to 9999
        // would otherwise clash with the primary key on the second round.
        state.PauseTiming();
        auto db = freshDatabase(QStringLiteral("bench_insert"));
        TADOConnection c;
        c.SetConnectionString(QStringLiteral("Provider=Standin;Data Source=memory:bench_insert"));
        c.Execute(kCreate);
        TADOCommand insert;
        insert.SetConnection(&c);
        insert.SetCommandText(QStringLiteral("insert into T(ID, NAME, D, AMOUNT) values(:ID, :NAME, :D, :AMOUNT)"));
        // The parameters are reached by position, in the order of the markers in the command text:
        // 0 is ID, 1 NAME, 2 D and 3 AMOUNT. The text is therefore set first.
        TParameters &p = insert.Parameters();
        const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
        state.ResumeTiming();
        // All 10,000 inserts share this transaction, so the figure contains one commit and not one
        // per row.
        c.BeginTrans();
        for (int i = 0; i < 10000; ++i) {
            p[0].Value = i;
            p[1].Value = QStringLiteral("Name %1").arg(i);
            p[2].Value = now;
            p[3].Value = i * 1.5;
            insert.Execute();
        }
        c.CommitTrans();
        // Closing the connection and dropping the database are not part of the insert time.
        state.PauseTiming();
        c.Close();
        UnregisterStandinDatabase(QStringLiteral("bench_insert"));
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AdoInsert10000InOneTransaction)->Unit(benchmark::kMillisecond);

static void BM_AdoRead100000Rows(benchmark::State &state)
{
    using namespace bench_ado_cpp;
    auto db = freshDatabase(QStringLiteral("bench_read"));
    {
        // The rows are written straight through a driver session, without the ADO layer, and the
        // block ends that session before the reads start.
        auto s = db->Connect();
        s->Execute(kCreate);
        s->Execute(QStringLiteral("begin tran"));
        for (int i = 0; i < 100000; ++i)
            s->Execute(QStringLiteral("insert T values(@ID, @NAME, GetDate(), 1.5)"),
                       QList<TSqlParam>{{QStringLiteral("ID"), i}, {QStringLiteral("NAME"), QStringLiteral("Name %1").arg(i)}});
        s->Execute(QStringLiteral("commit"));
    }
    // Cleared after the load, so the journal does not carry the 100,000 set-up inserts into the
    // timed part.
    db->ClearJournal();
    TADOConnection c;
    c.SetConnectionString(QStringLiteral("Provider=Standin;Data Source=memory:bench_read"));
    // Opened before the loop, so the cost of connecting is not counted in the reads.
    c.Open();
    TADOQuery q;
    q.SetConnection(&c);
    q.SetSQLText(QStringLiteral("select * from T"));
    for (auto _ : state) {
        q.Open();
        benchmark::DoNotOptimize(q.RecordCount());
        // Closed in each round so that the next Open reads the rows again; the closing is timed
        // too.
        q.Close();
    }
    c.Close();
    UnregisterStandinDatabase(QStringLiteral("bench_read"));
}
BENCHMARK(BM_AdoRead100000Rows)->Unit(benchmark::kMillisecond);

// The data set's share of the read: 100,000 rows of the same shape into a
// client data set through the bulk path.
static void BM_ClientAppendRows100000(benchmark::State &state)
{
    // Built once outside the timing. The order of the values has to match the field definitions
    // below: ID, NAME, D, AMOUNT.
    QList<QVariantList> rows;
    rows.reserve(100000);
    const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    for (int i = 0; i < 100000; ++i)
        rows << QVariantList{i, QStringLiteral("Name %1").arg(i), now, 1.5};
    for (auto _ : state) {
        // A new data set for each round keeps the row count at 100,000; defining its fields is
        // therefore part of the figure, though small beside the rows.
        TClientDataSet ds;
        ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger, 0, true);
        ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 50);
        ds.FieldDefs().Add(QStringLiteral("D"), ftDateTime);
        ds.FieldDefs().Add(QStringLiteral("AMOUNT"), ftCurrency);
        ds.CreateDataSet();
        ds.AppendRows(rows);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
}
BENCHMARK(BM_ClientAppendRows100000)->Unit(benchmark::kMillisecond);

// Written out instead of using BENCHMARK_MAIN, so that a QCoreApplication exists for as long as
// the benchmarks run.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
