#pragma once
// TDBListForm: the configurable list window.  A tool bar, a search panel, a
// data grid driven by a grid operator and a status bar, over the level
// caches of one document data module (TDBData).  It binds a cache, counts
// its rows on the server (select count(*) CNT ...), loads it in packets
// with "load more" and "load all", reloads it keeping the current row and
// the marked rows, and tells a row change 250 ms after the last move.
//
// The window posts two requests to itself: after showing (focus the first
// search field, then CustomMessageHook once) and the View command for an
// editor that hands its record back; both are queued calls
// (QMetaObject::invokeMethod with Qt::QueuedConnection) here.
//
// What the list asks of the program's main form (the document being
// opened, the main menu, table rights) goes through IListMainForm
// (hosthooks.h); what its record editors ask of it through
// IRecordEditorList (editorlist.h); the
// report menu through TReportViewer; the export formats menu through the
// export hook the report library registers (no hook: no export button).

#include "orv_lib/proto/lists/datareload.h"
#include "orv_lib/proto/ui/grid/gridstate.h"
#include "orv_lib/proto/ui/panels/editorlist.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"
#include "orv_lib/proto/ui/panels/reportviewer.h"
#include "orv_lib/proto/ui/panels/withgloss.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QSplitter;
class TFormDsgnControl;
class TOrvClientDataSet;
class QMenu;
class QToolBar;
class QToolButton;
class TCacheRefreshController;
class TDataSet;
class TDataSource;
class TDBCache;
class TDBData;
class TDBListForm;
class TDBListUpdatesController;
class TDBRequest;
class TDbEvents;
class TDelayEvent;
class TGridFixedColsHelper;
class TGridOperator;
class TLC;
class TPowerDBGrid;
class TReportViewer;
class TToolButton;
class IDelayClock;

// ------------------------------------------------------------ main form


// The key field of a cache keyed by one field (empty otherwise, or when the
// cache cannot tell).
QString SingleKeyFieldOf(TDBCache *cache);

// ------------------------------------------------------------ export formats

// The export formats of a list (read from ADOExport.ini beside the
// program's settings file): they fill the export button's menu and export
// the bound data set, titled by the callback.
class IListExportFormats
{
public:
    virtual ~IListExportFormats() = default;
    virtual void FillMenu(QMenu *Menu) = 0;
    virtual void SetDataSet(TDataSet *DataSet, const std::function<QString()> &Title) = 0;
};
using TListExportFactory = std::function<std::unique_ptr<IListExportFormats>(TDBListForm *List)>;
// Registered by the report library at start-up; unset, lists have no
// export button.
TListExportFactory &ListExportFactory();

// ------------------------------------------------------------ status bar

// The seven panels of the list's status bar: 0 "Всего записей", 1 the
// total, 2 "Загружено", 3 the loaded rows, 4 "Отфильтровано", 5 the rows
// shown, 6 free.
class TListStatusBar : public QWidget
{
    Q_OBJECT
public:
    explicit TListStatusBar(QWidget *parent = nullptr);
    static constexpr int PanelCount = 7;
    QString PanelText(int Index) const;
    void SetPanelText(int Index, const QString &Text);
    int PanelWidth(int Index) const;
    void SetPanelWidth(int Index, int Width);
    QLabel *Panel(int Index) const { return panels_[Index]; }

protected:
    void changeEvent(QEvent *event) override;

private:
    // A panel is as wide as given, or as its text needs when that is more.
    void fit(int Index);
    QLabel *panels_[PanelCount];
    int widths_[PanelCount] = {};
};

// ------------------------------------------------------------ refresh

// The refresh of a list under the SQL-wait cursor, with the grid
// operator's refresh-running flag set.
class TCacheRefreshController : public QObject
{
    Q_OBJECT
public:
    explicit TCacheRefreshController(TDBListForm *List);
    void Refresh();

private:
    TDBListForm *list_;
};

// ------------------------------------------------------------ list form

