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

} // namespace test_f1processor

TEST(RgenF1Processor, RunsFillSheetsOfTheirReports)
{
    ASSERT_EQ(F1Processor(), nullptr);
    TfF1Processor *w = EnsureF1Processor();
    EXPECT_EQ(EnsureF1Processor(), w);
    EXPECT_TRUE(IsFormulaOneRegistered());

    TF1Viewer *first = w->NewViewer();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Aperçu des éditions"));
    EXPECT_EQ(w->OutputLines(QStringLiteral("Journal"), {QStringLiteral("a"), QStringLiteral("BEGIN_EXCEL_BLOCK"), QStringLiteral("b")}), 1);
    EXPECT_EQ(w->OutputLines(QStringLiteral("JOURNAL"), {QStringLiteral("c")}), 2);
    EXPECT_EQ(first->Book->SheetNames(), QStringList({"Journal", "JOURNAL_"})); // first sheet reused, names unique
    EXPECT_EQ(first->Book->Entry(1, 1), QStringLiteral("c"));
    first->Book->SetSheet(1);
    EXPECT_EQ(first->Book->Entry(1, 1), QStringLiteral("a"));
    EXPECT_EQ(first->Book->Entry(2, 1), QStringLiteral("b")); // block markers are not output
    EXPECT_EQ(first->Book->Entry(3, 1), QString());

    TF1Viewer *second = w->NewViewer();
    w->OutputLines(QStringLiteral("Journal"), {QStringLiteral("x")});
    EXPECT_EQ(second->Book->SheetNames(), QStringList({"Journal"}));
    w->ShowReportTabs();
    EXPECT_EQ(test_f1processor::tabTexts(*w), QStringList({"Journal", "JOURNAL_", "Journal"}));
    EXPECT_EQ(w->Tabs()->currentIndex(), 2);
    EXPECT_EQ(w->Book(), second->Book.get());

    QTest::mouseClick(w->Tabs(), Qt::LeftButton, Qt::NoModifier, w->Tabs()->tabRect(1).center());
    EXPECT_EQ(w->Book(), first->Book.get());
    EXPECT_EQ(first->Book->Sheet(), 2);
    EXPECT_EQ(w->ViewOf(first)->Book(), first->Book.get());

    // Closing tabs: a sheet, then whole viewers, then the window.
    w->CloseTab(0);
    EXPECT_EQ(test_f1processor::tabTexts(*w), QStringList({"JOURNAL_", "Journal"}));
    w->CloseTab(0);
    EXPECT_EQ(w->Viewers().Count(), 1);
    EXPECT_EQ(w->Book(), second->Book.get());
    QPointer<TfF1Processor> guard(w);
    w->CloseTab(0);
    EXPECT_TRUE(w->Closed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    EXPECT_EQ(F1Processor(), nullptr); // the next report creates a new window
}

TEST(RgenF1Processor, LongRunsContinueOnNewSheets)
{
    TfF1Processor w;
    w.NewViewer();
    // Every second line asks for a new sheet.
    w.LineWriter = [](TfF1Processor &win, int, const QString &line) {
        win.Book()->SetEntry(win.Row++, 1, line);
        win.SplitPending = win.Row > 2;
    };
    const QString caption = QStringLiteral("Consultations du mois de décembre");
    w.OutputLines(caption, {"1", "2", "3", "4", "5"});
    const QStringList names = w.Book()->SheetNames();
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names.at(0), caption);
    EXPECT_EQ(names.at(1), caption.left(27) + QStringLiteral(" - 2"));
    EXPECT_EQ(names.at(2), caption.left(27) + QStringLiteral(" - 3"));
    EXPECT_EQ(w.Book()->Entry(1, 1), QStringLiteral("5"));
    EXPECT_EQ(w.Book()->Sheet(), 3);
    w.Book()->SetSheet(2);
    EXPECT_EQ(w.Book()->Entry(2, 1), QStringLiteral("4"));
}

TEST(RgenF1Processor, Screenshot)
{
    const QByteArray dir = qgetenv("ORV_F1_SHOT");
    if (dir.isEmpty())
        GTEST_SKIP();
    TfF1Processor *w = EnsureF1Processor();
    w->NewViewer();
    w->OutputLines(QStringLiteral("Liste des patients"), {"Dupont", "Martin", "Bernard"});
    w->OutputLines(QStringLiteral("Liste des patients"), {"Petit", "Durand"});
    w->NewViewer();
    w->OutputLines(QStringLiteral("Factures"), {"F-001  120,00", "F-002  75,50"});
    w->ShowReportTabs();
    w->showNormal();
    w->resize(800, 500);
    w->TabsOperator()->Select(0);
    QTest::qWait(300);
    w->grab().save(QString::fromLocal8Bit(dir));
    delete w;
}
