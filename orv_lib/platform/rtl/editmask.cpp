/*
 * Compiles an edit mask into one item per text position, then uses that item list to filter typed
 * characters, build the displayed text and read a value back. The constructor alone fills the
 * items and flags; the other methods only read them. AcceptChar decides what a position takes, and
 * both FormatValue and IsComplete go through it. FormatValue lays a value over EmptyText, and
 * ExtractValue turns such a text back into a value. Positions index the mask items and the edit
 * text alike, so a text is expected to line up with the mask from its first character.
 */
#include "orv_lib/platform/rtl/editmask.h"

TEditMask::TEditMask(const QString &editMask, const TFormatSettings &fs)
    : editMask_(editMask)
{
    TCase shift = TCase::None;
    int i = 0;
    const int n = int(editMask.size());
    auto literal = [this](QChar c) {
        TItem it;
        it.Kind = TKind::Literal;
        it.Literal = c;
        items_.append(it);
    };
    for (; i < n; ++i) {
        const QChar c = editMask.at(i);
        // Only an unescaped semicolon ends the mask part: the backslash case consumes the
        // character after it, so "\;" stays a literal.
        if (c == QLatin1Char(';'))
            break;
        TItem it;
        // Each item keeps the shift in force where it was read, so ">L<LL" turns "aBC" into "Abc".
        it.Case = shift;
        switch (c.unicode()) {
        case '\\':
            if (i + 1 < n)
                literal(editMask.at(++i));
            continue;
        case '!':
            // Applies to the whole mask wherever the mark stands, and takes up no position.
            leadingBlanks_ = true;
            continue;
        case '>':
            shift = TCase::Upper;
            continue;
        case '<':
            if (i + 1 < n && editMask.at(i + 1) == QLatin1Char('>')) {
                shift = TCase::None;
                ++i;
            } else {
                shift = TCase::Lower;
            }
            continue;
        case '/':
            literal(fs.DateSeparator);
            continue;
        case ':':
            literal(fs.TimeSeparator);
            continue;
        case '_':
            literal(QLatin1Char(' '));
            continue;
        case '0': it.Kind = TKind::Digit; it.Required = true; break;
        case '9': it.Kind = TKind::Digit; break;
        case '#': it.Kind = TKind::DigitOrSign; break;
        case 'L': it.Kind = TKind::Letter; it.Required = true; break;
        case 'l': it.Kind = TKind::Letter; break;
        case 'A': it.Kind = TKind::AlphaNum; it.Required = true; break;
        case 'a': it.Kind = TKind::AlphaNum; break;
        case 'C': it.Kind = TKind::AnyChar; it.Required = true; break;
        case 'c': it.Kind = TKind::AnyChar; break;
        default:
            literal(c);
            continue;
        }
        items_.append(it);
    }
    // The keep-literals flag and the blank character.
    if (i < n) {
        // For "00/00;0;*", i moves to 6 and the next semicolon is at 7, giving flag "0" (literals
        // dropped) and blank "*". An empty flag, as in "00;", keeps the literals.
        ++i;
        const qsizetype next = editMask.indexOf(QLatin1Char(';'), i);
        const QString flag = editMask.mid(i, next < 0 ? -1 : next - i);
        saveLiterals_ = flag.trimmed() != QLatin1String("0");
        if (next >= 0 && next + 1 < n)
            blank_ = editMask.at(next + 1);
    }
}

bool TEditMask::IsLiteral(int pos) const
{
    // Positions outside the mask count as literals, so a false result also guarantees that items_
    // can be indexed at pos.
    return pos < 0 || pos >= Length() || items_.at(pos).Kind == TKind::Literal;
}

QChar TEditMask::AcceptChar(int pos, QChar c) const
{
    if (IsLiteral(pos) || c.isNull())
        return {};
    const TItem &it = items_.at(pos);
    bool ok = false;
    switch (it.Kind) {
    // isDigit also accepts digits of other scripts; the bound limits these positions to ASCII 0 to
    // 9.
    case TKind::Digit: ok = c.isDigit() && c.unicode() < 128; break;
    case TKind::DigitOrSign:
        ok = (c.isDigit() && c.unicode() < 128) || c == QLatin1Char('+') || c == QLatin1Char('-');
        break;
    case TKind::Letter: ok = c.isLetter(); break;
    case TKind::AlphaNum: ok = c.isLetterOrNumber(); break;
    case TKind::AnyChar: ok = c.isPrint() || c == QLatin1Char(' '); break;
    case TKind::Literal: break;
    }
    if (!ok)
        return {};
    if (it.Case == TCase::Upper)
        return c.toUpper();
    if (it.Case == TCase::Lower)
        return c.toLower();
    return c;
}

int TEditMask::NextEditPos(int pos) const
{
    if (pos < 0)
        pos = 0;
    while (pos < Length() && IsLiteral(pos))
        ++pos;
    return pos;
}

