/*
 * Shows the print dialog for a list of reports, prints or previews them, and asks the yes/no
 * question before printing. ExecutePrintDialog copies the first entry's page setup and settings
 * into the dialog, FillControls puts them into the widgets, and OkClick reads them back through
 * takeSettings before printList hands the reports to a TorvPreview. The confirmation window is one
 * shared instance that reaches the same dialog in settings-only mode. RegisterPrintDialogs
 * installs both as the F1 print routes, and UnregisterPrintDialogs removes them and frees the
 * window.
 */
#include "orv_lib/stat/ui/print/printdialogs.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rgen_lib/printers/printersorv.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"
#include "orv_lib/rgen_lib/ui/preview/fmpreview.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"

#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace printdialogs_cpp {

// Three sheets of two copies, collated (1 2 3 1 2 3) or not (1 1 2 2 3 3).
QPixmap copiesPicture(bool Collate)
{
    QPixmap pm(96, 40);
    // A new QPixmap has undefined contents, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f = p.font();
    f.setPixelSize(10);
    p.setFont(f);
    const int order[2][6] = {{1, 1, 2, 2, 3, 3}, {1, 2, 3, 1, 2, 3}};
    for (int i = 0; i < 6; ++i) {
        // Sheets fall into two groups of three, 48 pixels apart, stepping 8 right and 6 down.
        // Sheet i = 4 is group 1, place 1, so its corner is at x 56, y 10. Later sheets are
        // painted over earlier ones.
        const int group = i / 3, at = i % 3;
        const QRect r(group * 48 + at * 8, 4 + at * 6, 22, 28);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(r);
        // The number in the strip the next sheet leaves visible.
        p.drawText(QRect(r.left() + 1, r.top() + 1, 7, 12), Qt::AlignCenter, QString::number(order[Collate ? 1 : 0][i]));
    }
    return pm;
}

bool samePaper(const TReportPageInfo &A, const TReportPageInfo &B)
{
    // Printer and paper names are compared without case. The page width and height take no part,
    // so two setups that differ just in size count as the same.
    return A.PrinterName().compare(B.PrinterName(), Qt::CaseInsensitive) == 0 &&
           A.PageFormatType().compare(B.PageFormatType(), Qt::CaseInsensitive) == 0 &&
           A.Landscape() == B.Landscape();
}

int run(QDialog *Dialog)
{
    // A runner that has been set replaces exec(), and its result is read as the dialog code. With
    // none set the dialog runs modally as usual.
    if (const TPrintDialogRunner &runner = PrintDialogRunner())
        return runner(Dialog);
    return Dialog->exec();
}

std::unique_ptr<TfSetup> &confirmation()
{
    // Empty until the first question is asked. Widgets have to be gone before the QApplication, so
    // the window should be released through FreePrintConfirmationWindow and not left to static
    // destruction.
    static std::unique_ptr<TfSetup> window;
    return window;
}

} // namespace printdialogs_cpp

// ------------------------------------------------------------ the list

TReportList::TReportList() = default;
TReportList::~TReportList() = default;

void TReportList::Add(const TF1BookNew *Control, const TReportPageInfo &PageInfo, const QString &Name,
                      const QString &Caption, const TPrintSettings &Settings)
{
    // A book already in the list is skipped and its first entry stands. A null control is not
    // checked, so entries without a book can be added freely.
    if (Control && Contains(Control))
        return;
    Entry e{Control, Name, Caption, std::make_unique<TReportPageInfo>(), std::make_unique<TPrintSettings>()};
    // The entry gets copies of its own; later changes by the caller do not reach the list, and
    // changes to the list do not reach the caller.
    e.pageInfo->Assign(PageInfo);
    e.settings->Assign(Settings);
    entries_.push_back(std::move(e));
}

bool TReportList::Contains(const TF1BookNew *Control) const
{
    for (const Entry &e : entries_)
        if (e.control == Control)
            return true;
    return false;
}

