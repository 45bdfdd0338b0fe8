// Reading the display text of every field of a client data set through the
// grid data link's buffered records (a screenful at a time, as the grid
// paints) against walking the data set with First/Next.
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/grid/gridlink.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace bench_gridlink_cpp {

// Reads every display text of a million-row data set by two routes: a First/Next walk, and a grid
// data link whose active record is moved over a buffered window. Both use the one data set from
// data() and report their character total, so the totals can be compared.
constexpr int Rows = 1000000;
constexpr int Window = 40;

class NullClient : public TGridLinkClient
{
public:
    void LinkActive(bool) override {}
    void DataChanged() override {}
    void Scroll(int) override {}
    void EditingChanged() override {}
    void RecordChanged(TField *) override {}
    void LayoutChanged() override {}
};

// Filled on the first call, which comes before the timing loop. Later calls return the same set
// with its cursor where it was left, so each walk begins with First.
TClientDataSet &data()
{
    static std::unique_ptr<TClientDataSet> ds = [] {
        auto d = std::make_unique<TClientDataSet>();
        for (int f = 0; f < 4; ++f) {
            d->FieldDefs().Add(QStringLiteral("N%1").arg(f), ftInteger);
            d->FieldDefs().Add(QStringLiteral("S%1").arg(f), ftString, 20);
        }
        d->CreateDataSet();
        d->DisableControls();
        // Row 205 holds 205, "row 205", 410, "b205", 615, "c", 2 and "d5".
        for (int r = 0; r < Rows; ++r)
            d->AppendRecord({r, QStringLiteral("row %1").arg(r), r * 2, QStringLiteral("b%1").arg(r), r * 3,
                             QStringLiteral("c"), r % 7, QStringLiteral("d%1").arg(r % 100)});
        d->EnableControls();
        return d;
    }();
    return *ds;
}

qsizetype readRow(TDataSet &ds)
{
    qsizetype n = 0;
    for (int f = 0; f < ds.FieldCount(); ++f)
        n += ds.Fields()[f]->DisplayText().size();
    return n;
}

void WalkFirstNext(benchmark::State &state)
{
    TClientDataSet &ds = data();
    for (auto _ : state) {
        qsizetype n = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            n += readRow(ds);
        benchmark::DoNotOptimize(n);
        state.counters["chars"] = double(n);
    }
}

void ThroughDataLink(benchmark::State &state)
{
    TClientDataSet &ds = data();
    NullClient client;
    TDataSource src;
    src.SetDataSet(&ds);
    TGridDataLink link(&client);
    link.SetDataSource(&src);
    link.SetBufferCount(Window);
    for (auto _ : state) {
        qsizetype n = 0;
        int read = 0;
        ds.First();
        // The first window is rows 0 to 39 with the cursor on 0; moving 79 reaches row 79, so the
        // window becomes 40 to 79. From there steps of 40 suffice.
        int step = 2 * Window - 1; // then the window ends at the cursor
        while (read < Rows) {
            const int count = link.RecordCount();
            const int active = link.ActiveRecord();
            // Skips records already read when windows overlap: with 10 rows left and 40 buffered,
            // it starts at 30.
            for (int i = std::max(0, count - (Rows - read)); i < count; ++i) {
                link.SetActiveRecord(i);
                n += readRow(ds);
                ++read;
            }
            // Put back before the data set moves, so the step counts from the cursor's own row.
            link.SetActiveRecord(active);
            ds.MoveBy(step);
            step = Window;
        }
        benchmark::DoNotOptimize(n);
        state.counters["chars"] = double(n);
    }
    link.SetDataSource(nullptr);
}

} // namespace bench_gridlink_cpp

BENCHMARK(bench_gridlink_cpp::WalkFirstNext)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(bench_gridlink_cpp::ThroughDataLink)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
