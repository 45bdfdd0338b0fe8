// Change log of a cached data set and the writing of its changes: every
// change of a record keeps the record's before-image in LogData; saving
// turns each log record into an INSERT, UPDATE or DELETE of the cache's
// table (and of its one-to-one extension tables), stamps the audit
// columns, writes the trace rows of traced tables, all in one transaction,
// and then hands the change to the other open caches.
#include "orv_lib/dbkernel/cache/dbcache.h"

#include "orv_lib/common/app/progressint.h"
#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/recordfetch.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/base/sqltext.h"

#include <QtCore/QPair>
#include "orv_lib/dbkernel/cache/tracerows.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/request/requestservices.h"
#include "orv_lib/dbkernel/trace/baselog.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QPointer>

namespace dbcache_log_cpp {

// Every change log of the process; ClearCacheState frees a cache's log
// through it.
QList<TOrvClientDataSet *> &logs()
{
    static QList<TOrvClientDataSet *> list;
    return list;
}

QPointer<TDBCache> &failedCache()
{
    // The QPointer becomes null by itself when the cache is destroyed, so FailedCache() then
    // returns null.
    static QPointer<TDBCache> cache;
    return cache;
}

void trace(const QString &text)
{
    if (TraceEnabled)
        GetBaseLog().WriteText(text);
}

// A missing field and a null field both read as 0, which for UpdateIdField means that the row has
// no log record.
int intValue(TField *f) { return f && !f->IsNull() ? f->AsInteger() : 0; }

QString traceValue(TField *f)
{
    // Text of exactly 1000 characters is still written whole; from 1001 on only the placeholder
    // goes to the trace.
    const QString t = f->IsNull() ? QString() : f->AsString();
    return t.size() > 1000 ? QStringLiteral("{text}") : t;
}

QString traceFields(TDataSet *ds)
{
    QString r;
    for (int i = 0; i < ds->Fields().Count(); ++i)
        r += ds->Fields()[i]->FieldName() + QLatin1Char('=') + traceValue(ds->Fields()[i]) + QLatin1Char(';');
    return r;
}

// One statement of a save being built.
struct TStatement
{
    TFromItem *Item = nullptr;
    TTableProps *Table = nullptr;
    TUpdateKind Kind = ukModify;
    QStringList Changed;
};

// Copies the values of the fields of source that target has by name.
void copyByName(TDataSet *source, TDataSet *target)
{
    // Goes by the target's fields: source fields with no namesake there are skipped, and target
    // fields with no namesake in the source keep their value.
    for (int i = 0; i < target->Fields().Count(); ++i) {
        TField *t = target->Fields()[i];
        if (TField *s = source->FindField(t->FieldName()))
            t->SetValue(s->Value());
    }
}

bool isExtensionItem(const TFromItem *item) { return item && item->IsExtension; }

} // namespace dbcache_log_cpp

// ================================================================ the log

TDBCache *TDBCache::FailedCache() { return dbcache_log_cpp::failedCache().data(); }

// The log gets a column only for fields that have a definition and pass IsOwnTableField. Since
// copyByName goes by the log's columns, the other fields have no before-image.
void TDBCache::createLogData()
{
    auto *log = new TOrvClientDataSet(nullptr);
    for (int i = 0; i < GetFieldPropsCount(); ++i) {
        const QString name = GetFieldPropsName(i);
        const int d = FieldDefs().IndexOf(name);
        if (d < 0 || !IsOwnTableField(GetFieldPropsAt(i), name))
            continue;
        const TFieldDef &def = FieldDefs().Items(d);
        log->FieldDefs().Add(def.Name, def.DataType, def.Size);
    }
    // This extra column pairs a log record with its cache row; in cached mode CreateLogRecord
    // writes the same number to both, except for deletions.
    log->FieldDefs().Add(UpdateIdField, ftInteger);
    log->CreateDataSet();
    log->SetLogChanges(false);
    logData_ = log;
    dbcache_log_cpp::logs().append(log);
    dbcache_log_cpp::trace(QStringLiteral("LogData created;") + GetTableName());
}

void TDBCache::freeLogData()
{
    if (dbcache_log_cpp::failedCache() == this)
        dbcache_log_cpp::failedCache() = nullptr;
    LogCounter = 0;
    // The log is deleted only if it was still registered in logs(). One that has already left the
    // list counts as freed elsewhere, and only the pointer is dropped.
    if (logData_ && dbcache_log_cpp::logs().removeAll(logData_) > 0)
        delete logData_;
    logData_ = nullptr;
}

// Leaves the log standing on the record it finds. DeleteLogRecord, GetChangedFields and
// UpdateKindOf work on the current log record, so they depend on this move.
bool TDBCache::locateLogRecord(int updateId)
{
    return logData_ && logData_->Active() && logData_->Locate(UpdateIdField, updateId, 0);
}

bool TDBCache::locateCacheRecord(int updateId) { return Locate(UpdateIdField, updateId, 0); }

