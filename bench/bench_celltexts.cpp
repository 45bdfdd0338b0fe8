// Display text of a lookup column: 1,000,000 rows over 1,000 distinct keys
// through the column's warm key → text cache, beside a plain loop that looks
// the same keys up in a QHash<qint64, QString>.

#include "orv_lib/proto/grid/celltexts.h"

#include <benchmark/benchmark.h>

#include <QtCore/QHash>
#include <QtCore/QStringList>

namespace bench_celltexts {

constexpr int Rows = 1000000, Keys = 1000;

// The cache field's texts, as the grid reads them row by row.
const QStringList &RowKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        list.reserve(Rows);
        for (int i = 0; i < Rows; ++i)
            list.append(QString::number((qint64(i) * 7919) % Keys + 1));
        return list;
    }();
    return keys;
}

QString CodeOf(qint64 key) { return QStringLiteral("C-%1").arg(key); }

void LookupColumnDisplayText(benchmark::State &state)
{
    const QStringList &rows = RowKeys();
    TLookupTextCache cache(&CodeOf);
    for (const QString &k : rows) // warm
        cache.Text(k);
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString &k : rows)
            total += cache.Text(k).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(LookupColumnDisplayText)->Unit(benchmark::kMillisecond);

void PlainHashLoop(benchmark::State &state)
{
    const QStringList &rows = RowKeys();
    QHash<qint64, QString> hash;
    for (qint64 k = 1; k <= Keys; ++k)
        hash.insert(k, CodeOf(k));
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString &k : rows)
            total += hash.value(k.toLongLong()).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(PlainHashLoop)->Unit(benchmark::kMillisecond);

} // namespace bench_celltexts

BENCHMARK_MAIN();
