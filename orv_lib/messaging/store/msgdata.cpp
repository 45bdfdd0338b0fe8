/*
 * Builds the message folders, each a request with a cache over it, as children of the data module:
 * one per folder of the message interface, then the saved and sent folders and, when a discussion
 * category is set, the discussion folder. The interface's folders use TDBMsgRequest and keep their
 * conditions in a where group of their own, which is rewritten on every refresh. The other folders
 * get their conditions once, when built. A refresh reopens the caches that were open and looks for
 * the message they stood on.
 */
#include "orv_lib/messaging/store/msgdata.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"

namespace msgdata_cpp {

// Conditions outside this group survive a refresh.
constexpr int FolderWhereGroup = 1;
// Stands in for a message id when none was read, so it must never equal a real MSG_MESSAGES_ID.
constexpr int ClosedPosition = -666;

void where(TDBRequest *request, const QString &text) { request->Where().Add()->SetText(text); }

TSelectItem *column(TDBRequest *request, const QString &name, const QString &origin)
{
    TSelectItem *s = request->Select().Add();
    s->SetText(name);
    s->SetOrigin(origin);
    return s;
}

} // namespace msgdata_cpp

void LoadMsgRequest(TDBRequest *request, const QString &document)
{
    LoadRequestFromDocument(request, document);
    // Set after loading, so these values hold whatever the document says.
    request->NoLock = true;
    request->NoLockUnset = false;
    // Makes sure the result has a ROOT column, adding it just when no select item consists of that
    // name in any letter case.
    for (int i = 0; i < request->Select().Count(); ++i)
        if (request->Select().GetItem(i)->GetText().compare(QLatin1String("ROOT"), Qt::CaseInsensitive) == 0)
            return;
    request->Select().Add()->SetText(QStringLiteral("ROOT"));
}

TMsgDataModule::TMsgDataModule(QObject *owner) : TDBData(owner) {}

void TMsgDataModule::DBDataCreate()
{
    TDBData::FormCreate();
    BuildFolderCaches();
}

TDBCache *TMsgDataModule::newFolder(TDBRequest *request, const QString &title)
{
    auto *cache = new TDBCache(this);
    // The access comes from the request, so it must be set there before this call.
    cache->SetAccess(request->DBAccess());
    cache->SetRequest(request);
    cache->Title = title;
    cache->CodeFields = QStringLiteral("SUBJECT");
    return cache;
}

