/*
 * Converts between calendar dates, clock times, text and TDateTime, a floating-point count of days
 * from 1899-12-30 whose fraction is the time of day. One function splits a value into a day number
 * and milliseconds and a counterpart joins them; both treat the fraction as a plain time of day
 * even if the value is negative. Formatting walks a pattern and takes names, separators and nested
 * patterns from the format settings. Parsing reads groups of digits, orders dates by the short
 * date pattern and uses the same range checks as encoding. The Try functions report bad input by
 * returning false, their counterparts throw EConvertError.
 */
#include "datetime.h"

#include <QtCore/QDate>
#include <QtCore/QTime>

#include <cmath>

namespace datetime_cpp {

const QDate &epoch()
{
    static const QDate d(1899, 12, 30);
    return d;
}

// Splits into whole days and milliseconds of the day, with the runtime's
// rule for negative values (the fraction is the time, whatever the sign).
void split(TDateTime dt, qint64 &days, qint64 &msecs)
{
    // 0001-01-01 to 9999-12-31 23:59:59.999; anything else (NaN, huge
    // values) has no calendar date and would not convert to whole days.
    if (!(dt > -693594.0 && dt < 2958466.0))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    // Truncation toward zero, not flooring, gives the right time before the epoch: -1.25 is day -1
    // and 0.25, so 1899-12-29 at 06:00. Flooring would give day -2 and 18:00.
    double whole = std::trunc(dt);
    double frac = std::fabs(dt - whole);
    msecs = std::llround(frac * MSecsPerDay);
    days = static_cast<qint64>(whole);
    // Rounding can yield a full day of 86400000 ms, which is no time of day, so it is carried
    // over: 1.9999999999 becomes day 2 at 0 ms, not day 1 at 24:00.
    if (msecs >= qint64(MSecsPerDay)) {
        msecs -= qint64(MSecsPerDay);
        days += dt < 0 ? -1 : 1;
    }
}

// Inverse of split(): before the epoch the time is subtracted, so day -1 with 06:00 gives -1.25.
// Adding it would give -0.75, which reads as 1899-12-30 at 18:00.
TDateTime combine(qint64 days, qint64 msecs)
{
    double t = msecs / MSecsPerDay;
    return days < 0 ? double(days) - t : double(days) + t;
}

} // namespace datetime_cpp

bool IsLeapYear(int y) { return (y % 4 == 0) && ((y % 100 != 0) || (y % 400 == 0)); }

int DaysInMonth(int y, int m)
{
    static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12)
        return 0;
    return (m == 2 && IsLeapYear(y)) ? 29 : d[m - 1];
}

// The checks come before the QDate is built, so daysTo() gets a valid date; DaysInMonth() knows
// leap years, so 29 February passes in 2000 and not in 1900. result is written on success and left
// alone otherwise.
bool TryEncodeDate(int year, int month, int day, TDateTime &result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    result = double(datetime_cpp::epoch().daysTo(QDate(year, month, day)));
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &result)
{
    // 24:00 and a second of 60 are refused, so the result is at least 0 and below 1: 06:00 gives
    // 0.25.
    if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
        return false;
    result = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r = 0;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return r;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime r = 0;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    // The two parts cannot simply be added, because dates before the epoch need the time
    // subtracted; combine() takes care of that. Going back to whole milliseconds removes the
    // rounding of the division in TryEncodeTime().
    qint64 days = static_cast<qint64>(EncodeDate(year, month, day));
    qint64 ms = std::llround(EncodeTime(hour, min, sec, msec) * MSecsPerDay);
    return datetime_cpp::combine(days, ms);
}

void DecodeDate(TDateTime dt, int &year, int &month, int &day)
{
    // Uses split() and not a plain truncation, so that a time rounded up to midnight moves the
    // date as well, in step with DecodeTime().
    qint64 days = 0, ms = 0;
    datetime_cpp::split(dt, days, ms);
    // One calendar conversion for the three parts (0 for a date out of range).
    datetime_cpp::epoch().addDays(days).getDate(&year, &month, &day);
}

