/*
 * Turns the text typed into a masked edit into a normalised date or time text, and formats stored
 * values by the same masks. The mask tells which parts exist and how wide the year is, while the
 * short date format in FormatSettings tells the order of day, month and year.
 * NormalizeMaskedDateText splits the text, parses both halves, adds them to one TDateTime and
 * formats that; FormatDateByMask does only the last step. Both are handed on through
 * SetMaskedDateRoutines, which InitMaskDateUnit triggers. A value of 0 stands for "nothing
 * entered" throughout.
 */
#include "orv_lib/proto/maskdate.h"

#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <cmath>

namespace maskdate_cpp {

QChar dateSep() { return FormatSettings().DateSeparator; }

// The lengths of the successive matches of re in the mask (each length
// counts the closing separator).
QList<int> maskParts(const QString &mask, const QRegularExpression &re)
{
    QList<int> out;
    auto it = re.globalMatch(mask);
    while (it.hasNext())
        out << int(it.next().capturedLength());
    return out;
}

const QRegularExpression &dateRe()
{
    // In "!99/99/0000;1;_" this finds "99/", "99/" and "0000;", lengths 3, 3 and 5. The second
    // alternative takes a last group that ends the mask without a separator.
    static const QRegularExpression re(QStringLiteral("[9,0,#]{1,4}[\\/\\s\\;]|[9,0,#]{1,4}$"));
    return re;
}

const QRegularExpression &timeRe()
{
    // At most three placeholders may precede the colon, dot or semicolon, so a date mask such as
    // "!99/99/0000;1;_" yields one match, too few to count as a time.
    static const QRegularExpression re(QStringLiteral("[9,0,#]{1,3}[\\s]*[\\:\\.\\;]|[9,0,#]{1,3}$"));
    return re;
}

bool hasDigit(const QString &s)
{
    for (QChar c : s)
        if (c.isDigit())
            return true;
    return false;
}

bool twoDigits(const QString &s) { return s.size() == 2 && s.at(0).isDigit() && s.at(1).isDigit(); }

bool allDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!c.isDigit())
            return false;
    return true;
}

// The blank is the first character of the mask's third section, so "!99/99;1; " gives a space; a
// mask without that section falls back to the underscore.
QChar maskBlank(const QString &mask)
{
    const QStringList parts = mask.split(QLatin1Char(';'));
    if (parts.size() >= 3 && !parts.at(2).isEmpty())
        return parts.at(2).at(0);
    return QLatin1Char('_');
}

void todayParts(int &year, int &month)
{
    int d = 0;
    DecodeDate(Date(), year, month, d);
}

} // namespace maskdate_cpp

quint8 &FourDigitYearPolicy()
{
    static quint8 policy = 0;
    return policy;
}

// The first D, M, Y or E in the format decides, so "dd.mm.yyyy" is settled at its first letter. A
// format with none of these letters counts as day first.
TMaskDateOrder MaskDateOrder(const QString &dateFormat)
{
    for (QChar c : dateFormat) {
        switch (c.toUpper().unicode()) {
        case 'D':
            return mdoDMY;
        case 'E':
        case 'Y':
            return mdoYMD;
        case 'M':
            return mdoMDY;
        default:
            break;
        }
    }
    return mdoDMY;
}

bool DateFormatFromMask(const QString &mask, QString &format)
{
    const TMaskDateOrder order = MaskDateOrder(FormatSettings().ShortDateFormat);
    // This mask has only two groups and would fail the three-part test below, so it has to be
    // matched before it.
    if (mask == QLatin1String("!99/99;1; ") && order == mdoDMY) {
        format = QStringLiteral("mm/yy");
        return true;
    }
    const QList<int> parts = maskdate_cpp::maskParts(mask, maskdate_cpp::dateRe());
    if (parts.size() < 3)
        return false;
    switch (order) {
    case mdoDMY:
        // A two-character year measures 2 or 3 with its separator, a four-character one 4 or 5, so
        // more than 3 means a four-digit year.
        format = parts.at(2) > 3 ? QStringLiteral("dd/mm/yyyy") : QStringLiteral("dd/mm/yy");
        break;
    case mdoMDY:
        format = parts.at(2) > 3 ? QStringLiteral("mm/dd/yyyy") : QStringLiteral("mm/dd/yy");
        break;
    case mdoYMD:
        format = parts.at(0) > 3 ? QStringLiteral("yyyy/mm/dd") : QStringLiteral("yy/mm/dd");
        break;
    }
    return true;
}

