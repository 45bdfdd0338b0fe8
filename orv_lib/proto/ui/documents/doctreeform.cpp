/*
 * Builds a chooser window with a folder tree on the left, the document list on the right and, for
 * multiple choice, a grid of the records chosen so far below the list. InitData opens a separate
 * folders form and borrows its widgets; a change of node there arrives in FolderChanged, which
 * rewrites one condition in the list's request and reopens the list. Marks in the list are copied
 * as whole records into the local cache CSelRecs, so the choice outlives a change of folder and
 * can be handed to the lookup. Synchronizing runs the other way, from a record to its place in the
 * tree. The destructor gives back what was borrowed: the lookup's search source, the widgets and
 * the condition.
 */
#include "orv_lib/proto/ui/documents/doctreeform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace doctreeform_cpp {

QString dbList(int n) { return LCText(QStringLiteral("db_list"), n); }

// The folders list: not shown, always new, no owner (it hides on close),
// loaded whole.
constexpr quint16 FoldersListFlags = 0x0095;

// The least width of the folders panel (the splitter's minimum size).
constexpr int FoldersMinWidth = 30;

// An empty name stands for no cache, and IsSelfMode relies on that to answer false before the
// document list has one.
QString tableOf(TDBCache *cache) { return cache ? TDBCache::GetDataSetTableName(cache) : QString(); }

// 0 stands for no usable key: a closed or empty data set, no key field or a NULL value.
// miGridSynClick stops on it.
int currentKey(TDataSet *dataSet, const QString &keyField)
{
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty() || keyField.isEmpty())
        return 0;
    TField *f = dataSet->FindField(keyField);
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

} // namespace doctreeform_cpp

// ------------------------------------------------------------ folders list

TDBLookFoldersTreeForm::TDBLookFoldersTreeForm(QWidget *Owner) : TDBTreeForm(Owner)
{
    setObjectName(QStringLiteral("DBLookFoldersTreeForm"));
    // Repeated at each opening of the menu, so items shown again since the last UpdateControls are
    // hidden too.
    connect(mGrid, &QMenu::aboutToShow, this, [this] { HideExtraGridMenuItems(); });
}

void TDBLookFoldersTreeForm::HideExtraGridMenuItems()
{
    const QList<QAction *> items = mGrid->actions();
    // Goes by position alone: of five actions those at 2, 3 and 4 disappear. An action inserted at
    // the front of mGrid would change which two stay visible.
    for (int i = 2; i < items.size(); ++i)
        items[i]->setVisible(false);
}

void TDBLookFoldersTreeForm::UpdateControls()
{
    // The base call comes first, so any visibility it sets on the menu items is overridden
    // afterwards.
    TDBTreeForm::UpdateControls();
    HideExtraGridMenuItems();
}

// ------------------------------------------------------------ construction

