#pragma once
// TDBCache: the in-memory data set bound to a request.  The request turns
// each load call into SQL and fills the cache; the cache keeps what the
// request does not know: the metadata of each field, the key of its own
// table, its data ranges and its options.  The request-side loading (field
// binding, field definitions, key and range SQL) lives in dbcache.cpp and
// works on the cache through the operations below.

#include "orv_lib/common/core/orvobjects.h"
#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/recordfetch.h"
#include "orv_lib/dbkernel/request/dbrequest.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

class TDBAccess;
class TDBRequest;
class TFieldProps;
class TTableProps;
class TDataRangeList;
class TIdxStringList;
class TDbEventsList;
class TLightQuery;
class TStrings;
class IProgress;

// Options of a cache, in their stored order (two bytes).
enum TDBCacheOption : quint16 {
    coAutoFields,
    coAutoFormats,
    coAutoDisplay,
    coForwardID,
    coNoRefresh,
    coNoDupKeys,
    coNoCheckNulls,
    coNoCount,
    coLocalFilter,
    coAlwaysExpand,
    coSkipTreeNodesHeader,
    coShowAllFields,
    coNoRefreshExpr,
    coRefreshReloadRecOnInsert,
    coRefreshReloadRecOnUpdate,
    coNotChangeModifyDate
};
using TDBCacheOptions = quint16;
constexpr TDBCacheOptions CacheOption(TDBCacheOption o) { return TDBCacheOptions(1u << o); }

// One calculated lookup of a cache: ResultField of this cache takes the
// value of LookupField from the row of LookupTable whose LookupKeyFields
// equal this cache's SourceFields.
struct TCalcLookupEntry {
    QString ResultField;
    QStringList SourceFields;
    QString LookupTable;
    QStringList LookupKeyFields;
    QString LookupField;
    QString Descriptor;
    TCalcExpr Expr;
};

// What a glossary control shows about a field.  A value made empty
// ({}) is the default that callers start from.  The record panel hands on
// the data set's key fields and a flag byte of 0.
struct TGlossaryControlInfo {
    QString DisplayLabel;
    QString TableName;
    QString FieldName;
    QString KeyFields;
    quint8 Flag = 0;
};

class TDBCache : public TOrvClientDataSet, public IKrnFetchCache
{
    Q_OBJECT
public:
    explicit TDBCache(QObject *owner = nullptr);
    ~TDBCache() override;
    QString ClassName() const override { return QStringLiteral("TDBCache"); }

    // ---- stored properties
    TDBRequest *Request() const { return request_; }
    void SetRequest(TDBRequest *value);
    bool CachedUpdates = false;
    bool ParentPacketRecords = true;
    TDBCacheOptions Options = 0;
    bool HasOption(TDBCacheOption o) const { return (Options & CacheOption(o)) != 0; }
    bool AutoFields = false, AutoFormats = false, AutoDisplay = false;
    QString Title;
    QString CodeFields;
    // The list a list window shows in this cache (its settings name); empty
    // for other caches.
    QString ListName;
    bool IsServerCursor = false;
    // What a load fetches: with FetchOnlyVisibleFields only the values of
    // the visible fields; with IsFieldUsed set only those of the fields it
    // answers true for.  The other fields are there, their values null.
    bool FetchOnlyVisibleFields = false;
    std::function<bool(const QString &FieldName)> IsFieldUsed;
    int TotalRecs() const { return totalRecs_; }
    void SetTotalRecs(int value);
    // Rows one fetch copies (-1: all).
    int PacketRecords = -1;
    // The packet size the list's settings chose, kept while loading more or
    // all rows changes PacketRecords.
    int RememberedPacketRecords = -1;

    // ---- unpublished state
    TTableProps *TableProps = nullptr;
    QString OwnKeyField;
    bool Updatable = false;
    QString UpdateIdField;
    int LoadedRecordCount = 0;
    bool NeedsReload = false;
    bool OwnsRequest = false;
    bool IsClone = false;
    TDBAccess *Access() const { return access_; }
    void SetAccess(TDBAccess *value);

    // ---- names and keys
    void TranslateFieldName(const QString &name, QString &result) override;
    virtual TTableProps *GetTableProps() const { return TableProps; }
    virtual QString GetTableName() const;
    static QString GetDataSetTableName(const TDBCache *cache);
    // Comma list; EDBKernelError "<name>: key fields properties not found"
    // when nothing names the key.
    QString GetKeyFields() const;
    // The integer key of the current record, 0 for a composite or
    // non-integer key.
    int GetKeyValue();
    bool HasLog() const;

