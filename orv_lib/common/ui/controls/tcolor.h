#pragma once
// Colours as the settings, forms and grids keep them (TColor): $00BBGGRR,
// or a system colour with the high byte $FF and the colour's index in the
// low byte.

#include <QtGui/QColor>

// The colour to paint: plain values by their bytes, system colours by the
// application palette's role for them.
QColor TColorToQColor(quint32 value);
