// UPDATE ... SET @v = col = expr where the expressions read @v: the server
// assigns row by row, so each row sees the value the row before it left
// (a running total, increasing keys or dates).  The variable then lives in
// SQLite for the statement: t_getvar(name) reads it, t_setvar(name, value)
// stores the value and returns it, both evaluated per row by SQLite.
#include "orv_lib/platform/sqlserver/tsql_engine.h"

#include <sqlite3.h>

namespace TSql {

namespace tsql_running_vars_cpp {

QString nameOf(sqlite3_value *v)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)).toLower() : QString();
}

// Whether the expression reads one of the variables.
bool reads(const Expr *e, const std::set<QString> &names)
{
    if (!e)
        return false;
    if (e->kind == EK::Variable && names.count(e->name.toLower()))
        return true;
    for (const ExprP &a : e->args)
        if (reads(a.get(), names))
            return true;
    return false;
}

} // namespace tsql_running_vars_cpp

void Engine::registerRunningVariables()
{
    sqlite3_create_function_v2(
        db, "t_getvar", 1, SQLITE_UTF8, &runningValues_,
        [](sqlite3_context *ctx, int, sqlite3_value **argv) {
            auto *values = static_cast<std::map<QString, sqlite3_value *> *>(sqlite3_user_data(ctx));
            const auto it = values->find(tsql_running_vars_cpp::nameOf(argv[0]));
            if (it == values->end() || !it->second)
                sqlite3_result_null(ctx);
            else
                sqlite3_result_value(ctx, it->second);
        },
        nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(
        db, "t_setvar", 2, SQLITE_UTF8, &runningValues_,
        [](sqlite3_context *ctx, int, sqlite3_value **argv) {
            auto *values = static_cast<std::map<QString, sqlite3_value *> *>(sqlite3_user_data(ctx));
            sqlite3_value *&slot = (*values)[tsql_running_vars_cpp::nameOf(argv[0])];
            sqlite3_value_free(slot);
            slot = sqlite3_value_dup(argv[1]);
            sqlite3_result_value(ctx, argv[1]);
        },
        nullptr, nullptr, nullptr);
}

std::set<QString> Engine::runningVariables(const Stmt &s)
{
    std::set<QString> assigned;
    for (const Assignment &a : s.sets)
        if (!a.variable.isEmpty() && !a.column.isEmpty())
            assigned.insert(a.variable.toLower());
    std::set<QString> running;
    for (const QString &name : assigned)
        for (const Assignment &a : s.sets)
            if (tsql_running_vars_cpp::reads(a.value.get(), {name}))
                running.insert(name);
    return running;
}

void Engine::startRunningVariables()
{
    for (const QString &name : runningVars_) {
        const Var &v = variable(name);
        eachRow(QStringLiteral("SELECT t_setvar(?1, ?2)"), std::vector<QVariant>{QVariant(name), v.value});
    }
}

void Engine::finishRunningVariables(bool keep)
{
    if (keep)
        for (const QString &name : runningVars_) {
            Var &v = variable(name);
            QVariant last;
            eachRow(QStringLiteral("SELECT t_getvar(?1)"), std::vector<QVariant>{QVariant(name)},
                    [&](sqlite3_stmt *q) { last = readColumn(q, 0, v.type); });
            v.value = convertAssign(last, v.type, v.type, true);
        }
    for (auto &[name, value] : runningValues_)
        sqlite3_value_free(value);
    runningValues_.clear();
    runningVars_.clear();
}

} // namespace TSql