    // ---- field metadata
    static TFieldProps *FindCacheFieldProps(const TDBCache *cache, const QString &fieldName);
    TFieldProps *FindFieldProps(const QString &fieldName) const { return FindCacheFieldProps(this, fieldName); }
    TFieldProps *GetFieldProps(const QString &fieldName) const;
    int GetFieldPropsCount() const;
    TFieldProps *GetFieldPropsAt(int index) const;
    QString GetFieldPropsName(int index) const;
    QString GetFieldOrigin(const QString &fieldName) const;
    QString FindFieldByOrigin(const QString &origin) const;
    QStringList MapOriginsToFields(const QStringList &origins) const;
    QStringList MapFieldsToOrigins(const QStringList &fields) const;
    void BindFieldProps(const QString &fieldName, TFieldProps *props);
    void ClearFieldProps();
    bool IsForOwnTable(const TFieldProps *props) const;

    // ---- loading (EDBKernelError naming the cache when no request)
    void Open();
    void SetActive(bool value) override;
    bool GetActive() const { return TDataSet::Active(); }
    void Reopen(bool keepPosition);
    // An empty cache with the structure of a table (fieldList empty or "*":
    // every column).
    void LoadTable(const QString &table, const QString &fieldList = QString());
    // Closes, then loads the first record with the key; false when none.
    bool LoadKey(const QString &table, const QString &keyFields, const QVariantList &values,
                 const QString &selectList = QStringLiteral("*"));
    // Adds the records with the key unless the current record has it
    // already; positions on it.  Only keys not in the cache are added.
    bool LoadKeyFields(const QString &table, const QString &keyFields, const QVariantList &values,
                       const QString &selectList = QStringLiteral("*"));
    // Closes, then loads the key range.
    void LoadRange(const QString &table, const QString &keyFields, const QVariantList &lowValues,
                   const QVariantList &highValues, const QString &selectList = QStringLiteral("*"));
    // Adds a key range to the records already loaded (read once).
    void AppendRange(const QString &table, const QString &keyFields, const QVariantList &lowValues,
                     const QVariantList &highValues, const QString &selectList = QStringLiteral("*"));
    void CloseCache();
    void ClearCacheState();

    // ---- field setup during a load
    void RebuildFieldDefs(const TFieldDefs &defs);
    void SetupFieldDisplay();
    void DoAfterLoad();
    TDataSetNotifyEvent OnAfterOpen;

    // ---- data ranges
    TDataRangeList *GetDataRanges();
    bool HasOwnDataRanges() const { return rangeTracking_ && !rangesBorrowed_; }
    bool RangeTracking() const { return rangeTracking_; }
    void SetRangeTracking(bool value);

    void RegisterInAccess();
    void UnregisterFromAccess();

    void CloneCursor(TClientDataSet *source, bool reset, bool keepSettings = false) override;

    // ---- IKrnFetchCache
    int FetchPacketRecords() const override { return PacketRecords; }
    TField *FetchUpdateIdField() const override;
    void SetFetchFilling(bool filling) override { filling_ = filling; }
    void SetReloadOnOrderChange(bool value) override { reloadOnOrderChange_ = value; }
    bool RequestIsVoidFilterEmpty() const override;
    bool FetchNeedsRowByRow() override;
    bool FetchSkipsField(const TField *Field) const override;
    bool Filling() const { return filling_; }
    bool ReloadOnOrderChange() const { return reloadOnOrderChange_; }

    // A bulk update running: GetKeyFields gives an empty list instead of
    // failing.
    int BulkUpdateCount = 0;

    // ---- indexes.  The names in force while open; while closed they are
    // kept and re-applied after the next load once all their fields exist.
    QString IndexFieldNames() const { return indexFieldNames_; }
    QString PendingIndexFieldNames() const { return pendingIndexFieldNames_; }
    // Drops the remembered range.
    void SetIndexFieldNames(const QString &names) { ApplyIndex(names, true); }
    // Re-applies the remembered range.
    void ApplyIndexFieldNames(const QString &names) { ApplyIndex(names, false); }
    void ApplyIndexFieldNamesIfChanged(const QString &names);
    bool Descending() const { return descending_; }
    void SetDescending(bool value);

