// The SQLite functions behind exact decimal and money expressions:
// arithmetic (t_dec), comparison (t_dcmp), fitting a value to its result
// type (t_dfit) and the aggregates SUM, AVG, MIN and MAX (t_dsum, t_davg,
// t_dmin, t_dmax).  Operands are held values (tsql_decimal.h).
#include "tsql_decimal.h"
#include "tsql_engine.h"

#include <cmath>
#include <cstdint>
#include <sqlite3.h>

namespace tsql_decimal_functions_cpp {

using TSql::Decimal;
using TSql::Engine;

Engine *engineOf(sqlite3_context *ctx) { return static_cast<Engine *>(sqlite3_user_data(ctx)); }

void fail(sqlite3_context *ctx, int number, const QString &message) { TSql::FunctionFailed(ctx, number, message); }

QString text(sqlite3_value *v)
{
    const unsigned char *t = sqlite3_value_text(v);
    return t ? QString::fromUtf8(reinterpret_cast<const char *>(t), sqlite3_value_bytes(v)) : QString();
}

// A held value; false (and an error raised) when it is no number.
bool decode(sqlite3_context *ctx, sqlite3_value *v, Decimal &out)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        out.units = sqlite3_value_int64(v);
        out.scale = 0;
        return true;
    case SQLITE_FLOAT:
        if (TSql::DecimalFromDouble(sqlite3_value_double(v), out))
            return true;
        fail(ctx, 8115, QStringLiteral("Arithmetic overflow error converting float to data type numeric."));
        return false;
    default: {
        const QString s = text(v);
        bool overflow = false;
        if (TSql::ParseDecimal(s, out, overflow, false, true) && !overflow)
            return true;
        fail(ctx, 8114, QStringLiteral("Error converting data type varchar to numeric."));
        return false;
    }
    }
}

