#pragma once
// TfStatPrm: the parameter and filter form of one statistic report run.  A
// host binds it to a request source (a document list, the report
// designer, a batch report or one of its nodes) and a container of its
// own; the form builds one line of controls per filter row into the
// container, keeps the values in the rows' value record and hands the
// rows' operations (conditions, saved sets, applying) to its
// TStatFilterRows.  The form owns every control it builds.
//
// The batch classes reach the form through the two interfaces below.

#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/documents/docreports.h"
#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/params/paramsets.h"
#include "orv_lib/stat/ui/params/statappprm.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QToolBar;
class QToolButton;
class TDataSource;
class TDBCache;
class TDBLookup;
class TfrmStatAppPrm;
class TfStatQuery;
class TOrvClientDataSet;
class TSelectItem;

// A node of a batch report as the form binds to it.
class IStatPrmBatchNode
{
public:
    virtual ~IStatPrmBatchNode() = default;
    virtual const TStatReport *NodeReport() const = 0;
    virtual TDBCache *NodeCache() const = 0;
    virtual TDBRequest *NodeTargetRequest() const = 0;
    virtual TDBRequest *NodeDefinitionRequest() const = 0;
    virtual TDataSet *NodeFilters() const = 0;
};

// A batch report as the form binds to it: its own header and its nodes.
class IStatPrmBatchReport
{
public:
    virtual ~IStatPrmBatchReport() = default;
    virtual const TStatReport *BatchHeader() const = 0;
    virtual int NodeCount() const = 0;
    virtual IStatPrmBatchNode *Node(int Index) const = 0;
};

// ---- the settings file and the saved-set folder of a binding
// A filter context code as a folder name: " * / : < > ? \ | become "_".
QString StatPrmSubFolderName(const QString &ContextCode);
// The settings file for the candidate name: a shared report (not run from
// a document list) keeps a private copy, made once from the candidate, in
// the private report folder (+ "BATCHES\" for a batch); else a sub-folder
// (created) beside the candidate when one is named; else the candidate.
QString StatPrmSettingsFile(const TStatReport &Report, const QString &Candidate, const QString &SubFolder);
// The saved-set folder for the candidate: a shared report's sets lie in the
// shared report folder + "SAV\" (+ "BATCHES\" or "REPORTS\" unless run
// from a document list); the sub-folder, when named, below it.  Created.
QString StatPrmSavedSetFolder(const TStatReport &Report, const QString &Candidate, const QString &SubFolder);
// The candidates of a batch: the private report folder + name + ".cfg";
// the shared report folder + "SAV\REPORTS\" for a shared batch, else the
// private models folder + "BATCHES\".
QString StatPrmBatchSettingsCandidate(const TStatReport &Report);
QString StatPrmBatchSetFolderCandidate(const TStatReport &Report);

// The pixel metrics of the row layout.
struct TStatPrmMetrics {
    int ValueWidth = 310, HalfValueWidth = 146, LookupWidth = 334;
    int ComposedColumn = 611, RightEdge = 660;
    int TitleLeft = 8, ValueColumn = 300;
    // The active-filter button's width that shifts the titles.
    int ActiveFilterShift = 0;
};
TStatPrmMetrics StatPrmMetrics(bool ShowColumns, bool ShowGroups);

// The host hooks; each is called only when set.
struct TStatPrmHooks {
    std::function<void(TDBRequest *Target)> RequestPrepared;
    std::function<void(TDBRequest *Request, const QString &ReportFile)> BeforeOpen;
    std::function<void(const QString &Title, int Owner)> ParamsChanged;
    std::function<void(TFieldProps *Field, TDataSet *CheckList, const QString &Key)> ValueListToggled;
    std::function<void(TDBLookup *Lookup, TDBCache *Cache)> LookupChanged;
    std::function<void(class TfStatPrm *Form)> RowsBuilt;
    std::function<bool(TStatFilterRows &Rows)> CollectActiveFilters;
    std::function<void(TDBRequest *Update)> UpdateRequestPrepared;
    std::function<void(QString &Text)> EmptyFilterText;
    std::function<void(TFieldProps *Field, QString &Filter)> CheckListFilter;
    std::function<void(TDataSet *Filters)> CheckListFiltered;
};

