/*
 * Adapts a TCustomPowerDBGrid to Qt's model/view: a table model, two header views and an item
 * delegate, which share no state but the grid and call back into it for cell text, painting and
 * edits. The model answers Qt from its own row and column counts, and syncData moves those counts
 * between Qt's begin and end calls, so views learn of each change in step. An edit travels from
 * the in-place editor through the delegate's setModelData to the model's setData, and on through
 * the grid's data link to the record. The headers turn mouse gestures into grid calls for row
 * height, column moves and title clicks.
 */
#include "orv_lib/proto/ui/grid/dbgridmodel.h"

#include "orv_lib/common/ui/controls/tcolor.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/dbgridedit.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPolygon>
#include <QtWidgets/QApplication>

// ------------------------------------------------------- TPowerDBGridModel

TPowerDBGridModel::TPowerDBGridModel(TCustomPowerDBGrid *grid) : QAbstractTableModel(grid), grid_(grid) {}

// The table is flat: a valid parent is a cell, and cells have no children, so it gets 0.
// columnCount follows the same rule.
int TPowerDBGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int TPowerDBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : cols_;
}

// Compares live state against the snapshot in rows_; syncData and syncLayout call it to find out
// whether the counts moved. With 10 records in view and an insert pending it gives 11, and after a
// cancelled insert 10 again.
int TPowerDBGridModel::sourceRowCount() const
{
    TDataSet *ds = grid_->DataSet();
    if (!grid_->DataLink()->Active() || !ds)
        return 0;
    // A record being inserted has a row of its own until it is posted.
    return ds->viewCount() + (ds->InsertPosition() >= 0 ? 1 : 0);
}

QVariant TPowerDBGridModel::data(const QModelIndex &index, int role) const
{
    // Rows are checked against the snapshot but columns against the live list, because Items() is
    // read below and a column may be gone before the model has been synchronised.
    if (!index.isValid() || index.row() >= rows_ || index.column() >= grid_->Columns()->Count())
        return QVariant();
    TColumn *c = grid_->Columns()->Items(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return grid_->CellText(index.row(), index.column());
    // The current cell hands the editor the grid's edit text, which can differ from the text
    // painted in the cell. Other cells fall back to their display text.
    case Qt::EditRole:
        return index.row() == grid_->cursorRow() && index.column() == grid_->GetSelectedColumnIndex()
                   ? QVariant(grid_->GetEditText())
                   : QVariant(grid_->CellText(index.row(), index.column()));
    case Qt::TextAlignmentRole: {
        const TAlignment a = c->Alignment();
        const Qt::Alignment h = a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
        return QVariant::fromValue(h | Qt::AlignTop);
    }
    case Qt::FontRole:
        return c->Font().Font;
    case Qt::ForegroundRole:
        return TColorToQColor(c->Font().Color);
    case Qt::BackgroundRole:
        return TColorToQColor(c->Color());
    default:
        return QVariant();
    }
}

QVariant TPowerDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Checked against the live column list, as in data(), since Items(section) is read next.
    // Vertical headers get nothing here; the indicator paints its sections through the grid.
    if (orientation != Qt::Horizontal || section < 0 || section >= grid_->Columns()->Count())
        return QVariant();
    TColumn *c = grid_->Columns()->Items(section);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return c->Title()->Caption();
    case Qt::FontRole:
        return c->Title()->Font().Font;
    default:
        return QVariant();
    }
}

bool TPowerDBGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0 ||
        section >= grid_->Columns()->Count())
        return false;
    grid_->Columns()->Items(section)->Title()->SetCaption(value.toString());
    Q_EMIT headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

// Qt asks for these flags before it opens an editor, so leaving out ItemIsEditable is what keeps
// editors off the other cells. The row and column tests come first, so CanEditShow is asked for
// the current cell only.
Qt::ItemFlags TPowerDBGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    // Only the current cell opens an editor, and only when it may show.
    if (index.row() == grid_->cursorRow() && index.column() == grid_->GetSelectedColumnIndex() &&
        grid_->CanEditShow())
        f |= Qt::ItemIsEditable;
    return f;
}