bool TReportList::SameSettings() const
{
    // Comparing neighbours is enough, because equality carries along the chain: if 1 equals 2 and
    // 2 equals 3, all three agree. An empty list or a single entry gives true.
    for (size_t i = 1; i < entries_.size(); ++i)
        if (!printdialogs_cpp::samePaper(*entries_[i - 1].pageInfo, *entries_[i].pageInfo))
            return false;
    return true;
}

TPrintDialogRunner &PrintDialogRunner()
{
    // Returned by reference so that callers can set it; it starts out empty.
    static TPrintDialogRunner runner;
    return runner;
}

// ------------------------------------------------------------ the dialog

TfmPrintDialog::TfmPrintDialog(QWidget *Parent) : QDialog(Parent)
{
    using statdialogs::Named;
    setObjectName(QStringLiteral("fmPrintDialog"));
    setWindowTitle(QStringLiteral("Impression"));
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    // The numbers are the keys for GetConst: 1 to 4 prefix the printer labels, 5 is the message
    // for a wrong page range.
    LC1->SetConsts(QStringList{QStringLiteral("1=statut: "), QStringLiteral("2=type: "), QStringLiteral("3=port: "),
                               QStringLiteral("4=commentaires: "),
                               QStringLiteral("5=Numéros des pages sont incorrects")});
    auto *layout = new QVBoxLayout(this);

    gbPrinter = Named<QGroupBox>(this, "gbPrinter");
    gbPrinter->setTitle(QStringLiteral("Imprimant"));
    auto *pg = new QGridLayout(gbPrinter);
    auto *nameLabel = new QLabel(QStringLiteral("nom:"), gbPrinter);
    cbPrinterName = Named<QComboBox>(gbPrinter, "cbPrinterName");
    cbPrinterName->setMinimumWidth(260);
    btnPrinterPropertyes = statdialogs::Button(gbPrinter, "btnPrinterPropertyes", QStringLiteral("Propriétés"));
    lbStatus = Named<QLabel>(gbPrinter, "lbStatus");
    lbType = Named<QLabel>(gbPrinter, "lbType");
    lbPort = Named<QLabel>(gbPrinter, "lbPort");
    lbComment = Named<QLabel>(gbPrinter, "lbComment");
    auto *paperLabel = new QLabel(QStringLiteral("papier:"), gbPrinter);
    cbPaper = Named<QComboBox>(gbPrinter, "cbPaper");
    rbtnPortrait = Named<QRadioButton>(gbPrinter, "rbtnPortrait");
    rbtnPortrait->setText(QStringLiteral("Portrait"));
    rbtnLandscape = Named<QRadioButton>(gbPrinter, "rbtnLandscape");
    rbtnLandscape->setText(QStringLiteral("Paysage"));
    chbPrintToFile = Named<QCheckBox>(gbPrinter, "chbPrintToFile");
    chbPrintToFile->setText(QStringLiteral("imprimer dans le fichier"));
    lbMultipleReportsMsg = Named<QLabel>(gbPrinter, "lbMultipleReportsMsg");
    lbMultipleReportsMsg->setText(QStringLiteral(
        "Vous avez choisi plusieurs rapports avec réglages d'impression différents. Appliquer les réglages "
        "identiques a tous les rapports va mener a l'impression incorrecte d'un ou plusieurs rapports. Les réglages "
        "définis avant génération seront appliqués a chaque rapport."));
    lbMultipleReportsMsg->setWordWrap(true);
    // The warning starts hidden. FillControls swaps it with the other printer controls when the
    // reports' setups differ.
    lbMultipleReportsMsg->hide();
    pg->addWidget(nameLabel, 0, 0);
    pg->addWidget(cbPrinterName, 0, 1, 1, 2);
    pg->addWidget(btnPrinterPropertyes, 0, 3);
    pg->addWidget(lbStatus, 1, 1, 1, 3);
    pg->addWidget(lbType, 2, 1, 1, 3);
    pg->addWidget(lbPort, 3, 1, 1, 3);
    pg->addWidget(lbComment, 4, 1, 1, 3);
    pg->addWidget(paperLabel, 5, 0);
    pg->addWidget(cbPaper, 5, 1);
    pg->addWidget(rbtnPortrait, 5, 2);
    pg->addWidget(rbtnLandscape, 5, 3);
    pg->addWidget(chbPrintToFile, 6, 1, 1, 3);
    // Laid over the same seven rows and four columns as the controls above, since the two are not
    // meant to be visible together.
    pg->addWidget(lbMultipleReportsMsg, 0, 0, 7, 4);
    layout->addWidget(gbPrinter);

    auto *row = new QHBoxLayout;
    gbCopies = Named<QGroupBox>(this, "gbCopies");
    gbCopies->setTitle(QStringLiteral("Copies"));
    auto *cg = new QGridLayout(gbCopies);
    sedCopies = Named<QSpinBox>(gbCopies, "sedCopies");
    // FillControls clamps to these same limits.
    sedCopies->setRange(1, 100);
    sedCopies->setValue(1);
    chbCollate = Named<QCheckBox>(gbCopies, "chbCollate");
    chbCollate->setText(QStringLiteral("ranger par les copies"));
    imgCollate = Named<QLabel>(gbCopies, "imgCollate");
    cg->addWidget(new QLabel(QStringLiteral("nombre des copies"), gbCopies), 0, 0);
    cg->addWidget(sedCopies, 0, 1);
    cg->addWidget(imgCollate, 1, 0);
    cg->addWidget(chbCollate, 1, 1);
    row->addWidget(gbCopies);
    gbPages = Named<QGroupBox>(this, "gbPages");
    gbPages->setTitle(QStringLiteral("Pages"));
    auto *pp = new QGridLayout(gbPages);
    rbtnAll = Named<QRadioButton>(gbPages, "rbtnAll");
    rbtnAll->setText(QStringLiteral("tout"));
    rbtnCustom = Named<QRadioButton>(gbPages, "rbtnCustom");
    rbtnCustom->setText(QStringLiteral("pages de"));
    edStartN = Named<QLineEdit>(gbPages, "edStartN");
    edEndN = Named<QLineEdit>(gbPages, "edEndN");
    // Digits, "." and the decimal separator.
    const QString sep = QRegularExpression::escape(QString(FormatSettings().DecimalSeparator));
    // The separator is escaped because it goes inside a character class: with a comma the pattern
    // is [0-9.,]*. This limits the typing but also lets through empty text and "1.5", so the real
    // check is in takeSettings.
    for (QLineEdit *e : {edStartN, edEndN}) {
        e->setFixedWidth(50);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.") + sep +
                                                                           QStringLiteral("]*")),
                                                        e));
    }
    pp->addWidget(rbtnAll, 0, 0, 1, 4);
    pp->addWidget(rbtnCustom, 1, 0);
    pp->addWidget(edStartN, 1, 1);
    pp->addWidget(new QLabel(QStringLiteral("a"), gbPages), 1, 2);
    pp->addWidget(edEndN, 1, 3);
    row->addWidget(gbPages);
    layout->addLayout(row);

    btnPreview = statdialogs::Button(this, "btnPreview", QStringLiteral("Présentation préalable"));
    btnCancel = statdialogs::Button(this, "btnCancel", QStringLiteral("Annuler"));
    btnOK = statdialogs::Button(this, "btnOK", QStringLiteral("Valider"));
    btnOK->setDefault(true);
    auto *buttons = statdialogs::ButtonPanel(this, "pButtons", {btnPreview, btnCancel, btnOK});
    layout->addWidget(buttons);

    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog closes when OkClick succeeds; after an error message it stays open for
    // correction.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (OkClick(false))
            accept();
    });
    // The preview runs inside OkClick, so the dialog stays open behind it and closes once the
    // preview is done.
    connect(btnPreview, &QPushButton::clicked, this, [this] {
        if (OkClick(true))
            accept();
    });
    connect(chbCollate, &QCheckBox::toggled, this, [this] { UpdateCollatePicture(); });
    connect(rbtnAll, &QRadioButton::toggled, this, [this] { UpdatePageFields(); });
    connect(rbtnCustom, &QRadioButton::toggled, this, [this] { UpdatePageFields(); });
    // While filling_ is set the change comes from code, and FillControls calls ApplyPrinter itself
    // when it is ready.
    connect(cbPrinterName, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_)
            ApplyPrinter();
    });
    connect(cbPaper, &QComboBox::currentIndexChanged, this, [this] {
        if (filling_)
            return;
        // The item data is the paper object itself, stored as a void pointer by ApplyPrinter. With
        // no item selected it is null and the page setup stays unchanged.
        if (auto *paper = static_cast<TorvPaperFormat *>(cbPaper->currentData().value<void *>())) {
            pageInfo_.SetPageFormatType(paper->Name());
            pageInfo_.SetPageWidth(paper->GetPageWidthCm());
            pageInfo_.SetPageHeight(paper->GetPageHeightCm());
        }
    });
    // One connection covers both orientations: the two buttons exclude each other, so checking
    // portrait also toggles landscape off.
    connect(rbtnLandscape, &QRadioButton::toggled, this, [this] {
        if (!filling_)
            pageInfo_.SetLandscape(rbtnLandscape->isChecked());
    });
    // The printer's own settings are its papers and orientation here.
    connect(btnPrinterPropertyes, &QPushButton::clicked, this, [this] {
        ApplyPrinter();
        cbPaper->setFocus();
        cbPaper->showPopup();
    });
    // toggled is emitted on a change of state alone. The collate box is still in its initial state
    // here, so the picture has to be drawn by the explicit call below.
    rbtnAll->setChecked(true);
    UpdatePageFields();
    UpdateCollatePicture();
}

