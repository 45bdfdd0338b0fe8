// The DATABASE steps from 75201 on: the recalled series of the drug stock
// with their series-cleaning function and the sections that keep the
// recalled flag of lots, the stock movement functions, the change of a
// product's accounting unit with the stock columns widened, the drug units
// migrated from the old drug cache, the direction-answer sections, the
// patient query of the replication module with its versions 12 and 13,
// and single fields of the finance, laboratory and warehouse tables.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "tools/vx_setup/modules/replsetup.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_75201_cpp {

// ------------------------------------------------------------ helpers

// A table's stored trigger part, an empty line, the lines given and an
// empty line.
QStringList storedPartThen(TdmMedicine &dm, const char *table, const char *column, const QStringList &lines)
{
    return TextLines(dm.GetMetaData(QLatin1String(table), QLatin1String(column))) << QString() << lines << QString();
}

// The recalled flag of the lots that the rows of inserted name, set.
const QString RecallLots =
    QStringLiteral("update DM_LOTS set IS_RECALLED = 1 from inserted inner join DM_LOTS on DM_LOTS.DM_LOTS_ID = "
                   "inserted.DM_LOTS_ID");
// The flag of the lots that the rows of deleted named, cleared where no row
// of DM_RECALLED_LOTS names the lot any more: a lot may be recalled through
// several rows (one per recalled product of a series), and stays recalled
// while any of them is left.
const QString ReleaseLots =
    QStringLiteral("update DM_LOTS set IS_RECALLED = 0 from deleted inner join DM_LOTS on DM_LOTS.DM_LOTS_ID = "
                   "deleted.DM_LOTS_ID where not exists (select * from DM_RECALLED_LOTS R where R.DM_LOTS_ID = "
                   "deleted.DM_LOTS_ID)");

// ------------------------------------------------------------ the steps

void SetVersion75201(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TReplicationSetup>(dm.StepAccess(), 12); }

// The patient query with the partner's notification asked for.
void SetVersion75202(TdmMedicine &dm)
{
    RunThroughRIns(dm, ResourceProcedureText("db_spsendpatientemkquery_75202"));
}

// ---- recalled series

// The fields of a recall letter as the recall data hold them.
void letterFields(TTableBuilder &b)
{
    b.AddField("MNFGRNX", st::Numeric(16, 1), "R", "Служебное поле (MNFGRNX)")
        .AddField("MNFNX", st::Numeric(16, 1), "R", "Служебное поле (MNFNX)")
        .AddField("LETTERSNR", st::String(50), "R", "Номер письма")
        .AddField("LETTERSDT", st::Date, "R", "Дата письма")
        .AddField("LABNMR", st::String(200), "R", "Лаборатория, забраковавшая препарат")
        .AddField("QUALNMR", st::String(255), "R", "Показатели, по которым забракован препарат")
        .AddField("TRADENMNX", st::Numeric(16, 1), "R", "Служебное поле (TRADENMNX)")
        .AddField("INNNX", st::Numeric(16, 1), "R", "Служебное поле (INNNX)");
}

// The product, maker and series that a recall names.
void seriesFields(TTableBuilder &b)
{
    b.AddField("MNFNMR", st::String(150), "R", "Наименование производителя")
        .AddField("COUNTRYR", st::String(150), "R", "Страна производителя")
        .AddField("DRUGTXT", st::String(255), "R", "Препарат")
        .AddField("SERNM", st::String(150), "R", "Номер серии");
}

