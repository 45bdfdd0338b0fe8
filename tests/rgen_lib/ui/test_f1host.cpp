// Reports run through the report server into the workbook window: the
// template file built into a template sheet, the band processor's lines
// written as rows, and the run printed, exported or kept for showing.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/print/ui/pdftarget.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/bandproc/reportprocessor.h"
#include "orv_lib/rgen_lib/events/reportevents.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"
#include "orv_lib/rgen_lib/ui/view/tabsoperator.h"
#include "tests/support/qt_printers.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace test_f1host_cpp {

// What the print route was asked.
struct PrintLog {
    int jobs = 0;
    QList<bool> dialogs;
    QStringList titles, printers, firstCells;
};

PrintLog &printLog()
{
    static PrintLog log;
    return log;
}

// Records each job; on the PDF printer it paints one page, as printing does.
bool recordingRoute(const std::vector<TF1PrintJob> &jobs, bool showDialog)
{
    PrintLog &log = printLog();
    log.dialogs << showDialog;
    for (const TF1PrintJob &job : jobs) {
        ++log.jobs;
        log.titles << job.Caption;
        log.printers << job.PageSetup->PrinterName();
        log.firstCells << job.Book->Entry(2, 2);
        if (QPrinter *pdf = FindPdfPrinter(job.PageSetup->PrinterName())) {
            QPainter painter(pdf);
            painter.drawText(QPointF(100, 100), job.Book->Entry(2, 2));
        }
    }
    return true;
}

// A template workbook file: sheet RPT with a title band and a detail band
// over the data set DS, column 2 wide and column 3 narrow, landscape.
void writeTemplate(const QString &folder)
{
    TF1BookNew book;
    book.SetSheetName(1, QStringLiteral("RPT"));
    book.SetColWidthUnits(F1ColWidthTwips);
    book.SetColWidth(1, 500);
    book.SetColWidth(2, 3000);
    book.SetColWidth(3, 1200);
    book.SetEntry(1, 1, QStringLiteral("T"));
    book.SetEntry(1, 2, QStringLiteral("Tarifs"));
    book.SetEntry(2, 1, QStringLiteral("D!DS"));
    book.SetEntry(2, 2, QStringLiteral("[DS.NAME]"));
    book.SetEntry(2, 3, QStringLiteral("[DS.PRICE]"));
    book.SetEntry(3, 1, QStringLiteral("End"));
    book.SetPrintLandscape(true);
    book.SetPrintLeftMargin(1.0);
    book.Write(QDir(folder).filePath(QStringLiteral("rpt.vts")), F1FileBookVts);
}

class F1HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedSettings = GetUserSettingsPath();
        SetUserSettingsPath(dir.path() + QLatin1Char('/'));
        writeTemplate(dir.path());
        RegisterF1WorkbookHost();
        SetF1PrintRoute(recordingRoute);
        printLog() = PrintLog();
        server = std::make_unique<TReportServer>();
        server->SetTemplateDir(dir.path() + QLatin1Char('/'));
        page.SetPageHeight(29.7);
        page.SetPageWidth(21);
        page.SetTopMargin(1);
        page.SetBottomMargin(1);
        server->PageSetupProvider = [this] { return &page; };
        data.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        data.FieldDefs().Add(QStringLiteral("PRICE"), ftInteger);
        data.CreateDataSet();
        for (const auto &[name, price] : {std::pair{"Consultation", 25}, {"Radiographie", 60}, {"Bilan", 40}})
            data.AppendRecord({QString::fromUtf8(name), price});
    }
    void TearDown() override
    {
        if (TfF1Processor *w = F1Processor())
            delete w;
        SetF1PrintRoute(nullptr);
        SetReportWorkbookHostFactory(nullptr);
        SetUserSettingsPath(savedSettings);
    }
    // A processor of the report RPT over DS, its caption given.
    std::unique_ptr<TReportProcessor> processor(const QString &caption)
    {
        auto p = std::make_unique<TReportProcessor>();
        p->SetReportName(QStringLiteral("RPT"));
        p->AddReportName(QStringLiteral("RPT"), QStringLiteral("rpt.vts"));
        p->Caption = caption;
        p->OnRunReport = [this](TReportProcessor *r, TReportGroup *) {
            data.First();
            r->ProcessBand(QStringLiteral("T"));
            r->ProcessBand(QStringLiteral("D"));
        };
        p->AddDataSet(&data, QStringLiteral("DS"));
        p->SetServer(server.get());
        return p;
    }
    static QStringList column(TF1BookNew &book, int col)
    {
        QStringList out;
        for (int r = 1; r <= book.LastRow(); ++r)
            out << book.Entry(r, col);
        return out;
    }

    QTemporaryDir dir;
    QString savedSettings;
    std::unique_ptr<TReportServer> server;
    TReportPageInfo page;
    TClientDataSet data;
};

} // namespace test_f1host_cpp

