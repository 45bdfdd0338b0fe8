// The operator's groups and sums: the grouped view in place of the cache,
// its rebuilds, the cache's events that carry edits and keep both cursors
// together, the grid's answers for grouped rows, the group tree and the
// group marks.
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"

#include "orv_lib/proto/ui/grid/gridstate.h"

#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/platform/rtl/cleanup.h"


namespace gridoperator_groups_cpp {

constexpr TColor HeaderBackground = 10186063;
constexpr TColor White = 0xFFFFFF;
constexpr TColor Black = 0;

// The smallest and the largest value of a field over all rows: integers
// and floats as numbers, dates and times as such, anything else as text.
void valueSpan(TDataSet *ds, TField *field, QVariant &low, QVariant &high)
{
    // The type is sorted into a kind once, before the scan, because the same flags steer every
    // comparison below. A type in none of the three kinds is compared as text, where "10" comes
    // before "9".
    const TFieldType t = field->DataType();
    const bool integer = t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
    const bool number = t == ftFloat || t == ftCurrency || t == ftBCD;
    const bool date = t == ftDate || t == ftTime || t == ftDateTime;
    bool first = true;
    // Each call walks the whole dataset and leaves its cursor at the end, so a caller that needs a
    // position has to set it again. Null values are passed over. With no rows, or only nulls, low
    // and high stay as the caller gave them.
    for (ds->First(); !ds->Eof(); ds->Next()) {
        if (field->IsNull())
            continue;
        const QVariant v = field->Value();
        if (first) {
            low = high = v;
            first = false;
            continue;
        }
        auto less = [&](const QVariant &a, const QVariant &b) {
            if (integer)
                return a.toLongLong() < b.toLongLong();
            if (number)
                return a.toDouble() < b.toDouble();
            if (date)
                return a.toDateTime() < b.toDateTime();
            return a.toString() < b.toString();
        };
        if (less(v, low))
            low = v;
        if (less(high, v))
            high = v;
    }
}

} // namespace gridoperator_groups_cpp

// A switch without its list does not count: UseGroup needs header fields, and fixed groups need a
// key list. Either pair is enough.
bool TGridOperator::GroupingActive() const
{
    return (UseGroup && !groupOptions_.HeaderFields.isEmpty()) ||
           (groupOptions_.UseGrouping && !groupOptions_.KeysList.isEmpty());
}

bool TGridOperator::SumsActive() const { return UseSums && !groupOptions_.SumFields.isEmpty(); }

// Sums without groups are enough to put the grouped view in place. That is why RebuildGroups
// decides by this test but passes GroupingActive separately to the build.
bool TGridOperator::IsGroupingActive() const { return GroupingActive() || SumsActive(); }

// Looks at the dataset the grid really shows, not at the settings. The two differ between a change
// of the group options and the next RebuildGroups, so the event handlers that touch the grouped
// cursor ask here.
bool TGridOperator::ShowsGroupedView() const
{
    return grid_ && grid_->DataSource() && grouped_ && grid_->DataSource()->DataSet() == grouped_;
}

// Key of the grouped view's current row, empty while the view is closed or built without that
// field. The insert handler in bindGroupEvents uses it to find the values of the group a new row
// starts in.
QString TGridOperator::GetGroupKey() const
{
    if (!grouped_ || !grouped_->Active() || !grouped_->FindField(GroupKeyField))
        return QString();
    return grouped_->FieldByName(GroupKeyField)->AsString();
}

QStringList TGridOperator::HeaderCaptions() const { return grouped_ ? grouped_->HeaderCaptions : QStringList(); }

// The wish is stored even while no grouping is active, so that RebuildGroups can apply it later.
// The view itself only gets the tree when there are groups. No rows are rebuilt here.
void TGridOperator::SetGroupTree(bool Value)
{
    GroupTreeSetting = Value;
    if (grouped_)
        grouped_->SetGroupTree(Value && GroupingActive());
}