// The kind of change is held in a sign: positive for a modification, negative for an insertion, 0
// for a deletion. With CachedUpdates the number comes from the current log record, so the log must
// be positioned first; otherwise LogCounter itself is read. A null id counts as 0 and so as a
// deletion.
TUpdateKind TDBCache::UpdateKindOf() const
{
    int v = LogCounter;
    if (CachedUpdates)
        v = logData_ && logData_->Active() && !logData_->IsEmpty()
                ? dbcache_log_cpp::intValue(logData_->FindField(UpdateIdField))
                : 0;
    return v > 0 ? ukModify : v < 0 ? ukInsert : ukDelete;
}

// Logs the start of a change to the current row. In cached mode the log may hold many records,
// numbered by LogCounter: a first edit gets id 1, and an insertion after it gets -2. Without
// CachedUpdates there is at most one record, and LogCounter is 1, -1 or 0 for edit, insertion and
// deletion.
void TDBCache::CreateLogRecord(TUpdateKind kind)
{
    using namespace dbcache_log_cpp;
    if (!HasLog() || logSuspended())
        return;
    TField *updateId = FindField(UpdateIdField);
    const int current = intValue(updateId);
    if (current != 0) {
        if (kind != ukDelete)
            return; // the first before-image stays
        // A deletion replaces the row's earlier log record. A row with id 3 then gets a fresh
        // deletion record, while a row with id -2 leaves no record at all, as the database never
        // had it.
        if (locateLogRecord(current))
            DeleteLogRecord(QStringLiteral("dbCache.MyBefore"));
        if (current < 0)
            return; // an insertion not yet saved goes with its record
    }
    if (!logData_)
        createLogData();
    // In immediate mode each change is saved or cancelled before the next one starts, so a
    // leftover record means that the two got out of step.
    if (!CachedUpdates && !logData_->IsEmpty())
        RaiseDBKernelCriticalError(QStringLiteral("DBCache error: create log failed (log already contains record)."));
    logData_->Append();
    if (kind != ukDelete) {
        // A deletion does not move the counter. In immediate mode it therefore stays 0, which
        // UpdateKindOf reads as ukDelete.
        ++LogCounter;
        if (!CachedUpdates && kind == ukInsert)
            LogCounter = -1;
    }
    TField *logUpdateId = logData_->FindField(UpdateIdField);
    switch (kind) {
    case ukModify:
        // Must come before copyByName, which carries the new id into the log record together with
        // the old field values.
        if (CachedUpdates && updateId)
            updateId->SetAsInteger(LogCounter);
        copyByName(this, logData_);
        break;
    case ukInsert:
        if (CachedUpdates) {
            // An insertion has no before-image; apart from the id in cached mode, the log record
            // stays empty, so whatever the user fills in differs from it.
            logUpdateId->SetAsInteger(-LogCounter);
            if (updateId)
                updateId->SetAsInteger(-LogCounter);
        }
        break;
    case ukDelete:
        copyByName(this, logData_);
        // copyByName may have brought an id along from the row; it has to be cleared for the
        // record to count as a deletion.
        logUpdateId->Clear();
        break;
    }
    logData_->Post();
    if (TraceEnabled) {
        const int op = kind == ukModify ? 0 : kind == ukInsert ? 1 : 2;
        trace(QStringLiteral("LogData.Append/Post;%1;CreateLogData;ID:%2;LogData.RecCount:%3;Op:%4;")
                  .arg(GetTableName(), QString::number(LogCounter), QString::number(logData_->RecordCount()),
                       QString::number(op)) +
              traceFields(logData_));
        trace(QStringLiteral("DBCache fields:") + traceFields(this));
    }
}

void TDBCache::DeleteLogRecord(const QString &place)
{
    if (!logData_ || !logData_->Active() || logData_->IsEmpty())
        return;
    logData_->Delete();
    dbcache_log_cpp::trace(QStringLiteral("LogData.Delete for ") + GetTableName() + QStringLiteral(" at ") + place);
}

// Numbering starts again at 1 afterwards. Rows of the cache that still carry an id are not touched
// here; CreateLogRecord would take them for already logged, which is why ResetLoggedKeys clears
// their ids first.
void TDBCache::ClearLog()
{
    if (logData_ && logData_->Active())
        while (!logData_->IsEmpty()) {
            logData_->First();
            DeleteLogRecord(QStringLiteral("dbCache.ClearLog"));
        }
    LogCounter = 0;
}

void TDBCache::ResetLoggedKeys()
{
    if (!logData_)
        return;
    TCacheBulkUpdate bulk(this);
    {
        // The filter is lifted so that rows it hides can be located too. The inner block ends
        // before bulk.Finish(), so the filter is back in place by then.
        const bool wasFiltered = Filtered();
        const auto refilter = OnScopeExit([&] { SetFiltered(wasFiltered); });
        SetFiltered(false);
        if (CachedUpdates && logData_->Active())
            for (logData_->First(); !logData_->Eof(); logData_->Next()) {
                // A deletion has no row left in the cache whose id could be cleared.
                if (UpdateKindOf() == ukDelete)
                    continue;
                if (locateCacheRecord(dbcache_log_cpp::intValue(logData_->FindField(UpdateIdField)))) {
                    Edit();
                    FieldByName(UpdateIdField)->Clear();
                    Post();
                }
            }
        ClearLog();
    }
    bulk.Finish();
}

