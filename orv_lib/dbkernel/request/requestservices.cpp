/*
 * Traces the fields of a request's result back to their FROM items, tables and source rows, and
 * decides from that which of them may be edited. FromItemOfField is the base: it resolves a result
 * name through the select list, then through FieldMap, and the extension, ownership and link
 * checks build on its answer. IsEditableField combines them: ownership first, then the extension's
 * key and link fields, then whether the current row has extension values. FindFieldSourceRow goes
 * further and builds a where clause from cache fields that hold the key. The remaining code keeps
 * static settings for sorting and node switching, and wraps new requests for shared ownership.
 */
#include "orv_lib/dbkernel/request/requestservices.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/trace/baselog.h"
#include "orv_lib/platform/rtl/sysutils.h"

namespace requestservices_cpp {

// The FROM items joined to item, in section order.
QList<TFromItem *> childrenOf(const TDBRequest *request, const TFromItem *item)
{
    // Direct children only. A null item yields the roots, whose Master is null.
    QList<TFromItem *> r;
    for (int i = 0; i < request->From().Count(); ++i)
        if (request->From().GetItem(i)->Master == item)
            r << request->From().GetItem(i);
    return r;
}

// Compares addresses and never dereferences object, so it can be asked about a pointer to an item
// that has already been deleted.
bool isFromItemOf(const TDBRequest *request, const TObject *object)
{
    for (int i = 0; i < request->From().Count(); ++i)
        if (request->From().GetItem(i) == object)
            return true;
    return false;
}

// Null when the item, its request or the request's access is missing, so callers need a single
// test.
TTableProps *tableOf(const TFromItem *item)
{
    const TDBRequest *r = item ? item->Request() : nullptr;
    return r && r->DBAccess() ? r->DBAccess()->FindTableProps(item->TableName()) : nullptr;
}

// The name on the table's side, not the alias: "T.Id as Code" gives Id. That makes it comparable
// with KeyFields and RefFields.
QString resultName(const TSelectItem *s) { return s->IsExpr ? s->ExprName : s->GetText(); }

} // namespace requestservices_cpp

TFromItem *FromItemOfField(const TDBRequest *request, const QString &fieldName)
{
    if (!request)
        return nullptr;
    // The select list has priority. Once an item is found, its answer is final: one with neither a
    // FROM item nor an origin gives null without a look at FieldMap.
    if (TSelectItem *s = request->FindSelectItem(fieldName)) {
        if (s->FromItem)
            return s->FromItem;
        return s->Origin().isEmpty() ? nullptr : request->FindFromItem(s->Origin());
    }
    // Fields without a select item under their name, such as those a "*" brings in, are found in
    // FieldMap, whose objects are the FROM items.
    const int i = request->FieldMap.IndexOfName(fieldName);
    if (i < 0)
        return nullptr;
    TObject *o = request->FieldMap.Objects(i);
    // Rows of FROM items deleted since the cache was prepared are stale.
    return requestservices_cpp::isFromItemOf(request, o) ? static_cast<TFromItem *>(o) : nullptr;
}

// Runs from the end so that deleting an entry does not shift those still to be visited. A null
// item keeps just the names that lead to no FROM item.
void KeepFieldsOfItem(const TDBRequest *request, const TFromItem *item, TStrings &names)
{
    for (int i = names.Count() - 1; i >= 0; --i)
        if (FromItemOfField(request, names.Get(i)) != item)
            names.Delete(i);
}

void KeepFieldsOfItem(const TDBRequest *request, const TFromItem *item, QStringList &names)
{
    for (qsizetype i = names.size() - 1; i >= 0; --i)
        if (FromItemOfField(request, names[i]) != item)
            names.removeAt(i);
}

