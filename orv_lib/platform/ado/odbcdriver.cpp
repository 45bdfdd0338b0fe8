/*
 * Connects to servers through the ODBC driver manager and runs SQL batches, turning ODBC handles,
 * buffers and return codes into the driver layer's results, messages and exceptions.
 * OpenOdbcConnection has OdbcConnectSpec translate the OLE DB settings into an ODBC connection
 * string, and the TOdbcConnection constructor opens the link with it and runs the session batch.
 * Execute then binds the parameters, runs the SQL and walks through the results, with
 * readResultSet and readValue fetching the rows and outputValue the returned parameters. ODBC
 * drops a handle's diagnostics at the next call on it, so they are read right after the call they
 * belong to.
 */
#include "orv_lib/platform/ado/odbcdriver.h"

#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QTime>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstring>
#include <vector>

namespace odbcdriver_cpp {

// Driver-specific diagnostic field of the SQL Server drivers: the severity
// (class) of a server message.
constexpr SQLSMALLINT kDiagSeverity = -1151;
// Driver-specific SQL types of the SQL Server drivers.
constexpr SQLSMALLINT kSsVariant = -150;
// columnType folds these into the plain types: XML and variant columns become wide text, the other
// two time and date-time.
constexpr SQLSMALLINT kSsXml = -152;
constexpr SQLSMALLINT kSsTime2 = -154;
constexpr SQLSMALLINT kSsTimestampOffset = -155;

// SQL_NO_DATA does not count as success here, so callers for whom it is a normal end test for it
// separately.
bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Gives a pointer into the string's own zero-terminated buffer, which is why callers can pass
// SQL_NTS as the length. It stays valid only while the string lives unchanged. The const_cast is
// there because the ODBC functions take non-const text.
SQLWCHAR *w(const QString &s) { return reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(reinterpret_cast<const char16_t *>(s.utf16()))); }

// The length is in UTF-16 units, not bytes, and the text is copied, so the buffer may be reused
// afterwards.
QString fromW(const SQLWCHAR *p, qsizetype chars)
{
    return QString(reinterpret_cast<const QChar *>(p), chars);
}

// The process's ODBC environment, made on first use.
SQLHENV environment()
{
    // A static initialiser runs once even when several threads arrive together. If it throws, the
    // variable stays uninitialised and the next call tries again. The handle is kept for the life
    // of the process.
    static SQLHENV env = [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            throw EOleException(QStringLiteral("The ODBC driver manager cannot be initialised"));
        // The ODBC version has to be set before a connection handle is allocated on the
        // environment; the driver manager refuses the allocation otherwise.
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return h;
    }();
    return env;
}

// Texts of drivers come with the names of the components that passed them
// on in brackets ("[vendor][driver]text"): the server's own text is kept.
QString stripComponentPrefixes(QString text)
{
    // "[a][b] Login failed" loses "[a]", then "[b]", and is trimmed to "Login failed". A bracket
    // that is not closed ends the loop, and the rest is kept.
    while (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            break;
        text.remove(0, close + 1);
    }
    return text.trimmed();
}

// Collects the records the last call left on a handle, numbered from 1, until the driver has no
// more. Call it before any other ODBC call on the same handle, or the records are gone. A null
// handle gives an empty list.
QList<TDbMessage> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    QList<TDbMessage> list;
    if (!handle)
        return list;
    for (SQLSMALLINT rec = 1;; ++rec) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[4096];
        SQLSMALLINT len = 0;
        // The buffer size is given in characters. For a longer message the driver cuts the text
        // but still reports the full length in len, so the length is limited to 4095 below, one
        // less than the buffer for the terminator.
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, rec, state, &native, text,
                                            SQLSMALLINT(sizeof(text) / sizeof(SQLWCHAR)), &len);
        if (!ok(rc))
            break;
        TDbMessage m;
        m.nativeError = int(native);
        m.state = fromW(state, 5);
        m.text = stripComponentPrefixes(fromW(text, qMin<qsizetype>(len, qsizetype(sizeof(text) / sizeof(SQLWCHAR)) - 1)));
        // The severity field is specific to some drivers. Where the request fails, -1 stays and
        // the SQLSTATE class decides: "01000" is information, "42000" an error. Asking for the
        // field does not disturb the records being read.
        SQLINTEGER severity = -1;
        if (ok(SQLGetDiagFieldW(handleType, handle, rec, kDiagSeverity, &severity, SQL_IS_INTEGER, nullptr)))
            m.severity = int(severity);
        else
            m.severity = -1;
        // Severity 10 and below is information; without a severity, the
        // warning class "01" is.
        m.isError = m.severity >= 0 ? m.severity > 10 : !m.state.startsWith(QLatin1String("01"));
        list << m;
    }
    return list;
}

// ------------------------------------------------------------- translation

QString readOption(const TOleDbConnectionString &p, std::initializer_list<const char *> names)
{
    // The order of the names is their priority. The first one present wins even when its value is
    // empty, and a null string comes back when none is present.
    for (const char *name : names)
        if (p.Has(QString::fromLatin1(name)))
            return p.Value(QString::fromLatin1(name));
    return QString();
}

// The value passes through QuoteOdbcValue because OdbcConnectSpec joins the parts with semicolons;
// the name goes in as it is.
void addPair(QStringList &parts, const char *name, const QString &value)
{
    parts << QString::fromLatin1(name) + QLatin1Char('=') + QuoteOdbcValue(value);
}

// Splits an OLE DB data source ("tcp:host\instance,port", "(local)", ".")
// into host (with the instance) and port.
void splitDataSource(const QString &source, QString &host, QString &port)
{
    // "tcp:db1\inst,1433" gives host "db1" and port "1433"; ".\inst" gives host "localhost\inst"
    // and an empty port.
    QString s = source.trimmed();
    if (s.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        s = s.mid(4).trimmed();
    // An empty port tells OdbcConnectSpec to leave the Port pair out.
    port.clear();
    const qsizetype comma = s.lastIndexOf(QLatin1Char(','));
    if (comma >= 0) {
        port = s.mid(comma + 1).trimmed();
        s = s.left(comma).trimmed();
        // A port names the listener itself; the instance is not looked up.
        const qsizetype slash = s.indexOf(QLatin1Char('\\'));
        if (slash >= 0)
            s.truncate(slash);
    }
    QString name = s, instance;
    const qsizetype slash = s.indexOf(QLatin1Char('\\'));
    if (slash >= 0) {
        name = s.left(slash);
        // The instance keeps its leading backslash, so that name and instance can simply be joined
        // again once the name has been replaced.
        instance = s.mid(slash);
    }
    if (name == QLatin1String(".") || name.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("(localdb)"), Qt::CaseInsensitive) == 0)
        name = QStringLiteral("localhost");
    host = name + instance;
}

