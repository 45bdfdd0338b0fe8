#pragma once
// The list engine between a data grid and the cache it shows: it answers
// the grid's questions (row kinds, groups, lookups, display texts), builds
// the search panel above the grid (one condition per search field: a
// label, an operator combo, a value control, a lookup button for linked
// fields, and a clear button) and turns typing into searches, 600 ms after
// the last change.  The grid is attached, not owned; the cache is bound
// through an event hook set.
//
// The conditions and sorting, groups and sums, lookup columns and the
// stored settings of a list are the work of the operator's other units;
// the operations they fill are virtual and answer here as for a list
// without those features.

#include "orv_lib/proto/grid/celltexts.h"
#include "orv_lib/proto/ui/gridoperator/gridlookups.h"
#include "orv_lib/proto/grid/gridopermodel.h"
#include "orv_lib/proto/grid/groupedds.h"
#include "orv_lib/proto/grid/basegridoperator.h"
#include "orv_lib/proto/grid/searchcond.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/proto/delayev.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QToolButton>

#include <functional>
#include <memory>
#include <vector>


class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QWidget;
class TColumn;
class TCustomPowerDBGrid;
class TClientDataSet;
class TDBCache;
class TDBRequest;
class TDataSet;
class TFieldProps;
class TGridPropReader;
class TDbEvents;
class TDelayEvent;
class TFieldDescrList;
class TGridOperator;
class TPowerDBGrid;
class TdmGridOperator;

// The lookup button of a linked search field: the linked table, the value
// control it fills and the last chosen key.
class TLnkSpeedButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TLnkSpeedButton(QWidget *parent = nullptr) : QToolButton(parent) {}
    QString TableName;
    QLineEdit *Edit = nullptr;
    qint64 LastKey = 0;
};

// The date edits of the search panel: a masked edit for dates with
// four-digit years until the list and editor forms register their date
// edit.  The control must be a QLineEdit whose text is the typed date.
using TSearchDateEditFactory = std::function<QLineEdit *(QWidget *Parent)>;
TSearchDateEditFactory &SearchDateEditFactory();
// The text of a search value control: a date edit without a whole date
// and an empty mask count as empty.
QString SearchControlText(const QLineEdit *Control);
// The mask of the panel's date edits: "!99/99/9999;1;_", the separators
// those of the process's date format.
QString SearchDateEditMask();
// Makes the plain date edit (TDateEdit, four-digit years) the date edit of
// the search panel.
void InstallSearchDateEdit();

// The grid configuration dialog (registered by its unit): the grid, its
// cache and the mode.
using TGridConfigDialogProc = std::function<void(TGridOperator *Operator, TCustomPowerDBGrid *Grid,
                                                 TDBCache *Cache, int Mode)>;
TGridConfigDialogProc &GridConfigDialogHook();

// The list form's key for the settings of a grid's cache (registered by the
// list forms): true when Owner is a list form and Key was set.
using TListFormSaveKeyProc = std::function<bool(const QWidget *Owner, TDBCache *Cache, QString &Key)>;
TListFormSaveKeyProc &ListFormSaveKeyHook();
// Writes a complete copy of a list's settings for the user (the grid
// configuration dialog run hidden, registered by its unit).  Unset: the
// operator writes the set it read and the grid's columns.
using TGridSettingsCopyProc = std::function<void(TGridOperator *Operator, TCustomPowerDBGrid *Grid, TDBCache *Cache)>;
TGridSettingsCopyProc &GridSettingsCopyHook();

class TGridOperator : public TBaseGridOperator
{
    Q_OBJECT
public:
    // clock: the delay's clock (the event loop's timer when none).
    explicit TGridOperator(QObject *owner = nullptr, std::unique_ptr<IDelayClock> clock = nullptr);
    ~TGridOperator() override;
    QString ClassName() const override { return QStringLiteral("TGridOperator"); }

