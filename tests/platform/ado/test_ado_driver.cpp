// The ADO classes over a driver registered through the registration hook
// (as the server stand-in registers itself): driver choice by provider,
// several results, counts before the first result set, messages and errors.
#include "orv_lib/platform/ado/adodb.h"

#include <gtest/gtest.h>

namespace test_ado_driver_cpp {

// One Script links a test to the driver. The factory and the connection write settings, batches
// and timeouts into it, and the test sets answer beforehand. It belongs to the fixture, so what
// was recorded can still be read after the connection has closed.
struct Script {
    TDbConnectSettings settings;
    QList<TDbBatch> batches;
    QList<int> timeouts;
    TDbBatchResult answer;
};

// Keeps a plain pointer to the fixture's Script and does not own it, so the Script must outlive
// every connection made from it.
class ScriptedConnection : public IDbConnection
{
public:
    explicit ScriptedConnection(Script *s) : s_(s) {}
    void SetCommandTimeout(int seconds) override { timeout_ = seconds; }
    void BeginTransaction() override { tx_ = true; }
    void Commit() override { tx_ = false; }
    void Rollback() override { tx_ = false; }
    bool InTransaction() const override { return tx_; }
    // Batch and timeout are appended together, so equal positions in the two lists describe one
    // execution. The text of the batch has no influence on the answer, which is returned as a copy
    // and stays the same for later executions until the test changes it.
    TDbBatchResult Execute(const TDbBatch &batch) override
    {
        s_->batches << batch;
        s_->timeouts << timeout_;
        return s_->answer;
    }
    QList<TDbMessage> ConnectMessages() const override { return {}; }
    QString DriverName() const override { return QStringLiteral("scripted"); }

private:
    Script *s_;
    // A recorded -1 would mean that a batch ran before any timeout was handed to the driver.
    int timeout_ = -1;
    bool tx_ = false;
};

// A result that carries a count and no row set, as a statement run for its effect gives.
TDbResult count(qint64 n)
{
    TDbResult r;
    r.rowsAffected = n;
    return r;
}

// Builds a one-column result with one row for each value: rows("A", {1, 2}) is two rows of column
// A. The count is left at its default.
TDbResult rows(const QString &column, const QVariantList &values)
{
    TDbResult r;
    r.hasRows = true;
    r.rowSet.columns << TDbColumn{column, TDbType::Integer, 4, 0, 0, true};
    for (const auto &v : values)
        r.rowSet.rows << QVariantList{v};
    return r;
}

// Severity decides between information and error, and the limit is strict: 10 still gives state
// 01000 with the last field false, 11 and above give 42000 with it true.
TDbMessage message(int number, int severity, const QString &text)
{
    return TDbMessage{number, severity > 10 ? QStringLiteral("42000") : QStringLiteral("01000"), severity, text,
                      severity > 10};
}

class ScriptedDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda captures this, so the registration must not outlast the fixture; TearDown
        // removes it. The name is registered without the ".1" that the connection string below
        // carries, so opening also depends on that suffix being dropped.
        RegisterDbDriver(QStringLiteral("OrvScripted"), [this](const TDbConnectSettings &s) {
            script.settings = s;
            return std::make_unique<ScriptedConnection>(&script);
        });
        connection.SetConnectionString(QStringLiteral("Provider=OrvScripted.1;Data Source=/tmp/db.file;Connect Timeout=4"));
        // Differs on purpose from the timeouts of the commands: the tests expect 77 or 30 at the
        // driver, which shows that a command's own timeout is used and not this 300.
        connection.SetCommandTimeout(300);
        connection.SetSessionBatch(QStringLiteral("set ansi_nulls off"));
        query.SetConnection(&connection);
    }
    void TearDown() override { UnregisterDbDriver(QStringLiteral("OrvScripted")); }

    // Declared before the connection and therefore destroyed after it, which keeps the pointer
    // held by ScriptedConnection valid to the end.
    Script script;
    TADOConnection connection;
    TADOQuery query;
};

} // namespace test_ado_driver_cpp

using test_ado_driver_cpp::ScriptedDriver;

TEST_F(ScriptedDriver, ChosenByProviderWithTheSettings)
{
    // The factory runs here, so script.settings has nothing to check before this call.
    connection.Open();
    EXPECT_EQ(connection.DriverName(), QStringLiteral("scripted"));
    EXPECT_EQ(script.settings.server, QStringLiteral("/tmp/db.file"));
    EXPECT_EQ(script.settings.connectTimeout, 4);
    EXPECT_EQ(script.settings.sessionBatch, QStringLiteral("set ansi_nulls off"));
    // The string can be set while the connection is closed, as SetUp does, but is refused while it
    // is open.
    EXPECT_THROW(connection.SetConnectionString(QStringLiteral("Provider=Other")), EADOError);
    connection.Close();
    // Without the registration the provider is unknown.
    UnregisterDbDriver(QStringLiteral("orvscripted"));
    // The name was removed in lower case although it was registered as OrvScripted, so this also
    // shows that driver names are matched without regard to case. TearDown later unregisters the
    // same name once more.
    EXPECT_THROW(connection.Open(), EOleException);
}

