#pragma once
// The data grid's model, headers and cell delegate (see dbgrid.h for the
// mapping of the grid onto Qt's model/view).

#include <QtCore/QAbstractTableModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>

class TCustomPowerDBGrid;
class TDragObj;

// Rows: the data set's current view; columns: the grid's columns.  The row
// and column counts are the model's own snapshot, brought up to date by the
// grid's notifications (so a data set that changed under the model is never
// read beyond what the view was told).
class TPowerDBGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TPowerDBGridModel(TCustomPowerDBGrid *grid);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Writes an edited text of the current cell through the grid's link.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // The data set's rows now (0 while the link is inactive).
    int sourceRowCount() const;
    // Brings the counts up to date: rows that only grew while a packet was
    // read are inserted, any other change of the counts (or force) resets
    // the model; otherwise every cell is reported changed.
    void syncData(bool force);
    // The columns changed: a header reset (a model reset when their count
    // changed).
    void syncLayout();
    void rowChanged(int row, int column);
    // Rows asked of a packet-reading data set per fetchMore.
    int FetchPacketRows = 1;

private:
    TCustomPowerDBGrid *grid_;
    int rows_ = 0;
    int cols_ = 0;
    bool fetching_ = false;
    bool grown_ = false;
};

// The indicator column: the arrow (browse), pencil (edit) or star (insert)
// at the current row.
class TPowerDBGridIndicator : public QHeaderView
{
    Q_OBJECT
public:
    explicit TPowerDBGridIndicator(TCustomPowerDBGrid *grid);
    // The grid fixes the indicator's width: the hint is that width, not
    // the widest of the row labels (which the view measured over hundreds
    // of rows at every layout, only to clamp it to the fixed width).
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    // With AllowResizeRow a press on a row border drags the row-height
    // indicator; the release sets the grid's LinesInRow.
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    TCustomPowerDBGrid *grid_;
    TDragObj *drag_ = nullptr;
};

// The title row: each column's caption in its title font and alignment, over
// the lines of LinesInHeader.
class TPowerDBGridTitles : public QHeaderView
{
    Q_OBJECT
public:
    explicit TPowerDBGridTitles(TCustomPowerDBGrid *grid);
    // The grid fixes the title row's height: the hint is that height.
    QSize sizeHint() const override;

    // A drag of the title that was pressed was let start (OnColumnChanging
    // was asked then).
    bool DragAllowed() const { return dragState_ == 1; }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    // A double click with the left button moves the search column.
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    TCustomPowerDBGrid *grid_;
    QPoint pressPos_;
    int pressed_ = -1;
    // 0 not asked yet, 1 allowed, 2 refused (for the press in hand).
    int dragState_ = 0;
    // A section was moved since the press.
    bool sectionsMoved_ = false;
    friend class TCustomPowerDBGrid;
};

class TPowerDBGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TPowerDBGridDelegate(TCustomPowerDBGrid *grid);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The grid's in-place editor; its text goes back through the grid's
    // edit protocol (an empty mask text as empty).
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

protected:
    // The editor's own keys come first; the editor stays open while its
    // drop-down list or memo window has the focus.
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    TCustomPowerDBGrid *grid_;
};
