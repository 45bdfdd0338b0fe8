#include "orv_lib/messaging/intf/msginterface.h"

#include "orv_lib/common/lists/lists.h"
#include "orv_lib/common/text/orvstrutils.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/messaging/builder/messagebuilder.h"
#include "orv_lib/messaging/intf/msgconfig.h"
#include "orv_lib/messaging/intf/msgprovider.h"
#include "orv_lib/messaging/links/hyperlinks.h"
#include "orv_lib/messaging/store/msgsql.h"
#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/server/servermodule.h"

#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QTimer>

#include <algorithm>

namespace msginterface_cpp {

struct TGlobals
{
    std::unique_ptr<TMsgInterface> Interface;
    std::unique_ptr<TIntegerList> UserIds;
    std::unique_ptr<TIntegerList> NotifiedIds;
    TMsgPollWindows PollWindows;
    quint8 DiscussionCategory = 0;
    int DiscussionResourceId = 0;
    bool UseReadOnlyInstance = false;
    TMsgForwardChooser ForwardChooser;
    TMsgListWindows ListWindows;
};

TGlobals &globals()
{
    static TGlobals g;
    return g;
}

TDBAccess *access() { return TDBAccess::GetDefaultDBAccess(); }

void setBool(TDataSet *ds, const char *field, bool value)
{
    ds->FieldByName(QLatin1String(field))->SetAsBoolean(value);
}

void setNull(TDataSet *ds, const char *field) { ds->FieldByName(QLatin1String(field))->Clear(); }

} // namespace msginterface_cpp

// ------------------------------------------------------------ globals

TIntegerList *MsgUserIds()
{
    std::unique_ptr<TIntegerList> &ids = msginterface_cpp::globals().UserIds;
    if (!ids)
        ids = std::make_unique<TIntegerList>();
    return ids.get();
}
quint8 &MsgDiscussionCategory() { return msginterface_cpp::globals().DiscussionCategory; }
int &MsgDiscussionResourceId() { return msginterface_cpp::globals().DiscussionResourceId; }
bool &MsgUseReadOnlyInstance() { return msginterface_cpp::globals().UseReadOnlyInstance; }

