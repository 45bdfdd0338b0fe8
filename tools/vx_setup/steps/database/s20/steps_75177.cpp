// The DATABASE steps from 75177 on: RenderServ and the debt texts of
// patients and private persons in three versions with the payment
// sections that call them, the working-day calendar, the web planning
// re-created twice, the risks of medical programmes and their filling
// from the external organisations, the production costs of the drug
// stock, the import log, and the right on medical-programme code
// templates copied in every profile.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/rights/rtprofile.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_75177_cpp {

// ------------------------------------------------------------ helpers

// The procedures of a version dropped when they are there and made from
// their resources (db_<name>_<version>), in the order given, then granted
// to every login in one batch (the clients call them under their own
// logins), all in one transaction of the step access: rolled back and
// raised again on failure, so a run stopped here finds the old versions.
void installProcedures(TdmMedicine &dm, const QStringList &names, int version)
{
    dm.StepAccess()->InTransaction([&] {
        for (const QString &name : names)
            RunThroughRIns(dm, DropProcedureText(name));
        for (const QString &name : names)
            RunThroughRIns(dm, ResourceProcedureText(
                                   QStringLiteral("db_%1_%2").arg(name.toLower(), QString::number(version))));
        QStringList grants;
        for (const QString &name : names)
            grants << QStringLiteral("grant all on %1 to public").arg(SqlName(name));
        RunThroughRIns(dm, grants);
    });
}

const QStringList DebtProcedures{QStringLiteral("GetPatientFizDebtStr"), QStringLiteral("GetPatientPatDebtStr")};

// The lines of a text resource followed by an empty line.
QStringList blockLines(const char *resource)
{
    return TextLines(ResourceText(QLatin1String(resource))) << QString();
}

// ------------------------------------------------------------ the steps

// ---- rendered bill lines and debts

void SetVersion75177(TdmMedicine &dm)
{
    installProcedures(dm,
                      {QStringLiteral("RenderServ"), QStringLiteral("GetPatientPatDebtStr"),
                       QStringLiteral("GetPatientFizDebtStr")},
                      75177);
}

void SetVersion75178(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("LAB_QC_CM").AlterField("LOTNUM", st::String(20), "R", "Номер партии");
}

// ---- the working-day calendar

void SetVersion75179(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("WEEK_DAYS_OFF", "Выходные дни недели")
        .AddField("WEEK_DAYS_OFF_ID", st::Autoinc, "R")
        .Pk("WEEK_DAYS_OFF_ID")
        .AddField("MONDAY", st::Logical, "", "Понедельник")
        .AddField("TUESDAY", st::Logical, "", "Вторник")
        .AddField("WEDNESDAY", st::Logical, "", "Среда")
        .AddField("THURSDAY", st::Logical, "", "Четверг")
        .AddField("FRIDAY", st::Logical, "", "Пятница")
        .AddField("SATURDAY", st::Logical, "", "Суббота")
        .AddField("SUNDAY", st::Logical, "", "Воскресенье");
    b.CreateTable("WORKING_DATES", "Даты рабочих и выходных дней")
        .AddField("WORKING_DATES_ID", st::Autoinc, "R")
        .Pk("WORKING_DATES_ID")
        .AddField("DAY_DATE", st::Date, "", "Дата")
        .AddField("IS_OFF", st::Logical, "", "Нерабочий")
        .AddField("COMMENT", st::String(200), "", "Описание")
        .Idx("idxDAY_DATE", "DAY_DATE");
}

// The week's days off, Saturday and Sunday, into a table that has none.
void SetVersion75180(TdmMedicine &dm)
{
    RunOnLightQuery(dm, QStringLiteral("if not exists (select * from WEEK_DAYS_OFF)\r\n"
                                       "begin\r\n"
                                       "  declare @ID int\r\n"
                                       "  exec up_Get_ID 'WEEK_DAYS_OFF', 1, @ID output\r\n"
                                       "  insert into WEEK_DAYS_OFF (WEEK_DAYS_OFF_ID, MONDAY, TUESDAY, WEDNESDAY, "
                                       "THURSDAY, FRIDAY, SATURDAY, SUNDAY)\r\n"
                                       "  values (@ID, 0, 0, 0, 0, 0, 1, 1)\r\n"
                                       "end"));
}

