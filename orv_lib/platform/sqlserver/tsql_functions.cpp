// The collation and the T-SQL functions registered on every SQLite
// connection of the stand-in.  Errors inside a function are kept on the
// engine (pending) and reported by the statement that called it.

#include "tsql_engine.h"

#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QUuid>
#include <QtCore/QVarLengthArray>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>

namespace tsql_functions_cpp {

using TSql::Engine;

// Implements T-SQL built-ins as SQLite scalar functions. RegisterFunctions binds the collation and
// a table of handlers to a connection, passing the Engine as user data, which is what engineOf
// reads back. A handler typically tests its arguments for NULL, decodes them with text, arg or
// dateArg, computes with Qt types and hands back a copied result. Failures go through fail to
// FunctionFailed, which records the number on the engine and makes SQLite abort the call. Dates
// travel between functions as canonical text, so they are parsed on the way in and formatted on
// the way out.
Engine *engineOf(sqlite3_context *ctx)
{
    return static_cast<Engine *>(sqlite3_user_data(ctx));
}

// Keeps the storage class, so a blob comes back as bytes and a number as a number; text() below
// forces everything to a string instead.
QVariant arg(sqlite3_value **argv, int i)
{
    return TSql::FromSqlite(argv[i]);
}

// Numbers are rendered as text by SQLite here. Such a conversion may change what
// sqlite3_value_type reports afterwards, so code that branches on the type should read it before
// calling this.
QString text(sqlite3_value **argv, int i)
{
    // The text call comes before the byte count, because it is the one that may convert the value
    // to UTF-8, and the count must describe that converted form. A NULL value yields a null
    // pointer and so a null QString.
    const unsigned char *t = sqlite3_value_text(argv[i]);
    return t ? QString::fromUtf8(reinterpret_cast<const char *>(t), sqlite3_value_bytes(argv[i])) : QString();
}

bool isNull(sqlite3_value **argv, int i)
{
    return sqlite3_value_type(argv[i]) == SQLITE_NULL;
}

void fail(sqlite3_context *ctx, int number, const QString &message) { TSql::FunctionFailed(ctx, number, message); }

void resultText(sqlite3_context *ctx, const QString &s)
{
    QByteArray b = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy; the buffer belongs to the local array and
    // is gone when this function returns.
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// SQLite passes lengths in bytes and does not promise terminated strings, so both sizes have to be
// handed on. No user data is used, so the ordering cannot depend on the session's options.
int collate(void *, int na, const void *a, int nb, const void *b)
{
    return TSql::CollateCompareUtf8(static_cast<const char *>(a), na, static_cast<const char *>(b), nb);
}

// Decodes a type written as text. In fnConvert the length, precision and scale come in separate
// arguments and are set over this result.
TSql::TypeSpec typeArg(sqlite3_value **argv, int i)
{
    return TSql::TypeFromArg(text(argv, i));
}

// Turns an argument into a date: text is parsed, anything else is read as a count of days from 1
// January 1900. A NULL would read as 0 and become that very day, so callers test for NULL first.
// Only unreadable text clears ok.
QDateTime dateArg(Engine *e, sqlite3_value **argv, int i, bool &ok)
{
    ok = true;
    int type = sqlite3_value_type(argv[i]);
    if (type == SQLITE_TEXT) {
        QString s = text(argv, i);
        // Wall-clock values (UTC spec) like the stored ones: no zone lookup,
        // and differences count wall-clock time across daylight saving.
        QDateTime d = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        // The canonical form is tried before the session's DateFormat, so a stored value reads the
        // same whatever order of day and month the session has chosen.
        if (d.isValid())
            d.setTimeSpec(Qt::UTC);
        else
            d = TSql::ParseDateTime(s, e->opts.DateFormat);
        ok = d.isValid();
        return d;
    }
    double v = sqlite3_value_double(argv[i]);
    // Rounding down rather than toward zero keeps the time of day positive: 1.5 is 2 January 1900
    // 12:00, and -0.25 gives day -1 plus 0.75, which is 31 December 1899 18:00.
    double days = std::floor(v);
    return QDateTime(QDate(1900, 1, 1).addDays(qint64(days)), QTime(0, 0), Qt::UTC)
        .addMSecs(qint64(std::llround((v - days) * 86400000.0)));
}

// Folds the abbreviations and letter cases of a date part to one full name, so the date functions
// compare against a single spelling. An unknown part gives a null string, which matches none of
// their branches. Mind the near twins: "m" is month but "n" is minute, "y" is day of year, and "w"
// is weekday while "wk" is week.
QString normPart(const QString &p)
{
    QString s = p.toLower();
    if (s == QLatin1String("yy") || s == QLatin1String("yyyy") || s == QLatin1String("year"))
        return QStringLiteral("year");
    if (s == QLatin1String("qq") || s == QLatin1String("q") || s == QLatin1String("quarter"))
        return QStringLiteral("quarter");
    if (s == QLatin1String("mm") || s == QLatin1String("m") || s == QLatin1String("month"))
        return QStringLiteral("month");
    if (s == QLatin1String("dy") || s == QLatin1String("y") || s == QLatin1String("dayofyear"))
        return QStringLiteral("dayofyear");
    if (s == QLatin1String("dd") || s == QLatin1String("d") || s == QLatin1String("day"))
        return QStringLiteral("day");
    if (s == QLatin1String("wk") || s == QLatin1String("ww") || s == QLatin1String("week"))
        return QStringLiteral("week");
    if (s == QLatin1String("dw") || s == QLatin1String("w") || s == QLatin1String("weekday"))
        return QStringLiteral("weekday");
    if (s == QLatin1String("hh") || s == QLatin1String("hour"))
        return QStringLiteral("hour");
    if (s == QLatin1String("mi") || s == QLatin1String("n") || s == QLatin1String("minute"))
        return QStringLiteral("minute");
    if (s == QLatin1String("ss") || s == QLatin1String("s") || s == QLatin1String("second"))
        return QStringLiteral("second");
    if (s == QLatin1String("ms") || s == QLatin1String("millisecond"))
        return QStringLiteral("millisecond");
    return QString();
}

// The clock is the one of the engine's owner, not the system clock read here, so both current-time
// functions follow whatever Now() returns.
void fnGetDate(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, TSql::DateTimeToCanonical(engineOf(ctx)->Owner()->Now()));
}

void fnGetUtcDate(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, TSql::DateTimeToCanonical(engineOf(ctx)->Owner()->Now().toUTC()));
}

// Joins two values; fnAdd also calls it when "+" turns out to mean concatenation, passing its own
// argv, so it must keep taking exactly two arguments.
void fnConcat(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    bool n0 = isNull(argv, 0), n1 = isNull(argv, 1);
    if (n0 && n1) {
        sqlite3_result_null(ctx);
        return;
    }
    // With ConcatNullYieldsNull off, a single NULL counts as an empty string, so 'a' joined with
    // NULL is 'a'. Two NULLs were already answered with NULL above, whatever the option.
    if ((n0 || n1) && engineOf(ctx)->opts.ConcatNullYieldsNull) {
        sqlite3_result_null(ctx);
        return;
    }
    // One binary operand is enough to make the result binary. A NULL side arrives as an invalid
    // QVariant, whose byte array is empty, so it adds nothing.
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB || sqlite3_value_type(argv[1]) == SQLITE_BLOB) {
        QByteArray b = arg(argv, 0).toByteArray() + arg(argv, 1).toByteArray();
        sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    resultText(ctx, (n0 ? QString() : text(argv, 0)) + (n1 ? QString() : text(argv, 1)));
}

