/*
 * Shows the master and detail caches of a data module as a tree beside the list form's grid. A
 * node carries its level's cache and a state: a state above 0 is the key of a record, while
 * special values mark roots, level headers, the add node and the placeholder. Children are loaded
 * on expansion, when TVExpanding resets the node and ExpandNode opens the caches and adds nodes.
 * One cache serves a detail level for whichever parent is in use, so ReloadTreeData reopens it for
 * the selected node's parent before the grid shows it. KeepGrid, inExpand_, keyNavigation_ and
 * SelectOnExpand hold back parts of this chain while code or keys move the selection.
 */
#include "orv_lib/proto/ui/lists/treeform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/ui/forms/lightform.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/server/imagelists.h"
#include "orv_lib/server/recordcode.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QTreeWidgetItemIterator>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace treeform_cpp {

QString dbList(int n) { return LCText(QStringLiteral("db_list"), n); }

// The tree pictures, made once and kept to the end.
const QList<QPixmap> &pictures()
{
    // The list is made on first use and never deleted, so no pixmap is destroyed at program exit.
    // Only the first four shared names are loaded, which is why the form uses the image numbers 0
    // to 3.
    static const QList<QPixmap> *made = [] {
        TSharedImageList images(nullptr, 16, true);
        LoadSharedImages(&images, QStringLiteral("tree"), SharedTreeImageNames().mid(0, 4));
        auto *list = new QList<QPixmap>;
        for (int i = 0; i < images.Count(); ++i)
            list->append(QPixmap::fromImage(images.Image(i)));
        return list;
    }();
    return *made;
}

// An icon showing Image, and Selected while the node is selected.
QIcon icon(int image, int selected)
{
    static QHash<int, QIcon> *icons = new QHash<int, QIcon>;
    // The shift by one makes room for -1, so the pair becomes one number: image 1 with selected 0
    // gives 2 * 16 + 1 = 33, image 2 with selected 2 gives 3 * 16 + 3 = 51. Pairs stay distinct as
    // long as selected lies between -1 and 14.
    const int key = (image + 1) * 16 + (selected + 1);
    auto it = icons->constFind(key);
    if (it != icons->constEnd())
        return *it;
    QIcon made;
    const QList<QPixmap> &p = pictures();
    // An image number out of range gives an empty icon, which is remembered too. A selected number
    // out of range falls back to the normal image.
    if (image >= 0 && image < p.size()) {
        made.addPixmap(p[image], QIcon::Normal);
        made.addPixmap(p[selected >= 0 && selected < p.size() ? selected : image], QIcon::Selected);
    }
    icons->insert(key, made);
    return made;
}

// A node of the tree: its state, its level's cache and its images as plain
// fields (a level of ten thousand records makes as many nodes).
class TTreeNode : public QTreeWidgetItem
{
public:
    // The UserType tag is what node() tests before it casts, so an item of another class must not
    // carry it.
    TTreeNode(const QString &text, TDBCache *cache, int state, int image, int selected)
        : QTreeWidgetItem(UserType), Text(text), State(state), Cache(cache), Image(image), Selected(selected)
    {
    }
    // Text and icon come from the fields and not from the base class's storage. text(0) passes
    // through here as well, and other roles or columns are left to the base.
    QVariant data(int column, int role) const override
    {
        if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole))
            return Text;
        if (column == 0 && role == Qt::DecorationRole)
            return Image >= 0 ? QVariant(treeform_cpp::icon(Image, Selected)) : QVariant();
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant &value) override
    {
        if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
            Text = value.toString();
            // The base setData is bypassed for the text, so the view must be told of the change
            // here or it would go on showing the old one.
            emitDataChanged();
            return;
        }
        QTreeWidgetItem::setData(column, role, value);
    }
    void SetImages(int image, int selected)
    {
        // Unchanged images cause no repaint, which matters because markPath and the expand
        // handlers set them often.
        if (image == Image && selected == Selected)
            return;
        Image = image;
        Selected = selected;
        emitDataChanged();
    }
    QString Text;
    int State;
    // Borrowed: the node uses the cache but never deletes it.
    TDBCache *Cache;
    int Image, Selected;
};

// Gives null for a null item and for one that isn't a TTreeNode, so the accessors built on it
// accept both. The const is cast away to let readers and writers share one helper.
TTreeNode *node(const QTreeWidgetItem *item)
{
    return item && item->type() == QTreeWidgetItem::UserType ? static_cast<TTreeNode *>(const_cast<QTreeWidgetItem *>(item))
                                                              : nullptr;
}

QString nodeText(const QTreeWidgetItem *item)
{
    const TTreeNode *n = node(item);
    return n ? n->Text : item->text(0);
}

