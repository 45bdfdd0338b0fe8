/*
 * Builds report layouts in memory, has them written as template sheets, and compares the sheets
 * read back cell by cell with the expected text, borders and sizes. The usual path is to fill a
 * TRptTemplateLayout, pass a TF1Iterator to WriteTemplate, then read a sheet with sheetRows, which
 * leaves it selected for the border, alignment and size checks that follow. Writing touches
 * process-wide state, the palette entry and the shared book, so a test that writes declares an
 * IteratorGuard first. The remaining tests need no sheets: they check the item collections, the
 * recursion test of virtual fields, and how totals and footer items are evaluated.
 */
#include "orv_lib/expr/accumulator.h"
#include "orv_lib/expr/exprparser.h"
#include "orv_lib/expr/rptexpr.h"
#include "orv_lib/expr/rptgenintf.h"
#include "orv_lib/rgen_lib/items/reporttemplate.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/templates/templateiterator.h"

#include <gtest/gtest.h>

namespace test_reporttemplate_cpp {

// Keeps the process-wide palette entry and the shared book as they were.
struct IteratorGuard {
    // Read when the guard is constructed, so the guard has to be declared before anything is
    // written.
    int firstFree = PaletteFirstFreeEntry();
    // As the first local of a test, the guard is destroyed last, after the iterator and the
    // layout. It also runs when FAIL or a failed ASSERT leaves the test early, so the next test
    // starts from the same state.
    ~IteratorGuard()
    {
        PaletteFirstFreeEntry() = firstFree;
        FreeSharedTemplateBook();
    }
};

// The rows of a sheet, each its cell texts from column 1 joined by "|"
// (trailing empty cells and rows left out).
QStringList sheetRows(TF1Iterator &it, const QString &sheet)
{
    // The sheet stays selected after the return. Callers rely on this when they ask for borders,
    // column widths or row heights next, and some call the function for that effect alone.
    it.SelectSheetByName(sheet);
    it.SetSelection(TIterRect{1, 1, 1, 1});
    // This check does not stop the function: on a mismatch it still returns the rows of whatever
    // sheet is selected.
    EXPECT_EQ(it.GetSheetName(), sheet);
    QStringList rows;
    // Rows and columns count from 1 up to and including the last one.
    for (int r = 1; r <= it.GetLastRow(); ++r) {
        QStringList cells;
        for (int c = 1; c <= it.GetLastCol(); ++c)
            cells << it.GetTextAt(r, c);
        // Just the empty cells at the end go. Inner ones stay as adjacent bars, so
        // "DETxx||[DET.NAME]" says that column 2 is empty and the name is in column 3.
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        rows << cells.join(u'|');
    }
    // A blank row between others stays as an empty string, which keeps list index + 1 equal to the
    // sheet row. Blank rows at the end are dropped, so an expected list cannot tell how many there
    // were.
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

QStringList sheetNames(TF1Iterator &it)
{
    QStringList names;
    it.GetSheetNames(names);
    return names;
}

// The borders of a cell as "LRTB" letters.
QString borders(TF1Iterator &it, int col, int row)
{
    // MoveTo takes the column first, whereas GetTextAt above takes the row first. The cell stays
    // current, so GetVAlign, GetHAlign and GetFillColor called after borders() describe this same
    // cell.
    it.MoveTo(col, row);
    QString s;
    if (it.GetBorder(ibsLeft))
        s += u'L';
    if (it.GetBorder(ibsRight))
        s += u'R';
    if (it.GetBorder(ibsTop))
        s += u'T';
    if (it.GetBorder(ibsBottom))
        s += u'B';
    return s;
}

// A width of 0 stands for the default column width, which the sheets show as 2 cm.
TDetailItem *addDetail(TRptTemplateLayout &l, const QString &field, double width = 0)
{
    TDetailItem *d = l.Details.Add();
    d->FieldName = field;
    d->Width = width;
    return d;
}

// Expected rows are built from the name the object itself reports, so they hold whatever number
// the totals were given on creation.
QString tot(const TTotalDefs &t) { return t.TotalsName(); }

} // namespace test_reporttemplate_cpp

// Detail rows with the continuation bands, column widths and the data
// footer; the numbered column's reference only in the first continuation.
TEST(RgenReportTemplate, DetailOnlyReport)
{
    namespace t = test_reporttemplate_cpp;
    t::IteratorGuard guard;
    TRptTemplateLayout layout;
    t::addDetail(layout, QStringLiteral("NUM"), 1);
    t::addDetail(layout, QStringLiteral("NAME"), 3);
    t::addDetail(layout, QStringLiteral("SUM"), 0);
    // Lower case on purpose: the numbered field is matched to the item NUM without regard to case.
    layout.Details.NumberedField = QStringLiteral("num");
    layout.DataFooter.Text = QStringLiteral("Total");
    TF1Iterator it;
    TReportNames names;
    int steps = 0;
    // Adds 1 for a call that announces 8 steps in all and 100 for one that announces another
    // total, so a sum of 8 means exactly eight calls, each with the right total.
    layout.OnProgress = [&](int, int of) { steps += of == 8 ? 1 : 100; };
    layout.WriteTemplate(it, false, QStringLiteral("/tmp/dir/rep.vts"), &names);
    EXPECT_EQ(steps, 8);

    // Column 1 holds the band names and the detail items start in column 2. NUM is present in DET
    // and DETx and leaves an empty cell in DETxx and DETxxx, while the other fields repeat in all
    // four bands.
    EXPECT_EQ(t::sheetRows(it, QStringLiteral("RepDETAIL")),
              QStringList({"DET|[DET.NUM]|[DET.NAME]|[DET.SUM]", "EMPTY", "DETx|[DET.NUM]|[DET.NAME]|[DET.SUM]",
                           "EMPTY", "DETxx||[DET.NAME]|[DET.SUM]", "EMPTY", "DETxxx||[DET.NAME]|[DET.SUM]", "EMPTY"}));
    // These widths are read from RepDETAIL, still selected by sheetRows: 0.5 cm for the band
    // names, the items' own 1 and 3 cm, 2 cm for the item given 0, then a closing column of 0.05
    // cm.
    EXPECT_NEAR(it.GetColWidth(1), 0.5, 0.01);
    EXPECT_NEAR(it.GetColWidth(2), 1, 0.01);
    EXPECT_NEAR(it.GetColWidth(3), 3, 0.01);
    EXPECT_NEAR(it.GetColWidth(4), 2, 0.01);
    EXPECT_NEAR(it.GetColWidth(5), 0.05, 0.01);
    for (int row : {2, 4, 6, 8})
        EXPECT_NEAR(it.GetRowHeight(row), 0.5, 0.01) << row;
    // Read at column 3, the NAME cell. DET is a closed box, while DETx has no bottom edge, DETxx
    // neither top nor bottom, and DETxxx no top, so the three stacked under each other look like
    // one box.
    const struct {
        int Row;
        const char *Borders;
        TIterVAlign VAlign;
    } cells[] = {{1, "LRTB", ivaCenter}, {3, "LRT", ivaBottom}, {5, "LR", ivaTop}, {7, "LRB", ivaTop}};
    for (const auto &c : cells) {
        EXPECT_EQ(t::borders(it, 3, c.Row), QString::fromLatin1(c.Borders)) << c.Row;
        EXPECT_EQ(it.GetVAlign(), c.VAlign) << c.Row;
    }
    EXPECT_EQ(t::borders(it, 1, 4), QStringLiteral("TB"));
    // The item keeps no reference text.
    EXPECT_TRUE(layout.Details.Item(1)->CellDefinition()->Text.isEmpty());

    // The END row carries a second END in the last used column, here column 4 for three detail
    // items. Without detail items both fall together and a single END is left, as the next test
    // shows.
    EXPECT_EQ(t::sheetRows(it, QStringLiteral("RepDataFooter")), QStringList({"DataFooter|Total", "END|||END"}));
    EXPECT_FALSE(t::sheetNames(it).contains(QStringLiteral("RepHEAD")));
    EXPECT_FALSE(t::sheetNames(it).contains(QStringLiteral("RepFOOTER")));
    // Handed over in memory.
    EXPECT_TRUE(SharedTemplateBook().SheetNames().contains(QStringLiteral("RepDETAIL")));

    // An ASSERT, because the loop below indexes seven entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(names.size(), 7u);
    const char *expected[] = {"RepHEAD", "RepDETAIL", "RepFOOTER", "RepGROUPS", "RepTOTAL", "RepTITLE",
                              "RepDataFooter"};
    // All seven names are reported even though RepHEAD and RepFOOTER were not written, and the
    // directory is cut from the file name: "/tmp/dir/rep.vts" becomes "rep.vts".
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(names[i].SheetName, QString::fromLatin1(expected[i]));
        EXPECT_EQ(names[i].Name, QString::fromLatin1(expected[i]));
        EXPECT_EQ(names[i].FileName, QStringLiteral("rep.vts"));
    }
}

