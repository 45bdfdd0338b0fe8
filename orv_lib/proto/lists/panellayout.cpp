/*
 * Turns the text lines of a field layout into rows of elements, and supplies the arithmetic for
 * placing them and the conversion of edit masks. PlanLayout eats a copy of each line token by
 * token through ParseLayoutToken, resolves names with the caller's finder and keeps what belongs
 * to the active tab. Tabs carries state between calls: while Finished is unset the captions are
 * collected, afterwards tabs are only counted against ActiveTab. The placing functions compute in
 * 64 bits and clamp the result, so extreme attribute values cannot overflow an int.
 */
#include "orv_lib/proto/lists/panellayout.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

// A letter's index is cast straight to TLabelPlacement, so the order here must match that enum.
const char LabelPlacementLetters[6] = "LTHCR";
const char *const LayoutTabTag = "<TAB>";
const char *const LayoutDivTag = "<DIV>";

namespace panellayout_cpp {

// Leading blanks are allowed, the rest must be a number (0 otherwise).
int attribInt(const QString &Value)
{
    int i = 0;
    while (i < Value.size() && Value.at(i) == QLatin1Char(' '))
        ++i;
    bool ok = false;
    // The whole remainder must parse: "12px" or a number too large for int gives 0.
    const int v = QStringView(Value).mid(i).toInt(&ok);
    return ok ? v : 0;
}

} // namespace panellayout_cpp

TLabelPlacement LabelPlacementOf(const QString &Value)
{
    if (Value.isEmpty())
        return lpTop;
    for (int i = 0; i < 5; ++i)
        if (Value.at(0) == QLatin1Char(LabelPlacementLetters[i]))
            return TLabelPlacement(i);
    return lpTop;
}

// Cuts the first token off Line and moves its {letter value} groups into Attrib. Token keeps its
// delimiter as last character, so a bare delimiter still differs from the empty Token that means
// the line is used up.
void ParseLayoutToken(QString &Line, TFieldAttribRec &Attrib, QString &Token, QChar Delimiter)
{
    Attrib = TFieldAttribRec();
    Token.clear();
    int end = Line.indexOf(Delimiter);
    const int open = Line.indexOf(QLatin1Char('{'));
    // A delimiter inside the first brace group does not end the token: in "{DBorn: on}BORN:" the
    // end moves from index 6 to 15.
    if (open >= 0 && end > open) {
        const int close = Line.indexOf(QLatin1Char('}'), open + 1);
        if (close > end)
            end = Line.indexOf(Delimiter, close + 1);
    }
    // Text without a closing delimiter is dropped, which also ends the caller's loop.
    if (end < 0) {
        Line.clear();
        return;
    }
    QString t = Line.left(end + 1);
    Line.remove(0, end + 1);
    for (const char letter : {'R', 'H', 'D', 'W', 'F', 'L', 'P', 'S', 'M'}) {
        const QChar opener[2] = {QLatin1Char('{'), QLatin1Char(letter)};
        const int p = t.indexOf(QStringView(opener, 2));
        if (p < 0)
            continue;
        const int e = t.indexOf(QLatin1Char('}'), p + 2);
        if (e < 0)
            continue;
        // For "{W120}NAME:" p is 0 and e is 5, so v is "120" and "NAME:" remains.
        const QString v = t.mid(p + 2, e - p - 2);
        t.remove(p, e - p + 1);
        switch (letter) {
        case 'R': Attrib.ReadOnly = true; break;
        case 'H': Attrib.MemoHeight = panellayout_cpp::attribInt(v); break;
        case 'D': Attrib.Caption = v.trimmed(); break;
        case 'W': Attrib.Width = panellayout_cpp::attribInt(v); break;
        case 'F': Attrib.RequestFile = v.trimmed(); break;
        case 'L': Attrib.LabelPlacement = LabelPlacementOf(v); break;
        case 'P': Attrib.LeftIndent = panellayout_cpp::attribInt(v); break;
        case 'S': Attrib.RowSpacing = panellayout_cpp::attribInt(v); break;
        case 'M': Attrib.EditMask = v.trimmed(); break;
        default: break;
        }
    }
    Token = t;
}

QString LayoutTokenName(const QString &Token)
{
    return Token.isEmpty() ? Token : Token.left(Token.size() - 1);
}

