// Requests: the model, the stored form, the compiler and execution against
// the stand-in.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/dbkernel/schema/table/temptables.h"
#include "orv_lib/dbkernel/trace/baselog.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QTemporaryDir>

#include "tests/dbkernel/meta_fixture.h"

#include <gtest/gtest.h>

namespace test_dbrequest_cpp {

// Gives the owner a fixed class name, which shows up in the debug comment of the compiled text as
// TM1.R1.
class TM1 : public TComponent
{
public:
    using TComponent::TComponent;
    QString ClassName() const override { return QStringLiteral("TM1"); }
};

// CLIENTS <- VISITS (VISITS.CLIENTS_ID references CLIENTS.CLIENTS_ID) and
// CLIENTS <- PHONES.
QList<TDBRequest::TRequestLink> links(TDBRequest *, const QString &table, bool childSide)
{
    const QList<TDBRequest::TRequestLink> all{{"CLIENTS", "VISITS", "CLIENTS_ID", "CLIENTS_ID", nullptr},
                                              {"CLIENTS", "PHONES", "CLIENTS_ID", "OWNER_ID", nullptr}};
    QList<TDBRequest::TRequestLink> r;
    // With childSide set, the links in which the table is the child are returned, otherwise those
    // in which it is the parent. CLIENTS as parent gives both links, VISITS as child gives the
    // first, and an unknown table gives an empty list. Case does not matter.
    for (const auto &l : all)
        if ((childSide ? l.Child : l.Parent).compare(table, Qt::CaseInsensitive) == 0)
            r << l;
    return r;
}

// Tests the request model and the compiler without a database: the access is never connected, and
// the links come from the hook instead of loaded metadata.
class RequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hook is static and serves every request in the process, so TearDown has to clear it;
        // otherwise later tests that rely on TABLELINK would get these links.
        TDBRequest::LinksHook() = links;
        owner = std::make_unique<TM1>();
        req = new TDBRequest(owner.get());
        req->SetName("R1");
        req->SetDBAccess(&access);
    }
    void TearDown() override { TDBRequest::LinksHook() = nullptr; }
    // Fills the request with the worked example used by many tests here: two joined tables, one
    // column of each, a condition with a parameter and an order. It adds to what is already there,
    // so it is called on a request whose sections are empty or whose leftovers do not matter.
    void example()
    {
        req->ParentPacketRecords = false;
        // Becomes SELECT TOP 50. ParentPacketRecords has to be off for this value to be used.
        req->PacketRecords = 50;
        TFromItem *c = req->From().Add();
        c->SetTableName("CLIENTS");
        c->SetAlias("C");
        TFromItem *v = req->From().Add();
        v->SetTableName("VISITS");
        v->SetAlias("V");
        // The master is named by its alias C, not by its table name. No join expression is given,
        // so the compiler takes the condition from the links.
        v->SetMasterTable("C");
        TSelectItem *s1 = req->Select().Add();
        s1->SetText("NAME");
        s1->SetOrigin("C");
        TSelectItem *s2 = req->Select().Add();
        s2->SetText("VISIT_DATE");
        s2->SetOrigin("V");
        req->Where().Add()->SetText("C.NAME like :NAME");
        req->Order().Add()->SetText("C.NAME");
    }
    // Declared before the owner and so destroyed after it, because the request points at this
    // access.
    TDBAccess access;
    std::unique_ptr<TM1> owner;
    TDBRequest *req = nullptr;
};

TEST_F(RequestTest, WorkedExampleCompilesToItsText)
{
    example();
    req->SetCompiled(true);
    // Each clause is one entry of the list, with its line break inside: 0 is the debug comment, 1
    // the select, 2 the from, 3 the where and 4 the order. The joined form ends with a space,
    // which the comparison includes.
    EXPECT_EQ(req->CompiledSQL().ToStringList(),
              (QStringList{"/* TM1.R1 */", "SELECT TOP 50\n C.NAME, V.VISIT_DATE",
                           "FROM\n CLIENTS C JOIN VISITS V ON C.CLIENTS_ID = V.CLIENTS_ID ",
                           "WHERE\n (C.NAME like :NAME)", "ORDER BY\n C.NAME"}));
    ASSERT_EQ(req->Params().Count(), 1);
    EXPECT_EQ(req->Params().Items(0)->Name, QStringLiteral("NAME"));
    // VISITS is on the child side of its link to CLIENTS, and compiling records that on the from
    // item.
    EXPECT_TRUE(req->From().GetItem(1)->IsChild);
    // Any change marks the request not compiled.
    req->Select().GetItem(0)->SetAlias("N");
    EXPECT_FALSE(req->Compiled());
}

// A and B have no master, so each is a root with a select of its own. A column that belongs to the
// other root becomes null under that column's name, which keeps the columns of the branches in
// line.
TEST_F(RequestTest, TwoRootsGiveUnionAllWithPlaceholdersAndOneOrderBy)
{
    req->ParentPacketRecords = false;
    // No row limit, so there is no TOP and "SELECT " is followed directly by the line break.
    req->PacketRecords = -1;
    InsertRequestDebugInfoEnabled() = false;
    TFromItem *a = req->From().Add();
    a->SetTableName("A");
    TFromItem *b = req->From().Add();
    b->SetTableName("B");
    TSelectItem *x = req->Select().Add();
    x->SetText("X");
    x->SetOrigin("A");
    TSelectItem *y = req->Select().Add();
    y->SetText("Y");
    y->SetOrigin("B");
    // The order is given by position and is written once, after the last branch, where it applies
    // to the whole union.
    req->Order().Add()->SetText("1");
    req->SetCompiled(true);
    InsertRequestDebugInfoEnabled() = true;
    EXPECT_EQ(req->CompiledSQL().ToStringList(),
              (QStringList{"SELECT \n A.X,  null  Y", "FROM\n A A", "", "UNION ALL", "", "SELECT \n  null  X, B.Y",
                           "FROM\n B B", "ORDER BY\n 1"}));
}

