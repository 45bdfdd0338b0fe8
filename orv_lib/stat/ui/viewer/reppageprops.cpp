#include "orv_lib/stat/ui/viewer/reppageprops.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rgen_lib/printers/printersorv.h"
#include "orv_lib/rgen_lib/ui/dialogs/imagesdesigner.h"
#include "orv_lib/rgen_lib/ui/dialogs/layoutparts.h"
#include "orv_lib/rgen_lib/ui/dialogs/printersetup.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace reppageprops_cpp {

// A margin text for the check: a text that is no number counts as 0.
double margin(QLineEdit *Edit)
{
    try {
        return LayoutStrToFloat(Edit->text());
    } catch (const EConvertError &) {
        return 0;
    }
}

QFont qfont(const TRptFont &F)
{
    QFont f(F.Name);
    f.setPointSize(F.Size > 0 ? F.Size : 8);
    f.setBold(F.Style & fsBold);
    f.setItalic(F.Style & fsItalic);
    f.setUnderline(F.Style & fsUnderline);
    f.setStrikeOut(F.Style & fsStrikeOut);
    return f;
}

bool chooseFont(TRptFont &Font)
{
    if (const auto &chooser = TfmBatchRepPageProps::FontChooser())
        return chooser(Font);
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, qfont(Font), QApplication::activeWindow());
    if (!ok)
        return false;
    Font.Name = f.family();
    Font.Size = f.pointSize();
    Font.Style = (f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) | (f.underline() ? fsUnderline : 0) |
                 (f.strikeOut() ? fsStrikeOut : 0);
    return true;
}

} // namespace reppageprops_cpp

TPageDialogRunner &PageDialogRunner()
{
    static TPageDialogRunner runner;
    return runner;
}

int RunPageDialog(QDialog *Dialog)
{
    if (const TPageDialogRunner &runner = PageDialogRunner())
        return runner(Dialog);
    return Dialog->exec();
}

std::function<bool(TRptFont &Font)> &TfmBatchRepPageProps::FontChooser()
{
    static std::function<bool(TRptFont &)> f;
    return f;
}

std::function<void(TReportPageInfo *PageInfo, QWidget *Parent)> &TfmBatchRepPageProps::ImagesEditor()
{
    static std::function<void(TReportPageInfo *, QWidget *)> f;
    return f;
}

