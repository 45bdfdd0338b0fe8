// The DATABASE steps from 75263 on: the states of the departments' demands
// with the procedures that compute them, the department's, service's and
// prescription's new fields, the consultations' release of the arrival
// mark of their appointments, the verification stage of the stock
// documents with its rights and reserve, the links of production receipts
// to demands, the receipt totals of the stock rows, the patient-merge
// check.
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/steps/engine/fieldprops.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/rights/rtprofile.h"

namespace steps_75263_cpp {

// ------------------------------------------------------------ helpers

// A procedure the step creates is dropped first when a run that stopped
// later in the step left it, so that the step can run again.
void dropProcedure(TdmMedicine &dm, const char *Name)
{
    RunThroughRIns(dm, DropProcedureText(QLatin1String(Name)));
}

// Each demand of the query (its first column) through the procedure, as
// one loop in a transaction of the step access.
void everyDemand(TdmMedicine &dm, const char *Procedure, const char *Demands)
{
    const QString loop = QStringLiteral("declare @DemId int\r\n"
                                        "declare cDemands cursor local fast_forward for %1\r\n"
                                        "open cDemands\r\n"
                                        "fetch next from cDemands into @DemId\r\n"
                                        "while @@FETCH_STATUS = 0\r\n"
                                        "begin\r\n"
                                        "  exec %2 @DemId\r\n"
                                        "  fetch next from cDemands into @DemId\r\n"
                                        "end\r\n"
                                        "close cDemands\r\n"
                                        "deallocate cDemands")
                             .arg(QLatin1String(Demands), QLatin1String(Procedure));
    dm.StepAccess()->InTransaction([&] { RunThroughRIns(dm, loop); });
}

// The index of the document lines on their demand line, declared only
// where the table has it not.
void demandLineIndex(TdmMedicine &dm)
{
    if (!dm.IndexExists(QStringLiteral("idxDM_DEM_GOODS_ID"), QStringLiteral("dbo.DM_TRANSFERS")))
        TTableBuilder(dm).AlterTable("DM_TRANSFERS").Idx("idxDM_DEM_GOODS_ID", "DM_DEM_GOODS_ID");
}

// ------------------------------------------------------------ the steps

// The first state procedures, and the demand states followed by the
// sections of the document lines.
void SetVersion75263(TdmMedicine &dm)
{
    dm.ExecResourceScript(QStringLiteral("dbo_SetDemandStatus_75263"));
    dropProcedure(dm, "SetDemandStatusByDemId");
    dm.ExecResourceScript(QStringLiteral("dbo_SetDemandStatusByDemId_75263"));
    TTableBuilder(dm)
        .AlterTable("DM_TRANSFERS")
        .TriggerSql(tpInsertHead, QStringLiteral("db_dm_transfers_75263_insert_head"))
        .TriggerSql(tpInsertBody, QStringLiteral("db_dm_transfers_75263_insert_body"))
        .TriggerSql(tpUpdateHead, QStringLiteral("db_dm_transfers_75263_update_head"))
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dm_transfers_75263_update_body"))
        .TriggerSql(tpDeleteHead, QStringLiteral("db_dm_transfers_75263_delete_head"))
        .TriggerSql(tpDeleteBody, QStringLiteral("db_dm_transfers_75263_delete_body"));
}

// The client and the stock sections call the procedure with the user's login.
void SetVersion75264(TdmMedicine &dm)
{
    RunThroughRIns(dm, QStringLiteral("GRANT ALL ON dbo.SetDemandStatusByDemId TO public"));
}

void SetVersion75265(TdmMedicine &) {}

void SetVersion75266(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MEDDEP").AddField(
        "CHANGE_MOTCONSU_MED_DISABLED", st::Logical, "",
        "Не предлагать изменять врача записи при подтверждении записи ЭМК");
}

void SetVersion75267(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_TRANSFER_COSTS")
        .AlterLink("DM_DOC_ID", "DM_DOC", daCascade, "", "Приход по производству")
        .AlterLink("DM_TRANSFERS_ID", "DM_TRANSFERS", daCascade, "", "Позиция прихода по производству");
}

void SetVersion75268(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PATDIREC").DropField("THERAPY_CHECK_STATUS");
}

