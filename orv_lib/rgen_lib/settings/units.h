#pragma once
// Length conversions of the report layer: centimetres (the unit of every
// stored length), inches, twips (1/1440 inch), points (1/72 inch) and screen
// pixels (0.0665 pixels per twip).  The inch is taken as 2.541 cm, not 2.54,
// as in every file the report programs share.  Integer results are truncated
// toward zero, never rounded.

// Centimetres in one inch, as the report files count them.
inline constexpr double CmPerInch = 2.541;
// Screen pixels per twip.
inline constexpr double PixelsPerTwip = 0.0665;

int CmToPixels(double cm);
int InchToPixels(double inch);
int CmToTwips(double cm);
double TwipsToCm(int twips);
double InchToCm(double inch);
double CmToInch(double cm);
int TwipsToPoints(int twips);
int PointsToTwips(int points);
