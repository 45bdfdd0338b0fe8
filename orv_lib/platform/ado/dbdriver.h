#pragma once
// The driver layer under the ADO classes: what a database driver gives the
// connection object (open from settings, time-outs, transactions, batches
// with parameters, several results, the server's messages).  Two drivers
// are built in: the ODBC driver (a real server through unixODBC) and the
// in-process server stand-in (provider "Standin"); others may be registered
// by provider name.

#include "orv_lib/platform/ado/connstr.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTime>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

// Column and parameter types as the server knows them.  Values travel as
// QVariant: an invalid QVariant is NULL; booleans bool; tiny, small and
// plain integers int; big integers qlonglong; float, numeric and money
// double; character types QString; date QDate, time QTime, date-time
// QDateTime (a wall-clock value: read its date() and time(), the time spec
// is UTC only so that no daylight-saving shift can touch it); binary types
// QByteArray; unique identifiers QString in braces.
enum class TDbType {
    Unknown,
    Boolean,
    TinyInt,
    SmallInt,
    Integer,
    BigInt,
    Float,
    Currency,
    Numeric,
    Char,       // fixed-length 8-bit text
    VarChar,
    Text,       // long 8-bit text
    WChar,      // fixed-length Unicode text
    WVarChar,
    WText,
    Date,
    Time,
    DateTime,
    Binary,
    VarBinary,
    LongBinary,
    Guid,
};

QString DbTypeName(TDbType type);
// The type a value of this QVariant would have when no type is given.
TDbType DbTypeOfVariant(const QVariant &value);

struct TDbColumn {
    QString name;
    TDbType type = TDbType::Unknown;
    qint64 size = 0;       // characters or bytes; 0 when unlimited
    int precision = 0;
    int scale = 0;
    bool nullable = true;
    bool autoIncrement = false; // an identity column: the server gives its values
};

struct TDbResultSet {
    QList<TDbColumn> columns;
    QList<QVariantList> rows;
    // Index of a column by name ignoring case, -1 when absent.
    int IndexOf(const QString &name) const;
};

// Takes the rows of a result set cell by cell as the driver reads them,
// instead of their being collected in TDbResultSet::rows.  Columns are
// numbered from 0.  A cell call returning false (a value the receiver cannot
// take) makes it drop what it took, and the driver returns the rows the
// usual way.  Values passed as QVariant are those the driver would have put
// into the rows.
class IDbRowReceiver
{
public:
    virtual ~IDbRowReceiver();
    // The result's columns, before its first row; false: not taken.
    virtual bool BeginRows(const QList<TDbColumn> &columns) = 0;
    virtual bool Null(int column) = 0;
    virtual bool Integer(int column, qint64 value) = 0;
    virtual bool Float(int column, double value) = 0;
    virtual bool Text(int column, const char *utf8, int size) = 0;
    virtual bool Bytes(int column, const char *data, int size) = 0;
    // A wall-clock date-time (date, time or date-time column alike).
    virtual bool DateTime(int column, const QDate &date, const QTime &time) = 0;
    virtual bool Value(int column, const QVariant &value) = 0;
    virtual bool EndRow() = 0;
    // Every row was taken (true) or the rows are dropped (false).
    virtual void EndRows(bool complete) = 0;
};

// One result of a batch: a result set, or the count of rows a statement
// affected.
struct TDbResult {
    bool hasRows = false;
    // The rows went to the batch's row receiver; rowSet.rows is empty.
    bool streamed = false;
    TDbResultSet rowSet;
    qint64 rowsAffected = -1;
};

// A message of the server or the driver.  Messages of severity 10 or less
// (PRINT, RAISERROR with a low severity, "changed database context") are
// informational; everything else is an error.
struct TDbMessage {
    int nativeError = 0;
    QString state;     // SQLSTATE, five characters
    int severity = -1; // -1 when the driver does not tell
    QString text;
    bool isError = true;
};

enum class TDbParamDirection { Input, Output, InputOutput };

struct TDbParam {
    QString name; // for messages only: parameters bind by position
    TDbType type = TDbType::Unknown;
    QVariant value;
    TDbParamDirection direction = TDbParamDirection::Input;
    qint64 size = 0;
    int precision = 0;
    int scale = 0;
};

