#pragma once
// Recursive-descent parser of T-SQL batches into the syntax tree of
// tsql_ast.h.  Syntax errors raise ESqlServerError 102/156; statements the
// stand-in does not run yet raise the "not supported" error quoting them.

#include "tsql_ast.h"
#include "tsql_lexer.h"

namespace TSql {

// Native number of the error raised for constructs the stand-in lacks.
constexpr int kUnsupportedError = 50999;

// quotedIdentifier: the session's QUOTED_IDENTIFIER when the batch starts; a
// SET QUOTED_IDENTIFIER inside the batch applies to the text after it.
Batch ParseBatch(const QString &text, bool quotedIdentifier);

// The stored CREATE/ALTER PROCEDURE, FUNCTION or TRIGGER text of a module,
// parsed for running: its parameters, return shape and body.
ModuleDef ParseModule(const QString &text, bool quotedIdentifier);

// Raises the "not supported" error when the XPath of an xml method (value,
// query, exist, nodes) uses what the stand-in does not run (tsql_xml.cpp).
void CheckXPath(const QString &path, const QString &method, int line);
// The SQLite collation of a collation name of the database's family (TSQL, TSQL_CS,
// TSQL_BIN); others are refused by name.
QString SqliteCollation(const QString &name);
// Functions of later server versions (TRY_CAST, IIF, FORMAT ...), refused by name when parsed.
bool IsLaterFunction(const QString &name);
// Built-in functions of the server (a name the stand-in lacks among them is refused by name;
// another unknown name is the caller's mistake).
bool IsServerBuiltin(const QString &name);
// Catalog views and system tables of the server, by name as written (sys.x, INFORMATION_SCHEMA.x, sysx).
bool IsServerCatalogName(const QStringList &name);

} // namespace TSql