    // ---- ranges and positioning.  With no index, the table's key orders
    // the cache.
    void SetKeyRange(const QVariantList &lowValues, const QVariantList &highValues);
    void CancelRange() override;
    // Cancels the range but keeps it remembered.
    void CancelRangeKeep();
    void ReapplyRange();
    void CopyRangeToDataSet(TClientDataSet *target, const QString &fieldNames, const QVariantList &lowValues,
                            const QVariantList &highValues);
    using TClientDataSet::FindKey;
    // Comma list of the index fields the remembered range covers; its bound
    // values are the parameters L0, L1, ... and H0, H1, ...
    QString RangeFields() const { return rangeFields_; }
    const TParams &RangeParams() const { return rangeParams_; }

    // ---- bulk updates: no per-row events reach handlers or hooks, the
    // controls are off, and EndUpdate returns to the starting record.
    void BeginUpdate();
    void EndUpdate();
    bool InBulkUpdate() const { return inBulkUpdate_; }
    bool InRefresh() const { return inRefresh_; }
    void DisableRefresh() { ++refreshSuspendCount_; }
    void EnableRefresh()
    {
        if (refreshSuspendCount_ > 0)
            --refreshSuspendCount_;
    }
    bool IsRefreshDisabled() const { return refreshSuspendCount_ != 0; }
    void SetNoRefresh();
    bool ControlsFlush = false;
    bool IsUpdateSuspended() const { return ControlsFlush || ControlsDisabled(); }

    // ---- events.  The cache's own handlers (these hide the data set's
    // events, which point to the dispatchers): each event goes to the own
    // handler first, then to the hooks bound to this cache, then to the
    // process-wide hooks.
    TDataSetNotifyEvent BeforeEdit, BeforeInsert, AfterInsert, AfterEdit, BeforeDelete, AfterDelete;
    TDataSetNotifyEvent AfterCancel, BeforeCancel, AfterClose, AfterPost, AfterScroll, BeforeScroll;
    TDataSetNotifyEvent OnCalcFields, OnNewRecord;
    TFilterRecordEvent OnFilterRecord;
    // Installed as the data set's AfterPost while the dispatchers are off.
    TDataSetNotifyEvent ReloadCallback;
    void AddEventHook(TComponent *hook);
    void RemoveEventHook(TComponent *hook);
    void InstallDispatchers(bool on);
    bool DispatchersInstalled() const { return dispatchersInstalled_; }
    void SetFilterText(const QString &text) override;
    void Post() override;
    void Cancel() override;
    // Field changes and data-set or layout changes also reach the hooks
    // bound to this cache.
    void DataEvent(TDataEvent event, qintptr info) override;

    // ---- master/detail (the link code lives in cachelinks.cpp)
    TDBCache *Master() const { return master_; }
    void SetMaster(TDBCache *value);
    // Comma list of this cache's fields that hold the master's key; empty:
    // the master's key field names.
    QString MasterFields;

    // ---- change log and saving (dbcache_log.cpp)
    // The kind of the current log record: from its UpdateIdField value in
    // cached mode, from LogCounter otherwise (> 0 modify, < 0 insert,
    // 0 delete).
    TUpdateKind UpdateKindOf() const;
    // Writes the logged changes; with inOuterTransaction the caller owns
    // the transaction.  A failure rolls the own transaction back and keeps
    // the log and the records as they were, so the save can be retried.
    void ApplyUpdates(bool inOuterTransaction = false);
    // The change log (created on the first change): the before-images of
    // the changed records and the hidden UpdateIdField.
    TOrvClientDataSet *LogData() const { return logData_; }
    // Log records made since the last ClearLog; without CachedUpdates the
    // kind of the one pending record (> 0 modify, -1 insert, 0 delete).
    int LogCounter = 0;
    void SetCachedUpdates(bool value) { CachedUpdates = value; }
    // Records a change of the current record (the dispatchers call it).
    void CreateLogRecord(TUpdateKind kind);
    // After a successful cached apply: clears the UpdateIdField of the
    // saved records, then the log.
    void ResetLoggedKeys();
    void ClearLog();
    bool HasPendingChanges() const;
    int GetLogRecordCount() const;
    // The fields whose values differ between the log record of the current
    // record and the record, each with the log field as its object.
    void GetChangedFields(TStrings &list);
    // Deletes the current log record; place names the caller in the trace.
    void DeleteLogRecord(const QString &place);
    // The first cache whose apply failed since the last apply began.
    static TDBCache *FailedCache();
    // The key of the record whose save failed.
    int FailedKey = 0;
    TDataSetNotifyEvent OnTransactionStarted, OnBeforeCommit;
    std::function<void(TDBCache *cache, const std::exception &e)> OnApplyError;
    std::function<void(TDataSet *logData, TOrvClientDataSet *dataSet, TUpdateKind &kind)> OnUpdateData;
    // Advanced once per applied log record when set.
    IProgress *Progress = nullptr;
    // The cache's own BeforePost handler: runs in the before-post work,
    // ahead of the saving (the data set's own slot stays empty).
    TDataSetNotifyEvent BeforePost;
    // Whether a bound field is a column of the cache's own table (or of one
    // of its extension tables).
    bool IsOwnTableField(const TFieldProps *props, const QString &fieldName) const;
    bool IsOwnTableField(const QString &fieldName) const;
    // IsOwnTableField; an extension column only once the extension row has
    // values, and never its key or link column.
    bool IsEditableField(const QString &fieldName);

