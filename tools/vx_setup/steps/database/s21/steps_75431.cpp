// The DATABASE steps from 75431 on: the acceptance stamp and the warehouses
// of stock movements with the balance checks and net-movement functions
// that replay a lot's stock in acceptance order; the web planning rebuilt
// and its lists of subjects and exams, the schedule grid and the
// appointment procedures; the national insurance number of patients and
// users with its cleaned search copy, the patient search of the web
// services by policy number; the multi-language text parser; the treatment
// models, the hotel reservations' effective dates, the SMS queue's states,
// the document-number counters of production and the SMS notice of
// appointments.
#include "tools/vx_setup/steps/engine/steps.h"

#include "tools/vx_setup/support/resloader.h"

namespace steps_75431_cpp {

// ------------------------------------------------------------ helpers

// A procedure of the resources made again: dropped when there, created,
// granted to public, three batches.  The web services and the client call
// it with their own logins.
void recreateProcedure(TdmMedicine &dm, const char *Name, const char *Resource)
{
    const QString name = QLatin1String(Name);
    RunThroughRIns(dm, DropProcedureText(name));
    RunThroughRIns(dm, ResourceProcedureText(Resource));
    RunThroughRIns(dm, GrantToPublicText(name));
}

// The triggers that keep the cleaned copy of the insurance number, each
// dropped first.
void recreateSnilsTriggers(TdmMedicine &dm)
{
    for (const char *table : {"PATIENTS", "MEDECINS"}) {
        const QString name = QLatin1String(table) + QStringLiteral("_SNILS");
        RunThroughRIns(dm, DropTriggerText(name));
        RunThroughRIns(dm, ResourceProcedureText(QStringLiteral("db_%1_75445").arg(name.toLower())));
    }
}

// The stored scripts of the stock checks, in order (batches cut at GO).
void execScripts(TdmMedicine &dm, std::initializer_list<const char *> Scripts)
{
    for (const char *script : Scripts)
        dm.ExecResourceScript(QLatin1String(script));
}

// ------------------------------------------------------------ the web planning

void SetVersion75431(TdmMedicine &dm)
{
    RunThroughRIns(dm, ResourceProcedureText("db_pl_getmodelmedecinslist_75431"));
    RunThroughRIns(dm, ResourceProcedureText("db_pl_getmedecinexamslist_75431"));
}

void SetVersion75432(TdmMedicine &dm) { RebuildWebPlan(dm, {QStringLiteral("RecreateWebPlanProcedures8")}); }

// ------------------------------------------------------------ bills

void SetVersion75433(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILL").TriggerSql(tpUpdateBody, QStringLiteral("db_fm_bill_75430_update_body"));
}

// A bill unbound from its record loses the doctor and departments only
// when it is an appointment row's bill whose direction names another
// doctor.
void SetVersion75434(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILL").TriggerSql(tpUpdateBody, QStringLiteral("db_fm_bill_75434_update_body"));
}

// ------------------------------------------------------------ the movements in acceptance order

void SetVersion75435(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_TRANSFERS")
        .AddField("TRANSFER_ACCEPTED_DATE", st::Integer, "", "Дата подтверждения документа")
        .AddField("TRANSFER_WH_IN", st::Integer, "", "Склад прихода")
        .AddField("TRANSFER_WH_OUT", st::Integer, "", "Склад расхода");
}

// The documents stamp their movements; the movements' own heads stay.
void SetVersion75436(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_DOC")
        .TriggerLines(tpUpdateHead, {QStringLiteral("@DocId int,"), QStringLiteral("@DocTypeId int,"),
                                     QStringLiteral("@SERVER_DATETIME datetime")})
        .TriggerSql(tpUpdateBody, QStringLiteral("dbo_tU_DM_DOC_75436"));
    b.AlterTable("DM_TRANSFERS")
        .TriggerSql(tpInsertBody, QStringLiteral("dbo_tI_DM_TRANSFERS_75436"))
        .TriggerSql(tpUpdateBody, QStringLiteral("dbo_tU_DM_TRANSFERS_75436"));
}

// The stamps and warehouses of the movements there, in key ranges: the
// accepted documents' movements, the retail ones, then the warehouses of
// both kinds.
void SetVersion75437(TdmMedicine &dm)
{
    for (const QString &part : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")})
        dm.RunBatchedUpdate(QStringLiteral("DM_TRANSFERS"), QStringLiteral("DM_TRANSFERS_ID"),
                            ResourceText(QStringLiteral("db_dm_transfers_75437_") + part), part);
}

void SetVersion75438(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_TRANSFERS")
        .Idx("IdxWhIn", "TRANSFER_ACCEPTED_DATE, TRANSFER_WH_IN,  DM_LOTS_ID, IS_ACPT_RETAIL")
        .Idx("IdxWhOut", "TRANSFER_ACCEPTED_DATE, TRANSFER_WH_OUT, DM_LOTS_ID, IS_ACPT_RETAIL");
}

// The balance checks; the stock windows call them with the user's login.
void SetVersion75439(TdmMedicine &dm)
{
    execScripts(dm, {"dbo_dm_CheckBalanceAfterTransfer_75439", "dbo_dm_CheckBalanceAfterDoc_75439"});
    for (const char *name : {"dm_CheckBalanceAfterTransfer", "dm_CheckBalanceAfterDoc"})
        RunThroughRIns(dm, GrantToPublicText(QLatin1String(name)));
}

void SetVersion75440(TdmMedicine &dm) { execScripts(dm, {"dbo_dmGetLotTransfers_75440", "dbo_dmGetTransfers_75440"}); }

// ------------------------------------------------------------ models, records

void SetVersion75441(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("MODELS"),
                    QStringLiteral("update MODELS set CAN_CREATE_MOTCONSU = 1 where ISNULL(IS_USER_PROFILE, 0) = 0"));
    TDBAccess *access = dm.StepAccess();
    access->ReloadTableMetadata(QStringLiteral("MODELS"), true);
    const TTableProps *props = access->FindTableProps(QStringLiteral("MODELS"));
    if (!props)
        return;
    TTableBuilder b(dm);
    b.AlterTable("MODELS");
    b.Table().Custom->Assign(*props->Custom);
    b.Table().Custom->SetValue(QStringLiteral("ItemDisplayFields"), QStringLiteral("CODE,ModeleName"));
    b.AddField("PARENTS_CAPTION", st::String(2000), "", "Заголовок")
        .AddField("NEWCONS_FRML", st::Memo, "", "Уточнение типа записи при создании");
}

void SetVersion75442(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MOTCONSU_XML_HISTORY")
        .AddField("RTF_DATA", st::Blob, "", "Текст в формате RTF")
        .AddField("PDF_DATA", st::Blob, "", "Текст в формате PDF");
}

void SetVersion75443(TdmMedicine &dm) { execScripts(dm, {"dbo_dm_CheckBalanceAfterDoc_75443"}); }

// ------------------------------------------------------------ the insurance number

// The number and its cleaned copy on patients and users, each only where
// the metadata lacks it.
void SetVersion75444(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    TTableBuilder b(dm);
    for (const char *table : {"PATIENTS", "MEDECINS"}) {
        const TTableProps *props = access->FindTableProps(QLatin1String(table));
        b.AlterTable(QLatin1String(table));
        if (!props || !props->FindField(QStringLiteral("SNILS"))) {
            BuildFieldCustomFlags(*dm.StepCustom, 21, 1);
            b.SharedCustom(*dm.StepCustom).AddField("SNILS", st::String(30), "", "СНИЛС").EndSharedCustom();
        }
        if (!props || !props->FindField(QStringLiteral("SYS_SNILS"))) {
            BuildFieldCustomFlags(*dm.StepCustom, 1, 1);
            b.SharedCustom(*dm.StepCustom).AddField("SYS_SNILS", st::String(30), "", "СНИЛС (ID)").EndSharedCustom();
            b.Idx("idxSYS_SNILS", "SYS_SNILS");
        }
    }
}

// The cleaning function, the patient search of the web services, the
// triggers of the copy, then the copies of the numbers there in key
// ranges.  The function is dropped first when there, so that a run
// stopped in a fill can run again (the ranges done are passed over).
void SetVersion75445(TdmMedicine &dm)
{
    RunThroughRIns(dm, DropFunctionText(QStringLiteral("TrimNumericCode")));
    RunThroughRIns(dm, ResourceProcedureText("db_trimnumericcode_75445"));
    RunThroughRIns(dm, GrantToPublicText(QStringLiteral("TrimNumericCode")));
    recreateProcedure(dm, "pl_GetPatientID", "db_pl_getpatientid_75445");
    recreateSnilsTriggers(dm);
    for (const char *table : {"PATIENTS", "MEDECINS"}) {
        const QString t = QLatin1String(table);
        dm.RunBatchedUpdate(t, t + QStringLiteral("_ID"),
                            QStringLiteral("update %1 set SYS_SNILS = dbo.TrimNumericCode(SNILS)\r\n"
                                           " where IsNull(SNILS, '') <> ''\r\n"
                                           "   and %2_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE")
                                .arg(t.toLower(), t));
    }
}

// ------------------------------------------------------------ appointments, stock functions

void SetVersion75446(TdmMedicine &dm)
{
    recreateProcedure(dm, "RebuildPatdirecDirAnsws", "db_rebuildpatdirecdiransws_75446");
    recreateProcedure(dm, "pl_AddPatdirec", "db_pl_addpatdirec_75446");
    recreateProcedure(dm, "pl_AddVisit", "db_pl_addvisit_75446");
}

void SetVersion75447(TdmMedicine &dm)
{
    execScripts(dm, {"dbo_dm_CheckBalanceAfterTransfer_75447", "dbo_dmGetLotTransfers_75447",
                     "dbo_dmGetTransfers_75447"});
}

void SetVersion75448(TdmMedicine &dm) { recreateSnilsTriggers(dm); }

void SetVersion75449(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_SUBJ")
        .AddField("MAXCONSPERDAY_INFOKIOSK", st::Integer, "", "Максимальное количество приемов в день через Инфокиоск")
        .AddField("MAXCONSPERDAY_WEB", st::Integer, "", "Максимальное количество приемов в день через WEB");
}

void SetVersion75450(TdmMedicine &dm) { recreateProcedure(dm, "pl_AddVisit", "db_pl_addvisit_75450"); }

void SetVersion75451(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MODELS").AlterField("PARENTS_CAPTION", st::LangString(450), "", "Заголовок");
}

void SetVersion75452(TdmMedicine &dm) { recreateProcedure(dm, "pl_AddVisit", "db_pl_addvisit_75452"); }

void SetVersion75453(TdmMedicine &dm)
{
    execScripts(dm, {"dbo_dm_CheckBalanceAfterTransfer_75453", "dbo_dmGetLotTransfers_75453",
                     "dbo_dmGetTransfers_75453"});
}

// The part of a multi-language text for one language; any object of that
// name goes first.  The web services call it with their own logins.
void SetVersion75454(TdmMedicine &dm)
{
    RunThroughRIns(dm, QStringLiteral("if exists (select * from dbo.sysobjects where id = "
                                      "object_id(N'[dbo].[ParseLangString]'))\r\n"
                                      "drop function [dbo].[ParseLangString]"));
    RunThroughRIns(dm, ResourceProcedureText("db_parselangstring_75454"));
    RunThroughRIns(dm, QStringLiteral("grant execute on [dbo].[ParseLangString] to [public]"));
}

void SetVersion75455(TdmMedicine &dm) { recreateProcedure(dm, "pl_AddVisit", "db_pl_addvisit_75455"); }

// ------------------------------------------------------------ reservations

// The effective dates of a reservation and the beds of a current one; the
// update section only when another series has not made it.
void SetVersion75456(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("HO_RESERV").TriggerSql(tpInsertBody, QStringLiteral("db_ho_reserv_75456_insert_body"));
    if (!dm.CacheHolds({72452}))
        b.TriggerSql(tpUpdateBody, QStringLiteral("db_ho_reserv_75456_update_body"));
}

// The effective dates refused only to statements issued directly.
void SetVersion75457(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HO_RESERV").TriggerSql(tpUpdateBody,
                                                         QStringLiteral("db_ho_reserv_75457_update_body"));
}

