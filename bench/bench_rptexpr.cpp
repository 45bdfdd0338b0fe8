// Report expressions as the report generator runs them: a detail cell with
// report functions evaluated row by row, and the compile of a total
// expression with an aggregate, a macro and a user function.
#include "orv_lib/expr/rptexpr.h"
#include "orv_lib/platform/data/dbclient.h"

#include <benchmark/benchmark.h>

namespace bench_rptexpr_cpp {

// Runs expressions over an in-memory data set with a float X and a string K. The per-row benchmark
// keeps one TRptExpr, so only the cursor of src changes between evaluations. The compile benchmark
// makes a new TRptExpr on each pass, tied to a TAccumulator whose TGenerator supplies the macro
// text, the function name HOSTF and the source fields. TGenerator keeps a plain pointer to the
// data set, which has to outlive it.
class TGenerator : public IRptGenerator
{
public:
    explicit TGenerator(TDataSet *source) : src(source) { names.Add(QStringLiteral("HOSTF")); }
    bool GetFieldValue(TDataSet *, TField *, QVariant &) override { return false; }
    int GetAncestorGroupId(int, int) override { return -1; }
    TDataSet *SourceDataSet() const override { return src; }
    TField *FindSourceField(const QString &name) override { return FindFieldByDisplayName(src, name); }
    bool GetMacroValue(const QString &, QString &text) override
    {
        // The macro's name is ignored, so %TOTAL% yields this aggregate call.
        text = QStringLiteral("SUM(X, 0, K)");
        return true;
    }
    const TStrings *UserFunction() const override { return &names; }
    TDataSet *src;
    TStringList names;
};

void fill(TClientDataSet &src, int rows)
{
    src.FieldDefs().Add(QStringLiteral("X"), ftFloat);
    src.FieldDefs().Add(QStringLiteral("K"), ftString, 20);
    src.CreateDataSet();
    for (int i = 0; i < rows; ++i)
        src.AppendRecord({i * 0.5, QStringLiteral("Name %1").arg(i % 97)});
}

void BM_DetailCellPerRow(benchmark::State &state)
{
    TClientDataSet src;
    fill(src, int(state.range(0)));
    TRptExpr e;
    e.SetDataSet(&src);
    // X is half the row number: rows 0 to 10 take the FLOATTOSTR branch, and from row 11 (X = 5.5)
    // on the string branch runs.
    e.SetText(QStringLiteral("IF(X > 5, UPPERCASE(SUBSTR(K, 2, 3)), FLOATTOSTR(X * 2, '0.000')) + INTTOSTR(X)"));
    for (auto _ : state) {
        for (src.First(); !src.Eof(); src.Next())
            benchmark::DoNotOptimize(e.Evaluate());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DetailCellPerRow)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CompileTotalExpression(benchmark::State &state)
{
    TClientDataSet src;
    // One row is enough, as the loop asks for Root and does not call Evaluate.
    fill(src, 1);
    TGenerator gen(&src);
    TAccumulator acc(&gen);
    for (auto _ : state) {
        TRptExpr e(&acc);
        e.SetDataSet(&src);
        e.SetText(QStringLiteral("%TOTAL% / COUNT() + MAX(X) - HOSTF(X, K) + IF(X > 1, 1, 0)"));
        benchmark::DoNotOptimize(e.Root());
    }
}
BENCHMARK(BM_CompileTotalExpression)->Unit(benchmark::kMicrosecond);

} // namespace bench_rptexpr_cpp

BENCHMARK_MAIN();
