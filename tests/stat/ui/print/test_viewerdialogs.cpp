// The report viewer's set-up dialogs on a viewer with one item: template
// rows added, refused, deleted and made default (template 0 protected),
// apply and cancel; group names after a gap, renames, steps of linked
// reports; and the page setup dialog's margin check, footer and close.
#include "orv_lib/stat/ui/viewer/groupprint.h"
#include "orv_lib/stat/ui/viewer/linkvts.h"
#include "orv_lib/stat/ui/viewer/reppageprops.h"
#include "orv_lib/stat/ui/viewer/statviewer.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/proto/ui/documents/reportlinks.h"
#include "orv_lib/rgen_lib/ui/dialogs/printersetup.h"

#include "tests/support/qt_printers.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_viewerdialogs_cpp {

// One printer "Laser" with A4, unprintable margins of 10 pixels left and
// right, 12 top and 16 bottom at 100 dpi (0.26, 0.31 and 0.41 cm rounded up).
class MarginPrinter : public IPrinterSource
{
public:
    QStringList PrinterNames() override { return {QStringLiteral("Laser")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Laser"); }
    TPrinterPapers Papers(const QString &) override
    {
        TPrinterPapers p;
        p.Opened = true;
        p.CurrentPaperId = 9;
        p.Rotation = 90;
        p.Papers = {{9, QStringLiteral("A4")}};
        return p;
    }
    bool MeasurePaper(const QString &, int, TPaperMetrics &m) override
    {
        m.PhysicalWidth = 827;
        m.PhysicalHeight = 1169;
        m.PhysicalOffsetX = 10;
        m.PhysicalOffsetY = 12;
        m.HorzRes = 827 - 20;
        m.VertRes = 1169 - 12 - 16;
        m.PixelsPerInchX = m.PixelsPerInchY = 100;
        return true;
    }
    bool WithPaperDevice(const QString &, int, const std::function<void(QPagedPaintDevice &)> &) override
    {
        return false;
    }
};

class ViewerDialogs : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString root;
    TReportServer server;
    std::shared_ptr<test_support::RecordingDialog> dialogs = std::make_shared<test_support::RecordingDialog>();
    QStringList shown;
    std::unique_ptr<TStatReportViewer> viewer;
    TReportItem *invoice = nullptr;

    void SetUp() override
    {
        root = dir.path() + QLatin1Char('/');
        QDir().mkpath(root + QStringLiteral("apps"));
        QDir().mkpath(root + QStringLiteral("templates"));
        QDir().mkpath(root + QStringLiteral("profile"));
        SetProgramFileName(root + QStringLiteral("apps/Clinic.exe"));
        SetSettingsFileName(root + QStringLiteral("settings/Clinic.ini"));
        KrnEnv().UserProfilePath = root + QStringLiteral("profile/");
        FinalizeReportLinks();
        FreeIniFileCash();
        server.SetTemplateDir(root + QStringLiteral("templates"));
        SetPrinterSource(std::make_unique<MarginPrinter>());
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        TOrvAppComponentFactory::SetShowMessageHook([this](const QString &m, TMsgDlgType) { shown << m; });
        viewer = std::make_unique<TStatReportViewer>();
        viewer->Ident = QStringLiteral("TfPatients");
        viewer->SetServer(&server);
        invoice = viewer->ReportItems().Add();
        invoice->SetDisplayName(QStringLiteral("Invoice"));
        invoice->DesignTemplate = QStringLiteral("invoice.vts");
        TReportTemplate *t = invoice->AddTemplate();
        t->FileName = QStringLiteral("short.vts");
        t->MenuCaption = QStringLiteral("Short invoice");
        invoice->SetVTSFileName(QStringLiteral("short.vts"));
    }
    void TearDown() override
    {
        TemplateFileChooser() = nullptr;
        PageDialogRunner() = nullptr;
        TfmBatchRepPageProps::FontChooser() = nullptr;
        viewer.reset();
        TOrvAppComponentFactory::SetShowMessageHook(nullptr);
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        SetPrinterSource(nullptr);
        FinalizeReportLinks();
        FreeIniFileCash();
        SetProgramFileName(QString());
        SetSettingsFileName(QString());
        KrnEnv().UserProfilePath.clear();
    }
    // The file the template chooser gives.
    void choose(const QString &File)
    {
        TemplateFileChooser() = [File](const QString &, const QString &, const QString &, QString &Out) {
            Out = File;
            return true;
        };
    }
    // The grid rows as "*file|label|orientation|visible".
    static QStringList rows(TfmLinkVTS &D)
    {
        QStringList out;
        TOrvClientDataSet *c = D.CDS;
        const int at = c->RecNo();
        for (c->First(); !c->Eof(); c->Next())
            out << (c->FieldByName(QStringLiteral("IsDefault"))->AsBoolean() ? QStringLiteral("*") : QString()) +
                       c->FieldByName(QStringLiteral("File"))->AsString() + QLatin1Char('|') +
                       c->FieldByName(QStringLiteral("Label"))->AsString() + QLatin1Char('|') +
                       c->FieldByName(QStringLiteral("Orientation"))->DisplayText() + QLatin1Char('|') +
                       (c->FieldByName(QStringLiteral("Visible"))->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0"));
        if (at > 0)
            c->SetRecNo(at);
        return out;
    }
};

} // namespace test_viewerdialogs_cpp

using namespace test_viewerdialogs_cpp;

TEST_F(ViewerDialogs, TemplateRowsAddDeleteDefaultAndTemplateZeroProtected)
{
    TfmLinkVTS d(nullptr, viewer.get());
    EXPECT_EQ(d.lbReports->count(), 1);
    EXPECT_EQ(rows(d), (QStringList{"||Portrait|1", "*short.vts|Short invoice|Portrait|1"}));
    EXPECT_FALSE(d.btnApply->isEnabled());
    // Row 0: no delete, no caption of its own.
    d.SetCurrentRow(0);
    EXPECT_FALSE(d.tbDeleteMaket->isEnabled());
    d.CDS->Edit();
    d.CDS->FieldByName(QStringLiteral("Label"))->SetAsString(QStringLiteral("Renamed"));
    d.CDS->Post();
    EXPECT_TRUE(d.CurrentItem()->Template(0)->MenuCaption.isEmpty());

    struct Case {
        const char *file;
        const char *error; // empty: added
    };
    const Case cases[] = {
        {"templates/wide.vts", ""},
        {"elsewhere/other.vts", "Maquette doit être dans le répertoire %1"},
        {"templates/SHORT.vts", "Fichier de maquette SHORT.vts est déjà utilisé par le rapport Invoice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        choose(root + QLatin1String(c.file));
        const QString expected = QString::fromUtf8(c.error).replace(QStringLiteral("%1"), server.TemplateDir());
        try {
            d.AddTemplate();
            EXPECT_TRUE(expected.isEmpty());
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), expected);
        }
    }
    EXPECT_EQ(rows(d), (QStringList{"||Portrait|1", "*short.vts|Short invoice|Portrait|1", "wide.vts|wide|Portrait|1"}));
    EXPECT_TRUE(d.btnApply->isEnabled());