// An open edit or insertion counts as pending even when no log record exists.
bool TDBCache::HasPendingChanges() const
{
    return State() == dsEdit || State() == dsInsert || (logData_ && logData_->Active() && !logData_->IsEmpty());
}

int TDBCache::GetLogRecordCount() const
{
    return logData_ && logData_->Active() ? logData_->RecordCount() : 0;
}

// Lists the fields of the current row that differ from its before-image, without the id column. In
// cached mode this moves the log's cursor, and a row without a log record gives an empty list. The
// attached objects are fields of the log and live only as long as it does.
void TDBCache::GetChangedFields(TStrings &list)
{
    list.Clear();
    if (!logData_ || !logData_->Active())
        return;
    if (CachedUpdates && !locateLogRecord(dbcache_log_cpp::intValue(FindField(UpdateIdField))))
        return;
    if (logData_->IsEmpty())
        return;
    TStringList names;
    ListChangedFields(logData_, this, &names);
    for (int i = 0; i < names.Count(); ++i)
        if (names.Get(i) != UpdateIdField)
            list.AddObject(names.Get(i), logData_->FindField(names.Get(i)));
}

// ============================================================ dispatchers

void TDBCache::logNewRecord()
{
    // While logging is suspended the new row gets no log record, no defaults and no key; only the
    // event is fired.
    if (logSuspended()) {
        dispatch(&TDBCache::OnNewRecord, &TDbEventsList::FireOnNewRecord);
        return;
    }
    CreateLogRecord(ukInsert);
    TDBAccess *access = access_ ? access_.data() : request_ ? request_->DBAccess() : nullptr;
    for (int i = 0; i < GetFieldPropsCount(); ++i) {
        TField *f = FindField(GetFieldPropsName(i));
        if (!f)
            continue;
        // Defaults are set before OnNewRecord fires, so a handler sees them and can replace them.
        if (f->DataType() == ftBoolean)
            f->SetAsBoolean(false);
        else if (GetFieldPropsAt(i)->AuditKind == 2 && access && access->UserID != 0)
            f->SetAsInteger(access->UserID);
    }
    // With coForwardID the key is drawn at once instead of at posting. logBeforePost draws one
    // only for a key that is still 0, so this value stays.
    if (HasOption(coForwardID) && access)
        if (TField *key = FindField(GetKeyFields()))
            key->SetAsInteger(access->GetID(GetTableName()));
    dispatch(&TDBCache::OnNewRecord, &TDbEventsList::FireOnNewRecord);
    // Comes after the event, so that mirror values set by a handler are taken into account.
    if (TableProps && TableProps->HasMirrorKeys())
        ResolveMirrorKeyFields(TableProps, this);
    if (ControlsDisabled()) {
        // Attached controls show the new record.
        ControlsFlush = true;
        // DisableControls nests, so the calls needed to enable the controls are counted and the
        // same number is made again. With two levels open, n reaches 2 and both are restored.
        int n = 0;
        while (ControlsDisabled()) {
            EnableControls();
            ++n;
        }
        while (n-- > 0)
            DisableControls();
        ControlsFlush = false;
    }
}

void TDBCache::logBeforeDelete()
{
    dispatch(&TDBCache::BeforeDelete, &TDbEventsList::FireBeforeDelete);
    if (logSuspended())
        return;
    // The open edit is dropped first. In immediate mode this also empties the log, which
    // CreateLogRecord requires before it adds the deletion.
    if (State() == dsEdit || State() == dsInsert)
        Cancel();
    CreateLogRecord(ukDelete);
    if (!CachedUpdates && logData_ && logData_->Active() && !logData_->IsEmpty()) {
        try {
            ApplyUpdates(false);
        } catch (...) {
            // ApplyUpdates keeps the log when it fails. For a deletion nothing would clear it
            // later, and the next change would then be refused because the log already contains a
            // record.
            ClearLog();
            throw;
        }
    }
}

void TDBCache::logBeforeCancel()
{
    dispatch(&TDBCache::BeforeCancel, &TDbEventsList::FireBeforeCancel);
    if ((State() != dsEdit && State() != dsInsert) || !logData_)
        return;
    // In immediate mode the single log record belongs to the cancelled change. In cached mode an
    // insertion must lose its record now, while the row with its id still exists; a cancelled edit
    // is settled by logCancelStart and logCancelEnd.
    if (!CachedUpdates) {
        ClearLog();
    } else if (State() == dsInsert) {
        if (locateLogRecord(dbcache_log_cpp::intValue(FindField(UpdateIdField))))
            DeleteLogRecord(QStringLiteral("dbCache.cancel"));
    }
}

// Remembers the row's id before the cancel for logCancelEnd. If the id was 3 and is 0 afterwards,
// the cancelled edit had created log record 3, which is removed. If it is still 3, an earlier
// posted edit owns the record, which stays.
int TDBCache::logCancelStart()
{
    if (CachedUpdates && logData_ && State() == dsEdit)
        return dbcache_log_cpp::intValue(FindField(UpdateIdField));
    return 0;
}