// Texts compared ignoring case; Latin letters and digits directly, the
// rest of a text from its first other character by the string rules.
int compareIgnoringCase(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        // From the first differing position where either character is outside ASCII, Qt compares
        // the rest of both texts. Before that only A to Z are folded: "Abc" and "abD" differ at
        // the third place as c and d, so the first sorts earlier.
        if (x >= 128 || y >= 128)
            return a.mid(i).compare(b.mid(i), Qt::CaseInsensitive);
        if (x >= 'A' && x <= 'Z')
            x = char16_t(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char16_t(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // One text is a prefix of the other, so the shorter comes first: "ab" before "abc", and an
    // empty text before everything else.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The order of sibling nodes: by text, ignoring case.
bool textBefore(const QTreeWidgetItem *a, const QTreeWidgetItem *b)
{
    const TTreeNode *x = node(a), *y = node(b);
    if (x && y)
        return compareIgnoringCase(x->Text, y->Text) < 0;
    return compareIgnoringCase(nodeText(a), nodeText(b)) < 0;
}

bool inTextOrder(const QList<QTreeWidgetItem *> &nodes)
{
    // Looks only for a node that belongs before its predecessor, so equal neighbours count as
    // ordered. This single pass spares sorting a list that is already in order.
    for (qsizetype i = 1; i < nodes.size(); ++i)
        if (textBefore(nodes[i], nodes[i - 1]))
            return false;
    return true;
}

// Sorts nodes by text (ignoring case), keeping the order of equal texts.
void sortByText(QList<QTreeWidgetItem *> &nodes)
{
    if (!inTextOrder(nodes))
        std::stable_sort(nodes.begin(), nodes.end(), textBefore);
}

// Runs a handler of the tree's events: an error is shown, a silent abort
// dropped (nothing leaves an event handler).
void guarded(const std::function<void()> &handler)
{
    // Handlers are tried in order, so the two silent aborts have to stand before std::exception to
    // keep from being shown as errors.
    try {
        handler();
    } catch (const EAbort &) {
    } catch (const EDBKernelUserAbort &) {
    } catch (const std::exception &e) {
        ShowAppError(e);
    }
}

// 0 means that there is no usable record: no cache, a closed or empty one, no single key field, or
// a null key. Callers therefore treat only keys above 0 as records.
int currentKey(TDBCache *cache)
{
    if (!cache || !cache->Active() || cache->IsEmpty())
        return 0;
    const QString field = SingleKeyFieldOf(cache);
    TField *f = field.isEmpty() ? nullptr : cache->FindField(field);
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

// A node counts as its own ancestor here, so callers that mean a true descendant exclude the node
// themselves.
bool isAncestorOf(const QTreeWidgetItem *ancestor, const QTreeWidgetItem *node)
{
    for (const QTreeWidgetItem *n = node; n; n = n->parent())
        if (n == ancestor)
            return true;
    return false;
}

// The first ancestor of a node (the node excluded) that is a record.
QTreeWidgetItem *recordAncestor(QTreeWidgetItem *node)
{
    // Climbs over level headers, which have no key. The state of the node found is the parent key
    // its detail level has to be opened with.
    for (QTreeWidgetItem *n = node ? node->parent() : nullptr; n; n = n->parent())
        if (TDBTreeForm::NodeState(n) > 0)
            return n;
    return nullptr;
}

// The child of a parent (top-level items without parent) with a state and
// a cache.
QTreeWidgetItem *childWith(QTreeWidget *tree, QTreeWidgetItem *parent, int state, TDBCache *cache)
{
    // State and cache must both match: when record nodes of different tables are compared, the
    // same key, say 5, can occur in each of them.
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *c = parent ? parent->child(i) : tree->topLevelItem(i);
        if (TDBTreeForm::NodeState(c) == state && TDBTreeForm::GetNodeCache(c) == cache)
            return c;
    }
    return nullptr;
}

} // namespace treeform_cpp

// ------------------------------------------------------------ nodes

int TDBTreeForm::NodeState(const QTreeWidgetItem *Node)
{
    // Null and foreign items report nsPlaceholder, so callers may pass a missing parent or child
    // without testing it first.
    const treeform_cpp::TTreeNode *n = treeform_cpp::node(Node);
    return n ? n->State : nsPlaceholder;
}

int TDBTreeForm::NodeImage(const QTreeWidgetItem *Node)
{
    const treeform_cpp::TTreeNode *n = treeform_cpp::node(Node);
    return n ? n->Image : -1;
}

int TDBTreeForm::NodeSelectedImage(const QTreeWidgetItem *Node)
{
    const treeform_cpp::TTreeNode *n = treeform_cpp::node(Node);
    return n ? n->Selected : -1;
}

TDBCache *TDBTreeForm::GetNodeCache(const QTreeWidgetItem *Node)
{
    const treeform_cpp::TTreeNode *n = treeform_cpp::node(Node);
    return n ? n->Cache : nullptr;
}

QTreeWidgetItem *TDBTreeForm::addNode(QTreeWidgetItem *Parent, const QString &Text, TDBCache *Cache, int State,
                                      int Image, int SelectedImage)
{
    auto *n = new treeform_cpp::TTreeNode(Text, Cache, State, Image, SelectedImage);
    // Adding the node hands its ownership to the parent item or, for a root, to the tree.
    if (Parent)
        Parent->addChild(n);
    else
        TV->addTopLevelItem(n);
    return n;
}

void TDBTreeForm::setNodeImage(QTreeWidgetItem *Node, int Image)
{
    // Only the normal image changes; the one shown while the node is selected stays as it was.
    if (treeform_cpp::TTreeNode *n = treeform_cpp::node(Node))
        n->SetImages(Image, n->Selected);
}

void TDBTreeForm::setNodeSelectedImage(QTreeWidgetItem *Node, int Image)
{
    if (treeform_cpp::TTreeNode *n = treeform_cpp::node(Node))
        n->SetImages(n->Image, Image);
}

// An empty child gives an unloaded node its expand button. TVExpanding refuses a node without
// children, so a node that gets no placeholder can't be opened.
QTreeWidgetItem *TDBTreeForm::addPlaceholder(QTreeWidgetItem *Node)
{
    return addNode(Node, QString(), GetNodeCache(Node), nsPlaceholder, -1, -1);
}

// The node turns into the add node of an empty level: no children.
void TDBTreeForm::makeAddNode(QTreeWidgetItem *Node, TDBCache *Cache)
{
    // The node is reused in place, usually a placeholder, so pointers to it stay valid. Its
    // children are detached before they are deleted.
    qDeleteAll(Node->takeChildren());
    QString text = treeform_cpp::dbList(32);
    GetEmptyText(text);
    Node->setText(0, text);
    if (treeform_cpp::TTreeNode *n = treeform_cpp::node(Node)) {
        n->State = nsAdd;
        // The cache is the level a new record would go into. Below a record whose detail has no
        // header node, it differs from the parent's cache.
        n->Cache = Cache;
        n->SetImages(0, 0);
    }
}

// ------------------------------------------------------------ construction

TDBTreeForm::TDBTreeForm(QWidget *Owner) : TDBListForm(Owner)
{
    setObjectName(QStringLiteral("DBTreeForm"));
    auto *root = qobject_cast<QVBoxLayout *>(layout());
    // The tool bar of the tree at the left of the top panel.
    pTree = new QWidget(pTop);
    pTree->setObjectName(QStringLiteral("pTree"));
    auto *treeTop = new QHBoxLayout(pTree);
    treeTop->setContentsMargins(0, 0, 0, 0);
    treeTop->setSpacing(2);
    ToolBar2 = new QToolBar(pTree);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    tbTreeWind = new TToolButton(ToolBar2);
    tbTreeWind->setObjectName(QStringLiteral("tbTreeWind"));
    tbTreeWind->setIcon(tbWindows->icon());
    ToolBar2->addAction(tbTreeWind);
    tbSyn = new TToolButton(ToolBar2);
    tbSyn->setObjectName(QStringLiteral("tbSyn"));
    tbSyn->setIcon(tbRefresh->icon());
    ToolBar2->addAction(tbSyn);
    cbBase = new QComboBox(pTree);
    cbBase->setObjectName(QStringLiteral("cbBase"));
    treeTop->addWidget(ToolBar2);
    treeTop->addWidget(cbBase, 1);
    // Index 0 puts the tree's tools in front of what the base form placed in the top panel.
    if (auto *top = qobject_cast<QHBoxLayout *>(pTop->layout()))
        top->insertWidget(0, pTree);

    // The tree at the left of the grid, the path under both.
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    pLeft = new QWidget(Splitter1);
    pLeft->setObjectName(QStringLiteral("pLeft"));
    auto *left = new QVBoxLayout(pLeft);
    left->setContentsMargins(0, 0, 0, 0);
    TV = new QTreeWidget(pLeft);
    TV->setObjectName(QStringLiteral("TV"));
    TV->setHeaderHidden(true);
    TV->setColumnCount(1);
    TV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TV->setSelectionMode(QAbstractItemView::SingleSelection);
    TV->setUniformRowHeights(true);
    TV->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(TV);
    auto *right = new QWidget(Splitter1);
    right->setObjectName(QStringLiteral("pRight"));
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    // The base form has laid out these two panels already. They leave its layout before they move
    // to the right side of the splitter.
    root->removeWidget(pAccess);
    root->removeWidget(pGrid);
    pAccess->setParent(right);
    pGrid->setParent(right);
    rightLayout->addWidget(pAccess, 1);
    rightLayout->addWidget(pGrid, 1);
    Splitter1->addWidget(pLeft);
    Splitter1->addWidget(right);
    // When the window is resized, the grid side takes the change in width and the tree keeps its
    // own.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({220, 540});
    root->addWidget(Splitter1, 1);
    SB1 = new QStatusBar(this);
    SB1->setObjectName(QStringLiteral("SB1"));
    SB1->setSizeGripEnabled(false);
    auto *path = new QLabel(SB1);
    // updatePath and PathText find the label by this name, so the three places must agree.
    path->setObjectName(QStringLiteral("SB1Panel0"));
    SB1->addWidget(path, 1);
    root->addWidget(SB1);

    // The menus.
    mgSyn = new QAction(QStringLiteral("&Synchronize"), mGrid);
    mgSyn->setObjectName(QStringLiteral("mgSyn"));
    mgSyn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // The widget context keeps the action from claiming Ctrl+S for the whole window; in the form,
    // KeyDown handles that key.
    mgSyn->setShortcutContext(Qt::WidgetShortcut);
    mGrid->insertAction(mGrid->actions().value(0), mgSyn);
    mFindTree = new QMenu(this);
    mFindTree->setObjectName(QStringLiteral("mFindTree"));

    using treeform_cpp::guarded;
    // The old path is unmarked before the new one is marked. In the reverse order, ancestors
    // common to both paths would lose the mark they had just been given.
    connect(TV, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current, QTreeWidgetItem *previous) {
        guarded([&] {
            TVChanging(previous);
            TVChange(current);
        });
    });
    connect(TV, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *n) { runExpanding(n); });
    connect(TV, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *n) {
        guarded([&] {
            TVCollapsing(n);
            TVCollapsed(n);
        });
    });
    connect(TV, &QTreeWidget::itemDoubleClicked, this, [this] { guarded([this] { NewChild(); }); });
    connect(TV, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { mGrid->popup(TV->viewport()->mapToGlobal(p)); });
    // Keys and focus arrive at the tree itself, mouse events at its viewport, so both are watched.
    TV->installEventFilter(this);
    TV->viewport()->installEventFilter(this);
    connect(tbSyn, &QAction::triggered, this, [this] { guarded([this] { tbSynClick(); }); });
    connect(mgSyn, &QAction::triggered, this, [this] { guarded([this] { tbSynClick(); }); });
    connect(tbTreeWind, &QAction::triggered, this, [this] { tbWindows->trigger(); });
    connect(tbRefresh, &QAction::triggered, this, [this] { guarded([this] { tbRefreshClick(); }); });
    connect(tbConfig, &QAction::triggered, this, [this] { guarded([this] { ReloadSelectedNode(); }); });
    connect(cbBase, &QComboBox::activated, this, [this] { guarded([this] { cbBaseClick(); }); });
    // The tool panel follows the width of the tree. Its resize event then reaches eventFilter,
    // which fits the combo box.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { pTree->setFixedWidth(TV->width()); });
    pTree->installEventFilter(this);
    // When viewing a record isn't possible, a double click in the grid takes the tree to that
    // record instead.
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (!tbView->isEnabled() && tbSyn->isEnabled())
            guarded([this] { tbSynClick(); });
    });

    // Another search model: the selection goes to its record's level.
    go->OnBeforeSetModel = [this](QObject *) {
        QTreeWidgetItem *sel = TV->currentItem();
        if (!sel || NodeState(sel) <= 0 || !sel->parent())
            return;
        // KeepGrid stops ReloadTreeData from closing the cache on show and clearing its filter
        // while the selection moves up. The earlier value is put back, so an outer caller that had
        // set it isn't disturbed.
        const bool keep = KeepGrid;
        KeepGrid = true;
        TV->setCurrentItem(sel->parent());
        KeepGrid = keep;
        sel->parent()->setExpanded(false);
        const QStringList none;
        Grid->ApplyMarks(&none);
    };
    // A new search text: the tree follows what the grid found.
    const auto searchChanged = go->OnAfterSTextChange;
    // The handler already installed is kept in the closure and runs first, so the tree follows
    // after the existing reaction to the text.
    go->OnAfterSTextChange = [this, searchChanged](QObject *Sender) {
        if (searchChanged)
            searchChanged(Sender);
        treeform_cpp::guarded([this] { CodeChange(); });
    };
}

