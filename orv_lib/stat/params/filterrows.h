#pragma once
// The filter rows of a statistic report's parameter form without the form:
// what each row of the filters table is (value kind, operator list and
// default operator), the value record with its fields F1, F2, ... and the
// split fields, the default values, the rows that share a global row's
// input, clearing, and reading the input order from the report's settings
// file.  The parameter form window owns one and forwards its operations to
// it; batch runs, document lists and tests use it alone.  What a row's
// controls show lives in the window, keyed by FILTER_ID; the state the
// logic needs (operator, checked keys, lookup keys) is kept here, keyed the
// same way.

#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class QObject;
class TDataSet;
class TDBAccess;
class TDBRequest;
class TLightQuery;
class TRequestItem;
class TRptSource;
class IProgressBarIndicator;
// The maker of a wait window with its caption (as the kernel's).
using TStatWaitWindowMaker = std::function<std::shared_ptr<IProgressBarIndicator>(const QString &caption)>;
class TStatFilterRows;
class TParam;
class QFont;
class TFieldProps;
class TIniFileFake;
class TLC;
class TOrvClientDataSet;
class TStatReport;
struct TParamStateSections;

// The operator list of a row.
enum class TStatOperatorList {
    // 0 Including, 1 Excluding, 2 Is not Null, 3 Is Null.
    Lookup,
    // 0 All values, 1 Yes, 2 No.
    Boolean,
    // 0 Begins with, 1 Contains, 2 Not contains, 3 Ends with, 4 Equal,
    // 5 Not equal, 6 Is not Null, 7 Is Null.
    Memo,
    // 0 In a range, 1 Out of range, 2 Begins with, 3 Contains, 4 Not
    // contains, 5 Ends with, 6 Equal, 7 Not equal, 8 Is not Null, 9 Is Null.
    String,
    // 0 In a range, 1 Out of range, 2 Equal, 3 Not equal, 4 Is not Null,
    // 5 Is Null.
    Value,
    // A row without an operator box (a lookup parameter, a listed or typed
    // parameter value).
    None,
};

// A composed line of a row: a further value condition joined to the row's
// own by "or" (one OR group with it) or by "и" (ANDed).  Values are edit
// texts of the row's value fields.
struct TStatComposedLine {
    int Operator = 0;
    bool Interval = false;
    bool Or = true;
    bool Split = false;
    QString Value1, Value2;
    // The value is the title of an active filter.
    bool ActiveFilter1 = false, ActiveFilter2 = false;
};

// What the logic keeps of one placed row.
struct TStatFilterRowState {
    TStatOperatorList List = TStatOperatorList::None;
    // The captions offered (null tests left out for a required row, "All
    // values" for a required boolean row) and the chosen index.
    QStringList Operators;
    int Operator = 0;
    // A check-list row's key/value rows (ACTIVE, KEY, VALUE, ORD; owned by
    // the rows).
    TOrvClientDataSet *CheckList = nullptr;
    // The keys a lookup row (or a lookup parameter) holds, the text its
    // control shows for them (items separated by commas; the window sets
    // it), and the search codes it starts with when it has no keys.
    QStringList LookupKeys;
    QString LookupText;
    QStringList LookupCodes;
    bool LookupLocked = false;
    bool OperatorLocked = false;
    // The active-filter button is down, and the titles chosen in its two
    // lists (low and high value; empty: none).
    bool ActiveFilterDown = false;
    QString ActiveFilter1, ActiveFilter2;
};

// The steps of clearing and of the defaults that only the window's
// controls can take; every one does nothing by default.
class IStatFilterRowControls
{
public:
    virtual ~IStatFilterRowControls() = default;
    // An operator set by the logic, to be processed as the user's choice.
    virtual void OperatorChanged(int filterId, int index) { (void)filterId, (void)index; }
    // The lookup of the row got these keys (resolve and show them).
    virtual void LookupKeysChanged(int filterId) { (void)filterId; }
    // The check marks of a check-list row changed.
    virtual void CheckListChanged(int filterId) { (void)filterId; }
    // The active-filter controls of the row were released and hidden.
    virtual void ActiveFilterReleased(int filterId) { (void)filterId; }
    // The typed search codes of a lookup row are resolved.
    virtual void LookupCodesExit(int filterId) { (void)filterId; }
    // The composed lines, the manual filter and the run-parameter frame.
    virtual void ClearComposedFilter() {}
    virtual void ClearManualFilter() {}
    virtual void ClearRunParameters() {}
};