// A batch: SQL text whose parameters are marked with "?" (outside string
// literals), bound in order.
struct TDbBatch {
    QString sql;
    QList<TDbParam> params;
    // A server cursor is asked for.  The drivers read the result in full;
    // the data set hands the rows on in packets (TCustomADODataSet::CacheSize).
    bool serverCursor = false;
    // When set, a driver that can may hand the rows of one result set to it
    // (that result comes back with `streamed` set); others ignore it.
    IDbRowReceiver *rows = nullptr;
};

struct TDbBatchResult {
    QList<TDbResult> results;
    QList<TDbMessage> messages;
    // Values of output and input-output parameters, by parameter index
    // (inputs keep their value).
    QVariantList paramValues;

    bool HasErrors() const;
    QList<TDbMessage> Errors() const;
};

// The server's errors as one exception: the texts of the errors joined by
// CR LF, ErrorCode the native number of the first one, and the whole list
// of messages (informational ones included) for callers that look closer.
class EOleException : public Exception
{
public:
    explicit EOleException(const QString &message = QString(), int errorCode = 0,
                           const QList<TDbMessage> &messages = {});
    QString ClassName() const override { return QStringLiteral("EOleException"); }
    [[noreturn]] void Raise() const override { throw *this; }
    Exception *Clone() const override { return new EOleException(*this); }

    int ErrorCode = 0;
    QString Source;
    QString HelpFile;
    int HelpContext = 0;
    QList<TDbMessage> Messages;

    QList<TDbMessage> Errors() const;
};

// Raises EOleException when the messages hold an error; prefix, when not
// empty, goes before the joined texts as a line of its own.
void RaiseDbErrors(const QList<TDbMessage> &messages, const QString &prefix = QString());

// What a connection is opened from: the parsed OLE DB connection string and
// the values the connection object adds.
struct TDbConnectSettings {
    TOleDbConnectionString params;
    QString provider;       // "Provider", without a ".N" version suffix
    QString server;         // "Data Source"
    QString database;       // "Initial Catalog"
    QString userId;
    QString password;
    bool integratedSecurity = false;
    QString workstation;    // "Workstation ID"
    QString applicationName;
    int connectTimeout = 15; // seconds, 0 = no limit
    int commandTimeout = 30;
    bool readOnlyIntent = false;
    // Sent first on every physical connection, before any other statement.
    QString sessionBatch;

    // Reads the settings from an OLE DB connection string; the time-outs
    // keep the given defaults unless the string names them.
    static TDbConnectSettings FromConnectionString(const QString &connectionString, int connectTimeout,
                                                   int commandTimeout);
};

// One physical connection of a driver.
class IDbConnection
{
public:
    virtual ~IDbConnection();
    // Seconds a batch may run; 0 = no limit.
    virtual void SetCommandTimeout(int seconds) = 0;
    virtual void BeginTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    // Runs a batch and reads every result and message.  Server errors are
    // returned among the messages, not raised; a failure of the link itself
    // raises EOleException.
    virtual TDbBatchResult Execute(const TDbBatch &batch) = 0;
    // Messages the server sent while the connection opened.
    virtual QList<TDbMessage> ConnectMessages() const = 0;
    virtual QString DriverName() const = 0;
};

// Opens a connection; raises EOleException (naming the server) when it
// cannot.
using TDbDriverFactory = std::function<std::unique_ptr<IDbConnection>(const TDbConnectSettings &)>;

// Registration hook: a provider name (compared ignoring case, without its
// ".N" version suffix) served by a driver.  Registered drivers are looked up
// before the built-in ones; registering a name again replaces it.
void RegisterDbDriver(const QString &provider, const TDbDriverFactory &factory);
void UnregisterDbDriver(const QString &provider);
// The factory for the settings' provider; raises EOleException
// "Provider cannot be found: %s" when none serves it.
TDbDriverFactory FindDbDriver(const QString &provider);

// SQL-CLR: the body of a function that an assembly provides (CREATE
// FUNCTION ... AS EXTERNAL NAME assembly.class.method), for the drivers that
// run such functions in process: the stand-in runs the C++ body; a server
// runs the assembly stored in its database and needs none.  Process-wide:
// set it at start-up.  A null body removes the function.
using TDbClrFunction = std::function<QVariant(const QVariantList &args)>;
void SetDbClrFunction(const QString &assembly, const QString &className, const QString &method, TDbClrFunction body);
