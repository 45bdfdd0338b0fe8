/*
 * Implements the runtime's basics on top of QString: class names and exception texts, locale
 * settings, number parsing, case mapping and comparison, 1-based string routines, quoting and
 * file-name splitting. The integer parsers funnel into TryStrToInt64 and the float ones into the
 * TryStrToFloat overload taking settings; the throwing and default-value forms are thin wrappers.
 * FormatSettings() holds the one piece of shared mutable state, which float parsing reads whenever
 * no settings are passed. AsciiCased works on four characters at a time and reports failure on
 * text beyond ASCII, so that its callers can fall back to Unicode mapping. The file-name routines
 * split at the position lastDelim finds, and their arithmetic counts on its -1 for "none".
 */
#include "sysutils.h"

#include "cp1251.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <typeinfo>

// Defined out of line, this destructor is the class's first non-inline virtual function, so under
// the Itanium ABI the vtable and type information are emitted in this one object file.
TObject::~TObject() = default;

// Takes the dynamic type's mangled name and keeps the last length-prefixed part. For "N3abc3FooE"
// it reads 3, takes "abc", reads 3 again, takes "Foo" and returns "Foo".
QString TObject::ClassName() const
{
    QString n = QString::fromLatin1(typeid(*this).name());
    // Itanium mangling: "<len><name>" or "N...E" for nested names.  The
    // registered names are set explicitly by the classes that need them;
    // this is only the fallback.
    qsizetype i = 0;
    QString last;
    // Stepping over each part by its length keeps digits inside a name, as in "4Foo2", from being
    // read as another length. A name without any digits leaves last empty and comes back whole.
    while (i < n.size()) {
        if (!n[i].isDigit()) {
            ++i;
            continue;
        }
        int len = 0;
        while (i < n.size() && n[i].isDigit())
            len = len * 10 + n[i++].digitValue();
        last = n.mid(i, len);
        i += len;
    }
    return last.isEmpty() ? n : last;
}

// The UTF-8 copy is made up front because what() is noexcept and returns a bare pointer: the bytes
// must already exist and outlive the call.
Exception::Exception(const QString &message) : message_(message), utf8_(message.toUtf8()) {}

Exception::~Exception() = default;

const char *Exception::what() const noexcept { return utf8_.constData(); }

// Both copies of the text have to change together, or Message() and what() would disagree. A
// pointer obtained earlier from what() must not be used after this.
void Exception::SetMessage(const QString &m)
{
    message_ = m;
    utf8_ = m.toUtf8();
}

void Abort() { throw EAbort(QStringLiteral("Operation aborted")); }

// ------------------------------------------------------------ locale values