// What the parameter form window adds to the rows: building each row's
// controls (binding the filters table and the container, reading the input
// order, placing and laying out the rows, sharing the global rows' controls,
// making the value record and applying the defaults) and the input-order
// dialog.  The window forwards the rows' operations to its TStatFilterRows.
class IStatFilterRowsWindow
{
public:
    virtual ~IStatFilterRowsWindow() = default;
    // Without a request: the value record is closed and emptied first (a
    // rebuild after the input order changed).
    virtual void BuildFilterRows(TDBRequest *request, TDataSet *filters, QObject *container) = 0;
    virtual void EditInputOrder() = 0;
    virtual TStatFilterRows &Rows() = 0;
};

// What the parameter form asks of its run-parameter frame while it builds
// conditions and resolves parameters; the answers here are the frame's base
// answers.
class IStatRunParameterFrame
{
public:
    virtual ~IStatRunParameterFrame() = default;
    // The conversion rate of the parameter SYS_OUT_CURRENCY_COURS.
    virtual double GetRate() { return 1.0; }
    virtual bool ResolveFrameParam(TParam &param) { (void)param; return false; }
    // Conditions of the frame's own; true when it added any.
    virtual bool AddConditions(TDBRequest *target) { (void)target; return false; }
    // Whether a check-list condition on the column counts as a given filter.
    virtual bool CountsAsFilter(TFieldProps *field) { (void)field; return true; }
    // Lines describing the frame's choice, for report headers.
    virtual void AddDescriptionLines(QStringList &lines) { (void)lines; }
    // Before a run: whether the rate changed since it was last handed out,
    // and the frame's values applied to the form.
    virtual bool RateChanged() { return false; }
    virtual void ApplyToForm(TStatFilterRows &rows) { (void)rows; }
    // Whether the result's records are to be filtered, and the filter.
    virtual bool NeedsRecordFilter(TDataSet *result) { (void)result; return false; }
    virtual void FilterRecord(TDataSet *dataSet, bool &accept) { (void)dataSet, (void)accept; }
};

// The options of a run that the row-limit question asks for.
struct TStatRunOptions {
    bool TopRows = true;
    int RowCount = 500;
    bool ShowNoFilterWarning = false;
};

// A filter row whose value cannot go into a condition.
ORV_DECLARE_EXCEPTION(EStatFilterError, Exception);

// The description lines as one text: each line followed by the next after
// one blank, unless the text so far already ends with a blank.
QString FillDescriptionText(const QStringList &lines);
// The filter header of a report: the caption ("Query parametres"), ": " and the atoms (the
// run parameters' and the rows' description lines) filled into lines whose
// width in font, at pixelsPerCm (0: 96 dpi), stays within widthCm and
// whose length within 255 characters; an atom wider than that stands on a
// line of its own.  Lines joined by CR LF; empty without atoms.
QString BuildFilterHeaderText(const QStringList &atoms, const QFont &font, double pixelsPerCm, double widthCm,
                              const QString &caption = QStringLiteral("Query parametres"));
// A comma list of keys checked to read as integers (blanks around a key
// dropped); raises EStatFilterError naming the row and the value otherwise.
QString IntegerKeyList(const QStringList &keys, const QString &rowTitle);

// The insert-field menu of the manual filter: one entry per table line of
// the report file's TABLES section (more than 4 items) whose table has
// metadata and a FROM item of the definition's request (by the line's
// alias, or an item without alias naming the table), captioned with the
// line's title (else the table's label), with one item per field of the
// table: its label, and the text a choice inserts at the caret (the FROM
// item's alias, else its table, a dot, the field name and a blank).
struct TStatFieldMenuItem {
    QString Caption, Insert;
};
struct TStatFieldMenuTable {
    QString Caption;
    QList<TStatFieldMenuItem> Fields;
};
QList<TStatFieldMenuTable> BuildFieldMenu(const QString &reportFileName, TDBRequest *definition, TDBAccess *access);

