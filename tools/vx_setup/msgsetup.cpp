// The module "MESSAGING".
#include "tools/vx_setup/msgsetup.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "tools/vx_setup/jobsetup.h"
#include "tools/vx_setup/resloader.h"
#include "tools/vx_setup/setupdecl.h"

#include <QtCore/QRegularExpression>

#include <memory>

namespace msgsetup_cpp {

// Keeps the replacement question function in a function-local static, so it exists as soon as
// anything asks for it, whatever the order of static initialisation. It starts empty, and callers
// get a reference so that SetSetupQuestionFunc can overwrite it in place.
TSetupQuestionFunc &questionFunc()
{
    static TSetupQuestionFunc f;
    return f;
}

// The message asked when the Agent job cannot be made: Lc constant 0.
const char16_t *const ContinueText = u"Продолжить установку?";

} // namespace msgsetup_cpp

// Replaces the way AskSetupQuestion gets its answer for the whole process. Passing an empty
// function brings the message dialog back.
void SetSetupQuestionFunc(TSetupQuestionFunc func)
{
    msgsetup_cpp::questionFunc() = std::move(func);
}

// Answers true only for Yes. An installed function decides alone and no dialog is shown; without
// one, any dialog result other than Yes counts as a refusal.
bool AskSetupQuestion(const QString &text)
{
    if (msgsetup_cpp::questionFunc())
        return msgsetup_cpp::questionFunc()(text);
    return OrvMessageDlgBtns(text, mtConfirmation, {mbYes, mbNo}, 0) == MsgDlgBtnModalResult(mbYes);
}

