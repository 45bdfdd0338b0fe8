// Errors the server raises when it compiles a statement or module, which
// the stand-in's translation would otherwise let through: an inline
// function's unnamed column (4514), a LIKE escape of more than one
// character (506), an integer constant past the int range where a function
// takes an int (8115), an index hint naming a missing index (308), a
// built-in function called with a wrong number of arguments (174, 189).
#include "tsql_engine.h"

#include "tsql_parser.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

namespace tsql_compile_checks_cpp {

using namespace TSql;

struct IntArgs
{
    const char *function;
    std::initializer_list<int> positions;
};

const IntArgs kIntArgs[] = {
    {"left", {1}},      {"right", {1}},   {"substring", {1, 2}}, {"replicate", {1}}, {"space", {0}},
    {"charindex", {2}}, {"stuff", {1, 2}}, {"str", {1, 2}},      {"nchar", {0}},     {"char", {0}},
};

// The argument counts of the built-in functions the stand-in runs, as the
// server's function reference gives them.
struct Arity
{
    const char *function;
    int lo, hi;
};

const Arity kArities[] = {
    {"abs", 1, 1},           {"app_name", 0, 0},          {"ascii", 1, 1},          {"avg", 1, 1},
    {"ceiling", 1, 1},       {"char", 1, 1},              {"charindex", 2, 3},      {"col_length", 2, 2},
    {"col_name", 2, 2},      {"columnproperty", 3, 3},    {"columns_updated", 0, 0}, {"context_info", 0, 0},
    {"count", 1, 1},         {"count_big", 1, 1},         {"current_timestamp", 0, 0}, {"current_user", 0, 0},
    {"cursor_status", 2, 2}, {"databasepropertyex", 2, 2}, {"datalength", 1, 1},    {"dateadd", 3, 3},
    {"datediff", 3, 3},      {"datename", 2, 2},          {"datepart", 2, 2},       {"day", 1, 1},
    {"db_id", 0, 1},         {"db_name", 0, 1},           {"dense_rank", 0, 0},     {"error_line", 0, 0},
    {"error_message", 0, 0}, {"error_number", 0, 0},      {"error_procedure", 0, 0}, {"error_severity", 0, 0},
    {"error_state", 0, 0},   {"floor", 1, 1},             {"getdate", 0, 0},        {"getutcdate", 0, 0},
    {"hashbytes", 2, 2},     {"host_name", 0, 0},         {"ident_current", 1, 1},  {"ident_incr", 1, 1},
    {"ident_seed", 1, 1},    {"index_col", 3, 3},         {"indexkey_property", 4, 4}, {"isdate", 1, 1},
    {"isnull", 2, 2},        {"isnumeric", 1, 1},         {"left", 2, 2},           {"len", 1, 1},
    {"lower", 1, 1},         {"ltrim", 1, 1},             {"max", 1, 1},            {"min", 1, 1},
    {"month", 1, 1},         {"newid", 0, 0},             {"ntile", 1, 1},          {"nullif", 2, 2},
    {"object_definition", 1, 1}, {"object_id", 1, 2},     {"object_name", 1, 2},    {"objectproperty", 2, 2},
    {"patindex", 2, 2},      {"power", 2, 2},             {"quotename", 1, 2},      {"rank", 0, 0},
    {"replace", 3, 3},       {"replicate", 2, 2},         {"reverse", 1, 1},        {"right", 2, 2},
    {"round", 2, 3},         {"row_number", 0, 0},        {"rtrim", 1, 1},          {"scope_identity", 0, 0},
    {"sign", 1, 1},          {"space", 1, 1},            {"stdev", 1, 1},          {"stdevp", 1, 1},             {"str", 1, 3},            {"stuff", 4, 4},
    {"substring", 3, 3},     {"sum", 1, 1},               {"suser_id", 0, 1},       {"suser_name", 0, 1},
    {"suser_sname", 0, 1},   {"sysdatetime", 0, 0},       {"system_user", 0, 0},    {"textptr", 1, 1},
    {"trigger_nestlevel", 0, 3}, {"upper", 1, 1},         {"user_id", 0, 1},        {"user_name", 0, 1},
    {"var", 1, 1},           {"varp", 1, 1},
    {"xact_state", 0, 0},    {"year", 1, 1},
};

// The entries of a table above by function name: a lookup per call of a
// function the translation meets, not a walk through the table.
template <typename Entry, size_t N>
const Entry *FindByName(const Entry (&table)[N], const QString &name)
{
    static const QHash<QString, const Entry *> byName = [&table] {
        QHash<QString, const Entry *> h;
        for (const Entry &e : table)
            h.insert(QString::fromLatin1(e.function), &e);
        return h;
    }();
    const auto it = byName.constFind(name);
    return it == byName.cend() ? nullptr : *it;
}

QString Unbracket(QString n)
{
    n = n.trimmed();
    if (n.startsWith(u'[') && n.endsWith(u']'))
        n = n.mid(1, n.size() - 2);
    return n;
}

} // namespace tsql_compile_checks_cpp

