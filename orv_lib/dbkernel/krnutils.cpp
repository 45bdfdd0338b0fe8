/*
 * Provides the small services the kernel code shares: raising its errors, showing messages,
 * converting texts, numbers, dates and colours, filling parameters and fields, building permission
 * statements, and handling files and commands. The functions mostly stand alone, but text and
 * number conversions read the program-wide FormatSettings, so their results follow its separators
 * unless a decimal character is passed in. Two replaceable functions, the server clock and the key
 * state query, are held as shared state and set through SetServerNowFunc and SetKeyDownQuery.
 * Until they are set, server time comes from the local clock and no key counts as pressed.
 */
#include "krnutils.h"

#include "orv_lib/common/appfactory.h"
#include "orv_lib/common/inifiles.h"
#include "orv_lib/common/lc.h"
#include "orv_lib/common/lcconst.h"
#include "orv_lib/common/orvclientdataset.h"
#include "orv_lib/common/shellprocs.h"
#include "orv_lib/dbkernel/sqltext.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

#include <sys/vfs.h>

#include <cmath>

namespace krnutils_cpp {

// Created on first use, so a setter may be called while other units are still initialising their
// statics.
TServerNowFunc &serverNow()
{
    static TServerNowFunc f;
    return f;
}

TKeyDownQuery &keyDown()
{
    static TKeyDownQuery f;
    return f;
}

int dialog(const QString &text, TMsgDlgType type, const TMsgDlgButtons &buttons, int defaultIndex,
           const QString &key)
{
    return OrvMessageDlgBtns(text, type, buttons, defaultIndex, key);
}

// A constant that comes back as its own name counts as undefined. That case and an exception from
// the lookup both give def, so callers get a displayable text either way.
QString systemConst(const QString &name, const QString &def)
{
    try {
        const QString s = GetOrvLocalData()->System->GetConstByName(name);
        return s == name ? def : s;
    } catch (const std::exception &) {
        return def;
    }
}

// Passes command output on to a string list it does not own; the list must outlive the sink.
class LineSink : public IOrvCommandLineSink
{
public:
    explicit LineSink(TStrings *out) : out_(out) {}
    void Line(const QString &line) override { out_->Add(line); }

private:
    TStrings *out_;
};

QString roundFixed(double x, int digits)
{
    // 18 significant digits as the fixed format keeps them, then the
    // decimals asked for.
    const double nudged = x > 0 ? x + 0.00001 / std::pow(10.0, std::max(0, digits - 2))
                                : x - 0.00001 / std::pow(10.0, std::max(0, digits - 2));
    return QString::number(nudged, 'f', digits);
}

// name is base, or base followed by "." and any extension (ignoring case).
bool hasBaseName(const QString &name, const QString &base)
{
    if (name.compare(base, Qt::CaseInsensitive) == 0)
        return true;
    // The dot must follow the base directly, so "report.tar.gz" matches "report" but "report2.txt"
    // does not.
    return name.size() > base.size() && name.at(base.size()) == QLatin1Char('.') &&
           name.left(base.size()).compare(base, Qt::CaseInsensitive) == 0;
}

} // namespace krnutils_cpp

// ---------------------------------------------------------------- errors

void RaiseDBKernelError(const QString &message) { throw EDBKernelError(message); }
void RaiseDBKernelUserAbort(const QString &message) { throw EDBKernelUserAbort(message); }
void RaiseDBKernelCriticalError(const QString &message) { throw EDBKernelCriticalError(message); }

// -------------------------------------------------------------- messages

void ShowErrorMessage(const QString &text, const QString &key)
{
    krnutils_cpp::dialog(text, mtError, {mbOK}, 0, key);
}

void ShowWarningMessage(const QString &text, const QString &key)
{
    krnutils_cpp::dialog(text, mtWarning, {mbOK}, 0, key);
}

void ShowInfoMessage(const QString &text, const QString &key)
{
    krnutils_cpp::dialog(text, mtInformation, {mbOK}, 0, key);
}

