#pragma once
// The message store's database for the tests and the benchmark (no test
// framework here): the server function dbo.fnGetDateLocal, two more users,
// the two message tables made by the messaging module setup with the
// columns (and their descriptions) that later schema steps add, the
// request documents MSG_INBOX.INI and MSG_OUTBOX.INI and a small query
// designer that reads them, and the signed-in user with or without the
// moderation right.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/ui/rtuserschema.h"
#include "tools/vx_setup/modules/msgsetup.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>

namespace msgstore_db {


// Documents of lines "FROM=table", "JOIN=table|condition" (inner join to
// the first table) and "COLUMN=table.field[ alias]".
class TMsgDocDesigner : public IStatQueryDesigner
{
public:
    TMsgDocDesigner()
    {
        filters_.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
        filters_.CreateDataSet();
    }
    void SetDBAccess(TDBAccess *) override {}
    void ClearDefinition() override { lines_.clear(); }
    void LoadDefinition(const QString &fileName) override
    {
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly))
            throw EDBKernelError(QStringLiteral("cannot read ") + fileName);
        lines_ = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        report_.LockMode = 0;
    }
    bool ValidateTables() override { return true; }
    bool ValidateFields() override { return true; }
    void BuildRequest(TDBRequest *request, TClientDataSet *, bool) override
    {
        QString first;
        for (const QString &line : lines_) {
            const QString key = line.section(QLatin1Char('='), 0, 0), value = line.section(QLatin1Char('='), 1);
            if (key == QLatin1String("FROM")) {
                TFromItem *f = request->From().Add();
                f->SetTableName(value);
                f->SetUpdates(true);
                first = value;
            } else if (key == QLatin1String("JOIN")) {
                TFromItem *f = request->From().Add();
                f->SetTableName(value.section(QLatin1Char('|'), 0, 0));
                f->SetMasterTable(first);
                f->SetJoinExpr(value.section(QLatin1Char('|'), 1));
            } else if (key == QLatin1String("COLUMN")) {
                TSelectItem *s = request->Select().Add();
                const QString field = value.section(QLatin1Char(' '), 0, 0);
                s->SetOrigin(field.section(QLatin1Char('.'), 0, 0));
                s->SetText(field.section(QLatin1Char('.'), 1));
                if (value.contains(QLatin1Char(' ')))
                    s->SetAlias(value.section(QLatin1Char(' '), 1));
            }
        }
    }
    const TStatReport *Report() const override { return &report_; }
    TClientDataSet *Filters() override { return &filters_; }

private:
    QStringList lines_;
    TStatReport report_;
    TClientDataSet filters_;
};

// The folders list messages: the message is the row's table (its key the
// message id), the user's receiving row joined to it.
inline const char *InboxDocument =
    "FROM=MSG_MESSAGES\n"
    "JOIN=MSG_RECEIVING|MSG_RECEIVING.MESSAGES_ID = MSG_MESSAGES.MSG_MESSAGES_ID\n"
    "COLUMN=MSG_MESSAGES.MSG_MESSAGES_ID\nCOLUMN=MSG_MESSAGES.SUBJECT\nCOLUMN=MSG_MESSAGES.CREATE_DATE_TIME\n"
    "COLUMN=MSG_MESSAGES.BODY\nCOLUMN=MSG_MESSAGES.CATEGORY\nCOLUMN=MSG_MESSAGES.RESOURCE_ID\n"
    "COLUMN=MSG_MESSAGES.SOURCE\nCOLUMN=MSG_MESSAGES.PRIORITY\nCOLUMN=MSG_MESSAGES.SENDER_ID\n"
    "COLUMN=MSG_MESSAGES.SENDER_TYPE\nCOLUMN=MSG_MESSAGES.SENDER_ADDRESS\n"
    "COLUMN=MSG_MESSAGES.DELETED MSG_MESSAGES_DELETED\nCOLUMN=MSG_RECEIVING.MSG_RECEIVING_ID\n"
    "COLUMN=MSG_RECEIVING.USER_ID\nCOLUMN=MSG_RECEIVING.MODERATION_REQUIRED\nCOLUMN=MSG_RECEIVING.READED Readed\n";
inline const char *OutboxDocument =
    "FROM=MSG_MESSAGES\n"
    "COLUMN=MSG_MESSAGES.MSG_MESSAGES_ID\nCOLUMN=MSG_MESSAGES.SUBJECT\nCOLUMN=MSG_MESSAGES.CREATE_DATE_TIME\n"
    "COLUMN=MSG_MESSAGES.DEAD_DATE_TIME\nCOLUMN=MSG_MESSAGES.DELIVER_ON\nCOLUMN=MSG_MESSAGES.BODY\n"
    "COLUMN=MSG_MESSAGES.CATEGORY\nCOLUMN=MSG_MESSAGES.RESOURCE_ID\nCOLUMN=MSG_MESSAGES.SOURCE\n"
    "COLUMN=MSG_MESSAGES.PRIORITY\nCOLUMN=MSG_MESSAGES.SENDER_ID\nCOLUMN=MSG_MESSAGES.SENDER_TYPE\n"
    "COLUMN=MSG_MESSAGES.SENDER_ADDRESS\nCOLUMN=MSG_MESSAGES.DELETED MSG_MESSAGES_DELETED\n";

