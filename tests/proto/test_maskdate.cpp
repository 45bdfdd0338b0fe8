// Masked date and time texts: normalising typed texts and formatting
// values by edit mask.
#include "orv_lib/proto/maskdate.h"

#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <gtest/gtest.h>

namespace test_maskdate_cpp {

class MaskDate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = FormatSettings();
        savedWindow = TwoDigitYearCenturyWindow();
        TwoDigitYearCenturyWindow() = 79;
        FormatSettings().DateSeparator = QLatin1Char('.');
        FormatSettings().ShortDateFormat = QStringLiteral("dd.MM.yyyy");
        int d = 0;
        DecodeDate(Date(), year, month, d);
    }
    void TearDown() override
    {
        FormatSettings() = saved;
        TwoDigitYearCenturyWindow() = savedWindow;
    }
    TFormatSettings saved;
    int savedWindow = 0;
    int year = 0, month = 0;
};

} // namespace test_maskdate_cpp

using test_maskdate_cpp::MaskDate;

TEST_F(MaskDate, NormalizeDates)
{
    const QString full = QStringLiteral("!99/99/9999;1;_");
    const QString shortYear = QStringLiteral("!99/99/99;1;_");
    const QString mm = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    const struct {
        QString text, mask, expected;
    } cases[] = {
        {QStringLiteral("05.03.2024"), full, QStringLiteral("05.03.2024")},
        {QStringLiteral("05.03.24"), shortYear, QStringLiteral("05.03.24")},
        {QStringLiteral("05.__.____"), full, QStringLiteral("05.%1.%2").arg(mm).arg(year)},
        {QStringLiteral("05.03.____"), full, QStringLiteral("05.03.%1").arg(year)},
        {QStringLiteral("05.03.24__"), full, QStringLiteral("05.03.2024")},
        {QStringLiteral("31.02.2024"), full, QString()},
        {QStringLiteral("5_.03.2024"), full, QString()},
        {QStringLiteral("__.__.____"), full, QString()},
        {QStringLiteral("05.03.2024 12:30"), QStringLiteral("!99/99/9999 99:99;1;_"),
         QStringLiteral("05.03.2024 12:30")},
        {QStringLiteral("05.03.2024 __:__"), QStringLiteral("!99/99/9999 99:99;1;_"), QStringLiteral("05.03.2024")},
        {QStringLiteral("__.__.____ 12:30"), QStringLiteral("!99/99/9999 99:99;1;_"), QString()},
        {QStringLiteral("12:30"), QStringLiteral("!99:99;1;_"), QStringLiteral("12:30")},
        {QStringLiteral("30.12.1899 12:30"), QStringLiteral("!99:99;1;_"), QStringLiteral("12:30")},
        {QStringLiteral("25:00"), QStringLiteral("!99:99;1;_"), QString()},
        {QStringLiteral("__:__"), QStringLiteral("!99:99;1;_"), QString()},
        {QStringLiteral("__:__"), QStringLiteral("!00:00;1;_"), QStringLiteral("00:00")},
        {QStringLiteral("05.03.2024 12:30:456"), QStringLiteral("!00:00;1;_"), QStringLiteral("00:00")},
        {QStringLiteral("12:30:15.250"), QStringLiteral("!99:99:99.999;1;_"), QStringLiteral("12:30:15.250")},
        {QStringLiteral("12:30:00.000"), QStringLiteral("!99:99:99.999;1;_"), QStringLiteral("12:30")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormalizeMaskedDateText(c.text, c.mask), c.expected)
            << c.text.toStdString() << " / " << c.mask.toStdString();
}

TEST_F(MaskDate, FormatsAndParts)
{
    QString f;
    ASSERT_TRUE(DateFormatFromMask(QStringLiteral("!99/99/9999;1;_"), f));
    EXPECT_EQ(f, QStringLiteral("dd/mm/yyyy"));
    ASSERT_TRUE(DateFormatFromMask(QStringLiteral("!99/99;1; "), f));
    EXPECT_EQ(f, QStringLiteral("mm/yy"));
    EXPECT_FALSE(TimeFormatFromMask(QStringLiteral("!99/99/9999;1;_"), f));
    ASSERT_TRUE(TimeFormatFromMask(QStringLiteral("!99/99/9999 99:99:99;1;_"), f));
    EXPECT_EQ(f, QStringLiteral("hh:nn:ss"));
    EXPECT_EQ(MaskDateOrder(QStringLiteral("yyyy-MM-dd")), mdoYMD);
    EXPECT_EQ(MaskDateOrder(QStringLiteral("MM/dd/yyyy")), mdoMDY);
    EXPECT_EQ(MaskDateOrder(QStringLiteral("--")), mdoDMY);

    EXPECT_EQ(FormatDateByMask(QStringLiteral("!99/99/9999;1;_"), 0), QString());
    EXPECT_EQ(FormatDateByMask(QStringLiteral("!99/99/9999 99:99;1;_"), EncodeDateTime(2024, 3, 5, 9, 7, 0, 0)),
              QStringLiteral("05.03.2024 09:07"));

    TDateTime v = 0;
    ASSERT_TRUE(TryEncodeDateWindowed(47, 1, 1, v));
    int y = 0, m = 0, d = 0;
    DecodeDate(v, y, m, d);
    EXPECT_EQ(y, year - 79 <= 1947 ? 1947 : 2047);
    EXPECT_FALSE(TryEncodeDateWindowed(2023, 2, 29, v));
    EXPECT_TRUE(TryEncodeDateWindowed(2024, 2, 29, v));
    EXPECT_FALSE(TryEncodeDateWindowed(10000, 1, 1, v));

    EXPECT_THROW(ParseMaskedDate(QStringLiteral("31.02.2024")), EConvertError);
    EXPECT_THROW(ParseMaskedTime(QStringLiteral("24:00")), EConvertError);
    EXPECT_EQ(ParseMaskedDate(QStringLiteral("__.__.____")), 0);
    EXPECT_TRUE(IsBlankMaskText(QStringLiteral("__.__ :"), QLatin1Char('_')));
    EXPECT_FALSE(IsBlankMaskText(QStringLiteral("_1"), QLatin1Char('_')));
}

TEST_F(MaskDate, PiecesOfTypedParts)
{
    // Date pieces: the separator is passed over unless it ends the text;
    // nothing is read from the last character on.
    const struct {
        QString Text;
        QStringList Pieces;
    } dates[] = {
        {QStringLiteral("05.03.2024"), {QStringLiteral("05"), QStringLiteral("03"), QStringLiteral("2024")}},
        {QStringLiteral("05.03."), {QStringLiteral("05"), QStringLiteral("03"), QString()}},
        {QStringLiteral("05.03.2"), {QStringLiteral("05"), QStringLiteral("03"), QString()}},
        {QStringLiteral("5"), {QString(), QString(), QString()}},
    };
    for (const auto &c : dates) {
        int pos = 0;
        QStringList got;
        for (int i = 0; i < 3; ++i)
            got << ReadDatePart(c.Text, pos);
        EXPECT_EQ(got, c.Pieces) << c.Text.toStdString();
    }
    // Time pieces: a ":" is passed over, a "." is not.
    const struct {
        QString Text;
        QStringList Pieces;
    } times[] = {
        {QStringLiteral("12:30:15:250"), {QStringLiteral("12"), QStringLiteral("30"), QStringLiteral("15"), QStringLiteral("250")}},
        {QStringLiteral("12.30"), {QStringLiteral("12"), QString(), QString(), QString()}},
    };
    for (const auto &c : times) {
        int pos = 0;
        QStringList got;
        for (int i = 0; i < 4; ++i)
            got << ReadTimePart(c.Text, pos);
        EXPECT_EQ(got, c.Pieces) << c.Text.toStdString();
    }
    const struct {
        QString Text;
        int Ms;
        QString Rest;
    } millis[] = {
        {QStringLiteral("12:30:15.250"), 250, QStringLiteral("12:30:15")},
        {QStringLiteral("12:30:15.2_5"), 0, QStringLiteral("12:30:15")},
        {QStringLiteral("12.30"), 0, QStringLiteral("12.30")},
    };
    for (const auto &c : millis) {
        QString t = c.Text;
        EXPECT_EQ(ExtractMilliseconds(t), c.Ms) << c.Text.toStdString();
        EXPECT_EQ(t, c.Rest);
    }
    EXPECT_EQ(ParseMaskedTime(QStringLiteral("12:30:15.250")), EncodeTime(12, 30, 15, 250));
    EXPECT_THROW(ParseMaskedTime(QStringLiteral("12.30")), EConvertError);
}

TEST_F(MaskDate, TheUnitSetsTheCenturyWindowForTheWholeProcess)
{
    // The class library's own conversion follows the window too.
    const auto yearOf = [](const QString &text) {
        int y = 0, m = 0, d = 0;
        DecodeDate(StrToDate(text), y, m, d);
        return y;
    };
    const int base79 = year - 79, base50 = year - 50;
    const auto windowed = [](int yy, int base) {
        int y = yy + base - base % 100;
        return y < base ? y + 100 : y;
    };
    TwoDigitYearCenturyWindow() = 50;
    EXPECT_EQ(yearOf(QStringLiteral("01.01.47")), windowed(47, base50));
    InitMaskDateUnit();
    EXPECT_EQ(TwoDigitYearCenturyWindow(), 79);
    EXPECT_EQ(FourDigitYearPolicy(), 0);
    EXPECT_EQ(yearOf(QStringLiteral("01.01.47")), windowed(47, base79));
    EXPECT_EQ(yearOf(QStringLiteral("01.01.46")), windowed(46, base79));
    SetMaskedDateRoutines(nullptr, nullptr);
}
