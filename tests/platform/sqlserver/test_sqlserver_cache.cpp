// The session's table cache against changes made by another connection of
// the same file (another session here or another process: both reach the
// file through their own SQLite connection).
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace test_sqlserver_cache_cpp {

QList<QVariantList> rowsOf(TSqlSession &s, const QString &sql)
{
    const QList<TSqlResult> sets = s.Execute(sql).ResultSets();
    return sets.isEmpty() ? QList<QVariantList>() : sets.last().Rows;
}

// A file in a folder of its own with two sessions, each on its own
// connection.
struct TwoSessions
{
    QTemporaryDir dir;
    std::shared_ptr<TSqlServerStandin> db = TSqlServerStandin::Open(dir.filePath(QStringLiteral("db.sqlite")));
    std::unique_ptr<TSqlSession> a = db->Connect(), b = db->Connect();
};

} // namespace test_sqlserver_cache_cpp

TEST(StandinTableCache, AnotherConnectionsCatalogChangesAreSeenByTheNextBatch)
{
    using test_sqlserver_cache_cpp::rowsOf;
    test_sqlserver_cache_cpp::TwoSessions file;
    ASSERT_TRUE(file.dir.isValid());
    auto &a = file.a, &b = file.b;
    a->Execute(QStringLiteral("create table T(ID int not null, NAME varchar(10) null)"));
    a->Execute(QStringLiteral("insert T(ID) values(1)"));   // the table is in a's cache now

    // A default is a change of the catalog's rows only.
    b->Execute(QStringLiteral("alter table T add constraint DF_T_NAME default 'dflt' for NAME"));
    a->Execute(QStringLiteral("insert T(ID) values(2)"));
    EXPECT_EQ(rowsOf(*a, QStringLiteral("select NAME from T where ID = 2")).value(0).value(0).toString(),
              QStringLiteral("dflt"));

    b->Execute(QStringLiteral("alter table T add EXTRA int null"));
    EXPECT_EQ(rowsOf(*a, QStringLiteral("select * from T where ID = 1")).value(0).size(), 3);

    b->Execute(QStringLiteral("exec sp_rename 'T.EXTRA', 'MORE', 'COLUMN'"));
    EXPECT_EQ(a->Execute(QStringLiteral("select MORE from T")).ResultSets().value(0).Columns.value(0).Name,
              QStringLiteral("MORE"));

    b->Execute(QStringLiteral("drop table T create table T(CODE varchar(5) not null)"));
    a->Execute(QStringLiteral("insert T values('x')"));
    EXPECT_EQ(rowsOf(*a, QStringLiteral("select * from T")), (QList<QVariantList>{{QStringLiteral("x")}}));

    // A change the other connection rolls back leaves the cache as it was.
    b->Execute(QStringLiteral("begin tran alter table T add GONE int null rollback"));
    EXPECT_EQ(rowsOf(*a, QStringLiteral("select * from T")).value(0).size(), 1);
}

// A session's own DDL takes only the tables it changes from its cache; the
// tables it keeps still give way to another connection's later changes and
// to the session's own rollback.
TEST(StandinTableCache, OwnDdlKeepsOtherTablesAndStillSeesLaterChanges)
{
    using test_sqlserver_cache_cpp::rowsOf;
    test_sqlserver_cache_cpp::TwoSessions file;
    ASSERT_TRUE(file.dir.isValid());
    auto &a = file.a, &b = file.b;
    a->Execute(QStringLiteral("create table T(ID int not null) create table U(ID int not null)"));
    a->Execute(QStringLiteral("insert T values(1) insert U values(1)"));   // both in a's cache
    const auto width = [&](const char *table) {
        return a->Execute(QStringLiteral("select * from %1").arg(QLatin1String(table))).ResultSets().value(0).Columns.size();
    };

    a->Execute(QStringLiteral("alter table U add X int null"));
    a->Execute(QStringLiteral("create index IX_U on U(X)"));
    EXPECT_EQ(width("T"), 1);
    EXPECT_EQ(width("U"), 2);

    b->Execute(QStringLiteral("alter table T add Y int null"));
    EXPECT_EQ(width("T"), 2);

    a->Execute(QStringLiteral("alter table U add Z int null"));
    b->Execute(QStringLiteral("alter table T add constraint DF_T_Y default 5 for Y"));
    a->Execute(QStringLiteral("insert T(ID) values(2)"));
    EXPECT_EQ(rowsOf(*a, QStringLiteral("select Y from T where ID = 2")).value(0).value(0).toInt(), 5);

    a->Execute(QStringLiteral("begin tran alter table T add GONE int null alter table U add GONE int null"));
    a->Execute(QStringLiteral("rollback"));
    EXPECT_EQ(width("T"), 2);
    EXPECT_EQ(width("U"), 3);
    b->Execute(QStringLiteral("alter table U add LAST int null"));
    EXPECT_EQ(width("U"), 4);
}