void SetVersion75269(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_SERV").AddField("ONCE_FOR_DAY", st::Logical, "",
                                                     "Контроль повторного оказания услуги в течение дня");
}

// Deleting consultations clears the arrival mark of their appointments.
void SetVersion75270(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MOTCONSU").TriggerSql(tpDeleteBody, QStringLiteral("db_motconsu_75270_delete_body"));
}

void SetVersion75271(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATDIREC_DRUGS")
        .AddField("DEFAULT_LOTS_ID", st::Integer, "", "Партия")
        .Link("DEFAULT_LOTS_ID", "DM_LOTS", daRestrict, "", "Партия");
}

void SetVersion75272(TdmMedicine &) {}

void SetVersion75273(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PLANNING").AddField("CREATE_FM_DEP_ID", st::Integer, "",
                                                      "Отделение врача, создавшего запись");
}

void SetVersion75274(TdmMedicine &dm) { dm.ExecResourceScript(QStringLiteral("dbo_SetDemandStatusByDemId_75274")); }

void SetVersion75275(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("DS_MSGSTRUCT", "Структура сообщения внешнего источника данных")
        .AddField("DS_MSGSTRUCT_ID", st::Autoinc, "R")
        .AddField("DS_ITEMS_ID", st::Integer, "R", "Внешний источник данных")
        .AddField("ID", st::Integer, "", "Номер элемента структуры")
        .AddField("FIELDID", st::Integer, "", "Поле структуры")
        .AddField("CONT", st::String(20), "", "Содержание поля")
        .AddField("REFSTRUCT", st::Integer, "", "Связанная структура")
        .AddField("POS", st::String(20), "", "Позиция (для табличных драйверов)")
        .Pk("DS_MSGSTRUCT_ID")
        .Link("DS_ITEMS_ID", "DS_ITEMS", daCascade, "", "Внешние источники данных");
}

// The states of demand lines and demands.
void SetVersion75276(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_DEM_GOODS")
        .AddField("DEM_GOOD_USER_STATE", st::Integer, "", "Вручную")
        .AddField("DEM_GOOD_STATE", st::String(1), "", "Статус",
                  LookupLines("N,P,S", "\"Не удовлетворено\",\"Частично удовлетворено\",\"Полностью удовлетворено\""));
    b.AlterTable("DM_DEMANDS").AddField("DEMAND_USER_STATE", st::Integer, "", "Вручную");
}

// The demand's user state from its lines, kept by the lines' sections.
void SetVersion75277(TdmMedicine &dm)
{
    dm.ExecResourceScript(QStringLiteral("dbo_SetDemandStatusByDemId_75277"));
    dropProcedure(dm, "SetDemandUserStatusByDemId");
    dm.ExecResourceScript(QStringLiteral("dbo_SetDemandUserStatusByDemId_75277"));
    RunThroughRIns(dm, QStringLiteral("GRANT ALL ON dbo.SetDemandUserStatusByDemId TO public"));
    TTableBuilder(dm)
        .AlterTable("DM_DEM_GOODS")
        .TriggerSql(tpInsertHead, QStringLiteral("db_dm_dem_goods_75277_insert_head"))
        .TriggerSql(tpInsertBody, QStringLiteral("db_dm_dem_goods_75277_insert_body"))
        .TriggerSql(tpUpdateHead, QStringLiteral("db_dm_dem_goods_75277_update_head"))
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dm_dem_goods_75277_update_body"))
        .TriggerSql(tpDeleteHead, QStringLiteral("db_dm_dem_goods_75277_delete_head"))
        .TriggerSql(tpDeleteBody, QStringLiteral("db_dm_dem_goods_75277_delete_body"));
}

void SetVersion75278(TdmMedicine &dm) { TKrnUpgrade::RebuildTracedTriggersCheckKeys(dm.StepAccess()); }

void SetVersion75279(TdmMedicine &dm)
{
    const QStringList states = LookupLines("0,1,2", "\"-\",\"Удовлетворено вручную\",\"Отказано\"");
    TTableBuilder b(dm);
    b.AlterTable("DM_DEM_GOODS").AlterField("DEM_GOOD_USER_STATE", st::Integer, "", "Вручную", states);
    b.AlterTable("DM_DEMANDS").AlterField("DEMAND_USER_STATE", st::Integer, "", "Вручную", states);
}