void TDBCache::logCancelEnd(int remembered)
{
    // The edit that made the log record is undone: so is its log record.
    if (remembered != 0 && dbcache_log_cpp::intValue(FindField(UpdateIdField)) == 0 && locateLogRecord(remembered))
        DeleteLogRecord(QStringLiteral("dbCache.cancel"));
}

// Runs the handlers, completes the record and, in immediate mode, saves it. The handlers come
// first so that keys, defaults and mirror fields are worked out from their final values.
void TDBCache::logBeforePost()
{
    if (OnCalcFields)
        OnCalcFields(this);
    if (BeforePost)
        BeforePost(this);
    // A handler may have ended the edit, for example by cancelling it; then there is nothing left
    // to complete. The same test is repeated after the other hooks.
    if (State() == dsBrowse)
        return;
    if (TDbEventsList *hooks = EventHooks(false)) {
        hooks->FireOnCalcFields(this);
        hooks->FireBeforePost(this);
    }
    if (HasDbEvents())
        DbEventsList().FireBeforePost(this);
    if (State() == dsBrowse || !HasLog() || logSuspended())
        return;
    TDBAccess *access = request_ ? request_->DBAccess() : access_.data();
    if (State() == dsInsert) {
        if (CachedUpdates)
            if (TField *u = FindField(UpdateIdField))
                u->SetAsInteger(-LogCounter);
        for (int i = 0; i < GetFieldPropsCount(); ++i) {
            TFieldProps *p = GetFieldPropsAt(i);
            TField *f = FindField(GetFieldPropsName(i));
            if (!f || !IsForOwnTable(p))
                continue;
            // Only a key that is still 0 draws a new ID, so one given by coForwardID or by a
            // handler is kept. Null flags become false.
            if (p->DataType == dtAutoinc && dbcache_log_cpp::intValue(f) == 0 && access)
                f->SetAsInteger(access->GetID(GetTableName()));
            else if ((p->DataType == dtBoolean || p->DataType == dtBit) && f->IsNull())
                f->SetAsBoolean(false);
        }
    }
    // Must follow the loop above: the link fields receive GetKeyValue(), and a new main record may
    // have got its key only there. Extensions without values are left alone, so no ID is drawn for
    // them.
    if (request_ && request_->HasExtensions) {
        for (int i = 0; i < request_->From().Count(); ++i) {
            TFromItem *item = request_->From().GetItem(i);
            TTableExtensionInfo info;
            if (!GetExtensionInfo(item, info) || !ExtensionHasValues(this, item))
                continue;
            if (TField *k = info.KeyCacheField.isEmpty() ? nullptr : FindField(info.KeyCacheField)) {
                TFieldProps *kp = FindFieldProps(info.KeyCacheField);
                if (kp && kp->DataType == dtAutoinc && dbcache_log_cpp::intValue(k) == 0 && access)
                    k->SetAsInteger(access->GetID(item->TableName()));
            }
            if (TField *l = info.LinkCacheField.isEmpty() ? nullptr : FindField(info.LinkCacheField))
                l->SetAsInteger(GetKeyValue());
        }
    }
    if (TableProps->HasMirrorKeys())
        ResolveMirrorKeyFields(TableProps, this);
    // In immediate mode the save happens before the row is posted. If it throws, the exception
    // passes through here and the log record stays, so a second attempt still has its
    // before-image.
    if (!CachedUpdates)
        ApplyUpdates(false);
}

// Keeps the two fields of each "name=value" pair in MirrorKeyFields equal, with the right side
// taking precedence. For "A=B" with A 5 and B null, B becomes 5; with A 5 and B 7, A becomes 7. If
// both are null nothing changes.
void ResolveMirrorKeyFields(TTableProps *table, TDataSet *dataSet)
{
    auto *cache = dynamic_cast<TDBCache *>(dataSet);
    if (!cache)
        RaiseDBKernelError(QStringLiteral("TTableProps.ResolveMirrorKeyFields expected TDBCache parameter."));
    if (!table || cache->TableProps != table)
        RaiseDBKernelError(
            QStringLiteral("TTableProps.ResolveMirrorKeyFields expected TDBCache with native table metadata."));
    for (const QString &pair : SplitNameList(table->MirrorKeyFields)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        // A malformed pair, or one whose fields are not both in the cache, ends the whole run;
        // later pairs are not looked at.
        if (eq < 0)
            return;
        const QString nameField = cache->FindFieldByOrigin(pair.left(eq).trimmed());
        const QString valueField = cache->FindFieldByOrigin(pair.mid(eq + 1).trimmed());
        TField *name = nameField.isEmpty() ? nullptr : cache->FindFieldFast(nameField);
        TField *value = valueField.isEmpty() ? nullptr : cache->FindFieldFast(valueField);
        if (!name || !value)
            return;
        if (value->IsNull()) {
            if (!name->IsNull())
                value->SetValue(name->Value());
        } else {
            name->SetValue(value->Value());
        }
    }
}

// ================================================================= saving