// The function is dropped first when it is there, so that a run that
// failed in the declarations runs again.
void SetVersion75203(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_LOTS")
        .AddField("IS_RECALLED", st::Bit, "", "Изъято из обращения")
        .AddField("SERIES_CLEAN", st::String(50), "", "Номер серии без спец.символов")
        .Idx("idxSERIES_CLEAN", "SERIES_CLEAN");
    b.CreateTable("DM_RECALLED_SERIES", "Забракованные серии")
        .AddField("DM_RECALLED_SERIES_ID", st::Autoinc, "R")
        .Pk("DM_RECALLED_SERIES_ID")
        .AddField("CREATE_DATE", st::DateTime, "R", "Дата создания")
        .AddField("CHECK_DATE", st::DateTime, "", "Дата обработки")
        .AddField("CHECK_RESULT", st::Bit, "R", "Найдены забракованные партии");
    seriesFields(b);
    b.AddField("SERIES_CLEAN", st::String(50), "R", "Номер серии без спец.символов")
        .Idx("idxUNUQ1", "DRUGTXT,MNFNMR,COUNTRYR,SERIES_CLEAN", "U")
        .Idx("idxSERIES_CLEAN", "SERIES_CLEAN");
    b.CreateTable("DM_RECALLED_SERIES_INFO", "Информация о забракованных сериях")
        .AddField("DM_RECALLED_SERIES_INFO_ID", st::Autoinc, "R")
        .Pk("DM_RECALLED_SERIES_INFO_ID")
        .AddField("DM_RECALLED_SERIES_ID", st::Integer, "R", "Забракованная серия")
        .AddField("CREATE_DATE", st::DateTime, "R", "Дата создания");
    letterFields(b);
    b.Link("DM_RECALLED_SERIES_ID", "DM_RECALLED_SERIES", daCascade, "", "Забракованные серии")
        .Idx("idxDM_RECALLED_SERIES_ID", "DM_RECALLED_SERIES_ID")
        .Idx("idxLETTERSNR", "LETTERSNR")
        .Idx("idxLETTERSDT", "LETTERSDT");
    b.CreateTable("DM_RECALLED_MEDS", "Препараты забракованной серии")
        .AddField("DM_RECALLED_MEDS_ID", st::Autoinc, "R")
        .Pk("DM_RECALLED_MEDS_ID")
        .AddField("DM_MEDS_ID", st::Integer, "R")
        .AddField("DM_RECALLED_SERIES_ID", st::Integer, "R")
        .Link("DM_MEDS_ID", "DM_MEDS", daRestrict, "", "Товар")
        .Link("DM_RECALLED_SERIES_ID", "DM_RECALLED_SERIES", daRestrict, "", "Забракованные серии")
        .Idx("idxUNIQ1", "DM_MEDS_ID,DM_RECALLED_SERIES_ID", "U")
        .Idx("idxDM_RECALLED_SERIES_ID", "DM_RECALLED_SERIES_ID");
    b.CreateTable("DM_RECALLED_LOTS", "Партии забракованных серий")
        .AddField("DM_RECALLED_LOTS_ID", st::Autoinc, "R")
        .Pk("DM_RECALLED_LOTS_ID")
        .AddField("DM_LOTS_ID", st::Integer, "R")
        .AddField("DM_RECALLED_MEDS_ID", st::Integer, "R")
        .Link("DM_LOTS_ID", "DM_LOTS", daRestrict, "", "Партия")
        .Link("DM_RECALLED_MEDS_ID", "DM_RECALLED_MEDS", daCascade, "", "Препараты забракованной серии")
        .Idx("idxUNIQ1", "DM_LOTS_ID,DM_RECALLED_MEDS_ID", "U")
        .Idx("idxDM_RECALLED_MEDS_ID", "DM_RECALLED_MEDS_ID");
    b.CreateTable("DM_RECALLED_DATA_TEMP", "Данные забракованных серий")
        .AddField("DM_RECALLED_DATA_TEMP_ID", st::Autoinc, "R")
        .Pk("DM_RECALLED_DATA_TEMP_ID");
    letterFields(b);
    seriesFields(b);
    b.AddField("SERIES_CLEAN", st::String(150), "R", "Номер серии без спец.символов");
    RunThroughRIns(dm, DropFunctionText(QStringLiteral("dmGetSeriesClean")));
    dm.ExecResourceScript(QStringLiteral("dbo_dmGetSeriesClean_75203"));
}

