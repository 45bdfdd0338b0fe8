/*
 * Turns typed codes into the keys of table rows, and stored keys back into code, label and hint
 * texts, by querying a search cache that lookups on the same table and data subset share.
 * ResolveCode works in both directions: it prepares the shared source, narrows it with a temporary
 * condition, collects the texts of the rows found and writes keys and linked fields to the bound
 * record. FillDropDown lists the same source, and both let master lookups restrict it through
 * BuildDependentFilter. Texts already resolved are kept in a data cache, from which a saved row is
 * dropped. The searching methods call PrepareSearchSource first, and FinalizeDBLookupData frees
 * the shared objects.
 */
#include "orv_lib/proto/lookup/lookupdata.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <algorithm>
#include <memory>

namespace lookupdata_cpp {

// One registered search source. The key is the search table directly followed by the data subset
// part; the list owns both pointers, and FinalizeDBLookupData deletes them.
struct TSharedSource {
    QString Key;
    TDBCache *Cache = nullptr;
    TDBRequest *Request = nullptr;
};

QList<TSharedSource> &sources()
{
    static QList<TSharedSource> list;
    return list;
}

// Returns a reference to the pointer, so that the constructor and destructor of the data cache can
// register and unregister themselves through it.
TDBLookupDataCache *&dataCacheInstance()
{
    static TDBLookupDataCache *instance = nullptr;
    return instance;
}

// Table names compare without regard to case, so lookups that spell a table differently still
// share one source. Returns null for an unknown key.
TDBCache *findSource(const QString &key)
{
    for (const TSharedSource &s : sources())
        if (s.Key.compare(key, Qt::CaseInsensitive) == 0)
            return s.Cache;
    return nullptr;
}

// Joins the display texts of the listed fields with a space: for "CODE, NAME" holding A1 and Bolt
// the result is "A1 Bolt". Names the data set lacks are skipped, while an existing field with an
// empty text still adds its separator.
QString joinTexts(TDataSet *ds, const QString &fieldList)
{
    QStringList parts;
    for (const QString &name : CommaTextToList(fieldList))
        if (TField *f = ds->FindField(name.trimmed()))
            parts << f->DisplayText();
    return parts.join(QLatin1Char(' '));
}

// A propagated save of a row of the table drops the cached display of
// that row, so the next resolution reads it again.
void watchSource(TDBCache *cache, const QString &table)
{
    // The table name is captured by value because the handler outlives this call. The instance is
    // tested directly, since LookupDataCache() would create a cache just to forget something in
    // it. Without a source record the key is empty, which Forget takes as the whole table.
    cache->OnSourceChanged = [table](TDBCache *, TUpdateKind, bool &, TStrings *, TDataSet *, TDBCache *source) {
        if (dataCacheInstance())
            dataCacheInstance()->Forget(table, source ? QString::number(source->GetKeyValue()) : QString());
    };
}

// The conditions of the search request that carry parameters run only
// when every parameter takes a value of the process's active filters; the
// ones enabled are returned (disabled again after the search).  The cache
// is closed when a value was filled.
QList<TWhereItem *> enableFilledConditions(TDBCache *source)
{
    QList<TWhereItem *> enabled;
    TDBRequest *request = source->Request();
    TActiveFiltersSet *filters = FindActiveFiltersSet();
    bool filled = false;
    for (int i = 0; i < request->Where().Count(); ++i) {
        TWhereItem *w = request->Where().GetItem(i);
        if (w->Params.Count() == 0)
            continue;
        // Without a set of active filters no condition with parameters can be filled, so all of
        // them are passed over.
        bool all = filters != nullptr;
        for (int p = 0; all && p < w->Params.Count(); ++p)
            all = filters->FindField(w->Params.Items(p)->Name) != nullptr;
        // A condition that is only partly covered is left alone, parameters included. That is why
        // the names are checked in a first pass and the values are set in a second.
        if (!all)
            continue;
        for (int p = 0; p < w->Params.Count(); ++p) {
            TParam *param = w->Params.Items(p);
            const QVariant value = filters->FindField(param->Name)->Value();
            param->SetValue(value);
            filled = true;
        }
        w->SetEnabled(true);
        enabled << w;
    }
    // Rows already loaded were read with the former parameter values; closing makes the next open
    // run the query with the new ones.
    if (filled)
        source->CloseCache();
    return enabled;
}

bool isNumericType(TDataType t) { return t == dtInteger || t == dtAutoinc; }

} // namespace lookupdata_cpp

// ------------------------------------------------------------ unit hooks

TLookupDocumentProviderProc &LookupDocumentProvider()
{
    // The hooks below share this form: a function-local static returned by reference, so a unit
    // registers by assigning to the result. Until then the hook is empty and callers must test it
    // before calling. Without this one, PrepareSearchSource goes on with the properties set on the
    // lookup.
    static TLookupDocumentProviderProc hook;
    return hook;
}
// When this hook is empty or returns false, PrepareSearchSource builds a plain request over the
// search table itself.
TLookupRequestBuilderProc &LookupRequestBuilder()
{
    static TLookupRequestBuilderProc hook;
    return hook;
}
// Decides whether the data subset code takes part in the source and cache keys; while it is empty,
// a set code does.
TLookupDataSubSetFilterProc &LookupDataSubSetFilter()
{
    static TLookupDataSubSetFilterProc hook;
    return hook;
}
// Can veto the copying of a value into a linked field of the bound record; while it is empty,
// ApplyRecord takes its matches as they are.
TLookupCascadeFieldFilterProc &LookupCascadeFieldFilter()
{
    static TLookupCascadeFieldFilterProc hook;
    return hook;
}
// Decides whether rows with an empty reference to the master stay visible under a master filter;
// while it is empty, they do.
TLookupNullMasterFilterProc &LookupNullMasterFilter()
{
    static TLookupNullMasterFilterProc hook;
    return hook;
}
// Consulted for child links only, after the lookup's own OnValidateChildLookupFilter event has
// agreed.
TLookupChildFilterValidatorProc &LookupChildFilterValidator()
{
    static TLookupChildFilterValidatorProc hook;
    return hook;
}

// ------------------------------------------------ shared search sources

TDBCache *FindRegisteredSearchSource(const QString &searchTable, const QString &dataSubSetCode)
{
    // Looks for exactly this table and subset. Unlike FindSharedSearchSource it does not fall back
    // to the table's source without a subset.
    return lookupdata_cpp::findSource(searchTable + dataSubSetCode);
}

