/*
 * Small text helpers for comma texts, trimming and splitting, bracket pairs, number texts and edit
 * masks, and dates. The comma-text functions parse their argument anew into a TStringList at each
 * call and keep nothing between calls. ExtractBracketsContent returns a record that
 * ReplaceBracketsContent later uses to put new content in the same place. Number and date
 * functions without a locale argument follow the global FormatSettings, so their results can
 * change with it.
 */
#include "orv_lib/common/text/orvstrutils.h"

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QList>

// ------------------------------------------------------------- comma texts

namespace orvstrutils_cpp {
// The one place where comma text is parsed for the functions below, so that they agree on what an
// item is.
void readCommaText(TStringList &list, const QString &text) { list.SetCommaText(text); }
} // namespace orvstrutils_cpp

int CommaTextCount(const QString &text)
{
    TStringList list;
    orvstrutils_cpp::readCommaText(list, text);
    return list.Count();
}

// n counts from 0. The whole text is parsed for each item fetched, so a loop over a long text is
// better done on a list.
QString GetCommaTextItem(const QString &text, int n)
{
    TStringList list;
    orvstrutils_cpp::readCommaText(list, text);
    return list.Get(n);
}

int IndexInCommaText(const QString &item, const QString &text)
{
    TStringList list; // not case-sensitive
    orvstrutils_cpp::readCommaText(list, text);
    return list.IndexOf(item);
}

bool IsInCommaText(const QString &item, const QString &text) { return IndexInCommaText(item, text) != -1; }

QString ArrayToCommaText(const QStringList &items)
{
    TStringList list;
    list.Assign(items);
    return list.CommaText();
}

QString SplitDelimited(const QString &text, const QString &delimiter,
                       const std::function<QString(const QString &)> &transform)
{
    // Parts are gathered in a list and written with CommaText, so the result can be read by the
    // comma-text functions above.
    TStringList list;
    auto add = [&](const QString &part) { list.Add(transform ? transform(part) : part); };
    qsizetype from = 0;
    // With an empty delimiter the search is skipped and the whole text becomes one part.
    if (!delimiter.isEmpty()) {
        for (qsizetype p = text.indexOf(delimiter); p >= 0; p = text.indexOf(delimiter, from)) {
            add(text.mid(from, p - from));
            from = p + delimiter.size();
        }
    }
    // A delimiter at the very end adds no empty part, though empty parts elsewhere are kept: with
    // ";" the text "a;;b;" gives a, an empty part and b. An empty text gives no parts.
    if (from < text.size())
        add(text.mid(from));
    return list.CommaText();
}

QString DelimitedToCommaText(const QString &text, const QString &delimiter)
{
    return SplitDelimited(text, delimiter);
}

QString FormatCommaList(const QString &items, const QString &formats, const QString &separator)
{
    TStringList values;
    orvstrutils_cpp::readCommaText(values, items);
    TStringList fmts;
    // Must be set before the formats are read, so that a blank inside a format does not split it.
    fmts.SetStrictDelimiter(true);
    fmts.SetDelimitedText(formats);
    QStringList out;
    for (int i = 0; i < values.Count(); ++i) {
        // A single format serves every value; otherwise there must be a format for each value,
        // since they are paired by index. Values are passed to Format as text, so the formats need
        // "%s".
        const QString fmt = fmts.Count() == 1 ? fmts.Get(0) : fmts.Get(i);
        out << Format(fmt, values.Get(i));
    }
    return out.join(separator);
}

// -------------------------------------------------------------- other texts

QString TrimChars(const QString &text, const QString &chars, int mode)
{
    // Outer blanks go first, so that chars are looked for at the visible ends. Blanks uncovered
    // afterwards stay unless chars contains a blank: "- a" without "-" on the left gives " a".
    const QString s = Trim(text);
    qsizetype from = 0;
    qsizetype to = s.size();
    if (mode == tcmLeft || mode == tcmBoth)
        while (from < to && chars.contains(s[from]))
            ++from;
    // Stopping at from, which the left side may have moved, makes a text consisting only of chars
    // end up empty.
    if (mode == tcmRight || mode == tcmBoth)
        while (to > from && chars.contains(s[to - 1]))
            --to;
    return s.mid(from, to - from);
}