void DecodeTime(TDateTime dt, int &hour, int &min, int &sec, int &msec)
{
    qint64 days = 0, ms = 0;
    datetime_cpp::split(dt, days, ms);
    hour = int(ms / 3600000);
    min = int(ms / 60000 % 60);
    sec = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

void DecodeDateTime(TDateTime dt, int &year, int &month, int &day, int &hour, int &min, int &sec, int &msec)
{
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, min, sec, msec);
}

int DayOfWeek(TDateTime dt)
{
    qint64 days = 0, ms = 0;
    datetime_cpp::split(dt, days, ms);
    // 1899-12-30 was a Saturday (7).
    qint64 r = (days + 6) % 7;
    // The remainder takes the sign of the dividend: day -8 gives -2, then 5, and the result 6 is a
    // Friday. The results run from 1 for Sunday to 7 for Saturday.
    if (r < 0)
        r += 7;
    return int(r) + 1;
}

TDateTime QDateTimeToDateTime(const QDateTime &dt) { return QDateTimeToDateTime(dt.date(), dt.time()); }

TDateTime QDateTimeToDateTime(const QDate &date, const QTime &time)
{
    // An invalid date makes daysTo() return 0, and a null time counts as midnight, so an empty
    // QDateTime becomes 0.
    qint64 days = datetime_cpp::epoch().daysTo(date);
    qint64 ms = time.msecsSinceStartOfDay();
    return datetime_cpp::combine(days, ms);
}

