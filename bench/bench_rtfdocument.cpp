// Rich text of about 1 MiB (text in several fonts and colours, 200 links,
// 20 tables) loaded into a QTextDocument and saved as RTF, beside Qt's own
// HTML import and export of the same document (setHtml of the loaded
// document's toHtml, and toHtml), and the document's plain text beside
// QTextDocument::toPlainText.
#include "bench/sidebyside.h"
#include "orv_lib/platform/rtf/ui/rtfdocument.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextDocument>

namespace bench_rtfdocument_cpp {

// The sample: paragraphs of Cyrillic and Latin text cycling through four
// fonts, five colours, bold and italic runs; a link every 1/200 of the way
// and a 4 x 3 table every 1/20.
QString sample()
{
    // The leading semicolon of the colour table makes entry 0 the default colour, so the indexes 0
    // to 5 used by the runs are all defined, as are fonts 0 to 3.
    QString r = QStringLiteral("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 Arial;}"
                               "{\\f1\\fcharset204 Times New Roman;}{\\f2\\fcharset0 Courier New;}"
                               "{\\f3\\fcharset204 Tahoma;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;"
                               "\\red0\\green0\\blue255;\\red128\\green0\\blue128;\\red255\\green255\\blue0;}\r\n");
    const QString words = QStringLiteral("\\'cf\\'f0\\'e8\\'ec\\'e5\\'f0 \\'f2\\'e5\\'ea\\'f1\\'f2\\'e0 patient record ");
    // Counted in characters, which equal bytes here because the RTF is plain ASCII. The size is
    // tested once per paragraph, so the sample ends slightly above 1,048,576.
    const qsizetype target = 1 << 20;
    int paragraph = 0, links = 0, tables = 0;
    while (r.size() < target) {
        const int p = paragraph++;
        // \pard drops the settings of the paragraph before, including the \intbl left by a table.
        // Indents cycle through 0, 360 and 720 twips, and paragraphs 1, 5, 9 and so on are
        // centred.
        r += QStringLiteral("\\pard\\li%1%2").arg((p % 3) * 360).arg(p % 4 == 1 ? QStringLiteral("\\qc") : QString());
        for (int run = 0; run < 6; ++run) {
            // The braces keep each run's format to itself. Sizes are in half points, so 18, 20 and
            // 22 mean 9, 10 and 11 pt. Paragraph 1, run 2 gets font 3, size 22, colour 3 and bold.
            r += QStringLiteral("{\\f%1\\fs%2\\cf%3%4%5 ")
                     .arg((p + run) % 4)
                     .arg(18 + 2 * (run % 3))
                     .arg((p + run) % 6)
                     .arg(run == 2 ? QStringLiteral("\\b") : QString())
                     .arg(run == 4 ? QStringLiteral("\\i") : QString());
            r += words;
            r += words;
            r += u'}';
        }
        // Link n + 1 waits until the text has passed n * 5242 characters, so the first paragraph
        // gets a link at once. The last threshold, 199 * 5242 = 1,043,158, lies below the target,
        // which leaves room for all 200.
        if (links < 200 && r.size() > target / 200 * links) {
            // One arg call replaces every %1, so the target, the hint and the visible text carry
            // the same number.
            r += QStringLiteral("{\\field{\\*\\fldinst HYPERLINK \"message://%1\" \\\\o \"\\'d1\\'ee\\'ee\\'e1\\'f9\\'e5\\'ed"
                                "\\'e8\\'e5 %1\"}{\\fldrslt{\\ul\\cf3 \\'d1\\'f1\\'fb\\'eb\\'ea\\'e0 %1}}}")
                     .arg(++links);
        }
        r += QStringLiteral("\\par\r\n");
        if (tables < 20 && r.size() > target / 20 * tables) {
            ++tables;
            for (int row = 0; row < 4; ++row) {
                r += QStringLiteral("\\trowd\\trgaph90");
                // \cellx gives the right edge of a cell, not its width: 2000, 4000 and 6000 twips
                // make three equal columns.
                for (int c = 1; c <= 3; ++c)
                    r += QStringLiteral("\\clbrdrt\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15\\clcbpat5\\cellx%1").arg(c * 2000);
                r += QStringLiteral("\r\n\\pard\\intbl");
                for (int c = 0; c < 3; ++c)
                    r += QStringLiteral(" \\'ff\\'f7\\'e5\\'e9\\'ea\\'e0 %1.%2\\cell").arg(row).arg(c);
                r += QStringLiteral("\\row\r\n");
            }
        }
    }
    return r + QStringLiteral("}");
}

double MsSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

struct TSample {
    QString rtf = sample();
    QTextDocument doc;
    TRVStyle sheet;
    QString html;
    TSample()
    {
        LoadRtfDocument(doc, sheet, rtf);
        // Taken from the loaded document, so setHtml later parses the same content in Qt's own
        // HTML.
        html = doc.toHtml();
    }
};

TSample &shared()
{
    // Built on the first call, which the benchmarks make before their timed loops. That call has
    // to come after main has created the QGuiApplication, since loading the document works with
    // fonts.
    static TSample s;
    return s;
}

void LoadSideBySide(benchmark::State &state)
{
    TSample &s = shared();
    std::vector<double> own, anchor;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        {
            QTextDocument d;
            TRVStyle sheet;
            LoadRtfDocument(d, sheet, s.rtf);
            // Read inside the block, so creating the document and sheet is timed but destroying
            // them is not; the anchor below is measured the same way.
            own.push_back(MsSince(t));
        }
        t.restart();
        {
            QTextDocument d;
            d.setHtml(s.html);
            anchor.push_back(MsSince(t));
        }
    }
    state.counters["rtf_kib"] = double(s.rtf.size()) / 1024;
    ReportSideBySide(state, own, anchor, "own_ms", "sethtml_ms");
}
BENCHMARK(LoadSideBySide)->Unit(benchmark::kMillisecond)->Iterations(5);

void SaveSideBySide(benchmark::State &state)
{
    TSample &s = shared();
    std::vector<double> own, anchor;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The returned value is a temporary that is gone before the clock is read, so freeing it
        // counts here and in the toHtml line alike.
        benchmark::DoNotOptimize(SaveRtfDocument(s.doc, s.sheet));
        own.push_back(MsSince(t));
        t.restart();
        benchmark::DoNotOptimize(s.doc.toHtml());
        anchor.push_back(MsSince(t));
    }
    ReportSideBySide(state, own, anchor, "own_ms", "tohtml_ms");
}
BENCHMARK(SaveSideBySide)->Unit(benchmark::kMillisecond)->Iterations(5);

void PlainTextSideBySide(benchmark::State &state)
{
    TSample &s = shared();
    std::vector<double> own, anchor;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(DocumentPlainText(s.doc));
        own.push_back(MsSince(t));
        t.restart();
        benchmark::DoNotOptimize(s.doc.toPlainText());
        anchor.push_back(MsSince(t));
    }
    ReportSideBySide(state, own, anchor, "own_ms", "toplaintext_ms");
}
BENCHMARK(PlainTextSideBySide)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace bench_rtfdocument_cpp

int main(int argc, char **argv)
{
    // Has to precede the QGuiApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
