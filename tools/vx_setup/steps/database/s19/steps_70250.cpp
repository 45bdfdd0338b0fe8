// The DATABASE steps 70250 to 70301, the last of the 70xxx run: the ATC and
// pharmacological groups emptied and rebuilt as tree classifiers, the ICD
// tree's folder link and null roots, every classifier of CBTABLES in the
// common form showing CODE,DESCRIPTION, drugs linked to the groups through
// link tables, Latin and Russian names of the non-proprietary names; the
// write-off of executed drug prescriptions, the single service of a
// referral type moved into the type, the plan stage of referrals and
// service lines, treatment standards with their services and drugs, the
// extended type, price and invoicing mode of services, free service lines,
// two more versions of SetDemandStatus, the procedure that copies plan
// lines between referrals, laboratory containers and worklist data, and
// the delete guards and clean-ups in the triggers of PATDIREC, FM_BILLDET
// and the update trigger of FM_BILL.
//
// The steps of this file carry the Boolean fill of their last table to the
// next step (CarryingStepTable, steps.h): 70282 switches it off, and 70285
// declares on what 70283 and 70284 passed on.
#include "tools/vx_setup/steps/engine/steps.h"

#include <QtCore/QSet>
#include <QtCore/QThread>

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_70250_cpp {

// ------------------------------------------------------------ helpers

// A stored trigger part of the table followed by the lines given.
QStringList storedPartWith(TdmMedicine &dm, const char *table, const char *column, const QStringList &lines)
{
    return TextLines(dm.GetMetaData(QLatin1String(table), QLatin1String(column))) + lines;
}

// A tree classifier's columns from DESCRIPTION on (the code changed), its
// indexes, the cascading folder-tree link of PARENT and the cascading
// links of the level columns, all to the table itself.
void declareTreeClassifier(TTableBuilder &b, const QString &table)
{
    b.AddField(QStringLiteral("DESCRIPTION"), st::String(255), "R", QStringLiteral("Описание"))
        .AlterField(QStringLiteral("CODE"), st::String(32), "R", QStringLiteral("Код"))
        .AddField(QStringLiteral("PARENT"), TColumnType{dtInteger, 1}, "", QStringLiteral("Предок"));
    for (int k = 1; k <= 8; ++k)
        b.AddField(QStringLiteral("LEVEL%1").arg(k), TColumnType{dtInteger, 1}, "",
                   QStringLiteral("Уровень %1").arg(k));
    b.Idx(QStringLiteral("idxCODE"), QStringLiteral("CODE"))
        .Idx(QStringLiteral("idxDESC"), QStringLiteral("DESCRIPTION"))
        .Idx(QStringLiteral("idxPARENT"), QStringLiteral("PARENT"));
    for (int k = 1; k <= 8; ++k)
        b.Idx(QStringLiteral("idxLEVEL%1").arg(k), QStringLiteral("LEVEL%1").arg(k));
    b.Link(QStringLiteral("PARENT"), table, daCascade, "", QStringLiteral("Предок"), QString(),
           {QStringLiteral("IsFoldersTree=1")});
    for (int k = 1; k <= 8; ++k)
        b.Link(QStringLiteral("LEVEL%1").arg(k), table, daCascade, "", QStringLiteral("Уровень %1").arg(k));
}

// ------------------------------------------------------------ the steps

void SetVersion70250(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DB_CONNECTORS")
        .AddField("MEDECINS_TYPE_ID", st::Integer, "", "Типовой пользователь")
        .Link("MEDECINS_TYPE_ID", "MEDECINS", daRestrict, "", "Типовой пользователь");
}

void SetVersion70251(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_EX_GR")
        .AddField("PL_EXAM_ID", st::Integer, "", "Тип назначения по умолчанию")
        .Link("PL_EXAM_ID", "PL_EXAM", daSetNull, "", "Тип назначения по умолчанию", QStringLiteral("PL_EXAM_ID"));
}

// A plan line is written off once the warehouse positions linked to it in
// one statement cover its ordered dose.  The head and body are the lines
// declared here, not added to the stored ones.
void SetVersion70252(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DIR_ANSW_TRANSFERS")
        .TriggerLines(tpInsertHead, {QStringLiteral("@q_dir_answ float,"), QStringLiteral("@q_transfers float")})
        .TriggerSql(tpInsertBody, "db_dir_answ_transfers_70252_insert_body");
}

void SetVersion70253(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATDIREC")
        .Link("MEDECINS_BIO_DEP_ID", "FM_DEP", daRestrict, "", "Отделение врача, сделавшего забор биоматериала");
}

void SetVersion70254(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_WAREHOUSES").AddField("STERIL_DEP", st::Logical, "", "Стерилизационное отделение");
    b.AlterTable("DM_TRANSFERS").AddField("COUNT_PACKS", st::Integer, "", "Количество в упаковке");
}

// Steps that only pause.
void SetVersion70255(TdmMedicine &) { QThread::msleep(1); }
void SetVersion70256(TdmMedicine &) { QThread::msleep(1); }
void SetVersion70257(TdmMedicine &) { QThread::msleep(1); }
void SetVersion70258(TdmMedicine &) { QThread::msleep(1); }
void SetVersion70259(TdmMedicine &) { QThread::msleep(1); }
void SetVersion70260(TdmMedicine &) { QThread::msleep(1); }

void SetVersion70261(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("DM_COUNT_PACKS_LOG")
        .AddField("DM_COUNT_PACKS_LOG_ID", st::Autoinc, "R")
        .Pk("DM_COUNT_PACKS_LOG_ID")
        .AddField("DM_WAREHOUSES_ID", st::Integer, "R")
        .Idx("idxDM_WAREHOUSES_ID", "DM_WAREHOUSES_ID")
        .AddField("DM_MEDS_ID", st::Integer, "R")
        .Idx("idxDM_MEDS_ID", "DM_MEDS_ID")
        .AddField("COUNT_PACKS", st::Integer, "R");
}

// ---- the service of a referral type

void SetVersion70262(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_EXAM")
        .AddField("FM_SERV_ID", st::Integer, "", "Услуга")
        .Link("FM_SERV_ID", "FM_SERV", daRestrict, "", "Услуга", QStringLiteral("FM_SERV_ID"));
}

void SetVersion70263(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATDIREC")
        .AddField("CP_STAGE_ITEM_ID", st::Integer, "", "Этап плана лечения")
        .Link("CP_STAGE_ITEM_ID", "CP_ITEM", daRestrict, "", "Этап плана лечения", QStringLiteral("CP_ITEM_ID"));
}

void SetVersion70264(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DIR_SERV").AddField("FREE_PAY", st::Logical, "", "Не требует оплаты");
}

// A referral type with exactly one service row takes that service itself
// and the row goes; a service goes to the first type only (in key order),
// so a second type of the same single service keeps its row.  Rows without
// a type stay as they are.
void SetVersion70265(TdmMedicine &dm)
{
    const TStepRows r =
        OpenRows(dm, QStringLiteral("select PL_EXAM_ID, min(FM_SERV_ID) FM_SERV_ID, min(FM_DIR_SERV_ID) "
                                    "FM_DIR_SERV_ID from FM_DIR_SERV where PL_EXAM_ID is not null "
                                    "group by PL_EXAM_ID having count(*) = 1 order by PL_EXAM_ID"));
    if (r.IsEmpty())
        return;
    const std::unique_ptr<TStepProgress> progress =
        dm.StartProgress(QStringLiteral("Processing table FM_DIR_SERV..."), r.Count());
    QSet<int> handled;
    for (int i = 0; i < r.Count(); ++i) {
        const int service = r.Value(i, QStringLiteral("FM_SERV_ID")).toInt();
        if (!handled.contains(service)) {
            dm.ExecTableSQLInTransaction(
                QStringLiteral("PL_EXAM"),
                QStringLiteral("update PL_EXAM set FM_SERV_ID = %1 where PL_EXAM_ID = %2")
                    .arg(QString::number(service), QString::number(r.Value(i, QStringLiteral("PL_EXAM_ID")).toInt())));
            dm.ExecTableSQLInTransaction(QStringLiteral("FM_DIR_SERV"),
                                         QStringLiteral("delete from FM_DIR_SERV where FM_DIR_SERV_ID = %1")
                                             .arg(r.Value(i, QStringLiteral("FM_DIR_SERV_ID")).toInt()));
            handled.insert(service);
        }
        progress->Step();
    }
}

// ---- the kinds, prices and invoicing of services

const QStringList extTypeLookup = LookupLines("S,D,C", "\"Простая услуга\",\"Сложная услуга\",\"Комплексная услуга\"");
const QStringList priceTypeLookup = LookupLines("S,D", "\"Прейскурант\",\"По составу услуги\"");
const QStringList invoiceTypeLookup = LookupLines("S,D", "\"По услуге\",\"По составу услуги\"");

void SetVersion70266(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_SERV")
        .AddField("SERV_EXT_TYPE", st::String(1), "", "Тип услуги", extTypeLookup)
        .AddField("PRICE_TYPE", st::String(1), "", "Расчет цены", priceTypeLookup)
        .AddField("INVOICE_TYPE", st::String(1), "", "Выставление счета", invoiceTypeLookup)
        .AddField("CP_PLAN_ID", st::Integer, "", "План лечения")
        .Link("CP_PLAN_ID", "CP_PLAN", daRestrict, "", "План лечения");
}

// Complex services become simple services of the extended type 'C', in
// resumable key ranges; then the four columns are required.
void SetVersion70267(TdmMedicine &dm)
{
    RunBatchedResource(dm, "FM_SERV", "db_fm_serv_70267_ext_type");
    TTableBuilder(dm)
        .AlterTable("FM_SERV")
        .AlterField("SERV_TYPE", st::String(1), "R", "Тип",
                    LookupLines("S,G,Z,D", "\"Услуга\",\"Товар\",\"Аванс\",\"Скидка/Надбавка\""))
        .AlterField("SERV_EXT_TYPE", st::String(1), "R", "Тип услуги")
        .AlterField("PRICE_TYPE", st::String(1), "R", "Расчет цены")
        .AlterField("INVOICE_TYPE", st::String(1), "R", "Выставление счета");
}

void SetVersion70268(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_SERV")
        .AlterField("SERV_EXT_TYPE", st::String(1), "R", "Тип услуги", extTypeLookup)
        .AlterField("PRICE_TYPE", st::String(1), "R", "Расчет цены", priceTypeLookup)
        .AlterField("INVOICE_TYPE", st::String(1), "R", "Выставление счета", invoiceTypeLookup);
}

void SetVersion70269(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("CP_ITEM").AddField("ITEM_COUNT", TColumnType{dtInteger, 1}, "", "Кол-во назначений");
    b.AlterTable("CP_SERV").DropField("DISCOUNT");
}

// ---- the classifiers as trees

// Both groups lose their entries (the old rows cannot take the new
// structure; drugs and names still pointing at them pass with the triggers
// off), each table's count in the log; then the ATC groups are rebuilt.
void SetVersion70270(TdmMedicine &dm)
{
    for (const char *table : {"CP_ATXGROUP", "CP_PHARMGROUP"}) {
        const QString name = QLatin1String(table);
        const int count = OpenRows(dm, QStringLiteral("select count(*) N from %1").arg(SqlName(name)))
                              .Value(0, QStringLiteral("N"))
                              .toInt();
        dm.ExecTableSQLInTransaction(name, QStringLiteral("delete from %1").arg(SqlName(name)));
        if (dm.Log)
            dm.Log(QStringLiteral("%1: %2 rows removed; the classifier is rebuilt as a tree.")
                       .arg(name, QString::number(count)));
    }
    TTableBuilder b(dm);
    b.AlterTable("CP_ATXGROUP")
        .DropLink("CP_PHARMGROUP_ID", "CP_PHARMGROUP")
        .DropField("CP_PHARMGROUP_ID")
        .DropField("NAME");
    declareTreeClassifier(b, QStringLiteral("CP_ATXGROUP"));
}

void SetVersion70271(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("CP_PHARMGROUP").DropField("NAME");
    declareTreeClassifier(b, QStringLiteral("CP_PHARMGROUP"));
}

void SetVersion70272(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("CP_MNN")
        .AddField("LATNAME", st::String(255), "", "Английское наименование")
        .AddField("RUSNAME", st::String(255), "", "Русское наименование")
        .AddField("GNPARENT", st::String(50));
    b.AlterTable("CP_MNN")
        .DropField("CODE")
        .DropField("NAME")
        .DropField("CP_PHARMGROUP_ID")
        .DropField("CP_ATXGROUP_ID");
    b.AlterTable("CIM10").Link("PARENT", "CIM10", daCascade, "", "Предок", QString(),
                               {QStringLiteral("IsFoldersTree=1")});
}

// ---- treatment plans and standards

void SetVersion70273(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("CP_ITEM").AddField("ITEM_PRICE", st::Money, "", "Цена");
}

void SetVersion70274(TdmMedicine &dm)
{
    dm.ExecTableSQLInTransaction(QStringLiteral("CP_ITEM"),
                                 QStringLiteral("update CP_ITEM set ITEM_PRICE = ITEM_COST where ITEM_TYPE = 0"));
}

void SetVersion70275(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("CP_ITEM").DropField("PL_EXAM_PROF_ID").AddField("PL_EXAM_PROFILES", st::String(60), "", "Профили");
    b.AlterTable("CP_SERV").AlterField("CP_SERV_TYPE", st::String(1), "", "Тип услуги",
                                       LookupLines("M,S,A", "\"Основная\",\"Входит в состав\",\"Дополнительная\""));
}

void SetVersion70276(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_BILLDET")
        .AddField("CP_STAGE_ITEM_ID", st::Integer, "", "Этап плана лечения")
        .Link("CP_STAGE_ITEM_ID", "CP_ITEM", daRestrict, "", "Этап плана лечения", QStringLiteral("CP_ITEM_ID"))
        .Idx("idxCP_STAGE_ITEM_ID", "CP_STAGE_ITEM_ID");
    b.AlterTable("PL_EXAM").Idx("idxFM_SERV_ID", "FM_SERV_ID");
    b.AlterTable("PATDIREC").Idx("idxCP_STAGE_ITEM_ID", "CP_STAGE_ITEM_ID");
    b.AlterTable("FM_SERV").DropField("CP_PLAN_ID");
}

// "dtBoolean 1" as the declaration gives it.
void SetVersion70277(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("CP_PLAN")
        .AlterField("STANDARTED", TColumnType{dtBoolean, 1}, "R", "Стандарт лечения")
        .AlterField("STANDARTED_PLAN_ID", st::Integer, "", "По стандарту лечения");
    b.AlterTable("CP_ITEM").AlterField("PARENT_ID", st::Integer, "", "Этап плана лечения");
    b.CreateTable("CP_STANDART_SERV", "Услуги стандарта лечения")
        .AddField("CP_STANDART_SERV_ID", st::Autoinc, "R")
        .Pk("CP_STANDART_SERV_ID")
        .AddField("CP_PLAN_ID", st::Integer, "R", "План лечения")
        .Idx("idxCP_PLAN_ID", "CP_PLAN_ID")
        .Link("CP_PLAN_ID", "CP_PLAN", daCascade, "", "План лечения")
        .AddField("CP_STAGE_ITEM_ID", st::Integer, "R", "Этап плана лечения")
        .Idx("idxCP_STAGE_ITEM_ID", "CP_STAGE_ITEM_ID")
        .Link("CP_STAGE_ITEM_ID", "CP_ITEM", daCascade, "", "Этап плана лечения", QStringLiteral("CP_ITEM_ID"))
        .AddField("FM_SERV_ID", st::Integer, "R", "Услуга")
        .Idx("idxFM_SERV_ID", "FM_SERV_ID")
        .Link("FM_SERV_ID", "FM_SERV", daRestrict, "", "Услуга", QStringLiteral("FM_SERV_ID"))
        .AddField("FREQUENCY", st::Numeric(4, 3), "", "Частота предоставления")
        .AddField("RATIO", st::Integer, "", "Кратность выполнения");
    b.CreateTable("CP_STANDART_MNN", "Медикаменты стандарта лечения")
        .AddField("CP_STANDART_MNN_ID", st::Autoinc, "R")
        .Pk("CP_STANDART_MNN_ID")
        .AddField("CP_PLAN_ID", st::Integer, "R", "План лечения")
        .Idx("idxCP_PLAN_ID", "CP_PLAN_ID")
        .Link("CP_PLAN_ID", "CP_PLAN", daCascade, "", "План лечения")
        .AddField("CP_STAGE_ITEM_ID", st::Integer, "R", "Этап плана лечения")
        .Idx("idxCP_STAGE_ITEM_ID", "CP_STAGE_ITEM_ID")
        .Link("CP_STAGE_ITEM_ID", "CP_ITEM", daCascade, "", "Этап плана лечения", QStringLiteral("CP_ITEM_ID"))
        .AddField("CP_PHARMGROUP_ID", st::Integer, "", "Фарм.группа")
        .Idx("idxCP_PHARMGROUP_ID", "CP_PHARMGROUP_ID")
        .Link("CP_PHARMGROUP_ID", "CP_PHARMGROUP", daRestrict, "", "Фармокотерапевтическая группа",
              QStringLiteral("CP_PHARMGROUP_ID"))
        .AddField("CP_ATXGROUP_ID", st::Integer, "", "АТХ группа")
        .Idx("idxCP_ATXGROUP_ID", "CP_ATXGROUP_ID")
        .Link("CP_ATXGROUP_ID", "CP_ATXGROUP", daRestrict, "", "АТХ группа", QStringLiteral("CP_ATXGROUP_ID"))
        .AddField("CP_MNN_ID", st::Integer, "", "МНН")
        .Idx("idxCP_MNN_ID", "CP_MNN_ID")
        .Link("CP_MNN_ID", "CP_MNN", daRestrict, "", "МНН", QStringLiteral("CP_MNN_ID"))
        .AddField("DM_MEASURE_ID", st::Integer, "", "Ед.измерения")
        .Link("DM_MEASURE_ID", "DM_MEASURE", daRestrict, "", "Ед.измерения дозы", QStringLiteral("DM_MEASURE_ID"))
        .AddField("FREQUENCY", st::Numeric(4, 3), "", "Частота назначения")
        .AddField("DAY_DOZE", st::Numeric(10, 3), "", "ОДД")
        .AddField("COURSE_DOZE", st::Numeric(10, 3), "", "ЭКД");
}

// The demand walk over the goods lines with their moves (local
// fast-forward cursors).
void SetVersion70278(TdmMedicine &dm) { RunMssqlProcedureResource(dm, "db_setdemandstatus_70278"); }

void SetVersion70279(TdmMedicine &) { QThread::msleep(1); }

// ---- drugs and their groups

void SetVersion70280(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("PR_DRUGS").DropField("CP_PHARMGROUP_ID").DropField("CP_ATXGROUP_ID");
    b.CreateTable("PR_DRUGS_ATX", "Связь медикаментов и АТХ")
        .AddField("PR_DRUGS_ATX_ID", st::Autoinc, "R")
        .Pk("PR_DRUGS_ATX_ID")
        .AddField("PR_DRUGS_ID", st::Integer, "", "Медикамент")
        .Idx("idxPR_DRUGS_ID", "PR_DRUGS_ID")
        .Link("PR_DRUGS_ID", "PR_DRUGS", daCascade, "", "Медикамент", QStringLiteral("PR_DRUGS_ID"))
        .AddField("CP_ATXGROUP_ID", st::Integer, "", "АТХ группа")
        .Idx("idxCP_ATXGROUP_ID", "CP_ATXGROUP_ID")
        .Link("CP_ATXGROUP_ID", "CP_ATXGROUP", daCascade, "", "АТХ группа", QStringLiteral("CP_ATXGROUP_ID"));
    b.CreateTable("PR_DRUGS_PHARMGROUP", "Связь медикаментов и фармгрупп")
        .AddField("PR_DRUGS_PHARMGROUP_ID", st::Autoinc, "R")
        .Pk("PR_DRUGS_PHARMGROUP_ID")
        .AddField("PR_DRUGS_ID", st::Integer, "", "Медикамент")
        .Idx("idxPR_DRUGS_ID", "PR_DRUGS_ID")
        .Link("PR_DRUGS_ID", "PR_DRUGS", daCascade, "", "Медикамент", QStringLiteral("PR_DRUGS_ID"))
        .AddField("CP_PHARMGROUP_ID", st::Integer, "", "Фарм.группа")
        .Idx("idxCP_PHARMGROUP_ID", "CP_PHARMGROUP_ID")
        .Link("CP_PHARMGROUP_ID", "CP_PHARMGROUP", daCascade, "", "Фармокотерапевтическая группа",
              QStringLiteral("CP_PHARMGROUP_ID"));
}

void SetVersion70281(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("CP_SERV").AddField(
        "CP_SERV_TYPE", st::String(1), "", "Тип",
        LookupLines("A,S,M", "\"Дополнительная услуга\",\"Стандартная услуга\",\"Основная услуга\""));
}

// ---- free service lines

void SetVersion70282(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET")
        .NoBooleanFill()
        .AddField("FREE_PAY", st::Logical, "", "Не требует оплаты")
        .AddField("MAIN_BILLDET_ID", st::Integer, "", "Основная услуга");
}

void SetVersion70283(TdmMedicine &dm) { RunBatchedResource(dm, "FM_BILLDET", "db_fm_billdet_70283_free_pay"); }

// The roots of the ICD tree have no parent instead of 0.
void SetVersion70284(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("CIM10"), QStringLiteral("UPDATE CIM10 set PARENT = NULL where PARENT=0"));
}