QDateTime DateTimeToQDateTime(TDateTime dt)
{
    qint64 days = 0, ms = 0;
    datetime_cpp::split(dt, days, ms);
    return QDateTime(datetime_cpp::epoch().addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QDateTime DateTimeToWallClock(TDateTime dt)
{
    qint64 days = 0, ms = 0;
    datetime_cpp::split(dt, days, ms);
    // UTC has no daylight saving, so the date and time of day stay as they are; in local time, an
    // hour skipped when the clocks change does not exist.
    return QDateTime(datetime_cpp::epoch().addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

// Returns a reference, so that a caller can assign a new window; the value is shared by the whole
// process and affects how two-digit years are read from then on.
int &TwoDigitYearCenturyWindow()
{
    static int window = 50;
    return window;
}

int WindowTwoDigitYear(int year, int currentYear)
{
    const int window = TwoDigitYearCenturyWindow();
    // Without a window the year goes into the century of currentYear: 80 in 2024 gives 2080.
    if (window <= 0)
        return year + currentYear - currentYear % 100;
    // A year from 0 to 99 is placed in the hundred years that start at threshold. With a window of
    // 50 in 2024 these are 1974 to 2073: 80 gives 1980, while 30 first gives 1930, which is too
    // early and becomes 2030.
    const int threshold = currentYear - window;
    year += threshold - threshold % 100;
    if (year < threshold)
        year += 100;
    return year;
}

TDateTime Now() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }
TDateTime Date() { return std::trunc(Now()); }
TDateTime Time() { return TimeOf(Now()); }
TDateTime DateOf(TDateTime dt) { return std::trunc(dt); }

TDateTime TimeOf(TDateTime dt)
{
    qint64 days = 0, ms = 0;
    datetime_cpp::split(dt, days, ms);
    return ms / MSecsPerDay;
}

namespace datetime_cpp {

QString pad(int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); }

// Appends dt to out by the pattern fmt; the length of a run of letters picks the form. depth
// counts how far patterns from the settings are nested: at 2 they are no longer expanded, which
// ends the recursion if ShortDateFormat itself contains "ddddd".
void formatInto(QString &out, const QString &fmt, TDateTime dt, const TFormatSettings &fs, int depth)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
    const qsizetype n = fmt.size();
    // Helps to decide whether "m" means minutes. Separators, quoted text and other literal
    // characters leave it set, so "hh:mm" has minutes although a colon stands between.
    bool lastWasHour = false;
    auto countRun = [&](qsizetype i, QChar c) {
        qsizetype j = i;
        while (j < n && fmt[j].toLower() == c)
            ++j;
        return j - i;
    };
    // Whether the next date-time letter after position i is an "s".
    auto secondsFollow = [&](qsizetype i) {
        for (qsizetype j = i; j < n; ++j) {
            QChar c = fmt[j].toLower();
            if (c == QLatin1Char('s'))
                return true;
            // Another letter ends the search, even inside quotes: "mm:ss" has minutes, "mm/dd ss"
            // a month.
            if (c.isLetter())
                return false;
        }
        return false;
    };
    // A twelve-hour clock when the format holds an AM/PM marker anywhere.
    const bool twelve = fmt.contains(QLatin1Char('a'), Qt::CaseInsensitive)
                        && (fmt.contains(QLatin1String("am/pm"), Qt::CaseInsensitive)
                            || fmt.contains(QLatin1String("a/p"), Qt::CaseInsensitive)
                            || fmt.contains(QLatin1String("ampm"), Qt::CaseInsensitive));
    qsizetype i = 0;
    while (i < n) {
        QChar c = fmt[i];
        QChar lc = c.toLower();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype j = fmt.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the pattern as literal text; i then passes n and
            // the loop ends.
            if (j < 0)
                j = n;
            out += fmt.mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('/')) {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == QLatin1Char(':')) {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        if (lc == QLatin1Char('a')) {
            QString rest = fmt.mid(i);
            bool pm = h >= 12;
            if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)) {
                QString t = pm ? QStringLiteral("pm") : QStringLiteral("am");
                out += rest.left(5) == QLatin1String("AM/PM") ? t.toUpper() : t;
                i += 5;
            } else if (rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)) {
                QString t = pm ? QStringLiteral("p") : QStringLiteral("a");
                out += rest[0] == QLatin1Char('A') ? t.toUpper() : t;
                i += 3;
            } else if (rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive)) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                i += 4;
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        switch (lc.unicode()) {
        case 'c': {
            ++i;
            if (depth < 2) {
                formatInto(out, fs.ShortDateFormat, dt, fs, depth + 1);
                // Midnight is shown as the date alone; a single millisecond is enough to bring in
                // the time.
                if (h || mi || s || ms) {
                    out += QLatin1Char(' ');
                    formatInto(out, fs.LongTimeFormat, dt, fs, depth + 1);
                }
            }
            lastWasHour = false;
            break;
        }
        case 'd': {
            qsizetype k = countRun(i, lc);
            i += k;
            // DayOfWeek() starts at 1 for Sunday, the name lists at index 0. value() gives an
            // empty string if a list is too short.
            int dow = DayOfWeek(dt) - 1;
            if (k == 1)
                out += QString::number(d);
            else if (k == 2)
                out += pad(d, 2);
            else if (k == 3)
                out += fs.ShortDayNames.value(dow);
            else if (k == 4)
                out += fs.LongDayNames.value(dow);
            else if (k == 5) {
                if (depth < 2)
                    formatInto(out, fs.ShortDateFormat, dt, fs, depth + 1);
            } else if (depth < 2)
                formatInto(out, fs.LongDateFormat, dt, fs, depth + 1);
            lastWasHour = false;
            break;
        }
        case 'm': {
            qsizetype k = countRun(i, lc);
            i += k;
            // Runs of three or more letters are month names even after an hour. "hh:mm" and
            // "mm:ss" give minutes, "dd/mm/yyyy" a month; "n" gives minutes wherever it stands.
            bool minutes = (lastWasHour || secondsFollow(i)) && k <= 2;
            if (minutes)
                out += k == 1 ? QString::number(mi) : pad(mi, 2);
            else if (k == 1)
                out += QString::number(mo);
            else if (k == 2)
                out += pad(mo, 2);
            else if (k == 3)
                out += fs.ShortMonthNames.value(mo - 1);
            else
                out += fs.LongMonthNames.value(mo - 1);
            lastWasHour = false;
            break;
        }
        case 'y': {
            qsizetype k = countRun(i, lc);
            i += k;
            out += k <= 2 ? pad(y % 100, 2) : pad(y, 4);
            lastWasHour = false;
            break;
        }
        case 'h': {
            qsizetype k = countRun(i, lc);
            i += k;
            int hh = h;
            if (twelve) {
                // Both 0 and 12 leave the remainder 0 and are shown as 12; 13 becomes 1. The
                // marker is looked for in this fmt alone, so an expanded pattern chooses its clock
                // by itself.
                hh = h % 12;
                if (hh == 0)
                    hh = 12;
            }
            out += k == 1 ? QString::number(hh) : pad(hh, 2);
            lastWasHour = true;
            break;
        }
        case 'n': {
            qsizetype k = countRun(i, lc);
            i += k;
            out += k == 1 ? QString::number(mi) : pad(mi, 2);
            lastWasHour = false;
            break;
        }
        case 's': {
            qsizetype k = countRun(i, lc);
            i += k;
            out += k == 1 ? QString::number(s) : pad(s, 2);
            lastWasHour = false;
            break;
        }
        case 'z': {
            qsizetype k = countRun(i, lc);
            i += k;
            // 5 ms is "5" for one or two letters and "005" for three or more.
            out += k >= 3 ? pad(ms, 3) : QString::number(ms);
            lastWasHour = false;
            break;
        }
        case 't': {
            qsizetype k = countRun(i, lc);
            i += k;
            if (depth < 2)
                formatInto(out, k == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dt, fs, depth + 1);
            lastWasHour = false;
            break;
        }
        default:
            out += c;
            ++i;
            break;
        }
    }
}

} // namespace datetime_cpp

