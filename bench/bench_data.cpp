// The data-set layer: appending, key search, field lookup by name, ranges
// and the memory a row takes.
#include "orv_lib/common/data/orvclientdataset.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

#include <memory>
#include <random>

namespace {

constexpr int kRows = 1000000;

std::unique_ptr<TOrvClientDataSet> makeFiveFields()
{
    auto ds = std::make_unique<TOrvClientDataSet>();
    ds->SetName(QStringLiteral("BENCH"));
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    ds->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds->FieldDefs().Add(QStringLiteral("WHEN"), ftDateTime);
    ds->FieldDefs().Add(QStringLiteral("FLAG"), ftBoolean);
    ds->CreateDataSet();
    return ds;
}

const QString &nameOf(int i)
{
    static std::vector<QString> names;
    if (names.empty())
        for (int k = 0; k < 1000; ++k)
            names.push_back(QStringLiteral("Name%1").arg(k, 6, 10, QLatin1Char('0'))); // 10 characters
    return names[size_t(i % 1000)];
}

// Appends n rows the way the record fetcher does: through field objects
// found once.
void fill(TDataSet &ds, int n)
{
    TField *id = ds.Fields()[0], *name = ds.Fields()[1], *price = ds.Fields()[2], *when = ds.Fields()[3],
           *flag = ds.Fields()[4];
    ds.DisableControls();
    for (int i = 0; i < n; ++i) {
        ds.Append();
        id->SetAsInteger(i);
        name->SetAsString(nameOf(i));
        price->SetAsFloat(i * 0.5);
        when->SetAsDateTime(45000.0 + i / 1000.0);
        flag->SetAsBoolean(i & 1);
        ds.Post();
    }
    ds.EnableControls();
}

TOrvClientDataSet &shared1M()
{
    static std::unique_ptr<TOrvClientDataSet> ds;
    if (!ds) {
        ds = makeFiveFields();
        fill(*ds, kRows);
        ds->SetIndexFieldNames(QStringLiteral("ID"));
    }
    return *ds;
}

void BM_Append1MFiveFields(benchmark::State &state)
{
    double bytesPerRow = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ds = makeFiveFields();
        state.ResumeTiming();
        fill(*ds, kRows);
        state.PauseTiming();
        bytesPerRow = double(ds->DataSize()) / kRows;
        ds.reset();
        state.ResumeTiming();
    }
    // Raw field bytes: 4 (integer) + 10 (text) + 8 (float) + 8 (date) + 1 (boolean).
    const double raw = 4 + 10 + 8 + 8 + 1;
    state.counters["bytes_per_row"] = bytesPerRow;
    state.counters["raw_bytes_per_row"] = raw;
    state.counters["ratio"] = bytesPerRow / raw;
}
BENCHMARK(BM_Append1MFiveFields)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindKey(benchmark::State &state)
{
    const int n = int(state.range(0));
    auto ds = makeFiveFields();
    fill(*ds, n);
    ds->SetIndexFieldNames(QStringLiteral("ID"));
    std::mt19937 rng(1);
    for (auto _ : state) {
        int key = int(rng() % unsigned(n));
        benchmark::DoNotOptimize(ds->FindKey({key}));
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_FindKey)->RangeMultiplier(10)->Range(1000, kRows)->Complexity(benchmark::oLogN);

void BM_FieldByNameFast(benchmark::State &state)
{
    const int fields = int(state.range(0));
    TOrvClientDataSet ds;
    for (int i = 0; i < fields; ++i)
        ds.FieldDefs().Add(QStringLiteral("FIELD_%1").arg(i), ftInteger);
    ds.CreateDataSet();
    QStringList names;
    for (int i = 0; i < fields; ++i)
        names << QStringLiteral("field_%1").arg(i);
    int i = 0;
    for (auto _ : state) {
        // alternate names so that the last-lookup cache does not answer
        benchmark::DoNotOptimize(ds.FieldByNameFast(names[i]));
        i = (i + 7) % fields;
    }
    state.SetComplexityN(fields);
}
BENCHMARK(BM_FieldByNameFast)->RangeMultiplier(4)->Range(8, 2048)->Complexity(benchmark::o1);

void BM_RangeOver1M(benchmark::State &state)
{
    TOrvClientDataSet &ds = shared1M();
    int count = 0;
    for (auto _ : state) {
        ds.SetRange({100000}, {899999});
        count = ds.RecordCount();
        benchmark::DoNotOptimize(ds.FieldByNameFast(QStringLiteral("NAME"))->AsString());
        ds.CancelRange();
    }
    state.counters["rows_in_range"] = count;
}
BENCHMARK(BM_RangeOver1M)->Unit(benchmark::kMillisecond);

void BM_IndexBuild1M(benchmark::State &state)
{
    TOrvClientDataSet &ds = shared1M();
    int k = 0;
    for (auto _ : state) {
        // a new descending index each time
        ds.AddIndex(QStringLiteral("i%1").arg(k), QStringLiteral("PRICE;ID"), ixDescending);
        ds.SetIndexName(QStringLiteral("i%1").arg(k++));
    }
    ds.SetIndexFieldNames(QStringLiteral("ID"));
}
BENCHMARK(BM_IndexBuild1M)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Scan1M(benchmark::State &state)
{
    TOrvClientDataSet &ds = shared1M();
    TField *price = ds.FieldByNameFast(QStringLiteral("PRICE"));
    for (auto _ : state) {
        double sum = 0;
        ds.First();
        while (!ds.Eof()) {
            sum += price->AsFloat();
            ds.Next();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Scan1M)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