// Converts a text operand to a number the way arithmetic does.
bool numeric(sqlite3_context *ctx, sqlite3_value *v, double &d, bool &isInt, qint64 &i)
{
    // Callers have already ruled out NULL. The integer output is set only on the paths that set
    // isInt, so callers may use it only when that flag is true; d is valid for every success.
    int t = sqlite3_value_type(v);
    if (t == SQLITE_INTEGER) {
        i = sqlite3_value_int64(v);
        d = double(i);
        isInt = true;
        return true;
    }
    if (t == SQLITE_FLOAT) {
        d = sqlite3_value_double(v);
        isInt = false;
        return true;
    }
    // Text is tried as an integer first, so ' 12 ' stays the integer 12 and keeps integer
    // division, while '1.5' falls through to a double. Empty text fails both and raises the error.
    QString s = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v))).trimmed();
    bool ok = false;
    i = s.toLongLong(&ok);
    if (ok) {
        d = double(i);
        isInt = true;
        return true;
    }
    d = s.toDouble(&ok);
    isInt = false;
    if (!ok) {
        // The error is already reported when false is returned, so the caller must simply leave
        // without setting a result of its own.
        fail(ctx, 245, QStringLiteral("Conversion failed when converting the varchar value '%1' to data type int.").arg(s));
        return false;
    }
    return true;
}

// Two texts are joined, and any other pair is added: '5' + '3' gives '53', but '5' + 3 gives 8,
// because the text is converted by numeric.
void fnAdd(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // A NULL has no type of its own here, so the other operand decides: beside a text, and with
    // ConcatNullYieldsNull off, this is a concatenation and the NULL counts as empty. In the other
    // cases the sum is NULL.
    if (isNull(argv, 0) || isNull(argv, 1)) {
        bool textual = sqlite3_value_type(argv[0]) == SQLITE_TEXT || sqlite3_value_type(argv[1]) == SQLITE_TEXT;
        if (textual && !engineOf(ctx)->opts.ConcatNullYieldsNull)
            fnConcat(ctx, 2, argv);
        else
            sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT && sqlite3_value_type(argv[1]) == SQLITE_TEXT) {
        fnConcat(ctx, 2, argv);
        return;
    }
    double a, b;
    bool ia, ib;
    qint64 xa, xb;
    // The operands are converted left to right and the second is skipped when the first fails, so
    // one bad expression reports one error.
    if (!numeric(ctx, argv[0], a, ia, xa) || !numeric(ctx, argv[1], b, ib, xb))
        return;
    // Two integers are summed as 64-bit integers, which keeps digits a double would lose above 2
    // to the 53rd; one fractional operand makes the result a double.
    if (ia && ib)
        sqlite3_result_int64(ctx, xa + xb);
    else
        sqlite3_result_double(ctx, a + b);
}

// Shared body of t_div and t_mod, so that NULLs, text operands and a zero divisor are treated
// alike in both.
void divide(sqlite3_context *ctx, sqlite3_value **argv, bool mod)
{
    if (isNull(argv, 0) || isNull(argv, 1)) {
        sqlite3_result_null(ctx);
        return;
    }
    double a, b;
    bool ia, ib;
    qint64 xa, xb;
    if (!numeric(ctx, argv[0], a, ia, xa) || !numeric(ctx, argv[1], b, ib, xb))
        return;
    // The double copy is tested because numeric fills it for integers and fractions alike. This
    // has to precede the integer branch, where dividing by zero is undefined behaviour in C++.
    if (b == 0) {
        Engine *e = engineOf(ctx);
        // Either option is enough to make this an error; with both off the result is a quiet NULL.
        if (e->opts.AnsiWarnings || e->opts.ArithAbort)
            fail(ctx, 8134, QStringLiteral("Divide by zero error encountered."));
        else
            sqlite3_result_null(ctx);
        return;
    }
    // Integer division cuts toward zero and the remainder takes the sign of the dividend: -7 by 2
    // gives -3 and -1. If either side is fractional, 7.0 by 2 gives 3.5, and fmod keeps the same
    // sign rule.
    if (ia && ib)
        sqlite3_result_int64(ctx, mod ? xa % xb : xa / xb);
    else
        sqlite3_result_double(ctx, mod ? std::fmod(a, b) : a / b);
}

void fnDiv(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    divide(ctx, argv, false);
}

void fnMod(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    divide(ctx, argv, true);
}

// t_convert(value, type, length, precision, scale, style, source type, assignment)
void fnConvert(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Engine *e = engineOf(ctx);
    TSql::TypeSpec to = typeArg(argv, 1);
    // The length, precision and scale given as integers replace whatever typeArg found in the type
    // text.
    to.length = sqlite3_value_int(argv[2]);
    to.precision = sqlite3_value_int(argv[3]);
    to.scale = sqlite3_value_int(argv[4]);
    int style = sqlite3_value_int(argv[5]);
    TSql::TypeSpec from = typeArg(argv, 6);
    bool assignment = sqlite3_value_int(argv[7]) != 0;
    QVariant v = arg(argv, 0);
    // SQLite has no date type, so a date column's value arrives as text. It is made a real date
    // first, guided by the declared source type; otherwise ConvertValue would receive an ordinary
    // string and a style could not be applied to it as to a date.
    if (TSql::ClassOf(from) == TSql::TypeClass::DateTime && v.metaType().id() == QMetaType::QString)
        v = TSql::CanonicalToDateTime(v.toString());
    TSql::ConversionError err;
    QVariant r = TSql::ConvertValue(v, from, to, style, e->opts, assignment, err);
    // A nonzero number is the sign of failure, and the converted value is then ignored.
    if (err.number) {
        fail(ctx, err.number, err.text);
        return;
    }
    TSql::ResultToSqlite(ctx, r);
}

// t_textptr(table id, rowid): the 16 bytes of a text pointer.
void fnTextPtr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Bytes 0 to 7 hold the table id and 8 to 15 the rowid, both with the lowest byte first: id
    // 258 begins 02 01 followed by six zero bytes. Code that takes a pointer apart must use the
    // same order.
    QByteArray b(16, '\0');
    for (int k = 0; k < 2; ++k) {
        quint64 v = quint64(sqlite3_value_int64(argv[k]));
        for (int i = 0; i < 8; ++i, v >>= 8)
            b[k * 8 + i] = char(v & 0xff);
    }
    sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// t_dateadd(part, n, date[, result type]): the result keeps the date's type
