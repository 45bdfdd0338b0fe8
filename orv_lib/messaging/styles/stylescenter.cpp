/*
 * Manages named text styles kept as configuration nodes, in a common group and a private group of
 * the user. InitStylesConfig must have defined both groups before the center works with them,
 * because it relies on their edit properties. Styles are decoded from the nodes into plain
 * records, cached per group until the configuration tree's revision changes, and matched against
 * given text properties. The default, link and quote styles are made in the common group when they
 * are first asked for and no choice is stored.
 */
#include "orv_lib/messaging/styles/stylescenter.h"

#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/lang/langstore.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/config/cfgextctrls.h"
#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/config/cfgroots.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace stylescenter_cpp {

TStylesCenter *instance = nullptr;

// The template's font: "MS Sans Serif", 8 points, no style, the window-text
// colour, the default character set.  The name is kept as the stored text
// that shared settings files carry; Qt draws it with a sans font.
const QString templateFont = QStringLiteral("MS Sans Serif#8#0#0#0#0#-16777208#1");

struct TSwitch {
    const char *node;
    const char *caption;
};
const TSwitch switches[] = {
    {"ApplyFontName", "ApplyFontName"},
    {"ApplyFontSize", "ApplyFontSize"},
    {"ApplyFontStyleBold", "ApplyFontStyleBold"},
    {"ApplyFontStyleItalic", "ApplyFontStyleItalic"},
    {"ApplyFontEffectUnderline", "ApplyUnderline"},
    {"ApplyFontEffectStrikeout", "ApplyStrikeout"},
    {"ApplyFontColor", "ApplyFontColor"},
    {"ApplyBackColor", "ApplyBackColor"},
    {"ApplyLeftIndent", "ApplyLeftIndent"},
};

void defineStylesGroup(TCfgNode *Parent)
{
    TCfgNode *styles = Parent->GetNode(QStringLiteral("Styles"))->DefineDynamicGroup(CfgCaption(QStringLiteral("Styles")));
    // The cast relies on DefineDynamicGroup having just given the node its group properties. The
    // settings are defined on the template, which describes what a style in the group holds.
    TCfgNode *tpl = static_cast<TDynamicGroupEditProps *>(styles->EditProps())->Template();
    tpl->DefineGroup(CfgCaption(QStringLiteral("Style")));
    TCfgNode *font = tpl->GetNode(QStringLiteral("Font"));
    font->SetDefault(templateFont);
    font->SetEditProps(new TDialogFontEditProps(CfgCaption(QStringLiteral("Font"))));
    TCfgNode *back = tpl->GetNode(QStringLiteral("BackColor"));
    back->SetDefaultInteger(16777215);
    back->SetEditProps(new TDialogColorEditProps(CfgCaption(QStringLiteral("BackColor"))));
    tpl->GetNode(QStringLiteral("LeftIndent"))->DefineInteger(CfgCaption(QStringLiteral("LeftIndent")), 0);
    // Every switch defaults to on, so a style applies and compares all nine properties until some
    // are turned off.
    for (const TSwitch &s : switches)
        tpl->GetNode(QLatin1String(s.node))->DefineBoolean(CfgCaption(QLatin1String(s.caption)), true);
}

void defineChooser(TCfgNode *Common, const QString &Name, const QString &Caption)
{
    TCfgNode *node = Common->GetNode(Name);
    node->SetDefault(QString());
    auto *props = new TNodeChooserEditProps(CfgCaption(Caption));
    // The path is relative to the chooser, so the chooser must be a direct child of the node that
    // holds Styles.
    props->SetSourcePath(QStringLiteral("../Styles"));
    node->SetEditProps(props);
}

// Style nodes of a group in group order (ascending order numbers).
std::vector<TCfgNode *> styleNodes(TCfgNode *Group)
{
    std::vector<TCfgNode *> nodes;
    const int count = Group->GetCount();
    for (int i = 0; i < count; ++i) {
        TCfgNode *c = Group->GetChild(i);
        // Deleted styles can stay in the group as invisible nodes until it is applied, so they are
        // skipped. GetStyleNames reads captions through EditProps unchecked, so nodes without it
        // are left out here.
        if (c->IsVisible() && c->EditProps())
            nodes.push_back(c);
    }
    // Stable, so styles with equal order numbers keep their order in the group; FindStyleFor
    // settles ties by this order.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const TCfgNode *a, const TCfgNode *b) { return CompareCfgNodesByOrder(a, b) < 0; });
    return nodes;
}

