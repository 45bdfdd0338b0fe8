// Costs of the workbook component: writing and reading a million text cells
// against a hash keyed by (row, column), copying 100,000 rows between books
// against writing the same cells one by one, and a workbook file of
// 100,000 rows written and read against encoding and decoding the same
// cell records from plain arrays; 100,000 rows painted into PDF pages
// against a bare loop drawing the same texts and rectangles.
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/sheet/render.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "bench/sidebyside.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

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

// The same cell records as a workbook file holds, encoded from plain arrays
// (no model, no string sharing, no container): shared strings split over
// CONTINUE records, then per row its ROW record and its text and number
// cells.
namespace rawbiff {

void put16(QByteArray &a, int v)
{
    char b[2];
    qToLittleEndian<quint16>(quint16(v), b);
    a.append(b, 2);
}

void put32(QByteArray &a, quint32 v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    a.append(b, 4);
}

void putDouble(QByteArray &a, double v)
{
    char b[8];
    qToLittleEndian<double>(v, b);
    a.append(b, 8);
}

QByteArray encode(const std::vector<QString> &strings, int rows, int textCols, int numCols)
{
    QByteArray a;
    qsizetype rec = a.size();
    put16(a, 0x00FC);
    put16(a, 0);
    put32(a, quint32(strings.size()));
    put32(a, quint32(strings.size()));
    auto close = [&] { qToLittleEndian<quint16>(quint16(a.size() - rec - 4), a.data() + rec + 2); };
    for (const QString &s : strings) {
        if (a.size() - rec - 4 + 3 + s.size() > 8224) {
            close();
            rec = a.size();
            put16(a, 0x003C);
            put16(a, 0);
        }
        put16(a, int(s.size()));
        a.append('\0');
        a.append(s.toLatin1());
    }
    close();
    quint32 k = 0;
    for (int r = 0; r < rows; ++r) {
        put16(a, 0x0208);
        put16(a, 16);
        put16(a, r & 0xFFFF);
        put16(a, 0);
        put16(a, textCols + numCols);
        put16(a, 255);
        put32(a, 0);
        put32(a, 0x000F0100);
        for (int c = 0; c < textCols; ++c) {
            put16(a, 0x00FD);
            put16(a, 10);
            put16(a, r & 0xFFFF);
            put16(a, c);
            put16(a, 15);
            put32(a, k++);
        }
        for (int c = 0; c < numCols; ++c) {
            put16(a, 0x0203);
            put16(a, 14);
            put16(a, r & 0xFFFF);
            put16(a, textCols + c);
            put16(a, 15);
            putDouble(a, r * 10.0 + c + 0.5);
        }
    }
    return a;
}

// Decodes the records above back into arrays.
size_t decode(const QByteArray &a, std::vector<QString> &strings, std::vector<quint32> &refs,
              std::vector<double> &numbers)
{
    qsizetype pos = 0;
    const char *p = a.constData();
    while (pos + 4 <= a.size()) {
        const int id = qFromLittleEndian<quint16>(p + pos), len = qFromLittleEndian<quint16>(p + pos + 2);
        const char *d = p + pos + 4;
        if (id == 0x00FC || id == 0x003C) {
            qsizetype at = id == 0x00FC ? 8 : 0;
            while (at < len) {
                const int n = qFromLittleEndian<quint16>(d + at);
                strings.push_back(QString::fromLatin1(d + at + 3, n));
                at += 3 + n;
            }
        } else if (id == 0x00FD) {
            refs.push_back(qFromLittleEndian<quint32>(d + 6));
        } else if (id == 0x0203) {
            numbers.push_back(qFromLittleEndian<double>(d + 6));
        }
        pos += 4 + len;
    }
    return strings.size() + refs.size() + numbers.size();
}

} // namespace rawbiff

