/*
 * Shows the report properties dialog and carries a report's page and generation settings from the
 * source to the controls and back. EditReportProperties builds the form, loads the source's
 * settings into the form's own PageInfo and GenerationInfo, and assigns them back only when the
 * modal result is 1. The two Exchange methods move data between controls and copies in either
 * direction, while the footer font and the pictures are edited directly in PageInfo. OK runs
 * FormCloseQuery, which checks the paper, then the margins, then stores, and closes only if all of
 * it went through. The embedded printer panel and the cell style editors work on objects inside
 * the copies, so those objects are filled by assignment and stay in place while the form lives.
 */
#include "orv_lib/rgen_lib/ui/dialogs/repdlg.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/expr/exprparser.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/ui/lists/smalldialogs.h"
#include "orv_lib/rgen_lib/printers/printersorv.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/ui/dialogs/cellstyleeditor.h"
#include "orv_lib/rgen_lib/ui/dialogs/imagesdesigner.h"
#include "orv_lib/rgen_lib/ui/dialogs/layoutparts.h"
#include "orv_lib/rgen_lib/ui/dialogs/printersetup.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace repdlg_cpp {

// A printer margin rounded up to the next hundredth of a centimetre (a
// value already on a hundredth stays).
double upToHundredth(double cm)
{
    // Multiplying by 100 can leave a tiny binary excess: 0.07 * 100 gives 7.000000000000001, which
    // ceil alone would turn into 0.08. A product within 1e-6 of a whole number is therefore
    // snapped to it first. A real fraction still goes up: 0.4233 becomes 42.33, then 43, then
    // 0.43.
    double h = cm * 100;
    const double r = std::round(h);
    if (std::abs(h - r) < 1e-6)
        h = r;
    return std::ceil(h) / 100;
}

double numberOrZero(const QString &text)
{
    // For comparisons only: text that raises EConvertError counts as 0 and so lies below any
    // positive printer margin. The error itself isn't lost, because ExchangePageInfo(true)
    // converts the same edits without this catch.
    try {
        return LayoutStrToFloat(text);
    } catch (const EConvertError &) {
        return 0;
    }
}

} // namespace repdlg_cpp

