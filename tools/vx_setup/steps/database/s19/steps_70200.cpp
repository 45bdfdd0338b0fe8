// The DATABASE steps from 70200 on: key columns of treatment plans renamed,
// plan attributes with their stages and phases, the diagnoses of a plan,
// drug prescription details, the organisation shares of service lines,
// RenderServ, the names of dynamic-structure parameters, quality control
// by accumulated and by daily means, conflict-free events of doctors, the
// state machine of referrals and their plan lines (the trigger bodies of
// DIR_ANSW, PATDIREC, MOTCONSU and FM_BILL), the procedure that cancels
// expired referrals, the resource tree, warehouse demand states with
// SetDemandStatus, pharmacological groups and the write-off of executed
// prescriptions against warehouse positions.
#include "tools/vx_setup/steps/engine/steps.h"

#include <QtCore/QThread>

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_70200_cpp {

// ------------------------------------------------------------ the steps

void SetVersion70200(TdmMedicine &dm)
{
    // The old name comes first and the new one second. Step 70210 puts its index on FM_SERV_ID, so
    // the column must carry the new name before that step runs.
    TTableBuilder(dm).AlterTable("CP_SERV").RenameField("SERV_ID", "FM_SERV_ID", st::Integer, "", "Услуга");
}

// A service line takes each share its programme gives, in resumable key
// ranges, the two shares kept apart by their suffixes.
void SetVersion70201(TdmMedicine &dm)
{
    // Both passes walk the same table, so only the last argument tells the progress of one share
    // from that of the other. A further pass over FM_BILLDET needs a suffix of its own.
    RunBatchedResource(dm, "FM_BILLDET", "db_fm_billdet_70201_org1", "ORG1");
    RunBatchedResource(dm, "FM_BILLDET", "db_fm_billdet_70201_org2", "ORG2");
}

// ---- drug prescriptions

void SetVersion70202(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // These two flags say what an intake method demands; the matching values, INTAKE_SPEED and
    // INTAKE_ZONE, are added to the prescription's drug rows just below.
    b.AlterTable("PR_INTAKE_METHODS")
        .AddField("NEED_SET_SPEED", st::Logical, "", "Требует указания скорости введения")
        .AddField("NEED_SET_ZONE", st::Logical, "", "Требует указания места введения");
    // A Link takes the referenced key as its last argument when the local column has another name.
    // INTAKE_SPEED_MEASURE_ID therefore names DM_MEASURE_ID, while the row's own DM_MEASURE_ID can
    // leave it out. Both links restrict, so a unit cannot be deleted while a prescription uses it.
    // PR_DRUGS_ID leaves this table and appears in PATDIREC_DRUGS_DET, where one prescription row
    // can have several drugs.
    b.AlterTable("PATDIREC_DRUGS")
        .AddField("IS_MIXT", st::Logical, "", "Пропись")
        .AddField("DRUG_DESCR", st::String(1024), "", "Название медикамента")
        .AddField("INTAKE_SPEED", st::Numeric(10, 4), "", "Скорость введения")
        .AddField("INTAKE_SPEED_MEASURE_ID", st::Integer, "", "Ед.изм.скорости введения")
        .Link("INTAKE_SPEED_MEASURE_ID", "DM_MEASURE", daRestrict, "", "Ед.изм.скорости введения",
              QStringLiteral("DM_MEASURE_ID"))
        .AddField("INTAKE_ZONE", st::String(255), "", "Место введения")
        .AddField("DM_MEASURE_ID", st::Integer, "", "Ед.изм")
        .Link("DM_MEASURE_ID", "DM_MEASURE", daRestrict, "", "Ед.изм.")
        .DropField("DM_PACK_MEAS_ID")
        .DropField("PR_DRUGS_ID")
        .DropField("PRESCRIPTION_TEXT")
        .Idx("idxPATDIREC_ID", "PATDIREC_ID");
    // Numeric(10, 6) keeps six of its ten digits after the point, so the largest dose is
    // 9999.999999. DOSE in PATDIREC_DRUGS_DET has the same type, which lets the accepted amount be
    // compared with the prescribed one without rounding.
    b.AlterTable("DIR_ANSW").AddField("DRUG_ACCEPT_DOSE", st::Numeric(10, 6), "", "Введенное кол-во");
    // The detail rows belong to their PATDIREC_DRUGS row and are deleted with it. The drug and the
    // unit are shared reference data, so their links restrict instead.
    b.CreateTable("PATDIREC_DRUGS_DET", "Медикаменты назначения")
        .AddField("PATDIREC_DRUGS_DET_ID", st::Autoinc, "R")
        .Pk("PATDIREC_DRUGS_DET_ID")
        .AddField("PATDIREC_DRUGS_ID", st::Integer, "", "Назначение")
        .Link("PATDIREC_DRUGS_ID", "PATDIREC_DRUGS", daCascade, "", "Назначение")
        .AddField("PR_DRUGS_ID", st::Integer, "", "Медикамент")
        .Link("PR_DRUGS_ID", "PR_DRUGS", daRestrict, "", "Медикамент")
        .AddField("DM_MEASURE_ID", st::Integer, "", "Ед.изм")
        .Link("DM_MEASURE_ID", "DM_MEASURE", daRestrict, "", "Ед.изм.")
        .AddField("DOSE", st::Numeric(10, 6), "", "Кол-во")
        .Idx("idxPATDIREC_DRUGS_ID", "PATDIREC_DRUGS_ID")
        .Idx("idxPR_DRUGS_ID", "PR_DRUGS_ID");
    // LookupLines pairs codes and captions by position: in "0,1,2,3" the third code, 2, gets the
    // third caption, "Выполненное". Both lists must keep the same length and order, or stored
    // states would show under the wrong caption.
    b.AlterTable("PATDIREC").AlterField(
        "DIR_STATE", st::Integer, "", "Статус",
        LookupLines("0,1,2,3", "\"Предварительное\",\"Подтвержденное\",\"Выполненное\",\"Отмененное\""));
}

// The codes of a plan line are not those of its referral. Done is 1 here but 2 in DIR_STATE, and
// cancelled is 2 here but 3 there, so a state must not be copied from one column to the other
// without translation.
void SetVersion70203(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DIR_ANSW").AlterField("ANSW_STATE", st::Integer, "", "Статус",
                                                        LookupLines("0,1,2", "\"Активно\",\"Выполнено\",\"Отменено\""));
}

