/*
 * Shows the records of a data set as a table and keeps the view's current cell and the data set's
 * cursor on the same record. Notices from the data link arrive in LinkActive, DataChanged,
 * RecordChanged and Scroll and end in UpdateActive, while a move made in the view goes through
 * currentChanged to moveCursorToRow; syncingCursor_ keeps the two directions from answering each
 * other. Columns, heights and widths are settled in InternalLayout, which the layout locks hold
 * back until the outermost EndLayout. Painting takes one snapshot in preparePaint, and PaintCell
 * then reads each row by setting the data set's display position and putting it back to -1.
 */
#include "orv_lib/proto/ui/grid/dbgrid.h"

#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/common/ui/lang/translator.h"
#include "orv_lib/common/ui/sys/shellui.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/requestservices.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/server/imagelists.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/powerdbgrid.h"
#include "orv_lib/proto/ui/forms/msghook.h"
#include "orv_lib/proto/ui/grid/dbgridmodel.h"
#include "orv_lib/proto/ui/grid/gridimages.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

#include <cmath>

namespace dbgrid_cpp {

// The columns the layout makes from the fields are pass-through columns.
thread_local bool makePassthrough = false;

// The grid's editing and layout switches that call for a new layout.
constexpr TPowerDBGridOptions LayoutOptions =
    GridOpts(dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColLines, dgRowLines, dgRowSelect,
             dgAlwaysShowSelection, dgSearch, dgFilter, dgCanChangeOrder, dgAllowAppend, dgAllowDelete);

// Turns the position of a base option into its mask, so that option 3 gives 1 << 3 = 8. The enum
// values are bit numbers, and testing one of them directly against a TBaseGridOptions value would
// look at the wrong bits.
constexpr TBaseGridOptions baseOpt(TBaseGridOption o) { return TBaseGridOptions(1u) << o; }

Qt::Alignment horizontal(TAlignment a)
{
    // An alignment other than right or centre falls to the left, so the result holds exactly one
    // horizontal flag and the callers can combine it with a vertical one.
    return a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
}


// The base grid's options of the grid's options; dgRowSelect takes the
// editing options out of value.
TBaseGridOptions baseOptionsOf(TPowerDBGridOptions &value)
{
    // The order of the tests matters: dgRowSelect is looked at before the two editing options, so
    // they are already gone from value when their turn comes. With dgRowSelect and dgEditing set,
    // the result holds goRowSelect without goEditing, and the caller is left with dgRowSelect
    // alone. Callers must therefore store value after the call, not before it.
    TBaseGridOptions base = 0;
    if (value & GridOpt(dgColLines))
        base |= baseOpt(goFixedVertLine) | baseOpt(goVertLine);
    if (value & GridOpt(dgRowLines))
        base |= baseOpt(goFixedHorzLine) | baseOpt(goHorzLine);
    if (value & GridOpt(dgColumnResize))
        base |= baseOpt(goColSizing) | baseOpt(goColMoving);
    if (value & GridOpt(dgTabs))
        base |= baseOpt(goTabs);
    if (value & GridOpt(dgRowSelect)) {
        base |= baseOpt(goRowSelect);
        value &= ~(GridOpt(dgEditing) | GridOpt(dgAlwaysShowEditor));
    }
    if (value & GridOpt(dgEditing))
        base |= baseOpt(goEditing);
    if (value & GridOpt(dgAlwaysShowEditor))
        base |= baseOpt(goAlwaysShowEditor);
    return base;
}

} // namespace dbgrid_cpp

int GridTextHeight(const QFont &font)
{
    // Ascent plus descent without the leading between lines. The row and title heights of
    // InternalLayout multiply this number by the count of lines, so a change here moves each of
    // them.
    return QFontMetrics(font).height();
}

// ------------------------------------------------------------ construction

TCustomPowerDBGrid::TCustomPowerDBGrid(QWidget *parent) : QTableView(parent)
{
    // The link comes first because the bookmark list is handed its raw pointer a few lines further
    // down.
    dataLink_ = std::make_unique<TGridDataLink>(this);
    columns_ = std::make_unique<TPowerDBGridColumns>(this, [](TPowerDBGridColumns *c) -> TColumn * {
        // The flag is read at the moment a column is made, not when the factory is installed.
        // InternalLayout raises it just around its own Add call, so columns added elsewhere come
        // out as ordinary TColumn objects.
        if (dbgrid_cpp::makePassthrough)
            return new TPassthroughColumn(c);
        return new TColumn(c);
    });
    bookmarks_ = std::make_unique<TBookmarkList>(this, dataLink_.get());
    hook_ = std::make_unique<TDbEvents>();

    indicator_ = new TPowerDBGridIndicator(this);
    setVerticalHeader(indicator_);
    titles_ = new TPowerDBGridTitles(this);
    setHorizontalHeader(titles_);
    model_ = new TPowerDBGridModel(this);
    setModel(model_);
    setItemDelegate(new TPowerDBGridDelegate(this));
    setSortingEnabled(false);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    // The view's own grid lines stay off because PaintCell draws the lines itself, inside the
    // cell's rectangle and depending on the type of the row.
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // ResizeColumns takes the width of this scroll bar off the available width without asking
    // whether it shows, so the bar has to be there permanently.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAutoScroll(true);

    titleFont_ = font();
    highlightFont_ = font();
    options_ = PowerDBGridCreateOptions;
    // options_ is passed by reference and may lose its editing bits here, so both members start
    // out in agreement, just as SetOptions leaves them.
    baseOptions_ = dbgrid_cpp::baseOptionsOf(options_);
    SetBorderStyle(bsSingle);
    connect(titles_, &QHeaderView::sectionResized, this, &TCustomPowerDBGrid::userResizedSection);
    connect(titles_, &QHeaderView::sectionMoved, this, &TCustomPowerDBGrid::userMovedSection);
    connect(titles_, &QHeaderView::sectionPressed, this, [this](int logical) { clickedTitleColumn_ = logical; });
    // Connected after userMovedSection, so for a direct signal the flag is set once that handler
    // has moved the section back and the column on. The handler blocks the header's signals for
    // its own move, so one drag does not raise the flag a second time.
    connect(titles_, &QHeaderView::sectionMoved, this, [this] { titles_->sectionsMoved_ = true; });
    connect(indicator_, &QHeaderView::sectionResized, this, &TCustomPowerDBGrid::indicatorResized);
    // Texts dropped on a cell go into its field.
    setDragDropMode(QAbstractItemView::DropOnly);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The view button's panel: shown over the current cell of a button
    // column.
    viewPanel_ = new QFrame(viewport());
    // The panel is a child of the viewport, so the rectangles of visualRect can be used for it
    // without converting coordinates.
    viewPanel_->setObjectName(QStringLiteral("ViewButtonPanel"));
    viewPanel_->setFixedSize(18, 18);
    viewPanel_->setAutoFillBackground(true);
    viewButton_ = new QToolButton(viewPanel_);
    viewButton_->setObjectName(QStringLiteral("ViewButton"));
    viewButton_->setGeometry(1, 1, 16, 16);
    // Without a focus policy a click on the button leaves the keyboard focus in the grid, on which
    // the selection colours and the focus rectangle depend.
    viewButton_->setFocusPolicy(Qt::NoFocus);
    viewButton_->setIcon(QIcon(QPixmap::fromImage(GridViewButtonGlyph())));
    viewButton_->setIconSize(QSize(10, 10));
    viewPanel_->hide();
    connect(viewButton_, &QToolButton::clicked, this, [this] {
        // The handler is looked up at the click, so it may be assigned or removed at any time
        // after construction.
        if (OnViewButtonClick)
            OnViewButtonClick(this);
    });
    // These two come last because they touch the headers, the model and the columns, which must
    // all exist by then. applyBaseOptions also has to go before the layout, since it does not
    // compute any sizes itself.
    TCustomPowerDBGrid::applyBaseOptions();
    TCustomPowerDBGrid::InternalLayout();
}

TCustomPowerDBGrid::~TCustomPowerDBGrid()
{
    // Set before anything is taken apart: detaching the source can send notices back, and
    // LinkActive, DataChanged, Scroll, InternalLayout and the view button's update return at once
    // when they see the flag. The hook and the link are cut next, then the view lets go of the
    // model, and the columns are freed while the grid's other members still exist.
    destroying_ = true;
    disconnect(sourceGone_);
    hook_->AfterOpen = nullptr;
    hook_->SetDBCache(nullptr);
    dataLink_->SetDataSource(nullptr);
    setModel(nullptr);
    columns_.reset();
}

// -------------------------------------------------------------- properties

TDataSource *TCustomPowerDBGrid::DataSource() const
{
    return dataLink_->DataSource();
}

TDataSet *TCustomPowerDBGrid::DataSet() const
{
    return dataLink_->DataSet();
}

TDataSet *TCustomPowerDBGrid::GridDataSet() const
{
    return dataLink_->DataSet();
}

bool TCustomPowerDBGrid::LinkActive() const
{
    return dataLink_->Active();
}

void TCustomPowerDBGrid::SetDataSource(TDataSource *value)
{
    // Without run-time parameters that can be read every protected field is
    // masked.
    protectedCategories_ = GetGridProtectedCategories();
    // The protection categories above are read even for the same source, so assigning it again
    // refreshes them; everything below is left for a real change.
    if (value == dataLink_->DataSource())
        return;
    // Another source may bring another cache: its protected fields are read
    // again.
    protectedFieldsBuilt_ = false;
    protectedFields_.clear();
    // The handler is taken off before the hook changes its cache and put back afterwards, so a
    // notice raised by the change itself cannot apply marks that belong to the former source. A
    // data set that is not a TDBCache gives the hook nullptr.
    hook_->AfterOpen = nullptr;
    TDataSet *ds = value ? value->DataSet() : nullptr;
    hook_->SetDBCache(dynamic_cast<TDBCache *>(ds));
    hook_->AfterOpen = [this](TDataSet *) { ApplyMarksAfterOpen(); };
    // Marks and bookmarks name records of the old data set and are dropped before the link moves
    // on. The list and the set hold the same keys and have to be emptied together.
    markedKeys_.clear();
    markedSet_.clear();
    bookmarks_->Clear();
    disconnect(sourceGone_);
    dataLink_->SetDataSource(value);
    // Watches the new source so that the link does not keep a pointer to a freed object. The
    // former connection was cut above; otherwise the death of an old source would detach the new
    // one.
    if (value)
        sourceGone_ = connect(value, &QObject::destroyed, this, [this] { dataSourceGone(); });
    // Called even if the link was active before and after the change, because the new source needs
    // its own field map, columns and rows.
    LinkActive(dataLink_->Active());
}

void TCustomPowerDBGrid::dataSourceGone()
{
    // Runs while the source is being destroyed, so it takes the same steps as setting nullptr
    // without going through SetDataSource. LinkActive(false) then lays the grid out for a closed
    // link and clears the current cell.
    disconnect(sourceGone_);
    hook_->AfterOpen = nullptr;
    hook_->SetDBCache(nullptr);
    dataLink_->SetDataSource(nullptr);
    LinkActive(false);
}

void TCustomPowerDBGrid::SetColumns(const TPowerDBGridColumns &value)
{
    columns_->Assign(value);
}

void TCustomPowerDBGrid::SetOptions(TPowerDBGridOptions value)
{
    using namespace dbgrid_cpp;
    // Called first because it can take the editing options out of value; the difference below must
    // be formed from what will really be stored. Going from dgEditing to dgRowSelect plus
    // dgEditing, value shrinks to dgRowSelect, so both bits count as changed and a new layout
    // follows.
    const TBaseGridOptions base = baseOptionsOf(value);
    const TPowerDBGridOptions changed = options_ ^ value;
    const bool editingSet = (value & GridOpt(dgEditing)) && !(options_ & GridOpt(dgEditing));
    // Without multi-selection there is no way to show or use the selected rows, so they are
    // forgotten when the option goes from on to off.
    if ((options_ & GridOpt(dgMultiSelect)) && !(value & GridOpt(dgMultiSelect)))
        bookmarks_->Clear();
    options_ = value;
    baseOptions_ = base;
    // The behaviour of the view is switched before the layout runs. Options outside LayoutOptions,
    // such as dgTabs or dgColumnResize, need nothing more than this call.
    applyBaseOptions();
    if (changed & LayoutOptions)
        LayoutChanged();
    if (editingSet && hasFocus())
        NotifyParentFormControlState(this);
}

