#pragma once
// The schema description components: TDBVersion stands for one numbered
// version of one database module, and each TTableStruct pointing to a
// version describes one table (or view) as that version wants it, with its
// fields, indexes, links to master tables, trigger parts, custom properties
// and trace settings.  Only the data model lives here together with the
// table-variable text; applying a description is the schema engine's work.

#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/compstream.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TDBAccess;
class TLightQuery;
class TSchemaEngine;
class TTableStruct;
class TStructSection;

// A small set of enumeration members (bit n for ordinal n).
template <class E> class TEnumSet
{
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> members)
    {
        for (E m : members)
            bits_ |= bit(m);
    }
    constexpr bool Contains(E m) const { return bits_ & bit(m); }
    constexpr void Include(E m) { bits_ |= bit(m); }
    constexpr void Exclude(E m) { bits_ &= ~bit(m); }
    constexpr bool IsEmpty() const { return bits_ == 0; }
    constexpr quint32 Bits() const { return bits_; }
    static constexpr TEnumSet FromBits(quint32 b)
    {
        TEnumSet s;
        s.bits_ = b;
        return s;
    }
    constexpr bool operator==(const TEnumSet &o) const { return bits_ == o.bits_; }

private:
    static constexpr quint32 bit(E m) { return quint32(1) << unsigned(m); }
    quint32 bits_ = 0;
};

enum TUpgradeAction { uaCreate, uaAlter, uaDrop };
enum TFieldOption { foRequired, foHidden };
using TFieldOptions = TEnumSet<TFieldOption>;
enum TIndexStructOption { idxPrimary, idxUnique, idxClastered };
using TIndexStructOptions = TEnumSet<TIndexStructOption>;
enum TDropTriggerOption { dtInsert, dtUpdate, dtDelete };
using TDropTriggerOptions = TEnumSet<TDropTriggerOption>;
enum TTraceLogAction { tlaDefault, tlaEnable, tlaDisable };
enum TFlagAction { faNone, faEnable, faDisable };
enum TObjectSynchronizationMode { osmFull, osmPartial, osmMustExists };
enum TTableSyncObjectKind { oskFields, oskIndexes, oskInsertTrigger, oskUpdateTrigger, oskDeleteTrigger };
using TTableSyncObjects = TEnumSet<TTableSyncObjectKind>;

// Handler with an in/out Continue: the caller sets it to true before the
// call; false asks the caller to pass over what follows.
using TExecuteNotifyEvent = std::function<void(TObject *sender, bool &Continue)>;

// Display names of the field type codes, indexed 0..19 (0 is empty).
extern const char *const DataTypeNames[20];

// ------------------------------------------------------------------ items

class TStructItem : public TObject
{
public:
    explicit TStructItem(TStructSection *collection);
    ~TStructItem() override;

    TStructSection *Collection() const { return collection_; }
    int Index() const;

    TUpgradeAction UpgradeAction = uaCreate;
    TStringList *Custom; // owned
    QString NewName;

    // Only assigns when the text differs.
    void SetCustom(const TStrings &lines);
    // From an item of the same kind; another source raises EConvertError.
    virtual void Assign(const TStructItem &source);
    virtual QString GetDisplayName() const { return QString(); }

protected:
    void assignBase(const TStructItem &source);

private:
    TStructSection *collection_;
};

// Each item kind keeps what a copy carries in one plain struct, so that
// Assign copies it in one assignment and a property added later cannot be
// missed; what stays outside is the run-time state of one application.
struct TFieldItemProps
{
    QString FieldName;
    TDataType DataType = dtUnknown;
    int Size = 0, Precision = 0;
    TFieldOptions Options;
    QString MetaType;
    TObjectSynchronizationMode Synchronization = osmFull;
    // Only the metadata row changes, not the column.
    bool MetaOnly = false;
};

class TFieldItem : public TStructItem, public TFieldItemProps
{
public:
    explicit TFieldItem(TStructSection *collection) : TStructItem(collection) {}
    // Run-time.
    bool KeepColumn = false;
    QString Origin, NativeName;

