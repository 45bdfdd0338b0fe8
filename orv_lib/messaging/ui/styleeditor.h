#pragma once
// The style centre's operations on a rich-text editor: a QTextEdit whose
// document carries the numbers of its style sheet (TRVStyle) on every
// fragment and block.

#include "orv_lib/messaging/styles/stylescenter.h"
#include "orv_lib/platform/rtf/ui/rvstyle.h"

class QTextEdit;
class QWidget;

// The properties that style matching compares, of a text style and the
// paragraph style it stands in.
TStyleProps StylePropsOf(const TTextStyleInfo &Text, const TParaStyleInfo &Para);

// FindStyleFor of the editor's current text and paragraph styles.
QString GetCurrentStyleName(QTextEdit *Editor, const TRVStyle &Sheet);
// MakeTextStyle from the style FindStyleNode gives, based on the editor's
// current text style; the number of the resulting text style.
int ApplyStyle(QTextEdit *Editor, TRVStyle &Sheet, const QString &Caption);
// The base text style with what the style applies (font name, size, the
// four style flags, text colour, background), marked a hyperlink style for
// the link style, not one for the default style, as the base was for the
// others, and named after the style; an equal style of the sheet, else a
// new one.
int MakeTextStyle(TRVStyle &Sheet, TCfgNode *Node, int BaseTextStyle);
// The base paragraph style with the style's left indent when it applies
// it, named after the style; an equal paragraph style, else a new one.
int MakeParaStyle(TRVStyle &Sheet, TCfgNode *Node, int BaseParaStyle);
// An equal text style of the sheet, else the style appended (marked not
// standard).
int FindOrAddTextStyle(TRVStyle &Sheet, int BaseTextStyle, const TTextStyleInfo &TextStyle);

// The configuration dialog on the common / user "Styles" group.
void EditCommonStyles(QWidget *Owner = nullptr);
void EditPrivateStyles(QWidget *Owner = nullptr);
