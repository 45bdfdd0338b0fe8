// Refresh of single records, propagation of saved changes between the
// open caches of an access, and the server checks.
#include "orv_lib/dbkernel/cache/dbcache.h"

#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/access/recordfetch.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/request/requestservices.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QSet>

#include <algorithm>

namespace dbcache_refresh_cpp {

// The callers use this to keep away from a record with a pending edit, or to cancel one after a
// failure.
bool isEditing(const TDataSet *ds) { return ds->State() == dsEdit || ds->State() == dsInsert; }

// Field values compared as the server would: numbers by value, texts as
// texts; null equals only null.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // An invalid value counts as null, so a missing value and a null one are equal.
    const bool an = a.isNull() || !a.isValid(), bn = b.isNull() || !b.isValid();
    if (an || bn)
        return an == bn;
    if (a == b)
        return true;
    bool okA = false, okB = false;
    const double da = a.toDouble(&okA), db = b.toDouble(&okB);
    // Only two non-text values are compared as numbers, so integer 5 equals 5.0. If either is a
    // text, the texts decide: "5" equals 5, but "05" does not.
    if (okA && okB && a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString)
        return da == db;
    return a.toString() == b.toString();
}

void fireAfterReloadRecord(TDBCache *cache)
{
    FireAfterReloadRecord(cache);
    if (TDbEventsList *hooks = cache->EventHooks(false))
        hooks->FireOnAfterReloadRecord(cache);
}

// The hook needs a variable for its answer, but nothing depends on it here, since the refresh has
// already been carried out.
void fireAfterRefresh(TDBCache *cache, TUpdateKind kind, TDBCache *source)
{
    bool done = false;
    if (TDbEventsList *hooks = cache->EventHooks(false))
        hooks->FireOnAfterRefresh(kind, source, done);
}

// Filter off and range cancelled (remembered) for a scope.
class TOpenViewScope
{
public:
    // Remembers whether the filter was really on, so the destructor does not switch on a filter
    // that was off before.
    TOpenViewScope(TDBCache *cache, bool filter, bool range) : cache_(cache), range_(range)
    {
        filtered_ = filter && cache->Filtered();
        if (filtered_)
            cache->SetFiltered(false);
        if (range_)
            cache->CancelRangeKeep();
    }
    // The range comes back before the filter, and only on a cache that is still open. A destructor
    // must not let an exception out, since that would end the program, so a standard exception
    // raised while restoring is swallowed.
    ~TOpenViewScope()
    {
        try {
            if (range_ && cache_->Active())
                cache_->ReapplyRange();
            if (filtered_)
                cache_->SetFiltered(true);
        } catch (const std::exception &) {
        }
    }
    // A copy would restore the same filter and range a second time.
    TOpenViewScope(const TOpenViewScope &) = delete;
    TOpenViewScope &operator=(const TOpenViewScope &) = delete;

private:
    TDBCache *cache_;
    bool range_;
    bool filtered_ = false;
};

// The copy of a cache's request that re-reads records.
std::unique_ptr<TDBRequest> refreshRequest(TDBCache *cache, bool keepFilter)
{
    TDBRequest *source = cache->Request();
    if (!source)
        RaiseDBKernelError(QStringLiteral("%1 cannot load data: not assigned Request.").arg(cache->Name()));
    source->CheckDBAccess();
    auto copy = std::make_unique<TDBRequest>();
    // Working on a copy leaves the conditions and the open query of the cache's own request
    // untouched.
    copy->Assign(*source);
    copy->SetDBAccess(source->DBAccess());
    copy->ParentPacketRecords = false;
    copy->PacketRecords = source->PacketRecords;
    copy->KeyFields = source->KeyFields;
    // Without the cache's conditions the record is read even if it no longer meets them. With
    // them, an empty answer means that the record is gone or has fallen out of the filter.
    if (!keepFilter)
        copy->Where().Clear();
    return copy;
}

void openRefreshQuery(TDBRequest *copy, const QString &condition)
{
    // The condition joins those the copy still has and goes into the SQL as plain text; the
    // callers build it from field names and integers. The compiled mark is taken off so that the
    // SQL is built again with it.
    copy->Where().Add()->SetText(condition);
    copy->SetCompiled(false);
    copy->CompileAndPrepare();
    copy->Query()->Open();
}

// Copies the current row of source into the cache record being edited or
// appended, and posts it.
void copyAndPost(TDataSet *source, TDBCache *cache)
{
    // The cache must already be in edit or append state; the callers choose between the two by
    // locating the key first.
    CopyRecordAll(source, cache);
    cache->Post();
}

// Deletes every cache record whose key field holds the key (the first
// only unless all).
int deleteByKey(TDBCache *cache, const QString &keyField, const QVariant &key, bool all)
{
    // Each pass deletes the record just found, so the search ends when no record with the key is
    // left.
    int n = 0;
    while (cache->Locate(keyField, key, 0)) {
        cache->Delete();
        ++n;
        if (!all)
            break;
    }
    // The count is held at zero: with 2 counted and 3 deleted it becomes 0, not -1.
    if (cache->LoadedRecordCount > 0)
        cache->LoadedRecordCount = std::max(0, cache->LoadedRecordCount - n);
    return n;
}

// Called before a record is removed for no longer passing the filter; the exception comes before
// the deletion, so the record stays.
void checkNotCached(TDBCache *cache)
{
    if (cache->CachedUpdates)
        RaiseDBKernelError(QStringLiteral("Cannot remove the record where the cache in the CachedUpdates state"));
}

