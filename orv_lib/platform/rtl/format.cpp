// Format with its specifiers, FloatToStr and FormatFloat, and the number
// texts they share (fixed, scientific and general notation, separators).
#include "orv_lib/platform/rtl/sysutils.h"

#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <cmath>

// ------------------------------------------------------------------ Format

// The 18 significant digits of |v| worked out on its exact binary value
// in 128-bit integers, for the values most texts show (from 1e-5 up to
// 2^53); false for others and for a value exactly half-way between two
// texts, which go through the library's conversion.
bool SignificantDigits18(double v, quint64 &Digits, int &Exp10)
{
    // The bit pattern is split into its exponent and 53-bit mantissa, so the work below is exact
    // integer arithmetic. For 1.0 biased is 1023, e2 is 1, shift is 52 and mantissa is 2^52.
    const quint64 bits = std::bit_cast<quint64>(v);
    const int biased = int((bits >> 52) & 0x7FF);
    // A zero exponent field also covers the value 0, whose hidden bit must not be added.
    if (biased == 0)
        return false; // subnormal
    const quint64 mantissa = (bits & ((quint64(1) << 52) - 1)) | (quint64(1) << 52);
    const int e2 = biased - 1022; // |v| lies in [2^(e2-1), 2^e2)
    const int shift = 53 - e2;    // |v| = mantissa * 2^-shift
    // From 2^52 up shift is 0 or less, while half below needs shift - 1 to be at least 0.
    // Infinities and NaN, with biased at 2047, leave here too.
    if (shift <= 0)
        return false;
    // The table ends at 10^22 because the mantissa is below 2^53 and 10^22 below 2^74, which keeps
    // the product within 127 bits. A further power could overflow 128 bits.
    static const auto powers = [] {
        std::array<unsigned __int128, 23> p{};
        p[0] = 1;
        for (size_t i = 1; i < p.size(); ++i)
            p[i] = p[i - 1] * 10;
        return p;
    }();
    // |v| lies in [2^(e2-1), 2^e2): its power of ten is floor((e2-1) log10 2)
    // or one more.
    int e10 = ((e2 - 1) * 78913) >> 18;
    constexpr quint64 lo = 100000000000000000ull, hi = 1000000000000000000ull; // 10^17, 10^18
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Scaling by 10^k should leave an integer part of exactly 18 digits. A k above 22 means an
        // estimate below -5, which has no entry in the table.
        const int k = 17 - e10;
        if (k < 0 || k > 22)
            return false;
        const unsigned __int128 product = (unsigned __int128)mantissa * powers[size_t(k)];
        const unsigned __int128 whole = product >> shift;
        if (whole < lo) {
            --e10;
            continue;
        }
        if (whole >= hi) {
            ++e10;
            continue;
        }
        // The bits shifted out are compared with one half to round to nearest. An exact tie does
        // occur: 1 + 2^-18 is 1.000003814697265625, 19 digits ending in 5, and is left to the
        // caller's fallback.
        const unsigned __int128 rest = product - (whole << shift);
        const unsigned __int128 half = (unsigned __int128)1 << (shift - 1);
        if (rest == half)
            return false;
        quint64 q = quint64(whole) + (rest > half ? 1 : 0);
        // Rounding up 999999999999999999 gives 10^18, one digit too many, so it becomes 10^17 with
        // the exponent raised by one.
        if (q == hi) {
            q = lo;
            ++e10;
        }
        Digits = q;
        Exp10 = e10;
        return true;
    }
    return false;
}

