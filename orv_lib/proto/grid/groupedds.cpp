/*
 * Turns a flat cached list into display rows with group headers, subtotals and a grand total, and
 * keeps those sums right after single-row edits. Build copies the cache's rows through a temporary
 * clone into a row buffer, adding extra rows marked by BLOCK_ID, and loads the buffer in one go.
 * The parameters it was given stay stored, because the later edit and sum methods read the key
 * field, summed fields and sum filters from them. After an edit, the carry methods copy one record
 * between cache and view and then have only the surrounding group summed again. One filter handler
 * decides which rows show, combining the expanded groups with the caller's own row filter. The sum
 * filters work apart from that: they decide by row key which values count, not which rows are
 * visible.
 */
#include "orv_lib/proto/grid/groupedds.h"
#include "orv_lib/platform/rtl/cleanup.h"

namespace groupedds_cpp {

// Decides whether a field is summed as a 64-bit integer or as a double, and whether a key field
// can be used for group marks.
bool isIntegerType(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}

// One summed field's running sum.
struct TSum {
    // Must be set before the first Add, since it selects which of the two totals is used. Reset
    // leaves it alone, so one object can serve group after group.
    bool Integer = false;
    qint64 I = 0;
    double D = 0;
    void Reset() { I = 0; D = 0; }
    void Add(const QVariant &v)
    {
        // Nulls add nothing, so a group holding only nulls ends with the sum 0 and not null.
        if (v.isNull() || !v.isValid())
            return;
        if (Integer)
            I += v.toLongLong();
        else
            D += v.toDouble();
    }
    QVariant Value() const { return Integer ? QVariant(I) : QVariant(D); }
};

// Adjusts a total without summing all rows again: with a total of 100 and a group sum going from
// 30 to 45, the result is 100 - 30 + 45 = 115. A null operand counts as 0.
QVariant addDelta(const QVariant &total, const QVariant &oldValue, const QVariant &newValue, bool integer)
{
    if (integer)
        return QVariant(total.toLongLong() - oldValue.toLongLong() + newValue.toLongLong());
    return QVariant(total.toDouble() - oldValue.toDouble() + newValue.toDouble());
}

// Must give the same text as the AsString calls that fill TEntry::Keys, because Accepts compares
// the two as strings.
QString keyText(const QVariant &key) { return key.isNull() ? QString() : key.toString(); }

} // namespace groupedds_cpp

// ---------------------------------------------------------------- sum filters

TSumFilterList::TSumFilterList(TClientDataSet *cache, const QString &keyField) : cache_(cache), keyField_(keyField) {}

TSumFilterList::~TSumFilterList() = default;

// Registers a condition and collects the keys of the rows that meet it. The keys are a snapshot:
// rows changed in the cache later are judged by the old set until the condition is added again.
int TSumFilterList::Add(const TSumCondition &condition)
{
    if (!cache_ || !cache_->FindField(condition.FieldName))
        return -1;
    const int fieldIndex = cache_->FindField(condition.FieldName)->Index();
    conditions_.push_back(condition);
    TEntry entry;
    entry.FieldIndex = fieldIndex;
    entry.Condition = int(conditions_.size()) - 1;
    entry.Copy = std::make_unique<TClientDataSet>();
    // The clone has its own filter, index and position, so filtering and scanning it leave the
    // cache's cursor where it was.
    entry.Copy->CloneCursor(cache_, true);
    try {
        entry.Copy->SetFilterText(condition.Condition);
        entry.Copy->SetFiltered(!condition.Condition.trimmed().isEmpty());
    } catch (const std::exception &) {
        // A condition the data set rejects: the field sums every row.
        entry.Copy->SetFiltered(false);
        entry.Copy->SetFilterText(QString());
    }
    // Accepts looks rows up by key, so a filter is of use only when the key field exists. Without
    // it the filter is switched off below and the field sums every row.
    if (entry.Copy->Filtered() && entry.Copy->FindField(keyField_)) {
        TField *key = entry.Copy->FindField(keyField_);
        for (entry.Copy->First(); !entry.Copy->Eof(); entry.Copy->Next())
            entry.Keys.insert(key->AsString());
        if (!keyField_.isEmpty())
            entry.Copy->SetIndexFieldNames(keyField_);
    } else {
        entry.Copy->SetFiltered(false);
    }
    // A field has at most one entry, and the newest condition replaces the earlier one. The
    // replaced condition stays in conditions_, so indexes already returned keep pointing at the
    // same conditions.
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->FieldIndex == fieldIndex) {
            entries_.erase(it);
            break;
        }
    entries_.push_back(std::move(entry));
    return int(conditions_.size()) - 1;
}

