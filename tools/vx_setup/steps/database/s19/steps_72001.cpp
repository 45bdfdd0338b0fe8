// The DATABASE steps from 72001 on: the kind and plan of a service, the
// paying service of a plan and its free items, the rounding of invoices,
// the financing source of backlog lines, vital drugs, the price, mark-up
// and retail price of batches, discounts of items and item groups with
// the discount and patient of transfers, the insert trigger of patients'
// contract links, the copy offset, intake-time keeping, editor opening and
// suspension of prescriptions with the third CopyPatdirecDirAnsws, the
// .HED letter file names, closed cash shifts and retail numbers moved from
// check numbers, the free-payment mark of prescribed services, the
// classifiers corrected again with their root parents and branch
// selection, the action-trace module and its first actions, the values to
// synchronise, users' departments, bed profiles of departments, the
// precision of the treatment standards.
//
// Many steps carry a change also made under another series (70343 to
// 70358, 71153 to 71240): their entries name those numbers.  The discount
// steps 72012 to 72020 are passed over together on a database of the other
// series, which holds 71166, 71167 and 71169 with that series' tables.
#include "tools/vx_setup/steps/engine/steps.h"

#include <QtCore/QSet>
#include <QtCore/QThread>

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "tools/vx_setup/modules/ressetup.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_72001_cpp {

// ------------------------------------------------------------ helpers

// The names of CBTABLES, each once, whose table the metadata knows (read
// again first), in the server's order.
QStringList knownClassifiers(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    const TStepRows r = OpenRows(dm, QStringLiteral("select NAME from CBTABLES"));
    QSet<QString> handled;
    QStringList names;
    for (int i = 0; i < r.Count(); ++i) {
        const QString name = r.Value(i, QStringLiteral("NAME")).toString();
        if (name.isEmpty() || handled.contains(name))
            continue;
        handled.insert(name);
        access->ReloadTableMetadata(name, true);
        if (access->FindTableProps(name))
            names << name;
    }
    return names;
}

// ------------------------------------------------------------ the steps

// ---- services, care plans, prices

void SetVersion72001(TdmMedicine &) { QThread::msleep(1); }

void SetVersion72002(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_SERV")
        .AlterField("SERV_EXT_TYPE", st::String(1), "", "Тип услуги",
                    LookupLines("S,D,P,C", "\"Простая услуга\",\"Сложная услуга\",\"Комплексная услуга\",\"Медпрограмма\""))
        .AddField("CP_PLAN_ID", st::Integer, "", "Типовой план лечения")
        .Link("CP_PLAN_ID", "CP_PLAN", daRestrict, "", "Типовой план лечения");
    b.AlterTable("CP_ITEM").AddField("FREE_PAY", st::Logical, "", "Не требует оплаты");
    b.AlterTable("CP_PLAN")
        .AddField("FM_BILLDET_ID", st::Integer, "", "Услуга оплаты")
        .Link("FM_BILLDET_ID", "FM_BILLDET", daRestrict, "", "Услуга, оплатившая план лечения");
}

// An item is free when its plan's contract link limits by type 1.
void SetVersion72003(TdmMedicine &dm) { RunBatchedResource(dm, "CP_ITEM", "db_cp_item_72003_free_pay"); }

void SetVersion72004(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("CP_PLAN")
        .AddField("ACTIVATE_MOTCONSU_ID", st::Integer, "", "Активировавшая запись")
        .Link("ACTIVATE_MOTCONSU_ID", "MOTCONSU", daRestrict, "", "Запись, активировавшая план лечения");
}

void SetVersion72005(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_PRICETYPE").AddField("ROUND_INVOICE", st::Logical, "",
                                                          "Округлять при выставлении счета");
}

void SetVersion72006(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_MED_BACKLOG")
        .AddField("FM_SOURCE_FIN_ID", st::Integer, "", "Источник финансирования")
        .Idx("idxFM_SOURCE_FIN", "FM_SOURCE_FIN_ID")
        .Link("FM_SOURCE_FIN_ID", "FM_SOURCE_FIN", daRestrict, "", "Источник финансирования");
}

void SetVersion72007(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_MEDS").AddField("IS_VITAL", st::Logical, "", "Жизненно важный препарат");
}

