// The SQL generator of the definition holder: the request's items and
// compiled text for tables, joins, hints, grouping, conversions and
// options, each run on the stand-in over a few rows; the filter rows with
// their counters, the update lists, and a failed build that leaves the
// definition as it was.
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "tests/stat/design/build_fixture.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

namespace test_statbuild_cpp {

using build_fixture::BuildTest;
using build_fixture::TValues;
using design_fixture::ReadBytes;

// The child node is reached through the CLIENTS to VISITS link, whose StatAlias in the metadata is
// PATIENT. The compiled text therefore qualifies the visit columns with PATIENT, while the root
// keeps its table name as its alias.
TEST_F(BuildTest, TwoTablesJoinedByTheirLinkGiveOneSelectOverBoth)
{
    const int clients = Root(QStringLiteral("CLIENTS"));
    const int visits = Child(QStringLiteral("VISITS"), clients, QStringLiteral("CLIENTS"));
    Field(clients, QStringLiteral("NAME"), {{"TITLE", QStringLiteral("Client")}});
    Field(visits, QStringLiteral("VISITS_ID"));
    TDBRequest &r = Build();
    ASSERT_EQ(r.From().Count(), 2);
    EXPECT_EQ(r.From().GetItem(0)->TableName(), QStringLiteral("CLIENTS"));
    EXPECT_EQ(r.From().GetItem(1)->MasterTable(), QStringLiteral("CLIENTS"));
    // The join text is derived from the link: MasterFields names the parent's side, and the
    // compiler pairs it with the child's CLIENTS_ID in the ON clause.
    EXPECT_EQ(r.From().GetItem(1)->MasterFields(), QStringLiteral("CLIENTS_ID"));
    EXPECT_EQ(r.Select().GetItem(0)->Origin(), QStringLiteral("CLIENTS"));
    EXPECT_EQ(r.Select().GetItem(0)->Title, QStringLiteral("Client"));
    EXPECT_EQ(r.Select().GetItem(0)->DisplayMode, dmShow);
    // A plain report leaves the packet size at -1 and does not take it from a parent.
    EXPECT_FALSE(r.ParentPacketRecords);
    EXPECT_EQ(r.PacketRecords, -1);
    EXPECT_EQ(Sql(r), QStringLiteral("SELECT CLIENTS.NAME, PATIENT.VISITS_ID FROM CLIENTS CLIENTS JOIN VISITS PATIENT ON "
                                     "CLIENTS.CLIENTS_ID = PATIENT.CLIENTS_ID"));
    QStringList rows = Rows(r);
    // The select has no ORDER BY, so the rows are sorted here before they are compared. Cid has no
    // visits and is missing from the inner join's result.
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"Ann|10", "Ann|11", "Bob|12", "Bob|13", "Bob|14"}));
    EXPECT_EQ(Holder().Header->BaseTable, QStringLiteral("CLIENTS"));
    // The root has no parent, which the table rows record as an empty PARENT_ALIAS; the child's
    // row carries the alias of the node it hangs on.
    EXPECT_EQ(Values(Holder().TTables, "PARENT_ALIAS"), (QStringList{QString(), QStringLiteral("CLIENTS")}));
}

TEST_F(BuildTest, JoinTypesHintsAndLockModes)
{
    struct Case {
        const char *JoinType, *JoinHint, *TableHint;
        int NoLock, MaxDop;
        const char *QueryJoinHint;
        QStringList Parts;
        int Rows;
    };
    // The row counts follow from three clients and five visits, where Ann has 2, Bob 3 and Cid
    // none. An inner join gives 2 + 3 = 5, and a left join adds one row for Cid, giving 6. A right
    // join stays at 5 because each visit has its client. The comma form is cut back to 5 by its
    // WHERE condition.
    const Case cases[] = {
        {"I", "", "", 2, 0, "", {"FROM CLIENTS CLIENTS JOIN VISITS PATIENT ON"}, 5},
        {"L", "", "", 2, 0, "", {"LEFT OUTER JOIN VISITS PATIENT ON"}, 6},
        {"R", "", "", 2, 0, "", {"RIGHT OUTER JOIN VISITS PATIENT ON"}, 5},
        {"W", "", "", 2, 0, "", {"FROM CLIENTS CLIENTS, VISITS PATIENT WHERE (PATIENT.CLIENTS_ID = CLIENTS.CLIENTS_ID)"}, 5},
        {"L", "HASH", "", 2, 0, "", {"LEFT OUTER HASH JOIN VISITS"}, 6},
        {"I", "LOOP", "", 2, 0, "", {"INNER LOOP JOIN VISITS"}, 5},
        {"I", "MERGE", "", 2, 0, "", {"INNER MERGE JOIN VISITS"}, 5},
        {"I", "", "INDEX(1)", 2, 0, "", {"VISITS PATIENT WITH(INDEX(1))"}, 5},
        {"I", "", "", 1, 0, "", {"CLIENTS CLIENTS WITH(NOLOCK)", "VISITS PATIENT WITH(NOLOCK)"}, 5},
        {"I", "", "", 0, 0, "", {"FROM CLIENTS CLIENTS JOIN"}, 5},
        {"I", "", "", 2, 4, "HASH", {"OPTION(HASH JOIN,maxdop 4)"}, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.JoinType) + c.JoinHint + c.TableHint + std::to_string(c.NoLock));
        // Dropping the holder makes the next Holder() call create a fresh one, so no nodes, fields
        // or options carry over from the previous case. References taken from the old holder are
        // dead after this line.
        holder.reset();
        TfStatQuery &h = Holder();
        // The header is set before the run options are written, since the options live in the
        // header that the holder then owns.
        h.SetHeader(CreateStatReport(QStringLiteral("REP"), QStringLiteral("Report"), 0, false, true, 0));
        h.Header->RunOptions.NoLock = quint8(c.NoLock);
        h.Header->RunOptions.MaxDOP = c.MaxDop;
        h.Header->RunOptions.JoinHint = QString::fromLatin1(c.QueryJoinHint);
        const int clients = Root(QStringLiteral("CLIENTS"));
        const int visits = Child(QStringLiteral("VISITS"), clients, QStringLiteral("CLIENTS"));
        SetTable(visits, {{"JOIN_TYPE", QString::fromLatin1(c.JoinType)},
                          {"JOIN_HINT", QString::fromLatin1(c.JoinHint)},
                          {"TABLE_HINT", QString::fromLatin1(c.TableHint)}});
        // The comma form has no ON clause, so this case supplies its condition by hand. The line
        // break inside the expression must come out as a single space, and the condition is placed
        // in WHERE within parentheses.
        if (std::string(c.JoinType) == "W")
            SetTable(visits, {{"JOIN_MAN", true}, {"JOIN_EXPR", QStringLiteral("PATIENT.CLIENTS_ID =\r\nCLIENTS.CLIENTS_ID")}});
        Field(clients, QStringLiteral("NAME"));
        Field(visits, QStringLiteral("VISITS_ID"));
        TDBRequest &r = Build();
        // NoLock has three states: 1 asks for the hint, 0 marks it as explicitly unset, and 2 sets
        // neither flag. For example, the case with 0 compiles to the same FROM text as the first
        // case and differs only in NoLockUnset.
        EXPECT_EQ(r.NoLock, c.NoLock == 1);
        EXPECT_EQ(r.NoLockUnset, c.NoLock == 0);
        EXPECT_EQ(r.MaxDop, c.MaxDop);
        const QString sql = Sql(r);
        for (const QString &part : c.Parts)
            EXPECT_TRUE(sql.contains(part)) << sql.toStdString();
        EXPECT_EQ(Rows(r).size(), c.Rows) << sql.toStdString();
    }
}

