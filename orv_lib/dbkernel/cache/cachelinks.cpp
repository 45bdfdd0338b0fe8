/*
 * Connects caches with one another and with the active filters, using the request's SQL parts and
 * the table metadata. For master and detail, OpenLink makes sure the detail's request has a
 * parameter for each master key field, adding a condition where one is lacking, then copies the
 * key values in and closes the detail if they changed. The field helpers supply the SQL for such
 * conditions. The filter functions register a cache's key, reference and date fields under
 * table.field names, take them out again, and find the table behind a field for its display text.
 */
#include "orv_lib/dbkernel/cache/cachelinks.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/sysutils.h"

namespace cachelinks_cpp {

// "<owner>.<field>" with the owner being the FROM item's alias, else its
// table (both as the request's SQL has them); the field name goes in
// through the identifier helper.
QString qualified(const TFromItem *from, const QString &fieldName)
{
    const QString owner = from->Alias().isEmpty() ? from->TableName() : from->Alias();
    return owner + QLatin1Char('.') + SqlName(fieldName);
}

// The FROM item whose table is the main table (ignoring case), else the
// first; nil without FROM items.
TFromItem *mainFromItem(const TDBRequest *request, bool fromFirst)
{
    if (request->From().Count() == 0)
        return nullptr;
    // With fromFirst the main table is not consulted and the first item is taken. Otherwise the
    // first item is just the fallback when no item carries the main table's name.
    if (!fromFirst) {
        const QString main = request->GetMainTableName();
        for (int i = 0; i < request->From().Count(); ++i)
            if (SameDbName(request->From().GetItem(i)->TableName(), main))
                return request->From().GetItem(i);
    }
    return request->From().GetItem(0);
}

TDBAccess *accessOf(const TDBRequest *request) { return request ? request->DBAccess() : nullptr; }

} // namespace cachelinks_cpp

// ------------------------------------------------------ request field helpers

QString GetRequestFieldSQL(TDBRequest *request, const QString &fieldName)
{
    using namespace cachelinks_cpp;
    if (!request)
        return SqlName(fieldName);
    // A selected field is written as the request itself has it, an expression with its macros
    // expanded when an access object is there. Just a field that is not selected is assumed to
    // belong to the main table: CITY_ID with main table CLIENTS, alias C, gives C.CITY_ID.
    if (TSelectItem *s = request->FindSelectItem(fieldName)) {
        if (s->IsExpr) {
            TDBAccess *access = accessOf(request);
            return access ? access->Macros.Expand(s->GetText()) : s->GetText();
        }
        return s->Origin().isEmpty() ? s->GetText() : s->Origin() + QLatin1Char('.') + s->GetText();
    }
    if (TFromItem *f = mainFromItem(request, false))
        return qualified(f, fieldName);
    return SqlName(fieldName);
}

QString GetRequestFieldSQLLang(TDBRequest *request, const QString &fieldName)
{
    using namespace cachelinks_cpp;
    if (!request)
        return fieldName;
    QString result;
    QString metaTable, metaField = fieldName;
    TSelectItem *s = request->FindSelectItem(fieldName);
    // Collects two things: the SQL text to return and the table and field under which the metadata
    // is looked up. An expression is represented by its alias if it has one, and its metadata
    // field stays the name asked for.
    if (s) {
        if (s->IsExpr) {
            result = s->Alias().isEmpty() ? s->GetText() : s->Alias();
        } else {
            result = s->Origin().isEmpty() ? s->GetText() : s->Origin() + QLatin1Char('.') + s->GetText();
            metaField = s->GetText();
        }
        if (!s->Origin().isEmpty())
            if (TFromItem *f = request->FindFromItem(s->Origin()))
                metaTable = f->TableName();
    } else if (TFromItem *f = mainFromItem(request, true)) {
        result = qualified(f, fieldName);
    } else {
        result = SqlName(fieldName);
    }
    // Without a known origin the first FROM table is taken as the field's home, the same item the
    // unselected case above uses.
    if (metaTable.isEmpty() && request->From().Count() > 0)
        metaTable = request->From().GetItem(0)->TableName();
    TDBAccess *access = accessOf(request);
    if (!access || metaTable.isEmpty())
        return result;
    // Just a field described as a language string or memo is wrapped by the access object. Any gap
    // in the metadata leaves the plain text as the result.
    if (TTableProps *t = access->FindTableProps(metaTable))
        if (TFieldProps *p = t->FindField(metaField))
            if (p->DataType == dtLangString || p->DataType == dtLangMemo)
                return access->GetLangTextSQL(result);
    return result;
}

