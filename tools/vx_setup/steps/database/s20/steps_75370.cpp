// The DATABASE steps from 75370 on, the last of the chapter: the SMS
// reminder of appointments in two versions; the appointment rows of a
// direction kept as many as its quantity (the deletion test, the rebuild in
// two versions, the sections of bills, bill lines, appointment rows and
// appointments); rooms in the schedule with the rooms taken from the
// subjects' places; HL7 triggers and subscribers; the stock role and the
// stock movement of a lot, the rendering of a bill line with its free
// lines, the processing of a message view; the key counters of
// replication records and appointment rows; four SQL macros; the web
// planning re-created twice.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "tools/vx_setup/modules/replsetup.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_75370_cpp {

// ------------------------------------------------------------ the SMS reminder

// The reminder trigger of appointments dropped when there, then created in
// the version of the resource.
void createAutoNotify(TdmMedicine &dm, const char *Resource)
{
    RunThroughRIns(dm, DropTriggerText(QStringLiteral("PLANNING_AUTO_NOTIFY")));
    RunThroughRIns(dm, ResourceProcedureText(Resource));
}

void SetVersion75370(TdmMedicine &dm) { createAutoNotify(dm, "db_planning_auto_notify_75370"); }

void SetVersion75371(TdmMedicine &dm) { RebuildWebPlan(dm, {QStringLiteral("RecreateWebPlanProcedures6")}); }

// ------------------------------------------------------------ replication, macros

// The counter of replication records follows the table (null on an empty
// table, which the key procedure counts as 0); the replication module's
// version 14.
void SetVersion75372(TdmMedicine &dm)
{
    if (!dm.CheckAndRegisterVersion(QStringLiteral("{1CD2ACC0-06EE-470D-82A4-2307E0944071}"), true))
        return;
    RunThroughRIns(dm, QStringLiteral("update id_values set last_value = (select max(RM_RECORDS_id) from RM_RECORDS) "
                                      "where key_name = 'RM_RECORDS'"));
    TModuleSetup::UpgradeModule<TReplicationSetup>(dm.StepAccess(), 14);
}

void SetVersion75373(TdmMedicine &) {}

// The day of the macro's argument, written out at each use.
const char *const MacroDay = "convert(datetime, convert(varchar(10), %1, 120), 120)";

// Whether a patient's attachment is in force on the day of the argument
// (the flags compared as they are: a null flag gives 0).
QString attachmentInForce(const QString &Day)
{
    return QStringLiteral("case when (fm_CLINK_PATIENTS.DATE_FROM <= %1) and "
                          "((FM_CLINK_PATIENTS.DATE_TO >= %1) or (FM_CLINK_PATIENTS.DATE_TO is null)) and "
                          "((FM_CLINK_PATIENTS.DATE_CANCEL is null) or (FM_CLINK_PATIENTS.DATE_CANCEL > %1)) and "
                          "(FM_CONTR.SUSPENDED <> 1) and (FM_CLINK.CANCEL <> 1) and (FM_CLINK_PATIENTS.CANCEL <> 1) "
                          "then 1 else 0 end")
        .arg(Day);
}

void SetVersion75374(TdmMedicine &dm)
{
    const QString day = QLatin1String(MacroDay);
    const auto update = [](const char *Code, const QString &Macro) {
        return QStringLiteral("update META_MACRO set MACRO = %1 where CODE = %2")
            .arg(SqlStr(Macro), SqlStr(QLatin1String(Code)));
    };
    RunThroughRIns(
        dm, QStringList{update("%FM_CL_PAT_DATE", attachmentInForce(day)),
                        update("%FM_CL_PAT_GETDATE", attachmentInForce(QString(day).replace(QStringLiteral("%1"),
                                                                                           QStringLiteral("GetDate()")))),
                        update("%DATE_F", day),
                        update("%date_str", QStringLiteral("convert(char(10), convert(datetime, %1, 120), 104) + ' ' + "
                                                           "convert(char(5), convert(datetime, %1, 120), 108)"))});
}