// ---- finance

void SetVersion70204(TdmMedicine &dm)
{
    // Invoices and account transactions get the same nullable department column and the same
    // restricting link. The loop keeps the two declarations identical; a department that either
    // table refers to cannot be deleted.
    TTableBuilder b(dm);
    for (const char *table : {"FM_INVOICE", "FM_ACCOUNT_TRAN"})
        b.AlterTable(QLatin1String(table))
            .AddField("FM_DEP_ID", st::Integer, "", "Отделение")
            .Link("FM_DEP_ID", "FM_DEP", daRestrict, "", "Отделение");
}

void SetVersion70205(TdmMedicine &dm)
{
    // The receipt number is text of up to 20 characters, so leading zeros survive. USE_COUNTER
    // belongs to the pay mode and says whether that number is filled from a counter.
    TTableBuilder(dm)
        .AlterTable("FM_PAYMODE")
        .AddField("ECR_NUM", st::Integer, "", "Номер кассового аппарата")
        .AddField("CHECK_NUM", st::String(20), "", "Номер чека")
        .AddField("USE_COUNTER", st::Logical, "", "Номер чека заполнять счетчиком");
}

// ---- treatment plans

void SetVersion70206(TdmMedicine &dm)
{
    // The column is nullable, so a referral can exist without a treatment plan. Once it names a
    // plan item, the restricting link keeps that item from being deleted. The index on this column
    // follows in step 70210.
    TTableBuilder(dm)
        .AlterTable("PATDIREC")
        .AddField("CP_ITEM_ID", st::Integer, "", "Мероприятие плана лечения")
        .Link("CP_ITEM_ID", "CP_ITEM", daRestrict, "", "Мероприятие плана лечения");
}

// Nothing in the database changes here: the parameter is unnamed and the body waits one
// millisecond. The step still has its entry in Entries, so the numbers run without a gap from
// 70206 to 70208.
void SetVersion70207(TdmMedicine &) { QThread::msleep(1); }

// "dtBoolean 1" as the declaration gives it.
void SetVersion70208(TdmMedicine &dm)
{
    // The type is spelled out as a Boolean of length 1, where the other Booleans of these steps go
    // through st::Logical.
    TTableBuilder(dm).AlterTable("CP_ITEM").AddField("MANUAL_COST", TColumnType{dtBoolean, 1}, "",
                                                     "Стоимость задана пользователем");
}

// Only a patient part with a price makes a line unrendered.  The text runs
// through RIns, outside a transaction of its own.
void SetVersion70209(TdmMedicine &dm) { RunThroughRIns(dm, ResourceProcedureText("db_renderserv_70209")); }

void SetVersion70210(TdmMedicine &dm)
{
    // Two of these indexes rest on earlier steps: FM_SERV_ID has its name from 70200, and PATDIREC
    // gets CP_ITEM_ID in 70206. Each covers a single column and none is unique, so many rows may
    // share a value.
    TTableBuilder b(dm);
    b.AlterTable("CP_PLAN").Idx("idxMOTCONSU_EV_ID", "MOTCONSU_EV_ID");
    b.AlterTable("CP_ITEM").Idx("idxSTANDARTED_CP_ITEM_ID", "STANDARTED_CP_ITEM_ID");
    b.AlterTable("CP_SERV").Idx("idxFM_SERV_ID", "FM_SERV_ID");
    b.AlterTable("PATDIREC").Idx("idxCP_ITEM_ID", "CP_ITEM_ID");
}

// ---- dynamic-structure parameters

// The guard of the two steps below: six numbers, more than a step entry
// holds.
bool heldByParameterNames(TdmMedicine &dm) { return dm.CacheHolds({65199, 65200, 67136, 67137, 67548, 67549}); }

// The column for the names is added here and filled by step 70212, so the two steps have to be
// skipped or run together. That is why both ask heldByParameterNames and neither has a list of
// numbers in Entries.
void SetVersion70211(TdmMedicine &dm)
{
    // Returning before the builder exists leaves DS_PARAMS entirely untouched when the cache holds
    // the names, including the two links.
    if (heldByParameterNames(dm))
        return;
    // Only the links to MEDIVALS go. The columns MEDIVALS_COL_ID and MEDIVALS_ROW_ID stay with
    // their values, and step 70212 still needs the row value to take a name from.
    TTableBuilder(dm)
        .AlterTable("DS_PARAMS")
        .AddField("LABEL", st::String(50), "", "Название")
        .DropLink("MEDIVALS_COL_ID", "MEDIVALS")
        .DropLink("MEDIVALS_ROW_ID", "MEDIVALS");
}

// Every parameter takes the name of its row value.
void SetVersion70212(TdmMedicine &dm)
{
    // The guard is asked again instead of being remembered from 70211, because the steps are
    // separate functions that share no state. Its numbers must stay the same for both, or the
    // names could be written without the column for them.
    if (!heldByParameterNames(dm))
        RunThroughRIns(dm, ResourceText(QStringLiteral("db_ds_params_70212_label")));
}

// A programme without a limit type limits by services.
void SetVersion70213(TdmMedicine &dm) { RunBatchedResource(dm, "FM_CLINK", "db_fm_clink_70213_limit_type"); }

void SetVersion70214(TdmMedicine &dm)
{
    // The stage and phase columns start as plain integers, because PLAN_STAGE and PLAN_PHASE do
    // not exist until step 70215, which then adds the links and the indexes. The age category
    // pairs by position: 0 is everyone, 1 adults and 2 children.
    TTableBuilder(dm)
        .AlterTable("CP_PLAN")
        .RenameField("CLINK_ID", "FM_CLINK_ID", st::Integer, "", "Медпрограмма")
        .RenameField("FM_PRICE_TYPE_ID", "FM_PRICETYPE_ID", st::Integer, "", "Тип цены")
        .AddField("ATTR_AGE_CATEGORY", st::Integer, "", "Возрастная категория",
                  LookupLines("0,1,2", "\"Все\",\"Взрослые\",\"Дети\""))
        .AddField("ATTR_NOZOLOGIC_FORM", st::String(500), "", "Нозологическая форма")
        .AddField("ATTR_PLAN_STAGE_ID", st::Integer, "", "Фаза заболевания")
        .AddField("ATTR_PLAN_PHASE_ID", st::Integer, "", "Стадия заболевания");
}

