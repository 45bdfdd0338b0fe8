// The grouped view of 1,000,000 rows in 10,000 groups with two summed
// fields, side by side in one run with its anchor: the same rows copied
// into a client data set with AppendRows plus a plain loop computing the
// same subtotals.
#include "bench/sidebyside.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/grid/groupedds.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <unordered_map>
#include <vector>

namespace bench_groupedds_cpp {

// With 1,000,000 rows spread over 10,000 groups, a group holds about 100 rows on average; the
// exact sizes vary, because each row's group is drawn at random.
constexpr int Rows = 1000000;
constexpr int Groups = 10000;

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::unique_ptr<TClientDataSet> makeCache()
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("GRP"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    ds->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds->FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    ds->CreateDataSet();
    // The fixed seed gives the same rows in each run, so figures from different runs compare equal
    // work.
    std::mt19937 rnd(7);
    QList<QVariantList> rows;
    rows.reserve(Rows);
    // IDs run from 1 to Rows without gaps. The braces evaluate from left to right, so each row
    // draws its group (0 to 9999), price (0.00 to 99.99) and quantity (0 to 99) in that order;
    // swapping the columns would change the data.
    for (int i = 1; i <= Rows; ++i)
        rows.append({i, int(rnd() % Groups), QStringLiteral("Row %1").arg(i), double(rnd() % 10000) / 100.0,
                     int(rnd() % 100)});
    ds->AppendRows(rows);
    return ds;
}

void BM_GroupedView(benchmark::State &state)
{
    auto cache = makeCache();
    TGroupBuildParams p;
    p.Grouping = true;
    p.HeaderFields = {QStringLiteral("GRP")};
    p.Sums = true;
    p.SummedFields = {QStringLiteral("PRICE"), QStringLiteral("QTY")};
    // Sorting by the group field first puts the rows of one group next to each other; ID then
    // fixes their order inside it.
    p.SortFields = {QStringLiteral("GRP"), QStringLiteral("ID")};
    p.KeyField = QStringLiteral("ID");
    std::vector<double> own, anchor;
    for (auto _ : state) {
        {
            // The view is made before the clock starts and freed after it is read, so only Build
            // is measured.
            TGroupedDS g;
            const auto t0 = std::chrono::steady_clock::now();
            g.Build(cache.get(), p);
            own.push_back(msSince(t0));
            benchmark::DoNotOptimize(g.RecordCount());
        }
        {
            const auto t0 = std::chrono::steady_clock::now();
            TClientDataSet copy;
            copy.FieldDefs().Assign(cache->FieldDefs());
            copy.CreateDataSet();
            QList<QVariantList> rows;
            rows.reserve(Rows);
            std::unordered_map<int, std::pair<double, qint64>> sums;
            // The fields are looked up once, so the loop over a million rows does no search by
            // name.
            TField *id = cache->FieldByName(QStringLiteral("ID"));
            TField *grp = cache->FieldByName(QStringLiteral("GRP"));
            TField *name = cache->FieldByName(QStringLiteral("NAME"));
            TField *price = cache->FieldByName(QStringLiteral("PRICE"));
            TField *qty = cache->FieldByName(QStringLiteral("QTY"));
            for (cache->First(); !cache->Eof(); cache->Next()) {
                const QVariant g = grp->Value(), pr = price->Value(), q = qty->Value();
                rows.append({id->Value(), g, name->Value(), pr, q});
                // A group met for the first time starts at {0.0, 0}, so no separate setup of the
                // sums is needed.
                auto &s = sums[g.toInt()];
                s.first += pr.toDouble();
                s.second += q.toLongLong();
            }
            copy.AppendRows(rows);
            anchor.push_back(msSince(t0));
            benchmark::DoNotOptimize(sums.size());
        }
    }
    ReportSideBySide(state, own, anchor, "grouped_ms", "append_loop_ms");
    state.counters["rows"] = Rows;
    state.counters["groups"] = Groups;
}
// The fixed count also keeps the library from calling the function again to find one, so the
// costly cache is built once.
BENCHMARK(BM_GroupedView)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace bench_groupedds_cpp

BENCHMARK_MAIN();
