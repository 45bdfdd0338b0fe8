// The DATABASE steps 52001 to 53010: the average cost prices of the costs
// (GetMiddleCostPrice, ProcessCostPrices, RecalculateCosts), stock
// minimums per warehouse, the tax kinds of lots, the links of the schedule
// tables, the patient links of the DATA tables, the removal of cost
// folders and single fields of users, contracts, transactions, services
// and payment modes.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/meta/metadata.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_52001_cpp {

// ------------------------------------------------------------ the steps

void SetVersion52001(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MEDECINS", "Врачи и пользователи")
        .AddField("OPEN_SERV_IN_BILL", st::Logical, "", "Открывать список услуг в талоне");
}

void SetVersion52002(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Deleting a record type only empties MODELS_ID here, so the direction type outlives it.
    b.AlterTable("PL_EXAM", "Типы направлений")
        .AlterLink("MODELS_ID", "MODELS", daSetNull, "", "Тип записи", "MODELS_ID");
    b.AlterTable("PL_PATGR", "Группы пациентов в расписании")
        .AlterLink("PL_AGEND_ID", "PL_AGEND", daRestrict, "", "Модель расписания", "PL_AGEND_ID");
    // The four week models use daRestrict, so a schedule model cannot be deleted while a schedule
    // names it. The default direction type is emptied instead, and the schedule stays.
    b.AlterTable("PL_SUBJ", "Расписания")
        .AlterLink("PL_AGEND_ID1", "PL_AGEND", daRestrict, "", "Модель расписания", "PL_AGEND_ID")
        .AlterLink("PL_AGEND_ID2", "PL_AGEND", daRestrict, "", "Модель расписания вторая неделя", "PL_AGEND_ID")
        .AlterLink("PL_AGEND_ID3", "PL_AGEND", daRestrict, "", "Модель расписания третья неделя", "PL_AGEND_ID")
        .AlterLink("PL_AGEND_ID4", "PL_AGEND", daRestrict, "", "Модель расписания четвертая неделя", "PL_AGEND_ID")
        .AlterLink("PL_EXAM_ID", "PL_EXAM", daSetNull, "", "Тип направления по умолчанию", "PL_EXAM_ID");
    // A direction type in use cannot be deleted, but a schedule entry can: the patient's direction
    // stays and loses its PLANNING_ID.
    b.AlterTable("PATDIREC", "Направления пациента")
        .AlterLink("PL_EXAM_ID", "PL_EXAM", daRestrict, "", "Тип направления", "PL_EXAM_ID")
        .AlterLink("PLANNING_ID", "PLANNING", daSetNull, "", "Запись в расписании", "PLANNING_ID");
}

void SetVersion52003(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The one minimum per good gives way to DM_MED_BACKLOG below, where a quantity belongs to a
    // good and a warehouse together.
    b.AlterTable("DM_MEDS", "Товары").DropField("BACKLOG");
    // Numeric(10, 4) holds ten digits, four of them after the point, so the largest markup that
    // fits is 999999.9999.
    b.AlterTable("DM_MEDS", "Товары")
        .AddField("CAN_RETURN", st::Logical, "", "Возврат продажи разрешен")
        .AddField("MAX_MARKUP", st::Numeric(10, 4), "", "Максимальная наценка");
    // Both links cascade: deleting a good or a warehouse takes its minimums along, so no row is
    // left pointing at a missing parent.
    b.CreateTable("DM_MED_BACKLOG", "Мин. остаток товара на складах")
        .AddField("DM_MED_BACKLOG_ID", st::Autoinc, "R")
        .Pk("DM_MED_BACKLOG_ID")
        .AddField("DM_MEDS_ID", st::Integer, "R")
        .Link("DM_MEDS_ID", "DM_MEDS", daCascade, "", "Товар")
        .AddField("DM_WAREHOUSES_ID", st::Integer, "R")
        .Link("DM_WAREHOUSES_ID", "DM_WAREHOUSES", daCascade, "", "Склад")
        .AddField("QUANTITY", st::Numeric(12, 4), "R", "Мин. остаток");
    b.AlterTable("DM_LOTS", "Партии").AddField("IS_BLOCKED", st::Logical, "", "Заблокирована");
}

void SetVersion52004(TdmMedicine &dm)
{
    // With PATRONYME as third column the index also orders patients who share NOM and PRENOM. NOM
    // stays the leading column, so a search by surname alone can still use it.
    TTableBuilder(dm)
        .AlterTable("PATIENTS")
        .DropIdx("idxPATR")
        .AlterIdx("NomPrenom", "NOM,PRENOM,PATRONYME", "", "NomPrenomPatronyme");
}

