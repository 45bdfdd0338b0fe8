#pragma once
// The kernel's small control helpers: whether a control can take the focus,
// the activation notice along a parent chain, and a font kept as the text
// "name,size,colour,style bits" (bold 1, italic 2, underline 4, strike-out
// 8; the colour a TColor integer, $00BBGGRR or a system colour).

#include <QtCore/QString>
#include <QtGui/QFont>

class QWidget;

// Style bits of a font text.
enum : int { FontStyleBold = 1, FontStyleItalic = 2, FontStyleUnderline = 4, FontStyleStrikeOut = 8 };

// True when Control exists, has a parent, its window is visible and enabled,
// the control itself is visible and enabled and it takes the focus.
bool CanFocusControl(QWidget *Control);
// Gives Control the focus when CanFocusControl allows it.
void SetFocusSafe(QWidget *Control);

// The activation notice (QEvent::WindowActivate) sent to Control when its
// window exists and Control and every parent are visible and enabled; true
// when it was sent.
bool SendActivateToChain(QWidget *Control);
// The deactivation notice under the same test without the visibility.
bool SendDeactivateToChain(QWidget *Control);

int FontStyleBits(const QFont &Font);
void ApplyFontStyleBits(QFont &Font, int Bits);
// "name,size,colour,style bits" of a font and its colour.
QString FontToString(const QFont &Font, int Color);
// Applies the text's items in turn, each only when not empty: the name; the
// size (the current one when not an integer); the colour (the current one
// when not an integer); the style bits (0 when not an integer; the style is
// cleared and the bits applied).  False, and nothing changed, for an empty
// text.  (Fonts here have no character set: the interface language's one
// needs no setting.)
bool StringToFont(const QString &Text, QFont &Font, int &Color);
