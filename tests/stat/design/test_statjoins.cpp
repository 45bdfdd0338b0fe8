// The generator's classifier joins and embedded subqueries: the compiled
// request and its rows on the stand-in over a small classifier and the
// fixture's visits, the filter rows they add, and the refusals.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "tests/stat/design/build_fixture.h"

namespace test_statjoins_cpp {

using build_fixture::BuildTest;
using build_fixture::TValues;

// Classifier 7 "Geo" has three levels (Europe > France > Paris, Lyon);
// classifier 8 "Age" has one (Adult, Child).  Ann is in Paris and Adult,
// Bob in Lyon and Child, Cid in Adult only.
class ClassifierTest : public BuildTest
{
protected:
    // Adds the three classifier tables to the metadata on top of what the base class describes. A
    // table that exists in the database but is not described takes no part in the joins; the first
    // test below removes the description of CLASS_LINKS to show this.
    void describe() override
    {
        BuildTest::describe();
        using kernel_db::DescribeTable;
        DescribeTable(access, QStringLiteral("CLASS"), QStringLiteral("CLASS_ID"),
                      {{QStringLiteral("CLASS_ID"), dtInteger}, {QStringLiteral("NAME"), dtString}});
        DescribeTable(access, QStringLiteral("CLASS_LEVEL"), QStringLiteral("CLASS_LEVEL_ID"),
                      {{QStringLiteral("CLASS_LEVEL_ID"), dtInteger},
                       {QStringLiteral("CLASS_ID"), dtInteger},
                       {QStringLiteral("PARENT_LEVEL_ID"), dtInteger},
                       {QStringLiteral("LEVEL_NAME"), dtString},
                       {QStringLiteral("LEVEL_ORDER"), dtInteger}});
        DescribeTable(access, QStringLiteral("CLASS_LINKS"), QStringLiteral("CLASS_LINKS_ID"),
                      {{QStringLiteral("CLASS_LINKS_ID"), dtInteger},
                       {QStringLiteral("CLASS_ID"), dtInteger},
                       {QStringLiteral("OBJECT_ID"), dtInteger},
                       {QStringLiteral("CLASS_LEVEL_ID"), dtInteger},
                       {QStringLiteral("LINK_ORDER"), dtInteger}});
    }
    void SetUp() override
    {
        BuildTest::SetUp();
        access.ExecSQL("create table CLASS_LEVEL(CLASS_LEVEL_ID int not null primary key, CLASS_ID int null, "
                       "PARENT_LEVEL_ID int null, LEVEL_NAME varchar(30) null, LEVEL_ORDER int null)");
        access.ExecSQL("insert CLASS_LEVEL values(1, 7, null, 'Europe', 1) "
                       "insert CLASS_LEVEL values(11, 7, 1, 'France', 2) "
                       "insert CLASS_LEVEL values(111, 7, 11, 'Paris', 3) "
                       "insert CLASS_LEVEL values(112, 7, 11, 'Lyon', 4) "
                       "insert CLASS_LEVEL values(21, 8, null, 'Adult', 1) "
                       "insert CLASS_LEVEL values(22, 8, null, 'Child', 2)");
        access.ExecSQL("create table CLASS_LINKS(CLASS_LINKS_ID int not null primary key, CLASS_ID int null, "
                       "OBJECT_ID int null, CLASS_LEVEL_ID int null, LINK_ORDER int null)");
        // The values are link id, classifier, client, level and link order. Client 3 (Cid) has a
        // link in classifier 8 but none in 7, which the outer joins of the Geo test need. The link
        // orders 5 and 6 differ from the level orders 3 and 4, so a mix-up of the two columns
        // would show in the rows.
        access.ExecSQL("insert CLASS_LINKS values(1, 7, 1, 111, 5) insert CLASS_LINKS values(2, 7, 2, 112, 6) "
                       "insert CLASS_LINKS values(3, 8, 1, 21, 1) insert CLASS_LINKS values(4, 8, 2, 22, 1) "
                       "insert CLASS_LINKS values(5, 8, 3, 21, 1)");
        access.ExecSQL("create table CLASS(CLASS_ID int not null primary key, CLASS_NAME varchar(30) null, "
                       "TABLE_NAME varchar(30) null, LEVEL_NAMES varchar(255) null)");
    }
    // The level rows a table offers for a classifier (as the designer
    // lists them), the levels given active.
    void Classifier(int node, int classID, const QString &name, const QStringList &titles, const QList<int> &active)
    {
        TfStatQuery &h = Holder();
        // Levels count from 1 while the titles are indexed from 0. Three titles with active {3}
        // give rows with LEVEL 1, 2 and 3, each with LEVELS 3, and ACTIVE true on the last one
        // alone. An empty title list runs the loop zero times and adds no row.
        for (int level = 1; level <= titles.size(); ++level) {
            h.TClass->Append();
            const TValues values = {{"NODE", node},           {"CLASS_ID", classID}, {"CLASS_NAME", name},
                                    {"TITLE", titles[level - 1]}, {"LEVEL", level},   {"LEVELS", int(titles.size())},
                                    {"ACTIVE", active.contains(level)},              {"TABLE_NAME", QStringLiteral("CLASS_LEVEL")}};
            for (const auto &[column, v] : values)
                h.TClass->FieldByName(QString::fromLatin1(column))->SetAsVariant(v);
            h.TClass->Post();
        }
    }
    static QStringList FromAliases(const TDBRequest &r)
    {
        QStringList out;
        for (int i = 0; i < r.From().Count(); ++i)
            out << r.From().GetItem(i)->Alias();
        return out;
    }
};

TEST_F(ClassifierTest, ThreeLevelsJoinFromTheLinkUpToTheTopLevel)
{
    TfStatQuery &h = Holder();
    const int clients = Root(QStringLiteral("CLIENTS"));
    Field(clients, QStringLiteral("NAME"));
    // Only the city level is active: the whole chain is joined once, and
    // every level row gives its name and order.
    Classifier(clients, 7, QStringLiteral("Geo"), {"Region", "Country", "City"}, {3});
    TDBRequest &r = Build();
    // An alias is made of the table alias, _CLASS_, the classifier id and a number. Numbers 1 to 3
    // are the levels and the link table takes the next one, so a three-level classifier links
    // under 4. The joins run 4, 3, 2, 1 because each condition refers to an alias joined before
    // it.
    EXPECT_EQ(FromAliases(r), (QStringList{"CLIENTS", "CLIENTS_CLASS_7_4", "CLIENTS_CLASS_7_3", "CLIENTS_CLASS_7_2",
                                           "CLIENTS_CLASS_7_1"}));
    // Item 0 is the root table, so the loop starts at 1. An inner join at one of these steps would
    // drop Cid, who has no Geo link, from the rows.
    for (int i = 1; i < r.From().Count(); ++i)
        EXPECT_EQ(r.From().GetItem(i)->JoinOperator(), QStringLiteral("LEFT OUTER JOIN"));
    EXPECT_EQ(r.From().GetItem(1)->TableName(), QStringLiteral("CLASS_LINKS"));
    EXPECT_EQ(r.From().GetItem(1)->JoinExpr(),
              QStringLiteral("CLIENTS_CLASS_7_4.CLASS_ID = 7 and CLIENTS_CLASS_7_4.OBJECT_ID = CLIENTS.CLIENTS_ID"));
    EXPECT_EQ(r.From().GetItem(2)->JoinExpr(), QStringLiteral("CLIENTS_CLASS_7_3.CLASS_LEVEL_ID = CLIENTS_CLASS_7_4.CLASS_LEVEL_ID"));
    EXPECT_EQ(r.From().GetItem(4)->JoinExpr(), QStringLiteral("CLIENTS_CLASS_7_1.CLASS_LEVEL_ID = CLIENTS_CLASS_7_2.PARENT_LEVEL_ID"));
    // The columns run opposite to the joins, from the top level down, with the link's own order
    // last. That fixes the places checked below: 0 is NAME, 1 and 2 are level 1, 3 and 4 level 2,
    // 5 and 6 level 3, and 7 is the link.
    EXPECT_EQ(Aliases(r), (QStringList{"NAME", "CLIENTS_CLASS_7_1_LEVEL_NAME", "CLIENTS_CLASS_7_1_LEVEL_ORDER",
                                       "CLIENTS_CLASS_7_2_LEVEL_NAME", "CLIENTS_CLASS_7_2_LEVEL_ORDER",
                                       "CLIENTS_CLASS_7_3_LEVEL_NAME", "CLIENTS_CLASS_7_3_LEVEL_ORDER",
                                       "CLIENTS_CLASS_7_4_LINK_ORDER"}));
    EXPECT_EQ(r.Select().GetItem(5)->Title, QStringLiteral("Geo.City"));
    EXPECT_EQ(r.Select().GetItem(6)->Title, QStringLiteral("Geo.Ordre.3"));
    EXPECT_EQ(r.Select().GetItem(7)->Title, QStringLiteral("Geo.Ordre"));
    QStringList rows = Rows(r);
    rows.sort();
    // Ann's link row names level 111 and has order 5. Level 111 is Paris with order 3, its parent
    // 11 is France with 2, and that one's parent 1 is Europe with 1.
    EXPECT_EQ(rows, (QStringList{"Ann|Europe|1|France|2|Paris|3|5", "Bob|Europe|1|France|2|Lyon|4|6",
                                 "Cid|NULL|NULL|NULL|NULL|NULL|NULL|NULL"}));
    // The active level is offered as a lookup filter on its join.
    h.TFilters->SetFiltered(false);
    ASSERT_TRUE(h.TFilters->Locate(QStringLiteral("TYPE"), QStringLiteral("L"), {}));
    EXPECT_EQ(h.TFilters->FieldByName(QStringLiteral("TITLE"))->AsString(), QStringLiteral("Geo.City"));
    EXPECT_EQ(h.TFilters->FieldByName(QStringLiteral("TABLE_ALIAS"))->AsString(), QStringLiteral("CLIENTS_CLASS_7_3"));
    EXPECT_EQ(h.TFilters->FieldByName(QStringLiteral("LOOKUP_TABLE"))->AsString(), QStringLiteral("CLASS_LEVEL"));
    EXPECT_EQ(h.TFilters->FieldByName(QStringLiteral("REFERENCE"))->AsString(), QStringLiteral("CLASS_LEVEL_ID"));
    EXPECT_EQ(h.TFilters->RecordCount(), 1);

    // A classifier without levels joins nothing; without the classifier
    // tables in the metadata nothing is joined at all.
    Classifier(clients, 9, QStringLiteral("None"), {}, {});
    EXPECT_EQ(Build().From().Count(), 5);
    // The deletes remove the description, while the database table itself stays. LoadMetadata has
    // to follow, because they change the stored rows and not the metadata already in memory. The
    // level rows are still in TClass with City active, yet NAME is the one column left.
    access.ExecSQL("delete from METAFIELD where TABLE_NAME = 'CLASS_LINKS' delete from METATABLE where TABLE_NAME = 'CLASS_LINKS'");
    access.LoadMetadata();
    EXPECT_EQ(Aliases(Build()), (QStringList{"NAME"}));
}

TEST_F(ClassifierTest, AGroupedQueryGroupsByTheClassifierItems)
{
    const int clients = Root(QStringLiteral("CLIENTS"));
    const int visits = Child(QStringLiteral("VISITS"), clients, QStringLiteral("CLIENTS"));
    Field(visits, QStringLiteral("VISITS_ID"), {{"AGGR_OP", 3}, {"ALIAS", QStringLiteral("N")}});
    // The grouped value is 0 whichever client it is computed for, so it cannot tell Ann from Bob.
    // Two groups in the result must therefore come from the classifier columns.
    Row(QStringLiteral("E"), {{"SQL", QStringLiteral("CLIENTS.CLIENTS_ID * 0")}, {"ALIAS", QStringLiteral("Z")}, {"GROUP", true}});
    Classifier(clients, 8, QStringLiteral("Age"), {"Group"}, {1});
    TDBRequest &r = Build();
    EXPECT_EQ(Aliases(r), (QStringList{"N", "Z", "CLIENTS_CLASS_8_1_LEVEL_NAME", "CLIENTS_CLASS_8_1_LEVEL_ORDER",
                                       "CLIENTS_CLASS_8_2_LINK_ORDER"}));
    EXPECT_TRUE(Sql(r).contains(QStringLiteral("GROUP BY (CLIENTS.CLIENTS_ID * 0),CLIENTS_CLASS_8_1.LEVEL_NAME,"
                                               "CLIENTS_CLASS_8_1.LEVEL_ORDER,CLIENTS_CLASS_8_2.LINK_ORDER")))
        << Sql(r).toStdString();
    QStringList rows = Rows(r);
    rows.sort();
    // Ann has two visits and Bob three, and their age groups keep them apart. Cid is an Adult too
    // but has no visits, so the join to VISITS leaves nothing to count there.
    EXPECT_EQ(rows, (QStringList{"2|0|Adult|1|1", "3|0|Child|2|1"}));
}

TEST_F(ClassifierTest, ALongTableAliasFailsAtCompilationNotDuringTheBuild)
{
    const int clients = Root(QStringLiteral("CLIENTS"));
    SetTable(clients, {{"ALIAS", QStringLiteral("CLIENT_REGISTER")}});
    Field(clients, QStringLiteral("NAME"));
    Classifier(clients, 12, QStringLiteral("Geo"), {"A", "B", "C"}, {1});
    TDBRequest &r = Build();
    try {
        Sql(r);
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        // CLIENT_REGISTER has 15 characters, _CLASS_12_1 adds 11 and _LEVEL_NAME another 11, which
        // makes 37 against the limit of 31. The table alias alone, with 26, would still fit.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("alias \"CLIENT_REGISTER_CLASS_12_1_LEVEL_NAME\" exceeds 31"))) << e.Message().toStdString();
    }
}

// Subquery 1 "VISITS" counts the client's visits; its select field is a
// filter of the parameter form.
class SubqueryTest : public BuildTest
{
protected:
    // Prepares a parent with one root table and one subquery, both kept in the same report file.
    // The subquery is entered as name=number and the parent is saved before it. A later build
    // depends on the file, because the holder that wrote the subquery is gone by then.
    void SetUp() override
    {
        BuildTest::SetUp();
        clients = Root(QStringLiteral("CLIENTS"));
        Field(clients, QStringLiteral("NAME"));
        Holder().SubqueryNames.Add(QStringLiteral("VISITS=1"));
        ASSERT_TRUE(Holder().SaveDefinition(ReportFile()));
        SaveSubquery(1, QStringLiteral("VISITS"), QStringLiteral("count(*)"),
                     QStringLiteral("VISITS.CLIENTS_ID = CLIENTS.CLIENTS_ID"));
    }
    // Writes one subquery definition through a temporary holder, which has its own copy of the
    // parent's header and shares the database access. It lives for this call alone, so what
    // remains is the part saved in the report file. A failed ASSERT leaves just this helper, and
    // the test that called it runs on.
    void SaveSubquery(int number, const QString &name, const QString &expression, const QString &link)
    {
        TfStatQuery &parent = Holder();
        TfStatQuery sub;
        sub.SetDBAccess(&access);
        sub.SetSubqueryMode(true);
        sub.ParentQuery = &parent;
        sub.SubqueryNumber = number;
        sub.SubqueryName = name;
        sub.SetHeader(CloneStatReport(*parent.Header));
        sub.AddTable(QStringLiteral("VISITS"), 0, nullptr, false);
        RowOf(sub, QStringLiteral("E"),
              {{"SQL", expression}, {"ALIAS", QStringLiteral("N")}, {"FILTER", true}, {"TITLE", QStringLiteral("Count")}});
        // The second column is here to show that embedding takes the first column alone: a
        // subquery used as a value may return one column, so M must not appear in the
        // sub-request's text.
        RowOf(sub, QStringLiteral("E"), {{"SQL", QStringLiteral("max(VISITS_ID)")}, {"ALIAS", QStringLiteral("M")}});
        sub.LinkFormula = link;
        ASSERT_TRUE(sub.SaveDefinition(ReportFile()));
    }
    int clients = 0;
};

TEST_F(SubqueryTest, ASubqueryInARowConditionAndAnExpressionIsBuiltOnce)
{
    TfStatQuery &h = Holder();
    // The marker is in lower case while the subquery is named VISITS, so markers are matched
    // without regard to case. The expression row uses the same subquery again, and both share one
    // sub-request.
    SetTable(clients, {{"SQL", QStringLiteral("[visits] > 1")}});
    Row(QStringLiteral("E"), {{"SQL", QStringLiteral("[VISITS]")}, {"ALIAS", QStringLiteral("VISIT_COUNT")}, {"FTYPE", "I"}});
    TDBRequest &r = Build();
    ASSERT_EQ(r.GetSubRequestCount(), 1);
    // The marker becomes a parameter in brackets and the rest of the text stays. An expression
    // gets a further pair around its whole text, hence the double brackets in the select item.
    // Sub-requests are numbered from 1, unlike the items of Where and Select, which count from 0.
    EXPECT_EQ(r.Where().GetItem(0)->GetText(), QStringLiteral("(:EMB_DBREQ1) > 1"));
    EXPECT_TRUE(r.Where().GetItem(0)->Enabled());
    EXPECT_EQ(r.Select().GetItem(1)->GetText(), QStringLiteral("((:EMB_DBREQ1))"));
    // The sub-request selects its first column only, tied by its link.
    EXPECT_EQ(Sql(*r.GetSubRequest(1)),
              QStringLiteral("SELECT (count(*)) N FROM VISITS VISITS WHERE (VISITS.CLIENTS_ID = CLIENTS.CLIENTS_ID)"));
    QStringList rows = Rows(r);
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"Ann|2", "Bob|3"}));
    // Its filter row joins the parent's rows as a subquery row.
    h.TFilters->SetFiltered(false);
    ASSERT_TRUE(h.TFilters->Locate(QStringLiteral("ALIAS"), QStringLiteral("N"), {}));
    EXPECT_EQ(h.TFilters->FieldByName(QStringLiteral("REQUEST"))->AsInteger(), 1);
    EXPECT_EQ(h.TFilters->FieldByName(QStringLiteral("SUB_ID"))->AsInteger(), 1);
    EXPECT_EQ(h.TFilters->FieldByName(QStringLiteral("SUB_TITLE"))->AsString(), QStringLiteral("VISITS"));
    // An expression row is listed under the expressions (the later title
    // wins over "Subqueries").
    EXPECT_EQ(h.TFilters->FieldByName(QStringLiteral("GROUP_TITLE"))->AsString(), QStringLiteral("Exspressions"));
    EXPECT_EQ(h.TFilters->RecordCount(), 1);
    EXPECT_EQ(h.SubqueryCounter, 2);
}

