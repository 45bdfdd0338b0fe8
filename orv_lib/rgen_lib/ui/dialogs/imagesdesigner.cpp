/*
 * Lets the user place the pictures of a report page on a print preview, with the mouse or through
 * fields in millimetres. Edits go to Working, a copy of the page setup, and reach Target only
 * through Apply. Each painting reports the page geometry and every drawn picture's rectangle
 * through hooks set in BuildPreview, and this keeps Scale and the pixel boxes current. Drags
 * change a box in pixels and Commit turns it into centimetres. Logos point into the preview's
 * parts, so Logos go before the preview, and the preview before its workbook. controlLock_ is
 * above zero while code fills the controls, which silences their handlers.
 */
#include "orv_lib/rgen_lib/ui/dialogs/imagesdesigner.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/sheet/workbook.h"

#include <QtCore/QFileInfo>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace imagesdesigner_cpp {

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int nearest(double v) { return int(std::lround(v)); }

// The edges a grabbed handle moves (1 left, 3 top, 5 right, 7 bottom);
// handle 0 moves the whole box.
QList<int> movedEdges(int handle)
{
    // The order within a corner matters: a proportional drag in dragBox keeps just the first edge.
    // Corners therefore list the top or bottom edge first, so the vertical movement leads and the
    // width is derived from the height.
    switch (handle) {
    case 0:
        return {1, 3, 5, 7};
    case 2:
        return {3, 1};
    case 4:
        return {3, 5};
    case 6:
        return {7, 5};
    case 8:
        return {7, 1};
    default:
        return {handle};
    }
}

// Gives the handle that sits at the same spot after the top and bottom edges were swapped: 6
// (bottom right) becomes 4 (top right). Handles 0, 1 and 5 lie on neither edge and stay as they
// are.
int mirrorVertically(int h)
{
    switch (h) {
    case 2: return 8;
    case 8: return 2;
    case 3: return 7;
    case 7: return 3;
    case 4: return 6;
    case 6: return 4;
    default: return h;
    }
}

// The same for swapped left and right edges; 0, 3 and 7 stay. A corner dragged past both opposite
// edges goes through both functions, so 6 becomes 4 and then 2.
int mirrorHorizontally(int h)
{
    switch (h) {
    case 1: return 5;
    case 5: return 1;
    case 2: return 4;
    case 4: return 2;
    case 6: return 8;
    case 8: return 6;
    default: return h;
    }
}

// Opposite handles share a cursor. The default is meant for 4 and 8 but also catches 0, so the
// caller has to test for "no handle" first.
Qt::CursorShape handleCursor(int h)
{
    switch (h) {
    case 1:
    case 5:
        return Qt::SizeHorCursor;
    case 2:
    case 6:
        return Qt::SizeFDiagCursor;
    case 3:
    case 7:
        return Qt::SizeVerCursor;
    default:
        return Qt::SizeBDiagCursor;
    }
}

QIcon plusMinusIcon(bool plus)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(plus ? QColor(0x20, 0x80, 0x20) : QColor(0xC0, 0x20, 0x20), 3));
    p.drawLine(3, 8, 13, 8);
    if (plus)
        p.drawLine(8, 3, 8, 13);
    return QIcon(pm);
}

// A command of a button: a failure is shown by the event sink, not raised
// out of the click.
void shown(const std::function<void()> &command)
{
    // Only std::exception and its descendants end here; anything else thrown still leaves the
    // click handler.
    try {
        command();
    } catch (const std::exception &e) {
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
    }
}

} // namespace imagesdesigner_cpp

// ---------------------------------------------------------------- one picture

TLogo::TLogo(TfmPreviewImagesDesigner *designer, TLogotip *part)
    : Designer(designer), PartLeft(part->GetLeft()), PartTop(part->GetTop()), PartWidth(part->GetWidth()),
      PartHeight(part->GetHeight()), Part(part)
{
    // The stored size wins over the picture's own pixels: 4 cm by 3 cm gives 0.75 whatever the
    // file holds. With no stored width, a picture of 200 by 100 pixels gives 0.5, and with no
    // picture either the ratio stays 1. A stored height of 0 gives a ratio of 0, which
    // KeepProportions has to avoid dividing by.
    if (PartWidth != 0)
        AspectRatio = PartHeight / PartWidth;
    else if (part->Picture.width() > 0)
        AspectRatio = double(part->Picture.height()) / part->Picture.width();
}

