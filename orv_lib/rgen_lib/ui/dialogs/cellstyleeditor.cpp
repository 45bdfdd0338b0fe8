/*
 * Edits one cell style in place, inside a frame that other dialogs embed. LoadStyle keeps a
 * pointer to the caller's style and fills the widgets from it. Font and colour go into the style
 * as soon as the user picks them, while text and alignment wait for SaveStyle, so a host calls
 * LoadStyle first and SaveStyle before it reads the result. Both pickers run through replaceable
 * callbacks, and two free functions convert between report fonts and Qt fonts for the sample and
 * the font dialog.
 */
#include "orv_lib/rgen_lib/ui/dialogs/cellstyleeditor.h"
#include "orv_lib/rgen_lib/ui/dialogs/layoutparts.h"

#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/ui/lists/smalldialogs.h"
#include "orv_lib/rgen_lib/ui/dialogs/colordialog.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include <algorithm>

namespace cellstyleeditor_cpp {

} // namespace cellstyleeditor_cpp

QFont RptFontToQFont(const TRptFont &font)
{
    QFont f(font.Name);
    // Qt rejects point sizes of zero or less, so a font of size 0 is shown at 1 point.
    f.setPointSize(std::max(1, font.Size));
    f.setBold(font.Style & fsBold);
    f.setItalic(font.Style & fsItalic);
    f.setUnderline(font.Style & fsUnderline);
    f.setStrikeOut(font.Style & fsStrikeOut);
    return f;
}

void QFontToRptFont(const QFont &from, TRptFont &font)
{
    font.Name = from.family();
    // pointSize() is -1 for a font whose size was set in pixels; the old size is then kept.
    if (from.pointSize() > 0)
        font.Size = from.pointSize();
    // The style bits are rebuilt from nothing: a bold, underlined font gives fsBold | fsUnderline,
    // and any other bit that was set before is dropped.
    font.Style = (from.bold() ? fsBold : 0) | (from.italic() ? fsItalic : 0) | (from.underline() ? fsUnderline : 0) |
                 (from.strikeOut() ? fsStrikeOut : 0);
}

