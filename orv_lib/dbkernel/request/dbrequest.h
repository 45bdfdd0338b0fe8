#pragma once
// The declarative request (TDBRequest): six sections of items (result
// columns, tables, conditions, grouping, order, statement lines ahead of
// the query), its parameters, sub-requests embedded into parameters,
// templates, client-computed field descriptors, and its stored form in the
// binary component stream.  The compiler and the execution live in
// dbrequest_compiler.cpp and dbrequest_exec.cpp.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/data/db.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/compstream.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <vector>

class TDBAccess;
class TDBRequest;
class TDBVersion;
class TLightQuery;
class TRequestSection;
class TLinkInfo;
class TFieldProps;

enum TDisplayMode { dmDefault, dmHide, dmShow };
enum TSelectMode { smDefault, smClient, smServer };
enum TUpdateMode { umDefault, umClient, umServer };
enum TGlobalFlagState { gfsGlobal, gfsOn, gfsOff };

// ------------------------------------------------------------------- items

// Each item kind keeps the properties a copy carries in one plain struct,
// so that Assign copies them in one assignment and a property added later
// cannot be missed.  What is set through a setter (the text, the alias...)
// is copied through it.
struct TRequestItemProps
{
    QString Caption = QStringLiteral("<no name>");
    QString Union;
    // Set for one compile only; an excluded item counts as disabled.
    bool Excluded = false;
};

class TRequestItem : public TObject, public TRequestItemProps
{
public:
    explicit TRequestItem(TRequestSection *section);
    ~TRequestItem() override;
    QString ClassName() const override { return QStringLiteral("TRequestItem"); }

    TRequestSection *Section() const { return section_; }
    TDBRequest *Request() const;
    int Index() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);

    // Marks the owning request not compiled.
    void NotifyChanged();
    virtual QString GetText() const { return text_; }
    // Stores the value and notifies only when it differs (case-sensitive).
    virtual void SetText(const QString &value);
    QString GetDisplayName() const { return GetText(); }
    // Copies from an item of a compatible class; EConvertError "Cannot
    // assign a <source> to a <target>" otherwise.
    virtual void Assign(const TRequestItem &source);

protected:
    [[noreturn]] void AssignError(const TRequestItem &source) const;
    QString text_;
    bool enabled_ = true;

private:
    TRequestSection *section_;
};

class TPrmRequestItem : public TRequestItem
{
public:
    using TRequestItem::TRequestItem;
    QString ClassName() const override { return QStringLiteral("TPrmRequestItem"); }
    // Also rebuilds Params from the ":NAME" references and splits a name
    // that swallowed a following "=".
    void SetText(const QString &value) override;
    void Assign(const TRequestItem &source) override;
    TParams Params;
    bool AcceptNullParams = false;
};

struct TSelectItemProps
{
    bool IsExpr = false;
    QString Title;
    QString ExprOrg;
    TDataType DataType = dtUnknown;
    int Size = 0;
    TDisplayMode DisplayMode = dmDefault;
    bool ConvertCurrency = false;
    bool UseInTempTableResult = true;
    QString ExprName;
    QString UserString;
    bool UserFlag = false;
    // The column a converted item was made from, and the table of the
    // lookup an item that is only a lookup parameter reads.
    QString OriginalText;
    QString LookupTable;
};

class TFromItem;

class TSelectItem : public TPrmRequestItem, public TSelectItemProps
{
public:
    using TPrmRequestItem::TPrmRequestItem;
    QString ClassName() const override { return QStringLiteral("TSelectItem"); }
    void Assign(const TRequestItem &source) override;

    QString Origin() const { return origin_; }
    void SetOrigin(const QString &v);
    QString Alias() const { return alias_; }
    void SetAlias(const QString &v);
    // Set by the compiler.
    TFromItem *FromItem = nullptr;
    QString TableName;
    // Alias, else Text.
    QString GetFieldName() const { return alias_.isEmpty() ? GetText() : alias_; }

private:
    QString origin_, alias_;
};

struct TFromItemProps
{
    bool IgnoreMask = false;
    QString JoinHint;
    QString TableHint;
    QString DataSubSetCode;
    bool Filtered = false;
    bool KeepOuterJoin = false;
};

