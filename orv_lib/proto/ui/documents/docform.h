#pragma once
// TDBDocForm: the list of a document.  Its data module (TDBData) is loaded
// from a document definition whose rows a query with parameters selects;
// beside the grid's own filter the list carries the query's parameter form
// with its saved parameter sets ("templates") inside the filter window
// (TDBFilter), so a document opens straight away with its default set or
// with the filter window first.  Options decide what an empty result does
// (accept it, ask, or offer the filter again).
//
// The same class is the chooser of a lookup control: PrepareLookupSource
// gives a lookup its data from a document (one module per lookup key,
// shared), ChooseByLookup lets the user pick rows in a modal document list
// (on a duplicate module when the shared one is in use).  The chooser's
// Enter chooses, Insert marks in multiple choice, Escape closes.
//
// External prints are report items the host program registers for every
// document list (TExtPrint); a print gets the marked rows in CExtPrint.
// The patient actions of a list go to the host program: the patient
// record (message 6024) and the schedule (6053) through the main form's
// PostToClientMain, the treatment plans and the patient-info button
// through DocFormHostHooks(); while the host registers none the actions
// stay hidden.

#include "orv_lib/proto/ui/gridoperator/filterpickers.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class IDocParamsForm;
class IDrilldownReportRunner;
class TClientDataSet;
class TDBFilter;
class TField;
class TDBDocForm;

// ------------------------------------------------------------ external prints

// An external print: a report item the host offers on document lists.
class TExtPrint
{
public:
    using TPrintHandler = std::function<void(TDataSet *DataSet, bool Preview)>;
    // Called with the list's cache: whether the print applies to the list.
    using TFilterHandler = std::function<bool(TDBCache *Cache, TExtPrint *Print)>;
    TPrintHandler PrintHandler;
    TFilterHandler FilterHandler;
    QString Caption;
    // Comma list of the columns handed over.
    QString FieldNames;
    // An optional tool button runs this one like PrintHandler.
    TPrintHandler ButtonHandler;
    // 0 or less: image 39.
    int ImageIndex = 0;
    QString Hint;
    // The index of its item in a list's report viewer (-1: not offered).
    int ItemIndex = -1;
};

// An owning list of external prints (null entries allowed).
class TExtPrintList
{
public:
    TExtPrintList() = default;
    TExtPrintList(const TExtPrintList &) = delete;
    TExtPrintList &operator=(const TExtPrintList &) = delete;
    void Clear() { items_.clear(); }
    // Replaces the content by copies (null entries stay null).
    void Assign(const TExtPrintList &Other);
    void Add(std::unique_ptr<TExtPrint> Print) { items_.push_back(std::move(Print)); }
    int Count() const { return int(items_.size()); }
    TExtPrint *Item(int Index) const { return items_[size_t(Index)].get(); }
    // The first print whose ItemIndex is N, else nullptr.
    TExtPrint *FindByItemIndex(int N) const;

private:
    std::vector<std::unique_ptr<TExtPrint>> items_;
};

// The process-wide external prints (empty until the host fills it).
TExtPrintList &ExternalPrints();

// ------------------------------------------------------------ lookups

// A lookup registration of the host: a table's chooser class and document.
struct TDBLookupRegData {
    QString TableName;
    TOrvClass FormClass = nullptr;
    QString DocumentName;
};

class TDBLookupRegDataList
{
public:
    void Add(const QString &TableName, TOrvClass FormClass, const QString &DocumentName);
    // Table names ignore case; nullptr when none.
    const TDBLookupRegData *Find(const QString &TableName) const;
    int Count() const { return int(items_.size()); }
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TDBLookupRegData>> items_;
};
TDBLookupRegDataList &GetLookupRegistrations();