// Side by side: a workbook of 100,000 rows by 10 columns (5 of texts, 5 of
// numbers) written to a workbook file and read back, against the same cell
// records encoded from arrays, written with QFile and decoded back.  A
// sheet of the file holds at most 65,536 rows: the rows go on two sheets.
void BM_XlsFileSideBySide(benchmark::State &state)
{
    const int rows = 100000, textCols = 5, numCols = 5;
    const std::vector<QString> &t = texts(rows);
    std::vector<QString> strings;
    strings.reserve(size_t(rows) * textCols);
    TF1BookNew book;
    book.InsertSheets(2, 1);
    for (int r = 1; r <= rows; ++r) {
        const int row = r <= rows / 2 ? r : r - rows / 2;
        book.SetSheet(r <= rows / 2 ? 1 : 2);
        for (int c = 1; c <= textCols; ++c) {
            strings.push_back(t[size_t(r - 1) * kCols + size_t(c - 1)]);
            book.SetEntry(row, c, strings.back());
        }
        for (int c = 1; c <= numCols; ++c)
            book.SetNumber(row, textCols + c, (r - 1) * 10.0 + (c - 1) + 0.5);
    }
    QTemporaryDir dir;
    const QString ownPath = dir.filePath(QStringLiteral("own.xls")), rawPath = dir.filePath(QStringLiteral("raw.bin"));
    std::vector<double> ownWrite, rawWrite, ownRead, rawRead;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        book.Write(ownPath, F1FileExcel5);
        ownWrite.push_back(msSince(t0));
        t0 = std::chrono::steady_clock::now();
        {
            const QByteArray bytes = rawbiff::encode(strings, rows, textCols, numCols);
            QFile f(rawPath);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                state.SkipWithError("raw write failed");
        }
        rawWrite.push_back(msSince(t0));
        t0 = std::chrono::steady_clock::now();
        {
            TF1BookNew back;
            back.Read(ownPath);
            benchmark::DoNotOptimize(back.LastRow());
        }
        ownRead.push_back(msSince(t0));
        t0 = std::chrono::steady_clock::now();
        {
            QFile f(rawPath);
            f.open(QIODevice::ReadOnly);
            std::vector<QString> s;
            std::vector<quint32> refs;
            std::vector<double> numbers;
            benchmark::DoNotOptimize(rawbiff::decode(f.readAll(), s, refs, numbers));
        }
        rawRead.push_back(msSince(t0));
    }
    ReportSideBySide(state, ownWrite, rawWrite, "write_ms", "raw_write_ms");
    const double o = MedianOf(ownRead), a = MedianOf(rawRead);
    state.counters["read_ms"] = o;
    state.counters["raw_read_ms"] = a;
    state.counters["read_ratio"] = a > 0 ? o / a : 0.0;
}
BENCHMARK(BM_XlsFileSideBySide)->Unit(benchmark::kMillisecond)->Iterations(5);

// Side by side: 100,000 rows of 10 bordered text cells painted page by
// page into a PDF file, against a bare loop drawing the same texts and cell
// rectangles with QPainter on a PDF writer.
void BM_RenderPdfSideBySide(benchmark::State &state)
{
    const int rows = 100000, rowsPerPage = 50;
    const std::vector<QString> &t = texts(rows);
    TF1BookNew book;
    size_t i = 0;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= kCols; ++c)
            book.SetEntry(r, c, t[i++]);
    book.SetSelection(1, 1, rows, kCols);
    book.SetBorder(1, 1, 1, 1, 1, 0, kF1Black, kF1Black, kF1Black, kF1Black, kF1Black);
    QTemporaryDir dir;
    const QString ownPath = dir.filePath(QStringLiteral("own.pdf")), barePath = dir.filePath(QStringLiteral("bare.pdf"));
    std::vector<double> own, anchor;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        {
            QPdfWriter pdf(ownPath);
            pdf.setResolution(600);
            QPainter p(&pdf);
            const TF1SheetMetrics m(book.SheetData(1), &pdf, 1.0);
            for (int r = 1; r <= rows; r += rowsPerPage) {
                if (r > 1)
                    pdf.newPage();
                const TF1Range range{r, 1, std::min(rows, r + rowsPerPage - 1), kCols};
                RenderRange(p, QRectF(QPointF(0, 0), m.RangeSize(range)), book, 1, range, 1.0);
            }
        }
        own.push_back(msSince(t0));
        t0 = std::chrono::steady_clock::now();
        {
            QPdfWriter pdf(barePath);
            pdf.setResolution(600);
            QPainter p(&pdf);
            QFont font(QStringLiteral("Liberation Sans"));
            font.setPointSizeF(10);
            p.setFont(font);
            const double w = TF1BookNew::kDefaultColWidth / 1440.0 * 600, h = TF1BookNew::kDefaultRowHeight / 1440.0 * 600;
            size_t k = 0;
            for (int r = 0; r < rows; ++r) {
                if (r > 0 && r % rowsPerPage == 0)
                    pdf.newPage();
                const double y = (r % rowsPerPage) * h;
                for (int c = 0; c < kCols; ++c) {
                    const QRectF cell(c * w, y, w, h);
                    p.drawRect(cell);
                    p.drawText(QPointF(cell.left() + 8, cell.bottom() - 12), t[k++]);
                }
            }
        }
        anchor.push_back(msSince(t0));
    }
    ReportSideBySide(state, own, anchor, "own_ms", "bare_ms");
    state.counters["own_kb"] = double(QFileInfo(ownPath).size()) / 1024;
    state.counters["bare_kb"] = double(QFileInfo(barePath).size()) / 1024;
}
BENCHMARK(BM_RenderPdfSideBySide)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Painting needs a GUI application; no window is shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
