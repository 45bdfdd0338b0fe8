#include "orv_lib/dbkernel/cache/dbcache.h"

#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/common/lists/lists.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/cacheranges.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/cachedrequest.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <memory>

namespace dbcache_cpp {

bool isDescriptor(const QString &entry)
{
    const QString u = entry.trimmed().toUpper();
    return u.startsWith(QLatin1String("CALC(")) || u.startsWith(QLatin1String("LOOK("));
}

// The description of a table: the access's metadata, else the temporary
// tables of the report named by the request's title (as the compiler
// finds them).
TTableProps *findTableProps(TDBRequest *r, const QString &table)
{
    TDBAccess *access = r->DBAccess();
    TTableProps *t = access ? access->FindTableProps(table) : nullptr;
    if (!t && access && !r->Title.isEmpty())
        t = access->FindTempTableProps(r->Title, table);
    return t;
}

// Tells the display setup which fields belong to a cache and what it knows
// about them.
// Set again by every new cache, so that a finder replaced in between (tests
// install their own) does not leave later caches without it.
void registerFieldInfoFinder()
{
    SetCacheFieldInfoFinder([](TField *field) {
            TCacheFieldInfo info;
            auto *cache = field ? dynamic_cast<TDBCache *>(field->DataSet()) : nullptr;
            if (!cache)
                return info;
            info.IsCache = true;
            info.Props = cache->FindFieldProps(field->FieldName());
            if (TDBRequest *r = cache->Request()) {
                info.Access = r->DBAccess();
                if (TSelectItem *s = r->FindSelectItem(field->FieldName()))
                    info.ItemType = s->DataType;
            }
            if (!info.Access)
                info.Access = cache->Access();
            return info;
    });
}

// One load at a time per request: marks the request loading; the clean-up
// returned marks it idle again when the caller's scope ends, also on
// failure.
auto beginLoad(TDBRequest *request, TDBCache *cache)
{
    if (request->Loading)
        RaiseDBKernelError(request->Name() + QStringLiteral(" erorr: \"Attempt load cache ") + cache->Name() +
                           QStringLiteral(" while loading another cache\"."));
    request->Loading = true;
    return OnScopeExit([request] { request->Loading = false; });
}

// ---------------------------------------------------------------- binding

void clearCacheBinding(TDBCache *cache)
{
    cache->ClearFieldProps();
    cache->CloseCache();
    cache->OwnKeyField.clear();
}

QString uniqueName(const TDBCache *cache, const QString &name)
{
    if (!TDBCache::FindCacheFieldProps(cache, name) && cache->GetFieldPropsCount() >= 0) {
        bool taken = false;
        for (int i = 0; i < cache->GetFieldPropsCount(); ++i)
            taken = taken || SameDbName(cache->GetFieldPropsName(i), name);
        if (!taken)
            return name;
    }
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1_%2").arg(name, QString::number(n));
        bool taken = false;
        for (int i = 0; i < cache->GetFieldPropsCount(); ++i)
            taken = taken || SameDbName(cache->GetFieldPropsName(i), candidate);
        if (!taken)
            return candidate;
    }
}

// Binds the result columns of a compiled request to their metadata and
// decides the cache's own table.
void prepareCacheFields(TDBRequest *r, TDBCache *cache)
{
    r->FieldMap.Clear();
    clearCacheBinding(cache);
    for (int i = 0; i < r->Select().Count(); ++i) {
        TSelectItem *s = r->Select().GetItem(i);
        if (!s->Enabled() || s->Excluded || s->GetText().isEmpty())
            continue;
        TTableProps *t = findTableProps(r, s->TableName);
        if (!t)
            continue;
        const QString text = s->GetText().trimmed();
        if (text != QLatin1String("*")) {
            TFieldProps *f = t->FindField(text);
            if (!f)
                continue;
            const QString name = uniqueName(cache, s->GetFieldName());
            if (name != s->GetFieldName())
                s->SetAlias(name);
            cache->BindFieldProps(name, f);
        } else {
            for (int k = 0; k < t->GetFieldCount(); ++k) {
                TFieldProps *f = t->Fields->Item(k);
                const QString name = uniqueName(cache, f->FieldName);
                cache->BindFieldProps(name, f);
                r->FieldMap.AddObject(name + QLatin1Char('=') + f->FieldName, s->FromItem);
                if (s->FromItem && s->FromItem->Updates() && f->FieldName == t->KeyFields && name != f->FieldName)
                    cache->OwnKeyField = name;
            }
        }
    }
    const TFromSection &from = r->From();
    if (from.Count() == 0) {
        cache->Updatable = true;
        cache->TableProps = nullptr;
    } else if (from.Count() == 1) {
        cache->Updatable = from.GetItem(0)->Updates();
        cache->TableProps = findTableProps(r, from.GetItem(0)->TableName());
    } else {
        TFromItem *upd = nullptr;
        for (int i = 0; i < from.Count() && !upd; ++i) {
            TFromItem *f = from.GetItem(i);
            if (f->Updates() && f->Enabled() && !f->Excluded)
                upd = f;
        }
        if (upd) {
            cache->Updatable = true;
            cache->TableProps = findTableProps(r, upd->TableName());
            bool selectAll = false;
            for (int i = 0; i < r->Select().Count(); ++i)
                selectAll = selectAll || r->Select().GetItem(i)->GetText().trimmed() == QLatin1String("*");
            if (cache->TableProps && !selectAll) {
                for (const QString &key : SplitNameList(cache->TableProps->KeyFields)) {
                    TFieldProps *kp = cache->TableProps->FindField(key);
                    bool bound = false;
                    for (int i = 0; i < cache->GetFieldPropsCount() && !bound; ++i)
                        bound = cache->GetFieldPropsAt(i) == kp;
                    if (!bound)
                        RaiseDBKernelError(QStringLiteral("%1: key field %2 not found at dataset.")
                                               .arg(TDBCache::GetDataSetTableName(cache), key));
                }
            }
        } else {
            cache->Updatable = false;
            cache->TableProps = findTableProps(r, from.GetItem(0)->TableName());
        }
    }
}

TTableProps *tablePropsOrFail(TDBRequest *r, const QString &table)
{
    TTableProps *t = findTableProps(r, table);
    if (!t)
        RaiseDBKernelError(QStringLiteral("Properties for table '%1' not found.").arg(table));
    return t;
}

void bindTableFields(TDBRequest *r, TDBCache *cache, const QString &table, const QString &fieldList)
{
    TTableProps *t = tablePropsOrFail(r, table);
    QStringList names;
    for (const QString &s : SplitNameList(fieldList, TNameSeparators::Comma))
        if (!isDescriptor(s))
            names << s;
    const QString joined = names.join(QLatin1Char(','));
    if (!joined.trimmed().isEmpty() && joined.trimmed() != QLatin1String("*")) {
        for (const QString &n : names)
            cache->BindFieldProps(n, t->FieldByName(n));
        QStringList missing;
        for (const QString &key : SplitNameList(t->KeyFields)) {
            bool listed = false;
            for (const QString &n : names)
                listed = listed || SameDbName(n, key);
            if (!listed)
                missing << key;
        }
        if (!missing.isEmpty())
            RaiseDBKernelError(QStringLiteral("%1: key fields '%2' not found.").arg(table, missing.join(QLatin1Char(','))));
    } else {
        for (int k = 0; k < t->GetFieldCount(); ++k)
            cache->BindFieldProps(t->Fields->Item(k)->FieldName, t->Fields->Item(k));
    }
    cache->Updatable = true;
    cache->TableProps = t;
}