// Every lot's cleaned series and recalled flag, then the sections that
// keep them: a lot's own on insert and on a new series, the recalled
// lots' on insert, update and delete.
void SetVersion75204(TdmMedicine &dm)
{
    RunThroughRIns(dm, QStringLiteral("update DM_LOTS set SERIES_CLEAN = dbo.dmGetSeriesClean(SERIES), IS_RECALLED = 0"));
    TTableBuilder b(dm);
    b.AlterTable("DM_LOTS")
        .TriggerLines(tpInsertBody,
                      storedPartThen(dm, "DM_LOTS", "INSERT_BODY",
                                     {QStringLiteral("update DM_LOTS set IS_RECALLED = isnull(inserted.IS_RECALLED, "
                                                     "0), SERIES_CLEAN = dbo.dmGetSeriesClean(inserted.SERIES)"),
                                      QStringLiteral("from inserted inner join DM_LOTS on DM_LOTS.DM_LOTS_ID = "
                                                     "inserted.DM_LOTS_ID")}))
        .TriggerLines(tpUpdateBody,
                      storedPartThen(dm, "DM_LOTS", "UPDATE_BODY",
                                     {QStringLiteral("if update(SERIES)"),
                                      QStringLiteral("   update DM_LOTS set SERIES_CLEAN = "
                                                     "dbo.dmGetSeriesClean(inserted.SERIES) from inserted inner join "
                                                     "DM_LOTS on DM_LOTS.DM_LOTS_ID = inserted.DM_LOTS_ID")}));
    b.AlterTable("DM_RECALLED_LOTS")
        .TriggerLines(tpInsertBody, storedPartThen(dm, "DM_RECALLED_LOTS", "INSERT_BODY", {RecallLots}))
        .TriggerLines(tpUpdateBody,
                      storedPartThen(dm, "DM_RECALLED_LOTS", "UPDATE_BODY", {ReleaseLots, QString(), RecallLots}))
        .TriggerLines(tpDeleteBody, storedPartThen(dm, "DM_RECALLED_LOTS", "DELETE_BODY", {ReleaseLots}));
}

// ---- bill lines of imported records

void SetVersion75205(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DATA_MOTCONSU_BILLDET").Link("FM_BILL_ID", "FM_BILL", daSetNull, "", "Талон");
    b.AlterTable("FM_BILLDET").TriggerSql(tpDeleteBody, QStringLiteral("db_fm_billdet_75205_delete_body"));
}

void SetVersion75206(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DATA_MOTCONSU_BILLDET").AddField("KABINET", st::String(20), "", "Кабинет");
}

// ---- single fields

void SetVersion75207(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("LAB_CONTTYPE")
        .AddField("TYPE", st::String(50), "", "Тип контейнера")
        .AddField("VOLUME", st::Numeric(16, 6), "", "Объём")
        .AddField("SIGN", st::Integer, "", "Признак", LookupLines("0,1", "\"Первичный\",\"Вторичный\""));
}

void SetVersion75208(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_ORG")
        .AddField("LUMARIN_CLINIC_CODE", st::String(20), "", "Код клиники (Лумарин)")
        .AddField("LUMARIN_NET_CODE", st::String(20), "", "Код сети (Лумарин)")
        .Idx("idxLUMARIN_CLINIC_CODE", "LUMARIN_CLINIC_CODE")
        .Idx("idxLUMARIN_NET_CODE", "LUMARIN_NET_CODE");
}

void SetVersion75209(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_MED_COSTS").AddField("QUANTITY", st::Numeric(20, 6), "", "Количество");
    b.AlterTable("DM_TRANSFER_COSTS").AddField("QUANTITY", st::Numeric(20, 6), "", "Количество");
}

void SetVersion75210(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("LAB_METHODS").AlterField("UNIT", st::String(30), "", "Единица измерения");
}