// Only the permission changes here. The grouped view's own GroupMarks is worked out in
// RebuildGroups, so IsGroupMarked and ChangeGroupMarks follow at the next rebuild, while
// GroupMarksEnabled follows at once.
void TGridOperator::SetGroupMarks(bool Value)
{
    groupMarksAllowed_ = Value;
}

// The conditions replace the former ones as a whole. RebuildGroups hands this list to the build,
// so a caller has to rebuild afterwards to get sums that follow the new conditions.
void TGridOperator::SetSumConditions(const std::vector<TSumCondition> &Conditions)
{
    sumFilters_ = std::make_unique<TSumFilterList>(cache_, keyFieldName());
    for (const TSumCondition &c : Conditions)
        sumFilters_->Add(c);
}

// The data source is moved to the cache first and the grouped view closed second, so the grid is
// already off the grouped view when it closes.
void TGridOperator::switchToCache()
{
    if (!grid_ || !grid_->DataSource() || !cache_)
        return;
    if (grid_->DataSource()->DataSet() != cache_)
        grid_->DataSource()->SetDataSet(cache_);
    if (grouped_ && grouped_->Active())
        grouped_->Close();
}

void TGridOperator::RebuildGroups()
{
    // The rebuilding_ test stops re-entry: an OnRebuilding handler or a cache event that asks for
    // a rebuild while one is running ends here.
    if (!grid_ || !cache_ || !grid_->DataSource() || rebuilding_)
        return;
    // While the cache's updates are suspended a rebuild is only noted. The OnDataChange handler
    // runs it once the suspension is over, so ten requests in between cost one rebuild.
    if (cache_->IsUpdateSuspended())
        DeferRebuild = true;
    // Tested apart from the suspension, because the flag stays set after the suspension has ended,
    // until OnDataChange clears it.
    if (DeferRebuild) {
        RebuildPending = true;
        return;
    }
    if (!IsGroupingActive()) {
        switchToCache();
        return;
    }
    rebuilding_ = true;
    // Runs on every way out, a failed build included. The flag falls before the callback, so a
    // handler told that the rebuild is over may ask for another one.
    const auto done = OnScopeExit([this] {
        rebuilding_ = false;
        if (OnRebuilding)
            OnRebuilding(false);
    });
    if (OnRebuilding)
        OnRebuilding(true);
    const int column = grid_->GetSelectedColumnIndex();
    // Read before the build replaces the rows. The lower bound of 1 makes the number usable for
    // SetRecNo even if the view had no current row.
    const int oldRecNo = grouped_->Active() ? std::max(1, grouped_->RecNo()) : 1;
    if (!cache_->Active())
        cache_->Open();
    const QString key = keyFieldName();
    // Stays null without a key field or without rows. The positioning at the end then falls back
    // to the remembered row number.
    const QVariant currentKey = key.isEmpty() || !cache_->FindField(key) || cache_->IsEmpty()
                                    ? QVariant()
                                    : cache_->FieldByName(key)->Value();

    TGroupBuildParams p;
    p.Grouping = GroupingActive();
    p.HeaderFields = groupOptions_.HeaderFields;
    p.UseFixedGroups = groupOptions_.UseGrouping && !groupOptions_.KeysList.isEmpty();
    p.Fixed = groupOptions_;
    p.Sums = SumsActive();
    p.SummedFields = groupOptions_.SumFields;
    // The fields of the cache's key range lead the order, then the header
    // fields, then the user's sort.
    const QStringList rangeFields = SplitNameList(cache_->RangeFields());
    // Names already in the list are skipped whatever their case. With range field Dept, header
    // field City and sort fields name and DEPT, the order becomes Dept, City, name.
    QStringList sort = rangeFields;
    for (const QString &f : (p.Grouping ? groupOptions_.HeaderFields : QStringList()) +
                                SplitNameList(SortFields))
        if (!sort.contains(f, Qt::CaseInsensitive))
            sort << f;
    if (!rangeFields.isEmpty() && !cache_->RangeParams().IsEmpty())
        p.PrepareSource = [this, rangeFields](TClientDataSet *source, const QStringList &fields) {
            // The range's own fields take its bounds; every other field of
            // the order spans all its values.
            QVariantList lows, highs;
            // Both lists need one entry for each name, in the order of fields, because the bounds
            // are matched to the joined field names by position.
            for (const QString &name : fields) {
                if (rangeFields.contains(name, Qt::CaseInsensitive)) {
                    lows << QVariant();
                    highs << QVariant();
                    continue;
                }
                QVariant lo, hi;
                gridoperator_groups_cpp::valueSpan(source, source->FieldByName(name), lo, hi);
                lows << lo;
                highs << hi;
            }
            cache_->CopyRangeToDataSet(source, fields.join(QLatin1Char(';')), lows, highs);
        };
    // The rows a local search leaves: groups and sums cover what shows.
    if (cache_->Filtered())
        p.RowFilter = [this](TDataSet *Row) {
            // Has to start as true: FilterRecord leaves the value alone when it has no objection,
            // and also when it returns early.
            bool accept = true;
            FilterRecord(Row, accept);
            return accept;
        };
    p.SortFields = sort;
    p.Descending = DescendingSort;
    p.KeyField = key;
    p.GroupTree = GroupTreeSetting && p.Grouping;
    // A plain pointer; sumFilters_ stays the owner.
    p.SumFilters = sumFilters_.get();
    for (int i = 0; i < cache_->FieldCount(); ++i)
        if (IsLangColumn(cache_->Fields()[i]->FieldName()))
            p.LangFields << cache_->Fields()[i]->FieldName();
    if (!p.LangFields.isEmpty())
        p.LangPart = [this](const QString &v) { return LangPart(v); };
    // The caption function holds the grid weakly and tests it at each call, so it does not depend
    // on the grid still being there.
    QPointer<TPowerDBGrid> grid = grid_;
    // A group header repeats a field's value as its caption, so a protected field has to be masked
    // here too or the header would show it in clear.
    p.CaptionText = [this, grid](TField *f) {
        QString text = f->DisplayText();
        if (grid && grid->IsProtectedFieldName(f->FieldName()))
            text = TCustomPowerDBGrid::MaskProtectedText(text);
        return text;
    };
    grouped_->SetGroupTree(p.GroupTree);
    // Marks need the tree, the permission and a key field, since marking a group means marking its
    // members in the grid by key.
    grouped_->GroupMarks = p.GroupTree && groupMarksAllowed_ && !key.isEmpty();
    grouped_->MarkKeyField = key;

    // With the cache's controls disabled, its AfterScroll handler in bindGroupEvents also keeps
    // still, so cursor moves during the build do not drag the grouped cursor along.
    cache_->DisableControls();
    grouped_->DisableControls();
    // Declared after the guard that clears rebuilding_, so it runs before it: a scroll raised by
    // enabling the controls still finds rebuilding_ set and is ignored by groupedAfterScroll.
    const auto enable = OnScopeExit([this] {
        grouped_->EnableControls();
        if (cache_)
            cache_->EnableControls();
    });
    // Both handlers are taken off for the build and the positioning, and put back once the cursor
    // stands. Otherwise row moves and posts inside the build would be carried into the cache as if
    // the user had made them.
    grouped_->AfterScroll = nullptr;
    grouped_->AfterPost = nullptr;
    grouped_->Build(cache_, p);
    // The build was given its own row filter in the parameters; this one serves the finished view.
    // FilterRecord lets header and total rows through untested.
    grouped_->SetRowFilter([this](TDataSet *ds, bool &accept) { FilterRecord(ds, accept); });
    if (grid_->DataSource()->DataSet() != grouped_)
        grid_->DataSource()->SetDataSet(grouped_);
    // The stored columns over the grouped view, its fields dressed as the
    // cache's (a width changed while grouped is stored at once, so nothing
    // the user did is lost here).
    const bool markerWanted = grid_->MarkerColumn() != nullptr;
    ApplyGridColumnsFrom(grid_, cache_, SaveKey, true, false);
    SyncGroupedFields(true);
    // Applying the stored columns can leave the grid without its marker column. It is made again
    // only if it was there before and there is a key to mark by.
    if (markerWanted && !grid_->MarkerColumn() && !key.isEmpty())
        grid_->EnsureMarkerColumn(key);

    // Position: the cache's row, else the remembered number (a deleted
    // row's place, never a header that follows it).
    following_ = true;
    if (deletePosition_ > 0) {
        const int count = grouped_->RecordCount();
        // Deleting the last of ten rows remembers 10; with nine rows left the cursor goes to 9.
        grouped_->SetRecNo(std::min(deletePosition_, count));
        // Take header A, rows a and b, header B, row c. After b at place 3 is deleted, place 3
        // holds header B, so the cursor steps back to a.
        if (grouped_->RowType() == grt_GroupHeader && grouped_->RecNo() > 1)
            grouped_->Prior();
        // Spent here, so that the next rebuild goes by the key again.
        deletePosition_ = 0;
        // The scroll handler is still off, so the cache has to be brought to the same row by hand.
        if (grouped_->RowType() == grt_Normal && !key.isEmpty())
            cache_->Locate(key, grouped_->FieldByName(key)->Value(), 0);
    } else if (currentKey.isNull() || !grouped_->Locate(key, currentKey, 0)) {
        // Keeps the number between 1 and the row count, and uses 1 for an empty view: an old place
        // of 20 becomes 12 when 12 rows are left.
        grouped_->SetRecNo(std::min(oldRecNo, std::max(1, grouped_->RecordCount())));
    }
    following_ = false;
    grouped_->AfterScroll = [this](TDataSet *) { groupedAfterScroll(); };
    grouped_->AfterPost = [this](TDataSet *) { groupedAfterPost(); };
    // A marker column shows no title over grouped rows.
    if (TColumn *marker = grid_->MarkerColumn())
        marker->Title()->SetCaption(QString());
    if (column >= 0)
        grid_->SelectColumnIndex(column);
    grid_->Invalidate();
}

