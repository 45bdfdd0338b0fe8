// The ODBC plumbing (parameters, types both ways, diagnostics, transactions,
// the session batch) through unixODBC with the SQLite ODBC driver on a
// temporary database file.  The driver library is named in the connection
// string, so nothing has to be registered on the machine.
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/ado/odbcdriver.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_odbc_sqlite_cpp {

QString sqliteDriver()
{
    for (const char *p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                          "/usr/lib/odbc/libsqlite3odbc.so"})
        if (QFileInfo::exists(QString::fromLatin1(p)))
            return QString::fromLatin1(p);
    return QString();
}

class SqliteOdbc : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver = sqliteDriver();
        if (driver.isEmpty())
            GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";
        ASSERT_TRUE(dir.isValid());
        connection.SetConnectionString(QStringLiteral("Provider=MSDASQL;Driver=%1;Database=%2")
                                           .arg(driver, dir.filePath(QStringLiteral("t.db"))));
    }
    QString driver;
    QTemporaryDir dir;
    TADOConnection connection;
};

} // namespace test_odbc_sqlite_cpp

using test_odbc_sqlite_cpp::SqliteOdbc;

TEST_F(SqliteOdbc, ParametersAndTypesBothWays)
{
    connection.Open();
    EXPECT_EQ(connection.DriverName(), QStringLiteral("odbc"));
    connection.Execute(QStringLiteral("create table t(id integer, big bigint, name varchar(40), price numeric(10,2),"
                                      " f float, d datetime, b blob, flag bit)"));
    TADOCommand insert;
    insert.SetConnection(&connection);
    insert.SetCommandText(QStringLiteral("insert into t values (:ID, :BIG, :NAME, :PRICE, :F, :D, :B, :FLAG)"));
    ASSERT_EQ(insert.Parameters().Count(), 8);
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 14, 15, 997), Qt::UTC);
    const QByteArray bytes("\x00\x01\xff\x00", 4);
    const QString name = QString::fromUtf8("Иванов 'О\"Брайен'");
    insert.Parameters().ParamByName(QStringLiteral("ID")).Value = 7;
    insert.Parameters().ParamByName(QStringLiteral("big")).Value = qlonglong(1) << 40;
    insert.Parameters().ParamByName(QStringLiteral("NAME")).Value = name;
    auto &price = insert.Parameters().ParamByName(QStringLiteral("PRICE"));
    price.DataType = TDbType::Numeric;
    price.Value = 12.34;
    insert.Parameters().ParamByName(QStringLiteral("F")).Value = QVariant(); // NULL, no type
    insert.Parameters().ParamByName(QStringLiteral("D")).Value = when;
    insert.Parameters().ParamByName(QStringLiteral("B")).Value = bytes;
    insert.Parameters().ParamByName(QStringLiteral("FLAG")).Value = true;
    EXPECT_EQ(insert.Execute(), 1);

    TADOQuery q;
    q.SetConnection(&connection);
    // The same parameter twice, and a colon inside a literal that is no
    // parameter.
    q.SetSQLText(QStringLiteral("select id, big, name, price, f, d, b, flag, ':X' as lit from t where id = :ID and :ID > 0"));
    ASSERT_EQ(q.Parameters().Count(), 1);
    EXPECT_EQ(q.StatementText(), QStringLiteral("select id, big, name, price, f, d, b, flag, ':X' as lit from t where id = ? and ? > 0\r\n"));
    q.Parameters()[0].Value = 7;
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    const QList<TDbColumn> columns = q.ResultColumns();
    const TDbType expected[] = {TDbType::Integer, TDbType::BigInt, TDbType::VarChar, TDbType::Float,
                                TDbType::Float, TDbType::DateTime, TDbType::Binary, TDbType::Boolean};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(columns[i].type, expected[i]) << qPrintable(columns[i].name);
    EXPECT_EQ(columns[2].size, 40);
    EXPECT_EQ(q.FieldByName(QStringLiteral("name"))->DataType(), ftString);
    EXPECT_EQ(q.FieldByName(QStringLiteral("name"))->Size(), 40);
    EXPECT_EQ(q.FieldValue(QStringLiteral("ID")), QVariant(7));
    EXPECT_EQ(q.FieldValue(QStringLiteral("big")), QVariant(qlonglong(1) << 40));
    EXPECT_EQ(q.FieldValue(QStringLiteral("name")), QVariant(name));
    EXPECT_DOUBLE_EQ(q.FieldValue(QStringLiteral("price")).toDouble(), 12.34);
    EXPECT_TRUE(q.FieldValue(QStringLiteral("f")).isNull());
    EXPECT_EQ(DateTimeToQDateTime(q.FieldByName(QStringLiteral("d"))->AsDateTime()),
              QDateTime(when.date(), when.time()));
    EXPECT_EQ(q.FieldValue(QStringLiteral("b")).toByteArray(), bytes);
    EXPECT_EQ(q.FieldValue(QStringLiteral("flag")), QVariant(true));
    EXPECT_EQ(q.FieldValue(QStringLiteral("lit")), QVariant(QStringLiteral(":X")));
    EXPECT_THROW(q.FieldValue(QStringLiteral("nosuch")), EDatabaseError);

    // Long text comes in pieces.
    const QString longText = QString(20000, QChar(0x0416));
    TADOCommand update;
    update.SetConnection(&connection);
    update.SetCommandText(QStringLiteral("update t set name = :N"));
    update.Parameters()[0].Value = longText;
    EXPECT_EQ(update.Execute(), 1);
    q.Close();
    q.SetSQLText(QStringLiteral("select name from t"));
    q.Open();
    EXPECT_EQ(q.Fields()[0]->Value().toString(), longText);
}