TEST_F(ScriptedDriver, CountsBeforeTheFirstResultSetArePassedOver)
{
    using namespace test_ado_driver_cpp;
    // Open goes on to set A. The first NextRecordset passes the count 5 and stops at B, the second
    // passes the count 1 and finds no further set.
    script.answer.results = {count(3), count(2), rows(QStringLiteral("A"), {1, 2}), count(5), rows(QStringLiteral("B"), {9}),
                             count(1)};
    query.SetSQLText(QStringLiteral("batch"));
    query.CommandTimeout = 77;
    query.Open();
    EXPECT_EQ(script.timeouts.last(), 77);
    EXPECT_EQ(query.RowsAffected(), 5);
    ASSERT_EQ(query.RecordCount(), 2);
    EXPECT_EQ(query.ResultColumns()[0].name, QStringLiteral("A"));
    EXPECT_EQ(query.Fields()[0]->FieldName(), QStringLiteral("A"));
    query.Next();
    // The field is found under "a" although the column is named A, and the value 2 comes from the
    // second row.
    EXPECT_EQ(query.FieldValue(QStringLiteral("a")), QVariant(2));
    query.Next();
    EXPECT_TRUE(query.Eof());

    qint64 affected = 0;
    ASSERT_TRUE(query.NextRecordset(affected));
    EXPECT_EQ(affected, 5);
    EXPECT_EQ(query.FieldValue(QStringLiteral("B")), QVariant(9));
    // The result is false because no row set is left, yet affected is still filled with the count
    // that was passed on the way.
    EXPECT_FALSE(query.NextRecordset(affected));
    EXPECT_EQ(affected, 1);

    // Executed for its effect, a batch reports the sum of its counts.
    query.Close();
    // The script answers with the same six results again: 3 + 2 + 5 + 1 = 11, and the two row sets
    // add nothing.
    EXPECT_EQ(query.ExecSQL(), 11);
    script.answer.results.clear();
    // With no results at all the answer is -1, which keeps "no count" apart from a count of 0.
    EXPECT_EQ(query.ExecSQL(), -1);
    // Open needs a row set. Its absence is reported as EADOError, while errors sent by the server
    // arrive as EOleException.
    EXPECT_THROW(query.Open(), EADOError);
}

TEST_F(ScriptedDriver, InformationIsKeptErrorsRaiseAsOneList)
{
    using namespace test_ado_driver_cpp;
    // Severities 0 and 10 are both information, so Open succeeds and the two messages are kept on
    // the connection.
    script.answer.results = {rows(QStringLiteral("A"), {1})};
    script.answer.messages = {message(0, 0, QStringLiteral("printed")),
                              message(5701, 10, QStringLiteral("Changed database context to 'X'."))};
    query.SetSQLText(QStringLiteral("select 1"));
    query.Open();
    EXPECT_EQ(connection.Errors().size(), 2);
    query.Close();

    // The answer still holds the row set from above. The errors of severity 14 and 16 outweigh it:
    // Open raises and the query stays inactive.
    script.answer.messages = {message(0, 0, QStringLiteral("printed")),
                              message(2627, 14, QStringLiteral("Violation of PRIMARY KEY constraint 'PK'.")),
                              message(3621, 16, QStringLiteral("The statement has been terminated."))};
    try {
        query.Open();
        FAIL() << "no error raised";
    } catch (const EOleException &e) {
        // Only the texts of the errors are joined, in their order and with a line break between
        // them; "printed" is left out. The code is that of the first error, Messages holds all
        // three entries and Errors() just the two errors.
        EXPECT_EQ(e.Message(), QStringLiteral("Violation of PRIMARY KEY constraint 'PK'.\r\nThe statement has been terminated."));
        EXPECT_EQ(e.ErrorCode, 2627);
        EXPECT_EQ(e.Messages.size(), 3);
        EXPECT_EQ(e.Errors().size(), 2);
    }
    EXPECT_FALSE(query.Active());
    // Three and not five: the two messages of the earlier batch are gone, and the information of
    // the failed batch is kept beside its errors.
    EXPECT_EQ(connection.Errors().size(), 3);
}