void prepareForKeyLoad(TDBRequest *r, TDBCache *cache, const QString &table, const QString &selectList,
                       const QString &keyFields)
{
    clearCacheBinding(cache);
    bindTableFields(r, cache, table, selectList);
    const QString idx = QString(keyFields).replace(QLatin1Char(','), QLatin1Char(';'));
    if (!idx.trimmed().isEmpty())
        cache->ApplyIndexFieldNamesIfChanged(idx);
}

QStringList keyFieldList(TDBRequest *r, const QString &table, const QString &keyFields)
{
    if (!keyFields.trimmed().isEmpty())
        return SplitNameList(keyFields);
    return SplitNameList(tablePropsOrFail(r, table)->KeyFields);
}

QString selectListText(TDBRequest *r, const QString &selectList, const QString &table)
{
    QStringList items = selectList.trimmed().isEmpty() ? QStringList() : selectList.trimmed().split(QLatin1Char(','));
    if (items.isEmpty())
        items << QStringLiteral("*");
    QStringList out;
    for (int i = 0; i < items.size(); ++i) {
        const QString e = items[i].trimmed();
        if (e == QLatin1String("*"))
            out << (i == 0 && items.size() > 1 ? SqlName(table) + QStringLiteral(".*") : e);
        else if (isDescriptor(e)) {
            // A client-computed column: a typed null under its name.
            TCalcExpr expr;
            r->ParseFieldDescriptor(r->LoadingCache, e, expr);
            out << r->DBAccess()->BuildCastExpr(QString(), expr.FieldType, expr.Size) + QLatin1Char(' ') +
                       SqlName(expr.Name);
        }
        else
            out << SqlName(e);
    }
    return out.join(QLatin1Char(','));
}

void setKeyParam(TDBRequest *r, const QString &table, const QString &keyField, const QVariant &value, TParam *p)
{
    SetParamFromVarRec(p, value);
    TTableProps *t = findTableProps(r, table);
    TFieldProps *f = t ? t->FindField(keyField) : nullptr;
    if (f && (f->DataType == dtDateTime || f->DataType == dtDate || f->DataType == dtTime) && value.canConvert<double>() &&
        value.typeId() != QMetaType::QString) {
        p->DataType = ftDateTime;
        p->SetValue(QVariant(TDateTime(value.toDouble())));
    }
}

void keySQL(TDBRequest *r, const QString &table, const QString &keyFields, const QVariantList &values,
            const QString &selectList)
{
    TLightQuery *q = r->Query();
    q->Close();
    QStringList lines{QStringLiteral("select %1 from %2 ").arg(selectListText(r, selectList, table), SqlName(table))};
    const QStringList keys = keyFieldList(r, table, keyFields);
    if (values.size() > keys.size())
        RaiseDBKernelError(QStringLiteral("%1 LoadKey: fields index out of bound.").arg(r->Name()));
    for (int k = 0; k < values.size(); ++k)
        lines << (k == 0 ? QStringLiteral("where ") : QStringLiteral("and ")) +
                     QStringLiteral(" %1 = :%2 ").arg(SqlName(keys[k]), QStringLiteral("K%1").arg(k));
    q->SQL()->SetText(lines.join(QStringLiteral("\r\n")));
    for (int k = 0; k < values.size(); ++k)
        setKeyParam(r, table, keys[k], values[k], q->ParamByName(QStringLiteral("K%1").arg(k)));
}

void rangeSQL(TDBRequest *r, const QString &table, const QString &keyFields, const QVariantList &low,
              const QVariantList &high, const QString &selectList)
{
    TLightQuery *q = r->Query();
    q->Close();
    QStringList lines{QStringLiteral("select %1 from %2 ").arg(selectListText(r, selectList, table), SqlName(table))};
    const int n = int(qMax(low.size(), high.size()));
    const QStringList keys = keyFieldList(r, table, keyFields);
    if (n > keys.size())
        RaiseDBKernelError(QStringLiteral("%1 LoadRange: fields index out of bound.").arg(r->Name()));
    for (int k = 0; k < n; ++k) {
        const bool hasLow = k < low.size(), hasHigh = k < high.size();
        const QString key = SqlName(keys[k]);
        QString cond;
        if (hasLow && hasHigh)
            cond = QStringLiteral(" %1 >= :L%2 and %1 <= :H%2 ").arg(key, QString::number(k));
        else if (hasHigh)
            cond = QStringLiteral(" %1 <= :H%2 ").arg(key, QString::number(k));
        else
            cond = QStringLiteral(" %1 >= :L%2 ").arg(key, QString::number(k));
        lines << (k == 0 ? QStringLiteral("where ") : QStringLiteral("and ")) + cond;
    }
    q->SQL()->SetText(lines.join(QStringLiteral("\r\n")));
    for (int i = 0; i < q->Params().Count(); ++i) {
        TParam *p = q->Params().Items(i);
        const int k = p->Name.mid(1).toInt();
        const bool isLow = p->Name.startsWith(QLatin1Char('L'));
        setKeyParam(r, table, keys[k], isLow ? low[k] : high[k], p);
    }
}

enum TLoadMode { lmCurrent, lmAll, lmNone };

// Fills the cache from the request's query: field definitions from the
// result and the metadata, the hidden change-log column, then the rows.
// The cache's structure for the field definitions of a result, empty and
// ready for the rows.
void prepareLoadedCache(TDBRequest *r, TDBCache *cache, const TFieldDefs &defs)
{
    cache->CloseCache();
    cache->RebuildFieldDefs(defs);
    if (cache->HasLog()) {
        QString name = QStringLiteral("UPDATE_ID");
        for (int n = 0; cache->FieldDefs().IndexOf(name) >= 0; ++n)
            name = QStringLiteral("UPDATE_ID%1").arg(n);
        cache->UpdateIdField = name;
        cache->FieldDefs().Add(name, ftInteger);
    } else {
        cache->UpdateIdField.clear();
    }
    if (cache->HasOption(coAutoFields))
        cache->RecreateFields();
    // Lookup fields over other caches need their rows.
    for (TField *f : cache->Fields().list())
        if (f->FieldKind() == fkLookup)
            if (auto *lookup = dynamic_cast<TDBCache *>(f->LookupDataSet()); lookup && lookup != cache &&
                                                                               !lookup->Active())
                lookup->Open();
    cache->CreateDataSet();
    cache->SetLogChanges(false);
    cache->RegisterInAccess();
    if (TField *u = cache->FetchUpdateIdField())
        u->SetVisible(false);
    if (cache->ParentPacketRecords)
        cache->PacketRecords = r->ParentPacketRecords ? r->DBAccess()->DefaultPacket : r->PacketRecords;
}

void finishLoadedCache(TDBCache *cache)
{
    cache->First();
    cache->InstallDispatchers(true);
    cache->DoAfterLoad();
}

void loadFromQuery(TDBRequest *r, TDBCache *cache, TLoadMode mode)
{
    const auto loading = beginLoad(r, cache);
    TLightQuery *q = r->Query();
    if (!q->Active())
        q->Open();
    prepareLoadedCache(r, cache, q->GetFieldDefs());
    if (mode == lmCurrent)
        FetchRecordsInto(q->GetDataSet(), cache, QString(), false, true);
    else if (mode == lmAll)
        MoveRecordsInto(q->GetDataSet(), cache); // every caller closes the query afterwards
    finishLoadedCache(cache);
}

