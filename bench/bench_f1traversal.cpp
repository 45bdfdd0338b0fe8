// Cost of the cell-by-cell XLSX export of a report workbook: one sheet of
// 100,000 rows and 10 columns (5 texts, the first bold, the second framed,
// the third filled; 5 numbers with a number format), side by side with the
// C library of the same file format in its constant-memory mode writing the
// same cells with the same formats in the same run (when it is installed).
#include "orv_lib/rgen_lib/book/f1write.h"
#include "orv_lib/rgen_lib/export/f1traversal.h"
#include "bench/sidebyside.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#ifdef ORV_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

namespace bench_f1traversal_cpp {

// One report workbook is built before the timed loop and exported anew in each iteration, followed
// by the C library writing an equivalent sheet from scratch. Both sides draw their values from
// texts() and number(), using the same index formula, so a change to the cell contents has to be
// made in reportBook and writeAnchor alike. The times are collected in pairs and passed to
// ReportSideBySide.
constexpr int kRows = 100000;
constexpr int kTextCols = 5;
constexpr int kCols = 10;

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Filled on the first call and not changed afterwards, so the references that textAt hands out
// stay valid. Entry 18 reads "Пациент 18 отделение 1".
const std::vector<QString> &texts()
{
    static std::vector<QString> t;
    if (t.empty())
        for (int i = 0; i < 5000; ++i)
            t.push_back(QStringLiteral("Пациент %1 отделение %2").arg(QString::number(i), QString::number(i % 17)));
    return t;
}

double number(int row, int col) { return row * 10.25 + col; }
// Takes row and column from 0 and spreads the 5000 texts over the sheet: row 1, column 2 gives
// entry 7 + 26 = 33. The largest sum, 700045, fits an int.
const QString &textAt(int r, int c) { return texts()[size_t((r * 7 + c * 13) % texts().size())]; }

std::unique_ptr<TF1BookNew> reportBook()
{
    auto book = CreateFormulaOneBook();
    book->SetMaxRow(kRows + 10);
    // The book counts rows and columns from 1, while textAt and number count from 0 as the anchor
    // does, hence the - 1 in the calls.
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kTextCols; ++c)
            book->SetEntry(r, c, textAt(r - 1, c - 1));
        for (int c = kTextCols + 1; c <= kCols; ++c)
            book->SetNumber(r, c, number(r - 1, c - 1));
    }
    // The format calls below act on the current selection, so each needs its SetSelection directly
    // before it.
    book->SetSelection(1, 1, kRows, 1);
    book->SetFontBold(true);
    book->SetSelection(1, 2, kRows, 2);
    book->SetBorder(-1, 1, 1, 1, 1, -1, -1, 0, 0, 0, 0);
    book->SetSelection(1, 3, kRows, 3);
    book->SetPattern(1, 0x00FFFF, 0xFFFFFF);
    book->SetSelection(1, kTextCols + 1, kRows, kCols);
    book->SetNumberFormat(QStringLiteral("0.00"));
    book->SetActiveCell(1, 1);
    return book;
}

double writeOwn(TF1BookNew &book, const QString &path)
{
    const auto t0 = std::chrono::steady_clock::now();
    TorvF1ExportXLSX x(book, path, false);
    x.Run();
    return msSince(t0);
}

#ifdef ORV_HAVE_XLSXWRITER
double writeAnchor(const QString &path)
{
    const auto t0 = std::chrono::steady_clock::now();
    // The converted texts are kept between calls, so later calls write from ready bytes.
    static std::vector<QByteArray> utf8;
    if (utf8.empty())
        for (const QString &s : texts())
            utf8.push_back(s.toUtf8());
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = path.toUtf8();
    lxw_workbook *wb = workbook_new_opt(name.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(wb, "Sheet1");
    lxw_format *plain = workbook_add_format(wb);
    // Font and size are set on each format, plain included, because the library would otherwise
    // use its own default font instead of Arial 10.
    format_set_font_name(plain, "Arial");
    format_set_font_size(plain, 10);
    lxw_format *bold = workbook_add_format(wb);
    format_set_font_name(bold, "Arial");
    format_set_font_size(bold, 10);
    format_set_bold(bold);
    lxw_format *framed = workbook_add_format(wb);
    format_set_font_name(framed, "Arial");
    format_set_font_size(framed, 10);
    format_set_border(framed, LXW_BORDER_THIN);
    lxw_format *filled = workbook_add_format(wb);
    format_set_font_name(filled, "Arial");
    format_set_font_size(filled, 10);
    format_set_pattern(filled, LXW_PATTERN_SOLID);
    // The library reads colours as RGB. This is the yellow that reportBook passes as 0x00FFFF,
    // with red in the low byte.
    format_set_fg_color(filled, 0xFFFF00);
    lxw_format *numbers = workbook_add_format(wb);
    format_set_font_name(numbers, "Arial");
    format_set_font_size(numbers, 10);
    format_set_num_format(numbers, "0.00");
    // Indexed by text column, so the order has to match the selections in reportBook: bold,
    // framed, filled, then two plain columns.
    lxw_format *textFormats[kTextCols] = {bold, framed, filled, plain, plain};
    // Rows must be written in ascending order, since constant-memory mode can't go back to an
    // earlier one.
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kTextCols; ++c)
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                   utf8[size_t((r * 7 + c * 13) % utf8.size())].constData(), textFormats[c]);
        for (int c = kTextCols; c < kCols; ++c)
            worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), number(r, c), numbers);
    }
    // Until this call the file isn't complete, so it has to come before the clock is read.
    workbook_close(wb);
    return msSince(t0);
}
#endif

void BM_F1TraversalXlsxSideBySide(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::unique_ptr<TF1BookNew> book = reportBook();
    std::vector<double> own, anchor;
    for (auto _ : state) {
        own.push_back(writeOwn(*book, dir.filePath(QStringLiteral("own.xlsx"))));
#ifdef ORV_HAVE_XLSXWRITER
        anchor.push_back(writeAnchor(dir.filePath(QStringLiteral("anchor.xlsx"))));
#endif
    }
    ReportSideBySide(state, own, anchor, "own_ms", "anchor_ms");
}
BENCHMARK(BM_F1TraversalXlsxSideBySide)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace bench_f1traversal_cpp

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
