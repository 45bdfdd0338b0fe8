// The DATABASE steps from 75400 on: the currencies of drug movements and
// of payment shares with their fills; the release bookkeeping tables and
// the first release row; the patient-search services of contracts and the
// verification of attached patients; the user-settings right copied into
// its two new rights in every profile; the change of a product's
// accounting unit, the stock check and the debt texts rebuilt; the
// indexes of the replication key tables; the sections of stock documents,
// invoices, directions, their appointment rows and bills.
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/steps/engine/fieldprops.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rtvalues.h"
#include "tools/vx_setup/support/resloader.h"
#include "tools/vx_setup/support/setupvalues.h"

namespace steps_75400_cpp {

// ------------------------------------------------------------ helpers

// A field whose custom lines are the standard ones of mask 21 and the type
// code.
void flagged(TdmMedicine &dm, TTableBuilder &b, const char *field, TColumnType type, const char *caption,
             quint8 typeCode)
{
    BuildFieldCustomFlags(*dm.StepCustom, 21, typeCode);
    b.SharedCustom(*dm.StepCustom);
    b.AddField(QLatin1String(field), type, "", QString::fromUtf8(caption));
    b.EndSharedCustom();
}

// The choice of a patient's verification state.
QStringList verifyStatusLines()
{
    return LookupLines("0,1,2", "\"Не проводилась\",\"Успешна\",\"Ошибка\"");
}

// ------------------------------------------------------------ movements, stock documents

void SetVersion75400(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_TRANSFERS")
        .AddField("TRANSFERS_D_SUM", st::Numeric(20, 10), "", "Сумма списания с НДС в валюте позиции")
        .AddField("TRANSFERS_D_PRICE", st::Numeric(20, 10), "", "Цена списания с НДС в валюте позиции")
        .AddField("TRANSFERS_D_COURSE", st::Numeric(10, 6), "", "Курс валюты позиции");
}

void SetVersion75401(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_DOC")
        .TriggerLines(tpUpdateHead, {QStringLiteral("@DocId int,"), QStringLiteral("@DocTypeId int")})
        .TriggerSql(tpUpdateBody, QStringLiteral("dbo_tU_DM_DOC_75401"));
}

// ------------------------------------------------------------ the user-settings rights

// Every profile's right on the users' settings is copied into the rights
// on a user's parameters and on staff units: a user's only when he set it
// himself, never a null value.  Values of different classes refuse the
// copy, and the whole step is rolled back.
void SetVersion75402(TdmMedicine &dm)
{
    const QString from = QStringLiteral("dskCfgUser");
    const QStringList to = {QStringLiteral("dskUserCfgUserParams"), QStringLiteral("dskUserCfgStaffUnits")};
    const TProfilesRewritten done = RewriteEveryRightsProfile(dm, [&](TRTProfile &profile, bool user) {
        const IRTValuePtr source = profile.GetValue(from);
        if (!source || source->IsNull() || (user && !source->IsOwn()))
            return;
        for (const QString &right : to)
            if (const IRTValuePtr target = profile.GetValue(right))
                target->Assign(*source);
    });
    if (dm.Log)
        dm.Log(QStringLiteral("User settings rights copied in %1 user and %2 role profiles.")
                   .arg(QString::number(done.Users), QString::number(done.Roles)));
}

void SetVersion75403(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MODELS").AddField("DENY_ChangeConsPatient", st::Logical, "",
                                                    "Запретить перенос записи в ЭМК другого пациента");
}

void SetVersion75404(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("NORM_VALS").AlterField("NORMVAL_STR", st::Memo, "", "Представление");
    b.AlterTable("DS_RESTESTS")
        .AlterField("NORM_TEXT_REC", st::String(1000), "", "Текстовое представление референсных значений");
}

// ------------------------------------------------------------ the release bookkeeping

