// The DATABASE steps from 66001 on: the kernel check, replication query
// templates, protected patient groups, the event types of the medical
// record with their lookup file, the temporary write-off table, the
// messaging module, the prescription sheet and its templates, the amount in
// words and currency conversion functions, contract rates and the hotel's
// arrival periods, settling variants and the reservation trigger.
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/steps/database/s06/steps_66001.h"

#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/dbkernel/schema/run/modulesetup.h"
#include "tools/vx_setup/modules/msgsetup.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QThread>

namespace steps_66001_cpp {

// The step number is the suffix of each resource name, so 66031 yields db_suminwordsrus_66031,
// db_convertsum_66031 and db_suminwordseng_66031. runAmountFunctions executes them in this order.
// A new step that reuses the helper needs three resources under its own number.
QStringList AmountFunctionResources(int step)
{
    const QString n = QString::number(step);
    return {QStringLiteral("db_suminwordsrus_") + n, QStringLiteral("db_convertsum_") + n,
            QStringLiteral("db_suminwordseng_") + n};
}

// ------------------------------------------------------------ helpers

// The three functions of a step, created or altered one after the other in
// one transaction of the access, through a light query that expands no
// macros.
void runAmountFunctions(TdmMedicine &dm, int step)
{
    TDBAccess *access = dm.StepAccess();
    // The lambda holds the whole loop, so one light query serves all three functions. An exception
    // from one ExecSQL leaves the loop at once, and the functions after it are not run.
    access->InTransaction([&] {
        TLightQuery query;
        query.SetAccess(access);
        // The flag is cleared before any text is loaded, so it holds for each of the procedure
        // texts set in the loop.
        query.MacroCheck = false;
        for (const QString &resource : AmountFunctionResources(step)) {
            query.SetSQL(ResourceProcedureText(resource));
            query.ExecSQL();
        }
    });
}

// A lookup of LookupKeys and LookupValues lines.
QStringList lookup(const char *keys, const char *values)
{
    // Keys go through Latin-1 and must stay plain ASCII codes, while the captions are Cyrillic and
    // need the UTF-8 conversion. Keys and captions pair by position: "0,1" with
    // "Запрет","Предупреждение" makes 0 the ban and 1 the warning. A key added in one list
    // therefore needs its caption at the same place in the other.
    return {QStringLiteral("LookupKeys=") + QLatin1String(keys), QStringLiteral("LookupValues=") + QString::fromUtf8(values)};
}

// The metadata lines the event type field of MOTCONSU gets when 66009 adds it. 66011 spells out
// its own list, so a change here reaches 66009 alone.
const QStringList EventTypeFieldLines = {"System=T", "CanModify=F", "IsVisible=T"};

// Shared by 66034, which adds PAYMENT_TIME_MED, and 66036, which declares it again as required, so
// that both give the field the same choices. D is the date of the delivery note, S that of the
// service and F that of the invoice; 66035 stores the F.
const char *const PaymentTimeMedKeys = "D,S,F";
const char *const PaymentTimeMedValues = "\"На дату накладной\",\"На дату оказания услуги\",\"На дату счета\"";

// ------------------------------------------------------------ the steps

// The kernel must be at version 8 at least.  Below it the kernel step 8
// runs; then the run stops with the warning that exclusive use of the
// database is needed, so that this step is not recorded and the next run
// repeats the check.
void SetVersion66001(TdmMedicine &dm)
{
    QThread::msleep(1);
    TDBAccess *access = dm.StepAccess();
    // Zero stands for a VERSION table without a DBKernel row, which is then treated like a kernel
    // that is too old.
    int kernel = 0;
    {
        // The inner braces end the query's life before the kernel upgrade works on the same
        // access.
        TLightQuery query;
        query.SetAccess(access);
        query.SetSQL(QStringLiteral("select VERSION from VERSION where MODULE = 'DBKernel'"));
        query.Open();
        if (!query.Eof())
            kernel = query.FieldByName(QStringLiteral("VERSION"))->AsInteger();
    }
    // A newer kernel passes as well. With the limit at 8, versions 8 and 9 return here and the
    // step ends normally, while 7, or the 0 of a missing row, goes on to the upgrade.
    if (kernel >= KernelVersionNeeded)
        return;
    TKrnUpgrade::UpgradeKernelTo8(access);
    // One text serves both the message on screen and the error, so the user and whoever handles
    // the error get the same wording.
    const QString text = dm.FormText(12);
    ShowWarningMessage(text);
    RaiseDBKernelError(text);
}

void SetVersion66002(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RM_QUERIES_TEMPLATES").AddField("SQL_TEXT", st::Memo, "", "SQL выражение");
}

void SetVersion66003(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("RM_QUERIES_PARAMS")
        .AddField("LABEL", st::String(60), "", "Описание параметра")
        .AddField("EMPTY_VALUE", st::String(60), "", "Значение для незаполненного параметра");
}

// VIP_DENY_MODELS_ID is added before the link that names it. The link restricts deletion: a set of
// denied records cannot be removed while a group still refers to it. The field is not marked "R",
// so a group may do without a set.
void SetVersion66004(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("VIP_GROUPS", "Группы VIP")
        .AddField("VIP_DENY_MODELS_ID", st::Integer)
        .Link("VIP_DENY_MODELS_ID", "VIP_DENY_MODELS", daRestrict, "", "Набор недоступных записей")
        .AddField("SHARE_ALL", st::Logical, "", "Доступны все записи досье")
        .AddField("SHARE_EV", st::Logical, "", "Доступны все записи текущего события")
        .AddField("SHARE_DEP", st::Logical, "", "Доступны все записи отделения врача")
        .AddField("SHARE_SPEC", st::Logical, "", "Доступны все записи специальности врача")
        .AddField("PERIOD", st::Integer, "", "Количество дней");
}

// Dropping the column discards its contents; nothing here copies them to the LABEL or EMPTY_VALUE
// fields that 66003 added to the same table.
void SetVersion66005(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RM_QUERIES_PARAMS").DropField("PARAM_TEXT");
}

void SetVersion66006(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET")
        .AlterField("CANCEL", st::Logical, "", "Отменена")
        .AlterField("BLOCKED", st::Logical, "", "Заблокирована");
}

void SetVersion66007(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("RM_SCHEMES")
        .AddField("IN_ERROR_DIR", st::String(255), "", "Каталог для ошибочных входящих пакетов");
}

// The type table comes first because the detail table links to it. Both links of the detail table
// cascade, so deleting an event type or a record type (MODELS) also deletes the rows that pair
// them.
void SetVersion66008(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("MOTCONSU_EVENT_TYPES", "Типы событий")
        .AddField("MOTCONSU_EVENT_TYPES_ID", st::Autoinc, "R")
        .Pk("MOTCONSU_EVENT_TYPES_ID")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("LABEL", st::String(255), "", "Наименование")
        .AddField("IS_HOSPITALIZATION", st::Logical, "", "Госпитализация");
    // MAX_CONS_COUNT and OVERFILL_ACTION belong together: the first is the limit of records in an
    // event, the second says whether going over it is forbidden (0) or only warned about (1). The
    // index over event type and record type is not declared with "U", so it does not itself refuse
    // a repeated pair.
    b.CreateTable("MOTCONSU_EVENT_TYPES_DET", "Типы записей для типа события")
        .AddField("MOTCONSU_EVENT_TYPES_DET_ID", st::Autoinc, "R")
        .Pk("MOTCONSU_EVENT_TYPES_DET_ID")
        .AddField("MOTCONSU_EVENT_TYPES_ID", st::Integer, "R")
        .Link("MOTCONSU_EVENT_TYPES_ID", "MOTCONSU_EVENT_TYPES", daCascade, "", "Тип события")
        .AddField("MODELS_ID", st::Integer, "R")
        .Link("MODELS_ID", "MODELS", daCascade, "", "Тип записи")
        .AddField("AUTOATTACH", st::Logical, "", "Автоматически прикреплять к событию")
        .AddField("HIDE_SUB_CONS", st::Logical, "", "Скрывать подчиненные записи события")
        .AddField("INSIDE_EVENT_ONLY", st::Logical, "", "Только внутри события")
        .AddField("MAX_CONS_COUNT", st::Integer, "", "Макс.кол-во записей в событии")
        .AddField("OVERFILL_ACTION", st::Integer, "", "Тип ограничения для макс.кол-ва записей",
                  lookup("0,1", "\"Запрет\",\"Предупреждение\""))
        .Idx("idx_MOTCONSU_EVENT_TYPES_MODELS", "MOTCONSU_EVENT_TYPES_ID,MODELS_ID");
}

// Needs the table of 66008. Unlike the cascading links there, this one restricts: an event type
// that a medical record uses cannot be deleted, so removing a type never takes patient records
// with it.
void SetVersion66009(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MOTCONSU")
        .AddField("MOTCONSU_EVENT_TYPES_ID", st::Integer, "", "Тип события", EventTypeFieldLines)
        .Link("MOTCONSU_EVENT_TYPES_ID", "MOTCONSU_EVENT_TYPES", daRestrict, "", "Тип события",
              "MOTCONSU_EVENT_TYPES_ID");
}

// Only the caption changes: AUTOATTACH stays a logical field, but is now described as attaching to
// a hospitalization where 66008 spoke of an event.
void SetVersion66010(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    TTableBuilder(dm)
        .AlterTable("MOTCONSU_EVENT_TYPES_DET", "Типы записей для типа события")
        .AlterField("AUTOATTACH", st::Logical, "", "Автоматически привязывать к госпитализации");
}

// The event type of a record becomes a visible lookup; the client finds
// its search table in the lookup file of MOTCONSU.
void SetVersion66011(TdmMedicine &dm)
{
    // The first three lines equal EventTypeFieldLines and are repeated because the list is given
    // as a whole; the VxType line is what this step adds.
    TTableBuilder(dm)
        .AlterTable("MOTCONSU")
        .AlterField("MOTCONSU_EVENT_TYPES_ID", st::Integer, "", "Тип события",
                    {"System=T", "CanModify=F", "IsVisible=T", "VxType=$V16"});
    // Without a client file object the block is skipped and the step still completes, with the
    // database field altered but no lookup entries written.
    if (std::unique_ptr<TIniFileFake> fld = dm.OpenClientIni(QStringLiteral("MOTCONSU.FLD"))) {
        const QString section = QStringLiteral("MOTCONSU_EVENT_TYPES_ID");
        // These entries name the table, key and columns that 66008 created, as plain text.
        // Renaming any of them in the database has to be followed here by hand, since nothing
        // checks the strings.
        fld->WriteString(section, QStringLiteral("SearchTable"), QStringLiteral("MOTCONSU_EVENT_TYPES"));
        fld->WriteString(section, QStringLiteral("SearchKey"), QStringLiteral("MOTCONSU_EVENT_TYPES_ID"));
        fld->WriteString(section, QStringLiteral("SearchCodes"), QStringLiteral("CODE"));
        fld->WriteString(section, QStringLiteral("LabelFields"), QStringLiteral("LABEL"));
        // Called once, after all four keys are set, so the file is updated with the complete
        // section.
        fld->UpdateFile();
    }
}

// A plain server table, without metadata; 66013 puts the described one in
// its place.
void SetVersion66012(TdmMedicine &dm)
{
    // The identity column numbers the rows, and a row inserted without CUR_DATE takes the server's
    // current time. The two id columns that 66013 turns into links are still plain integers here.
    RunThroughRIns(dm, QStringLiteral("create table DM_MEDS_WRITEOFF_TEMP\r\n"
                                      "(DM_MEDS_WRITEOFF_TEMP_ID integer identity,\r\n"
                                      " MEDICINS_ID int,\r\n"
                                      " FM_BILLDET_ID int,\r\n"
                                      " DM_SERV_MEDS_ID int,\r\n"
                                      " CUR_DATE datetime default getdate(),\r\n"
                                      " primary key (dm_meds_writeoff_temp_id))"));
}

// The server's error of a table that is not there.
inline constexpr int NoSuchTableError = 3701;

void SetVersion66013(TdmMedicine &dm)
{
    // Any rows in the table are lost with the drop, which suits its temporary data. The table may
    // be absent, and the step must then still create it.
    try {
        RunThroughRIns(dm, QStringLiteral("DROP TABLE DM_MEDS_WRITEOFF_TEMP"));
    } catch (const std::exception &e) {
        // Only the missing table is forgiven. Any other failure, such as a lost connection or a
        // refused drop, is thrown on unchanged, so the step does not go on to create a table whose
        // name may still be taken.
        if (!dm.StepAccess()->IsConnectionError(e, NoSuchTableError))
            throw;
        // RIns is shared through dm, so the text of the failed DROP is cleared rather than left in
        // it.
        dm.RIns->SQL().Clear();
    }
    // The described table keeps the column names of 66012. The two links cascade: deleting a bill
    // line or a DM_SERV_MEDS row also removes the temporary write-off rows that refer to it.
    TTableBuilder(dm)
        .CreateTable("DM_MEDS_WRITEOFF_TEMP", "Временные данные для списания")
        .AddField("DM_MEDS_WRITEOFF_TEMP_ID", st::Autoinc, "R")
        .Pk("DM_MEDS_WRITEOFF_TEMP_ID")
        .AddField("MEDICINS_ID", st::Integer, "", "Уникальный пользователь")
        .AddField("FM_BILLDET_ID", st::Integer, "", "Строка талона")
        .Link("FM_BILLDET_ID", "FM_BILLDET", daCascade, "", "Строка талона")
        .AddField("DM_SERV_MEDS_ID", st::Integer, "", "Состав")
        .Link("DM_SERV_MEDS_ID", "DM_SERV_MEDS", daCascade, "", "Состав")
        .AddField("CUR_DATE", st::DateTime, "", "Дата внесения");
}

// The deleted quantities are taken off the provided quantity, as 65098
// made it.
void SetVersion66014(TdmMedicine &dm)
{
    // The trigger body is the resource numbered 65098, not a copy under this step's number.
    // Editing that resource therefore changes what this step installs too.
    TTableBuilder(dm)
        .AlterTable("DM_MEDS_WRITEOFF_TRANSFERS")
        .TriggerSql(tpDeleteBody, "db_meds_writeoff_transfers_65098_delete_body");
}

void SetVersion66015(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_MEASURE").AddField("ALTER_CODE", st::String(50), "", "Аналитический код");
}

void SetVersion66016(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("RM_QUERIES_TEMPLATES")
        .AddField("TEMPLATE_CODE", st::String(50), "", "Системное имя шаблона");
}

void SetVersion66017(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RM_FILTER_PARAMS").AddField("EDITABLE", st::Logical, "", "Редактируемый параметр");
}

void SetVersion66018(TdmMedicine &dm)
{
    // One builder serves both tables: each AlterTable makes its table the current one for the
    // AddField that follows.
    TTableBuilder b(dm);
    b.AlterTable("FM_PRICETYPE").AddField("ARCHIVE", st::Logical, "R", "Архивный", {"ArchiveValues=1"});
    b.AlterTable("FM_PAYMODE").AddField("ARCHIVE", st::Logical, "R", "Архивный", {"ArchiveValues=1"});
}

// The drug catalogue's fields; the captions of the pharmacy drug differ
// between MC_DRUGS and PR_DRUGS.
void declareDrugs(TTableBuilder &b, const QString &table, const QString &pharmacyField, const QString &pharmacyLink)
{
    // The key is named after the table, so MC_DRUGS gets MC_DRUGS_ID and PR_DRUGS gets
    // PR_DRUGS_ID. 66019 and 66022 both call this, so an edit changes both steps. It is not the
    // final shape either: 66027 turns CODE into a string and drops SHORT_NAME. All three links
    // cascade, so deleting a unit, a pack form or a pharmacy drug deletes the catalogue rows that
    // refer to it.
    b.CreateTable(table, "Медикаменты Тессарон")
        .AddField(table + QStringLiteral("_ID"), st::Autoinc, "R")
        .Pk(table + QStringLiteral("_ID"))
        .AddField("CODE", st::Integer, "", "Код медикамента")
        .AddField("FULL_NAME", st::String(250), "R", "Полное название медикамента")
        .AddField("SHORT_NAME", st::String(60), "", "Короткое название медикамента")
        .AddField("DM_MEASURE_ID", st::Integer, "", "Единицы измерения")
        .Link("DM_MEASURE_ID", "DM_MEASURE", daCascade, "", "Единица измерения")
        .AddField("DM_PACK_MEAS_ID", st::Integer, "", "Форма выпуска")
        .Link("DM_PACK_MEAS_ID", "DM_PACK_MEAS", daCascade, "", "Форма выпуска")
        .AddField("PACKING", st::Integer, "", "Фасовка")
        .AddField("ALTER_CODE", st::String(20), "", "Аналитический код медикамента")
        .AddField("DESCRIPTION", st::Memo, "", "Описание медикамента")
        .AddField("DM_MEDS_ID", st::Integer, "", pharmacyField)
        .Link("DM_MEDS_ID", "DM_MEDS", daCascade, "", pharmacyLink);
}

void SetVersion66019(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    TTableBuilder b(dm);
    declareDrugs(b, QStringLiteral("MC_DRUGS"), QStringLiteral("Код медикамента в аптеке"),
                 QStringLiteral("Медикаменты в аптеке"));
}

// Numeric(20, 6) leaves 14 digits before the point and 6 after it. A rate of 0.012345 is kept
// exactly, while a seventh decimal no longer fits.
void SetVersion66020(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_DEVISE_COURS")
        .AlterField("COURS", st::Numeric(20, 6), "R", "Курс к основной валюте");
}

void SetVersion66021(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("PR_CONFIG", "Конфигурации листа назначений")
        .AddField("PR_CONFIG_ID", st::Autoinc, "R")
        .Pk("PR_CONFIG_ID")
        .AddField("CONFIG_NAME", st::String(30), "R", "Имя конфигурации")
        .AddField("LABEL", st::String(60), "", "Описание");
}

void SetVersion66022(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    TTableBuilder b(dm);
    // The catalogue moves from MC_DRUGS to PR_DRUGS by dropping one and creating the other. Rows
    // are not copied, so whatever MC_DRUGS held since 66019 is gone and PR_DRUGS starts empty.
    b.DropTable("MC_DRUGS");
    declareDrugs(b, QStringLiteral("PR_DRUGS"), QStringLiteral("Медикамент в аптеке"), QStringLiteral("Медикамент в аптеке"));
}

void SetVersion66023(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HO_BED_TYPE", "Типы мест").AddField("TEMPORARY", st::Logical, "", "Временное место");
}

void SetVersion66024(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_DAY", "Дни расписания")
        .AddField("DAY_WEEK_MONTH", st::Integer, "", "i-тый день недели в месяце");
}

// The messaging module, version 1, on the users of MEDECINS.
void SetVersion66025(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // The user table must be named first: the module upgrade receives only the access and the
    // version, so the access is its way to learn of MEDECINS.
    access->SetUserTableName(QStringLiteral("MEDECINS"));
    TModuleSetup::UpgradeModule<TMessagingSetup>(access, 1);
}

// The "U" makes configuration names unique. 66021 created the table without this index, so names
// entered twice since then would make the step fail.
void SetVersion66026(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PR_CONFIG").Idx("idxCONFIG_NAME", "CONFIG_NAME", "U");
}

// PR_DRUGS was created in 66022 with an integer, optional CODE. It now becomes a required string
// of up to 60 characters, so codes may contain letters or leading zeros. The contents of
// SHORT_NAME are lost; FULL_NAME stays as the drug's name.
void SetVersion66027(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    TTableBuilder(dm)
        .AlterTable("PR_DRUGS")
        .AlterField("CODE", st::String(60), "R", "Код медикамента")
        .DropField("SHORT_NAME");
}

void SetVersion66028(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HO_RESDET", "Забронированные места").AddField("PASS_NUM", st::String(64), "", "№ путевки");
}

void SetVersion66029(TdmMedicine &dm)
{
    // RES_PERIOD is added before the index is altered, because the index names it. The unique key
    // now includes the period: the same room class, bed type and day mark may have one row for
    // period 7 and another for 14, but not two rows for 7.
    TTableBuilder(dm)
        .AlterTable("HO_BEDS_SERV")
        .AddField("RES_PERIOD", st::Integer, "", "Период проживания")
        .AlterIdx("idxRClassBType", "HO_ROOMCLASS_ID,HO_BED_TYPE_ID,INCOMPLETE_DAY,RES_PERIOD", "U");
}

// The template field PR_PRESCRIPTIONS_ID of the three binding tables.
void prescriptionLink(TTableBuilder &b)
{
    // Works on whichever table the builder has current, so it must be called between that table's
    // CreateTable and the next one. 66030 calls it right after the primary key of the detail,
    // drugs, exams and group tables. The cascade deletes their rows together with the template.
    b.AddField("PR_PRESCRIPTIONS_ID", st::Integer, "R", "Шаблон назначения")
        .Link("PR_PRESCRIPTIONS_ID", "PR_PRESCRIPTIONS", daCascade, "", "Шаблон назначения");
}

void SetVersion66030(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    // The tables are created in the order of their links: groups, then templates, then the tables
    // that refer to a template. A different order would have a link name a table that is not there
    // yet.
    TTableBuilder b(dm);
    b.CreateTable("PR_PRESCRIPTIONS_GROUPS", "Группы шаблонов назначения")
        .AddField("PR_PRESCRIPTIONS_GROUPS_ID", st::Autoinc, "R")
        .Pk("PR_PRESCRIPTIONS_GROUPS_ID")
        .AddField("CODE", st::String(60), "R", "Код группы шаблонов")
        .AddField("CAPTION", st::String(255), "", "Название группы шаблонов");
    // A group cannot be deleted while it has templates, but deleting a doctor deletes the
    // templates that doctor owns. OWNER_MEDECINS_ID is optional, which leaves room for the shared
    // templates (OWNER_TYPE_ID 0); its link names MEDECINS_ID explicitly because the field is
    // called differently from the key. INTERVAL is read with its measure: 1.5 with measure 1 is an
    // hour and a half. Numeric(10, 6) allows four digits before the point, so 9999 minutes fit and
    // 10000 do not.
    b.CreateTable("PR_PRESCRIPTIONS", "Шаблоны назначений")
        .AddField("PR_PRESCRIPTIONS_ID", st::Autoinc, "R")
        .Pk("PR_PRESCRIPTIONS_ID")
        .AddField("PR_PRESCRIPTIONS_GROUPS_ID", st::Integer, "R")
        .Link("PR_PRESCRIPTIONS_GROUPS_ID", "PR_PRESCRIPTIONS_GROUPS", daRestrict, "", "Группа шаблонов")
        .AddField("TEMPLATE_NAME", st::String(255), "R", "Название шаблона")
        .AddField("PRESCRIPTIONS_TYPE", st::Integer, "R", "Вычисление времени внутри интервала",
                  lookup("0,1", "\"Устанавливается пользователем вручную\",\"Автоматический подбор времени\""))
        .AddField("TEMPLATE_TYPE", st::Integer, "R", "Категория шаблона",
                  lookup("0,1,2,3", "\"Типовой шаблон\",\"Шаблон медикамента\",\"Шаблон типа направления\","
                                    "\"Шаблон группы типов направлений\""))
        .AddField("TEMPLATE_LINE", st::String(255), "R", "Строка шаблона")
        .AddField("FOODLINK", st::Integer, "R", "Связь с приемом пищи",
                  lookup("0,1,2,3", "\"До еды\",\"После еды\", \"Во время еды\", \"Не связано\""))
        .AddField("QUANTITY_IN_INTERVAL", st::Integer, "R", "Количество приемов внутри интервала")
        .AddField("INTERVAL", st::Numeric(10, 6), "R", "Интервал приема")
        .AddField("INTERVAL_MEASURE", st::Integer, "R", "Единица измерения интервала",
                  lookup("0,1,2", "\"Минуты\",\"Часы\", \"День\""))
        .AddField("TOTAL_DURATION", st::Integer, "", "Продолжительность приема")
        .AddField("TOTAL_QUANTITY", st::Integer, "", "Общее количество приемов")
        .AddField("FIRST_TIME", st::DateTime, "", "Время первого приема")
        .AddField("LAST_TIME", st::DateTime, "", "Время последнего приема")
        .AddField("OWNER_MEDECINS_ID", st::Integer, "", "Врач-владелец")
        .Link("OWNER_MEDECINS_ID", "MEDECINS", daCascade, "", "Врач-владелец", "MEDECINS_ID")
        .AddField("OWNER_TYPE_ID", st::Integer, "R", "Тип шаблона", lookup("0,1", "\"Общий\",\"Персональный\""));
    b.CreateTable("PR_PRESCRIPTIONS_DETAIL", "Расписание приема для шаблона")
        .AddField("PR_PRESCRIPTIONS_DETAIL_ID", st::Autoinc, "R")
        .Pk("PR_PRESCRIPTIONS_DETAIL_ID");
    prescriptionLink(b);
    // Doses are stored with six decimals, so half a tablet is 0.5. Value and time are optional;
    // only the variable name is required beside the template.
    b.AddField("VARIABLE_NAME", st::String(20), "R", "Название переменной")
        .AddField("VARIABLE_VALUE", st::Numeric(20, 6), "", "Кол-во доз")
        .AddField("TAKE_TIME", st::DateTime, "", "Время приема");
    b.CreateTable("PR_PRESCRIPTIONS_DRUGS", "Связь шаблонов назначений с медикаментами")
        .AddField("PR_PRESCRIPTIONS_DRUGS_ID", st::Autoinc, "R")
        .Pk("PR_PRESCRIPTIONS_DRUGS_ID");
    prescriptionLink(b);
    // Relies on PR_DRUGS from 66022. The binding row cascades from both sides: it goes when either
    // the template or the drug is deleted, while the other one stays. The two tables below bind
    // exam types and their groups in the same way.
    b.AddField("PR_DRUGS_ID", st::Integer, "", "Медикамент").Link("PR_DRUGS_ID", "PR_DRUGS", daCascade, "", "Медикамент");
    b.CreateTable("PR_PRESCRIPTIONS_EXAMS", "Связь шаблонов назначений с типами направлениями")
        .AddField("PR_PRESCRIPTIONS_EXAMS_ID", st::Autoinc, "R")
        .Pk("PR_PRESCRIPTIONS_EXAMS_ID");
    prescriptionLink(b);
    b.AddField("PL_EXAM_ID", st::Integer, "", "Тип направления")
        .Link("PL_EXAM_ID", "PL_EXAM", daCascade, "", "Тип направления");
    b.CreateTable("PR_PRESCRIPTIONS_EX_GR", "Связь шаблонов назначений с группами типов направлений")
        .AddField("PR_PRESCRIPTIONS_EX_GR_ID", st::Autoinc, "R")
        .Pk("PR_PRESCRIPTIONS_EX_GR_ID");
    prescriptionLink(b);
    b.AddField("PL_EX_GR_ID", st::Integer, "", "Группа типов направлений")
        .Link("PL_EX_GR_ID", "PL_EX_GR", daCascade, "", "Группа типов направлений");
}

// The amount in words and currency conversion functions.
void SetVersion66031(TdmMedicine &dm)
{
    // The number selects the resource files, so it has to match the names under which the three
    // texts are stored.
    runAmountFunctions(dm, 66031);
}

void SetVersion66032(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Days run from 1 for Monday to 7 for Sunday, and 0 means that no day is set. The unique index
    // covers day and length together: Monday with 7 and Monday with 14 can both exist, a second
    // Monday with 7 cannot.
    b.CreateTable("HO_COMING_PERIODS", "Типовые периоды заезда")
        .AddField("HO_COMING_PERIODS_ID", st::Autoinc, "R")
        .Pk("HO_COMING_PERIODS_ID")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("DAY_OF_WEEK", st::Integer, "", "День недели заезда",
                  lookup("0,1,2,3,4,5,6,7", "\"Не задан\",\"Понедельник\",\"Вторник\",\"Среда\",\"Четверг\","
                                            "\"Пятница\",\"Суббота\",\"Воскресенье\""))
        .AddField("LENGTH", st::Integer, "R", "Продолжительность")
        .AddField("WEIGHT", st::Integer, "R", "Вес")
        .Idx("idxDowLength", "DAY_OF_WEEK,LENGTH", "U");
    // The same numbering without the 0, since a typical arrival day has to be a real weekday. The
    // index is unique on the day alone, so each weekday has at most one row and one weight.
    b.CreateTable("HO_COMING_DAYS", "Типовые дни заезда")
        .AddField("HO_COMING_DAYS_ID", st::Autoinc, "R")
        .Pk("HO_COMING_DAYS_ID")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("DAY_OF_WEEK", st::Integer, "", "День недели",
                  lookup("1,2,3,4,5,6,7", "\"Понедельник\",\"Вторник\",\"Среда\",\"Четверг\",\"Пятница\","
                                          "\"Суббота\",\"Воскресенье\""))
        .AddField("WEIGHT", st::Integer, "R", "Вес")
        .Idx("idxDow", "DAY_OF_WEEK", "U");
}

void SetVersion66033(TdmMedicine &dm)
{
    // Runs the same three functions again from the resources numbered 66033, whose texts take the
    // place of those 66031 installed. A later correction follows this pattern with a new number
    // and leaves the older resources as they are.
    runAmountFunctions(dm, 66033);
}

void SetVersion66034(TdmMedicine &dm)
{
    // The old field is renamed rather than replaced, so each contract keeps its stored choice, now
    // for services only. The field for goods is new and existing contracts have no value for it,
    // so it is added without "R"; 66035 fills it and 66036 then makes it required. The three steps
    // depend on that order.
    TTableBuilder(dm)
        .AlterTable("FM_CONTR")
        .RenameField("PAYMENT_TIME", "PAYMENT_TIME_SERV", st::String(1), "R", "Курс при расчете (услуги)",
                     lookup("S,F", "\"На дату оказания услуги\",\"На дату счета\""))
        .AddField("PAYMENT_TIME_MED", st::String(1), "", "Курс при расчете (товары)",
                  lookup(PaymentTimeMedKeys, PaymentTimeMedValues));
}

// Every contract computes goods at the rate of the invoice date.
void SetVersion66035(TdmMedicine &dm)
{
    // There is no where clause, so every row is set, including any value chosen after 66034 ran.
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_CONTR"), QStringLiteral("update FM_CONTR set PAYMENT_TIME_MED = 'F'"));
}

void SetVersion66036(TdmMedicine &dm)
{
    // Possible only once 66035 has left no contract without a value. Apart from the "R", the
    // declaration repeats that of 66034.
    TTableBuilder(dm)
        .AlterTable("FM_CONTR")
        .AlterField("PAYMENT_TIME_MED", st::String(1), "R", "Курс при расчете (товары)",
                    lookup(PaymentTimeMedKeys, PaymentTimeMedValues));
}

void SetVersion66037(TdmMedicine &dm)
{
    // Both links restrict deletion: a bed or room cannot be removed while a stored variant names
    // it. None of the indexes is unique, so one session can hold many variants, and the same bed
    // can appear in several of them.
    TTableBuilder(dm)
        .CreateTable("HO_SETTLING_VARIANTS", "Отобранные варианты расселения")
        .AddField("HO_SETTLING_VARIANTS_ID", st::Autoinc, "R")
        .Pk("HO_SETTLING_VARIANTS_ID")
        .AddField("DATE_START", st::DateTime, "R", "Дата заезда")
        .AddField("DATE_END", st::DateTime, "R", "Дата выезда")
        .AddField("HO_BED_ID", st::Integer, "R")
        .Link("HO_BED_ID", "HO_BED", daRestrict, "", "Место")
        .AddField("HO_ROOM_ID", st::Integer, "R")
        .Link("HO_ROOM_ID", "HO_ROOM", daRestrict, "", "Комната")
        .AddField("WEIGHT", st::Integer, "R", "Вес")
        .AddField("CREATION_DATE", st::DateTime, "R", "Дата создания")
        .AddField("SESSION_ID", st::Integer, "R", "ID Ceccии")
        .Idx("idxSession", "SESSION_ID")
        .Idx("idxCreationDate", "CREATION_DATE")
        .Idx("idxBed", "HO_BED_ID")
        .Idx("idxRoom", "HO_ROOM_ID");
}

// A reservation's patient and name reach the bills made for it.
void SetVersion66038(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    // Only the update body is given here; the step passes nothing for inserts or deletes on
    // HO_RESDET.
    TTableBuilder(dm).AlterTable("HO_RESDET").TriggerSql(tpUpdateBody, "db_ho_resdet_66038_update_body");
}

void SetVersion66039(TdmMedicine &dm)
{
    // Deleting a reservation clears the reference and keeps the variant. That requires the field
    // to accept null, so it must not be marked "R".
    TTableBuilder(dm)
        .AlterTable("HO_SETTLING_VARIANTS", "Отобранные варианты расселения")
        .AddField("HO_RESERV_ID", st::Integer)
        .Link("HO_RESERV_ID", "HO_RESERV", daSetNull, "", "Бронь");
}

// Gives pack forms the same 50-character analytic code that 66015 gave the units of measure.
void SetVersion66040(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_PACK_MEAS").AddField("ALTER_CODE", st::String(50), "", "Аналитический код");
}

// Each row pairs a step's name with its function, and some add a list of further step numbers. The
// name is a plain string that the compiler does not compare with the function, so a new row must
// be checked by eye. Several steps may carry the same numbers: 66008 to 66011 all list 62115 and
// 65104, and 66031 and 66033 both list 65111.
const TStepEntry Entries[] = {
    {"SetVersion66001", &SetVersion66001}, {"SetVersion66002", &SetVersion66002, {62111, 65099}},
    {"SetVersion66003", &SetVersion66003, {62112, 65100}}, {"SetVersion66004", &SetVersion66004},
    {"SetVersion66005", &SetVersion66005, {62113, 65101}}, {"SetVersion66006", &SetVersion66006, {65103}},
    {"SetVersion66007", &SetVersion66007, {62114, 65102}}, {"SetVersion66008", &SetVersion66008, {62115, 65104}},
    {"SetVersion66009", &SetVersion66009, {62115, 65104}}, {"SetVersion66010", &SetVersion66010, {62115, 65104}},
    {"SetVersion66011", &SetVersion66011, {62115, 65104}}, {"SetVersion66012", &SetVersion66012},
    {"SetVersion66013", &SetVersion66013}, {"SetVersion66014", &SetVersion66014},
    {"SetVersion66015", &SetVersion66015, {65107}}, {"SetVersion66016", &SetVersion66016, {62116, 65105}},
    {"SetVersion66017", &SetVersion66017, {62117, 65106}}, {"SetVersion66018", &SetVersion66018, {65108}},
    {"SetVersion66019", &SetVersion66019}, {"SetVersion66020", &SetVersion66020, {65109}},
    {"SetVersion66021", &SetVersion66021}, {"SetVersion66022", &SetVersion66022},
    {"SetVersion66023", &SetVersion66023}, {"SetVersion66024", &SetVersion66024, {65110}},
    {"SetVersion66025", &SetVersion66025}, {"SetVersion66026", &SetVersion66026},
    {"SetVersion66027", &SetVersion66027}, {"SetVersion66028", &SetVersion66028},
    {"SetVersion66029", &SetVersion66029}, {"SetVersion66030", &SetVersion66030},
    {"SetVersion66031", &SetVersion66031, {65111}}, {"SetVersion66032", &SetVersion66032},
    {"SetVersion66033", &SetVersion66033, {65111}}, {"SetVersion66034", &SetVersion66034, {65112}},
    {"SetVersion66035", &SetVersion66035, {65113}}, {"SetVersion66036", &SetVersion66036, {65114}},
    {"SetVersion66037", &SetVersion66037}, {"SetVersion66038", &SetVersion66038, {65115}},
    {"SetVersion66039", &SetVersion66039}, {"SetVersion66040", &SetVersion66040, {65116}},
};

} // namespace steps_66001_cpp

// A const at namespace level is private to its source file by default; the extern makes the table
// visible to other files. It stands outside steps_66001_cpp, so they reach it by its plain name.
extern const TStepTable Steps66001 = StepTable("steps_66001.cpp", steps_66001_cpp::Entries);
