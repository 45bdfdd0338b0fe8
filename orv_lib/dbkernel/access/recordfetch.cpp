#include "orv_lib/dbkernel/access/recordfetch.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QThread>

#include <vector>

namespace recordfetch_cpp {

IKrnFetchCache *cacheOf(TDataSet *ds) { return dynamic_cast<IKrnFetchCache *>(ds); }

bool skipTarget(TDataSet *target, TField *f)
{
    if (f->FieldKind() != fkData)
        return true;
    IKrnFetchCache *c = cacheOf(target);
    return c && (c->FetchUpdateIdField() == f || c->FetchSkipsField(f));
}

struct Pair {
    TField *source;
    TField *target;
};

std::vector<Pair> pairs(TDataSet *source, TDataSet *target, const TDataOwnerAdapter *adapter)
{
    std::vector<Pair> out;
    for (TField *f : target->Fields().list()) {
        if (skipTarget(target, f))
            continue;
        TField *s = adapter ? adapter->FindField(f->FieldName()) : KrnFindField(source, f->FieldName());
        if (s)
            out.push_back({s, f});
    }
    return out;
}

void writeValue(TField *s, TField *t)
{
    if (s->IsNull()) {
        t->Clear();
        return;
    }
    switch (t->DataType()) {
    case ftString:
    case ftWideString:
    case ftFixedChar: t->SetAsString(s->AsString()); break;
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc: t->SetAsInteger(s->AsInteger()); break;
    case ftLargeint: t->SetAsLargeInt(s->AsLargeInt()); break;
    case ftBoolean: t->SetAsBoolean(s->AsBoolean()); break;
    case ftFloat:
    case ftCurrency:
    case ftBCD: t->SetAsFloat(s->AsFloat()); break;
    case ftDate:
    case ftTime:
    case ftDateTime: t->SetAsDateTime(s->AsDateTime()); break;
    case ftBytes:
    case ftVarBytes: {
        QByteArray b = s->AsBytes();
        if (t->DataType() == ftBytes && b.size() < t->Size())
            b.append(QByteArray(t->Size() - b.size(), '\0'));
        t->SetAsBytes(b);
        break;
    }
    case ftBlob:
    case ftGraphic: t->SetAsBytes(s->AsBytes()); break;
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo: t->SetAsString(s->AsString()); break;
    default:
        DatabaseError(Format(QStringLiteral("Field '%s' is of an unknown type"), t->FieldName()));
    }
}

void writeRow(TDataSet *target, const std::vector<Pair> &ps)
{
    target->Append();
    try {
        for (const Pair &p : ps)
            writeValue(p.source, p.target);
        target->Post();
    } catch (...) {
        target->Cancel();
        throw;
    }
}

bool isUnidirectional(TDataSet *) { return false; }

} // namespace recordfetch_cpp

// ---------------------------------------------------------- the adapter

TDataOwnerAdapter::TDataOwnerAdapter(TObject *source) : source_(source)
{
    if (dynamic_cast<TCustomLightDataSet *>(source))
        kind_ = 3;
    else if (dynamic_cast<TDBCache *>(source))
        kind_ = 2;
    else if (dynamic_cast<TOrvClientDataSet *>(source))
        kind_ = 1;
}

TDataSet *TDataOwnerAdapter::GetDataSet() const
{
    if (kind_ == 3)
        return static_cast<TCustomLightDataSet *>(dynamic_cast<TCustomLightDataSet *>(source_))->GetDataSet();
    return dynamic_cast<TDataSet *>(source_);
}

TField *TDataOwnerAdapter::FindField(const QString &name) const
{
    if (kind_ == 1 || kind_ == 2)
        return dynamic_cast<TOrvClientDataSet *>(source_)->FindFieldFast(name);
    if (kind_ == 3)
        return dynamic_cast<TCustomLightDataSet *>(source_)->FindField(name);
    return GetDataSet()->FindField(name);
}

TField *TDataOwnerAdapter::FieldByName(const QString &name) const
{
    if (kind_ == 1 || kind_ == 2)
        return dynamic_cast<TOrvClientDataSet *>(source_)->FieldByNameFast(name);
    if (kind_ == 3)
        return dynamic_cast<TCustomLightDataSet *>(source_)->FieldByName(name);
    return GetDataSet()->FieldByName(name);
}

// ------------------------------------------------------------- copying

