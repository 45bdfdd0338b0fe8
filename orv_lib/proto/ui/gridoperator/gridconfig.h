#pragma once
// The grid configuration dialog: the list configuration dialog with the
// grid's titles (multi-language, multi-level "A|B" paths), the fields of
// the filter panel, the fields with sub-sums and their sum filters, the
// group header fields, the display parameters of the list, the shared
// settings (saving the user's set as the shared one, publishing chosen
// groups to every user by version, loading the shared set) and the
// reassignment of the statistic query behind the list.  Every change the
// grid operator may refuse is asked of its events first.
//
// TfGridConfigSelect chooses the groups a publication raises.

#include "orv_lib/proto/grid/gridopermodel.h"
#include "orv_lib/proto/ui/gridoperator/listconfig.h"

#include <QtCore/QPair>
#include <QtWidgets/QDialog>

#include <functional>
#include <vector>

class QGroupBox;
class TDBCache;

// The record panel's configuration editor the dialog's field editor button
// opens for the list window Form: the window's own panel's, else that of a
// panel made for the configuration file ConfigFileName over Cache.  Set by
// the record panels at start-up (InstallFieldLayoutEditor); unset, the
// button does nothing.
using TPanelConfigurationsEditProc =
    std::function<void(QWidget *Form, const QString &ConfigFileName, TDBCache *Cache)>;
TPanelConfigurationsEditProc &PanelConfigurationsEditHook();

// An owned list of (field name, title) pairs: the default titles an owner
// gives.
class TFieldDescrList
{
public:
    struct TFieldDescrItem {
        QString Name;
        QString Title;
    };
    int Count() const { return int(items_.size()); }
    QString Name(int i) const { return items_.at(i).Name; }
    QString Title(int i) const { return items_.at(i).Title; }
    void Add(const QString &Name, const QString &Title) { items_.push_back({Name, Title}); }
    void Delete(int i) { items_.erase(items_.begin() + i); }
    void Clear() { items_.clear(); }

private:
    std::vector<TFieldDescrItem> items_;
};

// The groups of a publication (at least one must be ticked to close with
// OK).
class TfGridConfigSelect : public QDialog
{
    Q_OBJECT
public:
    explicit TfGridConfigSelect(QWidget *parent = nullptr);
    QGroupBox *gbGroups = nullptr;
    QCheckBox *cbFields = nullptr, *cbSort = nullptr, *cbGroup = nullptr, *cbSearch = nullptr, *cbParams = nullptr,
              *cbBarcodeSearch = nullptr;
    QPushButton *cOK = nullptr, *cCancel = nullptr;
    // The ticked groups.
    quint8 Groups() const;
    // Closing with OK while nothing is ticked: the message, the dialog
    // stays.
    bool FormCloseQuery();
    void done(int result) override;
};

class TfGridConfig : public TfListConfig
{
    Q_OBJECT
public:
    explicit TfGridConfig(QWidget *parent = nullptr);
    ~TfGridConfig() override;

    // ---- grid page
    QCheckBox *cbSubSums = nullptr, *cbUseGroup = nullptr, *chbGroupTree = nullptr, *cbTitle = nullptr;
    QWidget *HeaderMainPanel = nullptr;
    QLabel *lHeader = nullptr;
    QListWidget *HeadList = nullptr;
    QToolButton *tbAddH = nullptr, *tbDelH = nullptr, *tbUpH = nullptr, *tbDownH = nullptr;
    QToolButton *tbFUp = nullptr, *tbFDown = nullptr, *tbSplit = nullptr, *tbDefault = nullptr;
    // ---- parameters (on the search page)
    QWidget *pParams = nullptr;
    QLabel *lbReloadData = nullptr;
    QToolButton *pFont = nullptr, *bRunExtFld = nullptr, *bBarcodeSearchExpr = nullptr;
    QCheckBox *cbShowLookup = nullptr, *cbLockLoadAll = nullptr, *cbReloadData = nullptr,
              *cbDisableManualSort = nullptr, *chReloadRecAfterEditor = nullptr, *cbSelectedAltColor = nullptr,
              *chkOverrideWithProfileSettings = nullptr, *chbGoToPatDblClick = nullptr,
              *chbBarcodeExprExists = nullptr;
    QLineEdit *edReloadData = nullptr;
    QComboBox *cbExtFieldsPanel = nullptr;
    QWidget *Panel2 = nullptr;
    QLabel *DocFileNameLabel = nullptr;
    QLineEdit *DocFileNameEdit = nullptr, *ColIniFileEdit = nullptr, *ColDatFileEdit = nullptr;
    QToolButton *btnReassignQuery = nullptr;
    QMenu *pmReassignQueries = nullptr;
    QAction *mniReassignQuery = nullptr, *mniRestoreQuery = nullptr;
    // ---- shared settings
    QWidget *pRight = nullptr;
    QPushButton *bSaveGl = nullptr, *bSaveAll = nullptr, *bLoadGl = nullptr;

