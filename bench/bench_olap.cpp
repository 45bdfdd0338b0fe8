// A pivot slice of 100,000 rows by two row fields (20 departments, 200
// doctors) and one column field (12 months) with one summed measure: the
// cube read from the data set and the slice computed, beside a plain loop
// that reads the same cells from the same data set and sums them into a
// std::unordered_map keyed by the three values.  The slice alone (on the
// cube already read) is reported as well.
#include "sidebyside.h"

#include "orv_lib/platform/data/cellreader.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/olap/olapslice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <unordered_map>

namespace {

// Builds one data set of pseudo-random rows and sums it twice in every round, once through the
// cube and slice and once through a hash map filled by a cell reader. Both ways walk the same data
// set, so the plain loop puts the cursor back at the first row when it is done. Times are gathered
// per round and reported after the loop, with the cell count and a flag that tells whether the two
// grand totals agree.
constexpr int kRows = 100000;

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void fill(TClientDataSet &ds)
{
    ds.FieldDefs().Add(QStringLiteral("Department"), ftString, 30);
    ds.FieldDefs().Add(QStringLiteral("Doctor"), ftString, 30);
    ds.FieldDefs().Add(QStringLiteral("Month"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("Amount"), ftFloat);
    ds.CreateDataSet();
    unsigned seed = 12345;
    // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The shift drops the low
    // bits, which repeat soonest, and leaves a 24-bit number. The fixed seed gives the same rows
    // in every run.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xffffff;
    };
    for (int i = 0; i < kRows; ++i) {
        // The department follows from the doctor: doctor 37 is in department 17. So there are at
        // most 200 x 12 = 2,400 distinct cells, not 20 x 200 x 12.
        const int doctor = int(next() % 200);
        ds.AppendRecord({QStringLiteral("Department %1").arg(doctor % 20), QStringLiteral("Doctor %1").arg(doctor),
                         int(next() % 12) + 1, double(next() % 100000) / 100.0});
    }
    ds.First();
}

struct TKey
{
    std::string Department, Doctor;
    qint64 Month;
    bool operator==(const TKey &) const = default;
};

struct TKeyHash
{
    // Multiplying by 31 between the parts makes the order of department and doctor matter. Equal
    // keys hash alike because the same three members are compared by operator==.
    size_t operator()(const TKey &k) const
    {
        size_t h = std::hash<std::string>()(k.Department);
        h = h * 31 + std::hash<std::string>()(k.Doctor);
        return h * 31 + std::hash<qint64>()(k.Month);
    }
};

} // namespace

void BM_Slice100kRowsSideBySide(benchmark::State &state)
{
    TClientDataSet ds;
    fill(ds);
    TOlapArrangement a;
    a.Rows = {QStringLiteral("Department"), QStringLiteral("Doctor")};
    a.Columns = {QStringLiteral("Month")};
    a.Measures = {{QStringLiteral("Amount"), TOlapAggregate::Sum, QString()}};

    std::vector<double> own, anchor, sliceOnly, cubeOnly;
    double ownTotal = 0, plainTotal = 0;
    size_t plainCells = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        TOlapCube cube;
        cube.SetDataSet(&ds);
        cube.SetActive(true);
        // Read from the same start as the full time below, so cube_ms is a part of slice_ms.
        cubeOnly.push_back(msSince(t0));
        TOlapSlice slice(&cube);
        slice.SetArrangement(a);
        slice.Compute();
        own.push_back(msSince(t0));
        // Taken as the grand total and compared with the sum of all plain cells after the loop; an
        // empty cell counts as 0.
        ownTotal = slice.Value(0, 0, 0).value_or(0);

        t0 = std::chrono::steady_clock::now();
        // A second computation on the cube already read, which leaves the reading out of the time.
        slice.Compute();
        sliceOnly.push_back(msSince(t0));

        // The plain loop over the same cells through the same reader.
        t0 = std::chrono::steady_clock::now();
        std::unordered_map<TKey, double, TKeyHash> sums;
        TCellReader reader(&ds);
        ds.DisableControls();
        ds.First();
        // The numbers returned here are what the getters below take to name a cell; each row is
        // loaded before they are called.
        const int dep = TCellReader::StoredCell(ds.Fields()[0], orvdata::SlotKind::Text);
        const int doc = TCellReader::StoredCell(ds.Fields()[1], orvdata::SlotKind::Text);
        const int month = TCellReader::StoredCell(ds.Fields()[2], orvdata::SlotKind::Int32);
        const int amount = TCellReader::StoredCell(ds.Fields()[3], orvdata::SlotKind::Double);
        while (!ds.Eof()) {
            reader.Load();
            const TCellReader::TText d = reader.Text(dep), o = reader.Text(doc);
            // The map keeps the key beyond this row, so the texts are copied into strings of its
            // own.
            TKey key{std::string(d.Data, size_t(d.Size)), std::string(o.Data, size_t(o.Size)), reader.Integer(month)};
            // A null amount neither adds to a sum nor creates a cell.
            if (!reader.IsNull(amount))
                sums[std::move(key)] += reader.Double(amount);
            ds.Next();
        }
        ds.First();
        ds.EnableControls();
        anchor.push_back(msSince(t0));
        plainTotal = 0;
        for (const auto &[k, v] : sums)
            plainTotal += v;
        plainCells = sums.size();
    }
    ReportSideBySide(state, own, anchor, "slice_ms", "unordered_map_ms");
    state.counters["slice_only_ms"] = MedianOf(sliceOnly);
    state.counters["cube_ms"] = MedianOf(cubeOnly);
    state.counters["cells"] = double(plainCells);
    // The tolerance is relative, since adding doubles in another order rounds differently: a total
    // of 50,000,000 may differ by 50.
    state.counters["totals_differ"] = std::abs(ownTotal - plainTotal) > 1e-6 * std::abs(plainTotal) ? 1 : 0;
}
BENCHMARK(BM_Slice100kRowsSideBySide)->Unit(benchmark::kMillisecond)->Iterations(7);

BENCHMARK_MAIN();
