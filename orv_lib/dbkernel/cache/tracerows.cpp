/*
 * Turns one row change held by the cache into a row of KRN_SYS_TRACE_LOG. BuildTraceLines renders
 * the change as NAME=value lines, and WriteTraceRow puts the header lines in front and inserts the
 * joined text twice, plain in LOG and enciphered in LOG_DATA. For a delete, the lines and the
 * result of ReadTraceGuid have to be obtained while the row still exists, because both may read it
 * from the server by key. The functions that read from the server close the query they are given
 * and replace its SQL, so it must not hold a result the caller still needs.
 */
#include "orv_lib/dbkernel/cache/tracerows.h"

#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"

#include <QtCore/QThread>

namespace tracerows_cpp {

// The order of KeyFields fixes the numbering used everywhere here: for "ID,LINE", ID pairs with
// TRACE_KEY0 and KeyValues[0], LINE with TRACE_KEY1 and KeyValues[1].
QStringList keyColumns(const TTableProps *table)
{
    return SplitNameList(table->KeyFields, TNameSeparators::Comma);
}

// A value as the trace writes it: nothing for binary data, the whole text
// of a memo, the field's text otherwise.
QString valueText(TField *f)
{
    // Null and empty text both come out as an empty string, so the trace does not tell them apart.
    if (!f || f->IsNull())
        return QString();
    // Memo types are tested before IsBlob, so their text is kept even where a memo also counts as
    // a blob.
    if (f->DataType() == ftMemo || f->DataType() == ftFmtMemo || f->DataType() == ftWideMemo)
        return f->AsString();
    if (f->IsBlob())
        return QString();
    return f->Text();
}

// Falls back step by step: NativeName, then FieldName when that is empty, then the given name when
// the cache has no such field.
QString columnOf(TDBCache *cache, const QString &fieldName)
{
    const TFieldProps *p = cache->FindFieldProps(fieldName);
    if (!p)
        return fieldName;
    return p->NativeName.isEmpty() ? p->FieldName : p->NativeName;
}

// The cache field bound to a column of the table.
QString cacheNameOf(TDBCache *cache, const TTableProps *table, const QString &column)
{
    const TFieldProps *target = table->FindField(column);
    for (int i = 0; i < cache->GetFieldPropsCount(); ++i) {
        const TFieldProps *p = cache->GetFieldPropsAt(i);
        // The cache may carry its own description of the column, so an equal one is accepted as
        // well as the same object. The first match wins, and an empty result means the column is
        // not in the cache.
        if (p == target || (target && SameFieldProps(p, target)))
            return cache->GetFieldPropsName(i);
    }
    return QString();
}

// "where K1 = :TRACE_KEY0 and ..." on the table's key columns, the values
// of the change bound.
QString keyCondition(const TTraceChange &change, TLightQuery *q, bool bind)
{
    const QStringList keys = keyColumns(change.Table);
    QStringList conds;
    for (int i = 0; i < keys.size(); ++i)
        conds << QStringLiteral("%1 = :TRACE_KEY%2").arg(SqlName(keys[i]), QString::number(i));
    if (bind)
        for (int i = 0; i < keys.size(); ++i)
            q->ParamByName(QStringLiteral("TRACE_KEY%1").arg(i))->SetValue(change.KeyValues.value(i));
    return QStringLiteral("where ") + conds.join(QStringLiteral(" and "));
}

// Call this after SetSQL, since the parameters are looked up in the query by the names
// keyCondition wrote into the text. A name the query does not have is skipped.
void setKeyParams(const TTraceChange &change, TLightQuery *q)
{
    for (int i = 0; i < keyColumns(change.Table).size(); ++i)
        if (TParam *p = q->Params().FindParam(QStringLiteral("TRACE_KEY%1").arg(i)))
            p->SetValue(change.KeyValues.value(i));
}

} // namespace tracerows_cpp

