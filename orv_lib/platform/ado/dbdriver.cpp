/*
 * Holds what the database drivers share: reading a connection string into settings, choosing the
 * driver for a provider, naming and deducing data types, and raising server messages as one
 * exception. FromConnectionString reduces the provider to the bare name that FindDbDriver
 * compares, and FindDbDriver returns the factory for it. Registered factories live in one list for
 * the whole process and are asked before the two built-in drivers. Messages travel as a list in
 * which errors and information are mixed, so the functions here filter by isError.
 */
#include "orv_lib/platform/ado/dbdriver.h"

#include "orv_lib/platform/ado/odbcdriver.h"
#include "orv_lib/platform/ado/standindriver.h"

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QTime>

namespace dbdriver_cpp {

struct Registered {
    QString provider;
    TDbDriverFactory factory;
};

// A static inside the function is built on the first call, so a driver can be registered even
// while other static objects are still being initialized.
QList<Registered> &registry()
{
    static QList<Registered> list;
    return list;
}

// The order of the names given here decides, not their order in the string. A name that is present
// with an empty value ends the search, so later synonyms are not consulted.
QString firstOf(const TOleDbConnectionString &s, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const QString n = QString::fromLatin1(name);
        if (s.Has(n))
            return s.Value(n);
    }
    return QString();
}

// Tells an absent setting from an empty one, which firstOf cannot do since it returns an empty
// string for both.
bool hasAny(const TOleDbConnectionString &s, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (s.Has(QString::fromLatin1(name)))
            return true;
    return false;
}

} // namespace dbdriver_cpp

IDbRowReceiver::~IDbRowReceiver() = default;

// The names are those of SQL Server's types, hence "bit" for Boolean and "image" for LongBinary. A
// value outside the enumeration gives an empty string.
QString DbTypeName(TDbType type)
{
    switch (type) {
    case TDbType::Unknown: return QStringLiteral("unknown");
    case TDbType::Boolean: return QStringLiteral("bit");
    case TDbType::TinyInt: return QStringLiteral("tinyint");
    case TDbType::SmallInt: return QStringLiteral("smallint");
    case TDbType::Integer: return QStringLiteral("int");
    case TDbType::BigInt: return QStringLiteral("bigint");
    case TDbType::Float: return QStringLiteral("float");
    case TDbType::Currency: return QStringLiteral("money");
    case TDbType::Numeric: return QStringLiteral("numeric");
    case TDbType::Char: return QStringLiteral("char");
    case TDbType::VarChar: return QStringLiteral("varchar");
    case TDbType::Text: return QStringLiteral("text");
    case TDbType::WChar: return QStringLiteral("nchar");
    case TDbType::WVarChar: return QStringLiteral("nvarchar");
    case TDbType::WText: return QStringLiteral("ntext");
    case TDbType::Date: return QStringLiteral("date");
    case TDbType::Time: return QStringLiteral("time");
    case TDbType::DateTime: return QStringLiteral("datetime");
    case TDbType::Binary: return QStringLiteral("binary");
    case TDbType::VarBinary: return QStringLiteral("varbinary");
    case TDbType::LongBinary: return QStringLiteral("image");
    case TDbType::Guid: return QStringLiteral("uniqueidentifier");
    }
    return QString();
}

TDbType DbTypeOfVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return TDbType::Boolean;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return TDbType::Integer;
    // Unsigned 32-bit values go to BigInt because their upper half, up to 4294967295, does not fit
    // a signed 32-bit integer. Long joins them since it has 64 bits on some platforms.
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return TDbType::BigInt;
    case QMetaType::Float:
    case QMetaType::Double: return TDbType::Float;
    case QMetaType::QDate: return TDbType::Date;
    case QMetaType::QTime: return TDbType::Time;
    case QMetaType::QDateTime: return TDbType::DateTime;
    case QMetaType::QByteArray: return TDbType::VarBinary;
    case QMetaType::QString:
    case QMetaType::QChar: return TDbType::WVarChar;
    // An invalid (null) variant has no type to go by and ends here as well.
    default: return TDbType::Unknown;
    }
}