// ------------------------------------------------------------ the schedule grid, directions

void SetVersion75458(TdmMedicine &dm) { RunThroughRIns(dm, ResourceProcedureText("db_pl_getmedecingridfunc2_75458")); }

void SetVersion75459(TdmMedicine &) {}

// A row losing its response record is active again unless cancelled.
void SetVersion75460(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DIR_ANSW")
        .AlterLink("MOTCONSU_RESP_ID", "MOTCONSU", daSetNull, "", "Запись, ответившая на направление")
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dir_answ_75460_update_body"));
}

// ------------------------------------------------------------ services, exams, goods, users

void SetVersion75461(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_SERV").AddField("INVOICE_IN_REPORT", st::Logical, "",
                                                     "Включать в счет состав услуги");
}

void SetVersion75462(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AddField("DENY_BILL_WITHOUT_BIO", st::Logical, "",
                                                     "Запрещать создавать талон без забора биоматериала");
}

void SetVersion75463(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_MEDS").AlterLink("DM_GROUPS_ID", "DM_GROUPS", daRestrict, "", "Группа товара");
}

void SetVersion75464(TdmMedicine &dm) { TTableBuilder(dm).AlterTable("MEDECINS").AlterField("KOD1", st::String(60)); }

// ------------------------------------------------------------ the SMS queue

