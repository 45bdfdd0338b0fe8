// Cost of the spreadsheet package writer: 100,000 rows of 5 text and 5
// number cells written and zipped, side by side with the C library of the
// same file format in its constant-memory mode writing the same cells in the
// same run (when it is installed; without it only our figure is given).
#include "orv_lib/rgen_lib/xlsx/xlsxwriter.h"
#include "bench/sidebyside.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#ifdef ORV_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

namespace {

constexpr int kRows = 100000;
constexpr int kTextCols = 5;
constexpr int kCols = 10;

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// 5,000 distinct texts, repeated as report columns repeat their values.
const std::vector<QString> &texts()
{
    static std::vector<QString> t;
    if (t.empty())
        for (int i = 0; i < 5000; ++i)
            t.push_back(QStringLiteral("Пациент %1 отделение %2").arg(i).arg(i % 17));
    return t;
}

double number(int row, int col) { return row * 10.25 + col; }

double writeOwn(const QString &path)
{
    const auto t0 = std::chrono::steady_clock::now();
    auto w = TorvXLSXWriter::Create(path, 0);
    w->AddSheet(QStringLiteral("Data"), kRows, kCols);
    w->WriteText(QStringLiteral("<sheetData>"));
    const auto &t = texts();
    QString cells;
    for (int r = 0; r < kRows; ++r) {
        cells.clear();
        for (int c = 0; c < kTextCols; ++c)
            cells += w->TextCell(t[size_t((r * 7 + c * 13) % t.size())], r, c);
        for (int c = kTextCols; c < kCols; ++c)
            cells += w->NumberCell(number(r, c), r, c);
        w->WriteText(w->Row(r + 1, kCols, -1, cells));
    }
    w->EndSheet();
    w->Finish(true);
    return msSince(t0);
}

#ifdef ORV_HAVE_XLSXWRITER
double writeAnchor(const QString &path)
{
    const auto t0 = std::chrono::steady_clock::now();
    // The texts as UTF-8 once, as a C caller holds them.
    static std::vector<QByteArray> utf8;
    if (utf8.empty())
        for (const QString &s : texts())
            utf8.push_back(s.toUtf8());
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = path.toUtf8();
    lxw_workbook *book = workbook_new_opt(name.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Data");
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kTextCols; ++c)
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                   utf8[size_t((r * 7 + c * 13) % utf8.size())].constData(), nullptr);
        for (int c = kTextCols; c < kCols; ++c)
            worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), number(r, c), nullptr);
    }
    workbook_close(book);
    return msSince(t0);
}
#endif

void BM_XlsxRowsSideBySide(benchmark::State &state)
{
    QTemporaryDir dir;
    std::vector<double> own, anchor;
    for (auto _ : state) {
        own.push_back(writeOwn(dir.filePath(QStringLiteral("own.xlsx"))));
#ifdef ORV_HAVE_XLSXWRITER
        anchor.push_back(writeAnchor(dir.filePath(QStringLiteral("anchor.xlsx"))));
#endif
    }
    state.counters["own_kb"] = double(QFileInfo(dir.filePath(QStringLiteral("own.xlsx"))).size()) / 1024;
#ifdef ORV_HAVE_XLSXWRITER
    state.counters["anchor_kb"] = double(QFileInfo(dir.filePath(QStringLiteral("anchor.xlsx"))).size()) / 1024;
#endif
    ReportSideBySide(state, own, anchor, "own_ms", "anchor_ms");
}
BENCHMARK(BM_XlsxRowsSideBySide)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