// The document of a table's lookup: the registration's document, else the
// table's line in section [Lookups] of "Lookups.map" of the shared
// statistic report folder (empty when none).
QString LookupDocumentFor(const QString &TableName);
// Gives a lookup its data from a document (see the unit's notes); false
// when the lookup is left without data.
bool PrepareLookupSource(TDBLookupCore *Lookup, const QString &DocFileName, QString &TableName,
                         bool RaiseOnMissing);
// The modal document chooser of a lookup; true when the user chose.
bool ChooseByLookup(TDBLookup *Lookup, const QString &SearchText);
// The document modules of the lookups, by lookup key (for the curious).
TDBData *FindLookupDataModule(const QString &Key);
// Frees the lookups' document modules.
void FreeLookupDataModules();

// The window class a chooser for the table is made of when nothing else is
// given and a link of the table is marked as folders tree (registered by
// the tree chooser's unit; nullptr: none).
TOrvClass &FoldersTreeChooserClass();

// The client program's hooks of the document lists (TDocFormHostHooks)
// are in hosthooks.h.

// ------------------------------------------------------------ the list

class TDBDocForm : public TDBListForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TDBDocForm, TDBListForm)
public:
    explicit TDBDocForm(QWidget *Owner = nullptr);
    ~TDBDocForm() override;

    // ---- options
    // 0 accept an empty result, 1 ask whether to continue, 2 say it is
    // empty and offer the filter again.
    int EmptyResultMode = 0;
    bool SkipDefaultParamSet = false;
    bool ReloadRowsOnSave = false;
    bool SkipSavedParamSets = false;
    // External prints are not offered on this list.
    bool NoExternalPrints = false;

    // ---- fields
    TDBLookup *Lookup() const { return lookup_; }
    bool IsChooser() const { return lookup_ != nullptr; }
    bool IsLookupChooser() const override { return IsChooser(); }
    TDBFilter *FilterForm() const { return filter_; }
    // Gives the list its filter form before its data are prepared.
    void SetFilterForm(TDBFilter *Filter);
    IDocParamsForm *ParamsForm() const { return params_.get(); }
    TDBRequest *ConditionRequest() const { return condition_; }
    const TExtPrintList &ExtPrints() const { return extPrints_; }
    QStringList ChosenKeys;
    TClientDataSet *CExtPrint;
    TDBRequest *RUpd, *RSave;

    // ---- components
    TToolButton *tbSyn, *tbPatDoc, *btnPatInfo, *btnCreatePatPlan, *tbOpenPlan;
    QMenu *pmCreatePatPlan, *mSQLFilter, *MT, *mTempl, *mFilter1, *mSearchFields1;
    QAction *miAutoActivatePlan, *mQuery, *mTemplItem, *mFilter1Item, *pmFilterEdit1, *pmFilterOff1, *pmFilterOn1,
        *pmFilterDel1, *N3, *mSearchFields1Item, *mgQuery, *mgTempl, *N2, *mgClear, *mS3;
    QWidget *pCustom, *LookupToolPanel;
    QLabel *lTempl, *lSearch;
    QComboBox *cbTempl, *cbSearchFields;
    TLC *LCCommon;

    // ---- overrides
    void SetCache(TDBCache *Cache) override;
    void UpdateFilterState() override;
    void ReloadData() override;
    void LocalizeControls() override;
    void ReloadKeepingPosition(bool ReopenWhole) override;
    void AfterCacheOpen() override;
    void GridDoubleClicked(QObject *Sender) override;
    bool CanReload() override;
    bool CanView() override;
    bool IsAccessDenied(TDBCache *Cache) override;
    void RegisterActiveFilters() override;
    void UpdateControls() override;
    // The select-all items only where several rows may be chosen.
    void UpdateGridMenu() override;
    bool InitData() override;
    void AfterCreateHook() override {}
    QString GetSettingsKey() const override;
    // The key preview: Ctrl+Q runs the query; the chooser's keys.
    void KeyDown(QWidget *Control, int &Key, Qt::KeyboardModifiers Modifiers) override;
    void ReadIniSettings(TIniFileFake *Ini, const QString &Section) override;
    void WriteIniSettings(TIniFileFake *Ini, const QString &Section) override;

    // ---- virtual operations
    virtual bool IsNotReloadingAll() { return ReloadMode != 2; }
    virtual void CollectChosenKeys();
    // True when the key was taken.
    virtual bool LookupKeyDown(int Key, Qt::KeyboardModifiers Shift);
    virtual void AfterQueryHook() {}
    virtual TDBDocForm *SetDocumentRequest(TDBRequest *) { return this; }
    virtual void ParamsChangedHook() {}
    virtual void AfterFormsHook() {}
    virtual void BeforeFirstFilterHook() {}
    virtual void SetupChooser();
    virtual void AfterMarkKeyHook() {}
    virtual void ChooseRecord(QObject *Grid);
    virtual void ShowChooserButtons();
    virtual void SetupPatientInfoButton();
    virtual void UpdateTemplateMenus();
    virtual bool SetPatientCardEnabled(bool Enabled);
    virtual QString GetFilterContextCode();
    virtual void RebindGridOperator() {}

    // ---- operations
    // The query through the filter window (Ctrl+Q).
    void RunQuery();
    void RebuildTemplateMenus();
    void ApplyTemplate(QAction *Item);
    // Loads the data; with an empty result asks as EmptyResultMode says.
    bool LoadWithEmptyCheck();
    bool AskContinueEmpty();
    void FillExtPrintDataSet(const QString &FieldNames);
    void EnsureMarkerColumn();
    // The chooser: shows the list modally; true when the user chose.
    bool ShowChooser(const QString &SearchText);
    // The patient key of the current row (0 when none).
    int CurrentPatientKey();
    // The drill-down of the current column (Ctrl+double click).
    void RunDrilldown();
    bool DrilldownRunning() const { return drilldownRunning_; }
    // The external print buttons and items of the list (after the first
    // show).
    void AddExternalPrints();

    // ---- handlers
    void tbPatDocClick();
    void tbOpenPlanClick();
    void btnCreatePatPlanClick();
    void tbNewClick();
    void tbConfigClick();
    void cbTemplClick();
    void cbSearchFieldsClick();
    void ExtPrintButtonClick(QAction *Button);
    void ReportViewerReportRun2(TReportViewer *Viewer, int Index, bool &Handled);
    // The message 1026 (user message 2).
    void HandleUserMessage(int Message) override;

    // The process-wide current lookup (taken by a list made while it is
    // set).
    static TDBLookup *&CurrentLookup();

