#include "data_fixture.h"

#include <gtest/gtest.h>

TEST(Filters, Texts)
{
    auto ds = makePeople(sampleRows());
    struct Case {
        const char *filter;
        int options;
        QStringList ids;
    } cases[] = {
        {"ID = 2", 0, {"2"}},
        {"2 = ID", 0, {"2"}},
        {"ID = 7", 0, {}},
        {"ID <> 2", 0, {"1", "3", "4", "5"}},
        {"ID >= 2 and ID < 4", 0, {"2", "3"}},
        {"(ID = 1 or ID = 5) and not FLAG", 0, {"5"}},
        {"NAME = 'petrov'", 0, {"2"}},
        {"NAME = 'PETROV'", foCaseInsensitive, {"2"}},
        {"NAME = 'ivan*'", foCaseInsensitive, {"1", "5"}},
        {"NAME = 'Ivan*'", foNoPartialCompare, {}},
        {"PRICE is null", 0, {"3"}},
        {"PRICE is not null and PRICE > 7", 0, {"1", "2"}},
        // Against the literal NULL, "=" and "<>" ask for empty and filled.
        {"PRICE = NULL", 0, {"3"}},
        {"PRICE <> NULL", 0, {"1", "2", "4", "5"}},
        {"FLAG = true", 0, {"1", "3"}},
        {"FLAG", 0, {"1", "3"}},
        {"[NAME] = 'O''Neil'", 0, {}},
        {"PRICE = 5.25", 0, {"4"}},
        {"WHEN > 45001", 0, {"2", "3", "5"}},
        {"ID in (5, 2)", 0, {"2", "5"}},
        {"NAME in ('petrov', 'nobody') or ID in (4)", 0, {"2", "4"}},
        {"not PRICE in (5.25, NULL)", 0, {"1", "2", "3", "5"}},
        {"", 0, {"1", "2", "3", "4", "5"}},
    };
    ds->SetFiltered(true);
    for (const Case &c : cases) {
        ds->SetFilterOptions(c.options);
        ds->SetFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(columnTexts(*ds, QStringLiteral("ID")), c.ids) << c.filter;
    }
    ds->SetFilter(QStringLiteral("ID > 3"));
    EXPECT_EQ(ds->RecordCount(), 2);
    ds->SetFiltered(false);
    EXPECT_EQ(ds->RecordCount(), 5);
}

TEST(Filters, ErrorsAndEvent)
{
    auto ds = makePeople(sampleRows());
    ds->SetFiltered(true);
    for (const char *bad : {"ID = ", "ID = 'x", "NOPE = 1", "(ID = 1", "ID 1", "NAME", "ID in 1", "ID in (1 2)", "ID in (1,"})
        EXPECT_THROW(ds->SetFilter(QString::fromLatin1(bad)), EDatabaseError) << bad;
    EXPECT_EQ(ds->RecordCount(), 5); // the last good state stays

    ds->SetFilter(QString());
    ds->SetOnFilterRecord([](TDataSet *d, bool &accept) { accept = d->FieldByName(QStringLiteral("ID"))->AsInteger() % 2 == 1; });
    EXPECT_EQ(columnTexts(*ds, QStringLiteral("ID")), QStringList({"1", "3", "5"}));
    // Text and event both apply.
    ds->SetFilter(QStringLiteral("ID > 1"));
    EXPECT_EQ(columnTexts(*ds, QStringLiteral("ID")), QStringList({"3", "5"}));
    // Also to a key filter (one integer field against a constant).
    ds->SetFilter(QStringLiteral("ID = 3"));
    EXPECT_EQ(columnTexts(*ds, QStringLiteral("ID")), QStringList({"3"}));
    ds->SetFilter(QStringLiteral("ID = 2"));
    EXPECT_TRUE(columnTexts(*ds, QStringLiteral("ID")).isEmpty());
    ds->SetFilter(QStringLiteral("ID > 1"));
    // A posted record that no longer passes leaves the view.
    ds->First();
    ds->Edit();
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(8);
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 5);
}