// An empty file name raises an error. The same layout and iterator then serve for a second,
// successful call, so the failed one must leave them usable.
TEST(RgenReportTemplate, EmptyFileNameAndNoDetail)
{
    namespace t = test_reporttemplate_cpp;
    t::IteratorGuard guard;
    TRptTemplateLayout layout;
    TF1Iterator it;
    try {
        layout.WriteTemplate(it, false, QString());
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("FileName is missing!"));
    }
    // No detail items: no detail sheet, still a data footer.
    layout.WriteTemplate(it, false, QStringLiteral("x.vts"));
    EXPECT_FALSE(t::sheetNames(it).contains(QStringLiteral("RepDETAIL")));
    EXPECT_EQ(t::sheetRows(it, QStringLiteral("RepDataFooter")), QStringList({"DataFooter", "END"}));
}

// Batch reports: only the band markers of the detail, the data footer and
// the page footer the generator asks for.
TEST(RgenReportTemplate, DetailOnlyFlag)
{
    namespace t = test_reporttemplate_cpp;
    t::IteratorGuard guard;
    TRptTemplateLayout layout;
    t::addDetail(layout, QStringLiteral("A"));
    // The heading, the report total and the title are there to show that they produce no sheets
    // when the flag is set.
    layout.Heads.Add()->CellDefinition()->Text = QStringLiteral("Head");
    layout.ReportTotals.Add()->FieldName = QStringLiteral("A");
    layout.Titles.Add()->CellDefinition()->Text = QStringLiteral("T");
    layout.Footers.Add()->CellDefinition()->Text = QStringLiteral("F");
    layout.HasPageFooter = true;
    TF1Iterator it;
    layout.WriteTemplate(it, true, QStringLiteral("x.vts"));
    // Compares the complete list, so an extra sheet or a different order fails too.
    EXPECT_EQ(t::sheetNames(it), QStringList({"RepDataFooter", "RepFOOTER", "RepDETAIL"}));
    // The item A leaves no [DET.A] reference and there are no continuation bands. In the same way
    // the footer text "F" does not reach the FOOT row below.
    EXPECT_EQ(t::sheetRows(it, QStringLiteral("RepDETAIL")), QStringList({"DET", "EMPTY", "END|END"}));
    EXPECT_EQ(t::sheetRows(it, QStringLiteral("RepFOOTER")), QStringList({"FOOT", "END|END"}));
}

