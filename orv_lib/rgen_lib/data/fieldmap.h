#pragma once
// Linked-record keys of a generated workbook: for every band row the
// generator emits, the values of the key fields that link the row to a
// record of the clinical database, found again by the row's place in the
// output or in the sheet.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QList>

#include <memory>
#include <vector>

class TDataSet;

// The process-wide ";"-separated list of key field names (empty: no row
// links).  A program that wants row links sets it before reports run.
QString &LinkedRecordKeyFields();
// The index-th name of that list (positions count, empty names included);
// false and an empty name past the end.
bool GetFieldMapKeyName(int index, QString &name);

class TFieldMap : public TObject
{
public:
    class TRow : public TObject
    {
    public:
        TRow(TFieldMap *map, int row, int valueCount);
        QList<int> Values;
        TFieldMap *Map;
        int SheetRow;
        int DataRow;
        int GetValue(int index) const { return index >= 0 && index < Values.size() ? Values[index] : 0; }
        void SetValue(int index, int value)
        {
            if (index >= 0 && index < Values.size())
                Values[index] = value;
        }
    };

    // keyList: ";"-separated key field names.  Active when some of them is
    // a field of dataSet and dataSet has a record.
    TFieldMap(const QString &keyList, TDataSet *dataSet);
    ~TFieldMap() override;

    TDataSet *DataSet() const { return dataSet_; }
    bool Active() const { return active_; }
    int KeyFieldCount() const { return keyFields_.Count(); }
    QString KeyField(int index) const { return keyFields_.Get(index); }
    int RowCount() const { return int(rows_.size()); }
    TRow *GetRow(int index) const { return rows_[size_t(index)].get(); }
    // The first row with that output row number, or none.
    TRow *FindRow(int dataRow) const;

    // A row for output row `row` (its sheet row the same until set): each
    // key field of the data set named in the comma text fieldNames (letter
    // case ignored) takes the field's current value; the others stay 0.
    void AddRow(int row, const QString &fieldNames);
    void SetSheetRow(int dataRow, int sheetRow);
    int GetValueByDataRow(int dataRow, int index) const;
    // Rows are added in ascending sheet order: a binary search; 0 when
    // inactive or no row sits on that sheet row.
    int GetValueBySheetRow(int sheetRow, int index) const;
    bool HasValues(int row, bool bySheetRow) const;
    bool UsesKeyField(const QString &name) const;
    // The rows of a later run of the same key fields over the same output
    // (its rows after these) move to the end of this map.
    void TakeRows(TFieldMap &later);

private:
    TDataSet *dataSet_;
    TStringList keyFields_;
    TStringList usedKeyFields_;
    std::vector<std::unique_ptr<TRow>> rows_;
    bool active_ = false;
};

// Replaces map by a map for dataSet when the key field list is set and
// such a map is active; otherwise map becomes empty.
void CreateFieldMap(std::unique_ptr<TFieldMap> &map, TDataSet *dataSet);

// What owns a processor and knows the linked records of its rows (the
// template generator): the field maps move to the viewer of the run.
class IF1FieldMapOwner
{
public:
    virtual ~IF1FieldMapOwner() = default;
    virtual std::vector<std::unique_ptr<TFieldMap>> TakeFieldMaps() = 0;
};
