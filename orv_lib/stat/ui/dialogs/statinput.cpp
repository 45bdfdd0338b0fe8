/*
 * Turns a filters table into an editable tree and the tree back into order lines. Bind builds the
 * tree and reads it once as the opening order; drops and the Up and Down buttons all end in
 * moveTo, and OK reads the tree again into ListBox1. Moves and caption edits touch the tree alone,
 * whereas Default writes to the table at once, which is why done may have to put the opening order
 * back. The editing_ flag keeps the caption handler quiet while code changes nodes.
 */
#include "orv_lib/stat/ui/dialogs/statinput.h"

#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/stat/params/inputorder.h"
#include "orv_lib/stat/params/rowcolumns.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"

#include <QtCore/QHash>
#include <QtGui/QDropEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTreeWidgetItemIterator>
#include <QtWidgets/QVBoxLayout>

#include <climits>

namespace statinput_cpp {

constexpr int IdRole = Qt::UserRole;
constexpr int CaptionRole = Qt::UserRole + 1;

// A visible filter row as the tree is built from it.
struct TRow {
    int Id, Group, Sub, SubSub;
    QString Title, GroupTitle, SubTitle, SubSubTitle;
};

// Group nodes of every level carry -1 as their id, so a row is recognised by an id of 0 or more.
bool isGroupNode(const QTreeWidgetItem *n) { return TfStatInput::NodeId(n) < 0; }

// A group whose first child is a sub-group, a sub-group, or a node below
// a sub-group.
bool subGrouped(const QTreeWidgetItem *n)
{
    // A top-level group is judged by its first child alone; an empty group, or one that starts
    // with a row, counts as not sub-grouped.
    const int level = TfStatInput::NodeLevel(n);
    if (level == 0)
        return n->childCount() > 0 && isGroupNode(n->child(0));
    if (level == 1)
        return isGroupNode(n);
    return true;
}

// Same level, or s's parent on d's level without being d.
bool fits(const QTreeWidgetItem *s, const QTreeWidgetItem *d)
{
    // For example, a row on level 3 fits another level 3 row, or a level 2 node other than its own
    // parent, where it would already be.
    const int ls = TfStatInput::NodeLevel(s), ld = TfStatInput::NodeLevel(d);
    return ls == ld || (s->parent() && TfStatInput::NodeLevel(s->parent()) == ld && s->parent() != d);
}

// The node's place among all nodes in tree order.
int absoluteIndex(const QTreeWidgetItem *node)
{
    // The iterator visits a parent before its children, so the result grows from top to bottom as
    // the tree is displayed. DropNode compares two of these to learn the direction of a drag.
    int i = 0;
    for (QTreeWidgetItemIterator it(node->treeWidget()); *it; ++it, ++i)
        if (*it == node)
            return i;
    return -1;
}

// FILTER_ID to the fields of its definition-order line.
QHash<int, QStringList> definitionFields(const QStringList &lines)
{
    QHash<int, QStringList> out;
    for (const QString &line : lines) {
        // Lines without a key before the equals sign, or with a key that is not a number, are
        // skipped. When an id occurs twice, the later line replaces the earlier one.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        bool ok = false;
        const int id = eq > 0 ? line.left(eq).trimmed().toInt(&ok) : 0;
        if (ok)
            out.insert(id, InputOrderFields(line.mid(eq + 1)));
    }
    return out;
}

} // namespace statinput_cpp

TStatInputTree::TStatInputTree(TfStatInput *dialog) : QTreeWidget(dialog), dialog_(dialog)
{
    setObjectName(QStringLiteral("TV"));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
}

