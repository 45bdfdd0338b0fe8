// Exact decimal values: parsing, texts, rounding, arithmetic with the
// server's result types.
#include "tsql_decimal.h"

#include "tsql_ast.h"

#include <algorithm>
#include <array>
#include <limits>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace TSql {

namespace tsql_decimal_cpp {

using U128 = unsigned __int128;

// 10^38 still fits a signed 128-bit integer (limit about 1.7 * 10^38), while 10^39 does not fit
// even an unsigned one, so every power up to this one is exact in both types.
constexpr int kMax = 38;

// The table is filled once, on the first call. The index is not checked, so callers must keep n
// within 0..38; larger powers are applied in steps, as divPow10 and mulPow10 do.
U128 upow10(int n)
{
    static const auto table = [] {
        std::array<U128, kMax + 1> t{};
        t[0] = 1;
        for (int i = 1; i <= kMax; ++i)
            t[i] = t[i - 1] * 10;
        return t;
    }();
    return table[n];
}

// Negating in unsigned arithmetic keeps the most negative Int128 defined: its magnitude, 2^127,
// has no positive Int128.
U128 magnitude(Int128 v) { return v < 0 ? U128(0) - U128(v) : U128(v); }

// 256-bit unsigned magnitudes for products and aligned sums.
struct U256
{
    // The value is hi * 2^128 + lo.
    U128 hi = 0, lo = 0;
};

// Schoolbook multiplication on 64-bit halves: four partial products, each of which fits 128 bits,
// so no carry is lost.
U256 mul(U128 a, U128 b)
{
    const quint64 a0 = quint64(a), a1 = quint64(a >> 64), b0 = quint64(b), b1 = quint64(b >> 64);
    const U128 p00 = U128(a0) * b0, p01 = U128(a0) * b1, p10 = U128(a1) * b0, p11 = U128(a1) * b1;
    U256 r;
    // Three terms below 2^64 cannot overflow 128 bits. The low half of mid is the second 64-bit
    // digit of the result, and its high half is the carry into r.hi.
    const U128 mid = (p00 >> 64) + quint64(p01) + quint64(p10);
    r.lo = (mid << 64) | quint64(p00);
    r.hi = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
    return r;
}

U256 add(U256 a, U256 b)
{
    U256 r;
    r.lo = a.lo + b.lo;
    // An unsigned sum that wrapped is smaller than either operand, which is how the carry out of
    // the low half is found. A carry out of hi is dropped, so the sum must fit 256 bits.
    r.hi = a.hi + b.hi + (r.lo < a.lo ? 1 : 0);
    return r;
}

int cmp(U256 a, U256 b)
{
    if (a.hi != b.hi)
        return a.hi < b.hi ? -1 : 1;
    if (a.lo != b.lo)
        return a.lo < b.lo ? -1 : 1;
    return 0;
}

// With a < b the result would wrap around, so DecimalCompute orders the operands with cmp first.
U256 sub(U256 a, U256 b)   // a >= b
{
    U256 r;
    r.lo = a.lo - b.lo;
    r.hi = a.hi - b.hi - (a.lo < b.lo ? 1 : 0);
    return r;
}

// a / d (d < 2^127), the remainder in rem.
U256 divmod(U256 a, U128 d, U128 &rem)
{
    // Binary long division, from the highest bit down. Before each step r < d, so after the shift
    // r is below 2 * d; that is why d has to stay under 2^127, or the shift would lose a bit.
    // 10^38, the largest table entry, is within that limit.
    U256 q;
    U128 r = 0;
    for (int i = 255; i >= 0; --i) {
        const U128 bit = i >= 128 ? (a.hi >> (i - 128)) & 1 : (a.lo >> i) & 1;
        r = (r << 1) | bit;
        if (r >= d) {
            r -= d;
            if (i >= 128)
                q.hi |= U128(1) << (i - 128);
            else
                q.lo |= U128(1) << i;
        }
    }
    rem = r;
    return q;
}

// a / 10^n, cut.
U256 divPow10(U256 a, int n)
{
    U128 rem = 0;
    // Cutting in several steps gives the same result as one cut by the full power, so n may exceed
    // 38. The loop ends early once nothing is left of the value.
    while (n > 0 && (a.hi != 0 || a.lo != 0)) {
        const int k = std::min(n, kMax);
        // A value without a high half takes one 128-bit division instead of the 256 rounds of
        // divmod.
        if (a.hi == 0)
            a.lo /= upow10(k);
        else
            a = divmod(a, upow10(k), rem);
        n -= k;
    }
    return a;
}

// a * 10^n; false on overflow of 256 bits.
bool mulPow10(U256 &a, int n)
{
    // When a later step overflows, a already holds the product of the earlier ones, so after false
    // the caller must discard it.
    while (n > 0) {
        const int k = std::min(n, kMax);
        const U128 f = upow10(k);
        const U256 lo = mul(a.lo, f), hi = mul(a.hi, f);
        if (hi.hi != 0)
            return false;
        // The high half of the low product and the low half of the high product overlap here; a
        // sum smaller than its operand means a carry past 256 bits.
        const U128 top = lo.hi + hi.lo;
        if (top < lo.hi)
            return false;
        a = U256{top, lo.lo};
        n -= k;
    }
    return true;
}

// A signed wide value at a scale, brought to `scale` (rounding half away
// from zero or cutting) and narrowed; false beyond 38 digits.
bool narrow(bool negative, U256 mag, int fromScale, int scale, bool truncate, Decimal &out)
{
    // All dropped digits but the last are cut first, and that last one alone decides the rounding.
    // 12350 at scale 3 brought to scale 1 becomes 1235, then 123 with digit 5, then 124, which is
    // 12.4. Working on the magnitude makes a half round away from zero for both signs.
    if (scale < fromScale) {
        const int drop = fromScale - scale;
        mag = divPow10(mag, drop - 1);
        U128 digit = 0;
        mag = divmod(mag, 10, digit);
        if (!truncate && digit >= 5)
            mag = add(mag, U256{0, 1});
    } else if (scale > fromScale) {
        if (!mulPow10(mag, scale - fromScale))
            return false;
    }
    // Tested after rounding, since 38 nines rounded up make 10^38. On failure out is left
    // untouched.
    if (mag.hi != 0 || mag.lo >= upow10(kMax))
        return false;
    out.units = negative ? -Int128(mag.lo) : Int128(mag.lo);
    out.scale = scale;
    return true;
}

bool isExactName(const QString &n) { return n == QLatin1String("decimal") || n == QLatin1String("numeric"); }
bool isMoneyName(const QString &n) { return n == QLatin1String("money") || n == QLatin1String("smallmoney"); }

} // namespace tsql_decimal_cpp

