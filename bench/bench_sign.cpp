// GetHashFile over a 1 GB file for each hash type, side by side with
// `openssl dgst` over the same file (md5, sha1 and the GOST engine's
// md_gost94; MD2 has no command to compare with).  The file is made once in
// the temporary folder (ORV_BENCH_FILE names another).
#include "tools/sign/sign.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench_sign_cpp {

const long long kSize = 1LL << 30;

const std::string &bigFile()
{
    static const std::string name = [] {
        const char *env = std::getenv("ORV_BENCH_FILE");
        std::string n = env ? env : "/tmp/orv_bench_sign_1g.bin";
        FILE *probe = std::fopen(n.c_str(), "rb");
        if (probe) {
            std::fseek(probe, 0, SEEK_END);
            const long long have = std::ftell(probe);
            std::fclose(probe);
            if (have == kSize)
                return n;
        }
        FILE *f = std::fopen(n.c_str(), "wb");
        std::vector<unsigned char> block(1 << 20);
        unsigned state = 12345;
        for (long long done = 0; f && done < kSize; done += static_cast<long long>(block.size())) {
            for (auto &b : block)
                b = (state = state * 1103515245u + 12345u) >> 24;
            std::fwrite(block.data(), 1, block.size(), f);
        }
        if (f)
            std::fclose(f);
        return n;
    }();
    return name;
}

void BM_GetHashFile(benchmark::State &state)
{
    const std::string &file = bigFile();
    for (auto _ : state) {
        TData value{nullptr, 0};
        SIGNBOOL ok = 0;
        GetHashFile(int32_t(state.range(0)), file.c_str(), &value, &ok);
        if (!ok)
            state.SkipWithError("GetHashFile failed");
        FreeData(&value, &ok);
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_OpensslDgst(benchmark::State &state)
{
    static const char *const digests[] = {"-engine gost -md_gost94", "-sha1", "", "-md5"};
    const std::string command =
        std::string("openssl dgst ") + digests[state.range(0)] + " " + bigFile() + " >/dev/null 2>&1";
    // The command's own processor time (the machine may be busy): the
    // children's user and system time around the runs.
    auto childCpu = [] {
        rusage ru {};
        getrusage(RUSAGE_CHILDREN, &ru);
        return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3
             + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    };
    const double before = childCpu();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("openssl dgst failed");
    state.counters["child_cpu_ms"] = benchmark::Counter((childCpu() - before) / double(state.iterations()));
    state.SetBytesProcessed(state.iterations() * kSize);
}

} // namespace bench_sign_cpp

// Type 0 GOST R 34.11-94, 1 SHA-1, 2 MD2, 3 MD5.
BENCHMARK(bench_sign_cpp::BM_GetHashFile)->DenseRange(0, 3)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bench_sign_cpp::BM_OpensslDgst)->Arg(0)->Arg(1)->Arg(3)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
