/*
 * Keeps, for each output row, the integer values of the key fields named in a process-wide list,
 * and finds them again by output row or sheet row. CreateFieldMap builds a map only if the list is
 * set, AddRow records the data set's current record, and SetSheetRow then corrects the row's
 * place. Values are matched to key names by position, and 0 stands for no value.
 */
#include "orv_lib/rgen_lib/data/fieldmap.h"

#include "orv_lib/platform/data/dataset.h"

namespace fieldmap_cpp {

QStringList keyNames(const QString &text)
{
    // Splitting an empty text would give one empty name rather than none. Empty names inside the
    // list are kept, so "A;;B" has B at index 2.
    if (text.isEmpty())
        return {};
    QStringList names = text.split(QLatin1Char(';'));
    for (QString &n : names)
        n = n.trimmed();
    return names;
}

} // namespace fieldmap_cpp

QString &LinkedRecordKeyFields()
{
    static QString fields;
    return fields;
}

bool GetFieldMapKeyName(int index, QString &name)
{
    const QStringList names = fieldmap_cpp::keyNames(LinkedRecordKeyFields());
    name = index >= 0 ? names.value(index) : QString();
    return index >= 0 && index < names.size();
}

void CreateFieldMap(std::unique_ptr<TFieldMap> &map, TDataSet *dataSet)
{
    map.reset();
    if (LinkedRecordKeyFields().isEmpty())
        return;
    auto created = std::make_unique<TFieldMap>(LinkedRecordKeyFields(), dataSet);
    if (created->Active())
        map = std::move(created);
}

TFieldMap::TRow::TRow(TFieldMap *map, int row, int valueCount)
    : Values(valueCount, 0), Map(map), SheetRow(row), DataRow(row)
{
}

TFieldMap::TFieldMap(const QString &keyList, TDataSet *dataSet) : dataSet_(dataSet)
{
    keyFields_.AddStrings(fieldmap_cpp::keyNames(keyList));
    // Sorting is what lets duplicates be ignored and Find work, so adding the same key for every
    // row leaves one entry.
    usedKeyFields_.SetSorted(true);
    usedKeyFields_.SetDuplicates(dupIgnore);
    bool hasField = false;
    for (int i = 0; dataSet_ && i < keyFields_.Count() && !hasField; ++i)
        hasField = !keyFields_.Get(i).isEmpty() && dataSet_->FindField(keyFields_.Get(i));
    active_ = hasField && dataSet_->Active() && !dataSet_->IsEmpty();
}

TFieldMap::~TFieldMap() = default;

TFieldMap::TRow *TFieldMap::FindRow(int dataRow) const
{
    for (const auto &r : rows_)
        if (r->DataRow == dataRow)
            return r.get();
    return nullptr;
}

void TFieldMap::AddRow(int row, const QString &fieldNames)
{
    rows_.push_back(std::make_unique<TRow>(this, row, keyFields_.Count()));
    TRow *r = rows_.back().get();
    QStringList names = fieldNames.split(QLatin1Char(','));
    for (QString &n : names)
        n = n.trimmed();
    for (int i = 0; dataSet_ && i < keyFields_.Count(); ++i) {
        const QString key = keyFields_.Get(i);
        if (key.isEmpty() || !names.contains(key, Qt::CaseInsensitive))
            continue;
        TField *f = dataSet_->FindField(key);
        if (!f)
            continue;
        // Reads whatever record is current, so the data set must still stand on the row being
        // written.
        r->Values[i] = f->IsNull() ? 0 : f->AsInteger();
        usedKeyFields_.Add(f->FieldName());
    }
}

void TFieldMap::SetSheetRow(int dataRow, int sheetRow)
{
    if (TRow *r = FindRow(dataRow))
        r->SheetRow = sheetRow;
}

int TFieldMap::GetValueByDataRow(int dataRow, int index) const
{
    const TRow *r = FindRow(dataRow);
    return r ? r->GetValue(index) : 0;
}

// Needs sheet rows in ascending order, which SetSheetRow must not upset. With sheet rows 3, 5 and
// 9, a search for 9 looks at 5, then 9; a search for 4 looks at 5, then 3, and gives 0.
int TFieldMap::GetValueBySheetRow(int sheetRow, int index) const
{
    if (!active_)
        return 0;
    int lo = 0, hi = RowCount() - 1;
    while (hi >= lo) {
        const int mid = (lo + hi) / 2;
        const int at = rows_[size_t(mid)]->SheetRow;
        if (at < sheetRow)
            lo = mid + 1;
        else if (at > sheetRow)
            hi = mid - 1;
        else
            return rows_[size_t(mid)]->GetValue(index);
    }
    return 0;
}

bool TFieldMap::HasValues(int row, bool bySheetRow) const
{
    for (int i = 0; i < KeyFieldCount(); ++i)
        if ((bySheetRow ? GetValueBySheetRow(row, i) : GetValueByDataRow(row, i)) != 0)
            return true;
    return false;
}

bool TFieldMap::UsesKeyField(const QString &name) const
{
    int index = 0;
    return usedKeyFields_.Find(name, index);
}

void TFieldMap::TakeRows(TFieldMap &later)
{
    for (auto &r : later.rows_) {
        // Each row points back to its map, so it is redirected before it moves.
        r->Map = this;
        rows_.push_back(std::move(r));
    }
    // Drops the emptied pointers left by the moves, so the later map counts no rows.
    later.rows_.clear();
    for (int i = 0; i < later.usedKeyFields_.Count(); ++i)
        usedKeyFields_.Add(later.usedKeyFields_.Get(i));
    active_ = active_ || later.active_;
}
