/*
 * Turns the cube's rows into a pivot table with the subtotals worked out ahead. Compute resolves
 * the arrangement's field names; aggregate then gathers rows into leaves, one per distinct
 * combination of members, grows a tree of nodes for each axis and merges each leaf into all pairs
 * of its row and column ancestors. buildTable walks the trees, lays out the headers and fetches
 * values by node pair through Value. Node 0 is the root of its tree and stands for the grand
 * total. Folding rebuilds the table alone, while hiding a member runs Compute again because it
 * changes which rows count.
 */
#include "orv_lib/platform/olap/olapslice.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>

namespace olapslice_cpp {

// An entry of an axis in the shown table: a node as a member (a leaf or
// folded) or as the total of its children.
struct TEntry
{
    int Node;
    bool Total;
};

} // namespace olapslice_cpp

QString OlapAggregateName(TOlapAggregate Aggregate)
{
    switch (Aggregate) {
    case TOlapAggregate::Sum: return QStringLiteral("sum");
    case TOlapAggregate::Count: return QStringLiteral("count");
    case TOlapAggregate::Average: return QStringLiteral("average");
    case TOlapAggregate::Min: return QStringLiteral("min");
    case TOlapAggregate::Max: return QStringLiteral("max");
    }
    return QString();
}

bool OlapAggregateFromName(const QString &Name, TOlapAggregate &Aggregate)
{
    for (TOlapAggregate a : {TOlapAggregate::Sum, TOlapAggregate::Count, TOlapAggregate::Average,
                             TOlapAggregate::Min, TOlapAggregate::Max})
        if (OlapAggregateName(a) == Name) {
            Aggregate = a;
            return true;
        }
    return false;
}

QString OlapAggregateCaption(TOlapAggregate Aggregate)
{
    switch (Aggregate) {
    case TOlapAggregate::Sum: return QString::fromUtf8("Сумма");
    case TOlapAggregate::Count: return QString::fromUtf8("Количество");
    case TOlapAggregate::Average: return QString::fromUtf8("Среднее");
    case TOlapAggregate::Min: return QString::fromUtf8("Минимум");
    case TOlapAggregate::Max: return QString::fromUtf8("Максимум");
    }
    return QString();
}

// Formats the value when asked, by the kind of its measure. A cell with no value or no measure
// gives its stored text, which is how headers come through here.
QString TOlapTable::Text(int Row, int Col) const
{
    const TOlapCell &c = At(Row, Col);
    if (!c.Value || c.Measure < 0 || size_t(c.Measure) >= MeasureKinds.size())
        return c.Text;
    return Formats.Text(MeasureKinds[size_t(c.Measure)], *c.Value);
}

QString TOlapTable::ShownText(int Row, int Col) const
{
    const TOlapCell &c = At(Row, Col);
    if (!c.Foldable)
        return Text(Row, Col);
    return (c.Folded ? QString::fromUtf8("▸ ") : QString::fromUtf8("▾ ")) + c.Text;
}

QStringList TOlapTable::RowTexts(int Row) const
{
    QStringList out;
    for (int c = 0; c < ColCount; ++c)
        out << Text(Row, c);
    return out;
}

void TOlapSlice::SetCube(const TOlapCube *Cube)
{
    cube_ = Cube;
}

// Only stores the arrangement. measureIndex_ still points into the earlier list of measures, so
// Compute has to run before values are asked for or nodes are folded.
void TOlapSlice::SetArrangement(const TOlapArrangement &Arrangement)
{
    arrangement_ = Arrangement;
}

// Keeps the order of the names and drops repeats and names the cube lacks, so an arrangement with
// a missing field still works with the rest.
QList<int> TOlapSlice::ActiveFields(const QStringList &Names) const
{
    QList<int> out;
    if (!cube_ || !cube_->Active())
        return out;
    for (const QString &name : Names) {
        const int i = cube_->FieldIndex(name);
        if (i >= 0 && !out.contains(i))
            out << i;
    }
    return out;
}

