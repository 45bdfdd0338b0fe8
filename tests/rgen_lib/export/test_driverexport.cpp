/*
 * Exports through formats that carry a connection string into an in-memory SQL Server database,
 * then queries that database to see which tables, columns and rows arrived. SetUp registers the
 * database under the name that the connection string "standin" refers to, which is how the
 * exporters reach it, while rows() opens a connection of its own to the same database. formats()
 * writes an ini file with the single format "drv", and the tests hand its path and that name to
 * ExportWithFormatsFile.
 */
#include "orv_lib/rgen_lib/export/driverexport.h"

#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/rgen_lib/export/adoexport.h"

#include "tests/rgen_lib/export/export_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_driverexport_cpp {

class DriverExport : public ::testing::Test
{
protected:
    // Runs before each test, so a test starts with a newly opened database and finds no tables of
    // an earlier one.
    void SetUp() override
    {
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(QStringLiteral("exporttest"), db);
    }
    // The registration is by name and outlives the fixture object, so it has to be withdrawn
    // before the next SetUp uses the same name.
    void TearDown() override { UnregisterStandinDatabase(QStringLiteral("exporttest")); }

    // A formats file with the format "drv" of that type and connection.
    QString formats(int type, const QString &connection)
    {
        // The counter gives f1.ini, f2.ini and so on, so one test can use several formats. The
        // file is closed when f goes out of scope, before the caller gets to use the path.
        const QString ini = dir.filePath(QStringLiteral("f%1.ini").arg(++files));
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        f.write("[ADOExport1]\r\nCaption=drv\r\nDefaultExt=*.txt\r\nExporterType=" + ExporterTypeName(type).toLatin1() +
                "\r\nConnectionString=" + connection.toLatin1() + "\r\n");
        return ini;
    }
    QList<QStringList> rows(const QString &sql)
    {
        // Only the first result set is read; without one, value(0) yields an empty set and the
        // list stays empty. A null becomes "NULL", which keeps it apart from an empty string.
        auto s = db->Connect();
        const auto sets = s->Execute(sql).ResultSets();
        QList<QStringList> out;
        for (const QVariantList &r : sets.value(0).Rows) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << (v.isValid() ? v.toString() : QStringLiteral("NULL"));
            out << cells;
        }
        return out;
    }
    // Field names that need care: one with a space, one with a closing bracket, and two that share
    // their first eight characters, "ORGANISA". The second record has nulls in the text and the
    // number. The cursor is left on the first record.
    std::unique_ptr<TClientDataSet> awkwardNames()
    {
        auto ds = std::make_unique<TClientDataSet>();
        ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        ds->FieldDefs().Add(QStringLiteral("FULL NAME"), ftString, 30);
        ds->FieldDefs().Add(QStringLiteral("a]b"), ftFloat);
        ds->FieldDefs().Add(QStringLiteral("FLAG"), ftBoolean);
        ds->FieldDefs().Add(QStringLiteral("ORGANISATION_NAME"), ftString, 20);
        ds->FieldDefs().Add(QStringLiteral("ORGANISATION_CODE"), ftString, 20);
        ds->CreateDataSet();
        ds->AppendRecord({1, QString::fromUtf8("O'Brien; Иванов"), 2.5, true, QStringLiteral("n1"),
                          QStringLiteral("c1")});
        ds->AppendRecord({2, QVariant(), QVariant(), false, QStringLiteral("n2"), QStringLiteral("c2")});
        ds->First();
        return ds;
    }

    QTemporaryDir dir;
    std::shared_ptr<TSqlServerStandin> db;
    int files = 0;
};

// The part after "memory:" must equal the name registered in SetUp.
const char *const standin = "Provider=Standin;Data Source=memory:exporttest;Application Name=%FileName%";

