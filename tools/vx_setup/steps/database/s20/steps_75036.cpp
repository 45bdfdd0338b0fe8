// The DATABASE steps from 75036 on: the doctor information's photo and
// texts, the dose in packing units moved to the answers, scheduling flags
// of referral types with their fill, the service price index with the
// price category, the web-planning objects re-created, the second debt
// procedures with their sums, RecalcComposition by price category, the
// resources module's version 7, external names of the web schedule,
// medical-programme codes, messages to patients and external addresses
// (the sender and receiver types, the insert triggers of the messages and
// their receivers, SendMessage), the external codes of measures, release
// forms and goods, line-number captions in the metadata, pl_GetPatientID,
// the resuscitation flag of departments, patient duplicates, the e-mail of
// patients and the publication and signing of medical records.
//
// A step whose entry holds the numbers of another series is passed over
// when CACHESYS holds one of them.  Texts run at once go to SQL Server
// alone where they are SQL Server's; the web planning marks the metadata
// changed on any server.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/access/lightquery.h"
#include "tools/vx_setup/modules/ressetup.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_75036_cpp {

// ------------------------------------------------------------ helpers

// A procedure dropped when it is there, made from its resource and granted
// to every login (the clients call it under their own logins), each text a
// batch of its own through RIns.
void createGrantedProcedure(TdmMedicine &dm, const QString &name, int version)
{
    RunThroughRIns(dm, DropProcedureText(name));
    RunThroughRIns(dm, ResourceProcedureText(QStringLiteral("db_%1_%2").arg(name.toLower(), QString::number(version))));
    RunThroughRIns(dm, QStringLiteral("grant all on %1 to public ").arg(name));
}

// A text of the resources run as one batch on a light query of the step
// access with parameter parsing off (colons stay as written).
void runUnparsed(TdmMedicine &dm, const QString &resource)
{
    TLightQuery query;
    query.SetAccess(dm.StepAccess());
    query.ParamCheck = false;
    query.SetSQL(ResourceProcedureText(resource));
    query.ExecSQL();
}

// The insert triggers of the messages and their receivers in a version.
void alterMessageTriggers(TdmMedicine &dm, int version)
{
    for (const char *name : {"db_ti_msg_receiving_%1", "db_ti_msg_messages_%1"})
        runUnparsed(dm, QString::fromLatin1(name).arg(version));
}

// The text fields of the doctor information, with their captions.
const char *const infoTexts[][2] = {
    {"Education", "Образование"},
    {"Degree", "Ученая степень"},
    {"Specialization", "Приоритетные направления в работе"},
    {"Experience", "Опыт работы (стаж)"},
    {"Conferences", "Участие в конференциях"},
    {"Hobbies", "Хобби"},
    {"Description", "Краткое резюме"},
};

void alterInfoTexts(TdmMedicine &dm, TColumnType type, bool addPhotoExtension)
{
    TTableBuilder b(dm);
    b.AlterTable("MEDECINS_INFO");
    for (const auto &f : infoTexts)
        b.AlterField(QLatin1String(f[0]), type, "", QString::fromUtf8(f[1]));
    if (addPhotoExtension)
        b.AddField("PHOTO_FILE_EXT", st::String(10), "", "Расширение файла фото врача");
}

// The standard custom lines of a field's flags and type (BuildFieldCustomFlags).
QStringList flagLines(quint8 mask, quint8 typeCode)
{
    TStringList lines;
    BuildFieldCustomFlags(lines, mask, typeCode);
    return TextLines(lines.Text());
}

// A table of codes of an external reference system for the rows of Master.
void createExtCodes(TdmMedicine &dm, const char *table, const char *caption, const char *master,
                    const char *masterCaption)
{
    const QString t = QLatin1String(table), key = QLatin1String(master) + QStringLiteral("_ID");
    TTableBuilder(dm)
        .CreateTable(t, QString::fromUtf8(caption))
        .AddField(t + QStringLiteral("_ID"), st::Autoinc, "R")
        .AddField(key, st::Integer, "R", QString::fromUtf8(masterCaption))
        .AddField("CIP", st::String(50), "R", "Код во внешнем справочнике")
        .AddField("EXTSYSTEMTYPE", st::Integer, "R", "Тип внешней системы")
        .Pk(t + QStringLiteral("_ID"))
        .Link(key, QLatin1String(master), daCascade, "", QString::fromUtf8(masterCaption));
}