using test_f1host_cpp::F1HostTest;

TEST_F(F1HostTest, RunsThroughTheServerFillSheetsOfTheWindow)
{
    int copies = 1;
    auto first = processor(QStringLiteral("Tarifs"));
    first->SetParam(QStringLiteral("LOGO"), QStringLiteral("CLINIQUE"));
    first->SetParam(QStringLiteral("NO_LOGO"), QStringLiteral("non"));
    ASSERT_TRUE(first->Run(copies, taPreview));
    TfF1Processor *w = F1Processor();
    ASSERT_NE(w, nullptr);
    TF1Viewer *viewer = w->Viewers().GetActiveViewer();
    ASSERT_NE(viewer, nullptr);
    TF1BookNew &book = *viewer->Book;
    EXPECT_EQ(book.SheetNames(), QStringList({"Tarifs"}));
    const QStringList names = column(book, 2);
    EXPECT_EQ(names.mid(0, 4), QStringList({"Tarifs", "Consultation", "Radiographie", "Bilan"}));
    EXPECT_EQ(book.Entry(3, 3), QStringLiteral("60"));
    EXPECT_EQ(book.Entry(2, 1), QString()); // band names cleared
    EXPECT_EQ(book.ColWidthTwips(2), 3000);
    // The sheet has the template's print setup, and the orientation of the
    // server's page setup (not at its defaults, so the template's is not read).
    EXPECT_FALSE(book.PrintLandscape());
    EXPECT_FALSE(viewer->PageInfo->Landscape());
    EXPECT_NEAR(book.PrintLeftMargin(), 1.0, 1e-9);
    EXPECT_EQ(viewer->LogoName, QStringLiteral("CLINIQUE")); // NO_LOGO that is no number counts as 0
    EXPECT_FALSE(book.ShowGridLines);
    // The spacing rows of the run are hidden on screen and remembered for the sheet.
    ASSERT_FALSE(viewer->HideRows.at(0).isEmpty());
    for (int r : viewer->HideRows.at(0))
        EXPECT_TRUE(book.RowHidden(r)) << r;

    // A second report with the same caption: a new viewer, its sheet named apart
    // only within its own workbook; the logo is off with NO_LOGO = 1.
    auto second = processor(QStringLiteral("Tarifs"));
    second->SetParam(QStringLiteral("LOGO"), QStringLiteral("CLINIQUE"));
    second->SetParam(QStringLiteral("NO_LOGO"), 1);
    ASSERT_TRUE(second->Run(copies, taPreview));
    EXPECT_EQ(w->Viewers().Count(), 2);
    EXPECT_EQ(w->Viewers().GetActiveViewer()->LogoName, QString());
    server->ShowResult();
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(w->Tabs()->count(), 2);
    EXPECT_EQ(w->Tabs()->currentIndex(), 1);
}

