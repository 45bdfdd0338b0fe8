// SQL text macros and the category mask.
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/macroinfo.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <gtest/gtest.h>

TEST(MacroInfo, ExpansionCases)
{
    TMacroInfo m;
    m.AddMacros(QStringLiteral("%coalesce=coalesce(%1,%2)\r\n  %user=user_id()\n%wrap=[%1|%3]\r\n%two=%coalesce(%2, %1)"));
    ASSERT_EQ(m.Count(), 4);
    EXPECT_EQ(m.Names()[1], QStringLiteral("user"));
    struct Case
    {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"select %coalesce(A.X, 0) from A", "select coalesce(A.X,0) from A"},
        {"where U = %user and", "where U = user_id() and"},
        {"where U = %USER", "where U = user_id()"},
        {"% user()", "user_id()"},
        {"%user (x)", "user_id()"},
        {"%wrap(a, f(b, c), [d, e])", "[a|[d, e]]"},
        {"%wrap(,x)", "[|]"},
        {"%wrap(a,)", "[a|]"},
        {"%two(1, 2)", "coalesce(2,1)"},
        {"%coalesce(%user, 'a,b')", "coalesce(user_id(),'a,b')"},
        {"'%user' %unknown(%user) %%user %1", "'%user' %unknown(user_id()) %%user %1"},
        // Outside a macro body a number after the percent sign is SQL's
        // modulo operator, also inside a call's arguments.
        {"set @R = @N % 100; set @K = @C%10", "set @R = @N % 100; set @K = @C%10"},
        {"%coalesce(@i % 2, 0) % 3", "coalesce(@i % 2,0) % 3"},
        {"no macros here", "no macros here"},
        {"%1.5", "%1.5"},
        {"%wrap(a", "[a|]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m.Expand(QString::fromLatin1(c.text)), QString::fromLatin1(c.expected)) << c.text;
}

TEST(MacroInfo, PlaceholdersAndErrors)
{
    TMacroInfo m;
    QString r;
    m.Expand(QStringLiteral("a %2 b %3"), QStringList{QStringLiteral("x"), QStringLiteral("y")}, r);
    EXPECT_EQ(r, QStringLiteral("a y b "));
    EXPECT_THROW(m.Expand(QStringLiteral("%1A"), QStringList{QStringLiteral("x")}, r), EConvertError);
    EXPECT_THROW(m.Expand(QStringLiteral("%0"), QStringList{QStringLiteral("x")}, r), EStringListError);
    m.AddMacros(QStringLiteral("no equals sign"));
    EXPECT_EQ(m.Count(), 1);
    EXPECT_EQ(m.Expand(QStringLiteral("% x")), QStringLiteral("% x"));
    m.Clear();
    EXPECT_EQ(m.Count(), 0);
}

TEST(MacroInfo, CategoriesToMask)
{
    EXPECT_EQ(CategoriesToMask(QString()), 0u);
    EXPECT_EQ(CategoriesToMask(QStringLiteral("1")), 1u);
    EXPECT_EQ(CategoriesToMask(QStringLiteral("1,3,32")), 0x80000005u);
    EXPECT_EQ(CategoriesToMask(QStringLiteral("0,33,x,2")), 2u);
}

TEST(MacroInfo, PlacementQuotesArgumentsAndCase)
{
    TMacroInfo m;
    m.AddMacros(QStringLiteral("%user=user_id()\n%coalesce=coalesce(%1,%2)\n%m=<%1|%2|%3>\n  %lead=L\n%gap =G"));
    EXPECT_EQ(m.Names()[3], QStringLiteral("lead"));
    EXPECT_EQ(m.Names()[4], QStringLiteral("gap "));
    struct Case
    {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        // placement
        {"x = %user", "x = user_id()"},
        {"(%user)", "(user_id())"},
        {"%user,%user%user", "user_id(),user_id()user_id()"},
        {"%user %user", "user_id() user_id()"},
        // only single quotes protect
        {"'%user' \"%user\" [%user]", "'%user' \"user_id()\" [user_id()]"},
        {"'it''s %user' %user", "'it''s %user' user_id()"},
        // blanks and line breaks after the percent sign
        {"% user", "user_id()"},
        {"%\r\n\tuser", "user_id()"},
        // arguments
        {"%coalesce(%coalesce(a,b), c)", "coalesce(coalesce(a,b),c)"},
        {"%m(a,,b)", "<a||b>"},
        {"%m(a,)", "<a||>"},
        {"%m(a , b)", "<a |b|>"},
        {"%m(x, (a, b))", "<x|(a, b)|>"},
        {"%m(x, {a, b}, [c, d])", "<x|{a, b}|[c, d]>"},
        {"%m()", "<||>"},
        {"%m(')', ',')", "<')'|','|>"},
        // unknown names and stray signs
        {"%undefined(x)", "%undefined(x)"},
        {"%user %undefined", "user_id() %undefined"},
        {"50 % x %", "50 % x %"},
        {"50 % 3", "50 % 3"},
        // case
        {"%User %USER %uSeR", "user_id() user_id() user_id()"},
        {"%lead %gap", "L %gap"},
        // comments hide what they hold, quotes in them included
        {"-- it's %user\n%user", "-- it's %user\nuser_id()"},
        {"/* don't\n %user */ %user", "/* don't\n %user */ user_id()"},
        {"'--' %user '/*' %user", "'--' user_id() '/*' user_id()"},
        {"%user -- tail", "user_id() -- tail"},
        {"/* open %user", "/* open %user"},
        {"a-1 %user", "a-1 user_id()"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m.Expand(QString::fromLatin1(c.text)), QString::fromLatin1(c.expected)) << c.text;
    // Non-Latin text passes through unchanged around the calls.
    EXPECT_EQ(m.Expand(QStringLiteral("Имя = %user -- ё")), QStringLiteral("Имя = user_id() -- ё"));
}

TEST(MacroInfo, RecursionAndDepthAreBounded)
{
    TMacroInfo m;
    m.AddMacros(QStringLiteral("%self=x %SELF\n%a=%b(1)\n%b=[%a]\n%ok=%coalesce(%1,%1)\n%coalesce=coalesce(%1,%2)"));
    try {
        m.Expand(QStringLiteral("select %a"));
        FAIL() << "no error";
    } catch (const EParserError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("SQL macro %a calls itself: %a -> %b -> %a"));
    }
    EXPECT_THROW(m.Expand(QStringLiteral("%self")), EParserError);
    // A macro used twice side by side is no recursion.
    EXPECT_EQ(m.Expand(QStringLiteral("%ok(%ok(1))")), QStringLiteral("coalesce(coalesce(1,1),coalesce(1,1))"));
    QString deep;
    for (int i = 0; i < 200; ++i)
        deep += QStringLiteral("%coalesce(");
    EXPECT_THROW(m.Expand(deep), EParserError);
}

TEST(MacroInfo, QuotedNamesKeepTheScannerInStep)
{
    TMacroInfo m;
    m.AddMacros(QStringLiteral("%true=1\n%m=<%1|%2|%3>"));
    // A value written through the literal helper stays as it is after a
    // name holding an apostrophe.
    const QString where = QStringLiteral("select [it's] from T where V = ") + SqlStr(QStringLiteral("50%true"));
    EXPECT_EQ(m.Expand(where), where);
    struct Case
    {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        // an apostrophe in a name starts no quoted text
        {"[it's] '50%true' %true", "[it's] '50%true' 1"},
        {"\"it's\" '50%true' %true", "\"it's\" '50%true' 1"},
        {"[it's] %true", "[it's] 1"},
        {"[#1'x] '%true' %true", "[#1'x] '%true' 1"},
        // doubled closing characters stay inside the name
        {"[a]]'b] '%true' %true", "[a]]'b] '%true' 1"},
        {"\"a\"\"'b\" '%true' %true", "\"a\"\"'b\" '%true' 1"},
        {"[a\"'b] '%true'", "[a\"'b] '%true'"},
        {"\"a['b\" '%true'", "\"a['b\" '%true'"},
        // calls inside names expand, also after an apostrophe there
        {"[%true] \"%true\"", "[1] \"1\""},
        {"[it's %true] %true", "[it's 1] 1"},
        // names do not open inside quoted texts or comments
        {"'[' %true ']'", "'[' 1 ']'"},
        {"'\"' %true '\"'", "'\"' 1 '\"'"},
        {"-- [it's\n'%true' %true", "-- [it's\n'%true' 1"},
        {"/* \"it's */ '%true' %true", "/* \"it's */ '%true' 1"},
        // and no comment starts inside a name
        {"[a--b] %true", "[a--b] 1"},
        {"[/*] %true [*/]", "[/*] 1 [*/]"},
        {"\"--\" %true", "\"--\" 1"},
        // names in arguments hide their commas and brackets
        {"%m([a, b], \"c, d\", e)", "<[a, b]|\"c, d\"|e>"},
        {"%m([it's], '%true', %true)", "<[it's]|'%true'|1>"},
        {"%m([x)], y)", "<[x)]|y|>"},
        {"%m([a]]), b], c)", "<[a]]), b]|c|>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m.Expand(QString::fromLatin1(c.text)), QString::fromLatin1(c.expected)) << c.text;
}

TEST(MacroInfo, ExpansionThatGrowsWithoutBoundStops)
{
    // Each level doubles the text of the one below.
    TMacroInfo m;
    QString defs = QStringLiteral("%m0=") + QString(298, u'x');
    for (int i = 1; i <= 24; ++i)
        defs += Format(QStringLiteral("\n%%m%d=%%m%d%%m%d"), i, i - 1, i - 1);
    m.AddMacros(defs);
    // 2^13 copies of 298 characters still fit.
    EXPECT_EQ(m.Expand(QStringLiteral("%m13")).size(), 298 << 13);
    try {
        m.Expand(QStringLiteral("select %m24"));
        FAIL() << "no error";
    } catch (const EParserError &e) {
        // 2^14 copies pass 4 MB: the chain of calls down to the one that
        // made the text too long.
        EXPECT_EQ(e.Message(), QStringLiteral("SQL macro expansion grows by more than 4194304 characters: "
                                              "%m24 -> %m23 -> %m22 -> %m21 -> %m20 -> %m19 -> %m18 -> %m17 -> "
                                              "%m16 -> %m15 -> %m14 -> %m13"));
    }
    // Placeholders count alike.
    m.Clear();
    m.AddMacros(QStringLiteral("%x8=%1%1%1%1%1%1%1%1\n%x64=%x8(%x8(%x8(%1)))"));
    EXPECT_EQ(m.Expand(QStringLiteral("%x64(ab)")).size(), 1024);
    QString r;
    const QStringList big{QString(1 << 20, u'y')};
    EXPECT_THROW(m.Expand(QStringLiteral("%x8(%1)"), big, r), EParserError);
    // A long text that the macros do not grow much is no error.
    const QString longText = QString(5 << 20, u'z') + QStringLiteral(" %x8(a)");
    EXPECT_EQ(m.Expand(longText).size(), longText.size() - 6 + 8);
}

TEST(MacroInfo, ExpansionWorkIsBounded)
{
    // 41 doubling levels over an empty base: 2^40 calls without reuse.  A
    // call made again with the same arguments takes the first one's text.
    TMacroInfo m;
    QString defs = QStringLiteral("%e0=");
    for (int i = 1; i <= 40; ++i)
        defs += Format(QStringLiteral("\n%%e%d=%%e%d%%e%d"), i, i - 1, i - 1);
    m.AddMacros(defs);
    EXPECT_EQ(m.Expand(QStringLiteral("select %e40 x")), QStringLiteral("select  x"));
    // The same over one character stops at the length bound.
    m.Clear();
    m.AddMacros(QString(defs).replace(QStringLiteral("%e0="), QStringLiteral("%e0=x")));
    EXPECT_THROW(m.Expand(QStringLiteral("%e40")), EParserError);
    // With arguments: equal arguments reuse, ever new ones count their calls.
    m.Clear();
    QString same = QStringLiteral("%s0=[%1]");
    QString fresh = QStringLiteral("%f0=");
    for (int i = 1; i <= 40; ++i) {
        same += Format(QStringLiteral("\n%%s%d=%%s%d(%%1)%%s%d(%%1)"), i, i - 1, i - 1);
        fresh += Format(QStringLiteral("\n%%f%d=%%f%d(%%1 a)%%f%d(%%1 b)"), i, i - 1, i - 1);
    }
    m.AddMacros(same + u'\n' + fresh);
    EXPECT_EQ(m.Expand(QStringLiteral("%s10(q)")), QStringLiteral("[q]").repeated(1024));
    EXPECT_EQ(m.Expand(QStringLiteral("%f10(q)")), QString());
    try {
        m.Expand(QStringLiteral("%f40(q)"));
        FAIL() << "no error";
    } catch (const EParserError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("SQL macro expansion makes more than 100000 calls: %f40 -> "
                                                          "%f39 -> %f38 -> ")))
            << e.Message().toStdString();
    }
    // Ever new long arguments: the characters built in all are bounded.
    m.Clear();
    QString wide = QStringLiteral("%w0=\n%big=%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1%1");
    for (int i = 1; i <= 40; ++i)
        wide += Format(QStringLiteral("\n%%w%d=%%w%d(%%1 a)%%w%d(%%1 b)"), i, i - 1, i - 1);
    m.AddMacros(wide);
    try {
        m.Expand(QStringLiteral("%w40(%big(%big(%big(%big(xxxxxxxxxxxxxx)))))"));
        FAIL() << "no error";
    } catch (const EParserError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("SQL macro expansion builds more than 67108864 characters "
                                                          "besides its text: %w40 -> ")))
            << e.Message().toStdString();
    }
}

TEST(MacroInfo, ReuseKeepsTheDepthBound)
{
    // A chain that fits when called near the top passes the depth bound
    // when the same call comes deeper.
    TMacroInfo m;
    QString defs = QStringLiteral("%l0=%x\n%x=y");
    for (int i = 1; i <= 70; ++i)
        defs += Format(QStringLiteral("\n%%l%d=%%l%d"), i, i - 1);
    m.AddMacros(defs);
    EXPECT_EQ(m.Expand(QStringLiteral("%l30 %l60 %l10")), QStringLiteral("y y y"));
    EXPECT_THROW(m.Expand(QStringLiteral("%l30 %l70")), EParserError);
}