QPoint TLogo::HandlePoint(int handle) const
{
    const int midX = (Box.Left + Box.Right) / 2, midY = (Box.Top + Box.Bottom) / 2;
    switch (handle) {
    case 1: return {Box.Left, midY};
    case 2: return {Box.Left, Box.Top};
    case 3: return {midX, Box.Top};
    case 4: return {Box.Right, Box.Top};
    case 5: return {Box.Right, midY};
    case 6: return {Box.Right, Box.Bottom};
    case 7: return {midX, Box.Bottom};
    default: return {Box.Left, Box.Bottom};
    }
}

int TLogo::HandleAt(const QPoint &point) const
{
    // Only a selected picture shows handles, so only it can be caught by one. On a small box the
    // handles overlap and the lowest number wins.
    if (!Selected)
        return 0;
    for (int h = 1; h <= 8; ++h) {
        const QPoint p = HandlePoint(h);
        if (std::abs(p.x() - point.x()) <= 3 && std::abs(p.y() - point.y()) <= 3)
            return h;
    }
    return 0;
}

void TLogo::Commit()
{
    // Parts are placed relative to the printable area, while the box is in paint box pixels. With
    // Scale 0.025 and the printable area starting at pixel 40, a box left of 120 becomes (120 -
    // 40) * 0.025 = 2 cm. The part is written first, because UpdateControls reads the new values
    // back from it.
    const double s = Designer->Scale;
    const QPointF origin = Designer->PrintableRect.topLeft();
    Part->SetLeft((Box.Left - origin.x()) * s);
    Part->SetTop((Box.Top - origin.y()) * s);
    Part->SetWidth(Box.Width() * s);
    Part->SetHeight(Box.Height() * s);
    Designer->SetModified();
    Designer->UpdateControls();
}

// ---------------------------------------------------------------- paint box

TDesignerPaintBox::TDesignerPaintBox(TfmPreviewImagesDesigner *designer, QWidget *parent)
    : TPreviewPaintBox(parent), designer_(designer)
{
    // Without tracking, Qt sends move events only while a button is held, and the cursor could not
    // change over handles and pictures.
    setMouseTracking(true);
}

void TDesignerPaintBox::paintEvent(QPaintEvent *event)
{
    TPreviewPaintBox::paintEvent(event);
    QPainter painter(this);
    for (const auto &logo : designer_->Logos) {
        if (!logo->Selected)
            continue;
        const TLogoBox &b = logo->Box;
        // Sorting the corners gives a drawable rectangle even when an edge lies beyond its
        // opposite.
        const QRect r(QPoint(std::min(b.Left, b.Right), std::min(b.Top, b.Bottom)),
                      QPoint(std::max(b.Left, b.Right), std::max(b.Top, b.Bottom)));
        // Dragging is set by the first movement and not by the press, so a mere click keeps the
        // dashed frame with its handles.
        if (designer_->Dragging && logo.get() == designer_->Grabbed) {
            // The frame being dragged.
            painter.setPen(QPen(QColor(Qt::darkGray), 1, Qt::SolidLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
            continue;
        }
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        for (int h = 1; h <= 8; ++h) {
            const QPoint p = logo->HandlePoint(h);
            painter.fillRect(QRect(p.x() - 3, p.y() - 3, 6, 6), Qt::black);
        }
    }
}

void TDesignerPaintBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        designer_->MouseDown(event->position().toPoint());
}

void TDesignerPaintBox::mouseMoveEvent(QMouseEvent *event)
{
    // A move event has no button of its own, so the held buttons are asked here, unlike in press
    // and release.
    designer_->MouseMove(event->position().toPoint(), event->buttons() & Qt::LeftButton);
}

void TDesignerPaintBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        designer_->MouseUp(event->position().toPoint());
}

// ---------------------------------------------------------------- the designer

