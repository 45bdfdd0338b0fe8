#pragma once
// TDBCache: the in-memory data set bound to a request.  The request turns
// each load call into SQL and fills the cache; the cache keeps what the
// request does not know: the metadata of each field, the key of its own
// table, its data ranges and its options.  The request-side loading (field
// binding, field definitions, key and range SQL) lives in dbcache.cpp and
// works on the cache through the operations below.

#include "orv_lib/common/orvclientdataset.h"
#include "orv_lib/dbkernel/recordfetch.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <memory>

class TDBAccess;
class TDBRequest;
class TFieldProps;
class TTableProps;
class TDataRangeList;
class TIdxStringList;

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
    bool IsServerCursor = false;
    int TotalRecs() const { return totalRecs_; }
    void SetTotalRecs(int value);
    // Rows one fetch copies (-1: all).
    int PacketRecords = -1;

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
    bool Filling() const { return filling_; }
    bool ReloadOnOrderChange() const { return reloadOnOrderChange_; }

    // A bulk update running: GetKeyFields gives an empty list instead of
    // failing.
    int BulkUpdateCount = 0;

protected:
    void Notification(TComponent *component, TOperation operation) override;
    virtual void TotalRecsChanged() {}

private:
    void checkRequest(const QString &message) const;
    template <typename F>
    auto runLoad(F &&load) -> decltype(load());
    void releaseDataRanges();

    QPointer<TDBRequest> request_;
    QPointer<TDBAccess> access_;
    std::unique_ptr<TIdxStringList> fieldPropsList_;
    TDataRangeList *dataRanges_ = nullptr;
    bool rangesBorrowed_ = false;
    bool rangeTracking_ = false;
    bool filling_ = false;
    bool inLoad_ = false;
    bool reloadOnOrderChange_ = false;
    int totalRecs_ = 0;
};

// True when the value is neither null nor empty text.
bool FieldHasText(TField *field);
