#pragma once
// The list boxes with which a user lays out a generated report: the
// columns (printed ones marked), the print order, the sort order and the
// group tree (report title, groups with their keys, subtotal lines with
// their subtotals, grand total).  Dragging an item from one box to
// another gives it that role; dragging it back to the column list takes
// the role away; double-clicking opens the item's properties dialog.
// Every change goes to the report description, whose notifications
// refill the boxes through their data links.

#include "orv_lib/rgen_lib/ui/dialogs/fielddlg.h"

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QListWidget>

#include <functional>
#include <memory>
#include <vector>

class TDataFieldInfo;
class TObject;
class TRptDataLink;
class TRptGroupInfo;
class TRptGroupListBox;
class TRptSource;
class TRptSubTotalInfo;
class TRptSubTotalList;

// The payload of a drag between layout list boxes: it names the box the
// drag started in (the only thing a target needs to ask it what is
// dragged).
class TRptLayoutDragData : public QMimeData
{
    Q_OBJECT
public:
    static QString MimeType() { return QStringLiteral("application/x-orv-report-layout-item"); }
    explicit TRptLayoutDragData(QWidget *sourceControl);
    QPointer<QWidget> SourceControl;
};

class TRptCommonListBox : public QListWidget
{
    Q_OBJECT
public:
    // The kinds a box reports for what is dragged from it.
    enum { kindColumns = -1, kindDetail = 0, kindSort = 1, kindGroups = 2 };

    explicit TRptCommonListBox(QWidget *parent = nullptr);
    ~TRptCommonListBox() override;

    TRptSource *Source() const;
    void SetSource(TRptSource *source);
    TRptDataLink *DataLink() const { return link_.get(); }
    // The data link of a control dragged from: a layout list box answers
    // with its link, any other control with none.
    static TRptDataLink *QueryDataLink(QWidget *control);

    TObject *GrabbedObject = nullptr;
    // After a drop or a dialog changed the source.
    std::function<void(TRptCommonListBox *)> OnItemsChanged;

    virtual bool AcceptsObject(TObject *obj);
    virtual TObject *ObjectAtPoint(const QPoint &point) = 0;
    virtual bool SelectsItemOnDragOver() { return true; }
    virtual void SourceChanged(TRptSource *source, TDataFieldInfo *column, int kind, int index);
    virtual void DropObject(TRptCommonListBox *sourceBox, int sourceKind, const QPoint &point, TObject *obj) = 0;
    virtual void Refill() = 0;
    virtual void GetDragObject(TRptCommonListBox *targetBox, int &sourceKind, TObject *&obj) = 0;
    virtual void ShowProperties(bool isNew) = 0;

    // Paints row of the box into rect.
    virtual void DrawItem(QPainter *painter, int row, const QRect &rect, bool selected, bool focused) = 0;
    virtual int ItemHeight() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // Refills and puts the current row back where it was.
    void RefillKeepingIndex();
    void FireItemsChanged();
    // The row under point, or -1.
    int RowAt(const QPoint &point) const;
    void SetRowCount(int count);

private:
    // What the drag of event carries: its box, kind and object; false
    // when it does not come from a layout list box.
    bool dragged(const QDropEvent *event, TRptCommonListBox *&box, int &kind, TObject *&obj);
    std::unique_ptr<TRptDataLink> link_;
};

// Every column of the source, printed ones marked.
class TRptFieldList : public TRptCommonListBox, public IFieldNavigator
{
    Q_OBJECT
public:
    explicit TRptFieldList(QWidget *parent = nullptr);

    bool AcceptsObject(TObject *obj) override;
    TObject *ObjectAtPoint(const QPoint &point) override;
    bool SelectsItemOnDragOver() override { return false; }
    void SourceChanged(TRptSource *source, TDataFieldInfo *column, int kind, int index) override;
    void DropObject(TRptCommonListBox *sourceBox, int sourceKind, const QPoint &point, TObject *obj) override;
    void Refill() override;
    void GetDragObject(TRptCommonListBox *targetBox, int &sourceKind, TObject *&obj) override;
    void ShowProperties(bool isNew) override;
    void DrawItem(QPainter *painter, int row, const QRect &rect, bool selected, bool focused) override;
    int ItemHeight() const override;

