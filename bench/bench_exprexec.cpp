// A formula of about twenty nodes with three field references, evaluated
// for each of 1,000,000 rows of a client data set (target: under 1 s), and
// the same computation written as a C++ loop.
#include "orv_lib/expr/exprexec.h"
#include "orv_lib/platform/data/dbclient.h"

#include <benchmark/benchmark.h>

namespace bench_exprexec_cpp {

// Counts the records for which one condition holds, once through a compiled formula and once
// through the same arithmetic in C++. Both benchmarks walk the same data set, which rows() builds
// on the first call and keeps for the life of the process, so they share its cursor and must not
// overlap. Each fetches the set before its timed loop.
const int kRows = 1000000;

TClientDataSet *rows()
{
    static TClientDataSet *ds = [] {
        auto *d = new TClientDataSet();
        d->FieldDefs().Add(QStringLiteral("A"), ftFloat);
        d->FieldDefs().Add(QStringLiteral("B"), ftInteger);
        d->FieldDefs().Add(QStringLiteral("C"), ftFloat);
        d->CreateDataSet();
        QList<QVariantList> data;
        data.reserve(kRows);
        // Row 7 holds A = 0.7, B = 7 and a null C; C is null in each seventh row, starting with
        // row 0.
        for (int i = 0; i < kRows; ++i)
            data.append({double(i % 1000) / 10, i % 50, i % 7 == 0 ? QVariant() : QVariant(double(i % 13))});
        d->AppendRows(data);
        return d;
    }();
    return ds;
}

// 21 nodes: 3 references, 8 constants, 10 operators.
const char *const kFormula = "([Cache.A] * 2 + [Cache.B] / 4 - 1.5) * ([Cache.C] + 3) > 100 AND "
                             "[Cache.B] <> 7 OR [Cache.A] - [Cache.C] * 0.5 < 2";

void BM_FormulaOverRows(benchmark::State &state)
{
    TClientDataSet *ds = rows();
    TExprExecutor exec;
    // The name given here is the prefix of the references in kFormula, as in [Cache.A].
    exec.Datasets().Add(ds, QStringLiteral("Cache"));
    std::unique_ptr<TCompiledFormula> f = exec.Compile(QString::fromLatin1(kFormula));
    for (auto _ : state) {
        int trues = 0;
        for (ds->First(); !ds->Eof(); ds->Next())
            trues += f->Eval().toBool() ? 1 : 0;
        benchmark::DoNotOptimize(trues);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FormulaOverRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SameInCpp(benchmark::State &state)
{
    TClientDataSet *ds = rows();
    TField *a = ds->FieldByName(QStringLiteral("A"));
    TField *b = ds->FieldByName(QStringLiteral("B"));
    TField *c = ds->FieldByName(QStringLiteral("C"));
    for (auto _ : state) {
        int trues = 0;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            // A null C counts as 0. B goes into a double, so bv / 4 is a real division: 7 / 4
            // gives 1.75. Row 7 fails the first part (1.65 * 3 = 4.95) but passes the second, 0.7
            // < 2.
            const double av = a->AsFloat(), bv = b->AsInteger(), cv = c->IsNull() ? 0 : c->AsFloat();
            const bool r = ((av * 2 + bv / 4 - 1.5) * (cv + 3) > 100 && bv != 7) ||
                           av - cv * 0.5 < 2;
            trues += r ? 1 : 0;
        }
        benchmark::DoNotOptimize(trues);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SameInCpp)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace bench_exprexec_cpp

BENCHMARK_MAIN();
