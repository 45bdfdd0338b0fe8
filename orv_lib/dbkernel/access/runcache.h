#pragma once
// What a setup run has read of its database and cannot change without
// knowing it: the kernel flags of _KRN_SYS_FLAGS, the CACHESYS versions, the
// VERSION rows, the METATABLE row and the TABLELINK rows of a table, and the
// columns, indexes and objects the catalogue holds.  The setup program holds
// the database to itself for the length of a run, so only the run's own
// statements change these: every batch its connections send is judged
// before it goes (Judge) and drops what it may write.  A batch the cache
// cannot judge (a procedure call other than the known routines: the
// kernel's key routines, the server's message, option and index routines,
// its agent's job routines; dynamic SQL), a failed batch and a rollback drop
// everything.  The kernel's own writers of these tables say
// what they wrote instead (TOwnWrite, then the Set... calls).
//
// Kept only while a run holds it active (TRunCacheScope); inactive, the
// access answers nullptr and every reader asks the database.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <memory>
#include <optional>
#include <vector>

class TDBAccess;
class TLightQuery;

// One value as a field gave it.
struct TRunCell
{
    QVariant Value;
    QString Text; // AsString
    bool Null = true;
    bool Row = false; // the value is of a row read (not of an empty result)
};

// The METATABLE row of a table, by upper-cased column name; Found false
// when the table has no row.
struct TRunMetaRow
{
    bool Found = false;
    QHash<QString, TRunCell> Cells;
    bool Has(const char *column) const { return Cells.contains(QString::fromLatin1(column)); }
    TRunCell Cell(const char *column) const { return Cells.value(QString::fromLatin1(column)); }
};

// One TABLELINK row, as AsString gave its columns.
struct TRunLinkRow
{
    QString Parent, Child, KeyFields, RefFields, DelAct, Kind;
};

// What the catalogue says of one table: its column names and its indexes
// (name and status of every sysindexes row), upper-cased.
struct TRunTableCatalogue
{
    QSet<QString> Columns;
    QHash<QString, int> IndexStatus;
};

// One index of a table as sysindexes gives it (indid between 1 and 254),
// with its key columns as the kernel joins them (comma-separated, in key
// order; empty for a statistics index, whose keys nobody reads).
struct TRunIndex
{
    int Id = 0;
    QString Name;
    int KeyCount = 0;
    int Status = 0;
    QString Fields;
};

class TRunCache
{
public:
    TRunCache();
    ~TRunCache();
    TRunCache(const TRunCache &) = delete;
    TRunCache &operator=(const TRunCache &) = delete;

    bool Active() const { return depth_ > 0; }
    // Drops everything kept.
    void Clear();
    // A batch is about to be sent: drops what it may write.
    void Judge(const QString &sql);

    // The key of a name: upper-cased without trailing blanks, as the
    // server's collation compares them.
    static QString Key(const QString &name);

    // While one is alive the batches sent are the kernel's own writes of
    // kept tables: they are not judged, the writer says what it wrote.  A
    // writer that leaves by an exception drops everything.
    class TOwnWrite
    {
    public:
        explicit TOwnWrite(TRunCache *cache);
        ~TOwnWrite();
        TOwnWrite(const TOwnWrite &) = delete;
        TOwnWrite &operator=(const TOwnWrite &) = delete;

    private:
        TRunCache *cache_;
        int exceptions_;
    };

    // A query for one of the kernel's own statements within a run (the
    // cache's reads, the CACHESYS writes): its text as it stands, no
    // parameters, no macros.  The query the cache keeps for them while the
    // run holds it, when no other such statement has it (a nested one, or
    // no cache, gets one of its own); closed when it goes.
    class TOwnQuery
    {
    public:
        TOwnQuery(TRunCache *cache, TDBAccess *access);
        ~TOwnQuery();
        TOwnQuery(const TOwnQuery &) = delete;
        TOwnQuery &operator=(const TOwnQuery &) = delete;
        TLightQuery &operator*() const { return *q_; }
        TLightQuery *operator->() const { return q_; }

    private:
        TRunCache *cache_ = nullptr; // set while the kept query is lent
        std::unique_ptr<TLightQuery> own_;
        TLightQuery *q_ = nullptr;
    };

    // ---- _KRN_SYS_FLAGS: the value of a flag (0 without a row)
    std::optional<int> Flag(const QString &name) const;
    void SetFlag(const QString &name, int value) { flags_.insert(Key(name), value); }

