// The module "MESSAGING".
#include "tools/vx_setup/modules/msgsetup.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "tools/vx_setup/modules/jobsetup.h"
#include "tools/vx_setup/support/resloader.h"
#include "tools/vx_setup/modules/tablebuilder.h"

#include <memory>

namespace msgsetup_cpp {

// Holds the installed question function in a function-local static, which is constructed on first
// use and so does not depend on the initialization order of other files.
TSetupQuestionFunc &questionFunc()
{
    static TSetupQuestionFunc f;
    return f;
}

// The message asked when the Agent job cannot be made: Lc constant 0.
const char16_t *const ContinueText = u"Продолжить установку?";

} // namespace msgsetup_cpp

void SetSetupQuestionFunc(TSetupQuestionFunc func)
{
    msgsetup_cpp::questionFunc() = std::move(func);
}

// An installed function decides alone; an empty one tests false and leaves the question to the
// dialog. There only Yes counts as true, so closing the dialog in another way means "do not go
// on".
bool AskSetupQuestion(const QString &text)
{
    if (msgsetup_cpp::questionFunc())
        return msgsetup_cpp::questionFunc()(text);
    return OrvMessageDlgBtns(text, mtConfirmation, {mbYes, mbNo}, 0) == MsgDlgBtnModalResult(mbYes);
}

QString MessagingJobScript(const QString &databaseName)
{
    return AgentJobScript(ResourceText(QStringLiteral("msg_create_job")), databaseName);
}

