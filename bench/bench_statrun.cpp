// A statistic report opened without window and run into its result cache
// over 100,000 rows of ten fields (the definition file loaded, the request
// built and compiled, the cache opened), beside opening the same compiled
// SELECT through a cache alone.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "bench/sidebyside.h"
#include "bench/statbenchrows.h"
#include "tests/support/meta_tables.h"
#include "tests/support/standin_access.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

// A report is first designed in code, saved to a file and compiled once for its SELECT text. Each
// round then takes the long way from that file to an open cache, and the short way from the bare
// text to an open cache.
static void BM_ReportRunIntoItsCacheOver100kRows(benchmark::State &state)
{
    using namespace statbenchrows;
    // Declared first and so removed last, after the access that keeps its cache folder inside one
    // of them.
    QTemporaryDir dir, cache;
    TKrnEnvironment &env = KrnEnv();
    env.SharedTemplatesPath = dir.path() + QStringLiteral("/Stat/");
    env.PrivateTemplatesPath = dir.path() + QStringLiteral("/Priv/");
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("bench_statrun"), db);
    TDBAccess access;
    kernel_db::PointAtStandin(access, QStringLiteral("bench_statrun"), db->DatabaseName());
    access.CacheFolder = cache.path();
    // Loading metadata is skipped here because describe has not run yet; LoadMetadata follows once
    // it has.
    access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
    describe(access);
    access.LoadMetadata();
    fillRows(access);

    // The report: every column of BIG, saved as a definition file.
    const QString file = dir.path() + QStringLiteral("/Stat/BIG.ini");
    // This text is the only thing that leaves the design block. It lets the anchor run the
    // statement without any report object.
    QString compiled;
    {
        // The designing report lives in its own block and is destroyed before the rounds begin, so
        // each round has to get the report back from the file.
        TfStatQuery design;
        design.SetDBAccess(&access);
        design.SetHeader(CreateStatReport(QStringLiteral("BIG"), QStringLiteral("Big"), 0, false, true, 0));
        design.Header->Folder = dir.path() + QStringLiteral("/Stat/");
        const int node = design.AddTable(QStringLiteral("BIG"), 0, nullptr, false);
        design.SelectedNode = node;
        design.FillAvailableFields(node);
        design.MarkedFields.clear();
        // The walk marks the ID of every available field, so that AddSelectedFields puts all
        // columns of the table into the report.
        for (design.TFields->First(); !design.TFields->Eof(); design.TFields->Next())
            design.MarkedFields << design.TFields->FieldByName(QStringLiteral("ID"))->AsInteger();
        design.AddSelectedFields();
        // Every round loads this file, so without it there is nothing to measure and the run ends
        // with an error before the first timing.
        if (!design.SaveDefinition(file)) {
            state.SkipWithError("the definition was not saved");
            return;
        }
        design.BuildRequest(design.Request, design.TFilters, true);
        // The order matters: the request is built from the filters, then compiled, and only then
        // is its compiled text read.
        design.Request->SetCompiled(true);
        compiled = design.Request->CompiledSQL().Text();
    }

    using Clock = std::chrono::steady_clock;
    std::vector<double> own, anchor;
    int ownRows = 0, anchorRows = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            // The holder is created and destroyed inside the block, and the clock is read after
            // it. The time therefore includes setting up the report and freeing it with its cache.
            TfStatQuery holder;
            // Set before anything else, so that the report is loaded and run without a window.
            holder.Headless = true;
            holder.SetDBAccess(&access);
            holder.LoadDefinition(file);
            // The same two calls, with the same arguments, gave the design its compiled text, so
            // both sides of the comparison should open the same SELECT.
            holder.BuildRequest(holder.Request, holder.TFilters, true);
            holder.Request->SetCompiled(true);
            holder.Cache->Open();
            // The count is taken inside the block because the cache is gone once the holder is
            // destroyed.
            ownRows = holder.Cache->RecordCount();
        }
        own.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

        t0 = Clock::now();
        {
            // The request and the cache are handed to this owner instead of being deleted by hand;
            // like the holder above, they are released within the measured time.
            TComponent owner;
            auto *r = new TDBRequest(&owner);
            r->SetDBAccess(&access);
            r->SQL().SetText(compiled);
            // The link to the parent's setting is turned off so that the request's own
            // PacketRecords value on the next line applies.
            r->ParentPacketRecords = false;
            r->PacketRecords = -1;
            auto *c = new TDBCache(&owner);
            c->SetRequest(r);
            c->Open();
            anchorRows = c->RecordCount();
        }
        anchor.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // Both row counts are published so that a reader can check that the two sides fetched the same
    // result; differing counts would make the times incomparable.
    state.counters["rows"] = ownRows;
    state.counters["anchor_rows"] = anchorRows;
    ReportSideBySide(state, own, anchor, "report_ms", "cache_ms");
    // The connection is closed before the database behind it is taken off the register.
    access.Disconnect(false, false);
    UnregisterStandinDatabase(QStringLiteral("bench_statrun"));
}
BENCHMARK(BM_ReportRunIntoItsCacheOver100kRows)->Iterations(7)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The report runs headless, so a core application object is enough and no widgets or display
    // are needed.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
