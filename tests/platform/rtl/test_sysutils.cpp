#include "orv_lib/platform/rtl/sysutils.h"

#include <gtest/gtest.h>

namespace {

TFormatSettings dotSettings()
{
    TFormatSettings fs;
    fs.DecimalSeparator = QLatin1Char('.');
    fs.ThousandSeparator = QLatin1Char(',');
    return fs;
}

} // namespace

TEST(Format, Specifiers)
{
    TFormatSettings fs = dotSettings();
    struct Case {
        const char *format;
        QVariantList args;
        const char *expected;
    } cases[] = {
        {"%s-%d", {QStringLiteral("a"), 5}, "a-5"},
        {"%.2f", {3.14159}, "3.14"},
        {"%f", {2.0}, "2.00"},
        {"%x", {255}, "FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%.4x", {10}, "000A"},
        {"%0:s %1:s %0:s", {QStringLiteral("a"), QStringLiteral("b")}, "a b a"},
        {"%1:s %s", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, "b c"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%.3d", {7}, "007"},
        {"%.3d", {-7}, "-007"},
        {"%*d", {4, 7}, "   7"},
        {"%.2s", {QStringLiteral("abc")}, "ab"},
        {"100%%", {}, "100%"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.0n", {-1234.0}, "-1,234"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%g", {0.5}, "0.5"},
        {"%.2f", {0.125}, "0.13"},
        {"%.2f", {1.005}, "1.00"},
        {"%.0f", {-0.4}, "0"},
        {"%.1f", {9.96}, "10.0"},
        {"%u", {-1}, "4294967295"},
        {"%d", {qint64(1) << 40}, "1099511627776"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatArgs(QString::fromUtf8(c.format), c.args, fs), QString::fromUtf8(c.expected)) << c.format;
}

TEST(Format, DecimalSeparatorFromSettings)
{
    TFormatSettings fs = dotSettings();
    fs.DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(FormatArgs(QStringLiteral("%.1f"), {2.25}, fs), QStringLiteral("2,3"));
    EXPECT_EQ(FormatArgs(QStringLiteral("%.2f"), {1.5}, fs), QStringLiteral("1,50"));
}

TEST(Format, Errors)
{
    EXPECT_THROW(FormatArgs(QStringLiteral("%d"), {1.5}), EConvertError);
    EXPECT_THROW(FormatArgs(QStringLiteral("%d %d"), {1}), EConvertError);
    EXPECT_THROW(FormatArgs(QStringLiteral("%q"), {1}), EConvertError);
    EXPECT_THROW(FormatArgs(QStringLiteral("%f"), {QStringLiteral("x")}), EConvertError);
    try {
        FormatArgs(QStringLiteral("%d"), {QStringLiteral("x")});
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Format '%d' invalid or incompatible with argument"));
    }
}

TEST(Format, HugeWidthsPrecisionsAndIndexesAreCappedWithoutOverflow)
{
    // Widths and precisions stop at 4096 characters.
    EXPECT_EQ(FormatArgs(QStringLiteral("%1777777777s"), {QStringLiteral("x")}).size(), 4096);
    EXPECT_EQ(FormatArgs(QStringLiteral("%-99999999999999999999d"), {7}).size(), 4096);
    EXPECT_EQ(FormatArgs(QStringLiteral("%.99999999999999999999d"), {7}).size(), 4096);
    EXPECT_EQ(FormatArgs(QStringLiteral("%*d"), {qint64(1) << 40, 7}).size(), 4096);
    EXPECT_EQ(FormatArgs(QStringLiteral("%.4294967296s"), {QStringLiteral("abc")}), QStringLiteral("abc"));
    EXPECT_EQ(FormatArgs(QStringLiteral("%.99999999999f"), {0.5}).size(), 20);
    // An index beyond int is simply missing.
    EXPECT_THROW(FormatArgs(QStringLiteral("%4294967297:s"), {QStringLiteral("x")}), EConvertError);
}

TEST(Format, VariadicTemplate)
{
    EXPECT_EQ(Format(QStringLiteral("%s=%d"), "n", 3), QStringLiteral("n=3"));
    EXPECT_EQ(Format(QStringLiteral("%s"), QStringLiteral("Тест")), QStringLiteral("Тест"));
}

TEST(SysUtils, Conversions)
{
    EXPECT_EQ(StrToInt(QStringLiteral(" 42")), 42);
    EXPECT_EQ(StrToInt(QStringLiteral("$FF")), 255);
    EXPECT_EQ(StrToIntDef(QStringLiteral("x"), -1), -1);
    EXPECT_THROW(StrToInt(QStringLiteral("12a")), EConvertError);
    EXPECT_THROW(StrToInt(QStringLiteral("99999999999")), EConvertError);
    EXPECT_EQ(IntToHex(255, 4), QStringLiteral("00FF"));
    TFormatSettings fs = dotSettings();
    double v = 0;
    EXPECT_TRUE(TryStrToFloat(QStringLiteral("1.5"), v, fs));
    EXPECT_DOUBLE_EQ(v, 1.5);
    fs.DecimalSeparator = QLatin1Char(',');
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1.5"), v, fs));
    EXPECT_TRUE(TryStrToFloat(QStringLiteral("1,5"), v, fs));
    EXPECT_EQ(FloatToStr(0.1 + 0.2, dotSettings()), QStringLiteral("0.3"));
    EXPECT_EQ(FloatToStr(1e20, dotSettings()), QStringLiteral("1E20"));
    EXPECT_EQ(FloatToStr(123.0, dotSettings()), QStringLiteral("123"));
}

TEST(SysUtils, FormatFloatPatterns)
{
    TFormatSettings fs = dotSettings();
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5, fs), QStringLiteral("1,234.50"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.##"), 2.5, fs), QStringLiteral("2.5"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0"), -3.6, fs), QStringLiteral("-4"));
    EXPECT_EQ(FormatFloat(QStringLiteral("#.##"), 0, fs), QStringLiteral(""));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.0 'kg'"), 1.25, fs), QStringLiteral("1.3 kg"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00;(0.00)"), -1.5, fs), QStringLiteral("(1.50)"));
}