class TFromItem : public TRequestItem, public TFromItemProps
{
public:
    using TRequestItem::TRequestItem;
    QString ClassName() const override { return QStringLiteral("TFromItem"); }
    void Assign(const TRequestItem &source) override;

    QString TableName() const { return GetText(); }
    void SetTableName(const QString &v) { SetText(v); }
    // The table of the item that takes the updates is the request's table
    // for updates, also when it is named after the item took them.
    void SetText(const QString &value) override;
    QString Alias() const { return alias_; }
    void SetAlias(const QString &v);
    bool Updates() const { return updates_; }
    // Only one item of a request has Updates; setting it clears the others.
    void SetUpdates(bool v);
    QString JoinExpr() const { return joinExpr_; }
    void SetJoinExpr(const QString &v);
    // Upper-cased, "JOIN" when empty.
    QString JoinOperator() const;
    void SetJoinOperator(const QString &v);
    QString MasterTable() const { return masterTable_; }
    void SetMasterTable(const QString &v);
    QString MasterFields() const { return masterFields_; }
    void SetMasterFields(const QString &v);
    bool IsChild = false;
    TParams Params;
    // Compile-time values.
    QString EffectiveAlias;
    TFromItem *Master = nullptr;
    int Level = 0;
    int ChildCount = 0;
    const TLinkInfo *Link = nullptr;
    bool ExcludedInBranch = false, SavedExclusion = false, ForcedInner = false, Droppable = false,
         IsExtension = false;

    // Alias, else TableName.
    QString GetAliasOrTable() const { return alias_.isEmpty() ? TableName() : alias_; }

private:
    QString alias_, joinExpr_, joinOperator_, masterTable_, masterFields_;
    bool updates_ = false;
};

struct TWhereItemProps
{
    QString Origin;
    bool IsHaving = false;
    bool UserFlag = false;
    QString ParamName;
    QString UserString;
};

class TWhereItem : public TPrmRequestItem, public TWhereItemProps
{
public:
    using TPrmRequestItem::TPrmRequestItem;
    QString ClassName() const override { return QStringLiteral("TWhereItem"); }
    void Assign(const TRequestItem &source) override;
    int Group() const { return group_; }
    void SetGroup(int v);
    bool UseInJoin = false;
    int SectionGroup = 0;
    TFromItem *FromItem = nullptr;

private:
    int group_ = 0;
};

class TOrderItem : public TRequestItem
{
public:
    using TRequestItem::TRequestItem;
    QString ClassName() const override { return QStringLiteral("TOrderItem"); }
    void Assign(const TRequestItem &source) override;
    QString FieldName() const { return GetText(); }
    bool Desc = false;
    QString DescText() const { return Desc ? QStringLiteral(" DESC ") : QString(); }
};

class TGroupItem : public TPrmRequestItem
{
public:
    using TPrmRequestItem::TPrmRequestItem;
    QString ClassName() const override { return QStringLiteral("TGroupItem"); }
    void Assign(const TRequestItem &source) override;
    QString FieldName() const { return GetText(); }
    QString Origin;
};

// ---------------------------------------------------------------- sections

class TRequestSection : public TObject
{
public:
    using TItemFactory = std::function<TRequestItem *(TRequestSection *)>;
    TRequestSection(TDBRequest *request, const QString &itemClass, TItemFactory factory);
    ~TRequestSection() override;

    TDBRequest *Request() const { return request_; }
    QString ItemClassName() const { return itemClass_; }
    int Count() const { return int(items_.size()); }
    TRequestItem *Item(int index) const;
    TRequestItem *AddItem();
    TRequestItem *InsertItem(int index);
    void Delete(int index);
    void Clear();
    int IndexOf(const TRequestItem *item) const;
    // Replaces the items by copies of the source's.
    void Assign(const TRequestSection &source);
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    // The section changed: the request is no longer compiled.
    void Changed();

private:
    TDBRequest *request_;
    QString itemClass_;
    TItemFactory factory_;
    std::vector<std::unique_ptr<TRequestItem>> items_;
    int updateCount_ = 0;
};