QString BuildRecipientCondition()
{
    const QList<qint32> &ids = MsgUserIds()->Items();
    // No recipient id: no row is the user's ("in ()" is no statement).
    if (ids.isEmpty())
        return QStringLiteral("0=1");
    if (ids.size() == 1)
        return QStringLiteral("MSG_RECEIVING.USER_ID = ") + QString::number(ids.first());
    QStringList parts;
    for (qint32 id : ids)
        parts << QString::number(id);
    return QStringLiteral("MSG_RECEIVING.USER_ID in (") + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

bool MsgUserIsModerator() { return GetUserRight(QStringLiteral("dskMsgModeration"))->AsBoolean(); }

void SetMsgForwardChooser(const TMsgForwardChooser &Chooser) { msginterface_cpp::globals().ForwardChooser = Chooser; }

void SetMsgListWindows(const TMsgListWindows &Windows) { msginterface_cpp::globals().ListWindows = Windows; }

TMsgInterface *GetMsgInterface()
{
    TMsgInterface *i = msginterface_cpp::globals().Interface.get();
    if (!i)
        throw Exception(
            QStringLiteral("MsgInterface is not initialized. Call MsgInit() before using MsgInterface"));
    return i;
}

bool MsgInterfaceExists() { return msginterface_cpp::globals().Interface != nullptr; }

void SetMsgInterface(std::unique_ptr<TMsgInterface> Interface)
{
    msginterface_cpp::globals().Interface = std::move(Interface);
    SetDescribeMessageHook([](int id) { return GetMsgInterface()->DescribeMessage(id); });
}

void SetMsgPollWindows(const TMsgPollWindows &Windows) { msginterface_cpp::globals().PollWindows = Windows; }

TMsgPollWindows &MsgPollWindows() { return msginterface_cpp::globals().PollWindows; }

TIntegerList *NotifiedMessageIds()
{
    std::unique_ptr<TIntegerList> &ids = msginterface_cpp::globals().NotifiedIds;
    if (!ids)
        ids = std::make_unique<TIntegerList>();
    return ids.get();
}

void MsgDone()
{
    SetDescribeMessageHook(nullptr);
    msginterface_cpp::TGlobals &g = msginterface_cpp::globals();
    g.Interface.reset();
    g.UserIds.reset();
    g.NotifiedIds.reset();
    g.DiscussionCategory = 0;
    g.DiscussionResourceId = 0;
    g.UseReadOnlyInstance = false;
}

// ------------------------------------------------------------ TMsgInterface

TMsgInterface::TMsgInterface() : PollTimer(new QTimer()) { PollTimer->setSingleShot(false); }

TMsgInterface::~TMsgInterface()
{
    if (TrayIndicator)
        TrayIndicator->OnClick = nullptr;
    qDeleteAll(Folders);
    delete PollTimer;
}

TMsgFolder *TMsgInterface::AddFolder(const QString &Caption, quint8 Kind, quint8 Category, int ResourceId)
{
    auto *f = new TMsgFolder;
    f->Caption = Caption;
    f->Kind = Kind;
    f->Category = Category;
    f->ResourceId = ResourceId;
    Folders.append(f);
    return f;
}

QString TMsgInterface::BuildRecipientCondition() const { return ::BuildRecipientCondition(); }

bool TMsgInterface::IsRelated(int MessageId)
{
    if (!MembershipQuery)
        return false;
    TLightQuery *q = MembershipQuery.get();
    q->Close();
    q->ParamByName(QStringLiteral("MSG_MESSAGES_ID"))->SetAsInteger(MessageId);
    q->ParamByName(QStringLiteral("USER_ID"))->SetAsInteger(q->Access()->GetUserID());
    q->Open();
    const bool related = !q->Eof() && q->FieldByName(QStringLiteral("CNT"))->AsInteger() > 0;
    q->Close();
    return related;
}

bool TMsgInterface::ShowSourceLink(int MessageId) { return MessageId > 0 && IsRelated(MessageId); }

QString TMsgInterface::DescribeMessage(int MessageId)
{
    if (!DescriptionQuery)
        return QString();
    TLightQuery *q = DescriptionQuery.get();
    q->Close();
    q->ParamByName(QStringLiteral("MSG_MESSAGES_ID"))->SetAsInteger(MessageId);
    q->Open();
    QString text;
    if (!q->Eof()) {
        TDBAccess *a = q->Access();
        QString prefix;
        if (Provider)
            Provider->GetUserTypePrefix(q->FieldByName(QStringLiteral("USER_TYPE"))->AsInteger(), prefix);
        text = prefix + QLatin1Char(' ') + a->GetLangText(q->FieldByName(QStringLiteral("USER_NAME"))->AsString()) +
               QLatin1Char(' ') + DateTimeToStr(q->FieldByName(QStringLiteral("CREATE_DATE_TIME"))->AsDateTime()) +
               QLatin1Char(' ') + a->GetLangText(q->FieldByName(QStringLiteral("SUBJECT"))->AsString());
    }
    q->Close();
    return text;
}

QString TMsgInterface::GetMessageField(int MessageId, const QString &FieldName)
{
    TDBCache cache;
    TDBAccess *a = ServerModule ? ServerModule->DBAccess1 : msginterface_cpp::access();
    cache.SetAccess(a);
    if (ServerModule)
        cache.SetRequest(ServerModule->GetRequest());
    if (!LoadMsgField(&cache, MessageId, FieldName) || cache.Eof())
        return QStringLiteral("Error: record is not exists");
    return cache.FieldByName(FieldName)->AsString();
}

QString TMsgInterface::GetAttachmentFolder(int MessageId)
{
    // No root, no attachments (never folders under "/").
    if (MsgTempDir().trimmed().isEmpty())
        return QString();
    TLightQuery q;
    q.SetAccess(msginterface_cpp::access());
    q.SetRunOnSecondROInstance(MsgUseReadOnlyInstance());
    q.SetSQL(MsgCreateTimeSQL(MessageId));
    q.Open();
    if (q.Eof())
        return QString();
    return GetAttachmentFolder(MessageId, q.FieldByName(QStringLiteral("CREATE_DATE_TIME"))->AsDateTime());
}

QString TMsgInterface::GetAttachmentFolder(int MessageId, TDateTime Created)
{
    if (MsgTempDir().trimmed().isEmpty())
        return QString();
    // The setting holds a Windows path (a shared folder).
    QString root = orvwin::LocalPath(MsgTempDir());
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root + GetDateFolder(Created) + QString::number(MessageId) + QLatin1Char('/');
}

QString TMsgInterface::GetDateFolder(TDateTime Date)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(Date, year, month, day);
    return QString::number(year) + QLatin1Char('/') + QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')) +
           QLatin1Char('/');
}

