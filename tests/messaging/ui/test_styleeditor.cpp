// The style centre on an editor: the style name at the caret, and styles
// applied to the text style sheet with the hyperlink flag of the link and
// default styles.
#include "tests/messaging/messaging_fixture.h"

#include "orv_lib/messaging/ui/styleeditor.h"

#include <QtGui/QTextCursor>
#include <QtWidgets/QTextEdit>

namespace test_styleeditor {

class StyleEditor : public messaging_fixture_h::MessagingConfig
{
protected:
    // An editor whose whole text has the sheet's text style Number.
    void setText(int Number)
    {
        edit.clear();
        QTextCursor c = edit.textCursor();
        c.insertText(QStringLiteral("text"), sheet.TextStyles[Number].CharFormat(Number));
        edit.setTextCursor(c);
    }
    QTextEdit edit;
    TRVStyle sheet;
};

TEST_F(StyleEditor, LinkAndDefaultStylesSetAndClearTheHyperlinkFlagOthersKeepIt)
{
    TStylesCenter *sc = StylesCenter();
    addStyle(TStylesCenter::CommonStyles(), QStringLiteral("Red"), QStringLiteral("Arial#10#1#0#0#0#255#1"));
    const QString link = sc->GetLinkStyleName(), normal = sc->GetDefaultStyleName();
    TTextStyleInfo jump;
    jump.Jump = true;
    const int plainNo = 0, jumpNo = sheet.FindOrAddTextStyle(jump);

    const struct {
        const char *style;
        int base;
        bool jump;
    } cases[] = {{"Link", plainNo, true},   {"Default text", jumpNo, false}, {"Red", plainNo, false},
                 {"Red", jumpNo, true},     {"Link", jumpNo, true},          {"Default text", plainNo, false}};
    for (const auto &c : cases) {
        setText(c.base);
        const int no = ApplyStyle(&edit, sheet, QString::fromUtf8(c.style));
        const TTextStyleInfo &t = sheet.TextStyle(no);
        EXPECT_EQ(t.Jump, c.jump) << c.style << " on " << c.base;
        EXPECT_EQ(t.StyleName, QString::fromUtf8(c.style));
        EXPECT_FALSE(t.Standard);
    }
    // The link style's properties, and the same style again reuses its number.
    setText(plainNo);
    const int a = ApplyStyle(&edit, sheet, link);
    const int count = int(sheet.TextStyles.size());
    EXPECT_EQ(ApplyStyle(&edit, sheet, link), a);
    EXPECT_EQ(int(sheet.TextStyles.size()), count);
    const TTextStyleInfo &t = sheet.TextStyle(a);
    EXPECT_TRUE(t.Underline);
    EXPECT_EQ(t.Color, QColor(0, 0, 255));
    EXPECT_EQ(t.BackColor, QColor(255, 255, 255));
    EXPECT_EQ(normal, QStringLiteral("Default text"));
}

TEST_F(StyleEditor, StyleNameAtTheCaretAndParagraphIndent)
{
    TStylesCenter *sc = StylesCenter();
    TCfgNode *quote = sc->GetQuoteStyleNode();
    setText(0);
    EXPECT_EQ(GetCurrentStyleName(&edit, sheet), QString()); // no background: nothing matches

    // Text made with a style is recognised as that style.
    const int no = ApplyStyle(&edit, sheet, sc->GetLinkStyleName());
    setText(no);
    EXPECT_EQ(GetCurrentStyleName(&edit, sheet), QStringLiteral("Link"));

    // The quote style's indent goes to the paragraph style.
    const int para = MakeParaStyle(sheet, quote, 0);
    EXPECT_EQ(sheet.ParaStyle(para).LeftIndent, 12);
    EXPECT_EQ(sheet.ParaStyle(para).StyleName, QStringLiteral("Quote"));
    EXPECT_EQ(MakeParaStyle(sheet, quote, 0), para);
    const TStyleProps p = StylePropsOf(sheet.TextStyle(0), sheet.ParaStyle(para));
    EXPECT_EQ(p.Color, StyleWindowTextColor);
    EXPECT_EQ(p.BackColor, StyleNoColor);
    EXPECT_EQ(p.LeftIndent, 12);
}

} // namespace test_styleeditor