// (datetime, smalldatetime or date) and its range.
void fnDateAdd(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv, 1) || isNull(argv, 2)) {
        sqlite3_result_null(ctx);
        return;
    }
    Engine *e = engineOf(ctx);
    QString part = normPart(text(argv, 0));
    bool ok = false;
    QDateTime d = dateArg(e, argv, 2, ok);
    if (!ok) {
        fail(ctx, 241, QStringLiteral("Conversion failed when converting date and/or time from character string."));
        return;
    }
    // The three-argument form is treated as datetime, which decides both the limits and the name
    // shown in the overflow message.
    const QString type = argc > 3 ? text(argv, 3).toLower() : QStringLiteral("datetime");
    // A date has no time of day, so the four time parts are refused. The date has been parsed by
    // now, so unreadable text is reported as error 241 before this one is considered.
    if (type == QLatin1String("date") &&
        (part == QLatin1String("hour") || part == QLatin1String("minute") || part == QLatin1String("second") ||
         part == QLatin1String("millisecond"))) {
        fail(ctx, 9810, QStringLiteral("The datepart %1 is not supported by date function dateadd for data type date.")
                            .arg(part));
        return;
    }
    const double nd = sqlite3_value_double(argv[1]);
    auto overflow = [&] {
        fail(ctx, 517, QStringLiteral("Adding a value to a '%1' column caused an overflow.").arg(type));
    };
    // Beyond any of these the result is out of every date type's range.
    if (std::fabs(nd) > 4.0e12) {
        overflow();
        return;
    }
    // The magnitude is checked while still a double, because casting a double outside the 64-bit
    // range is undefined. The cast drops the fraction toward zero: 2.9 adds 2 and -2.9 takes away
    // 2.
    const qint64 n = qint64(nd);
    // Years and months are passed to Qt as int, so these need tighter limits. Both bounds exceed
    // the whole span of supported dates, and the largest quarter count, 120000 times 3, still fits
    // an int.
    if ((part == QLatin1String("year") && std::llabs(n) > 10000) ||
        ((part == QLatin1String("quarter") || part == QLatin1String("month")) && std::llabs(n) > 120000)) {
        overflow();
        return;
    }
    // Qt moves a day that does not exist to the end of the month, so 31 January plus one month is
    // the last day of February. Day, day of year and weekday all add plain days.
    if (part == QLatin1String("year"))
        d = d.addYears(int(n));
    else if (part == QLatin1String("quarter"))
        d = d.addMonths(int(n * 3));
    else if (part == QLatin1String("month"))
        d = d.addMonths(int(n));
    else if (part == QLatin1String("day") || part == QLatin1String("dayofyear") || part == QLatin1String("weekday"))
        d = d.addDays(n);
    else if (part == QLatin1String("week"))
        d = d.addDays(n * 7);
    else if (part == QLatin1String("hour"))
        d = d.addSecs(n * 3600);
    else if (part == QLatin1String("minute"))
        d = d.addSecs(n * 60);
    else if (part == QLatin1String("second"))
        d = d.addSecs(n);
    else if (part == QLatin1String("millisecond"))
        d = d.addMSecs(n);
    else {
        // The message quotes the part as the caller wrote it, since normPart has returned an empty
        // name for it.
        fail(ctx, 155, QStringLiteral("'%1' is not a recognized dateadd option.").arg(text(argv, 0)));
        return;
    }
    // The lower limit depends on the type: 1900 for smalldatetime, year 1 for date, and 1753 for
    // everything else.
    const QDate lo = type == QLatin1String("smalldatetime") ? QDate(1900, 1, 1)
                     : type == QLatin1String("date")        ? QDate(1, 1, 1)
                                                            : QDate(1753, 1, 1);
    const QDate hi = type == QLatin1String("smalldatetime") ? QDate(2079, 6, 6) : QDate(9999, 12, 31);
    // Validity is tested first because an addition Qt cannot represent gives an invalid date,
    // which must be reported as overflow rather than compared.
    if (!d.isValid() || d.date() < lo || d.date() > hi) {
        overflow();
        return;
    }
    // The input may have carried a time even though the type is date, so it is cleared before
    // formatting.
    if (type == QLatin1String("date"))
        d.setTime(QTime(0, 0));
    resultText(ctx, TSql::DateTimeToCanonical(d));
}

// Expects a part already normalised by normPart, and gives -1 for one it does not know; fnDatePart
// turns that into an error.
int datePartOf(Engine *e, const QString &part, const QDateTime &d)
{
    if (part == QLatin1String("year"))
        return d.date().year();
    // Months 1 to 3 give 1 and so on: May is (5 - 1) / 3 + 1 = 2.
    if (part == QLatin1String("quarter"))
        return (d.date().month() - 1) / 3 + 1;
    if (part == QLatin1String("month"))
        return d.date().month();
    if (part == QLatin1String("dayofyear"))
        return d.date().dayOfYear();
    if (part == QLatin1String("day"))
        return d.date().day();
    if (part == QLatin1String("weekday")) {
        // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0, so the result runs
        // from Sunday 1 to Saturday 7.
        int dow = d.date().dayOfWeek() % 7 + 1;   // 1 = Sunday
        // Shifts the count so that the DateFirst day becomes 1. With DateFirst 7 nothing moves;
        // with DateFirst 1 Monday is (2 - 1 - 1 + 14) % 7 + 1 = 1 and Sunday is 13 % 7 + 1 = 7.
        // The 14 keeps the left side of the remainder positive, as C++ would otherwise return a
        // negative one.
        return (dow - 1 - e->opts.DateFirst % 7 + 14) % 7 + 1;
    }
    if (part == QLatin1String("week")) {
        // Week 1 is the one holding 1 January, however short, and the number steps up on Sundays.
        // If 1 January is a Saturday its offset is 6: that day gives (0 + 6) / 7 + 1 = 1, and the
        // next gives (1 + 6) / 7 + 1 = 2.
        QDate jan1(d.date().year(), 1, 1);
        int jan1dow = jan1.dayOfWeek() % 7;   // 0 = Sunday
        return (d.date().dayOfYear() - 1 + jan1dow) / 7 + 1;
    }
    if (part == QLatin1String("hour"))
        return d.time().hour();
    if (part == QLatin1String("minute"))
        return d.time().minute();
    if (part == QLatin1String("second"))
        return d.time().second();
    if (part == QLatin1String("millisecond"))
        return d.time().msec();
    return -1;
}

void fnDatePart(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 1)) {
        sqlite3_result_null(ctx);
        return;
    }
    Engine *e = engineOf(ctx);
    bool ok = false;
    // The date is read before the part is looked at, so when both are bad the date conversion
    // error is the one reported.
    QDateTime d = dateArg(e, argv, 1, ok);
    if (!ok) {
        fail(ctx, 241, QStringLiteral("Conversion failed when converting date and/or time from character string."));
        return;
    }
    QString part = normPart(text(argv, 0));
    int v = datePartOf(e, part, d);
    if (v < 0) {
        fail(ctx, 155, QStringLiteral("'%1' is not a recognized datepart option.").arg(text(argv, 0)));
        return;
    }
    sqlite3_result_int(ctx, v);
}

