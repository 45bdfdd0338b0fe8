// The DATABASE steps 71001 to 71040: the record type of prescription data
// and its link to the prescription, the schedule's cascade to referrals,
// the delete trigger of bills that removes their unfinished plan lines,
// GetComposition by date and doctor, laboratory method formats, label
// counts, shelf life, normal values, result codes, container states and
// the delivery to the laboratory, the data-resource configuration, the
// order of a schedule subject's examinations, the stock quantity
// functions, SetDemandStatus by its goods lines, the key generators of the
// classifiers seeded again from their tables, the resource list with its
// aliases and links, the web schedule's password, doctor and placeholder
// procedure, storno and root payments of split payments, problem types of
// the payment log and transaction types of personal accounts.
//
// Many steps carry a change also made under another series (67566 to
// 67571, 70302 to 70347): the entry names the numbers under which the
// whole step is passed over, a CacheHolds test those under which only its
// statement is left out.
#include "tools/vx_setup/steps/engine/steps.h"

#include <QtCore/QThread>

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_71001_cpp {

// ------------------------------------------------------------ helpers

// The texts through RIns in one transaction of the step access.
void inTransaction(TdmMedicine &dm, const QStringList &texts)
{
    dm.StepAccess()->InTransaction([&dm, &texts] {
        for (const QString &text : texts)
            RunThroughRIns(dm, text);
    });
}

// A procedure dropped when it exists, created from its text and granted
// to every login (the clients call it with their own).
void procedure(TdmMedicine &dm, const QString &name, const char *resource)
{
    inTransaction(dm, {DropProcedureText(name), ResourceProcedureText(resource),
                       QStringLiteral("grant all on %1 to public ").arg(SqlName(name))});
}

// ------------------------------------------------------------ the steps

void SetVersion71001(TdmMedicine &) { QThread::msleep(1); }

// ---- prescriptions

void SetVersion71002(TdmMedicine &dm)
{
    BuildFieldCustomFlags(*dm.StepCustom, 25, 5);
    TTableBuilder(dm)
        .AlterTable("DATA_PATDIREC")
        .SharedCustom(*dm.StepCustom)
        .AddField("PATDIREC_REC_TYPE", st::Integer, "", "Тип записи",
                  LookupLines("0,1", "\"Направление\",\"Назначение медикаментов\""))
        .EndSharedCustom()
        .Idx("idxPatdirecRecType", "PATDIREC_REC_TYPE");
}

void SetVersion71003(TdmMedicine &dm)
{
    if (!dm.CacheHolds({70303}))
        dm.ExecTableSQL(QStringLiteral("DATA_PATDIREC"), QStringLiteral("update DATA_PATDIREC set PATDIREC_REC_TYPE = 0"));
}

void SetVersion71004(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const char *table : {"IMAGES", "LETTERS"})
        b.AlterTable(QLatin1String(table)).AddField("FOLDER", st::String(40), "", "Подкаталог");
}

// A bill's delete takes its plan lines of the referral's record, and the
// untouched ones (no answer, date, schedule entry or state) with it.
void SetVersion71005(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILL").TriggerSql(tpDeleteBody, "db_fm_bill_71005_delete_body");
}

void SetVersion71006(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("CP_PLAN")
        .AlterField("ATTR_PLAN_STAGE_ID", st::Integer, "", "Стадия заболевания")
        .AlterField("ATTR_PLAN_PHASE_ID", st::Integer, "", "Фаза заболевания");
}

// The composition of a service at a date: the latest one without doctor,
// or the doctor's latest when its key is greater.
void SetVersion71007(TdmMedicine &dm)
{
    procedure(dm, QStringLiteral("GetComposition"), "db_getcomposition_71007");
}

// ---- laboratory and schedule

void SetVersion71008(TdmMedicine &dm)
{
    if (!dm.CacheHolds({70306}))
        dm.ExecTableSQL(QStringLiteral("LAB_METHODS"),
                        QStringLiteral("update LAB_METHODS set STATUS = 1 where STATUS is null"));
}

void SetVersion71009(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PATDIREC").AlterLink("PLANNING_ID", "PLANNING", daCascade);
}

void SetVersion71010(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("DS_CONFIG", "Конфигурация ресурсов данных")
        .AddField("DS_CONFIG_ID", st::Autoinc, "R")
        .AddField("DS_PRMGRP_ID", st::Integer, "", "Группа параметров")
        .Link("DS_PRMGRP_ID", "DS_PRMGRP", daCascade, "", "Группа параметров")
        .AddField("TEMPLATE_ID", st::Integer, "", "Шаблон документа")
        .Link("TEMPLATE_ID", "TEMPLATE", daCascade, "", "Шаблон документа")
        .AddField("DEF", st::Logical, "", "Признак использования по-умолчанию")
        .Pk("DS_CONFIG_ID");
}