void SetVersion75211(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_MEDS")
        .AddField("FACTORING_QUANTITY", st::Numeric(20, 6), "", "Количество для производства")
        .AddField("FACTORING_MEASURE_ID", st::Integer, "", "Ед. измерения производства")
        .Link("FACTORING_MEASURE_ID", "DM_MEASURE", daRestrict, "", "Ед. измерения", "DM_MEASURE_ID");
    b.AlterTable("DM_MIXTURES")
        .AddField("DM_MEASURE_ID", st::Integer, "", "Ед. измерения")
        .Link("DM_MEASURE_ID", "DM_MEASURE", daRestrict, "", "Ед. измерения");
}

void SetVersion75212(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_WAREHOUSES")
        .AddField("WRITEOFF_TYPE", st::String(1), "", "Порядок списания",
                  LookupLines("L,S,P,E", "\"Номер партии\",\"Серия\",\"Цена\",\"Срок годности\""))
        .AddField("RISING", st::String(1), "", "Последовательность списания",
                  LookupLines("U,D", "\"По возрастанию\",\"По убыванию\""));
}

void SetVersion75213(TdmMedicine &) {}

void SetVersion75214(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DS_OUTER_DICTPARAMS")
        .AddField("HIDE_RESCOUNTRPT", st::Logical, "", "Не используется в отчете по статистике")
        .AddField("KOEF_RESCOUNTRPT", st::Numeric(14, 6), "", "Коэффициент для количества исследований");
}

// ---- database links, stock movements, replication

void SetVersion75215(TdmMedicine &dm) { TKrnUpgrade::AddDatabaseLinksToAllTables(dm.StepAccess()); }

// Both functions or neither, on SQL Server.
void SetVersion75216(TdmMedicine &dm)
{
    dm.RunMssqlInTransaction({ResourceProcedureText("db_dmgetlottransfers_75216"),
                              ResourceProcedureText("db_dmgettransfers_75216")},
                             TOnOracle::RunNothing);
}

void SetVersion75217(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TReplicationSetup>(dm.StepAccess(), 13); }

// ---- drug units

// The units of the drugs from the old drug cache, when the database has
// the cache, with the log of the problems met.
void SetVersion75218(TdmMedicine &dm) { dm.UpgradeDrugsMeds(); }

// ---- therapy checks of directions

void SetVersion75219(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATDIREC")
        .AddField("THERAPY_CHECK_STATE", st::Integer, "", "Конфликты с другими назначениями",
                  LookupLines("0,1,2", "\"Не проверялось\",\"Проверялось\",\"Есть конфликт\""));
}

// Every direction with drugs that is not cancelled starts unchecked.
void SetVersion75220(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("PATDIREC"),
                    QStringLiteral("update PATDIREC set THERAPY_CHECK_STATE = 0\r\n"
                                   "from PATDIREC join PATDIREC_DRUGS on PATDIREC_DRUGS.PATDIREC_ID = "
                                   "PATDIREC.PATDIREC_ID\r\n"
                                   "where IsNull(PATDIREC.DIR_STATE, 0) <> 3"));
}

void SetVersion75221(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("rm_tables"),
                    QStringLiteral("update rm_tables set log_records = 0 where log_records is null"));
}

// ---- direction answers

// The counts of the directions, the events of answer records and the
// answers' bills, one bill to one answer.
void SetVersion75222(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DIR_ANSW")
        .TriggerSql(tpInsertBody, QStringLiteral("db_dir_answ_75222_insert_body"))
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dir_answ_75222_update_body"));
}

void SetVersion75223(TdmMedicine &) {}

// ---- the accounting unit of products