void fnDateName(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 1)) {
        sqlite3_result_null(ctx);
        return;
    }
    Engine *e = engineOf(ctx);
    bool ok = false;
    QDateTime d = dateArg(e, argv, 1, ok);
    QString part = normPart(text(argv, 0));
    static const char *const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    // Starts with Sunday because Qt's day number modulo 7 is 0 for Sunday. The order does not
    // depend on DateFirst: a day keeps its name whichever day opens the week.
    static const char *const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // Months and weekdays have names, fixed in English whatever the system locale; the other parts
    // are the datepart number written as text.
    if (part == QLatin1String("month"))
        resultText(ctx, QString::fromLatin1(months[d.date().month() - 1]));
    else if (part == QLatin1String("weekday"))
        resultText(ctx, QString::fromLatin1(days[d.date().dayOfWeek() % 7]));
    else
        resultText(ctx, QString::number(datePartOf(e, part, d)));
}

// Counts the boundaries crossed from the first date to the second, not the time elapsed: from 31
// December 23:59 to 1 January 00:01 is one year, one month, one day and one hour. The result is
// negative when the second date is earlier.
void fnDateDiff(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 1) || isNull(argv, 2)) {
        sqlite3_result_null(ctx);
        return;
    }
    Engine *e = engineOf(ctx);
    bool ok1 = false, ok2 = false;
    QDateTime a = dateArg(e, argv, 1, ok1), b = dateArg(e, argv, 2, ok2);
    QString part = normPart(text(argv, 0));
    // For hours, minutes and seconds both ends are first cut down to the unit and then subtracted:
    // 10:59 to 11:01 becomes 10:00 to 11:00, which is 1 hour. Milliseconds need no cutting, as
    // that is the finest unit QDateTime keeps.
    qint64 r = 0;
    // Quarters and months are counted on one running scale, so a change of year needs no special
    // case: November 2020 to February 2021 is (2021 * 4 + 0) - (2020 * 4 + 3) = 1 quarter.
    if (part == QLatin1String("year"))
        r = b.date().year() - a.date().year();
    else if (part == QLatin1String("quarter"))
        r = (b.date().year() * 4 + (b.date().month() - 1) / 3) - (a.date().year() * 4 + (a.date().month() - 1) / 3);
    else if (part == QLatin1String("month"))
        r = (b.date().year() * 12 + b.date().month()) - (a.date().year() * 12 + a.date().month());
    else if (part == QLatin1String("day") || part == QLatin1String("dayofyear") || part == QLatin1String("weekday"))
        r = a.date().daysTo(b.date());
    else if (part == QLatin1String("week")) {
        // Weeks counted by Sunday boundaries.
        auto sunday = [](const QDate &d) { return d.addDays(-(d.dayOfWeek() % 7)); };
        // Both dates are moved back to their Sunday, so the distance is a multiple of 7 and
        // divides exactly. Saturday to the following day is 1 week, Monday to the Saturday after
        // it is 0.
        r = sunday(a.date()).daysTo(sunday(b.date())) / 7;
    } else if (part == QLatin1String("hour"))
        r = (QDateTime(a.date(), QTime(a.time().hour(), 0), Qt::UTC)
                 .secsTo(QDateTime(b.date(), QTime(b.time().hour(), 0), Qt::UTC))) / 3600;
    else if (part == QLatin1String("minute"))
        r = QDateTime(a.date(), QTime(a.time().hour(), a.time().minute()), Qt::UTC)
                .secsTo(QDateTime(b.date(), QTime(b.time().hour(), b.time().minute()), Qt::UTC)) / 60;
    else if (part == QLatin1String("second"))
        r = QDateTime(a.date(), QTime(a.time().hour(), a.time().minute(), a.time().second()), Qt::UTC)
                .secsTo(QDateTime(b.date(), QTime(b.time().hour(), b.time().minute(), b.time().second()), Qt::UTC));
    else if (part == QLatin1String("millisecond"))
        r = a.msecsTo(b);
    else {
        fail(ctx, 155, QStringLiteral("'%1' is not a recognized datediff option.").arg(text(argv, 0)));
        return;
    }
    sqlite3_result_int64(ctx, r);
}

// Position (1-based) of `needle` in `hay` from `start`, by the collation.
int findCollated(const QString &needle, const QString &hay, int start)
{
    // indexOf would find an empty text at the starting place, so this case is answered as not
    // found beforehand.
    if (needle.isEmpty())
        return 0;
    // Both sides are folded to upper case to search without regard to case. The position found in
    // the folded copy is returned for the original, which relies on the folding keeping one
    // character for one.
    QString n = Cp1251::upper(needle), h = Cp1251::upper(hay);
    // A start below 1 means the beginning; start 3 becomes the 0-based offset 2.
    int from = std::max(start, 1) - 1;
    int p = int(h.indexOf(n, from));
    return p < 0 ? 0 : p + 1;
}

void fnCharIndex(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv, 0) || isNull(argv, 1)) {
        sqlite3_result_null(ctx);
        return;
    }
    // A missing start and a NULL start both mean 1.
    int start = argc > 2 && !isNull(argv, 2) ? sqlite3_value_int(argv[2]) : 1;
    sqlite3_result_int(ctx, findCollated(text(argv, 0), text(argv, 1), start));
}

void fnPatIndex(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0) || isNull(argv, 1)) {
        sqlite3_result_null(ctx);
        return;
    }
    QString pat = text(argv, 0), s = text(argv, 1);
    // %core%: first position where core% matches
    QString p = pat;
    if (p.startsWith(u'%'))
        p = p.mid(1);
    else {
        // Without a leading % the pattern is tied to the start of the text, so the position can
        // only be 1 or no match.
        sqlite3_result_int(ctx, TSql::LikeMatch(s, pat) ? 1 : 0);
        return;
    }
    // With the leading % removed, the rest is tried against each tail of the text, and the first
    // that fits gives the position: '%cd%' on 'abcd' fails at 'abcd' and 'bcd' and fits 'cd',
    // giving 3. A pattern with no closing % must still match up to the end of the text. Each try
    // copies a tail, so long texts are costly.
    for (int i = 0; i < s.size(); ++i)
        if (TSql::LikeMatch(s.mid(i), p)) {
            sqlite3_result_int(ctx, i + 1);
            return;
        }
    sqlite3_result_int(ctx, 0);
}

void fnSubstring(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0) || isNull(argv, 1) || isNull(argv, 2)) {
        sqlite3_result_null(ctx);
        return;
    }
    qint64 start = sqlite3_value_int64(argv[1]), len = sqlite3_value_int64(argv[2]);
    // A negative length is an error, while a start outside the text is not and merely shortens the
    // result.
    if (len < 0) {
        fail(ctx, 537, QStringLiteral("Invalid length parameter passed to the substring function."));
        return;
    }
    // The end is fixed before the start is raised to 1, so positions before the text use up part
    // of the length: start 0 with length 3 ends before 3, leaving 2 characters; start 3 with
    // length 2 leaves both.
    qint64 endPos = start + len;   // exclusive, 1-based
    qint64 from = std::max<qint64>(start, 1);
    qint64 count = std::max<qint64>(endPos - from, 0);
    // Binary values are cut by bytes and texts by characters, so the storage class has to be
    // settled before anything is read as text.
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        QByteArray b = arg(argv, 0).toByteArray();
        QByteArray r = from - 1 < b.size() ? b.mid(from - 1, count) : QByteArray();
        sqlite3_result_blob(ctx, r.constData(), int(r.size()), SQLITE_TRANSIENT);
        return;
    }
    QString s = text(argv, 0);
    resultText(ctx, from - 1 < s.size() ? s.mid(from - 1, count) : QString());
}

