#include "orv_lib/platform/ado/odbcdriver.h"

#include <gtest/gtest.h>

TEST(OdbcTranslation, OleDbToFreeTds)
{
    struct Case {
        const char *oledb, *odbc;
    } cases[] = {
        // The kernel's string with a login.
        {"Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=secret;Data Source=SRV;;"
         "Initial Catalog=CLINIC;Workstation ID=WS1;Application Name=VX_setup;Auto Translate=False",
         "DRIVER={FreeTDS};Server=SRV;Database=CLINIC;UID=sa;PWD=secret;WSID=WS1;APP=VX_setup;TDS_Version=7.4;"
         "ClientCharset=UTF-8"},
        // Windows authentication: no login is sent.
        {"Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Data Source=SRV\\MAIN;;"
         "Initial Catalog=DB;Workstation ID=WS1;Application Name=app;Auto Translate=False",
         "DRIVER={FreeTDS};Server=SRV\\MAIN;Database=DB;Trusted_Connection=Yes;WSID=WS1;APP=app;TDS_Version=7.4;"
         "ClientCharset=UTF-8"},
        // The read-only secondary.
        {"Provider=SQLNCLI11;Application Intent=READONLY;Integrated Security=SSPI;Data Source=SRV;Initial Catalog=DB",
         "DRIVER={FreeTDS};Server=SRV;Database=DB;Trusted_Connection=Yes;ApplicationIntent=ReadOnly;TDS_Version=7.4;"
         "ClientCharset=UTF-8"},
        // Port, protocol prefix, the local server, special characters.
        {"Provider=SQLOLEDB;Data Source=tcp:db.example,1444;User ID=u;Password=\"a;b}c\"",
         "DRIVER={FreeTDS};Server=db.example;Port=1444;UID=u;PWD={a;b}}c};TDS_Version=7.4;ClientCharset=UTF-8"},
        {"Provider=SQLOLEDB;Data Source=(local)\\SQLEXPRESS;User ID=u;Password=", 
         "DRIVER={FreeTDS};Server=localhost\\SQLEXPRESS;UID=u;PWD=;TDS_Version=7.4;ClientCharset=UTF-8"},
        {"Provider=MSOLEDBSQL;Data Source=.;User ID= spaced ;Password=p;Use Encryption for Data=True;TDS Version=7.2",
         "DRIVER={FreeTDS};Server=localhost;UID=spaced;PWD=p;Encryption=require;TDS_Version=7.2;ClientCharset=UTF-8"},
        // The provider for ODBC passes the pairs through.
        {"Provider=MSDASQL;Driver=/usr/lib/odbc/x.so;Database=/tmp/a b.db;Connect Timeout=5",
         "Driver=/usr/lib/odbc/x.so;Database=/tmp/a b.db"},
    };
    for (const auto &c : cases) {
        const auto settings = TDbConnectSettings::FromConnectionString(QString::fromUtf8(c.oledb), 15, 30);
        EXPECT_EQ(OdbcConnectSpec(settings, QStringLiteral("FreeTDS")).connectionString, QString::fromUtf8(c.odbc))
            << c.oledb;
    }
}

TEST(OdbcTranslation, TimeoutsServerNameAndErrors)
{
    auto settings = TDbConnectSettings::FromConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Data Source=SRV,1433;Connect Timeout=9;User ID=u;Password=p"), 15, 600);
    auto spec = OdbcConnectSpec(settings, QStringLiteral("/usr/lib/odbc/libtdsodbc.so"));
    EXPECT_EQ(spec.loginTimeout, 9);
    EXPECT_EQ(spec.commandTimeout, 600);
    EXPECT_EQ(spec.serverName, QStringLiteral("SRV,1433"));
    EXPECT_TRUE(spec.connectionString.startsWith(QStringLiteral("DRIVER={/usr/lib/odbc/libtdsodbc.so};")));

    for (const char *bad : {"Provider=SQLOLEDB.1;User ID=u", "Provider=SQLOLEDB.1;Data Source=SRV,port"})
        EXPECT_THROW(OdbcConnectSpec(TDbConnectSettings::FromConnectionString(QString::fromUtf8(bad), 15, 30),
                                     QStringLiteral("FreeTDS")),
                     EOleException)
            << bad;
}

TEST(OdbcTranslation, ProvidersServed)
{
    for (const char *p : {"SQLOLEDB", "sqloledb", "SQLNCLI11", "MSOLEDBSQL", "MSDASQL", ""})
        EXPECT_TRUE(OdbcServesProvider(QString::fromUtf8(p))) << p;
    try {
        FindDbDriver(QStringLiteral("MSDAORA"));
        FAIL() << "an unknown provider was accepted";
    } catch (const EOleException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Provider cannot be found: MSDAORA"));
    }
}
