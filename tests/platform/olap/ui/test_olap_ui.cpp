// The pivot layer's windows: the field list's moves between its areas,
// the members filter, the measures editor, folding from the grid, and
// printing on pages.
#include "tests/platform/olap/olap_fixture.h"

#include "orv_lib/platform/olap/ui/olapeditors.h"
#include "orv_lib/platform/olap/ui/olapgrid.h"
#include "orv_lib/platform/olap/ui/olapoutput.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QPdfWriter>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTableWidget>

#include <gtest/gtest.h>

namespace test_olap_ui_cpp {

// GoogleTest builds a new fixture object for each test, so the moves and folds of one test do not
// reach the next.
class OlapUi : public ::testing::Test
{
protected:
    olap_fixture::TVisitsCube visits;
    // This pointer and the two references below look into visits, so visits has to stay declared
    // above them: members are initialised in the order of their declaration.
    TClientDataSet *data = visits.Data.get();
    TOlapCube &cube = visits.Cube;
    TOlapSlice &slice = visits.Slice;
    // Puts the measures into one string, "Amount:sum,Amount:count" at the start, so that a step
    // can check order, field and aggregate in one comparison. Captions are left out.
    QString Measures() const
    {
        QStringList out;
        for (const TOlapMeasure &m : slice.Arrangement().Measures)
            out << m.Field + QLatin1Char(':') + OlapAggregateName(m.Aggregate);
        return out.join(QLatin1Char(','));
    }
};

// Each move as a drop makes it, one after the other, with the areas that
// result.
TEST_F(OlapUi, TheFieldListMovesFieldsBetweenAreas)
{
    TOlapFieldList list(&slice);
    QSignalSpy changed(&list, &TOlapFieldList::Changed);
    // The field area goes on offering fields that already stand elsewhere. A later step takes
    // Doctor from it while Doctor is also on the rows.
    EXPECT_EQ(list.lbFields->count(), 5);
    EXPECT_EQ(list.lbFields->item(0)->text(), QStringLiteral("Amount"));
    // The suffix marks a field with hidden members; the cube starts with Surg hidden in
    // Department.
    EXPECT_EQ(list.lbRows->item(0)->text(), QString::fromUtf8("Department (фильтр)"));
    EXPECT_EQ(list.lbFilters->count(), 0);
    // Finds an item by the field name in its user data and not by its text, which in the areas can
    // carry the filter suffix. Answers -1 when the field is not listed.
    const auto fieldRow = [&list](const char *name) {
        for (int i = 0; i < list.lbFields->count(); ++i)
            if (list.lbFields->item(i)->data(Qt::UserRole).toString() == QLatin1String(name))
                return i;
        return -1;
    };
    // The steps build on each other: each starts from the arrangement the one before left, and its
    // last four strings give the whole arrangement afterwards. A step put in or taken out changes
    // what all later ones must expect.
    struct Step
    {
        const char *what;
        TOlapArea from;
        int sourceRow; // -1: the field named below from the field area
        const char *field;
        TOlapArea to;
        // The position in the target area. 0 puts the field first and -1 puts it last, as with
        // Visits after Month in the second step. A move to the field area takes the field out of
        // its old area, so no position counts there.
        int row;
        const char *rows, *columns, *filters, *measures;
    };
    using A = TOlapArea;
    const Step steps[] = {
        {"a field onto the rows, first", A::Fields, -1, "Visits", A::Rows, 0, "Visits,Department,Doctor", "Month",
         "", "Amount:sum,Amount:count"},
        {"from the rows to the columns", A::Rows, 0, "", A::Columns, -1, "Department,Doctor", "Month,Visits", "",
         "Amount:sum,Amount:count"},
        {"reordered in its area", A::Columns, 1, "", A::Columns, 0, "Department,Doctor", "Visits,Month", "",
         "Amount:sum,Amount:count"},
        {"a text onto the measures is counted", A::Fields, -1, "Doctor", A::Measures, -1, "Department,Doctor",
         "Visits,Month", "", "Amount:sum,Amount:count,Doctor:count"},
        {"a number onto the measures is summed", A::Fields, -1, "Visits", A::Measures, 0, "Department,Doctor",
         "Visits,Month", "", "Visits:sum,Amount:sum,Amount:count,Doctor:count"},
        {"a measure moved", A::Measures, 3, "", A::Measures, 0, "Department,Doctor", "Visits,Month", "",
         "Doctor:count,Visits:sum,Amount:sum,Amount:count"},
        {"a measure back to the fields", A::Measures, 0, "", A::Fields, -1, "Department,Doctor", "Visits,Month", "",
         "Visits:sum,Amount:sum,Amount:count"},
        {"a row field to the filters", A::Rows, 1, "", A::Filters, -1, "Department", "Visits,Month", "Doctor",
         "Visits:sum,Amount:sum,Amount:count"},
        {"a column field back to the fields", A::Columns, 0, "", A::Fields, -1, "Department", "Month", "Doctor",
         "Visits:sum,Amount:sum,Amount:count"},
    };
    int count = 0;
    for (const Step &s : steps) {
        // Looked up anew before each move, so the position is right even if the last move filled
        // the list again.
        const int source = s.sourceRow >= 0 ? s.sourceRow : fieldRow(s.field);
        list.Move(s.from, source, s.to, s.row);
        const TOlapArrangement &a = slice.Arrangement();
        EXPECT_EQ(a.Rows.join(QLatin1Char(',')), QLatin1String(s.rows)) << s.what;
        EXPECT_EQ(a.Columns.join(QLatin1Char(',')), QLatin1String(s.columns)) << s.what;
        EXPECT_EQ(a.Filters.join(QLatin1Char(',')), QLatin1String(s.filters)) << s.what;
        EXPECT_EQ(Measures(), QLatin1String(s.measures)) << s.what;
        // Exactly one signal for each move; a move that reports twice, or not at all, puts the
        // count out of step here.
        EXPECT_EQ(changed.size(), ++count) << s.what;
        EXPECT_EQ(list.lbRows->count(), a.Rows.size()) << s.what;
        EXPECT_EQ(list.lbMeasures->count(), a.Measures.size()) << s.what;
    }
    // The filter of Department stays with the field wherever it stands.
    EXPECT_EQ(slice.Arrangement().Hidden.value(QStringLiteral("Department")), QSet<QString>({"=Surg"}));
    // The measures now end in Amount:count, so the last cell holds a count and not a sum.
    EXPECT_EQ(slice.Table().At(slice.Table().RowCount - 1, slice.Table().ColCount - 1).Value, 6);
}

// The members filter offers the members that occur (the empty value only
// when a row has it) and answers the unchecked ones.
TEST_F(OlapUi, TheMembersFilterAnswersTheUncheckedMembers)
{
    const TOlapField &amount = cube.Field(cube.FieldIndex(QStringLiteral("Amount")));
    // Hidden members are given as keys: "=" and the value for a value, "-" alone for the empty
    // one. The 20 hidden here therefore opens unchecked, and unchecking the empty member below
    // adds "-" to the answer.
    TOlapMemberFilter withNull(amount, {QStringLiteral("=20")});
    EXPECT_EQ(withNull.lbMembers->item(0)->text(), QString::fromUtf8("(пусто)"));
    EXPECT_EQ(withNull.lbMembers->item(1)->checkState(), Qt::Unchecked); // 20
    withNull.lbMembers->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(withNull.Hidden(), QSet<QString>({"-", "=20"}));

    const TOlapField &department = cube.Field(cube.FieldIndex(QStringLiteral("Department")));
    TOlapMemberFilter plain(department, {});
    EXPECT_EQ(plain.lbMembers->count(), 3);
    EXPECT_TRUE(plain.Hidden().isEmpty());
}

// The editor works on its own rows. The expected list is built from the slice after the edits,
// which fits only while the slice still has its two measures.
TEST_F(OlapUi, TheMeasuresEditorEditsTheList)
{
    TOlapMeasuresEditor editor(slice);
    ASSERT_EQ(editor.Grid->rowCount(), 2);
    EXPECT_EQ(editor.Measures(), slice.Arrangement().Measures);
    editor.AddMeasure(); // the first field by name, summed
    // Column 1 holds the aggregate and column 2 the caption. The index depends on the order of the
    // entries in the box, so a new aggregate put before the maximum breaks this line.
    static_cast<QComboBox *>(editor.Grid->cellWidget(2, 1))->setCurrentIndex(4); // maximum
    // The blanks around the caption are dropped when the measures are read back.
    editor.Grid->item(2, 2)->setText(QStringLiteral(" Top "));
    // MoveMeasure and DeleteMeasure act on the current row, so it is set before each. Row 2 goes
    // up to row 1, hence the insert at 1 below.
    editor.Grid->setCurrentCell(2, 0);
    editor.MoveMeasure(-1);
    QList<TOlapMeasure> expected = slice.Arrangement().Measures;
    expected.insert(1, TOlapMeasure{QStringLiteral("Amount"), TOlapAggregate::Max, QStringLiteral("Top")});
    EXPECT_EQ(editor.Measures(), expected);
    editor.Grid->setCurrentCell(0, 0);
    editor.DeleteMeasure();
    expected.removeFirst();
    EXPECT_EQ(editor.Measures(), expected);
}

// A click on a department folds it and another unfolds it; the grid says
// it changed.
TEST_F(OlapUi, TheGridFoldsOnAClick)
{
    TOlapGrid grid;
    grid.SetSlice(&slice);
    QSignalSpy changed(&grid, &TOlapGrid::Changed);
    ASSERT_EQ(grid.model()->rowCount(), 9);
    EXPECT_EQ(grid.model()->index(2, 0).data().toString(), QString::fromUtf8("▾ Cardio"));
    // The user role gives the bare number, apart from the text that is shown.
    EXPECT_EQ(grid.model()->index(2, 2).data(Qt::UserRole).toDouble(), 100);
    grid.CellClicked(2, 1); // a leaf: nothing
    EXPECT_EQ(changed.size(), 0);
    grid.CellClicked(2, 0);
    // Folding Cardio takes two rows away, 9 to 7, and the second click brings them back.
    EXPECT_EQ(grid.model()->rowCount(), 7);
    EXPECT_EQ(grid.model()->index(2, 0).data().toString(), QString::fromUtf8("▸ Cardio"));
    grid.CellClicked(2, 0);
    EXPECT_EQ(grid.model()->rowCount(), 9);
    // Two folding clicks, two signals; the click on the leaf added none.
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(grid.columnWidth(3), 100);
    EXPECT_EQ(grid.rowHeight(3), 20);
}

// The table over several pages when it is long, one page when short.
TEST_F(OlapUi, PrintingLaysTheTableOutOnPages)
{
    // Declared before the writers, so it is destroyed after them and its files are closed when the
    // folder is removed.
    QTemporaryDir dir;
    TOlapPrintLayout layout;
    layout.Title = QStringLiteral("Visits");
    {
        QPdfWriter pdf(dir.filePath(QStringLiteral("short.pdf")));
        EXPECT_EQ(PrintOlapTable(slice.Table(), pdf, layout), 1);
    }
    auto many = std::make_unique<TClientDataSet>();
    many->FieldDefs().Add(QStringLiteral("N"), ftInteger);
    many->FieldDefs().Add(QStringLiteral("V"), ftFloat);
    many->CreateDataSet();
    // Each N is different, so the table gets 150 row members.
    for (int i = 0; i < 150; ++i)
        many->AppendRecord({i, double(i)});
    TOlapCube big;
    // The cube is given a bare pointer to the data set and the slice one to the cube, so they are
    // declared in this order and go in the reverse one.
    big.SetDataSet(many.get());
    big.SetActive(true);
    TOlapSlice s(&big);
    TOlapArrangement a;
    a.Rows = {QStringLiteral("N")};
    a.Measures = {{QStringLiteral("V"), TOlapAggregate::Sum, QString()}};
    s.SetArrangement(a);
    // The arrangement has to be set before Compute, and the table is read after it.
    s.Compute();
    QPdfWriter pdf(dir.filePath(QStringLiteral("long.pdf")));
    // Sets how many pixels a page has, so it comes before printing. At 96 dots per inch the 297 mm
    // of A4 are about 1123 pixels, less the margins.
    pdf.setResolution(96);
    // An A4 page of about 1000 pixels holds some fifty rows of 18.
    const int pages = PrintOlapTable(s.Table(), pdf, layout);
    // 150 rows at some fifty to a page make three pages; headings and margins may push the rest
    // onto a fourth.
    EXPECT_GE(pages, 3);
    EXPECT_LE(pages, 4);
}

} // namespace test_olap_ui_cpp