void TOlapSlice::Compute()
{
    rowFields_ = ActiveFields(arrangement_.Rows);
    colFields_.clear();
    // A field named on both axes stays with the rows.
    for (int f : ActiveFields(arrangement_.Columns))
        if (!rowFields_.contains(f))
            colFields_ << f;
    // The two lists run side by side, and a measure whose field is missing is left out of both:
    // with the second of three missing, measureIndex_ is {0, 2}. Measure numbers in the methods
    // below are places in these lists, not in arrangement_.Measures. A field may repeat, for
    // example for its sum and its average.
    measureFields_.clear();
    measureIndex_.clear();
    if (cube_ && cube_->Active())
        for (int i = 0; i < arrangement_.Measures.size(); ++i) {
            const int f = cube_->FieldIndex(arrangement_.Measures[i].Field);
            if (f >= 0) {
                measureFields_ << f;
                measureIndex_ << i;
            }
        }
    aggregate();
    buildTable();
}

// Resets to two bare roots first, so an inactive cube leaves no old results. The raw pointers
// taken into the cube's vectors must hold through the whole run, so the cube must not be read
// again meanwhile.
void TOlapSlice::aggregate()
{
    rowNodes_.assign(1, TOlapNode{});
    colNodes_.assign(1, TOlapNode{});
    cellIndex_.clear();
    aggs_.clear();
    if (!cube_ || !cube_->Active())
        return;
    const int rows = cube_->RowCount();
    const int nm = int(measureFields_.size());
    QList<int> dims = rowFields_ + colFields_;
    const int nd = int(dims.size());
    const int nr = int(rowFields_.size());

    // The members left out, as a flag per member of each filtered field.
    std::vector<const int *> filterCodes;
    std::vector<std::vector<char>> allowed;
    for (auto it = arrangement_.Hidden.cbegin(); it != arrangement_.Hidden.cend(); ++it) {
        // The filtered field need not be on an axis. Its hidden rows are dropped before they reach
        // a leaf, so the totals leave them out too.
        const int f = cube_->FieldIndex(it.key());
        if (f < 0 || it.value().isEmpty())
            continue;
        const TOlapField &field = cube_->Field(f);
        std::vector<char> on(size_t(field.Members.size()), 1);
        bool any = false;
        for (const QString &key : it.value())
            if (const int m = field.FindMember(key); m >= 0) {
                on[size_t(m)] = 0;
                any = true;
            }
        if (any) {
            filterCodes.push_back(field.Codes.data());
            allowed.push_back(std::move(on));
        }
    }
    const auto passes = [&](int r) {
        for (size_t i = 0; i < filterCodes.size(); ++i)
            if (!allowed[i][size_t(filterCodes[i][r])])
                return false;
        return true;
    };

    std::vector<const int *> dimCodes;
    std::vector<quint64> radix;
    for (int f : dims) {
        dimCodes.push_back(cube_->Field(f).Codes.data());
        radix.push_back(quint64(cube_->Field(f).Members.size()));
    }
    // A measure's rows: its numbers and null flags, or for a text its
    // members (0 null).
    std::vector<const int *> measureCodes;
    std::vector<const char *> measureNulls;
    std::vector<const double *> measureNumbers;
    for (int f : measureFields_) {
        const TOlapField &field = cube_->FieldData(f);
        const bool numeric = field.IsNumeric();
        measureCodes.push_back(numeric ? nullptr : cube_->Field(f).Codes.data());
        measureNulls.push_back(numeric ? field.Nulls.data() : nullptr);
        measureNumbers.push_back(numeric ? field.Numbers.data() : nullptr);
    }

    // The leaves: one per distinct member tuple of all arranged fields,
    // keyed by the tuple in mixed radix while it fits in 63 bits.
    bool fits = true;
    quint64 product = 1;
    for (quint64 r : radix) {
        // Dividing instead of multiplying keeps the test itself from overflowing; product stays at
        // or below 2^62.
        if (r != 0 && product > (quint64(1) << 62) / r) {
            fits = false;
            break;
        }
        product *= r;
    }
    // A small key space goes through a table instead of a hash.
    const bool dense = fits && product <= (quint64(1) << 22) && product <= quint64(rows) * 8 + 1024;
    std::vector<int> leafCodes; // leaves x dims
    std::vector<TAgg> leafAggs; // leaves x measures
    // Nulls are not added, so 10, null, 20 average to 15 over a count of 2.
    const auto addMeasures = [&](size_t leaf, int r) {
        TAgg *a = leafAggs.data() + leaf * size_t(nm);
        for (int m = 0; m < nm; ++m) {
            if (const double *numbers = measureNumbers[size_t(m)]) {
                if (!measureNulls[size_t(m)][r])
                    a[m].add(numbers[r]);
            } else if (measureCodes[size_t(m)][r] != 0) {
                // A text has no number to add; the 0 just makes the row count, and Value gives no
                // other aggregate for texts.
                a[m].add(0.0);
            }
        }
    };
    // Every row that passes the filters into its leaf: leafOf answers the
    // leaf of a row and whether it is new.
    int leafTotal = 0;
    const auto collect = [&](auto &&leafOf) {
        for (int r = 0; r < rows; ++r) {
            if (!filterCodes.empty() && !passes(r))
                continue;
            // leafOf must give a new leaf the current leafTotal as its number, because the leaf's
            // codes and aggregates are appended in that order and the total is raised only here.
            const auto [leaf, added] = leafOf(r);
            if (added) {
                ++leafTotal;
                for (int d = 0; d < nd; ++d)
                    leafCodes.push_back(dimCodes[size_t(d)][r]);
                leafAggs.resize(leafAggs.size() + size_t(nm));
            }
            addMeasures(size_t(leaf), r);
        }
    };
    // With 3 and 5 members, the codes 2 and 4 give 2 * 5 + 4 = 14, the last of 15 keys. Without
    // dimensions the key is 0 and all rows share one leaf.
    const auto keyOf = [&](int r) {
        quint64 key = 0;
        for (int d = 0; d < nd; ++d)
            key = key * radix[size_t(d)] + quint64(dimCodes[size_t(d)][r]);
        return key;
    };
    // The table is used up to 4194304 slots and no more than 8 per row plus 1024, so 100 rows
    // allow 1824. Past that the hash holds just the keys met, and the map compares whole tuples
    // when the key space is too large for a number.
    if (dense) {
        std::vector<int> leaves(static_cast<size_t>(product), -1);
        collect([&](int r) {
            int &leaf = leaves[size_t(keyOf(r))];
            const bool added = leaf < 0;
            if (added)
                leaf = leafTotal;
            return std::pair<int, bool>(leaf, added);
        });
    } else if (fits) {
        std::unordered_map<quint64, int> leaves;
        collect([&](int r) {
            const auto [it, added] = leaves.try_emplace(keyOf(r), leafTotal);
            return std::pair<int, bool>(it->second, added);
        });
    } else {
        std::map<std::vector<int>, int> leaves;
        std::vector<int> key(static_cast<size_t>(nd));
        collect([&](int r) {
            for (int d = 0; d < nd; ++d)
                key[size_t(d)] = dimCodes[size_t(d)][r];
            const auto [it, added] = leaves.try_emplace(key, leafTotal);
            return std::pair<int, bool>(it->second, added);
        });
    }
    const size_t leafCount = size_t(leafTotal);

    // The axes' trees from the leaves' tuples.
    const auto place = [](std::vector<TOlapNode> &nodes, std::map<quint64, int> &children, const int *codes,
                          int levels) {
        // Goes down from the root one level per code, adding nodes that are missing. The key joins
        // parent and member: member 5 under node 3 is 3 * 2^32 + 5. With no levels the root itself
        // is the leaf and codes is not read, so it may be null.
        int node = 0;
        for (int l = 0; l < levels; ++l) {
            const quint64 k = (quint64(node) << 32) | quint64(codes[l]);
            auto it = children.find(k);
            if (it == children.end()) {
                TOlapNode n;
                n.Level = l;
                n.Member = codes[l];
                n.Parent = node;
                nodes.push_back(n);
                it = children.emplace(k, int(nodes.size()) - 1).first;
                // The parent is reached by index after push_back, since a reference taken before
                // it could dangle once the vector grows.
                nodes[size_t(node)].Children << it->second;
            }
            node = it->second;
        }
        return node;
    };
    std::map<quint64, int> rowChildren, colChildren;
    std::vector<int> rowLeaf(leafCount), colLeaf(leafCount);
    for (size_t i = 0; i < leafCount; ++i) {
        const int *codes = nd ? leafCodes.data() + i * size_t(nd) : nullptr;
        rowLeaf[i] = place(rowNodes_, rowChildren, codes, nr);
        colLeaf[i] = place(colNodes_, colChildren, codes ? codes + nr : nullptr, nd - nr);
    }
    // Nodes were added in the order their rows were met. Member indexes follow value order, so
    // sorting by them puts null first and the values after it. Just the Children lists are
    // reordered; node indexes stay valid for rowLeaf, colLeaf and the parents.
    for (std::vector<TOlapNode> *nodes : {&rowNodes_, &colNodes_})
        for (TOlapNode &n : *nodes)
            std::sort(n.Children.begin(), n.Children.end(),
                      [nodes](int a, int b) { return (*nodes)[size_t(a)].Member < (*nodes)[size_t(b)].Member; });

    // Every leaf into each pair of its row and column ancestors.
    std::vector<int> rowUp, colUp;
    // A leaf under two row fields and one column field goes into 3 * 2 = 6 cells, from its own
    // pair up to the two roots. Each pair gets it once, so no total counts a row twice.
    for (size_t i = 0; i < leafCount; ++i) {
        rowUp.clear();
        colUp.clear();
        for (int n = rowLeaf[i]; n >= 0; n = rowNodes_[size_t(n)].Parent)
            rowUp.push_back(n);
        for (int n = colLeaf[i]; n >= 0; n = colNodes_[size_t(n)].Parent)
            colUp.push_back(n);
        for (int r : rowUp)
            for (int c : colUp) {
                const quint64 k = (quint64(r) << 32) | quint64(c);
                const auto [it, added] = cellIndex_.try_emplace(k, int(cellIndex_.size()));
                if (added)
                    aggs_.resize(aggs_.size() + size_t(nm));
                TAgg *target = aggs_.data() + size_t(it->second) * size_t(nm);
                const TAgg *source = leafAggs.data() + i * size_t(nm);
                for (int m = 0; m < nm; ++m)
                    target[m].merge(source[m]);
            }
    }
}

