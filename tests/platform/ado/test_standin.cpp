// The ADO layer over the server stand-in (provider "Standin"): tables made
// and read back as data sets, parameters, several result sets, errors,
// transactions, the session batch and injected errors.
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace test_standin_cpp {

// Four statements, one per line. The journal test counts them (four options plus one select make
// five entries) and the 'x' + null check needs the last one, so a change here changes those
// expectations too.
const QString kSessionBatch = QStringLiteral("set quoted_identifier off\nset ansi_nulls off\nset ansi_warnings off\n"
                                             "set concat_null_yields_null off");

// Each test gets its own fixture, hence an empty in-memory database registered under the name
// "adotest". The connection finds it by that name alone; the db pointer lets a test reach the
// server side directly, for the journal, the trace and injected errors.
class Standin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The database must be registered before a connection opens, because opening with an
        // unknown memory name raises. Nothing is opened here: the first Execute or Open of a test
        // does that, and sends the session batch then.
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(QStringLiteral("adotest"), db);
        connection.SetConnectionString(QStringLiteral("Provider=Standin;Data Source=memory:adotest;Initial Catalog=X"));
        connection.SetSessionBatch(kSessionBatch);
        query.SetConnection(&connection);
    }
    void TearDown() override
    {
        // Teardown runs from the user inwards: the query lets go of its rows, then the connection
        // closes, and only then does the name disappear.
        query.Close();
        connection.Close();
        UnregisterStandinDatabase(QStringLiteral("adotest"));
    }

    // Sends exactly three batches, one create and two inserts, and the trace test counts on that
    // number. Row 1 has a value in every column; row 2 has only NAME, so that each nullable column
    // is also read back as NULL.
    void makePeople()
    {
        connection.Execute(QStringLiteral(
            "create table PEOPLE(ID int identity(1,1) not null primary key, NAME varchar(30) not null, "
            "WNAME nvarchar(20) null, BORN datetime null, WEIGHT float null, PAY money null, "
            "ACTIVE bit null, SHARE decimal(10,2) null, NOTE text null)"));
        TADOCommand insert;
        insert.SetConnection(&connection);
        insert.SetCommandText(QStringLiteral("insert into PEOPLE(NAME, WNAME, BORN, WEIGHT, PAY, ACTIVE, SHARE, NOTE) "
                                             "values (:NAME, :WNAME, :BORN, :WEIGHT, :PAY, :ACTIVE, :SHARE, :NOTE)"));
        // The birth time is given in UTC, which has no daylight-saving gaps, so 02:30 exists on
        // that date whatever the zone of the machine. PAY uses all four decimals that money holds.
        const QList<QVariantList> rows = {
            {QString::fromUtf8("Пётр Ёлкин"), QString::fromUtf8("Ж"), QDateTime(QDate(1980, 3, 30), QTime(2, 30), Qt::UTC),
             72.5, 1234.5678, true, 0.25, QStringLiteral("long note")},
            {QStringLiteral("Ivanov"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        };
        const char *names[] = {"NAME", "WNAME", "BORN", "WEIGHT", "PAY", "ACTIVE", "SHARE", "NOTE"};
        for (const QVariantList &row : rows) {
            // One command serves both rows, so all eight parameters are assigned on each pass; the
            // empty QVariants of the second row replace the first row's values with NULL.
            for (int i = 0; i < 8; ++i)
                insert.Parameters().ParamByName(QString::fromLatin1(names[i])).Value = row[i];
            EXPECT_EQ(insert.Execute(), 1);
        }
    }

    std::shared_ptr<TSqlServerStandin> db;
    TADOConnection connection;
    TADOQuery query;
};

// Counts with a query of its own, so the fixture's query keeps its text, rows and position. A
// table that does not exist raises EOleException from Open, which the rollback test uses to show
// that a table is gone.
int countOf(TADOConnection &c, const QString &table)
{
    TADOQuery q;
    q.SetConnection(&c);
    q.SetSQLText(QStringLiteral("select count(*) as N from ") + table);
    q.Open();
    return q.FieldByName(QStringLiteral("N"))->AsInteger();
}

} // namespace test_standin_cpp

using test_standin_cpp::Standin;

