/*
 * Shows a configuration tree as a modal dialog and edits it through commands on its nodes. A
 * selection in the tree reaches groupChanged, which fills the path bar, the value list and an
 * optional panel and records the visit in the history. Changes reported by the root link, the list
 * and the commands end in UpdateControls, which works out the title mark and the state of the
 * actions afresh. Edits stay in the tree until Apply or OK, and closing passes CloseQuery. The
 * history holds plain node pointers, so the form listens for the destruction of visited nodes.
 */
#include "orv_lib/proto/ui/config/cfgdialog.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/ui/config/cfgtreeview.h"
#include "orv_lib/proto/ui/config/cfgvaledit.h"

#include <QtCore/QEventLoop>
#include <QtCore/QScopedValueRollback>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace cfgdialog_cpp {

// The process-wide hooks. An empty formClass makes ShowConfigDialog build a TConfigForm; an empty
// btnForm leaves ConfigUserButton with nothing to open.
struct TUnit {
    TConfigFormClass formClass;
    TCfgBtnFormHook btnForm;
};

TUnit &unit()
{
    static TUnit u;
    return u;
}

// The check of the tool bar's settings button, posted after a click.
class TCheckButtonEvent : public QEvent
{
public:
    // Must differ from TCfgShowNodeEvent::EventType, because customEvent tells the two apart by
    // type alone before it casts.
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + 1691);
    explicit TCheckButtonEvent(TCfgNode *Node) : QEvent(EventType), Node(Node) {}
    // May point to a node that is gone by the time the event arrives; customEvent compares it with
    // the list's current node before using it.
    TCfgNode *const Node;
};

QString captionOf(const TCfgNode *n) { return n->EditProps() ? n->EditProps()->Caption() : n->Name(); }

QString pendingText(TCfgNode *n) { return n->Context() ? n->Context()->PendingText : n->ValueText(); }