// --------------------------------------------------------------- statement

struct StmtGuard {
    SQLHSTMT h = SQL_NULL_HSTMT;
    // Frees the statement on every way out of Execute, exceptions from binding or reading
    // included. Closing the cursor first drops results that were not read.
    ~StmtGuard()
    {
        if (h) {
            SQLFreeStmt(h, SQL_CLOSE);
            SQLFreeHandle(SQL_HANDLE_STMT, h);
        }
    }
};

// Memory of one bound parameter. SQLBindParameter stores the addresses of data and indicator, and
// the driver reads them at execution and writes outputs through them later. The object must
// therefore neither move nor have its data resized between bindParam and outputValue.
struct ParamBuffer {
    QByteArray data;
    SQLLEN indicator = 0;
    SQLSMALLINT cType = SQL_C_WCHAR;
    TDbType type = TDbType::Unknown;
    bool output = false;
};

// An explicit type wins, then the one the value suggests. A value that suggests none, such as an
// untyped NULL, goes as VarChar, because ODBC needs some type to bind.
TDbType typeOf(const TDbParam &p)
{
    if (p.type != TDbType::Unknown)
        return p.type;
    const TDbType t = DbTypeOfVariant(p.value);
    return t == TDbType::Unknown ? TDbType::VarChar : t;
}

// Brings the kinds of value a date parameter may hold to one QDateTime, from which bindParam takes
// the parts it needs. Text has to be in ISO form; anything else raises EOleException.
QDateTime dateTimeValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime();
    case QMetaType::QDate: return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    // A time alone gets 30 December 1899, day zero of OLE date values.
    case QMetaType::QTime: return QDateTime(QDate(1899, 12, 30), v.toTime(), Qt::UTC);
    case QMetaType::Double:
    case QMetaType::Float: return DateTimeToWallClock(v.toDouble());
    default: {
        QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        if (!dt.isValid())
            throw EOleException(QStringLiteral("The value \"%1\" is not a date").arg(v.toString()));
        return dt;
    }
    }
}