void TGridOperator::bindGroupEvents()
{
    // Made once and kept when the events are bound again, since other methods hold on to grouped_.
    if (!grouped_) {
        grouped_ = new TGroupedDS(this);
        grouped_->setObjectName(QStringLiteral("GroupedDS"));
    }
    // The list belongs to one cache and one key and starts empty, so sum conditions have to be set
    // after this call to last.
    sumFilters_ = std::make_unique<TSumFilterList>(cache_, keyFieldName());
    // Also runs when grouping was switched off while the grouped view still shows; RebuildGroups
    // then puts the grid back on the cache.
    auto rebuild = [this](TDataSet *) {
        if (IsGroupingActive() || ShowsGroupedView())
            RebuildGroups();
    };
    // The grouped cursor is first brought to the row being deleted, so that its number is the
    // right one. When several rows go before a rebuild, the smallest place is kept: 7, 4 and 9
    // leave 4.
    events_->BeforeDelete = [this](TDataSet *) {
        if (!ShowsGroupedView())
            return;
        followCacheInGrouped();
        const int at = grouped_->RecNo();
        deletePosition_ = deletePosition_ > 0 ? std::min(deletePosition_, at) : at;
    };
    events_->AfterDelete = rebuild;
    events_->OnAfterFilter = rebuild;
    events_->AfterInsert = [this](TDataSet *) {
        // A new row of a fixed group takes that group's values.
        if (ShowsGroupedView() && groupOptions_.UseGrouping && !groupOptions_.KeysList.isEmpty()) {
            // Lines have the form key@field=value. For group key A the line A@Dept=5 leaves
            // Dept=5, which sets field Dept to 5.
            const QString prefix = GetGroupKey() + QLatin1Char('@');
            for (const QString &line : groupOptions_.FieldsList)
                if (line.startsWith(prefix)) {
                    const QString rest = line.mid(prefix.size());
                    const qsizetype eq = rest.indexOf(QLatin1Char('='));
                    // A line without an equals sign, or without a name before it, is skipped. Only
                    // the first sign splits, so a value may contain further ones.
                    if (TField *f = eq > 0 ? cache_->FindField(rest.left(eq)) : nullptr)
                        f->SetAsString(rest.mid(eq + 1));
                }
        }
    };
    events_->AfterPost = [this](TDataSet *) { cacheAfterPost(); };
    // A record read again is handled like a posted one, because its new values may belong to
    // another group or change a sum.
    events_->OnAfterReloadRecord = [this](TDataSet *) { cacheAfterPost(); };
    // One half of the cursor link; groupedAfterScroll is the other. Each sets following_ while it
    // moves the other cursor, which keeps the two from answering each other endlessly.
    events_->AfterScroll = [this](TDataSet *) {
        if (ShowsGroupedView() && !following_ && !cache_->ControlsDisabled())
            followCacheInGrouped();
    };
    events_->OnDataChange = [this](TDataSet *) {
        if (DeferRebuild && cache_ && !cache_->IsUpdateSuspended()) {
            // Has to fall before the rebuild, which would otherwise see the flag and only note
            // itself as pending again.
            DeferRebuild = false;
            if (std::exchange(RebuildPending, false))
                RebuildGroups();
        }
    };
    // A request still waiting under a deferral is kept for OnDataChange.
    events_->AfterCancel = [this](TDataSet *) {
        if (!DeferRebuild)
            RebuildPending = false;
    };
}

