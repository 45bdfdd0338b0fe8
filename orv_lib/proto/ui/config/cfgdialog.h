#pragma once
// The configuration dialog: a tree of the groups of a configuration subtree
// on the left, the path bar above, the values of the selected group on the
// right, tool bars for dynamic groups (add, delete, clone, move), search,
// back and forward through the groups visited, and OK, Cancel and Apply.
// Edits stay pending until Apply or OK; closing with pending edits asks
// whether to save them (No reverts them).
//
// ShowConfigDialog opens it modally on any node with edit properties; the
// base light form's "Setup..." opens it on the window's settings once
// InstallConfigDialog has run.

#include "orv_lib/proto/ui/config/cfgdynedit.h"
#include "orv_lib/proto/ui/config/cfgsearch.h"
#include "orv_lib/proto/ui/forms/lightform.h"

#include <QtCore/QEvent>
#include <QtCore/QPoint>

#include <functional>
#include <map>
#include <vector>

class QTimer;
class QKeyEvent;
class QLabel;
class QMenuBar;
class QPushButton;
class QSplitter;
class QToolBar;
class TCfgPathBar;
class TCfgTreeView;
class TCfgValueListEditor;

constexpr int cfgModalOk = 1;
constexpr int cfgModalCancel = 2;

// The base of configuration dialogs.  Made through CreateCfgForm (the
// constructor takes the node; the factory's other phases follow).
class TBaseCfgForm : public TOrvLightForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TBaseCfgForm, TOrvLightForm)
public:
    // "Can't show the configuration node without any EditProps" for a node
    // without edit properties.  The root is Node with KeepRoot, else the
    // highest ancestor reached through parents that all have edit
    // properties.  A null Node makes an empty design instance.
    TBaseCfgForm(QWidget *Owner, bool KeepRoot, TCfgNode *Node);
    ~TBaseCfgForm() override;
    // Attaches RootLink.
    void Loaded() override;

    virtual TCfgNode *CurrentNode() = 0;
    virtual void SelectNode(TCfgNode *Node) = 0;
    virtual void UpdateControls() = 0;
    // Shows Node once the events in hand are done (base: nothing).
    virtual void ShowNodeLater(TCfgNode *Node);

    TCfgNode *RootNode() const;
    // Shows the dialog modally until it closes; its modal result
    // (cfgModalOk, cfgModalCancel).
    int ShowModal();
    // Closes with the result unless the close query keeps the dialog open.
    void CloseWith(int Result);
    // Whether the dialog may close (base: true).
    virtual bool CloseQuery() { return true; }

    // The node the dialog was opened on.
    TCfgNode *ShownNode = nullptr;
    // A link on the root whose node changes call UpdateControls.
    TCfgLink *RootLink = nullptr;
    int ModalResult = 0;

protected:
    void closeEvent(QCloseEvent *event) override;
};

// Creates a configuration dialog through the factory's phases.
template <class T>
T *CreateCfgForm(QWidget *Owner, bool KeepRoot, TCfgNode *Node)
{
    InstallFormTranslation();
    T *form = new T(Owner, KeepRoot, Node);
    try {
        RunFactoryPhases(form);
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

// The event that shows a node later (a path bar click): Marker 666.
class TCfgShowNodeEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + 1690);
    static constexpr int ShowNodeMarker = 666;
    TCfgShowNodeEvent(TCfgNode *Node, int Marker) : QEvent(EventType), Node(Node), Marker(Marker) {}
    TCfgNode *const Node;
    const int Marker;
};

