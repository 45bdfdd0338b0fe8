/*
 * Shows the group nodes of a configuration as a tree and the way to one node as a row of clickable
 * captions. Both hang a link on every node they show, and the links carry changes of the
 * configuration back into the widgets. A tree item and its link own each other, so whichever is
 * destroyed first clears the shared pointers and then deletes the other. Items appear through
 * ChildAdded as links report children, while expanding or selecting an item calls the node, which
 * may add children during that call.
 */
#include "orv_lib/proto/ui/config/cfgtreeview.h"

#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/ui/config/cfgdraw.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QStyledItemDelegate>

namespace cfgtreeview_cpp {

QString captionOf(const TCfgNode *n) { return n->EditProps() ? n->EditProps()->Caption() : n->Name(); }

// Nodes without edit properties are not groups and therefore get no tree item.
bool isGroupKind(const TCfgNode *n) { return n->EditProps() && n->EditProps()->IsGroupKind(); }

// The lowest byte is red and the third is blue: 0xFF8000 gives red 0, green 128, blue 255.
QColor winColor(int v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// Draws image, caption and modified mark by itself. Its parent must be the TCfgTreeView, because
// paint casts the parent without a check.
class Delegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Room for what paint adds around the caption: the image with its gap of 2, the padding of
        // 4 around the text, and the mark for a modified node, reserved even when the mark is
        // absent so that the width does not jump.
        s.setWidth(s.width() + 16 + 2 + option.fontMetrics.horizontalAdvance(QStringLiteral(" *")) + 4);
        return s.expandedTo(QSize(0, 18));
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        auto *view = static_cast<const TCfgTreeView *>(parent());
        auto *item = static_cast<TCfgTreeNode *>(view->itemFromIndex(index));
        if (!item) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        TCfgNode *node = item->Data;
        TEditProps *props = node->EditProps();
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        SetCellColors(p, selected);
        // -1 means no colour of its own; the pen set by SetCellColors then stays, so this has to
        // come after that call.
        if (props && props->FontColor != -1)
            p->setPen(winColor(props->FontColor));
        // A node's own image needs both a list and an index from 0 up. Otherwise the shared list
        // is used, with image 1 for the selected item and 0 for the others.
        const bool own = props && props->Images && props->ImageIndex >= 0;
        const TCfgImageList *list = own ? props->Images : GetCfgResources()->Images;
        const int image = own ? props->ImageIndex : (selected ? 1 : 0);
        const QRect r = option.rect;
        const QString text = captionOf(node);
        const int textWidth = p->fontMetrics().horizontalAdvance(text) + 4;
        const QRect textRect(r.left() + list->Width + 2, r.top(), textWidth, r.height());
        // The highlight covers the caption alone, not the image or the rest of the row.
        if (selected)
            p->fillRect(textRect, p->brush());
        DrawCfgNodeImage(p, QPoint(r.left(), r.top() + (r.height() - list->Height) / 2), list, image,
                         !node->IsDefault(true));
        p->drawText(textRect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        // The rectangle has no width: it just gives the mark its left edge, right after the
        // caption, and the row's height.
        if (node->IsModified())
            DrawModifiedMark(p, QRect(textRect.right(), r.top(), 0, r.height()));
        p->restore();
    }
};

} // namespace cfgtreeview_cpp

// ------------------------------------------------------------ items, links

TCfgTreeNode::~TCfgTreeNode()
{
    // Both pointers are cleared before the delete; otherwise the link's destructor would find this
    // item and delete it a second time.
    if (TCfgTreeNodeLink *l = Link) {
        Link = nullptr;
        l->Item = nullptr;
        delete l;
    }
}

TCfgTreeNodeLink::TCfgTreeNodeLink(TCfgTreeView *Owner, TCfgTreeNode *Item)
    : TCfgLink(Item->Data), Owner(Owner), Item(Item)
{
}

TCfgTreeNodeLink::~TCfgTreeNodeLink()
{
    // The same handshake from the other side, for a link that is freed before its item.
    if (TCfgTreeNode *i = Item) {
        Item = nullptr;
        i->Link = nullptr;
        delete i;
    }
}

void TCfgTreeNodeLink::ChildAdded(TCfgNode *Child)
{
    // The lookup keeps a child that already has an item from getting a second one. Children that
    // are not groups are passed over.
    if (Item && cfgtreeview_cpp::isGroupKind(Child) && !Owner->ChildItemOf(Item, Child))
        Owner->addItem(Item, Child);
    TCfgLink::ChildAdded(Child);
}

