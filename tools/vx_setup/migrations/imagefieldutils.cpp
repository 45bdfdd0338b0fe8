/*
 * Moves pictures between blob fields and image controls, and brings stored doctors' photos to JPEG
 * of a limited width. The stored file extension decides how bytes are read, so the blob and its
 * extension field are handled together. Loading keeps the original bytes beside the decoded image,
 * which lets a save without conversion write them back unchanged. A converting save goes through
 * ConvertImageToJpeg, which scales with FitToMaxWidth and encodes the result. The batch run over
 * all photos uses the same load and save on a cache with delayed updates. A single shared helper
 * object is created on first request and can be released explicitly.
 */
#include "tools/vx_setup/migrations/imagefieldutils.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QBuffer>
#include <QtCore/QList>
#include <QtGui/QImageWriter>

#include <cfenv>
#include <cmath>
#include <memory>

namespace imagefieldutils_cpp {

// The one place that holds the shared object. It returns a reference to the pointer, so that
// ImageFieldUtils can fill it and FreeImageFieldUtils can empty it.
std::unique_ptr<TdmImageFieldUtils> &instance()
{
    static std::unique_ptr<TdmImageFieldUtils> dm;
    return dm;
}

// The number before "=" is the key that GetConst and FormatConst are called with, so entries must
// keep their numbers, and each "%s" needs an argument at the call.
const char *const texts[] = {"1=Неизвестное расширение файла изображения (.%s)", "2=Обработка фотографий врачей",
                             "3=Изображения (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf",
                             "4=%s (ID : %s)"};

// Answers nullptr for a metafile and for an unknown kind. Loading leaves before it gets here with
// either, and saving falls back to BMP.
const char *formatOf(TGraphicKind kind)
{
    switch (kind) {
    case TGraphicKind::Icon:
        return "ICO";
    case TGraphicKind::Bitmap:
        return "BMP";
    case TGraphicKind::Jpeg:
        return "JPG";
    default:
        return nullptr;
    }
}

bool isBlob(TField *f) { return dynamic_cast<TBlobField *>(f) != nullptr; }

// One doctor's photo of the walk.
struct TPhotoRow
{
    // The key of the MEDECINS_INFO record, by which the cache loads it later; the doctor's own id
    // appears only in the display text.
    int infoId = 0;
    QString doctor;
};

} // namespace imagefieldutils_cpp

// Case and surrounding blanks do not matter, but the extension comes without its dot: " jpeg "
// gives Jpeg, while ".jpg" gives None.
TGraphicKind GraphicClassForExtension(const QString &Ext)
{
    const QString e = Ext.trimmed().toUpper();
    if (e == QLatin1String("WMF") || e == QLatin1String("EMF"))
        return TGraphicKind::Metafile;
    if (e == QLatin1String("ICO"))
        return TGraphicKind::Icon;
    if (e == QLatin1String("BMP"))
        return TGraphicKind::Bitmap;
    if (e == QLatin1String("JPG") || e == QLatin1String("JPEG"))
        return TGraphicKind::Jpeg;
    return TGraphicKind::None;
}

TdmImageFieldUtils::TdmImageFieldUtils(QObject *owner) : QObject(owner), LC1(new TLC(this))
{
    setObjectName(QStringLiteral("dmImageFieldUtils"));
    LC1->setObjectName(QStringLiteral("LC1"));
    QStringList lines;
    for (const char *t : imagefieldutils_cpp::texts)
        lines << QString::fromUtf8(t);
    LC1->SetConsts(lines);
    // The event sink is looked up at each call, so one installed after this object was created
    // still gets the text; without a sink the text is dropped.
    Log = [](const QString &text) {
        if (IAppEventPtr sink = TOrvAppComponentFactory::Instance().GetAppEvent())
            sink->WriteLog(text);
    };
}

void TdmImageFieldUtils::ReadBlobRemainder(TField *BlobField) { (void)BlobField; }

