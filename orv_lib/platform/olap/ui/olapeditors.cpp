/*
 * Dialogs for changing the arrangement of a pivot slice: which fields stand in which area, which
 * members are hidden and which measures are computed. A change is made on a copy of the
 * arrangement, which goes back whole through SetArrangement and is followed by Compute. In the
 * field list a drop travels from the receiving area through the Dropped signal to Move and on to
 * apply, which refills the areas from the slice, so the lists don't reorder themselves. The
 * members filter and the measures editor only collect choices; their callers store these in the
 * slice once the dialog is accepted.
 */
#include "orv_lib/platform/olap/ui/olapeditors.h"

#include <QtGui/QDropEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

namespace olapeditors_cpp {

// A measure's own caption wins. Otherwise the text is built from the aggregate and the field, so a
// field captioned "Quantity" gives the aggregate's caption followed by ": Quantity". Without a
// cube, or when the cube lacks the field, the stored field name stands in for the caption.
QString measureText(const TOlapCube *Cube, const TOlapMeasure &M)
{
    if (!M.Caption.isEmpty())
        return M.Caption;
    const int f = Cube ? Cube->FieldIndex(M.Field) : -1;
    return OlapAggregateCaption(M.Aggregate) + QStringLiteral(": ") + (f >= 0 ? Cube->Field(f).Caption : M.Field);
}

QString fieldText(const TOlapCube *Cube, const QString &Name)
{
    const int f = Cube ? Cube->FieldIndex(Name) : -1;
    return f >= 0 ? Cube->Field(f).Caption : Name;
}

// Gives a pointer into A itself, so callers edit the arrangement through it, and it is good only
// as long as A lives. Fields and Measures yield null because neither is kept as a list of names;
// callers test for that.
QStringList *areaNames(TOlapArrangement &A, TOlapArea Area)
{
    switch (Area) {
    case TOlapArea::Filters: return &A.Filters;
    case TOlapArea::Rows: return &A.Rows;
    case TOlapArea::Columns: return &A.Columns;
    default: return nullptr;
    }
}

// The order here is the order of the choices in the measures editor. An aggregate left out of this
// array can't be picked there, and setRow would find no entry for a measure that uses it.
const TOlapAggregate kAggregates[] = {TOlapAggregate::Sum, TOlapAggregate::Count, TOlapAggregate::Average,
                                      TOlapAggregate::Min, TOlapAggregate::Max};

} // namespace olapeditors_cpp

// ---------------------------------------------------------------- areas

