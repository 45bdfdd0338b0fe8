/*
 * Implements a grid's columns, whose properties read either a value stored in the column or a
 * default worked out at read time from the grid or the bound field. One bit per property in the
 * column's assigned_ decides which, and a title keeps its bits in its column's mask too. A typical
 * setter stores the value, sets the bit and calls Changed, which runs through the collection's
 * changed and Update to the grid's ColumnChanged or LayoutChanged. That path is silent while
 * updateCount_ is above zero or Loading is set, so bulk work brackets itself with BeginUpdate and
 * EndUpdate. Pass-through columns instead write several properties into the field while the grid's
 * link is active. Rebuilding and loading replace the column set first and attach the lookup pick
 * lists last.
 */
#include "orv_lib/proto/grid/gridcolumns.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/grid/gridlink.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtGui/QFontMetrics>

#include <algorithm>

namespace gridcolumns_cpp {

// The advance of text in font, measured once per thread and font: the grid
// asks for its columns' widths at every layout.
int advance(const QFont &font, const QString &text)
{
    // One cache per thread, so no lock is needed.
    thread_local QHash<QString, int> known;
    // The 0x1F separator keeps the end of the font key from running into the start of the text, so
    // two different pairs do not share an entry.
    const QString key = font.key() + QChar(0x1F) + text;
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    // The cache is emptied whole at 4096 entries; that bounds its memory without tracking which
    // entries are still in use.
    if (known.size() >= 4096)
        known.clear();
    const int width = QFontMetrics(font).horizontalAdvance(text);
    known.insert(key, width);
    return width;
}

// The width the grid's text metrics give a field of displayWidth characters.
int textWidth(const TGridFont &font, int displayWidth)
{
    // With a "0" 7 pixels wide and a display width of 10 this gives 10 * 7 + 4 = 74.
    // TPassthroughColumn::SetWidth does the reverse conversion, so the two formulas have to change
    // together.
    return advance(font.Font, QStringLiteral("0")) * displayWidth + 4;
}

int titleWidth(const TColumnTitle *title)
{
    return advance(title->Font().Font, title->Caption()) + 4;
}

// Moves a field to position value among its data set's fields; the data
// set's controls rebuild their layout.
void moveField(TField *field, int value)
{
    TDataSet *ds = field->DataSet();
    if (!ds)
        return;
    std::vector<TField *> &list = ds->Fields().list();
    const int from = field->Index();
    value = std::clamp(value, 0, int(list.size()) - 1);
    if (from < 0 || from == value)
        return;
    // After the erase, value is the final position: moving A to 2 in A B C D gives B C A D.
    list.erase(list.begin() + from);
    list.insert(list.begin() + value, field);
    ds->DataEvent(deLayoutChange, 0);
}

} // namespace gridcolumns_cpp

// ------------------------------------------------------------ TColumnTitle

TColumnTitle::TColumnTitle(TColumn *column) : column_(column) {}

// Copies only what the source has assigned, so the other properties go on following this title's
// own defaults. Values already assigned here are not reset; TColumn::Assign calls RestoreDefaults
// first for that.
void TColumnTitle::Assign(const TColumnTitle &source)
{
    const TColumn *sc = source.column_;
    if (sc->IsAssigned(cvTitleAlignment))
        SetAlignment(source.Alignment());
    if (sc->IsAssigned(cvTitleColor))
        SetColor(source.Color());
    if (sc->IsAssigned(cvTitleCaption))
        SetCaption(source.Caption());
    if (sc->IsAssigned(cvTitleFont))
        SetFont(source.Font());
}

TAlignment TColumnTitle::Alignment() const
{
    return column_->IsAssigned(cvTitleAlignment) ? alignment_ : DefaultAlignment();
}

void TColumnTitle::SetAlignment(TAlignment value)
{
    // An equal value is skipped only if it is already assigned. Setting taLeftJustify on a fresh
    // title matches the initial alignment_, yet must still set the bit to pin it.
    if (column_->IsAssigned(cvTitleAlignment) && value == alignment_)
        return;
    alignment_ = value;
    column_->SetAssigned(cvTitleAlignment, true);
    column_->Changed(false);
}

QString TColumnTitle::Caption() const
{
    return column_->IsAssigned(cvTitleCaption) ? caption_ : DefaultCaption();
}

