// The DATABASE steps from 72101 on: retail sale dates of transfers, the
// stock functions in the item's base measure, quantities with six
// decimals, the table of stock differences with dmCalcDiffWarehouses that
// fills it, a patient's open debts as text, indexes of transfers, HL7
// message identifiers and codes, the tax group of a cash register, the
// transparency of examination types, the link of stored values and norms
// to the parameter list, the status chain of a laboratory referral, the
// tax of a payment part, the archive flag of the schedule, the guards
// against changing accepted stock documents, UpdateWhQuantity and the
// unique stock row of a batch in a warehouse.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_72101_cpp {

// ------------------------------------------------------------ helpers

const QString patDebt = QStringLiteral("GetPatientPatDebtStr");
const QString fizDebt = QStringLiteral("GetPatientFizDebtStr");

// Both debt texts of a version dropped, made and granted in one
// transaction, the SQL Server texts sent whatever the server.
void createDebtTexts(TdmMedicine &dm, int version)
{
    dm.StepAccess()->InTransaction([&] {
        for (const QString &name : {patDebt, fizDebt}) {
            RunThroughRIns(dm, DropProcedureText(name));
            RunThroughRIns(dm, ResourceProcedureText(QStringLiteral("db_%1_%2").arg(name.toLower(), QString::number(version))));
            RunThroughRIns(dm, QStringLiteral("grant all on %1 to public ").arg(name));
        }
    });
}

// A trigger part of the table: an empty line, the guard of a text
// resource, an empty line, then the part as stored.
QStringList guardedPart(TdmMedicine &dm, const char *table, const char *column, const char *resource)
{
    QStringList part{QString()};
    part << TextLines(ResourceText(QLatin1String(resource))) << QString();
    part << TextLines(dm.GetMetaData(QLatin1String(table), QLatin1String(column)));
    return part;
}

void setField(TDBCache &cache, const char *field, const QVariant &value)
{
    cache.FieldByName(QLatin1String(field))->SetValue(value);
}

// ------------------------------------------------------------ the steps

// ---- stock: retail dates, functions, six decimals

// Lines of accepted documents other than retail ones are sold when their
// document is accepted.
void SetVersion72101(TdmMedicine &dm)
{
    dm.ExecTableSQLInTransaction(QStringLiteral("DM_TRANSFERS"),
                                 QStringLiteral("update DM_TRANSFERS set ACPT_RETAIL_DATE = DM_DOC.ACCEPT_DATE\r\n"
                                                "  from DM_TRANSFERS\r\n"
                                                "  inner join DM_DOC on DM_DOC.DM_DOC_ID = DM_TRANSFERS.DM_DOC_ID\r\n"
                                                " where DM_DOC.ACCEPTED = 1\r\n"
                                                "   and DM_DOC.DM_DOC_TYPE_ID <> 8"));
}

// Every quantity counts in the item's base measure.
void SetVersion72102(TdmMedicine &dm)
{
    RunProcedures(dm, {ResourceProcedureText(QStringLiteral("db_dmgetlottransfers_72102")),
                       ResourceProcedureText(QStringLiteral("db_dmgettransfers_72102"))});
}

void SetVersion72103(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_TRANSFERS").AlterField("QUANTITY", st::Numeric(20, 6), "", "Количество");
    b.AlterTable("DM_WAREHOUSE").AlterField("QUANTITY", st::Numeric(20, 6), "", "Количество");
}

void SetVersion72104(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_TRANSFERS")
        .AlterField("LACK", st::Numeric(20, 6), "", "Недостача")
        .AlterField("SPOILAGE", st::Numeric(20, 6), "", "Некондиция");
}

void SetVersion72105(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("TEMPLATE").AlterField("FileName", st::String(20), "", "Имя файла");
}

// ---- the stock differences

void SetVersion72106(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("DM_WAREHOUSE_DIFF")
        .AddField("DM_WAREHOUSE_DIFF_ID", st::Autoinc, "R")
        .AddField("DM_WAREHOUSES_ID", st::Integer, "R", "Склад")
        .AddField("DM_LOTS_ID", st::Integer, "R", "Партия")
        .AddField("CURRENT_COUNT", st::Numeric(20, 6), "", "Учетный остаток")
        .AddField("NEW_COUNT", st::Numeric(20, 6), "", "Рассчитанный остаток")
        .Pk("DM_WAREHOUSE_DIFF_ID");
}

void SetVersion72107(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_WAREHOUSE_DIFF")
        .Link("DM_WAREHOUSES_ID", "DM_WAREHOUSES", daCascade, "", "Склад")
        .Link("DM_LOTS_ID", "DM_LOTS", daCascade, "", "Партия");
}