// Fills the control from the blob and reports the stored extension through Ext. An empty blob
// leaves the control without a picture and Ext as the caller passed it. An unknown extension shows
// a message and also leaves no picture, but Ext is set by then. Missing arguments, a field that is
// not a blob, and unreadable data raise exceptions.
void TdmImageFieldUtils::LoadImageFromBlobField(TImageControl *AImage, TField *ABlobField, TField *AFileExtField,
                                                QString &Ext)
{
    if (!AImage)
        throw Exception(QStringLiteral("LoadImageFromBlobField : AImage is not assigned"));
    if (!ABlobField)
        throw Exception(QStringLiteral("LoadImageFromBlobField : ABlobField is not assigned"));
    if (!AFileExtField)
        throw Exception(QStringLiteral("LoadImageFromBlobField : AFileExtField is not assigned"));
    if (!imagefieldutils_cpp::isBlob(ABlobField))
        throw Exception(QStringLiteral("LoadImageFromBlobField : ABlobField has not a blob field type"));
    // Cleared first, so that each early return or exception below leaves an empty picture and not
    // the previous one.
    AImage->Picture.Clear();
    ReadBlobRemainder(ABlobField);
    const QByteArray bytes = ABlobField->IsNull() ? QByteArray() : ABlobField->AsBytes();
    if (bytes.isEmpty())
        return;
    Ext = AFileExtField->IsNull() ? QString() : AFileExtField->AsString().trimmed();
    const TGraphicKind kind = GraphicClassForExtension(Ext);
    if (kind == TGraphicKind::None) {
        ShowErrorMessage(LC1->FormatConst(1, Ext));
        return;
    }
    TPicture picture;
    picture.Kind = kind;
    picture.Data = bytes;
    // A metafile keeps its bytes but gets no decoded image, and the control's size stays as it
    // was. Code that needs pixels has to test Image for null, as the batch run does.
    if (kind == TGraphicKind::Metafile) {
        if (Log)
            Log(QStringLiteral("A %1 picture cannot be drawn on this system; its stored bytes are kept unchanged.")
                    .arg(Ext.toUpper()));
        AImage->Picture = picture;
        return;
    }
    // The extension names the format; a picture stored under another
    // extension than its own still reads.
    QImage image;
    // The second attempt lets Qt detect the format from the content: BMP data stored as "JPG"
    // fails the first call and passes the second. Kind still follows the extension in that case.
    // The control gets the picture only after one attempt has succeeded.
    if (!image.loadFromData(bytes, imagefieldutils_cpp::formatOf(kind)) && !image.loadFromData(bytes))
        throw Exception(QStringLiteral("The picture (.%1) cannot be read: its data is damaged or of another format.")
                            .arg(Ext));
    picture.Image = image;
    AImage->Picture = picture;
    AImage->Width = image.width();
    AImage->Height = image.height();
}

// Writes the control's picture to the blob and its extension to the other field. Ext goes both
// ways: it names the format on entry, and a conversion changes it to "JPG" for the caller. An
// empty picture sets the blob to null.
void TdmImageFieldUtils::SaveImageToBlobField(TImageControl *AImage, TField *ABlobField, TField *AFileExtField,
                                              bool Convert, QString &Ext)
{
    if (!AImage)
        throw Exception(QStringLiteral("SaveImageToBlobField : AImage is not assigned"));
    if (!ABlobField)
        throw Exception(QStringLiteral("SaveImageToBlobField : ABlobField is not assigned"));
    if (!AFileExtField)
        throw Exception(QStringLiteral("SaveImageToBlobField : AFileExtField is not assigned"));
    if (!imagefieldutils_cpp::isBlob(ABlobField))
        throw Exception(QStringLiteral("SaveImageToBlobField : ABlobField has not a blob field type"));
    QByteArray stream;
    if (!AImage->Picture.IsEmpty()) {
        // A picture that cannot be drawn cannot be converted either: the
        // stored value stays as it is.
        if (Convert && AImage->Picture.Unreadable()) {
            if (Log)
                Log(QStringLiteral("A %1 picture cannot be converted on this system; it is kept unchanged.")
                        .arg(Ext.toUpper()));
            return;
        }
        // Set before the extension field is written, so that the stored extension matches the JPEG
        // bytes and the next load picks the right reader.
        if (Convert)
            Ext = QStringLiteral("JPG");
        if (!Ext.isEmpty()) {
            AFileExtField->SetAsString(Ext);
            if (Convert) {
                TImageControl temporary;
                // The conversion works on a separate control because ConvertImageToJpeg does
                // nothing when source and target are the same. The result is then copied back, so
                // the control shows exactly what is stored.
                ConvertImageToJpeg(AImage, &temporary, true);
                stream = temporary.Picture.Data;
                AImage->Picture = temporary.Picture;
                AImage->Width = temporary.Width;
                AImage->Height = temporary.Height;
            } else if (!AImage->Picture.Data.isEmpty()) {
                // Original bytes are written as they came, which avoids the loss of encoding a
                // JPEG a second time.
                stream = AImage->Picture.Data;
            } else {
                // Reached when there is a picture but no original bytes, so it has to be encoded
                // now; an extension without a writable format is encoded as BMP.
                QBuffer buffer(&stream);
                buffer.open(QIODevice::WriteOnly);
                const char *format = imagefieldutils_cpp::formatOf(GraphicClassForExtension(Ext));
                AImage->Picture.Image.save(&buffer, format ? format : "BMP");
            }
        }
    }
    // Null is stored instead of a blob of zero length, so that a test such as "Photo is not null"
    // passes over the record.
    if (!stream.isEmpty())
        ABlobField->SetAsBytes(stream);
    else
        ABlobField->SetValue(QVariant());
}

