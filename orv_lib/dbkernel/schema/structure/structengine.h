#pragma once
// The structure engine: loads a live table (its columns, indexes and links
// from the catalog and the metadata rows) and a table description into one
// working model, marks every column, index and link to be created, altered,
// dropped or left alone, and writes the model back into a description.
// Loading and comparing only read from the server.  No widgets: the
// table-structure window builds on this class, and the upgrade creates it
// hidden, once per version run.

#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/data/fields.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <utility>

struct TRunIndex;

class TDBAccess;
class TLightQuery;
class TLC;

// The change mark of a working row: unchanged, create, alter or drop.  A
// row marked drop stays in the model and is written back as a drop item.
enum class TStructMark : char { None = 0, Create = 'C', Alter = 'A', Drop = 'D' };

// What the engine does with the table it holds: nothing yet, create it or
// alter it.
enum class TStructAction { None, Create, Alter };

// The one row of table properties.
struct TStructTableRow
{
    QString TABLE_NAME, NEW_NAME;
    QString CUSTOM, INSERT_HEAD, INSERT_BODY, UPDATE_HEAD, UPDATE_BODY, DELETE_HEAD, DELETE_BODY;
    bool REPL = false, IS_AUX = false;
};

// One column.  FIELD_NAME is its name in the live table (for a new column
// the name it was first given), NEW_NAME the name it will have, ORDER its
// 1-based position, LINK_ID the link whose referencing columns include it.
struct TStructFieldRow
{
    TStructMark UA = TStructMark::None;
    QString FIELD_NAME, NEW_NAME;
    int DATATYPE = 0;
    QString DT;
    int SIZE = 0, PREC = 0;
    bool REQUIRED = false, HIDDEN = false;
    QString METATYPE, CUSTOM;
    int ORDER = 0;
    int LINK_ID = 0;
    bool RENAMED = false, REBUILD_INDEX = false, ONLY_META = false;
};

// One index; FIELDS is the comma list of its columns in key order.  The
// primary key is named "PRIMARY KEY".
struct TStructIndexRow
{
    TStructMark UA = TStructMark::None;
    QString NAME, NEW_NAME, FIELDS;
    bool PK = false, UNIQUE = false, CLASTERED = false;
};

// One link of this table to a master table: KEY the master's key columns,
// REFERENCE this table's referencing columns as stored, NEW_REFERENCE the
// same columns under their new names.
struct TStructLinkRow
{
    TStructMark UA = TStructMark::None;
    QString MASTER, KEY, REFERENCE, NEW_REFERENCE;
    int ACTION = 0; // TDeleteAction
    QString ACT;
    int KIND = 0; // TTableLinkKind
    QString KIND_LIB;
    QString CUSTOM;
    int LINK_ID = 0;
};

// The page of the model that a failed check points at.
enum class TStructPage { Table, Fields, Indexes, Links };

struct TLinkKindRow
{
    int ID = 0;
    QString LABEL;
};

class TTableStructEngine : public TComponent
{
    Q_OBJECT
public:
    explicit TTableStructEngine(QObject *owner = nullptr);
    ~TTableStructEngine() override;

    // Binds the engine to a description and loads the working model: the
    // live table (for an alter) with the description laid over it.
    // EDBKernelError "Not assigned DBVersion for TableStruct <name>", "Not
    // assigned DBAccess for DBVersion <name>", "Cannot edit TableStruct with
    // upgarde action drop".  An alter of a table that cannot be read shows
    // the server's error, loads nothing and sets WrongTableName().
    void LoadTableStruct(TTableStruct *ts);
    // Fills ts with the structure of an existing table, everything marked
    // create; false (ts left cleared) when validation fails.  The server's
    // error propagates when the table cannot be read.
    bool ReadTableStructure(TTableStruct *ts, const QString &tableName);
    // Reads the live indexes of a table into IndexRows.
    void OpenExistingTable(TDBAccess *access, const QString &tableName);
    // Validates without raising (false on failure), then writes the model
    // into the description that was loaded.
    bool StoreStructure(bool createAll);
    // Rebuilds TS from the working model.
    void AssignStructure(bool createAll, bool withLinks);
    // Lays the loaded description over the live table as the last load read
    // it, giving every row its change mark afresh; the server is not asked
    // again.
    void OverlayDescription();
    // Binds the live table and reloads it as a new description (every row
    // marked create).
    void SetTableName(const QString &tableName);

