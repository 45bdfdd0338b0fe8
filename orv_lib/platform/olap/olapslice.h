#pragma once
// A slice of a cube: fields on the rows and on the columns (outer level
// first), measures (a field summed, counted, averaged, or its minimum or
// maximum), fields in the filter area and members left out, and the
// members whose level is folded.  Computing it gives the values of every
// pair of a row and a column node (the leaves and the totals of each
// level) and the table that the grid, the workbook export and printing
// show: header rows of the column fields and measures over the rows, each
// row a row member (its children, then its total, while unfolded) and the
// grand total last; likewise the columns.
//
// The arrangement is saved as a view file (olapslicefile.h).

#include "orv_lib/platform/olap/olapcube.h"

#include <QtCore/QMap>
#include <QtCore/QSet>

#include <optional>
#include <unordered_map>

enum class TOlapAggregate { Sum, Count, Average, Min, Max };

// The name of an aggregate in view files ("sum", "count", "average", "min",
// "max") and back (false for an unknown name).
QString OlapAggregateName(TOlapAggregate Aggregate);
bool OlapAggregateFromName(const QString &Name, TOlapAggregate &Aggregate);
// The aggregate's caption for headers and editors.
QString OlapAggregateCaption(TOlapAggregate Aggregate);

struct TOlapMeasure
{
    QString Field;
    TOlapAggregate Aggregate = TOlapAggregate::Sum;
    // The header text; empty: the aggregate and the field's caption.
    QString Caption;
    bool operator==(const TOlapMeasure &) const = default;
};

// What a view holds.  Field names as the cube has them; a member is named
// by its encoded key (EncodeMemberKey); a folded node by the encoded keys
// of its path from the outer level.
struct TOlapArrangement
{
    QStringList Rows, Columns, Filters;
    QList<TOlapMeasure> Measures;
    QMap<QString, QSet<QString>> Hidden; // field name -> members left out
    QSet<QStringList> FoldedRows, FoldedColumns;
    bool operator==(const TOlapArrangement &) const = default;
};

// A node of an axis: the grand total (level -1, the root) or a member of
// the field at its level under its parent.
struct TOlapNode
{
    int Level = -1;
    int Member = 0; // into the level field's Members
    int Parent = -1;
    QList<int> Children; // in member order
};

// One cell of the shown table.
struct TOlapCell
{
    enum TKind { Corner, ColumnHeader, RowHeader, Data, Total };
    TKind Kind = Corner;
    QString Text; // of header cells; values are formatted when shown
    std::optional<double> Value; // data and total cells with a value
    int Measure = -1;            // of data and total cells
    // Header cells of a member: its axis (1 rows, 2 columns), its node and
    // whether it can fold or unfold.
    int Axis = 0;
    int Node = -1;
    bool Foldable = false;
    bool Folded = false;
};

struct TOlapTable
{
    int HeaderRows = 0, HeaderCols = 0;
    int RowCount = 0, ColCount = 0;
    std::vector<TOlapCell> Cells; // row by row
    // The kind each measure's values are shown as, and the patterns.
    std::vector<TOlapFieldKind> MeasureKinds;
    TOlapFormats Formats;
    const TOlapCell &At(int Row, int Col) const { return Cells[size_t(Row) * size_t(ColCount) + size_t(Col)]; }
    TOlapCell &At(int Row, int Col) { return Cells[size_t(Row) * size_t(ColCount) + size_t(Col)]; }
    // A header's text or a value in its measure's format (texts are made
    // only for the cells shown, printed or exported).
    QString Text(int Row, int Col) const;
    // The text with a fold mark before a member that folds ("▸ " folded,
    // "▾ " unfolded).
    QString ShownText(int Row, int Col) const;
    // The texts of a row, for tests and the plain-text form.
    QStringList RowTexts(int Row) const;
};

class TOlapSlice
{
public:
    explicit TOlapSlice(const TOlapCube *Cube = nullptr) : cube_(Cube) {}

    void SetCube(const TOlapCube *Cube);
    const TOlapCube *Cube() const { return cube_; }

    const TOlapArrangement &Arrangement() const { return arrangement_; }
    // Fields the cube lacks are kept (a view may outlive a change of the
    // query) and left out of the computation.
    void SetArrangement(const TOlapArrangement &Arrangement);

    // The texts of the totals.
    QString TotalText = QString::fromUtf8("Итого");
    QString GrandTotalText = QString::fromUtf8("Общий итог");
    // The grid's and the printed grid's sizes in pixels.
    int DefaultColWidth = 100;
    int DefaultRowHeight = 20;

    // Computes the slice from the cube (an inactive cube gives an empty
    // table).  Called by the changes below; after SetArrangement or a
    // change of the cube call it yourself.
    void Compute();
    const TOlapTable &Table() const { return table_; }

    // The nodes of an axis (1 rows, 2 columns); node 0 is the grand total.
    const std::vector<TOlapNode> &Nodes(int Axis) const { return Axis == 1 ? rowNodes_ : colNodes_; }
    // The value of a measure for a row node and a column node, when any
    // row of the cube falls into both (and the aggregate has one).
    std::optional<double> Value(int RowNode, int ColNode, int Measure) const;
    // The row or column node of a member path (member indexes from the
    // outer level), or -1.
    int FindNode(int Axis, const QList<int> &Path) const;
    // The path of a node in encoded member keys.
    QStringList NodeKeys(int Axis, int Node) const;

    // Folds or unfolds a node of an axis and computes the table again.
    void ToggleFolded(int Axis, int Node);
    // Leaves a member of a field out (or takes it back) and computes again.
    void SetMemberHidden(const QString &Field, const QString &EncodedKey, bool Hidden);

    // The field index of each arranged field the cube has.
    QList<int> ActiveFields(const QStringList &Names) const;

private:
    struct TAgg
    {
        double Sum = 0;
        qint64 Count = 0;
        double Min = 0, Max = 0;
        void add(double v)
        {
            Min = Count == 0 || v < Min ? v : Min;
            Max = Count == 0 || v > Max ? v : Max;
            Sum += v;
            ++Count;
        }
        void merge(const TAgg &o)
        {
            if (o.Count == 0)
                return;
            Min = Count == 0 || o.Min < Min ? o.Min : Min;
            Max = Count == 0 || o.Max > Max ? o.Max : Max;
            Sum += o.Sum;
            Count += o.Count;
        }
    };
    void aggregate();
    void buildTable();
    QString measureCaption(int Measure) const;
    TOlapFieldKind valueKind(int Measure) const;

    const TOlapCube *cube_ = nullptr;
    TOlapArrangement arrangement_;
    // The computed state.
    QList<int> rowFields_, colFields_, measureFields_;
    QList<int> measureIndex_; // arranged measure of each computed one
    std::vector<TOlapNode> rowNodes_, colNodes_;
    std::unordered_map<quint64, int> cellIndex_; // row node << 32 | column node
    std::vector<TAgg> aggs_;                      // per cell, per measure
    TOlapTable table_;
};
