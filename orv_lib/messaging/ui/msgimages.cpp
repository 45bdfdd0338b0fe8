/*
 * Builds the messaging's image lists from pictures compiled into the library and keeps one set of
 * them for the process. The constructor registers the resources, loads the normal and disabled
 * pictures by name, and then derives the hot list from the normal one. An image is later picked by
 * its index, so the name lists and the enums in the header must stay in the same order.
 */
#include "orv_lib/messaging/ui/msgimages.h"

#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/server/imagelists.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>

// The resources live in this static library: they are registered on first
// use, outside any namespace as the resource compiler asks.
static void initMsgImageResources()
{
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(msgimages);
        done = true;
    }
}

namespace msgimages_cpp {

const int ImageSize = 16;
const QString Folder = QStringLiteral(":/messaging/images");

// The picture's shape in the highlight colour (the pictures are one-colour
// symbols over a transparent ground).
QImage highlighted(const QImage &source)
{
    const QColor hot(0x1a, 0x5f, 0xb4);
    // ARGB32 holds one unpremultiplied QRgb per pixel, so the lines can be written as QRgb and the
    // new colour needs no scaling by alpha.
    QImage img = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgba(hot.red(), hot.green(), hot.blue(), qAlpha(line[x]));
    }
    return img;
}

} // namespace msgimages_cpp

TMsgLcImages::TMsgLcImages(QObject *owner) : TComponent(owner)
{
    using namespace msgimages_cpp;
    initMsgImageResources();
    setObjectName(QStringLiteral("MsgLcImages"));
    BlinkingImages = new TSharedImageList(this, ImageSize, true);
    BlinkingImages->setObjectName(QStringLiteral("BlinkingImages"));
    ToolImages = new TSharedImageList(this, ImageSize, true);
    ToolImages->setObjectName(QStringLiteral("ToolImages"));
    ToolHotImages = new TSharedImageList(this, ImageSize, true);
    ToolHotImages->setObjectName(QStringLiteral("ToolHotImages"));
    ToolDisabledImages = new TSharedImageList(this, ImageSize, true);
    ToolDisabledImages->setObjectName(QStringLiteral("ToolDisabledImages"));
    LoadImageFolder(BlinkingImages, Folder, MsgBlinkImageNames());
    LoadImageFolder(ToolImages, Folder, MsgToolImageNames());
    LoadImageFolder(ToolDisabledImages, Folder, MsgToolImageNames(), true);
    // This runs after ToolImages is filled, and adding in the same order gives each hot picture
    // the index of its normal one.
    for (int i = 0; i < ToolImages->Count(); ++i)
        ToolHotImages->Add(highlighted(ToolImages->Image(i)));
}

QStringList MsgBlinkImageNames()
{
    return {QStringLiteral("mail-read"), QStringLiteral("mail-unread"), QStringLiteral("dialog-error")};
}

QStringList MsgToolImageNames()
{
    return {QStringLiteral("mail-reply-sender"), QStringLiteral("mail-reply-all"),  QStringLiteral("mail-forward"),
            QStringLiteral("mail-message-new"),  QStringLiteral("mail-send"),       QStringLiteral("mail-read"),
            QStringLiteral("bookmark-new"),      QStringLiteral("alarm"),           QStringLiteral("mail-attachment"),
            QStringLiteral("mail-mark-important"), QStringLiteral("system-users"),  QStringLiteral("mail-mark-notjunk"),
            QStringLiteral("mail-mark-junk"),    QStringLiteral("user-trash")};
}

TMsgLcImages *GetMsgLcImages()
{
    // The texts module owns the object; once it is freed the QPointer reads null and the next call
    // makes a new set.
    static QPointer<TMsgLcImages> images;
    if (!images)
        images = new TMsgLcImages(GetMsgLc());
    return images;
}