    // The orientation and caption of a user row are edited in the grid.
    d.SetCurrentRow(2);
    d.CDS->Edit();
    d.CDS->FieldByName(QStringLiteral("Orientation"))->SetText(QStringLiteral("Paysage"));
    d.CDS->FieldByName(QStringLiteral("Label"))->SetAsString(QStringLiteral("Wide invoice"));
    d.CDS->Post();
    EXPECT_TRUE(d.CurrentItem()->Template(2)->DefaultLandscape);
    EXPECT_EQ(d.CurrentItem()->Template(2)->MenuCaption, QStringLiteral("Wide invoice"));

    // The default row cannot be deleted; a click on it clears the default,
    // a click on another row makes that one the default.
    d.SetCurrentRow(1);
    d.DeleteTemplate();
    EXPECT_EQ(dialogs->messages, QStringList{"La maquette ne peut pas etre supprimee au moment d'utilisation"});
    EXPECT_EQ(d.CurrentItem()->TemplateCount(), 3);
    d.ToggleDefault();
    EXPECT_TRUE(d.CurrentItem()->VTSFileName().isEmpty());
    EXPECT_EQ(d.CurrentRow(), 1);
    d.SetCurrentRow(2);
    d.ToggleDefault();
    d.ToggleVisible();
    EXPECT_EQ(rows(d), (QStringList{"||Portrait|1", "short.vts|Short invoice|Portrait|1",
                                    "*wide.vts|Wide invoice|Paysage|0"}));
    d.SetCurrentRow(1);
    d.DeleteTemplate();
    EXPECT_EQ(rows(d), (QStringList{"||Portrait|1", "*wide.vts|Wide invoice|Paysage|0"}));