QString FormatDateTime(const QString &format, TDateTime dt, const TFormatSettings &fs)
{
    QString out;
    datetime_cpp::formatInto(out, format.isEmpty() ? QStringLiteral("c") : format, dt, fs, 0);
    return out;
}

QString FormatDateTime(const QString &format, TDateTime dt) { return FormatDateTime(format, dt, FormatSettings()); }

QString DateToStr(TDateTime dt, const TFormatSettings &fs) { return FormatDateTime(QStringLiteral("ddddd"), dt, fs); }
QString TimeToStr(TDateTime dt, const TFormatSettings &fs) { return FormatDateTime(QStringLiteral("tt"), dt, fs); }
QString DateTimeToStr(TDateTime dt, const TFormatSettings &fs) { return FormatDateTime(QStringLiteral("c"), dt, fs); }
QString DateToStr(TDateTime dt) { return DateToStr(dt, FormatSettings()); }
QString TimeToStr(TDateTime dt) { return TimeToStr(dt, FormatSettings()); }
QString DateTimeToStr(TDateTime dt) { return DateTimeToStr(dt, FormatSettings()); }

namespace datetime_cpp {

// Numbers of a text split at anything that is not a digit; false when a
// letter or a stray character other than the separators appears.  Blanks
// may follow a separator.  widths (when given) gets the number of digits
// each number was written with.
bool numbers(const QString &s, QChar sep, QList<int> &out, qsizetype &consumed, QList<int> *widths = nullptr)
{
    out.clear();
    if (widths)
        widths->clear();
    qsizetype i = 0;
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    while (i < s.size()) {
        if (!s[i].isDigit())
            break;
        int v = 0;
        int digits = 0;
        while (i < s.size() && s[i].isDigit()) {
            v = v * 10 + s[i].digitValue();
            ++i;
            // The limit of four digits keeps v at or below 9999, so it cannot overflow; a longer
            // group makes the whole text invalid.
            if (++digits > 4)
                return false;
        }
        out << v;
        if (widths)
            *widths << digits;
        // A separator leads on if a digit follows, perhaps after blanks. Otherwise it is consumed
        // as a trailing one and the scan ends: with '.' as separator, "5.6." gives 5 and 6 with
        // consumed at 4.
        if (i < s.size() && s[i] == sep) {
            qsizetype next = i + 1;
            while (next < s.size() && s[next] == QLatin1Char(' '))
                ++next;
            if (next < s.size() && s[next].isDigit()) {
                i = next;
                continue;
            }
            ++i;
        }
        break;
    }
    consumed = i;
    return !out.isEmpty();
}

// Order of day, month and year in a short date format: "DMY", "MDY", "YMD".
QString dateOrder(const QString &fmt)
{
    QString order;
    for (QChar c : fmt) {
        QChar u = c.toUpper();
        // The first occurrence of a letter counts: "dd.mm.yyyy" gives DMY, "m/d/yy" gives MDY. A
        // pattern that lacks one of the three falls back to DMY.
        if ((u == QLatin1Char('D') || u == QLatin1Char('M') || u == QLatin1Char('Y')) && !order.contains(u))
            order += u;
    }
    return order.size() == 3 ? order : QStringLiteral("DMY");
}

bool parseDate(const QString &s, qsizetype &consumed, TDateTime &v, const TFormatSettings &fs)
{
    QList<int> n, widths;
    if (!numbers(s, fs.DateSeparator, n, consumed, &widths) || n.size() < 2 || n.size() > 3)
        return false;
    QString order = dateOrder(fs.ShortDateFormat);
    int y = 0, m = 0, d = 0;
    // Two numbers are a day and a month of the current year, in the relative order of the pattern:
    // with '/' as separator, "3/4" is March 4 under MDY and April 3 under DMY. 29 February fails
    // if the current year is not a leap year.
    if (n.size() == 2) {
        int cy, cm, cd;
        DecodeDate(Date(), cy, cm, cd);
        y = cy;
        if (order.indexOf(QLatin1Char('M')) < order.indexOf(QLatin1Char('D'))) {
            m = n[0];
            d = n[1];
        } else {
            d = n[0];
            m = n[1];
        }
    } else {
        int yearWidth = 0;
        for (int k = 0; k < 3; ++k) {
            if (order[k] == QLatin1Char('D'))
                d = n[k];
            else if (order[k] == QLatin1Char('M'))
                m = n[k];
            else
                y = n[k], yearWidth = widths[k];
        }
        // A year written with more than two digits stands as written
        // ("0001" is the year 1, as an empty-date marker needs).
        if (y < 100 && yearWidth <= 2) {
            // Two-digit years fall into the century window around now.
            int cy, cm, cd;
            DecodeDate(Date(), cy, cm, cd);
            y = WindowTwoDigitYear(y, cy);
        }
    }
    return TryEncodeDate(y, m, d, v);
}

bool parseTime(const QString &s, TDateTime &v, const TFormatSettings &fs)
{
    QString t = s.trimmed();
    bool pm = false, am = false;
    // The mark from the settings is tried before the plain "PM". An empty one must be skipped,
    // since endsWith() accepts an empty string and would turn any time into a PM time.
    for (const QString &mark : {fs.TimePMString, QStringLiteral("PM")}) {
        if (!mark.isEmpty() && t.endsWith(mark, Qt::CaseInsensitive)) {
            pm = true;
            t.chop(mark.size());
            break;
        }
    }
    if (!pm) {
        for (const QString &mark : {fs.TimeAMString, QStringLiteral("AM")}) {
            if (!mark.isEmpty() && t.endsWith(mark, Qt::CaseInsensitive)) {
                am = true;
                t.chop(mark.size());
                break;
            }
        }
    }
    t = t.trimmed();
    qsizetype consumed = 0;
    QList<int> n;
    if (!numbers(t, fs.TimeSeparator, n, consumed) || n.size() > 3)
        return false;
    int ms = 0;
    if (consumed < t.size()) {
        // Milliseconds after the seconds, behind the decimal separator.
        if (n.size() == 3 && t[consumed] == fs.DecimalSeparator) {
            // Blanks may follow the separator, as they may the time separator.
            qsizetype from = consumed + 1;
            while (from < t.size() && t[from] == QLatin1Char(' '))
                ++from;
            QString rest = t.mid(from);
            bool ok = false;
            ms = rest.toInt(&ok);
            // toInt() would also accept a sign, hence the test of the first character.
            if (!ok || rest.isEmpty() || rest.size() > 3 || !rest[0].isDigit())
                return false;
            // The digits are a decimal fraction of a second: "5" means 500 ms and "25" means 250.
            while (rest.size() < 3)
                rest += QLatin1Char('0'), ms *= 10;
        } else {
            return false;
        }
    }
    int h = n.value(0), m = n.value(1), sec = n.value(2);
    // An hour alone is a time only with a 12-hour mark ("5 pm").
    if (n.size() < 2 && !(am || pm))
        return false;
    if ((am || pm) && h > 12)
        return false;
    // On a 12-hour clock 12 comes before 1: "12 am" becomes 0, "12 pm" stays 12 and "5 pm" becomes
    // 17.
    if (pm && h < 12)
        h += 12;
    if (am && h == 12)
        h = 0;
    return TryEncodeTime(h, m, sec, ms, v);
}

} // namespace datetime_cpp