QList<TLayoutRow> PlanLayout(const QStringList &Lines, QChar Delimiter, const TLayoutFieldFinder &Finder,
                             TLayoutTabs &Tabs)
{
    QList<TLayoutRow> rows;
    const QString tabTag = QLatin1String(LayoutTabTag), divTag = QLatin1String(LayoutDivTag);
    // Rows before the first <TAB> belong to the strip's first tab "1".
    int counter = Tabs.Finished && Tabs.LeadingTab ? 0 : -1;
    for (int i = 0; i < Lines.size(); ++i) {
        QString rest = Lines.at(i);
        int row = -1;
        // The row is made on first use, so a line with only tabs or unknown fields leaves none.
        auto rowOf = [&]() -> TLayoutRow & {
            if (row < 0) {
                rows.append(TLayoutRow());
                rows.last().Line = i;
                row = int(rows.size()) - 1;
            }
            return rows[row];
        };
        for (;;) {
            TFieldAttribRec a;
            QString token;
            ParseLayoutToken(rest, a, token, Delimiter);
            if (token.isEmpty())
                break;
            const QString name = LayoutTokenName(token);
            if (name.startsWith(tabTag)) {
                if (!Tabs.Present) {
                    Tabs.Present = true;
                    // Only rows already planned call for a leading tab; the first <TAB> then gets
                    // index 1, and later passes reach the same index by starting counter at 0.
                    if (!Tabs.Finished && !rows.isEmpty()) {
                        Tabs.Captions << QStringLiteral("1");
                        Tabs.LeadingTab = true;
                    }
                }
                if (!Tabs.Finished) {
                    Tabs.Captions << (a.Caption.isEmpty() ? name.mid(tabTag.size()) : a.Caption);
                    counter = int(Tabs.Captions.size()) - 1;
                } else {
                    ++counter;
                }
                continue;
            }
            if (Tabs.Present && std::max(counter, 0) != Tabs.ActiveTab)
                break;
            TLayoutElement e;
            e.Name = name;
            e.Attrib = a;
            if (name.startsWith(divTag)) {
                e.Divider = true;
                e.Caption = a.Caption.isEmpty() ? name.mid(divTag.size()) : a.Caption;
            } else {
                e.Field = Finder ? Finder(name) : -1;
                if (e.Field < 0)
                    continue;
            }
            TLayoutRow &r = rowOf();
            r.Elements.append(e);
            // -1 stands for unset, so the first element with a spacing decides for the row.
            if (r.Spacing == -1)
                r.Spacing = a.RowSpacing;
        }
    }
    return rows;
}

int ClampLayoutExtent(qint64 Value)
{
    return int(std::clamp<qint64>(Value, -LayoutExtentLimit, LayoutExtentLimit));
}

void LayoutRowCells(const TRowMetrics &Metrics, QList<TRowCell> &Cells)
{
    const qint64 count = Cells.size();
    if (count == 0)
        return;
    qint64 fixedWidth = 0, fixedCount = 0;
    for (const TRowCell &c : Cells)
        if (c.Fixed) {
            ++fixedCount;
            fixedWidth += c.Width;
        }
    const qint64 flexible = count - fixedCount;
    const qint64 minWidth = Metrics.MinControlWidth;
    qint64 share = minWidth, rest = minWidth;
    // Example: client width 500, start 10, span 10 and three flexible cells leave 500 - 20 - 20 =
    // 460, so share is 153 and rest, which takes up the division remainder, is 154.
    if (Metrics.AutoStretch && flexible > 0) {
        const qint64 free = qint64(Metrics.ClientWidth) - fixedWidth - 2 * qint64(Metrics.StartPositionX) -
                            (count - 1) * qint64(Metrics.ColSpan);
        share = free / flexible;
        rest = free - (flexible - 1) * share;
    }
    // Also catches a negative share, when the fixed cells alone exceed the client width.
    if (share < minWidth)
        share = rest = minWidth;
    qint64 left = Metrics.StartPositionX;
    for (qsizetype i = 0; i < Cells.size(); ++i) {
        TRowCell &c = Cells[i];
        c.Left = ClampLayoutExtent(left);
        if (!c.Fixed) {
            const bool last = i == Cells.size() - 1;
            // Continuing the example, the last cell becomes 154 - 22 + 10 - 5 = 137 wide. When the
            // last cell is fixed, rest goes unused.
            c.Width = ClampLayoutExtent(last ? rest - 22 + Metrics.StartPositionX - 5 : share);
        }
        left = qint64(c.Left) + c.Width + Metrics.ColSpan;
    }
}

int NextRowTop(int Top, int Height, int Spacing, int RowSpan)
{
    // Spacing 0 is a real value and makes rows touch; only -1 falls back to RowSpan.
    return ClampLayoutExtent(qint64(Top) + Height + (Spacing != -1 ? Spacing : RowSpan));
}

int FontHeightsToPixels(int Count, int FontHeight)
{
    return ClampLayoutExtent(qint64(Count) * FontHeight);
}

// Keeps digit places and separators and drops other characters: "999,990.00" becomes "###,##0.00".
QString NumericFormatFromMask(const QString &Mask)
{
    QString r;
    for (const QChar c : Mask) {
        if (c == QLatin1Char('9'))
            r += QLatin1Char('#');
        else if (c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char('0'))
            r += c;
    }
    return r;
}

// Replaces the mask's trailing fields by fixed ones and ensures a leading "!": "99/99/9999;1;_"
// becomes "!99/99/9999;1; ", and passing that in again changes nothing.
QString NormalizeDateTimeMask(const QString &Mask)
{
    // The mask part without its "save literals" and "blank" fields.
    static const QRegularExpression tail(QStringLiteral(";[01]?(;.?)?$"));
    QString body = Mask;
    const QRegularExpressionMatch m = tail.match(body);
    // A semicolon after a backslash is a literal of the mask, so nothing is cut there.
    if (m.hasMatch() && m.capturedStart() > 0 && body.at(m.capturedStart() - 1) != QLatin1Char('\\'))
        body.truncate(m.capturedStart());
    if (!body.startsWith(QLatin1Char('!')))
        body.prepend(QLatin1Char('!'));
    return body + QStringLiteral(";1; ");
}