// Headings: a two-line heading over two children, a single-line leaf in the
// middle row of its three-row span, and the height of a one-row heading.
TEST(RgenReportTemplate, Headings)
{
    namespace t = test_reporttemplate_cpp;
    t::IteratorGuard guard;
    {
        TRptTemplateLayout layout;
        for (const char *f : {"A", "B", "C", "D"})
            t::addDetail(layout, QString::fromLatin1(f));
        THeadItem *a = layout.Heads.Add();
        a->CellDefinition()->Text = QStringLiteral("Name");
        THeadItem *year = layout.Heads.Add();
        // The "//" splits the text into two lines, each in a sheet row of its own: "Year" above
        // "2024".
        year->CellDefinition()->Text = QStringLiteral("Year//2024");
        for (const char *m : {"Jan", "Feb"}) {
            THeadItem *c = layout.Heads.Add();
            c->CellDefinition()->Text = QString::fromLatin1(m);
            // Masters are given by item ID, not by index. Jan and Feb become children of the Year
            // heading, which makes four leaves: Name, Jan, Feb and Sum, one for each detail item.
            c->SetMaster(year->ID());
        }
        THeadItem *last = layout.Heads.Add();
        last->CellDefinition()->Text = QStringLiteral("Sum");
        // An ID that belongs to no heading is not kept: the master reads back as -1 and the
        // heading stands at the top level.
        last->SetMaster(-7);
        EXPECT_EQ(last->Master(), -1);
        int calls = 0;
        layout.OnGetCellParams = [&](const QString &field, TRowType type, QString &text, TRptColor &, TRptColor &) {
            ++calls;
            EXPECT_TRUE(field.isEmpty());
            EXPECT_EQ(type, rtTitle);
            if (text == QLatin1String("Sum"))
                text = QStringLiteral("Total");
        };
        TF1Iterator it;
        layout.WriteTemplate(it, false, QStringLiteral("x.vts"));
        // Five headings give five calls, so the two-line heading is reported once and not once per
        // line. The text is passed by reference, and the change from "Sum" to "Total" shows up in
        // the sheet.
        EXPECT_EQ(calls, 5);
        // Year takes two rows and its children one, which gives three rows. Name and Sum span all
        // three and have their text in the middle one.
        EXPECT_EQ(t::sheetRows(it, QStringLiteral("RepHEAD")),
                  QStringList({"H1||Year", "H1|Name|2024||Total", "H1||Jan|Feb", "END||||END"}));
        EXPECT_EQ(layout.Heads.Top().LeafCount(), 4);
        EXPECT_EQ(layout.Heads.Top().RowCount(), 3);
        // Every cell of a spanning heading has its borders; the rows of a
        // two-line heading form one box.
        EXPECT_EQ(t::borders(it, 2, 1), QStringLiteral("LRTB"));
        EXPECT_EQ(t::borders(it, 2, 3), QStringLiteral("LRTB"));
        EXPECT_EQ(t::borders(it, 3, 1), QStringLiteral("LRT"));
        // Column 4, row 2 is the right half of the "2024" line. It has a left edge as well, since
        // the borders go to each cell of the span and not just to its outline.
        EXPECT_EQ(t::borders(it, 4, 2), QStringLiteral("LRB"));
        // The constant counts 1440ths of an inch: dividing by 1440 and multiplying by 2.54 gives
        // the centimetres that GetRowHeight returns.
        EXPECT_NEAR(it.GetRowHeight(1), TF1BookNew::kDefaultRowHeight / 1440.0 * 2.54, 0.01);
    }
    {
        TRptTemplateLayout layout;
        t::addDetail(layout, QStringLiteral("A"));
        layout.Heads.Add()->CellDefinition()->Text = QStringLiteral("A");
        layout.Heads.Add()->CellDefinition()->Text = QStringLiteral("B");
        TF1Iterator it;
        layout.WriteTemplate(it, false, QStringLiteral("x.vts"));
        // Wider than the detail: L is the leaf count.
        EXPECT_EQ(t::sheetRows(it, QStringLiteral("RepHEAD")), QStringList({"H1|A|B", "END||END"}));
        t::sheetRows(it, QStringLiteral("RepHEAD"));
        // The single row of a one-row heading is 1.4 times the default height, whereas the rows of
        // the three-row heading above keep the default.
        EXPECT_NEAR(it.GetRowHeight(1), TF1BookNew::kDefaultRowHeight * 1.4 / 1440.0 * 2.54, 0.01);
    }
}

