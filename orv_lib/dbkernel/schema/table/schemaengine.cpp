#include "orv_lib/dbkernel/schema/table/schemaengine.h"

#include "orv_lib/common/lang/langproc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include <utility>
#include <vector>

// ------------------------------------------------------------ work queries

TSchemaEngine::TSchemaEngine()
{
    for (auto &q : queries_) {
        q = std::make_unique<TLightQuery>();
        q->MacroCheck = false;
        q->BindADOParamsToQueryText = false;
    }
}

TSchemaEngine::~TSchemaEngine() = default;

void TSchemaEngine::Bind(TDBAccess *access)
{
    access_ = access;
    for (auto &q : queries_) {
        if (q->Access() != access) {
            q->Close();
            q->SetAccess(access);
        }
    }
}

TSchemaEngine *TTableStruct::Engine()
{
    if (!engine_)
        engine_ = new TSchemaEngine;
    if (!engine_->IsBound())
        engine_->Bind(GetAccess());
    return engine_;
}

void TTableStruct::BindWorkQueries(TDBAccess *access)
{
    if (!engine_)
        engine_ = new TSchemaEngine;
    engine_->Bind(access);
}

TLightQuery *TTableStruct::WorkQuery() { return Engine()->WorkQuery(); }
TLightQuery *TTableStruct::WorkQuery2() { return Engine()->WorkQuery2(); }
TLightQuery *TTableStruct::WorkQuery3() { return Engine()->WorkQuery3(); }

// ------------------------------------------------------ existence tests

void SetWorkQueryLines(TLightQuery *q, const QStringList &lines)
{
    q->Close();
    q->SQL()->Clear();
    q->SQL()->BeginUpdate();
    for (const QString &l : lines)
        q->SQL()->Add(l);
    q->SQL()->EndUpdate();
}

namespace schemaengine_cpp {

// The queries the thread keeps by their text, for one access each.
struct TKeptStatements
{
    // Texts met in one run are few; a run of many more starts over.
    static constexpr int kMaxTexts = 128;
    struct TOfAccess
    {
        QPointer<TDBAccess> Access;
        QHash<QStringList, TLightQuery *> Queries; // owned
        // The same queries by the data of the lines they are kept under:
        // lines that share that data (a list the caller keeps and passes
        // again) are those lines, found without hashing their text (the
        // count of lines checked too).
        QHash<const QString *, std::pair<qsizetype, TLightQuery *>> ByData;
        TLightQuery *Plain = nullptr;              // owned
    };
    std::vector<TOfAccess> accesses;

    ~TKeptStatements()
    {
        for (TOfAccess &a : accesses)
            release(a);
    }

    static void release(TOfAccess &a)
    {
        qDeleteAll(a.Queries);
        a.Queries.clear();
        a.ByData.clear();
        delete a.Plain;
        a.Plain = nullptr;
    }

    TOfAccess &of(TDBAccess *access)
    {
        for (auto it = accesses.begin(); it != accesses.end();) {
            if (it->Access == access)
                return *it;
            // Gone: its queries let the access go when it went.
            if (it->Access.isNull()) {
                release(*it);
                it = accesses.erase(it);
            } else {
                ++it;
            }
        }
        accesses.push_back(TOfAccess{access, {}, {}, nullptr});
        return accesses.back();
    }
};

// A query of the thread's own on the access, sending its texts as the work
// queries send theirs.
TLightQuery *newKeptQuery(TDBAccess *access)
{
    auto *q = new TLightQuery;
    q->MacroCheck = false;
    q->BindADOParamsToQueryText = false;
    q->SetAccess(access);
    return q;
}

TKeptStatements &keptStatements()
{
    thread_local TKeptStatements kept;
    return kept;
}

} // namespace schemaengine_cpp

