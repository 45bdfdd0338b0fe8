// Name lookups of the multi-hash list (the kernel's set of table links) and
// the key pool's burst path.
#include "orv_lib/common/data/idpool.h"
#include "orv_lib/common/lists/multyhash.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace bench_multyhash_cpp {

// Times two lookups in separate loops: finding table links by either of their two names, and
// drawing IDs one at a time from a pool that fetches them in blocks. Links are built before timing
// starts, so only the searches count.
struct Link : TDoubleNamedObject {
    Link(const QString &a, const QString &b) : a(a), b(b) {}
    QString GetName() const override { return a; }
    QString GetSecondName() const override { return b; }
    QString a, b;
};

void BM_FindAll(benchmark::State &state)
{
    const int tables = int(state.range(0));
    TDoubleMultyHashList links(true);
    // Table i links to the next three, wrapping at the end: with 100 tables, 99 links to 0, 1 and
    // 2.
    for (int i = 0; i < tables; ++i)
        for (int j = 0; j < 3; ++j)
            links.Add(new Link(QStringLiteral("TABLE_%1").arg(i), QStringLiteral("TABLE_%1").arg((i + j + 1) % tables)));
    std::vector<QString> names;
    // Lower case, unlike the stored names, so a hit depends on the list ignoring case.
    for (int i = 0; i < tables; ++i)
        names.push_back(QStringLiteral("table_%1").arg(i));
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(links.FindAll(names[k]));
        benchmark::DoNotOptimize(links.FindAll2(names[k]));
        k = (k + 1) % names.size();
    }
}
BENCHMARK(BM_FindAll)->Arg(100)->Arg(2000)->Arg(20000);

void BM_GetIDBurst(benchmark::State &state)
{
    int next = 1;
    TIDPoolList pool([&](const QString &, const QString &, int count) {
        const int first = next;
        // Reserves the whole block: a count of 10 returns 1 and moves next to 11.
        next += count;
        return first;
    });
    for (auto _ : state)
        benchmark::DoNotOptimize(pool.GetID(QStringLiteral("PATIENT")));
}
BENCHMARK(BM_GetIDBurst);

} // namespace bench_multyhash_cpp

BENCHMARK_MAIN();
