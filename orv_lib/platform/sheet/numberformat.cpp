/*
 * Picks the section of a format that suits a value or a text and fills it in. FormatF1Number
 * splits the format, chooses by sign, and hands the section to the general, date or plain number
 * writer, with dateTimeCodes deciding between the last two. The same scan of codes answers whether
 * a format shows a date. Each writer walks the section on its own and handles quotes and escapes
 * itself, so a change to those rules has to be made in several loops. Nothing is kept between
 * calls.
 */
#include "orv_lib/platform/sheet/numberformat.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <cmath>

namespace numberformat_detail {

// The sections of a format, split at ";" outside quotes and escapes.
QStringList sections(const QString &format)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // The quotes stay in the section, because the later scans need them to tell literal text
        // from codes.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        // An escaped pair is copied together with its backslash, so "\;" does not split here and
        // is still known as a literal afterwards.
        if (!quoted && c == QLatin1Char('\\') && i + 1 < format.size()) {
            cur += c;
            cur += format[++i];
            continue;
        }
        if (!quoted && c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    // Added even when empty, so the list has at least one item and callers can take index 0 of an
    // empty format.
    out << cur;
    return out;
}

bool isGeneral(const QString &section)
{
    return section.trimmed().isEmpty() || section.trimmed().compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
}

// Ten significant digits without trailing zeros: a third shows as 0.3333333333, and 123456789012
// goes to exponent form as 1.23456789e+11. The number is made with a "." first, which is then
// swapped for the locale's sign.
QString general(double v, const QLocale &locale)
{
    QString s = QString::number(v, 'g', 10);
    s.replace(QLatin1Char('.'), locale.decimalPoint());
    return s;
}

// The date and time codes of a section ("y", "d", "h", "s", "m", lower
// case) from the first one on, outside quotes and escapes; in brackets only
// an elapsed time ("[h]"); none for a number.
QString dateTimeCodes(const QString &s)
{
    QString codes;
    bool quoted = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        // These three take the next character as their argument, so the d in "_d" or "\d" is not a
        // day.
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype end = s.indexOf(QLatin1Char(']'), i);
            if (end < 0)
                break;
            const QString inner = s.mid(i + 1, end - i - 1).toLower();
            // Every character in the brackets must be h, m or s. "[hh]" passes, while "[Red]" is a
            // colour even though it contains a d.
            if (!inner.isEmpty() && inner.count(QLatin1Char('h')) + inner.count(QLatin1Char('m')) +
                                            inner.count(QLatin1Char('s')) == inner.size())
                codes += inner;
            i = end;
            continue;
        }
        // A digit placeholder met before any code settles that the section is a number, so the d
        // in "0 days" is not read. After a code the scan goes on, so "ss.00" remains a time.
        const QChar l = c.toLower();
        if (l == QLatin1Char('y') || l == QLatin1Char('d') || l == QLatin1Char('h') || l == QLatin1Char('s')
            || l == QLatin1Char('m'))
            codes += l;
        else if (codes.isEmpty() && (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?')))
            break;
    }
    return codes;
}

// Whether the section shows a date or a time.
bool isDateTime(const QString &s)
{
    return !dateTimeCodes(s).isEmpty();
}

// The days a date can show: years 1 to 9999.
constexpr double firstDay = -693593.0; // 0001-01-01
// Exclusive, so that a time of day on 9999-12-31 (day 2958465 plus a fraction) is still in range.
constexpr double pastLastDay = 2958466.0; // 10000-01-01

// Writes the section with its codes replaced by parts of the date. The range test is a negated
// "inside" test, so a NaN, for which both comparisons are false, gets the "#" marks as well and
// does not reach the conversion to an integer.
QString dateTime(double v, const QString &s, const QLocale &locale)
{
    // A value out of that range shows as a cell of "#", as in the
    // spreadsheet programs (its milliseconds would not fit 64 bits).
    if (!(v >= firstDay && v < pastLastDay))
        return QString(8, QLatin1Char('#'));
    // Day 0; day 61 is 1900-03-01.
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    // Rounded to whole seconds, because a fraction of a day is seldom exact in binary: a third of
    // a day becomes 28800 seconds and shows as 8:00:00, not as 7:59:59.
    const QDateTime t = base.addMSecs(qint64(std::llround(v * 86400000.0 / 1000.0) * 1000));
    // Looked up before the loop, since the hour is usually written before the marker that changes
    // it.
    const bool twelve = s.contains(QLatin1String("AM/PM"), Qt::CaseInsensitive)
                        || s.contains(QLatin1String("A/P"), Qt::CaseInsensitive);
    QString out;
    QChar lastTimeUnit; // 'h' or 's' seen last, for "m" as minutes
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const QChar l = c.toLower();
        if (c == QLatin1Char('"')) {
            const qsizetype end = s.indexOf(QLatin1Char('"'), i + 1);
            out += s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1);
            i = end < 0 ? s.size() : end;
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < s.size()) {
            out += s[++i];
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype end = s.indexOf(QLatin1Char(']'), i);
            i = end < 0 ? s.size() : end;
            continue;
        }
        // Both markers are tested before the single letters, or the M in "AM/PM" would be taken
        // for a month or minute. The step is one less than the marker's length because the loop
        // adds the last one.
        if (s.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            out += t.time().hour() < 12 ? locale.amText() : locale.pmText();
            i += 4;
            continue;
        }
        if (s.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            out += t.time().hour() < 12 ? QStringLiteral("A") : QStringLiteral("P");
            i += 2;
            continue;
        }
        if (l == QLatin1Char('y') || l == QLatin1Char('m') || l == QLatin1Char('d') || l == QLatin1Char('h')
            || l == QLatin1Char('s')) {
            // The length of a run of the same letter, in either case, selects the form. Afterwards
            // i rests on the last letter of the run.
            qsizetype n = 1;
            while (i + n < s.size() && s[i + n].toLower() == l)
                ++n;
            i += n - 1;
            auto pad = [](int v, qsizetype width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); };
            if (l == QLatin1Char('y')) {
                // One or two letters give 24 for the year 2024, three or more give 2024.
                out += n <= 2 ? pad(t.date().year() % 100, 2) : QString::number(t.date().year());
            } else if (l == QLatin1Char('d')) {
                // For the fifth of a month "d" gives 5 and "dd" gives 05; three letters give the
                // short name of the weekday and more the long one.
                if (n <= 2)
                    out += pad(t.date().day(), n);
                else
                    out += locale.dayName(t.date().dayOfWeek(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            } else if (l == QLatin1Char('h')) {
                int h = t.time().hour();
                // On the twelve-hour clock hour 0 and hour 12 both show as 12, and 13 shows as 1.
                if (twelve)
                    h = h % 12 == 0 ? 12 : h % 12;
                out += pad(h, std::min<qsizetype>(n, 2));
                lastTimeUnit = QLatin1Char('h');
            } else if (l == QLatin1Char('s')) {
                out += pad(t.time().second(), std::min<qsizetype>(n, 2));
                lastTimeUnit = QLatin1Char('s');
            } else { // m: minutes after an hour or before a second, else the month
                // Three or more letters are a month's name wherever they stand; one or two need
                // the context. In "h:mm" the hour before decides for minutes.
                bool minutes = lastTimeUnit == QLatin1Char('h') && n <= 2;
                if (!minutes && n <= 2) {
                    // Looks ahead to the nearest date or time letter. In "mm:ss" that is an s, so
                    // these are minutes; in "mm/dd hh:mm:ss" the d comes first and stops the
                    // search, so this is the month.
                    for (qsizetype k = i + 1; k < s.size(); ++k) {
                        const QChar x = s[k].toLower();
                        if (x == QLatin1Char('s')) {
                            minutes = true;
                            break;
                        }
                        if (x == QLatin1Char('y') || x == QLatin1Char('d') || x == QLatin1Char('h')
                            || x == QLatin1Char('m'))
                            break;
                    }
                }
                if (minutes)
                    out += pad(t.time().minute(), n);
                else if (n <= 2)
                    out += pad(t.date().month(), n);
                else
                    out += locale.monthName(t.date().month(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
                // An hour claims only the next "m": in "h:mm m/d" the first run is minutes and the
                // second, with the hour forgotten, is the month.
                lastTimeUnit = QChar();
            }
            continue;
        }
        // The blank stands for the width of the next character, which is itself skipped.
        if (c == QLatin1Char('_')) {
            out += QLatin1Char(' ');
            ++i;
            continue;
        }
        if (c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

// |x| with exactly decimals digits after the point, rounded half away from
// zero on its shortest decimal form (1.005 shows as 1.01 with two).
QString fixedDigits(double x, int decimals)
{
    // The shortest text that reads back as the same double: 1.005 gives "1.005", although the
    // stored binary value lies slightly below it and would round down.
    QString t = QLocale::c().toString(std::fabs(x), 'f', QLocale::FloatingPointShortest);
    QString intPart = t.section(QLatin1Char('.'), 0, 0);
    QString decPart = t.section(QLatin1Char('.'), 1, 1);
    // With no decimals wanted a whole number comes out as "5.", with the point. The caller splits
    // at the point, so the point is there on both return paths.
    if (decPart.size() <= decimals)
        return intPart + QLatin1Char('.') + decPart.leftJustified(decimals, QLatin1Char('0'));
    // Only the first dropped digit counts, which is enough for rounding half away from zero.
    const bool up = decPart[decimals] >= QLatin1Char('5');
    QString all = intPart + decPart.left(decimals);
    if (up) {
        // Carries the one through trailing nines. For 9.996 with two decimals, "999" turns to
        // "000", k falls to -1 and a 1 is put in front, giving "1000" and so 10.00.
        qsizetype k = all.size() - 1;
        for (; k >= 0; --k) {
            if (all[k] == QLatin1Char('9')) {
                all[k] = QLatin1Char('0');
            } else {
                all[k] = QChar(all[k].unicode() + 1);
                break;
            }
        }
        if (k < 0)
            all.prepend(QLatin1Char('1'));
    }
    // Split by counting from the right, because the carry may have made the whole part longer.
    return all.left(all.size() - decimals) + QLatin1Char('.') + all.right(decimals);
}

// Works in two steps: the loop reads the section into counts, flags and literal text, then the
// value is scaled, rounded once by fixedDigits and put together from those counts. Formatting
// during the scan would not work, since a later "%" or comma changes digits already passed.
QString number(double v, const QString &s, const QLocale &locale)
{
    // Read the section: literal text before, inside and after the digits.
    QString prefix, suffix;
    // The Digits counts take in each placeholder, the Zeros counts those other than "#", which
    // force a digit to show. An expZeros of -1 means no exponent, since an exponent with no
    // placeholders counts 0.
    int intZeros = 0, intDigits = 0, decZeros = 0, decDigits = 0, percent = 0, scale = 0, expZeros = -1;
    bool grouping = false, point = false, seenDigit = false, expPlus = false;
    // Where literal text goes: before the number until the first placeholder or point, after it
    // from then on.
    QString *lit = &prefix;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('"')) {
            const qsizetype end = s.indexOf(QLatin1Char('"'), i + 1);
            *lit += s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1);
            i = end < 0 ? s.size() : end;
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < s.size()) {
            *lit += s[++i];
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype end = s.indexOf(QLatin1Char(']'), i);
            i = end < 0 ? s.size() : end;
            continue;
        }
        if (c == QLatin1Char('_')) {
            *lit += QLatin1Char(' ');
            ++i;
            continue;
        }
        if (c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        // An E is an exponent only after a digit and before a sign; elsewhere it is literal text.
        // The step back at the end makes up for the loop's own increment.
        if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && seenDigit && i + 1 < s.size()
            && (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'))) {
            expPlus = s[i + 1] == QLatin1Char('+');
            expZeros = 0;
            i += 2;
            while (i < s.size() && (s[i] == QLatin1Char('0') || s[i] == QLatin1Char('#'))) {
                ++expZeros;
                ++i;
            }
            --i;
            lit = &suffix;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?')) {
            if (lit == &suffix && !suffix.isEmpty()) { // digits after text: the text stays in place
                prefix += suffix;
                suffix.clear();
            }
            seenDigit = true;
            lit = &suffix;
            if (scale > 0 && !point) { // commas between digits group
                grouping = true;
                scale = 0;
            }
            if (point) {
                ++decDigits;
                decZeros += c != QLatin1Char('#') ? 1 : 0;
            } else {
                ++intDigits;
                intZeros += c != QLatin1Char('#') ? 1 : 0;
            }
            continue;
        }
        // A point before any digit needs a placeholder right after it, as in ".00"; otherwise it
        // is literal, and so is a second point.
        if (c == QLatin1Char('.') && !point && (seenDigit || (i + 1 < s.size() && QStringLiteral("0#?").contains(s[i + 1])))) {
            point = true;
            seenDigit = true;
            lit = &suffix;
            continue;
        }
        // Each comma first counts as a division by 1,000, and a later placeholder turns it into
        // grouping. In "#,##0,," the first one groups and the last two leave scale at 2, so
        // 12000000 shows as 12.
        if (c == QLatin1Char(',') && seenDigit && !point) {
            ++scale;
            continue;
        }
        // The sign is counted and also kept as text: 0.25 under "0%" becomes 25 and shows as 25%.
        if (c == QLatin1Char('%'))
            ++percent;
        *lit += c;
    }
    // A section of text alone shows just that text, with neither the value nor a minus sign.
    if (!seenDigit)
        return prefix + suffix;

    double x = v;
    for (int k = 0; k < percent; ++k)
        x *= 100;
    for (int k = 0; k < scale; ++k)
        x /= 1000;
    int exponent = 0;
    // Leaves as many digits before the point as there are placeholders. For 12345 the logarithm's
    // floor is 4: "0.00E+00" keeps exponent 4 and 1.2345, while "##0.0E+0" has three places, so
    // exponent 2 and 123.45. Zero has no logarithm and keeps exponent 0.
    if (expZeros >= 0 && x != 0) {
        exponent = int(std::floor(std::log10(std::fabs(x)))) - (std::max(intDigits, 1) - 1);
        x /= std::pow(10.0, exponent);
    }
    // Taken now, because fixedDigits drops the sign.
    const bool negative = x < 0;
    const QString digits = fixedDigits(x, decDigits);
    QString intPart = digits.section(QLatin1Char('.'), 0, 0);
    QString decPart = decDigits > 0 ? digits.section(QLatin1Char('.'), 1, 1) : QString();
    // Without a forced digit the lone zero goes: 0.5 under "#.00" shows as .50.
    if (intPart == QLatin1String("0") && intZeros == 0)
        intPart.clear();
    if (intPart.size() < intZeros)
        intPart = intPart.rightJustified(intZeros, QLatin1Char('0'));
    if (grouping && !locale.groupSeparator().isEmpty()) {
        // Goes from right to left so that the places still to come do not move: 1234567 gets a
        // separator at 4, then at 1. Stopping above 0 keeps one from leading the number.
        for (qsizetype k = intPart.size() - 3; k > 0; k -= 3)
            intPart.insert(k, locale.groupSeparator());
    }
    // Drops zeros that only "#" asked for: 1.5 under "0.0##" is "500" after rounding and ends as
    // "5", since one decimal is forced.
    while (decPart.size() > decZeros && decPart.endsWith(QLatin1Char('0')))
        decPart.chop(1);
    QString out = intPart;
    // The point stays even if no decimals are left, so 2 under "0.##" shows as "2.".
    if (point)
        out += locale.decimalPoint() + decPart;
    if (expZeros >= 0) {
        out += QLatin1Char('E');
        if (exponent < 0)
            out += QLatin1Char('-');
        else if (expPlus)
            out += QLatin1Char('+');
        out += QString::number(std::abs(exponent)).rightJustified(std::max(expZeros, 1), QLatin1Char('0'));
    }
    // A negative value that rounds to nothing loses its minus: -0.001 under "0.00" shows as 0.00.
    // Otherwise the minus goes before the prefix, as in -$5.
    const bool shownZero = !out.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return (negative && !shownZero ? QStringLiteral("-") : QString()) + prefix + out + suffix;
}

} // namespace numberformat_detail

QString FormatF1Number(double value, const QString &format, const QLocale &locale)
{
    const QStringList parts = numberformat_detail::sections(format);
    QString section = parts[0];
    double v = value;
    // The negative section gets the value without its sign, so -5 under "0;(0)" shows as (5). If
    // that section is empty, the first one is used and the sign stays. Zero has its own section
    // only from three sections on.
    if (value < 0 && parts.size() >= 2 && !parts[1].isEmpty()) {
        section = parts[1];
        v = -value;
    } else if (value == 0 && parts.size() >= 3) {
        section = parts[2];
    }
    // The two differ when the sign was taken off above. A plain "General" has no text of its own
    // to mark a negative, so the minus is put back here.
    if (numberformat_detail::isGeneral(section))
        return (v != value ? QStringLiteral("-") : QString()) + numberformat_detail::general(v, locale);
    // Uses value and not v, so the sign is kept here too.
    if (section.trimmed() == QLatin1String("@"))
        return numberformat_detail::general(value, locale);
    if (numberformat_detail::isDateTime(section))
        return numberformat_detail::dateTime(v, section, locale);
    return numberformat_detail::number(v, section, locale);
}

bool F1FormatShowsDate(const QString &format)
{
    const QString section = numberformat_detail::sections(format)[0];
    if (numberformat_detail::isGeneral(section))
        return false;
    // A year or a day; "m" is a month only where no hour or second is shown.
    const QString codes = numberformat_detail::dateTimeCodes(section);
    // "mmm" alone is a date, while "mm:ss" and "[h]:mm" are not, since their m stands for minutes.
    return codes.contains(QLatin1Char('y')) || codes.contains(QLatin1Char('d')) ||
           (codes.contains(QLatin1Char('m')) && !codes.contains(QLatin1Char('h')) && !codes.contains(QLatin1Char('s')));
}

QString FormatF1Text(const QString &text, const QString &format)
{
    const QStringList parts = numberformat_detail::sections(format);
    QString section;
    // With two or three sections there is none for text, so section stays empty and the text is
    // returned unchanged.
    if (parts.size() >= 4)
        section = parts[3];
    else if (parts.size() == 1 && parts[0].contains(QLatin1Char('@')))
        section = parts[0];
    if (section.isEmpty() || !section.contains(QLatin1Char('@')))
        return text;
    QString out;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('"')) {
            const qsizetype end = section.indexOf(QLatin1Char('"'), i + 1);
            out += section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1);
            i = end < 0 ? section.size() : end;
        } else if (c == QLatin1Char('\\') && i + 1 < section.size()) {
            out += section[++i];
        } else if (c == QLatin1Char('@')) {
            // The text goes in as it is, without being scanned for codes, and once for each "@":
            // "Ref: "@ in quotes turns A7 into Ref: A7.
            out += text;
        } else {
            out += c;
        }
    }
    return out;
}
