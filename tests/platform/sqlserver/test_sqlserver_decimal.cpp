// The exact decimal core: texts, rounding, the result types of arithmetic
// and the values that go past 15 digits or near 10^38.
#include "orv_lib/platform/sqlserver/tsql_ast.h"
#include "orv_lib/platform/sqlserver/tsql_decimal.h"

#include <gtest/gtest.h>

namespace test_sqlserver_decimal_cpp {

TSql::Decimal dec(const char *text)
{
    TSql::Decimal d;
    bool overflow = false;
    EXPECT_TRUE(TSql::ParseDecimal(QString::fromLatin1(text), d, overflow)) << text;
    EXPECT_FALSE(overflow) << text;
    return d;
}

TSql::TypeSpec type(const char *name, int p = 0, int s = 0)
{
    TSql::TypeSpec t;
    t.name = QString::fromLatin1(name);
    t.precision = p;
    t.scale = s;
    return t;
}

QString text(const TSql::Decimal &d) { return TSql::DecimalText(d); }

} // namespace test_sqlserver_decimal_cpp

TEST(SqlDecimal, TextsAndRounding)
{
    using namespace test_sqlserver_decimal_cpp;
    struct Case { const char *in; int scale; const char *out; } cases[] = {
        {"1.005", 2, "1.01"}, {"-1.005", 2, "-1.01"}, {"2.675", 2, "2.68"}, {"0.5", 0, "1"},
        {"-0.4", 0, "0"},     {"12", 3, "12.000"},    {" +.25 ", 1, "0.3"}, {"-0.001", 2, "0.00"},
        {"99999999999999999999999999999999999999", 0, "99999999999999999999999999999999999999"},
        {"922337203685477.5807", 4, "922337203685477.5807"},
    };
    for (const Case &c : cases) {
        TSql::Decimal d = dec(c.in);
        ASSERT_TRUE(TSql::Rescale(d, c.scale)) << c.in;
        EXPECT_EQ(text(d), QString::fromLatin1(c.out)) << c.in;
    }
    TSql::Decimal d;
    bool overflow = false;
    for (const char *bad : {"abc", "1.2.3", "1e5", "--1", "1,000", "."})
        EXPECT_FALSE(TSql::ParseDecimal(QString::fromLatin1(bad), d, overflow)) << bad;
    EXPECT_TRUE(TSql::ParseDecimal(QStringLiteral("$1,234.5"), d, overflow, true));
    EXPECT_EQ(text(d), QStringLiteral("1234.5"));
    EXPECT_TRUE(TSql::ParseDecimal(QStringLiteral("100000000000000000000000000000000000000"), d, overflow));
    EXPECT_TRUE(overflow);
    // Rescaling up past 38 digits fails.
    d = dec("99999999999999999999999999999999999999");
    EXPECT_FALSE(TSql::Rescale(d, 1));
    EXPECT_EQ(TSql::MoneyText(dec("1234567.899"), 0), QStringLiteral("1234567.90"));
    EXPECT_EQ(TSql::MoneyText(dec("-1234567.899"), 1), QStringLiteral("-1,234,567.90"));
    EXPECT_EQ(TSql::MoneyText(dec("123.899"), 1), QStringLiteral("123.90"));
    EXPECT_EQ(TSql::MoneyText(dec("1234.5"), 2), QStringLiteral("1234.5000"));
}