// The lines as a script of batches split at "GO" lines, run on access
// (the SQL tool of the reports); errors pass to the caller.
void RunSqlScriptLines(TDBAccess *access, const QStringList &lines);

// Whether the current row of filters is a lookup row: TYPE L, or a
// parameter of FTYPE R.
bool IsLookupFilterRow(TDataSet *filters);
// Every line prefix_name=value becomes name=value (up to and including the
// first "_" of the name removed; a name without "_" stays).
QStringList StripNamePrefixes(const QStringList &lines);

class TStatFilterRows
{
public:
    TStatFilterRows();
    ~TStatFilterRows();
    TStatFilterRows(const TStatFilterRows &) = delete;
    TStatFilterRows &operator=(const TStatFilterRows &) = delete;

    // The filters table (not owned), the report header (its EditMasks and
    // run context; not owned) and the connection (the columns of field
    // rows).  Binding forgets the rows placed before.
    void Bind(TDataSet *filters, TStatReport *header, TDBAccess *access);
    TDataSet *Filters() const { return filters_; }
    // The form's texts (operator captions).
    TLC *Texts() const { return texts_.get(); }
    IStatFilterRowControls *Controls = nullptr;
    // Set while the form prepares its own display: every row shows in the
    // filter description.
    bool PreparingDisplay = false;

    // ---- the current row of the filters table
    // The field type of the row's value: a field row by its column's data
    // type, any other row by its FTYPE letter.
    TFieldType GetValueKind() const;
    bool IsBooleanRow() const;
    bool IsLookupFilterRow() const;
    bool IsDurationRow() const;
    // A field row of a memo column (dtMemo, dtLangMemo, dtFmtMemo).
    bool IsMemoRow() const;
    // A field row whose column has a fixed key/value list.
    bool IsCheckListRow() const;
    // The operator list the row gets.
    TStatOperatorList OperatorList() const;
    // The operator a row returns to when cleared: 0 for boolean, memo,
    // lookup and check-list rows; for other field and expression rows 0
    // when DEF_FILTER_KIND is "I", else 2.
    int GetDefaultOperator() const;
    // The operator a row opens on: 0, or 2 for string and value rows whose
    // FILTER_KIND is not "I".
    int OpeningOperator() const;
    // The row's SHOW, or a run from a document list, or the form preparing
    // its display.
    bool ShowsInDescription() const;
    // The column of a field row; none for other rows.
    TFieldProps *RowField() const;

    // ---- placing the rows and the value record
    // Forgets the placed rows and closes the value record (the numbering of
    // the value fields starts again).
    void ClearRows();
    // Places the current row: its value fields (F1 and F2 in the filters
    // table, numbered over all placed rows in the order of placing), its
    // split field, its input kind ("G" for a check list) and its operator
    // list at the opening operator.  A hidden row gets nothing of its own.
    void PlaceRow();
    // Every row sharing a global row's input takes over its value fields and
    // input kind (and state).
    void ShareGlobalRowControls();
    // Creates the value record (one empty record) from the fields defined;
    // nothing when no field was defined.
    void CreateValueRecord();
    TOrvClientDataSet *Values() const { return values_.get(); }
    // The defaults of the placed rows (once the value record exists).
    void ApplyDefaultValues();
    // The low (0) or high (1) value field of the row whose ALIAS is alias
    // (case ignored); none without such a row or field.
    TField *GetParamValueField(const QString &alias, int index);
    TField *GetParamField(const QString &alias) { return GetParamValueField(alias, 0); }
    // The state of a placed row; none for a row not placed.
    TStatFilterRowState *State(int filterId);
    // Sets the operator of a placed row (a boolean row stores its choice).
    void SetOperator(int filterId, int index);
    // Empties every placed row as the clear button does; applyingSet: a
    // parameter set is about to be applied (check lists keep no defaults).
    void ClearFilterRows(bool applyingSet);

    // ---- the input order in the report's settings file
    // GROUPS and COLUMNS of APPEARANCE into the header's ShowGroups and
    // ShowColumns (true for 1; the header's values are the defaults), and
    // the lines of INPUTORDER with their name prefixes stripped.
    QStringList ReadInputOrder(TIniFileFake &settings);

