// Table variables of user functions called from inside a query (a select
// list, a WHERE, INSERT ... SELECT, an UPDATE's SET, a cursor's query).
// Such a function runs while SQLite steps the query's statement, and there
// SQLite neither drops a table nor takes a new one well (a new table aborts
// an UPDATE with FROM, a UNION or a subquery).  So, before a statement that
// calls user functions runs, the tables that their bodies and the functions
// they call declare are made, under names no statement can give; inside the
// query a declaration takes one of its shape (under its own name, empty) and
// gives it back, emptied, when its call ends: each call has its own, a
// function called once per row sees empty ones at each call.  They go when
// the batch ends.
#include "tsql_engine.h"

#include "tsql_lexer.h"

#include <QtCore/QStringMatcher>
#include <map>
#include <sqlite3.h>

namespace tsql_query_tables_cpp {

using namespace TSql;

// What makes two declarations the same table: every column with its type,
// nullability, identity and default, the key and the constraints.
QString shapeOf(const VarDecl &d)
{
    auto n = [](auto v) { return QString::number(v); };
    QStringList parts;
    for (const ColumnDef &c : d.columns)
        parts << QStringList{QStringLiteral("c"), c.name, c.type.name, n(c.type.length), n(c.type.precision),
                             n(c.type.scale), n(int(c.nullable)), n(int(c.nullSpecified)), n(int(c.identity)),
                             n(c.seed), n(c.increment), c.defaultText, n(int(c.primaryKey)), n(int(c.unique)),
                             n(int(c.clustered))}
                     .join(u'\x1f');
    parts << QStringLiteral("pk\x1f") + d.pkColumns.join(u',');
    for (const ConstraintDef &k : d.constraints) {
        QStringList desc;
        for (bool b : k.descending)
            desc << n(int(b));
        parts << QStringList{QStringLiteral("k"), n(int(k.kind)), k.name, n(int(k.clustered)), k.columns.join(u','),
                             desc.join(u','), k.exprText, k.refTable.join(u'.'), k.refColumns.join(u','), k.onDelete,
                             k.onUpdate, n(int(k.columnLevel))}
                     .join(u'\x1f');
    }
    return parts.join(u'\n');
}

QString keptName(int id)
{
    // A '~' after the '@' alone: no declared name maps to it.
    return QStringLiteral("@~kept~%1").arg(id);
}

void collectTables(const std::vector<StmtP> &list, std::vector<VarDecl> &out)
{
    for (const StmtP &s : list) {
        if (!s)
            continue;
        if (s->kind == SK::Declare)
            for (const VarDecl &d : s->decls)
                if (d.isTable)
                    out.push_back(d);
        collectTables(s->body, out);
        collectTables(s->elseBody, out);
    }
}

// The names a module's text calls: a name before "(" and the name EXEC runs.
QStringList calledNames(const QString &text)
{
    QStringList out;
    const std::vector<Token> toks = Tokenize(text);
    auto isName = [](const Token &t) { return t.kind == TokKind::Ident || t.kind == TokKind::Bracketed; };
    for (size_t i = 0; i + 1 < toks.size(); ++i) {
        if (isName(toks[i]) && toks[i + 1].isSymbol("(")) {
            out << toks[i].text;
        } else if (toks[i].isWord("exec") || toks[i].isWord("execute")) {
            size_t j = i + 1;
            if (j + 1 < toks.size() && toks[j].kind == TokKind::Variable && toks[j + 1].isSymbol("="))
                j += 2;
            while (j + 2 < toks.size() && isName(toks[j]) && toks[j + 1].isSymbol("."))
                j += 2;
            if (j < toks.size() && isName(toks[j]))
                out << toks[j].text;
        }
    }
    out.removeDuplicates();
    return out;
}

const char *const kFunctionTypes = "'FN', 'IF', 'TF'";

} // namespace tsql_query_tables_cpp

