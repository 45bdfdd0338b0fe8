// The DATABASE steps from 75341 on: the SMS queue of patients with the
// patient's mobile number, consent flags and the rules that pick a usable
// number, the procedure that queues a message and the call-centre settings
// of appointment reminders; the server job that confirms web appointments;
// the new sections of bill lines, bills and stock documents; directions
// classified by type and kind; discounts per service of a medical
// programme and the codes of programme links made unique per contract;
// the clustered keys of the replication key tables; field properties of
// the metadata.
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/steps/engine/fieldprops.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "tools/vx_setup/modules/jobsetup.h"
#include "tools/vx_setup/modules/ressetup.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_75341_cpp {

// ------------------------------------------------------------ helpers

// System and then CanEdit set to "T" for each field, in order; a missing
// table or field stops the step after the keys written before it.  The
// helper writes a field's lines from the loaded metadata, which does not
// see what it wrote: the table's metadata is read again after each key, so
// that the second key keeps the first.
void systemEditable(TdmMedicine &dm, std::initializer_list<std::pair<const char *, const char *>> Fields)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    for (const auto &[table, field] : Fields)
        for (const char *key : {"System", "CanEdit"}) {
            UpdateFieldPropsKey(access, QLatin1String(table), QLatin1String(field), QLatin1String(key),
                                QStringLiteral("T"));
            access->ReloadTableMetadata(QLatin1String(table), false);
        }
}

// A field whose custom lines are the standard ones of mask 21 and the type
// code, added or changed.
void flagged(TdmMedicine &dm, TTableBuilder &b, const char *field, TColumnType type, const char *caption,
             quint8 typeCode, bool change = false)
{
    BuildFieldCustomFlags(*dm.StepCustom, 21, typeCode);
    b.SharedCustom(*dm.StepCustom);
    if (change)
        b.AlterField(QLatin1String(field), type, "", QString::fromUtf8(caption));
    else
        b.AddField(QLatin1String(field), type, "", QString::fromUtf8(caption));
    b.EndSharedCustom();
}

// ------------------------------------------------------------ metadata

void SetVersion75341(TdmMedicine &dm)
{
    systemEditable(dm, {{"MOTCONSU", "EV_NAME"},
                        {"MOTCONSU", "EV_CLOSE"},
                        {"MOTCONSU", "REC_NAME"},
                        {"MOTCONSU", "EV_GOSP"},
                        {"MOTCONSU", "REC_NAME"}});
}

// ------------------------------------------------------------ the SMS queue

// The queue of messages; the patient's mobile number (kept when the
// column is there) and consent flags.
void SetVersion75342(TdmMedicine &dm)
{
    const bool mobile = FieldExistsInDatabase(QStringLiteral("PATIENTS"), QStringLiteral("MOBIL_TELEFON"),
                                              dm.StepAccess());
    TTableBuilder b(dm);
    b.CreateTable("SMS_MESSAGES", "CMC сообщения")
        .AddField("SMS_MESSAGES_ID", st::Autoinc, "R")
        .AddField("PATIENTS_ID", st::Integer, "", "Пациент")
        .AddField("PHONE", st::String(20), "", "Телефон")
        .AddField("BODY", st::String(4000), "", "Текст сообщения")
        .AddField("MEDECINS_ID", st::Integer, "", "Врач, создавший сообщение")
        .AddField("STATUS", st::Integer, "", "Статус",
                  LookupLines("0,1,2,3", "\"Создано\",\"Ждет отправки\",\"Отправлено\",\"Ошибка при отправке\""))
        .AddField("SENDED_DATETIME", st::DateTime, "", "Дата отправки сообщения")
        .Pk("SMS_MESSAGES_ID")
        .Idx("idxPATIENTS_ID", "PATIENTS_ID")
        .Idx("idxMEDECINS_ID", "MEDECINS_ID")
        .Link("PATIENTS_ID", "PATIENTS", daSetNull, "", "Пациент")
        .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", "Врач");
    b.AlterTable("PATIENTS");
    flagged(dm, b, "MOBIL_TELEFON", st::String(99), "Мобильный телефон", 1, mobile);
    flagged(dm, b, "NOT_SEND_SMS", st::Logical, "Не отправлять СМС", 4);
    flagged(dm, b, "NOT_SEND_MAILING_SMS", st::Logical, "Не отправлять СМС рассылки", 4);
}