void SetVersion75405(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("MD_VERSION")
        .AddField("MD_VERSION_ID", st::Autoinc, "R")
        .AddField("MODULE", st::String(50), "R", "Модуль")
        .AddField("VERSION", st::String(250), "R", "Версия")
        .Pk("MD_VERSION_ID");
    b.CreateTable("MD_RELEASE_LOG", "Релизы, установленные у клиентов")
        .AddField("MD_RELEASE_LOG_ID", st::Autoinc, "R")
        .AddField("RELEASE_CODE", st::String(60), "R", "Код")
        .AddField("DBVERSION", st::Integer, "R", "Версия")
        .AddField("UPGRADE_DATE", st::DateTime, "R", "Дата установки")
        .Pk("MD_RELEASE_LOG_ID")
        .Idx("idxCODE", "RELEASE_CODE")
        .Idx("idxDBVER", "DBVERSION");
    b.CreateTable("MD_TASKLIST", "Реализованные задачи")
        .AddField("MD_TASKLIST_ID", st::Autoinc, "R")
        .AddField("MD_RELEASE_LOG_ID", st::Integer, "R", "Релиз")
        .AddField("TASKNUM", st::String(60), "R", "Номер задачи")
        .Pk("MD_TASKLIST_ID")
        .Link("MD_RELEASE_LOG_ID", "MD_RELEASE_LOG", daRestrict, "", "Релиз")
        .Idx("idxLOG", "MD_RELEASE_LOG_ID")
        .Idx("idxTASK", "TASKNUM");
}

// The first release row: the program's own release text.
void SetVersion75406(TdmMedicine &dm)
{
    RunThroughRIns(dm, QStringList{QStringLiteral("declare @new_id int"),
                                   QStringLiteral("exec up_get_id 'MD_VERSION', 1, @new_id out"),
                                   QStringLiteral("insert into MD_VERSION (MD_VERSION_ID, MODULE, VERSION) values "
                                                  "(@new_id, 'Release', %1)")
                                       .arg(SqlStr(GetProgramRelease()))});
}

void SetVersion75407(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_WAREHOUSE").Idx("idxQUANTITY", "DM_WAREHOUSES_ID,DM_LOTS_ID,QUANTITY");
}

void SetVersion75408(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RM_COMMANDS").AlterField("ERR_MESSAGE", st::String(4000));
}

// ------------------------------------------------------------ stock routines

// The change of a product's accounting unit, which the clients call under
// their own logins.
void SetVersion75409(TdmMedicine &dm)
{
    RunOnLightQuery(dm, ResourceProcedureText("db_dm_update_meds_measure_75409"));
    RunOnLightQuery(dm, QStringLiteral("grant execute on dm_update_meds_measure to public"));
}

void SetVersion75410(TdmMedicine &dm)
{
    dm.RunMssqlInTransaction({ResourceProcedureText("db_dmcalcdiffwarehouses_75410")}, TOnOracle::RunNothing);
}

void SetVersion75411(TdmMedicine &) {}

void SetVersion75412(TdmMedicine &) {}

// The payment shares of a deleted invoice lose their invoice.
void SetVersion75413(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_INVOICE").TriggerLines(
        tpDeleteBody, {QString(), QStringLiteral("update FM_BILLDET_PAY"), QStringLiteral("set FM_INVOICE_ID = NULL"),
                       QStringLiteral("from deleted, FM_BILLDET_PAY"),
                       QStringLiteral("where deleted.FM_INVOICE_ID = FM_BILLDET_PAY.FM_INVOICE_ID"), QString()});
}

void SetVersion75414(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_WAREHOUSE")
        .AddField("WH_IS_BLOCKED", st::Logical, "", "Остаток по партии заблокирован")
        .AlterIdx("idxQUANTITY", "DM_WAREHOUSES_ID,DM_LOTS_ID,QUANTITY,WH_IS_BLOCKED");
}

// ------------------------------------------------------------ replication keys