// Keeps order and repetitions, and letter case matters: "+7 (12)" with the ten digits as chars
// gives "712".
QString KeepChars(const QString &text, const QString &chars)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (chars.contains(c))
            out += c;
    return out;
}

bool SameTextTail(const QString &a, const QString &b, int n)
{
    // Without this, 0 would compare two empty tails as equal, and a negative n would compare the
    // whole texts, as QString::right returns everything for it.
    if (n < 1)
        return false;
    return Cp1251::sameText(a.right(n), b.right(n));
}

bool IsEmptyText(const QString &text) { return text.isEmpty(); }

// The test is needed because QString::left returns the whole text for a negative count.
QString HeadStr(const QString &text, int n) { return n <= 0 ? QString() : text.left(n); }

QString TailStr(const QString &text, int n) { return n <= 0 ? QString() : text.right(n); }

QString PadLeftTo(const QString &text, int length, const QString &fill)
{
    if (text.size() >= length)
        return text;
    // fill is repeated once per missing character, so the length comes out exact only for a fill
    // of one character: "7" to length 3 with "0" gives "007", but with "ab" it gives "abab7".
    return fill.repeated(length - text.size()) + text;
}

QString JoinNonEmpty(const QString &separator, const QStringList &items)
{
    QStringList kept;
    for (const QString &s : items)
        if (!s.isEmpty())
            kept << s;
    return kept.join(separator);
}

int SplitToArray(const QString &text, int maxParts, QStringList &parts, QChar delimiter)
{
    parts.clear();
    QString s = text;
    // Ending every text with a delimiter lets the loop treat the last part like the others. An
    // empty text thus gives one empty part, while "a;b;" still gives two.
    if (!s.endsWith(delimiter))
        s += delimiter;
    qsizetype from = 0;
    while (from < s.size()) {
        // The last permitted part takes the whole rest, delimiters included: "a;b;c" with maxParts
        // 2 gives "a" and "b;c". A maxParts of 0 or less sets no limit.
        if (maxParts > 0 && parts.size() == maxParts - 1) {
            parts << s.mid(from, s.size() - 1 - from); // the rest, without the final delimiter
            break;
        }
        const qsizetype p = s.indexOf(delimiter, from);
        parts << s.mid(from, p - from);
        from = p + 1;
    }
    // Returns the index of the last part, not the number of parts: 1 for two parts.
    return int(parts.size()) - 1;
}

QString XmlEscape(const QString &text)
{
    QString s = text;
    // The ampersand has to be replaced first, or those brought in by the other replacements would
    // be escaped again. Apostrophes stay as they are, so an attribute value needs double quotes
    // around it.
    s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    s.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return s;
}

// ------------------------------------------------------------------ brackets

