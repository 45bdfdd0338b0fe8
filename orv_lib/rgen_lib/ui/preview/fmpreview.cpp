/*
 * Shows the pages of a TorvPreview in a window and keeps caption and buttons in step with them.
 * TfmPreview asks the preview to draw a page; the image reaches TPreviewPaintBox through
 * ShowPageImage, and OnPagePainted reports back to pagePainted. Neither class owns the preview, so
 * each keeps a raw pointer that must be dropped when the preview goes: PreviewDestroyed clears the
 * box's pointer, then the form's through OnPreviewDestroyed. In the other direction, the
 * destructors detach box and handler from a preview that lives on.
 */
#include "orv_lib/rgen_lib/ui/preview/fmpreview.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

TPreviewPaintBox::TPreviewPaintBox(QWidget *parent) : QWidget(parent)
{
    // Qt does not erase the background of such a widget, so the state without an image has to fill
    // the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(100, 100);
}

TPreviewPaintBox::~TPreviewPaintBox()
{
    // The preview may have been given another box meanwhile; that binding must not be cut.
    if (preview_ && preview_->PaintBox() == this)
        preview_->SetPaintBox(nullptr);
}

void TPreviewPaintBox::SetPreview(TorvPreview *preview)
{
    if (preview_ && preview_->PaintBox() == this)
        preview_->SetPaintBox(nullptr);
    preview_ = preview;
    if (preview_) {
        // The box is bound before drawing, because the preview needs it for the page size and for
        // delivering the image.
        preview_->SetPaintBox(this);
        preview_->DrawPage(preview_->CurrentPage);
    }
}

void TPreviewPaintBox::ShowPageImage(const QImage &image)
{
    image_ = image;
    update();
}

void TPreviewPaintBox::PreviewDestroyed(TorvPreview *preview)
{
    // A notice from a preview that is no longer bound must not clear the current page.
    if (preview != preview_)
        return;
    // Cleared before the callback runs, so nothing called from there can reach the dying preview
    // through the box.
    preview_ = nullptr;
    image_ = QImage();
    update();
    if (OnPreviewDestroyed)
        OnPreviewDestroyed();
}

void TPreviewPaintBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (image_.isNull())
        painter.fillRect(rect(), QColor(0xAB, 0xAB, 0xAB));
    else
        painter.drawImage(QPoint(0, 0), image_);
}

void TPreviewPaintBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The image was made for the old size, so the page is drawn anew rather than stretched.
    if (preview_ && preview_->PaintBox() == this)
        preview_->DrawPage(preview_->CurrentPage);
}

TfmPreview::TfmPreview(QWidget *Owner) : TForm(Owner), LC1(new TLC(this))
{
    setObjectName(QStringLiteral("fmPreview"));
    setWindowFlags(Qt::Window);
    // Stands until the first page is painted or the preview is destroyed; then the text of LC1
    // takes over.
    setWindowTitle(QStringLiteral("Print Preview"));
    resize(640, 720);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QStringLiteral("1=Présentation préalable")});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QStyle *style = QApplication::style();
    tbPrevios = ToolBar1->addAction(style->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Page précédente"));
    tbPrevios->setObjectName(QStringLiteral("tbPrevios"));
    tbNext = ToolBar1->addAction(style->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Page suivante"));
    tbNext->setObjectName(QStringLiteral("tbNext"));
    tbPrint = ToolBar1->addAction(style->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Imprimer"));
    tbPrint->setObjectName(QStringLiteral("tbPrint"));
    tbClose = ToolBar1->addAction(style->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Fermer"));
    tbClose->setObjectName(QStringLiteral("tbClose"));
    layout->addWidget(ToolBar1);
    PB = new TPreviewPaintBox(this);
    PB->setObjectName(QStringLiteral("PB"));
    layout->addWidget(PB, 1);

    // The form's own pointer is reset here, or its destructor would later write to a destroyed
    // preview.
    PB->OnPreviewDestroyed = [this] {
        preview_ = nullptr;
        page_ = 1;
        setWindowTitle(LC1->GetConst(1));
        updateButtons();
    };

    connect(tbPrevios, &QAction::triggered, this, [this] { ShowPage(page_ - 1); });
    connect(tbNext, &QAction::triggered, this, [this] { ShowPage(page_ + 1); });
    connect(tbPrint, &QAction::triggered, this, [this] { PrintClick(); });
    connect(tbClose, &QAction::triggered, this, [this] { close(); });
    updateButtons();
}

TfmPreview::~TfmPreview()
{
    // The handler captures this form, so it must not stay in a preview that outlives it. PB
    // detaches itself when it is destroyed as a child.
    if (preview_)
        preview_->OnPagePainted = nullptr;
}

TfmPreview *TfmPreview::Create(QWidget *Owner)
{
    RegisterFormClass<TfmPreview>();
    return CreateForm<TfmPreview>(Owner);
}

void TfmPreview::SetPreview(TorvPreview *preview)
{
    // The former preview would otherwise go on reporting its pages to this form.
    if (preview_)
        preview_->OnPagePainted = nullptr;
    preview_ = preview;
    page_ = 1;
    if (preview_) {
        preview_->CurrentPage = 1;
        // Start page and handler are set before PB->SetPreview, which draws CurrentPage at once;
        // this way the first drawing already sets the caption.
        preview_->OnPagePainted = [this](TorvCustomPreviewPart *part) { pagePainted(part); };
    }
    PB->SetPreview(preview_);
    updateButtons();
}

void TfmPreview::ShowPage(int page)
{
    // A page outside 1 to the page count is ignored, and the current one stays.
    if (!preview_ || page < 1 || page > preview_->GetPageCount())
        return;
    page_ = page;
    preview_->DrawPage(page);
    updateButtons();
}

void TfmPreview::PrintClick()
{
    if (!preview_)
        return;
    // A failed print ends at the click: the event sink shows it.
    try {
        preview_->PrintAll();
    } catch (const std::exception &e) {
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
    }
}

void TfmPreview::pagePainted(TorvCustomPreviewPart *part)
{
    // Taken from the preview, since a redraw may come from the box, as on a resize, and not from
    // ShowPage.
    page_ = preview_ ? preview_->CurrentPage : 1;
    if (!part) {
        setWindowTitle(LC1->GetConst(1));
        return;
    }
    int partPage = 0;
    // Turns the page number of the whole preview into the page within its part, which the caption
    // shows.
    preview_->PartOfPage(page_, &partPage);
    const auto *book = dynamic_cast<TF1PreviewPart *>(part);
    const QString description = book ? book->PageDescription(partPage) : Format(QStringLiteral("%d"), partPage);
    // A part titled "Invoice" that is no TF1PreviewPart, at its page 2, gives "Présentation
    // préalable - Invoice [2]" with the constant set above.
    setWindowTitle(Format(QStringLiteral("%s - %s [%s]"), LC1->GetConst(1), part->Title, description));
    updateButtons();
}

void TfmPreview::updateButtons()
{
    // With 3 pages and page_ at 3, previous is enabled and next is not, as 3 < 3 fails; with no
    // pages, printing is disabled too.
    const int count = preview_ ? preview_->GetPageCount() : 0;
    tbPrevios->setEnabled(preview_ && page_ > 1);
    tbNext->setEnabled(preview_ && page_ < count);
    tbPrint->setEnabled(preview_ && count > 0);
}