void SetVersion72108(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_WAREHOUSE_DIFF")
        .DropField("NEW_COUNT")
        .AddField("CALC_COUNT", st::Numeric(20, 6), "", "Рассчитанный остаток");
}

// The whole history is recalculated whatever date is passed; the keys are
// the procedure's own, as it empties and refills the table alone.
void SetVersion72109(TdmMedicine &dm)
{
    RunProcedures(dm, {DropProcedureText(QStringLiteral("dmCalcDiffWarehouses")),
                       ResourceProcedureText(QStringLiteral("db_dmcalcdiffwarehouses_72109")),
                       QStringLiteral("GRANT ALL ON dmCalcDiffWarehouses TO public")});
}

void SetVersion72110(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const char *table : {"DM_DEM_GOODS", "DM_DEM_GOODS_TREE", "DM_LOTS"})
        b.AlterTable(QLatin1String(table)).AlterField("QUANTITY", st::Numeric(20, 6), "", "Количество");
}

// The expense side of repricing counts only lines with a repriced batch.
void SetVersion72111(TdmMedicine &dm)
{
    RunProcedures(dm, {ResourceProcedureText(QStringLiteral("db_dmcalcdiffwarehouses_72111"))});
}

// ---- debts as text

// The contract of a debt is its invoice's.
void SetVersion72112(TdmMedicine &dm) { createDebtTexts(dm, 72112); }

void SetVersion72113(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_TRANSFERS")
        .Idx("idxRETAIL_ITEM_ID", "RETAIL_ITEM_ID")
        .Idx("idxCHECK_NUM", "CHECK_NUM")
        .Idx("idxDM_REPRICE_LOTS_ID", "DM_REPRICE_LOTS_ID")
        .Idx("idxRETAIL_NUM", "RETAIL_NUM");
}

// The contract of a debt is that of the payment part's contract link.
void SetVersion72114(TdmMedicine &dm) { createDebtTexts(dm, 72114); }

// ---- HL7, cash registers, examination types

void SetVersion72115(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HL7_EVENTS").AddField("MESSAGE_ID", st::String(32));
}

void SetVersion72116(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HL7_EVENTS_LOG").AddField("MESSAGE_ID", st::String(32));
}

void SetVersion72117(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_TAXE")
        .AddField("KKM_TAXE_CODE", st::Integer, "", "Налоговая группа в ККМ",
                  LookupLines("0,1,2,3,4", "\"Не задана\",\"Группа 1\",\"Группа 2\",\"Группа 3\",\"Группа 4\""));
}

void SetVersion72118(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AddField("IS_TRANSPARENT", st::Logical, "", "Прозрачность вида приема");
}

void SetVersion72119(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("HL7_EVENTS")
        .AddField("EXT_CODE1", st::String(100))
        .AddField("EXT_CODE2", st::String(100));
}

// ---- stored values and norms on the parameter list

void SetVersion72120(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const char *table : {"NORM_VALS", "NORM_RNG"})
        b.AlterTable(QLatin1String(table))
            .AddField("DS_PARAMS_ID", st::Integer, "", "Параметр")
            .AddField("LAB_METHODS_ID", st::Integer, "", "Методика")
            .Link("DS_PARAMS_ID", "DS_PARAMS", daRestrict, "", "Параметр")
            .Link("LAB_METHODS_ID", "LAB_METHODS", daCascade, "", "Методика");
}

