#pragma once
// The two helpers through which every name and value is put into SQL text.
// Nothing else formats outside input into a statement.

#include <QtCore/QString>

// A string literal: the value between apostrophes, every apostrophe inside
// doubled ('O''Brien').
QString SqlStr(const QString &value);
// The same with the N prefix of a Unicode literal (N'...').
QString SqlNStr(const QString &value);

// An identifier: a plain name (a letter, "_", "#" or "@" first, then
// letters, digits, "_", "#", "@" or "$", and not a reserved word) gives the
// exact text; any other name is written between brackets with every "]"
// doubled ([my table], [a]]b]).  An empty name raises EInvalidArgument.
QString SqlName(const QString &name);
// The same identifier always between brackets, plain or not ([NAME],
// [a]]b]), for texts that store the bracketed form.  An empty name raises
// EInvalidArgument.
QString SqlBracketedName(const QString &name);
// A name of several parts separated by "." (owner.table): each part through
// SqlName.
QString SqlQualifiedName(const QString &name);

// A parameter marker named after a field (":CLIENTS_ID").  Only a name of
// letters, digits and "_" can be a marker; any other name raises
// EInvalidArgument, since the marker would end early or swallow the text
// after it.  Statements that bind values themselves number their markers
// instead.
QString SqlParamMarker(const QString &name);
