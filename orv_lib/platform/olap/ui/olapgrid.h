#pragma once
// The grid of a slice: its table (olapslice.h) in a table view, header
// cells shaded, totals in bold, a member with children folded or unfolded
// by a click on its cell ("▸" folded, "▾" unfolded).  The field list and
// the measures editor change the slice; Refresh shows the change.

#include "orv_lib/platform/olap/olapslice.h"

#include <QtCore/QAbstractTableModel>
#include <QtWidgets/QTableView>

class TOlapGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TOlapGridModel(TOlapSlice *Slice, QObject *Parent = nullptr);

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;

    // Takes the slice's table as it stands.
    void Reset();
    TOlapSlice *Slice() const { return slice_; }

private:
    TOlapSlice *slice_;
};

class TOlapGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TOlapGrid(QWidget *Parent = nullptr);

    // The slice shown (not owned).
    void SetSlice(TOlapSlice *Slice);
    TOlapSlice *Slice() const { return model_ ? model_->Slice() : nullptr; }
    TOlapGridModel *GridModel() const { return model_; }
    // Computes the slice again and shows it.
    void Refresh();
    // The click on a cell: a member that can fold folds or unfolds.
    void CellClicked(int Row, int Col);

Q_SIGNALS:
    void Changed();

private:
    void applySizes();
    TOlapGridModel *model_ = nullptr;
};
