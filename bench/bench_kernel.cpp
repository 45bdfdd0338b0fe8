// Creating the kernel module (DBKERNEL 7: types, tables, seed rows, the key
// procedure, triggers and grants, recorded in one transaction, then the
// access connects again) in an empty stand-in database file.
// Target: under 2 s.
// From an empty stand-in file to DBKERNEL 26 (the kernel created, then the
// connection with the kernel upgrade allowed runs steps 8 to 26).
// Target: under 10 s.
// RebuildAllTriggers (all three kinds) over 200 described tables.
// Target: under 5 s.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/standin_access.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

static void BM_CreateKernelInEmptyFile(benchmark::State &state)
{
    QTemporaryDir dir;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The counter gives each iteration its own file and registered name; a reused file would
        // already hold the kernel, and there would be nothing left to create.
        const QString name = QStringLiteral("bench_kernel_%1").arg(++run);
        auto db = TSqlServerStandin::Open(dir.filePath(name + QStringLiteral(".db")));
        RegisterStandinDatabase(name, db);
        auto access = std::make_unique<TDBAccess>();
        kernel_db::PointAtStandin(*access, name, db->DatabaseName());
        access->CacheFolder = dir.path();
        access->Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        state.ResumeTiming();

        // SkipWithError marks the run as failed but does not leave the loop body, so the teardown
        // below still runs.
        if (!TdmKernel::CreateKernelIfMissing(access.get(), QString()))
            state.SkipWithError("the kernel was not created");

        state.PauseTiming();
        // The access disconnects and is freed before the name it connects through is unregistered.
        access->Disconnect(false, false);
        access.reset();
        UnregisterStandinDatabase(name);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateKernelInEmptyFile)->Unit(benchmark::kMillisecond)->Iterations(5);

namespace bench_kernel_cpp {

struct TUpgradedFile
{
    QString name;
    std::shared_ptr<TSqlServerStandin> db;
    std::unique_ptr<TDBAccess> access;

    TUpgradedFile(const QTemporaryDir &dir, const QString &fileName)
    {
        name = fileName;
        db = TSqlServerStandin::Open(dir.filePath(name + QStringLiteral(".db")));
        RegisterStandinDatabase(name, db);
        access = std::make_unique<TDBAccess>();
        kernel_db::PointAtStandin(*access, name, db->DatabaseName());
        access->CacheFolder = dir.path();
        access->Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
    }
    ~TUpgradedFile()
    {
        access->Disconnect(false, false);
        access.reset();
        UnregisterStandinDatabase(name);
    }
    // Creates the kernel and connects again with the kernel upgrade.
    void upgrade()
    {
        // The result is not looked at here; BM_EmptyFileToKernel26 checks the version reached in
        // the end.
        TdmKernel::CreateKernelIfMissing(access.get(), QString());
        access->Disconnect(false, false);
        // The flag must be set before connecting, as the upgrade runs inside Connect. The options
        // also leave out coSkipVersionCheck, which the constructor passed.
        access->AllowKernelUpgrade = true;
        access->Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros);
    }
};

} // namespace bench_kernel_cpp

static void BM_EmptyFileToKernel26(benchmark::State &state)
{
    InitSchemaEngine();
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("upgrade"));
    // The upgrade folder is a program-wide setting, so it is pointed at the temporary directory
    // before the first upgrade.
    TKrnUpgrade::KrnUpgradeFolder() = dir.path();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that the reset below puts the disconnecting into paused time instead
        // of the end of the scope.
        auto file = std::make_unique<bench_kernel_cpp::TUpgradedFile>(dir, QStringLiteral("bench_k26_%1").arg(++run));
        state.ResumeTiming();
        file->upgrade();
        if (file->access->KernelVersion != 26)
            state.SkipWithError("DBKERNEL 26 not reached");
        state.PauseTiming();
        file.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EmptyFileToKernel26)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_RebuildAllTriggers200(benchmark::State &state)
{
    InitSchemaEngine();
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("upgrade"));
    TKrnUpgrade::KrnUpgradeFolder() = dir.path();
    // Declared after dir, so it is destroyed first: the connection closes before the directory is
    // removed.
    bench_kernel_cpp::TUpgradedFile file(dir, QStringLiteral("bench_rebuild"));
    file.upgrade();
    {
        // The descriptions belong to a local owner whose scope ends before the timed loop.
        TComponent owner;
        auto *v = new TDBVersion(&owner);
        v->SetAccess(file.access.get());
        // Item 0 is RM_DATABASES and items 1 to 200 become T001 to T200, so 201 tables are
        // described. T001, for example, gets the fields T001_ID and NAME and the primary key
        // PK_T001.
        for (int i = 0; i <= 200; ++i) {
            const QString table = i == 0 ? QStringLiteral("RM_DATABASES") : QStringLiteral("T%1").arg(i, 3, 10, QLatin1Char('0'));
            auto *ts = new TTableStruct(&owner);
            ts->TableName = table;
            ts->SetDBVersion(v);
            TFieldItem *id = ts->Fields->Add();
            id->FieldName = table + QStringLiteral("_ID");
            id->DataType = dtInteger;
            id->Options = {foRequired};
            TFieldItem *name = ts->Fields->Add();
            name->FieldName = QStringLiteral("NAME");
            name->DataType = dtString;
            name->Size = 40;
            TIndexItem *pk = ts->Indexes->Add();
            pk->Name = QStringLiteral("PK_") + table;
            pk->IndexFields = table + QStringLiteral("_ID");
            pk->Options = {idxPrimary, idxUnique};
        }
        // Runs once, after all the tables are described.
        v->Execute();
    }
    // Nothing is reset between iterations, so the second rebuild works on the database as the
    // first one left it.
    for (auto _ : state)
        TKrnUpgrade::RebuildTriggers(file.access.get(), 7);
}
BENCHMARK(BM_RebuildAllTriggers200)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