TEST_F(SubqueryTest, SubqueriesOneAndTenInOneTextEachTakeTheirOwnPlace)
{
    TfStatQuery &h = Holder();
    h.SubqueryNames.Add(QStringLiteral("TEN=10"));
    ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    // The digits of 10 begin with those of 1, so a replacement that looked for the bare number
    // could put one subquery in the other's place. One is a count and the other a maximum, which
    // would show such a swap in the rows.
    SaveSubquery(10, QStringLiteral("TEN"), QStringLiteral("max(VISITS_ID)"),
                 QStringLiteral("VISITS.CLIENTS_ID = CLIENTS.CLIENTS_ID"));
    Row(QStringLiteral("E"), {{"SQL", QStringLiteral("[VISITS] * 100 + [TEN]")}, {"ALIAS", QStringLiteral("BOTH")}});
    TDBRequest &r = Build();
    EXPECT_EQ(r.GetSubRequestCount(), 2);
    QStringList rows = Rows(r);
    rows.sort();
    // Ann has 2 visits and 11 as the highest id: 2 * 100 + 11 = 211. Bob has 3 and 14, which gives
    // 314. Cid's count is 0, but max over no rows is NULL and makes the whole sum NULL.
    EXPECT_EQ(rows, (QStringList{"Ann|211", "Bob|314", "Cid|NULL"}));
}