    // The text of a delete action (0-4) as the link rows show it.
    static QString DeleteActionText(int action);
    // Entry `kind` (0-3) of the link-kind texts.
    static QString GetLinkTableKindText(int kind);
    // 1 SQL Server, 2 Oracle; EDBKernelError "Table struct error: not
    // assigned DBAccess." without an access.
    int GetServerType() const;
    // The comma list of all columns in ORDER order when that order differs
    // from the live physical order (a rebuild is needed), else empty.
    QString GetColumnOrderChange() const;
    // The mirror key pairs of the primary key under their new names.
    QString GetMirrorKeyFields() const;
    // Indices into FieldRows in ORDER order (ties in row order).
    QList<int> FieldOrder() const;

    // ------------------------------------------- applying (structapply.cpp)

    // Validates the model (raising), then applies it to the database: in
    // place (create or alter, then the rename and the children's links),
    // or, for an alter that renames or moves columns, by a rebuild through
    // a copy table.  The table's hand-written triggers are kept.  Nothing
    // is caught: the caller's transaction rolls a failure back.  A rebuild
    // that also renames the table refuses a new name that is taken.
    void ApplyChanges();
    // Drops the links of the tables that point to ts's table, then the
    // table with its metadata.  The version and access checks of
    // LoadTableStruct.
    void DropStructure(TTableStruct *ts);
    // With no logged-in user, a rename of a table listed in editor_tables
    // or ext_guids raises "You can rename this table only in Tessaron.".
    void CheckRenameAllowed();
    // An alter that changes the column order or renames a column.
    bool NeedsRebuild() const;
    // The SQL Server triggers of the table that are not the generated tI_,
    // tU_ and tD_ ones, read from syscomments (the table name replaced in
    // the first chunk of each text when newName is given), and their
    // restoration: each is dropped when it exists and created from its
    // text.  Other servers: nothing.
    void SaveExternalTriggers(const QString &oldName, const QString &newName);
    void RestoreExternalTriggers();
    // oldName (taken literally, case-sensitive) replaced by newName wherever
    // it is followed by the end, a tab, a line break, a blank, a comma or a
    // full stop; unchanged when the names are equal ignoring case or newName
    // is blank.
    static QString ReplaceTableName(const QString &text, const QString &oldName, const QString &newName);
    // Re-creates the links of the child tables against the table's key, or
    // drops them (with the children's referencing columns) when the number
    // of key columns changed; with onlyIfKeyChanged nothing happens while
    // the key is the same.  Nothing for a create.
    void RelinkChildren(bool onlyIfKeyChanged);
    // The in-place rename: the table under its new name with its links,
    // the children relinked, its delete trigger rebuilt.
    void RenameTable();

    // Triggers kept by SaveExternalTriggers: name and text.
    QList<std::pair<QString, QString>> ExternalTriggers;

    // ----------------------------- rebuilding through a copy (structrebuild.cpp)

    // The first 25 characters of the name followed by "_TEMP".
    static QString GetCopyTableName(const QString &tableName);
    // GetCopyTableName, unless an object or a METATABLE row already has that
    // name: then the first free of the numbered names (the name cut so that
    // "_TEMP" and the number keep it within 30 characters).
    QString FreeCopyTableName(const QString &tableName);
    // Whether an object of the server or a METATABLE row has the name.
    bool NameTaken(const QString &name);
    // The steps of a rebuild, in this order: the copy table with the rows,
    // the children's links and the role permissions moved to it and the old
    // table dropped, the copy renamed back (unless the table gets a new
    // name), then the indexes and the table's own links.
    void CreateCopyTable();
    void MoveChildrenAndDrop();
    void RenameCopyBack();
    void AddIndexesAndLinks();
    // The copy of the running rebuild (the new name when there is one).
    QString CopyTableName;

    virtual void DoStructureAssigned() {}
    // "New table" for a create, else "Alter table".
    virtual QString GetCaptionPrefix() const;
    // Checks the working model and repairs what it can (index columns
    // mapped to their new names, indexes whose columns are gone deleted or
    // dropped, extra autoincrement columns made integers when no window is
    // shown, delete actions of links bound to the etalon dictionary cleared,
    // the columns of non-reference links made required).  The first failed
    // check ends it: with raiseErrors its exception reaches the caller,
    // otherwise its text is shown as an error and the result is false.
    // Repairs made before the failure stay.
    virtual bool ValidateStructure(bool raiseErrors);
    // The checks of one column or index row (an index into FieldRows or
    // IndexRows).
    void ValidateFieldRow(int row);
    void ValidateIndexRow(int row);
    // Raise on a repeated column name, index name or master with its
    // referencing columns (all compared ignoring case).
    void CheckDuplicateFieldNames();
    void CheckDuplicateIndexNames();
    void CheckDuplicateLinks();
    // The engine's texts (lines 0 to 14, the link and validation messages),
    // made on first use.
    TLC *Texts();