void SetVersion75465(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("SMS_MESSAGES")
        .AlterField("STATUS", st::Integer, "", "Статус",
                    LookupLines("0,1,2,3,4", "\"Создано\",\"Ждет отправки\",\"Отправлено\",\"Ошибка при отправке\","
                                             "\"Отложено из-за ошибки\""))
        .AddField("EXTERNAL_SEND_ERR_MESSAGE", st::Memo, "", "Текст ошибки");
}

void SetVersion75466(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_SERV")
        .Idx("idxOMS_CODE", "OMS_CODE")
        .Idx("idxMINZDRAV_CODE", "MINZDRAV_CODE");
}

// The numbers of production receipts and acts, each counter only when its
// key name is missing.
void SetVersion75467(TdmMedicine &dm)
{
    for (const char *counter : {"IncomeFactoryDocNum", "ActFactoryDocNum"})
        dm.CreateCounter(QLatin1String(counter), QLatin1String(counter), QStringLiteral("%VALUE%"), true);
}

void SetVersion75468(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("SMS_MESSAGES")
        .Idx("idxStatusSendedDate", "SENDED_DATETIME,STATUS")
        .Idx("idxStatus", "STATUS");
}

// The notice of a new, changed, confirmed or cancelled appointment.
void SetVersion75469(TdmMedicine &dm)
{
    RunThroughRIns(dm, DropTriggerText(QStringLiteral("PLANNING_AUTO_NOTIFY")));
    RunThroughRIns(dm, ResourceProcedureText("db_planning_auto_notify_75469"));
}