int RegisteredSearchSourceCount() { return int(lookupdata_cpp::sources().size()); }

// Lookups hold plain pointers to these caches, so this must run when none of them will use its
// search source again.
void FinalizeDBLookupData()
{
    for (const lookupdata_cpp::TSharedSource &s : lookupdata_cpp::sources()) {
        // The cache is detached from its request before either is deleted, so it holds no pointer
        // to the request that goes next.
        s.Cache->SetRequest(nullptr);
        delete s.Cache;
        delete s.Request;
    }
    lookupdata_cpp::sources().clear();
    // The destructor resets the instance pointer, so a later LookupDataCache() call would start a
    // new, empty cache.
    delete lookupdata_cpp::dataCacheInstance();
}

// ------------------------------------------------------------ data cache

TDBLookupDataCache::TDBLookupDataCache()
{
    // The instance pointer is process-wide and can stand for one cache only, hence the exception
    // on a second one.
    if (lookupdata_cpp::dataCacheInstance())
        throw Exception(QStringLiteral("Instance of TDBLookupDataCache already exists."));
    lookupdata_cpp::dataCacheInstance() = this;
}

TDBLookupDataCache::~TDBLookupDataCache()
{
    qDeleteAll(entries_);
    if (lookupdata_cpp::dataCacheInstance() == this)
        lookupdata_cpp::dataCacheInstance() = nullptr;
}

TDBLookupDataCache *LookupDataCache()
{
    // The result of new is not assigned here because the constructor registers the object itself.
    if (!lookupdata_cpp::dataCacheInstance())
        new TDBLookupDataCache();
    return lookupdata_cpp::dataCacheInstance();
}

// Stores the texts of one record as a line "key=code,label,hint" in the entry of the lookup's
// cache key. An entry is one combination of table, subset and shown fields, and holds a line per
// record key.
void TDBLookupDataCache::Add(TDBLookupCore *lookup, const TDBLookupRecordData &data)
{
    const QString cacheKey = lookup->DataCacheKey();
    Entry *entry = nullptr;
    for (Entry *e : entries_)
        if (e->CacheKey == cacheKey)
            entry = e;
    if (!entry) {
        entry = new Entry;
        entry->CacheKey = cacheKey;
        entry->Table = lookup->SearchTable();
        // New entries go to the front, so the oldest stands last. Adding to an existing entry does
        // not move it.
        entries_.prepend(entry);
    }
    TStringList texts;
    texts.Assign(QStringList{data.Code, data.Label, data.Hint});
    // A key that is already cached has its line replaced, which keeps one line per key and lets
    // Find take the first match.
    const int i = entry->Lines.IndexOfName(data.Key);
    const QString line = data.Key + QLatin1Char('=') + texts.CommaText();
    if (i >= 0)
        entry->Lines.Put(i, line);
    else
        entry->Lines.Add(line);
    // The limit counts entries, not records, and a negative one means no limit. With a limit of 2
    // and entries B, A, adding C gives C, B, A and then deletes A from the end.
    const int limit = lookup->EffectiveLookupCacheSize();
    while (limit >= 0 && entries_.size() > limit)
        delete entries_.takeLast();
}

// The caller fills in data.Key, and the texts are written only on a hit; on a miss data stays as
// it was.
bool TDBLookupDataCache::Find(TDBLookupCore *lookup, TDBLookupRecordData &data) const
{
    const QString cacheKey = lookup->DataCacheKey();
    for (const Entry *e : entries_) {
        if (e->CacheKey != cacheKey)
            continue;
        const int i = e->Lines.IndexOfName(data.Key);
        // Cache keys are unique among the entries, so a missing line in the matching entry settles
        // the search.
        if (i < 0)
            return false;
        TStringList texts;
        texts.SetCommaText(e->Lines.ValueFromIndex(i));
        data.Code = texts.Count() > 0 ? texts[0] : QString();
        data.Label = texts.Count() > 1 ? texts[1] : QString();
        data.Hint = texts.Count() > 2 ? texts[2] : QString();
        return true;
    }
    return false;
}