// A batch sent again is run with its new parameters, and a batch whose text
// failed to parse fails again.
TEST(StandinTableCache, ABatchSentAgainTakesItsNewParameters)
{
    using test_sqlserver_cache_cpp::rowsOf;
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    auto s = db->Connect();
    s->Execute(QStringLiteral("create table P(ID int not null, NAME varchar(10) null)"));
    const QString insert = QStringLiteral("insert P values(@ID, @NAME)");
    for (int i = 1; i <= 3; ++i)
        s->Execute(insert, QList<TSqlParam>{{QStringLiteral("ID"), i}, {QStringLiteral("NAME"), QStringLiteral("n%1").arg(i)}});
    const QString select = QStringLiteral("select NAME from P where ID = @ID");
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(s->Execute(select, QList<TSqlParam>{{QStringLiteral("ID"), i}}).ResultSets().value(0).Rows.value(0).value(0),
                  QVariant(QStringLiteral("n%1").arg(i)));
    for (int round = 0; round < 2; ++round)
        EXPECT_THROW(s->Execute(QStringLiteral("select from where")), ESqlServerError);
}

// The same insert text, sent again after another connection changed its
// table, takes the table as it is now: a new column's default, then the
// errors of a table without the column and of no table.
TEST(StandinTableCache, AnInsertSentAgainSeesAnotherConnectionsChanges)
{
    using test_sqlserver_cache_cpp::rowsOf;
    test_sqlserver_cache_cpp::TwoSessions file;
    ASSERT_TRUE(file.dir.isValid());
    auto &a = file.a, &b = file.b;
    a->Execute(QStringLiteral("create table T(ID int not null)"));
    const QString insert = QStringLiteral("insert T(ID) values(@ID)");
    const auto send = [&](int id) { a->Execute(insert, QList<TSqlParam>{{QStringLiteral("ID"), id}}); };
    send(1);

    b->Execute(QStringLiteral("alter table T add EXTRA int not null default 7"));
    send(2);
    EXPECT_EQ(rowsOf(*a, QStringLiteral("select ID, EXTRA from T order by ID")),
              (QList<QVariantList>{{1, 7}, {2, 7}}));

    b->Execute(QStringLiteral("drop table T create table T(CODE int null)"));
    try {
        send(3);
        ADD_FAILURE() << "an insert into a column that is gone";
    } catch (const ESqlServerError &e) {
        EXPECT_EQ(e.Number(), 207);
    }
    b->Execute(QStringLiteral("drop table T"));
    try {
        send(4);
        ADD_FAILURE() << "an insert into a table that is gone";
    } catch (const ESqlServerError &e) {
        EXPECT_EQ(e.Number(), 208);
    }
}

// A text over the caller's own characters (no storage of its own) that are
// changed between two batches runs as changed.
TEST(StandinTableCache, ABatchOverCharactersChangedInPlaceRunsTheNewText)
{
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    auto s = db->Connect();
    QChar chars[] = {u's', u'e', u'l', u'e', u'c', u't', u' ', u'1'};
    const QString text = QString::fromRawData(chars, 8);
    EXPECT_EQ(s->Execute(text).ResultSets().value(0).Rows.value(0).value(0).toInt(), 1);
    chars[7] = u'2';
    EXPECT_EQ(s->Execute(text).ResultSets().value(0).Rows.value(0).value(0).toInt(), 2);
}

