/*
 * Checks how runs of report lines become workbook sheets and window tabs. Each test points the
 * window at a small template workbook, installs a line writer and opens a viewer before calling
 * OutputLines, which passes the lines to that writer. The writer and the window share the Row
 * counter, so the writer must advance it itself. Results are read back through Book(), whose cell
 * and print calls act on its current sheet, so SetSheet comes before reading another one.
 */
#include "orv_lib/platform/sheet/ui/bookview.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"
#include "orv_lib/rgen_lib/ui/view/tabsoperator.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace test_f1processor {

QStringList tabTexts(const TfF1Processor &w)
{
    QStringList texts;
    for (int i = 0; i < w.Tabs()->count(); ++i)
        texts << w.Tabs()->tabText(i);
    return texts;
}

// A template workbook with the sheet JOURNAL: landscape, column 2 wide.
struct Template {
    TF1BookNew book;
    Template()
    {
        book.SetSheetName(1, QStringLiteral("Autre"));
        book.InsertSheets(2, 1);
        book.SetSheetName(2, QStringLiteral("Journal"));
        // Selected first because the print settings and column width below go to the current
        // sheet; sheet 1 keeps its defaults and so differs from this one.
        book.SetSheet(2);
        book.SetPrintLandscape(true);
        book.SetPrintScale(80);
        book.SetColWidth(2, 5000);
    }
};

// Stands in for the output-line processor: one row per line, the band name
// in column 1 and the text in column 2.
void oneRowPerLine(TfF1Processor &w, int, const QString &line)
{
    w.Book()->SetEntry(w.Row, 1, QStringLiteral("Band"));
    // Row advances only after both cells are written, so the band name and the text share a row.
    w.Book()->SetEntry(w.Row++, 2, line);
}

} // namespace test_f1processor

TEST(RgenF1Processor, RunsFillSheetsOfTheirReports)
{
    // Needs a clean start: a shared window left over from an earlier test would fail here.
    ASSERT_EQ(F1Processor(), nullptr);
    TfF1Processor *w = EnsureF1Processor();
    EXPECT_EQ(EnsureF1Processor(), w);
    EXPECT_TRUE(IsFormulaOneRegistered());

    test_f1processor::Template tpl;
    w->TemplateBook = &tpl.book;
    w->LineWriter = test_f1processor::oneRowPerLine;
    TF1Viewer *first = w->NewViewer();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Aperçu des éditions"));
    // Key 1 equals the zero-based position of the marker in the lines passed below; the run is
    // expected to empty the map.
    w->ExcelBlockLines = {{1, {true, QStringLiteral("journal.xls"), false}}};
    EXPECT_EQ(w->OutputLines(QStringLiteral("Journal"), QStringLiteral("JOURNAL"), {QStringLiteral("a"), QStringLiteral("BEGIN_EXCEL_BLOCK"), QStringLiteral("b")}), 1);
    EXPECT_TRUE(w->ExcelBlockLines.isEmpty());
    // Both names differ from the earlier ones only in case: the template sheet is still found,
    // while the caption counts as a duplicate and gets an underscore.
    EXPECT_EQ(w->OutputLines(QStringLiteral("JOURNAL"), QStringLiteral("journal"), {QStringLiteral("c")}), 2);
    EXPECT_EQ(first->Book->SheetNames(), QStringList({"Journal", "JOURNAL_"})); // first sheet reused, names unique
    EXPECT_EQ(first->Book->Entry(1, 2), QStringLiteral("c"));
    first->Book->SetSheet(1);
    EXPECT_EQ(first->Book->Entry(1, 2), QStringLiteral("a"));
    EXPECT_EQ(first->Book->Entry(2, 2), QStringLiteral("b")); // block markers are not output
    EXPECT_EQ(first->Book->Entry(3, 2), QString());
    EXPECT_EQ(first->Book->Entry(1, 1), QString()); // band names cleared

    TF1Viewer *second = w->NewViewer();
    // Sheet names need to be unique only within one viewer's workbook, so this Journal gets no
    // suffix.
    w->OutputLines(QStringLiteral("Journal"), QStringLiteral("JOURNAL"), {QStringLiteral("x")});
    EXPECT_EQ(second->Book->SheetNames(), QStringList({"Journal"}));
    w->ShowReportTabs();
    EXPECT_EQ(test_f1processor::tabTexts(*w), QStringList({"Journal", "JOURNAL_", "Journal"}));
    EXPECT_EQ(w->Tabs()->currentIndex(), 2);
    EXPECT_EQ(w->Book(), second->Book.get());

    // Tab 1 is sheet 2 of the first viewer, whose book was left on sheet 1 above, so the click has
    // to switch both book and sheet.
    QTest::mouseClick(w->Tabs(), Qt::LeftButton, Qt::NoModifier, w->Tabs()->tabRect(1).center());
    EXPECT_EQ(w->Book(), first->Book.get());
    EXPECT_EQ(first->Book->Sheet(), 2);
    EXPECT_EQ(w->ViewOf(first)->Book(), first->Book.get());

    // Closing tabs: a sheet, then whole viewers, then the window.
    w->CloseTab(0);
    EXPECT_EQ(test_f1processor::tabTexts(*w), QStringList({"JOURNAL_", "Journal"}));
    // This is the first viewer's last sheet, so the viewer goes with it.
    w->CloseTab(0);
    EXPECT_EQ(w->Viewers().Count(), 1);
    EXPECT_EQ(w->Book(), second->Book.get());
    // The window outlives the CloseTab call, as Closed is still read from it, and is deleted later
    // while events run; the guard shows when w has become invalid.
    QPointer<TfF1Processor> guard(w);
    w->CloseTab(0);
    EXPECT_TRUE(w->Closed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    EXPECT_EQ(F1Processor(), nullptr); // the next report creates a new window
}

TEST(RgenF1Processor, LongRunsContinueOnNewSheets)
{
    TfF1Processor w;
    test_f1processor::Template tpl;
    w.TemplateBook = &tpl.book;
    w.NewViewer();
    // Every second line asks for a new sheet; column 1 holds band names.
    w.LineWriter = [](TfF1Processor &win, int, const QString &line) {
        win.Book()->SetEntry(win.Row, 1, QStringLiteral("Band"));
        win.Book()->SetEntry(win.Row++, 2, line);
        // Row is already advanced here: after the second line it is 3, so a split is requested.
        // Five lines therefore land as 1-2, 3-4 and 5 on three sheets.
        win.SplitPending = win.Row > 2;
    };
    const QString caption = QStringLiteral("Consultations du mois de décembre");
    w.OutputLines(caption, QStringLiteral("JOURNAL"), {"1", "2", "3", "4", "5"});
    const QStringList names = w.Book()->SheetNames();
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names.at(0), caption);
    // The 33-character caption stays whole on the first sheet; later sheets keep 27 characters,
    // which with the 4 of the suffix make 31.
    EXPECT_EQ(names.at(1), caption.left(27) + QStringLiteral(" - 2"));
    EXPECT_EQ(names.at(2), caption.left(27) + QStringLiteral(" - 3"));
    EXPECT_EQ(w.Book()->Entry(1, 2), QStringLiteral("5"));
    EXPECT_EQ(w.Book()->Sheet(), 3);
    for (int s = 1; s <= 3; ++s) {
        w.Book()->SetSheet(s);
        EXPECT_EQ(w.Book()->Entry(1, 1), QString()) << s;
        EXPECT_TRUE(w.Book()->PrintLandscape()) << s;
        // The template's scale of 80 is not carried over, unlike its orientation and column width.
        EXPECT_EQ(w.Book()->PrintScale(), 100) << s;
        EXPECT_EQ(w.Book()->ColWidth(2), tpl.book.ColWidth(2)) << s;
    }
    w.Book()->SetSheet(2);
    EXPECT_EQ(w.Book()->Entry(2, 2), QStringLiteral("4"));
}