void TCfgTreeNodeLink::ChildRemoved(TCfgNode *Child)
{
    // A child without an item gives nullptr, which delete ignores. Deleting an item also takes it
    // out of its parent, and its destructor frees its link.
    if (Item)
        delete Owner->ChildItemOf(Item, Child);
    TCfgLink::ChildRemoved(Child);
}

void TCfgTreeNodeLink::Refresh()
{
    if (Item) {
        auto *group = dynamic_cast<TGroupEditProps *>(Node()->EditProps());
        // With ShowExpandButton the button is there even without child items, so the user can
        // expand a group whose children are added on expanding.
        Item->setChildIndicatorPolicy(group && group->ShowExpandButton
                                          ? QTreeWidgetItem::ShowIndicator
                                          : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        Item->setText(0, cfgtreeview_cpp::captionOf(Node()));
    }
    TCfgLink::Refresh();
}

void TCfgTreeNodeLink::NodeChanged()
{
    // The delegate reads colours, default state and modified state while painting, so a repaint is
    // enough to bring the row up to date.
    Owner->viewport()->update();
    TCfgLink::NodeChanged();
}

// ------------------------------------------------------------------ view

TCfgTreeView::TCfgTreeView(QWidget *Parent) : QTreeWidget(Parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new cfgtreeview_cpp::Delegate(this));
    // The casts in both handlers hold because the items of this view are made in addItem.
    connect(this, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem *i) {
        static_cast<TCfgTreeNode *>(i)->Data->Expand();
    });
    connect(this, &QTreeWidget::currentItemChanged, this, [](QTreeWidgetItem *current, QTreeWidgetItem *) {
        if (current)
            static_cast<TCfgTreeNode *>(current)->Data->Select();
    });
}

// The items go while this is still a complete TCfgTreeView; left to the base destructor, their
// links would go after this class's part had ended.
TCfgTreeView::~TCfgTreeView() { clear(); }

TCfgTreeNode *TCfgTreeView::addItem(TCfgTreeNode *Parent, TCfgNode *Node)
{
    auto *item = new TCfgTreeNode(Node);
    item->setText(0, cfgtreeview_cpp::captionOf(Node));
    if (Parent)
        Parent->addChild(item);
    else
        addTopLevelItem(item);
    // The item is already in the tree when its link attaches, so a child reported from then on is
    // added below an item that belongs to the view.
    item->Link = new TCfgTreeNodeLink(this, item);
    item->Link->Attach();
    return item;
}

void TCfgTreeView::SetRoot(TCfgNode *Node)
{
    // Painting is held back so that the emptied tree does not flash before the new root is in.
    setUpdatesEnabled(false);
    clear();
    if (Node)
        addItem(nullptr, Node);
    setUpdatesEnabled(true);
}

TCfgTreeNode *TCfgTreeView::RootItem() const { return static_cast<TCfgTreeNode *>(topLevelItem(0)); }

TCfgNode *TCfgTreeView::RootNode() const { return RootItem() ? RootItem()->Data : nullptr; }

TCfgTreeNode *TCfgTreeView::SelectedItem() const { return static_cast<TCfgTreeNode *>(currentItem()); }

// Looks at direct children and compares node pointers, so equal captions do no harm.
TCfgTreeNode *TCfgTreeView::ChildItemOf(QTreeWidgetItem *Parent, const TCfgNode *Node) const
{
    const int n = Parent ? Parent->childCount() : topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        auto *c = static_cast<TCfgTreeNode *>(Parent ? Parent->child(i) : topLevelItem(i));
        if (c->Data == Node)
            return c;
    }
    return nullptr;
}

// Takes the path from the node up to the root, then follows it down through the items. For root >
// A > B the path is A, B. Where an item is missing the descent stops and the last item reached is
// selected: a value node selects its group, and a node outside the tree selects the root.
void TCfgTreeView::SelectNode(TCfgNode *Node)
{
    TCfgTreeNode *item = RootItem();
    if (!item || !Node)
        return;
    QList<TCfgNode *> path;
    for (TCfgNode *n = Node; n && n != item->Data; n = n->Parent())
        path.prepend(n);
    for (TCfgNode *n : path) {
        // Expanding comes before the lookup because it calls the node's Expand, which may add the
        // very child looked for next.
        if (!item->isExpanded())
            item->setExpanded(true);
        TCfgTreeNode *next = ChildItemOf(item, n);
        if (!next)
            break;
        item = next;
    }
    // Changing the current item also calls Select on its node, through the handler set in the
    // constructor.
    setCurrentItem(item);
}