// The number of groups picks the format: two give hh:nn, three add seconds, four add milliseconds.
// "!99:99:99.999;1;_" has four and becomes "hh:nn:ss.zzz".
bool TimeFormatFromMask(const QString &mask, QString &format)
{
    const QList<int> parts = maskdate_cpp::maskParts(mask, maskdate_cpp::timeRe());
    if (parts.size() < 2)
        return false;
    format = QStringLiteral("hh:nn");
    if (parts.size() >= 3) {
        format += QStringLiteral(":ss");
        if (parts.size() >= 4)
            format += QStringLiteral(".zzz");
    }
    return true;
}

bool TryEncodeDateWindowed(quint16 year, quint16 month, quint16 day, TDateTime &value)
{
    if (year > 9999 || month == 0 || month > 12 || day == 0)
        return false;
    int y = year;
    // Years 0 to 99 are always taken as short years and placed in a century relative to today, so
    // they never reach the encoder literally.
    if (y < 100) {
        int curYear = 0, curMonth = 0;
        maskdate_cpp::todayParts(curYear, curMonth);
        y = WindowTwoDigitYear(y, curYear);
    }
    // The month was checked above, so DaysInMonth gets a value from 1 to 12.
    if (y < 1 || day > DaysInMonth(y, month))
        return false;
    return TryEncodeDate(y, month, day, value);
}

// Returns the text up to the next date separator and moves pos past it. With "." as separator,
// "05.03.2024" gives "05", "03", "2024" with pos going 0, 3, 6, 10. A single remaining character
// is not read, which also keeps a trailing separator from yielding a piece.
QString ReadDatePart(const QString &text, int &pos)
{
    if (pos >= int(text.size()) - 1)
        return QString();
    const QChar sep = maskdate_cpp::dateSep();
    int end = int(text.indexOf(sep, pos));
    if (end < 0)
        end = int(text.size());
    const QString piece = text.mid(pos, end - pos);
    pos = end;
    if (pos < int(text.size()) - 1)
        ++pos;
    return piece;
}

// Only a colon is stepped over. At a dot pos stays put, so later calls return empty pieces;
// ParseMaskedTime therefore cuts the milliseconds off first.
QString ReadTimePart(const QString &text, int &pos)
{
    if (pos >= int(text.size()) - 1)
        return QString();
    int end = pos;
    while (end < int(text.size()) && text.at(end) != QLatin1Char(':') && text.at(end) != QLatin1Char('.'))
        ++end;
    const QString piece = text.mid(pos, end - pos);
    pos = end;
    if (pos < int(text.size()) && text.at(pos) == QLatin1Char(':'))
        ++pos;
    return piece;
}

// Looks for the dot only after the last colon: "12:30:15.250" returns 250 and leaves "12:30:15" in
// part. Without a colon or such a dot, part is unchanged and the result is 0.
int ExtractMilliseconds(QString &part)
{
    const int lastColon = int(part.lastIndexOf(QLatin1Char(':')));
    if (lastColon < 0)
        return 0;
    const int dot = int(part.indexOf(QLatin1Char('.'), lastColon));
    if (dot < 0)
        return 0;
    int ms = 0;
    // Unfilled placeholders after the dot are not a number and count as 0, not as an error.
    if (!TryStrToInt(part.mid(dot + 1), ms))
        ms = 0;
    part.truncate(dot);
    return ms;
}

