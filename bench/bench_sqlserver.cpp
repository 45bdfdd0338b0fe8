// Stand-in engine: parameterised inserts in one transaction and reading rows
// back through its own API (the ADO layer adds its own cost on top).
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QCoreApplication>
#include <benchmark/benchmark.h>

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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