// Runs a refresh: inside a bulk update of the cache; a failure leaves no
// pending edit behind.
template <typename F> void runRefresh(TDBCache *cache, F &&work)
{
    // The bulk update is declared outside the try block, so the pending edit is cancelled before
    // the bulk update ends.
    TCacheBulkUpdate bulk(cache);
    try {
        work();
    } catch (...) {
        if (isEditing(cache))
            cache->Cancel();
        throw;
    }
}

} // namespace dbcache_refresh_cpp

// ================================================================ refresh

void TDBCache::RefreshRecord(int key, bool keepFilter, bool allRows)
{
    using namespace dbcache_refresh_cpp;
    // A pending edit must not be mixed with server values, so outside browse state nothing
    // happens. Callers that have begun an Append have to cancel it first, as
    // TCachePropagation::Insert does.
    if (State() != dsBrowse)
        return;
    runRefresh(this, [&] {
        const QString keyField = GetKeyFields();
        // The key is looked up on the server through a copy of the request, so joined columns and
        // expressions are read again along with the table's own columns.
        std::unique_ptr<TDBRequest> copy = refreshRequest(this, keepFilter);
        openRefreshQuery(copy.get(), GetRequestFieldSQL(copy.get(), keyField) + QStringLiteral(" = ") +
                                         QString::number(key));
        TLightQuery *q = copy->Query();
        TDataSet *rows = q->GetDataSet();
        if (rows->IsEmpty()) {
            // The filter was part of the query, so no rows means the record no longer belongs in
            // this cache. With neither keepFilter nor allRows, an empty answer leaves the cache as
            // it is.
            if (keepFilter && Locate(keyField, key, 0)) {
                checkNotCached(this);
                deleteByKey(this, keyField, key, false);
            }
            if (allRows)
                deleteByKey(this, keyField, key, true);
            q->Close();
            // Nothing was reloaded, so the reload event is not fired.
            return;
        }
        if (allRows) {
            // One key can stand for several rows, and their number may have changed, so the old
            // ones are dropped and the new ones appended. With 10 records loaded, 2 old rows and 3
            // new ones, the count goes to 8 and then to 11.
            deleteByKey(this, keyField, key, true);
            for (rows->First(); !rows->Eof(); rows->Next()) {
                Append();
                copyAndPost(rows, this);
                ++LoadedRecordCount;
            }
        } else {
            // Without allRows a single row is taken, the first, and it overwrites the record with
            // that key or is appended if there is none.
            rows->First();
            if (Locate(keyField, key, 0)) {
                Edit();
            } else {
                Append();
                ++LoadedRecordCount;
            }
            copyAndPost(rows, this);
        }
        q->Close();
        fireAfterReloadRecord(this);
    });
}

void TDBCache::RefreshRecords(const QString &keys, bool keepFilter, bool allRows)
{
    using namespace dbcache_refresh_cpp;
    if (State() != dsBrowse)
        return;
    // The keys go into the SQL text as numbers only.
    QList<qint64> list;
    // Empty pieces between commas are skipped and spaces around a key are ignored.
    for (const QString &k : keys.split(QLatin1Char(','), Qt::SkipEmptyParts))
        list << StrToInt64(k.trimmed());
    // Equal keys must be neighbours for unique to drop them, hence the sort: "7,3,7" becomes 3, 7.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    // An empty list would give an IN clause without values, which is not valid SQL.
    if (list.isEmpty())
        return;
    // The dispatchers are taken off for the whole batch and put back only if they were installed
    // before.
    const bool dispatchers = DispatchersInstalled();
    if (dispatchers)
        InstallDispatchers(false);
    {
        // Declared before the refresh runs, so the dispatchers return after its bulk update has
        // ended, and also when it fails.
        const auto cleanUp = OnScopeExit([&] {
            if (dispatchers)
                InstallDispatchers(true);
        });
        runRefresh(this, [&] {
            const QString keyField = GetKeyFields();
            QStringList texts;
            for (qint64 k : list)
                texts << QString::number(k);
            std::unique_ptr<TDBRequest> copy = refreshRequest(this, keepFilter);
            openRefreshQuery(copy.get(), GetRequestFieldSQL(copy.get(), keyField) + QStringLiteral(" IN (") +
                                             texts.join(QLatin1Char(',')) + QLatin1Char(')'));
            TLightQuery *q = copy->Query();
            TDataSet *rows = q->GetDataSet();
            if (keepFilter) {
                // With the filter in force, a key that was asked for but did not come back has
                // left the cache's selection. If 3 and 7 were asked for and only 7 came, record 3
                // is removed. Keys are compared as texts, in the form QString::number gives.
                QSet<QString> came;
                for (rows->First(); !rows->Eof(); rows->Next())
                    came.insert(rows->FieldByName(keyField)->AsString());
                for (const QString &k : texts)
                    if (!came.contains(k) && Locate(keyField, k.toLongLong(), 0)) {
                        checkNotCached(this);
                        deleteByKey(this, keyField, k.toLongLong(), false);
                    }
            }
            // All old rows of the listed keys go first, including those of keys that brought no
            // row; the loop below can then append without searching.
            if (allRows)
                for (qint64 k : list)
                    deleteByKey(this, keyField, k, true);
            // Starts from the first row again, because collecting the keys above may have run the
            // rows to their end.
            for (rows->First(); !rows->Eof(); rows->Next()) {
                if (!allRows && Locate(keyField, rows->FieldByName(keyField)->AsString(), 0)) {
                    Edit();
                } else {
                    Append();
                    ++LoadedRecordCount;
                }
                copyAndPost(rows, this);
                // Fired for each row posted, whereas RefreshRecord fires once for its key.
                fireAfterReloadRecord(this);
            }
            q->Close();
        });
    }
}