void TCustomPowerDBGrid::applyBaseOptions()
{
    using namespace dbgrid_cpp;
    const TBaseGridOptions base = baseOptions_;
    // Without goEditing the view never opens an editor by itself. Since baseOptionsOf drops
    // goEditing for a row-select grid, such a grid ends up with no edit triggers as well.
    setEditTriggers((base & baseOpt(goEditing)) ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                     QAbstractItemView::AnyKeyPressed
                                               : QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(base & baseOpt(goTabs));
    setSelectionBehavior((base & baseOpt(goRowSelect)) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    titles_->setSectionsMovable(base & baseOpt(goColMoving));
    titles_->setSectionResizeMode((base & baseOpt(goColSizing)) ? QHeaderView::Interactive : QHeaderView::Fixed);
    // Row resizing hangs on allowResizeRow_ and the visibility of the headers on options_, so this
    // method has to run again when either of them changes, not just when baseOptions_ does.
    indicator_->setSectionResizeMode(allowResizeRow_ ? QHeaderView::Interactive : QHeaderView::Fixed);
    titles_->setVisible(HasOption(dgTitles));
    indicator_->setVisible(HasOption(dgIndicator));
}

void TCustomPowerDBGrid::SetLinesInRow(int value)
{
    // A row has at least one line; zero or a negative number counts as 1. The handler is called
    // after the layout, so it sees the new row height.
    value = std::max(1, value);
    if (value == linesInRow_)
        return;
    linesInRow_ = value;
    LayoutChanged();
    if (OnColWidthChange)
        OnColWidthChange(this);
}

void TCustomPowerDBGrid::SetLinesInHeader(int value)
{
    value = std::max(1, value);
    // Kept before the comparison because linesInHeader_ may at the moment come from the title
    // tree. If the tree needs 3 lines and 3 are asked for, the method returns early, yet the
    // request is there when the tree is switched off. If 2 are asked for, the layout puts
    // linesInHeader_ back to 3 while the tree stays active.
    requestedHeaderLines_ = value;
    if (value == linesInHeader_)
        return;
    linesInHeader_ = value;
    LayoutChanged();
    if (OnColWidthChange)
        OnColWidthChange(this);
}

void TCustomPowerDBGrid::SetTitleHeight(int value)
{
    // Zero means that the height follows the title fonts and the header lines; another value
    // replaces the computed height in InternalLayout.
    titleHeight_ = value;
    LayoutChanged();
}

void TCustomPowerDBGrid::SetReadOnly(bool value)
{
    readOnly_ = value;
    if (hasFocus())
        NotifyParentFormControlState(this);
    Invalidate();
}

void TCustomPowerDBGrid::NotifyControlState()
{
    NotifyParentFormControlState(this);
}

void TCustomPowerDBGrid::SetResizeType(TResizeType value)
{
    resizeType_ = value;
    ResizeColumns();
}

void TCustomPowerDBGrid::SetColor(TColor value)
{
    color_ = value;
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Base, TColorToQColor(value));
    viewport()->setPalette(p);
    Invalidate();
}

void TCustomPowerDBGrid::SetFixedColor(TColor value)
{
    fixedColor_ = value;
    Invalidate();
}

void TCustomPowerDBGrid::SetBorderStyle(TGridBorderStyle value)
{
    borderStyle_ = value;
    if (value == bsSingle) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(2);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
}

void TCustomPowerDBGrid::SetAllowResizeRow(bool value)
{
    allowResizeRow_ = value;
    applyBaseOptions();
}

void TCustomPowerDBGrid::SetTitleFont(const QFont &value)
{
    titleFont_ = value;
    // A title font given from outside ends the following of the grid's font. The two flags exempt
    // the calls that must not do so: the one from translateFontsFollow and those made while the
    // grid is loading.
    if (!settingTitleFont_ && !loading_)
        parentFont_ = false;
    if (HasOption(dgTitles))
        LayoutChanged();
}

void TCustomPowerDBGrid::SetParentFont(bool value)
{
    parentFont_ = value;
    if (value)
        translateFontsFollow();
}

void TCustomPowerDBGrid::translateFontsFollow()
{
    // The flag tells SetTitleFont that the font is only being followed, so parentFont_ survives.
    // It is reset on leaving the scope, even if the layout throws.
    settingTitleFont_ = true;
    const auto restore = OnScopeExit([&] { settingTitleFont_ = false; });
    SetTitleFont(font());
}

void TCustomPowerDBGrid::SetHighlightFont(const QFont &value)
{
    highlightFont_ = value;
    LayoutChanged();
}

TGridFont TCustomPowerDBGrid::GridFont() const
{
    TGridFont f;
    f.Font = font();
    f.Color = clWindowText;
    return f;
}

TGridFont TCustomPowerDBGrid::GridTitleFont() const
{
    TGridFont f;
    f.Font = titleFont_;
    f.Color = clWindowText;
    return f;
}

void TCustomPowerDBGrid::SetGridOperator(TBaseGridOperator *op)
{
    operator_ = op;
    operatorObject_ = op;
}

TBaseGridOperator *TCustomPowerDBGrid::GridOperator() const
{
    // A freed operator is dropped.
    return operatorObject_ ? operator_ : nullptr;
}

// ------------------------------------------------------ columns and fields

void TCustomPowerDBGrid::DefineFieldMap()
{
    // Customised columns decide the map: each column asks for its field name in column order.
    // Otherwise the data set decides, with its visible fields in field order, and InternalLayout
    // afterwards makes the columns fit the map. SparseMap is set before the first mapping is added
    // in either case.
    if (columns_->State() == csCustomized) {
        dataLink_->SparseMap = true;
        for (int i = 0; i < columns_->Count(); ++i)
            dataLink_->AddMapping(columns_->Items(i)->FieldName());
    } else {
        dataLink_->SparseMap = false;
        TDataSet *ds = DataSet();
        for (int i = 0; ds && i < ds->FieldCount(); ++i) {
            TField *f = ds->Fields()[i];
            if (f->Visible())
                dataLink_->AddMapping(f->FieldName());
        }
    }
}

int TCustomPowerDBGrid::GetSelectedColumnIndex() const
{
    const QModelIndex c = currentIndex();
    // With no current cell the first column counts as selected, and -1 is returned only when there
    // are no columns. Callers such as GetSelectedColumn must be ready for it.
    return c.isValid() ? c.column() : (columns_->Count() > 0 ? 0 : -1);
}

TColumn *TCustomPowerDBGrid::GetSelectedColumn() const
{
    const int i = GetSelectedColumnIndex();
    return i >= 0 && i < columns_->Count() ? columns_->Items(i) : nullptr;
}

TField *TCustomPowerDBGrid::GetSelectedField() const
{
    TColumn *c = GetSelectedColumn();
    return c ? c->Field() : nullptr;
}

void TCustomPowerDBGrid::SelectColumnIndex(int index)
{
    if (index < 0 || index >= columns_->Count())
        return;
    const int row = std::max(0, cursorRow());
    // With no row to stand on the column is just remembered; setCurrentRowIndex takes it from
    // selectedColumn_ once a row appears. Otherwise the cell on the cursor's own row becomes
    // current, so the column changes without moving the data set.
    if (row >= model_->rowCount()) {
        selectedColumn_ = index;
        return;
    }
    setCurrentIndex(model_->index(row, index));
}

void TCustomPowerDBGrid::SelectField(TField *field)
{
    // The search does not stop at a match, so when several columns show the same field the last of
    // them ends up selected.
    for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->Field() == field)
            SelectColumnIndex(i);
}

