#pragma once
// The data side of the lookup control: the shared search sources of the
// process, turning a typed code or a stored key list into rows and SQL
// conditions, the display texts of a row, the cache of resolved rows,
// writing the chosen keys back with the linked fields of the record, and
// master and dependent lookups.  The control (ui/) owns one TDBLookupCore
// and holds only its widgets.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/data/db.h"
#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TDBAccess;
class TDBCache;
class TDBRequest;
class TFieldProps;
class TLinkInfo;
class TTableProps;
class TDBLookupCore;

enum TLookupStyle { lsSingleSelect, lsMultiSelect, lsParamList };
enum TLookupOption : quint8 {
    loOnlyNewRec = 1,
    loAlwaysEnabled = 2,
    loMasterFilter = 4,
    loCopyCascadeRefs = 8,
    loShowArchiveRecs = 16
};
using TLookupOptions = quint8;

// The display of one resolved row.
struct TDBLookupRecordData {
    QString Key, Code, Label, Hint;
};

// ------------------------------------------------------------ unit hooks
// Empty until the units that provide them register them; an empty hook is
// passed over.
using TLookupDocumentProviderProc =
    std::function<void(TDBLookupCore *lookup, const QString &docFileName, QString &searchTable, bool raiseErrors)>;
using TLookupRequestBuilderProc = std::function<bool(const QString &searchTable, TDBRequest *request)>;
using TLookupDataSubSetFilterProc = std::function<bool(TDBLookupCore *lookup)>;
using TLookupCascadeFieldFilterProc = std::function<bool(TDataSet *dataSet, TFieldProps *field)>;
using TLookupNullMasterFilterProc = std::function<bool(const QString &masterTable, TDBLookupCore *lookup)>;
using TLookupChildFilterValidatorProc = std::function<bool(TDBLookupCore *child, TLinkInfo *link)>;

TLookupDocumentProviderProc &LookupDocumentProvider();
TLookupRequestBuilderProc &LookupRequestBuilder();
TLookupDataSubSetFilterProc &LookupDataSubSetFilter();
TLookupCascadeFieldFilterProc &LookupCascadeFieldFilter();
TLookupNullMasterFilterProc &LookupNullMasterFilter();
TLookupChildFilterValidatorProc &LookupChildFilterValidator();

// ------------------------------------------------ shared search sources
// The search source registered for the table and data subset (the two
// names joined), or nil.
TDBCache *FindRegisteredSearchSource(const QString &searchTable, const QString &dataSubSetCode);
int RegisteredSearchSourceCount();
// Frees every shared search source and its request, and the data cache.
void FinalizeDBLookupData();

// ------------------------------------------------------------ data cache
// The display texts of resolved rows, per cache key (the lookup's
// document module and table), newest cache key first.
class TDBLookupDataCache : public TObject
{
public:
    // "Instance of TDBLookupDataCache already exists." for a second one.
    TDBLookupDataCache();
    ~TDBLookupDataCache() override;
    void Add(TDBLookupCore *lookup, const TDBLookupRecordData &data);
    bool Find(TDBLookupCore *lookup, TDBLookupRecordData &data) const;
    // Forgets the line of a key of a table in every cache key of that
    // table (an empty key: every line of the table).
    void Forget(const QString &table, const QString &key);
    QStringList CacheKeys() const;
    QString Line(const QString &cacheKey, const QString &key) const;

private:
    struct Entry {
        QString CacheKey, Table;
        TStringList Lines;
    };
    QList<Entry *> entries_;
};
TDBLookupDataCache *LookupDataCache();

// ------------------------------------------------------------ the lookup
class TDBLookupCore : public TComponent
{
    Q_OBJECT
public:
    explicit TDBLookupCore(QObject *owner = nullptr);
    ~TDBLookupCore() override;
    QString ClassName() const override { return QStringLiteral("TDBLookup"); }

    // ---- settings
    TDBAccess *Access() const { return access_; }
    void SetAccess(TDBAccess *value);
    QString SearchTable() const { return searchTable_; }
    void SetSearchTable(const QString &value);
    QString DataSubSetCode() const { return dataSubSetCode_; }
    void SetDataSubSetCode(const QString &value);
    QString DocFileName() const { return docFileName_; }
    void SetDocFileName(const QString &value);
    QString SearchCodes, LabelFields, HintFields;
    TLookupStyle Style = lsSingleSelect;
    TLookupOptions Options = 0;
    bool HasOption(TLookupOption o) const { return (Options & o) != 0; }
    int PacketRecords = 50;
    QString ExtraWhere;
    int LookupCacheSize = -1;
    // Where the lookup looks for its master and dependent lookups (every
    // TDBLookupCore below it); the control sets its form.
    QPointer<QObject> LookupOwner;