// On the description 70283 and 70284 passed on: after 70282 in the same
// run the new Booleans stay empty in the existing rows.
void SetVersion70285(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_EXAM")
        .AddField("NEED_COMMENTS", st::Logical, "", "Обязательное заполнение примечаний")
        .AddField("NEED_BIO_TYPE", st::Logical, "", "Обязательное заполнение вида биоматериала");
}

void SetVersion70286(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("VALEURS")
        .AddField("LOC_REQ_ID", st::Integer, "", "Локальный запрос")
        .Link("LOC_REQ_ID", "LOC_REQ", daRestrict, "", "Локальный запрос");
}

void SetVersion70287(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("PR_DEF_INTAKE_TIME", "Типовое время приема медикаментов")
        .AddField("PR_DEF_INTAKE_TIME_ID", st::Autoinc, "R")
        .Pk("PR_DEF_INTAKE_TIME_ID")
        .AddField("CODE", st::String(255), "R", "Наименование")
        .AddField("INTAKE_TIME", st::DateTime, "R", "Время приема")
        .AddField("FM_DEP_ID", st::Integer, "R")
        .Link("FM_DEP_ID", "FM_DEP", daCascade, "", "Отделение");
}

// ---- laboratory worklists

void SetVersion70288(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("LAB_WORKLISTS")
        .AddField("LAB_METHODS_ID", st::Integer, "", "Методика")
        .Link("LAB_METHODS_ID", "LAB_METHODS", daCascade, "", "Методика");
    b.AlterTable("LAB_WLDATA")
        .AddField("PATIENTS_ID", st::Integer, "", "Пациент")
        .Link("PATIENTS_ID", "PATIENTS", daSetNull, "", "Пациент")
        .DropField("DIR_SERV_ID")
        .DropField("LAB_METHODBIO_ID");
}