void SetVersion75181(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATDIREC_DRUGS")
        .AddField("USE_WORKING_DAYS", st::Logical, "", "Учитывать календарь рабочего времени");
}

void SetVersion75182(TdmMedicine &dm) { RebuildWebPlan(dm, {QStringLiteral("RecreateWebPlanProcedures2")}); }

void SetVersion75183(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HO_ROOMCLASS").AddField("IS_CABINET", st::Logical, "", "Кабинет");
}

// ---- the import log

// The fields of an import log after its key.
void importLogFields(TTableBuilder &b)
{
    b.AddField("CODE", st::String(100), "", "Код импорта")
        .AddField("DATA_TRANSFER_DATE", st::DateTime, "", "Дата последней загрузки файлов в БД")
        .AddField("DATA_TRANSFER_MEDECINS_ID", st::Integer, "", "Пользователь, загрузивший файлы")
        .AddField("IMPORT_DATE", st::DateTime, "", "Дата последнего запуска импорта")
        .AddField("IMPORT_MEDECINS_ID", st::Integer, "", "Пользователь, запустивший импорт")
        .AddField("TOTAL_CNT", st::Integer, "", "Общее количество записей")
        .AddField("PROCESSED_CNT", st::Integer, "", "Количество обработанных записей")
        .AddField("ERROR_CNT", st::Integer, "", "Количество ошибок")
        .AddField("SKIP_CNT", st::Integer, "", "Количество пропущенных записей");
}

// Its users' links and indexes.
void importLogLinks(TTableBuilder &b)
{
    b.Idx("idxDATA_TRANSFER_MEDECINS_ID", "DATA_TRANSFER_MEDECINS_ID")
        .Idx("idxIMPORT_MEDECINS_ID", "IMPORT_MEDECINS_ID")
        .Link("DATA_TRANSFER_MEDECINS_ID", "MEDECINS", daSetNull, "", "Пользователь, загрузивший файлы", "MEDECINS_ID")
        .Link("IMPORT_MEDECINS_ID", "MEDECINS", daSetNull, "", "Пользователь, запустивший импорт", "MEDECINS_ID");
}

void SetVersion75184(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("IMPORT_PATCLINK_LOG").AddField("IMPORT_PATCLINK_LOG_ID", st::Autoinc, "R").Pk("IMPORT_PATCLINK_LOG_ID");
    importLogFields(b);
    b.Idx("idxCODE", "CODE").Idx("idxCODE_TRANSFER_DATE", "CODE,DATA_TRANSFER_DATE");
    importLogLinks(b);
}

void SetVersion75185(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MEDECINS").DropField("PATMSG_MODERATION").DropField("PATMSG_CAN_SEND");
}

void SetVersion75186(TdmMedicine &dm) { installProcedures(dm, DebtProcedures, 75186); }

// Two parts with guards of their own: the index is declared unless an
// earlier series made it, the procedures installed unless it made them.
void SetVersion75187(TdmMedicine &dm)
{
    if (!dm.CacheHolds({71250, 72278}))
        TTableBuilder(dm).AlterTable("FM_ORG").Idx("idxPATIENTS_ID", "PATIENTS_ID");
    if (!dm.CacheHolds({72362}))
        installProcedures(dm, DebtProcedures, 75187);
}

// ---- medical-programme code templates and risks

// Every profile's right on the code templates takes the value of its right
// on organisation contracts (a user's over its role's).
void SetVersion75188(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_CLINK_CODES", "Шаблоны кодов медпрограмм");
    const QString from = QStringLiteral("fmOrgDog"), to = QStringLiteral("fmDictClinkCodes");
    const TProfilesRewritten done = RewriteEveryRightsProfile(dm, [&](TRTProfile &profile, bool) {
        profile.GetValue(to)->SetAsEnum(profile.GetValue(from)->AsEnum());
    });
    if (dm.Log)
        dm.Log(QStringLiteral("Code template right copied in %1 user and %2 role profiles.")
                   .arg(QString::number(done.Users), QString::number(done.Roles)));
}

