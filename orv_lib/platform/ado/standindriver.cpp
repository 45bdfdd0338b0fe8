#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/ado/dbvalue.h"

#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QTime>

namespace standindriver_cpp {

// Compared without regard to case; the rest, trimmed and upper-cased, is the registered name, so
// "Memory: sales" looks up "SALES".
const QLatin1String kMemoryPrefix("memory:");

// The mutex must be held for access to either map.
struct Registry {
    QMutex mutex;
    // Strong references: a registered database lives at least until it is unregistered or
    // replaced, even with no connection to it.
    QHash<QString, std::shared_ptr<TSqlServerStandin>> memory; // upper-cased name
    // Weak references: the map does not keep a file's database alive, so it goes with its last
    // user. The dead entry stays until the same file is opened again and overwrites it.
    QHash<QString, std::weak_ptr<TSqlServerStandin>> files;    // absolute file name
};

// Built on the first call, which the language makes thread-safe; the maps inside still need the
// mutex.
Registry &registry()
{
    static Registry r;
    return r;
}

// Date-times cross the driver interface as wall-clock values with the UTC
// spec, so that no daylight-saving rule can move them.
QDateTime wallClock(const QDate &date, const QTime &time) { return QDateTime(date, time, Qt::UTC); }

QVariant converted(const QVariant &v, QMetaType::Type type)
{
    if (v.typeId() == type)
        return v;
    // A copy, because convert() overwrites its variant even when it fails, and the original is
    // still needed then.
    QVariant c = v;
    return c.convert(QMetaType(type)) ? c : v;
}

// A parameter's value as the stand-in takes it, written into out: converted
// to the declared type where that is plain, date and time values as
// date-times.  A value that goes as it is is assigned, not copied twice.
void setParamValue(QVariant &out, const TDbParam &p)
{
    // An output parameter goes in as NULL whatever value it carries.
    if (p.direction == TDbParamDirection::Output || !p.value.isValid()) {
        out = QVariant();
        return;
    }
    // The type the value is brought to (none: it goes as it is); a value of
    // that type already is not copied again.
    const int have = p.value.typeId();
    QMetaType::Type want = QMetaType::UnknownType;
    switch (p.type) {
    case TDbType::Boolean:
        // Text stays text: Qt would turn any string other than an empty one, "0" or "false" into
        // true.
        if (have != QMetaType::QString)
            want = QMetaType::Bool;
        break;
    // The small integer types widen to Int as well; no range is checked here.
    case TDbType::TinyInt:
    case TDbType::SmallInt:
    case TDbType::Integer: want = QMetaType::Int; break;
    case TDbType::BigInt: want = QMetaType::LongLong; break;
    case TDbType::Float:
    case TDbType::Currency:
    case TDbType::Numeric: want = QMetaType::Double; break;
    case TDbType::Char:
    case TDbType::VarChar:
    case TDbType::Text:
    case TDbType::WChar:
    case TDbType::WVarChar:
    case TDbType::WText:
    case TDbType::Guid:
        // Bytes stay bytes, since a conversion to QString would decode them as UTF-8 and could
        // change them.
        if (have != QMetaType::QByteArray)
            want = QMetaType::QString;
        break;
    case TDbType::Binary:
    case TDbType::VarBinary:
    case TDbType::LongBinary: want = QMetaType::QByteArray; break;
    // The date and time types land here with no wanted type; their values are handled by what they
    // hold, further down.
    default: break;
    }
    // An int for an Integer parameter is kept; a 64-bit value for the same parameter is not, and
    // goes through converted().
    const bool kept = want == QMetaType::UnknownType || have == want;
    // Date and time values are held back from this short way, because they may still have to
    // become wall-clock date-times.
    if (kept && have != QMetaType::QDate && have != QMetaType::QTime && have != QMetaType::QDateTime) {
        AssignDbValue(out, p.value);
        return;
    }
    if (kept && have == QMetaType::QDateTime) {
        // Read where it is: a wall-clock value goes as it is.
        const QDateTime &dt = *static_cast<const QDateTime *>(p.value.constData());
        // The clock reading is kept, not the instant: a local 14:30 becomes 14:30 UTC with no
        // shift. An invalid date-time goes in as NULL.
        if (!dt.isValid())
            out = QVariant();
        else if (dt.timeSpec() == Qt::UTC)
            AssignDbValue(out, p.value);
        else
            out = wallClock(dt.date(), dt.time());
        return;
    }
    // Reached by values that need a conversion and by kept QDate and QTime values. The type is
    // looked at anew below, because a failed conversion leaves the original, which may itself be a
    // date or a time.
    QVariant v = kept ? p.value : converted(p.value, want);
    switch (v.typeId()) {
    case QMetaType::QDate: out = wallClock(v.toDate(), QTime(0, 0)); return;
    // A time alone is put on 1900-01-01, the date SQL Server itself uses when it turns a time into
    // a datetime.
    case QMetaType::QTime: out = wallClock(QDate(1900, 1, 1), v.toTime()); return;
    case QMetaType::QDateTime: {
        const QDateTime &dt = *static_cast<const QDateTime *>(v.constData());
        if (!dt.isValid())
            out = QVariant();
        else if (dt.timeSpec() == Qt::UTC)
            out = std::move(v);
        else
            out = wallClock(dt.date(), dt.time());
        return;
    }
    default: out = std::move(v); return;
    }
}

// A type name in lower case: the stand-in's own names are, and go as they are.
QString lowerTypeName(const QString &name)
{
    // The first ASCII capital decides; a name without one is returned as a shared copy, with no
    // new string built.
    for (const QChar ch : name)
        if (ch.unicode() >= u'A' && ch.unicode() <= u'Z')
            return name.toLower();
    return name;
}

// Picks the driver type by the length of the type name first and its letters second. size counts
// characters for text and bytes for binary, and stays 0 for types without a declared length. An
// unlisted name gives Unknown, for which dbColumn sets no correction.
TDbType columnType(const TSqlColumn &c, qint64 &size)
{
    const QString n = lowerTypeName(c.TypeName);
    const qint64 len = c.Length;
    size = 0;
    // n against a lower-case name of its length (the switch below sees to that).
    const QChar *const chars = n.constData();
    // The literal comes in as an array, so sizeof counts its terminator: "int" has size 4 and the
    // loop compares 3 letters. The length of n is not checked, so a name must stand under the case
    // of its own length; a longer one would read past the end, a shorter one would match a mere
    // prefix.
    const auto is = [chars](const auto &name) {
        for (size_t i = 0; i + 1 < sizeof(name); ++i)
            if (chars[i].unicode() != char16_t(name[i]))
                return false;
        return true;
    };
    // Sets size as a side effect and hands the type back, so that a case can do both in one
    // return. A negative length becomes 0.
    const auto sized = [&size](qint64 s, TDbType t) {
        size = s > 0 ? s : 0;
        return t;
    };
    // Only the names of the same length are compared.
    switch (n.size()) {
    case 3:
        if (is("int"))
            return TDbType::Integer;
        if (is("bit"))
            return TDbType::Boolean;
        if (is("xml")) // reaches clients as Unicode text
            return TDbType::WText;
        break;
    case 4:
        if (is("char"))
            return sized(len, TDbType::Char);
        if (is("real"))
            return TDbType::Float;
        if (is("text"))
            return TDbType::Text;
        if (is("date"))
            return TDbType::Date;
        if (is("time"))
            return TDbType::Time;
        break;
    case 5:
        // Length counts bytes and a UTF-16 unit takes two, so a Length of 20 gives size 10. The
        // same halving applies to sysname and nvarchar.
        if (is("nchar"))
            return sized(len / 2, TDbType::WChar);
        if (is("float"))
            return TDbType::Float;
        if (is("money"))
            return TDbType::Currency;
        if (is("ntext"))
            return TDbType::WText;
        if (is("image"))
            return TDbType::LongBinary;
        break;
    case 6:
        if (is("bigint"))
            return TDbType::BigInt;
        if (is("binary"))
            return sized(len, TDbType::Binary);
        break;
    case 7:
        if (is("varchar"))
            return sized(len, TDbType::VarChar);
        if (is("sysname"))
            return sized(len / 2, TDbType::WVarChar);
        if (is("tinyint"))
            return TDbType::TinyInt;
        if (is("decimal") || is("numeric"))
            return TDbType::Numeric;
        break;
    case 8:
        if (is("nvarchar"))
            return sized(len / 2, TDbType::WVarChar);
        if (is("datetime"))
            return TDbType::DateTime;
        if (is("smallint"))
            return TDbType::SmallInt;
        break;
    case 9:
        if (is("datetime2"))
            return TDbType::DateTime;
        // In SQL Server a timestamp is a row version, a binary value and not a point in time, so
        // it must not join the date types.
        if (is("timestamp"))
            return sized(len, TDbType::Binary);
        if (is("varbinary"))
            return sized(len, TDbType::VarBinary);
        break;
    case 10:
        if (is("smallmoney"))
            return TDbType::Currency;
        break;
    case 13:
        if (is("smalldatetime"))
            return TDbType::DateTime;
        break;
    case 16:
        if (is("uniqueidentifier"))
            return TDbType::Guid;
        break;
    default: break;
    }
    return TDbType::Unknown;
}

// The SQLSTATE a client sees for a server message: the classes the server's
// drivers report for the common errors, "42000" for the others and
// "01000" for information.
QString sqlState(const TSqlMessage &m)
{
    // Asked before the number, so that an informational message gets "01000" even when its number
    // is in the list below.
    if (!m.IsError())
        return QStringLiteral("01000");
    switch (m.Number) {
    case 515:
    case 547:
    case 2601:
    case 2627: return QStringLiteral("23000");
    case 8152: return QStringLiteral("22001");
    case 220:
    case 8115: return QStringLiteral("22003");
    case 241:
    case 242: return QStringLiteral("22007");
    case 8134: return QStringLiteral("22012");
    case 245: return QStringLiteral("22018");
    case 1205: return QStringLiteral("40001");
    case 208: return QStringLiteral("42S02");
    case 207: return QStringLiteral("42S22");
    case 2714: return QStringLiteral("42S01");
    default: return QStringLiteral("42000");
    }
}

// The state and the error flag both rest on IsError(), so a message with state "01000" is never
// marked as an error.
TDbMessage dbMessage(const TSqlMessage &m)
{
    TDbMessage d;
    d.nativeError = m.Number;
    d.state = sqlState(m);
    d.severity = m.Severity;
    d.text = m.Text;
    d.isError = m.IsError();
    return d;
}

// What a column's values need on their way to the driver's type, worked out once per column. Exact
// covers money and decimal columns. RowRelay also uses it to decide which typed cells it may pass
// on directly.
enum class Fix { None, DateTime, Date, Time, Guid, Exact };

// A column of the stand-in in the driver's form, and how its values are
// brought to the driver's types.
TDbColumn dbColumn(const TSqlColumn &c, Fix &fix)
{
    TDbColumn d;
    d.name = c.Name;
    // Fills d.size as well as the type.
    d.type = columnType(c, d.size);
    d.precision = c.Precision;
    d.scale = c.Scale;
    if (d.type == TDbType::Currency && d.precision == 0) {
        // as the server describes money: decimal(19,4), smallmoney decimal(10,4)
        d.precision = c.TypeName.compare(QLatin1String("smallmoney"), Qt::CaseInsensitive) == 0 ? 10 : 19;
        d.scale = 4;
    }
    d.nullable = c.Nullable;
    d.autoIncrement = c.Identity;
    // Taken from the driver type, not the type name, so datetime, datetime2 and smalldatetime
    // share one correction.
    fix = d.type == TDbType::DateTime                                    ? Fix::DateTime
          : d.type == TDbType::Date                                      ? Fix::Date
          : d.type == TDbType::Time                                      ? Fix::Time
          : d.type == TDbType::Guid                                      ? Fix::Guid
          : d.type == TDbType::Currency || d.type == TDbType::Numeric ? Fix::Exact
                                                                         : Fix::None;
    return d;
}

// Brings a value of the stand-in to the driver's type for its column.
void fixValue(QVariant &v, Fix fix)
{
    // NULL stays NULL whatever the column type.
    if (fix == Fix::None || !v.isValid())
        return;
    // Stays invalid when the value is not a date-time, so the date and time cases below leave a
    // value that is already a QDate or QTime alone.
    const QDateTime dt = v.typeId() == QMetaType::QDateTime ? v.toDateTime() : QDateTime();
    switch (fix) {
    case Fix::DateTime:
        // The stand-in's values are wall-clock times already.
        if (dt.isValid() && dt.timeSpec() != Qt::UTC)
            v = wallClock(dt.date(), dt.time());
        break;
    case Fix::Date:
        if (dt.isValid())
            v = dt.date();
        break;
    case Fix::Time:
        if (dt.isValid())
            v = dt.time();
        break;
    case Fix::Exact:
        // More than 15 digits come as their exact text: the nearest double, as from a server.
        if (v.typeId() == QMetaType::QString)
            v = v.toString().toDouble();
        break;
    // Guids take the braced upper-case form: "ab-1" becomes "{AB-1}". Text that already starts
    // with a brace is left as it is, so a second pass changes nothing.
    case Fix::Guid: {
        const QString s = v.toString();
        if (!s.isEmpty() && !s.startsWith(QLatin1Char('{')))
            v = QString(QLatin1Char('{') + s.toUpper() + QLatin1Char('}'));
        break;
    }
    case Fix::None: break;
    }
}

// Moves a result set of the stand-in into the driver's form. The rows of a
// streamed result went to the row receiver already, with its columns
// described in the driver's form there: those are taken as they are.
TDbResultSet resultSet(TSqlResult &r, const QList<TDbColumn> *described = nullptr)
{
    TDbResultSet rs;
    // A result that still holds rows, or whose column count differs from the description, takes
    // the full way below.
    if (r.Streamed && r.Rows.isEmpty() && described && described->size() == r.Columns.size()) {
        rs.columns = *described;
        return rs;
    }
    // Runs parallel to rs.columns: the entry at an index corrects the cells at that index.
    std::vector<Fix> fixes;
    fixes.reserve(size_t(r.Columns.size()));
    rs.columns.reserve(r.Columns.size());
    bool anyFix = false;
    for (const TSqlColumn &c : std::as_const(r.Columns)) {
        Fix f = Fix::None;
        rs.columns << dbColumn(c, f);
        fixes.push_back(f);
        anyFix = anyFix || f != Fix::None;
    }
    // Moves the rows out, so r must not be read for them afterwards.
    rs.rows = std::move(r.Rows);
    // Without a column to correct, the walk over all cells is saved.
    if (!anyFix)
        return rs;
    for (QVariantList &row : rs.rows) {
        // The shorter of the two bounds the loop, so a row with more or fewer cells than there are
        // columns cannot index past either list.
        const int n = int(qMin(size_t(row.size()), fixes.size()));
        for (int i = 0; i < n; ++i)
            fixValue(row[i], fixes[size_t(i)]);
    }
    return rs;
}

// Hands the stand-in's cells to a driver row receiver, with the values the
// driver's own result sets would hold.
class RowRelay : public ISqlRowSink
{
public:
    // Keeps a reference only: the receiver has to outlive the relay.
    explicit RowRelay(IDbRowReceiver &to) : to_(to) {}
    // Must come before any cell of a result, because the typed cell methods look up fixes_ by
    // column without a bounds check. The list is rebuilt for each result.
    bool BeginRows(const QList<TSqlColumn> &columns) override
    {
        QList<TDbColumn> cols;
        cols.reserve(columns.size());
        fixes_.clear();
        fixes_.reserve(size_t(columns.size()));
        for (const TSqlColumn &c : columns) {
            Fix f = Fix::None;
            cols << dbColumn(c, f);
            fixes_.push_back(f);
        }
        // Kept beyond the call, since Execute hands this description to resultSet once the batch
        // is done.
        columns_ = cols;
        return to_.BeginRows(cols);
    }
    // The columns of the last result begun, in the driver's form.
    const QList<TDbColumn> &Columns() const { return columns_; }
    bool Null(int column) override { return to_.Null(column); }
    // Goes straight on where no correction is needed, or where the column is a money or decimal
    // one. For date, time and guid columns the answer is false and the receiver is not called.
    bool Integer(int column, qint64 value) override
    {
        return fixes_[size_t(column)] == Fix::None || fixes_[size_t(column)] == Fix::Exact
                   ? to_.Integer(column, value)
                   : false;
    }
    // A double for a money or decimal column is already what fixValue would make of its text, so
    // it passes directly.
    bool Float(int column, double value) override
    {
        return fixes_[size_t(column)] == Fix::None || fixes_[size_t(column)] == Fix::Exact ? to_.Float(column, value)
                                                                                             : false;
    }
    // Text in a column with a correction is built into a variant first and arrives through Value:
    // "12.50" in a decimal column reaches the receiver as the double 12.5.
    bool Text(int column, const char *utf8, int size) override
    {
        const Fix f = fixes_[size_t(column)];
        if (f == Fix::None)
            return to_.Text(column, utf8, size);
        QVariant v = QString::fromUtf8(utf8, size);
        fixValue(v, f);
        return to_.Value(column, v);
    }
    // Bytes pass only to columns without a correction; the others get false.
    bool Bytes(int column, const char *data, int size) override
    {
        return fixes_[size_t(column)] == Fix::None ? to_.Bytes(column, data, size) : false;
    }
    // Date and time columns get both parts handed on. A column of another type gets them joined
    // into one wall-clock value.
    bool DateTime(int column, const QDate &date, const QTime &time) override
    {
        switch (fixes_[size_t(column)]) {
        case Fix::DateTime:
        case Fix::Date:
        case Fix::Time: return to_.DateTime(column, date, time);
        default: return to_.Value(column, wallClock(date, time));
        }
    }
    // Copied because fixValue changes its argument in place.
    bool Value(int column, const QVariant &value) override
    {
        QVariant v = value;
        fixValue(v, fixes_[size_t(column)]);
        return to_.Value(column, v);
    }
    bool EndRow() override { return to_.EndRow(); }
    void EndRows(bool complete) override { to_.EndRows(complete); }

private:
    IDbRowReceiver &to_;
    std::vector<Fix> fixes_;
    QList<TDbColumn> columns_;
};

// Number, severity and text decide; Execute uses this to keep an error from being listed twice.
bool sameMessage(const TSqlMessage &a, const TSqlMessage &b)
{
    return a.Number == b.Number && a.Severity == b.Severity && a.Text == b.Text;
}

} // namespace standindriver_cpp