    // ---- refresh, propagation and server checks (dbcache_refresh.cpp)
    // Carries the saved changes of the log into the other open caches of
    // the access; called by ApplyUpdates after the commit.
    void PropagateChanges();
    // Re-reading records from the server through a copy of the request.
    // Nothing unless browsing.  keepFilter keeps the request's conditions
    // (a record that no longer passes them leaves the cache); allRows
    // replaces every record with the key by the rows that came.
    void RefreshRecord(int key, bool keepFilter = false, bool allRows = false);
    // keys: comma list of integer keys.
    void RefreshRecords(const QString &keys, bool keepFilter = false, bool allRows = false);
    // Copies the table's row of the key into the cache record of the key.
    void RefreshRecordFromTable(int key, const QString &table);
    // Reads the request's rows into the open cache, added to the rows it
    // holds (a closed cache is opened); callback runs after each added row
    // is posted, with that row current.
    void ReloadWithFilter(const TDataSetNotifyEvent &callback);
    // Whether a change saved through source concerns cache.
    static bool IsAffected(TDBCache *source, TDBCache *cache);
    // Asks the handlers whether target takes the default refresh work
    // (true) or a handler did it (false).
    static bool DoRefresh(TDBCache *source, TDBCache *target, TUpdateKind kind);
    bool InRefreshEvent() const { return inRefreshEvent_; }
    // A change of a table this cache uses was saved through source; Done
    // (true beforehand) marks the cache as told until it is opened again.
    std::function<void(TDBCache *cache, TUpdateKind kind, bool &done, TStrings *changedFields, TDataSet *logData,
                       TDBCache *source)>
        OnSourceChanged;
    std::function<void(TDataSet *logData, TDBCache *source, TUpdateKind &kind)> OnBeforePropagate;
    TOnRefreshNotifyEvent OnRefresh, OnAfterRefresh;
    // Propagated updates that re-read records keep the request's conditions.
    bool ReloadKeepsFilter = false;
    enum TServerCheckOption : quint8 { scCheckOnClose = 1, scVerifyAfterPost = 2, scVerifyOnClose = 4 };
    quint8 ServerCheckOptions = 0;
    // A query that reads the current record's row of the table (no SQL
    // unless the cache has a log).
    std::unique_ptr<TLightQuery> BuildVerifyQuery();
    // EDBKernelCriticalError when the server's row is missing or differs.
    void VerifyRecord(TLightQuery *query);
    void VerifyAll();

    // ---- calculated lookups (dbcache_lookups.cpp).  Comma list of
    // "<field>=<descriptor>" entries.
    QString CalcLookups;
    void AttachCalcLookups();
    void RecomputeCalcLookups();
    // The entries of CalcLookups parsed through the request (a bad
    // descriptor raises the request's descriptor error); parsed once per
    // text of CalcLookups.
    QList<TCalcLookupEntry> CalcLookupEntries() const;
    // Appends "<field>=<descriptor>" unless CalcLookups holds it already.
    void AddCalcLookup(const QString &field, const QString &descriptor);
    // The change handler of the last source field of each entry: computes
    // the first entry whose source fields contain the field.
    void OnLookupSourceChange(TField *field);
    // Looks the entry's source values up in the lookup source of the access
    // and writes the lookup field's value (null when not found) into the
    // result field; nothing while the record is not being edited.
    void ComputeCalcLookup(const TCalcLookupEntry &entry);

