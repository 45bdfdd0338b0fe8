/*
 * Builds a tree of caches over the RM_ tables and gives the display text of their current records.
 * TdmRepl::build first makes the requests, named "R...", then the caches, named "C...", and ties
 * each cache to the request with the same rest of the name and to its master cache. RootCaches and
 * DetailCaches walk that tree, OpenDetail opens one branch of it, and RecordText words a record by
 * the kind that build stored for its cache. The free functions at the end map tables to editor
 * classes through chained hooks and register TdmRepl with the translator.
 */
#include "orv_lib/proto/lists/repldata.h"

#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/server/servermodule.h"

namespace repldata_cpp {

// Columns of the requests that read a column list.
const char *const FieldColumns = "RM_FIELDS_ID,RM_TABLES_ID,NAME,TITLE,IN_NAME,IN_TITLE,ORD,DATATYPE,IS_REQUIRED,"
                                 "CONST_VALUE,USE_CONST_ADD,USE_CONST_UPDATE,USE_CONST_SEARCH";
// KEY_FIELDS is left out of this list because RM_LINKS has a column of that name too; linkRequest
// adds the table's own one under an alias.
const char *const LinkedTableColumns = "TABLE_NAME,TITLE,IN_TABLE_NAME,IN_TITLE,IN_KEY_FIELDS,IS_MAIN,"
                                       "USE_LOGICAL_NAMES,IS_VIEW,IS_KEY_SYNCHRO,IN_ALLOW_ADD,IN_ALLOW_MODIFY,"
                                       "IN_ALLOW_DELETE,FILTER,CHANGE_FILTER";
const char *const SearchKeyColumns = "RM_SEARCH_KEYS_ID,RM_TABLES_ID,RANG,SEARCH_KEYS";
const char *const StartupColumns = "RM_CMD_STARTUP_ID,RM_SCHEMES_ID,START_TIME_HH,START_TIME_MM,COMMAND_PARAMS";
const char *const FilterParamColumns = "RM_FILTER_PARAMS_ID,RM_SCHEMES_ID,PARAM_NAME,PARAM_VALUE,LABEL,EDITABLE";
// Templates and groups are rows of one table and share this list; only the group requests add
// IS_GROUP to it.
const char *const TemplateColumns = "RM_QUERIES_TEMPLATES_ID,RM_SCHEMES_ID,TEMPLATE_CODE,TEMPLATE_NAME,ENTITY_NAME,"
                                    "PRIORITY,ALL_RECORDS,SQL_TEXT";
const char *const QueryParamColumns = "RM_QUERIES_PARAMS_ID,RM_QUERIES_TEMPLATES_ID,PARAM_NAME,PARAM_TYPE,"
                                      "PARAM_REQUIRED,LABEL,EMPTY_VALUE";

// Adds a table to the request and returns the item, so that the caller can set its join. Each
// request here passes updates as true for its own table and false for the joined ones.
TFromItem *from(TDBRequest *r, const char *table, const char *alias, bool updates)
{
    TFromItem *f = r->From().Add();
    f->SetTableName(QLatin1String(table));
    f->SetAlias(QLatin1String(alias));
    f->SetUpdates(updates);
    return f;
}

// The origin is the alias given to from, or empty for an expression. Without an alias argument the
// item's alias is left untouched.
TSelectItem *column(TDBRequest *r, const QString &name, const char *origin, const QString &alias = QString())
{
    TSelectItem *s = r->Select().Add();
    s->SetText(name);
    s->SetOrigin(QLatin1String(origin));
    if (!alias.isEmpty())
        s->SetAlias(alias);
    return s;
}

// The list is split at the commas and nothing is trimmed, so the column constants must hold no
// blanks and no trailing comma.
void columns(TDBRequest *r, const char *list, const char *origin)
{
    for (const QString &c : QString::fromLatin1(list).split(QLatin1Char(',')))
        column(r, c, origin);
}

// The group number ties conditions together: schemeRequest puts two alternatives into one group
// and further demands into groups of their own.
void where(TDBRequest *r, const char *text, int group)
{
    TWhereItem *w = r->Where().Add();
    w->SetText(QLatin1String(text));
    w->SetGroup(group);
}

void order(TDBRequest *r, const char *field)
{
    r->Order().Add()->SetText(QLatin1String(field));
}

// The scheme kinds: the conditions of each on the outgoing (OD) and
// incoming (ID) database.
enum TSchemeKind { skOut, skIn, skImp, skMirror };

// Both databases have an IS_LOCAL, so the two flags come out as OUT_IS_LOCAL and IN_IS_LOCAL
// beside the scheme's own columns.
void schemeRequest(TDBRequest *r, TSchemeKind kind)
{
    from(r, "RM_SCHEMES", "S", true);
    TFromItem *out = from(r, "RM_DATABASES", "OD", false);
    out->SetMasterTable(QStringLiteral("S"));
    out->SetJoinExpr(QStringLiteral("OD.RM_DATABASES_ID = S.OUT_DATABASE_ID"));
    TFromItem *in = from(r, "RM_DATABASES", "ID", false);
    in->SetMasterTable(QStringLiteral("S"));
    in->SetJoinExpr(QStringLiteral("ID.RM_DATABASES_ID = S.IN_DATABASE_ID"));
    // The outer join keeps a scheme whose IN_DATABASE_ID matches no database; its ID columns are
    // then NULL, which the outgoing kind tests for.
    in->SetJoinOperator(QStringLiteral("LEFT OUTER JOIN"));
    column(r, QStringLiteral("*"), "S");
    column(r, QStringLiteral("IS_LOCAL"), "OD", QStringLiteral("OUT_IS_LOCAL"));
    column(r, QStringLiteral("IS_LOCAL"), "ID", QStringLiteral("IN_IS_LOCAL"));
    // The flags of the two databases sort the schemes. OD 1 with ID 0 or NULL is outgoing, OD 1
    // with ID 1 is export-import, and OD 0 is incoming whatever ID holds. For the outgoing and
    // incoming kinds a RM_MIRROR_SCHEMES_ID of NULL or 0 means that the scheme mirrors no other,
    // so mirror schemes stay out of those two lists.
    switch (kind) {
    case skOut:
        where(r, "OD.IS_LOCAL = 1", 1);
        where(r, "ID.IS_LOCAL <> 1", 2);
        where(r, "ID.IS_LOCAL IS NULL", 2);
        where(r, "ISNULL(S.RM_MIRROR_SCHEMES_ID, 0) = 0", 3);
        break;
    case skIn:
        where(r, "OD.IS_LOCAL = 0", 1);
        where(r, "ISNULL(S.RM_MIRROR_SCHEMES_ID, 0) = 0", 2);
        break;
    case skImp:
        where(r, "OD.IS_LOCAL = 1 and ID.IS_LOCAL = 1", 1);
        break;
    // No condition here: the mirror caches are bound to their master scheme through
    // RM_MIRROR_SCHEMES_ID, and that link picks the rows.
    case skMirror:
        break;
    }
}

// Links of an entity (on MASTER_TABLE_ID) or its sub-tables (on the
// referring entity, IS_MASTER_DETAIL set).
void linkRequest(TDBRequest *r, bool childs)
{
    from(r, "RM_LINKS", "L", true);
    TFromItem *t = from(r, "RM_TABLES", "T", false);
    t->SetMasterTable(QStringLiteral("L"));
    t->SetJoinExpr(childs ? QStringLiteral("T.RM_TABLES_ID = L.RM_TABLES_ID")
                          : QStringLiteral("T.RM_TABLES_ID = L.MASTER_TABLE_ID"));
    column(r, QStringLiteral("RM_LINKS_ID"), "L");
    // For sub-tables the column comes out as RM_TABLE_ID, so that result has no RM_TABLES_ID; its
    // cache is bound by MASTER_TABLE_ID instead.
    column(r, QStringLiteral("RM_TABLES_ID"), "L", childs ? QStringLiteral("RM_TABLE_ID") : QString());
    column(r, QStringLiteral("MASTER_TABLE_ID"), "L");
    column(r, QStringLiteral("KEY_FIELDS"), "L");
    column(r, QStringLiteral("IS_MASTER_DETAIL"), "L");
    columns(r, LinkedTableColumns, "T");
    column(r, QStringLiteral("KEY_FIELDS"), "T", QStringLiteral("RM_TABLES_KEY_FIELDS"));
    if (childs)
        where(r, "L.IS_MASTER_DETAIL = 1", 1);
}

// One cache to be made. Master is the name of a cache defined earlier, empty for a root; CodeField
// is the column RecordText shows for the rrtCode kind and stays empty for the others.
struct TCacheDef {
    QString Name, Master, MasterFields, Title;
    TReplRecordText Text;
    QString CodeField;
};

} // namespace repldata_cpp

