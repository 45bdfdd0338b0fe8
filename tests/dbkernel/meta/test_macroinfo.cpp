// SQL text macros and the category mask.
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
        {"'%user' %unknown(%user) %%user %1", "'%user' %unknown(user_id()) %%user "},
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
        {"50 % 3", "50 "},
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