void SetVersion75280(TdmMedicine &dm)
{
    dm.ExecResourceScript(QStringLiteral("dbo_SetDemandUserStatusByDemId_75280"));
}

void SetVersion75281(TdmMedicine &dm) { RebuildWebPlan(dm, {QStringLiteral("RecreateWebPlanProcedures3")}); }

// ---- the verification of stock documents

void SetVersion75282(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_DOC").AddField("VERIFIED", st::Logical, "", "Проверено");
}

void SetVersion75283(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_DOC")
        .AddField("VERIFY_DATE", st::DateTime, "", "Дата проверки")
        .AddField("MEDECINS_VRF_ID", st::Integer, "", "Проверил")
        .Link("MEDECINS_VRF_ID", "MEDECINS", daSetNull, "", "Проверил", "MEDECINS_ID");
}

void SetVersion75284(TdmMedicine &dm)
{
    dm.RunMssqlInTransaction({ResourceProcedureText("db_dmcalcdiffwarehouses_75284")}, TOnOracle::RunNothing);
}

void SetVersion75285(TdmMedicine &dm)
{
    const TColumnType wide = st::Numeric(20, 10);
    TTableBuilder(dm)
        .AlterTable("DM_TRANSFERS")
        .AddField("TRANSFER_PRICE", wide, "", "Цена с НДС")
        .AlterField("SUM_NDS", wide, "", "Цена включая НДС (точная)");
}

// The document kinds whose verification rights follow their acceptance
// rights one to one.
const char *const VerifiedKinds[] = {"Prixod",      "PrixodFactory", "Vozvrat", "AktSpis",
                                     "ServAktSpis", "PersonNakl",    "Inventar", "Pereocenka"};

// The verification rights of a profile from its acceptance rights: a kind
// may verify when it may accept, and take the verification back as it may
// take the acceptance back; a move may verify at the acceptance levels 1
// and 2.
void copyVerificationRights(TRTProfile &Profile)
{
    const auto value = [&Profile](const char *kind, const char *right) {
        return Profile.GetValue(QStringLiteral("um%1%2").arg(QLatin1String(kind), QLatin1String(right)));
    };
    for (const char *kind : VerifiedKinds) {
        value(kind, "Verify")->SetAsBoolean(value(kind, "Conf")->AsBoolean());
        value(kind, "UnVerify")->SetAsEnum(value(kind, "UnConf")->AsEnum());
    }
    const quint8 move = value("Peremesh", "Conf")->AsEnum();
    value("Peremesh", "Verify")->SetAsBoolean(move == 1 || move == 2);
    value("Peremesh", "UnVerify")->SetAsEnum(value("Peremesh", "UnConf")->AsEnum());
}

// The rights of the verification in every profile; every accepted
// document verified by whoever accepted it; the reserve held by the
// verified documents not yet accepted; the sections of documents and
// lines that lock verified documents and keep the reserve.
void SetVersion75286(TdmMedicine &dm)
{
    dm.StepAccess()->LoadMetadata();
    const TProfilesRewritten done =
        RewriteEveryRightsProfile(dm, [](TRTProfile &profile, bool) { copyVerificationRights(profile); });
    if (dm.Log)
        dm.Log(QStringLiteral("Verification rights copied in %1 user and %2 role profiles.")
                   .arg(QString::number(done.Users), QString::number(done.Roles)));
    dm.ExecTableSQL(QStringLiteral("DM_DOC"), QStringLiteral("update DM_DOC set VERIFIED = ACCEPTED, VERIFY_DATE = "
                                                             "ACCEPT_DATE, MEDECINS_VRF_ID = MEDECINS_ACPT_ID"));
    dm.ExecTableSQL(QStringLiteral("DM_WAREHOUSE"), QStringLiteral("update DM_WAREHOUSE set UNCONFIRMED_EXPENSE = 0"));
    dm.ExecTableSQL(QStringLiteral("DM_WAREHOUSE"),
                    QStringLiteral("update w set UNCONFIRMED_EXPENSE = s.QUANTITY\r\n"
                                   "from DM_WAREHOUSE w\r\n"
                                   "join (select doc.DM_WAREHOUSES_ID, t.DM_LOTS_ID, sum(t.QUANTITY * "
                                   "t.MEASURE_FACTOR) as QUANTITY\r\n"
                                   "      from DM_TRANSFERS t join DM_DOC doc on t.DM_DOC_ID = doc.DM_DOC_ID\r\n"
                                   "      where isnull(doc.VERIFIED, 0) = 1 and isnull(doc.ACCEPTED, 0) = 0 and "
                                   "doc.DM_DOC_TYPE_ID in (2, 13, 7, 6, 10, 11, 4)\r\n"
                                   "      group by doc.DM_WAREHOUSES_ID, t.DM_LOTS_ID) s\r\n"
                                   "  on w.DM_WAREHOUSES_ID = s.DM_WAREHOUSES_ID and w.DM_LOTS_ID = s.DM_LOTS_ID"));
    TTableBuilder b(dm);
    b.AlterTable("DM_DOC")
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dm_doc_75286_update_body"))
        .TriggerSql(tpDeleteBody, QStringLiteral("db_dm_doc_75286_delete_body"));
    b.AlterTable("DM_TRANSFERS")
        .TriggerSql(tpInsertBody, QStringLiteral("db_dm_transfers_75286_insert_body"))
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dm_transfers_75286_update_body"))
        .TriggerSql(tpDeleteBody, QStringLiteral("db_dm_transfers_75286_delete_body"));
}