    static constexpr int SearchDelay = 600;

    // ------------------------------------------------ published properties
    TPowerDBGrid *PowerDbGrid() const { return grid_; }
    // Detaches the previous grid's hooks and attaches this operator.
    void SetPowerDbGrid(TPowerDBGrid *grid);
    QWidget *SearchPanel() const { return panel_; }
    void SetSearchPanel(QWidget *panel);

    TChangeFindValue OnChangeFindValue;
    TChangeFindField OnChangeFindField;
    TOperateField OnAddFindField, OnRemoveFindField, OnAddToSort, OnRemoveFromSort;
    TChangeSortOrder OnChangeSortOrder;
    TChangeVisible OnChangeVisible;
    TOperateField OnAddHeader, OnRemoveHeader;
    TChangeHeader OnChangeHeader;
    TChangeFieldSort OnChangeFieldSort;
    TOperateField OnAddToFilter, OnRemoveFromFilter;
    TControlNotifyEvent OnBeforeSetModel;
    TControlNotifyEvent OnBeforeSTextChange, OnAfterSTextChange;
    TOnGetSaveKeyEvent OnGetSaveKey;
    TControlNotifyEvent OnLoadSearch;
    TOnSetupLookup OnSetupLookup;
    TOnGetFieldValue OnGetLookupValue;
    // The document file of a lookup field's hidden lookup (set by document
    // lists; empty: the referenced table itself).
    TLookupItem::TDocFileProc OnGetLookupDocFile;
    // The value list of a cache field without a fixed value list in its
    // metadata (KEY and VALUE), or nullptr.
    std::function<TDataSet *(const QString &FieldName)> OnGetValueList;
    // List settings of the cell display: lookup texts in place of keys, and
    // the selected row's own colour from the row colour field.
    bool ShowLookup = false;
    bool SelectedAltColor = true;
    // The plain text of a rich-text value (cached by checksum).
    QString RtfPlainText(const QString &rtf);
    QString ConfigFile;
    TControlNotifyEvent GridColWidthChange;
    TMovedEvent GridColMoved;
    // Document mode: with UseIni the list's data come from the statistic
    // report file DocFile (see SetUseIni, SetDocFile).
    QString DocFile;
    bool UseIni = false;
    bool IsLocalGrid = false;
    bool AllowTextChange = true;
    const TGridOperatorGroupOptions &GroupOptions() const { return groupOptions_; }
    void SetGroupOptions(const TGridOperatorGroupOptions &value) { groupOptions_ = value; }

    // ------------------------------------------------ owner's hooks
    // Runs with the cache before every search that needs a new request;
    // an exception stops the search.
    std::function<void(TDBCache *Cache)> BeforeRequestHook;
    // Runs before the clear button empties the search.
    std::function<void()> ClearHook;
    // The form the grid works for (a record editor for a detail grid), and
    // its save hook: run with the cache before a search reads the rows
    // again from the server, so that changes still pending in the cache
    // are saved first.
    QPointer<QWidget> OwnerForm;
    std::function<void(TDBCache *Cache)> SaveHook;
    // The popup menu of the value controls (a list form's search menu).
    QPointer<QMenu> SearchPopupMenu;

