#pragma once
// TDBEditForm: the record editor every editor of the framework derives
// from.  One window shows and edits one record of one table, in one of
// three modes named by data set states: view (dsBrowse), edit (dsEdit) and
// insert (dsInsert).  The mode decides which tool bar is shown, whether the
// record controls are read-only, whether the record is locked in BLOCK
// (only for the tables of LockableTables()) and what the caption says.
//
// Saving runs a fixed chain: the accept event of Editor, the base form's
// save hook, the required fields, the detail caches, the post of the
// record cache in one transaction (StartApplyHook when it began, the record
// written, MyBeforeCommit with the details' changes, commit;
// CommitFailedHook after a rollback), AfterPost and AfterSaveHook.
//
// An editor opened from a list follows it: Prior/Next walk the list's rows,
// and the list is told after saves and on close.  The request to the list
// to open another editor for a row is a queued call; the deferred Cancel is
// the message ClickButtonMessage the editor posts itself with the button.
//
// Keys, the read-only walk, lookup lists, window settings, docking and the
// additional-fields panel are in editform_keys.cpp (editcontrols.h,
// dbeditsticker.h).

#include "orv_lib/proto/ui/grid/gridstate.h"
#include "orv_lib/proto/ui/panels/editorlist.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"
#include "orv_lib/proto/ui/panels/withgloss.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/data/fields.h"

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class TCfgImageList;
class TDBEditStickerForm;
class TDBLookup;
class TDBLookupComboBox;
class TLC;
class TColumn;
class QScrollArea;
class QToolBar;
class TDataSet;
class TDataSource;
class TDBCache;
class TDBEditor;
class TDBRequest;
class TDbEvents;
class TToolButton;
class TfRun;
class TReportViewer;
class TExprExecutor;
class TExprsOfContent;

// The mode the last editor switched to (dsInactive before any).
TDataSetState CurrentEditorMode();

// The VAT calculator attached to an editor: refreshed after every mode
// switch.
class IEditorVatCalculator
{
public:
    virtual ~IEditorVatCalculator() = default;
    virtual void Refresh() = 0;
};

// The rich-text controls of the messaging subsystem as the editors see
// them: which of a form's controls are rich-text views and how they are
// bound to a data source (detached while the editor steps to another
// record).  Empty: memos are the only text controls detached.
struct TEditorRichTextHooks {
    std::function<bool(QWidget *Control)> IsRichText;
    std::function<TDataSource *(QWidget *Control)> DataSource;
    std::function<void(QWidget *Control, TDataSource *Source)> SetDataSource;
};
TEditorRichTextHooks &EditorRichTextHooks();

// The event formulas editor the editors open from their window menu: true
// when it closed with OK (the editor then stores the formulas).  Empty:
// the menu item does nothing.
using TEventFormulasEditor = std::function<bool(TExprsOfContent *Formulas, QWidget *Owner)>;
TEventFormulasEditor &EventFormulasEditorHook();
// The window switcher Ctrl+Tab shows from an editor whose left panel (the
// list menu) is visible; set by the window switcher's unit.  True when it
// showed the switcher; false without a switcher window or while one shows
// (it steps on its own keys).  Empty: none.
std::function<bool(QWidget *Form)> &EditorWindowSwitcherHook();

// The minimum number of logged detail rows above which a save shows the
// wait window.
constexpr int DetailWaitThreshold = 10;
// The number of marked detail rows above which deleting them shows the wait
// window.
constexpr int MarkedDeleteWaitThreshold = 30;

