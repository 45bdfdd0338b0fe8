/*
 * Turns one search field's state into SQL text, and tests the same state against rows already
 * loaded. SearchFieldSql drops blank fields, then picks a builder by field class or by the
 * value-list flag. TLocalSearchTest makes the same choices once in its constructor, leaving a kind
 * plus a pattern or number that Accepts applies to a row. Both sides share SearchFieldClassOf and
 * numberOp but spell out null, zero and blank handling separately, so a change to one needs its
 * twin. SearchValueNarrows compares a new text with the previous one to tell whether the loaded
 * rows still suffice.
 */
#include "orv_lib/proto/grid/searchcond.h"

#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/maskdate.h"

#include <QtCore/QLocale>

#include <cmath>

namespace searchcond_cpp {

// Number operators: the link list and the plain list name the same tests
// with other codes.
enum TNumOp { noNone, noEquals, noLess, noGreater, noEmpty, noFilled, noIncluding, noExcluding };

// Maps an operator code to its test. The same code differs between the lists: 2 is noFilled for a
// linked field but noGreater for a plain one. A code outside the list, -1 included, gives noNone,
// which adds no SQL condition and lets a row through.
TNumOp numberOp(const TSearchFieldState &s)
{
    if (s.Linked) {
        switch (s.Code) {
        case 0: return noIncluding;
        case 1: return noExcluding;
        case 2: return noFilled;
        case 3: return noEmpty;
        default: return noNone;
        }
    }
    switch (s.Code) {
    case 0: return noEquals;
    case 1: return noLess;
    case 2: return noGreater;
    case 3: return noEmpty;
    case 4: return noFilled;
    default: return noNone;
    }
}

// The constructor of TLocalSearchTest relies on this to keep an empty or filled test active when
// no value is typed. Number codes go through numberOp because the plain list has them at 3 and 4
// and the link list, in reverse order, at 2 and 3.
bool isEmptinessCode(const TSearchFieldState &s)
{
    switch (SearchFieldClassOf(s.Type, s.Linked)) {
    case sfcText:
    case sfcDate:
        return s.Code == 4 || s.Code == 5;
    case sfcInteger:
    case sfcFloat: {
        const TNumOp op = numberOp(s);
        return op == noEmpty || op == noFilled;
    }
    case sfcOther:
        break;
    }
    return false;
}

// The typed number; false when it is no finite number.
bool typedNumber(const QString &text, QChar decimalChar, double &value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // KrnStrToFloat reports a bad text by an exception; it becomes a plain false here, so callers
    // can answer with a condition that finds nothing.
    try {
        value = KrnStrToFloat(t, decimalChar);
    } catch (const Exception &) {
        return false;
    }
    // An infinity or NaN has already been stored in value when it is refused here, so value may be
    // used only after a true result.
    return std::isfinite(value);
}

// The % wildcards are added after EscapeLikeText has run, so they are not escaped themselves. Code
// 0 with the text a_b gives the pattern a\_b%, where the underscore matches only itself.
QString textSql(const TSearchFieldState &s, const QString &F)
{
    const QString escape = QStringLiteral(" escape '\\'");
    switch (s.Code) {
    case 0:
        return F + QStringLiteral(" like ") + SqlStr(EscapeLikeText(s.Text) + QLatin1Char('%')) + escape;
    case 1:
        return F + QStringLiteral(" like ") + SqlStr(QLatin1Char('%') + EscapeLikeText(s.Text) + QLatin1Char('%')) +
               escape;
    case 2:
        return F + QStringLiteral(" like ") + SqlStr(QLatin1Char('%') + EscapeLikeText(s.Text)) + escape;
    case 3:
        // Equality knows no wildcards, so the text goes in without LIKE escaping; an added
        // backslash would have to be present in the data.
        return F + QStringLiteral(" = ") + SqlStr(s.Text);
    case 4:
        // Null, the empty text and blanks alone count as empty. AcceptsText follows the same rule
        // by trimming.
        return QStringLiteral("((%1 is null) or (rtrim(ltrim(cast(%1 as varchar))) = ''))").arg(F);
    case 5:
        return QStringLiteral("((not %1 is null) and (rtrim(ltrim(cast(%1 as varchar))) <> ''))").arg(F);
    default:
        return QString();
    }
}

QString numberSql(const TSearchFieldState &s, const QString &F, QChar decimalChar)
{
    const TNumOp op = numberOp(s);
    if (op == noNone)
        return QString();
    // A read-only control (an emptiness operator) counts as "0".
    QString V;
    // The literal is converted before the operator is looked at, so an emptiness test has to pass
    // this check too, although it never prints V.
    if (!SearchNumberLiteral(s.ReadOnly ? QStringLiteral("0") : s.Text, decimalChar, V))
        return QString::fromLatin1(NeverTrueSearchCondition);
    switch (op) {
    case noIncluding:
    case noEquals:
        return F + QStringLiteral(" = ") + V;
    case noExcluding:
        // In SQL, null <> 5 is not true, so rows without a value have to be asked for separately.
        // The two-argument arg fills its places in one pass, so a percent sign and digit inside F
        // are not taken for a place.
        return QStringLiteral("(%1 <> %2 or %1 is null)").arg(F, V);
    case noLess:
        return QStringLiteral("%coalesce(") + F + QStringLiteral(",0) < ") + V;
    case noGreater:
        return F + QStringLiteral(" > ") + V;
    // isnull turns null into 0, so a missing value and a stored 0 both count as empty.
    case noEmpty:
        return QStringLiteral("isnull(") + F + QStringLiteral(", 0) = 0");
    case noFilled:
        return QStringLiteral("isnull(") + F + QStringLiteral(", 0) <> 0");
    case noNone:
        break;
    }
    return QString();
}

QString dateSql(const TSearchFieldState &s, const QString &F)
{
    // The emptiness codes come first because they need no typed date and would otherwise fail the
    // date check below.
    if (s.Code == 4)
        return QStringLiteral("isnull(") + F + QStringLiteral(", 0) = 0");
    if (s.Code == 5)
        return QStringLiteral("isnull(") + F + QStringLiteral(", 0) <> 0");
    // Keeps the code within the four entries of ops, which it indexes below.
    if (s.Code < 0 || s.Code > 3)
        return QString();
    // A typed text that forms no date finds nothing.
    if (!(s.Date > 0))
        return QString::fromLatin1(NeverTrueSearchCondition);
    const QString D = DateToOdbcLiteral(s.Date);
    // The order has to follow the panel's date operators: code 2 gives F > literal. A null date
    // meets none of the four comparisons.
    static const char *const ops[] = {" = ", " <> ", " > ", " < "};
    return F + QLatin1String(ops[s.Code]) + D;
}

// Ignores the operator code, since a chosen key is only compared for equality. Float fields add no
// condition here, and the constructor of TLocalSearchTest mirrors that by giving them code -1.
QString valueListSql(const TSearchFieldState &s, const QString &F)
{
    switch (SearchFieldClassOf(s.Type, s.Linked)) {
    case sfcText:
        return F + QStringLiteral(" = ") + SqlStr(s.Text);
    case sfcInteger: {
        bool ok = false;
        // The key is parsed and printed anew, so 12 with blanks around it becomes 12, while 12a or
        // a number too large for 64 bits yields the condition no row meets.
        const qlonglong key = s.Text.trimmed().toLongLong(&ok);
        return ok ? F + QStringLiteral(" = ") + QString::number(key) : QString::fromLatin1(NeverTrueSearchCondition);
    }
    case sfcDate:
        return s.Date > 0 ? F + QStringLiteral(" = ") + DateToOdbcLiteral(s.Date)
                          : QString::fromLatin1(NeverTrueSearchCondition);
    case sfcFloat:
    case sfcOther:
        break;
    }
    return QString();
}

// TDateTime counts days from 30 December 1899, which makes 1 January 1900 day 2. The comparison is
// exact, so 2.5, noon of that day, is not a zero date.
bool isZeroDate(TDateTime v)
{
    // The database's 0 date is 1 January 1900 (isnull(F, 0) reads it so).
    return v == 0 || v == 2;
}

} // namespace searchcond_cpp