TEST_F(RequestTest, JoinOptimizationDropsUnusedTables)
{
    example();
    // Removes V.VISIT_DATE. The condition and the order name C alone, so VISITS is then unused.
    req->Select().Delete(1); // nothing of V is used any more
    req->JoinOptimization = true;
    req->SetCompiled(true);
    EXPECT_EQ(req->CompiledSQL()[2], QStringLiteral("FROM\n CLIENTS C"));
    // Without the optimisation the join stays.
    req->JoinOptimization = false;
    // The switch is set by plain assignment, so the compiled mark is dropped by hand to make sure
    // the text is built again.
    req->SetCompiled(false);
    req->SetCompiled(true);
    EXPECT_TRUE(req->CompiledSQL()[2].contains("JOIN VISITS V"));
    // A filtered table is kept and forces an inner join.
    req->JoinOptimization = true;
    // The operator asks for an outer join, but Filtered overrides it: the expected text has a
    // plain JOIN although no column of V is selected.
    req->From().GetItem(1)->SetJoinOperator("left outer join");
    req->From().GetItem(1)->Filtered = true;
    req->SetCompiled(false);
    req->SetCompiled(true);
    EXPECT_EQ(req->CompiledSQL()[2], QStringLiteral("FROM\n CLIENTS C JOIN VISITS V ON C.CLIENTS_ID = V.CLIENTS_ID "));
}

TEST_F(RequestTest, TitleCannotEndTheDebugComment)
{
    example();
    req->Title = "Report */ drop table X --'";
    req->SetCompiled(true);
    // The closing mark inside the title is split by a space, and its single quote is doubled. The
    // three quotes at the end are that doubled quote and the one that closes the title.
    EXPECT_EQ(req->CompiledSQL()[0], QStringLiteral("/* TM1.R1 'Report * / drop table X --''' */"));
}

TEST_F(RequestTest, ConditionsHintsAndParameterNames)
{
    example();
    req->Where().Clear();
    // Returns the new condition so that the caller can set its parameter values in the same
    // statement.
    auto add = [&](const QString &text, int group) {
        TWhereItem *w = req->Where().Add();
        w->SetText(text);
        w->SetGroup(group);
        return w;
    };
    // Conditions of group 3 are joined by OR inside one pair of brackets, even though another
    // condition stands between them. Group 0 stands alone and is joined by AND.
    add("C.A = :ID", 3)->Params.ParamByName("ID")->SetValue(1);
    add("C.B = 2", 0);
    // The same parameter name with another value. The compiler renames the second one to ID1 in
    // the text and in the parameter list, so both values, 1 and 2, are kept.
    add("V.C = :ID", 3)->Params.ParamByName("ID")->SetValue(2);
    req->From().GetItem(1)->JoinHint = "hash";
    req->From().GetItem(1)->SetJoinOperator("left outer join");
    req->MaxDop = 2;
    req->UnionHint = "concat";
    req->SetCompiled(true);
    const QStringList sql = req->CompiledSQL().ToStringList();
    // The join hint goes between the outer join operator and the word JOIN, and the operator comes
    // out in upper case.
    EXPECT_EQ(sql[2], QStringLiteral("FROM\n CLIENTS C LEFT OUTER HASH JOIN VISITS V ON C.CLIENTS_ID = V.CLIENTS_ID "));
    EXPECT_EQ(sql[3], QStringLiteral("WHERE\n ((C.A = :ID)\n      OR (V.C = :ID1))\n AND (C.B = 2)"));
    // The union hint and the parallelism limit share one OPTION clause, which is the last entry.
    EXPECT_EQ(sql.last(), QStringLiteral("OPTION(CONCAT UNION,maxdop 2)"));
    ASSERT_EQ(req->Params().Count(), 2);
    EXPECT_EQ(req->Params().Items(1)->Name, QStringLiteral("ID1"));
    EXPECT_EQ(req->Params().Items(1)->Value().toInt(), 2);

    // Errors of the compiler.
    req->Select().GetItem(1)->SetAlias(QString(32, u'A'));
    EXPECT_THROW(req->SetCompiled(true), EDBKernelError);
    req->Select().GetItem(1)->SetAlias(QString(31, u'A'));
    EXPECT_NO_THROW(req->SetCompiled(true));
    // Aliases are compared without regard to case, so c collides with the C of CLIENTS.
    req->From().GetItem(1)->SetAlias("c");
    try {
        req->SetCompiled(false);
        req->SetCompiled(true);
        ADD_FAILURE();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("R1: duplicate alias name 'c'."));
    }
    // A failed compile leaves the request marked as not compiled.
    EXPECT_FALSE(req->Compiled());
}

// An equals sign directly after a plain parameter name gets a space before it, so that the name
// ends there. In a quoted name the sign belongs to the name and the text stays as it is.
TEST_F(RequestTest, ParameterNamesWithEqualsAreSeparatedOnce)
{
    example();
    struct Case {
        const char *text, *stored, *param;
    } cases[] = {
        {"C.A = :ID=1", "C.A = :ID =1", "ID"},
        {"C.A = :\"a=b\"", "C.A = :\"a=b\"", "a=b"},
        {"C.A = :'a=b'", "C.A = :'a=b'", "a=b"},
    };
    for (const Case &c : cases) {
        // Each pass adds another condition, but every item has its own parameter list, so the
        // count stays 1.
        TWhereItem *w = req->Where().Add();
        w->SetText(QString::fromLatin1(c.text));
        EXPECT_EQ(w->GetText(), QString::fromLatin1(c.stored)) << c.text;
        ASSERT_EQ(w->Params.Count(), 1) << c.text;
        EXPECT_EQ(w->Params.Items(0)->Name, QString::fromLatin1(c.param)) << c.text;
        TFromItem *f = req->From().GetItem(1);
        // Join expressions go through the same treatment as conditions.
        f->SetJoinExpr(QString::fromLatin1(c.text));
        EXPECT_EQ(f->JoinExpr(), QString::fromLatin1(c.stored)) << c.text;
    }
}