void result(sqlite3_context *ctx, const Decimal &d)
{
    const QVariant v = TSql::DecimalValue(d);
    if (v.typeId() == QMetaType::Double) {
        sqlite3_result_double(ctx, v.toDouble());
    } else {
        const QByteArray b = v.toString().toLatin1();
        sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
}

QString overflowText(const QString &type)
{
    return QStringLiteral("Arithmetic overflow error converting expression to data type %1.")
        .arg(type == QLatin1String("money") || type == QLatin1String("smallmoney") ? type : QStringLiteral("numeric"));
}

// An arithmetic error: raised, or NULL with ANSI_WARNINGS and ARITHABORT off.
void arithmeticError(sqlite3_context *ctx, int number, const QString &type)
{
    Engine *e = engineOf(ctx);
    if (!e->opts.AnsiWarnings && !e->opts.ArithAbort) {
        sqlite3_result_null(ctx);
        return;
    }
    fail(ctx, number, number == 8134 ? QStringLiteral("Divide by zero error encountered.") : overflowText(type));
}

// t_dec(op, a, b, result type, precision, scale): op is + - * / % or n
// (a negated; b unused).
void fnDec(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const QString op = text(argv[0]);
    const bool negate = op == QLatin1String("n");
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || (!negate && sqlite3_value_type(argv[2]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    TSql::TypeSpec t;
    t.name = text(argv[3]);
    t.precision = sqlite3_value_int(argv[4]);
    t.scale = sqlite3_value_int(argv[5]);
    Decimal a, b, out;
    if (!decode(ctx, argv[1], a))
        return;
    if (negate) {
        a.units = -a.units;
        result(ctx, a);
        return;
    }
    if (!decode(ctx, argv[2], b))
        return;
    const TSql::DecimalOp o = op == QLatin1String("+")   ? TSql::DecimalOp::Add
                            : op == QLatin1String("-") ? TSql::DecimalOp::Sub
                            : op == QLatin1String("*") ? TSql::DecimalOp::Mul
                            : op == QLatin1String("/") ? TSql::DecimalOp::Div
                                                       : TSql::DecimalOp::Mod;
    if (const int error = TSql::DecimalCompute(o, a, b, t, out)) {
        arithmeticError(ctx, error, t.name);
        return;
    }
    result(ctx, out);
}

// t_dcmp(a, b): -1, 0 or 1.
void fnCompare(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    Decimal a, b;
    if (decode(ctx, argv[0], a) && decode(ctx, argv[1], b))
        sqlite3_result_int(ctx, TSql::DecimalCompare(a, b));
}

// t_dfit(value, type, precision, scale, truncate): the value at the type's
// scale, 8115 beyond its precision.
void fnFit(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString type = text(argv[1]);
    const bool money = type == QLatin1String("money") || type == QLatin1String("smallmoney");
    const int precision = sqlite3_value_int(argv[2]);
    Decimal d;
    if (!decode(ctx, argv[0], d))
        return;
    if (!TSql::Rescale(d, money ? 4 : sqlite3_value_int(argv[3]), sqlite3_value_int(argv[4]) != 0) ||
        (money ? !TSql::FitsMoney(d, type == QLatin1String("smallmoney")) : !TSql::FitsPrecision(d, precision))) {
        arithmeticError(ctx, 8115, type);
        return;
    }
    result(ctx, d);
}

// Aggregates: the exact sum at the largest scale seen, the count, the
// smallest and largest values.
struct Acc
{
    Decimal sum, least, most;
    qint64 count = 0;
    bool overflow = false, failed = false;
};

// SQLite's aggregate memory (zero-filled, the same block on every call of
// one group) is only 8-byte aligned; the 128-bit sums need 16: the Acc
// starts at the first suitably aligned byte of a block that has room for it.
Acc *acc(sqlite3_context *ctx, bool create)
{
    void *raw = sqlite3_aggregate_context(ctx, create ? int(sizeof(Acc) + alignof(Acc)) : 0);
    if (!raw)
        return nullptr;
    const auto at = (reinterpret_cast<std::uintptr_t>(raw) + alignof(Acc) - 1) & ~std::uintptr_t(alignof(Acc) - 1);
    return reinterpret_cast<Acc *>(at);
}

void step(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    Acc *a = acc(ctx, true);
    if (!a || a->failed)
        return;
    Decimal d;
    if (!decode(ctx, argv[0], d)) {
        a->failed = true;
        return;
    }
    if (a->count == 0) {
        a->sum = a->least = a->most = d;
    } else {
        if (TSql::DecimalCompare(d, a->least) < 0)
            a->least = d;
        if (TSql::DecimalCompare(d, a->most) > 0)
            a->most = d;
        if (!a->overflow) {
            if (d.scale > a->sum.scale ? !TSql::Rescale(a->sum, d.scale) : !TSql::Rescale(d, a->sum.scale)) {
                a->overflow = true;
            } else {
                // Two values below 10^38 can sum past 2^127: caught, not wrapped.
                if (__builtin_add_overflow(a->sum.units, d.units, &a->sum.units) || TSql::DigitCount(a->sum.units) > 38)
                    a->overflow = true;
            }
        }
    }
    ++a->count;
}

bool finalOk(sqlite3_context *ctx, Acc *a)
{
    if (!a || a->count == 0) {
        sqlite3_result_null(ctx);
        return false;
    }
    if (a->failed)
        return false;
    return true;
}

// The accumulator of a sum or an average; null when the result is already
// given (no rows, a failed value, an overflow).
Acc *summed(sqlite3_context *ctx)
{
    Acc *a = acc(ctx, false);
    if (!finalOk(ctx, a))
        return nullptr;
    if (a->overflow) {
        arithmeticError(ctx, 8115, QString());
        return nullptr;
    }
    return a;
}

void finalSum(sqlite3_context *ctx)
{
    if (Acc *a = summed(ctx))
        result(ctx, a->sum);
}

void finalAvg(sqlite3_context *ctx)
{
    Acc *a = summed(ctx);
    if (!a)
        return;
    // As many decimals as fit: t_dfit cuts or rounds them to the result's scale.
    Decimal count;
    count.units = a->count;
    for (int scale = 38 - std::max(TSql::DigitCount(a->sum.units) - a->sum.scale, 1); scale >= 0; --scale) {
        TSql::TypeSpec t;
        t.name = QStringLiteral("numeric");
        t.precision = 38;
        t.scale = scale;
        Decimal out;
        if (TSql::DecimalCompute(TSql::DecimalOp::Div, a->sum, count, t, out) == 0) {
            result(ctx, out);
            return;
        }
    }
    arithmeticError(ctx, 8115, QString());
}

// t_dround(value, places, how, type, precision[, scale]): half away from
// zero to `places` decimals (negative: tens, hundreds ...); how 0 rounds,
// another number cuts, -1 rounds down and -2 up (FLOOR, CEILING).  The value
// keeps its type; 8115 when the rounded value outgrows its precision (with
// the type's scale given: when it needs more integer digits than the type has).
void fnRound(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    Decimal d;
    if (!decode(ctx, argv[0], d))
        return;
    const int places = sqlite3_value_int(argv[1]);
    const int how = sqlite3_value_int(argv[2]);
    const QString type = text(argv[3]);
    const int drop = d.scale - places;
    if (drop > 0) {
        const bool negative = d.units < 0;
        using U = unsigned __int128;
        const U m = negative ? U(-d.units) : U(d.units);
        if (drop > 38) {
            d.units = 0;
        } else {
            const U p = U(TSql::Pow10(drop));
            U q = m / p;
            const U rest = m % p;
            const bool up = how == 0 ? rest * 2 >= p
                          : how == -1 ? negative && rest != 0
                          : how == -2 ? !negative && rest != 0
                                      : false;
            if (up)
                ++q;
            if (q != 0 && q > (U(TSql::Pow10(38)) - 1) / p) {
                arithmeticError(ctx, 8115, type);
                return;
            }
            d.units = negative ? -TSql::Int128(q * p) : TSql::Int128(q * p);
        }
    }
    const bool money = type == QLatin1String("money") || type == QLatin1String("smallmoney");
    const int precision = sqlite3_value_int(argv[4]);
    const bool fits = money      ? TSql::FitsMoney(d, type == QLatin1String("smallmoney"))
                      : argc > 5 ? TSql::DigitCount(d.units) - d.scale <= precision - sqlite3_value_int(argv[5])
                                 : TSql::FitsPrecision(d, precision);
    if (!fits) {
        arithmeticError(ctx, 8115, type);
        return;
    }
    result(ctx, d);
}

// t_dkey(value): bytes that sort as the values do: a sign byte, then for
// numbers other than 0 the count of digits before the point and the digits
// without trailing zeros (both inverted for negative numbers, which end with
// a byte above every digit).
void fnKey(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    Decimal d;
    if (!decode(ctx, argv[0], d))
        return;
    QByteArray key;
    if (d.units == 0) {
        key.append(char(1));
    } else {
        const bool negative = d.units < 0;
        QByteArray digits = TSql::DecimalText(Decimal{negative ? -d.units : d.units, 0}).toLatin1();
        const int integral = int(digits.size()) - d.scale;   // may be 0 or less for 0.00x
        while (digits.endsWith('0'))
            digits.chop(1);
        key.append(char(negative ? 0 : 2));
        const int e = integral + 64;
        key.append(char(negative ? 255 - e : e));
        for (char c : std::as_const(digits))
            key.append(negative ? char('9' - c + '0') : c);
        if (negative)
            key.append(char(255));
    }
    sqlite3_result_blob(ctx, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

void finalMin(sqlite3_context *ctx)
{
    Acc *a = acc(ctx, false);
    if (finalOk(ctx, a))
        result(ctx, a->least);
}

void finalMax(sqlite3_context *ctx)
{
    Acc *a = acc(ctx, false);
    if (finalOk(ctx, a))
        result(ctx, a->most);
}

} // namespace tsql_decimal_functions_cpp

namespace TSql {

void RegisterDecimalFunctions(sqlite3 *db, Engine *engine)
{
    using namespace tsql_decimal_functions_cpp;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "t_dec", 6, flags, engine, fnDec, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "t_dcmp", 2, flags, engine, fnCompare, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "t_dfit", 5, flags, engine, fnFit, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "t_dkey", 1, flags, engine, fnKey, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "t_dround", 5, flags, engine, fnRound, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "t_dround", 6, flags, engine, fnRound, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "t_dsum", 1, flags, engine, nullptr, step, finalSum, nullptr);
    sqlite3_create_function_v2(db, "t_davg", 1, flags, engine, nullptr, step, finalAvg, nullptr);
    sqlite3_create_function_v2(db, "t_dmin", 1, flags, engine, nullptr, step, finalMin, nullptr);
    sqlite3_create_function_v2(db, "t_dmax", 1, flags, engine, nullptr, step, finalMax, nullptr);
}

} // namespace TSql

namespace TSql {

bool DoubleHeldAtScale(double v, int scale)
{
    static const double p10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (scale < 0 || scale > 15)
        return false;
    const double x = v * p10[scale];
    return std::fabs(x) < 9.0e15 && x == std::trunc(x);
}

QVariant ExactColumnValue(sqlite3_stmt *st, int i, const TypeSpec &type)
{
    int precision = 0, scale = 0;
    ExactShape(type, precision, scale);
    Decimal d;
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(st, i);
        if (v > -(1LL << 53) && v < (1LL << 53))
            return double(v);
        d.units = v;
        break;
    }
    case SQLITE_FLOAT: {
        // Already at the scale (1.5 as money): the held double as it is.
        const double v = sqlite3_column_double(st, i);
        if (DoubleHeldAtScale(v, scale))
            return v;
        if (!DecimalFromDouble(v, d))
            return v;
        break;
    }
    default: {
        bool overflow = false;
        const QString s = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                            sqlite3_column_bytes(st, i));
        if (!ParseDecimal(s, d, overflow, false, true) || overflow)
            return s;
    }
    }
    if (d.scale > scale)
        Rescale(d, scale);
    return DecimalValue(d);
}

} // namespace TSql