TfmPreviewImagesDesigner::TfmPreviewImagesDesigner(QWidget *parent) : TRptModalForm(parent)
{
    setObjectName(QStringLiteral("fmPreviewImagesDesigner"));
    setWindowTitle(QStringLiteral("Настройка изображений в отчете"));
    setWindowFlags(Qt::Window);
    setMinimumSize(584, 418);
    resize(900, 640);

    auto *main = new QHBoxLayout(this);
    auto *side = new QVBoxLayout;
    lblImages = new QLabel(QStringLiteral("Изображения"), this);
    lblImages->setObjectName(QStringLiteral("lblImages"));
    auto *tools = new QHBoxLayout;
    btnAddImage = new QToolButton(this);
    btnAddImage->setObjectName(QStringLiteral("btnAddImage"));
    btnAddImage->setIcon(imagesdesigner_cpp::plusMinusIcon(true));
    btnAddImage->setToolTip(QStringLiteral("Добавить изображение"));
    btnDeleteImage = new QToolButton(this);
    btnDeleteImage->setObjectName(QStringLiteral("btnDeleteImage"));
    btnDeleteImage->setIcon(imagesdesigner_cpp::plusMinusIcon(false));
    btnDeleteImage->setToolTip(QStringLiteral("Удалить изображение"));
    tools->addWidget(lblImages, 1);
    tools->addWidget(btnAddImage);
    tools->addWidget(btnDeleteImage);
    side->addLayout(tools);
    lbxImages = new QListWidget(this);
    lbxImages->setObjectName(QStringLiteral("lbxImages"));
    side->addWidget(lbxImages, 1);
    btnLoadBook = new QPushButton(QStringLiteral("Загрузить готовый отчет"), this);
    btnLoadBook->setObjectName(QStringLiteral("btnLoadBook"));
    side->addWidget(btnLoadBook);

    auto *fields = new QGridLayout;
    // Fills the label and edit members through references and places them in one grid row. The
    // range is set before the signals are connected below, so it triggers no edit. Offsets may be
    // negative, for a picture reaching past the paper edge, while sizes start at 1 mm.
    const auto spin = [this, fields](QLabel *&label, QSpinBox *&edit, const char *name, const char *labelName,
                                     const QString &text, int min, int row) {
        label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(labelName));
        edit = new QSpinBox(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setRange(min, 10000);
        label->setBuddy(edit);
        fields->addWidget(label, row, 0);
        fields->addWidget(edit, row, 1);
    };
    spin(lblTop, sedTop, "sedTop", "lblTop", QStringLiteral("Отступ сверху, мм"), -10000, 0);
    spin(lblLeft, sedLeft, "sedLeft", "lblLeft", QStringLiteral("Отступ слева, мм"), -10000, 1);
    spin(lblWidth, sedWidth, "sedWidth", "lblWidth", QStringLiteral("Ширина, мм"), 1, 2);
    spin(lblHeight, sedHeight, "sedHeight", "lblHeight", QStringLiteral("Высота, мм"), 1, 3);
    side->addLayout(fields);
    chbBackground = new QCheckBox(QStringLiteral("как фоновое изображение"), this);
    chbBackground->setObjectName(QStringLiteral("chbBackground"));
    chbProportional = new QCheckBox(QStringLiteral("сохранять пропорции"), this);
    chbProportional->setObjectName(QStringLiteral("chbProportional"));
    chbOnlyOnFirstPage = new QCheckBox(QStringLiteral("только на первой странице"), this);
    chbOnlyOnFirstPage->setObjectName(QStringLiteral("chbOnlyOnFirstPage"));
    side->addWidget(chbBackground);
    side->addWidget(chbProportional);
    side->addWidget(chbOnlyOnFirstPage);
    side->addSpacing(12);
    auto *buttons = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnApply = new QPushButton(QStringLiteral("Применить"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    side->addLayout(buttons);

    auto *sideBox = new QWidget(this);
    sideBox->setObjectName(QStringLiteral("pnlSide"));
    sideBox->setLayout(side);
    sideBox->setFixedWidth(270);
    main->addWidget(sideBox);
    PaintBox1 = new TDesignerPaintBox(this, this);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    main->addWidget(PaintBox1, 1);

    // OK applies before closing. Cancel only closes, so whatever an earlier Apply gave to Target
    // stays there.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        Apply();
        CloseWith(1);
    });
    connect(btnApply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWith(2); });
    connect(btnAddImage, &QToolButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QString(), QString(),
            QStringLiteral("Изображения (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff);;Все файлы (*)"));
        if (!file.isEmpty())
            imagesdesigner_cpp::shown([&] { AddImage(file); });
    });
    connect(btnDeleteImage, &QToolButton::clicked, this, [this] { DeleteImage(); });
    connect(btnLoadBook, &QPushButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("Файлы отчетов (*.vts *.xls)"));
        if (!file.isEmpty())
            imagesdesigner_cpp::shown([&] { LoadWorkbook(file); });
    });
    // Rows and Logos share the same order, so the row is the index. Row -1, no current item,
    // clears the selection.
    connect(lbxImages, &QListWidget::currentRowChanged, this, [this](int row) {
        if (controlLock_ == 0)
            SelectLogo(row >= 0 && row < int(Logos.size()) ? Logos[size_t(row)].get() : nullptr);
    });
    // The handlers read the value from the spin box themselves; the flag tells which of the two
    // fields changed.
    connect(sedLeft, &QSpinBox::valueChanged, this, [this] { positionEdited(true); });
    connect(sedTop, &QSpinBox::valueChanged, this, [this] { positionEdited(false); });
    connect(sedWidth, &QSpinBox::valueChanged, this, [this] { sizeEdited(true); });
    connect(sedHeight, &QSpinBox::valueChanged, this, [this] { sizeEdited(false); });
    // Proportional lives only in the TLogo and not in the page setup, so it does not mark a
    // modification, and it returns to true whenever BuildPreview makes new logos.
    connect(chbProportional, &QCheckBox::toggled, this, [this](bool on) {
        if (TLogo *logo = controlLock_ ? nullptr : SelectedLogo())
            logo->Proportional = on;
    });
    connect(chbBackground, &QCheckBox::toggled, this, [this](bool on) {
        if (TLogo *logo = controlLock_ ? nullptr : SelectedLogo()) {
            logo->Part->SetBackground(on);
            SetModified();
            Repaint();
        }
    });
    connect(chbOnlyOnFirstPage, &QCheckBox::toggled, this, [this](bool on) {
        if (TLogo *logo = controlLock_ ? nullptr : SelectedLogo()) {
            logo->Part->Info()->OnlyOnFirstPage = on;
            SetModified();
            Repaint();
        }
    });
    UpdateControls();
}