// A command run from a button, menu or key: its error is shown, the
// dialog stays as it is.
QIcon toolIcon(int index)
{
    TCfgResources *res = GetCfgResources();
    QIcon icon;
    if (index < 0)
        return icon;
    // Just this list is asked for its count. An index beyond it leaves the icon with the three
    // pictures below, for the normal, hovered and disabled states.
    if (index < res->Images->Count)
        icon.addPixmap(QPixmap::fromImage(res->Images->Image(index)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(res->imToolE->Image(index)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(res->imToolH->Image(index)), QIcon::Active);
    icon.addPixmap(QPixmap::fromImage(res->imTooltD->Image(index)), QIcon::Disabled);
    return icon;
}

// Searches depth first and compares addresses alone. The node looked for is not dereferenced, so
// containsNode can ask about a pointer whose node has been destroyed.
bool inSubtree(TCfgNode *root, TCfgNode *node)
{
    if (root == node)
        return true;
    for (TCfgNode *c : root->Children())
        if (inSubtree(c, node))
            return true;
    return false;
}

// The root link clears the dialog's pointer when the root's context frees
// it first.
class TRootLink : public TCfgLink
{
public:
    TRootLink(TCfgNode *node, TCfgLink **owner) : TCfgLink(node), owner_(owner) {}
    ~TRootLink() override
    {
        // Clears the form's field while it still points here. When the root's context frees the
        // link first, ~TBaseCfgForm then deletes a null pointer instead of the same link a second
        // time.
        if (owner_ && *owner_ == this)
            *owner_ = nullptr;
    }
    TCfgLink **owner_;
};

} // namespace cfgdialog_cpp

// --------------------------------------------------------------- helpers

void SetConfigFormClass(const TConfigFormClass &FormClass) { cfgdialog_cpp::unit().formClass = FormClass; }

void SetCfgBtnFormHook(const TCfgBtnFormHook &Hook) { cfgdialog_cpp::unit().btnForm = Hook; }

int ShowConfigDialog(TCfgNode *Node, bool KeepRoot, QWidget *Owner)
{
    // Refused here because the form's constructor takes a null node for a design instance and
    // would come up without a tree.
    if (!Node)
        throw Exception(QStringLiteral("Can't show the configuration node without any EditProps"));
    const TConfigFormClass &cls = cfgdialog_cpp::unit().formClass;
    // The form lives until the modal loop has returned and is freed then, also when an exception
    // passes through.
    std::unique_ptr<TBaseCfgForm> form(cls ? cls(Owner, KeepRoot, Node)
                                           : CreateCfgForm<TConfigForm>(Owner, KeepRoot, Node));
    return form->ShowModal();
}

void SetNodeDefault(TCfgNode *Node) { Node->SetToDefault(true); }

void SetConfigToolbarImages(QToolBar *ToolBar)
{
    ToolBar->setIconSize(QSize(24, 24));
    // An action takes part by carrying an ImageIndex property; one without it, such as a
    // separator, keeps the icon it has.
    for (QAction *a : ToolBar->actions()) {
        const QVariant index = a->property("ImageIndex");
        if (index.isValid())
            a->setIcon(cfgdialog_cpp::toolIcon(index.toInt()));
    }
}

void InstallConfigDialog()
{
    RegisterFormClass<TConfigForm>();
    // The result of the dialog is dropped here, so code that goes through the hook cannot tell OK
    // from cancel.
    SetShowConfigDialogHook(
        [](TCfgNode *Node, bool KeepRoot, QWidget *Owner) { ShowConfigDialog(Node, KeepRoot, Owner); });
}

// ------------------------------------------------------------ base form

TBaseCfgForm::TBaseCfgForm(QWidget *Owner, bool KeepRoot, TCfgNode *Node) : TOrvLightForm(Owner)
{
    ShowInTaskPanel = true;
    setWindowFlags(Qt::Dialog);
    if (!Node)
        return; // a design instance
    if (!Node->EditProps())
        throw Exception(QStringLiteral("Can't show the configuration node without any EditProps"));
    ShownNode = Node;
    TCfgNode *root = Node;
    // Climbs as long as the parent has edit properties. For A > B > C where A and B have them and
    // A's parent has none, showing C makes A the root. With KeepRoot the shown node itself is the
    // root, and the apply, revert and modified checks cover its subtree alone.
    if (!KeepRoot)
        while (root->Parent() && root->Parent()->EditProps())
            root = root->Parent();
    // The link gets the address of the field that holds it, so that its destructor can clear that
    // field.
    RootLink = new cfgdialog_cpp::TRootLink(root, &RootLink);
    // A change is reported from inside the tree's own code, so an error in the refresh is shown
    // here and does not travel back into that code.
    RootLink->OnNodeChanged = [this](TCfgLink *) { RunShowingErrors([this] { UpdateControls(); }); };
}

TBaseCfgForm::~TBaseCfgForm() { delete RootLink; }

void TBaseCfgForm::Loaded()
{
    TOrvLightForm::Loaded();
    // Attaches once: a link that already has a context is left as it is if Loaded runs again.
    if (RootLink && !RootLink->Context())
        RootLink->Attach();
}

// Null for a design instance and after the link has been freed, so callers test it before use.
TCfgNode *TBaseCfgForm::RootNode() const { return RootLink ? RootLink->Node() : nullptr; }

void TBaseCfgForm::ShowNodeLater(TCfgNode *) {}

// Blocks the caller in an event loop of its own until the form is no longer visible. The result is
// cleared first, so that one left from an earlier showing is not returned.
int TBaseCfgForm::ShowModal()
{
    ModalResult = 0;
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    while (isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    // A form hidden without passing closeEvent leaves 0 here, which is reported as cancel.
    return ModalResult ? ModalResult : cfgModalCancel;
}

void TBaseCfgForm::CloseWith(int Result)
{
    // Set before close() because closeEvent turns a 0 into cancel. When the close is refused the
    // result goes back to 0, so a later close by the window frame does not report this one.
    ModalResult = Result;
    if (!close())
        ModalResult = 0;
}

void TBaseCfgForm::closeEvent(QCloseEvent *event)
{
    // Starts as false so that an exception in CloseQuery, for example from a failed Apply, is
    // shown and counts as a refusal: the dialog stays open.
    bool may = false;
    RunShowingErrors([&] { may = CloseQuery(); });
    if (!may) {
        event->ignore();
        ModalResult = 0;
        return;
    }
    // A close by the window frame or the File menu has set no result and counts as cancel, even
    // when the question in CloseQuery was answered with saving.
    if (ModalResult == 0)
        ModalResult = cfgModalCancel;
    TOrvLightForm::closeEvent(event);
}

// ------------------------------------------------------- the dialog

TConfigForm::TConfigForm(QWidget *Owner, bool KeepRoot, TCfgNode *Node) : TBaseCfgForm(Owner, KeepRoot, Node)
{
    setObjectName(QStringLiteral("ConfigForm"));
    setWindowTitle(QStringLiteral("Configuration"));
    resize(974, 501);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    // ---- actions
    auto action = [this](const char *name, const char *caption, const char *hint, int image,
                         void (TConfigForm::*handler)()) {
        auto *a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QLatin1String(name));
        if (hint)
            a->setToolTip(QString::fromUtf8(hint));
        if (image >= 0)
            a->setProperty("ImageIndex", image);
        // The handler runs under RunShowingErrors, so an exception is shown to the user and does
        // not leave the signal handler, where Qt does not support one.
        if (handler)
            connect(a, &QAction::triggered, this,
                    [this, handler] { RunShowingErrors([&] { (this->*handler)(); }); });
        return a;
    };
    actBack = action("actBack", "Back", "Go back", 31, &TConfigForm::Back);
    actForward = action("actForward", "Forward", "Go forward", 32, &TConfigForm::Forward);
    actSearch = action("actSearch", "Search", "Find a value or group", 5, &TConfigForm::Search);
    actSetDefault =
        action("actSetDefault", "Set Default", "Set default values in children", 18, &TConfigForm::SetDefault);
    actCancel = action("actCancel", "Cancel", "Reload (cancel current changes)", 10, &TConfigForm::CancelGroup);
    actDynAdd = action("actDynAdd", "Add Child", "Add child node", 1, &TConfigForm::AddChild);
    actDynDel = action("actDynDel", "Delete", "Delete", 4, &TConfigForm::DeleteCurrent);
    actDynRename = action("actDynRename", "Rename", "Set new caption", 3, nullptr);
    actDynClone = action("actDynClone", "Clone", "Create copy", 14, &TConfigForm::CloneCurrent);
    actDynMoveUp = action("actDynMoveUp", "Move Up", "Move selected item Up", 35, &TConfigForm::MoveUp);
    actDynMoveDown = action("actDynMoveDown", "Move Down", "Move selected item Down", 36, &TConfigForm::MoveDown);
    actCustomBtnConf = action("actCustomBtnConf", "Config", nullptr, -1, &TConfigForm::ConfigUserButton);
    actAddUserBtn = action("actAddUserBtn", "AddUserBtn", nullptr, -1, &TConfigForm::AddUserButton);

    // ---- menu
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    QMenu *file = MainMenu->addMenu(QStringLiteral("File"));
    miClose = file->addAction(QStringLiteral("Close"));
    miClose->setObjectName(QStringLiteral("miClose"));
    miClose->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // Needs no RunShowingErrors of its own, since closeEvent already shows the errors of
    // CloseQuery.
    connect(miClose, &QAction::triggered, this, [this] { close(); });
    QMenu *nodeMenu = MainMenu->addMenu(QStringLiteral("Node"));
    QAction *miSearch = nodeMenu->addAction(QStringLiteral("Search..."));
    miSearch->setObjectName(QStringLiteral("miSearch"));
    miSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    miSearch->setProperty("ImageIndex", 5);
    connect(miSearch, &QAction::triggered, actSearch, &QAction::trigger);
    miExport = nodeMenu->addAction(QStringLiteral("Export..."));
    miExport->setObjectName(QStringLiteral("miExport"));
    miExport->setEnabled(false);
    miImport = nodeMenu->addAction(QStringLiteral("Import..."));
    miImport->setObjectName(QStringLiteral("miImport"));
    miImport->setEnabled(false);
    for (QAction *a : {actBack, actForward, actSetDefault, actCancel, actDynAdd, actDynDel, actDynRename, actDynClone})
        nodeMenu->addAction(a);
    mainLayout->setMenuBar(MainMenu);

    // ---- top panel: history, path bar, cancel
    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto *top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(2, 2, 2, 2);
    HistoryBar = new QToolBar(TopPanel);
    HistoryBar->setObjectName(QStringLiteral("HistoryBar"));
    HistoryBar->addAction(actBack);
    HistoryBar->addAction(actForward);
    for (QAction *a : HistoryBar->actions())
        if (QWidget *b = HistoryBar->widgetForAction(a))
            b->setMinimumSize(32, 32);
    top->addWidget(HistoryBar);
    auto *pathFrame = new QFrame(TopPanel);
    pathFrame->setObjectName(QStringLiteral("PathPanel"));
    pathFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PathPanel = pathFrame;
    auto *pathLayout = new QHBoxLayout(PathPanel);
    pathLayout->setContentsMargins(2, 2, 2, 2);
    PathBar = new TCfgPathBar(PathPanel);
    PathBar->setObjectName(QStringLiteral("PathBar"));
    pathLayout->addWidget(PathBar);
    top->addWidget(PathPanel, 1);
    CancelBar = new QToolBar(TopPanel);
    CancelBar->setObjectName(QStringLiteral("CancelBar"));
    CancelBar->addAction(actCancel);
    top->addWidget(CancelBar);
    mainLayout->addWidget(TopPanel);

    // ---- tree | values
    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    TreeView = new TCfgTreeView(Splitter);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    ScrollHost = new QWidget(Splitter);
    ScrollHost->setObjectName(QStringLiteral("ScrollHost"));
    ScrollHost->setMinimumWidth(250);
    Splitter->addWidget(TreeView);
    Splitter->addWidget(ScrollHost);
    // The tree starts with 189 of the form's 974 pixels and the values with the other 785. With
    // stretch factors 0 and 1, width gained by resizing goes to the values.
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({189, 974 - 189});
    mainLayout->addWidget(Splitter, 1);

    auto *host = new QVBoxLayout(ScrollHost);
    host->setContentsMargins(0, 0, 0, 0);
    host->setSpacing(0);
    ToolsBar = new QToolBar(ScrollHost);
    ToolsBar->setObjectName(QStringLiteral("ToolsBar"));
    // Makes a second action for the tool bar that forwards to the real one. The copy has its own
    // hint, picture and visibility, so UpdateControls can hide a tool bar button while the menu
    // entry of the same command stays in place.
    auto button = [this](const char *name, QAction *target, const char *hint, int image) {
        auto *b = new QAction(target->text(), this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint ? QString::fromUtf8(hint) : target->toolTip());
        b->setProperty("ImageIndex", image >= 0 ? image : target->property("ImageIndex").toInt());
        b->setEnabled(target->isEnabled());
        connect(b, &QAction::triggered, target, &QAction::trigger);
        // The enabled state follows the target through its changed signal, so UpdateControls sets
        // it on the real action alone. Caption and picture are copied once, here.
        connect(target, &QAction::changed, b, [b, target] { b->setEnabled(target->isEnabled()); });
        ToolsBar->addAction(b);
        return b;
    };
    tbDynAdd = button("tbDynAdd", actDynAdd, "Создать дочерний узел", -1);
    // The target has no ImageIndex, which would read as 0, so the picture's index is passed in;
    // the same holds for tbCustomBtnConf.
    tbAddUserBtn = button("tbAddUserBtn", actAddUserBtn, "Создать пользовательскую кнопку", 1);
    tbDynDel = button("tbDynDel", actDynDel, "Удалить", -1);
    tbCustomBtnConf = button("tbCustomBtnConf", actCustomBtnConf, "Настройка параметров пользовательской кнопки", 3);
    tbDynClone = button("tbDynClone", actDynClone, "Создать копию", -1);
    tbDynMoveUp = button("tbDynMoveUp", actDynMoveUp, "Переместить выбранный элемент вверх", -1);
    tbDynMoveDown = button("tbDynMoveDown", actDynMoveDown, "Переместить выбранный элемент вниз", -1);
    tbSeparator = ToolsBar->addSeparator();
    tbSeparator->setObjectName(QStringLiteral("tbSeparator"));
    tbSearch = button("tbSearch", actSearch, "Поиск значения или группы", -1);
    tbSetDefault = button("tbSetDefault", actSetDefault, nullptr, -1);
    host->addWidget(ToolsBar);

    ValueList = new TCfgValueListEditor(ScrollHost);
    ValueList->setObjectName(QStringLiteral("ValueList"));
    host->addWidget(ValueList, 1);

    ButtonsPanel = new QWidget(ScrollHost);
    ButtonsPanel->setObjectName(QStringLiteral("ButtonsPanel"));
    auto *buttons = new QHBoxLayout(ButtonsPanel);
    buttons->setContentsMargins(6, 6, 6, 6);
    buttons->addStretch(1);
    btOk = new QPushButton(QStringLiteral("OK"), ButtonsPanel);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), ButtonsPanel);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btApply = new QPushButton(QStringLiteral("Apply"), ButtonsPanel);
    btApply->setObjectName(QStringLiteral("btApply"));
    btApply->setEnabled(false);
    for (QPushButton *b : {btOk, btCancel, btApply})
        buttons->addWidget(b);
    host->addWidget(ButtonsPanel);
    connect(btOk, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { OkClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    connect(btApply, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { Apply(); }); });

    // The value list first in the tab order, then the buttons.
    setTabOrder(ValueList, btOk);
    setTabOrder(btOk, btCancel);
    setTabOrder(btCancel, btApply);

    // Disabled until UpdateControls has a root and a selection to judge by, and for good in a
    // design instance, where it returns early. The tool bar copies follow by signal. actSearch is
    // left out and stays enabled, because UpdateControls does not touch it.
    for (QAction *a : {actBack, actForward, actSetDefault, actCancel, actDynAdd, actDynDel, actDynRename, actDynClone,
                       actDynMoveUp, actDynMoveDown, actCustomBtnConf, actAddUserBtn})
        a->setEnabled(false);

    // A one-shot timer restarted by mouse moves in eventFilter, so it runs out when the mouse has
    // rested for HintPause.
    hintTimer_ = new QTimer(this);
    hintTimer_->setSingleShot(true);
    hintTimer_->setInterval(HintPause);
    connect(hintTimer_, &QTimer::timeout, this, [this] { valueListHint(hintPos_); });
}