TDBTreeForm::~TDBTreeForm()
{
    // The nodes point to caches of the data module: drop them first.
    TV->blockSignals(true);
    // With signals blocked, clearing doesn't run TVChange, which would otherwise work on a form
    // that is being destroyed.
    TV->clear();
}

void TDBTreeForm::FormCreate()
{
    TDBListForm::FormCreate();
    tbTreeWind->setToolTip(tbWindows->toolTip());
    tbSyn->setToolTip(treeform_cpp::dbList(30) + QStringLiteral(" (") +
                      mgSyn->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));
    if (auto *l = pAccess->findChild<QLabel *>(QStringLiteral("lAccess")))
        l->setText(treeform_cpp::dbList(49));
    mgSyn->setText(treeform_cpp::dbList(31));
    // -1 means that no tree reload is pending and 1 that one is; BeforeReloadHook acts on it and
    // resets it.
    ReloadAfterEdit = -1;
    SelectOnExpand = true;
    PathMarking = true;
    resize(900, 540);
}

void TDBTreeForm::showEvent(QShowEvent *event)
{
    TDBListForm::showEvent(event);
    tbTreeWind->setMenu(tbWindows->menu());
    // Read after the base has handled the show event. A tree 220 wide gives a panel of 220 and a
    // combo box of 135; the minimums of 120 and 40 keep both usable beside a very narrow tree.
    pTree->setFixedWidth(std::max(120, TV->width()));
    cbBase->setFixedWidth(std::max(40, pTree->width() - 85));
}

void TDBTreeForm::MaximizeWindow() { showMaximized(); }

bool TDBTreeForm::event(QEvent *Event)
{
    // Activation selects the first root when nothing is selected, so that the grid gets a level to
    // show.
    if (Event->type() == QEvent::WindowActivate && !TV->currentItem() && TV->topLevelItemCount() > 0)
        TV->setCurrentItem(TV->topLevelItem(0));
    return TDBListForm::event(Event);
}

// ------------------------------------------------------------ data

bool TDBTreeForm::InitData()
{
    // Archived records are switched off in each request before the base form prepares its data.
    if (TDBData *m = DataModule())
        for (TDBCache *c : m->Caches())
            if (TDBRequest *r = c->Request())
                r->ShowArchive = false;
    const bool ready = TDBListForm::InitData();
    // The combo box below copies the texts of the roots, so the tree has to be built first.
    RebuildTree();
    cbBase->clear();
    for (int i = 0; i < TV->topLevelItemCount(); ++i)
        cbBase->addItem(TV->topLevelItem(i)->text(0));
    cbBase->setCurrentIndex(cbBase->count() > 0 ? 0 : -1);
    cbBase->setMaxVisibleItems(std::max(1, cbBase->count()));
    return ready;
}


// The list holds guarded pointers, which turn null when a cache is deleted; those entries are left
// out.
QList<TDBCache *> TDBTreeForm::TreeCaches() const
{
    QList<TDBCache *> out;
    for (const QPointer<TDBCache> &c : opened_)
        if (c)
            out << c;
    return out;
}

QString TDBTreeForm::levelTitle(TDBCache *Cache) const
{
    // The cache's own title wins, then the table's multi-language label, then its plain label. A
    // cache with none of them gets an empty title.
    if (!Cache->Title.isEmpty())
        return Cache->Title;
    if (TTableProps *p = Cache->GetTableProps()) {
        if (!p->GetMultiLabel().isEmpty())
            return p->GetMultiLabel();
        return p->GetLabel();
    }
    return QString();
}

// A detail is allowed unless the master's OnCreateChildNode handler says otherwise.
void TDBTreeForm::CanExpandNode(TDBCache *Master, TDBCache *Detail, bool &Allow)
{
    Allow = true;
    if (Master && Master->OnCreateChildNode)
        Master->OnCreateChildNode(Master, Detail, Allow);
}

int TDBTreeForm::expandableDetailCount(TDBCache *Cache)
{
    int n = 0;
    if (TDBData *m = DataModule())
        for (TDBCache *c : m->Caches())
            if (c->Master() == Cache) {
                bool allow = true;
                CanExpandNode(Cache, c, allow);
                n += allow ? 1 : 0;
            }
    return n;
}

// Finds the detail whose records hang directly under the master's record, without a level node
// between. It must be the only allowed detail: with two of them the answer is null even if both
// have the option, so such a record shows level nodes.
TDBCache *TDBTreeForm::skipHeaderDetail(TDBCache *Cache)
{
    TDBData *m = DataModule();
    if (!m || !Cache)
        return nullptr;
    TDBCache *only = nullptr;
    int n = 0;
    for (TDBCache *c : m->Caches())
        if (c->Master() == Cache) {
            bool allow = true;
            CanExpandNode(Cache, c, allow);
            if (allow) {
                only = c;
                ++n;
            }
        }
    return n == 1 && only->HasOption(coSkipTreeNodesHeader) ? only : nullptr;
}

// The same question asked from the detail: is this cache the one its master shows without a
// header?
bool TDBTreeForm::isSkipHeaderLevel(TDBCache *Cache)
{
    return Cache && Cache->Master() && skipHeaderDetail(Cache->Master()) == Cache;
}

// Climbs past transparent levels to the first master that has nodes of its own. As
// IsTransparentLevel stands here, that is simply the direct master.
TDBCache *TDBTreeForm::visibleMaster(TDBCache *Cache)
{
    TDBCache *m = Cache ? Cache->Master() : nullptr;
    while (m && IsTransparentLevel(m))
        m = m->Master();
    return m;
}

// Without a main form to ask, no table may be viewed, and the tree then has no roots.
bool TDBTreeForm::CanViewTable(TDBCache *Cache)
{
    IListMainForm *m = ListMainForm();
    return m && m->CheckTableRight(Cache, 0, this);
}

// 1 is the ordinary record image. markPath exchanges it with 0 for the records above the
// selection.
int TDBTreeForm::GetRecordImageIndex(TDBCache *) { return 1; }

// Requires an editor registered for the table. The answer reaches further than the add node: it
// also decides which nodes get a placeholder, and so which can be expanded.
bool TDBTreeForm::CanInsertRecords(QTreeWidgetItem *, TDBCache *Cache)
{
    const TDBDataEditorHooks &hooks = DBDataEditorHooks();
    return Cache && hooks.IsEditorRegistered && hooks.IsEditorRegistered(TDBCache::GetDataSetTableName(Cache));
}

void TDBTreeForm::GetEmptyText(QString &Text) { Text = treeform_cpp::dbList(32); }

// A hook for derived forms, called by ExpandNode. Setting the flag makes a node expand into detail
// levels as a record would, whatever its state.
void TDBTreeForm::NodeHook(TDBCache *, QTreeWidgetItem *, bool &) {}

bool TDBTreeForm::IsTransparentLevel(TDBCache *) { return false; }

// On false, loadDetailRecords still opens the level but adds no record nodes.
bool TDBTreeForm::CanListChildren(QTreeWidgetItem *, TDBCache *) { return true; }

bool TDBTreeForm::CanAddChild(QTreeWidgetItem *Node) { return Node && NodeState(Node) == nsAdd; }

void TDBTreeForm::SortChildren(QTreeWidgetItem *Node)
{
    if (!Node)
        return;
    // Checks the order first, because taking the children out and adding them again is far more
    // work than one pass.
    bool sorted = true;
    for (int i = 1; i < Node->childCount() && sorted; ++i)
        sorted = !treeform_cpp::textBefore(Node->child(i), Node->child(i - 1));
    if (sorted)
        return;
    const bool expanded = Node->isExpanded();
    QList<QTreeWidgetItem *> children = Node->takeChildren();
    treeform_cpp::sortByText(children);
    Node->addChildren(children);
    // Taking out the children may close the node. It is reopened with signals blocked, since
    // runExpanding would otherwise throw the children away and load them again.
    if (expanded && !Node->isExpanded()) {
        const QSignalBlocker quiet(TV);
        Node->setExpanded(true);
    }
}

// ------------------------------------------------------------ building

