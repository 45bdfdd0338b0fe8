// Names that hold SQL: the statements the kernel builds from table and
// column names (saving, ranges, the verify query, links, trace rows,
// compiler targets) keep every name a name, whatever it holds.
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/tracerows.h"

#include "tests/dbkernel/cachelog_fixture.h"
#include "tests/support/query_rows.h"

namespace test_hostile_names_cpp {

// Column names that end a bracket, a literal or a marker early, hold a
// placeholder of QString::arg or a comment.
const char *const hostileColumns[] = {"NOTE, NAME = 'x'", "FULL NAME", "a]b", "it's", "q\"t", "p%2", "x -- y",
                                      "%1"};

class Hostile : public cachelog_fixture::SaveDb
{
protected:
    void SetUp() override
    {
        SaveDb::SetUp();
        clientsSchema();
        access.UserID = 7;
        TraceRetryPauseMs() = 0;
    }
    void TearDown() override
    {
        TraceRetryPauseMs() = 1000;
        SaveDb::TearDown();
    }
    // A table with the key [ID or 1=1], the column under test and NAME;
    // rows 1 to 3 with NAME 'n<key>' and the column 'c<key>'.
    void hostileTable(const QString &name, const QString &column)
    {
        table(name, "ID or 1=1", {{"ID or 1=1", dtInteger}, {column, dtString}, {"NAME", dtString}});
        access.ExecSQL(QStringLiteral("create table %1([ID or 1=1] int not null primary key, %2 varchar(30), "
                                      "NAME varchar(30))")
                           .arg(name, SqlName(column)));
        for (int k = 1; k <= 3; ++k)
            access.ExecSQL(QStringLiteral("insert into %1 values (%2, 'c%2', 'n%2')").arg(name, QString::number(k)));
        access.LoadMetadata();
    }
    QStringList column(const QString &sql) { return test_support::Column(access, sql); }
};

TEST_F(Hostile, SavingChangesOnlyTheRowAndColumnItNames)
{
    int n = 0;
    for (const char *c : hostileColumns) {
        const QString name = QString::fromUtf8(c);
        SCOPED_TRACE(c);
        const QString t = QStringLiteral("HOSTILE%1").arg(++n);
        hostileTable(t, name);
        const QString col = SqlName(name);
        cache = tableCache(t);
        const QString key = cache->GetKeyFields();
        ASSERT_EQ(key, "ID or 1=1");

        // Edit: only the column of row 1 changes; NAME keeps its value.
        ASSERT_TRUE(locate(cache, 1));
        qsizetype from = mark();
        cache->Edit();
        cache->FieldByName(name)->SetAsString("edited");
        cache->Post();
        EXPECT_EQ(writes(from), QStringList{"update " + t + " set \r\n" + col + " = ?\r\nwhere [ID or 1=1] = ?"});
        EXPECT_EQ(column("select " + col + " + '/' + NAME from " + t + " order by 1"),
                  (QStringList{"c2/n2", "c3/n3", "edited/n1"}));

        // Insert: every column of the new row as given.
        cache->Append();
        cache->FieldByName("ID or 1=1")->SetAsInteger(4);
        cache->FieldByName(name)->SetAsString("new");
        cache->FieldByName("NAME")->SetAsString("n4");
        cache->Post();
        EXPECT_EQ(column("select " + col + " + '/' + NAME from " + t + " where [ID or 1=1] = 4"), QStringList{"new/n4"});

        // Delete: one row goes.
        from = mark();
        ASSERT_TRUE(locate(cache, 2));
        cache->Delete();
        EXPECT_EQ(writes(from), QStringList{"delete from " + t + "\r\nwhere [ID or 1=1]=?"});
        EXPECT_EQ(column("select NAME from " + t + " order by 1"), (QStringList{"n1", "n3", "n4"}));

        // The verify query finds the saved record by its key.
        auto q = cache->BuildVerifyQuery();
        ASSERT_TRUE(locate(cache, 1));
        EXPECT_NO_THROW(cache->VerifyRecord(q.get()));
        delete cache;
        cache = nullptr;
    }
}

TEST_F(Hostile, KeyRangesAndTraceRowsKeepANameHoldingAPlaceholder)
{
    // A key and a table named with "%2", where a chained .arg put a number
    // (a column K0 exists, with other values).
    table("TR", "K%2", {{"K%2", dtInteger}, {"K0", dtInteger}, {"NAME", dtString}});
    table("T%2", "K%2", {{"K%2", dtInteger}, {"NAME", dtString}}, true);
    access.ExecSQL("create table TR([K%2] int not null primary key, K0 int, NAME varchar(30))");
    access.ExecSQL("create table [T%2]([K%2] int not null primary key, NAME varchar(30), "
                   "KRN_GUID varchar(36) default convert(varchar(36), newid()))");
    access.ExecSQL("create table [T0]([K%2] int, NAME varchar(30), KRN_GUID varchar(36))");
    for (int k = 1; k <= 4; ++k)
        access.ExecSQL(QStringLiteral("insert into TR values (%1, %2, 'n%1')")
                           .arg(QString::number(k), QString::number(10 - k)));
    access.ExecSQL("insert into [T%2]([K%2], NAME) values (1, 'n1')");
    access.LoadMetadata();

    cache = tableCache("TR");
    const qsizetype from = mark();
    cache->LoadRange("TR", "", {2}, {3});
    QList<int> keys;
    for (cache->First(); !cache->Eof(); cache->Next())
        keys << cache->FieldByName("K%2")->AsInteger();
    EXPECT_EQ(keys, (QList<int>{2, 3}));
    bool sent = false;
    for (const TSqlJournalEntry &e : db->Journal().mid(from))
        sent = sent || e.Statement.contains("where  [K%2] >= 2 and [K%2] <= 3");
    EXPECT_TRUE(sent);

    // The trace row of a change to [T%2] names that table and finds its row.
    TTraceChange change;
    change.Cache = cache;
    change.Table = access.FindTableProps("T%2");
    ASSERT_NE(change.Table, nullptr);
    change.Kind = ukModify;
    change.KeyValues = {1};
    change.RecId = 1;
    TLightQuery traceQuery;
    traceQuery.SetAccess(&access);
    WriteTraceRow(change, {"NAME_OLD=n1"}, &traceQuery, cache->Request()->Query());
    EXPECT_EQ(column("select TABLE_NAME from KRN_SYS_TRACE_LOG"), QStringList{"T%2"});
    EXPECT_EQ(column("select count(*) from KRN_SYS_TRACE_LOG L join [T%2] T on T.KRN_GUID = L.KRN_GUID"),
              QStringList{"1"});
}

TEST_F(Hostile, CompilerTargetsAreNames)
{
    hostileTable("HOSTILE", "p%2");
    TDBRequest *r = newRequest();
    InsertRequestDebugInfoEnabled() = true;
    r->Title = "list /* of rows";
    metafixture::AddFrom(r, "HOSTILE", "T");
    metafixture::AddColumn(r, "NAME", "T");
    const qsizetype from = mark();
    r->ExecIntoTempTable("#rows; drop table HOSTILE --");
    EXPECT_EQ(value("select count(*) from [#rows; drop table HOSTILE --]").toInt(), 3);
    EXPECT_EQ(value("select count(*) from HOSTILE").toInt(), 3);
    bool sent = false;
    for (const TSqlJournalEntry &e : db->Journal().mid(from))
        sent = sent || e.Statement.contains("INTO [#rows; drop table HOSTILE --]");
    EXPECT_TRUE(sent);

    // The title's "/*" opens no comment of its own; the update target is a
    // name.
    r->Compile();
    const QString compiled = r->CompiledSQL().Text();
    EXPECT_TRUE(compiled.startsWith("/* ")) << compiled.toStdString();
    EXPECT_EQ(compiled.count("/*"), 1) << compiled.toStdString();
    r->Select().GetItem(0)->SetText("NAME = 'x'");
    EXPECT_ANY_THROW(r->ExecuteWithText("T set NAME = NAME delete from HOSTILE update T"));
    EXPECT_EQ(value("select count(*) from HOSTILE").toInt(), 3);
    EXPECT_EQ(r->ExecuteWithText("T"), 3);
    EXPECT_EQ(value("select count(*) from HOSTILE where NAME = 'x'").toInt(), 3);
}

TEST_F(Hostile, NameThatCannotBeAParameterIsRefused)
{
    EXPECT_EQ(SqlParamMarker("CLIENTS_ID"), ":CLIENTS_ID");
    for (const char *bad : {"ID or 1=1", "a,b", "K%2", "x'y", ""})
        EXPECT_THROW(SqlParamMarker(QString::fromUtf8(bad)), EInvalidArgument) << bad;
}

} // namespace test_hostile_names_cpp
