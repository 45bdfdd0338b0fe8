#pragma once
// What document lists ask of the statistic query designer and of the
// stored data of report files.  The statistic report library registers
// both when it is built into a program; without a designer a document
// whose data is not stored cannot be loaded.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "orv_lib/platform/data/fields.h"

#include <functional>
#include <memory>
#include <span>

class QObject;
class TClientDataSet;
class TDBAccess;
class TDBRequest;
class TField;

// One option of a drill-down run: a name ("SHOW_MODAL" asks the opened
// document to show modally) with its string list.
struct TDrilldownOption {
    QString Name;
    QStringList Values;
    bool operator==(const TDrilldownOption &) const = default;
};

// The parameter state of a report's parameter form: five named sections
// in this order, PARAMS, OPERATORS, SPLIT, MANUAL_FILTER and
// COMPOSED_FILTER, each of name=value lines.  Made with the five sections
// empty.
struct TParamStateSection {
    QString Name;
    QStringList Lines;
    bool operator==(const TParamStateSection &) const = default;
};
struct TParamStateSections {
    TParamStateSections();
    QList<TParamStateSection> Sections;
    // The lines of a section (names ignore case); nullptr when absent.
    QStringList *Find(const QString &Name);
    const QStringList *Find(const QString &Name) const;
    // Every section of Source replaces the same-named one (a section this
    // state lacks is added).
    void Merge(const TParamStateSections &Source);
    bool operator==(const TParamStateSections &) const = default;
};

// An active filter handed to a parameter form: the field that holds its
// value, its name and title, the table the value stands for (empty for a
// plain value) and the SQL expression it came from.
struct TActiveFilterOffer {
    TField *Field = nullptr;
    QString Name;
    QString Title;
    QString ParentTable;
    QString Expression;
};
using TActiveFilterAdd = std::function<void(const TActiveFilterOffer &Offer)>;
// Fills the active filters of a parameter form (ParamForm), each through
// Add.
using TDrilldownFillParams = std::function<void(const TActiveFilterAdd &Add, QObject *ParamForm)>;

// The run parameters of a drill-down: the option list, the values the
// drilled field had in the row (name=value lines), the parameter state the
// target opens with and the procedure that fills the target's active
// filters from the source row (unset outside a drill-down run).
struct TDrilldownReportRunParams {
    QList<TDrilldownOption> Options;
    QStringList Values;
    TParamStateSections Params;
    TDrilldownFillParams OnFillParams;
    bool HasOption(const QString &Name) const;
    // Replaces an option of the same name (names ignore case).
    void SetOption(const QString &Name, const QStringList &Values);
    // The fill procedures compare by being set.
    bool operator==(const TDrilldownReportRunParams &Other) const
    {
        return Options == Other.Options && Values == Other.Values && Params == Other.Params &&
               bool(OnFillParams) == bool(Other.OnFillParams);
    }
};

// The link of a header to the run parameters of the drill-down that opened
// it.  The drill-down owns them: the link empties when the drill-down ends.
// It belongs to one header object: copies start without it and it takes no
// part in comparisons.
class TDrilldownRunLink
{
public:
    TDrilldownRunLink() = default;
    TDrilldownRunLink(const TDrilldownRunLink &) {}
    TDrilldownRunLink &operator=(const TDrilldownRunLink &) { return *this; }
    void Set(const std::shared_ptr<const TDrilldownReportRunParams> &Params) { params_ = Params; }
    void Clear() { params_.reset(); }
    // nullptr when the header was not opened by a drill-down still running.
    std::shared_ptr<const TDrilldownReportRunParams> Get() const { return params_.lock(); }
    bool operator==(const TDrilldownRunLink &) const { return true; }

private:
    std::weak_ptr<const TDrilldownReportRunParams> params_;
};