TConfigForm::~TConfigForm()
{
    // Visited nodes can outlive the dialog. Without this they would later report their destruction
    // to a form that is gone.
    for (const auto &[node, count] : watched_)
        node->RemoveListener(this, cfgNotifyDestroying);
    watched_.clear();
    // Cut before the views are emptied below. Otherwise the changing selection would call
    // groupChanged and UpdateControls on a form that is being taken apart.
    QObject::disconnect(TreeView, nullptr, this, nullptr);
    QObject::disconnect(ValueList, nullptr, this, nullptr);
    ValueList->SetOnValueStateChanged(nullptr);
    delete PanelControl;
    PanelControl = nullptr;
    // The views' links go before the root link.
    ValueList->ShowGroup(nullptr);
    TreeView->SetRoot(nullptr);
    PathBar->SetNode(nullptr);
}

// Gives the actions their icons and then, if there is a root, connects the views and fills the
// tree. A design instance stops at the missing root with its controls unconnected.
void TConfigForm::FormCreate()
{
    TBaseCfgForm::FormCreate();
    for (QToolBar *bar : {HistoryBar, CancelBar, ToolsBar})
        SetConfigToolbarImages(bar);
    for (QAction *a : MainMenu->findChildren<QAction *>())
        if (a->property("ImageIndex").isValid() && a->icon().isNull())
            a->setIcon(cfgdialog_cpp::toolIcon(a->property("ImageIndex").toInt()));
    for (QAction *a : {actBack, actForward, actSearch, actSetDefault, actCancel, actDynAdd, actDynDel, actDynRename,
                       actDynClone, actDynMoveUp, actDynMoveDown})
        a->setIcon(cfgdialog_cpp::toolIcon(a->property("ImageIndex").toInt()));
    for (QAction *a : {actBack, actForward})
        if (QWidget *b = HistoryBar->widgetForAction(a))
            b->setMinimumSize(32, 32);

    TCfgNode *root = RootNode();
    if (!root)
        return;
    // Without tracking, Qt sends mouse moves only while a button is held, and the hint timer would
    // not start on plain hovering.
    ValueList->setMouseTracking(true);
    ValueList->viewport()->setMouseTracking(true);
    connect(ValueList, &QTableWidget::cellDoubleClicked, this,
            [this](int, int) { RunShowingErrors([this] { OpenCurrent(); }); });
    connect(ValueList, &QTableWidget::cellClicked, this, [this](int, int) {
        checkToolbarConfigButton();
        RunShowingErrors([this] { UpdateControls(); });
    });
    connect(ValueList, &QTableWidget::currentCellChanged, this,
            [this](int, int, int, int) { RunShowingErrors([this] { UpdateControls(); }); });
    ValueList->SetOnValueStateChanged(
        [this](TCfgValueListEditor *) { RunShowingErrors([this] { UpdateControls(); }); });
    // The list itself receives the keys, its viewport the mouse and tool tip events, so the filter
    // goes on both.
    ValueList->installEventFilter(this);
    ValueList->viewport()->installEventFilter(this);

    PathBar->RootNode = root;
    // Goes through a posted event: showing the node calls PathBar->SetNode, which would otherwise
    // change the path bar while it is still handling the click.
    PathBar->SetOnNodeClick([this](TCfgNode *Node) { ShowNodeLater(Node); });
    // Connected before SetRoot, so that a selection made while the tree is filled is not missed.
    connect(TreeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *, QTreeWidgetItem *) { RunShowingErrors([this] { groupChanged(); }); });
    TreeView->SetRoot(root);
    // A handler assigned before this point is dropped; callers set OnApplied once the form has
    // been created.
    OnApplied = nullptr;
    UpdateControls();
}