namespace orvstrutils_cpp {

struct BracketPair {
    qsizetype start = -1; // 0-based index of the opening string, -1 for none
    qsizetype end = -1;   // 0-based index just after the closing string
};

// next[x]: the first index >= x where pattern starts, -1 when none.
QList<qsizetype> nextOccurrence(const QString &text, const QString &pattern)
{
    // The extra element stands for the end of the text and stays -1, so a search may start just
    // behind the last character.
    QList<qsizetype> next(text.size() + 1, -1);
    for (qsizetype x = text.size() - 1; x >= 0; --x)
        next[x] = QStringView(text).mid(x).startsWith(pattern) ? x : next[x + 1];
    return next;
}

// The pair search: an opening at S, its first closing C after the opening
// string; when a pair starts inside before C (nesting), C moves to the first
// closing after that inner pair, unless no such closing exists or another
// pair starts before it, in which case the inner pair is the answer.
// Computed for every opening from the last to the first, since the answer
// for an opening depends only on the answers for later openings.
BracketPair findFirstPair(const QString &text, const QString &open, const QString &close)
{
    // An empty opening string would make a search from s + open.size() land on s again, whose
    // answer is not yet known.
    if (open.isEmpty() || close.isEmpty() || text.isEmpty())
        return {};
    const QList<qsizetype> nextOpen = nextOccurrence(text, open);
    const QList<qsizetype> nextClose = nextOccurrence(text, close);
    const qsizetype n = text.size();
    auto at = [n](const QList<qsizetype> &next, qsizetype x) { return x <= n ? next[x] : qsizetype(-1); };

    QList<BracketPair> pairAt(n + 1); // the pair found from an opening at x
    auto findPair = [&](qsizetype from) -> BracketPair {
        const qsizetype s = at(nextOpen, from);
        return s < 0 ? BracketPair{} : pairAt[s];
    };
    for (qsizetype s = n - 1; s >= 0; --s) {
        if (nextOpen[s] != s)
            continue;
        qsizetype c = at(nextClose, s + open.size());
        const BracketPair inner = findPair(s + open.size());
        BracketPair result;
        // In "(a(b)c)" the opening at 0 first finds the closing at 4, but the inner pair {2, 5}
        // starts before it. The search goes on from 5, finds the closing at 6, and the pair
        // becomes {0, 7}.
        if (inner.start >= 0 && inner.start < c) {
            c = at(nextClose, inner.end);
            const BracketPair next = findPair(inner.end);
            // In "(a(b)(c))" the closing after the inner pair {2, 5} is at 7, but another pair
            // starts at 5, before it. The answer for the opening at 0 is therefore the inner pair,
            // "(b)".
            if (c < 0 || (next.start >= 0 && next.start < c)) {
                pairAt[s] = inner;
                continue;
            }
        }
        if (c >= 0)
            result = BracketPair{s, c + close.size()};
        pairAt[s] = result;
    }
    return findPair(0);
}

} // namespace orvstrutils_cpp

TExtractBracketsContentResult ExtractBracketsContent(const QString &text, const QString &open, const QString &close)
{
    TExtractBracketsContentResult r;
    r.OpenText = open;
    r.CloseText = close;
    r.Remainder = text;
    const orvstrutils_cpp::BracketPair pair = orvstrutils_cpp::findFirstPair(text, open, close);
    if (pair.start < 0)
        return r;
    r.Found = true;
    // Position counts from 1, as Insert expects. For "x[ab]y" the pair is {1, 5}, so Position is
    // 2, Content "ab" and Remainder "xy".
    r.Position = int(pair.start + 1);
    const qsizetype contentFrom = pair.start + open.size();
    r.Content = text.mid(contentFrom, pair.end - close.size() - contentFrom);
    r.Remainder = text.left(pair.start) + text.mid(pair.end);
    return r;
}

QString ReplaceBracketsContent(const TExtractBracketsContentResult &result, const QString &newContent)
{
    // The result is empty and not the original text, so a caller should look at Found first.
    if (!result.Found)
        return QString();
    QString s = result.Remainder;
    // Position still fits because Remainder is unchanged up to the place where the pair was cut
    // out: "[c]" inserted at 2 into "xy" gives "x[c]y".
    Insert(result.OpenText + newContent + result.CloseText, s, result.Position);
    return s;
}

// ----------------------------------------------------------------- numbers

void FixDecimalSeparator(QString &text, QChar separator)
{
    if (separator.isNull())
        separator = FormatSettings().DecimalSeparator;
    QChar from;
    if (separator == QLatin1Char(','))
        from = QLatin1Char('.');
    else if (separator == QLatin1Char('.'))
        from = QLatin1Char(',');
    else
        return;
    // Only the first occurrence is exchanged: "3,14" becomes "3.14" when the separator is a point.
    // With a separator other than comma or point the text is left alone.
    const qsizetype i = text.indexOf(from);
    if (i >= 0)
        text[i] = separator;
}

double StrToFloatFixed(const QString &text)
{
    // Works on a copy because FixDecimalSeparator changes its argument in place.
    QString s = text;
    FixDecimalSeparator(s);
    return StrToFloat(s);
}

// Unlike StrToFloatFixed this does not exchange the separator first, so a text with the other one
// is judged as it stands.
double StrToFloatOrDefault(const QString &text, double def) { return StrToFloatDef(text, def); }