void SetVersion75287(TdmMedicine &dm) { dm.ExecResourceScript(QStringLiteral("dbo_SetDemandStatusByDemId_75287")); }

void SetVersion75288(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_DOC").TriggerSql(tpUpdateBody, QStringLiteral("db_dm_doc_75288_update_body"));
    b.AlterTable("DM_TRANSFERS")
        .TriggerSql(tpInsertBody, QStringLiteral("db_dm_transfers_75288_insert_body"))
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dm_transfers_75288_update_body"))
        .TriggerSql(tpDeleteBody, QStringLiteral("db_dm_transfers_75288_delete_body"));
    dm.ExecResourceScript(QStringLiteral("dbo_SetDemandStatusByDemId_75288"));
}

void SetVersion75289(TdmMedicine &dm) { dm.ExecResourceScript(QStringLiteral("dbo_SetDemandStatusByDemId_75289")); }

// ---- production receipts and demands

void SetVersion75290(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("DM_FACTORING_DEM", "Связь позиций приходов по производству и позиций требований")
        .AddField("DM_FACTORING_DEM_ID", st::Autoinc, "R")
        .AddField("DM_FACTORING_TRANSFER_ID", st::Integer, "R", "Позиция прихода по производству")
        .AddField("DM_DEM_GOODS_ID", st::Integer, "R", "Позиция требования")
        .AddField("UNIT_QUANTITY", st::Numeric(20, 10), "R", "Количество в учетных единицах")
        .Pk("DM_FACTORING_DEM_ID")
        .Link("DM_FACTORING_TRANSFER_ID", "DM_TRANSFERS", daCascade, "", "Позиция прихода по производству",
              "DM_TRANSFERS_ID")
        .Link("DM_DEM_GOODS_ID", "DM_DEM_GOODS", daRestrict, "", "Позиция требования");
}

void SetVersion75291(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("DM_DEM_GOODS"),
                    QStringLiteral("update DM_DEM_GOODS set DEM_GOOD_STATE      = 'N' where DEM_GOOD_STATE      is null"));
    dm.ExecTableSQL(QStringLiteral("DM_DEM_GOODS"),
                    QStringLiteral("update DM_DEM_GOODS set DEM_GOOD_USER_STATE = 0     where DEM_GOOD_USER_STATE is null"));
}

void SetVersion75292(TdmMedicine &dm) { RebuildWebPlan(dm, {QStringLiteral("RecreateWebPlanProcedures3")}); }

// The index of the lines on their demand line whatever the guard says;
// the links of appointments and exclusions to their subjects.
void SetVersion75293(TdmMedicine &dm)
{
    demandLineIndex(dm);
    if (dm.CacheHolds({71266, 72372}))
        return;
    TTableBuilder b(dm);
    b.AlterTable("PLANNING").AlterLink("PL_SUBJ_ID", "PL_SUBJ", daRestrict);
    b.AlterTable("PL_EXCL").AlterLink("PL_SUBJ_ID", "PL_SUBJ", daRestrict);
}