void TConfigForm::showEvent(QShowEvent *event)
{
    TBaseCfgForm::showEvent(event);
    // The starting node is selected on the first showing alone. A form shown again keeps the group
    // the user had reached.
    if (shownOnce_ || !RootNode())
        return;
    shownOnce_ = true;
    if (ShownNode)
        TreeView->SelectNode(ShownNode);
    if (TCfgTreeNode *item = TreeView->SelectedItem())
        item->setExpanded(true);
    else if (TreeView->RootItem())
        TreeView->setCurrentItem(TreeView->RootItem());
    // Called directly in case the selection was already right and sent no signal. When the signal
    // has done the work, the comparison with LastShownNode makes this call return at once.
    groupChanged();
}

TCfgNode *TConfigForm::SelectedGroup() const
{
    TCfgTreeNode *item = TreeView->SelectedItem();
    return item ? item->Data : nullptr;
}

// The row selected in the list comes first; without one the group selected in the tree is taken.
TCfgNode *TConfigForm::CurrentNode()
{
    if (TCfgNode *n = ValueList->CurrentNode())
        return n;
    return SelectedGroup();
}

void TConfigForm::SelectNode(TCfgNode *Node)
{
    if (!Node)
        return;
    // The parent is selected first because the node has a row only while its parent's group is
    // listed. A node without a parent leaves the tree's selection alone.
    if (Node->Parent())
        TreeView->SelectNode(Node->Parent());
    ValueList->SelectRowOfNode(Node);
}