void SetVersion70215(TdmMedicine &dm)
{
    // The two reference tables are declared before CP_PLAN is altered, since a link needs its
    // target table to exist.
    TTableBuilder b(dm);
    b.CreateTable("PLAN_STAGE", "Стадии заболевания")
        .AddField("PLAN_STAGE_ID", st::Autoinc, "R")
        .Pk("PLAN_STAGE_ID")
        .AddField("LABEL", st::String(50), "", "Стадия заболевания");
    b.CreateTable("PLAN_PHASE", "Фазы заболевания")
        .AddField("PLAN_PHASE_ID", st::Autoinc, "R")
        .Pk("PLAN_PHASE_ID")
        .AddField("LABEL", st::String(50), "", "Фаза заболевания");
    // The plan's columns carry the prefix ATTR_, so each link has to name the key it points to.
    // Both restrict: a stage or phase that a plan uses cannot be deleted. A plan with neither is
    // allowed, since step 70214 added the columns without "R".
    b.AlterTable("CP_PLAN")
        .Link("ATTR_PLAN_STAGE_ID", "PLAN_STAGE", daRestrict, "", "Стадия заболевания", QStringLiteral("PLAN_STAGE_ID"))
        .Link("ATTR_PLAN_PHASE_ID", "PLAN_PHASE", daRestrict, "", "Фаза заболевания", QStringLiteral("PLAN_PHASE_ID"))
        .Idx("idxPLAN_STAGE", "ATTR_PLAN_STAGE_ID")
        .Idx("idxPLAN_PHASE", "ATTR_PLAN_PHASE_ID");
}

void SetVersion70216(TdmMedicine &dm)
{
    // One plan can have many diagnoses and one diagnosis many plans. Deleting a plan takes its
    // rows here along, while a diagnosis that a plan still names is kept by the restricting link.
    // Both indexes are plain ones, so the table itself does not refuse the same diagnosis twice
    // for a plan.
    TTableBuilder(dm)
        .CreateTable("CP_PLAN_CIM10", "Диагнозы плана лечения")
        .AddField("CP_PLAN_CIM10_ID", st::Autoinc, "R")
        .Pk("CP_PLAN_CIM10_ID")
        .AddField("CP_PLAN_ID", st::Integer, "", "План лечения")
        .Link("CP_PLAN_ID", "CP_PLAN", daCascade, "", "План лечения")
        .AddField("CIM10_ID", st::Integer, "", "Диагноз")
        .Link("CIM10_ID", "CIM10", daRestrict, "", "Диагноз")
        .Idx("idxCP_PLAN", "CP_PLAN_ID")
        .Idx("idxCIM10", "CIM10_ID");
}

// ---- laboratory quality control

void SetVersion70217(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // One row is a control period of a method: SDATE is required, while EDATE may stay empty. The
    // codes of STATE skip 2, and since captions pair by position, the third one, "Не норма",
    // belongs to 3 and "Нет измерений" to 4. This table comes first because the two below link to
    // it.
    b.CreateTable("LAB_QCAVG_METHODS", "Накопленное среднее для методик")
        .AddField("LAB_QCAVG_METHODS_ID", st::Autoinc, "R")
        .AddField("LAB_METHODBIO_ID", st::Integer, "R", "Биоматериалы для методик")
        .AddField("SDATE", st::DateTime, "R", "Начальная дата")
        .AddField("EDATE", st::DateTime, "", "Конечная дата")
        .AddField("CONTROLCARD_COUNT", st::Integer, "", "Количество измерений для генерального среднего")
        .AddField("GENERAL_MEAN", st::Numeric(16, 4), "", "Генеральное среднее")
        .AddField("GENERAL_SD", st::Numeric(16, 4), "", "Генеральное среднее квадратическое отклонение")
        .AddField("RES_COUNT", st::Integer, "", "Количество измерений")
        .AddField("TE", st::Numeric(6, 2), "", "Допустимая погрешность")
        .AddField("MEDECINS_ID", st::Integer, "R", "Пользователь, контролирующий методику")
        .AddField("STATE", st::Integer, "R", "Статус контроля",
                  LookupLines("0,1,3,4", "\"Неизвестно\",\"Норма\",\"Не норма\",\"Нет измерений\""))
        .Pk("LAB_QCAVG_METHODS_ID")
        .Link("LAB_METHODBIO_ID", "LAB_METHODBIO", daRestrict, "", "Биоматериалы для методик")
        .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", "Пользователь, контролирующий методику");
    // The computed means are deleted with their control period. There is no key from a mean to the
    // results behind it; this table and LAB_QCAVG_RESVALS both carry the period's key and a series
    // number, SER_NO.
    b.CreateTable("LAB_QCAVG_VALS", "Данные контроля по накопленному среднему")
        .AddField("LAB_QCAVG_VALS_ID", st::Autoinc, "R")
        .AddField("LAB_QCAVG_METHODS_ID", st::Integer, "R", "Накопленное среднее для методик")
        .AddField("START_DATE", st::DateTime, "", "Начальная дата")
        .AddField("END_DATE", st::DateTime, "", "Конечная дата")
        .AddField("VAL", st::Numeric(14, 4), "", "Накопленное среднее")
        .AddField("SER_NO", st::Integer, "", "Номер серии")
        .AddField("STATE", st::Integer, "", "Статус", LookupLines("0,1", "\"Норма\",\"Не норма\""))
        .Pk("LAB_QCAVG_VALS_ID")
        .Link("LAB_QCAVG_METHODS_ID", "LAB_QCAVG_METHODS", daCascade, "", "Накопленное среднее для методик");
    // A group row disappears with its measurement, but the period link restricts, so a period
    // cannot be deleted while group rows still name it, even though its means would cascade. The
    // period key is nullable here. An excluded value is marked in DELETED and its row kept.
    b.CreateTable("LAB_QCAVG_RESVALS", "Группы результатов накопленных средних")
        .AddField("LAB_QCAVG_RESVALS_ID", st::Autoinc, "R")
        .AddField("DS_RESTESTS_ID", st::Integer, "R", "Результат измерения")
        .AddField("LAB_QCAVG_METHODS_ID", st::Integer, "", "Накопленное среднее для методик")
        .AddField("SER_NO", st::Integer, "", "Порядковый номер серии")
        .AddField("DELETED", st::Logical, "", "Признак исключенного значения")
        .Pk("LAB_QCAVG_RESVALS_ID")
        .Link("DS_RESTESTS_ID", "DS_RESTESTS", daCascade, "", "Результат измерения")
        .Link("LAB_QCAVG_METHODS_ID", "LAB_QCAVG_METHODS", daRestrict, "", "Накопленное среднее для методик");
}