class TfStatPrm : public TorvCustomForm,
                  public IDocParamsForm,
                  public IStatFilterRowsWindow,
                  public IStatFilterRowControls
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfStatPrm, TorvCustomForm)
public:
    explicit TfStatPrm(QWidget *Owner = nullptr);
    ~TfStatPrm() override;

    // ---- components
    // The tool-bar panel, the initialisation panel and the two filter
    // boxes move into the host's windows and may go with them.
    QPointer<QFrame> pToolBar;
    QToolBar *ToolBar1;
    QToolButton *tbSaveParams, *tbLoadParams, *tbClear, *tbDelParams;
    QMenu *mParams, *mDelParams;
    QFrame *pTop, *p1, *pWarn;
    QLabel *Label2;
    QPlainTextEdit *Memo1;
    QPointer<QFrame> pInit;
    QCheckBox *cbInit;
    QScrollArea *SB;
    QFrame *p2;
    QLabel *Label3;
    QPointer<QGroupBox> gbComposed, gbSQL;
    QTableWidget *gComp;
    QToolButton *sbComp, *tbManFlt;
    QPlainTextEdit *fManFlt;
    // The saved manual and composed filters: save, load (menu), delete
    // (menu; the composed one also deletes the current line).
    QToolButton *tbSaveManFlt, *tbLoadManFlt, *tbDelManFlt;
    QToolButton *tbSaveCompFlt, *tbLoadCompFlt, *tbDelCompFlt;
    QMenu *mManFlt, *mDelManFlt, *mCompFlt, *mDelCompFlt;
    QAction *Delete1, *Clear1, *N1;
    // The insert-field menu of the manual filter (its button's drop-down
    // and the box's context menu): the tables of the report file's TABLES
    // section that the definition joins, each with its fields.
    QToolButton *tbInsFld;
    QMenu *mTables;
    QFrame *pBottom;
    QPushButton *bOk, *bCancel;
    QCheckBox *cbSave;
    QListWidget *OPTitleList, *MemoOpList, *OPValList;
    QToolButton *SB1, *sbSplit, *sbAF;
    QLabel *LTest, *LRepSize;
    TDataSource *DSValues;

    // ---- binding
    // Binds to Source (TDBDocForm, TfStatQuery, IStatPrmBatchNode or
    // IStatPrmBatchReport) and builds the rows into Container (a scroll
    // area gets them in its widget).  Another source raises "TfStatpParams
    // error: can not install controller - unrecognized request source.".
    void Bind(QObject *Source, QWidget *Container);
    TStatReport *GetStatReport() const;
    TDataSet *GetFiltersTable() const;
    TDBCache *ResultCache() const { return cache_; }
    TDBRequest *TargetRequest() const { return target_; }
    TDBRequest *DefinitionRequest() const { return definition_; }
    QObject *Source() const { return source_; }
    QString SettingsFile() const { return settingsFile_; }
    QString SavedSetFolder() const { return sets_.Folder; }
    QString SubFolderName() const { return subFolder_; }
    bool HasFilters() const { return hasFilters_; }
    TfrmStatAppPrm *RunParameterFrame() const { return frame_; }
    int FrameHeight() const { return frameHeight_; }
    TStatParamSets &ParamSets() { return sets_; }
    TStatPrmHooks Hooks;
    // A drill-down run's active filters: Fill offers them, and each offer
    // with a field is added to the rows (sets CollectActiveFilters).
    void SetDrilldownFill(const TDrilldownFillParams &Fill);
    // The form's own request and cache (the designer's runs).
    TDBRequest *ReportRequest;
    TDBCache *ReportCache;

    // ---- rows
    void BuildFilterRows(TDBRequest *Request, TDataSet *Filters, QObject *Container) override;
    TStatFilterRows &Rows() override { return rows_; }
    const TStatPrmMetrics &Metrics() const { return metrics_; }
    // The controls built for a row (none when not placed); they stand in
    // the host's container and go when it goes.
    struct TRowControls {
        QPointer<QLabel> Title;
        QPointer<QComboBox> Operator;
        QPointer<QWidget> Value1, Value2;
        // The inner edits of date and duration drop-downs.
        QPointer<QWidget> Inner1, Inner2;
        QPointer<QLabel> Dots;
        QPointer<QToolButton> Split, Composed, ActiveFilter;
        // The active filters chosen for the first and second value.
        QPointer<QComboBox> ActiveFilterList1, ActiveFilterList2;
        QPointer<TDBLookup> Lookup;
        QPointer<QTableWidget> CheckList;
        QPointer<QGroupBox> Box;
    };
    const TRowControls *RowControls(int FilterId) const;
    // Where a value control stands (an edit with a side button: its edit
    // part and the button).
    static QRect ControlRect(const QWidget *Control);
    // The widget that holds the rows (the container or its scroll widget).
    QWidget *RowsParent() const { return rowsParent_; }
    QWidget *FirstControl() const { return firstControl_; }
    // Closes the result cache (a batch's bound cache, else ReportCache).
    void ParamsChanged();
    QString GetParamFormCfgFile() const { return settingsFile_; }
    // Fills Menu with one item per saved set ("NAME - [owner]", sorted).
    void FillSavedParamSetMenu(QMenu *Menu, const std::function<void(int Index)> &Handler, bool ForDelete = false);

    // ---- IStatParamsForm / IDocParamsForm
    void DockParamToolbar(QToolBar *Bar, int Position) override;
    QString GetOwnerCaption(int OwnerId) override;
    void ApplyFilters() override;
    void SaveParamSetAs() override;
    void SaveDefaultModel(const QString &Name) override;
    void EditInputOrder() override;
    void RefreshActiveFilters() override;
    void FocusFirstParam() override;
    QString GetReport() override;
    QString DefaultSetName() const override { return sets_.DefaultName; }
    void SetDefaultSetName(const QString &Name) override { sets_.DefaultName = Name; }
    int DefaultSetOwner() const override { return sets_.DefaultOwner; }
    TDBCache *DataSet() override { return cache_; }
    void SetSaveHandler(const std::function<void()> &Handler) override { saveHandler_ = Handler; }
    void SetParamSetLoadedHandler(const std::function<void(const QString &, int)> &Handler) override
    {
        loadedHandler_ = Handler;
    }
    void BindList(TDBListForm *List, QWidget *Panel) override;
    void BuildFieldMenu(const QString &DocumentFile) override;
    void SetChangeHandler(const std::function<void()> &Handler) override { changeHandler_ = Handler; }
    void SetConditionCopier(const std::function<void(TDBRequest *Target)> &Copier) override { copier_ = Copier; }
    void SetCaptionText(const QString &Text) override;
    void SetDrilldownValues(const std::function<void(TDrilldownReportRunParams &)> &Callback,
                            const TDrilldownReportRunParams &Params) override;
    bool HasParams() override;
    bool HasDefaultParamSet() override { return sets_.HasDefaultParamSet(); }
    void ApplySavedParamSet(const QString &Name) override;
    void ListSavedParamSets() override { sets_.RefreshSavedParamSets(false); }
    void FillSavedParamSetMenu(QMenu *Menu, const std::function<void(QAction *Item)> &Handler) override;
    bool TemplatesActive() override { return !sets_.Sets.isEmpty(); }
    int TemplateCount() override { return int(sets_.Sets.size()); }
    bool FirstOpen() const override { return firstOpen_; }
    void SetFirstOpen(bool Value) override { firstOpen_ = Value; }
    void SearchLookupParams() override { rows_.RefreshLookupParams(); }
    void WriteFilters(TDBRequest *Request) override;
    QWidget *Widget() override { return this; }

    // ---- update queries (statprm_update.cpp)
    // One row per updatable field of the report's update table.
    enum TUpdateKind { ukBoolean, ukLookupKeys, ukOther };
    struct TUpdateRow {
        QString Field, Title;
        TFieldProps *Props = nullptr;
        TUpdateKind Kind = ukOther;
        bool Required = false;
        // The table the column links to (a lookup row), else empty.
        QString LinkedTable;
        // ukLookupKeys: the keys of the column's value list.
        QStringList Keys;
        // The expression select items offered, by alias.
        QStringList ExpressionAliases;
        QPointer<QLabel> TitleLabel;
        QPointer<QComboBox> Operator, Expression;
        QPointer<QWidget> Value;
    };
    // Prepares and shows the form modally for an update query; true when
    // Execute changed the rows.
    bool ExecuteUpdateDialog();
    // What ExecuteUpdateDialog does before showing: the filters written into
    // the target request, the description (blue, or "Whole table" in red),
    // the caption and the update rows; false when there is no row.
    bool PrepareUpdateDialog();
    // Builds the update rows once (later calls put the record into edit).
    void BuildUpdateParams();
    // Applies row i's operator to its controls; for a row of the third kind
    // the operator's code (0 value, 1 expression, 2 clear), else the index.
    int RefreshUpdateRow(int Index);
    void UpdOperBoxClick(int Index, int Item);
    // Execute: the update request made from the target request and run on
    // the update table; raises the form's errors with nothing written.
    void bOkClick();
    // The update record written to the settings file (FormDestroy) and the
    // closing rule (FormClose): posted with OK and "Save setting", else
    // cancelled.
    void WriteUpdateSettings();
    void CloseUpdateRecord(bool Ok);
    const QList<TUpdateRow> &UpdateRows() const { return updateRows_; }
    TOrvClientDataSet *UpdateValues() const { return update_.get(); }
    TDBRequest *UpdateRequest;
    TDataSource *DSUpdate;
    // The insufficient-rights dialog of an update the user may not run (none
    // set: ShowRightsError).
    using TRightsErrorDialog = std::function<void(const QString &Right)>;
    static TRightsErrorDialog &RightsErrorDialog();

    // ---- handlers
    // The own cache's fields take the select items' titles (automatic
    // fields) and the display width cap of the settings.
    void ReportCacheBeforeOpen();
    // Once the load made the fields: the enabled select items' titles and
    // the display width cap.
    void ReportCacheAfterOpen();
    void OperBoxClick(int FilterId, int Index);
    // The first drop-down of a value box filled from the database (Tag
    // -FILTER_ID) lists the distinct values of the row's column as the
    // report reads them, and gives the row's other box the same list.
    void DBComboBoxDropDown(QComboBox *Box);
    void sbSplitClick(int FilterId, bool Down);
    void tbClearClick();

    // ---- manual and composed filters (statprm_filters.cpp)
    // The row's value as one more line of the composed filter (nothing for
    // a null test of an optional row or without a value); the row's values
    // are then cleared.  A row without operator box raises "Wrong operation
    // control".
    void SB1Click(int FilterId);
    void ShowComposedFilter(bool Show);
    // The saved filters' buttons and menus after the settings file changed.
    void RefreshSavedFilterLists();
    // The grid shows the composed lines (first lines of a row and later
    // ones in their colours; the connective editable on later lines).
    void RefreshComposedGrid();
    void FitComposedGrid();
    // The current line deleted (a first line hands its captions to the
    // next line of its row), or all lines.
    void Delete1Click();
    void Clear1Click();
    void tbSaveManFltClick();
    void tbSaveCompFltClick();
    void LoadSavedFilter(bool Composed, int Number);
    void DeleteSavedFilter(bool Composed, int Number);
    // The name dialog of a save (none set: AskSaveFilterName): the names
    // saved, the proposal in and the chosen name out; false on Cancel.
    using TSaveFilterNameDialog = std::function<bool(const TStrings &Names, QString &Name)>;
    static TSaveFilterNameDialog &SaveFilterNameDialog();

    // ---- active-filter buttons (statprm_filters.cpp)
    // The button of a row clicked (Down: its new state): a range row, or a
    // row without exactly one candidate, gets the menu (ActiveFilterMenu);
    // a plain row with one candidate takes it at once; raising the button
    // of a plain row releases its lists.
    void sbAFClick(int FilterId, bool Down);
    // The menu of the last click (a plain row: the candidates; a range
    // row: "От..." and "До..." with the candidates and "Отключить", and
    // "Отключить" for both), popped up at the button.
    QMenu *ActiveFilterMenu() const { return afMenu_; }
    // The candidate titled Title into the row's list List (1 or 2); the
    // list List (-1: both) and its value cleared.
    void SetAF(int FilterId, int List, const QString &Title);
    void ClearAF(int FilterId, int List);
    // The lookup of a group row includes unless its operator box shows
    // "Excluding".
    bool LookupIncludes(int FilterId) const;

    // Process-wide: the class registered as the run-parameter frame, as
    // the kernel holds it (none: no frame).
    static TfrmStatAppPrm *CreateRegisteredFrame(QWidget *Owner);
    // The dialogs the form opens (none set: the save-as dialog TfStatSaveAs,
    // the input-order dialog TfStatInput and the run question, modal).  Each answers
    // true on OK with the user's choice in its out arguments.
    using TSaveAsDialog = std::function<bool(const TStatSaveAsData &Data, TStatSaveAsResult &Result)>;
    using TInputOrderDialog =
        std::function<bool(TDataSet *Filters, QStringList &Order, bool &Groups, bool &Columns)>;
    static TSaveAsDialog &SaveAsDialog();
    static TInputOrderDialog &InputOrderDialog();
    // The row-limit question before a run (none set: ShowRunOptions).
    using TRunOptionsDialog = std::function<bool(TStatRunOptions &Options)>;
    static TRunOptionsDialog &RunOptionsDialog();