void TSumFilterList::Clear()
{
    conditions_.clear();
    entries_.clear();
}

TClientDataSet *TSumFilterList::ForField(int fieldIndex) const
{
    for (const TEntry &e : entries_)
        if (e.FieldIndex == fieldIndex)
            return e.Copy.get();
    return nullptr;
}

// A field without an entry, or with an unfiltered copy, accepts every key. Otherwise the key must
// be in the set collected by Add.
bool TSumFilterList::Accepts(int fieldIndex, const QVariant &key) const
{
    for (const TEntry &e : entries_)
        if (e.FieldIndex == fieldIndex)
            return !e.Copy->Filtered() || e.Keys.contains(groupedds_cpp::keyText(key));
    return true;
}

// ---------------------------------------------------------------- grouped view

TGroupedDS::TGroupedDS(QObject *owner) : TOrvClientDataSet(owner) {}

TGroupedDS::~TGroupedDS() = default;

// Switching the tree off forgets which groups were expanded. No rows are rebuilt here, and
// groupFilter hides data rows only if the view has a parent field, which Build adds when its
// parameters ask for the tree.
void TGroupedDS::SetGroupTree(bool value)
{
    if (value == groupTree_)
        return;
    groupTree_ = value;
    if (!value)
        ExpandedGroups.clear();
    applyFilterHandler();
}

bool TGroupedDS::IsExpanded(qint32 id) const
{
    return ExpandedGroups.contains(QString::number(id));
}

// Changes only the list. The visible rows follow when Refilter or another call applies the filter
// again.
void TGroupedDS::SetExpanded(qint32 id, bool expanded)
{
    const QString text = QString::number(id);
    // Leaving early when nothing changes also keeps an id from being listed twice.
    if (expanded == ExpandedGroups.contains(text))
        return;
    if (expanded) {
        ExpandedGroups.append(text);
        // The order is that of text, not of numbers: "10" comes before "9".
        ExpandedGroups.sort();
    } else {
        ExpandedGroups.removeAll(text);
    }
}

void TGroupedDS::SetRowFilter(const TFilterRecordEvent &handler)
{
    SavedFilterHandler = handler;
    applyFilterHandler();
}

// With the tree on, groupFilter is installed and calls SavedFilterHandler itself; with it off, the
// saved handler is installed directly. This is why callers set their filter through SetRowFilter,
// which stores it first.
void TGroupedDS::applyFilterHandler()
{
    if (groupTree_)
        SetOnFilterRecord([this](TDataSet *ds, bool &accept) { groupFilter(ds, accept); });
    else
        SetOnFilterRecord(SavedFilterHandler);
    if (Active()) {
        // Switching the filter off and on again makes the data set judge all rows anew, as the
        // handler's answer may have changed while the property stayed true.
        SetFiltered(false);
        SetFiltered(groupTree_ || bool(SavedFilterHandler));
    }
}

void TGroupedDS::Refilter()
{
    if (!Active())
        return;
    SetFiltered(false);
    SetFiltered(groupTree_ || bool(SavedFilterHandler));
}

// A data row with a parent id shows only while its group is expanded. Header rows carry a parent
// id too, so the row type is checked as well; otherwise a collapsed group would lose the header
// needed to open it.
void TGroupedDS::groupFilter(TDataSet *dataSet, bool &accept)
{
    TField *parent = dataSet->FindField(GroupParentField);
    TField *block = dataSet->FindField(GroupBlockField);
    accept = true;
    if (parent && !parent->IsNull() && (!block || GroupRowTypeOf(block->Value()) == grt_Normal))
        accept = IsExpanded(parent->AsInteger());
    if (!accept)
        return;
    // Header and total rows always show; data rows also pass the search.
    if (SavedFilterHandler && (!block || GroupRowTypeOf(block->Value()) == grt_Normal))
        SavedFilterHandler(dataSet, accept);
}