void SetVersion52005(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PLANNING")
        .AddField("COULEUR_MACRO", st::Integer, "", "Цвет шрифта, вычисляемый автоматически");
}

void SetVersion52006(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    // The cascade runs from the template to the settings: deleting a template deletes the
    // EXP_HTML_SETUP rows that name it, not just the reference.
    TTableBuilder(dm)
        .AlterTable("EXP_HTML_SETUP", "Настройки экспорта ЭМК в html")
        .AddField("RECOMMEND_TEMPLATE_ID", st::Integer)
        .Link("RECOMMEND_TEMPLATE_ID", "TEMPLATE", daCascade, "", "Макет рекомендаций");
}

// The average price of a cost from the lots in stock, and the pricing of
// one cost or of every cost.
void SetVersion52007(TdmMedicine &dm)
{
    // The two drops stand before the two creating texts, so the names are free when the new
    // procedures are made. The number at the end of a resource name is the step it belongs to,
    // which lets a later step bring a new text without touching this one.
    RunProcedures(dm, {DropProcedureText(QStringLiteral("GetMiddleCostPrice")),
                       DropProcedureText(QStringLiteral("ProcessCostPrices")),
                       ResourceProcedureText("db_getmiddlecostprice_52007"), ResourceProcedureText("db_processcostprices_52007")});
}

// The prices in a currency at its latest rate of a rate type.
void SetVersion52008(TdmMedicine &dm)
{
    // Both procedures were made by step 52007 and get new texts here, so no drop is listed.
    RunProcedures(dm, {ResourceProcedureText("db_getmiddlecostprice_52008"), ResourceProcedureText("db_processcostprices_52008")});
}

void SetVersion53001(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The column that points at the folders goes first: a table cannot be dropped while a foreign
    // key still refers to it.
    b.AlterTable("DM_COSTS", "Затраты").DropField("DM_COST_FOLDERS_ID");
    b.DropTable("DM_COST_FOLDERS");
}

// Every DATA table with a patient column is linked to its patient.
void SetVersion53002(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // The table list is taken after this load, so that it shows the tables as the database has
    // them now, whatever DATA tables it holds.
    access->LoadMetadata();
    const TTablePropsList *list = access->TablePropsList;
    TTableBuilder b(dm);
    for (int i = 0; list && i < list->Count(); ++i) {
        const TTableProps *t = list->GetItem(i);
        // Views and entries with a base table are passed over, since a foreign key can be put on a
        // real table only.
        if (!t || !t->BaseTable.trimmed().isEmpty() || t->IsView)
            continue;
        // The prefix is compared in upper case: "Data12" gives "DATA" and passes, "DATES" gives
        // "DATE" and does not. A table without PATIENTS_ID has no column to link.
        if (t->TableName.left(4).toUpper() != QLatin1String("DATA") || !t->FindField(QStringLiteral("PATIENTS_ID")))
            continue;
        // The column exists already, so only the link is added. With daCascade, deleting a patient
        // deletes that patient's rows in the table.
        b.AlterTable(t->TableName).Link("PATIENTS_ID", "PATIENTS", daCascade, "", "Пациент");
    }
    // The metadata loaded above does not know the new links, so later readers must load it again.
    dm.InvalidateMetadataCache();
}

// The average weighted by the quantity in stock and the goods' factor.
void SetVersion53003(TdmMedicine &dm) { RunProcedures(dm, {ResourceProcedureText("db_getmiddlecostprice_53003")}); }

void SetVersion53004(TdmMedicine &dm)
{
    // The renamed columns hold keys of FM_TAXE_DET, which is why they are linked to it. The two
    // new FM_TAXE columns start without "R", because existing lots have no value for them until
    // step 53005 fills them.
    TTableBuilder(dm)
        .AlterTable("DM_LOTS", "Партии")
        .RenameField("NDS_IN_RATE", "FM_TAXE_DET_IN_ID", st::Integer, "R")
        .RenameField("MARKUP_NDS", "FM_TAXE_DET_OUT_ID", st::Integer, "R")
        .AlterLink("NDS_IN_RATE", "FM_TAXE_DET", daRestrict, "", "Процент НДС прихода", "FM_TAXE_DET_IN_ID")
        .AlterLink("MARKUP_NDS", "FM_TAXE_DET", daRestrict, "", "Процент НДС реализации", "FM_TAXE_DET_OUT_ID")
        .AddField("FM_TAXE_IN_ID", st::Integer)
        .Link("FM_TAXE_IN_ID", "FM_TAXE", daRestrict, "", "НДС прихода")
        .AddField("FM_TAXE_OUT_ID", st::Integer)
        .Link("FM_TAXE_OUT_ID", "FM_TAXE", daRestrict, "", "НДС реализации");
}