void SetVersion75294(TdmMedicine &dm)
{
    everyDemand(dm, "SetDemandStatusByDemId", "select d.DM_DEMANDS_ID from DM_DEMANDS d");
}

void SetVersion75295(TdmMedicine &dm)
{
    everyDemand(dm, "SetDemandUserStatusByDemId", "select d.DM_DEMANDS_ID from DM_DEMANDS d");
}

// ---- contracts, subjects, appointments, warehouses

void SetVersion75296(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_CONTR").AddField("ARCHIVE", st::Logical, "", "Архивный",
                                                      {QStringLiteral("ArchiveValues=1")});
}

void SetVersion75297(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_SUBJ").AddField("WEB_ONLY_BY_CLINK", st::Logical, "",
                                                     "Запись на прием только по прикреплению (Лумарин)");
}

// A cancelled or status-changed appointment releases its direction answer
// row by row, the answer's reference set to NULL.
void SetVersion75298(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PLANNING")
        .TriggerLines(tpUpdateHead, {QStringLiteral(" ")})
        .TriggerSql(tpUpdateBody, QStringLiteral("db_planning_75298_update_body"));
}

void SetVersion75299(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_WAREHOUSES")
        .AddField("MAT_RESPONSE", st::Integer, "", "Материально-ответственный")
        .Link("MAT_RESPONSE", "MEDECINS", daSetNull, "", "Материально-ответственный", "MEDECINS_ID");
}

// ---- patient merging

// The merge tasks' and merges' new fields, and the check the merge asks
// (any merge allowed).  A check left by a run that stopped later in the
// step is dropped first.
void SetVersion75300(TdmMedicine &dm)
{
    dropProcedure(dm, "spCheckPatientMerge");
    RunThroughRIns(dm, QStringLiteral("CREATE PROCEDURE spCheckPatientMerge @UPDATED_PATIENT_ID int, "
                                      "@DELETED_PATIENT_ID int, @Result int out AS BEGIN set @Result = 1 END"));
    const QStringList conflicts = LookupLines("0,1,2", "Ручная,Игнорировать,Репликация");
    TTableBuilder b(dm);
    b.AlterTable("PATIENTS_MERGE_TASKS")
        .AddField("STARTED", st::Bit, "", "Объединение запущено")
        .AddField("CONFLICT_PROCESS_TYPE", st::Integer, "", "Тип обработки конфликтов", conflicts)
        .AddField("MANUAL_CONFILT_PROCESS", st::Memo, "", "Обработка конфликтов")
        .AddField("LAST_ERROR", st::String(1000), "", "Ошибка объединения");
    b.AlterTable("PATIENTS_MERGE")
        .AddField("UPDATED_PATIENT_GUID", st::String(36), "", "GUID оставленного пациента")
        .AddField("DELETED_PATIENT_GUID", st::String(36), "", "GUID удаленного пациента")
        .AddField("CONFLICT_PROCESS_TYPE", st::Integer, "", "Тип обработки конфликтов", conflicts)
        .AddField("MANUAL_CONFILT_PROCESS", st::Memo, "", "Обработка конфликтов");
}

// ---- the receipt totals of the stock rows

void SetVersion75301(TdmMedicine &dm)
{
    const TColumnType wide = st::Numeric(20, 10);
    TTableBuilder(dm)
        .AlterTable("DM_WAREHOUSE")
        .AddField("INCOME_CNT", wide)
        .AddField("INCOME_SUM", wide)
        .AddField("INCOME_NDS", wide)
        .AddField("ROUND_DIFF_SUM", wide)
        .AddField("ROUND_DIFF_NDS", wide);
    demandLineIndex(dm);
}

// The demand states again for the demands not wholly satisfied.
void SetVersion75302(TdmMedicine &dm)
{
    dm.ExecResourceScript(QStringLiteral("dbo_SetDemandUserStatusByDemId_75302"));
    dm.ExecResourceScript(QStringLiteral("dbo_SetDemandStatusByDemId_75302"));
    everyDemand(dm, "SetDemandStatusByDemId", "select d.DM_DEMANDS_ID from DM_DEMANDS d where d.DEMAND_STATE <> 'S'");
}

