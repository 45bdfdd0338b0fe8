/*
 * Shows the children of one configuration group as a two-column table, captions left and values
 * right, and edits the current row's value through a control placed in its cell. ShowGroup creates
 * a group link, which adds a row link and a table row for a child that is not hidden; a row link's
 * index in Rows is its table row number, and the lookups depend on that. User moves reach
 * showInPlaceControl through cellChanged or the event filter's moveRow, while node changes come
 * back through the links, which repaint or refill cells. The flags rebuilding_, placing_ and
 * destroying_ keep the table's own signals from being handled while the editor itself changes
 * rows, focus or its lifetime.
 */
#include "orv_lib/proto/ui/config/cfgvaledit.h"

#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/ui/config/cfgdraw.h"

#include <QtCore/QScopedValueRollback>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>

#include <algorithm>

namespace cfgvaledit_cpp {

// The name stands in only when the node has no edit properties; an empty caption is not replaced.
QString captionOf(const TCfgNode *n) { return n->EditProps() ? n->EditProps()->Caption() : n->Name(); }

// Paints from the node behind a row rather than from the item's text, so an update of the cell is
// enough to show a new state.
class Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(TCfgValueListEditor *editor) : QStyledItemDelegate(editor), editor_(editor) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A row without a link, or whose link has no context, falls back to the ordinary painting
        // of the item's text.
        TCfgValueLink *link = editor_->LinkOfRow(index.row());
        if (!link || !link->Context()) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        TCfgNode *node = link->Node();
        TEditProps *props = node->EditProps();
        // The selection mode is NoSelection, so the option's state cannot tell the chosen row; the
        // current row decides instead.
        const bool selected = index.row() == editor_->currentRow();
        const QRect r = option.rect;
        p->save();
        p->setBrush(option.palette.color(QPalette::Base));
        SetCellColors(p, selected);
        p->fillRect(r, p->brush());
        if (index.column() == 1) {
            // The in-place control shows the current row's value.
            if (props && !(selected && editor_->InPlaceControl()))
                DrawCfgValue(props, link->Context(), p, option.state, r);
        } else {
            const TCfgImageList *list = props && props->Images ? props->Images : GetCfgResources()->Images;
            // An image index set in the properties wins, even with the default image list;
            // otherwise a group takes image 0 and a plain value image 5.
            const int image = props && props->ImageIndex >= 0 ? props->ImageIndex : (node->IsGroup() ? 0 : 5);
            const int y = r.top() + (r.height() - list->Height) / 2;
            DrawCfgNodeImage(p, QPoint(r.left() + 2, y), list, image, !node->IsDefault(true));
            const int left = r.left() + 2 + list->Width + 4;
            // Twelve pixels stay free at the right for the modified mark. In a cell spanning 0 to
            // 179 with images 16 wide, the text starts at 22 and may take 179 - 22 - 12 = 145
            // pixels before it is elided.
            const QRect tr(left, r.top(), qMax(0, r.right() - left - 12), r.height());
            const QString text = p->fontMetrics().elidedText(captionOf(node), Qt::ElideRight, tr.width());
            p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            if (node->IsModified())
                DrawModifiedMark(p, QRect(left + p->fontMetrics().horizontalAdvance(text), r.top(), 0, r.height()));
        }
        p->restore();
    }

private:
    TCfgValueListEditor *editor_;
};

bool isNavigationKey(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

// Covers the widget and the descendants it has at the time of the call, because the focus usually
// sits on an inner child, such as the line edit of a spin box, and its keys would not pass the
// outer widget first.
void filterTree(QWidget *w, QObject *filter)
{
    w->installEventFilter(filter);
    for (QWidget *c : w->findChildren<QWidget *>())
        c->installEventFilter(filter);
}

} // namespace cfgvaledit_cpp

// ---------------------------------------------------------------- links

TCfgValueLink::TCfgValueLink(TCfgValueListEditor *Editor, TCfgNode *Node) : TCfgLink(Node), Editor(Editor) {}

