#pragma once
// The inbox folders and the messaging globals the message store reads: the
// user's recipient ids, the discussion folder's category and object, the
// switch for the second read-only connection, the inbox folders in their
// order and the sent folder's new-record handler.  The messaging interface
// fills them when a host initialises the messaging; until then they are
// empty (no folders, no ids, no discussion folder).

#include "orv_lib/platform/data/fields.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

// One inbox folder.
class TMsgFolder
{
public:
    // Topic kind the folder lists (0 for a personal folder).
    quint8 Category = 0;
    // Object within the category, -1 = any.
    int ResourceId = -1;
    QString Caption;
    // A disabled folder shows nothing.
    bool Enabled = true;
    // 0 = personal (messages to the user's recipient ids), 1 = category.
    quint8 Kind = 0;
};

// The recipient ids the user reads messages for.
QList<int> &MsgUserIds();
// The discussion folder's category (0 = none) and object.
quint8 &MsgDiscussionCategory();
int &MsgDiscussionResourceId();
// The messaging's own light queries run on the kernel's second read-only
// connection.
bool &MsgUseReadOnlyInstance();
// The inbox folders in the interface's order (not owned here).
std::function<QList<TMsgFolder *>()> &MsgInboxFolders();
// The sent folder's new-record handler.
TDataSetNotifyEvent &MsgNewOutgoingRecord();
// Back to the empty state.
void ResetMsgGlobals();

// "MSG_RECEIVING.USER_ID = " + id for one recipient id, else
// "MSG_RECEIVING.USER_ID in (" + the ids joined by "," + ")"; "0=1" for
// none (no row is the user's).
QString BuildRecipientCondition();
// Whether the current user holds the moderation right.
bool MsgUserIsModerator();