// Each number is padded to two digits and never cut: 7 and 5 give "07:05", while 123 would stay
// "123".
QString FormatStartTime(int Hours, int Minutes)
{
    return QStringLiteral("%1:%2").arg(QString::number(Hours).rightJustified(2, QLatin1Char('0')),
                                       QString::number(Minutes).rightJustified(2, QLatin1Char('0')));
}

TdmRepl::TdmRepl(QObject *owner, TDBAccess *Access) : TDBData(owner)
{
    setObjectName(QStringLiteral("dmRepl"));
    // Without an access the one of the server module is taken, and without a server module the
    // requests get nullptr. build only creates the objects and opens none of them.
    build(Access ? Access : ServerModule ? ServerModule->DBAccess1 : nullptr);
}

// build creates the requests before the caches, so leaving the children to QObject would delete
// the requests first, while the caches still refer to them.
TdmRepl::~TdmRepl()
{
    // The caches go before their requests.
    for (TDBCache *c : Caches())
        delete c;
}

void TdmRepl::build(TDBAccess *access)
{
    using namespace repldata_cpp;
    // Serves only while building, to find a request by name when its cache is made. Names must be
    // unique, since a second request of the same name would replace the first one here.
    QHash<QString, TDBRequest *> requests;
    auto request = [&](const QString &name) {
        auto *r = new TDBRequest(this);
        r->SetName(name);
        r->SetDBAccess(access);
        r->PacketRecords = 500;
        requests.insert(name, r);
        return r;
    };

    TDBRequest *r = request(QStringLiteral("RDatabases"));
    from(r, "RM_DATABASES", "D", true);
    column(r, QStringLiteral("*"), "D");
    schemeRequest(request(QStringLiteral("ROutScheme")), skOut);
    schemeRequest(request(QStringLiteral("RInScheme")), skIn);
    schemeRequest(request(QStringLiteral("RImpScheme")), skImp);
    schemeRequest(request(QStringLiteral("RMirrorOutScheme")), skMirror);
    schemeRequest(request(QStringLiteral("RMirrorInScheme")), skMirror);
    // The three kinds get requests that differ only in name, so that each cache has one of its
    // own. None has a condition on the parent; the master link of the cache narrows the rows.
    for (const char *kind : {"Out", "In", "Imp"}) {
        const QString k = QLatin1String(kind);
        r = request(QStringLiteral("R%1Table").arg(k));
        from(r, "RM_TABLES", "T", true);
        column(r, QStringLiteral("*"), "T");
        r = request(QStringLiteral("R%1Fields").arg(k));
        from(r, "RM_FIELDS", "F", true);
        columns(r, FieldColumns, "F");
        order(r, "ORD");
        linkRequest(request(QStringLiteral("R%1Links").arg(k)), false);
        linkRequest(request(QStringLiteral("R%1Childs").arg(k)), true);
        r = request(QStringLiteral("R%1SKeys").arg(k));
        from(r, "RM_SEARCH_KEYS", "K", true);
        columns(r, SearchKeyColumns, "K");
        order(r, "RANG");
    }
    for (const char *name : {"ROutTransports", "RInTransports", "RImpTransports", "RMirrorOutTransports",
                             "RMirrorInTransports"}) {
        r = request(QLatin1String(name));
        from(r, "RM_TRANSPORTS", "P", true);
        column(r, QStringLiteral("*"), "P");
    }
    // There is no "RInCmdStartup", which agrees with the startup flag of "In" in the kinds table
    // below. The two must be changed together.
    for (const char *name : {"ROutCmdStartup", "RMirrorOutCmdStartup", "RMirrorInCmdStartup", "RImpCmdStartup"}) {
        r = request(QLatin1String(name));
        from(r, "RM_CMD_STARTUP", "C", true);
        columns(r, StartupColumns, "C");
        // The start time as text, as FormatStartTime writes it.
        TSelectItem *hm = column(r,
                                 QStringLiteral("RIGHT('0' + CAST(C.START_TIME_HH AS varchar(2)), 2) + ':' + "
                                                "RIGHT('0' + CAST(C.START_TIME_MM AS varchar(2)), 2)"),
                                 "", QStringLiteral("HM_STR"));
        // An expression has no table column behind it to describe it, so type, size and title are
        // given here. The expression puts a "0" before each number and keeps the last two
        // characters: 7 becomes "07", and 14 goes through "014" to "14".
        hm->IsExpr = true;
        hm->DataType = dtString;
        hm->Size = 50;
        hm->Title = QString::fromUtf8("Время");
        order(r, "START_TIME_HH");
        order(r, "START_TIME_MM");
    }
    for (const char *name : {"ROutFilterParams", "RInFilterParams", "RMirrorOutFilterParams",
                             "RMirrorInFilterParams", "RCommonFilterParams"}) {
        r = request(QLatin1String(name));
        from(r, "RM_FILTER_PARAMS", "FP", true);
        columns(r, FilterParamColumns, "FP");
    }
    where(requests.value(QStringLiteral("RCommonFilterParams")), "ISNULL(FP.RM_SCHEMES_ID, 0) = 0", 1);
    // Only these two kinds have query templates, as the queries flag below says. In IS_GROUP a
    // NULL counts as 0, so such a row is a template and not a group.
    for (const char *kind : {"Out", "In"}) {
        const QString k = QLatin1String(kind);
        r = request(QStringLiteral("R%1QueriesTemplates").arg(k));
        from(r, "RM_QUERIES_TEMPLATES", "Q", true);
        columns(r, TemplateColumns, "Q");
        where(r, "isnull(Q.IS_GROUP, 0) = 0", 1);
        r = request(QStringLiteral("R%1QueriesGroups").arg(k));
        from(r, "RM_QUERIES_TEMPLATES", "Q", true);
        columns(r, TemplateColumns, "Q");
        column(r, QStringLiteral("IS_GROUP"), "Q");
        where(r, "Q.IS_GROUP = 1", 1);
        r = request(QStringLiteral("R%1QueriesParams").arg(k));
        from(r, "RM_QUERIES_PARAMS", "QP", true);
        columns(r, QueryParamColumns, "QP");
        r = request(QStringLiteral("R%1QueriesTemplatesGroups").arg(k));
        from(r, "RM_QUERIES_TEMPLATES_GROUPS", "G", true);
        // The join goes over the detail id, so TEMPLATE_NAME is the name of the template inside
        // the group. The group itself is the master id, which the cache binds to its master.
        TFromItem *t = from(r, "RM_QUERIES_TEMPLATES", "Q", false);
        t->SetMasterTable(QStringLiteral("G"));
        t->SetJoinExpr(QStringLiteral("Q.RM_QUERIES_TEMPLATES_ID = G.RM_QUERIES_TEMPLATES_DETAIL_ID"));
        column(r, QStringLiteral("RM_QUERIES_TEMPLATES_GROUPS_ID"), "G");
        column(r, QStringLiteral("RM_QUERIES_TEMPLATES_MASTER_ID"), "G");
        column(r, QStringLiteral("RM_QUERIES_TEMPLATES_DETAIL_ID"), "G");
        column(r, QStringLiteral("TEMPLATE_NAME"), "Q");
    }

    // The tree.  A master field names the detail column bound to the
    // master's key when it is not the key's own name.
    const QString sOut = QString::fromUtf8("Схемы выхода"), sIn = QString::fromUtf8("Схемы входа"),
                  sImp = QString::fromUtf8("Схемы экспорта-импорта"), sLinks = QString::fromUtf8("Ссылки на сущности"),
                  sChilds = QString::fromUtf8("Подтаблицы"), sFilter = QString::fromUtf8("Параметры фильтров"),
                  sTemplates = QString::fromUtf8("Шаблоны запросов"), sParams = QString::fromUtf8("Параметры запроса"),
                  sGroups = QString::fromUtf8("Групповые шаблоны запросов"), sQueries = QString::fromUtf8("Запросы"),
                  sMirror = QString::fromUtf8("Зеркальные схемы");
    // The order of this list matters: a master must stand before its details, because the loop at
    // the end looks it up among the caches already made.
    QList<TCacheDef> defs;
    defs << TCacheDef{QStringLiteral("CDatabases"), {}, {}, {}, rrtCode, QStringLiteral("DBNAME")};
    // The flags say which branches a kind gets: in chooses the texts that show both sides with
    // "->", startup adds the start times, queries the filter parameters and templates, mirrors the
    // mirror schemes with their details. A flag set here needs the matching requests above.
    struct TKind {
        const char *name;
        QString title;
        bool in, startup, queries, mirrors;
    };
    const TKind kinds[] = {{"Out", sOut, false, true, true, true},
                           {"In", sIn, true, false, true, true},
                           {"Imp", sImp, true, true, false, false}};
    // For "Out" this gives the root COutScheme, under it COutTable and COutTransports among
    // others, and under COutTable the fields, links, sub-tables and search keys.
    for (const TKind &k : kinds) {
        const QString p = QLatin1String(k.name);
        const QString scheme = QStringLiteral("C%1Scheme").arg(p), table = QStringLiteral("C%1Table").arg(p);
        defs << TCacheDef{scheme, {}, {}, k.title, rrtCode, QStringLiteral("SCHEME_NAME")};
        defs << TCacheDef{table, scheme, {}, {}, k.in ? rrtInTable : rrtTable, {}};
        defs << TCacheDef{QStringLiteral("C%1Fields").arg(p), table, {}, {}, k.in ? rrtInField : rrtField, {}};
        defs << TCacheDef{QStringLiteral("C%1Links").arg(p), table, {}, sLinks, rrtLink, {}};
        // Links and sub-tables both hang under the entity and read RM_LINKS. The links are bound
        // by the key's own name, the sub-tables by MASTER_TABLE_ID, which finds the links that
        // point at the entity.
        defs << TCacheDef{QStringLiteral("C%1Childs").arg(p), table, QStringLiteral("MASTER_TABLE_ID"), sChilds,
                          rrtLink, {}};
        defs << TCacheDef{QStringLiteral("C%1SKeys").arg(p), table, {}, {}, rrtCode, QStringLiteral("SEARCH_KEYS")};
        defs << TCacheDef{QStringLiteral("C%1Transports").arg(p), scheme, {}, {}, rrtCode, QStringLiteral("LABEL")};
        if (k.startup)
            defs << TCacheDef{QStringLiteral("C%1CmdStartup").arg(p), scheme, {}, {}, rrtStartTime, {}};
        if (k.queries) {
            const QString templates = QStringLiteral("C%1QueriesTemplates").arg(p),
                          groups = QStringLiteral("C%1QueriesGroups").arg(p);
            defs << TCacheDef{QStringLiteral("C%1FilterParams").arg(p), scheme, QStringLiteral("RM_SCHEMES_ID"),
                              sFilter, rrtParameter, {}};
            defs << TCacheDef{templates, scheme, QStringLiteral("RM_SCHEMES_ID"), sTemplates, rrtCode,
                              QStringLiteral("TEMPLATE_NAME")};
            // The parameters belong to a template and not to the scheme, so they stand one level
            // deeper, as the members of a group do under the groups cache.
            defs << TCacheDef{QStringLiteral("C%1QueriesParams").arg(p), templates,
                              QStringLiteral("RM_QUERIES_TEMPLATES_ID"), sParams, rrtParameter, {}};
            defs << TCacheDef{groups, scheme, QStringLiteral("RM_SCHEMES_ID"), sGroups, rrtCode,
                              QStringLiteral("TEMPLATE_NAME")};
            defs << TCacheDef{QStringLiteral("C%1QueriesTemplatesGroups").arg(p), groups,
                              QStringLiteral("RM_QUERIES_TEMPLATES_MASTER_ID"), sQueries, rrtCode,
                              QStringLiteral("TEMPLATE_NAME")};
        }
        if (k.mirrors) {
            // A mirror scheme is a row of RM_SCHEMES as well, whose RM_MIRROR_SCHEMES_ID holds the
            // key of the scheme it mirrors. It has transports, start times and filter parameters
            // of its own, bound to the mirror and not to the scheme above it.
            const QString mirror = QStringLiteral("CMirror%1Scheme").arg(p);
            defs << TCacheDef{mirror, scheme, QStringLiteral("RM_MIRROR_SCHEMES_ID"), sMirror, rrtCode,
                              QStringLiteral("SCHEME_NAME")};
            defs << TCacheDef{QStringLiteral("CMirror%1Transports").arg(p), mirror, {}, {}, rrtCode,
                              QStringLiteral("LABEL")};
            defs << TCacheDef{QStringLiteral("CMirror%1CmdStartup").arg(p), mirror, {}, {}, rrtStartTime, {}};
            defs << TCacheDef{QStringLiteral("CMirror%1FilterParams").arg(p), mirror, QStringLiteral("RM_SCHEMES_ID"),
                              sFilter, rrtParameter, {}};
        }
    }
    defs << TCacheDef{QStringLiteral("CCommonFilterParams"), {}, {}, QString::fromUtf8("Общие параметры фильтров"),
                      rrtParameter, {}};

    QHash<QString, TDBCache *> caches;
    for (const TCacheDef &d : defs) {
        auto *c = new TDBCache(this);
        c->SetName(d.Name);
        // The first letter is exchanged: "COutTable" takes "ROutTable". A name without a request
        // gives nullptr here and no error, so a misspelt definition shows only when the cache is
        // used.
        c->SetRequest(requests.value(QLatin1Char('R') + d.Name.mid(1)));
        c->Title = d.Title;
        c->CodeFields = d.CodeField;
        c->MasterFields = d.MasterFields;
        // A master name not met before would also give nullptr, and the cache would then count as
        // a root.
        if (!d.Master.isEmpty())
            c->SetMaster(caches.value(d.Master));
        if (d.Text == rrtStartTime) {
            // Sorts by the numbers, in the same order as the request, so that records added later
            // also fall into place by time.
            c->SetIndexFieldNames(QStringLiteral("START_TIME_HH;START_TIME_MM"));
            // The label is set after opening, when the fields of the data set can be looked up; a
            // set without HM_STR is left as it is.
            c->OnAfterOpen = [](TDataSet *DataSet) {
                if (TField *f = DataSet->FindField(QStringLiteral("HM_STR")))
                    f->SetDisplayLabel(QString::fromUtf8("Время"));
            };
        }
        // Kept by cache, for RecordText to choose the wording and the column.
        textKinds_.insert(c, d.Text);
        codeFields_.insert(c, d.CodeField);
        caches.insert(d.Name, c);
    }
}