void SetVersion71011(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DIR_ANSW").Idx("idxPLANNING_ID", "PLANNING_ID");
}

void SetVersion71012(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("LAB_METHODS").AddField("FORMAT", st::String(20), "", "Формат значения");
    b.AlterTable("PL_EXAM")
        .AddField("LABEL_COUNT", st::Integer, "", "Количество экземпляров этикеток (по-умолчанию)")
        .AddField("VAL_PERIOD", st::Numeric(12, 6), "", "Срок годности биоматериала");
}

void SetVersion71013(TdmMedicine &dm)
{
    if (dm.CacheHolds({70312}))
        return;
    dm.ExecTableSQL(QStringLiteral("PL_EXAM"), QStringLiteral("update PL_EXAM set VAL_PERIOD = 0.5 where NEED_MATERIAL = 1"));
    dm.ExecTableSQL(QStringLiteral("PL_EXAM"),
                    QStringLiteral("update PL_EXAM set LABEL_COUNT = 1 where TEMPLATE_LABEL_ID is not null"));
}

void SetVersion71014(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MOTCONSU").AlterLink("PLANNING_ID", "PLANNING", daSetNull, "", "Запись на прием");
}

void SetVersion71015(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DS_RESTESTS")
        .AddField("RESCODE", st::String(100), "", "Код результата")
        .AddField("REFTEXT", st::String(50), "", "Референтный интервал");
}

// Every link of a reservation to a record is set to null when the record
// goes.
void SetVersion71016(TdmMedicine &dm)
{
    const QString key = QStringLiteral("MOTCONSU_ID");
    TTableBuilder(dm)
        .AlterTable("HO_RESERV")
        .AlterLink("MOTCONSU_CREATE_ID", "MOTCONSU", daSetNull, "", "Запись создания брони", key)
        .AlterLink("MOTCONSU_ID", "MOTCONSU", daSetNull, "", "Запись размещения")
        .AlterLink("MOTCONSU_CLOSE_ID", "MOTCONSU", daSetNull, "", "Запись завершения брони", key)
        .AlterLink("MOTCONSU_EV_ID", "MOTCONSU", daSetNull, "", "Событие", key);
}

void SetVersion71017(TdmMedicine &dm)
{
    if (dm.CacheHolds({70313}))
        return;
    dm.ExecTableSQL(QStringLiteral("NORM_VALS"), QStringLiteral("update NORM_VALS set MIN_REC = MIN_LIM"));
    dm.ExecTableSQL(QStringLiteral("NORM_VALS"), QStringLiteral("update NORM_VALS set MAX_REC = MAX_LIM"));
}

void SetVersion71018(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PLANNING").NoBooleanFill().AddField("DIR_ANSW_LINKED", st::Logical, "",
                                                                      "Запланированный ответ на направление");
}

void SetVersion71019(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("LAB_WORKLISTS").AddField("WTIME", st::DateTime);
}

// ---- the web schedule

// The column of the web password as the web-planning objects store it
// (WebPasswordHash: a salted hash of 99 characters, never the password).
void SetVersion71020(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PATIENTS").AddField("WEB_PASSWORD", st::String(100), "",
                                                      "Пароль для веб-расписания");
}

// The doctor WEB and the parameter pointing to it, on every database
// that reaches the step.  The doctors' unique name (NOM, PRENOM,
// RM_DATABASES_ID) admits one WEB doctor without first name and database,
// and the parameters' primary key one WEB_MEDECIN: a doctor so named that
// is there already (a run stopped after it) is the one the parameter
// names, and a WEB_MEDECIN there takes the new key.
void SetVersion71021(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    const QList<QVariantList> held = TStepHelpers::QueryRows(
        access, QStringLiteral("select MEDECINS_ID from MEDECINS where NOM = 'WEB' and PRENOM is null and "
                               "RM_DATABASES_ID is null"));
    const int id = held.isEmpty() ? access->GetID(QStringLiteral("MEDECINS"), QString(), 1) : held[0].value(0).toInt();
    const QString key = QString::number(id);
    if (held.isEmpty())
        dm.ExecTableSQLInTransaction(QStringLiteral("MEDECINS"),
                                     QStringLiteral("insert into MEDECINS (NOM,MEDECINS_ID) values('WEB', %1) ").arg(key));
    dm.ExecTableSQLInTransaction(
        QStringLiteral("FM_PARAMS"),
        QStringLiteral("if exists(select * from FM_PARAMS where PRM_NAME = 'WEB_MEDECIN')\r\n"
                       "  update FM_PARAMS set PRM_VALUE = %1 where PRM_NAME = 'WEB_MEDECIN'\r\n"
                       "else\r\n"
                       "  insert into FM_PARAMS (PRM_NAME, PRM_VALUE) values('WEB_MEDECIN', %1) ")
            .arg(key));
}