bool switchOn(TCfgNode *Style, const char *Name) { return Style->GetNode(QLatin1String(Name))->GetAsBoolean(); }

// The handler object of CommonConfigInitializes (found again by its type).
struct TStylesConfigHandler {
    void operator()(TObject *Sender) const { InitStylesConfig(Sender); }
};

} // namespace stylescenter_cpp

TDecodedStyle DecodeStyleNode(TCfgNode *Node)
{
    using stylescenter_cpp::switchOn;
    TDecodedStyle s;
    s.Node = Node;
    s.Caption = Node->EditProps() ? Node->EditProps()->Caption() : QString();
    CfgTextToFont(Node->GetNode(QStringLiteral("Font"))->GetAsString(), s.Font);
    s.BackColor = Node->GetNode(QStringLiteral("BackColor"))->GetAsInteger();
    s.LeftIndent = Node->GetNode(QStringLiteral("LeftIndent"))->GetAsInteger();
    s.ApplyFontName = switchOn(Node, "ApplyFontName");
    s.ApplyFontSize = switchOn(Node, "ApplyFontSize");
    s.ApplyBold = switchOn(Node, "ApplyFontStyleBold");
    s.ApplyItalic = switchOn(Node, "ApplyFontStyleItalic");
    s.ApplyUnderline = switchOn(Node, "ApplyFontEffectUnderline");
    s.ApplyStrikeout = switchOn(Node, "ApplyFontEffectStrikeout");
    s.ApplyFontColor = switchOn(Node, "ApplyFontColor");
    s.ApplyBackColor = switchOn(Node, "ApplyBackColor");
    s.ApplyLeftIndent = switchOn(Node, "ApplyLeftIndent");
    return s;
}

// Counts the switched-on properties that are equal, from 0 to 9; one switched-on property that
// differs gives -1. With just font name and bold on, both equal give 2, and a different bold gives
// -1 whatever the name is. With all switches off the score is 0.
int StyleMatchScore(const TDecodedStyle &Style, const TStyleProps &Props)
{
    int score = 0;
    const auto check = [&score](bool Applied, bool Equal) {
        if (!Applied)
            return true;
        if (!Equal)
            return false;
        ++score;
        return true;
    };
    const TCfgFont &f = Style.Font;
    if (check(Style.ApplyFontName, f.Name == Props.FontName) && check(Style.ApplyFontSize, f.Size == Props.Size) &&
        check(Style.ApplyBold, f.Bold == Props.Bold) && check(Style.ApplyItalic, f.Italic == Props.Italic) &&
        check(Style.ApplyUnderline, f.Underline == Props.Underline) &&
        check(Style.ApplyStrikeout, f.StrikeOut == Props.StrikeOut) &&
        check(Style.ApplyFontColor, f.Color == Props.Color) &&
        check(Style.ApplyBackColor, Style.BackColor == Props.BackColor) &&
        check(Style.ApplyLeftIndent, Style.LeftIndent == Props.LeftIndent))
        return score;
    return -1;
}

// ---------------------------------------------------------- TStylesCenter

TStylesCenter::TStylesCenter(QObject *Owner) : TComponent(Owner)
{
    setObjectName(QStringLiteral("StylesCenter"));
    LC = new TLC(this);
    LC->setObjectName(QStringLiteral("LC"));
    LC->SetConsts(QStringList{QStringLiteral("DefaultText=Default text"), QStringLiteral("Link=Link"),
                              QStringLiteral("Quote=Quote")});
}

TStylesCenter::~TStylesCenter()
{
    if (stylescenter_cpp::instance == this)
        stylescenter_cpp::instance = nullptr;
}

TCfgNode *TStylesCenter::CommonStyles() { return CommonConfig()->GetNode(QStringLiteral("Styles")); }
TCfgNode *TStylesCenter::PrivateStyles() { return UserConfig()->GetNode(QStringLiteral("Styles")); }

