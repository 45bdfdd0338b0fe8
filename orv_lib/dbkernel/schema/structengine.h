#pragma once
// The structure engine: loads a live table (its columns, indexes and links
// from the catalog and the metadata rows) and a table description into one
// working model, marks every column, index and link to be created, altered,
// dropped or left alone, and writes the model back into a description.
// Loading and comparing only read from the server.  No widgets: the
// table-structure window builds on this class, and the upgrade creates it
// hidden, once per version run.

#include "orv_lib/dbkernel/schema/tablestruct.h"
#include "orv_lib/platform/data/fields.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class TDBAccess;
class TLightQuery;

// The change mark of a working row: unchanged, create, alter or drop.  A
// row marked drop stays in the model and is written back as a drop item.
enum class TStructMark : char { None = 0, Create = 'C', Alter = 'A', Drop = 'D' };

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

    virtual void DoStructureAssigned() {}
    // "New table" for a create, else "Alter table".
    virtual QString GetCaptionPrefix() const;
    // Checks the working model; this base accepts every model.
    virtual bool ValidateStructure(bool raiseErrors);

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

    // 0 create, 1 alter, -1 none.
    int Action = -1;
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
    bool readsLive() const { return Action == 1 || readingExisting_; }
    TLightQuery *query(const QString &text);
    int findField(const QString &fieldName) const;

    TTableStruct *source_ = nullptr;
    TDBAccess *access_ = nullptr;
    QString boundTableName_;
    // The table as the key-column function names it.
    QString keysTableName_;
    // Set while an existing table is read as a new description: every row
    // read is then marked create.
    bool readingExisting_ = false;
    bool loaded_ = false;
    bool wrongTableName_ = false;
    TMetaTableRow metaRow_;
    // The table row as read, before the description is laid over it, and
    // whether its METATABLE row was read.
    TStructTableRow liveTableRow_;
    bool rowRead_ = false;
    TLightQuery *q_;
};