protected:
    void FormCreate() override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void createDocComponents();
    void loadUnderWait(const std::function<void()> &Load);
    // The cache opened once without rows (the filter window shows its
    // fields).
    void loadStructure();
    void applyEditMasks();
    void boldDrilldownColumns();
    void updatePatientActions();
    QString keyFieldName(int Index) const;
    int intValue(const QString &FieldName);
    void openData();
    void locateChosenKeys();
    void restoreCustomPanel();

    QPointer<TDBLookup> lookup_;
    QPointer<TDBFilter> filter_;
    bool ownsFilter_ = false;
    std::unique_ptr<IDocParamsForm> params_;
    std::unique_ptr<IDrilldownReportRunner> runner_;
    TDBRequest *condition_;
    TExtPrintList extPrints_;
    bool shownOnce_ = false;
    bool extPrintsOffered_ = false;
    bool chooserSetUp_ = false;
    bool drilldownRunning_ = false;
    bool forwardingKey_ = false;
    bool resetPacketSize_ = false;
    QAction *btnOk_ = nullptr, *btnCancel_ = nullptr;
    QPointer<QAction> extButton_;
    QPointer<QWidget> customPanel_;
    QPointer<QWidget> customParent_;
    TReportViewerRunEvent previousRun_;
    QList<QAction *> templCopies_;
};

// Registers the class and the lookup hooks (called once at start-up).
void InstallDocForm();
