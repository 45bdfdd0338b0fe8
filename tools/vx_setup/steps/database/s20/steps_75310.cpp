// The DATABASE steps from 75310 on: the planned sessions of directions
// counted by the sections of their appointment rows, which also keep the
// dates of directions with drugs; the demand lines opened again when a
// receipt or move is taken back; the stock routines of production
// (mixtures and their components) with the new stock update of one lot;
// the web-booking settings of schedules and the web planning re-created;
// doctors' photos as JPEG; smaller changes of services, reservations,
// payments, treatment plans, laboratory biomaterials and patient merging.
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/steps/engine/fieldprops.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "tools/vx_setup/migrations/imagefieldutils.h"
#include "tools/vx_setup/modules/ressetup.h"
#include "tools/vx_setup/modules/webplan.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QRect>

#include <memory>

namespace steps_75310_cpp {

// ------------------------------------------------------------ directions

void SetVersion75310(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PATDIREC").AddField("QUANTITY_PLANNED", st::Integer, "",
                                                      "Количество запланированных сеансов", {"CanModify=F"});
}

// The planned sessions of every direction without drugs that has
// appointment rows, in key ranges.
void SetVersion75311(TdmMedicine &dm) { RunBatchedResource(dm, "PATDIREC", "db_patdirec_75311"); }

// The three sections of the appointment rows of one version (their heads
// stay as stored).
void declareAnswerSections(TdmMedicine &dm, const char *Version)
{
    const QString v = QLatin1String(Version);
    TTableBuilder(dm)
        .AlterTable("DIR_ANSW")
        .TriggerSql(tpInsertBody, QStringLiteral("db_dir_answ_%1_insert_body").arg(v))
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dir_answ_%1_update_body").arg(v))
        .TriggerSql(tpDeleteBody, QStringLiteral("db_dir_answ_%1_delete_body").arg(v));
}

// The done, cancelled and planned sessions of each direction.
void SetVersion75312(TdmMedicine &dm) { declareAnswerSections(dm, "75312"); }

// The same with the dates of a direction with drugs.
void SetVersion75313(TdmMedicine &dm) { declareAnswerSections(dm, "75313"); }

// ---- doctors' photos

// The step's wait window as the photo conversion drives it: shown with
// its caption and the number of doctors, a line per doctor.
class TPhotoProgress : public IProgress
{
public:
    explicit TPhotoProgress(TdmMedicine &dm) : dm_(dm) {}
    void SetMessage(const QString &Text) override
    {
        if (window_)
            window_->SetText(Text);
    }
    void SetMax(int) override {}
    void SetPosition(int) override {}
    void StepIt() override
    {
        if (window_)
            window_->Step();
    }
    void GetBounds(QRect &) const override {}
    void SetBounds(const QRect &) override {}
    bool IsStopRequested() override { return false; }
    void ShowProgress(const QString &Msg, int Max) override { window_ = dm_.StartProgress(Msg, Max); }
    void Close() override { window_.reset(); }

private:
    TdmMedicine &dm_;
    std::unique_ptr<TStepProgress> window_;
};

// Every doctor's photo as a JPEG of at most 600 pixels' width; a picture
// this system cannot draw is logged and kept.
void SetVersion75314(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    TdmImageFieldUtils *utils = ImageFieldUtils();
    const auto factory = utils->ProgressFactory;
    const auto restore = OnScopeExit([&] { utils->ProgressFactory = factory; });
    utils->ProgressFactory = [&dm]() -> IProgressPtr { return std::make_shared<TPhotoProgress>(dm); };
    utils->CheckAndConvertToJPEGAllMedPhotos(access);
}

// ---- the stock

// A receipt or move taken back opens the demand lines it served again.
void SetVersion75315(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_DOC")
        .TriggerSql(tpUpdateHead, QStringLiteral("db_dm_doc_75315_update_head"))
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dm_doc_75315_update_body"));
}

