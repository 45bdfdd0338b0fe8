/*
 * Checks how a number or text is shown under a cell's format string. FormatF1Number picks the
 * section of the format by the value's sign and follows the locale given to it, FormatF1Text
 * handles texts, and the last test goes through a workbook to see that its cells use the same
 * rules. The tables fix the locale to US English so that the expected strings hold on any machine.
 */
#include "orv_lib/platform/sheet/numberformat.h"
#include "orv_lib/platform/sheet/workbook.h"

#include <QtCore/QDate>

#include <gtest/gtest.h>

#include <cmath>

TEST(NumberFormat, Numbers)
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. 1.005 must give 1.01 although
    // its binary value lies just below. A value rounded to zero loses its minus, and a closing
    // comma divides by 1000.
    struct Case {
        const char *format;
        double value;
        const char *text;
    } cases[] = {
        {"General", 1234.5, "1234.5"},
        {"", 1.0 / 3, "0.3333333333"},
        {"General", -2, "-2"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0.00", 1234.567, "1234.57"},
        {"0.00", 1.005, "1.01"},
        {"0.00", 9.999, "10.00"},
        {"0.00", -0.001, "0.00"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0", -1234.5, "-1,235"},
        {"#,##0,", 1234567, "1,235"},
        {"#.##", 0.5, ".5"},
        {"0.0#", 2, "2.0"},
        {"000", 7, "007"},
        {"0%", 0.256, "26%"},
        {"0.0%", 0.256, "25.6%"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.0E+0", 0.00123, "1.2E-3"},
        {"\"$\"#,##0.00", 1234.5, "$1,234.50"},
        {"0 \"pcs\"", 5, "5 pcs"},
        {"\\(0\\)", 5, "(5)"},
        {"[Red]0.00", 1, "1.00"},
        {"0.00_);(0.00)", -5, "(5.00)"},
        {"0.00_);(0.00)", 5, "5.00 "},
        {"0;-0;\"zero\"", 0, "zero"},
        {"0;-0;\"zero\"", -4, "-4"},
        {"@", 5, "5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatF1Number(c.value, QString::fromUtf8(c.format), en), QString::fromUtf8(c.text))
            << c.format << " " << c.value;

    const QLocale ru(QLocale::Russian, QLocale::Russia);
    // The separator is asked from the locale, since the kind of space used there depends on the
    // locale data.
    EXPECT_EQ(FormatF1Number(1234.5, QStringLiteral("#,##0.00"), ru),
              QStringLiteral("1") + ru.groupSeparator() + QStringLiteral("234,50"));
    EXPECT_EQ(FormatF1Number(0.5, QStringLiteral("General"), ru), QStringLiteral("0,5"));
}

TEST(NumberFormat, DatesAndTimes)
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // Dates are days counted from 30 December 1899, which makes 29 February 2024 day 45351.
    const double leapDay = QDate(1899, 12, 30).daysTo(QDate(2024, 2, 29));
    // The fraction is the time of day: 0.75 is 18:00, and 1.0 / 1440 is a minute. "mm" means
    // minutes next to hours or seconds and the month elsewhere.
    struct Case {
        const char *format;
        double value;
        const char *text;
    } cases[] = {
        {"dd.mm.yyyy", leapDay, "29.02.2024"},
        {"d/m/yy", leapDay, "29/2/24"},
        {"d mmmm yyyy", leapDay, "29 February 2024"},
        {"ddd, mmm d", leapDay, "Thu, Feb 29"},
        {"hh:mm:ss", 0.5, "12:00:00"},
        {"h:mm AM/PM", 0.75, "6:00 PM"},
        {"h:mm AM/PM", 0.25 + 1.0 / 1440, "6:01 AM"},
        {"dd.mm.yyyy hh:mm", leapDay + 0.5 + 30.0 / 1440, "29.02.2024 12:30"},
        {"mm:ss", 61.0 / 86400, "01:01"},
        {"[$-409]mmm yy", leapDay, "Feb 24"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatF1Number(c.value, QString::fromUtf8(c.format), en), QString::fromUtf8(c.text))
            << c.format << " " << c.value;
}

TEST(NumberFormat, DatesOutOfRangeShowHashes)
{
    // Years 1 to 9999 show; beyond, as in the spreadsheet programs, a cell
    // of "#" (2e11 days once overflowed the milliseconds).
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QString hashes(8, QLatin1Char('#'));
    const double lastDay = QDate(1899, 12, 30).daysTo(QDate(9999, 12, 31));
    const double firstDay = QDate(1899, 12, 30).daysTo(QDate(1, 1, 1));
    // Half a day into the last date is still in range; one whole day more, tested below, is not.
    EXPECT_EQ(FormatF1Number(lastDay + 0.5, QStringLiteral("dd.mm.yyyy hh:mm"), en), QStringLiteral("31.12.9999 12:00"));
    EXPECT_NE(FormatF1Number(firstDay, QStringLiteral("dd.mm.yyyy"), en), hashes);
    for (double v : {lastDay + 1, firstDay - 1, 2e11, 1e15, 1e300, -2e11, std::nan(""), HUGE_VAL})
        EXPECT_EQ(FormatF1Number(v, QStringLiteral("dd.mm.yyyy"), en), hashes) << v;
    // The negative section shows the value without its sign.
    EXPECT_EQ(FormatF1Number(-2e11, QStringLiteral("0;dd.mm.yyyy"), en), hashes);
    // The limit belongs to dates: the same value under a plain number format shows in full.
    EXPECT_EQ(FormatF1Number(2e11, QStringLiteral("0"), en), QStringLiteral("200000000000"));
}

TEST(NumberFormat, TextsAndCellsShowTheirFormat)
{
    EXPECT_EQ(FormatF1Text(QStringLiteral("abc"), QStringLiteral("\"<\"@\">\"")), QStringLiteral("<abc>"));
    // The fourth section is the one for texts; "@" stands for the text itself.
    EXPECT_EQ(FormatF1Text(QStringLiteral("abc"), QStringLiteral("0;-0;0;\"t:\"@")), QStringLiteral("t:abc"));
    // A format with no place for text leaves it unchanged.
    EXPECT_EQ(FormatF1Text(QStringLiteral("abc"), QStringLiteral("0.00")), QStringLiteral("abc"));

    TF1BookNew b;
    b.SetNumber(1, 1, 1234.5);
    b.SetEntry(1, 2, QStringLiteral("text"));
    b.SetSelection(1, 1, 1, 2);
    b.SetNumberFormat(QStringLiteral("#,##0.00;(#,##0.00);-;[@]"));
    // The cell uses the default locale, so the expected text is computed with it, not written out.
    EXPECT_EQ(b.TextAt(1, 1), FormatF1Number(1234.5, b.NumberFormat(), QLocale()));
    EXPECT_EQ(b.TextAt(1, 2), QStringLiteral("[text]"));
    EXPECT_EQ(b.Entry(1, 1), QStringLiteral("1234.5")); // the entry stays the plain number
}
