// The GUID filler on a stand-in database file: one table of N integer-key
// rows without GUIDs filled in batches of 1000 keys, then its unique index
// made.  The target: 1,000,000 rows in under 60 s.  The row count is the
// benchmark's argument: bench_keystamp --benchmark_filter=/100000 for a
// quicker figure.
#include "tools/keystamp/guidfiller.h"
#include "tools/keystamp/sqlupgrades.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "tests/tools/keystamp/keystamp_fixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

namespace bench_keystamp_cpp {

void FillGuids(benchmark::State &state)
{
    const int rows = int(state.range(0));
    InitSchemaEngine();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        TDBAccess access;
        keystamp_fixture::ConnectToFolder(access, dir.path(), QStringLiteral("CLINIC"));
        keystamp_fixture::CreateKernelTables(access);
        keystamp_fixture::AddTable(access, QStringLiteral("PATIENTS"));
        keystamp_fixture::AddManyRows(access, QStringLiteral("PATIENTS"), rows);
        TLC texts;
        texts.SetConsts(TGuidFiller::DefaultTexts());
        TSQLUpgrades upgrades;
        TGuidFiller filler(&access, &texts, &upgrades);
        state.ResumeTiming();
        filler.RunTables();
        state.PauseTiming();
        if (filler.RecordsPos != rows)
            state.SkipWithError("not every row was filled");
        access.Disconnect(false, false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

} // namespace bench_keystamp_cpp

BENCHMARK(bench_keystamp_cpp::FillGuids)->Arg(100000)->Arg(1000000)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