TEST_F(RequestTest, ModelRules)
{
    TFromItem *a = req->From().Add();
    a->SetTableName("A");
    // The first from item takes the updates without being told to.
    EXPECT_TRUE(a->Updates());
    // The first table takes the updates before it is named.
    EXPECT_EQ(req->UpdateTable(), QStringLiteral("A"));
    TFromItem *b = req->From().Add();
    b->SetTableName("B");
    b->SetAlias("BB");
    // At most one table takes the updates, so marking B clears the mark on A.
    b->SetUpdates(true);
    EXPECT_FALSE(a->Updates());
    EXPECT_EQ(req->UpdateTable(), QStringLiteral("B"));
    EXPECT_EQ(req->UpdateAlias(), QStringLiteral("BB"));

    TWhereItem *w = req->Where().Add();
    w->SetText("X = :A= 1");
    EXPECT_EQ(w->GetText(), QStringLiteral("X = :A = 1"));
    ASSERT_EQ(w->Params.Count(), 1);
    EXPECT_EQ(w->Params.Items(0)->Name, QStringLiteral("A"));

    req->Order().Add()->SetText("X");
    // Clears the from items but keeps the order, so a test that reuses a request has to clear
    // Order itself.
    req->ClearSections();
    EXPECT_EQ(req->Order().Count(), 1);
    EXPECT_EQ(req->From().Count(), 0);

    // The whole name has to match: P1 is replaced, P10 is left alone, and a closing bracket ends a
    // name as a space does.
    EXPECT_EQ(ReplaceSqlParam("a = :P1 and b = :P10 or c=:P1)", "P1", "@v"), QStringLiteral("a = @v and b = :P10 or c=@v)"));

    // Sub-request IDs are unique within a request. Creating 4 twice throws, and so does asking for
    // 7, which does not exist.
    req->CreateSubRequest(4);
    EXPECT_THROW(req->CreateSubRequest(4), EDBKernelError);
    try {
        req->GetSubRequest(7);
        ADD_FAILURE();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TDBRequest error: invalid subrequest ID (7)."));
    }
    // A new sub-request starts without a row limit.
    EXPECT_EQ(req->GetSubRequest(4)->PacketRecords, -1);

    TCalcExpr e;
    // The part after the name gives the type, with a size in brackets where the type needs one.
    // VARCHAR(20) gives a string of size 20, VARCHAR alone is refused.
    req->ParseFieldDescriptor(nullptr, "CALC(D.DATETIME)", e);
    EXPECT_EQ(e.FieldType, ftDateTime);
    req->ParseFieldDescriptor(nullptr, "CALC(S.VARCHAR(20))", e);
    EXPECT_EQ(e.FieldType, ftString);
    EXPECT_EQ(e.Size, 20);
    EXPECT_THROW(req->ParseFieldDescriptor(nullptr, "CALC(S.VARCHAR)", e), EDBKernelError);

    // Assign keeps the target's SQL and Params.
    TDBRequest other;
    other.SetSQL("select :Q");
    // The from items were cleared above, so the example brings in exactly the two that the copy is
    // checked for.
    example();
    other.Assign(*req);
    // The text form ends each line with a carriage return and a line feed, the last one included.
    EXPECT_EQ(other.SQL().Text(), QStringLiteral("select :Q\r\n"));
    EXPECT_EQ(other.From().Count(), 2);
    EXPECT_EQ(other.GetSubRequestCount(), 1); // sub-requests are copied
}

TEST_F(RequestTest, StoredFormRoundTripsAndHandBuiltStreamReads)
{
    example();
    // The values set from here on differ from what the example leaves, so a property lost in
    // storing would show in the comparison.
    req->Where().GetItem(0)->SetGroup(2);
    req->From().GetItem(1)->TableHint = "INDEX(IX1)";
    req->Select().GetItem(1)->UseInTempTableResult = false;
    req->Select().GetItem(1)->DataType = dtDateTime;
    req->SetSQL("select 1 where a = :P");
    req->ConvertParamsIntoVarsState = gfsOn;
    QTemporaryDir dir;
    const QString file = dir.filePath("r1.req");
    req->SaveToFile(file);

    TDBRequest back;
    back.LoadFromFile(file);
    const TStreamComponent t1 = back.ToStream(), t2 = req->ToStream();
    // The component trees are compared first and then their bytes, so a difference in the written
    // order or in a value type is found too.
    EXPECT_TRUE(t1 == t2);
    EXPECT_EQ(WriteComponentStream(t1), WriteComponentStream(t2));
    EXPECT_EQ(back.Name(), QStringLiteral("R1"));
    EXPECT_EQ(back.From().GetItem(1)->MasterTable(), QStringLiteral("C"));
    EXPECT_EQ(back.Where().GetItem(0)->Group(), 2);
    EXPECT_FALSE(back.Select().GetItem(1)->UseInTempTableResult);
    EXPECT_EQ(back.Params().Count(), 1);
    EXPECT_EQ(back.ConvertParamsIntoVarsState, gfsOn);
    // The compiled state is not part of the stored form; a loaded request has to be compiled
    // again.
    EXPECT_FALSE(back.Compiled());

    // A stream as the class library writes it, made by hand.
    QByteArray b("TPF0", 4);
    // Writes a short string: one byte for the length, then the characters without a closing zero.
    auto str = [&](const char *s) {
        b.append(char(strlen(s)));
        b.append(s);
    };
    // The class name comes first and then the component's name; the properties follow as pairs of
    // name and typed value.
    str("TDBRequest");
    str("Q1");
    str("Select");
    b.append(char(vaCollection));
    // Each item of a collection opens with a list mark and holds its own properties.
    b.append(char(vaList));
    str("Text");
    b.append(char(vaString));
    str("NAME");
    str("Origin");
    b.append(char(vaString));
    str("T");
    // The first zero ends the item's properties, the second ends the collection.
    b.append(char(0));
    b.append(char(0));
    str("From");
    b.append(char(vaCollection));
    b.append(char(vaList));
    str("TableName");
    b.append(char(vaString));
    str("CLIENTS");
    str("Alias");
    b.append(char(vaString));
    str("T");
    b.append(char(0));
    b.append(char(0));
    // Old compiled text stored in the stream. It has to be ignored on loading, which the count of
    // zero below checks.
    str("CompiledSQL.Strings");
    b.append(char(vaList));
    b.append(char(vaString));
    str("stale");
    b.append(char(0));
    str("DBAccess");
    // A reference to another component by name. The test sets the access itself before loading, as
    // no component of that name is made here.
    b.append(char(vaIdent));
    str("DBAccess1");
    str("PacketRecords");
    // A whole number of one byte; it comes back as TOP 10 in the compiled text.
    b.append(char(vaInt8));
    b.append(char(10));
    str("ParentPacketRecords");
    b.append(char(vaFalse));
    // One zero ends the properties of the request, the other its list of child components, which
    // is empty.
    b.append(char(0));
    b.append(char(0));
    TDBRequest hand;
    hand.SetDBAccess(&access);
    hand.LoadFromStream(ReadComponentStream(b, "hand.req"), "hand.req");
    EXPECT_TRUE(hand.CompiledSQL().Count() == 0);
    InsertRequestDebugInfoEnabled() = false;
    // Nothing has compiled the request before this call, so asking for the text compiles it. The
    // entries are joined with line ends.
    EXPECT_EQ(hand.GetCompiledText(), QStringLiteral("SELECT TOP 10\n T.NAME\r\nFROM\n CLIENTS T\r\n"));
    InsertRequestDebugInfoEnabled() = true;
}