void SetVersion70289(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("LAB_WORKLISTS")
        .AlterField("LAB_DEVS_ID", st::Integer, "", "Анализатор/группа методик")
        .AlterLink("LAB_DEVS_ID", "LAB_DEVS", daCascade, "", "Анализатор/группа методик");
    b.AlterTable("LAB_WLDATA")
        .AddField("STATE", st::Integer, "", "Статус")
        .AddField("LAB_CONTTYPE_ID", st::Integer, "", "Тип контейнера")
        .AddField("BUF", st::String(12), "", "Буфер")
        .Link("LAB_CONTTYPE_ID", "LAB_CONTTYPE", daRestrict, "", "Тип контейнера");
}

// A demand with anything satisfied is partly satisfied first, and a goods
// line without moves ends the walk.
void SetVersion70290(TdmMedicine &dm) { RunMssqlProcedureResource(dm, "db_setdemandstatus_70290"); }

// ---- referrals whose plan lines were answered

// The plan lines go with their referral, unless one was answered or
// cancelled: then the delete fails with 50002, whose message the kernel's
// error exit makes of the parent and the child.
void SetVersion70291(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DIR_ANSW").AlterLink("PATDIREC_ID", "PATDIREC", daCascade, "", "Направление");
    b.AlterTable("PATDIREC")
        .TriggerLines(
            tpDeleteBody,
            storedPartWith(
                dm, "PATDIREC", "DELETE_BODY",
                {QStringLiteral("if exists("), QStringLiteral("  select * from deleted,DIR_ANSW"),
                 QStringLiteral("  where deleted.PATDIREC_ID = DIR_ANSW.PATDIREC_ID and"),
                 QStringLiteral("  ((DIR_ANSW.MOTCONSU_RESP_ID is not null) or (DIR_ANSW.MOTCONSU_CANCEL_ID is "
                                "not null)))"),
                 QStringLiteral("begin"), QStringLiteral("  select @ERRNO  = 50002,"),
                 QStringLiteral("  @ERRMSG = 'Cannot DELETE PATDIREC because DIR_ANSW exists.'"),
                 QStringLiteral("  select @ERRPARENT = 'PATDIREC', @ERRCHILD = 'DIR_ANSW'"),
                 QStringLiteral("  goto error"), QStringLiteral("end")}));
}

