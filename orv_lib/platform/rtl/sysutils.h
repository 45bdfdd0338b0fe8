#pragma once
// Runtime basics the framework is written against: the root object class,
// the exception family, Format with its specifiers and the locale values it
// and the date routines read.

#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <exception>
#include <functional>

class TObject
{
public:
    TObject() = default;
    TObject(const TObject &) = delete;
    TObject &operator=(const TObject &) = delete;
    virtual ~TObject();
    // Registered class name; defaults to the C++ type name without namespace.
    virtual QString ClassName() const;
};

using TNotifyEvent = std::function<void(TObject *Sender)>;

// ---------------------------------------------------------------- exceptions

class Exception : public std::exception
{
public:
    explicit Exception(const QString &message = QString());
    ~Exception() override;
    const char *what() const noexcept override;

    const QString &Message() const { return message_; }
    void SetMessage(const QString &m);
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    // Throws a copy of the most derived type.
    [[noreturn]] virtual void Raise() const { throw *this; }
    virtual Exception *Clone() const { return new Exception(*this); }

private:
    QString message_;
    QByteArray utf8_;
};

#define ORV_DECLARE_EXCEPTION(Name, Parent)                                                        \
    class Name : public Parent                                                                     \
    {                                                                                              \
    public:                                                                                        \
        using Parent::Parent;                                                                      \
        QString ClassName() const override { return QStringLiteral(#Name); }                       \
        [[noreturn]] void Raise() const override { throw *this; }                                 \
        Exception *Clone() const override { return new Name(*this); }                             \
    }

ORV_DECLARE_EXCEPTION(EAbort, Exception);
ORV_DECLARE_EXCEPTION(EConvertError, Exception);
ORV_DECLARE_EXCEPTION(EListError, Exception);
ORV_DECLARE_EXCEPTION(EStringListError, Exception);
ORV_DECLARE_EXCEPTION(EInvalidOperation, Exception);
ORV_DECLARE_EXCEPTION(EInvalidArgument, Exception);
ORV_DECLARE_EXCEPTION(EComponentError, Exception);
ORV_DECLARE_EXCEPTION(EFileStreamError, Exception);
ORV_DECLARE_EXCEPTION(EReadError, Exception);
ORV_DECLARE_EXCEPTION(EWriteError, Exception);
ORV_DECLARE_EXCEPTION(EAssertionFailed, Exception);
ORV_DECLARE_EXCEPTION(EParserError, Exception);

class EOSError : public Exception
{
public:
    explicit EOSError(const QString &message = QString(), int errorCode = 0)
        : Exception(message), ErrorCode(errorCode)
    {
    }
    QString ClassName() const override { return QStringLiteral("EOSError"); }
    [[noreturn]] void Raise() const override { throw *this; }
    Exception *Clone() const override { return new EOSError(*this); }
    int ErrorCode = 0;
};

// Throws EAbort, the silent exception.
[[noreturn]] void Abort();

// ------------------------------------------------------------ locale values

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QChar DateSeparator = QLatin1Char('.');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString LongDateFormat = QStringLiteral("d mmmm yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QString CurrencyString = QStringLiteral("$");
    int CurrencyFormat = 0;     // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int CurrencyDecimals = 2;
    QStringList ShortMonthNames; // 12 entries
    QStringList LongMonthNames;
    QStringList ShortDayNames;   // 7 entries, Sunday first
    QStringList LongDayNames;

    TFormatSettings();
    // Values of a Qt locale (used for the process's settings at start-up
    // and when the interface language changes).
    static TFormatSettings FromLocale(const class QLocale &locale);
};

// The process's settings, as the running system's locale gave them.
TFormatSettings &FormatSettings();

// ------------------------------------------------------------------ Format

// Format with the specifiers %d %u %x %e %f %g %n %m %p %s, an optional
// argument index ("%1:s"), left alignment, width and precision (either may
// be "*").  A bad format or an argument of the wrong type raises
// EConvertError.
QString FormatArgs(const QString &format, const QVariantList &args);
QString FormatArgs(const QString &format, const QVariantList &args, const TFormatSettings &fs);

namespace rtl_detail {
inline QVariant toFormatArg(const QString &s) { return s; }
inline QVariant toFormatArg(const char *s) { return QString::fromUtf8(s); }
inline QVariant toFormatArg(QChar c) { return QString(c); }
inline QVariant toFormatArg(const QVariant &v) { return v; }
inline QVariant toFormatArg(int v) { return v; }
inline QVariant toFormatArg(unsigned v) { return v; }
inline QVariant toFormatArg(long v) { return qint64(v); }
inline QVariant toFormatArg(unsigned long v) { return quint64(v); }
inline QVariant toFormatArg(long long v) { return qint64(v); }
inline QVariant toFormatArg(unsigned long long v) { return quint64(v); }
inline QVariant toFormatArg(double v) { return v; }
inline QVariant toFormatArg(const void *p) { return QVariant::fromValue(reinterpret_cast<quintptr>(p)); }
} // namespace rtl_detail

template <typename... Args>
QString Format(const QString &format, const Args &...args)
{
    return FormatArgs(format, QVariantList{rtl_detail::toFormatArg(args)...});
}

// --------------------------------------------------------- text and numbers

QString IntToStr(qint64 v);
QString IntToHex(quint64 v, int digits = 0);
qint64 StrToInt64(const QString &s);          // EConvertError "'%s' is not a valid integer value"
int StrToInt(const QString &s);
int StrToIntDef(const QString &s, int def);
bool TryStrToInt(const QString &s, int &v);
bool TryStrToInt64(const QString &s, qint64 &v);
// Float texts use FormatSettings().DecimalSeparator.
double StrToFloat(const QString &s);          // EConvertError "'%s' is not a valid floating point value"
double StrToFloatDef(const QString &s, double def);
bool TryStrToFloat(const QString &s, double &v);
bool TryStrToFloat(const QString &s, double &v, const TFormatSettings &fs);
QString FloatToStr(double v);                 // general format, 15 significant digits
QString FloatToStr(double v, const TFormatSettings &fs);
// FloatToStr's text with '.' for the decimal separator, written into out:
// its length, or -1 when the text is in scientific notation (or not a
// number).
int FloatToChars(double v, char (&out)[48]);
// The first 18 significant digits of |v|'s exact value, rounded to nearest,
// as an integer from 10^17 to 10^18 - 1, and the power of ten of the first;
// false for zero, subnormals, |v| of 2^53 and more, values that are not
// numbers and a value exactly half-way at the 18th digit.
bool SignificantDigits18(double v, quint64 &Digits, int &Exp10);
QString FormatFloat(const QString &format, double v); // "#,##0.00" style patterns
QString FormatFloat(const QString &format, double v, const TFormatSettings &fs);
bool StrToBool(const QString &s);
QString BoolToStr(bool b, bool useBoolStrs = false);

// Trim removes blanks and control characters (<= ' ') at both ends.
QString Trim(const QString &s);
QString TrimLeft(const QString &s);
QString TrimRight(const QString &s);
// ASCII-only case mapping, as the non-"Ansi" routines do.
QString UpperCase(const QString &s);
QString LowerCase(const QString &s);
// Code-page case mapping.
QString AnsiUpperCase(const QString &s);
QString AnsiLowerCase(const QString &s);
int CompareStr(const QString &a, const QString &b);
int CompareText(const QString &a, const QString &b); // ASCII letters only fold
bool SameText(const QString &a, const QString &b);
int AnsiCompareStr(const QString &a, const QString &b);
int AnsiCompareText(const QString &a, const QString &b);
bool AnsiSameText(const QString &a, const QString &b);
// The ASCII letters of s in upper (or lower) case, s itself (no copy) when
// none changes: what QString::toUpper (toLower, toCaseFolded) gives for an
// ASCII text, without Unicode tables.  False, and out untouched, when s
// holds a character past ASCII.
bool AsciiCased(const QString &s, bool upper, QString &out);
// The same of a view (out its own copy).
bool AsciiCased(QStringView s, bool upper, QString &out);
// What QString::toUpper gives, an ASCII text without Unicode tables (a
// string already in upper case comes back shared).
QString ToUpperFast(const QString &s);
QString ToUpperFast(QStringView s);
// Names (of tables, columns, parameters, aliases ...) as the server's
// case-insensitive collation compares them: equal when they differ only in
// the case of letters (of any script: Cyrillic, Latin ...) or in trailing
// blanks.  The one comparison the kernel uses for names.
bool SameDbName(const QString &a, const QString &b);
// 1-based position, 0 when absent.
int Pos(const QString &sub, const QString &s, int offset = 1);
int AnsiPos(const QString &sub, const QString &s);
// 1-based Copy/Delete/Insert as the Pascal routines do (out-of-range clipped).
QString Copy(const QString &s, int index, int count);
void Delete(QString &s, int index, int count);
void Insert(const QString &sub, QString &s, int index);
QString StringOfChar(QChar c, int count);
QString QuotedStr(const QString &s);
QString AnsiQuotedStr(const QString &s, QChar quote);
// Reads a quoted string starting at pos (which must be at the quote);
// doubled quotes collapse; pos ends after the closing quote (or at the end).
QString AnsiExtractQuotedStr(const QString &s, qsizetype &pos, QChar quote);
QString AnsiDequotedStr(const QString &s, QChar quote);
enum TReplaceFlag { rfNone = 0, rfReplaceAll = 1, rfIgnoreCase = 2 };
QString StringReplace(const QString &s, const QString &oldPattern, const QString &newPattern, int flags);

// File names (both '\' and '/' count as delimiters).
QString IncludeTrailingPathDelimiter(const QString &s);
QString ExcludeTrailingPathDelimiter(const QString &s);
// A file-name mask as the system's lists write them ("*" any run of
// characters, "?" one character, letter case ignored, "*.*" every name) as
// an anchored expression over a bare file name.
QRegularExpression FileMaskExpression(const QString &mask);

QString ExtractFilePath(const QString &s);
QString ExtractFileName(const QString &s);
QString ExtractFileExt(const QString &s);
QString ChangeFileExt(const QString &s, const QString &ext);
QString ExtractFileDir(const QString &s);