int ParseEmbeddedRequestID(const QString &name)
{
    static const QString prefix = QStringLiteral("EMB_DBREQ");
    if (!name.startsWith(prefix))
        return 0;
    // The whole rest must be a number: "EMB_DBREQ15" gives 15, while "EMB_DBREQ" and "EMB_DBREQ1x"
    // give 0, the same as a name without the prefix. The prefix is case-sensitive.
    bool ok = false;
    const int id = name.mid(prefix.size()).toInt(&ok);
    return ok ? id : 0;
}

bool SplitBracketedName(const QString &name, QString &table, QString &field)
{
    if (name.size() < 2 || !name.startsWith(QLatin1Char('<')) || !name.endsWith(QLatin1Char('>')))
        return false;
    const QString inner = name.mid(1, name.size() - 2);
    // The first dot splits, so "<CLIENTS.ID>" gives CLIENTS and ID, and "<A.B.C>" gives A and B.C.
    // On false the two outputs are left untouched.
    const int dot = inner.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    table = inner.left(dot);
    field = inner.mid(dot + 1);
    return true;
}

QString SpacesToUnderscores(const QString &name)
{
    QString r = name;
    r.replace(QLatin1Char(' '), QLatin1Char('_'));
    return r;
}

// ------------------------------------------------------------ master/detail

TLinkInfo *FindMasterLink(TDBCache *master, const QString &detailTable)
{
    using namespace cachelinks_cpp;
    if (!master)
        return nullptr;
    const QString masterTable = master->GetTableName();
    // The request's access object comes before the cache's own, which serves a master without a
    // request.
    TDBAccess *access = accessOf(master->Request()) ? accessOf(master->Request()) : master->Access();
    TTableProps *mt = master->GetTableProps();
    if (!mt && access && !masterTable.isEmpty())
        mt = access->FindTableProps(masterTable);
    QList<TLinkInfo *> candidates;
    // When the master's table is described, its child links alone decide; finding none there does
    // not lead to the detail's side.
    if (mt) {
        for (TLinkInfo *l : mt->ChildLinks.Items())
            if (SameDbName(l->Child, detailTable))
                candidates << l;
    } else if (TTableProps *dt = access ? access->FindTableProps(detailTable) : nullptr) {
        // Without a description of the master's table, the detail's links
        // to its parents that name the master's table.
        for (TLinkInfo *l : dt->ParentLinks.Items())
            if (SameDbName(l->Parent, masterTable))
                candidates << l;
    }
    // Links from a table to itself are dropped, since they describe a hierarchy inside one table.
    // Backwards, because entries are removed by index.
    for (int i = int(candidates.size()) - 1; i >= 0; --i)
        if (SameDbName(candidates.at(i)->Parent, candidates.at(i)->Child))
            candidates.removeAt(i);
    if (candidates.isEmpty())
        return nullptr;
    if (candidates.size() == 1)
        return candidates.first();
    // Several links are told apart by their reference fields, which must equal the master's key
    // names in the same order. If none does, the result is null rather than a guess.
    const QString keys = master->GetKeyFields();
    for (TLinkInfo *l : candidates)
        if (SameNameList(l->RefFields, keys))
            return l;
    return nullptr;
}