protected:
    void FormCreate() override;
    // IStatFilterRowControls
    void OperatorChanged(int FilterId, int Index) override;
    void CheckListChanged(int FilterId) override;
    void LookupKeysChanged(int FilterId) override;
    void ClearManualFilter() override;
    void ClearComposedFilter() override;
    void ClearRunParameters() override;

private:
    friend class TfStatPrmLayout;
    void resolveSource(QObject *Source);
    // The select items' titles (with Titles) and the width cap on the own
    // cache's fields.
    void titleResultFields(bool Titles);
    void placeFrame(QWidget *Container);
    void buildRows();
    void freeRowControls();
    void buildRowControls(QWidget *Parent, int Top, int TitleLeft, int ValueColumn, int ComposedColumn, int Indent,
                          int &Height);
    void bindValueControls();
    void applyOperatorState(int FilterId, bool ByUser = false);
    // The row's state takes the keys its lookup holds.
    void storeLookupKeys(int FilterId);
    void sizeOwner();
    void makeFilterButtons();
    void fillSavedFilterMenu(QMenu *Menu, bool Composed, bool Delete);
    bool saveFilterAs(bool Composed);
    void buildFieldMenu(const QString &ReportFile);
    void makeActiveFilterLists(TRowControls &C, int ValueColumn, int Top, int Indent);
    void syncActiveFilterControls(int FilterId);
    void updateToolButtons();
    QFont titleFont() const;

    void layoutUpdateDialog();
    TSelectItem *updateExpression(const TUpdateRow &Row) const;
    std::unique_ptr<TOrvClientDataSet> update_;
    QList<TUpdateRow> updateRows_;
    bool updateBuilt_ = false;
    int updateValueColumn_ = 0, updateHeight_ = 0;

    TStatFilterRows rows_;
    TStatParamSets sets_;
    std::unique_ptr<TStatReport> report_;
    QPointer<QObject> source_;
    TDBCache *cache_ = nullptr;
    TDBRequest *target_ = nullptr;
    TDBRequest *definition_ = nullptr;
    TDataSet *filters_ = nullptr;
    TDBAccess *access_ = nullptr;
    QString settingsFile_, subFolder_;
    QStringList definitionOrder_;
    QPointer<TfrmStatAppPrm> frame_;
    QPointer<QWidget> framePanel_;
    int frameHeight_ = 0;
    bool hasFilters_ = false;
    bool batchSource_ = false;
    bool firstOpen_ = false;
    QPointer<QWidget> container_;
    QPointer<QWidget> rowsParent_;
    QPointer<QWidget> firstControl_;
    TStatPrmMetrics metrics_;
    QHash<int, TRowControls> controls_;
    // Row controls the form made (a parent of others may go first).
    QList<QPointer<QObject>> rowObjects_;
    QList<std::pair<QWidget *, QString>> pendingBindings_;
    int lookupCounter_ = 0;
    std::function<void()> saveHandler_, changeHandler_;
    std::function<void(const QString &, int)> loadedHandler_;
    std::function<void(TDBRequest *)> copier_;
    QString captionText_;
    QPointer<QMenu> afMenu_;
};

// Marks in the host box the titles of required rows without a value: every
// label navy first, then the first label of each such row's title red.
void PlaceRequiredParamControls(QWidget *HostForm, QScrollArea *HostBox, IStatParamsForm *Form);
// The parameter that stands for the current selection of a table's list.
QString CurrentSelectionParamName(const QString &TableName);