QString StandinProviderName() { return QStringLiteral("Standin"); }

// Surrounding blanks and case do not matter; an empty provider does not match.
bool StandinServesProvider(const QString &provider)
{
    return provider.trimmed().compare(StandinProviderName(), Qt::CaseInsensitive) == 0;
}

void SetDbClrFunction(const QString &assembly, const QString &className, const QString &method, TDbClrFunction body)
{
    SetSqlClrFunction(assembly, className, method, std::move(body));
}

// A second registration under the same name, compared without case and outer blanks, replaces the
// first. Pointers handed out earlier keep their database.
void RegisterStandinDatabase(const QString &name, const std::shared_ptr<TSqlServerStandin> &database)
{
    auto &r = standindriver_cpp::registry();
    QMutexLocker lock(&r.mutex);
    r.memory.insert(name.trimmed().toUpper(), database);
}

// An unknown name is ignored. The database itself lives on while others still hold it.
void UnregisterStandinDatabase(const QString &name)
{
    auto &r = standindriver_cpp::registry();
    QMutexLocker lock(&r.mutex);
    r.memory.remove(name.trimmed().toUpper());
}

// Resolves a data source to its database: "memory:" names must be registered already, anything
// else is a file that is opened on first use and shared while in use. databaseName matters only
// when the file is opened here; a file already open is returned whatever name is asked for.
std::shared_ptr<TSqlServerStandin> StandinForDataSource(const QString &dataSource, const QString &databaseName)
{
    using namespace standindriver_cpp;
    const QString source = dataSource.trimmed();
    auto &r = registry();
    if (source.startsWith(kMemoryPrefix, Qt::CaseInsensitive)) {
        const QString name = source.mid(kMemoryPrefix.size()).trimmed().toUpper();
        QMutexLocker lock(&r.mutex);
        const auto it = r.memory.constFind(name);
        // A name registered with a null pointer counts as not registered.
        if (it == r.memory.constEnd() || !*it)
            throw EOleException(
                QStringLiteral("Cannot connect to server \"%1\": no in-memory database of that name is registered.")
                    .arg(source));
        return *it;
    }
    if (source.isEmpty())
        throw EOleException(QStringLiteral("Cannot connect to the server stand-in: the Data Source names no database file."));
    // The absolute path is the key, so a relative and a full spelling of one file lead to the same
    // database.
    const QString file = QFileInfo(orvwin::LocalPath(source)).absoluteFilePath();
    // Held through the opening as well, so that two threads asking for the same file cannot both
    // find it missing and open it twice.
    QMutexLocker lock(&r.mutex);
    // lock() gives null for a file never opened and for one whose last user has gone; both are
    // opened below.
    if (auto existing = r.files.value(file).lock())
        return existing;
    std::shared_ptr<TSqlServerStandin> db;
    try {
        db = databaseName.trimmed().isEmpty() ? TSqlServerStandin::Open(file)
                                              : TSqlServerStandin::Open(file, databaseName.trimmed());
    } catch (const Exception &e) {
        throw EOleException(QStringLiteral("Cannot connect to server \"%1\".\r\n%2").arg(source, e.Message()));
    }
    // Reached only after a successful opening, so a failed one leaves no new entry and the next
    // call tries again.
    r.files.insert(file, db);
    return db;
}

