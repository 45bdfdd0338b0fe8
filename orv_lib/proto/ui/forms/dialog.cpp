/*
 * Builds a dialog of three stacked panels (header, buttons, details) and runs it modally.
 * ShowDialog creates the dialog, lets Setup fill in texts and button states, records it as the
 * current one and enters exec. The show event then folds the details away, fits the pop-up menu to
 * whether OnOpenItem is set and centres the window, so the handler has to be assigned before
 * showing. Folding works by fixing the window height to the sum of the panels in view.
 */
#include "orv_lib/proto/ui/forms/dialog.h"

#include "orv_lib/common/lang/lc.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace dialog_cpp {

// Holds the pointer behind Current(). ShowDialog sets it and the destructor clears it, so it does
// not outlive the dialog it names.
TfDialog *&current()
{
    static TfDialog *p = nullptr;
    return p;
}

constexpr int kWidth = 420;
constexpr int kMainHeight = 90;
constexpr int kBottomHeight = 40;
constexpr int kDetailHeight = 140;
constexpr int kButtonWidth = 90;

// A button as wide as the larger of its width and its caption plus 20.
void fitButton(QPushButton *b, const QString &caption)
{
    b->setText(caption);
    // The constructor has already set the width to 90, so a caption 60 pixels wide keeps 90 and
    // one 100 pixels wide gives 120. A button grows this way but does not shrink again for a
    // later, shorter caption.
    b->setFixedWidth(std::max(b->width(), b->fontMetrics().horizontalAdvance(caption) + 20));
}

} // namespace dialog_cpp

TfDialog::TfDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fDialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QStringLiteral("1=Детали")});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pMain = new QWidget(this);
    pMain->setObjectName(QStringLiteral("pMain"));
    pMain->setFixedHeight(dialog_cpp::kMainHeight);
    auto *mainLayout = new QVBoxLayout(pMain);
    mainLayout->setContentsMargins(5, 5, 5, 5);
    lHeader = new QLabel(pMain);
    lHeader->setObjectName(QStringLiteral("lHeader"));
    lHeader->setAlignment(Qt::AlignCenter);
    lHeader->setWordWrap(true);
    lHeader->setTextFormat(Qt::PlainText);
    mainLayout->addWidget(lHeader);
    layout->addWidget(pMain);

    pBottom = new QWidget(this);
    pBottom->setObjectName(QStringLiteral("pBottom"));
    pBottom->setFixedHeight(dialog_cpp::kBottomHeight);
    auto *buttons = new QHBoxLayout(pBottom);
    buttons->setContentsMargins(8, 6, 8, 6);
    buttons->setSpacing(6);
    bOk = new QPushButton(QStringLiteral("Ok"), pBottom);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Отмена"), pBottom);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bDetail = new QPushButton(QStringLiteral("Детали >>"), pBottom);
    bDetail->setObjectName(QStringLiteral("bDetail"));
    // Push buttons in a dialog are auto-default: one with the focus would take the Enter key from
    // OK. Switching this off here and for Cancel keeps Enter on OK.
    bDetail->setAutoDefault(false);
    bCancel->setAutoDefault(false);
    for (QPushButton *b : {bOk, bCancel, bDetail}) {
        b->setFixedWidth(dialog_cpp::kButtonWidth);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addWidget(pBottom);

    pDetail = new QWidget(this);
    pDetail->setObjectName(QStringLiteral("pDetail"));
    auto *detailLayout = new QVBoxLayout(pDetail);
    detailLayout->setContentsMargins(8, 0, 8, 8);
    lbDocs = new QListWidget(pDetail);
    lbDocs->setObjectName(QStringLiteral("lbDocs"));
    lbDocs->setContextMenuPolicy(Qt::CustomContextMenu);
    detailLayout->addWidget(lbDocs);
    layout->addWidget(pDetail, 1);

    pmDocs = new QMenu(this);
    miOpenItem = pmDocs->addAction(QStringLiteral("Открыть"));
    miOpenItem->setObjectName(QStringLiteral("miOpenItem"));
    miSep1 = pmDocs->addSeparator();
    miSep1->setObjectName(QStringLiteral("miSep1"));
    miCopy = pmDocs->addAction(QStringLiteral("Копировать"));
    miCopy->setObjectName(QStringLiteral("miCopy"));
    miCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // Together with adding the action to the list, this context makes Ctrl+C work while the list
    // or a child of it has the focus.
    miCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    lbDocs->addAction(miCopy);

    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bDetail, &QPushButton::clicked, this, [this] { bDetailClick(); });
    connect(miOpenItem, &QAction::triggered, this, [this] { miOpenItemClick(); });
    connect(miCopy, &QAction::triggered, this, [this] { miCopyClick(); });
    connect(lbDocs, &QListWidget::itemDoubleClicked, this, [this] { lbDocsDblClick(); });
    connect(lbDocs, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmDocs->popup(lbDocs->viewport()->mapToGlobal(at)); });

    // The design height of the details, remembered before they are hidden.
    detailHeight_ = dialog_cpp::kDetailHeight;
    OnOpenItem = nullptr;
    // Both upper panels have fixed heights, so the sum is 90 + 40 + 140 = 270 even before the
    // layout has run.
    resize(dialog_cpp::kWidth, BaseHeight() + detailHeight_);
}

