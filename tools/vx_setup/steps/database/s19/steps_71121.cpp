// The DATABASE steps from 71121 on, the last of the run from 71001:
// compound drugs, units of measure and conversion factors of demand lines
// with SetDemandStatus counting in base units, complex drugs and intake
// texts of prescriptions, administration routes of examination groups,
// unique and plain indexes of the drug tables, laboratory tickets at
// sampling, base methods, the value type and expressions of parameters,
// text results, financing sources of the pharmacy documents, demands and
// prescriptions, the access level for editing medical records raised by
// one in every rights profile, the role code that must exist, the model
// name, the kind of medical institution of departments, the income VAT of
// warehouses and the contract durations computed from their dates.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_71121_cpp {

// ------------------------------------------------------------ helpers

// Whether a column exists on the step access's server.
bool columnExists(TdmMedicine &dm, const char *table, const char *field)
{
    return FieldExistsInDatabase(QLatin1String(table), QLatin1String(field), dm.StepAccess());
}

// A field declared from the live column: altered when it is there, else
// added, the same custom lines both times.
void declareFromColumn(TdmMedicine &dm, TTableBuilder &b, const char *table, const char *field, TColumnType type,
                       const char *options, const QStringList &custom)
{
    if (columnExists(dm, table, field))
        b.AlterTable(QLatin1String(table)).AlterField(QLatin1String(field), type, options, QString(), custom);
    else
        b.AlterTable(QLatin1String(table)).AddField(QLatin1String(field), type, options, QString(), custom);
}

// The financing source of a table: its column, link and index.
void addSourceOfFinancing(TTableBuilder &b, const char *table, bool indexed)
{
    b.AlterTable(QLatin1String(table))
        .AddField("FM_SOURCE_FIN_ID", st::Integer, "", "Источник финансирования")
        .Link("FM_SOURCE_FIN_ID", "FM_SOURCE_FIN", daRestrict, "", "Источник финансирования");
    if (indexed)
        b.Idx("idxFM_SOURCE_FIN", "FM_SOURCE_FIN_ID");
}

// ------------------------------------------------------------ the steps

// ---- compound drugs and demand lines

void SetVersion71121(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("PR_DRUGS").AddField("IS_MIXT", st::Logical, "", "Пропись");
    b.CreateTable("PR_DRUGS_DET", "Медикамент прописи")
        .AddField("PR_DRUGS_DET_ID", st::Autoinc, "R")
        .AddField("MAIN_PR_DRUGS_ID", st::Integer, "", "Основной медикамент")
        .AddField("PR_DRUGS_ID", st::Integer, "", "Медикамент")
        .AddField("DM_MEASURE_ID", st::Integer, "", "Ед.изм")
        .AddField("DOSE", st::Numeric(10, 6), "", "Кол-во")
        .Pk("PR_DRUGS_DET_ID")
        .Idx("idxMAIN_PR_DRUGS_ID", "MAIN_PR_DRUGS_ID")
        .Idx("idxPR_DRUGS_ID", "PR_DRUGS_ID")
        .Link("MAIN_PR_DRUGS_ID", "PR_DRUGS", daCascade, "", "Основной медикамент", QStringLiteral("PR_DRUGS_ID"))
        .Link("PR_DRUGS_ID", "PR_DRUGS", daRestrict, "", "Медикамент")
        .Link("DM_MEASURE_ID", "DM_MEASURE", daRestrict, "", "Ед.изм.");
}

void SetVersion71122(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_DEM_GOODS")
        .AddField("DM_MEASURE_ID", st::Integer, "", "Единица измерения")
        .Link("DM_MEASURE_ID", "DM_MEASURE", daRestrict, "", "Единица измерения")
        .Idx("idxDM_MEASURE", "DM_MEASURE_ID")
        .AddField("MEASURE_FACTOR", st::Numeric(20, 6), "", "Коэффициент пересчета");
}

void SetVersion71123(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("CP_MNN").Idx("idxLatName", "LATNAME").Idx("idxRusName", "RUSNAME");
    b.AlterTable("PR_DRUGS")
        .AlterIdx("idxNameMeasPacking", "CODE,DM_MEASURE_ID,DM_PACK_MEAS_ID,PACKING")
        .Idx("idxCode", "CODE");
}

void SetVersion71124(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AddField("AUTO_CREATE_BILL_BIO", st::Logical, "",
                                                     "Автоматическое создание талона при заборе биоматериала");
}

// The demands' states counted in base units: every quantity times its
// line's factor, a null factor counting 0.
void SetVersion71125(TdmMedicine &dm) { RunMssqlProcedureResource(dm, "db_setdemandstatus_71125"); }

