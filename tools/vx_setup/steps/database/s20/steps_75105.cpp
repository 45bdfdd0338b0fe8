// The DATABASE steps from 75105 on: optional message addresses, forwarding,
// external sending and moderation of received messages with the third
// SendMessage, the record links of hotel reservations and the returns from
// temporary moves, the replication module's versions 6 and 7, dictionary
// texts per language, the GUID columns of the replication key tables, the
// expiry of referral results and the linked referrals of plan lines, the
// GUID filler started, the fourth minimum dose and the second measure
// factor, the delete sections of retail payments, pass counters, the
// cancellation of appointments with the web planning re-created, and the
// profile of a user's department post.
#include "tools/vx_setup/steps/database/s20/steps_75105.h"

#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "tools/vx_setup/modules/replsetup.h"
#include "tools/vx_setup/modules/rmkeys.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace steps_75105_cpp {

QString &fillerFolder()
{
    static QString folder;
    return folder;
}

QString GuidFillerFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("keystamp.exe");
#else
    return QStringLiteral("keystamp");
#endif
}

void SetGuidFillerFolder(const QString &Folder) { fillerFolder() = Folder; }

QString GuidFillerFolder()
{
    return fillerFolder().isEmpty() ? QCoreApplication::applicationDirPath() : fillerFolder();
}

// ------------------------------------------------------------ helpers

// A program's path as the one word of a command line (a quote in it
// written as three, as the command line is split).
QString commandWord(const QString &path)
{
    QString word = path;
    word.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
    return QLatin1Char('"') + word + QLatin1Char('"');
}

// The lines of a text resource followed by an empty line.
QStringList blockLines(const char *resource)
{
    return TextLines(ResourceText(QLatin1String(resource))) << QString();
}

// A server object altered by the text of its resource through RIns, on
// SQL Server only: another server has none of these objects.
void alterObject(TdmMedicine &dm, const char *resource)
{
    if (OnMssql(dm))
        RunThroughRIns(dm, ResourceProcedureText(QLatin1String(resource)));
}

// ------------------------------------------------------------ the steps

// ---- messages, reservations, replication

void SetVersion75105(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("MSG_MESSAGES").AlterField("SENDER_ADDRESS", st::String(100), "", "Строковый идентификатор отправителя");
    b.AlterTable("MSG_RECEIVING").AlterField("USER_ADDERSS", st::String(100), "", "Строковый идентификатор получателя");
}

void SetVersion75106(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("HO_RESERV")
        .AlterLink("MOTCONSU_CREATE_ID", "MOTCONSU", daRestrict, "", "Запись создания брони", "MOTCONSU_ID")
        .AlterLink("MOTCONSU_ID", "MOTCONSU", daRestrict, "", "Запись размещения")
        .AlterLink("MOTCONSU_CLOSE_ID", "MOTCONSU", daRestrict, "", "Запись завершения брони", "MOTCONSU_ID")
        .AlterLink("MOTCONSU_EV_ID", "MOTCONSU", daRestrict, "", "Событие", "MOTCONSU_ID");
}

void SetVersion75107(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TReplicationSetup>(dm.StepAccess(), 6); }

// ---- dictionary texts per language

// The language column is the alternative series' when it made it; the old
// index goes in every case.
void SetVersion75108(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("GLOSS");
    if (!dm.CacheHolds({72375}))
        b.AddField("LANG", st::String(5), "", "Язык справочника");
    b.DropIdx("BaseChamp_Ind");
}

// Every dictionary row takes the language of the running program.
void SetVersion75109(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("GLOSS"), QStringLiteral("update GLOSS set LANG = %1 ").arg(SqlStr(dm.LangCode())));
    TTableBuilder(dm).AlterTable("GLOSS").Idx("IdxBaseChampLang", "BASE,CHAMP,LANG", "U");
}