void SetVersion75375(TdmMedicine &dm) { RebuildWebPlan(dm, {QStringLiteral("RecreateWebPlanProcedures7")}); }

void SetVersion75376(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AddField("ST_BATCHREP", st::String(100), "",
                                                     "Пакетный запрос для бланка направления");
}

// ------------------------------------------------------------ appointment rows of directions

// The deletion test of an appointment row and the rebuild of a
// direction's rows, both granted to every login (the client calls them
// with its own); the sections that keep the rows.
void SetVersion75377(TdmMedicine &dm)
{
    RunThroughRIns(dm, DropFunctionText(QStringLiteral("CanDeleteDirAnsw")));
    RunThroughRIns(dm, DropProcedureText(QStringLiteral("RebuildPatdirecDirAnsws")));
    RunThroughRIns(dm, ResourceProcedureText("db_candeletediransw_75377"));
    RunThroughRIns(dm, ResourceProcedureText("db_rebuildpatdirecdiransws_75377"));
    RunThroughRIns(dm, GrantToPublicText(QStringLiteral("CanDeleteDirAnsw")) + QStringLiteral("\r\n") +
                           GrantToPublicText(QStringLiteral("RebuildPatdirecDirAnsws")));
    TTableBuilder b(dm);
    b.AlterTable("FM_BILL").TriggerLines(tpDeleteBody, {QStringLiteral("-- custom trigger is empty")});
    b.AlterTable("FM_BILLDET").TriggerSql(tpUpdateBody, QStringLiteral("db_fm_billdet_75353_update_body"));
    b.AlterTable("DIR_ANSW").TriggerSql(tpDeleteBody, QStringLiteral("db_dir_answ_75377_delete_body"));
    b.AlterTable("PLANNING").TriggerSql(tpUpdateBody, QStringLiteral("db_planning_75377_update_body"));
}

// The type and kind of every direction still unclassified, in one
// statement: the rules of the batched classification without its range.
void SetVersion75378(TdmMedicine &dm)
{
    QStringList lines = TextLines(ResourceText(QStringLiteral("db_patdirec_75362")));
    lines.removeIf([](const QString &Line) { return Line.contains(QLatin1String(":FIRST_VALUE")); });
    dm.ExecTableSQL(QStringLiteral("PATDIREC"), lines.join(QLatin1String("\r\n")));
}

// Every direction of kind and type 0 gets as many appointment rows as its
// quantity, or the quantity of its rows when it has more.
void SetVersion75379(TdmMedicine &dm) { RunBatchedResource(dm, "PATDIREC", "db_patdirec_75379"); }

void SetVersion75380(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATDIREC")
        .AddField("MEDECINS_ID", st::Integer, "", "Врач")
        .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", "Врач")
        .Idx("idxMEDECINS_ID", "MEDECINS_ID");
}

// ------------------------------------------------------------ rooms of the schedule

// The link table of rooms and typical days; from 75383 with the schedule.
void declareCabinetDays(TTableBuilder &b, bool WithSubject)
{
    b.CreateTable("PL_CABINETS_DAYS", "Таблица-связка Кабинетов и Дней в расписании")
        .AddField("PL_CABINETS_DAYS_ID", st::Autoinc, "R")
        .AddField("PL_DAY_ID", st::Integer, "R", "Код типового дня")
        .AddField("PL_CABINETS_ID", st::Integer, "R", "Код кабинета")
        .AddField("TIME_FROM", st::DateTime, "", "Время начала действия")
        .AddField("TIME_TO", st::DateTime, "", "Время окончания действия")
        .Pk("PL_CABINETS_DAYS_ID")
        .Link("PL_DAY_ID", "PL_DAY", daCascade, "", "Код типового дня")
        .Link("PL_CABINETS_ID", "PL_CABINETS", daCascade, "", "Код кабинета")
        .Idx("idxCABINETS", "PL_CABINETS_ID")
        .Idx("idxDAY", "PL_DAY_ID");
    if (!WithSubject)
        return;
    b.AddField("PL_SUBJ_ID", st::Integer, "R", "Расписание")
        .Link("PL_SUBJ_ID", "PL_SUBJ", daCascade, "", "Расписание")
        .AddField("PL_CABINETS_ID", st::Integer, "R", "Код кабинета")
        .Link("PL_CABINETS_ID", "PL_CABINETS", daCascade, "", "Код кабинета")
        .Idx("idxSUBJ", "PL_SUBJ_ID");
}