    // ---- CACHESYS: whether an alias has a row, and its version
    struct TCacheRow
    {
        bool Exists = false;
        int Version = 0;
    };
    std::optional<TCacheRow> CacheVersion(const QString &alias) const;
    void SetCacheVersion(const QString &alias, bool exists, int version)
    {
        cacheVersions_.insert(Key(alias), {exists, version});
    }

    // ---- VERSION: the rows of the whole table (module names as stored, in
    // the order read), read on access when not kept.
    const QList<QPair<QString, int>> &VersionRows(TDBAccess *access);
    // Whether the module has a row, and its version (0 without one).
    TCacheRow ModuleVersion(TDBAccess *access, const QString &module);
    // The run wrote the module's row.
    void SetModuleVersion(const QString &module, int version);

    // ---- METATABLE and TABLELINK rows of a table
    // The METATABLE row of a table (all its columns), read on access when
    // not kept.
    const TRunMetaRow &MetaRow(TDBAccess *access, const QString &table);
    // The METAFIELD rows of a table (FIELD_NAME as Key, REQUIRED,
    // DATATYPE), read on access when not kept; in no order to be relied on
    // (the server's, or the writer's for rows the run told).
    struct TFieldRow
    {
        QString Key;
        TRunCell Required, DataType;
    };
    const QList<TFieldRow> &FieldRows(TDBAccess *access, const QString &table);
    // The TABLELINK rows whose CHILD is the table.
    // Read on access when not kept, in the order the server gives them to
    // "select PARENT,CHILD,KEY_FIELDS,REF_FIELDS,DEL_ACT,KIND from TABLELINK
    // where CHILD = <table>".
    const QList<TRunLinkRow> &ChildLinks(TDBAccess *access, const QString &table);

    // The run wrote METATABLE, METAFIELD or TABLELINK rows of the table
    // alone (the links it is the child of): what is kept of it goes; with
    // asParent the links whose master it is go too (a deleted METATABLE row
    // takes them along).
    void DropMetadataOf(const QString &table, bool asParent = false);
    // The run wrote columns of the table's METATABLE row alone (not its
    // name): its METAFIELD and TABLELINK rows stand.
    void DropTableRowOf(const QString &table);
    // The run wrote these texts (upper-cased column name, text) to text
    // columns of the table's METATABLE row alone: a kept row holds them as
    // a read would give them (an empty text as the readers take a null),
    // its METAFIELD and TABLELINK rows stand.  A text ending in a blank (a
    // column without padding stores it without) or a column the kept row
    // has not drops the row as DropTableRowOf does.
    void TableRowWritten(const QString &table, const QList<QPair<QString, QString>> &texts);
    // The run wrote the ORD column of the table's METAFIELD rows alone:
    // nothing kept holds it, only the next metadata load reads the table
    // again.
    void FieldOrderWritten(const QString &table);
    // The run wrote these columns (upper-case names) of METAFIELD rows
    // alone, of tables it does not name: the next metadata load reads them
    // for every table and reads again the tables they changed
    // (FieldColumnsWrittenSinceLoad).  The field rows kept stand unless the
    // columns include theirs; no table's field order is taken to stand.
    void FieldColumnsWrittenOfAllTables(const QStringList &columns);
    // The run set the ORD of the table's METAFIELD rows to its columns'
    // order as the catalogue gives it: until a schema change of the table
    // or a write of those rows that may touch ORD, the same write would
    // change nothing (FieldOrderStands).
    void SetFieldOrderStands(const QString &table) { orderStands_.insert(catalogued(table)); }
    bool FieldOrderStands(const QString &table) const { return orderStands_.contains(Key(table)); }
    // The run wrote METAFIELD rows of the table alone: its kept field rows
    // go; its METATABLE row, its links and the link joins stand (a write of
    // METAFIELD changes no other table: its one trigger only checks the
    // METATABLE row).  orderKept: the write added no row and left ORD
    // alone (an update of other columns, a delete).
    void FieldRowsWritten(const QString &table, bool orderKept = false);
    // The run added METAFIELD rows of the table alone, each column of
    // them as FieldRow makes it: what FieldRowsWritten says, and, once a
    // read within the run gave the columns so, the table's kept rows take
    // the new ones; with all, the table has no other rows (they were
    // written with its METATABLE row), so they are kept even when none
    // were.
    void FieldRowsAdded(const QString &table, const QList<TFieldRow> &rows, bool all);
    // A METAFIELD row as a read gives it on SQL Server, from what was
    // written: FIELD_NAME, the bit REQUIRED and the number DATATYPE.
    static TFieldRow FieldRow(const QString &fieldName, bool required, int dataType);
    // The run wrote TABLELINK rows whose CHILD is the table and whose
    // PARENT is parent, alone: the child's links kept go and the link joins
    // of either end; its METATABLE and METAFIELD rows stand (a metadata
    // load reads every link again).  withoutAction: neither the rows
    // written nor the rows they replaced have a delete action, so the
    // joins that read only links with one (SetLinkJoin's actionsOnly)
    // stand.
    void ChildLinksWritten(const QString &table, const QString &parent, bool withoutAction = false);
    // The run wrote the IS_AUX flag of a METATABLE row: every link join
    // kept goes (a join leaves out the links whose other end is auxiliary).
    void AuxFlagWritten() { dropLinkJoins(); }
    // The run renamed a table's METATABLE and METAFIELD rows from one name
    // to the other, alone: what is kept of either name goes, and the link
    // joins that read a link to either (a link to the new name may have
    // been left out for want of its row: the links of the two names are
    // read when joins are kept).
    void MetadataRenamed(TDBAccess *access, const QString &from, const QString &to);
    // The run renamed a table in the PARENT and CHILD columns of TABLELINK,
    // alone: the links kept of either name and those whose master either
    // is go, and the link joins that read a link to either; the tables'
    // own METATABLE and METAFIELD rows stand.
    void LinksRenamed(TDBAccess *access, const QString &from, const QString &to);

