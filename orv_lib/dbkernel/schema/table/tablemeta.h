#pragma once
// The metadata writer of the schema engine: every statement that keeps the
// rows of METATABLE, METAFIELD, TABLELINK, ROLEPERM and REC_VERSION, the
// grant and the field order in step with a description.  The writer's
// operations are members of TTableStruct (tablestruct.h) and run on its
// WorkQuery; this header adds what needs no description.

#include <QtCore/QString>

class TDBAccess;

// METAFIELD.ORD from the server's column order (SQL Server; other servers:
// nothing): of the table, or of every table when the name is empty.
void SyncMetaFieldOrder(TDBAccess *access, const QString &tableName);

// The TABLELINK.DEL_ACT text of a delete action: one blank for daNone,
// else C, R, N or X.
QString DeleteActionCode(int deleteAction);