class TDBListForm : public TWithGlossForm, public IReloadableList, public IGridPropsListForm, public IRecordEditorList
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TDBListForm, TWithGlossForm)
public:
    explicit TDBListForm(QWidget *Owner = nullptr);
    ~TDBListForm() override;

    // The data module's maker of a list (nullptr: the main form's pending
    // document data module).
    using TDataModuleFactory = std::function<TDBData *(TDBListForm *Owner)>;
    // The virtual constructor: creates and prepares a list (see the unit's
    // notes); raises when there is no main form, no data module, no view
    // right.
    static TDBListForm *CreateList(QWidget *Owner, const TDataModuleFactory &Factory, bool NoRightsCheck,
                                   bool SecondFlag, bool LoadWhole, const QString &Caption,
                                   const QString &ListName);
    // The virtual constructor for a list class registered with the form
    // factory (TDBListForm or a descendant); raises for any other class.
    static TDBListForm *CreateListOfClass(TOrvClass ListClass, QWidget *Owner, const TDataModuleFactory &Factory,
                                          bool NoRightsCheck, bool SecondFlag, bool LoadWhole,
                                          const QString &Caption, const QString &ListName);
    template <class T>
    static T *CreateListOf(QWidget *Owner, const TDataModuleFactory &Factory, bool NoRightsCheck, bool SecondFlag,
                           bool LoadWhole, const QString &Caption, const QString &ListName)
    {
        return static_cast<T *>(createList(Owner, Factory, NoRightsCheck, SecondFlag, LoadWhole, Caption,
                                           ListName, [](QWidget *o) -> TDBListForm * { return new T(o); }));
    }

    // The interval of the row-change delay.
    static constexpr int RowChangeDelay = 250;
    // The clock of the row-change delay (the event loop's timer unless a
    // clock was given before the form was made).
    static void SetNextDelayClock(std::unique_ptr<IDelayClock> Clock);

    // ---- virtual operations
    virtual bool CanRefresh() { return true; }
    virtual void RefreshData();
    virtual void CloseList();
    virtual void BuildSearchFieldsMenu(QMenu *Item, QAction *Divider);
    virtual void SetCache(TDBCache *Cache);
    virtual void UpdateFilterState() override;
    virtual void BeforeReloadHook() override {}
    virtual void AfterReloadHook() override {}
    virtual void ReloadData();
    virtual void AfterUpdateControls() {}
    virtual void LocalizeControls();
    virtual void ReloadKeepingPosition(bool ReopenWhole);
    virtual void CacheDataChanged(TDBCache *Cache);
    virtual void AfterCacheOpen();
    virtual void ToggleLoadAll();
    virtual void ReopenData() { ReloadData(); }
    virtual bool GetGridTabStop() const;
    virtual void SetGridTabStop(bool On);
    virtual void GridDoubleClicked(QObject *Sender);
    virtual bool IsEditForbidden();
    virtual bool CanReload();
    virtual bool IsExclusive() const { return false; }
    // A document list a lookup control opened to pick records.
    virtual bool IsLookupChooser() const override { return false; }
    virtual bool ShowsEditorItself(TDBCache *) const { return false; }
    virtual TOrvClass GetRecordEditorClass(int Kind) override;
    virtual bool CanView();
    virtual bool IsAccessDenied(TDBCache *Cache);
    // The cache's active filters under the list's prefix, the list as the
    // table's active-filter list and a new barcode filter set.
    virtual void RegisterActiveFilters();
    virtual void PostIfEditing(TDataSet *DataSet);
    virtual QString GetCaptionText();
    virtual void UpdateToolButtons(int RightsMask);
    virtual void SetupMarkerColumn() override;
    virtual void UpdateControls() override;
    virtual bool InitData();
    virtual void CustomMessageHook() {}
    virtual bool LocateRecord(bool Forward) override;
    virtual void AfterCreateHook() {}
    virtual void ReloadKeepingMarks();
    // ---- commands of the tool bars, menus and keys (listcommands.cpp)
    virtual void ViewCommand() override;
    // A record editor opened from the list saved its record; Tables are its
    // detail caches (a tree list refreshes the record's node; here: nothing).
    virtual void UpdateSavedRecordNode(const QList<TDBCache *> &) override {}
    virtual void DeleteCurrentRecord();
    virtual void DeleteRecord();
    virtual void DeleteMarkedRecords();
    virtual void UpdateGridMenu();
    virtual void MarkAllRows(bool Mark);
    virtual void ToggleShowArchived();
    // The form's keys (through its key preview); Key 0 drops the key.
    virtual void HandleKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    // The key preview: the base form's keys, then HandleKeyDown (its errors
    // are shown).
    void KeyDown(QWidget *Control, int &Key, Qt::KeyboardModifiers Modifiers) override;
    virtual bool ConfirmDelete();
    virtual void UpdateModifyButton();
    virtual void PopupMainMenu();
    // Mode 1 view, 2 edit, 3 new; the editor opened (nullptr: none, or a
    // modal one already freed).
    virtual QWidget *OpenEditor(int Mode, QObject *Sender);
    void NewCommand();
    void EditCommand();
    void DeleteCommand();
    void SearchCommand();
    void SearchNextCommand();
    void FilterButtonClick();
    void ModifyFilter();
    void ToggleFilter();
    void ClearFilter();
    void ConfigureCommand();
    void CopyCell();
    void ShowRecordHistory();
    void PrintCommand();
    // The export dialog, then the file in the chosen format.
    void ExportCommand();
    // Writes FileName in the format of export filter FilterIndex (1 to 7);
    // true when the export counts as done (a workbook export the user
    // stopped does not; comma-separated text always does).
    bool ExportToFile(const QString &FileName, int FilterIndex);
    // The grid's rows as comma-separated text (Windows-1251, CR LF), the
    // rows written so far kept when the user stops; false only without an
    // open cache.  A file that cannot be written raises.
    bool ExportCsv(const QString &FileName);
    // The report viewer's run event for the list's own items.
    void ReportViewerRun(TReportViewer *Viewer, int Index, bool &Handled);
    void MirrorReportMenu();
    // The grid's key handler (Key 0: consumed).
    void GridKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    void GridMenuPopup();
    void OptionsMenuPopup();
    void GetDistinctFieldValues(QStringList &Values, const QString &FieldName);
    void ConvertFilterValues(bool ToDataSet, QString &InternalValue, QString &ExternalValue);

    // ---- other operations
    TCacheRefreshController *GetRefreshController();
    // The marked keys (after SyncMarkedKeys) as comma text, else the
    // current record's key.
    QString GetSelectedKeysText();
    void SyncMarkedKeys();
    void RefreshCurrentRecord() override;
    void RememberRowNumber() override;
    void SetListName(const QString &Name);
    // The last open editor still there (nullptr when none).
    QWidget *GetActiveEditor() const;
    // ---- the list as its record editors see it
    QWidget *ListWindow() override { return this; }
    TDBListForm *ListForm() override { return this; }
    TDataSet *GridDataSet() const override;
    void SetGridEnabled(bool Enabled) override;
    bool ReloadsRecordAfterEditor() const override;
    QList<QPointer<QWidget>> &OpenEditorList() override { return OpenEditors; }
    TToolButton *WindowsButton() override { return tbWindows; }
    // Activation: raises EDBKernelError without a current cache, else
    // registers the active filters.
    void FormActivate();
    // Modal run of the list: closing hides it instead of freeing it.
    int ShowListModal();
    // Load more rows: the packet grows by the request's packet step.
    void LoadMore();
    // Counts the rows of the request on the server (panels 0 and 1).
    void UpdateRecordCounts();
    int RightsMask() const;
    // The group-update controller handles the field (no controller: false).
    bool IsGroupUpdateField(const QString &FieldName) const;
    // The group-update controller, made when the list is shown (nullptr
    // while there is none).
    TDBListUpdatesController *UpdatesController() const { return updates_; }
    // The SQL text of the last count (for the benchmark and the curious).
    QString LastCountSql() const { return lastCountSql_; }

    // ---- overrides of the base form
    void ReadIniSettings(TIniFileFake *Ini, const QString &Section) override;
    void WriteIniSettings(TIniFileFake *Ini, const QString &Section) override;
    QString GetSettingsKey() const override;
    void InitToolbars() override;
    void GetCurrentSelection(const QString &, QString &Text) override;
    void RestoreAndShow() override;

    // ---- IReloadableList
    QString GetReloadKey() override;
    bool GetReloadEnabled() override;
    int GetReloadInterval() override;
    bool ReloadNow() override;
    bool TakeSearchChanged() override;

    // ---- IGridPropsListForm
    int MemoViewerHeight() const override { return 0; }
    int ExtFieldsPanelSize() const override { return GetRecordPanelSize(); }

    // ---- active filters, record panel
    // "AF_<prefix or settings sub-key>_<name>", at most 31 characters.
    QString ActiveFilterFieldName(const QString &Name) const;
    // The barcode active filter's value (nothing without a barcode field).
    void SetBarcodeFilter(const QVariant &Value);
    TOrvClientDataSet *BarcodeFilterSet() const { return barcodeSet_; }
    // The record panel beside the grid: 0 none, 1 top, 2 bottom, 3 left,
    // 4 right (any other value: none).
    void SetRecordPanelPosition(int Position);
    int RecordPanelPosition() const { return panelPosition_; }
    // The panel's height (top, bottom) or width (left, right), at least 20;
    // 0 without a panel.
    int GetRecordPanelSize() const;
    QScrollArea *RecordPanelBox() const;
    QSplitter *RecordPanelSplitter() const;
    TFormDsgnControl *RecordPanel() const;

    // ---- components
    QWidget *pAccess, *pTop, *pGrid, *pSearch, *pZeroTop, *GridPanel, *pBottom, *pNotFull;
    QLabel *lEmpty, *lNotFull;
    QToolBar *ToolBarView, *ToolBarMenu, *tbSetting, *UserToolBar;
    TToolButton *tbNew, *tbView, *tbEdit, *tbDelete, *tbFind, *tbFilter, *tbRefresh, *tbModify, *tbWindows,
        *tbConfig, *ToolButton1, *tbPrint, *tbClose;
    QToolButton *tbLoadAll;
    TPowerDBGrid *Grid;
    TListStatusBar *SB;
    QMenu *mGrid, *mFilter, *pmOptions;
    QAction *pmFilterEdit, *pmFilterOn, *pmFilterDel, *pmFilterOff, *mSearchFields, *mgFilterEdit, *mgFilterOn,
        *mgFilterOff, *mgFilterDel, *mgLimit, *mgPrint, *mgFind, *mgFindNext, *mgFilter, *pmiAfterFreezingDivider;
    QAction *mgNew, *mgView, *mgEdit, *mgDelete, *mgCopyCell, *mgSelAll, *mgUnselAll, *mgShowArchiveRecs, *mgRefresh,
        *miOptions, *miToolBarsSetup, *miSepInf, *miKrnInfo;
    TReportViewer *ReportViewer;
    TDataSource *DataSource;
    TDBRequest *RCnt;
    TGridOperator *go;
    TLC *LCMultiEdit, *LCExport;

    // ---- fields
    TDBCache *Cache() const override;
    TDBData *DataModule() const { return dataModule_; }
    IListExportFormats *ExportFormats() const { return exportFormats_.get(); }
    TDelayEvent *Delay() const { return delay_; }
    bool DeletingMany = false;
    // Free (closing frees the window) or hide.
    enum TCloseAction { caFree, caHide };
    TCloseAction CloseAction = caFree;
    bool DataReady = false;
    QString ListName;
    QString SettingsSubKey;
    QPointer<TorvCustomForm> HostForm;
    bool ReloadSuspended = false;
    bool Changed = false;
    bool FocusSearch = true;
    bool AfterShow = false;
    std::function<void(TDBCache *Cache)> OnRowChanged;
    bool ArchiveMenu = true;
    QString ActiveFilterPrefix;
    int ReturnRowNumber = 0;
    bool ReRegisterOnOpen = false;
    QStringList MarkedKeys;
    bool NoConfirm = false;
    bool Deleted = false;
    bool NoOpen = false;
    int ViewKey = 0;
    // 2 while more rows are loaded.
    int ReloadMode = 0;
    bool MultiSelect = true;
    QList<QPointer<QWidget>> OpenEditors;
    bool NoRightsCheck = false;
    bool SecondFlag = false;
    QString CsvFile;
    // Set while the list is being (re)loaded by ReloadKeepingMarks (the
    // row-change events then wait).
    int ReloadDepth = 0;

    // The default packet size of a cache (the size it had when first
    // bound; -1 when it loads every row).
    int DefaultPacketOf(TDBCache *Cache) const;

    // The process-wide per-list events the unit gives to descendants.
    static constexpr int UserMessageAfterShow = 2;
    static constexpr int UserMessageView = 3;
    void PostUserMessage(int Message);