void TMsgDataModule::BuildFolderCaches()
{
    using msgdata_cpp::where;
    discussion_ = nullptr;
    // Works on a copy of the child list, because each deletion changes the original. Rebuilding
    // frees the earlier caches and requests, so callers must not hold pointers to them across this
    // call.
    const QObjectList owned = children();
    for (QObject *child : owned)
        if (qobject_cast<TDBCache *>(child) || qobject_cast<TDBRequest *>(child))
            delete child;
    MainCache = AllCache = nullptr;
    Request = TemplateRequest = nullptr;

    TDBAccess *access = TDBAccess::GetDefaultDBAccess();
    TLC *categories = GetMsgLc()->lcCategories;
    // The access is set before the document is loaded. An empty document name leaves the request
    // bare for the caller to fill.
    const auto newRequest = [&](TDBRequest *r, const QString &document) {
        r->SetDBAccess(access);
        if (!document.isEmpty())
            LoadMsgRequest(r, document);
        r->NoLock = true;
        return r;
    };

    // The inbox folders.
    for (TMsgFolder *folder : GetMsgInterface()->Folders) {
        // The class matters: RefreshFolders picks out the caches to refilter by their
        // TDBMsgRequest.
        auto *r = new TDBMsgRequest(this);
        r->Folder = folder;
        newFolder(newRequest(r, QStringLiteral("MSG_INBOX.INI")), QString());
    }
    // The caches above were made with an empty title and no folder conditions; this supplies both.
    RefreshFolders();

    // The saved folder.
    {
        // The user's id is written into the text as a number, so a change of user needs a rebuild,
        // not just a refresh. The same goes for the sent and discussion folders.
        TDBRequest *r = newRequest(new TDBRequest(this), QStringLiteral("MSG_INBOX.INI"));
        where(r, QStringLiteral("USER_ID=%1").arg(access->GetUserID()));
        where(r, QStringLiteral("SAVED=%True()"));
        where(r, QStringLiteral("IsNull(MSG_RECEIVING.DELETED,%False())=%False()"));
        newFolder(r, categories->GetConstByName(QStringLiteral("Saved")))->Tag = 1;
    }
    // The sent folder.
    {
        TDBRequest *r = newRequest(new TDBRequest(this), QStringLiteral("MSG_OUTBOX.INI"));
        where(r, QStringLiteral("SENDER_ID = %1").arg(access->GetUserID()));
        where(r, QStringLiteral("MSG_MESSAGES.DELETED=0"));
        newFolder(r, categories->GetConstByName(QStringLiteral("OutBox")))->OnNewRecord = [](TDataSet *ds) {
            GetMsgInterface()->NewOutgoingRecord(ds);
        };
    }
    // The discussion folder.
    if (MsgDiscussionCategory() != 0) {
        using msgdata_cpp::column;
        TDBRequest *r = newRequest(new TDBRequest(this), QString());
        const QString users = access->UserTableName;
        TFromItem *messages = r->From().Add();
        messages->SetTableName(QStringLiteral("MSG_MESSAGES"));
        messages->SetUpdates(true);
        TFromItem *sender = r->From().Add();
        sender->SetTableName(users);
        sender->SetMasterTable(QStringLiteral("MSG_MESSAGES"));
        // An outer join keeps messages whose sender has no row in the user table; their name
        // columns are then null.
        sender->SetJoinOperator(QStringLiteral("LEFT OUTER JOIN"));
        sender->SetJoinExpr(users + QLatin1Char('.') + access->GetUserKeyField() +
                            QStringLiteral(" = MSG_MESSAGES.SENDER_ID "));
        TFromItem *receiving = r->From().Add();
        receiving->SetTableName(QStringLiteral("MSG_RECEIVING"));
        receiving->SetMasterTable(QStringLiteral("MSG_MESSAGES"));
        receiving->SetJoinOperator(QStringLiteral("LEFT OUTER JOIN"));
        // The user test belongs to the join, not the where part: messages the user has no
        // receiving row for still appear, with USER_ID null. As a where condition it would drop
        // them.
        receiving->SetJoinExpr(
            QStringLiteral("MSG_RECEIVING.MESSAGES_ID = MSG_MESSAGES.MSG_MESSAGES_ID and MSG_RECEIVING.USER_ID = ") +
            QString::number(access->GetUserID()));
        // ROOT is listed here because this request does not pass through LoadMsgRequest, which
        // would add it.
        for (const char *name : {"MSG_MESSAGES_ID", "SUBJECT", "CREATE_DATE_TIME", "DEAD_DATE_TIME", "DELIVER_ON",
                                 "SENDER_TYPE", "SENDER_ADDRESS", "CATEGORY", "PRIORITY", "BODY", "RESOURCE_ID",
                                 "SENDER_ID", "ROOT", "SOURCE"})
            column(r, QLatin1String(name), QStringLiteral("MSG_MESSAGES"));
        column(r, QStringLiteral("USER_ID"), QStringLiteral("MSG_RECEIVING"));
        for (const QString &field : SplitNameList(KrnEnv().UserNameFields))
            column(r, field, users);
        where(r, QStringLiteral("MSG_MESSAGES.CATEGORY    = ") + QString::number(MsgDiscussionCategory()));
        where(r, QStringLiteral("MSG_MESSAGES.RESOURCE_ID = ") + QString::number(MsgDiscussionResourceId()));
        TDBCache *cache = newFolder(r, GetMsgLc()->LcCommon->GetConstByName(QStringLiteral("Forum")));
        cache->Tag = 1;
        discussion_ = cache;
    }
}