// A connected fixture with a real CLIENTS table of two rows, used to run statements and as the
// base of the metadata tests below.
class RequestDb : public kernel_db::StandinAccessTest
{
protected:
    RequestDb() : StandinAccessTest(QStringLiteral("requesttest"), false) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        access.ExecSQL("create table CLIENTS(CLIENTS_ID int, NAME varchar(40))");
        access.ExecSQL("insert into CLIENTS values (1, 'Ann')");
        access.ExecSQL("insert into CLIENTS values (2, 'Bob')");
    }
};

TEST_F(RequestDb, ExecutionReturnsRowsRunsInTransactionAndFillsTempTable)
{
    TDBRequest r;
    r.SetDBAccess(&access);
    r.SetSQL("update CLIENTS set NAME = :N where CLIENTS_ID = :ID");
    r.ParamByName("N")->SetAsString("Cid");
    r.ParamByName("ID")->SetAsInteger(2);
    r.ConvertParamsIntoVarsState = gfsOn;
    // Emptied so that the transaction counted below belongs to this statement and not to the
    // inserts of SetUp.
    db->ClearJournal();
    // The result is the number of rows changed.
    EXPECT_EQ(r.ExecSQL(), 1);
    const QStringList q = r.Query()->SQL()->ToStringList();
    // The length of the variable follows the value: Cid has three characters.
    EXPECT_EQ(q.value(0), QStringLiteral("declare @DBK_SYS_VAR_N varchar(3)"));
    EXPECT_EQ(q.value(1), QStringLiteral("set @DBK_SYS_VAR_N = :N"));
    EXPECT_EQ(q.value(2), QStringLiteral("declare @DBK_SYS_VAR_ID int"));
    EXPECT_EQ(q.value(4), QStringLiteral("update CLIENTS set NAME = @DBK_SYS_VAR_N where CLIENTS_ID = @DBK_SYS_VAR_ID"));
    EXPECT_GE(journalCount("begin tran"), 1);
    EXPECT_EQ(access.SelectValue("select NAME from CLIENTS where CLIENTS_ID = 2").toString(), QStringLiteral("Cid"));

    TDBRequest empty;
    empty.SetDBAccess(&access);
    try {
        // With neither SQL nor sections there is nothing to run, which raises an error instead of
        // passing silently.
        empty.ExecSQL();
        ADD_FAILURE();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No SQL statement available."));
    }

    // Sections into a ## temporary table, then read back.
    TDBRequest t;
    t.SetDBAccess(&access);
    t.ParentPacketRecords = false;
    t.PacketRecords = -1;
    TFromItem *f = t.From().Add();
    // Without an alias the table is addressed by its own name, as the origins and the condition
    // below do.
    f->SetTableName("CLIENTS");
    TSelectItem *s1 = t.Select().Add();
    s1->SetText("CLIENTS_ID");
    s1->SetOrigin("CLIENTS");
    TSelectItem *s2 = t.Select().Add();
    s2->SetText("NAME");
    s2->SetOrigin("CLIENTS");
    // Leaves the column out of the temporary table while it stays in the request. The run must not
    // leave it marked as excluded, which is checked afterwards.
    s2->UseInTempTableResult = false;
    t.Where().Add()->SetText("CLIENTS.CLIENTS_ID > :MINID");
    // The parameter exists as soon as the condition text is set, so its value can be given before
    // compiling.
    t.FindParam("MINID")->SetAsInteger(0);
    t.ExecIntoTempTable("##REQ_TMP");
    EXPECT_EQ(access.SelectValue("select count(*) from ##REQ_TMP").toInt(), 2);
    // An existing table of that name is dropped first, so the call can be repeated.
    EXPECT_TRUE(t.CompiledSQL()[0].startsWith("if object_id('tempdb..##REQ_TMP') is not NULL drop table ##REQ_TMP"));
    EXPECT_FALSE(t.Select().GetItem(1)->Excluded);

    // Compiled sections through the request's query return rows.
    t.CompileAndPrepare();
    t.Query()->Open();
    int rows = 0;
    for (t.Query()->First(); !t.Query()->Eof(); t.Query()->Next())
        ++rows;
    EXPECT_EQ(rows, 2);
}

} // namespace test_dbrequest_cpp