TEST_F(Standin, TableMadeFilledWithParametersAndReadBackAsDataSet)
{
    makePeople();
    EXPECT_EQ(connection.DriverName(), QStringLiteral("standin"));
    query.SetSQLText(QStringLiteral("select * from PEOPLE order by ID"));
    query.Open();
    ASSERT_EQ(query.RecordCount(), 2);
    struct Expected {
        const char *name;
        TFieldType type;
        int size;
        bool required;
    };
    // Size depends on the type: characters for the strings, the scale for ftBCD (2 from
    // decimal(10,2)), and 0 for the others. Only NAME is required: ID is also "not null", but as
    // an identity column it gets its value from the server, so the client need not supply one.
    const Expected expected[] = {
        {"ID", ftAutoInc, 0, false},      {"NAME", ftString, 30, true}, {"WNAME", ftWideString, 20, false},
        {"BORN", ftDateTime, 0, false},   {"WEIGHT", ftFloat, 0, false}, {"PAY", ftCurrency, 0, false},
        {"ACTIVE", ftBoolean, 0, false},  {"SHARE", ftBCD, 2, false},   {"NOTE", ftMemo, 0, false},
    };
    // An assertion that ends the test, since the loop below indexes both the fields and the
    // expected table up to 8.
    ASSERT_EQ(query.FieldCount(), 9);
    for (int i = 0; i < 9; ++i) {
        const TField *f = query.Fields()[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(f->FieldName(), QString::fromLatin1(expected[i].name));
        EXPECT_EQ(f->DataType(), expected[i].type);
        EXPECT_EQ(f->Size(), expected[i].size);
        EXPECT_EQ(f->Required(), expected[i].required);
    }
    EXPECT_TRUE(query.FieldByName(QStringLiteral("ID"))->ReadOnly());
    // Item 7 is SHARE, counted from 0. The 10 of decimal(10,2) goes into Precision, while the 2
    // was checked above as Size.
    EXPECT_EQ(query.FieldDefs().Items(7).Precision, 10);

    query.First();
    EXPECT_EQ(query.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    EXPECT_EQ(query.FieldByName(QStringLiteral("NAME"))->AsString(), QString::fromUtf8("Пётр Ёлкин"));
    EXPECT_EQ(query.FieldByName(QStringLiteral("WNAME"))->AsString(), QString::fromUtf8("Ж"));
    // The expected time is built without the UTC mark the inserted one had: the date and clock
    // reading must survive the round trip, with no shift between zones.
    EXPECT_EQ(DateTimeToQDateTime(query.FieldByName(QStringLiteral("BORN"))->AsDateTime()),
              QDateTime(QDate(1980, 3, 30), QTime(2, 30)));
    EXPECT_DOUBLE_EQ(query.FieldByName(QStringLiteral("WEIGHT"))->AsFloat(), 72.5);
    // The amount passes through the server's money type, so it is compared within a tolerance and
    // not as an identical double.
    EXPECT_NEAR(query.FieldByName(QStringLiteral("PAY"))->AsFloat(), 1234.5678, 1e-9);
    EXPECT_TRUE(query.FieldByName(QStringLiteral("ACTIVE"))->AsBoolean());
    EXPECT_DOUBLE_EQ(query.FieldByName(QStringLiteral("SHARE"))->AsFloat(), 0.25);
    EXPECT_EQ(query.FieldByName(QStringLiteral("NOTE"))->AsString(), QStringLiteral("long note"));
    query.Next();
    EXPECT_EQ(query.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Ivanov"));
    // IsNull is checked and not the text, because a NULL field also reads as an empty string
    // through AsString.
    for (const char *name : {"WNAME", "BORN", "WEIGHT", "PAY", "ACTIVE", "SHARE", "NOTE"})
        EXPECT_TRUE(query.FieldByName(QString::fromLatin1(name))->IsNull()) << name;
    // Next on the last row moves past the end, so the Locate below has to bring the cursor back
    // from there.
    query.Next();
    EXPECT_TRUE(query.Eof());

    // The rows are a data set's: Locate works on them.
    EXPECT_TRUE(query.Locate(QStringLiteral("NAME"), QString::fromUtf8("пётр ёлкин"), loCaseInsensitive));
    // Record numbers count from 1, so the match is the first row.
    EXPECT_EQ(query.RecNo(), 1);

    // The server compares Cyrillic text ignoring case; a parameter finds the row.
    query.SetSQLText(QStringLiteral("select ID, 'x' + null as GLUED from PEOPLE where NAME = :N"));
    // Unlike Locate, which was told to ignore case on the client, this comparison is made by the
    // server under its own rules. The name is sent in capitals although it was stored in mixed
    // case.
    query.Parameters().ParamByName(QStringLiteral("N")).Value = QString::fromUtf8("ПЁТР ЁЛКИН");
    query.Open();
    ASSERT_EQ(query.RecordCount(), 1);
    EXPECT_EQ(query.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    // The session batch switched CONCAT_NULL_YIELDS_NULL off.
    EXPECT_EQ(query.FieldByName(QStringLiteral("GLUED"))->AsString(), QStringLiteral("x"));
}

TEST_F(Standin, AnXmlValueReachesTheClientAsUnicodeText)
{
    query.SetSQLText(QStringLiteral("select cast(N'<a>\u0416</a>' as xml) as X"));
    query.Open();
    const TField *f = query.FieldByName(QStringLiteral("X"));
    EXPECT_EQ(f->DataType(), ftWideMemo);
    EXPECT_EQ(f->AsString(), QString::fromUtf8("<a>Ж</a>"));
}

TEST_F(Standin, RepeatedColumnNamesGetSuffixesIgnoringCase)
{
    // Plain names, a name that a suffix would make, and Cyrillic ones.
    query.SetSQLText(QString::fromUtf8("select 1 as A, 2 as a, 3 as A_1, 4 as [Ёж], 5 as [ёж], 6 as B"));
    query.Open();
    // The first use of a name keeps it. "a" meets "A" and becomes "a_1"; the given "A_1" then
    // meets that made name and becomes "A_1_1". So a new name is checked against the names already
    // handed out, suffixes included, and Cyrillic letters are matched ignoring case as well.
    const QStringList expected = {QStringLiteral("A"),        QStringLiteral("a_1"),
                                  QStringLiteral("A_1_1"),    QString::fromUtf8("Ёж"),
                                  QString::fromUtf8("ёж_1"), QStringLiteral("B")};
    ASSERT_EQ(query.FieldCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(query.Fields()[i]->FieldName(), expected[i]);
        // Every column selects its own position, so the value shows that renaming did not swap or
        // shift columns.
        EXPECT_EQ(query.Fields()[i]->AsInteger(), i + 1);
    }
    // Distinct plain names stay as given.
    query.SetSQLText(QStringLiteral("select 1 as Id, 'x' as Name, null as Note"));
    query.Open();
    ASSERT_EQ(query.FieldCount(), 3);
    EXPECT_EQ(query.Fields()[0]->FieldName(), QStringLiteral("Id"));
    EXPECT_EQ(query.Fields()[1]->FieldName(), QStringLiteral("Name"));
    EXPECT_EQ(query.Fields()[1]->AsString(), QStringLiteral("x"));
    EXPECT_TRUE(query.Fields()[2]->AsString().isEmpty());
    // Longer lists: distinct names as given, one repeated ignoring case
    // suffixed, a distinct one of the same length, first and last letters
    // as others (CX3 beside C13), an unnamed column numbered.
    const struct {
        // "last" is what follows the final value in the select list, and "named" is the field name
        // expected for it. The empty entry leaves that column without a name.
        const char *last, *named;
    } longer[] = {{"as Tail", "Tail"}, {"as c3", "c3_1"}, {"as cx3", "cx3"}, {"", "COLUMN%1"}};
    // Both a middling and a long list are tried, so the naming rules must hold whatever the number
    // of columns.
    for (const int count : {20, 70}) {
        for (const auto &l : longer) {
            // Only "COLUMN%1" has a place to fill: with 20 named columns before it, the unnamed
            // one is the 21st and becomes COLUMN21. The other names come back from arg unchanged.
            const QString named = QString::fromLatin1(l.named).arg(count + 1);
            SCOPED_TRACE(qPrintable(QStringLiteral("%1 columns, %2").arg(count).arg(named)));
            QStringList columns;
            // One arg call fills both marks, so column i holds the value i under the name Ci: "3
            // as C3" is at index 3.
            for (int i = 0; i < count; ++i)
                columns << QStringLiteral("%1 as C%1").arg(i);
            columns << QStringLiteral("%1 ").arg(count) + QLatin1String(l.last);
            query.SetSQLText(QStringLiteral("select ") + columns.join(u','));
            query.Open();
            ASSERT_EQ(query.FieldCount(), count + 1);
            // When the last column is "c3", it is the later one that gets the suffix; the earlier
            // C3 keeps its name.
            EXPECT_EQ(query.Fields()[3]->FieldName(), QStringLiteral("C3"));
            EXPECT_EQ(query.Fields()[count]->FieldName(), named);
            EXPECT_EQ(query.Fields()[count]->AsInteger(), count);
        }
    }
}

TEST_F(Standin, CountsBeforeResultSetsArePassedOverAndNextRecordsetMovesOn)
{
    connection.Execute(QStringLiteral("create table T(A int not null)"));
    // Traced through: two inserts of one row each, then the rows 1 and 2. The update makes them 11
    // and 12 (two rows), the delete takes 12 (one row), and the last select sees one row with the
    // maximum 11.
    query.SetSQLText(QStringLiteral("insert T values(1) insert T values(2) select A from T order by A "
                                    "update T set A = A + 10 delete T where A = 12 select count(*), max(A) from T"));
    query.Open();
    // The counts of the statements before the first result set are added up: 1 + 1.
    EXPECT_EQ(query.RowsAffected(), 2);
    ASSERT_EQ(query.RecordCount(), 2);
    query.Last();
    EXPECT_EQ(query.Fields()[0]->AsInteger(), 2);
    // Starts at 0 so that the -1 seen at the end must have been written by NextRecordset.
    qint64 affected = 0;
    ASSERT_TRUE(query.NextRecordset(affected));
    // Again a sum, this time of the statements between the two result sets: 2 updated and 1
    // deleted.
    EXPECT_EQ(affected, 3);
    ASSERT_EQ(query.FieldCount(), 2);
    // Unnamed columns are numbered.
    EXPECT_EQ(query.Fields()[0]->FieldName(), QStringLiteral("COLUMN1"));
    EXPECT_EQ(query.Fields()[0]->AsInteger(), 1);
    EXPECT_EQ(query.FieldByName(QStringLiteral("COLUMN2"))->AsInteger(), 11);
    // With no further result set the call returns false and reports -1, which cannot be confused
    // with a count of zero rows.
    EXPECT_FALSE(query.NextRecordset(affected));
    EXPECT_EQ(affected, -1);

    // A text with no result set: Open refuses it, ExecSQL counts.
    query.SetSQLText(QStringLiteral("update T set A = 0"));
    // This is the ADO layer's own exception type, not the EOleException that carries server
    // errors. One row is left in T, so ExecSQL reports 1 whether or not the refused Open had
    // already run the update.
    EXPECT_THROW(query.Open(), EADOError);
    EXPECT_EQ(query.ExecSQL(), 1);
}

TEST_F(Standin, ServerErrorsJoinIntoOneOleException)
{
    connection.Execute(QStringLiteral("create table K(ID int not null primary key)"));
    connection.Execute(QStringLiteral("print 'hello'"));
    // A PRINT arrives in the same list as errors but is marked as no error and has the state
    // 01000, so Execute does not raise.
    ASSERT_EQ(connection.Errors().size(), 1);
    EXPECT_FALSE(connection.Errors()[0].isError);
    EXPECT_EQ(connection.Errors()[0].state, QStringLiteral("01000"));
    EXPECT_EQ(connection.Errors()[0].text, QStringLiteral("hello"));

    // Four statements with different fates: a message, a good insert, a duplicate key and an
    // unknown table. The duplicate ends only its own statement, so the batch goes on to the select
    // and a second error is collected.
    query.SetSQLText(QStringLiteral("print 'before' insert K values(1) insert K values(1) select * from nosuch"));
    try {
        query.Open();
        FAIL() << "no error raised";
    } catch (const EOleException &e) {
        const QList<TDbMessage> errors = e.Errors();
        ASSERT_EQ(errors.size(), 2);
        // ErrorCode is the native number of the first error, here the duplicate key; the second,
        // 208 for the unknown object, is found only in the list.
        EXPECT_EQ(e.ErrorCode, 2627);
        EXPECT_EQ(errors[0].state, QStringLiteral("23000"));
        EXPECT_EQ(errors[1].nativeError, 208);
        EXPECT_EQ(errors[1].state, QStringLiteral("42S02"));
        // SQL Server uses severities up to 10 for information, so a real error must lie above
        // that.
        EXPECT_GT(errors[1].severity, 10);
        EXPECT_EQ(e.Message(), errors[0].text + QStringLiteral("\r\n") + errors[1].text);
        EXPECT_TRUE(errors[1].text.contains(QStringLiteral("nosuch"))) << qPrintable(errors[1].text);
        EXPECT_EQ(e.Messages.size(), 3); // the PRINT is kept, not raised
    }
    // Although Open got far enough for the batch to run, the query must not stay open after
    // raising.
    EXPECT_FALSE(query.Active());
    // The statement before the errors took effect.
    EXPECT_EQ(test_standin_cpp::countOf(connection, QStringLiteral("K")), 1);
}

TEST_F(Standin, TransactionsRollBackAndFollowTheTranCount)
{
    connection.Execute(QStringLiteral("create table T(A int null)"));
    EXPECT_FALSE(connection.InTransaction());
    // The returned value is the nesting level, 1 for an outermost transaction.
    EXPECT_EQ(connection.BeginTrans(), 1);
    EXPECT_TRUE(connection.InTransaction());
    // Transactions do not nest through BeginTrans. The refused call leaves the first transaction
    // open, as the rollback below still has work to undo.
    EXPECT_THROW(connection.BeginTrans(), EOleException);
    // Table creation is part of the transaction like the inserts, so the rollback must remove U
    // itself and not just its row.
    connection.Execute(QStringLiteral("insert T values(1) create table U(B int null) insert U values(2)"));
    connection.RollbackTrans();
    EXPECT_FALSE(connection.InTransaction());
    EXPECT_EQ(test_standin_cpp::countOf(connection, QStringLiteral("T")), 0);
    EXPECT_THROW(test_standin_cpp::countOf(connection, QStringLiteral("U")), EOleException);
    // The rollback has already ended the transaction, so there is nothing to commit and the call
    // raises.
    EXPECT_THROW(connection.CommitTrans(), EOleException);

    // A batch that begins a transaction itself shows in InTransaction.
    connection.Execute(QStringLiteral("begin tran insert T values(3)"));
    // BeginTrans was not called this time, so the answer has to come from the server's transaction
    // count and not from a flag in the client. CommitTrans accepts such a transaction too.
    EXPECT_TRUE(connection.InTransaction());
    connection.CommitTrans();
    EXPECT_FALSE(connection.InTransaction());
    EXPECT_EQ(test_standin_cpp::countOf(connection, QStringLiteral("T")), 1);
}

TEST_F(Standin, SessionBatchRunsFirstOnEveryConnection)
{
    // The second round shows that the batch belongs to each opening and not to the first use of
    // the object: after Close, a new Open sends it again.
    for (int round = 0; round < 2; ++round) {
        db->ClearJournal();
        connection.Open();
        connection.Execute(QStringLiteral("select 1"));
        const QList<TSqlJournalEntry> j = db->Journal();
        // The journal has one entry per statement, not per batch: four options from the session
        // batch and the select make 5.
        ASSERT_EQ(j.size(), 5);
        EXPECT_EQ(j[0].Statement, QStringLiteral("set quoted_identifier off"));
        EXPECT_EQ(j[3].Statement, QStringLiteral("set concat_null_yields_null off"));
        EXPECT_EQ(j[4].Statement, QStringLiteral("select 1"));
        connection.Close();
    }
    // A session batch the server refuses leaves the connection closed.
    connection.SetSessionBatch(QStringLiteral("set nosuchoption on"));
    try {
        connection.Open();
        FAIL() << "no error raised";
    } catch (const EOleException &e) {
        // The message names the data source as written in the connection string, so a refused
        // option can be told from an error in a later statement.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The session options of server \"memory:adotest\" failed:")))
            << qPrintable(e.Message());
    }
    EXPECT_FALSE(connection.Connected());
}

TEST_F(Standin, InjectedErrorsRaiseByNativeNumber)
{
    connection.Execute(QStringLiteral("create table T(A int null) insert T values(1)"));
    // The error waits for an update, so the statements sent before it are not touched. 1205 is SQL
    // Server's deadlock number, and its SQL state is 40001.
    db->InjectError(1205, 1, QStringLiteral("update"));
    TADOCommand cmd;
    cmd.SetConnection(&connection);
    cmd.SetCommandText(QStringLiteral("update T set A = :V"));
    // The parameter list was built from the command text when it was set, so :V is already there
    // at index 0.
    cmd.Parameters()[0].Value = 5;
    try {
        cmd.Execute();
        FAIL() << "no error raised";
    } catch (const EOleException &e) {
        EXPECT_EQ(e.ErrorCode, 1205);
        ASSERT_EQ(e.Errors().size(), 1);
        EXPECT_EQ(e.Errors()[0].state, QStringLiteral("40001"));
    }
    // The same command succeeds when sent again, so the injected error neither closed the
    // connection nor spoiled the command or its parameter.
    EXPECT_EQ(cmd.Execute(), 1); // once only
}

// Each batch the connections send is traced with its parameters' values
// and its outcome; sent again as traced on a new database, the batches that
// succeeded make the same rows.
TEST_F(Standin, EveryBatchSentIsTracedWithItsParametersAndOutcome)
{
    struct Traced
    {
        int spid;
        QString batch;
        QList<TSqlParam> params;
        bool ok;
    };
    QList<Traced> traced;
    // The trace gets a whole batch per call, unlike the journal, which splits it into statements.
    // That is why the first entry below equals the complete session batch.
    db->SetBatchTrace([&traced](int spid, const QString &batch, const QList<TSqlParam> &params, bool ok) {
        traced.append({spid, batch, params, ok});
    });
    // Reopening with the trace in place makes the session batch the first thing recorded.
    connection.Close();
    connection.Open();
    ASSERT_FALSE(traced.isEmpty());
    EXPECT_EQ(traced[0].batch, test_standin_cpp::kSessionBatch);
    // Drops the session batch so that the indexes below start at makePeople.
    traced.clear();
    makePeople();
    connection.BeginTrans();
    connection.Execute(QStringLiteral("delete PEOPLE where NAME = 'Ivanov'"));
    connection.CommitTrans();
    EXPECT_THROW(connection.Execute(QStringLiteral("insert PEOPLE(NAME) values(null)")), EOleException);
    // The seven are the create table, two inserts, begin, delete, commit and the failing insert,
    // at indexes 0 to 6.
    ASSERT_EQ(traced.size(), 7);
    EXPECT_TRUE(traced[1].batch.startsWith(QStringLiteral("insert into PEOPLE"))) << traced[1].batch.toStdString();
    ASSERT_EQ(traced[1].params.size(), 8);
    EXPECT_EQ(traced[1].params[0].Value.toString(), QString::fromUtf8("Пётр Ёлкин"));
    // NAME is "not null", so the insert fails on the server, yet it is traced as well, with ok
    // false.
    EXPECT_FALSE(traced[6].ok);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(traced[i].ok) << traced[i].batch.toStdString();

    auto again = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    // One session replays everything, because the begin and the commit were traced as batches of
    // their own and must meet in the same session.
    auto s = again->Connect();
    for (const Traced &t : traced)
        if (t.ok)
            s->Execute(t.batch, t.params);
    const TSqlResult rows = s->Execute(QStringLiteral("select NAME, PAY from PEOPLE")).ResultSets().last();
    // Ivanov was deleted and the failed insert is left out of the replay, so one row remains.
    ASSERT_EQ(rows.Rows.size(), 1);
    EXPECT_EQ(rows.Rows[0][0].toString(), QString::fromUtf8("Пётр Ёлкин"));
    db->SetBatchTrace({});
}

TEST(StandinDataSource, FilesAreSharedUnknownMemoryNamesRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("base.db"));
    auto a = StandinForDataSource(file);
    auto b = StandinForDataSource(dir.path() + QStringLiteral("/./base.db"));
    EXPECT_EQ(a.get(), b.get());

    TADOConnection c1, c2;
    for (TADOConnection *c : {&c1, &c2})
        c->SetConnectionString(QStringLiteral("Provider=Standin;Data Source=") + file);
    c1.Execute(QStringLiteral("create table F(A int null) insert F values(7)"));
    // The table was made through c1 and is read through c2, so both connections reach one
    // database.
    EXPECT_EQ(test_standin_cpp::countOf(c2, QStringLiteral("F")), 1);

    TADOConnection none;
    // A file name may be new, but a "memory:" name must have been registered; otherwise Open
    // raises and quotes the name.
    none.SetConnectionString(QStringLiteral("Provider=Standin;Data Source=memory:nosuch"));
    try {
        none.Open();
        FAIL() << "no error raised";
    } catch (const EOleException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("memory:nosuch"))) << qPrintable(e.Message());
    }
}

TEST(StandinDataSource, ColumnsToFieldDefinitions)
{
    struct Case {
        TDbType type;
        qint64 size;
        bool identity;
        TFieldType field;
        int fieldSize;
    };
    // A size of 0 marks text or binary without a fixed limit, which becomes a memo or blob. A GUID
    // takes 16 bytes on the server but 38 characters as a string: 36 for digits and hyphens plus
    // two braces.
    const Case cases[] = {
        {TDbType::VarChar, 0, false, ftMemo, 0},     {TDbType::WVarChar, 0, false, ftWideMemo, 0},
        {TDbType::Char, 10, false, ftFixedChar, 10}, {TDbType::TinyInt, 1, false, ftWord, 0},
        {TDbType::Integer, 4, true, ftAutoInc, 0},   {TDbType::BigInt, 8, false, ftLargeint, 0},
        {TDbType::VarBinary, 16, false, ftVarBytes, 16}, {TDbType::LongBinary, 0, false, ftBlob, 0},
        {TDbType::Guid, 16, false, ftString, 38},    {TDbType::Date, 3, false, ftDate, 0},
    };
    for (const Case &c : cases) {
        TDbColumn column;
        column.name = QStringLiteral("C");
        column.type = c.type;
        column.size = c.size;
        // Every column is made "not null", so Required depends on identity alone: true, except for
        // the column whose value the server generates.
        column.nullable = false;
        column.autoIncrement = c.identity;
        TFieldDef d;
        ColumnToFieldDef(column, true, d);
        SCOPED_TRACE(qPrintable(DbTypeName(c.type)));
        EXPECT_EQ(d.DataType, c.field);
        EXPECT_EQ(d.Size, c.fieldSize);
        EXPECT_EQ(d.Required, !c.identity);
    }
    TDbColumn numeric;
    numeric.type = TDbType::Numeric;
    TFieldDef d;
    // With false as the second argument a numeric column becomes ftFloat, whereas the decimal
    // column of PEOPLE reached the query as ftBCD.
    ColumnToFieldDef(numeric, false, d);
    EXPECT_EQ(d.DataType, ftFloat);
}

TEST_F(Standin, EveryServerTypeReachesTheClientAsItsDriverType)
{
    // Type names in either letter case, each with the driver type and size
    // (characters for text, bytes for binary) its column is described with.
    struct Case {
        const char *decl;
        TDbType type;
        qint64 size;
    };
    // Several server types share one driver type, such as real and float or the three datetime
    // kinds. Size is filled in only where a length is part of the type: sysname counts 128
    // characters, timestamp 8 bytes, and the rest report 0.
    const Case cases[] = {
        {"int", TDbType::Integer, 0},          {"BIGINT", TDbType::BigInt, 0},
        {"smallint", TDbType::SmallInt, 0},    {"tinyint", TDbType::TinyInt, 0},
        {"Bit", TDbType::Boolean, 0},          {"real", TDbType::Float, 0},
        {"float", TDbType::Float, 0},          {"money", TDbType::Currency, 0},
        {"smallmoney", TDbType::Currency, 0},  {"decimal(10,2)", TDbType::Numeric, 0},
        {"numeric(5,1)", TDbType::Numeric, 0}, {"varchar(7)", TDbType::VarChar, 7},
        {"NVARCHAR(9)", TDbType::WVarChar, 9}, {"sysname", TDbType::WVarChar, 128},
        {"char(3)", TDbType::Char, 3},         {"nchar(4)", TDbType::WChar, 4},
        {"text", TDbType::Text, 0},            {"ntext", TDbType::WText, 0},
        {"xml", TDbType::WText, 0},            {"datetime", TDbType::DateTime, 0},
        {"smalldatetime", TDbType::DateTime, 0}, {"datetime2", TDbType::DateTime, 0},
        {"date", TDbType::Date, 0},
        {"binary(2)", TDbType::Binary, 2},     {"varbinary(5)", TDbType::VarBinary, 5},
        {"image", TDbType::LongBinary, 0},     {"uniqueidentifier", TDbType::Guid, 0},
        {"timestamp", TDbType::Binary, 8},
    };
    QStringList columns;
    // The columns are named by their index, so the position in the result matches the position in
    // the table of cases.
    for (size_t i = 0; i < std::size(cases); ++i)
        columns << QStringLiteral("C%1 %2 null").arg(i).arg(QString::fromLatin1(cases[i].decl));
    connection.Execute(QStringLiteral("create table TYPES(%1)").arg(columns.join(QStringLiteral(", "))));
    query.SetSQLText(QStringLiteral("select * from TYPES"));
    // The table has no rows; the column descriptions must come with an empty result as well.
    query.Open();
    const QList<TDbColumn> got = query.ResultColumns();
    ASSERT_EQ(got.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].decl);
        EXPECT_EQ(DbTypeName(got[qsizetype(i)].type), DbTypeName(cases[i].type));
        EXPECT_EQ(got[qsizetype(i)].size, cases[i].size);
    }
}