void SetVersion70218(TdmMedicine &dm)
{
    // Each row joins an event type to a user, and deleting either side removes the row. PL_LEG_ID
    // is required, while MEDECINS_ID is not marked "R" and may be empty.
    TTableBuilder(dm)
        .CreateTable("MED_PLLEG", "Бесконфликтные события врача")
        .AddField("MED_PLLEG_ID", st::Autoinc, "R")
        .Pk("MED_PLLEG_ID")
        .AddField("PL_LEG_ID", st::Integer, "R")
        .Link("PL_LEG_ID", "PL_LEG", daCascade, "", "Тип события")
        .AddField("MEDECINS_ID", st::Integer)
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Пользователь");
}

void SetVersion70219(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PATDIREC_DRUGS").AddField("ON_DEMAND", st::Logical, "", "По требованию");
}

void SetVersion70220(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("CP_PLAN").AddField("NO_AUTOBILL", st::Logical, "", "Не создавать талоны");
}

void SetVersion70221(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The state codes are close to those of LAB_QCAVG_METHODS but not the same: here 2 is a
    // warning rule and 3 a rejected series, while there 2 is absent and 3 means out of norm.
    // RESCOUNT counts measurements for one mean, and CONTROLCARD_COUNT counts means for the
    // control card.
    b.CreateTable("LAB_QCDAILY_METHODS", "Ежедневные средние для методик")
        .AddField("LAB_QCDAILY_METHODS_ID", st::Autoinc, "R")
        .AddField("LAB_METHODBIO_ID", st::Integer, "R", "Биоматериалы для методик")
        .AddField("SDATE", st::DateTime, "R", "Дата начала")
        .AddField("EDATE", st::DateTime, "", "Дата окончания")
        .AddField("MEDECINS_ID", st::Integer, "R", "Пользователь, контролирующий методику")
        .AddField("STATE", st::Integer, "R", "Статус контроля",
                  LookupLines("0,1,2,3,4", "\"Неизвестно\",\"Норма\",\"Предупреждающее правило\",\"Отброшенная "
                                           "серия\",\"Нет измерений\""))
        .AddField("RESCOUNT", st::Integer, "", "Количество измерений для рассчета среднего")
        .AddField("CONTROLCARD_COUNT", st::Integer, "", "Количество средних для контрольной карты")
        .Pk("LAB_QCDAILY_METHODS_ID")
        .Link("LAB_METHODBIO_ID", "LAB_METHODBIO", daRestrict, "", "Биоматериалы для методик")
        .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", "Пользователь, контролирующий методику");
    // The unique index allows one mean per method row and RES_DATE. RES_DATE is a DateTime, so the
    // whole value counts: two different times on one day are two keys, and the same value twice is
    // refused. The method link restricts, so unlike the accumulated means these rows are not
    // deleted with their parent. STATE 2 marks a mean with too few measurements.
    b.CreateTable("LAB_QCDAILY_VALS", "Данные контроля по ежедневным средним")
        .AddField("LAB_QCDAILY_VALS_ID", st::Autoinc, "R")
        .AddField("LAB_QCDAILY_METHODS_ID", st::Integer, "R", "Ежедневные средние для методик")
        .AddField("RES_DATE", st::DateTime, "R", "Дата")
        .AddField("VAL", st::Numeric(14, 4), "", "Ежедневное среднее")
        .AddField("VAL_COUNT", st::Integer, "", "Количество измерений")
        .AddField("SER_NO", st::Integer, "", "Номер серии")
        .AddField("CONTROL_RULE", st::String(7), "", "Контрольное правило")
        .AddField("STATE", st::Integer, "", "Статус среднего",
                  LookupLines("0,1,2", "\"Норма\",\"Не норма\",\"Недостаточно измерений\""))
        .AddField("DELETED", st::Logical, "", "Признак удаления")
        .AddField("SHORT_COMMENT", st::String(255), "", "Комментарий")
        .Pk("LAB_QCDAILY_VALS_ID")
        .Idx("idxMethodsDate", "LAB_QCDAILY_METHODS_ID,RES_DATE", "U")
        .Link("LAB_QCDAILY_METHODS_ID", "LAB_QCDAILY_METHODS", daRestrict, "", "Ежедневные средние для методик");
    // Each result row names its daily mean directly and is deleted with it. The link to the
    // measurement restricts, so a result used in a daily mean cannot be deleted first; in
    // LAB_QCAVG_RESVALS the same link cascades.
    b.CreateTable("LAB_QCDAILY_RESVALS", "Группа результатов ежедневного среднего")
        .AddField("LAB_QCDAILY_RESVALS_ID", st::Autoinc, "R")
        .AddField("LAB_QCDAILY_VALS_ID", st::Integer, "R", "Данные контроля по ежедневным средним")
        .AddField("DS_RESTESTS_ID", st::Integer, "R", "Результат измерения")
        .Pk("LAB_QCDAILY_RESVALS_ID")
        .Link("DS_RESTESTS_ID", "DS_RESTESTS", daRestrict, "", "Результат измерения")
        .Link("LAB_QCDAILY_VALS_ID", "LAB_QCDAILY_VALS", daCascade, "", "Данные контроля по ежедневным средним");
}

void SetVersion70222(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_GRID_REPORT").AddField("COLUMN_ORDER", st::Integer, "", "Порядок столбцов");
}

void SetVersion70223(TdmMedicine &dm)
{
    // The note keeps its contents under a name no longer tied to cancelling. SQL that runs after
    // this step has to address the column as NOTE.
    TTableBuilder(dm).AlterTable("DIR_ANSW").RenameField("CANCELED_NOTE", "NOTE", st::Memo, "", "Примечание");
}

void SetVersion70224(TdmMedicine &dm)
{
    // Uniqueness holds over the four columns together. Two drugs with the same name and units are
    // accepted when PACKING is 10 in one and 20 in the other, and refused when all four values
    // agree. Rows already stored must satisfy this too, since a unique index cannot be built over
    // duplicates.
    TTableBuilder(dm).AlterTable("PR_DRUGS").Idx("idxNameMeasPacking", "FULL_NAME,DM_MEASURE_ID,DM_PACK_MEAS_ID,PACKING",
                                                 "U");
}

