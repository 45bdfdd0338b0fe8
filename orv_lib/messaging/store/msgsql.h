#pragma once
// The message store's SQL texts and the small reads built on them; every
// one runs without locks.

#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QString>

#include <memory>

class TDBAccess;
class TDBCache;
class TLightQuery;
class TMsgFolder;

// A cache over a request of its own (freed with the cache) on the access,
// without locks.
std::unique_ptr<TDBCache> NewMsgCache(TDBAccess *access);
// The recipient rows of a message, for the sender's copy and deletion.
QString MsgRecipientsSQL(int messageId);
// A cache over a request with that text; the request goes with the cache.
std::unique_ptr<TDBCache> OpenMsgRecipients(TDBAccess *access, int messageId);
// The creation time of a message.
QString MsgCreateTimeSQL(int messageId);
// The unread messages of a folder (at most 20, newest first) delivered by
// the server time given; parameter Lie.
QString MsgUnreadSQL(const TMsgFolder &folder, TDateTime serverNow);
// The query with that text, Lie set as the connection stores booleans, on
// the second read-only connection when the messaging asks for it; not
// opened.
std::unique_ptr<TLightQuery> NewMsgUnreadQuery(TDBAccess *access, const TMsgFolder &folder, TDateTime serverNow);
// One field of a message by key ("MSG_MESSAGES_ID, " + the field).
bool LoadMsgField(TDBCache *cache, int messageId, const QString &field);
// The current user's receiving row of a message.
bool LoadMsgOwnReceiving(TDBCache *cache, int messageId);