// Reads the record from the named table alone instead of through the cache's request, so columns
// that come from joins are not part of the answer.
void TDBCache::RefreshRecordFromTable(int key, const QString &table)
{
    using namespace dbcache_refresh_cpp;
    if (State() != dsBrowse)
        return;
    if (!request_)
        RaiseDBKernelError(QStringLiteral("%1 cannot load data: not assigned Request.").arg(Name()));
    request_->CheckDBAccess();
    runRefresh(this, [&] {
        const QString keyField = GetKeyFields();
        // The request lives on the stack and goes when the refresh ends, so the rows are used and
        // the query closed inside this function.
        TDBRequest r;
        r.SetDBAccess(request_->DBAccess());
        r.ParentPacketRecords = false;
        TSelectItem *s = r.Select().Add();
        s->SetText(QStringLiteral("*"));
        s->SetOrigin(table);
        TFromItem *f = r.From().Add();
        f->SetTableName(table);
        f->SetAlias(table);
        // The cache's key field name is used as the column name, so it must be the name of the
        // column in the given table.
        openRefreshQuery(&r, SqlName(keyField) + QStringLiteral(" = ") + QString::number(key));
        TDataSet *rows = r.Query()->GetDataSet();
        // A row that is gone leaves the cache as it is.
        if (rows->IsEmpty()) {
            r.Query()->Close();
            return;
        }
        rows->First();
        // Locating decides between overwriting and appending, and the loaded count rises only for
        // a record the cache did not hold.
        if (Locate(keyField, key, 0)) {
            Edit();
        } else {
            Append();
            ++LoadedRecordCount;
        }
        copyAndPost(rows, this);
        r.Query()->Close();
        fireAfterReloadRecord(this);
    });
}

void TDBCache::ReloadWithFilter(const TDataSetNotifyEvent &callback)
{
    // The callback is in place for this load only; the former one returns on every way out,
    // exceptions included.
    const TDataSetNotifyEvent saved = ReloadCallback;
    ReloadCallback = callback;
    const auto restore = OnScopeExit([this, saved] { ReloadCallback = saved; });
    // A closed cache has nothing to add to, so an ordinary opening does the load, with the
    // callback already set.
    if (!Active()) {
        Open();
        return;
    }
    if (!request_)
        RaiseDBKernelError(QStringLiteral("%1 cannot load data: not assigned Request.").arg(Name()));
    request_->CheckDBAccess();
    const bool dispatchers = DispatchersInstalled();
    InstallDispatchers(false);
    TLightQuery *q = request_->Query();
    {
        // Puts the dispatchers back to their former state and closes the query, whether or not the
        // fetch succeeded.
        const auto cleanUp = OnScopeExit([&] {
            InstallDispatchers(dispatchers);
            q->Close();
        });
        // SQL text set on the request is run as it stands. Otherwise the SQL is compiled anew, so
        // that conditions changed since the last load take effect.
        if (!Trim(request_->SQL().Text()).isEmpty()) {
            request_->PrepareQuery(request_->SQL().ToStringList());
        } else {
            request_->SetCompiled(false);
            request_->CompileAndPrepare();
        }
        q->Open();
        // The rows that came are added to those the cache holds.
        LoadedRecordCount += FetchRecordsInto(q->GetDataSet(), this, QString(), false, false);
    }
}

// ============================================================ propagation

bool TDBCache::IsAffected(TDBCache *source, TDBCache *cache)
{
    using namespace dbcache_refresh_cpp;
    // A cache already marked for reload will read the change anyway, so there is no need to
    // examine it.
    if (!source || !cache || cache == source || cache->NeedsReload)
        return false;
    const QString table = GetDataSetTableName(source);
    if (table.isEmpty())
        return false;
    // The tests go from cheap to costly: the same table, then the tables the cache's request reads
    // from, then the requests embedded in its columns and conditions.
    if (SameDbName(GetDataSetTableName(cache), table))
        return true;
    TDBRequest *r = cache->Request();
    if (!r)
        return false;
    auto fromNames = [&](const TDBRequest *req) {
        for (int i = 0; i < req->From().Count(); ++i)
            if (SameDbName(req->From().GetItem(i)->TableName(), table))
                return true;
        return false;
    };
    if (fromNames(r))
        return true;
    auto embedded = [&](const TParams &params) {
        for (int i = 0; i < params.Count(); ++i) {
            // A parameter name can carry the number of an embedded request; 0 means an ordinary
            // parameter. The embedded request is checked by its own tables, not by requests nested
            // further inside it.
            const int id = ParseEmbeddedRequestID(params.Items(i)->Name);
            if (id == 0)
                continue;
            if (TDBRequest *sub = r->GetSubRequest(id); sub && fromNames(sub))
                return true;
        }
        return false;
    };
    for (int i = 0; i < r->Select().Count(); ++i)
        if (embedded(r->Select().GetItem(i)->Params))
            return true;
    for (int i = 0; i < r->Where().Count(); ++i)
        if (embedded(r->Where().GetItem(i)->Params))
            return true;
    return false;
}

// Asks the handlers whether they take care of the change themselves. True means that none did and
// the caller should go on with the built-in update; false tells it to stop.
bool TDBCache::DoRefresh(TDBCache *source, TDBCache *target, TUpdateKind kind)
{
    bool done = false;
    if (target->OnRefresh)
        target->OnRefresh(kind, source, done);
    // The hooks are called even if the target's handler has set done, and can see or change it;
    // the source's own handler below runs only while it is still false.
    if (TDbEventsList *hooks = source->EventHooks(false))
        hooks->FireOnRefresh(kind, source, done);
    if (!done && source->OnRefresh) {
        // The former flag is put back rather than cleared, so a nested refresh event does not end
        // the mark of the outer one.
        const bool was = source->inRefreshEvent_;
        source->inRefreshEvent_ = true;
        {
            const auto cleanUp = OnScopeExit([&] { source->inRefreshEvent_ = was; });
            source->OnRefresh(kind, target, done);
        }
    }
    return !done;
}