// The Boolean fill stays off for the steps that follow in the same run
// up to 71129.
void SetVersion71126(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DIR_ANSW").NoBooleanFill().AddField("CHANGED", st::Logical, "", "Изменено");
}

void SetVersion71127(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_EX_GR")
        .AddField("PR_INTAKE_METHODS_ID", st::Integer, "", "Способ введения")
        .Link("PR_INTAKE_METHODS_ID", "PR_INTAKE_METHODS", daRestrict, "", "Способ введения");
}

// Every demand line takes its product's unit and the factor 1.
void SetVersion71128(TdmMedicine &dm) { RunBatchedResource(dm, "DM_DEM_GOODS", "db_dm_dem_goods_71128_measure"); }

// IS_COMPLEX stays empty in existing rows after 71126 in the same run
// (the fill carried over), else they get false.
void SetVersion71129(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATDIREC_DRUGS")
        .AddField("IS_COMPLEX", st::Logical, "", "Сложное")
        .AddField("INTAKES_PER_DAY", st::Integer, "", "Частота");
}

// ---- laboratory parameters and prescriptions

void SetVersion71130(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("LAB_METHODS")
        .AddField("LAB_METHODS_MASTER_ID", st::Integer, "", "Базовая методика")
        .Link("LAB_METHODS_MASTER_ID", "LAB_METHODS", daRestrict, "", "Базовая методика",
              QStringLiteral("LAB_METHODS_ID"));
}

void SetVersion71131(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DS_PARAMS")
        .AddField("VTYPE", st::String(1), "", "Тип значения параметра в назначении",
                  LookupLines("N,O", "\"Обязательное\",\"Необязательное\""))
        .AddField("FIELD_NAME_EXPR", st::Memo, "", "Выражение для поля таблицы базы данных");
}

void SetVersion71132(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATDIREC_DRUGS")
        .AddField("DOSE", st::String(10), "", "Дозировка")
        .AddField("INTAKES_STR", st::String(70), "", "Время приема");
}

// The two unique indexes 71115 could only pass over.
void SetVersion71133(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("PR_DRUG_EXTCODES").Idx("idxDrugCipExtsys", "PR_DRUGS_ID,CIP,EXTSYSTEMTYPE", "U");
    b.AlterTable("PR_DRUG_MNNS").Idx("idxDrugMnn", "PR_DRUGS_ID,CP_MNN_ID", "U");
    b.AlterTable("PR_DRUGS").Idx("idxMeds", "DM_MEDS_ID");
}

void SetVersion71134(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PATDIREC").AddField("MANIPULATIVE", st::Logical, "", "Манипулятивное");
}

void SetVersion71135(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AddField("BAN_DIR_WITHOUT_SERV", st::Logical, "",
                                                     "Запрещать создание направлений без услуг");
}

void SetVersion71136(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").RenameField("BAN_DIR_WITHOUT_SERV", "DENY_DIR_WITHOUT_SERV", st::Logical,
                                                        "", "Запрещать создание направлений без услуг");
}

void SetVersion71137(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RM_DATABASES").AddField("LOCAL_NOTEBOOK", st::Logical, "",
                                                          "Ноутбук локального пользователя");
}

void SetVersion71138(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("APP_SOU").AddField("CODE", st::Integer, "", "Код источника данных");
}

// ---- financing sources

// One declaration for the three tables, each in a step of its own.
void SetVersion71139(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    addSourceOfFinancing(b, "DM_DOC", true);
}

void SetVersion71140(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    addSourceOfFinancing(b, "DM_DEM_GOODS", true);
}

void SetVersion71141(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    addSourceOfFinancing(b, "DM_DEMANDS", true);
}

void SetVersion71142(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    addSourceOfFinancing(b, "PATDIREC", false);
}

// ---- results and parameters of the laboratory

void SetVersion71143(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DS_RESTESTS").AddField("M_VAL", st::Memo, "", "Текстовое значение");
}

void SetVersion71144(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DS_PARAMS")
        .AddField("MEDIVALS_COLS_EXPR", st::Memo, "", "Колонки динамической структуры")
        .AddField("MEDIVALS_COL_REFTEXT_ID", st::Integer, "", "Колонка динамической структуры (ссылка)")
        .Link("MEDIVALS_COL_REFTEXT_ID", "MOTCONSU", daRestrict, "", "Колонка динамической структуры (ссылка)",
              QStringLiteral("MOTCONSU_ID"));
}

// ---- rights

// The access level for editing medical records goes up by one in every
// role and in the values users hold themselves; a level at the highest of
// its enumeration stays, so that no stored level leaves its range.
void SetVersion71145(TdmMedicine &dm)
{
    RaiseRightInEveryProfile(dm, QStringLiteral("emkAccs"),
                             [](int level, int highest) { return level < highest ? level + 1 : level; });
}

