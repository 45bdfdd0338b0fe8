/*
 * Joins two RTF sources into one and reads the result back through TRtfDocument, so fonts, colours
 * and text are checked as a reader of the joined document gets them. The other cases are plain
 * text on the right, a left side without a colour table, and damage on either side, which raises.
 */
#include "orv_lib/platform/rtf/rtfclasses.h"
#include "orv_lib/platform/rtf/rtfjoin.h"

#include <gtest/gtest.h>


TEST(RtfJoin, TheRightDocumentFollowsWithItsFontsAndColours)
{
    // Red is colour 1 here and colour 2 in the right document, whose colour 1 is the new blue, so
    // both colour numbers of the right have to change.
    const QString left = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset204 Arial;}}"
                                        "{\\colortbl;\\red255\\green0\\blue0;}\\f0\\cf1 \\'cb\\'e5\\'e2\\'fb\\'e9}");
    const QString right = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fcharset0 Courier;}"
                                         "{\\f1\\fcharset204 Times;}}{\\colortbl;\\red0\\green0\\blue255;"
                                         "\\red255\\green0\\blue0;}caf\\'e9 \\f1\\cf2 \\'cf\\cf1 x\\par}");
    TRtfDocument joined;
    joined.Parse(JoinRtfDocuments(left, right));
    // The right fonts are numbered after the left's; a colour the left has
    // is shared, a new one appended.
    EXPECT_EQ(joined.Fonts, (QStringList{QStringLiteral("0=Arial;"), QStringLiteral("1=Courier;"),
                                          QStringLiteral("2=Times;")}));
    EXPECT_EQ(joined.Colors, (QStringList{QString(), QStringLiteral("#FF0000"), QStringLiteral("#0000FF")}));
    // The right text starts on a new line, and its "é" survives although its code page is not
    // carried over.
    EXPECT_EQ(joined.Root().PlainText(), QString::fromUtf8("Левый\r\ncafé Пx\r\n"));
    const QString body = joined.Root().RtfText();
    EXPECT_TRUE(body.contains(QStringLiteral("\\f1 caf"))) << qPrintable(body); // its default font
    // The right's \f1\cf2: one font on the left moves font 1 to 2, and red is the left's colour 1.
    EXPECT_TRUE(body.contains(QStringLiteral("\\f2\\cf1"))) << qPrintable(body);
    EXPECT_TRUE(body.contains(QStringLiteral("\\cf2 x"))) << qPrintable(body);
    // One header: the right one's tables and code page are not repeated.
    EXPECT_EQ(body.count(QStringLiteral("\\fonttbl")), 1);
    EXPECT_EQ(body.count(QStringLiteral("\\ansicpg")), 0);
}

TEST(RtfJoin, PlainTextOnTheRightAndDamagedDocuments)
{
    // Text that is not RTF is taken as it stands, with its line breaks as breaks in the joined
    // text.
    const QString joined = JoinRtfDocuments(QStringLiteral("{\\rtf1 a}"), QString::fromUtf8("б\r\nc"));
    EXPECT_EQ(RtfToPlainText(joined), QString::fromUtf8("a\r\nб\r\nc"));
    // A left document without a colour table gets one for the right's colours.
    const QString coloured = JoinRtfDocuments(QStringLiteral("{\\rtf1 a}"),
                                              QStringLiteral("{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}\\cf1 b}"));
    TRtfDocument d;
    d.Parse(coloured);
    EXPECT_EQ(d.Colors, (QStringList{QString(), QStringLiteral("#010203")}));
    EXPECT_TRUE(coloured.contains(QStringLiteral("\\cf1 b")));
    // Neither side may be damaged: first the left lacks its closing brace, then the right has a
    // bad hex escape.
    EXPECT_THROW(JoinRtfDocuments(QStringLiteral("{\\rtf1 a"), QStringLiteral("{\\rtf1 b}")), ERtfError);
    EXPECT_THROW(JoinRtfDocuments(QStringLiteral("{\\rtf1 a}"), QStringLiteral("{\\rtf1 \\'zz}")), ERtfError);
}