// LEFT and RIGHT: the first or last n characters.
void sideText(sqlite3_context *ctx, sqlite3_value **argv, bool left)
{
    if (isNull(argv, 0) || isNull(argv, 1)) {
        sqlite3_result_null(ctx);
        return;
    }
    int n = sqlite3_value_int(argv[1]);
    // Has to be refused here, because Qt's left() and right() return the whole string for a
    // negative count. A count beyond the length also returns the whole string, which is the wanted
    // result.
    if (n < 0) {
        fail(ctx, 536, QStringLiteral("Invalid length parameter passed to the %1 function.")
                           .arg(left ? QStringLiteral("left") : QStringLiteral("right")));
        return;
    }
    const QString s = text(argv, 0);
    resultText(ctx, left ? s.left(n) : s.right(n));
}

void fnLeft(sqlite3_context *ctx, int, sqlite3_value **argv) { sideText(ctx, argv, true); }

void fnRight(sqlite3_context *ctx, int, sqlite3_value **argv) { sideText(ctx, argv, false); }

void fnLen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0)) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = text(argv, 0);
    // Trailing blanks do not count, but leading ones and other white space do: 'ab  ' is 2 long
    // and a text of blanks is 0. t_datalength measures without this trimming.
    int n = int(s.size());
    while (n > 0 && s[n - 1] == u' ')
        --n;
    sqlite3_result_int(ctx, n);
}

// t_datalength(value, static type)
void fnDataLength(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0)) {
        sqlite3_result_null(ctx);
        return;
    }
    // The declared type is needed because SQLite's value alone does not tell how many bytes the
    // server type would take: 'abc' is 3 bytes as varchar and 6 as nvarchar.
    TSql::TypeSpec t = typeArg(argv, 1);
    TSql::TypeClass c = TSql::ClassOf(t);
    // Read once before text() is called below, since that call may convert the value.
    int type = sqlite3_value_type(argv[0]);
    // Stored bytes are counted as they are, whatever the declared type says.
    if (type == SQLITE_BLOB) {
        sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
        return;
    }
    if (c == TSql::TypeClass::NChar || (c == TSql::TypeClass::Text && t.name == QLatin1String("ntext"))) {
        sqlite3_result_int(ctx, int(text(argv, 0).size()) * 2);
        return;
    }
    if (c == TSql::TypeClass::Char || c == TSql::TypeClass::Text || c == TSql::TypeClass::Unknown) {
        // A declared character type is measured as text even if SQLite holds a number. An unknown
        // type is measured so only when the value really is text; otherwise it falls through to
        // the numeric sizes.
        if (type == SQLITE_TEXT || c != TSql::TypeClass::Unknown) {
            sqlite3_result_int(ctx, TSql::AnsiByteLength(text(argv, 0)));
            return;
        }
    }
    const TSql::TypeInfo *info = TSql::FindType(t.name);
    if (info && info->fixedLength) {
        sqlite3_result_int(ctx, info->fixedLength);
        return;
    }
    // Comes after the fixed-length lookup, so it serves exact types whose size has to be worked
    // out from the type spec.
    if (c == TSql::TypeClass::Exact) {
        sqlite3_result_int(ctx, TSql::StorageLength(t));
        return;
    }
    // Last resort for a number of undeclared type: 4 bytes for an integer, 8 for anything else.
    sqlite3_result_int(ctx, type == SQLITE_INTEGER ? 4 : 8);
}

// Uses the same Cp1251 folding as findCollated and fnReplace, so changing case here and ignoring
// case there stay in agreement.
void fnUpper(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0))
        sqlite3_result_null(ctx);
    else
        resultText(ctx, Cp1251::upper(text(argv, 0)));
}

void fnLower(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0))
        sqlite3_result_null(ctx);
    else
        resultText(ctx, Cp1251::lower(text(argv, 0)));
}

void fnReplace(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0) || isNull(argv, 1) || isNull(argv, 2)) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = text(argv, 0), what = text(argv, 1), with = text(argv, 2);
    // An empty search text would match at the current place and advance by nothing, so the loop
    // below would not end.
    if (what.isEmpty()) {
        resultText(ctx, s);
        return;
    }
    // The search runs on upper-case copies while the pieces are cut from the original, so the text
    // between matches keeps its case. This needs the folding to preserve positions.
    QString up = Cp1251::upper(s), w = Cp1251::upper(what), out;
    int i = 0;
    for (;;) {
        int p = int(up.indexOf(w, i));
        if (p < 0)
            break;
        out += s.mid(i, p - i) + with;
        // Continues after the match in the source, so inserted text is not searched again.
        // Replacing 'x' by '-' in 'aXbx' gives 'a-' at 1, 'b-' at 3, then an empty tail: 'a-b-'.
        i = p + int(w.size());
    }
    out += s.mid(i);
    resultText(ctx, out);
}

void fnLike(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv, 0) || isNull(argv, 1)) {
        sqlite3_result_null(ctx);
        return;
    }
    // Left as the null character when no escape, a NULL or an empty text is given; of a longer
    // text the first character is taken.
    QChar esc;
    if (argc > 2 && !isNull(argv, 2)) {
        QString e = text(argv, 2);
        if (!e.isEmpty())
            esc = e[0];
    }
    // The value comes first and the pattern second, the reverse of the order in SQLite's own
    // like() function.
    sqlite3_result_int(ctx, TSql::LikeMatch(text(argv, 0), text(argv, 1), esc) ? 1 : 0);
}

void fnNewId(sqlite3_context *ctx, int, sqlite3_value **)
{
    // Gives the 36-character form with hyphens in upper case. Registered as not deterministic, so
    // SQLite may not reuse one value for several rows.
    resultText(ctx, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

void fnObjName(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv, 0)) {
        sqlite3_result_null(ctx);
        return;
    }
    // t_objname(name): the object's own name; t_objname(name, 2): its database part ('' when none).
    resultText(ctx, TSql::ObjectNamePart(text(argv, 0), argc > 1 ? sqlite3_value_int(argv[1]) : 0));
}

