#pragma once
// The editors of a slice: the field list (the cube's fields and the
// filter, row, column and measure areas; fields are dragged between them
// and every change applies at once), the members filter of a field, and
// the measures editor (field, aggregate and caption of each measure).

#include "orv_lib/platform/olap/olapslice.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QListWidget>

class QTableWidget;
class QPushButton;

enum class TOlapArea { Fields, Filters, Rows, Columns, Measures };

// One area of the field list; a field dropped on it moves there.
class TOlapAreaList : public QListWidget
{
    Q_OBJECT
public:
    TOlapAreaList(TOlapArea Area, QWidget *Parent);
    TOlapArea Area() const { return area_; }

Q_SIGNALS:
    // A field of the source area (its row there) dropped at Row.
    void Dropped(TOlapAreaList *Source, int SourceRow, int Row);

protected:
    void dropEvent(QDropEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;

private:
    TOlapArea area_;
};

class TOlapFieldList : public QDialog
{
    Q_OBJECT
public:
    explicit TOlapFieldList(TOlapSlice *Slice, QWidget *Parent = nullptr);

    TOlapAreaList *lbFields, *lbFilters, *lbRows, *lbColumns, *lbMeasures;
    TOlapAreaList *List(TOlapArea Area) const;

    // Fills the areas from the slice.
    void Fill();
    // Moves the Row-th entry of an area to another area (or within one) at
    // Row (-1: the end), as a drop does: a field stands in one of the
    // filter, row and column areas at most; dropped on the measures it
    // becomes a measure (summed when it holds numbers, else counted);
    // dropped on the fields it leaves its area.
    void Move(TOlapArea From, int SourceRow, TOlapArea To, int Row = -1);
    // The members filter of the field (double click on it).
    void EditMembers(const QString &Field);

Q_SIGNALS:
    // The slice changed (it is computed again).
    void Changed();

private:
    void apply(const TOlapArrangement &Arrangement);
    TOlapSlice *slice_;
};

// The members of a field with a check each; the unchecked are left out.
class TOlapMemberFilter : public QDialog
{
    Q_OBJECT
public:
    TOlapMemberFilter(const TOlapField &Field, const QSet<QString> &Hidden, QWidget *Parent = nullptr);
    QListWidget *lbMembers;
    QSet<QString> Hidden() const;
};

class TOlapMeasuresEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TOlapMeasuresEditor(const TOlapSlice &Slice, QWidget *Parent = nullptr);

    QTableWidget *Grid;
    QPushButton *bAdd, *bDelete, *bUp, *bDown, *bOK, *bCancel;

    void SetMeasures(const QList<TOlapMeasure> &Measures);
    QList<TOlapMeasure> Measures() const;
    void AddMeasure();
    void DeleteMeasure();
    void MoveMeasure(int By);

private:
    void setRow(int Row, const TOlapMeasure &Measure);
    const TOlapCube *cube_;
};

// Runs the measures editor on the slice; OK applies and computes it.
bool EditOlapMeasures(TOlapSlice &Slice, QWidget *Parent = nullptr);