bool TryStrToDate(const QString &s, TDateTime &v, const TFormatSettings &fs)
{
    qsizetype consumed = 0;
    QString t = s.trimmed();
    TDateTime r = 0;
    // Text after the date is refused here, while TryStrToDateTime() hands it to the time parser.
    // Parsing into r keeps v untouched on failure.
    if (!datetime_cpp::parseDate(t, consumed, r, fs) || consumed != t.size())
        return false;
    v = r;
    return true;
}

bool TryStrToTime(const QString &s, TDateTime &v, const TFormatSettings &fs)
{
    return datetime_cpp::parseTime(s, v, fs);
}

bool TryStrToDateTime(const QString &s, TDateTime &v, const TFormatSettings &fs)
{
    QString t = s.trimmed();
    qsizetype consumed = 0;
    TDateTime d = 0;
    // With '.' as date separator, "10:30" yields one number, too few for a date, and so gets a
    // second attempt as a time. The result then has day 0.
    if (!datetime_cpp::parseDate(t, consumed, d, fs)) {
        // A time alone.
        return TryStrToTime(t, v, fs);
    }
    QString rest = t.mid(consumed).trimmed();
    if (rest.isEmpty()) {
        v = d;
        return true;
    }
    TDateTime tm = 0;
    if (!datetime_cpp::parseTime(rest, tm, fs))
        return false;
    // As in combine(), the time counts away from the epoch: day -1 with 06:00 is -1.25.
    v = d < 0 ? d - tm : d + tm;
    return true;
}

TDateTime StrToDate(const QString &s, const TFormatSettings &fs)
{
    TDateTime v = 0;
    if (!TryStrToDate(s, v, fs))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(s));
    return v;
}

TDateTime StrToTime(const QString &s, const TFormatSettings &fs)
{
    TDateTime v = 0;
    if (!TryStrToTime(s, v, fs))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(s));
    return v;
}

TDateTime StrToDateTime(const QString &s, const TFormatSettings &fs)
{
    TDateTime v = 0;
    // The message below quotes s as it was given, before trimming.
    if (!TryStrToDateTime(s, v, fs))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(s));
    return v;
}

TDateTime StrToDate(const QString &s) { return StrToDate(s, FormatSettings()); }
TDateTime StrToTime(const QString &s) { return StrToTime(s, FormatSettings()); }
TDateTime StrToDateTime(const QString &s) { return StrToDateTime(s, FormatSettings()); }