void TDBTreeForm::RebuildTree()
{
    // Clearing the tree deletes the selected item, so its position in a walk of all nodes is kept
    // instead. With two closed roots that each have a placeholder, the second root is number 2.
    QTreeWidgetItem *selected = TV->currentItem();
    int keptIndex = -1;
    if (selected) {
        // The absolute index: the position in a walk of every node.
        int i = 0;
        for (QTreeWidgetItemIterator it(TV); *it; ++it, ++i)
            if (*it == selected) {
                keptIndex = i;
                break;
            }
    }
    {
        TV->setUpdatesEnabled(false);
        const auto paint = OnScopeExit([this] { TV->setUpdatesEnabled(true); });
        const QSignalBlocker quiet(TV);
        TV->clear();
        roots_.clear();
        if (TDBData *m = DataModule()) {
            const QList<TComponent *> components = m->ComponentList();
            // The walk starts at index 1, so the component at index 0 never becomes a root. Of the
            // others, caches without a master that the user may view do.
            for (int i = 1; i < components.size(); ++i) {
                auto *c = qobject_cast<TDBCache *>(components[i]);
                if (!c || c->Master() || !CanViewTable(c))
                    continue;
                roots_ << c;
                QTreeWidgetItem *n = addNode(nullptr, levelTitle(c), c, nsRoot, 2, 2);
                if (CanInsertRecords(n, c))
                    addPlaceholder(n);
            }
        }
    }
    // The signal blocker has ended by now, so opening a single root runs the normal expansion and
    // loads its records.
    if (TV->topLevelItemCount() == 1)
        TV->topLevelItem(0)->setExpanded(true);
    UpdateControls();
    // The new tree may be shorter than the old one; if the walk doesn't reach the kept position,
    // this step selects nothing.
    if (keptIndex >= 0) {
        int i = 0;
        for (QTreeWidgetItemIterator it(TV); *it; ++it, ++i)
            if (i == keptIndex) {
                TV->setCurrentItem(*it);
                break;
            }
    }
}

// Returns a node to its unloaded state, with either one placeholder or no child at all. ExpandNode
// relies on this, since it looks for the placeholder at child 0.
void TDBTreeForm::ReloadChildren(QTreeWidgetItem *Node)
{
    if (!Node)
        return;
    // A selection inside the subtree moves up to the node first, because its item is about to be
    // deleted.
    QTreeWidgetItem *current = TV->currentItem();
    if (current && current != Node && treeform_cpp::isAncestorOf(Node, current))
        TV->setCurrentItem(Node);
    const auto gone = Node->takeChildren();
    qDeleteAll(gone);
    TDBCache *c = GetNodeCache(Node);
    const int state = NodeState(Node);
    bool allows = false;
    // Roots and level headers need only the right to insert. A record needs an allowed detail as
    // well, since without one there is nothing to show below it.
    if (state == nsRoot || state == nsLevel)
        allows = CanInsertRecords(Node, c);
    else if (state > 0)
        allows = (expandableDetailCount(c) > 0 && CanInsertRecords(Node, c));
    if (allows)
        addPlaceholder(Node);
}

// One record node per row of the cache under Parent (the rows as they are
// now, from the first one, which stays current).
void TDBTreeForm::addRecordNodes(TDBCache *Cache, QTreeWidgetItem *Parent)
{
    // A cache without a single key field adds no nodes, because the key is what becomes a node's
    // state.
    const QString keyField = SingleKeyFieldOf(Cache);
    TField *key = keyField.isEmpty() ? nullptr : Cache->FindField(keyField);
    if (!key)
        return;
    const int image = GetRecordImageIndex(Cache);
    const int selected = PathMarking ? 0 : image;
    // Worked out once for the whole level, since it depends on the cache and the parent and not on
    // the row.
    const bool placeholders = expandableDetailCount(Cache) > 0 && CanInsertRecords(Parent, Cache);
    QList<QTreeWidgetItem *> nodes;
    nodes.reserve(std::max(0, Cache->RecordCount()));
    TCacheBulkUpdate bulk(Cache);
    const TRecordCodeReader codes(Cache);
    // Each row becomes a node with its key as state, so the row with key 42 gets state 42. Only
    // keys above 0 are recognised as records elsewhere.
    for (Cache->First(); !Cache->Eof(); Cache->Next()) {
        auto *n = new treeform_cpp::TTreeNode(codes.CodeOrUnknown(), Cache, key->AsInteger(), image, selected);
        if (placeholders)
            n->addChild(new treeform_cpp::TTreeNode(QString(), Cache, nsPlaceholder, -1, -1));
        nodes << n;
    }
    bulk.Finish();
    // Added in order: sorting them after finds nothing to move.
    treeform_cpp::sortByText(nodes);
    // All nodes go in with one call, so the tree handles a single insertion however many rows
    // there are.
    Parent->addChildren(nodes);
    Cache->First();
}

// Fills a node that ReloadChildren has just reset. A root loads its own records, a record gets its
// detail levels, and a level header gets the records of its parent. Afterwards the placeholder is
// either removed or turned into the add node.
void TDBTreeForm::ExpandNode(QTreeWidgetItem *Node)
{
    if (!Node)
        return;
    std::unique_ptr<TCacheBulkUpdate> bulk;
    if (TDBCache *listCache = Cache(); listCache && listCache->Active())
        bulk = std::make_unique<TCacheBulkUpdate>(listCache);
    TDBCache *c = GetNodeCache(Node);
    const int state = NodeState(Node);
    QTreeWidgetItem *first = Node->child(0);
    if (state == nsRoot && first && NodeState(first) == nsPlaceholder) {
        openByTree(c);
        // The grid's filter is lifted while nodes are made, so the tree lists the records the
        // filter hides as well, and is put back after.
        const bool filtered = c->Filtered();
        c->SetFiltered(false);
        addRecordNodes(c, Node);
        c->SetFiltered(filtered);
        // Records are appended behind the placeholder: three records make four children, and the
        // first goes. A single child means that no record was added, so it becomes the add node if
        // inserting is possible.
        if (Node->childCount() >= 2)
            delete Node->takeChild(0);
        else if (CanInsertRecords(Node, c))
            makeAddNode(first, c);
        else
            delete Node->takeChild(0);
        SortChildren(Node);
        return;
    }
    bool force = false;
    NodeHook(c, Node, force);
    bool added = false;
    if (state > 0 || force)
        added = addDetailLevels(c, Node);
    else if (state == nsLevel)
        added = loadDetailRecords(c, Node);
    // Read again because loading may have changed the children. A remaining placeholder is still
    // child 0 even after sorting, since its empty text comes before any other.
    first = Node->child(0);
    if (!first || NodeState(first) != nsPlaceholder)
        return;
    if (added && Node->childCount() >= 2) {
        delete Node->takeChild(0);
        return;
    }
    // Under a record whose detail has no header node, the add node must stand for that detail and
    // not for the record's own level.
    TDBCache *addCache = state > 0 ? skipHeaderDetail(c) : nullptr;
    if (!addCache)
        addCache = c;
    if (Node->childCount() == 1 && CanInsertRecords(Node, addCache))
        makeAddNode(first, addCache);
    else
        delete Node->takeChild(0);
}

bool TDBTreeForm::addDetailLevels(TDBCache *Cache, QTreeWidgetItem *Parent)
{
    TDBData *m = DataModule();
    if (!m)
        return false;
    bool added = false;
    for (TDBCache *d : m->Caches()) {
        if (d->Master() != Cache)
            continue;
        bool allow = true;
        if (Cache->OnCreateChildNode)
            Cache->OnCreateChildNode(Cache, d, allow);
        if (!allow || !CanViewTable(d))
            continue;
        // Without a header the detail's records go straight under the parent. The load stands left
        // of the ||, so it runs even when an earlier detail has already added something.
        if (isSkipHeaderLevel(d)) {
            added = loadDetailRecords(d, Parent) || added;
            continue;
        }
        QTreeWidgetItem *n = addNode(Parent, levelTitle(d), d, nsLevel, 2, PathMarking ? 0 : 2);
        if (CanInsertRecords(n, d))
            addPlaceholder(n);
        added = true;
    }
    return added;
}

// Gives the parameter that ties a detail level to its parent's key, adding the where condition on
// the first call. The parameter is remembered for each cache; otherwise every opening would add
// the condition once more.
TParam *TDBTreeForm::levelParam(TDBCache *Cache)
{
    if (TParam *p = levelParams_.value(Cache))
        return p;
    TDBRequest *r = Cache->Request();
    TDBCache *master = Cache->Master();
    if (!r || !master)
        return nullptr;
    const QString keyField = SingleKeyFieldOf(Cache);
    QString link = Cache->MasterFields.trimmed();
    // With no link field named, the detail is taken to use the same field name as the master's
    // key.
    if (link.isEmpty())
        link = SingleKeyFieldOf(master);
    if (keyField.isEmpty() || link.isEmpty())
        RaiseDBKernelError(QStringLiteral("Cannot lod items for %1: not assigned master.").arg(Cache->Name()));
    TWhereItem *w = r->Where().Add();
    // The parameter is named after the detail's own key but carries the parent's. With link field
    // A_ID and key field B_ID, the condition compares A_ID with a parameter called B_ID.
    w->SetText(GetRequestFieldSQL(r, link) + QStringLiteral(" = ") + SqlParamMarker(keyField));
    TParam *p = w->Params.FindParam(keyField);
    levelParams_.insert(Cache, p);
    return p;
}