void TGridOperator::followCacheInGrouped()
{
    const QString key = keyFieldName();
    if (!ShowsGroupedView() || key.isEmpty() || !cache_ || cache_->IsEmpty())
        return;
    following_ = true;
    // The result of Locate is not used: a row the grouped view does not show leaves no error here.
    const auto done = OnScopeExit([this] { following_ = false; });
    grouped_->Locate(key, cache_->FieldByName(key)->Value(), 0);
}

void TGridOperator::cacheAfterPost()
{
    if (carrying_ || !ShowsGroupedView())
        return;
    // The posted values go into the grouped row first, so it is current even if the rebuild has to
    // wait. The rebuild follows because the values may change the row's group, its place or a sum.
    grouped_->CarryFromCache(cache_, {cache_->UpdateIdField});
    RebuildGroups();
}

void TGridOperator::groupedAfterPost()
{
    const QString key = keyFieldName();
    // An edit counts only on a normal row outside a rebuild. Header and total rows have no record
    // in the cache to take it.
    if (carrying_ || rebuilding_ || key.isEmpty() || !cache_ || grouped_->RowType() != grt_Normal)
        return;
    // Both cursors must stand on the same key, or the edit would be written into another record of
    // the cache.
    if (grouped_->FieldByName(key)->Value() != cache_->FieldByName(key)->Value())
        return;
    // Keeps cacheAfterPost from answering the post that the carrying causes, so an edit in the
    // grouped view does not travel back and does not start a rebuild from there.
    carrying_ = true;
    const auto done = OnScopeExit([this] { carrying_ = false; });
    grouped_->CarryToCache(cache_, {cache_->UpdateIdField});
}