// Deleting a link is how a row disappears: the editor drops the entry from Rows and the table row
// with it.
TCfgValueLink::~TCfgValueLink() { Editor->rowLinkGone(this); }

void TCfgValueLink::NodeChanged()
{
    // A node without a row gives -1, for which LinkOfRow returns null, so nothing is repainted.
    // The comparison with this also rules out a different link to the same node.
    const int row = Editor->LinkOfRow(Editor->RowOfNode(Node())) == this ? Editor->RowOfNode(Node()) : -1;
    if (row >= 0)
        for (int c = 0; c < 2; ++c)
            Editor->update(Editor->model()->index(row, c));
    TCfgLink::NodeChanged();
}

void TCfgValueLink::DefaultStateChanged()
{
    TCfgLink::DefaultStateChanged();
    if (Editor->OnValueStateChanged)
        Editor->OnValueStateChanged(Editor);
}

// Copies the link's text into the value cell. The cell's itemChanged signal hands the text back to
// SetText, but setting an item to the text it already has emits nothing, so an unchanged text ends
// the round trip.
void TCfgValueLink::ValueChanged()
{
    const auto &rows = Editor->groupLink_ ? Editor->groupLink_->Rows : std::vector<TCfgValueLink *>();
    const auto it = std::find(rows.begin(), rows.end(), this);
    if (it == rows.end())
        return;
    const int row = int(it - rows.begin());
    if (QTableWidgetItem *item = Editor->item(row, 1))
        item->setText(GetText());
    // The name cell is repainted too, as its image and modified mark depend on the value.
    Editor->update(Editor->model()->index(row, 0));
}

TCfgValEditLink::TCfgValEditLink(TCfgValueListEditor *Editor, TCfgNode *Node)
    : TCfgControlLink(Editor, Node), Editor(Editor)
{
}

TCfgValEditLink::~TCfgValEditLink()
{
    // The rows must go before groupLinkGone clears the editor's pointer. Each deletion shrinks
    // Rows through rowLinkGone, which returns early without a group link; in the other order Rows
    // would never get empty and the loop would delete the same link again.
    while (!Rows.empty())
        delete Rows.back(); // takes itself out of Rows
    Editor->groupLinkGone();
}

void TCfgValEditLink::ChildAdded(TCfgNode *Child)
{
    if (Child->EditProps() && Child->EditProps()->Hidden)
        return;
    auto *link = new TCfgValueLink(Editor, Child);
    // The link enters Rows before the table row is made, since addRow measures the row through
    // LinkOfRow. Attach comes last, when the link already has a row to report changes to.
    Rows.push_back(link);
    Editor->addRow(link);
    link->Attach();
    TCfgControlLink::ChildAdded(Child);
}

void TCfgValEditLink::ChildRemoved(TCfgNode *Child)
{
    for (TCfgValueLink *l : Rows)
        if (l->Node() == Child) {
            // The deletion erases the entry from the very vector being walked, so the loop must
            // stop right here.
            delete l;
            break;
        }
    TCfgControlLink::ChildRemoved(Child);
}

void TCfgValEditLink::Refresh()
{
    Editor->setTitles();
    TCfgControlLink::Refresh();
}

// --------------------------------------------------------------- editor

TCfgValueListEditor::TCfgValueListEditor(QWidget *Parent) : QTableWidget(0, 2, Parent)
{
    setItemDelegate(new cfgvaledit_cpp::Delegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setWordWrap(false);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    setColumnWidth(0, 180);
    setEnabled(false);
    connect(this, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int previousRow, int) { cellChanged(row, column, previousRow); });
    // A text set into a value cell is passed to the row's link.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        TCfgValueLink *link = item->column() == 1 ? LinkOfRow(item->row()) : nullptr;
        // While rows are being filled, the texts come from the nodes and must not be written back
        // as if they had been entered.
        if (link && link->Context() && !rebuilding_)
            link->SetText(item->text());
    });
}

