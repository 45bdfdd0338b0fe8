// Trace rows of KRN_SYS_TRACE_LOG written by the saves of traced tables.
#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/dbkernel/cache/tracerows.h"

#include "tests/dbkernel/cachelog_fixture.h"

namespace test_tracerows_cpp {

// Runs saves through a cache over traced tables and reads back what they left in
// KRN_SYS_TRACE_LOG. Each test fills the metadata and a cache, changes a record, then compares the
// trace rows with the table itself.
class Trace : public cachelog_fixture::SaveDb
{
protected:
    void SetUp() override
    {
        SaveDb::SetUp();
        clientsSchema(true);
        access.UserID = 7;
        // No wait between attempts, so the test that makes trace statements fail runs without
        // delay. The setting lives outside the fixture, which is why TearDown has to put 1000 back
        // for the tests that follow.
        TraceRetryPauseMs() = 0;
    }
    void TearDown() override
    {
        TraceRetryPauseMs() = 1000;
        SaveDb::TearDown();
    }
    // Filled by position in traceRows(), the strings first and the two numbers last, which is not
    // the order of the select. The strings share one type, so swapping two of them here would
    // still compile and mix up the values.
    struct Row {
        QString table, action, log, logData, guid;
        int recId = 0, user = 0;
    };
    QList<Row> traceRows()
    {
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL("select TABLE_NAME, REC_ID, EXTERNAL_USER_ID, ACTION, LOG, LOG_DATA, KRN_GUID from KRN_SYS_TRACE_LOG");
        q.Open();
        QList<Row> r;
        for (; !q.Eof(); q.Next())
            r << Row{q.FieldByName("TABLE_NAME")->AsString(), q.FieldByName("ACTION")->AsString(),
                     q.FieldByName("LOG")->AsString(),        q.FieldByName("LOG_DATA")->AsString(),
                     q.FieldByName("KRN_GUID")->AsString(),   q.FieldByName("REC_ID")->AsInteger(),
                     q.FieldByName("EXTERNAL_USER_ID")->AsInteger()};
        return r;
    }
    // Gives the KRN_GUID the table holds at the moment of the call. For a row about to be deleted
    // it must be called before the deletion, as the select finds nothing afterwards.
    QString guidOf(const QString &table, const QString &where)
    {
        return value(QStringLiteral("select KRN_GUID from %1 where %2").arg(table, where)).toString();
    }
    // Dropping empty parts keeps a line break at the end of the log from counting as one more
    // line, so sizes and indexes refer to real lines.
    static QStringList lines(const QString &log) { return log.split("\r\n", Qt::SkipEmptyParts); }
};

TEST_F(Trace, ModificationGivesHeaderAndOldNewLinesOfTheChangedColumnsOnly)
{
    access.LoadMetadata();
    cache = tableCache("CLIENTS");
    ASSERT_TRUE(locate(cache, 1));
    const QString guid = guidOf("CLIENTS", "CLIENTS_ID = 1");
    ASSERT_FALSE(guid.isEmpty());
    cache->Edit();
    cache->FieldByName("NAME")->SetAsString("Anna");
    cache->Post();
    const QList<Row> rows = traceRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].table, "CLIENTS");
    EXPECT_EQ(rows[0].recId, 1);
    // The 7 is access.UserID from SetUp; it also shows in the log text as ExternalUserID.
    EXPECT_EQ(rows[0].user, 7);
    EXPECT_EQ(rows[0].action, "U");
    EXPECT_EQ(rows[0].guid, guid);
    const QStringList l = lines(rows[0].log);
    // Five header lines; the stamped KRN_MODIFY_DATE is no value line.
    ASSERT_EQ(l.size(), 7) << rows[0].log.toStdString();
    EXPECT_TRUE(l[0].startsWith("UserID="));
    EXPECT_EQ(l[1], "ExternalUserID=7");
    EXPECT_TRUE(l[2].startsWith("HostName="));
    EXPECT_TRUE(l[3].startsWith("DateTime="));
    EXPECT_EQ(l[4], "Action=UPDATE");
    EXPECT_EQ(l[5], "NAME_OLD=Ann");
    EXPECT_EQ(l[6], "NAME_NEW=Anna");
    // LOG_DATA is checked in both directions: enciphering LOG gives it, and deciphering it gives
    // LOG back.
    EXPECT_EQ(rows[0].logData, EncipherTraceText(rows[0].log));
    EXPECT_EQ(DecryptStrFromHex(rows[0].logData), rows[0].log);
}

TEST_F(Trace, InsertionSkipsEmptyColumnsAndDeletionKeepsTheDeletedRowsGuid)
{
    access.LoadMetadata();
    cache = tableCache("CLIENTS");
    cache->Append();
    cache->FieldByName("CLIENTS_ID")->SetAsInteger(3);
    // Only the key is set, so NAME is empty and must get no line in the log.
    cache->Post();
    ASSERT_TRUE(locate(cache, 2));
    const QString guid = guidOf("CLIENTS", "CLIENTS_ID = 2");
    cache->Delete();
    const QList<Row> rows = traceRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].action, "I");
    // mid(4) leaves out the user, host and time lines and starts at the action. The whole rest is
    // compared, so a line for an empty column would fail here; ACTIVE appears though the test
    // never sets it.
    EXPECT_EQ(lines(rows[0].log).mid(4), QStringList({"Action=INSERT", "CLIENTS_ID=3", "ACTIVE=False"}));
    EXPECT_EQ(rows[0].guid, guidOf("CLIENTS", "CLIENTS_ID = 3"));
    EXPECT_EQ(rows[1].action, "D");
    EXPECT_EQ(rows[1].recId, 2);
    EXPECT_EQ(rows[1].guid, guid);
    EXPECT_TRUE(lines(rows[1].log).contains("NAME=Bob"));
}

