#pragma once
// TfStatQuery: the holder of one statistic report definition in memory.  It
// is a component without widgets: the client data sets of the definition
// (tables, lookups, classifier levels, available fields, select fields,
// unions, filters and their fixed companions), its working lists, the table
// tree, and the model operations that add and remove tables and fields.
// The designer window is a class of the window library bound to one holder
// and created only for a holder that is not Headless; catalogues, batch
// nodes, drill-down and the grid filter dialog use a holder alone.

#include "orv_lib/common/lists/lists.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

class TClientDataSet;
class TDataSet;
class TDBAccess;
class TDBCache;
class TDrilldownBaseProcessor;
class TDrilldownStatProcessor;
class TParam;
class TDBRequest;
class TFieldProps;
class TIniFileFake;
class TLC;
class TLightQuery;
class TLinkInfo;
class TOrvClientDataSet;
class TStatReport;
class TTableProps;
struct TOpenReportExtParams;
struct TStatRunOptions;

// One table node of the query tree: its NODE number (the identity that the
// TTables row, the rows of the other data sets and the definition file
// share), its table, the link by which it joins its parent (0 for a root or
// a table joined by a formula) and its children in tree order.
struct TStatTableNode {
    int Node = 0;
    QString TableName;
    int LinkID = 0;
    TStatTableNode *Parent = nullptr;
    QList<TStatTableNode *> Children;
};

// A table the designer offers for adding: its table, its link to the
// selected table (none when all tables are listed) and the entry's text.
struct TStatTableCandidate {
    TTableProps *Props = nullptr;
    TLinkInfo *Link = nullptr;
    QString Text;
};

// The pages of the designer window.
enum class TStatDesignerPage { Tables, Fields, Query, Result };

// The designer window of a holder as the holder and the registry of open
// reports reach it (a holder without window has none).
class IStatDesignerWindow
{
public:
    virtual ~IStatDesignerWindow() = default;
    virtual bool IsShowing() const = 0;
    // Shown and brought to the front, or hidden.
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
    // A page made active as if the user chose it.
    virtual void ShowPage(TStatDesignerPage Page) = 0;
    // The SQL page's text (the holder's SQLText) and the result panel's
    // text (ResultText) changed.
    virtual void SQLTextChanged() = 0;
    virtual void ResultTextChanged() = 0;
    // A table row that the user edited was posted (its tree node takes the
    // row's title); the alias edit wants the user's attention.
    virtual void TableRowPosted(int Node) { (void)Node; }
    virtual void FocusTableAlias() {}
};

class TfStatQuery;

// The run forms of a report run (the parameter form inside the run form),
// which the window library supplies.
class IStatQueryRunner
{
public:
    virtual ~IStatQueryRunner() = default;
    virtual void Run(TfStatQuery &Holder, int Mode, const TOpenReportExtParams *OpenParams) = 0;
};

class TfStatQuery : public TComponent
{
    Q_OBJECT
public:
    // Creates the lists and the data sets and reads the reports setup file
    // (its table visibility and order).
    explicit TfStatQuery(QObject *owner = nullptr);
    ~TfStatQuery() override;

    // ---- the connection
    TDBAccess *DBAccess() const { return access_; }
    // Keeps the connection; a connection binds the request to it and makes
    // the multi-language columns (TITLE of TTables, TFields, TSelect and
    // TLook, DEF_VALUE and FILTER_LIST of TSelect) show and edit the current
    // language's part.
    void SetDBAccess(TDBAccess *access);