TfmPreviewImagesDesigner::~TfmPreviewImagesDesigner()
{
    // The paint box is a child widget that Qt deletes after this body, so it must let go of the
    // preview before the preview is destroyed.
    PaintBox1->SetPreview(nullptr);
    Logos.clear();
    preview_.reset();
}

TfmPreviewImagesDesigner *TfmPreviewImagesDesigner::Create(QWidget *parent)
{
    RegisterFormClass<TfmPreviewImagesDesigner>();
    return CreateForm<TfmPreviewImagesDesigner>(parent);
}

void TfmPreviewImagesDesigner::SetTarget(TReportPageInfo *pageInfo)
{
    // pageInfo is read at once and must not be null. The pointer is kept for Apply, so the object
    // has to outlive the designer's use.
    Target = pageInfo;
    Working.Section = pageInfo->Section;
    Working.Assign(*pageInfo);
    BuildPreview();
}

void TfmPreviewImagesDesigner::Apply()
{
    // Working stays in use afterwards, so designing can go on and be applied again. Without a
    // Target only the modified state is cleared.
    if (Target) {
        Working.Section = Target->Section;
        Target->Assign(Working);
    }
    Modified = false;
    btnApply->setEnabled(false);
}

void TfmPreviewImagesDesigner::SetModified()
{
    Modified = true;
    btnApply->setEnabled(true);
}