QStringList BuildTraceLines(const TTraceChange &change, TLightQuery *query)
{
    using namespace tracerows_cpp;
    QStringList lines;
    TDBCache *cache = change.Cache;
    // An empty list tells WriteTraceRow to write nothing.
    if (!change.Table || !change.Table->TraceLog)
        return lines;
    switch (change.Kind) {
    case ukModify:
        // The old value comes from LogData and the new one from the cache: PRICE going from 10 to
        // 12 gives PRICE_OLD=10 and PRICE_NEW=12. If only audit fields changed, the list stays
        // empty and no trace row results.
        for (const QString &name : change.ChangedFields) {
            const QString column = columnOf(cache, name);
            if (GetAuditFieldKind(column) != 0)
                continue;
            lines << QStringLiteral("%1_OLD=%2").arg(column, valueText(change.LogData->FindField(name)));
            lines << QStringLiteral("%1_NEW=%2").arg(column, valueText(cache->FindField(name)));
        }
        break;
    case ukInsert:
        for (const QString &name : change.ChangedFields) {
            const QString column = columnOf(cache, name);
            const QString text = valueText(cache->FindField(name));
            // Unlike a modification or a delete, an insert leaves out fields with no text.
            if (GetAuditFieldKind(column) == 0 && !text.isEmpty())
                lines << QStringLiteral("%1=%2").arg(column, text);
        }
        break;
    case ukDelete: {
        bool complete = true;
        // Walks the table's columns rather than the cache's fields, and stops at the first column
        // the cache or LogData lacks. Audit columns are included here.
        for (int i = 0; i < change.Table->GetFieldCount() && complete; ++i) {
            const QString column = change.Table->GetField(i)->FieldName;
            const QString name = cacheNameOf(cache, change.Table, column);
            TField *f = name.isEmpty() ? nullptr : change.LogData->FindField(name);
            if (!f)
                complete = false;
            else
                lines << QStringLiteral("%1=%2").arg(column, valueText(f));
        }
        if (complete)
            break;
        // The cache does not hold the whole row: it is read from the server.
        lines.clear();
        query->Close();
        query->SetSQL(QStringLiteral("select * from %1 with(nolock) ").arg(SqlName(change.Table->TableName)) +
                      keyCondition(change, query, false));
        setKeyParams(change, query);
        query->Open();
        if (!query->IsEmpty())
            for (int i = 0; i < query->GetDataSet()->FieldCount(); ++i) {
                TField *f = query->GetDataSet()->Fields()[i];
                lines << QStringLiteral("%1=%2").arg(f->FieldName(), valueText(f));
            }
        query->Close();
        break;
    }
    }
    return lines;
}

// Gives an invalid QVariant when no row has the key. The value is taken before the query is
// closed.
QVariant ReadTraceGuid(const TTraceChange &change, TLightQuery *query)
{
    using namespace tracerows_cpp;
    query->Close();
    query->SetSQL(QStringLiteral("select KRN_GUID from %1 with(nolock) ").arg(SqlName(change.Table->TableName)) +
                  keyCondition(change, query, false));
    setKeyParams(change, query);
    query->Open();
    const QVariant guid = query->IsEmpty() ? QVariant() : query->FieldByName(QStringLiteral("KRN_GUID"))->Value();
    query->Close();
    return guid;
}

QStringList TraceHeaderLines(const TTraceChange &change, TLightQuery *query)
{
    TDBAccess *access = change.Cache->Access() ? change.Cache->Access() : change.Cache->Request()->DBAccess();
    QStringList header;
    header << QStringLiteral("UserID=%1").arg(access->GetDbUserID());
    header << QStringLiteral("ExternalUserID=%1").arg(access->UserID);
    header << QStringLiteral("HostName=") + access->GetConnectionParams().GetParam(QStringLiteral("HostName"));
    query->Close();
    // The time is the database server's, not this machine's; server type 2 needs its own syntax
    // for it.
    query->SetSQL(access->GetServerType() == 2 ? QStringLiteral("select SYSDATE() D from DUAL")
                                               : QStringLiteral("select GetDate() D"));
    query->Open();
    header << QStringLiteral("DateTime=") + query->FieldByName(QStringLiteral("D"))->AsString();
    query->Close();
    // Indexed by Kind, so the order must follow the enum values: ukModify 0, ukInsert 1, ukDelete
    // 2. The one-letter table in WriteTraceRow relies on the same order.
    static const char *const actions[] = {"UPDATE", "INSERT", "DELETE"};
    header << QStringLiteral("Action=") + QLatin1String(actions[change.Kind]);
    return header;
}