// Returns 0 when no piece holds a digit and raises EConvertError when the entry is incomplete or
// impossible.
TDateTime ParseMaskedDate(const QString &part)
{
    if (part.isEmpty())
        return 0;
    QString pieces[3];
    int pos = 0;
    for (QString &piece : pieces)
        piece = ReadDatePart(part, pos);
    int di = 0, mi = 1, yi = 2;
    const TMaskDateOrder order = MaskDateOrder(FormatSettings().ShortDateFormat);
    if (order == mdoMDY) {
        mi = 0;
        di = 1;
    } else if (order == mdoYMD) {
        yi = 0;
        mi = 1;
        di = 2;
    }
    QString day = pieces[di], month = pieces[mi], year = pieces[yi];
    // Only the day-first order completes short entries: a day alone gets the current month and
    // year, a day with a month gets the current year.
    if (order == mdoDMY) {
        int curYear = 0, curMonth = 0;
        maskdate_cpp::todayParts(curYear, curMonth);
        const bool d = maskdate_cpp::hasDigit(day), m = maskdate_cpp::hasDigit(month),
                   y = maskdate_cpp::hasDigit(year);
        if (d && !m && !y) {
            month = QStringLiteral("%1").arg(curMonth, 2, 10, QLatin1Char('0'));
            year = QString::number(curYear);
        } else if (d && m && !y) {
            year = QString::number(curYear);
        }
    }
    if (!maskdate_cpp::hasDigit(day) && !maskdate_cpp::hasDigit(month) && !maskdate_cpp::hasDigit(year))
        return 0;
    // Unusable pieces are emptied so that StrToInt below raises; a half-filled day like "5_" is
    // thus rejected, not read as 5.
    if (!maskdate_cpp::twoDigits(day))
        day.clear();
    if (!maskdate_cpp::twoDigits(month))
        month.clear();
    // A four-place year with two digits typed, "24__", becomes the short year "24" and is windowed
    // later.
    if (year.size() == 4 && (year.right(2) == QLatin1String("  ") || year.right(2) == QLatin1String("__")))
        year = year.left(2);
    if (!maskdate_cpp::allDigits(year) || (year.size() != 2 && year.size() != 4))
        year.clear();
    const int dv = StrToInt(day), mv = StrToInt(month), yv = StrToInt(year);
    TDateTime value = 0;
    if (!TryEncodeDateWindowed(quint16(yv), quint16(mv), quint16(dv), value))
        throw EConvertError(Format("'%s' is not a valid date", part));
    return value;
}

// Hours and minutes must both have two digits once either has one, while seconds and milliseconds
// default to 0. A typed "00:00" also returns 0, so callers need IsBlankMaskText to tell midnight
// from an empty entry.
TDateTime ParseMaskedTime(const QString &part)
{
    if (part.isEmpty())
        return 0;
    QString text = part;
    int ms = ExtractMilliseconds(text);
    int pos = 0;
    QString hours = ReadTimePart(text, pos);
    QString minutes = ReadTimePart(text, pos);
    const QString third = ReadTimePart(text, pos);
    const QString fourth = ReadTimePart(text, pos);
    if (!maskdate_cpp::hasDigit(hours) && !maskdate_cpp::hasDigit(minutes))
        return 0;
    if (!maskdate_cpp::twoDigits(hours))
        hours.clear();
    if (!maskdate_cpp::twoDigits(minutes))
        minutes.clear();
    const int h = StrToInt(hours), n = StrToInt(minutes);
    int s = 0;
    if (maskdate_cpp::hasDigit(third))
        s = StrToInt(third.trimmed());
    if (maskdate_cpp::hasDigit(fourth))
        ms = StrToInt(fourth.trimmed());
    TDateTime value = 0;
    if (!TryEncodeTime(h, n, s, ms, value))
        throw EConvertError(Format("'%s' is not a valid time", part));
    return value;
}

// An empty text counts as blank too; NormalizeMaskedDateText relies on this for entries without a
// time part.
bool IsBlankMaskText(const QString &text, QChar blank)
{
    const QChar sep = maskdate_cpp::dateSep();
    for (QChar c : text)
        if (c != sep && c != QLatin1Char(':') && c != QLatin1Char('.') && c != blank && c != QLatin1Char(' '))
            return false;
    return true;
}

bool MaskHasZeroTime(const QString &mask) { return mask.contains(QLatin1String("00:00")); }