void SetVersion75381(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("PL_CABINETS", "Кабинеты в расписании")
        .AddField("PL_CABINETS_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("NAME", st::LangString(100), "R", "Наименование")
        .AddField("ARCHIVE", st::Logical, "", "Архивный")
        .Pk("PL_CABINETS_ID")
        .Idx("idxCODE", "CODE", "U");
    b.CreateTable("PL_GRID_INTERVALS", "Таблица-рассчитанная сетка расписания")
        .AddField("PL_GRID_INTERVALS_ID", st::Autoinc, "R")
        .AddField("START_DATE", st::DateTime, "R", "Дата и время начала интервала")
        .AddField("END_DATE", st::DateTime, "R", "Дата и время окончания интервала")
        .AddField("PL_CABINETS_ID", st::Integer, "R", "Кабинет")
        .AddField("PL_SUBJ_ID", st::Integer, "R", "Расписание")
        .AddField("PL_SUBJ_CONFLICT", st::Logical, "", "Конфликт по врачу")
        .AddField("PL_CABINETS_CONFLICT", st::Logical, "", "Конфликт по кабинету")
        .Pk("PL_GRID_INTERVALS_ID")
        .Link("PL_CABINETS_ID", "PL_CABINETS", daCascade, "", "Кабинет")
        .Link("PL_SUBJ_ID", "PL_SUBJ", daCascade, "", "Расписание")
        .Idx("idxSDATE", "START_DATE")
        .Idx("idxCABINETS", "PL_CABINETS_ID")
        .Idx("idxSUBJ", "PL_SUBJ_ID");
    declareCabinetDays(b, false);
}

// A room for each place of the schedule subjects, the place as its code
// and name.  A place that has its room already (a run stopped after it)
// is passed over, so that the step can run again.
void SetVersion75382(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    TLightQuery places, insert;
    places.SetAccess(access);
    insert.SetAccess(access);
    places.SetSQL(QStringLiteral("select distinct lieu from pl_subj where IsNull(LIEU, '') <> '' and not exists "
                                 "(select * from PL_CABINETS c where c.CODE = pl_subj.LIEU) order by lieu"));
    insert.SetSQL(QStringLiteral("insert into PL_CABINETS (PL_CABINETS_ID, CODE, NAME) values (:PL_CABINETS_ID, :CODE, "
                                 ":NAME)"));
    places.Open();
    for (places.First(); !places.Eof(); places.Next()) {
        const QString place = places.FieldByName(QStringLiteral("lieu"))->AsString();
        insert.ParamByName(QStringLiteral("PL_CABINETS_ID"))->SetAsInteger(access->GetID(QStringLiteral("PL_CABINETS")));
        insert.ParamByName(QStringLiteral("CODE"))->SetAsString(place);
        insert.ParamByName(QStringLiteral("NAME"))->SetAsString(place);
        insert.ExecSQL();
    }
    places.Close();
}

// The link table declared again with the schedule: the engine makes the
// still empty table again (a table holding rows is refused).
void SetVersion75383(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    declareCabinetDays(b, true);
}

void SetVersion75384(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILLDET_PAY").TriggerSql(tpDeleteBody,
                                                              QStringLiteral("db_fm_billdet_pay_75384_delete_body"));
}