    // ---- the bound field
    TDataSource *DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource *value) { dataSource_ = value; }
    QString DataField;
    TField *BoundField() const;

    // ---- document binding (set by the document provider)
    bool DocumentMode = false;
    QString DocumentModuleName;

    // ---- search data
    TDBCache *SearchSource() const { return searchSource_; }
    void SetSearchSource(TDBCache *value) { searchSource_ = value; }
    // The key field of the search rows: set by the document provider, else
    // the first key field of the table's metadata.
    QString KeyField() const;
    void SetKeyField(const QString &value) { keyField_ = value; }
    TDBCache *ChosenRecords() const { return chosenRecords_; }

    // ---- the code box's state
    QString CodeText, CommittedText, LabelText, CodeHint;
    QStringList SelectedKeys, CommittedKeys;
    QStringList Items, ParamKeys;
    int ItemIndex = -1;
    bool ChooserOpen = false;
    // The control's label is too narrow to read (under 31 pixels): a row
    // without hint texts hints its label text.
    bool HintFromLabel = false;
    bool InUpdate() const { return inUpdate_; }
    bool Resolving() const { return resolving_; }

    // ---- events
    std::function<void(TDBLookupCore *lookup, QString &filter)> OnGetFilter;
    std::function<bool(TDBCache *source)> OnAcceptRecord;
    std::function<void(TDBLookupCore *master, bool &inclusive)> OnGetDependentMode;
    std::function<void(TDBLookupCore *lookup, TDataSet *chosen)> OnMasterChanged;
    std::function<void(TDataSet *dataSet)> OnSetMaster;
    std::function<void(TDataSet *dataSet)> OnFindRecord;
    std::function<void(TDBLookupCore *lookup, TDataSet *dataSet)> OnSetRecord;
    std::function<void(TObject *sender, TField *field)> OnDataChange;
    std::function<void(TDBLookupCore *sender, TDBLookupCore *lookup, bool &allow)> OnValidateChildLookupFilter;
    // The display changed (the control redraws its code box and label).
    std::function<void(TDBLookupCore *lookup)> OnDisplayChanged;

    // ---- the search
    void PrepareSearchSource(bool raiseErrors);
    // The error remembered from preparing the search source (empty when
    // none).
    QString SetupError() const { return setupError_; }
    TDBCache *FindSharedSearchSource() const;
    // The data subset code when it splits search sources (always, unless
    // LookupDataSubSetFilter says no), else empty.
    QString SubSetPart() const;
    bool ResolveCode(bool fromCode, bool useCache);
    bool SearchByField(const QString &field, const QString &text, bool like);
    // Fills Items (sorted display texts of the code fields) and ParamKeys
    // (the key of each item, at its position) from every search row.
    void FillDropDown();
    // The SQL list of keys for the key field: integers for a numeric key
    // field, quoted texts otherwise; anything else raises EDBKernelError.
    QString KeysSqlList(const QStringList &keys) const;
    // The field's SQL expression in the search request.
    QString FieldExpression(const QString &field) const;

    // ---- display
    void AddRecordDisplay(TDataSet *dataSet);
    void AddSelection(const TDBLookupRecordData &data);
    TDBLookupRecordData RecordDisplay(TDataSet *dataSet) const;
    void ClearDisplay();
    void Clear(bool withField);
    int EffectiveLookupCacheSize() const;
    bool UsesDataCache() const;
    QString DataCacheKey() const;

    // ---- the bound record
    void ApplyRecord(TDataSet *chosen);
    void ClearField();
    void SetMaster(TDataSet *chosen);

    // ---- master and dependent lookups
    struct TLinkedLookup {
        QPointer<TDBLookupCore> Lookup;
        TLinkInfo *Link = nullptr;
    };
    void CollectLinkedLookups();
    const QList<TLinkedLookup> &MasterLookups() { return masters_; }
    const QList<TLinkedLookup> &DependentLookups() { return dependents_; }
    void BuildDependentFilter(TDBRequest *request, QString &filter, QString &where);
    void ClearDependents();

private:
    void dropSearchSource();
    bool locateValue(const QString &field, const QString &value);
    bool accepted();
    bool isNumericKey() const;
    QString keyLiteral(const QString &key) const;
    void editBound(TDataSet *ds);
    TTableProps *tableProps() const;

    QPointer<TDBAccess> access_;
    QPointer<TDataSource> dataSource_;
    QPointer<TDBCache> searchSource_;
    TDBCache *chosenRecords_ = nullptr;
    QString searchTable_, dataSubSetCode_, docFileName_, keyField_;
    QString setupError_, dropDownFilter_;
    bool resolving_ = false, inUpdate_ = false, resolved_ = false;
    bool linksCollected_ = false;
    QList<TLinkedLookup> masters_, dependents_;
};