TDBLookDocTreeForm::TDBLookDocTreeForm(QWidget *Owner) : TDBDocForm(Owner)
{
    setObjectName(QStringLiteral("DBLookDocTreeForm"));
    // Relies on the base form having a QVBoxLayout as its top layout; the panels are taken out of
    // it and the splitter is put in their place.
    auto *root = qobject_cast<QVBoxLayout *>(layout());
    // removeWidget only ends the layout's hold on the panels. They remain children of the form
    // until the setParent calls below move them.
    for (QWidget *w : {pTop, pAccess, pGrid})
        root->removeWidget(w);

    FoldersSplitter = new QSplitter(Qt::Horizontal, this);
    FoldersSplitter->setObjectName(QStringLiteral("FoldersSplitter"));
    // Without this the user could drag a pane down to nothing, whatever its minimum size.
    FoldersSplitter->setChildrenCollapsible(false);
    FoldersPanel = new QWidget(FoldersSplitter);
    FoldersPanel->setObjectName(QStringLiteral("FoldersPanel"));
    FoldersPanel->setMinimumWidth(doctreeform_cpp::FoldersMinWidth);
    auto *folders = new QVBoxLayout(FoldersPanel);
    folders->setContentsMargins(0, 0, 0, 0);
    folders->setSpacing(0);
    FoldersToolBar = new QWidget(FoldersPanel);
    FoldersToolBar->setObjectName(QStringLiteral("FoldersToolBar"));
    auto *foldersBar = new QHBoxLayout(FoldersToolBar);
    foldersBar->setContentsMargins(0, 0, 0, 0);
    foldersBar->setSpacing(2);
    folders->addWidget(FoldersToolBar);

    ListPanel = new QWidget(FoldersSplitter);
    ListPanel->setObjectName(QStringLiteral("ListPanel"));
    auto *list = new QVBoxLayout(ListPanel);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    SelRecsSplitter = new QSplitter(Qt::Vertical, ListPanel);
    SelRecsSplitter->setObjectName(QStringLiteral("SelRecsSplitter"));
    SelRecsSplitter->setChildrenCollapsible(false);
    // pTop and pAccess stay outside the inner splitter, so only the list grid shares its height
    // with the chosen records.
    pTop->setParent(ListPanel);
    pAccess->setParent(ListPanel);
    pGrid->setParent(SelRecsSplitter);
    list->addWidget(pTop);
    list->addWidget(pAccess, 1);
    list->addWidget(SelRecsSplitter, 1);
    SelRecsSplitter->addWidget(pGrid);

    SelRecsPanel = new QWidget(SelRecsSplitter);
    SelRecsPanel->setObjectName(QStringLiteral("SelRecsPanel"));
    auto *chosen = new QVBoxLayout(SelRecsPanel);
    chosen->setContentsMargins(0, 0, 0, 0);
    chosen->setSpacing(0);
    TitlePanel = new QLabel(QStringLiteral("Выбранные записи"), SelRecsPanel);
    TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
    TitlePanel->setAlignment(Qt::AlignCenter);
    TitlePanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    SelRecsGrid = new TPowerDBGrid(SelRecsPanel);
    SelRecsGrid->setObjectName(QStringLiteral("SelRecsGrid"));
    SelRecsGrid->SetReadOnly(true);
    chosen->addWidget(TitlePanel);
    chosen->addWidget(SelRecsGrid, 1);
    SelRecsSplitter->addWidget(SelRecsPanel);
    SelRecsSplitter->setStretchFactor(0, 3);
    SelRecsSplitter->setStretchFactor(1, 1);
    // Stays hidden until SetupChooser finds that the lookup takes several records.
    SelRecsPanel->hide();

    FoldersSplitter->addWidget(FoldersPanel);
    FoldersSplitter->addWidget(ListPanel);
    // Only the list pane has a stretch factor, so widening the window widens the list and leaves
    // the folders as they are.
    FoldersSplitter->setStretchFactor(1, 1);
    FoldersSplitter->setSizes({220, 640});
    root->insertWidget(0, FoldersSplitter, 1);

    RSelRecs = new TDBRequest(this);
    RSelRecs->setObjectName(QStringLiteral("RSelRecs"));
    CSelRecs = new TDBCache(this);
    CSelRecs->setObjectName(QStringLiteral("CSelRecs"));
    // The chosen records live here only: nothing of them is saved.
    CSelRecs->CachedUpdates = true;
    DSSelRecs = new TDataSource(this);
    DSSelRecs->setObjectName(QStringLiteral("DSSelRecs"));
    DSSelRecs->SetDataSet(CSelRecs);
    SelRecsGrid->SetDataSource(DSSelRecs);

    SelRecsGridMenu = new QMenu(this);
    SelRecsGridMenu->setObjectName(QStringLiteral("SelRecsGridMenu"));
    miClearSelection = SelRecsGridMenu->addAction(QStringLiteral("Очистить"));
    miClearSelection->setObjectName(QStringLiteral("miClearSelection"));
    miSelRecsGridSyn = SelRecsGridMenu->addAction(QStringLiteral("Синхронизировать"));
    miSelRecsGridSyn->setObjectName(QStringLiteral("miSelRecsGridSyn"));
    miGridSyn = new QAction(QStringLiteral("Синхронизировать"), mGrid);
    miGridSyn->setObjectName(QStringLiteral("miGridSyn"));
    miGridSyn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    miGridSyn->setShortcutContext(Qt::WidgetShortcut);
    // value(0) is null for an empty menu, and insertAction then appends, so the item ends up first
    // in either case.
    mGrid->insertAction(mGrid->actions().value(0), miGridSyn);
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->hide();

    SelRecsGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The item states are brought up to date before the test, and with nothing chosen no menu
    // opens at all.
    connect(SelRecsGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        SelRecsGridMenuPopup();
        if (CSelRecs->Active() && !CSelRecs->IsEmpty())
            SelRecsGridMenu->popup(SelRecsGrid->viewport()->mapToGlobal(p));
    });
    connect(miClearSelection, &QAction::triggered, this, [this] { miClearSelectionClick(); });
    connect(miSelRecsGridSyn, &QAction::triggered, this, [this] { miGridSynClick(); });
    connect(miGridSyn, &QAction::triggered, this, [this] { miGridSynClick(); });
    SelRecsGrid->OnSetMarker = [this](TCustomPowerDBGrid *, bool Selected, bool &AllowChange) {
        SelRecsGridSetMarker(Selected, AllowChange);
    };
    DSSelRecs->OnDataChange = [this](TObject *, TField *) { DSSelRecsDataChange(); };
    // The two grids are watched for focus and the folders panel for resizing; eventFilter handles
    // both.
    SelRecsGrid->installEventFilter(this);
    Grid->installEventFilter(this);
    FoldersPanel->installEventFilter(this);
}

TDBLookDocTreeForm::~TDBLookDocTreeForm()
{
    // The lookup searches its own source again.
    if (Lookup() && Lookup()->SearchSource() == CSelRecs)
        Lookup()->SetSearchSource(savedSource_);
    // Has to come before the folders form is deleted, so that the form again owns its own widgets
    // when it goes.
    returnFoldersWidgets();
    delete folders_.data();
    // A shared document module keeps no folder condition of this chooser.
    if (folderRequest_) {
        // The item may have left the request in the meantime, so it is looked up first and deleted
        // by position only if it is still there.
        const int i = folderRequest_->Where().IndexOf(folderItem_);
        if (i >= 0)
            folderRequest_->Where().Delete(i);
    }
    // The data source and cache are children and outlive this destructor's body. A late data
    // change would otherwise call updateSync on a form already partly destroyed.
    DSSelRecs->OnDataChange = nullptr;
}