void TfmPreviewImagesDesigner::BuildPreview()
{
    // Grabbed points into Logos, which are about to be destroyed, so any running drag ends here.
    // The new logos start unselected; callers wanting a selection must make it afterwards.
    Grabbed = nullptr;
    Dragging = false;
    PaintBox1->SetPreview(nullptr);
    Logos.clear();
    preview_.reset();
    auto preview = std::make_unique<TorvPreview>();
    std::unique_ptr<TRepInfoPreviewPart> part;
    if (book_)
        part = std::make_unique<TF1PreviewPart>(Working, book_.get());
    else
        part = std::make_unique<TRepInfoPreviewPart>(Working);
    // The part paints from a copy of the page setup; its pictures are
    // bound to the entries of Working, which the designer edits.
    for (const auto &image : part->Images)
        if (auto *logo = dynamic_cast<TLogotip *>(image.get()))
            for (int i = 0; i < part->PageSetup().GetImageCount(); ++i)
                if (part->PageSetup().GetImage(i) == logo->Info() && i < Working.GetImageCount()) {
                    // Entries are paired by index, the copy having the same order as Working. The
                    // loop must stop here, since Info() now returns the entry of Working and no
                    // longer one of the copy.
                    logo->SetInfo(Working.GetImage(i));
                    break;
                }
    // Refreshes the geometry that all conversions use: 40 units per cm give a Scale of 0.025 cm
    // per pixel. A Scale of 0 means that no usable geometry is known yet.
    part->OnDrawPage = [this](QPainter &, const TPreviewPageGeometry &g) {
        PrintableRect = g.Printable;
        PaperRect = g.Page;
        Scale = g.UnitsPerCm > 0 ? 1.0 / g.UnitsPerCm : 0;
    };
    // Each painting sets Box again from where the part was drawn. A box change not yet committed
    // to the part is therefore lost at the next drawing of the page.
    part->OnDrawImage = [this](TCustomPreviewImage *image, const QRectF &r) {
        for (const auto &logo : Logos)
            if (logo->Part == image) {
                logo->Box = {imagesdesigner_cpp::nearest(r.left()), imagesdesigner_cpp::nearest(r.top()),
                             imagesdesigner_cpp::nearest(r.right()), imagesdesigner_cpp::nearest(r.bottom())};
                break;
            }
    };
    // The hooks are set before this, since part is empty once moved.
    preview->AddPart(std::move(part));
    preview_ = std::move(preview);
    // Needs preview_ in place, as it walks its parts. It runs before the paint box gets the
    // preview, so that a painting finds the logos whose boxes it has to set.
    FillLogoList();
    PaintBox1->SetPreview(preview_.get());
    UpdateControls();
}

void TfmPreviewImagesDesigner::FillLogoList()
{
    // Clearing and filling the list changes its current row, which would otherwise call SelectLogo
    // while Logos is half built.
    ++controlLock_;
    Logos.clear();
    lbxImages->clear();
    for (const auto &part : preview_->Parts)
        if (auto *rep = dynamic_cast<TRepInfoPreviewPart *>(part.get()))
            for (const auto &image : rep->Images)
                if (auto *logo = dynamic_cast<TLogotip *>(image.get())) {
                    Logos.push_back(std::make_unique<TLogo>(this, logo));
                    lbxImages->addItem(QFileInfo(logo->Info()->FileName).fileName());
                }
    --controlLock_;
}

void TfmPreviewImagesDesigner::Repaint()
{
    // The page is drawn again only when the preview is attached to this paint box; update() then
    // schedules the selection frame over it.
    if (preview_ && preview_->PaintBox() == PaintBox1)
        preview_->DrawPage(preview_->CurrentPage);
    PaintBox1->update();
}

void TfmPreviewImagesDesigner::showEvent(QShowEvent *event)
{
    TRptModalForm::showEvent(event);
    Repaint();
}

TLogo *TfmPreviewImagesDesigner::SelectedLogo() const
{
    for (const auto &logo : Logos)
        if (logo->Selected)
            return logo.get();
    return nullptr;
}

void TfmPreviewImagesDesigner::SelectLogo(TLogo *logo)
{
    // Exactly the given logo ends up selected; null matches none and leaves row -1. The lock keeps
    // setCurrentRow from calling back into this method through currentRowChanged.
    int row = -1;
    for (size_t i = 0; i < Logos.size(); ++i) {
        Logos[i]->Selected = Logos[i].get() == logo;
        if (Logos[i]->Selected)
            row = int(i);
    }
    ++controlLock_;
    lbxImages->setCurrentRow(row);
    --controlLock_;
    UpdateControls();
    PaintBox1->update();
}