// A query sent again takes its parameters' values of this run, also when
// their types change (a number, then a text), and each session's #table of
// the same name stays its own.
TEST(StandinTableCache, AQuerySentAgainTakesItsParametersAndTheSessionsOwnTables)
{
    using test_sqlserver_cache_cpp::rowsOf;
    test_sqlserver_cache_cpp::TwoSessions file;
    ASSERT_TRUE(file.dir.isValid());
    auto &a = file.a, &b = file.b;
    a->Execute(QStringLiteral("create table Q(ID int not null, CODE varchar(10) null)"));
    a->Execute(QStringLiteral("insert Q values(1, '1') insert Q values(2, 'two')"));
    const QString byId = QStringLiteral("select CODE from Q where ID = ?");
    const auto codeOf = [&](const QVariant &id) {
        return a->Execute(byId, QList<TSqlParam>{{QString(), id}}).ResultSets().value(0).Rows.value(0).value(0);
    };
    EXPECT_EQ(codeOf(1), QVariant(QStringLiteral("1")));
    EXPECT_EQ(codeOf(QStringLiteral("2")), QVariant(QStringLiteral("two")));
    EXPECT_EQ(codeOf(2), QVariant(QStringLiteral("two")));
    EXPECT_FALSE(codeOf(3).isValid());

    a->Execute(QStringLiteral("create table #S(A int) insert #S values(1)"));
    b->Execute(QStringLiteral("create table #S(A varchar(5), B int) insert #S values('b', 2)"));
    const QString all = QStringLiteral("select * from #S");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(rowsOf(*a, all), (QList<QVariantList>{{1}}));
        EXPECT_EQ(rowsOf(*b, all), (QList<QVariantList>{{QStringLiteral("b"), 2}}));
    }
}

// What a session keeps of a table's triggers and constraints (and of its
// triggers' translations) gives way to another connection's changes of
// them at its next batch, in a transaction or outside one.
TEST(StandinTableCache, AnotherConnectionsTriggersAndConstraintsAreSeenByTheNextBatch)
{
    using test_sqlserver_cache_cpp::rowsOf;
    test_sqlserver_cache_cpp::TwoSessions file;
    ASSERT_TRUE(file.dir.isValid());
    auto &a = file.a, &b = file.b;
    a->Execute(QStringLiteral("create table T(ID int not null) create table L(ID int not null) "
                              "create table P(ID int primary key)"));
    a->Execute(QStringLiteral("insert T values(1) insert P values(1)"));   // neither has triggers or constraints
    const auto logged = [&] { return rowsOf(*a, QStringLiteral("select ID from L order by ID")); };

    b->Execute(QStringLiteral("create trigger trT on T for insert as insert L select ID from inserted"));
    a->Execute(QStringLiteral("insert T values(2)"));
    b->Execute(QStringLiteral("alter trigger trT on T for insert as insert L select ID * 10 from inserted"));
    a->Execute(QStringLiteral("insert T values(3)"));
    b->Execute(QStringLiteral("alter table T disable trigger trT"));
    a->Execute(QStringLiteral("insert T values(4)"));
    EXPECT_EQ(logged(), (QList<QVariantList>{{2}, {30}}));

    b->Execute(QStringLiteral("alter table T enable trigger trT"));
    a->Execute(QStringLiteral("begin tran insert T values(5) insert T values(6) commit"));
    EXPECT_EQ(logged(), (QList<QVariantList>{{2}, {30}, {50}, {60}}));

    b->Execute(QStringLiteral("create table C(PID int null constraint FK_C_P references P(ID)) insert C values(1)"));
    EXPECT_THROW(a->Execute(QStringLiteral("delete P")), ESqlServerError);
    EXPECT_EQ(rowsOf(*a, QStringLiteral("select count(*) from P")), (QList<QVariantList>{{1}}));
}