// The patient's number for a message and the procedure that queues one;
// the client and the server's jobs call them with their own logins.
void SetVersion75343(TdmMedicine &dm)
{
    dm.ExecResourceScript(QStringLiteral("db_getpatientmobilephone_75343"));
    dm.ExecResourceScript(QStringLiteral("db_createsms_75343"));
}

// The hooks of the duplicate removal of patients learn how a conflict is
// processed.
void SetVersion75344(TdmMedicine &dm)
{
    for (const char *name : {"pd_BeforeProcessDeleteDuplicate", "pd_AfterProcessDeleteDuplicate"})
        RunThroughRIns(dm, QStringLiteral("ALTER PROCEDURE %1 @pid int, @deleted_pid int, @krn_guid varchar(60), "
                                          "@deleted_guid varchar(60), @CONFLICT_PROCESS_TYPE int AS select null")
                               .arg(SqlName(QLatin1String(name))));
}

// ------------------------------------------------------------ replication keys

// The statement that gives one replication key table its clustered key in
// place of the index idxExtRec_ID.  A table with a primary key already
// (the common table RM_KEYS, whose key is not clustered) is passed over:
// the server refuses a second key, so it would stop every run.
QString clusteredKeyText(const QString &Table)
{
    const QString lit = SqlStr(Table), name = SqlName(Table);
    return QStringLiteral("if not exists (select * from sysobjects where parent_obj = object_id(%1) and xtype = 'PK')\r\n"
                          "begin\r\n"
                          "if exists (select * from sysindexes where id = object_id(%1) and name = 'idxExtRec_ID') "
                          "drop index %2.idxExtRec_ID "
                          "if not exists(select * from sysindexes where id = object_id(%1) and indid = 1) "
                          "alter table %2 add primary key clustered (TABLE_NAME, EXT_REC_ID) on [primary]\r\n"
                          "end")
        .arg(lit, name);
}

// Every replication key table gets a clustered key, each table in a
// transaction of its own: a key the server refuses (duplicate pairs) rolls
// the index's drop back, so the table keeps idxExtRec_ID and the run stops
// with the server's error; the tables done before keep their keys and are
// passed over by a rerun.
void SetVersion75345(TdmMedicine &dm)
{
    if (!OnMssql(dm))
        return;
    const TStepRows tables =
        OpenRows(dm, QStringLiteral("select name from sysobjects where name like 'RM_KEYS%' and type='U'"));
    if (tables.IsEmpty())
        return;
    const std::unique_ptr<TStepProgress> progress =
        dm.StartProgress(QStringLiteral("Replication mapping ..."), tables.Count());
    for (int i = 0; i < tables.Count(); ++i) {
        const QString table = tables.Value(i, QStringLiteral("NAME")).toString();
        dm.RunMssqlInTransaction({clusteredKeyText(table)}, TOnOracle::RunNothing);
        progress->Step();
    }
}

// ------------------------------------------------------------ treatment plans, programmes

void SetVersion75346(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("CP_PLAN")
        .AddField("FM_CLINK_PATIENTS_ID", st::Integer, "", "Прикрепление пациента")
        .Link("FM_CLINK_PATIENTS_ID", "FM_CLINK_PATIENTS", daRestrict, "", "Прикрепление пациента");
}

void SetVersion75347(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("CP_PLAN").Idx("idxFM_CLINK_PATIENTS_ID", "FM_CLINK_PATIENTS_ID");
}