// A text of many markers: a name used again (in any case) binds the same
// parameter, and a new text keeps the values of the names that stay.
TEST_F(ScriptedDriver, ManyMarkersBindByName)
{
    TADOCommand cmd;
    cmd.SetConnection(&connection);
    QStringList markers;
    // Thirty markers over twenty names: from i = 20 on the names V0 to V9 come a second time. With
    // ":v3" added at the end the text has 31 markers.
    for (int i = 0; i < 30; ++i)
        markers << QStringLiteral(":V%1").arg(i % 20);
    cmd.SetCommandText(QStringLiteral("select ") + markers.join(u',') + QStringLiteral(", :v3"));
    ASSERT_EQ(cmd.Parameters().Count(), 20);
    for (int i = 0; i < 20; ++i)
        cmd.Parameters().ParamByName(QStringLiteral("v%1").arg(i)).Value = i * 10;
    cmd.Execute();
    const TDbBatch &b = script.batches.last();
    // The list has one parameter for each name, the batch one for each marker. Marker 25 is V5
    // again (25 % 20) and carries 50; marker 30 is ":v3" and carries 30.
    ASSERT_EQ(b.params.size(), 31);
    EXPECT_EQ(b.params[25].value, QVariant(50));
    EXPECT_EQ(b.params[30].value, QVariant(30));
    // Another text of many markers keeps the values of the names that stay
    // (in any case), with names past ASCII too.
    for (const QString &extra : {QString(), QStringLiteral(", :\u0416x, :\u0436X")}) {
        SCOPED_TRACE(extra.toStdString());
        QStringList again;
        // Even numbers are written with V and odd ones with v, so half of the names change their
        // case against the first text.
        for (int i = 0; i < 20; ++i)
            again << QStringLiteral(":%1%2").arg(QChar(i % 2 ? u'v' : u'V')).arg(i);
        cmd.SetCommandText(QStringLiteral("select ") + again.join(u',') + QStringLiteral(", :NEW, :v5") + extra);
        // Twenty old names and NEW make 21, as ":v5" repeats a name. The extra text adds one more
        // and not two, because its two markers differ only in the case of their letters.
        ASSERT_EQ(cmd.Parameters().Count(), extra.isEmpty() ? 21 : 22);
        EXPECT_EQ(cmd.Parameters().ParamByName(QStringLiteral("V5")).Value, QVariant(50));
        // The value came over from the parameter first written V5, but the name now has the
        // spelling of the new text. The order is that of first appearance, which puts NEW at
        // position 20.
        EXPECT_EQ(cmd.Parameters()[5].Name, QStringLiteral("v5"));
        EXPECT_EQ(cmd.Parameters()[20].Name, QStringLiteral("NEW"));
        EXPECT_FALSE(cmd.Parameters()[20].Value.isValid());
        for (int i = 0; i < 20; ++i)
            cmd.Parameters().ParamByName(QStringLiteral("v%1").arg(i)).Value = i * 10;
    }
    // Going down to three names, V19 and V0 keep their values. The 0 of V0 is a real value and
    // must not be confused with W, which has none.
    cmd.SetCommandText(QStringLiteral("select :V19, :W, :v0"));
    ASSERT_EQ(cmd.Parameters().Count(), 3);
    EXPECT_EQ(cmd.Parameters().ParamByName(QStringLiteral("V19")).Value, QVariant(190));
    EXPECT_FALSE(cmd.Parameters().ParamByName(QStringLiteral("W")).Value.isValid());
    EXPECT_EQ(cmd.Parameters().ParamByName(QStringLiteral("V0")).Value, QVariant(0));
}