TRepPropertyForm::TRepPropertyForm(QWidget *parent) : TRptModalForm(parent), LC1(new TLC(this))
{
    setObjectName(QStringLiteral("RepPropertyForm"));
    setWindowTitle(QStringLiteral("Propriétés du rapport"));
    LC1->SetName(QStringLiteral("LC1"));
    // Each entry is "number=text", and CheckMargins fetches them by number. Text 1 ends in an open
    // sentence with a trailing space, since CheckMargins appends the quoted caption of the Yes
    // button and a full stop.
    LC1->SetConsts(QStringList{
        QStringLiteral("1=Une ou plusieurs marges ne se retrouvent pas en zone d'impression. Pour élargir les marges "
                       "appuyez "),
        QStringLiteral("2=Attention")});

    auto *grid = new QGridLayout(this);

    // The printer setup panel goes into column 0 of the first row.
    gbMargins = new QGroupBox(QStringLiteral(" Marges "), this);
    gbMargins->setObjectName(QStringLiteral("gbMargins"));
    auto *mg = new QGridLayout(gbMargins);
    // The table holds the addresses of the member pointers, so the loop below both creates the
    // edits and fills the fields. The position in the table is also the grid row, and the loop's
    // bound of 5 has to follow when a row is added.
    const struct {
        QLineEdit **edit;
        const char *name;
        const char *label;
    } margins[] = {{&LMrgEdt, "LMrgEdt", "Gauche, cm. :"},
                   {&RMrgEdt, "RMrgEdt", "Droite, cm. :"},
                   {&TMrgEdt, "TMrgEdt", "Haut, cm. :"},
                   {&BMrgEdt, "BMrgEdt", "Bas, cm. :"},
                   {&edFooter, "edFooter", "Pied de page, cm. :"}};
    for (int i = 0; i < 5; ++i) {
        auto *e = new QLineEdit(QStringLiteral("1"), gbMargins);
        e->setObjectName(QString::fromLatin1(margins[i].name));
        e->setFixedWidth(60);
        UseLocaleSeparator(e);
        // The label is read as UTF-8, unlike the object name, because captions may hold accented
        // letters.
        auto *l = new QLabel(QString::fromUtf8(margins[i].label), gbMargins);
        l->setBuddy(e);
        mg->addWidget(l, i, 0);
        mg->addWidget(e, i, 1);
        *margins[i].edit = e;
    }
    grid->addWidget(gbMargins, 0, 1);

    gbFooter = new QGroupBox(QStringLiteral(" Bas de page "), this);
    gbFooter->setObjectName(QStringLiteral("gbFooter"));
    auto *fg = new QGridLayout(gbFooter);
    auto *footTextLbl = new QLabel(QStringLiteral("Texte sur chaque page :"), gbFooter);
    FootTextEdt = new QLineEdit(gbFooter);
    FootTextEdt->setObjectName(QStringLiteral("FootTextEdt"));
    footTextLbl->setBuddy(FootTextEdt);
    fg->addWidget(footTextLbl, 0, 0);
    fg->addWidget(FootTextEdt, 0, 1, 1, 3);
    FootPageNoBox = new QCheckBox(QStringLiteral("Numéroter les pages"), gbFooter);
    FootPageNoBox->setObjectName(QStringLiteral("FootPageNoBox"));
    PageTextEdt = new QLineEdit(gbFooter);
    PageTextEdt->setObjectName(QStringLiteral("PageTextEdt"));
    // Starts disabled to match the unticked FootPageNoBox; from then on UpdatePageTextEdit keeps
    // the two in step.
    PageTextEdt->setEnabled(false);
    fg->addWidget(FootPageNoBox, 1, 0);
    fg->addWidget(PageTextEdt, 1, 1);
    FootDateBox = new QCheckBox(QStringLiteral("Afficher la date"), gbFooter);
    FootDateBox->setObjectName(QStringLiteral("FootDateBox"));
    FootTimeBox = new QCheckBox(QStringLiteral("l'heure"), gbFooter);
    FootTimeBox->setObjectName(QStringLiteral("FootTimeBox"));
    fg->addWidget(FootDateBox, 2, 0);
    fg->addWidget(FootTimeBox, 2, 1);
    NonPageBreakBox = new QCheckBox(QStringLiteral("Eliminer les sauts de pages"), gbFooter);
    NonPageBreakBox->setObjectName(QStringLiteral("NonPageBreakBox"));
    chbFooterOnLastPageOnly = new QCheckBox(QStringLiteral("Seulement en dernière page"), gbFooter);
    chbFooterOnLastPageOnly->setObjectName(QStringLiteral("chbFooterOnLastPageOnly"));
    fg->addWidget(NonPageBreakBox, 3, 0);
    fg->addWidget(chbFooterOnLastPageOnly, 3, 1);
    gbFooterFont = new QGroupBox(QStringLiteral(" Police "), gbFooter);
    gbFooterFont->setObjectName(QStringLiteral("gbFooterFont"));
    auto *ff = new QHBoxLayout(gbFooterFont);
    lbFooterFont = new QLabel(gbFooterFont);
    lbFooterFont->setObjectName(QStringLiteral("lbFooterFont"));
    lbFooterFont->setMinimumWidth(150);
    btnFooterFont = new QPushButton(QStringLiteral("..."), gbFooterFont);
    btnFooterFont->setObjectName(QStringLiteral("btnFooterFont"));
    btnFooterFont->setFixedWidth(28);
    ff->addWidget(lbFooterFont, 1);
    ff->addWidget(btnFooterFont);
    // Columns 2 and 3 beside the three rows of check boxes; the text edit in row 0 spans columns 1
    // to 3 above it.
    fg->addWidget(gbFooterFont, 1, 2, 3, 2);
    grid->addWidget(gbFooter, 1, 0, 1, 2);

    // The group gets no place in the grid here. Create puts it into the column that also holds the
    // printer panel, which exists only once PageInfo does.
    gbOptions = new QGroupBox(QStringLiteral(" Options du rapport "), this);
    gbOptions->setObjectName(QStringLiteral("gbOptions"));
    auto *og = new QGridLayout(gbOptions);
    ShowDetailBox = new QCheckBox(QStringLiteral("Cacher les détails (laisser que les sous-totaux)"), gbOptions);
    ShowDetailBox->setObjectName(QStringLiteral("ShowDetailBox"));
    ShowDetailBox->setChecked(true);
    og->addWidget(ShowDetailBox, 0, 0, 1, 3);
    auto *rowHeightLbl = new QLabel(QStringLiteral("Hauteur maximale de ligne, cm. :"), gbOptions);
    edRowHeightLimit = new QLineEdit(QStringLiteral("0"), gbOptions);
    edRowHeightLimit->setObjectName(QStringLiteral("edRowHeightLimit"));
    edRowHeightLimit->setFixedWidth(60);
    UseLocaleSeparator(edRowHeightLimit);
    rowHeightLbl->setBuddy(edRowHeightLimit);
    og->addWidget(rowHeightLbl, 1, 0);
    og->addWidget(edRowHeightLimit, 1, 1);
    og->setColumnStretch(2, 1);
    // Under the printer setup panel (see Create).

    pgcTitleFooter = new QTabWidget(this);
    pgcTitleFooter->setObjectName(QStringLiteral("pgcTitleFooter"));
    cseTitle = TfrmCellStyleEditor::Create(pgcTitleFooter);
    cseTitle->setObjectName(QStringLiteral("cseTitle"));
    cseDataFooter = TfrmCellStyleEditor::Create(pgcTitleFooter);
    cseDataFooter->setObjectName(QStringLiteral("cseDataFooter"));
    cseReportParams = TfrmCellStyleEditor::Create(pgcTitleFooter);
    cseReportParams->setObjectName(QStringLiteral("cseReportParams"));
    // The parameters have a style but no text of their own here, so the editor's title text row is
    // hidden on this tab.
    cseReportParams->lblTitleText->hide();
    cseReportParams->edtTitleText->hide();
    pgcTitleFooter->addTab(cseTitle, QStringLiteral("Titre du rapport "));
    pgcTitleFooter->addTab(cseDataFooter, QStringLiteral("Bas de table"));
    pgcTitleFooter->addTab(cseReportParams, QStringLiteral("Paramètres"));
    grid->addWidget(pgcTitleFooter, 3, 0, 1, 2);

    auto *buttons = new QHBoxLayout;
    btnImagesSetup = new QPushButton(QStringLiteral("Изображения"), this);
    btnImagesSetup->setObjectName(QStringLiteral("btnImagesSetup"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Annuler"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnImagesSetup);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->setColumnStretch(0, 1);

    // Default chooser, held in a member so that a caller can replace it. The font goes to a QFont
    // for the dialog and is written back only after OK, so a cancelled choice leaves the caller's
    // font as it was.
    OnSelectFont = [this](TRptFont &font) {
        QFont f = RptFontToQFont(font);
        if (!PickFont(f, this))
            return false;
        QFontToRptFont(f, font);
        return true;
    };
    connect(FootPageNoBox, &QCheckBox::toggled, this, [this] { UpdatePageTextEdit(); });
    connect(btnFooterFont, &QPushButton::clicked, this, [this] { FooterFontChange(); });
    // The pictures are edited in PageInfo itself, not through ExchangePageInfo. Cancelling the
    // whole dialog still drops them, because PageInfo is only the form's copy.
    connect(btnImagesSetup, &QPushButton::clicked, this,
            [this] { RunShowingErrors([this] { EditPreviewImages(PageInfo.get(), this); }); });
    connect(btnOk, &QPushButton::clicked, this, [this] { FormCloseQuery(); });
    // The result 2 is simply anything other than 1, the one value on which EditReportProperties
    // hands the copies back.
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWith(2); });
    // The toggled signal fires only on a change, so the initial shading of the page text edit has
    // to be set by hand.
    UpdatePageTextEdit();
}