void SetVersion75348(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("FM_PROG_SERV_DISCOUNT", "Скидки / Надбавки по услугам медицинской программе")
        .AddField("FM_PROG_SERV_DISCOUNT_ID", st::Autoinc, "R")
        .AddField("FM_PROG_SERV_ID", st::Integer, "R")
        .AddField("FM_DISCOUNT_ID", st::Integer, "R")
        .Pk("FM_PROG_SERV_DISCOUNT_ID")
        .Link("FM_PROG_SERV_ID", "FM_PROG_SERV", daCascade, "", "Прикрепленные услуги")
        .Link("FM_DISCOUNT_ID", "FM_DISCOUNT", daRestrict, "", "Скидка / Надбавка")
        .Idx("idxPSERVDIS", "FM_PROG_SERV_ID,FM_DISCOUNT_ID", "U");
    b.AlterTable("FM_PROG_SERV").AddField("IGNORE_CLINK_DISCOUNT", st::Logical, "", "Игнорировать скидку медпрограммы");
}

// The codes of the programme links made unique per contract: the links of
// a shared code numbered _1, _2 ..., then what is still shared ignoring
// letter case followed by the link's own key.
const char *const UniqueLinkCodesSql =
    "declare @codes table (CODE varchar(255), CNT int, FM_CONTR_ID int)\r\n"
    "declare @code varchar(255), @cnt int, @contr int, @i int\r\n"
    "insert @codes (CODE, CNT, FM_CONTR_ID)\r\n"
    "  select code, count(*), fm_contr_id from FM_CLINK group by fm_contr_id, code having count(*) > 1\r\n"
    "while exists (select * from @codes)\r\n"
    "begin\r\n"
    "  select top 1 @code = CODE, @cnt = CNT, @contr = FM_CONTR_ID from @codes\r\n"
    "  set @i = 1\r\n"
    "  while @i <= @cnt\r\n"
    "  begin\r\n"
    "    update cl set code = cl.code + '_' + CAST(@i as nvarchar(3))\r\n"
    "      from FM_CLINK cl\r\n"
    "     where cl.fm_clink_id = (select top 1 c.fm_clink_id from FM_CLINK c where c.code = @code and\r\n"
    "                             ((c.fm_contr_id = @contr) or (c.fm_contr_id is null and @contr is null)))\r\n"
    "    set @i = @i + 1\r\n"
    "  end\r\n"
    "  delete @codes where CODE = @code and ((FM_CONTR_ID = @contr) or (FM_CONTR_ID is null and @contr is null))\r\n"
    "end\r\n"
    "delete @codes\r\n"
    "insert @codes (CODE, CNT, FM_CONTR_ID)\r\n"
    "  select code collate SQL_Latin1_General_CP1251_CI_AS, count(*), fm_contr_id from FM_CLINK\r\n"
    "   group by fm_contr_id, code collate SQL_Latin1_General_CP1251_CI_AS having count(*) > 1\r\n"
    "update cl set code = cl.code + '_' + CAST(cl.fm_clink_id as nvarchar(10))\r\n"
    "  from FM_CLINK cl\r\n"
    "  join @codes c on c.CODE = cl.code collate SQL_Latin1_General_CP1251_CI_AS\r\n"
    "   and ((c.FM_CONTR_ID = cl.fm_contr_id) or (c.FM_CONTR_ID is null and cl.fm_contr_id is null))";

void SetVersion75349(TdmMedicine &dm) { RunThroughRIns(dm, QLatin1String(UniqueLinkCodesSql)); }

void SetVersion75350(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_CLINK").Idx("idxCODE_FM_CONTR_ID", "CODE;FM_CONTR_ID", "U");
}

// A message is queued for its sending time.
void SetVersion75351(TdmMedicine &dm) { dm.ExecResourceScript(QStringLiteral("db_createsms_75351")); }

// ------------------------------------------------------------ sections

// A verified write-off of production may change its dates.
void SetVersion75352(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_DOC")
        .TriggerSql(tpUpdateHead, QStringLiteral("db_dm_doc_75352_update_head"))
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dm_doc_75352_update_body"));
}

// A bill left without a payable line releases its appointment rows.
void SetVersion75353(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET")
        .TriggerSql(tpUpdateBody, QStringLiteral("db_fm_billdet_75353_update_body"))
        .TriggerSql(tpDeleteBody, QStringLiteral("db_fm_billdet_75353_delete_body"))
        .TriggerSql(tpInsertBody, QStringLiteral("db_fm_billdet_75353_insert_body"));
}