// One grouped column and one aggregated column are built for each aggregate code. Besides the SQL
// and its rows, the test checks that the select row, which is turned into an expression during the
// build, is turned back afterwards.
TEST_F(BuildTest, GroupingWithEachAggregateAndHaving)
{
    struct Case {
        int Op;
        const char *Text;
        QStringList Rows;
    };
    // Ann's visit numbers are 10 and 11, Bob's are 12, 13 and 14. AVG over integers truncates, so
    // Ann's 21 / 2 gives 10. The sample variance of Ann's pair is (0.25 + 0.25) / 1 = 0.5 and its
    // population variance is 0.5 / 2 = 0.25; the deviations are the square roots. Bob's squared
    // deviations add up to 2, giving 2 / 2 = 1 and 2 / 3.
    const Case cases[] = {
        {2, "SUM(PATIENT.VISITS_ID)", {"Ann|21", "Bob|39"}},
        {3, "COUNT(PATIENT.VISITS_ID)", {"Ann|2", "Bob|3"}},
        {4, "AVG(PATIENT.VISITS_ID)", {"Ann|10", "Bob|13"}},
        {5, "MAX(PATIENT.VISITS_ID)", {"Ann|11", "Bob|14"}},
        {6, "MIN(PATIENT.VISITS_ID)", {"Ann|10", "Bob|12"}},
        {7, "STDEV(PATIENT.VISITS_ID)", {"Ann|0.707106781186548", "Bob|1"}},
        {8, "STDEVP(PATIENT.VISITS_ID)", {"Ann|0.5", "Bob|0.816496580927726"}},
        {9, "VAR(PATIENT.VISITS_ID)", {"Ann|0.5", "Bob|1"}},
        {10, "VARP(PATIENT.VISITS_ID)", {"Ann|0.25", "Bob|0.666666666666667"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Op);
        holder.reset();
        TfStatQuery &h = Holder();
        h.SetHeader(CreateStatReport(QStringLiteral("REP"), QStringLiteral("Report"), 0, false, true, 0));
        const int clients = Root(QStringLiteral("CLIENTS"));
        const int visits = Child(QStringLiteral("VISITS"), clients, QStringLiteral("CLIENTS"));
        // The line break and the blank after it must collapse to one space in the HAVING clause.
        // Both groups pass the condition, with counts of 2 and 3.
        SetTable(clients, {{"HAVING", QStringLiteral("count(*) >\r\n 1")}});
        Field(clients, QStringLiteral("NAME"), {{"GROUP", true}});
        Field(clients, QStringLiteral("CODE"));
        Field(visits, QStringLiteral("VISITS_ID"), {{"AGGR_OP", c.Op}});
        TDBRequest &r = Build();
        // The ungrouped column without an aggregate is left out; the
        // aggregated one went through a temporary expression row.
        EXPECT_EQ(Aliases(r), (QStringList{"NAME", "VISITS_ID"}));
        ASSERT_EQ(r.Group().Count(), 1);
        EXPECT_EQ(r.Group().GetItem(0)->FieldName(), QStringLiteral("CLIENTS.NAME"));
        EXPECT_EQ(r.Select().GetItem(1)->GetText(), QString::fromLatin1(c.Text));
        const QString sql = Sql(r);
        EXPECT_TRUE(sql.contains(QStringLiteral("GROUP BY CLIENTS.NAME HAVING (count(*) > 1)"))) << sql.toStdString();
        QStringList rows = Rows(r);
        rows.sort();
        // The loop below indexes two rows, so a different count has to stop the test here.
        ASSERT_EQ(rows.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QStringList got = rows[i].split('|'), want = c.Rows[i].split('|');
            EXPECT_EQ(got[0], want[0]);
            // The aggregates arrive as text whose last digits depend on how a floating value is
            // printed, so they are compared as numbers within a small tolerance.
            EXPECT_NEAR(got[1].toDouble(), want[1].toDouble(), 1e-9) << rows[i].toStdString();
        }
        // After the build the row is a plain field again.
        h.TSelect->SetFiltered(false);
        // The checks that follow read the row under the cursor, so a failed search must end the
        // test rather than let them look at some other row.
        ASSERT_TRUE(h.TSelect->Locate(QStringLiteral("NAME"), QStringLiteral("VISITS_ID"), {}));
        EXPECT_EQ(h.TSelect->FieldByName(QStringLiteral("KIND"))->AsString(), QStringLiteral("F"));
        EXPECT_FALSE(h.TSelect->FieldByName(QStringLiteral("CONV"))->AsBoolean());
        EXPECT_TRUE(h.TSelect->FieldByName(QStringLiteral("UNION_ALIAS"))->AsString().isEmpty());
        EXPECT_TRUE(h.TSelect->FieldByName(QStringLiteral("FTYPE"))->AsString().isEmpty());
        // The aggregate text stays in EXPR after the build, although KIND is back to F and the
        // other temporary values are cleared.
        EXPECT_EQ(h.TSelect->FieldByName(QStringLiteral("EXPR"))->AsString(), QString::fromLatin1(c.Text));
    }
}

// With no grouped column in the definition, AGGR_OP is ignored both on a plain column and on an
// expression. The result keeps one row per visit instead of collapsing to a single total.
TEST_F(BuildTest, AnAggregateWithoutGroupingIsNotWritten)
{
    const int visits = Root(QStringLiteral("VISITS"));
    Field(visits, QStringLiteral("VISITS_ID"), {{"AGGR_OP", 2}});
    Row(QStringLiteral("E"), {{"ALIAS", QStringLiteral("TWICE")}, {"SQL", QStringLiteral("VISITS.VISITS_ID * 2")},
                              {"AGGR_OP", 2}, {"FTYPE", QStringLiteral("I")}});
    TDBRequest &r = Build();
    EXPECT_TRUE(r.Group().Count() == 0);
    EXPECT_EQ(Sql(r), QStringLiteral("SELECT VISITS.VISITS_ID, (VISITS.VISITS_ID * 2) TWICE FROM VISITS VISITS"));
    EXPECT_EQ(r.Select().GetItem(1)->DataType, dtInteger);
    EXPECT_EQ(Rows(r).size(), 5);
}

TEST_F(BuildTest, MemoAndBooleanConversionsInBothBooleanStorages)
{
    struct Case {
        bool CharBooleans, ToChar;
        const char *Text;
        TDataType Type;
        QStringList Rows;
    };
    // The same three values, true, false and true, are read from both storages. A conversion is
    // written only where storage and wanted form differ in kind: the last case stores letters and
    // wants letters, so its text is the bare column. Bit storage wanted as a number still gets a
    // convert to int.
    const Case cases[] = {
        {false, false, "convert(int,PAYMENTS.PAID)", dtInteger, {"1", "0", "1"}},
        {false, true, "case when PAYMENTS.PAID = 1 then 'T' else 'F' end", dtString, {"T", "F", "T"}},
        {true, false, "case when PAYMENTS.PAID = 'T' then 1 else 0 end", dtInteger, {"1", "0", "1"}},
        {true, true, "PAYMENTS.PAID", dtString, {"T", "F", "T"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Text));
        holder.reset();
        // The column's storage and the access flag have to be switched together. The flag tells
        // the generator which form to expect, and a mismatch would make it compare the column with
        // the wrong kind of value.
        createPayments(c.CharBooleans);
        access.UseBooleanChar = c.CharBooleans;
        TfStatQuery &h = Holder();
        h.SetHeader(CreateStatReport(QStringLiteral("REP"), QStringLiteral("Report"), 0, false, true, 0));
        const int payments = Root(QStringLiteral("PAYMENTS"));
        // Exactly one of the two conversion flags is set in each case: CONVERT gives a number,
        // CONVERT_BOOL2CHAR gives a letter.
        Field(payments, QStringLiteral("PAID"), {{"CONVERT", !c.ToChar}, {"CONVERT_BOOL2CHAR", c.ToChar}});
        Field(payments, QStringLiteral("REMARK"), {{"CONVERT", true}, {"SIZE", 4}});
        TDBRequest &r = Build();
        TSelectItem *paid = r.Select().GetItem(0);
        EXPECT_EQ(paid->GetText(), QString::fromLatin1(c.Text));
        EXPECT_EQ(paid->DataType, c.Type);
        // The item counts as an expression even in the last case, where its text is only the
        // column name. An expression has no Origin; the table it came from is kept in ExprOrg
        // instead.
        EXPECT_TRUE(paid->IsExpr);
        EXPECT_TRUE(paid->Origin().isEmpty());
        EXPECT_EQ(paid->ExprOrg, QStringLiteral("PAYMENTS"));
        TSelectItem *remark = r.Select().GetItem(1);
        // For a memo, CONVERT casts to a varchar of the row's SIZE. With SIZE 4 the remarks are
        // cut to "a lo" and "shor", while a null remark stays null.
        EXPECT_EQ(remark->GetText(), QStringLiteral("convert(varchar(4),PAYMENTS.REMARK)"));
        EXPECT_EQ(remark->OriginalText, QStringLiteral("REMARK"));
        EXPECT_EQ(remark->DataType, dtString);
        QStringList want;
        for (int i = 0; i < 3; ++i)
            want << c.Rows[i] + QStringLiteral("|") + QStringList{"a lo", "shor", "NULL"}[i];
        EXPECT_EQ(Rows(r), want);
    }
    access.UseBooleanChar = false;
}

TEST_F(BuildTest, CurrencyConversionDividesByTheRecordsRateAndDefaultsTheOutputRate)
{
    const int payments = Root(QStringLiteral("PAYMENTS"));
    Field(payments, QStringLiteral("PAYMENTS_ID"));
    Field(payments, QStringLiteral("AMOUNT"), {{"CONVERT_CURRENCY", true},
                                              {"COURS_TABLE", QStringLiteral("PAYMENTS")},
                                              {"COURS_FIELD", QStringLiteral("RATE")}});
    TDBRequest &r = Build();
    TSelectItem *amount = r.Select().GetItem(1);
    // The amount is multiplied by the output rate, rounded to 4 places, divided by the record's
    // rate and rounded to 2. The divisor is guarded: a null rate is coalesced to 0, and 0 is
    // replaced by 1, so such a record keeps its amount instead of failing on a division.
    EXPECT_EQ(amount->GetText(), QStringLiteral("(Round(Round(:SYS_OUT_CURRENCY_COURS * PAYMENTS.AMOUNT,4)/"
                                                "%case(%coalesce(PAYMENTS.RATE,0),0,1,PAYMENTS.RATE),2))"));
    EXPECT_TRUE(amount->ConvertCurrency);
    EXPECT_EQ(amount->DataType, dtMoney);
    ASSERT_EQ(amount->Params.Count(), 1);
    // No row of the definition describes the output rate parameter, so it takes the built-in
    // default of 1 and the amounts are only divided by the record's own rate.
    EXPECT_EQ(amount->Params.Items(0)->Value().toDouble(), 1.0);
    EXPECT_EQ(Rows(r), (QStringList{"1|5", "2|20", "3|5"}));
    // The field is a plain field again.
    Holder().TSelect->Last();
    // The conversion goes through a temporary expression row, so KIND would read as an expression
    // here if the build did not restore it.
    EXPECT_EQ(Holder().TSelect->FieldByName(QStringLiteral("KIND"))->AsString(), QStringLiteral("F"));
}

TEST_F(BuildTest, RowConditionsWithParametersFollowEnableAllAndTakeTheirDefaults)
{
    const int clients = Root(QStringLiteral("CLIENTS"));
    // A table's SQL text becomes one condition of the request, and WHERE_ACCEPT_NULLS is handed on
    // to it as AcceptNullParams.
    SetTable(clients, {{"SQL", QStringLiteral("CLIENTS.CLIENTS_ID >= :FROM_ID")}, {"WHERE_ACCEPT_NULLS", true}});
    Field(clients, QStringLiteral("NAME"));
    Row(QStringLiteral("P"), {{"ALIAS", QStringLiteral("FROM_ID")}, {"FTYPE", QStringLiteral("I")},
                              {"DEF_VALUE", QStringLiteral("2")}, {"TITLE", QStringLiteral("From")}});
    // Both builds use the same definition. The condition count of 1 in the second pass shows that
    // a build replaces the earlier conditions and does not add to them.
    for (bool enableAll : {false, true}) {
        SCOPED_TRACE(enableAll);
        TDBRequest &r = Build(enableAll);
        ASSERT_EQ(r.Where().Count(), 1);
        TWhereItem *w = r.Where().GetItem(0);
        // A condition that depends on a parameter is always present in the request but is enabled
        // only when the build asks for it. Disabled, it lets all three clients through; enabled
        // with the default 2, CLIENTS_ID >= 2 leaves Bob and Cid.
        EXPECT_EQ(w->Enabled(), enableAll);
        EXPECT_EQ(w->Origin, QStringLiteral("CLIENTS"));
        EXPECT_TRUE(w->AcceptNullParams);
        EXPECT_EQ(w->Params.Items(0)->Value().toInt(), 2);
        EXPECT_EQ(Rows(r), enableAll ? (QStringList{"Bob", "Cid"}) : (QStringList{"Ann", "Bob", "Cid"}));
    }
}

TEST_F(BuildTest, ParameterDefaultsByType)
{
    // The filter rows are created anew and filled by hand, so the defaults can be tested without
    // building a request.
    Holder().TFilters->Close();
    Holder().CreateFiltersDataSet();
    TDataSet *f = Holder().TFilters;
    // Appends one parameter row; the type letter and the default are given as text, the way a
    // definition holds them.
    const auto row = [&](const char *alias, const char *type, const char *value) {
        f->AppendRecord({});
        Set(f, {{"TYPE", QStringLiteral("P")}, {"ALIAS", QString::fromLatin1(alias)},
                {"FTYPE", QString::fromLatin1(type)}, {"DEF_VALUE", QString::fromLatin1(value)}});
    };
    row("D1", "D", "not a date");
    row("I1", "I", "x");
    row("I2", "I", "42");
    row("L1", "L", "T");
    row("N1", "N", "1.5");
    row("R1", "R", "9");
    row("S1", "S", "text");
    struct Case {
        const char *Name;
        QVariant Value;
    };
    // Text that cannot be read as its type falls back: "not a date" becomes today and "x" becomes
    // 0. The R parameter gives 0 even though its default is "9". The lower-case "d1" finds the row
    // D1, so names match without regard to case. The output rate needs no row to become 1, and an
    // unknown name keeps an empty value.
    const Case cases[] = {{"d1", QVariant(double(Date()))}, {"I1", 0}, {"I2", 42}, {"L1", true},
                          {"N1", 1.5},  {"R1", 0}, {"S1", QStringLiteral("text")},
                          {"SYS_OUT_CURRENCY_COURS", 1.0}, {"UNKNOWN", QVariant()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TParams params;
        TParam *p = params.AddParam(QString::fromLatin1(c.Name));
        SetRequestParamDefault(p, f, &access);
        if (c.Value.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(p->Value().toDouble(), c.Value.toDouble());
        else
            EXPECT_EQ(p->Value(), c.Value);
    }
    // When booleans are stored as letters, the same L row must give the string "T" instead of
    // true, so that it can be compared with the column.
    access.UseBooleanChar = true;
    TParams params;
    TParam *p = params.AddParam(QStringLiteral("L1"));
    SetRequestParamDefault(p, f, &access);
    EXPECT_EQ(p->Value(), QVariant(QStringLiteral("T")));
    access.UseBooleanChar = false;
}

TEST_F(BuildTest, RowLimitAndTheVoidFilterRule)
{
    struct Case {
        bool UseTop;
        int Top;
        bool EmptyOnVoid;
        const char *Prefix;
        int Rows;
    };
    // The third case sets no row limit of its own. As the definition has no filters,
    // EmptyOnVoidFilter turns into TOP 0, which keeps the columns of the result but returns no
    // rows.
    const Case cases[] = {{false, 0, false, "SELECT CLIENTS.NAME", 3},
                          {true, 2, false, "SELECT TOP 2 CLIENTS.NAME", 2},
                          {false, 0, true, "SELECT TOP 0 CLIENTS.NAME", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Prefix);
        holder.reset();
        TfStatQuery &h = Holder();
        h.SetHeader(CreateStatReport(QStringLiteral("REP"), QStringLiteral("Report"), 0, false, true, 0));
        h.Header->RunOptions.UseTopRows = c.UseTop;
        h.Header->RunOptions.TopRows = c.Top;
        h.Header->RunOptions.EmptyOnVoidFilter = c.EmptyOnVoid;
        Field(Root(QStringLiteral("CLIENTS")), QStringLiteral("NAME"));
        TDBRequest &r = Build();
        EXPECT_TRUE(Sql(r).startsWith(QString::fromLatin1(c.Prefix))) << Sql(r).toStdString();
        EXPECT_EQ(Rows(r).size(), c.Rows);
    }
}

// One definition feeds each source of filter rows: two table fields, a lookup, an expression and a
// parameter. The build numbers and groups them, and also fills the header's lists for updates,
// edit masks and lookup reports.
TEST_F(BuildTest, FilterRowsTheirCountersGlobalsAndUpdateLists)
{
    TfStatQuery &h = Holder();
    const int clients = Root(QStringLiteral("CLIENTS"));
    const int items = Child(QStringLiteral("ITEMS"), clients, QStringLiteral("CLIENTS"));
    SetTable(clients, {{"TITLE", QStringLiteral("My clients")}, {"BASE", true}});
    // This field owns the global parameter WHO, and its FILTER_ID 5 is the number by which other
    // rows refer to it.
    Field(clients, QStringLiteral("NAME"), {{"FILTER", true}, {"UPDATE", true}, {"TABLE_NAME", QStringLiteral("CLIENTS")},
                                            {"GLOBAL", true}, {"PRM_NAME", QStringLiteral("WHO")}, {"FILTER_ID", 5},
                                            {"LOOKUP_STAT", QStringLiteral("NAMES.ini")}});
    Field(clients, QStringLiteral("BIRTH"), {{"UPDATE", true}, {"TABLE_NAME", QStringLiteral("CLIENTS")}});
    // This field uses the name WHO without being global itself, which ties its filter to the one
    // of CLIENTS.NAME.
    Field(items, QStringLiteral("CODE"), {{"FILTER", true}, {"PRM_NAME", QStringLiteral("WHO")}, {"FILTER_ID", 6}});
    h.TLook->SetFiltered(false);
    // The lookup row is found by its node together with the reference field. It must be the
    // current row before it is activated on the next line.
    ASSERT_TRUE(h.TLook->Locate(QStringLiteral("NODE;REFERENCE"), QVariantList{items, QStringLiteral("CLIENTS_ID")}, {}));
    Set(h.TLook, {{"ACTIVE", true}, {"FILTER_ID", 7}, {"PRM_NAME", QStringLiteral("OWNER")}});
    // The whole expression is the parameter OWNER, the name just given to the lookup.
    Row(QStringLiteral("E"), {{"ALIAS", QStringLiteral("OWNER_ID")}, {"SQL", QStringLiteral(":OWNER")}});
    Row(QStringLiteral("E"), {{"ALIAS", QStringLiteral("UP")}, {"SQL", QStringLiteral("upper(CLIENTS.NAME)")},
                              {"FILTER", true}, {"FTYPE", QStringLiteral("S")}, {"FILTER_ID", 8},
                              {"UNION_ALIAS", QStringLiteral("CLIENTS")}});
    Row(QStringLiteral("P"), {{"ALIAS", QStringLiteral("DAY")}, {"FTYPE", QStringLiteral("D")}, {"FILTER_ID", 9},
                              {"YEAR4", true}, {"TITLE", QStringLiteral("Day")}});
    Build();
    struct Want {
        const char *Type, *TableAlias, *GroupTitle;
        int Order, Group, Sub;
        bool Hidden;
    };
    // Order runs on across all groups. The tables take groups 1 and 2, expressions take 10000 and
    // parameters 20000, which leaves room for more tables in between. Sub is the largest 32-bit
    // integer except for the lookup, whose 0 puts it ahead of the other filter of ITEMS.
    const Want want[] = {
        {"F", "CLIENTS", "My clients", 1, 1, 2147483647, false},
        {"L", "ITEMS", "Items [Справочник]", 2, 2, 0, false},
        {"F", "ITEMS", "Items [Справочник]", 3, 2, 2147483647, true},
        {"E", "CLIENTS", "Exspressions", 4, 10000, 2147483647, false},
        {"P", "ITEMS", "Parametres", 5, 20000, 2147483647, false},
    };
    TDataSet *f = h.TFilters;
    f->SetFiltered(false);
    // The count guards the loop below, which uses the row number as an index into the five
    // expected entries.
    ASSERT_EQ(f->RecordCount(), 5);
    int i = 0;
    for (f->First(); !f->Eof(); f->Next(), ++i) {
        const Want &w = want[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(f->FieldByName("TYPE")->AsString(), QString::fromLatin1(w.Type));
        EXPECT_EQ(f->FieldByName("IN_TYPE")->AsString(), QString::fromLatin1(w.Type));
        EXPECT_EQ(f->FieldByName("TABLE_ALIAS")->AsString(), QString::fromLatin1(w.TableAlias));
        EXPECT_EQ(f->FieldByName("GROUP_TITLE")->AsString(), QString::fromUtf8(w.GroupTitle));
        EXPECT_EQ(f->FieldByName("ORDER")->AsInteger(), w.Order);
        EXPECT_EQ(f->FieldByName("GROUP_ID")->AsInteger(), w.Group);
        EXPECT_EQ(f->FieldByName("SUB_ID")->AsInteger(), w.Sub);
        EXPECT_EQ(f->FieldByName("REQUEST")->AsInteger(), -1);
        EXPECT_EQ(f->FieldByName("HIDDEN")->AsBoolean(), w.Hidden);
        // The row that shares the global parameter is hidden and points to the owner's FILTER_ID,
        // 5. The owner itself stays visible and has 0 here.
        EXPECT_EQ(f->FieldByName("GLOBAL_ID")->AsInteger(), w.Hidden ? 5 : 0);
    }
    ASSERT_TRUE(f->Locate(QStringLiteral("TYPE"), QStringLiteral("L"), {}));
    // The filter row names ITEMS, the table that holds the reference, whereas the select item of
    // OWNER_ID further down names CLIENTS, the table the reference leads to.
    EXPECT_EQ(f->FieldByName("LOOKUP_TABLE")->AsString(), QStringLiteral("ITEMS"));
    EXPECT_EQ(h.Header->UpdateTable, QStringLiteral("CLIENTS"));
    EXPECT_EQ(h.Header->UpdateAliases, (QStringList{"NAME", "BIRTH"}));
    // Each entry pairs an alias with a caption. NAME takes its metadata label, while BIRTH, for
    // which the fixture sets no label, repeats its own name.
    EXPECT_EQ(h.Header->UpdateFields, (QStringList{"NAME=D'Arcy", "BIRTH=BIRTH"}));
    // YEAR4 on the DAY parameter gives a mask with a four-digit year; the BIRTH column without it
    // gets two digits. BIRTH has a mask although it is not a filter.
    EXPECT_EQ(h.Header->EditMasks, (QStringList{"DAY=!99/99/9999", "BIRTH=!99/99/99"}));
    EXPECT_EQ(h.Header->LookupReports, (QStringList{"NAME=NAMES.ini"}));
    EXPECT_EQ(h.Header->BaseTable, QStringLiteral("CLIENTS"));
    EXPECT_TRUE(h.Request->FindUpdatesFromItem() == h.Request->From().GetItem(0));
    // The expression that is only the lookup's parameter reads its table.
    EXPECT_EQ(h.Request->FindSelectItem(QStringLiteral("OWNER_ID"))->LookupTable, QStringLiteral("CLIENTS"));
    EXPECT_TRUE(h.Request->FindSelectItem(QStringLiteral("UP"))->LookupTable.isEmpty());

    // A second build starts the rows and counters again.
    Build();
    EXPECT_EQ(f->RecordCount(), 5);
    f->Last();
    EXPECT_EQ(f->FieldByName("ORDER")->AsInteger(), 5);
}

// Each case breaks the definition in one way, expects the build to raise, mends the break and
// compares the saved file byte for byte with the one saved at the start. Anything else that a
// failed build left in the saved values would show up as a difference.
TEST_F(BuildTest, BadInputRaisesItsTextAndLeavesTheDefinitionAsItWas)
{
    TfStatQuery &h = Holder();
    const int clients = Root(QStringLiteral("CLIENTS"));
    const int visits = Child(QStringLiteral("VISITS"), clients, QStringLiteral("CLIENTS"));
    // Grouping is needed here because it makes the two aggregated columns below pass through
    // temporary expression rows, which a failure has to undo.
    Field(clients, QStringLiteral("NAME"), {{"GROUP", true}, {"FILTER", true}, {"GLOBAL", true}, {"PRM_NAME", QStringLiteral("G")}});
    Field(visits, QStringLiteral("VISITS_ID"), {{"AGGR_OP", 3}});
    Field(visits, QStringLiteral("CLIENTS_ID"), {{"AGGR_OP", 5}, {"FILTER", true}});
    h.SelectedNode = visits;
    const QString file = ReportFile();
    ASSERT_TRUE(h.SaveDefinition(file));
    const QByteArray before = ReadBytes(file);
    // Mend must put back exactly the values that Break changed, or the byte comparison would fail
    // for a reason unrelated to the build.
    struct Case {
        const char *Name;
        std::function<void()> Break, Mend;
        const char *Message;
    };
    // A hand-written join that holds only blanks and line breaks counts as empty.
    const Case cases[] = {
        {"empty hand-written join", [&] { SetTable(visits, {{"JOIN_MAN", true}, {"JOIN_EXPR", QStringLiteral(" \r\n ")}}); },
         [&] { SetTable(visits, {{"JOIN_MAN", false}, {"JOIN_EXPR", QString()}}); },
         "No join expression available for tables CLIENTS,PATIENT."},
        {"duplicate global parameter",
         [&] {
             // The last row is VISITS.CLIENTS_ID. It becomes a second global parameter named G,
             // next to the one that CLIENTS.NAME already declares.
             h.TSelect->Last();
             Set(h.TSelect, {{"GLOBAL", true}, {"PRM_NAME", QStringLiteral("G")}});
         },
         [&] {
             h.TSelect->Last();
             Set(h.TSelect, {{"GLOBAL", false}, {"PRM_NAME", QString()}});
         },
         "Duplicate global parameter name \"G\"."},
        // A column row without its name fails after the row before it
        // became a temporary expression row.
        {"column without a name",
         [&] {
             h.TSelect->Last();
             Set(h.TSelect, {{"NAME", QString()}});
         },
         [&] {
             h.TSelect->Last();
             Set(h.TSelect, {{"NAME", QStringLiteral("CLIENTS_ID")}});
         },
         "SqlName: empty name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        c.Break();
        try {
            Build();
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
        }
        // The exception must not leave the holder marked as updating, nor any row as an expression
        // or with CONV set. These are checked before the mend, while the definition is still in
        // the state the failed build left.
        EXPECT_FALSE(h.Updating);
        EXPECT_EQ(Values(h.TSelect, "KIND"), (QStringList{"F", "F", "F"}));
        EXPECT_FALSE(h.TSelect->Locate(QStringLiteral("CONV"), true, {}));
        c.Mend();
        ASSERT_TRUE(h.SaveDefinition(file));
        EXPECT_EQ(ReadBytes(file), before);
    }
    // The compiler refuses an alias beyond 31 characters and names the
    // report; the build itself went through and changed nothing.
    h.TSelect->First();
    // The alias has 32 characters, one more than the compiler accepts.
    Set(h.TSelect, {{"ALIAS", QStringLiteral("A_VERY_LONG_ALIAS_OF_THIRTY_TWO_")}});
    ASSERT_TRUE(h.SaveDefinition(file));
    const QByteArray longAlias = ReadBytes(file);
    // The build stands outside the try block because it is expected to succeed; the error comes
    // only when the request is compiled to text.
    TDBRequest &r = Build();
    try {
        Sql(r);
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("A_VERY_LONG_ALIAS_OF_THIRTY_TWO_")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("REP.ini"))) << e.Message().toStdString();
    }
    ASSERT_TRUE(h.SaveDefinition(file));
    EXPECT_EQ(ReadBytes(file), longAlias);
}

TEST_F(BuildTest, ProtectedCategoriesReachTheRequestOnEveryBuild)
{
    TfStatQuery &h = Holder();
    const int clients = Root(QStringLiteral("CLIENTS"));
    Field(clients, QStringLiteral("NAME"), {{"PROTECTED_CATEGORIES", 6}});
    Field(clients, QStringLiteral("CODE"));
    Row(QStringLiteral("E"), {{"ALIAS", QStringLiteral("X")}, {"SQL", QStringLiteral("1")}, {"PROTECTED_CATEGORIES", 2}});
    // The second pass shows that the overrides are rebuilt each time: they are neither lost nor
    // entered twice. CODE has no categories and therefore no entry.
    for (int build = 1; build <= 2; ++build) {
        SCOPED_TRACE(build);
        TDBRequest &r = Build();
        EXPECT_EQ(r.ProtectionOverrides.ToStringList(), (QStringList{"NAME=6", "X=2"}));
    }
    // The save writes the changed categories and the load gives them back.
    ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    // A separate holder reads the file, so the values can come only from what was saved and not
    // from rows still in memory.
    TfStatQuery loaded;
    loaded.SetDBAccess(&access);
    loaded.LoadDefinition(ReportFile());
    EXPECT_EQ(Values(loaded.TSelect, "PROTECTED_CATEGORIES"), (QStringList{"6", "0", "2"}));
    loaded.BuildRequest(loaded.Request, loaded.TFilters, true);
    EXPECT_EQ(loaded.Request->ProtectionOverrides.ToStringList(), (QStringList{"NAME=6", "X=2"}));
    // The loader's side: an entry wins; without one the metadata's
    // categories, unless only entries count.
    h.ProtectedFieldsData.Clear();
    h.ProtectedFieldsData.Add(QStringLiteral("CODE=4"));
    // The loader works on the current row. NAME has no entry, so the argument decides: true gives
    // 6 and false gives 0. After the step to CODE, its entry supplies 4.
    h.TSelect->First();
    h.LoadProtectedCategories(true);
    EXPECT_EQ(h.TSelect->FieldByName(QStringLiteral("PROTECTED_CATEGORIES"))->AsInteger(), 6);
    h.LoadProtectedCategories(false);
    EXPECT_EQ(h.TSelect->FieldByName(QStringLiteral("PROTECTED_CATEGORIES"))->AsInteger(), 0);
    h.TSelect->Next();
    h.LoadProtectedCategories(true);
    EXPECT_EQ(h.TSelect->FieldByName(QStringLiteral("PROTECTED_CATEGORIES"))->AsInteger(), 4);
}

TEST_F(BuildTest, ABatchReportSelectsItsParametersCastToTheirTypes)
{
    TfStatQuery &h = Holder();
    // With this kind, each parameter row also becomes a select column after the ordinary ones. The
    // parameter's value then appears in every row of the result.
    h.Header->Kind = 1;
    Field(Root(QStringLiteral("CLIENTS")), QStringLiteral("NAME"));
    Row(QStringLiteral("P"), {{"ALIAS", QStringLiteral("N")}, {"FTYPE", QStringLiteral("I")},
                              {"DEF_VALUE", QStringLiteral("7")}, {"TITLE", QStringLiteral("Number")}});
    Row(QStringLiteral("P"), {{"ALIAS", QStringLiteral("S")}, {"FTYPE", QStringLiteral("S")},
                              {"DEF_VALUE", QStringLiteral("x")}});
    TDBRequest &r = Build();
    ASSERT_EQ(r.Select().Count(), 3);
    TSelectItem *n = r.Select().GetItem(1);
    EXPECT_EQ(n->GetText(), QStringLiteral("convert(int,:N)"));
    EXPECT_EQ(n->Title, QStringLiteral("Number"));
    EXPECT_EQ(n->DataType, dtInteger);
    // A string parameter without a size is cast to 100 characters.
    EXPECT_EQ(r.Select().GetItem(2)->GetText(), QStringLiteral("convert(varchar(100),:S)"));
    EXPECT_EQ(Rows(r), (QStringList{"Ann|7|x", "Bob|7|x", "Cid|7|x"}));
    // An ordinary report has no such columns.
    h.Header->Kind = 0;
    EXPECT_EQ(Build().Select().Count(), 1);
}

// A report data storage holding one report's request and filter rows.
struct OneReportStorage : IStatReportsDataStorage {
    QString FileName;
    TStatReportData Data;
    const TStatReportData *FindData(const QString &fileName) override
    {
        // Names are compared without regard to case, and a null result means that this storage has
        // nothing for the report. The returned pointer refers to the member, so the storage has to
        // outlive its use.
        return fileName.compare(FileName, Qt::CaseInsensitive) == 0 ? &Data : nullptr;
    }
};

TEST_F(BuildTest, AHeadlessBuildTakesTheStoredOrTheSavedRequest)
{
    TfStatQuery &h = Holder();
    const int clients = Root(QStringLiteral("CLIENTS"));
    Field(clients, QStringLiteral("NAME"), {{"FILTER", true}});
    Field(clients, QStringLiteral("CODE"));
    ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    const QByteArray definition = ReadBytes(ReportFile());

    // The storage's copy is taken as it is; the definition is not read.
    TDBRequest stored;
    // The stored request reads a different table from the definition on purpose, so the aliases
    // alone tell which of the two a build used.
    stored.From().Add()->SetText(QStringLiteral("ITEMS"));
    stored.Select().Add()->SetText(QStringLiteral("ITEMS_ID"));
    TOrvClientDataSet storedFilters;
    // The stored filter rows have just these two columns, which the build must carry over into the
    // holder's own filter data set.
    storedFilters.FieldDefs().Add(QStringLiteral("TITLE"), ftString, 150);
    storedFilters.FieldDefs().Add(QStringLiteral("ORDER"), ftInteger, 0);
    storedFilters.CreateDataSet();
    storedFilters.AppendRecord({QStringLiteral("Stored"), 9});
    OneReportStorage storage;
    storage.FileName = ReportFile();
    // The data holds pointers to the local request and rows, which is why these are declared
    // before the storage.
    storage.Data = {&stored, h.Header.get(), &storedFilters};
    RegisterStatReportsDataStorage(&storage);
    // The guard is declared last and so runs first on leaving the test. A failed assertion
    // therefore cannot leave a registered pointer to a local object behind.
    const auto unregister = OnScopeExit([] { RegisterStatReportsDataStorage(nullptr); });
    h.Headless = true;
    TDBRequest &r = Build();
    EXPECT_EQ(Aliases(r), (QStringList{"ITEMS_ID"}));
    // The definition would also give one filter row, for NAME, so the count alone proves nothing;
    // the title and the order number show that the row is the stored one.
    ASSERT_EQ(h.TFilters->RecordCount(), 1);
    EXPECT_EQ(h.TFilters->FieldByName(QStringLiteral("TITLE"))->AsString(), QStringLiteral("Stored"));
    EXPECT_EQ(h.TFilters->FieldByName(QStringLiteral("ORDER"))->AsInteger(), 9);
    // Not headless, the definition is built.
    h.Headless = false;
    // The storage is still registered here, which shows that it is consulted only in headless
    // mode.
    EXPECT_EQ(Aliases(Build()), (QStringList{"NAME", "CODE"}));
    RegisterStatReportsDataStorage(nullptr);

    // Headless with request files: readable ones are taken, unreadable
    // ones leave the build to the definition.
    h.SaveRequestFiles();
    Field(clients, QStringLiteral("BIRTH"));
    h.Headless = true;
    h.SaveBinary = true;
    EXPECT_EQ(Aliases(Build()), (QStringList{"NAME", "CODE"}));
    EXPECT_EQ(h.TFilters->RecordCount(), 1);
    // Removing the request file is enough to make the headless build fall back to the definition,
    // and BIRTH appears.
    QFile::remove(Root() + QStringLiteral("Stat/REP.req"));
    EXPECT_EQ(Aliases(Build()), (QStringList{"NAME", "CODE", "BIRTH"}));
    EXPECT_EQ(h.TFilters->RecordCount(), 1);
    // BIRTH is taken out again so that the definition can match the bytes saved at the start. A
    // remaining difference would mean that one of the builds had changed it.
    h.TSelect->Last();
    h.TSelect->Delete();
    h.SaveBinary = false;
    ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    EXPECT_EQ(ReadBytes(ReportFile()), definition);
}

TEST(StatParamTypes, LettersGiveTheirTypes)
{
    struct Case {
        const char *Letter;
        TFieldType Field;
        TDataType Data;
    };
    // D and T both give a date with time, and R and M are plain integers like I. An empty or
    // unknown letter gives the unknown type in both functions and raises no error.
    const Case cases[] = {{"S", ftString, dtString},     {"D", ftDateTime, dtDateTime}, {"T", ftDateTime, dtDateTime},
                          {"I", ftInteger, dtInteger},   {"N", ftFloat, dtNumeric},     {"C", ftCurrency, dtMoney},
                          {"L", ftBoolean, dtBoolean},   {"R", ftInteger, dtInteger},   {"M", ftInteger, dtInteger},
                          {"F", ftMemo, dtFmtMemo},      {"", ftUnknown, dtUnknown},    {"Q", ftUnknown, dtUnknown}};
    for (const Case &c : cases) {
        EXPECT_EQ(StatParamFieldType(QString::fromLatin1(c.Letter)), c.Field) << c.Letter;
        EXPECT_EQ(StatParamDataType(QString::fromLatin1(c.Letter)), c.Data) << c.Letter;
    }
}

TEST(StatAggregates, NamesOfTheCodes)
{
    // The position in the list is the aggregate code. Codes 0, 1 and 11 have no function and give
    // an empty name.
    const QStringList want{"", "", "SUM", "COUNT", "AVG", "MAX", "MIN", "STDEV", "STDEVP", "VAR", "VARP", ""};
    for (int code = 0; code < int(want.size()); ++code)
        EXPECT_EQ(AggregateFunctionName(code), want[code]) << code;
    // The value 128 added to a code does not affect the name: 130 gives the same name as 2.
    EXPECT_EQ(AggregateFunctionName(128 + 2), QStringLiteral("SUM"));
}

} // namespace test_statbuild_cpp