namespace format_cpp {

[[noreturn]] void invalidFormat(const QString &format)
{
    // Raised for an unsuitable argument as well as for a bad specifier. As it does not return,
    // callers go on after their type check without an else branch.
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

bool isIntegral(const QVariant &v)
{
    // Booleans and the narrow character types count as integers, so they pass for d, u and x and
    // also as a width or precision given by '*'.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isFloat(const QVariant &v)
{
    // Integers are accepted too, so an int can be shown with f, e, g, n or m.
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float || isIntegral(v);
}

QString withSeparator(QString s, const TFormatSettings &fs)
{
    // The notation functions build their text with '.', and the settings are applied here as the
    // last step. The text must not be grouped yet, since a '.' used as thousand separator would be
    // found first. INF and NAN pass unchanged.
    qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        s[dot] = fs.DecimalSeparator;
    return s;
}

QString groupThousands(const QString &intPart, const TFormatSettings &fs)
{
    QString r;
    int n = 0;
    // Counting runs from the right, and a separator goes in only when another digit stands to the
    // left. So 123456 gets no leading separator, and a minus sign is not cut off from its first
    // digit.
    for (qsizetype i = intPart.size() - 1; i >= 0; --i) {
        r.prepend(intPart[i]);
        if (++n % 3 == 0 && i > 0 && intPart[i - 1].isDigit())
            r.prepend(fs.ThousandSeparator);
    }
    return r;
}

// The decimal digits of |v| as the runtime sees them: 18 significant
// digits, then rounded half away from zero where a format cuts them.
// digits receives the significant digits (n of them, no terminator), exp
// the power of ten of the first.
bool decimalDigitsExact(double v, char (&digits)[24], int &exp)
{
    // On success all 18 places are filled, trailing zeros included. On failure digits is
    // untouched, and the caller has to fill it another way.
    quint64 q = 0;
    if (!SignificantDigits18(v, q, exp))
        return false;
    // Two halves of nine digits each.
    quint32 low = quint32(q % 1000000000u), high = quint32(q / 1000000000u);
    // Both halves are below 10^9 and so fit 32 bits. Filling a fixed number of places from the
    // back keeps zeros at the start of the low half.
    for (int i = 17; i >= 9; --i, low /= 10)
        digits[i] = char('0' + low % 10);
    for (int i = 8; i >= 0; --i, high /= 10)
        digits[i] = char('0' + high % 10);
    return true;
}

void decimalDigits(double v, char (&digits)[24], int &n, int &exp)
{
    // Zero yields the single digit '0' with exponent 0, other finite values 18 digits. The sign is
    // dropped, so each notation adds its own. The array's 24 places leave room for the extra digit
    // that a rounding carry adds in generalFixed.
    n = 0;
    exp = 0;
    if (v == 0) {
        digits[n++] = '0';
        return;
    }
    // The integer path is tried first; whatever it declines goes to to_chars, where 17 decimals
    // after the leading digit again make 18 significant digits.
    if (std::isfinite(v) && decimalDigitsExact(v, digits, exp)) {
        n = 18;
        return;
    }
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
    const char *p = buf;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.')
            digits[n++] = *p;
    // from_chars does not accept a leading '+', so that is skipped, while a '-' is left for it to
    // read.
    if (p < res.ptr)
        std::from_chars(p + (p[1] == '+' ? 2 : 1), res.ptr, exp);
}

void decimalDigits(double v, QString &digits, int &exp)
{
    // The QString form serves the callers that round with roundDigits; generalFixed stays on the
    // character array.
    char d[24];
    int n;
    decimalDigits(v, d, n, exp);
    digits = QString::fromLatin1(d, n);
}

// Keeps the first keep digits, rounding half up; exp grows on a carry.
// keep <= 0 rounds to nothing (or one digit "1" of the next power).
void roundDigits(QString &digits, int keep, int &exp)
{
    // With no digits beyond the cut there is nothing to round. The text may then be shorter than
    // keep, so callers fill the missing places with zeros.
    if (keep >= digits.size())
        return;
    if (keep < 0) {
        digits = QStringLiteral("0");
        return;
    }
    // With keep at 0 the first digit alone decides. For 0.75 shown without decimals the digits are
    // 75..., exp is -1 and keep is 0; '7' rounds up, giving "1" with exp 0.
    bool up = digits[keep].unicode() >= '5';
    digits.truncate(keep);
    if (!up) {
        if (digits.isEmpty())
            digits = QStringLiteral("0");
        return;
    }
    int i = keep - 1;
    while (i >= 0 && digits[i] == QLatin1Char('9')) {
        digits[i] = QLatin1Char('0');
        --i;
    }
    if (i >= 0) {
        digits[i] = QChar(ushort(digits[i].unicode() + 1));
    } else {
        // Here every kept digit was a 9, so the result has keep + 1 digits. 9.99 cut to two digits
        // goes from "99" to "100" with exp 1, and callers must allow for the extra digit.
        digits.prepend(QLatin1Char('1'));
        ++exp;
    }
}

// Fixed notation with prec decimals ("-" for negative non-zero results).
QString fixed(double v, int prec)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString digits;
    int exp = 0;
    decimalDigits(v, digits, exp);
    // exp + 1 digits stand before the point, so adding prec gives the number to keep. 1234.567
    // with two decimals has exp 3 and keeps 6 digits: 123456 followed by 7 becomes 123457, shown
    // as 1234.57.
    roundDigits(digits, exp + 1 + prec, exp);
    // The sign is decided on the rounded digits, so -0.001 with two decimals gives "0.00" and not
    // "-0.00".
    bool zero = true;
    for (QChar c : digits)
        if (c != QLatin1Char('0'))
            zero = false;
    // Place the digits: the first one stands for 10^exp.
    QString ip, fp;
    // An index before the first digit or past the last one stands for a zero. 0.05 with three
    // decimals has exp -2: the first decimal has index -1 and is '0', the next has index 0 and is
    // '5', giving 0.050.
    for (int p = std::max(exp, 0); p >= 0; --p) {
        int idx = exp - p;
        ip += (idx >= 0 && idx < digits.size()) ? digits[idx] : QLatin1Char('0');
    }
    for (int k = 1; k <= prec; ++k) {
        int idx = exp + k;
        fp += (idx >= 0 && idx < digits.size()) ? digits[idx] : QLatin1Char('0');
    }
    while (ip.size() > 1 && ip.startsWith(QLatin1Char('0')))
        ip.remove(0, 1);
    QString r = ip;
    if (prec > 0)
        r += QLatin1Char('.') + fp;
    return (v < 0 && !zero) ? QLatin1Char('-') + r : r;
}

// "-d.ddddE+ddd": prec significant digits, expDigits exponent digits.
QString scientific(double v, int prec, int expDigits)
{
    if (prec < 1)
        prec = 1;
    QString digits;
    int exp = 0;
    decimalDigits(v, digits, exp);
    roundDigits(digits, prec, exp);
    // Padding is needed for zero, which has a single digit. After a carry there is one digit too
    // many instead, and the mid call below leaves that last zero out.
    while (digits.size() < prec)
        digits += QLatin1Char('0');
    QString mant = digits.left(1);
    if (prec > 1)
        mant += QLatin1Char('.') + digits.mid(1, prec - 1);
    QString ed = QString::number(std::abs(exp));
    // expDigits is a minimum, so a longer exponent is shown in full.
    while (ed.size() < expDigits)
        ed.prepend(QLatin1Char('0'));
    return (v < 0 ? QStringLiteral("-") : QString()) + mant + QLatin1Char('E') + (exp < 0 ? QLatin1Char('-') : QLatin1Char('+')) + ed;
}

// The general format in fixed notation into out (at least 48 bytes),
// '.' as the decimal point: its length, or -1 when the general format of v
// is not fixed notation (then digits, n and exp hold its digits).
int generalFixed(double v, int prec, char *out, char (&digits)[24], int &n, int &exp)
{
    // Zero is answered before the sign is looked at, so -0.0 gives "0". No terminator is written;
    // the returned length marks the end.
    if (v == 0) {
        out[0] = '0';
        return 1;
    }
    // The digit outputs are left untouched for infinities and NaN, so a caller that uses them
    // after -1 must sort these values out first, as general does.
    if (!std::isfinite(v))
        return -1;
    decimalDigits(v, digits, n, exp);
    // Rounds half up like roundDigits, but in place and without allocating. It reads digits[prec]
    // and relies on prec being at least 1, which both callers ensure.
    if (prec < n) {
        const bool up = digits[prec] >= '5';
        n = prec;
        if (up) {
            int i = n - 1;
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                std::memmove(digits + 1, digits, size_t(n));
                digits[0] = '1';
                ++n;
                ++exp;
            }
        }
    }
    // At least one digit stays. The integer zeros lost here are put back from exp below.
    while (n > 1 && digits[n - 1] == '0')
        --n;
    // The test must follow the rounding, as a carry can move the exponent over the limit.
    // 999999999999999.9 with 15 digits becomes 1 with exp 15, so it leaves fixed notation and
    // general shows 1E15.
    if (exp < -5 || exp >= prec)
        return -1;
    int k = 0;
    if (v < 0)
        out[k++] = '-';
    if (exp < 0) {
        out[k++] = '0';
        out[k++] = '.';
        // For 0.00125 exp is -3, so two zeros follow the point before the digits 125.
        for (int z = 0; z < -exp - 1; ++z)
            out[k++] = '0';
        for (int d = 0; d < n; ++d)
            out[k++] = digits[d];
    } else {
        // Places past the last digit are the trailing zeros removed above: 1500 has digits 15 and
        // exp 3, and two zeros are added.
        for (int d = 0; d <= exp; ++d)
            out[k++] = d < n ? digits[d] : '0';
        if (n > exp + 1) {
            out[k++] = '.';
            for (int d = exp + 1; d < n; ++d)
                out[k++] = digits[d];
        }
    }
    return k;
}

// The general format: fixed notation unless the exponent is below -5 or
// not below prec; prec significant digits, trailing zeros removed.
QString general(double v, int prec, int expDigits, bool plusSign)
{
    // At most 18 digits are available, so a precision outside 1 to 18 falls back to 15; "%.0g"
    // therefore shows up to 15 digits.
    if (prec <= 0 || prec > 18)
        prec = 15;
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Worked on a character buffer: this runs for every number a data set
    // shows as text.
    char out[48];
    char digits[24];
    int n = 0, exp = 0;
    const int k = generalFixed(v, prec, out, digits, n, exp);
    if (k >= 0)
        return QString::fromLatin1(out, k);
    // generalFixed has already rounded and stripped the digits, so they are used as they are. 1e-7
    // reaches this point as the single digit 1 with exp -7 and becomes 1E-7.
    QString mant(1, QLatin1Char(digits[0]));
    if (n > 1)
        mant += QLatin1Char('.') + QString::fromLatin1(digits + 1, n - 1);
    QString ed = QString::number(std::abs(exp));
    while (ed.size() < expDigits)
        ed.prepend(QLatin1Char('0'));
    QString es = exp < 0 ? QStringLiteral("-") : (plusSign ? QStringLiteral("+") : QString());
    return (v < 0 ? QStringLiteral("-") : QString()) + mant + QLatin1Char('E') + es + ed;
}

} // namespace format_cpp