    // ---- field setup and small services (dbcache_fields.cpp)
    // Frees every field and creates one per field definition, then sets
    // up their display (the load calls it with coAutoFields).
    void RecreateFields();
    virtual void GetGlossaryInfo(const QString &fieldName, TGlossaryControlInfo &info);
    // Lists filled by the grid machinery: fields this cache serves as
    // lookups and text handlers that belong to it (not owning).
    QList<TField *> LookupFieldList;
    QList<QString> TextHandlerList;
    bool IsListedLookupField(const TField *field) const { return LookupFieldList.contains(const_cast<TField *>(field)); }
    bool IsOwnTextHandler(const QString &code) const { return TextHandlerList.contains(code); }

    // ---- metadata replaced by the access (dbcache_fields.cpp): what
    // refers to the old description (TableProps, bound fields) refers to
    // the new one; bound fields it lacks are unbound and lose their select
    // item in the request.  A nil description forgets the old one.
    void ReplaceTableProps(TTableProps *oldProps, TTableProps *newProps);

    // ---- master/detail links (cachelinks.cpp).  When set, OpenLink hands
    // the link over to this handler (master, this cache) and does nothing
    // else.
    std::function<void(TDBCache *master, TDBCache *link)> OnOpenLink;

    // ---- record code.  What the list and editor windows name the current
    // record by (see CodeFields); when assigned it replaces the code built
    // from the fields.
    using TGetRecordCodeNotifyEvent = std::function<void(TDBCache *cache, QString &value)>;
    TGetRecordCodeNotifyEvent OnGetRecordCode;
    // ---- tree levels.  Whether a tree list shows the detail level child
    // under this cache's records (allowCreate true beforehand).
    using TCreateChildNodeEvent = std::function<void(TDBCache *master, TDBCache *child, bool &allowCreate)>;
    TCreateChildNodeEvent OnCreateChildNode;

    // ---- request services (requestservices.cpp)
    // 0 default, 1 server, 2 client; ignored while SortModeLocked.
    int SortMode() const { return sortMode_; }
    void SetSortMode(int mode);
    bool SortModeLocked = false;
    // Mode 2 true, mode 1 false, mode 0 the process-wide default (off).
    bool IsClientSort() const;
    static bool &ClientSortDefault();
    // Called after a record was re-read from the server.
    TDataSetNotifyEvent OnAfterReloadRecord;

protected:
    void Notification(TComponent *component, TOperation operation) override;
    // With no index set, a key search orders the cache by the table's key.
    bool findKey(const QVariant *values, qsizetype count) override;
    virtual void TotalRecsChanged() {}
    // Server checks on closing and posting (dbcache_refresh.cpp).
    void DoBeforeClose() override;
    void DoAfterPost() override;

private:
    void ApplyIndex(QString names, bool resetRange);
    void RememberRange(const QVariantList &lowValues, const QVariantList &highValues);
    void useKeyAsDefaultIndex();
    void dispatch(TDataSetNotifyEvent TDBCache::*own, void (TDbEventsList::*fire)(TDataSet *));
    void checkRequest(const QString &message) const;
    template <typename F>
    // Row loads (quiet) run with the dispatchers off; they are installed
    // again at the end, also when the load fails (left off when they were
    // off before, as in a bulk update).
    auto runLoad(F &&load, bool quiet = true) -> decltype(load());
    void releaseDataRanges();
    void forgetEventHook(const TComponent *hook);
    void setupLabels();

    QPointer<TDBRequest> request_;
    const TComponent *requestComponent_ = nullptr; // request_ as the component its notifications name
    QPointer<TDBAccess> access_;
    QPointer<TDBCache> master_;
    // access_ and master_ as the components their notifications name.
    const TComponent *accessComponent_ = nullptr, *masterComponent_ = nullptr;
    std::unique_ptr<TIdxStringList> fieldPropsList_;
    TDataRangeList *dataRanges_ = nullptr;
    bool rangesBorrowed_ = false;
    bool rangeTracking_ = false;
    bool filling_ = false;
    bool inLoad_ = false;
    bool reloadOnOrderChange_ = false;
    int totalRecs_ = 0;