TfmPrintDialog::~TfmPrintDialog() = default;

void TfmPrintDialog::SetReportList(TReportList *List)
{
    // The list is not owned and must outlive the dialog's use of it.
    list_ = List;
    // Filling the box would otherwise emit index changes and run ApplyPrinter before the page
    // setup has been loaded.
    const QSignalBlocker block(cbPrinterName);
    cbPrinterName->clear();
    // With differing setups there is no common printer to choose, so the box stays empty.
    if (list_ && !list_->SameSettings())
        return;
    TorvPrinters *printers = GetOrvPrinters();
    for (int i = 0; i < printers->GetCount(); ++i)
        cbPrinterName->addItem(printers->GetPrinter(i)->Name(),
                               QVariant::fromValue<void *>(printers->GetPrinter(i)));
}

void TfmPrintDialog::SetSettingsOnly(bool On)
{
    settingsOnly_ = On;
    // A preview makes no sense when the dialog just collects settings; OkClick returns before
    // printing in that mode.
    btnPreview->setEnabled(!On);
}

void TfmPrintDialog::FillControls()
{
    // Holds back the printer, paper and orientation handlers, which would write half-filled values
    // into pageInfo_.
    filling_ = true;
    // A stored count of 0 becomes 1, and 250 becomes 100.
    sedCopies->setValue(std::clamp(settings_.Copies, 1, 100));
    chbCollate->setChecked(settings_.Collate);
    (settings_.AllPages ? rbtnAll : rbtnCustom)->setChecked(true);
    edStartN->setText(FormatFloat(QStringLiteral("#"), settings_.FromPage));
    edEndN->setText(FormatFloat(QStringLiteral("#"), settings_.ToPage));
    chbPrintToFile->setChecked(settings_.PrintToFile);
    // Called directly because a button that already had the right state emits no signal.
    UpdatePageFields();
    UpdateCollatePicture();
    // The loop flips the visibility of each direct child, hiding the controls and showing the
    // warning in one pass. A second pass would flip them back, so FillControls should run once per
    // dialog when setups differ. The early return also skips ApplyPrinter, leaving pageInfo_
    // untouched.
    if (list_ && !list_->SameSettings()) {
        // The printer controls give way to the warning.
        for (QWidget *w : gbPrinter->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            w->setVisible(w->isHidden());
        filling_ = false;
        return;
    }
    int at = cbPrinterName->findText(pageInfo_.PrinterName(), Qt::MatchFixedString);
    // An unnamed or unknown printer falls back to the default one. If that is not in the box
    // either, the index is -1 and nothing is selected.
    if (pageInfo_.PrinterName().isEmpty() || at < 0)
        at = cbPrinterName->findText(GetOrvPrinters()->GetDefaultPrinterName(), Qt::MatchFixedString);
    cbPrinterName->setCurrentIndex(at);
    // Cleared before the call below, which stands in for the index signal ignored during filling.
    filling_ = false;
    ApplyPrinter();
}

void TfmPrintDialog::ApplyPrinter()
{
    // With nothing selected the data converts to null; the papers then stay empty and pageInfo_ is
    // not changed.
    auto *printer = static_cast<TorvPrinter *>(cbPrinterName->currentData().value<void *>());
    // Clearing and refilling the paper box emits index changes that would overwrite the paper
    // format still to be read below.
    filling_ = true;
    cbPaper->clear();
    if (printer) {
        const QString defaultName = GetOrvPrinters()->GetDefaultPrinterName();
        // Tells whether the selected printer is the one the page setup already means; an empty
        // name there stands for the default printer.
        const bool same = pageInfo_.PrinterName().isEmpty()
                              ? printer->Name().compare(defaultName, Qt::CaseInsensitive) == 0
                              : printer->Name().compare(pageInfo_.PrinterName(), Qt::CaseInsensitive) == 0;
        for (int i = 0; i < printer->GetPaperCount(); ++i)
            cbPaper->addItem(printer->GetPaper(i)->Name(), QVariant::fromValue<void *>(printer->GetPaper(i)));
        // The stored format is looked up just for that same printer. After a switch to another
        // printer, or when the name is not found, the new printer's default paper is taken, while
        // the orientation carries over.
        TorvPaperFormat *paper = same && !pageInfo_.PageFormatType().isEmpty()
                                     ? printer->FindPaperByName(pageInfo_.PageFormatType())
                                     : nullptr;
        if (!paper)
            paper = printer->GetDefaultPaper();
        // An empty name stays empty while the default printer is selected, so the setup goes on
        // meaning the default and is not tied to a fixed name.
        if (!same)
            pageInfo_.SetPrinterName(printer->Name());
        cbPaper->setCurrentIndex(paper ? cbPaper->findText(paper->Name(), Qt::MatchFixedString) : -1);
        (pageInfo_.Landscape() ? rbtnLandscape : rbtnPortrait)->setChecked(true);
        // Written back here because the paper handler is held off by filling_. Without a paper the
        // old format and size remain.
        if (paper) {
            pageInfo_.SetPageFormatType(paper->Name());
            // The page setup keeps the portrait size.
            pageInfo_.SetPageWidth(paper->GetPageWidthCm());
            pageInfo_.SetPageHeight(paper->GetPageHeightCm());
        }
    }
    filling_ = false;
    ShowPrinterProperties();
}

void TfmPrintDialog::ShowPrinterProperties()
{
    const QString name = cbPrinterName->currentText();
    IPrinterSource *source = GetPrinterSource();
    // Without a printer source or a selected name, a default-constructed record is used instead of
    // asking.
    const TPrinterDetails d = source && !name.isEmpty() ? source->Details(name) : TPrinterDetails();
    if (!d.Opened) {
        // A printer that cannot be opened leaves the properties empty.
        for (QLabel *l : {lbStatus, lbType, lbPort, lbComment})
            l->clear();
        return;
    }
    QString status;
    const QStringList &names = PrinterStatusNames();
    // Bit i of the status belongs to name i, so status 5 joins names 0 and 2. Names are lowered
    // and underscores become blanks: PAPER_JAM would read "paper jam". The shift needs fewer than
    // 33 names.
    for (int i = 0; i < names.size(); ++i)
        if (d.Status & (1u << i))
            status += QString(names[i]).toLower().replace(QLatin1Char('_'), QLatin1Char(' ')) + QLatin1Char(' ');
    lbStatus->setText(LC1->GetConst(1) + (d.Status == 0 ? QStringLiteral("ready") : status.trimmed()));
    lbType->setText(LC1->GetConst(2) + d.Driver);
    lbPort->setText(LC1->GetConst(3) + d.Port);
    lbComment->setText(LC1->GetConst(4) + d.Comment);
}

void TfmPrintDialog::UpdatePageFields()
{
    const bool range = rbtnCustom->isChecked();
    for (QLineEdit *e : {edStartN, edEndN}) {
        e->setEnabled(range);
        QPalette p = e->palette();
        // A disabled field takes the button colour to look inactive. The colour comes from the
        // application palette, not the field's own, so the normal one can be restored after it was
        // replaced.
        p.setColor(QPalette::Base, QApplication::palette().color(range ? QPalette::Base : QPalette::Button));
        e->setPalette(p);
    }
}

void TfmPrintDialog::UpdateCollatePicture()
{
    imgCollate->setPixmap(printdialogs_cpp::copiesPicture(chbCollate->isChecked()));
}

bool TfmPrintDialog::takeSettings()
{
    // These values are stored before the range is checked, so they stay in settings_ even if the
    // range is then refused.
    settings_.Copies = sedCopies->value();
    settings_.Collate = chbCollate->isChecked();
    settings_.AllPages = rbtnAll->isChecked();
    settings_.PrintToFile = chbPrintToFile->isChecked();
    // The page fields are not read in this case, and the earlier FromPage and ToPage are kept.
    if (settings_.AllPages)
        return true;
    // Both ends are parsed into locals first, so a bad second number does not leave a half-changed
    // range in settings_.
    int from = 0, to = 0;
    try {
        from = StrToInt(edStartN->text());
        to = StrToInt(edEndN->text());
    } catch (const EConvertError &e) {
        OrvShowMessage(QString::fromUtf8(e.what()), mtError);
        return false;
    }
    // Pages 3 to 3 are accepted as a single page; 3 to 2 is refused.
    if (to < from) {
        OrvShowMessage(LC1->GetConst(5), mtError);
        return false;
    }
    settings_.FromPage = from;
    settings_.ToPage = to;
    return true;
}

void TfmPrintDialog::printList(bool Preview)
{
    if (!list_)
        return;
    TorvPreview preview;
    // Must be evaluated before the loop, which rewrites the entries. With two A4 reports and A5
    // chosen, the first would become A5 and a later test would see a difference and leave the
    // second on A4.
    const bool same = list_->SameSettings();
    for (int i = 0; i < list_->Count(); ++i) {
        // A reference into the list, so the choice made in the dialog is stored in the entry
        // itself.
        TReportPageInfo &page = list_->PageInfo(i);
        if (same) {
            // Just printer, format, orientation and size are taken over; other parts of the
            // entry's page setup stay its own. With differing setups nothing is copied and each
            // report prints as it was defined.
            page.SetPrinterName(pageInfo_.PrinterName());
            page.SetPageFormatType(pageInfo_.PageFormatType());
            page.SetLandscape(pageInfo_.Landscape());
            page.SetPageHeight(pageInfo_.PageHeight());
            page.SetPageWidth(pageInfo_.PageWidth());
        }
        auto part = std::make_unique<TF1PreviewPart>(page, list_->Control(i));
        if (settings_.PrinterDC)
            part->PrintDC = settings_.PrinterDC;
        part->Title = list_->Caption(i);
        part->ReportKey = list_->Name(i);
        preview.AddPart(std::move(part));
    }
    // One set of copies, range and collation applies to all reports, even when their page setups
    // differ.
    preview.SetPrintSettings(settings_);
    if (!Preview) {
        preview.PrintAll();
        return;
    }
    // The preview window, modal inside a dialog frame that takes its caption.
    QDialog host(this);
    host.setObjectName(QStringLiteral("fmPreviewHost"));
    auto *frame = new QVBoxLayout(&host);
    frame->setContentsMargins(0, 0, 0, 0);
    auto *window = new TfmPreview(&host);
    // Plain widget flags make the preview window embed in the layout instead of opening as a
    // window of its own.
    window->setWindowFlags(Qt::Widget);
    frame->addWidget(window);
    connect(window, &QWidget::windowTitleChanged, &host, &QWidget::setWindowTitle);
    // Closing the preview has to end the host dialog, as the embedded window has no frame to
    // close.
    connect(window->tbClose, &QAction::triggered, &host, &QDialog::accept);
    host.resize(window->size());
    window->SetPreview(&preview);
    window->ShowPage(1);
    // The connection above passes on changes alone, so the title in force now is copied once.
    host.setWindowTitle(window->windowTitle());
    printdialogs_cpp::run(&host);
    // The preview is a local of this method, so the window lets go of it before the host and its
    // children are destroyed.
    window->SetPreview(nullptr);
}

bool TfmPrintDialog::OkClick(bool Preview)
{
    // The widgets are read first in both modes; settings-only callers rely on settings_ being
    // current when the dialog closes.
    if (!takeSettings())
        return false;
    if (settingsOnly_)
        return true;
    // Failures while building, previewing or printing end here as a message, and false keeps the
    // dialog open. Exceptions of other types pass through to the caller.
    try {
        printList(Preview);
    } catch (const Exception &e) {
        OrvShowMessage(e.Message(), mtError);
        return false;
    }
    return true;
}

// ------------------------------------------------------------ entry points

bool ExecutePrintDialog(TReportList &List, bool Show, bool SettingsOnly)
{
    TfmPrintDialog dialog;
    dialog.SetReportList(&List);
    // The first entry supplies the starting values for the whole list; the settings of later
    // entries are not consulted. An empty list leaves the dialog's own defaults.
    if (List.Count() > 0) {
        dialog.PageInfo().Assign(List.PageInfo(0));
        dialog.Settings().Assign(List.PrintSettings(0));
    }
    // Printing without display still goes through the widgets, because takeSettings reads from
    // them; without FillControls it would print with the controls' initial values. SettingsOnly
    // has no effect on this path.
    if (!Show) {
        dialog.FillControls();
        return dialog.OkClick(false);
    }
    dialog.SetSettingsOnly(SettingsOnly);
    dialog.FillControls();
    if (printdialogs_cpp::run(&dialog) != QDialog::Accepted)
        return false;
    // The results go back into the first entry, which is where SetupClick picks them up.
    // Cancelling leaves the list as it was.
    if (SettingsOnly && List.Count() > 0) {
        List.PageInfo(0).Assign(dialog.PageInfo());
        List.PrintSettings(0).Assign(dialog.Settings());
    }
    return true;
}

// ------------------------------------------------------------ the question

TfSetup::TfSetup(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("fSetup"));
    setWindowTitle(QStringLiteral("Impression"));
    auto *layout = new QVBoxLayout(this);
    lMsg = statdialogs::Named<QLabel>(this, "lMsg");
    lMsg->setText(QStringLiteral("Voulez-vous imprimer le (les) document(s) ?"));
    lMsg->setAlignment(Qt::AlignCenter);
    // The initial text is kept as the format, so that Prepare can start from it again and not from
    // the text of the previous question.
    format_ = lMsg->text();
    layout->addWidget(lMsg);
    auto *row = new QHBoxLayout;
    row->addStretch();
    iPrint = statdialogs::Named<QLabel>(this, "iPrint");
    iPrint->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    row->addWidget(iPrint);
    bOk = statdialogs::Button(this, "bOk", QStringLiteral("Oui"));
    bCancel = statdialogs::Button(this, "bCancel", QStringLiteral("Non"));
    bSetup = statdialogs::Button(this, "bSetup", QStringLiteral("&Configurer l'imprimante"));
    for (QPushButton *b : {bOk, bCancel, bSetup}) {
        b->setMinimumWidth(75);
        row->addWidget(b);
    }
    row->addStretch();
    layout->addLayout(row);
    bOk->setDefault(true);
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bSetup, &QPushButton::clicked, this, [this] { SetupClick(); });
    adjustSize();
    // Measured after adjustSize so that it is the laid-out width; Prepare uses it as the lower
    // limit.
    minWidth_ = width();
}

