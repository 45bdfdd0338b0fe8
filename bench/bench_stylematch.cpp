// The style at the caret: FindStyleFor over 100 common styles for 10,000
// caret positions, beside a plain loop that compares the same properties
// with fonts decoded once.  Target: within 2x of the plain loop (the style
// nodes are decoded only after the configuration changed, not on every
// call).
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/messaging/styles/stylescenter.h"
#include "orv_lib/proto/config/cfgroots.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include "bench/sidebyside.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <vector>

namespace bench_stylematch {

// Styles take their font by i % 5 and carets by (i * 7) % 5, so both draw on the same five names.
const char *const fontNames[] = {"Arial", "Times New Roman", "Courier New", "Tahoma", "Verdana"};

struct Fixture {
    QTemporaryDir dir;
    std::vector<TStyleProps> carets;
    std::vector<TDecodedStyle> decoded;

    Fixture()
    {
        // The order matters: the environment is reset first, then the profile path is set, and
        // then the configuration units are registered on top of it.
        ResetEnvironment();
        KrnEnv().UserProfilePath = dir.path() + QLatin1Char('/');
        InitCommonConfigUnit();
        RegisterStylesConfig();
        DefineSettingsRights(nullptr);
        TCfgNode *styles = TStylesCenter::CommonStyles();
        auto *group = static_cast<TDynamicGroupEditProps *>(styles->EditProps());
        // The properties repeat with different periods, which spreads their combinations. Style 10
        // gets Arial, size 8 + 3 = 11, not bold, italic and colour 255.
        for (int i = 0; i < 100; ++i) {
            TCfgFont f;
            f.Name = QLatin1String(fontNames[i % 5]);
            f.Size = 8 + i % 7;
            f.Bold = i % 2;
            f.Italic = (i / 2) % 2;
            f.Color = (i % 3) * 255;
            f.Charset = 204;
            TCfgNode *s = group->AddChild(styles, QString(), QStringLiteral("Style %1").arg(i));
            s->GetNode(QStringLiteral("Font"))->SetAsString(FontToCfgText(f));
            // Every fourth style, 25 in all, ignores the background colour, so the matching has to
            // cope with properties that are switched off.
            if (i % 4 == 0)
                s->GetNode(QStringLiteral("ApplyBackColor"))->SetAsBoolean(false);
        }
        styles->Apply(true);
        // The carets use the same value ranges as the styles but other steps. Caret 1 gets Courier
        // New, size 11, neither bold nor italic, and colour 0.
        for (int i = 0; i < 10000; ++i) {
            TStyleProps p;
            p.FontName = QLatin1String(fontNames[(i * 7) % 5]);
            p.Size = 8 + (i * 3) % 7;
            p.Bold = (i / 3) % 2;
            p.Italic = (i / 5) % 2;
            p.Color = ((i / 7) % 3) * 255;
            p.BackColor = i % 2 ? 16777215 : StyleNoColor;
            carets.push_back(p);
        }
        // The styles are decoded after Apply and in child order. The order counts, because
        // plainLoop settles equal scores by position.
        const int count = styles->GetCount();
        for (int i = 0; i < count; ++i)
            decoded.push_back(DecodeStyleNode(styles->GetChild(i)));
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

QString findStyle(TStylesCenter *Center, const TStyleProps &Props) { return Center->FindStyleFor(Props); }

// The same comparisons over the styles decoded once.
QString plainLoop(const std::vector<TDecodedStyle> &Styles, const TStyleProps &p)
{
    // Starting at 0 means a style needs at least one matching property to win. If none does, the
    // result is an empty string.
    int best = 0;
    QString winner;
    for (const TDecodedStyle &s : Styles) {
        int score = 0;
        bool skip = false;
        // A property the style does not apply has no effect, an equal one adds a point, and a
        // different one rules the style out for good. Eight applied properties that all match
        // score 8, while a single mismatch among them excludes the style.
        const auto cmp = [&](bool on, bool equal) {
            if (on && !skip) {
                if (equal)
                    ++score;
                else
                    skip = true;
            }
        };
        cmp(s.ApplyFontName, s.Font.Name == p.FontName);
        cmp(s.ApplyFontSize, s.Font.Size == p.Size);
        cmp(s.ApplyBold, s.Font.Bold == p.Bold);
        cmp(s.ApplyItalic, s.Font.Italic == p.Italic);
        cmp(s.ApplyUnderline, s.Font.Underline == p.Underline);
        cmp(s.ApplyStrikeout, s.Font.StrikeOut == p.StrikeOut);
        cmp(s.ApplyFontColor, s.Font.Color == p.Color);
        cmp(s.ApplyBackColor, s.BackColor == p.BackColor);
        cmp(s.ApplyLeftIndent, s.LeftIndent == p.LeftIndent);
        // The strict comparison lets the first of several styles with the same score win.
        if (!skip && score > best) {
            best = score;
            winner = s.Caption;
        }
    }
    return winner;
}

void BM_StyleAtCaretSideBySide(benchmark::State &state)
{
    Fixture &f = fixture();
    // The comparison of answers runs before the timed loop, so the decoding that follows the
    // configuration change is already done when measuring starts.
    TStylesCenter *sc = StylesCenter();
    // Both give the same answers.
    for (const TStyleProps &p : f.carets)
        if (findStyle(sc, p) != plainLoop(f.decoded, p)) {
            state.SkipWithError("the plain loop and FindStyleFor disagree");
            return;
        }
    std::vector<double> own, anchor;
    for (auto _ : state) {
        // Both variants run in the same iteration, and t1 ends one and starts the other. They are
        // thus timed under like conditions.
        auto t0 = std::chrono::steady_clock::now();
        for (const TStyleProps &p : f.carets)
            benchmark::DoNotOptimize(findStyle(sc, p));
        auto t1 = std::chrono::steady_clock::now();
        for (const TStyleProps &p : f.carets)
            benchmark::DoNotOptimize(plainLoop(f.decoded, p));
        auto t2 = std::chrono::steady_clock::now();
        own.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        anchor.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    // The times of each round are passed on as two lists of equal length, in milliseconds.
    ReportSideBySide(state, own, anchor, "find_ms", "plain_ms");
}

BENCHMARK(BM_StyleAtCaretSideBySide)->Unit(benchmark::kMillisecond);

} // namespace bench_stylematch

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