// Every replication key table gets the GUID columns it lacks.
void SetVersion75110(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    const TStepRows tables =
        OpenRows(dm, QStringLiteral("select name from sysobjects where name like 'RM_KEYS%' and type='U'"));
    for (int i = 0; i < tables.Count(); ++i) {
        const QString table = tables.Value(i, QStringLiteral("NAME")).toString().trimmed();
        for (const char *column : {"EXT_KRN_GUID", "KRN_GUID"}) {
            const std::unique_ptr<TLightQuery> exists =
                OpenQuery(access, GetColumnExistsSQL(table, QLatin1String(column)));
            if (exists->IsEmpty())
                RunOnLightQuery(dm, GetAddGuidColumnSQL(table, QLatin1String(column)));
        }
    }
}

void SetVersion75111(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MSG_RECEIVING")
        .AddField("USER_ID_FORWARDER", st::Integer, "", "Пользователь, переславший сообщение")
        .Link("USER_ID_FORWARDER", "MEDECINS", daRestrict, "", "Пользователь, переславший сообщение");
}

// ---- referral results and linked referrals

void SetVersion75112(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("PL_EXAM_EXPIRATION", "Срок действия результатов направления")
        .AddField("PL_EXAM_EXPIRATION_ID", st::Autoinc, "R")
        .AddField("PL_EXAM_ID", st::Integer, "R")
        .Link("PL_EXAM_ID", "PL_EXAM", daCascade, "", "Тип направления")
        .AddField("EXPIRY_INTERVAL", st::Integer, "", "Срок действия")
        .AddField("EXPIRY_INTERVAL_TYPE", st::Integer, "R", "Тип интервала",
                  LookupLines("0,1,2,3", "\"мин\",\"ч\", \"дн\", \"мес\""))
        .AddField("MOTCONSU_EVENT_TYPES_ID", st::Integer)
        .Link("MOTCONSU_EVENT_TYPES_ID", "MOTCONSU_EVENT_TYPES", daCascade, "", "Тип события")
        .Pk("PL_EXAM_EXPIRATION_ID")
        .Idx("IdxExamType", "PL_EXAM_ID,MOTCONSU_EVENT_TYPES_ID", "U");
    // Declared with a size, which a date does not use.
    b.AlterTable("PATDIREC").AddField("RESULT_EXPIRY_DATE", TColumnType{dtDateTime, 15}, "", "Срок действия результата");
    b.CreateTable("CP_ITEM_PATDIREC_DUPLICATES", "Связанные направления")
        .AddField("CP_ITEM_PATDIREC_DUPLICATES_ID", st::Autoinc, "R")
        .AddField("CP_ITEM_ID", st::Integer, "", "Мероприятие плана")
        .Link("CP_ITEM_ID", "CP_ITEM", daRestrict, "", "Мероприятие плана")
        .AddField("PATDIREC_ID", st::Integer, "R", "Связанное направление")
        .Link("PATDIREC_ID", "PATDIREC", daRestrict, "", "Связанное направление")
        .Pk("CP_ITEM_PATDIREC_DUPLICATES_ID")
        .Idx("IdxItemPatdirec", "CP_ITEM_ID,PATDIREC_ID", "U");
}

void SetVersion75113(TdmMedicine &) {}

// ---- the GUID filler

// The GUID filler from the setup program's folder, waited for; its exit
// code is not read.  Without it the run stops before the version is
// recorded.  A silent run starts it unattended, since it would otherwise
// wait for a user to log in and press Start.
void SetVersion75114(TdmMedicine &dm)
{
    const QString program = QDir(GuidFillerFolder()).absoluteFilePath(GuidFillerFileName());
    if (!QFileInfo(program).isFile())
        RaiseDBKernelUserAbort(dm.ConnectionText(17) + QStringLiteral("\r\n") + dm.ConnectionText(18));
    QStringList environment;
    if (TOrvAppComponentFactory::Instance().IsMode(AppModeSilent))
        environment << QStringLiteral("KEYSTAMP_SILENT=1");
    KrnRunCommand(commandWord(program), nullptr, QString(), environment);
}

// ---- reservations, drug functions, referrals, subjects