TEST_F(F1HostTest, TwoCopiesFillTwoSheetsOfOneViewer)
{
    // A page setup at its defaults takes the template's margins and orientation.
    server->PageSetupProvider = nullptr;
    int copies = 2;
    auto p = processor(QStringLiteral("Journal"));
    p->OnCreateReport = [](TReportProcessor *, int &c, TReportAction) { c = 1; };
    ASSERT_TRUE(p->Run(copies, taPreview));
    TF1BookNew &book = *F1Processor()->Book();
    EXPECT_EQ(book.SheetNames(), QStringList({"Journal", "Journal_"}));
    EXPECT_EQ(F1Processor()->RunCopies, QList<int>({1, 1}));
    const TReportPageInfo &setup = *F1Processor()->Viewers().GetActiveViewer()->PageInfo;
    EXPECT_TRUE(setup.Landscape());
    EXPECT_NEAR(setup.LeftMargin(), 2.54, 1e-9);
    for (int s = 1; s <= 2; ++s) {
        book.SetSheet(s);
        EXPECT_TRUE(book.PrintLandscape()) << s;
        EXPECT_NEAR(book.PrintLeftMargin(), 1.0, 1e-9) << s;
        EXPECT_EQ(book.Entry(3, 2), QStringLiteral("Radiographie")) << s;
    }
}

TEST_F(F1HostTest, PrintedRunsCloseTheirSheet)
{
    // One report: the print dialog is shown; its sheet is printed and closed.
    int copies = 1;
    auto p = processor(QStringLiteral("Facture 10%\t2026"));
    p->SetParam(QStringLiteral("REPORTS_COUNT"), 1);
    ASSERT_TRUE(p->Run(copies, taPrint));
    const test_f1host_cpp::PrintLog &log = test_f1host_cpp::printLog();
    EXPECT_EQ(log.dialogs, QList<bool>({true}));
    EXPECT_EQ(log.titles, QStringList({"Facture 10%25%092026"}));
    EXPECT_EQ(log.firstCells, QStringList({"Consultation"}));
    EXPECT_TRUE(QTest::qWaitFor([] { return F1Processor() == nullptr || F1Processor()->Viewers().Count() == 0; }));
}

TEST_F(F1HostTest, ExportRunsWriteTheirFile)
{
    struct Case {
        const char *name;
        bool pdf;
        int reports;
        bool dialog;
    } cases[] = {{"workbook", false, 1, false}, {"pdf-alone", true, 1, true}, {"pdf-batch", true, 2, false}};
    QStringList exported;
    SetReportEventHook([&](int kind, const QString &, const QString &text) {
        if (kind == rekExported)
            exported << QFileInfo(text).fileName();
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test_f1host_cpp::printLog() = test_f1host_cpp::PrintLog();
        const QString file = dir.filePath(QString::fromUtf8(c.name) + (c.pdf ? ".pdf" : ".xls"));
        int copies = 1;
        auto p = processor(QStringLiteral("Export"));
        p->SetParam(QStringLiteral("EXPORT_FILE"), file);
        p->SetParam(QStringLiteral("REPORTS_COUNT"), c.reports);
        if (c.pdf)
            p->SetParam(QStringLiteral("PDF"), 1);
        // Several reports ask the print settings once beforehand.
        server->MarkPrintSettingsAsked();
        ASSERT_TRUE(p->Run(copies, taExport));
        ASSERT_TRUE(QFileInfo(file).size() > 0);
        if (c.pdf) {
            EXPECT_EQ(test_f1host_cpp::printLog().dialogs, QList<bool>({c.dialog}));
            EXPECT_NE(test_f1host_cpp::printLog().printers.value(0), QString());
        } else {
            TF1BookNew back;
            back.Read(file);
            EXPECT_EQ(back.Entry(2, 2), QStringLiteral("Consultation"));
        }
    }
    SetReportEventHook(nullptr);
    // The exported file is announced only for a report with a name.
    EXPECT_TRUE(exported.isEmpty());
}