// The values take their parameter by the structure's column and row, then
// by table and field; a value that a norm refers to and that neither finds
// gets a parameter of its own; the norms take their value's parameter.
// What was done before a failure stays.
void SetVersion72121(TdmMedicine &dm)
{
    RunThroughRIns(dm, ResourceText(QStringLiteral("db_valeurs_71093_by_col_row")));
    RunThroughRIns(dm, ResourceText(QStringLiteral("db_valeurs_71093_by_field")));
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    std::unique_ptr<TDBCache> params = LoadAll(dm, QStringLiteral("DS_PARAMS"), QStringLiteral("*"));
    const TStepRows values =
        OpenRows(dm, QStringLiteral("select distinct v.valeurs_id, v.nom, v.base, v.champ, v.medivals_col_id, "
                                    "v.medivals_row_id from valeurs v inner join norm_vals n on n.valeurs_id = "
                                    "v.valeurs_id where v.ds_params_id is null"));
    for (int i = 0; i < values.Count(); ++i) {
        const int key = access->GetID(QStringLiteral("DS_PARAMS"));
        params->Append();
        setField(*params, "DS_PARAMS_ID", key);
        setField(*params, "LABEL", values.Value(i, QStringLiteral("NOM")));
        setField(*params, "TABLE_NAME", values.Value(i, QStringLiteral("BASE")));
        setField(*params, "FIELD_NAME", values.Value(i, QStringLiteral("CHAMP")));
        setField(*params, "MEDIVALS_COL_ID", values.Value(i, QStringLiteral("MEDIVALS_COL_ID")));
        setField(*params, "MEDIVALS_ROW_ID", values.Value(i, QStringLiteral("MEDIVALS_ROW_ID")));
        params->Post();
        RunThroughRIns(dm, QStringLiteral("update VALEURS set DS_PARAMS_ID = %1 where VALEURS_ID = %2")
                               .arg(QString::number(key),
                                    QString::number(values.Value(i, QStringLiteral("VALEURS_ID")).toInt())));
    }
    for (const char *table : {"NORM_VALS", "NORM_RNG"})
        RunOnLightQuery(dm, QStringLiteral("update %1 set DS_PARAMS_ID = VALEURS.DS_PARAMS_ID\r\n"
                                           "  from %1\r\n"
                                           "  inner join VALEURS on VALEURS.VALEURS_ID = %1.VALEURS_ID")
                                .arg(QLatin1String(table)));
}

// ---- laboratory referrals, currency rates, payment parts, the schedule

void SetVersion72122(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATDIREC")
        .AlterField("STATE", st::String(1), "", "Состояние направления",
                    LookupLines("D,B,T,L,W,A,R,C",
                                "\"Заказано\",\"Биоматериал забран\",\"Транспортировка\",\"Доставлено в "
                                "лабораторию\",\"Разрешена обработка\",\"В обработке\",\"Получен "
                                "результат\",\"Исследование выполнено\""))
        .AddField("LAB_DATE", st::DateTime, "", "Дата доставки биоматериала в лабораторию")
        .AddField("MEDECINS_LAB_ID", st::Integer, "",
                  "Пользователь, зарегистрировавший поступление биоматериала в лабораторию")
        .AddField("READY_DATE", st::DateTime, "", "Дата готовности к обработке")
        .AddField("MEDECINS_READY_ID", st::Integer, "", "Пользователь, установивший статус готовности к обработке")
        .AddField("START_DATE", st::DateTime, "", "Дата начала обработки")
        .AddField("MEDECINS_START_ID", st::Integer, "", "Пользователь, установивший статус начала обработки")
        .AddField("COMPL_DATE", st::DateTime, "", "Дата выполнения исследования")
        .AddField("MEDECINS_COMPL_ID", st::Integer, "", "Пользователь, выполнивший исследование")
        .Link("MEDECINS_LAB_ID", "MEDECINS", daSetNull, "",
              "Пользователь, зарегистрировавший поступление биоматериала в лабораторию")
        .Link("MEDECINS_READY_ID", "MEDECINS", daSetNull, "", "Пользователь, установивший статус готовности к обработке")
        .Link("MEDECINS_START_ID", "MEDECINS", daSetNull, "", "Пользователь, установивший статус начала обработки")
        .Link("MEDECINS_COMPL_ID", "MEDECINS", daSetNull, "", "Пользователь, выполнивший исследование");
}

void SetVersion72123(TdmMedicine &dm) { TTableBuilder(dm).AlterTable("FM_COURS_TYPE", "Типы курсов валют"); }

void SetVersion72124(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET_PAY")
        .AddField("FM_TAXE_ID", st::Integer, "", "Налог")
        .Link("FM_TAXE_ID", "FM_TAXE", daSetNull, "", "Налог");
}

void SetVersion72125(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATDIREC")
        .AddField("TRANSP_DATE", st::DateTime, "", "Дата транспортировки")
        .AddField("MEDECINS_TRANSP_ID", st::Integer, "", "Пользователь, выполнивший отправку биоматериала")
        .AddField("RES_DATE", st::DateTime, "", "Дата получения результата")
        .AddField("MEDECINS_RES_ID", st::Integer, "", "Пользователь, получивший результат")
        .Link("MEDECINS_TRANSP_ID", "MEDECINS", daSetNull, "", "Пользователь, выполнивший отправку биоматериала")
        .Link("MEDECINS_RES_ID", "MEDECINS", daSetNull, "", "Пользователь, получивший результат");
}

