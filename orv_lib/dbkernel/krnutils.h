#pragma once
// The kernel's error classes and the small routines every database-related
// piece shares: raising kernel errors, the standard message dialogs,
// conversions between texts, numbers, dates, Booleans and parameters, SQL
// text helpers (permission statements, ODBC literals), the mapping between
// field types and metadata column types, file helpers and server time.

#include "orv_lib/dbkernel/krntypes.h"
#include "orv_lib/platform/data/db.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QString>

#include <functional>

class TStrings;
class TDBAccess;

// ---------------------------------------------------------------- errors

ORV_DECLARE_EXCEPTION(EDBKernelError, Exception);
// Ends an operation the user (or a check standing for the user) cancelled;
// handlers treat it as a silent abort.
ORV_DECLARE_EXCEPTION(EDBKernelUserAbort, Exception);
ORV_DECLARE_EXCEPTION(EDBKernelCriticalError, Exception);

[[noreturn]] void RaiseDBKernelError(const QString &message);
[[noreturn]] void RaiseDBKernelUserAbort(const QString &message);
[[noreturn]] void RaiseDBKernelCriticalError(const QString &message);

// -------------------------------------------------------------- messages

// Through the application's dialog handler (so silent mode answers them);
// Key, when not empty, makes the answer rememberable.
void ShowErrorMessage(const QString &text, const QString &key = QString());
void ShowWarningMessage(const QString &text, const QString &key = QString());
void ShowInfoMessage(const QString &text, const QString &key = QString());
// Yes and No, Yes the default; true on Yes.
bool AskYesNo(const QString &text, const QString &key = QString());
// Yes and No with the warning icon, No the default; true on Yes.
bool AskYesNoWarning(const QString &text, const QString &key = QString());

// ---------------------------------------------------- texts and numbers

// DecimalChar "." turns the first "," into "."; any other turns the first
// "." into DecimalChar.
void NormalizeDecimalPoint(QString &text, QChar decimalChar);
// The first foreign separator becomes the locale's decimal separator.
void ApplyDecimalSeparator(QString &text);
// EConvertError on bad input.
double KrnStrToFloat(const QString &text, QChar decimalChar);
QString AppendRoundingDigit(const QString &text, int digits);
double KrnStrToFloatNudged(const QString &text, int digits);
double RoundTo2Decimals(double x);
double RoundToDecimals(int digits, double x);
void SplitToList(const QString &text, TStrings *list);
QString CommasToSemicolons(const QString &text);
QString SemicolonsToCommas(const QString &text);
// The names of a comma (or semicolon) list, trimmed, empty ones dropped.
QStringList SplitNameList(const QString &text);
QString StripAccelerator(const QString &caption);
QString DoubleAmpersands(const QString &caption);
QString DoubleQuotes(const QString &text);
void EscapeApostrophes(QString &text);
// Every regular-expression special character ($ % ( ) * + . ? [ \ ] ^ { | })
// preceded by "\".
QString EscapeRegExpr(const QString &text);
bool ExtractPercentName(const QString &text, QString &name);
QString EncodeFilterConstants(const QString &name);
QString UpperCaseSqlVariables(const QString &text);
QString LeftPad(QChar ch, const QString &text, int length);
int KrnMax(int a, int b);
QString KrnNewGuid();

// -------------------------------------------------------------- Booleans

QString BoolToYesNoText(bool value);
bool KrnTextToBool(const QString &text);
void BooleanParamsToLetters(TParams &params);

// ------------------------------------------------ dates and SQL literals

// "{ d 'yyyy-mm-dd' }"
QString DateToOdbcLiteral(TDateTime date);
// "{ts 'yyyy-mm-dd hh:nn:ss[.zzz]'}"
QString DateTimeToOdbcTs(bool withMilliseconds, TDateTime value);
QString DateTimeToOdbcTsMs(TDateTime value);
void NormalizeDateSeparators(QString &text);
TDateTime DateTimeWithoutMilliseconds(TDateTime value);

// -------------------------------------------------- parameters and fields

// By the value's type: integer, Boolean, character, float, string,
// currency; any other raises EDBKernelError "Invalid variant type.".
void SetParamFromVarRec(TParam *param, const QVariant &value);
void AssignParamFromField(TField *field, TParam *param);
void CopyParamValue(const TParam *source, TParam *target);
// The fast lookup of the framework's client data sets, else FindField.
TField *KrnFindField(TDataSet *dataSet, const QString &name);
void SetFieldFromText(TField *field, const QString &text);
TDataType FieldTypeToDataType(TFieldType fieldType);
TFieldType DataTypeToFieldType(int dataType);

// ----------------------------------------------------------- permissions

// 0 SELECT, 1 INSERT, 2 UPDATE, 3 DELETE by the first letter.
int ParsePermissionKind(const QString &kind);
// Mode -1 DENY, 0 REVOKE, 1 GRANT.  The object and the grantee are written
// as identifiers (SqlQualifiedName / SqlName); for Oracle (serverKind 2)
// the grantee stands between double quotes (with doubled inner quotes) and
// DENY and REVOKE become "REVOKE <privilege> on <object> from "<grantee>"".
void BuildPermissionStatement(const QString &objectName, const QString &grantee, const QString &kind,
                              QString &statement, int serverKind, int mode);

// ----------------------------------------------------------- server time

// The access object's server time, through the function the access layer
// registers; without an access object EDBKernelError
// "KrnGetServerDateTime: Not Assigned DBAccess.".
using TServerNowFunc = std::function<TDateTime(TDBAccess *access)>;
void SetServerNowFunc(const TServerNowFunc &fn);
TDateTime KrnGetServerDateTime(TDBAccess *access);
TDateTime KrnServerNow(TDBAccess *access);
TDateTime KrnServerToday(TDBAccess *access);

// ------------------------------------------------- files and processes

QString KrnIncludeTrailingBackslash(const QString &path);
void KrnCopyFile(const QString &source, const QString &target);
void KrnCopyFolder(const QString &source, const QString &target);
int DeleteFilesByBaseName(const QString &fileName);
int CopyFilesByBaseName(const QString &sourceFolder, const QString &targetFolder, const QString &baseName,
                        const QString &exceptExtension, const QString &newBaseName);
// Runs the command line (program and arguments, split as a shell would,
// never through a shell) in folder; its output lines go to output when
// given.  The exit code.
int KrnRunCommand(const QString &commandLine, TStrings *output, const QString &folder);
// A UNC name, or a name whose drive's folder lies on a network file system.
bool IsNetworkPath(const QString &fileName);

// ------------------------------------------------- controls and display

bool DataSourceHasDataSet(TDataSource *source);
// Whether a key (virtual-key code) is down now, as the window layer's key
// tracker tells; false until one is registered.
using TKeyDownQuery = std::function<bool(int virtualKey)>;
void SetKeyDownQuery(const TKeyDownQuery &fn);
bool IsKeyDown(int virtualKey);
constexpr int VK_SHIFT = 0x10;
constexpr int VK_ESCAPE = 0x1B;
void SplitColor(TColor color, quint8 &r, quint8 &g, quint8 &b, quint8 &a);
TColor MakeColor(quint8 r, quint8 g, quint8 b, quint8 a);
TColor ContrastTextColor(TColor color);

template <typename T>
void KrnFreeAndNil(T *&obj)
{
    T *o = obj;
    obj = nullptr;
    delete o;
}
