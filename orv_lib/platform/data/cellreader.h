#pragma once
// Typed reading of the stored cells of a data set's current record, for
// readers that go through every record (the table exporters): a value
// comes straight from the row store, with no variant and no text made.
//
// A field qualifies when it is a data field of one of the standard field
// classes (a descendant may read its value otherwise) whose cell has the
// kind the caller expects; everything else goes through the field's own
// readers.

#include "orv_lib/platform/data/rowstore.h"

#include <QtCore/QString>

class TDataSet;
class TField;

class TCellReader
{
public:
    explicit TCellReader(const TDataSet *dataSet) : dataSet_(dataSet) {}

    // The cell index of field when its As* readers give its stored cell of
    // the kind as it stands, else -1.
    static int StoredCell(const TField *field, orvdata::SlotKind kind);

    // Takes the current record; the reads below are of that record.
    void Load();

    bool IsNull(int cell) const { return !record_.valid() || record_.isNull(cell); }
    // Bool, Int32 and Int64 cells.
    qint64 Integer(int cell) const
    {
        const char *p = record_.cell(cell);
        switch (record_.layout->slots[size_t(cell)].kind) {
        case orvdata::SlotKind::Bool: return orvdata::readCell<uint8_t>(p) != 0;
        case orvdata::SlotKind::Int32: return orvdata::readCell<int32_t>(p);
        default: return orvdata::readCell<int64_t>(p);
        }
    }
    double Double(int cell) const { return orvdata::readCell<double>(record_.cell(cell)); }
    bool Boolean(int cell) const { return orvdata::readCell<uint8_t>(record_.cell(cell)) != 0; }

    // A text cell as stored: Windows-1251 bytes, or UTF-16 units (wide,
    // size in bytes, not aligned).
    struct TText
    {
        const char *Data;
        qsizetype Size;
        bool Wide;
    };
    TText Text(int cell) const
    {
        uint32_t lenFlags = 0;
        const char *p = record_.var(cell, lenFlags);
        return {p, qsizetype(lenFlags & orvdata::kLenMask), (lenFlags & orvdata::kWideFlag) != 0};
    }
    // The text of a cell as a string (for the rare wide cells).
    static QString Decode(const TText &t);

private:
    const TDataSet *dataSet_;
    orvdata::RecordPtr record_;
};