void TGridOperator::groupedAfterScroll()
{
    if (following_ || rebuilding_ || !cache_ || !grouped_->Active())
        return;
    const QString key = keyFieldName();
    // On a header or total row the cache stays where it was, and the editor is hidden because
    // there is no record to edit.
    if (grouped_->RowType() != grt_Normal) {
        if (grid_)
            grid_->HideEditor();
        return;
    }
    if (key.isEmpty())
        return;
    following_ = true;
    const auto done = OnScopeExit([this] { following_ = false; });
    // When the key is not found, the cache's scroll handler is called by hand, so its listeners
    // still learn that the grid's row has changed.
    if (!cache_->Locate(key, grouped_->FieldByName(key)->Value(), 0) && cache_->AfterScroll)
        cache_->AfterScroll(cache_);
}

// ------------------------------------------------------- grid questions

quint8 TGridOperator::GetGroupingFlags()
{
    // The first bit is set without conditions. Grouping alone gives 3, sums alone give 13 and both
    // together 15.
    quint8 flags = 1;
    if (GroupingActive())
        flags |= 2;
    if (SumsActive())
        flags |= 4 | 8;
    return flags;
}

TGridRowType TGridOperator::GetRowType(int key)
{
    if (!IsGroupingActive() || !ShowsGroupedView())
        return grt_Normal;
    return grouped_->RowTypeOfKey(key);
}