void TColumnTitle::SetCaption(const QString &value)
{
    if (column_->IsAssigned(cvTitleCaption) && value == caption_)
        return;
    caption_ = value;
    column_->SetAssigned(cvTitleCaption, true);
    column_->Changed(false);
}

TColor TColumnTitle::Color() const
{
    return column_->IsAssigned(cvTitleColor) ? color_ : DefaultColor();
}

void TColumnTitle::SetColor(TColor value)
{
    if (column_->IsAssigned(cvTitleColor) && value == color_)
        return;
    color_ = value;
    column_->SetAssigned(cvTitleColor, true);
    column_->Changed(false);
}

TGridFont TColumnTitle::Font() const
{
    return column_->IsAssigned(cvTitleFont) ? font_ : DefaultFont();
}

void TColumnTitle::SetFont(const TGridFont &value)
{
    font_ = value;
    column_->SetAssigned(cvTitleFont, true);
    // True asks for a whole layout rather than a notice for this one column.
    column_->Changed(true);
}

TColor TColumnTitle::DefaultColor() const
{
    TColumnGrid *g = column_->Grid();
    return g ? g->GridFixedColor() : clBtnFace;
}

TGridFont TColumnTitle::DefaultFont() const
{
    TColumnGrid *g = column_->Grid();
    // Without a grid the title takes the column's font, which is itself a default TGridFont unless
    // one was assigned.
    return g ? g->GridTitleFont() : column_->Font();
}

QString TColumnTitle::DefaultCaption() const
{
    if (TField *f = column_->Field())
        return f->DisplayName();
    return column_->FieldName();
}

void TColumnTitle::RestoreDefaults()
{
    // Read before the bits are cleared, since it decides at the end between a full layout and a
    // notice for this column alone.
    const bool fontSet = column_->IsAssigned(cvTitleFont);
    for (TColumnValue v : {cvTitleColor, cvTitleCaption, cvTitleAlignment, cvTitleFont})
        column_->SetAssigned(v, false);
    caption_.clear();
    font_ = DefaultFont();
    column_->Changed(fontSet);
}

void TPassthroughColumnTitle::SetCaption(const QString &value)
{
    TColumnGrid *g = column_->Grid();
    TField *f = column_->Field();
    // On this path the text goes to the field alone: caption_ and its bit stay as they were. The
    // field is also where DefaultCaption reads from.
    if (g && g->LinkActive() && f)
        f->SetDisplayLabel(value);
    else
        TColumnTitle::SetCaption(value);
}

// ----------------------------------------------------------------- TColumn

TColumn::TColumn(TPowerDBGridColumns *collection) : collection_(collection)
{
    imeName_ = QString();
    font_ = DefaultFont();
}

TColumnTitle *TColumn::Title() const
{
    // The title cannot be made in the constructor: CreateTitle is virtual, and a call from there
    // would reach TColumn's version even for a pass-through column.
    if (!title_) {
        title_ = const_cast<TColumn *>(this)->CreateTitle();
        title_->font_ = title_->DefaultFont();
    }
    return title_.get();
}

std::unique_ptr<TColumnTitle> TColumn::CreateTitle()
{
    return std::make_unique<TColumnTitle>(this);
}

TColumn::~TColumn()
{
    TColumnGrid *g = Grid();
    // The grid holds a bare pointer to its marker column, so it must be cleared before this object
    // goes away.
    if (g && extraType_ == ceMarker && IsAssigned(cvExtraType) && g->MarkerColumn() == this)
        g->SetMarkerColumn(nullptr);
}

TColumnGrid *TColumn::Grid() const
{
    return collection_ ? collection_->Grid() : nullptr;
}

int TColumn::Index() const
{
    return collection_ ? collection_->IndexOf(this) : -1;
}

void TColumn::SetIndex(int value)
{
    if (collection_)
        collection_->Move(Index(), value);
}

QString TColumn::DisplayName() const
{
    return fieldName_.isEmpty() ? QStringLiteral("TColumn") : fieldName_;
}