// The GUID indexes of one replication key table, each made when missing.
QString guidIndexesText(const QString &Table)
{
    const QString lit = SqlStr(Table), name = SqlName(Table);
    return QStringLiteral("if not exists (select * from sysindexes where id = object_id(%1) and name = 'idxGUID')\r\n"
                          "  create index [idxGUID] on %2 (TABLE_NAME, KRN_GUID) on [primary]\r\n"
                          "if not exists (select * from sysindexes where id = object_id(%1) and name = "
                          "'idxExtGUID')\r\n"
                          "  create index [idxExtGUID] on %2 (TABLE_NAME, EXT_KRN_GUID) on [primary]")
        .arg(lit, name);
}

void SetVersion75415(TdmMedicine &dm)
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
        RunThroughRIns(dm, guidIndexesText(tables.Value(i, QStringLiteral("NAME")).toString()));
        progress->Step();
    }
}

// ------------------------------------------------------------ planning, record types, debts

void SetVersion75416(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PLANNING").AlterField(
        "STATUS", st::Integer, "", "Статус записи",
        LookupLines("0,1,2,3", "\"Действующая запись\",\"Удалена\",\"Изменена\",\"Перенесена\""));
}

// The record types as a tree of folders.  The caption of the first field
// begins with a Latin M, as the clients show it.
void SetVersion75417(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("MODELS")
        .AddField("CAN_CREATE_MOTCONSU", st::Logical, "", "Mожно создавать записи ЭМК")
        .AddField("PARENT", st::Integer, "", "Предок");
    for (int i = 1; i <= 5; ++i)
        b.AddField(QStringLiteral("LEVEL%1").arg(i), st::Integer, "H", QStringLiteral("Уровень %1").arg(i));
    b.Idx("idxPARENT", "PARENT");
    for (int i = 1; i <= 5; ++i)
        b.Idx(QStringLiteral("idxLEVEL%1").arg(i), QStringLiteral("LEVEL%1").arg(i));
    b.Link("PARENT", "MODELS", daCascade, "", "Предок", "MODELS_ID", {QStringLiteral("IsFoldersTree=1")});
}

// The debt texts, the private person's first, in one transaction.
void SetVersion75418(TdmMedicine &dm)
{
    dm.StepAccess()->InTransaction([&] {
        RunThroughRIns(dm, DropProcedureText(QStringLiteral("GetPatientPatDebtStr")));
        RunThroughRIns(dm, DropProcedureText(QStringLiteral("GetPatientFizDebtStr")));
        RunThroughRIns(dm, ResourceProcedureText("db_getpatientfizdebtstr_75418"));
        RunThroughRIns(dm, ResourceProcedureText("db_getpatientpatdebtstr_75418"));
        RunThroughRIns(dm, QStringList{QStringLiteral("grant all on GetPatientPatDebtStr to public"),
                                       QStringLiteral("grant all on GetPatientFizDebtStr to public")});
    });
}

// ------------------------------------------------------------ currencies of payment shares

void SetVersion75419(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET_PAY")
        .AddField("FM_DEVISE_ID", st::Integer, "", "Валюта")
        .Link("FM_DEVISE_ID", "FM_DEVISE", daSetNull, "", "Валюта");
}

// The two fills of a share's currency.  Their texts name the progress of
// their key ranges (its digest), so each is written once, here, and never
// changed: the contract's currency, else the bill line's; then the
// invoice's, else the contract's, else the bill line's.
const char *const ContractCurrencySql =
    "UPDATE BP SET FM_DEVISE_ID = IsNull(CT.FM_DEVISE_ID, BD.FM_DEVISE_ID) \r\n"
    "FROM FM_BILLDET_PAY BP \r\n"
    "LEFT OUTER JOIN FM_BILLDET BD ON BD.FM_BILLDET_ID = BP.FM_BILLDET_ID \r\n"
    "LEFT OUTER JOIN FM_CLINK CL ON CL.FM_CLINK_ID = BD.FM_CLINK_ID \r\n"
    "LEFT OUTER JOIN FM_CONTR CT ON CT.FM_CONTR_ID = CL.FM_CONTR_ID \r\n"
    "WHERE BP.FM_BILLDET_PAY_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE ";