Int128 Pow10(int n) { return Int128(tsql_decimal_cpp::upow10(n)); }

// Zero counts as 0 digits. The bound on n keeps the lookup inside the table, so a magnitude of
// 10^38 or more gives 39.
int DigitCount(Int128 units)
{
    tsql_decimal_cpp::U128 m = tsql_decimal_cpp::magnitude(units);
    int n = 0;
    while (n <= 38 && m >= tsql_decimal_cpp::upow10(n))
        ++n;
    return n;
}

// False means the text is malformed. A number that is too large returns true with overflow set and
// out not written, so callers must test both.
bool ParseDecimal(const QString &text, Decimal &out, bool &overflow, bool money, bool exponent)
{
    using namespace tsql_decimal_cpp;
    overflow = false;
    qsizetype i = 0, n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    while (n > i && text[n - 1].isSpace())
        --n;
    bool negative = false;
    // Blanks after the sign are skipped too, so "- 5" reads as -5.
    auto sign = [&] {
        if (i < n && (text[i] == u'-' || text[i] == u'+')) {
            negative = text[i] == u'-';
            ++i;
            while (i < n && text[i].isSpace())
                ++i;
        }
    };
    sign();
    if (money && i < n && text[i] == u'$') {
        ++i;
        // The sign may stand on either side of the currency sign: "-$5" and "$-5" are both -5.
        // After a minus no second sign is taken, so "-$-5" fails in the digit loop.
        if (!negative)
            sign();
    }
    U256 mag;
    int scale = 0, digits = 0, exp = 0;
    bool point = false, any = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) {
            any = true;
            const int d = c.unicode() - '0';
            if (point && scale >= kMax) {
                // Digits beyond 38 decimals only round the last kept one.
                continue;
            }
            // Leading zeros do not use up the digit limit, but those after the point still count
            // as decimals: "0.005" ends with mag 5, scale 3 and one digit.
            if (mag.hi == 0 && mag.lo == 0 && d == 0) {
                if (point)
                    ++scale;
                continue;
            }
            // 76 digits stay below 10^76, and 2^256 is about 1.16 * 10^77, so the unchecked
            // mulPow10 below cannot fail. The rest of the text is not examined after this return.
            if (++digits > 2 * kMax) {   // past 38 digits on either side of the point
                overflow = true;
                return true;
            }
            mulPow10(mag, 1);
            mag = add(mag, U256{0, U128(d)});
            if (point)
                ++scale;
        } else if (c == u'.' && !point) {
            point = true;
        } else if (money && c == u',' && !point) {
            // Commas are skipped wherever they stand before the point, without checking groups of
            // three: "1,2,3" reads as 123.
            continue;
        } else if (exponent && (c == u'e' || c == u'E') && any) {
            bool ok = false;
            // All that remains must be the exponent, so anything after it makes the text
            // malformed.
            exp = text.mid(i + 1, n - i - 1).toInt(&ok);
            if (!ok)
                return false;
            break;
        } else {
            return false;
        }
    }
    if (!any) {
        // Blanks alone read as 0.
        if (point || negative || text.trimmed().size() > 0)
            return false;
        out = Decimal{};
        return true;
    }
    // The exponent moves the point: "1.25e1" has scale 2 and exponent 1, so 125 is kept at scale
    // 1, giving 12.5. "12e3" gives from = -3, so mag grows to 12000 at scale 0. "5e-40" has 40
    // decimals and is rounded to 38, which leaves 0.
    int target = std::clamp(scale - exp, 0, kMax);
    int from = scale - exp;
    if (from < 0) {
        if (!mulPow10(mag, -from)) {
            overflow = true;
            return true;
        }
        from = 0;
    }
    if (!narrow(negative, mag, from, target, false, out)) {
        overflow = true;
        return true;
    }
    return true;
}

