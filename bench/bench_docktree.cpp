// The dock tree's relayout: a site of 50 clients in nested zones (rows of
// columns of rows), placed again for a new size of the site.  Target:
// under 1 ms per relayout.
#include "orv_lib/proto/dock/docktree.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <vector>

namespace bench_docktree {
struct Control : IDockControl {
    QRect bounds;
    TDockOrientation orientation = TDockOrientation::None;
    QRect BoundsRect() const override { return bounds; }
    void SetBoundsRect(const QRect &r) override
    {
        bounds = r;
        ++placed;
    }
    // One counter shared by all controls, raised on each SetBoundsRect call, so it totals
    // placements over the whole site.
    static inline long placed = 0;
    bool Visible() const override { return true; }
    void SetDockOrientation(TDockOrientation o) override { orientation = o; }
    TDockOrientation DockOrientation() const override { return orientation; }
};

struct Site : IDockSite {
    QRect rect{0, 0, 1600, 1000};
    // Owned through unique_ptr so a control keeps its address when the vector grows; docked and
    // the tree are handed raw pointers to it.
    std::vector<std::unique_ptr<Control>> controls;
    std::set<const IDockControl *> docked;
    QRect AdjustedClientRect() const override { return rect; }
    TDockAlign Align() const override { return alClient; }
    std::vector<IDockControl *> Controls() const override
    {
        std::vector<IDockControl *> v;
        for (const auto &c : controls)
            v.push_back(c.get());
        return v;
    }
    bool IsDockClient(const IDockControl *c) const override { return docked.count(c) > 0; }
};

// Five rows, each split into columns, some columns split into rows again:
// 50 clients.
void build(Site &site, TOrvDockTree &tree)
{
    const auto dock = [&](TDockAlign side, Control *target) {
        site.controls.push_back(std::make_unique<Control>());
        Control *c = site.controls.back().get();
        // Registered before InsertClient, so IsDockClient already answers true for c if asked
        // during the insertion.
        site.docked.insert(c);
        tree.InsertClient(c, side, target);
        return c;
    };
    Control *rowHead = nullptr;
    // Each row adds 1 head, 4 columns and 5 lower clients: 10 per row, 50 over five rows.
    for (int row = 0; row < 5; ++row) {
        rowHead = dock(alBottom, nullptr);
        Control *last = rowHead;
        for (int col = 1; col < 5; ++col)
            last = dock(alRight, last);
        // Five more below clients of this row.
        Control *below = last;
        // Each new client is the target of the next, so the chain starts under the fifth column
        // and goes on from there.
        for (int k = 0; k < 5; ++k)
            below = dock(alBottom, below);
    }
}
} // namespace bench_docktree

static void BM_DockTreeRelayout50(benchmark::State &state)
{
    bench_docktree::Site site;
    // Declared after site, so it is destroyed first and its pointer to the site never dangles.
    TOrvDockTree tree(&site);
    bench_docktree::build(site, tree);
    if (site.controls.size() != 50)
        state.SkipWithError("not 50 clients");
    int w = 1600;
    // Drops the placements made while building, leaving those of the timed loop.
    bench_docktree::Control::placed = 0;
    for (auto _ : state) {
        // The build ran at 1600, so the first pass uses 1601 and every later one flips back; no
        // relayout sees the width of the one before.
        w = w == 1600 ? 1601 : 1600;
        site.rect.setWidth(w);
        tree.Relayout(false);
    }
    state.counters["clients"] = double(site.controls.size());
    state.counters["placed_per_relayout"] = double(bench_docktree::Control::placed) / double(state.iterations());
    int depth = 0;
    // Counts the last-docked client's own zone as 1, then one for each enclosing zone up to the
    // root.
    for (const TOrvDockZone *z = tree.ZoneOf(site.controls.back().get()); z; z = z->EnclosingZone)
        ++depth;
    state.counters["depth"] = depth;
}
BENCHMARK(BM_DockTreeRelayout50)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