class TDBEditForm : public TWithGlossForm, public IGridPropsEditForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TDBEditForm, TWithGlossForm)
public:
    explicit TDBEditForm(QWidget *Owner = nullptr);
    ~TDBEditForm() override;

    // Opens the record Id in Mode (0 for a new record); List is the calling
    // list (nullptr: standalone, Prior/Next then follow Navigation, whose
    // cache the editor shares when SharesListCache is set).
    void OpenRecord(TDataSetState NewMode, int Id, IRecordEditorList *List = nullptr, TDataSet *Navigation = nullptr);

    // ---- virtual operations
    virtual void MyBeforeCommit(TDataSet *Param);
    virtual void CommitAndBrowse(bool Forward);
    virtual void OpenEmptyStructure();
    virtual void ClearFirstShowFlag() { TabCycleFlag = false; }
    virtual void SetControlReadOnly(QWidget *Control, bool ReadOnly);
    virtual void SetControlsReadOnly(bool ReadOnly);
    virtual void LocalizeControls();
    virtual void AdjustClientHeight();
    virtual void AfterPost();
    virtual bool SaveRecord();
    virtual void AfterSaveHook() {}
    virtual void CancelChanges();
    virtual void UpdateModeCaption();
    virtual bool CanCloseHook() { return true; }
    virtual void SetMode(TDataSetState NewMode);
    virtual void AfterOpenHook(int) {}
    virtual void StartApplyHook() {}
    virtual void CommitFailedHook() {}
    virtual void MoveToRecord(bool Forward);
    virtual int LockRecord(const QString &Table, int Id, const QString &Prefix, bool RaiseOnRefusal,
                           const QString &Description);
    virtual void UnlockRecord();
    virtual bool CheckRight(TDBCache *Cache, int Kind);
    virtual void BeforeShowHook() {}
    virtual bool CanSaveHook() { return true; }
    virtual bool CheckFieldRight(const QString &MasterLink, const QString &DetailLink, TDataSet *DataSet,
                                 TDataSet *Master);
    // The value of the record's field ACCEPTED.
    virtual bool IsAccepted();
    virtual void DataSetAfterPost(TDataSet *DataSet);
    virtual void AfterRecordScroll();
    virtual void BeforeCloseHook() {}
    virtual bool EditDetailCache(TDataSet *DataSet, bool ToBrowse);
    virtual bool GotoRecord(int Id);
    // Raises EDBKernelUserAbort on the first missing value of a required
    // field, after focusing its control (and, for a reference, the lookups
    // bound to it); the fields named in Exceptions are skipped.  A field is
    // required when its metadata says so and the cache writes it, or when
    // the form set the field's Tag to 1; a missing key of the cache is not
    // an error but drawn as a new key.  For a data set other than a cache
    // only the fields with Tag 1 are checked.
    virtual void CheckRequiredFields(TDataSet *DataSet, const QStringList &Exceptions);
    // The base form's hook ahead of the required fields.
    virtual void BeforeSaveHook() {}
    // Registers the data sets the formulas see ("Cache", "ListCache").
    virtual void RegisterExprDatasets(TExprExecutor *Executor);
    // Loads the formula set (from its settings parameter).
    virtual void LoadFormulas();
    virtual bool CanUseReportViewer(TReportViewer *) { return true; }
    // Marks the viewer as an editor's (its property "EditorViewer"), gives
    // it the main form's report links and builds its menu.
    virtual void SetupReportViewer(TReportViewer *Viewer);
    // A lookup combo without a list gets one: the field's value list, else
    // (bound to DS) the rows of the table its link points to; it drops
    // down one row more than the list has, at most 10.
    virtual void SetupLookupControl(TDBLookupComboBox *Combo);
    // Opens the record a lookup points to.
    virtual void OpenLookupTable(TDBLookup *Lookup);

    // ---- keys, controls and window settings
    // The key preview (Key 0: the key is dropped); see the key table in
    // the source.
    void FormKeyDown(QWidget *Control, int &Key, Qt::KeyboardModifiers Shift);
    void KeyDown(QWidget *Control, int &Key, Qt::KeyboardModifiers Modifiers) override;
    // The decimal key of float edits: the keypad's decimal key types the
    // locale's decimal separator.  Once per editor; an edit whose property
    // "OwnKeyHandlers" is true keeps its own key handling.
    void HookDecimalKeys();
    void DBEditKeyDown(QObject *Sender, int Key, Qt::KeyboardModifiers Shift);
    void DBEditKeyPress(QObject *Sender, QChar &Key);
    // Every TDBEdit of a multi-language field gets the field's maximum
    // length and the translation button.
    void SetupLangEdits();
    void SetupLinkLookup(TDBLookupComboBox *Combo);
    // Whether printing may go on (in insert mode: after the question and a
    // successful save of the record).
    bool ConfirmPrintSave();
    // The newest shown and enabled editor among Editors and their child
    // editors (nullptr: none).
    static TDBEditForm *FindActiveEditor(const QList<QPointer<TDBEditForm>> &Editors);
    void cbShowTitleClick();
    // The event formulas editor (window menu command 5228).
    void bEditExprsClick();
    void AddFormulaMenuItem();
    // The additional-fields windows of the dock factory.
    QList<TDBEditStickerForm *> Stickers() const;
    void RebindStickers();

    void RestoreSettings() override;
    void SaveSettings() override;
    void RegisterDockClasses() override;
    void InitSettingsNode() override;
    void CaptionButtonMenuPopup() override;
    void RestoreAndShow() override;
    // Docking lays its sides out below the tool bars.
    QWidget *GetDockHostControl() override { return pBody; }

    // The message an editor posts itself with a tool button to click.
    static constexpr int ClickButtonMessage = 1159;
    static constexpr int EditExprsCommand = 5228;

    // ---- other operations
    TField *FieldByName(const QString &Name) const;
    TDBCache *GetCurrentCache(TDataSetState ForMode) const;
    void BindCache(TDBCache *Cache);
    void SetRecordCaption(const QString &Text);
    // Links a detail cache to the record: its master becomes the record
    // cache, and a detail with cached updates gets the relays that put the
    // record into edit on its changes and give its new rows the record's
    // key (and check their required fields) before they are posted.
    void AddDetailCache(TDBCache *Cache);
    void HookDetailCache(TDBCache *Cache);
    // Gives a detail row without a master value the record's key (a new
    // record draws its key here, before it is saved itself).
    void CopyMasterKey(TDBCache *Detail);
    // The master of Source (its link master) and the field of Source that
    // holds the master's key.
    bool FindMasterCache(TDBCache *&Master, QString &LinkField, TDataSet *Source) const;
    // A new record takes the key of the record its list belongs to, the
    // master's values of the fields both show (the same field properties)
    // and, up the master chain, the values of references both tables have
    // to a third table where CheckFieldRight allows the pair.
    virtual void InheritMasterValues();
    // A detail's pending changes saved with the record (outside view mode;
    // the editor stays in its mode).
    virtual void EditDetail(TDBCache *Cache);
    // Deletes the detail's current row after the record question: a cached
    // detail in its change log (saved with the record), another on the
    // server at once after the record is saved.
    void DeleteDetailRecord(TDBCache *Cache);
    // Deletes the rows marked in a detail grid (one or none marked: the
    // current row, as DeleteDetailRecord); several after one question, with
    // the wait window above MarkedDeleteWaitThreshold keys.  DataSet: the
    // cache, else the grid's.
    void GridDeleteDetail(TCustomPowerDBGrid *Grid, TDataSet *DataSet = nullptr);
    // The wait window of the last GridDeleteDetail (nullptr: none needed).
    TfRun *LastDeleteWaitWindow() const { return deleteWaitWindow_; }
    // Locks the lookups of the record whose value the master of the
    // navigation data set fixes: the master link of each level of the
    // chain, a link of the record's table in which it is the parent, and a
    // reference shared with a master where CheckFieldRight allows it.
    void LockMasterLookups();
    // Collects (once) the caches of the form and of OwnedWindows whose
    // master is the record cache as its details; their grid operators get
    // the editor as owner form and EditDetail as their save hook.
    virtual void SetNavigationState(QList<TDBCache *> &Details);
    // Opens every detail for the current record again (CancelFirst: their
    // pending changes are dropped first).
    void ReopenDetails(bool CancelFirst);
    // Map links: the rows of a detail grid are mapped to the record through
    // a column named after the record's key and a MAP_ID column.  The
    // second table of DetailCache's request is joined (outer) on its master
    // fields and on the key of Cache's current record; DetailCache reopens
    // when the join changed.
    void OpenMapLink(TDBCache *Cache, TDBCache *DetailCache);
    // Maps every accepted row of DataSet to the record (Clear: unmaps it).
    virtual void UpdateMapLink(TDataSet *DataSet, bool Clear);
    virtual bool CanEditHook(TDataSet *, bool) { return true; }
    // A click on a cell of the key-named column of a map grid maps its row
    // to the record (the record draws its key first when it has none), or
    // unmaps a mapped row; the row is posted and the record counts as
    // changed.  Nothing in view mode or on a read-only grid.
    void MapRecord(TColumn *Column);
    // A map row about to be saved: with its key-named column set it gets a
    // key of its own when it has none (drawn under the name
    // GetMapCacheIDValuesKeyName gives) and is posted, Result 1; with the
    // column empty, Result 2.
    void RedirectMap(TDBCache *Cache, int &Result);
    // The cell colours of a map grid (its OnGetCellParams): the key-named
    // column and rows that are not highlighted get the window background.
    void GetMapCellParams(TCustomPowerDBGrid *Grid, const QString &FieldID, TColor &FontColor, TColor &BackColor,
                          QString &Text, bool Highlight);
    // The name new keys of a map row are drawn under: its table.
    virtual void GetMapCacheIDValuesKeyName(TDataSet *DataSet, QString &Name);
    TObject *GetMainDataSet() override;
    bool GlossaryEnabled() override { return false; }
    bool RefreshAroundCommand(bool Before, QVariant &State) override;

    // The button handlers.
    void tbNewClick();
    void tbNewOKClick();
    void tbNewCancelClick();
    void tbEditClick();
    void tbCancelClick();
    void tbCloseClick();
    void tbPriorClick();
    void tbNextClick();
    // The deferred Cancel (Esc while a control finishes its edit).
    void PostCancel();

    // ---- components
    QWidget *pTop, *pTool, *pLeft;
    QToolBar *ToolBarInsert, *ToolBarBrowse, *ToolBarMenu, *UserToolBar;
    TToolButton *tbNew, *tbNewOK, *tbNewCancel, *tbNewClose;
    TToolButton *tbPrior, *tbNext, *tbEdit, *tbCancel, *tbClose;
    // The calling list's main menu (in pLeft, shown when opened from a list).
    TToolButton *tbWindows = nullptr;
    QCheckBox *cbShowTitle;
    QToolBar *tbrDBEditPrint;
    TToolButton *tbDBEditPrint;
    TReportViewer *DBEditReportViewer;
    QScrollArea *pRecord;
    // The area below the tool bars (the docking sides and pRecord).
    QWidget *pBody;
    TCfgImageList *StickerIcons;
    TLC *StickerCaptions;
    QAction *EditExprsMenuItem = nullptr;
    QAction *SetupStickerMenuItem = nullptr;
    // The parent of the record controls inside pRecord.
    QWidget *RecordPanel;
    TDataSource *DS;
    TDBEditor *Editor;
    TDBCache *EditCache;
    TDBRequest *EditRequest;

    // ---- state
    TDataSetState Mode() const { return mode_; }
    TDBCache *CurrentCache() const;
    // The list the editor was opened from (nullptr: none, or closed).
    IRecordEditorList *CallerList() const { return dynamic_cast<IRecordEditorList *>(callerList_.data()); }
    TDataSet *NavigationDataSet() const { return navigation_; }
    const QList<TDBCache *> &DetailCaches() const { return detailCaches_; }
    int LockId() const { return lockId_; }
    bool Saved = false;
    bool RecordMoved = false;
    bool ReadOnlyRecord = false;
    bool EditDisabled = false;
    bool SkipRequiredCheck = false;
    bool ForceSaveQuery = false;
    bool InPlace = false;
    bool TabCycleFlag = false;
    bool DecimalKeyPending = false;
    bool DecimalKeysHooked = false;
    QStringList RequiredExceptions;
    QString RecordTitle;
    QString ViewCaptionFormat, InsertCaptionFormat, EditCaptionFormat;
    TDataSet *MasterDataSet = nullptr;
    bool RefreshListOnClose = false;
    bool PrintBarVisible = true;
    bool InsertAfterEdit = false;
    // The controls show the calling list's cache instead of EditCache (set
    // by a descendant before the record is opened).
    bool SharesListCache = false;
    TDBCache *ListCache() const;
    // The editor that opened this one as its child (nullptr: none), and the
    // children opened from this one.
    QPointer<TDBEditForm> ParentEditor;
    QList<QPointer<TDBEditForm>> ChildEditors;
    // Windows whose caches and grid operators take part in the detail
    // binding besides the form itself.
    QList<QPointer<QWidget>> OwnedWindows;
    // The grids of detail caches, each with its load flag: "1" once its
    // settings were read; below 1 (or not a number) they are read when its
    // detail first opens, a negative flag from the grid's own saved set, 0
    // from the set of the detail's table.  Empty unless a descendant fills
    // it.
    struct TDetailGridItem {
        QString Flag;
        QPointer<TCustomPowerDBGrid> Grid;
    };
    QList<TDetailGridItem> DetailGrids;
    IEditorVatCalculator *VATCalculator = nullptr;
    // The wait window of the last save with many detail rows (nullptr when
    // the save did not need one); kept until the next save.
    TfRun *LastWaitWindow() const { return waitWindow_; }
    // The key field of the record cache.
    QString KeyField() const;
    // The event formulas of the form, named after its class (kinds: 1 save
    // control, 2 mode change, 4 field availability).
    TExprsOfContent *Formulas() const { return formulas_.get(); }
    // Marks the field-availability formulas to run once the window is
    // shown (or the open finished).
    void SetFormulasDeferred() { formulasDeferred_ = true; }
    void RunDeferredFormulas();
    void FireFormulas(int Kind);

    // ---- IGridPropsEditForm
    bool TitleChecked() const override;
    void SetTitleChecked(bool Value) override;
    void BeforeCloseHook(TCustomPowerDBGrid *) override {}

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Answers whether the window may close (the close query).
    virtual bool CloseQuery();
    virtual void FormClose();