// The receipt totals of every stock row that accepted receipts, production
// receipts or moves into its warehouse brought, in one statement: the
// totals of both kinds are set together, so a second fill gives the same.
const char *const ReceiptTotalsSql =
    "update w set\r\n"
    "  INCOME_CNT = r.INCOME_CNT,\r\n"
    "  INCOME_SUM = r.INCOME_SUM,\r\n"
    "  INCOME_NDS = r.INCOME_NDS\r\n"
    "from DM_WAREHOUSE w\r\n"
    "join (select x.WH_ID, x.DM_LOTS_ID, sum(x.INCOME_CNT) INCOME_CNT, sum(x.INCOME_SUM) INCOME_SUM,\r\n"
    "             sum(x.INCOME_NDS) INCOME_NDS\r\n"
    "      from (select d.DM_WAREHOUSES_ID WH_ID, t.DM_LOTS_ID, sum(t.QUANTITY * t.MEASURE_FACTOR) INCOME_CNT,\r\n"
    "                   sum(isnull(t.TRANSFERS_SUM, 0)) INCOME_SUM, sum(isnull(t.TRANSFERS_NDS, 0)) INCOME_NDS\r\n"
    "            from DM_TRANSFERS t join DM_DOC d on d.DM_DOC_ID = t.DM_DOC_ID\r\n"
    "            where isnull(d.ACCEPTED, 0) = 1 and d.DM_DOC_TYPE_ID in (1, 12)\r\n"
    "            group by d.DM_WAREHOUSES_ID, t.DM_LOTS_ID\r\n"
    "            union all\r\n"
    "            select d.DM_SOURCE_WH_ID, t.DM_LOTS_ID, sum(t.QUANTITY * t.MEASURE_FACTOR),\r\n"
    "                   sum(isnull(t.TRANSFERS_SUM, 0)), sum(isnull(t.TRANSFERS_NDS, 0))\r\n"
    "            from DM_TRANSFERS t join DM_DOC d on d.DM_DOC_ID = t.DM_DOC_ID\r\n"
    "            where isnull(d.ACCEPTED, 0) = 1 and d.DM_DOC_TYPE_ID = 4\r\n"
    "            group by d.DM_SOURCE_WH_ID, t.DM_LOTS_ID) x\r\n"
    "      group by x.WH_ID, x.DM_LOTS_ID) r\r\n"
    "  on r.WH_ID = w.DM_WAREHOUSES_ID and r.DM_LOTS_ID = w.DM_LOTS_ID";

// The stock update of one lot that starts a new row's receipt totals, then
// the totals of every row again.
void SetVersion75316(TdmMedicine &dm)
{
    dm.ExecResourceScript(QStringLiteral("dbo_UpdateWhQuantity_75316"));
    RunThroughRIns(dm, QLatin1String(ReceiptTotalsSql));
}

void SetVersion75317(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("TMP_LOTS_MOVE", "Расчетные остатки по складам с учетом проивзодства")
        .AddField("TMP_LOTS_MOVE_ID", st::Autoinc, "R")
        .AddField("DM_LOTS_ID", st::Integer, "", "Партия")
        .AddField("DM_WAREHOUSES_ID", st::Integer, "", "Склад")
        .AddField("DEV_PRICE", st::Numeric(20, 10), "R", "Цена учета")
        .AddField("BEGIN_CNT", st::Numeric(20, 10), "R", "Остаток на начало периода")
        .AddField("END_CNT", st::Numeric(20, 10), "R", "Остаток на конец периода")
        .AddField("SESSION_ID", st::Integer, "", "ID сессии")
        .Pk("TMP_LOTS_MOVE_ID")
        .Link("DM_LOTS_ID", "DM_LOTS", daCascade, "", "Партия")
        .Link("DM_WAREHOUSES_ID", "DM_WAREHOUSES", daCascade, "", "Склад")
        .Idx("idxDM_LOTS_ID", "DM_LOTS_ID")
        .Idx("idxDM_WAREHOUSES_ID", "DM_WAREHOUSES_ID")
        .Idx("idxSESSION_ID", "SESSION_ID");
}