namespace test_dbrequest_cpp {

// The compiler against metadata loaded from METATABLE, METAFIELD and
// TABLELINK (no links hook): CLIENTS <- VISITS by CLIENTS_ID, CLIENTS <-
// CARDS by OWNER_ID, CLIENTS <- CLIENTS_EXT (a one-to-one extension), and
// CLIENTS <- PHONES / CLIENTS <- MAILS as two alternatives.
class RequestMeta : public RequestDb
{
protected:
    // CLIENTS exists as a real table; the others are described in the metadata alone, which is
    // enough for compiling. The rows have to be in place before LoadMetadata, and the request is
    // built after it.
    void SetUp() override
    {
        RequestDb::SetUp();
        kernel_db::CreateMetadataTables(access);
        // Codes, titles and filters of the data subsets are matched by position: ACT is the second
        // code and takes the second filter. The mark $$$ is replaced by the table's alias, so for
        // alias C the default subset gives C.ACTIVE=1.
        table("CLIENTS", "CLIENTS_ID", {{"CLIENTS_ID", dtInteger}, {"NAME", dtString}, {"ACTIVE", dtInteger}},
              "DataSubSetCodes=ALL,ACT\r\nDataSubSetTitles=All,Active\r\nDataSubSetFilters=1=1,$$$.ACTIVE=1\r\n"
              "DefaultDataSubSet=ACT");
        table("VISITS", "VISITS_ID", {{"VISITS_ID", dtInteger}, {"CLIENTS_ID", dtInteger}, {"VISIT_DATE", dtDateTime}});
        table("CARDS", "CARDS_ID", {{"CARDS_ID", dtInteger}, {"OWNER_ID", dtInteger}, {"NAME", dtString}});
        table("CLIENTS_EXT", "CLIENTS_ID", {{"CLIENTS_ID", dtInteger}, {"NOTE", dtString}});
        table("PHONES", "PHONES_ID", {{"PHONES_ID", dtInteger}, {"CLIENTS_ID", dtInteger}, {"PHONE", dtString}});
        table("MAILS", "MAILS_ID", {{"MAILS_ID", dtInteger}, {"CLIENTS_ID", dtInteger}, {"MAIL", dtString}});
        link("CLIENTS", "VISITS", "CLIENTS_ID", "CLIENTS_ID", "R");
        link("CLIENTS", "CARDS", "CLIENTS_ID", "OWNER_ID", "R");
        // The one link of kind B. It makes CLIENTS_EXT an extension of CLIENTS, unlike VISITS,
        // which has a link over the same columns but of kind R.
        link("CLIENTS", "CLIENTS_EXT", "CLIENTS_ID", "CLIENTS_ID", "B");
        link("CLIENTS", "PHONES", "CLIENTS_ID", "CLIENTS_ID", "R");
        link("CLIENTS", "MAILS", "CLIENTS_ID", "CLIENTS_ID", "R");
        access.LoadMetadata();
        req = new TDBRequest(&owner);
        req->SetName("R1");
        req->SetDBAccess(&access);
        req->ParentPacketRecords = false;
        req->PacketRecords = -1;
        InsertRequestDebugInfoEnabled() = false;
    }
    void TearDown() override
    {
        InsertRequestDebugInfoEnabled() = true;
        RequestDb::TearDown();
    }
    // Adds the metadata of one table. Every field gets FSIZE 30, which is why a looked-up NAME is
    // later typed varchar(30). ORD follows the order of the list, and so does the expansion of a
    // star.
    void table(const QString &name, const QString &keys, const QList<std::pair<QString, int>> &fields,
               const QString &custom = QString())
    {
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                      "values (%1, %2, %3, 'T')")
                           .arg(SqlStr(name), SqlStr(keys), SqlStr(custom)));
        int ord = 0;
        for (const auto &f : fields)
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE) values (%1, %2, %3, %4, 'F', 'T', 30)")
                               .arg(SqlStr(name), SqlStr(f.first))
                               .arg(++ord)
                               .arg(f.second));
    }
    // The insert names no columns, so the values have to follow the column order of TABLELINK: the
    // fixed 'N' and the empty custom text stand before the kind.
    void link(const QString &parent, const QString &child, const QString &keys, const QString &refs,
              const QString &kind)
    {
        access.ExecSQL(QStringLiteral("insert into TABLELINK values (%1, %2, %3, %4, 'N', '', %5)")
                           .arg(SqlStr(parent), SqlStr(child), SqlStr(keys), SqlStr(refs), SqlStr(kind)));
    }
    TFromItem *from(const QString &table, const QString &alias, const QString &master = QString())
    {
        return metafixture::AddFrom(req, table, alias, master);
    }
    TSelectItem *column(const QString &text, const QString &origin)
    {
        return metafixture::AddColumn(req, text, origin);
    }
    QStringList compile()
    {
        // Dropping the mark first forces a new compile even when the test has changed nothing but
        // a plain field. Compiler errors pass through to the caller. With the debug comment off,
        // entry 0 is the select and entry 1 the from.
        req->SetCompiled(false);
        req->SetCompiled(true);
        return req->CompiledSQL().ToStringList();
    }
    TComponent owner;
    TDBRequest *req = nullptr;
};

TEST_F(RequestMeta, ReportTemporaryTablesJoinThroughTheirOwnLinks)
{
    // A report's temporary table, described and registered under the report's name.
    TTableStruct desc;
    desc.OwnAccess = &access;
    desc.TableName = QStringLiteral("#VISIT_SUM");
    // All three columns are integers. CLIENTS_ID is the one that the link below uses.
    for (const char *name : {"VISIT_SUM_ID", "CLIENTS_ID", "TOTAL"}) {
        TFieldItem *f = desc.Fields->Add();
        f->FieldName = QString::fromLatin1(name);
        f->DataType = dtInteger;
    }
    TIndexItem *pk = desc.Indexes->Add();
    pk->IndexFields = QStringLiteral("VISIT_SUM_ID");
    pk->Options = {idxPrimary};
    // Describes a reference from the temporary table to CLIENTS. TABLELINK has no row for it, so
    // the join can come from this link alone.
    TLinkItem *l = desc.Links->Add();
    l->MasterTable = QStringLiteral("CLIENTS");
    l->MasterFields = QStringLiteral("CLIENTS_ID");
    // The new properties object is handed to the access and not deleted here. It is filed under
    // the report's name and the table's name.
    access.SetTempTableProps(QStringLiteral("VisitsReport"), QStringLiteral("#VISIT_SUM"),
                             new TTempTableProps(&access, &desc));

    req->IgnoreDataSubSets = true;
    from("#VISIT_SUM", "S");
    from("CLIENTS", "C", "S");
    column("TOTAL", "S");
    column("NAME", "C");
    // Without the report's title the temporary table is unknown.
    EXPECT_THROW(compile(), EDBKernelError);
    // The title is what leads the compiler to the tables registered for this report; it has to be
    // the name used in the registration.
    req->Title = QStringLiteral("VisitsReport");
    EXPECT_EQ(compile().value(1), QStringLiteral("FROM\n #VISIT_SUM S JOIN CLIENTS C ON S.CLIENTS_ID = C.CLIENTS_ID "));
}