// Decimal text of a number with the precision and scale it needs.
QByteArray decimalText(const QVariant &v, int &precision, int &scale)
{
    // The precision and scale passed in are minimums, raised to what the value needs. With both 0,
    // 12.5 gives the text "12.5", scale 1 and precision 3. With 19 and 4 the same value leaves
    // them at 19 and 4.
    QString text;
    if (v.typeId() == QMetaType::QString) {
        bool isNumber = false;
        // The conversion only tests that the text is a number. The text itself is sent, so its
        // digits are not rounded through a double.
        v.toString().trimmed().toDouble(&isNumber);
        if (!isNumber)
            throw EOleException(QStringLiteral("The value \"%1\" is not a number").arg(v.toString()));
        text = v.toString().trimmed();
    } else {
        // Fixed notation avoids an exponent, and the shortest form has just the digits needed to
        // read the same double back. The C locale makes the decimal separator a dot, which the
        // count below looks for.
        text = QLocale::c().toString(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    }
    QString digits = text;
    digits.remove(QLatin1Char('-'));
    digits.remove(QLatin1Char('+'));
    const qsizetype dot = digits.indexOf(QLatin1Char('.'));
    // Counts the digits after the dot, then those on both sides of it; signs were removed so that
    // they do not count.
    const int s = dot < 0 ? 0 : int(digits.size() - dot - 1);
    const int p = int(digits.size()) - (dot < 0 ? 0 : 1);
    scale = qMax(scale, s);
    // The precision leaves room for at least one digit before the point: "7" with scale 4 and
    // precision 0 needs max(1, 4 + 1) = 5. 38 is the largest precision SQL Server has for numeric.
    precision = qBound(1, qMax(precision, qMax(p, scale + 1)), 38);
    return text.toLatin1();
}

SQLSMALLINT ioType(TDbParamDirection d)
{
    switch (d) {
    case TDbParamDirection::Output: return SQL_PARAM_OUTPUT;
    case TDbParamDirection::InputOutput: return SQL_PARAM_INPUT_OUTPUT;
    default: return SQL_PARAM_INPUT;
    }
}

// Copies the value into b in the C form chosen for its type, then registers b's memory with the
// statement. The caller keeps b in place until the results have been read. index counts from 0,
// while ODBC counts parameters from 1.
void bindParam(SQLHSTMT stmt, int index, const TDbParam &p, ParamBuffer &b)
{
    b.type = typeOf(p);
    // Also tells Execute whether to read the value back after the batch.
    b.output = p.direction != TDbParamDirection::Input;
    const bool hasInput = p.direction != TDbParamDirection::Output;
    // A pure output parameter goes in as NULL whatever value it holds. Its buffer is still made,
    // since the driver needs somewhere to write.
    const bool isNull = !hasInput || p.value.isNull() || !p.value.isValid();
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT digits = 0;
    // The value is a local of its case, so it is copied into b, which outlives the case. For these
    // fixed-length C types the indicator only matters as the NULL mark; 0 stands for "not NULL".
    auto fixed = [&](const void *value, int size) {
        b.data = QByteArray(static_cast<const char *>(value), size);
        b.indicator = isNull ? SQL_NULL_DATA : 0;
    };
    switch (b.type) {
    case TDbType::Boolean: {
        const unsigned char v = isNull ? 0 : (p.value.toBool() ? 1 : 0);
        b.cType = SQL_C_BIT;
        sqlType = SQL_BIT;
        columnSize = 1;
        fixed(&v, 1);
        break;
    }
    case TDbType::TinyInt:
    case TDbType::SmallInt:
    case TDbType::Integer: {
        // The three integer types share a 32-bit C value, which is also what outputValue reads
        // back. Only the SQL type differs, and the driver converts between the two.
        const SQLINTEGER v = isNull ? 0 : SQLINTEGER(p.value.toInt());
        b.cType = SQL_C_SLONG;
        sqlType = b.type == TDbType::TinyInt ? SQL_TINYINT : b.type == TDbType::SmallInt ? SQL_SMALLINT : SQL_INTEGER;
        columnSize = 10;
        fixed(&v, sizeof(v));
        break;
    }
    case TDbType::BigInt: {
        const SQLBIGINT v = isNull ? 0 : SQLBIGINT(p.value.toLongLong());
        b.cType = SQL_C_SBIGINT;
        sqlType = SQL_BIGINT;
        columnSize = 19;
        fixed(&v, sizeof(v));
        break;
    }
    case TDbType::Float: {
        const double v = isNull ? 0 : p.value.toDouble();
        b.cType = SQL_C_DOUBLE;
        sqlType = SQL_DOUBLE;
        columnSize = 15;
        fixed(&v, sizeof(v));
        break;
    }
    case TDbType::Currency:
    case TDbType::Numeric: {
        // An explicit Currency type starts from 19 digits with 4 decimals, other numbers from the
        // parameter's own settings. decimalText can still raise the scale: 1.23456 as Currency
        // goes with scale 5.
        int precision = p.type == TDbType::Currency ? 19 : p.precision;
        int scale = p.type == TDbType::Currency ? 4 : p.scale;
        QByteArray text = isNull ? QByteArray() : decimalText(p.value, precision, scale);
        // A NULL has no digits to measure, so without a declared precision the widest one is used.
        if (isNull && precision == 0)
            precision = 38;
        // The number goes as text, with its length as the indicator, and the driver turns it into
        // NUMERIC.
        b.cType = SQL_C_CHAR;
        sqlType = SQL_NUMERIC;
        columnSize = SQLULEN(precision);
        digits = SQLSMALLINT(scale);
        b.indicator = isNull ? SQL_NULL_DATA : SQLLEN(text.size());
        // The driver writes its answer over the input text, so an output gets at least 64
        // characters and a terminator: "12.5" is widened to 65 bytes. The indicator was set before
        // this and still counts just the 4 characters of the input.
        if (b.output)
            text.resize(qMax<qsizetype>(text.size(), 64) + 1, '\0');
        b.data = text;
        break;
    }
    case TDbType::Date:
    case TDbType::DateTime:
    case TDbType::Time: {
        // For NULL the date-time is invalid and its parts are meaningless, so the structs below
        // stay zeroed and only the indicator speaks.
        const QDateTime dt = isNull ? QDateTime() : dateTimeValue(p.value);
        if (b.type == TDbType::Date) {
            SQL_DATE_STRUCT d{};
            if (!isNull) {
                d.year = SQLSMALLINT(dt.date().year());
                d.month = SQLUSMALLINT(dt.date().month());
                d.day = SQLUSMALLINT(dt.date().day());
            }
            b.cType = SQL_C_TYPE_DATE;
            sqlType = SQL_TYPE_DATE;
            columnSize = 10;
            fixed(&d, sizeof(d));
        } else if (b.type == TDbType::Time) {
            SQL_TIME_STRUCT t{};
            if (!isNull) {
                t.hour = SQLUSMALLINT(dt.time().hour());
                t.minute = SQLUSMALLINT(dt.time().minute());
                t.second = SQLUSMALLINT(dt.time().second());
            }
            b.cType = SQL_C_TYPE_TIME;
            sqlType = SQL_TYPE_TIME;
            // The length of "hh:mm:ss"; SQL_TIME_STRUCT holds whole seconds.
            columnSize = 8;
            fixed(&t, sizeof(t));
        } else {
            SQL_TIMESTAMP_STRUCT ts{};
            if (!isNull) {
                ts.year = SQLSMALLINT(dt.date().year());
                ts.month = SQLUSMALLINT(dt.date().month());
                ts.day = SQLUSMALLINT(dt.date().day());
                ts.hour = SQLUSMALLINT(dt.time().hour());
                ts.minute = SQLUSMALLINT(dt.time().minute());
                ts.second = SQLUSMALLINT(dt.time().second());
                // ODBC counts the fraction in billionths of a second: 123 ms becomes 123000000.
                ts.fraction = SQLUINTEGER(dt.time().msec()) * 1000000u;
            }
            b.cType = SQL_C_TYPE_TIMESTAMP;
            sqlType = SQL_TYPE_TIMESTAMP;
            // The length of "yyyy-mm-dd hh:mm:ss.fff": 19 characters, the dot and 3 decimals,
            // matching the 3 in digits.
            columnSize = 23;
            digits = 3;
            fixed(&ts, sizeof(ts));
        }
        break;
    }
    case TDbType::Binary:
    case TDbType::VarBinary:
    case TDbType::LongBinary: {
        QByteArray v = isNull ? QByteArray() : p.value.toByteArray();
        // The larger of the value and the declared size, and at least 1, since a column size of 0
        // is not valid for these types. Above 8000 bytes, the limit of a sized varbinary, the long
        // type is used.
        const qint64 length = qMax<qint64>(qMax<qint64>(v.size(), p.size), 1);
        b.cType = SQL_C_BINARY;
        sqlType = b.type == TDbType::LongBinary || length > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
        columnSize = SQLULEN(length);
        b.indicator = isNull ? SQL_NULL_DATA : SQLLEN(v.size());
        // Room for the answer: the declared size, or 8000 bytes when none is given, but not less
        // than the input. The indicator, set before, keeps the length of the input.
        if (b.output)
            v.resize(qMax<qsizetype>(v.size(), p.size > 0 ? p.size : 8000), '\0');
        b.data = v;
        break;
    }
    default: { // character types, unique identifiers
        const QString v = isNull ? QString() : p.value.toString();
        const bool wide = b.type == TDbType::WChar || b.type == TDbType::WVarChar || b.type == TDbType::WText;
        // Lengths are in UTF-16 units. The server's sized types end at 4000 for Unicode text and
        // 8000 for 8-bit text, hence the two limits below.
        const qint64 length = qMax<qint64>(qMax<qint64>(v.size(), p.size), 1);
        // 8-bit parameters are passed as UTF-16 too; the SQL type alone tells the driver what the
        // server is to receive.
        b.cType = SQL_C_WCHAR;
        if (wide)
            sqlType = b.type == TDbType::WText || length > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        else
            sqlType = b.type == TDbType::Text || length > 8000 ? SQL_LONGVARCHAR : SQL_VARCHAR;
        columnSize = SQLULEN(length);
        QByteArray data(reinterpret_cast<const char *>(v.utf16()), v.size() * 2);
        // The indicator counts bytes without the terminator. "abc" has indicator 6 and, as an
        // input, a buffer of 8 bytes. As an output of size 10 it gets max(6, 20) + 2 = 22 bytes.
        b.indicator = isNull ? SQL_NULL_DATA : SQLLEN(data.size());
        qsizetype capacity = data.size();
        if (b.output)
            capacity = qMax<qsizetype>(capacity, (p.size > 0 ? p.size : 4000) * 2);
        // The two extra bytes hold a UTF-16 terminator; outputValue takes the same two off again.
        data.resize(capacity + 2, '\0');
        b.data = data;
        break;
    }
    }
    // The non-const data() detaches the array from any copy before its address is taken, so the
    // driver gets memory that belongs to b. A later non-const access while b.data is shared would
    // move it away from that address. The buffer length limits what the driver may write back.
    const SQLRETURN rc = SQLBindParameter(stmt, SQLUSMALLINT(index + 1), ioType(p.direction), b.cType, sqlType,
                                          columnSize, digits, b.data.data(), SQLLEN(b.data.size()), &b.indicator);
    if (!ok(rc)) {
        auto diags = diagnostics(SQL_HANDLE_STMT, stmt);
        // The call failed, so whatever it reported is marked as an error; RaiseDbErrors raises
        // only for errors. The throw after it covers a driver that gave no message.
        for (auto &d : diags)
            d.isError = true;
        RaiseDbErrors(diags, QStringLiteral("Parameter %1 (%2) cannot be bound:").arg(QString::number(index + 1), p.name));
        throw EOleException(QStringLiteral("Parameter %1 (%2) cannot be bound").arg(QString::number(index + 1), p.name));
    }
}

// Converts what the driver wrote into the buffer, going by the C type bindParam chose. The
// contents are settled only after the last result of the batch, so Execute calls this at its end.
QVariant outputValue(const ParamBuffer &b)
{
    if (b.indicator == SQL_NULL_DATA)
        return QVariant();
    const char *d = b.data.constData();
    switch (b.cType) {
    case SQL_C_BIT: return bool(*reinterpret_cast<const unsigned char *>(d));
    case SQL_C_SLONG: return int(*reinterpret_cast<const SQLINTEGER *>(d));
    case SQL_C_SBIGINT: return qlonglong(*reinterpret_cast<const SQLBIGINT *>(d));
    case SQL_C_DOUBLE: return *reinterpret_cast<const double *>(d);
    // The buffer is wider than the number and padded with zero bytes, so the text ends at the
    // first of them.
    case SQL_C_CHAR: return QByteArray(d, qstrnlen(d, b.data.size())).toDouble();
    case SQL_C_TYPE_DATE: {
        const auto *x = reinterpret_cast<const SQL_DATE_STRUCT *>(d);
        return QDate(x->year, x->month, x->day);
    }
    case SQL_C_TYPE_TIME: {
        const auto *x = reinterpret_cast<const SQL_TIME_STRUCT *>(d);
        return QTime(x->hour, x->minute, x->second);
    }
    case SQL_C_TYPE_TIMESTAMP: {
        const auto *x = reinterpret_cast<const SQL_TIMESTAMP_STRUCT *>(d);
        // Billionths of a second back to milliseconds: 123000000 becomes 123.
        return QDateTime(QDate(x->year, x->month, x->day),
                         QTime(x->hour, x->minute, x->second, int(x->fraction / 1000000u)), Qt::UTC);
    }
    // When the value was cut, the indicator can hold its full length, which is more than the
    // buffer has.
    case SQL_C_BINARY: return QByteArray(d, qMin<qsizetype>(b.indicator, b.data.size()));
    default: {
        // The last two bytes are the terminator's. In a 22-byte buffer an indicator of 30 is
        // limited to 20 bytes, which is 10 characters.
        qsizetype bytes = b.indicator == SQL_NO_TOTAL ? b.data.size() - 2 : qMin<qsizetype>(b.indicator, b.data.size() - 2);
        QString s(reinterpret_cast<const QChar *>(d), bytes / 2);
        // The driver did not tell the length, so the text runs to its terminator instead.
        if (b.indicator == SQL_NO_TOTAL)
            s.truncate(s.indexOf(QChar(0)) < 0 ? s.size() : s.indexOf(QChar(0)));
        return s;
    }
    }
}

// --------------------------------------------------------------- columns

TDbType columnType(SQLSMALLINT sqlType, SQLULEN size, const QString &typeName)
{
    // For the variable-length types a size of 0 means no limit, as with varchar(max), and such a
    // column counts as long data.
    switch (sqlType) {
    case SQL_BIT: return TDbType::Boolean;
    case SQL_TINYINT: return TDbType::TinyInt;
    case SQL_SMALLINT: return TDbType::SmallInt;
    case SQL_INTEGER: return TDbType::Integer;
    case SQL_BIGINT: return TDbType::BigInt;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return TDbType::Float;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        // Money columns arrive as plain decimals; only the server's type name tells them apart.
        return typeName.contains(QLatin1String("money"), Qt::CaseInsensitive) ? TDbType::Currency : TDbType::Numeric;
    case SQL_CHAR: return TDbType::Char;
    case SQL_VARCHAR: return size == 0 ? TDbType::Text : TDbType::VarChar;
    case SQL_LONGVARCHAR: return TDbType::Text;
    case SQL_WCHAR: return TDbType::WChar;
    case SQL_WVARCHAR: return size == 0 ? TDbType::WText : TDbType::WVarChar;
    case SQL_WLONGVARCHAR:
    case kSsXml:
    case kSsVariant: return TDbType::WText;
    case SQL_TYPE_DATE:
    case SQL_DATE: return TDbType::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case kSsTime2: return TDbType::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
    case kSsTimestampOffset: return TDbType::DateTime;
    case SQL_BINARY: return TDbType::Binary;
    case SQL_VARBINARY: return size == 0 ? TDbType::LongBinary : TDbType::VarBinary;
    case SQL_LONGVARBINARY: return TDbType::LongBinary;
    case SQL_GUID: return TDbType::Guid;
    // An unknown type becomes wide text, because drivers can convert nearly any type to characters
    // and readValue then needs no case for it.
    default: return TDbType::WText;
    }
}

// Call it directly after the failed call, while the diagnostics are still on the statement. The
// text in what is used only when the driver left no messages.
[[noreturn]] void raiseStatement(SQLHSTMT stmt, const QString &what)
{
    auto diags = diagnostics(SQL_HANDLE_STMT, stmt);
    for (auto &d : diags)
        d.isError = true;
    RaiseDbErrors(diags);
    throw EOleException(what);
}

// Long data in pieces: text as UTF-16, bytes as they are.
bool readChunks(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT cType, QByteArray &out)
{
    // Returns false for NULL and true for a value, so an empty text is true with out empty.
    // Repeated SQLGetData calls on one column each deliver the next piece.
    out.clear();
    char buffer[8192];
    // Character data gets a terminator in every piece; it takes up buffer space but must not end
    // up in the middle of the value.
    const int terminator = cType == SQL_C_WCHAR ? 2 : cType == SQL_C_CHAR ? 1 : 0;
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(stmt, col, cType, buffer, sizeof(buffer), &ind);
        if (rc == SQL_NO_DATA)
            return true;
        if (!ok(rc))
            raiseStatement(stmt, QStringLiteral("Column %1 cannot be read").arg(col));
        if (ind == SQL_NULL_DATA)
            return false;
        // ind holds the bytes still left before this call. For 5000 wide characters the first call
        // reports 10000, more than the room of 8190, so 8190 bytes are taken. The second reports
        // 1810, which fit and end the loop.
        const qsizetype room = qsizetype(sizeof(buffer)) - terminator;
        if (ind == SQL_NO_TOTAL || ind > room) {
            out.append(buffer, room);
            if (rc == SQL_SUCCESS) // a driver that fills the buffer exactly
                return true;
            continue;
        }
        out.append(buffer, ind);
        return true;
    }
}