TfSetup::~TfSetup() = default;

void TfSetup::Prepare(const QString &DocumentName)
{
    // The name is an argument of the format, never a format itself.
    lMsg->setText(Format(format_, DocumentName));
    // The text gets 64 pixels of room around it. With a minimum of 340, a text of 300 gives 364,
    // and one of 200 gives 264 and so 340.
    const int width = std::max(lMsg->fontMetrics().horizontalAdvance(lMsg->text()) + 64, minWidth_);
    resize(width, height());
    // The window is reused, and focus may still be on the button pressed last time.
    bOk->setFocus();
}

void TfSetup::SetupClick()
{
    TReportList list;
    // A single entry without a book, there just to carry the page setup and settings into the
    // dialog and back. Settings-only mode means the null book is not printed.
    list.Add(nullptr, pageInfo_, QString(), QString(), settings_);
    if (!ExecutePrintDialog(list, true, true))
        return;
    // Reached on acceptance alone, so cancelling the setup leaves the question's values unchanged.
    // The window stays open for the answer either way.
    pageInfo_.Assign(list.PageInfo(0));
    settings_.Assign(list.PrintSettings(0));
}

TfSetup *PrintConfirmationWindow()
{
    // Null before the first question and after the window has been freed. The caller gets no
    // ownership.
    return printdialogs_cpp::confirmation().get();
}

