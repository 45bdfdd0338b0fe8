#include "orv_lib/proto/ui/grid/dbgrid.h"

#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/common/ui/lang/translator.h"
#include "orv_lib/common/ui/sys/shellui.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/powerdbgrid.h"
#include "orv_lib/proto/ui/forms/msghook.h"
#include "orv_lib/proto/ui/grid/dbgridmodel.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>

namespace dbgrid_cpp {

// The columns the layout makes from the fields are pass-through columns.
thread_local bool makePassthrough = false;

// The grid's editing and layout switches that call for a new layout.
constexpr TPowerDBGridOptions LayoutOptions =
    GridOpts(dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColLines, dgRowLines, dgRowSelect,
             dgAlwaysShowSelection, dgSearch, dgFilter, dgCanChangeOrder, dgAllowAppend, dgAllowDelete);

constexpr TBaseGridOptions baseOpt(TBaseGridOption o) { return TBaseGridOptions(1u) << o; }

Qt::Alignment horizontal(TAlignment a)
{
    return a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
}


// The base grid's options of the grid's options; dgRowSelect takes the
// editing options out of value.
TBaseGridOptions baseOptionsOf(TPowerDBGridOptions &value)
{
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
    return QFontMetrics(font).height();
}

// ------------------------------------------------------------ construction

TCustomPowerDBGrid::TCustomPowerDBGrid(QWidget *parent) : QTableView(parent)
{
    dataLink_ = std::make_unique<TGridDataLink>(this);
    columns_ = std::make_unique<TPowerDBGridColumns>(this, [](TPowerDBGridColumns *c) -> TColumn * {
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
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAutoScroll(true);

    titleFont_ = font();
    highlightFont_ = font();
    options_ = PowerDBGridCreateOptions;
    baseOptions_ = dbgrid_cpp::baseOptionsOf(options_);
    SetBorderStyle(bsSingle);
    connect(titles_, &QHeaderView::sectionResized, this, &TCustomPowerDBGrid::userResizedSection);
    connect(titles_, &QHeaderView::sectionMoved, this, &TCustomPowerDBGrid::userMovedSection);
    connect(titles_, &QHeaderView::sectionPressed, this, [this](int logical) { clickedTitleColumn_ = logical; });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (OnCellClick && index.column() < columns_->Count())
            OnCellClick(columns_->Items(index.column()));
    });
    TCustomPowerDBGrid::applyBaseOptions();
    TCustomPowerDBGrid::InternalLayout();
}

TCustomPowerDBGrid::~TCustomPowerDBGrid()
{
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
    protectedCategories_ = quint32(qint64(std::lround(GetGridRtParamNumber(QStringLiteral("PROTECTED_DATA_CATEGORY")))));
    if (value == dataLink_->DataSource())
        return;
    hook_->AfterOpen = nullptr;
    TDataSet *ds = value ? value->DataSet() : nullptr;
    hook_->SetDBCache(dynamic_cast<TDBCache *>(ds));
    hook_->AfterOpen = [this](TDataSet *) { ApplyMarksAfterOpen(); };
    markedKeys_.clear();
    bookmarks_->Clear();
    disconnect(sourceGone_);
    dataLink_->SetDataSource(value);
    if (value)
        sourceGone_ = connect(value, &QObject::destroyed, this, [this] { dataSourceGone(); });
    LinkActive(dataLink_->Active());
}

void TCustomPowerDBGrid::dataSourceGone()
{
    disconnect(sourceGone_);
    hook_->AfterOpen = nullptr;
    hook_->SetDBCache(nullptr);
    dataLink_->SetDataSource(nullptr);
    LinkActive(false);
}

void TCustomPowerDBGrid::ApplyMarksAfterOpen()
{
    // The marks are key texts: they hold over a reopen; the rows show them
    // again once painted.
    Invalidate();
}

void TCustomPowerDBGrid::SetColumns(const TPowerDBGridColumns &value)
{
    columns_->Assign(value);
}

void TCustomPowerDBGrid::SetOptions(TPowerDBGridOptions value)
{
    using namespace dbgrid_cpp;
    const TBaseGridOptions base = baseOptionsOf(value);
    const TPowerDBGridOptions changed = options_ ^ value;
    const bool editingSet = (value & GridOpt(dgEditing)) && !(options_ & GridOpt(dgEditing));
    if ((options_ & GridOpt(dgMultiSelect)) && !(value & GridOpt(dgMultiSelect)))
        bookmarks_->Clear();
    options_ = value;
    baseOptions_ = base;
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
    setEditTriggers((base & baseOpt(goEditing)) ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                     QAbstractItemView::AnyKeyPressed
                                               : QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(base & baseOpt(goTabs));
    setSelectionBehavior((base & baseOpt(goRowSelect)) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    titles_->setSectionsMovable(base & baseOpt(goColMoving));
    titles_->setSectionResizeMode((base & baseOpt(goColSizing)) ? QHeaderView::Interactive : QHeaderView::Fixed);
    indicator_->setSectionResizeMode(allowResizeRow_ ? QHeaderView::Interactive : QHeaderView::Fixed);
    titles_->setVisible(HasOption(dgTitles));
    indicator_->setVisible(HasOption(dgIndicator));
}

void TCustomPowerDBGrid::SetLinesInRow(int value)
{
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
    p.setColor(QPalette::Base, GridColorToQColor(value));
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
    if (row >= model_->rowCount()) {
        selectedColumn_ = index;
        return;
    }
    setCurrentIndex(model_->index(row, index));
}

void TCustomPowerDBGrid::SelectField(TField *field)
{
    for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->Field() == field)
            SelectColumnIndex(i);
}

TColumn *TCustomPowerDBGrid::FindGridColumnByFieldName(const TCustomPowerDBGrid *grid, const QString &name)
{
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
        c->SetExtraType(ceNormal);
    }
    if (!result)
        result = columns_->Add();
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
    if (TBaseGridOperator *op = GridOperator())
        return op->GetCache();
    return dynamic_cast<TDBCache *>(DataSet());
}

// --------------------------------------------------------------- row marks

bool TCustomPowerDBGrid::IsKeyMarked(const QString &key) const
{
    return markedKeys_.contains(key);
}

bool TCustomPowerDBGrid::SetKeyMarked(const QString &key, bool marked)
{
    if (IsKeyMarked(key) == marked)
        return false;
    if (marked)
        markedKeys_.append(key);
    else
        markedKeys_.removeAll(key);
    InvalidateRow();
    return true;
}

void TCustomPowerDBGrid::ClearMarks()
{
    if (markedKeys_.isEmpty())
        return;
    markedKeys_.clear();
    InvalidateAll();
}

void TCustomPowerDBGrid::ToggleColumnCell(TColumn *column)
{
    if (!column || !dataLink_->Active())
        return;
    TField *f = column->Field();
    if (!f)
        return;
    if (column->ExtraType() == ceMarker) {
        ToggleKeyMark(f->DisplayText());
    } else if (column->ExtraType() == ceCheckBox && !readOnly_ && !column->ReadOnly()) {
        // Outside an edit the record is edited and posted; inside one the
        // value goes into the record being edited.
        TDataSet *ds = DataSet();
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
    TField *f = columns_->Items(col)->Field();
    TDataSet *ds = DataSet();
    if (!f || !ds)
        return QString();
    const int active = dataLink_->ActiveRecord();
    const int first = std::max(0, ds->viewPosition()) - active;
    dataLink_->SetActiveRecord(dataRow - first);
    const auto restore = OnScopeExit([&] { dataLink_->SetActiveRecord(active); });
    if ((f->DataType() == ftMemo || f->DataType() == ftFmtMemo) && !f->OnGetText)
        return f->AsString();
    return f->DisplayText();
}

void TCustomPowerDBGrid::preparePaint(PaintState &ps) const
{
    ps.columns.clear();
    ps.columns.reserve(size_t(columns_->Count()));
    for (int i = 0; i < columns_->Count(); ++i) {
        TColumn *c = columns_->Items(i);
        const TGridFont f = c->Font();
        PaintColumn pc;
        pc.font = f.Font;
        pc.ascent = QFontMetrics(f.Font).ascent();
        pc.back = GridColorToQColor(c->Color());
        pc.fore = GridColorToQColor(f.Color);
        pc.align = dbgrid_cpp::horizontal(c->Alignment());
        ps.columns.push_back(pc);
    }
    ps.cursorRow = cursorRow();
    ps.currentColumn = currentIndex().column();
    ps.showSelection = hasFocus() || HasOption(dgAlwaysShowSelection);
    ps.line = GridColorToQColor(clSilver);
    ps.highlight = GridColorToQColor(clHighlight);
    ps.highlightText = GridColorToQColor(clHighlightText);
    ps.currentBack = CurrentRowHighlightEnabled() ? GridColorToQColor(CurrentRowHighlightColor())
                     : DrawBackGround            ? GridColorToQColor(BackGroundColor)
                                                 : QColor();
    ps.valid = true;
}

void TCustomPowerDBGrid::PaintCell(QPainter *painter, const QStyleOptionViewItem &option, int dataRow, int col)
{
    if (col < 0 || col >= columns_->Count())
        return;
    PaintState local;
    if (!paintState_.valid || size_t(col) >= paintState_.columns.size())
        preparePaint(local);
    const PaintState &ps = paintState_.valid && size_t(col) < paintState_.columns.size() ? paintState_ : local;
    const PaintColumn &pc = ps.columns[size_t(col)];
    const QRect r = option.rect;
    const int vLine = HasOption(dgColLines) ? 1 : 0, hLine = HasOption(dgRowLines) ? 1 : 0;
    const QRect cell = r.adjusted(0, 0, -vLine, -hLine);
    const bool current = dataRow == ps.cursorRow;
    const bool selected = (option.state & QStyle::State_Selected) && ps.showSelection &&
                          (HasOption(dgRowSelect) || col == ps.currentColumn);
    QColor back = pc.back, fore = pc.fore;
    if (current && ps.currentBack.isValid())
        back = ps.currentBack;
    if (selected) {
        back = ps.highlight;
        fore = ps.highlightText;
    }
    painter->fillRect(cell, back);
    if (vLine || hLine) {
        painter->setPen(ps.line);
        if (vLine)
            painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
        if (hLine)
            painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    }
    const QString text = CellText(dataRow, col);
    if (text.isEmpty())
        return;
    painter->setPen(fore);
    if (painter->font() != pc.font)
        painter->setFont(pc.font);
    const QRect area = cell.adjusted(2, 2, -2, 0);
    if (linesInRow_ == 1) {
        // One line: the text at its base line, clipped.
        int x = area.left();
        if (pc.align != Qt::AlignLeft) {
            const int w = QFontMetrics(pc.font).horizontalAdvance(text);
            x = pc.align == Qt::AlignRight ? area.right() + 1 - w : area.left() + (area.width() - w) / 2;
        }
        painter->setClipRect(area);
        painter->drawText(QPoint(x, area.top() + pc.ascent), text);
        painter->setClipping(false);
    } else {
        painter->drawText(area,
                          int(pc.align | Qt::AlignTop) | (linesInRow_ != 1 ? Qt::TextWordWrap : Qt::TextSingleLine),
                          text);
    }
}

void TCustomPowerDBGrid::paintEvent(QPaintEvent *e)
{
    if (paintLock_ > 0)
        return;
    preparePaint(paintState_);
    const auto done = OnScopeExit([&] { paintState_.valid = false; });
    QTableView::paintEvent(e);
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
    viewport()->repaint();
}

void TCustomPowerDBGrid::InvalidateRow()
{
    const int row = cursorRow();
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
    UpdateActive();
    indicator_->viewport()->update();
    if (updateLock_ == 0 && paintLock_ == 0 && isVisible())
        viewport()->update();
}

int TCustomPowerDBGrid::VisibleDataRowCount() const
{
    const int h = defaultRowHeight_ + (HasOption(dgRowLines) ? 1 : 0);
    return std::max(1, h > 0 ? viewport()->height() / h : 1);
}

void TCustomPowerDBGrid::UpdateRowCount()
{
    if (!dataLink_->Active())
        return;
    const int n = VisibleDataRowCount();
    if (dataLink_->BufferCount() != n)
        dataLink_->SetBufferCount(n);
}

int TCustomPowerDBGrid::cursorRow() const
{
    TDataSet *ds = DataSet();
    if (!dataLink_->Active() || !ds)
        return -1;
    return ds->viewPosition();
}

void TCustomPowerDBGrid::UpdateActive()
{
    const int row = cursorRow();
    if (row < 0 || row >= model_->rowCount()) {
        if (currentIndex().isValid() && row < 0) {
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
    int col = currentIndex().isValid() ? currentIndex().column() : selectedColumn_;
    col = std::clamp(col, 0, model_->columnCount() - 1);
    syncingCursor_ = true;
    const auto done = OnScopeExit([&] { syncingCursor_ = false; });
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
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
        ds->MoveBy(row - from);
    } catch (...) {
        // The data set refused to move: the view goes back to its record.
        setCurrentRowIndex(cursorRow());
        throw;
    }
    if (cursorRow() != row)
        setCurrentRowIndex(cursorRow());
}

void TCustomPowerDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    indicator_->viewport()->update();
    if (current.isValid() && current.column() != previous.column()) {
        selectedColumn_ = current.column();
        if (previous.isValid() && OnColExit)
            OnColExit(this);
        if (OnColEnter)
            OnColEnter(this);
        if (hasFocus())
            NotifyParentFormControlState(this);
    }
    if (syncingCursor_ || !current.isValid() || !dataLink_->Active())
        return;
    moveCursorToRow(current.row());
}

// ------------------------------------------------------------------ layout

bool TCustomPowerDBGrid::acquireLayoutLock()
{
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
    if (layoutLock_ == 0)
        columns_->BeginUpdate();
    ++layoutLock_;
}

void TCustomPowerDBGrid::EndLayout()
{
    if (layoutLock_ <= 0)
        return;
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
    if (layoutLock_ == 1)
        columns_->EndUpdate();
    --layoutLock_;
    EndUpdate();
}

void TCustomPowerDBGrid::DeferLayout()
{
    if (!layoutQueued_) {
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
    if (i < 0 || i >= model_->columnCount())
        return;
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
        if (dynamic_cast<TPassthroughColumn *>(columns_->Items(i)) &&
            !dynamic_cast<TPassthroughColumn *>(columns_->Items(i + 1))) {
            for (int j = columns_->Count() - 1; j >= 0; --j)
                if (dynamic_cast<TPassthroughColumn *>(columns_->Items(j)))
                    columns_->Delete(j);
            break;
        }
    }
    indicatorOffset_ = HasOption(dgIndicator) ? 1 : 0;
    dataLink_->ClearMapping();
    if (dataLink_->Active())
        DefineFieldMap();
    if (columns_->State() == csCustomized) {
        // Every column finds its field again by name.
        for (int i = 0; i < columns_->Count(); ++i)
            columns_->Items(i)->SetField(nullptr);
    } else {
        if (dataLink_->Active() || dataLink_->MapCount() > 0) {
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
        if (n == 0 && columns_->Count() == 0)
            n = 1;
        for (int i = 0; i < n; ++i) {
            TField *f = dataLink_->GetFields(i);
            int k = i;
            if (f)
                while (k < columns_->Count() && columns_->Items(k)->Field() != f)
                    ++k;
            else
                k = columns_->Count();
            TColumn *c = nullptr;
            if (k < columns_->Count()) {
                c = columns_->Items(k);
            } else {
                dbgrid_cpp::makePassthrough = true;
                const auto reset = OnScopeExit([] { dbgrid_cpp::makePassthrough = false; });
                c = columns_->Add();
                if (f)
                    c->SetField(f);
            }
            columns_->Move(columns_->IndexOf(c), i);
        }
    }
    if (fixedCols_ < 2)
        fixedCols_ = indicatorOffset_;
    titleOffset_ = HasOption(dgTitles) ? 1 : 0;
    // The title tree (multi-level titles) is not on: the header lines are
    // the ones asked for.
    linesInHeader_ = requestedHeaderLines_;

    const int hLine = HasOption(dgRowLines) ? 1 : 0;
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
    if (c->ReadOnly() || !dataLink_->Active() || !f || f->Calculated() || f->ReadOnly())
        return false;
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
    if (resizeType_ == rtNormal || columns_->Count() == 0 || resizing_)
        return;
    resizing_ = true;
    const auto done = OnScopeExit([&] { resizing_ = false; });
    const int available = width() - ScrollBarWidth() - (HasOption(dgIndicator) ? 12 : 0) - 4;
    int resizableSum = 0, fixedSum = 0;
    for (int i = 0; i < columns_->Count(); ++i) {
        TColumn *c = columns_->Items(i);
        (c->Resizable() ? resizableSum : fixedSum) += c->Width() + 1;
    }
    double factor = 0;
    if (fixedSum < available && resizableSum > 0)
        factor = double(available - fixedSum) / resizableSum;
    int first = 0;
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
    if (applyingWidths_ || resizing_ || logical >= columns_->Count())
        return;
    if ((dataLink_->Active() || columns_->State() == csCustomized) && updateLock_ == 0 && layoutLock_ == 0) {
        const int line = HasOption(dgColLines) ? 1 : 0;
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
        const QSignalBlocker block(titles_);
        titles_->moveSection(newVisual, oldVisual);
    }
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
    const int col = currentIndex().column();
    columns_->Move(oldVisual, newVisual);
    if (col == oldVisual)
        SelectColumnIndex(newVisual);
    if (OnColumnMoved)
        OnColumnMoved(this, oldVisual, newVisual);
    if (TBaseGridOperator *op = GridOperator())
        op->GridLayoutChanged();
}

// ----------------------------------------------------------------- events

bool TCustomPowerDBGrid::event(QEvent *e)
{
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
    if (d.x() != 0 && d.y() == 0) {
        QKeyEvent key(QEvent::KeyPress, d.x() > 0 ? Qt::Key_Left : Qt::Key_Right, Qt::NoModifier);
        keyPressEvent(&key);
        e->accept();
        return;
    }
    TDataSet *ds = DataSet();
    if (d.y() != 0 && dataLink_->Active() && ds) {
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
    for (int i = 0; i < grid->columns_->Count(); ++i)
        w += grid->columns_->Items(i)->Width() + 1;
    grid->resize(w, grid->height());
}

void TCustomPowerDBGrid::FitGridHeightToRows(TCustomPowerDBGrid *grid, int rows)
{
    if (!grid)
        return;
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
    if (!grid)
        return false;
    const QString name = grid->objectName();
    TPowerDBGridColumns *cols = grid->Columns();
    TLangItemList *items = translator->FormStore->RawItems();
    for (int i = 0; i < cols->Count(); ++i) {
        TColumn *c = cols->Items(i);
        if (c->FieldName().isEmpty())
            continue;
        const QString oldKey = name + QStringLiteral(".Columns.Items[") + QString::number(i) +
                               QStringLiteral("].Title.Caption");
        const QString newKey = name + QStringLiteral("_COL_") + c->FieldName();
        int idx = -1;
        if (items->TStringList::Find(oldKey, idx) && !items->Find(newKey) &&
            IsItemTranslated(translator->FormStore, translator->Language, oldKey)) {
            TLangItem *item = items->GetItem(idx);
            items->ChangeString(idx, newKey);
            item->SetKeyInPlace(newKey);
        }
    }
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
    if (done)
        return;
    done = true;
    RegisterTranslationHook(&TranslatePowerDBGrid);
}