// ---- delivery to the laboratory

void SetVersion71022(TdmMedicine &dm)
{
    RegisterBarCodeTable(dm, QStringLiteral("PTDR"), QStringLiteral("PATDIREC"),
                         QStringLiteral("Направление доставлено в лабораторию"));
    TTableBuilder b(dm);
    b.AlterTable("LAB_CONTS")
        .AddField("PATDIR_STATE", st::String(1), "", "Состояние контейнера",
                  LookupLines("B,L,A,S", "\"Биоматериал забран\",\"Доставлено в лабораторию\",\"Загружено в "
                                         "анализатор\",\"На хранении\""))
        .AddField("LAB_DATE", st::DateTime, "", "Дата поступления в лабораторию");
    b.AlterTable("PATDIREC").AddField("LABDELIVE_DATE", st::DateTime, "", "Дата поступления в лабораторию");
}

// ---- the order of a schedule subject's examinations

void SetVersion71023(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_SUBJ_EXAM").AddField("EXAM_ORDER", st::Integer, "", "Порядок");
}

void SetVersion71024(TdmMedicine &dm)
{
    if (!dm.CacheHolds({70346}))
        dm.ExecTableSQL(QStringLiteral("PL_SUBJ_EXAM"),
                        QStringLiteral("update PL_SUBJ_EXAM set EXAM_ORDER = PL_SUBJ_EXAM_ID"));
}

void SetVersion71025(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_SUBJ_EXAM").AlterField("EXAM_ORDER", st::Integer, "R", "Порядок");
}

// An examination with a service and no service rows of its own warns no
// more about referrals without a service.
void SetVersion71026(TdmMedicine &dm)
{
    if (!dm.CacheHolds({70317}))
        dm.ExecTableSQL(QStringLiteral("PL_EXAM"),
                        QStringLiteral("update PL_EXAM set WARN_DIR_WITHOUT_SERV = 0 where FM_SERV_ID is not null and "
                                       "not exists(select * from FM_DIR_SERV where FM_DIR_SERV.PL_EXAM_ID = "
                                       "PL_EXAM.PL_EXAM_ID)"));
}

// ---- stock quantities

// The quantity of a product in a warehouse now, its movements since a
// date up to now, and the quantity at the date, made anew in one
// transaction (the dependent function dropped first) and granted to
// every login.
void SetVersion71027(TdmMedicine &dm)
{
    const char *const functions[] = {"dmGetCurrentQuantity", "dmGetTransfers", "dmGetQuantityOnDate"};
    QStringList texts, grants;
    for (int i = 2; i >= 0; --i)
        texts << DropFunctionText(QLatin1String(functions[i]));
    for (const char *name : functions) {
        texts << ResourceProcedureText(QStringLiteral("db_%1_71027").arg(QString::fromLatin1(name).toLower()));
        grants << QStringLiteral("GRANT ALL ON %1 TO public").arg(SqlName(QLatin1String(name)));
    }
    texts << grants.join(QStringLiteral("\r\n"));
    inTransaction(dm, texts);
}

void SetVersion71028(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("LAB_BIOTYPE")
        .AddField("FM_SERV_ID", st::Integer, "", "Услуга для талона")
        .Link("FM_SERV_ID", "FM_SERV", daRestrict, "", "Услуга для талона");
}

// A demand is satisfied when its goods lines, walked in key order up to
// the first one short of its demand, have been moved in full; altered on
// SQL Server only, the metadata cache forgotten in every case.
void SetVersion71029(TdmMedicine &dm)
{
    RunMssqlProcedureResource(dm, "db_setdemandstatus_71029");
}