// Opens the level for a parent key; true when that closed the cache.
bool TDBTreeForm::openLevel(TDBCache *Cache, int ParentKey)
{
    TParam *p = levelParam(Cache);
    bool closed = false;
    // The same parent leaves an open cache and its rows alone. For another one the cache is closed
    // before the parameter changes, and the returned true tells the caller that the rows now shown
    // are different.
    if (p && (p->IsNull() || p->AsInteger() != ParentKey)) {
        if (Cache->Active()) {
            Cache->CloseCache();
            closed = true;
        }
        p->SetAsInteger(ParentKey);
    }
    // The event runs on each call, before the cache is opened, also when the parent is unchanged.
    if (Cache->OnOpenLink && Cache->Master())
        Cache->OnOpenLink(Cache->Master(), Cache);
    openByTree(Cache);
    return closed;
}

void TDBTreeForm::openByTree(TDBCache *Cache)
{
    // The first opening by the tree loads the cache's properties and, unless packets are wanted,
    // replaces the inherited packet size in both cache and request. Later calls only open a closed
    // cache, so changing UsePacketRecords doesn't affect caches already listed here.
    if (!opened_.contains(QPointer<TDBCache>(Cache))) {
        LoadCacheProps(Cache);
        if (!go->UsePacketRecords) {
            Cache->ParentPacketRecords = false;
            Cache->PacketRecords = -1;
            if (TDBRequest *r = Cache->Request()) {
                r->ParentPacketRecords = false;
                r->PacketRecords = -1;
            }
        }
        opened_ << QPointer<TDBCache>(Cache);
    }
    if (!Cache->Active())
        Cache->Open();
}

bool TDBTreeForm::loadDetailRecords(TDBCache *Cache, QTreeWidgetItem *Node)
{
    if (!Cache->Master())
        RaiseDBKernelError(QStringLiteral("Cannot lod items for %1: not assigned master.").arg(Cache->Name()));
    const int state = NodeState(Node);
    // For a level header the parent key is the state of the record above it; when the header is
    // skipped, the node is that record itself. Under record 42 both cases give 42.
    const int parentKey = state == nsLevel ? NodeState(Node->parent()) : state;
    openLevel(Cache, parentKey);
    const bool filtered = Cache->Filtered();
    Cache->SetFiltered(false);
    // Restores the filter on every way out, exceptions included. The call before SortChildren only
    // does so earlier.
    const auto restore = OnScopeExit([Cache, filtered] { Cache->SetFiltered(filtered); });
    if (!Cache->IsEmpty()) {
        if (CanListChildren(Node, Cache)) {
            addRecordNodes(Cache, Node);
            Cache->SetFiltered(filtered);
            SortChildren(Node);
        }
        return true;
    }
    QTreeWidgetItem *first = Node->child(0);
    if (CanInsertRecords(Node, Cache)) {
        // A level header may have come without a child, so one is made to be turned into the add
        // node.
        if (!first)
            first = addPlaceholder(Node);
        makeAddNode(first, Cache);
        // The add node counts as content when it belongs to this node's own level, which tells
        // ExpandNode that something was added.
        return state == nsLevel || isSkipHeaderLevel(Cache);
    }
    if (first)
        delete Node->takeChild(0);
    return false;
}

// ------------------------------------------------------------ showing a level

// Locates a record node's key in its cache, opening the levels above it
// for their parents when the key is not there.
bool TDBTreeForm::locateRecordNode(QTreeWidgetItem *Record)
{
    TDBCache *c = GetNodeCache(Record);
    const QString keyField = SingleKeyFieldOf(c);
    if (!c || keyField.isEmpty())
        return false;
    // The quick way: the cache already holds the rows of the right parent.
    if (c->Active() && c->Locate(keyField, NodeState(Record), 0))
        return true;
    if (visibleMaster(c)) {
        if (QTreeWidgetItem *up = treeform_cpp::recordAncestor(Record)) {
            // Works from the top down: the parent record is located first, through its own parents
            // if need be, and then this level is opened for the parent's key.
            locateRecordNode(up);
            openLevel(c, NodeState(up));
        }
    } else {
        openByTree(c);
    }
    return c->Active() && c->Locate(keyField, NodeState(Record), 0);
}

// Brings the grid to the level of the selected node: positions the record above, opens the level
// for it, lets go of the previous cache, binds the new one and moves to the right row.
void TDBTreeForm::ReloadTreeData()
{
    QTreeWidgetItem *node = TV->currentItem();
    TDBCache *c = GetNodeCache(node);
    if (!c)
        return;
    // The grid panel is drawn again once, when the grid changes level.
    const bool suspend = c != Cache() && GridPanel->updatesEnabled();
    if (suspend)
        GridPanel->setUpdatesEnabled(false);
    // Updates are switched on again only if this call switched them off, so an outer suspension
    // stays in force.
    const auto paint = OnScopeExit([this, suspend] {
        if (suspend)
            GridPanel->setUpdatesEnabled(true);
    });
    const int state = NodeState(node);
    if (node->parent() && visibleMaster(c)) {
        if (QTreeWidgetItem *up = treeform_cpp::recordAncestor(node)) {
            locateRecordNode(up);
            // The rows now belong to another parent, so the marks set for the old ones are
            // replaced by an empty list.
            if (openLevel(c, NodeState(up))) {
                const QStringList none;
                Grid->ApplyMarks(&none);
            }
            c->SetTotalRecs(0);
        }
    }
    TDBCache *previous = Cache();
    // The cache being left is closed and loses its filter, except when it is the master of the new
    // one, whose current record the detail still depends on, or when KeepGrid is set.
    if (!KeepGrid && previous && previous != c && previous != c->Master()) {
        previous->Close();
        previous->SetFilterText(QString());
        previous->SetFiltered(false);
    }
    // A level the tree opened earlier may have been closed when the grid left it, so it is opened
    // again here.
    if (opened_.contains(QPointer<TDBCache>(c)) && !c->Active())
        c->Open();
    // The grid keeps its binding when it shows the level already.
    if (c != previous)
        SetCache(c);
    else
        UpdateFilterState();
    // A header or root shows its level from the first row, while a record node moves the grid to
    // its own row.
    if (!IsAccessDenied(c) && c->Active()) {
        if (state == nsLevel || state == nsRoot)
            c->First();
        else if (state > 0)
            if (const QString keyField = SingleKeyFieldOf(c); !keyField.isEmpty())
                c->Locate(keyField, state, 0);
    }
    UpdateControls();
}

// ------------------------------------------------------------ selection

void TDBTreeForm::markPath(QTreeWidgetItem *Node, int From, int To)
{
    if (!PathMarking || !Node)
        return;
    // The ancestors below the root.
    for (QTreeWidgetItem *n = Node->parent(); n && n->parent(); n = n->parent())
        if (NodeImage(n) == From && NodeState(n) > 0)
            setNodeImage(n, To);
}

// On leaving a node the records above it go back from image 0 to 1; TVChange does the opposite for
// the new path. markPath leaves out the node itself and the root.
void TDBTreeForm::TVChanging(QTreeWidgetItem *Old) { markPath(Old, 0, 1); }

void TDBTreeForm::TVChange(QTreeWidgetItem *Node)
{
    if (!Node)
        return;
    TDBCache *c = GetNodeCache(Node);
    if (c != Cache())
        go->Delay()->SetEnabled(false);
    markPath(Node, 1, 0);
    const int state = NodeState(Node);
    if ((state == nsLevel || state == nsRoot || (state > 0 && skipHeaderDetail(c)))) {
        // One sibling stays open.
        QTreeWidgetItem *parent = Node->parent();
        const int count = parent ? parent->childCount() : TV->topLevelItemCount();
        const int at = parent ? parent->indexOfChild(Node) : TV->indexOfTopLevelItem(Node);
        const auto sibling = [&](int i) { return parent ? parent->child(i) : TV->topLevelItem(i); };
        QTreeWidgetItem *open = at > 0 && sibling(at - 1)->isExpanded() ? sibling(at - 1) : nullptr;
        for (int i = at + 1; !open && i < count; ++i)
            if (sibling(i)->isExpanded())
                open = sibling(i);
        // The sibling's children are discarded as well. The siblings concerned can share one
        // cache, which holds the rows of one parent at a time, so they are loaded again on the
        // next expansion.
        if (open)
            collapseAndReload(open);
    }
    // While a key is held down in the tree the grid isn't loaded; TVKeyUp does that once, for the
    // node finally reached.
    if (!keyNavigation_)
        ReloadTreeData();
    updatePath();
    const bool notEmpty = Cache() && Cache()->Active() && !Cache()->IsEmpty();
    tbFind->setEnabled(notEmpty);
    mgFind->setEnabled(notEmpty);
    mgFindNext->setEnabled(notEmpty);
    if (OnTreeChange)
        OnTreeChange(TV, Node);
}

