#pragma once
// A batch report: a tree of batch items (statistic reports of kind 2) run
// into one workbook.  The tree is a model of its own (the batch editor's
// tree view shows it): a batch owns its roots, a node owns its children,
// and node order is the order of the tree read top down, parents before
// their children.  A root is run once for the batch; a child is read for
// every row of its parent (dependent mode) or once on the distinct values
// of a parent field (independent mode), its rows tagged with the keys
// RECORD_KEY__ID__SYS__INT and MASTER_KEY__ID__SYS__INT so that the
// generation shows each parent row with its own children.  The batch's
// sections of its definition file (BATCH_REPORT, BATCH_TREE,
// ITEMS_REQUEST_ORDER and the nodes' link-filter sections) are read and
// written by the batch's load and save steps, which the definition holder
// calls with its opened file.

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/rgen_lib/export/xmlexport.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

class QObject;
class TBatchReport;
class TBatchReportNode;
class TBatchReportPageInfo;
class TDataSet;
class TDBAccess;
class TDBCache;
class TDBRequest;
class TfStatQuery;
class TIniFileFake;
class TLightQuery;
class TOrvClientDataSet;
class TStatReport;
class TReportServer;
class TReportProcessor;
class TBatchRptSource;
struct TBatchResultParams;

// Errors of the batch model (a refused tree line, no parameter form).
ORV_DECLARE_EXCEPTION(EStatBatchError, Exception);

// The key columns of a node's result.
inline constexpr const char *BatchRecordKey = "RECORD_KEY__ID__SYS__INT";
inline constexpr const char *BatchMasterKey = "MASTER_KEY__ID__SYS__INT";

// What a batch and its nodes ask of a statistic parameter form.  The
// window library's parameter form registers its maker; the batch makes its
// forms only through CreateBatchParamForm.
class IBatchParamForm
{
public:
    virtual ~IBatchParamForm() = default;
    // Bound to a node: a copy of the node's header as its report, the
    // node's cache as its data, its run and design requests and its filters
    // copy as its filter rows; the node is its host and external-fields
    // provider (OfferFields, GetParentKeyValues).  ParentControl: where the
    // form's controls go (the link dialog's parameter host), none for none.
    virtual void BindNode(TBatchReportNode *Node, QObject *ParentControl) = 0;
    virtual void RefreshActiveFilters() = 0;
    // While set, applying the filters does not re-run the searches of
    // lookup parameters.
    virtual void SetSkipLookupRefresh(bool Value) = 0;
    virtual void SetParamState(const TParamStateSections &State) = 0;
    virtual void GetParamState(TParamStateSections &State) = 0;
    // The form's filters into the target request; KeepCache: the form's
    // data cache stays open.
    virtual void ApplyFilters(TDBRequest *Target, bool KeepCache) = 0;
    // Opens the query on a select text with the form's values; false on
    // any failure.
    virtual bool PrepareParamQuery(TLightQuery &Query, const QString &Text) = 0;
    // The batch's own form of a run: bound to the batch with its controls
    // in ParentControl; its saved parameter sets listed and loaded; whether
    // it has filters to ask for.
    virtual void BindBatch(TBatchReport *Batch, QObject *ParentControl)
    {
        (void)Batch;
        (void)ParentControl;
    }
    virtual void RefreshSavedParamSets() {}
    virtual bool LoadSavedParamSet(const QString &Name)
    {
        (void)Name;
        return false;
    }
    virtual bool HasFilters() { return true; }
    // A drill-down run's procedure that offers the form its active filters
    // from the row drilled from (RefreshActiveFilters asks it).
    virtual void SetDrilldownFill(const TDrilldownFillParams &Fill) { (void)Fill; }
    // Set by CreateBatchParamForm: after the form applied its filters to a
    // request (with the form's integer), and before it opens its cache.
    std::function<void(TDBRequest *Request, int Value)> OnApplied;
    std::function<void(TDBRequest *Request)> OnBeforeOpen;
};
using TBatchParamFormMaker = std::function<std::unique_ptr<IBatchParamForm>()>;
// An empty maker unregisters.
void SetBatchParamFormMaker(const TBatchParamFormMaker &Maker);
// A form of the registered maker; nullptr without one.
std::unique_ptr<IBatchParamForm> MakeBatchParamForm();