// OBJECTPROPERTY(id, property) from the object's type, parent and status;
// NULL for a property it does not know, as the server answers.
void fnObjProp(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // The type and the property name are required. A NULL parent or status is let through and
    // reads as 0, meaning no parent and no flags set.
    if (isNull(argv, 0) || isNull(argv, 3)) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString x = text(argv, 0).trimmed().toUpper();
    const qint64 parent = sqlite3_value_int64(argv[1]);
    const qint64 status = sqlite3_value_int64(argv[2]);
    const QString p = text(argv, 3).trimmed().toLower();
    // Stays -1 for a property no branch below recognises, and that becomes NULL at the end; 0 is a
    // real answer, so the two must not be merged.
    int r = -1;
    auto is = [&](std::initializer_list<const char *> types) {
        for (const char *t : types)
            if (x == QLatin1String(t))
                return 1;
        return 0;
    };
    // Properties that only ask for the object's type (blank-separated).
    static const struct {
        const char *property;
        const char *types;
    } byType[] = {{"isusertable", "U"},        {"istable", "U S"},          {"isview", "V"},
                  {"isprocedure", "P"},        {"istrigger", "TR"},         {"isscalarfunction", "FN"},
                  {"istablefunction", "IF TF"}, {"isinlinefunction", "IF"},  {"isforeignkey", "F"},
                  {"isprimarykey", "PK"},      {"isuniquecnst", "UQ"},      {"ischeckcnst", "C"},
                  {"isexecuted", "P TR FN IF TF V"}};
    bool known = false;
    for (const auto &e : byType)
        if (p == QLatin1String(e.property)) {
            // The list is split and whole entries are compared, because a plain substring search
            // would find "F" inside "IF" or "TF".
            r = QString::fromLatin1(e.types).split(QLatin1Char(' ')).contains(x) ? 1 : 0;
            known = true;
        }
    if (known) {
        // answered from the table
    } else if (p == QLatin1String("isdefault")) {
        // Type D covers two things, told apart by the parent: without one it is a standalone
        // default, with one it is a column's default constraint. The two properties and the
        // constraint test therefore exclude or include it by that id.
        r = is({"D"}) && parent == 0;
    } else if (p == QLatin1String("isdefaultcnst")) {
        r = is({"D"}) && parent != 0;
    } else if (p == QLatin1String("isconstraint")) {
        r = is({"PK", "UQ", "F", "C"}) || (is({"D"}) && parent != 0);
    } else if (p == QLatin1String("ismsshipped") || p == QLatin1String("issystemtable") ||
               p == QLatin1String("isencrypted") || p == QLatin1String("isreplproc")) {
        // These properties get a fixed answer for every object, whatever its type.
        r = 0;
    } else if (p == QLatin1String("ownerid") || p == QLatin1String("execisquotedidenton") ||
               p == QLatin1String("execisansinullson")) {
        r = 1;
    } else if (p == QLatin1String("execistriggerdisabled")) {
        // The lowest bit of the status says the trigger is disabled. For anything but a trigger
        // the question has no answer, hence -1 and so NULL.
        r = is({"TR"}) ? ((status & 1) ? 1 : 0) : -1;
    }
    if (r < 0)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int(ctx, r);
}

// Item n (1-based) of a comma list; NULL when there is none.
void fnListItem(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0) || isNull(argv, 1)) {
        sqlite3_result_null(ctx);
        return;
    }
    // Works on SQLite's own buffer to avoid copying a long list. The pointer holds for the
    // duration of this call, and the byte count is taken after it so that both describe the same
    // UTF-8 text.
    const char *t = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    int from = 0, length = 0;
    if (TSql::ListItem(t, sqlite3_value_bytes(argv[0]), sqlite3_value_int64(argv[1]), from, length))
        sqlite3_result_text(ctx, t + from, length, SQLITE_TRANSIENT);
    else
        sqlite3_result_null(ctx);
}

void fnSpace(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0)) {
        sqlite3_result_null(ctx);
        return;
    }
    // A negative count gives an empty text here, unlike fnReplicate, which returns NULL for it.
    int n = sqlite3_value_int(argv[0]);
    resultText(ctx, n > 0 ? QString(n, u' ') : QString());
}

void fnReplicate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0) || isNull(argv, 1)) {
        sqlite3_result_null(ctx);
        return;
    }
    int n = sqlite3_value_int(argv[1]);
    if (n < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, text(argv, 0).repeated(n));
}

void fnStuff(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0) || isNull(argv, 1) || isNull(argv, 2)) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = text(argv, 0);
    int start = sqlite3_value_int(argv[1]), len = sqlite3_value_int(argv[2]);
    // The start must fall on an existing character, so an empty text gives NULL for every start.
    if (start < 1 || start > s.size() || len < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    // Removes len characters, then inserts; a length running past the end removes up to the end,
    // and a NULL replacement only deletes. With 'abcdef', start 2, length 3 and 'XY' the result is
    // 'aXYef'.
    s.replace(start - 1, len, isNull(argv, 3) ? QString() : text(argv, 3));
    resultText(ctx, s);
}

void fnIsNumeric(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // A NULL is answered with 0 rather than NULL, as is a blob, so the result can be used directly
    // as a condition.
    int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    if (t != SQLITE_TEXT) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    bool ok = false;
    QString s = text(argv, 0).trimmed();
    // One leading dollar sign is allowed, so '$12.5' counts as numeric. Empty text does not,
    // because it fails the conversion.
    if (s.startsWith(u'$'))
        s = s.mid(1);
    s.toDouble(&ok);
    sqlite3_result_int(ctx, ok ? 1 : 0);
}

void fnIsDate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Numbers and NULL give 0, although dateArg would accept a number as a count of days.
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    QString s = text(argv, 0);
    // Tries the same two readings as dateArg, so text answered with 1 here can be used by the
    // other date functions in the same session.
    bool ok = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).isValid() ||
              TSql::ParseDateTime(s, engineOf(ctx)->opts.DateFormat).isValid();
    // Blank text is refused separately, whatever the parser makes of it.
    sqlite3_result_int(ctx, ok && !s.trimmed().isEmpty() ? 1 : 0);
}

void fnStr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv, 0)) {
        sqlite3_result_null(ctx);
        return;
    }
    // Without the extra arguments the result is 10 wide with no decimals.
    int len = argc > 1 ? sqlite3_value_int(argv[1]) : 10;
    int dec = argc > 2 ? sqlite3_value_int(argv[2]) : 0;
    QString s = QString::number(sqlite3_value_double(argv[0]), 'f', dec);
    // A number too wide for the field is replaced by asterisks instead of being cut, which would
    // show a wrong value. 123.456 with width 6 and 1 decimal gives ' 123.5'; with width 2 it gives
    // '**'.
    if (s.size() > len)
        s = QString(len, u'*');
    resultText(ctx, s.rightJustified(len, u' '));
}

void fnRound(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv, 0) || isNull(argv, 1)) {
        sqlite3_result_null(ctx);
        return;
    }
    int n = sqlite3_value_int(argv[1]);
    // A nonzero third argument cuts the digits off instead of rounding them.
    bool truncate = argc > 2 && sqlite3_value_int(argv[2]) != 0;
    double f = std::pow(10.0, n);
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        qint64 v = sqlite3_value_int64(argv[0]);
        // An integer has no digits after the point, so it is returned untouched and does not pass
        // through a double.
        if (n >= 0) {
            sqlite3_result_int64(ctx, v);
            return;
        }
        // A negative n rounds to the left of the point: 1260 with -2 is scaled to 12.6, rounded to
        // 13 and scaled back to 1300, or 1200 when truncating. Halves are rounded away from zero.
        double r = truncate ? std::trunc(v * f) / f : std::round(v * f) / f;
        sqlite3_result_int64(ctx, qint64(r));
        return;
    }
    double v = sqlite3_value_double(argv[0]);
    sqlite3_result_double(ctx, truncate ? std::trunc(v * f) / f : std::round(v * f) / f);
}

// Integers are passed through as they are, since a double would lose digits of values beyond 2 to
// the 53rd. Others round toward minus infinity, so -1.5 gives -2.
void fnFloor(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0))
        sqlite3_result_null(ctx);
    else if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
        sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    else
        sqlite3_result_double(ctx, std::floor(sqlite3_value_double(argv[0])));
}

