// Cost of writing output lines into sheet rows: 100,000 band lines of 10
// cell records each processed into a sheet (template row copied, height,
// cells), side by side with setting the same cells and row heights
// directly in a workbook in the same run.
#include "orv_lib/rgen_lib/bands/propertybag.h"
#include "orv_lib/rgen_lib/ui/book/f1lines.h"
#include "bench/sidebyside.h"

#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace bench_f1lines_cpp {

// The band lines are prepared once as text, then each iteration writes them into a new book
// through TF1LineProcessor and, separately, sets similar cells directly in another new book.
// cellText supplies the cell contents on both sides, so the two ways handle the same values. The
// two series of times end in ReportSideBySide.
constexpr int kLines = 100000;
constexpr int kCells = 10;

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

QString cellText(int line, int cell)
{
    return cell % 2 ? QStringLiteral("Пациент %1").arg(line % 5000) : QString::number(line * 10 + cell);
}

void BandLines(benchmark::State &state)
{
    TF1BookNew tpl;
    tpl.SetEntry(1, 1, QStringLiteral("RepDATA"));
    tpl.SetRowHeight(1, 255);
    // Columns 2 to 11 of the template row get the border; column 1 holds the RepDATA label.
    tpl.SetSelection(1, 2, 1, kCells + 1);
    tpl.SetBorder(-1, 1, 1, 1, 1, 0, -1, 0, 0, 0, 0);
    TPropertyBag bag;
    bag.SetValue(QStringLiteral("TSR"), TPropertyBag::pkNumber, 1, {});
    bag.SetValue(QStringLiteral("TER"), TPropertyBag::pkNumber, 1, {});
    bag.SetValue(QStringLiteral("H"), TPropertyBag::pkArrayElement, 15, {}, 0);
    QString props = bag.AsText();
    // The property text stands between quotes at the head of the line, so its own quotes need a
    // backslash.
    props.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    const QString head = QLatin1Char('"') + props + QStringLiteral("\" ;");
    QStringList lines;
    lines.reserve(kLines);
    for (int l = 0; l < kLines; ++l) {
        QString line = head;
        // Both arguments go into one arg() call, so a percent sign in a cell's text can't be taken
        // for a placeholder.
        for (int c = 0; c < kCells; ++c)
            line += QStringLiteral("0;%1;0;0;00;0,00;\"%2\";").arg(QString::number(c + 1), cellText(l, c));
        lines << line;
    }
    std::vector<double> own, anchor;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        {
            // The inner block puts creating and destroying the book inside the time, as in the
            // second half.
            TF1BookNew out;
            TF1OutputState st;
            TF1LineProcessor p(out, tpl, st);
            for (const QString &line : lines)
                p.ProcessLine(line);
            benchmark::DoNotOptimize(out.LastRow());
        }
        own.push_back(msSince(t0));

        t0 = std::chrono::steady_clock::now();
        {
            TF1BookNew out;
            for (int l = 0; l < kLines; ++l) {
                out.SetRowHeight(l + 1, 300);
                for (int c = 0; c < kCells; ++c)
                    out.SetEntry(l + 1, c + 2, cellText(l, c));
            }
            benchmark::DoNotOptimize(out.LastRow());
        }
        anchor.push_back(msSince(t0));
    }
    ReportSideBySide(state, own, anchor, "lines_ms", "book_ms");
}

} // namespace bench_f1lines_cpp

BENCHMARK(bench_f1lines_cpp::BandLines)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
