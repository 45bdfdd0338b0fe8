#include "sysutils.h"

#include "cp1251.h"

#include <algorithm>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <cstdio>

TObject::~TObject() = default;

QString TObject::ClassName() const
{
    QString n = QString::fromLatin1(typeid(*this).name());
    // Itanium mangling: "<len><name>" or "N...E" for nested names.  The
    // registered names are set explicitly by the classes that need them;
    // this is only the fallback.
    qsizetype i = 0;
    QString last;
    while (i < n.size()) {
        if (!n[i].isDigit()) {
            ++i;
            continue;
        }
        int len = 0;
        while (i < n.size() && n[i].isDigit())
            len = len * 10 + n[i++].digitValue();
        last = n.mid(i, len);
        i += len;
    }
    return last.isEmpty() ? n : last;
}

Exception::Exception(const QString &message) : message_(message), utf8_(message.toUtf8()) {}

Exception::~Exception() = default;

const char *Exception::what() const noexcept { return utf8_.constData(); }

void Exception::SetMessage(const QString &m)
{
    message_ = m;
    utf8_ = m.toUtf8();
}

void Abort() { throw EAbort(QStringLiteral("Operation aborted")); }

// ------------------------------------------------------------ locale values

TFormatSettings::TFormatSettings()
{
    ShortMonthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                       QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                       QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                       QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    LongMonthNames = {QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                      QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
                      QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
                      QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    ShortDayNames = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                     QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")};
    LongDayNames = {QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                    QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                    QStringLiteral("Saturday")};
}

namespace sysutils_cpp {

// Turns a Qt date pattern ("dd.MM.yyyy", "HH:mm:ss") into the runtime's
// letters ("dd.mm.yyyy", "hh:nn:ss").
QString fromQtPattern(const QString &p, bool time)
{
    QString r;
    for (qsizetype i = 0; i < p.size(); ++i) {
        QChar c = p[i];
        if (c == QLatin1Char('\'')) {
            qsizetype j = p.indexOf(QLatin1Char('\''), i + 1);
            if (j < 0)
                j = p.size();
            r += QLatin1Char('"') + p.mid(i + 1, j - i - 1) + QLatin1Char('"');
            i = j;
            continue;
        }
        if (c == QLatin1Char('M'))
            r += QLatin1Char('m');
        else if (time && c == QLatin1Char('m'))
            r += QLatin1Char('n');
        else if (c == QLatin1Char('H'))
            r += QLatin1Char('h');
        else if (c == QLatin1Char('a') || c == QLatin1Char('A'))
            r += QStringLiteral("ampm");
        else
            r += c;
    }
    return r;
}

} // namespace sysutils_cpp

TFormatSettings TFormatSettings::FromLocale(const QLocale &l)
{
    TFormatSettings fs;
    fs.DecimalSeparator = l.decimalPoint().isEmpty() ? QLatin1Char('.') : l.decimalPoint().at(0);
    fs.ThousandSeparator = l.groupSeparator().isEmpty() ? QLatin1Char(',') : l.groupSeparator().at(0);
    QString sd = l.dateFormat(QLocale::ShortFormat);
    fs.ShortDateFormat = sysutils_cpp::fromQtPattern(sd, false);
    // Two-digit years are widened: the programs always show four digits.
    if (!fs.ShortDateFormat.contains(QStringLiteral("yyyy")))
        fs.ShortDateFormat.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    fs.LongDateFormat = sysutils_cpp::fromQtPattern(l.dateFormat(QLocale::LongFormat), false);
    fs.ShortTimeFormat = sysutils_cpp::fromQtPattern(l.timeFormat(QLocale::ShortFormat), true);
    fs.LongTimeFormat = sysutils_cpp::fromQtPattern(l.timeFormat(QLocale::ShortFormat), true);
    if (!fs.LongTimeFormat.contains(QLatin1Char('s')))
        fs.LongTimeFormat += QStringLiteral(":ss");
    for (QChar c : sd) {
        if (!c.isLetter() && c != QLatin1Char('\'')) {
            fs.DateSeparator = c;
            break;
        }
    }
    fs.TimeSeparator = QLatin1Char(':');
    fs.TimeAMString = l.amText();
    fs.TimePMString = l.pmText();
    fs.CurrencyString = l.currencySymbol();
    for (int m = 1; m <= 12; ++m) {
        fs.ShortMonthNames[m - 1] = l.monthName(m, QLocale::ShortFormat);
        fs.LongMonthNames[m - 1] = l.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        int qd = d == 0 ? 7 : d; // Qt: Monday = 1 ... Sunday = 7
        fs.ShortDayNames[d] = l.dayName(qd, QLocale::ShortFormat);
        fs.LongDayNames[d] = l.dayName(qd, QLocale::LongFormat);
    }
    return fs;
}

TFormatSettings &FormatSettings()
{
    static TFormatSettings fs = TFormatSettings::FromLocale(QLocale());
    return fs;
}

// ------------------------------------------------------------------ Format

namespace sysutils_cpp {

[[noreturn]] void invalidFormat(const QString &format)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

bool isIntegral(const QVariant &v)
{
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
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float || isIntegral(v);
}

QString withSeparator(QString s, const TFormatSettings &fs)
{
    qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        s[dot] = fs.DecimalSeparator;
    return s;
}

QString groupThousands(const QString &intPart, const TFormatSettings &fs)
{
    QString r;
    int n = 0;
    for (qsizetype i = intPart.size() - 1; i >= 0; --i) {
        r.prepend(intPart[i]);
        if (++n % 3 == 0 && i > 0 && intPart[i - 1].isDigit())
            r.prepend(fs.ThousandSeparator);
    }
    return r;
}

// The decimal digits of |v| as the runtime sees them: 18 significant
// digits, then rounded half away from zero where a format cuts them.
// digits holds the significant digits, exp the power of ten of the first.
void decimalDigits(double v, QString &digits, int &exp)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17e", std::fabs(v));
    QString s = QString::fromLatin1(buf);
    qsizetype e = s.indexOf(QLatin1Char('e'));
    digits = s.left(e);
    digits.remove(QLatin1Char('.'));
    exp = s.mid(e + 1).toInt();
    if (v == 0) {
        digits = QStringLiteral("0");
        exp = 0;
    }
}

// Keeps the first keep digits, rounding half up; exp grows on a carry.
// keep <= 0 rounds to nothing (or one digit "1" of the next power).
void roundDigits(QString &digits, int keep, int &exp)
{
    if (keep >= digits.size())
        return;
    if (keep < 0) {
        digits = QStringLiteral("0");
        return;
    }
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
    roundDigits(digits, exp + 1 + prec, exp);
    bool zero = true;
    for (QChar c : digits)
        if (c != QLatin1Char('0'))
            zero = false;
    // Place the digits: the first one stands for 10^exp.
    QString ip, fp;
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
    while (digits.size() < prec)
        digits += QLatin1Char('0');
    QString mant = digits.left(1);
    if (prec > 1)
        mant += QLatin1Char('.') + digits.mid(1, prec - 1);
    QString ed = QString::number(std::abs(exp));
    while (ed.size() < expDigits)
        ed.prepend(QLatin1Char('0'));
    return (v < 0 ? QStringLiteral("-") : QString()) + mant + QLatin1Char('E') + (exp < 0 ? QLatin1Char('-') : QLatin1Char('+')) + ed;
}

// The general format: fixed notation unless the exponent is below -5 or
// not below prec; prec significant digits, trailing zeros removed.
QString general(double v, int prec, int expDigits, bool plusSign)
{
    if (prec <= 0 || prec > 18)
        prec = 15;
    if (v == 0)
        return QStringLiteral("0");
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString digits;
    int exp = 0;
    decimalDigits(v, digits, exp);
    roundDigits(digits, prec, exp);
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    QString sign = v < 0 ? QStringLiteral("-") : QString();
    if (exp >= -5 && exp < prec) {
        QString r;
        if (exp < 0) {
            r = QStringLiteral("0.") + QString(-exp - 1, QLatin1Char('0')) + digits;
        } else {
            QString ip = digits.left(exp + 1);
            while (ip.size() < exp + 1)
                ip += QLatin1Char('0');
            QString fp = digits.mid(exp + 1);
            r = fp.isEmpty() ? ip : ip + QLatin1Char('.') + fp;
        }
        return sign + r;
    }
    QString mant = digits.left(1);
    if (digits.size() > 1)
        mant += QLatin1Char('.') + digits.mid(1);
    QString ed = QString::number(std::abs(exp));
    while (ed.size() < expDigits)
        ed.prepend(QLatin1Char('0'));
    QString es = exp < 0 ? QStringLiteral("-") : (plusSign ? QStringLiteral("+") : QString());
    return sign + mant + QLatin1Char('E') + es + ed;
}

} // namespace sysutils_cpp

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
    using namespace sysutils_cpp;
    QString out;
    int argIndex = 0;
    const qsizetype n = format.size();
    qsizetype i = 0;
    auto readNumber = [&](int &value) -> bool {
        if (i < n && format[i] == QLatin1Char('*')) {
            ++i;
            if (argIndex >= args.size())
                throw EConvertError(QStringLiteral("No argument for format '%1'").arg(format));
            const QVariant &a = args[argIndex++];
            if (!isIntegral(a))
                invalidFormat(format);
            value = int(std::clamp<qint64>(a.toLongLong(), -kFormatNumberLimit, kFormatNumberLimit));
            return true;
        }
        bool any = false;
        value = 0;
        while (i < n && format[i].isDigit()) {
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
        qsizetype save = i;
        while (i < n && format[i].isDigit())
            num = std::min(num * 10 + format[i++].digitValue(), kFormatNumberLimit);
        if (i > save && i < n && format[i] == QLatin1Char(':')) {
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
                digits = neg ? QString::number(-(quint64)v) : QString::number(v);
            }
            while (prec > 0 && digits.size() < prec)
                digits.prepend(QLatin1Char('0'));
            text = neg ? QLatin1Char('-') + digits : digits;
            break;
        }
        case 'x': {
            if (!isIntegral(arg))
                invalidFormat(format);
            quint64 v = arg.toULongLong();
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
                QString f = fixed(std::abs(v), dec);
                qsizetype dot = f.indexOf(QLatin1Char('.'));
                QString ip = dot < 0 ? f : f.left(dot);
                QString fp = dot < 0 ? QString() : f.mid(dot + 1);
                QString body = groupThousands(ip, fs);
                if (!fp.isEmpty())
                    body += fs.DecimalSeparator + fp;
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
            if (prec >= 0 && text.size() > prec)
                text.truncate(prec);
            break;
        }
        default:
            invalidFormat(format);
        }
        if (width > 0 && text.size() < width)
            text = left ? text.leftJustified(width, QLatin1Char(' ')) : text.rightJustified(width, QLatin1Char(' '));
        out += text;
    }
    return out;
}