private:
    void focusFieldControls(TDataSet *DataSet, const QString &Field, bool Lookups);
    void prepareFormulas();
    void snapshotMemos();
    void openDetail(TDBCache *Detail);
    TDetailGridItem *detailGridOf(TDBCache *Detail);
    // Runs Work with the memo and rich-text controls of DS detached.
    void withTextControlsDetached(const std::function<void()> &Work);
    bool manageRecordLock(TDataSetState NewMode);
    bool checkModeRights(TDataSetState NewMode);
    void commitActiveControl();
    void setKeyParam(int Id);
    bool hasPendingChanges() const;
    void postDetails();
    void closeWaitWindow();
    void updateNavigationButtons(bool EditMode);
    void createComponents();
    void clickButton(TToolButton *Button);
    void postClick(TToolButton *Button);
    void setStickerTitleHandler();
    bool inDecimalResend_ = false;

    TDataSetState mode_ = dsInactive;
    QPointer<TDBCache> currentCache_;
    QList<TDBCache *> detailCaches_;
    // The calling list's window.
    QPointer<QWidget> callerList_;
    QPointer<TDataSet> navigation_;
    QPointer<TDBCache> listCache_;
    // The texts of the table's own memo fields when edit mode began in
    // place (name sorted).
    QMap<QString, QString> memoSnapshots_;
    int lockId_ = -1;
    bool noAutoEditOnStep_ = false;
    bool saveOnClose_ = false;
    bool closing_ = false;
    TfRun *waitWindow_ = nullptr;
    TfRun *deleteWaitWindow_ = nullptr;
    TDbEvents *events_;
    std::unique_ptr<TExprsOfContent> formulas_;
    std::unique_ptr<TExprExecutor> executor_;
    bool formulasDeferred_ = false;
};

// Registers the class with the form factory (start-up).
void InstallDBEditForm();