QString TMsgInterface::NewTempAttachmentName() const
{
    return QStringLiteral("msg_") + QString::number(msginterface_cpp::access()->GetUserID()) + QLatin1Char('_') +
           NowAsDigits();
}

void TMsgInterface::NewOutgoingRecord(TDataSet *DataSet)
{
    TDBAccess *a = msginterface_cpp::access();
    const TDateTime now = KrnServerNow(a);
    const int days = MsgUserConfig()->GetNode(QStringLiteral("DaysToKill"))->GetAsInteger();
    DataSet->FieldByName(QStringLiteral("SENDER_TYPE"))->SetAsInteger(0);
    DataSet->FieldByName(QStringLiteral("SENDER_ID"))->SetAsInteger(a->GetUserID());
    DataSet->FieldByName(QStringLiteral("SENDER_ADDRESS"))->SetAsString(QString());
    DataSet->FieldByName(QStringLiteral("CREATE_DATE_TIME"))->SetAsDateTime(now);
    DataSet->FieldByName(QStringLiteral("DEAD_DATE_TIME"))->SetAsDateTime(now + days);
    DataSet->FieldByName(QStringLiteral("PRIORITY"))->SetAsInteger(0);
    DataSet->FieldByName(QStringLiteral("CATEGORY"))->SetAsInteger(0);
    // The list data sets show the message's own flag under an alias.
    TField *deleted = DataSet->FindField(QStringLiteral("MSG_MESSAGES_DELETED"));
    (deleted ? deleted : DataSet->FieldByName(QStringLiteral("DELETED")))->SetAsBoolean(false);
    DataSet->FieldByName(QStringLiteral("DELIVER_ON"))->SetAsDateTime(now);
}

void TMsgInterface::StopBlinking()
{
    if (TrayIndicator)
        TrayIndicator->SetBlinking(false);
}

void TMsgInterface::PollMessages()
{
    if (Busy || !TrayIndicator)
        return;
    Busy = true;
    const auto done = OnScopeExit([this] { Busy = false; });
    TMsgTrayIndicator *indicator = TrayIndicator;
    try {
        TLC *texts = GetMsgLc()->LcCommon;
        indicator->SetHint(QString());
        if (!Folders.isEmpty()) {
            const int count = CheckFolder(Folders.first());
            if (count > 0)
                indicator->SetHint(Format(texts->GetConstByName(QStringLiteral("HasUnread")), Folders.first()->Caption,
                                          count) +
                                   QStringLiteral("\r\n"));
        }
        if (!indicator->IsBlinking())
            indicator->SetHint(texts->GetConstByName(QStringLiteral("BlinkerDefHint")));
        if (const auto &place = MsgPollWindows().PlaceIndicator)
            place(indicator);
        indicator->SetError(false);
    } catch (const Exception &e) {
        indicator->SetHint(e.Message());
        indicator->SetError(true);
    }
}

