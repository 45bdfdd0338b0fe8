#pragma once
// Process-wide settings every data grid reads when it paints.

#include "orv_lib/dbkernel/meta/metatypes.h"

// Whether the current row's background is painted in Color even when the
// grid's own background drawing is off, and that Color.  No other effect.
void SetCurrentRowHighlight(bool enabled, TColor color);
bool CurrentRowHighlightEnabled();
TColor CurrentRowHighlightColor();

// Connects the grid's unit to the program environment (the highlight it
// asks for at start-up); called once at program start.
void InitPowerDBGridUnit();
