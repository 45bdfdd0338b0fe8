// The print dialog over a list of workbooks (shared and different papers,
// the printer's properties, the page range check, printing and the
// preview), the print question's answers, and the workbook window's
// printing through them: two selected tabs, and a run of several reports.
#include "orv_lib/stat/ui/print/printdialogs.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/bandproc/reportprocessor.h"
#include "orv_lib/rgen_lib/printers/printersorv.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"
#include "orv_lib/rgen_lib/ui/preview/fmpreview.h"
#include "orv_lib/rgen_lib/ui/view/tabsoperator.h"
#include "orv_lib/stat/ui/statservices.h"

#include "tests/support/qt_printers.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QPageSize>
#include <QtGui/QPdfWriter>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabBar>

#include <gtest/gtest.h>

namespace test_printdialogs_cpp {

// "Laser" (A4 9, A5 11; paused and out of paper) and "Plain" (A4), Laser
// the default.  Every document printed goes into a file of its own,
// print_1.pdf, print_2.pdf, ...
class PdfPrinters : public IPrinterSource
{
public:
    QString Folder;
    QStringList Files;
    QList<int> PaperIds;

    QStringList PrinterNames() override { return {QStringLiteral("Laser"), QStringLiteral("Plain")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Laser"); }
    TPrinterPapers Papers(const QString &printer) override
    {
        TPrinterPapers out;
        out.Opened = true;
        out.Rotation = 90;
        out.CurrentPaperId = 9;
        out.Papers = {{9, QStringLiteral("A4")}};
        if (printer == QLatin1String("Laser"))
            out.Papers.push_back({11, QStringLiteral("A5")});
        return out;
    }
    bool MeasurePaper(const QString &, int paperId, TPaperMetrics &m) override
    {
        m.PhysicalWidth = paperId == 9 ? 827 : 583;
        m.PhysicalHeight = paperId == 9 ? 1169 : 827;
        m.PhysicalOffsetX = 20;
        m.PhysicalOffsetY = 20;
        m.HorzRes = m.PhysicalWidth - 40;
        m.VertRes = m.PhysicalHeight - 40;
        m.PixelsPerInchX = m.PixelsPerInchY = 100;
        return true;
    }
    bool WithPaperDevice(const QString &, int paperId,
                         const std::function<void(QPagedPaintDevice &device)> &onDevice) override
    {
        const QString file = QDir(Folder).filePath(QStringLiteral("print_%1.pdf").arg(Files.size() + 1));
        Files << file;
        PaperIds << paperId;
        QPdfWriter writer(file);
        writer.setResolution(100);
        writer.setPageSize(QPageSize(paperId == 9 ? QPageSize::A4 : QPageSize::A5));
        onDevice(writer);
        return true;
    }
    TPrinterDetails Details(const QString &printer) override
    {
        TPrinterDetails d;
        if (printer != QLatin1String("Laser"))
            return d;
        d.Opened = true;
        d.Status = 1u << 0 | 1u << 4; // paused, paper out
        d.Driver = QStringLiteral("LX 100");
        d.Port = QStringLiteral("usb://1");
        d.Comment = QStringLiteral("Front desk");
        return d;
    }
};

// The pages of a PDF file as pdfinfo counts them (-1 without the tool).
int PdfPages(const QString &file)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (tool.isEmpty())
        return -1;
    QProcess p;
    p.start(tool, {file});
    if (!p.waitForFinished(30000))
        return -2;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return 0;
}

// A sheet of Rows rows, a page break before row Break (0: none).
std::unique_ptr<TF1BookNew> Book(int Rows, int Break = 0)
{
    auto book = std::make_unique<TF1BookNew>();
    book->SetSheetName(1, QStringLiteral("Feuille"));
    for (int r = 1; r <= Rows; ++r)
        book->SetEntry(r, 1, QStringLiteral("Ligne %1").arg(r));
    if (Break > 0)
        book->AddRowPageBreak(Break);
    return book;
}

class PrintDialogs : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    PdfPrinters *printers = nullptr;
    QStringList shown;
    TReportPageInfo a4, a5;