TEST(SqlDecimal, HeldFormsGiveTheDigitsBack)
{
    using namespace test_sqlserver_decimal_cpp;
    for (const char *s : {"0.1", "0.3", "1234567890.12345", "-0.000001", "100000000000000000000", "1.5"}) {
        const QVariant v = TSql::DecimalValue(dec(s));
        EXPECT_EQ(v.typeId(), QMetaType::Double) << s;
        TSql::Decimal back;
        ASSERT_TRUE(TSql::DecimalFromValue(v, back));
        EXPECT_EQ(TSql::DecimalCompare(back, dec(s)), 0) << s;
    }
    // Past 15 significant digits the text is held.
    const QVariant wide = TSql::DecimalValue(dec("922337203685477.5807"));
    EXPECT_EQ(wide, QVariant(QStringLiteral("922337203685477.5807")));
    TSql::Decimal back;
    ASSERT_TRUE(TSql::DecimalFromValue(wide, back));
    EXPECT_EQ(text(back), QStringLiteral("922337203685477.5807"));
    EXPECT_FALSE(TSql::DecimalFromValue(QVariant(1e39), back));
    // Doubles of amounts computed at run time (some a bit off their decimal)
    // come back as those amounts once rounded to money's scale, every time.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 2000; ++i) {
            const double d = i * 1.25 + (i % 7) * 0.0001;
            ASSERT_TRUE(TSql::DecimalFromDouble(d, back)) << d;
            ASSERT_TRUE(TSql::Rescale(back, 4));
            const qint64 expected = qint64(i) * 12500 + i % 7;
            ASSERT_EQ(back.units, TSql::Int128(expected)) << d;
        }
}

TEST(SqlDecimal, ResultTypesAndArithmetic)
{
    using namespace test_sqlserver_decimal_cpp;
    using TSql::DecimalOp;
    struct Case { DecimalOp op; TSql::TypeSpec l, r; const char *a, *b; int p, s; const char *out; int error; };
    const Case cases[] = {
        {DecimalOp::Add, type("numeric", 10, 1), type("numeric", 10, 1), "0.1", "0.2", 11, 1, "0.3", 0},
        {DecimalOp::Div, type("decimal", 10, 2), type("int"), "10", "3", 21, 13, "3.3333333333333", 0},
        {DecimalOp::Div, type("numeric", 2, 1), type("numeric", 1, 0), "2", "3", 7, 6, "0.666666", 0},
        {DecimalOp::Mul, type("numeric", 4, 2), type("numeric", 3, 1), "12.34", "-1.5", 8, 3, "-18.510", 0},
        {DecimalOp::Mul, type("decimal", 38, 10), type("decimal", 38, 10), "1.5", "1.5", 38, 6, "2.250000", 0},
        {DecimalOp::Sub, type("decimal", 5, 2), type("decimal", 7, 4), "1.5", "1.2345", 8, 4, "0.2655", 0},
        {DecimalOp::Mod, type("decimal", 5, 1), type("int"), "-7.5", "2", 5, 1, "-1.5", 0},
        {DecimalOp::Add, type("decimal", 38, 0), type("int"), "99999999999999999999999999999999999999", "1", 38,
         0, nullptr, 8115},
        {DecimalOp::Div, type("decimal", 10, 2), type("int"), "1", "0", 21, 13, nullptr, 8134},
        {DecimalOp::Div, type("money"), type("money"), "2", "3", 19, 4, "0.6667", 0},
        {DecimalOp::Add, type("money"), type("money"), "922337203685477.5807", "0.0001", 19, 4, nullptr, 8115},
        {DecimalOp::Mul, type("smallmoney"), type("int"), "214748", "2", 10, 4, nullptr, 8115},
    };
    for (const Case &c : cases) {
        const TSql::TypeSpec t = TSql::DecimalResultType(c.op, c.l, c.r);
        const QString what = QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(c.a)).arg(int(c.op)).arg(QString::fromLatin1(c.b));
        EXPECT_EQ(t.precision, c.p) << qPrintable(what);
        EXPECT_EQ(t.scale, c.s) << qPrintable(what);
        TSql::Decimal out;
        EXPECT_EQ(TSql::DecimalCompute(c.op, dec(c.a), dec(c.b), t, out), c.error) << qPrintable(what);
        if (c.out) {
            EXPECT_EQ(text(out), QString::fromLatin1(c.out)) << qPrintable(what);
        }
    }
    EXPECT_EQ(TSql::DecimalResultType(DecimalOp::Mul, type("money"), type("int")).name, QStringLiteral("money"));
    EXPECT_EQ(TSql::DecimalResultType(DecimalOp::Add, type("money"), type("decimal", 10, 2)).name,
              QStringLiteral("numeric"));
    EXPECT_EQ(TSql::DecimalCompare(dec("1.50"), dec("1.5")), 0);
    EXPECT_LT(TSql::DecimalCompare(dec("-2"), dec("1.5")), 0);
}