    // ---- the definition
    // Empties the tree and recreates the data sets, resets the field
    // identifier counter and closes the result cache.
    void ClearDefinition();
    // Recreates TAggr, TTables, TLook, TClass, TFields, TSelect, TUnion and
    // CDSJoinHint empty, with their fixed rows and indexes.
    void CreateDataSets();
    // Recreates TFilters empty with its indexes idxGROUP and idxORD.
    void CreateFiltersDataSet();
    // Header of the definition; "Error at fStatQuery: not assigned report."
    // when none is set.
    TStatReport *GetStatReport() const;
    void SetHeader(std::unique_ptr<TStatReport> header);
    // ---- the definition file set (statquery_save.cpp, statquery_load.cpp)
    // Reads the main query (subqueryNumber 0) or subquery N of a definition
    // file into the holder.  A missing file raises LC text 55 with the name
    // and changes nothing.
    void LoadDefinition(const QString &fileName, int subqueryNumber = 0);
    // Writes the main query, or the subquery being edited, into fileName;
    // a name other than the report's own full file name saves a copy.
    // False for a read-only definition or a subquery refused by its name
    // check (nothing is written then); any failure rolls the file back and
    // passes on.
    bool SaveDefinition(const QString &fileName);
    // Whether the definition differs from its snapshot of the last load or
    // save (always false for a read-only definition).
    bool IsModified();
    // The report's full file name without its extension.
    QString GetRequestBaseName() const;
    // The scratch copy used for the snapshot: TEMP~.INI in the private
    // report root.
    static QString ScratchFileName();
    // The request files beside the definition: <base>.req, one <base>.r<N>
    // per sub-request and <base>.dat with the filter rows.  Writing takes
    // Request as built and TFilters.
    void SaveRequestFiles();
    // Reads <base>.req (and its sub-requests) into request and, when given,
    // <base>.dat into filters; true when filters were read.  A request
    // without select items raises LC text 18; a filter row whose table or
    // field the metadata lacks raises the binary filter error.
    bool LoadRequestFiles(TDBRequest *request, TClientDataSet *filters);
    // What the document lists ask of a designer.
    const TStatReport *Report() const { return Header.get(); }
    TClientDataSet *Filters();

    // ---- the table tree
    // Adds a table node under parentNode (0: a root), joined by link (none
    // for a root or a formula join) or by a formula; gives the node's
    // number.  A table the metadata does not know raises "Metadata for
    // table '%s' was not found"; an unknown parent node raises as well.
    int AddTable(const QString &tableName, int parentNode, TLinkInfo *link, bool joinByFormula);
    // Removes the node, its subtree and every row of them in every data
    // set; an unknown (or already removed) node does nothing.
    void RemoveTableNode(int node);
    const TStatTableNode *FindNode(int node) const;
    QList<const TStatTableNode *> Roots() const;
    // Every node in tree order (roots in order, each before its children).
    QList<const TStatTableNode *> Nodes() const;
    TTableProps *NodeTable(int node) const;
    TLinkInfo *NodeLink(int node) const;
    // Whether a child of the selected node, or the selected node itself,
    // joins through link.
    bool IsLinkUsed(const TLinkInfo *link) const;
    // The tables that can be added (outside the headless mode), in
    // TableList.
    void FillTableList();

    // ---- the user's edits of table rows and the tree's drag and drop
    // (statquery_tablerows.cpp).  TTables takes new rows only from
    // AddTable.  BeginTableRowEdit puts the node's row into edit mode for
    // the user and remembers its alias, union alias, title and base flag;
    // the post of such an edit checks the alias (LC text 11 when empty, LC
    // text 3 when another table has it: the row stays in edit mode), stores
    // unset flags as false, and then carries the change through: one BASE
    // table at most, a new alias into every union, join and rate reference
    // and the union candidate, unions kept mutual, a new title into the
    // union candidates.  The holder's own posts carry nothing.
    void BeginTableRowEdit(int node);
    bool TableRowEditing() const { return rowEdit_.Active; }
    // Whether dragged may be dropped on target: another node that is its
    // sibling or the root of its tree.
    bool CanDropTableNode(int dragged, int target) const;
    // A drop on a sibling moves the node before it (moving up) or after it
    // (moving down); a drop on the root makes the node the root, each node
    // of the path between them joined to its former child by the reversed
    // join.  False when the drop is not allowed.
    bool DropTableNode(int dragged, int target);