// Goes through all entries, because a table can have several, one for each subset and choice of
// shown fields.
void TDBLookupDataCache::Forget(const QString &table, const QString &key)
{
    for (Entry *e : entries_) {
        if (e->Table.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        // An empty or zero key does not identify a row, so all texts of the table are dropped. The
        // entry itself stays and is filled again by later resolutions.
        if (key.isEmpty() || key == QLatin1String("0")) {
            e->Lines.Clear();
            continue;
        }
        const int i = e->Lines.IndexOfName(key);
        if (i >= 0)
            e->Lines.Delete(i);
    }
}

QStringList TDBLookupDataCache::CacheKeys() const
{
    QStringList out;
    for (const Entry *e : entries_)
        out << e->CacheKey;
    return out;
}

// Returns the raw "key=texts" line, or an empty string when either the entry or the key is
// unknown.
QString TDBLookupDataCache::Line(const QString &cacheKey, const QString &key) const
{
    for (const Entry *e : entries_)
        if (e->CacheKey == cacheKey) {
            const int i = e->Lines.IndexOfName(key);
            return i < 0 ? QString() : e->Lines[i];
        }
    return QString();
}

// ------------------------------------------------------------ the lookup

TDBLookupCore::TDBLookupCore(QObject *owner) : TComponent(owner) {}

TDBLookupCore::~TDBLookupCore() = default;

void TDBLookupCore::SetAccess(TDBAccess *value)
{
    // The search source, the collected links and a remembered setup error all depend on this
    // value, so a change drops them before the new one is stored. The setters for the table, the
    // subset and the document file follow the same rule.
    if (access_ != value)
        dropSearchSource();
    access_ = value;
}

void TDBLookupCore::SetSearchTable(const QString &value)
{
    if (searchTable_ != value)
        dropSearchSource();
    searchTable_ = value;
}

void TDBLookupCore::SetDataSubSetCode(const QString &value)
{
    if (dataSubSetCode_ != value)
        dropSearchSource();
    dataSubSetCode_ = value;
}

void TDBLookupCore::SetDocFileName(const QString &value)
{
    if (docFileName_ != value)
        dropSearchSource();
    docFileName_ = value;
}

// Forgets the shared source without deleting it, since the registry owns it and other lookups may
// be using it. Clearing the setup error lets the next preparation try again, and resetting
// linksCollected_ makes the masters and dependents be gathered for the new table.
void TDBLookupCore::dropSearchSource()
{
    searchSource_ = nullptr;
    chosenRecords_ = nullptr;
    setupError_.clear();
    linksCollected_ = false;
    masters_.clear();
    dependents_.clear();
}

// Looked up afresh on each call, so it follows changes of the data set. Null means the lookup is
// unbound, and callers then skip the writing to a record.
TField *TDBLookupCore::BoundField() const
{
    if (!dataSource_ || !dataSource_->DataSet() || DataField.isEmpty())
        return nullptr;
    return dataSource_->DataSet()->FindField(DataField);
}

TTableProps *TDBLookupCore::tableProps() const
{
    return access_ && !searchTable_.isEmpty() ? access_->FindTableProps(searchTable_) : nullptr;
}

QString TDBLookupCore::KeyField() const
{
    // A key field set on the lookup wins; otherwise the first key field of the table is taken, so
    // "ID,LANG" gives "ID". Without metadata the name is empty.
    if (!keyField_.isEmpty())
        return keyField_;
    if (TTableProps *t = tableProps())
        return t->KeyFields.section(QLatin1Char(','), 0, 0).trimmed();
    return QString();
}

// For table GOODS, subset A, code field Code, label field Name and neither module nor hint fields,
// the key is "/GOODS_A/CODE|NAME|". Only the field part is put in upper case.
QString TDBLookupCore::DataCacheKey() const
{
    // The table is part of the key: keys of two tables never share a line.
    QString key = DocumentModuleName + QLatin1Char('/') + searchTable_;
    if (!SubSetPart().isEmpty())
        key += QLatin1Char('_') + SubSetPart();
    // So are the fields shown: a line holds the texts of these fields only.
    const QString shown = SearchCodes + QLatin1Char('|') + LabelFields + QLatin1Char('|') + HintFields;
    if (shown != QLatin1String("||"))
        key += QLatin1Char('/') + shown.toUpper();
    return key;
}

int TDBLookupCore::EffectiveLookupCacheSize() const
{
    // -1 on the lookup means "not set here" and defers to the table. When the metadata is missing
    // too, the result is -1, which UsesDataCache treats as switched off.
    if (LookupCacheSize != -1)
        return LookupCacheSize;
    if (TTableProps *t = tableProps())
        return t->GetLookupCacheRecordCount();
    return -1;
}

// A lookup with an OnFindRecord handler is left out because that event needs the data set standing
// on the record, and the cache holds texts only. Parameter lists always go through the source, as
// does an empty selection.
bool TDBLookupCore::UsesDataCache() const
{
    return EffectiveLookupCacheSize() > 0 && Style != lsParamList && !SelectedKeys.isEmpty() && !OnFindRecord;
}

// ---------------------------------------------------------- preparation

QString TDBLookupCore::SubSetPart() const
{
    if (dataSubSetCode_.isEmpty())
        return QString();
    // The hook takes a non-const lookup, hence the cast. When it refuses, the lookup shares the
    // source and the cached texts of the table without a subset.
    if (LookupDataSubSetFilter() && !LookupDataSubSetFilter()(const_cast<TDBLookupCore *>(this)))
        return QString();
    return dataSubSetCode_;
}

// Finds the source of the table and subset, or else the one of the table alone. It creates nothing
// and does not attach the lookup, so null is a normal answer.
TDBCache *TDBLookupCore::FindSharedSearchSource() const
{
    if (TDBCache *c = lookupdata_cpp::findSource(searchTable_ + SubSetPart()))
        return c;
    return lookupdata_cpp::findSource(searchTable_);
}

// Attaches the lookup to the shared source for its table and subset, creating and registering it
// on first use. With raiseErrors false, a missing access or search table just returns and can
// leave searchSource_ null, so such callers must test it.
void TDBLookupCore::PrepareSearchSource(bool raiseErrors)
{
    // A failed document setup is remembered and thrown again on each call, whatever raiseErrors
    // says, without running the provider again. It lasts until dropSearchSource clears it.
    if (!setupError_.isEmpty())
        throw Exception(setupError_);
    if (!access_) {
        if (raiseErrors)
            RaiseDBKernelError(Name() + QStringLiteral(": not assigned DBAccess"));
        return;
    }
    if (LookupDocumentProvider() && !DocumentMode) {
        try {
            LookupDocumentProvider()(this, docFileName_, searchTable_, raiseErrors);
        } catch (const Exception &e) {
            // With no table to name, the original exception passes on unchanged; otherwise the
            // message is prefixed with the table, and the prefixed text is what later calls
            // repeat.
            if (searchTable_.isEmpty()) {
                setupError_ = e.Message();
                throw;
            }
            setupError_ = QStringLiteral("Ошибка настройки лукапа для таблицы %1:").arg(searchTable_) +
                          QLatin1Char('\n') + e.Message();
            throw Exception(setupError_);
        }
    }
    if (!searchSource_) {
        if (searchTable_.isEmpty()) {
            if (raiseErrors)
                RaiseDBKernelError(Name() + QStringLiteral(": not assigned SearchTable"));
            return;
        }
        TTableProps *table = tableProps();
        // Missing metadata raises even when raiseErrors is false, since without it neither the
        // fields nor the key can be determined.
        if (!table)
            RaiseDBKernelError(Name() + QStringLiteral(": metadata for table %1 was not found").arg(searchTable_));
        const QString key = searchTable_ + SubSetPart();
        if (TDBCache *shared = lookupdata_cpp::findSource(key)) {
            searchSource_ = shared;
            // A search text left in the request shows that an earlier ResolveCode narrowed the
            // shared cache to its own rows. Closing it keeps this lookup from taking those few
            // rows for the whole table.
            if (shared->Request() && !shared->Request()->LookupSearchText.isEmpty()) {
                shared->CloseCache();
                shared->Request()->LookupSearchText.clear();
            }
        } else {
            auto request = std::make_unique<TDBRequest>();
            request->SetDBAccess(access_);
            // Without a prepared request, the table is selected under its own name with all fields
            // except memo and blob ones, which keeps large values out of the search rows.
            if (!LookupRequestBuilder() || !LookupRequestBuilder()(searchTable_, request.get())) {
                TFromItem *from = request->From().Add();
                from->SetTableName(searchTable_);
                from->SetAlias(searchTable_);
                from->SetUpdates(true);
                for (int i = 0; i < table->GetFieldCount(); ++i) {
                    TFieldProps *f = table->GetField(i);
                    if (f->DataType == dtMemo || f->DataType == dtBlob)
                        continue;
                    TSelectItem *s = request->Select().Add();
                    s->SetText(f->FieldName);
                    s->SetOrigin(searchTable_);
                }
            }
            // Declared after the request, so if something throws before both are released, the
            // cache is destroyed first and does not outlive the request it points to.
            auto cache = std::make_unique<TDBCache>();
            cache->SetName(QStringLiteral("LookupSource") + QString::number(RegisteredSearchSourceCount() + 1));
            cache->SetRequest(request.get());
            lookupdata_cpp::watchSource(cache.get(), searchTable_);
            // The list takes over ownership: the pointers are released only after the append has
            // succeeded, so a failing append still frees both.
            lookupdata_cpp::sources().append({key, cache.get(), request.get()});
            searchSource_ = cache.release();
            request.release();
        }
        // A source tagged 1 is opened as soon as a lookup attaches to it; otherwise opening waits
        // for the first search.
        if (searchSource_->Tag == 1)
            searchSource_->Open();
    }
    // Applied on each call, not just at creation: the source is shared, and another lookup may
    // have left its own packet size in it.
    searchSource_->SetFilterOptions(foCaseInsensitive);
    searchSource_->ParentPacketRecords = false;
    searchSource_->PacketRecords = PacketRecords;
    searchSource_->Options |= CacheOption(coAutoFields) | CacheOption(coAutoFormats) | CacheOption(coAutoDisplay) |
                              CacheOption(coNoCount);
}

// ------------------------------------------------------------- keys, SQL

bool TDBLookupCore::isNumericKey() const
{
    // False also when the metadata or the key field is unknown; the key is then handled as text.
    TTableProps *t = tableProps();
    TFieldProps *f = t ? t->FindField(KeyField()) : nullptr;
    return f && lookupdata_cpp::isNumericType(f->DataType);
}

// Makes the SQL form of a key. A numeric key is parsed and printed again, so " 007 " becomes 7,
// and "12a" raises instead of entering the statement. Other keys are trimmed and turned into a
// literal by SqlStr.
QString TDBLookupCore::keyLiteral(const QString &key) const
{
    const QString k = key.trimmed();
    if (!isNumericKey())
        return SqlStr(k);
    bool ok = false;
    const qint64 n = k.toLongLong(&ok);
    if (!ok)
        RaiseDBKernelError(Name() + QStringLiteral(": the key \"%1\" of %2 is not an integer").arg(k, KeyField()));
    return QString::number(n);
}

// Keys 7 and 12 give "7,12", ready for an "in (...)" condition. No keys give an empty string, so
// callers check for that before building the condition.
QString TDBLookupCore::KeysSqlList(const QStringList &keys) const
{
    QStringList out;
    for (const QString &k : keys)
        out << keyLiteral(k);
    return out.join(QLatin1Char(','));
}

// Gives the SQL that stands for a field in a condition. A select item supplies its expression as
// written or its column qualified by the origin; a field that is not selected is qualified by the
// alias of the main table, or by the search table when there is none.
QString TDBLookupCore::FieldExpression(const QString &field) const
{
    TDBRequest *r = searchSource_ ? searchSource_->Request() : nullptr;
    QString expr;
    if (r)
        if (TSelectItem *s = r->FindSelectItem(field)) {
            if (s->IsExpr)
                expr = s->GetText();
            else
                expr = (s->Origin().isEmpty() ? QString() : SqlName(s->Origin()) + QLatin1Char('.')) +
                       SqlName(s->GetText());
        }
    if (expr.isEmpty())
        expr = (r ? SqlName(r->GetMainTableAlias().isEmpty() ? searchTable_ : r->GetMainTableAlias())
                  : SqlName(searchTable_)) +
               QLatin1Char('.') + SqlName(field);
    TTableProps *t = tableProps();
    TFieldProps *fp = t ? t->FindField(field) : nullptr;
    // Language texts are wrapped last, so the condition compares the text produced by
    // GetLangTextSQL and not the raw stored column.
    if (fp && (fp->DataType == dtLangString || fp->DataType == dtLangMemo) && access_)
        expr = access_->GetLangTextSQL(expr);
    return expr;
}

// ------------------------------------------------------------ resolution

bool TDBLookupCore::accepted() { return !OnAcceptRecord || OnAcceptRecord(searchSource_); }

// Moves the cursor within the rows already loaded and sends no query, so false can also mean that
// the source is closed or the row was not read. Callers then decide whether to ask the server.
bool TDBLookupCore::locateValue(const QString &field, const QString &value)
{
    if (!searchSource_ || !searchSource_->Active() || searchSource_->IsEmpty())
        return false;
    TField *f = searchSource_->FindField(field);
    if (!f)
        return false;
    const bool text = f->DataType() == ftString || f->DataType() == ftWideString || f->DataType() == ftFixedChar;
    // Text is matched without regard to case, in line with the search condition, which puts the
    // typed value in upper case.
    if (text)
        return searchSource_->Locate(field, value, loCaseInsensitive);
    bool ok = false;
    // Other fields are compared as an integer where the value parses as one, so " 15 " finds 15;
    // otherwise the text is passed as it is.
    const qint64 n = value.trimmed().toLongLong(&ok);
    if (ok)
        return searchSource_->Locate(field, n, 0);
    return searchSource_->Locate(field, value, 0);
}

void TDBLookupCore::editBound(TDataSet *ds)
{
    // Acts in the browse state only, so a record already being edited or inserted is not
    // disturbed. An empty data set has nothing to edit and gets a new record.
    if (ds->State() == dsBrowse) {
        if (ds->IsEmpty())
            ds->Append();
        else
            ds->Edit();
    }
}

// With fromCode the typed CodeText is searched and the found keys go to SelectedKeys; without it
// SelectedKeys is the input and the texts are rebuilt. The result is true if at least one value
// was found, so in a multiple selection the unknown codes simply drop out.
bool TDBLookupCore::ResolveCode(bool fromCode, bool useCache)
{
    // Events, writes to the bound field and master lookups can lead back here. The flag turns such
    // a nested call into an immediate false, which also ends a ring of lookups that are each
    // other's masters.
    if (resolving_ || !access_)
        return false;
    // Text that has not changed since the last commit needs no query. Blank text means the user
    // emptied the lookup, so the bound field is cleared as well.
    if (fromCode && (CodeText == CommittedText || CodeText.trimmed().isEmpty())) {
        if (CodeText.trimmed().isEmpty())
            Clear(true);
        return true;
    }
    resolving_ = true;
    const auto endResolving = OnScopeExit([this] { resolving_ = false; });

    if (useCache && !fromCode && !ChooserOpen && UsesDataCache()) {
        QList<TDBLookupRecordData> found;
        for (const QString &k : SelectedKeys) {
            TDBLookupRecordData d;
            d.Key = k;
            // The cache is used for all keys or for none: a single missing key sends the whole
            // selection to the search below.
            if (!LookupDataCache()->Find(this, d))
                break;
            found << d;
        }
        if (found.size() == SelectedKeys.size()) {
            ClearDisplay();
            for (const TDBLookupRecordData &d : found)
                AddSelection(d);
            resolved_ = true;
            return true;
        }
        // ClearDisplay empties SelectedKeys too, and these keys are the input of the search that
        // follows, so they are put back.
        const QStringList keys = SelectedKeys;
        ClearDisplay();
        SelectedKeys = keys;
    }

    PrepareSearchSource(true);
    TDBCache *source = searchSource_;
    TDBRequest *request = source->Request();
    // These conditions belong to the shared request, so the guard disables them again on every way
    // out, exceptions included.
    const QList<TWhereItem *> paramItems = lookupdata_cpp::enableFilledConditions(source);
    const auto disableParamItems = OnScopeExit([paramItems] {
        for (TWhereItem *w : paramItems)
            w->SetEnabled(false);
    });
    // Stored keys are resolved without regard to data subsets, so a row outside the current subset
    // can still be shown. Typed codes keep to the lookup's subset.
    const bool oldIgnore = request->IgnoreDataSubSets;
    if (fromCode)
        request->SetUpdateDataSubSet(dataSubSetCode_);
    else
        request->IgnoreDataSubSets = true;

    // What is searched, and in which field.
    QStringList values;
    QString searchField;
    const bool paramList = Style == lsParamList;
    if (fromCode) {
        if (paramList) {
            // A parameter list is chosen by position: ItemIndex points into ParamKeys. An index
            // out of range leaves the values empty, and nothing is found.
            if (ItemIndex >= 0 && ItemIndex < ParamKeys.size())
                values << ParamKeys[ItemIndex];
            searchField = KeyField();
        } else {
            // A multiple selection is split at commas and blank parts are dropped: "A1, ,B2" gives
            // A1 and B2. This matches the ", " with which AddSelection joins the codes.
            if (Style == lsMultiSelect) {
                for (const QString &v : CodeText.split(QLatin1Char(',')))
                    if (!v.trimmed().isEmpty())
                        values << v.trimmed();
            } else {
                values << CodeText;
            }
            // Several code fields: the typed text is the first one's.
            searchField = CommaTextToList(SearchCodes).value(0).trimmed();
        }
    } else {
        values = SelectedKeys;
        searchField = KeyField();
        if (paramList) {
            Items.clear();
            ParamKeys.clear();
        }
    }
    // Also true for typed text when the first code field is the key itself; such text must then
    // pass the integer check of a numeric key.
    const bool keySearch = searchField.compare(KeyField(), Qt::CaseInsensitive) == 0;
    // Keys are checked before anything is sent.
    const QString keyList = keySearch ? KeysSqlList(values) : QString();

    QString serverCondition;
    if (fromCode && !paramList) {
        QString filter;
        if (OnGetFilter)
            OnGetFilter(this, filter);
        // The client filter hides rows already loaded, while the server condition is added to the
        // query if one has to be sent. Both express the same restriction by the masters.
        BuildDependentFilter(request, filter, serverCondition);
        if (!filter.isEmpty()) {
            source->SetFilterText(filter);
            source->SetFiltered(true);
        }
    }

    // Added disabled, because the source may be opened before the condition has a text.
    TWhereItem *temp = request->Where().Add();
    temp->SetEnabled(false);
    // The condition must not stay in the shared request, where it would narrow the searches of
    // other lookups. Its position is looked up again on leaving instead of being remembered.
    const auto dropTemp = OnScopeExit([request, temp, oldIgnore] {
        const int i = request->Where().IndexOf(temp);
        if (i >= 0)
            request->Where().Delete(i);
        request->IgnoreDataSubSets = oldIgnore;
    });

    // Stored keys are fetched together in advance, so that several keys do not cost a query each.
    // An open source is asked to refresh only when a key is missing and the keys are numeric; a
    // closed one is opened with "key in (7,12)".
    bool keysFetched = false;
    if (!fromCode && !values.isEmpty()) {
        if (source->Active()) {
            bool missing = false;
            for (const QString &k : values)
                missing = missing || !locateValue(searchField, k);
            if (missing && isNumericKey()) {
                source->RefreshRecords(keyList);
                keysFetched = true;
            }
        } else {
            temp->SetText(QStringLiteral("%1 in (%2)").arg(FieldExpression(searchField), keyList));
            temp->SetEnabled(true);
            source->Open();
            temp->SetEnabled(false);
            keysFetched = true;
        }
    }

    const QStringList committedKeys = CommittedKeys;
    bool anyFound = false;
    TField *bound = BoundField();
    for (const QString &value : values) {
        bool found = locateValue(searchField, value) && accepted();
        // A query is needed when the row is not loaded or not accepted, or when the loaded rows
        // were read under a different ExtraWhere. Rows just fetched by key are exempt from the
        // second test.
        if (!found || (!keysFetched && request->LookupSavedWhere != ExtraWhere)) {
            request->LookupSavedWhere = ExtraWhere;
            // For the code a1, a master condition M and an ExtraWhere X, the text grows to
            // "((field = 'A1') and M) and (X)". The brackets keep an "or" inside one part from
            // affecting the others.
            QString cond = QStringLiteral("%1 = %2").arg(FieldExpression(searchField), SqlStr(value.toUpper()));
            if (!serverCondition.isEmpty())
                cond = QStringLiteral("(%1) and %2").arg(cond, serverCondition);
            if (!ExtraWhere.isEmpty())
                cond = QStringLiteral("(%1) and (%2)").arg(cond, ExtraWhere);
            temp->SetText(cond);
            temp->SetEnabled(true);
            source->CloseCache();
            source->Open();
            temp->SetEnabled(false);
            // Marks the shared cache as holding the rows of this search only; PrepareSearchSource
            // closes it when a lookup attaches to it next.
            request->LookupSearchText = cond;
            // A last attempt by key alone, which can bring in a row that the combined condition
            // left out.
            if (source->IsEmpty() && keySearch && isNumericKey())
                source->RefreshRecord(value.trimmed().toInt());
            found = !source->IsEmpty() && locateValue(searchField, value) && accepted();
        }
        chosenRecords_ = source;
        if (!found)
            continue;
        // The old display is cleared at the first hit and not before, so a search that finds
        // nothing leaves it in place. The loop runs over its own list of values, so emptying
        // SelectedKeys here does no harm.
        if (!anyFound)
            ClearDisplay();
        anyFound = true;
        if (bound && !inUpdate_)
            editBound(bound->DataSet());
        // Taken inside the loop because a query for the next value replaces the rows of the
        // source.
        AddRecordDisplay(source);
    }

    // The bound field receives the keys as one text, such as "7,12", and is written only when that
    // differs. inUpdate_ is set meanwhile, so the write can be told apart from a change made by
    // the user.
    if (anyFound && bound) {
        TDataSet *ds = bound->DataSet();
        const QString keysText = SelectedKeys.join(QLatin1Char(','));
        inUpdate_ = true;
        const auto endUpdate = OnScopeExit([this] { inUpdate_ = false; });
        editBound(ds);
        if (bound->AsString() != keysText)
            bound->SetAsString(keysText);
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            ApplyRecord(source);
    } else if (!anyFound) {
        // Nothing was found, so the text and keys return to the last committed state and an
        // unknown code does not stay in the control.
        CodeText = CommittedText;
        SelectedKeys = committedKeys;
    }
    // The new baseline: the test at the start compares the typed text with it, and a later failed
    // search returns to it.
    CommittedText = CodeText;
    CommittedKeys = SelectedKeys;
    // The filter of a typed search stays on the source until stored keys are next resolved, and an
    // open chooser keeps it even then.
    if (!fromCode && !ChooserOpen && source->Filtered()) {
        source->SetFiltered(false);
        source->SetFilterText(QString());
    }
    resolved_ = anyFound;
    return anyFound;
}

// Runs one search and leaves the matching rows in searchSource_ for the caller. With like set, the
// text is a prefix: A1 becomes A1%. The condition is removed on leaving, but the rows stay loaded.
bool TDBLookupCore::SearchByField(const QString &field, const QString &text, bool like)
{
    PrepareSearchSource(true);
    TDBRequest *request = searchSource_->Request();
    TWhereItem *temp = request->Where().Add();
    const auto dropTemp = OnScopeExit([request, temp] {
        const int i = request->Where().IndexOf(temp);
        if (i >= 0)
            request->Where().Delete(i);
    });
    temp->SetText(like ? QStringLiteral("%1 like %2").arg(FieldExpression(field), SqlStr(text + QLatin1Char('%')))
                       : QStringLiteral("%1 = %2").arg(FieldExpression(field), SqlStr(text)));
    searchSource_->CloseCache();
    searchSource_->Open();
    return !searchSource_->IsEmpty();
}

// Fills Items with the code texts and ParamKeys with the keys at the same positions, so that
// ItemIndex selects in both. Without a search source the existing lists are left untouched.
void TDBLookupCore::FillDropDown()
{
    PrepareSearchSource(false);
    if (!searchSource_)
        return;
    TDBCache *source = searchSource_;
    TDBRequest *request = source->Request();
    QString filter, serverCondition;
    if (OnGetFilter)
        OnGetFilter(this, filter);
    BuildDependentFilter(request, filter, serverCondition);
    QString where = ExtraWhere;
    if (!where.isEmpty() && !serverCondition.isEmpty())
        where = QStringLiteral("(%1) and (%2)").arg(where, serverCondition);
    else if (where.isEmpty())
        where = serverCondition;
    // The loaded rows belong to another condition, and closing them also makes the shortcut that
    // follows fail.
    if (where != request->LookupSavedWhere)
        source->CloseCache();
    // The lists are still valid if the source is open, the client filter is the same and there are
    // as many records as items.
    if (source->Active() && filter == dropDownFilter_ && source->RecordCount() == Items.size())
        return;
    request->LookupSavedWhere = where;
    TWhereItem *temp = request->Where().Add();
    const auto dropTemp = OnScopeExit([request, temp] {
        const int i = request->Where().IndexOf(temp);
        if (i >= 0)
            request->Where().Delete(i);
    });
    temp->SetText(where);
    // An empty text must not become an active condition, so it is enabled only when there is
    // something to restrict.
    temp->SetEnabled(!where.isEmpty());
    // The packet size is changed just for this open, since the list needs its rows at once, and is
    // then put back for the other searches.
    const int oldPacket = source->PacketRecords;
    source->PacketRecords = -1;
    source->CloseCache();
    source->Open();
    source->PacketRecords = oldPacket;
    Items.clear();
    ParamKeys.clear();
    dropDownFilter_ = filter;
    source->SetFilterText(filter);
    source->SetFiltered(!filter.isEmpty());
    const QString keyField = KeyField();
    for (source->First(); !source->Eof(); source->Next()) {
        const QString key = source->FieldByName(keyField)->AsString();
        // A request that joins other tables can return a row more than once; the first occurrence
        // of a key is kept.
        if (ParamKeys.contains(key))
            continue;
        const QString text = lookupdata_cpp::joinTexts(source, SearchCodes);
        // Items stays sorted without regard to case: with apple and Pear present, Bolt goes to
        // position 1. The position is worked out before inserting, because the insertion can
        // invalidate the iterator, and it serves both lists.
        const auto at = std::lower_bound(Items.begin(), Items.end(), text, [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        const qsizetype pos = at - Items.begin();
        Items.insert(pos, text);
        ParamKeys.insert(pos, key);
    }
}

// --------------------------------------------------------------- display

TDBLookupRecordData TDBLookupCore::RecordDisplay(TDataSet *dataSet) const
{
    // Reads the current record and changes nothing in the lookup. A missing key field leaves the
    // key empty.
    TDBLookupRecordData d;
    if (TField *k = dataSet->FindField(KeyField()))
        d.Key = k->AsString();
    d.Code = lookupdata_cpp::joinTexts(dataSet, SearchCodes);
    d.Label = lookupdata_cpp::joinTexts(dataSet, LabelFields);
    d.Hint = lookupdata_cpp::joinTexts(dataSet, HintFields);
    return d;
}

void TDBLookupCore::AddRecordDisplay(TDataSet *dataSet)
{
    // A single selection keeps the first record that gave it a code; further hits are ignored
    // instead of being appended.
    if (Style == lsSingleSelect && !CodeText.isEmpty() && !SelectedKeys.isEmpty())
        return;
    const TDBLookupRecordData d = RecordDisplay(dataSet);
    AddSelection(d);
    // Tested after AddSelection because UsesDataCache requires a selected key, and for the first
    // record there is none until then.
    if (UsesDataCache())
        LookupDataCache()->Add(this, d);
    if (OnFindRecord)
        OnFindRecord(dataSet);
    // Held back while the lookup itself is writing to the bound record.
    if (OnSetRecord && !inUpdate_)
        OnSetRecord(this, dataSet);
}

// Appends one record to the display: codes A1 and B2 give "A1, B2", and labels are joined
// likewise, while hints go on separate lines. OnDisplayChanged fires once per record.
void TDBLookupCore::AddSelection(const TDBLookupRecordData &data)
{
    SelectedKeys << data.Key;
    CodeText = CodeText.isEmpty() ? data.Code : CodeText + QStringLiteral(", ") + data.Code;
    LabelText = LabelText.isEmpty() ? data.Label : LabelText + QStringLiteral(", ") + data.Label;
    // The label replaces an empty hint in a multiple selection or when HintFromLabel is set.
    const QString hint =
        data.Hint.isEmpty() && (Style == lsMultiSelect || HintFromLabel) ? data.Label : data.Hint;
    if (!hint.isEmpty())
        CodeHint = CodeHint.isEmpty() ? hint : CodeHint + QLatin1Char('\n') + hint;
    if (OnDisplayChanged)
        OnDisplayChanged(this);
}

// CommittedText and CommittedKeys are left alone, so that ResolveCode can still return to them.
void TDBLookupCore::ClearDisplay()
{
    CodeText.clear();
    LabelText.clear();
    CodeHint.clear();
    SelectedKeys.clear();
    if (OnDisplayChanged)
        OnDisplayChanged(this);
}

void TDBLookupCore::Clear(bool withField)
{
    if (withField)
        ClearField();
    ClearDisplay();
    // Without this, typing the former code again would count as unchanged text and no search would
    // be made.
    CommittedText.clear();
    CommittedKeys.clear();
}

// ------------------------------------------------------- the bound record

void TDBLookupCore::ClearField()
{
    TField *f = BoundField();
    if (!f)
        return;
    TDataSet *ds = f->DataSet();
    // A field that is already null is left alone, so clearing it does not put the record into the
    // edit state.
    if (ds->IsEmpty() || f->IsNull())
        return;
    inUpdate_ = true;
    const auto endUpdate = OnScopeExit([this] { inUpdate_ = false; });
    if (ds->State() == dsBrowse)
        ds->Edit();
    f->Clear();
    ItemIndex = -1;
    CommittedText.clear();
    CommittedKeys.clear();
}

// Writes the selection to the bound record and copies values of the search row into the linked
// fields; a null argument clears them instead. The argument only tells the two cases apart: values
// are read from searchSource_, which must stand on the chosen row.
void TDBLookupCore::ApplyRecord(TDataSet *chosen)
{
    TField *bound = BoundField();
    if (!bound || !searchSource_)
        return;
    if (chosen) {
        const QString keysText = SelectedKeys.join(QLatin1Char(','));
        if (bound->AsString() != keysText) {
            inUpdate_ = true;
            const auto endUpdate = OnScopeExit([this] { inUpdate_ = false; });
            editBound(bound->DataSet());
            bound->SetAsString(keysText);
        }
    } else {
        ClearField();
    }
    // Finding linked fields needs the metadata of a TDBCache, so another kind of data set gets the
    // key only. A multiple selection has no single row to copy from.
    auto *target = qobject_cast<TDBCache *>(bound->DataSet());
    if (Style != lsMultiSelect && target) {
        TFieldProps *dataFieldProps = target->FindFieldProps(DataField);
        TDBRequest *targetRequest = target->Request();
        for (int i = 0; i < searchSource_->FieldCount(); ++i) {
            TField *sf = searchSource_->Fields()[i];
            TFieldProps *sp = searchSource_->FindFieldProps(sf->FieldName());
            if (!sp || sf->FieldName().compare(KeyField(), Qt::CaseInsensitive) == 0)
                continue;
            TField *match = nullptr;
            TFieldProps *matchProps = nullptr;
            for (int j = 0; j < target->GetFieldPropsCount(); ++j) {
                TFieldProps *bp = target->GetFieldPropsAt(j);
                const QString name = target->GetFieldPropsName(j);
                TField *bf = target->FindField(name);
                if (!bp || !bf || bf->Calculated() || bf == bound)
                    continue;
                bool matches = false;
                // The same table field on both sides: it is filled when it is not the bound
                // table's own column and the request links it to the data field, as with a joined
                // name shown beside a reference.
                if (SameFieldProps(sp, bp)) {
                    matches = !target->IsOwnTableField(bp, name) && targetRequest && dataFieldProps &&
                              targetRequest->IsFieldLinkedTo(name, dataFieldProps);
                    // When clearing, an unlinked field with the same properties ends the search
                    // for this source field.
                    if (!matches && !chosen)
                        break;
                } else {
                    // A different field that refers to the same thing is filled only on request
                    // and only with a chosen row. It may hold a value of its own, so clearing does
                    // not touch it, and audit fields are excluded.
                    matches = HasOption(loCopyCascadeRefs) && chosen && bp->AuditKind == 0 &&
                              !IsKernelAuditField(bp->FieldName) && access_ && access_->AreFieldsLinked(sp, bp);
                }
                if (matches && LookupCascadeFieldFilter() && !LookupCascadeFieldFilter()(target, bp))
                    matches = false;
                if (matches) {
                    match = bf;
                    matchProps = bp;
                    break;
                }
            }
            if (!match)
                continue;
            Q_UNUSED(matchProps);
            inUpdate_ = true;
            const auto endUpdate = OnScopeExit([this] { inUpdate_ = false; });
            editBound(target);
            if (chosen) {
                if (match->DataType() == ftBoolean)
                    match->SetAsBoolean(sf->AsBoolean());
                else
                    match->SetValue(sf->Value());
            } else if (!match->IsNull()) {
                match->Clear();
            }
        }
    }
    // Fires last, so the handler sees the key and the linked fields already in their new state.
    if (OnDataChange)
        OnDataChange(this, bound);
}

void TDBLookupCore::SetMaster(TDataSet *chosen)
{
    TField *bound = BoundField();
    // A bound lookup passes on a new master only while its record is being edited or inserted;
    // mere browsing must not clear the dependents. An unbound lookup has no such test.
    if (bound && bound->DataSet()->State() != dsEdit && bound->DataSet()->State() != dsInsert)
        return;
    if (OnSetMaster)
        OnSetMaster(chosen);
    if (OnMasterChanged)
        OnMasterChanged(this, chosen);
    // The dependents were chosen under the former master, so their values no longer need to fit. A
    // null argument leaves them as they are.
    if (chosen)
        ClearDependents();
}

// ------------------------------------------------ master and dependents

void TDBLookupCore::CollectLinkedLookups()
{
    // The links are gathered once and kept until dropSearchSource. If the owner, the access or the
    // metadata is missing, the flag stays false and a later call tries again.
    if (linksCollected_ || !LookupOwner || !access_)
        return;
    TTableProps *table = tableProps();
    if (!table)
        return;
    linksCollected_ = true;
    const QList<TDBLookupCore *> others = LookupOwner->findChildren<TDBLookupCore *>();
    auto allowed = [this](TDBLookupCore *child, TLinkInfo *link) {
        if (link->IsAuto)
            return false;
        if (link->IsChildLink) {
            bool allow = true;
            if (OnValidateChildLookupFilter)
                OnValidateChildLookupFilter(this, child, allow);
            if (!allow)
                return false;
            if (LookupChildFilterValidator() && !LookupChildFilterValidator()(child, link))
                return false;
        }
        return true;
    };
    for (TDBLookupCore *other : others) {
        if (other == this || other->SearchTable().compare(searchTable_, Qt::CaseInsensitive) == 0)
            continue;
        // When this lookup has a data source, only lookups on the same one are linked, since
        // others edit a different record.
        if (dataSource_ && other->DataSource() != dataSource_)
            continue;
        // The option is read from the lookup that would be filtered: from the other one when it is
        // the dependent, and from this one when the other is its master.
        if (other->HasOption(loMasterFilter))
            for (TLinkInfo *link : table->ChildLinks.Items())
                if (link->Parent.compare(searchTable_, Qt::CaseInsensitive) == 0 &&
                    link->Child.compare(other->SearchTable(), Qt::CaseInsensitive) == 0 && allowed(other, link))
                    dependents_.append({other, link});
        if (HasOption(loMasterFilter))
            for (TLinkInfo *link : table->ParentLinks.Items())
                if (link->Child.compare(searchTable_, Qt::CaseInsensitive) == 0 &&
                    link->Parent.compare(other->SearchTable(), Qt::CaseInsensitive) == 0 &&
                    !IsKernelAuditField(link->RefFields) && allowed(this, link))
                    masters_.append({other, link});
    }
}

// Adds one restriction per master with a selection. The filter is for rows already loaded and
// extends what the caller passes in; where is for the query and is assigned only if a master
// contributes.
void TDBLookupCore::BuildDependentFilter(TDBRequest *request, QString &filter, QString &where)
{
    CollectLinkedLookups();
    QStringList clientParts, serverParts;
    for (const TLinkedLookup &m : masters_) {
        TDBLookupCore *master = m.Lookup;
        if (!master)
            continue;
        if (!master->SearchSource())
            return;
        // The master may hold typed text that has not been resolved yet, so its keys are brought
        // up to date first. A master with no keys does not restrict anything.
        master->ResolveCode(true, false);
        if (master->SelectedKeys.isEmpty())
            continue;
        if (!master->SearchSource()->Active())
            master->SearchSource()->Open();
        const QString linkField = m.Link->RefFields.section(QLatin1Char(','), 0, 0).trimmed();
        QString clientField;
        if (searchSource_) {
            // A closed search source has the fields its request selects.
            TDBRequest *own = searchSource_->Request();
            auto has = [&](const QString &name) {
                return searchSource_->Active() ? searchSource_->FindField(name) != nullptr
                                               : own && own->FindSelectItem(name) != nullptr;
            };
            // The source may show the link field under another name, so it is looked up by origin
            // first and then by its own name. If neither is present, the client part is left out
            // and the server condition alone restricts the rows.
            clientField = searchSource_->FindFieldByOrigin(linkField);
            if (clientField.isEmpty() && has(linkField))
                clientField = linkField;
            if (!clientField.isEmpty() && !has(clientField))
                clientField.clear();
        }
        QString serverExpr;
        if (request && request->FindSelectItem(linkField))
            serverExpr = FieldExpression(linkField);
        else
            serverExpr = SqlName(request && !request->GetMainTableAlias().isEmpty() ? request->GetMainTableAlias()
                                                                                    : searchTable_) +
                         QLatin1Char('.') + SqlName(linkField);
        bool inclusive = true;
        if (OnGetDependentMode)
            OnGetDependentMode(master, inclusive);
        // Keys 7 and 9 give "F = 7 or F = 9" when inclusive, and "F <> 7 and F <> 9" when the
        // master's rows are to be excluded; "or" with "<>" would let every value through.
        const QString connector = inclusive ? QStringLiteral(" or ") : QStringLiteral(" and ");
        const QString compare = inclusive ? QStringLiteral(" = ") : QStringLiteral(" <> ");
        QStringList client, server;
        for (const QString &k : master->SelectedKeys) {
            const QString literal = master->keyLiteral(k);
            client << clientField + compare + literal;
            server << serverExpr + compare + literal;
        }
        QString clientPart = client.join(connector), serverPart = server.join(connector);
        if (!LookupNullMasterFilter() || LookupNullMasterFilter()(master->SearchTable(), this)) {
            // The two texts differ because the cache filter writes the null test as "= NULL",
            // while SQL needs "is NULL".
            clientPart = QStringLiteral("(%1) or %2 = NULL").arg(clientPart, clientField);
            serverPart = QStringLiteral("(%1) or %2 is NULL").arg(serverPart, serverExpr);
        }
        if (!clientField.isEmpty())
            clientParts << QLatin1Char('(') + clientPart + QLatin1Char(')');
        serverParts << QLatin1Char('(') + serverPart + QLatin1Char(')');
    }
    // Several masters must all be satisfied; each part is already in brackets, so its inner "or"
    // stays contained.
    const QString client = clientParts.join(QStringLiteral(" and "));
    if (!client.isEmpty())
        filter = filter.isEmpty() ? client : QStringLiteral("(%1) and %2").arg(filter, client);
    if (!serverParts.isEmpty())
        where = serverParts.join(QStringLiteral(" and "));
}

// Clears the text, keys and bound field of each dependent lookup. Clear does not itself go on to
// the dependents of those lookups.
void TDBLookupCore::ClearDependents()
{
    CollectLinkedLookups();
    for (const TLinkedLookup &d : dependents_)
        if (d.Lookup)
            d.Lookup->Clear(true);
}
