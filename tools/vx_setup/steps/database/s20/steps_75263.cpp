// The DATABASE steps from 75263 on: the states of the departments' demands
// with the procedures that compute them, the department's, service's and
// prescription's new fields, the consultations' release of the arrival
// mark of their appointments.
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/steps/engine/fieldprops.h"

namespace steps_75263_cpp {

// The first state procedures, and the demand states followed by the
// sections of the document lines.
void SetVersion75263(TdmMedicine &dm)
{
    dm.ExecResourceScript(QStringLiteral("dbo_SetDemandStatus_75263"));
    dm.ExecResourceScript(QStringLiteral("dbo_SetDemandStatusByDemId_75263"));
    TTableBuilder(dm)
        .AlterTable("DM_TRANSFERS")
        .TriggerSql(tpInsertHead, QStringLiteral("db_dm_transfers_75263_insert_head"))
        .TriggerSql(tpInsertBody, QStringLiteral("db_dm_transfers_75263_insert_body"))
        .TriggerSql(tpUpdateHead, QStringLiteral("db_dm_transfers_75263_update_head"))
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dm_transfers_75263_update_body"))
        .TriggerSql(tpDeleteHead, QStringLiteral("db_dm_transfers_75263_delete_head"))
        .TriggerSql(tpDeleteBody, QStringLiteral("db_dm_transfers_75263_delete_body"));
}

// The client and the stock sections call the procedure with the user's login.
void SetVersion75264(TdmMedicine &dm)
{
    RunThroughRIns(dm, QStringLiteral("GRANT ALL ON dbo.SetDemandStatusByDemId TO public"));
}

void SetVersion75265(TdmMedicine &) {}

void SetVersion75266(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MEDDEP").AddField(
        "CHANGE_MOTCONSU_MED_DISABLED", st::Logical, "",
        "Не предлагать изменять врача записи при подтверждении записи ЭМК");
}

void SetVersion75267(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_TRANSFER_COSTS")
        .AlterLink("DM_DOC_ID", "DM_DOC", daCascade, "", "Приход по производству")
        .AlterLink("DM_TRANSFERS_ID", "DM_TRANSFERS", daCascade, "", "Позиция прихода по производству");
}

void SetVersion75268(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PATDIREC").DropField("THERAPY_CHECK_STATUS");
}

void SetVersion75269(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_SERV").AddField("ONCE_FOR_DAY", st::Logical, "",
                                                     "Контроль повторного оказания услуги в течение дня");
}

// Deleting consultations clears the arrival mark of their appointments.
void SetVersion75270(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MOTCONSU").TriggerSql(tpDeleteBody, QStringLiteral("db_motconsu_75270_delete_body"));
}

void SetVersion75271(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATDIREC_DRUGS")
        .AddField("DEFAULT_LOTS_ID", st::Integer, "", "Партия")
        .Link("DEFAULT_LOTS_ID", "DM_LOTS", daRestrict, "", "Партия");
}

void SetVersion75272(TdmMedicine &) {}

void SetVersion75273(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PLANNING").AddField("CREATE_FM_DEP_ID", st::Integer, "",
                                                      "Отделение врача, создавшего запись");
}

// The stock steps are passed over by the databases that took them earlier.
#define STOCK_GUARD {72341, 72342, 72343, 72344, 72345}

const TStepEntry Entries[] = {
    {"SetVersion75263", &SetVersion75263, STOCK_GUARD}, {"SetVersion75264", &SetVersion75264, STOCK_GUARD},
    {"SetVersion75265", &SetVersion75265},              {"SetVersion75266", &SetVersion75266, {72352}},
    {"SetVersion75267", &SetVersion75267, {72333}},     {"SetVersion75268", &SetVersion75268, {72365}},
    {"SetVersion75269", &SetVersion75269, {72401}},     {"SetVersion75270", &SetVersion75270},
    {"SetVersion75271", &SetVersion75271, {72338}},     {"SetVersion75272", &SetVersion75272},
    {"SetVersion75273", &SetVersion75273, {72336}},
};

#undef STOCK_GUARD

} // namespace steps_75263_cpp

extern const TStepTable Steps75263 = StepTable("steps_75263.cpp", steps_75263_cpp::Entries);
