#include "orv_lib/rgen_lib/export/valuetext.h"

#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QString>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace test_valuetext_cpp {

std::string general(double v)
{
    char out[48];
    const int len = ExportGeneralText(v, out);
    return len < 0 ? std::string("-1") : std::string(out, size_t(len));
}

std::string floatToChars(double v)
{
    char out[48];
    const int len = FloatToChars(v, out);
    return len < 0 ? std::string("-1") : std::string(out, size_t(len));
}

// Fixed notation the long way: the exact decimal expansion from the C
// library, rounded half away from zero by hand.
std::string referenceFixed(double v, int prec)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.120f", std::fabs(v));
    std::string s(buf);
    const size_t point = s.find('.');
    std::string digits = s.substr(0, point) + s.substr(point + 1, size_t(prec));
    if (s[point + 1 + size_t(prec)] >= '5') {
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    std::string r = digits.substr(0, digits.size() - size_t(prec));
    if (prec > 0)
        r += '.' + digits.substr(digits.size() - size_t(prec));
    return (std::signbit(v) ? "-" : "") + r;
}

std::string fixed(double v, int prec, int room = 64)
{
    char out[80];
    const int len = ExportFixedTextAt(v, prec, out + 64, room);
    return len <= 0 ? std::to_string(len) : std::string(out + 64 - len, size_t(len));
}

// The general 15-digit text: the same as the general routine, for values
// that take its short way (exact short fractions), its long way, its ties
// at 18 digits and exponent notation.
TEST(ExportValueText, GeneralTextAsTheGeneralRoutine)
{
    const double cases[] = {0.0, -0.0, 1.0, -1.5, 0.25, 100.0, 45000.5, 0.1, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, 1234.5678,
                            999999999999999.0, 1e15, 999999999999999.5, 99999999999999.95, 0.00001, 0.000012345,
                            0.0000012345, 123456789012345678.0, 1e-300, 4e-320, 9007199254740993.0, -2.5e300,
                            // Exactly 19 significant digits ending in 5: a tie at 18.
                            123456789013.0 / 1024, std::nextafter(0.15, 1.0), std::nextafter(0.15, 0.0),
                            std::numeric_limits<double>::infinity(), std::nan("")};
    for (double v : cases)
        EXPECT_EQ(general(v), floatToChars(v)) << v;
    std::mt19937_64 rng(20261218);
    for (int i = 0; i < 400000; ++i) {
        double v = 0;
        switch (i % 5) {
        case 0: { // any bits
            const quint64 bits = rng();
            std::memcpy(&v, &bits, sizeof v);
            break;
        }
        case 1: // short binary fractions
            v = double(qint64(rng() % 2000000000) - 1000000000) / double(quint64(1) << (rng() % 30));
            break;
        case 2: // decimal amounts
            v = double(qint64(rng() % 20000000000) - 10000000000) / std::pow(10.0, double(rng() % 9));
            break;
        case 3: // odd / 1024 of 19 digits: ties at 18
            v = double((rng() % 900000000000ull + 103000000000ull) | 1) / 1024;
            break;
        default: // next to a 15-digit rounding edge
            v = std::nextafter(double(rng() % 1000000000000000ull) / 1e4 + 0.00005, (i & 8) ? 0.0 : 1e20);
        }
        ASSERT_EQ(general(v), floatToChars(v)) << v;
    }
}

TEST(ExportValueText, FixedTextRoundsHalfAwayFromZero)
{
    struct Case {
        double v;
        int prec;
        const char *text;
    } cases[] = {
        {0.125, 2, "0.13"},      {-0.125, 2, "-0.13"}, {2.5, 0, "3"},       {-2.5, 0, "-3"},
        {9.995, 2, "9.99"},      {0.0, 3, "0.000"},    {-0.0, 1, "-0.0"},   {-0.001, 2, "-0.00"},
        {99999.005, 2, "99999.01"}, {1e-300, 4, "0.0000"}, {123456.0, 0, "123456"}, {0.5, 15, "0.500000000000000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fixed(c.v, c.prec), c.text) << c.v << " " << c.prec;
    // Only what fits is written; what is not worked here is left alone.
    EXPECT_EQ(fixed(-12.5, 1, 5), "-12.5");
    EXPECT_EQ(fixed(-12.5, 1, 4), "0");
    EXPECT_EQ(fixed(1e19, 0), "-1");
    EXPECT_EQ(fixed(std::nan(""), 2), "-1");
    EXPECT_EQ(fixed(1.0, 16), "-1");
    std::mt19937_64 rng(181226);
    for (int i = 0; i < 200000; ++i) {
        const int prec = int(rng() % 16);
        double v = 0;
        if (i % 2) {
            // Ties and their neighbours.
            v = (double(qint64(rng() % 2000000) - 1000000) + 0.5) / std::pow(10.0, double(prec));
            v = std::nextafter(v, double(int(rng() % 3) - 1) * 1e300);
        } else {
            // Any mantissa, magnitudes from 2^-40 to 2^40.
            v = std::ldexp(double(rng() >> 11) / 9007199254740992.0, int(rng() % 80) - 40);
            if (rng() % 2)
                v = -v;
        }
        if (!std::isfinite(v) || std::fabs(v) * std::pow(10.0, double(prec)) >= 4e18)
            continue;
        ASSERT_EQ(fixed(v, prec), referenceFixed(v, prec)) << v << " " << prec;
    }
    char out[40];
    EXPECT_EQ(ExportIntegerTextAt(-7, 3, out + 40, 40), 6);
    EXPECT_EQ(std::string(out + 34, 6), "-7.000");
    EXPECT_EQ(ExportIntegerTextAt(std::numeric_limits<qint64>::min(), 0, out + 40, 40), 20);
    EXPECT_EQ(std::string(out + 20, 20), "-9223372036854775808");
    EXPECT_EQ(ExportIntegerTextAt(12345, 2, out + 40, 7), 0);
}

TEST(ExportValueText, CalendarDateAsDecodeDate)
{
    const auto same = [](double dt) {
        int y = 0, m = 0, d = 0, ry = 0, rm = 0, rd = 0;
        if (!ExportCalendarDate(dt, y, m, d))
            return false;
        DecodeDate(dt, ry, rm, rd);
        return y == ry && m == rm && d == rd;
    };
    // Every day up to the 2170s, then every 13th to 9999-12-31; times near
    // midnight round to the next day as DecodeDate has them.
    for (int day = 0; day <= 2958465; day += day < 100000 ? 1 : 13)
        ASSERT_TRUE(same(day)) << day;
    for (double time : {0.5, 0.99999, 0.999999994, 0.9999999999})
        for (double day : {0.0, 45000.0, 2958464.0})
            EXPECT_TRUE(same(day + time)) << day + time;
    int y, m, d;
    EXPECT_FALSE(ExportCalendarDate(-1.5, y, m, d));
    EXPECT_FALSE(ExportCalendarDate(2958466.0, y, m, d));
    EXPECT_FALSE(ExportCalendarDate(std::nan(""), y, m, d));
}

} // namespace test_valuetext_cpp