// Both the SQL and the local test branch on this result. An autoincrement field without a link
// falls to sfcOther, and so do ftSmallint, ftWord and ftLargeint, even though IsIntegerKeyType
// accepts them as keys.
TSearchFieldClass SearchFieldClassOf(TFieldType type, bool linked)
{
    // As the panel's operator lists: a linked integer or autoincrement
    // field is a number; integer, float, currency and date-time fields;
    // strings and memos are texts; nothing else searches.
    if (linked && (type == ftInteger || type == ftAutoInc))
        return sfcInteger;
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
        return sfcText;
    case ftInteger:
        return sfcInteger;
    case ftFloat:
    case ftCurrency:
        return sfcFloat;
    case ftDateTime:
        return sfcDate;
    default:
        return sfcOther;
    }
}

bool IsIntegerKeyType(TFieldType type)
{
    switch (type) {
    case ftInteger:
    case ftSmallint:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

bool SearchNumberLiteral(const QString &text, QChar decimalChar, QString &literal)
{
    double v = 0;
    if (!searchcond_cpp::typedNumber(text, decimalChar, v))
        return false;
    if (v == 0)
        v = 0; // no "-0"
    // Writes the shortest text that reads back as the same double, so 2.50 becomes 2.5. When the
    // function returns false, literal keeps its former value.
    literal = QString::number(v, 'g', QLocale::FloatingPointShortest);
    return true;
}

QString EscapeLikeText(const QString &text)
{
    // The underscore is handled after EscapeRegExpr, since a backslash put in earlier would itself
    // be escaped.
    QString out = EscapeRegExpr(text);
    out.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return out;
}

QString SearchFieldSql(const TSearchFieldState &s, const QString &F, QChar decimalChar)
{
    using namespace searchcond_cpp;
    const TSearchFieldClass cls = SearchFieldClassOf(s.Type, s.Linked);
    // A date control is blank only when it has neither text nor a date; a text that forms no date
    // goes on and ends in the condition no row meets. For other fields a lone space is typed text.
    const bool blank = cls == sfcDate && !s.ValueList ? s.Text.trimmed().isEmpty() && !(s.Date > 0)
                                                      : s.Text.isEmpty();
    // An emptiness operator searches without a value, so ReadOnly keeps a blank text from dropping
    // its condition.
    if (blank && !s.ReadOnly)
        return QString();
    // Tested before the class, because a value-list field does not use the operator code that the
    // other builders read.
    if (s.ValueList)
        return valueListSql(s, F);
    switch (cls) {
    case sfcText:
        return textSql(s, F);
    case sfcInteger:
    case sfcFloat:
        return numberSql(s, F, decimalChar);
    case sfcDate:
        return dateSql(s, F);
    case sfcOther:
        break;
    }
    return QString();
}

QString SearchKeyLiteral(const QString &key, bool integerKey)
{
    if (!integerKey)
        return SqlStr(key);
    bool ok = false;
    // An empty text, stray characters or an overflow of 64 bits raise an error instead of skipping
    // the key, so a list is never silently shortened. The number is printed anew: 007 becomes 7.
    const qlonglong v = key.trimmed().toLongLong(&ok);
    if (!ok)
        throw EInvalidArgument(QStringLiteral("The marked key \"%1\" is not an integer.").arg(key));
    return QString::number(v);
}

// The result starts with " or ", so it has to be appended to an existing condition: keys 3 and 5
// give " or K = 3 or K = 5". No keys give an empty text, and one bad integer key throws, so no
// partial list comes back.
QString MarkedKeysCondition(const QString &keyExpr, const QStringList &keys, bool integerKey)
{
    QString out;
    for (const QString &k : keys)
        out += QStringLiteral(" or ") + keyExpr + QStringLiteral(" = ") + SearchKeyLiteral(k, integerKey);
    return out;
}

QString JoinRefreshKeys(const QStringList &keys)
{
    QStringList out;
    for (const QString &k : keys)
        out << SearchKeyLiteral(k, true);
    return out.join(QStringLiteral(", "));
}

// ------------------------------------------------------------ local test

TLocalSearchTest::TLocalSearchTest(const TSearchFieldState &state, bool regExpMatch,
                                   std::function<QString(const QString &)> langPart)
    : s_(state), regExp_(regExpMatch), langPart_(std::move(langPart))
{
    using namespace searchcond_cpp;
    if (s_.ValueList) {
        // A chosen key: equality.
        const TSearchFieldClass c = SearchFieldClassOf(s_.Type, s_.Linked);
        // Rewrites the value list as an ordinary equality test for the steps below. Equals is code
        // 3 for texts and 0 for dates and integers; float gets -1 and so accepts every row.
        s_.ReadOnly = false;
        s_.Code = c == sfcText ? 3 : c == sfcFloat ? -1 : 0;
        if (c == sfcInteger) {
            bool ok = false;
            // Code 0 means noIncluding or noEquals, and both compare with number_ in Accepts. An
            // empty key sets no limit, while one that is no integer rejects every row.
            number_ = double(s_.Text.trimmed().toLongLong(&ok));
            kind_ = s_.Text.isEmpty() ? tkAcceptAll : ok ? tkNumber : tkRejectAll;
            return;
        }
    }
    const TSearchFieldState &s = s_;
    const TSearchFieldClass cls = SearchFieldClassOf(s.Type, s.Linked);
    const bool emptiness = isEmptinessCode(s);
    if (cls == sfcOther || s.Code < 0) {
        // The SQL side adds no condition either.
        kind_ = tkAcceptAll;
        return;
    }
    if (cls == sfcText) {
        // An empty text sets no condition unless the operator tests for emptiness, the case
        // SearchFieldSql recognises by ReadOnly.
        kind_ = !emptiness && s.Text.isEmpty() ? tkAcceptAll : tkText;
        if (kind_ == tkText && regExp_ && !emptiness) {
            // Escaped so that typed characters match only themselves and just the anchors carry
            // the operator. For a.b, code 0 gives ^a\.b, code 2 gives a\.b$ and code 1 has no
            // anchor.
            const QString t = QRegularExpression::escape(s.Text);
            QString p;
            switch (s.Code) {
            case 0: p = QLatin1Char('^') + t; break;
            case 2: p = t + QLatin1Char('$'); break;
            case 3: p = QLatin1Char('^') + t + QLatin1Char('$'); break;
            default: p = t; break;
            }
            re_ = QRegularExpression(p, QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption);
            // Compiles the pattern now instead of at the first match, as it serves many rows.
            re_.optimize();
        }
        return;
    }
    if (cls == sfcDate) {
        // Emptiness needs no date, a blank control sets no limit, and a text without a valid date
        // rejects every row, as its SQL condition does.
        if (emptiness)
            kind_ = tkDate;
        else if (s.Text.trimmed().isEmpty() && !(s.Date > 0))
            kind_ = tkAcceptAll;
        else
            kind_ = s.Date > 0 ? tkDate : tkRejectAll;
        return;
    }
    // Numbers.
    if (emptiness) {
        // Accepts does not read number_ for these operators, so the typed text is not parsed.
        kind_ = tkNumber;
        return;
    }
    if (s.Text.isEmpty()) {
        kind_ = tkAcceptAll;
        return;
    }
    kind_ = typedNumber(s.Text, u'.', number_) ? tkNumber : tkRejectAll;
}

bool TLocalSearchTest::AcceptsText(const QString &rawValue) const
{
    // Taken first, so that emptiness and length are judged on the language's part and not on the
    // whole stored value.
    const QString value = s_.LangColumn && langPart_ ? langPart_(rawValue) : rawValue;
    // Emptiness is settled before the length test. With abc still in the control, that test would
    // turn away the very values code 4 looks for.
    switch (s_.Code) {
    case 4:
        return value.trimmed().isEmpty();
    case 5:
        return !value.trimmed().isEmpty();
    default:
        break;
    }
    if (value.size() < s_.Text.size())
        return false;
    // The match may start anywhere in the value; the anchors set by the constructor limit it. The
    // comparisons below make the same four tests without a pattern.
    if (regExp_)
        return re_.match(value).hasMatch();
    switch (s_.Code) {
    case 0: return value.startsWith(s_.Text, Qt::CaseInsensitive);
    case 1: return value.contains(s_.Text, Qt::CaseInsensitive);
    case 2: return value.endsWith(s_.Text, Qt::CaseInsensitive);
    case 3: return value.compare(s_.Text, Qt::CaseInsensitive) == 0;
    default: return true;
    }
}

bool TLocalSearchTest::Accepts(const TField *field) const
{
    using namespace searchcond_cpp;
    switch (kind_) {
    case tkAcceptAll:
        return true;
    case tkRejectAll:
        return false;
    case tkText:
        // A null value reads as the empty text.
        return AcceptsText(field->AsString());
    case tkNumber: {
        const bool null = field->IsNull();
        // Null reads as 0, so a null row passes "less than 5" but not "less than 0". The operators
        // that treat null otherwise check the flag themselves.
        const double v = null ? 0.0 : field->AsFloat();
        switch (numberOp(s_)) {
        // As the SQL: 0 counts as empty.
        case noEmpty: return null || v == 0;
        case noFilled: return !null && v != 0;
        case noIncluding:
        case noEquals: return !null && v == number_;
        // Null passes here, matching the "is null" branch in numberSql.
        case noExcluding: return null || v != number_;
        // As the SQL's coalesce: null counts as 0.
        case noLess: return v < number_;
        case noGreater: return !null && v > number_;
        case noNone: return true;
        }
        return true;
    }
    case tkDate: {
        const bool null = field->IsNull();
        const TDateTime v = null ? 0.0 : field->AsDateTime();
        switch (s_.Code) {
        // Null fails all four comparisons, not equals included, as a null column does in SQL. The
        // time of day counts: 100.5 is greater than 100 and not equal to it.
        case 0: return !null && v == s_.Date;
        case 1: return !null && v != s_.Date;
        case 2: return !null && v > s_.Date;
        case 3: return !null && v < s_.Date;
        case 4: return null || isZeroDate(v);
        case 5: return !null && !isZeroDate(v);
        default: return true;
        }
    }
    }
    return true;
}

// ---------------------------------------------------------- narrowing

TDateTime SearchDateOf(const QString &text, const QString &mask)
{
    const QString normal = NormalizeMaskedDateText(text, mask);
    if (normal.isEmpty())
        return 0;
    try {
        // Parses only the part before the first space, which cuts off a typed time, and floor
        // removes any remaining fraction. The result is therefore a whole day.
        return std::floor(ParseMaskedDate(normal.section(QLatin1Char(' '), 0, 0)));
    } catch (const Exception &) {
        return 0;
    }
}

bool SearchValueNarrows(const TSearchFieldState &now, const QString &oldText, const QString &dateMask)
{
    using namespace searchcond_cpp;
    // An empty old text set no condition, so a new value can only reduce the loaded rows; an
    // unchanged text asks for the same ones.
    if (now.Text == oldText || oldText.isEmpty())
        return true;
    switch (SearchFieldClassOf(now.Type, now.Linked)) {
    case sfcText:
        // Rows that begin with "ivan" also begin with "iv", so going from "iv" to "ivan" narrows
        // and going back does not. Containing and ending follow the same idea.
        switch (now.Code) {
        case 0: return now.Text.startsWith(oldText, Qt::CaseInsensitive);
        case 1: return now.Text.contains(oldText, Qt::CaseInsensitive);
        case 2: return now.Text.size() > oldText.size() && now.Text.endsWith(oldText, Qt::CaseInsensitive);
        case 3: return now.Text.compare(oldText, Qt::CaseInsensitive) == 0;
        case 4: return oldText.isEmpty();
        case 5: return !oldText.isEmpty();
        default: return false;
        }
    case sfcInteger:
    case sfcFloat: {
        const TNumOp op = numberOp(now);
        switch (op) {
        // Another number under these operators asks for rows that the last result need not
        // contain.
        case noIncluding:
        case noExcluding:
            return false;
        case noFilled:
            return now.Linked ? !oldText.isEmpty() : true;
        case noEmpty:
            return now.Linked ? oldText.isEmpty() : true;
        case noEquals:
            return false;
        default:
            break;
        }
        // An emptied text lifts the condition and so widens the search.
        if (now.Text.isEmpty())
            return false;
        double o = 0, n = 0;
        if (!typedNumber(oldText, u'.', o) || !typedNumber(now.Text, u'.', n))
            return true;
        // d is positive when the number went down. For less, 10 to 5 gives 5 and narrows; for
        // greater, 5 to 10 gives -5 and narrows.
        const double d = o - n;
        if (op == noLess)
            return d >= 0;
        if (op == noGreater)
            return d <= 0;
        return true;
    }
    case sfcDate: {
        // The state carries only the new date, so the old one has to be read from its text.
        const TDateTime old = SearchDateOf(oldText, dateMask);
        switch (now.Code) {
        case 0:
        case 1: return old == now.Date;
        case 2: return now.Date >= old;
        case 3: return now.Date < old;
        case 4: return old == 0;
        case 5: return old != 0;
        default: return false;
        }
    }
    case sfcOther:
        break;
    }
    return false;
}
