#include "orv_lib/messaging/intf/msgprovider.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/messaging/intf/msgconfig.h"
#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/rights/rtcurrent.h"

#include <QtCore/QStringList>

namespace msgprovider_cpp {

bool right(const char *name) { return GetUserRight(QLatin1String(name))->AsBoolean(); }

} // namespace msgprovider_cpp

TMsgDefaultProvider::TMsgDefaultProvider(TDBAccess *Access) : access_(Access) {}

QString TMsgDefaultProvider::UserNameSQL(const QString &Alias) const
{
    const QStringList fields = SplitNameList(KrnEnv().UserNameFields);
    if (fields.isEmpty())
        return QStringLiteral("convert(varchar(20), ") + Alias + QLatin1Char('.') +
               SqlName(access_->GetUserKeyField()) + QLatin1Char(')');
    QStringList parts;
    for (const QString &f : fields)
        parts << QStringLiteral("IsNull(convert(varchar(255), ") + Alias + QLatin1Char('.') + SqlName(f) +
                     QStringLiteral("), '')");
    return QStringLiteral("RTRIM(") + parts.join(QStringLiteral(" + ' ' + ")) + QLatin1Char(')');
}

namespace msgprovider_cpp {

// The users table under the alias u, joined on Key.
QString usersJoin(TDBAccess *access, const QString &key)
{
    return QStringLiteral("left outer join ") + SqlName(access->UserTableName) + QStringLiteral(" u WITH(NOLOCK) on u.") +
           SqlName(access->GetUserKeyField()) + QStringLiteral(" = ") + key;
}

} // namespace msgprovider_cpp

QString TMsgDefaultProvider::DescriptionSQL() const
{
    return QStringLiteral("select m.SENDER_TYPE USER_TYPE, ") + UserNameSQL(QStringLiteral("u")) +
           QStringLiteral(" USER_NAME, m.CREATE_DATE_TIME, m.SUBJECT from MSG_MESSAGES m WITH(NOLOCK) ") +
           msgprovider_cpp::usersJoin(access_, QStringLiteral("m.SENDER_ID")) +
           QStringLiteral(" where m.MSG_MESSAGES_ID = :MSG_MESSAGES_ID");
}

QString TMsgDefaultProvider::MembershipSQL() const
{
    return QStringLiteral(
        "select (select count(*) from MSG_MESSAGES WITH(NOLOCK) where MSG_MESSAGES_ID = :MSG_MESSAGES_ID and "
        "SENDER_TYPE = 0 and SENDER_ID = :USER_ID) + (select count(*) from MSG_RECEIVING WITH(NOLOCK) where "
        "MESSAGES_ID = :MSG_MESSAGES_ID and USER_TYPE = 0 and USER_ID = :USER_ID) CNT");
}

void TMsgDefaultProvider::GetCategoryCaption(int, int, const QString &Default, QString &Text) { Text = Default; }

QObject *TMsgDefaultProvider::GetMainEditor(QObject *, QObject *Control) { return Control; }

void TMsgDefaultProvider::GetCategoryLinkPrefix(int, QString &Prefix) { Prefix.clear(); }

void TMsgDefaultProvider::GetRecipientSearchTable(int Kind, QString &TableName)
{
    TableName = Kind == 0 ? access_->UserTableName : QString();
}

quint8 TMsgDefaultProvider::GetRecipientLookupStyle(int) { return 1; }

void TMsgDefaultProvider::GetRecipientRequestFile(int Kind, QString &FileName)
{
    FileName = Kind == 0 ? access_->UserTableName + QStringLiteral(".INI") : QString();
}

void TMsgDefaultProvider::GetRecipientDocFile(int Kind, QString &FileName)
{
    FileName = Kind == 0 ? access_->UserTableName + QStringLiteral(".INI") : QString();
}

void TMsgDefaultProvider::GetUserTypePrefix(int, QString &Text) { Text.clear(); }

void TMsgDefaultProvider::GetRecipientsSQL(QString &SQL)
{
    SQL = QStringLiteral("select r.USER_TYPE, ") + UserNameSQL(QStringLiteral("u")) +
          QStringLiteral(" USER_NAME, r.READED from MSG_RECEIVING r WITH(NOLOCK) ") +
          msgprovider_cpp::usersJoin(access_, QStringLiteral("r.USER_ID")) +
          QStringLiteral(" where r.MESSAGES_ID = :MESSAGES_ID order by 2");
}

void TMsgDefaultProvider::GetSenderCaption(TDataSet *Message, QString &Text)
{
    Text.clear();
    TField *sender = Message->FindField(QStringLiteral("SENDER_ID"));
    if (!sender || sender->IsNull())
        return;
    const QVariant name = access_->SelectValue(
        QStringLiteral("select ") + UserNameSQL(QStringLiteral("u")) + QStringLiteral(" from ") +
        SqlName(access_->UserTableName) + QStringLiteral(" u WITH(NOLOCK) where u.") +
        SqlName(access_->GetUserKeyField()) + QStringLiteral(" = ") + QString::number(sender->AsInteger()));
    Text = access_->GetLangText(name.toString());
}

void TMsgDefaultProvider::GetRepliesSQL(QString &SQL)
{
    SQL = QStringLiteral("select m.SENDER_TYPE USER_TYPE, ") + UserNameSQL(QStringLiteral("u")) +
          QStringLiteral(" USER_NAME, m.CREATE_DATE_TIME, m.SUBJECT, m.MSG_MESSAGES_ID from MSG_MESSAGES m WITH(NOLOCK) ") +
          msgprovider_cpp::usersJoin(access_, QStringLiteral("m.SENDER_ID")) +
          QStringLiteral(" where m.SOURCE = :SOURCE and (m.SENDER_ID = :USER_ID or exists (select * from "
                         "MSG_RECEIVING r WITH(NOLOCK) where r.MESSAGES_ID = m.MSG_MESSAGES_ID and r.USER_ID = :USER_ID "
                         "and IsNull(r.DELETED, 0) = 0)) order by m.CREATE_DATE_TIME");
}

void TMsgDefaultProvider::GetModerationRecipientsSQL(QString &SQL)
{
    SQL = QStringLiteral("select r.MSG_RECEIVING_ID msg_receiving_id, ") + UserNameSQL(QStringLiteral("u")) +
          QStringLiteral(" user_name from MSG_RECEIVING r WITH(NOLOCK) ") +
          msgprovider_cpp::usersJoin(access_, QStringLiteral("r.USER_ID")) +
          QStringLiteral(" where r.MESSAGES_ID = :MSG_ID and r.MODERATION_REQUIRED = 1 order by 2");
}

void TMsgDefaultProvider::AcceptMessage(TDataSet *, TDataSet *Receiving, bool &Accept, QString &Error)
{
    if (!Receiving || Receiving->IsEmpty()) {
        Accept = false;
        Error = GetMsgLc()->LcCommon->GetConstByName(QStringLiteral("NeedReceiver"));
    }
}

bool TMsgDefaultProvider::EmergencyAllowed() { return msgprovider_cpp::right("dskMsgCanSendExtraPriority"); }

bool TMsgDefaultProvider::AttachmentsAllowed() { return !MsgTempDir().trimmed().isEmpty(); }

bool TMsgDefaultProvider::ModerationAvailable() { return msgprovider_cpp::right("dskMsgModeration"); }