namespace dbcache_log_cpp {

// Builds and runs the statements of one log record.
class TApplier
{
public:
    // The request is dereferenced at once, so the cache must have one; ApplyUpdates checks this
    // before it builds the applier.
    TApplier(TDBCache *cache, TDataSet *log, TLightQuery *traceQuery)
        : cache_(cache), log_(log), traceQuery_(traceQuery), request_(cache->Request()),
          access_(request_->DBAccess())
    {
    }

    // Saves the main table first, then its extensions, whose rows refer to the main key. The cache
    // must already stand on the row that belongs to the current log record, except for a deletion.
    void applyRecord(TUpdateKind kind)
    {
        QStringList all;
        if (kind != ukDelete)
            all = changedFields();
        if (!all.isEmpty()) {
            if (cache_->OnUpdateData) {
                cache_->OnUpdateData(log_, cache_, kind);
                // The handler may have changed field values, so the list of changes is worked out
                // again.
                all = kind == ukDelete ? QStringList() : changedFields();
            }
            if (TDbEventsList *hooks = cache_->EventHooks(false))
                hooks->FireOnUpdateData(log_, cache_, kind);
        }
        // Kept for the whole record: the extension statements and the trace data use it as well.
        mainKey_ = mainKeyValue(kind);
        TFromItem *target = request_->FindUpdatesFromItem();
        QStringList changed;
        if (kind != ukDelete)
            changed = prepareFields(target, kind, all);
        executeForTable(target, kind, changed);
        if (request_->HasExtensions && target) {
            QList<TFromItem *> items;
            // Extensions hang on either side of the updated item: its own Master, or items that
            // have it as their Master. applyExtension runs only for those marked as extensions.
            if (target->Master)
                items << target->Master;
            for (int i = 0; i < request_->From().Count(); ++i)
                if (request_->From().GetItem(i)->Master == target)
                    items << request_->From().GetItem(i);
            for (TFromItem *item : items)
                if (isExtensionItem(item))
                    applyExtension(item, kind, all);
        }
    }

private:
    QStringList changedFields()
    {
        TStringList names;
        ListChangedFields(log_, cache_, &names);
        QStringList r;
        for (int i = 0; i < names.Count(); ++i)
            if (names.Get(i) != cache_->UpdateIdField)
                r << names.Get(i);
        return r;
    }

    // The key of the main record.  A deleted record is no longer in the
    // cache (in cached mode the cache stands on another record): its key
    // comes from its before-image.
    int mainKeyValue(TUpdateKind kind)
    {
        if (kind != ukDelete)
            return cache_->GetKeyValue();
        TField *f = log_->FindField(cache_->GetKeyFields());
        return f && !f->IsNull() && f->DataType() != ftString ? f->AsInteger() : 0;
    }

    QStringList prepareFields(TFromItem *item, TUpdateKind kind, const QStringList &all)
    {
        // Every table starts from the full list and keeps just the fields of its own item, so one
        // log record can feed several statements.
        QStringList changed = all;
        if (request_->HasExtensions && item)
            KeepFieldsOfItem(request_, item, changed);
        // An extension without values is not inserted: the emptied list also skips the audit stamp
        // and makes executeForTable return early.
        if (!changed.isEmpty() && kind == ukInsert && isExtensionItem(item) && !ExtensionHasValues(cache_, item))
            changed.clear();
        if (!changed.isEmpty())
            stampAuditFields(item, kind, changed);
        return changed;
    }

    // Fills the audit fields held by the cache and adds them to changed, so that they enter the
    // statement. Kinds 1 and 2 take date and user on insertion only; 3 and 4 take them on
    // insertion and modification. An insertion thus stamps all four, a modification just 3 and 4.
    void stampAuditFields(TFromItem *item, TUpdateKind kind, QStringList &changed)
    {
        const bool wasBrowse = cache_->State() == dsBrowse;
        for (int i = cache_->GetFieldPropsCount() - 1; i >= 0; --i) {
            const QString name = cache_->GetFieldPropsName(i);
            TFieldProps *p = cache_->GetFieldPropsAt(i);
            const int audit = p->AuditKind;
            if (audit == 0 || !cache_->IsOwnTableField(p, name) ||
                (item && FromItemOfField(request_, name) != item))
                continue;
            TField *f = cache_->FindField(name);
            if (!f)
                continue;
            const bool user = (audit == 2 && kind == ukInsert) || (audit == 4 && kind != ukDelete);
            const bool date = (audit == 1 && kind == ukInsert) || (audit == 3 && kind != ukDelete);
            if (user && access_->UserID != 0) {
                // In cached mode the row is normally in browse state here and is opened for the
                // stamp, then posted at the end. A row already being edited stays open for its
                // caller.
                if (cache_->State() == dsBrowse)
                    cache_->Edit();
                f->SetAsInteger(access_->UserID);
            } else if (date && !cache_->HasOption(coNotChangeModifyDate)) {
                if (cache_->State() == dsBrowse)
                    cache_->Edit();
                f->SetAsDateTime(KrnServerNow(access_));
            } else {
                continue;
            }
            // Added only once, since a column may not appear twice in an insert or update list.
            if (!changed.contains(name))
                changed << name;
        }
        if (wasBrowse && cache_->State() != dsBrowse)
            cache_->Post();
    }

