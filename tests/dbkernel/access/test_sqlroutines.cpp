// One-off SQL on the stand-in: the three kinds of SQL text, the empty
// result, statement lists, dropping and granting routines, IN lists and
// cache positions across a reload.
#include "orv_lib/dbkernel/access/sqlroutines.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include "tests/dbkernel/cachelog_fixture.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace test_sqlroutines_cpp {

// A folder of SQL resources of the tests, registered once.
QString resourceFolder()
{
    // Being static, the folder lives until the process ends, so the path registered below stays
    // valid for every test that runs later.
    static QTemporaryDir dir;
    // The initialiser of a static local runs once, on the first call, so the fixture can call this
    // function before each test without registering the folder twice. The two QFile objects close
    // when the lambda returns, which puts their text on disk before the path is handed out.
    static const bool made = [] {
        // The mixed case in the file name matters: the tests ask for this script as PROBE_SELECT
        // and as probe_select.SQL.
        QFile f(dir.filePath(QStringLiteral("Probe_Select.sql")));
        f.open(QIODevice::WriteOnly);
        f.write("select count(*) from T where A >= :LOW\r\n");
        QFile g(dir.filePath(QStringLiteral("probe_two_batches.sql")));
        g.open(QIODevice::WriteOnly);
        // Both "%d" and "%0:d" take argument 0, so a single argument fills both batches. With 3
        // the script inserts row 3 with A = 1 and then raises A to 2. The separator is written
        // once as "go" and once as "GO" to cover both spellings.
        g.write("insert T(ID, A) values(%d, 1)\ngo\nupdate T set A = A + 1 where ID = %0:d\nGO\n");
        RegisterSqlResourceFolder(dir.path());
        return true;
    }();
    Q_UNUSED(made);
    return dir.path();
}

// Turns a thrown Exception into its message so that a test can compare the text. A call that does
// not throw gives "<no error>", which makes the comparison fail with a readable value. Other
// exception types pass through.
template <typename F> QString errorOf(F &&f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// Gives each test a table T with two known rows. Row 1 has a value in every column, while row 2
// has NULL in A and F, so a comparison on those columns can match row 1 only.
class SqlRoutines : public kernel_db::StandinAccessTest
{
protected:
    SqlRoutines() : StandinAccessTest(QStringLiteral("sqlroutines"), false) {}
    void SetUp() override
    {
        // The base set-up comes first because the statements below already run through access.
        StandinAccessTest::SetUp();
        resourceFolder();
        access.ExecSQL(QStringLiteral("create table T(ID int not null primary key, A int null, F float null, "
                                      "S varchar(20) null)"));
        // The '%' inside 'a%b' is plain data here, since this text goes straight to ExecSQL and
        // not through Format mode.
        access.ExecSQL(QStringLiteral("insert T values(1, 10, 1.5, 'a%b') insert T values(2, NULL, NULL, 'x')"));
    }
    // toInt turns a NULL into 0, so a 0 from this helper does not tell a NULL from a real zero.
    int value(const QString &sql) { return access.SelectValue(sql).toInt(); }
};

// Each kind of text reaches the server as it should; what was sent is the
// journal's last statement.
TEST_F(SqlRoutines, TheThreeKindsOfText)
{
    // Each case holds the text given, its arguments, the text expected at the server and the
    // integer expected back. A result of -1 means that only the text is compared and the statement
    // is not run. For PROBE_SELECT with LOW = 5 the count is 1, because A = 10 qualifies and the
    // NULL in row 2 does not; with LOW = 50 it is 0.
    const struct {
        const char *sql;
        QVariantList args;
        const char *sent;
        int result;
    } cases[] = {
        // a resource name, in any case, with its parameter bound
        {"PROBE_SELECT", {QStringLiteral("LOW"), 5}, "select count(*) from T where A >= :LOW", 1},
        {"probe_select.SQL", {QStringLiteral("LOW"), 50}, "select count(*) from T where A >= :LOW", 0},
        // parameter mode with several names, in any order
        {"select count(*) from T where ID = :ID and A = :A", {QStringLiteral("A"), 10, QStringLiteral("ID"), 1},
         "select count(*) from T where ID = :ID and A = :A", 1},
        {"select count(*) from T where S = :S", {QVariant(QChar(u'S')), QStringLiteral("x")},
         "select count(*) from T where S = :S", 1},
        // format mode: integers, floats with a full stop, "%%", indexed
        // specifiers, "::" and a text without a colon
        {"select A from T where ID = %d", {1}, "select A from T where ID = 1", 10},
        {"select count(*) from T where F = %.1f", {1.5}, "select count(*) from T where F = 1.5", 1},
        {"select count(*) from T where F < %g", {2.25}, "select count(*) from T where F < 2.25", 1},
        {"select count(*) from T where S like 'a%%'", {}, "select count(*) from T where S like 'a%'", 1},
        {"select %1:d - %0:d", {1, 10}, "select 10 - 1", 9},
        {"select convert(int, %d)::", {7}, "select convert(int, 7)::", -1},
        {"select A from T where ID = 2", {}, "select A from T where ID = 2", 0},
    };
    // Whatever the process's decimal separator, Format mode writes ".".
    const QChar separator = FormatSettings().DecimalSeparator;
    // With a comma as the process's separator, a formatter that followed it would write 1.5 as
    // "1,5", and the float cases would no longer match.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    for (const auto &c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        TLightQuery q;
        q.SetAccess(&access);
        // Preparing on a separate query lets the text be compared without running it, which the
        // case marked -1 relies on.
        PrepareQuerySql(&q, sql, c.args);
        // Line ends are trimmed because the prepared text may end in a line break that the
        // expected text leaves out.
        EXPECT_EQ(q.GetSQLText().trimmed(), QString::fromUtf8(c.sent)) << c.sql;
        if (c.result >= 0) {
            // The default of -7 equals none of the expected results, so a default returned by
            // mistake would show. The last case expects 0 because A is NULL in row 2 and NULL
            // reads as 0.
            EXPECT_EQ(SelectIntValue(sql, c.args, -7, true, &access), c.result) << c.sql;
        }
    }
    // The settings are shared by the whole process, so the old separator has to be put back for
    // later tests. The loop uses EXPECT, which does not leave the function on a failed case, so
    // this line is still reached.
    FormatSettings().DecimalSeparator = separator;
    // The kernel's own scripts are resources too, by any case.
    KernelSqlResource(QStringLiteral("up_get_id_1_24"));
    EXPECT_FALSE(FindSqlResource(QStringLiteral("UP_GET_ID_1_24")).isEmpty());
    // A failed lookup gives an empty string here, whereas running the same name through ExecSql
    // raises an error.
    EXPECT_TRUE(FindSqlResource(QStringLiteral("no_such_script")).isEmpty());
}