// Declares the tables of versions 1 to 12. Numbers 3, 4, 5 and 10 have no block here because they
// change no tables; their work is in ExecuteVersion, which also records them.
TMessagingSetup::TMessagingSetup(QObject *owner) : TModuleSetup(owner)
{
    TTableBuilder b(this);
    const QString user = QStringLiteral("UserTableName");
    b.Version(1);
    tsMessages = &b.CreateTable("MSG_MESSAGES", "Сообщения")
        .AddField("MSG_MESSAGES_ID", st::Autoinc, "R")
        .AddField("SENDER_ID", st::Integer, "R")
        .AddField("CREATE_DATE_TIME", st::DateTime, "R")
        .AddField("CATEGORY", st::Integer, "R")
        .AddField("SUBJECT", st::String(100))
        .AddField("BODY", st::Memo)
        .AddField("PRIORITY", st::Integer, "R")
        .AddField("RESOURCE_ID", st::Integer, "H")
        .AddField("DEAD_DATE_TIME", st::DateTime, "R")
        .Pk("MSG_MESSAGES_ID")
        .Idx("IDX_SENDER_ID", "SENDER_ID")
        .Idx("IDX_DEAD_DATE_TIME", "DEAD_DATE_TIME")
        .Link("SENDER_ID", user, daRestrict, "R")
        .Table();
    // The order of the two links matters: CreatedWithAccess reaches the USER_ID link by its index
    // 1.
    tsReceiving = &b.CreateTable("MSG_RECEIVING", "Получатели сообщений")
        .AddField("MSG_RECEIVING_ID", st::Autoinc, "R")
        .AddField("MESSAGES_ID", st::Integer, "R")
        .AddField("USER_ID", st::Integer, "R")
        .AddField("READED", st::Logical, "R")
        .AddField("DELETED", st::Logical, "R")
        .AddField("READ_DATE_TIME", st::DateTime)
        .AddField("SAVED", st::Logical, "R")
        .Pk("MSG_RECEIVING_ID")
        .Idx("IDX_USER_READED", "USER_ID,READED")
        .Link("MESSAGES_ID", "MSG_MESSAGES", daCascade, "R")
        .Link("USER_ID", user, daRestrict)
        .Table();

    b.Version(2);
    b.CreateTable("MSG_EVENT_QUERIES", "Запросы событий")
        .AddField("MSG_EVENT_QUERIES_ID", st::Autoinc, "R")
        .AddField("LABEL", st::String(60))
        .AddField("FILE_NAME", st::String(100))
        .AddField("VIEW_NAME", st::String(100), "R")
        .AddField("REFRESH_PERIOD", st::Integer, "R")
        .AddField("NOTE", st::String(255))
        .AddField("LAST_PROCESSED_DATE", st::DateTime)
        .Pk("MSG_EVENT_QUERIES_ID");
    b.CreateTable("MSG_EVENT_MAPPING", "Обработанные события")
        .AddField("MSG_EVENT_MAPPING_ID", st::Autoinc, "R")
        .AddField("EVENT_QUERIES_ID", st::Integer, "R")
        .AddField("VIEW_KEY", st::String(100))
        .AddField("PROCESSED_DATE_TIME", st::DateTime)
        .Idx("PRIMARY_KEY", "MSG_EVENT_MAPPING_ID", "PUC")
        .Idx("IDX_EVENT_QUERIES_VIEW_KEY", "EVENT_QUERIES_ID,VIEW_KEY")
        .Link("EVENT_QUERIES_ID", "MSG_EVENT_QUERIES", daCascade, "R");

    b.Version(6);
    b.AlterTable("MSG_MESSAGES")
        .AddField("DELIVER_ON", st::DateTime);
    b.AlterTable("MSG_RECEIVING")
        .AddField("REMEMBER_ON", st::DateTime);

    b.Version(7);
    b.AlterTable("MSG_MESSAGES")
        .AlterField("MSG_MESSAGES_ID", st::Autoinc, "R")
        .AlterField("SENDER_ID", st::Integer, "R")
        .AlterField("CREATE_DATE_TIME", st::DateTime, "R")
        .AlterField("CATEGORY", st::Integer, "R")
        .AlterField("SUBJECT", st::String(100))
        .AlterField("BODY", st::Memo)
        .AlterField("PRIORITY", st::Integer, "R")
        .AlterField("RESOURCE_ID", st::Integer, "H")
        .AlterField("DEAD_DATE_TIME", st::DateTime, "R")
        .AlterField("DELIVER_ON", st::DateTime);
    b.AlterTable("MSG_RECEIVING")
        .AlterField("MSG_RECEIVING_ID", st::Autoinc, "R")
        .AlterField("MESSAGES_ID", st::Integer, "R")
        .AlterField("USER_ID", st::Integer, "R")
        .AlterField("READED", st::Logical, "R")
        .AlterField("DELETED", st::Logical, "R")
        .AlterField("READ_DATE_TIME", st::DateTime)
        .AlterField("SAVED", st::Logical, "R")
        .AlterField("REMEMBER_ON", st::DateTime);

    b.Version(8);
    // The dropped index covers EVENT_QUERIES_ID, the column that version 9 removes, so it has to
    // be gone before that step.
    b.AlterTable("MSG_EVENT_MAPPING")
        .AddField("RECEIVER", st::Integer)
        .AddField("JOB_ID", st::Integer)
        .DropIdx("IDX_EVENT_QUERIES_VIEW_KEY");

    b.Version(9);
    b.AlterTable("MSG_EVENT_MAPPING")
        .DropField("EVENT_QUERIES_ID", st::Integer);

    b.Version(11);
    b.AlterTable("MSG_MESSAGES")
        .AddField("BODY_PLAIN", st::Memo)
        .AddField("SOURCE", st::Integer)
        .AddField("ROOT", st::Integer);

    // The handler reads Access when the version runs, not when it is declared, since the access is
    // not known in the constructor.
    b.Version(12)->AfterExecute = [this](TObject *, bool &) {
        // DBVersion12AfterExecute: databases with character booleans get
        // the fourth form of SendMessage.
        if (Access->GetKrnSysFlag(0) == 1)
            RecreateProcedure(Access, QStringLiteral("SendMessage"), ResourceText(QStringLiteral("msg_sendmessage_4")));
    };
}

void TMessagingSetup::CheckCreation(TDBAccess *access)
{
    // The base check comes first. A table name of nothing but spaces counts as undefined too,
    // because CreatedWithAccess would write it into the links as their master table.
    TModuleSetup::CheckCreation(access);
    if (access->UserTableName.trimmed().isEmpty())
        RaiseDBKernelError(QStringLiteral("TMessagingSetup.Create: Access.UserTableName not defined."));
}

// Index 0 is the SENDER_ID link of MSG_MESSAGES and index 1 the USER_ID link of MSG_RECEIVING,
// whose index 0 points to MSG_MESSAGES. A link inserted ahead of these in the constructor shifts
// the numbers used here.
void TMessagingSetup::CreatedWithAccess()
{
    // The links to the users' table name the access's table.
    tsMessages->Links->GetItem(0)->MasterTable = Access->UserTableName;
    tsReceiving->Links->GetItem(1)->MasterTable = Access->UserTableName;
}