TfDialog::~TfDialog()
{
    // The test leaves the pointer alone when another dialog has become the current one in the
    // meantime.
    if (dialog_cpp::current() == this)
        dialog_cpp::current() = nullptr;
}

TfDialog *TfDialog::Current() { return dialog_cpp::current(); }

int TfDialog::BaseHeight() const { return pMain->height() + pBottom->height(); }

// isHidden reads the panel's own flag, so the answer does not depend on the dialog being on
// screen, as isVisible would.
bool TfDialog::DetailsShown() const { return !pDetail->isHidden(); }

void TfDialog::Setup(const QStringList *details, const QString &caption, const QString &header, bool cancelVisible,
                     bool okDisabled, const QString &okCaption, const QString &cancelCaption)
{
    if (details) {
        lbDocs->clear();
        lbDocs->addItems(*details);
    }
    if (!caption.isEmpty())
        setWindowTitle(caption);
    // Kept unchanged for CopyText and HeaderText; only the label gets the shortened form, in which
    // "A\r\nB\r\n" becomes "A\nB".
    header_ = header;
    // The label shows the lines without the line break that ends the last.
    QString shown = header;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (shown.endsWith(u'\n'))
        shown.chop(1);
    lHeader->setText(shown);
    bCancel->setVisible(cancelVisible);
    bOk->setEnabled(!okDisabled);
    if (!okCaption.isEmpty())
        dialog_cpp::fitButton(bOk, okCaption);
    if (!cancelCaption.isEmpty())
        dialog_cpp::fitButton(bCancel, cancelCaption);
}

void TfDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each time the program shows it (not when the window system restores it).
    if (event->spontaneous())
        return;
    // Has to come before the centring below, which works from the folded height of 130.
    setDetailsShown(false);
    bDetail->setText(LC1->GetConst(1) + QStringLiteral(" >>"));
    const bool canOpen = static_cast<bool>(OnOpenItem);
    miOpenItem->setVisible(canOpen);
    miSep1->setVisible(canOpen);
    miOpenItem->setEnabled(canOpen && lbDocs->count() > 0);
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TfDialog::setDetailsShown(bool shown)
{
    pDetail->setVisible(shown);
    // Gives 130 folded and 270 unfolded. Because the height is fixed, the user can change only the
    // width.
    const int height = BaseHeight() + (shown ? detailHeight_ : 0);
    setFixedHeight(height);
    bDetail->setText(LC1->GetConst(1) + (shown ? QStringLiteral(" <<") : QStringLiteral(" >>")));
}

void TfDialog::bDetailClick() { setDetailsShown(pDetail->isHidden()); }

QString TfDialog::CopyText() const
{
    // The header's line break and the one put before each line leave an empty line between them:
    // "T\r\nH\r\n\r\nfirst\r\nsecond". The header is the original text, with any line breaks at
    // its end.
    QString text = windowTitle() + QStringLiteral("\r\n") + header_ + QStringLiteral("\r\n");
    for (int i = 0; i < lbDocs->count(); ++i)
        text += QStringLiteral("\r\n") + lbDocs->item(i)->text();
    return text;
}

void TfDialog::miCopyClick() { QGuiApplication::clipboard()->setText(CopyText()); }

void TfDialog::miOpenItemClick()
{
    if (!OnOpenItem || lbDocs->count() == 0)
        return;
    // An item can be current without being selected, so both are tested. Lines added by Setup
    // carry no item data, and the handler then gets a null object.
    QListWidgetItem *item = lbDocs->currentItem();
    if (!item || !item->isSelected())
        return;
    OnOpenItem(item->text(), item->data(Qt::UserRole).value<QObject *>());
}

void TfDialog::lbDocsDblClick() { miOpenItemClick(); }

int TfDialog::ShowDialog(const QStringList &details, const QString &caption, const QString &header,
                         bool cancelVisible, bool okDisabled, const QString &okCaption, const QString &cancelCaption)
{
    std::unique_ptr<TfDialog> dialog(new TfDialog(QApplication::activeWindow()));
    dialog->Setup(&details, caption, header, cancelVisible, okDisabled, okCaption, cancelCaption);
    // Set before exec, which does not return until the dialog closes, so that code run from its
    // event loop can reach the dialog through Current().
    dialog_cpp::current() = dialog.get();
    return dialog->exec();
}