    // ------------------------------------------------ state
    QStringList SearchFields() const { return searchFields_; }
    QString CurrentSearchFields;
    QStringList SearchModels;
    QStringList LastTexts, LastComboIndexes;
    QString SearchCondition, ExtraCondition, ReloadCondition;
    QString AppliedSearchCondition, AppliedValues, AppliedExtraCondition;
    QString TableName, SaveKey;
    // The sort the user chose (comma list) and its direction; the fields
    // the cache is ordered by (group header fields first while grouping or
    // sums are active); the key fields of the cache's active key range,
    // which always lead.
    QString SortFields;
    QString EffectiveSort;
    QString FixedOrderFields;
    bool DescendingSort = false;
    // The grid's titles do not sort.
    bool DisableManualSort = false;
    // The owner's own test of a row: a row it accepts is shown whatever
    // the search says.
    std::function<bool(TDataSet *DataSet)> OwnerFilter;
    bool UsePacketRecords = true;
    bool KeepMarkedRows = true;
    bool Immediate = false;
    bool Applying = false;
    bool Busy = false;
    bool SettingsPending = false;
    bool ShowMarkedFilter = false;
    bool MarkedFilterOn = false;
    bool SuppressKeyPress = false;
    bool RegExpLocalMatch = true;
    bool BriefCombo = false;
    TDelayEvent *Delay() const { return delay_; }
    TdmGridOperator *Resources() const { return dm(); }
    TDbEvents *Events() const { return events_; }
    const TSearchOperatorLists &OperatorLists() const { return lists_; }
    TDBCache *Cache() const { return cache_; }

    // ------------------------------------------------ operations
    void Configure(int Mode);
    // Binds a cache (run time only).
    void SetCursor(TDataSet *DataSet);
    // Binds the grid's current data set again (after a reconnection).
    void Reconnect();
    void BuildSearchPanel(const QString &Fields);
    void ApplyPendingSearch();
    void ClearSearchValues(bool Apply);
    void ClearSearch(bool Reload);
    bool IsSearchEmpty() const;
    bool IsSearchActive() const;
    int GetSearchFieldCount() const { return int(searchFields_.size()); }
    TSearchItem GetSearchItem(int Index) const;
    TSearchCondition GetSearchCondition(int Index) const;
    void SetSearchCondition(int Index, const TSearchCondition &Condition);
    int GetSearchModelIndex() const;
    // Adds copies of the model items to a QMenu or a QMenuBar.
    void AddSearchModelItems(QObject *Menu);
    // Rebuilds the model menu items (after the models were loaded).
    void BuildSearchModelItems();
    QList<QAction *> SearchModelItems() const { return modelItems_; }
    // The callback runs once, after the next application of the search.
    void SetAfterSearchCallback(TCustomPowerDBGrid *Grid, const std::function<void(QObject *, TCustomPowerDBGrid *)> &Callback,
                                QObject *CallbackOwner);
    TGridOperator *SetUsePacketRecords(bool Value);
    // A value control with a fixed operator, searched with the panel's.
    // FieldName: the cache field it searches (default: the control's
    // object name).
    void AddExtraSearchControl(QLineEdit *Control, int Kind, const QString &FieldName = QString());
    QList<QLineEdit *> ExtraSearchControls() const;
    // The find-as-you-type core.
    void SearchChanged(QObject *Sender);
    // The caption a search field shows.
    QString SearchFieldCaption(const QString &FieldName) const;
    QString LinkedTableOf(const QString &FieldName) const;
    // A multi-language column of the cache, and the session language's
    // part of such a value.
    bool IsLangColumn(const QString &FieldName) const;
    QString LangPart(const QString &Value) const;

    // The grid's operator when it is a TGridOperator.
    static TGridOperator *GridOperatorOf(TCustomPowerDBGrid *Grid);