TEST_F(SubqueryTest, OnlyTheFirstMarkerOfATextIsReplaced)
{
    SetTable(clients, {{"SQL", QStringLiteral("[VISITS] > 1 and [VISITS] < 3")}});
    TDBRequest &r = Build();
    EXPECT_EQ(r.Where().GetItem(0)->GetText(), QStringLiteral("(:EMB_DBREQ1) > 1 and [VISITS] < 3"));
    // The second marker reaches the server as written, which refuses it.
    try {
        // To the server the bracketed name that is left is a quoted identifier, so it looks for a
        // column VISITS and finds none. The error comes from running the request and not from the
        // build.
        Rows(r);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid column name 'VISITS'."));
    }
    // A marker that names no subquery stays as written too.
    SetTable(clients, {{"SQL", QStringLiteral("[OTHER] > 1")}});
    EXPECT_EQ(Build().Where().GetItem(0)->GetText(), QStringLiteral("[OTHER] > 1"));
    EXPECT_EQ(Build().GetSubRequestCount(), 0);
}

TEST_F(SubqueryTest, ASubqueryThatEmbedsAnotherIsRefused)
{
    TfStatQuery &h = Holder();
    // This saves number 1 again, now with a marker in its own expression. The entry written by
    // hand below lists INNER as subquery 2 of subquery 1, in the form number,name. The inner block
    // ends the ini object before the build reads the report.
    SaveSubquery(1, QStringLiteral("VISITS"), QStringLiteral("[INNER]"), QString());
    {
        TIniFileFake ini(ReportFile());
        ini.WriteString(QStringLiteral("EMBEDEDSQL_1"), QStringLiteral("Subquery0"), QStringLiteral("2,INNER"));
    }
    Row(QStringLiteral("E"), {{"SQL", QStringLiteral("[VISITS]")}, {"ALIAS", QStringLiteral("VISIT_COUNT")}});
    try {
        Build();
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nested subquery is not supported for more then one level."));
    }
    // A refused build has to leave the holder usable: the updating state is off again, and TSelect
    // holds the parent's own field and expression with no row of the subquery left behind.
    EXPECT_FALSE(h.Updating);
    EXPECT_EQ(Values(h.TSelect, "KIND"), (QStringList{"F", "E"}));
}

