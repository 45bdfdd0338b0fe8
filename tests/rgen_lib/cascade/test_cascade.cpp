// The row buffers of a generation run: grouping, key transforms, order,
// totals at every level and the bands asked for in report order.
#include "tests/rgen_lib/cascade/cascadefixture.h"

#include "orv_lib/expr/accumulator.h"
#include "orv_lib/expr/rptexpr.h"
#include "orv_lib/expr/rptgenintf.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rgen_lib/items/reportitems.h"

#include <gtest/gtest.h>

#include "orv_lib/rgen_lib/numbering/enuminfo.h"

#include <QtCore/QSet>


// Equal keys under one parent make one group record; every level's totals
// cover exactly its own rows, the report totals all of them.
TEST(RgenCascade, GroupsOnTwoLevelsWithTotals)
{
    using cascadefixture_h::TFixture;
    TFixture f({{"Oslo", "b", 2024, 1, 5, 1},
                {"Bergen", "a", 2024, 1, 6, 2},
                {"Oslo", "a", 2024, 2, 1, 4},
                {"Oslo", "b", 2024, 2, 2, 8},
                {"Bergen", "a", 2024, 3, 1, 16}});
    TReportGroupItem *city = f.AddGroup("CITY");
    TReportGroupItem *kind = f.AddGroup("KIND");
    TFixture::AddSum(city->Totals);
    TFixture::AddSum(kind->Totals);
    TFixture::AddSum(f.reportTotals);
    f.Run();
    EXPECT_EQ(f.out, QStringList({"G:Bergen", "G:a", "D:2", "D:16", "T:=18", "T:=18", //
                                  "G:Oslo", "G:a", "D:4", "T:=4", "G:b", "D:1", "D:8", "T:=9", "T:=13", //
                                  "T:=31"}));
    EXPECT_EQ(f.dataSet(city->DisplayName())->RecordCount(), 2);
    // Numbered rows: the groups count on their levels, the inner level
    // starting again under each outer group.
    TFixture n({{"Oslo", "b", 2024, 1, 5, 1}, {"Bergen", "a", 2024, 1, 6, 2}, {"Oslo", "a", 2024, 2, 1, 4}});
    const QStringList groupBands{QStringLiteral("RepGROUPS.") + n.AddGroup("CITY")->DisplayName(),
                                 QStringLiteral("RepGROUPS.") + n.AddGroup("KIND")->DisplayName()};
    TEnumInfo numbering;
    numbering.SetLevelCount(3);
    numbering.Reset();
    n.run.EnumInfo = &numbering;
    QStringList numbers;
    n.run.Emit = [&](const QString &band) {
        if (!groupBands.contains(band))
            return false;
        numbers << numbering.LevelText(numbering.CurrentLevel);
        return true;
    };
    n.Run();
    EXPECT_EQ(numbers, QStringList({"1", "1.1", "2", "2.1", "2.2"}));
    EXPECT_EQ(numbering.CurrentLevel, 0);
    // Each group's totals hang on the level below it, the report's on the top.
    EXPECT_EQ(f.root->Totals()->Totals(), &f.reportTotals);
    EXPECT_EQ(f.root->Next()->Totals()->Totals(), &city->Totals);
    EXPECT_EQ(f.root->Next()->Next()->Totals()->Totals(), &kind->Totals);
}