// The text of 75043's update of the referral types: scheduled exactly when
// a duration is given.  Its digest names the update's progress, so it is
// written here once.
const char *const recPlanningUpdate = "update PL_EXAM\r\n"
                                      "   set REC_PLANNING = case when rtrim(ltrim(isnull(DUREE, ''))) = '' then 0 "
                                      "else 1 end\r\n"
                                      " where PL_EXAM_ID between :FIRST_VALUE and :LAST_VALUE";

// ------------------------------------------------------------ the steps

// ---- doctors, referrals, models, forms

void SetVersion75036(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MEDECINS_INFO").AlterField("Photo", st::Blob, "", "Фото врача");
}

void SetVersion75037(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("PATDIREC_DRUGS_DET").DropField("PACK_MEASURE_DOSE", st::Numeric(10, 6));
    b.AlterTable("DIR_ANSW").AddField("PACK_MEASURE_DOSE", st::Numeric(10, 6), "",
                                      "Кол-во в единицах фасовки медикамента");
}

void SetVersion75038(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MODELS").AddField("NEED_CHECK_BILL", st::Logical, "", "Контролировать наличие талона");
}

void SetVersion75039(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MEDECINS")
        .AlterField("OVERRIDE_PROFILE_RIGHTS", st::Logical, "", "Перекрывать права типовой роли")
        .AddField("OVERRIDE_PROFILE_ATTACHMENTS", st::Logical, "", "Перекрывать привязки типовой роли");
}

void SetVersion75040(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("EXAMENS").AddField("ExamenControlExpr_CM", st::Logical, "",
                                                     "Всегда вычислять контроль формы для новых записей ЭМК");
}

void SetVersion75041(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AddField("REC_PLANNING", st::Logical, "", "Запись в расписание");
}

void SetVersion75042(TdmMedicine &) {}

void SetVersion75043(TdmMedicine &dm)
{
    dm.RunBatchedUpdate(QStringLiteral("PL_EXAM"), QStringLiteral("PL_EXAM_ID"), QLatin1String(recPlanningUpdate));
}

// ---- prices, the web planning, debts, compositions, resources

void SetVersion75044(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_SERVPRICE").DropIdx("idxSERV").DropIdx("idxSERV_PR_TYPE");
}

void SetVersion75045(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_SERVPRICE").Idx("idxSERV_PR_TYPE",
                                                     "FM_SERV_ID,FM_PRICETYPE_ID,FM_PRICE_CATEGORY_ID,DATE_FROM");
}

void SetVersion75046(TdmMedicine &dm) { RebuildWebPlan(dm, WebPlanCreateComponents(20)); }

// The debt texts with their sums: contract id, debt and currency id of
// every debt, a debt without contract under contract 0.
void SetVersion75047(TdmMedicine &dm)
{
    if (!OnMssql(dm))
        return;
    createGrantedProcedure(dm, QStringLiteral("GetPatientPatDebtStr"), 75047);
    createGrantedProcedure(dm, QStringLiteral("GetPatientFizDebtStr"), 75047);
}

// A composition is priced by one price category; the procedures that
// compared and recomputed every composition go.
void SetVersion75048(TdmMedicine &dm)
{
    if (!OnMssql(dm))
        return;
    RunThroughRIns(dm, DropProcedureText(QStringLiteral("NeedRecalcComposition")));
    RunThroughRIns(dm, DropProcedureText(QStringLiteral("RecalcCompositions")));
    RunThroughRIns(dm, ResourceProcedureText("db_recalccomposition_75048"));
}

void SetVersion75049(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TResourcesSetup>(dm.StepAccess(), 7); }

void SetVersion75050(TdmMedicine &dm) { alterInfoTexts(dm, st::LangString(1500), true); }