TColumn *TCustomPowerDBGrid::FindGridColumnByFieldName(const TCustomPowerDBGrid *grid, const QString &name)
{
    // The loop does not start for a null grid, which gives the same answer as an unknown name.
    // Case is ignored in the comparison.
    for (int i = 0; grid && i < grid->columns_->Count(); ++i)
        if (grid->columns_->Items(i)->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return grid->columns_->Items(i);
    return nullptr;
}

TColumn *TCustomPowerDBGrid::FindColumnByFieldID(const QString &name) const
{
    return columns_->FindColumnByFieldID(name);
}

TColumn *TCustomPowerDBGrid::EnsureMarkerColumn(const QString &keyFieldName)
{
    TColumn *result = nullptr;
    // Holds the notices of the columns together until the return, since the settings below would
    // otherwise each be announced for a half-made marker column.
    columns_->BeginUpdate();
    const auto end = OnScopeExit([&] { columns_->EndUpdate(); });
    for (int i = 0; i < columns_->Count(); ++i) {
        TColumn *c = columns_->Items(i);
        if (c->ExtraType() != ceMarker)
            continue;
        if (c->FieldName().compare(keyFieldName, Qt::CaseInsensitive) == 0) {
            result = c;
            break;
        }
        // A marker column of another key field met before the wanted one becomes an ordinary
        // column again; it keeps its other settings.
        c->SetExtraType(ceNormal);
    }
    if (!result)
        result = columns_->Add();
    // The settings are written to a column that was found just as to a new one, so calling the
    // method again restores a marker column changed in between. The index goes last, when the
    // column is complete.
    result->SetFieldName(keyFieldName);
    result->SetFieldID(QStringLiteral("_PDBG_marker_"));
    result->SetExtraType(ceMarker);
    result->SetSearchEnabled(false);
    result->SetWidth(16);
    result->Title()->SetCaption(QString());
    result->SetIndex(0);
    return result;
}

TDataSet *TCustomPowerDBGrid::GetGridCache() const
{
    // With an operator its answer is final, even nullptr; the grid's own data set is asked only
    // when there is no operator.
    if (TBaseGridOperator *op = GridOperator())
        return op->GetCache();
    return dynamic_cast<TDBCache *>(DataSet());
}

TDBCache *TCustomPowerDBGrid::GridLookupCache() const
{
    return dynamic_cast<TDBCache *>(GetGridCache());
}

void TCustomPowerDBGrid::GridFieldProps(TColumn *column, TFieldProps *&props)
{
    if (FieldPropsHook)
        FieldPropsHook(column, props);
}

void TCustomPowerDBGrid::GridColumnsReady()
{
    if (ColumnsReadyHook)
        ColumnsReadyHook(this);
}

// --------------------------------------------------------------- row marks

bool TCustomPowerDBGrid::IsKeyMarked(const QString &key) const
{
    return markedSet_.contains(key);
}

bool TCustomPowerDBGrid::SetKeyMarked(const QString &key, bool marked)
{
    // The result tells whether anything changed, so asking for the present state costs no repaint.
    // markedKeys_ keeps the order of marking and markedSet_ answers the lookups made during
    // painting; a key must be in both or in neither.
    if (IsKeyMarked(key) == marked)
        return false;
    if (marked) {
        markedKeys_.append(key);
        markedSet_.insert(key);
    } else {
        markedKeys_.removeAll(key);
        markedSet_.remove(key);
    }
    // Repaints the row of the data set's cursor and no other.
    InvalidateRow();
    return true;
}

void TCustomPowerDBGrid::ClearMarks()
{
    if (markedKeys_.isEmpty())
        return;
    markedKeys_.clear();
    markedSet_.clear();
    InvalidateAll();
}

void TCustomPowerDBGrid::ToggleColumnCell(TColumn *column)
{
    if (!column || !dataLink_->Active())
        return;
    TField *f = column->Field();
    if (!f)
        return;
    // A marker toggles the mark of the record's key, which lives in the grid and not in the data,
    // so the read-only settings do not apply to it. A check box changes the record and obeys those
    // of the grid and of the column.
    if (column->ExtraType() == ceMarker) {
        ToggleKeyMark(f->DisplayText());
    } else if (column->ExtraType() == ceCheckBox && !readOnly_ && !column->ReadOnly()) {
        // Outside an edit the record is edited and posted; inside one the
        // value goes into the record being edited.
        TDataSet *ds = DataSet();
        // Read before Edit is called, so the new value is the opposite of what the user saw.
        // Whether the record is posted depends on the state found here: an edit already under way
        // is left open for its owner to finish.
        const bool value = !GetCheckBoxValue(f);
        if (ds->State() != dsEdit && ds->State() != dsInsert) {
            ds->Edit();
            SetCheckBoxValue(f, value);
            ds->Post();
        } else {
            SetCheckBoxValue(f, value);
        }
        InvalidateRow();
    }
}

// ------------------------------------------------------------- cell texts

QString TCustomPowerDBGrid::CellText(int dataRow, int col) const
{
    if (col < 0 || col >= columns_->Count() || !dataLink_->Active())
        return QString();
    TDataSet *ds = DataSet();
    if (!columns_->Items(col)->Field() || !ds)
        return QString();
    // Reads another row without moving the cursor of the data set. The guard puts the position
    // back to -1 on leaving, because later reads of the fields would otherwise still come from
    // this row.
    ds->setDisplayPosition(recordOfRow(dataRow));
    const auto restore = OnScopeExit([&] { ds->setDisplayPosition(-1); });
    return ColumnDisplayText(columns_->Items(col));
}

QString TCustomPowerDBGrid::ColumnDisplayText(TColumn *column) const
{
    TField *f = column ? column->Field() : nullptr;
    if (!f)
        return QString();
    // A memo gives its whole content through AsString unless an OnGetText handler supplies the
    // text; the other types, and memos with a handler, go through DisplayText.
    QString text = (f->DataType() == ftMemo || f->DataType() == ftFmtMemo) && !f->OnGetText ? f->AsString()
                                                                                          : f->DisplayText();
    const QString format = column->FormatString();
    // The format is left out for a null value, which keeps its display text instead of being
    // formatted as a number or a date. Types other than the numbers and dates listed below ignore
    // the format.
    if (!format.isEmpty() && !f->IsNull()) {
        try {
            switch (f->DataType()) {
            case ftFloat:
            case ftCurrency:
            case ftBCD:
                text = FormatFloat(format, f->AsFloat());
                break;
            case ftDate:
            case ftTime:
            case ftDateTime:
                text = FormatDateTime(format, f->AsDateTime());
                break;
            default:
                break;
            }
        } catch (const Exception &) {
            // A value the format cannot take keeps its display text.
        }
    }
    // Masked last, so that a formatted text is covered as well as a plain one. CellText and
    // PaintCell both come through here.
    if (IsProtectedFieldName(f->FieldName()))
        text = MaskProtectedText(text);
    return text;
}

QString TCustomPowerDBGrid::MaskProtectedText(const QString &text)
{
    // The length stays: a text of four characters becomes four asterisks and an empty one stays
    // empty. Masking a masked text changes nothing, which lets PaintCell apply it again after a
    // handler has run.
    return QString(text.size(), u'*');
}

// ----------------------------------------------------------- protected data

void TCustomPowerDBGrid::buildProtectedFields() const
{
    auto *cache = dynamic_cast<TDBCache *>(GetGridCache());
    // Returns without setting protectedFieldsBuilt_ while the cache is closed or has no fields, so
    // the next question tries again. Nothing is remembered from the failed attempt.
    if (!cache || !cache->Active() || cache->FieldCount() == 0)
        return;
    protectedFields_.clear();
    for (int i = 0; i < cache->FieldCount(); ++i) {
        const QString name = cache->Fields()[i]->FieldName();
        const int bits = GetFieldProtectionCategories(cache, name);
        // Fields without a category are left out, and a lookup later gives 0 for them. The names
        // are stored in upper case and must be looked up the same way.
        if (bits > 0)
            protectedFields_.insert(name.toUpper(), quint32(bits));
    }
    hasRowCategoryField_ = cache->FindField(ProtectedCategoryFieldName) != nullptr;
    protectedFieldsBuilt_ = true;
}

bool TCustomPowerDBGrid::IsProtectedFieldName(const QString &fieldName) const
{
    // Three sets of bits must meet: those of the field, those of the grid and, if the cache has a
    // category field, those of the row. With field bits 6 and grid categories 3 the common part is
    // 2; a row value of 4 then leaves the field readable, a row value of 2 protects it. Without
    // the category field the first two decide.
    if (protectedCategories_ == 0)
        return false;
    if (!protectedFieldsBuilt_) {
        buildProtectedFields();
        if (!protectedFieldsBuilt_)
            return false;
    }
    const quint32 bits = protectedFields_.value(fieldName.toUpper(), 0);
    if ((bits & protectedCategories_) == 0)
        return false;
    if (!hasRowCategoryField_)
        return true;
    TDataSet *cache = GetGridCache();
    // The category is read from the record the cache presents at the moment, so the answer can
    // change from row to row. CellText and PaintCell therefore set the display position before
    // they ask.
    TField *row = cache ? cache->FindField(ProtectedCategoryFieldName) : nullptr;
    if (!row)
        return true;
    quint32 rowBits = 0;
    try {
        rowBits = quint32(row->AsInteger());
    } catch (const Exception &) {
        // A row category that cannot be read hides the field.
        return true;
    }
    return (bits & protectedCategories_ & rowBits) != 0;
}

bool TCustomPowerDBGrid::IsFieldProtected(TField *field) const
{
    return field && IsProtectedFieldName(field->FieldName());
}

// ----------------------------------------------------------------- drawing

void TCustomPowerDBGrid::SetImages(TSharedImageList *value)
{
    imageList_ = value;
    images_ = value;
    Invalidate();
}

TSharedImageList *TCustomPowerDBGrid::Images() const
{
    return images_ ? imageList_ : nullptr;
}

void TCustomPowerDBGrid::SetSortMarkedFields(const QStringList &value)
{
    sortMarkedFields_ = value;
    titles_->viewport()->update();
}

void TCustomPowerDBGrid::SetSortDirection(quint8 value)
{
    // Nonzero draws the gcSortUp image and zero gcSortDown, and the one value serves all the
    // fields in sortMarkedFields_.
    sortDirection_ = value;
    titles_->viewport()->update();
}

void TCustomPowerDBGrid::SetRowTypeAt(int dataRow, TGridRowType type)
{
    if (dataRow < 0)
        return;
    // The list grows as rows are reported, with grt_Normal in the gaps. PaintCell records the type
    // of each row it paints, so a row that has not been reported reads as normal.
    if (size_t(dataRow) >= rowTypes_.size())
        rowTypes_.resize(size_t(dataRow) + 1, grt_Normal);
    rowTypes_[size_t(dataRow)] = type;
}

TGridRowType TCustomPowerDBGrid::GetRowTypeAt(int dataRow) const
{
    return dataRow >= 0 && size_t(dataRow) < rowTypes_.size() ? rowTypes_[size_t(dataRow)] : grt_Normal;
}

void TCustomPowerDBGrid::RedrawSelectedCell()
{
    const QModelIndex c = currentIndex();
    if (c.isValid())
        viewport()->update(visualRect(c));
}

void TCustomPowerDBGrid::InvalidateIndicator()
{
    if (HasOption(dgIndicator))
        indicator_->viewport()->update();
}

int TCustomPowerDBGrid::GetColumnLeft(int n) const
{
    int left = 0;
    for (int g = 0; g < n + fixedCols_; ++g) {
        // Counts grid columns, of which the indicator is the first when it is shown, and gives
        // each its width plus one pixel for the line. With the indicator on, fixedCols_ 1 and
        // widths 50 and 80, column 2 starts at 12 + 51 + 81 = 144 and column 0 at 12.
        const int c = g - indicatorOffset_;
        const int w = c < 0 ? 11 : c < columns_->Count() ? columns_->Items(c)->Width() : 0;
        left += w + 1;
    }
    return left;
}

bool TCustomPowerDBGrid::HighlightCell(int dataCol, int dataRow, TGridDrawState state)
{
    Q_UNUSED(dataCol);
    Q_UNUSED(dataRow);
    // The bookmark list is asked about the current row, which means the row at the display
    // position; the caller has to set that first, as PaintCell does. A bookmarked row is
    // highlighted whether or not the grid has the focus.
    if (HasOption(dgMultiSelect) && dataLink_->Active() && bookmarks_->Count() > 0 &&
        bookmarks_->CurrentRowSelected())
        return true;
    // Outside the bookmarks a selected cell is highlighted with the focus, or without it under
    // dgAlwaysShowSelection. During an update only a row-select grid keeps the highlight.
    return (state & gdSelected) && (HasOption(dgAlwaysShowSelection) || hasFocus()) &&
           (updateLock_ == 0 || HasOption(dgRowSelect));
}

void TCustomPowerDBGrid::preparePaint(PaintState &ps) const
{
    // Collects what is the same for all the cells of one paint, so that fonts, metrics and colours
    // are not worked out again for each cell. It has to be taken anew for each paint, since
    // nothing here follows later changes.
    ps.columns.clear();
    ps.columns.reserve(size_t(columns_->Count()));
    for (int i = 0; i < columns_->Count(); ++i) {
        TColumn *c = columns_->Items(i);
        const TGridFont f = c->Font();
        PaintColumn pc;
        pc.font = f.Font;
        pc.ascent = QFontMetrics(f.Font).ascent();
        pc.back = TColorToQColor(c->Color());
        pc.fore = TColorToQColor(f.Color);
        pc.align = dbgrid_cpp::horizontal(c->Alignment());
        ps.columns.push_back(pc);
    }
    ps.cursorRow = cursorRow();
    ps.currentColumn = currentIndex().column();
    ps.showSelection = hasFocus() || HasOption(dgAlwaysShowSelection);
    // Silver lines would vanish on a silver grid, so gray is used there.
    ps.line = TColorToQColor(color_ == clSilver ? clGray : clSilver);
    ps.rowColorField.clear();
    TDataSet *ds = DataSet();
    ps.controlsDisabled = ds && ds->ControlsDisabled();
    // The colour of a row is applied by the operator, so the field is not looked for without one.
    // The first field whose name starts with the prefix is taken.
    if (ds && GridOperator())
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields()[i]->FieldName().startsWith(RowColorFieldPrefix)) {
                ps.rowColorField = ds->Fields()[i]->FieldName();
                break;
            }
    QWidget *w = window();
    // The dotted rectangle is for grids that select single cells, draw their own text and are not
    // being updated, and only while the grid is the focus widget of its window.
    ps.focusRect = DefaultDrawing && !HasOption(dgRowSelect) && updateLock_ == 0 &&
                   (HasOption(dgAlwaysShowSelection) || hasFocus()) && (!w || w->focusWidget() == this);
    ps.valid = true;
}

void TCustomPowerDBGrid::DefaultDrawColumnCell(QPainter *painter, const QRect &rect, int dataCol, TColumn *column,
                                               TGridDrawState state)
{
    Q_UNUSED(dataCol);
    Q_UNUSED(state);
    QString text;
    // PaintCell leaves a text changed by the operator or by OnGetCellParams here, so a handler
    // that calls this method draws the changed text and not the field's. The override counts even
    // when it is empty.
    if (hasCellTextOverride_)
        text = cellTextOverride_;
    else if (column)
        text = ColumnDisplayText(column);
    if (text.isEmpty())
        return;
    const Qt::Alignment align = dbgrid_cpp::horizontal(column ? column->Alignment() : taLeftJustify);
    const QFont font = painter->font();
    if (linesInRow_ == 1) {
        // One line: at its base line, clipped to the cell.
        const QFontMetrics fm(font);
        const int w = fm.horizontalAdvance(text);
        // Two pixels are kept on the left and three on the right. In a cell from 0 with width 100
        // a text of 40 pixels starts at 2 when aligned left, at 99 + 1 - 40 - 3 = 57 when aligned
        // right and at 50 - 20 = 30 when centred.
        int x = rect.left() + 2;
        if (align == Qt::AlignRight)
            x = rect.right() + 1 - w - 3;
        else if (align == Qt::AlignHCenter)
            x = rect.left() + rect.width() / 2 - w / 2;
        painter->save();
        painter->setClipRect(rect, Qt::IntersectClip);
        painter->drawText(QPoint(x, rect.top() + 2 + fm.ascent()), text);
        painter->restore();
    } else {
        // Several lines are wrapped inside the cell less two pixels at the left and top and one at
        // the right and bottom; what does not fit is cut by the clip.
        const QRect area(rect.left() + 2, rect.top() + 2, rect.width() - 2 - 1, rect.height() - 2 - 1);
        painter->save();
        painter->setClipRect(rect, Qt::IntersectClip);
        painter->drawText(area, int(align | Qt::AlignTop) | Qt::TextWordWrap | Qt::TextExpandTabs, text);
        painter->restore();
    }
}

void TCustomPowerDBGrid::paintImage(QPainter *painter, const QRect &cell, const QImage &image, TAlignment align,
                                    int inset) const
{
    if (image.isNull())
        return;
    // The left position is the fallback for an image wider than the room: the other alignments
    // apply only if they move it further right. With width 40, an image of 16 and inset 2, right
    // gives 40 - 16 - 2 = 22 and centre gives 2 + (40 - 4 - 16) / 2 = 12.
    int x = cell.left() + inset;
    if (align == taRightJustify) {
        const int r = cell.right() + 1 - image.width() - inset;
        if (r > x)
            x = r;
    } else if (align == taCenter) {
        const int d = (cell.width() - 2 * inset - image.width()) / 2;
        if (d > 0)
            x = cell.left() + inset + d;
    }
    const int y = (cell.top() + cell.bottom() + 1 - image.height()) / 2;
    painter->drawImage(QPoint(x, y), image);
}

void TCustomPowerDBGrid::paintGroupHeaderCell(QPainter *painter, const QRect &cell, int col, QColor fore,
                                              QColor back, const QString &text)
{
    // The header text runs across the row: every cell paints its slice of
    // it, from the group column's left plus 10.
    painter->save();
    painter->setClipRect(cell, Qt::IntersectClip);
    painter->fillRect(cell, back);
    QFont bold = font();
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(fore);
    // The start of the text is counted from the first column and not from the cell, so each cell
    // of the row draws the same string at the same place and its clip keeps one slice. Taking the
    // cell's own left here would repeat the text in each column.
    const int rowLeft = columnViewportPosition(0);
    const int x = rowLeft + GetColumnLeft(std::max(0, GroupColumn)) + 10;
    const QFontMetrics fm(bold);
    const int y = cell.top() + (cell.height() - fm.height()) / 2 + fm.ascent();
    painter->drawText(QPoint(x, y), text);
    painter->restore();
    TBaseGridOperator *op = GridOperator();
    // The sign belongs to one cell of the row and is drawn after the clip is restored, so a sign
    // larger than the text is not cut. Outside the first column the box starts three pixels
    // further right.
    if (col == GroupColumn && op && op->IsGroupTree()) {
        QFont signFont = font();
        signFont.setPointSizeF(signFont.pointSizeF() + 2);
        signFont.setBold(true);
        painter->save();
        painter->setFont(signFont);
        painter->setPen(fore);
        const QRect box(cell.left() + (GroupColumn > 0 ? 3 : 0), cell.top(), 16, cell.height());
        painter->drawText(box, Qt::AlignCenter | Qt::TextDontClip,
                          op->IsGroupExpanded(0) ? QStringLiteral("-") : QStringLiteral("+"));
        painter->restore();
    }
}