void TStatInputTree::dragMoveEvent(QDragMoveEvent *event)
{
    // Over empty space itemAt gives nullptr, which CanDrop refuses.
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    if (event->source() == this && dialog_->CanDrop(currentItem(), target))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TStatInputTree::dropEvent(QDropEvent *event)
{
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    // The rules are checked again on the drop itself, before any node is touched.
    if (event->source() != this || !dialog_->CanDrop(currentItem(), target)) {
        event->ignore();
        return;
    }
    dialog_->DropNode(currentItem(), target);
    // The tree moved the node itself: the drag must not remove anything.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

TfStatInput::TfStatInput(QWidget *parent) : QDialog(parent)
{
    using statdialogs::Named;
    setObjectName(QStringLiteral("fStatInput"));
    setWindowTitle(QStringLiteral("Filters input order"));
    TV = new TStatInputTree(this);
    TV->setMinimumSize(320, 360);
    Panel2 = Named<QWidget>(this, "Panel2");
    bUp = statdialogs::Button(Panel2, "bUp", QString::fromUtf8("▲"));
    bDown = statdialogs::Button(Panel2, "bDown", QString::fromUtf8("▼"));
    bUp->setEnabled(false);
    bDown->setEnabled(false);
    auto *moves = new QVBoxLayout(Panel2);
    moves->setContentsMargins(0, 0, 0, 0);
    moves->addWidget(bUp);
    moves->addWidget(bDown);
    moves->addStretch();
    Panel3 = Named<QWidget>(this, "Panel3");
    cbGroups = Named<QCheckBox>(Panel3, "cbGroups");
    cbGroups->setText(QStringLiteral("Display groups"));
    cbColumns = Named<QCheckBox>(Panel3, "cbColumns");
    cbColumns->setText(QStringLiteral("Split into columns"));
    auto *switches = new QHBoxLayout(Panel3);
    switches->setContentsMargins(8, 0, 8, 0);
    switches->addWidget(cbGroups);
    switches->addWidget(cbColumns);
    switches->addStretch();
    Button2 = statdialogs::Button(this, "Button2", QStringLiteral("OK"));
    Button2->setDefault(true);
    Button1 = statdialogs::Button(this, "Button1", QStringLiteral("Cancel"));
    bDefault = statdialogs::Button(this, "bDefault", QStringLiteral("Default"));
    Panel1 = statdialogs::ButtonPanel(this, "Panel1", {bDefault, Button2, Button1});
    ListBox1 = Named<QListWidget>(this, "ListBox1");
    ListBox1->hide();

    auto *top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 8, 8);
    top->addWidget(TV, 1);
    top->addWidget(Panel2);
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->addLayout(top, 1);
    all->addWidget(Panel3);
    all->addWidget(Panel1);

    connect(TV, &QTreeWidget::currentItemChanged, this, &TfStatInput::TVChange);
    // An emptied caption gets its previous text back.
    connect(TV, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int) {
        using namespace statinput_cpp;
        // setText and setData below emit itemChanged again; the flag stops that recursion and also
        // silences the handler while BuildTree or moveTo work.
        if (editing_)
            return;
        editing_ = true;
        const auto done = OnScopeExit([this] { editing_ = false; });
        // A caption of blanks counts as empty. Any other text becomes the new fallback, stored as
        // typed.
        if (item->text(0).trimmed().isEmpty())
            item->setText(0, item->data(0, CaptionRole).toString());
        else
            item->setData(0, CaptionRole, item->text(0));
    });
    connect(bUp, &QPushButton::clicked, this, [this] { MoveNode(true); });
    connect(bDown, &QPushButton::clicked, this, [this] { MoveNode(false); });
    connect(cbGroups, &QCheckBox::clicked, this, &TfStatInput::cbGroupsClick);
    connect(bDefault, &QPushButton::clicked, this, &TfStatInput::bDefaultClick);
    connect(Button2, &QPushButton::clicked, this, &TfStatInput::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

// A null node answers -1 too, so it looks like a group; callers that care about the difference
// test for null first.
int TfStatInput::NodeId(const QTreeWidgetItem *node) { return node ? node->data(0, statinput_cpp::IdRole).toInt() : -1; }

int TfStatInput::NodeLevel(const QTreeWidgetItem *node)
{
    // Starting at -1 gives a top-level node level 0 and a null node -1.
    int level = -1;
    for (const QTreeWidgetItem *n = node; n; n = n->parent())
        ++level;
    return level;
}

// Appends the node after its siblings, or at the top level without a parent. The caption is stored
// a second time as the fallback for an emptied edit.
QTreeWidgetItem *TfStatInput::addNode(QTreeWidgetItem *parent, const QString &caption, int id)
{
    using namespace statinput_cpp;
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TV);
    node->setText(0, caption);
    node->setData(0, IdRole, id);
    node->setData(0, CaptionRole, caption);
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                   Qt::ItemIsDropEnabled);
    return node;
}