void SetVersion72008(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("LAB_QC_CARDOPTIONS").AddField(
        "IS_NEWCSERIES", st::Logical, "", "Новые контрольные серии при добавлении контрольных материалов");
}

void SetVersion72009(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HO_RESERV").AlterField(
        "DAZ_OP", st::Integer, "", "Операция из ЭМК",
        LookupLines("0,1,2,3",
                    "\"Нет\",\"Перемещение\",\"Временное перемещение\",\"Возврат из временного перемещения\""));
}

void SetVersion72010(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_LOTS")
        .AddField("CREATOR_PRICE", st::Numeric(14, 6), "", "Цена производителя")
        .AddField("RETAIL_MARKUP", st::Numeric(10, 4), "", "Тоговая надбавка организации розничной торговли");
}

void SetVersion72011(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("LAB_METHODS").AddField("DURATION", st::Numeric(12, 6), "",
                                                         "Длительность выполнения (дн)");
}

// ---- discounts of items, groups and transfers

void SetVersion72012(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("FM_MEDS_DISCOUNT", "Скидки для товаров")
        .AddField("FM_MEDS_DISCOUNT_ID", st::Autoinc, "R")
        .AddField("FM_DICOUNT_ID", st::Integer, "", "Скидка")
        .AddField("DM_MEDS_ID", st::Integer, "", "Товар")
        .Pk("FM_MEDS_DISCOUNT_ID")
        .Idx("idxFM_DICOUNT", "FM_DICOUNT_ID")
        .Idx("idxDM_MEDS", "DM_MEDS_ID");
    b.CreateTable("FM_GROUPS_DISCOUNT", "Скидки для групп товаров")
        .AddField("FM_GROUPS_DISCOUNT_ID", st::Autoinc, "R")
        .AddField("FM_DICOUNT_ID", st::Integer, "", "Скидка")
        .AddField("DM_GROUPS_ID", st::Integer, "", "Группа товаров")
        .Pk("FM_GROUPS_DISCOUNT_ID")
        .Idx("idxFM_DICOUNT", "FM_DICOUNT_ID")
        .Idx("idxDM_GROUPS", "DM_GROUPS_ID");
}

void SetVersion72013(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_TRANSFERS")
        .AddField("FM_DICOUNT_ID", st::Integer, "", "Скидка")
        .AddField("DICOUNT_PERCENT", st::Numeric(12, 6), "", "Процент скидки");
    b.CreateTable("MEDDISCOUNT", "Скидки, привязанные к пользователю")
        .AddField("MEDDISCOUNT_ID", st::Autoinc, "R")
        .AddField("MEDECINS_ID", st::Integer, "R", "Пользователь")
        .AddField("FM_DICOUNT_ID", st::Integer, "", "Скидка")
        .Pk("MEDDISCOUNT_ID")
        .Idx("idxMEDECINS_ID", "MEDECINS_ID")
        .Idx("idxFM_DICOUNT", "FM_DICOUNT_ID");
}

// Every inserted link is marked changed; an inserted default link takes
// the default mark from the patient's other links.
void SetVersion72014(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_CLINK_PATIENTS").TriggerLines(
        tpInsertBody, {QString(), QStringLiteral("update FM_CLINK_PATIENTS set CHANGED = 1 from inserted, FM_CLINK_PATIENTS"),
                       QStringLiteral("where FM_CLINK_PATIENTS.FM_CLINK_PATIENTS_ID = inserted.FM_CLINK_PATIENTS_ID"),
                       QString(), QStringLiteral("update FM_CLINK_PATIENTS set DEF_CP = 0 from inserted, FM_CLINK_PATIENTS"),
                       QStringLiteral("where FM_CLINK_PATIENTS.PATIENTS_ID = inserted.PATIENTS_ID"),
                       QStringLiteral("      and FM_CLINK_PATIENTS.FM_CLINK_PATIENTS_ID <> inserted.FM_CLINK_PATIENTS_ID"),
                       QStringLiteral("      and inserted.DEF_CP = 1"),
                       QStringLiteral("      and FM_CLINK_PATIENTS.DEF_CP = 1")});
}