// A pair of nodes that no row falls under has no value. A pair whose rows are all null in the
// measure gives a count of 0 and nothing for the other aggregates, which also keeps the average
// from dividing by zero.
std::optional<double> TOlapSlice::Value(int RowNode, int ColNode, int Measure) const
{
    const int nm = int(measureFields_.size());
    if (Measure < 0 || Measure >= nm)
        return std::nullopt;
    const auto it = cellIndex_.find((quint64(RowNode) << 32) | quint64(ColNode));
    if (it == cellIndex_.end())
        return std::nullopt;
    const TAgg &a = aggs_[size_t(it->second) * size_t(nm) + size_t(Measure)];
    const bool numeric = cube_->FieldData(measureFields_[Measure]).IsNumeric();
    switch (arrangement_.Measures[measureIndex_[Measure]].Aggregate) {
    case TOlapAggregate::Count:
        return double(a.Count);
    case TOlapAggregate::Sum:
        return numeric && a.Count ? std::optional<double>(a.Sum) : std::nullopt;
    case TOlapAggregate::Average:
        return numeric && a.Count ? std::optional<double>(a.Sum / double(a.Count)) : std::nullopt;
    case TOlapAggregate::Min:
        return numeric && a.Count ? std::optional<double>(a.Min) : std::nullopt;
    case TOlapAggregate::Max:
        return numeric && a.Count ? std::optional<double>(a.Max) : std::nullopt;
    }
    return std::nullopt;
}

