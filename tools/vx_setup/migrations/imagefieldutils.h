#pragma once
// Pictures kept in a blob column beside a column that holds the picture's
// file extension: loading them into a picture holder, storing one back
// (optionally as a JPEG no wider than 600 pixels), and the conversion of
// every doctor's photo (MEDECINS_INFO.Photo) to such a JPEG.  Metafiles
// (WMF, EMF) cannot be drawn on this system: they are reported in the log
// and their stored bytes are left as they are.

#include "orv_lib/common/app/progressint.h"
#include "orv_lib/common/lang/lc.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>

class TDBAccess;
class TField;

// The picture kinds the extensions name.
enum class TGraphicKind { None, Metafile, Icon, Bitmap, Jpeg };

// The kind of a file extension (compared in upper case): WMF and EMF a
// metafile, ICO an icon, BMP a bitmap, JPG and JPEG a JPEG image.
TGraphicKind GraphicClassForExtension(const QString &Ext);

// A picture as an image control holds it: the decoded image and the bytes
// it was read from (or encoded to).  A metafile keeps only its bytes.
struct TPicture
{
    TGraphicKind Kind = TGraphicKind::None;
    QImage Image;
    QByteArray Data;
    bool IsEmpty() const { return Image.isNull() && Data.isEmpty(); }
    // Bytes that this system cannot draw (a metafile).
    bool Unreadable() const { return Image.isNull() && !Data.isEmpty(); }
    int Width() const { return Image.width(); }
    int Height() const { return Image.height(); }
    void Clear() { *this = TPicture(); }
};

// The image control of the photo conversion: its picture and its size.
struct TImageControl
{
    TPicture Picture;
    int Width = 0, Height = 0;
};

class TdmImageFieldUtils : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxPhotoWidth = 600;
    static constexpr int JpegQuality = 75;

    explicit TdmImageFieldUtils(QObject *owner = nullptr);

    // Blobs arrive whole with every connection of this system; only the
    // old BDE provider cut them to its blob size, so nothing more is read.
    void ReadBlobRemainder(TField *BlobField);
    // The stored picture into the control (Ext: the stored extension).  An
    // empty blob leaves the picture empty and Ext untouched; an extension
    // that names no kind shows LC1 1; a metafile is kept as bytes and
    // reported in the log; bytes that do not read raise.
    void LoadImageFromBlobField(TImageControl *AImage, TField *ABlobField, TField *AFileExtField, QString &Ext);
    // The control's picture into the blob (with Convert as a JPEG, Ext
    // then "JPG").  A picture this system cannot draw is never converted:
    // the blob keeps its bytes.
    void SaveImageToBlobField(TImageControl *AImage, TField *ABlobField, TField *AFileExtField, bool Convert,
                              QString &Ext);
    // The source drawn into a new image no wider than 600 pixels.
    static void FitToMaxWidth(TImageControl *Source, TImageControl *Target);
    // The target's picture becomes a JPEG (quality 75, progressive) of the
    // source, fitted to 600 pixels with Resize.
    static void ConvertImageToJpeg(TImageControl *Source, TImageControl *Target, bool Resize);
    // Converts every doctor's photo that is wider than 600 pixels or not a
    // JPEG; the converted photos are written at the end, also when a later
    // photo fails (the error then passes on).  Returns the number written.
    int CheckAndConvertToJPEGAllMedPhotos(TDBAccess *ADBAccess);

    // Texts: 1 unknown extension, 2 the progress caption, 4 a doctor.
    TLC *LC1;
    // A host with windows gives the wait window here (none: no progress).
    std::function<IProgressPtr()> ProgressFactory;
    // Lines for the program's log (default: the factory's event sink).
    std::function<void(const QString &)> Log;
};

// The process's instance (made on first use) and its end.
TdmImageFieldUtils *ImageFieldUtils();
void FreeImageFieldUtils();