class TConfigForm : public TBaseCfgForm, public ICfgSearchContext, private ICfgNodeListener
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TConfigForm, TBaseCfgForm)
public:
    // Caption "Configuration", 974 x 501.
    TConfigForm(QWidget *Owner, bool KeepRoot, TCfgNode *Node);
    explicit TConfigForm(QWidget *Owner) : TConfigForm(Owner, false, nullptr) {}
    ~TConfigForm() override;

    TCfgNode *CurrentNode() override;
    void SelectNode(TCfgNode *Node) override;
    void UpdateControls() override;
    void ShowNodeLater(TCfgNode *Node) override;
    bool CloseQuery() override;
    // Fires OnApplied.
    virtual void DoApplied();

    // ICfgSearchContext
    TCfgNode *GetRootNode() override { return RootNode(); }
    TCfgNode *GetCurrentNode() override { return CurrentNode(); }

    // The selected group (nullptr when none).
    TCfgNode *SelectedGroup() const;

    // ---- commands
    void Apply();
    void OkClick();
    void CancelClick();
    void Back();
    void Forward();
    void SetDefault();
    void CancelGroup();
    void AddChild();
    void AddUserButton();
    void CloneCurrent();
    void DeleteCurrent();
    void MoveUp();
    void MoveDown();
    void ConfigUserButton();
    void OpenCurrent();
    void Search();

    // ---- widgets
    QMenuBar *MainMenu;
    QWidget *TopPanel;
    QToolBar *HistoryBar, *CancelBar, *ToolsBar;
    QWidget *PathPanel;
    QSplitter *Splitter;
    TCfgTreeView *TreeView;
    QWidget *ScrollHost;
    TCfgValueListEditor *ValueList;
    TCfgPathBar *PathBar;
    QWidget *ButtonsPanel;
    QPushButton *btOk, *btCancel, *btApply;
    QWidget *PanelControl = nullptr;
    TCfgSearchForm *SearchForm = nullptr;

    // ---- actions (the Tools tool bar has buttons of its own with their
    // own hints, which trigger these)
    QAction *actBack, *actForward, *actSearch, *actSetDefault, *actCancel, *actDynAdd, *actDynDel,
        *actDynRename, *actDynClone, *actDynMoveUp, *actDynMoveDown, *actCustomBtnConf, *actAddUserBtn;
    QAction *tbDynAdd, *tbAddUserBtn, *tbDynDel, *tbCustomBtnConf, *tbDynClone, *tbDynMoveUp, *tbDynMoveDown,
        *tbSeparator, *tbSearch, *tbSetDefault;
    QAction *miClose, *miExport, *miImport;

    // ---- state
    std::vector<TCfgNode *> History;
    int HistoryIndex = -1;
    bool Navigating = false;
    bool Reverting = false;
    TCfgNode *LastShownNode = nullptr;
    QString CaptionSuffix;
    // Hints of the value list: shown after HintPause, kept HintHidePause.
    static constexpr int HintPause = 300;
    static constexpr int HintHidePause = 5000;
    TNotifyEvent OnApplied;
    // The code-and-caption dialog's class (TConfigDynEditForm when empty).
    TConfigDynEditFormClass DynEditFormClass;

protected:
    void FormCreate() override;
    void showEvent(QShowEvent *event) override;
    void customEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void NodeNotify(TCfgNode *Node, int Kind) override;
    void groupChanged();
    void goToHistory();
    void afterNewChild(TCfgNode *Child);
    void checkToolbarConfigButton();
    bool valueListKey(QKeyEvent *event);
    // The hint of the value list's cell at Pos: its text where the cell
    // cuts it, staying while the mouse is in the cell.
    void valueListHint(const QPoint &Pos);
    bool containsNode(TCfgNode *Node) const;
    void watch(TCfgNode *Node);
    void unwatch(TCfgNode *Node);
    void moveCurrent(int Delta);
    void pushHistory(TCfgNode *Node);

    std::map<TCfgNode *, int> watched_;
    bool shownOnce_ = false;
    QTimer *hintTimer_ = nullptr;
    QPoint hintPos_;
};

// The dialog class ShowConfigDialog makes (empty: TConfigForm); a host may
// set a replacement.
using TConfigFormClass = std::function<TBaseCfgForm *(QWidget *Owner, bool KeepRoot, TCfgNode *Node)>;
void SetConfigFormClass(const TConfigFormClass &FormClass);

// Opens the dialog of the registered class (TConfigForm when none) on Node,
// modally, and frees it; the modal result.
int ShowConfigDialog(TCfgNode *Node, bool KeepRoot = false, QWidget *Owner = nullptr);
// Node's SetToDefault(true).
void SetNodeDefault(TCfgNode *Node);
// The configuration tool-bar images on the bar's buttons (normal imToolE,
// hot imToolH, disabled imTooltD) by their "ImageIndex" property.
void SetConfigToolbarImages(QToolBar *ToolBar);

// The user-button configuration dialog (the list machinery registers it):
// called with the dialog and the user-button node; it edits the node's
// button attributes as pending edits.  Without one, Config does nothing.
using TCfgBtnFormHook = std::function<void(QWidget *Owner, TCfgNode *Node)>;
void SetCfgBtnFormHook(const TCfgBtnFormHook &Hook);

// Start-up: the base light forms' "Setup..." opens this dialog.
void InstallConfigDialog();
