// The data-aware rich-text editor scrolled through 1,000 records of 20 KB
// RTF bodies (each body read into the editor's document on scroll, its
// styles added to the editor's sheet as needed), beside reading the same
// texts with the RTF reader into a bare document with its style sheet.
#include "bench/sidebyside.h"
#include "orv_lib/messaging/ui/dbrichedit2.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtf/ui/rtfdocument.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>

namespace bench_dbrichedit2_cpp {

constexpr int Records = 1000;

// A body of about 20 KB: paragraphs of Cyrillic and Latin runs in three
// fonts and a colour that changes from record to record, a link and a
// small table.
QString body(int record)
{
    QString r = QStringLiteral("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 Arial;}"
                               "{\\f1\\fcharset204 Times New Roman;}{\\f2\\fcharset0 Courier New;}}"
                               "{\\colortbl;\\red%1\\green0\\blue0;\\red0\\green128\\blue0;}\r\n")
                    .arg(record % 256);
    const QString words = QStringLiteral("\\'cf\\'f0\\'e8\\'ec\\'e5\\'f0 \\'f2\\'e5\\'ea\\'f1\\'f2\\'e0 patient record ");
    int p = 0;
    while (r.size() < 20 * 1024) {
        r += QStringLiteral("\\pard\\li%1 ").arg((p % 3) * 360);
        for (int run = 0; run < 4; ++run)
            r += QStringLiteral("{\\f%1\\fs%2\\cf%3%4 ").arg((p + run) % 3).arg(18 + 2 * (run % 3)).arg(run % 3)
                     .arg(run == 1 ? QStringLiteral("\\b") : QString()) + words + u'}';
        if (p == 3)
            r += QStringLiteral("{\\field{\\*\\fldinst HYPERLINK \"message://%1\"}{\\fldrslt{\\ul link %1}}}").arg(record);
        r += QStringLiteral("\\par\r\n");
        if (p == 6)
            for (int row = 0; row < 2; ++row)
                r += QStringLiteral("\\trowd\\cellx2000\\cellx4000\r\n\\pard\\intbl a%1\\cell b%1\\cell\\row\r\n").arg(row);
        ++p;
    }
    return r + u'}';
}

double MsSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

void ScrollSideBySide(benchmark::State &state)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("BODY"), ftMemo);
    ds.CreateDataSet();
    QStringList bodies;
    for (int i = 0; i < Records; ++i) {
        bodies << body(i);
        ds.AppendRecord({i + 1, bodies.last()});
    }
    TDataSource source;
    source.SetDataSet(&ds);
    std::vector<double> own, anchor;
    QString shown, read;
    for (auto _ : state) {
        ds.First();
        QElapsedTimer t;
        t.start();
        {
            TDBRichEdit2 edit;
            edit.SetDataSource(&source);
            edit.SetDataField(QStringLiteral("BODY"));
            while (!ds.Eof())
                ds.Next();
            own.push_back(MsSince(t));
            shown = edit.toPlainText();
        }
        t.restart();
        {
            QTextDocument doc;
            TRVStyle sheet;
            for (const QString &b : bodies)
                LoadRtfDocument(doc, sheet, b);
            anchor.push_back(MsSince(t));
            read = doc.toPlainText();
        }
    }
    // Both end with the last body.
    state.counters["same_text"] = shown == read && !shown.isEmpty();
    state.counters["records"] = Records;
    state.counters["body_kib"] = double(bodies.first().size()) / 1024;
    ReportSideBySide(state, own, anchor, "editor_ms", "reader_ms");
}
BENCHMARK(ScrollSideBySide)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace bench_dbrichedit2_cpp

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