    void Assign(const TStructItem &source) override;
    QString GetDisplayName() const override { return FieldName; }
    QString ClassName() const override { return QStringLiteral("TFieldItem"); }
};

struct TIndexItemProps
{
    QString Name;
    QString IndexFields;
    TIndexStructOptions Options;
};

class TIndexItem : public TStructItem, public TIndexItemProps
{
public:
    explicit TIndexItem(TStructSection *collection) : TStructItem(collection) {}

    void Assign(const TStructItem &source) override;
    QString GetDisplayName() const override { return Name + QLatin1Char('(') + IndexFields + QLatin1Char(')'); }
    QString ClassName() const override { return QStringLiteral("TIndexItem"); }
};

struct TLinkItemProps
{
    TDeleteAction DeleteAction = daNone;
    QString MasterTable;
    QString MasterFields; // the child's columns that refer to the master
    bool Required = false;
    TTableLinkKind Kind = tlkReference;
    // The master's key columns (filled when the link is applied).
    QString MasterKeyFields;
};

// A link from the described table (the child) to a master table.
class TLinkItem : public TStructItem, public TLinkItemProps
{
public:
    explicit TLinkItem(TStructSection *collection) : TStructItem(collection) {}
    QString NewMasterFields;
    // Run-time: the child written instead of the description's table when
    // set.
    QString ChildTable;

    void Assign(const TStructItem &source) override;
    QString GetDisplayName() const override { return MasterTable; }
    QString ClassName() const override { return QStringLiteral("TLinkItem"); }
};

// -------------------------------------------------------------- sections

// The items of one kind of a description, in declaration order (the order
// in which statements are generated); owned.
class TStructSection : public TObject
{
public:
    using TItemFactory = std::function<TStructItem *(TStructSection *)>;
    TStructSection(TTableStruct *owner, TItemFactory factory);
    ~TStructSection() override;

    TTableStruct *GetOwner() const { return owner_; }
    int Count() const { return int(items_.size()); }
    // EListError "List index out of bounds (%d)" outside 0..Count-1.
    TStructItem *Items(int index) const;
    TStructItem *AddItem();
    void Delete(int index);
    void Clear();
    int IndexOf(const TStructItem *item) const { return int(items_.indexOf(const_cast<TStructItem *>(item))); }
    // Item by item copy of a section of the same kind.
    void Assign(const TStructSection &source);
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate() { --updateCount_; }
    int UpdateCount() const { return updateCount_; }

private:
    TTableStruct *owner_;
    TItemFactory factory_;
    QList<TStructItem *> items_;
    int updateCount_ = 0;
};

template <class Item> class TStructSectionOf : public TStructSection
{
public:
    explicit TStructSectionOf(TTableStruct *owner)
        : TStructSection(owner, [](TStructSection *s) -> TStructItem * { return new Item(s); })
    {
    }
    Item *Add() { return static_cast<Item *>(AddItem()); }
    Item *GetItem(int index) const { return static_cast<Item *>(Items(index)); }
};

class TFieldSection : public TStructSectionOf<TFieldItem>
{
public:
    using TStructSectionOf::TStructSectionOf;
    // The first field of that name, ignoring case, or nullptr.
    TFieldItem *FindField(const QString &name) const;
};

class TIndexSection : public TStructSectionOf<TIndexItem>
{
public:
    using TStructSectionOf::TStructSectionOf;
};

class TLinkSection : public TStructSectionOf<TLinkItem>
{
public:
    using TStructSectionOf::TStructSectionOf;
    // The first link with both values equal ignoring case, or nullptr.
    TLinkItem *FindLink(const QString &masterTable, const QString &masterFields) const;
};

// ------------------------------------------------------------- TDBVersion

class TDBVersion : public TComponent
{
    Q_OBJECT
public:
    explicit TDBVersion(QObject *owner = nullptr);

    int Version = 0;
    QString ModuleName;
    TComponent *DataBase() const { return database_; }
    void SetDataBase(TComponent *value);
    TExecuteNotifyEvent BeforeExecute, AfterExecute;
    QString AlterVersions;
    TDBAccess *Access() const { return access_; }
    void SetAccess(TDBAccess *value);