// The sixteen TColumnValue entries fill the quint16 exactly, so a seventeenth needs a wider mask.
// For example, cvReadOnly is entry 4 and owns bit 0x0010.
void TColumn::SetAssigned(TColumnValue v, bool on)
{
    if (on)
        assigned_ |= quint16(1u << v);
    else
        assigned_ &= quint16(~(1u << v));
}

void TColumn::Changed(bool allItems)
{
    if (collection_)
        collection_->changed(allItems ? nullptr : this);
}

// Binds the column to its field on first need, so a column may be named before its data set has
// fields. Binding goes through the virtual SetField, which means that a plain read can send a
// change notice or, in a pass-through column, restore the defaults.
TField *TColumn::Field() const
{
    if (!field_ && !fieldName_.isEmpty()) {
        TColumnGrid *g = Grid();
        TDataSet *ds = g ? g->GridDataSet() : nullptr;
        // The lookup waits until the data set is open or has fields of its own that do not depend
        // on opening.
        if (ds && (ds->Active() || !ds->DefaultFields()))
            const_cast<TColumn *>(this)->SetField(ds->FindField(fieldName_));
    }
    return field_;
}

void TColumn::SetField(TField *value)
{
    if (field_ == value)
        return;
    field_ = value;
    // A null field leaves the name in place here, so Field() can bind again by name later.
    if (value)
        fieldName_ = value->FieldName();
    Changed(false);
}

void TColumn::SetFieldName(const QString &value)
{
    TColumnGrid *g = Grid();
    TDataSet *ds = g ? g->GridDataSet() : nullptr;
    SetFieldName(value, ds && !value.isEmpty() ? ds->FindField(value) : nullptr);
}

void TColumn::SetFieldName(const QString &value, TField *f)
{
    TColumnGrid *g = Grid();
    TDataSet *ds = g ? g->GridDataSet() : nullptr;
    // An unknown name is an error only when there is a data set to check it against and neither
    // the collection nor the grid is loading. Otherwise the name is kept and Field() tries again
    // later. The test on ds also guarantees that g is not null.
    if (ds && !value.isEmpty() && !f && !(collection_ && collection_->Loading) && !g->GridLoading())
        throw Exception(QStringLiteral("PDBGrid %1: field %2 not found.").arg(g->GridName(), value));
    fieldName_ = value;
    // This replaces an explicitly assigned FieldID as well, so a caller that wants a different one
    // must set it after the field name.
    fieldID_ = value;
    // Cleared first so that SetField does not return early when the same field is bound again.
    field_ = nullptr;
    SetField(f);
    Changed(false);
}

TAlignment TColumn::Alignment() const
{
    return IsAssigned(cvAlignment) ? alignment_ : DefaultAlignment();
}

void TColumn::SetAlignment(TAlignment value)
{
    if (IsAssigned(cvAlignment) && value == alignment_)
        return;
    alignment_ = value;
    SetAssigned(cvAlignment, true);
    Changed(false);
}

TColor TColumn::Color() const
{
    return IsAssigned(cvColor) ? color_ : DefaultColor();
}

void TColumn::SetColor(TColor value)
{
    if (IsAssigned(cvColor) && value == color_)
        return;
    color_ = value;
    SetAssigned(cvColor, true);
    Changed(false);
}

TGridFont TColumn::Font() const
{
    return IsAssigned(cvFont) ? font_ : DefaultFont();
}

void TColumn::SetFont(const TGridFont &value)
{
    font_ = value;
    SetAssigned(cvFont, true);
    Changed(false);
}

TImeMode TColumn::ImeMode() const
{
    return IsAssigned(cvImeMode) ? imeMode_ : DefaultImeMode();
}

void TColumn::SetImeMode(TImeMode value)
{
    // An unassigned column ignores a value equal to its default and so stays unassigned; once the
    // bit is set, any value is stored.
    if (IsAssigned(cvImeMode) || value != DefaultImeMode()) {
        imeMode_ = value;
        SetAssigned(cvImeMode, true);
    }
    Changed(false);
}

QString TColumn::ImeName() const
{
    return IsAssigned(cvImeName) ? imeName_ : DefaultImeName();
}

void TColumn::SetImeName(const QString &value)
{
    if (IsAssigned(cvImeName) || value != DefaultImeName()) {
        imeName_ = value;
        SetAssigned(cvImeName, true);
    }
    Changed(false);
}