// Defined here, where the settings classes are complete types: the header only declares them, and
// unique_ptr needs the full type to delete its object.
TRepPropertyForm::~TRepPropertyForm() = default;

TRepPropertyForm *TRepPropertyForm::Create(QWidget *owner, TRptSource *source)
{
    RegisterFormClass<TRepPropertyForm>();
    TRepPropertyForm *form = CreateForm<TRepPropertyForm>(owner);
    form->Source = source;
    // The copies must exist before the printer panel is created, because the panel receives a raw
    // pointer to PageInfo. Replacing the unique_ptr's object later would leave that pointer
    // dangling, which is why LoadPageInfo assigns into the existing object.
    form->PageInfo = std::make_unique<TReportPageInfo>();
    form->PageInfo->Section = source->PageInfo().Section;
    form->GenerationInfo = std::make_unique<TReportGenerationInfo>(source);
    form->GenerationInfo->Section = source->GenerationInfo().Section;
    // Default page text. ExchangePageInfo(false) overwrites it only when the report numbers its
    // pages, so ticking the box on a report without numbers offers this text.
    form->PageTextEdt->setText(GetExprMessage(53));
    form->PrinterSetup = TfmPrinterSetup::Create(form, 0, 0, form->PageInfo.get());
    // At the left of the page control, level with the margins.
    auto *grid = static_cast<QGridLayout *>(form->layout());
    // The constructor left cell (0, 0) free. Panel and options share it in one column, and the
    // stretch at the end keeps both at the top when the margins group beside them is taller.
    auto *holder = new QVBoxLayout;
    holder->setContentsMargins(0, 1, 0, 0);
    holder->addWidget(form->PrinterSetup);
    holder->addWidget(form->gbOptions);
    holder->addStretch(1);
    grid->addLayout(holder, 0, 0);
    QWidget::setTabOrder(form->PrinterSetup, form->LMrgEdt);
    return form;
}