    // ---- conditions (filterconditions.cpp)
    // Turns every row of the filters table into WHERE items of the target
    // request (REQUEST -1) or of its sub-request of that number, and writes
    // the description lines.  True when at least one row filtered.  Raises
    // EStatFilterError for a row whose value cannot go into the text (a key
    // that is not an integer, an expression row without an operand).
    bool BuildFilterConditions(TDBRequest *target);
    // Gives one request parameter its value from the rows; notWhere: the
    // parameter belongs to an item other than a WHERE item (an unresolved
    // one then becomes a NULL of the last value field met).  True when found.
    bool ResolveParam(TParam &param, bool notWhere);
    // The required rows (after their active-filter values are refreshed):
    // a boolean row always has a value, a lookup row needs a key, a
    // check-list row a checked value, any other row a low or high value or a
    // composed line.  The first without one is warned about ("Поле %s должно
    // быть заполнено.") and the answer is false.
    bool CheckRequiredParams();
    // The report header's filter text: the frame's and the rows'
    // description lines filled to widthCm (BuildFilterHeaderText above);
    // empty without a width.
    QString BuildFilterHeaderText(const QFont &font, double pixelsPerCm, const std::function<double()> &widthCm);
    // The description lines of the last pass: title parts, rests and the
    // whole lines.
    QStringList DescriptionTitles, DescriptionRests, DescriptionLines;
    // The composed lines of the rows by FILTER_ID, in their order.
    QHash<int, QList<TStatComposedLine>> ComposedLines;
    // Set for an Oracle connection (boolean and time-of-day forms).
    bool Oracle = false;

    // ---- active filters (activefiltervalues.cpp)
    // The active filters offered to the rows (ATF, created on first use):
    // ALIAS, TITLE, PFIELD (the entry's source), FP, PARENT, FTYPE, PrmAlias,
    // PrmTitle, FieldOrigin, ListIDS.
    TOrvClientDataSet *ActiveFilters();
    // Appends an entry whose value is the source field's (for a current
    // selection: ATF's own ListIDS); name and title made unique among the
    // entries by a blank and a number.
    void AddActiveFilter(TField *source, const QString &name, const QString &parent, const QString &title,
                         TFieldType kind);
    // Rebuilds ATF from the host's collector (when it fills it) or the
    // process's active filters (those without a value only for a batch item
    // or in drill-down mode; never the form's own result), sets every row's
    // AF_EXISTS (a row has candidates and is not a locked lookup; a lookup
    // row also with the current selection of its table's open list, an entry
    // whose PARENT is the row's TABLE_NAME), and forgets chosen titles that
    // are gone.
    void RefreshActiveFilters();
    // The titles of the entries that fit the current row: for a lookup row
    // those whose PARENT is its TABLE_NAME, else those without PARENT of the
    // row's value kind.
    QStringList ActiveFilterCandidates();
    // Title to alias and alias to title among the entries (the text itself
    // when none has it).
    QString FindAliasByTitle(const QString &title);
    QString FindTitleByAlias(const QString &alias);
    // The host's collector of active filters (true when it filled ATF), the
    // result cache of the form, and the drill-down mode.
    std::function<bool(TStatFilterRows &rows)> CollectActiveFilters;
    TDataSet *ResultCache = nullptr;
    bool DrillDown = false;
    // Set by RefreshActiveFilters: some row offers active filters.
    bool AnyActiveFilter = false;
    // The source field of ATF's current entry; none when it is gone.
    TField *ActiveFilterSource();
    // The current row, when it offers active filters (AF_EXISTS), takes the
    // values of the titles chosen: its low value (a lookup row its keys)
    // from the first, its high value from the second while the row is an
    // interval row.
    void RefreshActiveFilterValues();
    // The value of the entry titled (else named) title into a value field:
    // false without such an entry, for an empty source text or a zero date;
    // else whether target holds a value.
    bool ApplyActiveFilterValue(const QString &title, TField *target);
    // The same into the lookup of the current row: the parent node's key
    // values (ParentKeyValues) when it answers, else the source's text as
    // a comma list of keys; whether the lookup has keys.
    bool ApplyActiveFilterValue(const QString &title, TStatFilterRowState &lookup);