bool TColumn::ReadOnly() const
{
    // An assigned value replaces the default instead of combining with it: an assigned false wins
    // over a read-only grid or field.
    return IsAssigned(cvReadOnly) ? readOnly_ : DefaultReadOnly();
}

void TColumn::SetReadOnly(bool value)
{
    if (IsAssigned(cvReadOnly) && value == readOnly_)
        return;
    readOnly_ = value;
    SetAssigned(cvReadOnly, true);
    Changed(false);
    // The search column's editability is what the focused grid offers.
    TColumnGrid *g = Grid();
    if (g && collection_ && collection_->SearchColumn() == this && g->GridFocused())
        g->NotifyControlState();
}

int TColumn::Width() const
{
    return IsAssigned(cvWidth) ? width_ : DefaultWidth();
}

void TColumn::SetWidth(int value)
{
    // A column that is not resizable keeps its width. With a default of 74, setting 74 on an
    // unassigned column stores nothing and it goes on following its font, field and title; setting
    // 80 pins it, and a later 74 is then stored as an own value.
    if ((IsAssigned(cvWidth) || !IsDefaultWidth(value)) && resizable_) {
        width_ = value;
        SetAssigned(cvWidth, true);
    }
    Changed(false);
}

bool TColumn::Resizable() const
{
    return IsAssigned(cvResizable) ? resizable_ : true;
}

void TColumn::SetResizable(bool value)
{
    if (IsAssigned(cvResizable) && value == resizable_)
        return;
    resizable_ = value;
    SetAssigned(cvResizable, true);
    Changed(false);
}

bool TColumn::SearchEnabled() const
{
    return IsAssigned(cvSearchEnabled) ? searchEnabled_ : true;
}

void TColumn::SetSearchEnabled(bool value)
{
    if (IsAssigned(cvSearchEnabled) && value == searchEnabled_)
        return;
    searchEnabled_ = value;
    SetAssigned(cvSearchEnabled, true);
    Changed(false);
}

TColumnExtra TColumn::ExtraType() const
{
    return IsAssigned(cvExtraType) ? extraType_ : ceNormal;
}

void TColumn::SetExtraType(TColumnExtra value)
{
    if (IsAssigned(cvExtraType) && value == extraType_)
        return;
    // The grid's marker is handed over before extraType_ changes, because ExtraType() must still
    // report the old kind to tell whether this column has to give the marker up.
    if (TColumnGrid *g = Grid()) {
        if (ExtraType() == ceMarker && g->MarkerColumn() == this)
            g->SetMarkerColumn(nullptr);
        if (value == ceMarker)
            g->SetMarkerColumn(this);
    }
    extraType_ = value;
    SetAssigned(cvExtraType, true);
    Changed(false);
}

QString TColumn::FormatString() const
{
    return IsAssigned(cvFormatString) ? formatString_ : QString();
}

void TColumn::SetFormatString(const QString &value)
{
    if (IsAssigned(cvFormatString) && value == formatString_)
        return;
    formatString_ = value;
    SetAssigned(cvFormatString, true);
    Changed(false);
}

QString TColumn::FieldID() const
{
    return IsAssigned(cvFieldID) ? fieldID_ : fieldName_;
}

void TColumn::SetFieldID(const QString &value)
{
    if (IsAssigned(cvFieldID) && value == fieldID_)
        return;
    fieldID_ = value;
    SetAssigned(cvFieldID, true);
    Changed(false);
}

bool TColumn::GetMarkState() const
{
    TColumnGrid *g = Grid();
    TField *f = Field();
    if (!g || !f)
        return false;
    switch (ExtraType()) {
    case ceMarker: return g->IsKeyMarkedInGrid(f->DisplayText());
    // A check-box column takes its state from the field's value, not from the grid's marks.
    case ceCheckBox: return GetCheckBoxValue(f);
    default: return false;
    }
}

void TColumn::SetMarkState(bool value)
{
    TColumnGrid *g = Grid();
    TField *f = Field();
    if (!g || !f)
        return;
    if (ExtraType() == ceMarker) {
        // The grid can only toggle a mark, so the current state is compared first; setting the
        // same state twice leaves the mark alone.
        if (GetMarkState() != value)
            g->ToggleKeyMark(f->DisplayText());
    } else if (ExtraType() == ceCheckBox) {
        TDataSet *ds = g->GridDataSet();
        if (!ds)
            return;
        // A check box is data: the change is made in edit mode and posted at once, not left
        // pending in the record.
        ds->Edit();
        SetCheckBoxValue(f, value);
        ds->Post();
    }
}

