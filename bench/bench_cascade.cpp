// A generation run's row buffers: 100,000 rows grouped on two levels with
// a sum at each level and for the report, loaded and walked in report
// order, side by side with reading the same rows, sorting them with
// std::sort and summing the groups in one pass (target: within 3x of it).
#include "orv_lib/expr/accumulator.h"
#include "orv_lib/expr/rptexpr.h"
#include "orv_lib/expr/rptgenintf.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/rgen_lib/cascade/cascade.h"
#include "orv_lib/rgen_lib/items/reportitems.h"

#include "bench/sidebyside.h"

#include <QtCore/QElapsedTimer>

#include <algorithm>

namespace bench_cascade_cpp {

// Times one grouped report pass over the same rows in two ways and checks that both agree.
// viaCascade defines CITY and KIND groups with totals, builds the cascade, loads it, then outputs
// it and counts bands through run.Emit. direct copies the rows into a vector, sorts them and
// closes the groups in one loop. Both return milliseconds and hand back the band count and report
// sum by reference, which BM_GroupAndTotal compares on every iteration.
class TGenerator : public IRptGenerator
{
public:
    bool GetFieldValue(TDataSet *, TField *, QVariant &) override { return false; }
    int GetAncestorGroupId(int, int) override { return -1; }
    TDataSet *SourceDataSet() const override { return source; }
    TField *FindSourceField(const QString &name) override { return FindFieldByDisplayName(source, name); }
    TDataSet *source = nullptr;
};

// City and kind depend only on r modulo 100, so 100,000 rows give 50 cities, 100 city and kind
// pairs and 1,000 rows per pair. Row 3 gets "city 7" (23757 % 50), "kind 3" and 0.75. The amounts
// are quarters, which a double holds exactly.
void makeSource(TClientDataSet &src, int rows)
{
    src.FieldDefs().Add(QStringLiteral("CITY"), ftString, 20);
    src.FieldDefs().Add(QStringLiteral("KIND"), ftString, 10);
    src.FieldDefs().Add(QStringLiteral("AMOUNT"), ftFloat);
    src.CreateDataSet();
    QList<QVariantList> data;
    data.reserve(rows);
    for (int r = 0; r < rows; ++r)
        data.append({QStringLiteral("city %1").arg((r * 7919) % 50), QStringLiteral("kind %1").arg(r % 20),
                     double(r % 977) / 4});
    src.AppendRows(data);
}

void addSum(TTotalDefs &totals)
{
    TTotalDef *t = totals.Add();
    t->FieldName = QStringLiteral("S");
    t->Expression = QStringLiteral("SUM(AMOUNT)");
}

// Totals bands written and the report's sum.
double viaCascade(TClientDataSet &src, int &bands, double &sum)
{
    // The clock starts before the groups are defined, so building the cascade counts as well as
    // loading and output.
    QElapsedTimer t;
    t.start();
    TGenerator gen;
    gen.source = &src;
    TAccumulator acc(&gen);
    TCascadeRun run(&src, &acc);
    TGroups groups;
    TReportGroupItem *city = groups.Add();
    city->OrderFields = QStringLiteral("CITY");
    addSum(city->Totals);
    TReportGroupItem *kind = groups.Add();
    kind->OrderFields = QStringLiteral("KIND");
    addSum(kind->Totals);
    TTotalDefs report;
    addSum(report);
    auto root = BuildCascade(&run, {city, kind}, {QStringLiteral("AMOUNT")}, {}, &report);
    TClientDataSet *reportBuffer = root->Totals()->Buffer();
    const QString reportBand = QStringLiteral("RepTOTAL.") + report.TotalsName();
    bands = 0;
    // The callback captures locals by reference, so it is valid only while this function runs. It
    // reads S when the report's own band arrives, and returns false just for names that end in a
    // digit and do not start with "RepTOTAL.".
    run.Emit = [&](const QString &band) {
        if (band.startsWith(QLatin1String("RepTOTAL.")))
            ++bands;
        if (band == reportBand)
            sum = reportBuffer->FieldByName(QStringLiteral("S"))->AsFloat();
        return !band.back().isDigit() || band.startsWith(QLatin1String("RepTOTAL."));
    };
    LoadCascade(&run, root.get());
    root->Output();
    return double(t.nsecsElapsed()) / 1e6;
}

struct TRow {
    QString city, kind;
    double amount;
};

double direct(TClientDataSet &src, int &bands, double &sum)
{
    QElapsedTimer t;
    t.start();
    std::vector<TRow> rows;
    rows.reserve(size_t(src.RecordCount()));
    TField *city = src.FieldByName(QStringLiteral("CITY"));
    TField *kind = src.FieldByName(QStringLiteral("KIND"));
    TField *amount = src.FieldByName(QStringLiteral("AMOUNT"));
    for (src.First(); !src.Eof(); src.Next())
        rows.push_back({city->AsString(), kind->AsString(), amount->AsFloat()});
    // Sorting by city and then kind makes each group one contiguous run, which is all the loop
    // below relies on; "city 10" coming before "city 2" does no harm.
    std::sort(rows.begin(), rows.end(), [](const TRow &a, const TRow &b) {
        const int c = a.city.compare(b.city);
        return c != 0 ? c < 0 : a.kind < b.kind;
    });
    bands = 0;
    sum = 0;
    double citySum = 0, kindSum = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        citySum += rows[i].amount;
        kindSum += rows[i].amount;
        sum += rows[i].amount;
        const bool last = i + 1 == rows.size();
        // last is tested first, so rows[i + 1] is not read past the end. A new city also closes
        // the kind, even when the next city starts with the same kind.
        const bool newCity = last || rows[i + 1].city != rows[i].city;
        if (newCity || rows[i + 1].kind != rows[i].kind) {
            ++bands;
            benchmark::DoNotOptimize(kindSum);
            kindSum = 0;
        }
        if (newCity) {
            ++bands;
            benchmark::DoNotOptimize(citySum);
            citySum = 0;
        }
    }
    // The report's own band: 100 kinds + 50 cities + 1 = 151 for the 100,000 rows.
    ++bands;
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_GroupAndTotal(benchmark::State &state)
{
    TClientDataSet src;
    makeSource(src, int(state.range(0)));
    std::vector<double> own, anchor;
    for (auto _ : state) {
        int bandsA = 0, bandsB = 0;
        double sumA = 0, sumB = 0;
        own.push_back(viaCascade(src, bandsA, sumA));
        anchor.push_back(direct(src, bandsB, sumB));
        // The tolerance is relative to the direct sum, while band counts must match exactly.
        if (bandsA != bandsB || std::abs(sumA - sumB) > 1e-6 * std::abs(sumB))
            state.SkipWithError("the two runs disagree");
    }
    ReportSideBySide(state, own, anchor, "cascade_ms", "sort_ms");
}

} // namespace bench_cascade_cpp

BENCHMARK(bench_cascade_cpp::BM_GroupAndTotal)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
