// FOREIGN KEY and CHECK constraints of the stand-in.  They live in the
// catalog (an object of type F or C with a row of __orv_constraints) and are
// enforced after each data change on the rows it touched, with the server's
// error 547; WITH NOCHECK and NOCHECK CONSTRAINT are honoured.
#include "tsql_engine.h"

#include "tsql_parser.h"

#include <sqlite3.h>

namespace tsql_constraints_cpp {

using namespace TSql;

struct ConstraintRow
{
    int id = 0;
    QString name, kind;
    int tableId = 0, refId = 0;
    QStringList cols, refCols;
    QString expr;
    bool columnLevel = false;
    bool qi = true;
};

// A CHECK condition as the WHERE of a query: as a select item, "col = 'x'"
// would read as a column alias.
QString CheckQueryText(const QString &expr)
{
    return QStringLiteral("select 1 where ") + expr;
}

} // namespace tsql_constraints_cpp

namespace TSql {

using namespace tsql_constraints_cpp;

const TableInfo *Engine::tableById(int id)
{
    QVariant name = queryValue(QStringLiteral("SELECT name FROM main.__orv_objects WHERE id = ?1 UNION ALL "
                                              "SELECT name FROM temp.__orv_tobjects WHERE id = ?1"), {id});
    if (!name.isValid())
        return nullptr;
    return findTable({name.toString()});
}

bool Engine::hasActiveConstraints(const TableInfo &t)
{
    return queryValue(QStringLiteral("SELECT 1 FROM main.__orv_constraints WHERE (table_id = ?1 OR ref_id = ?1) AND "
                                     "disabled = 0 LIMIT 1"), {t.id}).isValid();
}

void Engine::addCheckOrForeignKey(const TableInfo &t, const ConstraintDef &c, bool noCheck)
{
    const Catalog &cat = t.catalog();
    const bool fk = c.kind == ConstraintDef::ForeignKey;
    if (fk && t.temp)
        return;   // foreign keys are not enforced on temporary tables: the server skips their definition
    QStringList cols;
    for (const QString &k : c.columns) {
        int ci = t.columnIndex(k);
        if (ci < 0) {
            if (fk)
                RaiseError(1769, QStringLiteral("Foreign key '%1' references invalid column '%2' in referencing table "
                                                "'%3'.").arg(c.name, k, t.name));
            RaiseError(207, QStringLiteral("Invalid column name '%1'.").arg(k));
        }
        cols << t.cols[ci].name;
    }
    QString name = c.name;
    if (name.isEmpty())
        name = unnamedConstraintName(fk ? QStringLiteral("FK") : QStringLiteral("CK"), t.name,
                                     fk || c.columnLevel ? cols.value(0) : QString());
    else if (findObject(name))
        RaiseError(2714, QStringLiteral("There is already an object named '%1' in the database.").arg(name));
    int refId = 0;
    QStringList refCols;
    if (fk) {
        const TableInfo *rp = findTable(c.refTable);
        if (!rp || rp->xtype != QLatin1String("U"))
            RaiseError(1767, QStringLiteral("Foreign key '%1' references invalid table '%2'.")
                                 .arg(name, c.refTable.join(u'.')));
        const TableInfo ref = *rp;
        if (c.refColumns.isEmpty()) {
            refCols = ref.pk;
        } else {
            for (const QString &k : c.refColumns) {
                int ci = ref.columnIndex(k);
                if (ci < 0)
                    RaiseError(1770, QStringLiteral("Foreign key '%1' references invalid column '%2' in referenced "
                                                    "table '%3'.").arg(name, k, ref.name));
                refCols << ref.cols[ci].name;
            }
        }
        if (refCols.size() != cols.size())
            RaiseError(8139, QStringLiteral("Number of referencing columns in foreign key differs from number of "
                                            "referenced columns, table '%1'.").arg(t.name));
        bool keyed = false;
        for (const IndexInfo &ix : indexesOf(ref)) {
            if (!ix.unique() || ix.keys.size() != refCols.size())
                continue;
            bool same = true;
            for (const QString &k : refCols)
                same = same && ix.keys.contains(k, Qt::CaseInsensitive);
            keyed = keyed || same;
        }
        if (!keyed)
            RaiseError(1776, QStringLiteral("There are no primary or candidate keys in the referenced table '%1' that "
                                            "match the referencing column list in the foreign key '%2'.")
                                 .arg(ref.name, name));
        refId = ref.id;
        checkForeignKeyActions(t, c, name, refId, cols);
    } else {
        // The expression must name columns of the table.
        Batch b = ParseBatch(CheckQueryText(c.exprText), opts.QuotedIdentifier);
        Scope scope;
        addSource(scope, t, QString(), false);
        std::vector<QVariant> saved;
        saved.swap(binds_);
        auto restore = OnScopeExit([&] { binds_.swap(saved); });
        tx(b.statements.at(0)->select->specs.at(0).where, scope);
    }
    const int id = insertObject(cat, name, fk ? QStringLiteral("F") : QStringLiteral("C"), t.id);
    const QString actions = fk ? ForeignKeyActionsText(c) : QString();
    stepOnce(QStringLiteral("INSERT INTO main.__orv_constraints(id, table_id, kind, cols, ref_id, ref_cols, expr, "
                            "column_level, disabled, not_trusted, qi) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9, ?10)"),
             {id, t.id, fk ? QStringLiteral("F") : QStringLiteral("C"), cols.join(u','), refId ? QVariant(refId) : QVariant(),
              refCols.isEmpty() ? QVariant() : QVariant(refCols.join(u',')),
              fk ? (actions.isEmpty() ? QVariant() : QVariant(actions)) : QVariant(c.exprText),
              c.columnLevel ? 1 : 0, noCheck ? 1 : 0, opts.QuotedIdentifier ? 1 : 0});
    if (!noCheck)
        runConstraintChecks(t, QStringLiteral("ALTER TABLE"),
                            cat.schema + u'.' + QuoteSqliteName(t.sqlName), QString(), id);
    forgetTable(t.id, t.name);
}

void Engine::setConstraintsEnabled(const TableInfo &t, const QStringList &names, bool enable, bool validate)
{
    const bool all = names.size() == 1 && names[0] == QLatin1String("ALL");
    QList<int> ids;
    if (all) {
        eachRow(QStringLiteral("SELECT id FROM main.__orv_constraints WHERE table_id = ?1"), {t.id},
                [&](sqlite3_stmt *st) { ids << sqlite3_column_int(st, 0); });
    } else {
        for (const QString &n : names) {
            QVariant id = queryValue(QStringLiteral("SELECT id FROM %1 WHERE name = ?1 AND parent_obj = ?2 AND "
                                                    "rtrim(xtype) IN ('F', 'C')").arg(t.catalog().objects),
                                     {n, t.id});
            if (!id.isValid())
                RaiseError(4917, QStringLiteral("Constraint '%1' does not exist.").arg(n));
            ids << id.toInt();
        }
    }
    for (int id : std::as_const(ids)) {
        stepOnce(QStringLiteral("UPDATE main.__orv_constraints SET disabled = ?1 WHERE id = ?2"), {enable ? 0 : 1, id});
        if (enable && validate)
            runConstraintChecks(t, QStringLiteral("ALTER TABLE"),
                                t.catalog().schema + u'.' + QuoteSqliteName(t.sqlName), QString(), id);
    }
}

void Engine::checkConstraints(const TableInfo &t, char event, const DmlCapture &c, const QString &)
{
    const QString verb = event == 'I' ? QStringLiteral("INSERT") : event == 'U' ? QStringLiteral("UPDATE")
                                                                                : QStringLiteral("DELETE");
    runConstraintChecks(t, verb, event == 'D' ? QString() : QStringLiteral("temp.") + QuoteSqliteName(c.ins),
                        event == 'I' ? QString() : QStringLiteral("temp.") + QuoteSqliteName(c.del), 0);
}

// insFrom: the new or changed rows of t (their CHECK and FOREIGN KEY constraints are
// checked); delFrom: the removed or changed rows (constraints that reference t are
// checked for them).  onlyId: one constraint, checked even when disabled.
void Engine::runConstraintChecks(const TableInfo &t, const QString &verb, const QString &insFrom,
                                 const QString &delFrom, int onlyId)
{
    std::vector<ConstraintRow> list;
    eachRow(QStringLiteral(
                "SELECT C.id, O.name, C.kind, C.table_id, C.cols, C.ref_id, C.ref_cols, C.expr, C.column_level, "
                "coalesce(C.qi, 1) FROM main.__orv_constraints C JOIN (SELECT id, name, parent_obj FROM main.__orv_objects "
                "UNION ALL SELECT id, name, parent_obj FROM temp.__orv_tobjects) O ON O.id = C.id AND "
                "O.parent_obj = C.table_id WHERE (C.table_id = ?1 OR C.ref_id = ?1) "
                "AND ((?2 = 0 AND C.disabled = 0) OR C.id = ?2) ORDER BY C.id"),
            {t.id, onlyId}, [&](sqlite3_stmt *st) {
            ConstraintRow r;
            r.id = sqlite3_column_int(st, 0);
            r.name = ColumnText(st, 1);
            r.kind = ColumnText(st, 2);
            r.tableId = sqlite3_column_int(st, 3);
            r.cols = ColumnText(st, 4).split(u',');
            r.refId = sqlite3_column_int(st, 5);
            r.refCols = ColumnText(st, 6).split(u',');
            r.expr = ColumnText(st, 7);
            r.columnLevel = sqlite3_column_int(st, 8) != 0;
            r.qi = sqlite3_column_int(st, 9) != 0;
            list.push_back(r);
    });
    auto violated = [&](const QString &sql, const std::vector<QVariant> &binds) {
        return queryValue(sql, binds).isValid();
    };
    auto conflict = [&](const QString &what, const ConstraintRow &k, const QString &table, const QString &column) {
        RaiseError(547, QStringLiteral("The %1 statement conflicted with the %2 constraint \"%3\". The conflict "
                                       "occurred in database \"%4\", table \"dbo.%5\"%6.")
                            .arg(verb, what, k.name, databaseName(), table,
                                 column.isEmpty() ? QString() : QStringLiteral(", column '%1'").arg(column)));
    };
    auto match = [](const QStringList &a, const QString &aa, const QStringList &b, const QString &bb) {
        QStringList parts;
        for (int i = 0; i < a.size(); ++i)
            parts << QStringLiteral("%1.%2 = %3.%4 COLLATE TSQL")
                         .arg(aa, QuoteSqliteName(a[i]), bb, QuoteSqliteName(b.value(i)));
        return parts.join(QStringLiteral(" AND "));
    };
    for (const ConstraintRow &k : list) {
        if (k.kind == QLatin1String("C") && k.tableId == t.id && !insFrom.isEmpty()) {
            Batch b = ParseBatch(CheckQueryText(k.expr), k.qi);
            Scope scope;
            addSource(scope, t, QString(), false);
            std::vector<QVariant> saved, mine;
            saved.swap(binds_);
            QString cond;
            {
                auto restore = OnScopeExit([&] {
                    mine.swap(binds_);
                    binds_.swap(saved);
                });
                cond = txCond(b.statements.at(0)->select->specs.at(0).where, scope);
            }
            if (violated(QStringLiteral("SELECT 1 FROM %1 AS %2 WHERE NOT (%3) LIMIT 1")
                             .arg(insFrom, QuoteSqliteName(scope.sources.back().sqlAlias), cond),
                         mine))
                conflict(QStringLiteral("CHECK"), k, t.name, k.columnLevel ? k.cols.value(0) : QString());
        } else if (k.kind == QLatin1String("F")) {
            // A reference to a table whose cascades are running is checked from that table, after them all.
            const bool cascading = std::find(cascadingParents_.begin(), cascadingParents_.end(), k.refId) !=
                                   cascadingParents_.end();
            if (k.tableId == t.id && !insFrom.isEmpty() && !cascading) {
                const TableInfo *ref = tableById(k.refId);
                if (!ref)
                    continue;
                const TableInfo refInfo = *ref;
                QStringList notNull;
                for (const QString &c : k.cols)
                    notNull << QStringLiteral("\"__c\".%1 IS NOT NULL").arg(QuoteSqliteName(c));
                if (violated(QStringLiteral("SELECT 1 FROM %1 AS \"__c\" WHERE %2 AND NOT EXISTS (SELECT 1 FROM main.%3 "
                                            "AS \"__p\" WHERE %4) LIMIT 1")
                                 .arg(insFrom, notNull.join(QStringLiteral(" AND ")), QuoteSqliteName(refInfo.sqlName),
                                      match(k.refCols, QStringLiteral("\"__p\""), k.cols, QStringLiteral("\"__c\""))),
                             {}))
                    conflict(QStringLiteral("FOREIGN KEY"), k, refInfo.name, k.refCols.value(0));
            }
            if (k.refId == t.id && !delFrom.isEmpty()) {
                const TableInfo *child = tableById(k.tableId);
                if (!child)
                    continue;
                const TableInfo childInfo = *child;
                if (violated(QStringLiteral("SELECT 1 FROM main.%1 AS \"__c\" WHERE EXISTS (SELECT 1 FROM %2 AS \"__d\" "
                                            "WHERE %3) AND NOT EXISTS (SELECT 1 FROM main.%4 AS \"__p\" WHERE %5) LIMIT 1")
                                 .arg(QuoteSqliteName(childInfo.sqlName), delFrom,
                                      match(k.refCols, QStringLiteral("\"__d\""), k.cols, QStringLiteral("\"__c\"")),
                                      QuoteSqliteName(t.sqlName),
                                      match(k.refCols, QStringLiteral("\"__p\""), k.cols, QStringLiteral("\"__c\""))),
                             {}))
                    conflict(QStringLiteral("REFERENCE"), k, childInfo.name, k.cols.value(0));
            }
        }
    }
}

} // namespace TSql