TEST_F(Trace, DeletionThroughACacheWithoutEveryColumnReadsTheRowFromTheServer)
{
    access.LoadMetadata();
    TDBRequest *r = newRequest();
    metafixture::AddFrom(r, "CLIENTS", "C")->SetUpdates(true);
    // The cache holds the key alone, so the NAME=Bob expected in the log below can't come from its
    // fields.
    metafixture::AddColumn(r, "CLIENTS_ID", "C");
    cache = new TDBCache(&owner);
    cache->SetRequest(r);
    cache->Open();
    ASSERT_TRUE(locate(cache, 2));
    // Taken just before the deletion, so that the journal searched below starts with its
    // statements and not with those that opened the cache.
    const qsizetype from = mark();
    cache->Delete();
    bool readWithNolock = false;
    for (const QString &s : journal(from))
        readWithNolock = readWithNolock || s.startsWith("select * from CLIENTS with(nolock)");
    EXPECT_TRUE(readWithNolock);
    const QList<Row> rows = traceRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(lines(rows[0].log).contains("NAME=Bob")) << rows[0].log.toStdString();
}

TEST_F(Trace, TableWithACompositeKeyCanBeEditedAndTraced)
{
    table("PAIRS", "A,B", {{"A", dtInteger}, {"B", dtInteger}, {"VAL", dtString}}, true);
    access.ExecSQL("create table PAIRS(A int not null, B int not null, VAL varchar(30), "
                   "KRN_GUID varchar(36) default convert(varchar(36), newid()), primary key (A, B))");
    access.ExecSQL("insert into PAIRS(A, B, VAL) values (1, 1, 'x')");
    // Both rows have A = 1. An update that found its row by A alone would change the first one
    // too, which the check for 'x' would show.
    access.ExecSQL("insert into PAIRS(A, B, VAL) values (1, 2, 'y')");
    access.LoadMetadata();
    cache = tableCache("PAIRS");
    ASSERT_TRUE(cache->Locate("A;B", QVariantList{1, 2}, 0));
    cache->Edit();
    cache->FieldByName("VAL")->SetAsString("z");
    cache->Post();
    EXPECT_EQ(value("select VAL from PAIRS where A = 1 and B = 2").toString(), "z");
    EXPECT_EQ(value("select VAL from PAIRS where A = 1 and B = 1").toString(), "x");
    const QList<Row> rows = traceRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].guid, guidOf("PAIRS", "A = 1 and B = 2"));
}

TEST_F(Trace, TableWithARenamedKeyColumnCanBeEditedAndTraced)
{
    // The key column shows in the cache under another name.
    access.LoadMetadata();
    TDBRequest *r = newRequest();
    metafixture::AddFrom(r, "CLIENTS", "C")->SetUpdates(true);
    // The field is ID while the table's column stays CLIENTS_ID, so the save and the search for
    // the row's guid must take the value from one name and address the column by the other.
    metafixture::AddColumn(r, "CLIENTS_ID", "C")->SetAlias("ID");
    metafixture::AddColumn(r, "NAME", "C");
    cache = new TDBCache(&owner);
    cache->SetRequest(r);
    cache->Open();
    ASSERT_TRUE(cache->Locate("ID", 1, 0));
    cache->Edit();
    cache->FieldByName("NAME")->SetAsString("Anna");
    cache->Post();
    EXPECT_EQ(value("select NAME from CLIENTS where CLIENTS_ID = 1").toString(), "Anna");
    const QList<Row> rows = traceRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].guid, guidOf("CLIENTS", "CLIENTS_ID = 1"));
}

TEST_F(Trace, FailingTraceStatementIsTriedThreeTimesThenRollsTheChangeBack)
{
    access.LoadMetadata();
    cache = tableCache("CLIENTS");
    ASSERT_TRUE(locate(cache, 1));
    cache->Edit();
    cache->FieldByName("NAME")->SetAsString("Anna");
    // Two failures: the third attempt succeeds.
    db->InjectError(1205, 2, "KRN_SYS_TRACE_LOG");
    cache->Post();
    // One row, not three: the two failed attempts leave nothing behind.
    EXPECT_EQ(traceRows().size(), 1);
    cache->Edit();
    cache->FieldByName("NAME")->SetAsString("Anne");
    // Three failures use up every attempt, so Post throws and the update of NAME goes back with
    // it: the table still has "Anna" and the log still has one row.
    db->InjectError(1205, 3, "KRN_SYS_TRACE_LOG");
    EXPECT_ANY_THROW(cache->Post());
    EXPECT_EQ(value("select NAME from CLIENTS where CLIENTS_ID = 1").toString(), "Anna");
    EXPECT_EQ(traceRows().size(), 1);
    // The record stays in edit with "Anne" in it, so the next Post needs no new Edit. The three
    // injected errors are spent by then and it succeeds.
    EXPECT_EQ(cache->State(), dsEdit);
    cache->Post();
    EXPECT_EQ(value("select NAME from CLIENTS where CLIENTS_ID = 1").toString(), "Anne");
}

TEST(TraceText, IsEncipheredInPiecesOf510Characters)
{
    // One character over the limit: 511 gives a piece of 510 and a piece of 1, each enciphered by
    // itself and the hex joined in order.
    const QString text = QString(511, QLatin1Char('a'));
    EXPECT_EQ(EncipherTraceText(text), EncryptStrToHex(text.left(510)) + EncryptStrToHex(text.right(1)));
    EXPECT_EQ(EncipherTraceText(QString()), QString());
}

} // namespace test_tracerows_cpp
