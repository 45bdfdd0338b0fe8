/*
 * Lets the user pick a paper format of the default printer and an orientation, and carries both
 * between the controls and a page info object. Loading fills the format list, selects the stored
 * or default paper and sets the orientation; ShowSize() then derives the two size fields and the
 * sheet picture. Applying reads those fields back, so they must match the selected format and
 * orientation by then. ValidateInput() is a separate step that reports bad input by exception;
 * ApplyToPageInfo() does not call it.
 */
#include "orv_lib/rgen_lib/ui/dialogs/printersetup.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rgen_lib/printers/printersorv.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace printersetup_cpp {

// A sheet with lines of text, upright or lying.
QPixmap sheetPicture(bool landscape)
{
    const int w = landscape ? 46 : 34, h = landscape ? 34 : 46;
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The sheet is centred in the 48 by 48 picture, and one pixel is taken off each side length to
    // leave room for the outline. Upright it starts at (7, 1) and ends at (40, 46).
    const QRectF sheet((48 - w) / 2.0, (48 - h) / 2.0, w - 1, h - 1);
    const double fold = 8;
    QPolygonF outline;
    outline << sheet.topLeft() << QPointF(sheet.right() - fold, sheet.top()) << QPointF(sheet.right(), sheet.top() + fold)
            << sheet.bottomRight() << sheet.bottomLeft();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(outline);
    p.drawPolyline(QPolygonF() << QPointF(sheet.right() - fold, sheet.top())
                               << QPointF(sheet.right() - fold, sheet.top() + fold)
                               << QPointF(sheet.right(), sheet.top() + fold));
    p.setPen(QPen(QColor(0x40, 0x60, 0xA0), 1));
    // Text lines start 4 below the fold: upright at y 13, then every 4 up to 41, eight lines in
    // all; lying there are five.
    for (double y = sheet.top() + fold + 4; y < sheet.bottom() - 3; y += 4)
        p.drawLine(QPointF(sheet.left() + 4, y), QPointF(sheet.right() - 4, y));
    return pm;
}

// The text is parsed again by ShowSize() and ApplyToPageInfo(), so the format has to stay one that
// TryStrToFloat() and StrToFloat() can read.
QString sizeText(double cm) { return FormatFloat(QStringLiteral("0.0"), cm); }

} // namespace printersetup_cpp