template <class T> class TTypedSection : public TRequestSection
{
public:
    TTypedSection(TDBRequest *request, const QString &itemClass)
        : TRequestSection(request, itemClass, [](TRequestSection *s) -> TRequestItem * { return new T(s); })
    {
    }
    T *GetItem(int index) const { return static_cast<T *>(Item(index)); }
    T *Add() { return static_cast<T *>(AddItem()); }
    T *Insert(int index) { return static_cast<T *>(InsertItem(index)); }
};

using TSelectSection = TTypedSection<TSelectItem>;
using TFromSection = TTypedSection<TFromItem>;
using TGroupSection = TTypedSection<TGroupItem>;
using TOrderSection = TTypedSection<TOrderItem>;
using TVariablesSection = TTypedSection<TPrmRequestItem>;

class TWhereSection : public TTypedSection<TWhereItem>
{
public:
    explicit TWhereSection(TDBRequest *request) : TTypedSection<TWhereItem>(request, QStringLiteral("TWhereItem")) {}
    // New condition stamped with CurrentGroup.
    TWhereItem *Add();
    int CurrentGroup() const { return currentGroup_; }
    void SetCurrentGroup(int v) { currentGroup_ = v; }
    // Deletes, last to first, every condition whose SectionGroup is group.
    void DeleteGroup(int group);

private:
    int currentGroup_ = 0;
};

// ------------------------------------------------------- field descriptors

struct TCalcExpr
{
    QString Name;
    TFieldType FieldType = ftUnknown;
    int Size = 0;
    QString LookupTable, LookupField, KeyFields, LookupKeyFields;
};

// ----------------------------------------------------------------- request

class TDBRequest : public TComponent
{
    Q_OBJECT
public:
    explicit TDBRequest(QObject *owner = nullptr);
    ~TDBRequest() override;
    QString ClassName() const override { return QStringLiteral("TDBRequest"); }

    TSelectSection &Select() { return *select_; }
    TFromSection &From() { return *from_; }
    TWhereSection &Where() { return *where_; }
    TGroupSection &Group() { return *group_; }
    TOrderSection &Order() { return *order_; }
    TVariablesSection &Variables() { return *variables_; }
    const TSelectSection &Select() const { return *select_; }
    const TFromSection &From() const { return *from_; }
    const TWhereSection &Where() const { return *where_; }
    const TGroupSection &Group() const { return *group_; }
    const TOrderSection &Order() const { return *order_; }
    const TVariablesSection &Variables() const { return *variables_; }

    TParams &Params() { return params_; }
    const TParams &Params() const { return params_; }
    TParam *ParamByName(const QString &name) { return params_.ParamByName(name); }
    int GetParamCount() const { return params_.Count(); }
    // Values only.
    void SetParams(const TParams &value) { params_.AssignValues(value); }

    TStringList &SQL() { return sql_; }
    const TStringList &SQL() const { return sql_; }
    void SetSQL(const QString &text);
    TStringList &CompiledSQL() { return compiledSQL_; }
    const TStringList &CompiledSQL() const { return compiledSQL_; }
    bool Compiled() const { return compiled_; }
    // True compiles, False clears CompiledSQL; while loading only the flag.
    void SetCompiled(bool value);
    // Compiles when needed; the compiled text.
    QString GetCompiledText();

    TDBAccess *DBAccess() const { return dbAccess_; }
    void SetDBAccess(TDBAccess *value);
    TLightQuery *Query() const { return query_; }
    TLightQuery *CacheSysQuery() const { return cacheSysQuery_; }
    // The version whose run creates the request's view (ViewName).
    TDBVersion *DBVersion() const { return dbVersion_; }
    void SetDBVersion(TDBVersion *value);

    // Published options.
    bool AutoJoin = true;
    TSelectMode SelectMode = smDefault;
    TUpdateMode UpdateMode = umDefault;
    bool ParentPacketRecords = true;
    int PacketRecords = 50;
    bool Cached = false;
    QString CacheAlias;
    bool Distinct = false;
    bool JoinOptimization = false;
    QString ViewName, ViewTitle;
    TNotifyEvent OnBeforeCompile, OnAfterCompile;
    bool SplitWhereToUnion = false;
    bool AutoCreateLinks = true;
    bool EmptyOnVoidFilter = false;
    QString GroupHint, UnionHint, JoinHint;
    bool IgnoreDataSubSets = false;
    bool NoLock = false;
    TGlobalFlagState ConvertParamsIntoVarsState = gfsGlobal;
    bool AllowEmptyFrom = false;