// The prescription of a prescription data row becomes a required link,
// its lookup in DATA_PATDIREC.FLD beside the sections already there.
void SetVersion71030(TdmMedicine &dm)
{
    if (dm.CacheHolds({70319}))
        return;
    BuildFieldCustomFlags(*dm.StepCustom, 25, 7);
    TTableBuilder(dm)
        .AlterTable("DATA_PATDIREC")
        .SharedCustom(*dm.StepCustom)
        .AlterField("PATDIREC_ID", st::Integer, "R", "Назначение")
        .EndSharedCustom()
        .Link("PATDIREC_ID", "PATDIREC", daCascade, "", "Направление", QStringLiteral("PATDIREC_ID"));
    if (std::unique_ptr<TIniFileFake> fld = dm.OpenClientIni(QStringLiteral("DATA_PATDIREC.FLD")))
        WriteFieldLookupSection(*fld, QStringLiteral("PATDIREC_ID"), QStringLiteral("Назначение"),
                                QStringLiteral("PATDIREC"), QStringLiteral("PATDIREC_ID"),
                                QStringLiteral("PATDIREC_ID"), QString(), 100, true, QString());
}

// Every classifier of CBTABLES that the metadata knows draws its next key
// from its table's highest key again: its ID_VALUES row goes, and one key
// drawn seeds it anew.  A listed name that is no table is left alone.
void SetVersion71031(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    const QList<QVariantList> names = TStepHelpers::QueryRows(access, QStringLiteral("select NAME from CBTABLES"));
    for (const QVariantList &row : names) {
        const QString name = row.value(0).toString();
        access->ReloadTableMetadata(name, false);
        if (!access->FindTableProps(name))
            continue;
        RunOnLightQuery(dm, QStringLiteral("delete from ID_VALUES where KEY_NAME = %1").arg(SqlStr(name)));
        access->GetID(name, QString(), 0);
    }
}

void SetVersion71032(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_CLINK_PROG").AddField("MAX_COUNT_PER_PAT", st::Integer, "",
                                                           "Максимальное кол-во услуг");
}

// The movements of a product since a date without an upper bound, altered
// on SQL Server only, the metadata cache forgotten in every case.
void SetVersion71033(TdmMedicine &dm)
{
    dm.RunMssqlInTransaction({ResourceProcedureText("db_dmgettransfers_71033")}, TOnOracle::RunNothing);
    dm.InvalidateMetadataCache();
}

// ---- resources

void SetVersion71034(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("RES_LIST", "Список ресурсов")
        .AddField("RESOURCE_ID", st::Autoinc, "R")
        .AddField("OWNER_CODE", st::String(5), "", "Код владельца")
        .AddField("RESOURCE_CODE", st::String(64), "", "Код ресурса")
        .AddField("RESOURCE_TYPE", st::String(3), "", "Тип ресурса")
        .AddField("DATE_MODIFY", st::DateTime, "", "Дата изменения ресурса")
        .Pk("RESOURCE_ID")
        .Idx("idxResourceCode", "RESOURCE_CODE,RESOURCE_TYPE", "U");
    b.CreateTable("RES_ALIAS", "Псевдонимы ресурсов")
        .AddField("RES_ALIAS_ID", st::Autoinc, "R")
        .AddField("ALIAS_CODE", st::String(64), "", "Псевдоним")
        .AddField("RESOURCE_ID", st::Integer, "R", "Ресурс")
        .Link("RESOURCE_ID", "RES_LIST", daRestrict, "", "Ресурс")
        .AddField("MAIN_ALIAS", st::Logical, "", "Основной")
        .Pk("RES_ALIAS_ID");
    b.CreateTable("RES_LINKS", "Взаимосвязи ресурсов")
        .AddField("RES_LINKS_ID", st::Autoinc, "R")
        .AddField("RESOURCE_ID", st::Integer, "R", "Ресурс")
        .Link("RESOURCE_ID", "RES_LIST", daRestrict, "", "Ресурс")
        .AddField("LINK_RESOURCE_ID", st::Integer, "R", "Ссылка на ресурс")
        .Link("LINK_RESOURCE_ID", "RES_LIST", daRestrict, "", "Ссылка на ресурс")
        .AddField("GFC_ID", st::Integer)
        .AddField("GFC_ARGUMENT", st::String(64))
        .Pk("RES_LINKS_ID");
}

// The web schedule's procedure, a placeholder until the clinic's own.
void SetVersion71035(TdmMedicine &dm)
{
    procedure(dm, QStringLiteral("spCreatePlanningPatient"), "db_spcreateplanningpatient_71035");
}

// ---- split payments

void SetVersion71036(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILLDET_PAY").NoBooleanFill().AddField("IS_STORNO", st::Logical, "",
                                                                            "Сторнирование");
}

void SetVersion71037(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_PROBLEM_LOG").AlterField(
        "PROBLEM_TYPE", st::Integer, "R", "Тип проблемы",
        LookupLines("1,2,3,4,5,6,7,8",
                    "\"Превышение предела набора услуг\",\"Превышение предела  прикрепления\",\"Превышение предела "
                    "программы\",\"Превышение количества услуг по программе\",\"Превышение предела количества "
                    "услуг\",\"ЛС\",\"Разделение оплат с созданием сторнирующей проводки\",\"Разделение оплат\""));
}