    // ---- references to the metadata kept in the integer columns TID, LID
    // and FID: numbers handed out by the holder, resolved by name through
    // the connection (a temporary table of the definition under the
    // report's file name), so a reloaded metadata is found again and a
    // dropped table or column answers none.  0 is none.
    int TableRef(const TTableProps *props);
    TTableProps *FindTableRef(int id) const;
    int LinkRef(const TLinkInfo *link);
    TLinkInfo *FindLinkRef(int id) const;
    int FieldRef(const TFieldProps *props);
    TFieldProps *FindFieldRef(int id) const;

    // ---- fields
    // Adds the marked available fields (MarkedFields, by ID, in key order;
    // the current row when none is marked) to the select fields.
    void AddSelectedFields();
    // Removes the marked select fields (MarkedSelect, by ID; the current one
    // when none is marked).  An expression goes only after the question with
    // its title is answered Yes.  A removed expression that named a
    // subquery takes it along: a subquery created since the last save leaves
    // the definition file at once, a saved one waits in RemovedSubqueries.
    void RemoveSelectedFields();
    // Fills TFields for a node from its table's metadata once (never in the
    // headless mode), then filters it to the unselected fields of the
    // selected node.
    void FillAvailableFields(int node);
    // TABLE_NAME, ID (the current field identifier), NAME, TITLE (the raw
    // label), NODE and FID of the current row of dataSet.
    void FillFieldFromProps(TDataSet *dataSet, const TFieldProps *props, int node);
    // Keeps UpdateFieldCount when a field's UPDATE changes to update.
    void CountUpdateField(bool update);

    // ---- the user's edits of select rows (statquery_selectrows.cpp).
    // BeginSelectRowEdit puts the current select row into edit mode for the
    // user; the post of such an edit checks it (the row stays in edit mode
    // after a refusal, EDBKernelUserAbort with the LC text): an expression
    // needs an alias (5) and, when filtered, a type (45); a parameter needs
    // an alias (9) and a type (10) and may not be named P or P<number>
    // (40); no row is aliased SYS_OUT_CURRENCY_COURS (56); a global row
    // needs its parameter name (20); aliases, or names without one (3, 4),
    // and titles (29) stay unique.  A filtered row gets the filter kind I
    // for a date or time table field, else V, and a filtered row or a
    // parameter its filter identifier from the main designer.
    void BeginSelectRowEdit();
    // Moves the current select row one place up or down (swapped with its
    // neighbour, all rows then numbered 0, 1, 2 ... in ORDER); false at
    // the ends.
    bool MoveSelectRow(bool down);
    // The aggregate codes the current select row offers: a table field
    // never the hand-written 1, string, date and memo fields only 0, 3, 5
    // and 6; an expression by its type (all for C, I, M, N; 0, 1, 3, 5, 6
    // for D, S, T; none without type); a parameter all.
    QList<int> AggregateChoices();
    // The classifier levels of a table node (with the classifier tables in
    // the metadata): one TClass row per level name of each CLASS row of the
    // table, neither active nor shown.
    void AddClassifierLevels(int node, const QString &tableName);