void TCustomPowerDBGrid::paintTotalCell(QPainter *painter, const QRect &cell, const QColor &fore,
                                        const QColor &back, const QString &text)
{
    painter->fillRect(cell, back);
    // Takes the painter's font and makes it bold, so PaintCell has to set the column's font before
    // it calls. Totals are aligned right, three pixels from the edge, whatever the column's
    // alignment.
    QFont bold = painter->font();
    bold.setBold(true);
    painter->save();
    painter->setClipRect(cell, Qt::IntersectClip);
    painter->setFont(bold);
    painter->setPen(fore);
    painter->drawText(cell.adjusted(0, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

void TCustomPowerDBGrid::PaintCell(QPainter *painter, const QStyleOptionViewItem &option, int dataRow, int col)
{
    if (col < 0 || col >= columns_->Count())
        return;
    // During a paint event the shared snapshot is used. A call from elsewhere, or for a column
    // added since the snapshot, takes its own, so the index into ps.columns is valid in both
    // cases.
    PaintState local;
    if (!paintState_.valid || size_t(col) >= paintState_.columns.size())
        preparePaint(local);
    const PaintState &ps = paintState_.valid && size_t(col) < paintState_.columns.size() ? paintState_ : local;
    const PaintColumn &pc = ps.columns[size_t(col)];
    TColumn *column = columns_->Items(col);
    const QRect r = option.rect;
    const int vLine = HasOption(dgColLines) ? 1 : 0, hLine = HasOption(dgRowLines) ? 1 : 0;
    // The last pixels at the right and bottom belong to the lines. Contents are painted into cell
    // and the lines into r, so a fill does not wipe the lines away.
    const QRect cell = r.adjusted(0, 0, -vLine, -hLine);
    TGridDrawState state = 0;
    // Without row selection the selected state counts only in the current column.
    if ((option.state & QStyle::State_Selected) && (HasOption(dgRowSelect) || col == ps.currentColumn))
        state |= gdSelected;
    if (dataRow == ps.cursorRow && col == ps.currentColumn)
        state |= gdFocused;
    hasCellTextOverride_ = false;
    cellTextOverride_.clear();
    TDataSet *ds = DataSet();
    TGridRowType rowType = grt_Normal;
    // The lambda sees rowType by reference, so the final call uses the type found further down,
    // while the early call for a closed link still sees a normal row.
    auto lines = [&] {
        if (!vLine && !hLine)
            return;
        painter->setPen(ps.line);
        // A group header reads as one wide cell: only the line after the
        // last column.
        if (rowType == grt_GroupHeader) {
            if (vLine && col == columns_->Count() - 1)
                painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
            return;
        }
        if (vLine)
            painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
        if (hLine)
            painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    };
    if (!dataLink_->Active() || !ds) {
        painter->fillRect(cell, pc.back);
        lines();
        return;
    }
    // The cell reads the row's buffered record.
    ds->setDisplayPosition(recordOfRow(dataRow));
    // The guard also drops the text override, which would otherwise be drawn by a later
    // DefaultDrawColumnCell call made for another cell.
    const auto restore = OnScopeExit([&] {
        ds->setDisplayPosition(-1);
        hasCellTextOverride_ = false;
    });
    QString text = ColumnDisplayText(column);
    const bool isProtected = column->Field() && IsProtectedFieldName(column->Field()->FieldName());
    TColor fontColor = column->Font().Color, back = column->Color();
    const bool current = dataRow == ps.cursorRow;
    const bool highlight = HighlightCell(col, dataRow, state);
    const bool activeRowColor = DrawBackGround || CurrentRowHighlightEnabled();
    // The selection colour wins over the colour of the current row. Between the two row colours,
    // the one set with DrawBackGround goes before the general highlight colour.
    if (highlight) {
        back = clHighlight;
        fontColor = clHighlightText;
    } else if (activeRowColor && current) {
        back = DrawBackGround ? BackGroundColor : CurrentRowHighlightColor();
    }
    TBaseGridOperator *op = GridOperator();
    rowType = op ? op->GetRowType(-1) : grt_Normal;
    SetRowTypeAt(dataRow, rowType);
    // In a group header the marker cell takes the path of the ordinary cells, so that it gets a
    // check image, there for the state of the whole group, instead of a slice of the header text.
    const bool markerOfHeader =
        rowType == grt_GroupHeader && op && op->GroupMarksEnabled() && column->ExtraType() == ceMarker;
    const bool isUnitColor = CurrentRowHighlightEnabled() && back == CurrentRowHighlightColor();
    // Types beyond grt_Total are painted like normal rows; just group headers and totals go to the
    // other branch.
    if (rowType == grt_Normal || rowType > grt_Total || markerOfHeader) {
        const TColor startBack = back;
        bool textChanged = false;
        if (op && !markerOfHeader) {
            bool header = false;
            QString t = text;
            // The operator may change the text and both colours in place. It sees the display
            // text, which for a protected field is already masked.
            op->GetCellParams(column->FieldID(), isUnitColor, header, t, back, fontColor);
            if (t != text) {
                // The operator's text (a lookup's caption) of a protected
                // field stays masked as well.
                text = isProtected ? MaskProtectedText(t) : t;
                textChanged = true;
                // This changes the column itself and not just this cell, so it also holds for the
                // rows painted afterwards. DefaultDrawColumnCell reads the alignment from the
                // column and follows at once.
                if (column->Alignment() != taLeftJustify)
                    column->SetAlignment(taLeftJustify);
            }
        }
        // The handler runs after the operator and so has the last word on text and colours. It is
        // left out while the data set's controls are disabled. A text it gives for a protected
        // field is masked again before it is kept.
        if (OnGetCellParams && !ps.controlsDisabled) {
            QString t = text;
            OnGetCellParams(this, column->FieldID(), fontColor, back, t, CellParamsCurrentRow ? current : highlight);
            if (isProtected)
                t = MaskProtectedText(t);
            cellTextOverride_ = t;
            hasCellTextOverride_ = true;
            text = t;
        } else if (textChanged) {
            cellTextOverride_ = text;
            hasCellTextOverride_ = true;
        }
        if (!ps.rowColorField.isEmpty() && op) {
            op->ApplyRowColor(ps.rowColorField, current, back, fontColor);
        } else if (!current && back == startBack && !markedKeys_.isEmpty()) {
            // Reached only for rows other than the current one whose background neither the
            // operator nor the handler has changed since startBack. The key is read as display
            // text because ToggleColumnCell stores the marks in that form.
            TColumn *marker = markerColumn_;
            for (int i = 0; !marker && i < columns_->Count(); ++i)
                if (columns_->Items(i)->ExtraType() == ceMarker)
                    marker = columns_->Items(i);
            TField *key = marker ? ds->FindField(marker->FieldName()) : nullptr;
            if (key && IsKeyMarked(key->DisplayText()))
                back = MarkedRowColor;
        }
        const QColor qBack = TColorToQColor(back), qFore = TColorToQColor(fontColor);
        painter->setFont(pc.font);
        painter->setPen(qFore);
        switch (column->ExtraType()) {
        case ceNormal: {
            TField *f = column->Field();
            // A field of this prefix holds a list of colour numbers and is shown as stripes
            // instead of text. A null or blank value is painted as an ordinary cell.
            const bool stripes = column->FieldID().startsWith(CellColorFieldPrefix) && f && !f->IsNull() &&
                                 (f->DataType() == ftString || f->DataType() == ftSmallint ||
                                  f->DataType() == ftInteger) &&
                                 !f->AsString().trimmed().isEmpty();
            if (stripes) {
                const QStringList items = f->AsString().split(u',');
                // The last stripe takes what rounding leaves over: three colours in 100 pixels
                // give 33, 33 and 34. An item that is not a number becomes white, so the other
                // stripes keep their places.
                const int w = int(std::nearbyint(double(cell.width()) / items.size()));
                for (int i = 0; i < items.size(); ++i) {
                    bool ok = false;
                    const qlonglong v = items[i].trimmed().toLongLong(&ok);
                    const QRect stripe(cell.left() + i * w, cell.top(), i == items.size() - 1 ? cell.width() - i * w : w,
                                       cell.height());
                    painter->fillRect(stripe.intersected(cell), TColorToQColor(ok ? TColor(v) : clWhite));
                }
                break;
            }
            painter->fillRect(cell, qBack);
            if (DefaultDrawing)
                DefaultDrawColumnCell(painter, cell, col, column, state);
            // The handlers run after the default drawing and paint over it. OnDrawDataCell is
            // called only while the columns come from the fields, OnDrawColumnCell in both states.
            if (columns_->State() == csDefault && OnDrawDataCell)
                OnDrawDataCell(this, painter, cell, f, state);
            if (OnDrawColumnCell)
                OnDrawColumnCell(this, painter, cell, col, column, state);
            break;
        }
        case ceMarker: {
            painter->fillRect(cell, qBack);
            TField *f = column->Field();
            // For a group header the operator answers for the group; the check images are the same
            // as for a single record.
            const bool marked = markerOfHeader ? op->IsGroupMarked() : f && IsKeyMarked(f->DisplayText());
            paintImage(painter, cell, GridCheckImages().at(marked ? gcMarked : gcUnmarked), column->Alignment(), 2);
            break;
        }
        case ceCheckBox: {
            painter->fillRect(cell, qBack);
            TField *f = ds->FindField(column->FieldName());
            paintImage(painter, cell, GridCheckImages().at(f && GetCheckBoxValue(f) ? gcChecked : gcUnchecked),
                       column->Alignment(), 2);
            break;
        }
        case ceImage: {
            TSharedImageList *images = Images();
            // Without images the cell is left before the fill, so nothing but its lines is
            // painted.
            if (!images || images->Count() == 0)
                break;
            painter->fillRect(cell, qBack);
            bool ok = false;
            // The text of the cell is the image number. A text that is no number, a masked one
            // included, becomes -1, which draws nothing unless OnGetImageIndex supplies an index
            // of its own.
            int index = text.trimmed().toInt(&ok);
            if (!ok)
                index = -1;
            if (OnGetImageIndex)
                OnGetImageIndex(this, column->FieldID(), index);
            if (index >= 0 && index < images->Count()) {
                const QImage image = images->Image(index);
                const QRect target = FitPictureRect(cell, image.size(), false);
                painter->save();
                painter->setClipRect(cell, Qt::IntersectClip);
                painter->setRenderHint(QPainter::SmoothPixmapTransform);
                painter->drawImage(target, image);
                painter->restore();
            }
            break;
        }
        case ceButton:
            painter->fillRect(cell, qBack);
            // Here the handler replaces the default drawing, unlike in ordinary cells, where it is
            // added on top.
            if (OnDrawColumnCell)
                OnDrawColumnCell(this, painter, cell, col, column, state);
            else
                DefaultDrawColumnCell(painter, cell, col, column, state);
            break;
        case ceLang:
            // Painted by nothing here.
            break;
        }
        // Drawn after the contents so that they do not cover it. The rectangle is one pixel
        // smaller because drawRect with a one-pixel pen reaches one pixel beyond the given width
        // and height.
        if (ps.focusRect && (state & gdSelected) && (state & gdFocused)) {
            painter->save();
            painter->setPen(QPen(qFore, 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(cell.adjusted(0, 0, -1, -1));
            painter->restore();
        }
    } else {
        // op needs no test in this branch, because a row type other than normal can come only from
        // an operator. On the current row the highlight colour replaces the selection colour
        // chosen above, and the operator may still change it.
        if (activeRowColor && current)
            back = CurrentRowHighlightColor();
        bool header = false;
        QString t = text;
        op->GetCellParams(column->FieldID(), CurrentRowHighlightEnabled() && back == CurrentRowHighlightColor(), header,
                          t, back, fontColor);
        painter->setFont(pc.font);
        if (rowType == grt_GroupHeader)
            // The header covers the lines inside the row too.
            paintGroupHeaderCell(painter, r.adjusted(0, 0, col == columns_->Count() - 1 ? -vLine : 0, 0), col,
                                 TColorToQColor(fontColor), TColorToQColor(back), t);
        else
            paintTotalCell(painter, cell, TColorToQColor(fontColor), TColorToQColor(back), t);
    }
    // Comes after the contents, when rowType is known: in a group header the lines between the
    // cells are left out and the text runs on.
    lines();
}

// ------------------------------------------------------------- view button

void TCustomPowerDBGrid::queueViewButtonUpdate()
{
    // Several requests before the event loop runs become one update. It is queued because the
    // callers are in the middle of painting or scrolling, which is no time to move or show a child
    // widget.
    if (viewButtonQueued_ || destroying_)
        return;
    viewButtonQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the update, so a paint caused by moving the panel can ask for another
            // one. As the grid is the context of the queued call, Qt drops the call if the grid is
            // gone by then.
            viewButtonQueued_ = false;
            updateViewButton();
        },
        Qt::QueuedConnection);
}

void TCustomPowerDBGrid::updateViewButton()
{
    if (destroying_)
        return;
    const QModelIndex cur = currentIndex();
    bool show = false;
    QRect cell;
    if (cur.isValid() && dataLink_->Active() && cur.column() < columns_->Count()) {
        TColumn *c = columns_->Items(cur.column());
        // The panel is 18 pixels wide, so a narrower column shows no button.
        if (c->ExtraType() == ceButton && c->Width() > 17) {
            cell = visualRect(cur);
            if (cell.isValid() && viewport()->rect().intersects(cell)) {
                bool hide = false;
                if (OnDrawViewButton)
                    OnDrawViewButton(c, viewButton_, hide);
                show = !hide;
                if (show) {
                    const int vLine = HasOption(dgColLines) ? 1 : 0;
                    // The button sits at the end away from the text: at the left for a
                    // right-aligned column, otherwise at the right, inside the line. With the
                    // cell's right edge at 199 and column lines on, x is 200 - 1 - 18 = 181.
                    const int x = c->Alignment() == taRightJustify ? cell.left()
                                                                    : cell.right() + 1 - vLine - viewPanel_->width();
                    const QPoint at(x, cell.top());
                    // Each paint queues an update, so the panel is touched only when its place or
                    // visibility has really changed.
                    if (viewPanel_->pos() != at)
                        viewPanel_->move(at);
                    viewButtonRow_ = cur.row();
                }
            }
        }
    }
    if (show != viewPanel_->isVisible())
        viewPanel_->setVisible(show);
    // viewButtonRow_ names a row just as long as the button is shown.
    if (!show)
        viewButtonRow_ = -1;
}

// --------------------------------------------------------- titles, indicator

void TCustomPowerDBGrid::paintSortMark(QPainter *painter, const QRect &rect, int inset) const
{
    const QImage &image = GridCheckImages().at(sortDirection_ ? gcSortUp : gcSortDown);
    // The mark sits at the right, inset from the edge; in a title narrower than the image it
    // starts at the left edge and is clipped.
    const int left = std::max(rect.left(), rect.right() + 1 - image.width() - inset);
    const QRect mark(left, (rect.top() + rect.bottom() + 1 - image.height()) / 2, image.width(), image.height());
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->drawImage(mark.topLeft(), image);
    painter->restore();
}

namespace dbgrid_cpp {

void raisedEdge(QPainter *painter, const QRect &r)
{
    painter->save();
    // White goes first, so the gray lines drawn after it own the shared corners at the bottom left
    // and top right.
    painter->setPen(QColor(Qt::white));
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.topLeft(), r.bottomLeft());
    painter->setPen(QColor(0x80, 0x80, 0x80));
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
}

} // namespace dbgrid_cpp

void TCustomPowerDBGrid::PaintTitle(QPainter *painter, const QRect &rect, int col) const
{
    TColumn *c = columns_->Items(col);
    painter->save();
    const auto done = OnScopeExit([&] { painter->restore(); });
    const int vLine = HasOption(dgColLines) ? 1 : 0, hLine = HasOption(dgRowLines) ? 1 : 0;
    const QRect cell = rect.adjusted(0, 0, -vLine, -hLine);
    // A handler for the titles switches the tree's painting off. A column without a node in the
    // tree falls through to the plain title below.
    if (IsTitleTreeActive() && !OnDrawTitle) {
        if (TTitleNode *node = titleTree_->FindByName(c->FieldID())) {
            // Must run before the line is drawn, since it stores the rectangles of the leaf and
            // its parents that the line's upper end is taken from. A parent that ends with this
            // column lets the line start at its top; one that goes on to the right keeps it short.
            paintTitleNode(painter, node, cell, col);
            // The column's line runs up through the spans that end here.
            int top = node->Rect.top();
            for (TTitleNode *a = node->Parent(); a; a = a->Parent())
                if (a->Rect.right() <= cell.right())
                    top = a->Rect.top();
            painter->setPen(Qt::black);
            if (vLine)
                painter->drawLine(rect.right(), top, rect.right(), rect.bottom());
            return;
        }
    }
    const QColor titleBack = TColorToQColor(c->Title()->Color());
    painter->fillRect(cell, titleBack);
    painter->setPen(Qt::black);
    if (vLine)
        painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    if (hLine)
        painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    // Fixed cells: 1 pixel in, inset 1, a raised edge.
    const QRect inner = cell.adjusted(1, 1, -1, -1);
    constexpr int inset = 1;
    if (OnDrawTitle) {
        // The handler gets a copy of the inner rectangle and the grid column, which counts the
        // indicator: with the indicator on, the first data column is 1.
        QRect r = inner;
        OnDrawTitle(const_cast<TCustomPowerDBGrid *>(this), col + indicatorOffset_, painter, r);
    } else {
        const TGridFont font = c->Title()->Font();
        painter->setFont(font.Font);
        painter->setPen(TColorToQColor(font.Color));
        const int textHeight = GridTextHeight(font.Font);
        // A single line is centred: 20 pixels inside and a text of 13 give (20 - 13 - 1) / 2 = 3.
        // A title too low for that, or one of several lines, starts at the inset so that its
        // beginning stays readable.
        int dy = (inner.height() - textHeight - inset) / 2;
        if (dy < inset || linesInHeader_ != 1)
            dy = inset;
        const Qt::Alignment h = dbgrid_cpp::horizontal(c->Title()->Alignment());
        const QRect text = inner.adjusted(inset + 1, dy, -inset, 0);
        painter->setClipRect(inner, Qt::IntersectClip);
        painter->drawText(text, int(h | Qt::AlignTop) | (linesInHeader_ != 1 ? Qt::TextWordWrap : Qt::TextSingleLine),
                          c->Title()->Caption());
        if (sortMarkedFields_.contains(c->FieldName(), Qt::CaseInsensitive)) {
            const QImage &image = GridCheckImages().at(sortDirection_ ? gcSortUp : gcSortDown);
            const QRect mark(std::max(inner.left(), inner.right() + 1 - image.width() - inset), inner.top(),
                             image.width(), inner.height());
            // Clears the strip under the mark first, because a long caption may already have been
            // drawn there.
            painter->fillRect(mark.intersected(inner), titleBack);
            paintSortMark(painter, inner, inset);
        }
        // The clip was the inner rectangle, and the raised edge runs one pixel outside it.
        painter->setClipping(false);
    }
    dbgrid_cpp::raisedEdge(painter, cell);
}

void TCustomPowerDBGrid::PaintIndicator(QPainter *painter, const QRect &rect, int dataRow) const
{
    const int hLine = HasOption(dgRowLines) ? 1 : 0, vLine = HasOption(dgColLines) ? 1 : 0;
    const QRect cell = rect.adjusted(0, 0, -vLine, -hLine);
    painter->fillRect(cell, TColorToQColor(fixedColor_));
    painter->setPen(Qt::black);
    if (hLine)
        painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    if (vLine)
        painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    dbgrid_cpp::raisedEdge(painter, cell);
    TDataSet *ds = DataSet();
    if (!ds || !dataLink_->Active())
        return;
    const bool current = cursorRow() == dataRow;
    bool selected = false;
    // The bookmark list reads the record at the display position, so the position is set for the
    // question and put back directly after it. With no bookmarks the detour is saved.
    if (bookmarks_->Count() > 0) {
        ds->setDisplayPosition(recordOfRow(dataRow));
        selected = bookmarks_->CurrentRowSelected();
        ds->setDisplayPosition(-1);
    }
    if (!current && !selected)
        return;
    int image = giArrow;
    switch (ds->State()) {
    case dsBrowse:
        // In browsing, a row that is both current and selected has an image of its own; a row that
        // is only one of the two gets the arrow or the selected sign. States without a case here
        // keep the arrow.
        image = current ? (selected ? giSelectedCurrent : giArrow) : giSelected;
        break;
    case dsEdit:
        image = giEdit;
        break;
    case dsInsert:
        image = giInsert;
        break;
    default:
        break;
    }
    const QImage &img = GridIndicatorImages().at(image);
    const QRect inner = cell.adjusted(1, 1, -1, -1);
    // In a row pulled higher than the default the image is centred in the first default height, so
    // it stays beside the first line of the text.
    const int rowHeight = std::min(inner.height(), defaultRowHeight_);
    painter->drawImage(QPoint(inner.right() + 1 - img.width() - 1, inner.top() + (rowHeight - img.height()) / 2), img);
}

// -------------------------------------------------------------- title tree

void TCustomPowerDBGrid::SetTitleTree(const QStringList &lines)
{
    if (!titleTree_)
        titleTree_ = std::make_unique<TTitleNodes>();
    QStringList copy = lines;
    titleTree_->SetTitleTree(copy);
    // The tree changes the layout only while it is in use; otherwise it is kept for
    // SetUseTitleTree, which lays the grid out when it is switched on.
    if (useTitleTree_)
        LayoutChanged();
    titles_->viewport()->update();
}

void TCustomPowerDBGrid::SetUseTitleTree(bool on)
{
    if (on == useTitleTree_)
        return;
    useTitleTree_ = on;
    LayoutChanged();
}

bool TCustomPowerDBGrid::IsTitleTreeActive() const
{
    return titleTree_ && titleTree_->Count() > 0 && useTitleTree_;
}

QString TCustomPowerDBGrid::GetColumnTitlePath(TColumn *column) const
{
    if (!column)
        return QString();
    if (IsTitleTreeActive())
        if (TTitleNode *node = titleTree_->FindByName(column->FieldName()))
            return titleTree_->PathOf(node);
    return column->Title()->Caption();
}

void TCustomPowerDBGrid::orderColumnsByTitleTree()
{
    const int n = columns_->Count();
    // A single column without a field name is the placeholder of an empty grid and has nothing to
    // be ordered by.
    if (n == 0 || (n == 1 && columns_->Items(0)->FieldName().isEmpty()))
        return;
    TTitleNodes *tree = titleTree_.get();
    // The marker column's nodes come first, so that it keeps its place in
    // front of the tree's columns.
    if (DataSet()) {
        for (int i = 0; i < n; ++i) {
            TColumn *c = columns_->Items(i);
            if (c->ExtraType() != ceMarker)
                continue;
            TTitleNode *top = tree->FindByName(c->FieldName());
            if (!top) {
                TTitleNode *byId = tree->FindByName(c->FieldID());
                top = tree->Add(nullptr, byId ? byId->Caption : c->Title()->Caption(), c->FieldName());
            }
            // The node of the field name goes to the front first and the node of the field ID
            // after it, so the ID's node ends up first. The walk below finds columns by ID, which
            // is how the marker column reaches index 0.
            tree->Move(top->Index(), 0);
            TTitleNode *own = tree->FindByName(c->FieldID());
            if (!own)
                own = tree->Add(nullptr, c->FieldID(), c->FieldID());
            own->Caption = c->FieldID();
            tree->Move(own->Index(), 0);
            break;
        }
    }
    QList<TColumn *> order;
    tree->WalkDepthFirst([&](TTitleNode *node) {
        if (node->HasChildren())
            return;
        TColumn *c = columns_->FindColumnByFieldID(node->Name);
        // Leaves without a column and repeated ones are passed over. With columns A, B, C, D and
        // leaves C, A the order becomes C, A, B, D: each move fills the next place from the left,
        // and columns unknown to the tree stay behind in their old order.
        if (c && !order.contains(c) && order.size() < n)
            order << c;
    });
    for (int i = 0; i < order.size(); ++i)
        columns_->Move(columns_->IndexOf(order[i]), i);
}

TTitleNodes::TLineMeasure TCustomPowerDBGrid::titleLineMeasure() const
{
    TTitleNodes::TLineMeasure m;
    // The font is copied into the measuring function, so captions are measured with the same font
    // as the line height even if titleFont_ changes. A leaf counts as shown when its field is
    // visible and a column has its ID.
    const QFont font = titleFont_;
    m.captionWidth = [font](const QString &text) { return QFontMetrics(font).horizontalAdvance(text); };
    m.lineHeight = GridTextHeight(font);
    m.leafShown = [this](const TTitleNode *node) {
        TDataSet *ds = DataSet();
        TField *f = ds ? ds->FindField(node->Name) : nullptr;
        return f && f->Visible() && columns_->FindColumnByFieldID(node->Name) != nullptr;
    };
    return m;
}

void TCustomPowerDBGrid::computeTitleTreeLines()
{
    // The list is kept for painting, where an entry tells how many lines, counted from the bottom
    // of the header, reach the top of a level. The last entry is therefore the height of the whole
    // header.
    headerLevelLines_ = titleTree_->LevelLines(titleLineMeasure());
    // A header of no line (no column shown yet) keeps one line.
    linesInHeader_ = std::max(1, headerLevelLines_.isEmpty() ? 1 : headerLevelLines_.last());
}

void TCustomPowerDBGrid::paintTitleNode(QPainter *painter, TTitleNode *leaf, const QRect &section, int col) const
{
    const int h0 = section.height();
    // The section's height is shared out among the header lines, so the tree fills it even when
    // SetTitleHeight has fixed the height. With 60 pixels, 3 lines and levelLines 1 and 3, a node
    // on the deepest level starts at 60 - 20 = 40, while its parent runs from 0 to 39.
    const double lineHeight = double(h0) / (linesInHeader_ > 0 ? linesInHeader_ : 1);
    const int maxLevel = titleTree_->MaxLevel();
    auto levelLines = [&](int k) {
        if (headerLevelLines_.isEmpty())
            return linesInHeader_;
        return headerLevelLines_.value(std::clamp(k, 0, int(headerLevelLines_.size()) - 1));
    };
    auto yOf = [&](double v) { return section.top() + int(std::nearbyint(v)); };
    TColumn *column = columns_->Items(col);
    const bool markerTitle = column->ExtraType() == ceMarker;
    const QColor titleBack = TColorToQColor(column->Title()->Color());
    const TGridFont font = column->Title()->Font();
    // Each section paints its leaf and all the parents above it, clipped to itself. A parent's
    // rectangle spans its columns, so the neighbouring sections each show a slice of one and the
    // same caption.
    for (TTitleNode *node = leaf; node; node = node->Parent()) {
        QRect r;
        const int top = yOf(h0 - levelLines(maxLevel - node->Level()) * lineHeight);
        // A leaf reaches down to the bottom of the header whatever its level, so a column without
        // deeper titles leaves no gap.
        if (!node->HasChildren()) {
            r = QRect(QPoint(section.left(), top), QPoint(section.right(), section.bottom()));
        } else {
            const int bottom = node->Level() >= maxLevel
                                   ? section.bottom()
                                   : yOf(h0 - levelLines(maxLevel - node->Level() - 1) * lineHeight) - 1;
            // From the first column below the node to the last one shown.
            int firstCol = -1, lastShown = -1;
            // The span ends at the last column of the node that is still in view, which brings the
            // centred caption nearer to the visible part. It relies on the columns of a node
            // standing side by side, as orderColumnsByTitleTree leaves them.
            const int viewWidth = titles_->viewport()->width();
            for (int i = 0; i < columns_->Count(); ++i) {
                TTitleNode *n = titleTree_->FindByName(columns_->Items(i)->FieldID());
                if (!n || !n->IsDescendantOf(node))
                    continue;
                if (firstCol < 0)
                    firstCol = i;
                const int x = titles_->sectionViewportPosition(i);
                if (x < viewWidth && x + titles_->sectionSize(i) > 0)
                    lastShown = i;
            }
            if (firstCol < 0)
                firstCol = col;
            if (lastShown < 0)
                lastShown = firstCol;
            const int left = titles_->sectionViewportPosition(firstCol);
            const int right = titles_->sectionViewportPosition(lastShown) + titles_->sectionSize(lastShown) - 1 -
                              (HasOption(dgColLines) ? 1 : 0);
            r = QRect(QPoint(left, top), QPoint(right, bottom));
        }
        // Kept for PaintTitle, which reads it right after this call to find where the column's
        // line begins.
        node->Rect = r;
        painter->save();
        // The clip is one pixel wider than the section when there are column lines, so a parent
        // that goes on to the right also covers the line between its columns.
        painter->setClipRect(section.adjusted(0, 0, HasOption(dgColLines) ? 1 : 0, 0), Qt::IntersectClip);
        painter->fillRect(r, titleBack);
        if (node->HasChildren() || !markerTitle) {
            painter->setFont(font.Font);
            painter->setPen(TColorToQColor(font.Color));
            const QString caption = node->ShownCaption();
            if (node->IsRotated()) {
                // Turned by 90 degrees, reading upwards, centred in the node.
                painter->save();
                // The origin moves to the node's centre before the turn, so the text box is laid
                // around zero with width and height exchanged: a node of 30 by 80 gives a box from
                // -40, -15 with 80 by 30.
                painter->translate(r.center().x() + 1, r.center().y() + 1);
                painter->rotate(-90);
                const QRect turned(-r.height() / 2, -r.width() / 2, r.height(), r.width());
                painter->drawText(turned, Qt::AlignCenter | Qt::TextSingleLine, caption);
                painter->restore();
            } else {
                painter->drawText(r.adjusted(2, 1, -2, -1), Qt::AlignCenter | Qt::TextWordWrap, caption);
            }
        }
        dbgrid_cpp::raisedEdge(painter, r);
        if (sortMarkedFields_.contains(node->Name, Qt::CaseInsensitive) && !node->Name.isEmpty()) {
            const QImage &image = GridCheckImages().at(sortDirection_ ? gcSortUp : gcSortDown);
            painter->fillRect(QRect(r.right() + 1 - image.width() - 1, r.top() + 2, image.width(), r.height() - 4),
                              titleBack);
            painter->drawImage(QPoint(r.right() + 1 - image.width() - 1, (r.top() + r.bottom() + 1 - image.height()) / 2),
                               image);
        }
        painter->setPen(Qt::black);
        painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        painter->restore();
    }
}

void TCustomPowerDBGrid::paintEvent(QPaintEvent *e)
{
    // While painting is locked the event is taken without drawing, and no update of the view
    // button is asked for.
    if (paintLock_ > 0)
        return;
    preparePaint(paintState_);
    // The snapshot holds for this one event. Left valid, it would give a later PaintCell call old
    // colours and an old cursor row.
    const auto done = OnScopeExit([&] { paintState_.valid = false; });
    QTableView::paintEvent(e);
    queueViewButtonUpdate();
}

void TCustomPowerDBGrid::scrollContentsBy(int dx, int dy)
{
    // The base class sets the header's offset as if scrolling began with the first column, so the
    // offset for frozen columns has to be set again after it.
    QTableView::scrollContentsBy(dx, dy);
    if (dx && scrollsPastFrozen())
        setFrozenOffset();
    queueViewButtonUpdate();
}

// ------------------------------------------------------------ frozen columns

void TCustomPowerDBGrid::SetFrozenColumns(int Count)
{
    Count = std::max(0, Count);
    if (Count == frozenColumns_)
        return;
    frozenColumns_ = Count;
    // Works out the range and offset of the scroll bar anew for the changed number of columns;
    // while nothing is frozen the base class's rule stands.
    updateGeometries();
    if (!scrollsPastFrozen() && horizontalScrollMode() == ScrollPerItem)
        // Back to the plain rule: the scroll value is the first column.
        titles_->setOffset(titles_->sectionPosition(titles_->logicalIndex(
            std::min(horizontalScrollBar()->value(), std::max(0, titles_->count() - 1)))));
    viewport()->update();
}

bool TCustomPowerDBGrid::scrollsPastFrozen() const
{
    // Freezing needs at least one column left to scroll and scrolling by whole columns. With as
    // many frozen columns as there are sections, the plain rule applies.
    return frozenColumns_ > 0 && frozenColumns_ < titles_->count() && horizontalScrollMode() == ScrollPerItem;
}

int TCustomPowerDBGrid::frozenWidth() const
{
    int w = 0;
    // Goes by visual place and passes over hidden sections, which take no room.
    for (int v = 0; v < frozenColumns_ && v < titles_->count(); ++v)
        if (!titles_->isSectionHidden(titles_->logicalIndex(v)))
            w += titles_->sectionSize(titles_->logicalIndex(v));
    return w;
}

void TCustomPowerDBGrid::updateGeometries()
{
    // The base class writes its own range into the scroll bar here, so the frozen range has to
    // follow it. The range goes before the offset, since setting it may change the value the
    // offset is made from.
    QTableView::updateGeometries();
    if (!scrollsPastFrozen())
        return;
    setFrozenRange();
    setFrozenOffset();
}

void TCustomPowerDBGrid::setFrozenRange()
{
    // As many of the last columns as fit beside the frozen part make one
    // page; the value counts the columns after the frozen ones scrolled off.
    const int count = titles_->count();
    // With one frozen column of 50, four more of 100 and a view of 300, the room is 250: two of
    // the last columns fit, so the page is 2 and the range runs from 0 to 4 - 2 = 2.
    const int room = viewport()->width() - frozenWidth();
    int inView = 0, scrolling = 0;
    for (int v = count - 1, width = 0; v >= frozenColumns_; --v) {
        const int logical = titles_->logicalIndex(v);
        if (titles_->isSectionHidden(logical))
            continue;
        ++scrolling;
        width += titles_->sectionSize(logical);
        if (width <= room)
            ++inView;
    }
    // At least one column counts as a page, so a last column wider than the room can still be
    // scrolled to.
    inView = std::max(inView, 1);
    QScrollBar *bar = horizontalScrollBar();
    bar->setRange(0, std::max(0, scrolling - inView));
    bar->setPageStep(inView);
    bar->setSingleStep(1);
}

void TCustomPowerDBGrid::setFrozenOffset()
{
    const int count = titles_->count();
    const int first = std::min(frozenColumns_ + horizontalScrollBar()->value(), count - 1);
    // The offset is the width of the columns scrolled off behind the frozen ones. With a frozen
    // column of 50, others of 100 and the value 2, it is 250 - 50 = 200, which puts the fourth
    // column at 50, directly beside the frozen part.
    const int offset = titles_->sectionPosition(titles_->logicalIndex(first)) -
                       titles_->sectionPosition(titles_->logicalIndex(frozenColumns_));
    if (titles_->offset() != offset) {
        titles_->setOffset(offset);
        viewport()->update();
    }
}

void TCustomPowerDBGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!scrollsPastFrozen() || !index.isValid()) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // The rows as the table view scrolls them; the columns past the frozen
    // ones so that the cell shows right of the frozen part.
    QScrollBar *bar = horizontalScrollBar();
    // Taken before the base class scrolls, because its call may also move the horizontal bar by a
    // rule that knows nothing of the frozen columns. The new value is worked out from this one.
    const int value = bar->value();
    QTableView::scrollTo(index, hint);
    const int v = titles_->visualIndex(index.column());
    int next = value;
    // A frozen column is in view already, so the old value is simply restored.
    if (v >= frozenColumns_) {
        const int first = frozenColumns_ + value;
        if (v < first) {
            next = v - frozenColumns_;
        } else {
            const int room = viewport()->width() - frozenWidth();
            // Walks left from the wanted column for as long as the columns fit, to find the
            // smallest scroll that shows it whole. With room 250, columns of 100, one frozen and
            // value 0, column 3 takes column 2 along but not column 1, so the value becomes 2 - 1
            // = 1.
            int start = v, width = titles_->sectionSize(index.column());
            while (start > first && width + titles_->sectionSize(titles_->logicalIndex(start - 1)) <= room) {
                --start;
                width += titles_->sectionSize(titles_->logicalIndex(start));
            }
            if (start > first)
                next = start - frozenColumns_;
        }
    }
    bar->setValue(std::min(next, bar->maximum()));
    // Called explicitly because setting an unchanged value sends no signal, while the base class
    // may have left another offset.
    setFrozenOffset();
}