int TMsgInterface::CheckFolder(TMsgFolder *Folder)
{
    TDBAccess *a = msginterface_cpp::access();
    if (a->IsOpeningCursor())
        throw EServerBusy(GetMsgLc()->LcCommon->GetConstByName(QStringLiteral("ServerBusy")));
    const TMsgPollWindows &w = MsgPollWindows();
    TIntegerList *notified = NotifiedMessageIds();
    int result = 0;
    QList<int> shown; // the emergency messages the last pass showed
    for (;;) {
        bool important = false, announce = false;
        QList<int> emergency;
        {
            std::unique_ptr<TLightQuery> q = NewMsgUnreadQuery(a, *Folder, KrnServerNow(a));
            q->Open();
            result = 0;
            for (; !q->Eof(); q->Next()) {
                ++result;
                const int id = q->FieldByName(QStringLiteral("MSG_MESSAGES_ID"))->AsInteger();
                const int priority = q->FieldByName(QStringLiteral("PRIORITY"))->AsInteger();
                const TDateTime created = q->FieldByName(QStringLiteral("CREATE_DATE_TIME"))->AsDateTime();
                if (w.AddNewest)
                    w.AddNewest(id,
                                FormatDateTime(QStringLiteral("dd/mm/yy hh:nn"), created) + QStringLiteral(": ") +
                                    q->FieldByName(QStringLiteral("SUBJECT"))->AsString(),
                                created, quint8(priority));
                important = important || priority > 0;
                if (!notified->Contains(id)) {
                    notified->AddValue(id);
                    announce = true;
                }
                if (priority == 2)
                    emergency << id;
            }
        }
        if (announce)
            NotifyNewMessages(important);
        // The editor marks a message read when it closes; one it could not
        // mark (the user no recipient, a read-only database) would bring
        // the alert back for ever, so a pass that read none of the shown
        // ones ends the loop until the next poll.
        const bool noneRead = !shown.isEmpty() && std::all_of(shown.cbegin(), shown.cend(), [&](int id) {
            return emergency.contains(id);
        });
        if (emergency.isEmpty() || noneRead)
            break;
        SuspendPolling();
        const auto resume = OnScopeExit([this] { ResumePolling(); });
        if (w.ShowEmergencyAlert)
            w.ShowEmergencyAlert(int(emergency.size()));
        for (int id : emergency)
            if (w.OpenEmergencyMessage)
                w.OpenEmergencyMessage(id, Folder);
        shown = emergency;
    }
    return result;
}

void TMsgInterface::NotifyNewMessages(bool Important)
{
    TCfgNode *user = MsgUserConfig();
    const auto decides = [&](const char *key) {
        const int v = user->GetNode(QLatin1String(key))->GetAsInteger();
        return v == 1 || (v == 2 && Important);
    };
    const TMsgPollWindows &w = MsgPollWindows();
    if (decides("Beep") && w.Beep)
        w.Beep();
    if (decides("BlinkSmallIcon") && TrayIndicator)
        TrayIndicator->SetBlinking(true);
    if (decides("Popup") && w.ShowNewest)
        w.ShowNewest();
    if (w.FlashTaskbar)
        w.FlashTaskbar();
}

TMsgFolder *TMsgInterface::FindFolderByCategory(quint8 Category) const
{
    for (TMsgFolder *f : Folders)
        if (f->Category == Category)
            return f;
    return nullptr;
}

void TMsgInterface::SuspendPolling()
{
    SavedTimerState = PollTimer->isActive();
    PollTimer->stop();
}

void TMsgInterface::ResumePolling()
{
    if (SavedTimerState)
        PollTimer->start();
}

QString TMsgInterface::GetModerationSQL()
{
    QString sql;
    if (Provider)
        Provider->GetModerationRecipientsSQL(sql);
    return sql;
}