namespace test_standin_cpp {

TEST_F(Standin, AConnectionListsTheDataSetsBoundToIt)
{
    // The fixture's SetUp bound the query, so it is in the list before this test adds anything.
    EXPECT_EQ(connection.DataSets(), QList<TCustomADODataSet *>{&query});
    auto second = std::make_unique<TADODataSet>();
    second->SetConnection(&connection);
    EXPECT_EQ(connection.DataSetCount(), 2);
    TADOConnection other;
    // Binding to another connection also takes the data set off the old one's list, so it is never
    // listed twice.
    second->SetConnection(&other);
    EXPECT_EQ(connection.DataSets(), QList<TCustomADODataSet *>{&query});
    EXPECT_EQ(other.DataSets(), QList<TCustomADODataSet *>{second.get()});
    // A destroyed data set removes itself, so the connection keeps no pointer to it.
    second.reset();
    EXPECT_TRUE(other.DataSets().isEmpty());
    {
        auto gone = std::make_unique<TADOConnection>();
        TADODataSet orphan;
        orphan.SetConnection(gone.get());
        // The opposite order: the connection goes first, and the data set that outlives it must
        // find its pointer cleared.
        gone.reset();
        EXPECT_EQ(orphan.Connection(), nullptr);
    }
}

TEST_F(Standin, AServerCursorReadsItsRowsInPacketsAsTheCursorMovesOn)
{
    // The IDs run from 1 to 10000 without gaps and are read in order, so each row's ID equals its
    // record number and a wrong position shows at once.
    connection.Execute(QStringLiteral("create table MANY(ID int not null primary key)\n"
                                      "declare @i int set @i = 1\n"
                                      "while @i <= 10000 begin insert MANY values(@i) set @i = @i + 1 end"));
    query.CursorLocation = clUseServer;
    query.CacheSize = 100;
    query.SetSQLText(QStringLiteral("select ID from MANY order by ID"));
    query.Open();
    EXPECT_EQ(query.RecordCount(), 100);
    // Row 100 is the last one fetched. Standing on it neither reads more nor sets Eof, although
    // the count known so far ends here.
    query.SetRecNo(100);
    EXPECT_EQ(query.FieldValue(QStringLiteral("ID")).toInt(), 100);
    EXPECT_EQ(query.RecordCount(), 100);
    EXPECT_FALSE(query.Eof());
    query.Next(); // past the packet: the next one comes in
    EXPECT_EQ(query.RecordCount(), 200);
    EXPECT_EQ(query.FieldValue(QStringLiteral("ID")).toInt(), 101);
    // From row 101, 250 steps lead to row 351. Packets hold 100 rows, so four of them, 400 rows,
    // must have come in.
    EXPECT_EQ(query.MoveBy(250), 250); // whole packets, as many as needed
    EXPECT_EQ(query.RecordCount(), 400);
    EXPECT_EQ(query.FieldValue(QStringLiteral("ID")).toInt(), 351);
    ASSERT_TRUE(query.Locate(QStringLiteral("ID"), 9000, {}));
    // The match is at 9000, but after Locate the count is the full 10000: the search brings in all
    // the rows and not just those up to the match.
    EXPECT_EQ(query.RecordCount(), 10000);
    query.Last();
    EXPECT_EQ(query.FieldValue(QStringLiteral("ID")).toInt(), 10000);
    query.Next();
    EXPECT_TRUE(query.Eof());

    // Reading to the end by Next sees every row once.
    query.Close();
    query.Open();
    int n = 0;
    qint64 sum = 0;
    for (; !query.Eof(); query.Next()) {
        ++n;
        sum += query.FieldValue(QStringLiteral("ID")).toInt();
    }
    // The count and the sum together would reveal a row skipped or repeated where two packets
    // meet.
    EXPECT_EQ(n, 10000);
    EXPECT_EQ(sum, 10000LL * 10001 / 2);

    // A client cursor (or no packet size) reads everything at open.
    query.Close();
    // Changed while the query is closed, so that the next Open reads by the new setting.
    query.CursorLocation = clUseClient;
    query.Open();
    EXPECT_EQ(query.RecordCount(), 10000);
}

} // namespace test_standin_cpp