bool DecimalFromDouble(double d, Decimal &out)
{
    if (!std::isfinite(d))
        return false;
    // Below 2^53 a whole double converts to an integer exactly.
    if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
        out.units = Int128(qint64(d));
        out.scale = 0;
        return true;
    }
    // A double made from a decimal of a few places (1.5, 0.0001): found by
    // scaling, as long as those digits are the double's.
    static const double p10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    for (int k = 1; k <= 8; ++k) {
        const double x = d * p10[k];
        // Below 10^15 the scaled value has at most 15 digits, which a double holds.
        if (std::fabs(x) >= 1e15)
            break;
        // The product may have been rounded to a whole number, so dividing back must give d again.
        // For 1.5 the first round gives 15, and 15 / 10 is 1.5, so units 15 at scale 1 are taken.
        if (x == std::trunc(x) && x / p10[k] == d) {
            out.units = Int128(qint64(x));
            out.scale = k;
            return true;
        }
    }
    // Else its shortest text: digits and an exponent.
    char buf[64];
    // Without a precision argument to_chars writes the fewest digits that read back as the same
    // double. The sign is left out here and put back at the end.
    const auto r = std::to_chars(buf, buf + sizeof(buf), std::fabs(d), std::chars_format::scientific);
    Int128 units = 0;
    int digits = 0, exponent = 0;
    for (const char *c = buf; c < r.ptr; ++c) {
        if (*c >= '0' && *c <= '9') {
            units = units * 10 + (*c - '0');
            ++digits;
        } else if (*c == 'e') {
            // the text has no terminator: read the exponent up to its end
            bool minus = false;
            for (++c; c < r.ptr; ++c) {
                if (*c == '-')
                    minus = true;
                else if (*c >= '0' && *c <= '9')
                    exponent = exponent * 10 + (*c - '0');
            }
            if (minus)
                exponent = -exponent;
            break;
        }
    }
    // value = units * 10^(exponent - digits + 1)
    int scale = digits - 1 - exponent;
    // A negative scale means zeros are missing at the end: 1e20 has one digit and scale -20, so
    // units become 10^20 at scale 0. digits - scale is the length of that integer, and testing it
    // first keeps the product within 38 digits.
    if (scale < 0) {
        if (digits - scale > 38)
            return false;
        units *= Pow10(-scale);
        scale = 0;
    }
    out.units = d < 0 ? -units : units;
    out.scale = scale;
    // Very small doubles are rounded to 38 decimals: 6e-39 becomes 1e-38, and smaller ones can
    // become 0.
    if (scale > 38 && !Rescale(out, 38))
        return false;
    return true;
}

