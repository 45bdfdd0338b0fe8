// The messaging's pictures: every list filled in its order, the three
// states of a tool picture differ as they should, and the pictures go
// with the texts module.
#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/messaging/ui/msgimages.h"
#include "orv_lib/server/imagelists.h"

#include <gtest/gtest.h>

namespace test_msgimages {

// The colour of the most opaque pixel (the pictures are one-colour).
QRgb inkOf(const QImage &img)
{
    QRgb ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > qAlpha(ink))
                ink = img.pixel(x, y);
    return ink;
}

TEST(MsgImages, ListsHoldEveryPictureInThreeToolStates)
{
    TMsgLcImages *images = GetMsgLcImages();
    ASSERT_EQ(images->parent(), GetMsgLc());
    EXPECT_EQ(images->BlinkingImages->Count(), 3);
    EXPECT_EQ(MsgBlinkImageNames().size(), 3);
    EXPECT_EQ(MsgToolImageNames().size(), mtiDelete + 1);
    for (TSharedImageList *list : {images->BlinkingImages, images->ToolImages, images->ToolHotImages,
                                   images->ToolDisabledImages}) {
        EXPECT_EQ(list->Width, 16);
        for (int i = 0; i < list->Count(); ++i)
            EXPECT_EQ(list->Image(i).size(), QSize(16, 16)) << list->objectName().toStdString() << " " << i;
    }
    ASSERT_EQ(images->ToolImages->Count(), mtiDelete + 1);
    ASSERT_EQ(images->ToolHotImages->Count(), images->ToolImages->Count());
    ASSERT_EQ(images->ToolDisabledImages->Count(), images->ToolImages->Count());
    // Each picture of its own; the new-messages picture is not the normal one.
    EXPECT_NE(images->BlinkingImages->Image(mbiNormal), images->BlinkingImages->Image(mbiNewMessages));
    EXPECT_NE(images->ToolImages->Image(mtiReply), images->ToolImages->Image(mtiReplyAll));

    for (int i = 0; i < images->ToolImages->Count(); ++i) {
        const QImage normal = images->ToolImages->Image(i);
        const QImage hot = images->ToolHotImages->Image(i);
        const QImage off = images->ToolDisabledImages->Image(i);
        // The same shape in each state.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(qAlpha(hot.pixel(x, y)) > 0, qAlpha(normal.pixel(x, y)) > 0) << i;
        // Hot: blue ink; disabled: grey and faded.
        const QRgb hotInk = inkOf(hot);
        EXPECT_GT(qBlue(hotInk), qRed(hotInk) + 60) << i;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb p = off.pixel(x, y);
                EXPECT_EQ(qRed(p), qGreen(p));
                EXPECT_LE(qAlpha(p), 128) << i;
            }
    }

    // Freed with the texts module and made again.
    FreeMsgLc();
    TMsgLcImages *again = GetMsgLcImages();
    EXPECT_EQ(again->ToolImages->Count(), mtiDelete + 1);
    FreeMsgLc();
}

} // namespace test_msgimages