QString FormatArgs(const QString &format, const QVariantList &args)
{
    return FormatArgs(format, args, FormatSettings());
}

QString FormatArgs(const QString &format, const QVariantList &args, const TFormatSettings &fs)
{
    // Numbers in a format stop growing here (no overflow); widths and
    // precisions are capped at the second limit.
    constexpr int kFormatNumberLimit = 1 << 20;
    constexpr int kFormatWidthLimit = 4096;
    using namespace format_cpp;
    QString out;
    int argIndex = 0;
    const qsizetype n = format.size();
    qsizetype i = 0;
    // Reads a width or precision at i and returns false when neither digits nor '*' stand there. A
    // '*' uses up the next argument, so it has to precede the value to be shown.
    auto readNumber = [&](int &value) -> bool {
        if (i < n && format[i] == QLatin1Char('*')) {
            ++i;
            if (argIndex >= args.size())
                throw EConvertError(QStringLiteral("No argument for format '%1'").arg(format));
            const QVariant &a = args[argIndex++];
            if (!isIntegral(a))
                invalidFormat(format);
            // A negative number from '*' is kept. As a width it then means no padding, and as a
            // precision it counts as not given.
            value = int(std::clamp<qint64>(a.toLongLong(), -kFormatNumberLimit, kFormatNumberLimit));
            return true;
        }
        bool any = false;
        value = 0;
        while (i < n && format[i].isDigit()) {
            // Capping at every digit keeps the next step within int: at most 1048576 * 10 + 9.
            value = std::min(value * 10 + format[i].digitValue(), kFormatNumberLimit);
            ++i;
            any = true;
        }
        return any;
    };
    while (i < n) {
        QChar c = format[i];
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i < n && format[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // [index ":"] ["-"] [width] ["." prec] type
        int num = 0;
        bool left = false;
        int width = -1;
        int prec = -1;
        // Leading digits may be an argument index or a width, and only a ':' after them tells
        // which. Without it i goes back to save and readNumber reads the same digits as the width.
        qsizetype save = i;
        while (i < n && format[i].isDigit())
            num = std::min(num * 10 + format[i++].digitValue(), kFormatNumberLimit);
        if (i > save && i < n && format[i] == QLatin1Char(':')) {
            // The index also moves the running position, so "%1:s %s" shows arguments 1 and 2,
            // counted from 0.
            argIndex = num;
            ++i;
        } else if (i > save) {
            i = save;
        } else if (i < n && format[i] == QLatin1Char(':')) {
            argIndex = 0;
            ++i;
        }
        if (i < n && format[i] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        int w = 0;
        if (readNumber(w))
            width = w;
        if (i < n && format[i] == QLatin1Char('.')) {
            ++i;
            int p = 0;
            // The result is ignored on purpose of the syntax: a point without digits means
            // precision 0, so "%.f" shows no decimals, unlike "%f" with its default of 2.
            readNumber(p);
            prec = p;
        }
        // Format strings come from translated files: a width or precision
        // beyond any sensible text is capped rather than allocated.
        width = std::min(width, kFormatWidthLimit);
        prec = std::min(prec, kFormatWidthLimit);
        if (i >= n)
            invalidFormat(format);
        QChar type = format[i].toLower();
        ++i;
        if (argIndex >= args.size())
            throw EConvertError(QStringLiteral("No argument for format '%1'").arg(format));
        const QVariant &arg = args[argIndex++];
        QString text;
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            if (!isIntegral(arg))
                invalidFormat(format);
            bool neg = false;
            QString digits;
            // Unsigned 64-bit arguments are printed unsigned even under d, so large values do not
            // turn negative. Under u the other types are cut to 32 bits, so an int of -1 prints
            // 4294967295.
            if (type == QLatin1Char('u') || arg.typeId() == QMetaType::ULongLong
                || arg.typeId() == QMetaType::ULong) {
                quint64 v = arg.toULongLong();
                if (type == QLatin1Char('u') && arg.typeId() != QMetaType::ULongLong
                    && arg.typeId() != QMetaType::ULong)
                    v = static_cast<quint32>(arg.toLongLong());
                digits = QString::number(v);
            } else {
                qint64 v = arg.toLongLong();
                neg = v < 0;
                // Negating as unsigned also works for the smallest qint64, whose positive
                // counterpart does not fit the signed type.
                digits = neg ? QString::number(-(quint64)v) : QString::number(v);
            }
            // For integers the precision is a minimum digit count. The sign is added afterwards,
            // so "%.5d" of -42 gives -00042.
            while (prec > 0 && digits.size() < prec)
                digits.prepend(QLatin1Char('0'));
            text = neg ? QLatin1Char('-') + digits : digits;
            break;
        }
        case 'x': {
            if (!isIntegral(arg))
                invalidFormat(format);
            quint64 v = arg.toULongLong();
            // A negative int would otherwise be widened to 64 bits: -1 gives FFFFFFFF here and not
            // sixteen F's.
            if (arg.typeId() == QMetaType::Int)
                v = static_cast<quint32>(arg.toInt());
            text = QString::number(v, 16).toUpper();
            while (prec > 0 && text.size() < prec)
                text.prepend(QLatin1Char('0'));
            break;
        }
        case 'p': {
            text = QString::number(arg.toULongLong(), 16).toUpper().rightJustified(8, QLatin1Char('0'));
            break;
        }
        case 'f':
        case 'e':
        case 'g':
        case 'n':
        case 'm': {
            if (!isFloat(arg))
                invalidFormat(format);
            double v = arg.toDouble();
            if (type == QLatin1Char('f')) {
                text = withSeparator(fixed(v, prec < 0 ? 2 : std::min(prec, 18)), fs);
            } else if (type == QLatin1Char('e')) {
                text = withSeparator(scientific(v, prec < 0 ? 15 : std::min(prec, 18), 3), fs);
            } else if (type == QLatin1Char('g')) {
                text = withSeparator(general(v, prec < 0 ? 15 : prec, 0, false), fs);
            } else {
                int dec = prec < 0 ? (type == QLatin1Char('m') ? fs.CurrencyDecimals : 2) : std::min(prec, 18);
                // n and m format the absolute value and add the minus last, in front of the
                // currency text as well. With ',' and '.' as separators, "%n" turns -1234567.891
                // into -1,234,567.89.
                QString f = fixed(std::abs(v), dec);
                qsizetype dot = f.indexOf(QLatin1Char('.'));
                QString ip = dot < 0 ? f : f.left(dot);
                QString fp = dot < 0 ? QString() : f.mid(dot + 1);
                QString body = groupThousands(ip, fs);
                if (!fp.isEmpty())
                    body += fs.DecimalSeparator + fp;
                // Looking for a non-zero digit in the rounded text avoids a minus before 0.00.
                bool neg = v < 0 && f.contains(QRegularExpression(QStringLiteral("[1-9]")));
                if (type == QLatin1Char('n')) {
                    text = neg ? QLatin1Char('-') + body : body;
                } else {
                    switch (fs.CurrencyFormat) {
                    case 1: body = body + fs.CurrencyString; break;
                    case 2: body = fs.CurrencyString + QLatin1Char(' ') + body; break;
                    case 3: body = body + QLatin1Char(' ') + fs.CurrencyString; break;
                    default: body = fs.CurrencyString + body; break;
                    }
                    text = neg ? QLatin1Char('-') + body : body;
                }
            }
            break;
        }
        case 's': {
            // Byte arrays must be caught before the general conversion, because QVariant would
            // read their bytes as UTF-8. An invalid variant gives empty text, and numbers pass
            // through canConvert.
            if (arg.typeId() == QMetaType::QString)
                text = arg.toString();
            else if (arg.typeId() == QMetaType::QByteArray)
                text = Cp1251::decode(arg.toByteArray());
            else if (arg.typeId() == QMetaType::QChar)
                text = QString(arg.toChar());
            else if (arg.isNull() && !arg.isValid())
                text = QString();
            else if (arg.canConvert<QString>())
                text = arg.toString();
            else
                invalidFormat(format);
            // For text the precision is a maximum length: "%.3s" of abcdef gives abc.
            if (prec >= 0 && text.size() > prec)
                text.truncate(prec);
            break;
        }
        default:
            invalidFormat(format);
        }
        // The width only pads; longer text is kept whole. It comes after the precision step, so
        // the padding is not cut again.
        if (width > 0 && text.size() < width)
            text = left ? text.leftJustified(width, QLatin1Char(' ')) : text.rightJustified(width, QLatin1Char(' '));
        out += text;
    }
    return out;
}