TGridRowType TGroupedDS::RowType() const
{
    TField *block = FindField(GroupBlockField);
    // An empty or closed view, or one without BLOCK_ID, reports a normal row.
    return block && Active() && !IsEmpty() ? GroupRowTypeOf(block->Value()) : grt_Normal;
}

TGridRowType TGroupedDS::RowTypeOfKey(const QVariant &key)
{
    if (!Active())
        return grt_Normal;
    if (key.toInt() == -1)
        return RowType();
    // The search runs on a clone so that the view's current row does not move.
    TClientDataSet copy;
    copy.CloneCursor(this, false);
    if (params_.KeyField.isEmpty() || !copy.FindField(params_.KeyField))
        return grt_Normal;
    if (!copy.Locate(params_.KeyField, key, 0))
        return grt_Normal;
    return GroupRowTypeOf(copy.FieldByName(GroupBlockField)->Value());
}

// Rebuilds the view from scratch: orders a clone of the cache, defines the fields, gathers all
// rows in memory and then appends them together. The view ends on its first row.
void TGroupedDS::Build(TClientDataSet *cache, const TGroupBuildParams &params)
{
    // Kept for UpdateSumsAround and the carry methods. SumFilters is a bare pointer, so the filter
    // list must live as long as this view may still update sums.
    params_ = params;
    sumIndex_.clear();
    // A pending edit is posted while the data set is still open.
    if (State() == dsEdit || State() == dsInsert)
        Post();
    const TFilterRecordEvent keepHandler = SavedFilterHandler;
    Close();
    // Filter and index are cleared so that the new rows load unfiltered and keep the order in
    // which they are appended. applyFilterHandler puts the filter back at the end.
    SetOnFilterRecord(nullptr);
    SetFiltered(false);
    SetIndexFieldNames(QString());
    HeaderCaptions.clear();
    GroupMembers.Clear();

    TClientDataSet source;
    source.CloneCursor(cache, true);
    // Header groups are found by comparing neighbouring rows, so the order must bring equal header
    // values together; if not, one group would be split into several. Names the source lacks are
    // dropped.
    QStringList sort;
    for (const QString &f : params.SortFields)
        if (source.FindField(f))
            sort << f;
    if (!sort.isEmpty()) {
        const QString fields = sort.join(QLatin1Char(';'));
        source.AddIndex(QStringLiteral("idxHEADER"), fields, params.Descending ? ixDescending : 0,
                        params.Descending ? fields : QString());
        source.SetIndexName(QStringLiteral("idxHEADER"));
    }
    if (params.PrepareSource)
        params.PrepareSource(&source, sort);
    if (params.RowFilter) {
        // The rejected rows are skipped by every scan below, so they reach neither the groups nor
        // the sums.
        source.SetOnFilterRecord([&params](TDataSet *row, bool &accept) { accept = params.RowFilter(row); });
        source.SetFiltered(true);
    }

    // Fields: the cache's, then the grouping fields.
    FieldDefs().Clear();
    const int n = cache->FieldCount();
    for (int i = 0; i < n; ++i) {
        TField *f = cache->Fields()[i];
        // Only stored fields are copied; calculated and lookup fields get no column in the view.
        if (f->FieldKind() != fkData)
            continue;
        FieldDefs().Add(f->FieldName(), f->DataType(), f->Size());
    }
    // The cache may already have a field of this name, and a second definition would clash with
    // it.
    if (FieldDefs().IndexOf(GroupBlockField) < 0)
        FieldDefs().Add(GroupBlockField, ftInteger);
    if (FieldDefs().IndexOf(GroupKeyField) < 0)
        FieldDefs().Add(GroupKeyField, ftString, 50);
    if (params.GroupTree && FieldDefs().IndexOf(GroupParentField) < 0)
        FieldDefs().Add(GroupParentField, ftInteger);
    SetLogChanges(false);
    CreateDataSet();
    const int width = FieldDefs().Count();
    // Source field for each column of the view. It stays null for columns the source lacks, such
    // as added grouping fields, and dataRow leaves those cells empty.
    std::vector<TField *> srcFields(size_t(width), nullptr);
    for (int i = 0; i < width; ++i) {
        const QString name = FieldDefs().Items(i).Name;
        if (TField *cf = cache->FindField(name))
            if (TField *own = FindField(name))
                own->SetVisible(cf->Visible());
        srcFields[size_t(i)] = source.FindField(name);
    }
    std::vector<int> langAt;
    if (params.LangPart)
        for (const QString &name : params.LangFields)
            if (const int at = FieldDefs().IndexOf(name); at >= 0)
                langAt.push_back(at);
    const int blockAt = FieldDefs().IndexOf(GroupBlockField);
    const int keyAt = FieldDefs().IndexOf(GroupKeyField);
    const int parentAt = FieldDefs().IndexOf(GroupParentField);
    if (FindField(GroupBlockField))
        FindField(GroupBlockField)->SetVisible(false);
    if (FindField(GroupKeyField))
        FindField(GroupKeyField)->SetVisible(false);
    if (FindField(GroupParentField))
        FindField(GroupParentField)->SetVisible(false);

    // The summed fields and their places.
    struct TSummed {
        // At is the column in the view, while CacheIndex is the field's index in the cache, which
        // is what TSumFilterList is keyed by. The two can differ, since fields that are not stored
        // are left out of the view.
        int At;
        int CacheIndex;
        TField *Source;
        groupedds_cpp::TSum Group, Grand;
    };
    std::vector<TSummed> summed;
    if (params.Sums)
        for (const QString &name : params.SummedFields) {
            TField *sf = source.FindField(name);
            TField *cf = cache->FindField(name);
            if (!sf || !cf)
                continue;
            TSummed s{int(FieldDefs().IndexOf(name)), cf->Index(), sf, {}, {}};
            sumIndex_.insert(name, cf->Index());
            s.Group.Integer = s.Grand.Integer = groupedds_cpp::isIntegerType(sf->DataType());
            summed.push_back(s);
        }
    const bool sums = params.Sums && !summed.empty();
    const bool grouping = params.Grouping;
    TField *keySource = params.KeyField.isEmpty() ? nullptr : source.FindField(params.KeyField);
    const int keyCell = params.KeyField.isEmpty() ? -1 : FieldDefs().IndexOf(params.KeyField);
    // Member lists hold integer keys, so marks need an integer key field; without one GroupMarks
    // is switched off for the view.
    const bool marks = GroupMarks && keySource && groupedds_cpp::isIntegerType(keySource->DataType());
    if (GroupMarks && !marks)
        GroupMarks = false;

    QList<QVariantList> rows;
    rows.reserve(source.RecordCount() + 16);
    int groupNo = 1;
    QString currentKey;
    qint32 currentId = 0;
    TGrpInfo *currentGroup = nullptr;

    // Writes the group sums and resets them for the next group, while the grand sums run on. A
    // subtotal's BLOCK_ID is the negative of the next group number: two groups give 1, rows, -2,
    // 2, rows, -3, then the grand total.
    auto subtotal = [&](int blockId) {
        QVariantList row(width);
        row[blockAt] = blockId;
        for (TSummed &s : summed) {
            row[s.At] = s.Group.Value();
            s.Group.Reset();
        }
        rows.append(row);
    };
    // Closes the previous group with its subtotal, then writes the new header and sets the state
    // that dataRow uses: key, id and member list. The values are the conditions of a fixed group,
    // shown in the header's own cells.
    auto startGroup = [&](const QString &fixedKey, const QString &caption, const QString &groupKeyText,
                          const QList<QPair<QString, QString>> &values) {
        // Without grouping no header is written, and the rows simply follow one another.
        if (!grouping)
            return;
        if (groupNo > 1 && sums)
            subtotal(-groupNo);
        QVariantList row(width);
        row[blockAt] = groupNo;
        row[keyAt] = fixedKey;
        currentKey = fixedKey;
        // The id is made from the key text and not from the group number, so an expanded group is
        // found again after a rebuild even if its position changed.
        currentId = GroupIdOf(groupKeyText);
        if (parentAt >= 0)
            row[parentAt] = currentId;
        for (const auto &v : values) {
            const int at = FieldDefs().IndexOf(v.first);
            if (at >= 0)
                row[at] = v.second;
        }
        rows.append(row);
        HeaderCaptions.append(caption);
        currentGroup = marks ? GroupMembers.EnsureGroup(currentId) : nullptr;
        ++groupNo;
    };
    // Copies the current source row into the buffer, tags it with the current group and adds it to
    // the sums. startGroup must have run first when grouping is on.
    auto dataRow = [&]() {
        QVariantList row(width);
        QVariant *cells = row.data();
        for (int i = 0; i < width; ++i)
            if (TField *f = srcFields[size_t(i)])
                cells[i] = f->Value();
        for (int i : langAt)
            if (!cells[i].isNull())
                cells[i] = params.LangPart(cells[i].toString());
        // BLOCK_ID stays null on data rows; GROUP_KEY is set for fixed
        // groups only.
        if (!currentKey.isEmpty())
            cells[keyAt] = currentKey;
        if (parentAt >= 0 && grouping)
            cells[parentAt] = currentId;
        // The key only where it is asked for (sum filters, group members).
        const QVariant key = keySource && (params.SumFilters || currentGroup)
                                 ? (keyCell >= 0 ? cells[keyCell] : keySource->Value())
                                 : QVariant();
        for (TSummed &s : summed) {
            // A refused row is still shown; it just does not count in this field's sums.
            if (params.SumFilters && !params.SumFilters->Accepts(s.CacheIndex, key))
                continue;
            const QVariant &v = cells[s.At];
            s.Group.Add(v);
            s.Grand.Add(v);
        }
        if (currentGroup)
            currentGroup->Members.AddValue(key.toInt());
        // The row is moved last, because cells points into it up to here.
        rows.append(std::move(row));
    };
    // Builds a caption such as "City: Rome, Year: 2020" from the current source row. A field with
    // an empty label gives its text alone.
    auto headerCaption = [&]() {
        QStringList parts;
        for (const QString &name : params.HeaderFields) {
            TField *cf = cache->FindField(name);
            TField *sf = source.FindField(name);
            if (!cf || !sf)
                continue;
            const QString label = cf->DisplayLabel().trimmed();
            const QString text = params.CaptionText ? params.CaptionText(sf) : sf->DisplayText();
            parts << (label.isEmpty() ? text : label + QStringLiteral(": ") + text);
        }
        return parts.join(QStringLiteral(", "));
    };

    const bool fixed = params.UseFixedGroups && params.Fixed.UseGrouping && !params.Fixed.KeysList.isEmpty();
    if (fixed) {
        // Each key with its conditions, in order; the key without
        // conditions takes the rest.
        std::vector<bool> placed(size_t(source.RecordCount()), false);
        QString restKey, restCaption;
        bool hasRest = false;
        for (const QString &line : params.Fixed.KeysList) {
            // A KeysList line has the form key=caption and a FieldsList line key@field=value.
            // "A=Open" with "A@STATE=1" gives group A, captioned Open, for rows whose STATE reads
            // "1". Only the first '=' splits, so captions and values may contain more of them.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QString key = eq < 0 ? line : line.left(eq);
            const QString caption = eq < 0 ? QString() : line.mid(eq + 1);
            QList<QPair<QString, QString>> conds;
            const QString prefix = key + QLatin1Char('@');
            for (const QString &f : params.Fixed.FieldsList)
                if (f.startsWith(prefix)) {
                    const QString rest = f.mid(prefix.size());
                    const qsizetype e = rest.indexOf(QLatin1Char('='));
                    if (e > 0)
                        conds.append({rest.left(e), rest.mid(e + 1)});
                }
            // The group for the rest is written after all others, wherever its key stands in the
            // list. If several keys have no conditions, the last one is used.
            if (conds.isEmpty()) {
                restKey = key;
                restCaption = caption;
                hasRest = true;
                continue;
            }
            // The header is written before the scan, so a fixed group appears even when no row
            // matches.
            startGroup(key, caption, key, conds);
            int i = 0;
            // Each key scans the whole source, and a row that meets the conditions of two keys is
            // put in both groups. placed only keeps it out of the rest group.
            for (source.First(); !source.Eof(); source.Next(), ++i) {
                bool match = true;
                for (const auto &c : conds) {
                    TField *f = source.FindField(c.first);
                    // All conditions must hold, compared as text; a field the source does not have
                    // makes the condition fail.
                    if (!f || f->AsString() != c.second) {
                        match = false;
                        break;
                    }
                }
                if (match) {
                    dataRow();
                    placed[size_t(i)] = true;
                }
            }
        }
        if (hasRest) {
            startGroup(restKey, restCaption, restKey, {});
            int i = 0;
            for (source.First(); !source.Eof(); source.Next(), ++i)
                if (!placed[size_t(i)])
                    dataRow();
        }
    } else {
        std::vector<TField *> headers;
        for (const QString &name : params.HeaderFields)
            if (TField *f = source.FindField(name))
                headers.push_back(f);
        // A group's key is the header fields' texts; equal values give
        // equal texts, so the texts are only made when a value changed.
        QString previous;
        std::vector<QVariant> previousValues(headers.size());
        bool first = true;
        for (source.First(); !source.Eof(); source.Next()) {
            if (grouping) {
                bool same = !first;
                // The loop does not stop at the first difference, because every previous value
                // must be refreshed for the next row.
                for (size_t i = 0; i < headers.size(); ++i) {
                    QVariant v = headers[i]->Value();
                    if (same && !(v == previousValues[i] && v.isNull() == previousValues[i].isNull()))
                        same = false;
                    previousValues[i] = std::move(v);
                }
                if (!same) {
                    QString key;
                    for (TField *f : headers) {
                        // The separator keeps neighbouring texts apart: "ab" and "c" give "|ab|c",
                        // while "a" and "bc" give "|a|bc".
                        key += QLatin1Char('|');
                        key += f->AsString();
                    }
                    // Values that differ but read the same stay in one group. The check of first
                    // is needed when there are no header fields: the key is then empty, equal to
                    // the initial previous, and still one group must be opened.
                    if (first || key != previous) {
                        startGroup(QString(), headerCaption(), key, {});
                        previous = key;
                        first = false;
                    }
                }
            }
            dataRow();
        }
    }
    if (sums) {
        // startGroup writes a subtotal only when another group follows, so the last group's is
        // written here. Without grouping a single subtotal with BLOCK_ID -1 covers all rows.
        subtotal(grouping ? -groupNo : -1);
        QVariantList row(width);
        row[blockAt] = GrandTotalBlockId;
        for (TSummed &s : summed)
            row[s.At] = s.Grand.Value();
        rows.append(row);
    }
    AppendRows(rows);
    SavedFilterHandler = keepHandler;
    applyFilterHandler();
    First();
}