// The rows come from a query of their own with a server-side cursor on the
// connection of the node the request runs on; the fetch stops at the
// cache's packet size and tells whether more rows remain.
void loadServerCursor(TDBRequest *r, TDBCache *cache)
{
    const auto loading = beginLoad(r, cache);
    TDBConnection *connection = r->DBAccess()->Connection();
    auto *provider = connection ? qobject_cast<TADOProvider *>(connection->Provider()) : nullptr;
    if (!provider)
        RaiseDBKernelError(cache->Name() + QStringLiteral(": a server cursor needs an ADO connection."));
    TOrvADOConnection *ado = r->RunOnSecondary() && provider->SecondaryConnected() ? provider->SecondaryConnection()
                                                                                     : provider->MainConnection();
    TADOQuery q;
    q.SetConnection(ado);
    q.CursorLocation = clUseServer;
    q.SQL()->Assign(*r->Query()->SQL());
    const TParams &params = r->Query()->Params();
    for (int i = 0; i < q.Parameters().Count(); ++i) {
        if (const TParam *p = params.FindParam(q.Parameters()[i].Name)) {
            TParameter &a = q.Parameters()[i];
            ConvertParam(p, a);
            // An open-sized text parameter without a value still needs a size.
            if ((a.DataType == TDbType::VarChar || a.DataType == TDbType::WVarChar) && a.Size == -1 && (a.Value.isNull() || a.Value.toString().isEmpty()))
                a.Size = 1;
        }
    }
    q.Open();
    prepareLoadedCache(r, cache, q.FieldDefs());
    MoveRecordsInto(&q, cache);
    finishLoadedCache(cache);
}

void openCache(TDBRequest *r, TDBCache *cache)
{
    r->CheckDBAccess();
    if (!Trim(r->SQL().Text()).isEmpty()) {
        r->PrepareQuery(r->SQL().ToStringList());
    } else {
        r->SetCompiled(false);
        r->CompileAndPrepare();
    }
    r->NodeSwitch();
    if (Trim(r->SQL().Text()).isEmpty())
        prepareCacheFields(r, cache);
    {
        const auto cleanUp = OnScopeExit([&] { r->Query()->Close(); });
        if (r->Cached && !r->CacheAlias.isEmpty())
            LoadCachedRequest(r, cache, [&] { loadFromQuery(r, cache, lmAll); });
        else if (cache->IsServerCursor)
            loadServerCursor(r, cache);
        else
            loadFromQuery(r, cache, lmAll);
    }
}

void prepareTableCache(TDBRequest *r, TDBCache *cache, const QString &table, const QString &fieldList)
{
    r->CheckDBAccess();
    clearCacheBinding(cache);
    cache->FieldDefs().Clear();
    bindTableFields(r, cache, table, fieldList);
    for (int i = 0; i < cache->GetFieldPropsCount(); ++i) {
        TFieldProps *p = cache->GetFieldPropsAt(i);
        int size = 0;
        if (p->DataType == dtString || p->DataType == dtLangString)
            size = p->Size;
        else if (p->DataType == dtMemo || p->DataType == dtGraphic || p->DataType == dtLangMemo)
            size = 50;
        AddMappedFieldDef(cache->FieldDefs(), cache->GetFieldPropsName(i), DataTypeToFieldType(p->DataType), p, size,
                          false, true, {});
    }
    QString name = QStringLiteral("UPDATE_ID");
    for (int n = 1; cache->FieldDefs().IndexOf(name) >= 0; ++n)
        name = QStringLiteral("UPDATE_ID%1").arg(n);
    cache->UpdateIdField = name;
    cache->FieldDefs().Add(name, ftInteger);
    if (cache->HasOption(coAutoFields))
        cache->RecreateFields();
    cache->CreateDataSet();
    if (TField *u = cache->FindField(name))
        u->SetVisible(false);
    cache->SetLogChanges(false);
    cache->RegisterInAccess();
}