namespace TSql {

using namespace tsql_query_tables_cpp;

void Engine::readyQueryTables(const QString &sql)
{
    if (!queryFunctions_ || udfInStep > 0 || readyingTables_)
        return;
    // Every statement prepared passes here: the marker's skip table is made once.
    static const QStringMatcher marker(u"t_udf(");
    constexpr qsizetype markerSize = 6;
    qsizetype at = marker.indexIn(sql);
    if (at < 0)
        return;
    readyingTables_ = true;
    const auto done = OnScopeExit([this] { readyingTables_ = false; });
    std::vector<int> pending;
    QSet<int> seen;
    for (; at >= 0; at = marker.indexIn(sql, at + markerSize)) {
        qsizetype end = at + markerSize;
        while (end < sql.size() && (sql[end].isDigit() || (end == at + markerSize && sql[end] == u'-')))
            ++end;
        bool ok = false;
        const int id = sql.mid(at + markerSize, end - at - markerSize).toInt(&ok);
        if (ok && !seen.contains(id)) {
            seen.insert(id);
            pending.push_back(id);
        }
    }
    // The declarations of every function the query may reach, each counted
    // once: a function is on a chain of calls once (one calling itself
    // makes its further tables while the query runs).
    std::map<QString, std::pair<VarDecl, int>> need;
    try {
        while (!pending.empty()) {
            const int id = pending.back();
            pending.pop_back();
            std::shared_ptr<ModuleDef> m = moduleOf(id);
            auto it = functionTables_.find(id);
            if (it == functionTables_.end() || it->second.module != m) {
                FunctionTables f;
                f.module = m;
                collectTables(m->body, f.tables);
                if (m->xtype == QLatin1String("TF")) {
                    VarDecl r;
                    r.name = m->returnTable;
                    r.isTable = true;
                    r.columns = m->returnColumns;
                    r.pkColumns = m->returnPk;
                    f.tables.push_back(r);
                }
                for (const QString &n : calledNames(m->text))
                    if (findObject(n, kFunctionTypes))
                        f.callees << n;
                it = functionTables_.insert_or_assign(id, std::move(f)).first;
            }
            for (const VarDecl &d : it->second.tables) {
                auto &n = need.try_emplace(shapeOf(d), d, 0).first->second;
                ++n.second;
            }
            for (const QString &n : std::as_const(it->second.callees))
                if (std::optional<int> callee = findObject(n, kFunctionTypes); callee && !seen.contains(*callee)) {
                    seen.insert(*callee);
                    pending.push_back(*callee);
                }
        }
        // A rollback may have undone kept tables made in what it undid.
        if (!need.empty() && !keptTables_.empty()) {
            QSet<int> live;
            eachRow(QStringLiteral("SELECT id FROM temp.__orv_tobjects WHERE substr(name, 1, 7) = '@~kept~'"), {},
                    [&](sqlite3_stmt *st) { live.insert(sqlite3_column_int(st, 0)); });
            std::erase_if(keptTables_, [&](const KeptTable &k) { return !live.contains(k.id); });
        }
        for (const auto &[shape, want] : need) {
            int have = 0;
            for (const KeptTable &k : keptTables_)
                have += k.shape == shape ? 1 : 0;
            for (; have < want.second; ++have) {
                // Made under a name of its own, then named as kept (also
                // what a failed making left, which then goes with the batch).
                const VarDecl &d = want.first;
                const QString made = d.name + QStringLiteral("~ready");
                tableVars_ << d.name;
                const auto unlist = OnScopeExit([&] {
                    tableVars_.removeOne(d.name);
                    try {
                        stepOnce(QStringLiteral("UPDATE temp.__orv_tobjects SET name = '@~kept~' || id WHERE name = ?1"),
                                 {made});
                    } catch (const ESqlServerError &) {
                        // the catalog could not be written: the making failed with it
                    }
                });
                const int id = createTableObject(made, d.columns, d.pkColumns, QString(), true, d.constraints);
                KeptTable k;
                k.shape = shape;
                k.id = id;
                k.sqlName = queryValue(QStringLiteral("SELECT sqlname FROM temp.__orv_tobjects WHERE id = ?1"), {id})
                                .toString();
                keptTables_.push_back(k);
                tableCache_.clear();
            }
        }
    } catch (const ESqlServerError &) {
        // A declaration that cannot be made fails where the function runs it.
        keptTables_.push_back(KeptTable());   // what it left goes with the batch
        tableCache_.clear();
    }
}

bool Engine::declareKeptTable(const VarDecl &d)
{
    if (udfInStep == 0)
        return false;
    const QString shape = shapeOf(d);
    const QString name = tableVarName(d.name);
    for (auto it = keptTables_.begin(); it != keptTables_.end();) {
        if (it->shape != shape) {
            ++it;
            continue;
        }
        const KeptTable k = *it;
        it = keptTables_.erase(it);
        // A rollback may have undone the table (made in the statement it undid).
        if (!queryValue(QStringLiteral("SELECT 1 FROM temp.__orv_tobjects WHERE id = ?1 AND name = ?2"),
                        {k.id, keptName(k.id)})
                 .isValid())
            continue;
        exec(QStringLiteral("DELETE FROM temp.%1").arg(QuoteSqliteName(k.sqlName)));
        stepOnce(QStringLiteral("UPDATE temp.__orv_tobjects SET name = ?1, ident_last = NULL WHERE id = ?2"),
                 {name, k.id});
        stepTableShapes_[k.id] = shape;
        tableCache_.clear();
        return true;
    }
    const int id = createTableObject(name, d.columns, d.pkColumns, QString(), true, d.constraints);
    stepTableShapes_[id] = shape;
    return true;
}

void Engine::releaseTableObject(const TableInfo &t)
{
    if (udfInStep == 0 || !t.temp || !t.name.startsWith(u'@')) {
        dropTableObject(t);
        return;
    }
    // Inside a query: the rows go now, the storage once the query is done.
    KeptTable k;
    k.id = t.id;
    k.sqlName = t.sqlName;
    if (const auto it = stepTableShapes_.find(t.id); it != stepTableShapes_.end()) {
        k.shape = it->second;
        stepTableShapes_.erase(it);
    }
    exec(QStringLiteral("DELETE FROM temp.%1").arg(QuoteSqliteName(t.sqlName)));
    stepOnce(QStringLiteral("UPDATE temp.__orv_tobjects SET name = ?1 WHERE id = ?2"), {keptName(t.id), t.id});
    tableCache_.clear();
    // An entry of the same id left by a rollback names a table that is gone.
    std::erase_if(keptTables_, [&](const KeptTable &x) { return x.id == t.id; });
    keptTables_.push_back(k);   // one of no known shape is never taken again
}

void Engine::dropKeptTables() noexcept
{
    if (udfInStep > 0 || keptTables_.empty())
        return;
    // Every kept table of the catalog, also one a rollback brought back.
    try {
        std::vector<TableInfo> kept;
        eachRow(QStringLiteral("SELECT id, sqlname, name FROM temp.__orv_tobjects WHERE substr(name, 1, 7) = '@~kept~'"),
                {}, [&](sqlite3_stmt *st) {
                    TableInfo t;
                    t.id = sqlite3_column_int(st, 0);
                    t.temp = true;
                    t.sqlName = ColumnText(st, 1);
                    t.name = ColumnText(st, 2);
                    t.xtype = QStringLiteral("U");
                    kept.push_back(t);
                });
        for (const TableInfo &t : kept) {
            try {
                dropTableObject(t);
            } catch (const ESqlServerError &) {
                // left for the next batch that keeps tables
            }
        }
    } catch (...) {
        // the catalog could not be read: the next batch tries again
    }
    keptTables_.clear();
    stepTableShapes_.clear();
    tableCache_.clear();
}

} // namespace TSql
