// Frozen columns of a data grid.
#include "orv_lib/proto/ui/gridoperator/fixedcols.h"

#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"

#include <QtCore/QEvent>
#include <QtGui/QAction>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

QAction *InsertMenuItem(QMenu *Menu, int Position, const QString &Caption, int Tag,
                        const std::function<void()> &Handler)
{
    // A null menu gives a null result and creates no action, so the caller must allow for null.
    if (!Menu)
        return nullptr;
    // The action is a child of the menu and goes with it unless it is deleted earlier.
    auto *a = new QAction(Caption, Menu);
    a->setData(Tag);
    // The menu is the context of the connection, so the handler is cut off once the menu is gone.
    // An empty Handler leaves the action without an effect of its own.
    if (Handler)
        QObject::connect(a, &QAction::triggered, Menu, [Handler] { Handler(); });
    const QList<QAction *> items = Menu->actions();
    // In a menu of three items, Position 1 inserts before the second one; Position 3 or -1 gives a
    // null neighbour, which Qt takes as "append".
    Menu->insertAction(Position >= 0 && Position < items.size() ? items.at(Position) : nullptr, a);
    return a;
}

// ------------------------------------------------------------ TFrozenColumnsView

namespace fixedcols_cpp {
// The frozen view's title row: the grid paints the titles.
class FrozenTitles : public QHeaderView
{
public:
    // The grid is held by a guarded pointer, so a title painted after the grid has gone draws
    // nothing.
    FrozenTitles(TCustomPowerDBGrid *grid, QWidget *parent) : QHeaderView(Qt::Horizontal, parent), grid_(grid) {}

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        if (grid_ && rect.isValid())
            grid_->PaintTitle(painter, rect, logicalIndex);
    }

private:
    QPointer<TCustomPowerDBGrid> grid_;
};
} // namespace fixedcols_cpp

// Builds a second view as a child of the grid, sharing its model, delegate and selection, so that
// both show the same cells and the same current row. The closing Sync gives it its columns and
// place.
TFrozenColumnsView::TFrozenColumnsView(TCustomPowerDBGrid *Grid) : QTableView(Grid), grid_(Grid)
{
    setObjectName(QStringLiteral("FrozenColumns"));
    setHorizontalHeader(new fixedcols_cpp::FrozenTitles(Grid, this));
    setModel(Grid->model());
    // Cells are painted by the grid, lines included.
    setItemDelegate(Grid->itemDelegate());
    setShowGrid(Grid->showGrid());
    // Must follow setModel, which gives the view a selection model of its own; set earlier, the
    // shared selection would be lost.
    setSelectionModel(Grid->selectionModel());
    setSelectionBehavior(Grid->selectionBehavior());
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The keyboard stays with the grid even after a click on a frozen cell.
    setFocusPolicy(Qt::NoFocus);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(Grid->verticalScrollMode());
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QTableView#FrozenColumns { border-right: 1px solid palette(dark); }"));

    // Vertical scrolling both ways; widths, heights and resets from the grid.
    connect(Grid->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    // The two connections do not chase each other: a scroll bar reports a change only when its
    // value really differs.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, Grid->verticalScrollBar(), &QScrollBar::setValue);
    connect(Grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { Sync(); });
    connect(Grid->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { Sync(); });
    connect(Grid->verticalHeader(), &QHeaderView::sectionResized, this, [this] { Sync(); });
    if (QAbstractItemModel *m = Grid->model()) {
        // Queued for resets and layout changes, so that the grid has finished its own handling
        // before Sync reads its widths and row heights.
        connect(m, &QAbstractItemModel::modelReset, this, [this] { Sync(); }, Qt::QueuedConnection);
        connect(m, &QAbstractItemModel::layoutChanged, this, [this] { Sync(); }, Qt::QueuedConnection);
        connect(m, &QAbstractItemModel::headerDataChanged, this, [this] { Sync(); });
        connect(m, &QAbstractItemModel::columnsMoved, this, [this] { Sync(); });
        connect(m, &QAbstractItemModel::columnsInserted, this, [this] { Sync(); });
        connect(m, &QAbstractItemModel::columnsRemoved, this, [this] { Sync(); });
    }
    // Resizes and layout requests of the grid come without a signal and are caught in eventFilter.
    Grid->installEventFilter(this);
    Sync();
}

TFrozenColumnsView::~TFrozenColumnsView()
{
    if (grid_) {
        grid_->removeEventFilter(this);
        // Only a grid that stays (while the grid itself goes, its class is
        // no longer a grid's and the cast fails).
        if (auto *g = qobject_cast<TCustomPowerDBGrid *>(parentWidget()))
            g->SetFrozenColumns(0);
    }
}

int TFrozenColumnsView::FrozenCount() const
{
    // With FixedCols 3 and an indicator offset of 1, two data columns are frozen; with FixedCols 1
    // the result is 0. The upper bound keeps it valid when the grid has fewer columns than were
    // fixed.
    const int n = grid_->FixedCols() - grid_->IndicatorOffset();
    return qBound(0, n, grid_->Columns()->Count());
}

void TFrozenColumnsView::Sync()
{
    // The changes below can raise the very signals that call Sync; a nested call returns at once.
    // Each way out must therefore clear the flag, the early return included.
    if (syncing_)
        return;
    syncing_ = true;
    // The grid may have been given another model. Changing the model also replaces the selection
    // model, so the shared one is set again.
    if (model() != grid_->model()) {
        setModel(grid_->model());
        setSelectionModel(grid_->selectionModel());
    }
    const int frozen = FrozenCount();
    // Nothing frozen: nothing to copy (a long list would pay for every row
    // at each layout change of the grid).
    if (frozen <= 0) {
        setVisible(false);
        grid_->SetFrozenColumns(0);
        syncing_ = false;
        return;
    }
    QAbstractItemModel *m = model();
    const int cols = m ? m->columnCount() : 0;
    for (int c = 0; c < cols; ++c) {
        // The other columns are hidden, not left out, so a column number means the same column
        // here and in the grid.
        setColumnHidden(c, c >= frozen);
        if (c < frozen)
            setColumnWidth(c, grid_->columnWidth(c));
    }
    verticalHeader()->setDefaultSectionSize(grid_->verticalHeader()->defaultSectionSize());
    verticalHeader()->setMinimumSectionSize(grid_->verticalHeader()->minimumSectionSize());
    const int rows = m ? m->rowCount() : 0;
    // Heights are compared first, so only rows that differ cause layout work.
    for (int r = 0; r < rows; ++r)
        if (grid_->rowHeight(r) != rowHeight(r))
            setRowHeight(r, grid_->rowHeight(r));
    horizontalHeader()->setVisible(!grid_->horizontalHeader()->isHidden());
    // Equal header heights keep the first row of both views on one line.
    horizontalHeader()->setFixedHeight(grid_->horizontalHeader()->height());
    setFont(grid_->font());
    setVisible(frozen > 0 && cols > 0);
    // The grid scrolls only the columns after the frozen ones.
    grid_->SetFrozenColumns(cols > 0 ? frozen : 0);
    place();
    // The range comes before the value, because a scroll bar cuts a value down to its current
    // range.
    verticalScrollBar()->setRange(grid_->verticalScrollBar()->minimum(), grid_->verticalScrollBar()->maximum());
    verticalScrollBar()->setValue(grid_->verticalScrollBar()->value());
    syncing_ = false;
}

void TFrozenColumnsView::place()
{
    int width = 0;
    for (int c = 0; c < FrozenCount(); ++c)
        width += grid_->columnWidth(c);
    const int frame = grid_->frameWidth();
    const int left = frame + (grid_->verticalHeader()->isHidden() ? 0 : grid_->verticalHeader()->width());
    const int bottom = grid_->horizontalScrollBar()->isVisible() ? grid_->horizontalScrollBar()->height() : 0;
    // Frozen columns of 80 and 120 pixels give a width of 201: one pixel more than the columns, as
    // wide as the right border from the style sheet. The grid's horizontal scroll bar is left
    // uncovered at the bottom.
    setGeometry(left, frame, width + 1, grid_->height() - 2 * frame - bottom);
    raise();
}

bool TFrozenColumnsView::eventFilter(QObject *o, QEvent *e)
{
    if (o == grid_ && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest))
        Sync();
    return QTableView::eventFilter(o, e);
}