// An extension pair is two FROM items joined over a tlkBase link. True means that a partner was
// found; the key and link fields in info may still be empty, so callers must allow for that.
bool GetExtensionInfo(const TFromItem *item, TTableExtensionInfo &info)
{
    using namespace requestservices_cpp;
    // Cleared first, so that nothing from an earlier call survives a false result.
    info = TTableExtensionInfo();
    if (!item || !item->Request())
        return false;
    const TDBRequest *request = item->Request();
    if (item->IsChild) {
        // An IsChild item is the joined side itself, so its partner is its master and the link is
        // its own.
        if (!item->Link || item->Link->Kind != tlkBase || !item->Master)
            return false;
        info.Partner = item->Master;
        info.LinkField = item->Link->RefFields;
    } else {
        // Seen from the other side, the partner is the first item joined over a base link that is
        // not itself IsChild; further ones are ignored.
        for (TFromItem *c : childrenOf(request, item)) {
            if (!c->IsChild && c->Link && c->Link->Kind == tlkBase) {
                info.Partner = c;
                info.LinkField = c->Link->RefFields;
                break;
            }
        }
        if (!info.Partner)
            return false;
    }
    if (TTableProps *t = tableOf(item))
        info.KeyFields = t->KeyFields;
    // With neither name known there is nothing to look up in the cache, yet the pair itself is
    // valid.
    if (info.KeyFields.isEmpty() && info.LinkField.isEmpty())
        return true;
    QList<TSelectItem *> supplied;
    bool star = false;
    for (int i = 0; i < request->Select().Count(); ++i) {
        TSelectItem *s = request->Select().GetItem(i);
        // An item belongs here if either its result name or its bound FROM item leads to the
        // wanted one.
        if (FromItemOfField(request, s->GetFieldName()) != item && s->FromItem != item)
            continue;
        supplied << s;
        star = star || s->GetText().trimmed() == QLatin1String("*");
    }
    // A star hides the single columns, so they are read from FieldMap, where each row is cache
    // name=table field. For key Id, the row "Id_1=Id" sets KeyCacheField to Id_1.
    if (star) {
        const TStringList &map = request->FieldMap;
        for (int i = 0; i < map.Count(); ++i) {
            if (map.Objects(i) != item)
                continue;
            const QString tableField = map.ValueFromIndex(i);
            if (tableField == info.KeyFields)
                info.KeyCacheField = map.Names(i);
            if (tableField == info.LinkField)
                info.LinkCacheField = map.Names(i);
        }
        return true;
    }
    // Without a star the select items suffice: "E.Id as ExtId" with key Id sets KeyCacheField to
    // ExtId. The last match wins.
    for (TSelectItem *s : supplied) {
        if (SameDbName(resultName(s), info.KeyFields))
            info.KeyCacheField = s->GetFieldName();
        if (SameDbName(resultName(s), info.LinkField))
            info.LinkCacheField = s->GetFieldName();
    }
    return true;
}

// Tells whether the cache's current values hold any content of the extension. Its key, link and
// audit fields are skipped, so a row with nothing else counts as empty.
bool ExtensionHasValues(TDBCache *cache, const TFromItem *item)
{
    TTableExtensionInfo info;
    if (!cache || !GetExtensionInfo(item, info))
        return false;
    for (int i = 0; i < cache->Fields().Count(); ++i) {
        TField *f = cache->Fields()[i];
        TFieldProps *p = cache->FindFieldProps(f->FieldName());
        if (!p || !cache->IsOwnTableField(p, f->FieldName()) || GetAuditFieldKind(p->FieldName) != 0 ||
            FromItemOfField(cache->Request(), f->FieldName()) != item || p->FieldName == info.KeyFields ||
            p->FieldName == info.LinkField)
            continue;
        // A boolean counts only when true, so false is the same as not filled in. Other types
        // count as soon as their text is not empty.
        if (f->DataType() == ftBoolean) {
            if (!f->IsNull() && f->AsBoolean())
                return true;
        } else if (!f->IsNull() && !f->AsString().isEmpty()) {
            return true;
        }
    }
    return false;
}