TEST_F(RequestMeta, JoinsComeFromTableLinkBothWays)
{
    // A hook left by another test would replace the metadata that this test is about.
    ASSERT_FALSE(TDBRequest::LinksHook());
    struct Case
    {
        QString root, rootAlias, detail, detailAlias, masterFields, from;
    };
    // Empty master fields leave the choice of columns to the metadata. In the last case they name
    // OWNER_ID, the column on the side of CARDS.
    const QList<Case> cases{
        // The detail holds the reference (a child link of the master).
        {"CLIENTS", "C", "VISITS", "V", "", "FROM\n CLIENTS C JOIN VISITS V ON C.CLIENTS_ID = V.CLIENTS_ID "},
        // The detail is referenced by the master (a reference link).
        {"VISITS", "V", "CLIENTS", "C", "", "FROM\n VISITS V JOIN CLIENTS C ON V.CLIENTS_ID = C.CLIENTS_ID "},
        // Key and reference columns of different names.
        {"CARDS", "K", "CLIENTS", "C", "", "FROM\n CARDS K JOIN CLIENTS C ON K.OWNER_ID = C.CLIENTS_ID "},
        {"CLIENTS", "C", "CARDS", "K", "OWNER_ID", "FROM\n CLIENTS C JOIN CARDS K ON C.CLIENTS_ID = K.OWNER_ID "},
    };
    for (const Case &c : cases) {
        // One request serves all cases, so its sections are emptied before each.
        req->ClearSections();
        req->IgnoreDataSubSets = true;
        from(c.root, c.rootAlias);
        from(c.detail, c.detailAlias, c.rootAlias)->SetMasterFields(c.masterFields);
        column("CLIENTS_ID", c.rootAlias);
        column("*", c.detailAlias);
        const QStringList sql = compile();
        EXPECT_EQ(sql.value(1), c.from) << c.root.toStdString() << "/" << c.detail.toStdString();
    }
    // The worked example through the loaded metadata.
    req->ClearSections();
    req->IgnoreDataSubSets = false;
    // This code turns off the default subset of CLIENTS. Without it the where clause would also
    // hold C.ACTIVE=1.
    from("CLIENTS", "C")->DataSubSetCode = "<ignore_defaul_datasubset>";
    from("VISITS", "V", "C");
    column("NAME", "C");
    column("VISIT_DATE", "V");
    req->Where().Add()->SetText("C.NAME like :NAME");
    req->Order().Add()->SetText("C.NAME");
    EXPECT_EQ(compile(), (QStringList{"SELECT \n C.NAME, V.VISIT_DATE",
                                      "FROM\n CLIENTS C JOIN VISITS V ON C.CLIENTS_ID = V.CLIENTS_ID ",
                                      "WHERE\n (C.NAME like :NAME)", "ORDER BY\n C.NAME"}));
    // Unknown pair of tables.
    req->From().GetItem(1)->SetTableName("PHONES_X");
    // PHONES_X has no link to CLIENTS and no metadata, so compiling fails instead of joining
    // without a condition.
    EXPECT_THROW(compile(), EDBKernelError);
}

TEST_F(RequestMeta, DescriptorsGiveTypedNullsAndParametersDeclareDialectTypes)
{
    from("CLIENTS", "C")->DataSubSetCode = "<IGNORE_DEFAUL_DATASUBSET>";
    column("NAME", "C");
    // A descriptor has no column behind it, so it compiles to a null of the right type under its
    // own name: AGE.INT becomes convert(int,null) AGE. For LOOK the type comes from the metadata
    // of the field named, here CLIENTS.NAME.
    column("CALC(AGE.INT)", "C");
    column("LOOK(CN.CLIENTS.NAME)", "C");
    column("CALC(AMOUNT.MONEY)", "C");
    EXPECT_EQ(compile().value(0), QStringLiteral("SELECT \n C.NAME, convert(int,null) AGE, convert(varchar(30),null) CN, "
                                                 "convert(money,null) AMOUNT"));
    // An unknown lookup field names the descriptor and the metadata's error.
    req->Select().GetItem(2)->SetText("LOOK(CN.CLIENTS.NONE)");
    try {
        compile();
        ADD_FAILURE();
    } catch (const EDBKernelError &e) {
        // The message names the request and the descriptor and goes on after the line break with
        // the cause, whose wording is not checked.
        EXPECT_TRUE(e.Message().startsWith("R1. Invalid lookup field descriptor: LOOK(CN.CLIENTS.NONE).\n")) << e.Message().toStdString();
    }

    // Parameter variables: the dialect's names; types it has no name of its
    // own for keep theirs rather than a one-character varchar.
    struct Case
    {
        TFieldType type;
        QVariant value;
        int serverMajor;
        QString declared;
    };
    // A string is declared with the length of its value, so abc gives varchar(3) and an empty one
    // plain varchar. A memo has no fixed length and gets the largest form of the server: 8000 for
    // major version 8, max for 10.
    const QList<Case> cases{{ftInteger, 5, 8, "int"},
                            {ftString, "abc", 8, "varchar(3)"},
                            {ftString, "", 8, "varchar"},
                            {ftDateTime, 40000.5, 8, "datetime"},
                            {ftCurrency, 2.5, 8, "money"},
                            {ftSmallint, 300, 8, "smallint"},
                            {ftMemo, "long", 8, "varchar(8000)"},
                            {ftMemo, "long", 10, "varchar(max)"}};
    for (const Case &c : cases) {
        if (access.GetServerMajorVersion() != c.serverMajor) {
            // The server reports another version: connect again to learn it.
            db->SetProductVersion(c.serverMajor == 8 ? QStringLiteral("8.0.2039") : QStringLiteral("10.0.5500.0"));
            // The version is learned when connecting, so a changed product version shows after a
            // reconnect.
            access.Disconnect(false, false);
            access.Connect(7);
            ASSERT_EQ(access.GetServerMajorVersion(), c.serverMajor);
        }
        TDBRequest r;
        r.SetDBAccess(&access);
        r.ConvertParamsIntoVarsState = gfsOn;
        r.SetSQL("select :P as V");
        r.ParamByName("P")->DataType = c.type;
        r.ParamByName("P")->SetValue(c.value);
        // Builds the query text with its variables but does not run it, so the declaration can be
        // checked even for values that are not read back.
        r.PrepareQuery(r.SQL().ToStringList());
        EXPECT_EQ(r.Query()->SQL()->ToStringList().value(0), "declare @DBK_SYS_VAR_P " + c.declared) << c.declared.toStdString();
        // Dates are left out because the variant holds a number whose text differs from that of
        // the field. An empty string is left out as well.
        if (c.type != ftDateTime && (c.type != ftString || !c.value.toString().isEmpty())) {
            r.Query()->Open();
            EXPECT_EQ(r.Query()->FieldByName("V")->AsString(), c.value.toString()) << c.declared.toStdString();
            r.Query()->Close();
        }
    }
}