void CopyRecordFields(TDataSet *source, TDataSet *target, bool includeAuditFields)
{
    if (!source || !target || !source->Active() || !target->Active())
        return;
    for (TField *t : target->Fields().list()) {
        if (recordfetch_cpp::skipTarget(target, t))
            continue;
        if (!includeAuditFields && IsKernelAuditField(t->FieldName()))
            continue;
        TField *s = KrnFindField(source, t->FieldName());
        if (!s)
            continue;
        if (t->DataType() == ftBoolean) {
            const bool intSource = s->DataType() == ftInteger || s->DataType() == ftSmallint ||
                                   s->DataType() == ftWord || s->DataType() == ftLargeint;
            if (s->IsNull())
                t->Clear();
            else
                t->SetAsBoolean(intSource ? s->AsLargeInt() != 0 : s->AsBoolean());
        } else {
            t->SetValue(s->Value());
        }
    }
}

void CopyRecordAll(TDataSet *source, TDataSet *target) { CopyRecordFields(source, target, true); }

void AppendRecordCopy(TDataSet *source, TDataSet *target)
{
    target->Append();
    try {
        for (TField *t : target->Fields().list()) {
            if (recordfetch_cpp::skipTarget(target, t))
                continue;
            if (TField *s = KrnFindField(source, t->FieldName()))
                t->SetValue(s->Value());
        }
        target->Post();
    } catch (...) {
        target->Cancel();
        throw;
    }
}

void CopyNamedFields(TDataSet *source, TDataSet *target, const TStrings &names)
{
    if (!source || !target || !source->Active() || !target->Active())
        return;
    for (int i = 0; i < names.Count(); ++i) {
        TField *s = KrnFindField(source, names[i]);
        TField *t = KrnFindField(target, names[i]);
        if (s && t && t->FieldKind() == fkData)
            t->SetValue(s->Value());
    }
}

void CopyAllRecords(TDataSet *source, TDataSet *target)
{
    using namespace recordfetch_cpp;
    std::vector<Pair> ps = pairs(source, target, nullptr);
    IKrnFetchCache *cache = cacheOf(target);
    const int limit = cache ? cache->FetchPacketRecords() : -1;
    int count = 0;
    {
        source->DisableControls();
        target->DisableControls();
        const auto enable = OnScopeExit([&] {
            source->EnableControls();
            target->EnableControls();
        });
        source->First();
        while (!source->Eof()) {
            target->Append();
            try {
                for (const Pair &p : ps) {
                    if (p.target->DataType() == ftBoolean && !p.source->IsNull())
                        p.target->SetAsBoolean(p.source->AsBoolean());
                    else
                        p.target->SetValue(p.source->Value());
                }
                target->Post();
            } catch (...) {
                target->Cancel();
                throw;
            }
            ++count;
            if (limit >= 0 && count >= limit)
                break;
            source->Next();
        }
        source->First();
        target->First();
    }
    if (cache)
        cache->SetReloadOnOrderChange(count == limit || cache->RequestIsVoidFilterEmpty());
}

void CloneDataSet(TDataSet *source, TDataSet *target)
{
    auto *cds = dynamic_cast<TClientDataSet *>(target);
    if (!cds)
        throw EDBKernelError(QStringLiteral("CloneDataSet: the target is not a client data set"));
    cds->Close();
    cds->FieldDefs().Assign(source->FieldDefs());
    cds->CreateDataSet();
    if (auto *scds = dynamic_cast<TClientDataSet *>(source))
        cds->SetLogChanges(scds->LogChanges());
    CopyAllRecords(source, target);
}

void CopyFieldsByProps(TDBCache *source, TDBCache *target)
{
    if (!source || !target || !source->Active() || !target->Active())
        return;
    for (int i = 0; i < target->GetFieldPropsCount(); ++i) {
        const QString name = target->GetFieldPropsName(i);
        TFieldProps *props = target->FindFieldProps(name);
        TField *t = target->FindField(name);
        if (!props || !t)
            continue;
        for (int k = 0; k < source->GetFieldPropsCount(); ++k) {
            const QString sourceName = source->GetFieldPropsName(k);
            if (source->FindFieldProps(sourceName) != props)
                continue;
            if (TField *s = source->FindField(sourceName)) {
                t->SetValue(s->Value());
                break;
            }
        }
    }
}

bool BoolFieldsDiffer(TField *a, TField *b)
{
    if (a->AsBoolean() != b->AsBoolean())
        return true;
    if (!a->IsNull())
        return false;
    return !b->IsNull();
}

void ListChangedFields(TDataSet *dataSet, TDataSet *other, TStrings *list)
{
    list->Clear();
    for (TField *f : dataSet->Fields().list()) {
        TField *o = KrnFindField(other, f->FieldName());
        if (!o)
            continue;
        bool differ;
        if (f->DataType() == ftBoolean || o->DataType() == ftBoolean)
            differ = BoolFieldsDiffer(f, o);
        else
            differ = f->Value() != o->Value();
        if (differ)
            list->Add(f->FieldName());
    }
}