void OpenLink(TDBCache *master, TDBCache *link, const QString &masterFieldsText)
{
    using namespace cachelinks_cpp;
    // Checked before the link, so a closed master raises even when there is no link to open.
    if (!master || !master->Active())
        RaiseDBKernelError(QStringLiteral("Cannot open link for closed dataset"));
    if (!link)
        return;
    // A handler replaces the whole procedure: no parameter is filled and the link is not closed
    // here.
    if (link->OnOpenLink) {
        link->OnOpenLink(master, link);
        return;
    }
    TDBRequest *request = link->Request();
    if (!request)
        RaiseDBKernelError(QStringLiteral("Cannot open link %1: not assigned request.").arg(link->Name()));
    if (request->From().Count() == 0)
        return;

    // The parameters named after the master's key fields, first found wins.
    QList<TParam *> params;
    QStringList missing;
    // A key field counts as linked when some condition of the request already has a parameter of
    // its name; just the rest need a new condition.
    for (const QString &key : SplitNameList(master->GetKeyFields())) {
        TParam *found = nullptr;
        for (int i = 0; i < request->Where().Count() && !found; ++i) {
            const TParams &wp = request->Where().GetItem(i)->Params;
            for (int j = 0; j < wp.Count() && !found; ++j)
                if (SameDbName(wp.Items(j)->Name, key))
                    found = wp.Items(j);
        }
        if (found)
            params << found;
        else
            missing << key;
    }

    if (!missing.isEmpty()) {
        // Where the detail's field names come from, in falling priority: the caller's text, the
        // link's own MasterFields, the reference fields of the metadata link, and last the
        // master's key names themselves.
        QStringList linkFields;
        if (!masterFieldsText.trimmed().isEmpty())
            linkFields = SplitNameList(masterFieldsText);
        else if (!link->MasterFields.trimmed().isEmpty())
            linkFields = SplitNameList(link->MasterFields);
        else if (TLinkInfo *l = FindMasterLink(master, request->GetMainTableName()))
            linkFields = SplitNameList(l->RefFields);
        else
            linkFields = missing;
        // The two lists are paired by position, so the counts must agree. The count is that of the
        // keys without a parameter: with keys A and B, and A already bound, one field is expected.
        if (linkFields.size() != missing.size())
            RaiseDBKernelError(
                QStringLiteral("Error opening link %1: master fields count not corresponding master keys count.")
                    .arg(link->Name()));
        QStringList conditions;
        // For master key ID and detail field CLIENT_ID, not selected, in main table ORDERS with
        // alias O, this gives "O.CLIENT_ID = :ID". The parameter bears the key's name, which is
        // how the values are copied below and how a later call finds it instead of adding the
        // condition twice.
        for (int i = 0; i < missing.size(); ++i)
            conditions << GetRequestFieldSQL(request, linkFields.at(i)) + QStringLiteral(" = ") + SqlParamMarker(missing.at(i));
        TWhereItem *w = request->Where().Add();
        w->SetText(conditions.join(QStringLiteral(" and ")));
        for (const QString &name : missing)
            if (TParam *p = w->Params.FindParam(name))
                params << p;
    }

    // Compared before the assignment, which would wipe out the difference.
    bool changed = false;
    for (TParam *p : params)
        if (p->AsString() != master->FieldByName(p->Name)->AsString()) {
            changed = true;
            break;
        }
    for (TParam *p : params)
        AssignParamFromField(master->FieldByName(p->Name), p);
    // Rows read for the former master record must not stay. With equal values the link keeps the
    // state it had.
    if (changed)
        link->CloseCache();
}

void OpenLinkAndActivate(TDBCache *master, TDBCache *link, const QString &masterFieldsText)
{
    // OpenLink just prepares the parameters and may leave the link closed, so it has to come
    // before Open.
    OpenLink(master, link, masterFieldsText);
    if (link)
        link->Open();
}

// ------------------------------------------- archive filter, active filters

QString GetArchiveFilter(TDBCache *dataSet)
{
    TTableProps *t = dataSet ? dataSet->GetTableProps() : nullptr;
    if (!t)
        return QString();
    // Each described field with archive values that the data set really has gives one condition:
    // STATUS with 3 and DELETED with 1 make "(STATUS <> 3) and (DELETED <> 1)". The value is
    // inserted as it stands, so the metadata must hold it as finished SQL. The text is empty when
    // no field qualifies.
    QStringList parts;
    for (int i = 0; i < t->Fields->Count(); ++i) {
        const TFieldProps *f = t->Fields->Item(i);
        if (!f->ArchiveValues.isEmpty() && dataSet->FindField(f->FieldName))
            parts << QStringLiteral("(%1 <> %2)").arg(SqlName(f->FieldName), f->ArchiveValues);
    }
    return parts.join(QStringLiteral(" and "));
}