std::unique_ptr<IDbConnection> OpenStandinConnection(const TDbConnectSettings &settings)
{
    auto db = StandinForDataSource(settings.server, settings.database);
    // Integrated security wins over a user id; without either, the session logs in as "dbo".
    const QString login = settings.integratedSecurity || settings.userId.trimmed().isEmpty()
                              ? QStringLiteral("dbo")
                              : settings.userId.trimmed();
    return std::make_unique<TStandinConnection>(db, settings.server.trimmed(), login, settings.sessionBatch);
}

// Throws when the login or the session batch fails, so a constructed connection has its session
// options applied.
TStandinConnection::TStandinConnection(const std::shared_ptr<TSqlServerStandin> &database, const QString &dataSource,
                                       const QString &login, const QString &sessionBatch)
    : database_(database), dataSource_(dataSource)
{
    try {
        session_ = database_->Connect(login);
    } catch (const Exception &e) {
        throw EOleException(QStringLiteral("Cannot connect to server \"%1\".\r\n%2").arg(dataSource_, e.Message()));
    }
    // Goes through Execute and therefore needs session_ set. A batch of blanks is skipped.
    if (!sessionBatch.trimmed().isEmpty()) {
        const TDbBatchResult r = Execute(TDbBatch{sessionBatch, {}, false});
        connectMessages_ << r.messages;
        RaiseDbErrors(r.messages, QStringLiteral("The session options of server \"%1\" failed:").arg(dataSource_));
    }
}

