// Common table expressions (WITH, also recursive, with MAXRECURSION and
// error 530) and ROW_NUMBER() OVER (PARTITION BY ... ORDER BY ...).  A CTE
// is translated where the statement names it, as a SQLite WITH inside a
// derived table; a recursive one carries a hidden level column that bounds
// its recursion.
#include "tsql_engine.h"

#include "tsql_parser.h"

#include <QtCore/QRegularExpression>
#include <sqlite3.h>

namespace tsql_cte_cpp {

using namespace TSql;

const QString kLevel = QStringLiteral("__lvl");

bool RefersTo(const TableRefP &t, const QString &name)
{
    if (!t)
        return false;
    if (t->kind == TableRef::Join)
        return RefersTo(t->left, name) || RefersTo(t->right, name);
    if (t->kind == TableRef::Table) {
        bool plain = true;
        for (qsizetype i = 0; i + 1 < t->name.size(); ++i)
            plain = plain && t->name[i].isEmpty();
        return plain && SameName(t->baseName(), name);
    }
    return false;
}

bool SpecRefersTo(const QuerySpec &q, const QString &name)
{
    for (const TableRefP &t : q.from)
        if (RefersTo(t, name))
            return true;
    return false;
}

// The name (alias, or the CTE's own name) the recursive member reads itself under.
QString SelfAlias(const TableRefP &t, const QString &name)
{
    if (!t)
        return {};
    if (t->kind == TableRef::Join) {
        const QString l = SelfAlias(t->left, name);
        return l.isEmpty() ? SelfAlias(t->right, name) : l;
    }
    if (RefersTo(t, name))
        return t->alias.isEmpty() ? name : t->alias;
    return {};
}

ExprP Make(EK kind)
{
    auto e = std::make_shared<Expr>();
    e->kind = kind;
    return e;
}

ExprP IntLiteral(int v)
{
    ExprP e = Make(EK::Literal);
    e->value = v;
    e->type.name = QStringLiteral("int");
    return e;
}

ExprP LevelOf(const QString &alias)
{
    ExprP e = Make(EK::Column);
    e->parts = QStringList{alias, kLevel};
    return e;
}

void CteLevel(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const qint64 level = sqlite3_value_int64(argv[0]);
    const qint64 max = sqlite3_value_int64(argv[1]);
    if (level > max) {
        FunctionFailed(ctx, 530, QStringLiteral("The statement terminated. The maximum recursion %1 has been exhausted "
                                                "before statement completion.").arg(max));
        return;
    }
    sqlite3_result_int(ctx, 1);
}

} // namespace tsql_cte_cpp