void TRepPropertyForm::LoadPageInfo(const TReportPageInfo &info)
{
    // The form's own copy may be passed to refresh the controls; assigning it to itself is then
    // skipped.
    if (&info != PageInfo.get())
        PageInfo->Assign(info);
    ExchangePageInfo(false);
}

void TRepPropertyForm::LoadGenerationInfo(const TReportGenerationInfo &info)
{
    if (&info != GenerationInfo.get())
        GenerationInfo->Assign(info);
    ExchangeGenerationInfo(false);
}

void TRepPropertyForm::ExchangePageInfo(bool store)
{
    // With store false the controls are filled from PageInfo, otherwise PageInfo is filled from
    // the controls. The footer font isn't stored here, since FooterFontChange has already put it
    // into the copy.
    TReportPageInfo &p = *PageInfo;
    if (!store) {
        LMrgEdt->setText(LayoutFloatText(p.LeftMargin()));
        RMrgEdt->setText(LayoutFloatText(p.RightMargin()));
        TMrgEdt->setText(LayoutFloatText(p.TopMargin()));
        BMrgEdt->setText(LayoutFloatText(p.BottomMargin()));
        edFooter->setText(LayoutFloatText(p.FooterOffset()));
        const int style = p.FootingStyle();
        FootPageNoBox->setChecked(style & fpPageNumbers);
        FootDateBox->setChecked(style & fpDate);
        FootTimeBox->setChecked(style & fpTime);
        // The footer and page texts are shown only when their style bit is set. With the bit off
        // the edit keeps what it holds, for the page text the default set by Create.
        if (style & fpFootText)
            FootTextEdt->setText(p.FooterText());
        if (style & fpPageNumbers)
            PageTextEdt->setText(p.PageText());
        NonPageBreakBox->setChecked(p.NonPageBreak());
        chbFooterOnLastPageOnly->setChecked(p.FooterOnLastPageOnly);
        ShowRptFontSample(lbFooterFont, p.FooterFont());
        if (PrinterSetup)
            PrinterSetup->LoadFromPageInfo();
        // Needed although the box has a toggled handler: setChecked emits nothing when the state
        // stays the same.
        UpdatePageTextEdit();
        return;
    }
    p.SetFooterText(FootTextEdt->text());
    // LayoutStrToFloat may raise EConvertError on any of these edits, leaving the copy partly
    // stored. The source isn't touched by that, and FormCloseQuery keeps the dialog open so the
    // user can correct the value and store again.
    p.SetLeftMargin(LayoutStrToFloat(LMrgEdt->text()));
    p.SetRightMargin(LayoutStrToFloat(RMrgEdt->text()));
    p.SetTopMargin(LayoutStrToFloat(TMrgEdt->text()));
    p.SetBottomMargin(LayoutStrToFloat(BMrgEdt->text()));
    p.SetFooterOffset(LayoutStrToFloat(edFooter->text()));
    p.SetPageText(PageTextEdt->text());
    // The style is rebuilt from zero and each flag is added at most once, so the sum equals a
    // bitwise or. There is no box for the footer text: its flag follows from the text not being
    // empty.
    int style = FootPageNoBox->isChecked() ? fpPageNumbers : 0;
    if (FootDateBox->isChecked())
        style += fpDate;
    if (FootTimeBox->isChecked())
        style += fpTime;
    if (!FootTextEdt->text().isEmpty())
        style += fpFootText;
    p.SetFootingStyle(style);
    p.SetNonPageBreak(NonPageBreakBox->isChecked());
    p.FooterOnLastPageOnly = chbFooterOnLastPageOnly->isChecked();
    if (PrinterSetup)
        PrinterSetup->ApplyToPageInfo();
}

