// Cost of exporting a list grid into a workbook file: a grid of 5 text and
// 5 number columns, side by side with writing the same cells straight into
// a workbook and the workbook to a file in the same run (the grid walk,
// wrapping and conversion against the writing).  An Excel 97-2003 sheet
// holds 65,536 rows, so the workbook runs take 65,000 rows; tab text takes
// 100,000.
#include "orv_lib/common/app/progressint.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/rgen_lib/ui/book/gridexport.h"
#include "bench/sidebyside.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace bench_gridexport_cpp {

// Fills a client data set with generated rows, then in each round times exporting it through a
// bound grid and writing the same cells straight into a new workbook. Both sides use the same
// format code and the same value functions, textOf and numberOf. The data set and the grid are
// built once, outside the timed spans, and the times go to ReportSideBySide as two lists.
constexpr int kTextCols = 5;
constexpr int kCols = 10;

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Does nothing on each report, so no display cost enters the export time, and never asks for a
// stop.
class NoProgress : public IProgress
{
public:
    void SetMessage(const QString &) override {}
    void SetMax(int) override {}
    void SetPosition(int) override {}
    void StepIt() override {}
    void GetBounds(QRect &) const override {}
    void SetBounds(const QRect &) override {}
    bool IsStopRequested() override { return false; }
    void ShowProgress(const QString &, int) override {}
    void Close() override {}
};

// The row is taken modulo 5000, so texts repeat: rows 1 and 5001 read alike within a column.
QString textOf(int row, int col)
{
    return QStringLiteral("Пациент %1 отд %2").arg(QString::number(row % 5000), QString::number(col));
}

// Row 3, column 7 gives 37.25; the quarter is exact in binary and keeps every number from being
// whole.
double numberOf(int row, int col)
{
    return row * 10 + col + 0.25;
}

void GridToFile(benchmark::State &state)
{
    const int kRows = int(state.range(0));
    const int format = int(state.range(1));
    TClientDataSet ds;
    for (int c = 0; c < kCols; ++c)
        ds.FieldDefs().Add(QStringLiteral("F%1").arg(c), c < kTextCols ? ftString : ftFloat, 40);
    ds.CreateDataSet();
    ds.DisableControls();
    for (int r = 0; r < kRows; ++r) {
        QVariantList values;
        for (int c = 0; c < kCols; ++c)
            values << (c < kTextCols ? QVariant(textOf(r, c)) : QVariant(numberOf(r, c)));
        ds.AppendRecord(values);
    }
    ds.EnableControls();
    ds.First();
    TDataSource src;
    src.SetDataSet(&ds);
    TPowerDBGrid grid;
    for (int c = 0; c < kCols; ++c) {
        TColumn *column = grid.Columns()->Add();
        column->SetFieldName(QStringLiteral("F%1").arg(c));
        column->SetWidth(150);
    }
    grid.SetDataSource(&src);
    QTemporaryDir dir;
    std::vector<double> own, anchor;
    NoProgress progress;
    for (auto _ : state) {
        // Both paths stay the same, so from the second round on each side finds its earlier file
        // in place.
        const QString gridFile = dir.filePath(QStringLiteral("grid.out"));
        auto t0 = std::chrono::steady_clock::now();
        ExportGridToBook(&grid, nullptr, gridFile, format, progress);
        own.push_back(msSince(t0));

        const QString bookFile = dir.filePath(QStringLiteral("book.out"));
        t0 = std::chrono::steady_clock::now();
        {
            // The block closes before the time is taken, so making and destroying the book count
            // in the anchor.
            TF1BookNew book;
            // Cells count from 1 and row 1 holds the field names, so data row 0, column 0 goes to
            // cell (2, 1).
            for (int c = 1; c <= kCols; ++c)
                book.SetEntry(1, c, QStringLiteral("F%1").arg(c - 1));
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kCols; ++c) {
                    if (c < kTextCols)
                        book.SetEntry(r + 2, c + 1, textOf(r, c));
                    else
                        book.SetNumber(r + 2, c + 1, numberOf(r, c));
                }
            book.Write(bookFile, format);
        }
        anchor.push_back(msSince(t0));
        // Sizes are in millions of bytes; each round overwrites them, so the last round's files
        // are reported.
        state.counters["grid_file_mb"] = QFileInfo(gridFile).size() / 1e6;
        state.counters["book_file_mb"] = QFileInfo(bookFile).size() / 1e6;
    }
    grid.SetDataSource(nullptr);
    ReportSideBySide(state, own, anchor, "export_ms", "book_ms");
}

} // namespace bench_gridexport_cpp

BENCHMARK(bench_gridexport_cpp::GridToFile)
    ->Args({65000, F1FileExcel5})
    ->Args({100000, F1FileTabbedText})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    // Must come before QApplication is made, as the platform is chosen in its constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