// Yes is the default button. An answer other than Yes, such as closing the dialog, counts as no.
bool AskYesNo(const QString &text, const QString &key)
{
    return krnutils_cpp::dialog(text, mtConfirmation, {mbYes, mbNo}, 0, key) == MsgDlgBtnModalResult(mbYes);
}

// The default index 1 selects No, so confirming takes a deliberate choice, unlike AskYesNo.
bool AskYesNoWarning(const QString &text, const QString &key)
{
    return krnutils_cpp::dialog(text, mtWarning, {mbYes, mbNo}, 1, key) == MsgDlgBtnModalResult(mbYes);
}

// ---------------------------------------------------- texts and numbers

void NormalizeDecimalPoint(QString &text, QChar decimalChar)
{
    const QChar from = decimalChar == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
    // Only the first foreign separator is replaced: with a comma wanted, "1.234.5" becomes
    // "1,234.5".
    const qsizetype i = text.indexOf(from);
    if (i >= 0)
        text[i] = decimalChar;
}

// Does the same as NormalizeDecimalPoint, but with the separator of FormatSettings: where that is
// a comma, "12.5" becomes "12,5".
void ApplyDecimalSeparator(QString &text)
{
    const QChar sep = FormatSettings().DecimalSeparator;
    const QChar foreign = sep == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
    const qsizetype i = text.indexOf(foreign);
    if (i >= 0)
        text[i] = sep;
}

double KrnStrToFloat(const QString &text, QChar decimalChar)
{
    QString s = text;
    NormalizeDecimalPoint(s, decimalChar);
    // The separator is changed in a local copy, so parsing accepts a point or a comma without
    // touching the program-wide settings. On failure the message quotes the text as it was passed
    // in.
    TFormatSettings fs = FormatSettings();
    fs.DecimalSeparator = decimalChar;
    double v = 0;
    if (!TryStrToFloat(s, v, fs))
        throw EConvertError(Format(QStringLiteral("'%s' is not a valid floating point value"), text));
    return v;
}

// Pads the decimals to the given count and adds a 1 behind them, which tips later rounding
// outwards. With digits = 2 and a point as separator, "1.5" becomes "1.501" and "1.005" becomes
// "1.0051". Text without the separator of FormatSettings comes back unchanged.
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

// The result is nudged but not yet rounded: "1.005" with two digits gives 1.0051, and the caller
// still has to round it. Empty text gives 0.
double KrnStrToFloatNudged(const QString &text, int digits)
{
    if (text.isEmpty())
        return 0;
    return StrToFloat(AppendRoundingDigit(text, digits));
}

double RoundTo2Decimals(double x) { return RoundToDecimals(2, x); }

// Going through text gives the double nearest to the rounded decimal number.
double RoundToDecimals(int digits, double x) { return krnutils_cpp::roundFixed(x, digits).toDouble(); }