// Works in two passes: the table is read once into rows, noting groups and sub-groups in order of
// first appearance, then the nodes are made from that copy. Rows of one group are therefore
// gathered under one node even when they are scattered in the table.
void TfStatInput::BuildTree()
{
    using namespace statinput_cpp;
    using stat_rowcolumns::flag;
    using stat_rowcolumns::num;
    using stat_rowcolumns::str;
    editing_ = true;
    const auto done = OnScopeExit([this] { editing_ = false; });
    TV->clear();
    if (!filters_)
        return;
    QList<TRow> rows;
    QList<int> groups;
    QHash<int, QList<int>> subs;
    {
        // The scan moves the table's cursor, so attached controls are held still meanwhile. The
        // scope exit returns to the old record first and enables the controls afterwards, even
        // when reading a field throws.
        filters_->DisableControls();
        const TBookmark at = filters_->GetBookmark();
        const auto back = OnScopeExit([&] {
            if (filters_->BookmarkValid(at))
                filters_->GotoBookmark(at);
            filters_->EnableControls();
        });
        for (filters_->First(); !filters_->Eof(); filters_->Next()) {
            if (flag(filters_, "HIDDEN"))
                continue;
            const TRow r{num(filters_, "FILTER_ID"),   num(filters_, "GROUP_ID"),     num(filters_, "SUB_ID"),
                         num(filters_, "SGROUP_ID"),   str(filters_, "TITLE"),        str(filters_, "GROUP_TITLE"),
                         str(filters_, "SUB_TITLE"),   str(filters_, "SGROUP_TITLE")};
            rows << r;
            if (!groups.contains(r.Group))
                groups << r.Group;
            if (!subs[r.Group].contains(r.Sub))
                subs[r.Group] << r.Sub;
        }
    }
    for (int g : std::as_const(groups)) {
        QTreeWidgetItem *group = nullptr;
        // The group's caption comes from its first visible row.
        for (const TRow &r : std::as_const(rows))
            if (r.Group == g) {
                group = addNode(nullptr, r.GroupTitle, -1);
                break;
            }
        for (int s : subs.value(g)) {
            // A SUB_ID of 0 or INT_MAX means no sub-group: such rows hang directly under the group
            // on level 1.
            const bool subGroup = s != 0 && s != INT_MAX;
            QTreeWidgetItem *sub = nullptr, *subSub = nullptr;
            int lastSubSub = 0;
            for (const TRow &r : std::as_const(rows)) {
                if (r.Group != g || r.Sub != s)
                    continue;
                if (!subGroup) {
                    addNode(group, r.Title, r.Id);
                    continue;
                }
                if (!sub)
                    sub = addNode(group, r.SubTitle, -1);
                // A new sub-sub-group starts whenever the id differs from the row before, without
                // gathering: ids 1, 1, 2, 1 give three nodes. The null test opens a node for the
                // first row even when its id is 0.
                if (!subSub || r.SubSub != lastSubSub) {
                    subSub = addNode(sub, r.SubSubTitle, -1);
                    lastSubSub = r.SubSub;
                }
                addNode(subSub, r.Title, r.Id);
            }
        }
    }
    TV->expandAll();
    if (TV->topLevelItemCount() > 0)
        TV->setCurrentItem(TV->topLevelItem(0));
    // Called directly as well, since an empty tree sets no current item and the buttons must still
    // be updated.
    TVChange();
}