// Executes a version object that carries a number but no tables, so that the number is recorded
// without any schema change. The object is needed just for this call and is freed at its end.
void TMessagingSetup::recordVersion(int version)
{
    std::unique_ptr<TDBVersion> bare(new TDBVersion(this));
    InitVersion(bare.get());
    bare->Version = version;
    bare->Execute();
}

// Lets the installation go on without the Agent job if the user agrees. On "no" the original
// exception is thrown on and ends the version step.
void TMessagingSetup::createAgentJob()
{
    try {
        ExecSqlOrCount(Access, MessagingJobScript(Access->GetDatabaseName()));
    } catch (const std::exception &e) {
        // The library's own Exception carries its message as a QString; the text of other standard
        // exceptions is read in the local 8-bit encoding.
        const auto *ex = dynamic_cast<const Exception *>(&e);
        const QString message = ex ? ex->Message() : QString::fromLocal8Bit(e.what());
        if (!AskSetupQuestion(message + QStringLiteral("\r\n") + QString::fromUtf16(msgsetup_cpp::ContinueText)))
            throw;
    }
}

// Runs a version in three stages: work that must precede the table changes, the declared changes
// through the base class, then work that needs the new tables. An exception in one stage keeps the
// later ones from running.
void TMessagingSetup::ExecuteVersion(int version)
{
    auto recreate = [this](const char *name, const char *resource) {
        RecreateProcedure(Access, QLatin1String(name), ResourceText(QLatin1String(resource)));
    };
    switch (version) {
    case 2: recreate("SendMessage", "msg_sendmessage_1"); break;
    case 4: recreate("ProcessMessageView", "msg_processmessageview_1"); break;
    case 5: recreate("ProcessMessageViews", "msg_processmessageviews"); break;
    // Brings the jobs tables to version 4, the state that RegisterJob needs when version 10 adds
    // its two jobs.
    case 8: UpgradeJobSetup(Access, 4); break;
    default: break;
    }
    TModuleSetup::ExecuteVersion(version);
    switch (version) {
    case 1:
        // The procedure is created before the Agent job, so it is in place once the job starts to
        // run.
        recreate("sp_delete_dead_messages", "msg_sp_delete_dead_messages");
        createAgentJob();
        break;
    case 9:
        recreate("SendMessage", "msg_sendmessage_2");
        recreate("ProcessMessageView", "msg_processmessageview_2");
        break;
    case 10:
        // From here on rows in JOBS do the work of the Agent job. Its removal ignores errors
        // because the job may not exist: version 1 can be completed without it.
        DeleteAgentJob(Access, QStringLiteral("JOB_MSG_DELETE_DEAD_") + Access->GetDatabaseName(), true);
        // The numbers are interval, then kind: this job gets interval 960 with kind 1, the next
        // one interval 1 with kind 0.
        RegisterJob(Access, QStringLiteral("MsgDeleteDead"), QStringLiteral("Удаление устаревших сообщений"), 960, 1,
                    QStringLiteral("exec sp_delete_dead_messages"));
        RegisterJob(Access, QStringLiteral("MsgProcessRemember"), QStringLiteral("Обработка даты напоминания сообщений"),
                    1, 0, ResourceText(QStringLiteral("msg_remember_update")).trimmed());
        break;
    case 11:
        recreate("SendMessage", "msg_sendmessage_3");
        // Fills the new column for messages that already exist; it must follow the base call,
        // which adds BODY_PLAIN.
        Access->ExecSQL(QStringLiteral("Update MSG_MESSAGES set BODY_PLAIN=BODY"));
        break;
    default: break;
    }
    // These numbers declare no tables: recorded once their work is done.
    if (version == 3 || version == 4 || version == 5 || version == 10)
        recordVersion(version);
}

// Goes through version 8 in a call of its own, so the upgrade of the jobs tables is done before
// version 9 starts.
void TMessagingSetup::UpgradeTo9(TDBAccess *access)
{
    UpgradeModule<TMessagingSetup>(access, 8);
    UpgradeModule<TMessagingSetup>(access, 9);
}

// Calls recordVersion directly and so passes by ExecuteVersion: the Agent job is not deleted and
// no rows are registered in JOBS.
void TMessagingSetup::MarkVersion10(TDBAccess *access)
{
    std::unique_ptr<TModuleSetup> setup(CreateWithAccess<TMessagingSetup>(nullptr, access));
    static_cast<TMessagingSetup *>(setup.get())->recordVersion(10);
}
