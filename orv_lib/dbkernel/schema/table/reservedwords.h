#pragma once
// The reserved words that a column name may not be, per server type.

#include <QtCore/QString>

// True when name (compared ignoring case) is a reserved word of the server
// type: 1 SQL Server, 2 Oracle.  Any other type answers from the list of
// the last call that named one (none before the first).
bool IsReservedWord(const QString &name, int serverType);
// The number of words of a server type's list (0 for an unknown type).
int ReservedWordCount(int serverType);