// A query sent again after another connection's DDL let its tables go from
// the session's cache reads them again: the same tables keep its
// translation, a table made anew, a view in a table's place or a table gone
// are found as a new translation would find them.
TEST(StandinTableCache, AQuerySentAgainReadsTheTablesAnotherConnectionsDdlLetGo)
{
    using test_sqlserver_cache_cpp::rowsOf;
    test_sqlserver_cache_cpp::TwoSessions file;
    ASSERT_TRUE(file.dir.isValid());
    auto &a = file.a, &b = file.b;
    a->Execute(QStringLiteral("create table T(ID int not null, CODE int null) create table U(ID int not null, N int)"));
    a->Execute(QStringLiteral("insert T values(1, 10) insert U values(1, 100)"));
    const QString joined = QStringLiteral("select T.CODE, U.N from T join U on U.ID = T.ID");
    EXPECT_EQ(rowsOf(*a, joined), (QList<QVariantList>{{10, 100}}));

    b->Execute(QStringLiteral("create table OTHER(X int)"));
    EXPECT_EQ(rowsOf(*a, joined), (QList<QVariantList>{{10, 100}}));

    b->Execute(QStringLiteral("drop table T create table T(ID int not null, CODE varchar(5) null) "
                              "insert T values(1, 'x')"));
    EXPECT_EQ(rowsOf(*a, joined), (QList<QVariantList>{{QStringLiteral("x"), 100}}));

    b->Execute(QStringLiteral("drop table U"));
    b->Execute(QStringLiteral("create view U as select 1 as ID, 7 as N"));
    EXPECT_EQ(rowsOf(*a, joined), (QList<QVariantList>{{QStringLiteral("x"), 7}}));

    b->Execute(QStringLiteral("drop table T"));
    try {
        a->Execute(joined);
        ADD_FAILURE() << "a query on a dropped table ran";
    } catch (const ESqlServerError &e) {
        EXPECT_EQ(e.Number(), 208);
    }
}

// A query sent again with a parameter of another length: where only OBJECT_ID
// reads the parameter the kept translation serves it; where the result's type
// takes the length, the query is translated for the new value.
TEST(StandinTableCache, AQuerySentAgainTakesAParameterOfAnotherLength)
{
    test_sqlserver_cache_cpp::TwoSessions file;
    ASSERT_TRUE(file.dir.isValid());
    auto &a = file.a;
    a->Execute(QStringLiteral("create table tA(X int) create table tLonger_name(Y int)"));
    a->Execute(QStringLiteral("create trigger tr_tA on tA for insert as return"));
    const QString byName = QStringLiteral("select id, object_name(parent_obj) as PARENT, ? from sysobjects "
                                          "where id = object_id(?)");
    const auto row = [&](const QString &tag, const QString &name) {
        const TSqlResult r = a->Execute(byName, QList<TSqlParam>{{QString(), tag}, {QString(), name}})
                                 .ResultSets()
                                 .value(0);
        return std::make_pair(r.Columns.value(2).Length, r.Rows.value(0));
    };
    const QVariant idA = a->Execute(QStringLiteral("select object_id('tA')")).ResultSets().value(0).Rows[0][0];
    const QVariant idTr = a->Execute(QStringLiteral("select object_id('tr_tA')")).ResultSets().value(0).Rows[0][0];
    const QVariant idLonger =
        a->Execute(QStringLiteral("select object_id('tLonger_name')")).ResultSets().value(0).Rows[0][0];
    struct Case
    {
        QString tag, name;
        QVariantList row;
    };
    const Case cases[] = {
        {QStringLiteral("a"), QStringLiteral("tA"), {idA, QVariant(), QStringLiteral("a")}},
        {QStringLiteral("abc"), QStringLiteral("dbo.tLonger_name"), {idLonger, QVariant(), QStringLiteral("abc")}},
        {QStringLiteral("ab"), QStringLiteral("[dbo].[tr_tA]"), {idTr, QStringLiteral("tA"), QStringLiteral("ab")}},
        {QStringLiteral("abcdef"), QStringLiteral("tA"), {idA, QVariant(), QStringLiteral("abcdef")}},
        {QStringLiteral("x"), QStringLiteral("no_such_object"), {}},
    };
    for (int round = 0; round < 2; ++round)
        for (const Case &c : cases) {
            const auto [length, got] = row(c.tag, c.name);
            EXPECT_EQ(length, c.tag.size()) << qPrintable(c.name);
            EXPECT_EQ(got, c.row) << qPrintable(c.name);
        }
}