void TMsgDataModule::BuildFolderFilter(TDBRequest *request, const TMsgFolder *folder)
{
    using msgdata_cpp::where;
    TWhereSection &w = request->Where();
    // Empties the group and makes it current, so the where calls below fill it afresh instead of
    // piling up on each refresh. The scope exit returns to group 0 on the early return too.
    w.DeleteGroup(msgdata_cpp::FolderWhereGroup);
    w.SetCurrentGroup(msgdata_cpp::FolderWhereGroup);
    const auto restore = OnScopeExit([&] { w.SetCurrentGroup(0); });
    // A condition that is never true: the cache of a disabled folder can still be opened but shows
    // no rows.
    if (!folder->Enabled) {
        where(request, QStringLiteral("0=1"));
        return;
    }
    // For a moderator the OR adds rows awaiting moderation, whoever the recipient is; for others
    // the AND leaves out such rows even when addressed to them.
    if (folder->Kind == 0) {
        // One balanced group: the recipient condition with its moderation part.
        where(request, QLatin1Char('(') + BuildRecipientCondition() +
                           (MsgUserIsModerator() ? QStringLiteral(" OR MSG_RECEIVING.MODERATION_REQUIRED = 1)")
                                                 : QStringLiteral(" AND MSG_RECEIVING.MODERATION_REQUIRED = 0)")));
    } else if (folder->Kind == 1) {
        where(request, QStringLiteral("(MSG_MESSAGES.CATEGORY=%1)").arg(folder->Category));
    }
    // -1 means no resource condition, while 0 is compared like any other id. With Kind 1, Category
    // 5 and ResourceId -1 the group holds the category test and the three below. Those keep out
    // saved and deleted messages and those not yet due; a null DELIVER_ON counts as the year 2000,
    // so as due.
    if (folder->ResourceId != -1)
        where(request, QStringLiteral("(RESOURCE_ID=%1)").arg(folder->ResourceId));
    where(request, QStringLiteral("IsNull(SAVED,%False())=%False()"));
    where(request, QStringLiteral("IsNull(MSG_RECEIVING.DELETED,%False())=%False()"));
    where(request, QStringLiteral("IsNull(MSG_MESSAGES.DELIVER_ON, '20000101 00:00:00') <= dbo.fnGetDateLocal()"));
}

void TMsgDataModule::refreshFolder(TDBCache *cache)
{
    // The cast is unchecked, so the caller must have tested the request's class, as RefreshFolders
    // does.
    auto *request = static_cast<TDBMsgRequest *>(cache->Request());
    cache->DisableControls();
    const auto enable = OnScopeExit([&] { cache->EnableControls(); });
    // The open state and current id must be read before Close, which gives up the current record.
    const bool wasOpen = cache->Active();
    int position = msgdata_cpp::ClosedPosition;
    if (wasOpen)
        if (TField *id = cache->FindField(QStringLiteral("MSG_MESSAGES_ID")))
            position = id->AsInteger();
    cache->Close();
    cache->Title = GetMsgLc()->lcCategories->GetConstByName(QStringLiteral("InBox")) + QStringLiteral(" (") +
                   (request->Folder ? request->Folder->Caption : QString()) + QLatin1Char(')');
    // Without a folder the old conditions stay and the title ends in empty brackets.
    if (request->Folder)
        BuildFolderFilter(request, request->Folder);
    // A cache that was closed stays closed and uses the new filter when it is next opened.
    if (wasOpen) {
        cache->Open();
        cache->Locate(QStringLiteral("MSG_MESSAGES_ID"), position, 0);
    }
}

void TMsgDataModule::RefreshFolders()
{
    for (TDBCache *cache : Caches())
        if (qobject_cast<TDBMsgRequest *>(cache->Request()))
            refreshFolder(cache);
}