// ---- models, warehouses, examination groups

void SetVersion71146(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MODELS").AlterLink("Examens_ID", "EXAMENS", daSetNull, "",
                                                     "Форма ввода (по умолчанию)");
}

// The link of the existing FM_TAXE_ID, which a database made since 54521
// holds already; the new column has neither label nor link.
void SetVersion71147(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_WAREHOUSES")
        .AddField("FM_INCOME_TAXE_ID", st::Integer)
        .Link("FM_TAXE_ID", "FM_TAXE", daRestrict, "", "НДС реализации");
}

void SetVersion71148(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EX_GR").AddField("PROFILE_GLOSSARY", st::Logical, "", "Профильный справочник");
}

// ---- the role code, the model name, the kind of institution

// A database whose roles have no code is refused before any declaration:
// it needs its last backup.
void SetVersion71149(TdmMedicine &dm)
{
    if (!columnExists(dm, "RT_ROLE", "CODE"))
        RaiseDBKernelError(dm.FormText(24) + QStringLiteral("\r\n") +
                           Format(dm.FormText(25), QStringLiteral("CODE"), QStringLiteral("RT_ROLE")) +
                           QStringLiteral("\r\n") + dm.FormText(26));
    TTableBuilder b(dm);
    b.AlterTable("RT_ROLE").AlterField("CODE", st::String(100), "R", "Роль");
    declareFromColumn(dm, b, "MODELS", "ModeleName", st::String(100), "",
                      {QStringLiteral("OldName=Nom du modele"), QStringLiteral("Label=Название профиля/типа записи")});
}

void SetVersion71150(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    declareFromColumn(dm, b, "FM_DEP", "DEP_TYPE", st::Integer, "",
                      QStringList{QStringLiteral("Label=Вид ЛПУ")} +
                          LookupLines("0,1,2,3,4", "\"Амбулаторно-поликлиническое ЛПУ\",\"Круглосуточный "
                                                   "стационар\",\"Дневной стационар при больничном ЛПУ\",\"Дневной "
                                                   "стационар при амбулаторно-поликлиническом ЛПУ\",\"Стационар на "
                                                   "дому\""));
}

// ---- contract durations

// Contracts not paid by fact with both dates and no duration yet: the days
// between them, measured in days.
void SetVersion71151(TdmMedicine &dm)
{
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_CONTR"), ResourceText(QStringLiteral("db_fm_contr_71151_duration")));
}

// Every contract measured in days with both dates: the days from the first
// to the last, both counted.
void SetVersion71152(TdmMedicine &dm)
{
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_CONTR"), ResourceText(QStringLiteral("db_fm_contr_71152_duration")));
}

const TStepEntry Entries[] = {
    {"SetVersion71121", &SetVersion71121},
    {"SetVersion71122", &SetVersion71122},
    {"SetVersion71123", &SetVersion71123},
    {"SetVersion71124", &SetVersion71124, {70337}},
    {"SetVersion71125", &SetVersion71125},
    {"SetVersion71126", &SetVersion71126},
    {"SetVersion71127", &SetVersion71127},
    {"SetVersion71128", &SetVersion71128},
    {"SetVersion71129", &SetVersion71129},
    {"SetVersion71130", &SetVersion71130},
    {"SetVersion71131", &SetVersion71131},
    {"SetVersion71132", &SetVersion71132},
    {"SetVersion71133", &SetVersion71133},
    {"SetVersion71134", &SetVersion71134},
    {"SetVersion71135", &SetVersion71135},
    {"SetVersion71136", &SetVersion71136},
    {"SetVersion71137", &SetVersion71137, {70339}},
    {"SetVersion71138", &SetVersion71138},
    {"SetVersion71139", &SetVersion71139},
    {"SetVersion71140", &SetVersion71140},
    {"SetVersion71141", &SetVersion71141},
    {"SetVersion71142", &SetVersion71142},
    {"SetVersion71143", &SetVersion71143},
    {"SetVersion71144", &SetVersion71144},
    {"SetVersion71145", &SetVersion71145},
    {"SetVersion71146", &SetVersion71146, {70340}},
    {"SetVersion71147", &SetVersion71147, {70344}},
    {"SetVersion71148", &SetVersion71148},
    {"SetVersion71149", &SetVersion71149},
    {"SetVersion71150", &SetVersion71150},
    {"SetVersion71151", &SetVersion71151},
    {"SetVersion71152", &SetVersion71152},
};

} // namespace steps_71121_cpp

extern const TStepTable Steps71121 = CarryingStepTable("steps_71121.cpp", steps_71121_cpp::Entries);