    // ---- the select grid's rules (statquery_selectrows.cpp), on the
    // current select row.
    // Whether its UPDATE mark may be set: with report rights in force a
    // user other than an administrator needs dskOptModifFldEnabled; never
    // in a subquery; only a table field that is not autoincrement, binary
    // or a kernel audit column; and either no update table yet, a field of
    // it, or a field of a node joined to the update table by a base link
    // (its parent or a child) that is not the link's own reference field.
    bool CanUpdateField();
    // Whether the row can be grouped: table fields other than memo and
    // binary ones (memo ones when converted), booleans only when the
    // connection keeps them as characters; expressions whose type is not
    // L or F (ForAggregate: one without a type counts as well).
    bool CanGroupField(bool ForAggregate);
    bool QueryGroups() const { return GroupCounter > 0; }
    // Counts the grouped select rows again.
    void RecountGroups();
    // The aggregate cell: empty while the query does not group and for
    // parameters, LC text 61 for a grouped row, else the aggregate caption;
    // editable only while the query groups, for ungrouped rows that can be
    // grouped (other than parameters).
    QString AggregateText();
    bool AggregateEditable();
    // The TYPE caption of the row (from the metadata type of a table field,
    // from FTYPE otherwise), " ($)" added when it converts currency.
    QString TypeCaption();
    // The image of a column (-1 none): FILTER 0 (1 for a parameter), GROUP 4
    // for a grouped row and 2 for an aggregate while the query groups,
    // UPDATE 3.
    int SelectRowImage(const QString &column);
    // The row's colours: expressions and parameters on their own ground
    // with a dark font; a hidden or filter-only row in grey; highlighted
    // check and image cells on the ground of their row kind.
    void SelectRowColors(const QString &column, bool highlight, TColor &font, TColor &back);
    // A click on a cell: FILTER, GROUP, UPDATE and VISIBLE are toggled (and
    // posted as the user's edit) when the row allows it; true when toggled.
    // An unfiltered expression without a type raises LC text 45.
    bool ToggleSelectCell(const QString &column);
    // Appends a new expression (aggregate 1 while the query groups) or
    // parameter after the last row, with the defaults of a new select row;
    // the row stays in insert mode for the field dialog.
    void NewExpression();
    void NewParameter();
    // A click on a reference cell: ACTIVE toggles; UPDATE toggles outside
    // subqueries, not for the table's own reference, and only on the
    // update table when one is set.  True when toggled.
    bool ToggleLookCell(const QString &column);
    // A click on a classifier level's ACTIVE or SHOW toggles it.
    bool ToggleClassCell(const QString &column);
    // The field finder's choice: the current table's field (case ignored)
    // made current among the available fields (1), else among the select
    // rows (2); 0 when neither holds it.
    int LocateFoundField(const QString &name);
    // The user's new title of the current reference (posted with its
    // checks; the list's sort title follows).
    void SetLookTitle(const QString &title);
    // What the reference dialog offers for the current reference: the
    // update box only on the update table (not for the table's own
    // reference, not in a subquery), the left-join flag of a non-root table
    // joined with L.
    bool LookUpdateAllowed();
    bool LookLeftJoined();
    // The data subsets a table offers (code, title): read once per table
    // from its metadata into TDataSubSetInfo; with a default subset the
    // row <IGNORE_DEFAUL_DATASUBSET> (LC text 62) comes first.
    QList<std::pair<QString, QString>> DataSubSets(const QString &tableName);

    // ---- the SQL generator (statquery_build.cpp)
    // Fills request from the definition (FROM, SELECT, WHERE with HAVING,
    // GROUP BY, Variables, options) and, when filters is given and open,
    // rebuilds the filter rows into it.  enableAll enables the conditions
    // that have parameters (runs and saves); without it they stay disabled
    // until the parameter form enables them.  The definition is restored on
    // every path; errors propagate after the restore.
    void BuildRequest(TDBRequest *request, TClientDataSet *filters, bool enableAll);
    // Gives every parameter of the request's SELECT, FROM, WHERE and
    // Variables items its default from the filter rows (the parent's for a
    // subquery).
    void ApplyParameterDefaults(TDBRequest *request);
    // The currency conversion of a value at the rate column (COURS_TABLE and
    // COURS_FIELD) of the current select row.
    QString CurrencyConversionExpr(const QString &value) const;
    // PROTECTED_CATEGORIES of the current select row from its entry of
    // ProtectedFieldsData; without one, unless entryOnly, from its metadata
    // field.
    void LoadProtectedCategories(bool entryOnly);
    // Puts the current select row's categories into ProtectedFieldsData when
    // they differ from its metadata field's (0 for an expression).
    void UpdateProtectedCategories();
    // Set while a build runs (the data-set handlers do nothing then).
    bool Updating = false;
    // The counters of new filter rows: the next ORDER, the GROUP_ID in
    // force and the next SUB_ID of subquery rows.
    int FilterOrder = 1;
    int FilterGroup = 0;
    int SubqueryCounter = 1;
    // A temporary table is being saved and reloaded: a hand-written join
    // without a formula joins by "1=1".
    bool SavingTempTable = false;