// Path holds member indexes from the outermost level in; an empty one gives the root. The answer
// holds until the next Compute, which numbers the nodes anew.
int TOlapSlice::FindNode(int Axis, const QList<int> &Path) const
{
    const std::vector<TOlapNode> &nodes = Nodes(Axis);
    int node = 0;
    for (int member : Path) {
        int next = -1;
        for (int c : nodes[size_t(node)].Children)
            if (nodes[size_t(c)].Member == member)
                next = c;
        if (next < 0)
            return -1;
        node = next;
    }
    return node;
}

// Gives the path as encoded keys from the outermost level in, without the root. Keys name the same
// members after the cube is read again, when node and member indexes may differ, and so the folded
// sets hold keys.
QStringList TOlapSlice::NodeKeys(int Axis, int Node) const
{
    const std::vector<TOlapNode> &nodes = Nodes(Axis);
    const QList<int> &fields = Axis == 1 ? rowFields_ : colFields_;
    QStringList keys;
    for (int n = Node; n > 0; n = nodes[size_t(n)].Parent) {
        const TOlapNode &node = nodes[size_t(n)];
        keys.prepend(EncodeMemberKey(cube_->Field(fields[node.Level]).Members[node.Member]));
    }
    return keys;
}

// The root cannot be folded. Cells of all levels are already aggregated, so a change of folding
// needs just a new table.
void TOlapSlice::ToggleFolded(int Axis, int Node)
{
    if (Node <= 0 || size_t(Node) >= Nodes(Axis).size())
        return;
    QSet<QStringList> &folded = Axis == 1 ? arrangement_.FoldedRows : arrangement_.FoldedColumns;
    const QStringList keys = NodeKeys(Axis, Node);
    if (!folded.remove(keys))
        folded.insert(keys);
    buildTable();
}