// Reached from the delegate's setModelData. An index that is no longer the current cell is
// refused, because the grid's edit text and UpdateRecord work on the current cell and the value
// would land in the wrong field.
bool TPowerDBGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() != grid_->cursorRow() ||
        index.column() != grid_->GetSelectedColumnIndex())
        return false;
    // A failed write is shown; the data set keeps what it had.
    try {
        // Entering edit state refreshes the editor from the record: the
        // text is taken after it.
        if (!grid_->CanEditModify())
            return false;
        grid_->SetEditText(value.toString());
        grid_->DataLink()->UpdateRecord();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return false;
    }
    return true;
}

// Says no while a fetch is running, so a view that reacts to newly inserted rows by asking for
// more cannot start a second fetch inside the first.
bool TPowerDBGridModel::canFetchMore(const QModelIndex &parent) const
{
    if (parent.isValid() || fetching_)
        return false;
    TDataSet *ds = grid_->DataSet();
    return grid_->DataLink()->Active() && ds && ds->CanFetchMoreRows();
}

// While FetchMore runs, fetching_ tells syncData that growth may be reported as an insertion, and
// grown_ records that this happened. The guard clears fetching_ even when the fetch throws; the
// exception then leaves without the closing sync.
void TPowerDBGridModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    fetching_ = true;
    grown_ = false;
    {
        const auto restore = OnScopeExit([&] { fetching_ = false; });
        grid_->DataSet()->FetchMore(FetchPacketRows);
    }
    // The data set reported its new rows while they came (syncData).
    if (!grown_)
        syncData(false);
}

// Picks the mildest signal that is still true. Insertion keeps the view's selection, scroll
// position and open editor, whereas a reset drops them, so a reset is kept for changes that cannot
// be described as rows added at the end.
void TPowerDBGridModel::syncData(bool force)
{
    const int n = sourceRowCount();
    const int c = grid_->Columns()->Count();
    if (fetching_ && !force && c == cols_ && n > rows_) {
        // Qt wants the first and last new row, inclusive, before the count changes. With rows_ at
        // 50 and n at 52 the range is 50 to 51, and rows_ becomes 52 before endInsertRows lets the
        // views read it.
        beginInsertRows(QModelIndex(), rows_, n - 1);
        rows_ = n;
        endInsertRows();
        grown_ = true;
        return;
    }
    if (force || n != rows_ || c != cols_) {
        beginResetModel();
        rows_ = n;
        cols_ = c;
        endResetModel();
        return;
    }
    // An empty table has no corner cells: index(-1, -1) would be invalid, so nothing is emitted.
    if (rows_ > 0 && cols_ > 0)
        Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
}

void TPowerDBGridModel::syncLayout()
{
    const int c = grid_->Columns()->Count();
    // Header and cell signals are valid only while the counts still match what the views were
    // told; otherwise the forced sync resets the model instead.
    if (c != cols_ || sourceRowCount() != rows_) {
        syncData(true);
        return;
    }
    if (cols_ > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
    if (rows_ > 0 && cols_ > 0)
        Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
}

// A column outside the table, such as -1, stands for the whole row: with 4 columns, cells 0 to 3
// are reported. A row beyond the snapshot is ignored, since the views do not know it yet.
void TPowerDBGridModel::rowChanged(int row, int column)
{
    if (row < 0 || row >= rows_ || cols_ == 0)
        return;
    if (column >= 0 && column < cols_)
        Q_EMIT dataChanged(index(row, column), index(row, column));
    else
        Q_EMIT dataChanged(index(row, 0), index(row, cols_ - 1));
}

// ---------------------------------------------------- TPowerDBGridIndicator

TPowerDBGridIndicator::TPowerDBGridIndicator(TCustomPowerDBGrid *grid)
    : QHeaderView(Qt::Vertical, grid), grid_(grid)
{
    setSectionsClickable(false);
    setHighlightSections(false);
    setMinimumSectionSize(1);
    setSectionResizeMode(QHeaderView::Fixed);
    // Sets the minimum and maximum width to the same value, which is how sizeHint recognises a
    // fixed width.
    setFixedWidth(12);
}

QSize TPowerDBGridIndicator::sizeHint() const
{
    if (minimumWidth() != maximumWidth())
        return QHeaderView::sizeHint();
    return QSize(maximumWidth(), defaultSectionSize());
}

// A left press close to a row's lower border starts a height drag and is kept from QHeaderView.
// For a row at y 40 with height 20 the border is 60, so presses at 58 and 59 grab it. Below the
// last row there is no section, and -100 puts the border out of reach.
void TPowerDBGridIndicator::mousePressEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    const int row = logicalIndexAt(pos);
    const int bottom = row >= 0 ? sectionViewportPosition(row) + sectionSize(row) : -100;
    if (e->button() == Qt::LeftButton && grid_->AllowResizeRow() && !drag_ && std::abs(pos.y() - bottom) <= 2) {
        delete drag_;
        // The drag works in the grid's coordinates, so the move and release handlers map their
        // positions the same way.
        drag_ = new TDragObj(grid_, viewport()->mapTo(grid_, pos).y());
        e->accept();
        return;
    }
    QHeaderView::mousePressEvent(e);
}

