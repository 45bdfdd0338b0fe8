// The DATABASE steps from 72051 on: the precision of quality-control
// series, the printing and report actions of the action trace, the
// department lookup of the record, record template codes, user profiles
// and the hiding of inaccessible records, the closed-period dates of
// stock documents, the history of patient merges, the stock transfer
// functions in two versions, the birth-history number, the changes of
// prescriptions, the write-off price type and archive flags of the
// pharmacy, icons, confirmed record data, the services' bar-code entry,
// the editor tables of pictures and letters, the master codes of the
// classifier, the resources module's versions 2 to 6 and the replication
// module's version 2, the transaction types with the delete trigger of
// account transactions, patient warehouses, the biomaterial counter of an
// examination, the system-table mark of the record tables, retail sale
// dates.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "tools/vx_setup/modules/replsetup.h"
#include "tools/vx_setup/modules/ressetup.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_72051_cpp {

// ------------------------------------------------------------ helpers

// Each table's custom properties as the loaded metadata holds them, then
// "SystemTable=1".  A table the metadata does not know is passed over with
// a log line naming it: the mark only changes how the client lists the
// table.
void markSystemTables(TdmMedicine &dm, std::initializer_list<const char *> tables)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    TTableBuilder b(dm);
    for (const char *table : tables) {
        const QString name = QLatin1String(table);
        const TTableProps *props = access->FindTableProps(name);
        if (!props) {
            if (dm.Log)
                dm.Log(QStringLiteral("%1 not marked as a system table: the database has no table %1.").arg(name));
            continue;
        }
        b.AlterTable(name);
        b.Table().Custom->Assign(*props->Custom);
        b.Table().Custom->Add(QStringLiteral("SystemTable=1"));
    }
}

// Brings the resources module up to the version.
void upgradeResources(TdmMedicine &dm, int version)
{
    TModuleSetup::UpgradeModule<TResourcesSetup>(dm.StepAccess(), version);
}

// ------------------------------------------------------------ the steps

// ---- quality control, actions, the record's department

void SetVersion72051(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("LAB_QC_CMSERIES")
        .AlterField("ControlCardMean", st::Numeric(12, 2), "", "Среднее значение")
        .AlterField("ControlCardSD", st::Numeric(12, 2), "", "Стандартное отклонение");
}

// The actions of printing and reports, each only where its code is
// missing.
void SetVersion72052(TdmMedicine &dm)
{
    AppendSysActions(dm, {{"PrintHETemplate", "Печать обычного макета HighEdit"},
                          {"PrintHETemplatesGr", "Групповая печать макетов HighEdit"},
                          {"PrintVTSTemplate", "Печать макета VTS"},
                          {"OpenReport", "Запуск отчета"},
                          {"OpenBatchReport", "Запуск пакетного отчета"}});
}

void SetVersion72053(TdmMedicine &dm)
{
    if (std::unique_ptr<TIniFileFake> fld = dm.OpenClientIni(QStringLiteral("MOTCONSU.FLD")))
        WriteFieldLookupSection(*fld, QStringLiteral("MEDDEP_ID"), QStringLiteral("Отделение, Специальность"),
                                QStringLiteral("MEDDEP"), QStringLiteral("MEDDEP_ID"), QStringLiteral("MEDDEP_ID"),
                                QStringLiteral("FM_DEP_CODE,SPECIALISATION_CODE"), 50, true,
                                QStringLiteral("MEDDEP_QUERY.ini"));
}

// ---- templates, closed periods, patient merges

void SetVersion72054(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MODELS").AddField("CODE", st::String(50), "", "Код").Idx("idxCODE", "CODE");
}

void SetVersion72055(TdmMedicine &dm)
{
    const QStringList open = {QStringLiteral("ClosedPeriodDate=0")};
    TTableBuilder b(dm);
    b.AlterTable("DM_DOC").AlterField("ACCEPT_DATE", st::DateTime, "", "Дата подтверждения документа", open);
    b.AlterTable("DM_DEMANDS").AlterField("ACCEPT_DATE", st::DateTime, "", "Дата подтверждения", open);
    b.AlterTable("DM_RESERVE").AlterField("CREATION_DATE", st::DateTime, "", "Дата создания", open);
}