// Looks among the direct children only, so an object of the same name deeper down is not returned;
// nullptr when there is none.
TDBRequest *TdmRepl::FindRequest(const QString &Name) const
{
    return findChild<TDBRequest *>(Name, Qt::FindDirectChildrenOnly);
}

TDBCache *TdmRepl::FindCache(const QString &Name) const
{
    return findChild<TDBCache *>(Name, Qt::FindDirectChildrenOnly);
}

// With the tree of build these are the databases, the three scheme caches and the common filter
// parameters.
QList<TDBCache *> TdmRepl::RootCaches() const
{
    QList<TDBCache *> out;
    for (TDBCache *c : Caches())
        if (!c->Master())
            out << c;
    return out;
}

// Gives direct details only: for COutTable its fields, links, sub-tables and search keys. A
// nullptr cache matches those without a master and so gives the roots.
QList<TDBCache *> TdmRepl::DetailCaches(TDBCache *Cache) const
{
    QList<TDBCache *> out;
    for (TDBCache *c : Caches())
        if (c->Master() == Cache)
            out << c;
    return out;
}

// Does nothing for nullptr or a root cache, which has no master to be opened from. The master
// fields are those given in build, empty where the key's own name serves.
void TdmRepl::OpenDetail(TDBCache *Detail)
{
    if (Detail && Detail->Master())
        OpenLinkAndActivate(Detail->Master(), Detail, Detail->MasterFields);
}