// Builds the path from the selection up to the root. For root Clients, its record A, level Orders
// and record 7, the text is " Clients Clients: A Orders Orders: 7". An add node has an empty
// record part, and a level without header shows the record text alone.
void TDBTreeForm::updatePath()
{
    QTreeWidgetItem *node = TV->currentItem();
    QStringList parts;
    for (QTreeWidgetItem *n = node; n; n = n->parent()) {
        const int state = NodeState(n);
        TDBCache *c = GetNodeCache(n);
        if (state == nsRoot)
            parts.prepend(n->text(0));
        else if (state == nsLevel)
            parts.prepend(c ? levelTitle(c) : n->text(0));
        else if (state > 0 || state == nsAdd) {
            const QString text = state == nsAdd ? QString() : n->text(0);
            if (c && isSkipHeaderLevel(c))
                parts.prepend(text);
            else
                parts.prepend((c ? levelTitle(c) : QString()) + QStringLiteral(": ") + text);
        }
    }
    if (auto *panel = SB1->findChild<QLabel *>(QStringLiteral("SB1Panel0")))
        panel->setText(QLatin1Char(' ') + parts.join(QLatin1Char(' ')));
    QTreeWidgetItem *root = node;
    while (root && root->parent())
        root = root->parent();
    if (root) {
        // Setting the index from code doesn't emit activated, so cbBaseClick isn't called in
        // return.
        const int i = cbBase->findText(root->text(0));
        if (i >= 0)
            cbBase->setCurrentIndex(i);
    }
}

QString TDBTreeForm::PathText() const
{
    auto *panel = SB1->findChild<QLabel *>(QStringLiteral("SB1Panel0"));
    return panel ? panel->text() : QString();
}

// Leaves the node closed with at most a placeholder below it, so that the next expansion reads the
// data afresh.
void TDBTreeForm::collapseAndReload(QTreeWidgetItem *Node)
{
    Node->setExpanded(false);
    ReloadChildren(Node);
}

// ------------------------------------------------------------ expansion

void TDBTreeForm::runExpanding(QTreeWidgetItem *Node)
{
    // Expansions caused while TVExpanding works on a node are ignored. The flag is cleared before
    // TVExpanded runs, because the child levels it opens have to pass through here and load.
    if (inExpand_)
        return;
    inExpand_ = true;
    bool allowed = false;
    {
        const auto done = OnScopeExit([this] { inExpand_ = false; });
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto cursor = OnScopeExit([] { QGuiApplication::restoreOverrideCursor(); });
        try {
            TVExpanding(Node);
            // TVExpanding reports a refusal by closing the node, so the node's state afterwards is
            // the answer.
            allowed = Node->isExpanded();
        } catch (const std::exception &e) {
            const QSignalBlocker quiet(TV);
            Node->setExpanded(false);
            ShowAppError(e);
        }
    }
    if (allowed)
        TVExpanded(Node);
}

void TDBTreeForm::refusal(const QString &Text)
{
    // An installed hook presents the refusal; without one the text is shown as an ordinary error.
    if (DBEditFormHooks().AccessDenied) {
        DBEditFormHooks().AccessDenied(Text);
        return;
    }
    ShowAppError(EDBKernelError(Text));
}

// The node was opened by the view (or by code): refused, it closes again;
// else its children are loaded fresh.
void TDBTreeForm::TVExpanding(QTreeWidgetItem *Node)
{
    // Selecting the node first makes its level the grid's cache, which the rights check and the
    // loading below then work with. TVExpanded turns this off while it opens levels by itself.
    if (SelectOnExpand && TV->currentItem() != Node)
        TV->setCurrentItem(Node);
    const bool hasChildren = Node->childCount() > 0;
    // A node without children has not even a placeholder, so there is nothing it could load.
    bool refused = !hasChildren;
    if (!refused && !NoRightsCheck) {
        IListMainForm *m = ListMainForm();
        if (!(m && Cache() && m->CheckTableRight(Cache(), 0, this))) {
            refused = true;
            const QSignalBlocker quiet(TV);
            Node->setExpanded(false);
            refusal(treeform_cpp::dbList(50));
            return;
        }
    }
    if (refused) {
        const QSignalBlocker quiet(TV);
        Node->setExpanded(false);
        return;
    }
    TDBCache *listCache = Cache();
    if (listCache)
        listCache->DisableControls();
    // The pointer is captured because Cache() may answer differently by the end; the controls must
    // be enabled on the cache they were disabled on.
    const auto enable = OnScopeExit([listCache] {
        if (listCache)
            listCache->EnableControls();
    });
    ReloadChildren(Node);
    ExpandNode(Node);
    // If loading left no child, the node is closed again without a signal, so TVExpanded isn't run
    // for it.
    if (Node->childCount() == 0) {
        const QSignalBlocker quiet(TV);
        Node->setExpanded(false);
    }
}

void TDBTreeForm::TVExpanded(QTreeWidgetItem *Node)
{
    const int state = NodeState(Node);
    // Image 3 stands for an open level or root, and TVCollapsed sets 2 again. Record nodes keep
    // their image.
    if (state == nsLevel || state == nsRoot)
        setNodeImage(Node, 3);
    // Leading detail levels that always expand.
    const bool selectOnExpand = SelectOnExpand;
    // The levels opened below must not take the selection away from the node the user opened.
    SelectOnExpand = false;
    const auto restore = OnScopeExit([this, selectOnExpand] { SelectOnExpand = selectOnExpand; });
    for (int i = 0; i < Node->childCount(); ++i) {
        QTreeWidgetItem *child = Node->child(i);
        TDBCache *c = GetNodeCache(child);
        // Only the leading children marked coAlwaysExpand are tried. The first one that yields a
        // record stays open and ends the search; one without records is closed again.
        if (NodeState(child) != nsLevel || !c || !c->HasOption(coAlwaysExpand))
            break;
        openByTree(c);
        child->setExpanded(true);
        QTreeWidgetItem *first = child->child(0);
        if (first && NodeState(first) > 0)
            break;
        child->setExpanded(false);
    }
    if (QTreeWidgetItem *sel = TV->currentItem(); sel && NodeState(sel) == nsRoot && sel == Node)
        TV->scrollToItem(sel, QAbstractItemView::PositionAtTop);
}

// Whichever node closes, the records above the selection lose their path mark.
void TDBTreeForm::TVCollapsing(QTreeWidgetItem *) { markPath(TV->currentItem(), 0, 1); }

void TDBTreeForm::TVCollapsed(QTreeWidgetItem *Node)
{
    const int state = NodeState(Node);
    if (state == nsLevel || state == nsRoot)
        setNodeImage(Node, 2);
}

// ------------------------------------------------------------ keys and mouse

bool TDBTreeForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == TV) {
        switch (Event->type()) {
        case QEvent::KeyPress:
            // The result goes straight back to Qt: true swallows the key, false leaves it to the
            // tree.
            return TVKeyDown(static_cast<QKeyEvent *>(Event));
        case QEvent::KeyRelease:
            treeform_cpp::guarded([&] { TVKeyUp(static_cast<QKeyEvent *>(Event)); });
            break;
        case QEvent::FocusIn:
            treeform_cpp::guarded([this] { TVEnter(); });
            break;
        default:
            break;
        }
    } else if (Watched == pTree) {
        if (Event->type() == QEvent::Resize)
            cbBase->setFixedWidth(std::max(40, pTree->width() - 85));
    } else if (Watched == TV->viewport()) {
        if (Event->type() == QEvent::MouseButtonPress)
            return TVMouseDown(static_cast<QMouseEvent *>(Event));
        if (Event->type() == QEvent::MouseButtonRelease)
            TVMouseUp(static_cast<QMouseEvent *>(Event));
    }
    return TDBListForm::eventFilter(Watched, Event);
}

bool TDBTreeForm::TVKeyDown(QKeyEvent *Event)
{
    // F7 belongs to the grid, so a copy of the key press is sent there and the tree never sees it.
    if (Event->key() == Qt::Key_F7) {
        QKeyEvent copy(QEvent::KeyPress, Event->key(), Event->modifiers());
        QApplication::sendEvent(Grid, &copy);
        return true;
    }
    // The first real press starts key navigation and remembers where it began. Tab, Ctrl
    // combinations and auto-repeats don't start it, so they can't hold back the grid.
    if (Event->key() != Qt::Key_Tab && !(Event->modifiers() & Qt::ControlModifier) && !Event->isAutoRepeat()) {
        if (!keyNavigation_)
            keyNode_ = TV->currentItem();
        keyNavigation_ = true;
    }
    return false;
}

void TDBTreeForm::TVKeyUp(QKeyEvent *Event)
{
    // A held key produces repeated releases that don't count. Only the real one loads the grid,
    // and only if the selection has moved since the first press.
    if (Event->isAutoRepeat() || !keyNavigation_)
        return;
    keyNavigation_ = false;
    if (TV->currentItem() != keyNode_)
        ReloadTreeData();
    keyNode_ = nullptr;
}

// While the tree had no focus the grid may have moved to another row. On return it goes back to
// the record of the selected node.
void TDBTreeForm::TVEnter()
{
    QTreeWidgetItem *n = TV->currentItem();
    if (n && NodeState(n) > 0 && GetNodeCache(n) == Cache() && NodeState(n) != gridKey())
        if (const QString keyField = SingleKeyFieldOf(Cache()); !keyField.isEmpty())
            Cache()->Locate(keyField, NodeState(n), 0);
}