void SetVersion75115(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("HO_RESERV")
        .AddField("IS_TEMP_MOVE_RETURN", st::Logical, "", "Возврат из временного перемещения");
}

void SetVersion75116(TdmMedicine &dm) { alterObject(dm, "db_dmcalcmindose_75116"); }

// A reservation with a sibling of operation 2 is the return from a
// temporary move: its transfers hang under the sibling's transfer, it
// under the sibling.
void SetVersion75117(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("DATA_TRANSFERS"),
                    QStringLiteral("update DT set DT.PARENT_TRANSFERS_ID = DTS.DATA_TRANSFERS_ID\r\n"
                                   "from DATA_TRANSFERS DT\r\n"
                                   "join HO_RESERV R on R.HO_RESERV_ID = DT.HO_RESERV_ID\r\n"
                                   "join HO_RESERV RC on RC.HO_RESERV_ID <> R.HO_RESERV_ID and RC.PARENT_HO_RESERV_ID = "
                                   "R.PARENT_HO_RESERV_ID and RC.DAZ_OP = 2\r\n"
                                   "join DATA_TRANSFERS DTS on DTS.HO_RESERV_ID = RC.HO_RESERV_ID"));
    dm.ExecTableSQL(QStringLiteral("HO_RESERV"),
                    QStringLiteral("update R set R.IS_TEMP_MOVE_RETURN = 1, R.PARENT_HO_RESERV_ID = RC.HO_RESERV_ID\r\n"
                                   "from HO_RESERV R\r\n"
                                   "join HO_RESERV RC on RC.HO_RESERV_ID <> R.HO_RESERV_ID and RC.PARENT_HO_RESERV_ID = "
                                   "R.PARENT_HO_RESERV_ID and RC.DAZ_OP = 2"));
}

void SetVersion75118(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATDIREC")
        .AddField("THERAPY_CHECK_STATUS", st::Logical, "", "Конфликты с другими назначениями");
}

void SetVersion75119(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_SUBJ")
        .AddField("SPECIALISATION_ID", st::Integer, "", "Специальность")
        .Link("SPECIALISATION_ID", "SPECIALISATION", daRestrict, "", "Специальность");
}

// ---- retail payments

// Deleted retail payments give their lines' stock back and undo the sale;
// deleted retail transactions take their paired ones along.  Each new
// block goes before the section the table had.
void SetVersion75120(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_PAYMENTS")
        .TriggerLines(tpDeleteBody, blockLines("db_fm_payments_75120_stock_return") +
                                        blockLines("db_fm_payments_75120_retail_cancel") +
                                        TextLines(dm.GetMetaData(QStringLiteral("FM_PAYMENTS"),
                                                                 QStringLiteral("DELETE_BODY"))));
    b.AlterTable("FM_ACCOUNT_TRAN")
        .TriggerLines(tpDeleteBody, blockLines("db_fm_account_tran_75120_retail_pairs") +
                                        TextLines(dm.GetMetaData(QStringLiteral("FM_ACCOUNT_TRAN"),
                                                                 QStringLiteral("DELETE_BODY"))));
}

void SetVersion75121(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("HO_PASS_TYPE")
        .AddField("COUNTERS_ID", st::Integer, "", "Счетчик для номеров путевок")
        .Link("COUNTERS_ID", "COUNTERS", daRestrict, "", "Счетчик для номеров путевок");
}

// ---- cancelled appointments

void SetVersion75122(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PLANNING")
        .AddField("REASON_CANCEL", st::Memo, "", "Причина отмены записи")
        .AddField("DATE_CANCEL", st::DateTime, "", "Дата и время отмены записи");
}

// The web planning again, the cancellation writing its reason into the
// appointment's own column.
void SetVersion75123(TdmMedicine &dm)
{
    QStringList names = WebPlanCreateComponents(20);
    names.replace(names.indexOf(QStringLiteral("lqWebPlanCreate6")), QStringLiteral("lqWebPlanCreate6_1"));
    RebuildWebPlan(dm, names);
}

// ---- external sending and moderation of messages

