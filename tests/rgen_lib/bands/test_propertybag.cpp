#include "orv_lib/rgen_lib/bands/propertybag.h"
#include "tests/rgen_lib/settings/rgen_test_ini.h"

#include <gtest/gtest.h>

// Property texts as the band template reader sees them (after a line's
// quoted field is unescaped): numbers with either separator, texts with and
// without escapes, arrays, and texts where reading stops early.
TEST(RgenPropertyBag, ParseTable)
{
    struct Case {
        const char *text;
        const char *name;
        double number; // GetFloat(name, -99)
        const char *str; // GetStr(name, "<none>")
    };
    const Case cases[] = {
        {"RN : 1,00;TEXT : \"X\"", "RN", 1, ""},
        {"RN : 1,00;TEXT : \"X\"", "TEXT", 0, "X"},
        {"RH : 12.75", "RH", 12.75, ""},
        {"RH : 12,75", "RH", 12.75, ""},
        {"RH:12,75  ;  CW\t:\t3", "CW", 3, ""},
        {"RH : 5,", "RH", 5, ""},
        {"H : [12,75 , 25,5]", "H", 12.75, ""},
        {"H : [7]", "H", 7, ""},
        // texts: escapes taken as they stand, the closing quote optional at the end
        {"TEXT : \"a\\\"b\\\\c\"", "TEXT", 0, "a\"b\\c"},
        {"TEXT : \"a;b:[c]\";N : 2", "N", 2, ""},
        {"TEXT : \"open", "TEXT", 0, "open"},
        {"TEXT : \"\"", "TEXT", 0, ""},
        {"FONT_NAME : \"Times\"", "FONT_NAME", 0, "Times"},
        // missing names answer the default; names are case-sensitive
        {"RN : 1,00", "rn", -99, "<none>"},
        {"", "RN", -99, "<none>"},
        // reading stops at the first thing that is not a property
        {"A : 1;B 2;C : 3", "C", -99, "<none>"},
        {"A : 1;B 2;C : 3", "A", 1, ""},
        {"A : 1 B : 2", "B", -99, "<none>"},
        {"A : -1;B : 2", "B", -99, "<none>"},
        {"A1 : 5", "A", -99, "<none>"},
        {"H : [1 , \"x\" , 2];B : 1", "B", -99, "<none>"},
        {"H : [1 , 2", "H", 1, ""},
        {"A : 1;", "A", 1, ""},
        // the first property of a name keeps its class
        {"A : 1;A : \"x\"", "A", 1, ""},
        {"A : \"x\";A : 4", "A", 0, "x"},
    };
    for (const Case &c : cases) {
        TPropertyBag bag;
        bag.Parse(QString::fromUtf8(c.text));
        const QString name = QString::fromUtf8(c.name);
        EXPECT_DOUBLE_EQ(bag.GetFloat(name, -99), c.number) << c.text << " / " << c.name;
        EXPECT_EQ(bag.GetStr(name, QStringLiteral("<none>")), QString::fromUtf8(c.str)) << c.text << " / " << c.name;
    }

    TPropertyBag bag;
    bag.Parse(u"RN : 1,00;TEXT : \"X\"");
    EXPECT_EQ(bag.GetInt(QStringLiteral("TEXT"), 7), 0);
    EXPECT_EQ(bag.GetInt(QStringLiteral("RN"), 7), 1);
    EXPECT_EQ(bag.GetInt(QStringLiteral("NONE"), 7), 7);
    bag.Parse(u"H : [12,75 , 25,5 , 3]");
    const TPropertyItem *h = bag.Find(u"H");
    ASSERT_NE(h, nullptr);
    EXPECT_DOUBLE_EQ(h->GetFloat(1), 25.5);
    EXPECT_DOUBLE_EQ(h->GetFloat(2), 3);
    EXPECT_DOUBLE_EQ(h->GetFloat(3), -1);
    EXPECT_DOUBLE_EQ(h->GetFloat(-1), -1);
    EXPECT_EQ(bag.GetInt(QStringLiteral("H"), 0), 12);
}

TEST(RgenPropertyBag, BadNumbersRaise)
{
    for (const char *text : {"RH : 1.2.3", "RH : 1,2,3", "H : [1 , 2.3.4]", "RH : 1,5.5"}) {
        TPropertyBag bag;
        EXPECT_THROW(bag.Parse(QString::fromUtf8(text)), EConvertError) << text;
    }
    EXPECT_DOUBLE_EQ(PropertyTextToFloat(u"0,6"), 0.6);
    EXPECT_DOUBLE_EQ(PropertyTextToFloat(u"12."), 12);
    EXPECT_THROW(PropertyTextToFloat(u""), EConvertError);
    EXPECT_THROW(PropertyTextToFloat(u"."), EConvertError);
}