// A bill takes the doctor and departments of its record.
void SetVersion75354(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILL").TriggerSql(tpUpdateBody, QStringLiteral("db_fm_bill_75354_update_body"));
}

// ------------------------------------------------------------ resources, jobs, rules

void SetVersion75355(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TResourcesSetup>(dm.StepAccess(), 9); }

// The job that confirms web appointments whose time limit has passed.
void SetVersion75356(TdmMedicine &dm)
{
    RegisterJob(dm.StepAccess(), QStringLiteral("PLANNING_SMS_NOTIFY"),
                QStringLiteral("Автоматическое напоминание о времени приема"), 10, 0,
                ResourceText(QStringLiteral("db_planning_sms_notify_75356")));
}

void SetVersion75357(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("SEND_SMS_RULES", "Правила отправки SMS")
        .AddField("SEND_SMS_RULES_ID", st::Autoinc, "R")
        .AddField("CCODE", st::String(10), "R", "Код страны")
        .AddField("AL", st::String(60), "", "Разрешенные длины строк с телефоном")
        .AddField("DENY_CODES", st::String(200), "", "Список запрещенных префиксов")
        .Pk("SEND_SMS_RULES_ID")
        .Idx("idxCCODE", "CCODE");
}

void SetVersion75358(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PLANNING")
        .Idx("idxNOT_ACCEPTED", "NOT_ACCEPTED")
        .Idx("idxWEB_USER", "WEB_USER");
}

void SetVersion75359(TdmMedicine &) {}

void SetVersion75360(TdmMedicine &dm)
{
    systemEditable(dm, {{"MOTCONSU", "MOTCONSU_EVENT_TYPES_ID"},
                        {"PATIENTS_DISCOUNT", "FM_DISCOUNT_ID"},
                        {"DATA_HL7", "HL7_MODALITY_ID"},
                        {"DATA_HL7", "PL_EXAM_ID"},
                        {"DATA_HL7", "HL7_NEED_SEND"},
                        {"DATA_HL7", "CONS_STATE"},
                        {"DATA_HL7", "HL7_PROTOCOL"}});
}

// ------------------------------------------------------------ directions

void SetVersion75361(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATDIREC")
        .AddField("FM_BILLDET_CR_ID", st::Integer, "", "Услуга талона, породившая направление")
        .Link("FM_BILLDET_CR_ID", "FM_BILLDET", daCascade, "", "Услуга талона, породившая направление")
        .AddField("PLANNING_CR_ID", st::Integer, "", "Запись на прием, породившая направление")
        .Link("PLANNING_CR_ID", "PLANNING", daCascade, "", "Запись на прием, породившая направление")
        .AddField("PATDIREC_TYPE", st::Integer, "", "Тип направления",
                  LookupLines("0,1,2", "\"Направление\",\"Типовое направление\",\"Предоплатный талон по расписанию\""))
        .AddField("PATDIREC_KIND", st::Integer, "", "Вид направления",
                  LookupLines("0,1", "\"Направление\",\"Назначение медикаментов\""))
        .Idx("idxFM_BILLDET_CR_ID", "FM_BILLDET_CR_ID")
        .Idx("idxPLANNING_CR_ID", "PLANNING_CR_ID")
        .Idx("idxPATDIREC_TYPE", "PATDIREC_TYPE")
        .Idx("idxPATDIREC_KIND", "PATDIREC_KIND")
        .Idx("idxPATDIREC_TYPE_PATDIREC_KIND", "PATDIREC_TYPE;PATDIREC_KIND");
}

// The type and kind of every direction not classified yet, in key ranges.
void SetVersion75362(TdmMedicine &dm) { RunBatchedResource(dm, "PATDIREC", "db_patdirec_75362"); }

// The number is picked by the rules of the countries.
void SetVersion75363(TdmMedicine &dm) { dm.ExecResourceScript(QStringLiteral("db_getpatientmobilephone_75363")); }

// ------------------------------------------------------------ call centre, services, the web planning

