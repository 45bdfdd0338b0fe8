// Parsing of the server objects that are neither tables nor modules:
// sequences and SQL-CLR assemblies.
#include "tsql_parser_impl.h"

namespace TSql {

// CREATE SEQUENCE name [AS type] [START WITH n] [INCREMENT BY n] [MINVALUE n | NO MINVALUE]
//   [MAXVALUE n | NO MAXVALUE] [CYCLE | NO CYCLE] [CACHE [n] | NO CACHE]
// ALTER SEQUENCE name [RESTART [WITH n]] [the options above but AS and START]
// DROP SEQUENCE name [, ...]
// CREATE ASSEMBLY name [AUTHORIZATION owner] FROM 'file' | 0x... [WITH PERMISSION_SET = SAFE | ...]
// DROP ASSEMBLY name [, ...] [WITH NO DEPENDENTS]
StmtP Parser::parseServerObject(size_t start, const QString &verb)
{
    auto s = std::make_shared<Stmt>();
    s->kind = SK::ServerObject;
    s->name = verb;
    s->objKind = at().text.toLower();
    ++p_;
    for (;;) {
        s->dropNames.push_back(multiPartName());
        if (verb != QLatin1String("drop") || !acceptSym(","))
            break;
    }
    s->target = s->dropNames.front();
    if (s->objKind == QLatin1String("assembly")) {
        if (verb == QLatin1String("drop")) {
            if (at().isWord("with") && at(1).isWord("no") && at(2).isWord("dependents"))
                p_ += 3;
            return s;
        }
        if (acceptWord("authorization"))
            nameAnyWord();
        expectWord("from");
        s->expr = parseExpr();
        if (at().isSymbol(","))
            unsupported(int(start));   // an assembly of several files
        if (acceptWord("with")) {
            if (!at().isWord("permission_set") || !at(1).isSymbol("="))
                unsupported(int(start));
            p_ += 2;
            s->optionValue = nameAnyWord().toUpper();
        }
        return s;
    }
    if (verb == QLatin1String("drop"))
        return s;
    auto value = [&](const QString &option) {
        s->optionNames << option;
        s->withOptions << QString::number(signedInteger());
    };
    for (;;) {
        if (verb == QLatin1String("create") && acceptWord("as")) {
            ColumnDef c;
            c.type = typeSpec();
            s->columnDefs.push_back(c);
            s->optionNames << QStringLiteral("as");
            s->withOptions << QString();
        } else if (verb == QLatin1String("create") && at().isWord("start") && at(1).isWord("with")) {
            p_ += 2;
            value(QStringLiteral("start"));
        } else if (verb == QLatin1String("alter") && acceptWord("restart")) {
            if (acceptWord("with"))
                value(QStringLiteral("restart"));
            else {
                s->optionNames << QStringLiteral("restart");
                s->withOptions << QString();
            }
        } else if (at().isWord("increment") && at(1).isWord("by")) {
            p_ += 2;
            value(QStringLiteral("increment"));
        } else if (acceptWord("minvalue")) {
            value(QStringLiteral("minvalue"));
        } else if (acceptWord("maxvalue")) {
            value(QStringLiteral("maxvalue"));
        } else if (acceptWord("cycle")) {
            s->optionNames << QStringLiteral("cycle");
            s->withOptions << QStringLiteral("1");
        } else if (acceptWord("cache")) {
            if (at().kind == TokKind::Integer)
                value(QStringLiteral("cache"));
            else {
                s->optionNames << QStringLiteral("cache");
                s->withOptions << QString();
            }
        } else if (at().isWord("no") && (at(1).isWord("minvalue") || at(1).isWord("maxvalue") ||
                                         at(1).isWord("cycle") || at(1).isWord("cache"))) {
            s->optionNames << QStringLiteral("no ") + at(1).text.toLower();
            s->withOptions << QString();
            p_ += 2;
        } else {
            break;
        }
    }
    if (verb == QLatin1String("alter") && s->optionNames.isEmpty())
        syntaxError(at());
    return s;
}

} // namespace TSql
