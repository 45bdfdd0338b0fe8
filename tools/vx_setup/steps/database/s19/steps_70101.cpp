// The DATABASE steps 70101 to 70149: the specialisations of doctors and
// of their department posts, the record types of users, the ward posts of
// rooms, the archive flags of the planning tables, the write-off
// bookkeeping of the stock and its indexes.
//
// The steps of this file carry the Boolean fill of their last table to the
// next step (CarryingStepTable, steps.h): 70112 switches it off.
#include "tools/vx_setup/steps/engine/steps.h"

namespace steps_70101_cpp {

// ------------------------------------------------------------ helpers

const QStringList archiveFlag = {"ArchiveValues=1"};

// A lookup list: the keys and the quoted values.
QStringList lookup(const char *keys, const char *values)
{
    return {QStringLiteral("LookupKeys=") + QLatin1String(keys),
            QStringLiteral("LookupValues=") + QString::fromUtf8(values)};
}

// ------------------------------------------------------------ the steps

void SetVersion70101(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MEDECINS")
        .AddField("SPECIALISATION_ID", st::Integer)
        .Link("SPECIALISATION_ID", "SPECIALISATION", daRestrict, "", "Специальность");
}

// Every doctor gets the specialisation whose code is the doctor's text
// trimmed and in lower case (the largest key of them; null when none).
void SetVersion70102(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("MEDECINS"),
                    QStringLiteral("update MEDECINS set SPECIALISATION_ID = (select max(s.SPECIALISATION_ID) from "
                                   "SPECIALISATION s where s.CODE = Lower(RTrim(LTrim(MEDECINS.SPECIALISATION))))"));
}

// The clients call the procedure with their own logins.
void SetVersion70103(TdmMedicine &dm)
{
    dm.ExecTableSQL(QString(), QStringLiteral("GRANT ALL on GetFilledPatientTables to public"));
}

void SetVersion70104(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HO_RESDET").AlterLink("HO_MAIN_DET_ID", "HO_RESDET", daSetNull, "",
                                                        "Ответственный");
}

void SetVersion70105(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PATIENTS").AlterField("N_OMON", st::String(10), "", "Номер ЭМК");
}

void SetVersion70106(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MEDDEP")
        .AddField("SPECIALISATION_ID", st::Integer, "", "Специальность")
        .Link("SPECIALISATION_ID", "SPECIALISATION", daRestrict)
        .AddField("TABLE_NUMBER", st::String(100), "", "Табельный номер")
        .AddField("RATE", st::Numeric(10, 4), "", "Ставка");
}

// Every post gets its doctor's specialisation.
void SetVersion70107(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("meddep"),
                    QStringLiteral("update meddep set SPECIALISATION_ID = (select m.SPECIALISATION_ID from MEDECINS m "
                                   "where m.MEDECINS_ID = meddep.MEDECINS_ID)"));
}

void SetVersion70108(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MOTCONSU")
        .AddField("HO_RESERV_ID", st::Integer, "", "Бронь")
        .Link("HO_RESERV_ID", "HO_RESERV", daSetNull);
}

// The record types of users (only where the other series' 67103 did not
// set them): a user of type other than 1 (a null type left alone) without
// the flag "US" gets 2, a user with it 0.
void SetVersion70109(TdmMedicine &dm)
{
    dm.ExecTableSQL(QString(), QStringLiteral("update MEDECINS set TYPE = 2 where TYPE <> 1 and "
                                              "IsNull(SYSTEM_FLAGS, '') not like '%US%'"));
    dm.ExecTableSQL(QString(), QStringLiteral("update MEDECINS set TYPE = 0 where SYSTEM_FLAGS like '%US%'"));
}

void SetVersion70110(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("HO_ROOM")
        .AddField("MEDECINS_ID", st::Integer, "", "Медицинский пост")
        .Link("MEDECINS_ID", "MEDECINS", daSetNull);
}

void SetVersion70111(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HO_RESERV").AddField(
        "DAZ_OP", st::Integer, "", "Операция из ЭМК",
        lookup("0,1,2", "\"Нет\",\"Перемещение\",\"Временное перемещение\""));
}

void SetVersion70112(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const char *table : {"PL_SUBJ", "PL_PARAM", "PL_AGEND"})
        b.AlterTable(QLatin1String(table)).NoBooleanFill().AddField("ARCHIVE", st::Logical, "", "Архивный",
                                                                    archiveFlag);
}

void SetVersion70113(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_MEDS_WRITEOFF").AlterLink("FM_BILLDET_ID", "FM_BILLDET", daRestrict, "",
                                                               "Списание услуг");
}

void SetVersion70114(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_PROG_SERV")
        .AddField("CNT_DAY", st::Integer, "", "Кол-во в день")
        .AddField("CNT_MONTH", st::Integer, "", "Кол-во в месяц");
}

// Every index declared with its own name as its new name.
void SetVersion70115(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    const auto same = [&b](const char *name, const char *field) {
        b.Idx(QLatin1String(name), QLatin1String(field), "", QLatin1String(name));
    };
    b.AlterTable("DM_MEDS_WRITEOFF");
    same("idxFM_BILLDET_ID", "FM_BILLDET_ID");
    same("idxDM_SERV_MEDS_ID", "DM_SERV_MEDS_ID");
    b.AlterTable("DM_MEDS_WRITEOFF_TEMP");
    same("idxFM_BILLDET_ID", "FM_BILLDET_ID");
    same("idxDM_SERV_MEDS_ID", "DM_SERV_MEDS_ID");
    same("idxSP_ID", "SP_ID");
    b.AlterTable("DM_MEDS_WRITEOFF_TRANSFERS");
    same("idxDM_MEDS_WRITEOFF_ID", "DM_MEDS_WRITEOFF_ID");
    same("idxDM_TRANSFERS_ID", "DM_TRANSFERS_ID");
}

void SetVersion70116(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_MEDS_WRITEOFF").AlterLink("DM_SERV_MEDS_ID", "DM_SERV_MEDS", daRestrict, "",
                                                               "Списание услуг");
}

const TStepEntry Entries[] = {
    {"SetVersion70101", &SetVersion70101}, {"SetVersion70102", &SetVersion70102},
    {"SetVersion70103", &SetVersion70103}, {"SetVersion70104", &SetVersion70104, {67101}},
    {"SetVersion70105", &SetVersion70105, {67092}}, {"SetVersion70106", &SetVersion70106},
    {"SetVersion70107", &SetVersion70107}, {"SetVersion70108", &SetVersion70108},
    {"SetVersion70109", &SetVersion70109, {67103}}, {"SetVersion70110", &SetVersion70110, {67507}},
    {"SetVersion70111", &SetVersion70111, {67095}}, {"SetVersion70112", &SetVersion70112},
    {"SetVersion70113", &SetVersion70113, {67104}}, {"SetVersion70114", &SetVersion70114, {65187, 67100}},
    {"SetVersion70115", &SetVersion70115, {67104}}, {"SetVersion70116", &SetVersion70116, {67104}},
};

} // namespace steps_70101_cpp

extern const TStepTable Steps70101 = CarryingStepTable("steps_70101.cpp", steps_70101_cpp::Entries);