    // ---- running the report (statquery_run.cpp)
    // The checks before any generation: true at once for a stored copy
    // (FromStorage) or a holder without window (Headless).  An empty table
    // tree shows LC text 18 (after the report's full file name and ". "
    // when the window is not showing); a pending edit of TTables that
    // cannot be posted shows its message.
    bool ValidateTables();
    // Also true at once for a main query saved in binary.  No select
    // field: LC text 47, LF CR, LC text 53, a blank and the report's name;
    // the Fields page becomes active and the message is shown.
    bool ValidateFields();
    // Run when both checks pass.
    void ValidateAndRun(int Mode, const TOpenReportExtParams *OpenParams);
    // Runs the report through the registered run forms (mode 0 views, 1
    // prints); without them raises "statistic run forms not available".
    void Run(int Mode, const TOpenReportExtParams *OpenParams);
    // The structure of the result without rows: the request built, the
    // cache reopened with the request's empty-result mode (cleared again on
    // every path).
    void OpenEmptyResult();
    // The designer's result: checks, the SQL shown, the cache closed, the
    // row-limit question for a request that is empty without a filter,
    // beforeOpen, the cache opened (on failure the Query page and the
    // error passed on), afterOpen, and the result panel's text (a blank and
    // LC text 43 with the row count) with the Result page.
    using TResultOpenProc = std::function<void(void *Data, TDBRequest *Request)>;
    void OpenResult(const TResultOpenProc &AfterOpen = {}, void *AfterOpenData = nullptr,
                    const TResultOpenProc &BeforeOpen = {}, void *BeforeOpenData = nullptr);
    // The SQL page: the request built (conditions with parameters enabled
    // only with enableAll) and compiled; SQLText is its compiled text.  A
    // build error of the general error class is shown, and SQLText keeps
    // its message; other errors pass on.
    void GenerateSQL(bool enableAll);
    // The cache's opening (once its fields exist): the connection's field display, the titles
    // of the enabled select items as display labels, and the display width
    // cap of the settings (MaxDisplayWidth).
    void CacheBeforeOpen();
    // The designer window (none for a holder without window; a Headless
    // holder was opened only to run its report, and the registry of open
    // reports frees it with its run form).
    IStatDesignerWindow *Window = nullptr;
    // Bits 1, 2, 4, 8 and 16 of a run (see Run); bit 4 is set by a
    // drill-down run.
    int RunFlags = 0;
    // The saved parameter set that a run loads.
    QString ParamSetName;
    // Called before the result of a run opens, with its request and the
    // report's file name (the parameter form's before-open event).
    std::function<void(TDBRequest *Request, const QString &ReportFile)> OnRunReady;
    // Where the designer's insert menus write (the manual filter of the
    // run's parameter form).
    QPointer<QObject> InsertTarget;
    QString SQLText;
    QString ResultText;
    // Process-wide: the run forms (none: Run raises) and the row-limit
    // question of OpenResult (none: the options stay as prepared and the
    // request is left unchanged, as on Cancel).
    static IStatQueryRunner *&Runner();
    static std::function<bool(TStatRunOptions &Options)> &RowLimitQuestion();

    // Whether the metadata knows the classifier tables CLASS, CLASS_LEVEL
    // and CLASS_LINKS (without them classifier levels are neither read nor
    // joined).
    bool HasClassifierTables() const;