TfmBatchRepPageProps::TfmBatchRepPageProps(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("fmBatchRepPageProps"));
    setWindowTitle(QStringLiteral("Propriétés du rapport"));
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{
        QStringLiteral("1=Une ou plusieurs marges ne se retrouvent pas en zone d'impression. Pour élargir les marges "
                       "appuyez \"Oui\"."),
        QStringLiteral("2=Attention")});
    auto *layout = new QVBoxLayout(this);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("pBody"));
    auto *row = new QHBoxLayout(body_);
    row->setContentsMargins(0, 0, 0, 0);
    auto *printer = new QWidget(body_);
    printer->setObjectName(QStringLiteral("pPrinterSetup"));
    printer->setMinimumSize(250, 190);
    row->addWidget(printer, 0, Qt::AlignTop);

    auto *right = new QWidget(body_);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    GroupBox8 = statdialogs::Named<QGroupBox>(right, "GroupBox8");
    GroupBox8->setTitle(QStringLiteral(" Marges "));
    auto *margins = new QFormLayout(GroupBox8);
    const auto edit = [&](const char *Name, const QString &Label) {
        auto *e = statdialogs::Named<QLineEdit>(GroupBox8, Name);
        e->setText(QStringLiteral("1"));
        e->setFixedWidth(60);
        UseLocaleSeparator(e);
        margins->addRow(Label, e);
        return e;
    };
    LMrgEdt = edit("LMrgEdt", QStringLiteral("Gauche, cm. :"));
    RMrgEdt = edit("RMrgEdt", QStringLiteral("Droite, cm. :"));
    TMrgEdt = edit("TMrgEdt", QStringLiteral("Haut, cm. :"));
    BMrgEdt = edit("BMrgEdt", QStringLiteral("Bas, cm. :"));
    edFooter = edit("edFooter", QStringLiteral("Pied de page, cm. :"));
    rv->addWidget(GroupBox8);
    NonPageBreakBox = statdialogs::CheckBox(right, "NonPageBreakBox", QStringLiteral("Eliminer les sauts de pages"));
    rv->addWidget(NonPageBreakBox);
    rv->addStretch();
    row->addWidget(right, 0, Qt::AlignTop);
    layout->addWidget(body_);

    GroupBox7 = statdialogs::Named<QGroupBox>(this, "GroupBox7");
    GroupBox7->setTitle(QStringLiteral(" Bas de page "));
    auto *foot = new QGridLayout(GroupBox7);
    FootPageNoBox = statdialogs::CheckBox(GroupBox7, "FootPageNoBox", QStringLiteral("Numéroter les pages"));
    PageTextEdt = statdialogs::Named<QLineEdit>(GroupBox7, "PageTextEdt");
    FootDateBox = statdialogs::CheckBox(GroupBox7, "FootDateBox", QStringLiteral("Afficher la date"));
    FootTimeBox = statdialogs::CheckBox(GroupBox7, "FootTimeBox", QStringLiteral("l'heure"));
    chbFooterOnLastPageOnly =
        statdialogs::CheckBox(GroupBox7, "chbFooterOnLastPageOnly", QStringLiteral("seulement en dernière page"));
    FootTextEdt = statdialogs::Named<QLineEdit>(GroupBox7, "FootTextEdt");
    foot->addWidget(FootPageNoBox, 0, 0);
    foot->addWidget(PageTextEdt, 0, 1, 1, 2);
    foot->addWidget(FootDateBox, 1, 0);
    foot->addWidget(FootTimeBox, 1, 1);
    foot->addWidget(chbFooterOnLastPageOnly, 1, 2);
    foot->addWidget(new QLabel(QStringLiteral("Texte sur chaque page :"), GroupBox7), 2, 0);
    foot->addWidget(FootTextEdt, 2, 1, 1, 2);
    lbFooterFont = statdialogs::Named<QGroupBox>(GroupBox7, "lbFooterFont");
    lbFooterFont->setTitle(QStringLiteral(" Police "));
    auto *fl = new QHBoxLayout(lbFooterFont);
    lFooterFont = statdialogs::Named<QLabel>(lbFooterFont, "lFooterFont");
    btnFooterFont = statdialogs::Button(lbFooterFont, "btnFooterFont", QStringLiteral("..."));
    btnFooterFont->setToolTip(QStringLiteral("Le réglage de la police"));
    btnFooterFont->setFixedWidth(28);
    fl->addWidget(lFooterFont, 1);
    fl->addWidget(btnFooterFont);
    foot->addWidget(lbFooterFont, 3, 0, 1, 3);
    layout->addWidget(GroupBox7);

    btnImagesSetup = statdialogs::Button(this, "btnImagesSetup", QString::fromUtf8("Изображения"));
    btnOK = statdialogs::Button(this, "btnOK", QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnCancel = statdialogs::Button(this, "btnCancel", QStringLiteral("Annuler"));
    layout->addStretch();
    auto *buttons = statdialogs::ButtonPanel(this, "pButtons", {btnOK, btnCancel});
    btnImagesSetup->setParent(buttons);
    static_cast<QHBoxLayout *>(buttons->layout())->insertWidget(0, btnImagesSetup);
    layout->addWidget(buttons);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FootPageNoBox, &QCheckBox::toggled, this, [this] { UpdatePageText(); });
    connect(btnFooterFont, &QPushButton::clicked, this, [this] {
        TRptFont f = footerFont_;
        if (reppageprops_cpp::chooseFont(f))
            footerFont_ = f;
        ShowFooterFont();
    });
    connect(btnImagesSetup, &QPushButton::clicked, this, [this] {
        if (!pageInfo_)
            return;
        if (const auto &editor = ImagesEditor())
            editor(pageInfo_.get(), this);
        else
            EditPreviewImages(pageInfo_.get(), this);
    });
    UpdatePageText();
}

TfmBatchRepPageProps::~TfmBatchRepPageProps() = default;

void TfmBatchRepPageProps::Init(const TReportPageInfo &Settings)
{
    pageInfo_ = CreatePageInfo();
    pageInfo_->Assign(Settings);
    QWidget *host = body_->findChild<QWidget *>(QStringLiteral("pPrinterSetup"));
    PrinterSetup = TfmPrinterSetup::Create(host, 8, 0, pageInfo_.get());
    PrinterSetup->adjustSize();
    host->setMinimumSize(PrinterSetup->width() + 8, PrinterSetup->height());
    LoadPageInfo();
    adjustSize();
}

std::unique_ptr<TReportPageInfo> TfmBatchRepPageProps::CreatePageInfo()
{
    return std::make_unique<TReportPageInfo>();
}

void TfmBatchRepPageProps::LoadPageInfo()
{
    const TReportPageInfo &p = *pageInfo_;
    LMrgEdt->setText(LayoutFloatText(p.LeftMargin()));
    RMrgEdt->setText(LayoutFloatText(p.RightMargin()));
    TMrgEdt->setText(LayoutFloatText(p.TopMargin()));
    BMrgEdt->setText(LayoutFloatText(p.BottomMargin()));
    edFooter->setText(LayoutFloatText(p.FooterOffset()));
    const int style = p.FootingStyle();
    FootPageNoBox->setChecked(style & fpPageNumbers);
    FootDateBox->setChecked(style & fpDate);
    FootTimeBox->setChecked(style & fpTime);
    FootTextEdt->setText((style & fpFootText) ? p.FooterText() : QString());
    PageTextEdt->setText((style & fpPageNumbers) ? p.PageText() : QString());
    NonPageBreakBox->setChecked(p.NonPageBreak());
    chbFooterOnLastPageOnly->setChecked(p.FooterOnLastPageOnly);
    footerFont_ = p.FooterFont();
    ShowFooterFont();
    UpdatePageText();
    if (PrinterSetup)
        PrinterSetup->LoadFromPageInfo();
}

