/*
 * Copies a decoded Paradox table into an in-memory data set in a fixed order: field definitions,
 * creation, rows one by one, and the read-only state last.
 */
#include "orv_lib/platform/data/paradoxdataset.h"

#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/paradoxtable.h"

#include <vector>

namespace paradoxdataset_cpp {

TFieldType fieldType(TPdxFieldType t)
{
    switch (t) {
    case TPdxFieldType::Alpha:
        return ftString;
    case TPdxFieldType::Short:
        return ftSmallint;
    case TPdxFieldType::Long:
        return ftInteger;
    case TPdxFieldType::AutoInc:
        return ftAutoInc;
    case TPdxFieldType::Number:
        return ftFloat;
    case TPdxFieldType::Currency:
        return ftCurrency;
    case TPdxFieldType::Logical:
        return ftBoolean;
    case TPdxFieldType::Date:
        return ftDate;
    }
    return ftUnknown;
}

} // namespace paradoxdataset_cpp

void LoadParadoxTable(const TParadoxTable &Table, TClientDataSet &Target)
{
    Target.Close();
    Target.SetReadOnly(false);
    Target.FieldDefs().Clear();
    // Only alpha fields carry a length; for the other types the size is given as 0.
    for (const TPdxField &f : Table.Fields())
        Target.FieldDefs().Add(f.Name, paradoxdataset_cpp::fieldType(f.Type),
                               f.Type == TPdxFieldType::Alpha ? f.Size : 0);
    Target.CreateDataSet();
    Target.DisableControls();
    const int count = int(Table.Fields().size());
    std::vector<TField *> fields;
    for (int i = 0; i < count; ++i)
        fields.push_back(Target.Fields()[i]);
    for (int r = 0; r < Table.RecordCount(); ++r) {
        Target.Append();
        // Blank cells are passed over, so they keep the state Append gave them.
        for (int i = 0; i < count; ++i)
            if (!Table.IsNull(r, i))
                fields[size_t(i)]->SetValue(Table.Value(r, i));
        Target.Post();
    }
    Target.EnableControls();
    // Comes after the last Post, because the rows go in through the ordinary editing calls.
    Target.SetReadOnly(true);
    Target.First();
}