QString EncipherTraceText(const QString &text)
{
    QString result;
    // Each piece is enciphered on its own and the hex is joined without a separator: 1200
    // characters go as 510, 510 and 180. Whoever deciphers the text has to know where the pieces
    // meet.
    for (qsizetype at = 0; at < text.size(); at += 510)
        result += EncryptStrToHex(text.mid(at, 510));
    return result;
}

// Returns a reference, so a caller can change the pause for the whole process. Zero or less means
// no wait between attempts.
int &TraceRetryPauseMs()
{
    static int pause = 1000;
    return pause;
}

// Takes lines by value, so adding the header leaves the caller's list as it was. The guid is used
// only for a delete.
void WriteTraceRow(const TTraceChange &change, QStringList lines, TLightQuery *traceQuery, TLightQuery *query,
                   const QVariant &guid)
{
    using namespace tracerows_cpp;
    if (lines.isEmpty())
        return;
    TDBAccess *access = change.Cache->Access() ? change.Cache->Access() : change.Cache->Request()->DBAccess();
    const QStringList header = TraceHeaderLines(change, query);
    for (int i = 0; i < header.size(); ++i)
        lines.insert(i, header[i]);
    TStringList text;
    for (const QString &l : lines)
        text.Add(l);
    const QString plain = text.Text();
    static const char *const actions[] = {"U", "I", "D"};

    QStringList sql;
    sql << QStringLiteral("insert into KRN_SYS_TRACE_LOG(TABLE_NAME, REC_ID, EXTERNAL_USER_ID,DATE_CHANGE, "
                          "ACTION,LOG,LOG_DATA, %1)")
               .arg(QStringLiteral("KRN_GUID"));
    sql << QStringLiteral("select %1, %2, %3, :DATE_CHANGE, :ACTION,:LOG,:LOG_DATA,")
               .arg(SqlStr(change.Table->TableName), QString::number(change.RecId), QString::number(access->UserID));
    // A deleted row is gone: its KRN_GUID was read before the delete.  The
    // row of other changes is found by the table's own key columns.
    if (change.Kind == ukDelete)
        sql << QStringLiteral("  :KRN_GUID");
    else
        sql << QStringLiteral("  (select %1 from %2 with(nolock) %3)")
                   .arg(QStringLiteral("KRN_GUID"), SqlName(change.Table->TableName),
                        keyCondition(change, traceQuery, false));
    traceQuery->Close();
    traceQuery->SetSQL(sql.join(QStringLiteral("\r\n")));
    // The parameters are set afresh on each attempt, so DATE_CHANGE follows the attempt while the
    // DateTime line in the text keeps its first value.
    for (int attempt = 1;; ++attempt) {
        try {
            traceQuery->ParamByName(QStringLiteral("ACTION"))->SetAsString(QLatin1String(actions[change.Kind]));
            TParam *log = traceQuery->ParamByName(QStringLiteral("LOG"));
            TParam *logData = traceQuery->ParamByName(QStringLiteral("LOG_DATA"));
            log->Clear();
            logData->Clear();
            log->DataType = ftMemo;
            log->SetValue(plain);
            logData->DataType = ftMemo;
            logData->SetValue(EncipherTraceText(plain));
            traceQuery->ParamByName(QStringLiteral("DATE_CHANGE"))->SetAsDateTime(KrnServerNow(access));
            if (change.Kind == ukDelete)
                traceQuery->ParamByName(QStringLiteral("KRN_GUID"))->SetValue(guid);
            else
                setKeyParams(change, traceQuery);
            traceQuery->ExecSQL();
            return;
        } catch (const std::exception &) {
            // The third failure goes to the caller. With the default pause, two failures before it
            // block the calling thread for about 2 seconds in all.
            if (attempt >= 3)
                throw;
            if (TraceRetryPauseMs() > 0)
                QThread::msleep(ulong(TraceRetryPauseMs()));
        }
    }
}