    // Run-time state.
    QObject *ProgressBar = nullptr;
    QObject *StatusControl = nullptr;
    TStrings *LogLines = nullptr;
    TTableStruct *CurrentTable = nullptr;
    bool KeepMetadataCache = false;
    bool SkipLinkRules = false;
    bool TablesPassedOver = false;

    // Raises "DBVersion %s: not assigned DBAccess." without an access.
    int GetServerType() const;
    void StartTransaction();
    void Commit();
    void Rollback();
    void SetOutputs(QObject *progressBar, QObject *statusControl, TStrings *logLines);
    void SetStatusText(const QString &text);
    void AddLogLine(const QString &text);

    // ---- running the version (versionexec.cpp)

    // Brings the module to this version in one transaction of the access:
    // the before-handler (false ends the run, nothing recorded), every
    // description of the owner bound to this version in component order,
    // applied through one structure engine made for the run, the views of
    // the owner's requests bound to it and the after-handler (these three
    // unless TablesPassedOver), the VERSION row of ModuleName (when it and
    // Version are set) and, unless KeepMetadataCache, the metadata cache
    // aliases.  Any failure rolls all
    // of it back and raises EDBKernelError, "Table: <name>. " in front of
    // the message while a description was applied; an abort passes on as
    // it is.  CurrentTable and the outputs are reset at the end.
    void Execute();
    // Runs the lines batch by batch: a line that reads GO (trimmed, any
    // case) ends a batch, blank lines are left out, @name tokens are
    // upper-cased.  The progress bar's maximum is the number of GO lines.
    // Opens no transaction.
    void ExecuteScript(const TStrings &lines, const QString &message);

protected:
    void Notification(TComponent *component, TOperation operation) override;

private:
    TDBAccess *checkedAccess() const;
    TComponent *database_ = nullptr;
    TDBAccess *access_ = nullptr;
};

// ----------------------------------------------------------- TTableStruct

class TTableStruct : public TComponent
{
    Q_OBJECT
public:
    explicit TTableStruct(QObject *owner = nullptr);
    ~TTableStruct() override;

    // Published properties.
    TDBVersion *DBVersion() const { return dbVersion_; }
    void SetDBVersion(TDBVersion *value);
    QString TableName;
    QString GetTableName() const { return TableName.toUpper(); }
    QString NewName;
    TUpgradeAction UpgradeAction = uaCreate;
    TFieldSection *Fields;
    TIndexSection *Indexes;
    TLinkSection *Links;
    TStringList *Custom;
    TStringList *InsertHead, *InsertBody, *UpdateHead, *UpdateBody, *DeleteHead, *DeleteBody;
    bool System = true;
    TExecuteNotifyEvent BeforeExecute, AfterExecute;
    QString FieldsOrder;
    TDropTriggerOptions DropTriggers;
    bool Replication = false;
    TTraceLogAction TraceLogAction = tlaDefault;
    TFlagAction AuxFlagAction = faNone;
    TObjectSynchronizationMode Synchronization = osmFull;
    TTableSyncObjects SynchronizeObjects;

    // Run-time state.
    TDBAccess *OwnAccess = nullptr;
    TExecuteNotifyEvent OnBeforeExecute2, OnAfterExecute2;
    // Whether an alter sets the Boolean and bit columns it adds to false in
    // the existing rows (a required one is always set).
    bool FillNewBooleans = true;
    TStringList *WorkLines;
    bool UseBooleanChar = false;
    bool ModifyAuditAdded = false, CreateAuditAdded = false, CreateDatabaseIdAdded = false,
         ModifyDatabaseIdAdded = false, GuidAdded = false;
    int TriggersDisabledCount = 0;
    QString MirrorKeyFields;
    bool AuxChanged = false;
    bool IsTemporaryCopy = false;
    QString OwnerName;
    int ChangedTriggerParts = 0; // 1 insert, 2 update, 4 delete
    bool CustomChanged = false;
    int ReplicationChange = 0;
    QString BaseTable;
    bool IsView = false;
    // A flag the view builder hands through unchanged.
    bool Flag = false;

