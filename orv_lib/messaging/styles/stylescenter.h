#pragma once
// The named text styles of the rich text.  Styles live in the configuration
// tree in two groups of the same layout: "Styles" under the common node
// (shared) and under the user node (private).  A style is found by the
// caption of its node; its children say what it sets (font, background
// colour, left indent) and which of those it applies (the Apply...
// switches: a style leaves a property whose switch is off alone and ignores
// it when matching).  The common node also chooses the default and the link
// style ("StyleDefault", "StyleLink"); the messaging settings choose the
// quote style ("Messaging" / "QuoteStyle").  These three are created in the
// common group the first time they are asked for.
//
// Colours are TColor values ($00BBGGRR, system colours with the high byte
// $FF): a text colour of -16777208 is the window-text (automatic) colour, a
// background of 536870911 is none.
//
// Main thread only.

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/proto/config/cfgcontrols.h"

#include <QtCore/QStringList>

#include <vector>

class TLC;

// The properties of the text at a place, as style matching compares them.
struct TStyleProps {
    QString FontName;
    double Size = 0; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    int Color = 0;
    int BackColor = 0;
    int LeftIndent = 0; // of the paragraph
};

constexpr int StyleWindowTextColor = -16777208; // $FF000008
constexpr int StyleNoColor = 0x1FFFFFFF;

// One style node read once: its font decoded, its values and switches.
struct TDecodedStyle {
    TCfgNode *Node = nullptr;
    QString Caption;
    TCfgFont Font;
    int BackColor = 0;
    int LeftIndent = 0;
    bool ApplyFontName = false, ApplyFontSize = false, ApplyBold = false, ApplyItalic = false,
         ApplyUnderline = false, ApplyStrikeout = false, ApplyFontColor = false, ApplyBackColor = false,
         ApplyLeftIndent = false;
};
// Reads a style node (its font through CfgTextToFont, which raises for a
// malformed font text).
TDecodedStyle DecodeStyleNode(TCfgNode *Node);
// The score of a style for the properties: -1 when an applied property
// differs, else the number of applied properties (so 0 when none applies).
int StyleMatchScore(const TDecodedStyle &Style, const TStyleProps &Props);

class TStylesCenter : public TComponent
{
    Q_OBJECT
public:
    explicit TStylesCenter(QObject *Owner = nullptr);
    ~TStylesCenter() override;
    QString ClassName() const override { return QStringLiteral("TStylesCenter"); }

    // "DefaultText", "Link", "Quote": the captions of the styles made here.
    TLC *LC;

    // The "Styles" groups of the common and of the user node.
    static TCfgNode *CommonStyles();
    static TCfgNode *PrivateStyles();

    // May the user edit the group (its parents asked too)?
    bool CanEditCommonStyles();
    bool CanEditPrivateStyles();
    // The captions of the common styles, then those of the user styles,
    // each group by ascending order number.
    void GetStyleNames(QStringList &List);
    // The common style with the caption, else the user style, else the
    // common group's template node.
    TCfgNode *FindStyleNode(const QString &Caption);
    // The captions of the default and link styles ("" when the chosen node
    // no longer exists); each is made when nothing is chosen yet.
    QString GetDefaultStyleName();
    QString GetLinkStyleName();
    // The quote style, made again when nothing or a missing node is chosen.
    TCfgNode *GetQuoteStyleNode();
    bool HasLinkStyle() { return !GetLinkStyleName().isEmpty(); }
    bool IsLinkStyle(const QString &Caption) { return Caption == GetLinkStyleName(); }
    // The best-matching common style, else the best-matching user style;
    // empty when none matches.  Among equal scores the first in group order
    // wins; a style that applies nothing never matches.  Style nodes are
    // read again only after the configuration changed.
    QString FindStyleFor(const TStyleProps &Props);

    // The font text of the styles made here (the character set of the
    // current keyboard language, 1 when there is none).
    static QString DefaultFontText(const char *Pattern);

private:
    struct TGroupCache {
        quint64 Revision = ~quint64(0);
        TCfgNode *Group = nullptr;
        std::vector<TDecodedStyle> Styles;
    };
    const std::vector<TDecodedStyle> &decoded(TGroupCache &Cache, TCfgNode *Group);
    QString chosenStyle(const QString &ChooserName, const QString &NodeName, const QString &CaptionName,
                        const char *FontPattern, bool Link);
    TGroupCache common_, private_;
};

// The process's style centre, made on first use (owned by the application
// object when there is one).
TStylesCenter *StylesCenter();
void FreeStylesCenter();

// The handler of CommonConfigInitializes that lays out both "Styles" groups
// and the two choosers of the common node.
void InitStylesConfig(TObject *Sender);
// Adds InitStylesConfig to CommonConfigInitializes (once).
void RegisterStylesConfig();