const char *const InvoiceCurrencySql =
    "UPDATE BP SET FM_DEVISE_ID = IsNull(IV.FM_DEVISE_ID, IsNull(CT.FM_DEVISE_ID, BD.FM_DEVISE_ID)) \r\n"
    "FROM FM_BILLDET_PAY BP \r\n"
    "LEFT OUTER JOIN FM_INVOICE IV ON IV.FM_INVOICE_ID = BP.FM_INVOICE_ID \r\n"
    "LEFT OUTER JOIN FM_BILLDET BD ON BD.FM_BILLDET_ID = BP.FM_BILLDET_ID \r\n"
    "LEFT OUTER JOIN FM_CLINK CL ON CL.FM_CLINK_ID = BD.FM_CLINK_ID \r\n"
    "LEFT OUTER JOIN FM_CONTR CT ON CT.FM_CONTR_ID = CL.FM_CONTR_ID \r\n"
    "WHERE BP.FM_BILLDET_PAY_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE ";

void SetVersion75420(TdmMedicine &dm)
{
    dm.RunBatchedUpdate(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID"),
                        QLatin1String(ContractCurrencySql));
}

void SetVersion75421(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MED_ICONS").AddField("ICON_SIZE", st::Integer, "", "Типоразмер иконки",
                                                       LookupLines("0,1", "\"16x16\",\"24x24\""));
}

void SetVersion75422(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MOTCONSU_EVENT_TYPES_DET")
        .AlterField("AUTOATTACH", st::Logical, "", "Автоматически привязывать к случаю")
        .AddField("CHECK_ATTACH", st::Logical, "", "Предупреждать при наличии открытого случая");
}

void SetVersion75423(TdmMedicine &dm)
{
    dm.RunBatchedUpdate(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID"),
                        QLatin1String(InvoiceCurrencySql));
}

void SetVersion75424(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_TRANSFERS").AlterLink("DM_WAREH_LOC_ID", "DM_WAREH_LOC", daRestrict, "",
                                                           "Положение на складе");
}

// ------------------------------------------------------------ directions

void SetVersion75425(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("PATDIREC")
        .TriggerSql(tpUpdateBody, QStringLiteral("db_patdirec_75425_update_body"))
        .TriggerSql(tpDeleteBody, QStringLiteral("db_patdirec_75425_delete_body"));
    b.AlterTable("DIR_ANSW").TriggerSql(tpUpdateBody, QStringLiteral("db_dir_answ_75425_update_body"));
}

// The services that search patients in the central base, and the
// verification of attached patients.  The state and date of verification
// are declared as changed before 75429 adds them: on a database without
// them nothing is sent for the change.
void SetVersion75426(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("SRV_PATSEARCH", "Справочник сервисов поиска пациентов в центральной базе")
        .AddField("SRV_PATSEARCH_ID", st::Autoinc, "R")
        .AddField("NAME", st::String(64), "", "Название")
        .AddField("CODE", st::String(20), "R", "Код")
        .AddField("URL", st::String(200), "R", "URL")
        .AddField("AUTO_VERIFY", st::Logical, "", "Автоматическая верификация пациентов")
        .AddField("AUTO_VERIFY_DAYS", st::Integer, "", "Период автоматической верификации в днях")
        .Pk("SRV_PATSEARCH_ID")
        .Idx("idxCODE", "CODE", "U");
    b.AlterTable("FM_CONTR")
        .AddField("SRV_PATSEARCH_ID", st::Integer, "", "Сервис поиска пациентов")
        .Idx("idxSRV_PATSEARCH_ID", "SRV_PATSEARCH_ID")
        .Link("SRV_PATSEARCH_ID", "SRV_PATSEARCH", daRestrict, "", "Сервис поиска пациентов");
    b.AlterTable("FM_CLINK_PATIENTS")
        .AlterField("VERIFY_STATUS", st::Integer, "", "Верификация", verifyStatusLines())
        .AlterField("VERIFY_DATE", st::DateTime, "", "Дата последней верификации")
        .AddField("VERIFY_MEDECINS_ID", st::Integer, "", "Пользователь, осуществивший верификацию")
        .Idx("idxVERIFY_MEDECINS_ID", "VERIFY_MEDECINS_ID")
        .Link("VERIFY_MEDECINS_ID", "MEDECINS", daNone, "", "Пользователь, осуществивший верификацию",
              "MEDECINS_ID");
}

