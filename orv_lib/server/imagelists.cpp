/*
 * Fills lists of equally sized pictures from PNG resources and gives single pictures out as
 * separate bitmaps. LoadSharedImages registers this library's resources and passes on to
 * LoadImageFolder, which empties the list, reads one file per name, greys it when asked and
 * appends it through Add, where the size is fitted. A name's position in the name lists becomes
 * the picture's index, so their order is part of what callers rely on.
 */
#include "orv_lib/server/imagelists.h"

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtGui/QPainter>

// The resources live in this static library: they are registered on first
// use, outside any namespace as the resource compiler asks.
static void initServerImageResources()
{
    static bool done = false;
    if (!done) {
        // A linker may drop the resource object from a static library when nothing refers to it;
        // this call is that reference. Without it the ":/server/images/" paths would not be found.
        Q_INIT_RESOURCE(serverimages);
        done = true;
    }
}

namespace imagelists_cpp {

QImage greyed(const QImage &source)
{
    // The 32-bit format lets a scan line be read as QRgb, and its alpha is not premultiplied, so
    // colour and alpha can be changed separately.
    QImage img = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int g = qGray(line[x]);
            // Integer halving: an opaque pixel goes from 255 to 127, and a fully transparent one
            // stays 0.
            line[x] = qRgba(g, g, g, qAlpha(line[x]) / 2);
        }
    }
    return img;
}

} // namespace imagelists_cpp

int TSharedImageList::Add(const QImage &Image)
{
    QImage img = Image;
    // A null image is appended as it is and still takes an index. The aspect ratio is not kept:
    // 32x16 in a list of size 16 becomes 16x16.
    if (!img.isNull() && img.size() != QSize(Width, Height))
        img = img.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    images_.append(img);
    return int(images_.size()) - 1;
}

QImage GetImageListBitmap(const TSharedImageList *List, int Index)
{
    // Image() would return a null image here and the result would be a blank bitmap, so the index
    // is checked first. A null list raises the same error.
    if (!List || Index < 0 || Index >= List->Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    QImage bitmap(List->Width, List->Height, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the painter blends over them, so they must be cleared
    // first.
    bitmap.fill(Qt::transparent);
    QPainter p(&bitmap);
    p.drawImage(0, 0, List->Image(Index));
    p.end();
    return bitmap;
}

QStringList SharedActionImageNames()
{
    return {
        QStringLiteral("document-new"),    QStringLiteral("list-add"),        QStringLiteral("document-open"),
        QStringLiteral("document-edit"),   QStringLiteral("edit-delete"),     QStringLiteral("edit-find"),
        QStringLiteral("document-save"),   QStringLiteral("document-print"),  QStringLiteral("document-print-preview"),
        QStringLiteral("edit-cut"),        QStringLiteral("document-revert"), QStringLiteral("edit-paste"),
        QStringLiteral("edit-undo"),       QStringLiteral("edit-redo"),       QStringLiteral("edit-copy"),
        QStringLiteral("view-refresh"),    QStringLiteral("view-sort-ascending"), QStringLiteral("edit-select-all"),
        QStringLiteral("edit-clear-all"),  QStringLiteral("document-properties"), QStringLiteral("go-first"),
        QStringLiteral("go-last"),         QStringLiteral("go-top"),          QStringLiteral("go-bottom"),
        QStringLiteral("view-list"),       QStringLiteral("view-more"),       QStringLiteral("mail-send"),
        QStringLiteral("help-about"),      QStringLiteral("system-search"),   QStringLiteral("process-stop"),
        QStringLiteral("list-remove"),     QStringLiteral("go-previous"),     QStringLiteral("go-next"),
        QStringLiteral("zoom-in"),         QStringLiteral("zoom-out"),        QStringLiteral("go-up"),
        QStringLiteral("go-down"),         QStringLiteral("window-close"),    QStringLiteral("insert-object"),
    };
}

QStringList SharedTreeImageNames()
{
    return {
        QStringLiteral("folder"),           QStringLiteral("folder-open"),
        QStringLiteral("text-x-generic"),   QStringLiteral("x-office-document"),
        QStringLiteral("x-office-spreadsheet"), QStringLiteral("x-office-calendar"),
        QStringLiteral("x-office-address-book"), QStringLiteral("image-x-generic"),
        QStringLiteral("application-x-executable"), QStringLiteral("package-x-generic"),
    };
}

void LoadSharedImages(TSharedImageList *List, const QString &Folder, const QStringList &Names, bool Disabled)
{
    // Must come before the first picture is read from the resource path.
    initServerImageResources();
    LoadImageFolder(List, QStringLiteral(":/server/images/") + Folder, Names, Disabled);
}

void LoadImageFolder(TSharedImageList *List, const QString &ResourceFolder, const QStringList &Names, bool Disabled)
{
    // After an exception the list is not restored: if the third name is missing, it holds the
    // first two pictures.
    List->Clear();
    for (const QString &name : Names) {
        const QString path = ResourceFolder + QLatin1Char('/') + name + QStringLiteral(".png");
        QImage img(path);
        if (img.isNull())
            throw Exception(QStringLiteral("The picture %1 is missing").arg(path));
        List->Add(Disabled ? imagelists_cpp::greyed(img) : img);
    }
}