// Fetches one cell of the current row in the C form that suits the column's type; an invalid
// QVariant stands for NULL. readResultSet calls it from left to right, the order in which
// SQLGetData is sure to work with any driver.
QVariant readValue(SQLHSTMT stmt, SQLUSMALLINT col, const TDbColumn &c)
{
    SQLLEN ind = 0;
    // Returns false for NULL, in which case the target holds nothing of use; a failed read raises.
    auto fixed = [&](SQLSMALLINT cType, void *target, SQLLEN size) {
        const SQLRETURN rc = SQLGetData(stmt, col, cType, target, size, &ind);
        if (!ok(rc))
            raiseStatement(stmt, QStringLiteral("Column %1 cannot be read").arg(c.name));
        return ind != SQL_NULL_DATA;
    };
    switch (c.type) {
    case TDbType::Boolean: {
        unsigned char v = 0;
        return fixed(SQL_C_BIT, &v, 1) ? QVariant(v != 0) : QVariant();
    }
    case TDbType::TinyInt:
    case TDbType::SmallInt:
    case TDbType::Integer: {
        SQLINTEGER v = 0;
        return fixed(SQL_C_SLONG, &v, sizeof(v)) ? QVariant(int(v)) : QVariant();
    }
    case TDbType::BigInt: {
        SQLBIGINT v = 0;
        return fixed(SQL_C_SBIGINT, &v, sizeof(v)) ? QVariant(qlonglong(v)) : QVariant();
    }
    case TDbType::Float: {
        double v = 0;
        return fixed(SQL_C_DOUBLE, &v, sizeof(v)) ? QVariant(v) : QVariant();
    }
    case TDbType::Currency:
    case TDbType::Numeric: {
        // Read as text and then turned into a double. 128 bytes are ample for 38 digits, a sign
        // and a point.
        char text[128] = {};
        if (!fixed(SQL_C_CHAR, text, sizeof(text)))
            return QVariant();
        return QByteArray(text).trimmed().toDouble();
    }
    case TDbType::Date: {
        SQL_DATE_STRUCT d{};
        return fixed(SQL_C_TYPE_DATE, &d, sizeof(d)) ? QVariant(QDate(d.year, d.month, d.day)) : QVariant();
    }
    case TDbType::DateTime: {
        SQL_TIMESTAMP_STRUCT t{};
        if (!fixed(SQL_C_TYPE_TIMESTAMP, &t, sizeof(t)))
            return QVariant();
        return QDateTime(QDate(t.year, t.month, t.day),
                         QTime(t.hour, t.minute, t.second, int(t.fraction / 1000000u)), Qt::UTC);
    }
    case TDbType::Time: {
        // Time is read as text because the ODBC time struct has no fraction of a second.
        QByteArray bytes;
        if (!readChunks(stmt, col, SQL_C_WCHAR, bytes))
            return QVariant();
        const QString s = QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2).trimmed();
        // "10:15:30.1234567" is cut to the 12 characters "10:15:30.123", as QTime holds
        // milliseconds. A time without a fraction does not match that pattern, and its first 8
        // characters are read instead.
        QTime t = QTime::fromString(s.left(12), QStringLiteral("hh:mm:ss.zzz"));
        if (!t.isValid())
            t = QTime::fromString(s.left(8), QStringLiteral("hh:mm:ss"));
        return t;
    }
    case TDbType::Binary:
    case TDbType::VarBinary:
    case TDbType::LongBinary: {
        QByteArray bytes;
        return readChunks(stmt, col, SQL_C_BINARY, bytes) ? QVariant(bytes) : QVariant();
    }
    default: {
        QByteArray bytes;
        if (!readChunks(stmt, col, SQL_C_WCHAR, bytes))
            return QVariant();
        QString s(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
        // Drivers may give the identifier bare; braces and upper case are added then. One that
        // already has its brace is passed on as it came.
        if (c.type == TDbType::Guid && !s.startsWith(QLatin1Char('{')))
            s = QLatin1Char('{') + s.toUpper() + QLatin1Char('}');
        return s;
    }
    }
}

