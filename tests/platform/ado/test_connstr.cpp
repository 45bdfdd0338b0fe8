/*
 * Checks how OLE DB connection strings are split into named values and written back, how single
 * values are quoted, and how connect settings are read from such a string. Names are matched
 * without regard to case, and malformed input raises EOleException. The tests share no state and
 * need no server, so they can run in any order.
 */
#include "orv_lib/platform/ado/connstr.h"
#include "orv_lib/platform/ado/dbdriver.h"

#include <gtest/gtest.h>

TEST(OleDbConnectionString, ParsesTheKernelsForm)
{
    const auto s = TOleDbConnectionString::Parse(QStringLiteral(
        "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=\"a;b\"\"c\";Data Source=srv\\inst;"
        ";Initial Catalog=CLINIC;Workstation ID=WS1;Application Name=VX_setup;Auto Translate=False"));
    EXPECT_EQ(s.Value(QStringLiteral("provider")), QStringLiteral("SQLOLEDB.1"));
    EXPECT_EQ(s.Value(QStringLiteral("PASSWORD")), QStringLiteral("a;b\"c"));
    EXPECT_EQ(s.Value(QStringLiteral("Data Source")), QStringLiteral("srv\\inst"));
    EXPECT_EQ(s.Value(QStringLiteral("Initial Catalog")), QStringLiteral("CLINIC"));
    EXPECT_EQ(s.Value(QStringLiteral("Auto Translate")), QStringLiteral("False"));
    // Nine pairs: the empty one between the two semicolons after the data source does not become
    // an item.
    EXPECT_EQ(s.Items().size(), 9);
}

TEST(OleDbConnectionString, QuotingAndOddForms)
{
    auto s = TOleDbConnectionString::Parse(
        QStringLiteral("  a == b = 1 ; Pwd = ' x''y ' ; empty= ;A == B=2;last=\"q\"  "));
    EXPECT_EQ(s.Value(QStringLiteral("a = b")), QStringLiteral("2")); // later pair wins, "==" is "="
    // Single quotes keep the blanks inside them, and a doubled quote stands for one: ' x''y ' is
    // read with both blanks and a single apostrophe.
    EXPECT_EQ(s.Value(QStringLiteral("pwd")), QStringLiteral(" x'y "));
    // A name with nothing after "=" is present with an empty value, so Has tells it from a missing
    // name where Value alone might not.
    EXPECT_TRUE(s.Has(QStringLiteral("EMPTY")));
    EXPECT_EQ(s.Value(QStringLiteral("empty")), QString());
    EXPECT_EQ(s.Value(QStringLiteral("last")), QStringLiteral("q"));
    // Written back and read again, every value survives.
    s.SetValue(QStringLiteral("Password"), QStringLiteral(" a;\"b' "));
    // These values break if written bare: a leading "=" would merge with the separator into "==",
    // and white space at either end would be trimmed on reading.
    s.SetValue(QStringLiteral("Equals"), QStringLiteral("=x"));
    s.SetValue(QStringLiteral("Trail"), QStringLiteral("x\r\n\f"));
    s.SetValue(QStringLiteral("Lead"), QStringLiteral("\vx"));
    const auto again = TOleDbConnectionString::Parse(s.ToString());
    for (const auto &item : s.Items())
        EXPECT_EQ(again.Value(item.first), item.second) << qPrintable(item.first);

    // In order: a quote never closed, text after the closing quote, a part without "=", and a pair
    // without a name.
    for (const char *bad : {"Password=\"abc", "Password='a'b;", "novalue;x=1", "=1"})
        EXPECT_THROW(TOleDbConnectionString::Parse(QString::fromUtf8(bad)), EOleException) << bad;
}

TEST(OleDbConnectionString, ValueQuoting)
{
    // The two forms need quoting for different values. OLE DB wraps in double quotes and doubles
    // those inside; of the equals signs here only the leading one calls for it. ODBC wraps in
    // braces, also for an "=" in the middle, and doubles only the closing brace: br}ace{ becomes
    // {br}}ace{}. An empty value stays bare in both.
    struct Case {
        const char *value, *oledb, *odbc;
    } cases[] = {
        {"plain", "plain", "plain"},
        {"a;b", "\"a;b\"", "{a;b}"},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\""},
        {" lead", "\" lead\"", "{ lead}"},
        {"br}ace{", "br}ace{", "{br}}ace{}"},
        {"a=b", "a=b", "{a=b}"},
        {"=x", "\"=x\"", "{=x}"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QuoteOleDbValue(QString::fromUtf8(c.value)), QString::fromUtf8(c.oledb)) << c.value;
        EXPECT_EQ(QuoteOdbcValue(QString::fromUtf8(c.value)), QString::fromUtf8(c.odbc)) << c.value;
    }
}

TEST(ConnectSettings, ReadsNamesSynonymsAndTimeouts)
{
    // The last two arguments are the defaults for the connect and command timeouts: the 7 in the
    // string replaces 15, while 300 stays.
    auto s = TDbConnectSettings::FromConnectionString(
        QStringLiteral("Provider=SQLNCLI11;Server=tcp:db1,1444;Database=X;UID=u;PWD=p;Trusted_Connection=yes;"
                       "WSID=w;APP=a;Application Intent=READONLY;Connect Timeout=7"),
        15, 300);
    EXPECT_EQ(s.provider, QStringLiteral("SQLNCLI11"));
    EXPECT_EQ(s.server, QStringLiteral("tcp:db1,1444"));
    EXPECT_EQ(s.database, QStringLiteral("X"));
    EXPECT_EQ(s.userId, QStringLiteral("u"));
    EXPECT_EQ(s.password, QStringLiteral("p"));
    EXPECT_TRUE(s.integratedSecurity);
    EXPECT_EQ(s.workstation, QStringLiteral("w"));
    EXPECT_EQ(s.applicationName, QStringLiteral("a"));
    EXPECT_TRUE(s.readOnlyIntent);
    EXPECT_EQ(s.connectTimeout, 7);
    EXPECT_EQ(s.commandTimeout, 300);

    // The version suffix of the provider is dropped, SSPI counts as yes, and without a timeout in
    // the string the default 15 holds.
    s = TDbConnectSettings::FromConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI"), 15, 30);
    EXPECT_EQ(s.provider, QStringLiteral("SQLOLEDB"));
    EXPECT_TRUE(s.integratedSecurity);
    EXPECT_FALSE(s.readOnlyIntent);
    EXPECT_EQ(s.connectTimeout, 15);

    // A timeout that is not a number is an error and does not fall back to the default.
    EXPECT_THROW(TDbConnectSettings::FromConnectionString(QStringLiteral("Connect Timeout=soon"), 15, 30), EOleException);
}
