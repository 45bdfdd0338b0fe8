#pragma once
// Pictures on printed and previewed report pages: the page setup's images
// (TLogotip, on every page or on the first only; placed from the corner of
// the paper's printable area) and pictures named in cells (TPreviewImage,
// on one page; placed from the sheet's corner).  Positions and sizes are
// centimetres from that corner; a size of 0 takes the picture's own size
// (its pixels at the screen's resolution).

#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QImage>

class QPainter;
class TImageInfo;

class TCustomPreviewImage
{
public:
    virtual ~TCustomPreviewImage() = default;

    virtual bool GetBackground() const { return background_; }
    virtual double GetHeight() const { return height_; }
    virtual double GetLeft() const { return left_; }
    virtual double GetTop() const { return top_; }
    virtual double GetWidth() const { return width_; }
    virtual void SetHeight(double value) { height_ = value; }
    virtual void SetBackground(bool value) { background_ = value; }
    virtual void SetLeft(double value) { left_ = value; }
    virtual void SetTop(double value) { top_ = value; }
    virtual void SetWidth(double value) { width_ = value; }

    // On the screen: pageOrigin is the page's top left corner, cmPerPixel
    // the preview's scale, screenPixelsPerCm the screen's own resolution.
    virtual void Draw(QPainter &painter, const QPointF &pageOrigin, double cmPerPixel, double screenPixelsPerCm);
    // Whether the picture goes on page (from 1); every page here.
    virtual bool IsOnPage(int page) const;
    // On paper: devicePerCm device pixels per centimetre.
    virtual void PrintDraw(QPainter &painter, const QPointF &pageOrigin, double devicePerCm,
                           double screenPixelsPerCm);

    // The rectangle at unitsPerCm units per centimetre.
    QRectF Rect(const QPointF &pageOrigin, double unitsPerCm, double screenPixelsPerCm) const;

    QImage Picture;

private:
    double height_ = 0;
    bool background_ = false;
    double left_ = 0;
    double top_ = 0;
    double width_ = 0;
};

// A picture of the page setup: its values are those of its image entry.
class TLogotip : public TCustomPreviewImage
{
public:
    explicit TLogotip(TImageInfo *info) : info_(info) {}

    bool GetBackground() const override;
    double GetHeight() const override;
    double GetLeft() const override;
    double GetTop() const override;
    double GetWidth() const override;
    void SetHeight(double value) override;
    void SetBackground(bool value) override;
    void SetLeft(double value) override;
    void SetTop(double value) override;
    void SetWidth(double value) override;
    // Page 1 only when the entry says so, else every page.
    bool IsOnPage(int page) const override;

    TImageInfo *Info() const { return info_; }
    // Binds the picture to another entry (the picture designer binds the
    // pictures it shows to the page setup it edits).
    void SetInfo(TImageInfo *info) { info_ = info; }

private:
    TImageInfo *info_;
};

// A picture named in a cell: on its own page only.
class TPreviewImage : public TCustomPreviewImage
{
public:
    int Page = 0;
    bool IsOnPage(int page) const override { return page == Page; }
};

// Reads a picture file with the image readers of the installation (PNG,
// JPEG, BMP, GIF; TIFF and WebP with their plug-ins).  False with the
// reader's error text when the file is missing or cannot be read: Windows
// metafiles (EMF, WMF) have no reader here.
bool LoadPreviewPicture(const QString &fileName, QImage &picture, QString &error);
// The text of the message for a picture left out: the error and the file.
QString PreviewPictureError(const QString &error, const QString &fileName);