// ------------------------------------------------------------ invalidation

void TCustomPowerDBGrid::Invalidate()
{
    if (paintLock_ > 0)
        return;
    viewport()->update();
    indicator_->viewport()->update();
    titles_->viewport()->update();
}

void TCustomPowerDBGrid::UpdateNow()
{
    if (paintLock_ > 0)
        return;
    // Paints at once instead of waiting for the event loop, and only the cells, not the headers.
    viewport()->repaint();
}

void TCustomPowerDBGrid::InvalidateRow()
{
    const int row = cursorRow();
    // The column -1 stands for the whole row, as it does in RecordChanged.
    if (row >= 0)
        model_->rowChanged(row, -1);
}

void TCustomPowerDBGrid::InvalidateAll()
{
    Invalidate();
}

int TCustomPowerDBGrid::BorderWidth() const
{
    return frameWidth();
}

int TCustomPowerDBGrid::ScrollBarWidth() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

// ---------------------------------------------------- data link notices

void TCustomPowerDBGrid::LinkActive(bool active)
{
    if (destroying_)
        return;
    // The bookmarks learn of the state first; then the layout makes the columns, the model takes
    // its rows, and last of all the cursor is placed. UpdateActive ignores a row the model does
    // not have yet, so it cannot go earlier.
    bookmarks_->SetLinkActive(active);
    LayoutChanged();
    model_->syncData(false);
    UpdateActive();
}