TEST_F(SqlRoutines, WrongArgumentsAndMissingResources)
{
    // The parameter cases break the name and value pairing in turn: a name without a value, a
    // number where a name belongs, a null value, and a list as a value. They share one message.
    // The last text has no colon and names no known resource, so it fails as a missing resource.
    const struct {
        const char *sql;
        QVariantList args;
        const char *error;
    } cases[] = {
        {"update T set A = :A where ID = :ID", {QStringLiteral("A"), 5, QStringLiteral("ID")}, "Invalid variant type."},
        {"update T set A = :A", {5, 5}, "Invalid variant type."},
        {"update T set A = :A", {QStringLiteral("A"), QVariant()}, "Invalid variant type."},
        {"update T set A = :A", {QStringLiteral("A"), QVariant::fromValue(QStringList())}, "Invalid variant type."},
        {"no_such_script", {}, "Resource no_such_script not found"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf([&] { ExecSql(QString::fromUtf8(c.sql), c.args, &access); }), QString::fromUtf8(c.error))
            << c.sql;
    // Three of the refused updates have no where clause and would have changed every row, so the
    // untouched 10 shows that they failed before reaching the table.
    EXPECT_EQ(value(QStringLiteral("select A from T where ID = 1")), 10);
    // A list of a resource: cleared first; a missing one leaves it.
    TStringList lines;
    // This line must be gone after the load; if the load appended instead of replacing, the text
    // compared below would start with "old".
    lines.Add(QStringLiteral("old"));
    LoadStringsFromResource(&lines, QStringLiteral("Probe_Select"));
    EXPECT_EQ(lines.Text(), QStringLiteral("select count(*) from T where A >= :LOW\r\n"));
    EXPECT_THROW(LoadStringsFromResource(&lines, QStringLiteral("none")), EDBKernelError);
    // The one line left is the script from the successful load, so the list was not cleared before
    // the failed lookup.
    EXPECT_EQ(lines.Count(), 1);
}

TEST_F(SqlRoutines, ExecuteReadAndTheEmptyResult)
{
    // The arguments are bound by name and not by place, so A = 5 and ID = 2 go to the right spots
    // whatever order the pairs are in.
    ExecSql(QStringLiteral("update T set A = :A where ID = :ID"), {QStringLiteral("A"), 5, QStringLiteral("ID"), 2},
            &access);
    EXPECT_EQ(value(QStringLiteral("select A from T where ID = 2")), 5);
    // A resource of two batches runs batch by batch.
    ExecSql(QStringLiteral("probe_two_batches"), {3}, &access);
    // A value of 2 needs both batches in order: the insert gives 1 and the update adds 1. Had only
    // the first run, this would read 1.
    EXPECT_EQ(value(QStringLiteral("select A from T where ID = 3")), 2);
    // NULL reads as 0; no row gives the default or the error with the
    // statement as sent, line break included.
    EXPECT_EQ(SelectIntValue(QStringLiteral("select F from T where ID = 1 and A is null"), {}, -1, false, &access), -1);
    // An earlier statement in this test set A to 5, so the NULL has to be restored before reading
    // it.
    ExecSql(QStringLiteral("update T set A = NULL where ID = 2"), {}, &access);
    // The row exists, so its NULL comes back as 0 and the default of -1 is not used.
    EXPECT_EQ(SelectIntValue(QStringLiteral("select A from T where ID = %d"), {2}, -1, true, &access), 0);
    // With the fourth argument true, a missing row raises an error instead of giving the default.
    // The message carries the finished text, with 99 in place of "%d".
    EXPECT_EQ(errorOf([&] { SelectIntValue(QStringLiteral("select A from T where ID = %d"), {99}, -1, true, &access); }),
              QStringLiteral("Record not found: select A from T where ID = 99\r\n"));
}

TEST_F(SqlRoutines, AListStopsAtItsFirstFailure)
{
    // The middle statement names a table that does not exist. The first one stays in effect, as
    // nothing rolls it back, and the third is not run.
    EXPECT_THROW(ExecSqlList({QStringLiteral("insert T(ID) values(10)"), QStringLiteral("insert NOPE(ID) values(11)"),
                              QStringLiteral("insert T(ID) values(12)")},
                             &access),
                 Exception);
    EXPECT_EQ(value(QStringLiteral("select count(*) from T where ID = 10")), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from T where ID = 12")), 0);
}

TEST_F(SqlRoutines, DropAndGrantRoutinesThatExistOrNot)
{
    // Each routine is created by its own call because the server requires a create procedure or
    // create function to be the first statement of its batch.
    access.ExecSQL(QStringLiteral("create procedure dbo.P1 as select 1"));
    access.ExecSQL(QStringLiteral("create function dbo.F1() returns int as begin return 1 end"));
    access.ExecSQL(QStringLiteral("create function dbo.TF1() returns table as return (select 1 as N)"));
    access.ExecSQL(QStringLiteral("create procedure [dbo].[my proc] as select 1"));
    GrantExecuteListToPublic({QStringLiteral("dbo.P1"), QStringLiteral("dbo.my proc")}, &access);
    // The mark is the journal's current end, so going back two gives the two grants just sent.
    const QStringList granted = journal(mark() - 2);
    EXPECT_EQ(granted.value(0).trimmed(), QStringLiteral("grant execute on dbo.P1 to public"));
    // The caller passes the name without brackets; they are added only around the part that needs
    // them, so "dbo" stays plain and "my proc" becomes "[my proc]".
    EXPECT_EQ(granted.value(1).trimmed(), QStringLiteral("grant execute on dbo.[my proc] to public"));
    // Granting a routine that does not exist is the server's error.
    EXPECT_THROW(GrantExecuteToPublic(QStringLiteral("dbo.NONE"), &access), Exception);

    // Taken before the drops so that the grants and creates above stay out of the slice examined
    // below.
    const qsizetype from = mark();
    // The list mixes a procedure, both kinds of function, a name with a space and a name that does
    // not exist. The last one is passed over without an error, unlike in a grant.
    DropRoutinesIfExist({QStringLiteral("dbo.P1"), QStringLiteral("dbo.F1"), QStringLiteral("dbo.TF1"),
                         QStringLiteral("dbo.my proc"), QStringLiteral("dbo.NONE")},
                        &access);
    for (const char *name : {"dbo.P1", "dbo.F1", "dbo.TF1", "dbo.my proc"})
        EXPECT_TRUE(access.SelectValue(QStringLiteral("select object_id(%1)").arg(SqlStr(QLatin1String(name)))).isNull())
            << name;
    // Three tests a name, in order, the name a literal there and an
    // identifier in the drop; only what exists is dropped.
    QStringList tests, drops;
    // The slice also holds the object_id selects sent by the loop above; they start with neither
    // prefix and so are left out of both lists.
    for (const QString &s : journal(from)) {
        if (s.trimmed().startsWith(QLatin1String("if exists")))
            tests << s.trimmed();
        else if (s.trimmed().startsWith(QLatin1String("drop")))
            drops << s.trimmed();
    }
    // Five names with three tests each make 15, so the test for name n and kind k is at 3 * n + k,
    // counting from 0. Index 4 is thus the scalar function test of dbo.F1, and index 8 the table
    // function test of dbo.TF1. An ASSERT is used because the indexing below needs the full list.
    ASSERT_EQ(tests.size(), 15);
    EXPECT_EQ(tests[0], QStringLiteral("if exists (select * from dbo.sysobjects where id = object_id(N'dbo.P1') "
                                       "and OBJECTPROPERTY(id, N'IsProcedure') = 1)"));
    EXPECT_TRUE(tests[4].endsWith(QStringLiteral("N'IsScalarFunction') = 1)")));
    EXPECT_TRUE(tests[8].endsWith(QStringLiteral("N'IsTableFunction') = 1)")));
    EXPECT_TRUE(tests[9].contains(QStringLiteral("object_id(N'dbo.my proc')")));
    EXPECT_EQ(drops, (QStringList{QStringLiteral("drop procedure dbo.P1"), QStringLiteral("drop function dbo.F1"),
                                  QStringLiteral("drop function dbo.TF1"),
                                  QStringLiteral("drop procedure dbo.[my proc]")}));
}

TEST(SqlLists, QuotedAndNumericLists)
{
    // A quote inside an item is doubled, a comma inside an item does not split it, and an empty
    // item becomes '' while an empty list gives no text at all. In numeric mode the items are
    // trimmed and written without quotes, so " 20" becomes 20.
    const struct {
        QStringList items;
        bool numeric;
        const char *text;
    } cases[] = {
        {{QStringLiteral("O'Brien"), QStringLiteral("X")}, false, "'O''Brien','X'"},
        {{QStringLiteral("a,b"), QStringLiteral("")}, false, "'a,b',''"},
        {{}, false, ""},
        {{}, true, ""},
        {{QStringLiteral("1"), QStringLiteral(" 20"), QStringLiteral("-3.5")}, true, "1,20,-3.5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StringsToSqlList(c.items, c.numeric), QString::fromUtf8(c.text)) << c.items.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QuoteStringsForSql({QStringLiteral("O'Brien"), QStringLiteral("X")}), QStringLiteral("'O''Brien','X'"));
    // A numeric list takes numbers only.
    EXPECT_THROW(StringsToSqlList({QStringLiteral("1"), QStringLiteral("1) or (1=1")}, true), EDBKernelError);
    // A duration counts as a number here, while a date and time field, below, does not.
    EXPECT_TRUE(IsNumericDataType(dtDurationMinutes));
    EXPECT_FALSE(IsNumericDataType(dtString));
    EXPECT_TRUE(IsNumericFieldType(ftLargeint));
    EXPECT_FALSE(IsNumericFieldType(ftDateTime));
}

// ------------------------------------------------------------- caches

class CachePositions : public cachelog_fixture::SaveDb
{
protected:
    void SetUp() override
    {
        SaveDb::SetUp();
        clientsSchema();
        // The row is inserted before the cache is obtained, so Cid belongs to the starting data
        // and is not a later change the cache has to pick up.
        access.ExecSQL("insert into CLIENTS(CLIENTS_ID, NAME, ACTIVE) values (3, 'Cid', 1)");
        access.LoadMetadata();
        cache = tableCache(QStringLiteral("CLIENTS"));
    }
    // Reads the key at the cache's cursor, which is how the tests tell where a restore has landed.
    int current() { return cache->FieldByName(QStringLiteral("CLIENTS_ID"))->AsInteger(); }
};

TEST_F(CachePositions, ByBookmarkThenByKeyAfterARead)
{
    // Everything below depends on the saved position being row 2, so the test stops if that row is
    // not found.
    ASSERT_TRUE(locate(cache, 2));
    TFxBookmark position;
    // Saving records the table, the key field, the key value as text and the bookmark. The key is
    // what allows the row to be found again once the bookmark no longer fits.
    SaveCachePosition(cache, position);
    EXPECT_EQ(position.TableName, QStringLiteral("CLIENTS"));
    EXPECT_EQ(position.KeyFields, QStringLiteral("CLIENTS_ID"));
    EXPECT_EQ(position.KeyValue, QStringLiteral("2"));
    EXPECT_FALSE(position.Bookmark.isEmpty());

    // By bookmark while the rows stay.
    cache->First();
    // The cursor was moved to the first row just before, so reading 2 afterwards proves that the
    // restore moved it.
    RestoreCachePosition(cache, position, false);
    EXPECT_EQ(current(), 2);

    // After a reload in another order the old bookmark names another row:
    // the key decides.
    access.ExecSQL("delete CLIENTS where CLIENTS_ID = 1");
    // The cache still holds the deleted row until it is reopened; the reload shifts the remaining
    // rows against the saved bookmark.
    cache->Reopen(false);
    cache->First();
    RestoreCachePosition(cache, position, false);
    EXPECT_EQ(current(), 2);

    // A row the cache does not hold yet is read again from its table first.
    access.ExecSQL("insert into CLIENTS(CLIENTS_ID, NAME) values (7, 'New')");
    // The copy keeps the table and key field names, and only the key and bookmark are replaced.
    // Row 7 was inserted directly through access, so the cache does not know it yet.
    TFxBookmark seven = position;
    seven.KeyValue = QStringLiteral("7");
    seven.Bookmark = QStringLiteral("ffffff00");
    RestoreCachePosition(cache, seven, false);
    // With the last argument false the table is not read again, so the key is not found and the
    // cursor stays on row 2.
    EXPECT_EQ(current(), 2);
    RestoreCachePosition(cache, seven, true);
    EXPECT_EQ(current(), 7);
    EXPECT_EQ(cache->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("New"));

    // Nothing happens for a null or closed cache or an empty bookmark.
    SaveCachePosition(nullptr, seven);
    // Saving from a null cache clears what the position held before, so an old bookmark cannot be
    // used by accident.
    EXPECT_TRUE(seven.Bookmark.isEmpty());
    cache->First();
    RestoreCachePosition(cache, seven, true);
    RestoreCachePosition(nullptr, position, true);
    // The cursor is on 2 because that is the first row now that row 1 is deleted; neither restore
    // moved it.
    EXPECT_EQ(current(), 2);
}

TEST_F(CachePositions, OpenReopenAndSetValues)
{
    // The caller owns the cache that is returned, so it goes straight into a unique_ptr.
    std::unique_ptr<TDBCache> c(OpenCacheForSql(QStringLiteral("select CLIENTS_ID, NAME from CLIENTS where "
                                                               "ACTIVE = :ACTIVE order by CLIENTS_ID"),
                                                {QStringLiteral("ACTIVE"), 1}, &access));
    EXPECT_EQ(c->RecordCount(), 2);
    // The same object is used again with another statement, this time in Format mode. No access is
    // passed, as the cache was opened with one.
    ReopenCacheWithSql(c.get(), QStringLiteral("select CLIENTS_ID, NAME from CLIENTS where CLIENTS_ID = %d"), {2});
    EXPECT_TRUE(c->GetActive());
    EXPECT_EQ(c->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Bob"));
    // An empty statement leaves the cache closed instead of raising an error.
    ReopenCacheWithSql(c.get(), QString(), {});
    EXPECT_FALSE(c->GetActive());
    // A statement the server refuses: the error passes on.
    EXPECT_THROW(OpenCacheForSql(QStringLiteral("select * from NOPE"), {}, &access), Exception);

    cache->First();
    // The values are set inside an edit, which the Cancel below discards, so the test changes only
    // the edit and posts nothing.
    cache->Edit();
    // Values come first and field names second, paired by place. They are given as text and take
    // the field's type, so "False" reads back as a boolean false.
    SetCacheFieldValues(cache, {QStringLiteral("Anne"), QStringLiteral("False")},
                        {QStringLiteral("NAME"), QStringLiteral("ACTIVE")});
    EXPECT_EQ(cache->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Anne"));
    EXPECT_FALSE(cache->FieldByName(QStringLiteral("ACTIVE"))->AsBoolean());
    cache->Cancel();
    // One value with no field name to go with it is refused: the two lists must pair up.
    EXPECT_THROW(SetCacheFieldValues(cache, {QStringLiteral("x")}, {}), EDBKernelError);
}

} // namespace test_sqlroutines_cpp