void SetVersion72056(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("PATIENTS_MERGE", "История объединения пациентов")
        .AddField("PATIENTS_MERGE_ID", st::Autoinc, "R")
        .AddField("UPDATED_PATIENT_ID", st::Integer, "", "Обновленный пациент")
        .AddField("DELETED_PATIENT_ID", st::Integer, "", "Удаленный пациент")
        .AddField("MERGE_DATE", st::DateTime, "", "Дата объединения")
        .AddField("MEDECINS_ID", st::Integer, "", "Кто объединил")
        .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", "Кто объединил")
        .Pk("PATIENTS_MERGE_ID")
        .Idx("idxUPDATED_PATIENT", "UPDATED_PATIENT_ID")
        .Idx("idxDELETED_PATIENT", "DELETED_PATIENT_ID")
        .Idx("idxMERGE_DATE", "MERGE_DATE");
}

void SetVersion72057(TdmMedicine &) {}

// ---- the stock transfer functions

// The moves of a product and of a batch since a date: a retail line with
// an item counts with a plus sign; the product's function counts from the
// date on, the batch's after it.  On SQL Server only, in one transaction.
void SetVersion72058(TdmMedicine &dm)
{
    dm.RunMssqlInTransaction({ResourceProcedureText(QStringLiteral("db_dmgettransfers_72058")),
                              ResourceProcedureText(QStringLiteral("db_dmgetlottransfers_72058"))},
                             TOnOracle::RunNothing);
    dm.InvalidateMetadataCache();
}

// ---- patients, prescriptions, the pharmacy

void SetVersion72059(TdmMedicine &dm)
{
    BuildFieldCustomFlags(*dm.StepCustom, 52, 1);
    TTableBuilder(dm)
        .AlterTable("PATIENTS")
        .SharedCustom(*dm.StepCustom)
        .AddField("N_OMON_CHILD", st::String(60), "", "№ истории родов")
        .EndSharedCustom();
}

void SetVersion72060(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("PATDIREC_CHANGES", "Изменения назначений")
        .AddField("PATDIREC_CHANGES_ID", st::Autoinc, "R")
        .AddField("PATDIREC_ID", st::Integer, "R", "Основное назначение")
        .Link("PATDIREC_ID", "PATDIREC", daRestrict, "", "Основное назначение")
        .AddField("CHANGED_PATDIREC_ID", st::Integer, "R", "Измененное назначение")
        .Link("CHANGED_PATDIREC_ID", "PATDIREC", daRestrict, "", "Измененное назначение", QStringLiteral("PATDIREC_ID"))
        .Pk("PATDIREC_CHANGES_ID")
        .Idx("idxPATDIREC", "PATDIREC_ID")
        .Idx("idxCHANGED_PATDIREC", "CHANGED_PATDIREC_ID");
    b.AlterTable("PATDIREC")
        .AddField("MAIN_PATDIREC_ID", st::Integer, "", "Основное назначение")
        .Link("MAIN_PATDIREC_ID", "PATDIREC", daRestrict, "", "Основное назначение", QStringLiteral("PATDIREC_ID"));
}

void SetVersion72061(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_WAREHOUSES").AlterField(
        "PRICE_TYPE", st::String(1), "R", "Тип цены списания",
        LookupLines("L,F,M,C", "\"По последней партии (LIFO)\",\"По первой партии (FIFO)\",\"Средневзвешенная\","
                               "\"Себестоимость\""));
}

// The resources module's version 1 (71103) made the column on a new
// database; the engine passes over an added column that is there.
void SetVersion72062(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RES_LINKS").AddField("IS_MASTER_OWNER", st::Logical);
}

void SetVersion72063(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_WAREHOUSES").AddField("ARCHIVE", st::Logical, "", "Архивный склад",
                                                           {QStringLiteral("ArchiveValues=1")});
}

void SetVersion72064(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_WAREH_LOC").AddField("ARCHIVE", st::Logical, "", "Архивное местоположение",
                                                          {QStringLiteral("ArchiveValues=1")});
}

void SetVersion72065(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_MEDS").AddField("ARCHIVE", st::Logical, "", "Архивный товар",
                                                     {QStringLiteral("ArchiveValues=1")});
}