void SetVersion72015(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_TRANSFERS")
        .RenameField("FM_DICOUNT_ID", "FM_DISCOUNT_ID", st::Integer, "", "Скидка")
        .RenameField("DICOUNT_PERCENT", "DISCOUNT_PERCENT", st::Numeric(12, 6), "", "Процент скидки");
    b.AlterTable("MEDDISCOUNT")
        .RenameField("FM_DICOUNT_ID", "FM_DISCOUNT_ID", st::Integer, "", "Скидка")
        .AlterIdx("idxFM_DICOUNT", "FM_DISCOUNT_ID", "", QStringLiteral("idxFM_DISCOUNT"));
}

void SetVersion72016(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_MEDS_DISCOUNT").Link("DM_MEDS_ID", "DM_MEDS", daCascade, "", "Скидка");
    b.AlterTable("FM_GROUPS_DISCOUNT").Link("DM_GROUPS_ID", "DM_GROUPS", daCascade, "", "Группа товаров");
}

void SetVersion72017(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const char *table : {"FM_GROUPS_DISCOUNT", "FM_MEDS_DISCOUNT"})
        b.AlterTable(QLatin1String(table))
            .RenameField("FM_DICOUNT_ID", "FM_DISCOUNT_ID", st::Integer, "", "Скидка")
            .AlterIdx("idxFM_DICOUNT", "FM_DISCOUNT_ID", "", QStringLiteral("idxFM_DISCOUNT"));
}

void SetVersion72018(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const char *table : {"FM_GROUPS_DISCOUNT", "FM_MEDS_DISCOUNT"})
        b.AlterTable(QLatin1String(table)).Link("FM_DISCOUNT_ID", "FM_DISCOUNT", daCascade, "", "Скидка");
}

void SetVersion72019(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.DropTable("MEDDISCOUNT");
    b.AlterTable("DM_TRANSFERS").AddField("PATIENTS_ID", st::Integer, "", "Пациент");
}

void SetVersion72020(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_TRANSFERS")
        .Link("FM_DISCOUNT_ID", "FM_DISCOUNT", daRestrict, "", "Скидка")
        .Link("PATIENTS_ID", "PATIENTS", daRestrict, "", "Пациент");
}

// ---- prescriptions

// The new Boolean stays empty in the prescriptions there (72022 fills
// it), and so do those of 72024 and 72027 in the same run.
void SetVersion72021(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATDIREC")
        .NoBooleanFill()
        .AddField("SHIFT_IN_DAYS", st::Integer, "", "Смещение при копировании")
        .AddField("KEEP_INTAKE_TIME", st::Logical, "", "Сохранять время приема");
}

void SetVersion72022(TdmMedicine &dm) { RunBatchedResource(dm, "PATDIREC", "db_patdirec_72022_keep_intake_time"); }

// The planned intakes of one prescription copied to another: moved by the
// minutes between their starts, or, keeping their time of day, by the
// days, one before the target's start on by the source's length.
void SetVersion72023(TdmMedicine &dm)
{
    dm.StepAccess()->InTransaction([&dm] {
        RunThroughRIns(dm, DropProcedureText(QStringLiteral("CopyPatdirecDirAnsws")));
        RunThroughRIns(dm, ResourceProcedureText(QStringLiteral("db_copypatdirecdiransws_72023")));
        RunThroughRIns(dm, QStringLiteral("grant all on CopyPatdirecDirAnsws to public "));
    });
}

void SetVersion72024(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PATDIREC").AddField("NEED_OPEN_EDITOR", st::Logical, "", "Открывать редактор");
}

// ---- letters

void SetVersion72025(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("LETTERS").AlterField("FileName", st::String(20), "", "Имя файла");
}

// The stored names of 12 characters take their .HED form; the files on
// disk are not renamed.
void SetVersion72026(TdmMedicine &dm) { RunBatchedResource(dm, "LETTERS", "db_letters_72026_hed"); }

void SetVersion72027(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PATDIREC").AddField("SUSPENDED", st::Logical, "", "Приостановлено");
}

// ---- cash shifts, retail numbers, free payment