TStandinConnection::~TStandinConnection()
{
    // Lets go of the session while the other members, the database among them, are still there.
    session_.reset();
}

// Asks the session instead of keeping a flag, so a transaction begun or ended by plain batch text
// counts too. A connection without a session reports false.
bool TStandinConnection::InTransaction() const { return session_ && session_->TranCount() > 0; }

void TStandinConnection::runTransactionStatement(const QString &sql)
{
    // Execute returns server errors as messages; here they become an exception, so a transaction
    // statement cannot fail unnoticed.
    RaiseDbErrors(Execute(TDbBatch{sql, {}, false}).messages);
}

void TStandinConnection::BeginTransaction()
{
    // Checked first because SQL Server would accept a second BEGIN TRANSACTION and merely raise
    // its nesting count, and one commit would then not end the transaction.
    if (InTransaction())
        throw EOleException(QStringLiteral("The connection is already in a transaction"));
    runTransactionStatement(QStringLiteral("BEGIN TRANSACTION"));
}

// Neither this nor Rollback checks for an open transaction; an error the session reports for that
// case is raised to the caller.
void TStandinConnection::Commit() { runTransactionStatement(QStringLiteral("COMMIT TRANSACTION")); }

void TStandinConnection::Rollback() { runTransactionStatement(QStringLiteral("ROLLBACK TRANSACTION")); }