// A drill-down of a document column (the binding of a result field): the
// field's alias, the report (or document) it opens, its file name relative
// to the report folder, whether that is a batch, the result kind it opens
// with (0 its own, 1 report, 2 grid), the run parameters, and the target's
// parameter state set in the binding window.
struct TStatDrilldown {
    TStatDrilldown() = default;
    TStatDrilldown(const QString &fieldName, const QString &reportName, const TDrilldownReportRunParams &runParams = {})
        : FieldName(fieldName), ReportName(reportName), RunParams(runParams)
    {
    }
    QString FieldName;
    QString ReportName;
    TDrilldownReportRunParams RunParams;
    bool TargetIsBatch = false;
    quint8 Kind = 0;
    TParamStateSections Params;
    bool operator==(const TStatDrilldown &) const = default;
};

// The run options of a report header: the settings of its definition
// file's REPORT (and APPEARANCE) section that shape a run, and what the
// opener sets for one opening.  Copied whole.
struct TStatReportRunOptions {
    bool ShowGroups = false;
    bool ShowColumns = false;
    bool CustomWhere = false;
    bool UseLookupMasterFilters = false;
    bool UseTopRows = false;
    qint32 TopRows = 0;
    qint32 LoadLimit = 0;
    qint32 LoadIncrement = 0;
    bool SelectDistinct = false;
    bool SQLOptimization = false;
    bool UseTopRowsReport = false;
    qint32 TopRowsReport = 0;
    bool EmptyOnVoidFilter = false;
    bool RunOnSecondRO = false;
    // Forced by the opener for this opening: 0 as defined, else a result
    // kind code.
    quint8 ForcedResultKind = 0;
    // The result kind code (1 report ... 7 OLAP view).
    quint8 ResultKind = 0;
    QString FileName;
    QString ADOExportTypeName;
    bool PromptOnReplaceFile = false;
    bool SelectFile = false;
    // Bit 1: local result models may be created, renamed and deleted; bit 2:
    // the same for global ones.
    quint8 ModelRights = 0;
    bool ExcelNumbers = false;
    QString GroupHint;
    QString UnionHint;
    QString JoinHint;
    // Lock hint mode of the generated SQL, 0 to 2.
    quint8 NoLock = 0;
    bool UseFastReport = false;
    bool ExportOnlyVisibleFields = false;
    bool OpenExcelFileAfterSave = false;
    bool ExcelFitPageWide = false;
    qint32 MaxDOP = 0;
    bool operator==(const TStatReportRunOptions &) const = default;
};

// The initialization script of a report (SQL run before its query) and its
// query variables, each as stored and with resource references resolved.
struct TInitProcInfo {
    QString Script;
    QString ResolvedScript;
    QString ProcTitle;
    QString Variables;
    QString ResolvedVariables;
    bool AutoRun = false;
    bool HasTempTables = false;
    bool UseProcTempTableResult = false;
    QString ExtResultFile;
    bool operator==(const TInitProcInfo &) const = default;
};