    void SetUp() override
    {
        auto s = std::make_unique<PdfPrinters>();
        s->Folder = dir.path();
        printers = s.get();
        SetPrinterSource(std::move(s));
        TOrvAppComponentFactory::SetShowMessageHook([this](const QString &m, TMsgDlgType) { shown << m; });
        for (TReportPageInfo *p : {&a4, &a5}) {
            p->SetPrinterName(QStringLiteral("Laser"));
            p->SetTopMargin(1);
            p->SetBottomMargin(1);
        }
        a4.SetPageFormatType(QStringLiteral("A4"));
        a5.SetPageFormatType(QStringLiteral("A5"));
    }
    void TearDown() override
    {
        PrintDialogRunner() = nullptr;
        FreePrintConfirmationWindow();
        TOrvAppComponentFactory::SetShowMessageHook(nullptr);
        SetPrinterSource(nullptr);
    }
    static bool visible(QWidget *W) { return !W->isHidden(); }
};

} // namespace test_printdialogs_cpp

using namespace test_printdialogs_cpp;

TEST_F(PrintDialogs, PrinterGroupForSharedAndDifferentPapers)
{
    const auto one = Book(5), two = Book(5);
    struct Case {
        const char *name;
        bool differ;
        const char *printer; // of the first page setup
        const char *chosen;  // selected in the combo
    } cases[] = {{"shared", false, "Plain", "Plain"}, {"not installed", false, "Gone", "Laser"},
                 {"different papers", true, "Laser", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TReportPageInfo first;
        first.Assign(a4);
        first.SetPrinterName(QLatin1String(c.printer));
        TReportList list;
        list.Add(one.get(), first, QStringLiteral("R1"), QStringLiteral("Report 1"), TPrintSettings());
        list.Add(one.get(), a5, QStringLiteral("again"), QStringLiteral("again"), TPrintSettings());
        list.Add(two.get(), c.differ ? a5 : first, QStringLiteral("R2"), QStringLiteral("Report 2"), TPrintSettings());
        ASSERT_EQ(list.Count(), 2);
        EXPECT_TRUE(list.Contains(two.get()));
        EXPECT_EQ(list.Name(1), QStringLiteral("R2"));
        QStringList seen;
        PrintDialogRunner() = [&](QDialog *D) {
            auto *d = static_cast<TfmPrintDialog *>(D);
            EXPECT_EQ(visible(d->lbMultipleReportsMsg), c.differ);
            EXPECT_EQ(visible(d->cbPrinterName), !c.differ);
            EXPECT_EQ(visible(d->chbPrintToFile), !c.differ);
            seen << d->cbPrinterName->currentText() << d->lbStatus->text() << d->lbType->text()
                 << d->lbComment->text();
            return int(QDialog::Rejected);
        };
        EXPECT_FALSE(ExecutePrintDialog(list, true, false));
        if (!c.differ) {
            EXPECT_EQ(seen.value(0), QLatin1String(c.chosen));
        }
    }
    // The default printer's properties.
    TReportList list;
    list.Add(one.get(), a4, QStringLiteral("R1"), QStringLiteral("Report 1"), TPrintSettings());
    PrintDialogRunner() = [](QDialog *D) {
        auto *d = static_cast<TfmPrintDialog *>(D);
        EXPECT_EQ(d->cbPrinterName->count(), 2);
        EXPECT_EQ(d->lbStatus->text(), QStringLiteral("statut: paused paper out"));
        EXPECT_EQ(d->lbType->text(), QStringLiteral("type: LX 100"));
        EXPECT_EQ(d->lbPort->text(), QStringLiteral("port: usb://1"));
        EXPECT_EQ(d->lbComment->text(), QStringLiteral("commentaires: Front desk"));
        // A printer that tells nothing leaves the properties empty.
        d->cbPrinterName->setCurrentIndex(1);
        EXPECT_TRUE(d->lbStatus->text().isEmpty());
        EXPECT_EQ(d->PageInfo().PrinterName(), QStringLiteral("Plain"));
        return int(QDialog::Rejected);
    };
    ExecutePrintDialog(list, true, false);
}

TEST_F(PrintDialogs, PageRangeCheckKeepsTheDialogOpen)
{
    const auto book = Book(60, 31);
    TReportList list;
    list.Add(book.get(), a4, QStringLiteral("R"), QStringLiteral("Report"), TPrintSettings());
    TfmPrintDialog d;
    d.SetReportList(&list);
    d.PageInfo().Assign(a4);
    d.FillControls();
    struct Case {
        const char *from, *to;
        bool closes;
        const char *message;
    } cases[] = {{"5", "2", false, "Numéros des pages sont incorrects"},
                 {"x", "2", false, "'x' is not a valid integer value"},
                 {"2", "2", true, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        shown.clear();
        printers->Files.clear();
        d.setResult(-1);
        d.rbtnCustom->setChecked(true);
        EXPECT_TRUE(d.edStartN->isEnabled());
        d.edStartN->setText(QLatin1String(c.from));
        d.edEndN->setText(QLatin1String(c.to));
        d.btnOK->click();
        EXPECT_EQ(d.result() == QDialog::Accepted, c.closes);
        EXPECT_EQ(shown.value(0), QString::fromUtf8(c.message));
        // The texts stay as typed.
        EXPECT_EQ(d.edStartN->text(), QLatin1String(c.from));
        EXPECT_EQ(printers->Files.size(), c.closes ? 1 : 0);
    }
    if (PdfPages(printers->Files.value(0)) >= 0) {
        EXPECT_EQ(PdfPages(printers->Files.value(0)), 1);
    }
    d.rbtnAll->setChecked(true);
    EXPECT_FALSE(d.edStartN->isEnabled());
}

TEST_F(PrintDialogs, TwoWorkbooksPrintToPdfWithTheirPages)
{
    const auto longer = Book(60, 31), shorter = Book(4);
    TReportList list;
    TPrintSettings two;
    two.Copies = 2;
    two.Collate = true;
    list.Add(longer.get(), a4, QStringLiteral("R1"), QStringLiteral("Long"), two);
    list.Add(shorter.get(), a4, QStringLiteral("R2"), QStringLiteral("Short"), TPrintSettings());

    // Silent: the first entry's settings (two copies) for both.
    ASSERT_TRUE(ExecutePrintDialog(list, false, false));
    ASSERT_EQ(printers->Files.size(), 2);
    if (PdfPages(printers->Files[0]) < 0)
        GTEST_SKIP() << "poppler-utils missing";
    EXPECT_EQ(PdfPages(printers->Files[0]), 4);
    EXPECT_EQ(PdfPages(printers->Files[1]), 2);

    // Through the dialog: the paper chosen goes to both workbooks.
    printers->Files.clear();
    printers->PaperIds.clear();
    PrintDialogRunner() = [](QDialog *D) {
        auto *d = static_cast<TfmPrintDialog *>(D);
        EXPECT_EQ(d->sedCopies->value(), 2);
        d->cbPaper->setCurrentIndex(d->cbPaper->findText(QStringLiteral("A5")));
        d->sedCopies->setValue(1);
        d->btnOK->click();
        return d->result();
    };
    ASSERT_TRUE(ExecutePrintDialog(list, true, false));
    EXPECT_EQ(printers->PaperIds, (QList<int>{11, 11}));
    EXPECT_EQ(list.PageInfo(1).PageFormatType(), QStringLiteral("A5"));
    EXPECT_GE(PdfPages(printers->Files.value(0)), 2);
    EXPECT_EQ(PdfPages(printers->Files.value(1)), 1);
}

TEST_F(PrintDialogs, PreviewShowsTheWorkbooksPages)
{
    const auto longer = Book(60, 31), shorter = Book(4);
    TReportList list;
    list.Add(longer.get(), a4, QStringLiteral("R1"), QStringLiteral("Long"), TPrintSettings());
    list.Add(shorter.get(), a4, QStringLiteral("R2"), QStringLiteral("Short"), TPrintSettings());
    QStringList captions;
    PrintDialogRunner() = [&](QDialog *D) {
        if (auto *d = qobject_cast<TfmPrintDialog *>(D)) {
            d->btnPreview->click();
            return d->result();
        }
        auto *w = D->findChild<TfmPreview *>();
        EXPECT_NE(w, nullptr);
        if (!w)
            return int(QDialog::Rejected);
        captions << D->windowTitle();
        EXPECT_FALSE(w->tbPrevios->isEnabled());
        EXPECT_TRUE(w->tbNext->isEnabled());
        w->tbNext->trigger();
        w->tbNext->trigger();
        captions << D->windowTitle();
        EXPECT_TRUE(w->tbPrevios->isEnabled());
        EXPECT_FALSE(w->tbNext->isEnabled());
        w->tbClose->trigger();
        return D->result();
    };
    ASSERT_TRUE(ExecutePrintDialog(list, true, false));
    ASSERT_EQ(captions.size(), 2);
    EXPECT_TRUE(captions[0].startsWith(QStringLiteral("Présentation préalable - Long [")));
    EXPECT_TRUE(captions[1].startsWith(QStringLiteral("Présentation préalable - Short [")));
    EXPECT_TRUE(printers->Files.isEmpty());

    // Settings only: no preview and nothing printed.
    PrintDialogRunner() = [](QDialog *D) {
        auto *d = static_cast<TfmPrintDialog *>(D);
        EXPECT_FALSE(d->btnPreview->isEnabled());
        d->sedCopies->setValue(5);
        d->btnOK->click();
        return d->result();
    };
    ASSERT_TRUE(ExecutePrintDialog(list, true, true));
    EXPECT_EQ(list.PrintSettings(0).Copies, 5);
    EXPECT_TRUE(printers->Files.isEmpty());
}

TEST_F(PrintDialogs, PrintQuestionAnswers)
{
    struct Case {
        const char *name;
        int answer; // 0 Non, 1 Oui, 2 set-up then Oui
        int copies;
    } cases[] = {{"Non", 0, 1}, {"Oui", 1, 1}, {"Configurer", 2, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TReportPageInfo page;
        page.Assign(a4);
        TPrintSettings settings;
        QString message;
        PrintDialogRunner() = [&](QDialog *D) {
            if (auto *d = qobject_cast<TfmPrintDialog *>(D)) {
                d->sedCopies->setValue(3);
                d->cbPrinterName->setCurrentIndex(1);
                d->btnOK->click();
                return d->result();
            }
            auto *q = static_cast<TfSetup *>(D);
            message = q->lMsg->text();
            EXPECT_GE(q->width(), q->MinimumWidth());
            if (c.answer == 2)
                q->bSetup->click();
            return c.answer ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        EXPECT_EQ(ShowPrintConfirmation(page, settings, QStringLiteral("Facture 100%s")), c.answer != 0);
        // The name is no format.
        EXPECT_EQ(message, QStringLiteral("Voulez-vous imprimer le (les) document(s) ?"));
        EXPECT_EQ(settings.Copies, c.copies);
        EXPECT_EQ(page.PrinterName(), c.answer == 2 ? QStringLiteral("Plain") : QStringLiteral("Laser"));
    }
    // One window serves every question.
    TfSetup *first = PrintConfirmationWindow();
    TReportPageInfo page;
    TPrintSettings settings;
    ShowPrintConfirmation(page, settings, QString());
    EXPECT_EQ(PrintConfirmationWindow(), first);
}

namespace test_printdialogs_cpp {

// Reports run through the report server into the workbook window, with
// the statistic library's services registered.
class PrintChain : public PrintDialogs
{
protected:
    QString savedSettings;
    std::unique_ptr<TReportServer> server;
    TClientDataSet data;

    void SetUp() override
    {
        PrintDialogs::SetUp();
        savedSettings = GetUserSettingsPath();
        SetUserSettingsPath(dir.path() + QLatin1Char('/'));
        TF1BookNew book;
        book.SetSheetName(1, QStringLiteral("RPT"));
        book.SetEntry(1, 1, QStringLiteral("T"));
        book.SetEntry(1, 2, QStringLiteral("Tarifs"));
        book.SetEntry(2, 1, QStringLiteral("D!DS"));
        book.SetEntry(2, 2, QStringLiteral("[DS.NAME]"));
        book.SetEntry(3, 1, QStringLiteral("End"));
        book.Write(QDir(dir.path()).filePath(QStringLiteral("rpt.vts")), F1FileBookVts);
        RegisterStatServices();
        RegisterF1WorkbookHost();
        server = std::make_unique<TReportServer>();
        server->SetTemplateDir(dir.path() + QLatin1Char('/'));
        server->PageSetupProvider = [this] { return &a4; };
        data.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        data.CreateDataSet();
        for (const char *name : {"Consultation", "Radiographie", "Bilan"})
            data.AppendRecord({QString::fromUtf8(name)});
    }
    void TearDown() override
    {
        if (TfF1Processor *w = F1Processor())
            delete w;
        server.reset();
        SetReportWorkbookHostFactory(nullptr);
        UnregisterStatServices();
        SetUserSettingsPath(savedSettings);
        PrintDialogs::TearDown();
    }
    std::unique_ptr<TReportProcessor> processor(const QString &Caption)
    {
        auto p = std::make_unique<TReportProcessor>();
        p->SetReportName(QStringLiteral("RPT"));
        p->AddReportName(QStringLiteral("RPT"), QStringLiteral("rpt.vts"));
        p->Caption = Caption;
        p->OnRunReport = [this](TReportProcessor *r, TReportGroup *) {
            data.First();
            r->ProcessBand(QStringLiteral("T"));
            r->ProcessBand(QStringLiteral("D"));
        };
        p->AddDataSet(&data, QStringLiteral("DS"));
        p->SetServer(server.get());
        return p;
    }
};

} // namespace test_printdialogs_cpp

TEST_F(PrintChain, SelectedTabsReachThePrintDialog)
{
    int copies = 1;
    auto first = processor(QStringLiteral("Premier")), second = processor(QStringLiteral("Second"));
    ASSERT_TRUE(first->Run(copies, taPreview));
    ASSERT_TRUE(second->Run(copies, taPreview));
    TfF1Processor *w = F1Processor();
    ASSERT_NE(w, nullptr);
    server->ShowResult();
    ASSERT_EQ(w->Tabs()->count(), 2);
    QTest::mouseClick(w->Tabs(), Qt::LeftButton, Qt::NoModifier, w->Tabs()->tabRect(0).center());
    QTest::mouseClick(w->Tabs(), Qt::LeftButton, Qt::ControlModifier, w->Tabs()->tabRect(1).center());
    int asked = 0;
    PrintDialogRunner() = [&](QDialog *D) {
        auto *d = qobject_cast<TfmPrintDialog *>(D);
        EXPECT_NE(d, nullptr);
        if (!d)
            return int(QDialog::Rejected);
        ++asked;
        // Both sheets share the server's page setup.
        EXPECT_FALSE(d->lbMultipleReportsMsg->isVisible());
        EXPECT_EQ(d->cbPrinterName->currentText(), QStringLiteral("Laser"));
        d->btnOK->click();
        return d->result();
    };
    w->PrintSelectedTabs();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(printers->Files.size(), 2);
    if (PdfPages(printers->Files[0]) >= 0) {
        EXPECT_EQ(PdfPages(printers->Files[0]), 1);
        EXPECT_EQ(PdfPages(printers->Files[1]), 1);
    }
}

TEST_F(PrintChain, RunOfSeveralReportsAsksThePrintQuestion)
{
    struct Case {
        const char *name;
        bool yes;
        int files;
    } cases[] = {{"Non", false, 0}, {"Oui with two copies", true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        printers->Files.clear();
        QStringList asked;
        PrintDialogRunner() = [&](QDialog *D) {
            if (auto *d = qobject_cast<TfmPrintDialog *>(D)) {
                asked << QStringLiteral("settings");
                d->sedCopies->setValue(2);
                d->btnOK->click();
                return d->result();
            }
            auto *q = static_cast<TfSetup *>(D);
            asked << q->windowTitle();
            q->bSetup->click();
            return c.yes ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        int copies = 1;
        auto p = processor(QStringLiteral("Tarifs"));
        p->SetParam(QStringLiteral("REPORTS_COUNT"), 2);
        p->Run(copies, taPrint);
        EXPECT_EQ(asked, (QStringList{"Impression", "settings"}));
        ASSERT_EQ(printers->Files.size(), c.files);
        if (c.files && PdfPages(printers->Files[0]) >= 0) {
            EXPECT_EQ(PdfPages(printers->Files[0]), 2); // the copies answered
        }
        server->PrepareRun();
    }
}