// One propagation of a saved change from Source into the other caches.
class TCachePropagation
{
public:
    // Neither data set is owned; both must outlive the propagation. The source must stand on the
    // changed record for updates and inserts, while a deleted record is known only from the log.
    TCachePropagation(TDBCache *source, TDataSet *log) : source_(source), log_(log) {}

    void Update(const QStringList &changed);
    void Insert(const QStringList &changed);
    void Delete();

    static bool RecordFitsTarget(TDBCache *source, TDBCache *target);
    static void CopySamePropsFields(TDBCache *source, TDBCache *target);
    static void CopySameNameFields(TDBCache *source, TDBCache *target);

private:
    bool eligible(TDBCache *c) const;
    void updateMatching(TDBCache *c, TField *targetField, const QStringList &targetFields,
                        const QStringList &sourceFields, TDataSet *values, bool copyOthers, const QString &changed);
    QList<TDBCache *> targets() const;

    TDBCache *source_;
    TDataSet *log_;
    // Caches this object has already updated. It lasts over all log rows of one run; the first
    // visit to a cache is the one on which updateMatching consults DoRefresh and copies fields by
    // name.
    QSet<TDBCache *> handled_;
};

QList<TDBCache *> TCachePropagation::targets() const
{
    TDBAccess *access = source_->Access();
    return access ? access->OpenCaches() : QList<TDBCache *>();
}

bool TCachePropagation::eligible(TDBCache *c) const
{
    // Caches being edited are left out because writing to them would disturb the user's pending
    // record. TableProps is required since Update reads its key and links without a further check.
    return c != source_ && c->Active() && c->TableProps && !c->HasOption(coNoRefresh) &&
           !dbcache_refresh_cpp::isEditing(c);
}

void TCachePropagation::Update(const QStringList &changed)
{
    using namespace dbcache_refresh_cpp;
    QList<TDBCache *> noted;
    const QString sourceKeys = source_->GetKeyFields();
    const QStringList sourceKeyList = SplitNameList(sourceKeys);
    for (TDBCache *c : targets()) {
        if (!eligible(c))
            continue;
        for (const QString &f : changed) {
            // A field without column properties, such as an expression, cannot be traced into
            // other caches by its column and is passed over here.
            TFieldProps *fp = source_->FindFieldProps(f);
            if (!fp)
                continue;
            // Texts C looks up in Source's table.
            if (!c->CalcLookups.trimmed().isEmpty())
                for (const TCalcLookupEntry &e : c->CalcLookupEntries()) {
                    TField *result = c->FindField(e.ResultField);
                    if (!result || !SameDbName(e.LookupTable, source_->GetTableName()) ||
                        !SameDbName(e.LookupField, fp->FieldName))
                        continue;
                    // The two lists pair by position. If CUST_ID looks up NAME by ID, the target
                    // list is CUST_ID, NAME and the source list ID, NAME. The result field is part
                    // of the match, so the records wanted are those still holding the value from
                    // the log.
                    QStringList targetFields = e.SourceFields;
                    QStringList sourceFields = sourceKeyList;
                    targetFields << e.ResultField;
                    sourceFields << f;
                    updateMatching(c, result, targetFields, sourceFields, log_, false, f);
                }
            // The same column can appear in a cache under several names, and each of them is
            // updated.
            QStringList sameColumn;
            for (int i = 0; i < c->GetFieldPropsCount(); ++i)
                if (SameFieldProps(c->GetFieldPropsAt(i), fp))
                    sameColumn << c->GetFieldPropsName(i);
            for (const QString &g : sameColumn) {
                TField *gField = c->FindField(g);
                if (!gField)
                    continue;
                // A different key means that the cache lists records of another table and holds
                // this column by reference. With the same key, its records are matched directly by
                // key below.
                if (!source_->TableProps || c->TableProps->KeyFields != source_->TableProps->KeyFields) {
                    // C shows the column through a reference to Source's
                    // table.
                    for (TLinkInfo *link : c->TableProps->ParentLinks.Items()) {
                        if (link->KeyFields != sourceKeys)
                            continue;
                        const QStringList refs = c->MapOriginsToFields(SplitNameList(link->RefFields));
                        // An empty name marks a reference column the cache does not show; without
                        // it the records cannot be matched.
                        if (refs.isEmpty() || refs.contains(QString()))
                            continue;
                        TFieldProps *refProps = c->FindFieldProps(refs.last());
                        // A table may be referenced twice, say as sender and as receiver. The
                        // field is touched only if it belongs to this very reference, or a changed
                        // sender would overwrite the receiver's text.
                        if (!refProps || !c->Request() || !c->Request()->IsFieldLinkedTo(g, refProps))
                            continue;
                        // Here the key alone decides and is taken from the source's current
                        // record; the field's former value plays no part.
                        updateMatching(c, gField, refs, sourceKeyList, source_, false, f);
                    }
                } else {
                    // Noted once however many fields changed, so the refresh event comes once for
                    // each cache, after all its fields are written.
                    if (!noted.contains(c))
                        noted << c;
                    // The changed field is matched together with the key, against the values in
                    // the log.
                    QStringList targetFields = SplitNameList(c->GetKeyFields());
                    QStringList sourceFields = sourceKeyList;
                    targetFields << g;
                    sourceFields << f;
                    updateMatching(c, gField, targetFields, sourceFields, log_, true, f);
                }
            }
        }
    }
    for (TDBCache *c : noted)
        fireAfterRefresh(c, ukModify, source_);
}

