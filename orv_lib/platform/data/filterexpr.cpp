/*
 * Turns the text of a data set filter into a tree of nodes and evaluates that tree on the record
 * the fields currently read. Parser looks one token ahead and descends from "or" through "and",
 * "not" and comparison to single operands, so the order of the calls gives the precedence. Field
 * names are resolved to TField pointers while parsing, and eval reads their values afresh at each
 * call. The options for case and partial comparison come with each evaluation and are not kept in
 * the tree.
 */
#include "filterexpr.h"

#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <cmath>

namespace orvdata {

// Decides which members of FilterNode are filled: Or and And use items, Not, IsNull and IsNotNull
// use a, Compare uses a, b and op, In uses a and items, Field uses field and Const uses value.
enum class NodeKind { Or, And, Not, Compare, IsNull, IsNotNull, Field, Const, In };
enum class CmpOp { Eq, Ne, Lt, Gt, Le, Ge };

struct FilterNode {
    NodeKind kind = NodeKind::Const;
    CmpOp op = CmpOp::Eq;
    TField *field = nullptr;
    // Left null for the literal null, which eval tells apart from a field that happens to be
    // empty.
    QVariant value;
    std::unique_ptr<FilterNode> a, b;
    std::vector<std::unique_ptr<FilterNode>> items; // the terms of Or and And, the list of In
};

namespace filterexpr_cpp {

struct Token {
    enum Kind { End, Name, String, Number, Op, LParen, RParen, Comma } kind = End;
    QString text;
    // Start in the text, or -1 for a quoted name; parseOperand looks only at the sign, so that
    // [true] is a field and true a constant.
    int pos = 0;
};

class Parser
{
public:
    // Loads the first token at once, since each parse method expects its first token in tok_ and
    // leaves there the first one it does not use.
    Parser(const QString &text, TDataSet *ds) : s_(text), ds_(ds) { next(); }

    std::unique_ptr<FilterNode> parse()
    {
        if (tok_.kind == Token::End)
            return nullptr;
        auto n = parseOr();
        // Catches what the grammar could not use: "A = 1 = 2" stops at the second "=".
        if (tok_.kind != Token::End)
            error();
        return n;
    }

private:
    [[noreturn]] void error() const
    {
        DatabaseError(Format(QStringLiteral("Filter expression incorrectly formatted: %s"), s_));
    }

    // Keywords are ordinary Name tokens, recognised by their text in any letter case; 'and' in
    // apostrophes is a String and does not match.
    bool isWord(const char *w) const
    {
        return tok_.kind == Token::Name && tok_.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }

    void next()
    {
        while (i_ < s_.size() && s_[i_].isSpace())
            ++i_;
        // Clears the old text, to which the string branch appends, and leaves the kind at End when
        // no characters remain.
        tok_ = Token();
        tok_.pos = int(i_);
        if (i_ >= s_.size())
            return;
        QChar c = s_[i_];
        if (c == QLatin1Char('(')) {
            tok_.kind = Token::LParen;
            ++i_;
        } else if (c == QLatin1Char(')')) {
            tok_.kind = Token::RParen;
            ++i_;
        } else if (c == QLatin1Char(',')) {
            tok_.kind = Token::Comma;
            ++i_;
        } else if (c == QLatin1Char('\'')) {
            tok_.kind = Token::String;
            ++i_;
            for (;;) {
                if (i_ >= s_.size())
                    error();
                if (s_[i_] == QLatin1Char('\'')) {
                    // A doubled apostrophe stands for one and the string goes on: 'O''N' gives
                    // O'N.
                    if (i_ + 1 < s_.size() && s_[i_ + 1] == QLatin1Char('\'')) {
                        tok_.text += QLatin1Char('\'');
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    break;
                }
                tok_.text += s_[i_++];
            }
        } else if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            tok_.kind = Token::Name;
            ++i_;
            qsizetype e = s_.indexOf(close, i_);
            if (e < 0)
                error();
            tok_.text = s_.mid(i_, e - i_);
            tok_.pos = -1; // quoted: always a field name
            i_ = e + 1;
        } else if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('.')) && i_ + 1 < s_.size() && (s_[i_ + 1].isDigit() || s_[i_ + 1] == QLatin1Char('.')))) {
            // A minus belongs to the number only when a digit or point follows directly. The scan
            // takes points loosely: "1.2.3" becomes one token and fails in parseOperand's
            // conversion.
            tok_.kind = Token::Number;
            qsizetype st = i_++;
            while (i_ < s_.size() && (s_[i_].isDigit() || s_[i_] == QLatin1Char('.') || s_[i_] == QLatin1Char('e') || s_[i_] == QLatin1Char('E')))
                ++i_;
            tok_.text = s_.mid(st, i_ - st);
        } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            tok_.kind = Token::Op;
            qsizetype st = i_++;
            // Takes the second character of "<=", ">=" and "<>". "==" also comes out as one token,
            // which parseCompare refuses.
            if (i_ < s_.size() && (s_[i_] == QLatin1Char('=') || (c == QLatin1Char('<') && s_[i_] == QLatin1Char('>'))))
                ++i_;
            tok_.text = s_.mid(st, i_ - st);
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            tok_.kind = Token::Name;
            qsizetype st = i_;
            while (i_ < s_.size() && (s_[i_].isLetterOrNumber() || s_[i_] == QLatin1Char('_') || s_[i_] == QLatin1Char('.')))
                ++i_;
            tok_.text = s_.mid(st, i_ - st);
        } else {
            error();
        }
    }

    // A chain of "or" (or "and") terms is one node with a list of terms, so
    // that a program-built chain of any length needs no recursion.
    std::unique_ptr<FilterNode> parseOr()
    {
        // Each term is a whole "and" chain, so "A or B and C" becomes Or with the terms A and
        // And(B, C). A single term goes back without a node around it.
        auto l = parseAnd();
        if (!isWord("or"))
            return l;
        auto n = std::make_unique<FilterNode>();
        n->kind = NodeKind::Or;
        n->items.push_back(std::move(l));
        while (isWord("or")) {
            next();
            n->items.push_back(parseAnd());
        }
        return n;
    }

    std::unique_ptr<FilterNode> parseAnd()
    {
        auto l = parseNot();
        if (!isWord("and"))
            return l;
        auto n = std::make_unique<FilterNode>();
        n->kind = NodeKind::And;
        n->items.push_back(std::move(l));
        while (isWord("and")) {
            next();
            n->items.push_back(parseNot());
        }
        return n;
    }

    // Brackets and "not" nest by recursion: bounded.
    static constexpr int MaxDepth = 256;
    // Counts the open levels for as long as it lives, so brackets side by side do not add up:
    // level 256 passes, level 257 throws. The limit also bounds the depth of the tree, and with it
    // the recursion of eval and of the nodes' destruction.
    struct Nesting {
        Parser &p;
        explicit Nesting(Parser &parser) : p(parser)
        {
            if (++p.depth_ > MaxDepth)
                DatabaseError(Format(QStringLiteral("Filter expression nested too deeply (more than %d levels)"),
                                     MaxDepth));
        }
        ~Nesting() { --p.depth_; }
    };

    std::unique_ptr<FilterNode> parseNot()
    {
        if (isWord("not")) {
            Nesting nesting(*this);
            next();
            auto n = std::make_unique<FilterNode>();
            n->kind = NodeKind::Not;
            // "not" takes in the whole comparison after it but no "and": "not A = 1 and B = 2" is
            // And(Not(A = 1), B = 2).
            n->a = parseNot();
            return n;
        }
        return parseCompare();
    }

    std::unique_ptr<FilterNode> parseCompare()
    {
        auto l = parseOperand();
        if (isWord("is")) {
            next();
            bool neg = false;
            if (isWord("not")) {
                neg = true;
                next();
            }
            if (!isWord("null"))
                error();
            next();
            auto n = std::make_unique<FilterNode>();
            n->kind = neg ? NodeKind::IsNotNull : NodeKind::IsNull;
            n->a = std::move(l);
            return n;
        }
        if (isWord("in")) {
            // "x in (v1, v2, ...)": equal to one of the values.
            next();
            if (tok_.kind != Token::LParen)
                error();
            next();
            auto n = std::make_unique<FilterNode>();
            n->kind = NodeKind::In;
            n->a = std::move(l);
            for (;;) {
                // An operand must stand before each comma and before the closing bracket, so "in
                // ()" and "in (1,)" are errors.
                n->items.push_back(parseOperand());
                if (tok_.kind == Token::RParen)
                    break;
                if (tok_.kind != Token::Comma)
                    error();
                next();
            }
            next();
            return n;
        }
        if (tok_.kind == Token::Op) {
            auto n = std::make_unique<FilterNode>();
            n->kind = NodeKind::Compare;
            // Refers to the current token, so it has to be compared before next() replaces the
            // text.
            const QString &t = tok_.text;
            if (t == QLatin1String("="))
                n->op = CmpOp::Eq;
            else if (t == QLatin1String("<>"))
                n->op = CmpOp::Ne;
            else if (t == QLatin1String("<"))
                n->op = CmpOp::Lt;
            else if (t == QLatin1String(">"))
                n->op = CmpOp::Gt;
            else if (t == QLatin1String("<="))
                n->op = CmpOp::Le;
            else if (t == QLatin1String(">="))
                n->op = CmpOp::Ge;
            else
                error();
            next();
            n->a = std::move(l);
            n->b = parseOperand();
            return n;
        }
        if (l->kind == NodeKind::Field || l->kind == NodeKind::Const) {
            // A lone operand must be a Boolean.
            if (l->kind == NodeKind::Field && l->field->DataType() != ftBoolean)
                error();
            if (l->kind == NodeKind::Const && l->value.typeId() != QMetaType::Bool)
                error();
        }
        return l;
    }

    std::unique_ptr<FilterNode> parseOperand()
    {
        auto n = std::make_unique<FilterNode>();
        switch (tok_.kind) {
        case Token::LParen: {
            Nesting nesting(*this);
            next();
            auto e = parseOr();
            if (tok_.kind != Token::RParen)
                error();
            next();
            return e;
        }
        case Token::String:
            n->kind = NodeKind::Const;
            n->value = tok_.text;
            next();
            return n;
        case Token::Number: {
            n->kind = NodeKind::Const;
            bool ok = false;
            // Whole numbers stay qint64, which IntegerEquality relies on: 5 is an integer, 5.0 a
            // double. A number too large for 64 bits leaves ok false and is read as a double
            // instead.
            if (!tok_.text.contains(QLatin1Char('.')) && !tok_.text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
                qint64 v = tok_.text.toLongLong(&ok);
                if (ok)
                    n->value = v;
            }
            if (!ok) {
                double d = tok_.text.toDouble(&ok);
                if (!ok)
                    error();
                n->value = d;
            }
            next();
            return n;
        }
        case Token::Name: {
            if (tok_.pos >= 0 && (isWord("true") || isWord("false"))) {
                n->kind = NodeKind::Const;
                n->value = isWord("true");
                next();
                return n;
            }
            if (tok_.pos >= 0 && isWord("null")) {
                n->kind = NodeKind::Const;
                next();
                return n;
            }
            n->kind = NodeKind::Field;
            n->field = ds_->FindField(tok_.text);
            if (!n->field)
                DatabaseErrorFmt(QStringLiteral("Field '%s' not found"), tok_.text, ds_);
            next();
            return n;
        }
        default: error();
        }
    }

    QString s_;
    TDataSet *ds_;
    qsizetype i_ = 0;
    Token tok_;
    int depth_ = 0;
};