TDbBatchResult TStandinConnection::Execute(const TDbBatch &batch)
{
    using namespace standindriver_cpp;
    if (!session_)
        throw EOleException(QStringLiteral("The connection to server \"%1\" is closed").arg(dataSource_));
    QList<TSqlParam> nested;
    // The outermost call reuses params_ from batch to batch. A call made while another is running
    // gets its own list, as it would otherwise overwrite the parameters the outer batch is still
    // using.
    QList<TSqlParam> &params = executing_ ? nested : params_;
    const bool outer = !executing_;
    executing_ = true;
    // Also runs when an exception leaves the method; without it, later calls would all be taken
    // for nested ones. A nested call leaves the flag to the outer one.
    const auto done = OnScopeExit([&] {
        if (outer)
            executing_ = false;
    });
    // Elements from the previous batch remain, so setParamValue has to write each slot, NULLs
    // included, or an old value would be sent again.
    params.resize(batch.params.size());
    bool outputs = false;
    for (qsizetype i = 0; i < batch.params.size(); ++i) {
        const TDbParam &p = batch.params[i];
        setParamValue(params[i].Value, p);
        outputs = outputs || p.direction != TDbParamDirection::Input;
    }
    TSqlBatchResult answer;
    // Stays null without a row receiver, and the session is then given no sink.
    std::unique_ptr<RowRelay> relay;
    if (batch.rows)
        relay = std::make_unique<RowRelay>(*batch.rows);
    try {
        answer = session_->Execute(batch.sql, params, relay.get());
    } catch (const ESqlServerError &e) {
        // The errors come back among the messages, with what the batch
        // returned around them.
        answer = e.Partial();
        // Adds the errors of the exception that the partial answer does not list yet, so that each
        // shows up once.
        for (const TSqlMessage &m : e.Errors()) {
            bool listed = false;
            for (const TSqlMessage &k : std::as_const(answer.Messages))
                listed = listed || sameMessage(k, m);
            if (!listed)
                answer.Messages.append(m);
        }
    } catch (const Exception &e) {
        throw EOleException(QStringLiteral("The server stand-in \"%1\" failed: %2").arg(dataSource_, e.Message()));
    }
    TDbBatchResult result;
    result.results.reserve(answer.Results.size());
    // Not const, because resultSet moves the rows out of the answer.
    for (TSqlResult &r : answer.Results) {
        TDbResult d;
        if (r.Kind == TSqlResult::ResultSet) {
            d.hasRows = true;
            d.streamed = r.Streamed;
            d.rowSet = resultSet(r, relay ? &relay->Columns() : nullptr);
        } else {
            d.rowsAffected = r.RowsAffected;
        }
        result.results.append(std::move(d));
    }
    for (const TSqlMessage &m : std::as_const(answer.Messages))
        result.messages << dbMessage(m);
    // Runs after the errors were merged in, so its success flag takes them into account. It sees
    // the parameters as they were converted for the session, not as the caller passed them.
    if (const auto &trace = database_->BatchTrace()) {
        bool failed = false;
        for (const TSqlMessage &m : std::as_const(answer.Messages))
            failed = failed || m.IsError();
        trace(session_->Spid(), batch.sql, params, !failed);
    }
    // The stand-in has no output parameters for "?" markers: every
    // parameter keeps the value it went in with (output ones NULL).  Only
    // listed when there are output parameters.
    if (outputs)
        for (const TDbParam &p : batch.params)
            result.paramValues << (p.direction == TDbParamDirection::Output ? QVariant() : p.value);
    return result;
}
