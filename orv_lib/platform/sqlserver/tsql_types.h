#pragma once
// SQL Server data types, value conversions (CAST/CONVERT and assignment),
// date-time texts, the text collation and LIKE matching of the stand-in.

#include "tsql_ast.h"

#include <QtCore/QDateTime>
#include <QtCore/QVariant>

struct TSqlSessionOptions;

namespace TSql {

enum class TypeClass { Unknown, Integer, Bit, Exact, Float, Money, Char, NChar, Text, DateTime, Binary, Guid, Variant };

struct TypeInfo
{
    const char *name;
    int typeId;        // systypes xtype
    TypeClass cls;
    int fixedLength;   // bytes, 0 = declared length
    int precision;
};

// nullptr for an unknown type name.
const TypeInfo *FindType(const QString &name);
TypeClass ClassOf(const TypeSpec &t);
bool IsCharacter(const TypeSpec &t);     // char, varchar, nchar, nvarchar, text, ntext
bool IsNumeric(const TypeSpec &t);
// A type by name, with its length, precision and scale.
TypeSpec MakeType(const char *name, int length = 0, int precision = 0, int scale = 0);
// Storage bytes as syscolumns reports them (declared length, 2x for n-types).
int StorageLength(const TypeSpec &t);
// The SQLite column type used for storage.
QString StorageDecl(const TypeSpec &t);
// Type of a bound parameter value.
TypeSpec TypeOfValue(const QVariant &v);
// FindType(TypeOfValue(v).name), without making the type.
const TypeInfo *TypeInfoOfValue(const QVariant &v);
// TypeOfValue(v) without its length, one kept for each kind of value: what
// a conversion from the value reads of its type (name, precision, scale).
// TypeKindOf takes TypeInfoOfValue(v).
const TypeSpec &TypeKindOf(const TypeInfo *valueType);
inline const TypeSpec &TypeKindOfValue(const QVariant &v) { return TypeKindOf(TypeInfoOfValue(v)); }
QString TypeText(const TypeSpec &t);     // varchar(30), decimal(10,2)
// A source type as the conversion function t_convert takes it: the name, with
// precision and scale for decimal and numeric (so that a text keeps the scale).
QString TypeArg(const TypeSpec &t);
// The type a TypeArg text names.
TypeSpec TypeFromArg(const QString &text);

// Canonical stored form of date-times: "yyyy-MM-dd HH:mm:ss.zzz".
QString DateTimeToCanonical(const QDateTime &dt);
// The same as its 23 characters, for a year from 0 to 9999: 23, else 0 (nothing written).
int DateTimeToCanonical(const QDateTime &dt, char (&out)[23]);
QDateTime CanonicalToDateTime(const QString &s);
// The same from UTF-8 bytes (a stored value as read).
QDateTime CanonicalToDateTime(const char *s, int size);
// The date and time of bytes in the stored form exactly; false for anything else.
bool CanonicalDateTimeParts(const char *s, int size, QDate &date, QTime &time);
// Text to date-time as the server reads it (ISO forms, yyyymmdd, the
// session's DATEFORMAT order, month names, times with AM/PM); style picks a
// CONVERT style (0 = by DATEFORMAT).  Invalid QDateTime when it cannot.
QDateTime ParseDateTime(const QString &text, const QString &dateFormat, int style = 0);
QString FormatDateTimeStyle(const QDateTime &dt, int style);

// v.isNull() for a value whose type id is read already: a value of a plain
// type is null only by its null flag (pointer types look further).
inline bool IsNullOfType(const QVariant &v, int type)
{
    switch (type) {
    case QMetaType::UnknownType: return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDateTime: return v.data_ptr().is_null;
    default: return v.isNull();
    }
}

// A failed conversion: the native number and text of the server's error.
struct ConversionError
{
    int number = 0;
    QString text;
};

// Value conversions.  Values are: invalid (NULL), qlonglong, double, QString,
// QByteArray, QDateTime, bool.  `style` applies to CONVERT.  `assignment`
// (INSERT/UPDATE into a column) reports truncation as 8152 unless
// ANSI_WARNINGS is off, where it silently cuts; CAST/CONVERT always cut.
// Text or bytes as an xml value (tsql_xml.cpp): parsed and written in the server's form.
QVariant XmlFromValue(const QVariant &v, const TypeSpec &from, ConversionError &err);
QVariant ConvertValue(const QVariant &v, const TypeSpec &from, const TypeSpec &to, int style,
                      const TSqlSessionOptions &opts, bool assignment, ConversionError &err);
// The same with both types looked up already (FindType of their names), for
// callers that convert many values between the same types.
QVariant ConvertValue(const QVariant &v, const TypeSpec &from, const TypeInfo *fromType, const TypeSpec &to,
                      const TypeInfo *toType, int style, const TSqlSessionOptions &opts, bool assignment,
                      ConversionError &err);

// Text as a char, varchar or text value holds it: characters that
// Windows-1251 lacks become '?'.
QString AnsiText(const QString &s);
// Number of Windows-1251 bytes (DATALENGTH of a varchar).
int AnsiByteLength(const QString &s);

// The text collation: case-insensitive (Cyrillic included), trailing blanks
// ignored.
int CollateCompare(const QString &a, const QString &b);
// Names (of tables, columns, aliases) are equal as the collation compares them.
bool SameName(const QString &a, const QString &b);
int CollateCompareUtf8(const char *a, int na, const char *b, int nb);
// LIKE with %, _, [set], [^set], [a-z]; case-insensitive by the collation.
bool LikeMatch(const QString &value, const QString &pattern, QChar escape = QChar());

} // namespace TSql