    // A new row-numbering column through the column dialog.
    void AddColumn();
    TDataFieldInfo *ColumnAt(int row) const;

    TDataFieldInfo *NextField(TDataFieldInfo *field) override;
    TDataFieldInfo *PriorField(TDataFieldInfo *field) override;
    void SelectField(TDataFieldInfo *field) override;

    // The mark of a printed column.
    static const QPixmap &PrintedMark();

protected:
    // The columns in the box's order.
    virtual int ColumnCount() const;
    virtual TDataFieldInfo *Column(int i) const;
    // Runs the column dialog on the selected column (or a new one) and
    // takes its result; isNew also when nothing is selected.
    void RunColumnDialog(bool isNew, bool numbering);
    // A copy of the dialog's column has been appended to the source.
    virtual void ColumnAdded(TDataFieldInfo *) {}
};

// The printed columns in print order.
class TRptDetailList : public TRptFieldList
{
    Q_OBJECT
public:
    explicit TRptDetailList(QWidget *parent = nullptr);

    bool SelectsItemOnDragOver() override { return true; }
    void SourceChanged(TRptSource *source, TDataFieldInfo *column, int kind, int index) override;
    void DropObject(TRptCommonListBox *sourceBox, int sourceKind, const QPoint &point, TObject *obj) override;
    void Refill() override;
    void GetDragObject(TRptCommonListBox *targetBox, int &sourceKind, TObject *&obj) override;
    void DrawItem(QPainter *painter, int row, const QRect &rect, bool selected, bool focused) override;
    int ItemHeight() const override;

protected:
    int ColumnCount() const override;
    TDataFieldInfo *Column(int i) const override;
    void ColumnAdded(TDataFieldInfo *column) override;
};

// The group keys (greyed: grouping sorts first), then the sort order.
class TRptSortList : public TRptCommonListBox
{
    Q_OBJECT
public:
    explicit TRptSortList(QWidget *parent = nullptr);

    TObject *ObjectAtPoint(const QPoint &point) override;
    void SourceChanged(TRptSource *source, TDataFieldInfo *column, int kind, int index) override;
    void DropObject(TRptCommonListBox *sourceBox, int sourceKind, const QPoint &point, TObject *obj) override;
    void Refill() override;
    void GetDragObject(TRptCommonListBox *targetBox, int &sourceKind, TObject *&obj) override;
    void ShowProperties(bool) override {}
    void DrawItem(QPainter *painter, int row, const QRect &rect, bool selected, bool focused) override;

    // The key column of a group row, or the sort-order column of row.
    TDataFieldInfo *ColumnAt(int row) const;
    bool IsGroupKeyRow(int row) const { return row >= 0 && row < keys_.size(); }

private:
    QList<TDataFieldInfo *> keys_;
};

// One row of the group list.
class TGLItem
{
public:
    TGLItem(TRptGroupListBox *box, TRptGroupInfo *group, int level) : Group(group), Level(level), ListBox(box) {}
    virtual ~TGLItem() = default;
    TRptGroupInfo *Group;
    int Level;
    TRptGroupListBox *ListBox;

    virtual void Drop(TObject *obj) = 0;
    virtual void Accepts(TObject *, bool &accept) { accept = false; }
    virtual void Draw(QPainter *painter, const QRect &rect, bool selected, bool focused);
    virtual void DrawText(QPainter *painter, const QRect &rect, int &x, bool selected, bool focused);
    virtual void DrawTreeLine(QPainter *painter, const QRect &rect, int column);
    virtual void DrawImage(QPainter *painter, const QRect &rect, int imageIndex, int &x);
    virtual int LineKind(int) const { return 0; }
    virtual QString GetText() const { return QString(); }
    virtual int GetImageIndex() const { return -1; }
    virtual TObject *GetObject() const;
    // Where the image (or text) starts past the level indent.
    virtual int Indent() const { return 4; }
    // The last tree column drawn.
    virtual int LastLineColumn() const { return Level; }
};