// Looks for the field's table among the joins above and below the FROM item that supplies
// fieldName. Items on side branches, reachable only by going up and down again, are not
// considered.
bool TDBRequest::IsFieldLinkedTo(const QString &fieldName, const TFieldProps *props) const
{
    using namespace requestservices_cpp;
    TFromItem *p = FromItemOfField(this, fieldName);
    if (!p || !props)
        return false;
    // A join without explicit fields falls back to the wanted name itself, so for it the table
    // name alone decides.
    auto linkFields = [&](const TFromItem *item) {
        return item->MasterFields().isEmpty() ? props->FieldName : item->MasterFields();
    };
    // The join fields belong to the lower item of each pair, so the walk keeps that one and
    // compares the table of its master.
    for (const TFromItem *below = p; below->Master; below = below->Master)
        if (SameDbName(below->Master->TableName(), props->TableName) && SameDbName(linkFields(below), props->FieldName))
            return true;
    QList<TFromItem *> stack = childrenOf(this, p);
    while (!stack.isEmpty()) {
        TFromItem *c = stack.takeFirst();
        if (SameDbName(c->TableName(), props->TableName) && SameDbName(linkFields(c), props->FieldName))
            return true;
        // Putting the children in front makes the walk depth-first: with children A and B,
        // everything below A is visited before B.
        stack = childrenOf(this, c) + stack;
    }
    return false;
}

bool TDBRequest::HasCurrencyConversion() const
{
    for (int i = 0; i < Select().Count(); ++i)
        if (Select().GetItem(i)->ConvertCurrency)
            return true;
    return false;
}

namespace requestservices_cpp {

// The cache fields bound to the columns of keys in table; false unless
// every key column has one.
bool findKeyFields(TDBCache *cache, TTableProps *table, const QStringList &keys, QStringList &cacheNames)
{
    // On success cacheNames runs parallel to keys, one cache field per key column. On failure it
    // may be partly filled and must not be used.
    cacheNames.clear();
    if (!table || keys.isEmpty())
        return false;
    for (const QString &key : keys) {
        TFieldProps *kp = table->FindField(key);
        if (!kp)
            return false;
        QString found;
        // The comparison is by field properties, not by name, so a key column shown under an alias
        // is found too.
        for (int i = 0; i < cache->GetFieldPropsCount() && found.isEmpty(); ++i)
            if (SameFieldProps(cache->GetFieldPropsAt(i), kp))
                found = cache->GetFieldPropsName(i);
        if (found.isEmpty())
            return false;
        cacheNames << found;
    }
    return true;
}

} // namespace requestservices_cpp