    void applyExtension(TFromItem *item, TUpdateKind mainKind, const QStringList &all)
    {
        TTableExtensionInfo info;
        if (!GetExtensionInfo(item, info))
            RaiseDBKernelError(QStringLiteral("Update failed: extension %1 info for table %2 not found at DBRequest.")
                                   .arg(item->TableName(), cache_->GetTableName()));
        TUpdateKind kind = mainKind;
        // The extension row may not exist although the main row does. No row but values present
        // gives an insertion; no row and no values gives an update that matches nothing; an
        // existing row is updated.
        if (kind == ukModify) {
            const int rows = access_->SelectValue(QStringLiteral("select count(*) from %1 where %2 = %3")
                                                      .arg(SqlName(item->TableName()), SqlName(info.LinkField),
                                                           QString::number(mainKey_)))
                                 .toInt();
            kind = ExtensionHasValues(cache_, item) && rows == 0 ? ukInsert : ukModify;
        }
        QStringList changed;
        if (kind != ukDelete)
            changed = prepareFields(item, kind, all);
        executeForTable(item, kind, changed);
    }

    QString columnOf(const QString &fieldName) const
    {
        const TFieldProps *p = cache_->FindFieldProps(fieldName);
        if (!p)
            return fieldName;
        return p->NativeName.isEmpty() ? p->FieldName : p->NativeName;
    }

    // The cache field bound to a column of table (the key of a renamed or
    // composite key is found by its metadata, not by its name).
    QString cacheNameOf(const TTableProps *table, const QString &column) const
    {
        const TFieldProps *target = table->FindField(column);
        for (int i = 0; i < cache_->GetFieldPropsCount(); ++i) {
            const TFieldProps *p = cache_->GetFieldPropsAt(i);
            if (p == target || (target && SameFieldProps(p, target)))
                return cache_->GetFieldPropsName(i);
        }
        // With no matching metadata the column name itself serves as field name; if the cache
        // lacks that too, later lookups find no field.
        return column;
    }

    // The parameters of one statement: each value gets a marker of its own
    // (:P1, :P2, ...), so no field name is ever part of the statement's text.
    struct TBindings {
        QList<QPair<TDataSet *, QString>> fields;
        QString marker(TDataSet *source, const QString &fieldName)
        {
            // Appending first makes the list size the marker's number: the first value is :P1 and
            // stands at index 0, which is why assign() looks up i + 1.
            fields.append({source, fieldName});
            return QStringLiteral(":P") + QString::number(fields.size());
        }
        void assign(TParams &params) const
        {
            // Parameters are found by name, so the order in which markers were drawn need not be
            // their order in the text. The text must be set before this runs, because the
            // parameters stem from it.
            for (qsizetype i = 0; i < fields.size(); ++i)
                if (TParam *p = params.FindParam(QStringLiteral("P") + QString::number(i + 1)))
                    if (TField *f = fields[i].first->FindField(fields[i].second))
                        p->AssignField(f);
        }
    };

    // Returns the SQL text for one value. dtLangString is written as hex of its Cp1251 bytes, so
    // "AB" becomes 0x4142 and null a bare 0x, the same as an empty string. Bits become 1 or 0, and
    // other values travel as parameters.
    QString valueOf(const QString &fieldName, TBindings &binds) const
    {
        const TFieldProps *p = cache_->FindFieldProps(fieldName);
        TField *f = cache_->FindField(fieldName);
        if (p && p->DataType == dtLangString && f)
            return QStringLiteral("0x") + BytesToHex(Cp1251::encode(f->IsNull() ? QString() : f->AsString()));
        if (p && p->DataType == dtBit && f)
            return f->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
        return binds.marker(cache_, fieldName);
    }

    // The audit columns of the table that the cache does not hold and that
    // have a default value.
    QList<TFieldProps *> unboundAuditColumns(const TTableProps *table, int from, int to) const
    {
        // Such columns are written with their default expression straight in the statement. An
        // insertion asks for kinds 1 to 4, an update for 3 and 4, so creation data is not
        // overwritten.
        QList<TFieldProps *> r;
        for (int kind = from; kind <= to; ++kind) {
            TFieldProps *a = table->FindAuditField(kind);
            if (!a || a->GetDefaultValueSQL().isEmpty())
                continue;
            bool bound = false;
            for (int i = 0; i < cache_->GetFieldPropsCount() && !bound; ++i)
                bound = SameFieldProps(cache_->GetFieldPropsAt(i), a);
            if (!bound)
                r << a;
        }
        return r;
    }

    // The values follow the order of KeyFields; a key column without a field gives an invalid
    // QVariant, so positions stay aligned.
    QVariantList keyValues(const TTableProps *table, TDataSet *source) const
    {
        QVariantList r;
        for (const QString &k : SplitNameList(table->KeyFields)) {
            TField *f = source->FindField(cacheNameOf(table, k));
            r << (f ? f->Value() : QVariant());
        }
        return r;
    }