// Replaces the list's content. Empty items are kept, so "a,,b" gives three entries, while blank
// text gives none.
void SplitToList(const QString &text, TStrings *list)
{
    list->Clear();
    const QString t = Trim(text);
    if (t.isEmpty())
        return;
    for (const QString &item : t.split(QLatin1Char(',')))
        list->Add(Trim(item));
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

// Unlike SplitToList this also splits at semicolons and drops empty names, so "a;;b" gives two
// entries.
QStringList SplitNameList(const QString &text)
{
    QStringList r;
    for (const QString &s : QString(text).replace(QLatin1Char(';'), QLatin1Char(',')).split(QLatin1Char(',')))
        if (!s.trimmed().isEmpty())
            r << s.trimmed();
    return r;
}

QString StripAccelerator(const QString &caption)
{
    QString s = caption;
    // Only the first ampersand goes: "&File" becomes "File", and "A && B" becomes "A & B".
    const qsizetype i = s.indexOf(QLatin1Char('&'));
    if (i >= 0)
        s.remove(i, 1);
    return s;
}

QString DoubleAmpersands(const QString &caption)
{
    QString s = caption;
    return s.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString DoubleQuotes(const QString &text)
{
    QString s = text;
    return s.replace(QLatin1Char('\''), QStringLiteral("''"));
}

void EscapeApostrophes(QString &text)
{
    if (text.contains(QLatin1Char('\'')))
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
}

// Puts a backslash before characters with a meaning in a pattern, so "a.b" becomes "a\.b". The
// hyphen is not among them, so the result fits outside a character class but not inside one.
QString EscapeRegExpr(const QString &text)
{
    static const QString special = QStringLiteral("$%()*+.?[\\]^{|}");
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        if (special.contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Takes the text between the first two percent signs: "x %NAME% y" gives "NAME". With fewer than
// two signs, or nothing between them, name is empty and the result is false; later pairs are not
// tried.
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

QString UpperCaseSqlVariables(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("@[A-Za-z0-9_]+\\W"));
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += AnsiUpperCase(m.captured());
        last = m.capturedEnd();
    }
    // The loop copies only up to the end of the last match, so the rest of the text is added here;
    // without a match this is the whole text.
    out += text.mid(last);
    return out;
}

// Text that is already long enough is returned whole, never cut: "7" padded with "0" to length 3
// gives "007".
QString LeftPad(QChar ch, const QString &text, int length)
{
    return text.size() >= length ? text : QString(length - text.size(), ch) + text;
}

int KrnMax(int a, int b) { return a > b ? a : b; }

QString KrnNewGuid() { return NewGuidHex32(); }

// -------------------------------------------------------------- Booleans

QString BoolToYesNoText(bool value)
{
    return value ? krnutils_cpp::systemConst(QStringLiteral("Yes"), QString::fromUtf8("Да"))
                 : krnutils_cpp::systemConst(QStringLiteral("No"), QString::fromUtf8("Нет"));
}

// The comparison respects letter case, so "True" is true but "true" is not, unless that is the
// configured Yes word. That word is accepted so that output of BoolToYesNoText can be read back.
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
            // The value is read before SetAsString replaces it with the letter.
            const bool b = p->AsBoolean();
            p->SetAsString(b ? QStringLiteral("T") : QStringLiteral("F"));
        }
    }
}

// ------------------------------------------------ dates and SQL literals

QString DateToOdbcLiteral(TDateTime date)
{
    // The hyphens are quoted in the format so that they are written literally. The time part is
    // left out: 5 March 2024 gives { d '2024-03-05' }.
    return QStringLiteral("{ d '") + FormatDateTime(QStringLiteral("yyyy\"-\"mm\"-\"dd"), date) +
           QStringLiteral("' }");
}

QString DateTimeToOdbcTs(bool withMilliseconds, TDateTime value)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    // Pads to two digits, so 7:08:09 with 45 ms gives 07:08:09.045, or 07:08:09 when milliseconds
    // are not wanted; they are cut off, not rounded.
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    const QString msText =
        withMilliseconds ? QLatin1Char('.') + QString::number(ms).rightJustified(3, QLatin1Char('0')) : QString();
    return QStringLiteral("{ts '%1-%2-%3 %4:%5:%6%7'}")
        .arg(QString::number(y).rightJustified(4, QLatin1Char(' ')), two(mo), two(d), two(h), two(mi), two(s),
             msText);
}

QString DateTimeToOdbcTsMs(TDateTime value) { return DateTimeToOdbcTs(true, value); }

void NormalizeDateSeparators(QString &text)
{
    // Text that already contains the configured separator is left alone. Otherwise the first of
    // slash, point and hyphen that occurs is replaced throughout: with a point configured,
    // "05/03/2024" becomes "05.03.2024". A second kind of separator in the same text stays.
    const QChar sep = FormatSettings().DateSeparator;
    if (text.contains(sep))
        return;
    for (QChar c : {QLatin1Char('/'), QLatin1Char('.'), QLatin1Char('-')})
        if (text.contains(c)) {
            text.replace(c, sep);
            return;
        }
}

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
    // Types not listed above end here, including dates and an invalid QVariant, so a null must be
    // set by the caller in another way.
    default:
        throw EDBKernelError(QStringLiteral("Invalid variant type."));
    }
}