    // Public state.
    bool Loading = false;
    // The cache a load call of a cache runs for (set by the cache around
    // the call); field descriptors compiled meanwhile are recorded in its
    // calculated lookups.
    TDataSet *LoadingCache = nullptr;
    int PacketIncrement = 2000;
    int MaxRecords = 0;
    QString UpdateTarget;
    TStringList ParamNames;
    int ParamCounter = 0;
    QString Title;
    std::function<void(TDBRequest *templ, TDBRequest *target)> OnAssignTemplate;
    bool ShowArchive = true;
    QString ArchiveTable;
    QString KeyFields;
    bool NoLockUnset = false;
    bool UseQueryHints = true;
    bool RunOnSecondary() const { return runOnSecondary_; }
    void SetRunOnSecondary(bool value);
    bool TemporarilyOnMain = false;
    int MaxDop = 0;
    std::function<void(const QString &title, bool &accept)> OnSelectColumn;
    bool HasExtensions = false;
    TStringList ProtectionOverrides;
    bool EmptyResult = false;
    bool CountOnly = false;
    bool FilterApplied = false, SearchApplied = false;
    QString FilterDescription;
    QString LookupSearchText, LookupSavedWhere;
    QString UpdateAlias() const { return updateAlias_; }
    QString UpdateTable() const { return updateTable_; }
    // Rows "cache field name=table field name" of the columns a "*" select
    // item brought into a cache, each with its supplying FROM item as the
    // object (filled when a cache is prepared).
    TStringList FieldMap;

    // ---- request services (requestservices.cpp)
    // Whether the table of the column's FROM item is joined to props'
    // column: through one of its masters, else through its own subtree.
    bool IsFieldLinkedTo(const QString &fieldName, const TFieldProps *props) const;
    bool HasCurrencyConversion() const;

    // The archive filter of the updated table (a hook: the metadata layer
    // supplies it); empty when none.
    static std::function<QString(TDBRequest *request)> &ArchiveFilterHook();
    QString GetArchiveFilter();
    bool HasArchiveFilter() { return !GetArchiveFilter().isEmpty(); }

    void Assign(const TDBRequest &source);
    void ClearSections();
    void ClearSubRequests();

    // Lookups.
    TParam *GetParam(const QString &name);
    TParam *FindParam(const QString &name);
    TFromItem *FindFromItem(const QString &name) const;
    TFromItem *FindFromItemByAlias(const QString &tableName, const QString &alias) const;
    TSelectItem *FindSelectItem(const QString &name) const;
    TSelectItem *FindSelectByQualifiedName(const QString &name) const;
    TFromItem *FindUpdatesFromItem() const;
    QString GetMainTableName() const;
    QString GetMainTableAlias() const;
    void SetUpdateDataSubSet(const QString &code);
    bool IsVoidFilterEmpty() const { return EmptyOnVoidFilter && !FilterApplied && !SearchApplied; }
    int EffectivePacketRecords() const;
    void CheckDBAccess(const QString &message = QString()) const;
    // The open cache of one table that this request loads rows into on
    // demand (by key and key range), or a new empty one with the table's
    // structure, owned by the request's owner.
    class TDBCache *GetTableCache(const QString &table);

    // Sub-requests.
    TDBRequest *CreateSubRequest(int id);
    TDBRequest *GetSubRequest(int id) const;
    int GetSubRequestCount() const { return int(subRequests_.size()); }
    int GetSubRequestID(int index) const;

    // Templates (process-wide registry, not owning).
    static void RegisterTemplate(const QString &name, TDBRequest *templ);
    static void UnregisterTemplate(TDBRequest *templ);
    // Merges the registered template of that name into this request;
    // nothing when none is registered.
    void AssignTemplate(const QString &name);

    // "CALC(name.type)" and "LOOK(name.table.field[.keys])".
    void ParseFieldDescriptor(TDataSet *cache, const QString &descriptor, TCalcExpr &expr);
    // The lookup field's data type of LOOK descriptors (the metadata layer
    // supplies it; without it LOOK descriptors raise).
    struct TLookupFieldInfo
    {
        TDataType DataType = dtUnknown;
        int Size = 0;
        QString KeyFields;
    };
    static std::function<TLookupFieldInfo(TDBRequest *request, const QString &table, const QString &field)> &
    LookupFieldHook();