TOlapAreaList::TOlapAreaList(TOlapArea Area, QWidget *Parent) : QListWidget(Parent), area_(Area)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// Only drags that start in an area list are let in. source() is null for a drag from another
// program, so the cast fails and the drag is refused.
void TOlapAreaList::dragEnterEvent(QDragEnterEvent *Event)
{
    if (qobject_cast<TOlapAreaList *>(Event->source()))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TOlapAreaList::dragMoveEvent(QDragMoveEvent *Event)
{
    if (qobject_cast<TOlapAreaList *>(Event->source()))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

// Turns the drop into a Dropped signal and leaves the base class out, which would otherwise insert
// an item of its own. The dragged entry is the source's current item, which single selection makes
// the one being dragged.
void TOlapAreaList::dropEvent(QDropEvent *Event)
{
    auto *source = qobject_cast<TOlapAreaList *>(Event->source());
    if (!source || !source->currentItem()) {
        Event->ignore();
        return;
    }
    // A drop on empty space hits no item and is reported as row -1, which Move reads as the end of
    // the area.
    const QModelIndex at = indexAt(Event->position().toPoint());
    const int row = at.isValid() ? at.row() : -1;
    // The areas are filled again from the slice: the list's own move is
    // not wanted.
    Event->setDropAction(Qt::IgnoreAction);
    // Plain accept() keeps the ignore action set above. acceptProposedAction() would put the
    // proposed action back, and after a move the source view removes the dragged row by itself.
    Event->accept();
    Q_EMIT Dropped(source, source->currentRow(), row);
}

// ---------------------------------------------------------------- field list

TOlapFieldList::TOlapFieldList(TOlapSlice *Slice, QWidget *Parent) : QDialog(Parent), slice_(Slice)
{
    // The areas are laid out in a grid of three columns: the fields take the full height on the
    // left, filters and columns stand above rows and measures, and the button row spans the
    // bottom. Fill comes last because it needs all five lists to exist.
    setObjectName(QStringLiteral("fcFieldList"));
    setWindowTitle(QString::fromUtf8("Список полей"));
    resize(460, 420);
    auto *grid = new QGridLayout(this);
    const auto area = [this, grid](TOlapArea Area, const char *Name, const QString &Caption, int Row, int Col,
                                   int RowSpan) {
        auto *list = new TOlapAreaList(Area, this);
        list->setObjectName(QLatin1String(Name));
        auto *box = new QVBoxLayout;
        auto *label = new QLabel(Caption, this);
        box->addWidget(label);
        box->addWidget(list, 1);
        grid->addLayout(box, Row, Col, RowSpan, 1);
        // The receiving list emits the signal, so it is the target, and the list passed along is
        // where the field came from.
        connect(list, &TOlapAreaList::Dropped, this, [this, list](TOlapAreaList *Source, int SourceRow, int Row) {
            Move(Source->Area(), SourceRow, list->Area(), Row);
        });
        // The name is taken out of the item before EditMembers runs, since an accepted filter ends
        // in Fill, which deletes the items. Measures are left out: they aggregate a field and have
        // no members of their own to hide.
        connect(list, &QListWidget::itemDoubleClicked, this, [this, list](QListWidgetItem *Item) {
            if (list->Area() != TOlapArea::Measures)
                EditMembers(Item->data(Qt::UserRole).toString());
        });
        return list;
    };
    lbFields = area(TOlapArea::Fields, "lbFields", QString::fromUtf8("Поля"), 0, 0, 2);
    lbFilters = area(TOlapArea::Filters, "lbFilters", QString::fromUtf8("Фильтры"), 0, 1, 1);
    lbColumns = area(TOlapArea::Columns, "lbColumns", QString::fromUtf8("Столбцы"), 0, 2, 1);
    lbRows = area(TOlapArea::Rows, "lbRows", QString::fromUtf8("Строки"), 1, 1, 1);
    lbMeasures = area(TOlapArea::Measures, "lbMeasures", QString::fromUtf8("Меры"), 1, 2, 1);
    auto *close = new QPushButton(QString::fromUtf8("Закрыть"), this);
    close->setObjectName(QStringLiteral("bClose"));
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);
    grid->addLayout(bottom, 2, 0, 1, 3);
    // Changes have been applied as they were made, so closing has nothing to confirm or undo.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    Fill();
}

TOlapAreaList *TOlapFieldList::List(TOlapArea Area) const
{
    switch (Area) {
    case TOlapArea::Fields: return lbFields;
    case TOlapArea::Filters: return lbFilters;
    case TOlapArea::Rows: return lbRows;
    case TOlapArea::Columns: return lbColumns;
    case TOlapArea::Measures: return lbMeasures;
    }
    return nullptr;
}

// Rebuilds the five lists in the order of the arrangement, so that row i of an area is entry i of
// its list there. Move relies on this when it uses a row of the widget as an index into the
// arrangement. The item's text is for show only; the field name is kept under Qt::UserRole.
void TOlapFieldList::Fill()
{
    using namespace olapeditors_cpp;
    const TOlapCube *cube = slice_->Cube();
    const TOlapArrangement &a = slice_->Arrangement();
    const auto add = [](QListWidget *List, const QString &Text, const QVariant &Data) {
        auto *item = new QListWidgetItem(Text, List);
        item->setData(Qt::UserRole, Data);
    };
    for (TOlapAreaList *l : {lbFields, lbFilters, lbRows, lbColumns, lbMeasures})
        l->clear();
    // Without an active cube there are no fields to offer, but the other areas still show what the
    // arrangement names.
    if (cube && cube->Active())
        for (const QString &name : cube->FieldNamesByName())
            add(lbFields, fieldText(cube, name), name);
    for (const auto &[list, names] : {std::pair{lbFilters, &a.Filters}, std::pair{lbRows, &a.Rows},
                                      std::pair{lbColumns, &a.Columns}})
        for (const QString &name : *names) {
            QString text = fieldText(cube, name);
            if (!a.Hidden.value(name).isEmpty())
                text += QString::fromUtf8(" (фильтр)");
            add(list, text, name);
        }
    // One field may serve several measures, so the name stored here doesn't identify a measure;
    // Move goes by its row instead.
    for (int i = 0; i < a.Measures.size(); ++i)
        add(lbMeasures, measureText(cube, a.Measures[i]), a.Measures[i].Field);
}

// Every change made in the field list ends here. Changed is emitted last, so that listeners find
// the slice computed and the areas already refilled.
void TOlapFieldList::apply(const TOlapArrangement &Arrangement)
{
    slice_->SetArrangement(Arrangement);
    slice_->Compute();
    Fill();
    Q_EMIT Changed();
}

// Works on a copy in two steps: the entry is taken out of its source, then its field is put into
// the target. A source row out of range returns before apply, which leaves the slice untouched.
void TOlapFieldList::Move(TOlapArea From, int SourceRow, TOlapArea To, int Row)
{
    using namespace olapeditors_cpp;
    TOlapArrangement a = slice_->Arrangement();
    QString field;
    if (From == TOlapArea::Measures) {
        if (SourceRow < 0 || SourceRow >= a.Measures.size())
            return;
        const TOlapMeasure m = a.Measures.takeAt(SourceRow);
        if (To == TOlapArea::Measures) {
            // The measure has already been taken out, so Row counts among those left. With three
            // measures, moving row 0 to row 2 leaves two, and inserting at 2 puts it last. Moving
            // it whole keeps its aggregate and caption.
            const int at = Row < 0 || Row > a.Measures.size() ? int(a.Measures.size()) : Row;
            a.Measures.insert(at, m);
            apply(a);
            return;
        }
        field = m.Field;
        // A measure dropped on the fields is simply removed. Dropped on any other area it loses
        // its aggregate and caption, and only its field goes on.
        if (To == TOlapArea::Fields) {
            apply(a);
            return;
        }
    } else {
        const QListWidget *source = List(From);
        if (SourceRow < 0 || SourceRow >= source->count())
            return;
        field = source->item(SourceRow)->data(Qt::UserRole).toString();
        // The fields area has no list in the arrangement, so a field dragged from there is not
        // removed from anything and stays on offer.
        if (QStringList *names = areaNames(a, From))
            names->removeAt(SourceRow);
    }
    // Nothing here looks for an existing measure on the same field, so dropping a field twice
    // gives two measures. A field the cube doesn't know is counted.
    if (To == TOlapArea::Measures) {
        const int f = slice_->Cube() ? slice_->Cube()->FieldIndex(field) : -1;
        TOlapMeasure m;
        m.Field = field;
        m.Aggregate = f >= 0 && slice_->Cube()->Field(f).IsNumeric() ? TOlapAggregate::Sum : TOlapAggregate::Count;
        const int at = Row < 0 || Row > a.Measures.size() ? int(a.Measures.size()) : Row;
        a.Measures.insert(at, m);
    } else if (QStringList *target = areaNames(a, To)) {
        // Removing it from the source is not enough: a field dragged from the fields or the
        // measures may already stand in another area, and it may hold only one place among these
        // three.
        for (TOlapArea other : {TOlapArea::Filters, TOlapArea::Rows, TOlapArea::Columns})
            if (QStringList *names = areaNames(a, other); other != To)
                names->removeAll(field);
        // Within one area the row counts among the entries left.
        int at = Row < 0 || Row > target->size() ? int(target->size()) : Row;
        // This happens when a field from the fields area or a measure is dropped where the field
        // already stands. With rows A, B, C and A dropped at the end, the position is 3; taking A
        // out leaves two entries, so it is cut to 2 and the result is B, C, A.
        if (target->contains(field)) {
            target->removeAll(field);
            at = std::min(at, int(target->size()));
        }
        target->insert(at, field);
    }
    apply(a);
}

// Shows the filter with the members hidden now and stores the new set if it is accepted. A field
// missing from the cube has no member list to show, so nothing opens.
void TOlapFieldList::EditMembers(const QString &Field)
{
    const TOlapCube *cube = slice_->Cube();
    const int f = cube ? cube->FieldIndex(Field) : -1;
    if (f < 0)
        return;
    TOlapMemberFilter dialog(cube->Field(f), slice_->Arrangement().Hidden.value(Field), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    TOlapArrangement a = slice_->Arrangement();
    // A field with nothing hidden gets no entry at all, so the map names only fields that are
    // really filtered.
    a.Hidden[Field] = dialog.Hidden();
    if (a.Hidden[Field].isEmpty())
        a.Hidden.remove(Field);
    apply(a);
}

// ---------------------------------------------------------------- members filter

TOlapMemberFilter::TOlapMemberFilter(const TOlapField &Field, const QSet<QString> &Hidden, QWidget *Parent)
    : QDialog(Parent)
{
    // Lists the members with a check box each, checked when shown. Field is read only during
    // construction; afterwards the dialog works from its items alone.
    setObjectName(QStringLiteral("fcMemberFilter"));
    setWindowTitle(Field.Caption);
    auto *layout = new QVBoxLayout(this);
    lbMembers = new QListWidget(this);
    lbMembers->setObjectName(QStringLiteral("lbMembers"));
    for (const TOlapMember &m : Field.Members) {
        // The empty value is offered only when some row has it.
        if (m.Null && std::find(Field.Codes.begin(), Field.Codes.end(), 0) == Field.Codes.end())
            continue;
        auto *item = new QListWidgetItem(m.Null ? QString::fromUtf8("(пусто)") : m.Text, lbMembers);
        // The key, not the text shown, identifies a member. It has to be the same encoding that
        // the Hidden set uses, or the checks would not match the stored filter.
        const QString key = EncodeMemberKey(m);
        item->setData(Qt::UserRole, key);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Hidden.contains(key) ? Qt::Unchecked : Qt::Checked);
    }
    layout->addWidget(lbMembers);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("bOK"));
    auto *cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    cancel->setObjectName(QStringLiteral("bCancel"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Collects the keys of the unchecked members. The set is built afresh from the items, so it
// replaces the earlier filter instead of adding to it.
QSet<QString> TOlapMemberFilter::Hidden() const
{
    QSet<QString> out;
    for (int i = 0; i < lbMembers->count(); ++i)
        if (lbMembers->item(i)->checkState() != Qt::Checked)
            out.insert(lbMembers->item(i)->data(Qt::UserRole).toString());
    return out;
}

// ---------------------------------------------------------------- measures editor

TOlapMeasuresEditor::TOlapMeasuresEditor(const TOlapSlice &Slice, QWidget *Parent)
    : QDialog(Parent), cube_(Slice.Cube())
{
    // The dialog edits its own table and doesn't touch the slice; whoever runs it reads Measures()
    // after OK. The cube is held by plain pointer and must outlive the dialog.
    setObjectName(QStringLiteral("fcMeasuresEditor"));
    setWindowTitle(QString::fromUtf8("Меры"));
    resize(520, 300);
    auto *layout = new QHBoxLayout(this);
    Grid = new QTableWidget(0, 3, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels(
        {QString::fromUtf8("Поле"), QString::fromUtf8("Функция"), QString::fromUtf8("Заголовок")});
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->verticalHeader()->hide();
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(Grid, 1);
    auto *side = new QVBoxLayout;
    const auto button = [this, side](const char *Name, const QString &Text) {
        auto *b = new QPushButton(Text, this);
        b->setObjectName(QLatin1String(Name));
        side->addWidget(b);
        return b;
    };
    bAdd = button("bAdd", QString::fromUtf8("Добавить"));
    bDelete = button("bDelete", QString::fromUtf8("Удалить"));
    bUp = button("bUp", QString::fromUtf8("Выше"));
    bDown = button("bDown", QString::fromUtf8("Ниже"));
    side->addStretch(1);
    bOK = button("bOK", QStringLiteral("OK"));
    bCancel = button("bCancel", QString::fromUtf8("Отмена"));
    layout->addLayout(side);
    connect(bAdd, &QPushButton::clicked, this, &TOlapMeasuresEditor::AddMeasure);
    connect(bDelete, &QPushButton::clicked, this, &TOlapMeasuresEditor::DeleteMeasure);
    connect(bUp, &QPushButton::clicked, this, [this] { MoveMeasure(-1); });
    connect(bDown, &QPushButton::clicked, this, [this] { MoveMeasure(1); });
    connect(bOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    SetMeasures(Slice.Arrangement().Measures);
}

// Fills one existing row with two combo boxes and a caption item. Each combo entry carries its
// value as item data, from which Measures() reads the row back.
void TOlapMeasuresEditor::setRow(int Row, const TOlapMeasure &Measure)
{
    using namespace olapeditors_cpp;
    auto *field = new QComboBox(Grid);
    if (cube_ && cube_->Active())
        for (const QString &name : cube_->FieldNamesByName())
            field->addItem(fieldText(cube_, name), name);
    // MatchFixedString ignores case, so a measure whose field differs from the cube's name only in
    // case selects the cube's field.
    int at = field->findData(Measure.Field, Qt::UserRole, Qt::MatchFixedString);
    // A field the cube doesn't offer gets an entry of its own. Otherwise the box would stand on
    // another field, and pressing OK would change the measure unnoticed.
    if (at < 0) {
        field->addItem(Measure.Field, Measure.Field);
        at = field->count() - 1;
    }
    field->setCurrentIndex(at);
    auto *aggregate = new QComboBox(Grid);
    for (TOlapAggregate a : kAggregates)
        aggregate->addItem(OlapAggregateCaption(a), int(a));
    aggregate->setCurrentIndex(aggregate->findData(int(Measure.Aggregate)));
    Grid->setCellWidget(Row, 0, field);
    Grid->setCellWidget(Row, 1, aggregate);
    Grid->setItem(Row, 2, new QTableWidgetItem(Measure.Caption));
}

// Going through zero rows throws away the old combo boxes and items before the new rows are built.
void TOlapMeasuresEditor::SetMeasures(const QList<TOlapMeasure> &Measures)
{
    Grid->setRowCount(0);
    Grid->setRowCount(int(Measures.size()));
    for (int i = 0; i < Measures.size(); ++i)
        setRow(i, Measures[i]);
}

// Reads the measures back from the table in row order. Rows without a field are skipped, so the
// result can be shorter than the table. A caption of blanks becomes empty, which makes the field
// list build one from aggregate and field.
QList<TOlapMeasure> TOlapMeasuresEditor::Measures() const
{
    QList<TOlapMeasure> out;
    for (int r = 0; r < Grid->rowCount(); ++r) {
        TOlapMeasure m;
        m.Field = static_cast<QComboBox *>(Grid->cellWidget(r, 0))->currentData().toString();
        m.Aggregate = TOlapAggregate(static_cast<QComboBox *>(Grid->cellWidget(r, 1))->currentData().toInt());
        m.Caption = Grid->item(r, 2) ? Grid->item(r, 2)->text().trimmed() : QString();
        if (!m.Field.isEmpty())
            out << m;
    }
    return out;
}

// Appends a measure on the first field by name, summed if numeric and counted otherwise, as a drop
// on the measures area does. The row must be added before setRow fills it.
void TOlapMeasuresEditor::AddMeasure()
{
    if (!cube_ || !cube_->Active() || cube_->FieldCount() == 0)
        return;
    TOlapMeasure m;
    m.Field = cube_->FieldNamesByName().value(0);
    const int f = cube_->FieldIndex(m.Field);
    m.Aggregate = cube_->Field(f).IsNumeric() ? TOlapAggregate::Sum : TOlapAggregate::Count;
    const int row = Grid->rowCount();
    Grid->setRowCount(row + 1);
    setRow(row, m);
    Grid->selectRow(row);
}

void TOlapMeasuresEditor::DeleteMeasure()
{
    const int row = Grid->currentRow();
    if (row >= 0)
        Grid->removeRow(row);
}

// Moves the selected measure by reading all rows, shifting one entry and rebuilding the table.
// With By -1, row 2 goes to 1, while row 0 would go to -1 and stays.
void TOlapMeasuresEditor::MoveMeasure(int By)
{
    const int row = Grid->currentRow();
    QList<TOlapMeasure> all = Measures();
    const int to = row + By;
    // With no current row, row is -1 and a step down would give a valid 0, hence the separate
    // test. The sizes differ when Measures() skipped a row; list and table rows would then no
    // longer correspond, so nothing is moved.
    if (row < 0 || to < 0 || to >= all.size() || all.size() != Grid->rowCount())
        return;
    all.move(row, to);
    SetMeasures(all);
    Grid->selectRow(to);
}

// Only the measures are replaced; fields and filters stay as they are. Returns true after OK even
// if nothing was altered. It emits no signal, so the caller has to refresh any view of the slice.
bool EditOlapMeasures(TOlapSlice &Slice, QWidget *Parent)
{
    TOlapMeasuresEditor editor(Slice, Parent);
    if (editor.exec() != QDialog::Accepted)
        return false;
    TOlapArrangement a = Slice.Arrangement();
    a.Measures = editor.Measures();
    Slice.SetArrangement(a);
    Slice.Compute();
    return true;
}