// The stock of a lot on a date with the components of produced lots, and
// the session's table of stocks at the start and end of a period.
void SetVersion75318(TdmMedicine &dm)
{
    RunThroughRIns(dm, DropFunctionText(QStringLiteral("dmGetLotQuantityOnDateFactory")));
    RunThroughRIns(dm, QStringLiteral("if exists (select * from dbo.sysobjects where id = "
                                      "object_id(N'[dbo].[dmFillFactoringLotsMoveTable]') and xtype in (N'P', N'PC'))\r\n"
                                      "drop procedure [dbo].[dmFillFactoringLotsMoveTable]"));
    RunThroughRIns(dm, ResourceProcedureText("db_dmgetlotquantityondatefactory_75318"));
    RunThroughRIns(dm, ResourceProcedureText("db_dmfillfactoringlotsmovetable_75318"));
}

// ---- web booking

void SetVersion75319(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("PLANNING")
        .AddField("NOT_ACCEPTED", st::Logical, "", "Запись не подтверждена")
        .AddField("CR_WEB", st::Logical, "", "Создана через WEB")
        .AddField("WEB_USER", st::String(60), "", "Ид.пользователя WEB");
    b.AlterTable("PL_SUBJ")
        .AddField("WEB_ACCEPT", st::Integer, "", "Требовать подтверждение записи",
                  LookupLines("0,1,2", "Нет,Анонимной,Любой"))
        .AddField("MAX_ACCEPT_TIME", st::Integer, "", "Автоматически подтверждать через N часов после создания")
        .AddField("MAX_ACCEPT_TIME_BEFORE", st::Integer, "", "Автоматически подтверждать за N часов до приема");
}

// The web booking's visit procedure altered from the module's text, in a
// transaction of its own (SQL Server only).
void SetVersion75320(TdmMedicine &dm)
{
    if (!OnMssql(dm))
        return;
    TDBAccess *access = dm.StepAccess();
    access->InTransaction([&] {
        TdmWebPlan *web = dmWebPlan();
        web->Access = access;
        web->AlterWebPlanAddVisit();
    });
}

// ---- reservations, production write-offs, services, payments

// The dates of a reservation follow its arrival and departure.
void SetVersion75321(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("HO_RESERV"), QStringLiteral("update HO_RESERV set FROM_DATE = ARRIVE_DATE where "
                                                                "(ARRIVE_DATE is not NULL and FROM_DATE <> ARRIVE_DATE)"));
    dm.ExecTableSQL(QStringLiteral("HO_RESERV"), QStringLiteral("update HO_RESERV set TO_DATE = DEPART_DATE where "
                                                                "(DEPART_DATE is not NULL and TO_DATE <> DEPART_DATE)"));
}

// Without an arrival or a departure they follow the planned dates.
void SetVersion75322(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("HO_RESERV"),
                    QStringLiteral("update HO_RESERV set FROM_DATE = PLANNED_FROM_DATE where (ARRIVE_DATE is NULL and "
                                   "FROM_DATE <> PLANNED_FROM_DATE)"));
    dm.ExecTableSQL(QStringLiteral("HO_RESERV"),
                    QStringLiteral("update HO_RESERV set TO_DATE = PLANNED_TO_DATE where (DEPART_DATE is NULL and "
                                   "TO_DATE <> PLANNED_TO_DATE)"));
}

// A production write-off without a date takes the date of its receipt.
void SetVersion75323(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("DM_DOC"),
                    QStringLiteral("update act set CREATION_DATE=inc.CREATION_DATE from DM_DOC act join DM_DOC inc on "
                                   "act.DM_FACTORING_DOC_ID = inc.DM_DOC_ID where act.CREATION_DATE is null and "
                                   "inc.DM_DOC_TYPE_ID = 12 and act.DM_DOC_TYPE_ID = 13"));
}

void SetVersion75324(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_SERV", "Услуги")
        .AddField("OMS_CODE", st::String(20), "", "Код ОМС")
        .AddField("MINZDRAV_CODE", st::String(20), "", "Код минздрава");
}

void SetVersion75325(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("FM_SERV"), QStringLiteral("update FM_SERV set MINZDRAV_CODE=CODE"));
}