// The link dialog of a node: a window hosting the node's parameter form.
class IBatchLinkDialog
{
public:
    virtual ~IBatchLinkDialog() = default;
    // The parent control of the hosted form.
    virtual QObject *ParamsHost() = 0;
    // Shown modally with its caption made of the node's caption; true on OK.
    virtual bool Execute(const QString &NodeCaption) = 0;
};
// The run dialog of a batch: the batch's parameter form in its parameter
// box, its models, and the run itself (which generates the batch).
class IReportParams;

class IStatRunForm;

class IBatchRunDialog
{
public:
    // Tells whoever keeps the dialog that it goes.
    virtual ~IBatchRunDialog()
    {
        if (OnGone)
            OnGone();
    }
    std::function<void()> OnGone;
    // The dialog as a run form of the open-reports list, which owns it
    // from then on (it frees itself when closed); none when it cannot be
    // one.
    virtual IStatRunForm *TakeAsRunForm() { return nullptr; }
    // The parent control of the batch's parameter form.
    virtual QObject *ParamsHost() = 0;
    virtual void SetupForBatch(TBatchReport *Batch) = 0;
    virtual void SelectRunModel(const QString &Name) = 0;
    // The page of the presentation settings hidden with its tab.
    virtual void HidePresentation() = 0;
    // Runs the batch in Mode (as Generate takes it).
    virtual void RunReport(int Mode) = 0;
    virtual void ShowForm() = 0;
    // The result receiver of whoever opened the batch (not owned; none by
    // default): the report-engine tasks are made from its names.
    virtual void SetResultReceiver(IReportParams *Receiver) { (void)Receiver; }
    virtual IReportParams *ResultReceiver() const { return nullptr; }
};

// What whoever opens a batch asks of its run.
struct TBatchOpenParams {
    // A saved parameter set to load; a model to select.
    QString ParamSet;
    QString Model;
    // Run at once in RunMode and close the dialog (unless filters remain
    // to be asked for).
    bool RunAndClose = false;
    int RunMode = 1;
    // The result receiver handed to the run dialog (not owned).
    IReportParams *Receiver = nullptr;
};

struct TOpenReportExtParams;
// What a report's open parameters ask of a batch run: their run mode (0 as
// the batch is set, 1 printed at once), their run-and-close flag, their
// saved parameter set and result model, and their result receiver.
TBatchOpenParams BatchOpenParamsOf(const TOpenReportExtParams &Params);

class TBatchReportGenerationInfo;

// The dialogs of the batch model, set by the window library (none: the
// commands raise EStatBatchError).
struct TBatchDialogs {
    std::function<std::unique_ptr<IBatchLinkDialog>()> MakeLinkDialog;
    // Edits the ORDER section of the design request; true on OK.
    std::function<bool(TDBRequest *Design, const QString &NodeCaption)> EditOrder;
    // Edits a node's print settings; true on OK.
    std::function<bool(TBatchReportGenerationInfo &Settings, const QString &NodeCaption)> EditNodeSettings;
    std::function<std::unique_ptr<IBatchRunDialog>()> MakeRunDialog;
};
TBatchDialogs &BatchDialogs();

class TBatchReportNode : public IExportObserver, public IExportBatchNode
{
public:
    explicit TBatchReportNode(TBatchReport *Batch);
    ~TBatchReportNode() override;
    TBatchReportNode(const TBatchReportNode &) = delete;
    TBatchReportNode &operator=(const TBatchReportNode &) = delete;

    TBatchReport *Batch() const { return batch_; }

    // ---- the tree
    int GetChildCount() const { return int(children_.size()); }
    // nullptr when out of range.
    TBatchReportNode *GetChild(int Index) const;
    // nullptr for a root.
    TBatchReportNode *GetParentNode() const { return parent_; }
    // nullptr for the last of its siblings.
    TBatchReportNode *GetNextSibling() const;
    int GetLevel() const;
    int GetAbsoluteIndex() const;
    // The node's index among its siblings (roots among the roots).
    int SiblingIndex() const;
    // The hierarchical key of the node's current place (Item1, Item1.2 ...).
    QString TreeKey() const;

