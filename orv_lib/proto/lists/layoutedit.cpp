/*
 * Edits field layout texts as plain strings for the layout editor. An edit at the caret first
 * finds the caret's line, then the token at that column, changes the token and moves the caret by
 * the same amount. Token borders come from one scan that ignores delimiters inside braces, so
 * single-token edits and the marking of a selection split a line alike. Callers pass the text and
 * caret by reference and get both back in step. The remaining functions build new tokens and lines
 * in the same notation.
 */
#include "orv_lib/proto/lists/layoutedit.h"

#include <QtCore/QList>

namespace layoutedit_cpp {

// Positions of the delimiters of a line that end tokens (one inside braces
// does not: a request file may hold a drive letter).
QList<int> delimiterPositions(const QString &Line, QChar Delimiter)
{
    // With ";" as the delimiter, "{F C;x}A;B;" gives positions 8 and 10; the ";" at 4 lies inside
    // the braces. A "}" without an opening brace doesn't lower the depth below zero.
    QList<int> result;
    int depth = 0;
    for (int i = 0; i < Line.size(); ++i) {
        const QChar c = Line.at(i);
        if (c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char('}') && depth > 0)
            --depth;
        else if (c == Delimiter && depth == 0)
            result << i;
    }
    return result;
}

struct TLineAt {
    int Start = 0;  // of the line in the text
    int Length = 0; // without its line break
};

// Finds the line that holds Pos, which is clamped to the text first. A position on a line break
// belongs to the line the break ends: in "ab", line feed, "cd", position 2 gives the first line
// and position 3 the second.
TLineAt lineAt(const QString &Text, int Pos)
{
    Pos = qBound(0, Pos, int(Text.size()));
    TLineAt l;
    // The test for 0 is needed because lastIndexOf takes -1 as the last character and would search
    // the whole text.
    l.Start = Pos > 0 ? int(Text.lastIndexOf(QLatin1Char('\n'), Pos - 1)) + 1 : 0;
    int end = int(Text.indexOf(QLatin1Char('\n'), l.Start));
    if (end < 0)
        end = int(Text.size());
    l.Length = end - l.Start;
    return l;
}

} // namespace layoutedit_cpp

TLayoutTokenSpan LayoutTokenAt(const QString &Line, int Column, QChar Delimiter)
{
    TLayoutTokenSpan span;
    if (Line.isEmpty())
        return span;
    // A caret at the end of a line stands one past its last character, so clamping makes it count
    // for the last token.
    Column = qBound(0, Column, int(Line.size()) - 1);
    const QList<int> delims = layoutedit_cpp::delimiterPositions(Line, Delimiter);
    span.End = int(Line.size());
    // A delimiter belongs to the token it ends. In "A;B;C" the delimiters are at 1 and 3, so
    // column 2 or 3 gives the span 2 to 4, "B;". After the last delimiter the end stays at the
    // line's length.
    for (int d : delims) {
        if (d < Column)
            span.Start = d + 1;
        else {
            span.End = d + 1;
            break;
        }
    }
    return span;
}

bool LayoutTokenHasAttribute(const QString &Token, QChar Letter)
{
    // Only the opening brace and the letter are compared, so the attribute is found whatever its
    // value is.
    return Token.contains(QLatin1Char('{') + QString(Letter), Qt::CaseInsensitive);
}

bool AddLayoutAttribute(QString &Text, int &Caret, QChar Letter, const QString &Value, QChar Delimiter)
{
    const layoutedit_cpp::TLineAt line = layoutedit_cpp::lineAt(Text, Caret);
    const QString lineText = Text.mid(line.Start, line.Length);
    // The span is relative to the line; line.Start has to be added back before the text is
    // changed.
    const TLayoutTokenSpan span = LayoutTokenAt(lineText, Caret - line.Start, Delimiter);
    if (LayoutTokenHasAttribute(lineText.mid(span.Start, span.End - span.Start), Letter))
        return false;
    const QString mark = QLatin1Char('{') + QString(Letter) + Value + QLatin1Char('}');
    Text.insert(line.Start + span.Start, mark);
    // The mark goes in front of the token, so a caret inside it moves right by the mark's length
    // and stays at the same character.
    if (Caret >= line.Start + span.Start)
        Caret += int(mark.size());
    return true;
}

bool SetLayoutRequestFile(QString &Text, int &Caret, const QString &File, QChar Delimiter)
{
    const layoutedit_cpp::TLineAt line = layoutedit_cpp::lineAt(Text, Caret);
    const QString lineText = Text.mid(line.Start, line.Length);
    const TLayoutTokenSpan span = LayoutTokenAt(lineText, Caret - line.Start, Delimiter);
    QString token = lineText.mid(span.Start, span.End - span.Start);
    const QString before = token;
    // The old attribute may stand anywhere in the token; the new one goes to the front. With no
    // closing brace, the removal runs to the token's end.
    const int old = int(token.indexOf(QLatin1String("{F"), 0, Qt::CaseInsensitive));
    if (old >= 0) {
        int close = int(token.indexOf(QLatin1Char('}'), old));
        token.remove(old, (close < 0 ? int(token.size()) : close + 1) - old);
    }
    token.prepend(QStringLiteral("{F ") + File + QLatin1Char('}'));
    // Equal only when the same attribute already stood first. Moving it to the front counts as a
    // change.
    if (token == before)
        return false;
    const int tokenStart = line.Start + span.Start;
    Text.replace(tokenStart, int(before.size()), token);
    // Moves the caret by the change in length, but not before the token. Replacing "{F a}X;" by
    // "{F bcd}X;" moves it by 2.
    if (Caret >= tokenStart)
        Caret = qMax(tokenStart, Caret + int(token.size() - before.size()));
    return true;
}

