/*
 * Connects a grid to its dataset and keeps the set of selected rows. TGridDataLink maps columns to
 * field indexes and forwards dataset events to the grid client, with modified_ telling whether the
 * grid holds an edit that UpdateData still has to pass on. TBookmarkList stores bookmarks in the
 * order of the dataset's own comparison, so its search, insertion and removal share one binary
 * search whose last result is cached. The free routines read parameters, convert check box fields
 * and fit pictures into cells.
 */
#include "orv_lib/proto/grid/gridlink.h"

#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/powerdbgrid.h"

#include <algorithm>
#include <cmath>

// ------------------------------------------------------------ TGridDataLink

TGridDataLink::TGridDataLink(TGridLinkClient *grid) : grid_(grid) {}

TGridDataLink::~TGridDataLink()
{
    map_.clear();
}

bool TGridDataLink::AddMapping(const QString &fieldName)
{
    if (map_.size() >= MaxMapSize)
        RaiseGridError(QStringLiteral("Grid requested to display more than 256 columns"));
    TDataSet *ds = DataSet();
    TField *f = nullptr;
    if (ds)
        f = SparseMap ? ds->FindField(fieldName) : ds->FieldByName(fieldName);
    // A column without a field still takes a place, as -1, so positions in the map stay in step
    // with the calls. GetFields answers nullptr for it.
    map_.append(f ? f->Index() : -1);
    return true;
}

bool TGridDataLink::GetDefaultFields() const
{
    TDataSet *ds = DataSet();
    if (!ds)
        return true;
    bool result = ds->DefaultFields();
    // Without SparseMap a single unmapped column is enough to deny default fields; with it, gaps
    // are expected and ignored.
    if (result && !SparseMap)
        for (int i : map_)
            if (i < 0)
                return false;
    return result;
}

TField *TGridDataLink::GetFields(int index) const
{
    if (index < 0 || index >= map_.size() || map_[index] < 0 || !DataSet())
        return nullptr;
    TDataSet *ds = DataSet();
    // The index was taken when the mapping was added, and the dataset may have fewer fields by
    // now, so it is checked against the current count.
    return map_[index] < ds->FieldCount() ? ds->Fields()[map_[index]] : nullptr;
}

void TGridDataLink::Reset()
{
    // A pending edit in the grid is discarded first, by refreshing the grid and clearing
    // modified_. Only a reset without such an edit cancels the dataset's own changes.
    if (modified_)
        RecordChanged(nullptr);
    else if (DataSet())
        DataSet()->Cancel();
}

void TGridDataLink::ActiveChanged()
{
    grid_->LinkActive(Active());
}

void TGridDataLink::DataSetChanged()
{
    grid_->DataChanged();
    modified_ = false;
}

void TGridDataLink::DataSetScrolled(int distance)
{
    grid_->Scroll(distance);
}

void TGridDataLink::FocusControl(TField **field)
{
    if (field && *field && grid_->FocusField(*field))
        *field = nullptr;
}

void TGridDataLink::EditingChanged()
{
    grid_->EditingChanged();
}

void TGridDataLink::LayoutChanged()
{
    // The former value is restored, not false, so nested layout changes keep the flag up until the
    // outermost one ends. The base class is called after the flag is back.
    const bool was = grid_->InLayoutChange;
    grid_->InLayoutChange = true;
    {
        const auto restore = OnScopeExit([&] { grid_->InLayoutChange = was; });
        grid_->LayoutChanged();
    }
    TDataLink::LayoutChanged();
}

void TGridDataLink::RecordChanged(TField *field)
{
    grid_->RecordChanged(field);
    modified_ = false;
}

void TGridDataLink::UpdateData()
{
    inUpdateData_ = true;
    const auto restore = OnScopeExit([&] { inUpdateData_ = false; });
    if (modified_)
        grid_->UpdateData();
    // Skipped if the grid's UpdateData throws, so the edit stays pending, while the scope guard
    // still lowers inUpdateData_.
    modified_ = false;
}

// ------------------------------------------------------------ TBookmarkList

TBookmarkList::TBookmarkList(TGridLinkClient *grid, TDataLink *link) : grid_(grid), link_(link) {}

void TBookmarkList::changed()
{
    cache_.clear();
    cacheIndex_ = -1;
}

void TBookmarkList::Clear()
{
    if (list_.isEmpty())
        return;
    list_.clear();
    changed();
    if (grid_)
        grid_->InvalidateAll();
}

int TBookmarkList::Compare(const TBookmark &a, const TBookmark &b) const
{
    return link_->DataSet()->CompareBookmarks(a, b);
}

TBookmark TBookmarkList::CurrentRow() const
{
    if (!linkActive_ || !link_->DataSet())
        RaiseGridError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    return link_->DataSet()->GetBookmark();
}

bool TBookmarkList::CurrentRowSelected() const
{
    int index = 0;
    return Find(CurrentRow(), index);
}

