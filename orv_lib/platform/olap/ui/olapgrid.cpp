/*
 * Shows the computed table of a slice in a table view. The model keeps no copy: counts, texts and
 * colours are read from the slice on each request, so after the table changes the model must be
 * reset before the view can be relied on. Refresh and CellClicked both do this, then set the sizes
 * again and emit Changed.
 */
#include "orv_lib/platform/olap/ui/olapgrid.h"

#include <QtGui/QBrush>
#include <QtGui/QFont>
#include <QtWidgets/QHeaderView>

TOlapGridModel::TOlapGridModel(TOlapSlice *Slice, QObject *Parent) : QAbstractTableModel(Parent), slice_(Slice) {}

int TOlapGridModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() || !slice_ ? 0 : slice_->Table().RowCount;
}

int TOlapGridModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() || !slice_ ? 0 : slice_->Table().ColCount;
}

// Cell kinds decide alignment, font and shading, while the text comes from ShownText. Qt::UserRole
// gives the bare number, or an invalid variant for a cell without a value.
QVariant TOlapGridModel::data(const QModelIndex &Index, int Role) const
{
    if (!slice_ || !Index.isValid())
        return QVariant();
    const TOlapCell &cell = slice_->Table().At(Index.row(), Index.column());
    switch (Role) {
    case Qt::DisplayRole:
        return slice_->Table().ShownText(Index.row(), Index.column());
    case Qt::TextAlignmentRole:
        return int(cell.Kind == TOlapCell::Data || cell.Kind == TOlapCell::Total ? Qt::AlignRight | Qt::AlignVCenter
                                                                                  : Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        if (cell.Kind == TOlapCell::Total || cell.Kind == TOlapCell::Corner) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QVariant();
    case Qt::BackgroundRole:
        switch (cell.Kind) {
        case TOlapCell::Corner: return QBrush(QColor(0xd8, 0xdc, 0xe4));
        case TOlapCell::ColumnHeader:
        case TOlapCell::RowHeader: return QBrush(QColor(0xec, 0xee, 0xf2));
        case TOlapCell::Total: return QBrush(QColor(0xf7, 0xf4, 0xe8));
        case TOlapCell::Data: return QVariant();
        }
        return QVariant();
    case Qt::UserRole:
        return cell.Value ? QVariant(*cell.Value) : QVariant();
    default:
        return QVariant();
    }
}

// Nothing stands between the two calls because the slice has already changed its table; the pair
// only makes views read everything again.
void TOlapGridModel::Reset()
{
    beginResetModel();
    endResetModel();
}

TOlapGrid::TOlapGrid(QWidget *Parent) : QTableView(Parent)
{
    setObjectName(QStringLiteral("fcGrid1"));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &i) { CellClicked(i.row(), i.column()); });
}

void TOlapGrid::SetSlice(TOlapSlice *Slice)
{
    auto *old = model_;
    model_ = new TOlapGridModel(Slice, this);
    setModel(model_);
    // The old model is deleted only after the view has the new one, so the view doesn't point at a
    // deleted model.
    delete old;
    applySizes();
}

void TOlapGrid::Refresh()
{
    if (!model_ || !model_->Slice())
        return;
    model_->Slice()->Compute();
    model_->Reset();
    applySizes();
    Q_EMIT Changed();
}

void TOlapGrid::CellClicked(int Row, int Col)
{
    TOlapSlice *slice = Slice();
    if (!slice || Row < 0 || Col < 0 || Row >= slice->Table().RowCount || Col >= slice->Table().ColCount)
        return;
    // Taken by value, because toggling the fold can replace the table a reference would point
    // into.
    const TOlapCell cell = slice->Table().At(Row, Col);
    if (!cell.Foldable)
        return;
    slice->ToggleFolded(cell.Axis, cell.Node);
    model_->Reset();
    applySizes();
    Q_EMIT Changed();
}

void TOlapGrid::applySizes()
{
    const TOlapSlice *slice = Slice();
    const int width = slice ? slice->DefaultColWidth : 100;
    const int height = slice ? slice->DefaultRowHeight : 20;
    horizontalHeader()->setDefaultSectionSize(width);
    verticalHeader()->setDefaultSectionSize(height);
    // Lets rows be as low as the slice asks: a height of 12 lowers the minimum to 12, while 20
    // leaves it at 16.
    verticalHeader()->setMinimumSectionSize(std::min(height, 16));
    // Header columns get at least 140, so a default of 100 is widened and 180 is kept.
    if (slice)
        for (int c = 0; c < slice->Table().HeaderCols && c < slice->Table().ColCount; ++c)
            setColumnWidth(c, std::max(width, 140));
}