// The payment sections: the paid-in-full mark of the bill-line payment
// rows, a deleted retail payment's stock given back and its sale
// cancelled, the main payment's undone amount and the rendered bill line.
void SetVersion75303(TdmMedicine &dm)
{
    const auto lines = [](const char *resource) {
        return TextLines(ResourceText(QLatin1String(resource))) << QString();
    };
    TTableBuilder(dm)
        .AlterTable("FM_PAYMENTS")
        .TriggerLines(tpInsertBody, lines("db_fm_payments_75174_insert_body") + lines("db_fm_payments_75191_insert"))
        .TriggerLines(tpDeleteBody, lines("db_fm_payments_75174_delete_body") +
                                        lines("db_fm_payments_75120_stock_return") +
                                        lines("db_fm_payments_75120_retail_cancel") + lines("db_fm_payments_75191_delete"));
}

void SetVersion75304(TdmMedicine &dm) { SetVersion75284(dm); }

void SetVersion75305(TdmMedicine &) {}

void SetVersion75306(TdmMedicine &dm)
{
    RunThroughRIns(dm, QStringLiteral("alter procedure spCheckPatientMerge (@UPDATED_PATIENT_ID int, @DELETED_PATIENT_ID "
                                      "int, @Result int out, @ErrorMessage nvarchar(1000) out) AS BEGIN set @Result = 1 "
                                      "set @ErrorMessage = '' END"));
}

void SetVersion75307(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DS_RESTESTS").AddField("IS_CALC", st::Logical, "", "Значение рассчитано по формуле");
}

void SetVersion75308(TdmMedicine &dm)
{
    BuildFieldCustomFlags(*dm.StepCustom, 21, 4);
    TTableBuilder(dm)
        .AlterTable("PATIENTS")
        .SharedCustom(*dm.StepCustom)
        .AddField("WEB_PLANNING_LOCKED", st::Logical, "", "Запретить запись на прием через WEB")
        .EndSharedCustom();
}

// The receipt totals of every stock row: the accepted receipts (types 1
// and 12) of its warehouse, then the accepted moves (type 4) into it
// added.  The totals are emptied first, so that a run that stopped after
// adding the moves adds them once when it runs again.
void SetVersion75309(TdmMedicine &dm)
{
    const QString totals = QStringLiteral(
        "select %1 as DM_WAREHOUSES_ID, t.DM_LOTS_ID, sum(t.QUANTITY * t.MEASURE_FACTOR) as CNT, "
        "sum(isnull(t.TRANSFERS_SUM, 0)) as SUM_, sum(isnull(t.TRANSFERS_NDS, 0)) as NDS\r\n"
        "      from DM_TRANSFERS t join DM_DOC d on d.DM_DOC_ID = t.DM_DOC_ID\r\n"
        "      where isnull(d.ACCEPTED, 0) = 1 and d.DM_DOC_TYPE_ID in (%2)\r\n"
        "      group by %1, t.DM_LOTS_ID");
    RunThroughRIns(dm, QStringLiteral("update DM_WAREHOUSE set INCOME_CNT = null, INCOME_SUM = null, INCOME_NDS = null"));
    RunThroughRIns(dm, QStringLiteral("update w set INCOME_CNT = s.CNT, INCOME_SUM = s.SUM_, INCOME_NDS = s.NDS\r\n"
                                      "from DM_WAREHOUSE w\r\n"
                                      "join (%1) s\r\n"
                                      "  on w.DM_WAREHOUSES_ID = s.DM_WAREHOUSES_ID and w.DM_LOTS_ID = s.DM_LOTS_ID")
                           .arg(totals.arg(QStringLiteral("d.DM_WAREHOUSES_ID"), QStringLiteral("1, 12"))));
    RunThroughRIns(dm, QStringLiteral("update w set INCOME_CNT = isnull(w.INCOME_CNT, 0) + s.CNT, INCOME_SUM = "
                                      "isnull(w.INCOME_SUM, 0) + s.SUM_, INCOME_NDS = isnull(w.INCOME_NDS, 0) + s.NDS\r\n"
                                      "from DM_WAREHOUSE w\r\n"
                                      "join (%1) s\r\n"
                                      "  on w.DM_WAREHOUSES_ID = s.DM_WAREHOUSES_ID and w.DM_LOTS_ID = s.DM_LOTS_ID")
                           .arg(totals.arg(QStringLiteral("d.DM_SOURCE_WH_ID"), QStringLiteral("4"))));
    const TColumnType wide = st::Numeric(20, 10);
    TTableBuilder b(dm);
    b.AlterTable("DM_TRANSFERS")
        .AddField("SUM_BY_HAND", st::Bit, "", "Сумма введена вручную")
        .AddField("NDS_BY_HAND", st::Bit, "", "Сумма НДС введена вручную ")
        .AddField("TR_ROUND_DIFF_SUM", wide, "", "Поправка округления суммы")
        .AddField("TR_ROUND_DIFF_NDS", wide, "", "Поправка округления НДС");
    b.AlterTable("DM_DOC")
        .TriggerSql(tpUpdateHead, QStringLiteral("db_dm_doc_75309_update_head"))
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dm_doc_75309_update_body"));
}