    // Nothing reached the viewer before apply; apply copies back and saves.
    EXPECT_EQ(invoice->TemplateCount(), 2);
    EXPECT_EQ(invoice->Template(1)->FileName, QStringLiteral("short.vts"));
    d.Apply();
    EXPECT_FALSE(d.btnApply->isEnabled());
    ASSERT_EQ(invoice->TemplateCount(), 2);
    EXPECT_EQ(invoice->Template(1)->FileName, QStringLiteral("wide.vts"));
    EXPECT_EQ(invoice->VTSFileName(), QStringLiteral("wide.vts"));
    FreeIniFileCash();
    TIniFileFake shared(root + QStringLiteral("settings/LinkVTS.ini"));
    EXPECT_EQ(shared.ReadString(QStringLiteral("TfPatients_Invoice_1"), QStringLiteral("AFileName"), QString()),
              QStringLiteral("wide.vts"));
}

TEST_F(ViewerDialogs, TemplateCancelAndPageSettingsOfARow)
{
    {
        TfmLinkVTS d(nullptr, viewer.get());
        d.SetCurrentRow(1);
        d.ToggleVisible();
        d.btnCancel->click();
    }
    EXPECT_TRUE(invoice->Template(1)->Visible);

    // The page settings of a row: OK takes them (the margins below the
    // printable area kept), the orientation follows.
    dialogs->yes = false;
    PageDialogRunner() = [](QDialog *D) {
        auto *p = static_cast<TfmBatchRepPageProps *>(D);
        p->PrinterSetup->rbtnLanscape->setChecked(true);
        p->LMrgEdt->setText(QStringLiteral("2"));
        p->done(QDialog::Accepted);
        return p->result();
    };
    TfmLinkVTS d(nullptr, viewer.get());
    d.SetCurrentRow(1);
    d.CustomizeTemplate();
    EXPECT_EQ(rows(d).value(1), QStringLiteral("*short.vts|Short invoice|Paysage|1"));
    d.btnOK->click();
    EXPECT_TRUE(invoice->Template(1)->DefaultLandscape);
    EXPECT_TRUE(invoice->Template(1)->PageInfo.Landscape());
    EXPECT_DOUBLE_EQ(invoice->Template(1)->PageInfo.LeftMargin(), 2);
}