// Reads the current result set in full; an error while fetching ends it and
// is kept among the messages.
TDbResultSet readResultSet(SQLHSTMT stmt, SQLSMALLINT count, QList<TDbMessage> &messages)
{
    TDbResultSet rs;
    // ODBC numbers columns from 1, while rs.columns counts from 0.
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
        SQLWCHAR name[1024];
        SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!ok(SQLDescribeColW(stmt, i, name, SQLSMALLINT(sizeof(name) / sizeof(SQLWCHAR)), &nameLen, &sqlType,
                                &size, &digits, &nullable)))
            raiseStatement(stmt, QStringLiteral("Column %1 cannot be described").arg(i));
        SQLWCHAR typeName[128] = {};
        SQLSMALLINT typeLen = 0;
        // The result is not tested: the buffer starts zeroed, so a failure leaves an empty type
        // name and a decimal column counts as Numeric. The buffer size here is in bytes, unlike
        // that of SQLDescribeColW.
        SQLColAttributeW(stmt, i, SQL_DESC_TYPE_NAME, typeName, sizeof(typeName), &typeLen, nullptr);
        TDbColumn c;
        // The reported length can exceed the buffer when the name was cut.
        c.name = fromW(name, qMin<qsizetype>(nameLen, 1023));
        c.type = columnType(sqlType, size, QString::fromUtf16(reinterpret_cast<const char16_t *>(typeName)));
        c.size = qint64(size);
        c.nullable = nullable != SQL_NO_NULLS;
        SQLLEN autoUnique = SQL_FALSE;
        if (ok(SQLColAttributeW(stmt, i, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoUnique)))
            c.autoIncrement = autoUnique == SQL_TRUE;
        // Tests the SQL type and not c.type, so that money columns, which come as decimals, get
        // their precision and scale too.
        if (sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC) {
            c.precision = int(size);
            c.scale = digits;
        } else if (c.type == TDbType::Float) {
            c.precision = int(size);
        } else if (c.type == TDbType::DateTime || c.type == TDbType::Time) {
            // For these types the digits are the decimals of the seconds.
            c.scale = digits;
        }
        rs.columns << c;
    }
    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        // The warnings must be taken before readValue makes its calls on the same statement, which
        // would clear them.
        if (rc == SQL_SUCCESS_WITH_INFO)
            messages << diagnostics(SQL_HANDLE_STMT, stmt);
        if (!ok(rc)) {
            auto diags = diagnostics(SQL_HANDLE_STMT, stmt);
            // Without this entry a failed fetch with no diagnostics would look like a result set
            // that simply ended.
            if (diags.isEmpty())
                diags << TDbMessage{0, QStringLiteral("HY000"), -1, QStringLiteral("Rows cannot be fetched"), true};
            for (auto &d : diags)
                d.isError = true;
            // The rows read so far are kept and the caller finds the error among the messages. A
            // cell that cannot be read raises instead, and the whole batch result is lost.
            messages << diags;
            break;
        }
        QVariantList row;
        row.reserve(count);
        for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i)
            row << readValue(stmt, i, rs.columns[i - 1]);
        rs.rows << row;
    }
    return rs;
}