// Report totals, a group header with its "others" row, group totals with a
// total on a new line, and the closing rows.
TEST(RgenReportTemplate, GroupsAndTotals)
{
    namespace t = test_reporttemplate_cpp;
    t::IteratorGuard guard;
    TRptTemplateLayout layout;
    t::addDetail(layout, QStringLiteral("X"));
    t::addDetail(layout, QStringLiteral("Y"));
    layout.ReportTotals.Caption = QStringLiteral("All");
    layout.ReportTotals.Add()->FieldName = QStringLiteral("Y");

    // A group with neither text nor shown values: no header rows.
    TReportGroupItem *quiet = layout.Groups.Add();
    // This group is G0. It shows up in RepTOTAL, but RepGROUPS has just two blank rows for it, and
    // the next group is still numbered G1.
    quiet->Totals.Caption = QStringLiteral("Q");
    quiet->Totals.ShowValues = false;
    quiet->Totals.Add()->FieldName = QStringLiteral("X");

    TReportGroupItem *g = layout.Groups.Add();
    g->CellDefinition()->Text = QStringLiteral("Group");
    g->CellDefinition()->Color = 0x00FFFF;
    g->ShowFields = QStringLiteral("X;Y");
    g->OtherTitle = QStringLiteral("Rest");
    g->HAlign = haRight;
    g->Totals.Caption = QStringLiteral("Sum");
    g->Totals.Add()->FieldName = QStringLiteral("Y");
    TTotalDef *count = g->Totals.Add();
    // Z is no detail item, so it has no column of its own. As a new-line total it goes into column
    // 2 of an extra row, behind its NewLineFormat text.
    count->FieldName = QStringLiteral("Z");
    count->NewLine = true;
    count->NewLineFormat = QStringLiteral("Count:");
    TF1Iterator it;
    layout.WriteTemplate(it, false, QStringLiteral("x.vts"));

    const QString r = t::tot(layout.ReportTotals), q = t::tot(quiet->Totals), s = t::tot(g->Totals);
    // The total for Y is in column 3 under its detail item, and the caption takes the free column
    // 2. For the quiet group the total for X occupies column 2, so the caption "Q" does not
    // appear. The ShowFields references follow the caption "Sum" as well as the header text.
    EXPECT_EQ(t::sheetRows(it, QStringLiteral("RepTOTAL")),
              QStringList({r + "|All|[" + r + ".Y]", "", q + "|[" + q + ".X]", "", s + "|Sum [G1.X] [G1.Y]|[" + s + ".Y]",
                           s + "|  Count:  [" + s + ".Z]", "", "END||END"}));
    EXPECT_EQ(t::sheetRows(it, QStringLiteral("RepGROUPS")),
              QStringList({"", "", "G1||Group [G1.X] [G1.Y]", "", "G1OTHERS||Rest", "", "END||END"}));
    // After the write this is the row of the END line: two blank rows, then G1, a blank, G1OTHERS,
    // a blank, and END in row 7.
    EXPECT_EQ(layout.GroupRow(), 7);
    t::sheetRows(it, QStringLiteral("RepGROUPS"));
    // The two header cells share one outline: the left one lacks its right edge and the right one
    // its left edge. With haRight the text is in the last column. The next test has a haLeft
    // header with its text in column 2.
    EXPECT_EQ(t::borders(it, 2, 3), QStringLiteral("LTB"));
    EXPECT_EQ(t::borders(it, 3, 3), QStringLiteral("RTB"));
    EXPECT_EQ(it.GetHAlign(), ihaRight);
    EXPECT_EQ(it.GetFillColor(), ColorToRGB(0x00FFFF));
    t::sheetRows(it, QStringLiteral("RepTOTAL"));
    EXPECT_EQ(t::borders(it, 3, 5), QStringLiteral("LRTB"));
    EXPECT_EQ(it.GetFillColor(), ColorToRGB(0xC0C0C0));
}