TEST_F(ViewerDialogs, GroupNamesStepsRenameAndApply)
{
    for (const char *name : {"1", "3"})
        viewer->Settings().AddGroup()->GroupName = QLatin1String(name);
    viewer->ReportEntries = {QStringLiteral("Visits;S;visits.rep"), QStringLiteral("visits;S;second.rep")};
    viewer->BatchEntries = {QStringLiteral("Full card;S;card.bat")};
    TfmGroupPrint d(nullptr, viewer.get());
    QStringList choice;
    for (QAction *a : d.pmSelectReport->actions())
        choice << a->text();
    EXPECT_EQ(choice, (QStringList{"Invoice", "Visits", "visits", "Full card"}));

    d.AddGroup();
    EXPECT_EQ(d.Group(2)->GroupName, QStringLiteral("2"));
    EXPECT_EQ(d.edGroupName->text(), QStringLiteral("2"));
    d.AddGroup();
    EXPECT_EQ(d.Group(3)->GroupName, QStringLiteral("4"));
    // A change of letter case alone is not taken over.
    d.RenameGroup(QStringLiteral("Evening"));
    d.RenameGroup(QStringLiteral("EVENING"));
    EXPECT_EQ(d.Group(3)->GroupName, QStringLiteral("Evening"));
    EXPECT_EQ(d.lbGroups->item(3)->text(), QStringLiteral("Evening"));

    // Without a step the options are off; a template step enables its file.
    EXPECT_FALSE(d.chbNeedPrint->isEnabled());
    d.AddStep(0);
    EXPECT_EQ(d.CurrentStep()->TemplateFileName, QStringLiteral("short.vts"));
    EXPECT_TRUE(d.edVTsName->isEnabled());
    d.chbNeedPrint->setChecked(true);
    d.sedCopies->setValue(3);
    // The second "visits" entry matches the first link entry of that title.
    d.AddStep(2);
    auto *stat = dynamic_cast<TStatPrintGroupItem *>(d.CurrentStep());
    ASSERT_NE(stat, nullptr);
    EXPECT_EQ(stat->ReportDescription, QStringLiteral("Visits;S;visits.rep"));
    EXPECT_FALSE(d.edVTsName->isEnabled());
    EXPECT_TRUE(d.chbNeedSave->isEnabled());
    d.AddStep(3);
    EXPECT_TRUE(d.CurrentStep()->IsBatch());
    d.DeleteStep();
    EXPECT_EQ(d.lbReports->count(), 2);
    EXPECT_EQ(d.lbReports->currentRow(), 1);

    // The template file must lie in the template folder.
    TemplateFileChooser() = [this](const QString &, const QString &, const QString &, QString &Out) {
        Out = root + QStringLiteral("other/x.vts");
        return true;
    };
    d.lbReports->setCurrentRow(0);
    d.btnSelectVTSFile->click();
    EXPECT_EQ(shown.value(0), QStringLiteral("Maquette doit être dans le répertoire ") + server.TemplateDir());
    EXPECT_EQ(d.CurrentStep()->TemplateFileName, QStringLiteral("short.vts"));

    d.lbGroups->setCurrentRow(0);
    d.DeleteGroup();
    EXPECT_EQ(d.lbGroups->currentRow(), 0);
    EXPECT_EQ(d.GroupCount(), 3);
    EXPECT_EQ(viewer->Groups().size(), 2u);
    d.btnOK->click();
    ASSERT_EQ(viewer->Groups().size(), 3u);
    EXPECT_EQ(viewer->Groups()[0]->GroupName, QStringLiteral("3"));
    TPrintGroup *evening = viewer->Groups()[2].get();
    EXPECT_EQ(evening->GroupName, QStringLiteral("Evening"));
    ASSERT_EQ(evening->Count(), 2);
    EXPECT_TRUE(evening->Item(0)->NeedPrint);
    EXPECT_EQ(evening->Item(0)->Copies, 3);
    EXPECT_EQ(evening->Item(1)->ItemType(), 1);
    FreeIniFileCash();
    TIniFileFake shared(root + QStringLiteral("settings/LinkVTS.ini"));
    EXPECT_EQ(shared.ReadString(QStringLiteral("TfPatients"), QStringLiteral("GroupCount"), QString()), "3");
}

