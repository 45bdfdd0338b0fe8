/*
 * Converts values as they pass between texts, numbers, dates, query parameters, data set fields
 * and column types, in free functions that build on one another. Number and date texts are first
 * brought to the expected separator and then parsed or handed to a field; rounding goes the other
 * way, through a decimal text and back. Several of these functions read the global
 * FormatSettings() at each call, so their result follows the locale settings in force at that
 * moment. Field lookups may yield null, and the small field readers accept it.
 */
#include "orv_lib/dbkernel/base/krnconvert.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QRegularExpression>

#include <cmath>

namespace krnconvert_cpp {

// A result equal to the name itself counts as "not defined" and gives the default, as does any
// standard exception on the way, so callers get a usable text even when the local data cannot be
// reached.
QString systemConst(const QString &name, const QString &def)
{
    try {
        const QString s = GetOrvLocalData()->System->GetConstByName(name);
        return s == name ? def : s;
    } catch (const std::exception &) {
        return def;
    }
}

// Moves x away from zero by a small step before formatting, so that decimal ties stored slightly
// low still round outward. With digits 2 the step is 0.00001: 1.005, held in binary as
// 1.00499999..., becomes 1.00501 and prints as "1.01". From three digits on the step shrinks
// tenfold per digit, staying well below the last decimal kept.
QString roundFixed(double x, int digits)
{
    // 18 significant digits as the fixed format keeps them, then the
    // decimals asked for.
    const double nudged = x > 0 ? x + 0.00001 / std::pow(10.0, std::max(0, digits - 2))
                                : x - 0.00001 / std::pow(10.0, std::max(0, digits - 2));
    return QString::number(nudged, 'f', digits);
}

} // namespace krnconvert_cpp

// ---------------------------------------------------- texts and numbers

void NormalizeDecimalPoint(QString &text, QChar decimalChar)
{
    const QChar from = decimalChar == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
    const qsizetype i = text.indexOf(from);
    if (i >= 0)
        text[i] = decimalChar;
}

// Only the first "." or "," is exchanged, so the text must carry no thousands separators: with ","
// as separator "1.5" becomes "1,5", but "1.234,5" becomes "1,234,5".
void ApplyDecimalSeparator(QString &text)
{
    const QChar sep = FormatSettings().DecimalSeparator;
    const QChar foreign = sep == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
    const qsizetype i = text.indexOf(foreign);
    if (i >= 0)
        text[i] = sep;
}

// Parses with a private copy of the format settings, so the caller's decimal character holds for
// this call only and the global settings stay as they are. The text is normalized in a copy too,
// which lets the error message quote the input as it was given.
double KrnStrToFloat(const QString &text, QChar decimalChar)
{
    QString s = text;
    NormalizeDecimalPoint(s, decimalChar);
    TFormatSettings fs = FormatSettings();
    fs.DecimalSeparator = decimalChar;
    double v = 0;
    if (!TryStrToFloat(s, v, fs))
        throw EConvertError(Format(QStringLiteral("'%s' is not a valid floating point value"), text));
    return v;
}

// Pads the decimals with zeros up to digits and then adds a "1" behind them. With "." as separator
// and digits 2, "1.5" becomes "1.501" and "2.345" becomes "2.3451". Empty text stays empty, and
// text without the locale's separator comes back unchanged, since a digit added to "7" would make
// it 71.
QString AppendRoundingDigit(const QString &text, int digits)
{
    if (text.isEmpty())
        return QString();
    const qsizetype p = text.indexOf(FormatSettings().DecimalSeparator);
    if (p < 0)
        return text;
    QString s = text;
    while (s.size() - p - 1 < digits)
        s += QLatin1Char('0');
    return s + QLatin1Char('1');
}

// The extra digit lifts a tie just off the half: "2.345" with digits 2 is read as 2.3451, which
// later rounds to 2.35 whatever the binary error. The text must already use the locale's
// separator; empty text counts as 0.
double KrnStrToFloatNudged(const QString &text, int digits)
{
    if (text.isEmpty())
        return 0;
    return StrToFloat(AppendRoundingDigit(text, digits));
}