// Treats integers as fnFloor does; fractions round toward plus infinity, so -1.5 gives -1.
void fnCeiling(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0))
        sqlite3_result_null(ctx);
    else if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
        sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    else
        sqlite3_result_double(ctx, std::ceil(sqlite3_value_double(argv[0])));
}

// The result is a double even for two integers, so 2 to the power 3 comes back as 8.0.
void fnPower(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0) || isNull(argv, 1))
        sqlite3_result_null(ctx);
    else
        sqlite3_result_double(ctx, std::pow(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1])));
}

void fnChar(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0)) {
        sqlite3_result_null(ctx);
        return;
    }
    int n = sqlite3_value_int(argv[0]);
    // Checked before the cast to a byte, which would otherwise wrap 256 round to 0.
    if (n < 0 || n > 255) {
        sqlite3_result_null(ctx);
        return;
    }
    // The number is a code page byte, not a Unicode code point, so values from 128 up must go
    // through the table. fnAscii is the way back.
    resultText(ctx, QString(Cp1251::fromByte(static_cast<unsigned char>(n))));
}

void fnAscii(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0)) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = text(argv, 0);
    // An empty text has no first character to read, so the answer is NULL.
    if (s.isEmpty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int(ctx, Cp1251::toByte(s[0]));
}

void fnReverse(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0)) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = text(argv, 0);
    std::reverse(s.begin(), s.end());
    resultText(ctx, s);
}

// QUOTENAME(name [, quote]): brackets (the default), quotes or double
// quotes around the name with the closing character doubled; NULL for a
// name over 128 characters or another quote character.
void fnQuoteName(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv, 0) || (argc > 1 && isNull(argv, 1))) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString name = text(argv, 0);
    // Only the first character counts. An empty quote matches none of the choices below and so
    // gives NULL.
    const QString quote = argc > 1 ? text(argv, 1).left(1) : QStringLiteral("[");
    QChar open, close;
    if (quote == QLatin1String("[") || quote == QLatin1String("]")) {
        open = u'[';
        close = u']';
    } else if (quote == QLatin1String("'") || quote == QLatin1String("\"") || quote == QLatin1String("`")) {
        open = close = quote.at(0);
    } else if (quote == QLatin1String("(") || quote == QLatin1String(")")) {
        open = u'(';
        close = u')';
    } else if (quote == QLatin1String("<") || quote == QLatin1String(">")) {
        open = u'<';
        close = u'>';
    } else if (quote == QLatin1String("{") || quote == QLatin1String("}")) {
        open = u'{';
        close = u'}';
    } else {
        sqlite3_result_null(ctx);
        return;
    }
    // The limit applies to the name as given, before quoting makes it longer.
    if (name.size() > 128) {
        sqlite3_result_null(ctx);
        return;
    }
    // Doubling the closing character keeps it from ending the name early: a]b becomes [a]]b]. An
    // opening bracket inside is harmless to the reader and stays single. A copy is used because
    // replace() changes its string.
    resultText(ctx, open + QString(name).replace(close, QString(close) + close) + close);
}

void fnSign(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0)) {
        sqlite3_result_null(ctx);
        return;
    }
    double v = sqlite3_value_double(argv[0]);
    sqlite3_result_int(ctx, v > 0 ? 1 : v < 0 ? -1 : 0);
}

// Strips blanks only; tabs and line breaks stay, as in fnTrimRight and in the count of fnLen.
void fnTrimLeft(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0)) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = text(argv, 0);
    int i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    resultText(ctx, s.mid(i));
}

void fnTrimRight(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv, 0)) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = text(argv, 0);
    int n = int(s.size());
    while (n > 0 && s[n - 1] == u' ')
        --n;
    resultText(ctx, s.left(n));
}

// t_truth(x): 1 when a condition holds; guards IF/WHILE/CASE results.
} // namespace tsql_functions_cpp

namespace TSql {

// The storage class alone picks the QVariant type: integers become 64-bit, NULL becomes an invalid
// QVariant. A date therefore comes out as a string, and a caller that knows the declared type has
// to convert it, as fnConvert does.
QVariant FromSqlite(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
    case SQLITE_BLOB: {
        const void *b = sqlite3_value_blob(v);
        return QVariant(QByteArray(static_cast<const char *>(b), sqlite3_value_bytes(v)));
    }
    default:
        return QVariant();
    }
}

// Counterpart of FromSqlite for results. Booleans become 0 or 1, dates become canonical text, and
// types with no case of their own are written as their string form.
void ResultToSqlite(sqlite3_context *ctx, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        sqlite3_result_int64(ctx, v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_result_double(ctx, v.toDouble());
        return;
    case QMetaType::QByteArray: {
        QByteArray b = v.toByteArray();
        sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime:
        tsql_functions_cpp::resultText(ctx, DateTimeToCanonical(v.toDateTime()));
        return;
    default:
        tsql_functions_cpp::resultText(ctx, v.toString());
    }
}

void FunctionFailed(sqlite3_context *ctx, int number, const QString &message)
{
    Engine *e = static_cast<Engine *>(sqlite3_user_data(ctx));
    // The first error is kept and later ones do not replace it, so the report names the original
    // cause. SQLite itself receives just the message; the error number survives only in pending.
    if (!e->pending) {
        ConversionError err;
        err.number = number;
        err.text = message;
        e->pending = err;
    }
    const QByteArray m = message.toUtf8();
    sqlite3_result_error(ctx, m.constData(), int(m.size()));
}

namespace {
// The dots that part a name (those outside brackets and, where double
// quotes quote, outside those); marked: a bracket or a quote was met.
QVarLengthArray<qsizetype, 4> NameDots(QStringView name, bool quoted, bool &marked)
{
    QVarLengthArray<qsizetype, 4> dots;
    // At most one of the two states is on at a time, so a quote inside brackets and a bracket
    // inside quotes are ordinary characters. In [a.b].c the dot at index 2 is skipped and the one
    // at 5 is recorded.
    bool inBr = false, inQ = false;
    marked = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (inBr) {
            if (c == u']') {
                // A doubled closing bracket stands for one bracket within the name, so both
                // characters are passed over and the bracketed part goes on.
                if (i + 1 < name.size() && name[i + 1] == u']')
                    ++i;
                else
                    inBr = false;
            }
        } else if (inQ) {
            if (c == u'"')
                inQ = false;
        } else if (c == u'[') {
            inBr = true;
            marked = true;
        } else if (quoted && c == u'"') {
            inQ = true;
            marked = true;
        } else if (c == u'.') {
            dots.push_back(i);
        }
    }
    return dots;
}

// The part of a name from begin to end, its brackets (and quotes) taken
// off and its outer blanks trimmed.
QString NamePartText(QStringView name, qsizetype begin, qsizetype end, bool quoted, bool marked)
{
    // With no bracket or quote in the whole name there is nothing to remove, so the slice is taken
    // without walking through it.
    if (!marked)
        return name.mid(begin, end - begin).trimmed().toString();
    QString cur;
    // Starting outside both states is right because a part begins at the start of the name or just
    // after a dot that NameDots found outside them.
    bool inBr = false, inQ = false;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = name[i];
        if (inBr) {
            if (c == u']') {
                // Keeps one of the two brackets and skips the other, so [a]]b] gives a]b. The
                // look-ahead stops at the end of this part, not of the name.
                if (i + 1 < end && name[i + 1] == u']') {
                    cur += c;
                    ++i;
                } else
                    inBr = false;
            } else
                cur += c;
        } else if (inQ) {
            if (c == u'"')
                inQ = false;
            else
                cur += c;
        } else if (c == u'[') {
            inBr = true;
        } else if (quoted && c == u'"') {
            inQ = true;
        } else {
            cur += c;
        }
    }
    return cur.trimmed();
}
} // namespace

