// Light queries: parameter parsing and literal binding, rows from the
// stand-in, the joined server error, and fetching into client data sets.
#include "tests/dbkernel/kernel_fixture.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/recordfetch.h"

using kernel_fixture_h::KernelDb;
using kernel_fixture_h::TTestLightQuery;

namespace test_lightquery_cpp {
QStringList names(const TParams &ps)
{
    QStringList out;
    for (int i = 0; i < ps.Count(); ++i)
        out << ps.Items(i)->Name;
    return out;
}
} // namespace test_lightquery_cpp

TEST(LightParams, ParsingSkipsLiteralsAndDoubleColons)
{
    TParams ps;
    ParseSQLParams(QStringLiteral("select ':X', a::b, :ID, :ID2 from T where c=:Id and d=':Z' and e=:\"my p\""), ps);
    EXPECT_EQ(test_lightquery_cpp::names(ps), QStringList({"ID", "ID2", "my p"}));
}

TEST(LightParams, BindingLiterals)
{
    TParams ps;
    ps.CreateParam(ftInteger, QStringLiteral("ID"), ptInput)->SetAsInteger(7);
    ps.CreateParam(ftString, QStringLiteral("NAME"), ptInput)->SetAsString(QStringLiteral("O'Hara"));
    ps.CreateParam(ftString, QStringLiteral("Q"), ptInput)->SetAsString(QStringLiteral("say \"hi\""));
    TParam *d = ps.CreateParam(ftDateTime, QStringLiteral("D"), ptInput);
    d->SetAsDateTime(EncodeDateTime(2024, 1, 2, 3, 4, 5, 6));
    ps.CreateParam(ftInteger, QStringLiteral("N"), ptInput)->SetValue(QVariant());
    const QString out = BindParamsToText(
        QStringLiteral("select * from T where (ID=:ID) and ID2=:ID2 and NAME=:NAME and Q=:Q and D=:D and N=:N "
                       "and X=':ID'"),
        ps);
    EXPECT_EQ(out, QStringLiteral("select * from T where (ID=7) and ID2=:ID2 and NAME='O''Hara' and Q=:Q and "
                                  "D={ts '2024-01-02 03:04:05.006'} and N=NULL and X=':ID'"));
    EXPECT_EQ(ReplaceBackticks(QStringLiteral("select 'a`b' from T")), QStringLiteral("select 'a'+char(96)+'b' from T"));
}

TEST_F(KernelDb, LightQueryReturnsRowsWithParameters)
{
    exec(QStringLiteral("create table P(ID int not null, NAME varchar(30) null, NOTE varchar(30) null)"));
    exec(QStringLiteral("insert into P values (1, 'Anna', 'x\"y')"));
    exec(QStringLiteral("insert into P values (2, 'O''Hara', null)"));
    exec(QStringLiteral("insert into P values (3, 'Boris', null)"));
    TTestLightQuery q(connection.get());
    q.SetSQL(QStringLiteral("select ID, NAME from P where ID >= :FROM_ID and (NAME = :NAME or NOTE = :NOTE) "
                            "order by ID"));
    q.ParamByName(QStringLiteral("FROM_ID"))->SetAsInteger(2);
    q.ParamByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("O'Hara"));
    // A double quote keeps the value a real parameter.
    q.ParamByName(QStringLiteral("NOTE"))->SetAsString(QStringLiteral("x\"y"));
    q.Open();
    EXPECT_TRUE(q.Active());
    ASSERT_EQ(q.GetRecordCount(), 1);
    EXPECT_EQ(q.GetFieldValue(QStringLiteral("ID")).toInt(), 2);
    EXPECT_FALSE(connection->IsQueryBusy());
    // A changed text closes the query and keeps the values of the names
    // that stay.
    q.SetSQL(QStringLiteral("select ID from P where NAME = :NAME"));
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.ParamByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("O'Hara"));
    q.Open();
    EXPECT_EQ(q.GetRecordCount(), 1);
    // An empty text leaves the query closed without error.
    TTestLightQuery empty(connection.get());
    empty.Open();
    EXPECT_FALSE(empty.Active());
}

TEST_F(KernelDb, ServerErrorsAreJoined)
{
    exec(QStringLiteral("create table P(ID int not null primary key)"));
    TTestLightQuery q(connection.get());
    // Two statement-ending errors in one batch.
    q.SetSQL(QStringLiteral("insert into P values (1)\r\ninsert into P values (1)\r\n"
                            "insert into P values (1)"));
    try {
        q.ExecSQL();
        FAIL();
    } catch (const EOleException &e) {
        const QStringList lines = e.Message().split(QStringLiteral("\r\n"));
        EXPECT_GE(lines.size(), 2) << e.Message().toStdString();
        EXPECT_TRUE(connection->IsErrorCode(e, e.ErrorCode));
        EXPECT_NE(e.ErrorCode, 0);
    }
}

TEST_F(KernelDb, FetchCopiesRowsIntoClientDataSet)
{
    exec(QStringLiteral("create table P(ID int not null, NAME varchar(30) null, KRN_GUID varchar(32) null)"));
    for (int i = 1; i <= 5; ++i)
        exec(QStringLiteral("insert into P values (%1, 'n%1', 'g%1')").arg(i));
    TTestLightQuery q(connection.get());
    q.SetSQL(QStringLiteral("select * from P order by ID"));
    q.Open();
    TOrvClientDataSet target;
    target.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    target.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
    target.FieldDefs().Add(QStringLiteral("KRN_GUID"), ftString, 32);
    target.CreateDataSet();
    q.FetchInto(&target, QString(), false);
    ASSERT_EQ(target.RecordCount(), 5);
    target.First();
    EXPECT_EQ(target.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("n1"));
    // A keyed fetch appends only the rows whose key is missing.
    target.Last();
    target.Delete();
    target.SetIndexFieldNames(QStringLiteral("ID"));
    EXPECT_EQ(FetchRecordsInto(q.GetDataSet(), &target, QStringLiteral("ID"), false, false), 1);
    EXPECT_EQ(target.RecordCount(), 5);
    EXPECT_THROW(FetchRecordsInto(q.GetDataSet(), &target, QStringLiteral("NOPE"), false, false), EDBKernelError);
    // Copying without audit fields leaves them untouched.
    q.First();
    target.First();
    target.Edit();
    target.FieldByName(QStringLiteral("KRN_GUID"))->SetAsString(QStringLiteral("mine"));
    target.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("changed"));
    q.CopyRecordTo(&target);
    target.Post();
    EXPECT_EQ(target.FieldByName(QStringLiteral("KRN_GUID"))->AsString(), QStringLiteral("mine"));
    EXPECT_EQ(target.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("n1"));
}