void TfmPreviewImagesDesigner::UpdateControls()
{
    // Without the lock, each setValue would run positionEdited or sizeEdited, write the rounded
    // millimetres back to the part and mark the setup as modified. A counter rather than a flag
    // lets locked sections nest.
    ++controlLock_;
    TLogo *logo = SelectedLogo();
    const bool on = logo != nullptr;
    for (QSpinBox *e : {sedLeft, sedTop, sedWidth, sedHeight})
        e->setEnabled(on);
    for (QCheckBox *c : {chbBackground, chbProportional, chbOnlyOnFirstPage})
        c->setEnabled(on);
    btnDeleteImage->setEnabled(on);
    if (!on) {
        // The width and height fields have a minimum of 1, so they show 1 here and not 0.
        for (QSpinBox *e : {sedLeft, sedTop, sedWidth, sedHeight})
            e->setValue(0);
        for (QCheckBox *c : {chbBackground, chbProportional, chbOnlyOnFirstPage})
            c->setChecked(false);
    } else {
        using imagesdesigner_cpp::nearest;
        // A part without a stored size shows the size at which it was last drawn.
        const double width = logo->Part->GetWidth() > 0 ? logo->Part->GetWidth() : logo->Box.Width() * Scale;
        const double height = logo->Part->GetHeight() > 0 ? logo->Part->GetHeight() : logo->Box.Height() * Scale;
        // The part counts from the printable area, the field from the paper edge. With a part at 2
        // cm and a printable area 40 pixels inside the paper at Scale 0.025, the field shows (2 +
        // 1) * 10 = 30 mm.
        sedLeft->setValue(nearest((logo->Part->GetLeft() + (PrintableRect.left() - PaperRect.left()) * Scale) * 10));
        sedTop->setValue(nearest((logo->Part->GetTop() + (PrintableRect.top() - PaperRect.top()) * Scale) * 10));
        sedWidth->setValue(nearest(width * 10));
        sedHeight->setValue(nearest(height * 10));
        chbBackground->setChecked(logo->Part->GetBackground());
        chbProportional->setChecked(logo->Proportional);
        chbOnlyOnFirstPage->setChecked(logo->Part->Info()->OnlyOnFirstPage);
    }
    --controlLock_;
}

void TfmPreviewImagesDesigner::positionEdited(bool left)
{
    // Reverses the conversion in UpdateControls: 30 mm with a 1 cm margin becomes 2 cm. Only the
    // edited coordinate is written, so the other keeps its unrounded value. Box is not touched
    // here; it follows when the page is drawn.
    TLogo *logo = controlLock_ ? nullptr : SelectedLogo();
    if (!logo)
        return;
    if (left)
        logo->Part->SetLeft(sedLeft->value() / 10.0 - (PrintableRect.left() - PaperRect.left()) * Scale);
    else
        logo->Part->SetTop(sedTop->value() / 10.0 - (PrintableRect.top() - PaperRect.top()) * Scale);
    SetModified();
    Repaint();
}

void TfmPreviewImagesDesigner::sizeEdited(bool width)
{
    // Scale is a divisor below, so nothing can be sized before a page was painted. At 0.025 cm per
    // pixel, 40 mm become 160 pixels. The left and top edges stay put. As the size passes through
    // whole pixels, Commit may put a slightly different value back into the field.
    TLogo *logo = controlLock_ ? nullptr : SelectedLogo();
    if (!logo || Scale <= 0)
        return;
    using imagesdesigner_cpp::nearest;
    if (width) {
        logo->Box.Right = logo->Box.Left + nearest(sedWidth->value() / 10.0 / Scale);
        if (logo->Proportional)
            KeepProportions(logo, 5, 0);
    } else {
        logo->Box.Bottom = logo->Box.Top + nearest(sedHeight->value() / 10.0 / Scale);
        if (logo->Proportional)
            KeepProportions(logo, 7, 0);
    }
    logo->Commit();
    Repaint();
}

