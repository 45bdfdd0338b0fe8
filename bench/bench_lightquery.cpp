// A light query's round trip on the program side: statements run and small
// selects opened and read through the access object, as the setup run's
// steps send them, on a stand-in database in memory.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/dbconnection.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/standin_access.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

namespace bench_lightquery_cpp {

struct World
{
    World()
    {
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(QStringLiteral("lightquerybench"), db);
        kernel_db::PointAtStandin(access, QStringLiteral("lightquerybench"), db->DatabaseName());
        access.Connect(7);
        access.ExecSQL(QStringLiteral("create table T(ID int not null primary key, CODE varchar(20), N int, "
                                      "NOTE varchar(200), D datetime)"));
        for (int i = 1; i <= 20; ++i)
            access.ExecSQL(QStringLiteral("insert T values(%1, 'C%1', %1, 'note %1', '20240101')").arg(i));
        // The steps' queries are owned by a component with company.
        for (int i = 0; i < 40; ++i)
            new TComponent(&owner);
    }
    ~World()
    {
        access.Disconnect(false, false);
        UnregisterStandinDatabase(QStringLiteral("lightquerybench"));
    }
    std::shared_ptr<TSqlServerStandin> db;
    TDBAccess access;
    TComponent owner;
};

// One statement through the access object: a query made, run and freed.
void ExecThroughAccess(benchmark::State &state)
{
    World w;
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            w.access.ExecSQL(QStringLiteral("update T set N = N + 1 where ID = %1").arg(++i % 20 + 1)));
}

// One value read through the access object.
void SelectValueThroughAccess(benchmark::State &state)
{
    World w;
    for (auto _ : state)
        benchmark::DoNotOptimize(w.access.SelectValue(QStringLiteral("select count(*) from T where N > 3")));
}

// A kept query given its parameter, opened, read and closed, then a query
// of its own owner made for a statement with parameters.
void OpenWithParamsAndRead(benchmark::State &state)
{
    World w;
    TLightQuery kept(&w.owner);
    kept.SetAccess(&w.access);
    kept.SetSQL(QStringLiteral("select ID, CODE, N, NOTE, D from T where ID between :LO and :HI"));
    int i = 0;
    qsizetype total = 0;
    for (auto _ : state) {
        ++i;
        kept.ParamByName(QStringLiteral("LO"))->SetAsInteger(i % 10 + 1);
        kept.ParamByName(QStringLiteral("HI"))->SetAsInteger(i % 10 + 5);
        kept.Open();
        for (; !kept.Eof(); kept.Next())
            total += kept.FieldByName(QStringLiteral("CODE"))->AsString().size() +
                     kept.FieldByName(QStringLiteral("NOTE"))->AsString().size();
        kept.Close();
        TLightQuery q(&w.owner);
        q.SetAccess(&w.access);
        q.SetSQL(QStringLiteral("update T set CODE = :CODE where ID = :ID"));
        q.ParamByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("C%1").arg(i % 20 + 1));
        q.ParamByName(QStringLiteral("ID"))->SetAsInteger(i % 20 + 1);
        q.ExecSQL();
    }
    benchmark::DoNotOptimize(total);
}

} // namespace bench_lightquery_cpp

BENCHMARK(bench_lightquery_cpp::ExecThroughAccess)->Unit(benchmark::kMicrosecond);
BENCHMARK(bench_lightquery_cpp::SelectValueThroughAccess)->Unit(benchmark::kMicrosecond);
BENCHMARK(bench_lightquery_cpp::OpenWithParamsAndRead)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