// Colours and text are changed only where a row kind asks for it. groupHeader comes back true for
// header cells and for the caption and blank cells of total rows, but false for summed cells.
void TGridOperator::GetCellParams(const QString &fieldID, bool activeRowColor, bool &groupHeader, QString &text,
                                  TColor &color, TColor &fontColor)
{
    groupHeader = false;
    const TGridRowType type = ShowsGroupedView() ? grouped_->RowType() : grt_Normal;
    switch (type) {
    case grt_GroupHeader: {
        color = gridoperator_groups_cpp::HeaderBackground;
        fontColor = gridoperator_groups_cpp::White;
        const int block = grouped_->FieldByName(GroupBlockField)->AsInteger();
        // Block numbers start at 1 and the captions at 0. A number outside the list gives an empty
        // caption.
        text = grouped_->HeaderCaptions.value(block - 1);
        groupHeader = true;
        return;
    }
    case grt_GroupTotal:
    case grt_Total: {
        // The active total row keeps the colour the grid passed in, so the cursor stays visible on
        // it.
        if (!activeRowColor)
            color = gridoperator_groups_cpp::White;
        fontColor = gridoperator_groups_cpp::Black;
        bool summed = false;
        for (const QString &f : groupOptions_.SumFields)
            if (fieldID.compare(f, Qt::CaseInsensitive) == 0)
                summed = true;
        // Leaves the cell's text as it came in, so the sum itself is shown.
        if (summed)
            return;
        // The grid paints total cells one by one: the caption goes into the
        // first column that is neither a marker nor summed, the others of
        // its kind stay empty.
        QString first;
        // With the columns marker, Amount, Name and City and Amount summed, the caption goes into
        // Name and City stays empty.
        if (grid_)
            for (int i = 0; i < grid_->Columns()->Count() && first.isEmpty(); ++i) {
                TColumn *c = grid_->Columns()->Items(i);
                if (c->ExtraType() == ceMarker)
                    continue;
                bool sum = false;
                for (const QString &f : groupOptions_.SumFields)
                    sum = sum || c->FieldID().compare(f, Qt::CaseInsensitive) == 0;
                if (!sum)
                    first = c->FieldID();
            }
        // If no column qualifies, first is empty and any unsummed cell that asks gets the caption.
        text = first.isEmpty() || fieldID.compare(first, Qt::CaseInsensitive) == 0
                   ? dm()->LC1->GetConst(type == grt_Total ? 12 : 11)
                   : QString();
        groupHeader = true;
        return;
    }
    default:
        GetDisplayText(fieldID, text);
    }
}

// ------------------------------------------------------- group tree

bool TGridOperator::IsGroupTree() { return grouped_ && grouped_->GroupTree() && ShowsGroupedView(); }