// When several columns share a name, the leftmost one is found; -1 means none matches.
int TDbResultSet::IndexOf(const QString &name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TDbBatchResult::HasErrors() const
{
    for (const auto &m : messages)
        if (m.isError)
            return true;
    return false;
}

QList<TDbMessage> TDbBatchResult::Errors() const
{
    QList<TDbMessage> list;
    for (const auto &m : messages)
        if (m.isError)
            list << m;
    return list;
}

EOleException::EOleException(const QString &message, int errorCode, const QList<TDbMessage> &messages)
    : Exception(message), ErrorCode(errorCode), Messages(messages)
{
}

QList<TDbMessage> EOleException::Errors() const
{
    QList<TDbMessage> list;
    for (const auto &m : Messages)
        if (m.isError)
            list << m;
    return list;
}

// Returns quietly when the list holds no error. Otherwise the exception takes its code from the
// first error but carries the whole list, information included. Errors A, A, B with the prefix P
// give the lines P, A, B; only neighbouring repeats are merged, so A, B, A stays as three.
void RaiseDbErrors(const QList<TDbMessage> &messages, const QString &prefix)
{
    QStringList texts;
    int code = 0;
    bool first = true;
    for (const auto &m : messages) {
        if (!m.isError)
            continue;
        if (first)
            code = m.nativeError;
        first = false;
        // Drivers repeat a message now and then; the text says it once.
        if (texts.isEmpty() || texts.last() != m.text)
            texts << m.text;
    }
    // The flag, not the code, tells whether an error was seen, since an error's own code may be 0.
    // Leaving before the prefix is added keeps a prefix alone from raising.
    if (first)
        return;
    if (!prefix.isEmpty())
        texts.prepend(prefix);
    throw EOleException(texts.join(QStringLiteral("\r\n")), code, messages);
}

IDbConnection::~IDbConnection() = default;

// The parsed pairs stay in params, so settings without a field of their own remain available. The
// time-outs passed in are defaults; of the two, only the connect time-out can be overridden by the
// string.
TDbConnectSettings TDbConnectSettings::FromConnectionString(const QString &connectionString, int connectTimeout,
                                                            int commandTimeout)
{
    using dbdriver_cpp::firstOf;
    TDbConnectSettings s;
    s.params = TOleDbConnectionString::Parse(connectionString);
    const auto &p = s.params;
    s.provider = p.Value(QStringLiteral("Provider")).trimmed();
    // "SQLOLEDB.1" names version 1 of the provider "SQLOLEDB".
    const qsizetype dot = s.provider.lastIndexOf(QLatin1Char('.'));
    // In "SQLOLEDB.1" the dot is at 8 and only a digit follows, so the name is cut to 8
    // characters. A name ending in a dot, or with letters after the last one, stays whole.
    if (dot > 0) {
        bool digits = dot + 1 < s.provider.size();
        for (qsizetype i = dot + 1; i < s.provider.size(); ++i)
            digits = digits && s.provider[i].isDigit();
        if (digits)
            s.provider.truncate(dot);
    }
    s.server = firstOf(p, {"Data Source", "Server", "Address", "Addr", "Network Address"});
    s.database = firstOf(p, {"Initial Catalog", "Database"});
    s.userId = firstOf(p, {"User ID", "UID", "User"});
    s.password = firstOf(p, {"Password", "PWD"});
    s.integratedSecurity = ConnectionStringFlag(firstOf(p, {"Integrated Security", "Trusted_Connection"}));
    s.workstation = firstOf(p, {"Workstation ID", "WSID"});
    s.applicationName = firstOf(p, {"Application Name", "APP"});
    s.connectTimeout = connectTimeout;
    s.commandTimeout = commandTimeout;
    // Presence is tested first so that an empty time-out raises instead of passing for an absent
    // one. Zero is accepted.
    if (dbdriver_cpp::hasAny(p, {"Connect Timeout", "Connection Timeout"})) {
        bool ok = false;
        const int v = firstOf(p, {"Connect Timeout", "Connection Timeout"}).toInt(&ok);
        if (!ok || v < 0)
            throw EOleException(QStringLiteral("Invalid connection string: the connect time-out is not a number"));
        s.connectTimeout = v;
    }
    s.readOnlyIntent = firstOf(p, {"Application Intent", "ApplicationIntent"})
                           .trimmed()
                           .compare(QLatin1String("ReadOnly"), Qt::CaseInsensitive)
                       == 0;
    return s;
}

// Removing the provider's earlier entry first keeps one factory per provider, whatever the case of
// the name, so registering again replaces it.
void RegisterDbDriver(const QString &provider, const TDbDriverFactory &factory)
{
    UnregisterDbDriver(provider);
    dbdriver_cpp::registry().prepend({provider.trimmed(), factory});
}

void UnregisterDbDriver(const QString &provider)
{
    auto &list = dbdriver_cpp::registry();
    // Runs backwards so that a removal does not shift entries still to be checked.
    for (int i = list.size() - 1; i >= 0; --i)
        if (list[i].provider.compare(provider.trimmed(), Qt::CaseInsensitive) == 0)
            list.removeAt(i);
}

// Registered factories come first, so one can take over a provider that a built-in driver also
// serves. The name is compared untrimmed and must come without a version suffix, as
// FromConnectionString leaves it.
TDbDriverFactory FindDbDriver(const QString &provider)
{
    for (const auto &r : dbdriver_cpp::registry())
        if (r.provider.compare(provider, Qt::CaseInsensitive) == 0)
            return r.factory;
    if (StandinServesProvider(provider))
        return &OpenStandinConnection;
    if (OdbcServesProvider(provider))
        return &OpenOdbcConnection;
    throw EOleException(QStringLiteral("Provider cannot be found: %1").arg(provider));
}