    // ---- subqueries, resources and titles
    // Drops the subquery of a name: one created since the window opened
    // (NewSubqueries) leaves the definition file at once, another waits in
    // RemovedSubqueries for the next save.
    void DeleteSubquery(const QString &name);
    // Takes every subquery created since the window opened out of the
    // definition file, in one transaction (rolled back on failure).
    void DiscardNewSubqueries();
    // Lookups.map after a change of LookupTableName.
    void UpdateLookupsMap();
    // The definition as it stands becomes the snapshot IsModified compares
    // with (after a save).
    void RenewSnapshot();
    void SetSubqueryMode(bool value);
    bool SubqueryMode() const { return IsSubquery; }
    int NextSubqueryNumber() const;
    int GetResourceType() const;
    QString GetResourceName(bool stored) const;
    void SetReportTitle(const QString &title);
    QString GetReportTitle() const;
    bool IsShared() const;

    // ---- data sets
    TOrvClientDataSet *TAggr = nullptr;
    TOrvClientDataSet *TTables = nullptr;
    TOrvClientDataSet *TLook = nullptr;
    TOrvClientDataSet *TClass = nullptr;
    TOrvClientDataSet *TFields = nullptr;
    TOrvClientDataSet *TSelect = nullptr;
    TOrvClientDataSet *TUnion = nullptr;
    TOrvClientDataSet *TFilters = nullptr;
    TOrvClientDataSet *CDSJoinHint = nullptr;
    TOrvClientDataSet *TDataSubSetInfo = nullptr;

    TDBRequest *Request = nullptr;
    TDBCache *Cache = nullptr;
    TLC *LC1 = nullptr;
    TLC *LCAggrOp = nullptr;
    TLightQuery *MacroQuery = nullptr;

    // ---- lists and values of the definition
    TIdxStringList SubqueryNames;
    TIdxStringList SubqueryNumbers;
    TIdxStringList NewSubqueries;
    TIdxStringList RemovedSubqueries;
    TIdxStringList TableVisibility;
    TIdxStringList TableOrder;
    TIdxStringList InputOrder;
    TIdxStringList ViewOverrides;
    TIdxStringList TempTableNames;
    TIdxStringList ProtectedFieldsData;
    TIdxStringList LoadMessages;
    bool CollectLoadMessages = false;
    // The drill-down settings of the fields, read and written in the
    // definition file by the definition's drill-down processor: the
    // holder's own DrilldownProcessor unless another is set (not owned;
    // none: nothing is read or written).
    TDrilldownBaseProcessor *Drilldown = nullptr;
    std::unique_ptr<TDrilldownStatProcessor> DrilldownProcessor;
    // Turns the structure text of a temporary table into its metadata
    // (owned by the caller afterwards; by default through the structure
    // helper, the described table's name having to be the key's); none: the
    // temporary tables of a definition are only listed.
    std::function<TTableProps *(const QString &name, const QString &structure)> ParseTempTable;
    // The temporary table being edited: its name, previous name and
    // structure text (an empty structure removes it at the next save).
    struct TTempTableEdit {
        bool Active = false;
        QString Name;
        QString PreviousName;
        QString Structure;
    } TempTableEdit;
    // Saves the definition with the temporary table name (structure: its
    // new structure text, empty to remove it; previousName: its former
    // name), gives the connection the table's metadata under the report
    // (none: forgets it) and reads the definition again.  An empty name
    // raises.
    void SaveAndReloadForTempTable(const QString &name, const QString &previousName, const QString &structure,
                                   std::unique_ptr<TTableProps> props);
    // The link formula of a subquery (LINK_N of LINKSQL).
    QString LinkFormula;
    // The holder is saving a copy (cleared when the save ends).
    bool SavingCopy = false;
    std::function<void(TIniFileFake &ini)> OnLoadDefinition;
    std::function<void(TIniFileFake &ini)> OnSaveDefinition;
    QString Snapshot;
    std::unique_ptr<TStatReport> Header;
    bool IsSubquery = false;
    int SubqueryNumber = 0;
    // The subquery's name at load, and as the name edit holds it.
    QString LoadedSubqueryName;
    QString SubqueryName;
    QPointer<TfStatQuery> ParentQuery;
    bool Headless = false;
    bool ReadOnly = false;
    bool SaveBinary = false;
    int FilterID = 0;
    QString LookupTableName;
    QString SavedLookupTableName;
    int ConvertParamsIntoVarsState = 0;
    QString ViewName;
    QString ViewTitle;
    bool AutoLinks = false;
    QString VariablesText;
    int NodeCounter = 100000;
    int FieldIDCounter = 0;
    int UpdateFieldCount = 0;
    // The number of grouped select rows.
    int GroupCounter = 0;