void TGridOperator::ToggleGroup()
{
    if (!IsGroupTree() || !grouped_->FindField(GroupParentField))
        return;
    const qint32 id = grouped_->FieldByName(GroupParentField)->AsInteger();
    // Toggled on its header, a group only changes rows below it, so the number still points at
    // that header after the refilter.
    const int recNo = grouped_->RecNo();
    grouped_->SetExpanded(id, !grouped_->IsExpanded(id));
    // Keeps the refilter and the repositioning from moving the cache's cursor through
    // groupedAfterScroll.
    following_ = true;
    grouped_->DisableControls();
    grouped_->Refilter();
    // Collapsing can leave fewer rows than the remembered number; the cursor then stays where the
    // refilter put it.
    if (recNo >= 1 && recNo <= grouped_->RecordCount())
        grouped_->SetRecNo(recNo);
    grouped_->EnableControls();
    following_ = false;
    if (grid_)
        grid_->Invalidate();
}

// Group 0 stands for the group of the current row. Without a tree, or on a row with no group, the
// answer is true, as nothing is folded away.
bool TGridOperator::IsGroupExpanded(int groupId)
{
    if (!IsGroupTree())
        return true;
    if (groupId == 0) {
        TField *parent = grouped_->FindField(GroupParentField);
        if (!parent || parent->IsNull())
            return true;
        groupId = parent->AsInteger();
    }
    return grouped_->IsExpanded(groupId);
}

// ------------------------------------------------------- group marks

bool TGridOperator::GroupMarksEnabled() { return IsGroupTree() && groupMarksAllowed_; }

TGrpInfo *TGridOperator::currentGroupInfo()
{
    TField *parent = grouped_ ? grouped_->FindField(GroupParentField) : nullptr;
    if (!parent || parent->IsNull())
        return nullptr;
    return grouped_->GroupMembers.FindGroup(parent->AsInteger());
}

bool TGridOperator::IsGroupMarked()
{
    if (!grouped_ || !grouped_->GroupMarks)
        return false;
    TGrpInfo *g = currentGroupInfo();
    return g && g->Marked;
}

// The result tells whether anything changed. Kind 0 flips one group, 1 marks all groups, 2 clears
// the flag of all groups and 3 clears it for one; groupId 0 means the group of the current row.
bool TGridOperator::ChangeGroupMarks(quint8 kind, int groupId)
{
    if (!grouped_ || !grouped_->GroupMarks || !grid_)
        return false;
    TGrpInfo *group = groupId == 0 ? currentGroupInfo() : grouped_->GroupMembers.FindGroup(groupId);
    // Flips the group's flag and gives the new state to every member's row mark in the grid, which
    // knows its keys as text.
    auto toggle = [this](TGrpInfo *g) {
        g->Marked = !g->Marked;
        for (qint32 key : g->Members.Items())
            grid_->SetKeyMarked(QString::number(key), g->Marked);
        grid_->Invalidate();
        return true;
    };
    switch (kind) {
    case 0:
        return group && toggle(group);
    case 1: {
        bool changed = false;
        for (int i = 0; i < grouped_->GroupMembers.Count(); ++i) {
            TGrpInfo *g = grouped_->GroupMembers.Item(i);
            // An expanded group only gets its flag, and the marks of its rows are left alone. A
            // collapsed group has its members marked as well.
            if (grouped_->IsExpanded(g->Id)) {
                changed = changed || !g->Marked;
                g->Marked = true;
            } else {
                // Cleared first so that the toggle ends in the marked state whatever the flag was
                // before.
                g->Marked = false;
                // The toggle stands before the or on purpose: with changed in front, it would be
                // skipped as soon as one group had changed.
                changed = toggle(g) || changed;
            }
        }
        return changed;
    }
    case 2: {
        bool changed = false;
        for (int i = 0; i < grouped_->GroupMembers.Count(); ++i) {
            TGrpInfo *g = grouped_->GroupMembers.Item(i);
            changed = changed || g->Marked;
            // Only the group flags fall; the row marks in the grid stay.
            g->Marked = false;
        }
        return changed;
    }
    case 3:
        if (group && group->Marked) {
            group->Marked = false;
            return true;
        }
        return false;
    default:
        return false;
    }
}