void TDBLookDocTreeForm::FormCreate()
{
    TDBDocForm::FormCreate();
    // Room for the folders beside the list.
    resize(900, 560);
    // updateSync does nothing until this button exists, so calls that come before FormCreate are
    // harmless.
    btnSync_ = new TToolButton(ToolBarView);
    btnSync_->setObjectName(QStringLiteral("BtnSync"));
    btnSync_->setText(QStringLiteral("BtnSync"));
    btnSync_->ImageIndex = 8;
    btnSync_->setIcon(tbRefresh->icon());
    btnSync_->setToolTip(doctreeform_cpp::dbList(30) + QStringLiteral(" (") +
                         miGridSyn->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));
    const QList<QAction *> bar = ToolBarView->actions();
    // The button goes right after tbFilter: with tbFilter at 4 it is inserted before the action at
    // 5. If tbFilter is last, value() gives null and the button is appended; if it is not in the
    // bar, indexOf gives -1 and the button goes first.
    ToolBarView->insertAction(bar.value(int(bar.indexOf(tbFilter)) + 1), btnSync_);
    connect(btnSync_, &QAction::triggered, this, [this] { miGridSynClick(); });
    // Replaces the fixed captions given in the constructor with texts of the current language.
    miGridSyn->setText(doctreeform_cpp::dbList(31));
    miSelRecsGridSyn->setText(doctreeform_cpp::dbList(31));
    // The list form's rule first, then the chosen records follow.
    gridMarker_ = Grid->OnSetMarker;
    // The previous handler is read after the base FormCreate, so one set there is kept in
    // gridMarker_ and still called.
    Grid->OnSetMarker = [this](TCustomPowerDBGrid *, bool Selected, bool &AllowChange) {
        GridSetMarker(Selected, AllowChange);
    };
}

void TDBLookDocTreeForm::showEvent(QShowEvent *event)
{
    TDBDocForm::showEvent(event);
    // Only the first showing applies the stored sizes, so a splitter the user has dragged keeps
    // its place when the form is hidden and shown again.
    if (!shown_) {
        shown_ = true;
        applyPanelSizes();
    }
    updateSync();
}

bool TDBLookDocTreeForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::FocusIn && (Watched == SelRecsGrid || Watched == Grid)) {
        // Remembers the grid that had the focus last. The value stays when the focus moves on, to
        // a tool bar for example, so the synchronize command still knows which record is meant.
        selRecsActive_ = Watched == SelRecsGrid;
        if (selRecsActive_)
            SelRecsGridEnter();
        else
            updateSync();
    } else if (Watched == FoldersPanel && Event->type() == QEvent::Resize) {
        FoldersPanelResize();
    }
    return TDBDocForm::eventFilter(Watched, Event);
}

void TDBLookDocTreeForm::FoldersPanelResize()
{
    // The resize sends another resize event, but that one finds the width at the minimum and
    // stops: 12 becomes 30, and 30 is left alone.
    if (FoldersPanel->width() < doctreeform_cpp::FoldersMinWidth)
        FoldersPanel->resize(doctreeform_cpp::FoldersMinWidth, FoldersPanel->height());
}

// ------------------------------------------------------------ settings

void TDBLookDocTreeForm::ReadIniSettings(TIniFileFake *Ini, const QString &Section)
{
    TDBDocForm::ReadIniSettings(Ini, Section);
    if (!Ini)
        return;
    // The current value serves as the default, so a missing entry changes nothing.
    foldersWidth_ = Ini->ReadInteger(Section, QStringLiteral("FoldersPanel"), foldersWidth_);
    selRecsHeight_ = Ini->ReadInteger(Section, QStringLiteral("SelRecsPanel"), selRecsHeight_);
    applyPanelSizes();
}

// The stored width of the folders and height of the chosen records, the
// list taking the rest (again once the window has its size).
void TDBLookDocTreeForm::applyPanelSizes()
{
    // First wins over Second, and 0 means that side is not given. With panes of 220 and 640 a
    // stored First of 300 gives 300 and 560; with a total of 500 a Second of 150 gives 350 and
    // 150. If the total does not exceed the stored size, as in a splitter not laid out yet, the
    // sizes stay as they are.
    const auto apply = [](QSplitter *Splitter, int First, int Second) {
        const QList<int> sizes = Splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        if (First > 0 && total > First)
            Splitter->setSizes({First, total - First});
        else if (Second > 0 && total > Second)
            Splitter->setSizes({total - Second, Second});
    };
    // A stored width below the minimum, 0 included, is raised to 30, while a chosen records height
    // of 0 leaves that splitter untouched.
    apply(FoldersSplitter, std::max(doctreeform_cpp::FoldersMinWidth, foldersWidth_), 0);
    apply(SelRecsSplitter, 0, selRecsHeight_);
}