// A risk table of a master (the programme or the attachment) and the
// organisations of its risks.
void riskTables(TTableBuilder &b, const char *risks, const char *orgs, const QString &risksCaption,
                const QString &orgsCaption, const char *master, const QString &masterLabel, const char *masterIdx)
{
    const QString risksId = QLatin1String(risks) + QStringLiteral("_ID");
    const QString masterId = QLatin1String(master) + QStringLiteral("_ID");
    const QString orgsId = QLatin1String(orgs) + QStringLiteral("_ID");
    b.CreateTable(QLatin1String(risks), risksCaption)
        .AddField(risksId, st::Autoinc, "R")
        .Pk(risksId)
        .AddField(masterId, st::Integer, "R")
        .AddField("FM_RISK_TYPE_ID", st::Integer, "R")
        .AddField("RTF_TEXT", st::Blob, "", "Описание риска в формате rtf")
        .AddField("PLAIN_TEXT", st::Memo, "", "Описание риска в текстовом формате")
        .AddField("INTERNAL_RISK", st::Bit, "", "Признак, что риск покрывается медпрограммой")
        .Idx(QLatin1String(masterIdx), masterId + QStringLiteral(",FM_RISK_TYPE_ID"), "U")
        .Link(masterId, QLatin1String(master), daCascade, "", masterLabel)
        .Link("FM_RISK_TYPE_ID", "FM_RISK_TYPE", daRestrict, "", "Тип риска");
    b.CreateTable(QLatin1String(orgs), orgsCaption)
        .AddField(orgsId, st::Autoinc, "R")
        .Pk(orgsId)
        .AddField(risksId, st::Integer, "R")
        .AddField("FM_ORG_ID", st::Integer, "R")
        .Idx("idxRISKS_ORG", risksId + QStringLiteral(",FM_ORG_ID"), "U")
        .Link(risksId, QLatin1String(risks), daCascade, "", "Риск")
        .Link("FM_ORG_ID", "FM_ORG", daRestrict, "", "Организация");
}

void SetVersion75189(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    riskTables(b, "FM_CL_RISKS", "FM_CL_RISK_ORGS", QStringLiteral("Риски по медпрограмме"),
               QStringLiteral("Организации по риску"), "FM_CLINK", QStringLiteral("Медпрограмма"), "idxCLINK_RISK_TYPE");
    riskTables(b, "FM_CP_RISKS", "FM_CP_RISK_ORGS", QStringLiteral("Риски по прикреплению"),
               QStringLiteral("Организации по риску (прикрепления)"), "FM_CLINK_PATIENTS",
               QStringLiteral("Прикрепление пациента"), "idxCLINK_PATIENTS_RISK_TYPE");
}

// The risks of the external organisations of programmes and of attachments
// with their own organisations copied into the risk tables, one batch in a
// transaction.
void SetVersion75190(TdmMedicine &dm)
{
    dm.StepAccess()->InTransaction([&] { RunThroughRIns(dm, ResourceProcedureText("db_fm_cl_risks_75190")); });
}

// ---- payments

// The written-off mark of main transactions kept on update as well; the
// payment sections keep the paid-in-full mark of the shares, then the main
// payment's undone amount, and mark each bill line rendered by the marks
// just set (RenderServ reads them); a deleted retail payment gives its
// stock back.
void SetVersion75191(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_ACCOUNT_TRAN")
        .TriggerLines(tpUpdateBody,
                      TextLines(dm.GetMetaData(QStringLiteral("FM_ACCOUNT_TRAN"), QStringLiteral("UPDATE_BODY")))
                          << QString() << blockLines("db_fm_account_tran_75174_insert_body"));
    b.AlterTable("FM_PAYMENTS")
        .TriggerLines(tpInsertBody,
                      blockLines("db_fm_payments_75174_insert_body") + blockLines("db_fm_payments_75191_insert"))
        .TriggerLines(tpDeleteBody, blockLines("db_fm_payments_75120_stock_return") +
                                        blockLines("db_fm_payments_75120_retail_cancel") +
                                        blockLines("db_fm_payments_75174_delete_body") +
                                        blockLines("db_fm_payments_75191_delete"));
}