void FreePrintConfirmationWindow()
{
    // Pointers obtained earlier from PrintConfirmationWindow are dangling after this. The next
    // question creates a new window.
    printdialogs_cpp::confirmation().reset();
}

bool ShowPrintConfirmation(TReportPageInfo &PageInfo, TPrintSettings &Settings, const QString &DocumentName)
{
    auto &window = printdialogs_cpp::confirmation();
    // Created on first use and kept for later questions, so the text and both value sets must be
    // loaded anew each time.
    if (!window)
        window = std::make_unique<TfSetup>();
    window->Prepare(DocumentName);
    window->PageInfo().Assign(PageInfo);
    window->Settings().Assign(Settings);
    // Answering no also drops changes made through the setup button, since the caller's objects
    // are written after acceptance alone.
    if (printdialogs_cpp::run(window.get()) != QDialog::Accepted)
        return false;
    PageInfo.Assign(window->PageInfo());
    Settings.Assign(window->Settings());
    return true;
}

void RegisterPrintDialogs()
{
    SetF1PrintRoute([](const std::vector<TF1PrintJob> &Jobs, bool ShowDialog) {
        TReportList list;
        // Jobs without a book or page setup are left out, a book given twice is listed once by
        // Add, and a job without settings gets default ones.
        for (const TF1PrintJob &job : Jobs) {
            if (!job.Book || !job.PageSetup)
                continue;
            list.Add(job.Book, *job.PageSetup, job.ReportKey, job.Caption,
                     job.Settings ? *job.Settings : TPrintSettings());
        }
        return ExecutePrintDialog(list, ShowDialog, false);
    });
    // The caption serves as the document name in the question.
    SetF1PrintSettingsQuery([](TReportPageInfo &PageSetup, TPrintSettings &Settings, const QString &Caption) {
        return ShowPrintConfirmation(PageSetup, Settings, Caption);
    });
}

void UnregisterPrintDialogs()
{
    // The routes are cleared before the window is freed, so that the query cannot bring up a new
    // one through them.
    SetF1PrintRoute({});
    SetF1PrintSettingsQuery({});
    FreePrintConfirmationWindow();
}