    // ------------------------------------------------ the conditions (filled
    // by the condition unit): the condition and the values text of the
    // panel; whether the rows already loaded serve the change (values then
    // gets the last request's text); the application itself.
    virtual void BuildSearchCondition(bool AddMarked, QString &Condition, QString &ValuesText);
    // One field's part: ValuesText gets a carriage return and the
    // control's text; Condition gets the field's condition (joined with
    // " and "), Kind being the operator code.
    virtual void AppendFieldCondition(QLineEdit *Control, QComboBox *Combo, const QString &FieldName,
                                      QString &Condition, QString &ValuesText, int Kind);
    virtual bool CanFilterLocally(QObject *Sender, QString &ValuesText);
    // NewRequest: the conditions go to the server for one open of the
    // cache; else the loaded rows are filtered again.  Marked keys that are
    // not integers for an integer key raise EInvalidArgument.
    virtual void ApplySearch(bool NewRequest);
    // Reopens the cache with ReloadCondition attached for that one open.
    void ReloadWithExtraCondition();
    // The grid's marker column for KeyField; while the cache is closed the
    // field is remembered and the column made once the settings were
    // applied after the next open (nullptr until then).
    TColumn *EnsureMarkerColumn(const QString &KeyField);
    // The local filter: the cache's filter-record event (and the grouped
    // view's filter).
    void FilterRecord(TDataSet *DataSet, bool &Accept);
    // The sort the grid shows: EffectiveSort while grouping or sums are
    // active, else SortFields.
    QString GetSortText() const;
    // ------------------------------------------------ groups and sums
    // Grouping or sums are shown (the grouped view replaces the cache in
    // the grid).
    virtual bool IsGroupingActive() const;
    // Rebuilds the grouped view, or switches the grid back to the cache
    // when neither grouping nor sums are on.
    virtual void RebuildGroups();
    // The settings behind the grouped view: grouping by the header fields
    // of GroupOptions, sums of its summed fields, the group tree.
    bool UseGroup = false;
    bool UseSums = false;
    bool GroupTreeSetting = false;
    // Grouping by header fields or by fixed groups.
    bool GroupingActive() const;
    bool SumsActive() const;
    void SetGroupTree(bool Value);
    // Owners that mark rows by group (a document list).
    void SetGroupMarks(bool Value);
    bool GroupMarksAllowed() const { return groupMarksAllowed_; }
    // The sum conditions: one filter text per summed field.
    void SetSumConditions(const std::vector<TSumCondition> &Conditions);
    const TSumFilterList *SumFilters() const { return sumFilters_.get(); }
    // The grouped view (always there; open while it is shown).
    TGroupedDS *GroupedDataSet() const { return grouped_; }
    bool ShowsGroupedView() const;
    // The current grouped row's GROUP_KEY.
    QString GetGroupKey() const;
    QStringList HeaderCaptions() const;
    // Set while the cache runs a bulk update; a rebuild asked for then
    // waits until the cache's data change.
    bool DeferRebuild = false;
    bool RebuildPending = false;
    // Runs while RebuildGroups works (a document list's rebuilding flag).
    std::function<void(bool Rebuilding)> OnRebuilding;
    // ------------------------------------------------ stored settings
    // Reads the list's settings (the user's, else the shared ones) and
    // applies them; KeepSort keeps the sort the operator has now.
    virtual void LoadSettings(bool KeepSort = false);
    // Applies the settings read (only while they are pending and the cache
    // is open).
    virtual void ApplySettings();
    // The saved operator of each search field, when there is one per
    // field; "empty" and "filled" are never restored.
    virtual void RestoreSearchOperators();
    // Writes the operators, the sort and the grid's columns back to the
    // user's own settings.
    void StoreSortAndSearchState();
    // Removes columns of fields without a label of their own (and of binary
    // fields) with SkipUnlabelled, sizes the others from their type and
    // title, and writes the user's column file.
    void AutoSizeColumns(bool SkipUnlabelled);
    // Grouped fields follow the cache's fields (FromCache) or take only
    // their visibility and labels.
    void SyncGroupedFields(bool FromCache);
    TGridPropReader *Reader() const { return reader_.get(); }
    // The last read came from the shared settings.
    bool SettingsFromShared = false;
    // The owner keeps its settings unwritten.
    bool ReadOnlySettings = false;
    // The flags the owning list form reads.
    bool ShowMemo = false, LockLoadAll = false, UseReloadData = false, ReloadRecAfterEditor = false,
         PatDblClk = false;
    int MemoHeight = 40, ReloadDataInterval = 5, ExtFldsP = 0, ExtFldsW = 100;
    QString BarcodeSearch, BarcodeExpr;
    // The operator index of each search field as saved, and the sort the
    // settings hold; the fixed fields the configuration dialog left out of
    // the order.
    QStringList SavedOperatorIndexes;
    QString SavedSortFields;
    QStringList ExcludedOrderFields;
    bool LayoutChanged = false;
    // ------------------------------------------------ configuration dialog
    // The owner's list asks no user rights of its configuration.
    bool RightsFree = false;
    // Parts of the configuration the owner keeps as they are.
    bool LockGrouping = false, LockSort = false, LockSums = false, LockTitles = false, LockLoading = false,
         LockSortMode = false, LockShowLookup = false;
    // Fields of the cache's key range the user may still move or remove.
    QStringList FreeRangeFields;
    // The owner's default titles (field name and title) that "restore
    // defaults" puts back.
    std::function<void(TFieldDescrList &Titles)> OnGetDefaultTitles;
    // ------------------------------------------------ filter description
    // True when a row was added.
    bool AddFilterField(const QString &FieldName);
    bool RemoveFilterField(const QString &FieldName);
    void ClearFilterFields();
    // The ALIAS of every row, comma list.
    QString GetFilterAliases() const;
    // nullptr until the first row was added (or a document was loaded).
    TClientDataSet *FilterDescription() const { return filters_.get(); }
    // The field metadata a row's FID refers to (nullptr when none).
    TFieldProps *FilterFieldProps(int Fid) const;
    // ------------------------------------------------ document mode
    void SetUseIni(bool Value);
    // Raises the document errors while UseIni is set.
    void SetDocFile(const QString &Value);
    TDBCache *DocumentCache() const { return docCache_; }
    // The key the settings are stored under before OnGetSaveKey: the list
    // form's key for the cache, else the owner's class name, the grid's
    // name and the cache's name joined with "_".
    QString DefaultSaveKey() const;
    // The value list of a field (KEY and VALUE): the fixed value list of
    // its metadata, else the owner's OnGetValueList; nullptr when none.
    virtual TDataSet *GetValueListDataSet(const QString &FieldName);
    // ------------------------------------------------ lookup columns
    // One item per cache field that refers to another table (with the cache
    // open; the list is kept while the cache is closed).
    void BuildLookupList();
    const TLookupList &LookupList() const { return lookups_; }
    TLookupItem *FindLookupItem(const QString &FieldName) const;

