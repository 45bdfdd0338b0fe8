// Named text styles: the configuration layout, the default, link and quote
// styles made on first use (and the quote style's repair), the names, and
// the best match for the text at the caret.
#include "tests/messaging/messaging_fixture.h"

#include "orv_lib/proto/config/cfgres.h"

namespace test_stylescenter {

using messaging_fixture_h::allSwitches;

// Checks the style centre by asking it for names and nodes and then reading the configuration tree
// behind it, where styles are child nodes of a common and a user group. The centre makes its
// built-in styles when they are first asked for, so the order of calls in a test decides which
// nodes exist. Styles are also changed directly as nodes; the tests then call Apply(true) on the
// group before they ask the centre again.
class Styles : public messaging_fixture_h::MessagingConfig
{
protected:
    TCfgNode *common() { return TStylesCenter::CommonStyles(); }
    TCfgNode *user() { return TStylesCenter::PrivateStyles(); }
    // Reads a setting as text, so a switch of the quote style compares as "0" or "1" and a colour
    // as a decimal number.
    static QString value(TCfgNode *Style, const char *Name)
    {
        return Style->GetNode(QLatin1String(Name))->GetAsString();
    }
};

TEST_F(Styles, BothGroupsCarryTheTemplateAndTheCommonNodeTheChoosers)
{
    for (TCfgNode *group : {common(), user()}) {
        ASSERT_TRUE(group->IsDynamicGroup());
        EXPECT_EQ(group->EditProps()->Caption(), QStringLiteral("Styles"));
        TCfgNode *tpl = static_cast<TDynamicGroupEditProps *>(group->EditProps())->Template();
        EXPECT_EQ(tpl->EditProps()->Caption(), QStringLiteral("Style"));
        // A font is one string with # between its parts: the name, the size, four style flags, the
        // colour and the character set.
        EXPECT_EQ(value(tpl, "Font"), QStringLiteral("MS Sans Serif#8#0#0#0#0#-16777208#1"));
        EXPECT_EQ(value(tpl, "BackColor"), QStringLiteral("16777215"));
        EXPECT_EQ(value(tpl, "LeftIndent"), QStringLiteral("0"));
        EXPECT_EQ(tpl->GetNode(QStringLiteral("ApplyFontEffectUnderline"))->EditProps()->Caption(),
                  QStringLiteral("Apply Underline"));
        EXPECT_EQ(tpl->GetNode(QStringLiteral("LeftIndent"))->EditProps()->Caption(), QStringLiteral("Left Indent"));
        for (const QString &s : allSwitches)
            EXPECT_TRUE(tpl->GetNode(s)->GetAsBoolean()) << s.toStdString();
    }
    for (const char *name : {"StyleDefault", "StyleLink"}) {
        auto *props = dynamic_cast<TNodeChooserEditProps *>(CommonConfig()->GetNode(QLatin1String(name))->EditProps());
        ASSERT_NE(props, nullptr) << name;
        EXPECT_EQ(props->SourcePath, QStringLiteral("../Styles"));
        EXPECT_EQ(CommonConfig()->GetNode(QLatin1String(name))->GetAsString(), QString());
    }
    EXPECT_EQ(CommonConfig()->GetNode(QStringLiteral("StyleLink"))->EditProps()->Caption(),
              QStringLiteral("Link Style"));
}

TEST_F(Styles, DefaultLinkAndQuoteStylesAreMadeOnceOnFirstUse)
{
    TStylesCenter *sc = StylesCenter();
    // The getter returns the caption. The node itself is called Style_NormalText, and that name is
    // what the chooser stores, as checked below.
    EXPECT_EQ(sc->GetDefaultStyleName(), QStringLiteral("Default text"));
    EXPECT_EQ(sc->GetLinkStyleName(), QStringLiteral("Link"));
    EXPECT_TRUE(sc->HasLinkStyle());
    EXPECT_TRUE(sc->IsLinkStyle(QStringLiteral("Link")));
    EXPECT_FALSE(sc->IsLinkStyle(QStringLiteral("link")));
    TCfgNode *quote = sc->GetQuoteStyleNode();
    EXPECT_EQ(quote->Name(), QStringLiteral("Style_Quote"));

    // No keyboard language: character set 1.
    TCfgNode *normal = common()->FindChild(QStringLiteral("Style_NormalText"));
    TCfgNode *link = common()->FindChild(QStringLiteral("Style_Link"));
    ASSERT_TRUE(normal && link);
    EXPECT_EQ(value(normal, "Font"), QStringLiteral("Arial#10#0#0#0#0#-16777208#1"));
    // Colours keep blue in the high byte: 16711680 is 0xFF0000, blue, and the quote's 32768 is
    // 0x008000, a middle green.
    EXPECT_EQ(value(link, "Font"), QStringLiteral("Arial#10#0#0#1#0#16711680#1"));
    EXPECT_EQ(link->Order, 1);
    EXPECT_EQ(value(quote, "Font"), QStringLiteral("Arial#10#0#1#0#0#32768#1"));
    EXPECT_EQ(value(quote, "BackColor"), QStringLiteral("15726825"));
    EXPECT_EQ(value(quote, "LeftIndent"), QStringLiteral("12"));
    for (const char *off : {"ApplyFontName", "ApplyFontSize", "ApplyFontStyleBold", "ApplyFontEffectUnderline",
                            "ApplyFontEffectStrikeout"})
        EXPECT_EQ(value(quote, off), QStringLiteral("0")) << off;
    for (const char *on : {"ApplyFontStyleItalic", "ApplyFontColor", "ApplyBackColor", "ApplyLeftIndent"})
        EXPECT_EQ(value(quote, on), QStringLiteral("1")) << on;
    EXPECT_EQ(CommonConfig()->GetNode(QStringLiteral("StyleDefault"))->GetAsString(), QStringLiteral("Style_NormalText"));
    EXPECT_EQ(CommonConfig()->GetNode(QStringLiteral("StyleLink"))->GetAsString(), QStringLiteral("Style_Link"));

    // Asked again: nothing new.
    const int count = common()->GetCount();
    sc->GetDefaultStyleName();
    sc->GetLinkStyleName();
    EXPECT_EQ(sc->GetQuoteStyleNode(), quote);
    EXPECT_EQ(common()->GetCount(), count);

    // By order number (the styles made here without a stored order keep 0,
    // the link style has 1), the common group before the user's.
    QStringList names;
    sc->GetStyleNames(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Default text"), QStringLiteral("Quote"), QStringLiteral("Link")}));
    addStyle(user(), QStringLiteral("Mine"), QStringLiteral("Arial#9#0#0#0#0#0#1"));
    sc->GetStyleNames(names);
    EXPECT_EQ(names.last(), QStringLiteral("Mine"));
    EXPECT_EQ(sc->FindStyleNode(QStringLiteral("Mine"))->Parent(), user());
    EXPECT_EQ(sc->FindStyleNode(QStringLiteral("Quote")), quote);
    // An unknown name gives the common template and not null, so a caller cannot use a null test
    // to learn whether a style exists.
    EXPECT_EQ(sc->FindStyleNode(QStringLiteral("None")),
              static_cast<TDynamicGroupEditProps *>(common()->EditProps())->Template());
}

TEST_F(Styles, OnlyTheQuoteReferenceIsRepairedAfterItsStyleWasDeleted)
{
    TStylesCenter *sc = StylesCenter();
    sc->GetDefaultStyleName();
    TCfgNode *quote = sc->GetQuoteStyleNode();
    // 30 differs from the built-in 12, so reading 12 further down shows that the quote style was
    // made anew and the deleted node did not come back.
    quote->GetNode(QStringLiteral("LeftIndent"))->SetAsInteger(30);
    common()->Apply(true);

    common()->FindChild(QStringLiteral("Style_NormalText"))->Delete();
    quote->Delete();
    common()->Apply(true);
    // The default style is not made again: the getter returns an empty name and leaves the group
    // without the node, while the quote style below is rebuilt.
    EXPECT_EQ(sc->GetDefaultStyleName(), QString());
    EXPECT_FALSE(common()->HasChild(QStringLiteral("Style_NormalText")));
    TCfgNode *again = sc->GetQuoteStyleNode();
    EXPECT_EQ(again->Name(), QStringLiteral("Style_Quote"));
    EXPECT_EQ(value(again, "LeftIndent"), QStringLiteral("12"));

    // An emptied choice takes the style of the fixed name again instead of
    // failing to make it twice.
    CommonConfig()->GetNode(QStringLiteral("StyleLink"))->SetAsString(QString());
    // This call makes Style_Link, which this test had not asked for before. The choice is then
    // emptied once more while the node still exists, and the next call must pick up that node.
    sc->GetLinkStyleName();
    CommonConfig()->GetNode(QStringLiteral("StyleLink"))->SetAsString(QString());
    CommonConfig()->Apply(true);
    const int count = common()->GetCount();
    EXPECT_EQ(sc->GetLinkStyleName(), QStringLiteral("Link"));
    EXPECT_EQ(common()->GetCount(), count);
}

TEST_F(Styles, BestMatchScoresTheAppliedPropertiesInGroupOrder)
{
    TStylesCenter *sc = StylesCenter();
    // Arial 10, blue, underlined, on white, indent 0.
    TStyleProps text;
    text.FontName = QStringLiteral("Arial");
    text.Size = 10;
    text.Underline = true;
    text.Color = 16711680;
    text.BackColor = 16777215;

    EXPECT_EQ(sc->FindStyleFor(text), QString()); // no styles

    // Only the user style matches: it is found.
    TCfgNode *mine = addStyle(user(), QStringLiteral("MineBlue"), QStringLiteral("Arial#10#0#0#1#0#16711680#1"));
    EXPECT_EQ(sc->FindStyleFor(text), QStringLiteral("MineBlue"));

    // A common style that applies nothing never matches.
    addStyle(common(), QStringLiteral("Nothing"), QStringLiteral("Courier#20#1#1#0#0#0#1"), allSwitches);
    EXPECT_EQ(sc->FindStyleFor(text), QStringLiteral("MineBlue"));

    // Two common styles that score the same: the first in group order wins
    // over the (better) user style.
    QStringList colourOnly = allSwitches;
    // The list holds the switches to turn off, so taking ApplyFontColor out leaves the colour as
    // the one property these styles apply. Their Times font and sizes 12 and 14 then cannot spoil
    // the match.
    colourOnly.removeAll(QStringLiteral("ApplyFontColor"));
    addStyle(common(), QStringLiteral("BlueA"), QStringLiteral("Times#12#1#0#0#0#16711680#1"), colourOnly);
    addStyle(common(), QStringLiteral("BlueB"), QStringLiteral("Times#14#1#0#0#0#16711680#1"), colourOnly);
    EXPECT_EQ(sc->FindStyleFor(text), QStringLiteral("BlueA"));

    // A higher score wins; a difference in an applied property skips.
    addStyle(common(), QStringLiteral("Full"), QStringLiteral("Arial#10#0#0#1#0#16711680#1"));
    EXPECT_EQ(sc->FindStyleFor(text), QStringLiteral("Full"));
    // Full and MineBlue apply an indent of 0 and now drop out; BlueA does not look at the indent.
    text.LeftIndent = 12;
    EXPECT_EQ(sc->FindStyleFor(text), QStringLiteral("BlueA"));

    // Changing a style is seen on the next call.
    common()->FindChildByCaption(QStringLiteral("Full"))->GetNode(QStringLiteral("LeftIndent"))->SetAsInteger(12);
    common()->Apply(true);
    EXPECT_EQ(sc->FindStyleFor(text), QStringLiteral("Full"));
    mine->GetNode(QStringLiteral("ApplyLeftIndent"))->SetAsBoolean(false);
    user()->Apply(true);
    // The styles that apply a colour all hold 16711680, so text of colour 0 matches none of them.
    // The style "Nothing" holds colour 0 as well, but it applies no property and still cannot
    // match.
    text.Color = 0;
    EXPECT_EQ(sc->FindStyleFor(text), QString());
}

} // namespace test_stylescenter
