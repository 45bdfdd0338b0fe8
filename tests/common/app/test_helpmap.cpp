/*
 * Checks the class-to-help-context map kept as Name=number lines in prog.hc, and how the map's
 * file name is chosen. Tests build a LangTestEnv first, since the lookup and store functions take
 * no path and find the file through the set-up it makes. Lines put in place with write are loaded
 * on lookup, and lines reads back what a store left.
 */
#include "tests/common/lang/lang_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(HelpContextMap, ReadsFirstEntryIgnoringCaseAndSavesSorted)
{
    LangTestEnv env;
    env.write(QStringLiteral("prog.hc"), {QStringLiteral("TfZeta=30"), QStringLiteral("TfAlpha=10"),
                                          QStringLiteral("tfalpha=99"), QStringLiteral("no equals sign")});
    EXPECT_EQ(GetHelpContextByClass(QStringLiteral("TFALPHA")), 10);
    EXPECT_EQ(GetHelpContextByClass(QStringLiteral("TfZeta")), 30);
    EXPECT_EQ(GetHelpContextByClass(QStringLiteral("  ")), 0);
    EXPECT_EQ(GetHelpContextByClass(QStringLiteral("TfOther")), 0);
    // The store rewrites the file from the loaded entries: the duplicate tfalpha=99 and the line
    // without an equals sign are gone.
    SetHelpContextForClass(QStringLiteral("TfMiddle"), 20, true);
    EXPECT_EQ(env.lines(QStringLiteral("prog.hc")),
              (QStringList{QStringLiteral("TfAlpha=10"), QStringLiteral("TfMiddle=20"), QStringLiteral("TfZeta=30")}));
}

TEST(HelpContextMap, BadIdStopsReadingButKeepsEarlierLines)
{
    LangTestEnv env;
    env.write(QStringLiteral("prog.hc"), {QStringLiteral("TfA=1"), QStringLiteral("TfB=x"), QStringLiteral("TfC=3")});
    EXPECT_THROW(GetHelpContextByClass(QStringLiteral("TfA")), EConvertError);
    // Only the first call throws. This one answers from the entry taken before TfB=x, without
    // reading again.
    EXPECT_EQ(GetHelpContextByClass(QStringLiteral("TfA")), 1);
    EXPECT_EQ(GetHelpContextByClass(QStringLiteral("TfC")), 0);
}

TEST(HelpContextMap, ClientFolderUsesTheClientsMap)
{
    LangTestEnv env({}, QStringLiteral("varnodex_tools"));
    EXPECT_TRUE(GetHelpContextMapFileName().endsWith(QStringLiteral("/VARNODEX.hc")));
    EXPECT_THROW(LoadMapFile(nullptr), Exception);
}

} // namespace
