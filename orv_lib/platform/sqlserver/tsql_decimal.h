#pragma once
// Exact decimal values of the stand-in (decimal, numeric, money, smallmoney):
// a scaled 128-bit integer of at most 38 digits, its text forms, rounding and
// the server's arithmetic with its result precision and scale.
//
// How such a value is held in SQLite and in QVariant values: a number
// (double or integer) when it has at most 15 significant digits, since the
// double's shortest text gives those digits back; otherwise the exact text
// ("922337203685477.5807").  Storage columns of these types have no SQLite
// affinity, so the text is kept as it is.

#include <QtCore/QString>
#include <QtCore/QVariant>

namespace TSql {

struct TypeSpec;

using Int128 = __int128;

struct Decimal
{
    Int128 units = 0;   // the value times 10^scale; |units| < 10^38
    int scale = 0;      // 0..38
    bool negative() const { return units < 0; }
};

// 10^n for n in 0..38.
Int128 Pow10(int n);
// Digits of |units| (0 has none).
int DigitCount(Int128 units);

// A text as CAST reads it into an exact type: blanks around it, a sign,
// digits with at most one point; `money` also takes a currency sign and
// thousands separators.  With `exponent` an exponent is taken too.  False
// when the text is no number; `overflow` when it has more than 38 digits
// before the point.
bool ParseDecimal(const QString &text, Decimal &out, bool &overflow, bool money = false, bool exponent = false);
// The decimal a double stands for: its shortest text.  False beyond 38 digits.
bool DecimalFromDouble(double d, Decimal &out);
// The value of a held decimal (number or exact text), of an integer or of a
// double.  False when it is none or out of range.
bool DecimalFromValue(const QVariant &v, Decimal &out);

// To `scale` decimals, half away from zero (or cutting the dropped digits
// with `truncate`).  False when the result would have more than 38 digits.
bool Rescale(Decimal &d, int scale, bool truncate = false);
// Fits decimal(precision, d.scale)?
bool FitsPrecision(const Decimal &d, int precision);
// money and smallmoney ranges.
bool FitsMoney(const Decimal &d, bool small);

// The text with exactly d.scale decimals: "0.50", "-1.01", "12".
QString DecimalText(const Decimal &d);
// Money's CONVERT styles: 0 two decimals, 1 two decimals with thousands
// separators, 2 four decimals.
QString MoneyText(const Decimal &d, int style);
double DecimalToDouble(const Decimal &d);
// The held form: a double when it gives the digits back, else the text.
QVariant DecimalValue(const Decimal &d);

// Arithmetic of exact operands with the server's result types.
enum class DecimalOp { Add, Sub, Mul, Div, Mod };
// The result type of `l op r` where one side is decimal/numeric or money
// (the other may be an integer type, taken at its own precision).  Money
// with money or an integer stays money (smallmoney with smallmoney or an
// integer stays smallmoney).
TypeSpec DecimalResultType(DecimalOp op, const TypeSpec &l, const TypeSpec &r);
// precision and scale of an operand: decimal(p,s), money(19,4),
// smallmoney(10,4), bigint(19,0), int(10,0), smallint(5,0), tinyint(3,0),
// bit(1,0).
void ExactShape(const TypeSpec &t, int &precision, int &scale);
// The union of two exact types (CASE, COALESCE, UNION).
TypeSpec DecimalUnionType(const TypeSpec &l, const TypeSpec &r);

// Errors of an operation: 0 none, 8115 overflow, 8134 division by zero.
int DecimalCompute(DecimalOp op, const Decimal &a, const Decimal &b, const TypeSpec &result, Decimal &out);
int DecimalCompare(const Decimal &a, const Decimal &b);

} // namespace TSql