void TCachePropagation::updateMatching(TDBCache *c, TField *targetField, const QStringList &targetFields,
                                       const QStringList &sourceFields, TDataSet *values, bool copyOthers,
                                       const QString &changed)
{
    using namespace dbcache_refresh_cpp;
    const bool first = !handled_.contains(c);
    handled_.insert(c);
    // The order of these two matters: the view is destroyed first, so range and filter are back
    // before the bulk update ends and returns to its position.
    TCacheBulkUpdate bulk(c);
    TOpenViewScope view(c, true, true);
    // The matching records are found first: an edit may move a record in
    // the index order.
    QList<TBookmark> matches;
    for (c->First(); !c->Eof(); c->Next())
        if (RecordMatches(c, values, targetFields, sourceFields))
            matches << c->GetBookmark();
    // Either side can ask for a reload from the server instead of copied values.
    const bool reload = source_->HasOption(coRefreshReloadRecOnUpdate) || c->HasOption(coRefreshReloadRecOnUpdate);
    const bool keepFilter = source_->ReloadKeepsFilter || c->ReloadKeepsFilter;
    QSet<int> reloaded;
    const QVariant value = source_->FieldByName(changed)->Value();
    for (const TBookmark &b : matches) {
        // An earlier edit or reload in this loop may have removed the record behind a bookmark.
        if (!c->BookmarkValid(b))
            continue;
        c->GotoBookmark(b);
        // A refusal ends the work on this cache; range, filter and position are restored by the
        // scopes above.
        if (first && !TDBCache::DoRefresh(source_, c, ukModify))
            return;
        if (reload) {
            const int key = c->GetKeyValue();
            // Several matching records can share one key, and a single reload serves them all.
            if (!reloaded.contains(key)) {
                reloaded.insert(key);
                c->RefreshRecord(key, keepFilter, false);
            }
            continue;
        }
        // Has to be worked out before the edit, because posting can change both the bookmark and
        // the key it is compared with.
        const bool remembered = (!c->bulkBookmark_.isEmpty() && c->bulkBookmark_ == b) ||
                                (c->bulkKey_ != 0 && c->GetKeyValue() == c->bulkKey_);
        c->Edit();
        try {
            targetField->SetValue(value);
            // Further fields are copied only where both caches show the same record; a cache that
            // merely refers to it gets just the one value.
            if (copyOthers) {
                CopySamePropsFields(source_, c);
                if (first)
                    CopySameNameFields(source_, c);
            }
            c->Post();
        } catch (...) {
            // Leaves no half-written record open in a cache the user did not touch, then passes
            // the failure on.
            c->Cancel();
            throw;
        }
        // The position the bulk update returns to follows the record.
        if (remembered) {
            if (!c->bulkBookmark_.isEmpty())
                c->bulkBookmark_ = c->GetBookmark();
            if (c->bulkKey_ != 0)
                c->bulkKey_ = c->GetKeyValue();
        }
    }
}

// Judges by the target's request whether a new record would be among its rows. Where the
// conditions give nothing to test against, the answer is true.
bool TCachePropagation::RecordFitsTarget(TDBCache *source, TDBCache *target)
{
    using namespace dbcache_refresh_cpp;
    TDBRequest *r = target->Request();
    if (!r || r->Where().Count() == 0)
        return true;
    if (TDBCache *master = target->Master()) {
        const QStringList masterKeys = SplitNameList(master->GetKeyFields());
        // Without MasterFields the detail is linked by fields named like the master's keys.
        const QStringList linkFields = target->MasterFields.trimmed().isEmpty() ? masterKeys
                                                                               : SplitNameList(target->MasterFields);
        // Lists of different length cannot be paired, so the record is accepted untested.
        if (linkFields.size() != masterKeys.size())
            return true;
        // Collected in the order of the master keys, so that params[i] belongs to linkFields[i]
        // below. Each key must be found once; a missing key, or one used in two conditions, gives
        // another count and the record is refused.
        QList<TParam *> params;
        for (const QString &k : masterKeys)
            for (int i = 0; i < r->Where().Count(); ++i)
                if (TParam *p = r->Where().GetItem(i)->Params.FindParam(k))
                    params << p;
        if (params.size() != masterKeys.size())
            return false;
        // A detail cache showing the lines of order 12 accepts a new line only if its link field
        // also holds 12. A link column the source does not show means a refusal.
        for (int i = 0; i < linkFields.size(); ++i) {
            TFieldProps *lp = target->FindFieldProps(linkFields[i]);
            TField *sf = nullptr;
            for (int k = 0; k < source->GetFieldPropsCount() && !sf && lp; ++k)
                if (SameFieldProps(source->GetFieldPropsAt(k), lp))
                    sf = source->FindField(source->GetFieldPropsName(k));
            if (!sf || !sameValue(sf->Value(), params[i]->Value()))
                return false;
        }
        return true;
    }
    // A tree of one table: the new record fits a cache of its branch.
    TTableProps *t = source->TableProps;
    if (!t)
        return true;
    bool allNull = true;
    TField *last = nullptr;
    TFieldProps *lastProps = nullptr;
    for (TLinkInfo *link : t->ParentLinks.Items()) {
        // Only links from the table to itself make a tree.
        if (!SameDbName(link->Parent, link->Child))
            continue;
        const QString name = source->FindFieldByOrigin(link->RefFields.trimmed());
        TField *f = name.isEmpty() ? nullptr : source->FindField(name);
        if (!f)
            continue;
        last = f;
        lastProps = source->FindFieldProps(name);
        allNull = allNull && f->IsNull();
    }
    // Also covers a table without such links, since allNull starts as true. Past this point at
    // least one link field was found, so last is set.
    if (allNull)
        return true;
    // The last link field found decides: a cache opened for branch 5 takes a record whose parent
    // is 5. If the request has no parameter of that name, the record is accepted.
    TParam *p = r->FindParam(lastProps->FieldName);
    return !p || sameValue(p->Value(), last->Value());
}

