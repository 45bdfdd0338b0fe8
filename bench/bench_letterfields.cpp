// Rendering a letter of 1,000 field items in letter mode (each tag parsed,
// its worker found among 20 and its value written as protected text),
// beside parsing the same 1,000 tags and asking the worker for the value
// alone.
#include "bench/sidebyside.h"
#include "orv_lib/messaging/letters/letterfields.h"
#include "orv_lib/messaging/ui/richedit2.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>

namespace bench_letterfields_cpp {

constexpr int Fields = 1000;

// A worker with cheap, predictable answers, so the time measured goes to parsing, lookup and text
// work. GetValue joins the context and the first data string: context 3 and first string 25 give
// "3:25". It needs at least one data string, which the tags made by tag() supply.
class TWorker : public TLetterFieldWorker
{
public:
    explicit TWorker(int n) : name_(QStringLiteral("Field%1").arg(n)) {}
    bool Edit(TStrings &) override { return false; }
    QString GetCaption() override { return name_; }
    QString GetName() override { return name_; }
    QString GetDisplayText(const TStrings &Data) override { return name_ + Data.CommaText(); }
    QString GetValue(int Context, const TStrings &Data) override
    {
        return QString::number(Context) + QLatin1Char(':') + Data.Strings(0);
    }

private:
    QString name_;
};

QString tag(int i)
{
    // The worker number wraps at 20 while the data keeps the full index: tag(25) is
    // ##Field##::Field5##Data##::25,"x y".
    return QStringLiteral("##Field##::Field%1##Data##::%2,\"x y\"").arg(i % 20).arg(i);
}

double MsSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

void RenderSideBySide(benchmark::State &state)
{
    // Registers Field0 to Field19, the names tag() can produce, before the text that refers to
    // them is loaded.
    for (int i = 0; i < 20; ++i)
        LetterFieldWorkers().Add(std::make_unique<TWorker>(i));
    QString rtf = QStringLiteral("{\\rtf1\\ansi ");
    QStringList tags;
    for (int i = 0; i < Fields; ++i) {
        tags << tag(i);
        rtf += QStringLiteral("Item {\\protect ") + tags.last() + QStringLiteral("} ");
        if (i % 10 == 9)
            rtf += QStringLiteral("\\par ");
    }
    rtf += u'}';
    TRichEdit2 edit;
    // The loop flips this before each pass, so the first timed pass runs with 0, and the 20 passes
    // split into ten of each mode.
    edit.LetterMode = 1;
    edit.LetterContext = 3;
    edit.LoadRtf(rtf);
    // Without this, each pass would add its replacements to the undo history, and memory would
    // grow from pass to pass.
    edit.document()->setUndoRedoEnabled(false);
    std::vector<double> own, anchor;
    for (auto _ : state) {
        // Template and letter mode in turn: every field gets a new text.
        edit.LetterMode = quint8(1 - edit.LetterMode);
        QElapsedTimer t;
        t.start();
        // characterCount includes the closing paragraph separator, hence the minus one. It is read
        // anew in each pass because the rendered text may change length.
        edit.ItemsInserted(0, edit.document()->characterCount() - 1);
        own.push_back(MsSince(t));
        t.restart();
        for (const QString &g : tags) {
            // The context 3 matches edit.LetterContext, so both sides ask the workers for the same
            // values.
            TLetterFieldParser p(3, g);
            benchmark::DoNotOptimize(p.GetValue());
        }
        anchor.push_back(MsSince(t));
    }
    state.counters["fields"] = Fields;
    ReportSideBySide(state, own, anchor, "render_ms", "parse_value_ms");
    LetterFieldWorkers().Clear();
}
BENCHMARK(RenderSideBySide)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace bench_letterfields_cpp

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin while it is being
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