void SetVersion75124(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("MSG_RECEIVING")
        .AddField("EXTERNAL_SEND_STATUS", st::Integer, "", "Статус внешней отправки")
        .AddField("EXTERNAL_SEND_MESSAGE", st::Blob, "", "Сообщения об ошибках при внешней отправке");
    b.AlterTable("MSG_MESSAGES").AddField("ATTACHMENT_FILES", st::Memo, "", "Вложенные файлы");
}

// The rows there are filled before the column becomes required.
void SetVersion75125(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("MSG_RECEIVING"), QStringLiteral("UPDATE MSG_RECEIVING SET EXTERNAL_SEND_STATUS = 0"));
    TTableBuilder(dm)
        .AlterTable("MSG_RECEIVING")
        .AlterField("EXTERNAL_SEND_STATUS", st::Integer, "R", "Статус внешней отправки");
}

void SetVersion75126(TdmMedicine &dm) { alterObject(dm, "db_dmcalcmeasurefactor_75126"); }

void SetVersion75127(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TReplicationSetup>(dm.StepAccess(), 7); }

void SetVersion75128(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MSG_RECEIVING").AddField("MODERATION_REQUIRED", st::Bit, "", "Требуется модерация");
}

// The rows there are filled before the column becomes required.
void SetVersion75129(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("MSG_RECEIVING"), QStringLiteral("UPDATE MSG_RECEIVING SET MODERATION_REQUIRED = 0"));
    TTableBuilder(dm).AlterTable("MSG_RECEIVING").AlterField("MODERATION_REQUIRED", st::Bit, "R", "Требуется модерация");
}

void SetVersion75130(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MEDDEP")
        .AddField("MODELS_ID", st::Integer, "", "Профиль пользователя")
        .Link("MODELS_ID", "MODELS", daSetNull, "", "Профиль пользователя")
        .Idx("idxMODELS", "MODELS_ID");
}

// Receiving rows are made with the two required columns filled.
void SetVersion75131(TdmMedicine &dm) { alterObject(dm, "db_sendmessage_75131"); }

const TStepEntry Entries[] = {
    {"SetVersion75105", &SetVersion75105, {72307, 72308, 72309}}, {"SetVersion75106", &SetVersion75106, {72257}},
    {"SetVersion75107", &SetVersion75107, {72236}},         {"SetVersion75108", &SetVersion75108},
    {"SetVersion75109", &SetVersion75109},                  {"SetVersion75110", &SetVersion75110, {72237}},
    {"SetVersion75111", &SetVersion75111, {72307, 72308, 72309}}, {"SetVersion75112", &SetVersion75112},
    {"SetVersion75113", &SetVersion75113},                  {"SetVersion75114", &SetVersion75114},
    {"SetVersion75115", &SetVersion75115, {72242}},         {"SetVersion75116", &SetVersion75116, {72239}},
    {"SetVersion75117", &SetVersion75117, {72243}},         {"SetVersion75118", &SetVersion75118, {72263}},
    {"SetVersion75119", &SetVersion75119, {72258}},         {"SetVersion75120", &SetVersion75120, {71239, 72244}},
    {"SetVersion75121", &SetVersion75121, {72251}},         {"SetVersion75122", &SetVersion75122, {72249}},
    {"SetVersion75123", &SetVersion75123, {72250}},         {"SetVersion75124", &SetVersion75124, {72307, 72308, 72309}},
    {"SetVersion75125", &SetVersion75125, {72307, 72308, 72309}}, {"SetVersion75126", &SetVersion75126, {72245}},
    {"SetVersion75127", &SetVersion75127, {72246}},         {"SetVersion75128", &SetVersion75128, {72307, 72308, 72309}},
    {"SetVersion75129", &SetVersion75129, {72307, 72308, 72309}}, {"SetVersion75130", &SetVersion75130, {72330}},
    {"SetVersion75131", &SetVersion75131, {72307, 72308, 72309}},
};

} // namespace steps_75105_cpp

extern const TStepTable Steps75105 = StepTable("steps_75105.cpp", steps_75105_cpp::Entries);