// ---------------------------------------------------------- navigation

void TConfigForm::groupChanged()
{
    TCfgTreeNode *item = TreeView->SelectedItem();
    // Lets the signal, showEvent and moveCurrent all call this without building the same group
    // twice. A caller that needs a rebuild clears LastShownNode first, as moveCurrent does.
    if (!item || item->Data == LastShownNode)
        return;
    TCfgNode *node = item->Data;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on any way out, including an exception from a panel's constructor;
    // otherwise the wait cursor would stay for the whole application.
    const auto restoreCursor = OnScopeExit([] { QGuiApplication::restoreOverrideCursor(); });
    TreeView->scrollToItem(item);
    PathBar->SetNode(node);
    ValueList->ShowGroup(node);
    // The panel was built for the group being left, so it goes before the new group's own is made.
    // The field is cleared because the new group may have none, or its PanelClass may return null.
    delete PanelControl;
    PanelControl = nullptr;
    if (node->EditProps() && node->EditProps()->PanelClass) {
        PanelControl = node->EditProps()->PanelClass(this, node);
        if (PanelControl) {
            // The cast relies on the vertical layout given to ScrollHost in the constructor. The
            // panel is placed directly above the buttons, below the value list.
            auto *host = static_cast<QVBoxLayout *>(ScrollHost->layout());
            host->insertWidget(host->indexOf(ButtonsPanel), PanelControl);
            PanelControl->show();
        }
    }
    // Back and Forward only move within the history. Recording their move as a visit would cut off
    // the entries ahead of it.
    if (!Navigating)
        pushHistory(node);
    // Set after the views are filled: if a step above throws, the group does not count as shown
    // and selecting it again tries once more.
    LastShownNode = node;
    UpdateControls();
}

void TConfigForm::pushHistory(TCfgNode *Node)
{
    // The group shown again (after a move) is no new visit.
    if (HistoryIndex >= 0 && HistoryIndex < int(History.size()) && History[size_t(HistoryIndex)] == Node)
        return;
    // A new visit drops the entries ahead of the current place. With A, B, C and index 0 after two
    // steps back, visiting D removes C and B and leaves A, D with index 1.
    while (int(History.size()) > HistoryIndex + 1) {
        unwatch(History.back());
        History.pop_back();
    }
    History.push_back(Node);
    watch(Node);
    HistoryIndex = int(History.size()) - 1;
}

// Counts how often the history names a node and registers the listener for the first entry alone.
// With A, B, A the count of A is 2, so dropping the last entry must not end the listening.
void TConfigForm::watch(TCfgNode *Node)
{
    if (watched_[Node]++ == 0)
        Node->AddListener(this, cfgNotifyDestroying);
}

void TConfigForm::unwatch(TCfgNode *Node)
{
    const auto it = watched_.find(Node);
    if (it == watched_.end())
        return;
    if (--it->second == 0) {
        Node->RemoveListener(this, cfgNotifyDestroying);
        watched_.erase(it);
    }
}

void TConfigForm::NodeNotify(TCfgNode *Node, int Kind)
{
    if (Kind != cfgNotifyDestroying)
        return;
    // A visited node that goes (a new child reverted) leaves the history.
    for (int i = int(History.size()) - 1; i >= 0; --i)
        if (History[size_t(i)] == Node) {
            // The walk runs from the end, so erasing does not shift entries still to be looked at.
            // An entry at or before the current place moves the index down by one: with A, B, C at
            // index 2, losing B gives A, C at index 1, still C.
            History.erase(History.begin() + i);
            if (i <= HistoryIndex)
                --HistoryIndex;
        }
    // The first entry went while it was the current one and others remain, so the next one takes
    // its place.
    if (HistoryIndex < 0 && !History.empty())
        HistoryIndex = 0;
    // Erased directly and not through unwatch, which would call RemoveListener on a node that is
    // being destroyed.
    watched_.erase(Node);
    // Without this a new node created at the same address would be taken for the group already
    // shown.
    if (LastShownNode == Node)
        LastShownNode = nullptr;
}

void TConfigForm::goToHistory()
{
    // Refreshed here as well because selecting a group that is already shown does not get past the
    // check in groupChanged, yet the index has moved and Back and Forward must follow it.
    UpdateControls();
    if (HistoryIndex >= 0 && HistoryIndex < int(History.size()))
        TreeView->SelectNode(History[size_t(HistoryIndex)]);
}

void TConfigForm::Back()
{
    if (HistoryIndex <= 0)
        return;
    // Must hold until goToHistory returns, since groupChanged runs inside the tree's selection
    // signal. The rollback restores the old value also when an exception is thrown.
    const QScopedValueRollback<bool> navigating(Navigating, true);
    --HistoryIndex;
    goToHistory();
}

void TConfigForm::Forward()
{
    // The size is turned into an int before 1 is taken off: an empty history gives -1, where an
    // unsigned size would wrap to a huge number and let the step through.
    if (HistoryIndex >= int(History.size()) - 1)
        return;
    const QScopedValueRollback<bool> navigating(Navigating, true);
    ++HistoryIndex;
    goToHistory();
}

bool TConfigForm::containsNode(TCfgNode *Node) const
{
    TCfgNode *root = RootNode();
    return root && Node && cfgdialog_cpp::inSubtree(root, Node);
}