TLightQuery *StatementQuery(TLightQuery *work, const QStringList &lines)
{
    TDBAccess *access = work->Access();
    if (!access || !access->RunCache()) {
        SetWorkQueryLines(work, lines);
        return work;
    }
    schemaengine_cpp::TKeptStatements::TOfAccess &kept = schemaengine_cpp::keptStatements().of(access);
    QHash<QStringList, TLightQuery *> &queries = kept.Queries;
    // The key kept holds the data of its lines: while it is kept, no other
    // list has that data unless it shares it, lines and all.
    const QString *data = lines.isEmpty() ? nullptr : lines.constData();
    if (data)
        if (const auto found = kept.ByData.constFind(data);
            found != kept.ByData.cend() && found->first == lines.size()) {
            found->second->Close();
            return found->second;
        }
    if (const auto it = queries.constFind(lines); it != queries.cend()) {
        TLightQuery *q = *it;
        // The key's data is found next time when these lines share it.
        if (data && it.key().constData() == data)
            kept.ByData.insert(data, {lines.size(), q});
        q->Close();
        return q;
    }
    if (queries.size() >= schemaengine_cpp::TKeptStatements::kMaxTexts) {
        qDeleteAll(queries);
        queries.clear();
        kept.ByData.clear();
    }
    TLightQuery *q = schemaengine_cpp::newKeptQuery(access);
    SetWorkQueryLines(q, lines);
    const auto at = queries.insert(lines, q);
    if (data && at.key().constData() == data)
        kept.ByData.insert(data, {lines.size(), q});
    return q;
}

TLightQuery *PlainStatementQuery(TDBAccess *access)
{
    if (!access || !access->RunCache())
        return nullptr;
    TLightQuery *&q = schemaengine_cpp::keptStatements().of(access).Plain;
    if (!q) {
        q = schemaengine_cpp::newKeptQuery(access);
        q->ParamCheck = false;
    }
    q->Close();
    return q;
}

namespace schemaengine_cpp {

// Opens the lines on the query and tells whether its first column holds a
// value other than 0 (asInteger) or any value at all.
bool answers(TLightQuery *q, const QStringList &lines, bool asInteger)
{
    SetWorkQueryLines(q, lines);
    q->Open();
    bool found = false;
    if (!q->IsEmpty()) {
        TField *f = q->GetField(0);
        found = asInteger ? f->AsInteger() != 0 : !f->IsNull() && !f->AsString().isEmpty();
    }
    q->Close();
    return found;
}

// The name a catalogue answer is kept under: the name without the owner
// "dbo."; empty when it is kept under none.
QString keptName(const QString &name)
{
    const QString plain = name.startsWith(QLatin1String("dbo."), Qt::CaseInsensitive) ? name.mid(4) : name;
    return TRunCache::PlainName(plain) ? plain : QString();
}

// What the catalogue holds of a table (its columns, its indexes) while the
// run keeps it: read once, in one statement, until a batch changes the table.
const TRunTableCatalogue &catalogueOf(TRunCache &cache, TLightQuery *q, const QString &table)
{
    if (const TRunTableCatalogue *kept = cache.Catalogue(table))
        return *kept;
    const QString id = QStringLiteral("object_id(%1)").arg(SqlStr(table));
    SetWorkQueryLines(q, {QStringLiteral("select 'C' as KIND, name, 0 as status from syscolumns where id = %1").arg(id),
                          QStringLiteral("union all select 'I', name, status from sysindexes where id = %1").arg(id)});
    q->Open();
    TRunTableCatalogue c;
    TField *kind = q->GetField(0);
    TField *name = q->GetField(1);
    TField *status = q->GetField(2);
    for (q->First(); !q->Eof(); q->Next()) {
        const QString key = TRunCache::Key(name->AsString());
        if (kind->AsString() == QLatin1String("C"))
            c.Columns.insert(key);
        else
            c.IndexStatus[key] |= status->AsInteger();
    }
    q->Close();
    cache.SetCatalogue(table, c);
    return *cache.Catalogue(table);
}

} // namespace schemaengine_cpp