// Detail hidden: the last group gets no header rows; its totals row takes
// the group keys in the detail columns, apart from totalled fields; a top-N
// group gets a second "others" block.
TEST(RgenReportTemplate, HiddenDetailAndOthersTotals)
{
    namespace t = test_reporttemplate_cpp;
    t::IteratorGuard guard;
    TRptTemplateLayout layout;
    layout.ShowDetail = false;
    for (const char *f : {"K", "M", "V"})
        t::addDetail(layout, QString::fromLatin1(f));
    TReportGroupItem *outer = layout.Groups.Add();
    // The list alternates field and format, and a format may be empty: this one names K and V
    // without formats, and the inner group names M with "mm.yyyy". V is also a total of the inner
    // group, which is the case of a key that must give way.
    outer->OrderFields = QStringLiteral("K;;V;");
    outer->CellDefinition()->Text = QStringLiteral("Outer");
    outer->HAlign = haLeft;
    TReportGroupItem *inner = layout.Groups.Add();
    inner->OrderFields = QStringLiteral("M;mm.yyyy");
    inner->CellDefinition()->Text = QStringLiteral("Inner");
    // A selection number above 0 makes this the top-N group, which brings the rows marked OTHERS
    // into its totals.
    inner->SelectionNumber = 3;
    inner->OtherTitleTotal = QStringLiteral("Others");
    // The caption gets a row of its own, which leaves the detail columns of the totals row free
    // for the group keys.
    inner->Totals.SeparateCaption = true;
    inner->Totals.Caption = QStringLiteral("Sum");
    inner->Totals.Add()->FieldName = QStringLiteral("V");
    TF1Iterator it;
    layout.WriteTemplate(it, false, QStringLiteral("x.vts"));

    const QString s = t::tot(inner->Totals);
    // K comes from the outer group as [G0.K] and M from the inner as [G1.M], each in its detail
    // column. Column 4 holds the total of V instead of [G0.V]. The OTHERS rows carry no keys, as
    // they stand for several groups.
    EXPECT_EQ(t::sheetRows(it, QStringLiteral("RepTOTAL")),
              QStringList({s + "|Sum", s + "|[G0.K]|[G1.M]|[" + s + ".V]", "", s + "OTHERS|Others",
                           s + "OTHERS|||[" + s + ".V]", "", "END|||END"}));
    // The outer group has its G0 and G0OTHERS rows, the latter without text as no OtherTitle was
    // set. The text "Inner" appears nowhere.
    EXPECT_EQ(t::sheetRows(it, QStringLiteral("RepGROUPS")), QStringList({"G0|Outer", "", "G0OTHERS", "", "", "", "END|||END"}));
    EXPECT_EQ(t::sheetRows(it, QStringLiteral("RepDETAIL")), QStringList({"EMPTY", "END|||END"}));
}