TEST_F(DriverExport, RowsArriveWithQuotedNames)
{
    auto ds = awkwardNames();
    const QString ini = formats(etSQL, QString::fromLatin1(standin));
    // The table is named after the file without its extension. Within brackets a "]" is doubled,
    // so the query below asks for [Out [x]] t], and for the field a]b as [a]]b].
    const QString file = dir.filePath(QStringLiteral("Out [x] t.txt"));
    // Twice: the second export replaces the table.
    for (int i = 0; i < 2; ++i)
        ExportWithFormatsFile(ini, ds.get(), QStringLiteral("drv"), file, nullptr, false);
    EXPECT_EQ(rows(QStringLiteral("select ID, [FULL NAME], [a]]b], FLAG from [Out [x]] t] order by ID")),
              (QList<QStringList>{{"1", QString::fromUtf8("O'Brien; Иванов"), "2.5", "true"},
                                  {"2", "NULL", "NULL", "false"}}));
    EXPECT_FALSE(QFile::exists(file)); // the driver writes, not the exporter
}

TEST_F(DriverExport, DBaseDriverUsesShortNamesAndVisibleFields)
{
    auto ds = awkwardNames();
    ds->FieldByName(QStringLiteral("a]b"))->SetVisible(false);
    ExportWithFormatsFile(formats(etDBase, QString::fromLatin1(standin)), ds.get(), QStringLiteral("drv"),
                          dir.filePath(QStringLiteral("orgs")), nullptr, true);
    // The dBase format shortens long names to ten characters: both names are cut to "ORGANISA" and
    // told apart by 01 and 02, in field order.
    EXPECT_EQ(rows(QStringLiteral("select ORGANISA01, ORGANISA02 from orgs order by ID")),
              (QList<QStringList>{{"n1", "c1"}, {"n2", "c2"}}));
    // Six fields less the hidden one.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from syscolumns where id = object_id('orgs')")),
              (QList<QStringList>{{"5"}}));
    // The text exporter names its table after the file with "#txt".
    ExportWithFormatsFile(formats(etText, QString::fromLatin1(standin)), ds.get(), QStringLiteral("drv"),
                          dir.filePath(QStringLiteral("plain.csv")), nullptr, false);
    EXPECT_EQ(rows(QStringLiteral("select count(*) from [plain#txt]")), (QList<QStringList>{{"2"}}));
}

TEST_F(DriverExport, RefusedProvidersAndFailingCreate)
{
    auto ds = awkwardNames();
    struct Case { const char *connection; const char *named; };
    // "named" is what the message must mention. For the MSDASQL bridge that is the ODBC driver in
    // braces and not the provider.
    const Case cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%FilePath%;Extended Properties=\"text;HDR=Yes\"",
         "Microsoft.Jet.OLEDB.4.0"},
        {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=%FileName%;Extended Properties=\"Excel 12.0\"",
         "Microsoft.ACE.OLEDB.12.0"},
        {"Provider=MSDASQL;Driver={Microsoft dBase Driver (*.dbf)};DefaultDir=%FilePath%",
         "Microsoft dBase Driver (*.dbf)"},
    };
    for (const Case &c : cases) {
        try {
            ExportWithFormatsFile(formats(etText, QString::fromLatin1(c.connection)), ds.get(),
                                  QStringLiteral("drv"), dir.filePath(QStringLiteral("r.txt")), nullptr, false);
            // FAIL returns from the test and throws nothing by default, so the handler below does
            // not catch it.
            FAIL() << "no exception for " << c.connection;
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.named))) << e.Message().toStdString();
        }
    }
    // The ini files f1.ini to f3.ini lie in the same folder, but none of their names contains
    // "r.".
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("r.")), QStringList());

    // A create statement the server refuses: its message and the statement.
    db->Connect()->Execute(QStringLiteral("create view busy as select 1 as x"));
    // Views and tables share one set of names, so the view makes "create table busy" fail.
    try {
        ExportWithFormatsFile(formats(etSQL, QString::fromLatin1(standin)), ds.get(), QStringLiteral("drv"),
                              dir.filePath(QStringLiteral("busy.txt")), nullptr, false);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\r\nQuery text: create table busy ("))) <<
            e.Message().toStdString();
    }
}

} // namespace test_driverexport_cpp
