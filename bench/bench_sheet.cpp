// Costs of the workbook component: writing and reading a million text cells
// against a hash keyed by (row, column), and copying 100,000 rows between
// books against writing the same cells one by one.
#include "orv_lib/platform/sheet/workbook.h"
#include "bench/sidebyside.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int kCols = 10;

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Texts of rows x kCols cells, made once.
const std::vector<QString> &texts(int rows)
{
    static std::vector<QString> t;
    if (t.size() < size_t(rows) * kCols) {
        t.clear();
        t.reserve(size_t(rows) * kCols);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= kCols; ++c)
                t.push_back(QStringLiteral("Cell ") + QString::number(r) + QLatin1Char(':') + QString::number(c));
    }
    return t;
}

inline quint64 key(int r, int c)
{
    return quint64(quint32(r)) << 32 | quint32(c);
}

// Side by side: 1,000,000 text cells written and read back, in a workbook
// and in a QHash keyed by (row, column).
void BM_TextCellsSideBySide(benchmark::State &state)
{
    const int rows = 100000;
    const std::vector<QString> &t = texts(rows);
    std::vector<double> own, anchor;
    for (auto _ : state) {
        qsizetype total = 0;
        auto t0 = std::chrono::steady_clock::now();
        {
            TF1BookNew book;
            size_t i = 0;
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= kCols; ++c)
                    book.SetEntry(r, c, t[i++]);
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= kCols; ++c)
                    total += book.Entry(r, c).size();
        }
        own.push_back(msSince(t0));
        t0 = std::chrono::steady_clock::now();
        {
            QHash<quint64, QString> hash;
            size_t i = 0;
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= kCols; ++c)
                    hash.insert(key(r, c), t[i++]);
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= kCols; ++c)
                    total += hash.value(key(r, c)).size();
        }
        anchor.push_back(msSince(t0));
        benchmark::DoNotOptimize(total);
    }
    ReportSideBySide(state, own, anchor, "own_ms", "anchor_ms");
}
BENCHMARK(BM_TextCellsSideBySide)->Unit(benchmark::kMillisecond)->Iterations(5);

// Side by side: a range of 100,000 rows (with formats, heights and widths)
// copied into another book, against writing the same cells directly.
void BM_CopyBetweenBooksSideBySide(benchmark::State &state)
{
    const int rows = 100000;
    const std::vector<QString> &t = texts(rows);
    TF1BookNew src;
    size_t i = 0;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= kCols; ++c)
            src.SetEntry(r, c, t[i++]);
    for (int r = 1; r <= rows; r += 50) {
        src.SetSelection(r, 1, r, kCols);
        src.SetFontBold(true);
        src.SetRowHeight(r, 400);
    }
    std::vector<double> own, anchor;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        {
            TF1BookNew dst;
            dst.CopyRange(1, -1, rows, -1, src.BookHandle(), 1, -1, rows, -1);
            benchmark::DoNotOptimize(dst.LastRow());
        }
        own.push_back(msSince(t0));
        t0 = std::chrono::steady_clock::now();
        {
            TF1BookNew dst;
            size_t k = 0;
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= kCols; ++c)
                    dst.SetEntry(r, c, t[k++]);
            benchmark::DoNotOptimize(dst.LastRow());
        }
        anchor.push_back(msSince(t0));
    }
    ReportSideBySide(state, own, anchor, "own_ms", "anchor_ms");
}
BENCHMARK(BM_CopyBetweenBooksSideBySide)->Unit(benchmark::kMillisecond)->Iterations(5);

// Memory of a sheet of 100,000 rows by 30 columns of short texts: bytes per
// cell of the rows and cells (the texts' own characters not counted).
void BM_SheetFootprint(benchmark::State &state)
{
    for (auto _ : state) {
        TF1BookNew book;
        const QString text = QStringLiteral("shared");
        for (int r = 1; r <= 100000; ++r)
            for (int c = 1; c <= 30; ++c)
                book.SetEntry(r, c, text);
        const TF1Sheet &s = book.SheetData(1);
        size_t bytes = s.Rows.capacity() * sizeof(TF1Row);
        for (const TF1Row &row : s.Rows)
            bytes += row.Cells.capacity() * sizeof(TF1Cell);
        state.counters["bytes_per_cell"] = double(bytes) / 3e6;
    }
}
BENCHMARK(BM_SheetFootprint)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