    QString indexFieldNames_;
    QString pendingIndexFieldNames_;
    bool descending_ = false;
    QString rangeFields_;
    TParams rangeParams_;
    bool keepRemembered_ = false;
    bool inBulkUpdate_ = false;
    bool inRefresh_ = false;
    int bulkKey_ = 0;
    TBookmark bulkBookmark_;
    int refreshSuspendCount_ = 0;
    bool dispatchersInstalled_ = false;
    bool destroying_ = false;
    bool cancelling_ = false;

    // ---- change log (dbcache_log.cpp)
    void logNewRecord();
    void logBeforeDelete();
    void logBeforeCancel();
    void logBeforePost();
    int logCancelStart();
    void logCancelEnd(int remembered);
    void freeLogData();
    void createLogData();
    // Rows written by a load are no changes.
    bool logSuspended() const { return inLoad_ || filling_; }
    bool locateLogRecord(int updateId);
    bool locateCacheRecord(int updateId);
    void applyLogRecord(class TLightQuery *traceQuery);
    TOrvClientDataSet *logData_ = nullptr;
    // ---- request services (requestservices.cpp)
    int sortMode_ = 0;

    // ---- refresh and propagation (dbcache_refresh.cpp)
    friend class TCachePropagation;
    void propagateLog(TDataSet *log);
    bool inRefreshEvent_ = false;
    // ---- calculated lookups
    mutable QString parsedCalcLookups_;
    mutable QList<TCalcLookupEntry> calcLookupEntries_;
};

// A bulk update of a cache for a scope, unless one is running already.
// Finish ends it and lets its errors through; a scope left without Finish
// (an exception) ends it quietly.
class TCacheBulkUpdate
{
public:
    explicit TCacheBulkUpdate(TDBCache *cache) : cache_(cache), began_(!cache->InBulkUpdate())
    {
        if (began_)
            cache_->BeginUpdate();
    }
    ~TCacheBulkUpdate()
    {
        if (began_) {
            try {
                cache_->EndUpdate();
            } catch (const std::exception &) {
            }
        }
    }
    void Finish()
    {
        if (began_) {
            began_ = false;
            cache_->EndUpdate();
        }
    }
    TCacheBulkUpdate(const TCacheBulkUpdate &) = delete;
    TCacheBulkUpdate &operator=(const TCacheBulkUpdate &) = delete;

private:
    TDBCache *cache_;
    bool began_;
};

// Locates in target the record whose targetFields (semicolons or commas)
// hold the values of source's sourceFields (commas); false without
// searching for no names or more than six.  An unknown source field raises
// the data set's field-not-found error.
bool LocateByFields(TDataSet *target, TDataSet *source, const QString &targetFields, const QString &sourceFields);
// True when every target field equals the source field at its position
// (memo fields always match; Boolean fields by their truth value).
bool RecordMatches(TDataSet *target, TDataSet *source, const QStringList &targetFields,
                   const QStringList &sourceFields);

// The mirror key pairs (name=value) of table on the cache's current record:
// a null value column takes the name column, a value column that is set is
// copied into the name column; the first pair that cannot be resolved ends
// the work.  EDBKernelError when cache is not a TDBCache of table.
void ResolveMirrorKeyFields(TTableProps *table, TDataSet *cache);

// True when the value is neither null nor empty text.
bool FieldHasText(TField *field);

// ------------------------------------------------------------ editors

using TDBEditorSetModeEvent = std::function<void(TDataSetState mode)>;
using TDBEditorAcceptRecordEvent = std::function<void(TDBCache *cache, bool &accept)>;
using TEditorOpenLinksNotifyEvent = std::function<void(TDBCache *link, bool &done)>;

// Placed on the editor forms; only stores the handlers that the editor
// forms read and call.
class TDBEditor : public TComponent
{
    Q_OBJECT
public:
    explicit TDBEditor(QObject *owner = nullptr) : TComponent(owner) {}
    QString ClassName() const override { return QStringLiteral("TDBEditor"); }

    TDBEditorSetModeEvent OnSetMode;
    TDBEditorAcceptRecordEvent OnAcceptRecord;
    TDataSetNotifyEvent BeforeCommit;
    TDataSetNotifyEvent AfterScroll;
    TDataSetNotifyEvent BeforeScroll;
    TEditorOpenLinksNotifyEvent OnOpenLink;
};