// A variant of a type not listed, an invalid one included, gives false. Text that overflows does
// too, as the callers get no separate flag here.
bool DecimalFromValue(const QVariant &v, Decimal &out)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::UChar:
    case QMetaType::SChar:
    case QMetaType::Bool:
        out.units = v.toLongLong();
        out.scale = 0;
        return true;
    // Kept apart from the other integers because the upper half of this range does not fit a
    // qint64.
    case QMetaType::ULongLong:
        out.units = Int128(v.toULongLong());
        out.scale = 0;
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        return DecimalFromDouble(v.toDouble(), out);
    case QMetaType::QString: {
        bool overflow = false;
        return ParseDecimal(v.toString(), out, overflow, false, true) && !overflow;
    }
    default:
        return false;
    }
}

// False comes only from scaling up, when the result would pass 38 digits or more than 38 places
// are added; d is then unchanged.
bool Rescale(Decimal &d, int scale, bool truncate)
{
    using namespace tsql_decimal_cpp;
    if (scale == d.scale)
        return true;
    const U128 m = magnitude(d.units);
    // Magnitudes within 64 bits (nearly all) divide in 64 bits.
    const bool narrow = m <= U128(std::numeric_limits<quint64>::max());
    if (scale < d.scale) {
        const int drop = d.scale - scale;
        // A 128-bit magnitude has at most 39 digits, so dropping 40 or more leaves 0 even with
        // rounding. It also keeps the power within the table.
        if (drop - 1 > kMax) {
            d.units = 0;
            d.scale = scale;
            return true;
        }
        U128 q;
        // 10^19 is the largest power of ten that fits 64 bits.
        if (narrow && drop - 1 <= 19) {
            quint64 n = quint64(m) / quint64(upow10(drop - 1));
            const quint64 digit = n % 10;
            n /= 10;
            q = U128(n) + (!truncate && digit >= 5 ? 1 : 0);
        } else {
            q = m / upow10(drop - 1);
            const U128 digit = q % 10;
            q /= 10;
            if (!truncate && digit >= 5)
                ++q;
        }
        d.units = d.units < 0 ? -Int128(q) : Int128(q);
        d.scale = scale;
        return true;
    }
    const int up = scale - d.scale;
    // Below 2^64 a value takes up to 18 more digits within 38.
    if (up > kMax || (m != 0 && !(narrow && up <= 18) && m > (upow10(kMax) - 1) / upow10(up)))
        return false;
    // The limit was tested by division, before this product could overflow. With up = 3 the
    // largest magnitude allowed is 10^35 - 1.
    d.units *= Int128(upow10(up));
    d.scale = scale;
    return true;
}

// Counts the digits of units as they stand, trailing zeros included, so d should already be at the
// scale of its type: 1.50 held as 150 needs 3 digits.
bool FitsPrecision(const Decimal &d, int precision)
{
    return DigitCount(d.units) <= std::max(precision, d.scale);
}

// The range is tested after rounding to 4 places: 214748.36474 fits smallmoney as 2147483647
// units, while 214748.36475 rounds up to one unit too many.
bool FitsMoney(const Decimal &d, bool small)
{
    Decimal x = d;
    if (!Rescale(x, 4))
        return false;
    if (small)
        return x.units >= -2147483648LL && x.units <= 2147483647LL;
    return x.units >= Int128(std::numeric_limits<qint64>::min()) && x.units <= Int128(std::numeric_limits<qint64>::max());
}