// A table added to the tree takes one level row per level name of each of
// its classifiers; text after the last ";" names no level.
TEST_F(ClassifierTest, AddedTablesTakeTheLevelsOfTheirClassifiers)
{
    // A semicolon closes each level name: Region;Country;City; gives three levels, while
    // Group;Band;Left over gives two. TABLE_NAME decides which node takes a classifier, so 7 and 8
    // go to ITEMS and 9 to CLIENTS.
    access.ExecSQL("insert CLASS values(7, 'Geo', 'ITEMS', 'Region;Country;City;') "
                   "insert CLASS values(8, 'Age', 'ITEMS', 'Group;Band;Left over') "
                   "insert CLASS values(9, 'Other', 'CLIENTS', 'Only;')");
    TfStatQuery &h = Holder();
    const int clients = h.AddTable(QStringLiteral("CLIENTS"), 0, nullptr, false);
    const int items = h.AddTable(QStringLiteral("ITEMS"), clients, nullptr, true);
    QStringList rows;
    h.TClass->SetFiltered(false);
    for (h.TClass->First(); !h.TClass->Eof(); h.TClass->Next()) {
        const auto v = [&](const char *column) { return h.TClass->FieldByName(QString::fromLatin1(column))->AsString(); };
        EXPECT_FALSE(h.TClass->FieldByName(QStringLiteral("ACTIVE"))->AsBoolean());
        EXPECT_FALSE(h.TClass->FieldByName(QStringLiteral("SHOW"))->AsBoolean());
        rows << QStringList{v("NODE") == QString::number(items) ? QStringLiteral("items") : QStringLiteral("clients"),
                            v("CLASS_ID"), v("CLASS_NAME"), v("TITLE"), v("LEVEL"), v("LEVELS")}
                    .join(QLatin1Char(' '));
    }
    rows.sort();
    // The rows are sorted as text, which is why Band with level 2 stands before Group with level
    // 1.
    EXPECT_EQ(rows, (QStringList{"clients 9 Other Only 1 1", "items 7 Geo City 3 3", "items 7 Geo Country 2 3",
                                 "items 7 Geo Region 1 3", "items 8 Age Band 2 2", "items 8 Age Group 1 2"}));
}

} // namespace test_statjoins_cpp