void TOlapSlice::SetMemberHidden(const QString &Field, const QString &EncodedKey, bool Hidden)
{
    QSet<QString> &set = arrangement_.Hidden[Field];
    if (Hidden)
        set.insert(EncodedKey);
    else
        set.remove(EncodedKey);
    // An emptied set is taken out, so Hidden lists just the fields that have something hidden.
    if (set.isEmpty())
        arrangement_.Hidden.remove(Field);
    Compute();
}

QString TOlapSlice::measureCaption(int Measure) const
{
    const TOlapMeasure &m = arrangement_.Measures[measureIndex_[Measure]];
    if (!m.Caption.isEmpty())
        return m.Caption;
    return OlapAggregateCaption(m.Aggregate) + QStringLiteral(": ") + cube_->FieldData(measureFields_[Measure]).Caption;
}

// The kind that formats a result can differ from the field's. Integers 1 and 2 average to 1.5 and
// a sum of dates is not a date, so both show as Float; a count is a whole number whatever it
// counts. Min and Max are values of the field itself and keep its kind.
TOlapFieldKind TOlapSlice::valueKind(int Measure) const
{
    const TOlapMeasure &m = arrangement_.Measures[measureIndex_[Measure]];
    const TOlapFieldKind kind = cube_->FieldData(measureFields_[Measure]).Kind;
    switch (m.Aggregate) {
    case TOlapAggregate::Count:
        return TOlapFieldKind::Integer;
    case TOlapAggregate::Average:
        return kind == TOlapFieldKind::Currency ? kind : TOlapFieldKind::Float;
    case TOlapAggregate::Sum:
        if (kind == TOlapFieldKind::Boolean || kind == TOlapFieldKind::Date || kind == TOlapFieldKind::Time ||
            kind == TOlapFieldKind::DateTime)
            return TOlapFieldKind::Float;
        return kind;
    case TOlapAggregate::Min:
    case TOlapAggregate::Max:
        return kind;
    }
    return kind;
}