void SetVersion70292(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DS_RESTESTS")
        .AddField("VAL_DEFAULT", st::String(50), "", "Результат измерения из внешнего источника данных")
        .AlterField("STATE", st::Integer, "", "Статус значения",
                    LookupLines("0,1,2,-1", "\"Подтвержденное\",\"Сомнительное\",\"Отвергнутое\",\"Удаленное\""));
}

// ---- containers with biomaterial

void SetVersion70293(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("LAB_CONTS", "Контейнеры с биоматериалом")
        .AddField("LAB_CONTS_ID", st::Autoinc, "R")
        .AddField("LAB_CONTTYPE_ID", st::Integer, "", "Тип контейнера")
        .AddField("LAB_BIOTYPE_ID", st::Integer, "", "Тип биоматериала")
        .AddField("PATIENTS_ID", st::Integer, "R", "Пациент")
        .AddField("CODE", st::String(30), "R", "Идентификатор биоматериала")
        .AddField("BIO_DATE", st::DateTime, "", "Дата забора биоматериала")
        .AddField("STATE", st::Integer, "", "Статус",
                  LookupLines("0,1,2,3", "\"норма\",\"требуется перезабор\",\"уничтожен\", \"испорчен\""))
        .AddField("DATE_EXP", st::DateTime, "", "Срок годности")
        .AddField("VOLUME", st::Numeric(16, 4), "", "Объем биоматериала, (мл)")
        .AddField("MEDECINS_BIO_ID", st::Integer, "", "Врач, сделавший забор биоматериала")
        .AddField("MEDECINS_BIO_DEP_ID", st::Integer, "", "Отделение врача, сделавшего забор биоматериала")
        .Pk("LAB_CONTS_ID")
        .Link("LAB_CONTTYPE_ID", "LAB_CONTTYPE", daRestrict, "", "Типы контейнеров биоматериала")
        .Link("LAB_BIOTYPE_ID", "LAB_BIOTYPE", daRestrict, "", "Тип биоматериала")
        .Link("PATIENTS_ID", "PATIENTS", daRestrict, "", "Пациент")
        .Link("MEDECINS_BIO_ID", "MEDECINS", daSetNull, "", "Врач, сделавший забор биоматериала")
        .Link("MEDECINS_BIO_DEP_ID", "FM_DEP", daSetNull, "", "Отделение врача, сделавшего забор биоматериала");
    b.CreateTable("LAB_PATDIRECCONTS", "Контейнеры направления")
        .AddField("LAB_PATDIRECCONTS_ID", st::Autoinc, "R")
        .AddField("LAB_CONTS_ID", st::Integer, "R", "Контейнер")
        .AddField("PATDIREC_ID", st::Integer, "R", "Направление")
        .Pk("LAB_PATDIRECCONTS_ID")
        .Link("PATDIREC_ID", "PATDIREC", daRestrict, "", "Направление")
        .Link("LAB_CONTS_ID", "LAB_CONTS", daCascade, "", "Контейнеры с биоматериалом")
        .Idx("idxPatdirConts", "PATDIREC_ID,LAB_CONTS_ID", "U");
    b.AlterTable("LAB_CONTTYPE").AddField("EXP_DAYS", st::Numeric(16, 4), "", "Срок хранения");
    b.AlterTable("IMPDATA")
        .AddField("LAB_CONTS_ID", st::Integer, "", "Контейнер")
        .Link("LAB_CONTS_ID", "LAB_CONTS", daRestrict, "", "Контейнер с биоматериалом");
}

