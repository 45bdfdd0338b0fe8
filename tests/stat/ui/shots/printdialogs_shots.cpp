// Screenshots of the report viewer's set-up dialogs and of the print
// dialogs, for a look by eye on a display (for example under xvfb-run):
//   printdialogs_shots <folder>
// writes print_linkvts.png (the templates of an item, its second template
// the default), print_groupprint.png (a group with a template step and a
// linked report), print_pageprops.png, print_dialog.png (two workbooks on
// one paper), print_dialog_papers.png (two papers: the warning only),
// print_setup.png (the print question) and print_preview.png (the preview
// of a two-page workbook on its second page), and prints what each shows.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/ui/preview/fmpreview.h"
#include "orv_lib/stat/ui/print/printdialogs.h"
#include "orv_lib/stat/ui/viewer/groupprint.h"
#include "orv_lib/stat/ui/viewer/linkvts.h"
#include "orv_lib/stat/ui/viewer/reppageprops.h"
#include "orv_lib/stat/ui/viewer/statviewer.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QToolButton>

namespace printdialogs_shots_cpp {

class TTwoPrinters : public IPrinterSource
{
public:
    QStringList PrinterNames() override { return {QStringLiteral("Laser"), QStringLiteral("Accueil")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Laser"); }
    TPrinterPapers Papers(const QString &) override
    {
        TPrinterPapers out;
        out.Opened = true;
        out.Rotation = 90;
        out.CurrentPaperId = 9;
        out.Papers = {{9, QStringLiteral("A4")}, {11, QStringLiteral("A5")}};
        return out;
    }
    bool MeasurePaper(const QString &, int id, TPaperMetrics &m) override
    {
        m.PhysicalWidth = id == 9 ? 827 : 583;
        m.PhysicalHeight = id == 9 ? 1169 : 827;
        m.PhysicalOffsetX = m.PhysicalOffsetY = 20;
        m.HorzRes = m.PhysicalWidth - 40;
        m.VertRes = m.PhysicalHeight - 40;
        m.PixelsPerInchX = m.PixelsPerInchY = 100;
        return true;
    }
    bool WithPaperDevice(const QString &, int, const std::function<void(QPagedPaintDevice &)> &) override
    {
        return false;
    }
    TPrinterDetails Details(const QString &printer) override
    {
        TPrinterDetails d;
        d.Opened = true;
        d.Driver = printer == QLatin1String("Laser") ? QStringLiteral("LX 100") : QStringLiteral("Generic");
        d.Port = QStringLiteral("usb://1");
        d.Comment = QStringLiteral("Secrétariat");
        return d;
    }
};

void shoot(shotsupport::TShotProgram &p, QWidget &w, const QString &name, const QString &what)
{
    w.move(20, 20);
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    QApplication::processEvents();
    const QString file = p.File(QStringLiteral("print_%1.png").arg(name));
    shotsupport::GrabFrame(&w, file);
    p.Out << file << ": " << what << "\n";
    p.Out.flush();
    w.hide();
}

std::unique_ptr<TF1BookNew> book(int rows, int pageBreak)
{
    auto b = std::make_unique<TF1BookNew>();
    b->SetSheetName(1, QStringLiteral("Consultations"));
    for (int r = 1; r <= rows; ++r) {
        b->SetEntry(r, 1, QStringLiteral("Patient %1").arg(r));
        b->SetEntry(r, 2, QStringLiteral("%1,00").arg(r * 15));
    }
    if (pageBreak > 0)
        b->AddRowPageBreak(pageBreak);
    return b;
}

} // namespace printdialogs_shots_cpp

int main(int argc, char **argv)
{
    using namespace printdialogs_shots_cpp;
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::ProgramFolder);
    SetPrinterSource(std::make_unique<TTwoPrinters>());