void AssignParamFromField(TField *field, TParam *param)
{
    // Takes over the field's type and value first. For types other than the text types below, an
    // empty text or a failing conversion to text then counts as no value and clears the parameter;
    // empty strings in text fields are kept as they are.
    param->AssignField(field);
    const TFieldType t = param->DataType;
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
    // A null source clears the target without passing on its type, except that an unknown type
    // turns the target into a string parameter.
    target->Clear();
    if (source->DataType == ftUnknown)
        target->DataType = ftString;
}

TField *KrnFindField(TDataSet *dataSet, const QString &name)
{
    if (!dataSet)
        return nullptr;
    // A TOrvClientDataSet has its own fast lookup; other data sets use the standard search.
    if (auto *cds = dynamic_cast<TOrvClientDataSet *>(dataSet))
        return cds->FindFieldFast(name);
    return dataSet->FindField(name);
}

void SetFieldFromText(TField *field, const QString &text)
{
    switch (field->DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString: {
        QString s = text;
        EscapeApostrophes(s);
        field->SetAsString(s);
        break;
    }
    case ftBoolean: {
        // "TRUE" and "VRAI" in any letter case and "1" give true; other texts, the empty one
        // included, set the field to false rather than raising an error.
        const QString u = AnsiUpperCase(text);
        field->SetAsBoolean(u == QLatin1String("TRUE") || u == QLatin1String("VRAI") || text == QLatin1String("1"));
        break;
    }
    case ftFloat:
    case ftCurrency: {
        // Texts with a point or a comma are both accepted, because the separator is adapted to
        // FormatSettings before the field parses the text.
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

// Several data types share one field type, so converting back through FieldTypeToDataType loses
// detail: dtLangString becomes ftString and then dtString, and dtDate ends as dtDateTime.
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

// ----------------------------------------------------------- permissions

int ParsePermissionKind(const QString &kind)
{
    if (kind.isEmpty())
        throw EDBKernelError(QStringLiteral("Empty permission kind"));
    // Only the first letter counts, in either case, so "select" and "S" both give 0. The number
    // indexes the privileges table in BuildPermissionStatement, so the two orders must stay the
    // same.
    switch (AnsiUpperCase(kind).at(0).unicode()) {
    case 'S': return 0;
    case 'I': return 1;
    case 'U': return 2;
    case 'D': return 3;
    default: throw EDBKernelError(kind + QStringLiteral(" is invalid permission kind"));
    }
}

void BuildPermissionStatement(const QString &objectName, const QString &grantee, const QString &kind,
                              QString &statement, int serverKind, int mode)
{
    // Each word carries a leading space because the REVOKE text below is joined to it directly.
    static const char *const privileges[] = {" SELECT", " INSERT", " UPDATE", " DELETE"};
    const QString privilege = QString::fromLatin1(privileges[ParsePermissionKind(kind)]);
    // A negative mode denies, zero revokes and a positive one grants.
    const QString verb = mode < 0 ? QStringLiteral("DENY") : mode == 0 ? QStringLiteral("REVOKE")
                                                                       : QStringLiteral("GRANT");
    const QString object = SqlQualifiedName(objectName);
    if (serverKind == 2) {
        QString g = grantee;
        // A quote inside the grantee's name is doubled so that it does not end the quoted name
        // early.
        g.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        const QString quoted = QLatin1Char('"') + g + QLatin1Char('"');
        // For server kind 2 no DENY is written: negative and zero modes both become a REVOKE,
        // worded with "from" instead of "to".
        if (mode <= 0)
            statement = QStringLiteral("REVOKE") + privilege + QStringLiteral(" on ") + object +
                        QStringLiteral(" from ") + quoted;
        else
            statement = Format(QStringLiteral("%s %s on %s to %s"), verb, privilege, object, quoted);
        return;
    }
    statement = Format(QStringLiteral("%s %s on %s to %s"), verb, privilege, object, SqlName(grantee));
}

// ----------------------------------------------------------- server time

void SetServerNowFunc(const TServerNowFunc &fn) { krnutils_cpp::serverNow() = fn; }

TDateTime KrnGetServerDateTime(TDBAccess *access)
{
    // The access object is required even when no server function is set and the local clock
    // answers.
    if (!access)
        throw EDBKernelError(QStringLiteral("KrnGetServerDateTime: Not Assigned DBAccess."));
    const TServerNowFunc &fn = krnutils_cpp::serverNow();
    return fn ? fn(access) : Now();
}

TDateTime KrnServerNow(TDBAccess *access) { return DateTimeWithoutMilliseconds(KrnGetServerDateTime(access)); }

// The whole part of a TDateTime counts days, so dropping the fraction leaves midnight of the
// server's day.
TDateTime KrnServerToday(TDBAccess *access) { return std::floor(KrnServerNow(access)); }

// ------------------------------------------------- files and processes

QString KrnIncludeTrailingBackslash(const QString &path)
{
    return path.endsWith(QLatin1Char('\\')) ? path : path + QLatin1Char('\\');
}

void KrnCopyFile(const QString &source, const QString &target) { CopyFileOrRaise(source, target); }

void KrnCopyFolder(const QString &source, const QString &target) { CopyFolder(source, target); }

int DeleteFilesByBaseName(const QString &fileName)
{
    const QString local = orvwin::LocalPath(fileName);
    const QFileInfo fi(local);
    // Only the last extension is taken off, so "a.tar.gz" has the base "a.tar". A name such as
    // ".profile" has an empty base, and the whole name is used instead.
    const QString base = fi.completeBaseName().isEmpty() ? fi.fileName() : fi.completeBaseName();
    QDir dir = fi.dir();
    int found = 0;
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!krnutils_cpp::hasBaseName(f.fileName(), base))
            continue;
        // Counts the matching files, whether or not their removal succeeds.
        ++found;
        TIFileCash::DeleteFile(f.filePath());
        QFile::remove(f.filePath());
    }
    return found;
}

int CopyFilesByBaseName(const QString &sourceFolder, const QString &targetFolder, const QString &baseName,
                        const QString &exceptExtension, const QString &newBaseName)
{
    const QString src = IncludeTrailingPathDelimiter(sourceFolder);
    const QString dst = IncludeTrailingPathDelimiter(targetFolder);
    QDir dir(orvwin::LocalPath(src));
    int copied = 0;
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!krnutils_cpp::hasBaseName(f.fileName(), baseName))
            continue;
        // The extension is everything after the base name, its dot included.
        const QString ext = f.fileName().mid(baseName.size());
        // exceptExtension must include the dot and match in letter case. A file without an
        // extension has an empty ext, so it is left out when exceptExtension is empty.
        if (ext == exceptExtension)
            continue;
        // The whole rest of the name is carried over: with base "report" and new base "old",
        // "report.tar.gz" is copied to "old.tar.gz".
        KrnCopyFile(f.filePath(), orvwin::LocalPath(dst + newBaseName + ext));
        ++copied;
    }
    return copied;
}