void TRepPropertyForm::ExchangeGenerationInfo(bool store)
{
    TReportGenerationInfo &g = *GenerationInfo;
    if (!store) {
        // The editors get pointers to the styles inside GenerationInfo. SaveStyle below takes no
        // target, so loading has to come before storing and the object must not be exchanged in
        // between.
        cseTitle->LoadStyle(&g.TitleStyle);
        cseDataFooter->LoadStyle(&g.DataFooterStyle);
        cseReportParams->LoadStyle(&g.ParamsStyle);
        // The box says that details are hidden, the field that they are shown, so the value is
        // inverted here and again when storing: ShowDetail true gives an unticked box.
        ShowDetailBox->setChecked(!g.ShowDetail);
        edRowHeightLimit->setText(LayoutFloatText(g.MaxDetailRowHeight));
        return;
    }
    cseTitle->SaveStyle();
    cseDataFooter->SaveStyle();
    cseReportParams->SaveStyle();
    g.ShowDetail = !ShowDetailBox->isChecked();
    g.MaxDetailRowHeight = LayoutStrToFloat(edRowHeightLimit->text());
}

void TRepPropertyForm::UpdatePageTextEdit()
{
    const bool on = FootPageNoBox->isChecked();
    PageTextEdt->setEnabled(on);
    ShadeEdit(PageTextEdt, on);
}

void TRepPropertyForm::FooterFontChange()
{
    // Works on a local font, so a missing chooser or a cancelled choice leaves PageInfo and the
    // sample unchanged.
    TRptFont font = PageInfo->FooterFont();
    if (!OnSelectFont || !OnSelectFont(font))
        return;
    PageInfo->SetFooterFont(font);
    ShowRptFontSample(lbFooterFont, PageInfo->FooterFont());
}