    // Copies the description (not the version, the access, the handlers or
    // the other run-time flags); another source raises EConvertError.
    void Assign(const TTableStruct &source);
    void Clear();
    // OwnAccess, else the version's access; raises EDBKernelError
    // "TTableStruct %s: not assigned DBAccess." when neither gives one.
    TDBAccess *GetAccess() const;
    int GetServerType() const;
    // IndexFields of the first primary index, or empty.
    QString GetKeyFields() const;
    void NormalizeSizes();
    void SetMirrorKeyFields(const QString &text) { MirrorKeyFields = text; }
    // The text list setters assign only when the text differs.
    void SetCustom(const TStrings &lines);
    void SetTriggerPart(TStringList *part, const TStrings &lines);

    // A blank, the name, a blank, the type, " NOT " when required, " NULL ".
    QString GetFieldSQL(const TFieldItem *field, bool forVariable) const;
    // A blank and the column definitions joined by ",\r\n ".
    QString GetColumnListSQL(bool forVariable) const;
    // "declare <T> table(\r\n<columns>\r\n)"; Autoinc fields become
    // identity columns.
    QString GetTableVariableSQL() const;
    void GetTableVariableSQL(QString &text) const { text = GetTableVariableSQL(); }

    // Creates the described view on the access from the lines of its
    // SELECT text ("create VIEW <name> as" and the lines) through the view
    // path of ExecuteDrop (the view's old metadata rows and a view of that
    // name go first) and writes its metadata: the METATABLE row (key from
    // the primary index, Custom, base table), one METAFIELD row per field
    // item and one TABLELINK row per link item, then reloads the view's
    // metadata on the access.  Unless System is set, all of it runs in one
    // transaction of the access, rolled back on failure.  A field item
    // without name raises "TableStruct %s: not specified FieldName for
    // field item %d.", one of unknown type "TableStruct %s field %s is
    // unknown datatype.", before anything is run.
    void CreateViewFromSQL(TDBAccess *access, const TStrings &lines);

    // ---- applying the description (tableddl.cpp)

    // Applies the description: its version's access (the description's
    // own access without a version) runs every statement; the system
    // columns are added, then the table is created, altered or dropped by
    // UpgradeAction, with its metadata rows and generated triggers.  Opens
    // no transaction: the caller does.  IsView is restored at the end.
    // Field items without name or of unknown type raise before anything is
    // sent; a create that meets a table holding rows raises and drops
    // nothing; a server error passes on (same class and number) with the
    // table named in front of its text.
    void Execute();
    // What Execute does between the handlers, without them and without
    // naming the table in server errors: the version run calls the
    // handlers and names the table itself.
    void ApplyDescription();
    // The three branches of Execute (the rename is part of the alter).
    void ExecuteCreate();
    void ExecuteAlter();
    void ExecuteDrop();
    void RenameTable();
    // Drops the object as a view, with its metadata rows, in a transaction
    // of the access (rolled back on failure).
    void DropInTransaction(TDBAccess *access);
    // The GUID default of KRN_GUID (SQL Server only: other servers have
    // none).
    void AddGuidDefault();
    // SQL Server only.  Nests: the first switch-off disables the table's
    // triggers, the switch-on that matches it enables them again.
    void SetTriggersEnabled(bool enable);

    // ---- the schema engine's work (schemaengine.cpp, syscolumns.cpp,
    // tablemeta.cpp)

    // The description's three work queries.  BindWorkQueries points them at
    // an access (the version's while a description is applied); until then
    // they use GetAccess().  Each description has its own, so a helper
    // called while another description is applied disturbs nothing.
    void BindWorkQueries(TDBAccess *access);
    TLightQuery *WorkQuery();
    TLightQuery *WorkQuery2();
    TLightQuery *WorkQuery3();
    TSchemaEngine *Engine();

