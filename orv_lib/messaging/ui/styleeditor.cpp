/*
 * Translates between the sheet's numbered styles and the named styles of the style centre, in both
 * directions. Reading goes from the cursor's style numbers through the sheet to StylePropsOf,
 * whose plain values the centre matches to a name. Writing decodes a style node, lays what it
 * applies over a copy of a base style and has the sheet find or add the outcome.
 */
#include "orv_lib/messaging/ui/styleeditor.h"

#include "orv_lib/common/ui/controls/tcolor.h"
#include "orv_lib/proto/ui/config/cfgdialog.h"

#include <QtWidgets/QTextEdit>

namespace styleeditor_cpp {

// Packs red into the lowest byte, green into the second and blue into the third: pure red gives
// 255, pure blue 16711680. Alpha is dropped, and an invalid colour becomes None.
int colorValue(const QColor &Color, int None)
{
    if (!Color.isValid())
        return None;
    return Color.red() | (Color.green() << 8) | (Color.blue() << 16);
}

// Reverses colorValue. None has to be the marker used there for the same field, or an unset colour
// would come back as a real one.
QColor qColor(int Value, int None)
{
    if (Value == None)
        return QColor();
    return TColorToQColor(quint32(Value));
}

} // namespace styleeditor_cpp

TStyleProps StylePropsOf(const TTextStyleInfo &Text, const TParaStyleInfo &Para)
{
    TStyleProps p;
    p.FontName = Text.FontName;
    p.Size = Text.Size;
    p.Bold = Text.Bold;
    p.Italic = Text.Italic;
    p.Underline = Text.Underline;
    p.StrikeOut = Text.StrikeOut;
    p.Color = styleeditor_cpp::colorValue(Text.Color, StyleWindowTextColor);
    p.BackColor = styleeditor_cpp::colorValue(Text.BackColor, StyleNoColor);
    p.LeftIndent = Para.LeftIndent;
    return p;
}

QString GetCurrentStyleName(QTextEdit *Editor, const TRVStyle &Sheet)
{
    const QTextCursor cursor = Editor->textCursor();
    return StylesCenter()->FindStyleFor(
        StylePropsOf(Sheet.TextStyle(CurrentTextStyleNo(cursor)), Sheet.ParaStyle(CurrentParaStyleNo(cursor))));
}

// The editor is only read for its cursor; the text keeps its style until the caller uses the
// returned number.
int ApplyStyle(QTextEdit *Editor, TRVStyle &Sheet, const QString &Caption)
{
    return MakeTextStyle(Sheet, StylesCenter()->FindStyleNode(Caption), CurrentTextStyleNo(Editor->textCursor()));
}

int MakeTextStyle(TRVStyle &Sheet, TCfgNode *Node, int BaseTextStyle)
{
    const TDecodedStyle s = DecodeStyleNode(Node);
    // A copy, so attributes the node does not apply keep the base's values and the base style,
    // which other text may use, stays unchanged.
    TTextStyleInfo t = Sheet.TextStyle(BaseTextStyle);
    if (s.ApplyFontName)
        t.FontName = s.Font.Name;
    if (s.ApplyFontSize)
        t.Size = s.Font.Size;
    if (s.ApplyBold)
        t.Bold = s.Font.Bold;
    if (s.ApplyItalic)
        t.Italic = s.Font.Italic;
    if (s.ApplyUnderline)
        t.Underline = s.Font.Underline;
    if (s.ApplyStrikeout)
        t.StrikeOut = s.Font.StrikeOut;
    if (s.ApplyFontColor)
        t.Color = styleeditor_cpp::qColor(s.Font.Color, StyleWindowTextColor);
    if (s.ApplyBackColor)
        t.BackColor = styleeditor_cpp::qColor(s.BackColor, StyleNoColor);
    TStylesCenter *center = StylesCenter();
    if (s.Caption == center->GetLinkStyleName())
        t.Jump = true;
    else if (s.Caption == center->GetDefaultStyleName())
        t.Jump = false;
    t.StyleName = s.Caption;
    return FindOrAddTextStyle(Sheet, BaseTextStyle, t);
}

int MakeParaStyle(TRVStyle &Sheet, TCfgNode *Node, int BaseParaStyle)
{
    const TDecodedStyle s = DecodeStyleNode(Node);
    TParaStyleInfo p = Sheet.ParaStyle(BaseParaStyle);
    if (s.ApplyLeftIndent)
        p.LeftIndent = s.LeftIndent;
    // Set before the lookup, so the sheet receives the style complete with its name.
    p.StyleName = s.Caption;
    return Sheet.FindOrAddParaStyle(p);
}

int FindOrAddTextStyle(TRVStyle &Sheet, int, const TTextStyleInfo &TextStyle)
{
    return Sheet.FindOrAddTextStyle(TextStyle);
}

void EditCommonStyles(QWidget *Owner) { ShowConfigDialog(TStylesCenter::CommonStyles(), false, Owner); }
void EditPrivateStyles(QWidget *Owner) { ShowConfigDialog(TStylesCenter::PrivateStyles(), false, Owner); }