// Rebuilds the selection as a separate string and puts it back in one step, so offsets into Text
// stay valid until the end.
bool MarkLayoutSelectionReadOnly(QString &Text, int SelStart, int &SelEnd, QChar Delimiter)
{
    SelStart = qBound(0, SelStart, int(Text.size()));
    SelEnd = qBound(SelStart, SelEnd, int(Text.size()));
    QString sel = Text.mid(SelStart, SelEnd - SelStart);
    if (!sel.contains(Delimiter))
        return false;
    // Old marks go first, so that marking the same selection again doesn't double them.
    sel.remove(QStringLiteral("{R}"), Qt::CaseInsensitive);
    QStringList lines = sel.split(QLatin1Char('\n'));
    // The first and last pieces are kept even when empty, as they join the text outside the
    // selection. Going backwards keeps the indexes still to be visited valid.
    for (int i = int(lines.size()) - 2; i >= 1; --i)
        if (lines.at(i).trimmed().isEmpty())
            lines.removeAt(i);
    // When the selection starts inside a line, its first piece may be the rest of a token, so it
    // gets no mark.
    const bool atLineStart = SelStart == 0 || Text.at(SelStart - 1) == QLatin1Char('\n');
    QString out;
    // A token starts at the selection's start (when at a line start), after
    // each delimiter with more of its line selected, and at each later line
    // that has text in the selection.
    for (int i = 0; i < lines.size(); ++i) {
        const QString &l = lines.at(i);
        if (i > 0)
            out += QLatin1Char('\n');
        if (l.isEmpty())
            continue;
        if (i > 0 || atLineStart)
            out += QStringLiteral("{R}");
        const QList<int> delims = layoutedit_cpp::delimiterPositions(l, Delimiter);
        int from = 0;
        for (int d : delims) {
            out += l.mid(from, d + 1 - from);
            from = d + 1;
            // At a line start "A;B;" becomes "{R}A;{R}B;": nothing follows the last delimiter, so
            // no mark is put there.
            if (from < l.size())
                out += QStringLiteral("{R}");
        }
        out += l.mid(from);
    }
    Text.replace(SelStart, SelEnd - SelStart, out);
    SelEnd = SelStart + int(out.size());
    return true;
}

void InsertLayoutText(QString &Text, int SelStart, int SelEnd, const QString &Insert, int &Caret)
{
    SelStart = qBound(0, SelStart, int(Text.size()));
    SelEnd = qBound(SelStart, SelEnd, int(Text.size()));
    Text.replace(SelStart, SelEnd - SelStart, Insert);
    Caret = SelStart + int(Insert.size());
}

// The line is added after the end of the caret's line, so a caret in the middle doesn't split that
// line.
void InsertLayoutLine(QString &Text, int &Caret, const QString &Line)
{
    const layoutedit_cpp::TLineAt line = layoutedit_cpp::lineAt(Text, Caret);
    const int end = line.Start + line.Length;
    // An empty text takes the line alone; the general path would leave an empty first line.
    if (Text.isEmpty()) {
        Text = Line;
        Caret = int(Line.size());
        return;
    }
    Text.insert(end, QLatin1Char('\n') + Line);
    Caret = end + 1 + int(Line.size());
}

bool LayoutHasText(const QString &Text, const QString &Part)
{
    if (Part.isEmpty())
        return false;
    // The search goes line by line and respects case, so a Part that contains a line break is
    // never found.
    const QStringList lines = Text.split(QLatin1Char('\n'));
    for (const QString &l : lines)
        if (l.contains(Part))
            return true;
    return false;
}

QString BuildLayoutToken(const TLayoutTokenParts &Parts)
{
    // Each attribute is put in front of what is there, so the calls run in the reverse of the
    // final order. Caption "Name;", width "100" and read-only give "{R}{W100}Name;".
    QString token = Parts.Caption;
    const auto put = [&token](const char *letter, const QString &value) {
        if (!value.isEmpty())
            token.prepend(QLatin1Char('{') + QLatin1String(letter) + value + QLatin1Char('}'));
    };
    // Written with a space after the letter, in the same form as SetLayoutRequestFile uses.
    if (Parts.RequestFileEnabled && !Parts.RequestFile.isEmpty())
        token.prepend(QStringLiteral("{F ") + Parts.RequestFile + QLatin1Char('}'));
    put("W", Parts.Width);
    put("H", Parts.MemoHeight);
    put("D", Parts.Label);
    if (Parts.ReadOnly)
        token.prepend(QStringLiteral("{R}"));
    if (!Parts.Placement.isNull())
        token.prepend(QStringLiteral("{L") + Parts.Placement + QLatin1Char('}'));
    put("P", Parts.LeftIndent);
    put("S", Parts.RowSpacing);
    put("M", Parts.EditMask);
    return token;
}

QString LayoutTabLine(const QString &Caption, QChar Delimiter)
{
    return QStringLiteral("<TAB>") + Caption + Delimiter;
}

QString LayoutDivLine(QChar Placement, const QString &Caption, QChar Delimiter)
{
    return QStringLiteral("{L") + Placement + QStringLiteral("}<DIV>") + Caption + Delimiter;
}