// ---- production costs

void SetVersion75192(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    const QStringList priceTypes = LookupLines("M,P", "\"В деньгах\",\"В процентах\"");
    b.CreateTable("DM_MED_COSTS", "Затраты на производство медикамента")
        .AddField("DM_MED_COSTS_ID", st::Autoinc, "R")
        .Pk("DM_MED_COSTS_ID")
        .AddField("DM_MEDS_ID", st::Integer, "R", "Товар")
        .AddField("DM_COSTS_ID", st::Integer, "R", "Затрата")
        .AddField("PRICE", st::Numeric(14, 6), "", "Стоимость")
        .AddField("PRICE_PERCENT", st::Numeric(10, 6), "", "Процент от стоимости состава")
        .AddField("PRICE_TYPE", st::String(1), "R", "Тип", priceTypes)
        .Idx("idxDM_MEDS", "DM_MEDS_ID")
        .Idx("idxDM_COSTS", "DM_COSTS_ID");
    b.CreateTable("DM_TRANSFER_COSTS", "Затраты на производство")
        .AddField("DM_TRANSFER_COSTS_ID", st::Autoinc, "R")
        .Pk("DM_TRANSFER_COSTS_ID")
        .AddField("DM_DOC_ID", st::Integer, "R", "Приход по производству")
        .AddField("DM_TRANSFERS_ID", st::Integer, "R", "Позиция прихода по производству")
        .AddField("DM_COSTS_ID", st::Integer, "R", "Затрата")
        .AddField("PRICE", st::Numeric(14, 6), "", "Стоимость")
        .AddField("PRICE_PERCENT", st::Numeric(10, 6), "", "Процент от стоимости состава")
        .AddField("PRICE_TYPE", st::String(1), "R", "Тип", priceTypes)
        .Idx("idxDM_DOC", "DM_DOC_ID")
        .Idx("idxDM_TRANSFERS", "DM_TRANSFERS_ID")
        .Idx("idxDM_COSTS", "DM_COSTS_ID");
    b.AlterTable("DM_DOC")
        .AddField("DM_FACTORING_DOC_ID", st::Integer, "", "Приход по производству")
        .Idx("idxDM_FACTORING_DOC", "DM_FACTORING_DOC_ID");
    b.AlterTable("DM_TRANSFERS")
        .AddField("DM_FACTORING_TRANSFERS_ID", st::Integer, "", "Произведенный медикамент")
        .Idx("idxDM_FACTORING_TRANSFERS", "DM_FACTORING_TRANSFERS_ID");
}

void SetVersion75193(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_MED_COSTS")
        .Link("DM_MEDS_ID", "DM_MEDS", daRestrict, "", "Товар")
        .Link("DM_COSTS_ID", "DM_COSTS", daRestrict, "", "Затрата");
    b.AlterTable("DM_TRANSFER_COSTS")
        .Link("DM_COSTS_ID", "DM_COSTS", daRestrict, "", "Затрата")
        .Link("DM_DOC_ID", "DM_DOC", daRestrict, "", "Приход по производству")
        .Link("DM_TRANSFERS_ID", "DM_TRANSFERS", daRestrict, "", "Позиция прихода по производству");
    b.AlterTable("DM_DOC").Link("DM_FACTORING_DOC_ID", "DM_DOC", daCascade, "", "Приход по производству", "DM_DOC_ID");
    b.AlterTable("DM_TRANSFERS")
        .Link("DM_FACTORING_TRANSFERS_ID", "DM_TRANSFERS", daCascade, "", "Произведенный медикамент",
              "DM_TRANSFERS_ID");
}

// The document types of production; a key already there fails the run.
void SetVersion75194(TdmMedicine &dm)
{
    RunThroughRIns(dm, QStringList{QStringLiteral("insert into DM_DOC_TYPE (DM_DOC_TYPE_ID, LABEL) values (12, %1)")
                                       .arg(SqlStr(QStringLiteral("Приход по производству"))),
                                   QStringLiteral("insert into DM_DOC_TYPE (DM_DOC_TYPE_ID, LABEL) values (13, %1)")
                                       .arg(SqlStr(QStringLiteral("Акт списания в производство")))});
}