TFormatSettings::TFormatSettings()
{
    // English names serve until FromLocale overwrites them. The lists must have exactly 12 and 7
    // entries, Sunday first, since FromLocale assigns to them by index and does not append.
    ShortMonthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                       QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                       QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                       QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    LongMonthNames = {QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                      QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
                      QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
                      QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    ShortDayNames = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                     QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")};
    LongDayNames = {QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                    QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                    QStringLiteral("Saturday")};
}

namespace sysutils_cpp {

// Turns a Qt date pattern ("dd.MM.yyyy", "HH:mm:ss") into the runtime's
// letters ("dd.mm.yyyy", "hh:nn:ss").
QString fromQtPattern(const QString &p, bool time)
{
    QString r;
    for (qsizetype i = 0; i < p.size(); ++i) {
        QChar c = p[i];
        // Quoted literal text is copied unconverted and only changes its quotes: "d 'de' MMMM"
        // becomes d "de" mmmm. Without this step letters inside the literal would be translated as
        // well. An unclosed quote runs to the end of the pattern.
        if (c == QLatin1Char('\'')) {
            qsizetype j = p.indexOf(QLatin1Char('\''), i + 1);
            if (j < 0)
                j = p.size();
            r += QLatin1Char('"') + p.mid(i + 1, j - i - 1) + QLatin1Char('"');
            i = j;
            continue;
        }
        // Qt tells months from minutes by case (M and m), the runtime by letter (m and n). The
        // time flag therefore decides whether a small m turns into n: "HH:mm" gives "hh:nn".
        if (c == QLatin1Char('M'))
            r += QLatin1Char('m');
        else if (time && c == QLatin1Char('m'))
            r += QLatin1Char('n');
        else if (c == QLatin1Char('H'))
            r += QLatin1Char('h');
        else if (c == QLatin1Char('a') || c == QLatin1Char('A'))
            r += QStringLiteral("ampm");
        else
            r += c;
    }
    return r;
}

} // namespace sysutils_cpp

// Starts from the constructor's defaults and overwrites what the locale supplies. CurrencyFormat
// and CurrencyDecimals are not taken from the locale and keep their defaults of 0 and 2.
TFormatSettings TFormatSettings::FromLocale(const QLocale &l)
{
    TFormatSettings fs;
    // QLocale returns strings here while the fields hold one QChar, so just the first UTF-16 unit
    // is kept; the emptiness test guards at(0).
    fs.DecimalSeparator = l.decimalPoint().isEmpty() ? QLatin1Char('.') : l.decimalPoint().at(0);
    fs.ThousandSeparator = l.groupSeparator().isEmpty() ? QLatin1Char(',') : l.groupSeparator().at(0);
    QString sd = l.dateFormat(QLocale::ShortFormat);
    // The test for "yyyy" below must precede the replacement, because replacing "yy" in a pattern
    // that already has four letters would double it to eight.
    fs.ShortDateFormat = sysutils_cpp::fromQtPattern(sd, false);
    // Two-digit years are widened: the programs always show four digits.
    if (!fs.ShortDateFormat.contains(QStringLiteral("yyyy")))
        fs.ShortDateFormat.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    fs.LongDateFormat = sysutils_cpp::fromQtPattern(l.dateFormat(QLocale::LongFormat), false);
    fs.ShortTimeFormat = sysutils_cpp::fromQtPattern(l.timeFormat(QLocale::ShortFormat), true);
    // The long time format also starts from Qt's short one and gains seconds only when it has
    // none: "HH:mm" ends up as "hh:nn:ss".
    fs.LongTimeFormat = sysutils_cpp::fromQtPattern(l.timeFormat(QLocale::ShortFormat), true);
    if (!fs.LongTimeFormat.contains(QLatin1Char('s')))
        fs.LongTimeFormat += QStringLiteral(":ss");
    // The first character that is neither a letter nor a quote is taken as the separator:
    // "dd.MM.yyyy" gives '.', "M/d/yy" gives '/'. If there is none, the default '.' stays.
    for (QChar c : sd) {
        if (!c.isLetter() && c != QLatin1Char('\'')) {
            fs.DateSeparator = c;
            break;
        }
    }
    fs.TimeSeparator = QLatin1Char(':');
    fs.TimeAMString = l.amText();
    fs.TimePMString = l.pmText();
    fs.CurrencyString = l.currencySymbol();
    for (int m = 1; m <= 12; ++m) {
        fs.ShortMonthNames[m - 1] = l.monthName(m, QLocale::ShortFormat);
        fs.LongMonthNames[m - 1] = l.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        int qd = d == 0 ? 7 : d; // Qt: Monday = 1 ... Sunday = 7
        fs.ShortDayNames[d] = l.dayName(qd, QLocale::ShortFormat);
        fs.LongDayNames[d] = l.dayName(qd, QLocale::LongFormat);
    }
    return fs;
}

// Built on the first call from QLocale(), the application's default locale at that moment. A later
// QLocale::setDefault has no effect here; the settings change only by writing through the returned
// reference. C++ makes the initialization thread-safe, but later writes are not synchronized with
// readers.
TFormatSettings &FormatSettings()
{
    static TFormatSettings fs = TFormatSettings::FromLocale(QLocale());
    return fs;
}

// --------------------------------------------------------- text and numbers

QString IntToStr(qint64 v) { return QString::number(v); }

// digits is a minimum width, so longer numbers are not cut: 255 with 4 digits gives "00FF". A
// negative argument arrives converted to unsigned, so -1 gives sixteen F's.
QString IntToHex(quint64 v, int digits)
{
    QString s = QString::number(v, 16).toUpper();
    while (s.size() < digits)
        s.prepend(QLatin1Char('0'));
    return s;
}

// Accepts surrounding blanks, one sign, then decimal digits or hexadecimal after "$" or "0x":
// "-$10" gives -16. On failure v is left untouched, which StrToIntDef and the other wrappers may
// rely on.
bool TryStrToInt64(const QString &s, qint64 &v)
{
    QString t = s.trimmed();
    if (t.isEmpty())
        return false;
    bool neg = false;
    qsizetype i = 0;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
        neg = t[0] == QLatin1Char('-');
        ++i;
    }
    bool ok = false;
    qint64 r;
    QString rest = t.mid(i);
    // Hexadecimal is read as unsigned and then cast, so all 64 bits can be given:
    // "$FFFFFFFFFFFFFFFF" yields -1.
    if (rest.startsWith(QLatin1Char('$')))
        r = static_cast<qint64>(rest.mid(1).toULongLong(&ok, 16));
    else if (rest.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        r = static_cast<qint64>(rest.mid(2).toULongLong(&ok, 16));
    else {
        // isDigit also accepts digits of other scripts; the comparison with '9' restricts it to
        // ASCII. A lone sign passes this loop with nothing to check and is refused by toLongLong,
        // which fails on empty text.
        for (QChar c : rest)
            if (!c.isDigit() || c.unicode() > '9')
                return false;
        r = rest.toLongLong(&ok, 10);
    }
    if (!ok)
        return false;
    v = neg ? -r : r;
    return true;
}

// Parses in 64 bits first so that values outside int are refused rather than wrapped: "2147483648"
// returns false and leaves v as it was.
bool TryStrToInt(const QString &s, int &v)
{
    qint64 r = 0;
    if (!TryStrToInt64(s, r) || r < INT_MIN || r > INT_MAX)
        return false;
    v = static_cast<int>(r);
    return true;
}

qint64 StrToInt64(const QString &s)
{
    qint64 v = 0;
    if (!TryStrToInt64(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

int StrToInt(const QString &s)
{
    int v = 0;
    if (!TryStrToInt(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

int StrToIntDef(const QString &s, int def)
{
    int v = 0;
    return TryStrToInt(s, v) ? v : def;
}

bool TryStrToFloat(const QString &s, double &v, const TFormatSettings &fs)
{
    QString t = s.trimmed();
    if (t.isEmpty())
        return false;
    // Only the locale's separator is accepted, as the runtime does.
    if (fs.DecimalSeparator != QLatin1Char('.')) {
        if (t.contains(QLatin1Char('.')))
            return false;
        t.replace(fs.DecimalSeparator, QLatin1Char('.'));
    }
    for (QChar c : t) {
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('+')
              || c == QLatin1Char('e') || c == QLatin1Char('E')))
            return false;
    }
    bool ok = false;
    double r = t.toDouble(&ok);
    if (!ok)
        return false;
    v = r;
    return true;
}

bool TryStrToFloat(const QString &s, double &v) { return TryStrToFloat(s, v, FormatSettings()); }

double StrToFloat(const QString &s)
{
    double v = 0;
    if (!TryStrToFloat(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return v;
}

double StrToFloatDef(const QString &s, double def)
{
    double v = 0;
    return TryStrToFloat(s, v) ? v : def;
}

// The words are tried first in any letter case, then any whole number, nonzero being true. That
// also covers both forms BoolToStr writes, including its "-1" for true.
bool StrToBool(const QString &s)
{
    QString t = s.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    qint64 v = 0;
    if (TryStrToInt64(t, v))
        return v != 0;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
}

QString BoolToStr(bool b, bool useBoolStrs)
{
    if (useBoolStrs)
        return b ? QStringLiteral("True") : QStringLiteral("False");
    return b ? QStringLiteral("-1") : QStringLiteral("0");
}

// Unlike QString::trimmed, this cuts by character code: control characters such as NUL go, while
// blanks above ' ' such as the no-break space stay. The b < e bound lets text made up entirely of
// blanks end as an empty string.
QString Trim(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= ' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= ' ')
        --e;
    return s.mid(b, e - b);
}

QString TrimLeft(const QString &s)
{
    qsizetype b = 0;
    while (b < s.size() && s[b].unicode() <= ' ')
        ++b;
    return s.mid(b);
}

QString TrimRight(const QString &s)
{
    qsizetype e = s.size();
    while (e > 0 && s[e - 1].unicode() <= ' ')
        --e;
    return s.left(e);
}

QString UpperCase(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(ushort(c.unicode() - 32));
    return r;
}

QString LowerCase(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(ushort(c.unicode() + 32));
    return r;
}

QString AnsiUpperCase(const QString &s) { return Cp1251::upper(s); }
QString AnsiLowerCase(const QString &s) { return Cp1251::lower(s); }

int CompareStr(const QString &a, const QString &b) { return Cp1251::compare(a, b, false); }

// Folds a to z itself and then compares with the same flag as CompareStr, whereas AnsiCompareText
// leaves the folding to Cp1251::compare.
int CompareText(const QString &a, const QString &b) { return Cp1251::compare(UpperCase(a), UpperCase(b), false); }

bool SameText(const QString &a, const QString &b) { return CompareText(a, b) == 0; }

int AnsiCompareStr(const QString &a, const QString &b) { return Cp1251::compare(a, b, false); }

int AnsiCompareText(const QString &a, const QString &b) { return Cp1251::compare(a, b, true); }

// (Texts of different lengths never compare equal: no character walk.)
bool AnsiSameText(const QString &a, const QString &b)
{
    return a.size() == b.size() && Cp1251::compare(a, b, true) == 0;
}

namespace sysutils_cpp {

// Four UTF-16 units in one 64-bit word: the lanes' masks.
constexpr quint64 kLanes = 0x0001000100010001ull;

// Of four units below 128, bit 7 set in the lanes holding a letter the case
// change moves (adding 0x80 - from carries into bit 7 from from on, adding
// 0x7F - to from past to on; no lane carries into the next).
inline quint64 casedLanes(quint64 x, bool upper)
{
    // For upper, 'a' (0x61) + 0x1F = 0x80 sets bit 7, while 'z' (0x7A) + 0x05 = 0x7F does not and
    // '{' does. A lane with the first sum's bit set and the second's clear thus holds a to z. The
    // largest sum is 0x7F + 0x3F = 0xBE, so no carry reaches the next lane; this holds only for
    // units below 128.
    const quint64 from = upper ? 0x1F : 0x3F, past = upper ? 0x05 : 0x25;
    return ((x + from * kLanes) & ~(x + past * kLanes)) & (0x80 * kLanes);
}

// Where the first letter AsciiCased changes stands in s (its size when
// none does), -1 when s holds a character past ASCII.
qsizetype asciiCaseStart(QStringView s, bool upper)
{
    const char16_t from = upper ? u'a' : u'A', to = upper ? u'z' : u'Z';
    const char16_t *p = s.utf16();
    const qsizetype n = s.size();
    qsizetype first = -1;
    qsizetype i = 0;
    // The scan goes on after the first letter is found, since a later character past ASCII must
    // still give -1. memcpy loads the four units without needing eight-byte alignment.
    for (; i + 4 <= n; i += 4) {
        quint64 x;
        std::memcpy(&x, p + i, sizeof x);
        if (x & (0xFF80 * kLanes))
            return -1;
        if (first < 0)
            if (const quint64 m = casedLanes(x, upper))
                first = i + std::countr_zero(m) / 16;
    }
    for (; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= 0x80)
            return -1;
        if (first < 0 && c >= from && c <= to)
            first = i;
    }
    return first < 0 ? n : first;
}

// The letters of to from first on in the other case (to holds s's
// characters, all of them ASCII).
void asciiCaseFrom(QString &to, qsizetype first, bool upper)
{
    // The caller must have ruled out characters past ASCII with asciiCaseStart, because casedLanes
    // is not valid for them.
    const char16_t from = upper ? u'a' : u'A', last = upper ? u'z' : u'Z';
    // The non-const data() detaches the string, so a text still shared with the source is copied
    // here and the source stays unchanged.
    char16_t *q = reinterpret_cast<char16_t *>(to.data());
    const qsizetype n = to.size();
    qsizetype i = first;
    for (; i + 4 <= n; i += 4) {
        quint64 x;
        std::memcpy(&x, q + i, sizeof x);
        // Each marked lane contributes 0x20 and the others 0. Upper-casing subtracts it from units
        // of at least 0x61, so no lane borrows from its neighbour.
        const quint64 step = casedLanes(x, upper) >> 2; // 0x80 >> 2: 'a' - 'A'
        x = upper ? x - step : x + step;
        std::memcpy(q + i, &x, sizeof x);
    }
    for (; i < n; ++i)
        if (q[i] >= from && q[i] <= last)
            q[i] = char16_t(q[i] + (upper ? -(u'a' - u'A') : (u'a' - u'A')));
}

} // namespace sysutils_cpp

// asciiCaseStart decides everything before out is written: -1 refuses the text, the size means
// nothing changes and out stays a shared copy, anything else is where the rewriting starts.
bool AsciiCased(const QString &s, bool upper, QString &out)
{
    const qsizetype first = sysutils_cpp::asciiCaseStart(s, upper);
    if (first < 0)
        return false;
    out = s;   // shared while nothing changes
    if (first < s.size())
        sysutils_cpp::asciiCaseFrom(out, first, upper);
    return true;
}

bool AsciiCased(QStringView s, bool upper, QString &out)
{
    const qsizetype first = sysutils_cpp::asciiCaseStart(s, upper);
    if (first < 0)
        return false;
    // A view has no shared buffer to hand on, so the copy is made even when no letter changes;
    // first then equals the size and the conversion loops do nothing.
    out = s.toString();
    sysutils_cpp::asciiCaseFrom(out, first, upper);
    return true;
}

QString ToUpperFast(const QString &s)
{
    QString out;
    return AsciiCased(s, true, out) ? out : s.toUpper();
}

QString ToUpperFast(QStringView s)
{
    QString out;
    return AsciiCased(s, true, out) ? out : s.toString().toUpper();
}

// Trailing spaces are dropped by shortening the lengths, without building new strings, so "Users
// " equals "USERS". Only ' ' counts as a blank here, not tabs. Two names that are empty or all
// spaces are equal.
bool SameDbName(const QString &a, const QString &b)
{
    qsizetype na = a.size(), nb = b.size();
    while (na > 0 && a.at(na - 1) == QLatin1Char(' '))
        --na;
    while (nb > 0 && b.at(nb - 1) == QLatin1Char(' '))
        --nb;
    // Case folding maps each UTF-16 unit to one unit, so names of different
    // lengths never compare equal.  Plain ASCII names compare without
    // Unicode case folding; a character beyond ASCII takes the full
    // comparison.
    if (na != nb)
        return false;
    // Compares the trimmed names from their start, not from the character that triggered it, so
    // the result does not depend on how far the ASCII loop got. It must run after na and nb have
    // been shortened.
    const auto folded = [&] { return QStringView(a).left(na).compare(QStringView(b).left(nb), Qt::CaseInsensitive) == 0; };
    const QChar *pa = a.constData(), *pb = b.constData();
    for (qsizetype i = 0; i < na; ++i) {
        char16_t x = pa[i].unicode(), y = pb[i].unicode();
        if (x >= 128 || y >= 128)
            return folded();
        if (x == y)
            continue;
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - u'a' + u'A');
        if (x != y)
            return false;
    }
    return true;
}

// Converts between Pascal's 1-based positions and Qt's 0-based ones: "b" in "abc" is found at 1
// and returned as 2. Qt's -1 becomes 0, and so do an empty sub and an offset below 1.
int Pos(const QString &sub, const QString &s, int offset)
{
    if (sub.isEmpty() || offset < 1)
        return 0;
    qsizetype i = s.indexOf(sub, offset - 1);
    return i < 0 ? 0 : int(i + 1);
}

int AnsiPos(const QString &sub, const QString &s) { return Pos(sub, s, 1); }

// An index below 1 is moved to 1 without shortening count, so Copy("abc", -1, 2) gives "ab". A
// count past the end is clipped by mid.
QString Copy(const QString &s, int index, int count)
{
    if (index < 1)
        index = 1;
    if (count <= 0 || index > s.size())
        return QString();
    return s.mid(index - 1, count);
}

// In contrast to Copy, an index below 1 is not moved to 1: the string is left alone.
void Delete(QString &s, int index, int count)
{
    if (index < 1 || index > s.size() || count <= 0)
        return;
    s.remove(index - 1, count);
}

// Out-of-range positions are clamped to the nearest end, so a large index appends. Without the
// upper clamp QString::insert would pad the gap with spaces.
void Insert(const QString &sub, QString &s, int index)
{
    if (index < 1)
        index = 1;
    if (index > s.size() + 1)
        index = int(s.size() + 1);
    s.insert(index - 1, sub);
}

QString StringOfChar(QChar c, int count) { return count > 0 ? QString(count, c) : QString(); }

QString QuotedStr(const QString &s) { return AnsiQuotedStr(s, QLatin1Char('\'')); }

// Quotes inside the text are doubled before the outer pair is added, so it's becomes 'it''s' and
// AnsiExtractQuotedStr can tell them from the closing one.
QString AnsiQuotedStr(const QString &s, QChar quote)
{
    QString r = s;
    r.replace(quote, QString(2, quote));
    return quote + r + quote;
}

// Without a quote at pos the result is empty and pos does not move, which is how a caller can tell
// it from an empty quoted string, where pos advances by two.
QString AnsiExtractQuotedStr(const QString &s, qsizetype &pos, QChar quote)
{
    if (pos >= s.size() || s[pos] != quote)
        return QString();
    QString r;
    ++pos;
    while (pos < s.size()) {
        if (s[pos] == quote) {
            // A quote followed by another stands for one literal quote and both are consumed; a
            // quote followed by anything else, or by the end, closes the string.
            if (pos + 1 < s.size() && s[pos + 1] == quote) {
                r += quote;
                pos += 2;
                continue;
            }
            ++pos;
            return r;
        }
        r += s[pos++];
    }
    return r;
}

// Text after the closing quote makes the whole come back unchanged: for 'a'b the extraction stops
// at position 3 of 4.
QString AnsiDequotedStr(const QString &s, QChar quote)
{
    qsizetype pos = 0;
    if (s.isEmpty() || s[0] != quote)
        return s;
    QString r = AnsiExtractQuotedStr(s, pos, quote);
    // Not a properly quoted whole: the text itself.
    if (pos != s.size() || s.size() < 2 || s.back() != quote)
        return s;
    return r;
}

// flags is a bit set, so both options combine by or. Without rfReplaceAll only the first match is
// replaced. An empty pattern returns the text unchanged.
QString StringReplace(const QString &s, const QString &oldPattern, const QString &newPattern, int flags)
{
    if (oldPattern.isEmpty())
        return s;
    Qt::CaseSensitivity cs = (flags & rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (flags & rfReplaceAll) {
        QString r = s;
        return r.replace(oldPattern, newPattern, cs);
    }
    qsizetype i = s.indexOf(oldPattern, 0, cs);
    if (i < 0)
        return s;
    QString r = s;
    r.replace(i, oldPattern.size(), newPattern);
    return r;
}

namespace sysutils_cpp {
bool isDelim(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }
// Returns -1 when nothing is found, so that callers adding 1 get an empty path and the whole text
// as the name. With withDrive a colon also counts, which splits "C:a.txt" into "C:" and "a.txt".
qsizetype lastDelim(const QString &s, bool withDrive)
{
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        if (isDelim(s[i]) || (withDrive && s[i] == QLatin1Char(':')))
            return i;
    return -1;
}
} // namespace sysutils_cpp

// The added delimiter follows the style already in the path: '\' if it contains one, else '/'. An
// empty path becomes "/".
QString IncludeTrailingPathDelimiter(const QString &s)
{
    if (!s.isEmpty() && sysutils_cpp::isDelim(s.back()))
        return s;
    QChar d = s.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    return s + d;
}

QString ExcludeTrailingPathDelimiter(const QString &s)
{
    QString r = s;
    if (!r.isEmpty() && sysutils_cpp::isDelim(r.back()))
        r.chop(1);
    return r;
}

QRegularExpression FileMaskExpression(const QString &mask)
{
    // Taken literally, "*.*" would demand a dot and miss names such as "README", hence the special
    // case.
    const QString m = mask == QLatin1String("*.*") ? QStringLiteral("*") : mask;
    QString rx;
    // Everything except the two wildcards is escaped, so a dot in the mask matches only a dot:
    // "a?.txt" becomes a.\.txt. Anchoring makes the mask cover the whole name, not a part of it.
    for (QChar c : m) {
        if (c == QLatin1Char('*'))
            rx += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(rx),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

QString ExtractFilePath(const QString &s) { return s.left(sysutils_cpp::lastDelim(s, true) + 1); }

QString ExtractFileDir(const QString &s)
{
    qsizetype i = sysutils_cpp::lastDelim(s, true);
    // The delimiter is dropped only where the rest still names the same directory: "/usr/lib"
    // gives "/usr", but "C:\a" keeps "C:\" and "/a" keeps "/". After a doubled delimiter both are
    // kept.
    if (i > 0 && sysutils_cpp::isDelim(s[i]) && s[i - 1] != QLatin1Char(':') && !sysutils_cpp::isDelim(s[i - 1]))
        return s.left(i);
    return s.left(i + 1);
}

QString ExtractFileName(const QString &s) { return s.mid(sysutils_cpp::lastDelim(s, true) + 1); }

// The last dot counts only if it stands after the last delimiter, so "dir.d/file" has no
// extension. The result includes the dot, and ".profile" is all extension.
QString ExtractFileExt(const QString &s)
{
    qsizetype d = sysutils_cpp::lastDelim(s, true);
    qsizetype i = s.lastIndexOf(QLatin1Char('.'));
    return (i > d) ? s.mid(i) : QString();
}

// Cuts at the same dot ExtractFileExt finds, or nowhere if there is none. ext must bring its own
// dot: "a/b.txt" with ".bak" gives "a/b.bak", and an empty ext just removes the old one.
QString ChangeFileExt(const QString &s, const QString &ext)
{
    qsizetype d = sysutils_cpp::lastDelim(s, true);
    qsizetype i = s.lastIndexOf(QLatin1Char('.'));
    return ((i > d) ? s.left(i) : s) + ext;
}
