#pragma once
// Dates and times typed into masked edits.  An edit mask is the mask text,
// ";", the flag that keeps literals, ";" and the blank character
// ("!99/99/9999;1;_").  These routines turn a typed text back into a clean
// date-time text in the mask's own formats, format a value for a mask and
// derive the date and time formats from a mask.  The date order follows
// the process's short date format; the time separator is always ":".

#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QString>

enum TMaskDateOrder { mdoMDY, mdoDMY, mdoYMD };

// 0 each date edit decides, 1 always four-digit years, 2 always two.
quint8 &FourDigitYearPolicy();

// The first of D, E, Y, M in the format (ignoring case) decides; none
// counts as day-month-year.
TMaskDateOrder MaskDateOrder(const QString &dateFormat);
bool DateFormatFromMask(const QString &mask, QString &format);
bool TimeFormatFromMask(const QString &mask, QString &format);
bool TryEncodeDateWindowed(quint16 year, quint16 month, quint16 day, TDateTime &value);
// The next piece of a date part: the characters from pos up to the next
// date separator; pos moves past the separator unless it is the text's
// last character.  Nothing is read once pos has reached the last
// character.
QString ReadDatePart(const QString &text, int &pos);
// The same for a time part cut at ":" or ".": a ":" is passed over, a "."
// is not (the pieces after it read empty).
QString ReadTimePart(const QString &text, int &pos);
// The milliseconds after a "." that follows the last ":" (0 when they are
// no number); the "." and those characters leave the text.  0 and the text
// unchanged without such a ".".
int ExtractMilliseconds(QString &part);
// 0 for a part without digits; EConvertError when invalid.
TDateTime ParseMaskedDate(const QString &part);
TDateTime ParseMaskedTime(const QString &part);
bool IsBlankMaskText(const QString &text, QChar blank);
bool MaskHasZeroTime(const QString &mask);
// Splits a typed text into its date and time parts; false when the text
// holds both but does not fit the date-blank-time pattern.
bool SplitMaskedDateTime(const QString &text, QString &datePart, QString &timePart);

// The text in the mask's formats; empty when blank or invalid.  Never
// raises.
QString NormalizeMaskedDateText(const QString &text, const QString &mask);
// Empty for 0; the mask's formats, else the default date-time format.
QString FormatDateByMask(const QString &mask, TDateTime value);

// Hands the two routines to the kernel's date field text handlers.
void InstallMaskedDateRoutines();
// The unit's start: two-digit years of the whole process fall into the
// window of 79 years (TwoDigitYearCenturyWindow: in 2026, 47..99 are
// 1947..1999 and 00..46 are 2000..2046), FourDigitYearPolicy is 0, and the
// routines go to the kernel.
void InitMaskDateUnit();