    // Links of the metadata the compiler joins through: the links whose
    // CHILD (childSide) or PARENT (not childSide) is table.  Supplied by
    // the metadata layer of the access.
    struct TRequestLink
    {
        QString Parent, Child, KeyFields, RefFields;
        const TLinkInfo *Info = nullptr;
    };
    static std::function<QList<TRequestLink>(TDBRequest *request, const QString &table, bool childSide)> &
    LinksHook();
    // The key fields of a table (comma list), for row-restriction masks.
    static std::function<QString(TDBRequest *request, const QString &table)> &KeyFieldsHook();

    // Compiler (dbrequest_compiler.cpp).
    void Compile();
    void Compile(TStringList &paramNames, const QString &intoTable, bool subMode, int &counter);
    QString SubstituteParams(const TParams &itemParams, const QString &text, bool allowRename);

    // Execution (dbrequest_exec.cpp).
    qint64 ExecSQL();
    qint64 ExecuteWithText(const QString &target);
    void ExecIntoTempTable(const QString &tempTable);
    void PrepareQuery(const QStringList &lines);
    void CompileAndPrepare();
    qint64 Execute();
    bool SetAsyncExecute(bool value);
    void SetMaxDop(int value) { MaxDop = value; }
    // Read-after-write: for a short time after a write, requests that read
    // from the secondary node run on the main node.
    void NodeSwitch();
    static double &StayOnMainUntil();
    static double &SwitchBackDelaySeconds();

    // Request views (dbrequest_view.cpp): creates (or re-creates) the server
    // view named ViewName from the compiled request (or from sqlText when
    // given), described with fields, key and links to the tables it shows
    // so that the view has metadata like a table.  system: created without
    // a transaction of its own; flag is handed to the description.
    void CreateView(bool system = false, const QString &sqlText = QString(), bool flag = false);

    // Stored form.
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName) const;
    void LoadFromStream(const TStreamComponent &tree, const QString &source);
    TStreamComponent ToStream() const;

    // Called by items and sections.
    void NotifyChanged();
    void UpdatesChanged(TFromItem *item);
    void Loaded() override;

    // The archive filter cache is dropped when the updated table changes.
    void InvalidateArchiveFilter() { archiveFilterValid_ = false; }

protected:
    void Notification(TComponent *component, TOperation operation) override;

private:
    void sqlChanged();
    void doCompile(TStringList &paramNames, const QString &intoTable, bool subMode, int &counter);

    std::unique_ptr<TSelectSection> select_;
    std::unique_ptr<TFromSection> from_;
    std::unique_ptr<TWhereSection> where_;
    std::unique_ptr<TGroupSection> group_;
    std::unique_ptr<TOrderSection> order_;
    std::unique_ptr<TVariablesSection> variables_;
    TParams params_;
    TStringList sql_;
    TStringList compiledSQL_;
    bool compiled_ = false;
    bool compiling_ = false;
    TStringList *compileParamNames_ = nullptr;
    int *compileParamCounter_ = nullptr;
    QPointer<TDBAccess> dbAccess_;
    QObject *dbAccessObject_ = nullptr; // the same, for comparing while it goes away
    TDBVersion *dbVersion_ = nullptr;
    TLightQuery *query_ = nullptr;
    TLightQuery *cacheSysQuery_ = nullptr;
    bool runOnSecondary_ = false;
    QString updateAlias_, updateTable_;
    QString archiveFilter_;
    bool archiveFilterValid_ = false;
    std::vector<std::pair<QString, TDBRequest *>> subRequests_;
};

// Replaces every ":" + paramName (case-sensitive) followed by the end, a
// line feed, a carriage return, a blank, ")", "," or ";" by replacement.
QString ReplaceSqlParam(const QString &text, const QString &paramName, const QString &replacement);

// Registers the request classes with the component stream registry (done
// once; TDBRequest's constructor calls it).
void RegisterRequestStreamClasses();

// Process-wide switches.
bool &InsertRequestDebugInfoEnabled();
bool &ConvertParamsIntoVarsDefault();