// Sums the current row's group again from its rows, writes its subtotal and shifts the grand total
// by the difference. The edit must be posted before this runs.
void TGroupedDS::UpdateSumsAround()
{
    if (!Active() || params_.SummedFields.isEmpty() || !params_.Sums)
        return;
    // Walk the unfiltered rows: from the row's header (or the start) to the
    // first subtotal row after it.
    TClientDataSet all;
    // The clone shares the data but not the filter, so rows hidden by a collapsed group or a
    // search still count.
    all.CloneCursor(this, true);
    const TBookmark here = GetBookmark();
    all.GotoBookmark(here);
    TField *block = all.FieldByName(GroupBlockField);
    // Steps back to the row before the group's first data row. In a view without headers it stops
    // at the very first row, which is itself a data row, and the check after the loop then does
    // not step forward.
    while (!all.Bof() && GroupRowTypeOf(block->Value()) == grt_Normal) {
        all.Prior();
        if (all.Bof())
            break;
    }
    if (GroupRowTypeOf(block->Value()) != grt_Normal)
        all.Next();
    TField *key = params_.KeyField.isEmpty() ? nullptr : all.FindField(params_.KeyField);
    struct TS {
        TField *F;
        int CacheIndex;
        groupedds_cpp::TSum Sum;
    };
    std::vector<TS> fields;
    for (const QString &name : params_.SummedFields)
        if (TField *f = all.FindField(name)) {
            TS s{f, int(sumIndex_.value(name, -1)), {}};
            s.Sum.Integer = groupedds_cpp::isIntegerType(f->DataType());
            fields.push_back(s);
        }
    const TSumFilterList *filters = params_.SumFilters;
    // The first row that is not a data row ends the group. If that is no subtotal row, nothing is
    // changed.
    for (; !all.Eof() && GroupRowTypeOf(block->Value()) == grt_Normal; all.Next())
        for (TS &s : fields) {
            if (filters && key && s.CacheIndex >= 0 && !filters->Accepts(s.CacheIndex, key->Value()))
                continue;
            s.Sum.Add(s.F->Value());
        }
    if (all.Eof() || GroupRowTypeOf(block->Value()) != grt_GroupTotal)
        return;
    // The old subtotals must be read before they are overwritten, as the grand total is corrected
    // by old and new value.
    std::vector<QVariant> old;
    all.Edit();
    for (TS &s : fields) {
        old.push_back(s.F->Value());
        s.F->SetValue(s.Sum.Value());
    }
    all.Post();
    // The grand total is appended last by Build, so searching from the end finds it at once.
    for (all.Last(); !all.Bof(); all.Prior())
        if (GroupRowTypeOf(block->Value()) == grt_Total) {
            all.Edit();
            for (size_t i = 0; i < fields.size(); ++i)
                fields[i].F->SetValue(groupedds_cpp::addDelta(fields[i].F->Value(), old[i], fields[i].Sum.Value(),
                                                              fields[i].Sum.Integer));
            all.Post();
            break;
        }
    // Makes the view reread its rows, since the sums were written through the clone.
    Resync();
}

