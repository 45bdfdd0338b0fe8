// The user's edits of select rows: the checks of a post with their texts,
// the filter kind and identifier a filtered row takes, moving rows and the
// aggregate choices of each kind of row.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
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

} // namespace