// Titles over the columns, footer items by alignment (the later left item
// wins), the last-page footer.
TEST(RgenReportTemplate, TitlesAndFooters)
{
    namespace t = test_reporttemplate_cpp;
    t::IteratorGuard guard;
    TRptTemplateLayout layout;
    t::addDetail(layout, QStringLiteral("A"));
    t::addDetail(layout, QStringLiteral("B"));
    layout.Titles.Add()->CellDefinition()->Text = QStringLiteral("First");
    layout.ParamsStyle.HAlign = haLeft;
    // The text set here is split at its line break and appended to layout.Titles as two more items
    // styled by ParamsStyle, hence the count of 3 below. The width offered is the 0.5 cm marker
    // column plus two default columns of 2 cm.
    layout.OnTitleLines = [](const TRptFont &, QString &text, const std::function<double()> &width) {
        EXPECT_NEAR(width(), 0.5 + 2 + 2, 0.01);
        text = QStringLiteral("p1\np2");
    };
    // L1 and L2 compete for the left cell, and L2 is the one that remains. The page number item
    // keeps its text and has the reference [CALC.PAGENUMBER] added to it.
    const struct {
        const char *Text;
        THAlign Align;
        TFooterKind Kind;
    } footers[] = {{"L1", haLeft, fkText}, {"Page", haRight, fkPagenum}, {"L2", haLeft, fkText}};
    for (const auto &f : footers) {
        TFooterItem *item = layout.Footers.Add();
        item->CellDefinition()->Text = QString::fromLatin1(f.Text);
        item->CellDefinition()->HAlign = f.Align;
        item->Kind = f.Kind;
    }
    layout.HasPageFooter = true;
    layout.HasLastPageFooter = true;
    TF1Iterator it;
    layout.WriteTemplate(it, false, QStringLiteral("x.vts"));

    // An ASSERT, since Item(2) is read next.
    ASSERT_EQ(layout.Titles.Count(), 3);
    EXPECT_EQ(layout.Titles.Item(2)->CellDefinition()->Text, QStringLiteral("p2"));
    EXPECT_EQ(layout.Titles.Item(2)->CellDefinition()->HAlign, haLeft);
    EXPECT_EQ(t::sheetRows(it, QStringLiteral("RepTITLE")),
              QStringList({"TITLE0|[TITLES.TITLE_ITEM0]", "TITLE1|[TITLES.TITLE_ITEM1]", "TITLE2|[TITLES.TITLE_ITEM2]",
                           "END||END"}));
    EXPECT_EQ(t::borders(it, 2, 1), QString());
    EXPECT_EQ(t::sheetRows(it, QStringLiteral("RepFOOTER")),
              QStringList({"FOOT|L2|Page [CALC.PAGENUMBER]", "LASTFOOT||END", "END||END"}));
    // The prefix goes between the sheet name and the band name. The titles were added without a
    // choice of pages and count for all pages, so the list for the first page is empty.
    EXPECT_EQ(layout.Titles.TitleBands(tpAllPages, QStringLiteral("P.")),
              QStringList({"RepTITLE.P.TITLE0", "RepTITLE.P.TITLE1", "RepTITLE.P.TITLE2"}));
    EXPECT_TRUE(layout.Titles.TitleBands(tpFirstPage, QString()).isEmpty());
}

// Self-reference through the field itself or through other virtual fields;
// quoted names do not count; unclosed brackets and quotes.
TEST(RgenReportItems, VirtualFieldRecursion)
{
    // In the third case A reads B, B reads C and C reads A, which closes the loop. In "[B]",
    // "[C]", "" the chain ends at C and is accepted. A doubled quote stays inside its literal, so
    // "'it''s [A]'" contains no reference. [DET.A] is not the field A, and the unknown [X] raises
    // no error when the expression is set.
    const struct {
        const char *A, *B, *C;
        int Error; // 0 none, 27 recursion, 16 parse error
    } cases[] = {
        {"[A]+1", "", "", 27},        {"[a] * 2", "", "", 27},     {"[B]*2", "[c]-1", "[A]", 27},
        {"'[A]' + [B]", "1", "", 0},  {"'it''s [A]'", "", "", 0},  {"[B]", "[C]", "", 0},
        {"[A", "", "", 16},           {"'abc", "", "", 16},        {"[DET.A] + [X]", "", "", 0},
    };
    for (const auto &c : cases) {
        TVirtualFields fields;
        TVirtualField *a = fields.AddField(QStringLiteral("A"));
        fields.AddField(QStringLiteral("B"))->SetExpression(QString::fromLatin1(c.B));
        TVirtualField *cf = fields.AddField(QStringLiteral("C"));
        // C may refer back to B only once B is set.
        cf->SetExpression(QString::fromLatin1(c.C));
        // A known value first, so the handlers below can check that a refused expression leaves
        // the old one in place.
        a->SetExpression(QStringLiteral("1"));
        try {
            a->SetExpression(QString::fromLatin1(c.A));
            EXPECT_EQ(c.Error, 0) << c.A;
            EXPECT_EQ(a->Expression(), QString::fromLatin1(c.A));
        } catch (const EParseException &e) {
            EXPECT_EQ(c.Error, 16) << c.A;
            EXPECT_EQ(e.Message(), GetExprMessage(16));
            EXPECT_EQ(a->Expression(), QStringLiteral("1"));
        } catch (const Exception &e) {
            EXPECT_EQ(c.Error, 27) << c.A;
            EXPECT_EQ(e.Message(), FormatExprMessage(27, {QStringLiteral("A")}));
            EXPECT_EQ(a->Expression(), QStringLiteral("1"));
        }
    }
}

