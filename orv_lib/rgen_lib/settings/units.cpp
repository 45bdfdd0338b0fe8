#include "orv_lib/rgen_lib/settings/units.h"

#include <cmath>

namespace units_cpp {

// Truncation toward zero of a product of exact ratios.  A value such as
// 20 twips taken to centimetres and back to points is 1 in exact arithmetic
// but may come out a few units in the last place below it; such a value
// counts as the integer it stands for, any other is cut toward zero.
int TruncRatio(long double v)
{
    const long double nearest = std::nearbyint(v);
    if (std::fabs(v - nearest) <= 1e-9L * std::fmax(1.0L, std::fabs(nearest)))
        return static_cast<int>(nearest);
    return static_cast<int>(std::trunc(v));
}

} // namespace units_cpp

int CmToPixels(double cm) { return units_cpp::TruncRatio(cm / static_cast<long double>(CmPerInch) * 1440 * static_cast<long double>(PixelsPerTwip)); }

int InchToPixels(double inch) { return units_cpp::TruncRatio(inch * 1440.0L * static_cast<long double>(PixelsPerTwip)); }

int CmToTwips(double cm) { return units_cpp::TruncRatio(cm / static_cast<long double>(CmPerInch) * 1440); }

double TwipsToCm(int twips) { return twips / 1440.0 * CmPerInch; }

double InchToCm(double inch) { return inch * CmPerInch; }

double CmToInch(double cm) { return cm / CmPerInch; }

int TwipsToPoints(int twips) { return units_cpp::TruncRatio(static_cast<long double>(CmToInch(TwipsToCm(twips))) * 72); }

int PointsToTwips(int points) { return CmToTwips(InchToCm(points / 72.0)); }