// A statistic report header: what everything outside the designer knows of
// a report.  The statistic report library reads, writes and copies it (its
// definition file's REPORT section, its folders); lists read the part they
// need.
class TStatReport
{
public:
    virtual ~TStatReport() = default;
    // 0 the request reads with its lock hint, 1 without locks (NoLock).
    int LockMode = 0;
    // ReportName in the current language.
    QString Title;
    // Group update of list rows: the table written (its UPDATE_TABLE
    // setting), its updatable fields ("NAME=Title" lines) and the result
    // aliases of the fields marked for update.
    QString UpdateTable;
    QStringList UpdateFields;
    QStringList UpdateAliases;
    // The catalogue's part: the report's name (its file name without
    // ".ini") and the full name of the file it was read from, its kind (the
    // key ReportKind: 0 report, 1 batch, 2 batch item), the access level it
    // is opened with and the run flags that the opener and the run path set
    // for one run (bits 1, 2, 4, 8 and 16).
    QString Name;
    QString FileName;
    int Kind = 0;
    int AccessLevel = 3;
    int RunFlags = 0;
    // The document's edit masks and value lists (name=mask, name=values
    // lines) and the drill-downs of its columns (the drill-down parameters
    // of the result fields).
    QStringList EditMasks;
    QStringList ValueLookups;
    QList<TStatDrilldown> Drilldowns;
    // The folder the file was read from, ending with a backslash; empty for
    // a report not yet saved (the folder then follows from scope and kind).
    QString Folder;
    // The catalogue group, 0 for none.
    qint32 GroupID = 0;
    // Under the shared root (else the private one); locked in the catalogue.
    bool Shared = false;
    bool Locked = false;
    // The stored title, a multi-language text.
    QString ReportName;
    // The definition version counter, 1 for a new report.
    qint32 Version = 0;
    // For a batch item held by a batch node: the node's batch, which selects
    // the item's model folder.
    QString ItemFolder;
    QString Comment;
    // 0 until a run starts; 1 taken by a statistic or batch run form, 2
    // hosted by a document list.
    quint8 RunContext = 0;
    // The copy kept by the report data storage.
    bool FromStorage = false;
    // The table marked as base in the definition.
    QString BaseTable;
    // field=report file lines: the lookup or document reports of editable
    // fields.
    QStringList LookupReports;
    TStatReportRunOptions RunOptions;
    TInitProcInfo InitProc;
    // The drill-down that opened this header, while it runs.
    TDrilldownRunLink DrilldownRun;
    // Whether a drill-down opened this header (its run parameters apply).
    bool HasDrilldownParams() const { return DrilldownRun.Get() != nullptr; }
    void SetRunContext(quint8 Value) { RunContext = Value; }
    void SetFromStorage(bool Value) { FromStorage = Value; }
    // The drill-down of a field (names ignore case); nullptr when none.
    const TStatDrilldown *FindDrilldown(const QString &FieldName) const;
    virtual std::unique_ptr<TStatReport> Clone() const { return std::make_unique<TStatReport>(*this); }
    bool operator==(const TStatReport &) const = default;
};

// One column of the filter rows of a statistic report (its TFilters data
// set), which the parameter form reads and the lists' filter description
// builds on.
struct TStatFilterColumn {
    const char *Name;
    TFieldType Type;
    int Size;
};
// Every column in order; the first StatFilterListColumns of them are those
// a list's filter description holds.
std::span<const TStatFilterColumn> StatFilterColumns();
constexpr int StatFilterListColumns = 46;

// The query designer, used hidden to turn a definition file into a
// request.  The validations show their own error and answer false.
class IStatQueryDesigner
{
public:
    virtual ~IStatQueryDesigner() = default;
    virtual void SetDBAccess(TDBAccess *access) = 0;
    virtual void ClearDefinition() = 0;
    virtual void LoadDefinition(const QString &fileName) = 0;
    virtual bool ValidateTables() = 0;
    virtual bool ValidateFields() = 0;
    // Fills the request with the definition's query and filters with its
    // filter rows.
    virtual void BuildRequest(TDBRequest *request, TClientDataSet *filters, bool flag) = 0;
    virtual const TStatReport *Report() const = 0;
    virtual TClientDataSet *Filters() = 0;
};

// The stored data of one report file.
struct TStatReportData
{
    TDBRequest *Request = nullptr;
    const TStatReport *Report = nullptr;
    TClientDataSet *Filters = nullptr;
};

class IStatReportsDataStorage
{
public:
    virtual ~IStatReportsDataStorage() = default;
    // nullptr when nothing is stored for the file.
    virtual const TStatReportData *FindData(const QString &fileName) = 0;
};

// Registers the maker of the designer (an empty one unregisters); the
// designer is made on first use and kept for the process.
using TStatQueryDesignerMaker = std::function<std::unique_ptr<IStatQueryDesigner>()>;
void RegisterStatQueryDesigner(const TStatQueryDesignerMaker &maker);
// The process's designer; nullptr when none is registered.
IStatQueryDesigner *GetStatQueryDesigner();

// Not owned; nullptr unregisters.
void RegisterStatReportsDataStorage(IStatReportsDataStorage *storage);
IStatReportsDataStorage *GetStatReportsDataStorage();