// The text sent: each marker becomes "?" and "::" one colon, everything
// else (literals, bracketed names, comments, a lone colon) as it was.
TEST(ADOParseSQL, MarkersBecomeQuestionMarksAndTheRestStays)
{
    // In names, the expected names stand in marker order, joined by commas, and an empty text
    // means no marker. Doubled '' and ]] do not end a literal or a bracketed name, and an unclosed
    // literal or comment runs to the end of the text. A quoted name such as :"a b" is a marker,
    // but without its closing quote it stays plain text.
    struct Case {
        const char *sql, *sent, *names;
    } cases[] = {
        {":A", "?", "A"},
        {"x=:A", "x=?", "A"},
        {":A+:b_1 ", "?+? ", "A,b_1"},
        {"'it''s :X' :Y", "'it''s :X' ?", "Y"},
        {"[a]]:X] :Y", "[a]]:X] ?", "Y"},
        {"a - b / c :Y", "a - b / c ?", "Y"},
        {"a -- :X", "a -- :X", ""},
        {"/* :X */:Y/* :Z", "/* :X */?/* :Z", "Y"},
        {"'open :X", "'open :X", ""},
        {"a::b: :", "a:b: :", ""},
        {":\"a b\":\"c", "?:\"c", "a b"},
        {"x=:A 'q' -- c\n[b] /* d", "x=? 'q' -- c\n[b] /* d", "A"},
        {"'a:b' :B 'c'", "'a:b' ? 'c'", "B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        QStringList names;
        EXPECT_EQ(TParameters::ParseSQL(QString::fromLatin1(c.sql), names), QString::fromLatin1(c.sent));
        EXPECT_EQ(names.join(u','), QString::fromLatin1(c.names));
    }
}

TEST_F(ScriptedDriver, ParametersBindInMarkerOrder)
{
    using namespace test_ado_driver_cpp;
    TADOCommand cmd;
    cmd.SetConnection(&connection);
    // Four markers count here: A, B, A again and "G H", which make three parameters. Those inside
    // the literal, the brackets and the two comments do not.
    cmd.SetCommandText(QStringLiteral("exec p :A, :B output, ':C', [x:D], :A -- :E\n/* :F */ select a::b, :\"G H\""));
    ASSERT_EQ(cmd.Parameters().Count(), 3);
    cmd.Parameters().ParamByName(QStringLiteral("a")).Value = 1;
    cmd.Parameters().ParamByName(QStringLiteral("B")).Direction = TDbParamDirection::InputOutput;
    cmd.Parameters().ParamByName(QStringLiteral("B")).Value = 2;
    cmd.Parameters().ParamByName(QStringLiteral("g h")).Value = 3;
    // Values come back by marker position: 42 stands at index 1, the marker of B, and reaches the
    // list because B is InputOutput.
    script.answer.paramValues = {1, 42, 3, 1};
    cmd.Execute();
    const TDbBatch &b = script.batches.last();
    EXPECT_EQ(b.sql, QStringLiteral("exec p ?, ? output, ':C', [x:D], ? -- :E\n/* :F */ select a:b, ?"));
    ASSERT_EQ(b.params.size(), 4);
    EXPECT_EQ(b.params[0].value, QVariant(1));
    EXPECT_EQ(b.params[2].value, QVariant(1));
    // "G H" is the third parameter but the fourth marker, so its value is at index 3.
    EXPECT_EQ(b.params[3].value, QVariant(3));
    EXPECT_EQ(script.timeouts.last(), 30);
    EXPECT_EQ(cmd.Parameters().ParamByName(QStringLiteral("B")).Value, QVariant(42));
    EXPECT_THROW(cmd.Parameters().ParamByName(QStringLiteral("Z")), EADOError);

    // The markers were resolved when the text was set; a list the caller
    // rebuilds in another order still binds by name, a name gone binds
    // NULL, and without output parameters nothing comes back into the list.
    cmd.Parameters().Clear();
    // The list now has the order g h, a, and B is missing. The batch must still carry 10, no
    // value, 10, 30 for the markers A, B, A, "G H", and the sevens of the answer must not replace
    // the 10 of a.
    cmd.Parameters().AddParameter(QStringLiteral("g h"), TDbType::Integer, 30);
    cmd.Parameters().AddParameter(QStringLiteral("a"), TDbType::Integer, 10);
    script.answer.paramValues = {7, 7, 7, 7};
    cmd.Execute();
    // Guards the index size() - 2 further down.
    ASSERT_GE(script.batches.size(), 2);
    const TDbBatch &b2 = script.batches.last();
    ASSERT_EQ(b2.params.size(), 4);
    EXPECT_EQ(b2.params[0].value, QVariant(10));
    EXPECT_FALSE(b2.params[1].value.isValid());
    EXPECT_EQ(b2.params[2].value, QVariant(10));
    EXPECT_EQ(b2.params[3].value, QVariant(30));
    EXPECT_EQ(script.batches[script.batches.size() - 2].params[0].value, QVariant(1)); // the one before stays
    EXPECT_EQ(cmd.Parameters().ParamByName(QStringLiteral("a")).Value, QVariant(10));
    cmd.Parameters().ParamByName(QStringLiteral("a")).Value = 1;

    // A new text keeps the values of the names that stay.
    cmd.SetCommandText(QStringLiteral("select :A, :Z"));
    ASSERT_EQ(cmd.Parameters().Count(), 2);
    EXPECT_EQ(cmd.Parameters().ParamByName(QStringLiteral("A")).Value, QVariant(1));
    // Without ParamCheck the text goes as it is, parameters in list order.
    cmd.SetParamCheck(false);
    cmd.SetCommandText(QStringLiteral("select ?, ':A'"));
    cmd.Parameters().Clear();
    cmd.Parameters().AddParameter(QStringLiteral("x"), TDbType::Integer, 5);
    script.answer.paramValues.clear();
    cmd.Execute();
    EXPECT_EQ(script.batches.last().sql, QStringLiteral("select ?, ':A'"));
    ASSERT_EQ(script.batches.last().params.size(), 1);
    EXPECT_EQ(script.batches.last().params[0].type, TDbType::Integer);
}