namespace TSql {

using namespace tsql_cte_cpp;

void Engine::registerCte()
{
    sqlite3_create_function_v2(db, "t_cte_level", 2, SQLITE_UTF8, this, CteLevel, nullptr, nullptr, nullptr);
}

void Engine::pushCtes(const std::vector<CteDef> &ctes, const QStringList &options)
{
    if (ctes.empty())
        return;
    int max = 100;
    static const QRegularExpression maxRecursion(QStringLiteral("maxrecursion\\s+(\\d+)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    for (const QString &o : options)
        if (const QRegularExpressionMatch m = maxRecursion.match(o); m.hasMatch()) {
            max = m.captured(1).toInt();
            if (max > 32767)
                RaiseError(310, QStringLiteral("The value %1 specified for the MAXRECURSION option exceeds the allowed "
                                               "maximum of 32767.").arg(m.captured(1)));
        }
    for (size_t i = 0; i < ctes.size(); ++i) {
        for (size_t j = 0; j < i; ++j)
            if (SameName(ctes[j].name, ctes[i].name))
                RaiseError(252, QStringLiteral("Common table expression defined with duplicate name '%1'.")
                                    .arg(ctes[i].name));
        CteFrame f;
        f.def = &ctes[i];
        f.maxRecursion = max;
        ctes_.push_back(f);
    }
}

std::optional<QString> Engine::cteSource(const TableRef &t, Scope &scope)
{
    for (qsizetype i = 0; i + 1 < t.name.size(); ++i)
        if (!t.name[i].isEmpty())
            return std::nullopt;
    int at = -1;
    for (int i = int(ctes_.size()) - 1; i >= 0 && at < 0; --i)
        if (SameName(ctes_[size_t(i)].def->name, t.baseName()))
            at = i;
    if (at < 0)
        return std::nullopt;
    const CteDef &def = *ctes_[size_t(at)].def;
    const int max = ctes_[size_t(at)].maxRecursion;
    TableInfo ti;
    ti.name = def.name;
    if (ctes_[size_t(at)].defining) {
        // The recursive member reads the rows of the level before.
        ti.cols = ctes_[size_t(at)].cols;
        ColInfo level;
        level.name = kLevel;
        level.type.name = QStringLiteral("int");
        ti.cols.push_back(level);
        addSource(scope, ti, t.alias, !t.alias.isEmpty());
        return QuoteSqliteName(ctes_[size_t(at)].sqlName) + QStringLiteral(" AS ") +
               QuoteSqliteName(scope.sources.back().sqlAlias);
    }
    const SelectStmt &sel = *def.select;
    size_t firstRecursive = sel.specs.size();
    for (size_t i = 0; i < sel.specs.size() && firstRecursive == sel.specs.size(); ++i)
        if (SpecRefersTo(sel.specs[i], def.name))
            firstRecursive = i;
    // Named by its place among the names in force: the same statement gives the same text.
    const QString sqlName = QStringLiteral("cte%1_%2").arg(QString::number(at), def.name);
    auto columnsOf = [&](const Query &q, size_t count) {
        if (!def.columns.isEmpty() && qsizetype(count) != def.columns.size())
            RaiseError(8158, QStringLiteral("'%1' has %2 columns than were specified in the column list.")
                                 .arg(def.name, qsizetype(count) > def.columns.size() ? QStringLiteral("more")
                                                                                       : QStringLiteral("fewer")));
        std::vector<ColInfo> cols;
        for (size_t i = 0; i < count; ++i) {
            ColInfo c;
            c.name = def.columns.isEmpty() ? q.cols[i].name : def.columns[qsizetype(i)];
            if (c.name.isEmpty())
                RaiseError(8155, QStringLiteral("No column name was specified for column %1 of '%2'.")
                                     .arg(QString::number(i + 1), def.name));
            c.type = q.cols[i].type;
            c.nullable = true;
            cols.push_back(c);
        }
        return cols;
    };
    auto nameList = [](const std::vector<ColInfo> &cols) {
        QStringList names;
        for (const ColInfo &c : cols)
            names << QuoteSqliteName(c.name);
        return names.join(QStringLiteral(", "));
    };
    QString sql;
    if (firstRecursive == sel.specs.size()) {
        const Query q = txSelect(sel, nullptr);
        ti.cols = columnsOf(q, q.cols.size());
        sql = QStringLiteral("(WITH %1(%2) AS (%3) SELECT * FROM %1)")
                  .arg(QuoteSqliteName(sqlName), nameList(ti.cols), q.sql);
    } else {
        if (firstRecursive == 0)
            RaiseError(246, QStringLiteral("No anchor member was specified for recursive query \"%1\".").arg(def.name));
        for (size_t i = firstRecursive; i < sel.specs.size(); ++i)
            if (sel.setOps[i - 1] != QLatin1String("UNION ALL"))
                RaiseError(252, QStringLiteral("Recursive common table expression '%1' does not contain a top-level "
                                               "UNION ALL operator.").arg(def.name));
        SelectStmt anchor, recursive;
        for (size_t i = 0; i < sel.specs.size(); ++i) {
            SelectStmt &part = i < firstRecursive ? anchor : recursive;
            if (!part.specs.empty())
                part.setOps.push_back(sel.setOps[i - 1]);
            QuerySpec spec = sel.specs[i];
            SelectItem level;
            level.alias = kLevel;
            if (i < firstRecursive) {
                level.expr = IntLiteral(0);
            } else {
                QString self;
                for (const TableRefP &f : spec.from)
                    if (self.isEmpty())
                        self = SelfAlias(f, def.name);
                ExprP next = Make(EK::Binary);
                next->name = QStringLiteral("+");
                next->args = {LevelOf(self), IntLiteral(1)};
                level.expr = next;
                if (max > 0) {
                    // Rows of the last level allowed still recurse once: a row beyond it is the error.
                    ExprP bound = Make(EK::Compare);
                    bound->name = QStringLiteral("<=");
                    bound->args = {LevelOf(self), IntLiteral(max)};
                    if (spec.where) {
                        ExprP both = Make(EK::And);
                        both->args = {spec.where, bound};
                        spec.where = both;
                    } else {
                        spec.where = bound;
                    }
                }
            }
            spec.items.push_back(level);
            part.specs.push_back(spec);
        }
        const Query qa = txSelect(anchor, nullptr);
        ti.cols = columnsOf(qa, qa.cols.size() - 1);
        {
            ctes_[size_t(at)].defining = true;
            ctes_[size_t(at)].cols = ti.cols;
            ctes_[size_t(at)].sqlName = sqlName;
            auto done = OnScopeExit([&] { ctes_[size_t(at)].defining = false; });
            const Query qr = txSelect(recursive, nullptr);
            if (qr.cols.size() != qa.cols.size())
                RaiseError(205, QStringLiteral("All queries combined using a UNION, INTERSECT or EXCEPT operator must "
                                               "have an equal number of expressions in their target lists."));
            sql = QStringLiteral("(WITH RECURSIVE %1(%2, %3) AS (%4 UNION ALL %5) SELECT %2 FROM %1%6)")
                      .arg(QuoteSqliteName(sqlName), nameList(ti.cols), QuoteSqliteName(kLevel), qa.sql, qr.sql,
                           max > 0 ? QStringLiteral(" WHERE t_cte_level(%1, %2)")
                                         .arg(QuoteSqliteName(kLevel), QString::number(max))
                                   : QString());
        }
    }
    addSource(scope, ti, t.alias, !t.alias.isEmpty());
    return sql + QStringLiteral(" AS ") + QuoteSqliteName(scope.sources.back().sqlAlias);
}

SqlExpr Engine::txWindow(const Expr &e, const Scope &scope)
{
    QStringList partition, order;
    for (const ExprP &p : e.over->partitionBy) {
        const SqlExpr x = tx(p, scope);
        const TypeClass c = ClassOf(x.type);
        partition << x.sql + (c == TypeClass::Char || c == TypeClass::NChar ? QStringLiteral(" COLLATE TSQL") : QString());
    }
    for (size_t i = 0; i < e.over->orderBy.size(); ++i) {
        const SqlExpr x = tx(e.over->orderBy[i], scope);
        const TypeClass c = ClassOf(x.type);
        order << exactOrderKey(x) + (c == TypeClass::Char || c == TypeClass::NChar ? QStringLiteral(" COLLATE TSQL")
                                                                                   : QString()) +
                     (e.over->descending[i] ? QStringLiteral(" DESC") : QString());
    }
    SqlExpr r;
    r.sql = QStringLiteral("row_number() OVER (%1ORDER BY %2)")
                .arg(partition.isEmpty() ? QString()
                                         : QStringLiteral("PARTITION BY ") + partition.join(QStringLiteral(", ")) +
                                               u' ',
                     order.join(QStringLiteral(", ")));
    r.type.name = QStringLiteral("bigint");
    r.nullable = false;
    return r;
}

} // namespace TSql