    // Builds and runs one statement for one table, then writes its trace row. An extension is
    // addressed by its link column and the main key, other tables by their own key columns.
    void executeForTable(TFromItem *item, TUpdateKind kind, const QStringList &changed)
    {
        TLightQuery *q = request_->Query();
        q->Close();
        q->SQL()->Clear();
        // The values travel as parameters of the command, not as text.
        const auto keep = OnScopeExit([q, was = q->BindADOParamsToQueryText] { q->BindADOParamsToQueryText = was; });
        q->BindADOParamsToQueryText = false;
        // The item's own metadata is used when the access object knows the table; otherwise the
        // cache's TableProps stands in.
        TTableProps *table = item ? access_->FindTableProps(item->TableName()) : cache_->TableProps;
        if (!table)
            table = cache_->TableProps;
        const bool extension = isExtensionItem(item);
        TTableExtensionInfo info;
        if (extension)
            GetExtensionInfo(item, info);
        const QStringList keys = SplitNameList(table->KeyFields);
        const QString tableName = SqlName(table->TableName);

        TTraceChange change;
        change.Cache = cache_;
        change.LogData = log_;
        change.Table = table;
        change.Kind = kind;
        change.ChangedFields = changed;
        change.RecId = mainKey_;
        QStringList traceLines;
        QVariant guid;
        QStringList lines;
        TBindings binds;
        const QString linkCondition = extension ? QStringLiteral("where %1 = %2").arg(SqlName(info.LinkField),
                                                                                    QString::number(mainKey_))
                                                : QString();

        if (kind == ukDelete) {
            change.KeyValues = keyValues(table, log_);
            // Trace lines and guid are read while the row still exists. Both go through the
            // request's query, so it is closed and emptied before the delete is built.
            if (table->TraceLog) {
                traceLines = BuildTraceLines(change, request_->Query());
                guid = ReadTraceGuid(change, request_->Query());
                q->Close();
                q->SQL()->Clear();
            }
            lines << QStringLiteral("delete from %1").arg(tableName);
            if (extension)
                lines << linkCondition;
            else
                for (int i = 0; i < keys.size(); ++i)
                    lines << (i == 0 ? QStringLiteral("where ") : QStringLiteral("and ")) + SqlName(keys[i]) +
                                 QLatin1Char('=') + binds.marker(log_, cacheNameOf(table, keys[i]));
            q->SQL()->SetText(lines.join(QStringLiteral("\r\n")));
            binds.assign(q->Params());
            q->ExecSQL();
        } else {
            QStringList columns;
            for (const QString &name : changed)
                columns << columnOf(name);
            // Without changed columns there is no statement and no trace row. The set list below
            // relies on this: it always has a last line to which a comma can be added.
            if (columns.isEmpty())
                return;
            if (table->TraceLog) {
                traceLines = BuildTraceLines(change, request_->Query());
                q->Close();
                q->SQL()->Clear();
            }
            if (kind == ukInsert) {
                QStringList cols, vals;
                // The link to the main record is added unless the changes already supply it,
                // compared without regard to case.
                if (extension && !info.LinkField.isEmpty() && !containsText(columns, info.LinkField)) {
                    cols << SqlName(info.LinkField);
                    vals << QString::number(mainKey_);
                }
                if (extension && !info.KeyFields.isEmpty() && info.KeyFields != info.LinkField &&
                    !containsText(columns, info.KeyFields)) {
                    // Put in front, so the key leads both lists. With new ID 5 and main key 17 the
                    // values begin '5', 17.
                    cols.prepend(SqlName(info.KeyFields));
                    vals.prepend(QStringLiteral("'%1'").arg(access_->GetID(item->TableName())));
                }
                for (int i = 0; i < changed.size(); ++i) {
                    cols << SqlName(columns[i]);
                    vals << valueOf(changed[i], binds);
                }
                for (TFieldProps *a : unboundAuditColumns(table, 1, 4)) {
                    cols << SqlName(a->FieldName);
                    vals << a->GetDefaultValueSQL();
                }
                // Column and value lists are built in step, so position i in one belongs to
                // position i in the other.
                lines << QStringLiteral("insert into %1").arg(tableName)
                      << QStringLiteral("(%1)").arg(cols.join(QStringLiteral(", ")))
                      << QStringLiteral("values(%1)").arg(vals.join(QStringLiteral(", ")));
            } else {
                lines << QStringLiteral("update ") + tableName + QStringLiteral(" set ");
                for (int i = 0; i < changed.size(); ++i)
                    lines << (i > 0 ? QStringLiteral(",") : QString()) +
                                 QStringLiteral("%1 = %2").arg(SqlName(columns[i]), valueOf(changed[i], binds));
                // These come after the changed columns, so each first puts a comma behind the line
                // before it.
                for (TFieldProps *a : unboundAuditColumns(table, 3, 4)) {
                    lines.last() += QLatin1Char(',');
                    lines << SqlName(a->FieldName) + QStringLiteral(" = ") + a->GetDefaultValueSQL();
                }
                // Key values come from the before-image, not from the cache. If a key was changed
                // from 5 to 7, the set list writes 7 while the condition still finds the row by 5.
                if (extension)
                    lines << linkCondition;
                else
                    for (int i = 0; i < keys.size(); ++i)
                        lines << (i == 0 ? QStringLiteral("where ") : QStringLiteral("and ")) + SqlName(keys[i]) +
                                     QStringLiteral(" = ") + binds.marker(log_, cacheNameOf(table, keys[i]));
            }
            q->SQL()->SetText(lines.join(QStringLiteral("\r\n")));
            binds.assign(q->Params());
            access_->PrepareParams(q->Params());
            q->ExecSQL();
            // Taken from the cache after the statement, so the trace row carries the new key where
            // the key itself was changed.
            change.KeyValues = keyValues(table, cache_);
        }
        if (!traceLines.isEmpty())
            WriteTraceRow(change, traceLines, traceQuery_, request_->Query(), guid);
    }

