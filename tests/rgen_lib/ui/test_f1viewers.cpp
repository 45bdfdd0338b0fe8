/*
 * Checks how a list of workbook viewers appears as one flat row of tabs, and how sheet names and
 * page settings are worked out for a book. The tab tests fill a list with known sheet counts, then
 * go from a zero-based tab number to a viewer with its one-based sheet and back. Closing tabs
 * shrinks one list step by step, so each expectation there depends on the closes before it.
 */
#include "orv_lib/rgen_lib/ui/book/f1viewers.h"

#include <gtest/gtest.h>

namespace test_f1viewers {

// Viewers with the given sheet counts; sheets named V<viewer>S<sheet>.
void fill(TF1ViewerList &list, std::initializer_list<int> sheets)
{
    int v = 0;
    for (int count : sheets) {
        TF1Viewer *viewer = list.Add();
        // A new viewer already has sheet 1, so a count of 3 inserts two more from position 2 and a
        // count of 1 inserts none.
        if (count > 1)
            viewer->Book->InsertSheets(2, count - 1);
        for (int s = 1; s <= count; ++s)
            viewer->Book->SetSheetName(s, QStringLiteral("V%1S%2").arg(v).arg(s));
        ++v;
    }
}

QStringList tabNames(const TF1ViewerList &list)
{
    QStringList names;
    for (int t = 0; t < list.TabCount(); ++t) {
        int sheet = 0;
        TF1Viewer *viewer = list.TabViewer(t, &sheet);
        names << viewer->Book->SheetName(sheet);
    }
    return names;
}

} // namespace test_f1viewers

TEST(RgenF1Viewers, TabIndexArithmetic)
{
    TF1ViewerList list;
    test_f1viewers::fill(list, {1, 3, 2});
    ASSERT_EQ(list.TabCount(), 6);
    struct Case {
        int Tab, Viewer, Sheet;
    };
    // With 1, 3 and 2 sheets the viewers start at tabs 0, 1 and 4, so tab 3 is sheet 3 of viewer
    // 1. Tabs 6 and -1 lie just outside and must give no viewer.
    const Case cases[] = {{0, 0, 1}, {1, 1, 1}, {3, 1, 3}, {4, 2, 1}, {5, 2, 2}, {6, -1, 0}, {-1, -1, 0}};
    for (const Case &c : cases) {
        int sheet = 0;
        TF1Viewer *viewer = list.TabViewer(c.Tab, &sheet);
        if (c.Viewer < 0) {
            EXPECT_EQ(viewer, nullptr) << c.Tab;
            continue;
        }
        EXPECT_EQ(viewer, list.Viewer(c.Viewer)) << c.Tab;
        EXPECT_EQ(sheet, c.Sheet) << c.Tab;
        EXPECT_EQ(list.TabOf(viewer, sheet), c.Tab);
    }
    list.SelectTab(3);
    EXPECT_EQ(list.GetActiveViewer(), list.Viewer(1));
    EXPECT_EQ(list.Viewer(1)->Book->Sheet(), 3);
    EXPECT_EQ(list.ActiveTab(), 3);
}

TEST(RgenF1Viewers, ClosingTabsDownToClosingTheWindow)
{
    TF1ViewerList list;
    test_f1viewers::fill(list, {2, 1, 2});
    int empties = 0;
    QList<int> closing;
    list.OnEmpty = [&] { ++empties; };
    list.OnTabClosing = [&](int tab, TF1Viewer *) { closing << tab; };

    list.CloseTab(1); // second sheet of the first viewer
    EXPECT_EQ(test_f1viewers::tabNames(list), QStringList({"V0S1", "V1S1", "V2S1", "V2S2"}));
    EXPECT_EQ(list.ActiveTab(), 1); // the next tab
    list.CloseTab(1); // the only sheet of a viewer among others: that viewer goes
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(test_f1viewers::tabNames(list), QStringList({"V0S1", "V2S1", "V2S2"}));
    list.CloseTab(2); // the last tab: the one before becomes current
    EXPECT_EQ(list.ActiveTab(), 1);
    list.CloseActiveSheet();
    list.CloseActiveSheet();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.GetActiveViewer(), nullptr);
    EXPECT_EQ(empties, 1);
    // Each number is the tab's position at the moment it closes, so the two leading 1s stand for
    // V0S2 and V1S1.
    EXPECT_EQ(closing, QList<int>({1, 1, 2, 1, 0}));
    list.CloseTab(0); // nothing left: nothing happens
    EXPECT_EQ(empties, 1);
}