// The prefix tests let names with a version in them through, such as "SQLNCLI11".
bool isSqlServerProvider(const QString &provider)
{
    return provider.compare(QLatin1String("SQLOLEDB"), Qt::CaseInsensitive) == 0
           || provider.startsWith(QLatin1String("SQLNCLI"), Qt::CaseInsensitive)
           || provider.startsWith(QLatin1String("MSOLEDBSQL"), Qt::CaseInsensitive)
           || provider.compare(QLatin1String("SQL Server"), Qt::CaseInsensitive) == 0;
}

} // namespace odbcdriver_cpp

// ----------------------------------------------------------------- public

QString OdbcSqlServerDriver()
{
    // Looked up once per process; a driver installed later is not noticed until a restart. A
    // driver registered under the name comes first, then a library at one of the known paths.
    static const QString driver = [] {
        const QString name = QStringLiteral("FreeTDS");
        SQLHENV env = odbcdriver_cpp::environment();
        SQLWCHAR desc[256];
        SQLWCHAR attrs[1024];
        SQLSMALLINT descLen = 0, attrLen = 0;
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        while (odbcdriver_cpp::ok(SQLDriversW(env, direction, desc, 256, &descLen, attrs, 1024, &attrLen))) {
            // Without the change to SQL_FETCH_NEXT each call would start at the first driver again
            // and the loop might not end.
            direction = SQL_FETCH_NEXT;
            if (odbcdriver_cpp::fromW(desc, qMin<qsizetype>(descLen, 255)).compare(name, Qt::CaseInsensitive) == 0)
                return name;
        }
        for (const char *path : {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libtdsodbc.so",
                                 "/usr/lib/odbc/libtdsodbc.so", "/usr/local/lib/libtdsodbc.so"})
            if (QFileInfo::exists(QString::fromLatin1(path)))
                return QString::fromLatin1(path);
        // Nothing was found, so the bare name is returned and the connection attempt reports the
        // trouble.
        return name;
    }();
    return driver;
}

// An empty provider is served as well. It is not a SQL Server name, so OdbcConnectSpec passes its
// pairs on as it does for MSDASQL.
bool OdbcServesProvider(const QString &provider)
{
    return provider.isEmpty() || provider.compare(QLatin1String("MSDASQL"), Qt::CaseInsensitive) == 0
           || odbcdriver_cpp::isSqlServerProvider(provider);
}

