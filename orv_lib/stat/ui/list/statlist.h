#pragma once
// The catalogue of statistic reports (TfStatList): the reports of one kind
// (0 ordinary reports, 1 batches, 2 batch items) read from the private and
// the shared report folder and arranged by the groups of the kind's
// Groups.ini.  The same window is the modal chooser of a report
// (ChooseStatReport, SelectStatReportFile) and the editor of a tick list of
// reports kept in a settings section (the default reports of the main form,
// the report links of lists and viewers).
//
// A report key is the title as shown, ";T;" for a shared report or ";F;"
// for a private one, then the name and ".INI".  Keys are split at their
// last two ";" so that a title may hold one.
//
// Rights: the rights object is an instance of the class GetStatRights
// gives; it may be absent.  Viewing and running stay open without it, but
// whatever changes shared files (deleting or overwriting shared reports,
// groups, report rights, table setup, macros, the script window, import)
// needs the administrator login of the window's access ("full access").

#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/proto/ui/grid/gridstate.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtGui/QIcon>

#include <functional>
#include <memory>
#include <vector>

class IProgressBarIndicator;
class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDBAccess;
class TLC;
class TReportServer;
class TStatReport;
class TStatRights;

// The key of a report in a tick list.
QString StatReportKey(const TStatReport &Report);
// A key split at its last two ";": title, scope flag (everything but "F"
// is shared) and file name.  False when the key has fewer than two ";".
bool SplitStatReportKey(const QString &Key, QString &Title, bool &Shared, QString &FileName);

// The picture of a locked report.
QIcon StatLockIcon();

// The open flags of the next catalogue window: bit 0 ticked only, bit 1
// read by the run form, bit 2 hide empty groups.  A new window reads them
// and resets them to 0.
void SetStatListOpenFlags(quint8 Flags);
quint8 GetStatListOpenFlags();

// Whether locked reports may be edited on this computer: "secret.ini" in
// the program folder holds "OK" under the unlock section and key (read from
// the machine-wide settings, section StatReports, keys UnlockSection and
// UnlockKey, with the installation's values as their default).
bool IsStatReportUnlockEnabled();