void TPowerDBGridIndicator::mouseMoveEvent(QMouseEvent *e)
{
    if (drag_) {
        drag_->MoveTo(viewport()->mapTo(grid_, e->position().toPoint()).y());
        e->accept();
        return;
    }
    QHeaderView::mouseMoveEvent(e);
}

void TPowerDBGridIndicator::mouseReleaseEvent(QMouseEvent *e)
{
    if (drag_) {
        drag_->MoveTo(viewport()->mapTo(grid_, e->position().toPoint()).y());
        // The results are read before the drag object is deleted, and drag_ is cleared before the
        // grid changes its layout, so events arriving during that change find no drag in progress.
        const int lines = drag_->CurrentLines();
        const bool title = drag_->IsTitle;
        delete drag_;
        drag_ = nullptr;
        if (title)
            grid_->SetLinesInHeader(lines);
        else
            grid_->SetLinesInRow(lines);
        e->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(e);
}

void TPowerDBGridIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The state is saved so that pens, fonts or clipping set by the grid do not carry over into
    // the next section.
    painter->save();
    grid_->PaintIndicator(painter, rect, logicalIndex);
    painter->restore();
}

// ------------------------------------------------------- TPowerDBGridTitles

TPowerDBGridTitles::TPowerDBGridTitles(TCustomPowerDBGrid *grid)
    : QHeaderView(Qt::Horizontal, grid), grid_(grid)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setMinimumSectionSize(1);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QSize TPowerDBGridTitles::sizeHint() const
{
    if (minimumHeight() != maximumHeight())
        return QHeaderView::sizeHint();
    return QSize(defaultSectionSize(), maximumHeight());
}

void TPowerDBGridTitles::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (logicalIndex < 0 || logicalIndex >= grid_->Columns()->Count())
        return;
    grid_->PaintTitle(painter, rect, logicalIndex);
}

void TPowerDBGridTitles::mousePressEvent(QMouseEvent *e)
{
    // Starts a fresh gesture: the pressed section is remembered, or -1 for other buttons, and the
    // answer given for the previous drag is forgotten.
    pressPos_ = e->position().toPoint();
    pressed_ = e->button() == Qt::LeftButton ? logicalIndexAt(pressPos_) : -1;
    dragState_ = 0;
    sectionsMoved_ = false;
    // The pending edit goes to the field before a sizing or a move.
    grid_->PostPendingEdit();
    QHeaderView::mousePressEvent(e);
}