// Builds the connection string in one of two ways. SQL Server providers get a new string made from
// the settings; for the others the pairs of the original string are handed on. tdsDriver is used
// only in the first way.
TOdbcConnectSpec OdbcConnectSpec(const TDbConnectSettings &s, const QString &tdsDriver)
{
    using namespace odbcdriver_cpp;
    TOdbcConnectSpec spec;
    spec.loginTimeout = s.connectTimeout;
    spec.commandTimeout = s.commandTimeout;
    QStringList parts;
    if (!isSqlServerProvider(s.provider)) {
        // The provider for ODBC: every pair but the provider's own is the
        // driver manager's.
        static const char *const own[] = {"Provider", "Connect Timeout", "Connection Timeout"};
        // The time-outs are left out because they travel in the spec: the constructor sets the
        // login time-out as a connection attribute.
        for (const auto &item : s.params.Items()) {
            bool skip = false;
            for (const char *name : own)
                skip = skip || item.first.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
            if (!skip)
                parts << item.first + QLatin1Char('=') + QuoteOdbcValue(item.second);
        }
        spec.connectionString = parts.join(QLatin1Char(';'));
        // The server name is for messages, so the best name at hand is taken: server, then
        // database, then the DSN or driver.
        spec.serverName = !s.server.isEmpty() ? s.server : !s.database.isEmpty() ? s.database
                                                                                  : readOption(s.params, {"DSN", "Driver"});
        return spec;
    }
    if (s.server.trimmed().isEmpty())
        throw EOleException(QStringLiteral("Invalid connection string: no server is named (Data Source)"));
    QString host, port;
    splitDataSource(s.server, host, port);
    // Messages name the data source as the settings gave it, not the translated host.
    spec.serverName = s.server.trimmed();
    // In a braced ODBC value a closing brace is written twice, so "a}b" becomes "{a}}b}".
    parts << QStringLiteral("DRIVER={%1}").arg(QString(tdsDriver).replace(QLatin1Char('}'), QStringLiteral("}}")));
    addPair(parts, "Server", host);
    if (!port.isEmpty()) {
        bool numeric = false;
        // Just the test for a number matters here; the port goes on as text.
        port.toInt(&numeric);
        if (!numeric)
            throw EOleException(QStringLiteral("Invalid connection string: \"%1\" is not a port number").arg(port));
        addPair(parts, "Port", port);
    }
    if (!s.database.isEmpty())
        addPair(parts, "Database", s.database);
    // With integrated security the user id and password are left out, even when the settings hold
    // them.
    if (s.integratedSecurity) {
        addPair(parts, "Trusted_Connection", QStringLiteral("Yes"));
    } else {
        addPair(parts, "UID", s.userId);
        addPair(parts, "PWD", s.password);
    }
    if (!s.workstation.isEmpty())
        addPair(parts, "WSID", s.workstation);
    if (!s.applicationName.isEmpty())
        addPair(parts, "APP", s.applicationName);
    if (s.readOnlyIntent)
        addPair(parts, "ApplicationIntent", QStringLiteral("ReadOnly"));
    const QString language = readOption(s.params, {"Current Language", "Language"});
    if (!language.isEmpty())
        addPair(parts, "Language", language);
    if (ConnectionStringFlag(readOption(s.params, {"Use Encryption for Data", "Encrypt"})))
        addPair(parts, "Encryption", QStringLiteral("require"));
    // A fixed protocol version: with the driver's automatic choice a server
    // that does not answer holds the login far beyond its time-out.  Servers
    // of an older protocol answer with theirs, which the driver then uses.
    const QString tds = readOption(s.params, {"TDS_Version", "TDS Version"});
    addPair(parts, "TDS_Version", tds.isEmpty() ? QStringLiteral("7.4") : tds);
    // Text travels as Unicode; the server converts to the column's code page.
    addPair(parts, "ClientCharset", QStringLiteral("UTF-8"));
    spec.connectionString = parts.join(QLatin1Char(';'));
    return spec;
}

// A driver is looked for only when the SQL Server string needs one. Errors of the translation and
// of the constructor pass through to the caller.
std::unique_ptr<IDbConnection> OpenOdbcConnection(const TDbConnectSettings &settings)
{
    const QString driver = odbcdriver_cpp::isSqlServerProvider(settings.provider) ? OdbcSqlServerDriver() : QString();
    return std::make_unique<TOdbcConnection>(OdbcConnectSpec(settings, driver), settings.sessionBatch);
}

// Opens the link and runs the session batch, so an object that exists is ready for use. If either
// step fails, the constructor frees the handle itself, because the destructor does not run for an
// object whose constructor threw.
TOdbcConnection::TOdbcConnection(const TOdbcConnectSpec &spec, const QString &sessionBatch)
    : serverName_(spec.serverName), commandTimeout_(spec.commandTimeout)
{
    using namespace odbcdriver_cpp;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, environment(), &dbc)))
        throw EOleException(QStringLiteral("Cannot connect to server \"%1\": no connection handle").arg(serverName_));
    dbc_ = dbc;
    // The login time-out only counts when set before connecting. A negative value is raised to 0,
    // which means no limit.
    SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(qMax(spec.loginTimeout, 0))), 0);
    SQLWCHAR out[2048];
    SQLSMALLINT outLen = 0;
    // SQL_DRIVER_NOPROMPT makes the driver fail when something is missing instead of asking the
    // user for it.
    const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, w(spec.connectionString), SQL_NTS, out,
                                           SQLSMALLINT(sizeof(out) / sizeof(SQLWCHAR)), &outLen, SQL_DRIVER_NOPROMPT);
    // Read before the handle is freed below, since the diagnostics go with it.
    QList<TDbMessage> diags = diagnostics(SQL_HANDLE_DBC, dbc);
    if (!ok(rc)) {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        dbc_ = nullptr;
        for (auto &d : diags)
            d.isError = true;
        const QString head = QStringLiteral("Cannot connect to server \"%1\".").arg(serverName_);
        RaiseDbErrors(diags, head);
        throw EOleException(head);
    }
    for (auto &d : diags)
        d.isError = false; // a connection that opened has only warnings
    connectMessages_ = diags;
    if (!sessionBatch.trimmed().isEmpty()) {
        try {
            // Execute already works here because dbc_ is set and the link is open. It returns
            // server errors as messages, so RaiseDbErrors is needed to turn them into a failure to
            // connect.
            const TDbBatchResult r = Execute(TDbBatch{sessionBatch, {}, false});
            connectMessages_ << r.messages;
            RaiseDbErrors(r.messages, QStringLiteral("The session options of server \"%1\" failed:").arg(serverName_));
        } catch (...) {
            close();
            throw;
        }
    }
}

TOdbcConnection::~TOdbcConnection() { close(); }

// May be called repeatedly: the null handle left at the end makes later calls return at once.
void TOdbcConnection::close()
{
    if (!dbc_)
        return;
    SQLHDBC dbc = static_cast<SQLHDBC>(dbc_);
    // An open transaction has to end first, since SQLDisconnect refuses to close a connection that
    // has one.
    if (inTransaction_)
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    inTransaction_ = false;
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    dbc_ = nullptr;
}

