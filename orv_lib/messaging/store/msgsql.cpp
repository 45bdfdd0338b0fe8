/*
 * Builds the message store's SQL texts and hands out caches and queries already tied to an access.
 * MsgUnreadSQL takes the recipient condition from the messaging globals, and NewMsgUnreadQuery
 * wraps that text and fills its parameter. The two Load functions work on a cache the caller
 * supplies, give it a request if it has none, and answer with the result of its key load.
 */
#include "orv_lib/messaging/store/msgsql.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/messaging/intf/msginterface.h"

#include <QtCore/QStringList>

QString MsgRecipientsSQL(int messageId)
{
    return QStringLiteral("Select MSG_RECEIVING_ID, USER_ID, DELETED, SAVED from MSG_RECEIVING WITH(NOLOCK) where "
                          "MESSAGES_ID=") +
           QString::number(messageId);
}

std::unique_ptr<TDBCache> NewMsgCache(TDBAccess *access)
{
    auto cache = std::make_unique<TDBCache>();
    // The cache is the request's owner, so the raw pointer needs no delete and the returned
    // pointer frees both.
    auto *request = new TDBRequest(cache.get());
    request->SetDBAccess(access);
    request->NoLock = true;
    cache->SetAccess(access);
    cache->SetRequest(request);
    return cache;
}

std::unique_ptr<TDBCache> OpenMsgRecipients(TDBAccess *access, int messageId)
{
    std::unique_ptr<TDBCache> cache = NewMsgCache(access);
    cache->Request()->SetSQL(MsgRecipientsSQL(messageId));
    cache->Open();
    return cache;
}

QString MsgCreateTimeSQL(int messageId)
{
    return QStringLiteral("SELECT CREATE_DATE_TIME FROM MSG_MESSAGES WITH(NOLOCK) WHERE MSG_MESSAGES_ID = ") +
           QString::number(messageId);
}

QString MsgUnreadSQL(const TMsgFolder &folder, TDateTime serverNow)
{
    QStringList l{QStringLiteral("SELECT TOP 20"),
                  QStringLiteral("MSG_MESSAGES_ID, MSG_MESSAGES.PRIORITY, MSG_MESSAGES.SENDER_ID, "
                                 "MSG_MESSAGES.SUBJECT, MSG_MESSAGES.CREATE_DATE_TIME"),
                  QStringLiteral("from MSG_RECEIVING WITH(NOLOCK)"),
                  QStringLiteral("inner join MSG_MESSAGES WITH(NOLOCK) on"),
                  QStringLiteral("  MSG_MESSAGES.MSG_MESSAGES_ID = MSG_RECEIVING.MESSAGES_ID"),
                  QStringLiteral("where"),
                  BuildRecipientCondition(),
                  QStringLiteral("  and MSG_RECEIVING.READED = :Lie"),
                  // A null DELETED counts as false, as in the folders' filter.
                  QStringLiteral("  and IsNull(MSG_RECEIVING.DELETED, :Lie) = :Lie")};
    if (folder.Kind == 1) {
        // A category folder with Category 3 and ResourceId -1 adds just "MSG_MESSAGES.Category =
        // 3"; with ResourceId 15 the object condition follows. A personal folder adds neither.
        l << QStringLiteral("  and MSG_MESSAGES.Category = ") + QString::number(folder.Category);
        if (folder.ResourceId != -1)
            l << QStringLiteral("  and MSG_MESSAGES.RESOURCE_ID = ") + QString::number(folder.ResourceId);
    }
    // A message without a delivery time counts as due since 1 January 2000, so it is not held
    // back. The date has no separators because SQL Server reads that form the same under every
    // language setting.
    l << QStringLiteral("  and IsNull(MSG_MESSAGES.DELIVER_ON, '20000101 00:00:00') <= '") +
             FormatDateTime(QStringLiteral("YYYYMMDD hh:nn:ss"), serverNow) + QLatin1Char('\'');
    l << QStringLiteral("order by MSG_MESSAGES.CREATE_DATE_TIME desc");
    return l.join(QStringLiteral("\r\n"));
}

std::unique_ptr<TLightQuery> NewMsgUnreadQuery(TDBAccess *access, const TMsgFolder &folder, TDateTime serverNow)
{
    auto q = std::make_unique<TLightQuery>();
    q->SetAccess(access);
    q->SetRunOnSecondROInstance(MsgUseReadOnlyInstance());
    q->SetSQL(MsgUnreadSQL(folder, serverNow));
    TParam *lie = q->ParamByName(QStringLiteral("Lie"));
    // Lie occurs three times in the text but is one parameter, set once here. Its type must match
    // how the connection stores booleans: the text "F" or a real boolean.
    if (access->UseBooleanChar)
        lie->SetAsString(QStringLiteral("F"));
    else
        lie->SetAsBoolean(false);
    return q;
}

namespace msgsql_cpp {

// A cache given without a request gets one of its own, without locks.
TDBCache *withRequest(TDBCache *cache)
{
    // The new request takes its access from the cache, so the cache must have one before it comes
    // here.
    if (!cache->Request()) {
        auto *request = new TDBRequest(cache);
        request->SetDBAccess(cache->Access());
        request->NoLock = true;
        cache->SetRequest(request);
    }
    return cache;
}

} // namespace msgsql_cpp

bool LoadMsgField(TDBCache *cache, int messageId, const QString &field)
{
    return msgsql_cpp::withRequest(cache)->LoadKey(QStringLiteral("MSG_MESSAGES"), QStringLiteral("MSG_MESSAGES_ID"), {messageId},
                          QStringLiteral("MSG_MESSAGES_ID, ") + field);
}

bool LoadMsgOwnReceiving(TDBCache *cache, int messageId)
{
    // The key values stand in the order of the key columns: message id, then user id.
    return msgsql_cpp::withRequest(cache)->LoadKey(QStringLiteral("MSG_RECEIVING"), QStringLiteral("MESSAGES_ID,USER_ID"),
                          {messageId, cache->Access()->GetUserID()});
}