TCfgValueListEditor::~TCfgValueListEditor()
{
    // With the flag set, the clean-up below neither moves the focus nor removes table rows one by
    // one.
    destroying_ = true;
    freeInPlaceControl();
    delete groupLink_;
}

TCfgNode *TCfgValueListEditor::ShownNode() const { return groupLink_ ? groupLink_->Node() : nullptr; }

TCfgNode *TCfgValueListEditor::CurrentNode() const
{
    TCfgValueLink *l = CurrentLink();
    return l ? l->Node() : nullptr;
}

// Null for a negative row, a row beyond Rows or when no group is shown, so callers can pass
// currentRow() unchecked.
TCfgValueLink *TCfgValueListEditor::LinkOfRow(int Row) const
{
    if (!groupLink_ || Row < 0 || Row >= int(groupLink_->Rows.size()))
        return nullptr;
    return groupLink_->Rows[size_t(Row)];
}

int TCfgValueListEditor::RowOfNode(const TCfgNode *Node) const
{
    if (!groupLink_)
        return -1;
    for (size_t i = 0; i < groupLink_->Rows.size(); ++i)
        if (groupLink_->Rows[i]->Node() == Node)
            return int(i);
    return -1;
}

void TCfgValueListEditor::SelectRowOfNode(TCfgNode *Node)
{
    const int row = RowOfNode(Node);
    if (row >= 0)
        setCurrentCell(row, 1);
}

void TCfgValueListEditor::FocusInPlaceControl()
{
    if (inPlace_)
        inPlace_->setFocus();
}

// Replaces all rows by those of the given group; a null node leaves an empty table with blank
// titles. It keeps the row position, not the node, so the caller must use SelectRowOfNode to stay
// on a certain node.
void TCfgValueListEditor::ShowGroup(TCfgNode *Node)
{
    // Read first, because removing the rows changes the current row.
    const int current = currentRow();
    freeInPlaceControl();
    rebuilding_ = true;
    setUpdatesEnabled(false);
    delete groupLink_; // the rows go with it
    setRowCount(0);
    if (Node) {
        // The pointer is set before Attach because addRow and the lookups reach the new rows
        // through groupLink_.
        groupLink_ = new TCfgValEditLink(this, Node);
        groupLink_->Attach();
        setEnabled(true);
    }
    setTitles();
    setUpdatesEnabled(true);
    rebuilding_ = false;
    if (OnRowsRebuilt)
        OnRowsRebuilt(this);
    for (int r = 0; r < rowCount(); ++r)
        adjustRowHeight(r);
    if (rowCount() > 0) {
        // The old position is clamped to the new rows: row 7 becomes row 3 in a list of four, and
        // -1 becomes row 0. If that cell is already current, setCurrentCell would emit no signal,
        // so the control is made directly.
        const int row = qBound(0, current, rowCount() - 1);
        if (currentRow() == row && currentColumn() == 1)
            showInPlaceControl();
        else
            setCurrentCell(row, 1);
    }
}

void TCfgValueListEditor::setTitles()
{
    TCfgNode *node = ShownNode();
    auto *group = node ? dynamic_cast<TGroupEditProps *>(node->EditProps()) : nullptr;
    if (group)
        setHorizontalHeaderLabels({group->NameColumnCaption, group->ValueColumnCaption});
    else
        setHorizontalHeaderLabels({QString(), QString()});
}

void TCfgValueListEditor::addRow(TCfgValueLink *Link)
{
    // The former value is restored rather than false, as a row can be added inside ShowGroup's
    // rebuild or on its own later.
    const bool was = rebuilding_;
    rebuilding_ = true;
    const int row = rowCount();
    insertRow(row);
    setItem(row, 0, new QTableWidgetItem(Link->Node()->Name()));
    setItem(row, 1, new QTableWidgetItem(Link->Node()->IsGroup() ? QString() : Link->Node()->GetValue()));
    rebuilding_ = was;
    adjustRowHeight(row);
}