bool TfmBatchRepPageProps::SavePageInfo()
{
    double v[5];
    QLineEdit *edits[5] = {LMrgEdt, RMrgEdt, TMrgEdt, BMrgEdt, edFooter};
    for (int i = 0; i < 5; ++i)
        if (!LayoutEditNumber(edits[i], v[i]))
            return false;
    TReportPageInfo &p = *pageInfo_;
    p.SetFooterText(FootTextEdt->text());
    p.SetLeftMargin(v[0]);
    p.SetRightMargin(v[1]);
    p.SetTopMargin(v[2]);
    p.SetBottomMargin(v[3]);
    p.SetFooterOffset(v[4]);
    // Without page numbers the page text is not shown, and reads back empty.
    p.SetPageText(FootPageNoBox->isChecked() ? PageTextEdt->text() : QString());
    p.SetFootingStyle((FootPageNoBox->isChecked() ? fpPageNumbers : 0) | (FootDateBox->isChecked() ? fpDate : 0) |
                      (FootTimeBox->isChecked() ? fpTime : 0) | (FootTextEdt->text().isEmpty() ? 0 : fpFootText));
    p.SetNonPageBreak(NonPageBreakBox->isChecked());
    p.FooterOnLastPageOnly = chbFooterOnLastPageOnly->isChecked();
    p.SetFooterFont(footerFont_);
    if (PrinterSetup && PrinterSetup->cbFormats->count() > 0)
        PrinterSetup->ApplyToPageInfo();
    return true;
}

bool TfmBatchRepPageProps::CheckMargins()
{
    TorvPaperFormat *paper = PrinterSetup ? PrinterSetup->GetSelectedFormat() : nullptr;
    if (!paper || !paper->Printer())
        return true;
    const bool landscape = PrinterSetup->rbtnLanscape->isChecked();
    const TPageMargins<double> least = paper->Printer()->GetMarginsCm(paper, landscape);
    const auto up = [](double v) { return std::ceil(v * 100 - 1e-9) / 100; };
    struct Edge {
        QLineEdit *edit;
        double least;
    } edges[4] = {{LMrgEdt, up(least.Left)}, {TMrgEdt, up(least.Top)}, {RMrgEdt, up(least.Right)},
                  {BMrgEdt, up(least.Bottom)}};
    bool small = false;
    for (const Edge &e : edges)
        small = small || reppageprops_cpp::margin(e.edit) < e.least;
    if (!small)
        return true;
    const int answer = OrvMessageBox(LC1->GetConst(1), LC1->GetConst(2), mtConfirmation, {mbYes, mbNo}, 0);
    if (answer != MsgDlgBtnModalResult(mbYes))
        return true;
    for (const Edge &e : edges)
        if (reppageprops_cpp::margin(e.edit) < e.least)
            e.edit->setText(LayoutFloatText(e.least));
    return false;
}

void TfmBatchRepPageProps::ShowFooterFont()
{
    lFooterFont->setText(Format(QStringLiteral("%s %dpt ,"), footerFont_.Name, footerFont_.Size));
    lFooterFont->setFont(reppageprops_cpp::qfont(footerFont_));
}

void TfmBatchRepPageProps::UpdatePageText()
{
    const bool on = FootPageNoBox->isChecked();
    PageTextEdt->setEnabled(on);
    QPalette p = PageTextEdt->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(on ? QPalette::Base : QPalette::Button));
    PageTextEdt->setPalette(p);
}

void TfmBatchRepPageProps::done(int Result)
{
    // The printer setup's own check (a paper chosen, sizes that are
    // numbers) applies when the printer offers papers at all: without
    // printers nothing could ever close the dialog.
    if (PrinterSetup && PrinterSetup->cbFormats->count() > 0) {
        try {
            if (!PrinterSetup->ValidateInput())
                return;
        } catch (const std::exception &e) {
            OrvShowMessage(QString::fromUtf8(e.what()), mtError);
            return;
        }
    }
    if (!CheckMargins())
        return;
    if (!SavePageInfo())
        return;
    QDialog::done(Result);
}

bool EditReportPageSetup(TReportPageInfo &Settings, QWidget *Parent)
{
    TfmBatchRepPageProps dialog(Parent);
    dialog.Init(Settings);
    if (RunPageDialog(&dialog) != QDialog::Accepted)
        return false;
    Settings.Assign(*dialog.PageInfo());
    return true;
}
