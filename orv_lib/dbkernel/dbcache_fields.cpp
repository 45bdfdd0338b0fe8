// Field recreation, glossary information and the small services of a
// cached data set.
#include "orv_lib/dbkernel/dbcache.h"

#include "orv_lib/dbkernel/metadata.h"

// Deletes the present field objects and builds new ones from the field definitions, so TField
// pointers taken earlier must not be used afterwards.
void TDBCache::RecreateFields()
{
    if (ComponentState() & csDesigning)
        return;
    ResetFieldIndex();
    // Detaching changes the data set's own field list, so the loop runs over a copy.
    std::vector<TField *> old = Fields().list();
    for (TField *f : old) {
        f->SetDataSet(nullptr);
        delete f;
    }
    LookupFieldList.clear();
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        const TFieldDef &d = FieldDefs().Items(i);
        TField *f = CreateFieldForType(d.DataType, d.Size);
        f->SetFieldName(d.Name);
        f->SetRequired(d.Required);
        f->SetDataSet(this);
    }
    SetupFieldDisplay();
}

void TDBCache::GetGlossaryInfo(const QString &fieldName, TGlossaryControlInfo &info)
{
    // Reset first, so a field without metadata leaves the caller blank information, label
    // included.
    info = TGlossaryControlInfo();
    TField *field = FieldByNameFast(fieldName);
    TFieldProps *props = FindFieldProps(field->FieldName());
    if (!props)
        return;
    info.DisplayLabel = field->DisplayLabel();
    // Metadata without a table name means the cache's own table and field name are reported.
    if (!props->TableName.isEmpty()) {
        info.TableName = props->TableName;
        info.FieldName = props->FieldName;
    } else {
        info.TableName = GetTableName();
        info.FieldName = field->FieldName();
    }
}