// The plan lines of one referral copied to another, planned a shift later.
// Dropped, created and granted in one transaction: the clients run it with
// their own logins.
void SetVersion70294(TdmMedicine &dm)
{
    dm.StepAccess()->InTransaction([&] {
        RunThroughRIns(dm, DropProcedureText(QStringLiteral("CopyPatdirecDirAnsws")));
        RunThroughRIns(dm, ResourceProcedureText("db_copypatdirecdiransws_70294"));
        RunThroughRIns(dm, QStringLiteral("grant all on CopyPatdirecDirAnsws to public "));
    });
}

// ---- the classifiers of CBTABLES

void SetVersion70295(TdmMedicine &dm) { CorrectClassifiers(dm); }

// Each listed table the metadata knows shows its code and description;
// names that are no table pass, a repeated name counts once.
void SetVersion70296(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    const TStepRows r = OpenRows(dm, QStringLiteral("select NAME from CBTABLES"));
    QSet<QString> handled;
    TTableBuilder b(dm);
    for (int i = 0; i < r.Count(); ++i) {
        const QString name = r.Value(i, QStringLiteral("NAME")).toString();
        if (handled.contains(name))
            continue;
        handled.insert(name);
        access->ReloadTableMetadata(name, true);
        const TTableProps *props = access->FindTableProps(name);
        if (!props)
            continue;
        b.AlterTable(name);
        b.Table().Custom->Assign(*props->Custom);
        b.Table().Custom->SetValue(QStringLiteral("ItemDisplayFields"), QStringLiteral("CODE,DESCRIPTION"));
    }
}