double RoundTo2Decimals(double x) { return RoundToDecimals(2, x); }

double RoundToDecimals(int digits, double x) { return krnconvert_cpp::roundFixed(x, digits).toDouble(); }

void SplitToList(const QString &text, TStrings *list)
{
    list->Clear();
    for (const QString &item : SplitNameList(text, TNameSeparators::Comma, TNameEmpties::Keep))
        list->Add(item);
}

QString CommasToSemicolons(const QString &text)
{
    QString s = text;
    return s.replace(QLatin1Char(','), QLatin1Char(';'));
}

QString SemicolonsToCommas(const QString &text)
{
    QString s = text;
    return s.replace(QLatin1Char(';'), QLatin1Char(','));
}

// Removes just the first "&": "&File" becomes "File", while a doubled one, as in "A&&B", leaves a
// single "&" behind.
QString StripAccelerator(const QString &caption)
{
    QString s = caption;
    const qsizetype i = s.indexOf(QLatin1Char('&'));
    if (i >= 0)
        s.remove(i, 1);
    return s;
}

// Makes ampersands literal in a caption, where a single one would mark the accelerator key: "R&D"
// becomes "R&&D".
QString DoubleAmpersands(const QString &caption)
{
    QString s = caption;
    return s.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString EscapeRegExpr(const QString &text)
{
    static const QString special = QStringLiteral("$%()*+.?[\\]^{|}");
    QString out;
    // Twice the length is the upper bound, reached when every character needs its backslash, so
    // the loop does not reallocate.
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        if (special.contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Takes the text between the first two "%" signs: "a%KEY%b" gives "KEY". Later pairs are not
// tried, so "%%KEY%" finds an empty name and returns false. On false, name is left empty rather
// than keeping its former value.
bool ExtractPercentName(const QString &text, QString &name)
{
    name.clear();
    const qsizetype a = text.indexOf(QLatin1Char('%'));
    if (a >= 0) {
        const qsizetype b = text.indexOf(QLatin1Char('%'), a + 1);
        if (b >= 0)
            name = text.mid(a + 1, b - a - 1);
    }
    return !name.isEmpty();
}

QString EncodeFilterConstants(const QString &name) { return name; }

namespace krnconvert_cpp {

// ASCII only, on purpose for the callers: case can then be changed by plain arithmetic without
// altering the length, and a letter of another alphabet ends the name.
bool sqlNameChar(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// The text copied piece by piece: a character after a name that is not
// ASCII goes upper-cased with the name, which may change its length.
QString upperCaseSqlVariablesCopied(const QString &text)
{
    const auto nameChar = [](QChar c) { return sqlNameChar(c.unicode()); };
    const qsizetype n = text.size();
    qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at < 0)
        return text;
    QString out;
    out.reserve(n);
    // Start of the text not yet copied to out. It moves only when a name has been written, so
    // stretches that are skipped go out unchanged with the next piece or with the tail.
    qsizetype last = 0;
    while (at >= 0) {
        qsizetype end = at + 1;
        while (end < n && nameChar(text[end]))
            ++end;
        if (end == at + 1 || end == n) {
            at = text.indexOf(QLatin1Char('@'), at + 1);
            continue;
        }
        // The character after the name, a surrogate pair whole.
        ++end;
        // Keeps both halves of a pair together; cut in two, the character could not be upper-cased
        // and its second half would land in the next piece.
        if (text[end - 1].isHighSurrogate() && end < n && text[end].isLowSurrogate())
            ++end;
        out += QStringView(text).mid(last, at - last);
        // The name is ASCII; so mostly is the character after it, which then
        // goes as the name does, without a copy of its own.
        if (text[end - 1].unicode() < 128) {
            for (qsizetype i = at; i < end; ++i) {
                const char16_t c = text[i].unicode();
                out += QChar(c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c);
            }
        } else {
            out += AnsiUpperCase(text.mid(at, end - at));
        }
        last = end;
        at = text.indexOf(QLatin1Char('@'), end);
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace krnconvert_cpp

// Each "@" followed by letters A-Z, digits or "_" and one character that is
// none of them is upper-cased with that character; the search goes on after
// it (a name that ends the text is left as it is).
QString UpperCaseSqlVariables(const QString &text)
{
    using krnconvert_cpp::sqlNameChar;
    // The character that ends a name is consumed with it, even when it is another "@": in "@a@b "
    // the second "@" closes the first name, and the result is "@A@b ".
    const qsizetype n = text.size();
    qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at < 0)
        return text;
    // Names followed by an ASCII character keep their length: they are
    // upper-cased in place, in one copy of the text.
    QString out = text;
    // Reads go through the original text and writes through out. The two share one buffer until
    // out.data() detaches out at the first letter to change, so text with nothing to change is
    // returned without a copy, and the read pointer stays valid after the detach.
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    char16_t *to = nullptr;
    while (at >= 0) {
        qsizetype end = at + 1;
        while (end < n && sqlNameChar(in[end]))
            ++end;
        // A bare "@" moves the search on by one character, so in "@@rowcount " the second "@"
        // starts the name and the result is "@@ROWCOUNT ".
        if (end == at + 1 || end == n) {
            at = text.indexOf(QLatin1Char('@'), at + 1);
            continue;
        }
        // Upper-casing such a character may change the length, which the in-place way cannot take.
        // Whatever was already changed in out is dropped and the work starts again from the
        // untouched text.
        if (in[end] >= 128)
            return krnconvert_cpp::upperCaseSqlVariablesCopied(text);
        ++end; // the character after the name goes with it
        for (qsizetype i = at + 1; i < end; ++i) {
            if (in[i] >= u'a' && in[i] <= u'z') {
                if (!to)
                    to = reinterpret_cast<char16_t *>(out.data());
                to[i] = char16_t(in[i] - u'a' + u'A');
            }
        }
        at = text.indexOf(QLatin1Char('@'), end);
    }
    return out;
}

// Text already long enough is returned whole, never cut: "7" padded with "0" to 3 gives "007", and
// "1234" stays "1234".
QString LeftPad(QChar ch, const QString &text, int length)
{
    return text.size() >= length ? text : QString(length - text.size(), ch) + text;
}

int KrnMax(int a, int b) { return a > b ? a : b; }

QString KrnNewGuid() { return NewGuidHex32(); }

// -------------------------------------------------------------- Booleans

QString BoolToYesNoText(bool value)
{
    return value ? krnconvert_cpp::systemConst(QStringLiteral("Yes"), QString::fromUtf8("Да"))
                 : krnconvert_cpp::systemConst(QStringLiteral("No"), QString::fromUtf8("Нет"));
}

// Accepts "1", "True" and the yes text that BoolToYesNoText currently gives, all case-sensitive,
// after trimming. Anything else, empty text included, is false. The constant is looked up only
// when the first two comparisons fail.
bool KrnTextToBool(const QString &text)
{
    const QString t = Trim(text);
    return t == QLatin1String("1") || t == QLatin1String("True") || t == BoolToYesNoText(true);
}

void BooleanParamsToLetters(TParams &params)
{
    for (int i = 0; i < params.Count(); ++i) {
        TParam *p = params.Items(i);
        if (p->DataType == ftBoolean) {
            // Read before the next call replaces the value with its letter.
            const bool b = p->AsBoolean();
            p->SetAsString(b ? QStringLiteral("T") : QStringLiteral("F"));
        }
    }
}

// ------------------------------------------------ dates and SQL literals

QString DateToOdbcLiteral(TDateTime date)
{
    // The dashes are quoted in the format, so they come out literally and the locale's date
    // separator does not enter the literal. The time of day is left out.
    return QStringLiteral("{ d '") + FormatDateTime(QStringLiteral("yyyy\"-\"mm\"-\"dd"), date) +
           QStringLiteral("' }");
}

QString DateTimeToOdbcTs(bool withMilliseconds, TDateTime value)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    // Padding to three digits keeps the fraction right: 45 ms must give ".045", since ".45" would
    // mean 450 ms.
    const QString msText =
        withMilliseconds ? QLatin1Char('.') + QString::number(ms).rightJustified(3, QLatin1Char('0')) : QString();
    return QStringLiteral("{ts '%1-%2-%3 %4:%5:%6%7'}")
        .arg(QString::number(y).rightJustified(4, QLatin1Char(' ')), two(mo), two(d), two(h), two(mi), two(s),
             msText);
}

QString DateTimeToOdbcTsMs(TDateTime value) { return DateTimeToOdbcTs(true, value); }

// Leaves the text alone once it holds the locale's separator anywhere. Otherwise the first of "/",
// "." and "-" that occurs is replaced throughout, and just that one: with ".", "31/12/2000"
// becomes "31.12.2000". The order of day, month and year is not touched.
void NormalizeDateSeparators(QString &text)
{
    const QChar sep = FormatSettings().DateSeparator;
    if (text.contains(sep))
        return;
    for (QChar c : {QLatin1Char('/'), QLatin1Char('.'), QLatin1Char('-')})
        if (text.contains(c)) {
            text.replace(c, sep);
            return;
        }
}

// Cuts the milliseconds off instead of rounding: 10:00:00.999 becomes 10:00:00.
TDateTime DateTimeWithoutMilliseconds(TDateTime value)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    return EncodeDateTime(y, mo, d, h, mi, s, 0);
}

// -------------------------------------------------- parameters and fields

void SetParamFromVarRec(TParam *param, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        param->SetAsInteger(value.toInt());
        break;
    case QMetaType::Bool:
        param->SetAsBoolean(value.toBool());
        break;
    case QMetaType::QChar:
        param->SetAsString(QString(value.toChar()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        param->SetAsFloat(value.toDouble());
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        param->SetAsString(value.toString());
        break;
    // An empty QVariant ends here as well, so it cannot be used to set a parameter to NULL.
    default:
        throw EDBKernelError(QStringLiteral("Invalid variant type."));
    }
}

void AssignParamFromField(TField *field, TParam *param)
{
    param->AssignField(field);
    const TFieldType t = param->DataType;
    // String parameters leave before the test for empty text, so an empty string stays a value
    // distinct from NULL. For the other types an empty or unreadable text turns the parameter into
    // NULL.
    if (t == ftString || t == ftFixedChar || t == ftWideString)
        return;
    QString text;
    try {
        text = field->AsString();
    } catch (const std::exception &) {
        param->Clear();
        return;
    }
    if (text.isEmpty())
        param->Clear();
}

// Copies type and value when the source has both. A source of unknown type counts as NULL even if
// it holds a value, and for a NULL of known type the source's type is not passed on.
void CopyParamValue(const TParam *source, TParam *target)
{
    if (!source->IsNull() && source->DataType != ftUnknown) {
        if (source->DataType == ftString)
            target->SetAsString(source->AsString());
        else if (source->DataType == ftMemo) {
            target->DataType = ftMemo;
            target->SetValue(source->AsString());
        } else {
            target->DataType = source->DataType;
            target->SetValue(source->Value());
        }
        return;
    }
    target->Clear();
    if (source->DataType == ftUnknown)
        target->DataType = ftString;
}

// A null data set gives a null field, which FieldText, FieldInt and FieldFlag accept, so the
// result can go to them unchecked.
TField *KrnFindField(TDataSet *dataSet, const QString &name)
{
    if (!dataSet)
        return nullptr;
    if (auto *cds = dynamic_cast<TOrvClientDataSet *>(dataSet))
        return cds->FindFieldFast(name);
    return dataSet->FindField(name);
}

QString FieldText(TField *field) { return field && !field->IsNull() ? field->AsString() : QString(); }

int FieldInt(TField *field) { return field && !field->IsNull() ? field->AsInteger() : 0; }

bool FieldFlag(TField *field)
{
    if (!field || field->IsNull())
        return false;
    // Trimmed because fixed-width columns may pad the letter with blanks.
    const QString s = field->AsString().trimmed();
    return s == QLatin1String("1") || s.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0 ||
           s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           s.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
}

void SetFieldFromText(TField *field, const QString &text)
{
    switch (field->DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString: {
        // Apostrophes go into the value doubled: a convention of this
        // routine's texts, not SQL quoting (statements quote through SqlStr).
        QString s = text;
        s.replace(QLatin1Char('\''), QStringLiteral("''"));
        field->SetAsString(s);
        break;
    }
    case ftBoolean: {
        const QString u = AnsiUpperCase(text);
        // Whatever is not one of these three texts, empty text included, stores false, not NULL.
        field->SetAsBoolean(u == QLatin1String("TRUE") || u == QLatin1String("VRAI") || text == QLatin1String("1"));
        break;
    }
    case ftFloat:
    case ftCurrency: {
        QString s = text;
        ApplyDecimalSeparator(s);
        field->SetAsString(s);
        break;
    }
    case ftDate:
    case ftDateTime: {
        QString s = text;
        NormalizeDateSeparators(s);
        field->SetText(s);
        break;
    }
    default:
        field->SetAsString(text);
    }
}

TDataType FieldTypeToDataType(TFieldType fieldType)
{
    switch (fieldType) {
    case ftString:
    case ftFixedChar: return dtString;
    case ftSmallint:
    case ftInteger:
    case ftWord: return dtInteger;
    case ftBoolean: return dtBoolean;
    case ftFloat: return dtNumeric;
    case ftCurrency: return dtMoney;
    case ftDate:
    case ftTime:
    case ftDateTime: return dtDateTime;
    case ftAutoInc: return dtAutoinc;
    case ftBlob: return dtBlob;
    case ftMemo: return dtMemo;
    case ftGraphic: return dtGraphic;
    default: return dtUnknown;
    }
}

// Not the exact inverse of FieldTypeToDataType, as several types share one target: ftWord goes to
// dtInteger and returns as ftInteger, ftAutoInc also returns as ftInteger, and ftDate returns as
// ftDateTime. Numbers outside the cases give ftUnknown.
TFieldType DataTypeToFieldType(int dataType)
{
    switch (dataType) {
    case dtString:
    case dtLangString: return ftString;
    case dtDateTime:
    case dtDate:
    case dtTime: return ftDateTime;
    case dtMoney: return ftCurrency;
    case dtNumeric:
    case dtCours:
    case dtTaux: return ftFloat;
    case dtMemo:
    case dtLangMemo:
    case dtFmtMemo: return ftMemo;
    case dtBlob: return ftBlob;
    case dtBoolean:
    case dtBit: return ftBoolean;
    case dtGraphic: return ftGraphic;
    case dtInteger:
    case dtAutoinc:
    case dtDurationMinutes: return ftInteger;
    default: return ftUnknown;
    }
}

// ------------------------------------------------- controls and display

bool DataSourceHasDataSet(TDataSource *source) { return source && source->DataSet(); }

// Red sits in the lowest byte and alpha in the highest: 0x00102030 splits into r 0x30, g 0x20, b
// 0x10 and a 0. MakeColor puts the same bytes together again.
void SplitColor(TColor color, quint8 &r, quint8 &g, quint8 &b, quint8 &a)
{
    r = quint8(color & 0xFF);
    g = quint8((color >> 8) & 0xFF);
    b = quint8((color >> 16) & 0xFF);
    a = quint8((color >> 24) & 0xFF);
}

TColor MakeColor(quint8 r, quint8 g, quint8 b, quint8 a)
{
    // The unsigned factors matter for the top byte: 255 * 16777216 does not fit a signed 32-bit
    // integer.
    return TColor(r) + TColor(g) * 256u + TColor(b) * 65536u + TColor(a) * 16777216u;
}

// Weighs the channels by perceived brightness; the weights add up to 1, so the sum runs from 0 to
// 255. Pure green gives about 182 and gets black text, pure red about 54 and gets white. Alpha is
// ignored.
TColor ContrastTextColor(TColor color)
{
    quint8 r, g, b, a;
    SplitColor(color, r, g, b, a);
    return 0.213 * r + 0.715 * g + 0.072 * b > 160 ? 0u : 0xFFFFFFu;
}