bool TTableStruct::ObjectExists(const QString &name, const QString &kind)
{
    if (GetServerType() == 2)
        return schemaengine_cpp::answers(
            WorkQuery(),
            {QStringLiteral("select OBJECT_ID as id from USER_OBJECTS where OBJECT_NAME = UPPER(%1)").arg(SqlStr(name)),
             QStringLiteral("  and OBJECT_TYPE = UPPER(%1)").arg(SqlStr(kind))},
            true);
    TDBAccess *access = GetAccess();
    TRunCache *cache = access ? access->RunCache() : nullptr;
    const QString kept = cache ? schemaengine_cpp::keptName(name) : QString();
    if (!kept.isEmpty())
        if (const std::optional<bool> exists = cache->ObjectExists(kept))
            return *exists;
    if (kept.isEmpty())
        return schemaengine_cpp::answers(
            WorkQuery(), {QStringLiteral("select id from sysobjects where id = object_id(%1)").arg(SqlStr(name))}, true);
    // Kept with the table or view it belongs to, which alone takes it along
    // when dropped.  The name goes as a parameter: every object is asked
    // with the same text, which the server has parsed and planned already.
    TLightQuery *q = StatementQuery(WorkQuery(), {QStringLiteral("select id, object_name(parent_obj) as PARENT from "
                                                                 "sysobjects where id = object_id(:OBJECT_NAME)")});
    q->ParamCheck = true;
    q->ParamByName(QStringLiteral("OBJECT_NAME"))->SetAsString(name);
    q->Open();
    const bool exists = !q->IsEmpty() && q->GetField(0)->AsInteger() != 0;
    const QString parent = exists ? q->GetField(1)->AsString() : QString();
    q->Close();
    if (exists && !parent.isEmpty() && !TRunCache::PlainName(parent))
        cache->SetObjectExists(kept, exists);
    else
        cache->SetObjectExists(kept, exists, parent);
    return exists;
}

bool TTableStruct::TableExists() { return ObjectExists(GetTableName(), QStringLiteral("TABLE")); }

bool TTableStruct::IndexExists(const QString &indexName, TIndexStructOptions options)
{
    if (GetServerType() == 2)
        return schemaengine_cpp::answers(
            WorkQuery(),
            {QStringLiteral("select INDEX_NAME from SYS.ALL_INDEXES"),
             QStringLiteral("where (TABLE_NAME = Upper(%1) and INDEX_NAME = Upper(%2))")
                 .arg(SqlStr(GetTableName()), SqlStr(indexName))},
            false);
    TDBAccess *access = GetAccess();
    if (TRunCache *cache = access ? access->RunCache() : nullptr; cache && TRunCache::PlainName(GetTableName())) {
        const TRunTableCatalogue &c = schemaengine_cpp::catalogueOf(*cache, WorkQuery(), GetTableName());
        const auto it = c.IndexStatus.constFind(TRunCache::Key(indexName));
        return it != c.IndexStatus.cend() && (!options.Contains(idxUnique) || (*it & 2) == 2);
    }
    QStringList lines{QStringLiteral("select id from sysindexes where id = object_id(%1) and NAME = %2")
                          .arg(SqlStr(GetTableName()), SqlStr(indexName))};
    if (options.Contains(idxUnique))
        lines << QStringLiteral(" and status & 2 = 2");
    return schemaengine_cpp::answers(WorkQuery(), lines, true);
}

bool TTableStruct::FieldExists(const QString &fieldName)
{
    TDBAccess *access = GetAccess();
    TLightQuery *q = WorkQuery();
    if (q->Access() != access) {
        q->Close();
        q->SetAccess(access);
    }
    if (TRunCache *cache = access->RunCache();
        cache && access->GetServerType() != 2 && TRunCache::PlainName(GetTableName()))
        return schemaengine_cpp::catalogueOf(*cache, q, GetTableName()).Columns.contains(TRunCache::Key(fieldName));
    const QString line =
        access->GetServerType() == 2
            ? QStringLiteral("select COLUMN_ID as id from USER_TAB_COLUMNS where TABLE_NAME = %1 and "
                             "Upper(COLUMN_NAME) = Upper(%2)")
                  .arg(SqlStr(GetTableName()), SqlStr(fieldName))
            : QStringLiteral("select id from syscolumns where id=object_id(%1) and name = %2")
                  .arg(SqlStr(GetTableName()), SqlStr(fieldName));
    return schemaengine_cpp::answers(q, {line}, true);
}

// ------------------------------------------------------ free helpers

