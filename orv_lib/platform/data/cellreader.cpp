/*
 * Decides whether a field's value can be read straight from the data set's current record, and
 * fetches that record and decodes its text.
 */
#include "orv_lib/platform/data/cellreader.h"

#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"

#include <typeinfo>

int TCellReader::StoredCell(const TField *field, orvdata::SlotKind kind)
{
    if (!field || field->FieldKind() != fkData || field->dataIndex() < 0 || !field->DataSet() ||
        !field->DataSet()->Active())
        return -1;
    // The exact type is compared, so a class derived from a listed one is refused and gives -1.
    const std::type_info &t = typeid(*field);
    const bool standard = t == typeid(TStringField) || t == typeid(TWideStringField) || t == typeid(TIntegerField) ||
                          t == typeid(TSmallintField) || t == typeid(TWordField) || t == typeid(TAutoIncField) ||
                          t == typeid(TLargeintField) || t == typeid(TFloatField) || t == typeid(TCurrencyField) ||
                          t == typeid(TBooleanField) || t == typeid(TDateTimeField) || t == typeid(TDateField) ||
                          t == typeid(TTimeField) || t == typeid(TMemoField) || t == typeid(TWideMemoField);
    if (!standard)
        return -1;
    const orvdata::RecordPtr r = field->DataSet()->currentRecord();
    // The slot must exist and have the kind the caller expects: with 5 slots, index 5 gives -1.
    if (!r.layout || size_t(field->dataIndex()) >= r.layout->slots.size() ||
        r.layout->slots[size_t(field->dataIndex())].kind != kind)
        return -1;
    return field->dataIndex();
}

void TCellReader::Load() { record_ = dataSet_->currentRecord(); }

QString TCellReader::Decode(const TText &t)
{
    // Length and wide flag share one 32-bit word, so Size must leave the flag's bit clear.
    return orvdata::decodeText(t.Data, uint32_t(t.Size) | (t.Wide ? orvdata::kWideFlag : 0u));
}