bool TRepPropertyForm::CheckMargins()
{
    // Without a panel, a chosen paper or a printer there are no limits to compare with, and the
    // margins pass.
    TorvPaperFormat *paper = PrinterSetup ? PrinterSetup->GetSelectedFormat() : nullptr;
    TorvPrinter *printer = paper ? PrinterSetup->GetPrinter() : nullptr;
    if (!printer)
        return true;
    // Takes the paper and orientation from the panel's current controls, as the copy receives them
    // only later in ExchangePageInfo(true).
    const TPageMargins<double> m = printer->GetMarginsCm(paper, PrinterSetup->rbtnLanscape->isChecked());
    const double printerMargin[4] = {repdlg_cpp::upToHundredth(m.Left), repdlg_cpp::upToHundredth(m.Top),
                                     repdlg_cpp::upToHundredth(m.Right), repdlg_cpp::upToHundredth(m.Bottom)};
    // The order left, top, right, bottom must match printerMargin above, because both arrays are
    // read with the same index.
    QLineEdit *edits[4] = {LMrgEdt, TMrgEdt, RMrgEdt, BMrgEdt};
    bool below = false;
    for (int i = 0; i < 4; ++i)
        below = below || repdlg_cpp::numberOrZero(edits[i]->text()) < printerMargin[i];
    if (!below)
        return true;
    const QString msg = LC1->GetConst(1) + QLatin1Char('"') + GetOrvLocalData()->System->GetConstByName(QStringLiteral("Yes")) +
                        QStringLiteral("\".");
    // Any answer but Yes accepts the margins as typed, and the caller may go on to close.
    if (OrvMessageBox(msg, LC1->GetConst(2), mtWarning, {mbYes, mbNo}, 0) != MsgDlgBtnModalResult(mbYes))
        return true;
    // Only margins that are too small are raised. With a printer margin of 0.43 an edit holding
    // 0.3 becomes 0.43, while one holding 1 stays.
    for (int i = 0; i < 4; ++i)
        if (repdlg_cpp::numberOrZero(edits[i]->text()) < printerMargin[i])
            edits[i]->setText(LayoutFloatText(printerMargin[i]));
    // The footer offset is held to the bottom limit too, but only after Yes: a small offset alone
    // doesn't bring up the question.
    if (repdlg_cpp::numberOrZero(edFooter->text()) < printerMargin[3])
        edFooter->setText(LayoutFloatText(printerMargin[3]));
    // False keeps the dialog open so the user sees the new values; the next OK finds the margins
    // at the limit and passes.
    return false;
}

void TRepPropertyForm::FormCloseQuery()
{
    bool canClose = false;
    // ValidateInput comes first, so the margins are compared only when the paper passed. If it
    // raises, nothing is stored. If CheckMargins returns false, the storing still runs and the
    // copies take the widened values.
    const bool stored = RunShowingErrors([this, &canClose] {
        canClose = PrinterSetup->ValidateInput() && CheckMargins();
        ExchangePageInfo(true);
        ExchangeGenerationInfo(true);
    });
    // Both tests are needed: canClose is already true when a conversion fails during the storing,
    // and stored says nothing about the outcome of the checks.
    if (stored && canClose)
        CloseWith(1);
}

bool EditReportProperties(TRptSource *source, QWidget *parent)
{
    // The unique_ptr deletes the form on every way out, also when it has a parent; a deleted child
    // removes itself from its parent.
    std::unique_ptr<TRepPropertyForm> dlg(TRepPropertyForm::Create(parent, source));
    dlg->LoadPageInfo(source->PageInfo());
    dlg->LoadGenerationInfo(source->GenerationInfo());
    if (dlg->ShowModal() != 1)
        return false;
    // Assigned into the source's own objects, so references to them held elsewhere stay valid.
    source->PageInfo().Assign(*dlg->PageInfo);
    source->GenerationInfo().Assign(*dlg->GenerationInfo);
    return true;
}