namespace schemaengine_cpp {

// A temporary description of the table on the access, named after the
// helper so that a missing access names the caller.
struct TProbe {
    TTableStruct ts;
    TProbe(const char *helper, const QString &tableName, TDBAccess *access)
    {
        ts.SetName(QLatin1String(helper));
        ts.TableName = tableName;
        ts.OwnAccess = access;
        ts.BindWorkQueries(ts.GetAccess());
    }
};

} // namespace schemaengine_cpp

bool TableExistsInDatabase(const QString &tableName, TDBAccess *access)
{
    schemaengine_cpp::TProbe p("TableExistsInDatabase", tableName, access);
    // The name as given: an object test does not upper-case it.
    return p.ts.ObjectExists(tableName, QStringLiteral("TABLE"));
}

bool IndexExistsInDatabase(const QString &tableName, const QString &indexName, TDBAccess *access)
{
    schemaengine_cpp::TProbe p("IndexExistsInDatabase", tableName, access);
    return p.ts.IndexExists(indexName, {});
}

bool FieldExistsInDatabase(const QString &tableName, const QString &fieldName, TDBAccess *access)
{
    schemaengine_cpp::TProbe p("FieldExistsInDatabase", tableName, access);
    return p.ts.FieldExists(fieldName);
}

// ------------------------------------------------------------ translation

namespace schemaengine_cpp {

// The items of a comma list (an empty text has none).
QStringList commaItems(const QString &text)
{
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
}

// Translates the value of a name=value line when present and not empty.
void translateLine(TComponentTranslator *tr, TStrings *lines, const QString &name, const QString &key)
{
    const QString value = lines->Values(name);
    if (!value.isEmpty())
        lines->SetValue(name, TranslateValue(tr, key, value));
}

// Each item i of the values list under prefix + "[" + key i + "]", when both
// lists have the same non-zero number of items.
void translateList(TComponentTranslator *tr, TStrings *lines, const QString &keysName, const QString &valuesName,
                   const QString &prefix)
{
    const QStringList keys = commaItems(lines->Values(keysName));
    QStringList values = commaItems(lines->Values(valuesName));
    if (keys.isEmpty() || keys.size() != values.size())
        return;
    for (qsizetype i = 0; i < values.size(); ++i)
        values[i] = TranslateValue(tr, prefix + QLatin1Char('[') + keys[i] + QLatin1Char(']'), values[i]);
    lines->SetValue(valuesName, values.join(QLatin1Char(',')));
}

} // namespace schemaengine_cpp

bool TranslateTableStruct(TComponentTranslator *translator)
{
    auto *ts = qobject_cast<TTableStruct *>(translator ? translator->Instance : nullptr);
    if (!ts)
        return false;
    using schemaengine_cpp::translateLine;
    using schemaengine_cpp::translateList;
    const QString name = ts->Name();
    translateLine(translator, ts->Custom, QStringLiteral("Label"), name + QStringLiteral("_Label"));
    translateLine(translator, ts->Custom, QStringLiteral("MultiLabel"), name + QStringLiteral("_MultiLabel"));
    translateList(translator, ts->Custom, QStringLiteral("DataSubSetCodes"), QStringLiteral("DataSubSetTitles"),
                  name + QStringLiteral(".DATASUBSET"));
    for (int i = 0; i < ts->Fields->Count(); ++i) {
        TFieldItem *f = ts->Fields->GetItem(i);
        const QString prefix = name + QLatin1Char('.') + f->FieldName;
        translateLine(translator, f->Custom, QStringLiteral("Label"), prefix);
        translateList(translator, f->Custom, QStringLiteral("LookupKeys"), QStringLiteral("LookupValues"), prefix);
    }
    for (int i = 0; i < ts->Links->Count(); ++i) {
        TLinkItem *l = ts->Links->GetItem(i);
        translateLine(translator, l->Custom, QStringLiteral("Label"),
                      name + QStringLiteral(".Link[") + l->MasterFields + QLatin1Char(']'));
    }
    return true;
}

void InitSchemaEngine()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterTranslationHook(&TranslateTableStruct);
    // The kernel's self-upgrade runs the schema engine's steps, and the
    // stand-in runs dbo.orv_guid() on the reference of the GUID text.
    InstallKernelUpgrade();
    InstallOrvGuidClr();
}