// Returns at once; the node is shown when customEvent handles the posted event. Qt owns the event
// from here on and deletes it.
void TConfigForm::ShowNodeLater(TCfgNode *Node)
{
    QCoreApplication::postEvent(this, new TCfgShowNodeEvent(Node, TCfgShowNodeEvent::ShowNodeMarker));
}

void TConfigForm::customEvent(QEvent *event)
{
    if (event->type() == TCfgShowNodeEvent::EventType) {
        auto *e = static_cast<TCfgShowNodeEvent *>(event);
        // The node may have gone since the event was posted.
        if (e->Marker != TCfgShowNodeEvent::ShowNodeMarker || !containsNode(e->Node))
            return;
        // A group is selected in the tree itself. A value has to be reached through its parent,
        // whose list holds its row.
        if (e->Node->IsGroup()) {
            TreeView->SelectNode(e->Node);
        } else {
            if (e->Node->Parent())
                TreeView->SelectNode(e->Node->Parent());
            ValueList->SelectRowOfNode(e->Node);
        }
        return;
    }
    if (event->type() == cfgdialog_cpp::TCheckButtonEvent::EventType) {
        TCfgNode *node = static_cast<cfgdialog_cpp::TCheckButtonEvent *>(event)->Node;
        // The user may have moved to another row, or the node may be gone. This test comes before
        // the first use of the pointer.
        if (node != ValueList->CurrentNode())
            return;
        // Warns about a change to "0" that is not yet applied. A value that is "0" without a
        // modification passes silently.
        if (node->IsModified() && cfgdialog_cpp::pendingText(node) == QStringLiteral("0"))
            ShowWarningMessage(QString::fromUtf8("Вы хотите убрать кнопку настройки панели инструментов!"));
        return;
    }
    TBaseCfgForm::customEvent(event);
}

void TConfigForm::checkToolbarConfigButton()
{
    TCfgNode *node = ValueList->CurrentNode();
    // Posted and not tested at once, so that the handling of the click is over and the value it
    // leaves behind is the one examined.
    if (node && node->Name() == QStringLiteral("tbConfig"))
        QCoreApplication::postEvent(this, new cfgdialog_cpp::TCheckButtonEvent(node));
}

// -------------------------------------------------------- the controls