protected:
    void FormCreate() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    // The user messages 2 and 3.
    virtual void HandleUserMessage(int Message);

private:
    using TMaker = std::function<TDBListForm *(QWidget *Owner)>;
    static TDBListForm *createList(QWidget *Owner, const TDataModuleFactory &Factory, bool NoRightsCheck,
                                   bool SecondFlag, bool LoadWhole, const QString &Caption, const QString &ListName,
                                   const TMaker &Maker);
    void hookRowChanges(bool On);
    void rowChanged(TDBCache *Cache);
    void saveSearchState(TDBCache *Cache);
    void restoreSearchState(TDBCache *Cache);
    void setPacketSize(TDBCache *Cache, int Size);
    void afterPacketReload(int SavedMode);
    void createComponents();
    void connectCommands();
    // Runs a command of an event handler: an error is shown, a silent
    // abort dropped.
    void guardedCommand(const std::function<void()> &Command);
    bool usableSearch() const;
    void createUpdatesController();

    struct TSearchState {
        QStringList Texts;
        QStringList Conditions;
        int DefaultPacket = -1;
    };
    QHash<TDBCache *, TSearchState> searchStates_;
    QPointer<TDBCache> cache_;
    TDBData *dataModule_ = nullptr;
    std::unique_ptr<IListExportFormats> exportFormats_;
    TCacheRefreshController *refresh_ = nullptr;
    TDBListUpdatesController *updates_ = nullptr;
    TDbEvents *events_;
    QList<TDbEvents *> rowHooks_;
    TDelayEvent *delay_;
    TGridFixedColsHelper *fixedCols_ = nullptr;
    QString reloadKey_;
    QString lastCountSql_;
    bool rowHooksOn_ = false;
    void dropActiveFilterEntries();
    void bindRecordPanel();
    void removeRecordPanel();
    TOrvClientDataSet *barcodeSet_ = nullptr;
    int panelPosition_ = 0;
    QPointer<QScrollArea> panelBox_;
    QPointer<QSplitter> panelSplitter_;
    QPointer<TFormDsgnControl> panel_;
    bool customHookDone_ = false;
};

// The list reloaded through its refresh controller (keeping its place).
void ReloadListForm(TDBListForm *List);

// The settings key a list gives its grid's settings: the document name of
// its data module when the module was read from a document definition
// (followed by "_" and the cache's name for a cache other than the main
// one); false (the grid's own key) otherwise.
bool ListFormSettingsKey(const QWidget *Owner, TDBCache *Cache, QString &Key);
// The document file of the list window a grid lies on and the window's class
// (the key of its statistic query); false for a grid on another window.
bool ListFormDocument(QObject *Grid, QString &DocFile, QString &ClassName);
// Start-up: registers the class with the form factory, the settings key
// with the grid operator and the list's document with the grid dialog.
void InstallListForm();