int TEditMask::PrevEditPos(int pos) const
{
    // Stepping back first excludes pos itself, so a call with 0 returns -1.
    --pos;
    if (pos >= Length())
        pos = Length() - 1;
    while (pos >= 0 && IsLiteral(pos))
        --pos;
    return pos;
}

QString TEditMask::EmptyText() const
{
    QString s;
    s.reserve(Length());
    for (const TItem &it : items_)
        s.append(it.Kind == TKind::Literal ? it.Literal : blank_);
    return s;
}

QString TEditMask::FormatValue(const QString &value, bool withLiterals) const
{
    if (IsEmpty())
        return value;
    QString s = EmptyText();
    // A refused character leaves its position blank but is still used up; later characters do not
    // move into the gap.
    auto put = [&](int pos, QChar c) {
        if (!isFilled(c))
            return;
        const QChar a = AcceptChar(pos, c);
        if (!a.isNull())
            s[pos] = a;
    };
    if (withLiterals) {
        // Section by section (the editable positions between two literals);
        // a value whose section ends early (its literal comes first, as in
        // "5.3.2024") leaves the rest of the section blank: leading blanks
        // under '!', trailing ones otherwise.
        qsizetype vi = 0;
        int pos = 0;
        while (pos < Length() && vi < value.size()) {
            const TItem &it = items_.at(pos);
            if (it.Kind == TKind::Literal) {
                // The value may lack the literal: the mask advances alone, so "05032024" under
                // "99/99/9999" with separator "/" still gives "05/03/2024".
                if (value.at(vi) == it.Literal)
                    ++vi;
                ++pos;
                continue;
            }
            int end = pos;
            while (end < Length() && !IsLiteral(end))
                ++end;
            const QChar next = end < Length() ? items_.at(end).Literal : QChar();
            QString part;
            for (int p = pos; p < end && vi < value.size(); ++p) {
                const QChar c = value.at(vi);
                // A character equal to the coming literal ends the section only if the position
                // refuses it; under "cc-c" a typed "-" is kept as content. The null test covers a
                // last section with no literal after it.
                if (isFilled(c) && !next.isNull() && c == next && AcceptChar(p, c).isNull())
                    break; // the section's literal: the section ends here
                part.append(c);
                ++vi;
            }
            // With "99/99/9999" and "5/3/2024" the first part is "5" in a section of two, so '!'
            // shifts it by 1: "_5/_3/2024" instead of "5_/3_/2024".
            const int shift = leadingBlanks_ ? int(end - pos - part.size()) : 0;
            for (qsizetype k = 0; k < part.size(); ++k)
                put(pos + shift + int(k), part.at(k));
            pos = end;
        }
        return s;
    }
    // Only the typed characters: fill the editable positions in order,
    // right-aligned under '!' when the value is shorter.
    QVector<int> edits;
    for (int pos = 0; pos < Length(); ++pos)
        if (!IsLiteral(pos))
            edits.append(pos);
    qsizetype start = 0;
    // Under "!999" the value "7" starts at the third editable position and shows as "__7". A value
    // longer than the mask starts at 0 and loses its tail.
    if (leadingBlanks_ && value.size() < edits.size())
        start = edits.size() - value.size();
    for (qsizetype k = 0; k < value.size() && start + k < edits.size(); ++k)
        put(edits.at(start + k), value.at(k));
    return s;
}

// Blanks are kept as spaces rather than dropped, so "5_/03" without literals yields "5 03" and
// FormatValue can put each character back in its own position.
QString TEditMask::ExtractValue(const QString &text, bool withLiterals) const
{
    if (IsEmpty())
        return text;
    QString v;
    v.reserve(Length());
    for (int pos = 0; pos < Length(); ++pos) {
        const bool lit = IsLiteral(pos);
        if (lit && !withLiterals)
            continue;
        QChar c = pos < text.size() ? text.at(pos) : blank_;
        // Literals come from the mask, whatever the text holds there, and a text that is too short
        // reads as blank.
        if (lit)
            c = items_.at(pos).Literal;
        else if (!isFilled(c))
            c = QLatin1Char(' ');
        v.append(c);
    }
    return v;
}

bool TEditMask::IsComplete(const QString &text) const
{
    for (int pos = 0; pos < Length(); ++pos) {
        if (IsLiteral(pos))
            continue;
        const QChar c = pos < text.size() ? text.at(pos) : blank_;
        if (!isFilled(c)) {
            if (items_.at(pos).Required)
                return false;
            continue;
        }
        // Only refusal counts here: a letter in the wrong case passes, since AcceptChar would
        // convert it.
        if (AcceptChar(pos, c).isNull())
            return false;
    }
    return true;
}

// Positions beyond the end of text count as blank, and a mask without editable positions makes
// every text blank.
bool TEditMask::IsBlankText(const QString &text) const
{
    for (int pos = 0; pos < Length(); ++pos)
        if (!IsLiteral(pos) && pos < text.size() && isFilled(text.at(pos)))
            return false;
    return true;
}

QString FormatMaskText(const QString &editMask, const QString &value)
{
    return TEditMask(editMask).FormatValue(value);
}