void SetVersion72028(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_DOC").AddField("SHIFT_CLOSED", st::Logical, "", "Смена закрыта").Idx("idxECR_NUM", "ECR_NUM");
    b.AlterTable("DM_TRANSFERS")
        .AddField("RETAIL_NUM", st::Integer, "", "Номер продажи")
        .AddField("FM_PAY_SECTION_ID", st::Integer, "", "Секция оплаты");
    b.AlterTable("FM_ACCOUNT_TRAN")
        .AddField("RETAIL_NUM", st::Integer, "", "Номер продажи")
        .Idx("idxRETAIL_NUM", "DM_DOC_ID,RETAIL_NUM");
}

void SetVersion72029(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_TRANSFERS").Link("FM_PAY_SECTION_ID", "FM_PAY_SECTION", daRestrict, "",
                                                      "Секция оплаты");
}

// Sale documents of a closed shift are closed; the check numbers of
// transfers and of document transactions become retail numbers.
void SetVersion72030(TdmMedicine &dm)
{
    RunBatchedResource(dm, "DM_DOC", "db_dm_doc_72030_shift_closed");
    RunBatchedResource(dm, "DM_TRANSFERS", "db_dm_transfers_72030_retail_num");
    RunBatchedResource(dm, "FM_ACCOUNT_TRAN", "db_fm_account_tran_72030_retail_num");
}

// A free prescribed service is paid when it is the invoiced service of its
// prescription's examination type.
void SetVersion72031(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("DIR_SERV"), ResourceText(QStringLiteral("db_dir_serv_72031_free_pay")));
}

// ---- batches

void SetVersion72032(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_LOTS")
        .AddField("DM_TRANSFERS_ID", st::Integer, "", "Позиция приходного документа")
        .Idx("idxDM_TRANSFERS_ID", "DM_TRANSFERS_ID");
}

void SetVersion72033(TdmMedicine &) {}

void SetVersion72034(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_LOTS").Link("DM_TRANSFERS_ID", "DM_TRANSFERS", daRestrict, "", "Секция оплаты");
}

void SetVersion72035(TdmMedicine &) {}

void SetVersion72036(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_LOTS")
        .DropLink("DM_TRANSFERS_ID", "DM_TRANSFERS")
        .DropIdx("idxDM_TRANSFERS_ID");
}

void SetVersion72037(TdmMedicine &dm) { TTableBuilder(dm).AlterTable("DM_LOTS").DropField("DM_TRANSFERS_ID"); }

void SetVersion72038(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_LOTS").AddField("SALE_SUM", st::Numeric(14, 6), "", "Розничная цена");
}

// Every batch takes the retail price of its first receiving transfer.
void SetVersion72039(TdmMedicine &dm)
{
    dm.StepAccess()->InTransaction(
        [&dm] { RunThroughRIns(dm, ResourceText(QStringLiteral("db_dm_lots_72039_sale_sum"))); });
}

// ---- classifiers, schedule, action trace

void SetVersion72040(TdmMedicine &dm) { CorrectClassifiers(dm); }

void SetVersion72041(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_LEG").AddField("SHOWTIME", st::Logical, "",
                                                    "Отображение времени события в сетке расписания");
}

// The root items of every listed classifier have no parent.
void SetVersion72042(TdmMedicine &dm)
{
    for (const QString &name : knownClassifiers(dm)) {
        dm.ExecTableSQLInTransaction(name,
                                     QStringLiteral("update %1 set PARENT = NULL where PARENT = 0").arg(SqlName(name)));
        dm.Log(QStringLiteral("Table %1 processed.").arg(name));
    }
}

void SetVersion72043(TdmMedicine &dm) { UpgradeActionTraceSetup(dm.StepAccess(), 1); }

// The posted rows take their key from the key pool and a trace switch
// that is off; a code there already is passed over.
void SetVersion72044(TdmMedicine &dm)
{
    AppendSysActions(dm, {{"LOGIN", "Вход в систему"}, {"OPEN_PATIENT", "Открытие ЭМК пациента"}});
}

// ---- values to synchronise, departments, classifiers