QString TdmRepl::RecordText(TDBCache *Cache) const
{
    if (!Cache || !Cache->Active() || Cache->IsEmpty())
        return QString();
    // A missing column and a NULL both read as an empty text. The fixed parts of a text stay in
    // place then, so a table without a title shows as "CLIENTS   ()".
    auto v = [Cache](const char *name) {
        TField *f = Cache->FindField(QLatin1String(name));
        return f && !f->IsNull() ? f->AsString() : QString();
    };
    switch (RecordTextKind(Cache)) {
    case rrtTable:
        return v("TABLE_NAME") + QStringLiteral("   (") + v("TITLE") + QLatin1Char(')');
    case rrtInTable:
        // Both sides stand in one line, outgoing names first: "A -> B   (Title A -> Title B)".
        return v("TABLE_NAME") + QStringLiteral(" -> ") + v("IN_TABLE_NAME") + QStringLiteral("   (") + v("TITLE") +
               QStringLiteral(" -> ") + v("IN_TITLE") + QLatin1Char(')');
    case rrtField:
        return v("NAME") + QStringLiteral("   (") + v("TITLE") + QLatin1Char(')');
    case rrtInField:
        return v("NAME") + QStringLiteral(" -> ") + v("IN_NAME") + QStringLiteral("   (") + v("TITLE") +
               QStringLiteral(" -> ") + v("IN_TITLE") + QLatin1Char(')');
    case rrtLink:
        // This KEY_FIELDS is the column of the link itself; the table's own keys come under
        // RM_TABLES_KEY_FIELDS and are not shown.
        return v("TABLE_NAME") + QStringLiteral("   (") + v("TITLE") + QStringLiteral(")   (") + v("KEY_FIELDS") +
               QLatin1Char(')');
    case rrtStartTime: {
        // A missing column counts as 0, so without either of them the text is "00:00".
        TField *h = Cache->FindField(QStringLiteral("START_TIME_HH"));
        TField *m = Cache->FindField(QStringLiteral("START_TIME_MM"));
        return FormatStartTime(h ? h->AsInteger() : 0, m ? m->AsInteger() : 0);
    }
    case rrtParameter: {
        const QString label = v("LABEL");
        // A parameter without a label is shown by its name, so that its line is not blank.
        return label.isEmpty() ? v("PARAM_NAME") : label;
    }
    case rrtCode:
        break;
    }
    // Reached for rrtCode. A cache without a code field, a column not found and a NULL value all
    // give an empty text.
    const QString code = CodeField(Cache);
    TField *f = code.isEmpty() ? nullptr : Cache->FindField(code);
    return f && !f->IsNull() ? f->AsString() : QString();
}

