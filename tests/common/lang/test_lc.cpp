#include "orv_lib/common/lang/lc.h"

#include "tests/common/lang/lang_fixture.h"

#include <gtest/gtest.h>

namespace {

struct LcCase {
    const char *ask;
    const char *expected;
};

TEST(TLC, LookupByNameAndNumber)
{
    TLC lc;
    lc.SetConsts(QStringList{QStringLiteral("1=A"), QStringLiteral("1=B"), QStringLiteral("Title=Liste"),
                             QStringLiteral("2=a=b"), QStringLiteral("4="), QStringLiteral("sep=x{sb:LineBreak}y"),
                             QStringLiteral("ref=<{SB:Title}|{sb:Missing}>")});
    const LcCase cases[] = {
        {"1", "A"},         // the first line of a name wins
        {"TITLE", "Liste"}, // names ignore case
        {"2", "a=b"},       // the text may hold "="
        {"4", ""},          // an empty text
        {"3", "3"},         // a missing line yields its key
        {"sep", "x\r\ny"},
        {"ref", "<Liste|Missing>"}, // markers in capitals too; a missing reference yields its name
    };
    for (const LcCase &c : cases)
        EXPECT_EQ(lc.GetConstByName(QString::fromUtf8(c.ask)), QString::fromUtf8(c.expected)) << c.ask;
    EXPECT_EQ(lc.GetConst(1), QStringLiteral("A"));
    EXPECT_EQ(lc.GetConst(77), QStringLiteral("77"));
}

TEST(TLC, ReferencesThatLoopOrNeverCloseEnd)
{
    TLC lc;
    lc.SetConsts(QStringList{QStringLiteral("self=x{sb:self}"), QStringLiteral("twice={sb:twice}{sb:twice}"),
                             QStringLiteral("a={sb:b}"), QStringLiteral("b={sb:a}"), QStringLiteral("open=x{sb:open")});
    EXPECT_TRUE(lc.GetConstByName(QStringLiteral("self")).startsWith(QStringLiteral("xxx")));
    EXPECT_FALSE(lc.GetConstByName(QStringLiteral("twice")).isEmpty());
    EXPECT_FALSE(lc.GetConstByName(QStringLiteral("a")).isEmpty());
    EXPECT_EQ(lc.GetConstByName(QStringLiteral("open")), QStringLiteral("x{sb:open"));
}

TEST(TLC, RowsRemovedAfterIndexingAreNotReadPastTheEnd)
{
    TLC lc;
    lc.SetConsts(QStringList{QStringLiteral("1=A"), QStringLiteral("2=B"), QStringLiteral("3=C")});
    EXPECT_EQ(lc.GetConst(3), QStringLiteral("C"));
    lc.Consts()->Delete(2);
    lc.Consts()->Delete(1);
    EXPECT_EQ(lc.GetConst(3), QStringLiteral("3"));
    EXPECT_EQ(lc.GetConst(1), QStringLiteral("A"));
    // Assigning the lines empties the index.
    lc.SetConsts(QStringList{QStringLiteral("1=Z")});
    EXPECT_EQ(lc.GetConst(1), QStringLiteral("Z"));
}

TEST(TLC, FormatConstPassesThroughTheHandlerAndReportsBadFormats)
{
    LangTestEnv env;
    QObject owner;
    owner.setObjectName(QStringLiteral("fOwner"));
    TLC lc(&owner);
    lc.setObjectName(QStringLiteral("lc"));
    lc.SetConsts(QStringList{QStringLiteral("1=%d of %s"), QStringLiteral("2=%d")});
    EXPECT_EQ(lc.FormatConst(1, 3, QStringLiteral("five")), QStringLiteral("3 of five"));
    TInternationalLang seen = Lang_ANY;
    lc.OnGetConst = [&](TObject *, TInternationalLang lang, int index, const QVariantList &, QString &s) {
        seen = lang;
        s += QStringLiteral("!") + QString::number(index);
    };
    EXPECT_EQ(lc.FormatConst(1, 3, QStringLiteral("five")), QStringLiteral("3 of five!1"));
    EXPECT_EQ(seen, lang_Default);
    try {
        lc.FormatConst(2, QStringLiteral("text"));
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Translate error: invalid format string [fOwner.lc(2)]\r%d"));
    }
}

} // namespace
