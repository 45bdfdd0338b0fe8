/*
 * Checks the text helpers for comma texts, delimited lists, trimming, brackets, numbers, masks and
 * dates. Many tests run a table of cases in a loop and print the input with a failure, so a new
 * case is usually one more row. Literals pass through a UTF-8 conversion, which the Cyrillic cases
 * need. Number parsing depends on process-wide separators, so those tests change them through a
 * scope guard, while the date tests pass their own settings object.
 */
#include "orv_lib/common/text/orvstrutils.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <gtest/gtest.h>

namespace test_orvstrutils_cpp {

QString S(const char *s) { return QString::fromUtf8(s); }

// Sets the process's separators for one test; the clean-up returned puts
// them back.
auto separators(QChar decimal, QChar thousand)
{
    // The settings are copied before they change, and the clean-up keeps its own copy. Callers
    // must hold the result in a named variable; a discarded one would restore the old separators
    // at once.
    const TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = decimal;
    FormatSettings().ThousandSeparator = thousand;
    return OnScopeExit([saved] { FormatSettings() = saved; });
}

TEST(CommaText, ItemsCountsAndLookups)
{
    // The comma inside quotes does not split, and the quoted empty text counts: the items are
    // alpha, "b, c", Ёлка and an empty one.
    const QString text = S("alpha,\"b, c\",Ёлка,\"\"");
    EXPECT_EQ(CommaTextCount(text), 4);
    EXPECT_EQ(CommaTextCount(QString()), 0);
    EXPECT_EQ(GetCommaTextItem(text, 1), S("b, c"));
    // Item 3 exists and is empty, whereas index 4 is past the end and raises an error.
    EXPECT_EQ(GetCommaTextItem(text, 3), QString());
    EXPECT_THROW(GetCommaTextItem(text, 4), EStringListError);
    EXPECT_THROW(GetCommaTextItem(text, -1), EStringListError);
    EXPECT_EQ(IndexInCommaText(S("ALPHA"), text), 0);
    EXPECT_EQ(IndexInCommaText(S("ёЛКА"), text), 2); // Cyrillic case folding
    // Only whole items match; "b" is just a part of "b, c".
    EXPECT_EQ(IndexInCommaText(S("b"), text), -1);
    EXPECT_TRUE(IsInCommaText(S("B, C"), text));
    EXPECT_FALSE(IsInCommaText(S("c"), text));
    // The item with a space is quoted, and the empty last item is left bare after its comma.
    EXPECT_EQ(ArrayToCommaText({S("a b"), S("c"), S("")}), S("\"a b\",c,"));
}

TEST(CommaText, SplitDelimited)
{
    // The text ";" has one empty part, as its empty tail is dropped. It is written as a pair of
    // quotes to differ from an empty text, which has no parts.
    struct Case {
        const char *text;
        const char *delimiter;
        const char *commaText;
    } cases[] = {
        {"a;b;c", ";", "a,b,c"},
        {"a;;b;", ";", "a,,b"},     // empty middle part kept, empty tail not
        {";a", ";", ",a"},
        {";", ";", "\"\""},
        {"", ";", ""},
        {"x<>y z<>", "<>", "x,\"y z\""},
        {"abc", "", "abc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DelimitedToCommaText(S(c.text), S(c.delimiter)), S(c.commaText)) << c.text;
    // The function is applied to each part before joining, so the blanks are gone and neither item
    // needs quotes.
    EXPECT_EQ(SplitDelimited(S(" a | b "), S("|"), [](const QString &s) { return s.trimmed().toUpper(); }),
              S("A,B"));
}

TEST(CommaText, FormatCommaList)
{
    // A single pattern serves every item.
    EXPECT_EQ(FormatCommaList(S("1,2,3"), S("<%s>"), S(", ")), S("<1>, <2>, <3>"));
    // With several patterns, item and pattern are paired by position, so three items for two
    // patterns raise an error below.
    EXPECT_EQ(FormatCommaList(S("a,b"), S("%s kg,%s pcs"), S("; ")), S("a kg; b pcs"));
    EXPECT_EQ(FormatCommaList(QString(), S("%s"), S(",")), QString());
    EXPECT_THROW(FormatCommaList(S("a,b,c"), S("%s,%s"), S(",")), EStringListError);
}

TEST(Texts, TrimKeepAndTails)
{
    // Mode 0 trims the front, 1 the end and 2 both. Blanks around the text go first, then the
    // given characters: in ". .a" the dot is removed and the blank behind it stops the trimming.
    struct Case {
        const char *text;
        int mode;
        const char *result;
    } trims[] = {
        {"..a..", 0, "a.."}, {"..a..", 1, "..a"}, {"..a..", 2, "a"},
        {"  ..a.. \t", 2, "a"}, {". .a", 0, " .a"}, {"....", 2, ""},
    };
    for (const Case &c : trims)
        EXPECT_EQ(TrimChars(S(c.text), S("."), c.mode), S(c.result)) << c.text << " " << c.mode;

    EXPECT_EQ(KeepChars(S("+7 (912) 345-67"), S("0123456789")), S("791234567"));
    EXPECT_TRUE(SameTextTail(S("Report.XLS"), S("book.xls"), 4));
    EXPECT_TRUE(SameTextTail(S("ab"), S("AB"), 10)); // whole texts when shorter
    // A length beyond both texts compares them whole, so "xab" does not match although it ends in
    // "ab".
    EXPECT_FALSE(SameTextTail(S("ab"), S("xab"), 10));
    // A tail of no characters is not a match, even for equal texts.
    EXPECT_FALSE(SameTextTail(S("a"), S("a"), 0));
    EXPECT_TRUE(SameTextTail(S("Отчёт"), S("ОТЧЁТ"), 3));
    EXPECT_TRUE(IsEmptyText(QString()));
    EXPECT_FALSE(IsEmptyText(S(" ")));
    EXPECT_EQ(HeadStr(S("abcdef"), 2), S("ab"));
    EXPECT_EQ(TailStr(S("abcdef"), 2), S("ef"));
    EXPECT_EQ(HeadStr(S("ab"), 5), S("ab"));
    EXPECT_EQ(TailStr(S("ab"), -1), QString());
    EXPECT_EQ(PadLeftTo(S("7"), 3, S("0")), S("007"));
    // A text longer than the width is returned uncut.
    EXPECT_EQ(PadLeftTo(S("1234"), 3, S("0")), S("1234"));
    EXPECT_EQ(JoinNonEmpty(S(", "), {S("a"), S(""), S("b"), S("")}), S("a, b"));
    // An ampersand is escaped even where it already begins an entity, so "&amp;" becomes
    // "&amp;amp;".
    EXPECT_EQ(XmlEscape(S("a&amp;<b> \"q\"")), S("a&amp;amp;&lt;b&gt; &quot;q&quot;"));
}

TEST(Texts, SplitToArray)
{
    // A limit of 0 means no limit; otherwise the last part keeps the rest unsplit. One delimiter
    // at the very end is dropped in both cases, and an empty text still gives one empty part.
    struct Case {
        const char *text;
        int maxParts;
        QStringList parts;
    } cases[] = {
        {"a,b,c", 0, {"a", "b", "c"}},
        {"a,b,c,", 0, {"a", "b", "c"}},
        {"a,,b", 0, {"a", "", "b"}},
        {"", 0, {""}},
        {",", 0, {""}},
        {"a,b,c", 2, {"a", "b,c"}},
        {"a,b,c,", 2, {"a", "b,c"}},
        {"a,b", 5, {"a", "b"}},
        {"a,b,c", 1, {"a,b,c"}},
    };
    for (const Case &c : cases) {
        // The old entry must vanish: the list is replaced, not extended. The return value is the
        // index of the last part, so three parts return 2.
        QStringList parts{S("stale")};
        EXPECT_EQ(SplitToArray(S(c.text), c.maxParts, parts, QLatin1Char(',')), c.parts.size() - 1) << c.text;
        EXPECT_EQ(parts, c.parts) << c.text << " " << c.maxParts;
    }
}

TEST(Texts, ExtractBracketsContent)
{
    struct Case {
        const char *text;
        const char *open;
        const char *close;
        bool found;
        const char *content;
        const char *remainder;
        int position;
    } cases[] = {
        {"a(b)c(d)e", "(", ")", true, "b", "ac(d)e", 2},
        {"x(a(b)c)y", "(", ")", true, "a(b)c", "xy", 2},     // one level: the outer pair
        {"((a)(b))", "(", ")", true, "a", "((b))", 2},       // two nested pairs: the first one
        {"((a)", "(", ")", true, "a", "(", 2},
        {"(a", "(", ")", false, "", "(a", 0},                // no closing string
        {"a)b(", "(", ")", false, "", "a)b(", 0},
        {"SELECT /*x*/ 1", "/*", "*/", true, "x", "SELECT  1", 8},
        {"{{a}}", "{{", "}}", true, "a", "", 1},
        {"", "(", ")", false, "", "", 0},
    };
    for (const Case &c : cases) {
        const TExtractBracketsContentResult r = ExtractBracketsContent(S(c.text), S(c.open), S(c.close));
        EXPECT_EQ(r.Found, c.found) << c.text;
        EXPECT_EQ(r.Content, S(c.content)) << c.text;
        EXPECT_EQ(r.Remainder, S(c.remainder)) << c.text;
        EXPECT_EQ(r.Position, c.position) << c.text;
    }
    const auto r = ExtractBracketsContent(S("f(x) + 1"), S("("), S(")"));
    // The result keeps what is needed to rebuild the text: the new content goes back, in its
    // brackets, into "f + 1" at position 2.
    EXPECT_EQ(ReplaceBracketsContent(r, S("y, z")), S("f(y, z) + 1"));
    // When no pair was found, the replacement gives an empty text, not the original.
    EXPECT_EQ(ReplaceBracketsContent(ExtractBracketsContent(S("f(x"), S("("), S(")")), S("y")), QString());

    // Deeply nested and long texts are handled without deep recursion.
    const QString deep = QString(20000, QLatin1Char('(')) + S("x") + QString(20000, QLatin1Char(')'));
    const auto d = ExtractBracketsContent(deep, S("("), S(")"));
    EXPECT_TRUE(d.Found);
    EXPECT_EQ(d.Position, 1);
}

TEST(Numbers, DecimalSeparatorRepair)
{
    const auto g = separators(QLatin1Char(','), QChar(0xA0));
    // Only the first point or comma is changed, so "1.5.6" becomes "1,5.6". A separator that is
    // neither of the two leaves the text alone.
    struct Case {
        const char *text;
        QChar sep;
        const char *result;
    } cases[] = {
        {"1.5", QLatin1Char(','), "1,5"},
        {"1.5.6", QLatin1Char(','), "1,5.6"},
        {"1,5", QLatin1Char('.'), "1.5"},
        {"1,5", QLatin1Char(';'), "1,5"},
        {"1.5", QChar(), "1,5"}, // the system separator
    };
    for (const Case &c : cases) {
        QString s = S(c.text);
        FixDecimalSeparator(s, c.sep);
        EXPECT_EQ(s, S(c.result)) << c.text;
    }
    EXPECT_DOUBLE_EQ(StrToFloatFixed(S("2.25")), 2.25);
    EXPECT_DOUBLE_EQ(StrToFloatFixed(S("2,25")), 2.25);
    // The repair leaves two commas in the text, so the conversion still fails.
    EXPECT_THROW(StrToFloatFixed(S("2,2,5")), EConvertError);
    EXPECT_DOUBLE_EQ(StrToFloatOrDefault(S("x"), -1.0), -1.0);
    EXPECT_DOUBLE_EQ(StrToFloatOrDefault(S("3,5"), -1.0), 3.5);
}

TEST(Numbers, IsFloatTextAndNormalize)
{
    const auto g = separators(QLatin1Char(','), QLatin1Char(' '));
    // Leading blanks are allowed, trailing ones are not. Digits must stand on both sides of the
    // separator and after the exponent sign, and a point fails because the separator is a comma
    // here.
    struct Case {
        const char *text;
        bool ok;
    } cases[] = {
        {"12", true}, {"  -12,5", true}, {"+1,5E-3", true}, {"7e10", true},
        {"12.5", false}, {"", false}, {"-", false}, {",5", false}, {"1,", false},
        {"1E", false}, {"1 ", false}, {"1a", false}, {"1,5e+", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsFloatText(S(c.text)), c.ok) << c.text;

    // Blanks between digits are removed, and a point is accepted and kept even though the
    // separator is a comma.
    struct Norm {
        const char *text;
        bool ok;
        const char *result;
    } norms[] = {
        {"1 234,5", true, "1234,5"},
        {"-1.5e3", true, "-1.5e3"},
        {"   ", false, ""},
        {"", false, ""},
        {"12 kg", false, ""},
    };
    for (const Norm &n : norms) {
        // A failed call must empty the result, so the old text would betray one that leaves it
        // untouched.
        QString result = S("stale");
        EXPECT_EQ(TryNormalizeNumber(S(n.text), result), n.ok) << n.text;
        EXPECT_EQ(result, S(n.result)) << n.text;
    }
}

TEST(Numbers, MasksAndEditMasks)
{
    // Each 9 becomes "#" and the blank is dropped; in the next case the unit text is dropped as
    // well.
    EXPECT_EQ(MaskToNumberFormat(S("999 999,00")), S("######,00"));
    EXPECT_EQ(MaskToNumberFormat(S("#.0 руб")), S("#.0"));
    // A "!" is put in front unless present. With no fields or an empty one, 1 and a blank are
    // filled in, but "999;0" gets no third field.
    struct Case {
        const char *mask;
        const char *result;
    } cases[] = {
        {"", ""},
        {"999", "!999;1; "},
        {"!999", "!999;1; "},
        {"999;;_", "!999;1;_"},
        {"999;;", "!999;1; "},
        {"999;0;", "!999;0; "},
        {"999;0;_", "!999;0;_"},
        {"999;0", "!999;0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NormalizeEditMask(S(c.mask)), S(c.result)) << c.mask;
}

TEST(Dates, DottedFormatsAndDigits)
{
    // The settings use another order and separator on purpose: the dotted form must not follow
    // them.
    TFormatSettings us;
    us.ShortDateFormat = S("m/d/yyyy");
    us.DateSeparator = QLatin1Char('/');
    us.LongTimeFormat = S("hh:nn:ss");
    const TDateTime dt = EncodeDateTime(2024, 3, 5, 7, 8, 9, 0);
    EXPECT_EQ(DateTimeToStrDotted(dt, us), S("05.03.2024 07:08:09"));
    // A value without a time of day is written as the date alone.
    EXPECT_EQ(DateTimeToStrDotted(EncodeDate(2024, 3, 5), us), S("05.03.2024"));
    EXPECT_DOUBLE_EQ(StrToDateTimeDotted(S("05.03.2024 07:08:09"), us), dt);
    EXPECT_THROW(StrToDateTimeDotted(S("2024-03-05"), us), EConvertError);
    // The parts are joined without leading zeros: 2024, 3, 5, 7, 8, 9 and 45. The length therefore
    // varies, from 11 digits here to 17 in the next case.
    EXPECT_EQ(DateTimeAsDigits(EncodeDateTime(2024, 3, 5, 7, 8, 9, 45)), S("2024357894" "5"));
    EXPECT_EQ(DateTimeAsDigits(EncodeDateTime(2024, 12, 25, 23, 59, 58, 999)), S("2024122523595899" "9"));
    EXPECT_GE(NowAsDigits().size(), 11);
}

} // namespace test_orvstrutils_cpp