QString DecimalText(const Decimal &d)
{
    using namespace tsql_decimal_cpp;
    U128 m = magnitude(d.units);
    char buf[48];
    int n = 0;
    do {
        buf[n++] = char('0' + int(m % 10));
        m /= 10;
    } while (m != 0);
    // Pads until there is one digit more than the scale, so that a zero stands before the point:
    // units 5 at scale 2 give 0.05. The digits are in buf in reverse order.
    while (n <= d.scale)
        buf[n++] = '0';
    QString s;
    s.reserve(n + 2);
    if (d.units < 0)
        s += u'-';
    for (int k = n - 1; k >= 0; --k) {
        s += QLatin1Char(buf[k]);
        if (k == d.scale && k > 0)
            s += u'.';
    }
    return s;
}

QString MoneyText(const Decimal &d, int style)
{
    Decimal x = d;
    Rescale(x, style == 2 ? 4 : 2);
    QString s = DecimalText(x);
    if (style == 1) {
        const qsizetype start = s.startsWith(u'-') ? 1 : 0;
        // Goes from right to left, so an insertion does not shift the places still to come:
        // -1234567.89 becomes -1234,567.89 and then -1,234,567.89. Stopping at start avoids a
        // comma right after the sign or at the front.
        for (qsizetype k = s.indexOf(u'.') - 3; k > start; k -= 3)
            s.insert(k, u',');
    }
    return s;
}

double DecimalToDouble(const Decimal &d)
{
    using namespace tsql_decimal_cpp;
    const U128 m = magnitude(d.units);
    // Integers below 2^53 and powers of ten up to 10^22 are exact doubles, so the single division
    // rounds only once and gives the nearest double. Other values go through their text.
    if (m < (U128(1) << 53) && d.scale <= 22) {
        static const double p10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const double r = double(quint64(m)) / p10[d.scale];
        return d.units < 0 ? -r : r;
    }
    return std::strtod(DecimalText(d).toLatin1().constData(), nullptr);
}

// Values of at most 15 significant digits become a double, longer ones a text, since a double
// would lose digits. DecimalFromValue reads both forms.
QVariant DecimalValue(const Decimal &d)
{
    using namespace tsql_decimal_cpp;
    U128 m = magnitude(d.units);
    // Zero has to leave here, because the loops that strip trailing zeros would not end on it.
    if (m == 0)
        return 0.0;
    if (m <= U128(std::numeric_limits<quint64>::max())) {
        // The same in 64 bits.
        quint64 n = quint64(m);
        while (n % 10 == 0)
            n /= 10;
        if (n < 1000000000000000ull)
            return DecimalToDouble(d);
    } else {
        while (m % 10 == 0)
            m /= 10;
        if (m < upow10(15))
            return DecimalToDouble(d);
    }
    // The held text has no trailing zeros, so that equal values are equal texts.
    Decimal x = d;
    while (x.scale > 0 && x.units % 10 == 0) {
        x.units /= 10;
        --x.scale;
    }
    return DecimalText(x);
}

// Gives the digits and decimals an operand's type counts for in the result rules. A decimal
// without a precision counts as 18 digits, and a name not listed as 10 digits without decimals.
void ExactShape(const TypeSpec &t, int &precision, int &scale)
{
    using namespace tsql_decimal_cpp;
    scale = 0;
    if (isExactName(t.name)) {
        precision = t.precision > 0 ? t.precision : 18;
        scale = t.scale;
    } else if (t.name == QLatin1String("money")) {
        precision = 19;
        scale = 4;
    } else if (t.name == QLatin1String("smallmoney")) {
        precision = 10;
        scale = 4;
    } else if (t.name == QLatin1String("bigint")) {
        precision = 19;
    } else if (t.name == QLatin1String("smallint")) {
        precision = 5;
    } else if (t.name == QLatin1String("tinyint")) {
        precision = 3;
    } else if (t.name == QLatin1String("bit")) {
        precision = 1;
    } else {
        precision = 10;
    }
}

