/*
 * Connects the kernel to an in-memory database that is found by name. SetUp registers the database
 * as kerneltest, and the connection reaches it through the server name memory:kerneltest. exec()
 * goes straight to the provider's connection, count() takes the longer way through a light query
 * and its adapter, and journalCount() reads the journal of the same database.
 */
#pragma once
// A kernel connection to a fresh in-memory stand-in database.
#include "orv_lib/dbkernel/access/dbconnection.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/kernel_db.h"

#include <gtest/gtest.h>

namespace kernel_fixture_h {

// A light query on a kernel connection (the access object's query comes
// later; this one asks the connection for its adapter).
class TTestLightQuery : public TCustomLightQuery
{
public:
    TTestLightQuery(TDBConnection *connection) : TCustomLightQuery(nullptr), connection_(connection) {}
    // The adapter is made on the first call. CreateQueryAdapter() is handed the query itself, and
    // the result is read back through Adapter().
    TQueryAdapter *GetAdapter() override
    {
        if (!Adapter())
            connection_->CreateQueryAdapter(this);
        return Adapter();
    }

private:
    // Not owned; the connection must outlive the query.
    TDBConnection *connection_;
};

class KernelDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        // The name must be registered before SetConnected() below looks for it.
        RegisterStandinDatabase(QStringLiteral("kerneltest"), db);
        connection = std::make_unique<TDBConnection>();
        TDBConnectionParams &p = connection->Params();
        p.SetParam(QStringLiteral("DbProvider"), QStringLiteral("ADO"));
        p.SetParam(QStringLiteral("DRIVER"), QStringLiteral("Standin"));
        p.SetServerName(QStringLiteral("memory:kerneltest"));
        p.SetDatabaseName(QStringLiteral("KT"));
        connection->SetLogin(QStringLiteral("sa"), QStringLiteral("secret"));
        connection->SetConnected(true);
    }
    void TearDown() override
    {
        // The connection closes while its database is still registered.
        connection.reset();
        UnregisterStandinDatabase(QStringLiteral("kerneltest"));
    }
    void exec(const QString &sql)
    {
        // The cast holds because SetUp chose ADO as DbProvider.
        static_cast<TADOProvider *>(connection->Provider())->MainConnection()->Execute(sql);
    }
    int count(const QString &table)
    {
        TTestLightQuery q(connection.get());
        // The text is appended as it stands, so a where clause may follow the table name.
        q.SetSQL(QStringLiteral("select count(*) as N from ") + table);
        q.Open();
        return q.FieldByName(QStringLiteral("N"))->AsInteger();
    }
    // Statements of the journal that contain text (ignoring case).
    int journalCount(const QString &text) { return kernel_db::JournalCount(*db, text); }

    std::shared_ptr<TSqlServerStandin> db;
    std::unique_ptr<TDBConnection> connection;
};

} // namespace kernel_fixture_h