void TColumn::ToggleCell()
{
    const TColumnExtra e = ExtraType();
    if (TColumnGrid *g = Grid(); g && (e == ceMarker || e == ceCheckBox || e == ceImage))
        g->ToggleColumnCell(this);
}

void TColumn::SetPickList(const QStringList &value)
{
    // No change notice is sent here, unlike in SetButtonStyle.
    pickList_ = value;
}

void TColumn::SetButtonStyle(TColumnButtonStyle value)
{
    if (value == buttonStyle_)
        return;
    buttonStyle_ = value;
    Changed(false);
}

TAlignment TColumn::DefaultAlignment() const
{
    if (TField *f = Field())
        return f->Alignment();
    return taLeftJustify;
}

TColor TColumn::DefaultColor() const
{
    TColumnGrid *g = Grid();
    return g ? g->GridColor() : clWindow;
}

TGridFont TColumn::DefaultFont() const
{
    TColumnGrid *g = Grid();
    return g ? g->GridFont() : TGridFont{};
}

TImeMode TColumn::DefaultImeMode() const
{
    // The stored member serves as its own default, so SetImeMode on an unassigned column compares
    // with the value already held.
    return imeMode_;
}

QString TColumn::DefaultImeName() const
{
    return imeName_;
}

bool TColumn::DefaultReadOnly() const
{
    TColumnGrid *g = Grid();
    TField *f = Field();
    return (g && g->GridReadOnly()) || (f && f->ReadOnly());
}

// The wider of text and title wins: a text width of 74 and a title width of 94 give 94 with titles
// shown and 74 without. Without a grid the answer is a fixed 64, and without a field it is the
// grid's default.
int TColumn::DefaultWidth() const
{
    TColumnGrid *g = Grid();
    if (!g)
        return 64;
    TField *f = Field();
    if (!f)
        return g->DefaultColWidth();
    int w = gridcolumns_cpp::textWidth(Font(), f->DisplayWidth());
    if (g->ShowTitles())
        w = std::max(w, gridcolumns_cpp::titleWidth(Title()));
    return w;
}

bool TColumn::IsDefaultWidth(int value) const
{
    TColumnGrid *g = Grid();
    // The field is looked up only when there is a grid, so past the next test g is known to be
    // set.
    TField *f = g ? Field() : nullptr;
    if (!f)
        return value == DefaultWidth();
    const int w = gridcolumns_cpp::textWidth(Font(), f->DisplayWidth());
    // The default is at least the text width: a narrower value is not it.
    if (value < w || !g->ShowTitles())
        return value == w;
    return value == std::max(w, gridcolumns_cpp::titleWidth(Title()));
}

void TColumn::RestoreDefaults()
{
    const bool fontSet = IsAssigned(cvFont);
    // The title goes first: its RestoreDefaults reads the cvTitleFont bit to choose its notice,
    // and clearing assigned_ would wipe that bit.
    Title()->RestoreDefaults();
    assigned_ = 0;
    font_ = DefaultFont();
    pickList_.clear();
    buttonStyle_ = cbsAuto;
    Changed(fontSet);
}