// The dates keep the custom lines stored now: those 72055 wrote in the
// same run, not the ones of a metadata loaded before it.
void SetVersion72066(TdmMedicine &dm)
{
    for (const char *table : {"DM_DOC", "DM_DEMANDS"})
        dm.StepAccess()->ReloadTableMetadata(QLatin1String(table), false);
    TTableBuilder b(dm);
    b.AlterTable("DM_DOC")
        .AlterField("ACCEPT_DATE", st::DateTime, "", "Дата подтверждения документа")
        .AlterField("CREATION_DATE", st::DateTime, "", "Дата создания документа");
    b.AlterTable("DM_DEMANDS").AlterField("ACCEPT_DATE", st::DateTime, "", "Дата подтверждения");
}

// ---- icons, search tables, confirmed record data

void SetVersion72067(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("MED_ICONS", "Иконки")
        .AddField("MED_ICONS_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(20), "R", "Код иконки")
        .AddField("IMAGE", st::Graphic, "R", "Иконка")
        .Pk("MED_ICONS_ID")
        .Idx("idxCODE", "CODE", "U");
}

void SetVersion72068(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("SC_TABLES").AddField("ONLY_CURRENT_REC", st::Logical, "", "Текущая запись");
}

void SetVersion72069(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("MOTCONSU_XML", "Подтвержденные данные")
        .AddField("MOTCONSU_XML_ID", st::Autoinc, "R")
        .AddField("PATIENTS_ID", st::Integer, "R", "Пациент")
        .Link("PATIENTS_ID", "PATIENTS", daCascade, "", "Пациент")
        .AddField("MOTCONSU_ID", st::Integer, "R", "Запись ЭМК")
        .Link("MOTCONSU_ID", "MOTCONSU", daCascade, "", "Запись ЭМК")
        .AddField("XML_DATA", st::Memo, "", "XML данные")
        .Pk("MOTCONSU_XML_ID")
        .Idx("idxMOTCONSU_ID", "MOTCONSU_ID", "U")
        .Idx("idxPATIENTS_ID", "PATIENTS_ID");
}

void SetVersion72070(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MOTCONSU_XML").AddField("FILLED_TABLES", st::Memo, "", "Заполненные таблицы");
}

// ---- the bar-code register, the editor tables, the classifier

void SetVersion72071(TdmMedicine &dm)
{
    RegisterBarCodeTable(dm, QStringLiteral("SERVS"), QStringLiteral("FM_SERV"), QStringLiteral("Услуги"), 0);
}

// The pictures and the letters among the record's tables, each only when
// missing.
void SetVersion72072(TdmMedicine &dm)
{
    dm.StepAccess()->LoadMetadata();
    std::unique_ptr<TDBCache> cache = NewCache(dm);
    for (const char *table : {"IMAGES", "LETTERS"}) {
        const QString name = QLatin1String(table);
        cache->LoadKey(QStringLiteral("EDITOR_TABLES"), QStringLiteral("TABLE_NAME"), {name});
        if (!cache->IsEmpty())
            continue;
        cache->Append();
        cache->FieldByName(QStringLiteral("TABLE_NAME"))->SetValue(name);
        cache->Post();
    }
}

void SetVersion72073(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DATA_TRANSFERS").AlterLink("MOTCONSU_EV_ID", "MOTCONSU", daSetNull, "",
                                                             "Медицинский случай", QStringLiteral("MOTCONSU_ID"));
}

// The top entries of the classifier: a code without master becomes one
// under -1 with its gloss key negated; the master 0 becomes none.
void SetVersion72074(TdmMedicine &dm)
{
    dm.ExecTableSQLInTransaction(QStringLiteral("CODEBASE"),
                                 QStringLiteral("update CODEBASE set GLOSS_ID = -GLOSS_ID, CODEBASE_MASTER_ID = -1 "
                                                "where CODEBASE_MASTER_ID is NULL"));
    dm.ExecTableSQLInTransaction(QStringLiteral("CODEBASE"),
                                 QStringLiteral("update CODEBASE set CODEBASE_MASTER_ID = null where "
                                                "CODEBASE_MASTER_ID = 0"));
}

// ---- modules

// A database without the module's row starts it at version 1, so that
// its versions from 2 on run.
void SetVersion72075(TdmMedicine &dm)
{
    const QString module = SqlStr(QStringLiteral("RESOURCES"));
    if (OpenRows(dm, QStringLiteral("select module, version from version where module = %1").arg(module)).IsEmpty())
        RunOnLightQuery(dm, QStringLiteral("insert version (module, version) values (%1, 1)").arg(module));
    upgradeResources(dm, 2);
}

