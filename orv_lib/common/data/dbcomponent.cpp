/*
 * Dispatches database calls by the runtime class of the access object. Registration fills a
 * registry that is created on demand, and the query, command and transaction functions each ask
 * find for the record of the object's class. They then test the routine itself, so an empty
 * std::function gives the same result as an unregistered class: nullptr, false or no action.
 */
#include "orv_lib/common/data/dbcomponent.h"

#include <memory>
#include <typeindex>
#include <vector>

namespace dbcomponent_cpp {

struct Entry {
    std::type_index type;
    TDBComponentInfo info;
};

struct Registry {
    std::vector<Entry> entries;
    // The class and the record found last.
    const Entry *cached = nullptr;
};

std::unique_ptr<Registry> &registry()
{
    static std::unique_ptr<Registry> r;
    return r;
}

// typeid on the dereferenced object yields its dynamic class, so a descendant of a registered
// class is not matched unless it is registered too. Repeated calls on one class skip the scan
// through cached, which points into entries and is valid only until that vector grows or is freed.
const TDBComponentInfo *find(TObject *access)
{
    Registry *r = registry().get();
    if (!access || !r)
        return nullptr;
    const std::type_index t(typeid(*access));
    if (r->cached && r->cached->type == t)
        return &r->cached->info;
    for (const Entry &e : r->entries) {
        if (e.type == t) {
            r->cached = &e;
            return &e.info;
        }
    }
    return nullptr;
}

} // namespace dbcomponent_cpp

void RegisterDBComponent(const std::type_info &accessClass, const TDBOpenQueryProc &openQuery,
                         const TDBExecSQLProc &execSql, const TDBTransactionProc &transaction)
{
    auto &r = dbcomponent_cpp::registry();
    if (!r)
        r = std::make_unique<dbcomponent_cpp::Registry>();
    // Tested before anything changes, so a repeated registration leaves both the first routines
    // and the cached record alone.
    if (IsDBComponentRegistered(accessClass))
        return;
    r->cached = nullptr; // the vector may move its entries
    r->entries.push_back({std::type_index(accessClass), {openQuery, execSql, transaction}});
}

bool IsDBComponentRegistered(const std::type_info &accessClass)
{
    const auto &r = dbcomponent_cpp::registry();
    if (!r)
        return false;
    for (const auto &e : r->entries)
        if (e.type == std::type_index(accessClass))
            return true;
    return false;
}

// The cached pointer goes together with the entries it points into; a later registration starts a
// new registry.
void ClearDBComponentRegistry() { dbcomponent_cpp::registry().reset(); }

TDataSet *DBOpenQueryEx(TObject *access, const QString &sql, const QVariantList &params, const TDBParamTypes &types)
{
    const TDBComponentInfo *i = dbcomponent_cpp::find(access);
    return i && i->OpenQuery ? i->OpenQuery(access, sql, params, types) : nullptr;
}

TDataSet *DBOpenQuery(TObject *access, const QString &sql) { return DBOpenQueryEx(access, sql, {}, {}); }

bool DBExecSQLEx(TObject *access, const QString &sql, const QVariantList &params, const TDBParamTypes &types)
{
    const TDBComponentInfo *i = dbcomponent_cpp::find(access);
    return i && i->ExecSQL ? i->ExecSQL(access, sql, params, types) : false;
}

bool DBExecSQL(TObject *access, const QString &sql) { return DBExecSQLEx(access, sql, {}, {}); }

void DBTransaction(TObject *access, int kind)
{
    const TDBComponentInfo *i = dbcomponent_cpp::find(access);
    if (i && i->Transaction)
        i->Transaction(access, kind);
}