TEST(RgenF1Processor, ReportWithoutTemplateSheetGetsAnEmptySheet)
{
    TfF1Processor w;
    test_f1processor::Template tpl;
    w.TemplateBook = &tpl.book;
    w.LineWriter = test_f1processor::oneRowPerLine;
    w.NewViewer();
    // An unknown template name still yields a named sheet, but neither line is written to it.
    EXPECT_EQ(w.OutputLines(QStringLiteral("Vide"), QStringLiteral("INCONNU"), {"a", "b"}), 1);
    EXPECT_EQ(w.Book()->SheetNames(), QStringList({"Vide"}));
    EXPECT_EQ(w.Book()->LastRow(), 0);
    EXPECT_EQ(w.RunNames, QStringList({"Vide"}));
}

TEST(RgenF1Processor, Screenshot)
{
    // The variable holds the full path of the picture to save, not a folder; without it the test
    // is skipped.
    const QByteArray dir = qgetenv("ORV_F1_SHOT");
    if (dir.isEmpty())
        GTEST_SKIP();
    TfF1Processor *w = EnsureF1Processor();
    test_f1processor::Template tpl;
    tpl.book.SetColWidth(2, 2500);
    w->TemplateBook = &tpl.book;
    w->LineWriter = test_f1processor::oneRowPerLine;
    w->NewViewer();
    w->OutputLines(QStringLiteral("Liste des patients"), QStringLiteral("JOURNAL"), {"Dupont", "Martin", "Bernard"});
    w->OutputLines(QStringLiteral("Liste des patients"), QStringLiteral("JOURNAL"), {"Petit", "Durand"});
    w->NewViewer();
    w->OutputLines(QStringLiteral("Factures"), QStringLiteral("JOURNAL"), {"F-001  120,00", "F-002  75,50"});
    w->ShowReportTabs();
    w->showNormal();
    w->resize(800, 500);
    w->TabsOperator()->Select(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->grab().save(QString::fromLocal8Bit(dir));
    delete w;
}
