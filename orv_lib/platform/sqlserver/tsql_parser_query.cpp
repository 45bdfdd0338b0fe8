// T-SQL parser: Queries: SELECT with its set operators, select items, TOP, FROM lists and joins.
#include "tsql_parser_impl.h"

#include "tsql_parser.h"
#include "sqlserver.h"

namespace TSql {

ExprP Parser::parseTopClause()
{
    if (!acceptWord("top"))
        return nullptr;
    if (acceptSym("(")) {
        ExprP e = parseExpr();
        expectSym(")");
        return e;
    }
    return parsePrimary();
}

// ------------------------------------------------------------ SELECT
std::shared_ptr<SelectStmt> Parser::parseSelect()
{
    auto sel = std::make_shared<SelectStmt>();
    // A query expression in parentheses as a whole, "(A UNION B ...)", as
    // a view's body is often written: its members and set operators are
    // the query's.  Followed by a set operator, or holding one member, it
    // is a member of its own (parseQueryTerm).
    if (at().isSymbol("(") && (at(1).isWord("select") || at(1).isSymbol("("))) {
        const size_t save = p_;
        ++p_;
        std::shared_ptr<SelectStmt> inner = parseSelect();
        if (acceptSym(")") && inner->specs.size() > 1 && inner->orderBy.empty() && inner->options.empty() &&
            inner->forXml.isEmpty() && !at().isWord("union") && !at().isWord("except") &&
            !at().isWord("intersect")) {
            sel->specs = inner->specs;
            sel->setOps = inner->setOps;
        } else {
            p_ = save;
        }
    }
    if (sel->specs.empty())
        sel->specs.push_back(parseQueryTerm(*sel));
    for (;;) {
        QString op;
        if (acceptWord("union"))
            op = acceptWord("all") ? QStringLiteral("UNION ALL") : QStringLiteral("UNION");
        else if (acceptWord("except"))
            op = QStringLiteral("EXCEPT");
        else if (acceptWord("intersect"))
            op = QStringLiteral("INTERSECT");
        else
            break;
        sel->setOps.push_back(op);
        sel->specs.push_back(parseQueryTerm(*sel));
    }
    if (at().isWord("order") && at(1).isWord("by")) {
        p_ += 2;
        for (;;) {
            OrderItem o;
            o.expr = parseExpr();
            if (acceptWord("desc"))
                o.desc = true;
            else
                acceptWord("asc");
            sel->orderBy.push_back(o);
            if (!acceptSym(","))
                break;
        }
    }
    if (at().isWord("for") && at(1).isWord("xml") && (at(2).isWord("raw") || at(2).isWord("path"))) {
        // FOR XML RAW|PATH [('row')] [, ELEMENTS [ABSENT]] [, ROOT [('name')]] [, TYPE] [, BINARY BASE64]
        const size_t start = p_;
        p_ += 2;
        sel->forXml = toks_[p_++].text.toLower();
        if (acceptSym("(")) {
            if (at().kind != TokKind::String && at().kind != TokKind::NString)
                syntaxError(at());
            sel->forXmlRowGiven = true;
            sel->forXmlRow = toks_[p_++].text;
            expectSym(")");
        }
        while (acceptSym(",")) {
            if (acceptWord("elements")) {
                sel->forXmlElements = true;
                if (at().isWord("xsinil"))
                    unsupported(int(start));
                acceptWord("absent");
            } else if (acceptWord("root")) {
                sel->forXmlRootGiven = true;
                if (acceptSym("(")) {
                    if (at().kind != TokKind::String && at().kind != TokKind::NString)
                        syntaxError(at());
                    sel->forXmlRoot = toks_[p_++].text;
                    expectSym(")");
                }
            } else if (acceptWord("type")) {
                sel->forXmlType = true;
            } else if (at().isWord("binary") && at(1).isWord("base64")) {
                p_ += 2;
            } else {
                unsupported(int(start));
            }
        }
        if (sel->forXmlElements && sel->forXml == QLatin1String("path"))
            sel->forXmlElements = false;   // PATH makes elements anyway
    } else if (at().isWord("for") && (at(1).isWord("xml") || at(1).isWord("browse"))) {
        unsupported(int(p_));
    }
    sel->options = parseOptionClause();
    if (at().isWord("compute"))
        unsupported(int(p_));
    return sel;
}

bool Parser::atCtes() const
{
    return at().isWord("with") && (isNameToken(at(1)) || at(1).kind == TokKind::Bracketed) &&
           (at(2).isSymbol("(") || at(2).isWord("as"));
}

std::vector<CteDef> Parser::parseCtes()
{
    const size_t start = p_;
    expectWord("with");
    if (at().isWord("xmlnamespaces"))
        unsupported(int(start), QStringLiteral("WITH XMLNAMESPACES"));
    std::vector<CteDef> out;
    for (;;) {
        CteDef d;
        d.name = name();
        if (at().isSymbol("("))
            d.columns = plainColumnList();
        expectWord("as");
        expectSym("(");
        d.select = parseSelect();
        expectSym(")");
        out.push_back(d);
        if (!acceptSym(","))
            break;
    }
    return out;
}

QuerySpec Parser::parseQueryTerm(SelectStmt &outer)
{
    if (at().isSymbol("(")) {
        // (select ...) as a union member: only a plain query spec is kept.
        size_t save = p_;
        ++p_;
        auto inner = parseSelect();
        expectSym(")");
        if (inner->specs.size() == 1 && inner->orderBy.empty())
            return inner->specs.front();
        p_ = save;
        unsupported(int(save));
    }
    (void)outer;
    expectWord("select");
    QuerySpec q;
    if (acceptWord("distinct"))
        q.distinct = true;
    else
        acceptWord("all");
    if (at().isWord("top")) {
        q.top = parseTopClause();
        if (acceptWord("percent"))
            q.topPercent = true;
        if (at().isWord("with") && at(1).isWord("ties"))
            unsupported(int(p_));
    }
    for (;;) {
        q.items.push_back(parseSelectItem());
        if (!acceptSym(","))
            break;
    }
    if (acceptWord("into"))
        q.into = multiPartName();
    if (acceptWord("from"))
        q.from = parseFromList();
    if (acceptWord("where"))
        q.where = parseExpr();
    if (at().isWord("group") && at(1).isWord("by")) {
        p_ += 2;
        if (at().isWord("all"))
            unsupported(int(p_));
        for (;;) {
            q.groupBy.push_back(parseExpr());
            if (!acceptSym(","))
                break;
        }
        if (at().isWord("with"))
            unsupported(int(p_));
    }
    if (acceptWord("having"))
        q.having = parseExpr();
    return q;
}

SelectItem Parser::parseSelectItem()
{
    SelectItem it;
    if (acceptSym("*")) {
        it.star = true;
        return it;
    }
    // T.*
    if (isNameToken(at()) && at(1).isSymbol(".") && at(2).isSymbol("*")) {
        it.star = true;
        it.starQualifier = at().text;
        p_ += 3;
        return it;
    }
    // @v = expr
    if (at().kind == TokKind::Variable &&
        (at(1).isSymbol("=") || at(1).isSymbol("+=") || at(1).isSymbol("-="))) {
        it.assignVar = at().text;
        it.assignOp = at(1).text;
        p_ += 2;
        it.expr = parseExpr();
        return it;
    }
    // alias = expr
    if ((at().kind == TokKind::Ident && !IsReservedWord(at())) || at().kind == TokKind::Bracketed ||
        at().kind == TokKind::String || (at().kind == TokKind::DQuoted)) {
        if (at(1).isSymbol("=")) {
            it.alias = at().text;
            p_ += 2;
            it.expr = parseExpr();
            return it;
        }
    }
    it.expr = parseExpr();
    if (acceptWord("as")) {
        const Token &t = at();
        if (t.kind == TokKind::String || t.kind == TokKind::DQuoted || t.kind == TokKind::Bracketed ||
            t.kind == TokKind::Ident) {
            it.alias = t.text;
            ++p_;
        } else {
            syntaxError(t);
        }
    } else if (isNameToken(at()) || at().kind == TokKind::String ||
               (at().kind == TokKind::DQuoted)) {
        it.alias = toks_[p_++].text;
    }
    return it;
}

std::vector<TableRefP> Parser::parseFromList()
{
    std::vector<TableRefP> list;
    for (;;) {
        list.push_back(parseJoinedTable());
        if (!acceptSym(","))
            break;
    }
    return list;
}

TableRefP Parser::parseTablePrimary()
{
    auto t = std::make_shared<TableRef>();
    t->pos = at().pos;
    if (at().isSymbol("(")) {
        ++p_;
        if (at().isWord("select")) {
            t->kind = TableRef::Derived;
            t->derived = parseSelect();
            expectSym(")");
        } else {
            TableRefP inner = parseJoinedTable();
            expectSym(")");
            return inner;
        }
    } else if (at().kind == TokKind::Variable && at(1).isSymbol(".") && at(2).isWord("nodes") && at(3).isSymbol("(")) {
        // @x.nodes('path') alias(column)
        t->kind = TableRef::Function;
        t->name = QStringList{at().text, QStringLiteral("nodes")};
        p_ += 4;
        t->args.push_back(parseExpr());
        expectSym(")");
        if (t->args[0]->kind == EK::Literal)
            CheckXPath(t->args[0]->value.toString(), QStringLiteral("nodes"), prev().line);
        acceptWord("as");
        t->alias = name();
        if (acceptSym("(")) {
            t->columnAliases << name();
            while (acceptSym(","))
                t->columnAliases << name();
            expectSym(")");
        }
        t->end = prev().end;
        return t;
    } else {
        t->kind = TableRef::Table;
        t->name = tableName();
        if (at().isSymbol("(")) {
            // table-valued function: name(args)
            ++p_;
            t->kind = TableRef::Function;
            if (!at().isSymbol(")")) {
                for (;;) {
                    t->args.push_back(parseExpr());
                    if (!acceptSym(","))
                        break;
                }
            }
            expectSym(")");
        }
    }
    if (at().isWord("pivot") || at().isWord("unpivot"))
        unsupported(int(p_), at().text.toUpper());
    if (acceptWord("as")) {
        t->alias = name();
    } else if (isNameToken(at()) && !at().isWord("with")) {
        t->alias = name();
    }
    for (const QString &h : parseHints())
        t->hints << h;
    if (at().isWord("pivot") || at().isWord("unpivot") || ((at().isWord("cross") || at().isWord("outer")) &&
                                                           at(1).isWord("apply")))
        unsupported(int(p_), at().isWord("pivot") || at().isWord("unpivot")
                                 ? at().text.toUpper()
                                 : at().text.toUpper() + QStringLiteral(" APPLY"));
    t->end = prev().end;
    return t;
}

TableRefP Parser::parseJoinedTable()
{
    TableRefP left = parseTablePrimary();
    for (;;) {
        QString jt;
        size_t save = p_;
        if (acceptWord("cross")) {
            if (at().isWord("apply"))
                unsupported(int(save));
            expectWord("join");
            jt = QStringLiteral("CROSS");
        } else if (at().isWord("outer") && at(1).isWord("apply")) {
            unsupported(int(p_));
        } else {
            if (acceptWord("inner"))
                jt = QStringLiteral("INNER");
            else if (acceptWord("left"))
                jt = QStringLiteral("LEFT");
            else if (acceptWord("right"))
                jt = QStringLiteral("RIGHT");
            else if (acceptWord("full"))
                jt = QStringLiteral("FULL");
            if (!jt.isEmpty() && jt != QLatin1String("INNER"))
                acceptWord("outer");
            // join hints: LOOP / HASH / MERGE / REMOTE, accepted
            if (at().isWord("loop") || at().isWord("hash") || at().isWord("merge") || at().isWord("remote"))
                ++p_;
            if (!acceptWord("join")) {
                p_ = save;
                break;
            }
            if (jt.isEmpty())
                jt = QStringLiteral("INNER");
        }
        auto j = std::make_shared<TableRef>();
        j->kind = TableRef::Join;
        j->joinType = jt;
        j->left = left;
        j->right = parseTablePrimary();
        if (jt != QLatin1String("CROSS")) {
            expectWord("on");
            j->on = parseExpr();
        }
        left = j;
    }
    return left;
}

} // namespace TSql