// The report title (System) or a group's title.
class TGLTitle : public TGLItem
{
public:
    TGLTitle(TRptGroupListBox *box, TRptGroupInfo *group, int level, bool system)
        : TGLItem(box, group, level), System(system) {}
    bool System;
    void Drop(TObject *obj) override;
    void Accepts(TObject *obj, bool &accept) override;
    void DrawText(QPainter *painter, const QRect &rect, int &x, bool selected, bool focused) override;
    int LineKind(int column) const override { return column == Level ? 1 : 0; }
    QString GetText() const override;
    int GetImageIndex() const override;
};

// A key column of a group.
class TGLTitleItem : public TGLItem
{
public:
    TGLTitleItem(TRptGroupListBox *box, TRptGroupInfo *group, int level, TDataFieldInfo *field)
        : TGLItem(box, group, level), Field(field) {}
    TDataFieldInfo *Field;
    void Drop(TObject *obj) override;
    void Accepts(TObject *obj, bool &accept) override;
    QString GetText() const override;
    int GetImageIndex() const override;
    TObject *GetObject() const override;
    int Indent() const override { return 8; }
};

// A subtotal line (of a group, or the grand total: System).
class TGLTotal : public TGLItem
{
public:
    TGLTotal(TRptGroupListBox *box, TRptGroupInfo *group, int level, bool system, TRptSubTotalList *list)
        : TGLItem(box, group, level), System(system), List(list) {}
    bool System;
    TRptSubTotalList *List;
    void Drop(TObject *obj) override;
    void Accepts(TObject *obj, bool &accept) override;
    void DrawText(QPainter *painter, const QRect &rect, int &x, bool selected, bool focused) override;
    int LineKind(int column) const override { return column == Level ? 2 : 0; }
    QString GetText() const override;
    int GetImageIndex() const override;
    TObject *GetObject() const override;
};

// One subtotal of a line.
class TGLTotalItem : public TGLTotal
{
public:
    TGLTotalItem(TRptGroupListBox *box, TRptGroupInfo *group, int level, bool system, TRptSubTotalList *list,
                 TRptSubTotalInfo *total)
        : TGLTotal(box, group, level, system, list), Total(total) {}
    TRptSubTotalInfo *Total;
    void DrawText(QPainter *painter, const QRect &rect, int &x, bool selected, bool focused) override;
    int LineKind(int) const override { return 0; }
    QString GetText() const override;
    int GetImageIndex() const override { return -1; }
    TObject *GetObject() const override;
    int Indent() const override { return 16; }
    int LastLineColumn() const override { return Level - 1; }
};

class TRptGroupListBox : public TRptCommonListBox
{
    Q_OBJECT
public:
    explicit TRptGroupListBox(QWidget *parent = nullptr);
    ~TRptGroupListBox() override;

    bool CanShowReportPropsDialog = true;
    // The row images; an index of -1 draws none.
    void SetImages(const QList<QPixmap> &images);
    const QList<QPixmap> &Images() const { return images_; }
    enum TImageRole { FieldIndex, GroupIndex, PageBreakIndex, SubTotalIndex, SystemGroup, SystemTotals };
    int ImageIndex(TImageRole role) const { return imageIndexes_[role]; }
    // Values below -1 become -1.
    void SetImageIndex(TImageRole role, int index);
    QPixmap Image(int index) const;

    int RowCount() const { return int(rows_.size()); }
    TGLItem *Row(int i) const { return i >= 0 && i < int(rows_.size()) ? rows_[size_t(i)].get() : nullptr; }

    bool AcceptsObject(TObject *obj) override;
    TObject *ObjectAtPoint(const QPoint &point) override;
    void SourceChanged(TRptSource *source, TDataFieldInfo *column, int kind, int index) override;
    void DropObject(TRptCommonListBox *sourceBox, int sourceKind, const QPoint &point, TObject *obj) override;
    void Refill() override;
    void GetDragObject(TRptCommonListBox *targetBox, int &sourceKind, TObject *&obj) override;
    void ShowProperties(bool isNew) override;
    void DrawItem(QPainter *painter, int row, const QRect &rect, bool selected, bool focused) override;
    int ItemHeight() const override;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    std::vector<std::unique_ptr<TGLItem>> rows_;
    // Rows replaced while one of them is still running its drop.
    std::vector<std::unique_ptr<TGLItem>> retired_;
    int dropDepth_ = 0;
    QList<QPixmap> images_;
    int imageIndexes_[6] = {-1, -1, -1, -1, -1, -1};
};
