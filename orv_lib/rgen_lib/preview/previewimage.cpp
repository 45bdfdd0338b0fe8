/*
 * Turns a picture's position and size in centimetres into a rectangle in canvas units and paints
 * the picture there, on screen or on paper. Both drawing paths go through the same rectangle
 * calculation and differ only in how they receive the scale. Page setup pictures keep no geometry
 * of their own but read and write their bound entry. File loading reports failure through its
 * result and an error text.
 */
#include "orv_lib/rgen_lib/preview/previewimage.h"

#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"

#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

QRectF TCustomPreviewImage::Rect(const QPointF &pageOrigin, double unitsPerCm, double screenPixelsPerCm) const
{
    // Canvas units per picture pixel: with 100 units/cm and 40 screen pixels/cm it is 2.5, so a
    // 200-pixel width without a set size becomes 500 units, or 5 cm.
    const double perPixel = screenPixelsPerCm > 0 ? unitsPerCm / screenPixelsPerCm : 0.0;
    // Width and height fall back separately, so setting just one does not scale the other to keep
    // proportions.
    const double w = GetWidth() > 0 ? GetWidth() * unitsPerCm : Picture.width() * perPixel;
    const double h = GetHeight() > 0 ? GetHeight() * unitsPerCm : Picture.height() * perPixel;
    return QRectF(pageOrigin.x() + GetLeft() * unitsPerCm, pageOrigin.y() + GetTop() * unitsPerCm, w, h);
}

void TCustomPreviewImage::Draw(QPainter &painter, const QPointF &pageOrigin, double cmPerPixel,
                               double screenPixelsPerCm)
{
    // The scale check also protects the division below.
    if (Picture.isNull() || cmPerPixel <= 0)
        return;
    // The scale arrives inverted here: 0.025 cm per pixel becomes 40 units per cm.
    painter.drawImage(Rect(pageOrigin, 1.0 / cmPerPixel, screenPixelsPerCm), Picture);
}

bool TCustomPreviewImage::IsOnPage(int) const { return true; }

void TCustomPreviewImage::PrintDraw(QPainter &painter, const QPointF &pageOrigin, double devicePerCm,
                                    double screenPixelsPerCm)
{
    if (Picture.isNull())
        return;
    painter.drawImage(Rect(pageOrigin, devicePerCm, screenPixelsPerCm), Picture);
}

// These accessors dereference the entry unchecked, so it must be non-null and outlive its use
// here; setters change the entry itself.
bool TLogotip::GetBackground() const { return info_->Background; }
double TLogotip::GetHeight() const { return info_->Height; }
double TLogotip::GetLeft() const { return info_->Left; }
double TLogotip::GetTop() const { return info_->Top; }
double TLogotip::GetWidth() const { return info_->Width; }
void TLogotip::SetHeight(double value) { info_->Height = value; }
void TLogotip::SetBackground(bool value) { info_->Background = value; }
void TLogotip::SetLeft(double value) { info_->Left = value; }
void TLogotip::SetTop(double value) { info_->Top = value; }
void TLogotip::SetWidth(double value) { info_->Width = value; }
bool TLogotip::IsOnPage(int page) const { return !info_->OnlyOnFirstPage || page == 1; }

bool LoadPreviewPicture(const QString &fileName, QImage &picture, QString &error)
{
    if (!QFileInfo(fileName).isFile()) {
        error = QStringLiteral("File not found");
        return false;
    }
    QImageReader reader(fileName);
    // Picks the reader by the file's bytes, so a PNG named .jpg still loads.
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull()) {
        error = reader.errorString();
        return false;
    }
    // Assigned only on success, so a failed load leaves the caller's picture as it was.
    picture = std::move(image);
    return true;
}

QString PreviewPictureError(const QString &error, const QString &fileName)
{
    return Format(QStringLiteral("%s,  \"%s\""), error, fileName);
}