void TfmPreviewImagesDesigner::KeepProportions(TLogo *logo, int edge, int handle) const
{
    using imagesdesigner_cpp::nearest;
    // A moved left or right edge sets the height from the width, a moved top or bottom edge the
    // width from the height. At a ratio of 0.75, a width of 200 gives a height of 150 and the
    // other way round. A negative width or height carries its sign over, so the box flips in both
    // directions together.
    TLogoBox &b = logo->Box;
    const double r = logo->AspectRatio;
    const double w = b.Width(), h = b.Height();
    switch (edge) {
    case 1:
        b.Top = b.Bottom - nearest(r * w);
        break;
    case 3:
        // A ratio of 0 would divide by zero, so the width is left alone.
        if (r == 0)
            break;
        // The corner opposite the grabbed one stays: handle 4 keeps the bottom left, handles 2 and
        // 3 the bottom right.
        if (handle == 4)
            b.Right = b.Left + nearest(h / r);
        else
            b.Left = b.Right - nearest(h / r);
        break;
    case 5:
        b.Bottom = b.Top + nearest(r * w);
        break;
    case 7:
        if (r == 0)
            break;
        // Handle 8 keeps the top right corner; 6, 7 and an edit in the height field keep the top
        // left.
        if (handle == 8)
            b.Left = b.Right - nearest(h / r);
        else
            b.Right = b.Left + nearest(h / r);
        break;
    default:
        break;
    }
}

TLogo *TfmPreviewImagesDesigner::LogoAt(const QPoint &point) const
{
    // Pictures in front are tried before background ones, so a full-page background does not hide
    // what lies over it. Within each group the first in the list wins.
    for (bool background : {false, true})
        for (const auto &logo : Logos) {
            if (logo->Part->GetBackground() != background)
                continue;
            const TLogoBox &b = logo->Box;
            const bool inside =
                point.x() >= b.Left && point.x() <= b.Right && point.y() >= b.Top && point.y() <= b.Bottom;
            // Handles reach 3 pixels outside the box, so a point just beyond the edge can still
            // grab a selected picture.
            if (inside || logo->HandleAt(point) != 0)
                return logo.get();
        }
    return nullptr;
}

void TfmPreviewImagesDesigner::MouseDown(const QPoint &point)
{
    lastPoint_ = point;
    Grabbed = LogoAt(point);
    // Asked before SelectLogo on purpose: a picture not yet selected has no handles, so the first
    // press on it moves it whole, even at a corner. Resizing takes a press on an already selected
    // picture.
    GrabbedHandle = Grabbed ? Grabbed->HandleAt(point) : 0;
    Dragging = false;
    SelectLogo(Grabbed);
}

void TfmPreviewImagesDesigner::MouseMove(const QPoint &point, bool leftButton)
{
    if (leftButton && Grabbed) {
        dragBox(point);
        return;
    }
    // The cursor tells what a press would do.
    Qt::CursorShape shape = Qt::ArrowCursor;
    for (const auto &logo : Logos)
        if (const int h = logo->HandleAt(point)) {
            shape = imagesdesigner_cpp::handleCursor(h);
            break;
        }
    // The arrow doubles as the sign that no handle was hit.
    if (shape == Qt::ArrowCursor && LogoAt(point))
        shape = Qt::SizeAllCursor;
    PaintBox1->setCursor(shape);
}