    // ---- the joins of a table's links with the METATABLE rows at their
    // other end (the trigger generator's), by their text: the rows as the
    // server gave them, nullptr when not kept.  table is the table whose
    // links the join reads, at the end its condition names (the links
    // whose PARENT or whose CHILD it is).  Kept until a link with the table
    // at that end is written, a METATABLE row of the table or of a table
    // the rows name is written (fields aside), or any row's IS_AUX changes.
    // actionsOnly: the join reads only the links that have a delete action.
    enum class TLinkEnd
    {
        Parent,
        Child
    };
    const QList<TRunLinkRow> *LinkJoin(const QString &sql) const;
    void SetLinkJoin(const QString &sql, const QString &table, TLinkEnd end, const QList<TRunLinkRow> &rows,
                     bool actionsOnly = false);

    // ---- the access's metadata as loaded within the run
    // The tables (by key) whose METATABLE, METAFIELD or TABLELINK rows the
    // run wrote since the access last loaded its metadata under the same
    // settings (a text the loader makes of what else the load depends on);
    // nothing when no such load holds or a write may have touched any
    // table's METATABLE or METAFIELD rows (links alone leave the set as it
    // is: the load reads every link again, LinksWrittenSinceLoad).
    std::optional<QSet<QString>> MetadataChangedSince(const QString &settings) const;
    // Whether a load within the run holds (under any settings).
    bool MetadataLoadHeld() const { return metaChanged_.has_value(); }
    // The access's metadata now stands as the database holds it.
    void SetMetadataLoaded(const QString &settings);
    // Whether the run may have written TABLELINK rows since that load
    // (a write of a table's rows that may take its links along counts):
    // while it has not, the rows that load read stand.
    bool LinksWrittenSinceLoad() const { return linksWritten_ || !metaChanged_; }
    // The columns of METAFIELD written since that load for tables not named
    // (FieldColumnsWrittenOfAllTables); none when no load holds.
    QSet<QString> FieldColumnsWrittenSinceLoad() const { return metaChanged_ ? columnsWritten_ : QSet<QString>(); }
    // What the loader keeps of its last load within the run for the next
    // one (the link rows as read and the links it made of them); the loader
    // alone reads it, and drops it where its links change otherwise.
    std::shared_ptr<void> LoadedLinks;