    // ---- applying the filters to the report's request (applyfilters.cpp)
    // The definition's request that every apply starts from (not owned).
    TDBRequest *Definition = nullptr;
    // The text of the manual filter box; it enters the request only when
    // the report offers it (CustomWhere).
    QString ManualFilter;
    // Set by a document list or a batch node while they bind or load
    // values: an apply does not refresh the lookups.
    bool NoLookupRefresh = false;
    // The box that asks for the initialisation procedure is ticked.
    bool RunInit = false;
    // The window's and the host's parts (none: nothing happens): closing
    // the result cache, the request-prepared hook, and the current
    // selection of the open list of a table as a comma list of keys (true
    // when such a list is open).
    std::function<void()> CloseResult;
    std::function<void(TDBRequest *target)> OnRequestPrepared;
    std::function<bool(const QString &table, QString &keys)> CurrentSelection;
    // The wait window of the initialisation procedure (the windows library
    // sets it; without it, none is shown); the window closes when the
    // indicator is released.
    static TStatWaitWindowMaker &WaitWindowMaker();

    // Rebuilds target from the definition (its order section alone
    // survives), binds its parameters, adds the rows' conditions and the
    // manual filter, stores the description and runs the initialisation
    // procedure.  Unless keepOpen, the result cache is closed first.
    void ApplyFilters(TDBRequest *target, bool keepOpen);
    // The parameters of every FROM, WHERE, SELECT, GROUP BY and variable
    // item (and of embedded sub-requests): a current selection, else the
    // rows' value; without one a SELECT or FROM item's parameter (or one of
    // an item that accepts NULL) becomes NULL and any other item is left
    // out of the SQL.
    void BindRequestParams(TDBRequest *request);
    // The manual filter as one more WHERE item of target, when the report
    // offers it and its text is not blank; true when added.  A text that is
    // not one condition (parentheses unbalanced, or a ";", outside quoted
    // texts and comments) raises EStatFilterError naming it.
    bool ApplyManualFilter(TDBRequest *target);
    // The description lines of the last pass as one text, "; " between them.
    QString GetFilterDescriptionLines() const;
    // The rows' lookups holding keys resolve them again.
    void RefreshLookupParams();
    // The report's initialisation procedure, when it has one that is to
    // run: batches split at lines reading "GO", blank batches skipped,
    // macros expanded, parameters given, "@" variables upper-cased.
    void RunInitProcedure(TDBRequest *target);
    // Opens query on text when it is a select (after blanks and comments),
    // inside a transaction rolled back afterwards; the parameters take the
    // result's fields of their names (result), else a current selection,
    // else the rows' values.  Any failure answers false and is logged.
    bool PrepareParamQuery(TLightQuery &query, const QString &text, TDataSet *result = nullptr);
    // Replaces the references ":param" of text by a lookup parameter's keys
    // or a table's current selection ("<table>.$CURRENT_SELECTION$"); a
    // select item that is a lookup parameter takes a list as a quoted text.
    // Keys that are not integers raise EStatFilterError naming the
    // parameter.  True when replaced.
    bool ReplaceSelectionParam(QString &text, const QString &param, TRequestItem *item);

    // ---- the composed filter and saved filters (savedfilters.cpp)
    // The composed filter's lines (TComp, created on first use, ordered by
    // the rows' ORDER): FILTER_ID, ORDER, TABLE, FIELD, OPER, VAL1, VAL2,
    // INT, ROOT, SVAL, OP_IND, SPLIT, AF1, AF2, OP.  While it exists, every
    // pass reads ComposedLines from it.
    TOrvClientDataSet *ComposedFilter();
    // Appends a line for the row of filterId (connective 1 "or", -1 "и");
    // false when the report has no such row.
    bool AddComposedLine(int filterId, int operatorIndex, int connective, bool af2, bool af1, const QString &value2,
                         const QString &value1, bool split, bool interval);
    // The saved manual (composed) filters of the settings file: number and
    // name.
    QList<std::pair<int, QString>> SavedFilters(TIniFileFake &settings, bool composed);
    // Saves ManualFilter (the composed lines) under name: the number of the
    // entry of that name (case ignored), else the first free one; returns it.
    int SaveManualFilter(TIniFileFake &settings, const QString &name);
    int SaveComposedFilter(TIniFileFake &settings, const QString &name);
    // ManualFilter from a saved one (its blank lines left out); the composed
    // lines replaced by a saved set (lines of rows gone are dropped).
    void LoadManualFilter(TIniFileFake &settings, int number);
    void LoadComposedFilter(TIniFileFake &settings, int number);
    void DeleteSavedFilter(TIniFileFake &settings, bool composed, int number);
    // The names last loaded or saved; forgotten when the manual filter is
    // applied.
    QString LastManualFilter, LastComposedFilter;