// Limits the width to MaxPhotoWidth and scales the height in proportion; a narrower picture keeps
// its size and is never enlarged. The target becomes a bitmap without encoded bytes.
void TdmImageFieldUtils::FitToMaxWidth(TImageControl *Source, TImageControl *Target)
{
    const QImage &src = Source->Picture.Image;
    int w = src.width(), h = src.height();
    // For a picture twice as wide as the limit, a height of 601 gives 300.5 and becomes 300, while
    // 603 gives 301.5 and becomes 302. Since nearbyint follows the current rounding mode, the mode
    // is set for this one call and then restored for the code that runs after it.
    if (w > MaxPhotoWidth) {
        // Rounded to the nearest integer, halves to the even neighbour.
        const int saved = std::fegetround();
        std::fesetround(FE_TONEAREST);
        h = int(std::nearbyint(double(h) * MaxPhotoWidth / double(w)));
        std::fesetround(saved);
        w = MaxPhotoWidth;
    }
    // RGB32 has no alpha channel, as JPEG has none either. A picture already of the right size is
    // not resampled.
    QImage fitted = src.size() == QSize(w, h)
                        ? src.convertToFormat(QImage::Format_RGB32)
                        : src.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    Target->Picture.Clear();
    Target->Picture.Kind = TGraphicKind::Bitmap;
    Target->Picture.Image = fitted;
    Target->Width = w;
    Target->Height = h;
}

