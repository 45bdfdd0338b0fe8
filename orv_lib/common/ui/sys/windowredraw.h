#pragma once
// Window helpers that touch widgets and screens: the monitor of a
// rectangle, and switching the redrawing of controls off and on around bulk
// changes.

#include <QtCore/QRect>

class QScreen;
class QWidget;

// The screen whose geometry has the largest intersection with Rect (the
// first in the screens' order wins a tie; the first screen when none
// intersects); the only one when there is one.
QScreen *GetMonitorForRect(const QRect &Rect);

// Redrawing of one window off / back on (with a repaint of the whole window
// and its children).  Nothing for nullptr.
void LockRedraw(QWidget *Window);
void UnlockRedraw(QWidget *Window);
// The same for a control, with WithChildren first for each immediate child
// widget (not deeper).  Unlocking never shows a hidden control.
void LockControlRedraw(QWidget *Control, bool WithChildren);
void UnlockControlRedraw(QWidget *Control, bool WithChildren);