bool IsFloatText(const QString &text)
{
    const QChar decimal = FormatSettings().DecimalSeparator;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // The helpers share and advance i. digits answers whether it passed at least one digit, which
    // is why "1." and ".5" are refused; sign is optional and cannot fail.
    auto digits = [&] {
        const qsizetype start = i;
        while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
            ++i;
        return i > start;
    };
    auto sign = [&] {
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            ++i;
    };
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    sign();
    if (!digits())
        return false;
    if (i < n && text[i] == decimal) {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e'))) {
        ++i;
        sign();
        if (!digits())
            return false;
    }
    // Anything left over makes the text invalid, including trailing blanks, although leading ones
    // are accepted.
    return i == n;
}

bool TryNormalizeNumber(const QString &text, QString &result)
{
    // Cleared first so that each refusal leaves it empty. For this reason text and result must not
    // be the same string.
    result.clear();
    if (text.isEmpty())
        return false;
    const QChar thousand = FormatSettings().ThousandSeparator;
    static const QString allowed = QStringLiteral("0123456789+,-.Ee ");
    QString out;
    for (QChar c : text) {
        // Tested before the permitted characters, so a thousand separator is dropped even when it
        // is a comma or point. Only the characters are checked, not their order: "1-2" passes.
        if (c == thousand || c == QLatin1Char(' '))
            continue;
        if (!allowed.contains(c))
            return false;
        out += c;
    }
    result = out;
    return !result.isEmpty();
}

QString MaskToNumberFormat(const QString &mask)
{
    QString out;
    // The digit place "9" becomes the optional digit "#", and characters with no part in a number
    // format are dropped: "!999.00" gives "###.00".
    for (QChar c : mask) {
        if (c == QLatin1Char('9'))
            out += QLatin1Char('#');
        else if (c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char('0'))
            out += c;
    }
    return out;
}

QString NormalizeEditMask(const QString &mask)
{
    if (mask.isEmpty())
        return mask;
    const QChar sep = QLatin1Char(';');
    QString s = mask;
    if (!s.startsWith(QLatin1Char('!')))
        s.prepend(QLatin1Char('!'));
    const qsizetype first = s.indexOf(sep);
    if (first < 0)
        return s + QStringLiteral(";1; ");
    // Fills an empty second field, so "00;;_" becomes "!00;1;_". This must precede the search for
    // the second separator, which the insertion moves.
    if (first + 1 < s.size() && s[first + 1] == sep)
        s.insert(first + 1, QLatin1Char('1'));
    // A second separator at the very end gets a blank as its third field: "00;0;" becomes "!00;0;
    // ". A mask with a single separator gets no third field.
    const qsizetype second = s.indexOf(sep, first + 1);
    if (second >= 0 && second == s.size() - 1)
        s += QLatin1Char(' ');
    return s;
}

// ------------------------------------------------------------------- dates

namespace orvstrutils_cpp {
TFormatSettings dotted(const TFormatSettings &locale)
{
    // Works on a copy, so the caller's settings stay untouched and fields not set below keep the
    // locale's values. Writing and reading both use it, which keeps the two directions in
    // agreement.
    TFormatSettings fs = locale;
    fs.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    fs.DateSeparator = QLatin1Char('.');
    fs.ShortTimeFormat = QStringLiteral("hh:nn:ss");
    return fs;
}
} // namespace orvstrutils_cpp

QString DateTimeToStrDotted(TDateTime value) { return DateTimeToStrDotted(value, FormatSettings()); }

QString DateTimeToStrDotted(TDateTime value, const TFormatSettings &locale)
{
    return DateTimeToStr(value, orvstrutils_cpp::dotted(locale));
}

TDateTime StrToDateTimeDotted(const QString &text) { return StrToDateTimeDotted(text, FormatSettings()); }

TDateTime StrToDateTimeDotted(const QString &text, const TFormatSettings &locale)
{
    return StrToDateTime(text, orvstrutils_cpp::dotted(locale));
}

QString DateTimeAsDigits(TDateTime value)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    QString out;
    // The numbers are joined without leading zeros, so the length varies: 5 January 2024,
    // 03:07:09.045 gives "20241537945".
    for (int v : {y, mo, d, h, mi, s, ms})
        out += QString::number(v);
    return out;
}

QString NowAsDigits() { return DateTimeAsDigits(Now()); }