void SetVersion72076(TdmMedicine &dm) { upgradeResources(dm, 3); }

void SetVersion72077(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TReplicationSetup>(dm.StepAccess(), 2); }

// ---- account transactions

// Deleting a transaction takes its payments, the parts or the head of its
// advance and the technical return of an advance head.
void SetVersion72078(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_ACCOUNT_TRAN")
        .AlterField("TRAN_TYPE", st::String(1), "", "Тип транзакции",
                    LookupLines("X,Y,Z,A,B,P,U,I,O,Q,R,S,T,J,K,W,D,N,F",
                                "\"Внесение аванса\",\"Зачисление аванса\",\"Списание аванса\",\"Внесение суммы на "
                                "ЛС\",\"Возврат суммы\",\"Оплата оказанных услуг\",\"Отмена оплаты услуг\",\"Перевод  "
                                "с другого ЛС\",\"Перевод на другой ЛС\",\"Внесение по розничной аптеке\",\"Оплата по "
                                "розничной аптеке\",\"Отмена оплаты по розничной аптеке\",\"Возврат по розничной "
                                "аптеке\",\"Оплата услуг с использованием аванса\",\"Отмена оплаты услуг с "
                                "использованием аванса\",\"Возврат аванса\",\"Кредиторская задолженность\",\"Списание "
                                "кредиторской задолженности\",\"Возврат суммы для зачисления аванса\""))
        .TriggerSql(tpDeleteBody, "db_fm_account_tran_72078_delete_body");
}

void SetVersion72079(TdmMedicine &dm) { upgradeResources(dm, 4); }

// The batch's moves from the date on.
void SetVersion72080(TdmMedicine &dm) { RunMssqlProcedureResource(dm, "db_dmgetlottransfers_72080"); }

// ---- patient warehouses, the laboratory, system tables

void SetVersion72081(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_WAREHOUSES")
        .AddField("PATIENTS_ID", st::Integer, "", "Пациент")
        .Idx("idxPATIENTS_ID", "PATIENTS_ID");
}

void SetVersion72082(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_WAREHOUSES").Link("PATIENTS_ID", "PATIENTS", daCascade, "", "Пациент");
}

void SetVersion72083(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AddField("BIO_CNTDEC_ONCANCEL", st::Logical, "",
                                                     "Сохранять сквозную нумерацию кодов биоматериала для счетчика");
}

void SetVersion72084(TdmMedicine &dm)
{
    markSystemTables(dm, {"MEDECINS", "MOTCONSU", "PATIENTS", "PATDIREC", "DATA_TRANSFERS", "DATA_PATDIREC",
                          "DATA_MOTCONSU_BILLDET", "DATA_HL7", "MOTCONSU_XML", "PATIENTS_DISCOUNT", "PATMEDTR",
                          "MOTCONSU_FLDRS", "MOTCONSU_FLDR_RECORDS"});
}

// ---- retail sale dates

void SetVersion72085(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_TRANSFERS").AddField("ACPT_RETAIL_DATE", st::DateTime, "",
                                                          "Дата розничной продажи");
}

// A line sold in retail was sold when it was last changed.
void SetVersion72086(TdmMedicine &dm)
{
    dm.ExecTableSQLInTransaction(QStringLiteral("DM_TRANSFERS"),
                                 QStringLiteral("update DM_TRANSFERS set ACPT_RETAIL_DATE = DM_TRANSFERS.KRN_MODIFY_DATE\r\n"
                                                "  from DM_TRANSFERS\r\n"
                                                "  inner join DM_DOC on DM_DOC.DM_DOC_ID = DM_TRANSFERS.DM_DOC_ID\r\n"
                                                " where DM_DOC.DM_DOC_TYPE_ID = 8\r\n"
                                                "   and DM_TRANSFERS.IS_ACPT_RETAIL = 1"));
}

void SetVersion72087(TdmMedicine &dm) { upgradeResources(dm, 5); }

// ---- templates, the anamnesis, the forms' index

void SetVersion72088(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_DOC").AlterField("CREATION_DATE", st::DateTime, "", "Дата создания документа");
}