    static bool containsText(const QStringList &list, const QString &name)
    {
        for (const QString &s : list)
            if (s.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    TDBCache *cache_;
    TDataSet *log_;
    TLightQuery *traceQuery_;
    TDBRequest *request_;
    TDBAccess *access_;
    int mainKey_ = 0;
};

} // namespace dbcache_log_cpp

// Writes the whole log to the database, in a transaction of its own or within the caller's if
// inOuterTransaction is set. Transaction events and OnApplyError are then left to the caller. On
// failure the exception is passed on and the log stays filled.
void TDBCache::ApplyUpdates(bool inOuterTransaction)
{
    using namespace dbcache_log_cpp;
    if (!logData_)
        return;
    TDBRequest *r = request_;
    if (!r || !r->DBAccess())
        RaiseDBKernelError(Name() + QStringLiteral(" cannot apply updates: not assigned Request."));
    TDBAccess *access = r->DBAccess();
    // Writes go to the main node; reads stay there for a while after.
    const bool switched = r->RunOnSecondary();
    if (switched) {
        r->SetRunOnSecondary(false);
        r->TemporarilyOnMain = true;
    }
    auto endSwitch = [&] {
        if (!switched)
            return;
        const TDateTime now = Now();
        // TDateTime counts in days, so the seconds are divided by 86400; a delay of 43200 seconds
        // would add 0.5.
        TDBRequest::StayOnMainUntil() = now + TDBRequest::SwitchBackDelaySeconds() / 86400.0;
        trace(QStringLiteral("request ") + r->Name() + QStringLiteral(" switched to main node at ") +
              FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), now));
    };

    BeginUpdate();
    failedCache() = nullptr;
    FailedKey = 0;
    const bool wasFiltered = Filtered();
    TLightQuery traceQuery;
    traceQuery.SetAccess(access);
    traceQuery.BindADOParamsToQueryText = false;
    // Runs on success and on failure alike, so BeginUpdate is always matched, the filter returns
    // and the time on the main node is noted.
    const auto finish = OnScopeExit([&] {
        EndUpdate();
        if (Filtered() != wasFiltered)
            SetFiltered(wasFiltered);
        endSwitch();
    });
    // Kept as a lambda so that the same steps can run directly or inside InTransaction.
    const auto apply = [&] {
        if (!inOuterTransaction && OnTransactionStarted)
            OnTransactionStarted(this);
        if (CachedUpdates)
            logData_->First();
        else if (logData_->RecordCount() > 1)
            RaiseDBKernelCriticalError(
                QStringLiteral("DBCache error: apply updates failed (more than one record was found on log)."));
        TApplier applier(this, logData_, &traceQuery);
        while (!logData_->Eof()) {
            const TUpdateKind kind = UpdateKindOf();
            // applyRecord reads the new values from the cache's current row, so the cache is moved
            // to the row with the log record's id. The filter would hide rows from this search. In
            // immediate mode the cache already stands on its row.
            if (CachedUpdates && kind != ukDelete) {
                if (Filtered())
                    SetFiltered(false);
                if (!locateCacheRecord(intValue(logData_->FindField(UpdateIdField))))
                    RaiseDBKernelCriticalError(
                        QStringLiteral("%1: record not found. Update failed.").arg(GetDataSetTableName(this)));
            }
            applier.applyRecord(kind);
            if (Progress)
                Progress->StepIt();
            if (!CachedUpdates)
                break;
            logData_->Next();
        }
        // Still inside the transaction: an exception from this handler makes the save fail like a
        // failed statement.
        if (!inOuterTransaction && OnBeforeCommit)
            OnBeforeCommit(this);
    };
    try {
        if (inOuterTransaction)
            apply();
        else
            access->InTransaction(apply);
    } catch (const std::exception &e) {
        if (!inOuterTransaction && OnApplyError)
            OnApplyError(this, e);
        // A nested save, started by a handler, may already have entered its own cache; the
        // innermost failure is kept.
        if (!failedCache())
            failedCache() = this;
        // Reading the key may itself throw. That exception ends here, and the throw below passes
        // on the original one.
        try {
            FailedKey = GetKeyValue();
        } catch (const std::exception &) {
            FailedKey = 0;
        }
        throw;
    }
    try {
        PropagateChanges();
    } catch (const std::exception &) {
        // A failed propagation never undoes a commit.
    }
    // In cached mode the log and the ids in the rows remain after a successful save;
    // ResetLoggedKeys removes both.
    if (!CachedUpdates)
        ClearLog();
}