    // ---- designer state the model operations read
    int SelectedNode = 0;
    bool ShowAllTables = false;
    bool SortTablesByName = false;
    // 0 all links, 1 reference tables, 2 parent and base tables, 3 link
    // tables.
    int LinkKindFilter = 0;
    QList<TStatTableCandidate> TableList;
    // The marked rows of the available and select field grids (ID values).
    QList<int> MarkedFields;
    QList<int> MarkedSelect;
    // Asked before an expression is removed (LC text 48 with its title);
    // without it the kernel's Yes/No question is asked.
    std::function<bool(const QString &question)> ConfirmDelete;

private:
    void installTableRowEvents();
    void installSelectRowEvents();
    void checkSelectRow();
    void checkLookRow();
    void checkClassRow();
    void newSelectRow(const QString &kind, int caption);
    QString storedTypeCaption();
    // The UPDATE and GROUP marks of a select row (UPDATE of a reference)
    // when its edit began or its delete was asked; Valid only for an edit.
    struct TRememberedMarks {
        bool Valid = false;
        bool Update = false;
        bool Group = false;
    } selectMarks_, lookMarks_;
    bool lookEdit_ = false;
    TfStatQuery *mainDesigner();
    bool selectEdit_ = false;
    void checkTableRow();
    void tableRowPosted();
    void makeRoot(TStatTableNode *n);
    // The user's edit of a table row and its values when it began.
    struct TTableRowEdit {
        bool Active = false;
        int Node = 0;
        QString Alias, UnionAlias, Title;
        bool Base = false;
    } rowEdit_;
    bool addingTable_ = false;
    void createFixedDataSets();
    void bindLanguageColumns();
    void readSetupFile();
    TStatTableNode *node(int number) const;
    TTableProps *findTable(const QString &name) const;
    void collectSubtree(TStatTableNode *n, QList<TStatTableNode *> &out) const;
    void deleteRowsOfNode(TOrvClientDataSet *ds, int node);
    QString uniqueTableAlias(const QString &base) const;
    QString linkTitle(const TTableProps *props, const TLinkInfo *link, bool isParent) const;
    void addLookups(const TTableProps *props, int node);
    void clearFilters();
    void dropSubqueriesOf(const QString &sql);
    // The definition writer's parts (statquery_save.cpp).
    void saveSections(TIniFileFake &ini, const QString &fileName);
    void saveTable(TIniFileFake &ini, const TStatTableNode *n, const QString &key);
    void saveFields(TIniFileFake &ini);
    void removeSubqueriesFromFile(TIniFileFake &ini);
    // Every section of subquery number (its report, tables, fields,
    // filters, the per-table and per-field sections and its link formula).
    void eraseSubquerySections(TIniFileFake &ini, const QString &number);
    void updateLookupsMap(const QString &fileName);
    bool checkSubqueryName();
    QString suffix() const;
    // The definition reader's parts (statquery_load.cpp).
    void loadDefinition(TIniFileFake &ini, const QString &fileName, int subqueryNumber);
    void registerTempTables(TIniFileFake &ini, const QString &fileName);
    void loadTable(TIniFileFake &ini, const QString &key, TStatTableNode *parent);
    void loadFields(TIniFileFake &ini);
    void loadUpdateLists(TIniFileFake &ini);
    QString saveToText();

