/*
 * Checks the text and number routines of the runtime library against tables of expected results.
 * Nearly all of them are pure functions, so the tests share no state and can run in any order;
 * where separators matter they are passed in as settings. Number output is checked twice, first on
 * chosen values and then on a long run of generated doubles against a slow reference that works on
 * decimal digits. The fast ASCII case helpers are measured against Qt's own conversion in the same
 * way.
 */
#include "orv_lib/platform/rtl/sysutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// Sets both separators itself, so the expected texts do not depend on what a default
// TFormatSettings holds.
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
    // The type held by the QVariant matters as well as its value. Negative 32-bit numbers print as
    // unsigned under %x and %u, so -1 gives FFFFFFFF and 4294967295, while a 64-bit argument keeps
    // its full value. An index moves the running position: after "%1:s" a plain "%s" takes
    // argument 2. The double 0.125 is an exact half and rounds up to 0.13, but 1.005 is stored
    // slightly below its decimal value and gives 1.00. A result of zero loses its minus sign.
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
    // 2.25 is exact in binary and lies halfway between the neighbours; it goes up to 2,3 and not
    // to the even 2,2.
    EXPECT_EQ(FormatArgs(QStringLiteral("%.1f"), {2.25}, fs), QStringLiteral("2,3"));
    EXPECT_EQ(FormatArgs(QStringLiteral("%.2f"), {1.5}, fs), QStringLiteral("1,50"));
}

TEST(Format, Errors)
{
    // No silent conversion takes place: a double is refused for %d and a text for %f. Too few
    // arguments and an unknown letter raise the same exception.
    EXPECT_THROW(FormatArgs(QStringLiteral("%d"), {1.5}), EConvertError);
    EXPECT_THROW(FormatArgs(QStringLiteral("%d %d"), {1}), EConvertError);
    EXPECT_THROW(FormatArgs(QStringLiteral("%q"), {1}), EConvertError);
    EXPECT_THROW(FormatArgs(QStringLiteral("%f"), {QStringLiteral("x")}), EConvertError);
    // EXPECT_THROW can't look at the exception, so the message is checked by hand; FAIL() is
    // reached only when nothing was thrown.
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
    // This number is too big even for 64 bits, so the digits can't simply be summed up and
    // compared with the cap afterwards.
    EXPECT_EQ(FormatArgs(QStringLiteral("%-99999999999999999999d"), {7}).size(), 4096);
    EXPECT_EQ(FormatArgs(QStringLiteral("%.99999999999999999999d"), {7}).size(), 4096);
    // The low 32 bits of 2^40 are all zero. A width cut down to int would be 0 and give one
    // character.
    EXPECT_EQ(FormatArgs(QStringLiteral("%*d"), {qint64(1) << 40, 7}).size(), 4096);
    // 2^32 cut to 32 bits would be 0 and leave an empty text. As a precision it is only an upper
    // limit, so a shorter text stays whole.
    EXPECT_EQ(FormatArgs(QStringLiteral("%.4294967296s"), {QStringLiteral("abc")}), QStringLiteral("abc"));
    // For %f the number of decimals stops far below 4096: 20 characters are "0." and 18 decimals.
    EXPECT_EQ(FormatArgs(QStringLiteral("%.99999999999f"), {0.5}).size(), 20);
    // An index beyond int is simply missing.
    EXPECT_THROW(FormatArgs(QStringLiteral("%4294967297:s"), {QStringLiteral("x")}), EConvertError);
}

TEST(Format, VariadicTemplate)
{
    // Arguments are given directly, without a list, and a plain C string is taken as text.
    EXPECT_EQ(Format(QStringLiteral("%s=%d"), "n", 3), QStringLiteral("n=3"));
    EXPECT_EQ(Format(QStringLiteral("%s"), QStringLiteral("Тест")), QStringLiteral("Тест"));
}