TEST(Filters, LongChainsAndDeepNesting)
{
    auto ds = makePeople(sampleRows());
    ds->SetFiltered(true);
    // A program-built chain of 12,000 terms works at any length.
    QStringList terms;
    for (int i = 0; i < 12000; ++i)
        terms << QStringLiteral("ID = %1").arg(i % 2 ? 1000 + i : 4);
    ds->SetFilter(terms.join(QStringLiteral(" or ")));
    EXPECT_EQ(columnTexts(*ds, QStringLiteral("ID")), QStringList({"4"}));
    ds->SetFilter(QStringLiteral("(") + terms.join(QStringLiteral(" or ")) + QStringLiteral(") and ") +
                  QStringList(12000, QStringLiteral("ID > 3")).join(QStringLiteral(" and ")));
    EXPECT_EQ(columnTexts(*ds, QStringLiteral("ID")), QStringList({"4"}));
    // Nesting is bounded with a clear error; the last good filter stays.
    const int depth = 256;
    ds->SetFilter(QString(depth, u'(') + QStringLiteral("ID = 2") + QString(depth, u')'));
    EXPECT_EQ(columnTexts(*ds, QStringLiteral("ID")), QStringList({"2"}));
    for (const QString &bad : {QString(10000, u'(') + QStringLiteral("ID = 2") + QString(10000, u')'),
                               QStringList(10000, QStringLiteral("not")).join(u' ') + QStringLiteral(" FLAG")}) {
        try {
            ds->SetFilter(bad);
            ADD_FAILURE();
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("nested too deeply"))) << qPrintable(e.Message());
        }
    }
    EXPECT_EQ(columnTexts(*ds, QStringLiteral("ID")), QStringList({"2"}));
}

// A key filter asked over and over with other values (as a child's rows are
// filtered to each parent row) keeps each value's rows in view order, and
// follows edits, another order and a range.
TEST(Filters, KeyFilterAskedAgainAndAgain)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("K"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("N"), ftInteger);
    ds.CreateDataSet();
    const QVariant keys[] = {2, 1, 2, QVariant(), 1, 3, 2};
    int n = 0;
    for (const QVariant &k : keys)
        ds.AppendRecord({k, ++n});
    const auto rowsOf = [&ds](int key) {
        ds.SetFilter(QStringLiteral("K = %1").arg(key));
        ds.SetFiltered(true);
        const QStringList out = columnTexts(ds, QStringLiteral("N"));
        ds.SetFiltered(false);
        ds.SetFilter(QString());
        return out;
    };
    const std::pair<int, QStringList> asked[] = {
        {2, {"1", "3", "7"}}, {1, {"2", "5"}}, {3, {"6"}}, {4, {}}, {2, {"1", "3", "7"}}, {0, {}},
    };
    for (const auto &[key, rows] : asked)
        EXPECT_EQ(rowsOf(key), rows) << key;
    // An edit moves a row to another key.
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("K"))->SetAsInteger(3);
    ds.Post();
    EXPECT_EQ(rowsOf(2), QStringList({"3", "7"}));
    EXPECT_EQ(rowsOf(3), QStringList({"1", "6"}));
    // Another order, then a range over it.
    ds.SetIndexFieldNames(QStringLiteral("N"));
    EXPECT_EQ(rowsOf(1), QStringList({"2", "5"}));
    EXPECT_EQ(rowsOf(1), QStringList({"2", "5"}));
    ds.SetRange({3}, {7});
    EXPECT_EQ(rowsOf(1), QStringList({"5"}));
    EXPECT_EQ(rowsOf(2), QStringList({"3", "7"}));
    ds.CancelRange();
    EXPECT_EQ(rowsOf(1), QStringList({"2", "5"}));
}