class TfStatList : public TorvCustomForm, public IGridPropsStatList
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfStatList, TorvCustomForm)
public:
    explicit TfStatList(QWidget *Owner = nullptr);
    ~TfStatList() override;

    // One row of the group list: row 0 all reports, then the groups of
    // Groups.ini by name, last the reports without a known group.
    struct TGroupRow {
        QString Name;
        qint32 ID = 0;
    };

    // ---- components
    QToolBar *ToolBar;
    QToolButton *tbNew, *tbEdit, *tbView, *tbDelete, *tbInfo, *tbCopy, *tbAdvCopy, *tbRights, *tbImport, *tbFind,
        *tbRefresh, *tbSetup, *tbScript, *tbClose;
    QSplitter *Splitter;
    QListWidget *lbGroups;
    QTreeWidget *lvReports;
    QWidget *pOk;
    QCheckBox *cbCopy;
    QPushButton *bSelect, *bCancel;
    QStatusBar *StatusBar;
    QLabel *lAccess, *lCount;
    QMenu *pmReports, *pmView;
    QAction *mNew, *mEdit, *mView, *mDelete, *mInfo, *mRights, *mGroups, *mTables, *mMacros;
    QAction *mCopy;
    // The result kinds of tbView's drop-down: grid (kind 0 only), report.
    QAction *mViewGrid, *mViewReport;
    // The resource description item, added for kind 0 when the user may
    // edit descriptions; nullptr otherwise.
    QAction *mDescription = nullptr;
    TLC *LC1;

    // ---- what the creator gives (both may be absent)
    TDBAccess *Access = nullptr;
    TReportServer *Server = nullptr;
    // Where the tick list and the start-up group are kept; empty: the
    // program's settings file and DEFAULT_REPORTS (kind 0) or
    // DEFAULT_BATCH_REPORTS (kinds 1 and 2).
    QString SettingsFile;
    QString SettingsSection;
    // Hooks: before a deletion (full file name), may a deletion go on
    // (file name, in-out), the window closed.
    std::function<void(const QString &FileName)> OnBeforeDelete;
    std::function<void(const QString &FileName, bool &Allowed)> OnMayDelete;
    std::function<void(TfStatList *List)> OnCloseHook;
    // The window frees itself when it closes (not a chooser).
    bool FreeOnClose = true;

    // Restores the window's placement and column widths.
    void Loaded() override;

    // ---- loading and showing
    void LoadAllReports(int Kind, bool SharedOnly, IProgressBarIndicator *Progress = nullptr);
    // LoadAllReports, with a wait window for kind 0.
    void RefreshList(int Kind, bool SharedOnly);
    // Frees every loaded header the test rejects (walking from the last),
    // stepping a wait window with the caption over the count.
    // A list inside another window: no tick boxes, no context menu, no
    // drag and drop and no double-click action.
    void SetEmbedded();
    bool Embedded() const { return embedded_; }
    void FilterReports(const std::function<bool(const TStatReport &Report)> &Keep, const QString &Caption);
    // The class name of the report information form.
    virtual QString GetInfoFormClass() const;
    // Fills the report view with the group of that row of the group list.
    void ShowGroup(int Row);
    // The ticks of the shown rows merged into the tick list.
    void SaveCheckedState();
    // Selects the report (its group first) in the view.
    void SelectReport(const TStatReport *Report);
    void UpdateButtons();
    // Writes the tick list, the start-up group and the window state; runs
    // once, at close or when a chooser is done.
    void WriteClosingState();

    // ---- actions (the buttons and the context menu; errors are shown)
    void NewClick();
    void EditClick();
    void ViewClick();
    void DeleteClick();
    void InfoClick();
    // Copy, and copy to the other kind (a batch is exported then); true
    // when a copy was added to the list and selected.
    bool CopyClick(bool ToOtherKind = false);
    void RightsClick();
    void ImportClick();
    void FindClick();
    void GroupsClick();
    void TablesClick();
    void MacrosClick();
    void ScriptClick();
    void DescriptionClick();
    // Writes GROUP_ID of the report's file in its own root, sets the
    // header's group and shows the current group again.
    void MoveReportToGroup(TStatReport &Report, qint32 GroupID);
    // Whether a report may be dragged to another group.
    bool MayMove(const TStatReport &Report);

    // ---- state
    int Kind() const { return kind_; }
    bool IsLoaded() const { return loaded_; }
    bool SharedOnly() const { return sharedOnly_; }
    bool TickedOnly() const { return tickedOnly_; }
    bool HideEmptyGroups() const { return hideEmpty_; }
    bool FullAccess() const { return fullAccess_; }
    const std::vector<std::unique_ptr<TStatReport>> &Reports() const { return reports_; }
    const QStringList &ReportKeys() const { return keys_; }
    const std::vector<TGroupRow> &GroupRows() const { return groups_; }
    QString CurrentGroup() const { return currentGroup_; }
    // The tick list (read from the settings section on first use).
    const QStringList &TickList();
    // The report of the selected row, nullptr for none or a header row.
    TStatReport *SelectedReport() const;
    // The report carried by a row of the view.
    TStatReport *RowReport(const QTreeWidgetItem *Item) const;
    // The full file name of a report as the rights see it.
    static QString FullName(const TStatReport &Report);
    // The requested result kind of the next open (-1 default, 0 report, 1
    // grid).
    int RequestedResultKind = -1;

    // ---- rights
    bool MayView(const TStatReport &Report);
    bool MayEdit(const TStatReport &Report);
    bool MayDelete(const TStatReport &Report);
    bool MayCreate(bool Shared);
    // Edit and delete also need the lock lifted.
    bool MayChange(const TStatReport &Report);
    quint8 ModelRights(const TStatReport &Report);
    // 3 both roots, 2 shared only, 1 private only, 0 none (after the
    // insufficient-rights dialog).
    int GetCreateScope();
    TStatRights *Rights() const { return rights_.get(); }

    // ---- IGridPropsStatList
    int GroupsWidth() const override;
    void SetGroupsWidth(int value) override;
    int ReportColumnCount() const override;
    int ReportColumnWidth(int index) const override;
    void SetReportColumnWidth(int index, int value) override;

    // The open catalogues: the report slot and the batch slot.
    static QPointer<TfStatList> &ReportSlot();
    static QPointer<TfStatList> &BatchSlot();
    // The catalogue window created last (none once it is freed): the
    // window a report run puts aside.
    static QPointer<TfStatList> &LastCreated();
    // While set, showing the window runs none of its own show handling (a
    // report run sets it while the window is put aside).
    bool ShowHandlerOff = false;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scanFolder(const QString &Folder, IProgressBarIndicator *Progress);
    void loadGroups();
    void fillGroup(int Row);
    bool tickedKey(const QString &Key);
    int groupRowOfId(qint32 ID) const;
    bool knownGroup(qint32 ID) const;
    void removeEmptyGroups();
    void rebuildGroupList();
    void selectStartupGroup();
    void adjustCommentColumn();
    bool fullAccessNow() const;
    void reportRowsChanged(QTreeWidgetItem *Item, int Column);
    void refreshClick();
    void selectClick();
    void openReport(TStatReport &Report, bool EditMode);
    void guarded(const std::function<void()> &Action);
    void addReport(std::unique_ptr<TStatReport> Report);
    int reportIndex(const TStatReport *Report) const;
    qint32 currentGroupId() const;
    // The group a drop at Pos of the group list or the view lands in;
    // false for none (row 0, the last row, no row).
    bool dropGroup(QObject *Target, const QPoint &Pos, qint32 &GroupID) const;

    std::vector<std::unique_ptr<TStatReport>> reports_;
    QStringList keys_;
    std::vector<TGroupRow> groups_;
    QString currentGroup_;
    int kind_ = 0;
    bool loaded_ = false;
    bool sharedOnly_ = false;
    bool tickedOnly_ = false;
    bool hideEmpty_ = false;
    bool fullAccess_ = false;
    bool tickListRead_ = false;
    bool closingWritten_ = false;
    bool shownOnce_ = false;
    int groupsWidth_ = 170;
    QIcon lockIcon_;
    bool rebuilding_ = false;
    QStringList tickList_;
    std::unique_ptr<TStatRights> rights_;
    bool embedded_ = false;
};

// What the catalogue reaches in other windows: the import dialog (true
// when it imported something), the report table setup, the macro list
// and the SQL script window.  An unset tool gives an error.
struct TStatListTools {
    std::function<bool(TfStatList &List)> Import;
    std::function<void(TDBAccess *Access, QWidget *Owner)> Tables;
    std::function<void(TDBAccess *Access, QWidget *Owner)> Macros;
    std::function<void(TDBAccess *Access, QWidget *Owner)> Script;
};
TStatListTools &StatListTools();

// The modal chooser: true and a copy of the chosen header (the caller owns
// it) when the user confirms a selected report.  Without access or server
// the top panel is hidden and new, edit, view and script are disabled.
bool ChooseStatReport(TDBAccess *Access, TReportServer *Server, bool SharedOnly, int Kind,
                      std::unique_ptr<TStatReport> &Report);
// The chooser without access and server: the chosen report's name and
// ".ini", empty when cancelled.
QString SelectStatReportFile(int Kind, bool SharedOnly = false);