TEST(RgenReportItems, ItemsAndCollections)
{
    TRptHeader heads;
    THeadItem *top = heads.Add();
    THeadItem *mid = heads.Add();
    THeadItem *leaf = heads.Add();
    mid->SetMaster(top->ID());
    leaf->SetMaster(mid->ID());
    // Takes an index, unlike SetMaster. The child of the deleted heading moves up to that
    // heading's own master, here from mid to top.
    heads.DeleteHeading(mid->Index());
    EXPECT_EQ(leaf->Master(), top->ID());
    heads.Collect();
    EXPECT_EQ(heads.Top().Count(), 1);
    EXPECT_EQ(top->Children().Items(), std::vector<THeadItem *>({leaf}));
    // A cycle of masters does not hang the collector.
    top->SetMaster(leaf->ID());
    heads.Collect();
    // With top under leaf and leaf under top, neither is reachable from the root, and both are
    // counted at the top level.
    EXPECT_EQ(heads.Top().Count(), 2);
    EXPECT_EQ(top->DisplayName(), QStringLiteral("THeadItem0"));

    TDetailItems details;
    for (const char *f : {"A", "B", "C"})
        details.Add()->FieldName = QString::fromLatin1(f);
    details.Item(2)->Width = 4;
    details.Item(2)->CellDefinition()->HAlign = haRight;
    // Moves the item with its width and cell definition, and the others shift down: A, B, C
    // becomes C, A, B.
    details.Move(details.Item(2), 0);
    EXPECT_EQ(details.Item(0)->FieldName, QStringLiteral("C"));
    EXPECT_EQ(details.Item(0)->Width, 4);
    EXPECT_EQ(details.Item(0)->CellDefinition()->HAlign, haRight);
    EXPECT_EQ(details.Item(1)->FieldName, QStringLiteral("A"));
    EXPECT_EQ(details.Item(2)->FieldName, QStringLiteral("B"));
    EXPECT_EQ(details.IndexOfField(QStringLiteral("b")), 2);

    TFooterItems footers;
    TFooterItem *f = footers.Add();
    EXPECT_EQ(f->CellDefinition()->Border, 0);
    const struct {
        TFooterKind Kind;
        const char *Name;
    } kinds[] = {{fkText, "TFooterItem0"}, {fkDate, "DATE"}, {fkTime, "TIME"}, {fkDateTime, "DATETIME"},
                 {fkPagenum, "PAGENUMBER"}};
    for (const auto &k : kinds) {
        f->Kind = k.Kind;
        EXPECT_EQ(f->DisplayName(), QString::fromLatin1(k.Name));
    }
    TTotalDefs a, b;
    // Numbers run on across separate TTotalDefs objects, in the order they are constructed.
    EXPECT_EQ(b.Number(), a.Number() + 1);
    // The temporary TGroups lives until the end of the full expression, so the item is still valid
    // when its name is read.
    EXPECT_EQ(TGroups().Add()->DisplayName(), QStringLiteral("G0"));
}

namespace test_reporttemplate_cpp {

// A generator that answers unknown names with its virtual fields.
class VirtualFieldGenerator : public IRptGenerator
{
public:
    TVirtualFields Fields;
    // Set after construction, because the accumulator itself needs the generator first.
    // FindVirtualField passes it on, so a test has to set it before it evaluates an expression.
    TAccumulator *Acc = nullptr;
    bool GetFieldValue(TDataSet *, TField *, QVariant &) override { return false; }
    int GetAncestorGroupId(int, int) override { return -1; }
    bool FindVirtualField(const QString &name, TVirtualFieldInfo &info) override
    {
        return Fields.FindVirtualField(name, info, Acc);
    }
};

} // namespace test_reporttemplate_cpp

// An expression over the accumulator reads virtual fields (also through
// one another); an unknown name is an unknown expression.
TEST(RgenReportItems, VirtualFieldsInExpressions)
{
    // Declared before the accumulator that points to it, so it is destroyed after it.
    test_reporttemplate_cpp::VirtualFieldGenerator gen;
    TAccumulator acc(&gen);
    gen.Acc = &acc;
    gen.Fields.AddField(QStringLiteral("Base"))->SetExpression(QStringLiteral("1 + 2"));
    gen.Fields.AddField(QStringLiteral("Twice"))->SetExpression(QStringLiteral("[base] * 2"));
    gen.Fields.AddField(QStringLiteral("Label"))->SetExpression(QStringLiteral("'n'"));

    TRptExpr expr(&acc);
    // Names match without regard to case. Base is 1 + 2 = 3, Twice is 3 * 2 = 6, and the sum is 7.
    expr.SetText(QStringLiteral("[TWICE] + 1"));
    EXPECT_EQ(expr.Evaluate().toDouble(), 7);
    EXPECT_EQ(expr.GetKind(), ekNumeric);
    // The same object takes a new text, and its kind must follow the new result from numeric to
    // string.
    expr.SetText(QStringLiteral("[Label]"));
    EXPECT_EQ(expr.Evaluate().toString(), QStringLiteral("n"));
    EXPECT_EQ(expr.GetKind(), ekString);
    try {
        expr.SetText(QStringLiteral("[Missing] + 1"));
        expr.Evaluate();
        FAIL();
    } catch (const EParseException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Missing"))) << e.Message().toStdString();
    }
}

