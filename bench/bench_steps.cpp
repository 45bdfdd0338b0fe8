// The step engine's walk over the numbers of the module DATABASE: a run from
// a stored version 0 up to 751325 with no step present looks every number
// up by name and records nothing.  Target: under 50 ms.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/standin_access.h"
#include "tools/vx_setup/steps/engine/stephost.h"
#include "tools/vx_setup/steps/engine/stepengine.h"

#include <QtCore/QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>

static void BM_WalkEveryNumberWithoutSteps(benchmark::State &state)
{
    const QString name = QStringLiteral("bench_steps_walk");
    // The database lives in memory. It has to be registered under the name before the access is
    // pointed at that name.
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(name, db);
    // No row is inserted, so the walk finds no stored version for DATABASE.
    db->Connect()->Execute(QStringLiteral("create table VERSION(MODULE varchar(30) not null, VERSION int not null)"));
    TDBAccess access;
    kernel_db::PointAtStandin(access, name, db->DatabaseName());
    // VERSION is the one table created here, so metadata, macros and the version check are skipped
    // when connecting.
    access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
    TStepRunHost host(&access);
    const TStepCatalog none(std::initializer_list<const TStepTable *>{});
    {
        // The inner block destroys the data module before the access is disconnected. The module
        // is given the addresses of host and catalog, which are declared outside the block and so
        // outlive it.
        std::unique_ptr<TdmMedicine> dm(CreateDataModule<TdmMedicine>());
        dm->SetHost(&host);
        dm->SetCatalog(&none);
        // Since a walk records nothing, each iteration starts from the same state and needs no
        // reset.
        for (auto _ : state)
            dm->RunVersionSteps(QStringLiteral("DATABASE"), QStringLiteral("SetVersion"), {}, 751325,
                                QStringLiteral("VersionBeforeExecute"), QStringLiteral("VersionAfterExecute"));
    }
    state.counters["numbers"] = 751325;
    access.Disconnect(false, false);
    // The name is released after the disconnect, when the access no longer uses the database.
    UnregisterStandinDatabase(name);
}
BENCHMARK(BM_WalkEveryNumberWithoutSteps)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
