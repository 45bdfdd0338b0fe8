/*
 * Asks before a run whether to limit the number of rows, and shows a warning strip when the
 * options request it. ShowRunOptions drives the dialog: SetOptions fills and sizes it before exec,
 * bOkClick lets it close only if TakeOptions accepts the count, and TakeOptions then runs again to
 * fill the caller's options. The controls are placed by hand from the pixel constants below,
 * without layouts, so a change in one panel's height or width must be carried through SetOptions.
 */
#include "orv_lib/stat/ui/dialogs/statrun.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/proto/ui/grid/gridstate.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"

#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>

#include <algorithm>

namespace statrun_cpp {

// Pixel sizes shared by the constructor and SetOptions; the three heights are those of the stacked
// panels, from top to bottom.
constexpr int Margin = 8;
constexpr int WarnHeight = 41;
constexpr int LimitHeight = 33;
constexpr int BottomHeight = 41;
constexpr int CountWidth = 65;
constexpr int ButtonWidth = 75;

} // namespace statrun_cpp

TfStatRun::TfStatRun(QWidget *parent) : QDialog(parent)
{
    using namespace statrun_cpp;
    using statdialogs::Named;
    setObjectName(QStringLiteral("fStatRun"));
    setWindowTitle(QStringLiteral("Run report"));
    // CustomizeWindowHint switches off the default title bar buttons, so the title and the close
    // button have to be named explicitly.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    pFilterWarn = Named<QWidget>(this, "pFilterWarn");
    Image1 = Named<QLabel>(pFilterWarn, "Image1");
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    Image1->setGeometry(Margin, 4, 32, 32);
    lblFilterWarn = Named<QLabel>(pFilterWarn, "lblFilterWarn");
    lblFilterWarn->setText(QString::fromUtf8("Запустить запрос без фильтра ?"));
    lblFilterWarn->adjustSize();
    lblFilterWarn->move(Margin + 32 + Margin, (WarnHeight - lblFilterWarn->height()) / 2);

    pRecsLimit = Named<QWidget>(this, "pRecsLimit");
    fTop = Named<QCheckBox>(pRecsLimit, "fTop");
    fTop->setText(QString::fromUtf8("Limiter la sélection :"));
    fTop->adjustSize();
    fTop->move(Margin, (LimitHeight - fTop->height()) / 2);
    fNTop = Named<QLineEdit>(pRecsLimit, "fNTop");
    fNTop->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), fNTop));
    // Never shown; it only measures the caption's width in the font of fTop.
    lblTest = Named<QLabel>(this, "lblTest");
    lblTest->hide();
    // The caption's end: the box's indicator, its spacing and the text as
    // the measuring label draws it.
    lblTest->setFont(fTop->font());
    lblTest->setText(fTop->text());
    lblTest->adjustSize();
    const int captionEnd = fTop->x() + style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, fTop) +
                           style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, fTop) + lblTest->width();
    fNTop->setGeometry(captionEnd + Margin, (LimitHeight - 22) / 2, CountWidth, 22);

    pBottom = Named<QWidget>(this, "pBottom");
    bOk = statdialogs::Button(pBottom, "bOk", QStringLiteral("Run"));
    bOk->setDefault(true);
    bCancel = statdialogs::Button(pBottom, "bCancel", QStringLiteral("Cancel"));
    connect(bOk, &QPushButton::clicked, this, &TfStatRun::bOkClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Once the dialog is visible only the two row limit controls change, so the window does not resize
// or jump under the user.
void TfStatRun::SetOptions(const TStatRunOptions &options)
{
    using namespace statrun_cpp;
    fTop->setChecked(options.TopRows);
    // TakeOptions stores -1 when the limit is off; it is shown as 0 because the box takes digits
    // only.
    fNTop->setText(QString::number(std::max(options.RowCount, 0)));
    if (isVisible())
        return;
    pFilterWarn->setVisible(options.ShowNoFilterWarning);
    const int warn = options.ShowNoFilterWarning ? WarnHeight : 0;
    // QRect::right() is x + width - 1, hence the + 1 here and for the label.
    int width = fNTop->geometry().right() + 1;
    if (options.ShowNoFilterWarning)
        width = std::max(width, lblFilterWarn->geometry().right() + 1);
    // The buttons always fit.
    width = std::max(width + Margin, 3 * Margin + 2 * ButtonWidth);
    // With the warning the panels start at 0, 41 and 74 and the dialog is 115 high; without it the
    // limit panel moves up to 0 and the height is 74.
    pFilterWarn->setGeometry(0, 0, width, WarnHeight);
    pRecsLimit->setGeometry(0, warn, width, LimitHeight);
    pBottom->setGeometry(0, warn + LimitHeight, width, BottomHeight);
    const int buttonHeight = std::max(bOk->sizeHint().height(), 25);
    const int buttonTop = (BottomHeight - buttonHeight) / 2;
    bCancel->setGeometry(width - Margin - ButtonWidth, buttonTop, ButtonWidth, buttonHeight);
    // At the smallest width, 3 * 8 + 2 * 75 = 174, Run starts at 8 and Cancel at 91, which leaves
    // 8 pixels at both sides and between them.
    bOk->setGeometry(width - 2 * (Margin + ButtonWidth), buttonTop, ButtonWidth, buttonHeight);
    setFixedSize(width, pRecsLimit->geometry().bottom() + 1 + BottomHeight);
    CenterControlOnWorkArea(this);
}

// Writes TopRows and RowCount only after the check, and leaves ShowNoFilterWarning as the caller
// set it.
bool TfStatRun::TakeOptions(TStatRunOptions &options)
{
    int count = -1;
    if (fTop->isChecked()) {
        bool whole = false;
        count = fNTop->text().toInt(&whole);
        // The validator lets through an empty box and numbers too large for int, such as
        // 99999999999; toInt fails on both and they are refused here.
        if (!whole || count < 0) {
            ShowErrorMessage(QStringLiteral("The number of rows must be a whole number"));
            fNTop->setFocus();
            return false;
        }
    }
    options.TopRows = fTop->isChecked();
    options.RowCount = count;
    return true;
}

void TfStatRun::bOkClick()
{
    // taken_ only receives the trial result; a refused count keeps the dialog open.
    if (TakeOptions(taken_))
        accept();
}

bool ShowRunOptions(TStatRunOptions &options)
{
    TfStatRun dialog(QApplication::activeWindow());
    dialog.SetOptions(options);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The controls still hold what bOkClick accepted, so this second reading yields the same
    // choice.
    return dialog.TakeOptions(options);
}