// -------------------------------------------------------------- path bar

class TCfgLabelLink::Link : public TCfgLink
{
public:
    Link(TCfgLabelLink *label, TCfgNode *node) : TCfgLink(node), label_(label) {}
    ~Link() override
    {
        // The node's side went first: the label stays on screen with its last caption, but Node()
        // now gives nullptr and clicks do nothing.
        if (label_)
            label_->link_ = nullptr;
    }
    void Refresh() override
    {
        if (label_)
            label_->setText(cfgtreeview_cpp::captionOf(Node()));
    }
    TCfgLabelLink *label_;
};

// Node must not be null, since its caption is read at once.
TCfgLabelLink::TCfgLabelLink(QWidget *Parent, TCfgNode *Node, bool Clickable) : QLabel(Parent), clickable_(Clickable)
{
    setText(cfgtreeview_cpp::captionOf(Node));
    QPalette pal = palette();
    if (Clickable) {
        pal.setColor(QPalette::WindowText, pal.color(QPalette::Link));
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
        setCursor(Qt::PointingHandCursor);
    } else {
        pal.setColor(QPalette::WindowText, pal.color(QPalette::Text));
    }
    setPalette(pal);
    link_ = new Link(this, Node);
    link_->Attach();
}

TCfgLabelLink::~TCfgLabelLink()
{
    if (link_) {
        // The way back is cut first, so that the link's destructor does not reach into a label
        // that is being destroyed.
        link_->label_ = nullptr;
        delete link_;
    }
}

TCfgNode *TCfgLabelLink::Node() const { return link_ ? link_->Node() : nullptr; }

void TCfgLabelLink::mouseReleaseEvent(QMouseEvent *Event)
{
    QLabel::mouseReleaseEvent(Event);
    // A click counts when the left button is released inside the label, so dragging off it
    // cancels. OnClick comes last because its handler may rebuild the path bar and discard this
    // label.
    if (clickable_ && Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && Node() &&
        OnClick)
        OnClick(Node());
}

TCfgPathSeparator::TCfgPathSeparator(QWidget *Parent) : QWidget(Parent) { setFixedSize(14, 16); }

void TCfgPathSeparator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(4, 3, GetCfgResources()->Images->Image(14));
}

TCfgPathBar::TCfgPathBar(QWidget *Parent) : QWidget(Parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    // This stretch pushes the labels to the left and stays the last layout entry; rebuild depends
    // on it being there.
    layout->addStretch();
}

void TCfgPathBar::SetNode(TCfgNode *Node)
{
    node_ = Node;
    rebuild();
}

QList<TCfgLabelLink *> TCfgPathBar::Labels() const
{
    QList<TCfgLabelLink *> labels;
    auto *l = static_cast<QHBoxLayout *>(layout());
    // Separators fail the cast and the stretch has no widget, so just the labels remain.
    for (int i = 0; i < l->count(); ++i)
        if (auto *label = dynamic_cast<TCfgLabelLink *>(l->itemAt(i)->widget()))
            labels << label;
    return labels;
}

void TCfgPathBar::rebuild()
{
    auto *l = static_cast<QHBoxLayout *>(layout());
    // Takes entries from the front until the closing stretch is the one left.
    while (l->count() > 1) {
        QLayoutItem *item = l->takeAt(0);
        // A label may be handling the click that led here.
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, so the old widget is hidden at once and does not
            // overlap the new row.
            w->hide();
            w->deleteLater();
        }
        // The layout entry is separate from its widget, and takeAt hands it to the caller.
        delete item;
    }
    // Goes from the node upward and inserts at the front, label first and then its separator, so
    // root > A > B ends as separator, root, separator, A, separator, B. A null node leaves the bar
    // empty, and a RootNode that is not above the node lets the path run to the topmost parent.
    for (TCfgNode *n = node_; n; n = n->Parent()) {
        auto *label = new TCfgLabelLink(this, n, n != node_);
        // OnNodeClick is looked up at the time of the click, so a handler set after SetNode works
        // too.
        label->OnClick = [this](TCfgNode *clicked) {
            if (OnNodeClick)
                OnNodeClick(clicked);
        };
        l->insertWidget(0, label);
        l->insertWidget(0, new TCfgPathSeparator(this));
        if (n == RootNode)
            break;
    }
}