void TColumn::Assign(const TColumn &source)
{
    if (collection_)
        collection_->BeginUpdate();
    // The update must end on every way out, since SetFieldName below can throw; a count left above
    // zero would silence the collection for good.
    const auto updated = OnScopeExit([&] {
        if (collection_)
            collection_->EndUpdate();
    });
    // Clears the bits first, so that afterwards only what the source has assigned is assigned
    // here.
    RestoreDefaults();
    SetFieldName(source.FieldName());
    if (source.IsAssigned(cvColor))
        SetColor(source.Color());
    // Width comes before Resizable, because SetWidth refuses a value once resizable_ is false.
    if (source.IsAssigned(cvWidth))
        SetWidth(source.Width());
    if (source.IsAssigned(cvFont))
        SetFont(source.Font());
    if (source.IsAssigned(cvImeMode))
        SetImeMode(source.ImeMode());
    if (source.IsAssigned(cvImeName))
        SetImeName(source.ImeName());
    if (source.IsAssigned(cvAlignment))
        SetAlignment(source.Alignment());
    if (source.IsAssigned(cvReadOnly))
        SetReadOnly(source.ReadOnly());
    if (source.IsAssigned(cvExtraType))
        SetExtraType(source.ExtraType());
    if (source.IsAssigned(cvResizable))
        SetResizable(source.Resizable());
    if (source.IsAssigned(cvSearchEnabled))
        SetSearchEnabled(source.SearchEnabled());
    if (source.IsAssigned(cvFormatString))
        SetFormatString(source.FormatString());
    // Follows SetFieldName, which overwrites the stored FieldID.
    if (source.IsAssigned(cvFieldID))
        SetFieldID(source.FieldID());
    Title()->Assign(*source.Title());
    dropDownRows_ = source.dropDownRows_;
    SetButtonStyle(source.buttonStyle_);
    pickList_ = source.pickList_;
    popupMenu_ = source.popupMenu_;
}

// ------------------------------------------------------ TPassthroughColumn

TPassthroughColumn::TPassthroughColumn(TPowerDBGridColumns *collection) : TColumn(collection) {}

std::unique_ptr<TColumnTitle> TPassthroughColumn::CreateTitle()
{
    return std::make_unique<TPassthroughColumnTitle>(this);
}

void TPassthroughColumn::SetAlignment(TAlignment value)
{
    TColumnGrid *g = Grid();
    TField *f = Field();
    // On the field path the column's own bit stays unset, so Alignment() picks the new value up
    // through the field-based default.
    if (g && g->LinkActive() && f)
        f->SetAlignment(value);
    else
        TColumn::SetAlignment(value);
}

void TPassthroughColumn::SetReadOnly(bool value)
{
    TColumnGrid *g = Grid();
    TField *f = Field();
    if (g && g->LinkActive() && f)
        f->SetReadOnly(value);
    else
        TColumn::SetReadOnly(value);
}

void TPassthroughColumn::SetField(TField *value)
{
    TColumn::SetField(value);
    // Without the name, Field() will not bind the column again by itself.
    if (!value)
        fieldName_.clear();
    // Values assigned for the previous field are not carried over to the new one.
    RestoreDefaults();
}

void TPassthroughColumn::SetWidth(int value)
{
    TColumnGrid *g = Grid();
    TField *f = Field();
    if (g && f && g->LinkActive()) {
        QFontMetrics m(Font().Font);
        // At least 1, as it is the divisor below.
        const int avg = std::max(1, m.averageCharWidth());
        // Turns pixels back into characters, allowing for the margin and rounding. With an average
        // width of 7, 74 pixels give (74 + 3 - 3) / 7 = 10 characters, and 77 give 11.
        f->SetDisplayWidth((value + avg / 2 - 3) / avg);
    }
    // A width set by the grid's own layout must not pin a column that still follows its default.
    if (g && g->InLayoutUpdate() && !IsAssigned(cvWidth))
        return;
    TColumn::SetWidth(value);
}

void TPassthroughColumn::SetIndex(int value)
{
    // The data set's field order follows the column; the grid lays out once
    // both moved.
    TColumnGrid *g = Grid();
    // Looked up before anything moves, because the move changes which field belongs to which
    // position.
    TField *target = g && g->LinkActive() ? g->GridMappedField(value) : nullptr;
    TField *own = Field();
    if (!target || !own) {
        TColumn::SetIndex(value);
        return;
    }
    g->BeginLayout();
    const auto done = OnScopeExit([g] { g->EndLayout(); });
    // Column and field positions can differ, as hidden fields have no column. With fields A, B
    // (hidden), C and column 1 mapped to C, moving A to column 1 uses C's field index 2 and gives
    // B, C, A.
    gridcolumns_cpp::moveField(own, target->Index());
    TColumn::SetIndex(value);
}

// ----------------------------------------------------- TPowerDBGridColumns

TPowerDBGridColumns::TPowerDBGridColumns(TColumnGrid *grid, TColumnFactory factory)
    : grid_(grid), factory_(std::move(factory))
{
}