// ---------------------------------------------------------- float texts

QString FloatToStr(double v, const TFormatSettings &fs)
{
    // Fifteen digits hide the binary remainder: 0.1 + 0.2 is shown as 0.3.
    return format_cpp::withSeparator(format_cpp::general(v, 15, 0, false), fs);
}

QString FloatToStr(double v) { return FloatToStr(v, FormatSettings()); }

int FloatToChars(double v, char (&out)[48])
{
    // Gives the same digits as FloatToStr, with '.' as the point whatever the settings and no
    // terminator. On -1 out holds no usable text and the caller needs another route, such as
    // FloatToStr.
    char digits[24];
    int n = 0, exp = 0;
    return format_cpp::generalFixed(v, 15, out, digits, n, exp);
}

QString FormatFloat(const QString &format, double v) { return FormatFloat(format, v, FormatSettings()); }

// Works in two passes over one chosen section: the first collects what the placeholders ask for,
// the second copies the literals and puts the finished number in place of the placeholders. Both
// passes must treat quotes alike, since positions found in the first are used in the second.
QString FormatFloat(const QString &format, double v, const TFormatSettings &fs)
{
    // Sections: positive;negative;zero.
    QStringList sections;
    {
        QString cur;
        QChar quote;
        for (QChar c : format) {
            // Quote marks stay in the section text so that the later passes still see what is
            // literal. A ';' between quotes does not split.
            if (!quote.isNull()) {
                cur += c;
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == QLatin1Char('"') || c == QLatin1Char('\''))
                quote = c;
            if (c == QLatin1Char(';')) {
                sections << cur;
                cur.clear();
                continue;
            }
            cur += c;
        }
        sections << cur;
    }
    QString sec = sections.value(0);
    bool negSection = false;
    // An own negative section supplies its own sign marks: "0;(0)" shows -5 as (5). When it is
    // empty, the first section is used with a minus.
    if (v < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        sec = sections[1];
        negSection = true;
    }
    // The value itself is tested and not its rounded text, so 0.001 stays with the first section
    // even if it shows as 0.0.
    if (v == 0 && sections.size() > 2 && !sections[2].isEmpty())
        sec = sections[2];
    if (sec.isEmpty() && format.isEmpty())
        return FloatToStr(v, fs);

    // Analyse the placeholders outside quotes.
    int intZeros = 0, fracZeros = 0, fracHashes = 0, intPlaces = 0;
    bool thousands = false, seenDot = false, firstDigit = false;
    qsizetype firstPh = -1, lastPh = -1;
    // Scientific notation: "E+", "E-", "e+" or "e-" after the digits, then
    // up to four '0's giving the least number of exponent digits.
    qsizetype expPos = -1, expEnd = -1;
    int expDigits = 0;
    bool expPlus = false;
    {
        QChar quote;
        for (qsizetype i = 0; i < sec.size(); ++i) {
            QChar c = sec[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
                continue;
            }
            // An E without a following sign is an ordinary literal. The zeros after the sign are
            // skipped here, as they would otherwise count as decimal placeholders.
            if (expPos < 0 && (c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < sec.size()
                && (sec[i + 1] == QLatin1Char('+') || sec[i + 1] == QLatin1Char('-'))) {
                expPos = i;
                expPlus = sec[i + 1] == QLatin1Char('+');
                expEnd = i + 2;
                while (expEnd < sec.size() && sec[expEnd] == QLatin1Char('0') && expDigits < 4)
                    ++expEnd, ++expDigits;
                i = expEnd - 1;
                continue;
            }
            if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
                if (!seenDot)
                    ++intPlaces;
                if (firstPh < 0)
                    firstPh = i;
                lastPh = i;
                if (seenDot) {
                    // A '0' makes the '#' places before it compulsory: "0.#0" ends with fracZeros
                    // 2 and fracHashes 0, while "0.0#" has one of each.
                    if (c == QLatin1Char('0'))
                        fracZeros = fracZeros + fracHashes + 1, fracHashes = 0;
                    else
                        ++fracHashes;
                } else if (c == QLatin1Char('0') || firstDigit) {
                    // After the first '0' a '#' counts as a required digit too: "0##" asks for
                    // three integer digits, "#,##0" for one.
                    firstDigit = true;
                    ++intZeros;
                }
            } else if (c == QLatin1Char('.')) {
                if (!seenDot) {
                    // The point belongs to the placeholder range, so the second pass does not copy
                    // it; the separator comes with the number text.
                    seenDot = true;
                    if (firstPh < 0)
                        firstPh = i;
                    lastPh = i;
                }
            } else if (c == QLatin1Char(',')) {
                thousands = true;
            }
        }
    }
    int decimals = fracZeros + fracHashes;
    QString expText;
    double mantissa = std::abs(v);
    if (expPos >= 0) {
        // The mantissa keeps as many integer digits as the format shows
        // (at least one); the exponent takes up the rest.
        const int lead = std::max(intPlaces, 1);
        QString digits;
        int exp = 0;
        // With "00.0E+0" and 12345, lead is 2 and decimals is 1. The digits are cut to 123 with
        // exp 4, so shownExp is 3 and the text is 12.3E+3.
        format_cpp::decimalDigits(mantissa, digits, exp);
        if (mantissa == 0) {
            // Makes shownExp 0 for a zero value, however many integer places the format has.
            exp = lead - 1;
        } else {
            format_cpp::roundDigits(digits, lead + decimals, exp);
        }
        const int shownExp = exp - (lead - 1);
        // Drops the extra digit after a carry: 9.996 under "0.00E+0" rounds to 1000 with exp 1 and
        // is shown as 1.00E+1.
        digits = digits.left(lead + decimals);
        while (digits.size() < lead + decimals)
            digits += QLatin1Char('0');
        QString m = digits.left(lead);
        if (decimals > 0)
            m += QLatin1Char('.') + digits.mid(lead);
        mantissa = std::abs(m.toDouble());
        QString ed = QString::number(std::abs(shownExp));
        while (ed.size() < expDigits)
            ed.prepend(QLatin1Char('0'));
        expText = sec[expPos] + (shownExp < 0 ? QStringLiteral("-") : (expPlus ? QStringLiteral("+") : QString())) + ed;
    }
    QString num = format_cpp::fixed(mantissa, decimals);
    qsizetype dot = num.indexOf(QLatin1Char('.'));
    QString ip = dot < 0 ? num : num.left(dot);
    QString fp = dot < 0 ? QString() : num.mid(dot + 1);
    // fixed gave the greatest number of decimals; zeros in the optional places go, so 1.5 under
    // "0.0##" shrinks from 1.500 to 1.5.
    while (fp.size() > fracZeros && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    // Without a required integer digit the lone zero is dropped: 0.5 under "#.##" gives .5.
    if (ip == QLatin1String("0") && intZeros == 0)
        ip.clear();
    // Padding comes before grouping so that added zeros are grouped too: 7 under "0,000" becomes
    // 0,007.
    while (ip.size() < intZeros)
        ip.prepend(QLatin1Char('0'));
    if (thousands)
        ip = format_cpp::groupThousands(ip, fs);
    QString numText = ip;
    if (!fp.isEmpty())
        numText += fs.DecimalSeparator + fp;
    // Judged on the rounded text, so a negative value that shows as zero has no minus.
    bool isNeg = v < 0 && !negSection && (numText.contains(QRegularExpression(QStringLiteral("[1-9]"))));

    QString out;
    QChar quote;
    for (qsizetype i = 0; i < sec.size(); ++i) {
        QChar c = sec[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        // Checked before the placeholder range, which would swallow the exponent if another
        // placeholder followed it. Without an exponent expPos is -1 and does not match.
        if (i == expPos) {
            out += expText;
            i = expEnd - 1;
            continue;
        }
        if (i >= firstPh && i <= lastPh && firstPh >= 0) {
            // The whole number goes out at the first placeholder and the rest of the range is
            // skipped. The minus stands right before the digits, so "$0" shows -5 as $-5.
            if (i == firstPh)
                out += (isNeg ? QStringLiteral("-") : QString()) + numText;
            continue;
        }
        if (c == QLatin1Char(','))
            continue;
        out += c;
    }
    if (firstPh < 0)
        return out;
    return out;
}