void TConfigForm::UpdateControls()
{
    // Reverting the root in CloseQuery can report many changes through the root link. They are
    // passed over, and CloseQuery refreshes once at the end.
    if (Reverting)
        return;
    TCfgNode *root = RootNode();
    if (!root)
        return;
    const bool modified = root->IsModified();
    QString title = windowTitle();
    // The root's caption, with CaptionSuffix after a blank, is used only when the title has been
    // emptied, as the constructor sets a fixed one.
    if (title.isEmpty()) {
        title = cfgdialog_cpp::captionOf(root);
        if (!CaptionSuffix.isEmpty())
            title += QLatin1Char(' ') + CaptionSuffix;
    }
    const QString mark = QStringLiteral(" *");
    // The mark follows the root's state without piling up: "Configuration" becomes "Configuration
    // *" on the first edit, later edits find the mark present, and applying or reverting cuts it
    // off again.
    if (modified && !title.endsWith(mark))
        title += mark;
    else if (!modified && title.endsWith(mark))
        title.chop(mark.size());
    setWindowTitle(title);
    btApply->setEnabled(modified);

    TCfgNode *group = SelectedGroup();
    TCfgNode *current = ValueList->CurrentNode();
    const bool canEditGroup = group && group->CanEdit(cfgCanEditParent);
    const bool canEditCurrent = current && current->CanEdit(cfgCanEditParent);
    const bool isDynamic = group && group->IsDynamicGroup();
    const bool hasCurrent = current != nullptr;
    auto *groupProps = group ? dynamic_cast<TGroupEditProps *>(group->EditProps()) : nullptr;
    const bool ordered = groupProps && groupProps->Ordered;
    const int count = ordered ? group->GetCount() : 0;

    // Needs a group that may be edited and that, its children included, is not already at its
    // defaults.
    actSetDefault->setEnabled(group && group->CanEdit(cfgCanEditChildren | cfgCanEditParent) &&
                              !group->IsDefault(true));
    actCancel->setEnabled(group && group->IsModified());
    actBack->setEnabled(HistoryIndex > 0);
    actForward->setEnabled(HistoryIndex < int(History.size()) - 1);

    ToolsBar->setToolButtonStyle(isDynamic ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    // The group of this name has user buttons as children. Its tool bar offers the add and
    // settings buttons made for them in place of the general add and clone buttons.
    const bool userToolBar = group && group->Name() == QStringLiteral("UserToolBar");
    tbSeparator->setVisible(isDynamic);
    tbDynDel->setVisible(isDynamic);
    tbDynAdd->setVisible(isDynamic && !userToolBar);
    tbDynClone->setVisible(isDynamic && !userToolBar);
    tbAddUserBtn->setVisible(isDynamic && userToolBar);
    tbCustomBtnConf->setVisible(isDynamic && userToolBar);
    tbDynMoveUp->setVisible(isDynamic && ordered);
    tbDynMoveDown->setVisible(isDynamic && ordered);

    const int row = ValueList->currentRow();
    actDynAdd->setEnabled(canEditGroup && isDynamic);
    actDynDel->setEnabled(canEditGroup && canEditCurrent && isDynamic && hasCurrent);
    actDynRename->setEnabled(canEditGroup && canEditCurrent && isDynamic && hasCurrent);
    actDynClone->setEnabled(canEditGroup && isDynamic && hasCurrent);
    // Moving takes an ordered group with at least two children and edit rights on both the group
    // and the row. Of three rows the first (row 0) can only go down, as 0 < 2, and the last (row
    // 2) only up.
    const bool canMove = canEditGroup && canEditCurrent && ordered && hasCurrent && count > 1;
    actDynMoveUp->setEnabled(canMove && row > 0);
    actDynMoveDown->setEnabled(canMove && row < ValueList->rowCount() - 1);
    actCustomBtnConf->setEnabled(canEditGroup && hasCurrent);
    actAddUserBtn->setEnabled(canEditGroup);
}

// ------------------------------------------------------------ commands

void TConfigForm::DoApplied()
{
    if (OnApplied)
        OnApplied(this);
}

void TConfigForm::Apply()
{
    // If this throws, OnApplied is not called, and the error reaches the caller: the Apply button
    // shows it, while CloseQuery passes it on so that the dialog stays open.
    RootNode()->Apply(false);
    DoApplied();
    UpdateControls();
}

void TConfigForm::OkClick()
{
    // Applying comes before closing so that CloseQuery finds the root unmodified and asks nothing.
    // An exception skips CloseWith, and the dialog stays open with the error shown.
    if (RootNode() && RootNode()->IsModified()) {
        RootNode()->Apply(false);
        DoApplied();
    }
    CloseWith(cfgModalOk);
}

// Reverts nothing itself: with unsaved edits the close still passes the question in CloseQuery,
// where No discards them.
void TConfigForm::CancelClick() { CloseWith(cfgModalCancel); }

bool TConfigForm::CloseQuery()
{
    TCfgNode *root = RootNode();
    if (!root || !root->IsModified())
        return true;
    TLC *config = GetOrvLocalData()->Config;
    const int answer =
        OrvMessageBox(config->GetConstByName(QStringLiteral("SaveChanges")),
                      config->GetConstByName(QStringLiteral("IsChanged")), mtConfirmation, {mbYes, mbNo, mbCancel}, 0);
    if (answer == MsgDlgBtnModalResult(mbYes)) {
        Apply(); // an error keeps the dialog open with the edits
        return true;
    }
    if (answer == MsgDlgBtnModalResult(mbNo)) {
        {
            // The inner block ends the rollback before UpdateControls is called, which would
            // return at once while Reverting is still true.
            const QScopedValueRollback<bool> reverting(Reverting, true);
            root->CancelChanges();
        }
        UpdateControls();
        return true;
    }
    // Any other answer, Cancel among them, keeps the dialog open and the edits in place.
    return false;
}

void TConfigForm::SetDefault()
{
    if (TCfgNode *group = SelectedGroup())
        SetNodeDefault(group);
    UpdateControls();
}

void TConfigForm::CancelGroup()
{
    // Reverts the selected group alone, unlike the answer No on closing, which reverts everything
    // from the root down.
    if (TCfgNode *group = SelectedGroup())
        group->CancelChanges();
    UpdateControls();
}

// A new group is opened in the tree. A new value is selected in the list with its editor focused,
// and a user button goes straight on to its settings.
void TConfigForm::afterNewChild(TCfgNode *Child)
{
    if (Child->IsGroup()) {
        TreeView->SelectNode(Child);
        ValueList->setFocus();
    } else {
        ValueList->SelectRowOfNode(Child);
        ValueList->FocusInPlaceControl();
        if (Child->EditProps() && Child->EditProps()->IsUserButtonKind())
            ConfigUserButton();
    }
    UpdateControls();
}

void TConfigForm::AddChild()
{
    TCfgNode *group = SelectedGroup();
    // A group whose edit properties are not of the dynamic kind yields null here, and the command
    // does nothing.
    auto *props = group ? dynamic_cast<TDynamicGroupEditProps *>(group->EditProps()) : nullptr;
    if (!props)
        return;
    // Code and caption start out equal, and the dialog may change both. When it returns false
    // nothing has been added.
    QString code = TDynamicGroupEditProps::NewChildName(group), caption = code;
    if (!EditCodeCaption(DynEditFormClass, CfgCaption(QStringLiteral("AddChild")), code, caption, this))
        return;
    TCfgNode *child = nullptr;
    // An error is shown here and ends the command, because afterNewChild uses the child without
    // testing it for null.
    try {
        child = props->AddChild(group, code, caption);
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return;
    }
    afterNewChild(child);
}

void TConfigForm::AddUserButton()
{
    TCfgNode *group = SelectedGroup();
    auto *props = group ? dynamic_cast<TDynamicGroupEditProps *>(group->EditProps()) : nullptr;
    if (!props)
        return;
    // The generated code also serves as the caption, so no code dialog appears; the settings form
    // opens right after the child is added.
    const QString code = TDynamicGroupEditProps::NewChildName(group);
    TCfgNode *child = props->AddChild(group, code, code);
    ValueList->SelectRowOfNode(child);
    ValueList->FocusInPlaceControl();
    ConfigUserButton();
    UpdateControls();
}

void TConfigForm::CloneCurrent()
{
    TCfgNode *group = SelectedGroup();
    TCfgNode *current = ValueList->CurrentNode();
    auto *props = group ? dynamic_cast<TDynamicGroupEditProps *>(group->EditProps()) : nullptr;
    if (!props || !current)
        return;
    // The copy's suggested caption is the original's with "_1" added, so "Print" gives "Print_1".
    // The code is a newly generated one, as the original's is taken.
    QString caption = cfgdialog_cpp::captionOf(current) + QStringLiteral("_1");
    QString code = TDynamicGroupEditProps::NewChildName(group);
    if (!EditCodeCaption(DynEditFormClass, CfgCaption(QStringLiteral("Clone")), code, caption, this))
        return;
    TCfgNode *child = nullptr;
    try {
        child = props->CloneChild(current, code, caption);
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return;
    }
    afterNewChild(child);
}

void TConfigForm::DeleteCurrent()
{
    // Applies to the selected row alone. Without one nothing is deleted; the group is no
    // substitute here, unlike in CurrentNode.
    if (TCfgNode *current = ValueList->CurrentNode())
        current->Delete();
    UpdateControls();
}

void TConfigForm::moveCurrent(int Delta)
{
    TCfgNode *group = SelectedGroup();
    TCfgNode *current = ValueList->CurrentNode();
    // The neighbour in the direction of the move: row 2 with Delta -1 trades places with row 1. If
    // that row has no link, nothing is moved.
    const int row = ValueList->currentRow() + Delta;
    TCfgValueLink *other = ValueList->LinkOfRow(row);
    if (!group || !current || !other)
        return;
    TCfgNode *otherNode = other->Node();
    group->SwapOrder(current, otherNode);
    // The list is built again in the new order, the moved node current.
    LastShownNode = nullptr;
    groupChanged();
    ValueList->SelectRowOfNode(current);
    UpdateControls();
}

void TConfigForm::MoveUp() { moveCurrent(-1); }

void TConfigForm::MoveDown() { moveCurrent(1); }

void TConfigForm::ConfigUserButton()
{
    TCfgNode *current = ValueList->CurrentNode();
    // Without an installed form hook the command just refreshes the controls.
    if (current && cfgdialog_cpp::unit().btnForm)
        cfgdialog_cpp::unit().btnForm(this, current);
    UpdateControls();
}

void TConfigForm::OpenCurrent()
{
    TCfgNode *current = ValueList->CurrentNode();
    if (!current)
        return;
    // A group is entered and a user button opens its settings. For other values the double click
    // or Ctrl+Enter has no effect here.
    if (current->IsGroup()) {
        TreeView->SelectNode(current);
        ValueList->setFocus();
    } else if (current->EditProps() && current->EditProps()->IsUserButtonKind()) {
        ConfigUserButton();
    }
}

void TConfigForm::Search()
{
    // Created on first use and kept, so later searches reuse the same window.
    if (!SearchForm) {
        SearchForm = CreateForm<TCfgSearchForm>(this);
        SearchForm->Context = this;
    }
    const QRect frame = frameGeometry();
    // Puts the search window inside the dialog's lower left corner. QRect::bottom() is top +
    // height - 1, hence the + 1: a frame from 100 with height 500 ends at 600, and a search window
    // 80 high starts at 520.
    SearchForm->PopupFocused(frame.left(), frame.bottom() + 1 - SearchForm->height());
    // Its own frame is known once it is shown.
    SearchForm->move(frame.left(), frame.bottom() + 1 - SearchForm->frameGeometry().height());
}

// -------------------------------------------------------------- events

bool TConfigForm::event(QEvent *event)
{
    // A window made again keeps its search window.
    if (event->type() == QEvent::WinIdChange && SearchForm)
        SearchForm->SetParentWindow(this);
    return TBaseCfgForm::event(event);
}

bool TConfigForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ValueList && event->type() == QEvent::KeyPress)
        return valueListKey(static_cast<QKeyEvent *>(event));
    if (watched == ValueList->viewport()) {
        // The hint of a cell comes 300 ms after the mouse rests on it.
        if (event->type() == QEvent::MouseMove) {
            hintPos_ = static_cast<QMouseEvent *>(event)->position().toPoint();
            // Starting a running timer restarts it, so the hint waits until the moves have
            // stopped.
            hintTimer_->start();
        } else if (event->type() == QEvent::Leave) {
            hintTimer_->stop();
        } else if (event->type() == QEvent::ToolTip) {
            valueListHint(static_cast<QHelpEvent *>(event)->pos());
            // Handled here in full; passed on, the event would let the view show its own tool tip
            // as well.
            return true;
        }
    }
    return TBaseCfgForm::eventFilter(watched, event);
}