void SetVersion75385(TdmMedicine &) {}

// ------------------------------------------------------------ stock, bills, directions

void SetVersion75386(TdmMedicine &dm) { RunThroughRIns(dm, ResourceProcedureText("db_dmdocrole_75386")); }

void SetVersion75387(TdmMedicine &dm) { RunThroughRIns(dm, ResourceProcedureText("db_renderserv_75387")); }

// The rebuild with the plan date of a direction's one row; the counter of
// appointment rows goes (75393 writes it again).
void SetVersion75388(TdmMedicine &dm)
{
    RunThroughRIns(dm, DropProcedureText(QStringLiteral("RebuildPatdirecDirAnsws")));
    RunThroughRIns(dm, ResourceProcedureText("db_rebuildpatdirecdiransws_75388"));
    RunThroughRIns(dm, GrantToPublicText(QStringLiteral("RebuildPatdirecDirAnsws")));
    RunThroughRIns(dm, QStringLiteral("delete from ID_VALUES where KEY_NAME = 'DIR_ANSW'"));
}

void SetVersion75389(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DS_OUTER_DICTPARAMS").AddField("TABLE_NAME", st::String(150), "",
                                                                 "Связь с пользовательской таблицей");
}

// ------------------------------------------------------------ HL7 subscriptions

void SetVersion75390(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("HL7_TRIGGERS", "Триггеры")
        .AddField("HL7_TRIGGERS_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("LABEL", st::String(100), "", "Описание")
        .AddField("ENABLED", st::Logical, "", "Активен")
        .Pk("HL7_TRIGGERS_ID")
        .Idx("idxCODE", "CODE", "U");
    b.CreateTable("HL7_SUBSCRIBERS", "Подписчики")
        .AddField("HL7_SUBSCRIBERS_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("LABEL", st::String(100), "", "Название")
        .AddField("ENABLED", st::Logical, "", "Активен")
        .AddField("ACTION_PREFIX", st::String(10), "", "Префикс подписчика")
        .Pk("HL7_SUBSCRIBERS_ID")
        .Idx("idxCODE", "CODE", "U");
    b.CreateTable("HL7_SUBSCRIBER_TRIGGERS", "Подписчики на триггеры")
        .AddField("HL7_SUBSCRIBER_TRIGGERS_ID", st::Autoinc, "R")
        .AddField("HL7_SUBSCRIBERS_ID", st::Integer, "R", "Подписчик")
        .AddField("HL7_TRIGGERS_ID", st::Integer, "R", "Триггер")
        .Pk("HL7_SUBSCRIBER_TRIGGERS_ID")
        .Idx("idxHL7_SUBSCRIBERS_ID", "HL7_SUBSCRIBERS_ID")
        .Idx("idxHL7_TRIGGERS_ID", "HL7_TRIGGERS_ID")
        .Link("HL7_SUBSCRIBERS_ID", "HL7_SUBSCRIBERS", daCascade, "", "Подписчик")
        .Link("HL7_TRIGGERS_ID", "HL7_TRIGGERS", daRestrict, "", "Триггер");
}

// ------------------------------------------------------------ rooms of appointments

void SetVersion75391(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PLANNING")
        .AddField("LIEU", st::String(60), "", "Код кабинета")
        .AddField("PL_CABINETS_ID", st::Integer, "", "Кабинет")
        .Link("PL_CABINETS_ID", "PL_CABINETS", daRestrict, "", "Кабинет")
        .Idx("idxPL_CABINETS_ID", "PL_CABINETS_ID");
}

// Each appointment takes its subject's place and the room of that code.
void SetVersion75392(TdmMedicine &dm)
{
    dm.RunBatchedUpdate(QStringLiteral("PLANNING"), QStringLiteral("PLANNING_ID"),
                        QStringLiteral("update planning set LIEU = pl.LIEU, PL_CABINETS_ID = c.PL_CABINETS_ID from "
                                       "planning left outer join pl_subj pl on pl.pl_subj_id = planning.pl_subj_id "
                                       "left outer join pl_cabinets c on c.code = pl.LIEU where planning.planning_id "
                                       "between :FIRST_VALUE and :LAST_VALUE"));
}

// The counter of appointment rows written again from the table (null on
// an empty table).
void SetVersion75393(TdmMedicine &dm)
{
    RunThroughRIns(dm, QStringList{QStringLiteral("declare @MaxId int"),
                                   QStringLiteral("select @MaxId = max(DIR_ANSW_ID) from DIR_ANSW"),
                                   QStringLiteral("delete from ID_VALUES where KEY_NAME = 'DIR_ANSW'"),
                                   QStringLiteral("insert into ID_VALUES (KEY_NAME, LAST_VALUE) values ('DIR_ANSW', "
                                                  "@MaxId)")});
}

void SetVersion75394(TdmMedicine &dm)
{
    dm.RunMssqlInTransaction({ResourceProcedureText("db_dmgetlottransfers_75394")}, TOnOracle::RunNothing);
}

void SetVersion75395(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AddField("ISPRINT_ONPAY", st::Logical, "",
                                                     "Печатать бланк направления при оплате");
}

void SetVersion75396(TdmMedicine &dm) { dm.ExecResourceScript(QStringLiteral("dbo_ProcessMessageView_75396")); }

// Declared with a size, which a Boolean column does not use.
void SetVersion75397(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_SERV_MEDS").AddField("PERSONALIZED", TColumnType{dtBoolean, 255}, "",
                                                          "Персонифицированная");
}

// The update head of stock documents; the body stays as stored.
void SetVersion75398(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_DOC").TriggerLines(tpUpdateHead,
                                                        {QStringLiteral("@DocId int,"), QStringLiteral("@DocTypeId int")});
}