void SetVersion75326(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PLANNING").AddField("ARRIVE_USER", st::Integer, "",
                                                      "Пользователь, отметивший приход пациента");
}

// The VAT part of the payments of transactions that belong to a stock
// document, in key ranges.
void SetVersion75327(TdmMedicine &dm)
{
    dm.RunBatchedUpdate(QStringLiteral("FM_PAYMENTS"), QStringLiteral("FM_PAYMENTS_ID"),
                        QStringLiteral("update P set P.TAXE_VAT_AMOUNT = ROUND(P.TRAN_AMOUNT * (1 - 1/(1 + "
                                       "P.TAXE_VAT_PERC/100)),2) from FM_PAYMENTS P join FM_ACCOUNT_TRAN T on "
                                       "T.FM_ACCOUNT_TRAN_ID = P.FM_ACCOUNT_TRAN_ID where (isnull(T.DM_DOC_ID, 0) > 0) "
                                       "and (FM_PAYMENTS_ID between :FIRST_VALUE and :LAST_VALUE)"));
}

// ---- schedules

void SetVersion75328(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_DAY")
        .Idx("idxAGEND_SUBJ_YEAR_PERIOD", "PL_AGEND_ID;PL_SUBJ_ID;DAY_YEAR;PERIOD_FROM;PERIOD_TO;ENABLED")
        .Idx("idxDAY_YEAR", "DAY_YEAR")
        .Idx("idxENABLED", "ENABLED");
}

void SetVersion75329(TdmMedicine &dm) { RebuildWebPlan(dm, {QStringLiteral("RecreateWebPlanProcedures4")}); }

void SetVersion75330(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TResourcesSetup>(dm.StepAccess(), 8); }

// ---- services and treatment plans

void SetVersion75331(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_SERV").AddField("CONTROL_FULL_PAY", st::Logical, "",
                                                     "Контролировать полную оплату при активации плана лечения");
}

void SetVersion75332(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_SERV").AddField("AUTO_ACTIVE_PLAN", st::Logical, "",
                                                     "Автоматически активировать план лечения при полной оплате услуги");
}

void SetVersion75333(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("CP_ITEM")
        .AddField("DAY_DURATION", st::Integer, "", "Продолжительность (дни)")
        .AlterField("ACTIVATE_AFTER_TYPE", st::Integer, "", "Активировать после",
                    LookupLines("0,1,2,3", "\"Начало плана лечения\",\"Начало текущего раздела\",\"Завершение "
                                           "предыдущего мероприятия\",\"Дата рождения пациента\""));
}

void SetVersion75334(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_SERV").AlterField(
        "STATE", st::String(1), "R", "Статус", LookupLines("A,H", "Активная,Архив") << QStringLiteral("ArchiveValues='H'"));
}

// ---- stock roles and patient merging

// The role of a document line for a stock row; the client asks it with the
// user's login.
void SetVersion75335(TdmMedicine &dm)
{
    RunThroughRIns(dm, DropFunctionText(QStringLiteral("dmDocRole")));
    RunThroughRIns(dm, ResourceProcedureText("db_dmdocrole_75335"));
    RunThroughRIns(dm, QStringLiteral("GRANT ALL ON [dmDocRole] TO Public"));
}

// The hooks of the duplicate removal of patients, which the client calls
// with the user's login.  Each is dropped first when there, so that a run
// that stopped after the first can run again.
void SetVersion75336(TdmMedicine &dm)
{
    for (const char *name : {"pd_BeforeProcessDeleteDuplicate", "pd_AfterProcessDeleteDuplicate"}) {
        const QString n = QLatin1String(name);
        RunThroughRIns(dm, DropProcedureText(n));
        RunThroughRIns(dm, QStringLiteral("CREATE PROCEDURE %1 @pid int, @deleted_pid int, @krn_guid varchar(60), "
                                          "@deleted_guid varchar(60) AS select null")
                               .arg(SqlName(n)));
        RunThroughRIns(dm, QStringLiteral("GRANT EXECUTE ON %1 TO Public").arg(SqlName(n)));
    }
}

// ---- laboratory biomaterials, merge tasks