void TCustomPowerDBGrid::DataChanged()
{
    if (destroying_)
        return;
    model_->syncData(false);
    UpdateRowCount();
    UpdateActive();
    Invalidate();
}

void TCustomPowerDBGrid::EditingChanged()
{
    indicator_->viewport()->update();
}

void TCustomPowerDBGrid::RecordChanged(TField *field)
{
    const int row = cursorRow();
    // Without a field the whole record counts as changed. With one, each column that shows it is
    // refreshed, as several columns may share a field.
    if (!field) {
        model_->rowChanged(row, -1);
        return;
    }
    for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->Field() == field)
            model_->rowChanged(row, i);
}

bool TCustomPowerDBGrid::FocusField(TField *field)
{
    // The result is false whether or not a column was found.
    SelectField(field);
    return false;
}

void TCustomPowerDBGrid::Scroll(int distance)
{
    Q_UNUSED(distance);
    if (destroying_)
        return;
    // Rows the move read in (a data set read in packets) come in first.
    if (model_->sourceRowCount() != model_->rowCount())
        model_->syncData(false);
    // Comes after the rows have been taken in, because a cursor on a row beyond the model's count
    // would be passed over.
    UpdateActive();
    indicator_->viewport()->update();
    if (updateLock_ == 0 && paintLock_ == 0 && isVisible())
        viewport()->update();
}

int TCustomPowerDBGrid::VisibleDataRowCount() const
{
    // defaultRowHeight_ already contains one pixel for the line and a second one is added here,
    // just as for the section size in InternalLayout. A font of 13 pixels gives 17, so a row of
    // 18, and 200 pixels hold 11 rows. The answer is at least 1, even before the first layout.
    const int h = defaultRowHeight_ + (HasOption(dgRowLines) ? 1 : 0);
    return std::max(1, h > 0 ? viewport()->height() / h : 1);
}