bool TStylesCenter::CanEditCommonStyles() { return CommonStyles()->CanEdit(cfgCanEditParent); }
bool TStylesCenter::CanEditPrivateStyles() { return PrivateStyles()->CanEdit(cfgCanEditParent); }

// Common styles come first, and a caption present in both groups is listed twice.
void TStylesCenter::GetStyleNames(QStringList &List)
{
    List.clear();
    for (TCfgNode *group : {CommonStyles(), PrivateStyles()})
        for (TCfgNode *n : stylescenter_cpp::styleNodes(group))
            List << n->EditProps()->Caption();
}

TCfgNode *TStylesCenter::FindStyleNode(const QString &Caption)
{
    TCfgNode *common = CommonStyles();
    if (TCfgNode *n = common->FindChildByCaption(Caption))
        return n;
    if (TCfgNode *n = PrivateStyles()->FindChildByCaption(Caption))
        return n;
    // An unknown caption gives the common template rather than null, so the caller is not told
    // that the name was missing.
    return static_cast<TDynamicGroupEditProps *>(common->EditProps())->Template();
}

QString TStylesCenter::DefaultFontText(const char *Pattern)
{
    TKeyLanguage *language = GetCurrentKeyLanguage();
    // Without a current language the character set is 1, as in the template font. The pattern ends
    // in "#", so the number becomes the last field: with 204 the default style's text ends in
    // "#-16777208#204".
    const int charset = language ? language->GetCharset() : 1;
    return QLatin1String(Pattern) + QString::number(charset);
}

// Returns the caption of the style the chooser names; an empty chooser is filled first, with a new
// style if needed. A stored choice whose style is deleted gives an empty string and is not
// replaced.
QString TStylesCenter::chosenStyle(const QString &ChooserName, const QString &NodeName, const QString &CaptionName,
                                   const char *FontPattern, bool Link)
{
    TCfgNode *common = CommonConfig();
    TCfgNode *chooser = common->GetNode(ChooserName);
    TCfgNode *styles = CommonStyles();
    if (chooser->GetAsString().isEmpty()) {
        // A style of that name left behind by an emptied choice is chosen
        // again rather than made twice.
        TCfgNode *style = styles->FindChild(NodeName);
        if (style && !style->IsVisible()) {
            styles->Apply(true); // frees the deleted node of that name
            // The pointer is dead after Apply; null also leads into the creation below.
            style = nullptr;
        }
        if (!style) {
            auto *group = static_cast<TDynamicGroupEditProps *>(styles->EditProps());
            style = group->AddChild(styles, NodeName, LC->GetConstByName(CaptionName));
            style->GetNode(QStringLiteral("Font"))->SetAsString(DefaultFontText(FontPattern));
            if (Link) {
                // Order is written directly, so the revision is raised by hand; styles decoded
                // under the old revision would otherwise keep their former order.
                style->Order = 1;
                BumpCfgTreeRevision();
            }
        }
        // The chooser stores the node name, not the caption, so a changed caption does not lose
        // the choice.
        chooser->SetAsString(NodeName);
        common->Apply(true);
    }
    TCfgNode *chosen = styles->FindChild(chooser->GetAsString());
    return chosen && chosen->IsVisible() ? chosen->EditProps()->Caption() : QString();
}

QString TStylesCenter::GetDefaultStyleName()
{
    return chosenStyle(QStringLiteral("StyleDefault"), QStringLiteral("Style_NormalText"),
                       QStringLiteral("DefaultText"), "Arial#10#0#0#0#0#-16777208#", false);
}

QString TStylesCenter::GetLinkStyleName()
{
    return chosenStyle(QStringLiteral("StyleLink"), QStringLiteral("Style_Link"), QStringLiteral("Link"),
                       "Arial#10#0#0#1#0#16711680#", true);
}