// --------------------------------------------------------- text and numbers

QString IntToStr(qint64 v) { return QString::number(v); }

QString IntToHex(quint64 v, int digits)
{
    QString s = QString::number(v, 16).toUpper();
    while (s.size() < digits)
        s.prepend(QLatin1Char('0'));
    return s;
}

bool TryStrToInt64(const QString &s, qint64 &v)
{
    QString t = s.trimmed();
    if (t.isEmpty())
        return false;
    bool neg = false;
    qsizetype i = 0;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
        neg = t[0] == QLatin1Char('-');
        ++i;
    }
    bool ok = false;
    qint64 r;
    QString rest = t.mid(i);
    if (rest.startsWith(QLatin1Char('$')))
        r = static_cast<qint64>(rest.mid(1).toULongLong(&ok, 16));
    else if (rest.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        r = static_cast<qint64>(rest.mid(2).toULongLong(&ok, 16));
    else {
        for (QChar c : rest)
            if (!c.isDigit() || c.unicode() > '9')
                return false;
        r = rest.toLongLong(&ok, 10);
    }
    if (!ok)
        return false;
    v = neg ? -r : r;
    return true;
}

bool TryStrToInt(const QString &s, int &v)
{
    qint64 r = 0;
    if (!TryStrToInt64(s, r) || r < INT_MIN || r > INT_MAX)
        return false;
    v = static_cast<int>(r);
    return true;
}

