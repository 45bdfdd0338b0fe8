#pragma once
// The ODBC driver: a real SQL Server through unixODBC and the FreeTDS ODBC
// driver.  The OLE DB connection string of the kernel is translated into an
// ODBC connection string; the provider for ODBC itself ("MSDASQL", or no
// provider) passes its pairs through as they are.

#include "orv_lib/platform/ado/dbdriver.h"

// What the driver manager is given for one connection.
struct TOdbcConnectSpec {
    QString connectionString;
    QString serverName;   // for messages
    int loginTimeout = 0; // seconds, 0 = no limit
    int commandTimeout = 0;
};

// The ODBC driver that serves the SQL Server providers: "FreeTDS" when the
// driver manager lists it, else the driver library itself when it is found.
QString OdbcSqlServerDriver();

// The SQL Server OLE DB providers (SQLOLEDB, SQLNCLI.., MSOLEDBSQL..) and
// the ODBC provider (MSDASQL or none).
bool OdbcServesProvider(const QString &provider);

// The translation.  tdsDriver names the ODBC driver for the SQL Server
// providers (a registered name or a library path).
TOdbcConnectSpec OdbcConnectSpec(const TDbConnectSettings &settings, const QString &tdsDriver);

// Opens a connection for the settings (the factory of the built-in driver).
std::unique_ptr<IDbConnection> OpenOdbcConnection(const TDbConnectSettings &settings);

class TOdbcConnection : public IDbConnection
{
public:
    // Connects; raises EOleException naming the server when that fails, or
    // when the session batch (sent first, when not empty) reports an error.
    TOdbcConnection(const TOdbcConnectSpec &spec, const QString &sessionBatch);
    ~TOdbcConnection() override;

    void SetCommandTimeout(int seconds) override { commandTimeout_ = seconds; }
    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return inTransaction_; }
    TDbBatchResult Execute(const TDbBatch &batch) override;
    QList<TDbMessage> ConnectMessages() const override { return connectMessages_; }
    QString DriverName() const override { return QStringLiteral("odbc"); }

private:
    void endTransaction(bool commit);
    void close();

    void *dbc_ = nullptr;
    QString serverName_;
    int commandTimeout_ = 0;
    bool inTransaction_ = false;
    QList<TDbMessage> connectMessages_;
};