// ---- warehouse and labels

void SetVersion70297(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_WAREHOUSES")
        .AddField("LAST_PRICE", st::Logical, "", "Подставлять в приход предыдущую цену товара");
}

void SetVersion70298(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_GROUPS", "Группы товаров");
    b.AlterTable("DM_DOC", "Документы аптеки");
    b.AlterTable("DM_DEMANDS", "Заказы поставщикам и требования от отделений");
    b.AlterTable("DM_LOTS", "Партии товаров");
    b.AlterTable("IMP_CONFIGS", "Конфигурации импорта прикреплений");
}

// ---- the problem log of service lines and the bill trigger

void SetVersion70299(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_PROBLEM_LOG")
        .DropLink("FM_BILL_ID", "FM_BILL")
        .DropLink("FM_BILLDET_ID", "FM_BILLDET")
        .Idx("idxBill", "FM_BILL_ID")
        .Idx("idsBilldet", "FM_BILLDET_ID");
}

// A deleted service line takes its problem-log rows with it.
void SetVersion70300(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET")
        .TriggerLines(
            tpDeleteBody,
            storedPartWith(dm, "FM_BILLDET", "DELETE_BODY",
                           {QString(), QStringLiteral("delete FM_PROBLEM_LOG"),
                            QStringLiteral("from deleted, FM_PROBLEM_LOG"),
                            QStringLiteral("where deleted.FM_BILLDET_ID = FM_PROBLEM_LOG.FM_BILLDET_ID"), QString()}));
}