void SetVersion72089(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MODELS").AddField("IS_USER_PROFILE", st::Logical, "", "Профиль пользователя");
}

void SetVersion72090(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MODELS").AddField("HideDisabledRecordInEMKResume", st::Logical, "",
                                                    "Скрывать запись в резюме ЭМК, если она не доступна пользователю");
}

void SetVersion72091(TdmMedicine &) {}
void SetVersion72092(TdmMedicine &) {}
void SetVersion72093(TdmMedicine &) {}
void SetVersion72094(TdmMedicine &) {}
void SetVersion72095(TdmMedicine &) {}

void SetVersion72096(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MODELS").RenameField("HideDisabledRecordInEMKResume", "HIDE_INACCESS_RECORDS",
                                                       st::Logical, "", "Скрывать недоступные записи в резюме");
}

void SetVersion72097(TdmMedicine &dm) { markSystemTables(dm, {"ANTECED"}); }

void SetVersion72098(TdmMedicine &) {}

void SetVersion72099(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("EXAMENS").AlterIdx("ModeleNumber_Ind", "Models_ID,Number");
}

void SetVersion72100(TdmMedicine &dm) { upgradeResources(dm, 6); }

const TStepEntry Entries[] = {
    {"SetVersion72051", &SetVersion72051, {70354, 71174}},
    {"SetVersion72052", &SetVersion72052},
    {"SetVersion72053", &SetVersion72053},
    {"SetVersion72054", &SetVersion72054, {71185}},
    {"SetVersion72055", &SetVersion72055},
    {"SetVersion72056", &SetVersion72056, {71180}},
    {"SetVersion72057", &SetVersion72057},
    {"SetVersion72058", &SetVersion72058, {71182}},
    {"SetVersion72059", &SetVersion72059},
    {"SetVersion72060", &SetVersion72060, {71215}},
    {"SetVersion72061", &SetVersion72061, {71240}},
    {"SetVersion72062", &SetVersion72062},
    {"SetVersion72063", &SetVersion72063},
    {"SetVersion72064", &SetVersion72064},
    {"SetVersion72065", &SetVersion72065},
    {"SetVersion72066", &SetVersion72066, {71189}},
    {"SetVersion72067", &SetVersion72067},
    {"SetVersion72068", &SetVersion72068, {71183}},
    {"SetVersion72069", &SetVersion72069},
    {"SetVersion72070", &SetVersion72070},
    {"SetVersion72071", &SetVersion72071, {71216}},
    {"SetVersion72072", &SetVersion72072},
    {"SetVersion72073", &SetVersion72073, {71187}},
    {"SetVersion72074", &SetVersion72074, {71184}},
    {"SetVersion72075", &SetVersion72075},
    {"SetVersion72076", &SetVersion72076},
    {"SetVersion72077", &SetVersion72077},
    {"SetVersion72078", &SetVersion72078},
    {"SetVersion72079", &SetVersion72079},
    {"SetVersion72080", &SetVersion72080, {71186}},
    {"SetVersion72081", &SetVersion72081},
    {"SetVersion72082", &SetVersion72082},
    {"SetVersion72083", &SetVersion72083, {70355, 71188}},
    {"SetVersion72084", &SetVersion72084},
    {"SetVersion72085", &SetVersion72085, {71191}},
    {"SetVersion72086", &SetVersion72086, {71192}},
    {"SetVersion72087", &SetVersion72087},
    {"SetVersion72088", &SetVersion72088, {71189}},
    {"SetVersion72089", &SetVersion72089},
    {"SetVersion72090", &SetVersion72090},
    {"SetVersion72091", &SetVersion72091},
    {"SetVersion72092", &SetVersion72092},
    {"SetVersion72093", &SetVersion72093},
    {"SetVersion72094", &SetVersion72094},
    {"SetVersion72095", &SetVersion72095},
    {"SetVersion72096", &SetVersion72096},
    {"SetVersion72097", &SetVersion72097},
    {"SetVersion72098", &SetVersion72098},
    {"SetVersion72099", &SetVersion72099},
    {"SetVersion72100", &SetVersion72100},
};

} // namespace steps_72051_cpp

extern const TStepTable Steps72051 = CarryingStepTable("steps_72051.cpp", steps_72051_cpp::Entries);
