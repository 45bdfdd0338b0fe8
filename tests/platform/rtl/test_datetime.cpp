/*
 * Checks date and time values stored as a double, with whole days counted from 30 December 1899
 * and the time of day as the fraction. The tests cover encoding and decoding, formatting by
 * pattern, parsing of dates and times, and the conversion to and from QDateTime. Formatting and
 * parsing get their settings as an argument, so each test starts from ruSettings and changes only
 * the fields it is about.
 */
#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QDate>

#include <gtest/gtest.h>

namespace {
// Sets the formats explicitly so that the expected texts do not follow the locale of the machine.
TFormatSettings ruSettings()
{
    TFormatSettings fs;
    fs.DateSeparator = QLatin1Char('.');
    fs.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    fs.ShortTimeFormat = QStringLiteral("hh:nn");
    return fs;
}
} // namespace

TEST(DateTime, EpochAndEncoding)
{
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(EncodeDate(2000, 1, 1), 36526.0);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    // Hour 24 is refused, not carried over into the next day.
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    int y, m, d, h, n, s, z;
    // A fraction of a day is seldom exact in binary, so decoding has to round to the nearest
    // millisecond; plain cutting could turn 999 into 998.
    DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 58, 999), y, m, d, h, n, s, z);
    EXPECT_EQ((QList<int>{y, m, d, h, n, s, z}), (QList<int>{2024, 2, 29, 23, 59, 58, 999}));
    // Before the epoch the fraction is still the time of day.
    DecodeDateTime(-1.25, y, m, d, h, n, s, z);
    // The whole part, -1, gives 29 December. The fraction counts forward from that midnight, so
    // 0.25 is 06:00 and not six hours before it.
    EXPECT_EQ((QList<int>{y, m, d, h}), (QList<int>{1899, 12, 29, 6}));
    // Days are numbered from Sunday as 1.
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 16)), 4); // a Wednesday
}

TEST(DateTime, FormatPatterns)
{
    TFormatSettings fs = ruSettings();
    // Month 3 and minute 8 differ, so an m taken in the wrong sense shows up in the result.
    TDateTime dt = EncodeDateTime(2026, 3, 5, 7, 8, 9, 45);
    struct Case {
        const char *pattern;
        const char *expected;
    } cases[] = {
        {"dd-mm-yyyy hh:nn:ss", "05-03-2026 07:08:09"},
        {"d/m/yy", "5.3.26"},
        {"dd-mm-yyyy hh-nn", "05-03-2026 07-08"},
        {"hh:mm", "07:08"},           // m after h means minutes
        {"mm:ss", "08:09"},           // m before s too
        {"yyyymmdd", "20260305"},
        {"zzz", "045"},
        {"\"at\" h 'o''clock'", "at 7 oclock"},
        {"c", "05.03.2026 07:08:09"},
        {"ddddd", "05.03.2026"},
        {"h:nn am/pm", "7:08 am"},
        {"mmm dddd", "Mar Thursday"},
    };
    // In the pattern with o''clock the two quoted runs simply join, which is why no apostrophe
    // comes out.
    for (const auto &c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.pattern), dt, fs), QString::fromUtf8(c.expected)) << c.pattern;
    // With a time of exactly midnight, the c pattern gives the date alone.
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), EncodeDate(2026, 3, 5), fs), QStringLiteral("05.03.2026"));
    // The last millisecond of the day must not round up to 24:00.
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), EncodeTime(23, 59, 59, 999), fs), QStringLiteral("23:59:59.999"));
}

TEST(DateTime, Parsing)
{
    TFormatSettings fs = ruSettings();
    EXPECT_DOUBLE_EQ(StrToDate(QStringLiteral("01.01.2000"), fs), 36526.0);
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("01.01.2000 12:00"), fs), 36526.5);
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("01.01.2000 06:00:00"), fs), 36526.25);
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("18:00"), fs), 0.75);
    EXPECT_THROW(StrToDate(QStringLiteral("31.02.2000"), fs), EConvertError);
    // The separator in the settings is a dot, so a date with dashes is refused, not guessed at.
    EXPECT_THROW(StrToDate(QStringLiteral("2000-01-01"), fs), EConvertError);
    EXPECT_THROW(StrToDateTime(QStringLiteral("01.01.2000 25:00"), fs), EConvertError);
    // The order of the fields follows the format: the month now comes first. The result is one day
    // before 36526, which is 1 January 2000.
    fs.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    fs.DateSeparator = QLatin1Char('/');
    EXPECT_DOUBLE_EQ(StrToDate(QStringLiteral("12/31/1999"), fs), 36525.0);
}

