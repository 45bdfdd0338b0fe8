/*
 * Turns field names of a request into SQL references and finds the metadata link that ties a
 * master cache to a detail table. The two request field helpers look in the select list first and
 * fall back to qualifying the name with a FROM item; the language variant then asks the table
 * metadata whether the column needs the language wrapper. FindMasterLink gathers candidate links
 * from the metadata and uses the master's key to settle on one. The code keeps no state between
 * calls and reads everything from the request, cache and access object it is given.
 */
#include "orv_lib/dbkernel/cachelinks.h"

#include "orv_lib/dbkernel/activefilters.h"
#include "orv_lib/dbkernel/dbaccess.h"
#include "orv_lib/dbkernel/dbcache.h"
#include "orv_lib/dbkernel/dbrequest.h"
#include "orv_lib/dbkernel/krnutils.h"
#include "orv_lib/dbkernel/metadata.h"
#include "orv_lib/dbkernel/sqltext.h"
#include "orv_lib/platform/rtl/sysutils.h"

namespace cachelinks_cpp {

bool sameText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Names of a comma (or semicolon) list, trimmed, empty ones dropped.
QStringList nameList(const QString &text)
{
    QStringList r;
    for (const QString &s : QString(text).replace(QLatin1Char(';'), QLatin1Char(',')).split(QLatin1Char(',')))
        if (!s.trimmed().isEmpty())
            r << s.trimmed();
    return r;
}

// Compares position by position, so "ID;CODE" equals "id, code" but not "CODE,ID". Two lists
// without names are equal.
bool sameNameList(const QString &a, const QString &b)
{
    const QStringList x = nameList(a), y = nameList(b);
    if (x.size() != y.size())
        return false;
    for (int i = 0; i < x.size(); ++i)
        if (!sameText(x.at(i), y.at(i)))
            return false;
    return true;
}

// "<owner>.<field>" with the owner being the FROM item's alias, else its
// table.
QString qualified(const TFromItem *from, const QString &fieldName)
{
    const QString owner = from->Alias().isEmpty() ? from->TableName() : from->Alias();
    return owner + QLatin1Char('.') + fieldName;
}

// The FROM item whose table is the main table (ignoring case), else the
// first; nil without FROM items.
TFromItem *mainFromItem(const TDBRequest *request, bool fromFirst)
{
    if (request->From().Count() == 0)
        return nullptr;
    // With fromFirst the search by main table is skipped. Without it, a main table that is missing
    // from the FROM items still leads to the first item.
    if (!fromFirst) {
        const QString main = request->GetMainTableName();
        for (int i = 0; i < request->From().Count(); ++i)
            if (sameText(request->From().GetItem(i)->TableName(), main))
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
        return fieldName;
    if (TSelectItem *s = request->FindSelectItem(fieldName)) {
        // An expression cannot be qualified with an owner, so its own text is given, with macros
        // expanded when the request has an access object.
        if (s->IsExpr) {
            TDBAccess *access = accessOf(request);
            return access ? access->Macros.Expand(s->GetText()) : s->GetText();
        }
        return s->Origin().isEmpty() ? s->GetText() : s->Origin() + QLatin1Char('.') + s->GetText();
    }
    // A name outside the select list is taken for a column of the main table.
    if (TFromItem *f = mainFromItem(request, false))
        return qualified(f, fieldName);
    return fieldName;
}

// Differs from GetRequestFieldSQL in two ways: an expression is given by its alias when it has
// one, without macro expansion, and an unselected field is qualified with the first FROM item
// rather than the main table.
QString GetRequestFieldSQLLang(TDBRequest *request, const QString &fieldName)
{
    using namespace cachelinks_cpp;
    if (!request)
        return fieldName;
    QString result;
    QString metaTable, metaField = fieldName;
    TSelectItem *s = request->FindSelectItem(fieldName);
    if (s) {
        if (s->IsExpr) {
            result = s->Alias().isEmpty() ? s->GetText() : s->Alias();
        } else {
            result = s->Origin().isEmpty() ? s->GetText() : s->Origin() + QLatin1Char('.') + s->GetText();
            // The metadata is searched by the select item's text, not by the name the caller asked
            // for.
            metaField = s->GetText();
        }
        // The origin may be an alias, while the metadata goes by table name, so it is resolved
        // through the FROM item.
        if (!s->Origin().isEmpty())
            if (TFromItem *f = request->FindFromItem(s->Origin()))
                metaTable = f->TableName();
    } else if (TFromItem *f = mainFromItem(request, true)) {
        result = qualified(f, fieldName);
    } else {
        result = fieldName;
    }
    if (metaTable.isEmpty() && request->From().Count() > 0)
        metaTable = request->From().GetItem(0)->TableName();
    TDBAccess *access = accessOf(request);
    if (!access || metaTable.isEmpty())
        return result;
    if (TTableProps *t = access->FindTableProps(metaTable))
        if (TFieldProps *p = t->FindField(metaField))
            if (p->DataType == dtLangString || p->DataType == dtLangMemo)
                return access->GetLangTextSQL(result);
    return result;
}

// "EMB_DBREQ12" gives 12; "EMB_DBREQ" and "EMB_DBREQ1x" give 0, as does a prefix in another letter
// case. Callers cannot tell an explicit id of 0 from a name that does not fit.
int ParseEmbeddedRequestID(const QString &name)
{
    static const QString prefix = QStringLiteral("EMB_DBREQ");
    if (!name.startsWith(prefix))
        return 0;
    bool ok = false;
    const int id = name.mid(prefix.size()).toInt(&ok);
    return ok ? id : 0;
}

bool SplitBracketedName(const QString &name, QString &table, QString &field)
{
    if (name.size() < 2 || !name.startsWith(QLatin1Char('<')) || !name.endsWith(QLatin1Char('>')))
        return false;
    const QString inner = name.mid(1, name.size() - 2);
    // Splits at the first dot, so "<A.B.C>" gives table "A" and field "B.C". When the result is
    // false, table and field keep their former values.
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
    TDBAccess *access = accessOf(master->Request()) ? accessOf(master->Request()) : master->Access();
    TTableProps *mt = master->GetTableProps();
    if (!mt && access && !masterTable.isEmpty())
        mt = access->FindTableProps(masterTable);
    QList<TLinkInfo *> candidates;
    // When the master's own metadata is found, only its child links count; the detail side is not
    // tried even if none of them matches.
    if (mt) {
        for (TLinkInfo *l : mt->ChildLinks.Items())
            if (sameText(l->Child, detailTable))
                candidates << l;
    } else if (TTableProps *dt = access ? access->FindTableProps(detailTable) : nullptr) {
        // Without a description of the master's table, the detail's links
        // to its parents that name the master's table.
        for (TLinkInfo *l : dt->ParentLinks.Items())
            if (sameText(l->Parent, masterTable))
                candidates << l;
    }
    // A link from a table to itself is dropped. Running from the end keeps the indexes still to be
    // visited valid after a removal.
    for (int i = int(candidates.size()) - 1; i >= 0; --i)
        if (sameText(candidates.at(i)->Parent, candidates.at(i)->Child))
            candidates.removeAt(i);
    if (candidates.isEmpty())
        return nullptr;
    if (candidates.size() == 1)
        return candidates.first();
    // The key is asked for only when several links compete, because GetKeyFields can raise an
    // error. The first link that refers to exactly the master's key fields, in the same order,
    // wins; if none does, the result is null rather than an arbitrary link.
    const QString keys = master->GetKeyFields();
    for (TLinkInfo *l : candidates)
        if (sameNameList(l->RefFields, keys))
            return l;
    return nullptr;
}