// Totals compile in aggregate mode: a value outside an aggregate is refused.
TEST(RgenReportItems, TotalExpressionsAndFooterValues)
{
    test_reporttemplate_cpp::VirtualFieldGenerator gen;
    TAccumulator acc(&gen);
    gen.Acc = &acc;
    gen.Fields.AddField(QStringLiteral("Base"))->SetExpression(QStringLiteral("1 + 2"));
    TTotalDef total;
    total.Expression = QStringLiteral("[Base] + 1");
    EXPECT_THROW(total.Compiled(&acc, nullptr), EParseException);
    // The definition whose compilation has just failed is used again: a new expression must
    // compile despite the earlier error.
    total.Expression = QStringLiteral("SUM([Base])");
    EXPECT_EQ(total.Compiled(&acc, nullptr)->State(), TRptExpr::esAggregate);

    // Both formats are set here, so the expected strings do not depend on the locale of the
    // machine.
    TFormatSettings fs;
    fs.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    fs.ShortTimeFormat = QStringLiteral("hh:nn");
    // The whole part counts days from 30 December 1899 and the fraction is the part of the day,
    // 14.5 of 24 hours.
    const double now = 45356 + 14.5 / 24; // 5 March 2024, 14:30
    TFooterItems footers;
    TFooterItem *f = footers.Add();
    f->CellDefinition()->Text = QStringLiteral("text");
    const struct {
        TFooterKind Kind;
        const char *Value;
    } cases[] = {{fkText, "text"}, {fkDate, "05.03.2024"}, {fkTime, "14:30"}, {fkDateTime, "05.03.2024 14:30"},
                 {fkPagenum, "7"}};
    // Just fkText returns the item's own text. The other kinds ignore it and take their value from
    // the time or from the page number 7.
    for (const auto &c : cases) {
        f->Kind = c.Kind;
        EXPECT_EQ(f->Value(now, 7, fs), QString::fromLatin1(c.Value)) << c.Kind;
    }
}

// Titles widen to the columns that fit the page less 2 cm, the last one
// narrowed to the rest; the data footer written after them spans as far.
TEST(RgenReportTemplate, TitlesFitThePage)
{
    namespace t = test_reporttemplate_cpp;
    t::IteratorGuard guard;
    TReportPageInfo page;
    // 9 cm less the two margins of 1 cm leaves the 7 cm that the title columns have to fill.
    page.SetPageWidth(9);
    page.SetLeftMargin(1);
    page.SetRightMargin(1);
    TRptTemplateLayout layout;
    // The layout is given a pointer to the page, which is declared before it and so outlives it.
    layout.PageInfo = &page;
    t::addDetail(layout, QStringLiteral("A"));
    t::addDetail(layout, QStringLiteral("B"), 3);
    layout.Titles.Add()->CellDefinition()->Text = QStringLiteral("T");
    // Starts at 0, so the check below also fails if the callback is never called.
    double printable = 0;
    layout.OnTitleLines = [&](const TRptFont &, QString &, const std::function<double()> &width) {
        printable = width();
    };
    TF1Iterator it;
    layout.WriteTemplate(it, false, QStringLiteral("x.vts"));
    // 0.5 + 2 + 3 cm of the template fit the 6.5 cm.
    EXPECT_NEAR(printable, 5.5, 0.01);
    // 0.5 + 2 + 3 cm, then 1.5 cm of a default-width column in 7 cm.
    EXPECT_EQ(t::sheetRows(it, QStringLiteral("RepTITLE")), QStringList({"TITLE0|[TITLES.TITLE_ITEM0]", "END|||END"}));
    // Column 4 lies beyond the two detail items in columns 2 and 3. A full default column would
    // make 7.5 cm, so it is cut to what is left of the 7.
    EXPECT_NEAR(it.GetColWidth(4), 1.5, 0.01);
    // END is in column 4 and not in column 3, where two detail items alone would put it.
    EXPECT_EQ(t::sheetRows(it, QStringLiteral("RepDataFooter")), QStringList({"DataFooter", "END|||END"}));
}