    // ------------------------------------------------ TBaseGridOperator
    TDataSet *GetCache() override;
    void DataSetChanged(TDataSet *dataSet) override;
    quint8 GetGroupingFlags() override;
    TGridRowType GetRowType(int key) override;
    void ApplyRowColor(const QString &colorFieldName, bool selected, TColor &color, TColor &fontColor) override;
    void GetCellParams(const QString &fieldID, bool activeRowColor, bool &groupHeader, QString &text, TColor &color,
                       TColor &fontColor) override;
    void GetDisplayText(const QString &fieldName, QString &text) override;
    void GetMemoDisplayText(const QString &fieldName, QString &text) override;
    void AdjustCellText(const QString &fieldName, QString &text) override;
    void SetupLookupEdit(const QString &fieldID, QWidget *edit) override;
    void SetupLookupControl(const QString &fieldID, QWidget *sender, QChar &key) override;
    void GridLayoutChanged() override;
    void SaveGridState(bool Profile) override;
    bool IsLookupColumn(quint8 &editStyle) override;
    bool HandleLookupClick(quint8 editStyle, const QString &text) override;
    bool CanSortColumn(const QString &fieldName) override;
    bool IsGroupTree() override;
    void ToggleGroup() override;
    bool IsGroupExpanded(int groupId) override;
    bool GroupMarksEnabled() override;
    bool IsGroupMarked() override;
    bool ChangeGroupMarks(quint8 kind, int groupId) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The grid's column-width, sort-request and sort-state hooks.
    virtual void GridColumnWidthChanged(TCustomPowerDBGrid *Grid);
    virtual void SortRequest(TCustomPowerDBGrid *Grid, const QString &Fields, QString &ResultFields, bool Ascending);
    virtual void GetSortState(TCustomPowerDBGrid *Grid, QString &Fields, bool &Ascending);

private:
    // A field's local test; the field is looked up again by name when the
    // data set it belongs to frees it (a reopen makes new fields) or when
    // another data set (the grouped view) is filtered.
    struct TPreparedSearchTest {
        QString FieldName;
        QPointer<TField> Field;
        TLocalSearchTest Test;
    };
    void attachGrid();
    void bindGroupEvents();
    void switchToCache();
    void cacheAfterPost();
    void groupedAfterPost();
    void groupedAfterScroll();
    void followCacheInGrouped();
    TGrpInfo *currentGroupInfo();
    TSearchFieldState searchFieldState(QLineEdit *Control, QComboBox *Combo, const QString &FieldName,
                                       int Kind) const;
    void prepareLocalTests();
    QString keyFieldName() const;
    TLookupItem *currentLookupItem() const;
    QStringList markedKeysForSql(bool &integerKey) const;
    void applySortToCache();
    void detachGrid();
    void releaseCache();
    int indexOfControl(QObject *control) const;
    void setTextSilently(QLineEdit *edit, const QString &text);
    void setEmptinessState(QLineEdit *edit, bool readOnly);
    void valueKeyDown(QLineEdit *edit, QKeyEvent *e, bool &swallow);
    void valueKeyPress(QLineEdit *edit, QKeyEvent *e, bool &swallow);
    void operatorChanged(QComboBox *combo);
    void valueListChosen(QComboBox *combo);
    void linkButtonClicked(TLnkSpeedButton *button);
    void clearButtonClicked();
    void applyModel(int index, QObject *sender);
    bool askChangeFindValue(int index, int comboIndex, const QString &text);
    QComboBox *effectiveCombo(int index) const;