TfrmCellStyleEditor::TfrmCellStyleEditor(QWidget *parent) : TFrame(parent)
{
    setObjectName(QStringLiteral("frmCellStyleEditor"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    lblTitleText = new QLabel(QStringLiteral("Texte :"), this);
    lblTitleText->setObjectName(QStringLiteral("lblTitleText"));
    edtTitleText = new QLineEdit(this);
    edtTitleText->setObjectName(QStringLiteral("edtTitleText"));
    lblTitleText->setBuddy(edtTitleText);
    grid->addWidget(lblTitleText, 0, 0);
    grid->addWidget(edtTitleText, 0, 1, 1, 2);

    gbFont = new QGroupBox(QStringLiteral(" Police "), this);
    gbFont->setObjectName(QStringLiteral("gbFont"));
    auto *fontRow = new QHBoxLayout(gbFont);
    lblFontLbl = new QLabel(gbFont);
    lblFontLbl->setObjectName(QStringLiteral("lblFontLbl"));
    lblFontLbl->setMinimumHeight(28);
    btnFont = new QPushButton(QStringLiteral("..."), gbFont);
    btnFont->setObjectName(QStringLiteral("btnFont"));
    btnFont->setFixedWidth(28);
    fontRow->addWidget(lblFontLbl, 1);
    fontRow->addWidget(btnFont);
    grid->addWidget(gbFont, 1, 0, 1, 2);

    gbColor = new QGroupBox(QStringLiteral(" Couleur "), this);
    gbColor->setObjectName(QStringLiteral("gbColor"));
    auto *colorRow = new QHBoxLayout(gbColor);
    pnlCellColor = new QLabel(gbColor);
    pnlCellColor->setObjectName(QStringLiteral("pnlCellColor"));
    pnlCellColor->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlCellColor->setAutoFillBackground(true);
    pnlCellColor->setMinimumSize(50, 24);
    btnColor = new QPushButton(QStringLiteral("..."), gbColor);
    btnColor->setObjectName(QStringLiteral("btnColor"));
    btnColor->setFixedWidth(28);
    colorRow->addWidget(pnlCellColor, 1);
    colorRow->addWidget(btnColor);
    grid->addWidget(gbColor, 1, 2);

    pnlTextAlign = new QWidget(this);
    pnlTextAlign->setObjectName(QStringLiteral("pnlTextAlign"));
    auto *alignRow = new QHBoxLayout(pnlTextAlign);
    alignRow->setContentsMargins(0, 0, 0, 0);
    AlignButtons = new QButtonGroup(this);
    AlignButtons->setExclusive(true);
    // Each entry holds the address of a member pointer, so the loop can fill the three button
    // members. The order matters: the index is also the icon number, the button's id in the group
    // and the value stored in HorAlignment.
    const struct {
        QToolButton **button;
        const char *name;
        const char *hint;
    } aligns[] = {{&btnAlignLeft, "btnAlignLeft", "À gauche"},
                  {&btnAlignCenter, "btnAlignCenter", "Centré"},
                  {&btnAlignRight, "btnAlignRight", "À droite"}};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QToolButton(pnlTextAlign);
        b->setObjectName(QString::fromLatin1(aligns[i].name));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setIcon(LayoutAlignIcon(i));
        b->setToolTip(QString::fromUtf8(aligns[i].hint));
        b->setFixedSize(26, 24);
        AlignButtons->addButton(b, i);
        alignRow->addWidget(b);
        *aligns[i].button = b;
    }
    alignRow->addStretch(1);
    // A new group has no button down; this gives Alignment() a real id before a style is loaded.
    btnAlignLeft->setChecked(true);
    grid->addWidget(pnlTextAlign, 2, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    OnSelectColor = [this](TRptColor color) { return TRptColor(PickColor(quint32(color), this)); };
    // The dialog works on a Qt copy, so a cancelled choice leaves the report font untouched.
    OnSelectFont = [this](TRptFont &font) {
        QFont f = RptFontToQFont(font);
        if (!PickFont(f, this))
            return false;
        QFontToRptFont(f, font);
        return true;
    };
    // The callbacks are read at click time inside SelectColor and SelectFont, so a host can
    // replace them after construction.
    connect(btnColor, &QPushButton::clicked, this, [this] { SelectColor(); });
    connect(btnFont, &QPushButton::clicked, this, [this] { SelectFont(); });
}

TfrmCellStyleEditor *TfrmCellStyleEditor::Create(QWidget *parent)
{
    RegisterFormClass<TfrmCellStyleEditor>();
    return CreateForm<TfrmCellStyleEditor>(parent);
}

// The pointer is kept, so the style must live as long as the frame may use it. With null the
// widgets go on showing their old content, and saving or picking does nothing.
void TfrmCellStyleEditor::LoadStyle(TCellStyleInfo *style)
{
    Style = style;
    if (!Style)
        return;
    edtTitleText->setText(Style->Text);
    ShowFontSample();
    // An alignment outside 0 to 2 goes to the nearest button: 5 presses right, -1 presses left.
    // SaveStyle then writes the clamped value back.
    if (QAbstractButton *b = AlignButtons->button(std::clamp(Style->HorAlignment, 0, 2)))
        b->setChecked(true);
    showColor();
}

void TfrmCellStyleEditor::SaveStyle()
{
    if (!Style)
        return;
    Style->Text = edtTitleText->text();
    Style->HorAlignment = Alignment();
}

// checkedId() is -1 when no button is down, which counts as left.
int TfrmCellStyleEditor::Alignment() const { return std::max(0, AlignButtons->checkedId()); }

void TfrmCellStyleEditor::ShowFontSample()
{
    if (!Style)
        return;
    const TRptFont &f = Style->Font;
    // Arial at size 10 reads "Arial 10pt ,". The text gives the stored size even where the sample
    // font was raised to 1 point.
    lblFontLbl->setText(Format(QStringLiteral("%s %dpt ,"), f.Name, f.Size));
    lblFontLbl->setFont(RptFontToQFont(f));
    QPalette p = lblFontLbl->palette();
    p.setColor(QPalette::WindowText, RptColorToQColor(f.Color));
    lblFontLbl->setPalette(p);
}

void TfrmCellStyleEditor::showColor()
{
    QPalette p = pnlCellColor->palette();
    p.setColor(QPalette::Window, RptColorToQColor(Style ? Style->Color : 0xFFFFFF));
    pnlCellColor->setPalette(p);
}

void TfrmCellStyleEditor::SelectColor()
{
    if (!Style || !OnSelectColor)
        return;
    // The style changes here without waiting for SaveStyle, so a host that offers a cancel has to
    // load a copy.
    Style->Color = OnSelectColor(Style->Color);
    showColor();
}

void TfrmCellStyleEditor::SelectFont()
{
    if (!Style || !OnSelectFont)
        return;
    if (OnSelectFont(Style->Font))
        ShowFontSample();
}