    // Existence tests on WorkQuery: absence is false, server errors pass.
    // Any object of that name counts on SQL Server (the kind is read on
    // Oracle only).
    bool ObjectExists(const QString &name, const QString &kind);
    bool TableExists();
    // With idxUnique in options only a unique index counts (SQL Server).
    bool IndexExists(const QString &indexName, TIndexStructOptions options);
    // Points WorkQuery at GetAccess() first.
    bool FieldExists(const QString &fieldName);

    // The system columns, their indexes and the links to RM_DATABASES, in
    // the order Execute calls them (AddSystemColumns calls all five).
    void ReadAuxFlag();
    void AddAuditFields();
    void AddDatabaseIdFields();
    void AddGuidField();
    void AddDatabaseIdLinks();
    // While set (process-wide), AddDatabaseIdLinks adds nothing: the kernel
    // upgrade sets it around a table it creates before the replication
    // module made RM_DATABASES, which the links could not refer to.
    static bool &WithoutDatabaseIdLinks();
    void AddSystemColumns();

    // The metadata rows (METATABLE, METAFIELD, TABLELINK, ROLEPERM,
    // REC_VERSION), the grant and the field order, on WorkQuery.
    // columnOrder: the fields are the columns of the table just created, in
    // its order; answers whether the rows went with their ORD (within a run,
    // on SQL Server), which then needs no sync.
    bool InsertTableMetadata(bool columnOrder = false);
    void UpdateTableMetadata();
    void InsertFieldRow(const TFieldItem *field);
    void UpdateFieldRow(const TFieldItem *field);
    void DeleteFieldRow(const TFieldItem *field);
    // noOldRow: no TABLELINK row of the link's parent, child and fields
    // stands (the table's rows were deleted before).
    void InsertLinkRow(const TLinkItem *link, bool noOldRow = false);
    void UpdateLinkRow(const TLinkItem *link);
    void DeleteLinkRow(const TLinkItem *link);
    // Every link whose item is not uaDrop.  afterDelete: the table's
    // TABLELINK rows were all deleted before (a create).
    void InsertLinkRows(bool afterDelete = false);
    // KEY_FIELDS and MIRROR_KEY_FIELDS after a primary key was created.
    void UpdateKeyFieldsRow(const TIndexItem *primaryIndex);
    // The four deletes of a drop (METATABLE, METAFIELD, TABLELINK, ROLEPERM).
    void DeleteTableMetadata();
    // A rename: first the METATABLE, METAFIELD and REC_VERSION rows, then
    // (after the old triggers went) the TABLELINK and ROLEPERM rows.
    void RenameTableMetadata(const QString &newName);
    void RenameLinkAndRoleRows(const QString &newName);
    // METAFIELD.ORD in step with the column order (NewName when set).
    void SyncFieldOrder();
    // The three trigger bodies of the stored METATABLE row; EDBKernelError
    // "TTableStruct: Table name not defined." without a table name.
    void LoadTriggerBodies();

protected:
    void Notification(TComponent *component, TOperation operation) override;

private:
    void validateFields(bool create) const;
    void alterField(TFieldItem *field);
    void fillNewBoolean(const TFieldItem *field);
    void createIndex(const TIndexItem *index);
    void removeIndex(const TIndexItem *index);
    // Within a run: the rows of links that replace none, in one batch.
    void insertNewLinkRows(const QList<const TLinkItem *> &links);
    void execStatement(const QString &text);
    // A statement that adds the column (change 1), drops it (-1) or alters
    // it (0): within a run, what was read of the table's columns and
    // indexes stands after it as the statement left them.
    void execColumnStatement(const QString &text, const QString &column, int change);
    TDBAccess *prepareApply();
    void applyStatements();
    // The server type of the statements: of the access the work queries
    // are bound to.
    int statementServer();
    TDBVersion *dbVersion_ = nullptr;
    TSchemaEngine *engine_ = nullptr; // owned, made on first use
};

// Registers TDBVersion, TTableStruct and the item classes with the
// component stream (once).  References to other components are written by
// name; a DBVersion is found among the description's owner's components
// when read (versions come before their descriptions), the access and the
// database are bound by whoever runs the version, and handlers are not
// bound from a stream.
void RegisterTableStructStreamClasses();