void SetVersion70225(TdmMedicine &dm)
{
    // Each row joins a prescription sheet configuration to a user profile. Both links cascade, so
    // removing the configuration or the profile also removes the access row.
    TTableBuilder(dm)
        .CreateTable("PR_CONFIG_MODELS", "Доступ на просмотр листов назначений")
        .AddField("PR_CONFIG_MODELS_ID", st::Autoinc, "R")
        .Pk("PR_CONFIG_MODELS_ID")
        .AddField("PR_CONFIG_ID", st::Integer, "R")
        .Link("PR_CONFIG_ID", "PR_CONFIG", daCascade, "", "Конфигурация")
        .AddField("MODELS_ID", st::Integer)
        .Link("MODELS_ID", "MODELS", daCascade, "", "Профиль пользователя");
}

void SetVersion70226(TdmMedicine &dm)
{
    // NoBooleanFill comes before the field it applies to: the flag is added without a value being
    // written into the existing programmes. Steps 70237 and 70245 add their Booleans in the same
    // way.
    TTableBuilder(dm).AlterTable("FM_CLINK").NoBooleanFill().AddField(
        "LIMIT_TO_PAT_AUTO", st::Logical, "", "Переносить превышение по ограничениям на пациента");
}

// ---- the state machine of referrals and their plan lines

// The trigger bodies of the referrals, their plan lines, the records and
// the bills, each part's stored lines replaced by its text (which starts
// with an empty line); the heads stay as they are.
void SetVersion70227(TdmMedicine &dm)
{
    // The four tables change in one step because their triggers work on the same states. The set
    // of bodies differs by table: PATDIREC gets no insert body and MOTCONSU no delete body, so
    // whatever those triggers hold stays as it is. Rows written earlier have not passed through
    // the new bodies, which is why step 70228 computes the states again.
    TTableBuilder b(dm);
    b.AlterTable("PATDIREC")
        .AddField("QUANTITY_CANCEL", st::Integer, "", "Количество отмененных сеансов")
        .TriggerSql(tpUpdateBody, "db_patdirec_70227_update_body")
        .TriggerSql(tpDeleteBody, "db_patdirec_70227_delete_body");
    b.AlterTable("DIR_ANSW")
        .TriggerSql(tpInsertBody, "db_dir_answ_70227_insert_body")
        .TriggerSql(tpUpdateBody, "db_dir_answ_70227_update_body")
        .TriggerSql(tpDeleteBody, "db_dir_answ_70227_delete_body");
    b.AlterTable("MOTCONSU")
        .TriggerSql(tpInsertBody, "db_motconsu_70227_insert_body")
        .TriggerSql(tpUpdateBody, "db_motconsu_70227_update_body");
    b.AlterTable("FM_BILL")
        .TriggerSql(tpInsertBody, "db_fm_bill_70227_insert_body")
        .TriggerSql(tpUpdateBody, "db_fm_bill_70227_update_body")
        .TriggerSql(tpDeleteBody, "db_fm_bill_70227_delete_body");
}

// Referrals without an examination type go with their plan lines (the
// lines first); then the plan lines' and the referrals' states are
// computed again from their answers and quantities.  Each in resumable key
// ranges under a suffix of its own.
void SetVersion70228(TdmMedicine &dm)
{
    // A plan line belongs to a referral, so it goes while its referral still exists. Deleting
    // before the two state passes also spares them the rows that are about to disappear.
    RunBatchedResource(dm, "DIR_ANSW", "db_dir_answ_70228_delete", "DeleteDirAnswEventLinks");
    RunBatchedResource(dm, "PATDIREC", "db_patdirec_70228_delete", "DeletePatdirecEventLinks");
    // The plan lines come first because a referral's state is derived from its answers. In the
    // reverse order DIR_STATE would be computed from answer states that the next pass then
    // changes.
    RunBatchedResource(dm, "DIR_ANSW", "db_dir_answ_70228_answ_state", "UpdateAnswState");
    RunBatchedResource(dm, "PATDIREC", "db_patdirec_70228_dir_state", "UpdateDirState");
}

// ---- template prescriptions

void SetVersion70229(TdmMedicine &dm)
{
    // Only the code and the name are required; group, owner, department and speciality may each
    // stay empty. The owner's column is not named like the key of MEDECINS, so its link spells the
    // key out. All four links restrict, so a scheme has to be changed or removed before anything
    // it refers to can be deleted.
    TTableBuilder(dm)
        .CreateTable("PR_TEMPLATE_SCHEMES", "Типовые назначения")
        .AddField("PR_TEMPLATE_SCHEMES_ID", st::Autoinc, "R")
        .Pk("PR_TEMPLATE_SCHEMES_ID")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("FULL_NAME", st::String(250), "R", "Название")
        .AddField("PL_EX_GR_ID", st::Integer, "", "Группа назначений")
        .Link("PL_EX_GR_ID", "PL_EX_GR", daRestrict, "", "Группа назначений")
        .AddField("OWNER_MEDECINS_ID", st::Integer, "", "Владелец схемы")
        .Link("OWNER_MEDECINS_ID", "MEDECINS", daRestrict, "", "Владелец схемы", QStringLiteral("MEDECINS_ID"))
        .AddField("FM_DEP_ID", st::Integer, "", "Отделение")
        .Link("FM_DEP_ID", "FM_DEP", daRestrict, "", "Отделение")
        .AddField("SPECIALISATION_ID", st::Integer, "", "Специальность")
        .Link("SPECIALISATION_ID", "SPECIALISATION", daRestrict, "", "Специальность")
        .AddField("PERSONAL_SCHEME", st::Logical, "", "Персональная схема");
}

void SetVersion70230(TdmMedicine &dm)
{
    // This needs the table from step 70229. The restricting link keeps a template from being
    // deleted once a referral was made from it; a referral without a template leaves the column
    // empty.
    TTableBuilder(dm)
        .AlterTable("PATDIREC")
        .AddField("PR_TEMPLATE_SCHEMES_ID", st::Integer, "", "Типовое назначение")
        .Link("PR_TEMPLATE_SCHEMES_ID", "PR_TEMPLATE_SCHEMES", daRestrict, "", "Типовое назначение");
}