TEST_F(ViewerDialogs, PageSetupMarginCheckFooterAndClose)
{
    TReportPageInfo start;
    start.SetLeftMargin(1);
    start.SetFootingStyle(fpPageNumbers | fpDate);
    start.SetPageText(QStringLiteral("Page"));
    start.SetFooterText(QStringLiteral("hidden"));
    TfmBatchRepPageProps d;
    d.Init(start);
    EXPECT_TRUE(d.FootPageNoBox->isChecked());
    EXPECT_TRUE(d.FootDateBox->isChecked());
    EXPECT_EQ(d.PageTextEdt->text(), QStringLiteral("Page"));
    // Bit 3 is off: the footer text is not loaded.
    EXPECT_TRUE(d.FootTextEdt->text().isEmpty());

    // Margins below the printable area: Yes raises them and keeps the
    // dialog open; No closes with the values entered.
    struct Case {
        bool yes;
        int result;
        const char *left, *top;
    };
    for (const Case &c : {Case{true, -1, "0,26", "0,31"}, Case{false, QDialog::Accepted, "0", "0,1"}}) {
        SCOPED_TRACE(c.yes);
        d.setResult(-1);
        d.LMrgEdt->setText(QStringLiteral("0"));
        d.TMrgEdt->setText(QStringLiteral("0,1"));
        d.BMrgEdt->setText(QStringLiteral("2"));
        dialogs->answers = {c.yes};
        d.done(QDialog::Accepted);
        EXPECT_EQ(d.result(), c.result);
        EXPECT_EQ(d.LMrgEdt->text().replace('.', ','), QLatin1String(c.left));
        EXPECT_EQ(d.TMrgEdt->text().replace('.', ','), QLatin1String(c.top));
        EXPECT_EQ(d.BMrgEdt->text(), QStringLiteral("2"));
    }
    EXPECT_EQ(dialogs->messages.value(0),
              QStringLiteral("Une ou plusieurs marges ne se retrouvent pas en zone d'impression. Pour élargir les "
                             "marges appuyez \"Oui\"."));
    EXPECT_EQ(dialogs->requests.value(0).Caption, QStringLiteral("Attention"));
    EXPECT_DOUBLE_EQ(d.PageInfo()->TopMargin(), 0.1);

    // Cancel checks the input too: an offset that is no number keeps it open.
    d.setResult(-1);
    d.LMrgEdt->setText(QStringLiteral("1"));
    d.TMrgEdt->setText(QStringLiteral("1"));
    d.edFooter->setText(QStringLiteral("x"));
    d.done(QDialog::Rejected);
    EXPECT_EQ(d.result(), -1);
    EXPECT_EQ(shown, QStringList{"'x' is not a valid floating point value"});

    // Page numbers off: the page text is disabled and reads back empty; a
    // footer text sets bit 3.
    d.edFooter->setText(QStringLiteral("1"));
    d.FootPageNoBox->setChecked(false);
    EXPECT_FALSE(d.PageTextEdt->isEnabled());
    d.FootTextEdt->setText(QStringLiteral("Clinic"));
    TfmBatchRepPageProps::FontChooser() = [](TRptFont &F) {
        F.Name = QStringLiteral("Serif");
        F.Size = 11;
        return true;
    };
    d.btnFooterFont->click();
    EXPECT_EQ(d.lFooterFont->text(), QStringLiteral("Serif 11pt ,"));
    d.done(QDialog::Accepted);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.PageInfo()->PageText().isEmpty());
    EXPECT_EQ(d.PageInfo()->FootingStyle(), fpDate | fpFootText);
    EXPECT_EQ(d.PageInfo()->FooterText(), QStringLiteral("Clinic"));
    EXPECT_EQ(d.PageInfo()->FooterFont().Name, QStringLiteral("Serif"));
    EXPECT_EQ(d.PageInfo()->PageFormatType(), QStringLiteral("A4"));
    // The caller's settings are untouched.
    EXPECT_EQ(start.PageText(), QStringLiteral("Page"));
}