TypeSpec DecimalResultType(DecimalOp op, const TypeSpec &l, const TypeSpec &r)
{
    using namespace tsql_decimal_cpp;
    TypeSpec t;
    // Without a decimal operand the result is a money type: money if either side is money,
    // otherwise smallmoney.
    if (!isExactName(l.name) && !isExactName(r.name)) {
        const bool small = (l.name != QLatin1String("money") && r.name != QLatin1String("money"));
        t.name = small ? QStringLiteral("smallmoney") : QStringLiteral("money");
        t.precision = small ? 10 : 19;
        t.scale = 4;
        return t;
    }
    int p1, s1, p2, s2;
    ExactShape(l, p1, s1);
    ExactShape(r, p2, s2);
    int p = 0, s = 0;
    const int int1 = p1 - s1, int2 = p2 - s2;
    switch (op) {
    case DecimalOp::Add:
    case DecimalOp::Sub:
        // One digit is added for the carry: (5,2) and (7,4) give scale 4 and precision 4 + 3 + 1 =
        // 8.
        s = std::max(s1, s2);
        p = s + std::max(int1, int2) + 1;
        if (p > kMax) {
            // Past 38 digits the integer part is kept and decimals give way: (38,10) and (38,2)
            // need 36 integer digits, so the scale falls from 10 to 2.
            s = std::max(0, kMax - std::max(int1, int2));
            p = kMax;
        }
        break;
    case DecimalOp::Mul:
    case DecimalOp::Div:
        if (op == DecimalOp::Mul) {
            p = p1 + p2 + 1;
            s = s1 + s2;
        } else {
            // For (10,2) / (5,1) the scale is 2 + 5 + 1 = 8 and the precision 10 - 2 + 1 + 8 = 17.
            s = std::max(6, s1 + p2 + 1);
            p = p1 - s1 + s2 + s;
        }
        if (p > kMax) {
            const int integral = p - s;
            // Decimals are given up for integer digits, but not below 6, or below the scale itself
            // if that is smaller. (38,10) * (38,10) asks for 77 digits with 20 decimals and ends
            // as (38,6).
            s = std::max(kMax - integral, std::min(s, 6));
            p = kMax;
        }
        break;
    case DecimalOp::Mod:
        s = std::max(s1, s2);
        // A remainder is smaller than the divisor and no larger than the dividend, so the shorter
        // integer part is enough.
        p = std::min(int1, int2) + s;
        break;
    }
    t.name = QStringLiteral("numeric");
    t.precision = std::clamp(p, 1, kMax);
    t.scale = std::clamp(s, 0, t.precision);
    return t;
}

// The type that holds values of both sides. Unlike addition it needs no carry digit: (5,2) and
// (7,4) give (7,4). At the cap of 38 the scale is kept and integer digits are lost.
TypeSpec DecimalUnionType(const TypeSpec &l, const TypeSpec &r)
{
    using namespace tsql_decimal_cpp;
    if (!isExactName(l.name) && !isExactName(r.name))
        return DecimalResultType(DecimalOp::Add, l, r);
    int p1, s1, p2, s2;
    ExactShape(l, p1, s1);
    ExactShape(r, p2, s2);
    TypeSpec t;
    t.name = QStringLiteral("numeric");
    t.scale = std::max(s1, s2);
    t.precision = std::min(kMax, t.scale + std::max(p1 - s1, p2 - s2));
    if (t.scale > t.precision)
        t.scale = t.precision;
    return t;
}

int DecimalCompare(const Decimal &a, const Decimal &b)
{
    using namespace tsql_decimal_cpp;
    if (a.scale == b.scale)
        return a.units < b.units ? -1 : a.units > b.units ? 1 : 0;
    const bool na = a.units < 0, nb = b.units < 0;
    if (na != nb)
        return na ? -1 : 1;
    const int s = std::max(a.scale, b.scale);
    U256 ma{0, magnitude(a.units)}, mb{0, magnitude(b.units)};
    // For scales within 0..38 a 128-bit magnitude times at most 10^38 stays below 2^256, so the
    // result needs no check. 1.5 against 1.50 becomes 150 against 150.
    mulPow10(ma, s - a.scale);
    mulPow10(mb, s - b.scale);
    const int c = cmp(ma, mb);
    // Of two negative values the one with the larger magnitude is the smaller.
    return na ? -c : c;
}