int KrnRunCommand(const QString &commandLine, TStrings *output, const QString &folder)
{
    // Splits at spaces while keeping double-quoted parts together, so a program path that contains
    // spaces must be quoted.
    QStringList parts = QProcess::splitCommand(commandLine);
    if (parts.isEmpty())
        throw EOSError(QStringLiteral("Empty command line"));
    const QString program = parts.takeFirst();
    if (output) {
        // The sink lives only for this call and adds each line to the caller's list.
        krnutils_cpp::LineSink sink(output);
        return RunCommandLine(program, parts, &sink, folder);
    }
    return RunCommandLine(program, parts, nullptr, folder);
}

bool IsNetworkPath(const QString &fileName)
{
    // A path that starts with two slashes or backslashes is judged by its text alone, without
    // touching the file system.
    if (fileName.startsWith(QStringLiteral("\\\\")) || fileName.startsWith(QStringLiteral("//")))
        return true;
    // The drive's folder (or the file's own folder for a local name).
    QString root = fileName;
    if (fileName.size() >= 2 && fileName.at(1) == QLatin1Char(':'))
        root = fileName.left(2) + QLatin1Char('\\');
    QString local = orvwin::LocalPath(root);
    // Climbs to the nearest existing folder, so a file that is yet to be created is judged by
    // where it would lie. The loop ends with an empty name when a path is its own parent.
    while (!local.isEmpty() && !QFileInfo::exists(local))
        local = QFileInfo(local).path() == local ? QString() : QFileInfo(local).path();
    if (local.isEmpty())
        return false;
    struct statfs st;
    // When the file system cannot be queried, the path counts as local.
    if (statfs(QFile::encodeName(local).constData(), &st) != 0)
        return false;
    // NFS, SMB, CIFS, SMB2, AFS, Coda, NCP, 9P, FUSE network mounts.
    switch (static_cast<unsigned long>(st.f_type)) {
    case 0x6969UL:
    case 0x517BUL:
    case 0xFF534D42UL:
    case 0xFE534D42UL:
    case 0x5346414FUL:
    case 0x73757245UL:
    case 0x564CUL:
    case 0x01021997UL:
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------- controls and display

bool DataSourceHasDataSet(TDataSource *source) { return source && source->DataSet(); }

void SetKeyDownQuery(const TKeyDownQuery &fn) { krnutils_cpp::keyDown() = fn; }

bool IsKeyDown(int virtualKey)
{
    const TKeyDownQuery &fn = krnutils_cpp::keyDown();
    return fn && fn(virtualKey);
}

void SplitColor(TColor color, quint8 &r, quint8 &g, quint8 &b, quint8 &a)
{
    // Red is in the lowest byte and alpha in the highest: 0x00336699 gives r = 0x99, g = 0x66, b =
    // 0x33 and a = 0.
    r = quint8(color & 0xFF);
    g = quint8((color >> 8) & 0xFF);
    b = quint8((color >> 16) & 0xFF);
    a = quint8((color >> 24) & 0xFF);
}

TColor MakeColor(quint8 r, quint8 g, quint8 b, quint8 a)
{
    // Reverses SplitColor. The unsigned factors keep a full alpha of 255 within 32 bits, where a
    // signed product would overflow.
    return TColor(r) + TColor(g) * 256u + TColor(b) * 65536u + TColor(a) * 16777216u;
}

TColor ContrastTextColor(TColor color)
{
    quint8 r, g, b, a;
    SplitColor(color, r, g, b, a);
    // Weighs the channels by perceived brightness and ignores alpha. Pure green gives about 182,
    // above 160, so the text is black; pure red gives about 54, so it is white. Exactly 160 still
    // gives white.
    return 0.213 * r + 0.715 * g + 0.072 * b > 160 ? 0u : 0xFFFFFFu;
}

// ------------------------------------------------------------ audit fields

bool IsKernelAuditField(const QString &name)
{
    static const char *const names[] = {"KRN_CREATE_DATE",        "KRN_CREATE_USER_ID",     "KRN_MODIFY_DATE",
                                        "KRN_MODIFY_USER_ID",     "KRN_CREATE_DATABASE_ID", "KRN_MODIFY_DATABASE_ID",
                                        "KRN_GUID"};
    // The whole name must match, ignoring case, so a qualified name such as "T.KRN_GUID" is not
    // recognised.
    for (const char *n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
