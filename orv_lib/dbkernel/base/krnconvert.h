#pragma once
// Conversions the database-related pieces share: texts and numbers,
// Booleans, dates and ODBC literals, parameters and fields, the mapping
// between field types and metadata column types, colours.

#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/data/db.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

class TStrings;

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
QString StripAccelerator(const QString &caption);
QString DoubleAmpersands(const QString &caption);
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
// A field's value as the metadata readers take it: for a missing field (nil)
// or NULL, "", 0 and false.  The flag is true for the bit 1 and for the
// texts "T", "true" and "Y" (any case) that Boolean columns of older
// databases hold.
QString FieldText(TField *field);
int FieldInt(TField *field);
bool FieldFlag(TField *field);
void SetFieldFromText(TField *field, const QString &text);
TDataType FieldTypeToDataType(TFieldType fieldType);
TFieldType DataTypeToFieldType(int dataType);

// ------------------------------------------------- data sources and colours

bool DataSourceHasDataSet(TDataSource *source);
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
