// Field recreation, glossary information and the small services of a
// cached data set.
#include "orv_lib/dbkernel/cache/dbcache.h"

#include "orv_lib/dbkernel/meta/metadata.h"

// Rebuilds the field objects from FieldDefs and does nothing at design time. The old fields are
// deleted, so a TField pointer taken before the call must not be used after it.
void TDBCache::RecreateFields()
{
    if (ComponentState() & csDesigning)
        return;
    ResetFieldIndex();
    // Works on a copy of the list, so detaching a field cannot disturb the loop.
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

// A field without properties leaves info at its defaults, label included. Otherwise the source is
// the table named in the properties or, failing that, the cache's own table.
void TDBCache::GetGlossaryInfo(const QString &fieldName, TGlossaryControlInfo &info)
{
    info = TGlossaryControlInfo();
    TField *field = FieldByNameFast(fieldName);
    TFieldProps *props = FindFieldProps(field->FieldName());
    if (!props)
        return;
    info.DisplayLabel = field->DisplayLabel();
    if (!props->TableName.isEmpty()) {
        info.TableName = props->TableName;
        info.FieldName = props->FieldName;
    } else {
        info.TableName = GetTableName();
        info.FieldName = field->FieldName();
    }
}

// Moves the cache from oldProps to newProps, matching fields by FieldName. A field without a
// counterpart loses its entry and its select item; with a null newProps that happens to all fields
// of oldProps.
void TDBCache::ReplaceTableProps(TTableProps *oldProps, TTableProps *newProps)
{
    if (!oldProps || oldProps == newProps)
        return;
    if (TableProps == oldProps)
        TableProps = newProps;
    // Runs backwards because Delete(i) shifts the entries behind it.
    for (int i = fieldPropsList_->Count() - 1; i >= 0; --i) {
        auto *p = static_cast<TFieldProps *>(fieldPropsList_->GetObjectAt(i));
        if (!p || oldProps->FindField(p->FieldName) != p)
            continue;
        if (TFieldProps *replacement = newProps ? newProps->FindField(p->FieldName) : nullptr) {
            fieldPropsList_->PutObject(i, replacement);
            continue;
        }
        const QString name = fieldPropsList_->Get(i);
        fieldPropsList_->Delete(i);
        if (request_)
            if (TSelectItem *s = request_->FindSelectItem(name))
                request_->Select().Delete(request_->Select().IndexOf(s));
    }
}