void SetVersion70231(TdmMedicine &dm)
{
    // Only the spelling of the name changes, with the type given again as an integer. SQL that
    // runs after this step must read ACTIVE_PERIOD.
    TTableBuilder(dm).AlterTable("PL_EXAM").RenameField("ACTIVE_PREIOD", "ACTIVE_PERIOD", st::Integer, "",
                                                        "Срок действия направления");
}

// Confirmed referrals past their examination's validity are cancelled with
// their active plan lines.  Dropped, created and granted in one
// transaction: the clients and the nightly job run it with their own
// logins.
void SetVersion70232(TdmMedicine &dm)
{
    // RunThroughRIns opens no transaction of its own, so the three statements stay inside this
    // one. If creating or granting fails, the drop is rolled back as well and the former procedure
    // remains usable.
    dm.StepAccess()->InTransaction([&] {
        RunThroughRIns(dm, DropProcedureText(QStringLiteral("sp_CancelExceedPatdir")));
        RunThroughRIns(dm, ResourceProcedureText("db_sp_cancelexceedpatdir_70232"));
        // Dropping a procedure also drops the rights given on it, so the grant has to be repeated
        // after every new creation.
        RunThroughRIns(dm, QStringLiteral("grant all on sp_CancelExceedPatdir to public "));
    });
}

// ---- the resource tree

void SetVersion70233(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The tree is kept in one table: RS_PARENT_ID points back to RS_RESOURCES_ID, and a resource
    // with an empty parent is a root. No delete action is declared for that link, so removing a
    // parent does not cascade to its children. The indexes serve lookups of a code under a parent,
    // a code within a type, and the children of one type; none makes a code unique.
    b.CreateTable("RS_RESOURCES", "Ресурсы")
        .AddField("RS_RESOURCES_ID", st::Autoinc, "R")
        .AddField("RS_PARENT_ID", st::Integer, "", "Родитель")
        .AddField("TYPE_ID", st::Integer, "", "Тип ресурса")
        .AddField("SUBTYPE_ID", st::Integer, "", "Доп.тип ресурса")
        .AddField("CODE", st::String(60), "", "Код ресурса")
        .AddField("LABEL", st::String(100), "", "Название ресурса")
        .Pk("RS_RESOURCES_ID")
        .Idx("idxParentCode", "RS_PARENT_ID,CODE")
        .Idx("idxTypeCode", "TYPE_ID,CODE")
        .Idx("idxParentType", "RS_PARENT_ID,TYPE_ID")
        .Link("RS_PARENT_ID", "RS_RESOURCES", daNone, "", "Родительский ресурс", QStringLiteral("RS_RESOURCES_ID"));
    // The key covers all three columns, so two resources may be related once per kind of relation:
    // (5, 9, 1) and (5, 9, 2) can both exist, a second (5, 9, 1) cannot. The key starts with
    // RS_RESOURCES_ID and does not help a search from the contained side, which is what idxContain
    // is for.
    b.CreateTable("RS_CONTAINS", "Взаимосвязи ресурсов")
        .AddField("RS_RESOURCES_ID", st::Integer, "R", "Ресурс")
        .AddField("CONTAIN_ID", st::Integer, "R", "Связанный ресурс")
        .AddField("WHERE_ID", st::Integer, "R", "Тип связи")
        .Pk("RS_RESOURCES_ID,CONTAIN_ID,WHERE_ID")
        .Idx("idxContain", "CONTAIN_ID")
        .Link("RS_RESOURCES_ID", "RS_RESOURCES", daNone)
        .Link("CONTAIN_ID", "RS_RESOURCES", daNone, "", "", QStringLiteral("RS_RESOURCES_ID"));
    // RS_RESOURCES_ID is both the primary key and a link, so a resource has at most one row of
    // element properties. TABLE_ID and FIELD_ID point into RS_RESOURCES as well: tables and fields
    // are themselves resources, and their links must name the key because the columns are called
    // differently.
    b.CreateTable("RS_ELEMENTS", "Свойства элементов")
        .AddField("RS_RESOURCES_ID", st::Autoinc, "R", "Ресурс")
        .AddField("CONTROL_TYPE", st::String(30), "", "Тип элемента")
        .AddField("CONTROL_CLASS", st::String(40), "", "Класс элемента")
        .AddField("TABLE_ID", st::Integer, "", "Таблица")
        .AddField("FIELD_ID", st::Integer, "", "Поле")
        .Pk("RS_RESOURCES_ID")
        .Link("RS_RESOURCES_ID", "RS_RESOURCES", daNone, "", "Ресурс")
        .Link("TABLE_ID", "RS_RESOURCES", daNone, "", "Таблица", QStringLiteral("RS_RESOURCES_ID"))
        .Link("FIELD_ID", "RS_RESOURCES", daNone, "", "Поле", QStringLiteral("RS_RESOURCES_ID"));
}

// The plan lines registered for bar codes, when the code is missing.
void SetVersion70234(TdmMedicine &dm)
{
    RegisterBarCodeTable(dm, QStringLiteral("D_ANS"), QStringLiteral("DIR_ANSW"), QStringLiteral("Выполнение назначений"));
}

void SetVersion70235(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The shared settings are built before SharedCustom receives them. They apply to the one field
    // declared up to EndSharedCustom; the link after it is outside their reach.
    BuildFieldCustomFlags(*dm.StepCustom, 25, 7);
    b.AlterTable("DATA_TRANSFERS")
        .SharedCustom(*dm.StepCustom)
        .AddField("HO_ROOM_ID", st::Integer, "", "Палата")
        .EndSharedCustom()
        .Link("HO_ROOM_ID", "HO_ROOM", daSetNull, "", "Палата", QStringLiteral("HO_ROOM_ID"));
}

// Demands without a state are new, in resumable key ranges, the two states
// kept apart by their suffixes.
void SetVersion70236(TdmMedicine &dm)
{
    // The last arguments "0" and "1" are the suffixes that separate the progress of the two passes
    // over DM_DEMANDS, not state values to be written.
    RunBatchedResource(dm, "DM_DEMANDS", "db_dm_demands_70236_demand_state", "0");
    RunBatchedResource(dm, "DM_DEMANDS", "db_dm_demands_70236_order_state", "1");
}

void SetVersion70237(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_CONTR").NoBooleanFill().AddField(
        "LIMIT_TO_PAT_CASH", st::Logical, "", "Проводить превышение без привязки к договору");
}