void TCustomPowerDBGrid::UpdateRowCount()
{
    if (!dataLink_->Active())
        return;
    const int n = VisibleDataRowCount();
    // The buffer count is set only when it differs, which saves the link needless work on each
    // notice and resize.
    if (dataLink_->BufferCount() != n)
        dataLink_->SetBufferCount(n);
}

int TCustomPowerDBGrid::cursorRow() const
{
    TDataSet *ds = DataSet();
    if (!dataLink_->Active() || !ds)
        return -1;
    // A record being inserted has a row of its own, and while it exists the cursor is there. The
    // answer is -1 for a closed link or without a data set.
    const int inserted = ds->InsertPosition();
    return inserted >= 0 ? inserted : ds->viewPosition();
}

int TCustomPowerDBGrid::recordOfRow(int row) const
{
    // A record being inserted or appended has a row of its own: the rows
    // after it show the records one further up.
    TDataSet *ds = DataSet();
    const int inserted = ds ? ds->InsertPosition() : -1;
    // The result goes to setDisplayPosition, where -1 means the current record with its unsaved
    // values. While row 2 is being inserted, rows 0 and 1 read records 0 and 1, row 2 reads -1 and
    // row 3 reads record 2.
    if (inserted < 0)
        return ds && row == ds->viewPosition() ? -1 : row;
    return row == inserted ? -1 : row > inserted ? row - 1 : row;
}

void TCustomPowerDBGrid::UpdateActive()
{
    const int row = cursorRow();
    if (row < 0 || row >= model_->rowCount()) {
        // Without a cursor the current cell is cleared. A cursor beyond the model's rows leaves
        // the view as it is until the rows have come in.
        if (currentIndex().isValid() && row < 0) {
            // currentChanged sees the flag and leaves the data set alone, since this change of the
            // view only follows it.
            syncingCursor_ = true;
            const auto done = OnScopeExit([&] { syncingCursor_ = false; });
            selectionModel()->clear();
        }
        return;
    }
    if (currentIndex().row() != row)
        setCurrentRowIndex(row);
}

void TCustomPowerDBGrid::setCurrentRowIndex(int row)
{
    if (model_->columnCount() == 0)
        return;
    // The column stays where it is. Without a current cell the remembered one is used, and the
    // clamp covers the case that columns have gone since.
    int col = currentIndex().isValid() ? currentIndex().column() : selectedColumn_;
    col = std::clamp(col, 0, model_->columnCount() - 1);
    syncingCursor_ = true;
    const auto done = OnScopeExit([&] { syncingCursor_ = false; });
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    // Under row selection the flag extends the selection over the whole row; setting the current
    // index through the selection model does not do so by itself.
    if (HasOption(dgRowSelect))
        flags |= QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(model_->index(row, col), flags);
}

void TCustomPowerDBGrid::moveCursorToRow(int row)
{
    TDataSet *ds = DataSet();
    const int from = cursorRow();
    if (!ds || from < 0 || row == from)
        return;
    try {
        // The view has already moved and the data set follows by the difference: from row 3 to row
        // 7 it is MoveBy(4).
        ds->MoveBy(row - from);
    } catch (...) {
        // The data set refused to move: the view goes back to its record.
        setCurrentRowIndex(cursorRow());
        throw;
    }
    // The data set may stop elsewhere than asked, so the view goes to the record it really
    // reached.
    if (cursorRow() != row)
        setCurrentRowIndex(cursorRow());
}

void TCustomPowerDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    indicator_->viewport()->update();
    if (current.isValid() && current.column() != previous.column()) {
        // Stored before the handlers run, so they already find the new column. They are called for
        // changes that follow the data set too, and OnColExit only if there was a cell to leave.
        selectedColumn_ = current.column();
        if (previous.isValid() && OnColExit)
            OnColExit(this);
        if (OnColEnter)
            OnColEnter(this);
        if (hasFocus())
            NotifyParentFormControlState(this);
    }
    // Stops here for a move that came from the data set; otherwise the answer would be sent back
    // to it as a second move.
    if (syncingCursor_ || !current.isValid() || !dataLink_->Active())
        return;
    moveCursorToRow(current.row());
}

// ------------------------------------------------------------------ layout

bool TCustomPowerDBGrid::acquireLayoutLock()
{
    // Refuses while any update or layout is under way. LayoutChanged then does nothing by itself:
    // inside a layout lock the outermost EndLayout covers the change, whereas EndUpdate runs no
    // layout.
    const bool result = updateLock_ == 0 && layoutLock_ == 0;
    if (result)
        BeginLayout();
    return result;
}

void TCustomPowerDBGrid::LayoutChanged()
{
    if (acquireLayoutLock())
        EndLayout();
}

void TCustomPowerDBGrid::BeginUpdate()
{
    ++updateLock_;
}

void TCustomPowerDBGrid::EndUpdate()
{
    if (updateLock_ > 0)
        --updateLock_;
}

void TCustomPowerDBGrid::BeginLayout()
{
    BeginUpdate();
    // The columns are locked by the outermost call alone, which matches the single release when
    // the count falls from 1.
    if (layoutLock_ == 0)
        columns_->BeginUpdate();
    ++layoutLock_;
}

void TCustomPowerDBGrid::EndLayout()
{
    if (layoutLock_ <= 0)
        return;
    // The counters go down only after InternalLayout has finished, so requests for a layout that
    // it causes itself find the lock taken. As a scope guard it also releases them when the layout
    // throws.
    const auto unlock = OnScopeExit([&] {
        if (layoutLock_ == 1)
            columns_->EndUpdate();
        --layoutLock_;
        EndUpdate();
    });
    if (layoutLock_ == 1)
        InternalLayout();
}

void TCustomPowerDBGrid::CancelLayout()
{
    if (layoutLock_ <= 0)
        return;
    // Releases what BeginLayout took, without running a layout; the changes made in between wait
    // for a later one.
    if (layoutLock_ == 1)
        columns_->EndUpdate();
    --layoutLock_;
    EndUpdate();
}

void TCustomPowerDBGrid::DeferLayout()
{
    if (!layoutQueued_) {
        // One queued message serves any number of requests. InternalLayout clears the flag, so a
        // message that arrives after another layout has nothing left to do.
        layoutQueued_ = true;
        QMetaObject::invokeMethod(this, &TCustomPowerDBGrid::deferredLayoutMessage, Qt::QueuedConnection);
    }
    CancelLayout();
}

void TCustomPowerDBGrid::deferredLayoutMessage()
{
    // A layout that ran in between took the request along.
    if (!layoutQueued_)
        return;
    layoutQueued_ = false;
    if (acquireLayoutLock())
        EndLayout();
    else
        DeferLayout();
}

void TCustomPowerDBGrid::Loaded()
{
    loading_ = false;
    LayoutChanged();
}

void TCustomPowerDBGrid::ColumnChanged(TColumn *column)
{
    if (loading_ || destroying_)
        return;
    const int i = columns_->IndexOf(column);
    // A column the model does not show yet has no section to resize; the next layout brings it in
    // with its width.
    if (i < 0 || i >= model_->columnCount())
        return;
    // Resizing a section sends sectionResized, and userResizedSection would take it for a drag of
    // the user. The flag makes it return.
    applyingWidths_ = true;
    const auto done = OnScopeExit([&] { applyingWidths_ = false; });
    titles_->resizeSection(i, column->Width() + (HasOption(dgColLines) ? 1 : 0));
    model_->syncLayout();
}

void TCustomPowerDBGrid::RebuiltColumns()
{
    if (OnRebuildColumns)
        OnRebuildColumns(this);
}

void TCustomPowerDBGrid::InternalLayout()
{
    if (loading_ || destroying_)
        return;
    // The request of a deferred layout is taken along.
    layoutQueued_ = false;
    // Pass-through columns go once an ordinary column follows one of them.
    for (int i = 0; i + 1 < columns_->Count(); ++i) {
        // Pass-through columns belong to a grid whose columns come from the fields alone. They are
        // deleted from the end so that the indices still to be visited stay right.
        if (dynamic_cast<TPassthroughColumn *>(columns_->Items(i)) &&
            !dynamic_cast<TPassthroughColumn *>(columns_->Items(i + 1))) {
            for (int j = columns_->Count() - 1; j >= 0; --j)
                if (dynamic_cast<TPassthroughColumn *>(columns_->Items(j)))
                    columns_->Delete(j);
            break;
        }
    }
    indicatorOffset_ = HasOption(dgIndicator) ? 1 : 0;
    // The map is built again before the columns are looked at, because in the default state they
    // are matched against it below. For a closed link it stays empty.
    dataLink_->ClearMapping();
    if (dataLink_->Active())
        DefineFieldMap();
    if (columns_->State() == csCustomized) {
        // Every column finds its field again by name.
        for (int i = 0; i < columns_->Count(); ++i)
            columns_->Items(i)->SetField(nullptr);
    } else {
        if (dataLink_->Active() || dataLink_->MapCount() > 0) {
            // Removes the columns whose field is no longer in the map, those without a field
            // included. Going backwards keeps the remaining indices valid.
            for (int i = columns_->Count() - 1; i >= 0; --i) {
                TField *f = columns_->Items(i)->Field();
                bool mapped = false;
                for (int m = 0; f && !mapped && m < dataLink_->MapCount(); ++m)
                    mapped = dataLink_->GetFields(m) == f;
                if (!mapped)
                    columns_->Delete(i);
            }
        } else {
            columns_->Clear();
        }
        int n = dataLink_->MapCount();
        // A grid with neither fields nor columns gets one empty column, so the view and the
        // heights have something to work with.
        if (n == 0 && columns_->Count() == 0)
            n = 1;
        for (int i = 0; i < n; ++i) {
            TField *f = dataLink_->GetFields(i);
            int k = i;
            // The first i columns are in place already, so the search begins at i. With fields A,
            // B, C and columns A, C left over, B is not found, is added at the end and moved to 1,
            // and C is then found at 2.
            if (f)
                while (k < columns_->Count() && columns_->Items(k)->Field() != f)
                    ++k;
            else
                k = columns_->Count();
            TColumn *c = nullptr;
            if (k < columns_->Count()) {
                c = columns_->Items(k);
            } else {
                // Marks the new column as one made from the fields, so a later layout may remove
                // it. The guard takes the flag back even if Add throws.
                dbgrid_cpp::makePassthrough = true;
                const auto reset = OnScopeExit([] { dbgrid_cpp::makePassthrough = false; });
                c = columns_->Add();
                if (f)
                    c->SetField(f);
            }
            columns_->Move(columns_->IndexOf(c), i);
        }
    }
    // Up to one fixed column just follows the indicator; a larger number has been set on purpose
    // and stays.
    if (fixedCols_ < 2)
        fixedCols_ = indicatorOffset_;
    titleOffset_ = HasOption(dgTitles) ? 1 : 0;
    // Header lines: the ones asked for, or with multi-level titles the
    // depth of the title tree in lines (the columns ordered by the tree).
    if (!IsTitleTreeActive() || columns_->Count() == 0 || columns_->Items(0)->FieldName().isEmpty()) {
        linesInHeader_ = requestedHeaderLines_;
        headerLevelLines_.clear();
    } else {
        // The columns are ordered before the lines are measured, and both before the title height,
        // which multiplies the font height by linesInHeader_.
        orderColumnsByTitleTree();
        computeTitleTreeLines();
    }

    const int hLine = HasOption(dgRowLines) ? 1 : 0;
    // The highest title decides: a font of 13 pixels on two lines gives 13 * 2 + 4 = 30. A height
    // set with SetTitleHeight replaces the result, even if it is smaller.
    titleRowHeight_ = 0;
    if (HasOption(dgTitles)) {
        if (columns_->Count() == 0)
            titleRowHeight_ = GridTextHeight(titleFont_) * linesInHeader_ + 4;
        for (int i = 0; i < columns_->Count(); ++i)
            titleRowHeight_ = std::max(titleRowHeight_,
                                       GridTextHeight(columns_->Items(i)->Title()->Font().Font) * linesInHeader_ + 4);
        if (titleHeight_ != 0)
            titleRowHeight_ = titleHeight_;
    }
    // The column with the largest font decides the height of all the rows. A font of 13 pixels on
    // one line gives 13 + 3 = 16, or 17 with row lines.
    defaultRowHeight_ = 0;
    if (columns_->Count() == 0)
        defaultRowHeight_ = GridTextHeight(font()) * linesInRow_ + 3 + hLine;
    for (int i = 0; i < columns_->Count(); ++i)
        defaultRowHeight_ = std::max(defaultRowHeight_,
                                     GridTextHeight(columns_->Items(i)->Font().Font) * linesInRow_ + 3 + hLine);
    indicator_->setDefaultSectionSize(defaultRowHeight_ + hLine);
    indicator_->setFixedWidth(11 + (HasOption(dgColLines) ? 1 : 0));
    titles_->setFixedHeight(titleRowHeight_ + hLine);
    titles_->setVisible(HasOption(dgTitles));
    indicator_->setVisible(HasOption(dgIndicator));

    // The model takes the new columns first, since the section widths are applied only up to its
    // column count. ResizeColumns then settles the widths in the columns, SetColumnAttributes
    // passes them to the header, and UpdateActive needs the finished rows and columns.
    model_->syncLayout();
    ResizeColumns();
    UpdateRowCount();
    SetColumnAttributes();
    UpdateActive();
    Invalidate();
}

