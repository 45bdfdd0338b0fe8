/*
 * Keeps one process-wide row highlight, switched off until set, in a function-local static built
 * on first use; InitPowerDBGridUnit hands the setter to the kernel's hook, and the getters read
 * what it stored.
 */
#include "powerdbgrid.h"

#include "orv_lib/dbkernel/base/environment.h"

namespace powerdbgrid_cpp {
struct Highlight {
    bool enabled = false;
    TColor color = 0;
};
Highlight &highlight()
{
    static Highlight h;
    return h;
}
} // namespace powerdbgrid_cpp

void SetCurrentRowHighlight(bool enabled, TColor color)
{
    powerdbgrid_cpp::highlight().enabled = enabled;
    powerdbgrid_cpp::highlight().color = color;
}

bool CurrentRowHighlightEnabled() { return powerdbgrid_cpp::highlight().enabled; }
TColor CurrentRowHighlightColor() { return powerdbgrid_cpp::highlight().color; }

void InitPowerDBGridUnit() { SetRowHighlightHook(SetCurrentRowHighlight); }