// Encodes the source's image as JPEG into the target, scaled first when Resize is set. It returns
// silently, with the target untouched, when a control is missing, both are the same, or the source
// has no decoded image, as with a metafile.
void TdmImageFieldUtils::ConvertImageToJpeg(TImageControl *Source, TImageControl *Target, bool Resize)
{
    if (!Source || !Target || Source == Target || Source->Picture.Image.isNull())
        return;
    if (Resize) {
        FitToMaxWidth(Source, Target);
    } else {
        // The copy may bring along the source's old kind and bytes; both are replaced once the
        // encoding has succeeded.
        Target->Picture = Source->Picture;
        Target->Width = Source->Picture.Width();
        Target->Height = Source->Picture.Height();
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(JpegQuality);
    writer.setProgressiveScanWrite(true);
    writer.setOptimizedWrite(true);
    if (!writer.write(Target->Picture.Image))
        throw Exception(QStringLiteral("The picture cannot be written as a JPEG: ") + writer.errorString());
    buffer.close();
    // The image is read back from the new bytes, so that the picture shown carries the same
    // compression as the data to be stored.
    QImage image;
    image.loadFromData(jpeg, "JPG");
    Target->Picture.Kind = TGraphicKind::Jpeg;
    Target->Picture.Image = image;
    Target->Picture.Data = jpeg;
}

// Walks all doctors' photos and returns how many records it rewrote, not how many it looked at.
// Repeating it is harmless: a converted photo is a JPG no wider than the limit, so the next run
// passes over it.
int TdmImageFieldUtils::CheckAndConvertToJPEGAllMedPhotos(TDBAccess *ADBAccess)
{
    using namespace imagefieldutils_cpp;
    if (!ADBAccess)
        throw Exception(QStringLiteral("CheckAndConvertToJPEGAllMedPhotos : ADBAccess not assigned"));

    // The doctors with their photo records, in the order the server gives.
    QList<TPhotoRow> rows;
    {
        TLightQuery q;
        q.SetAccess(ADBAccess);
        q.SetSQL(QStringLiteral("select I.MEDECINS_INFO_ID, I.MEDECINS_ID, M.NOM, M.PRENOM\r\n"
                                "from MEDECINS M\r\n"
                                "inner join MEDECINS_INFO I on I.MEDECINS_ID = M.MEDECINS_ID\r\n"
                                "where I.Photo is not null"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            TPhotoRow r;
            r.infoId = q.FieldByName(QStringLiteral("MEDECINS_INFO_ID"))->AsInteger();
            // The outer trim removes the blank left when one name is empty: NOM "A" without PRENOM
            // and with id 7 gives "A (ID : 7)".
            const QString name = (q.FieldByName(QStringLiteral("NOM"))->AsString().trimmed() + QLatin1Char(' ') +
                                  q.FieldByName(QStringLiteral("PRENOM"))->AsString().trimmed())
                                     .trimmed();
            r.doctor = LC1->FormatConst(4, name, q.FieldByName(QStringLiteral("MEDECINS_ID"))->AsString()).trimmed();
            rows << r;
        }
        q.Close();
    }
    if (rows.isEmpty())
        return 0;

    // The photo records go through a cache of MEDECINS_INFO with cached
    // updates: what was converted is written at the end, also after a
    // failure, with the cache's audit stamps.
    TDBRequest request;
    request.SetName(QStringLiteral("RMedInfo"));
    request.SetDBAccess(ADBAccess);
    request.ParentPacketRecords = false;
    request.PacketRecords = -1;
    TDBCache cache;
    cache.SetName(QStringLiteral("CMedInfo"));
    cache.SetRequest(&request);
    // Posted records stay in the cache until ApplyUpdates, which the exit block below calls.
    cache.CachedUpdates = true;
    int written = 0;
    IProgressPtr progress = ProgressFactory ? ProgressFactory() : IProgressPtr();
    // Declared after the request and the cache, so it runs while both still exist. If a photo
    // raises an exception midway, the records posted before it are still written. The test of
    // Active covers a failure before the first load.
    const auto finish = OnScopeExit([&] {
        if (progress)
            progress->Close();
        if (cache.Active()) {
            if (written > 0)
                cache.ApplyUpdates();
            cache.ResetLoggedKeys();
            cache.SetActive(false);
        }
    });
    if (progress)
        progress->ShowProgress(LC1->GetConst(2) + QStringLiteral("..."), int(rows.size()));
    TImageControl image;
    for (const TPhotoRow &row : rows) {
        if (progress)
            progress->SetMessage(row.doctor);
        cache.LoadKeyFields(QStringLiteral("MEDECINS_INFO"), QStringLiteral("MEDECINS_INFO_ID"), {row.infoId});
        TField *photo = cache.FieldByName(QStringLiteral("Photo"));
        TField *ext = cache.FieldByName(QStringLiteral("PHOTO_FILE_EXT"));
        QString fileExt;
        image.Picture.Clear();
        // The record is read anew here, so its photo may have become null since the query; the
        // image then stays empty and the record is passed over.
        if (!photo->IsNull())
            LoadImageFromBlobField(&image, photo, ext, fileExt);
        const bool isJpeg = fileExt.compare(QLatin1String("JPG"), Qt::CaseInsensitive) == 0 ||
                            fileExt.compare(QLatin1String("JPEG"), Qt::CaseInsensitive) == 0;
        // A JPEG exactly at the limit is left alone, a wider one is scaled, and a BMP or ICO is
        // converted at any width. Pictures without a decoded image, such as metafiles, are not
        // touched.
        if (!image.Picture.Image.isNull() && (image.Picture.Width() > MaxPhotoWidth || !isJpeg)) {
            cache.Edit();
            SaveImageToBlobField(&image, photo, ext, true, fileExt);
            cache.Post();
            // Counted after Post, so a record whose save failed does not count as written.
            ++written;
        }
        if (progress)
            progress->StepIt();
    }
    return written;
}

// Creates the shared object on the first call. The holder keeps ownership, so callers must not
// delete the pointer.
TdmImageFieldUtils *ImageFieldUtils()
{
    auto &dm = imagefieldutils_cpp::instance();
    if (!dm)
        dm = std::make_unique<TdmImageFieldUtils>();
    return dm.get();
}

// Pointers obtained earlier are invalid after this; the next call of ImageFieldUtils creates a new
// object. Calling it with no object present does nothing.
void FreeImageFieldUtils() { imagefieldutils_cpp::instance().reset(); }