// Numbers are written with the locale's separator (two decimals, arrays in
// the general form) and read back under either locale.
TEST(RgenPropertyBag, WrittenInLocaleReadInAny)
{
    rgentest::TLocaleGuard guard;
    struct Case {
        char separator;
        const char *text;
    };
    const Case cases[] = {
        {'.', "RN : 5.00;RH : 12.75;TEXT : \\\"A\\\";H : [12.75 , 25.5 , 0 , 65535]"},
        {',', "RN : 5,00;RH : 12,75;TEXT : \\\"A\\\";H : [12,75 , 25,5 , 0 , 65535]"},
    };
    for (const Case &c : cases) {
        FormatSettings().DecimalSeparator = QLatin1Char(c.separator);
        TPropertyBag bag;
        bag.SetValue(QStringLiteral("RN"), TPropertyBag::pkNumber, 5, QString(), 3);
        bag.SetValue(QStringLiteral("RH"), TPropertyBag::pkNumber, 12.75, QString());
        bag.SetValue(QStringLiteral("TEXT"), TPropertyBag::pkString, 0, QStringLiteral("A"));
        bag.SetValue(QStringLiteral("H"), TPropertyBag::pkArrayElement, 25.5, QString(), 1);
        bag.SetValue(QStringLiteral("H"), TPropertyBag::pkArrayElement, 65535, QString(), 3);
        bag.SetValue(QStringLiteral("H"), TPropertyBag::pkArrayElement, 12.75, QString(), 0);
        bag.SetValue(QStringLiteral("H"), TPropertyBag::pkArrayElement, 1, QString(), -1); // ignored
        bag.SetValue(QStringLiteral("RN"), TPropertyBag::pkString, 0, QStringLiteral("x")); // a number stays one
        const QString text = bag.AsText();
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.separator;

        // The line's escapes removed, as the band reader does, then parsed
        // under the other locale.
        FormatSettings().DecimalSeparator = QLatin1Char(c.separator == '.' ? ',' : '.');
        QString unescaped = text;
        unescaped.replace(QLatin1String("\\\""), QLatin1String("\""));
        TPropertyBag back;
        back.Parse(unescaped);
        EXPECT_DOUBLE_EQ(back.GetFloat(QStringLiteral("RN"), 0), 5);
        const TPropertyItem *h = back.Find(u"H");
        ASSERT_NE(h, nullptr);
        EXPECT_DOUBLE_EQ(h->GetFloat(1), 25.5);
        EXPECT_DOUBLE_EQ(h->GetFloat(3), 65535);
        EXPECT_DOUBLE_EQ(back.GetFloat(QStringLiteral("RH"), 0), 12.75);
        EXPECT_EQ(back.GetStr(QStringLiteral("TEXT"), QString()), QStringLiteral("A"));
    }
}

// Texts as a band template line holds them: unchanged unless they hold a
// backslash, a quote or a control character; "["]" stays for cell texts.
TEST(RgenPropertyBag, TextEscapes)
{
    struct Case {
        const char *text;
        bool keep;
        const char *escaped;
    };
    const Case cases[] = {
        {"Total: [DS.PRICE] EUR", true, "Total: [DS.PRICE] EUR"},
        {"say \"hi\"", true, "say \\\\\\\"hi\\\\\\\""},
        {"C:\\dir", true, "C:\\\\\\\\dir"},
        {"a\r\nb\tc", true, "a\\013\\010b\\009c"},
        {"[\"][A][\"]", true, "[\"][A][\"]"},
        {"[\"][A][\"]", false, "[\\\\\\\"][A][\\\\\\\"]"},
        {"\"]", true, "\\\\\\\"]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EscapeTemplateText(QString::fromUtf8(c.text), c.keep), QString::fromUtf8(c.escaped)) << c.text;
}

// One bag reading text after text (as the band reader does, line after
// line) answers each text alone: names met before with another kind, texts
// that repeat, properties that are gone.
TEST(RgenPropertyBag, ReusedBagReadsEachText)
{
    TPropertyBag bag;
    const struct {
        const char *text;
        const char *asText;
    } steps[] = {
        {"A : \"x\";B : 1;H : [1 , 2]", "A : \\\"x\\\";B : 1.00;H : [1 , 2]"},
        {"B : \"y\";A : 2", "B : \\\"y\\\";A : 2.00"},
        {"A : \"x\";H : [3]", "A : \\\"x\\\";H : [3]"},
        {"A : \"x\";H : []", "A : \\\"x\\\";H : []"},
        {"A : \"\"", "A : \\\"\\\""},
        {"A : \"a\\\"b\"", "A : \\\"a\\\\\\\"b\\\""},
        {"", ""},
        {"B : 5;B : \"z\"", "B : 5.00"},
    };
    rgentest::TLocaleGuard guard;
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    for (const auto &step : steps) {
        bag.Parse(QString::fromUtf8(step.text));
        EXPECT_EQ(bag.AsText(), QString::fromUtf8(step.asText)) << step.text;
    }
    EXPECT_EQ(bag.Count(), 1);
    EXPECT_EQ(bag.Find(u"A"), nullptr);
}