// The message store's database on a connected access prepared as the
// setup modules' fixture leaves it (also used by the benchmark).
inline void PrepareMsgStoreDb(TDBAccess &access)
{
    access.ExecSQL(QStringLiteral("insert MEDECINS values(3, 'Third') insert MEDECINS values(4, 'Fourth')"));
    access.ExecSQL(QStringLiteral("create function dbo.fnGetDateLocal() returns datetime as begin return getdate() end"));
    TModuleSetup::UpgradeModule<TMessagingSetup>(&access, TMessagingSetup::LastVersion);
    // What later schema steps add to the two tables.
    access.ExecSQL(QStringLiteral("alter table MSG_MESSAGES add SENDER_TYPE smallint null, SENDER_ADDRESS "
                                  "varchar(255) null, DELETED bit null, MOTCONSU_ID int null"));
    access.ExecSQL(QStringLiteral("alter table MSG_RECEIVING add USER_TYPE smallint null, USER_ADDERSS varchar(255) "
                                  "null, USER_ID_FORWARDER int null, EXTERNAL_SEND_STATUS int null, "
                                  "MODERATION_REQUIRED bit null"));
    // Their descriptions, each like a column of the same kind.
    const struct {
        const char *table, *field, *like;
    } described[] = {{"MSG_MESSAGES", "SENDER_TYPE", "PRIORITY"},     {"MSG_MESSAGES", "SENDER_ADDRESS", "SUBJECT"},
                     {"MSG_MESSAGES", "DELETED", "MSG_RECEIVING.DELETED"}, {"MSG_MESSAGES", "MOTCONSU_ID", "SOURCE"},
                     {"MSG_RECEIVING", "USER_TYPE", "USER_ID"},       {"MSG_RECEIVING", "USER_ADDERSS", "MSG_MESSAGES.SUBJECT"},
                     {"MSG_RECEIVING", "USER_ID_FORWARDER", "USER_ID"}, {"MSG_RECEIVING", "EXTERNAL_SEND_STATUS", "USER_ID"},
                     {"MSG_RECEIVING", "MODERATION_REQUIRED", "READED"}};
    for (const auto &d : described) {
        const QString like = QLatin1String(d.like);
        const QString table = like.contains(QLatin1Char('.')) ? like.section(QLatin1Char('.'), 0, 0) : QLatin1String(d.table);
        access.ExecSQL(QStringLiteral("select * into #f from METAFIELD where TABLE_NAME = %1 and FIELD_NAME = %2 "
                                      "update #f set TABLE_NAME = %3, FIELD_NAME = %4 "
                                      "insert METAFIELD select * from #f drop table #f")
                           .arg(SqlStr(table), SqlStr(like.section(QLatin1Char('.'), -1)), SqlStr(QLatin1String(d.table)),
                                SqlStr(QLatin1String(d.field))));
    }
    for (const char *table : {"MSG_MESSAGES", "MSG_RECEIVING"})
        access.ReloadTableMetadata(QLatin1String(table), true);
    access.LoadMacros();
}

// Signs the user in with the moderation right or without it (the rights
// tables made on first use).
inline void SignInMsgUser(TDBAccess &access, int user, bool moderator)
{
    if (!TableExistsInDatabase(QStringLiteral("RT_ROLE"), &access)) {
        access.ExecSQL(QStringLiteral("create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE "
                                      "varchar(30), DATA image)"));
        access.ExecSQL(QStringLiteral("create table RT_USER(RT_USER_ID int not null primary key, MEDECINS_ID "
                                      "int, RT_ROLE_ID int, DATA image)"));
        access.ExecSQL(QStringLiteral("create table RT_GLOB(RT_GLOB_ID int not null primary key, DATA image)"));
        access.ExecSQL(QStringLiteral("insert into RT_ROLE values (7, 'NURSE', null)"));
        access.ExecSQL(QStringLiteral("insert into RT_USER values (9, %1, 7, null)").arg(user));
    }
    TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
    TdmOrvUserRightsSchema::EnsureSchema();
    LoadCurrentUserRights(user, &access);
    CurrentUserProfile()->GetValue(QStringLiteral("dskMsgModeration"))->SetAsBoolean(moderator);
}

// The users' table's fields in the kernel's metadata (the lookups that
// choose users search it by them).
inline void DescribeMsgUsers(TDBAccess &access)
{
    for (const auto &[name, type] : {std::pair{"MEDECINS_ID", dtInteger}, std::pair{"NOM", dtString}})
        access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                      "VISIBLE, FSIZE, CUSTOM) values ('MEDECINS', %1, 1, %2, 0, 1, 40, '')")
                           .arg(SqlStr(QLatin1String(name)))
                           .arg(int(type)));
    access.ReloadTableMetadata(QStringLiteral("MEDECINS"), true);
}

// Writes the two request documents into the folder (with its separator).
inline void WriteMsgDocuments(const QString &folder)
{
    for (const auto &[name, text] : {std::pair{"MSG_INBOX.INI", InboxDocument}, std::pair{"MSG_OUTBOX.INI", OutboxDocument}}) {
        QFile f(folder + QLatin1String(name));
        if (!f.open(QIODevice::WriteOnly))
            throw EDBKernelError(QStringLiteral("cannot write ") + f.fileName());
        f.write(text);
    }
}

} // namespace msgstore_db
