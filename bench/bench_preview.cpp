// Printing a report sheet page by page: 100,000 rows x 8 columns of texts
// with grid lines cut into A4 pages and printed by the workbook preview part
// into a QPdfWriter, against a bare loop drawing the same cell texts and
// grid lines with QPainter on a QPdfWriter with the same page breaks.
#include "bench/sidebyside.h"

#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/sheet/render.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/preview/orvpreview.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QPageLayout>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Fills a workbook with texts, lets the preview part cut it into pages, and times printing those
// pages against drawing them by hand. A stand-alone printer source supplies the paper sizes, so no
// real printer is needed. The hand-written loop takes its page breaks from the part and its texts
// from a copy kept beside the book. Fonts, margins and cell sizes are set separately in that loop,
// so a change to the page settings has to be made there too.
constexpr int kRows = 100000;
constexpr int kCols = 8;
constexpr int kDpi = 600;

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// One printer with an A4 sheet at kDpi without unprintable margins.
class TBenchPrinter : public IPrinterSource
{
public:
    QStringList PrinterNames() override { return {QStringLiteral("Bench")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Bench"); }
    TPrinterPapers Papers(const QString &) override
    {
        TPrinterPapers p;
        p.Opened = true;
        // Names the entry with the same id in the paper list below.
        p.CurrentPaperId = 9;
        p.Rotation = 90;
        p.Papers = {{9, QStringLiteral("A4")}};
        return p;
    }
    bool MeasurePaper(const QString &, int, TPaperMetrics &m) override
    {
        // Millimetres to dots, multiplying before the integer division to keep precision: 210 x
        // 600 x 10 / 254 gives 4960, and 297 gives 7015 for the height.
        m.PhysicalWidth = m.HorzRes = 210 * kDpi * 10 / 254;
        m.PhysicalHeight = m.VertRes = 297 * kDpi * 10 / 254;
        m.PixelsPerInchX = m.PixelsPerInchY = kDpi;
        return true;
    }
    bool WithPaperDevice(const QString &, int, const std::function<void(QPagedPaintDevice &)> &) override
    {
        // No paint device is offered here; the benchmark hands the part its own PDF writer through
        // PrintDC.
        return false;
    }
};

// Used for both outputs, so they share resolution, paper and zero writer margins; the sheet
// margins are added by the drawing side.
void openPdf(QPdfWriter &pdf)
{
    pdf.setResolution(kDpi);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
}

void BM_PrintSheetToPdfSideBySide(benchmark::State &state)
{
    // Installed before the page settings and the part are made, and taken away again at the end of
    // the benchmark.
    SetPrinterSource(std::make_unique<TBenchPrinter>());
    TF1BookNew book;
    std::vector<QString> texts;
    texts.reserve(size_t(kRows) * kCols);
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c) {
            // Stored row by row, so the text of row r and column c is at (r - 1) * 8 + (c - 1):
            // row 3, column 2 is at 17.
            texts.push_back(QStringLiteral("Cell ") + QString::number(r) + QLatin1Char(':') + QString::number(c));
            book.SetEntry(r, c, texts.back());
        }
    book.SetPrintGridLines(true);
    TReportPageInfo page;
    page.SetPrinterName(QStringLiteral("Bench"));
    page.SetLeftMargin(1.5);
    page.SetRightMargin(1);
    page.SetTopMargin(1.5);
    page.SetBottomMargin(1.5);
    TF1PreviewPart part(page, &book);
    // The page breaks are copied once, before timing, for the bare loop to follow.
    const std::vector<TF1Page> pages = part.Pages;

    QTemporaryDir dir;
    const QString ownPath = dir.filePath(QStringLiteral("own.pdf")), barePath = dir.filePath(QStringLiteral("bare.pdf"));
    std::vector<double> own, anchor;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        {
            // The writer lives in an inner block so that it is destroyed, and the file finished,
            // before the time is taken.
            QPdfWriter pdf(ownPath);
            openPdf(pdf);
            part.PrintDC = &pdf;
            part.Print();
            // Cleared before the writer goes out of scope, so the part is not left pointing at a
            // dead object.
            part.PrintDC = nullptr;
        }
        own.push_back(msSince(t0));

        t0 = std::chrono::steady_clock::now();
        {
            QPdfWriter pdf(barePath);
            openPdf(pdf);
            // Declared after the writer and so destroyed before it, which ends the painting while
            // the device still exists.
            QPainter p(&pdf);
            QFont font(QStringLiteral("Liberation Sans"));
            font.setPointSizeF(10);
            p.setFont(font);
            QPen grid(QColor(0xC0, 0xC0, 0xC0));
            grid.setWidthF(kDpi / 96.0 * 0.75);
            // Sheet sizes count 1440 units to the inch, so 240 units become 100 dots at 600 dpi.
            const double unit = kDpi / 1440.0;
            const double w = TF1BookNew::kDefaultColWidth * unit, h = TF1BookNew::kDefaultRowHeight * unit;
            // The same 1.5 as the page's left and top margins, turned into about 354 dots.
            const double left = 1.5 / 2.541 * kDpi, top = 1.5 / 2.541 * kDpi;
            bool first = true;
            for (const TF1Page &pg : pages) {
                // The writer already starts on a page, so a new one is asked for only between
                // pages.
                if (!first)
                    pdf.newPage();
                first = false;
                double y = top;
                for (int r = pg.StartRow; r <= pg.EndRow; ++r, y += h) {
                    p.setPen(grid);
                    const double right = left + (pg.EndColumn - pg.StartColumn + 1) * w;
                    // Each row draws its bottom line and each cell its right edge; the neighbours'
                    // lines close the other sides.
                    p.drawLine(QPointF(left, y + h), QPointF(right, y + h));
                    for (int c = pg.StartColumn; c <= pg.EndColumn; ++c)
                        p.drawLine(QPointF(left + (c - pg.StartColumn + 1) * w, y),
                                   QPointF(left + (c - pg.StartColumn + 1) * w, y + h));
                    p.setPen(Qt::black);
                    for (int c = pg.StartColumn; c <= pg.EndColumn; ++c)
                        p.drawText(QRectF(left + (c - pg.StartColumn) * w + 2, y, w - 4, h),
                                   Qt::AlignLeft | Qt::AlignBottom, texts[size_t(r - 1) * kCols + size_t(c - 1)]);
                }
            }
        }
        anchor.push_back(msSince(t0));
    }
    ReportSideBySide(state, own, anchor, "own_ms", "bare_ms");
    state.counters["pages"] = double(pages.size());
    // Both files are written anew each round, so the sizes are those of the last one.
    state.counters["own_kb"] = double(QFileInfo(ownPath).size()) / 1024;
    state.counters["bare_kb"] = double(QFileInfo(barePath).size()) / 1024;
    SetPrinterSource(nullptr);
}
BENCHMARK(BM_PrintSheetToPdfSideBySide)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Painting needs a GUI application; no window is shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen while this object is built, so the variable must be set before
    // it.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