TEST_F(SqliteOdbc, ServerErrorsRaiseWithNumberAndText)
{
    TADOQuery q;
    q.SetConnection(&connection);
    q.SetSQLText(QStringLiteral("select * from nosuch"));
    try {
        q.Open(); // opens the connection on the way
        FAIL() << "no error raised";
    } catch (const EOleException &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("no such table: nosuch"))) << qPrintable(e.Message());
        EXPECT_EQ(e.ErrorCode, 1);
        ASSERT_FALSE(e.Errors().isEmpty());
        EXPECT_EQ(e.Errors().first().state, QStringLiteral("HY000"));
    }
    EXPECT_FALSE(q.Active());
    ASSERT_FALSE(connection.Errors().isEmpty());
    EXPECT_TRUE(connection.Errors().first().isError);

    connection.Execute(QStringLiteral("create table k(id integer primary key)"));
    connection.Execute(QStringLiteral("insert into k values (1)"));
    try {
        connection.Execute(QStringLiteral("insert into k values (1)"));
        FAIL() << "no error raised";
    } catch (const EOleException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("UNIQUE"))) << qPrintable(e.Message());
    }
    // A statement that touches no row counts 0, a query text that returns
    // no rows is refused by Open.
    EXPECT_EQ(connection.Execute(QStringLiteral("update k set id = 5 where id = 99")), 0);
    q.SetSQLText(QStringLiteral("delete from k where id = 99"));
    EXPECT_THROW(q.Open(), EADOError);
}

TEST_F(SqliteOdbc, TransactionsCommitAndRollBack)
{
    connection.Execute(QStringLiteral("create table t(id integer)"));
    EXPECT_FALSE(connection.InTransaction());
    EXPECT_EQ(connection.BeginTrans(), 1);
    EXPECT_TRUE(connection.InTransaction());
    EXPECT_THROW(connection.BeginTrans(), EOleException);
    connection.Execute(QStringLiteral("insert into t values (1)"));
    connection.RollbackTrans();
    EXPECT_FALSE(connection.InTransaction());
    connection.BeginTrans();
    connection.Execute(QStringLiteral("insert into t values (2)"));
    connection.CommitTrans();
    EXPECT_THROW(connection.CommitTrans(), EOleException);

    TADOQuery q;
    q.SetConnection(&connection);
    q.SetSQLText(QStringLiteral("select id from t"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Fields()[0]->Value(), QVariant(2));
}

TEST_F(SqliteOdbc, SessionBatchGoesFirstOnEveryConnection)
{
    connection.SetSessionBatch(QStringLiteral("create temp table session_mark(x integer)"));
    TADOQuery q;
    q.SetConnection(&connection);
    q.SetSQLText(QStringLiteral("select count(*) from session_mark"));
    for (int round = 0; round < 2; ++round) { // a reconnect gets it again
        connection.Open();
        q.Open();
        EXPECT_EQ(q.Fields()[0]->Value(), QVariant(0));
        q.Close();
        connection.Close();
    }
    // A failing session batch leaves the connection closed.
    connection.SetSessionBatch(QStringLiteral("select * from nosuch"));
    try {
        connection.Open();
        FAIL() << "no error raised";
    } catch (const EOleException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("no such table"))) << qPrintable(e.Message());
    }
    EXPECT_FALSE(connection.Connected());
}