void SetVersion70238(TdmMedicine &dm)
{
    // Numeric(20, 6) leaves 14 digits before the point and six after it, so a fractional limit
    // such as 2.5 is stored exactly.
    TTableBuilder(dm).AlterTable("FM_SERV").AlterField("MAXCNT", st::Numeric(20, 6), "", "Ограничение по количеству");
}

// Users with a login and no home database get the local one.
void SetVersion70239(TdmMedicine &dm)
{
    // The update runs as one statement in one transaction, not in key ranges, so after a failure
    // no user is left changed and the step can start from the beginning.
    dm.ExecTableSQLInTransaction(QStringLiteral("MEDECINS"),
                                 ResourceText(QStringLiteral("db_medecins_70239_home_database")));
}

void SetVersion70240(TdmMedicine &dm)
{
    // The department is stored as a plain nullable integer. No link is declared, so the database
    // does not check the value against a department and does not hold back the deletion of one.
    TTableBuilder(dm).AlterTable("PATDIREC").AddField("MEDECINS_BIO_DEP_ID", st::Integer, "",
                                                      "Отделение врача, сделавшего забор биоматериала");
}

// ---- pharmacological groups

void SetVersion70241(TdmMedicine &dm)
{
    // The tables are created in the order of their links: the pharmacological group first, then
    // the ATX group that refers to it, then the names that refer to both.
    TTableBuilder b(dm);
    b.CreateTable("CP_PHARMGROUP", "Фармакотерапевтические группы")
        .AddField("CP_PHARMGROUP_ID", st::Autoinc, "R")
        .Pk("CP_PHARMGROUP_ID")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("NAME", st::String(255), "R", "Наименование");
    // An ATX group must belong to a pharmacological group, since the column is marked "R". A group
    // therefore has to be entered before its ATX groups and cannot be deleted while one remains.
    b.CreateTable("CP_ATXGROUP", "АТХ группы")
        .AddField("CP_ATXGROUP_ID", st::Autoinc, "R")
        .Pk("CP_ATXGROUP_ID")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("NAME", st::String(255), "R", "Наименование")
        .AddField("CP_PHARMGROUP_ID", st::Integer, "R", "Фармакотерапевтическая группа")
        .Link("CP_PHARMGROUP_ID", "CP_PHARMGROUP", daRestrict, "", "Фармакотерапевтическая группа",
              QStringLiteral("CP_PHARMGROUP_ID"));
    // Both groups are optional here, so a name can be entered before it is classified. The two
    // columns are independent: the table does not check that the ATX group chosen belongs to the
    // pharmacological group chosen.
    b.CreateTable("CP_MNN", "МНН (Международные Непатентованные Наименования)")
        .AddField("CP_MNN_ID", st::Autoinc, "R")
        .Pk("CP_MNN_ID")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("NAME", st::String(255), "R", "Наименование")
        .AddField("CP_PHARMGROUP_ID", st::Integer, "", "Фармакотерапевтическая группа")
        .Link("CP_PHARMGROUP_ID", "CP_PHARMGROUP", daRestrict, "", "Фармакотерапевтическая группа",
              QStringLiteral("CP_PHARMGROUP_ID"))
        .AddField("CP_ATXGROUP_ID", st::Integer, "", "АТХ группа")
        .Link("CP_ATXGROUP_ID", "CP_ATXGROUP", daRestrict, "", "АТХ группа", QStringLiteral("CP_ATXGROUP_ID"));
}

void SetVersion70242(TdmMedicine &dm)
{
    // The patient is marked "R", so a record has to have one, while the doctor and the event may
    // be empty. For MEDECINS_ID the last argument passes settings instead of lookup lines: the
    // field is a system one, hidden and not to be modified.
    TTableBuilder(dm)
        .AlterTable("MOTCONSU", "История заболевания")
        .AlterField("PATIENTS_ID", st::Integer, "R", "Пациент")
        .AlterField("MEDECINS_ID", st::Integer, "", "Врач",
                    {QStringLiteral("System=T"), QStringLiteral("CanModify=F"), QStringLiteral("IsVisible=F"),
                     QStringLiteral("MdGloss=F")})
        .AlterField("MOTCONSU_EV_ID", st::Integer, "", "Событие, к которому относится запись в истории болезни");
}

// A demand's state from its demanded and its accepted moved quantities,
// altered on SQL Server only; the metadata cache is forgotten in every
// case.
void SetVersion70243(TdmMedicine &dm)
{
    RunMssqlProcedureResource(dm, "db_setdemandstatus_70243");
}

// ---- write-off of executed prescriptions

void SetVersion70244(TdmMedicine &dm)
{
    // This gives a plan line a single warehouse position. Steps 70247 and 70248 take it away again
    // in favour of a table of links, and they rely on the column, the index and the link having
    // exactly these names.
    TTableBuilder(dm)
        .AlterTable("DIR_ANSW")
        .AddField("DM_TRANSFERS_ID", st::Integer, "", "Позиция ПРН")
        .Idx("idxDM_TRANSFERS_ID", "DM_TRANSFERS_ID")
        .Link("DM_TRANSFERS_ID", "DM_TRANSFERS", daNone, "", "Позиция ПРН", QStringLiteral("DM_TRANSFERS_ID"));
}

void SetVersion70245(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_SUBJ").NoBooleanFill().AddField("NOCHECK_CONFL", st::Logical, "",
                                                                     "Не учитывать конфликты");
}

void SetVersion70246(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // A drug has at most one pharmacological and one ATX group, so these are columns of PR_DRUGS
    // itself. They point to tables from step 70241, which has to run before.
    b.AlterTable("PR_DRUGS")
        .AddField("CP_PHARMGROUP_ID", st::Integer, "", "Фармакотерапевтическая группа")
        .Link("CP_PHARMGROUP_ID", "CP_PHARMGROUP", daRestrict, "", "Фармакотерапевтическая группа")
        .AddField("CP_ATXGROUP_ID", st::Integer, "", "АТХ группа")
        .Link("CP_ATXGROUP_ID", "CP_ATXGROUP", daRestrict, "", "АТХ группа");
    // A drug can have several international names, hence a table of its own. Its rows are deleted
    // with the drug, while a name still used by a drug is kept by the restricting link.
    b.CreateTable("PR_DRUG_MNNS", "МНН для медикамента")
        .AddField("PR_DRUG_MNNS_ID", st::Autoinc, "R")
        .Pk("PR_DRUG_MNNS_ID")
        .AddField("PR_DRUGS_ID", st::Integer, "R", "Медикамент")
        .Link("PR_DRUGS_ID", "PR_DRUGS", daCascade, "", "Медикамент")
        .AddField("CP_MNN_ID", st::Integer, "R", "МНН")
        .Link("CP_MNN_ID", "CP_MNN", daRestrict, "", "МНН");
}