bool TDBTreeForm::TVMouseDown(QMouseEvent *Event)
{
    clickExpanded_ = false;
    if (!ClickArea || Event->button() != Qt::LeftButton)
        return false;
    QTreeWidgetItem *n = TV->itemAt(Event->position().toPoint());
    if (!n)
        return false;
    const QRect r = TV->visualItemRect(n);
    const int x = int(Event->position().x());
    const int indent = r.left();
    // With the item starting at 40 and an indentation of 20, the button covers 20 to 39. A click
    // at 0 to 19 toggles the node, and so does one at 40 to 49, because the toggle area reaches at
    // least to 50.
    const bool onButton = x < indent && x >= indent - TV->indentation();
    if ((x < 50 || x < indent) && !onButton) {
        n->setExpanded(!n->isExpanded());
        clickExpanded_ = true;
        // Consuming the press keeps the view from handling the same click a second time.
        return true;
    }
    return false;
}

void TDBTreeForm::TVMouseUp(QMouseEvent *Event)
{
    if (Event->button() == Qt::RightButton)
        if (QTreeWidgetItem *n = TV->itemAt(Event->position().toPoint()))
            TV->setCurrentItem(n);
}

// Setting Key to 0 marks it as handled. Ctrl+S synchronizes the tree, and Tab moves the focus from
// the grid to the tree.
void TDBTreeForm::KeyDown(QWidget *Control, int &Key, Qt::KeyboardModifiers Modifiers)
{
    if (Key == Qt::Key_S && (Modifiers & Qt::ControlModifier)) {
        tbSynClick();
        Key = 0;
        return;
    }
    if (Key == Qt::Key_Tab && !(Modifiers & Qt::ControlModifier) && Grid->hasFocus()) {
        TV->setFocus();
        Key = 0;
        return;
    }
    TDBListForm::KeyDown(Control, Key, Modifiers);
}

// ------------------------------------------------------------ grid and tree

int TDBTreeForm::gridKey() const { return treeform_cpp::currentKey(Cache()); }

void TDBTreeForm::AfterUpdateControls()
{
    QTreeWidgetItem *n = TV ? TV->currentItem() : nullptr;
    // Synchronizing makes sense only when the grid stands on another record than the tree: grid
    // key 42 on node 42 disables the action, while a level header selected above that record
    // leaves it enabled.
    const bool differs = n && gridKey() != NodeState(n);
    tbSyn->setEnabled(differs);
    mgSyn->setEnabled(differs);
}

// The node of the grid's current record among the children of the
// selection (a level node) or among its siblings (a record node).
QTreeWidgetItem *TDBTreeForm::recordNodeOfGrid()
{
    QTreeWidgetItem *sel = TV->currentItem();
    const int key = gridKey();
    if (!sel || key <= 0)
        return nullptr;
    const int state = NodeState(sel);
    QTreeWidgetItem *parent = nullptr;
    if (state == nsLevel || state == nsRoot) {
        // A header whose first child isn't a record hasn't been loaded or is empty, so there is
        // nothing to look through.
        QTreeWidgetItem *first = sel->child(0);
        if (!first || NodeState(first) <= 0)
            return nullptr;
        parent = sel;
    } else if (state > 0) {
        parent = sel->parent();
        if (!parent)
            return nullptr;
    } else {
        return nullptr;
    }
    return treeform_cpp::childWith(TV, parent, key, Cache());
}

void TDBTreeForm::SyncTreeToGrid(bool ExpandFound)
{
    if (!Cache() || IsAccessDenied(Cache()))
        return;
    QTreeWidgetItem *sel = TV->currentItem();
    const int key = gridKey();
    // The tree is on the grid's record already, so at most the node is expanded. Otherwise the
    // record is looked for among the children of an open header or the siblings of a record node.
    if (sel && key > 0 && NodeState(sel) == key && GetNodeCache(sel) == Cache()) {
        if (ExpandFound)
            sel->setExpanded(true);
    } else if (sel) {
        const int state = NodeState(sel);
        QTreeWidgetItem *parent = nullptr;
        if ((state == nsLevel || state == nsRoot) && sel->isExpanded())
            parent = sel;
        else if (state > 0)
            parent = sel->parent();
        if (parent && key > 0)
            if (QTreeWidgetItem *found = treeform_cpp::childWith(TV, parent, key, Cache())) {
                TV->setCurrentItem(found);
                if (ExpandFound)
                    found->setExpanded(true);
            }
    }
    // Done even when no matching node was found; the next AfterUpdateControls decides anew.
    tbSyn->setEnabled(false);
    mgSyn->setEnabled(false);
}

void TDBTreeForm::tbSynClick()
{
    if (tbSyn->isEnabled())
        SyncTreeToGrid(true);
}

// Rebuilds the level around the selection and returns to the same record. The key is remembered
// because the nodes are deleted and made again on the way.
void TDBTreeForm::ReloadSelectedNode()
{
    QTreeWidgetItem *sel = TV->currentItem();
    if (!sel)
        return;
    const bool keep = KeepGrid;
    KeepGrid = true;
    const auto restore = OnScopeExit([this, keep] { KeepGrid = keep; });
    // First moves the tree to the grid's current record, so that this is the one remembered and
    // found again.
    if (NodeState(sel) > 0 || sel->isExpanded())
        SyncTreeToGrid(false);
    sel = TV->currentItem();
    TDBCache *c = GetNodeCache(sel);
    const int selState = NodeState(sel);
    const bool wasExpandedRecord = selState > 0 && sel->isExpanded();
    const int rememberedKey = selState > 0 ? selState : gridKey();
    QTreeWidgetItem *target = sel;
    // Climbs to the topmost node of the same cache, which for a record is its level header or
    // root. When the level has no header, the step below takes the master's record instead.
    for (QTreeWidgetItem *n = sel->parent(); n && GetNodeCache(n) == c; n = n->parent())
        target = n;
    if (target == sel && selState > 0 && isSkipHeaderLevel(c) && sel->parent())
        target = sel->parent();
    {
        std::unique_ptr<TCacheBulkUpdate> bulk;
        if (Cache() && Cache()->Active())
            bulk = std::make_unique<TCacheBulkUpdate>(Cache());
        QTreeWidgetItem *parent = target->parent();
        const int count = parent ? parent->childCount() : TV->topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem *s = parent ? parent->child(i) : TV->topLevelItem(i);
            // Other open branches of the same cache are reset as well, since their nodes came from
            // that cache too.
            if (s != target && s->isExpanded() && GetNodeCache(s) == GetNodeCache(target))
                collapseAndReload(s);
        }
        TV->setCurrentItem(target);
        collapseAndReload(target);
    }
    tbSyn->setEnabled(true);
    mgSyn->setEnabled(true);
    if (target != sel) {
        // The earlier selection was deleted together with the children of target, so from here its
        // pointer serves only for comparison. Expanding loads new nodes, which are searched by the
        // remembered key.
        target->setExpanded(true);
        QTreeWidgetItem *pick = nullptr;
        for (int i = 0; i < target->childCount() && !pick; ++i)
            if (NodeState(target->child(i)) == rememberedKey)
                pick = target->child(i);
        // If the record is gone, the first child is selected, which may be the add node.
        if (!pick)
            pick = target->child(0);
        if (pick)
            TV->setCurrentItem(pick);
        // Reopened only when it really is the same record, not the first child chosen in its
        // place.
        if (wasExpandedRecord && pick && GetNodeCache(pick) == c && NodeState(pick) == rememberedKey)
            pick->setExpanded(true);
    }
}

void TDBTreeForm::BeforeReloadHook()
{
    if (ReloadAfterEdit == 1) {
        // The flag is cleared before the reload, so a reload hook called during it doesn't start
        // another.
        ReloadAfterEdit = -1;
        ReloadSelectedNode();
    }
}

void TDBTreeForm::AfterReloadHook() { ReloadAfterEdit = 1; }

QWidget *TDBTreeForm::OpenEditor(int Mode, QObject *Sender)
{
    // A record viewed or edited: its node is reloaded with the list.
    if (Mode == 1 || Mode == 2)
        ReloadAfterEdit = 1;
    return TDBListForm::OpenEditor(Mode, Sender);
}

void TDBTreeForm::PopupMainMenu() { tbTreeWind->trigger(); }

void TDBTreeForm::ToggleShowArchived()
{
    // The base form switches the setting first, so the rebuilt nodes already follow it.
    TDBListForm::ToggleShowArchived();
    const bool keep = KeepGrid;
    KeepGrid = true;
    const auto restore = OnScopeExit([this, keep] { KeepGrid = keep; });
    ReloadSelectedNode();
}

void TDBTreeForm::ToggleLoadAll()
{
    TDBListForm::ToggleLoadAll();
    const bool keep = KeepGrid;
    KeepGrid = true;
    const auto restore = OnScopeExit([this, keep] { KeepGrid = keep; });
    ReloadSelectedNode();
}

void TDBTreeForm::tbRefreshClick()
{
    ReloadSelectedNode();
    TV->setUniformRowHeights(true);
}