    // ---- the node's report
    // The node's header made in memory with ItemFolder = BatchName.
    void LoadReportHeader(const QString &BatchName, const QString &ReportName, int Kind, bool Locked, bool Shared,
                          qint32 Group, const QString &Caption);
    TStatReport *Header() const { return header_.get(); }
    // The header's Title.
    QString Caption() const;
    // "<name>.ini" and the full name in the batch item folder of its scope.
    QString ReportFileName() const;
    QString FullFileName() const;
    qint32 ItemId = 0;
    // The link filters: the five parameter-state sections.
    TParamStateSections ParamState;
    // Pairs FIELD=A or FIELD=D separated by ","; empty for the report's own
    // order.
    QString ResultOrder;
    // The caption held since the first change after the last save.
    QString SavedCaption;
    // The caption changed: whole references of the old caption in the
    // PARAMS values of every descendant follow it (VALUE or VALUE.FIELD).
    void Rename(const QString &Caption);

    // ---- data (batchdata.cpp)
    TDBRequest *DesignRequest() const { return design_.get(); }
    TDBRequest *RunRequest() const { return run_.get(); }
    TOrvClientDataSet *FiltersCopy() const { return filters_.get(); }
    TDBCache *Cache() const { return cache_.get(); }
    // The last RECORD_KEY__ID__SYS__INT given out.
    qint32 RowCounter = 0;
    // Nothing when the run request exists; any failure frees what was made
    // (CloseData) and passes on.
    void BuildRequests();
    // The cache made when missing (on the run request) and opened with no
    // rows, or with one row.
    void OpenEmpty();
    void OpenFirstRow();
    // Unless Keep: cache opened empty, counter 0, filter off, cache closed;
    // then every child prepared without keep.
    void Prepare(bool Keep);
    // The rows of the node for the parent's current row (a root: for all
    // its rows), each new row with its keys and its children loaded.
    void LoadData();
    void LoadChildren();
    // Frees the cache, the filters copy, both requests, the parameter form
    // and the link dialog.
    void CloseData();
    // The cache filtered to the rows of the parent data set's current row.
    void FilterByParentRow(TDataSet *Parent);
    void FilterChildren();
    // The fields the node's parameter form may use as active filters: the
    // ancestors' fields first (nearest first), then, for a node asked on
    // behalf of a child, the node's own.
    void OfferFields(const TActiveFilterAdd &Add);
    // The independent-nodes link, asked by the node's parameter form for a
    // lookup filter that takes its value from a parent field (FilterValue:
    // the field's offered name or title): true with the distinct values of
    // the parent's first integer field of that name as comma text; each
    // parent row without a key takes the field's value as key, and the
    // node's MASTER_KEY__ID__SYS__INT becomes Column, the filter's column.
    // Only in the independent-nodes mode and only for a child.
    bool GetParentKeyValues(const QString &FilterValue, const QString &Column, QString &List);
    // The parameter form made when missing, its active filters rebuilt,
    // the skip-lookup-refresh flag set to Run and the link filters applied.
    void PrepareParamForm(bool Run);
    IBatchParamForm *ParamForm() const { return paramForm_.get(); }
    // The link dialog: on OK the form's values become the link filters.
    void EditParentLink();
    // The order dialog on the design request: on OK the run request takes
    // the order and ResultOrder its text.
    void EditResultOrder();
    // The node's template alone (details only, or whole) built into the
    // merged template form and kept as the node's custom template (the run
    // dialog's template view); the node's cache holds one row meanwhile.
    void RegenerateTemplate(bool DetailsOnly);
    // The print settings dialog; OK takes the edited settings.
    void EditNodeSettings();
    // The node's source of the generation (made on first use, on its
    // cache, with its result model's print settings).
    TBatchRptSource &Source();

    // ---- export of the node's rows (batchexport.cpp)
    // From the REPORT section of the node's report file.
    void ReadExportSettings();
    int ResultKind = 0;
    QString FileNameQuery;
    bool ExcelNumbers = false;
    bool ExportOnlyVisibleFields = false;
    QString ADOExportTypeName;
    // The file the rows were last exported to.
    QString ExportFileName;
    // For a file result kind (dBase, Paradox, export) with a file name
    // query: the rows (a child's filtered to the parent's current row)
    // written to the file the query names.
    void ExportResult();

