#pragma once
// The stand-in driver: the ADO layer over the in-process SQL Server
// stand-in.  It serves the provider "Standin", named by the settings as any
// other provider ("Provider=Standin;Data Source=<database file>"), and is
// used only when the settings name it.  A Data Source "memory:<name>" names
// an in-memory stand-in that the caller registered under that name (tests);
// any other Data Source is a database file, opened once per process and
// shared by every connection to it.

#include "orv_lib/platform/ado/dbdriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <memory>

class TSqlServerStandin;
class TSqlSession;

// The provider name the stand-in driver serves.
QString StandinProviderName();
bool StandinServesProvider(const QString &provider);

// The in-memory stand-ins that "memory:<name>" data sources reach.
// Registering a name again replaces it; names compare ignoring case.
void RegisterStandinDatabase(const QString &name, const std::shared_ptr<TSqlServerStandin> &database);
void UnregisterStandinDatabase(const QString &name);

// The stand-in a Data Source names: a registered memory database, or the
// process's one stand-in of a database file (opened on first use, with
// databaseName when given).  Raises EOleException naming the data source
// when there is none.
std::shared_ptr<TSqlServerStandin> StandinForDataSource(const QString &dataSource,
                                                        const QString &databaseName = QString());

// Opens a connection for the settings (the factory of the built-in driver).
std::unique_ptr<IDbConnection> OpenStandinConnection(const TDbConnectSettings &settings);

class TStandinConnection : public IDbConnection
{
public:
    // Connects a session; the session batch (when not empty) runs first.
    // Raises EOleException naming the data source when either fails.
    TStandinConnection(const std::shared_ptr<TSqlServerStandin> &database, const QString &dataSource,
                       const QString &login, const QString &sessionBatch);
    ~TStandinConnection() override;

    // The stand-in runs every batch to its end: the time-out is kept only.
    void SetCommandTimeout(int seconds) override { commandTimeout_ = seconds; }
    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    // True while the session's transaction count (@@TRANCOUNT) is above 0,
    // also for transactions the batches began themselves.
    bool InTransaction() const override;
    TDbBatchResult Execute(const TDbBatch &batch) override;
    QList<TDbMessage> ConnectMessages() const override { return connectMessages_; }
    QString DriverName() const override { return QStringLiteral("standin"); }

    TSqlSession *Session() const { return session_.get(); }

private:
    void runTransactionStatement(const QString &sql);

    std::shared_ptr<TSqlServerStandin> database_;
    std::unique_ptr<TSqlSession> session_; // after database_: goes first
    QString dataSource_;
    int commandTimeout_ = 0;
    QList<TDbMessage> connectMessages_;
    // The parameters handed to the session, reused from one batch to the
    // next (a batch run from inside another takes a list of its own).
    QList<TSqlParam> params_;
    bool executing_ = false;
};