// A year written with more than two digits stands as written; one or two
// digits take the century window.
TEST(DateTime, YearDigits)
{
    TFormatSettings fs = ruSettings();
    // The slash in the format stands for the separator of the settings, so the texts below use
    // dashes.
    fs.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    fs.DateSeparator = QLatin1Char('-');
    // Taken from the clock so that the short years stay right in a later century: 2026 / 100 * 100
    // = 2000, and 01 then means 2001.
    const int thisCentury = QDate::currentDate().year() / 100 * 100;
    const struct {
        const char *text;
        int year;
    } cases[] = {
        {"0001-01-01", 1}, {"0099-01-01", 99}, {"099-01-01", 99}, {"1999-01-01", 1999}, {"01-01-01", thisCentury + 1},
        {"1-01-01", thisCentury + 1},
    };
    for (const auto &c : cases) {
        TDateTime v = 0;
        ASSERT_TRUE(TryStrToDateTime(QString::fromLatin1(c.text), v, fs)) << c.text;
        int y, m, d;
        DecodeDate(v, y, m, d);
        EXPECT_EQ(y, c.year) << c.text;
    }
}

TEST(DateTime, TimeTexts)
{
    TFormatSettings fs = ruSettings();
    fs.DecimalSeparator = QLatin1Char(',');
    // Both are fractions of a day, the unit of the values: 24 hours and 86400000 milliseconds.
    const double hour = 1.0 / 24, ms = 1.0 / 86400000;
    const struct {
        const char *text;
        bool ok;
        double value;
    } cases[] = {
        {"5 pm", true, 17 * hour},
        {"5 am", true, 5 * hour},
        {"12 am", true, 0},
        {"12 pm", true, 12 * hour},
        {"12:30 am", true, 0.5 * hour},
        {"13 pm", false, 0},
        {"5", false, 0},
        {"12: 30", true, 12.5 * hour},
        {"12:30: 15", true, 12.5 * hour + 15.0 / 86400},
        {"10:00:00,5", true, 10 * hour + 500 * ms},
        {"10:00:00.5", false, 0},  // not the decimal separator of the settings
        {"10:00:00,", false, 0},
        {"1:4:55, 2", true, hour + 4.0 / 1440 + 55.0 / 86400 + 200 * ms},   // blanks after the decimal separator
        {"1:4:55,  25", true, hour + 4.0 / 1440 + 55.0 / 86400 + 250 * ms},
        {"1:4:55, x", false, 0},
        {"10:00:", true, 10 * hour},
        {"10:x", false, 0},
    };
    // The digits after the decimal separator are a fraction of a second, not a count of
    // milliseconds: 2 means 200 ms and 25 means 250 ms. 12 am is midnight and 12 pm is noon, while
    // a bare 5 has neither a colon nor am or pm and is refused.
    for (const auto &c : cases) {
        TDateTime v = -1;
        EXPECT_EQ(TryStrToTime(QString::fromLatin1(c.text), v, fs), c.ok) << c.text;
        if (c.ok) {
            // 1e-9 of a day is about 0.09 ms, so rounding noise passes while an error of one
            // millisecond does not.
            EXPECT_NEAR(v, c.value, 1e-9) << c.text;
        }
    }
}

TEST(DateTime, QtRoundTrip)
{
    QDateTime q(QDate(2010, 6, 15), QTime(13, 14, 15, 16));
    // The comparison is exact, so the 16 ms must survive the trip through a double.
    EXPECT_EQ(DateTimeToQDateTime(QDateTimeToDateTime(q)), q);
}