void TOlapSlice::buildTable()
{
    using olapslice_cpp::TEntry;
    table_ = TOlapTable();
    if (!cube_ || !cube_->Active())
        return;
    const int nr = int(rowFields_.size()), nc = int(colFields_.size()), nm = int(measureFields_.size());

    // Lists the shown entries of an axis, children before the total of their group. With A over x
    // and y, and B over z, that is x, y, total A, z, total B, grand total; with A folded it is A,
    // z, total B, grand total.
    const auto entries = [this](int Axis, int Levels) {
        const std::vector<TOlapNode> &nodes = Nodes(Axis);
        const QSet<QStringList> &folded = Axis == 1 ? arrangement_.FoldedRows : arrangement_.FoldedColumns;
        std::vector<TEntry> out;
        const auto walk = [&](auto &&self, int n) -> void {
            const TOlapNode &node = nodes[size_t(n)];
            // A folded node stands as a plain member and its children are passed over. The root
            // ends here only when it has no children, and then it still counts as a total.
            if (node.Children.isEmpty() || (n > 0 && folded.contains(NodeKeys(Axis, n)))) {
                out.push_back({n, n == 0});
                return;
            }
            for (int c : node.Children)
                self(self, c);
            out.push_back({n, true});
        };
        // An axis without fields has the root as its one entry, not marked as a total, so that the
        // values along it can show as Data.
        if (Levels == 0)
            out.push_back({0, false});
        else
            walk(walk, 0);
        return out;
    };
    const std::vector<TEntry> rowEntries = entries(1, nr);
    const std::vector<TEntry> colEntries = entries(2, nc);
    const int perCol = std::max(nm, 1);

    TOlapTable &t = table_;
    // One header row for each column field and a last one for the measure captions. Two row
    // fields, two measures and three column entries make 2 + 3 * 2 = 8 columns; without measures
    // an entry still takes one.
    t.HeaderRows = nc + 1;
    t.HeaderCols = std::max(nr, 1);
    t.RowCount = t.HeaderRows + int(rowEntries.size());
    t.ColCount = t.HeaderCols + int(colEntries.size()) * perCol;
    t.Cells.assign(size_t(t.RowCount) * size_t(t.ColCount), TOlapCell{});
    t.Formats = cube_->Formats;
    for (int m = 0; m < nm; ++m)
        t.MeasureKinds.push_back(valueKind(m));

    // The corner: the column fields' captions at the right, the row
    // fields' captions in the last header row.
    for (int l = 0; l < nc; ++l)
        t.At(l, t.HeaderCols - 1).Text = cube_->Field(colFields_[l]).Caption;
    for (int l = 0; l < nr; ++l)
        t.At(t.HeaderRows - 1, l).Text = cube_->Field(rowFields_[l]).Caption;

    // The header cells of an axis entry: the member at its level, its
    // ancestors where a group begins, the total's text.
    const auto header = [this](int Axis, int Levels, const std::vector<TEntry> &list, size_t i,
                               const std::function<TOlapCell &(int Level)> &cell) {
        const std::vector<TOlapNode> &nodes = Nodes(Axis);
        const QList<int> &fields = Axis == 1 ? rowFields_ : colFields_;
        const TEntry e = list[i];
        const TOlapNode &node = nodes[size_t(e.Node)];
        const TOlapCell::TKind kind = Axis == 1 ? TOlapCell::RowHeader : TOlapCell::ColumnHeader;
        for (int l = 0; l < std::max(Levels, 1); ++l)
            cell(l).Kind = kind;
        if (Levels == 0)
            return;
        if (e.Node == 0) {
            cell(0).Text = GrandTotalText;
            return;
        }
        const auto memberText = [&](int n) {
            const TOlapNode &m = nodes[size_t(n)];
            return cube_->Field(fields[m.Level]).Members[m.Member].Text;
        };
        // The ancestors' (and the member's own) texts where their group
        // begins: at the first entry, or where the previous entry lies
        // under another node of that level.
        std::vector<int> up;
        for (int n = e.Node; n > 0; n = nodes[size_t(n)].Parent)
            up.insert(up.begin(), n);
        std::vector<int> before;
        if (i > 0)
            for (int n = list[i - 1].Node; n > 0; n = nodes[size_t(n)].Parent)
                before.insert(before.begin(), n);
        // After x under A, the entry y finds A at the same level and leaves that cell blank; the
        // first entry under B finds A there and writes B. The last node of up is the entry itself
        // and is handled below.
        for (size_t l = 0; l + 1 < up.size(); ++l)
            if (l >= before.size() || before[l] != up[l]) {
                // The first cell of an unfolded group folds it.
                TOlapCell &group = cell(int(l));
                group.Text = memberText(up[l]);
                group.Axis = Axis;
                group.Node = up[l];
                group.Foldable = true;
            }
        TOlapCell &own = cell(node.Level);
        if (e.Total) {
            own.Text = TotalText + QLatin1Char(' ') + memberText(e.Node);
            own.Kind = kind;
            return;
        }
        own.Text = memberText(e.Node);
        own.Axis = Axis;
        own.Node = e.Node;
        // An entry with children that is not a total can only be a folded one, so this cell is
        // where the group is opened again.
        own.Foldable = node.Level < Levels - 1 && !node.Children.isEmpty();
        own.Folded = own.Foldable &&
                     (Axis == 1 ? arrangement_.FoldedRows : arrangement_.FoldedColumns).contains(NodeKeys(Axis, e.Node));
    };
    for (size_t i = 0; i < rowEntries.size(); ++i)
        header(1, nr, rowEntries, i, [&](int l) -> TOlapCell & { return t.At(t.HeaderRows + int(i), l); });
    for (size_t i = 0; i < colEntries.size(); ++i)
        for (int m = 0; m < perCol; ++m) {
            const int col = t.HeaderCols + int(i) * perCol + m;
            // An entry's header texts go into the first of its measure columns and the others just
            // get the kind, while the caption row names the measure in each column.
            if (m == 0)
                header(2, nc, colEntries, i, [&](int l) -> TOlapCell & { return t.At(l, col); });
            else
                for (int l = 0; l < nc; ++l)
                    t.At(l, col).Kind = TOlapCell::ColumnHeader;
            TOlapCell &caption = t.At(t.HeaderRows - 1, col);
            caption.Kind = TOlapCell::ColumnHeader;
            caption.Text = nm ? measureCaption(m) : QString();
        }

    // The values.
    for (size_t r = 0; r < rowEntries.size(); ++r)
        for (size_t c = 0; c < colEntries.size(); ++c)
            for (int m = 0; m < perCol; ++m) {
                TOlapCell &cell = t.At(t.HeaderRows + int(r), t.HeaderCols + int(c) * perCol + m);
                // A cell is a total when either side is one. Its value is read like any other,
                // since aggregate has already merged the rows of the group into that node pair,
                // folded or not.
                cell.Kind = rowEntries[r].Total || colEntries[c].Total ? TOlapCell::Total : TOlapCell::Data;
                cell.Measure = nm ? m : -1;
                cell.Value = Value(rowEntries[r].Node, colEntries[c].Node, m);
            }
}