    // ------------------------------------------------------- working model
    TStructTableRow TableRow;
    QList<TStructFieldRow> FieldRows, SrcFieldRows; // the Src lists: as read from the live table
    QList<TStructIndexRow> IndexRows, SrcIndexRows;
    QList<TStructLinkRow> LinkRows, SrcLinkRows;
    QList<TLinkKindRow> LinkKinds; // the four kinds with their texts
    // The live columns in physical order (empty when none is bound).
    QList<TFieldDef> LiveColumns;

    // TS is the engine's own copy of the description being edited or
    // applied; TSR the work description of every schema change.
    TTableStruct *TS;
    TTableStruct *TSR;

    TStructAction Action = TStructAction::None;
    // The auxiliary-table option is offered (METATABLE has IS_AUX); its
    // state is TableRow.IS_AUX.
    bool AuxOffered = false;

    TTableStruct *Source() const { return source_; }
    TDBAccess *Access() const { return access_; }
    QString BoundTableName() const { return boundTableName_; }
    bool Loaded() const { return loaded_; }
    bool WrongTableName() const { return wrongTableName_; }
    bool Unattended = false;
    bool SkipLinkRules = false;
    bool SkipIndexValidation = false;
    bool NoAuxOptions = false;
    // Pairs "key=mirror" of the table's mirror keys.
    QStringList MirrorKeys;

protected:
    // Whether a window shows the model; the engine alone shows nothing.
    virtual bool WindowShown() const { return false; }
    // Called before a check raises: a window turns to the page and, when it
    // is shown, puts the focus on the cell (row -1 and an empty cell when
    // the check names none).
    virtual void ShowProblem(TStructPage page, int row, const QString &cell)
    {
        (void)page, (void)row, (void)cell;
    }

    void validateFields();
    void validateIndexes();
    void validateLinks();
    void checkLinkKinds(int tableKind, bool glossTable);
    void checkBaseLinkData(const TStructLinkRow &link);
    // The description's component name joined to text.
    QString prefixed(const QString &text) const;
    [[noreturn]] void fail(TStructPage page, int row, const QString &cell, const QString &message);

    // The METATABLE row of the table as read at the last load.
    struct TMetaTableRow
    {
        bool Found = false, HasIsAux = false, HasMirrorKeys = false;
        QString CUSTOM, INSERT_HEAD, INSERT_BODY, UPDATE_HEAD, UPDATE_BODY, DELETE_HEAD, DELETE_BODY,
            MIRROR_KEY_FIELDS;
        bool REPL = false, TRACE_LOG = false, IS_AUX = false;
    };

    void bindTableQueries(const QString &name);
    void loadAll();
    void loadTableRow();
    void loadFields();
    void loadIndexes();
    void readMSSQLIndexes();
    // The indexes (indid 1 to 254) of the bound table; with statuses, the
    // status of every sysindexes row of it by upper-cased name (or-ed for a
    // name met twice), as the run's catalogue keeps them.
    QList<TRunIndex> readMSSQLIndexRows(QHash<QString, int> *statuses = nullptr);
    void readOracleIndexes();
    void loadLinks();
    void overlayTableRow();
    void overlayFields();
    void overlayIndexes();
    void overlayLinks();
    void compareFieldRow(TStructFieldRow &row) const;
    void assignFieldItems(bool createAll);
    void assignIndexItems(bool createAll);
    void assignLinkItems(bool createAll);
    bool readsLive() const { return Action == TStructAction::Alter || readingExisting_; }
    TLightQuery *query(const QString &text);
    // TSR cleared for its next use, bound to the engine's access.
    void resetWork();
    // Applies TSR.
    void executeWork();
    // The description's new name (empty when none or the same name).
    QString renameTarget() const;
    // The table's final name: the new name, else the table name.
    QString finalTableName() const;
    int findField(const QString &fieldName) const;

    TTableStruct *source_ = nullptr;
    TDBAccess *access_ = nullptr;
    QString boundTableName_;
    // The table as the key-column function names it.
    QString keysTableName_;
    // Set while an existing table is read as a new description: every row
    // read is then marked create.
    bool readingExisting_ = false;
    // LiveColumns were read by the load under way (no statement sent since
    // but reads).
    bool columnsJustRead_ = false;
    bool loaded_ = false;
    bool wrongTableName_ = false;
    TMetaTableRow metaRow_;
    // The table row as read, before the description is laid over it, and
    // whether its METATABLE row was read.
    TStructTableRow liveTableRow_;
    bool rowRead_ = false;
    TLightQuery *q_;
    TLC *LC = nullptr;
    // The server type while ValidateStructure runs (0 outside it).
    int serverTypeOfChecks_ = 0;
};