bool currentRecordHasKey(TDBCache *cache, const QString &keyFields, const QVariantList &values)
{
    if (!cache->Active() || cache->IsEmpty())
        return false;
    const QStringList keys = SplitNameList(keyFields);
    if (keys.isEmpty() || values.size() < keys.size())
        return false;
    for (int i = 0; i < keys.size(); ++i) {
        TField *f = cache->FindField(keys[i]);
        if (!f)
            return false;
        const QVariant &v = values[i];
        switch (f->DataType()) {
        case ftString: case ftBlob: case ftMemo: case ftFmtMemo: case ftFixedChar: case ftWideString:
            if (!SameDbName(f->AsString(), v.toString()))
                return false;
            break;
        case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc:
            if (f->IsNull() || f->Value().toLongLong() != v.toLongLong())
                return false;
            break;
        case ftBoolean:
            if (f->IsNull() || f->Value().toBool() != v.toBool())
                return false;
            break;
        case ftFloat: case ftCurrency: case ftBCD: case ftDate: case ftTime: case ftDateTime:
            if (f->IsNull() || f->AsFloat() != v.toDouble())
                return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

QString indexNames(const QString &keyFields)
{
    return QString(keyFields).replace(QLatin1Char(','), QLatin1Char(';'));
}

void appendRangeIntoCache(TDBRequest *r, TDBCache *cache, const QString &table, const QString &keyFields,
                          const QVariantList &low, const QVariantList &high, const QString &selectList)
{
    r->CheckDBAccess();
    const QStringList keys = keyFieldList(r, table, keyFields);
    const QString idx = indexNames(keys.join(QLatin1Char(',')));
    const bool wasOpen = cache->Active();
    if (wasOpen) {
        if (cache->IndexFieldNames().compare(idx, Qt::CaseInsensitive) != 0)
            cache->SetIndexFieldNames(idx);
        if (cache->GetDataRanges()->FindInRanges(keys, low, high))
            return;
    } else {
        prepareForKeyLoad(r, cache, table, selectList, keys.join(QLatin1Char(',')));
    }
    rangeSQL(r, table, keys.join(QLatin1Char(',')), low, high, selectList);
    {
        const auto cleanUp = OnScopeExit([&] { r->Query()->Close(); });
        if (wasOpen) {
            r->Query()->Open();
            // Only records whose key is not in the cache yet are added.
            if (keys.size() == 1) {
                FetchRecordsInto(r->Query()->GetDataSet(), cache, keys[0], false, false);
            } else {
                TDataSet *src = r->Query()->GetDataSet();
                src->First();
                while (!src->Eof()) {
                    QVariantList kv;
                    for (const QString &k : keys)
                        kv << src->FieldByName(k)->Value();
                    if (!cache->FindKey(kv))
                        FetchRecordsInto(src, cache, QString(), false, true);
                    src->Next();
                }
            }
            cache->LoadedRecordCount = cache->RecordCount();
        } else {
            loadFromQuery(r, cache, lmAll);
        }
    }
    cache->GetDataRanges()->AddRange(keys, low, high);
}

} // namespace dbcache_cpp

// ====================================================================== cache

TDBCache::TDBCache(QObject *owner) : TOrvClientDataSet(owner), fieldPropsList_(std::make_unique<TIdxStringList>(false))
{
    dbcache_cpp::registerFieldInfoFinder();
    SetOnFilterRecord([this](TDataSet *, bool &accept) {
        if (destroying_)
            return;
        if (OnFilterRecord)
            OnFilterRecord(this, accept);
        if (accept)
            if (TDbEventsList *hooks = EventHooks(false))
                hooks->FireOnFilterRecord(this, accept);
        if (accept && HasDbEvents())
            DbEventsList().FireOnFilterRecord(this, accept);
    });
    InstallDispatchers(true);
}

TDBCache::~TDBCache()
{
    destroying_ = true;
    // A cache going away closes without close events, and the dispatchers
    // reach into this object: none may run from the data set's own
    // destruction.
    InstallDispatchers(false);
    TDataSet::AfterPost = nullptr;
    SetOnFilterRecord(nullptr);
    try {
        CloseCache();
    } catch (const std::exception &) {
    }
    UnregisterFromAccess();
    ClearCacheState();
    releaseDataRanges();
    if (OwnsRequest && request_)
        delete request_.data();
}

void TDBCache::SetRequest(TDBRequest *value)
{
    if (request_ == value)
        return;
    if (request_)
        RemoveFreeNotification(request_);
    request_ = value;
    requestComponent_ = value;
    if (value)
        FreeNotification(value);
}

void TDBCache::SetAccess(TDBAccess *value)
{
    if (access_ == value)
        return;
    if (access_)
        RemoveFreeNotification(access_);
    access_ = value;
    accessComponent_ = value;
    if (value)
        FreeNotification(value);
}

void TDBCache::SetTotalRecs(int value)
{
    if (value == totalRecs_)
        return;
    totalRecs_ = value;
    TotalRecsChanged();
}

void TDBCache::Notification(TComponent *component, TOperation operation)
{
    TOrvClientDataSet::Notification(component, operation);
    if (operation != opRemove)
        return;
    // A request, access or master being destroyed is only a TComponent by
    // now: compared by address, never cast back.
    if (component == requestComponent_) {
        UnregisterFromAccess();
        request_ = nullptr;
        requestComponent_ = nullptr;
        OwnsRequest = false;
    }
    if (component == accessComponent_) {
        access_ = nullptr;
        accessComponent_ = nullptr;
    }
    if (component == masterComponent_) {
        master_ = nullptr;
        masterComponent_ = nullptr;
    }
    forgetEventHook(component);
}

void TDBCache::SetMaster(TDBCache *value)
{
    if (master_ == value)
        return;
    if (master_)
        RemoveFreeNotification(master_);
    master_ = value;
    masterComponent_ = value;
    if (value)
        FreeNotification(value);
}

void TDBCache::RegisterInAccess()
{
    if (!request_)
        return;
    TDBAccess *access = request_->DBAccess();
    if (access_ && access_ != access)
        access_->UnregisterOpenCache(this);
    SetAccess(access);
    if (access)
        access->RegisterOpenCache(this);
}

void TDBCache::UnregisterFromAccess()
{
    if (access_)
        access_->UnregisterOpenCache(this);
}

// ---------------------------------------------------------------- names

void TDBCache::TranslateFieldName(const QString &name, QString &result)
{
    const QString u = AnsiUpperCase(name);
    if (u == QLatin1String("PATIENT_ID") || u == QLatin1String("N_PATIENT"))
        result = QStringLiteral("PATIENTS_ID");
    else if (u == QLatin1String("MEDECIN_ID") || u == QLatin1String("N_MEDECIN"))
        result = QStringLiteral("MEDECINS_ID");
    else if (u == QLatin1String("MEDECINTR_ID") || u == QLatin1String("N_MEDECINTR"))
        result = QStringLiteral("MEDTRAIT_ID");
    else if (u == QLatin1String("DATE DE NAISSANCE"))
        result = QStringLiteral("NE_LE");
    else if (name.compare(QString::fromUtf8("Prénom"), Qt::CaseInsensitive) == 0)
        result = QStringLiteral("PRENOM");
    else
        result = u;
}

QString TDBCache::GetDataSetTableName(const TDBCache *cache)
{
    if (!cache)
        return QString();
    if (TTableProps *t = cache->GetTableProps())
        return t->TableName;
    if (cache->request_)
        return cache->request_->GetMainTableName();
    return QString();
}

QString TDBCache::GetTableName() const { return GetDataSetTableName(this); }

QString TDBCache::GetKeyFields() const
{
    QString r;
    if (!OwnKeyField.isEmpty())
        r = OwnKeyField;
    else if (TableProps)
        r = TableProps->KeyFields;
    else if (request_ && !request_->KeyFields.isEmpty())
        r = request_->KeyFields;
    else if (request_ && request_->DBAccess()) {
        if (TTableProps *t = request_->DBAccess()->FindTableProps(GetTableName()))
            r = t->KeyFields;
    }
    if (r.trimmed().isEmpty() && BulkUpdateCount == 0 && !inBulkUpdate_)
        RaiseDBKernelError(Name() + QStringLiteral(": key fields properties not found"));
    return r;
}

int TDBCache::GetKeyValue()
{
    TField *f = FindField(GetKeyFields());
    if (!f)
        return 0;
    switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
        return f->AsInteger();
    default:
        return 0;
    }
}

bool TDBCache::HasLog() const { return Updatable && TableProps && !TableProps->KeyFields.trimmed().isEmpty(); }

// ---------------------------------------------------------- field metadata

TFieldProps *TDBCache::FindCacheFieldProps(const TDBCache *cache, const QString &fieldName)
{
    if (!cache)
        return nullptr;
    const int i = cache->fieldPropsList_->IndexOf(fieldName);
    return i < 0 ? nullptr : static_cast<TFieldProps *>(cache->fieldPropsList_->GetObjectAt(i));
}

TFieldProps *TDBCache::GetFieldProps(const QString &fieldName) const
{
    TFieldProps *p = FindFieldProps(fieldName);
    if (!p)
        RaiseDBKernelError(
            QStringLiteral("%1: properties for field '%2' not found.").arg(GetDataSetTableName(this), fieldName));
    return p;
}

int TDBCache::GetFieldPropsCount() const { return fieldPropsList_->Count(); }
QString TDBCache::GetFieldPropsName(int index) const { return fieldPropsList_->Get(index); }
TFieldProps *TDBCache::GetFieldPropsAt(int index) const { return GetFieldProps(GetFieldPropsName(index)); }

QString TDBCache::GetFieldOrigin(const QString &fieldName) const
{
    TFieldProps *p = GetFieldProps(fieldName);
    return p->NativeName.isEmpty() ? p->FieldName : p->NativeName;
}

QString TDBCache::FindFieldByOrigin(const QString &origin) const
{
    for (int i = 0; i < GetFieldPropsCount(); ++i) {
        auto *p = static_cast<TFieldProps *>(fieldPropsList_->GetObjectAt(i));
        const QString o = p->NativeName.isEmpty() ? p->FieldName : p->NativeName;
        if (SameDbName(o, origin))
            return GetFieldPropsName(i);
    }
    return QString();
}

QStringList TDBCache::MapOriginsToFields(const QStringList &origins) const
{
    QStringList r;
    for (const QString &o : origins)
        r << FindFieldByOrigin(o);
    return r;
}

QStringList TDBCache::MapFieldsToOrigins(const QStringList &fields) const
{
    QStringList r;
    for (const QString &f : fields)
        r << GetFieldOrigin(f);
    return r;
}

void TDBCache::BindFieldProps(const QString &fieldName, TFieldProps *props)
{
    if ((Active() || (Fields().Count() > 0 && !HasOption(coAutoFields))) && !FindField(fieldName))
        return;
    fieldPropsList_->AddEntry(fieldName, props);
}

void TDBCache::ClearFieldProps() { fieldPropsList_->Clear(); }

bool TDBCache::IsForOwnTable(const TFieldProps *props) const
{
    const QString t = GetDataSetTableName(this);
    return props && (SameDbName(props->TableName, t) || SameDbName(props->Origin, t));
}

// ---------------------------------------------------------------- loading

void TDBCache::checkRequest(const QString &message) const
{
    if (!request_)
        RaiseDBKernelError(message.arg(Name()));
}

template <typename F>
auto TDBCache::runLoad(F &&load, bool quiet) -> decltype(load())
{
    // The event dispatchers stay off while the request fills the cache.
    struct Restore {
        TDBCache *c;
        bool was;
        QPointer<TDBRequest> request;
        TDataSet *loading;
        bool quiet;
        bool dispatchers;
        ~Restore()
        {
            c->inLoad_ = was;
            if (request)
                request->LoadingCache = loading;
            if (quiet)
                c->InstallDispatchers(dispatchers);
        }
    } restore{this, inLoad_, request_, request_ ? request_->LoadingCache : nullptr, quiet, dispatchersInstalled_};
    if (quiet)
        InstallDispatchers(false);
    inLoad_ = true;
    if (request_)
        request_->LoadingCache = this;
    return load();
}

void TDBCache::Open() { SetActive(true); }

void TDBCache::SetActive(bool value)
{
    // Opening and closing the data set from inside a load (CreateDataSet,
    // clones) is the data set's own.
    if (inLoad_) {
        TOrvClientDataSet::SetActive(value);
        return;
    }
    if (value && IsLoading())
        return;
    NeedsReload = false;
    if (value == Active())
        return;
    if (!value) {
        CloseCache();
        return;
    }
    checkRequest(QStringLiteral("%1 cannot load data: not assigned Request."));
    runLoad([this] { dbcache_cpp::openCache(request_, this); });
}

void TDBCache::Reopen(bool keepPosition)
{
    QString key;
    if (keepPosition && Active() && !IsEmpty())
        if (TField *f = FindField(GetKeyFields()))
            key = f->AsString();
    CloseCache();
    Open();
    if (keepPosition && !key.isEmpty())
        Locate(GetKeyFields(), key, 0);
}

TDBCache *TDBRequest::GetTableCache(const QString &table)
{
    CheckDBAccess();
    for (TDBCache *cache : DBAccess()->OpenCaches()) {
        if (cache->Request() == this && cache->HasOwnDataRanges() &&
            TDBCache::GetDataSetTableName(cache).compare(table, Qt::CaseInsensitive) == 0)
            return cache;
    }
    std::unique_ptr<TDBCache> cache(new TDBCache(Owner()));
    cache->SetRequest(this);
    cache->SetRangeTracking(true);
    cache->LoadTable(table);
    cache->SetIndexFieldNames(cache->GetKeyFields());
    return cache.release();
}

void TDBCache::LoadTable(const QString &table, const QString &fieldList)
{
    checkRequest(QStringLiteral("%1 cannot load data: not assigned Request."));
    runLoad([&] { dbcache_cpp::prepareTableCache(request_, this, table, fieldList); }, false);
    SetupFieldDisplay();
}

bool TDBCache::LoadKey(const QString &table, const QString &keyFields, const QVariantList &values,
                       const QString &selectList)
{
    checkRequest(QStringLiteral("%1 cannot load key: not assigned Request."));
    CloseCache();
    return runLoad([&] {
        TDBRequest *r = request_;
        r->CheckDBAccess();
        const QStringList keys = dbcache_cpp::keyFieldList(r, table, keyFields);
        dbcache_cpp::prepareForKeyLoad(r, this, table, selectList, keys.join(QLatin1Char(',')));
        dbcache_cpp::keySQL(r, table, keys.join(QLatin1Char(',')), values, selectList);
        bool found = false;
        {
            const auto cleanUp = OnScopeExit([&] { r->Query()->Close(); });
            r->Query()->Open();
            found = !r->Query()->IsEmpty();
            dbcache_cpp::loadFromQuery(r, this, found ? dbcache_cpp::lmCurrent : dbcache_cpp::lmNone);
        }
        return found;
    });
}

bool TDBCache::LoadKeyFields(const QString &table, const QString &keyFields, const QVariantList &values,
                             const QString &selectList)
{
    checkRequest(QStringLiteral("%1 cannot load key: not assigned Request."));
    OwnKeyField.clear();
    return runLoad([&] {
        TDBRequest *r = request_;
        r->CheckDBAccess();
        const QString keys = dbcache_cpp::keyFieldList(r, table, keyFields).join(QLatin1Char(','));
        if (dbcache_cpp::currentRecordHasKey(this, keys, values))
            return true;
        dbcache_cpp::appendRangeIntoCache(r, this, table, keys, values, values, selectList);
        return FindKey(values);
    });
}

void TDBCache::LoadRange(const QString &table, const QString &keyFields, const QVariantList &lowValues,
                         const QVariantList &highValues, const QString &selectList)
{
    checkRequest(QStringLiteral("%1 cannot load range: not assigned Request."));
    CloseCache();
    runLoad([&] {
        TDBRequest *r = request_;
        r->CheckDBAccess();
        r->ClearSections();
        const QString keys = dbcache_cpp::keyFieldList(r, table, keyFields).join(QLatin1Char(','));
        dbcache_cpp::prepareForKeyLoad(r, this, table, selectList, keys);
        dbcache_cpp::rangeSQL(r, table, keys, lowValues, highValues, selectList);
        {
            const auto cleanUp = OnScopeExit([&] { r->Query()->Close(); });
            dbcache_cpp::loadFromQuery(r, this, dbcache_cpp::lmAll);
        }
    });
}

void TDBCache::AppendRange(const QString &table, const QString &keyFields, const QVariantList &lowValues,
                           const QVariantList &highValues, const QString &selectList)
{
    checkRequest(QStringLiteral("%1 cannot load range: not assigned Request."));
    runLoad([&] {
        dbcache_cpp::appendRangeIntoCache(request_, this, table, keyFields, lowValues, highValues, selectList);
    });
    if (Active())
        First();
}

void TDBCache::CloseCache()
{
    if (!Active())
        return;
    releaseDataRanges();
    if (!indexFieldNames_.isEmpty())
        pendingIndexFieldNames_ = indexFieldNames_;
    TOrvClientDataSet::SetActive(false);
    // The index definitions go with the rows; the names stay pending.
    TClientDataSet::SetIndexName(QString());
    if (TDbEventsList *hooks = EventHooks(false); hooks && !destroying_)
        hooks->FireAfterClose(this);
    CalcLookups.clear();
    // The close dispatcher is off while a load runs: the binding the
    // request made for the load stays.
    if (!inLoad_)
        ClearCacheState();
}

void TDBCache::ClearCacheState()
{
    // The active filters point at this cache's fields: they go with them.
    UnregisterActiveFilters(this);
    freeLogData();
    if (!Active())
        IndexDefs().Clear();
    ClearFieldProps();
    TableProps = nullptr;
}

// ------------------------------------------------------------ field setup

void TDBCache::RebuildFieldDefs(const TFieldDefs &defs)
{
    QList<TExprItemInfo> exprItems;
    if (request_)
        for (int i = 0; i < request_->Select().Count(); ++i) {
            TSelectItem *s = request_->Select().GetItem(i);
            if (s->IsExpr)
                exprItems << TExprItemInfo{s->GetFieldName(), s->DataType};
        }
    FieldDefs().Clear();
    for (int i = 0; i < defs.Count(); ++i) {
        const TFieldDef &d = defs.Items(i);
        AddMappedFieldDef(FieldDefs(), d.Name, d.DataType, FindFieldProps(d.Name), d.Size, false,
                          request_ && request_->DBAccess(), exprItems);
        // A decimal column keeps the precision and scale its result reports.
        TFieldDef &added = FieldDefs().Items(FieldDefs().Count() - 1);
        if (added.DataType == ftFloat || added.DataType == ftBCD) {
            added.Precision = d.Precision;
            added.Scale = d.Scale;
        }
    }
}

void TDBCache::SetupFieldDisplay()
{
    TDBAccess *access = request_ ? request_->DBAccess() : access_.data();
    if (HasOption(coAutoFormats)) {
        SetupFieldsDisplay(access, this);
    } else {
        for (int i = 0; i < Fields().Count(); ++i) {
            TFieldProps *p = FindFieldProps(Fields()[i]->FieldName());
            if (p && (p->DataType == dtLangString || p->DataType == dtLangMemo))
                SetupLangField(access, Fields()[i]);
        }
    }
    if (HasOption(coAutoDisplay))
        setupLabels();
    // Expression columns of multi-language or duration type.
    if (access && request_ && (access->HasDurationFields || access->HasLangFields)) {
        for (int i = 0; i < request_->Select().Count(); ++i) {
            TSelectItem *s = request_->Select().GetItem(i);
            TField *f = s->IsExpr ? FindField(s->GetFieldName()) : nullptr;
            if (!f)
                continue;
            if (s->DataType == dtLangString || s->DataType == dtLangMemo)
                SetupLangField(access, f);
            else if (s->DataType == dtDurationMinutes)
                BindDurationField(f);
        }
    }
}

void TDBCache::setupLabels()
{
    const bool showAll = HasOption(coShowAllFields);
    const int items = request_ ? request_->Select().Count() : 0;
    // A whole-row select (also a load without select items, by key or by
    // table): every field with metadata.
    if (items == 0 || (items == 1 && (request_->Select().GetItem(0)->GetText().trimmed().isEmpty() ||
                                      request_->Select().GetItem(0)->GetText().trimmed() == QLatin1String("*")))) {
        for (int i = 0; i < Fields().Count(); ++i) {
            TField *f = Fields()[i];
            if (TFieldProps *p = FindFieldProps(f->FieldName())) {
                f->SetDisplayLabel(p->GetLabel());
                f->SetVisible(f->Visible() && (showAll || p->Visible));
            }
        }
        return;
    }
    for (int i = 0; i < items; ++i) {
        TSelectItem *s = request_->Select().GetItem(i);
        if (!s->Enabled() || s->Excluded)
            continue;
        if (s->GetText().trimmed() != QLatin1String("*")) {
            const QString name = s->GetFieldName();
            TField *f = FindField(name);
            if (!f)
                continue;
            SetupFieldLabel(f, FindFieldProps(name), s->Title, showAll);
            if (s->DisplayMode == dmHide)
                f->SetVisible(false);
            else if (s->DisplayMode == dmShow)
                f->SetVisible(true);
            continue;
        }
        // Every field of the item's table.
        TTableProps *t = request_->DBAccess() ? dbcache_cpp::findTableProps(request_, s->TableName) : nullptr;
        for (int k = 0; t && k < GetFieldPropsCount(); ++k) {
            TFieldProps *p = FindFieldProps(GetFieldPropsName(k));
            if (p && p->Table == t)
                SetupFieldLabel(FindField(GetFieldPropsName(k)), p, QString(), showAll);
        }
    }
}

void TDBCache::DoAfterLoad()
{
    if (!pendingIndexFieldNames_.isEmpty()) {
        bool allExist = true;
        for (const QString &n : SplitNameList(pendingIndexFieldNames_))
            allExist = allExist && FindField(n) != nullptr;
        if (allExist) {
            const QString names = pendingIndexFieldNames_;
            pendingIndexFieldNames_.clear();
            ApplyIndexFieldNames(names);
        }
    }
    // The first record of each key in the cache's order stays.
    if (RecordCount() > 1 && HasOption(coNoDupKeys)) {
        const QString key = GetKeyFields();
        RemoveDuplicateKeys(this, key);
    }
    LoadedRecordCount = RecordCount();
    AttachCalcLookups();
    if (!HasOption(coAutoFields))
        SetupFieldDisplay();
    if (OnAfterOpen)
        OnAfterOpen(this);
    if (TDbEventsList *hooks = EventHooks(false))
        hooks->FireAfterOpen(this);
    if (HasDbEvents())
        DbEventsList().FireAfterOpen(this);
}

// ------------------------------------------------------------ data ranges

TDataRangeList *TDBCache::GetDataRanges()
{
    if (!dataRanges_) {
        dataRanges_ = new TDataRangeList(this);
        rangesBorrowed_ = false;
    }
    return dataRanges_;
}

void TDBCache::SetRangeTracking(bool value)
{
    rangeTracking_ = value;
    if (!value)
        releaseDataRanges();
}

void TDBCache::releaseDataRanges()
{
    if (dataRanges_ && !rangesBorrowed_)
        delete dataRanges_;
    dataRanges_ = nullptr;
    rangesBorrowed_ = false;
}

// ------------------------------------------------------------------ clones

void TDBCache::CloneCursor(TClientDataSet *source, bool reset, bool keepSettings)
{
    (void)keepSettings;
    CloseCache();
    runLoad([&] { TOrvClientDataSet::CloneCursor(source, reset, false); }, false);
    auto *src = dynamic_cast<TDBCache *>(source);
    if (!src)
        return;
    SetRequest(src->request_);
    TableProps = src->TableProps;
    UpdateIdField = src->UpdateIdField;
    Updatable = src->Updatable;
    OwnKeyField = src->OwnKeyField;
    for (int i = 0; i < src->GetFieldPropsCount(); ++i)
        fieldPropsList_->AddEntry(src->GetFieldPropsName(i), src->fieldPropsList_->GetObjectAt(i));
    IsClone = true;
    releaseDataRanges();
    if (src->rangeTracking_ && !src->rangesBorrowed_)
        src->GetDataRanges();
    if (src->dataRanges_) {
        dataRanges_ = src->dataRanges_;
        rangesBorrowed_ = true;
    }
    if (reset) {
        CancelRange();
    } else {
        // The order and the remembered range go with the cursor.
        indexFieldNames_ = src->indexFieldNames_;
        descending_ = src->descending_;
        rangeFields_ = src->rangeFields_;
        rangeParams_ = src->rangeParams_;
        if (!rangeFields_.isEmpty()) {
            CancelRangeKeep();
            ReapplyRange();
        }
    }
    for (int i = 0; i < src->Fields().Count(); ++i) {
        TField *sf = src->Fields()[i];
        TField *df = FindField(sf->FieldName());
        if (!df)
            continue;
        df->SetVisible(sf->Visible());
        df->SetDisplayLabel(sf->DisplayLabel());
        df->SetDisplayWidth(sf->DisplayWidth());
        df->SetEditMask(sf->EditMask());
        switch (df->DataType()) {
        case ftDate: case ftTime: case ftDateTime:
            df->SetDisplayFormat(sf->DisplayFormat());
            break;
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
        case ftFloat: case ftCurrency: case ftBCD:
            df->SetDisplayFormat(sf->DisplayFormat());
            df->SetEditFormat(sf->EditFormat());
            break;
        default:
            break;
        }
        df->OnGetText = sf->OnGetText;
        df->OnSetText = sf->OnSetText;
    }
    if (HasLog())
        if (TField *u = FetchUpdateIdField())
            u->SetVisible(false);
}

// ---------------------------------------------------------- IKrnFetchCache

TField *TDBCache::FetchUpdateIdField() const
{
    return UpdateIdField.isEmpty() || !Active() ? nullptr : const_cast<TDBCache *>(this)->FindField(UpdateIdField);
}

bool TDBCache::RequestIsVoidFilterEmpty() const { return request_ && request_->IsVoidFilterEmpty(); }

bool TDBCache::FetchSkipsField(const TField *Field) const
{
    if (FetchOnlyVisibleFields && !Field->Visible())
        return true;
    return IsFieldUsed && !IsFieldUsed(Field->FieldName());
}

bool TDBCache::FetchNeedsRowByRow()
{
    // What Post runs for each record: handlers, calculated lookups, and
    // everything the dispatchers add once installed.
    return dispatchersInstalled_ || OnCalcFields || EventHooks(false) || HasDbEvents()
           || !CalcLookups.trimmed().isEmpty();
}

bool FieldHasText(TField *field)
{
    if (!field || field->IsNull())
        return false;
    // A number, a date or a flag that is not NULL always reads as a text.
    switch (field->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat: case ftCurrency: case ftBCD:
    case ftDate: case ftTime: case ftDateTime: case ftAutoInc: case ftLargeint:
        return true;
    default:
        return !field->AsString().isEmpty();
    }
}

// ================================================================ indexes

void TDBCache::ApplyIndex(QString names, bool resetRange)
{
    const bool open = Active();
    names = CleanIndexFieldNames(this, names, TableProps);
    // With no usable names, only a one-column table key becomes the
    // default index; anything else leaves the order as it is.
    if (names.isEmpty() && TableProps)
        return;
    indexFieldNames_ = names;
    QString indexName;
    if (!names.isEmpty()) {
        try {
            indexName = FindOrAddCacheIndex(this, names, descending_);
        } catch (const std::exception &) {
            indexName.clear();
        }
    }
    if (!open) {
        pendingIndexFieldNames_ = names;
        TClientDataSet::SetIndexFieldNames(names);
        return;
    }
    pendingIndexFieldNames_.clear();
    try {
        TClientDataSet::SetIndexName(indexName);
        if (resetRange)
            CancelRange();
        else
            ReapplyRange();
        if (!IsEmpty())
            First();
    } catch (const std::exception &) {
    }
}

void TDBCache::ApplyIndexFieldNamesIfChanged(const QString &names)
{
    const QString n = CommasToSemicolons(names);
    if (n != indexFieldNames_)
        SetIndexFieldNames(n);
}

void TDBCache::SetDescending(bool value)
{
    if (value == descending_)
        return;
    descending_ = value;
    if (!Active())
        return;
    const QString names = indexFieldNames_;
    if (reloadOnOrderChange_) {
        // More rows may wait on the server: the order is the server's.
        CloseCache();
        Open();
    }
    ApplyIndexFieldNames(names);
}

// ================================================================= ranges

void TDBCache::useKeyAsDefaultIndex()
{
    // An order set through the plain data set counts as an index too.
    if (!indexFieldNames_.isEmpty() || !TableProps || !TClientDataSet::IndexFieldNames().isEmpty() ||
        !TClientDataSet::IndexName().isEmpty())
        return;
    const QStringList keys = MapOriginsToFields(TableProps->KeyFields.split(QLatin1Char(','), Qt::SkipEmptyParts));
    QStringList trimmed;
    for (const QString &k : keys)
        trimmed << k.trimmed();
    SetIndexFieldNames(trimmed.join(QLatin1Char(';')));
}

void TDBCache::SetKeyRange(const QVariantList &lowValues, const QVariantList &highValues)
{
    useKeyAsDefaultIndex();
    TClientDataSet::SetRange(lowValues, highValues);
    RememberRange(lowValues, highValues);
}

void TDBCache::RememberRange(const QVariantList &lowValues, const QVariantList &highValues)
{
    const QStringList fields = SplitNameList(indexFieldNames_);
    TParams params;
    auto addParams = [&](QChar letter, const QVariantList &values) {
        for (int i = 0; i < values.size(); ++i) {
            TParam *p = params.CreateParam(ftUnknown, QString(letter) + QString::number(i), ptInput);
            const QVariant &v = values[i];
            TField *f = i < fields.size() ? FindField(fields[i]) : nullptr;
            const bool isDate = f && (f->DataType() == ftDate || f->DataType() == ftTime || f->DataType() == ftDateTime);
            bool numeric = false;
            const double d = v.toDouble(&numeric);
            if (isDate && numeric && v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QDateTime &&
                v.typeId() != QMetaType::QDate)
                p->SetAsDateTime(TDateTime(d));
            else
                p->SetValue(v);
        }
    };
    addParams(QLatin1Char('L'), lowValues);
    addParams(QLatin1Char('H'), highValues);
    rangeFields_ = fields.mid(0, int(lowValues.size())).join(QLatin1Char(','));
    rangeParams_ = params;
}

void TDBCache::CancelRange()
{
    if (!keepRemembered_) {
        rangeFields_.clear();
        rangeParams_.Clear();
    }
    if (Active())
        TClientDataSet::CancelRange();
}

void TDBCache::CancelRangeKeep()
{
    const bool was = keepRemembered_;
    keepRemembered_ = true;
    {
        const auto cleanUp = OnScopeExit([&] { keepRemembered_ = was; });
        CancelRange();
    }
}

namespace dbcache_cpp {

// Writes the L or H parameters into the named fields of a data set in
// key-edit state.
void writeRangeParams(TDataSet *target, const TParams &params, const QStringList &fields, QChar letter)
{
    for (int i = 0; i < params.Count(); ++i) {
        const TParam *p = params.Items(i);
        if (!p->Name.startsWith(letter))
            continue;
        bool ok = false;
        const int pos = p->Name.mid(1).toInt(&ok);
        if (!ok || pos < 0 || pos >= fields.size())
            continue;
        if (TField *f = target->FindField(fields[pos]))
            f->SetValue(p->Value());
    }
}

}

void TDBCache::ReapplyRange()
{
    if (rangeParams_.IsEmpty())
        return;
    const QStringList fields = rangeFields_.split(QLatin1Char(','), Qt::SkipEmptyParts);
    SetRangeStart();
    dbcache_cpp::writeRangeParams(this, rangeParams_, fields, QLatin1Char('L'));
    SetRangeEnd();
    dbcache_cpp::writeRangeParams(this, rangeParams_, fields, QLatin1Char('H'));
    ApplyRange();
}

void TDBCache::CopyRangeToDataSet(TClientDataSet *target, const QString &fieldNames, const QVariantList &lowValues,
                                  const QVariantList &highValues)
{
    if (rangeParams_.IsEmpty() || !target)
        return;
    const QStringList fields = rangeFields_.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QStringList names = SplitNameList(fieldNames);
    auto writeValues = [&](const QVariantList &values) {
        for (int i = 0; i < values.size(); ++i) {
            if (values[i].isNull() || !values[i].isValid() || i >= names.size())
                continue;
            if (TField *f = target->FindField(names[i].trimmed()))
                f->SetValue(values[i]);
        }
    };
    target->SetRangeStart();
    dbcache_cpp::writeRangeParams(target, rangeParams_, fields, QLatin1Char('L'));
    writeValues(lowValues);
    target->SetRangeEnd();
    dbcache_cpp::writeRangeParams(target, rangeParams_, fields, QLatin1Char('H'));
    writeValues(highValues);
    target->ApplyRange();
}

bool TDBCache::findKey(const QVariant *values, qsizetype count)
{
    useKeyAsDefaultIndex();
    return TClientDataSet::findKey(values, count);
}

// ============================================================ bulk updates

void TDBCache::BeginUpdate()
{
    inBulkUpdate_ = true;
    bulkKey_ = 0;
    bulkBookmark_.clear();
    if (State() == dsBrowse && !IsEmpty()) {
        const QString key = GetKeyFields();
        TField *f = key.isEmpty() ? nullptr : FindField(key);
        if (f && (f->DataType() == ftSmallint || f->DataType() == ftInteger || f->DataType() == ftWord ||
                  f->DataType() == ftAutoInc || f->DataType() == ftLargeint))
            bulkKey_ = f->AsInteger();
        else
            bulkBookmark_ = GetBookmark();
    }
    inRefresh_ = true;
    InstallDispatchers(false);
    DisableControls();
}

void TDBCache::EndUpdate()
{
    const auto finish = OnScopeExit([this] {
        EnableControls();
        InstallDispatchers(true);
        inBulkUpdate_ = false;
        inRefresh_ = false;
    });
    if (!bulkBookmark_.isEmpty() && Active() && BookmarkValid(bulkBookmark_))
        GotoBookmark(bulkBookmark_);
    bulkBookmark_.clear();
    if (Active() && bulkKey_ != 0 && GetKeyValue() != bulkKey_)
        Locate(GetKeyFields(), bulkKey_, 0);
}

void TDBCache::SetNoRefresh()
{
    DisableRefresh();
    Options |= CacheOption(coNoRefresh);
}

// ================================================================= events

void TDBCache::AddEventHook(TComponent *hook)
{
    if (auto *h = qobject_cast<TDbEvents *>(hook)) {
        EventHooks(true)->AddEvents(h);
        // A hook destroyed while bound must leave the list.
        FreeNotification(h);
    }
}

void TDBCache::RemoveEventHook(TComponent *hook)
{
    if (TDbEventsList *hooks = EventHooks(false))
        hooks->RemoveEvents(qobject_cast<TDbEvents *>(hook));
}

// Takes a hook off the list by address: the component is being destroyed,
// so its class can no longer be asked.
void TDBCache::forgetEventHook(const TComponent *hook)
{
    TDbEventsList *hooks = EventHooks(false);
    if (!hooks)
        return;
    for (int i = hooks->Count() - 1; i >= 0; --i) {
        TDbEvents *h = hooks->GetEvents(i);
        if (static_cast<const TComponent *>(h) == hook)
            hooks->RemoveEvents(h);
    }
}

void TDBCache::dispatch(TDataSetNotifyEvent TDBCache::*own, void (TDbEventsList::*fire)(TDataSet *))
{
    if (const TDataSetNotifyEvent &handler = this->*own)
        handler(this);
    if (TDbEventsList *hooks = EventHooks(false))
        (hooks->*fire)(this);
    if (HasDbEvents())
        (DbEventsList().*fire)(this);
}

void TDBCache::InstallDispatchers(bool on)
{
    using Fire = void (TDbEventsList::*)(TDataSet *);
    auto make = [this](TDataSetNotifyEvent TDBCache::*own, Fire fire) -> TDataSetNotifyEvent {
        return [this, own, fire](TDataSet *) { dispatch(own, fire); };
    };
    if (!on) {
        TDataSet::BeforeEdit = TDataSet::BeforeInsert = TDataSet::AfterInsert = TDataSet::AfterEdit = nullptr;
        TDataSet::BeforeDelete = TDataSet::AfterDelete = TDataSet::AfterCancel = TDataSet::BeforeCancel = nullptr;
        TDataSet::AfterClose = TDataSet::AfterScroll = TDataSet::BeforeScroll = nullptr;
        TDataSet::OnCalcFields = TDataSet::OnNewRecord = nullptr;
        TDataSet::AfterPost = ReloadCallback;
        dispatchersInstalled_ = false;
        return;
    }
    TDataSet::BeforeEdit = make(&TDBCache::BeforeEdit, &TDbEventsList::FireBeforeEdit);
    TDataSet::BeforeInsert = make(&TDBCache::BeforeInsert, &TDbEventsList::FireBeforeInsert);
    TDataSet::AfterInsert = make(&TDBCache::AfterInsert, &TDbEventsList::FireAfterInsert);
    // The change log takes its before-image first, then the handlers run.
    TDataSet::AfterEdit = [this](TDataSet *) {
        CreateLogRecord(ukModify);
        dispatch(&TDBCache::AfterEdit, &TDbEventsList::FireAfterEdit);
    };
    TDataSet::BeforeDelete = [this](TDataSet *) { logBeforeDelete(); };
    TDataSet::AfterDelete = make(&TDBCache::AfterDelete, &TDbEventsList::FireAfterDelete);
    TDataSet::AfterCancel = make(&TDBCache::AfterCancel, &TDbEventsList::FireAfterCancel);
    TDataSet::BeforeCancel = [this](TDataSet *) { logBeforeCancel(); };
    TDataSet::AfterPost = make(&TDBCache::AfterPost, &TDbEventsList::FireAfterPost);
    TDataSet::AfterScroll = make(&TDBCache::AfterScroll, &TDbEventsList::FireAfterScroll);
    TDataSet::OnCalcFields = make(&TDBCache::OnCalcFields, &TDbEventsList::FireOnCalcFields);
    TDataSet::OnNewRecord = [this](TDataSet *) { logNewRecord(); };
    TDataSet::BeforeScroll = [this](TDataSet *) {
        if (!destroying_)
            dispatch(&TDBCache::BeforeScroll, &TDbEventsList::FireBeforeScroll);
    };
    // The close drops the field index and the cache state first; the hooks
    // bound to the cache hear of it from CloseCache.
    TDataSet::AfterClose = [this](TDataSet *) {
        ResetFieldIndex();
        if (!inLoad_)
            ClearCacheState();
        if (AfterClose)
            AfterClose(this);
        if (HasDbEvents())
            DbEventsList().FireAfterClose(this);
    };
    dispatchersInstalled_ = true;
}

void TDBCache::SetFilterText(const QString &text)
{
    TOrvClientDataSet::SetFilterText(text);
    if (TDbEventsList *hooks = EventHooks(false))
        hooks->FireOnAfterFilter(this);
}

void TDBCache::Cancel()
{
    const int logged = logCancelStart();
    const bool was = cancelling_;
    cancelling_ = true;
    {
        const auto cleanUp = OnScopeExit([&] { cancelling_ = was; });
        TOrvClientDataSet::Cancel();
    }
    // The state change held back during the cancel reaches the controls now.
    DataEvent(deUpdateState, 0);
    logCancelEnd(logged);
}

void TDBCache::Post()
{
    if (State() == dsEdit || State() == dsInsert)
        UpdateRecord();
    if (State() == dsBrowse)
        return;
    if (dispatchersInstalled_) {
        // Handlers, defaults, keys and (without CachedUpdates) the save.
        logBeforePost();
        if (State() == dsBrowse)
            return;
    } else {
        // The calculated values still follow the record while the
        // dispatchers are off.
        if (OnCalcFields)
            OnCalcFields(this);
        if (TDbEventsList *hooks = EventHooks(false))
            hooks->FireOnCalcFields(this);
        if (HasDbEvents())
            DbEventsList().FireOnCalcFields(this);
        if (!inRefresh_)
            RecomputeCalcLookups();
        if (State() == dsBrowse)
            return;
    }
    TOrvClientDataSet::Post();
}

void TDBCache::DataEvent(TDataEvent event, qintptr info)
{
    if (event == deUpdateState && ControlsDisabled() && (cancelling_ || filling_))
        return;
    TOrvClientDataSet::DataEvent(event, info);
    if (filling_ && ControlsDisabled())
        return;
    TDbEventsList *hooks = EventHooks(false);
    if (!hooks)
        return;
    if (event == deFieldChange)
        hooks->FireOnFieldChange(this);
    else if (event == deDataSetChange || event == deLayoutChange)
        hooks->FireOnDataChange(this);
}

// ========================================================= field matching

bool LocateByFields(TDataSet *target, TDataSet *source, const QString &targetFields, const QString &sourceFields)
{
    const QStringList targets = SplitNameList(targetFields);
    const QStringList sources = sourceFields.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (targets.isEmpty() || targets.size() > 6)
        return false;
    QVariantList values;
    for (int i = 0; i < targets.size(); ++i)
        values << source->FieldByName(sources.value(i).trimmed())->Value();
    QStringList names;
    for (const QString &t : targets)
        names << t.trimmed();
    const QVariant key = values.size() == 1 ? values.first() : QVariant(values);
    return target->Locate(names.join(QLatin1Char(';')), key, 0);
}

bool RecordMatches(TDataSet *target, TDataSet *source, const QStringList &targetFields,
                   const QStringList &sourceFields)
{
    for (int i = 0; i < targetFields.size(); ++i) {
        TField *t = target->FieldByName(targetFields[i].trimmed());
        TField *s = source->FieldByName(sourceFields.value(i).trimmed());
        if (dynamic_cast<TMemoField *>(t))
            continue;
        if (dynamic_cast<TBooleanField *>(t)) {
            if (t->AsBoolean() != s->AsBoolean())
                return false;
            continue;
        }
        if (t->Value() != s->Value())
            return false;
    }
    return true;
}
