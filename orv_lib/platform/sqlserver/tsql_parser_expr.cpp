// T-SQL parser: Expressions: operators by precedence, predicates, literals, CASE, ODBC escapes, names and calls.
#include "tsql_parser_impl.h"

#include "tsql_parser.h"
#include "sqlserver.h"
#include "tsql_decimal.h"
#include "tsql_types.h"

#include <algorithm>

namespace TSql {

// ------------------------------------------------------------ expressions
ExprP Parser::mk(EK k, int pos)
{
    // The node is returned unclosed. Callers fill in its operands first and then call close()
    // themselves.
    auto e = std::make_shared<Expr>();
    e->kind = k;
    e->pos = pos;
    return e;
}

ExprP Parser::parseOr()
{
    // Held until this call returns, so it spans the whole recursive descent below.
    Nesting nesting(*this);
    ExprP l = parseAnd();
    while (at().isWord("or")) {
        ++p_;
        // Each new node takes the tree built so far as its left operand, so a OR b OR c becomes (a
        // OR b) OR c. Its position is that of the leftmost operand, not of the operator.
        ExprP e = mk(EK::Or, l->pos);
        e->args = {l, parseAnd()};
        close(e);
        l = e;
    }
    return l;
}

ExprP Parser::parseAnd()
{
    // Operands come from parseNot(), one level tighter than AND, which is why a OR b AND c groups
    // as a OR (b AND c).
    ExprP l = parseNot();
    while (at().isWord("and")) {
        ++p_;
        ExprP e = mk(EK::And, l->pos);
        e->args = {l, parseNot()};
        close(e);
        l = e;
    }
    return l;
}

ExprP Parser::parseNot()
{
    // NOT binds more loosely than a comparison: NOT a = b negates the whole a = b, because the
    // operand is read down to parsePredicate(). The recursion accepts repeated NOTs, one node for
    // each.
    if (at().isWord("not")) {
        int pos = at().pos;
        ++p_;
        ExprP e = mk(EK::Not, pos);
        e->args = {parseNot()};
        close(e);
        return e;
    }
    return parsePredicate();
}

ExprP Parser::parsePredicate()
{
    // EXISTS has no left operand, so it must be caught before parseAdditive() is asked for one.
    // NOT EXISTS needs nothing here, as parseNot() wraps the result.
    if (at().isWord("exists")) {
        int pos = at().pos;
        ++p_;
        expectSym("(");
        ExprP e = mk(EK::Exists, pos);
        e->select = parseSelect();
        expectSym(")");
        close(e);
        return e;
    }
    ExprP l = parseAdditive();
    const Token &t = at();
    static const char *const cmps[] = {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"};
    for (const char *c : cmps) {
        if (t.kind != TokKind::Symbol)
            break;
        if (t.isSymbol(c)) {
            ++p_;
            if (at().isWord("all") || at().isWord("any") || at().isWord("some"))
                unsupported(int(p_));
            ExprP e = mk(EK::Compare, l->pos);
            // Both spellings of inequality are stored as <>, so code reading the tree has one name
            // to test. The other operators, !< and !> included, keep their own text.
            e->name = t.text == QLatin1String("!=") ? QStringLiteral("<>") : t.text;
            e->args = {l, parseAdditive()};
            close(e);
            // Returning after one comparison means they do not chain: in a = b = c the second = is
            // left for the caller.
            return e;
        }
    }
    if (t.kind == TokKind::Symbol && t.text == QLatin1String("*") && at(1).isSymbol("="))
        unsupported(int(p_));
    if (t.isWord("is")) {
        ++p_;
        ExprP e = mk(EK::IsNull, l->pos);
        // The negation is a flag on the node, not a Not node around it. LIKE, BETWEEN and IN below
        // do the same, so readers of these kinds must look at negated.
        e->negated = acceptWord("not");
        expectWord("null");
        e->args = {l};
        close(e);
        return e;
    }
    bool neg = false;
    // A NOT after the operand counts only if LIKE, BETWEEN or IN follows. The position is saved so
    // that, failing all three, p_ returns to the NOT and the operand is handed back alone.
    size_t save = p_;
    if (at().isWord("not")) {
        neg = true;
        ++p_;
    }
    if (acceptWord("like")) {
        ExprP e = mk(EK::Like, l->pos);
        e->negated = neg;
        e->args = {l, parseAdditive()};
        // ESCAPE adds a third argument, so the argument count tells whether an escape character
        // was given.
        if (acceptWord("escape"))
            e->args.push_back(parseAdditive());
        close(e);
        return e;
    }
    if (acceptWord("between")) {
        ExprP e = mk(EK::Between, l->pos);
        e->negated = neg;
        // The bounds are read with parseAdditive() so that they cannot swallow the AND between
        // them. In x BETWEEN 1 AND 5 AND y = 2 the bounds are 1 and 5, and the second AND goes
        // back to parseAnd().
        ExprP lo = parseAdditive();
        expectWord("and");
        e->args = {l, lo, parseAdditive()};
        close(e);
        return e;
    }
    if (acceptWord("in")) {
        expectSym("(");
        ExprP e;
        // In both forms args[0] is the value being tested. A subquery goes into select, while list
        // items follow from args[1], so x IN (1, 2, 3) has four arguments.
        if (at().isWord("select")) {
            e = mk(EK::InSelect, l->pos);
            e->select = parseSelect();
            e->args = {l};
        } else {
            e = mk(EK::InList, l->pos);
            e->args = {l};
            for (;;) {
                e->args.push_back(parseExpr());
                if (!acceptSym(","))
                    break;
            }
        }
        expectSym(")");
        e->negated = neg;
        close(e);
        return e;
    }
    p_ = save;
    return l;
}

ExprP Parser::parseAdditive()
{
    ExprP l = parseMultiplicative();
    for (;;) {
        const Token &t = at();
        // The bitwise operators share one level with + and -, so 1 + 2 & 3 is read from left to
        // right as (1 + 2) & 3.
        if (t.isSymbol("+") || t.isSymbol("-") || t.isSymbol("&") || t.isSymbol("|") || t.isSymbol("^")) {
            ++p_;
            ExprP e = mk(EK::Binary, l->pos);
            e->name = t.text;
            e->args = {l, parseMultiplicative()};
            close(e);
            l = e;
        } else {
            return l;
        }
    }
}

ExprP Parser::parseMultiplicative()
{
    // Takes its operands from parseUnary(), so a sign binds tighter than * and -a * b multiplies
    // the negated a. Equal operators group to the left: 8 / 4 / 2 is (8 / 4) / 2.
    ExprP l = parseUnary();
    for (;;) {
        const Token &t = at();
        if (t.isSymbol("*") || t.isSymbol("/") || t.isSymbol("%")) {
            ++p_;
            ExprP e = mk(EK::Binary, l->pos);
            e->name = t.text;
            e->args = {l, parseUnary()};
            close(e);
            l = e;
        } else {
            return l;
        }
    }
}

ExprP Parser::parseUnary()
{
    const Token &t = at();
    if (t.isSymbol("-") || t.isSymbol("+") || t.isSymbol("~")) {
        // A run of signs such as - - -1 recurses here without passing through parseOr(), so this
        // level needs its own Nesting.
        Nesting nesting(*this);
        ++p_;
        ExprP operand = parseUnary();
        // Fold signed numeric literals so that -2147483648 stays an int.
        if (t.text == QLatin1String("-") && operand->kind == EK::Literal &&
            (operand->type.name == QLatin1String("int") || operand->type.name == QLatin1String("bigint") ||
             operand->type.name == QLatin1String("numeric") || operand->type.name == QLatin1String("float"))) {
            // The folded literal now starts at its sign, so its position moves there too.
            operand->pos = t.pos;
            if (operand->type.name == QLatin1String("numeric") && operand->value.typeId() == QMetaType::QString) {
                // an exact text of more than 15 digits
                const QString v = operand->value.toString();
                // The sign is changed in the text itself, since going through double would lose
                // digits. A value already starting with a minus loses it, so two minus signs
                // cancel out.
                operand->value = v.startsWith(u'-') ? v.mid(1) : u'-' + v;
            } else if (operand->type.name == QLatin1String("float") || operand->type.name == QLatin1String("numeric"))
                operand->value = -operand->value.toDouble();
            else
                operand->value = -operand->value.toLongLong();
            // 2147483648 alone exceeds INT_MAX and arrives as bigint. Negated it equals INT_MIN
            // and fits, so the type becomes int, whereas -2147483649 remains bigint.
            if (operand->type.name == QLatin1String("bigint") && operand->value.toLongLong() >= INT_MIN)
                operand->type.name = QStringLiteral("int");
            return operand;
        }
        // Reached by + and ~, and by a minus whose operand is not a numeric literal, such as a
        // column or a sum in parentheses.
        ExprP e = mk(EK::Unary, t.pos);
        e->name = t.text;
        e->args = {operand};
        close(e);
        return e;
    }
    ExprP e = parsePrimary();
    // COLLATE attaches to the primary before any sign is applied, so -a COLLATE c negates the
    // collated a. Repeated clauses nest, the last one outermost.
    while (at().isWord("collate")) {
        // expr COLLATE name
        ++p_;
        ExprP c = mk(EK::Func, e->pos);
        c->name = QStringLiteral("$collate");
        // Taken before the name is consumed, so that an error points at the collation. From here
        // to the end of the loop body this variable hides the at() method.
        const int at = int(p_);
        c->value = nameAnyWord();
        try {
            // Called only for its check; the result is dropped. An ESqlServerError is turned into
            // an unsupported report that carries the position and the name.
            SqliteCollation(c->value.toString());
        } catch (const ESqlServerError &) {
            unsupported(at, QStringLiteral("COLLATE ") + c->value.toString());
        }
        c->args = {e};
        close(c);
        e = c;
    }
    return e;
}

ExprP Parser::literal(int pos, const QVariant &v, const QString &type, int length)
{
    // The node is closed here already, yet several callers in parsePrimary() still adjust its
    // value or type afterwards.
    ExprP e = mk(EK::Literal, pos);
    e->value = v;
    e->type.name = type;
    e->type.length = length;
    close(e);
    return e;
}

ExprP Parser::parsePrimary()
{
    const Token &t = at();
    // Tested before the switch because NEXT would otherwise be taken for an ordinary name. All
    // three words are required, so a column called next still parses.
    if (t.isWord("next") && at(1).isWord("value") && at(2).isWord("for")) {
        // NEXT VALUE FOR sequence
        const size_t first = p_;
        p_ += 3;
        ExprP e = mk(EK::Func, t.pos);
        e->name = QStringLiteral("$nextval");
        e->parts = multiPartName();
        if (at().isWord("over"))
            unsupported(int(first));
        close(e);
        return e;
    }
    switch (t.kind) {
    case TokKind::String:
        ++p_;
        return literal(t.pos, t.text, QStringLiteral("varchar"), int(t.text.size()));
    case TokKind::NString:
        ++p_;
        return literal(t.pos, t.text, QStringLiteral("nvarchar"), int(t.text.size()));
    case TokKind::DQuoted:
        // With qi_ off a double-quoted token is a string literal; with it on, the token starts a
        // name and may even be a call.
        if (!qi_) {
            ++p_;
            return literal(t.pos, t.text, QStringLiteral("varchar"), int(t.text.size()));
        }
        return parseNameOrCall();
    case TokKind::Integer: {
        ++p_;
        bool ok = false;
        // The conversion fails only for digits beyond the 64-bit range, for instance
        // 9223372036854775808, which is one past the bigint maximum.
        qint64 v = t.text.toLongLong(&ok);
        if (!ok) {
            // Beyond bigint: numeric with as many digits as it has (float past 38).
            ExprP e = literal(t.pos, t.text.toDouble(), QStringLiteral("numeric"));
            TSql::Decimal d;
            bool overflow = false;
            if (TSql::ParseDecimal(t.text, d, overflow) && !overflow) {
                // The exact decimal replaces the rounded double, and the precision is the count of
                // its digits. If parsing fails or overflows, the double stays as the value and the
                // type becomes float.
                e->value = TSql::DecimalValue(d);
                e->type.precision = TSql::DigitCount(d.units);
            } else {
                e->type = TSql::MakeType("float");
            }
            return e;
        }
        // Only the upper limit matters here, as a minus sign is a separate token handled by
        // parseUnary(). 2147483647 is an int and 2147483648 a bigint; the numeric name passed in
        // is replaced at once.
        if (v > INT_MAX) {
            ExprP e = literal(t.pos, v, QStringLiteral("numeric"));
            e->type.name = QStringLiteral("bigint");
            return e;
        }
        return literal(t.pos, int(v), QStringLiteral("int"));
    }
    case TokKind::Decimal: {
        ++p_;
        // An exponent makes the literal a float, so 1.5e3 keeps its double value while 1.5 goes on
        // to exact handling.
        bool isFloat = t.text.contains(u'e', Qt::CaseInsensitive);
        ExprP e = literal(t.pos, t.text.toDouble(), isFloat ? QStringLiteral("float") : QStringLiteral("numeric"));
        if (!isFloat) {
            // Typed with its own digits: 12.34 is numeric(4,2), 0.1 numeric(1,1).
            const int dot = int(t.text.indexOf(u'.'));
            int lead = 0;
            while (lead < dot && t.text[lead] == u'0')
                ++lead;
            e->type.scale = int(t.text.size()) - dot - 1;
            // Leading zeros do not count towards the precision. For 007.50, dot is 3, lead is 2
            // and the scale is 2, giving numeric(3,2). The final 1 covers 0. with no decimals,
            // whose sum would be zero.
            e->type.precision = std::max({dot - lead + e->type.scale, e->type.scale, 1});
            TSql::Decimal d;
            bool overflow = false;
            if (e->type.precision <= 38 && TSql::ParseDecimal(t.text, d, overflow) && !overflow)
                e->value = TSql::DecimalValue(d);
            else
                e->type = TSql::MakeType("float");
        }
        return e;
    }
    case TokKind::Binary: {
        ++p_;
        QString hex = t.text;
        // An odd number of digits gets a zero in front, so ABC becomes 0ABC: the two bytes 0A and
        // BC, with length 2.
        if (hex.size() % 2)
            hex.prepend(u'0');
        QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        return literal(t.pos, bytes, QStringLiteral("varbinary"), int(bytes.size()));
    }
    case TokKind::Variable: {
        if (at(1).isSymbol(".") && at(2).kind == TokKind::Ident && at(3).isSymbol("("))
            return parseNameOrCall();   // @x.method(...)
        ++p_;
        ExprP e = mk(EK::Variable, t.pos);
        e->name = t.text;
        // name keeps the spelling from the source, while key holds its lower-case form.
        e->key = Lowered(t.text);
        close(e);
        return e;
    }
    case TokKind::SysVariable: {
        ++p_;
        ExprP e = mk(EK::SysVar, t.pos);
        e->name = Lowered(t.text);
        close(e);
        return e;
    }
    case TokKind::Param: {
        ++p_;
        ExprP e = mk(EK::Param, t.pos);
        // Markers are numbered in the order they are parsed, the value being the count before this
        // one. Going back over a marker and parsing it again would number it twice, so any
        // backtracking must stay clear of them.
        e->value = paramCount_++;
        close(e);
        return e;
    }
    case TokKind::Symbol:
        if (t.isSymbol("(")) {
            ++p_;
            if (at().isWord("select")) {
                ExprP e = mk(EK::SubQuery, t.pos);
                e->select = parseSelect();
                expectSym(")");
                close(e);
                return e;
            }
            // Parentheses leave no node of their own; the grouping survives only in the shape of
            // the tree.
            ExprP inner = parseExpr();
            expectSym(")");
            return inner;
        }
        if (t.isSymbol("{"))
            return parseOdbcEscape();
        // syntaxError() must not return, or control would run on into the identifier case.
        syntaxError(t);
    case TokKind::Ident:
        if (t.isWord("null")) {
            ++p_;
            ExprP e = mk(EK::Null, t.pos);
            close(e);
            return e;
        }
        if (t.isWord("case"))
            return parseCase();
        if (t.isWord("cast") && at(1).isSymbol("(")) {
            p_ += 2;
            ExprP e = mk(EK::Cast, t.pos);
            e->name = QStringLiteral("cast");
            e->args = {parseExpr()};
            expectWord("as");
            e->type = typeSpec();
            // prev() is the last token the type used. A closing parenthesis means a length or
            // precision was written, as in varchar(10), and is kept; a bare varchar is set to
            // length 0.
            if (!prev().isSymbol(")"))
                e->type.length = 0;   // CAST/CONVERT to a type without length: 30 characters
            expectSym(")");
            close(e);
            return e;
        }
        if (t.isWord("convert") && at(1).isSymbol("(")) {
            p_ += 2;
            // CONVERT shares the Cast kind with CAST and differs by name. The type comes first
            // here, and an optional style becomes args[1].
            ExprP e = mk(EK::Cast, t.pos);
            e->name = QStringLiteral("convert");
            e->type = typeSpec();
            if (!prev().isSymbol(")"))
                e->type.length = 0;
            expectSym(",");
            e->args = {parseExpr()};
            if (acceptSym(","))
                e->args.push_back(parseExpr());
            expectSym(")");
            close(e);
            return e;
        }
        // Reserved words cannot start a name, except left, right and update directly before a
        // parenthesis, where they are function calls.
        if (IsReservedWord(t) &&
            !(at(1).isSymbol("(") && (t.isWord("left") || t.isWord("right") || t.isWord("update"))))
            syntaxError(t);
        return parseNameOrCall();
    case TokKind::Bracketed:
        return parseNameOrCall();
    default:
        syntaxError(t);
    }
}

ExprP Parser::parseOdbcEscape()
{
    int pos = at().pos;
    ++p_;
    const Token kw = at();
    // All three forms give the same node: a Cast named odbc to datetime over the raw text. Thus {t
    // '10:30:00'} is typed datetime as well, and the text is not examined here.
    if (kw.isWord("ts") || kw.isWord("d") || kw.isWord("t")) {
        ++p_;
        if (at().kind != TokKind::String)
            syntaxError(at());
        QString text = at().text;
        ++p_;
        expectSym("}");
        ExprP e = mk(EK::Cast, pos);
        e->name = QStringLiteral("odbc");
        e->type.name = QStringLiteral("datetime");
        e->args = {literal(pos, text, QStringLiteral("varchar"), int(text.size()))};
        close(e);
        return e;
    }
    if (kw.isWord("fn")) {
        ++p_;
        // Calling parseNameOrCall() directly skips the reserved-word test in parsePrimary(), and
        // the result is an ordinary node with no trace of the escape.
        ExprP e = parseNameOrCall();
        expectSym("}");
        return e;
    }
    syntaxError(kw);
}

ExprP Parser::parseCase()
{
    int pos = at().pos;
    ++p_;
    ExprP e = mk(EK::Case, pos);
    // args holds the CASE operand, then WHEN and THEN in pairs, then the ELSE value. The first and
    // last entries are null when absent, so CASE WHEN a = 1 THEN 2 END gives null, a = 1, 2, null.
    // Readers must test both ends.
    e->args.push_back(at().isWord("when") ? nullptr : parseExpr());
    if (!at().isWord("when"))
        syntaxError(at());
    while (acceptWord("when")) {
        e->args.push_back(parseExpr());
        expectWord("then");
        e->args.push_back(parseExpr());
    }
    if (acceptWord("else"))
        e->args.push_back(parseExpr());
    else
        e->args.push_back(nullptr);
    expectWord("end");
    close(e);
    return e;
}

ExprP Parser::parseNameOrCall()
{
    int pos = at().pos;
    QStringList parts;
    // Takes the current token as the first part without checking it, so the caller must already
    // know that it can begin a name.
    parts << toks_[p_++].text;
    while (at().isSymbol(".")) {
        ++p_;
        if (at().isSymbol(".")) {
            // Two dots in a row stand for an omitted part: db..f gives db, an empty string and f.
            // The second dot is left for the next pass of the loop.
            parts << QString();
            continue;
        }
        parts << nameAnyWord();
    }
    if (at().isSymbol("(")) {
        // Only unqualified names are checked. p_ stands on the parenthesis, so p_ - 1 is the
        // function name.
        if (parts.size() == 1 && IsLaterFunction(parts.last()))
            unsupported(int(p_ - 1), QStringLiteral("function ") + parts.last().toUpper());
        ++p_;
        ExprP e = mk(EK::Func, pos);
        // name is the last part in lower case, while parts keeps every part as written: dbo.MyFunc
        // yields myfunc beside dbo and MyFunc.
        e->name = Lowered(parts.last());
        e->parts = parts;
        static const QSet<QString> dateParts = {QStringLiteral("dateadd"), QStringLiteral("datediff"),
                                                QStringLiteral("datepart"), QStringLiteral("datename")};
        if (acceptSym("*")) {
            e->star = true;
        } else if (!at().isSymbol(")")) {
            if (acceptWord("distinct"))
                e->distinct = true;
            else
                acceptWord("all");
            bool first = true;
            for (;;) {
                // The date part is a bare word that parseExpr() would turn into a column, so
                // DATEADD(DAY, 1, x) gets the literal day as its first argument. Anything but an
                // identifier there is parsed normally.
                if (first && dateParts.contains(e->name) && at().kind == TokKind::Ident) {
                    e->args.push_back(literal(at().pos, Lowered(at().text), QStringLiteral("varchar")));
                    ++p_;
                } else {
                    e->args.push_back(parseExpr());
                }
                first = false;
                if (!acceptSym(","))
                    break;
            }
        }
        expectSym(")");
        if (at().isWord("over")) {
            // ROW_NUMBER with empty parentheses is the one window function accepted; any other
            // call followed by OVER is reported by name.
            if (e->name != QLatin1String("row_number") || !e->args.empty() || e->star)
                unsupported(int(p_), QStringLiteral("%1() OVER").arg(e->name.toUpper()));
            ++p_;
            e->over = std::make_shared<WindowSpec>();
            expectSym("(");
            if (at().isWord("partition") && at(1).isWord("by")) {
                p_ += 2;
                for (;;) {
                    e->over->partitionBy.push_back(parseExpr());
                    if (!acceptSym(","))
                        break;
                }
            }
            if (!(at().isWord("order") && at(1).isWord("by")))
                syntaxError(at());   // ROW_NUMBER needs its order
            p_ += 2;
            for (;;) {
                // orderBy and descending grow together and must stay equal in length: ORDER BY a
                // DESC, b gives true, false.
                e->over->orderBy.push_back(parseExpr());
                if (acceptWord("desc"))
                    e->over->descending.push_back(true);
                else {
                    acceptWord("asc");
                    e->over->descending.push_back(false);
                }
                if (!acceptSym(","))
                    break;
            }
            // The parenthesis must close right after the order list, so a ROWS or RANGE frame is
            // not accepted.
            expectSym(")");
        } else if (e->name == QLatin1String("row_number") || e->name == QLatin1String("rank") ||
                   e->name == QLatin1String("dense_rank") || e->name == QLatin1String("ntile")) {
            syntaxError(at());   // a ranking function without OVER
        }
        static const QStringList xmlMethods = {QStringLiteral("value"), QStringLiteral("query"),
                                               QStringLiteral("exist"), QStringLiteral("nodes")};
        // The method name is compared as written, not in lower case, and needs a qualifier, so a
        // plain function called value is left alone. Only a literal path can be checked while
        // parsing.
        if (parts.size() >= 2 && xmlMethods.contains(parts.last()) && !e->args.empty() &&
            e->args[0]->kind == EK::Literal)
            CheckXPath(e->args[0]->value.toString(), parts.last(), prev().line);
        close(e);
        return e;
    }
    ExprP e = mk(EK::Column, pos);
    // Keep at most [table, column]; database and schema parts do not matter here.
    while (parts.size() > 2)
        parts.removeFirst();
    // One or two parts remain: db.dbo.T.Id ends up as T and Id, a bare Id as itself, so the column
    // is always the last entry.
    e->parts = parts;
    close(e);
    return e;
}

} // namespace TSql
