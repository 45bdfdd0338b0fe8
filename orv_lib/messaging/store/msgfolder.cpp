/*
 * Holds the messaging settings in one process-wide record and builds the SQL condition for the
 * user's recipient ids from them. The accessors return references into that record, so callers
 * read and fill the settings through the same functions, and BuildRecipientCondition sees the ids
 * as they stand at the call.
 */
#include "orv_lib/messaging/store/msgfolder.h"

#include "orv_lib/rights/rtcurrent.h"

#include <QtCore/QStringList>

namespace msgfolder_cpp {

struct TGlobals
{
    QList<int> UserIds;
    quint8 DiscussionCategory = 0;
    int DiscussionResourceId = 0;
    bool UseReadOnlyInstance = false;
    std::function<QList<TMsgFolder *>()> Folders;
    TDataSetNotifyEvent NewOutgoingRecord;
};

TGlobals &globals()
{
    static TGlobals g;
    return g;
}

} // namespace msgfolder_cpp

QList<int> &MsgUserIds() { return msgfolder_cpp::globals().UserIds; }
quint8 &MsgDiscussionCategory() { return msgfolder_cpp::globals().DiscussionCategory; }
int &MsgDiscussionResourceId() { return msgfolder_cpp::globals().DiscussionResourceId; }
bool &MsgUseReadOnlyInstance() { return msgfolder_cpp::globals().UseReadOnlyInstance; }
std::function<QList<TMsgFolder *>()> &MsgInboxFolders() { return msgfolder_cpp::globals().Folders; }
TDataSetNotifyEvent &MsgNewOutgoingRecord() { return msgfolder_cpp::globals().NewOutgoingRecord; }
// Assigns a fresh record to the same object, so references taken earlier stay valid and show the
// empty state.
void ResetMsgGlobals() { msgfolder_cpp::globals() = {}; }

QString BuildRecipientCondition()
{
    const QList<int> &ids = MsgUserIds();
    // No recipient id: no row is the user's ("in ()" is no statement).
    if (ids.isEmpty())
        return QStringLiteral("0=1");
    if (ids.size() == 1)
        return QStringLiteral("MSG_RECEIVING.USER_ID = ") + QString::number(ids.first());
    // Ids 7 and 12 give "MSG_RECEIVING.USER_ID in (7,12)".
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    return QStringLiteral("MSG_RECEIVING.USER_ID in (") + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

bool MsgUserIsModerator() { return GetUserRight(QStringLiteral("dskMsgModeration"))->AsBoolean(); }