void SetVersion75051(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const char *table : {"PL_PARAM", "PL_SUBJ", "PL_EXAM"})
        b.AlterTable(QLatin1String(table)).AlterField("WEB_NAME", st::LangString(100), "", "Внешнее название");
}

void SetVersion75052(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("FM_CLINK_CODES", "Коды медпрограмм")
        .AddField("FM_CLINK_CODES_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(255), "R", "Код медпрограммы")
        .Pk("FM_CLINK_CODES_ID")
        .Idx("idxAKCode", "CODE", "U", QStringLiteral("idxAKCode"));
}

void SetVersion75053(TdmMedicine &) {}

// ---- messages to patients and external addresses

void SetVersion75054(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("MSG_MESSAGES")
        .AddField("SENDER_TYPE", st::Integer, "", "Тип отправителя")
        .AddField("SENDER_ADDRESS", st::String(100), "", "Строковый идентификатор отправителя")
        .Idx("IDX_SENDER_ADDRESS", "SENDER_ADDRESS");
    b.AlterTable("MSG_RECEIVING")
        .AddField("USER_TYPE", st::Integer, "", "Тип получателя")
        .AddField("USER_ADDERSS", st::String(100), "", "Строковый идентификатор получателя")
        .Idx("IDX_USER_ADDERSS", "USER_ADDERSS");
}

// Every message is a doctor's to doctors, then the types and addresses
// become required.
void SetVersion75055(TdmMedicine &dm)
{
    RunThroughRIns(dm, QStringList{QStringLiteral("UPDATE MSG_MESSAGES SET SENDER_TYPE=0, SENDER_ADDRESS=''"),
                                   QStringLiteral("UPDATE MSG_RECEIVING SET USER_TYPE=0, USER_ADDERSS=''")});
    TTableBuilder b(dm);
    b.AlterTable("MSG_MESSAGES")
        .AlterField("SENDER_TYPE", st::Integer, "R", "Тип отправителя")
        .AlterField("SENDER_ADDRESS", st::String(100), "R", "Строковый идентификатор отправителя");
    b.AlterTable("MSG_RECEIVING")
        .AlterField("USER_TYPE", st::Integer, "R", "Тип получателя")
        .AlterField("USER_ADDERSS", st::String(100), "R", "Строковый идентификатор получателя");
}

// ---- services, laboratory, external codes, contracts

void SetVersion75056(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_SERV").AddField("AGE_TO", st::Integer, "", "Ограничение возраста до");
}

void SetVersion75057(TdmMedicine &dm) { alterInfoTexts(dm, st::LangMemo, false); }

void SetVersion75058(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("LAB_METHODS").AddField("UNIT_QC", st::String(30), "",
                                                         "Единица измерения (контроль качества)");
}

void SetVersion75059(TdmMedicine &dm)
{
    createExtCodes(dm, "DM_MEASURE_EXTCODES", "Связь таблицы \"Единицы измерения\" и внешних систем", "DM_MEASURE",
                   "Ед. измерения в системе");
    createExtCodes(dm, "DM_PACK_RELEASE_EXTCODES", "Связь таблицы \"Форма выпуска\" и внешних систем",
                   "DM_PACK_RELEASE", "Форма выпуска в системе");
}

void SetVersion75060(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_CONTR", "Договоры").AddField("NETWORK_CONTR", st::Logical, "", "Сетевой договор");
}

// Every field named N_LINE, of any table, gets the standard lines of a
// system field and the line-number caption of the setup program's
// language as its whole custom text.
void SetVersion75061(TdmMedicine &dm)
{
    TStringList custom;
    BuildFieldCustomFlags(custom, 1, 0);
    custom.Insert(0, dm.LangCodeIn({QStringLiteral("FRA"), QStringLiteral("ESP")}) ? QStringLiteral("Label=N°")
                                                                                   : QStringLiteral("Label=№"));
    TDBAccess *access = dm.StepAccess();
    TLightQuery update;
    update.SetAccess(access);
    update.SetSQL(QStringLiteral("update metafield set custom = :custom where field_name = :field_name"));
    update.ParamByName(QStringLiteral("custom"))->SetAsString(custom.Text());
    update.ParamByName(QStringLiteral("field_name"))->SetAsString(QStringLiteral("N_LINE"));
    update.ExecSQL();
    access->InvalidateMetadataCache();
    access->LoadMetadata();
}

// The patient of a web login: the column names enter the statement as
// quoted names, the value as a parameter.
void SetVersion75062(TdmMedicine &dm)
{
    if (!OnMssql(dm))
        return;
    RunThroughRIns(dm, DropProcedureText(QStringLiteral("pl_GetPatientID")));
    RunThroughRIns(dm, ResourceProcedureText("db_pl_getpatientid_75062"));
}

void SetVersion75063(TdmMedicine &dm)
{
    if (OnMssql(dm))
        alterMessageTriggers(dm, 75063);
}

// The resuscitation flag of departments: nothing when it is a bit column,
// changed to one when it has another type, added when missing.
void SetVersion75064(TdmMedicine &dm)
{
    const TStepRows type = OpenRows(dm, QStringLiteral("select DATA_TYPE from INFORMATION_SCHEMA.COLUMNS\r\n"
                                                       "where TABLE_NAME = 'FM_DEP' and COLUMN_NAME = 'REANIM'"));
    if (!type.IsEmpty() && type.Value(0, QStringLiteral("DATA_TYPE")).toString().compare(
                               QLatin1String("bit"), Qt::CaseInsensitive) == 0)
        return;
    TTableBuilder b(dm);
    b.AlterTable("FM_DEP");
    if (type.IsEmpty())
        b.AddField("REANIM", st::Logical, "", "Реанимация");
    else
        b.AlterField("REANIM", st::Logical, "", "Реанимация");
}

// ---- patients, models, goods, records

void SetVersion75065(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("PATIENTS").AddField("DUP_CHECK_DATE", st::DateTime, "", "Дата проверки дублей");
    b.CreateTable("PATIENTS_DUPLICATE", "Потенциальные дубли пациентов")
        .AddField("PATIENTS_ID", st::Autoinc, "R", "Пациент")
        .Pk("PATIENTS_ID")
        .Link("PATIENTS_ID", "PATIENTS", daCascade)
        .AddField("DUPLICATE_IDS", st::Memo, "", "Потенциальные дубли пациента")
        .AddField("MAX_RATE", st::Integer, "", "Максимальное совпадение");
}

// The standard lines go to the first field alone; the second gets only its
// label.
void SetVersion75066(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("PATIENTS")
        .AddField("EMAIL", st::String(60), "", "Электронная почта", flagLines(21, 1))
        .AddField("MMK", st::String(30), "", "номер ММК");
    b.AlterTable("MODELS").AddField("AUTO_PUBLIC", st::Logical, "", "Автоматическая публикация");
}

void SetVersion75067(TdmMedicine &dm)
{
    createExtCodes(dm, "DM_MEDS_EXTCODES", "Связь таблицы \"Товары\" и внешних систем", "DM_MEDS", "Товар в системе");
}

// The records' two new flags stay null in the records there before them.
void SetVersion75068(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("MOTCONSU")
        .NoBooleanFill()
        .AddField("PUBLISHED", st::Logical, "", "Запись опубликована", flagLines(11, 1))
        .AddField("CHANGED", st::Logical, "", "Запись изменена");
    b.CreateTable("MOTCONSU_XML_HISTORY")
        .AddField("MOTCONSU_XML_HISTORY_ID", st::Autoinc, "R")
        .AddField("MOTCONSU_ID", st::Integer, "R", "Запись ЭМК")
        .AddField("PATIENTS_ID", st::Integer, "R", "Пациент")
        .AddField("APPROVED_DATE_TIME", st::DateTime, "", "Дата подписания")
        .AddField("MEDECINS_APPROVED_ID", st::Integer, "", "Врач, подписавший запись")
        .AddField("CANCEL_DATE_TIME", st::DateTime, "", "Дата отмены подписи")
        .AddField("MEDECINS_CANCEL_ID", st::Integer, "", "Врач, отменивший подпись")
        .AddField("PUBLISHED", st::Logical, "", "Запись публикации")
        .AddField("XML_DATA", st::Memo, "", "XML данные")
        .Link("PATIENTS_ID", "PATIENTS", daRestrict, "", "Пациент")
        .Link("MOTCONSU_ID", "MOTCONSU", daRestrict, "", "Запись ЭМК")
        .Link("MEDECINS_APPROVED_ID", "MEDECINS", daRestrict, "", "Врач, подписавший запись", "MEDECINS_ID")
        .Link("MEDECINS_CANCEL_ID", "MEDECINS", daRestrict, "", "Врач, отменивший подпись", "MEDECINS_ID")
        .Pk("MOTCONSU_XML_HISTORY_ID")
        .Idx("idxMOTCONSU_ID", "MOTCONSU_ID")
        .Idx("idxPATIENTS_ID", "PATIENTS_ID")
        .Idx("idxMEDECINS_APPROVED_ID", "MEDECINS_APPROVED_ID")
        .Idx("idxMEDECINS_CANCEL_ID", "MEDECINS_CANCEL_ID");
}

// ---- messages again

void SetVersion75069(TdmMedicine &dm)
{
    if (OnMssql(dm))
        runUnparsed(dm, QStringLiteral("db_sendmessage_75069"));
}

// A message may come without a sender.
void SetVersion75070(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MSG_MESSAGES").AlterField("SENDER_ID", st::Integer, "", "Отправитель");
    if (OnMssql(dm))
        alterMessageTriggers(dm, 75070);
}

const TStepEntry Entries[] = {
    {"SetVersion75036", &SetVersion75036, {72200}},
    {"SetVersion75037", &SetVersion75037, {72195}},
    {"SetVersion75038", &SetVersion75038, {70361, 71229, 72168}},
    {"SetVersion75039", &SetVersion75039, {72212}},
    {"SetVersion75040", &SetVersion75040, {72169}},
    {"SetVersion75041", &SetVersion75041, {72213}},
    {"SetVersion75042", &SetVersion75042},
    {"SetVersion75043", &SetVersion75043, {72214}},
    {"SetVersion75044", &SetVersion75044, {72215}},
    {"SetVersion75045", &SetVersion75045, {72216}},
    {"SetVersion75046", &SetVersion75046, {72217}},
    {"SetVersion75047", &SetVersion75047, {72173}},
    {"SetVersion75048", &SetVersion75048, {72218}},
    {"SetVersion75049", &SetVersion75049, {72149}},
    {"SetVersion75050", &SetVersion75050, {72200}},
    {"SetVersion75051", &SetVersion75051, {72182}},
    {"SetVersion75052", &SetVersion75052, {72219}},
    {"SetVersion75053", &SetVersion75053},
    {"SetVersion75054", &SetVersion75054, {72307, 72308, 72309}},
    {"SetVersion75055", &SetVersion75055, {72307, 72308, 72309}},
    {"SetVersion75056", &SetVersion75056, {72178}},
    {"SetVersion75057", &SetVersion75057, {72200}},
    {"SetVersion75058", &SetVersion75058, {70359, 71230, 72176}},
    {"SetVersion75059", &SetVersion75059, {72196}},
    {"SetVersion75060", &SetVersion75060, {71231, 72197}},
    {"SetVersion75061", &SetVersion75061, {70360, 71232, 72198}},
    {"SetVersion75062", &SetVersion75062, {72220}},
    {"SetVersion75063", &SetVersion75063, {72307, 72308, 72309}},
    {"SetVersion75064", &SetVersion75064, {72180}},
    {"SetVersion75065", &SetVersion75065, {71234, 72179}},
    {"SetVersion75066", &SetVersion75066, {72199}},
    {"SetVersion75067", &SetVersion75067, {72196}},
    {"SetVersion75068", &SetVersion75068, {72221}},
    {"SetVersion75069", &SetVersion75069, {72234, 72307, 72308, 72309}},
    {"SetVersion75070", &SetVersion75070, {72307, 72308, 72309}},
};

} // namespace steps_75036_cpp

extern const TStepTable Steps75036 = StepTable("steps_75036.cpp", steps_75036_cpp::Entries);
