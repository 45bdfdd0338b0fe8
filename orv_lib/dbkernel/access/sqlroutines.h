#pragma once
// One-off SQL: read one integer, execute a statement or a list of them,
// open a cache over an ad-hoc SELECT, drop a stored routine or grant it to
// everybody, turn a string list into an IN list, and keep a position in a
// cache across a reload.
//
// Every routine takes an SQL text and an argument list (tagged values:
// integer, Boolean, character, float, string, currency).  The text is one
// of three kinds:
//   - a text without any blank names an SQL resource (LoadTextFromResource)
//     whose text is the statement;
//   - a text whose first colon opens a parameter (":ID") is sent as it is,
//     and the argument list holds name/value pairs bound to its parameters;
//   - any other text (no colon, an indexed specifier "%0:s", or "::") is
//     passed through Format with the arguments, floats always with a full
//     stop.  Format always runs: a literal percent sign is written "%%".
//
// Format mode puts its arguments into the text as they stand.  Callers pass
// only names of their own and numbers there; names go through SqlName or
// SqlQualifiedName and texts through SqlStr before they are formatted in,
// and any value from outside (a user's text, a file, a row read before) is
// bound in parameter mode instead, never formatted in with "%s".
//
// "access" nullptr means the default access of the process (the server
// module's).

#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/data/fields.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

class TDBAccess;
class TDBCache;
class TDBRequest;
class TLightQuery;
class TStrings;

// The first column of the first row as an integer (NULL reads as 0).  An
// empty result gives def, or with mustExist raises EDBKernelError
// "Record not found: " followed by the statement as sent (with its final
// line break).
int SelectIntValue(const QString &sql, const QVariantList &args, int def, bool mustExist, TDBAccess *access = nullptr);
// Executes the statement on a temporary light query.  A resource text made
// of several batches (separated by lines "go") runs batch by batch, each
// prepared with the same arguments.
void ExecSql(const QString &sql, const QVariantList &args, TDBAccess *access = nullptr);
// ExecSql of each text in order with no arguments; the first failure stops.
void ExecSqlList(const QStringList &sqls, TDBAccess *access = nullptr);

// A new cache owning a new request on the access, opened with the
// statement; the caller frees it.  A failure frees it and passes on.
TDBCache *OpenCacheForSql(const QString &sql, const QVariantList &args, TDBAccess *access = nullptr);
// Closes the cache when open; a non-empty text goes into its request and
// the cache opens again, an empty one leaves it closed.
void ReopenCacheWithSql(TDBCache *cache, const QString &sql, const QVariantList &args);
// Puts the statement (resolved, formatted or with its parameters bound)
// into a light query or a request.  An odd number of items in parameter
// mode, or a name or value of another type, raises "Invalid variant type.".
void PrepareQuerySql(TLightQuery *query, const QString &sql, const QVariantList &args);
void PrepareRequestSql(TDBRequest *request, const QString &sql, const QVariantList &args);
// Whether the text is a parameter-mode text (only its first colon counts).
bool SqlUsesParams(const QString &sql);
// The statement of a text: the resource it names when it holds no blank,
// else the text itself.
QString ResolveSqlText(const QString &sql);

// ---- SQL resources: files embedded in the program, found by name whatever
// the letter case, the extension ".sql" optional.

// Adds a folder of embedded resources (":/...") to the folders searched, in
// the order added; adding one twice changes nothing.  Texts of a
// Windows-1251 folder are decoded from that code page, others from UTF-8.
void RegisterSqlResourceFolder(const QString &folder, bool windows1251 = false);
// The resource path of a name, empty when no folder holds it.
QString FindSqlResource(const QString &name);
// Clears the list and loads the lines of the resource; a missing name
// raises EDBKernelError "Resource <name> not found" and leaves the list.
void LoadStringsFromResource(TStrings *strings, const QString &name);
// The whole text of the resource (its lines joined by CR LF); the same
// error when missing.
QString LoadTextFromResource(const QString &name);

// ---- stored routines

// Drops the routine when it exists as a procedure, a scalar function or a
// table function (three statements, in this order).  The name may be
// schema-qualified ("dbo.name").
void DropRoutineIfExists(const QString &name, TDBAccess *access = nullptr);
void DropRoutinesIfExist(const QStringList &names, TDBAccess *access = nullptr);
// "grant execute on <name> to public".
void GrantExecuteToPublic(const QString &name, TDBAccess *access = nullptr);
void GrantExecuteListToPublic(const QStringList &names, TDBAccess *access = nullptr);

// ---- lists and types

// 'a','b','c': each item a string literal, joined by "," without blanks; an
// empty list gives an empty text.
QString QuoteStringsForSql(const QStringList &strings);
// numeric: the items as a comma text (each must be a number, else
// EDBKernelError naming it); otherwise QuoteStringsForSql.
QString StringsToSqlList(const QStringList &strings, bool numeric);
bool IsNumericFieldType(TFieldType type);
bool IsNumericDataType(TDataType type);

// ---- cache positions

struct TFxBookmark
{
    QString Bookmark;  // the data set bookmark as text
    QString TableName; // the cache's table
    QString KeyFields; // its key field names
    QString KeyValue;  // the key field's value as text
};

// Fills the position of the cache's current record; a null cache only
// clears the bookmark.
void SaveCachePosition(TDBCache *cache, TFxBookmark &position);
// Back to the position: by the bookmark while it is valid, else by the key
// (with reread and an integer key the record is first read again from the
// table).  Nothing happens for a null or closed cache or an empty bookmark.
void RestoreCachePosition(TDBCache *cache, const TFxBookmark &position, bool reread);
// The field named by names[i] receives values[i] as text.
void SetCacheFieldValues(TDBCache *cache, const QStringList &values, const QStringList &names);