void TDBLookDocTreeForm::WriteIniSettings(TIniFileFake *Ini, const QString &Section)
{
    TDBDocForm::WriteIniSettings(Ini, Section);
    if (!Ini)
        return;
    Ini->WriteInteger(Section, QStringLiteral("FoldersPanel"), FoldersSplitter->sizes().value(0));
    Ini->WriteInteger(Section, QStringLiteral("SelRecsPanel"), SelRecsSplitter->sizes().value(1));
}

// ------------------------------------------------------------ the folders

TDBRequest *TDBLookDocTreeForm::DocumentRequest()
{
    // The cache's own request is preferred, as it is the one the list runs. The module's template
    // serves only while the cache has none, and the result is null if there is neither.
    if (TDBCache *c = Cache(); c && c->Request())
        return c->Request();
    return DataModule() ? DataModule()->TemplateRequest : nullptr;
}

QString TDBLookDocTreeForm::DependentCondition(TDBRequest *Request)
{
    // BuildDependentFilter fills both texts, but only the condition is used here. Without a lookup
    // the result is empty.
    QString filter, condition;
    if (Lookup())
        Lookup()->Core()->BuildDependentFilter(Request, filter, condition);
    return condition;
}

void TDBLookDocTreeForm::CreateFoldersTreeRoot(TDBRequest *Root)
{
    if (Lookup() && Lookup()->OnCreateFoldersTreeRoot)
        Lookup()->OnCreateFoldersTreeRoot(Lookup(), Root);
}

bool TDBLookDocTreeForm::InitData()
{
    if (!TDBDocForm::InitData())
        return false;
    FoldersTreeTableName() = doctreeform_cpp::tableOf(Cache());
    // Set before the folders list is made, so that code running during its creation can find this
    // chooser. The guard clears it on every way out of InitData, exceptions included.
    CurrentFoldersChooser() = this;
    const auto clear = OnScopeExit([] { CurrentFoldersChooser() = nullptr; });
    TDBListForm *made = nullptr;
    // An installed opener takes precedence; without one the list is created here directly and
    // given the hide-on-close behaviour itself.
    if (FoldersTreeListOpener()) {
        made = FoldersTreeListOpener()(GetFoldersDataClass(), GetFoldersFormClass(), doctreeform_cpp::FoldersListFlags);
    } else {
        const TOrvClass data = GetFoldersDataClass();
        made = TDBListForm::CreateListOfClass(
            GetFoldersFormClass(), nullptr, [data](TDBListForm *Owner) { return CreateDataModuleOfClass(data, Owner); },
            false, false, true, QString(), QString());
        // Closing must not destroy the form, because its tree, tool bar and status bar are in use
        // in this window until the destructor runs.
        made->CloseAction = TDBListForm::caHide;
    }
    folders_ = dynamic_cast<TDBLookFoldersTreeForm *>(made);
    // The widgets moved below are reached through TDBLookFoldersTreeForm, so no other class will
    // do. RaiseDBKernelError has to leave by exception, since folders_ is used without a test
    // after it.
    if (!folders_) {
        delete made;
        RaiseDBKernelError(QStringLiteral("The folders list of ") + ClassName() + QStringLiteral(" is not a ") +
                           TDBLookFoldersTreeForm::ClassInfo()->Name());
    }
    folders_->OnTreeChange = [this](QTreeWidget *Tree, QTreeWidgetItem *Node) { FolderChanged(Tree, Node); };
    // The tree's tool bar and base combo, its tree and its status bar come
    // over here.
    treeTop_ = folders_->pTree;
    // The original parents are remembered so that returnFoldersWidgets can put everything back.
    treeLeft_ = folders_->pLeft;
    FoldersToolBar->layout()->addWidget(folders_->ToolBar2);
    static_cast<QHBoxLayout *>(FoldersToolBar->layout())->addWidget(folders_->cbBase, 1);
    folders_->cbBase->setMinimumWidth(40);
    // QWIDGETSIZE_MAX lifts any upper limit, so the combo takes the spare width of the bar, while
    // the minimum of 40 lets it shrink with a narrow panel.
    folders_->cbBase->setMaximumWidth(QWIDGETSIZE_MAX);
    folders_->cbBase->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FoldersPanel->layout()->addWidget(folders_->TV);
    layout()->addWidget(folders_->SB1);
    // Repeated at this point because tbNew and the synchronize commands depend on the folders
    // list, which exists only now.
    UpdateControls();
    return true;
}

// Each borrowed widget gets its old parent back, and the tree, tool bar and combo also a layout
// place if that parent has a layout. SB1 gets only its parent, which is enough for a form about to
// be deleted.
void TDBLookDocTreeForm::returnFoldersWidgets()
{
    if (!folders_)
        return;
    if (treeTop_) {
        auto *top = qobject_cast<QHBoxLayout *>(treeTop_->layout());
        for (QWidget *w : {static_cast<QWidget *>(folders_->ToolBar2), static_cast<QWidget *>(folders_->cbBase)}) {
            w->setParent(treeTop_);
            if (top)
                top->addWidget(w, w == folders_->cbBase ? 1 : 0);
        }
    }
    if (treeLeft_) {
        folders_->TV->setParent(treeLeft_);
        if (treeLeft_->layout())
            treeLeft_->layout()->addWidget(folders_->TV);
    }
    folders_->SB1->setParent(folders_);
}

