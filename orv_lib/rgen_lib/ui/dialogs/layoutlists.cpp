/*
 * Implements the list boxes of a report layout dialog: all columns, print order, sort order and a
 * tree of groups with subtotals, each painting its rows straight from the report source. A mouse
 * press stores the object under the pointer in GrabbedObject; during a drag the receiving box
 * finds the sending box through its data link, asks it for the object and a kind, and DropObject
 * changes the source rather than the list. Changes come back through SourceChanged, which rebuilds
 * or repaints the rows. The group box can be rebuilt while one of its own rows is still running,
 * so replaced rows are kept until dropDepth_ is back at zero.
 */
#include "orv_lib/rgen_lib/ui/dialogs/layoutlists.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/ui/dialogs/enumdlg.h"
#include "orv_lib/rgen_lib/ui/dialogs/groupdlg.h"
#include "orv_lib/rgen_lib/ui/dialogs/layoutparts.h"
#include "orv_lib/rgen_lib/ui/dialogs/repdlg.h"

#include <QtGui/QDrag>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyledItemDelegate>

namespace layoutlists_cpp {

// Hands the painting of every row to its box.
class TBoxDelegate : public QStyledItemDelegate
{
public:
    explicit TBoxDelegate(TRptCommonListBox *box) : QStyledItemDelegate(box), box_(box) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // DrawItem changes the pen and, for the report title row, the font; without save and
        // restore these would carry over into the next row painted.
        painter->save();
        box_->DrawItem(painter, index.row(), option.rect, option.state & QStyle::State_Selected,
                       option.state & QStyle::State_HasFocus);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(box_->viewport()->width(), box_->ItemHeight());
    }

private:
    TRptCommonListBox *box_;
};

bool isDateType(int type) { return type == ftDate || type == ftTime || type == ftDateTime; }

// Types whose subtotal needs no question: the numbers.
bool isSummable(int type)
{
    // Other types, dates included, give false, and TGLTotal::Drop then asks with a dialog unless
    // the column brings its own subtotal expression.
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return true;
    default:
        return false;
    }
}