const TStepEntry Entries[] = {
    {"SetVersion75431", &SetVersion75431}, {"SetVersion75432", &SetVersion75432},
    {"SetVersion75433", &SetVersion75433}, {"SetVersion75434", &SetVersion75434},
    {"SetVersion75435", &SetVersion75435}, {"SetVersion75436", &SetVersion75436},
    {"SetVersion75437", &SetVersion75437}, {"SetVersion75438", &SetVersion75438},
    {"SetVersion75439", &SetVersion75439}, {"SetVersion75440", &SetVersion75440},
    {"SetVersion75441", &SetVersion75441}, {"SetVersion75442", &SetVersion75442, {72481}},
    {"SetVersion75443", &SetVersion75443}, {"SetVersion75444", &SetVersion75444},
    {"SetVersion75445", &SetVersion75445, {72444}}, {"SetVersion75446", &SetVersion75446},
    {"SetVersion75447", &SetVersion75447}, {"SetVersion75448", &SetVersion75448},
    {"SetVersion75449", &SetVersion75449, {72446}}, {"SetVersion75450", &SetVersion75450},
    {"SetVersion75451", &SetVersion75451}, {"SetVersion75452", &SetVersion75452},
    {"SetVersion75453", &SetVersion75453}, {"SetVersion75454", &SetVersion75454},
    {"SetVersion75455", &SetVersion75455, {72465}}, {"SetVersion75456", &SetVersion75456},
    {"SetVersion75457", &SetVersion75457, {72452}}, {"SetVersion75458", &SetVersion75458},
    {"SetVersion75459", &SetVersion75459}, {"SetVersion75460", &SetVersion75460},
    {"SetVersion75461", &SetVersion75461}, {"SetVersion75462", &SetVersion75462},
    {"SetVersion75463", &SetVersion75463}, {"SetVersion75464", &SetVersion75464},
    {"SetVersion75465", &SetVersion75465, {72456}}, {"SetVersion75466", &SetVersion75466, {72454}},
    {"SetVersion75467", &SetVersion75467}, {"SetVersion75468", &SetVersion75468, {72456}},
    {"SetVersion75469", &SetVersion75469},
};

} // namespace steps_75431_cpp

extern const TStepTable Steps75431 = StepTable("steps_75431.cpp", steps_75431_cpp::Entries);