// The update body of 70227 again, without its leading empty line: the
// doctor and department come from the bill's record through an inner
// join, so a bill whose record is cleared keeps them.
void SetVersion70301(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILL").TriggerSql(tpUpdateBody, "db_fm_bill_70301_update_body");
}

const TStepEntry Entries[] = {
    {"SetVersion70250", &SetVersion70250},          {"SetVersion70251", &SetVersion70251},
    {"SetVersion70252", &SetVersion70252},          {"SetVersion70253", &SetVersion70253, {67560}},
    {"SetVersion70254", &SetVersion70254},          {"SetVersion70255", &SetVersion70255},
    {"SetVersion70256", &SetVersion70256},          {"SetVersion70257", &SetVersion70257},
    {"SetVersion70258", &SetVersion70258},          {"SetVersion70259", &SetVersion70259},
    {"SetVersion70260", &SetVersion70260},          {"SetVersion70261", &SetVersion70261},
    {"SetVersion70262", &SetVersion70262},          {"SetVersion70263", &SetVersion70263},
    {"SetVersion70264", &SetVersion70264},          {"SetVersion70265", &SetVersion70265},
    {"SetVersion70266", &SetVersion70266},          {"SetVersion70267", &SetVersion70267},
    {"SetVersion70268", &SetVersion70268},          {"SetVersion70269", &SetVersion70269},
    {"SetVersion70270", &SetVersion70270},          {"SetVersion70271", &SetVersion70271},
    {"SetVersion70272", &SetVersion70272},          {"SetVersion70273", &SetVersion70273},
    {"SetVersion70274", &SetVersion70274},          {"SetVersion70275", &SetVersion70275},
    {"SetVersion70276", &SetVersion70276},          {"SetVersion70277", &SetVersion70277},
    {"SetVersion70278", &SetVersion70278},          {"SetVersion70279", &SetVersion70279},
    {"SetVersion70280", &SetVersion70280},          {"SetVersion70281", &SetVersion70281},
    {"SetVersion70282", &SetVersion70282},          {"SetVersion70283", &SetVersion70283},
    {"SetVersion70284", &SetVersion70284},          {"SetVersion70285", &SetVersion70285},
    {"SetVersion70286", &SetVersion70286},          {"SetVersion70287", &SetVersion70287},
    {"SetVersion70288", &SetVersion70288, {70067}}, {"SetVersion70289", &SetVersion70289},
    {"SetVersion70290", &SetVersion70290},          {"SetVersion70291", &SetVersion70291},
    {"SetVersion70292", &SetVersion70292, {67562}}, {"SetVersion70293", &SetVersion70293},
    {"SetVersion70294", &SetVersion70294},          {"SetVersion70295", &SetVersion70295},
    {"SetVersion70296", &SetVersion70296},          {"SetVersion70297", &SetVersion70297},
    {"SetVersion70298", &SetVersion70298},          {"SetVersion70299", &SetVersion70299},
    {"SetVersion70300", &SetVersion70300},          {"SetVersion70301", &SetVersion70301},
};

} // namespace steps_70250_cpp

extern const TStepTable Steps70250 = CarryingStepTable("steps_70250.cpp", steps_70250_cpp::Entries);