void SetVersion75427(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("MEDECINS");
    flagged(dm, b, "EMAIL", st::String(60), "Электронная почта", 1);
}

void SetVersion75428(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("PATDIREC")
        .AddField("PL_SUBJ_ID", st::Integer, "", "Расписание")
        .Link("PL_SUBJ_ID", "PL_SUBJ", daRestrict, "", "Расписание")
        .Idx("idxPL_SUBJ", "PL_SUBJ_ID");
    b.AlterTable("PL_EXAM").AddField("PL_SUBJ_REQUIRED", st::Integer, "", "Обязательное заполнение расписания",
                                     LookupLines("0,1,2", "\"Нет\",\"Только для срочных\",\"Для всех\""));
}

void SetVersion75429(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_CLINK_PATIENTS")
        .AddField("VERIFY_STATUS", st::Integer, "", "Верификация", verifyStatusLines())
        .AddField("VERIFY_DATE", st::DateTime, "", "Дата последней верификации");
}

// ------------------------------------------------------------ bills

void SetVersion75430(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILL").TriggerSql(tpUpdateBody, QStringLiteral("db_fm_bill_75430_update_body"));
}

const TStepEntry Entries[] = {
    {"SetVersion75400", &SetVersion75400},          {"SetVersion75401", &SetVersion75401},
    {"SetVersion75402", &SetVersion75402, {72448}}, {"SetVersion75403", &SetVersion75403, {72424}},
    {"SetVersion75404", &SetVersion75404},          {"SetVersion75405", &SetVersion75405},
    {"SetVersion75406", &SetVersion75406},          {"SetVersion75407", &SetVersion75407, {72423}},
    {"SetVersion75408", &SetVersion75408, {72425}}, {"SetVersion75409", &SetVersion75409},
    {"SetVersion75410", &SetVersion75410, {72430}}, {"SetVersion75411", &SetVersion75411, {72431}},
    {"SetVersion75412", &SetVersion75412, {72433}}, {"SetVersion75413", &SetVersion75413, {72434}},
    {"SetVersion75414", &SetVersion75414, {72439}}, {"SetVersion75415", &SetVersion75415, {72497}},
    {"SetVersion75416", &SetVersion75416},          {"SetVersion75417", &SetVersion75417},
    {"SetVersion75418", &SetVersion75418, {72438}}, {"SetVersion75419", &SetVersion75419},
    {"SetVersion75420", &SetVersion75420},          {"SetVersion75421", &SetVersion75421},
    {"SetVersion75422", &SetVersion75422},          {"SetVersion75423", &SetVersion75423},
    {"SetVersion75424", &SetVersion75424},          {"SetVersion75425", &SetVersion75425},
    {"SetVersion75426", &SetVersion75426},          {"SetVersion75427", &SetVersion75427, {72457}},
    {"SetVersion75428", &SetVersion75428},          {"SetVersion75429", &SetVersion75429},
    {"SetVersion75430", &SetVersion75430},
};

} // namespace steps_75400_cpp

extern const TStepTable Steps75400 = StepTable("steps_75400.cpp", steps_75400_cpp::Entries);