TDBCache *TDBLookDocTreeForm::GetFoldersCache() const { return folders_ ? folders_->Cache() : nullptr; }

// When folders and documents share a table the master is that of the folders cache. Otherwise it
// is the folders cache itself, but only while a folder condition is in force; null means the list
// has no master at the moment.
TDBCache *TDBLookDocTreeForm::GetFolderMasterCache() const
{
    TDBCache *c = GetFoldersCache();
    if (!c)
        return nullptr;
    if (IsSelfMode())
        return c->Master();
    TWhereItem *w = folderItem();
    return w && !w->GetText().trimmed().isEmpty() ? c : nullptr;
}

// True when the tree and the list show the same table, so that a document is itself a node of the
// tree. Letter case is ignored and an unknown document table never matches. Synchronizing is
// possible only in this mode.
bool TDBLookDocTreeForm::IsSelfMode() const
{
    TDBCache *c = GetFoldersCache();
    const QString documents = doctreeform_cpp::tableOf(Cache());
    return c && !documents.isEmpty() &&
           doctreeform_cpp::tableOf(c).compare(documents, Qt::CaseInsensitive) == 0;
}

QString TDBLookDocTreeForm::FolderCondition(QTreeWidgetItem *Node) const
{
    TDBCache *c = TDBTreeForm::GetNodeCache(Node);
    auto *data = folders_ ? dynamic_cast<TDBFoldersTreeData *>(folders_->DataModule()) : nullptr;
    TDBRequest *request = Cache() ? Cache()->Request() : nullptr;
    // A node without a parent is a root and gives an empty condition, which callers take as no
    // restriction by folder. The cache is tested before Node is used.
    if (!c || !data || !request || !Node->parent())
        return QString();
    QString field;
    data->FindReferenceField(c, field);
    const QString sql = GetRequestFieldSQL(request, field);
    const bool self =
        doctreeform_cpp::tableOf(c).compare(doctreeform_cpp::tableOf(Cache()), Qt::CaseInsensitive) == 0;
    // With separate tables the list shows what lies in the folder: node 17 gives the reference
    // field = 17.
    if (!self)
        return Format(QStringLiteral("%s = %d"), sql, TDBTreeForm::NodeState(Node));
    // The selected folder's siblings: the top rows, or its parent's rows.
    if (!Node->parent()->parent())
        return sql + QStringLiteral(" is NULL");
    // Record 17 under record 5 gives the reference field = 5, so the list shows 17 beside its
    // siblings and not its children.
    return Format(QStringLiteral("%s = %d"), sql, TDBTreeForm::NodeState(Node->parent()));
}

// The request's conditions can change elsewhere, so the stored pointer is handed out only while
// the request still contains it. Other methods ask here each time rather than use folderItem_
// directly.
TWhereItem *TDBLookDocTreeForm::folderItem() const
{
    if (!folderRequest_ || !folderItem_ || folderRequest_->Where().IndexOf(folderItem_) < 0)
        return nullptr;
    return folderItem_;
}

TDBDocForm *TDBLookDocTreeForm::SetDocumentRequest(TDBRequest *Request)
{
    TDBDocForm::SetDocumentRequest(Request);
    // The folder condition's place is in the list's own request, which is
    // the data module's working request.
    TDBRequest *own = Cache() && Cache()->Request() ? Cache()->Request() : Request;
    if (!own)
        return this;
    folderRequest_ = own;
    folderItem_ = own->Where().Add();
    // The item is added empty and stays disabled until a folder yields a condition, so it does not
    // affect the request before that.
    folderItem_->SetEnabled(false);
    folderWhere_ = own->Where().IndexOf(folderItem_);
    return this;
}

void TDBLookDocTreeForm::ParamsChangedHook()
{
    // The condition is rebuilt after the base has dealt with the new parameters, and nothing is
    // reopened here. Before the folders form exists the text is empty and the item is switched
    // off.
    TDBDocForm::ParamsChangedHook();
    if (TWhereItem *w = folderItem()) {
        const QString condition = folders_ ? FolderCondition(folders_->TV->currentItem()) : QString();
        w->SetText(condition);
        w->SetEnabled(!condition.isEmpty());
    }
}