// Pairs a table with the name of its editor's class. Holding names and not classes lets an editor
// be registered after this list is first used, since the lookup happens at each request.
const QList<QPair<QString, QString>> &ReplicationEditorClassNames()
{
    static const QList<QPair<QString, QString>> names = {
        {QStringLiteral("RM_DATABASES"), QStringLiteral("TfDBEditor")},
        {QStringLiteral("RM_SCHEMES"), QStringLiteral("TfScheme")},
        {QStringLiteral("RM_TABLES"), QStringLiteral("TfRTable")},
        {QStringLiteral("RM_TRANSPORTS"), QStringLiteral("TfRTransport")},
        {QStringLiteral("RM_CMD_STARTUP"), QStringLiteral("TfCmdStartup")},
    };
    return names;
}

namespace repldata_cpp {

// The table name is compared without case. A nullptr result stands for a table not in the list,
// and the hooks then pass the question on.
TOrvClass editorClass(const QString &table)
{
    for (const auto &n : ReplicationEditorClassNames())
        if (n.first.compare(table, Qt::CaseInsensitive) == 0)
            return GetTranslator()->FindClass(n.second);
    return nullptr;
}

} // namespace repldata_cpp

void RegisterReplicationEditors()
{
    TDBDataEditorHooks &hooks = DBDataEditorHooks();
    // A copy of the hooks is taken before they are replaced, and both lambdas hold it by value, so
    // the earlier hooks stay reachable for tables not handled here. Calling this twice only adds a
    // layer that gives the same answers.
    const TDBDataEditorHooks before = hooks;
    hooks.IsEditorRegistered = [before](const QString &table) {
        if (repldata_cpp::editorClass(table))
            return true;
        return before.IsEditorRegistered ? before.IsEditorRegistered(table) : false;
    };
    // Asks in the same order as the hook above, own classes first and then the earlier hook, so
    // the two agree on which tables have an editor. An unset earlier hook gives nullptr.
    hooks.EditorClassFor = [before](const QString &table) -> TOrvClass {
        if (TOrvClass c = repldata_cpp::editorClass(table))
            return c;
        return before.EditorClassFor ? before.EditorClassFor(table) : nullptr;
    };
}

void RegisterReplicationDocumentClass()
{
    // The factory passes the owner alone, so an object made by class name takes its access as the
    // constructor finds it at that moment. The server module should exist by then if the requests
    // are to have an access.
    GetTranslator()->RegisterClass(TdmRepl::ClassInfo(),
                                   [](QObject *owner) -> QObject * { return new TdmRepl(owner); });
}