    // ---- the parameter state (paramstate.cpp)
    // The five sections from the rows: values (dates as "dd/mm/yyyy hh:mm"
    // with the locale's separators), checked keys, lookup references,
    // active-filter aliases, operators other than the default, splits, the
    // manual filter and the composed lines.
    void GetParamState(TParamStateSections &state);
    // The rows cleared (as for a set) and given the state: keys of rows
    // that are gone, keys that are not integers and operators out of range
    // are passed over; an error of one PARAMS key goes to OnApplyError (none:
    // dropped) and the next key follows.
    void SetParamState(const TParamStateSections &state);
    std::function<void(const QString &message)> OnApplyError;

    // ---- preparing the run (preparedata.cpp)
    // The run form's preparation: lookups' codes resolved, the report
    // source bound (its data set becomes ResultCache, its generator asks the
    // form for parameters and the header text), the frame applied, the
    // report query run when the result is closed or only the procedure is
    // to run (initOnly), the frame's record filter set up.
    void PrepareData(TRptSource *source, bool initOnly);
    // The frame's rate changed: the result is closed; then the frame applies
    // its values.
    void ApplyRunParameterFrame();
    // The result's filter as it was bound, and the procedure box unticked.
    void RestoreCacheFilter();
    // The row-limit question (the window's dialog; none: the options stay):
    // false on Cancel, which ends the run silently.
    std::function<bool(TStatRunOptions &options)> AskRunOptions;
    // Called before the result opens, with its request and the report file.
    std::function<void(TDBRequest *request, const QString &reportFile)> OnBeforeOpen;
    // Whether the result cache was filtered when it was bound.
    bool ResultFiltered = false;
    // Process-wide: the server-cursor switch (off) and the report
    // generator's function and macro values of functions other than
    // PARAMETER (none set by this system).
    static bool &ServerCursor();
    static std::function<double(const QString &function, const QString &argument)> &FunctionValueHook();
    static std::function<void(const QString &name, QString &value)> &MacroValueHook();