// Splits a name into its parts from left to right. Empty parts are kept, so db..t gives db, an
// empty text and t, and positions keep their meaning.
QStringList ObjectNameParts(const QString &name, bool quoted)
{
    bool marked = false;
    const QVarLengthArray<qsizetype, 4> dots = NameDots(name, quoted, marked);
    QStringList parts;
    qsizetype begin = 0;
    for (const qsizetype dot : dots) {
        parts << NamePartText(name, begin, dot, quoted, marked);
        begin = dot + 1;
    }
    // The piece after the last dot has no dot to close it, so it is added separately. A name
    // without dots, even an empty one, yields one part.
    parts << NamePartText(name, begin, name.size(), quoted, marked);
    return parts;
}

// Counts parts from the right, because the object's own name comes last however many qualifiers
// precede it: in db.dbo.t, 0 is t, 1 is dbo and 2 is db. Double quotes are taken as quoting here.
QString ObjectNamePart(const QString &name, int from)
{
    // The part's place found first (the dots outside brackets and quotes),
    // then that part alone taken as ObjectNameParts takes each.
    if (from < 0)
        return QString();
    bool marked = false;
    const QVarLengthArray<qsizetype, 4> dots = NameDots(name, true, marked);
    const qsizetype parts = dots.size() + 1;
    if (parts <= from)
        return QString();
    // For db.dbo.t the dots are at 2 and 6. Asking for 1 gives index 1, so the part runs from 3 up
    // to 6: dbo. The first and last parts have a dot on one side at most, hence the two special
    // cases below.
    const qsizetype k = parts - 1 - from;   // the part's index from the start
    const qsizetype begin = k == 0 ? 0 : dots[k - 1] + 1;
    const qsizetype end = k == parts - 1 ? name.size() : dots[k];
    return NamePartText(name, begin, end, true, marked);
}

bool ListItem(const char *list, int size, qint64 n, int &from, int &length)
{
    // Read in place: the list's text is valid UTF-8, the comma one byte of it.
    qint64 seen = 0;
    // A null list or an n below 1 skips the loop. When the item is not found, from and length are
    // left as they were, so callers must check the result first.
    for (int at = 0; list && n >= 1 && at < size;) {
        // The search is bounded by the remaining size and does not depend on a terminator. A comma
        // byte cannot occur inside a multi-byte UTF-8 character, so a hit is a real separator.
        const char *comma = static_cast<const char *>(std::memchr(list + at, ',', size_t(size - at)));
        const int to = comma ? int(comma - list) : size;
        // Empty items are passed over without being counted, as the second test runs only for a
        // non-empty one. In 'a,,b' item 2 is b, with from 3 and length 1. Blanks around an item
        // are kept.
        if (to > at && ++seen == n) {
            from = at;
            length = to - at;
            return true;
        }
        at = to + 1;
    }
    return false;
}

// The engine is stored as a bare pointer with no destructor, so it must outlive any use of these
// functions on the connection.
void RegisterFunctions(sqlite3 *db, Engine *engine)
{
    using namespace tsql_functions_cpp;
    sqlite3_create_collation(db, "TSQL", SQLITE_UTF8, nullptr, &collate);
    struct F {
        const char *name;
        // SQLite picks an entry by name and argument count, so optional arguments need a row for
        // each count. Handlers rely on this: they read the required arguments unchecked and test
        // argc just for the optional ones.
        int argc;
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
        // Allows SQLite to compute a call with constant arguments once and reuse the result, so it
        // must be false where the answer may change between calls, as for the clock and new
        // identifiers.
        bool deterministic;
    };
    static const F fns[] = {
        {"t_getdate", 0, fnGetDate, false},       {"t_getutcdate", 0, fnGetUtcDate, false},
        {"t_concat", 2, fnConcat, true},          {"t_add", 2, fnAdd, true},
        {"t_div", 2, fnDiv, true},                {"t_mod", 2, fnMod, true},
        {"t_convert", 8, fnConvert, true},        {"t_dateadd", 3, fnDateAdd, true},
        {"t_dateadd", 4, fnDateAdd, true},
        {"t_textptr", 2, fnTextPtr, true},
        {"t_datepart", 2, fnDatePart, true},      {"t_datename", 2, fnDateName, true},
        {"t_datediff", 3, fnDateDiff, true},      {"t_charindex", 2, fnCharIndex, true},
        {"t_charindex", 3, fnCharIndex, true},    {"t_patindex", 2, fnPatIndex, true},
        {"t_substring", 3, fnSubstring, true},    {"t_left", 2, fnLeft, true},
        {"t_right", 2, fnRight, true},            {"t_len", 1, fnLen, true},
        {"t_datalength", 2, fnDataLength, true},  {"t_upper", 1, fnUpper, true},
        {"t_lower", 1, fnLower, true},            {"t_replace", 3, fnReplace, true},
        {"t_like", 2, fnLike, true},              {"t_like", 3, fnLike, true},
        {"t_newid", 0, fnNewId, false},           {"t_objname", 1, fnObjName, true},
        {"t_objname", 2, fnObjName, true},
        {"t_space", 1, fnSpace, true},            {"t_replicate", 2, fnReplicate, true},
        {"t_stuff", 4, fnStuff, true},            {"t_isnumeric", 1, fnIsNumeric, true},
        {"t_isdate", 1, fnIsDate, true},          {"t_str", 1, fnStr, true},
        {"t_str", 2, fnStr, true},                {"t_str", 3, fnStr, true},
        {"t_round", 2, fnRound, true},            {"t_round", 3, fnRound, true},
        {"t_floor", 1, fnFloor, true},            {"t_ceiling", 1, fnCeiling, true},
        {"t_power", 2, fnPower, true},            {"t_char", 1, fnChar, true},
        {"t_ascii", 1, fnAscii, true},            {"t_reverse", 1, fnReverse, true},
        {"t_sign", 1, fnSign, true},              {"t_ltrim", 1, fnTrimLeft, true},
        {"t_rtrim", 1, fnTrimRight, true},       {"t_objprop", 4, fnObjProp, false},
        {"t_listitem", 2, fnListItem, true},
        {"t_quotename", 1, fnQuoteName, true},    {"t_quotename", 2, fnQuoteName, true},
    };
    for (const F &f : fns)
        sqlite3_create_function_v2(db, f.name, f.argc, SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0),
                                   engine, f.fn, nullptr, nullptr, nullptr);
    RegisterHashFunctions(db);
    RegisterSubqueryFunctions(db, engine);
    RegisterCatalogLookups(db, engine);
}

} // namespace TSql
