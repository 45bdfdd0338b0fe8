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
        // Quoted names hide what looks like a call or a placeholder.
        {"select [a%user], \"b%2\" from [x]]%user] where c = %user", "select [a%user], \"b%2\" from [x]]%user] where c = user_id()"},
        {"[it's] = %user", "[it's] = user_id()"},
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