// Returns 0 or a server error number: 8134 for a zero divisor, 8115 for a value that does not fit.
// After 8115 out may already have been written, so it must not be used.
int DecimalCompute(DecimalOp op, const Decimal &a, const Decimal &b, const TypeSpec &result, Decimal &out)
{
    using namespace tsql_decimal_cpp;
    const bool money = isMoneyName(result.name);
    const int rs = money ? 4 : result.scale;
    const bool na = a.units < 0, nb = b.units < 0;
    U256 ma{0, magnitude(a.units)}, mb{0, magnitude(b.units)};
    bool negative = false;
    U256 mag;
    int scale = 0;
    bool truncate = false;
    switch (op) {
    case DecimalOp::Add:
    case DecimalOp::Sub: {
        scale = std::max(a.scale, b.scale);
        mulPow10(ma, scale - a.scale);
        mulPow10(mb, scale - b.scale);
        // Subtraction is addition with b's sign turned. For 2 - 5 the signs then differ, the
        // smaller magnitude is taken from the larger, and the result 3 takes the sign of the
        // larger, giving -3.
        const bool nbEff = op == DecimalOp::Sub ? !nb : nb;
        if (na == nbEff) {
            mag = add(ma, mb);
            negative = na;
        } else if (cmp(ma, mb) >= 0) {
            mag = sub(ma, mb);
            negative = na;
        } else {
            mag = sub(mb, ma);
            negative = nbEff;
        }
        break;
    }
    case DecimalOp::Mul:
        mag = mul(ma.lo, mb.lo);
        scale = a.scale + b.scale;
        negative = na != nb;
        break;
    case DecimalOp::Div: {
        if (b.units == 0)
            return 8134;
        // trunc(a / b * 10^q), one digit more for money's rounding
        const int q = money ? rs + 1 : rs;
        // The power of ten that makes the integer quotient come out at scale q. 10 / 3 at scale 6
        // becomes 10000000 / 3 = 3333333, which is 3.333333.
        const int k = q + b.scale - a.scale;
        if (k >= 0) {
            if (!mulPow10(ma, k))
                return 8115;
        } else {
            // Cutting the dividend before dividing gives the same truncated quotient as
            // multiplying the divisor would.
            ma = divPow10(ma, -k);
        }
        U128 rem = 0;
        mag = divmod(ma, mb.lo, rem);
        scale = q;
        // Decimal quotients are cut, money is rounded from its extra digit: 2 / 3 gives 66666 at
        // scale 5, then 0.6667.
        truncate = !money;
        negative = na != nb;
        break;
    }
    case DecimalOp::Mod: {
        if (b.units == 0)
            return 8134;
        scale = std::max(a.scale, b.scale);
        mulPow10(ma, scale - a.scale);
        mulPow10(mb, scale - b.scale);
        // Aligning the scales can enlarge the divisor past what divmod accepts, so it is tested
        // before the call.
        if (mb.hi != 0 || (mb.lo >> 126) != 0)
            return 8115;
        U128 rem = 0;
        divmod(ma, mb.lo, rem);
        mag = U256{0, rem};
        // The remainder takes the dividend's sign: -7 % 3 is -1.
        negative = na;
        break;
    }
    }
    if (mag.hi == 0 && mag.lo == 0)
        negative = false;
    if (!narrow(negative, mag, scale, rs, truncate, out))
        return 8115;
    // narrow tests only the 38 digits common to all results; the limits of the result type itself
    // are tested here, on the rounded value.
    if (money ? !FitsMoney(out, result.name == QLatin1String("smallmoney")) : !FitsPrecision(out, result.precision))
        return 8115;
    if (out.units == 0)
        out.units = 0;
    return 0;
}

} // namespace TSql