// Called from the row link's destructor. A link that is not in Rows is ignored.
void TCfgValueListEditor::rowLinkGone(TCfgValueLink *Link)
{
    if (!groupLink_)
        return;
    auto &rows = groupLink_->Rows;
    const auto it = std::find(rows.begin(), rows.end(), Link);
    if (it == rows.end())
        return;
    const int row = int(it - rows.begin());
    // The control edits the node of the link that is going, so it is released while the row number
    // still fits the table.
    if (row == currentRow())
        freeInPlaceControl();
    rows.erase(it);
    if (!destroying_)
        removeRow(row);
}

void TCfgValueListEditor::groupLinkGone()
{
    // Cleared first, so that lookups made while the table empties find no link instead of reading
    // one being destroyed.
    groupLink_ = nullptr;
    freeInPlaceControl();
    if (!destroying_)
        setRowCount(0);
}

// The height is the largest of the default, the image height plus 2 and, on the current row, the
// control's size hint. With a default of 22, an image of 24 gives 26, and a control asking for 30
// gives 30.
void TCfgValueListEditor::adjustRowHeight(int Row)
{
    TCfgValueLink *link = LinkOfRow(Row);
    int h = verticalHeader()->defaultSectionSize();
    TEditProps *props = link ? link->Node()->EditProps() : nullptr;
    if (props && props->Images && props->ImageIndex != -1)
        h = qMax(h, props->Images->Height + 2);
    if (Row == currentRow() && inPlace_)
        h = qMax(h, inPlace_->sizeHint().height());
    setRowHeight(Row, h);
}

void TCfgValueListEditor::cellChanged(int Row, int Column, int PreviousRow)
{
    if (destroying_ || rebuilding_ || placing_)
        return;
    // The value cell is always the selected one.
    if (Column == 0 && Row >= 0) {
        setCurrentCell(Row, 1);
        return;
    }
    if (Row == PreviousRow && inPlace_)
        return;
    if (PreviousRow >= 0 && PreviousRow < rowCount()) {
        // The current row has already moved on, so the control's height no longer counts and the
        // row left behind shrinks back.
        adjustRowHeight(PreviousRow);
        update(model()->index(PreviousRow, 0));
    }
    showInPlaceControl();
}

void TCfgValueListEditor::freeInPlaceControl()
{
    if (!inPlace_)
        return;
    QWidget *w = inPlace_;
    // Cleared before anything else, so a nested call caused by the focus change below returns at
    // once.
    inPlace_ = nullptr;
    // Hiding the focused control would pass the focus on as a Tab does,
    // which moves the grid's current cell.
    QWidget *focus = QApplication::focusWidget();
    if (!destroying_ && focus && (focus == w || w->isAncestorOf(focus))) {
        const QScopedValueRollback<bool> placing(placing_, true);
        setFocus(Qt::OtherFocusReason);
    }
    w->hide();
    w->removeEventFilter(this);
    for (QWidget *c : w->findChildren<QWidget *>())
        c->removeEventFilter(this);
    // It may be handling the key that moved the row: freed later.
    for (int r = 0; r < rowCount(); ++r)
        if (cellWidget(r, 1) == w)
            removeCellWidget(r, 1);
    w->deleteLater();
}

void TCfgValueListEditor::showInPlaceControl()
{
    // Focusing the new control makes the view select its cell again.
    const QScopedValueRollback<bool> placing(placing_, true);
    const int row = currentRow();
    if (row >= 0)
        update(model()->index(row, 0));
    QWidget *focus = QApplication::focusWidget();
    // Asked before the old control is freed, since freeing it clears inPlace_ and moves the focus.
    // The new control takes the focus only if the list or its old control had it, so a rebuild
    // does not steal it from another widget.
    const bool hadFocus = focus && (focus == this || (inPlace_ && (focus == inPlace_ || inPlace_->isAncestorOf(focus))));
    freeInPlaceControl();
    TCfgValueLink *link = LinkOfRow(row);
    QWidget *w = nullptr;
    if (link && link->Node()->EditProps() && link->Node()->EditProps()->CanEditInPlace(link->Node())) {
        try {
            w = link->Node()->EditProps()->CreateControl(this, link->Node());
        } catch (const Exception &) {
            // A value the control cannot read: the cell shows it as text.
            w = nullptr;
        }
    }
    if (w) {
        // Set before the row is measured, because adjustRowHeight counts the control only through
        // inPlace_.
        inPlace_ = w;
        cfgvaledit_cpp::filterTree(w, this);
        setCellWidget(row, 1, w);
        // The view's delegate would write the control's display text into
        // the cell; the control's link does the writing.
        w->removeEventFilter(itemDelegate());
        adjustRowHeight(row);
        if (hadFocus)
            w->setFocus();
    } else if (hadFocus && isEnabled()) {
        setFocus();
    }
}

