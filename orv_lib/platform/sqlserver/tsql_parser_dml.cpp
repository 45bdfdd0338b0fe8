// T-SQL parser: INSERT, UPDATE and DELETE; UPDATE and DELETE share one OUTPUT/FROM/WHERE tail.
#include "tsql_parser_impl.h"

#include "tsql_parser.h"
#include "sqlserver.h"

namespace TSql {

// Expects p_ on INSERT and skips it unchecked. Exactly one row source is then recorded: values,
// select or defaultValues.
StmtP Parser::parseInsert()
{
    size_t start = p_;
    ++p_;
    auto s = std::make_shared<Stmt>();
    s->kind = SK::Insert;
    if (at().isWord("top"))
        unsupported(int(start));
    acceptWord("into");
    s->target = tableName();
    for (const QString &h : parseHints())
        s->targetHints << h;
    // A parenthesis here may open either the column list or a parenthesised SELECT, so the token
    // after it decides. When it is SELECT, p_ stays put and parseSelect() below sees the
    // parenthesis itself.
    if (at().isSymbol("(") && !at(1).isWord("select")) {
        ++p_;
        for (;;) {
            s->columns << name();
            if (!acceptSym(","))
                break;
        }
        expectSym(")");
    }
    if (at().isWord("output"))
        unsupported(int(p_));
    if (acceptWord("values")) {
        for (;;) {
            expectSym("(");
            std::vector<ExprP> row;
            for (;;) {
                // DEFAULT is no expression, so a Func node named $default takes its place and
                // later values keep their positions: (1, DEFAULT, 3) still gives a row of three.
                if (at().isWord("default")) {
                    auto e = std::make_shared<Expr>();
                    e->kind = EK::Func;
                    e->name = QStringLiteral("$default");
                    ++p_;
                    row.push_back(e);
                } else {
                    row.push_back(parseExpr());
                }
                if (!acceptSym(","))
                    break;
            }
            expectSym(")");
            s->values.push_back(row);
            if (!acceptSym(","))
                break;
        }
    } else if (at().isWord("select") || at().isSymbol("(")) {
        s->select = parseSelect();
    } else if (at().isWord("default") && at(1).isWord("values")) {
        p_ += 2;
        s->defaultValues = true;
    } else if (at().isWord("exec") || at().isWord("execute")) {
        unsupported(int(start));
    } else {
        syntaxError(at());
    }
    return s;
}

StmtP Parser::parseUpdate()
{
    ++p_;
    auto s = std::make_shared<Stmt>();
    s->kind = SK::Update;
    s->top = parseTopClause();
    s->target = tableName();
    for (const QString &h : parseHints())
        s->targetHints << h;
    expectWord("set");
    for (;;) {
        Assignment a;
        if (at().kind == TokKind::Variable) {
            a.variable = toks_[p_++].text;
            // Needs lookahead because the name after the first = may be a column being set or just
            // the start of the value expression. Only a second = after the whole name proves the
            // former.
            if (at().isSymbol("=") && at(1).kind != TokKind::End && isNameToken(at(1)) &&
                (at(2).isSymbol("=") || at(2).isSymbol("."))) {
                // SET @v = col = expr: the column is set, the variable gets its new value
                const size_t back = p_;
                // If the guess holds, p_ ends on the second =, which is then read as the operator.
                // If not, it goes back to the first =, so the code below finds an operator either
                // way.
                ++p_;
                a.column = multiPartName();
                if (!at().isSymbol("=")) {
                    p_ = back;   // SET @v = T.col + 1 ...
                    a.column.clear();
                }
            }
        } else {
            a.column = multiPartName();
        }
        const Token &op = at();
        if (op.isSymbol("=") || op.isSymbol("+=") || op.isSymbol("-=") || op.isSymbol("*=") ||
            op.isSymbol("/=")) {
            // The compound operator is kept as written and not expanded: SET a += 1 stores op +=
            // with the value 1.
            a.op = op.text;
            ++p_;
        } else {
            syntaxError(op);
        }
        if (at().isWord("default")) {
            auto e = std::make_shared<Expr>();
            e->kind = EK::Func;
            e->name = QStringLiteral("$default");
            ++p_;
            a.value = e;
        } else {
            a.value = parseExpr();
        }
        s->sets.push_back(a);
        if (!acceptSym(","))
            break;
    }
    parseDmlTail(*s);
    return s;
}

StmtP Parser::parseDelete()
{
    ++p_;
    auto s = std::make_shared<Stmt>();
    s->kind = SK::Delete;
    s->top = parseTopClause();
    // This optional FROM belongs to the target. In DELETE FROM T FROM T JOIN U the second FROM is
    // left for parseDmlTail().
    acceptWord("from");
    s->target = tableName();
    // WITH is excluded so that it stays in place for parseHints() instead of being read as an
    // alias.
    if (isNameToken(at()) && !at().isWord("with"))
        s->targetAlias = name();   // delete from T alias (not T-SQL, but harmless)
    for (const QString &h : parseHints())
        s->targetHints << h;
    parseDmlTail(*s);
    return s;
}

// The tail UPDATE and DELETE share: [OUTPUT ...] [FROM ...] [WHERE ...] [OPTION (...)].
void Parser::parseDmlTail(Stmt &s)
{
    if (at().isWord("output"))
        unsupported(int(p_));
    if (acceptWord("from"))
        s.from = parseFromList();
    if (acceptWord("where")) {
        if (at().isWord("current") && at(1).isWord("of")) {
            // WHERE CURRENT OF [GLOBAL] cursor: the row the cursor stands on.
            auto e = std::make_shared<Expr>();
            e->kind = EK::Func;
            e->name = QStringLiteral("$currentof");
            e->pos = at().pos;
            p_ += 2;
            // GLOBAL is skipped only when a name follows it, so a cursor that is itself called
            // global still works.
            if (at().isWord("global") && isNameToken(at(1)))
                ++p_;
            e->value = name();
            s.where = e;
        } else {
            s.where = parseExpr();
        }
    }
    s.options = parseOptionClause();
}

} // namespace TSql