// A query sent again with other text literals takes its new literals (the
// translation kept for the query's shape serves it): of another length where
// they are only compared, with the result's type of the new literal where it
// takes the length, and translated anew once its table changed.
TEST(StandinTableCache, AQuerySentAgainWithOtherLiteralsTakesThem)
{
    using test_sqlserver_cache_cpp::rowsOf;
    test_sqlserver_cache_cpp::TwoSessions file;
    ASSERT_TRUE(file.dir.isValid());
    auto &a = file.a, &b = file.b;
    a->Execute(QStringLiteral("create table T(ID int not null, CODE varchar(10) null, NOTE nvarchar(40) null)"));
    a->Execute(QStringLiteral("insert T values(1, 'a', N'first') insert T values(2, 'bcd', N'второй') "
                              "insert T values(3, 'it''s', N'') insert T values(4, 'a', N'first')"));
    struct Case
    {
        QString sql;
        QList<QVariantList> rows;
    };
    const QString first = QStringLiteral("first");
    const Case cases[] = {
        {QStringLiteral("select ID from T where CODE = 'a' order by ID"), {{1}, {4}}},
        {QStringLiteral("select ID from T where CODE = 'bcd' order by ID"), {{2}}},
        {QStringLiteral("select ID from T where CODE = 'it''s' order by ID"), {{3}}},
        {QStringLiteral("select ID from T where CODE = 'none' order by ID"), {}},
        {QStringLiteral("select ID from T where Upper(CODE) = Upper('BcD')"), {{2}}},
        {QStringLiteral("select ID from T where CODE in ('a', 'bcd') and NOTE <> N'first'"), {{2}}},
        {QStringLiteral("select ID from T where CODE in ('x', 'it''s') and NOTE <> N'first'"), {{3}}},
        {QStringLiteral("select NOTE from T where NOTE = N'второй'"), {{QStringLiteral("второй")}}},
        {QStringLiteral("select NOTE, CODE from T where ID = 1"), {{first, QStringLiteral("a")}}},
        {QStringLiteral("select NOTE, CODE from T where ID = 3"), {{QString(""), QStringLiteral("it's")}}},
    };
    for (int round = 0; round < 2; ++round)
        for (const Case &c : cases)
            EXPECT_EQ(rowsOf(*a, c.sql), c.rows) << qPrintable(c.sql);

    // A literal in the select list gives the column its length.
    for (const QString &tag : {QStringLiteral("ab"), QStringLiteral("abcdef"), QStringLiteral("x")}) {
        const TSqlResult r =
            a->Execute(QStringLiteral("select '%1' as TAG, ID from T where CODE = 'bcd'").arg(tag)).ResultSets().value(0);
        EXPECT_EQ(r.Columns.value(0).Length, tag.size());
        EXPECT_EQ(r.Rows, (QList<QVariantList>{{tag, 2}}));
    }

    // A compared parameter of another length is bound as it is.
    const QString byCode = QStringLiteral("select ID from T where CODE = ? order by ID");
    for (const QString &code : {QStringLiteral("a"), QStringLiteral("bcd"), QStringLiteral("it's")})
        EXPECT_EQ(a->Execute(byCode, QList<TSqlParam>{{QString(), code}}).ResultSets().value(0).Rows.size(),
                  code == QLatin1String("a") ? 2 : 1);

    // Another connection changes the table: the next literal's query reads it again.
    b->Execute(QStringLiteral("drop table T create table T(ID int not null, CODE int null, NOTE int null) "
                              "insert T values(7, 5, 6)"));
    EXPECT_EQ(rowsOf(*a, QStringLiteral("select NOTE, CODE from T where ID = 7")), (QList<QVariantList>{{6, 5}}));
    EXPECT_EQ(rowsOf(*a, QStringLiteral("select ID from T where CODE = '5' order by ID")), (QList<QVariantList>{{7}}));
}
