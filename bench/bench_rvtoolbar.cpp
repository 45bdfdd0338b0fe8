// 10,000 caret moves through a styled document of 200 paragraphs with the
// rich-text toolbar bound (the style list, font boxes and check states
// follow every move), beside the same moves in the same editor unbound.
#include "bench/sidebyside.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/messaging/styles/stylescenter.h"
#include "orv_lib/messaging/ui/richedit2.h"
#include "orv_lib/messaging/ui/rvtoolbar.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgroots.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>

namespace bench_rvtoolbar_cpp {

// Finds what a bound toolbar adds to caret movement. The setup registers the configuration, stores
// eight common styles and builds a document whose words differ in size and weight. Each pass then
// runs the same moves twice in the same editor, first with the toolbar attached and then detached,
// so the difference between the two times is the toolbar's work.
constexpr int Paragraphs = 200;
constexpr int Moves = 10000;

// Without a signed-in user: the private styles' entry only.
class TBenchToolBar : public TRVToolBar
{
public:
    using TRVToolBar::TRVToolBar;

protected:
    void AddStyleListCommands() override { cmbStyles->addItem(QStringLiteral("..."), StyleListEditPrivate); }
};

double MsSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

void CaretMovesSideBySide(benchmark::State &state)
{
    QTemporaryDir profile;
    // The settings path is pointed at a temporary directory before the configuration units start.
    KrnEnv().UserProfilePath = profile.path() + QLatin1Char('/');
    InitCommonConfigUnit();
    RegisterStylesConfig();
    DefineSettingsRights(nullptr);
    TCfgNode *group = TStylesCenter::CommonStyles();
    auto *props = static_cast<TDynamicGroupEditProps *>(group->EditProps());
    for (int i = 0; i < 8; ++i) {
        TCfgNode *s = props->AddChild(group, QString(), QStringLiteral("Style %1").arg(i));
        // Style 3, for example, gets the text "Liberation Sans#12#1#0#0#0#120#204".
        s->GetNode(QStringLiteral("Font"))->SetAsString(QStringLiteral("Liberation Sans#%1#%2#0#0#0#%3#204")
                                                            .arg(9 + i)
                                                            .arg(i % 2)
                                                            .arg(i * 40));
    }
    group->Apply(true);

    QWidget host;
    TRichEdit2 edit(&host);
    QTextCursor c(edit.document());
    for (int p = 0; p < Paragraphs; ++p) {
        // A new document already has one empty block, so inserting before the first paragraph
        // would give 201.
        if (p > 0)
            c.insertBlock();
        for (int k = 0; k < 4; ++k) {
            TTextStyleInfo s;
            s.FontName = QStringLiteral("Liberation Sans");
            s.Size = 9 + (p + k) % 8;
            s.Bold = k % 2;
            const int no = edit.Style().FindOrAddTextStyle(s);
            c.insertText(QStringLiteral("word%1 ").arg(k), s.CharFormat(no));
        }
    }
    // characterCount includes the final paragraph separator; with 25 characters per paragraph,
    // length is 200 * 25 - 1 = 4999.
    const int length = edit.document()->characterCount() - 1;
    TBenchToolBar bar(nullptr, true, true);
    // host is on the stack and outlives bar, which is declared later and leaves its parent when
    // destroyed.
    bar.setParent(&host);
    const auto moves = [&] {
        QTextCursor at(edit.document());
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < Moves; ++i) {
            // A step of 37 is one paragraph plus 12 characters, so a move lands in another
            // paragraph. Past the end it wraps: move 136 gives 5032 % 4999 = 33.
            at.setPosition((i * 37) % length);
            edit.setTextCursor(at);
        }
        return MsSince(t);
    };
    std::vector<double> own, anchor;
    for (auto _ : state) {
        // Attaching and detaching happen outside moves(), so their cost is not timed.
        bar.SetEdit(&edit);
        own.push_back(moves());
        bar.SetEdit(nullptr);
        anchor.push_back(moves());
    }
    state.counters["moves"] = Moves;
    ReportSideBySide(state, own, anchor, "bound_ms", "unbound_ms");
    // Runs while the temporary profile directory still exists, as that is removed when the
    // function returns.
    FinalizeAllConfig();
}
BENCHMARK(CaretMovesSideBySide)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace bench_rvtoolbar_cpp

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