void SetVersion71038(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET_PAY")
        .AddField("ROOT_BILLDET_PAY_ID", st::Integer, "", "Родительская оплата")
        .Idx("idxRootBilldetPayID", "ROOT_BILLDET_PAY_ID");
}

// A split payment's root is its main payment, in resumable key ranges.
void SetVersion71039(TdmMedicine &dm)
{
    dm.RunBatchedUpdate(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID"),
                        QStringLiteral("update FM_BILLDET_PAY set ROOT_BILLDET_PAY_ID = MAIN_BILLDET_PAY_ID where "
                                       "MAIN_BILLDET_PAY_ID IS NOT NULL AND FM_BILLDET_PAY_ID between :FIRST_VALUE and "
                                       ":LAST_VALUE"));
}

// The transaction types as this step gives them; 71042 gives D and N
// other captions.
void SetVersion71040(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_ACCOUNT_TRAN").AlterField(
        "TRAN_TYPE", st::String(1), "", "Тип транзакции",
        LookupLines("X,Y,Z,A,B,P,U,I,O,Q,R,S,T,J,K,W,D,N",
                    "\"Внесение аванса\",\"Зачисление аванса\",\"Списание аванса\",\"Внесение суммы на ЛС\",\"Возврат "
                    "суммы\",\"Оплата оказанных услуг\",\"Отмена оплаты услуг\",\"Перевод  с другого ЛС\",\"Перевод на "
                    "другой ЛС\",\"Внесение по розничной аптеке\",\"Оплата по розничной аптеке\",\"Отмена оплаты по "
                    "розничной аптеке\",\"Возврат по розничной аптеке\",\"Оплата услуг с использованием "
                    "аванса\",\"Отмена оплаты услуг с использованием аванса\",\"Возврат аванса\",\"Признание "
                    "задолжности\",\"Оплата услуг через взаимозачет\""));
}

const TStepEntry Entries[] = {
    {"SetVersion71001", &SetVersion71001}, {"SetVersion71002", &SetVersion71002, {70302}},
    {"SetVersion71003", &SetVersion71003}, {"SetVersion71004", &SetVersion71004, {70327}},
    {"SetVersion71005", &SetVersion71005, {70315}}, {"SetVersion71006", &SetVersion71006, {70304}},
    {"SetVersion71007", &SetVersion71007, {70310}}, {"SetVersion71008", &SetVersion71008, {67566}},
    {"SetVersion71009", &SetVersion71009, {70305}}, {"SetVersion71010", &SetVersion71010, {67567, 70308}},
    {"SetVersion71011", &SetVersion71011, {70307}}, {"SetVersion71012", &SetVersion71012, {67568, 70311}},
    {"SetVersion71013", &SetVersion71013, {67569}}, {"SetVersion71014", &SetVersion71014},
    {"SetVersion71015", &SetVersion71015, {70309}}, {"SetVersion71016", &SetVersion71016},
    {"SetVersion71017", &SetVersion71017, {67570}}, {"SetVersion71018", &SetVersion71018, {70314}},
    {"SetVersion71019", &SetVersion71019}, {"SetVersion71020", &SetVersion71020},
    {"SetVersion71021", &SetVersion71021}, {"SetVersion71022", &SetVersion71022, {70316}},
    {"SetVersion71023", &SetVersion71023, {70345}}, {"SetVersion71024", &SetVersion71024},
    {"SetVersion71025", &SetVersion71025, {70347}}, {"SetVersion71026", &SetVersion71026},
    {"SetVersion71027", &SetVersion71027, {70321}}, {"SetVersion71028", &SetVersion71028, {67571, 70342}},
    {"SetVersion71029", &SetVersion71029, {70318}}, {"SetVersion71030", &SetVersion71030},
    {"SetVersion71031", &SetVersion71031}, {"SetVersion71032", &SetVersion71032},
    {"SetVersion71033", &SetVersion71033, {70321}}, {"SetVersion71034", &SetVersion71034},
    {"SetVersion71035", &SetVersion71035}, {"SetVersion71036", &SetVersion71036},
    {"SetVersion71037", &SetVersion71037}, {"SetVersion71038", &SetVersion71038},
    {"SetVersion71039", &SetVersion71039}, {"SetVersion71040", &SetVersion71040},
};

} // namespace steps_71001_cpp

extern const TStepTable Steps71001 = CarryingStepTable("steps_71001.cpp", steps_71001_cpp::Entries);