TEST_F(RequestMeta, AlternativesStarsDataSubsetsAndExtensions)
{
    req->IgnoreDataSubSets = true;
    from("CLIENTS", "C");
    // Tables that carry the same label are alternatives: each gets a branch of its own with
    // CLIENTS repeated, and the column of the other one is null there.
    from("PHONES", "P", "C")->Union = "CONTACT";
    TFromItem *mails = from("MAILS", "M", "C");
    mails->Union = "CONTACT";
    column("NAME", "C");
    column("PHONE", "P");
    column("MAIL", "M");
    req->Order().Add()->SetText("C.NAME");
    EXPECT_EQ(compile(), (QStringList{"SELECT \n C.NAME, P.PHONE,  null  MAIL",
                                      "FROM\n CLIENTS C JOIN PHONES P ON C.CLIENTS_ID = P.CLIENTS_ID ", "", "UNION ALL", "",
                                      "SELECT \n C.NAME,  null  PHONE, M.MAIL",
                                      "FROM\n CLIENTS C JOIN MAILS M ON C.CLIENTS_ID = M.CLIENTS_ID ",
                                      "ORDER BY\n C.NAME"}));
    // A single alternative alone gives no branch.
    mails->Union.clear();
    // PHONES keeps its label but has no partner any more, so both tables are joined in one select.
    EXPECT_EQ(compile().value(1), QStringLiteral("FROM\n CLIENTS C JOIN PHONES P ON C.CLIENTS_ID = P.CLIENTS_ID \n "
                                                 "JOIN MAILS M ON C.CLIENTS_ID = M.CLIENTS_ID "));

    // Star expansion across tables, in metadata order, names made unique.
    req->ClearSections();
    req->Order().Clear();
    from("CLIENTS", "C");
    from("VISITS", "V", "C");
    // No columns are selected, so every field of both tables is listed. CLIENTS_ID occurs twice
    // and the second one is given the alias CLIENTS_ID_1.
    EXPECT_EQ(compile().value(0), QStringLiteral("SELECT \n C.CLIENTS_ID, C.NAME, C.ACTIVE, V.VISITS_ID, "
                                                 "V.CLIENTS_ID CLIENTS_ID_1, \n V.VISIT_DATE"));
    req->ClearSections();
    from("CLIENTS", "C");
    from("NOWHERE", "N", "C");
    try {
        compile();
        ADD_FAILURE();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("R1: table properties for table NOWHERE not found."));
    }

    // Data subsets: the default one, a named one, none, and a referenced
    // table joined outer.
    req->IgnoreDataSubSets = false;
    struct Case
    {
        QString code;
        bool referenced;
        QString where;
    };
    // An empty code takes the default subset ACT, and so does an unknown one. Codes are matched
    // without regard to case. For the outer joined table the filter also lets rows through whose
    // reference is null, since it would otherwise remove the rows that the outer join keeps.
    const QList<Case> cases{{"", false, "WHERE\n (C.ACTIVE=1)"},
                            {"all", false, "WHERE\n (1=1)"},
                            {"unknown", false, "WHERE\n (C.ACTIVE=1)"},
                            {"<IGNORE_DEFAUL_DATASUBSET>", false, ""},
                            {"", true, "WHERE\n( (C.ACTIVE=1) or V.CLIENTS_ID is null)"}};
    for (const Case &c : cases) {
        req->ClearSections();
        if (c.referenced) {
            from("VISITS", "V");
            TFromItem *cl = from("CLIENTS", "C", "V");
            cl->SetJoinOperator("left outer join");
            cl->DataSubSetCode = c.code;
            column("VISIT_DATE", "V");
            column("NAME", "C");
        } else {
            from("CLIENTS", "C")->DataSubSetCode = c.code;
            column("NAME", "C");
        }
        const QStringList sql = compile();
        // Without a condition the list has two entries and no where clause, which is compared as
        // an empty text.
        EXPECT_EQ(sql.size() > 2 ? sql.value(2) : QString(), c.where) << c.code.toStdString();
    }

    // A base link makes the referencing side an extension of the updated table.
    req->ClearSections();
    req->IgnoreDataSubSets = true;
    from("CLIENTS", "C");
    TFromItem *ext = from("CLIENTS_EXT", "E", "C");
    column("NAME", "C");
    column("NOTE", "E");
    compile();
    // The flag comes from the link of kind B and is set by compiling, not when the item is added.
    EXPECT_TRUE(ext->IsExtension);
    EXPECT_TRUE(req->HasExtensions);
    // The same item now points at a table linked by kind R. Both flags have to be worked out again
    // and not left over from the compile before.
    ext->SetTableName("VISITS");
    req->Select().GetItem(1)->SetText("VISIT_DATE");
    compile();
    EXPECT_FALSE(ext->IsExtension);
    EXPECT_FALSE(req->HasExtensions);
}