void TCachePropagation::Insert(const QStringList &changed)
{
    using namespace dbcache_refresh_cpp;
    for (TDBCache *c : targets()) {
        // Both caches must share the same table properties object, because a new record of one
        // table is no record of another.
        if (c == source_ || !c->Active() || c->HasOption(coNoRefresh) || isEditing(c) || !c->TableProps ||
            c->TableProps != source_->TableProps)
            continue;
        QList<QPair<QString, QString>> mapped;
        for (const QString &f : changed) {
            TFieldProps *fp = source_->FindFieldProps(f);
            if (!fp)
                continue;
            // The first field of the target that shows the column takes the value; later ones with
            // the same column are not mapped.
            for (int i = 0; i < c->GetFieldPropsCount(); ++i)
                if (SameFieldProps(c->GetFieldPropsAt(i), fp) && c->FindField(c->GetFieldPropsName(i))) {
                    mapped << qMakePair(f, c->GetFieldPropsName(i));
                    break;
                }
        }
        // With no column in common the new record would be blank, so none is added.
        if (mapped.isEmpty() || !RecordFitsTarget(source_, c))
            continue;
        TCacheBulkUpdate bulk(c);
        // The record is appended before the handlers are asked, so they can fill it in themselves;
        // a refusal cancels it again.
        c->Append();
        try {
            if (!TDBCache::DoRefresh(source_, c, ukInsert)) {
                c->Cancel();
                continue;
            }
            if (source_->HasOption(coRefreshReloadRecOnInsert) || c->HasOption(coRefreshReloadRecOnInsert)) {
                // RefreshRecord works only in browse state, so the appended record is given up
                // first. It then reads the row from the server without the filter and counts it
                // itself, which is why the counting below is skipped.
                c->Cancel();
                c->RefreshRecord(source_->GetKeyValue(), false, false);
                continue;
            }
            for (const auto &m : mapped)
                c->FieldByName(m.second)->SetValue(source_->FieldByName(m.first)->Value());
            // The mapped fields belong to the changed columns; these two calls add the columns of
            // joined tables and the fields without column properties.
            CopySamePropsFields(source_, c);
            CopySameNameFields(source_, c);
            c->Post();
        } catch (...) {
            // The record may already have been posted or cancelled when the failure came, so the
            // state is checked first.
            if (isEditing(c))
                c->Cancel();
            throw;
        }
        // Caches with coNoCount keep their total as it is; the number of loaded records is still
        // raised.
        if (!c->HasOption(coNoCount))
            c->SetTotalRecs(c->TotalRecs() + 1);
        ++c->LoadedRecordCount;
        fireAfterRefresh(c, ukInsert, source_);
    }
}

void TCachePropagation::Delete()
{
    using namespace dbcache_refresh_cpp;
    TTableProps *t = source_->TableProps;
    if (!t)
        return;
    const QStringList keys = SplitNameList(t->KeyFields);
    if (keys.isEmpty())
        return;
    TFieldProps *keyProps = t->FindField(keys.last());
    // The deleted record is no longer in the source, so its key values are taken from the log,
    // under the source's own field names.
    const QString logKeys = source_->MapOriginsToFields(keys).join(QLatin1Char(','));
    for (TDBCache *c : targets()) {
        if (c == source_ || !c->Active() || c->HasOption(coNoRefresh) || isEditing(c) || c->TableProps != t)
            continue;
        bool holdsKey = false;
        // The column must be in the target under the same properties object; without it the record
        // could not be found by key.
        for (int i = 0; i < c->GetFieldPropsCount() && !holdsKey; ++i)
            holdsKey = c->GetFieldPropsAt(i) == keyProps;
        if (!holdsKey)
            continue;
        TCacheBulkUpdate bulk(c);
        // The range is lifted so that a record outside it is found too; the filter is left as it
        // is.
        TOpenViewScope view(c, false, true);
        const QString targetKeys = c->MapOriginsToFields(keys).join(QLatin1Char(';'));
        // The target may never have loaded this record, in which case there is nothing to delete
        // or count.
        if (!LocateByFields(c, log_, targetKeys, logKeys))
            continue;
        c->Delete();
        // A total or loaded count of zero is not lowered further.
        if (!c->HasOption(coNoCount) && c->TotalRecs() != 0)
            c->SetTotalRecs(c->TotalRecs() - 1);
        if (c->LoadedRecordCount != 0)
            --c->LoadedRecordCount;
    }
}