    TReportServer server;
    server.SetTemplateDir(program.FormsRoot() + QStringLiteral("templates"));
    TStatReportViewer viewer;
    viewer.Ident = QStringLiteral("Patients");
    viewer.SetServer(&server);
    TReportItem *invoice = viewer.ReportItems().Add();
    invoice->SetDisplayName(QString::fromUtf8("Счёт"));
    invoice->DesignTemplate = QStringLiteral("schet.vts");
    TReportTemplate *detail = invoice->AddTemplate();
    detail->FileName = QStringLiteral("detail.vts");
    detail->MenuCaption = QString::fromUtf8("Счёт подробный");
    detail->DefaultLandscape = true;
    TReportTemplate *hidden = invoice->AddTemplate();
    hidden->FileName = QStringLiteral("old.vts");
    hidden->MenuCaption = QString::fromUtf8("Старый счёт");
    hidden->Visible = false;
    invoice->SetVTSFileName(QStringLiteral("detail.vts"));
    viewer.ReportItems().Add()->SetDisplayName(QString::fromUtf8("Квитанция"));
    TPrintGroup *group = viewer.Settings().AddGroup();
    group->GroupName = QString::fromUtf8("Вечерний комплект");
    TPrintGroupItem *step = group->Add(0);
    step->ReportItemName = QString::fromUtf8("Счёт");
    step->TemplateFileName = QStringLiteral("detail.vts");
    step->NeedPrint = true;
    step->Copies = 2;
    auto *linked = static_cast<TStatPrintGroupItem *>(group->Add(1));
    linked->ReportItemName = QString::fromUtf8("Пациенты по городам");
    linked->ReportDescription = QString::fromUtf8("Пациенты по городам;S;towns.rep");
    linked->NeedSave = true;
    viewer.Settings().AddGroup()->GroupName = QStringLiteral("1");
    viewer.ReportEntries = {QString::fromUtf8("Пациенты по городам;S;towns.rep")};

    {
        TfmLinkVTS d(nullptr, &viewer);
        d.SetCurrentRow(1);
        shoot(program, d, QStringLiteral("linkvts"),
              QStringLiteral("items %1, rows %2, delete %3").arg(d.lbReports->count()).arg(d.CDS->RecordCount())
                  .arg(d.tbDeleteMaket->isEnabled()));
    }
    {
        TfmGroupPrint d(nullptr, &viewer);
        d.lbReports->setCurrentRow(0);
        shoot(program, d, QStringLiteral("groupprint"),
              QStringLiteral("groups %1, steps %2").arg(d.lbGroups->count()).arg(d.lbReports->count()));
    }
    {
        TReportPageInfo page;
        page.SetLeftMargin(1.5);
        page.SetRightMargin(1);
        page.SetTopMargin(1);
        page.SetBottomMargin(1.5);
        page.SetFooterOffset(0.5);
        page.SetFootingStyle(fpPageNumbers | fpDate | fpFootText);
        page.SetPageText(QStringLiteral("Page"));
        page.SetFooterText(QStringLiteral("Clinique du Parc"));
        page.SetPageFormatType(QStringLiteral("A4"));
        TfmBatchRepPageProps d;
        d.Init(page);
        shoot(program, d, QStringLiteral("pageprops"), QStringLiteral("font %1").arg(d.lFooterFont->text()));
    }
    const auto first = book(70, 36), second = book(10, 0);
    TReportPageInfo a4, a5;
    a4.SetPrinterName(QStringLiteral("Laser"));
    a4.SetPageFormatType(QStringLiteral("A4"));
    a4.SetTopMargin(1);
    a4.SetBottomMargin(1);
    a4.SetLeftMargin(1);
    a5.Assign(a4);
    a5.SetPageFormatType(QStringLiteral("A5"));
    for (bool differ : {false, true}) {
        TReportList list;
        TPrintSettings settings;
        settings.Copies = 2;
        list.Add(first.get(), a4, QStringLiteral("R1"), QString::fromUtf8("Consultations"), settings);
        list.Add(second.get(), differ ? a5 : a4, QStringLiteral("R2"), QString::fromUtf8("Tarifs"), settings);
        TfmPrintDialog d;
        d.SetReportList(&list);
        d.PageInfo().Assign(a4);
        d.Settings().Assign(settings);
        d.FillControls();
        shoot(program, d, differ ? QStringLiteral("dialog_papers") : QStringLiteral("dialog"),
              QStringLiteral("printer %1, status '%2', warning %3")
                  .arg(d.cbPrinterName->currentText(), d.lbStatus->text())
                  .arg(!d.lbMultipleReportsMsg->isHidden()));
    }
    {
        TfSetup d;
        d.Prepare(QStringLiteral("Consultations"));
        shoot(program, d, QStringLiteral("setup"), d.lMsg->text());
    }
    {
        TorvPreview preview;
        auto part = std::make_unique<TF1PreviewPart>(a4, first.get());
        part->Title = QStringLiteral("Consultations");
        preview.AddPart(std::move(part));
        TfmPreview w;
        w.resize(520, 640);
        w.SetPreview(&preview);
        w.ShowPage(2);
        shoot(program, w, QStringLiteral("preview"),
              QStringLiteral("pages %1, caption '%2', previous %3, next %4")
                  .arg(preview.GetPageCount())
                  .arg(w.windowTitle())
                  .arg(w.tbPrevios->isEnabled())
                  .arg(w.tbNext->isEnabled()));
        w.SetPreview(nullptr);
    }
    SetPrinterSource(nullptr);
    return 0;
}