// The stock steps are passed over by the databases that took them earlier.
#define STOCK_GUARD {72341, 72342, 72343, 72344, 72345}

const TStepEntry Entries[] = {
    {"SetVersion75263", &SetVersion75263, STOCK_GUARD}, {"SetVersion75264", &SetVersion75264, STOCK_GUARD},
    {"SetVersion75265", &SetVersion75265},              {"SetVersion75266", &SetVersion75266, {72352}},
    {"SetVersion75267", &SetVersion75267, {72333}},     {"SetVersion75268", &SetVersion75268, {72365}},
    {"SetVersion75269", &SetVersion75269, {72401}},     {"SetVersion75270", &SetVersion75270},
    {"SetVersion75271", &SetVersion75271, {72338}},     {"SetVersion75272", &SetVersion75272},
    {"SetVersion75273", &SetVersion75273, {72336}},     {"SetVersion75274", &SetVersion75274, STOCK_GUARD},
    {"SetVersion75275", &SetVersion75275, {71265}},     {"SetVersion75276", &SetVersion75276, STOCK_GUARD},
    {"SetVersion75277", &SetVersion75277, STOCK_GUARD}, {"SetVersion75278", &SetVersion75278, {72355}},
    {"SetVersion75279", &SetVersion75279, STOCK_GUARD}, {"SetVersion75280", &SetVersion75280, STOCK_GUARD},
    {"SetVersion75281", &SetVersion75281, {72337}},     {"SetVersion75282", &SetVersion75282, STOCK_GUARD},
    {"SetVersion75283", &SetVersion75283, STOCK_GUARD}, {"SetVersion75284", &SetVersion75284},
    {"SetVersion75285", &SetVersion75285, {72340}},     {"SetVersion75286", &SetVersion75286, STOCK_GUARD},
    {"SetVersion75287", &SetVersion75287, STOCK_GUARD}, {"SetVersion75288", &SetVersion75288, STOCK_GUARD},
    {"SetVersion75289", &SetVersion75289, {72346}},     {"SetVersion75290", &SetVersion75290, {72347}},
    {"SetVersion75291", &SetVersion75291, {72348}},     {"SetVersion75292", &SetVersion75292, {72356}},
    {"SetVersion75293", &SetVersion75293},              {"SetVersion75294", &SetVersion75294, {72349}},
    {"SetVersion75295", &SetVersion75295, {72350}},     {"SetVersion75296", &SetVersion75296},
    {"SetVersion75297", &SetVersion75297, {72380}},     {"SetVersion75298", &SetVersion75298, {72353}},
    {"SetVersion75299", &SetVersion75299, {72351}},     {"SetVersion75300", &SetVersion75300, {72388}},
    {"SetVersion75301", &SetVersion75301},              {"SetVersion75302", &SetVersion75302, {72354}},
    {"SetVersion75303", &SetVersion75303, {72368}},     {"SetVersion75304", &SetVersion75304},
    {"SetVersion75305", &SetVersion75305},              {"SetVersion75306", &SetVersion75306, {72388}},
    {"SetVersion75307", &SetVersion75307, {72366}},     {"SetVersion75308", &SetVersion75308, {72367}},
    {"SetVersion75309", &SetVersion75309},
};

#undef STOCK_GUARD

} // namespace steps_75263_cpp

extern const TStepTable Steps75263 = StepTable("steps_75263.cpp", steps_75263_cpp::Entries);