void TCachePropagation::CopySamePropsFields(TDBCache *source, TDBCache *target)
{
    using namespace dbcache_refresh_cpp;
    for (int i = 0; i < source->GetFieldPropsCount(); ++i) {
        TFieldProps *sp = source->GetFieldPropsAt(i);
        // Columns of the source's own table are left to the caller; this copies what comes from
        // joined tables.
        if (source->IsForOwnTable(sp))
            continue;
        const QString sName = source->GetFieldPropsName(i);
        TField *sf = source->FindField(sName);
        if (!sf)
            continue;
        // One column may be joined in twice over different references. Comparing the master fields
        // of both from items makes sure that a value goes to the field fed by the same reference.
        TFromItem *sItem = FromItemOfField(source->Request(), sName);
        const QString sMaster = sItem ? sItem->MasterFields() : QString();
        for (int k = 0; k < target->GetFieldPropsCount(); ++k) {
            if (!SameFieldProps(target->GetFieldPropsAt(k), sp))
                continue;
            const QString tName = target->GetFieldPropsName(k);
            TFromItem *tItem = FromItemOfField(target->Request(), tName);
            if (!SameDbName(tItem ? tItem->MasterFields() : QString(), sMaster))
                continue;
            if (TField *tf = target->FindField(tName))
                tf->SetValue(sf->Value());
            // One target field for each source field; the search stops at the first that fits.
            break;
        }
    }
}

void TCachePropagation::CopySameNameFields(TDBCache *source, TDBCache *target)
{
    // Equal names mean the same thing only when both caches show the same table, and either cache
    // can opt out.
    if (source->TableProps != target->TableProps || source->HasOption(coNoRefreshExpr) ||
        target->HasOption(coNoRefreshExpr))
        return;
    for (TField *sf : source->Fields().list()) {
        const QString name = sf->FieldName();
        // Takes data fields without column properties, such as expressions. The update id field is
        // left out because it identifies records within its own cache.
        if (sf->FieldKind() != fkData || (!source->UpdateIdField.isEmpty() && name == source->UpdateIdField) ||
            source->FindFieldProps(name))
            continue;
        TField *tf = target->FindField(name);
        // The type must agree as well, since with no column behind the field the name is the only
        // other evidence.
        if (!tf || tf->FieldKind() != fkData || tf->DataType() != sf->DataType() || target->FindFieldProps(name))
            continue;
        tf->SetValue(sf->Value());
    }
}

void TDBCache::propagateLog(TDataSet *log)
{
    using namespace dbcache_refresh_cpp;
    if (IsRefreshDisabled() || !log || !log->Active() || log->IsEmpty() || !access_)
        return;
    const bool wasFiltered = Filtered();
    QList<TDBCache *> affected;
    // The affected caches are determined once, before the updates below can change any of them.
    for (TDBCache *c : access_->OpenCaches())
        if (IsAffected(this, c))
            affected << c;
    TCachePropagation propagation(this, log);
    auto body = [&] {
        // With cached updates the log holds many changes and is walked from its start; otherwise
        // its current row alone is handled.
        if (CachedUpdates)
            log->First();
        while (!log->Eof()) {
            TUpdateKind kind = UpdateKindOf();
            if (CachedUpdates && kind != ukDelete) {
                // The changed record may be hidden by the filter, and it must be current for its
                // values to be read. A deleted record is not searched for, as it is no longer
                // there.
                if (Filtered())
                    SetFiltered(false);
                if (!Locate(UpdateIdField, log->FieldByName(UpdateIdField)->Value(), 0))
                    RaiseDBKernelError(QStringLiteral("Record not found"));
            }
            if (OnBeforePropagate)
                OnBeforePropagate(log, this, kind);
            TStringList changed;
            if (kind != ukDelete) {
                ListChangedFields(log, this, &changed);
                // The update id is bookkeeping and not a change the other caches should see.
                const int u = UpdateIdField.isEmpty() ? -1 : changed.IndexOf(UpdateIdField);
                if (u >= 0)
                    changed.Delete(u);
            }
            // A modification that changed no field needs no reload anywhere; inserts and deletions
            // always count.
            if (kind != ukModify || changed.Count() > 0) {
                for (TDBCache *c : affected) {
                    if (c->NeedsReload)
                        break;
                    // Without a handler an affected cache is marked for reload; a handler can set
                    // done to false to prevent that.
                    bool done = true;
                    if (c->OnSourceChanged)
                        c->OnSourceChanged(c, kind, done, &changed, log, this);
                    c->NeedsReload = done;
                }
            }
            const QStringList changedNames = changed.ToStringList();
            if (kind == ukModify && !changedNames.isEmpty())
                propagation.Update(changedNames);
            else if (kind == ukInsert)
                propagation.Insert(changedNames);
            else if (kind == ukDelete)
                propagation.Delete();
            if (!CachedUpdates)
                break;
            log->Next();
        }
    };
    {
        // Runs after a failure too, and sets the filter only if it was really switched, which
        // saves filtering again for nothing.
        const auto cleanUp = OnScopeExit([&] {
            if (Filtered() != wasFiltered)
                SetFiltered(wasFiltered);
        });
        body();
    }
}

void TDBCache::PropagateChanges()
{
    propagateLog(LogData());
}

// ========================================================== server checks

