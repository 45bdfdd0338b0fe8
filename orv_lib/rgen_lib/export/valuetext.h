#pragma once
// Texts of numbers and dates that the table exporters write for every value
// of every record, worked on character buffers without strings.  Each gives
// exactly the text of the general routine it stands in for.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <QtCore/QtGlobal>

// The general format with 15 significant digits in fixed notation, '.' as
// the decimal point: the text of FloatToChars (and so of FloatToStr), into
// out.  Its length, or -1 where FloatToChars gives -1 (a value written in
// exponent notation, or not finite).  out holds at least 48 bytes.
int ExportGeneralText(double v, char *out);

// Fixed notation with prec decimals, rounded half away from zero on the
// exact binary value, written so that it ends just before end when it
// takes at most room bytes: its length; 0 when it takes more (nothing is
// written); -1 for a value not worked here (not finite, 2^62 or more once
// scaled, prec outside 0..15).  A negative value, or negative zero, gets
// its "-" even when its text is all zeros.
int ExportFixedTextAt(double value, int prec, char *end, int room);
// An integer followed by prec zero decimals (prec 0..16, else -1), the
// same way.
int ExportIntegerTextAt(qint64 value, int prec, char *end, int room);

// The calendar date of a date-time as DecodeDate gives it (the day the
// time rounded to the millisecond falls on), for dates from 1899-12-30 on;
// false for the others, which are left to DecodeDate.
bool ExportCalendarDate(double dt, int &year, int &month, int &day);

// n zero digits (at most 16).
inline void ExportZeros(char *to, size_t n)
{
    const uint64_t zeros = 0x3030303030303030ull;
    if (n >= 8) {
        std::memcpy(to, &zeros, 8);
        std::memcpy(to + n - 8, &zeros, 8);
    } else if (n >= 4) {
        std::memcpy(to, &zeros, 4);
        std::memcpy(to + n - 4, &zeros, 4);
    } else if (n >= 2) {
        std::memcpy(to, &zeros, 2);
        std::memcpy(to + n - 2, &zeros, 2);
    } else if (n == 1) {
        *to = '0';
    }
}