    TDBAccess *access_ = nullptr;
    QString reportTitle_;
    // The temporary tables of the definition being loaded whose structure
    // could not be read (reported once).
    QStringList failedTempTables_;
    std::vector<std::unique_ptr<TStatTableNode>> nodes_;
    QList<TStatTableNode *> roots_;
    QHash<int, TStatTableNode *> byNumber_;
    // Metadata references: keys by number and numbers by key.
    QStringList refKeys_;
    QHash<QString, int> refIds_;
    int ref(const QString &key);
    QString refKey(int id, QChar kind) const;
};

// The aggregate function of an AGGR_OP code (taken modulo 128): SUM,
// COUNT, AVG, MAX, MIN, STDEV, STDEVP, VAR, VARP for 2 to 10; empty for 0
// (none), 1 (written by hand) and other codes.
QString AggregateFunctionName(int code);
// The field type and the data type of a parameter's type letter (its first
// character; an unknown letter or none gives the unknown types): S string,
// D date and time, T time (a date-time value), I integer, N float, C
// currency, L boolean, R a reference (integer), M minutes (integer), F
// formatted text (a memo).
TFieldType StatParamFieldType(const QString &letter);
TDataType StatParamDataType(const QString &letter);
// Gives one request parameter its default from the filter rows: the output
// rate SYS_OUT_CURRENCY_COURS gets 1; another parameter takes the DEF_VALUE
// of the parameter row (TYPE P) of its name by the row's FTYPE.  Nothing
// happens when filters is closed or has no such row.
void SetRequestParamDefault(TParam *param, TDataSet *filters, TDBAccess *access);

// "!99/99/99", then "99" when year4, then " 99:99;1;" when withTime.
QString MakeDateEditMask(bool year4, bool withTime);
// Values below 0 or above 2 become 0.
int ClampTo0To2(int value);

// The select-field alias of a column: the name cut to the kernel's limit of
// 31 characters; when taken (case ignored), <table>_<name> cut the same way;
// while still taken, the name followed by "_" and 1, 2, ... with the name cut
// so that the whole stays within the limit.
QString MakeFieldAlias(const QString &columnName, const QString &tableName,
                       const std::function<bool(const QString &alias)> &taken);
// A title made unique: title, else title followed by 1, 2, ...; in a
// multi-language title every language's part gets the number.
QString MakeUniqueTitle(const QString &title, const std::function<bool(const QString &title)> &taken);
// A comparison of a data-set field with a string constant for a filter
// text, the constant's apostrophes doubled ("NAME='D''Arcy'").
QString FilterEquals(const QString &field, const QString &value);

// The lines of a list as one text (CR LF between lines, every "^@^"
// removed), and a text split at CR LF.
QString JoinStatLines(const TStrings &lines);
void SplitStatLines(const QString &text, TStrings &lines);
// Every line name=value of lines rebuilt with the resource references of
// both sides resolved.
void ResolveResourceRefLines(TStrings &lines);

// The first shared hidden holder: the report fileName is loaded headless
// into it and target becomes a clone of its select fields (position and
// filter reset); false when the report has no select fields.
bool GetStatReportFieldList(TDBAccess *access, const QString &fileName, TClientDataSet *target);
// Clones the select fields of a loaded holder into target; false when it
// has none.
bool CloneSelectFields(TfStatQuery &holder, TClientDataSet *target);
// The second shared hidden holder (embedded subqueries): bound to access,
// cleared, not headless.
TfStatQuery *GetSubqueryHolder(TDBAccess *access);
// Frees both shared holders (the end of the library).
void FreeStatSharedHolders();