// Walks the tree from top to bottom and numbers groups, sub-groups and sub-sub-groups from 1,
// restarting the lower counters under each new parent. Position counts group nodes too. A group
// holding row A and then a sub-group with one sub-sub-group and row B gives A the numbers 1, 0, 0
// at position 1 and B the numbers 1, 1, 1 at position 4.
QStringList TfStatInput::ReadTree() const
{
    using namespace statinput_cpp;
    const QHash<int, QStringList> definition = definitionFields(definitionOrder_);
    QStringList out;
    int g = 0, s = 0, ss = 0, position = 0;
    QString groupCaption;
    for (QTreeWidgetItemIterator it(TV); *it; ++it, ++position) {
        const QTreeWidgetItem *n = *it;
        const int level = NodeLevel(n);
        if (isGroupNode(n)) {
            if (level == 0) {
                ++g;
                groupCaption = n->text(0);
                s = ss = 0;
            } else if (level == 1) {
                ++s;
                ss = 0;
            } else {
                ++ss;
            }
            continue;
        }
        const QStringList def = definition.value(NodeId(n));
        // Captions equal to the definition's are written empty, so a line carries only texts that
        // differ. A row missing from the definition has no fields to compare with and keeps its
        // captions in full.
        const QString caption = n->text(0) == def.value(3) ? QString() : n->text(0);
        const QString groupText = groupCaption == def.value(5) ? QString() : groupCaption;
        // A row directly in its group stands in no sub-group, also after
        // one.
        const bool direct = level == 1;
        out << InputOrderLine(NodeId(n), g, direct ? 0 : s, direct ? 0 : ss, caption, position, groupText);
    }
    return out;
}

QStringList TfStatInput::NewOrder() const
{
    QStringList out;
    for (int i = 0; i < ListBox1->count(); ++i)
        out << ListBox1->item(i)->text();
    return out;
}

void TfStatInput::Bind(TDataSet *filters, const QStringList &definitionOrder, bool columns, bool groups)
{
    filters_ = filters;
    definitionOrder_ = definitionOrder;
    defaulted_ = false;
    BuildTree();
    // Has to be read before the user can move anything or press Default, as done uses it to
    // restore the table.
    openingOrder_ = ReadTree();
    bDefault->setEnabled(!definitionOrder.isEmpty());
    cbGroups->setChecked(groups);
    cbColumns->setChecked(columns);
    // setChecked does not emit clicked, so the state of cbColumns is brought in line by hand.
    cbGroupsClick();
}

bool TfStatInput::Execute(TDataSet *filters, const QStringList &definitionOrder, bool columns, bool groups)
{
    Bind(filters, definitionOrder, columns, groups);
    return exec() == QDialog::Accepted;
}

// Sub-grouped targets accept only sub-grouped nodes. From a sub-grouped place to a plain one, two
// moves remain: a sub-sub-group onto a top-level group, and a level 3 row onto a row standing
// directly in a group. Between plain nodes, a group goes onto a group, and a row onto a row or
// another group.
bool TfStatInput::CanDrop(QTreeWidgetItem *s, QTreeWidgetItem *d) const
{
    using namespace statinput_cpp;
    if (!s || !d || s == d)
        return false;
    if (subGrouped(d))
        return subGrouped(s) && fits(s, d);
    if (subGrouped(s))
        return (NodeLevel(s) == 2 && NodeLevel(d) == 0) || (NodeLevel(s) == 3 && NodeLevel(d) == 1);
    return fits(s, d);
}

// The index is the place wanted after the node has been taken out, so callers must allow for that
// removal when the node stays under the same parent.
void TfStatInput::moveTo(QTreeWidgetItem *node, QTreeWidgetItem *parent, int index)
{
    editing_ = true;
    const auto done = OnScopeExit([this] { editing_ = false; });
    if (QTreeWidgetItem *from = node->parent())
        from->removeChild(node);
    else
        TV->takeTopLevelItem(TV->indexOfTopLevelItem(node));
    if (parent)
        parent->insertChild(index, node);
    else
        TV->insertTopLevelItem(index, node);
    // A node taken out and inserted again comes back collapsed, and the user has no means to
    // expand it.
    TV->expandAll();
    TV->setCurrentItem(node);
    TVChange();
}

