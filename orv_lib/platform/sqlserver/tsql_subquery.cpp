// A subquery used as an expression gives one value: when it returns more
// than one row the statement fails with 512, as on the server.  SQLite takes
// the first row silently, so such a subquery runs inside a wrapper that
// counts at most two of its rows and fails on the second; the value keeps
// the column's affinity (it comes from a named column of the wrapper).
// Subqueries that cannot return more than one row (TOP 1, no FROM, an
// aggregate without GROUP BY, FOR XML) are left as they are.
#include "tsql_engine.h"

#include <sqlite3.h>

namespace tsql_subquery_cpp {

using namespace TSql;

bool isAggregate(const QString &name)
{
    static const QStringList names = {QStringLiteral("COUNT"), QStringLiteral("COUNT_BIG"), QStringLiteral("SUM"),
                                      QStringLiteral("MIN"),   QStringLiteral("MAX"),       QStringLiteral("AVG"),
                                      QStringLiteral("STDEV"), QStringLiteral("STDEVP"),    QStringLiteral("VAR"),
                                      QStringLiteral("VARP")};
    return names.contains(name.trimmed(), Qt::CaseInsensitive);
}

// Whether the expression holds an aggregate of its own query (not one of
// a nested subquery, nor a windowed one).
bool holdsAggregate(const ExprP &e)
{
    if (!e)
        return false;
    if (e->kind == EK::Func && !e->over && isAggregate(e->name))
        return true;
    for (const ExprP &a : e->args)
        if (holdsAggregate(a))
            return true;
    return false;
}

void fnSingleRow(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_int64(argv[0]) > 1) {
        FunctionFailed(ctx, 512,
                       QStringLiteral("Subquery returned more than 1 value. This is not permitted when the subquery "
                                      "follows =, !=, <, <= , >, >= or when the subquery is used as an expression."));
        return;
    }
    sqlite3_result_int(ctx, 1);
}

} // namespace tsql_subquery_cpp

namespace TSql {

bool SubqueryGivesOneRowAtMost(const SelectStmt &s)
{
    using namespace tsql_subquery_cpp;
    if (!s.forXml.isEmpty())
        return true;
    if (s.specs.size() != 1)
        return false;
    const QuerySpec &q = s.specs.front();
    if (q.top && !q.topPercent && q.top->kind == EK::Literal && q.top->value.toLongLong() <= 1)
        return true;
    if (q.from.empty() && !q.where)
        return true;
    if (q.groupBy.empty() && !q.having)
        for (const SelectItem &item : q.items)
            if (holdsAggregate(item.expr))
                return true;
    return false;
}

QString SingleRowSubquery(const QString &querySql)
{
    return QStringLiteral("(WITH _sq(v) AS (%1) SELECT v FROM (SELECT v, count(*) OVER () AS n FROM "
                          "(SELECT v FROM _sq LIMIT 2)) WHERE t_single_row(n))")
        .arg(querySql);
}

void RegisterSubqueryFunctions(sqlite3 *db, Engine *engine)
{
    sqlite3_create_function_v2(db, "t_single_row", 1, SQLITE_UTF8, engine, tsql_subquery_cpp::fnSingleRow, nullptr,
                               nullptr, nullptr);
}

} // namespace TSql