TPowerDBGridColumns::~TPowerDBGridColumns()
{
    // Keeps the collection from sending notices while it is torn down. A marker column's
    // destructor still calls the grid, so a grid that was passed in must be alive here.
    ++updateCount_;
    qDeleteAll(items_);
}

TColumn *TPowerDBGridColumns::Add()
{
    if (grid_)
        grid_->BeginLayout();
    // The collection owns what the factory returns and deletes it later, so it must be a new heap
    // object.
    TColumn *c = factory_ ? factory_(this) : new TColumn(this);
    // Creates the title now that the column is fully constructed and its virtual CreateTitle
    // resolves to the right class.
    c->Title();
    items_.append(c);
    if (grid_)
        grid_->EndLayout();
    changed(nullptr);
    return c;
}

void TPowerDBGridColumns::Clear()
{
    BeginUpdate();
    QList<TColumn *> old;
    // The list is emptied before the columns are deleted, so code reached from their destructors
    // finds no half-deleted entries in it.
    old.swap(items_);
    qDeleteAll(old);
    EndUpdate();
}

void TPowerDBGridColumns::Delete(int index)
{
    // The index must be valid, as it is not checked here, unlike in Move.
    delete items_.takeAt(index);
    changed(nullptr);
}

void TPowerDBGridColumns::Move(int from, int to)
{
    if (from < 0 || from >= items_.size())
        return;
    // The target is clamped rather than refused, so a position past the end means the last one.
    to = std::clamp(to, 0, int(items_.size()) - 1);
    if (from == to)
        return;
    items_.move(from, to);
    changed(nullptr);
}

void TPowerDBGridColumns::Assign(const TPowerDBGridColumns &source)
{
    BeginUpdate();
    const auto updated = OnScopeExit([&] { EndUpdate(); });
    Clear();
    // Add uses this collection's factory, so the new columns get its class and not that of the
    // source's columns.
    for (const TColumn *s : source.items_)
        Add()->Assign(*s);
}

TColumnsState TPowerDBGridColumns::State() const
{
    // Only the first column is tested, so the set is taken to be all pass-through or all defined.
    // An empty set counts as default.
    return !items_.isEmpty() && !dynamic_cast<TPassthroughColumn *>(items_.first()) ? csCustomized : csDefault;
}

TColumn *TPowerDBGridColumns::SearchColumn() const
{
    for (TColumn *c : items_)
        if (c->SearchActive)
            return c;
    return nullptr;
}