void TBookmarkList::SetCurrentRowSelected(bool value)
{
    const TBookmark current = CurrentRow();
    if (current.isEmpty())
        return;
    int index = 0;
    // Besides the answer, Find delivers the position where the bookmark is or belongs. Inserting
    // there keeps the list sorted, and returning on equality prevents duplicates.
    if (Find(current, index) == value)
        return;
    if (value)
        list_.insert(index, current);
    else
        list_.removeAt(index);
    changed();
    if (grid_)
        grid_->InvalidateRow();
}

// A binary search that yields the insertion point on a miss. In A, C, E a search for D tries C,
// then E, and ends with index 2 and false. On a match lo = mid while hi = mid - 1, which ends the
// loop with index at the match. The result is cached until changed() sets cacheIndex_ to -1.
bool TBookmarkList::Find(const TBookmark &bookmark, int &index) const
{
    if (cacheIndex_ >= 0 && bookmark == cache_) {
        index = cacheIndex_;
        return cacheFind_;
    }
    bool found = false;
    int lo = 0, hi = Count() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = Compare(list_[mid], bookmark);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                lo = mid;
            }
        }
    }
    index = lo;
    cache_ = bookmark;
    cacheIndex_ = lo;
    cacheFind_ = found;
    return found;
}

void TBookmarkList::Delete()
{
    TDataSet *ds = link_->DataSet();
    if (!ds)
        return;
    ds->DisableControls();
    const auto controlsBack = OnScopeExit([&] { ds->EnableControls(); });
    // Runs backwards so that removals do not shift the entries still to come. An entry goes only
    // after its row was deleted, so if the dataset throws, the list still holds the rows that
    // remain.
    for (int i = Count() - 1; i >= 0; --i) {
        ds->GotoBookmark(list_[i]);
        ds->Delete();
        list_.removeAt(i);
        changed();
    }
}

void TBookmarkList::SetLinkActive(bool value)
{
    // The selection is dropped on opening as well as closing, so bookmarks from one session of the
    // dataset are not compared in the next.
    Clear();
    linkActive_ = value;
}

// ------------------------------------------------------------ unit routines

void SetGridActiveRowColor(bool enabled, TColor color)
{
    SetCurrentRowHighlight(enabled, color);
}

double GetGridRtParamNumber(const QString &name)
{
    IRtParamNumbers *p = GridRtParams();
    return p ? p->GetNumber(name) : 0;
}

quint32 GetGridProtectedCategories()
{
    // Without parameters that can be read nothing says which categories the
    // user may see: every category is hidden.
    IRtParamNumbers *p = GridRtParams();
    double value = 0;
    if (!p || !p->ReadNumber(QStringLiteral("PROTECTED_DATA_CATEGORY"), value))
        return 0xFFFFFFFFu;
    // Going through qint64 keeps all 32 bits: 4294967295 becomes 0xFFFFFFFF, and so does -1, whose
    // direct conversion from double to an unsigned type would be undefined.
    return quint32(qint64(std::nearbyint(value)));
}

void RaiseGridError(const QString &text)
{
    throw EInvalidGridOperation(text);
}

bool GetCheckBoxValue(TField *field)
{
    if (!field)
        return false;
    try {
        switch (field->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
            // Only the first letter counts, in either case: "true" and "T" are checked, "Y" and an
            // empty text are not.
            return field->AsString().left(1).toUpper() == QLatin1String("T");
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            return field->AsInteger() != 0;
        case ftBoolean:
            return field->AsBoolean();
        case ftFloat:
        case ftCurrency:
        case ftBCD:
            return field->AsFloat() != 0;
        default:
            return false;
        }
    } catch (const std::exception &) {
        return false;
    }
}

void SetCheckBoxValue(TField *field, bool value)
{
    if (!field)
        return;
    try {
        switch (field->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
            field->SetAsString(value ? QStringLiteral("T") : QStringLiteral("F"));
            break;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            field->SetAsInteger(value ? 1 : 0);
            break;
        case ftBoolean:
            field->SetAsBoolean(value);
            break;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
            field->SetAsFloat(value ? 1.0 : 0.0);
            break;
        default:
            break;
        }
    } catch (const std::exception &) {
    }
}

// Centers the picture in the cell, shrinking it in proportion when it is too large and enlarging
// it only with stretch. A 200 x 50 picture in a 100 x 50 cell at the origin gets scale 0.5, half
// sizes 50 and 12, and the corners (0, 13) and (99, 36).
QRect FitPictureRect(const QRect &cell, const QSize &picture, bool stretch)
{
    // Also keeps the ratio below from dividing by zero.
    if (picture.width() <= 0 || picture.height() <= 0)
        return cell;
    const int cw = std::abs(cell.width()), ch = std::abs(cell.height());
    const int cx = cell.left() + cw / 2, cy = cell.top() + ch / 2;
    double scale = 1;
    const double ratio = std::min(double(cw) / picture.width(), double(ch) / picture.height());
    if (picture.width() > cw || picture.height() > ch || stretch)
        scale = ratio;
    const int hw = int(std::lround(picture.width() * scale)) / 2;
    const int hh = int(std::lround(picture.height() * scale)) / 2;
    // QRect's second corner is inclusive, hence the - 1.
    return QRect(QPoint(cx - hw, cy - hh), QPoint(cx + hw - 1, cy + hh - 1));
}
