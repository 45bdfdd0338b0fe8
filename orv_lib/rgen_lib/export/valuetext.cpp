#include "orv_lib/rgen_lib/export/valuetext.h"

#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace valuetext_cpp {

using u128 = unsigned __int128;

constexpr std::array<quint64, 20> powersOf10 = [] {
    std::array<quint64, 20> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

// 5^0 .. 5^21 (5^21 < 2^49).
constexpr std::array<quint64, 22> powersOf5 = [] {
    std::array<quint64, 22> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 5;
    return p;
}();

constexpr quint64 e15 = 1000000000000000ull;

// "00" to "99".
constexpr std::array<char, 200> digitPairs = [] {
    std::array<char, 200> p{};
    for (int i = 0; i < 100; ++i) {
        p[size_t(2 * i)] = char('0' + i / 10);
        p[size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return p;
}();

// Digits are written from the last one back, straight where they belong.

// The digits of v (at least one) ending at end: where they start.
inline char *digitsBefore(char *end, quint64 v)
{
    while (v >= 100) {
        const size_t r = size_t(v % 100) * 2;
        v /= 100;
        end -= 2;
        end[0] = digitPairs[r];
        end[1] = digitPairs[r + 1];
    }
    if (v >= 10) {
        end -= 2;
        end[0] = digitPairs[size_t(v) * 2];
        end[1] = digitPairs[size_t(v) * 2 + 1];
    } else {
        *--end = char('0' + v);
    }
    return end;
}

// The n lowest digits of v, leading zeros included, ending at end: where
// they start; v keeps the digits above them.
inline char *lowDigitsBefore(char *end, quint64 &v, int n)
{
    for (; n >= 2; n -= 2) {
        const size_t r = size_t(v % 100) * 2;
        v /= 100;
        end -= 2;
        end[0] = digitPairs[r];
        end[1] = digitPairs[r + 1];
    }
    if (n) {
        *--end = char('0' + v % 10);
        v /= 10;
    }
    return end;
}

// The number of decimal digits of v (1 for 0).
inline int digitCount(quint64 v)
{
    const int t = (std::bit_width(v | 1) * 1233) >> 12;
    return t - (v < powersOf10[size_t(t)] ? 1 : 0) + 1;
}

// Writes the count digits of q as a number whose first digit stands for
// 10^exp, in fixed notation (the last digit is not zero unless it is the
// only one): where the text ends.
inline char *placeDigits(char *p, quint64 q, int count, int exp)
{
    if (exp < 0) {
        *p++ = '0';
        *p++ = '.';
        ExportZeros(p, size_t(-exp - 1));
        char *end = p + (-exp - 1) + count;
        digitsBefore(end, q);
        return end;
    }
    const int whole = exp + 1;
    if (count <= whole) {
        digitsBefore(p + count, q);
        ExportZeros(p + count, size_t(whole - count));
        return p + whole;
    }
    char *end = p + count + 1;
    char *point = lowDigitsBefore(end, q, count - whole) - 1;
    *point = '.';
    digitsBefore(point, q);
    return end;
}

// FloatToChars into out.
int viaFloatToChars(double v, char *out)
{
    char text[48];
    const int len = FloatToChars(v, text);
    if (len > 0)
        std::memcpy(out, text, size_t(len));
    return len;
}

} // namespace valuetext_cpp

int ExportGeneralText(double v, char *out)
{
    using namespace valuetext_cpp;
    const quint64 bits = std::bit_cast<quint64>(v);
    const int biased = int((bits >> 52) & 0x7FF);
    // Zero, subnormals and the values that are not numbers: the general
    // routine.
    if (biased == 0 || biased == 0x7FF)
        return viaFloatToChars(v, out);
    const quint64 mantissa = (bits & ((quint64(1) << 52) - 1)) | (quint64(1) << 52);
    const int shift = 1075 - biased; // |v| = mantissa * 2^-shift
    if (shift <= 0)
        return viaFloatToChars(v, out); // 2^53 and more
    char *p = out;
    if (bits >> 63)
        *p++ = '-';
    // A value with few binary fraction digits is a short decimal: with
    // odd * 2^-fb, exactly odd * 5^fb * 10^-fb.  Up to 15 digits, that is
    // its text, with no rounding at all.
    const int zeros = std::countr_zero(mantissa);
    const int fb = shift > zeros ? shift - zeros : 0;
    if (fb < int(powersOf5.size())) {
        const quint64 odd = fb ? mantissa >> zeros : mantissa >> shift;
        const u128 n = u128(odd) * powersOf5[size_t(fb)];
        if (n < e15) {
            const int count = digitCount(quint64(n));
            const int exp = count - fb - 1;
            if (exp < -5)
                return -1;
            return int(placeDigits(p, quint64(n), count, exp) - out);
        }
    }

    // Others: the 18 significant digits of the exact value, rounded to
    // nearest, then cut to 15 rounding half up.  A value exactly half-way
    // at 18 digits goes to the general routine.
    quint64 q = 0;
    int e10 = 0;
    if (!SignificantDigits18(v, q, e10))
        return viaFloatToChars(v, out);
    q = (q + 500) / 1000;
    if (q == e15) {
        q = e15 / 10;
        ++e10;
    }
    if (e10 < -5 || e10 >= 15)
        return -1;
    int count = 15;
    for (; q % 10 == 0; --count)
        q /= 10;
    return int(placeDigits(p, q, count, e10) - out);
}

int ExportFixedTextAt(double value, int prec, char *end, int room)
{
    using namespace valuetext_cpp;
    if (!std::isfinite(value) || prec < 0 || prec > 15)
        return -1;
    // |value| = mantissa * 2^-shift
    const quint64 bits = std::bit_cast<quint64>(value);
    const int biased = int((bits >> 52) & 0x7FF);
    const quint64 fraction = bits & ((quint64(1) << 52) - 1);
    const quint64 mantissa = biased ? fraction | (quint64(1) << 52) : fraction;
    const int shift = biased ? 1075 - biased : 1074;
    if (shift <= 0)
        return -1;
    // The value times 10^prec, rounded half up on the exact product: one
    // more binary digit than the whole part, plus one, halved.
    quint64 scaled = 0;
    if (shift < 128) {
        const u128 product = u128(mantissa) * powersOf10[size_t(prec)];
        if ((product >> shift) >= u128(1) << 62)
            return -1;
        scaled = quint64(((product >> (shift - 1)) + 1) >> 1);
    }
    const bool negative = bits >> 63;
    const int count = digitCount(scaled);
    const int length = (negative ? 1 : 0) + (count > prec ? count - prec : 1) + (prec ? prec + 1 : 0);
    if (length > room)
        return 0;
    char *p = end;
    if (prec) {
        p = lowDigitsBefore(p, scaled, prec);
        *--p = '.';
    }
    p = digitsBefore(p, scaled);
    if (negative)
        *--p = '-';
    return length;
}

int ExportIntegerTextAt(qint64 value, int prec, char *end, int room)
{
    using namespace valuetext_cpp;
    if (prec < 0 || prec > 16)
        return -1;
    const bool negative = value < 0;
    const quint64 magnitude = negative ? 0 - quint64(value) : quint64(value);
    const int length = (negative ? 1 : 0) + digitCount(magnitude) + (prec ? prec + 1 : 0);
    if (length > room)
        return 0;
    char *p = end;
    if (prec) {
        p -= prec;
        ExportZeros(p, size_t(prec));
        *--p = '.';
    }
    p = digitsBefore(p, magnitude);
    if (negative)
        *--p = '-';
    return length;
}

bool ExportCalendarDate(double dt, int &year, int &month, int &day)
{
    if (!(dt >= 0 && dt < 2958466.0))
        return false;
    // Whole days, and the next one when the time rounds up to midnight.
    qint64 days = qint64(dt);
    // (The time lies within half a millisecond of midnight only above
    // 0.99999 of the day.)
    if (const double time = dt - double(days);
        time > 0.99999 && std::llround(time * MSecsPerDay) >= qint64(MSecsPerDay))
        ++days;
    // Days counted from 0000-03-01 of the proleptic Gregorian calendar, in
    // eras of 400 years (none of them negative here).
    const quint32 z = quint32(days) + 719468 - 25569; // 1899-12-30 lies 25569 days before 1970-01-01
    const quint32 era = z / 146097;
    const quint32 doe = z - era * 146097;
    const quint32 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const quint32 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const quint32 mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400) + (month <= 2 ? 1 : 0);
    return true;
}