// ------------------------------------------------------------- fetching

namespace recordfetch_cpp {

int fetchInto(TDataSet *source, TDataSet *target, const QString &keyField, bool interruptible, bool currentOnly,
              bool sourceDone)
{
    using namespace recordfetch_cpp;
    if (!dynamic_cast<TClientDataSet *>(target))
        throw EDBKernelError(QStringLiteral("FetchRecordsInto: the target is not a client data set"));
    TDataOwnerAdapter adapter(source);
    const std::vector<Pair> ps = pairs(source, target, &adapter);
    if (currentOnly) {
        if (source->Eof() && source->IsEmpty())
            return 0;
        writeRow(target, ps);
        return 1;
    }
    IKrnFetchCache *cache = cacheOf(target);
    const int limit = cache ? cache->FetchPacketRecords() : -1;
    int count = 0;
    bool interrupted = false;
    {
        source->DisableControls();
        target->DisableControls();
        // The controls come back on every way out; a normal end first puts
        // both data sets on their first rows.
        const auto enable = OnScopeExit([&] {
            source->EnableControls();
            target->EnableControls();
        });
        if (!isUnidirectional(source))
            source->First();
        if (keyField.isEmpty()) {
            if (cache)
                cache->SetFetchFilling(true);
            const auto filled = OnScopeExit([&] {
                if (cache)
                    cache->SetFetchFilling(false);
            });
            // All rows with nothing to run per row: the row images are
            // copied in one go, the source's current view in its order.
            bool copied = false;
            if (!interruptible && limit < 0 && (!cache || !cache->FetchNeedsRowByRow()))
                if (auto *from = dynamic_cast<TClientDataSet *>(source)) {
                    std::vector<std::pair<TField *, TField *>> fields;
                    fields.reserve(ps.size());
                    for (const Pair &p : ps)
                        fields.emplace_back(p.source, p.target);
                    auto *to = static_cast<TClientDataSet *>(target);
                    const int n = sourceDone && to->IsEmpty() ? to->ShareRowImages(from, fields) : -1;
                    const int copiedRows = n >= 0 ? n : to->AppendRowImages(from, fields);
                    if (copiedRows >= 0) {
                        count = copiedRows;
                        copied = true;
                    }
                }
            while (!copied && !source->Eof()) {
                if (interruptible && IsKeyDown(VK_ESCAPE) && IsKeyDown(VK_SHIFT)) {
                    // Stopped by the user: the rows so far stay.
                    while (IsKeyDown(VK_ESCAPE) || IsKeyDown(VK_SHIFT))
                        QThread::msleep(10);
                    source->Last();
                    interrupted = true;
                    break;
                }
                writeRow(target, ps);
                ++count;
                if (limit >= 0 && count >= limit)
                    break;
                source->Next();
            }
        } else {
            TField *key = adapter.FindField(keyField);
            if (!key)
                throw EDBKernelError(Format(QStringLiteral("Field %s not found!"), keyField));
            auto *cds = static_cast<TClientDataSet *>(target);
            bool byIndex = cds->IndexFieldNames().compare(keyField, Qt::CaseInsensitive) == 0;
            if (!byIndex && !cds->IndexName().isEmpty())
                if (TIndexDef *d = cds->IndexDefs().Find(cds->IndexName()))
                    byIndex = d->Fields.compare(keyField, Qt::CaseInsensitive) == 0;
            while (!source->Eof()) {
                const int value = key->AsInteger();
                const bool found = byIndex ? cds->FindKey({value}) : cds->Locate(keyField, value, 0);
                if (!found) {
                    writeRow(target, ps);
                    ++count;
                    if (limit >= 0 && count >= limit)
                        break;
                }
                source->Next();
            }
        }
        if (!isUnidirectional(source))
            source->First();
        target->First();
    }
    if (cache)
        cache->SetReloadOnOrderChange(interrupted || count == limit || cache->RequestIsVoidFilterEmpty());
    return count;
}

} // namespace recordfetch_cpp

int FetchRecordsInto(TDataSet *source, TDataSet *target, const QString &keyField, bool interruptible,
                     bool currentOnly)
{
    return recordfetch_cpp::fetchInto(source, target, keyField, interruptible, currentOnly, false);
}

int MoveRecordsInto(TDataSet *source, TDataSet *target)
{
    return recordfetch_cpp::fetchInto(source, target, QString(), false, false, true);
}
