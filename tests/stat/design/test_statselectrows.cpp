// The user's edits of select rows: the checks of a post with their texts,
// the filter kind and identifier a filtered row takes, moving rows and the
// aggregate choices of each kind of row.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtstatrights.h"
#include "orv_lib/stat/header/statreport.h"
#include "tests/stat/design/design_fixture.h"

namespace {

using design_fixture::DesignTest;

class SelectRowTest : public DesignTest
{
protected:
    // CLIENTS with all its columns selected (CLIENTS_ID, CODE, NAME, BIRTH).
    int clients = 0;
    void Select()
    {
        clients = Holder().AddTable(QStringLiteral("CLIENTS"), 0, nullptr, false);
        SelectAll(clients);
    }
    // Appends an expression or parameter row as the designer does.
    void AppendRow(const QString &kind, const QString &alias, const QString &type)
    {
        TfStatQuery &h = Holder();
        h.TSelect->Append();
        h.TSelect->FieldByName(QStringLiteral("ID"))->SetAsInteger(1000 + h.TSelect->RecordCount());
        h.TSelect->FieldByName(QStringLiteral("KIND"))->SetAsString(kind);
        h.TSelect->FieldByName(QStringLiteral("ALIAS"))->SetAsString(alias);
        h.TSelect->FieldByName(QStringLiteral("FTYPE"))->SetAsString(type);
        h.TSelect->FieldByName(QStringLiteral("ORDER"))->SetAsInteger(h.TSelect->RecordCount());
        h.TSelect->FieldByName(QStringLiteral("VISIBLE"))->SetAsBoolean(true);
        h.TSelect->Post();
    }
    bool LocateAlias(const QString &alias)
    {
        return Holder().TSelect->Locate(QStringLiteral("ALIAS"), alias, TLocateOptions(loCaseInsensitive));
    }
    // The user's edit of a column of the row with alias; the refusal's
    // text (empty when posted).
    QString Edit(const QString &alias, const QString &column, const QVariant &value)
    {
        TfStatQuery &h = Holder();
        EXPECT_TRUE(LocateAlias(alias)) << alias.toStdString();
        h.BeginSelectRowEdit();
        h.TSelect->FieldByName(column)->SetAsVariant(value);
        try {
            h.TSelect->Post();
        } catch (const EDBKernelUserAbort &e) {
            EXPECT_EQ(h.TSelect->State(), dsEdit);
            h.TSelect->Cancel();
            return e.Message();
        }
        return QString();
    }
};

TEST_F(SelectRowTest, PostsOfTheUsersEditsAreCheckedWithTheirTexts)
{
    Select();
    AppendRow(QStringLiteral("E"), QStringLiteral("TOTAL"), QString());
    AppendRow(QStringLiteral("P"), QStringLiteral("LIMIT"), QStringLiteral("I"));
    TLC *lc = Holder().LC1;
    struct Case {
        const char *alias, *column;
        QVariant value;
        QString message;
    } const cases[] = {
        {"TOTAL", "ALIAS", QString(), lc->GetConst(5)},
        {"TOTAL", "FILTER", true, lc->GetConst(45)},
        {"LIMIT", "ALIAS", QString(), lc->GetConst(9)},
        {"LIMIT", "FTYPE", QString(), lc->GetConst(10)},
        {"LIMIT", "ALIAS", QStringLiteral("p12"), lc->GetConst(40)},
        {"LIMIT", "ALIAS", QStringLiteral("P"), lc->GetConst(40)},
        {"LIMIT", "ALIAS", QStringLiteral("Sys_Out_Currency_Cours"),
         lc->FormatConst(56, QStringLiteral("Sys_Out_Currency_Cours"))},
        {"CODE", "GLOBAL", true, lc->GetConst(20)},
        // A parameter may not take a value field's alias.
        {"LIMIT", "ALIAS", QStringLiteral("code"), lc->FormatConst(3, QStringLiteral("code"))},
        {"NAME", "TITLE", QStringLiteral("CODE"), lc->FormatConst(29, QStringLiteral("CODE"))},
        // Allowed: a parameter named P1X, a global row with its name.
        {"LIMIT", "ALIAS", QStringLiteral("P1X"), QString()},
        {"CODE", "PRM_NAME", QStringLiteral("CODE"), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Edit(QString::fromLatin1(c.alias), QString::fromLatin1(c.column), c.value), c.message)
            << c.alias << " " << c.column;
    for (const QString &s : {lc->GetConst(5), lc->GetConst(9), lc->GetConst(10), lc->GetConst(20), lc->GetConst(40),
                             lc->GetConst(45), lc->FormatConst(56, QStringLiteral("x"))})
        EXPECT_FALSE(s.isEmpty() || s.startsWith(QLatin1Char('#')));
    // The expression took the expression's origin and name on its post.
    EXPECT_EQ(Edit(QStringLiteral("TOTAL"), QStringLiteral("FTYPE"), QStringLiteral("N")), QString());
    ASSERT_TRUE(LocateAlias(QStringLiteral("TOTAL")));
    EXPECT_EQ(Holder().TSelect->FieldByName(QStringLiteral("NAME"))->AsString(), lc->GetConst(16));
}

TEST_F(SelectRowTest, FilteredRowsTakeTheirKindAndTheMainDesignersIdentifier)
{
    Select();
    TfStatQuery &h = Holder();
    h.FilterID = 4;
    EXPECT_EQ(Edit(QStringLiteral("BIRTH"), QStringLiteral("FILTER"), true), QString());
    EXPECT_EQ(Edit(QStringLiteral("CODE"), QStringLiteral("FILTER"), true), QString());
    const auto value = [&](const QString &alias, const char *column) {
        EXPECT_TRUE(LocateAlias(alias));
        return h.TSelect->FieldByName(QString::fromLatin1(column))->AsString();
    };
    EXPECT_EQ(value(QStringLiteral("BIRTH"), "FILTER_KIND"), QStringLiteral("I"));
    EXPECT_EQ(value(QStringLiteral("CODE"), "FILTER_KIND"), QStringLiteral("V"));
    EXPECT_EQ(value(QStringLiteral("BIRTH"), "FILTER_ID"), QStringLiteral("4"));
    EXPECT_EQ(value(QStringLiteral("CODE"), "FILTER_ID"), QStringLiteral("5"));
    // A subquery's rows count on its main designer.
    TfStatQuery sub;
    sub.SetDBAccess(&access);
    sub.ParentQuery = &h;
    sub.TSelect->Append();
    sub.TSelect->FieldByName(QStringLiteral("ID"))->SetAsInteger(1);
    sub.TSelect->FieldByName(QStringLiteral("KIND"))->SetAsString(QStringLiteral("P"));
    sub.TSelect->FieldByName(QStringLiteral("ALIAS"))->SetAsString(QStringLiteral("FROM_DATE"));
    sub.TSelect->FieldByName(QStringLiteral("FTYPE"))->SetAsString(QStringLiteral("D"));
    sub.TSelect->Post();
    sub.BeginSelectRowEdit();
    sub.TSelect->Post();
    EXPECT_EQ(sub.TSelect->FieldByName(QStringLiteral("FILTER_ID"))->AsInteger(), 6);
    EXPECT_EQ(h.FilterID, 7);
}

TEST_F(SelectRowTest, UpAndDownMoveTheRowByOnePlace)
{
    Select();
    TfStatQuery &h = Holder();
    struct Case {
        const char *alias;
        bool down, moved;
        QStringList order;
    } const cases[] = {
        {"CLIENTS_ID", false, false, {"CLIENTS_ID", "CODE", "NAME", "BIRTH"}},
        {"CLIENTS_ID", true, true, {"CODE", "CLIENTS_ID", "NAME", "BIRTH"}},
        {"CLIENTS_ID", true, true, {"CODE", "NAME", "CLIENTS_ID", "BIRTH"}},
        {"NAME", false, true, {"NAME", "CODE", "CLIENTS_ID", "BIRTH"}},
        {"BIRTH", true, false, {"NAME", "CODE", "CLIENTS_ID", "BIRTH"}},
        {"BIRTH", false, true, {"NAME", "CODE", "BIRTH", "CLIENTS_ID"}},
    };
    const auto order = [&] {
        QMap<int, QString> byOrder;
        h.TSelect->SetFiltered(false);
        for (h.TSelect->First(); !h.TSelect->Eof(); h.TSelect->Next())
            byOrder.insert(h.TSelect->FieldByName(QStringLiteral("ORDER"))->AsInteger(),
                           h.TSelect->FieldByName(QStringLiteral("ALIAS"))->AsString());
        return QStringList(byOrder.values());
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(LocateAlias(QString::fromLatin1(c.alias)));
        EXPECT_EQ(h.MoveSelectRow(c.down), c.moved) << c.alias;
        EXPECT_EQ(h.TSelect->FieldByName(QStringLiteral("ALIAS"))->AsString(), QString::fromLatin1(c.alias));
        EXPECT_EQ(order(), c.order) << c.alias;
    }
}

TEST_F(SelectRowTest, AggregateChoicesFollowTheRowsKindAndType)
{
    Select();
    AppendRow(QStringLiteral("E"), QStringLiteral("E_NUM"), QStringLiteral("N"));
    AppendRow(QStringLiteral("E"), QStringLiteral("E_DATE"), QStringLiteral("D"));
    AppendRow(QStringLiteral("E"), QStringLiteral("E_NONE"), QString());
    AppendRow(QStringLiteral("P"), QStringLiteral("PRM"), QStringLiteral("S"));
    const QList<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        const char *alias;
        QList<int> choices;
    } const cases[] = {
        {"CLIENTS_ID", {0, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"CODE", {0, 3, 5, 6}},
        {"BIRTH", {0, 3, 5, 6}},
        {"E_NUM", all},
        {"E_DATE", {0, 1, 3, 5, 6}},
        {"E_NONE", {}},
        {"PRM", all},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(LocateAlias(QString::fromLatin1(c.alias)));
        EXPECT_EQ(Holder().AggregateChoices(), c.choices) << c.alias;
    }
}

// CLIENTS with CARDS joined as its base table and ITEMS as a reference,
// every column of each selected.
class UpdateRuleTest : public SelectRowTest
{
protected:
    int cards = 0, items = 0;
    void SetUp() override
    {
        SelectRowTest::SetUp();
        Select();
        TfStatQuery &h = Holder();
        h.SetHeader(std::make_unique<TStatReport>());
        cards = h.AddTable(QStringLiteral("CARDS"), clients, Link(QStringLiteral("CLIENTS"), QStringLiteral("CARDS")), false);
        items = h.AddTable(QStringLiteral("ITEMS"), clients, Link(QStringLiteral("CLIENTS"), QStringLiteral("ITEMS")), false);
        SelectAll(cards);
        SelectAll(items);
    }
    bool LocateField(const QString &table, const QString &name)
    {
        return Holder().TSelect->Locate(QStringLiteral("TABLE_NAME;NAME"), QVariantList{table, name},
                                        TLocateOptions(loCaseInsensitive));
    }
    bool Click(const char *table, const char *name, const char *column)
    {
        EXPECT_TRUE(LocateField(QString::fromLatin1(table), QString::fromLatin1(name))) << table << "." << name;
        return Holder().ToggleSelectCell(QString::fromLatin1(column));
    }
};

TEST_F(UpdateRuleTest, UpdateMarksStayOnOneTableAndTheCounterEmptiesIt)
{
    TfStatQuery &h = Holder();
    struct Case {
        const char *table, *name;
        bool toggled;
        int count;
        const char *updateTable;
    } const cases[] = {
        {"CLIENTS", "NAME", true, 1, "CLIENTS"},
        // A reference table is another record; the base table's rows are the
        // same one, but not through the column that joins them.
        {"ITEMS", "CODE", false, 1, "CLIENTS"},
        {"CARDS", "CARDS_ID", true, 2, "CLIENTS"},
        {"CARDS", "CLIENTS_ID", false, 2, "CLIENTS"},
        // Clearing is always allowed; the last one empties the update table.
        {"CLIENTS", "NAME", true, 1, "CLIENTS"},
        {"CARDS", "CARDS_ID", true, 0, ""},
        {"ITEMS", "CODE", true, 1, "ITEMS"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Click(c.table, c.name, "UPDATE"), c.toggled) << c.table << "." << c.name;
        EXPECT_EQ(h.UpdateFieldCount, c.count) << c.table << "." << c.name;
        EXPECT_EQ(h.GetStatReport()->UpdateTable, QString::fromLatin1(c.updateTable)) << c.table << "." << c.name;
    }
    // Marked through an edit (the field dialog's way): refused, the mark
    // cleared, the row still in edit mode.
    ASSERT_TRUE(LocateField(QStringLiteral("CLIENTS"), QStringLiteral("CODE")));
    h.BeginSelectRowEdit();
    h.TSelect->FieldByName(QStringLiteral("UPDATE"))->SetAsBoolean(true);
    try {
        h.TSelect->Post();
        ADD_FAILURE() << "posted";
    } catch (const EDBKernelUserAbort &e) {
        EXPECT_EQ(e.Message(), h.LC1->GetConst(46));
    }
    EXPECT_EQ(h.TSelect->State(), dsEdit);
    EXPECT_FALSE(h.TSelect->FieldByName(QStringLiteral("UPDATE"))->AsBoolean());
    h.TSelect->Cancel();
    // Removing the marked row counts as clearing it.
    ASSERT_TRUE(LocateField(QStringLiteral("ITEMS"), QStringLiteral("CODE")));
    h.MarkedSelect = {h.TSelect->FieldByName(QStringLiteral("ID"))->AsInteger()};
    h.RemoveSelectedFields();
    EXPECT_EQ(h.UpdateFieldCount, 0);
    EXPECT_TRUE(h.GetStatReport()->UpdateTable.isEmpty());
}

TEST_F(UpdateRuleTest, OnlyAllowedUsersMarkTableFieldsOfTheMainQuery)
{
    TfStatQuery &h = Holder();
    static const TStatRightsClass rights{QStringLiteral("TAnyRights"), [] { return std::unique_ptr<TStatRights>(); }};
    const auto restore = OnScopeExit([] {
        SetStatRights(nullptr);
        SetAdministratorCheck(nullptr);
    });
    // A user who does not own the database.
    kernel_db::ConnectAsClerk(access);
    access.LoadMetadata();
    ASSERT_FALSE(access.IsAdministrator());
    ASSERT_TRUE(LocateField(QStringLiteral("CLIENTS"), QStringLiteral("NAME")));
    EXPECT_TRUE(h.CanUpdateField());
    // With report rights in force a user without the right may not...
    SetStatRights(&rights);
    EXPECT_FALSE(h.CanUpdateField());
    EXPECT_FALSE(h.ToggleSelectCell(QStringLiteral("UPDATE")));
    // ... an administrator may.
    SetAdministratorCheck([](TDBAccess *) { return true; });
    EXPECT_TRUE(h.CanUpdateField());
    // Never in a subquery, never an expression.
    h.IsSubquery = true;
    EXPECT_FALSE(h.CanUpdateField());
    h.IsSubquery = false;
    AppendRow(QStringLiteral("E"), QStringLiteral("TOTAL"), QStringLiteral("N"));
    EXPECT_FALSE(h.CanUpdateField());
}

TEST_F(SelectRowTest, TheGridShowsEachKindOfRowWithItsPicturesTextsAndColours)
{
    Select();
    TfStatQuery &h = Holder();
    AppendRow(QStringLiteral("E"), QStringLiteral("TOTAL"), QStringLiteral("N"));
    AppendRow(QStringLiteral("P"), QStringLiteral("FROM_DATE"), QStringLiteral("D"));
    AppendRow(QStringLiteral("E"), QStringLiteral("UNTYPED"), QString());
    TLC *lc = h.LC1;
    // Without grouping the aggregate cell is empty.
    ASSERT_TRUE(LocateAlias(QStringLiteral("CODE")));
    EXPECT_EQ(h.AggregateText(), QString());
    EXPECT_FALSE(h.AggregateEditable());
    // Clicks: a filter and a group on table fields, a filter on the typed
    // expression, an aggregate on it; the untyped expression is refused.
    ASSERT_TRUE(LocateAlias(QStringLiteral("BIRTH")));
    EXPECT_TRUE(h.ToggleSelectCell(QStringLiteral("FILTER")));
    ASSERT_TRUE(LocateAlias(QStringLiteral("CODE")));
    EXPECT_TRUE(h.ToggleSelectCell(QStringLiteral("GROUP")));
    EXPECT_EQ(h.GroupCounter, 1);
    ASSERT_TRUE(LocateAlias(QStringLiteral("TOTAL")));
    EXPECT_TRUE(h.ToggleSelectCell(QStringLiteral("FILTER")));
    EXPECT_EQ(Edit(QStringLiteral("TOTAL"), QStringLiteral("AGGR_OP"), 2), QString());
    ASSERT_TRUE(LocateAlias(QStringLiteral("UNTYPED")));
    try {
        h.ToggleSelectCell(QStringLiteral("FILTER"));
        ADD_FAILURE() << "toggled";
    } catch (const EDBKernelUserAbort &e) {
        EXPECT_EQ(e.Message(), lc->GetConst(45));
    }
    // Parameters keep their visibility; a hidden field turns grey.
    ASSERT_TRUE(LocateAlias(QStringLiteral("FROM_DATE")));
    EXPECT_FALSE(h.ToggleSelectCell(QStringLiteral("VISIBLE")));
    ASSERT_TRUE(LocateAlias(QStringLiteral("NAME")));
    EXPECT_TRUE(h.ToggleSelectCell(QStringLiteral("VISIBLE")));

    struct Case {
        const char *alias;
        int filter, group;
        QString aggregate, type;
        bool editable;
        TColor font, back;
    } const cases[] = {
        {"BIRTH", 0, -1, h.LCAggrOp->GetConst(0), lc->GetConst(36), true, 0, 0xFFFFFF},
        {"CODE", -1, 4, lc->GetConst(61), lc->GetConst(37), false, 0, 0xFFFFFF},
        {"NAME", -1, -1, h.LCAggrOp->GetConst(0), lc->GetConst(37), true, 8421504, 0xFFFFFF},
        {"TOTAL", 0, 2, h.LCAggrOp->GetConst(2), lc->GetConst(35), true, 3158064, 13166792},
        {"FROM_DATE", 1, -1, QString(), lc->GetConst(36), false, 3158064, 15263944},
        {"UNTYPED", -1, -1, h.LCAggrOp->GetConst(0), QString(), true, 3158064, 13166792},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(LocateAlias(QString::fromLatin1(c.alias)));
        EXPECT_EQ(h.SelectRowImage(QStringLiteral("FILTER")), c.filter) << c.alias;
        EXPECT_EQ(h.SelectRowImage(QStringLiteral("GROUP")), c.group) << c.alias;
        EXPECT_EQ(h.AggregateText(), c.aggregate) << c.alias;
        EXPECT_EQ(h.AggregateEditable(), c.editable) << c.alias;
        EXPECT_EQ(h.TypeCaption(), c.type) << c.alias;
        TColor font = 0, back = 0xFFFFFF;
        h.SelectRowColors(QStringLiteral("TITLE"), false, font, back);
        EXPECT_EQ(font, c.font) << c.alias;
        EXPECT_EQ(back, c.back) << c.alias;
    }
    // A converted amount shows it; a highlighted mark cell takes the ground
    // of its row kind.
    ASSERT_TRUE(LocateAlias(QStringLiteral("TOTAL")));
    EXPECT_EQ(Edit(QStringLiteral("TOTAL"), QStringLiteral("CONVERT_CURRENCY"), true), QString());
    EXPECT_EQ(h.TypeCaption(), lc->GetConst(35) + QStringLiteral(" ($)"));
    ASSERT_TRUE(LocateAlias(QStringLiteral("CODE")));
    TColor font = 0, back = 0xFFFFFF;
    h.SelectRowColors(QStringLiteral("GROUP"), true, font, back);
    EXPECT_EQ(back, 15777968u);
    // Ungrouping counts down.
    EXPECT_TRUE(h.ToggleSelectCell(QStringLiteral("GROUP")));
    EXPECT_EQ(h.GroupCounter, 0);
}

TEST_F(SelectRowTest, NewExpressionsAndParametersStartWithTheirDefaults)
{
    Select();
    TfStatQuery &h = Holder();
    TLC *lc = h.LC1;
    ASSERT_TRUE(LocateAlias(QStringLiteral("CODE")));
    ASSERT_TRUE(h.ToggleSelectCell(QStringLiteral("GROUP")));
    const auto value = [&](const char *column) { return h.TSelect->FieldByName(QString::fromLatin1(column))->AsString(); };
    struct Case {
        bool expression;
        const char *kind;
        QString name, aggregate;
        const char *order;
    } const cases[] = {
        // While a field is grouped a new expression is hand-written.
        {true, "E", lc->GetConst(16), QStringLiteral("1"), "4"},
        {false, "P", lc->GetConst(22), QStringLiteral("0"), "5"},
    };
    for (const Case &c : cases) {
        c.expression ? h.NewExpression() : h.NewParameter();
        EXPECT_EQ(h.TSelect->State(), dsInsert);
        EXPECT_EQ(value("KIND"), QString::fromLatin1(c.kind));
        EXPECT_EQ(value("NAME"), c.name);
        EXPECT_EQ(value("TABLE_TITLE"), c.name);
        EXPECT_EQ(value("AGGR_OP"), c.aggregate);
        EXPECT_EQ(value("ORDER"), QString::fromLatin1(c.order));
        EXPECT_EQ(value("FILTER_SOURCE"), QStringLiteral("E"));
        EXPECT_EQ(value("SIZE"), QStringLiteral("200"));
        EXPECT_EQ(value("DRILLDOWN_KIND"), QStringLiteral("S"));
        for (const char *on : {"SHOW", "VISIBLE", "USE_IN_TEMP_TABLE_RESULT"})
            EXPECT_TRUE(h.TSelect->FieldByName(QString::fromLatin1(on))->AsBoolean()) << on;
        for (const char *off : {"FILTER", "GROUP", "UPDATE", "GLOBAL", "CONVERT_CURRENCY"})
            EXPECT_FALSE(h.TSelect->FieldByName(QString::fromLatin1(off))->AsBoolean()) << off;
        EXPECT_TRUE(value("FILTER_KIND").isEmpty());
        // The user's post needs an alias (and a parameter its type).
        try {
            h.TSelect->Post();
            ADD_FAILURE() << "posted";
        } catch (const EDBKernelUserAbort &e) {
            EXPECT_EQ(e.Message(), lc->GetConst(c.expression ? 5 : 9));
        }
        h.TSelect->FieldByName(QStringLiteral("ALIAS"))->SetAsString(c.expression ? QStringLiteral("E1") : QStringLiteral("P_FROM"));
        h.TSelect->FieldByName(QStringLiteral("FTYPE"))->SetAsString(QStringLiteral("D"));
        h.TSelect->Post();
        EXPECT_EQ(value("TYPE"), lc->GetConst(36));
    }
}

TEST_F(SelectRowTest, ReferencesAndClassifierLevelsToggleWithTheirRules)
{
    Select();
    TfStatQuery &h = Holder();
    h.SetHeader(std::make_unique<TStatReport>());
    const int visits = h.AddTable(QStringLiteral("VISITS"), clients, Link(QStringLiteral("CLIENTS"), QStringLiteral("VISITS")), false);
    TOrvClientDataSet *look = h.TLook;
    const auto locate = [&](int node, bool self) {
        look->SetFiltered(false);
        for (look->First(); !look->Eof(); look->Next())
            if (look->FieldByName(QStringLiteral("NODE"))->AsInteger() == node &&
                look->FieldByName(QStringLiteral("SELF"))->AsBoolean() == self)
                return true;
        return false;
    };
    ASSERT_TRUE(locate(visits, false));
    h.FilterID = 3;
    EXPECT_TRUE(h.ToggleLookCell(QStringLiteral("ACTIVE")));
    EXPECT_EQ(look->FieldByName(QStringLiteral("FILTER_ID"))->AsInteger(), 3);
    // The first updatable reference names the update table and counts.
    EXPECT_TRUE(h.ToggleLookCell(QStringLiteral("UPDATE")));
    EXPECT_EQ(h.GetStatReport()->UpdateTable, QStringLiteral("VISITS"));
    EXPECT_EQ(h.UpdateFieldCount, 1);
    // A table field of another table is refused now.
    ASSERT_TRUE(LocateAlias(QStringLiteral("CODE")));
    EXPECT_FALSE(h.ToggleSelectCell(QStringLiteral("UPDATE")));
    // A global reference needs its parameter name.
    look->Edit();
    look->FieldByName(QStringLiteral("GLOBAL"))->SetAsBoolean(true);
    try {
        look->Post();
        ADD_FAILURE() << "posted";
    } catch (const EDBKernelUserAbort &e) {
        EXPECT_EQ(e.Message(), h.LC1->GetConst(20));
    }
    look->Cancel();
    // Clearing it empties the update table; the table's own reference is
    // never updatable.
    EXPECT_TRUE(h.ToggleLookCell(QStringLiteral("UPDATE")));
    EXPECT_EQ(h.UpdateFieldCount, 0);
    EXPECT_TRUE(h.GetStatReport()->UpdateTable.isEmpty());
    const auto setSelf = [&](bool self) {
        look->Edit();
        look->FieldByName(QStringLiteral("SELF"))->SetAsBoolean(self);
        look->Post();
    };
    setSelf(true);
    EXPECT_FALSE(h.ToggleLookCell(QStringLiteral("UPDATE")));
    setSelf(false);
    h.IsSubquery = true;
    EXPECT_FALSE(h.ToggleLookCell(QStringLiteral("UPDATE")));
    h.IsSubquery = false;

    // A classifier level: shown and activated by clicks, an active one
    // numbered once.
    h.TClass->AppendRecord({clients, QStringLiteral("Kind"), false, QStringLiteral("URGENCY")});
    EXPECT_TRUE(h.ToggleClassCell(QStringLiteral("SHOW")));
    EXPECT_EQ(h.TClass->FieldByName(QStringLiteral("FILTER_ID"))->AsInteger(), 0);
    EXPECT_TRUE(h.ToggleClassCell(QStringLiteral("ACTIVE")));
    EXPECT_EQ(h.TClass->FieldByName(QStringLiteral("FILTER_ID"))->AsInteger(), 4);
    EXPECT_TRUE(h.ToggleClassCell(QStringLiteral("ACTIVE")));
    EXPECT_TRUE(h.ToggleClassCell(QStringLiteral("ACTIVE")));
    EXPECT_EQ(h.TClass->FieldByName(QStringLiteral("FILTER_ID"))->AsInteger(), 4);
    EXPECT_FALSE(h.ToggleClassCell(QStringLiteral("TITLE")));
}

} // namespace

namespace {

TEST_F(SelectRowTest, DataSubsetsComeFromTheTablesMetadataOnce)
{
    access.ExecSQL("update METATABLE set CUSTOM = 'Label=Clients' + char(13) + char(10) + "
                   "'DataSubSetCodes=ACTIVE,GONE' + char(13) + char(10) + "
                   "'DataSubSetTitles=Active,Gone' + char(13) + char(10) + "
                   "'DataSubSetFilters=A=1,A=0' + char(13) + char(10) + "
                   "'DefaultDataSubSet=ACTIVE' where TABLE_NAME = 'CLIENTS'");
    access.LoadMetadata();
    TfStatQuery &h = Holder();
    using Rows = QList<std::pair<QString, QString>>;
    const Rows clients{{QStringLiteral("<IGNORE_DEFAUL_DATASUBSET>"), h.LC1->GetConst(62)},
                       {QStringLiteral("ACTIVE"), QStringLiteral("Active")},
                       {QStringLiteral("GONE"), QStringLiteral("Gone")}};
    EXPECT_EQ(h.DataSubSets(QStringLiteral("clients")), clients);
    // A table without subsets offers none; the list keeps each table's rows once.
    EXPECT_EQ(h.DataSubSets(QStringLiteral("ITEMS")), Rows());
    EXPECT_EQ(h.DataSubSets(QStringLiteral("CLIENTS")), clients);
    EXPECT_EQ(h.TDataSubSetInfo->RecordCount(), 3);
    EXPECT_FALSE(h.LC1->GetConst(62).isEmpty() || h.LC1->GetConst(62).startsWith(QLatin1Char('#')));
}

} // namespace
