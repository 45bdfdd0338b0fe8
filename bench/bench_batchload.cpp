// Loading a batch in the dependent mode: a root of 1,000 rows whose child
// has 10 rows per parent row, read by the batch (each child row keyed and
// tied to its parent row) beside the same rows read by hand on the
// stand-in, with one cache opened on the parents, one on the children and
// a loop of ReloadWithFilter calls, one per parent row.
#include "bench/batchworld.h"
#include "bench/sidebyside.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using batchworld::ChildrenPerParent;
using batchworld::Parents;
using batchworld::World;
using batchworld::world;

// The batch: its root read as the run form reads it, then its child.
int loadBatch(World &w)
{
    batchworld::TWorldBatch b(w);
    b.Load();
    return b.Child->Cache()->RecordCount();
}

// The same rows by hand.
int loadByHand(World &w)
{
    TDBCache parents, children;
    batchworld::RequestOf(parents, w.access, QStringLiteral("PARENTS"));
    TDBRequest *r = batchworld::RequestOf(children, w.access, QStringLiteral("CHILDREN"));
    parents.Open();
    TField *key = parents.FieldByName(QStringLiteral("PARENTS_ID"));
    TWhereItem *where = r->Where().Add();
    where->SetText(QStringLiteral("CHILDREN.PARENTS_ID = 0"));
    children.Open();
    for (parents.First(); !parents.Eof(); parents.Next()) {
        where->SetText(QStringLiteral("CHILDREN.PARENTS_ID = %1").arg(key->AsInteger()));
        children.ReloadWithFilter(nullptr);
    }
    return children.RecordCount();
}

void BM_BatchLoadSideBySide(benchmark::State &state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    World &w = world();
    using Clock = std::chrono::steady_clock;
    std::vector<double> ownMs, anchorMs;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const int byHand = loadByHand(w);
        anchorMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        t0 = Clock::now();
        const int batch = loadBatch(w);
        ownMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (batch != byHand || batch != Parents * ChildrenPerParent) {
            state.SkipWithError("the two paths read different rows");
            break;
        }
    }
    ReportSideBySide(state, ownMs, anchorMs, "batch_ms", "caches_ms");
}
BENCHMARK(BM_BatchLoadSideBySide)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