void TDBLookDocTreeForm::FolderChanged(QObject *, QTreeWidgetItem *Node)
{
    TDBCache *c = Cache();
    TWhereItem *w = folderItem();
    if (!c || !w)
        return;
    const QString condition = FolderCondition(Node);
    // An unchanged text means no reload. In self mode siblings share a condition: moving from 17
    // to 18, both under 5, keeps the rows and only moves the cursor below.
    if (w->GetText() != condition) {
        w->SetText(condition);
        w->SetEnabled(!condition.isEmpty());
        // The marks can go with the old rows because CSelRecs holds the choice; RemarkChosen sets
        // them again once the new rows are there.
        Grid->ClearMarks();
        c->Reopen(false);
        RemarkChosen();
        UpdateFilterState();
        UpdateControls();
    }
    const int key = TDBTreeForm::NodeState(Node);
    const QString keyField = docKeyField();
    // In self mode the list also moves to the record of the node itself. If it is not among the
    // rows held, that one record is refreshed by key and searched for again.
    if (IsSelfMode() && key > 0 && !keyField.isEmpty() && c->Active() && !c->Locate(keyField, key, 0)) {
        if (c->Request())
            c->RefreshRecord(key);
        c->Locate(keyField, key, 0);
    }
    updateSync();
}

// ------------------------------------------------------------ chosen records

QString TDBLookDocTreeForm::docKeyField() const
{
    // The lookup's key field has priority over the cache's single key. The result can be empty,
    // and the methods for the chosen records then find or add nothing.
    if (Lookup() && !Lookup()->Core()->KeyField().isEmpty())
        return Lookup()->Core()->KeyField();
    return SingleKeyFieldOf(Cache());
}

// Marks and chosen records are compared by the key's display text, while synchronizing uses the
// integer from currentKey. An empty text means there is no current record.
QString TDBLookDocTreeForm::keyText(TDataSet *DataSet) const
{
    const QString keyField = docKeyField();
    TField *f = DataSet && DataSet->Active() && !DataSet->IsEmpty() && !keyField.isEmpty()
                    ? DataSet->FindField(keyField)
                    : nullptr;
    return f ? f->DisplayText() : QString();
}

bool TDBLookDocTreeForm::findChosen(const QString &Key) const
{
    const QString keyField = docKeyField();
    // A hit also leaves CSelRecs on the record found; removeChosen relies on this when it deletes
    // the current row.
    return !Key.isEmpty() && CSelRecs->Active() && !keyField.isEmpty() && CSelRecs->FindField(keyField) &&
           CSelRecs->Locate(keyField, Key, 0);
}

// The main cache's current record, copied field by field.
void TDBLookDocTreeForm::appendChosen()
{
    TDBCache *c = Cache();
    const QString key = keyText(c);
    // A key already present is not added twice, so GridSetMarker and AfterMarkKeyHook may both
    // call this for the same record.
    if (key.isEmpty() || !CSelRecs->Active() || findChosen(key))
        return;
    QVariantList row;
    // The values follow the field order of CSelRecs and are matched by name. A field the list
    // lacks still gets an empty value, otherwise the later ones would slip into the wrong columns.
    for (int i = 0; i < CSelRecs->FieldDefs().Count(); ++i) {
        TField *from = c->FindField(CSelRecs->FieldDefs().Items(i).Name);
        row << (from ? from->Value() : QVariant());
    }
    CSelRecs->DisableControls();
    {
        // The inner block switches the controls on again before the grid is marked, even if
        // appending throws.
        const auto enable = OnScopeExit([this] { CSelRecs->EnableControls(); });
        CSelRecs->AppendRows({row});
        CSelRecs->Last();
    }
    SelRecsGrid->SetKeyMarked(key, true);
}

void TDBLookDocTreeForm::removeChosen(const QString &Key)
{
    // The mark is cleared even when the record is not found in CSelRecs.
    SelRecsGrid->SetKeyMarked(Key, false);
    if (findChosen(Key))
        CSelRecs->Delete();
}

void TDBLookDocTreeForm::GridSetMarker(bool Selected, bool &AllowChange)
{
    // The earlier handler may refuse the change, and the choice then stays as it was.
    if (gridMarker_)
        gridMarker_(Grid, Selected, AllowChange);
    // While RemarkChosen sets marks from CSelRecs, restoringMarks_ keeps them from being written
    // back into it.
    if (!AllowChange || restoringMarks_ || !CSelRecs->Active())
        return;
    // Both branches take the current record of the main cache, so the cache must stand on the row
    // whose mark changes.
    if (Selected)
        appendChosen();
    else
        removeChosen(keyText(Cache()));
}

void TDBLookDocTreeForm::AfterMarkKeyHook()
{
    TDBDocForm::AfterMarkKeyHook();
    appendChosen();
}

void TDBLookDocTreeForm::SelRecsGridSetMarker(bool Selected, bool &AllowChange)
{
    if (Selected) {
        AllowChange = CSelRecs->Active() && !CSelRecs->IsEmpty();
        return;
    }
    // Unmarking here takes the record out of the choice instead.
    AllowChange = false;
    // The key is copied before anything else, because the toggle below may already remove this row
    // from CSelRecs.
    const QString key = keyText(CSelRecs);
    if (key.isEmpty())
        return;
    TDBCache *c = Cache();
    const QString keyField = docKeyField();
    // The main list is moved to the record first, since GridSetMarker works on the current row. A
    // record of another folder is not found here, and the direct calls below take care of it. If
    // the toggle has removed the record already, removeChosen finds nothing and does no harm.
    if (c && c->Active() && c->FindField(keyField) && c->Locate(keyField, key, 0) && Grid->IsKeyMarked(key))
        Grid->ToggleMark(key);
    Grid->SetKeyMarked(key, false);
    removeChosen(key);
    updateSync();
}