void SetVersion75337(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("LAB_DEV_BIOTYPE", "Биоматериалы анализатора/группы методик")
        .AddField("LAB_DEV_BIOTYPE_ID", st::Autoinc, "R")
        .AddField("LAB_DEVS_ID", st::Integer, "", "Анализатор/группа методик")
        .AddField("LAB_BIOTYPE_ID", st::Integer, "", "Тип биоматериала")
        .AddField("CODE", st::String(30), "", "Код биоматериала")
        .Pk("LAB_DEV_BIOTYPE_ID")
        .Link("LAB_DEVS_ID", "LAB_DEVS", daCascade, "", "Анализатор/группа методик")
        .Link("LAB_BIOTYPE_ID", "LAB_BIOTYPE", daRestrict, "", "Тип биоматериала");
    for (const char *table : {"IMPDATA", "DS_RESTESTS"})
        b.AlterTable(QLatin1String(table))
            .AddField("LAB_BIOTYPE_ID", st::Integer, "", "Тип биоматериала")
            .Link("LAB_BIOTYPE_ID", "LAB_BIOTYPE", daRestrict, "", "Тип биоматериала");
}

void SetVersion75338(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATIENTS_MERGE_TASKS")
        .AddField("MEDECINS_ID", st::Integer, "", "Врач, создавший задание")
        .AddField("MEDECINS_ACTIVATE_ID", st::Integer, "", "Врач, активирующий задание");
}

// ---- the web planning once more

void SetVersion75339(TdmMedicine &dm) { RebuildWebPlan(dm, {QStringLiteral("RecreateWebPlanProcedures5")}); }

// The same as 75339, passed over where the web planning of 72390 or of
// 75339 itself is recorded: a run that took 75339 does nothing here.
void SetVersion75340(TdmMedicine &dm)
{
    if (dm.CacheHolds({72390}))
        return;
    if (dm.CacheHolds({75339}))
        return;
    RebuildWebPlan(dm, {QStringLiteral("RecreateWebPlanProcedures5")});
}

const TStepEntry Entries[] = {
    {"SetVersion75310", &SetVersion75310, {72477}}, {"SetVersion75311", &SetVersion75311, {72478}},
    {"SetVersion75312", &SetVersion75312},          {"SetVersion75313", &SetVersion75313},
    {"SetVersion75314", &SetVersion75314, {72369}}, {"SetVersion75315", &SetVersion75315, {72371}},
    {"SetVersion75316", &SetVersion75316},          {"SetVersion75317", &SetVersion75317},
    {"SetVersion75318", &SetVersion75318},          {"SetVersion75319", &SetVersion75319, {72381}},
    {"SetVersion75320", &SetVersion75320, {72382}}, {"SetVersion75321", &SetVersion75321, {72373}},
    {"SetVersion75322", &SetVersion75322, {72374}}, {"SetVersion75323", &SetVersion75323, {72378}},
    {"SetVersion75324", &SetVersion75324, {72412}}, {"SetVersion75325", &SetVersion75325, {72413}},
    {"SetVersion75326", &SetVersion75326, {72379}}, {"SetVersion75327", &SetVersion75327, {72376}},
    {"SetVersion75328", &SetVersion75328},          {"SetVersion75329", &SetVersion75329, {72390}},
    {"SetVersion75330", &SetVersion75330, {72377}}, {"SetVersion75331", &SetVersion75331},
    {"SetVersion75332", &SetVersion75332},          {"SetVersion75333", &SetVersion75333},
    {"SetVersion75334", &SetVersion75334, {72392}}, {"SetVersion75335", &SetVersion75335, {72396}},
    {"SetVersion75336", &SetVersion75336, {72388}}, {"SetVersion75337", &SetVersion75337, {72389}},
    {"SetVersion75338", &SetVersion75338, {72388}}, {"SetVersion75339", &SetVersion75339, {72390}},
    {"SetVersion75340", &SetVersion75340},
};

} // namespace steps_75310_cpp

extern const TStepTable Steps75310 = StepTable("steps_75310.cpp", steps_75310_cpp::Entries);