    // ---- what the form is part of
    // The run-parameter frame (none: its base answers).
    IStatRunParameterFrame *Frame = nullptr;
    // For the rows of a batch report's node: the batch report's own rows
    // (asked for parameters this form does not resolve), and the parent
    // node's key values for a lookup row's TABLE_ALIAS and REFERENCE (true
    // when it answers).
    TStatFilterRows *BatchRows = nullptr;
    std::function<bool(const QString &tableAlias, const QString &reference, QStringList &keys)> ParentKeyValues;
    // Set while the form is being bound: lookups that take keys are not
    // resolved.
    bool Binding = false;

private:
    struct TPlaced {
        int FilterId = 0;
        QString F1, F2;
        TStatFilterRowState State;
    };
    // What the passes over the rows (collecting and applying the state,
    // clearing) read of a row's definition, taken once the rows are placed:
    // its value fields follow from it, so it does not change while they
    // live.  Keyed by the row's own FILTER_ID (a row sharing a global row's
    // input has the global row's placement and value fields).
    struct TRowDef {
        TFieldType Kind = ftUnknown;
        bool Lookup = false;      // IsLookupFilterRow
        bool LookupList = false;  // TYPE L
        bool LookupParam = false; // TYPE P of FTYPE R
        bool Hidden = false, Required = false;
        // GetDefaultOperator, and the default of a string or value row by
        // DEF_FILTER_KIND.
        int DefaultOperator = 0, ValueDefaultOperator = 2;
        QStringList DefaultKeys; // DEF_VALUE of EXPR as keys
        QString TableName;
        // The low, high and split field of the value record: found once,
        // by name again when the record's fields were made anew.
        struct TValueField {
            QString Name;
            QPointer<TField> Found;
            bool Present = false;
            void Take(TDataSet *values)
            {
                Found = values && !Name.isEmpty() ? values->FindField(Name) : nullptr;
                Present = Found;
            }
            TField *In(TDataSet *values) const
            {
                return Found ? Found.data() : Present && values ? values->FindField(Name) : nullptr;
            }
        };
        TValueField Low, High, Split;
    };
    // The default operator of a row placed with list (as
    // GetDefaultOperator, without working the list out again).
    static int defaultOperatorOf(TStatOperatorList list, const TRowDef &def)
    {
        return list == TStatOperatorList::String || list == TStatOperatorList::Value ? def.ValueDefaultOperator : 0;
    }
    // The definition of the current row as it stands.
    TRowDef currentRowDef(const TPlaced *placed) const;
    // Takes the definitions of every placed row of the filters table.
    void takeRowDefs();
    // The definition taken of the row (its current one when none was).
    TRowDef rowDef(int filterId, const TPlaced *placed) const;
    TPlaced *placedOf(int filterId);
    // A field row whose column is of type, or another row of the letter.
    bool isRowOf(TDataType type, const char *letter) const;
    // The value kind and the kind test of a row of TYPE type whose column
    // (field rows) is props and whose FTYPE is letter.
    static TFieldType ValueKindOf(const QString &type, const TFieldProps *props, const QString &letter);
    static bool IsRowOf(const QString &type, const TFieldProps *props, const QString &ftype, TDataType dataType,
                        const char *letter);
    // The column of a table in the metadata; none when either is unknown.
    TFieldProps *FieldOf(const QString &tableName, const QString &name) const;
    QString defineField(TFieldType kind, int size, const QString &label, const QString &mask);
    // post: the value record is posted (else left in its edit).
    void storeBoolean(TPlaced &row, int index, bool post);
    void setOperator(TPlaced &row, int index, bool post);
    TPlaced *placedOfCurrent();
    bool locate(int filterId);
    QString exprValue(const QString &name) const;
    // ResolveParam's step through the active filters (n without "_1").
    bool resolveFromActiveFilters(TParam &param, const QString &n);
    // The query's SQL and parameters from text: a field of result, else a
    // current selection, else the rows' values.
    void fillQuery(TLightQuery &query, const QString &sqlText, TDataSet *result);
    // The value kind, low and high field of the current row.
    TField *valueField(const TPlaced &row, bool high) const;
    void composedLinesFromDataSet();
    // The report query of a run: the request rebuilt, the conditions and
    // the row-limit question (unless initOnly), the procedure, the result
    // opened (unless initOnly).
    void runReportQuery(bool initOnly);
    void appendActiveFilter(TField *source, const QString &name, const QString &parent, const QString &title,
                            TFieldType kind, const QString &listIds);
    // Whether the current ATF entry fits the current row.
    bool fitsRow(bool lookupRow, const QString &tableName, int kind);
    // Positions ATF on the first entry whose column is value (case ignored).
    bool locateActiveFilter(const QString &column, const QString &value);
    std::unique_ptr<TOrvClientDataSet> atf_;
    std::unique_ptr<TOrvClientDataSet> comp_;
    QList<QPointer<TField>> atfSources_;

    TDataSet *filters_ = nullptr;
    std::unique_ptr<QObject> owner_;
    TStatReport *header_ = nullptr;
    TDBAccess *access_ = nullptr;
    std::unique_ptr<TLC> texts_;
    std::unique_ptr<TOrvClientDataSet> values_;
    struct TFieldDef {
        QString Name;
        TFieldType Type;
        int Size;
        QString Label, Mask;
    };
    QList<TFieldDef> fieldDefs_;
    int fieldCounter_ = 0;
    QList<TPlaced> placed_;
    QHash<int, int> placedById_;
    QHash<int, TRowDef> rowDefs_;
};