// The procedure is dropped first when it is there, so that a run that
// failed in the declarations runs again; the clients call it under their
// own logins.  Every quantity and price column of the stock widened.
void SetVersion75224(TdmMedicine &dm)
{
    const QString name = QStringLiteral("dm_update_meds_measure");
    RunOnLightQuery(dm, DropProcedureText(name));
    RunOnLightQuery(dm, ResourceProcedureText("db_dm_update_meds_measure_75224"));
    RunOnLightQuery(dm, QStringLiteral("grant execute on %1 to public").arg(SqlName(name)));
    const TColumnType wide = st::Numeric(20, 10);
    TTableBuilder b(dm);
    b.AlterTable("DM_LOTS")
        .AlterField("PRICE", wide, "", "Цена за ед.")
        .AlterField("QUANTITY", wide, "", "Количество")
        .AlterField("DEV_PRICE", wide, "", "Цена учета")
        .AlterField("SALE_SUM", wide, "", "Розничная цена")
        .AlterField("CREATOR_PRICE", wide, "", "Цена производителя");
    b.AlterTable("DM_WAREHOUSE").AlterField("QUANTITY", wide, "", "Количество");
    b.AlterTable("DM_MED_BACKLOG").AlterField("QUANTITY", wide, "", "Мин. остаток");
    b.AlterTable("DM_TRANSFERS")
        .AlterField("QUANTITY", wide, "", "Количество")
        .AlterField("LACK", wide, "", "Недостача")
        .AlterField("SPOILAGE", wide, "", "Некондиция")
        .AlterField("PRICE", wide, "", "Цена списания")
        .AlterField("SUM_NDS", wide, "", "Цена с НДС")
        .AlterField("NDS_IN_MONEY", wide, "", "Цена НДС")
        .AlterField("SUM_WOUT_NDS", wide, "", "Цена без НДС")
        .AlterField("SALE_SUM", wide, "", "Цена реализации")
        .AlterField("MEASURE_FACTOR", wide, "", "Коэффициент пересчета");
    b.AlterTable("DM_WAREHOUSE_DIFF")
        .AlterField("CALC_COUNT", wide, "", "Учетный остаток")
        .AlterField("CURRENT_COUNT", wide, "", "Рассчитанный остаток");
    b.AlterTable("DM_DEM_GOODS")
        .AlterField("PRICE", wide, "", "Цена за ед.")
        .AlterField("QUANTITY", wide, "", "Количество")
        .AlterField("MEASURE_FACTOR", wide, "", "Коэффициент пересчета");
    b.AlterTable("DM_DEM_GOODS_TREE").AlterField("QUANTITY", wide, "", "Количество");
    b.AlterTable("DM_MEDS_WRITEOFF")
        .AlterField("QUANTITY_TOTAL", wide, "", "Общее количество")
        .AlterField("QUANTITY_PROVIDED", wide, "", "Списанное количество");
    b.AlterTable("DM_MEDS_WRITEOFF_TRANSFERS").AlterField("QUANTITY", wide, "", "Количество");
}

const TStepEntry Entries[] = {
    {"SetVersion75201", &SetVersion75201, {71251, 72284}}, {"SetVersion75202", &SetVersion75202, {71252, 72287}},
    {"SetVersion75203", &SetVersion75203, {72297}},        {"SetVersion75204", &SetVersion75204, {72298}},
    {"SetVersion75205", &SetVersion75205},                 {"SetVersion75206", &SetVersion75206, {71255, 72290}},
    {"SetVersion75207", &SetVersion75207},                 {"SetVersion75208", &SetVersion75208, {72306}},
    {"SetVersion75209", &SetVersion75209, {72293}},        {"SetVersion75210", &SetVersion75210},
    {"SetVersion75211", &SetVersion75211, {72293}},        {"SetVersion75212", &SetVersion75212, {72296}},
    {"SetVersion75213", &SetVersion75213},                 {"SetVersion75214", &SetVersion75214, {71258, 72303}},
    {"SetVersion75215", &SetVersion75215, {72302}},        {"SetVersion75216", &SetVersion75216, {72301}},
    {"SetVersion75217", &SetVersion75217, {72304}},        {"SetVersion75218", &SetVersion75218},
    {"SetVersion75219", &SetVersion75219, {72363}},        {"SetVersion75220", &SetVersion75220, {72364}},
    {"SetVersion75221", &SetVersion75221, {72305}},        {"SetVersion75222", &SetVersion75222},
    {"SetVersion75223", &SetVersion75223},                 {"SetVersion75224", &SetVersion75224, {72324}},
};

} // namespace steps_75201_cpp

extern const TStepTable Steps75201 = StepTable("steps_75201.cpp", steps_75201_cpp::Entries);