    // ---- the catalogue
    const TRunTableCatalogue *Catalogue(const QString &table) const;
    void SetCatalogue(const QString &table, const TRunTableCatalogue &c) { catalogue_.insert(catalogued(table), c); }
    // The indexes of a table in indid order, kept and dropped with its
    // catalogue; nullptr when not kept.
    const QList<TRunIndex> *Indexes(const QString &table) const;
    void SetIndexes(const QString &table, const QList<TRunIndex> &rows) { indexes_.insert(catalogued(table), rows); }
    // Whether an object of that name exists (sysobjects), when known.
    std::optional<bool> ObjectExists(const QString &name) const;
    // The table or view an object belongs to is not known: a drop of any
    // table or view forgets that it exists.
    void SetObjectExists(const QString &name, bool exists) { objects_.insert(catalogued(name), {exists, false, {}}); }
    // An object that exists and belongs to the table or view named parent
    // (a trigger, a key, a default), or to none (parent empty): only a drop
    // of its parent or of itself forgets it.
    void SetObjectExists(const QString &name, bool exists, const QString &parent)
    {
        objects_.insert(catalogued(name), {exists, true, Key(parent)});
    }
    // Whether a name is one the catalogue answers are kept for: a plain
    // name (no owner, no brackets, no temporary table).
    static bool PlainName(const QString &name);

private:
    friend class TRunCacheScope;
    // What a batch text drops, read once per text (a batch sent again is
    // judged from its kept verdict).
    struct TVerdict;
    const TVerdict &verdictOf(const QString &sql);
    void dropMetadata();
    void dropMetadataOf(const QString &key, bool linkJoins);
    void dropLinkJoinsOf(const QString &key, bool keepActionsOnly = false);
    void dropLinkJoins();
    void dropLinkJoinsOfRenamed(TDBAccess *access, const QString &from, const QString &to);
    // columnsKept: the change leaves the tables' columns (their kept field
    // order stands).
    void dropCatalogueOf(const std::vector<QString> &words, bool columnsKept = false);
    void dropCatalogueOf(const QString &word);
    void dropObjectsOfTables(const std::vector<QString> &words, bool unknownParents);
    void clearCatalogue();
    // The key of a name put in the catalogue's tables, noted as such.
    QString catalogued(const QString &name)
    {
        QString key = Key(name);
        catalogued_.insert(key);
        return key;
    }
    QHash<QString, std::shared_ptr<const TVerdict>> verdicts_;
    // The query lent to TOwnQuery, made on first use, freed when the
    // outermost scope ends.
    std::unique_ptr<TLightQuery> ownQuery_;
    bool ownQueryLent_ = false;
    int depth_ = 0;
    int ownWrites_ = 0;
    QHash<QString, int> flags_;
    QHash<QString, TCacheRow> cacheVersions_;
    bool versionsKnown_ = false;
    QList<QPair<QString, int>> versionRows_;
    QHash<QString, TRunMetaRow> metaRows_;
    QHash<QString, QList<TFieldRow>> fieldRows_;
    // A read of field rows within the run gave REQUIRED and DATATYPE as
    // FieldRow makes them (until a write of METAFIELD is judged).
    bool fieldCellsKnown_ = false;
    QHash<QString, QList<TRunLinkRow>> childLinks_;
    // The children whose kept links name a parent, by the parent's key (a
    // child may have been dropped or read again since: its links tell).
    QHash<QString, QSet<QString>> childrenOf_;
    void dropChildLinksNaming(const QString &parentKey);
    QHash<QString, QList<TRunLinkRow>> linkJoins_;   // by text
    // The texts by the keys of the tables they name, and by the table at
    // the end they read (the key after "P:" or "C:").
    QHash<QString, QSet<QString>> linkJoinsOf_;
    QSet<QString> actionJoins_;   // the texts that read only links with a delete action
    QHash<QString, TRunTableCatalogue> catalogue_;
    QSet<QString> orderStands_;   // the tables whose ORD stands as their columns' order
    QHash<QString, QList<TRunIndex>> indexes_;
    struct TObject
    {
        bool Exists = false;
        bool ParentKnown = false;
        QString Parent; // the key of the table or view it belongs to, empty for none
    };
    QHash<QString, TObject> objects_;
    // Every key that catalogue_, orderStands_, indexes_ or objects_ may
    // hold (a key put in one since they were last emptied together and not
    // dropped from all of them since).
    QSet<QString> catalogued_;
    std::optional<QSet<QString>> metaChanged_;
    QString metaSettings_;
    bool linksWritten_ = true;
    QSet<QString> columnsWritten_;
};

// Within a run, the value of a column of the table's METATABLE row as the
// run keeps it (a null cell when the table has no row); nothing outside a
// run or when METATABLE has no such column, so that the caller asks itself.
std::optional<TRunCell> KeptMetaValue(TDBAccess *access, const QString &table, const char *column);

// Keeps the run cache of an access active for its lifetime (scopes nest);
// the outermost one ending drops what was kept.
class TRunCacheScope
{
public:
    explicit TRunCacheScope(TDBAccess *access);
    ~TRunCacheScope();
    TRunCacheScope(const TRunCacheScope &) = delete;
    TRunCacheScope &operator=(const TRunCacheScope &) = delete;

private:
    TRunCache *cache_;
};
