// Colouring a formula of 2,000 lines in the formula editor's memo, side by
// side with the formula scanner alone over the same text in the same run
// (the target: within twice the scanner's time).
#include "orv_lib/common/lists/lists.h"
#include "orv_lib/expr/exprexec.h"
#include "orv_lib/expr/ui/formulaeditor.h"

#include "bench/sidebyside.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextDocumentLayout>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace bench_formulacolour_cpp {

// Lines of references, texts, function names and plain words.
QString formula(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("IIF(LEN({Cache.NAME_%1}) > 0, SUBSTR('line %1 text', 1, 4), "
                               "CalcExpressions({Doc.F%1}) + value_%1 * 2) +\n")
                    .arg(i);
    return text + QStringLiteral("0");
}

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

} // namespace bench_formulacolour_cpp

static void BM_Colour2000LinesSideBySide(benchmark::State &state)
{
    using namespace bench_formulacolour_cpp;
    const QString text = formula(2000);
    BuildFunctionNameList(false);
    TStringList names;
    names.SetSorted(true);
    names.SetDuplicates(dupIgnore);
    for (const char *n : {"IIF", "LEN", "SUBSTR", "CalcExpressions"})
        names.Add(QLatin1String(n));
    std::vector<double> own, anchor, ranges;
    int coloured = 0;
    for (auto _ : state) {
        {
            // The memo's document with its text, coloured from scratch.
            QTextDocument doc;
            // As in the memo: the plain-text layout of QPlainTextEdit.
            doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
            doc.setPlainText(text);
            QElapsedTimer t0;
            t0.start();
            TFormulaHighlighter h(&doc, &names);
            h.rehighlight();
            own.push_back(msSince(t0));
            coloured = int(doc.lastBlock().layout()->formats().size() + doc.firstBlock().layout()->formats().size());
        }
        {
            QElapsedTimer t0;
            t0.start();
            benchmark::DoNotOptimize(TFormulaHighlighter::ColourRanges(text, QStringLiteral("{"), &names));
            ranges.push_back(msSince(t0));
        }
        {
            QElapsedTimer t0;
            t0.start();
            QStringList tokens;
            TEditorUtils::TokenizeQuiet(text, QStringLiteral("{"), QStringLiteral("'"), tokens,
                                        [](QString &, int, int) { return true; });
            benchmark::DoNotOptimize(tokens);
            anchor.push_back(msSince(t0));
        }
    }
    state.counters["lines"] = 2000;
    // The scan and classification alone, without the document's formats.
    state.counters["pieces_ms"] = MedianOf(ranges);
    state.counters["pieces_first_last"] = coloured;
    ReportSideBySide(state, own, anchor, "colour_ms", "tokenize_ms");
}
BENCHMARK(BM_Colour2000LinesSideBySide)->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