void TCfgValueListEditor::moveRow(int Key)
{
    if (rowCount() == 0)
        return;
    // A page is one row less than fits at the default height, and at least one: a viewport of 200
    // with rows of 20 moves by 9. Taller rows are not taken into account.
    const int page = qMax(1, viewport()->height() / qMax(1, verticalHeader()->defaultSectionSize()) - 1);
    int row = qMax(0, currentRow());
    switch (Key) {
    case Qt::Key_Up: row -= 1; break;
    case Qt::Key_Down: row += 1; break;
    case Qt::Key_PageUp: row -= page; break;
    case Qt::Key_PageDown: row += page; break;
    default: return;
    }
    // Moves past either end stop there: PageUp by 9 from row 3 gives -6, which becomes row 0.
    row = qBound(0, row, rowCount() - 1);
    if (row != currentRow())
        setCurrentCell(row, 1);
}

// Takes the navigation keys and the wheel from the in-place control, so that they move through the
// list or scroll it instead of changing the value. Keys with Alt are left alone, since Alt+Down
// opens a control's list or dialog.
bool TCfgValueListEditor::eventFilter(QObject *Watched, QEvent *Event)
{
    const bool key = Event->type() == QEvent::KeyPress &&
                     cfgvaledit_cpp::isNavigationKey(static_cast<QKeyEvent *>(Event)->key()) &&
                     !(static_cast<QKeyEvent *>(Event)->modifiers() & Qt::AltModifier);
    const bool wheel = Event->type() == QEvent::Wheel;
    if ((!key && !wheel) || !inPlace_)
        return QTableWidget::eventFilter(Watched, Event);
    // A combo with its list open, or a control that keeps the keys.
    for (QObject *o = Watched; o; o = o->parent()) {
        if (auto *combo = qobject_cast<QComboBox *>(o); combo && combo->view()->isVisible())
            return false;
        if (o == inPlace_)
            break;
    }
    if (auto *keep = dynamic_cast<ICfgKeepNavigationKeys *>(inPlace_.data()); keep && keep->WantsNavigationKeys())
        return false;
    if (key)
        moveRow(static_cast<QKeyEvent *>(Event)->key());
    else
        QApplication::sendEvent(viewport(), Event);
    // The event is used up; otherwise a spin box would also step its value on the same key.
    return true;
}

void TCfgValueListEditor::keyPressEvent(QKeyEvent *Event)
{
    // Left and right would select the name column.
    if (Event->key() == Qt::Key_Left || Event->key() == Qt::Key_Right)
        return;
    QTableWidget::keyPressEvent(Event);
}

// Passes a left click on the current row's value cell to the edit properties. The press has
// already made the clicked row current, so the first click on another row counts too, while a
// release over the name column does nothing.
void TCfgValueListEditor::mouseReleaseEvent(QMouseEvent *Event)
{
    QTableWidget::mouseReleaseEvent(Event);
    if (Event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(Event->position().toPoint());
    if (!index.isValid() || index.column() != 1 || index.row() != currentRow())
        return;
    TCfgValueLink *link = CurrentLink();
    if (link && link->Node()->EditProps() && link->Node()->CanEdit(cfgCanEditParent))
        link->Node()->EditProps()->Click(link);
}
