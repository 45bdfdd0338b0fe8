// Errors the server raises when it compiles a statement or module, which
// the stand-in's translation would otherwise let through: an inline
// function's unnamed column (4514), a LIKE escape of more than one
// character (506), an integer constant past the int range where a function
// takes an int (8115), an index hint naming a missing index (308).
#include "tsql_engine.h"

#include "tsql_parser.h"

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
    for (const IntArgs &f : kIntArgs) {
        if (e.name != QLatin1String(f.function))
            continue;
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