    // ---- IExportObserver: the exported data set is closed.
    void DataSetExported(TCustomExporter *Exporter, TDataSet *DataSet) override;
    // ---- IExportBatchNode
    TDataSet *NodeDataSet() override;
    QString NodeReportName() override { return Caption(); }
    QList<IExportBatchNode *> ChildNodes() override;
    void BindChildren() override { FilterChildren(); }

private:
    friend class TBatchReport;
    void offerOwnFields(const TActiveFilterAdd &Add);
    void makeCache(int EmptyMode);
    // Keys for the rows without one from the row From (1-based) on; the
    // positions of the rows keyed.
    QList<int> giveKeys(int From);
    TDBCache *parentCache() const;

    TBatchReport *batch_;
    TBatchReportNode *parent_ = nullptr;
    std::vector<std::unique_ptr<TBatchReportNode>> children_;
    std::unique_ptr<TStatReport> header_;
    std::unique_ptr<TDBRequest> design_, run_;
    std::unique_ptr<TOrvClientDataSet> filters_;
    std::unique_ptr<TDBCache> cache_;
    std::unique_ptr<IBatchParamForm> paramForm_;
    std::unique_ptr<IBatchLinkDialog> linkDialog_;
    std::unique_ptr<TBatchRptSource> source_;
};

class TBatchReport : public TComponent, public IExportBatchReport
{
    Q_OBJECT
public:
    explicit TBatchReport(QObject *Owner = nullptr);
    ~TBatchReport() override;

    TDBAccess *DBAccess = nullptr;
    // IndependedNodes of the batch file.
    bool IndependedNodes = false;
    // The highest item id given out.
    qint32 LastItemID = 0;

    // ---- the tree
    int GetNodeCount() override;
    int NodeCount() const;
    // The node at an absolute index; nullptr when out of range.
    TBatchReportNode *GetNode(int Index) const;
    int RootCount() const { return int(roots_.size()); }
    TBatchReportNode *GetRoot(int Index) const;
    // A new node as the last child of Parent (a root for none).
    TBatchReportNode *AddNode(TBatchReportNode *Parent);
    // Frees the node and its subtree.
    void DeleteNode(TBatchReportNode *Node);
    // ---- moving nodes (batchmove.cpp), the editor's buttons and drag and drop
    // Moves Node towards Target: under one parent, with Ctrl Node becomes
    // Target's first child, else it takes Target's place in the order
    // (before Target when it came from below, after it otherwise); a
    // parent and its child swap (the child goes just before the parent,
    // the parent becomes its first child; when either was node 0 the data
    // of both is dropped, node 0 carrying the batch's filters); any other
    // Target takes Node as its first child.  A Target inside Node's own
    // subtree, or Node itself, moves nothing.  The nodes whose link
    // dialog the editor opens come back, in order.
    QList<TBatchReportNode *> MoveNode(TBatchReportNode *Node, TBatchReportNode *Target, bool Ctrl);
    // Towards the previous sibling, else the parent; towards the next
    // sibling, else the first child.  Nothing without one.
    QList<TBatchReportNode *> MoveNodeUp(TBatchReportNode *Node);
    QList<TBatchReportNode *> MoveNodeDown(TBatchReportNode *Node);
    // Caption, or Caption with " 2", " 3" ... appended, the first that no
    // node but Except has (letter case ignored).
    QString UniqueCaption(const QString &Caption, const TBatchReportNode *Except = nullptr) const;
    void ClearTree();
    // Every node in tree order.
    QList<TBatchReportNode *> Nodes() const;