// ------------------------------------------------------------ TGridFixedColsHelper

TGridFixedColsHelper::TGridFixedColsHelper(TCustomPowerDBGrid *Grid, int Position, QMenu *Menu)
    : QObject(Grid), grid_(Grid)
{
    if (!Grid)
        return;
    if (Menu) {
        menu_ = Menu;
    } else {
        menu_ = new QMenu(Grid);
        // Remembered for the destructor, which deletes a menu made here but only takes its own
        // items out of a menu passed in.
        ownMenu_ = true;
        Grid->setContextMenuPolicy(Qt::CustomContextMenu);
        // For a scroll area such as the grid the requested point is in viewport coordinates, hence
        // the mapping through the viewport.
        contextConn_ = connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
            if (menu_ && grid_)
                menu_->popup(grid_->viewport()->mapToGlobal(p));
        });
    }
    // Chained after the handlers already connected.
    popupConn_ = connect(menu_, &QMenu::aboutToShow, this, &TGridFixedColsHelper::MenuPopup);
    freeze_ = InsertMenuItem(menu_, Position, LCTextByKey(QStringLiteral("grid_const"), QStringLiteral("FreezeColumnsToTheLeft")),
                             0, [this] { FreezeClick(); });
    // Placed one further than the freeze item, so the two stand next to each other; when Position
    // is at or past the end both are appended in this order.
    cancel_ = InsertMenuItem(menu_, Position + 1,
                             LCTextByKey(QStringLiteral("grid_const"), QStringLiteral("CancelColumnFreezing")), 0,
                             [this] { CancelClick(); });
    // The frozen view is made by the first freezing: a grid whose columns
    // are never frozen does without it.
}

TGridFixedColsHelper::~TGridFixedColsHelper()
{
    // The view goes first, while the grid may still be there to have its frozen columns reset by
    // the view's destructor. Guarded pointers make each delete harmless for an object that has
    // already gone.
    delete view_.data();
    if (ownMenu_) {
        delete menu_.data();
        return;
    }
    disconnect(popupConn_);
    delete freeze_.data();
    delete cancel_.data();
}

void TGridFixedColsHelper::MenuPopup()
{
    if (grid_ && cancel_)
        cancel_->setEnabled(grid_->FixedCols() > 1);
}

void TGridFixedColsHelper::FreezeClick()
{
    if (!grid_)
        return;
    // With current column 3 and an indicator offset of 1, FixedCols becomes 4 and columns 0 to 2
    // are frozen. Without a current cell column 0 counts, which freezes nothing.
    const QModelIndex cur = grid_->currentIndex();
    const int col = cur.isValid() ? cur.column() : 0;
    grid_->SetFixedCols(col + grid_->IndicatorOffset());
    if (!view_)
        view_ = new TFrozenColumnsView(grid_);
    else
        view_->Sync();
}

void TGridFixedColsHelper::CancelClick()
{
    if (!grid_)
        return;
    // One fixed column is the indicator alone. Sync then hides the view instead of deleting it,
    // and the next freezing uses it again.
    grid_->SetFixedCols(1);
    if (view_)
        view_->Sync();
}
