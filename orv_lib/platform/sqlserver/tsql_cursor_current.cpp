// Cursors in the stand-in: OPEN keeps the rows of the cursor's query, and,
// for an updatable cursor over one table, the rowid of each row, so that
// UPDATE and DELETE ... WHERE CURRENT OF reach the row the cursor stands on.
#include "tsql_engine.h"

#include <sqlite3.h>

namespace tsql_cursor_current_cpp {

using namespace TSql;

// The table an updatable cursor's query reads: one query over one table,
// without DISTINCT, grouping or set operations.  Empty otherwise.
QString singleTable(const SelectStmt &s)
{
    if (s.specs.size() != 1)
        return QString();
    const QuerySpec &q = s.specs[0];
    if (q.distinct || !q.groupBy.empty() || q.having || q.from.size() != 1 || !q.into.isEmpty())
        return QString();
    const TableRefP &t = q.from[0];
    if (t->kind != TableRef::Table)
        return QString();
    for (const SelectItem &i : q.items)
        if (!i.assignVar.isEmpty())
            return QString();
    return t->baseName();
}

} // namespace tsql_cursor_current_cpp

namespace TSql {

void Engine::openCursor(Cursor &c)
{
    c.tableName.clear();
    c.rowids.clear();
    std::shared_ptr<SelectStmt> select = c.select;
    bool withRowid = false;
    if (!c.readOnly) {
        const QString table = tsql_cursor_current_cpp::singleTable(*c.select);
        if (!table.isEmpty()) {
            const TableInfo *ti = findTable(c.select->specs[0].from[0]->name);
            if (ti && ti->xtype == QLatin1String("U")) {
                // The query with the rowid of its table as a last, hidden column.
                select = std::make_shared<SelectStmt>(*c.select);
                auto e = std::make_shared<Expr>();
                e->kind = EK::Func;
                e->name = QStringLiteral("$rowid");
                SelectItem item;
                item.expr = e;
                item.alias = QStringLiteral("__rowid");
                select->specs[0].items.push_back(item);
                c.tableName = ti->name;
                withRowid = true;
            }
        }
    }
    binds_.clear();
    Query q = txSelect(*select, nullptr);
    std::vector<QVariant> mine;
    mine.swap(binds_);
    const size_t shown = withRowid ? q.cols.size() - 1 : q.cols.size();
    QList<QVariantList> rows;
    std::vector<qint64> rowids;
    eachRow(q.sql, mine, [&](sqlite3_stmt *stm) {
        QVariantList row;
        for (size_t i = 0; i < shown; ++i)
            row << readColumn(stm, int(i), q.cols[i].type);
        rows << row;
        if (withRowid)
            rowids.push_back(sqlite3_column_int64(stm, int(shown)));
    });
    q.cols.resize(shown);
    c.cols = q.cols;
    c.rows = rows;
    c.rowids = std::move(rowids);
    c.pos = -1;
    c.open = true;
}

// The rowid of the one table of the cursor query being opened.
SqlExpr Engine::txCursorRowid(const Expr &, const Scope &scope)
{
    SqlExpr r;
    r.sql = QuoteSqliteName(scope.sources.at(0).sqlAlias) + QStringLiteral(".rowid");
    r.type = MakeType("bigint");
    return r;
}

// WHERE CURRENT OF cursor: the target's row the cursor last fetched.
SqlExpr Engine::txCurrentOf(const Expr &e, const Scope &scope)
{
    const QString name = e.value.toString();
    Cursor *c = findCursor(name);
    if (!c)
        RaiseError(16916, QStringLiteral("A cursor with the name '%1' does not exist.").arg(name));
    if (!c->open)
        RaiseError(16917, QStringLiteral("Cursor is not open."));
    if (c->readOnly || c->tableName.isEmpty())
        RaiseError(16929, QStringLiteral("The cursor is READ ONLY."));
    const Source *target = nullptr;
    for (const Source &src : scope.sources)
        if (SameName(src.tableName, c->tableName)) {
            target = &src;
            break;
        }
    if (!target)
        RaiseError(16933, QStringLiteral("The cursor does not include the table being modified or the table is not "
                                         "updatable through the cursor."));
    if (c->pos < 0 || c->pos >= int(c->rowids.size()))
        RaiseError(16930, QStringLiteral("The requested row is not in the fetch buffer."));
    SqlExpr r;
    r.sql = QuoteSqliteName(target->sqlAlias) + QStringLiteral(".rowid = ") + QString::number(c->rowids[size_t(c->pos)]);
    r.type = MakeType("bit");
    return r;
}

} // namespace TSql
