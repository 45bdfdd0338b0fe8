// Creating the kernel module (DBKERNEL 7: types, tables, seed rows, the key
// procedure, triggers and grants, recorded in one transaction, then the
// access connects again) in an empty stand-in database file.
// Target: under 2 s.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/schema/krnver.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/standin_access.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

static void BM_CreateKernelInEmptyFile(benchmark::State &state)
{
    QTemporaryDir dir;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString name = QStringLiteral("bench_kernel_%1").arg(++run);
        auto db = TSqlServerStandin::Open(dir.filePath(name + QStringLiteral(".db")));
        RegisterStandinDatabase(name, db);
        auto access = std::make_unique<TDBAccess>();
        kernel_db::PointAtStandin(*access, name, db->DatabaseName());
        access->CacheFolder = dir.path();
        access->Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        state.ResumeTiming();

        if (!TdmKernel::CreateKernelIfMissing(access.get(), QString()))
            state.SkipWithError("the kernel was not created");

        state.PauseTiming();
        access->Disconnect(false, false);
        access.reset();
        UnregisterStandinDatabase(name);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateKernelInEmptyFile)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