std::unique_ptr<TLightQuery> TDBCache::BuildVerifyQuery()
{
    // The query comes back without SQL text when there is no log or the cache shows no column of
    // its table; VerifyRecord and DoAfterPost test for that.
    auto q = std::make_unique<TLightQuery>();
    if (request_ && request_->DBAccess())
        q->SetAccess(request_->DBAccess());
    if (!HasLog())
        return q;
    QString columns;
    int width = 0;
    bool any = false;
    for (int i = 0; i < TableProps->GetFieldCount(); ++i) {
        TFieldProps *mf = TableProps->Fields->Item(i);
        QString cacheName;
        // A column shown twice is selected once, under the first name found.
        for (int k = 0; k < GetFieldPropsCount() && cacheName.isEmpty(); ++k)
            if (fieldPropsList_->GetObjectAt(k) == mf)
                cacheName = GetFieldPropsName(k);
        if (cacheName.isEmpty())
            continue;
        QString column = SqlName(mf->FieldName);
        // The alias gives the server row the cache's field names, so the two can be compared:
        // column NAME shown as CUST_NAME is selected as NAME CUST_NAME.
        if (cacheName != mf->FieldName)
            column += QLatin1Char(' ') + SqlName(cacheName);
        if (any) {
            columns += QStringLiteral(", ");
            // Starts a new line once the columns on the current one exceed 80 characters,
            // separators not counted.
            if (width > 80) {
                columns += QStringLiteral("\n ");
                width = 0;
            }
        }
        columns += column;
        width += int(column.size());
        any = true;
    }
    if (!any)
        return q;
    QStringList conditions;
    // One numbered marker per key field, bound by VerifyRecord.
    const QStringList keys = SplitNameList(GetKeyFields());
    // For the keys A and B this gives A = :VERIFY_KEY0 and B = :VERIFY_KEY1. The number is the
    // position in the key list, and VerifyRecord must split the same list to bind the values.
    for (int k = 0; k < keys.size(); ++k) {
        TFieldProps *kp = FindFieldProps(keys[k]);
        // The condition needs the name of the table column, which can differ from the cache's
        // field name.
        const QString column = kp ? kp->FieldName : keys[k];
        conditions << QStringLiteral("%1 = :VERIFY_KEY%2").arg(SqlName(column), QString::number(k));
    }
    q->SQL()->SetText(QStringLiteral("SELECT\n ") + columns + QStringLiteral("\nFROM") + QStringLiteral("\n ") +
                      SqlName(TableProps->TableName) + QStringLiteral("\n") + QStringLiteral("WHERE ") +
                      conditions.join(QStringLiteral(" and ")));
    return q;
}

void TDBCache::VerifyRecord(TLightQuery *query)
{
    if (!query || !HasLog() || query->SQL()->Text().trimmed().isEmpty())
        return;
    // VerifyAll reuses one query for all records, so it may still be open with the keys of the
    // previous one.
    query->Close();
    const QStringList keys = SplitNameList(GetKeyFields());
    for (int k = 0; k < keys.size(); ++k)
        if (TParam *p = query->Params().FindParam(QStringLiteral("VERIFY_KEY") + QString::number(k)))
            if (TField *f = FindField(keys[k]))
                AssignParamFromField(f, p);
    query->Open();
    QString problem;
    // The key should find the row just compared; a missing row is reported as absent, and
    // otherwise any changed field as a difference.
    if (query->IsEmpty()) {
        problem = QStringLiteral("record is absent on the server");
    } else {
        TStringList changed;
        ListChangedFields(query->GetDataSet(), this, &changed);
        if (changed.Count() > 0)
            problem = QStringLiteral("record on the server differs from dataset");
    }
    if (problem.isEmpty())
        return;
    QStringList params;
    for (int i = 0; i < query->Params().Count(); ++i) {
        const TParam *p = query->Params().Items(i);
        // A numbered key marker is shown by its key field's name.
        QString name = p->Name;
        for (int k = 0; k < keys.size(); ++k)
            if (name == QStringLiteral("VERIFY_KEY") + QString::number(k))
                name = keys[k];
        params << QStringLiteral("%1 = %2").arg(name, p->Value().toString());
    }
    // The message parts are collected by now, and the query is closed before the exception leaves
    // the method.
    query->Close();
    RaiseDBKernelCriticalError(
        QStringLiteral("DBCache error: %1.")
            .arg(QStringLiteral("table %1 (%2) - %3").arg(GetTableName(), params.join(QStringLiteral(", ")), problem)));
}

void TDBCache::VerifyAll()
{
    if (!Active() || IsEmpty() || !HasLog())
        return;
    // Built once, since the SQL is the same for all records and only the key values change.
    std::unique_ptr<TLightQuery> q = BuildVerifyQuery();
    // The first record that fails ends the walk by exception. The cursor is moved and not put
    // back.
    for (First(); !Eof(); Next())
        VerifyRecord(q.get());
}

void TDBCache::DoBeforeClose()
{
    // The checks and hooks are skipped while the cache is loading or its dispatchers are off, so
    // an internal close is not taken for one by the user.
    if (dispatchersInstalled_ && !inLoad_) {
        if ((ServerCheckOptions & scCheckOnClose) && !IsEmpty() && HasLog()) {
            if (inRefresh_)
                RaiseDBKernelCriticalError(QStringLiteral("DBCache error: attempt to close dataset on refresh mode."));
            if (State() == dsEdit || State() == dsInsert)
                RaiseDBKernelCriticalError(
                    QStringLiteral("DBCache error: attempt to close dataset on edit or insert mode."));
        }
        // Must run before the inherited close handling, while the records can still be walked.
        if (ServerCheckOptions & scVerifyOnClose)
            VerifyAll();
        if (TDbEventsList *hooks = EventHooks(false))
            hooks->FireBeforeClose(this);
    }
    TOrvClientDataSet::DoBeforeClose();
    // The inherited handling may leave an edit pending; it is dropped here so that the close does
    // not meet an unfinished record.
    if (State() == dsEdit || State() == dsInsert)
        Cancel();
}

void TDBCache::DoAfterPost()
{
    // The inherited handling comes first, so the check sees the record as it stands after it.
    TOrvClientDataSet::DoAfterPost();
    if (dispatchersInstalled_ && (ServerCheckOptions & scVerifyAfterPost) && HasLog()) {
        std::unique_ptr<TLightQuery> q = BuildVerifyQuery();
        // Without columns to compare the query has no text, and there is nothing to verify.
        if (!q->SQL()->Text().trimmed().isEmpty())
            VerifyRecord(q.get());
    }
}