void SetVersion75195(TdmMedicine &dm) { RebuildWebPlan(dm, {QStringLiteral("RecreateWebPlanProcedures3")}); }

void SetVersion75196(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MODELS")
        .AddField("HEADING_BACKGROUND", st::Integer, "", "Фон заголовка")
        .AddField("HEADING_TEXT", st::Integer, "", "Текст заголовка");
}

// The import log of attachments becomes the log of every import.
void SetVersion75197(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.DropTable("IMPORT_PATCLINK_LOG");
    b.CreateTable("IMPORT_LOG", "Лог импорта")
        .AddField("IMPORT_LOG_ID", st::Autoinc, "R")
        .Pk("IMPORT_LOG_ID")
        .AddField("IMPORT_TYPE", st::Integer, "", "Тип импорта",
                  LookupLines("0,1,2", "Не указан, Импорт прикреплений пациентов, Импорт приходов"));
    importLogFields(b);
    b.Idx("idxCODE", "IMPORT_TYPE,CODE").Idx("idxCODE_TRANSFER_DATE", "IMPORT_TYPE,CODE,DATA_TRANSFER_DATE");
    importLogLinks(b);
    b.AlterTable("DM_DOC").Idx("idxINVOICE", "INVOICE_NUM,INVOICE_DATE");
}

void SetVersion75198(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("CP_STANDART_SERV").AddField("BASIC_LIST", st::Logical, "", "Основной перечень услуг");
    b.AlterTable("CP_STANDART_MNN").AddField("BASIC_LIST", st::Logical, "", "Основной перечень медикаментов");
}

void SetVersion75199(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MEDIVALS").AlterField("TABLENAME", st::String(30), "", "Имя привязанной таблицы");
}

void SetVersion75200(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DATA_MOTCONSU_BILLDET")
        .AddField("FM_BILL_ID", st::Integer, "", "Таллон")
        .AddField("STATUS", st::Integer, "", "Статус",
                  LookupLines("0,1,2,3,4,5",
                              "Запись корректна,Запись некорректна,Привязана к существующему талону,Создана новая "
                              "деталь таллона с то же услугой без вмешательства пользователя,Создана новая деталь "
                              "таллона с то же услугой c вмешательством пользователя,Создана новая деталь таллона с "
                              "другой услугой"));
}

const TStepEntry Entries[] = {
    {"SetVersion75177", &SetVersion75177, {72360}},        {"SetVersion75178", &SetVersion75178, {71249, 72276}},
    {"SetVersion75179", &SetVersion75179, {72281}},        {"SetVersion75180", &SetVersion75180, {72282}},
    {"SetVersion75181", &SetVersion75181, {72283}},        {"SetVersion75182", &SetVersion75182},
    {"SetVersion75183", &SetVersion75183, {72291}},        {"SetVersion75184", &SetVersion75184, {71254, 72292}},
    {"SetVersion75185", &SetVersion75185, {72307, 72308, 72309}}, {"SetVersion75186", &SetVersion75186, {72361}},
    {"SetVersion75187", &SetVersion75187},                 {"SetVersion75188", &SetVersion75188, {72312}},
    {"SetVersion75189", &SetVersion75189, {72285, 71256}}, {"SetVersion75190", &SetVersion75190, {72286, 71257}},
    {"SetVersion75191", &SetVersion75191, {72322}},        {"SetVersion75192", &SetVersion75192, {72293}},
    {"SetVersion75193", &SetVersion75193, {72294}},        {"SetVersion75194", &SetVersion75194, {72295}},
    {"SetVersion75195", &SetVersion75195},                 {"SetVersion75196", &SetVersion75196, {72288}},
    {"SetVersion75197", &SetVersion75197, {71254, 72292}}, {"SetVersion75198", &SetVersion75198, {72289}},
    {"SetVersion75199", &SetVersion75199, {72299}},        {"SetVersion75200", &SetVersion75200},
};

} // namespace steps_75177_cpp

extern const TStepTable Steps75177 = StepTable("steps_75177.cpp", steps_75177_cpp::Entries);