void RegisterActiveFilters(TDBCache *cache, const QString &prefix)
{
    using namespace cachelinks_cpp;
    TTableProps *table = cache ? cache->GetTableProps() : nullptr;
    if (!table)
        return;
    TActiveFiltersSet *set = GetActiveFiltersSet();
    if (!set)
        return;
    // Prefix M turns CLIENTS.ID into M_CLIENTS.ID and puts "(M) " before the title, which keeps
    // two caches of one table apart.
    const QString namePrefix = prefix.isEmpty() ? QString() : prefix + QLatin1Char('_');
    const QString titlePrefix = prefix.isEmpty() ? QString() : QStringLiteral("(%1) ").arg(prefix);
    const QString tableName = table->TableName;
    const QString tableLabel = table->GetLabel();
    // Replacing is on, so the cache registered last takes over a name. Register also matches
    // titles, so an equal title under a new name displaces the older entry as well.
    const auto add = [&](TField *field, const QString &name, const QString &title) {
        if (field)
            set->Register(field, name, true, QString(), title);
    };

    // The current record, through the single key field.
    const QString keys = cache->GetKeyFields();
    const QString currentName = namePrefix + tableName + QLatin1Char('.') + keys;
    // A record being inserted is not yet a current record to refer to, so its filter is withdrawn
    // until a later call finds the cache in another state.
    if (cache->State() == dsInsert) {
        set->RemoveByName(currentName);
    } else {
        const QStringList keyList = SplitNameList(keys);
        // A filter points to one field, so a key of several fields gets no current-record filter.
        if (keyList.size() == 1)
            add(cache->FindField(keyList.first()), currentName,
                titlePrefix + tableLabel + QLatin1Char('.') + QString::fromUtf8("Текущая запись"));
    }

    // References to parent tables of every FROM table with metadata.
    TDBRequest *request = cache->Request();
    TDBAccess *access = request ? request->DBAccess() : cache->Access();
    if (request && access)
        for (int i = 0; i < request->From().Count(); ++i) {
            TTableProps *from = access->FindTableProps(request->From().GetItem(i)->TableName());
            if (!from)
                continue;
            for (TLinkInfo *l : from->ParentLinks.Items()) {
                // The reference text is looked up whole as one field name; it is not split into
                // several.
                TField *field = cache->FindField(l->RefFields);
                if (!field || !cache->FindFieldProps(l->RefFields))
                    continue;
                TTableProps *parent = access->FindTableProps(l->Parent);
                // References to views and to tables without metadata are passed over.
                if (!parent || parent->IsView)
                    continue;
                // The link's own label is preferred to the parent's; without either there is no
                // title to show, so no filter is made.
                QString label = l->GetLabel();
                if (label.isEmpty())
                    label = parent->GetLabel();
                if (label.isEmpty())
                    continue;
                add(field, namePrefix + from->TableName + QLatin1Char('.') + l->RefFields,
                    titlePrefix + from->GetLabel() + QLatin1Char('.') + label);
            }
        }

    // Dates.
    for (int i = 0; i < cache->Fields().Count(); ++i) {
        TField *f = cache->Fields()[i];
        // A date field already registered above as key or reference is the same cache and field
        // under the same name, so Register leaves it as it is.
        if (f->DataType() == ftDate || f->DataType() == ftDateTime)
            add(f, namePrefix + tableName + QLatin1Char('.') + f->FieldName(),
                titlePrefix + tableLabel + QLatin1Char('.') + f->DisplayLabel());
    }
}

void UnregisterActiveFilters(TDBCache *cache)
{
    // Looks the set up without creating it, since a set that does not exist holds nothing to
    // remove.
    if (TActiveFiltersSet *set = FindActiveFiltersSet(); set && cache)
        set->RemoveDataSet(cache);
}

void GetActiveFilterDisplayText(TDBCache *dataSet, const QString &fieldName, QString &buffer,
                                const TActiveFilterTextCallback &callback, void *userData, QString text,
                                const QString &extra)
{
    using namespace cachelinks_cpp;
    if (!dataSet)
        return;
    TField *field = dataSet->FieldByName(fieldName);
    TFieldProps *props = dataSet->FindFieldProps(fieldName);
    TDBAccess *access = dataSet->Request() && dataSet->Request()->DBAccess() ? dataSet->Request()->DBAccess()
                                                                             : dataSet->Access();
    // Finds the table whose records the field's value identifies. A text given by the caller takes
    // precedence and skips the search.
    if (text.isEmpty() && props && access) {
        TTableProps *t = props->Table ? props->Table : access->FindTableProps(props->TableName);
        // A field that is its table's whole key stands for that table; otherwise the first parent
        // link made of just this field names the parent. With CLIENTS keyed by ID, field ID gives
        // CLIENTS, and CITY_ID linked to CITIES gives CITIES. If neither fits, the text stays
        // empty.
        if (t && SameDbName(t->KeyFields.trimmed(), props->FieldName)) {
            text = t->TableName;
        } else if (t) {
            for (TLinkInfo *l : t->ParentLinks.Items())
                if (SameDbName(l->RefFields.trimmed(), props->FieldName)) {
                    text = l->Parent;
                    break;
                }
        }
    }
    // The display text itself is left to the callback; without one the buffer keeps its content.
    if (callback)
        callback(userData, field, buffer, text, extra);
}