bool TMsgInterface::Reply(TDataSet *Source, bool ToAll, bool ToRejected)
{
    TMsgBuilder builder;
    return builder.Reply(Source, ToAll, ToRejected);
}

void TMsgInterface::Forward(TDataSet *MessageDataSet)
{
    const TMsgForwardChooser &choose = msginterface_cpp::globals().ForwardChooser;
    const QList<int> chosen =
        choose ? choose(GetMsgLc()->ActionCaptions->GetConstByName(QStringLiteral("SelectToForward"))) : QList<int>();
    if (chosen.isEmpty())
        return;
    ForwardTo(MessageDataSet->FieldByName(QStringLiteral("MSG_MESSAGES_ID"))->AsInteger(), chosen);
}

void TMsgInterface::ForwardTo(int MessageId, const QList<int> &UserIds)
{
    using msginterface_cpp::setBool;
    using msginterface_cpp::setNull;
    TDBAccess *a = msginterface_cpp::access();
    const int forwarder = a->GetUserID();
    std::unique_ptr<TDBCache> rows = NewMsgCache(a);
    rows->LoadRange(QStringLiteral("MSG_RECEIVING"), QStringLiteral("MESSAGES_ID"), {MessageId}, {MessageId});
    for (int id : UserIds) {
        if (rows->Locate(QStringLiteral("USER_TYPE;USER_ID"), QVariantList{0, id}, 0)) {
            rows->Edit();
        } else {
            rows->Append();
            rows->FieldByName(QStringLiteral("MSG_RECEIVING_ID"))->SetAsInteger(a->GetID(QStringLiteral("MSG_RECEIVING")));
            rows->FieldByName(QStringLiteral("MESSAGES_ID"))->SetAsInteger(MessageId);
            rows->FieldByName(QStringLiteral("USER_TYPE"))->SetAsInteger(0);
            rows->FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(id);
            rows->FieldByName(QStringLiteral("USER_ADDERSS"))->SetAsString(QString());
            setNull(rows.get(), "REMEMBER_ON");
            rows->FieldByName(QStringLiteral("EXTERNAL_SEND_STATUS"))->SetAsInteger(0);
            setBool(rows.get(), "MODERATION_REQUIRED", false);
        }
        setBool(rows.get(), "READED", false);
        setNull(rows.get(), "READ_DATE_TIME");
        setBool(rows.get(), "DELETED", false);
        setBool(rows.get(), "SAVED", false);
        rows->FieldByName(QStringLiteral("USER_ID_FORWARDER"))->SetAsInteger(forwarder);
        rows->Post();
    }
}

// ------------------------------------------------------------ list bridges

QObject *TMsgInterface::FindMessageList()
{
    const TMsgListWindows &w = msginterface_cpp::globals().ListWindows;
    return w.Find ? w.Find() : nullptr;
}

void TMsgInterface::OpenMessageList()
{
    if (const auto &open = msginterface_cpp::globals().ListWindows.Open)
        open();
}

namespace msginterface_cpp {

// The entry applied to the open list, if a list is open.
template <class F, class... A>
void onList(TMsgInterface *intf, const F &entry, A... args)
{
    if (!entry)
        return;
    if (QObject *list = intf->FindMessageList())
        entry(list, args...);
}

} // namespace msginterface_cpp

void TMsgInterface::RefreshListFolders()
{
    msginterface_cpp::onList(this, msginterface_cpp::globals().ListWindows.RefreshFolders);
}

void TMsgInterface::RefreshListRow(int MessageId)
{
    msginterface_cpp::onList(this, msginterface_cpp::globals().ListWindows.RefreshRow, MessageId);
}

void TMsgInterface::RememberListPosition()
{
    msginterface_cpp::onList(this, msginterface_cpp::globals().ListWindows.RememberPosition);
}

void TMsgInterface::RestoreListPosition()
{
    msginterface_cpp::onList(this, msginterface_cpp::globals().ListWindows.RestorePosition);
}