// Builds the Agent job script by putting the database name, already turned into an SQL literal by
// SqlStr, in place of each marker. The marker is matched in any letter case, so the resource text
// may spell it either way.
QString MessagingJobScript(const QString &databaseName)
{
    QString text = ResourceText(QStringLiteral("msg_create_job"));
    static const QRegularExpression marker(QStringLiteral("<DATABASENAME>"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString literal = SqlStr(databaseName);
    // The literal goes in as it stands (no back-references).
    QString out;
    // Marks the end of the text already copied. For "a<databasename>b" the match starts at 1 and
    // ends at 15: "a" and the literal are appended, at becomes 15, and the return adds "b".
    // Without a match it stays 0 and the whole text is returned unchanged.
    qsizetype at = 0;
    for (auto it = marker.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(at, m.capturedStart() - at) + literal;
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

TMessagingSetup::TMessagingSetup(QObject *owner) : TModuleSetup(owner)
{
    using namespace setupdecl;
    // A placeholder, because the constructor has no connection to ask for the real users' table.
    // CreatedWithAccess replaces it in both links that use it.
    const QString user = QStringLiteral("UserTableName");
    TTableStruct *t;
    TDBVersion *v = Version(this, 1);
    t = tsMessages = Table(this, v, QStringLiteral("MSG_MESSAGES"), uaCreate, QStringLiteral("Сообщения"));
    Field(t, QStringLiteral("MSG_MESSAGES_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("SENDER_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("CREATE_DATE_TIME"), dtDateTime, 0, "r");
    Field(t, QStringLiteral("CATEGORY"), dtInteger, 0, "r");
    Field(t, QStringLiteral("SUBJECT"), dtString, 100);
    Field(t, QStringLiteral("BODY"), dtMemo);
    Field(t, QStringLiteral("PRIORITY"), dtInteger, 0, "r");
    Field(t, QStringLiteral("RESOURCE_ID"), dtInteger, 0, "h");
    Field(t, QStringLiteral("DEAD_DATE_TIME"), dtDateTime, 0, "r");
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("MSG_MESSAGES_ID"), "puc");
    Index(t, QStringLiteral("IDX_SENDER_ID"), QStringLiteral("SENDER_ID"));
    Index(t, QStringLiteral("IDX_DEAD_DATE_TIME"), QStringLiteral("DEAD_DATE_TIME"));
    Link(t, QStringLiteral("SENDER_ID"), user, daRestrict, true);
    t = tsReceiving = Table(this, v, QStringLiteral("MSG_RECEIVING"), uaCreate, QStringLiteral("Получатели сообщений"));
    Field(t, QStringLiteral("MSG_RECEIVING_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("MESSAGES_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("USER_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("READED"), dtBoolean, 0, "r");
    Field(t, QStringLiteral("DELETED"), dtBoolean, 0, "r");
    Field(t, QStringLiteral("READ_DATE_TIME"), dtDateTime);
    Field(t, QStringLiteral("SAVED"), dtBoolean, 0, "r");
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("MSG_RECEIVING_ID"), "puc");
    Index(t, QStringLiteral("IDX_USER_READED"), QStringLiteral("USER_ID,READED"));
    // The order of these two links matters: CreatedWithAccess finds the users' link by position,
    // as item 1 here and item 0 in MSG_MESSAGES. A link inserted before either one would redirect
    // the wrong reference.
    Link(t, QStringLiteral("MESSAGES_ID"), QStringLiteral("MSG_MESSAGES"), daCascade, true);
    Link(t, QStringLiteral("USER_ID"), user, daRestrict);

    v = Version(this, 2);
    t = Table(this, v, QStringLiteral("MSG_EVENT_QUERIES"), uaCreate, QStringLiteral("Запросы событий"));
    Field(t, QStringLiteral("MSG_EVENT_QUERIES_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("LABEL"), dtString, 60);
    Field(t, QStringLiteral("FILE_NAME"), dtString, 100);
    Field(t, QStringLiteral("VIEW_NAME"), dtString, 100, "r");
    Field(t, QStringLiteral("REFRESH_PERIOD"), dtInteger, 0, "r");
    Field(t, QStringLiteral("NOTE"), dtString, 255);
    Field(t, QStringLiteral("LAST_PROCESSED_DATE"), dtDateTime);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("MSG_EVENT_QUERIES_ID"), "puc");
    t = Table(this, v, QStringLiteral("MSG_EVENT_MAPPING"), uaCreate, QStringLiteral("Обработанные события"));
    Field(t, QStringLiteral("MSG_EVENT_MAPPING_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("EVENT_QUERIES_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("VIEW_KEY"), dtString, 100);
    Field(t, QStringLiteral("PROCESSED_DATE_TIME"), dtDateTime);
    Index(t, QStringLiteral("PRIMARY_KEY"), QStringLiteral("MSG_EVENT_MAPPING_ID"), "puc");
    Index(t, QStringLiteral("IDX_EVENT_QUERIES_VIEW_KEY"), QStringLiteral("EVENT_QUERIES_ID,VIEW_KEY"));
    Link(t, QStringLiteral("EVENT_QUERIES_ID"), QStringLiteral("MSG_EVENT_QUERIES"), daCascade, true);

    // The declared numbers jump from 2 to 6 because versions 3, 4 and 5 change no tables.
    // ExecuteVersion does their work, if any, and records them through recordVersion; version 10
    // is handled the same way.
    v = Version(this, 6);
    t = Table(this, v, QStringLiteral("MSG_MESSAGES"), uaAlter);
    Field(t, QStringLiteral("DELIVER_ON"), dtDateTime);
    t = Table(this, v, QStringLiteral("MSG_RECEIVING"), uaAlter);
    Field(t, QStringLiteral("REMEMBER_ON"), dtDateTime);

    // Version 7 adds no columns. It restates every column that the two tables have by now, with
    // the same type, size and flags, as an alteration.
    v = Version(this, 7);
    t = Table(this, v, QStringLiteral("MSG_MESSAGES"), uaAlter);
    Field(t, QStringLiteral("MSG_MESSAGES_ID"), dtAutoinc, 0, "r", uaAlter);
    Field(t, QStringLiteral("SENDER_ID"), dtInteger, 0, "r", uaAlter);
    Field(t, QStringLiteral("CREATE_DATE_TIME"), dtDateTime, 0, "r", uaAlter);
    Field(t, QStringLiteral("CATEGORY"), dtInteger, 0, "r", uaAlter);
    Field(t, QStringLiteral("SUBJECT"), dtString, 100, "", uaAlter);
    Field(t, QStringLiteral("BODY"), dtMemo, 0, "", uaAlter);
    Field(t, QStringLiteral("PRIORITY"), dtInteger, 0, "r", uaAlter);
    Field(t, QStringLiteral("RESOURCE_ID"), dtInteger, 0, "h", uaAlter);
    Field(t, QStringLiteral("DEAD_DATE_TIME"), dtDateTime, 0, "r", uaAlter);
    Field(t, QStringLiteral("DELIVER_ON"), dtDateTime, 0, "", uaAlter);
    t = Table(this, v, QStringLiteral("MSG_RECEIVING"), uaAlter);
    Field(t, QStringLiteral("MSG_RECEIVING_ID"), dtAutoinc, 0, "r", uaAlter);
    Field(t, QStringLiteral("MESSAGES_ID"), dtInteger, 0, "r", uaAlter);
    Field(t, QStringLiteral("USER_ID"), dtInteger, 0, "r", uaAlter);
    Field(t, QStringLiteral("READED"), dtBoolean, 0, "r", uaAlter);
    Field(t, QStringLiteral("DELETED"), dtBoolean, 0, "r", uaAlter);
    Field(t, QStringLiteral("READ_DATE_TIME"), dtDateTime, 0, "", uaAlter);
    Field(t, QStringLiteral("SAVED"), dtBoolean, 0, "r", uaAlter);
    Field(t, QStringLiteral("REMEMBER_ON"), dtDateTime, 0, "", uaAlter);

    v = Version(this, 8);
    t = Table(this, v, QStringLiteral("MSG_EVENT_MAPPING"), uaAlter);
    Field(t, QStringLiteral("RECEIVER"), dtInteger);
    Field(t, QStringLiteral("JOB_ID"), dtInteger);
    // This index covers EVENT_QUERIES_ID, which version 9 drops. SQL Server refuses to drop a
    // column that an index still uses, so the index has to go in an earlier step.
    Index(t, QStringLiteral("IDX_EVENT_QUERIES_VIEW_KEY"), QString(), "", uaDrop);

    v = Version(this, 9);
    t = Table(this, v, QStringLiteral("MSG_EVENT_MAPPING"), uaAlter);
    Field(t, QStringLiteral("EVENT_QUERIES_ID"), dtInteger, 0, "", uaDrop);

    v = Version(this, 11);
    t = Table(this, v, QStringLiteral("MSG_MESSAGES"), uaAlter);
    Field(t, QStringLiteral("BODY_PLAIN"), dtMemo);
    Field(t, QStringLiteral("SOURCE"), dtInteger);
    Field(t, QStringLiteral("ROOT"), dtInteger);

    v = Version(this, 12);
    v->AfterExecute = [this](TObject *, bool &) {
        // DBVersion12AfterExecute: databases with character booleans get
        // the fourth form of SendMessage.
        if (Access->GetKrnSysFlag(0) == 1)
            RecreateProcedure(Access, QStringLiteral("SendMessage"), ResourceText(QStringLiteral("msg_sendmessage_4")));
    };
}

// Rejects a connection whose users' table name is empty or only blanks. CreatedWithAccess copies
// that name into two links, which would otherwise point at no table.
void TMessagingSetup::CheckCreation(TDBAccess *access)
{
    TModuleSetup::CheckCreation(access);
    if (access->UserTableName.trimmed().isEmpty())
        RaiseDBKernelError(QStringLiteral("TMessagingSetup.Create: Access.UserTableName not defined."));
}

void TMessagingSetup::CreatedWithAccess()
{
    // The links to the users' table name the access's table.
    tsMessages->Links->GetItem(0)->MasterTable = Access->UserTableName;
    tsReceiving->Links->GetItem(1)->MasterTable = Access->UserTableName;
}

// Runs a temporary version object that holds no table descriptions, so that the number is recorded
// without any schema change. The object is freed when the call ends, also when Execute throws.
void TMessagingSetup::recordVersion(int version)
{
    std::unique_ptr<TDBVersion> bare(new TDBVersion(this));
    InitVersion(bare.get());
    bare->Version = version;
    bare->Execute();
}

// Failure to make the Agent job need not end the installation: the error text is shown with a
// question whether to continue. Yes drops the error and version 1 goes on; any other answer
// rethrows the original exception with its own type.
void TMessagingSetup::createAgentJob()
{
    try {
        ExecSqlOrCount(Access, MessagingJobScript(Access->GetDatabaseName()));
    } catch (const std::exception &e) {
        const auto *ex = dynamic_cast<const Exception *>(&e);
        const QString message = ex ? ex->Message() : QString::fromLocal8Bit(e.what());
        if (!AskSetupQuestion(message + QStringLiteral("\r\n") + QString::fromUtf16(msgsetup_cpp::ContinueText)))
            throw;
    }
}

// Surrounds the declared table changes of a version with its procedures, jobs and data. The first
// switch runs before the base class applies the tables, the second after it, so a step that needs
// a new column belongs in the second.
void TMessagingSetup::ExecuteVersion(int version)
{
    auto recreate = [this](const char *name, const char *resource) {
        RecreateProcedure(Access, QLatin1String(name), ResourceText(QLatin1String(resource)));
    };
    switch (version) {
    case 2: recreate("SendMessage", "msg_sendmessage_1"); break;
    case 4: recreate("ProcessMessageView", "msg_processmessageview_1"); break;
    case 5: recreate("ProcessMessageViews", "msg_processmessageviews"); break;
    case 8: UpgradeJobSetup(Access, 4); break;
    default: break;
    }
    TModuleSetup::ExecuteVersion(version);
    switch (version) {
    case 1:
        recreate("sp_delete_dead_messages", "msg_sp_delete_dead_messages");
        createAgentJob();
        break;
    case 9:
        recreate("SendMessage", "msg_sendmessage_2");
        recreate("ProcessMessageView", "msg_processmessageview_2");
        break;
    case 10:
        // The job's name ends in the database name, so for a database CLINIC this removes
        // JOB_MSG_DELETE_DEAD_CLINIC. Its work passes to the job registered next, which calls the
        // procedure that version 1 created.
        DeleteAgentJob(Access, QStringLiteral("JOB_MSG_DELETE_DEAD_") + Access->GetDatabaseName(), true);
        RegisterJob(Access, QStringLiteral("MsgDeleteDead"), QStringLiteral("Удаление устаревших сообщений"), 960, 1,
                    QStringLiteral("exec sp_delete_dead_messages"));
        RegisterJob(Access, QStringLiteral("MsgProcessRemember"), QStringLiteral("Обработка даты напоминания сообщений"),
                    1, 0, ResourceText(QStringLiteral("msg_remember_update")).trimmed());
        break;
    case 11:
        recreate("SendMessage", "msg_sendmessage_3");
        // Fills the new column for messages stored earlier. It must follow the base call, which
        // adds BODY_PLAIN in this same version.
        Access->ExecSQL(QStringLiteral("Update MSG_MESSAGES set BODY_PLAIN=BODY"));
        break;
    default: break;
    }
    // These numbers declare no tables: recorded once their work is done.
    if (version == 3 || version == 4 || version == 5 || version == 10)
        recordVersion(version);
}

// Takes the module to version 8 and then to version 9 in two separate upgrades. An exception in
// the first leaves the second unstarted.
void TMessagingSetup::UpgradeTo9(TDBAccess *access)
{
    UpgradeModule<TMessagingSetup>(access, 8);
    UpgradeModule<TMessagingSetup>(access, 9);
}

// Records version 10 without running its steps, so no job is deleted or registered here. The setup
// object is built with the connection because recordVersion needs it, and the cast holds because
// the template argument fixes the created type.
void TMessagingSetup::MarkVersion10(TDBAccess *access)
{
    std::unique_ptr<TModuleSetup> setup(CreateWithAccess<TMessagingSetup>(nullptr, access));
    static_cast<TMessagingSetup *>(setup.get())->recordVersion(10);
}