// Finds the table and column behind a cache field, and a condition that picks its row by values in
// the cache. False means that the row cannot be identified; table and column may have been set by
// then.
bool FindFieldSourceRow(TDBCache *cache, const QString &fieldName, QString &table, QString &where, QString &column)
{
    using namespace requestservices_cpp;
    TFieldProps *props = cache ? cache->FindFieldProps(fieldName) : nullptr;
    TDBRequest *request = cache ? cache->Request() : nullptr;
    if (!props || !request || !request->DBAccess())
        return false;
    TDBAccess *access = request->DBAccess();
    QString origTable;
    // A field with an Origin comes from that table, while TableName is the one it was shown
    // through. The latter is kept for the search over links further down.
    if (!props->Origin.isEmpty()) {
        table = props->Origin;
        origTable = props->TableName;
    } else {
        table = props->TableName;
    }
    column = props->NativeName.isEmpty() ? props->FieldName : props->NativeName;
    TTableProps *tableProps = access->FindTableProps(table);
    if (!tableProps)
        return false;
    // The table's own key is tried first; links are consulted only if the cache lacks part of it.
    QStringList keys = SplitNameList(tableProps->KeyFields);
    QStringList cacheNames;
    bool found = findKeyFields(cache, tableProps, keys, cacheNames);
    auto tryLink = [&](const TLinkInfo *link, const QString &childTable) {
        // Does nothing once a match exists, so the first usable link wins. Links that do not lead
        // to the field's table are passed over.
        if (found || !link || !SameDbName(link->Parent, table))
            return;
        const QStringList refs = SplitNameList(link->RefFields);
        if (findKeyFields(cache, access->FindTableProps(childTable), refs, cacheNames)) {
            keys = refs;
            found = true;
        }
    };
    if (!found) {
        if (TFromItem *item = FromItemOfField(request, fieldName)) {
            // The item's own join comes before the joins of the items below it.
            if (item->Link)
                tryLink(item->Link, item->Link->Child);
            for (TFromItem *c : childrenOf(request, item))
                if (c->Link)
                    tryLink(c->Link, c->Link->Child);
        }
    }
    // Last resort, two links away: from origTable to a table P that it refers to, then from P to
    // the field's table. It helps if the cache shows P's referring columns.
    if (!found && !origTable.isEmpty() && access->LinksSet) {
        for (TLinkInfo *toOrig : access->LinksSet->ByChild(origTable)) {
            for (TLinkInfo *ref : access->LinksSet->ByChild(toOrig->Parent))
                tryLink(ref, toOrig->Parent);
            if (found)
                break;
        }
    }
    if (!found)
        return false;
    QStringList conds;
    // Names and markers pair up by index; a key of A and B gives two conditions joined by "and".
    // The markers carry cache field names, from which the values are to be taken.
    for (int i = 0; i < keys.size(); ++i)
        conds << SqlName(keys[i]) + QLatin1Char('=') + SqlParamMarker(cacheNames[i]);
    where = QStringLiteral("where ") + conds.join(QStringLiteral(" and "));
    return true;
}

// An override in the request wins over the field's metadata, and -1 means that neither says
// anything.
int GetFieldProtectionCategories(TDBCache *cache, const QString &fieldName)
{
    if (!cache)
        return -1;
    int result = -1;
    if (TDBRequest *r = cache->Request()) {
        bool ok = false;
        // Missing or non-numeric text leaves ok false, so such an override is ignored and the
        // metadata decides. An override of -1 has the same effect.
        const int v = r->ProtectionOverrides.Values(fieldName).trimmed().toInt(&ok);
        if (ok)
            result = v;
    }
    if (result == -1)
        if (TFieldProps *p = cache->FindFieldProps(fieldName))
            result = int(p->ProtectedDataCategories);
    return result;
}

// Goes by the select item's origin and text. A name that is not in the select list is looked up in
// the table of the first FROM item; FieldMap is not consulted.
TFieldProps *GetResultFieldProps(const TDBRequest *request, const QString &fieldName)
{
    if (!request || !request->DBAccess())
        return nullptr;
    TFromItem *from = nullptr;
    QString name = fieldName;
    if (TSelectItem *s = request->FindSelectItem(fieldName)) {
        from = request->FindFromItem(s->Origin());
        name = s->GetText();
    } else if (request->From().Count() > 0) {
        from = request->From().GetItem(0);
    }
    TTableProps *t = from ? request->DBAccess()->FindTableProps(from->TableName()) : nullptr;
    return t ? t->FindField(name) : nullptr;
}

void FireAfterReloadRecord(TDBCache *cache)
{
    if (cache && cache->OnAfterReloadRecord)
        cache->OnAfterReloadRecord(cache);
}

namespace requestservices_cpp {
// A function-local static is initialised on first use, so the default of 60 holds even before
// SetNodeSwitchIntervals is called.
double &secondInterval()
{
    static double seconds = 60;
    return seconds;
}
} // namespace requestservices_cpp

// Negative arguments restore the defaults of 10 and 60; zero is kept as given. Both values are
// shared by all requests.
void SetNodeSwitchIntervals(int switchBack, int second)
{
    TDBRequest::SwitchBackDelaySeconds() = switchBack < 0 ? 10 : switchBack;
    requestservices_cpp::secondInterval() = second < 0 ? 60 : second;
}

double NodeSecondSwitchInterval() { return requestservices_cpp::secondInterval(); }