void SetVersion72126(TdmMedicine &dm)
{
    static const char *const updates[][2] = {
        {"PL_SUBJ", "update PL_SUBJ  set ARCHIVE = 0 where ARCHIVE is NULL"},
        {"PL_PARAM", "update PL_PARAM set ARCHIVE = 0 where ARCHIVE is NULL"},
        {"PL_AGEND", "update PL_AGEND set ARCHIVE = 0 where ARCHIVE is NULL"},
    };
    for (const auto &u : updates)
        dm.ExecTableSQLInTransaction(QLatin1String(u[0]), QLatin1String(u[1]));
}

// ---- accepted stock documents, the stock rows

// An accepted document keeps its listed columns and stays; an accepted
// document other than a retail one keeps its lines.  The kernel's own
// audit update changes none of the listed columns.
void SetVersion72127(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_DOC")
        .TriggerLines(tpUpdateBody, guardedPart(dm, "DM_DOC", "UPDATE_BODY", "db_dm_doc_72127_update_guard"))
        .TriggerLines(tpDeleteBody, guardedPart(dm, "DM_DOC", "DELETE_BODY", "db_dm_doc_72127_delete_guard"));
    b.AlterTable("DM_TRANSFERS")
        .TriggerLines(tpInsertBody, guardedPart(dm, "DM_TRANSFERS", "INSERT_BODY", "db_dm_transfers_72127_insert_guard"))
        .TriggerLines(tpUpdateBody, guardedPart(dm, "DM_TRANSFERS", "UPDATE_BODY", "db_dm_transfers_72127_update_guard"))
        .TriggerLines(tpDeleteBody, guardedPart(dm, "DM_TRANSFERS", "DELETE_BODY", "db_dm_transfers_72127_delete_guard"));
}

void SetVersion72128(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MEDECINS")
        .AddField("ACTIVE_DIRECTORY_GUID", st::String(40), "", "GUID-идентификатор пользователя из Active Directory");
}

// Made without a transaction, whatever the server; an earlier one is
// dropped first.
void SetVersion72129(TdmMedicine &dm)
{
    RunThroughRIns(dm, DropProcedureText(QStringLiteral("UpdateWhQuantity")));
    RunThroughRIns(dm, ResourceProcedureText(QStringLiteral("db_updatewhquantity_72129")));
    RunThroughRIns(dm, QStringLiteral("grant all on UpdateWhQuantity to public"));
}

void SetVersion72130(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_WAREHOUSE").Idx("idxLOTS_WAREHOUSES", "DM_LOTS_ID,DM_WAREHOUSES_ID", "U");
    b.AlterTable("DM_TRANSFERS").AlterLink("DM_LOTS_ID", "DM_LOTS", daCascade, "", "Партия");
}

const TStepEntry Entries[] = {
    {"SetVersion72101", &SetVersion72101, {71192}},        {"SetVersion72102", &SetVersion72102, {71190}},
    {"SetVersion72103", &SetVersion72103, {71196}},        {"SetVersion72104", &SetVersion72104, {71196}},
    {"SetVersion72105", &SetVersion72105},                 {"SetVersion72106", &SetVersion72106, {71193}},
    {"SetVersion72107", &SetVersion72107, {71193}},        {"SetVersion72108", &SetVersion72108, {71193}},
    {"SetVersion72109", &SetVersion72109, {71194}},        {"SetVersion72110", &SetVersion72110, {71196}},
    {"SetVersion72111", &SetVersion72111, {71195}},        {"SetVersion72112", &SetVersion72112, {71212, 71228}},
    {"SetVersion72113", &SetVersion72113, {71197}},        {"SetVersion72114", &SetVersion72114, {71212, 71228}},
    {"SetVersion72115", &SetVersion72115, {71219}},        {"SetVersion72116", &SetVersion72116, {71219}},
    {"SetVersion72117", &SetVersion72117},                 {"SetVersion72118", &SetVersion72118},
    {"SetVersion72119", &SetVersion72119, {71219}},        {"SetVersion72120", &SetVersion72120, {70357, 71207}},
    {"SetVersion72121", &SetVersion72121, {70358, 71208}}, {"SetVersion72122", &SetVersion72122, {71198}},
    {"SetVersion72123", &SetVersion72123, {71199}},        {"SetVersion72124", &SetVersion72124},
    {"SetVersion72125", &SetVersion72125, {71198}},        {"SetVersion72126", &SetVersion72126, {71202}},
    {"SetVersion72127", &SetVersion72127, {71206}},        {"SetVersion72128", &SetVersion72128},
    {"SetVersion72129", &SetVersion72129, {71204}},        {"SetVersion72130", &SetVersion72130, {71204}},
};

} // namespace steps_72101_cpp

extern const TStepTable Steps72101 = CarryingStepTable("steps_72101.cpp", steps_72101_cpp::Entries);