bool SplitMaskedDateTime(const QString &text, QString &datePart, QString &timePart)
{
    datePart.clear();
    timePart.clear();
    const QChar sep = maskdate_cpp::dateSep();
    const int firstSep = int(text.indexOf(sep));
    const int colon = int(text.indexOf(QLatin1Char(':')));
    // Comparing positions matters when the date separator is a dot: in "12:30:15.250" the colon
    // comes first, so the dot belongs to the milliseconds and the text is a time.
    if (firstSep < 0 || (colon >= 0 && colon < firstSep)) {
        timePart = text;
        return true;
    }
    if (colon < 0) {
        datePart = text;
        return true;
    }
    // The separator is escaped because a bare dot would match any character in the pattern.
    const QString d = QRegularExpression::escape(QString(sep));
    const QString t = QStringLiteral("\\:");
    const QString pattern =
        QStringLiteral("([0-9 _]{2,4}%1[0-9 _]{2,4}%1[0-9 _]{2,4}) ([0-9 _]{2}%2[0-9 _]{2}$|[0-9 _]{2}%2[0-9 _]{2}%2"
                       "[0-9 _]{2}$|[0-9 _]{2}%2[0-9 _]{2}%2[0-9 _]{2}\\.[0-9 _]{3}$)")
            .arg(d, t);
    const QRegularExpression re(pattern);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    datePart = m.captured(1);
    timePart = m.captured(2);
    return !(datePart.isEmpty() && timePart.isEmpty());
}

// An empty result covers both a blank entry and one that cannot be parsed, since conversion
// exceptions are caught here and not passed on.
QString NormalizeMaskedDateText(const QString &text, const QString &mask)
{
    const QChar blank = maskdate_cpp::maskBlank(mask);
    QString datePart, timePart;
    TDateTime date = 0, time = 0;
    try {
        if (SplitMaskedDateTime(text, datePart, timePart)) {
            date = ParseMaskedDate(datePart);
            time = ParseMaskedTime(timePart);
            // A time typed beside a date left blank is refused as a whole.
            if (!datePart.isEmpty() && IsBlankMaskText(datePart, blank) && date == 0 && time != 0)
                return QString();
        } else {
            datePart.clear();
            timePart.clear();
        }
    } catch (const Exception &) {
        return QString();
    }
    QString format, dateFormat, timeFormat;
    const bool hasDateFormat = DateFormatFromMask(mask, dateFormat);
    if (hasDateFormat && date != 0)
        format = dateFormat;
    const bool timeBlank = IsBlankMaskText(timePart, blank);
    // A typed "00:00" is not blank and passes. A blank entry passes only for a mask containing
    // "00:00" and no date, such as "!00:00;1;_", which then yields "00:00".
    if (date == 0 && time == 0 && timeBlank) {
        if (hasDateFormat || !MaskHasZeroTime(mask))
            return QString();
    }
    const TDateTime value = date + time;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    const bool midnight = h == 0 && mi == 0 && s == 0 && ms == 0;
    // The time is left out when it was not typed, unless the mask contains "00:00".
    if (!(midnight && timeBlank && !MaskHasZeroTime(mask)) && TimeFormatFromMask(mask, timeFormat)) {
        // Zero milliseconds and seconds are dropped, so 12:30:00 under a mask with seconds comes
        // out as "12:30".
        if (ms == 0)
            timeFormat.remove(QStringLiteral(".zzz"));
        if (s == 0)
            timeFormat.remove(QStringLiteral(":ss"));
        format = format.isEmpty() ? timeFormat : format + QLatin1Char(' ') + timeFormat;
    }
    if (!mask.isEmpty() && format.isEmpty())
        return QString();
    if (mask.isEmpty())
        return DateTimeToStr(value);
    return FormatDateTime(format, value);
}

// Unlike NormalizeMaskedDateText, this shows every part the mask has, including a midnight time
// and zero seconds.
QString FormatDateByMask(const QString &mask, TDateTime value)
{
    if (value == 0)
        return QString();
    QString dateFormat, timeFormat, format;
    if (DateFormatFromMask(mask, dateFormat))
        format = dateFormat;
    if (TimeFormatFromMask(mask, timeFormat))
        format = format.isEmpty() ? timeFormat : format + QLatin1Char(' ') + timeFormat;
    if (format.isEmpty())
        return DateTimeToStr(value);
    return FormatDateTime(format, value);
}

void InstallMaskedDateRoutines()
{
    SetMaskedDateRoutines(&NormalizeMaskedDateText, &FormatDateByMask);
}

void InitMaskDateUnit()
{
    TwoDigitYearCenturyWindow() = 79;
    FourDigitYearPolicy() = 0;
    InstallMaskedDateRoutines();
}