// ------------------------------------------------------------ cache side

void TDBCache::SetSortMode(int mode)
{
    // Once locked, a new mode is dropped silently and the old one stays.
    if (!SortModeLocked)
        sortMode_ = mode;
}

// Mode 2 forces client sorting and mode 1 rules it out; other modes follow the shared default.
bool TDBCache::IsClientSort() const
{
    if (sortMode_ == 2)
        return true;
    if (sortMode_ == 1)
        return false;
    return ClientSortDefault();
}

// Returns a reference so that the default can be assigned. A change reaches caches without a
// forced mode at their next IsClientSort call.
bool &TDBCache::ClientSortDefault()
{
    static bool value = false;
    return value;
}

bool TDBCache::IsOwnTableField(const TFieldProps *props, const QString &fieldName) const
{
    if (!props)
        return false;
    const TDBRequest *r = Request();
    // With several select items, the FROM item decides: its fields are own if it takes updates or
    // is an extension.
    if (r && r->Select().Count() > 1) {
        const TFromItem *item = FromItemOfField(r, fieldName);
        return item && (item->Updates() || item->IsExtension);
    }
    if (!TableProps)
        return false;
    // For a table with a BaseTable, such as a view made by CreateView, only the columns
    // originating in that base table count as own.
    if (!TableProps->BaseTable.isEmpty())
        return SameDbName(props->Origin, TableProps->BaseTable);
    // Compares pointers: the properties must be the very object that the cache's table holds under
    // this name.
    return props == TableProps->FindField(fieldName);
}

bool TDBCache::IsOwnTableField(const QString &fieldName) const
{
    return IsOwnTableField(FindFieldProps(fieldName), fieldName);
}

// The answer for an extension field depends on the current values, so it can change from row to
// row and should not be kept.
bool TDBCache::IsEditableField(const QString &fieldName)
{
    using namespace requestservices_cpp;
    if (!IsOwnTableField(fieldName))
        return false;
    TDBRequest *r = Request();
    if (!r || !r->HasExtensions)
        return true;
    TFromItem *item = FromItemOfField(r, fieldName);
    if (!item || !item->IsExtension)
        return true;
    TTableExtensionInfo info;
    if (!GetExtensionInfo(item, info))
        return false;
    QString name;
    // Translates the cache name to the table's column name, since KeyFields and LinkField are
    // table names. An aliased key would otherwise pass the check below.
    if (TSelectItem *s = r->FindSelectItem(fieldName))
        name = resultName(s);
    else if (const int i = r->FieldMap.IndexOfName(fieldName); i >= 0)
        name = r->FieldMap.ValueFromIndex(i);
    else
        name = fieldName;
    // Key and link fields tie the extension to its partner, so they are never editable here.
    if (SameDbName(name, info.KeyFields) || SameDbName(name, info.LinkField))
        return false;
    return ExtensionHasValues(this, item);
}

// -------------------------------------------------------------- factory

TOrvAutoDestroyDBRequest::TOrvAutoDestroyDBRequest(TDBRequest *owned) : TOrvAutoDestroyObject(owned) {}

// Adds one interface and leaves the others to the base class.
bool TOrvAutoDestroyDBRequest::Supports(const TIID &iid) const
{
    return iid == IAutoDestroyDBRequest::IID || TOrvAutoDestroyObject::Supports(iid);
}

// The cast relies on the constructor, which accepts nothing but a TDBRequest.
TDBRequest *TOrvAutoDestroyDBRequest::Request() const { return static_cast<TDBRequest *>(GetObject()); }

std::shared_ptr<IAutoDestroyDBRequest> TOrvRequestHelper::CreateAutoDBRequest(TDBAccess *access)
{
    // The bare pointer goes straight to the wrapper; callers hold the shared pointer and reach the
    // request through Request().
    auto *request = new TDBRequest(nullptr);
    request->SetDBAccess(access);
    return std::make_shared<TOrvAutoDestroyDBRequest>(request);
}
