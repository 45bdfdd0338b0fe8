// Connecting to SQL Server through the FreeTDS driver: servers that refuse
// or never answer, and, when ORV_TEST_MSSQL holds an OLE DB connection
// string, a real server.
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/ado/odbcdriver.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace test_odbc_server_cpp {

// A listener that takes connections into its backlog and never answers.
struct SilentServer {
    int fd = -1;
    int port = 0;
    SilentServer()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 || ::listen(fd, 8) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~SilentServer()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A free port: bound, then released, so that nobody listens there.
int closedPort()
{
    SilentServer s;
    return s.port;
}

void expectConnectFails(const QString &server, int timeout)
{
    TADOConnection c;
    c.SetConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=x;"
                                         "Data Source=%1;;Initial Catalog=DB;Connect Timeout=%2")
                              .arg(server)
                              .arg(timeout));
    QElapsedTimer timer;
    timer.start();
    try {
        c.Open();
        FAIL() << "connected to " << qPrintable(server);
    } catch (const EOleException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"%1\"").arg(server))) << qPrintable(e.Message());
        EXPECT_FALSE(e.Errors().isEmpty());
    }
    // Within the time-out, with room for a slow machine.
    EXPECT_LT(timer.elapsed(), qint64(timeout) * 1000 + 5000);
    EXPECT_FALSE(c.Connected());
}

} // namespace test_odbc_server_cpp

TEST(OdbcServer, RefusedConnectNamesTheServer)
{
    const int port = test_odbc_server_cpp::closedPort();
    ASSERT_GT(port, 0);
    test_odbc_server_cpp::expectConnectFails(QStringLiteral("127.0.0.1,%1").arg(port), 5);
}

TEST(OdbcServer, SilentServerFailsWithinItsTimeout)
{
    test_odbc_server_cpp::SilentServer server;
    ASSERT_GT(server.port, 0);
    test_odbc_server_cpp::expectConnectFails(QStringLiteral("127.0.0.1,%1").arg(server.port), 2);
}

// A real server: ORV_TEST_MSSQL is an OLE DB connection string such as
// "Provider=SQLOLEDB.1;Data Source=host,1433;Initial Catalog=tempdb;User ID=sa;Password=...".
TEST(OdbcServer, RealServer)
{
    const QString cs = qEnvironmentVariable("ORV_TEST_MSSQL");
    if (cs.isEmpty())
        GTEST_SKIP() << "ORV_TEST_MSSQL is not set";
    TADOConnection c;
    c.SetConnectionString(cs);
    c.SetSessionBatch(QStringLiteral("set quoted_identifier off\r\nset ansi_nulls off\r\nset ansi_warnings off\r\n"
                                     "set ansi_padding off\r\nset concat_null_yields_null off\r\nset language us_english"));
    c.Open();
    TADOQuery q;
    q.SetConnection(&c);
    // The session options are in force: NULL = NULL is true without ANSI_NULLS.
    q.SetSQLText(QStringLiteral("select case when null = null then 1 else 0 end as A, 'x' + null as B"));
    q.Open();
    EXPECT_EQ(q.FieldValue(QStringLiteral("A")), QVariant(1));
    EXPECT_EQ(q.FieldValue(QStringLiteral("B")), QVariant(QStringLiteral("x")));
    q.Close();

    // Several results, counts before the first result set, information kept.
    q.SetSQLText(QStringLiteral(
        "create table #t(id int primary key, name varchar(40), n nvarchar(10), d datetime, m money, g uniqueidentifier)\r\n"
        "insert #t values (1, :NAME, N'Ж', :D, 12.3456, newid())\r\n"
        "print 'hello'\r\n"
        "select id, name, n, d, m, g from #t where id = :ID\r\n"
        "update #t set id = id\r\n"
        "select count(*) as c from #t"));
    const QDateTime when(QDate(2023, 5, 6), QTime(7, 8, 9, 997), Qt::UTC);
    q.Parameters().ParamByName(QStringLiteral("NAME")).Value = QString::fromUtf8("Пётр");
    q.Parameters().ParamByName(QStringLiteral("D")).Value = when;
    q.Parameters().ParamByName(QStringLiteral("ID")).Value = 1;
    q.Open();
    EXPECT_EQ(q.RowsAffected(), 1);
    EXPECT_EQ(q.FieldValue(QStringLiteral("name")), QVariant(QString::fromUtf8("Пётр")));
    EXPECT_EQ(q.FieldValue(QStringLiteral("n")), QVariant(QString::fromUtf8("Ж")));
    EXPECT_EQ(DateTimeToQDateTime(q.FieldByName(QStringLiteral("d"))->AsDateTime()),
              QDateTime(when.date(), when.time()));
    EXPECT_DOUBLE_EQ(q.FieldValue(QStringLiteral("m")).toDouble(), 12.3456);
    EXPECT_EQ(q.ResultColumns()[4].type, TDbType::Currency);
    EXPECT_TRUE(q.FieldValue(QStringLiteral("g")).toString().startsWith(QLatin1Char('{')));
    bool printed = false;
    for (const auto &m : c.Errors())
        printed = printed || (m.text == QStringLiteral("hello") && !m.isError);
    EXPECT_TRUE(printed);
    qint64 affected = 0;
    ASSERT_TRUE(q.NextRecordset(affected));
    EXPECT_EQ(affected, 1);
    EXPECT_EQ(q.FieldValue(QStringLiteral("c")), QVariant(1));
    q.Close();

    // Output parameters.
    TADOCommand cmd;
    cmd.SetConnection(&c);
    cmd.SetCommandText(QStringLiteral("exec sp_executesql N'set @r = @a * 2', N'@a int, @r int output', :A, :R output"));
    cmd.Parameters().ParamByName(QStringLiteral("A")).Value = 21;
    cmd.Parameters().ParamByName(QStringLiteral("R")).DataType = TDbType::Integer;
    cmd.Parameters().ParamByName(QStringLiteral("R")).Direction = TDbParamDirection::Output;
    cmd.Execute();
    EXPECT_EQ(cmd.Parameters().ParamByName(QStringLiteral("R")).Value, QVariant(42));

    // Errors raise as one list; severity 10 does not raise.
    EXPECT_NO_THROW(c.Execute(QStringLiteral("raiserror('just saying', 10, 1)")));
    try {
        c.Execute(QStringLiteral("raiserror('first', 16, 1)\r\nraiserror('second', 16, 2)"));
        FAIL() << "no error raised";
    } catch (const EOleException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("first\r\nsecond"));
        EXPECT_EQ(e.ErrorCode, 50000);
    }

    // Transactions.
    c.Execute(QStringLiteral("create table #tx(id int)"));
    c.BeginTrans();
    c.Execute(QStringLiteral("insert #tx values (1)"));
    c.RollbackTrans();
    q.SetSQLText(QStringLiteral("select count(*) from #tx"));
    q.Open();
    EXPECT_EQ(q.Fields()[0]->Value(), QVariant(0));
}