// Unlike the two name getters, this replaces a stored choice whose style is gone: it falls back to
// Style_Quote, makes that if needed and stores it as the new choice.
TCfgNode *TStylesCenter::GetQuoteStyleNode()
{
    TCfgNode *common = CommonConfig();
    TCfgNode *chooser = common->GetNode(QStringLiteral("Messaging"))->GetNode(QStringLiteral("QuoteStyle"));
    TCfgNode *styles = CommonStyles();
    const QString name = chooser->GetAsString();
    TCfgNode *style = name.isEmpty() ? nullptr : styles->FindChild(name);
    if (style && style->IsVisible())
        return style;
    style = styles->FindChild(QStringLiteral("Style_Quote"));
    if (!style || !style->IsVisible()) {
        if (style)
            styles->Apply(true); // frees the deleted node of that name
        auto *group = static_cast<TDynamicGroupEditProps *>(styles->EditProps());
        style = group->AddChild(styles, QStringLiteral("Style_Quote"), LC->GetConstByName(QStringLiteral("Quote")));
        style->GetNode(QStringLiteral("Font"))->SetAsString(DefaultFontText("Arial#10#0#1#0#0#32768#"));
        style->GetNode(QStringLiteral("BackColor"))->SetAsInteger(15726825);
        style->GetNode(QStringLiteral("LeftIndent"))->SetAsInteger(12);
        // With these five off, the quote style sets italic, font colour, back colour and left
        // indent, so it can score at most 4 in StyleMatchScore.
        for (const char *s : {"ApplyFontName", "ApplyFontSize", "ApplyFontStyleBold", "ApplyFontEffectUnderline",
                              "ApplyFontEffectStrikeout"})
            style->GetNode(QLatin1String(s))->SetAsInteger(0);
    }
    chooser->SetAsString(style->Name());
    common->Apply(true);
    return style;
}

const std::vector<TDecodedStyle> &TStylesCenter::decoded(TGroupCache &Cache, TCfgNode *Group)
{
    // One revision covers the whole tree, so a change anywhere in it rebuilds the list. The
    // returned reference holds until the next rebuild of the same cache.
    if (Cache.Revision != CfgTreeRevision() || Cache.Group != Group) {
        Cache.Styles.clear();
        for (TCfgNode *n : stylescenter_cpp::styleNodes(Group))
            Cache.Styles.push_back(DecodeStyleNode(n));
        Cache.Group = Group;
        // Reading may have loaded nodes (which counts as a change).
        Cache.Revision = CfgTreeRevision();
    }
    return Cache.Styles;
}

QString TStylesCenter::FindStyleFor(const TStyleProps &Props)
{
    // The common group is searched first and a match there ends the search: a common style scoring
    // 2 wins over a private one scoring 5.
    for (auto [cache, group] : {std::pair{&common_, CommonStyles()}, std::pair{&private_, PrivateStyles()}}) {
        // Starting from 0 with a strict comparison drops mismatches and styles with all switches
        // off, and gives a tie to the first style in group order.
        int best = 0;
        const TDecodedStyle *winner = nullptr;
        for (const TDecodedStyle &s : decoded(*cache, group)) {
            const int score = StyleMatchScore(s, Props);
            if (score > best) {
                best = score;
                winner = &s;
            }
        }
        if (winner)
            return winner->Caption;
    }
    return QString();
}

TStylesCenter *StylesCenter()
{
    // The application owns the center; its destructor clears the pointer, so a call after
    // FreeStylesCenter builds a new one.
    if (!stylescenter_cpp::instance)
        stylescenter_cpp::instance = new TStylesCenter(QCoreApplication::instance());
    return stylescenter_cpp::instance;
}

void FreeStylesCenter() { delete stylescenter_cpp::instance; }

void InitStylesConfig(TObject *)
{
    // Both configurations get the same group definition, while the two choosers are defined for
    // the common one alone.
    stylescenter_cpp::defineStylesGroup(CommonConfig());
    stylescenter_cpp::defineStylesGroup(UserConfig());
    TCfgNode *common = CommonConfig();
    stylescenter_cpp::defineChooser(common, QStringLiteral("StyleDefault"), QStringLiteral("DefaultStyle"));
    stylescenter_cpp::defineChooser(common, QStringLiteral("StyleLink"), QStringLiteral("LinkStyle"));
}

void RegisterStylesConfig()
{
    TNotifyEventList &list = CommonConfigInitializes();
    // Looks for the handler by its type, which is why it is a named struct; a repeated call must
    // not add it twice.
    for (int i = 0; i < list.Count(); ++i)
        if (list.GetMethod(i).target<stylescenter_cpp::TStylesConfigHandler>())
            return;
    list.AddMethod(stylescenter_cpp::TStylesConfigHandler{});
}