// The keys of the chosen records in their order (position kept).
QStringList TDBLookDocTreeForm::chosenKeys() const
{
    QStringList keys;
    const QString keyField = docKeyField();
    TField *key = CSelRecs->Active() && !keyField.isEmpty() ? CSelRecs->FindField(keyField) : nullptr;
    if (!key)
        return keys;
    const TBookmark here = CSelRecs->GetBookmark();
    // The walk moves the cursor of CSelRecs; with the controls off the grid does not follow it.
    CSelRecs->DisableControls();
    for (CSelRecs->First(); !CSelRecs->Eof(); CSelRecs->Next())
        keys << key->DisplayText();
    if (!here.isEmpty() && CSelRecs->BookmarkValid(here))
        CSelRecs->GotoBookmark(here);
    CSelRecs->EnableControls();
    return keys;
}

void TDBLookDocTreeForm::RemarkChosen()
{
    restoringMarks_ = true;
    const auto done = OnScopeExit([this] { restoringMarks_ = false; });
    // Marks are set by key and not by row, so keys from other folders are included even though the
    // current list does not show them.
    for (const QString &key : chosenKeys())
        Grid->SetKeyMarked(key, true);
    Grid->viewport()->update();
}

void TDBLookDocTreeForm::CollectChosenKeys()
{
    // With nothing chosen the base form's own rule for the keys applies; otherwise the keys come
    // from all folders visited.
    if (!CSelRecs->Active() || CSelRecs->IsEmpty()) {
        TDBDocForm::CollectChosenKeys();
        return;
    }
    ChosenKeys = chosenKeys();
}

void TDBLookDocTreeForm::MarkAllRows(bool Mark)
{
    TDBCache *c = Cache();
    const QString keyField = docKeyField();
    // Must run before the base call, which would clear the marks read here. With 3, 7 and 12
    // marked and only 3 and 7 in the list, those two are removed from the choice and 12 remains.
    if (!Mark && c && c->Active() && !keyField.isEmpty() && c->FindField(keyField)) {
        // The list's marked rows leave the choice; those of other folders
        // stay.
        const TBookmark here = c->GetBookmark();
        c->DisableControls();
        const auto back = OnScopeExit([c, here] {
            if (!here.isEmpty() && c->BookmarkValid(here))
                c->GotoBookmark(here);
            c->EnableControls();
        });
        for (const QString &key : Grid->MarkedKeys())
            if (c->Locate(keyField, key, 0))
                removeChosen(key);
    }
    TDBDocForm::MarkAllRows(Mark);
}

void TDBLookDocTreeForm::miClearSelectionClick()
{
    // Empties the whole choice, records of other folders included, unlike MarkAllRows(false).
    Grid->ClearMarks();
    SelRecsGrid->ClearMarks();
    if (CSelRecs->Active())
        CSelRecs->EmptyDataSet();
    Grid->viewport()->update();
    updateSync();
}

void TDBLookDocTreeForm::SelRecsGridMenuPopup()
{
    const bool any = CSelRecs->Active() && !CSelRecs->IsEmpty();
    miClearSelection->setEnabled(any);
    miSelRecsGridSyn->setEnabled(CanSync());
}

void TDBLookDocTreeForm::SelRecsGridEnter() { updateSync(); }

void TDBLookDocTreeForm::DSSelRecsDataChange() { updateSync(); }

void TDBLookDocTreeForm::SetupChooser()
{
    TDBCache *c = Cache();
    // Until the list has a request and columns, only the base setup runs. An active CSelRecs means
    // the preparation is done; opening it again would lose the choice.
    if (!Lookup() || !c || !c->Request() || !Grid->Columns() || Grid->Columns()->Count() == 0 ||
        CSelRecs->Active()) {
        TDBDocForm::SetupChooser();
        return;
    }
    const bool multiple = Lookup()->Style() == lsMultiSelect;
    SelRecsPanel->setVisible(multiple);
    // The changes below are made to this copy, so the request of the document list keeps its
    // tables and conditions.
    RSelRecs->Assign(*c->Request());
    RSelRecs->SetDBAccess(c->Request()->DBAccess());
    // The updated table first, nothing updated, no rows.
    if (TFromItem *updates = RSelRecs->FindUpdatesFromItem(); updates && RSelRecs->From().IndexOf(updates) > 0) {
        // With the updated table at 2, the insertion at 0 pushes the old entry to 3, which is why
        // at + 1 is deleted.
        const int at = RSelRecs->From().IndexOf(updates);
        RSelRecs->From().Insert(0)->Assign(*updates);
        RSelRecs->From().Delete(at + 1);
    }
    for (int i = 0; i < RSelRecs->From().Count(); ++i)
        RSelRecs->From().GetItem(i)->SetUpdates(false);
    // Opening still supplies the field definitions, and appendChosen needs these to build its
    // rows.
    RSelRecs->Where().Add()->SetText(QStringLiteral("0=1"));
    CSelRecs->SetRequest(RSelRecs);
    CSelRecs->Open();
    // The choice across folders is what the lookup gets.
    if (multiple) {
        // The lookup's previous source is kept for the destructor, which must restore it before
        // CSelRecs is gone.
        savedSource_ = Lookup()->SearchSource();
        Lookup()->SetSearchSource(CSelRecs);
    }
    SelRecsGrid->Columns()->Assign(*Grid->Columns());
    SelRecsGrid->setFont(Grid->font());
    TDBDocForm::SetupChooser();
    // Added only if the columns copied from the list did not already bring a marker column.
    if (multiple && !SelRecsGrid->MarkerColumn() && !docKeyField().isEmpty())
        SelRecsGrid->EnsureMarkerColumn(docKeyField());
}