void SetVersion75364(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("CALL_CENTER_PARAMS", "Параметры Call центра")
        .AddField("CALL_CENTER_PARAMS_ID", st::Autoinc, "R")
        .AddField("AUTO_SMS_REM_ON_RECEPTION", st::Logical, "", "Автоматическое SMS-напоминание о приеме")
        .AddField("SEND_SMS_FOR_N_HOURS", st::Integer, "", "Отправлять SMS за [N] часов до приема")
        .AddField("NOT_SEND_SMS_FROM_TIME", st::DateTime, "", "Не отправлять SMS в период времени с")
        .AddField("NOT_SEND_SMS_TO_TIME", st::DateTime, "", "Не отправлять SMS в период времени по")
        .AddField("SMS_TEMPLATE", st::String(4000), "", "Шаблон SMS")
        .Pk("CALL_CENTER_PARAMS_ID");
}

void SetVersion75365(TdmMedicine &dm)
{
    RunThroughRIns(dm, QStringLiteral("IF NOT EXISTS(SELECT TOP 1 * FROM CALL_CENTER_PARAMS) INSERT CALL_CENTER_PARAMS "
                                      "(CALL_CENTER_PARAMS_ID, AUTO_SMS_REM_ON_RECEPTION) VALUES(1, CAST(0 as BIT))"));
}

void SetVersion75366(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_SERV").AlterField(
        "SERV_EXT_TYPE", st::String(1), "", "Тип услуги",
        QStringList{QStringLiteral("Label=Тип услуги")}
            << LookupLines("S,D,P,C,X", "\"Простая услуга\",\"Сложная услуга\",\"Комплексная услуга\","
                                        "\"Медпрограмма\",\"Пакет услуг\""));
}

void SetVersion75367(TdmMedicine &dm) { RebuildWebPlan(dm, {QStringLiteral("RecreateWebPlanProcedures6")}); }

// ------------------------------------------------------------ the SMS queue once more

// A message knows the record it belongs to.
void SetVersion75368(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("SMS_MESSAGES", "CMC сообщения")
        .AddField("REC_ID", st::Integer, "", "ID записи")
        .AddField("REC_TYPE", st::String(60), "", "Тип записи")
        .Idx("idxREC_ID", "REC_ID,REC_TYPE");
}

void SetVersion75369(TdmMedicine &dm) { dm.ExecResourceScript(QStringLiteral("db_createsms_75369")); }

const TStepEntry Entries[] = {
    {"SetVersion75341", &SetVersion75341, {72384}}, {"SetVersion75342", &SetVersion75342, {72420}},
    {"SetVersion75343", &SetVersion75343, {72421}}, {"SetVersion75344", &SetVersion75344, {72388}},
    {"SetVersion75345", &SetVersion75345, {72385}}, {"SetVersion75346", &SetVersion75346},
    {"SetVersion75347", &SetVersion75347},          {"SetVersion75348", &SetVersion75348, {72417}},
    {"SetVersion75349", &SetVersion75349},          {"SetVersion75350", &SetVersion75350},
    {"SetVersion75351", &SetVersion75351, {72421}}, {"SetVersion75352", &SetVersion75352, {72391}},
    {"SetVersion75353", &SetVersion75353, {72400}}, {"SetVersion75354", &SetVersion75354, {72402}},
    {"SetVersion75355", &SetVersion75355, {72393}}, {"SetVersion75356", &SetVersion75356, {72418}},
    {"SetVersion75357", &SetVersion75357, {72420}}, {"SetVersion75358", &SetVersion75358, {72419}},
    {"SetVersion75359", &SetVersion75359},          {"SetVersion75360", &SetVersion75360},
    {"SetVersion75361", &SetVersion75361},          {"SetVersion75362", &SetVersion75362},
    {"SetVersion75363", &SetVersion75363, {72421}}, {"SetVersion75364", &SetVersion75364, {72420}},
    {"SetVersion75365", &SetVersion75365, {72421}}, {"SetVersion75366", &SetVersion75366},
    {"SetVersion75367", &SetVersion75367},          {"SetVersion75368", &SetVersion75368, {72420}},
    {"SetVersion75369", &SetVersion75369, {72421}},
};

} // namespace steps_75341_cpp

extern const TStepTable Steps75341 = StepTable("steps_75341.cpp", steps_75341_cpp::Entries);
