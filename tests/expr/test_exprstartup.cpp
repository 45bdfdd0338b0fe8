/*
 * Adds two rich texts in a formula between InitExprCore and FinalizeExprCore, then parses the
 * result again to check its text and fonts.
 */
#include "orv_lib/expr/exprparser.h"
#include "orv_lib/expr/exprstartup.h"
#include "orv_lib/platform/rtf/rtfclasses.h"

#include <gtest/gtest.h>

TEST(ExprStartup, PlusJoinsTwoRichTextsIntoOneDocument)
{
    InitExprCore();
    TExprParser p;
    TExprNode *root = p.Parse(QString::fromUtf8("'{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 Первый\\par}' + "
                                                "'{\\rtf1{\\fonttbl{\\f0\\fcharset0 Times;}}\\f0 caf\\u233?\\par}'"));
    const QString joined = root->Eval().toString();
    FinalizeExprCore();
    ASSERT_TRUE(IsRtfText(joined)) << qPrintable(joined);
    TRtfDocument doc;
    doc.Parse(joined);
    // The trailing paragraph marks are dropped before the join.
    EXPECT_EQ(doc.Root().PlainText(), QString::fromUtf8("Первый\r\ncafé"));
    // Both sources call their font f0, so the second one's is renumbered to 1 and each text keeps
    // its own font.
    EXPECT_EQ(doc.Fonts, (QStringList{QStringLiteral("0=Arial;"), QStringLiteral("1=Times;")}));
    EXPECT_THROW(TExprParser().Parse(QStringLiteral("'{\\rtf1 a}' + 'b'"))->Eval(), ERichTextJoinError);
}