TColumn *TPowerDBGridColumns::FindColumnByFieldID(const QString &fieldID) const
{
    for (TColumn *c : items_)
        if (c->FieldID().compare(fieldID, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

void TPowerDBGridColumns::EndUpdate()
{
    // Only the outermost EndUpdate sends a notice, one for the whole batch.
    if (--updateCount_ == 0)
        changed(nullptr);
}

void TPowerDBGridColumns::changed(TColumn *item)
{
    if (updateCount_ == 0)
        Update(item);
}

void TPowerDBGridColumns::Update(TColumn *item)
{
    // The update count is not tested here, so a direct call to Update passes an open batch and is
    // held back by Loading alone.
    if (!grid_ || Loading)
        return;
    if (item)
        grid_->ColumnChanged(item);
    else
        grid_->LayoutChanged();
}

void TPowerDBGridColumns::RebuildColumns()
{
    TDataSet *ds = grid_ ? grid_->GridDataSet() : nullptr;
    if (!ds) {
        Clear();
    } else {
        grid_->BeginLayout();
        const auto laidOut = OnScopeExit([&] { grid_->EndLayout(); });
        // On failure only, before the layout ends: the update is dropped
        // without the notice of its end.
        auto dropUpdate = OnScopeExit([&] { updateCount_ = 0; });
        QStringList a, b;
        for (TColumn *c : items_)
            if (!c->FieldName().isEmpty()) {
                // Saved as FieldID and pixel width, for example "PRICE:94", with the column's
                // position at the same index in b. Both have to be taken before Clear deletes the
                // columns.
                a.append(c->FieldID() + QLatin1Char(':') + QString::number(c->Width()));
                b.append(QString::number(c->Index()));
            }
        BeginUpdate();
        Clear();
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField *f = ds->Fields()[i];
            if (f->Visible())
                Add()->SetFieldName(f->FieldName());
        }
        for (TColumn *c : items_) {
            // The colon belongs to the prefix so that "ID" does not match an entry such as
            // "IDX:50".
            const QString prefix = c->FieldID() + QLatin1Char(':');
            for (const QString &e : a)
                if (e.startsWith(prefix)) {
                    // SetWidth drops a width equal to the new default, so a column that was merely
                    // following its default stays unassigned.
                    c->SetWidth(e.mid(prefix.size()).toInt());
                    break;
                }
        }
        for (int i = 0; i < a.size(); ++i) {
            // Splits at the last colon, so an identifier that contains one survives: "A:B:94"
            // gives "A:B".
            const QString id = a[i].left(a[i].lastIndexOf(QLatin1Char(':')));
            // Entries run in the old column order, so the positions fill from the left: Z X Y with
            // a saved order of X Y Z becomes X Z Y and then X Y Z. Entries whose field has gone
            // are skipped, and the target is capped because there may be fewer columns now.
            if (TColumn *c = FindColumnByFieldID(id))
                Move(c->Index(), std::min(b[i].toInt(), Count() - 1));
        }
        EndUpdate();
        // Reached only on success, after EndUpdate has already balanced the count.
        dropUpdate.Dismiss();
    }
    SetupLookupColumns();
    if (grid_)
        grid_->RebuiltColumns();
}

void TColumn::SetupLookupPickList(const TFieldProps *props)
{
    PickListEx = true;
    SetAlignment(taLeftJustify);
    QStringList list;
    // Keys "1,2" with the texts Open and Closed give the entries "1=Open" and "2=Closed".
    for (const QString &key : CommaTextToList(props->GetCustomProp(QStringLiteral("LookupKeys"))))
        list.append(key + QLatin1Char('=') + props->GetLookupText(key));
    SetPickList(list);
}

TFieldProps *TPowerDBGridColumns::FindColumnFieldProps(TColumn *column, TDBCache *cache) const
{
    const QString name = column->Field() ? column->Field()->FieldName() : column->FieldName();
    TFieldProps *props = TDBCache::FindCacheFieldProps(cache, name);
    // The cache has no description of the field, so the table's metadata is tried, through the
    // cache's own access or else that of its request.
    if (!props && cache->Request()) {
        TDBAccess *access = cache->Access() ? cache->Access() : cache->Request()->DBAccess();
        const QString table = TDBCache::GetDataSetTableName(cache);
        if (access && !table.isEmpty())
            if (TTableProps *tp = access->FindTableProps(table))
                props = tp->FindField(name);
    }
    // The hook gets the pointer by reference and runs even when nothing was found, so it can
    // supply a description as well as replace or drop one.
    if (grid_)
        grid_->GridFieldProps(column, props);
    return props;
}

void TPowerDBGridColumns::SetupLookupColumns()
{
    TDBCache *cache = grid_ ? grid_->GridLookupCache() : nullptr;
    if (!cache)
        return;
    for (TColumn *c : items_) {
        const TFieldProps *props = FindColumnFieldProps(c, cache);
        // Columns without lookup keys keep whatever pick list they have.
        if (props && !props->GetCustomProp(QStringLiteral("LookupKeys")).isEmpty())
            c->SetupLookupPickList(props);
    }
    grid_->GridColumnsReady();
}

void TPowerDBGridColumns::LoadWithLoader(const QString &fileName, TDataSet *dataSet, const TColumnsLoader &loader)
{
    // While this is set, SetFieldName accepts names the data set does not have and Update sends
    // nothing to the grid.
    Loading = true;
    {
        const auto restore = OnScopeExit([&] { Loading = false; });
        BeginUpdate();
        // Declared after restore and therefore run before it: the batch ends while Loading is
        // still true, so its closing notice does not reach the grid. Both also run when the loader
        // throws.
        const auto updated = OnScopeExit([&] { EndUpdate(); });
        loader(this, dataSet, fileName);
        if (grid_)
            grid_->SetColumnFileName(fileName);
    }
    // Runs after Loading is cleared, so that the alignment changes made for lookup columns can
    // reach the grid.
    SetupLookupColumns();
}
