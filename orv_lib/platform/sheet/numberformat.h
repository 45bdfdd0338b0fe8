#pragma once
// What a number cell shows under its number format.  A format has up to four
// sections separated by ";" (positive; negative; zero; text); the negative
// section shows the value without its sign.  In a section: "0" a digit, "#"
// a digit when significant, "?" a digit or a blank, "." the decimal point,
// "," between digits groups thousands, "," after the last digit divides by
// 1,000, "%" multiplies by 100, "E+00" an exponent; "y", "m", "d", "h", "s"
// and "AM/PM" show the value as a date and time (days since 1899-12-30;
// "m" next to "h" or "s" is minutes; a value outside years 1 to 9999 shows
// as "########"); "..." and \x are literal text,
// [...] (colours, conditions) is passed over, "_x" leaves a blank and "*x"
// is dropped.  "General" (or an empty format) shows up to 10 significant
// digits.  Separators and names are the locale's.

#include <QtCore/QLocale>
#include <QtCore/QString>

QString FormatF1Number(double value, const QString &format, const QLocale &locale = QLocale());

// Whether a number under the format shows a date (a year, a month or a
// day in its first section; a time of day or a duration alone shows none).
bool F1FormatShowsDate(const QString &format);

// The text shown for a text cell under a format whose fourth section (or
// only section with "@") places it.
QString FormatF1Text(const QString &text, const QString &format);