// Finds the view's row by the cache's key and leaves the view on it. The row is not moved to
// another group: a changed header field regroups it only at the next Build.
bool TGroupedDS::CarryFromCache(TDataSet *cache, const QStringList &skipFields)
{
    if (!Active() || params_.KeyField.isEmpty() || !cache->FindField(params_.KeyField))
        return false;
    const QVariant key = cache->FieldByName(params_.KeyField)->Value();
    const TDataSetNotifyEvent keepAfterPost = AfterPost;
    // The post below is internal, so the AfterPost handler is set aside. The scope guard restores
    // it and the controls on every way out, exceptions included.
    AfterPost = nullptr;
    DisableControls();
    const auto restore = OnScopeExit([&] {
        EnableControls();
        AfterPost = keepAfterPost;
    });
    bool found = false;
    try {
        found = Locate(params_.KeyField, key, 0);
        if (found) {
            Edit();
            for (int i = 0; i < cache->FieldCount(); ++i) {
                TField *cf = cache->Fields()[i];
                if (cf->FieldKind() != fkData || skipFields.contains(cf->FieldName(), Qt::CaseInsensitive))
                    continue;
                if (TField *own = FindField(cf->FieldName()))
                    own->SetValue(cf->Value());
            }
            // Post comes first, because UpdateSumsAround reads the rows through a separate clone.
            Post();
            UpdateSumsAround();
        }
    } catch (...) {
        // A failed edit is cancelled so that the view does not stay in edit mode, and the
        // exception goes on to the caller.
        if (State() == dsEdit)
            Cancel();
        throw;
    }
    return found;
}

// Writes to whatever record the cache stands on, without a search by key, so the caller must have
// placed the cache on the matching record. Header and total rows are ignored.
void TGroupedDS::CarryToCache(TDataSet *cache, const QStringList &skipFields)
{
    if (RowType() != grt_Normal)
        return;
    cache->Edit();
    for (int i = 0; i < FieldCount(); ++i) {
        TField *own = Fields()[i];
        const QString name = own->FieldName();
        if (name == GroupBlockField || name == GroupKeyField || name == GroupParentField ||
            skipFields.contains(name, Qt::CaseInsensitive))
            continue;
        // A column that Build passed through LangPart is written back as it stands in the view,
        // unless skipFields names it.
        if (TField *cf = cache->FindField(name))
            if (cf->FieldKind() == fkData)
                cf->SetValue(own->Value());
    }
    cache->Post();
    UpdateSumsAround();
}