void TfStatInput::DropNode(QTreeWidgetItem *s, QTreeWidgetItem *d)
{
    if (!CanDrop(s, d))
        return;
    const int ls = NodeLevel(s), ld = NodeLevel(d);
    // Beside the target go nodes of the same level, a sub-sub-group dropped on a top-level group,
    // and a row dropped on a row. The sub-sub-group thereby becomes a top-level group itself, with
    // its rows directly under it.
    const bool beside =
        ld == ls || (ld == 0 && ls == 2 && statinput_cpp::isGroupNode(s)) || (NodeId(s) >= 0 && NodeId(d) >= 0);
    if (!beside) {
        // Otherwise the target is the new parent and the node becomes its last child.
        moveTo(s, d, d->childCount() - (s->parent() == d ? 1 : 0));
        return;
    }
    // A node dragged upwards lands before the target, one dragged downwards after it. This must be
    // settled before the move changes the positions.
    const bool fromBelow = statinput_cpp::absoluteIndex(s) > statinput_cpp::absoluteIndex(d);
    QTreeWidgetItem *parent = d->parent();
    // The index of d once s is out of the list.
    const auto indexOfD = [&] {
        int i = parent ? parent->indexOfChild(d) : TV->indexOfTopLevelItem(d);
        const int si = parent ? parent->indexOfChild(s) : TV->indexOfTopLevelItem(s);
        if (si >= 0 && si < i)
            --i;
        return i;
    };
    // With A, B, C, D, dropping A on C finds C at 1 once A is out and inserts at 2, giving B, C,
    // A, D. Dropping D on B inserts at 1, giving A, D, B, C.
    const int at = indexOfD();
    moveTo(s, parent, fromBelow ? at : at + 1);
}

// Moves only among siblings and does nothing at either end. Moving B down in A, B, C inserts at 2
// after B is out, giving A, C, B.
void TfStatInput::MoveNode(bool up)
{
    QTreeWidgetItem *node = TV->currentItem();
    if (!node)
        return;
    QTreeWidgetItem *parent = node->parent();
    const int i = parent ? parent->indexOfChild(node) : TV->indexOfTopLevelItem(node);
    const int count = parent ? parent->childCount() : TV->topLevelItemCount();
    if (up && i > 0)
        moveTo(node, parent, i - 1);
    else if (!up && i < count - 1)
        moveTo(node, parent, i + 1);
}

void TfStatInput::TVChange()
{
    QTreeWidgetItem *node = TV->currentItem();
    QTreeWidgetItem *parent = node ? node->parent() : nullptr;
    // Without a current node the index is -1 and both buttons go off.
    const int i = !node ? -1 : parent ? parent->indexOfChild(node) : TV->indexOfTopLevelItem(node);
    const int count = parent ? parent->childCount() : TV->topLevelItemCount();
    bUp->setEnabled(node && i > 0);
    bDown->setEnabled(node && i < count - 1);
}

// Columns can be chosen only while groups are not displayed; the box keeps its check mark when
// disabled.
void TfStatInput::cbGroupsClick() { cbColumns->setEnabled(!cbGroups->isChecked()); }

void TfStatInput::bDefaultClick()
{
    // This changes the bound table itself, and the tree is then rebuilt from it. The flag set last
    // tells done that there is something to undo.
    ApplyInputOrder(filters_, definitionOrder_, nullptr);
    BuildTree();
    defaulted_ = true;
}

void TfStatInput::Button2Click()
{
    ListBox1->clear();
    // The lines must be in the list before accept closes the dialog, because NewOrder reads them
    // from there.
    ListBox1->addItems(ReadTree());
    defaulted_ = false;
    accept();
}

// Both accept and reject end here, so Cancel, Escape and closing the window are all covered by the
// one check.
void TfStatInput::done(int r)
{
    // Default changed the filters table: without OK it gets the opening
    // order back.
    if (defaulted_ && r != QDialog::Accepted) {
        defaulted_ = false;
        ApplyInputOrder(filters_, openingOrder_, nullptr);
    }
    QDialog::done(r);
}