QVariant valueOf(const FilterNode *n)
{
    return n->kind == NodeKind::Field ? n->field->Value() : n->value;
}

// Boolean counts as a number, so a Boolean value can be compared with 1 or 0. Values that are not
// both of these types go on to the date or text steps of compareValues.
bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool: return true;
    default: return false;
    }
}

// Compares a with b; false in ok when they cannot be compared.
int compareValues(const QVariant &a, const QVariant &b, TField *typeHint, int options, bool &partialEq, bool &ok)
{
    ok = true;
    partialEq = false;
    if (isNumeric(a) && isNumeric(b)) {
        // Integers are compared as qint64, because a double no longer tells neighbouring values
        // apart above 2 to the power of 53.
        if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double) {
            double x = a.toDouble(), y = b.toDouble();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    bool dateField = typeHint && (typeHint->DataType() == ftDate || typeHint->DataType() == ftTime || typeHint->DataType() == ftDateTime);
    // A string field does not come here for a number: its text '05' against the constant 5 is
    // compared as "05" with "5" and differs, whereas an integer field holding 5 equals the
    // constant '5'.
    if (dateField || (typeHint && typeHint->DataType() != ftString && isNumeric(a) != isNumeric(b))) {
        // A string constant against a number or date field.
        auto num = [&](const QVariant &v, double &d) -> bool {
            if (isNumeric(v)) {
                d = v.toDouble();
                return true;
            }
            QString s = v.toString();
            if (dateField)
                return TryStrToDateTime(s, d, FormatSettings()) || TryStrToFloat(s, d);
            return TryStrToFloat(s, d);
        };
        double x, y;
        if (num(a, x) && num(b, y))
            return x < y ? -1 : (x > y ? 1 : 0);
        ok = false;
        return 0;
    }
    QString x = a.typeId() == QMetaType::Bool ? (a.toBool() ? QStringLiteral("True") : QStringLiteral("False")) : a.toString();
    QString y = b.typeId() == QMetaType::Bool ? (b.toBool() ? QStringLiteral("True") : QStringLiteral("False")) : b.toString();
    bool ci = options & foCaseInsensitive;
    // Only the right value can carry the star. With x "abcd" and y "abc*", p is "abc", the first
    // three characters match and partialEq is set; the returned order still comes from the whole
    // texts, star included, and serves < and >.
    if (!(options & foNoPartialCompare) && y.endsWith(QLatin1Char('*'))) {
        QString p = y.left(y.size() - 1);
        if (x.size() >= p.size() && Cp1251::compare(x.left(p.size()), p, ci) == 0)
            partialEq = true;
    }
    int c = Cp1251::compare(x, y, ci);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool eval(const FilterNode *n, int options)
{
    switch (n->kind) {
    case NodeKind::Or:
        // Stops at the first true term, so a type mismatch in a later term is raised only when
        // that term is reached.
        for (const auto &t : n->items)
            if (eval(t.get(), options))
                return true;
        return false;
    case NodeKind::And:
        for (const auto &t : n->items)
            if (!eval(t.get(), options))
                return false;
        return true;
    // The logic has two values only: for an empty A, "A = 1" is false and "not A = 1" therefore
    // true.
    case NodeKind::Not: return !eval(n->a.get(), options);
    case NodeKind::IsNull: return valueOf(n->a.get()).isNull();
    case NodeKind::IsNotNull: return !valueOf(n->a.get()).isNull();
    case NodeKind::Field: {
        QVariant v = n->field->Value();
        return !v.isNull() && v.toBool();
    }
    case NodeKind::Const: return n->value.toBool();
    case NodeKind::In: {
        const QVariant a = valueOf(n->a.get());
        // An empty value is in no list, not even in one that names null.
        if (a.isNull())
            return false;
        TField *hint = n->a->kind == NodeKind::Field ? n->a->field : nullptr;
        for (const auto &item : n->items) {
            const QVariant b = valueOf(item.get());
            if (b.isNull())
                continue;
            bool partial = false, ok = true;
            const int c = compareValues(a, b, hint, options, partial, ok);
            if (!ok)
                DatabaseError(QStringLiteral("Type mismatch in expression"));
            if (c == 0 || partial)
                return true;
        }
        return false;
    }
    case NodeKind::Compare: {
        QVariant a = valueOf(n->a.get()), b = valueOf(n->b.get());
        if (a.isNull() || b.isNull()) {
            // "= NULL" against the literal NULL asks for an empty value.
            const bool literal = (n->a->kind == NodeKind::Const && n->a->value.isNull()) ||
                                 (n->b->kind == NodeKind::Const && n->b->value.isNull());
            if (literal && n->op == CmpOp::Eq)
                return a.isNull() && b.isNull();
            // With one side empty "<>" is true: "A <> 5" holds for an empty A. Two empty fields
            // are neither equal nor different, and the ordering operators give false.
            return n->op == CmpOp::Ne ? (a.isNull() != b.isNull()) : false;
        }
        TField *hint = n->a->kind == NodeKind::Field ? n->a->field : (n->b->kind == NodeKind::Field ? n->b->field : nullptr);
        bool partial = false, ok = true;
        int c = compareValues(a, b, hint, options, partial, ok);
        if (!ok)
            DatabaseError(QStringLiteral("Type mismatch in expression"));
        switch (n->op) {
        case CmpOp::Eq: return c == 0 || partial;
        case CmpOp::Ne: return c != 0 && !partial;
        case CmpOp::Lt: return c < 0;
        case CmpOp::Gt: return c > 0;
        case CmpOp::Le: return c <= 0;
        case CmpOp::Ge: return c >= 0;
        }
        return false;
    }
    }
    return false;
}

} // namespace filterexpr_cpp

// The parser lives only for this constructor; what stays is the tree with its borrowed field
// pointers, so the filter has to be built anew when the data set's fields are recreated.
FilterExpr::FilterExpr(const QString &text, TDataSet *ds)
{
    filterexpr_cpp::Parser p(text, ds);
    root_ = p.parse();
}

// Defined here because unique_ptr can delete FilterNode only where the type is complete; the
// header merely declares it.
FilterExpr::~FilterExpr() = default;

// Reads the tree without evaluating it. "ID = 5", "5 = ID" and "(ID = 5)" qualify, while "ID =
// 5.0" holds a double and "ID = 5 and B = 1" has And at its root. On false, field and value are
// left untouched.
bool FilterExpr::IntegerEquality(TField *&field, qint64 &value) const
{
    const FilterNode *n = root_.get();
    if (!n || n->kind != NodeKind::Compare || n->op != CmpOp::Eq)
        return false;
    const FilterNode *f = n->a.get(), *c = n->b.get();
    if (f->kind != NodeKind::Field)
        std::swap(f, c);
    if (f->kind != NodeKind::Field || c->kind != NodeKind::Const)
        return false;
    const int type = c->value.typeId();
    if (type != QMetaType::Int && type != QMetaType::LongLong)
        return false;
    field = f->field;
    value = c->value.toLongLong();
    return true;
}

bool FilterExpr::evaluate(int options) const
{
    return !root_ || filterexpr_cpp::eval(root_.get(), options);
}

} // namespace orvdata
