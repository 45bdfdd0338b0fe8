// The record panel's layout text over a fixed field list: every line is
// taken apart token by token (each call shortens the line), the plan is
// made for a fresh tab strip and for each of its tabs once finished, and
// every planned row goes through the row arithmetic.  The first byte picks
// the delimiter and the panel width.
#include "fuzz/fuzz_support.h"
#include "orv_lib/proto/lists/panellayout.h"

#include <QtCore/QStringList>

namespace fuzz_panellayout_cpp {

const QStringList Labels = {QStringLiteral("Name"), QStringLiteral("Birth date"), QStringLiteral("Notes"),
                            QStringLiteral("Phone"), QStringLiteral(" Name"), QStringLiteral("")};

int find(const QString &name)
{
    for (int i = 0; i < Labels.size(); ++i)
        if (Labels.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool inLimits(int v)
{
    return v >= -LayoutExtentLimit && v <= LayoutExtentLimit;
}

void checkRows(const QList<TLayoutRow> &rows, int lineCount, const TRowMetrics &m)
{
    int top = 8;
    for (const TLayoutRow &r : rows) {
        fuzz_support::same(!r.Elements.isEmpty(), "row without elements");
        fuzz_support::same(r.Line >= 0 && r.Line < lineCount, "row line");
        QList<TRowCell> cells;
        for (const TLayoutElement &e : r.Elements) {
            fuzz_support::same(e.Divider ? e.Field == -1 : e.Field >= 0 && e.Field < Labels.size(), "element field");
            TRowCell c;
            c.Width = FontHeightsToPixels(e.Attrib.Width, 13);
            c.Fixed = e.Attrib.Width > 0;
            cells << c;
        }
        LayoutRowCells(m, cells);
        for (qsizetype i = 0; i < cells.size(); ++i) {
            fuzz_support::same(inLimits(cells[i].Left) && inLimits(cells[i].Width), "cell in limits");
            if (!cells[i].Fixed && i + 1 < cells.size())
                fuzz_support::same(cells[i].Width >= m.MinControlWidth, "flexible width below the minimum");
            if (i > 0 && cells[i - 1].Left + cells[i - 1].Width + m.ColSpan < LayoutExtentLimit)
                fuzz_support::same(cells[i].Left == cells[i - 1].Left + cells[i - 1].Width + m.ColSpan, "next left");
        }
        top = NextRowTop(top, FontHeightsToPixels(r.Elements.first().Attrib.MemoHeight, 13), r.Spacing, 10);
        fuzz_support::same(inLimits(top), "row top in limits");
    }
}

} // namespace fuzz_panellayout_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace fuzz_panellayout_cpp;
    if (size == 0)
        return 0;
    const QChar delimiters[] = {QLatin1Char(':'), QLatin1Char(';'), QLatin1Char('{'), QLatin1Char('}')};
    const QChar delim = delimiters[data[0] & 3];
    TRowMetrics m;
    m.ClientWidth = (data[0] >> 2) * 20;
    m.AutoStretch = data[0] & 0x80;
    const QStringList lines = fuzz_support::text(data + 1, size - 1).split(QLatin1Char('\n'));

    // A brace as the delimiter may go out with an attribute (the token may
    // then even be emptied); the other delimiters always end their token.
    const bool brace = delim == QLatin1Char('{') || delim == QLatin1Char('}');
    for (QString line : lines) {
        for (;;) {
            const qsizetype before = line.size();
            TFieldAttribRec a;
            QString token;
            ParseLayoutToken(line, a, token, delim);
            if (token.isEmpty()) {
                fuzz_support::same(brace || line.isEmpty(), "empty token leaves the line");
                break;
            }
            fuzz_support::same(line.size() < before, "a token shortens the line");
            if (!brace)
                fuzz_support::same(token.endsWith(delim), "token ends with the delimiter");
            fuzz_support::same(a.LabelPlacement >= lpLeft && a.LabelPlacement <= lpRight, "label placement");
        }
    }

    TLayoutTabs tabs;
    const QList<TLayoutRow> first = PlanLayout(lines, delim, find, tabs);
    checkRows(first, int(lines.size()), m);
    tabs.Finished = true;
    const QStringList captions = tabs.Captions;
    const qsizetype count = std::min<qsizetype>(captions.size(), 8);
    for (int t = 0; t < count; ++t) {
        tabs.ActiveTab = t;
        checkRows(PlanLayout(lines, delim, find, tabs), int(lines.size()), m);
        fuzz_support::same(tabs.Captions == captions, "captions of a finished strip");
    }
    return 0;
}