TEST(SysUtils, Conversions)
{
    // A leading blank is allowed and "$" starts a hexadecimal number. Trailing characters make the
    // whole text invalid, and 99999999999 is refused because it is above the int limit of
    // 2147483647.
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
    // Only the separator from the settings is recognised; the point is not accepted as a second
    // choice.
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1.5"), v, fs));
    EXPECT_TRUE(TryStrToFloat(QStringLiteral("1,5"), v, fs));
    // The sum is 0.30000000000000004 as a double. Output stops at 15 significant digits, where it
    // rounds to 0.3.
    EXPECT_EQ(FloatToStr(0.1 + 0.2, dotSettings()), QStringLiteral("0.3"));
    EXPECT_EQ(FloatToStr(1e20, dotSettings()), QStringLiteral("1E20"));
    EXPECT_EQ(FloatToStr(123.0, dotSettings()), QStringLiteral("123"));
}

TEST(SysUtils, FormatFloatPatterns)
{
    TFormatSettings fs = dotSettings();
    // A '0' always prints a digit, a '#' only when there is one to show. This is why 0 under
    // "#.##" leaves nothing at all, while "0.00" pads 1234.5 to two decimals.
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5, fs), QStringLiteral("1,234.50"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.##"), 2.5, fs), QStringLiteral("2.5"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0"), -3.6, fs), QStringLiteral("-4"));
    EXPECT_EQ(FormatFloat(QStringLiteral("#.##"), 0, fs), QStringLiteral(""));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.0 'kg'"), 1.25, fs), QStringLiteral("1.3 kg"));
    // The section after ';' serves negative numbers and gets the absolute value, so the brackets
    // replace the minus sign.
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00;(0.00)"), -1.5, fs), QStringLiteral("(1.50)"));

    // Scientific sections: "E+" always signs the exponent, "E-" only a
    // negative one; the '0's after it give the least exponent digits.
    const struct {
        // The '0's before the point set how many digits stand there, and the exponent follows from
        // that: "00.0E+0" writes 1234.5 as 12.3E+2, one power less than "0.00E+00" does. A '#'
        // after the point drops trailing zeros, so 1500 shows as 1.5.
        const char *format;
        double value;
        const char *text;
    } sci[] = {
        {"0.00E+00", 0.00001234, "1.23E-05"},
        {"0.00E+00", 1234.5, "1.23E+03"},
        {"0.00E-00", 1234.5, "1.23E03"},
        {"0.00E-00", 0.00001234, "1.23E-05"},
        {"0.00e+0", 1234.5, "1.23e+3"},
        {"0.###E+0000", 1500, "1.5E+0003"},
        {"0.00E+00", 9.999, "1.00E+01"},   // rounding carries into the exponent
        {"00.0E+0", 1234.5, "12.3E+2"},
        {"0.00E+00", -0.00001234, "-1.23E-05"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0E+0", 7, "7E+0"},
        {"0.00E+00 'u'", 1234.5, "1.23E+03 u"},
        {"0.00E+00;(0.00E+00)", -1234.5, "(1.23E+03)"},
        {"0.0 'E+'", 2.5, "2.5 E+"},         // quoted: no exponent
    };
    for (const auto &c : sci)
        EXPECT_EQ(FormatFloat(QString::fromLatin1(c.format), c.value, fs), QString::fromLatin1(c.text)) << c.format << " " << c.value;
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
        {"STRAßE", "STRASSE", false},     // folding keeps the length
        {"\u212AEY", "key", true},        // the Kelvin sign folds to k
        {"", "  ", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SameDbName(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same) << c.a << " / " << c.b;
}

TEST(SysUtils, TextHelpers)
{
    EXPECT_EQ(Trim(QStringLiteral(" \t a b \r\n")), QStringLiteral("a b"));
    EXPECT_EQ(AnsiUpperCase(QStringLiteral("ёж abc")), QStringLiteral("ЁЖ ABC"));
    // Unlike AnsiUpperCase above, this one changes ASCII letters only and leaves the Cyrillic ones
    // alone. SameText and AnsiSameText differ in the same way.
    EXPECT_EQ(UpperCase(QStringLiteral("ёж abc")), QStringLiteral("ёж ABC"));
    EXPECT_TRUE(AnsiSameText(QStringLiteral("Ёлка"), QStringLiteral("ёЛКА")));
    EXPECT_FALSE(SameText(QStringLiteral("Ёлка"), QStringLiteral("ёЛКА")));
    EXPECT_EQ(QuotedStr(QStringLiteral("it's")), QStringLiteral("'it''s'"));
    EXPECT_EQ(AnsiDequotedStr(QStringLiteral("'it''s'"), QLatin1Char('\'')), QStringLiteral("it's"));
    // Without a closing quote the text comes back unchanged, with its opening quote.
    EXPECT_EQ(AnsiDequotedStr(QStringLiteral("'open"), QLatin1Char('\'')), QStringLiteral("'open"));
    // Positions count from 1, so 2 means the b. A start past the end gives an empty text and no
    // error, and Pos uses 0 for "not found".
    EXPECT_EQ(Copy(QStringLiteral("abcdef"), 2, 3), QStringLiteral("bcd"));
    EXPECT_EQ(Copy(QStringLiteral("abc"), 5, 3), QString());
    EXPECT_EQ(Pos(QStringLiteral("c"), QStringLiteral("abc")), 3);
    EXPECT_EQ(Pos(QStringLiteral("x"), QStringLiteral("abc")), 0);
    EXPECT_EQ(StringReplace(QStringLiteral("aXbx"), QStringLiteral("x"), QStringLiteral("-"), rfReplaceAll | rfIgnoreCase),
              QStringLiteral("a-b-"));
    // The point in the folder name a.b is not taken for an extension; the next line checks this
    // with a file that has none.
    EXPECT_EQ(ExtractFileExt(QStringLiteral("C:\\a.b\\file.ini")), QStringLiteral(".ini"));
    EXPECT_EQ(ExtractFileExt(QStringLiteral("C:\\a.b\\file")), QString());
    EXPECT_EQ(ChangeFileExt(QStringLiteral("C:\\dir\\prog.exe"), QStringLiteral(".ini")), QStringLiteral("C:\\dir\\prog.ini"));
    EXPECT_EQ(ExtractFilePath(QStringLiteral("C:\\dir\\prog.exe")), QStringLiteral("C:\\dir\\"));
    EXPECT_EQ(ExtractFileName(QStringLiteral("/x/y.txt")), QStringLiteral("y.txt"));
}

TEST(SysUtils, ExceptionsCopyTheirType)
{
    EOSError e(QStringLiteral("denied"), 5);
    // The clone belongs to the caller. It is held through the base class, so its real type has to
    // come from the object itself.
    std::unique_ptr<Exception> copy(e.Clone());
    EXPECT_EQ(copy->ClassName(), QStringLiteral("EOSError"));
    // Raise must throw the derived type: a copy cut down to Exception would not match EOSError
    // here.
    EXPECT_THROW(copy->Raise(), EOSError);
    EXPECT_STREQ(e.what(), "denied");
}

namespace {

// The general number text written out the long way: the C library's 18
// significant digits, cut to 15 rounding half up, trailing zeros dropped,
// fixed notation for exponents -5..14.
QString referenceGeneral(double v)
{
    // Negative zero also compares equal to 0 and so prints without a sign.
    if (v == 0)
        return QStringLiteral("0");
    char buf[64];
    // One digit before the point and 17 after it make the 18 digits. The absolute value is used
    // because the sign is put back at the end.
    std::snprintf(buf, sizeof buf, "%.17e", std::fabs(v));
    QString s = QString::fromLatin1(buf);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    QString digits = s.left(e).remove(QLatin1Char('.'));
    int exp = s.mid(e + 1).toInt();
    // Index 15 is the sixteenth digit and has to be read before the text is cut to 15.
    const bool up = digits[15].unicode() >= '5';
    digits.truncate(15);
    if (up) {
        // Adds one to the last digit, turning nines into zeros on the way left. If all 15 are
        // nines, a 1 goes in front and the exponent grows: 999999999999999.5 moves from exponent
        // 14 to 15 and therefore prints as 1E15.
        int i = 14;
        while (i >= 0 && digits[i] == QLatin1Char('9'))
            digits[i--] = QLatin1Char('0');
        if (i >= 0)
            digits[i] = QChar(digits[i].unicode() + 1);
        else {
            digits.prepend(QLatin1Char('1'));
            ++exp;
        }
    }
    // At least one digit is kept, as the code below always needs a leading one.
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    const QString sign = v < 0 ? QStringLiteral("-") : QString();
    if (exp >= -5 && exp < 15) {
        // An exponent of -5 puts four zeros after the point: 0.000012345 is "0.", "0000" and
        // "12345".
        if (exp < 0)
            return sign + QStringLiteral("0.") + QString(-exp - 1, QLatin1Char('0')) + digits;
        // Zeros dropped above are needed again in front of the point: 1E14 has the single digit 1
        // and is filled up to 15 places.
        QString ip = digits.left(exp + 1).leftJustified(exp + 1, QLatin1Char('0'));
        const QString fp = digits.mid(exp + 1);
        return sign + (fp.isEmpty() ? ip : ip + QLatin1Char('.') + fp);
    }
    QString mant = digits.left(1);
    if (digits.size() > 1)
        mant += QLatin1Char('.') + digits.mid(1);
    return sign + mant + QLatin1Char('E') + (exp < 0 ? QStringLiteral("-") : QString()) + QString::number(std::abs(exp));
}

} // namespace

TEST(Format, GeneralNumberTexts)
{
    const TFormatSettings fs = dotSettings();
    struct Case {
        double v;
        const char *expected;
    } cases[] = {
        {0.25, "0.25"},
        {-1.5, "-1.5"},
        {999999999999999.5, "1E15"},       // rounding carries into a new digit
        {99999999999999.95, "100000000000000"}, // cut at 15 digits, carried
        {0.000012345, "0.000012345"},
        {0.0000012345, "1.2345E-6"},
        {0.00012345, "0.00012345"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {1e-300, "1E-300"},
        {-2.5e300, "-2.5E300"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {45123.0, "45123"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FloatToStr(c.v, fs), QString::fromLatin1(c.expected)) << c.v;
    // Any double: the same text as the long way.
    std::mt19937_64 rng(20261218);
    // The seed is fixed, so the generator gives the same sequence in each run.
    for (int i = 0; i < 200000; ++i) {
        double v;
        const quint64 bits = rng();
        // Random bits taken as a double spread over the whole range of exponents; infinities and
        // NaN can occur and are left out.
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v))
            continue;
        // Random bits hardly ever give everyday numbers. Every second value is therefore a whole
        // number from -1000000 to 999999 divided by a power of two from 1 to 2048.
        if (i % 2)
            v = double(qint64(rng() % 2000000) - 1000000) / double(1 << (rng() % 12)); // short fractions
        ASSERT_EQ(FloatToStr(v, fs), referenceGeneral(v)) << bits;
    }
}

// Every ASCII character at every place of texts of up to nine units (the
// helpers take four at a time), and a character past ASCII anywhere:
// cased as Qt cases them, a text with nothing to change shared.
TEST(AsciiCase, MatchesQtAtEveryPlace)
{
    // Lengths 1 to 9 cover texts shorter than one group of four, whole groups, and groups with one
    // to three units left over.
    for (int len = 1; len <= 9; ++len)
        for (int at = 0; at < len; ++at)
            for (char16_t c = 1; c < 0x80; ++c) {
                QString s(len, QLatin1Char('k'));
                s[at] = QChar(c);
                for (const bool upper : {true, false}) {
                    // For lowering, the text is first put in upper case, so that the filler
                    // letters have to change as well.
                    const QString base = upper ? s : s.toUpper();
                    QString out;
                    ASSERT_TRUE(AsciiCased(base, upper, out)) << len << ' ' << at << ' ' << int(c);
                    EXPECT_EQ(out, upper ? base.toUpper() : base.toLower()) << len << ' ' << at << ' ' << int(c);
                    ASSERT_TRUE(AsciiCased(QStringView(base), upper, out));
                    EXPECT_EQ(out, upper ? base.toUpper() : base.toLower());
                }
            }
    const QString plain = QStringLiteral("ALREADY_UPPER_42");
    QString out;
    ASSERT_TRUE(AsciiCased(plain, true, out));
    // Compares the addresses of the characters, not the texts: an equal copy in a new buffer would
    // fail.
    EXPECT_EQ(out.constData(), plain.constData());
    for (int at = 0; at < 9; ++at) {
        QString s = QStringLiteral("abcdefghi");
        s[at] = QChar(0x0436);
        // One character past ASCII at any place makes the helper give up with false. ToUpperFast
        // still has to return the full result for the same text.
        EXPECT_FALSE(AsciiCased(s, true, out)) << at;
        EXPECT_EQ(ToUpperFast(s), s.toUpper()) << at;
    }
}
