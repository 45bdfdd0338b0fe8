#pragma once
// The messaging's pictures, kept by the texts module (GetMsgLc, freed with
// it): the tray indicator's pictures (BlinkingImages: normal, new messages,
// error) and the pictures of the messaging's tool bars in three states
// (normal, hot: the picture in the highlight colour, disabled: greyed and
// faded), all 16 pixels square, in the orders of the enums below.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QStringList>

class TSharedImageList;

enum TMsgBlinkImage { mbiNormal = 0, mbiNewMessages = 1, mbiError = 2 };

enum TMsgToolImage {
    mtiReply = 0,
    mtiReplyAll,
    mtiForward,
    mtiCreateMessage,
    mtiSend,
    mtiMarkAsRead,
    mtiMoveToSaved,
    mtiRemember,
    mtiAttachment,
    mtiImportant,
    mtiModeration,
    mtiAdmit,
    mtiReject,
    mtiDelete,
};

class TMsgLcImages : public TComponent
{
    Q_OBJECT
public:
    explicit TMsgLcImages(QObject *owner);
    TSharedImageList *BlinkingImages;
    TSharedImageList *ToolImages, *ToolHotImages, *ToolDisabledImages;
};

// The picture names of each list, in list order.
QStringList MsgBlinkImageNames();
QStringList MsgToolImageNames();

// The pictures of the texts module, made on first use.
TMsgLcImages *GetMsgLcImages();
