// Cost of one trace entry in the kernel's ring (the write path runs for
// every statement while tracing is on).
#include "orv_lib/dbkernel/trace/baselog.h"

#include <benchmark/benchmark.h>

static void BM_BaseLogWrite(benchmark::State &state)
{
    TBaseLog log(TBaseLog::DefaultCapacity);
    const QString text = QStringLiteral("TCustomLightDataSet.Open: SELECT * FROM PATIENTS WHERE ID = ") +
                         QString(int(state.range(0)), QLatin1Char('9'));
    for (auto _ : state)
        log.Write(text, 0, 0, blkOpenOrTransaction);
    state.SetBytesProcessed(state.iterations() * (text.size() + TBaseLog::TrailerSize));
}
BENCHMARK(BM_BaseLogWrite)->Arg(16)->Arg(1000)->Arg(100000);

static void BM_BaseLogReadLast(benchmark::State &state)
{
    TBaseLog log(TBaseLog::DefaultCapacity);
    for (int i = 0; i < 100000; ++i)
        log.WriteText(QStringLiteral("Commit transaction, trancount=%1").arg(i));
    for (auto _ : state)
        benchmark::DoNotOptimize(log.ReadLast(100));
}
BENCHMARK(BM_BaseLogReadLast);

BENCHMARK_MAIN();