bool TConfigForm::valueListKey(QKeyEvent *event)
{
    // Keys without Ctrl, or with a further modifier, go on to the list's own handling.
    if (event->modifiers() != Qt::ControlModifier)
        return false;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        RunShowingErrors([this] { OpenCurrent(); });
        return true;
    }
    if (event->key() == Qt::Key_Backspace) {
        TCfgNode *shown = ValueList->ShownNode();
        // Goes up one group but not above the dialog's root, even if the tree continues there. The
        // key counts as handled in both cases.
        if (shown && shown->Parent() && shown != RootNode()) {
            TreeView->SelectNode(shown->Parent());
            ValueList->setFocus();
        }
        return true;
    }
    return false;
}

void TConfigForm::valueListHint(const QPoint &Pos)
{
    QWidget *viewport = ValueList->viewport();
    const QModelIndex index = ValueList->indexAt(Pos);
    TCfgValueLink *link = index.isValid() ? ValueList->LinkOfRow(index.row()) : nullptr;
    // No row under the mouse, or a link that has lost its context: an old hint must not stay on
    // screen.
    if (!link || !link->Context()) {
        QToolTip::hideText();
        return;
    }
    TCfgNode *node = link->Node();
    QString text;
    // Column 1 shows the value and takes its display text, empty without edit properties;
    // elsewhere the caption is used.
    if (index.column() == 1)
        text = node->EditProps() ? node->EditProps()->DisplayText(link->Context()) : QString();
    else
        text = cfgdialog_cpp::captionOf(node);
    const QRect cell = ValueList->visualRect(index);
    // A hint appears only for text that does not fit, with 3 pixels allowed for the margin: text
    // 98 wide needs 101, so a cell of 100 gets a hint and one of 101 does not. Passing the cell's
    // rectangle makes Qt hide the hint when the mouse leaves it.
    if (!text.isEmpty() && cell.width() < viewport->fontMetrics().horizontalAdvance(text) + 3)
        QToolTip::showText(viewport->mapToGlobal(cell.topLeft() + QPoint(3, 0)), text, viewport, cell, HintHidePause);
    else
        QToolTip::hideText();
}
