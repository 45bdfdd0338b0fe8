// Paradox tables: a 20,000-row classification table read in key order
// through the reader (every offset checked, rows ordered by ID, cells
// decoded) beside a plain loop that reads the same file's bytes and decodes
// the same cells at fixed offsets, with no checks.
#include "orv_lib/platform/data/paradoxtable.h"
#include "bench/sidebyside.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <array>
#include <chrono>
#include <cstring>

namespace bench_paradox_cpp {

constexpr int kRows = 20000;

const QString &fixture()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        TParadoxWriter w = TParadoxWriter::ClassificationTable();
        w.BlockSizeKB = 4;
        for (int i = 1; i <= kRows; ++i)
            w.Rows.append({i, QStringLiteral("A%1.%2").arg(i / 10, 2, 10, QLatin1Char('0')).arg(i % 10),
                           QStringLiteral("Болезнь номер %1 с описанием средней длины").arg(i), i > 10 ? i / 10 : 0});
        const QString f = dir.filePath(QStringLiteral("CIM10.DB"));
        w.Write(f);
        return f;
    }();
    return file;
}

struct TSink
{
    qint64 ints = 0;
    qsizetype chars = 0;
};

// The reader: open, order by ID, every cell of every row.
void readTable(TSink &s)
{
    TParadoxTable t = TParadoxTable::Open(fixture());
    t.SetIndexFieldName(QStringLiteral("ID"));
    for (int r = 0; r < t.RecordCount(); ++r) {
        s.ints += t.AsInteger(r, 0) + t.AsInteger(r, 3);
        s.chars += t.AsString(r, 1).size() + t.AsString(r, 2).size();
    }
}

qint32 plainInt(const char *p)
{
    const quint32 v = (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8) |
                      quint32(quint8(p[3]));
    return qint32(v ^ 0x80000000u);
}

QString plainText(const char *p, int size, const std::array<char16_t, 256> &cp)
{
    int n = 0;
    while (n < size && p[n])
        ++n;
    QString s(n, Qt::Uninitialized);
    QChar *out = s.data();
    for (int k = 0; k < n; ++k)
        out[k] = QChar(cp[quint8(p[k])]);
    return s;
}

// The anchor: the file's bytes, blocks one after another at fixed offsets,
// the four cells at their fixed places; the rows are in key order in the
// file already.
void plainLoop(TSink &s)
{
    QFile f(fixture());
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    static std::array<char16_t, 256> cp;
    static const bool ok = pdx::CodePageTable(1251, cp);
    (void)ok;
    const char *b = bytes.constData();
    const int recordSize = quint8(b[0]) | (quint8(b[1]) << 8);
    const int headerSize = quint8(b[2]) | (quint8(b[3]) << 8);
    const int blockSize = quint8(b[5]) * 1024;
    for (qsizetype at = headerSize; at + blockSize <= bytes.size(); at += blockSize) {
        const int last = qint16(quint8(b[at + 4]) | (quint8(b[at + 5]) << 8));
        const int n = (last + recordSize) / recordSize;
        for (int r = 0; r < n; ++r) {
            const char *rec = b + at + 6 + r * recordSize;
            s.ints += plainInt(rec) + plainInt(rec + 32 + 4 + 255);
            s.chars += plainText(rec + 4, 32, cp).size() + plainText(rec + 36, 255, cp).size();
        }
    }
}

double secondsOf(void (*fn)(TSink &), TSink &s)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn(s);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ParadoxKeyOrderBesidePlainLoop(benchmark::State &state)
{
    fixture();
    std::vector<double> own, anchor;
    for (auto _ : state) {
        TSink a, b;
        own.push_back(secondsOf(&readTable, a));
        anchor.push_back(secondsOf(&plainLoop, b));
        if (a.ints != b.ints || a.chars != b.chars)
            state.SkipWithError("the reader and the plain loop read different cells");
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
    ReportSideBySide(state, own, anchor, "reader_s", "plain_s");
}
BENCHMARK(BM_ParadoxKeyOrderBesidePlainLoop)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace bench_paradox_cpp

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