    // ---- state
    // The header field names, parallel to HeadList.
    QStringList HeaderNames;
    std::vector<TSumCondition> SumConditions;
    QString FontText;
    bool Reduced = false;
    bool DefaultsRestored = false;
    // The operator's default titles.
    std::function<void(TFieldDescrList &)> DefaultTitles;
    // The smallest reload interval in seconds.
    static constexpr int MinReloadInterval = 5;
    static constexpr int MaxHeaderFields = 16;

    // ---- operations
    QString GetSaveKey();
    void SetReduced(bool Value);
    void OrdListClick() override;
    void LoadSearchModels(const QString &SettingsName) override;
    void FillFieldList(bool SkipSearchFields) override;
    bool ApplyFieldVisibility() override;
    void LoadSettings() override;
    void UpdateControls();
    // The condition of a summed field ("" when none).
    QString SumCondition(const QString &FieldName) const;

    // ---- handlers
    void bOkClick(bool Save) override;
    bool bInClick(bool FromGrid = false) override;
    bool bOutClick() override;
    bool bUpClick(int Tag) override;
    bool ToggleVisible() override;
    // A click on the current row's IS_SUM cell; false when not toggled.
    bool ToggleSum();
    // The sum filter button of the current row.
    void EditSumFilter();
    // The title typed into the current row.
    void TitleSetText(const QString &Text);
    // The title's edit button: the multi-language editor at Point.
    void EditTitle(const QPoint &Point);
    void SetFieldTitle(const QString &Name, const QString &LangText, bool SetLabel, const QString &Title);
    void tbFUpClick(int Tag);
    void tbSplitClick();
    void tbDefaultClick();
    bool tbAddHClick(bool FromGrid = false);
    bool tbDelHClick();
    void tbUpHClick(int Tag);
    void HeadListClick();
    void cbTitleClick();
    void cbUseGroupClick();
    void cbReloadDataClick();
    void edReloadDataExit();
    void pFontClick();
    void chkOverrideWithProfileSettingsClick();
    void bRunExtFldClick();
    void bBarcodeSearchExprClick();
    void bSaveGlClick();
    void bSaveAllClick();
    void bLoadGlClick();
    void btnReassignQueryClick();
    // Both need the database administrator (rtadmin::ERTError otherwise).
    void mniReassignQueryClick();
    void mniRestoreQueryClick();

    // The localised texts of the dialog.
    static QString Text(int n);
    // The number of leading sort entries that cannot move or go.
    int FixedSortPrefix() const;

protected:
    void AddFieldColumns() override;
    bool CanSaveGlobal() const override;
    bool isPinned(const QString &fieldName) const override;
    void showEvent(QShowEvent *event) override;

private:
    void buildGridExtras();
    void buildParams();
    void buildRight();
    void afterFieldPost();
    void refreshModelCopy();
    bool askFindFields(TDataSet *ds);
    void moveColumnsToRequestOrder();
    bool fullAccess() const;
    void guarded(const std::function<void()> &fn);
    QString queryKey() const;
    void reassignDone();

    QStringList rangeFields_, freeRangeFields_;
    QStringList modelCopy_;
    bool loaded_ = false;
    bool cancelling_ = false;
    bool titleAtLoad_ = false;
};

// The dialog over a grid and its cache, modal; Reduced hides the search
// page, the titles, the groups and the sums.
void ShowGridConfigDialog(TCustomPowerDBGrid *Grid, TDBCache *Cache, bool Reduced);
// Makes ShowGridConfigDialog the operator's configuration dialog and
// registers the statistic query file provider.
void RegisterGridConfigDialog();