namespace TSql {

using namespace tsql_compile_checks_cpp;

void CheckIntArguments(const Expr &e)
{
    if (const IntArgs *found = FindByName(kIntArgs, e.name)) {
        const IntArgs &f = *found;
        for (const int i : f.positions) {
            if (size_t(i) >= e.args.size())
                continue;
            const Expr &a = *e.args[size_t(i)];
            if (a.kind != EK::Literal || a.type.name == QLatin1String("varchar") || a.type.name == QLatin1String("nvarchar"))
                continue;
            bool ok = false;
            const double v = a.value.toDouble(&ok);
            if (ok && (v > 2147483647.0 || v < -2147483648.0))
                RaiseError(8115, QStringLiteral("Arithmetic overflow error converting expression to data type int."));
        }
    }
}

void CheckArgumentCount(const Expr &e)
{
    // Only a call of a server function: no schema, or the master database's.
    if (e.parts.size() > 1 && !e.parts.first().isEmpty() &&
        e.parts.first().compare(QLatin1String("master"), Qt::CaseInsensitive) != 0)
        return;
    if (const Arity *found = FindByName(kArities, e.name)) {
        const Arity &f = *found;
        // COUNT(*) has its one argument; * stands for none anywhere else.
        const bool counts = e.name == QLatin1String("count") || e.name == QLatin1String("count_big");
        const int n = int(e.args.size()) + (e.star && counts ? 1 : 0);
        if (n >= f.lo && n <= f.hi)
            return;
        const QString lo = QString::number(f.lo), hi = QString::number(f.hi);
        if (f.lo == f.hi)
            RaiseError(174, QStringLiteral("The %1 function requires %2 argument(s).").arg(e.name, lo), 15);
        RaiseError(189, QStringLiteral("The %1 function requires %2 to %3 arguments.").arg(e.name, lo, hi), 15);
    }
}

void CheckLikeEscape(const Expr &escape)
{
    if (escape.kind == EK::Literal && escape.value.metaType().id() == QMetaType::QString &&
        escape.value.toString().size() != 1)
        RaiseError(506, QStringLiteral("Invalid escape character \"%1\" was specified in a LIKE predicate.")
                            .arg(escape.value.toString()));
}

void CheckInlineColumns(const ModuleDef &m)
{
    if (m.xtype != QLatin1String("IF") || !m.returnSelect || m.returnSelect->specs.empty())
        return;
    const QuerySpec &q = m.returnSelect->specs.front();
    for (size_t i = 0; i < q.items.size(); ++i) {
        const SelectItem &it = q.items[i];
        if (it.star || !it.alias.isEmpty() || (it.expr && it.expr->kind == EK::Column))
            continue;
        RaiseError(4514, QStringLiteral("CREATE FUNCTION failed because a column name is not specified for column %1.")
                             .arg(i + 1));
    }
}

void Engine::checkIndexHints(const TableRef &t, const TableInfo &ti)
{
    static const QRegularExpression indexHint(QStringLiteral("^index\\s*(?:\\((.*)\\)|=(.*))$"),
                                              QRegularExpression::CaseInsensitiveOption |
                                                  QRegularExpression::DotMatchesEverythingOption);
    for (const QString &h : t.hints) {
        const QRegularExpressionMatch m = indexHint.match(h.trimmed());
        if (!m.hasMatch())
            continue;
        const QString list = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        std::vector<IndexInfo> indexes;
        bool loaded = false;
        for (const QString &part : list.split(u',')) {
            const QString name = Unbracket(part);
            bool number = false;
            name.toInt(&number);
            if (name.isEmpty() || number)
                continue;
            if (!loaded) {
                indexes = indexesOf(ti);
                loaded = true;
            }
            bool found = false;
            for (const IndexInfo &ix : indexes)
                found = found || SameName(ix.name, name);
            if (!found)
                RaiseError(308, QStringLiteral("Index '%1' on table '%2' (specified in the FROM clause) does not exist.")
                                    .arg(name, t.name.join(u'.')));
        }
    }
}

} // namespace TSql