// The tax kinds of the lots from their rates, before they become required.
void SetVersion53005(TdmMedicine &dm)
{
    // A lot whose FM_TAXE_DET_IN_ID is 12, where rate 12 belongs to tax kind 3, gets FM_TAXE_IN_ID
    // 3. TOP 1 keeps the subquery to a single value, as SET demands. A lot with no matching rate
    // would get NULL.
    dm.ExecTableSQLInTransaction(
        QStringLiteral("DM_LOTS"),
        QStringLiteral("UPDATE DM_LOTS SET FM_TAXE_IN_ID = (SELECT TOP 1 T.FM_TAXE_ID FROM FM_TAXE_DET TD, FM_TAXE T "
                       "WHERE DM_LOTS.FM_TAXE_DET_IN_ID = TD.FM_TAXE_DET_ID AND T.FM_TAXE_ID = TD.FM_TAXE_ID)"));
    // The same lookup for the sale side, from FM_TAXE_DET_OUT_ID to FM_TAXE_OUT_ID.
    dm.ExecTableSQLInTransaction(
        QStringLiteral("DM_LOTS"),
        QStringLiteral("UPDATE DM_LOTS SET FM_TAXE_OUT_ID = (SELECT TOP 1 T.FM_TAXE_ID FROM FM_TAXE_DET TD, FM_TAXE T "
                       "WHERE DM_LOTS.FM_TAXE_DET_OUT_ID = TD.FM_TAXE_DET_ID AND T.FM_TAXE_ID = TD.FM_TAXE_ID)"));
    // Must follow both updates: a column cannot become required while a lot still holds NULL in
    // it.
    TTableBuilder(dm)
        .AlterTable("DM_LOTS", "Партии")
        .AlterField("FM_TAXE_IN_ID", st::Integer, "R")
        .AlterField("FM_TAXE_OUT_ID", st::Integer, "R");
}

// Every cost priced in the cash currency and rate type of the settings.
void SetVersion53006(TdmMedicine &dm)
{
    RunProcedures(dm, {DropProcedureText(QStringLiteral("RecalculateCosts")), ResourceProcedureText("db_recalculatecosts_53006")});
}

void SetVersion53007(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_CONTR", "Договоры")
        .AddSameNameField("NO_CLINK_PATIENTS", st::Logical, "", "Оказывать услуги пациентам без прикрепления");
}

void SetVersion53008(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_ACCOUNT_TRAN", "Транзакции")
        .AddSameNameField("CHECK_NUM", st::Integer, "", "Номер чека");
}

void SetVersion53009(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_SERV", "Услуги")
        .AddField("NEED_COMPOSITION", st::Logical, "", "Контролировать ввод факт. состава");
}

void SetVersion53010(TdmMedicine &dm)
{
    // Keys and values pair up by position: 2 is shown as F2, 12 as F12. The two lists must keep
    // the same length and order. F1 is not offered.
    TTableBuilder(dm)
        .AlterTable("FM_PAYMODE", "Способы оплаты")
        .AddField("HOT_KEY", st::Integer, "", "Горячая клавиша",
                  {"LookupKeys=2,3,4,5,6,7,8,9,10,11,12", "LookupValues=F2,F3,F4,F5,F6,F7,F8,F9,F10,F11,F12"});
}

// Name and function must carry the same number. The compiler cannot notice a wrong pair, since the
// steps share one signature. A new step needs its own pair here.
const TStepEntry Entries[] = {
    {"SetVersion52001", &SetVersion52001}, {"SetVersion52002", &SetVersion52002},
    {"SetVersion52003", &SetVersion52003}, {"SetVersion52004", &SetVersion52004},
    {"SetVersion52005", &SetVersion52005}, {"SetVersion52006", &SetVersion52006},
    {"SetVersion52007", &SetVersion52007}, {"SetVersion52008", &SetVersion52008},
    {"SetVersion53001", &SetVersion53001}, {"SetVersion53002", &SetVersion53002},
    {"SetVersion53003", &SetVersion53003}, {"SetVersion53004", &SetVersion53004},
    {"SetVersion53005", &SetVersion53005}, {"SetVersion53006", &SetVersion53006},
    {"SetVersion53007", &SetVersion53007}, {"SetVersion53008", &SetVersion53008},
    {"SetVersion53009", &SetVersion53009}, {"SetVersion53010", &SetVersion53010},
};

} // namespace steps_52001_cpp

// A const at namespace scope is private to its source file in C++; extern makes the table visible
// to the linker.
extern const TStepTable Steps52001 = StepTable("steps_52001.cpp", steps_52001_cpp::Entries);