TfmPrinterSetup::TfmPrinterSetup(QWidget *parent) : TForm(parent), LC1(new TLC(this))
{
    setObjectName(QStringLiteral("fmPrinterSetup"));
    setWindowTitle(QStringLiteral("fmPrinterSetup"));
    setWindowFlags(Qt::FramelessWindowHint | (parent ? Qt::Widget : Qt::Window));
    LC1->SetName(QStringLiteral("LC1"));
    // ValidateInput() asks for text 2 by its number, so the numbering must be kept.
    LC1->SetConsts(QStringList{QStringLiteral("1=Не задан принтер"), QStringLiteral("2=Не выбран формат бумаги")});

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GroupBox1 = new QGroupBox(QStringLiteral(" Настройка принтера "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    outer->addWidget(GroupBox1);
    auto *grid = new QGridLayout(GroupBox1);

    lblFormat = new QLabel(QStringLiteral("Формат листа"), GroupBox1);
    lblFormat->setObjectName(QStringLiteral("lblFormat"));
    cbFormats = new QComboBox(GroupBox1);
    cbFormats->setObjectName(QStringLiteral("cbFormats"));
    cbFormats->setMinimumWidth(170);
    lblFormat->setBuddy(cbFormats);
    grid->addWidget(lblFormat, 0, 0, 1, 2);
    grid->addWidget(cbFormats, 0, 2, 1, 3);

    imgPortrait = new QLabel(GroupBox1);
    imgPortrait->setObjectName(QStringLiteral("imgPortrait"));
    imgPortrait->setPixmap(printersetup_cpp::sheetPicture(false));
    imgLandcape = new QLabel(GroupBox1);
    imgLandcape->setObjectName(QStringLiteral("imgLandcape"));
    imgLandcape->setPixmap(printersetup_cpp::sheetPicture(true));
    imgLandcape->hide();
    // Both pictures share one grid cell; ShowSize() shows one and hides the other.
    grid->addWidget(imgPortrait, 1, 0, 2, 1);
    grid->addWidget(imgLandcape, 1, 0, 2, 1);

    rbtnPortrait = new QRadioButton(QStringLiteral("Portrait"), GroupBox1);
    rbtnPortrait->setObjectName(QStringLiteral("rbtnPortrait"));
    rbtnPortrait->setChecked(true);
    rbtnLanscape = new QRadioButton(QStringLiteral("Paysage"), GroupBox1);
    rbtnLanscape->setObjectName(QStringLiteral("rbtnLanscape"));
    grid->addWidget(rbtnPortrait, 1, 1);
    grid->addWidget(rbtnLanscape, 2, 1);

    lblX = new QLabel(QStringLiteral("X, cm"), GroupBox1);
    lblX->setObjectName(QStringLiteral("lblX"));
    edX = new QLineEdit(QStringLiteral("21,0"), GroupBox1);
    edX->setObjectName(QStringLiteral("edX"));
    lblY = new QLabel(QStringLiteral("Y, cm"), GroupBox1);
    lblY->setObjectName(QStringLiteral("lblY"));
    edY = new QLineEdit(QStringLiteral("29,7"), GroupBox1);
    edY->setObjectName(QStringLiteral("edY"));
    for (QLineEdit *e : {edX, edY}) {
        e->setFixedWidth(60);
        e->installEventFilter(this);
    }
    grid->addWidget(lblX, 1, 3);
    grid->addWidget(edX, 1, 4);
    grid->addWidget(lblY, 2, 3);
    grid->addWidget(edY, 2, 4);
    grid->setColumnStretch(2, 1);

    connect(cbFormats, &QComboBox::currentIndexChanged, this, [this] { ShowSize(); });
    // clicked fires for the user's clicks but not for setChecked(), which is why
    // LoadFromPageInfo() calls ShowSize() itself.
    connect(rbtnLanscape, &QRadioButton::clicked, this, [this] { ShowSize(); });
    connect(rbtnPortrait, &QRadioButton::clicked, this, [this] { ShowSize(); });
}

TfmPrinterSetup *TfmPrinterSetup::Create(QWidget *owner, int left, int top, TReportPageInfo *pageInfo)
{
    RegisterFormClass<TfmPrinterSetup>();
    TfmPrinterSetup *form = CreateForm<TfmPrinterSetup>(owner);
    // PageInfo must be set before LoadFromPageInfo(), which reads it. Without an owner the form is
    // filled but not shown here.
    form->PageInfo = pageInfo;
    if (owner) {
        form->move(left, top);
        form->show();
    }
    form->LoadFromPageInfo();
    return form;
}

TorvPrinter *TfmPrinterSetup::GetPrinter() const { return GetOrvPrinters()->GetDefaultPrinter(); }

TorvPaperFormat *TfmPrinterSetup::GetSelectedFormat() const
{
    if (cbFormats->currentIndex() < 0)
        return nullptr;
    // The item data holds the pointer FillFormats() stored as void *, so both places must cast
    // from and to the same type.
    return static_cast<TorvPaperFormat *>(cbFormats->currentData().value<void *>());
}

void TfmPrinterSetup::FillFormats()
{
    // Clearing and adding items change the current index; blocking the signal keeps ShowSize()
    // from running on a half-filled list.
    const QSignalBlocker block(cbFormats);
    cbFormats->clear();
    TorvPrinter *printer = GetPrinter();
    if (!printer)
        return;
    TorvPaperFormat *selected = printer->GetDefaultPaper();
    for (int i = 0; i < printer->GetPaperCount(); ++i) {
        TorvPaperFormat *paper = printer->GetPaper(i);
        cbFormats->addItem(paper->Name(), QVariant::fromValue(static_cast<void *>(paper)));
        if (paper == selected)
            cbFormats->setCurrentIndex(i);
    }
    // A combo box selects its first item by itself when it is filled, so having no default paper
    // needs an explicit -1.
    if (!selected)
        cbFormats->setCurrentIndex(-1);
}

void TfmPrinterSetup::LoadFromPageInfo()
{
    FillFormats();
    if (!PageInfo)
        return;
    if (!PageInfo->PageFormatType().isEmpty()) {
        // The format is found by its exact name, as ApplyToPageInfo() stored it. A name this
        // printer does not offer leaves the default paper selected.
        const int i = cbFormats->findText(PageInfo->PageFormatType(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0) {
            const QSignalBlocker block(cbFormats);
            cbFormats->setCurrentIndex(i);
        }
    }
    // A default page info takes its orientation from the printer source, or upright if there is
    // none. Loading already writes this into PageInfo, before anything is applied.
    if (PageInfo->IsDefault()) {
        IPrinterSource *source = GetPrinterSource();
        const bool landscape = source && source->DefaultLandscape();
        rbtnLanscape->setChecked(landscape);
        PageInfo->SetLandscape(landscape);
    } else {
        rbtnLanscape->setChecked(PageInfo->Landscape());
    }
    rbtnPortrait->setChecked(!rbtnLanscape->isChecked());
    ShowSize();
}

void TfmPrinterSetup::ShowSize()
{
    if (TorvPaperFormat *paper = GetSelectedFormat()) {
        const double w = paper->GetPageWidthCm(), h = paper->GetPageHeightCm();
        const bool landscape = rbtnLanscape->isChecked();
        // Paper sizes are taken as upright, so lying swaps them: 21.0 by 29.7 shows X 29.7 and Y
        // 21.0.
        edX->setText(printersetup_cpp::sizeText(landscape ? h : w));
        edY->setText(printersetup_cpp::sizeText(landscape ? w : h));
    }
    // The size is shown only.
    for (QLineEdit *e : {edX, edY}) {
        e->setEnabled(false);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
        e->setPalette(p);
    }
    double x = 0, y = 0;
    // The picture follows the numbers shown, not the radio button: it lies only when X is greater
    // than Y. Text that does not parse gives the upright sheet.
    const bool landscape = TryStrToFloat(edX->text(), x) && TryStrToFloat(edY->text(), y) && x > y;
    imgLandcape->setVisible(landscape);
    imgPortrait->setVisible(!landscape);
}

// Throws if no format is selected, which includes having no printer, or if a size does not parse.
// The conversions run only for their exceptions, so the result is never false.
bool TfmPrinterSetup::ValidateInput()
{
    if (!GetSelectedFormat())
        throw Exception(LC1->GetConst(2));
    (void)StrToFloat(edX->text());
    (void)StrToFloat(edY->text());
    return true;
}

void TfmPrinterSetup::ApplyToPageInfo()
{
    if (!PageInfo)
        return;
    // Both sizes are converted before the first setter, so a conversion error leaves PageInfo
    // unchanged.
    const double x = StrToFloat(edX->text()), y = StrToFloat(edY->text());
    const bool landscape = rbtnLanscape->isChecked();
    // Undoes the swap of ShowSize(): lying with X 29.7 and Y 21.0 stores width 21.0, height 29.7
    // and the landscape flag. The stored size thus stays upright, and the flag alone tells the
    // orientation.
    PageInfo->SetPageWidth(landscape ? y : x);
    PageInfo->SetPageHeight(landscape ? x : y);
    PageInfo->SetLandscape(landscape);
    PageInfo->SetPageFormatType(cbFormats->currentIndex() >= 0 ? cbFormats->currentText() : QString());
}

bool TfmPrinterSetup::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == edX || watched == edY) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Backspace)
            return false;
        // Typed characters only: moving and editing keys are no characters.
        const QString text = key->text();
        // Arrows and Delete carry no printable text, and Ctrl+C carries a control character, so
        // all of them reach the edit.
        if (text.isEmpty() || !text[0].isPrint())
            return false;
        const QChar c = text[0];
        const bool passes = text.size() == 1 && (c == QLatin1Char('.') || c == FormatSettings().DecimalSeparator ||
                                                 (c >= QLatin1Char('0') && c <= QLatin1Char('9')));
        // Returning true swallows the key: letters, signs and spaces never arrive, while digits,
        // "." and the locale's separator go on to the base class.
        if (!passes)
            return true;
    }
    return TForm::eventFilter(watched, event);
}