// Key order and range: transforms, descending groups, and keys of any
// script or sign, which all stay inside their parent's range.
TEST(RgenCascade, KeyOrderTransformsAndScripts)
{
    using cascadefixture_h::TFixture;
    using cascadefixture_h::TRow;
    struct Case {
        const char *name, *orderFields;
        bool descending;
        std::vector<TRow> rows;
        QStringList out;
    };
    const Case cases[] = {
        {"month transform, months in the order of their first date",
         "D;mm.yyyy",
         false,
         {{"x", "", 2024, 2, 20, 1}, {"x", "", 2023, 12, 31, 2}, {"x", "", 2024, 2, 1, 4}, {"x", "", 2024, 1, 9, 8}},
         {"G:12.2023", "D:2", "T:=2", "G:01.2024", "D:8", "T:=8", "G:02.2024", "D:1", "D:4", "T:=5"}},
        {"year transform", "D;yyyy", false,
         {{"x", "", 2024, 2, 20, 1}, {"x", "", 2023, 12, 31, 2}, {"x", "", 2024, 1, 9, 8}},
         {"G:2023", "D:2", "T:=2", "G:2024", "D:1", "D:8", "T:=9"}},
        {"descending", "CITY", true,
         {{"Bergen", "", 2024, 1, 1, 1}, {"Oslo", "", 2024, 1, 1, 2}, {"Alta", "", 2024, 1, 1, 4}},
         {"G:Oslo", "D:2", "T:=2", "G:Bergen", "D:1", "T:=1", "G:Alta", "D:4", "T:=4"}},
        {"Latin, Cyrillic and signs after the last letter", "CITY", false,
         {{"Москва", "", 2024, 1, 1, 1}, {"zeta", "", 2024, 1, 1, 2}, {"~tilde", "", 2024, 1, 1, 4},
          {"{brace", "", 2024, 1, 1, 8}, {"Zagreb", "", 2024, 1, 1, 16}, {"яхта", "", 2024, 1, 1, 32}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFixture f(c.rows);
        TReportGroupItem *g = f.AddGroup(c.orderFields, c.descending);
        TFixture::AddSum(g->Totals);
        f.Run();
        if (!c.out.isEmpty()) {
            EXPECT_EQ(f.out, c.out);
            continue;
        }
        // Every group of every script is printed, each once.
        QSet<QString> groups;
        for (const QString &line : f.out)
            if (line.startsWith(QLatin1String("G:")))
                groups.insert(line.mid(2));
        EXPECT_EQ(groups.size(), qsizetype(c.rows.size())) << f.out.join(u' ').toStdString();
        EXPECT_EQ(f.out.count(), qsizetype(c.rows.size()) * 3);
    }
}

// Sorted detail rows: the sort columns lead the buffer and order the rows
// within each group; the masked key keeps its raw value beside the text.
TEST(RgenCascade, SortedDetailAndMaskedColumns)
{
    using cascadefixture_h::TFixture;
    TFixture f({{"b", "", 2024, 1, 1, 3}, {"b", "", 2024, 1, 2, 1}, {"a", "", 2024, 3, 2, 2}});
    TReportGroupItem *g = f.AddGroup("D;mm.yyyy");
    f.Run({QStringLiteral("CITY"), QStringLiteral("AMOUNT")}, {QStringLiteral("AMOUNT")});
    EXPECT_EQ(f.out, QStringList({"G:01.2024", "D:1", "D:3", "G:03.2024", "D:2"}));
    auto *det = static_cast<TDetailIterator *>(f.root->Next());
    EXPECT_TRUE(det->Sorted());
    EXPECT_TRUE(det->GetKeyText().startsWith(QLatin1String("RPTGEN_PARENTID_ATTR,AMOUNT,CITY,")));
    TDataSet *gb = f.dataSet(g->DisplayName());
    ASSERT_TRUE(gb->FindField(QStringLiteral("D2")));
    EXPECT_EQ(gb->FieldByName(QStringLiteral("D"))->DataType(), ftString);
    EXPECT_EQ(gb->FieldByName(QStringLiteral("D2"))->DataType(), ftDate);
    TFieldMask *m = f.root->Masks().FindBySubstitute(QStringLiteral("d2"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->FieldName, QStringLiteral("D"));
    EXPECT_EQ(m->Transform, QStringLiteral("mm.yyyy"));
    EXPECT_EQ(f.root->Masks().FindByField(QStringLiteral("d")), m);
}

// Top groups: past the selection number the rest of the level is one
// "others" line whose totals cover those groups' rows only.
TEST(RgenCascade, TopGroupsWithOthers)
{
    using cascadefixture_h::TFixture;
    struct Case {
        int selection;
        QStringList out;
    };
    const Case cases[] = {
        {3,
         {"G:a", "D:1", "T:=1", "G:b", "D:2", "D:4", "T:=6", "G:c", "D:8", "T:=8", "G*:others", "T*:=112", "T:=127"}},
        {0,
         {"G:a", "D:1", "T:=1", "G:b", "D:2", "D:4", "T:=6", "G:c", "D:8", "T:=8", "G:d", "D:16", "T:=16", "G:e",
          "D:32", "D:64", "T:=96", "T:=127"}},
        {5, {"G:a", "D:1", "T:=1", "G:b", "D:2", "D:4", "T:=6", "G:c", "D:8", "T:=8", "G:d", "D:16", "T:=16", "G:e",
             "D:32", "D:64", "T:=96", "T:=127"}},
        {1, {"G:a", "D:1", "T:=1", "G*:others", "T*:=126", "T:=127"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selection);
        TFixture f({{"e", "", 2024, 1, 1, 32},
                    {"a", "", 2024, 1, 1, 1},
                    {"b", "", 2024, 1, 1, 2},
                    {"d", "", 2024, 1, 1, 16},
                    {"b", "", 2024, 1, 1, 4},
                    {"c", "", 2024, 1, 1, 8},
                    {"e", "", 2024, 1, 1, 64}});
        TReportGroupItem *g = f.AddGroup("CITY");
        g->SelectionNumber = c.selection;
        TFixture::AddSum(g->Totals);
        TFixture::AddSum(f.reportTotals);
        f.Run();
        EXPECT_EQ(f.out, c.out);
    }
}

// Commands around group records (whole-group blocks, page breaks between
// groups) and the band hook, which may veto a band.
TEST(RgenCascade, BlocksPageBreaksAndBandHook)
{
    using cascadefixture_h::TFixture;
    struct Case {
        const char *name;
        bool entire, pageBreak;
        int vetoKind; // -1: none
        QStringList out;
    };
    const Case cases[] = {
        {"plain", false, false, -1, {"G:a", "D:1", "T:=1", "G:b", "D:2", "T:=2", "T:=3"}},
        {"whole groups", true, false, -1,
         {"BEGINBLOCK", "G:a", "D:1", "T:=1", "ENDBLOCK", "BEGINBLOCK", "G:b", "D:2", "T:=2", "ENDBLOCK", "T:=3"}},
        {"page breaks between groups", false, true, -1,
         {"G:a", "D:1", "T:=1", "PAGEBREAK", "G:b", "D:2", "T:=2", "T:=3"}},
        {"detail rows vetoed", false, false, 0, {"G:a", "T:=1", "G:b", "T:=2", "T:=3"}},
        {"group rows vetoed", false, false, 6, {"D:1", "T:=1", "D:2", "T:=2", "T:=3"}},
        {"totals vetoed", false, false, 1, {"G:a", "D:1", "G:b", "D:2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFixture f({{"b", "", 2024, 1, 1, 2}, {"a", "", 2024, 1, 1, 1}});
        TReportGroupItem *g = f.AddGroup("CITY");
        g->EntireGroup = c.entire;
        g->PageBreak = c.pageBreak;
        TFixture::AddSum(g->Totals);
        TFixture::AddSum(f.reportTotals);
        QStringList calls;
        f.run.BandHook = [&](TDataSet *, int kind, bool &emit, bool before) {
            if (kind == c.vetoKind && before)
                emit = false;
            calls << QString::number(kind) + (before ? u'<' : u'>');
        };
        const TBandEmitter bands = f.run.Emit;
        f.run.Emit = [&](const QString &band) {
            if (!band.contains(u'.'))
                f.out << band;
            return bands(band);
        };
        f.Run();
        EXPECT_EQ(f.out, c.out);
        // A vetoed band gets no call after it.
        if (c.vetoKind == 0 || c.vetoKind == 6) {
            EXPECT_FALSE(calls.contains(QString::number(c.vetoKind) + u'>'));
        } else if (c.vetoKind == -1) {
            EXPECT_EQ(calls.count(QStringLiteral("0<")), calls.count(QStringLiteral("0>")));
        }
    }
}

TEST(RgenCascade, SubstituteNamesAndUnknownFields)
{
    using cascadefixture_h::TFixture;
    TFixture f({});
    f.src.Close();
    f.src.FieldDefs().Add(QStringLiteral("CITY2"), ftString, 5);
    f.src.CreateDataSet();
    EXPECT_EQ(TMaskedFieldsProcessor::MakeSubstituteName(QStringLiteral("CITY"), &f.src), QStringLiteral("CITY3"));
    EXPECT_EQ(TMaskedFieldsProcessor::MakeSubstituteName(QStringLiteral("D"), &f.src, {QStringLiteral("D2")}),
              QStringLiteral("D3"));
    f.AddGroup("NOPE");
    std::vector<TReportGroupItem *> gs{f.groups.Item(0)};
    EXPECT_THROW(BuildCascade(&f.run, gs, {QStringLiteral("AMOUNT")}, {}, nullptr), EDatabaseError);
    EXPECT_THROW(BuildCascade(&f.run, {}, {QStringLiteral("MISSING")}, {}, nullptr), EDatabaseError);
    // No rows: the levels output nothing but the report totals.
    TFixture empty({});
    TFixture::AddSum(empty.reportTotals);
    empty.AddGroup("CITY");
    empty.Run();
    EXPECT_EQ(empty.out, QStringList({"T:="}));
    TCascadeRun none(nullptr, nullptr);
    EXPECT_FALSE(BuildCascade(&none, {}, {}, {}, nullptr));
}

// A group's sort expressions order its records before the keys: by a
// subtotal the level below gathers (ascending, or descending with the
// group's flag), or by a plain expression of the rows.
TEST(RgenCascade, GroupsOrderedBySortExpressions)
{
    using cascadefixture_h::TFixture;
    const struct {
        const char *Name;
        QStringList SortItems;
        bool Descending;
        QStringList Out;
    } cases[] = {
        {"by key", {}, false, {"G:Bergen", "T:=18", "G:Nice", "T:=3", "G:Oslo", "T:=13"}},
        {"by sum", {"SUM(AMOUNT)"}, false, {"G:Nice", "T:=3", "G:Oslo", "T:=13", "G:Bergen", "T:=18"}},
        {"by sum, descending", {"SUM(AMOUNT)"}, true, {"G:Bergen", "T:=18", "G:Oslo", "T:=13", "G:Nice", "T:=3"}},
        {"by text", {"KIND"}, false, {"G:Oslo", "T:=13", "G:Bergen", "T:=18", "G:Nice", "T:=3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TFixture f({{"Oslo", "a", 2024, 1, 5, 1},
                    {"Bergen", "b", 2024, 1, 6, 2},
                    {"Oslo", "x", 2024, 2, 1, 12},
                    {"Nice", "c", 2024, 2, 2, 3},
                    {"Bergen", "a", 2024, 3, 1, 16}});
        TReportGroupItem *city = f.AddGroup("CITY", c.Descending);
        city->SortItems = c.SortItems;
        TFixture::AddSum(city->Totals);
        f.Run();
        QStringList groupsAndTotals;
        for (const QString &line : f.out)
            if (!line.startsWith(QLatin1String("D:")))
                groupsAndTotals << line;
        EXPECT_EQ(groupsAndTotals, c.Out);
    }
}