void TfmPreviewImagesDesigner::dragBox(const QPoint &point)
{
    TLogo *logo = Grabbed;
    TLogoBox &b = logo->Box;
    // The distance is counted from the previous move and not from the press, so lastPoint_ must
    // advance on every call.
    const int dx = point.x() - lastPoint_.x(), dy = point.y() - lastPoint_.y();
    QList<int> edges = imagesdesigner_cpp::movedEdges(GrabbedHandle);
    const bool keep = logo->Proportional && GrabbedHandle != 0;
    // Only the leading edge follows the mouse and KeepProportions derives the rest. With handle 6,
    // ratio 0.75 and a box of 200 by 150, moving down 30 pixels gives a height of 180 and a width
    // of 240; the sideways movement is ignored.
    if (keep)
        edges = {edges.first()};
    for (int edge : edges) {
        switch (edge) {
        case 1: b.Left += dx; break;
        case 3: b.Top += dy; break;
        case 5: b.Right += dx; break;
        case 7: b.Bottom += dy; break;
        default: break;
        }
    }
    if (keep)
        KeepProportions(logo, edges.first(), GrabbedHandle);
    // An edge dragged past its opposite swaps with it, and the grabbed handle changes too, so the
    // mouse keeps the same edge. With top 100 and bottom 150, pulling handle 7 up by 70 gives 80
    // to 100 and handle 3.
    if (b.Bottom < b.Top) {
        std::swap(b.Top, b.Bottom);
        GrabbedHandle = imagesdesigner_cpp::mirrorVertically(GrabbedHandle);
    }
    if (b.Right < b.Left) {
        std::swap(b.Left, b.Right);
        GrabbedHandle = imagesdesigner_cpp::mirrorHorizontally(GrabbedHandle);
    }
    // The part stays unchanged until MouseUp commits, so only the frame is redrawn here. Drawing
    // the page again could set Box back to the old place.
    Dragging = true;
    lastPoint_ = point;
    PaintBox1->update();
}

void TfmPreviewImagesDesigner::MouseUp(const QPoint &)
{
    TLogo *logo = Grabbed;
    const bool dragged = Dragging;
    // Cleared before Commit and Repaint, so the picture gets its dashed frame and handles back. A
    // press without movement commits nothing and does not count as a modification.
    Grabbed = nullptr;
    Dragging = false;
    if (logo && dragged) {
        logo->Commit();
        Repaint();
    }
}

void TfmPreviewImagesDesigner::AddImage(const QString &fileName)
{
    // A file that is no picture would stay in the page setup unseen.
    QImage picture;
    QString error;
    if (!LoadPreviewPicture(fileName, picture, error))
        throw Exception(PreviewPictureError(error, fileName));
    auto *info = new TImageInfo;
    info->FileName = fileName;
    Working.AddImage(info);
    // The new logos exist only after the rebuild, and the page is drawn before the selection
    // because UpdateControls takes a missing size from Box and Scale. The added entry is looked
    // for at the end of the list.
    BuildPreview();
    SetModified();
    Repaint();
    if (!Logos.empty())
        SelectLogo(Logos.back().get());
}

void TfmPreviewImagesDesigner::DeleteImage()
{
    TLogo *logo = SelectedLogo();
    if (!logo)
        return;
    // Fetched now, because logo is destroyed with Logos below.
    TImageInfo *info = logo->Part->Info();
    // The logos and the part refer to the entry: they go first.
    PaintBox1->SetPreview(nullptr);
    Logos.clear();
    preview_.reset();
    Working.RemoveImage(info);
    BuildPreview();
    SetModified();
    Repaint();
}

void TfmPreviewImagesDesigner::LoadWorkbook(const QString &fileName)
{
    // The file is read into a local book, so an exception from Read leaves the report shown so far
    // in place.
    auto book = std::make_unique<TF1BookNew>();
    book->SetColWidthUnits(F1ColWidthTwips);
    book->Read(fileName);
    // Sheets count from 1. The grid line setting is made for the current sheet, so each one is
    // selected in turn, and then the first again.
    for (int s = 1; s <= book->NumSheets(); ++s) {
        book->SetSheet(s);
        book->SetPrintGridLines(false);
    }
    book->SetSheet(1);
    // The old part was given a pointer to the old book, so the preview must be gone before the
    // assignment to book_ destroys that book. The report is only the backdrop, so nothing is
    // marked as modified.
    PaintBox1->SetPreview(nullptr);
    Logos.clear();
    preview_.reset();
    book_ = std::move(book);
    BuildPreview();
    Repaint();
}

void EditPreviewImages(TReportPageInfo *pageInfo, QWidget *parent)
{
    // The designer is deleted on return, not left to the parent. The result of ShowModal is not
    // needed, since OK and Apply have already written to pageInfo.
    std::unique_ptr<TfmPreviewImagesDesigner> designer(TfmPreviewImagesDesigner::Create(parent));
    designer->SetTarget(pageInfo);
    designer->setWindowState(designer->windowState() | Qt::WindowMaximized);
    designer->ShowModal();
}