    // The batch's definition holder (made on first use, owned) and its
    // header.
    TfStatQuery *GetQuery();
    TStatReport *GetStatReport();
    // A node exists and node 0 has a data cache.
    bool HasData() const;
    void PrepareNodes(bool KeepRoots);
    // The rows of the whole tree, under the wait window.
    void LoadData();
    // Moves the result-model entries of the nodes whose caption changed.
    void RenameNodeModels();
    // "<name>.ini [B]"; empty when the result is not to be activated.
    QString GetReportTitle(bool DoNotActivate);
    // A parameter form whose apply hook forwards to OnPrepareRequest and
    // whose open hook calls OnBeforeOpenRequest with the report file name
    // of Node (node 0's for the batch's own form).  No registered form:
    // EStatBatchError.
    std::unique_ptr<IBatchParamForm> CreateBatchParamForm(TBatchReportNode *Node = nullptr);
    // The batch's own filter form (the run dialog sets it); the export file
    // name queries run on it.
    std::unique_ptr<IBatchParamForm> ParamForm;

    // ---- the file steps
    // Reads BATCH_REPORT, then the tree from BATCH_TREE with each node's
    // order and link filters.  A node's report file that is not a plain
    // name (absolute, "..", a folder separator) raises EStatBatchError.
    void LoadFromIni(TIniFileFake &Ini);
    // Writes the sections from the tree, keys from its current shape; the
    // model entries of renamed nodes move unless a copy is being saved.
    void SaveToIni(TIniFileFake &Ini);

    // The page setup of the generated workbook (made with the batch).
    TBatchReportPageInfo &PageSetup() { return *pageSetup_; }

    // ---- generation (batchrun.cpp)
    // The report server of the runs (the server module's when none).
    TReportServer *ReportServer = nullptr;
    // The run dialog (ShowRunDialog) with the batch's parameter form bound
    // into it, then RunOrShow.
    void Run(const TBatchOpenParams *Open);
    void ShowRunDialog(const TBatchOpenParams *Open,
                       const std::function<void(const TBatchOpenParams *Open)> &Continuation);
    void RunOrShow(const TBatchOpenParams *Open);
    // The run dialog, the batch's own or, while the batch's item in the
    // open-reports list holds it, that item's (the batch is told when it
    // goes).
    IBatchRunDialog *RunDialog() const { return runDialog_; }
    // The dialog closed and freed; the list's item lets go of it first (and
    // of the parameter form; a run-only item takes its editor, and this
    // batch with it, along).
    void CloseRunDialog();
    // The batch into one workbook after its data was read: Mode 0 print,
    // 1 view, 3 write the spreadsheet file, 4 view in a window of its own.
    // A batch of report-engine models runs ModelName instead.
    void Generate(int Mode, const TBatchResultParams &Result, const QString &ModelName);

    // ---- events
    std::function<void(TBatchReport *Batch)> OnBeforeGenerate;
    std::function<void(TBatchReport *Batch, QObject *Processor)> OnAfterGenerate;
    std::function<void(TDBRequest *Request, int Value)> OnPrepareRequest;
    std::function<void(TDBRequest *Request, const QString &ReportFile)> OnBeforeOpenRequest;

    // ---- IExportBatchReport
    QString BatchName() override;
    // Every node's rows unfiltered.
    void PrepareExport() override;
    QList<IExportBatchNode *> RootNodes() override;

private:
    friend class TBatchReportNode;
    std::unique_ptr<TBatchReportNode> detach(TBatchReportNode *Node);
    void insert(std::unique_ptr<TBatchReportNode> Node, TBatchReportNode *Parent, int Index);
    void loadNode(TIniFileFake &Ini, const class TBatchTreeStorage &Tree, const QString &Key,
                  TBatchReportNode *Parent);
    std::vector<std::unique_ptr<TBatchReportNode>> roots_;
    TfStatQuery *query_ = nullptr;
    std::unique_ptr<TBatchReportPageInfo> pageSetup_;
    // Made by ShowRunDialog; handed to the open-reports list's item for the
    // batch when there is one.
    void attachForms();
    std::unique_ptr<IBatchRunDialog> ownDialog_;
    IBatchRunDialog *runDialog_ = nullptr;
    // The processor of the merged template, kept until the next run.
    std::unique_ptr<TReportProcessor> batchProcessor_;
    TReportServer *reportServer() const;
};

// The definition holder shared by every node of every batch to build its
// requests (made on first use, owned by the application).
TfStatQuery *GetBatchNodeHolder();