void SetVersion70247(TdmMedicine &dm)
{
    // The link and the index go one step before the column, because SQL Server refuses to drop a
    // column that a constraint or an index still uses.
    TTableBuilder(dm)
        .AlterTable("DIR_ANSW")
        .DropLink("DM_TRANSFERS_ID", "DM_TRANSFERS")
        .DropIdx("idxDM_TRANSFERS_ID");
}

// Two declarations of DIR_ANSW in a row: the column dropped, then the
// Boolean added without the fill.
void SetVersion70248(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DIR_ANSW").DropField("DM_TRANSFERS_ID");
    b.AlterTable("DIR_ANSW").NoBooleanFill().AddField("WRITE_OFF", st::Logical, "", "Списано");
    // One plan line can now be written off against several warehouse positions, with a row for
    // each. Deleting a position deletes its rows here, while deleting a plan line only empties
    // DIR_ANSW_ID and keeps the row, so that column must stay nullable. The index name
    // idxDM_TRANSFERS_ID is used again, now on this table.
    b.CreateTable("DIR_ANSW_TRANSFERS")
        .AddField("DIR_ANSW_TRANSFERS_ID", st::Autoinc, "R")
        .Pk("DIR_ANSW_TRANSFERS_ID")
        .AddField("DIR_ANSW_ID", st::Integer, "", "Назначение")
        .AddField("DM_TRANSFERS_ID", st::Integer, "", "Позиция ПРН")
        .Idx("idxDIR_ANSW_ID", "DIR_ANSW_ID")
        .Idx("idxDM_TRANSFERS_ID", "DM_TRANSFERS_ID")
        .Link("DIR_ANSW_ID", "DIR_ANSW", daSetNull, "", "Назначение", QStringLiteral("DIR_ANSW_ID"))
        .Link("DM_TRANSFERS_ID", "DM_TRANSFERS", daCascade, "", "Позиция ПРН", QStringLiteral("DM_TRANSFERS_ID"));
}

// A plan line with links left after a delete is no longer written off.
void SetVersion70249(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DIR_ANSW_TRANSFERS").TriggerLines(
        tpDeleteBody, {QStringLiteral("if exists("), QStringLiteral("select DAT.DIR_ANSW_TRANSFERS_ID"),
                       QStringLiteral("from DIR_ANSW_TRANSFERS DAT"),
                       QStringLiteral("join deleted D on D.DIR_ANSW_ID = DAT.DIR_ANSW_ID)"),
                       QStringLiteral("update DA set DA.WRITE_OFF = 0"),
                       QStringLiteral("from DIR_ANSW DA join deleted D on D.DIR_ANSW_ID = DA.DIR_ANSW_ID")});
}

// Each entry pairs a step's name with its function, in ascending order from 70200 to 70249; a
// function that is not entered here is not part of the table. The optional list holds the numbers
// of the step's guard. Steps 70211 and 70212 have none because their six numbers do not fit and
// are checked inside the functions. The name is a separate string, so it has to be changed
// together with the function.
const TStepEntry Entries[] = {
    {"SetVersion70200", &SetVersion70200}, {"SetVersion70201", &SetVersion70201, {67546}},
    {"SetVersion70202", &SetVersion70202}, {"SetVersion70203", &SetVersion70203},
    {"SetVersion70204", &SetVersion70204, {67551}}, {"SetVersion70205", &SetVersion70205},
    {"SetVersion70206", &SetVersion70206}, {"SetVersion70207", &SetVersion70207},
    {"SetVersion70208", &SetVersion70208}, {"SetVersion70209", &SetVersion70209, {67547}},
    {"SetVersion70210", &SetVersion70210},
    {"SetVersion70211", &SetVersion70211}, {"SetVersion70212", &SetVersion70212},
    {"SetVersion70213", &SetVersion70213}, {"SetVersion70214", &SetVersion70214},
    {"SetVersion70215", &SetVersion70215}, {"SetVersion70216", &SetVersion70216},
    {"SetVersion70217", &SetVersion70217, {67553}}, {"SetVersion70218", &SetVersion70218},
    {"SetVersion70219", &SetVersion70219}, {"SetVersion70220", &SetVersion70220},
    {"SetVersion70221", &SetVersion70221, {67554}}, {"SetVersion70222", &SetVersion70222, {67552}},
    {"SetVersion70223", &SetVersion70223}, {"SetVersion70224", &SetVersion70224},
    {"SetVersion70225", &SetVersion70225}, {"SetVersion70226", &SetVersion70226},
    {"SetVersion70227", &SetVersion70227}, {"SetVersion70228", &SetVersion70228},
    {"SetVersion70229", &SetVersion70229}, {"SetVersion70230", &SetVersion70230},
    {"SetVersion70231", &SetVersion70231}, {"SetVersion70232", &SetVersion70232},
    {"SetVersion70233", &SetVersion70233}, {"SetVersion70234", &SetVersion70234},
    {"SetVersion70235", &SetVersion70235, {67555}}, {"SetVersion70236", &SetVersion70236},
    {"SetVersion70237", &SetVersion70237, {67557}}, {"SetVersion70238", &SetVersion70238, {67556}},
    {"SetVersion70239", &SetVersion70239}, {"SetVersion70240", &SetVersion70240, {67558}},
    {"SetVersion70241", &SetVersion70241}, {"SetVersion70242", &SetVersion70242},
    {"SetVersion70243", &SetVersion70243}, {"SetVersion70244", &SetVersion70244},
    {"SetVersion70245", &SetVersion70245, {67559}}, {"SetVersion70246", &SetVersion70246},
    {"SetVersion70247", &SetVersion70247}, {"SetVersion70248", &SetVersion70248},
    {"SetVersion70249", &SetVersion70249},
};

} // namespace steps_70200_cpp

// A const object at namespace scope is visible only in its own source file unless it is declared
// extern, so the word is needed for other files to refer to the table. It stands after Entries
// because objects of one source file are initialised in the order of their definitions.
extern const TStepTable Steps70200 = CarryingStepTable("steps_70200.cpp", steps_70200_cpp::Entries);