void SetVersion72045(TdmMedicine &dm)
{
    const auto oldName = [](const char *field) { return QStringList{QStringLiteral("OldName=") + QLatin1String(field)}; };
    TTableBuilder b(dm);
    b.CreateTable("MEDIVALS_UPDATE", "Обновляемые MEDIVALS").AddField("MEDIVALS_UPDATE_ID", st::Autoinc, "R");
    static const struct
    {
        const char *name;
        TColumnType type;
    } named[] = {{"ColOrRow", st::Integer},       {"KeyVal", st::Integer},        {"NomVal", st::String(100)},
                 {"Type", st::Integer},           {"Calc", st::String(255)},      {"BreezeID", st::String(20)},
                 {"JaegerLabel", st::String(255)}, {"Tableau", st::Integer},      {"Ligne", st::Integer},
                 {"TableName", st::String(15)},   {"DinLabel", st::String(30)},   {"Breeze3Label", st::String(30)},
                 {"GDSLabel", st::String(30)},    {"BRSLabel", st::String(30)}};
    for (const auto &f : named)
        b.AddField(QLatin1String(f.name), f.type, "", QString(), oldName(f.name));
    b.AddField("KRN_CREATE_DATE", st::DateTime, "", "Дата создания")
        .AddField("KRN_CREATE_USER_ID", st::Integer, "H")
        .AddField("KRN_MODIFY_DATE", st::DateTime, "", "Дата изменения")
        .AddField("KRN_MODIFY_USER_ID", st::Integer, "H")
        .AddField("OldKeyVal", st::Integer)
        .AddField("Status", st::Integer, "", "Статус",
                  LookupLines("0,1,2,3,4", "\"Не задан\",\"Игнорировать\",\"Синхронизирована\",\"Требует "
                                           "синхронизации\",\"Требует пересчета дин. таблиц\""))
        .Pk("MEDIVALS_UPDATE_ID");
    for (const char *index : {"KeyVal_ID:KeyVal", "Breeze3Label", "BreezeID", "BRSLabel", "DinLabel", "GDSLabel",
                              "JaegerLabel", "NomVal"}) {
        const QStringList parts = QString::fromLatin1(index).split(u':');
        b.Idx(QStringLiteral("CR") + parts.first(), QStringLiteral("ColOrRow,") + parts.last());
    }
    b.CreateTable("MEDIVALS_UPDATE_LOG", "Лог обновления MEDIVALS")
        .AddField("MEDIVALS_UPDATE_LOG_ID", st::Autoinc, "R")
        .AddField("TABLE_NAME", st::String(60))
        .AddField("TABLE_REC_ID", st::Integer)
        .Pk("MEDIVALS_UPDATE_LOG_ID")
        .Idx("idxTblName_TblRecID", "TABLE_NAME,TABLE_REC_ID", "U");
}

void SetVersion72046(TdmMedicine &dm) { Synchronize_MEDDEP_and_MEDECINS(dm); }

// Every listed classifier allows choosing a branch, the diagnoses (CIM10)
// do not; an item can be forbidden for choosing.
void SetVersion72047(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    TTableBuilder b(dm);
    for (const QString &name : knownClassifiers(dm)) {
        b.AlterTable(name);
        b.Table().Custom->Assign(*access->FindTableProps(name)->Custom);
        b.Table().Custom->SetValue(QStringLiteral("AllowSelectBranch"),
                                   name.toUpper() == QLatin1String("CIM10") ? QStringLiteral("0") : QStringLiteral("1"));
        b.AddField("FORBIDDEN", st::Logical, "", "Запрещен для выбора");
    }
}

// ---- virtual disks, bed profiles, treatment standards

void SetVersion72048(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("VIRTUAL_DISKS").AddField("REMOVABLE", st::Logical, "", "Сменный носитель");
}

void SetVersion72049(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("HO_DEP_BED_TYPES", "Доступные профили")
        .AddField("HO_DEP_BED_TYPES_ID", st::Autoinc, "R")
        .AddField("FM_DEP_ID", st::Integer, "R", "Отделение")
        .AddField("HO_BED_TYPE_ID", st::Integer, "R", "Профиль койки")
        .AddField("QUANTITY", st::Integer, "", "Количество коек")
        .Pk("HO_DEP_BED_TYPES_ID")
        .Idx("idxDEP_BED_TYPE", "FM_DEP_ID,HO_BED_TYPE_ID", "U")
        .Link("FM_DEP_ID", "FM_DEP", daCascade, "", "Отделение")
        .Link("HO_BED_TYPE_ID", "HO_BED_TYPE", daCascade, "", "Профиль койки");
    b.AlterTable("HO_RESDET_BEDS", "Забронированные места")
        .AddField("CURR_BED_TYPE_ID", st::Integer, "", "Текущий профиль койки")
        .Link("CURR_BED_TYPE_ID", "HO_BED_TYPE", daRestrict, "", "Текущий профиль койки");
}