qint64 StrToInt64(const QString &s)
{
    qint64 v = 0;
    if (!TryStrToInt64(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

int StrToInt(const QString &s)
{
    int v = 0;
    if (!TryStrToInt(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

int StrToIntDef(const QString &s, int def)
{
    int v = 0;
    return TryStrToInt(s, v) ? v : def;
}

bool TryStrToFloat(const QString &s, double &v, const TFormatSettings &fs)
{
    QString t = s.trimmed();
    if (t.isEmpty())
        return false;
    // Only the locale's separator is accepted, as the runtime does.
    if (fs.DecimalSeparator != QLatin1Char('.')) {
        if (t.contains(QLatin1Char('.')))
            return false;
        t.replace(fs.DecimalSeparator, QLatin1Char('.'));
    }
    for (QChar c : t) {
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('+')
              || c == QLatin1Char('e') || c == QLatin1Char('E')))
            return false;
    }
    bool ok = false;
    double r = t.toDouble(&ok);
    if (!ok)
        return false;
    v = r;
    return true;
}

bool TryStrToFloat(const QString &s, double &v) { return TryStrToFloat(s, v, FormatSettings()); }

double StrToFloat(const QString &s)
{
    double v = 0;
    if (!TryStrToFloat(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return v;
}

double StrToFloatDef(const QString &s, double def)
{
    double v = 0;
    return TryStrToFloat(s, v) ? v : def;
}

QString FloatToStr(double v, const TFormatSettings &fs)
{
    return sysutils_cpp::withSeparator(sysutils_cpp::general(v, 15, 0, false), fs);
}

QString FloatToStr(double v) { return FloatToStr(v, FormatSettings()); }

QString FormatFloat(const QString &format, double v) { return FormatFloat(format, v, FormatSettings()); }

QString FormatFloat(const QString &format, double v, const TFormatSettings &fs)
{
    // Sections: positive;negative;zero.
    QStringList sections;
    {
        QString cur;
        QChar quote;
        for (QChar c : format) {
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
    if (v < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        sec = sections[1];
        negSection = true;
    }
    if (v == 0 && sections.size() > 2 && !sections[2].isEmpty())
        sec = sections[2];
    if (sec.isEmpty() && format.isEmpty())
        return FloatToStr(v, fs);

    // Analyse the placeholders outside quotes.
    int intZeros = 0, fracZeros = 0, fracHashes = 0;
    bool thousands = false, seenDot = false, firstDigit = false;
    qsizetype firstPh = -1, lastPh = -1;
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
            if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
                if (firstPh < 0)
                    firstPh = i;
                lastPh = i;
                if (seenDot) {
                    if (c == QLatin1Char('0'))
                        fracZeros = fracZeros + fracHashes + 1, fracHashes = 0;
                    else
                        ++fracHashes;
                } else if (c == QLatin1Char('0') || firstDigit) {
                    firstDigit = true;
                    ++intZeros;
                }
            } else if (c == QLatin1Char('.')) {
                if (!seenDot) {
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
    QString num = sysutils_cpp::fixed(std::abs(v), decimals);
    qsizetype dot = num.indexOf(QLatin1Char('.'));
    QString ip = dot < 0 ? num : num.left(dot);
    QString fp = dot < 0 ? QString() : num.mid(dot + 1);
    while (fp.size() > fracZeros && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    if (ip == QLatin1String("0") && intZeros == 0)
        ip.clear();
    while (ip.size() < intZeros)
        ip.prepend(QLatin1Char('0'));
    if (thousands)
        ip = sysutils_cpp::groupThousands(ip, fs);
    QString numText = ip;
    if (!fp.isEmpty())
        numText += fs.DecimalSeparator + fp;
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
        if (i >= firstPh && i <= lastPh && firstPh >= 0) {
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

bool StrToBool(const QString &s)
{
    QString t = s.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    qint64 v = 0;
    if (TryStrToInt64(t, v))
        return v != 0;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
}

QString BoolToStr(bool b, bool useBoolStrs)
{
    if (useBoolStrs)
        return b ? QStringLiteral("True") : QStringLiteral("False");
    return b ? QStringLiteral("-1") : QStringLiteral("0");
}

QString Trim(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= ' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= ' ')
        --e;
    return s.mid(b, e - b);
}

QString TrimLeft(const QString &s)
{
    qsizetype b = 0;
    while (b < s.size() && s[b].unicode() <= ' ')
        ++b;
    return s.mid(b);
}

QString TrimRight(const QString &s)
{
    qsizetype e = s.size();
    while (e > 0 && s[e - 1].unicode() <= ' ')
        --e;
    return s.left(e);
}

QString UpperCase(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(ushort(c.unicode() - 32));
    return r;
}

QString LowerCase(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(ushort(c.unicode() + 32));
    return r;
}

QString AnsiUpperCase(const QString &s) { return Cp1251::upper(s); }
QString AnsiLowerCase(const QString &s) { return Cp1251::lower(s); }

int CompareStr(const QString &a, const QString &b) { return Cp1251::compare(a, b, false); }

int CompareText(const QString &a, const QString &b) { return Cp1251::compare(UpperCase(a), UpperCase(b), false); }

bool SameText(const QString &a, const QString &b) { return CompareText(a, b) == 0; }

int AnsiCompareStr(const QString &a, const QString &b) { return Cp1251::compare(a, b, false); }

int AnsiCompareText(const QString &a, const QString &b) { return Cp1251::compare(a, b, true); }

bool AnsiSameText(const QString &a, const QString &b) { return Cp1251::compare(a, b, true) == 0; }

int Pos(const QString &sub, const QString &s, int offset)
{
    if (sub.isEmpty() || offset < 1)
        return 0;
    qsizetype i = s.indexOf(sub, offset - 1);
    return i < 0 ? 0 : int(i + 1);
}

int AnsiPos(const QString &sub, const QString &s) { return Pos(sub, s, 1); }

QString Copy(const QString &s, int index, int count)
{
    if (index < 1)
        index = 1;
    if (count <= 0 || index > s.size())
        return QString();
    return s.mid(index - 1, count);
}

void Delete(QString &s, int index, int count)
{
    if (index < 1 || index > s.size() || count <= 0)
        return;
    s.remove(index - 1, count);
}

void Insert(const QString &sub, QString &s, int index)
{
    if (index < 1)
        index = 1;
    if (index > s.size() + 1)
        index = int(s.size() + 1);
    s.insert(index - 1, sub);
}

QString StringOfChar(QChar c, int count) { return count > 0 ? QString(count, c) : QString(); }

QString QuotedStr(const QString &s) { return AnsiQuotedStr(s, QLatin1Char('\'')); }

QString AnsiQuotedStr(const QString &s, QChar quote)
{
    QString r = s;
    r.replace(quote, QString(2, quote));
    return quote + r + quote;
}

QString AnsiExtractQuotedStr(const QString &s, qsizetype &pos, QChar quote)
{
    if (pos >= s.size() || s[pos] != quote)
        return QString();
    QString r;
    ++pos;
    while (pos < s.size()) {
        if (s[pos] == quote) {
            if (pos + 1 < s.size() && s[pos + 1] == quote) {
                r += quote;
                pos += 2;
                continue;
            }
            ++pos;
            return r;
        }
        r += s[pos++];
    }
    return r;
}

QString AnsiDequotedStr(const QString &s, QChar quote)
{
    qsizetype pos = 0;
    if (s.isEmpty() || s[0] != quote)
        return s;
    QString r = AnsiExtractQuotedStr(s, pos, quote);
    // Not a properly quoted whole: the text itself.
    if (pos != s.size() || s.size() < 2 || s.back() != quote)
        return s;
    return r;
}

QString StringReplace(const QString &s, const QString &oldPattern, const QString &newPattern, int flags)
{
    if (oldPattern.isEmpty())
        return s;
    Qt::CaseSensitivity cs = (flags & rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (flags & rfReplaceAll) {
        QString r = s;
        return r.replace(oldPattern, newPattern, cs);
    }
    qsizetype i = s.indexOf(oldPattern, 0, cs);
    if (i < 0)
        return s;
    QString r = s;
    r.replace(i, oldPattern.size(), newPattern);
    return r;
}

namespace sysutils_cpp {
bool isDelim(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }
qsizetype lastDelim(const QString &s, bool withDrive)
{
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        if (isDelim(s[i]) || (withDrive && s[i] == QLatin1Char(':')))
            return i;
    return -1;
}
} // namespace sysutils_cpp

QString IncludeTrailingPathDelimiter(const QString &s)
{
    if (!s.isEmpty() && sysutils_cpp::isDelim(s.back()))
        return s;
    QChar d = s.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    return s + d;
}

QString ExcludeTrailingPathDelimiter(const QString &s)
{
    QString r = s;
    if (!r.isEmpty() && sysutils_cpp::isDelim(r.back()))
        r.chop(1);
    return r;
}

QString ExtractFilePath(const QString &s) { return s.left(sysutils_cpp::lastDelim(s, true) + 1); }

QString ExtractFileDir(const QString &s)
{
    qsizetype i = sysutils_cpp::lastDelim(s, true);
    if (i > 0 && sysutils_cpp::isDelim(s[i]) && s[i - 1] != QLatin1Char(':') && !sysutils_cpp::isDelim(s[i - 1]))
        return s.left(i);
    return s.left(i + 1);
}

QString ExtractFileName(const QString &s) { return s.mid(sysutils_cpp::lastDelim(s, true) + 1); }

QString ExtractFileExt(const QString &s)
{
    qsizetype d = sysutils_cpp::lastDelim(s, true);
    qsizetype i = s.lastIndexOf(QLatin1Char('.'));
    return (i > d) ? s.mid(i) : QString();
}

QString ChangeFileExt(const QString &s, const QString &ext)
{
    qsizetype d = sysutils_cpp::lastDelim(s, true);
    qsizetype i = s.lastIndexOf(QLatin1Char('.'));
    return ((i > d) ? s.left(i) : s) + ext;
}