// Holds moves back from QHeaderView until the drag is allowed, because the base class would begin
// moving the section by itself. Below the drag distance the state stays 0 and moves are swallowed;
// past it the handler is asked once per press, and a refusal lasts until the next press. A split
// cursor means a column is being sized, so those moves pass straight through.
void TPowerDBGridTitles::mouseMoveEvent(QMouseEvent *e)
{
    // The grid's OnColumnChanging decides whether a title drag starts.
    if ((e->buttons() & Qt::LeftButton) && pressed_ >= 0 && sectionsMovable() && grid_->OnColumnChanging &&
        cursor().shape() != Qt::SplitHCursor) {
        if (dragState_ == 0 &&
            (e->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
            bool allow = true;
            // The handler counts columns with the indicator included, hence the offset added to
            // the section number.
            grid_->OnColumnChanging(grid_, pressed_ + grid_->IndicatorOffset(), allow);
            dragState_ = allow ? 1 : 2;
        }
        if (dragState_ != 1)
            return;
    }
    QHeaderView::mouseMoveEvent(e);
}

// The section under the mouse, the cursor shape and the move state are all taken before the base
// call, which completes a move or sizing and can change what lies under the mouse. Only then are
// the press fields cleared, ready for the next gesture.
void TPowerDBGridTitles::mouseReleaseEvent(QMouseEvent *e)
{
    const int logical = logicalIndexAt(e->position().toPoint());
    const int pressed = pressed_;
    // A release that ends a column sizing or move is no title click.
    const bool sizing = cursor().shape() == Qt::SplitHCursor;
    const bool moved = dragState_ == 1 || (pressed >= 0 && sectionsMoved_);
    QHeaderView::mouseReleaseEvent(e);
    pressed_ = -1;
    dragState_ = 0;
    sectionsMoved_ = false;
    if (e->button() == Qt::LeftButton && sizing && grid_->ColumnSizedHook)
        grid_->ColumnSizedHook(grid_);
    // With Alt held, title clicks are ignored.
    if (e->button() != Qt::LeftButton || (e->modifiers() & Qt::AltModifier) || sizing || moved)
        return;
    if (logical >= 0 && logical < grid_->Columns()->Count()) {
        try {
            // Both the released and the pressed section are passed on, as they differ when the
            // mouse slid to another title. Exceptions are shown here because they must not travel
            // through Qt's event loop.
            grid_->titleClicked(logical, pressed, e->modifiers());
        } catch (const Exception &ex) {
            ShowErrorMessage(ex.Message());
        }
    }
}

// ----------------------------------------------------- TPowerDBGridDelegate

void TPowerDBGridTitles::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        QHeaderView::mouseDoubleClickEvent(e);
        return;
    }
    const int col = logicalIndexAt(e->position().toPoint());
    // The base class is not called for the left button, so its double-click signals for sections
    // and resize handles are not emitted.
    grid_->ToggleSearchColumn(col);
    e->accept();
}

TPowerDBGridDelegate::TPowerDBGridDelegate(TCustomPowerDBGrid *grid) : QStyledItemDelegate(grid), grid_(grid) {}

void TPowerDBGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    grid_->PaintCell(painter, option, index.row(), index.column());
}

QWidget *TPowerDBGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    // The view's parent widget owns the editor, and the view disposes of it when editing ends.
    auto *editor = new TPowerDBGridInplaceEdit(grid_, parent);
    editor->setFont(option.font);
    return editor;
}

void TPowerDBGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *ed = qobject_cast<TPowerDBGridInplaceEdit *>(editor);
    if (!ed) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    // The text comes from the model's EditRole, which for the current cell is the grid's edit
    // text.
    ed->UpdateContents(index.data(Qt::EditRole).toString());
}

void TPowerDBGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *ed = qobject_cast<TPowerDBGridInplaceEdit *>(editor);
    if (!ed) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    model->setData(index, ed->EditedText(), Qt::EditRole);
}

void TPowerDBGridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const
{
    Q_UNUSED(index);
    editor->setGeometry(option.rect);
}

// Returning true swallows a key the editor has used, so the base class does not also act on it,
// for instance by committing on Enter or closing on Escape.
bool TPowerDBGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (auto *ed = qobject_cast<TPowerDBGridInplaceEdit *>(object)) {
        if (event->type() == QEvent::KeyPress && ed->HandleKey(static_cast<QKeyEvent *>(event)))
            return true;
        // The base filter commits and closes an editor that loses focus. Returning false here
        // skips that but still lets the editor receive the event, so opening its list or memo does
        // not end the edit.
        if (event->type() == QEvent::FocusOut && (ed->ListVisible() || ed->MemoVisible()))
            return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
