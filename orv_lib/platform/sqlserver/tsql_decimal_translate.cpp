// Translation of exact decimal and money expressions: arithmetic with the
// server's result types, comparisons that need every digit, the aggregates
// and the type of CASE and COALESCE over such values.
#include "tsql_decimal.h"
#include "tsql_engine.h"

namespace TSql {

namespace tsql_decimal_translate_cpp {

bool isExact(TypeClass c) { return c == TypeClass::Exact || c == TypeClass::Money; }
bool isWhole(TypeClass c) { return c == TypeClass::Integer || c == TypeClass::Bit; }

// Exact on one side, exact or whole on the other.
bool exactPair(const TypeSpec &l, const TypeSpec &r)
{
    const TypeClass lc = ClassOf(l), rc = ClassOf(r);
    return (isExact(lc) || isWhole(lc)) && (isExact(rc) || isWhole(rc)) && (isExact(lc) || isExact(rc));
}

} // namespace tsql_decimal_translate_cpp

std::optional<SqlExpr> Engine::txExact(const QString &op, const SqlExpr &l, const SqlExpr &r)
{
    using namespace tsql_decimal_translate_cpp;
    if (!exactPair(l.type, r.type))
        return std::nullopt;
    DecimalOp o;
    if (op == QLatin1String("+"))
        o = DecimalOp::Add;
    else if (op == QLatin1String("-"))
        o = DecimalOp::Sub;
    else if (op == QLatin1String("*"))
        o = DecimalOp::Mul;
    else if (op == QLatin1String("/"))
        o = DecimalOp::Div;
    else if (op == QLatin1String("%"))
        o = DecimalOp::Mod;
    else
        return std::nullopt;
    if (o == DecimalOp::Mod) {
        for (const SqlExpr *x : {&l, &r})
            if (ClassOf(x->type) == TypeClass::Money)
                RaiseError(8117, QStringLiteral("Operand data type %1 is invalid for modulo operator.").arg(x->type.name));
    }
    SqlExpr out;
    out.type = DecimalResultType(o, l.type, r.type);
    out.sql = QStringLiteral("t_dec('%1', %2, %3, '%4', %5, %6)")
                  .arg(op, l.sql, r.sql, out.type.name, QString::number(out.type.precision),
                       QString::number(out.type.scale));
    return out;
}

bool Engine::needsExactCompare(const SqlExpr &l, const SqlExpr &r) const
{
    using namespace tsql_decimal_translate_cpp;
    if (!exactPair(l.type, r.type))
        return false;
    // Values of at most 15 digits are held as doubles, which compare as their decimals do.
    for (const SqlExpr *x : {&l, &r}) {
        const TypeClass c = ClassOf(x->type);
        if (c == TypeClass::Money || (c == TypeClass::Exact && (x->type.precision == 0 || x->type.precision > 15)) ||
            x->type.name == QLatin1String("bigint"))
            return true;
    }
    return false;
}

std::optional<SqlExpr> Engine::txExactAggregate(const QString &f, const SqlExpr &a, bool distinct)
{
    using namespace tsql_decimal_translate_cpp;
    const TypeClass c = ClassOf(a.type);
    if (!isExact(c))
        return std::nullopt;
    SqlExpr r;
    r.isAggregate = true;
    const QString d = distinct ? QStringLiteral("DISTINCT ") : QString();
    int precision = 0, scale = 0;
    ExactShape(a.type, precision, scale);
    if (f == QLatin1String("min") || f == QLatin1String("max")) {
        r.type = a.type;
        r.sql = QStringLiteral("t_d%1(%2%3)").arg(f, d, a.sql);
        return r;
    }
    const bool avg = f == QLatin1String("avg");
    if (c == TypeClass::Money)
        r.type = MakeType("money", 0, 19, 4);
    else
        r.type = MakeType("numeric", 0, 38, avg ? std::max(scale, 6) : scale);
    // The average of exact values is cut to its scale; money's is rounded.
    r.sql = QStringLiteral("t_dfit(t_d%1(%2%3), '%4', %5, %6, %7)")
                .arg(avg ? QStringLiteral("avg") : QStringLiteral("sum"), d, a.sql, r.type.name,
                     QString::number(r.type.precision), QString::number(r.type.scale),
                     avg && c == TypeClass::Exact ? QStringLiteral("1") : QStringLiteral("0"));
    return r;
}

std::optional<TypeSpec> Engine::exactUnionType(const std::vector<TypeSpec> &types) const
{
    using namespace tsql_decimal_translate_cpp;
    std::optional<TypeSpec> u, whole;
    int wholePrecision = 0;
    for (const TypeSpec &t : types) {
        if (!t.known())
            continue;
        const TypeClass c = ClassOf(t);
        if (isWhole(c)) {
            int p = 0, s = 0;
            ExactShape(t, p, s);
            if (p > wholePrecision) {
                wholePrecision = p;
                whole = t;
            }
        } else if (isExact(c)) {
            u = u ? DecimalUnionType(*u, t) : t;
        } else {
            return std::nullopt;
        }
    }
    if (!u)
        return std::nullopt;
    if (whole)
        u = DecimalUnionType(*u, *whole);
    return u;
}

std::optional<SqlExpr> Engine::txExactRound(const QString &f, const std::vector<SqlExpr> &a)
{
    using namespace tsql_decimal_translate_cpp;
    if (a.empty() || !isExact(ClassOf(a[0].type)) || f == QLatin1String("power"))
        return std::nullopt;
    SqlExpr r;
    r.type = a[0].type;
    if (f == QLatin1String("round")) {
        int p = 0, s = 0;
        ExactShape(a[0].type, p, s);
        r.sql = QStringLiteral("t_dround(%1, %2, %3, '%4', %5, %6)")
                    .arg(a[0].sql, a[1].sql, a.size() > 2 ? QStringLiteral("(CASE WHEN %1 = 0 THEN 0 ELSE 1 END)").arg(a[2].sql) : QStringLiteral("0"), a[0].type.name,
                         QString::number(p), QString::number(s));
        return r;
    }
    // FLOOR and CEILING: whole numbers, decimal(p,0) for a decimal
    if (ClassOf(r.type) == TypeClass::Exact)
        r.type.scale = 0;
    r.sql = QStringLiteral("t_dround(%1, 0, %2, '%3', 38)")
                .arg(a[0].sql, f == QLatin1String("floor") ? QStringLiteral("-1") : QStringLiteral("-2"),
                     r.type.name);
    return r;
}

QString Engine::exactOrderKey(const SqlExpr &x) const
{
    const TypeClass c = ClassOf(x.type);
    if (c == TypeClass::Money || (c == TypeClass::Exact && (x.type.precision == 0 || x.type.precision > 15)))
        return QStringLiteral("t_dkey(%1)").arg(x.sql);
    return x.sql;
}

std::optional<QVariant> Engine::exactAssignOp(const QString &op, const Var &v, const QVariant &value,
                                              const TypeSpec &type)
{
    SqlExpr l, r;
    l.type = v.type;
    r.type = type;
    std::optional<SqlExpr> x = txExact(op.left(1), l, r);
    if (!x)
        return std::nullopt;
    Decimal a, b, out;
    if (!DecimalFromValue(v.value, a) || !DecimalFromValue(value, b))
        return std::nullopt;
    const DecimalOp o = op.startsWith(u'+') ? DecimalOp::Add : op.startsWith(u'-') ? DecimalOp::Sub
                      : op.startsWith(u'*') ? DecimalOp::Mul : op.startsWith(u'/') ? DecimalOp::Div : DecimalOp::Mod;
    if (const int error = DecimalCompute(o, a, b, x->type, out)) {
        if (!opts.AnsiWarnings && !opts.ArithAbort)
            return QVariant();
        RaiseError(error, error == 8134 ? QStringLiteral("Divide by zero error encountered.")
                                        : QStringLiteral("Arithmetic overflow error converting expression to data "
                                                         "type %1.").arg(ClassOf(x->type) == TypeClass::Money
                                                                             ? x->type.name : QStringLiteral("numeric")));
    }
    return DecimalValue(out);
}

} // namespace TSql