// Names compare as the server's case-insensitive collation does.
TEST(SysUtils, SameDbNameFollowsTheCaseInsensitiveCollation)
{
    struct Case {
        const char *a, *b;
        bool same;
    };
    const Case cases[] = {
        {"CLIENTS_ID", "clients_id", true},
        {"ПАЦИЕНТЫ", "пациенты", true},   // Cyrillic letters fold
        {"Ёлка", "ёЛКА", true},
        {"Ёлка", "Елка", false},          // Ё is a letter of its own
        {"ÄRZTE", "ärzte", true},         // letters outside the code page fold too
        {"NAME  ", "name", true},         // trailing blanks do not count
        {" NAME", "NAME", false},         // leading ones do
        {"NAME", "NAMES", false},
        {"", "  ", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SameDbName(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same) << c.a << " / " << c.b;
}

TEST(SysUtils, TextHelpers)
{
    EXPECT_EQ(Trim(QStringLiteral(" \t a b \r\n")), QStringLiteral("a b"));
    EXPECT_EQ(AnsiUpperCase(QStringLiteral("ёж abc")), QStringLiteral("ЁЖ ABC"));
    EXPECT_EQ(UpperCase(QStringLiteral("ёж abc")), QStringLiteral("ёж ABC"));
    EXPECT_TRUE(AnsiSameText(QStringLiteral("Ёлка"), QStringLiteral("ёЛКА")));
    EXPECT_FALSE(SameText(QStringLiteral("Ёлка"), QStringLiteral("ёЛКА")));
    EXPECT_EQ(QuotedStr(QStringLiteral("it's")), QStringLiteral("'it''s'"));
    EXPECT_EQ(AnsiDequotedStr(QStringLiteral("'it''s'"), QLatin1Char('\'')), QStringLiteral("it's"));
    EXPECT_EQ(AnsiDequotedStr(QStringLiteral("'open"), QLatin1Char('\'')), QStringLiteral("'open"));
    EXPECT_EQ(Copy(QStringLiteral("abcdef"), 2, 3), QStringLiteral("bcd"));
    EXPECT_EQ(Copy(QStringLiteral("abc"), 5, 3), QString());
    EXPECT_EQ(Pos(QStringLiteral("c"), QStringLiteral("abc")), 3);
    EXPECT_EQ(Pos(QStringLiteral("x"), QStringLiteral("abc")), 0);
    EXPECT_EQ(StringReplace(QStringLiteral("aXbx"), QStringLiteral("x"), QStringLiteral("-"), rfReplaceAll | rfIgnoreCase),
              QStringLiteral("a-b-"));
    EXPECT_EQ(ExtractFileExt(QStringLiteral("C:\\a.b\\file.ini")), QStringLiteral(".ini"));
    EXPECT_EQ(ExtractFileExt(QStringLiteral("C:\\a.b\\file")), QString());
    EXPECT_EQ(ChangeFileExt(QStringLiteral("C:\\dir\\prog.exe"), QStringLiteral(".ini")), QStringLiteral("C:\\dir\\prog.ini"));
    EXPECT_EQ(ExtractFilePath(QStringLiteral("C:\\dir\\prog.exe")), QStringLiteral("C:\\dir\\"));
    EXPECT_EQ(ExtractFileName(QStringLiteral("/x/y.txt")), QStringLiteral("y.txt"));
}

TEST(SysUtils, ExceptionsCopyTheirType)
{
    EOSError e(QStringLiteral("denied"), 5);
    std::unique_ptr<Exception> copy(e.Clone());
    EXPECT_EQ(copy->ClassName(), QStringLiteral("EOSError"));
    EXPECT_THROW(copy->Raise(), EOSError);
    EXPECT_STREQ(e.what(), "denied");
}