void SetVersion72050(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("CP_STANDART_SERV")
        .AlterField("FREQUENCY", st::Numeric(10, 3), "", "Частота предоставления")
        .AlterField("RATIO", st::Numeric(10, 3), "", "Кратность выполнения");
    b.AlterTable("CP_STANDART_MNN").AlterField("FREQUENCY", st::Numeric(10, 3), "", "Частота назначения");
}

const TStepEntry Entries[] = {
    {"SetVersion72001", &SetVersion72001},
    {"SetVersion72002", &SetVersion72002, {71154}},
    {"SetVersion72003", &SetVersion72003, {71155}},
    {"SetVersion72004", &SetVersion72004, {71156}},
    {"SetVersion72005", &SetVersion72005, {71153}},
    {"SetVersion72006", &SetVersion72006, {71173}},
    {"SetVersion72007", &SetVersion72007},
    {"SetVersion72008", &SetVersion72008, {70343, 71157}},
    {"SetVersion72009", &SetVersion72009, {71158}},
    {"SetVersion72010", &SetVersion72010, {71179}},
    {"SetVersion72011", &SetVersion72011},
    {"SetVersion72012", &SetVersion72012, {71166}},
    {"SetVersion72013", &SetVersion72013, {71166}},
    {"SetVersion72014", &SetVersion72014, {71178}},
    {"SetVersion72015", &SetVersion72015, {71166}},
    {"SetVersion72016", &SetVersion72016, {71169}},
    {"SetVersion72017", &SetVersion72017, {71166}},
    {"SetVersion72018", &SetVersion72018, {71167}},
    {"SetVersion72019", &SetVersion72019, {71166}},
    {"SetVersion72020", &SetVersion72020, {71167}},
    {"SetVersion72021", &SetVersion72021},
    {"SetVersion72022", &SetVersion72022},
    {"SetVersion72023", &SetVersion72023},
    {"SetVersion72024", &SetVersion72024, {71203}},
    {"SetVersion72025", &SetVersion72025, {70348, 71159}},
    {"SetVersion72026", &SetVersion72026, {70349, 71160}},
    {"SetVersion72027", &SetVersion72027, {71181}},
    {"SetVersion72028", &SetVersion72028, {71164}},
    {"SetVersion72029", &SetVersion72029, {71164}},
    {"SetVersion72030", &SetVersion72030, {71165}},
    {"SetVersion72031", &SetVersion72031, {71161}},
    {"SetVersion72032", &SetVersion72032},
    {"SetVersion72033", &SetVersion72033},
    {"SetVersion72034", &SetVersion72034},
    {"SetVersion72035", &SetVersion72035},
    {"SetVersion72036", &SetVersion72036},
    {"SetVersion72037", &SetVersion72037},
    {"SetVersion72038", &SetVersion72038, {70350, 71162}},
    {"SetVersion72039", &SetVersion72039, {70351, 71163}},
    {"SetVersion72040", &SetVersion72040, {70352, 71170}},
    {"SetVersion72041", &SetVersion72041, {71175}},
    {"SetVersion72042", &SetVersion72042, {70353, 71171}},
    {"SetVersion72043", &SetVersion72043},
    {"SetVersion72044", &SetVersion72044},
    {"SetVersion72045", &SetVersion72045},
    {"SetVersion72046", &SetVersion72046, {71172}},
    {"SetVersion72047", &SetVersion72047, {71210}},
    {"SetVersion72048", &SetVersion72048},
    {"SetVersion72049", &SetVersion72049, {71177}},
    {"SetVersion72050", &SetVersion72050, {71176}},
};

} // namespace steps_72001_cpp

extern const TStepTable Steps72001 = CarryingStepTable("steps_72001.cpp", steps_72001_cpp::Entries);
