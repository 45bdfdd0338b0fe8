#pragma once
// The grids of the structure editor: the view adapter of one page's rows
// and the pick-list editor of its cells.

#include <QtCore/QAbstractTableModel>
#include <QtCore/QStringList>
#include <QtWidgets/QStyledItemDelegate>

class QTableView;
class TTableStrEditDlg;

// One grid's view of the engine's rows: columns, rows in grid order and
// editing through the window's handlers.
class TStructGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TKind { kFields, kIndexes, kLinks };
    TStructGridModel(TTableStrEditDlg *dlg, TKind kind, QObject *parent);
    // The field names of the columns, in order.
    QStringList Columns;
    QStringList Titles;
    QTableView *View = nullptr;
    void Refresh();
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TTableStrEditDlg *dlg_;
    TKind kind_;
};

// The grids' editors: pick lists for DT, ACT and KIND_LIB (DT accepts any
// typed text, which the window completes or refuses).
class TPickDelegate : public QStyledItemDelegate
{
public:
    explicit TPickDelegate(QObject *parent) : QStyledItemDelegate(parent) {}
    QStringList Items;
    bool Editable = false;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};