void TCustomPowerDBGrid::SetColumnAttributes()
{
    applySectionWidths();
}

void TCustomPowerDBGrid::applySectionWidths()
{
    // Keeps userResizedSection from reading the widths back while only some of the sections have
    // been set.
    applyingWidths_ = true;
    const auto done = OnScopeExit([&] { applyingWidths_ = false; });
    const int line = HasOption(dgColLines) ? 1 : 0;
    const int n = std::min(columns_->Count(), model_->columnCount());
    for (int i = 0; i < n; ++i)
        titles_->resizeSection(i, columns_->Items(i)->Width() + line);
}

bool TCustomPowerDBGrid::ColumnTabStop(int index) const
{
    if (index < 0 || index >= columns_->Count())
        return false;
    TColumn *c = columns_->Items(index);
    TField *f = c->Field();
    // Tab skips columns that cannot take input: read-only or calculated ones, those without a
    // field, and all of them while the link is closed.
    if (c->ReadOnly() || !dataLink_->Active() || !f || f->Calculated() || f->ReadOnly())
        return false;
    // A lookup value is changed through its key field, so the key must exist and be writable.
    if (f->Lookup()) {
        TDataSet *ds = DataSet();
        TField *key = ds ? ds->FindField(f->KeyFields) : nullptr;
        if (!key || key->ReadOnly())
            return false;
    }
    return true;
}

void TCustomPowerDBGrid::ResizeColumns()
{
    // Setting a width can lead back here through the column's notices, which resizing_ cuts off.
    // With rtNormal the widths belong to the user and stay untouched.
    if (resizeType_ == rtNormal || columns_->Count() == 0 || resizing_)
        return;
    resizing_ = true;
    const auto done = OnScopeExit([&] { resizing_ = false; });
    // The indicator counts 12 pixels, 11 and its line, and 4 stand for the frame on both sides.
    // The whole width of the widget is used, so the scroll bar has to come off too.
    const int available = width() - ScrollBarWidth() - (HasOption(dgIndicator) ? 12 : 0) - 4;
    int resizableSum = 0, fixedSum = 0;
    for (int i = 0; i < columns_->Count(); ++i) {
        TColumn *c = columns_->Items(i);
        (c->Resizable() ? resizableSum : fixedSum) += c->Width() + 1;
    }
    double factor = 0;
    // The resizable columns share what the fixed ones leave, each measured with its line pixel.
    // With 400 available, 100 fixed and 200 resizable the factor is 1.5, and a column of 99
    // becomes (99 + 1) * 1.5 - 1 = 149. If the fixed ones fill the width, the factor stays 0 and
    // no column is scaled.
    if (fixedSum < available && resizableSum > 0)
        factor = double(available - fixedSum) / resizableSum;
    int first = 0;
    // Here the sum starts with the first column in view, so the last one is stretched to the
    // visible edge. columnAt gives -1 when there is none, which counts as 0.
    if (resizeType_ == rtLastColumn)
        first = std::max(0, columnAt(0));
    const int n = columns_->Count();
    int sum = 0;
    if (n >= 2 && first <= n - 2) {
        for (int i = first; i <= n - 2; ++i) {
            TColumn *c = columns_->Items(i);
            if (resizeType_ == rtPropResize && c->Resizable() && factor > 0)
                c->SetWidth(int(std::nearbyint((c->Width() + 1) * factor)) - 1);
            sum += c->Width() + 1;
        }
    }
    // The last column takes the rest, rounding differences included, whether or not it is marked
    // resizable. If the others already fill the width, it keeps its own.
    if (sum < available)
        columns_->Items(n - 1)->SetWidth(resizeType_ == rtLastColumn ? available - sum - 1 : available - sum);
    // Fitted to the width, the columns need no horizontal scrolling (the
    // last column's line may fall one pixel beyond the view).
    int total = 0;
    for (int i = 0; i < n; ++i)
        total += columns_->Items(i)->Width() + 1;
    setHorizontalScrollBarPolicy(resizeType_ == rtPropResize && total <= available + 1 ? Qt::ScrollBarAlwaysOff
                                                                                       : Qt::ScrollBarAsNeeded);
}

void TCustomPowerDBGrid::userResizedSection(int logical, int oldSize, int newSize)
{
    Q_UNUSED(oldSize);
    Q_UNUSED(newSize);
    // Leaves out the sizes the grid sets itself, in applySectionWidths, ColumnChanged and
    // ResizeColumns. What remains is a change made at the header.
    if (applyingWidths_ || resizing_ || logical >= columns_->Count())
        return;
    if ((dataLink_->Active() || columns_->State() == csCustomized) && updateLock_ == 0 && layoutLock_ == 0) {
        const int line = HasOption(dgColLines) ? 1 : 0;
        // The lock holds all the widths together and ends in one layout, which fits the columns to
        // the resize type again. The line pixel is part of the section but not of the column's
        // width.
        BeginLayout();
        const auto end = OnScopeExit([&] { EndLayout(); });
        for (int i = 0; i < columns_->Count() && i < model_->columnCount(); ++i)
            columns_->Items(i)->SetWidth(titles_->sectionSize(i) - line);
    }
    if (OnColWidthChange)
        OnColWidthChange(this);
}

void TCustomPowerDBGrid::userMovedSection(int logical, int oldVisual, int newVisual)
{
    Q_UNUSED(logical);
    // The view keeps no order of its own: the column moves in the collection.
    {
        // The signals are blocked so that moving the section back does not call this handler
        // again. Undoing the move keeps visual and logical indices equal, on which the use of a
        // section number as a column index rests.
        const QSignalBlocker block(titles_);
        titles_->moveSection(newVisual, oldVisual);
    }
    // A move that the collection causes itself is not handled a second time.
    if (inMoveColumn_)
        return;
    // A drag of the mouse was asked when it started; a move made otherwise
    // is asked now.
    if (OnColumnChanging && !titles_->DragAllowed()) {
        bool allow = true;
        OnColumnChanging(this, oldVisual + indicatorOffset_, allow);
        if (!allow)
            return;
    }
    inMoveColumn_ = true;
    const auto done = OnScopeExit([&] { inMoveColumn_ = false; });
    // Read before the move, so that the selection follows the dragged column to its new place.
    const int col = currentIndex().column();
    columns_->Move(oldVisual, newVisual);
    if (col == oldVisual)
        SelectColumnIndex(newVisual);
    if (OnColumnMoved)
        OnColumnMoved(this, oldVisual, newVisual);
    // The operator is told last, when the order and the selection are final.
    if (TBaseGridOperator *op = GridOperator())
        op->GridLayoutChanged();
}

// ----------------------------------------------------------------- events

bool TCustomPowerDBGrid::event(QEvent *e)
{
    // Hiding the window is the occasion to have the operator save the grid's state. The event is
    // consumed even without an operator.
    if (e->type() == OrvMessageEventType(orvmsg::WindowHidden)) {
        if (TBaseGridOperator *op = GridOperator())
            op->SaveGridState(false);
        e->accept();
        return true;
    }
    return QTableView::event(e);
}

void TCustomPowerDBGrid::resizeEvent(QResizeEvent *e)
{
    QTableView::resizeEvent(e);
    // During an update the row count is left alone; the layout that ends a layout lock sets it.
    if (updateLock_ == 0)
        UpdateRowCount();
    ResizeColumns();
}

void TCustomPowerDBGrid::changeEvent(QEvent *e)
{
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange && !destroying_) {
        if (parentFont_)
            translateFontsFollow();
        // Row heights depend on the font, so a layout is needed even when the titles do not follow
        // it. Unlike LayoutChanged this pair also works inside BeginUpdate; within an outer layout
        // lock the layout waits for the outermost EndLayout.
        BeginLayout();
        EndLayout();
    }
}

void TCustomPowerDBGrid::focusInEvent(QFocusEvent *e)
{
    QTableView::focusInEvent(e);
    NotifyParentFormControlState(this);
}

void TCustomPowerDBGrid::wheelEvent(QWheelEvent *e)
{
    const QPoint d = e->angleDelta();
    // A purely sideways turn becomes an arrow key, so it moves by columns exactly as the keyboard
    // does.
    if (d.x() != 0 && d.y() == 0) {
        // Shift and Ctrl held at the time go with the key.
        QKeyEvent key(QEvent::KeyPress, d.x() > 0 ? Qt::Key_Left : Qt::Key_Right,
                      e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
        keyPressEvent(&key);
        e->accept();
        return;
    }
    TDataSet *ds = DataSet();
    if (d.y() != 0 && dataLink_->Active() && ds) {
        // One event moves one record, however large its delta: 120 and 360 both go up by one. The
        // data set is moved and not the scroll bar, and the view follows through Scroll.
        ds->MoveBy(d.y() > 0 ? -1 : 1);
        e->accept();
        return;
    }
    QTableView::wheelEvent(e);
}

// ---------------------------------------------------------- grid unit

void TCustomPowerDBGrid::FitGridWidthToColumns(TCustomPowerDBGrid *grid, int extra)
{
    if (!grid || grid->columns_->Count() == 0)
        return;
    int w = grid->x() + grid->ScrollBarWidth() + (grid->HasOption(dgIndicator) ? 12 : 0) + extra;
    // Each column counts with one pixel for its line, as in ResizeColumns, so the column widths
    // must be settled before the call.
    for (int i = 0; i < grid->columns_->Count(); ++i)
        w += grid->columns_->Items(i)->Width() + 1;
    grid->resize(w, grid->height());
}

void TCustomPowerDBGrid::FitGridHeightToRows(TCustomPowerDBGrid *grid, int rows)
{
    if (!grid)
        return;
    // Uses the heights of the last layout. Ten rows of 17 + 1 give 180; a frame of 2 adds 4 and a
    // title row of 17 makes 201.
    int h = rows * (grid->defaultRowHeight_ + (grid->HasOption(dgRowLines) ? 1 : 0));
    if (grid->borderStyle_ == bsSingle)
        h += 2 * grid->frameWidth();
    if (grid->HasOption(dgTitles))
        h += grid->titleRowHeight_;
    grid->resize(grid->width(), h);
}

// ------------------------------------------------------------ translation

bool TranslatePowerDBGrid(TComponentTranslator *translator)
{
    auto *grid = qobject_cast<TPowerDBGrid *>(translator->Instance);
    // False says that the component is not one of these grids and has not been touched.
    if (!grid)
        return false;
    const QString name = grid->objectName();
    TPowerDBGridColumns *cols = grid->Columns();
    TLangItemList *items = translator->FormStore->RawItems();
    for (int i = 0; i < cols->Count(); ++i) {
        TColumn *c = cols->Items(i);
        if (c->FieldName().isEmpty())
            continue;
        // Moves stored translations from keys made of a column's position to keys made of its
        // field name, which stay right when columns are reordered. For a grid named Grid1, the key
        // Grid1.Columns.Items[2].Title.Caption becomes Grid1_COL_ followed by the field name. It
        // must run before the captions are translated below, since those ask for the new keys.
        const QString oldKey = name + QStringLiteral(".Columns.Items[") + QString::number(i) +
                               QStringLiteral("].Title.Caption");
        const QString newKey = name + QStringLiteral("_COL_") + c->FieldName();
        int idx = -1;
        // A key is renamed only if the old one exists, no item has the new one yet and the old
        // text is translated in this language, so an entry made under the new key is not replaced.
        if (items->TStringList::Find(oldKey, idx) && !items->Find(newKey) &&
            IsItemTranslated(translator->FormStore, translator->Language, oldKey)) {
            // The item is fetched before its string changes, so it does not matter whether idx
            // still points to it afterwards. The string in the list and the key in the item are
            // changed together to stay in step.
            TLangItem *item = items->GetItem(idx);
            items->ChangeString(idx, newKey);
            item->SetKeyInPlace(newKey);
        }
    }
    // Fonts are adjusted only for a chosen language, and set only if the adjustment reports a
    // change, since SetTitleFont ends the following of the grid's font.
    if (translator->Language) {
        QFont f = grid->TitleFont();
        if (AdjustLanguageFont(translator->Language, grid, f))
            grid->SetTitleFont(f);
        for (int i = 0; i < cols->Count(); ++i) {
            TColumn *c = cols->Items(i);
            if (c->FieldName().isEmpty())
                continue;
            TGridFont tf = c->Title()->Font();
            if (AdjustLanguageFont(translator->Language, grid, tf.Font))
                c->Title()->SetFont(tf);
        }
    }
    for (int i = 0; i < cols->Count(); ++i) {
        TColumn *c = cols->Items(i);
        const QString caption = c->Title()->Caption();
        // A blank caption has nothing to translate; the marker column's is empty on purpose.
        if (caption.trimmed().isEmpty())
            continue;
        const QString text = TranslateValue(translator, name + QStringLiteral("_COL_") + c->FieldName(), caption);
        if (text != caption)
            c->Title()->SetCaption(text);
    }
    grid->setToolTip(TranslateValue(translator, name + QStringLiteral("_HINT"), grid->toolTip()));
    return true;
}

void InitPowerDBGridWindows()
{
    static bool done = false;
    // Guards against a second registration of the hook and the key handler, so the function may be
    // called from several places.
    if (done)
        return;
    done = true;
    RegisterTranslationHook(&TranslatePowerDBGrid);
    RegisterPowerDBGridKeyHandler();
}
