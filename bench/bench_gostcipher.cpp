// Throughput of the string cipher (8-bit feedback: one block per byte).
#include "orv_lib/common/text/gostcipher.h"

#include <benchmark/benchmark.h>

// Times one block encrypted in place, each output becoming the next input, and the conversion of a
// string to hex at 32 and 510 characters.
static void BM_GostBlock(benchmark::State &state)
{
    TGostContext ctx;
    unsigned char key[32] = {1, 2, 3};
    GostInit(ctx, key, 32);
    unsigned char block[8] = {};
    for (auto _ : state) {
        GostEncryptBlock(ctx, block, block);
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(BM_GostBlock);

static void BM_EncryptStrToHex(benchmark::State &state)
{
    const QString text(int(state.range(0)), QLatin1Char('a'));
    for (auto _ : state)
        benchmark::DoNotOptimize(EncryptStrToHex(text));
    // The rate counts the characters of the input, not the hex digits returned.
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_EncryptStrToHex)->Arg(32)->Arg(510);

BENCHMARK_MAIN();