// x is an inset from the left edge of the row and is also taken off the width, so the text
// rectangle ends with the row: a row 200 wide with x = 10 leaves 190 for the name.
void drawName(QPainter *painter, const QRect &rect, int x, const QString &text)
{
    painter->drawText(QRect(rect.left() + x, rect.top(), rect.width() - x, rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// Leaves the pen in the matching text colour for the drawName that follows; a caller wanting
// another colour must set it after this call.
void fillRow(QPainter *painter, const QRect &rect, bool selected, const QPalette &pal)
{
    painter->fillRect(rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    painter->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
}

// Takes obj out of the role the box of kind gave it.
void removeFromRole(TRptSource *source, int kind, TObject *obj)
{
    // In the group box obj can be a subtotal or a key field. A group or a whole subtotal line
    // matches neither cast and is left as it is.
    if (kind == TRptCommonListBox::kindGroups) {
        if (auto *total = dynamic_cast<TRptSubTotalInfo *>(obj)) {
            // Taking a subtotal out means destroying it, so obj must not be used after this
            // function returns.
            delete total;
            return;
        }
        if (auto *column = dynamic_cast<TDataFieldInfo *>(obj); column && source->Groups().GroupOf(column))
            source->Groups().MoveField(column, -1, -1);
        return;
    }
    auto *column = dynamic_cast<TDataFieldInfo *>(obj);
    if (!column)
        return;
    // An order of -1 means the column is not in that list, the same value the column list tests to
    // see whether a column is printed. A drag from the column list matches neither branch and
    // changes nothing.
    if (kind == TRptCommonListBox::kindDetail)
        column->SetOrder(TDataFieldInfo::DetailOrder, -1);
    else if (kind == TRptCommonListBox::kindSort)
        column->SetOrder(TDataFieldInfo::SortOrder, -1);
}

} // namespace layoutlists_cpp

// ------------------------------------------------------------ drag data

TRptLayoutDragData::TRptLayoutDragData(QWidget *sourceControl) : SourceControl(sourceControl)
{
    // The data carries no bytes. The format only marks the drag as coming from a layout box, and
    // the receiver gets the object itself through SourceControl.
    setData(MimeType(), QByteArray());
}

// ------------------------------------------------------------ common box

TRptCommonListBox::TRptCommonListBox(QWidget *parent)
    : QListWidget(parent),
      link_(std::make_unique<TRptDataLink>(this, [this](TRptSource *source, TDataFieldInfo *column, int kind,
                                                        int index) { SourceChanged(source, column, kind, index); }))
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // All rows have the height given by ItemHeight, so the view may measure one row and reuse the
    // result.
    setUniformItemSizes(true);
    // A view does not own its delegate; passing the box as parent is what gets the delegate
    // deleted with it.
    setItemDelegate(new layoutlists_cpp::TBoxDelegate(this));
}

TRptCommonListBox::~TRptCommonListBox()
{
    // The link must not call back into a box being torn down.
    link_->OnChange = nullptr;
}

TRptSource *TRptCommonListBox::Source() const { return link_->Source(); }

void TRptCommonListBox::SetSource(TRptSource *source)
{
    if (source == link_->Source())
        return;
    link_->SetSource(source);
}

// The cast gives null for a null pointer and for a widget of another kind, and dragged() takes the
// null result as a drag that did not start in a layout box.
TRptDataLink *TRptCommonListBox::QueryDataLink(QWidget *control)
{
    auto *box = qobject_cast<TRptCommonListBox *>(control);
    return box ? box->DataLink() : nullptr;
}

// The basic rule takes fields only. A null obj fails the cast as well, so a drag without an object
// is refused here.
bool TRptCommonListBox::AcceptsObject(TObject *obj) { return dynamic_cast<TDataFieldInfo *>(obj) != nullptr; }

void TRptCommonListBox::SourceChanged(TRptSource *, TDataFieldInfo *, int, int) { RefillKeepingIndex(); }

int TRptCommonListBox::ItemHeight() const { return fontMetrics().height() + 2; }

// The current row is restored by number, not by object: if row 2 is removed, the row that moves up
// becomes current. If the list has become too short, say row 4 with only 4 rows left, no row is
// selected again.
void TRptCommonListBox::RefillKeepingIndex()
{
    const int row = currentRow();
    // What was grabbed may be gone with the change.
    GrabbedObject = nullptr;
    Refill();
    if (row >= 0 && row < count())
        setCurrentRow(row);
    viewport()->update();
}

void TRptCommonListBox::FireItemsChanged()
{
    if (OnItemsChanged)
        OnItemsChanged(this);
}

int TRptCommonListBox::RowAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    return index.isValid() ? index.row() : -1;
}

void TRptCommonListBox::SetRowCount(int n)
{
    // Keeps clear() and the new items from sending selection signals while the rows are half
    // built. The model is a separate object, so the view itself still learns of the changes.
    const QSignalBlocker block(this);
    clear();
    for (int i = 0; i < n; ++i) {
        auto *item = new QListWidgetItem(this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    }
}

void TRptCommonListBox::mousePressEvent(QMouseEvent *event)
{
    // Stored before the base class handles the press, so code run by the selection change already
    // sees the new object. startDrag and the group box's ShowProperties rely on it later; a press
    // on empty space stores null.
    GrabbedObject = ObjectAtPoint(event->position().toPoint());
    QListWidget::mousePressEvent(event);
}

void TRptCommonListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        ShowProperties(false);
}

// Replaces the base version without calling it, because that one removes the selected rows after a
// move. Here rows change only as a result of changes in the source.
void TRptCommonListBox::startDrag(Qt::DropActions)
{
    int kind = 0;
    TObject *obj = GrabbedObject;
    // No receiver is known yet, hence the null. The call only finds out whether there is anything
    // to drag, and a press on empty space ends here.
    GetDragObject(nullptr, kind, obj);
    if (!obj)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(new TRptLayoutDragData(this));
    // Returns only when the drag is over, so the drop has been handled by then. Qt disposes of the
    // QDrag object itself.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

// Finds the sending box and what it drags. A true result only says that the drag came from a
// layout box; obj can still be null, so callers must pass it through AcceptsObject.
bool TRptCommonListBox::dragged(const QDropEvent *event, TRptCommonListBox *&box, int &kind, TObject *&obj)
{
    box = nullptr;
    obj = nullptr;
    kind = 0;
    // Within one program Qt hands over the original data object, so the cast succeeds. A drag from
    // elsewhere arrives as another type and is refused.
    const auto *data = qobject_cast<const TRptLayoutDragData *>(event->mimeData());
    if (!data || !data->SourceControl)
        return false;
    TRptDataLink *link = QueryDataLink(data->SourceControl);
    if (!link)
        return false;
    // The link was created by the box's constructor with the box as its control, which is what
    // makes the static cast valid.
    box = static_cast<TRptCommonListBox *>(link->Control());
    obj = box->GrabbedObject;
    // kind and obj are filled by the sending box, which is told who is asking and may answer with
    // something other than the grabbed object.
    box->GetDragObject(this, kind, obj);
    return true;
}

void TRptCommonListBox::dragEnterEvent(QDragEnterEvent *event)
{
    // Only the format is tested on entering. Whether the object fits can depend on the row under
    // the pointer, so that is decided on each move.
    if (event->mimeData()->hasFormat(TRptLayoutDragData::MimeType()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TRptCommonListBox::dragMoveEvent(QDragMoveEvent *event)
{
    bool accept = false;
    TRptCommonListBox *box = nullptr;
    int kind = 0;
    TObject *obj = nullptr;
    const bool fromBox = dragged(event, box, kind, obj);
    // Must come before AcceptsObject, because the group box judges the object by its current row.
    // Over empty space the current row stays, so the last row hovered remains the target.
    if (SelectsItemOnDragOver()) {
        const int row = RowAt(event->position().toPoint());
        if (row >= 0 && row != currentRow())
            setCurrentRow(row);
    }
    if (fromBox)
        accept = AcceptsObject(obj);
    if (accept) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TRptCommonListBox::dragLeaveEvent(QDragLeaveEvent *event) { event->accept(); }

void TRptCommonListBox::dropEvent(QDropEvent *event)
{
    TRptCommonListBox *box = nullptr;
    int kind = 0;
    TObject *obj = nullptr;
    // Asked again at the drop, since obj and the rows are looked up afresh and not remembered from
    // the last move.
    if (!dragged(event, box, kind, obj) || !AcceptsObject(obj)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // DropObject can open a modal dialog, during which the box may be destroyed; the guarded
    // pointer prevents a callback through a dead box. Otherwise the callback follows an accepted
    // drop even when DropObject changed nothing.
    QPointer<TRptCommonListBox> self(this);
    DropObject(box, kind, event->position().toPoint(), obj);
    if (self)
        FireItemsChanged();
}

// ------------------------------------------------------------ column list

TRptFieldList::TRptFieldList(QWidget *parent) : TRptCommonListBox(parent) {}

// The mark is a small diamond, drawn on the first call and shared by all lists afterwards. A
// pixmap needs a running GUI application, so this must not be called during static initialisation.
const QPixmap &TRptFieldList::PrintedMark()
{
    static const QPixmap mark = [] {
        QPixmap p(9, 9);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(0, 0, 128));
        painter.setBrush(QColor(0, 128, 0));
        painter.drawPolygon(QPolygonF({QPointF(4.5, 0.5), QPointF(8.5, 4.5), QPointF(4.5, 8.5), QPointF(0.5, 4.5)}));
        return p;
    }();
    return mark;
}

// The row must hold the larger of text and mark: a font height of 16 gives 18, while a font height
// of 7 gives 11, because the mark is 9 high.
int TRptFieldList::ItemHeight() const { return qMax(fontMetrics().height(), PrintedMark().height()) + 2; }

int TRptFieldList::ColumnCount() const { return Source() ? Source()->Columns().Count() : 0; }

TDataFieldInfo *TRptFieldList::Column(int i) const { return Source() ? Source()->Columns().GetItem(i) : nullptr; }

// The checked way to a column: Column tests only for a source, while this also turns a row outside
// the list, such as the -1 of RowAt, into null.
TDataFieldInfo *TRptFieldList::ColumnAt(int row) const
{
    return row >= 0 && row < ColumnCount() ? Column(row) : nullptr;
}

void TRptFieldList::Refill()
{
    SetRowCount(ColumnCount());
    // DrawItem paints the name from the column and not from this text. The text is what Qt's
    // search by typing compares with.
    for (int i = 0; i < count(); ++i)
        item(i)->setText(Column(i)->Name());
}

// Subtotals are welcome here too, since a drop on this list takes the object out of the role it
// had, which for a subtotal means deleting it.
bool TRptFieldList::AcceptsObject(TObject *obj)
{
    return dynamic_cast<TDataFieldInfo *>(obj) || dynamic_cast<TRptSubTotalInfo *>(obj);
}

TObject *TRptFieldList::ObjectAtPoint(const QPoint &point) { return ColumnAt(RowAt(point)); }

void TRptFieldList::SourceChanged(TRptSource *, TDataFieldInfo *column, int, int)
{
    // Without a column the whole set may have changed and the rows are rebuilt. A change to one
    // column can alter only its mark, colour or name, so repainting is enough.
    if (!column)
        RefillKeepingIndex();
    else
        viewport()->update();
}

void TRptFieldList::GetDragObject(TRptCommonListBox *, int &sourceKind, TObject *&obj)
{
    sourceKind = kindColumns;
    obj = GrabbedObject;
}

// Dropping here removes and never adds: a column dragged back from the print list loses its print
// position but stays in the source. A drop from the list onto itself is ignored.
void TRptFieldList::DropObject(TRptCommonListBox *sourceBox, int sourceKind, const QPoint &, TObject *obj)
{
    if (sourceBox == this || sourceKind < 0 || !Source())
        return;
    layoutlists_cpp::removeFromRole(Source(), sourceKind, obj);
}

void TRptFieldList::DrawItem(QPainter *painter, int row, const QRect &rect, bool selected, bool)
{
    const QPalette &pal = palette();
    painter->fillRect(rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    TDataFieldInfo *column = ColumnAt(row);
    if (!column)
        return;
    const bool printed = column->Order(TDataFieldInfo::DetailOrder) != -1;
    const QPixmap &mark = PrintedMark();
    // The name starts at the same place with or without the mark, 9 + 2 = 11 pixels in, so that
    // names line up.
    if (printed)
        painter->drawPixmap(rect.left(), rect.top() + (rect.height() - mark.height()) / 2, mark);
    QColor color = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    // Calculated columns are dark blue, but light blue when printed and not selected. An ordinary
    // printed column takes the highlight colour as its text colour, unless it is selected and
    // already stands on that colour.
    if (column->IsVirtual)
        color = (selected || !printed) ? QColor(0, 0, 128) : QColor(0xA6, 0xCA, 0xF0);
    else if (printed && !selected)
        color = pal.color(QPalette::Highlight);
    painter->setPen(color);
    layoutlists_cpp::drawName(painter, rect, mark.width() + 2, column->Name());
}

// Wraps at the end: in a list of three, the column after index 2 is (2 + 1) % 3 = 0. A field not
// in the list gives null, and an empty list never reaches the division.
TDataFieldInfo *TRptFieldList::NextField(TDataFieldInfo *field)
{
    const int n = ColumnCount();
    for (int i = 0; i < n; ++i)
        if (Column(i) == field)
            return Column((i + 1) % n);
    return nullptr;
}

// Adding n first keeps the index from going negative: with three columns, the one before index 0
// is (0 + 3 - 1) % 3 = 2.
TDataFieldInfo *TRptFieldList::PriorField(TDataFieldInfo *field)
{
    const int n = ColumnCount();
    for (int i = 0; i < n; ++i)
        if (Column(i) == field)
            return Column((i + n - 1) % n);
    return nullptr;
}

// A field that is not in the list leaves the current row unchanged.
void TRptFieldList::SelectField(TDataFieldInfo *field)
{
    for (int i = 0; i < ColumnCount(); ++i)
        if (Column(i) == field) {
            setCurrentRow(i);
            return;
        }
}

// Edits the current column or creates a new one. The dialog works on its own copy, Working, and
// the result reaches the source only after OK, through Target.
void TRptFieldList::RunColumnDialog(bool isNew, bool numbering)
{
    TRptSource *source = Source();
    if (!source)
        return;
    // With no valid current row this is null too, so a call to edit in an empty list turns into
    // creating a column.
    TDataFieldInfo *current = isNew ? nullptr : ColumnAt(currentRow());
    // A new column starts as an empty calculated one, so that its name and
    // formula can be typed.
    TDataFieldInfo fresh(source, QString());
    fresh.IsVirtual = true;
    // The list goes along only for an existing column: NextField and PriorField give null for one
    // that is not yet in it.
    std::unique_ptr<TFieldDialog> dlg(TFieldDialog::Create(this, current ? this : nullptr, source));
    dlg->SetColumn(current ? current : &fresh);
    if (numbering) {
        dlg->TitleNameEdt->setText(dlg->LC1->GetConst(1));
        dlg->SetNumbering(true);
        dlg->WidthEdt->setText(FormatFloat(QStringLiteral("#.00"), 1));
    }
    dlg->UpdateNavigation();
    QPointer<TRptFieldList> self(this);
    const bool ok = dlg->ShowModal() == 1;
    if (!self)
        return;
    if (ok) {
        // Target and not current decides where the result goes. fresh lives on the stack and must
        // never enter the source, so a new column is built on the heap and filled from the working
        // copy.
        if (dlg->Target == &fresh) {
            auto *column = new TDataFieldInfo(source, dlg->Working->Name(), dlg->Working->Expression());
            column->Assign(*dlg->Working);
            source->Columns().Add(column);
            // Called once the column belongs to the source, so that a derived list can give it a
            // place; the print list puts it last.
            ColumnAdded(column);
        } else if (dlg->Target) {
            dlg->Target->Assign(*dlg->Working);
        }
        // A null column makes each of the layout boxes here rebuild its rows, since a new name or
        // type can show in any of them.
        source->NotifyFieldChanged(nullptr, -1, -1);
    }
    // Stands outside the OK branch: Changed counts even when the dialog was closed in another way.
    if (dlg->Changed && self)
        FireItemsChanged();
}

void TRptFieldList::ShowProperties(bool isNew) { RunColumnDialog(isNew, false); }

void TRptFieldList::AddColumn() { RunColumnDialog(true, true); }

// ------------------------------------------------------------ print order

TRptDetailList::TRptDetailList(QWidget *parent) : TRptFieldList(parent) {}

// These rows carry no mark, so the plain text height of the common box is enough.
int TRptDetailList::ItemHeight() const { return TRptCommonListBox::ItemHeight(); }

int TRptDetailList::ColumnCount() const
{
    return Source() ? Source()->Columns().GetOrderList(TDataFieldInfo::DetailOrder).Count() : 0;
}

TDataFieldInfo *TRptDetailList::Column(int i) const
{
    return Source() ? Source()->Columns().GetOrderList(TDataFieldInfo::DetailOrder).Items(i) : nullptr;
}

void TRptDetailList::Refill() { SetRowCount(ColumnCount()); }

// Keeps the number of rows in step with the print order. Changes to the sort or group order are
// ignored, and the rows are blank items, so only their count matters.
void TRptDetailList::SourceChanged(TRptSource *, TDataFieldInfo *column, int kind, int index)
{
    if (!column) {
        RefillKeepingIndex();
        return;
    }
    if (index != TDataFieldInfo::DetailOrder)
        return;
    if (kind == 3) {
        viewport()->update();
    } else if (kind == 1) {
        // Any item will do, because painting goes by row number: if the column at position 3 of 5
        // leaves, dropping item 0 still leaves 4 rows, which then show the 4 remaining columns.
        // takeItem hands over ownership, hence the delete.
        if (count() > 0)
            delete takeItem(0);
        viewport()->update();
    } else if (kind == 0) {
        // Creating the item with the list as parent already appends it. The flags must match those
        // set in SetRowCount.
        auto *row = new QListWidgetItem(this);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
        viewport()->update();
    }
}

void TRptDetailList::GetDragObject(TRptCommonListBox *, int &sourceKind, TObject *&obj)
{
    sourceKind = kindDetail;
    obj = GrabbedObject;
}

void TRptDetailList::DropObject(TRptCommonListBox *, int sourceKind, const QPoint &point, TObject *obj)
{
    if (!Source())
        return;
    // A drag from the sort or group box ends that role and does not make the column printed. Only
    // drags from the column list or from this list set a print position.
    if (sourceKind == kindSort || sourceKind == kindGroups) {
        layoutlists_cpp::removeFromRole(Source(), sourceKind, obj);
        return;
    }
    auto *column = dynamic_cast<TDataFieldInfo *>(obj);
    if (!column)
        return;
    const int row = RowAt(point);
    // The column takes the position of the row it is dropped on. On empty space it gets the column
    // count, 4 in a list of four, which stands for the end.
    column->SetOrder(TDataFieldInfo::DetailOrder, row >= 0 ? row : ColumnCount());
}

void TRptDetailList::DrawItem(QPainter *painter, int row, const QRect &rect, bool selected, bool)
{
    layoutlists_cpp::fillRow(painter, rect, selected, palette());
    if (TDataFieldInfo *column = ColumnAt(row))
        layoutlists_cpp::drawName(painter, rect, 10, column->Name());
}

void TRptDetailList::ColumnAdded(TDataFieldInfo *column)
{
    // The new column is not counted yet, so with three printed columns it gets position 3, right
    // after the last.
    column->SetOrder(TDataFieldInfo::DetailOrder, ColumnCount());
}

// ------------------------------------------------------------ sort order

TRptSortList::TRptSortList(QWidget *parent) : TRptCommonListBox(parent) {}

// The list shows the key fields of all groups first, in group order, then the columns of the sort
// order. Only the keys are held in keys_; the sort columns are read from the source each time.
void TRptSortList::Refill()
{
    keys_.clear();
    TRptSource *source = Source();
    if (source)
        for (int g = 0; g < source->Groups().Count(); ++g) {
            const TDataFieldList &fields = source->Groups().Items(g)->OrderFields;
            for (int k = 0; k < fields.Count(); ++k)
                keys_ << fields.Items(k);
        }
    const int sorted = source ? source->Columns().GetOrderList(TDataFieldInfo::SortOrder).Count() : 0;
    SetRowCount(int(keys_.size()) + sorted);
    // Group keys are listed for information and belong to the group box, so they lose the drag
    // flag. They stay drop targets, standing for the start of the sort order.
    for (int i = 0; i < keys_.size(); ++i)
        item(i)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
}

// Maps a row to its column: with two keys, row 1 is the second key and row 3 is sort column 3 - 2
// = 1. There is no test against the upper end, so the row must exist in the list.
TDataFieldInfo *TRptSortList::ColumnAt(int row) const
{
    if (row < 0)
        return nullptr;
    if (row < keys_.size())
        return keys_[row];
    if (!Source())
        return nullptr;
    return Source()->Columns().GetOrderList(TDataFieldInfo::SortOrder).Items(row - int(keys_.size()));
}

TObject *TRptSortList::ObjectAtPoint(const QPoint &point)
{
    const int row = RowAt(point);
    // Null for a key row, so pressing one grabs nothing and startDrag gives up.
    return IsGroupKeyRow(row) ? nullptr : ColumnAt(row);
}

void TRptSortList::SourceChanged(TRptSource *, TDataFieldInfo *column, int, int index)
{
    // The group order matters as well, because the first rows are the keys of the groups.
    if (!column || index == TDataFieldInfo::SortOrder || index == TDataFieldInfo::GroupOrder)
        RefillKeepingIndex();
}

void TRptSortList::GetDragObject(TRptCommonListBox *, int &sourceKind, TObject *&obj)
{
    sourceKind = kindSort;
    obj = GrabbedObject;
}

void TRptSortList::DropObject(TRptCommonListBox *, int, const QPoint &point, TObject *obj)
{
    auto *column = dynamic_cast<TDataFieldInfo *>(obj);
    if (!column || !Source())
        return;
    const int row = RowAt(point);
    int position = Source()->Columns().GetOrderList(TDataFieldInfo::SortOrder).Count();
    // With two keys, a drop on row 3 gives position 1. A drop on a key gives 0, ahead of all sort
    // columns, and empty space keeps the count, the end.
    if (row >= 0)
        position = IsGroupKeyRow(row) ? 0 : row - int(keys_.size());
    column->SetOrder(TDataFieldInfo::SortOrder, position);
}

void TRptSortList::DrawItem(QPainter *painter, int row, const QRect &rect, bool selected, bool)
{
    layoutlists_cpp::fillRow(painter, rect, selected, palette());
    TDataFieldInfo *column = ColumnAt(row);
    if (!column)
        return;
    // Grey sets the keys apart from the sort columns. A selected key keeps the highlighted text
    // colour, which fillRow chose to suit the background.
    if (IsGroupKeyRow(row) && !selected)
        painter->setPen(QColor(Qt::gray));
    layoutlists_cpp::drawName(painter, rect, 10, column->Name());
}

// ------------------------------------------------------------ group rows

TObject *TGLItem::GetObject() const { return Group; }

// x runs from left to right through the row: the image and the text each move it past what they
// drew. A row of level 2 starts at (2 + 1) * 8 = 24 plus its own indent. Only the text is
// highlighted, not the full row.
void TGLItem::Draw(QPainter *painter, const QRect &rect, bool selected, bool focused)
{
    const QPalette &pal = ListBox->palette();
    painter->fillRect(rect, pal.color(QPalette::Base));
    int x = (Level + 1) * 8 + Indent();
    DrawImage(painter, rect, GetImageIndex(), x);
    DrawText(painter, rect, x, selected, focused);
    for (int column = 0; column <= LastLineColumn(); ++column)
        DrawTreeLine(painter, rect, column);
}

// When there is no picture to show, x stays put and the text moves up to the start of the row.
void TGLItem::DrawImage(QPainter *painter, const QRect &rect, int imageIndex, int &x)
{
    if (ListBox->Images().isEmpty() || imageIndex == -1)
        return;
    const QPixmap image = ListBox->Image(imageIndex);
    if (image.isNull())
        return;
    painter->drawPixmap(rect.left() + x, rect.top() + (rect.height() - image.height()) / 2, image);
    x += image.width() + 2;
}

void TGLItem::DrawText(QPainter *painter, const QRect &rect, int &x, bool selected, bool focused)
{
    const QPalette &pal = ListBox->palette();
    const QString text = GetText();
    const QFontMetrics fm(painter->font());
    const int w = fm.horizontalAdvance(text) + 4;
    // The box is as wide as the text plus 4 and centred in height: in a row of 20 with a font
    // height of 16 it starts 1 pixel down and is 18 high.
    const QRect box(rect.left() + x, rect.top() + (rect.height() - fm.height()) / 2 - 1, w, fm.height() + 2);
    if (selected)
        painter->fillRect(box, pal.color(QPalette::Highlight));
    painter->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    painter->drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    if (focused) {
        QPen pen(pal.color(QPalette::Text), 1, Qt::DotLine);
        painter->setPen(pen);
        // An outline one pixel wide reaches one pixel beyond the rectangle's size, so the
        // rectangle is made smaller to keep the dots inside the box.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
    }
    x += w + 2;
}

void TGLItem::DrawTreeLine(QPainter *painter, const QRect &rect, int column)
{
    painter->setPen(QPen(ListBox->palette().color(QPalette::Mid), 1));
    const int x = rect.left() + column * 8 + 4;
    const int mid = rect.top() + rect.height() / 2;
    switch (LineKind(column)) {
    case 1:
        painter->drawLine(x + 4, mid, x, mid);
        painter->drawLine(x, mid, x, rect.bottom());
        break;
    case 2:
        painter->drawLine(x, rect.top(), x, mid);
        painter->drawLine(x, mid, x + 4, mid);
        break;
    default:
        painter->drawLine(x, rect.top(), x, rect.bottom());
        break;
    }
}

QString TGLTitle::GetText() const
{
    TRptSource *source = ListBox->Source();
    // The report title row has no group, so this case must return before Group is used.
    if (System)
        return source ? source->GenerationInfo().ReportTitle() : QString();
    QString text = Group->Text;
    if (Group->ShowValues)
        text += QLatin1Char(' ') + Group->GetDisplayFieldsText(true, QStringLiteral(", "));
    return text;
}

int TGLTitle::GetImageIndex() const
{
    return ListBox->ImageIndex(System ? TRptGroupListBox::SystemGroup : TRptGroupListBox::GroupIndex);
}

void TGLTitle::DrawText(QPainter *painter, const QRect &rect, int &x, bool selected, bool focused)
{
    // The font is set on the painter before the common code runs, because that code measures the
    // text with the painter's font. The delegate restores the old font after the row.
    if (System) {
        QFont font = painter->font();
        font.setBold(true);
        painter->setFont(font);
    }
    TGLItem::DrawText(painter, rect, x, selected, focused);
}

void TGLTitle::Accepts(TObject *obj, bool &accept)
{
    accept = dynamic_cast<TDataFieldInfo *>(obj) || dynamic_cast<TRptGroupInfo *>(obj);
}

// A field dropped on the report title starts a new group, and on a group title it becomes that
// group's first key. A group is moved to the front or to the place of the group it is dropped on.
void TGLTitle::Drop(TObject *obj)
{
    // The source's notifications refill the box, which retires this row:
    // everything needed is taken first.
    TRptSource *source = ListBox->Source();
    TRptGroupInfo *here = Group;
    const bool system = System;
    if (!source)
        return;
    TRptGroupList &groups = source->Groups();
    if (auto *column = dynamic_cast<TDataFieldInfo *>(obj)) {
        if (system) {
            TRptGroupInfo *added = groups.Add();
            if (!groups.MoveField(column, groups.IndexOf(added), 0)) {
                // The group was added only to receive the field, so a refused move must take the
                // empty group away again.
                groups.Delete(groups.IndexOf(added));
                return;
            }
        } else if (!groups.MoveField(column, groups.IndexOf(here), 0)) {
            return;
        }
        source->NotifyFieldChanged(column, TDataFieldInfo::GroupOrder, 0);
        return;
    }
    auto *moved = dynamic_cast<TRptGroupInfo *>(obj);
    // A group that does not belong to this source has a negative index and is refused, as is a
    // group dropped on itself.
    if (!moved || moved == here || groups.IndexOf(moved) < 0)
        return;
    const int from = groups.IndexOf(moved);
    if (system) {
        groups.Move(from, 0);
    } else {
        TRptGroupInfo *target = here;
        int to = groups.IndexOf(target);
        // Once the moved group is taken out, those after it shift down by one: moving group 0 to
        // the group at 2 uses 1, where the target then stands. Moving upwards needs no correction.
        if (from < to)
            --to;
        groups.Move(from, to);
    }
    source->NotifyFieldChanged(nullptr, TDataFieldInfo::GroupOrder, -1);
}

QString TGLTitleItem::GetText() const { return Field->Name(); }

int TGLTitleItem::GetImageIndex() const { return ListBox->ImageIndex(TRptGroupListBox::FieldIndex); }

TObject *TGLTitleItem::GetObject() const { return Field; }

void TGLTitleItem::Accepts(TObject *obj, bool &accept) { accept = dynamic_cast<TDataFieldInfo *>(obj) != nullptr; }

// Puts the field at the place of this key, within this key's group. Dropping a key on itself
// changes nothing.
void TGLTitleItem::Drop(TObject *obj)
{
    TRptSource *source = ListBox->Source();
    auto *column = dynamic_cast<TDataFieldInfo *>(obj);
    if (!source || !column || column == Field)
        return;
    TRptGroupInfo *group = Group;
    int index = group->OrderFields.IndexOf(Field);
    const int own = group->OrderFields.IndexOf(column);
    // The same shift as for groups: with keys A, B, C, dropping A on C turns index 2 into 1. A
    // field from outside the group has own = -1 and needs no correction.
    if (own >= 0 && own < index)
        --index;
    if (source->Groups().MoveField(column, source->Groups().IndexOf(group), index))
        source->NotifyFieldChanged(column, TDataFieldInfo::GroupOrder, 0);
}

QString TGLTotal::GetText() const
{
    QString text = List->Text;
    if (!System && Group && List->ShowValues)
        text += QLatin1Char(' ') + Group->GetDisplayFieldsText(true, QStringLiteral(", "));
    return text;
}

int TGLTotal::GetImageIndex() const
{
    return ListBox->ImageIndex(System ? TRptGroupListBox::SystemTotals : TRptGroupListBox::SubTotalIndex);
}

TObject *TGLTotal::GetObject() const { return List; }

void TGLTotal::DrawText(QPainter *painter, const QRect &rect, int &x, bool selected, bool focused)
{
    TGLItem::DrawText(painter, rect, x, selected, focused);
    // Drawn after the text, at the x the text left behind, so the page break picture stands to its
    // right. The report totals have no group and never show one.
    if (Group && Group->PageBreak)
        DrawImage(painter, rect, ListBox->ImageIndex(TRptGroupListBox::PageBreakIndex), x);
}

void TGLTotal::Accepts(TObject *obj, bool &accept) { accept = dynamic_cast<TDataFieldInfo *>(obj) != nullptr; }

void TGLTotal::Drop(TObject *obj)
{
    auto *column = dynamic_cast<TDataFieldInfo *>(obj);
    TRptSubTotalList *list = List;
    const bool global = System;
    TRptGroupListBox *box = ListBox;
    // A subtotal needs a printed column, and a line takes only one subtotal for each column.
    if (!column || column->Order(TDataFieldInfo::DetailOrder) == -1 || list->FindByField(column))
        return;
    // The global expression counts only in the report totals; for a group line the column's own
    // expression must be there.
    const bool formula =
        !column->STExpression.isEmpty() || (global && !column->GlobalSTExpression.isEmpty());
    if (formula || layoutlists_cpp::isSummable(column->GetDataType())) {
        auto *total = new TRptSubTotalInfo(list, 0, column);
        total->ApplyAutoExpression(global);
        return;
    }
    // The dialog fills a detached subtotal; only OK puts one in the line.
    TRptSubTotalList scratch(list->Source, list->BaseFont);
    // Cuts the scratch list off from the report before the draft is put in it. The dialog still
    // gets the real source, taken from the line.
    scratch.Source = nullptr;
    auto *draft = new TRptSubTotalInfo(&scratch, 0, column);
    std::unique_ptr<TTotalDialog> dlg(TTotalDialog::Create(box, list->Source));
    dlg->ExchangeTotal(false, draft);
    // The dialog runs its own event loop, so the box may be refilled meanwhile. DropObject has
    // raised dropDepth_, which keeps this row alive until the drop is over.
    if (dlg->ShowModal() != 1)
        return;
    auto *total = new TRptSubTotalInfo(list, 0, column);
    RunShowingErrors([&] { dlg->ExchangeTotal(true, total); });
}

QString TGLTotalItem::GetText() const { return Total->Field->Name() + QStringLiteral(" = ") + Total->Expression; }

TObject *TGLTotalItem::GetObject() const { return Total; }

void TGLTotalItem::DrawText(QPainter *painter, const QRect &rect, int &x, bool selected, bool focused)
{
    TGLItem::DrawText(painter, rect, x, selected, focused);
}

// ------------------------------------------------------------ group list

TRptGroupListBox::TRptGroupListBox(QWidget *parent) : TRptCommonListBox(parent) {}

TRptGroupListBox::~TRptGroupListBox() = default;

void TRptGroupListBox::SetImages(const QList<QPixmap> &images)
{
    images_ = images;
    viewport()->update();
}

void TRptGroupListBox::SetImageIndex(TImageRole role, int index)
{
    // Any negative index is stored as -1, which DrawImage takes as no picture.
    imageIndexes_[role] = qMax(-1, index);
    if (!images_.isEmpty())
        viewport()->update();
}

// value() gives a null pixmap for an index outside the list, and DrawImage skips it.
QPixmap TRptGroupListBox::Image(int index) const { return images_.value(index); }

int TRptGroupListBox::ItemHeight() const
{
    // The row fits the text plus 4 or the tallest picture plus 2: a font height of 16 gives 20,
    // and a picture of 24 raises that to 26.
    int h = fontMetrics().height() + 4;
    for (const QPixmap &p : images_)
        h = qMax(h, p.height() + 2);
    return h;
}

// Builds the rows from the top: report title, each group with its keys, then the subtotal lines
// from the last group back to the first, and the report totals. For groups A and B this reads
// title, A, B, totals of B, totals of A, report totals.
void TRptGroupListBox::Refill()
{
    // The old rows are moved aside, not destroyed, because this can run from within Drop of one of
    // them.
    for (auto &row : rows_)
        retired_.push_back(std::move(row));
    rows_.clear();
    GrabbedObject = nullptr;
    TRptSource *source = Source();
    if (source) {
        rows_.push_back(std::make_unique<TGLTitle>(this, nullptr, 0, true));
        TRptGroupList &groups = source->Groups();
        for (int i = 0; i < groups.Count(); ++i) {
            TRptGroupInfo *g = groups.Items(i);
            rows_.push_back(std::make_unique<TGLTitle>(this, g, i + 1, false));
            for (int k = 0; k < g->OrderFields.Count(); ++k)
                rows_.push_back(std::make_unique<TGLTitleItem>(this, g, i + 1, g->OrderFields.Items(k)));
        }
        auto addLine = [this](TRptGroupInfo *g, int level, bool system, TRptSubTotalList *list) {
            rows_.push_back(std::make_unique<TGLTotal>(this, g, level, system, list));
            for (int t = 0; t < list->Count(); ++t)
                rows_.push_back(std::make_unique<TGLTotalItem>(this, g, level, system, list, list->Items(t)));
        };
        // Going backwards closes the innermost group first, so title and totals of a group enclose
        // those of the groups inside it.
        for (int i = groups.Count() - 1; i >= 0; --i)
            addLine(groups.Items(i), i + 1, false, &groups.Items(i)->SubTotals);
        addLine(nullptr, 0, true, &source->GenerationInfo().GlobalSubTotals);
    }
    // With a drop or a property dialog still running, the old rows stay and are freed by whoever
    // brings the counter back to zero.
    if (dropDepth_ == 0)
        retired_.clear();
    // Comes last, since painting looks up rows_ by list row; the list must never have more rows
    // than rows_.
    SetRowCount(int(rows_.size()));
}

TObject *TRptGroupListBox::ObjectAtPoint(const QPoint &point)
{
    TGLItem *row = Row(RowAt(point));
    return row ? row->GetObject() : nullptr;
}

void TRptGroupListBox::SourceChanged(TRptSource *, TDataFieldInfo *column, int, int index)
{
    if (!column || index == TDataFieldInfo::GroupOrder)
        RefillKeepingIndex();
}

void TRptGroupListBox::GetDragObject(TRptCommonListBox *, int &sourceKind, TObject *&obj)
{
    sourceKind = kindGroups;
    obj = GrabbedObject;
}

bool TRptGroupListBox::AcceptsObject(TObject *obj)
{
    TGLItem *row = Row(currentRow());
    if (!row)
        return false;
    bool accept = false;
    row->Accepts(obj, accept);
    // A field is accepted over any row, whatever the row itself answers; the row's Drop then
    // decides whether anything happens.
    return accept || dynamic_cast<TDataFieldInfo *>(obj);
}

void TRptGroupListBox::DropObject(TRptCommonListBox *, int, const QPoint &, TObject *obj)
{
    // The target is the current row, which dragMoveEvent moved along with the pointer, so the drop
    // point is not needed.
    TGLItem *row = Row(currentRow());
    if (!row)
        return;
    // A counter and not a flag, because a dialog opened by the drop runs an event loop in which
    // another such call can start and end.
    ++dropDepth_;
    row->Drop(obj);
    if (--dropDepth_ == 0)
        retired_.clear();
}

// Chooses the dialog by the type of the grabbed object. A key field matches no branch, so nothing
// is opened for it.
void TRptGroupListBox::ShowProperties(bool)
{
    TRptSource *source = Source();
    if (!source)
        return;
    TObject *obj = GrabbedObject;
    bool changed = false;
    QPointer<TRptGroupListBox> self(this);
    ++dropDepth_;
    // The report title row has no object, so a null leads back to the current row to see whether
    // it is that title.
    if (!obj) {
        TGLItem *row = Row(currentRow());
        auto *title = dynamic_cast<TGLTitle *>(row);
        if (title && title->System && CanShowReportPropsDialog)
            changed = EditReportProperties(source, this);
    } else if (auto *group = dynamic_cast<TRptGroupInfo *>(obj)) {
        changed = EditGroupProperties(group, this);
    } else if (auto *total = dynamic_cast<TRptSubTotalInfo *>(obj)) {
        changed = EditSubTotal(total, this);
    } else if (auto *line = dynamic_cast<TRptSubTotalList *>(obj)) {
        changed = EditSubTotalLine(line, this);
    }
    // With the box destroyed during the dialog, its members are gone too, so the counter must not
    // be touched.
    if (!self)
        return;
    if (--dropDepth_ == 0)
        retired_.clear();
    // Done after the counter is lowered, so that the rows this refill replaces can be freed at
    // once.
    if (changed) {
        RefillKeepingIndex();
        FireItemsChanged();
    }
    viewport()->update();
}

void TRptGroupListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Calls the Qt class directly and not TRptCommonListBox, whose handler would open the
    // properties as well.
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    auto *key = dynamic_cast<TGLTitleItem *>(Row(RowAt(event->position().toPoint())));
    if (!key) {
        ShowProperties(false);
        return;
    }
    TDataFieldInfo *column = key->Field;
    // For a key field a double click changes how its value is shown: dates get a dialog for the
    // mask, other types simply switch the display of the value on or off.
    if (layoutlists_cpp::isDateType(column->DataType)) {
        QString mask = column->Transform;
        bool show = column->DisplayValue;
        // The dialog edits copies, so a cancelled one leaves the column as it was.
        if (EditDateKey(mask, show, this)) {
            column->Transform = mask;
            column->DisplayValue = show;
        }
    } else {
        column->DisplayValue = !column->DisplayValue;
    }
    viewport()->update();
}

void TRptGroupListBox::DrawItem(QPainter *painter, int row, const QRect &rect, bool selected, bool focused)
{
    // A list row without a matching entry is cleared to the background colour, so no old picture
    // remains.
    if (TGLItem *item = Row(row))
        item->Draw(painter, rect, selected, focused);
    else
        painter->fillRect(rect, palette().color(QPalette::Base));
}