TEST(RgenF1Viewers, SheetNames)
{
    TF1BookNew book;
    book.SetSheetName(1, QStringLiteral("Liste"));
    book.InsertSheets(2, 1);
    book.SetSheetName(2, QStringLiteral("LISTE_"));
    // Names clash without regard to case: liste meets Liste, liste_ meets LISTE_, and the second
    // underscore makes the name free.
    EXPECT_EQ(F1UniqueSheetName(book, QStringLiteral("liste")), QStringLiteral("liste__"));
    EXPECT_EQ(F1UniqueSheetName(book, QStringLiteral("Autre")), QStringLiteral("Autre"));

    const QString longName = QStringLiteral("Journal des consultations du mois");
    // The name is cut so that the whole stays within 31 characters, Excel's limit: 27 + 4 here, 26
    // + 5 for a two-digit number.
    EXPECT_EQ(F1SplitSheetName(longName, 2), longName.left(27) + QStringLiteral(" - 2"));
    EXPECT_EQ(F1SplitSheetName(longName, 12), longName.left(26) + QStringLiteral(" - 12"));
    EXPECT_EQ(F1SplitSheetName(QStringLiteral("Court"), 3), QStringLiteral("Court - 3"));
}

TEST(RgenF1Viewers, CopyPrintSetup)
{
    TF1BookNew source, target;
    source.SetPrintLandscape(true);
    source.SetPrintLeftMargin(0.3);
    source.SetPrintRightMargin(0.4);
    source.SetPrintTopMargin(0.5);
    source.SetPrintBottomMargin(0.6);
    source.SetPrintFooterMargin(0.2);
    source.SetPrintHCenter(true);
    source.SetPrintFooter(QStringLiteral("&P"));
    // Header, grid lines and scale are set to prove that they stay behind: the target must end
    // with no header, no grid lines and 100 percent.
    source.SetPrintHeader(QStringLiteral("en-tête"));
    source.SetPrintGridLines(true);
    source.SetPrintScale(50);
    TF1DevMode mode;
    mode.Orientation = 2;
    mode.PaperSize = 8;
    source.SetPrintDevMode(mode);
    source.SetPaletteEntry(5, 0x123456);
    // Preset values that have to be cleared, so a target merely left alone would fail the checks.
    target.SetPrintHeader(QStringLiteral("old"));
    target.SetPrintGridLines(true);
    target.SetBackColor(0x00FF00);

    F1CopyPrintSetup(source, target);
    EXPECT_TRUE(target.PrintLandscape());
    EXPECT_EQ(target.PrintLeftMargin(), 0.3);
    EXPECT_EQ(target.PrintRightMargin(), 0.4);
    EXPECT_EQ(target.PrintTopMargin(), 0.5);
    EXPECT_EQ(target.PrintBottomMargin(), 0.6);
    EXPECT_EQ(target.PrintFooterMargin(), 0.2);
    EXPECT_TRUE(target.PrintHCenter());
    EXPECT_FALSE(target.PrintVCenter());
    EXPECT_EQ(target.PrintFooter(), QStringLiteral("&P"));
    EXPECT_EQ(target.PrintHeader(), QString());
    EXPECT_EQ(target.PrintHeaderMargin(), 0.0);
    EXPECT_FALSE(target.PrintGridLines());
    EXPECT_EQ(target.PrintScale(), 100);
    EXPECT_EQ(target.BackColor(), kF1White);
    EXPECT_EQ(target.PrintDevMode(), mode);
    EXPECT_EQ(target.PaletteEntry(5), 0x123456);
}

TEST(RgenF1Viewers, ApplyPageSetup)
{
    TReportPageInfo page;
    page.SetLandscape(true);
    // Page margins are in centimetres and the book's in inches, so 2.54 becomes 1.0 and 5.08
    // becomes 2.0.
    page.SetLeftMargin(2.54);
    page.SetRightMargin(1.27);
    page.SetTopMargin(5.08);
    page.SetBottomMargin(0);
    page.SetFooterOffset(1.27);
    page.SetFooterText(QStringLiteral("Page &P"));
    // One fixed moment goes to both calls, so the footers compared below cannot differ by the
    // clock.
    const TDateTime when = EncodeDate(2024, 3, 5);
    TF1BookNew book;
    F1ApplyPageSetup(page, book, when);
    EXPECT_TRUE(book.PrintLandscape());
    EXPECT_DOUBLE_EQ(book.PrintLeftMargin(), 1.0);
    EXPECT_DOUBLE_EQ(book.PrintRightMargin(), 0.5);
    EXPECT_DOUBLE_EQ(book.PrintTopMargin(), 2.0);
    EXPECT_DOUBLE_EQ(book.PrintBottomMargin(), 0.0);
    EXPECT_DOUBLE_EQ(book.PrintFooterMargin(), 0.5);
    EXPECT_EQ(book.PrintFooter(), page.BuildFooterCodes(when));
}