TEST_F(RequestMeta, TemplatesSubRequestParametersAndNodeSwitch)
{
    // Template: CLIENTS C with VISITS V, a column of each and an expression.
    TDBRequest templ(&owner);
    templ.SetDBAccess(&access);
    TFromItem *tc = templ.From().Add();
    tc->SetTableName("CLIENTS");
    tc->SetAlias("C");
    TFromItem *tv = templ.From().Add();
    tv->SetTableName("VISITS");
    tv->SetAlias("V");
    tv->SetMasterTable("C");
    // Adds a column to the template; expr marks a text that is an expression and has no origin.
    auto tcol = [&](const QString &text, const QString &origin, const QString &alias, bool expr = false) {
        TSelectItem *s = templ.Select().Add();
        s->SetText(text);
        s->SetOrigin(origin);
        s->SetAlias(alias);
        s->IsExpr = expr;
    };
    tcol("NAME", "C", "NAME");
    tcol("VISIT_DATE", "V", "VDATE");
    // CC ends in the same letter as the alias C. When C becomes K in the target, C.NAME has to
    // change and CC.X has to stay.
    tcol("CC.X + C.NAME", "", "NX", true);
    // Templates are found without regard to case: registered as Visits, used below as visits.
    TDBRequest::RegisterTemplate("Visits", &templ);
    // Target: CLIENTS K (the updated table) with its own NAME and a column
    // already called VDATE.
    req->IgnoreDataSubSets = true;
    from("CLIENTS", "K");
    column("NAME", "K");
    // Takes the name that the template's date column also uses. The target's own column gives way
    // and becomes VDATE1, while the template's keeps VDATE.
    column("ACTIVE", "K")->SetAlias("VDATE");
    req->AssignTemplate("visits");
    req->AssignTemplate("none"); // nothing registered: nothing happens
    // The CLIENTS of the template is merged into K instead of being added a second time, NAME is
    // not doubled, and VISITS joins to K.
    EXPECT_EQ(compile(), (QStringList{"SELECT \n K.NAME, K.ACTIVE VDATE1, V.VISIT_DATE VDATE, CC.X + K.NAME NX",
                                      "FROM\n CLIENTS K JOIN VISITS V ON K.CLIENTS_ID = V.CLIENTS_ID "}));
    EXPECT_TRUE(req->From().GetItem(0)->Updates());
    // The registry is static and would otherwise keep a pointer to an object that ends with this
    // test.
    TDBRequest::UnregisterTemplate(&templ);

    // A sub-request's parameters are named against the parent's list.
    req->ClearSections();
    from("CLIENTS", "C");
    column("NAME", "C");
    req->Where().Add()->SetText("C.ACTIVE = :ID");
    req->Where().GetItem(0)->Params.ParamByName("ID")->SetValue(1);
    // The number in the placeholder is the ID of the sub-request, whose text is put in its place
    // on a single line.
    req->Where().Add()->SetText("C.CLIENTS_ID in (:EMB_DBREQ1)");
    TDBRequest *sub = req->CreateSubRequest(1);
    TFromItem *sv = sub->From().Add();
    sv->SetTableName("VISITS");
    TSelectItem *ss = sub->Select().Add();
    ss->SetText("CLIENTS_ID");
    ss->SetOrigin("VISITS");
    // Uses the parent's parameter name with a value of its own. The parent's list is filled first,
    // so this one becomes ID1 with the value 2.
    sub->Where().Add()->SetText("VISITS.VISITS_ID = :ID");
    sub->Where().GetItem(0)->Params.ParamByName("ID")->SetValue(2);
    const QStringList sql = compile();
    EXPECT_EQ(sql.value(2), QStringLiteral("WHERE\n (C.ACTIVE = :ID)\n AND (C.CLIENTS_ID in (SELECT  VISITS.CLIENTS_ID "
                                           "FROM VISITS VISITS WHERE (VISITS.VISITS_ID = :ID1)))"));
    ASSERT_EQ(req->Params().Count(), 2);
    EXPECT_EQ(req->Params().Items(1)->Name, QStringLiteral("ID1"));
    EXPECT_EQ(req->Params().Items(1)->Value().toInt(), 2);

    // Read-after-write: to the main node and back, with the trace lines.
    access.Connection()->SetSecondary(1, "memory:requesttest", db->DatabaseName());
    req->Title = "T1";
    req->SetRunOnSecondary(true);
    ASSERT_TRUE(req->RunOnSecondary());
    const bool trace = TraceEnabled;
    TraceEnabled = true;
    // The time is counted in days, so this is ten seconds from now. Until then a request meant for
    // the secondary node runs on the main one.
    TDBRequest::StayOnMainUntil() = Now() + 10.0 / 86400;
    req->NodeSwitch();
    EXPECT_FALSE(req->RunOnSecondary());
    // Remembers that the move is temporary, which the later switch back relies on and clears.
    EXPECT_TRUE(req->TemporarilyOnMain);
    // The newest log line is compared by its beginning alone, as a varying time follows.
    EXPECT_TRUE(QString::fromLocal8Bit(GetBaseLog().ReadLast(1).value(0).Text).startsWith("request T1 switched to main node at "));
    // A moment one second ago: the wait is over, so the next call goes back to the secondary node.
    TDBRequest::StayOnMainUntil() = Now() - 1.0 / 86400;
    req->NodeSwitch();
    EXPECT_TRUE(req->RunOnSecondary());
    EXPECT_FALSE(req->TemporarilyOnMain);
    EXPECT_TRUE(QString::fromLocal8Bit(GetBaseLog().ReadLast(1).value(0).Text).startsWith("request T1 switched back to secondary node "));
    // The trace switch and the waiting time are global and are put back for the tests that follow.
    TraceEnabled = trace;
    TDBRequest::StayOnMainUntil() = 0;
}

} // namespace test_dbrequest_cpp