void TDBLookDocTreeForm::ShowChooserButtons()
{
    TDBDocForm::ShowChooserButtons();
    if (btnSync_)
        btnSync_->setVisible(true);
}

void TDBLookDocTreeForm::UpdateControls()
{
    TDBDocForm::UpdateControls();
    updateSync();
    TDBCache *folders = GetFoldersCache();
    // This can only switch tbNew off, so the base call above must have set its state anew. Without
    // a folder on the left nothing new can be created.
    tbNew->setEnabled(tbNew->isEnabled() && folders && folders->Active() && !folders->IsEmpty());
}

void TDBLookDocTreeForm::KeyDown(QWidget *Control, int &Key, Qt::KeyboardModifiers Modifiers)
{
    // The chosen records' grid keeps its keys; Enter and Escape still
    // choose and close.
    const bool chosenGrid = Control && (Control == SelRecsGrid || SelRecsGrid->isAncestorOf(Control));
    // The test includes child widgets such as the grid's viewport, which can be the control that
    // receives the key.
    if (chosenGrid && Key != Qt::Key_Return && Key != Qt::Key_Enter && Key != Qt::Key_Escape)
        return;
    TDBDocForm::KeyDown(Control, Key, Modifiers);
}

// ------------------------------------------------------------ synchronizing

bool TDBLookDocTreeForm::CanSync() const
{
    if (!folders_ || !IsSelfMode())
        return false;
    // From the main list any current record will do. From the chosen records the command is
    // offered only if the tree stands elsewhere: with node 17 current and record 17 chosen there
    // is nothing to do.
    if (!selRecsActive_) {
        TDBCache *c = Cache();
        return c && c->Active() && !c->IsEmpty();
    }
    if (!CSelRecs->Active() || CSelRecs->IsEmpty())
        return false;
    QTreeWidgetItem *node = folders_->TV->currentItem();
    return !node || TDBTreeForm::NodeState(node) != doctreeform_cpp::currentKey(CSelRecs, docKeyField());
}

void TDBLookDocTreeForm::updateSync()
{
    if (!btnSync_)
        return;
    const bool on = CanSync();
    btnSync_->setEnabled(on);
    miGridSyn->setEnabled(on);
    miSelRecsGridSyn->setEnabled(on);
}

void TDBLookDocTreeForm::miGridSynClick()
{
    // Asked again because the state of the actions may date from before the last move in the tree
    // or the grids.
    if (!CanSync())
        return;
    const bool fromMain = !selRecsActive_;
    TDataSet *source = fromMain ? static_cast<TDataSet *>(Cache()) : CSelRecs;
    const int key = doctreeform_cpp::currentKey(source, docKeyField());
    auto *data = dynamic_cast<TDBFoldersTreeData *>(folders_->DataModule());
    if (key <= 0 || !data)
        return;
    QString field;
    data->FindReferenceField(GetFoldersCache(), field);
    folders_->ExpandPathToRecord(key, 0, field);
    // The list follows the folder reached (its tree-change event was quiet
    // meanwhile).
    FolderChanged(folders_->TV, folders_->TV->currentItem());
    // The main list was on this record before, so losing it means the synchronization failed; for
    // key 42 the message ends in [Id = 42]. A record from the chosen grid is not checked this way.
    if (fromMain && doctreeform_cpp::currentKey(Cache(), docKeyField()) != key)
        RaiseDBKernelUserAbort(LCTextByKey(QStringLiteral("db_list"), QStringLiteral("cNoLct")) +
                               Format(QStringLiteral(" [Id = %d]"), key));
}

// ------------------------------------------------------------ start-up

TFoldersListOpener &FoldersTreeListOpener()
{
    // The local static is created at the first call, so start-up code can set the opener in any
    // order. Left unset, it makes InitData create the folders list itself.
    static TFoldersListOpener opener;
    return opener;
}

// Belongs to start-up, before a folder chooser is first asked for: it registers both form classes
// and names TDBLookDocTreeForm as the chooser to use.
void InstallDocTreeForm()
{
    InstallFoldersTreeData();
    RegisterFormClass<TDBLookFoldersTreeForm>();
    RegisterFormClass<TDBLookDocTreeForm>();
    FoldersTreeChooserClass() = TDBLookDocTreeForm::ClassInfo();
}