    QPointer<TPowerDBGrid> grid_;
    QPointer<QWidget> panel_;
    QPointer<TDBCache> cache_;
    TdmGridOperator *dm() const;
    mutable TdmGridOperator *dm_ = nullptr;
    TDelayEvent *delay_ = nullptr;
    TDbEvents *events_ = nullptr;
    TSearchOperatorLists lists_;
    TGridOperatorGroupOptions groupOptions_;
    std::unique_ptr<TRtfTextCache> rtfTexts_;
    TLookupList lookups_;
    QStringList searchFields_;
    QList<QLineEdit *> edits_;
    QList<QComboBox *> combos_;
    QList<QComboBox *> valueCombos_;
    QList<QPair<QPointer<QLineEdit>, int>> extra_;
    QList<QAction *> modelItems_;
    QPointer<QObject> delayedSender_;
    bool fromDelay_ = false;
    bool cacheClosed_ = false;
    bool binding_ = false;
    QString pendingMarkerKey_;
    std::vector<TPreparedSearchTest> localTests_;
    QPointer<TDataSet> localTestsFor_;
    std::function<void(QObject *, TCustomPowerDBGrid *)> afterSearch_;
    QPointer<QObject> afterSearchOwner_;
    QPointer<TCustomPowerDBGrid> afterSearchGrid_;
    TGroupedDS *grouped_ = nullptr;
    std::unique_ptr<TSumFilterList> sumFilters_;
    bool groupMarksAllowed_ = false;
    bool rebuilding_ = false;
    void loadDocument();
    bool ownerVisible() const;
    std::unique_ptr<TGridPropReader> reader_;
    std::unique_ptr<TClientDataSet> filters_;
    QList<TFieldProps *> filterProps_;
    TDBCache *docCache_ = nullptr;
    TDBRequest *docRequest_ = nullptr;
    bool carrying_ = false;
    bool following_ = false;
    int deletePosition_ = 0;
};