void TDBTreeForm::CodeChange()
{
    QTreeWidgetItem *sel = TV->currentItem();
    if (!sel || !Cache())
        return;
    QTreeWidgetItem *target = nullptr;
    if (isSkipHeaderLevel(Cache())) {
        // Without a header the records hang under the master's record, which becomes the target
        // while the selection stays where it is.
        target = NodeState(sel) > 0 && GetNodeCache(sel) == Cache() ? sel->parent() : sel;
    } else {
        // With a header the selection goes up to it and the header is closed, so the search result
        // isn't tied to a single record.
        target = NodeState(sel) > 0 && sel->parent() ? sel->parent() : sel;
        if (target != sel) {
            const bool keep = KeepGrid;
            KeepGrid = true;
            TV->setCurrentItem(target);
            KeepGrid = keep;
            target->setExpanded(false);
        }
    }
    // A header reached by moving up was just closed and stays closed. Only a target that was still
    // open is expanded again below, with the grid's record selected in it.
    const bool wasExpanded = target && target->isExpanded();
    ReloadSelectedNode();
    if (target && wasExpanded) {
        target->setExpanded(true);
        if (QTreeWidgetItem *found = treeform_cpp::childWith(TV, target, gridKey(), Cache())) {
            TV->setCurrentItem(found);
            found->setExpanded(true);
        }
    }
    if (QTreeWidgetItem *now = TV->currentItem())
        TV->scrollToItem(now, QAbstractItemView::PositionAtTop);
    UpdateControls();
}

void TDBTreeForm::cbBaseClick()
{
    for (int i = 0; i < TV->topLevelItemCount(); ++i) {
        QTreeWidgetItem *root = TV->topLevelItem(i);
        // Roots are matched by text, and the first match wins. Expanding before selecting lets the
        // normal loading run for the root.
        if (root->text(0) == cbBase->currentText()) {
            root->setExpanded(true);
            TV->setCurrentItem(root);
            return;
        }
    }
}

void TDBTreeForm::NewChild()
{
    QTreeWidgetItem *n = TV->currentItem();
    if (!n)
        return;
    // On the add node a double click creates a record, and on a node without children it views
    // one. Nodes with children get neither, which leaves the double click to expansion.
    if (CanAddChild(n)) {
        if (tbNew->isEnabled())
            tbNew->trigger();
    } else if (n->childCount() == 0 && tbView->isEnabled()) {
        tbView->trigger();
    }
}

// ------------------------------------------------------------ delete and save

void TDBTreeForm::DeleteRecord()
{
    // The node is looked up before deleting, because afterwards the grid stands on another row.
    QTreeWidgetItem *n = recordNodeOfGrid();
    if (!n) {
        TDBListForm::DeleteRecord();
        return;
    }
    const int key = NodeState(n);
    TDBCache *c = GetNodeCache(n);
    // Deleted is cleared to learn whether this very call deletes something. The second exchange
    // returns that answer and restores an earlier true: if Deleted was set and this deletion is
    // cancelled, the flag is true again but the method returns.
    const bool wasDeleted = std::exchange(Deleted, false);
    TDBListForm::DeleteRecord();
    if (!std::exchange(Deleted, Deleted || wasDeleted))
        return;
    recordDeleted(key, c);
}

// The deleted record's node: the add node when it was its parent's only
// child, else the previous sibling (the next one for the first) is
// selected and the node goes.
void TDBTreeForm::recordDeleted(int Key, TDBCache *NodeCache)
{
    QTreeWidgetItem *sel = TV->currentItem();
    if (!sel)
        return;
    QTreeWidgetItem *parent = NodeState(sel) > 0 ? sel->parent() : sel;
    QTreeWidgetItem *node = parent ? treeform_cpp::childWith(TV, parent, Key, NodeCache) : nullptr;
    if (!node)
        return;
    const bool keep = KeepGrid;
    KeepGrid = true;
    const auto restore = OnScopeExit([this, keep] { KeepGrid = keep; });
    // An emptied level keeps a node to add to, so the last record's node is turned into the add
    // node. Its cache is the detail's when the parent is a record with a headerless level.
    if (parent->childCount() == 1) {
        TDBCache *addCache = NodeCache;
        if (NodeState(parent) > 0)
            if (TDBCache *d = skipHeaderDetail(GetNodeCache(parent)))
                addCache = d;
        makeAddNode(node, addCache);
        AfterUpdateControls();
        return;
    }
    const int at = parent->indexOfChild(node);
    // The selection moves off the node before it is deleted. For index 0 the next sibling is
    // taken, which exists because there are at least two children here.
    if (TV->currentItem() == node)
        TV->setCurrentItem(parent->child(at > 0 ? at - 1 : at + 1));
    // The index is asked for again, since the handlers of the selection change have run in
    // between.
    delete parent->takeChild(parent->indexOfChild(node));
    updatePath();
}

void TDBTreeForm::UpdateSavedRecordNode(const QList<TDBCache *> &Tables)
{
    QTreeWidgetItem *node = recordNodeOfGrid();
    QTreeWidgetItem *sel = TV->currentItem();
    if (!node && sel && NodeState(sel) > 0 && NodeState(sel) == gridKey() && GetNodeCache(sel) == Cache())
        node = sel;
    if (!node)
        return;
    TDBCache *c = GetNodeCache(node);
    const QString code = GetRecordCodeOrUnknown(c);
    // Only a changed text can alter the order, so image and sorting are left alone otherwise.
    if (node->text(0) != code) {
        node->setText(0, code);
        setNodeImage(node, GetRecordImageIndex(c));
        SortChildren(node->parent());
    }
    QStringList tables;
    for (TDBCache *t : Tables)
        if (t)
            tables << TDBCache::GetDataSetTableName(t).toUpper();
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem *child = node->child(i);
        TDBCache *cc = GetNodeCache(child);
        // Detail levels whose table was saved too are closed and reset, so their new rows appear
        // on the next expansion. Table names are compared in upper case, and levels without
        // children are skipped.
        if (cc && tables.contains(TDBCache::GetDataSetTableName(cc).toUpper()) && child->childCount() > 0)
            collapseAndReload(child);
    }
}

// Finds the ancestors of a record by following ParentField in the table, then opens the tree along
// them. It needs a current cache with an access and a single key field.
void TDBTreeForm::ExpandPathToRecord(int Key, int RootKey, const QString &ParentField)
{
    TDBCache *c = Cache();
    TDBAccess *access = c && c->Request() ? c->Request()->DBAccess() : nullptr;
    const QString keyField = c ? SingleKeyFieldOf(c) : QString();
    if (!access || keyField.isEmpty())
        return;
    QList<int> chain{Key};
    {
        TLightQuery q;
        q.SetAccess(access);
        q.MacroCheck = false;
        q.SetSQL(QStringLiteral("select %1 from %2 where %3 = :ID")
                     .arg(SqlName(ParentField), SqlName(TDBCache::GetDataSetTableName(c)), SqlName(keyField)));
        int key = Key;
        // Each parent is put in front: for key 7 with parent 3, whose parent 1 is RootKey, the
        // chain is 3, 7. The limit of 10000 ends the walk if the parents form a circle.
        while (key != 0 && key != RootKey && chain.size() < 10000) {
            q.Close();
            q.ParamByName(QStringLiteral("ID"))->SetAsInteger(key);
            q.Open();
            key = q.IsEmpty() ? 0 : q.FieldByName(ParentField)->AsInteger();
            if (key == 0 || key == RootKey)
                break;
            chain.prepend(key);
        }
        q.Close();
    }
    QTreeWidgetItem *node = TV->currentItem();
    while (node && node->parent())
        node = node->parent();
    if (!node)
        return;
    const bool packets = go->UsePacketRecords;
    // Levels opened for the first time on the way are then loaded without packets, so that the
    // wanted record isn't missing among the siblings.
    go->UsePacketRecords = false;
    // The listener is moved aside and comes back only when the method returns, so it hears neither
    // the steps on the way nor the final selection.
    auto treeChange = std::move(OnTreeChange);
    OnTreeChange = nullptr;
    const auto restore = OnScopeExit([this, packets, &treeChange] {
        go->UsePacketRecords = packets;
        OnTreeChange = std::move(treeChange);
    });
    QTreeWidgetItem *deepest = nullptr;
    for (int key : chain) {
        // Opening the node loads its children, and the next key is then searched among all its
        // descendants, because level headers may stand between. The iterator runs on past the
        // subtree, hence the ancestor test.
        node->setExpanded(true);
        QTreeWidgetItem *found = nullptr;
        for (QTreeWidgetItemIterator it(node); *it && !found; ++it)
            if (*it != node && NodeState(*it) == key && treeform_cpp::isAncestorOf(node, *it))
                found = *it;
        if (!found)
            break;
        deepest = found;
        node = found;
    }
    // If a record of the chain isn't found, the deepest one reached is selected.
    if (deepest)
        TV->setCurrentItem(deepest);
}

void InstallTreeForm() { RegisterFormClass<TDBTreeForm>(); }
