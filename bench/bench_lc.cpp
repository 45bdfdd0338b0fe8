// Lookups of localized constants: by number and by name through the sorted
// name index, and with a reference to expand.
#include "orv_lib/common/lang/lc.h"

#include <benchmark/benchmark.h>

namespace {

TLC *makeTable(int rows)
{
    auto *lc = new TLC;
    QStringList lines;
    for (int i = 1; i <= rows; ++i)
        lines << QString::number(i) + QStringLiteral("=Текст строки ") + QString::number(i);
    lines << QStringLiteral("ref=До {sb:17} после{sb:LineBreak}конец");
    lc->SetConsts(lines);
    return lc;
}

void BM_GetConstByNumber(benchmark::State &state)
{
    std::unique_ptr<TLC> lc(makeTable(int(state.range(0))));
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lc->GetConst(1 + (i++ % int(state.range(0)))));
    }
}
BENCHMARK(BM_GetConstByNumber)->Arg(50)->Arg(1000);

void BM_GetConstWithReference(benchmark::State &state)
{
    std::unique_ptr<TLC> lc(makeTable(50));
    for (auto _ : state)
        benchmark::DoNotOptimize(lc->GetConstByName(QStringLiteral("ref")));
}
BENCHMARK(BM_GetConstWithReference);

} // namespace

BENCHMARK_MAIN();