void SetVersion75399(TdmMedicine &dm) { createAutoNotify(dm, "db_planning_auto_notify_75399"); }

const TStepEntry Entries[] = {
    {"SetVersion75370", &SetVersion75370},          {"SetVersion75371", &SetVersion75371},
    {"SetVersion75372", &SetVersion75372},          {"SetVersion75373", &SetVersion75373},
    {"SetVersion75374", &SetVersion75374, {72399}}, {"SetVersion75375", &SetVersion75375},
    {"SetVersion75376", &SetVersion75376, {72404}}, {"SetVersion75377", &SetVersion75377},
    {"SetVersion75378", &SetVersion75378},          {"SetVersion75379", &SetVersion75379},
    {"SetVersion75380", &SetVersion75380, {72426}}, {"SetVersion75381", &SetVersion75381, {72407}},
    {"SetVersion75382", &SetVersion75382, {72408}}, {"SetVersion75383", &SetVersion75383, {72409}},
    {"SetVersion75384", &SetVersion75384, {72403}}, {"SetVersion75385", &SetVersion75385},
    {"SetVersion75386", &SetVersion75386, {72406}}, {"SetVersion75387", &SetVersion75387},
    {"SetVersion75388", &SetVersion75388},          {"SetVersion75389", &SetVersion75389, {72422}},
    {"SetVersion75390", &SetVersion75390, {72473}}, {"SetVersion75391", &SetVersion75391, {72410}},
    {"SetVersion75392", &SetVersion75392, {72411}}, {"SetVersion75393", &SetVersion75393},
    {"SetVersion75394", &SetVersion75394, {72414}}, {"SetVersion75395", &SetVersion75395, {72416}},
    {"SetVersion75396", &SetVersion75396, {72415}}, {"SetVersion75397", &SetVersion75397},
    {"SetVersion75398", &SetVersion75398},          {"SetVersion75399", &SetVersion75399},
};

} // namespace steps_75370_cpp

extern const TStepTable Steps75370 = StepTable("steps_75370.cpp", steps_75370_cpp::Entries);
