#pragma once
// Trace rows of KRN_SYS_TRACE_LOG: one row per statement a cache writes to
// a table whose metadata asks for tracing.  The row says who changed which
// record, when and how, and carries the old and new values as "name=value"
// lines, once in plain text (LOG, which the client reads) and once
// enciphered (LOG_DATA).

#include "orv_lib/platform/data/db.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

class TDBCache;
class TLightQuery;
class TTableProps;

// What one statement of a save changed, as the trace needs it.
struct TTraceChange
{
    TDBCache *Cache = nullptr;
    // The before-images of the save.
    TDataSet *LogData = nullptr;
    // The table written (the cache's own table or an extension table).
    TTableProps *Table = nullptr;
    TUpdateKind Kind = ukModify;
    // The cache fields written by the statement, in order.
    QStringList ChangedFields;
    // The values of the table's key columns (metadata order) of the row
    // written; for a deletion taken from the before-image.
    QVariantList KeyValues;
    // The key of the cache's main record (REC_ID).
    int RecId = 0;
};

// The value lines of a change, built before its statement runs (a deleted
// row is still on the server then).  For a deletion through a cache that
// lacks a column of the table the row is read from the server with query.
QStringList BuildTraceLines(const TTraceChange &change, TLightQuery *query);
// For a deletion: the row's KRN_GUID, read before the row goes.
QVariant ReadTraceGuid(const TTraceChange &change, TLightQuery *query);
// The header lines put in front of the value lines (user, host, server
// time, action), read through query.
QStringList TraceHeaderLines(const TTraceChange &change, TLightQuery *query);
// The text enciphered in pieces of 510 characters, each given in
// hexadecimal, joined in order.
QString EncipherTraceText(const QString &text);
// Writes the trace row of a change whose statement has run: header lines,
// then the row through traceQuery, three attempts at most (a pause between
// them), the last failure propagating.  guid: the row's KRN_GUID read
// before a deletion (unused otherwise: the row is read by a sub-select).
void WriteTraceRow(const TTraceChange &change, QStringList lines, TLightQuery *traceQuery, TLightQuery *query,
                   const QVariant &guid = QVariant());
// The pause between two attempts of the trace statement (1000 ms).
int &TraceRetryPauseMs();