// ODBC has no call that begins a transaction. With auto-commit off, the next statement starts one,
// and it lasts until SQLEndTran. Transactions do not nest here; a second begin raises.
void TOdbcConnection::BeginTransaction()
{
    using namespace odbcdriver_cpp;
    if (!dbc_)
        throw EOleException(QStringLiteral("The connection to server \"%1\" is closed").arg(serverName_));
    if (inTransaction_)
        throw EOleException(QStringLiteral("The connection is already in a transaction"));
    SQLHDBC dbc = static_cast<SQLHDBC>(dbc_);
    if (!ok(SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
        auto diags = diagnostics(SQL_HANDLE_DBC, dbc);
        for (auto &d : diags)
            d.isError = true;
        RaiseDbErrors(diags);
        throw EOleException(QStringLiteral("A transaction cannot be started"));
    }
    // Set only after the driver accepted the change, so a failed start leaves the object outside a
    // transaction.
    inTransaction_ = true;
}

// Ends the transaction either way and returns to auto-commit. If the driver refuses,
// inTransaction_ stays true, so the caller can still roll back and close() will do so at the
// latest.
void TOdbcConnection::endTransaction(bool commit)
{
    using namespace odbcdriver_cpp;
    if (!dbc_)
        throw EOleException(QStringLiteral("The connection to server \"%1\" is closed").arg(serverName_));
    if (!inTransaction_)
        throw EOleException(QStringLiteral("No transaction is active"));
    SQLHDBC dbc = static_cast<SQLHDBC>(dbc_);
    if (!ok(SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK))) {
        auto diags = diagnostics(SQL_HANDLE_DBC, dbc);
        for (auto &d : diags)
            d.isError = true;
        RaiseDbErrors(diags);
        throw EOleException(commit ? QStringLiteral("The transaction cannot be committed")
                                   : QStringLiteral("The transaction cannot be rolled back"));
    }
    inTransaction_ = false;
    // This must follow SQLEndTran: switching auto-commit on commits an open transaction, even one
    // that was to be rolled back.
    SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

void TOdbcConnection::Commit() { endTransaction(true); }
void TOdbcConnection::Rollback() { endTransaction(false); }

// Runs the whole batch and gathers results and messages in the order they arrive. Server errors
// end up in the messages, while failures to bind, read a cell or get a statement raise. Rows are
// collected in memory; batch.rows and batch.serverCursor are not looked at.
TDbBatchResult TOdbcConnection::Execute(const TDbBatch &batch)
{
    using namespace odbcdriver_cpp;
    if (!dbc_)
        throw EOleException(QStringLiteral("The connection to server \"%1\" is closed").arg(serverName_));
    TDbBatchResult result;
    StmtGuard stmt;
    if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(dbc_), &stmt.h))) {
        auto diags = diagnostics(SQL_HANDLE_DBC, static_cast<SQLHDBC>(dbc_));
        for (auto &d : diags)
            d.isError = true;
        RaiseDbErrors(diags);
        throw EOleException(QStringLiteral("No statement can be made on the connection to server \"%1\"").arg(serverName_));
    }
    // With 0 no attribute is set, and the ODBC default is no limit.
    if (commandTimeout_ > 0)
        SQLSetStmtAttrW(stmt.h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(commandTimeout_)), 0);

    // Sized once and not changed afterwards: growing the vector would move the buffers whose
    // addresses the driver holds.
    std::vector<ParamBuffer> buffers(size_t(batch.params.size()));
    for (int i = 0; i < batch.params.size(); ++i)
        bindParam(stmt.h, i, batch.params[i], buffers[size_t(i)]);

    SQLRETURN rc = SQLExecDirectW(stmt.h, w(batch.sql), SQL_NTS);
    // These codes are no answer of the batch, and the loop below could not go on from them.
    // SQL_ERROR is let through, since results of other statements may follow it.
    if (rc == SQL_INVALID_HANDLE || rc == SQL_NEED_DATA || rc == SQL_STILL_EXECUTING)
        raiseStatement(stmt.h, QStringLiteral("The statement cannot be executed"));
    // rc is the answer of the execution or of the last step to the next
    // result; its diagnostics are still to be read.
    bool first = true;
    int repeated = 0;
    QString lastError;
    for (;;) {
        if (rc == SQL_ERROR || rc == SQL_SUCCESS_WITH_INFO) {
            const auto diags = diagnostics(SQL_HANDLE_STMT, stmt.h);
            if (rc == SQL_ERROR) {
                // A driver that cannot go on after a failed statement says
                // so with a function-sequence error, no message of the batch.
                bool sequence = false;
                for (const auto &d : diags)
                    sequence = sequence || d.state == QLatin1String("HY010");
                // For the first answer the same state is a real error and is kept.
                if (!first && sequence)
                    break;
                QString text;
                for (const auto &d : diags)
                    text += d.text + QLatin1Char('\n');
                // The same error over and over (or none at all) means the
                // driver does not move on.
                repeated = text == lastError ? repeated + 1 : 0;
                lastError = text;
                // An error that repeats starts at 0 on its first showing, so 100 copies are kept
                // and the 101st ends the loop. An empty text already equals the initial lastError,
                // so the count starts at 1 and the second silent failure ends it.
                if (repeated >= (text.isEmpty() ? 2 : 100))
                    break;
                // Gives the caller an error to find when the execution failed without a word.
                if (diags.isEmpty() && first)
                    result.messages << TDbMessage{0, QStringLiteral("HY000"), -1,
                                                  QStringLiteral("The statement failed"), true};
            }
            result.messages << diags;
        }
        // SQL_NO_DATA from the execution itself is how ODBC reports an update or delete that
        // touched no rows, so it may still give a count. Later in the loop the same code means the
        // end. After an error there is nothing to read, and the loop goes straight on to the next
        // result.
        if (ok(rc) || (first && rc == SQL_NO_DATA)) {
            SQLSMALLINT columns = 0;
            if (ok(rc))
                SQLNumResultCols(stmt.h, &columns);
            if (columns > 0) {
                TDbResult r;
                r.hasRows = true;
                r.rowSet = readResultSet(stmt.h, columns, result.messages);
                result.results << r;
            } else {
                SQLLEN count = -1;
                // A statement without a count, such as SET, reports -1 and adds no result; an
                // update of 0 rows does add one.
                if (SQLRowCount(stmt.h, &count) == SQL_SUCCESS && count >= 0) {
                    TDbResult r;
                    r.rowsAffected = count;
                    result.results << r;
                }
            }
        }
        first = false;
        // Drops what is left of the current result and moves to the next; the loop's start then
        // handles its return code like that of the execution.
        rc = SQLMoreResults(stmt.h);
        if (rc == SQL_NO_DATA || rc == SQL_INVALID_HANDLE)
            break;
    }
    // Output values are read only now, because drivers may fill them in as late as the last
    // SQLMoreResults. Inputs are returned as given, so the list lines up with batch.params by
    // index.
    result.paramValues.reserve(batch.params.size());
    for (int i = 0; i < batch.params.size(); ++i)
        result.paramValues << (buffers[size_t(i)].output ? outputValue(buffers[size_t(i)]) : batch.params[i].value);
    return result;
}
