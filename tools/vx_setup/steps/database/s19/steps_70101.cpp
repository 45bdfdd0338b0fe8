// The DATABASE steps from 70101 on: the specialisations of doctors and of
// their department posts, the record types of users, the ward posts of
// rooms, the archive flags of the planning tables, the write-off
// bookkeeping of the stock, the procedures that list a patient's and a
// record's filled tables, the messaging module, quality-control chart
// settings, the data import tables, the access level for editing record
// entries in every rights profile, the event of the answers to referrals
// and the register of the tables that carry bar codes.
//
// The steps of this file carry the Boolean fill of their last table to the
// next step (CarryingStepTable, steps.h): 70112 switches it off.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rtvalues.h"
#include "tools/vx_setup/modules/msgsetup.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_70101_cpp {

// ------------------------------------------------------------ helpers

const QStringList archiveFlag = {"ArchiveValues=1"};

// An index that names itself as its new name.
void sameNameIdx(TTableBuilder &b, const char *name, const char *field)
{
    // The name goes in twice, as the index's name and as its new name, with an empty option text
    // between them. The index lands on whichever table the builder was last pointed at, so
    // AlterTable must come before this call.
    b.Idx(QLatin1String(name), QLatin1String(field), "", QLatin1String(name));
}

// ------------------------------------------------------------ the steps

void SetVersion70101(TdmMedicine &dm)
{
    // The column is only declared here and 70102 fills it, so the two steps must keep this order.
    // With daRestrict, a specialisation that a doctor still refers to can't be deleted.
    TTableBuilder(dm)
        .AlterTable("MEDECINS")
        .AddField("SPECIALISATION_ID", st::Integer)
        .Link("SPECIALISATION_ID", "SPECIALISATION", daRestrict, "", "Специальность");
}

// Every doctor gets the specialisation whose code is the doctor's text
// trimmed and in lower case (the largest key of them; null when none).
void SetVersion70102(TdmMedicine &dm)
{
    // Only the doctor's text is trimmed and lowered, while s.CODE is compared as stored: "
    // Surgeon " is looked up as "surgeon". The max keeps the subquery to one value; without it,
    // two specialisations sharing a code would make the server reject the whole update. There is
    // no where clause, so a key already set is overwritten too.
    dm.ExecTableSQL(QStringLiteral("MEDECINS"),
                    QStringLiteral("update MEDECINS set SPECIALISATION_ID = (select max(s.SPECIALISATION_ID) from "
                                   "SPECIALISATION s where s.CODE = Lower(RTrim(LTrim(MEDECINS.SPECIALISATION))))"));
}

// The clients call the procedure with their own logins.
void SetVersion70103(TdmMedicine &dm)
{
    // The table name is empty because a grant changes no table's rows. The procedure must already
    // exist at this point. 70117 and 70126 replace it later and grant again, since dropping a
    // procedure discards its permissions.
    dm.ExecTableSQL(QString(), QStringLiteral("GRANT ALL on GetFilledPatientTables to public"));
}

void SetVersion70104(TdmMedicine &dm)
{
    // The link leads back to its own table: a row of HO_RESDET refers to another row of HO_RESDET.
    // With daSetNull, deleting the row referred to empties the reference and keeps the rows that
    // held it.
    TTableBuilder(dm).AlterTable("HO_RESDET").AlterLink("HO_MAIN_DET_ID", "HO_RESDET", daSetNull, "",
                                                        "Ответственный");
}

void SetVersion70105(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PATIENTS").AlterField("N_OMON", st::String(10), "", "Номер ЭМК");
}

void SetVersion70106(TdmMedicine &dm)
{
    // SPECIALISATION_ID is filled by 70107 from the post's doctor. TABLE_NUMBER and RATE get no
    // value from the steps here, so existing posts start without them.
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
    // This copies what 70102 stored in MEDECINS, so it has to run after it. A post without a
    // doctor, or whose doctor has no specialisation, gets null. It is a one-time copy: a later
    // change of the doctor's specialisation does not reach the post through this statement.
    dm.ExecTableSQL(QStringLiteral("meddep"),
                    QStringLiteral("update meddep set SPECIALISATION_ID = (select m.SPECIALISATION_ID from MEDECINS m "
                                   "where m.MEDECINS_ID = meddep.MEDECINS_ID)"));
}

void SetVersion70108(TdmMedicine &dm)
{
    // With daSetNull a record outlives its booking: when the HO_RESERV row is deleted, the
    // reference is emptied and the record stays.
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
    // IsNull turns missing flags into an empty text. Without it, "null not like" would be unknown
    // and users with no flags at all would be skipped. A user with TYPE 0 and null flags therefore
    // becomes 2, while TYPE 1 stays 1.
    dm.ExecTableSQL(QString(), QStringLiteral("update MEDECINS set TYPE = 2 where TYPE <> 1 and "
                                              "IsNull(SYSTEM_FLAGS, '') not like '%US%'"));
    // This one has no condition on TYPE, so a user of type 1 whose flags contain "US" also becomes
    // 0. The match is on a part of the text, wherever "US" stands in it. The two updates touch
    // separate sets of users, so running them again changes nothing.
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
    // Codes and captions pair up by position: 0 is "Нет", 1 "Перемещение", 2 "Временное
    // перемещение". Both lists must keep the same length and order, because the column stores only
    // the number.
    TTableBuilder(dm).AlterTable("HO_RESERV").AddField(
        "DAZ_OP", st::Integer, "", "Операция из ЭМК",
        LookupLines("0,1,2", "\"Нет\",\"Перемещение\",\"Временное перемещение\""));
}

void SetVersion70112(TdmMedicine &dm)
{
    // One builder serves all three tables, and each AlterTable moves it on to the next.
    TTableBuilder b(dm);
    // NoBooleanFill comes before AddField in each turn, so ARCHIVE is declared with the fill
    // already off. Since the setting of the last table is carried over, what PL_AGEND leaves here
    // is also what the next step starts with.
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
    // The lambda holds the builder by reference, so each call to it adds to the table named by the
    // last AlterTable above it. Moving a call across an AlterTable would put the index on another
    // table.
    TTableBuilder b(dm);
    const auto same = [&b](const char *name, const char *field) { sameNameIdx(b, name, field); };
    b.AlterTable("DM_MEDS_WRITEOFF");
    same("idxFM_BILLDET_ID", "FM_BILLDET_ID");
    same("idxDM_SERV_MEDS_ID", "DM_SERV_MEDS_ID");
    // idxFM_BILLDET_ID and idxDM_SERV_MEDS_ID appear here under the same names as on
    // DM_MEDS_WRITEOFF. That is allowed because SQL Server needs index names to be unique only
    // within one table.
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

// ---- the patient and record tables of the medical record

// The procedure of a step, replaced on a light query of the step access
// (no transaction of its own), then granted to the clients, who call it
// with their own logins.
void replaceProcedure(TdmMedicine &dm, const QString &name, const char *resource)
{
    // The order is drop, create, grant, each as a query of its own: SQL Server accepts CREATE
    // PROCEDURE only as the first statement of a batch, and the drop takes the old permissions
    // with it, so the grant must come last. All three texts are built before the first one runs,
    // so an exception while reading the resource would leave the old procedure in place.
    for (const QString &text : {DropProcedureText(name), ResourceProcedureText(resource),
                                QStringLiteral("GRANT ALL on %1 to public").arg(name)})
        RunOnLightQuery(dm, text);
}

// A patient's tables from a date of consultation on (the zero date: any).
void SetVersion70117(TdmMedicine &dm)
{
    // This text is replaced again by 70126, so after all the steps have run the procedure is the
    // one from the 70126 resource.
    replaceProcedure(dm, QStringLiteral("GetFilledPatientTables"), "db_getfilledpatienttables_70117");
}

// A version of the messaging module that declares nothing.
void SetVersion70118(TdmMedicine &dm)
{
    // Only the mark for version 10 is set here, on the step's own access. The module itself is
    // next handled in 70133, which upgrades it to 11.
    TMessagingSetup::MarkVersion10(dm.StepAccess());
}

void SetVersion70119(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const char *table : {"HL7_EVENTS", "HL7_EVENTS_LOG"})
        b.AlterTable(QLatin1String(table)).AddField("SEND_COUNT", st::Integer, "", "Количество попыток");
}

void SetVersion70120(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RM_SCHEMES").AddField("MIRROR_FOLDERS", st::Logical, "",
                                                        "Использовать каталоги основной схемы");
}

void SetVersion70121(TdmMedicine &dm)
{
    // The fill is switched off before the field is added, as in 70112, so that CANCELLED is
    // declared without it.
    TTableBuilder(dm).AlterTable("PLANNING").NoBooleanFill().AddField("CANCELLED", st::Logical, "",
                                                                      "Пациент не придет");
}

void SetVersion70122(TdmMedicine &dm)
{
    // The first index belongs to FM_BILLDET. The loop then gives two tables an index of the same
    // name, which does not clash because each table has its own index names.
    TTableBuilder b(dm);
    b.AlterTable("FM_BILLDET");
    sameNameIdx(b, "idxFM_SERV_ID", "FM_SERV_ID");
    for (const char *table : {"FM_CLINK_PATIENTS_ORG", "FM_CLINK_PATIENTS_EXTORG"}) {
        b.AlterTable(QLatin1String(table));
        sameNameIdx(b, "idxFM_CLINK_PATIENTS_ID", "FM_CLINK_PATIENTS_ID");
    }
}

void SetVersion70123(TdmMedicine &dm)
{
    // The week runs from 1 for Monday to 7 for Sunday, with 0 for "not set". This agrees with
    // QDate::dayOfWeek, but the weekday numbers of SQL Server depend on its DATEFIRST setting, so
    // compare them with this column only after converting.
    TTableBuilder(dm).AlterTable("HO_PASS_TYPE").AddField(
        "COMING_DAY", st::Integer, "", "День заезда",
        LookupLines("0,1,2,3,4,5,6,7", "\"Не задан\",\"Понедельник\",\"Вторник\",\"Среда\",\"Четверг\",\"Пятница\","
                                  "\"Суббота\",\"Воскресенье\""));
}

// The record tables holding a record's rows.
void SetVersion70124(TdmMedicine &dm)
{
    replaceProcedure(dm, QStringLiteral("GetFilledMotconsuTables"), "db_getfilledmotconsutables_70124");
}

void SetVersion70125(TdmMedicine &dm)
{
    // This step has no numbers of the other series in Entries, unlike 70124. A database that got
    // its procedure through 67109 therefore still receives this text, and both paths end with the
    // same one.
    replaceProcedure(dm, QStringLiteral("GetFilledMotconsuTables"), "db_getfilledmotconsutables_70125");
}

void SetVersion70126(TdmMedicine &dm)
{
    replaceProcedure(dm, QStringLiteral("GetFilledPatientTables"), "db_getfilledpatienttables_70126");
}

void SetVersion70127(TdmMedicine &dm)
{
    // FM_BILLDET ends up with two links to FM_PRICETYPE, one for the price type and one for the
    // patient's. The second field is not named like the key it refers to, so the key
    // FM_PRICETYPE_ID is passed as the last argument. Where a field bears the key's own name, as
    // in the FM_CONTR link below, that argument is left out.
    TTableBuilder b(dm);
    b.AlterTable("FM_BILLDET")
        .AddField("ORG_FIXED_CNT", st::Numeric(20, 6), "", "Фиксированное кол-во для организации")
        .AddField("PRICE_PAT", st::Money, "", "Цена услуги для пациента")
        .AlterField("FM_PRICETYPE_ID", st::Integer, "", "Тип цены")
        .AlterLink("FM_PRICETYPE_ID", "FM_PRICETYPE", daRestrict)
        .AddField("FM_PRICETYPE_PAT_ID", st::Integer, "", "Тип цены для пациента")
        .Link("FM_PRICETYPE_PAT_ID", "FM_PRICETYPE", daRestrict, "", QString(), QStringLiteral("FM_PRICETYPE_ID"));
    b.AlterTable("FM_CONTR")
        .AddField("FM_PRICETYPE_ID", st::Integer, "", "Тип цены для пациента")
        .Link("FM_PRICETYPE_ID", "FM_PRICETYPE", daRestrict);
}

// The write-offs provided nothing go; the transfers' delete trigger lowers
// the quantity provided of their write-offs and removes those left with
// none.
void SetVersion70128(TdmMedicine &dm)
{
    // The existing rows are cleared first, then the trigger is declared for later deletions. The
    // limit stands in for a comparison with zero: 0, negative amounts and remainders such as
    // 0.0000005 go, while 0.000001 itself stays. A null quantity stays as well, since comparing it
    // gives unknown.
    RunOnLightQuery(dm, QStringLiteral("DELETE DM_MEDS_WRITEOFF where QUANTITY_PROVIDED < 0.000001"));
    TTableBuilder(dm)
        .AlterTable("DM_MEDS_WRITEOFF_TRANSFERS")
        .TriggerSql(tpDeleteBody, "db_dm_meds_writeoff_transfers_70128_delete_body");
}

void SetVersion70129(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("LAB_CONTTYPE")
        .AddField("HEIGHT", st::Numeric(20, 6), "", "Высота")
        .AddField("DIAMETER", st::Numeric(20, 6), "", "Диаметр")
        .AddField("IN_DIAMETER", st::Numeric(20, 6), "", "Внутренний диаметр")
        .AddField("FLEVEL", st::Numeric(20, 6), "", "Уровень наполнителя")
        .AddField("LLEVEL", st::Numeric(20, 6), "", "Положение этикетки")
        .AddField("LSIZE", st::Numeric(20, 6), "", "Ширина этикетки")
        .AddField("CCOLOR", st::Integer, "", "Цвет крышки");
}

// ---- quality control of the laboratory

void SetVersion70130(TdmMedicine &dm)
{
    // The codes run from 0 to 4 in the order of the captions, and 70131 then sets 3,
    // "Аттестованные значения", in the existing rows. The mean and the deviation keep two
    // decimals, so a value of 0.126 is stored as 0.13.
    TTableBuilder(dm)
        .AlterTable("LAB_QC_CMSERIES")
        .AddField("ControlCardCalcType", st::Integer, "", "Способ построения контрольной карты",
                  LookupLines("0,1,2,3,4", "\"Данные установочных серий\",\"Данные аналита\",\"Перекрывание\","
                                      "\"Аттестованные значения\",\"Заданные значения\""))
        .AddField("ControlCardMean", st::Numeric(10, 2), "", "Среднее значение")
        .AddField("ControlCardSD", st::Numeric(10, 2), "", "Стандартное отклонение");
}

void SetVersion70131(TdmMedicine &dm)
{
    // There is no where clause, so every series present at this moment gets 3, "Аттестованные
    // значения". Series added afterwards are not touched by it.
    RunThroughRIns(dm, QStringLiteral("update Lab_qc_cmseries set ControlCardCalcType = 3"));
}

void SetVersion70132(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("LAB_QC_CM")
        .AddField("ISARCHIVE", st::Logical, "", "Архивный")
        .AddField("DATE_START", st::DateTime, "", "Дата начала использования")
        .AddField("DATE_END", st::DateTime, "", "Дата окончания");
    b.AlterTable("LAB_QC_CMMETHODS")
        .AlterField("CODE", st::String(20), "", "Код биоматериала для контрольного материала");
}

// The messaging module, on the users of MEDECINS.
void SetVersion70133(TdmMedicine &dm)
{
    // The user table's name is set on the same access object that the upgrade then receives, so it
    // must be set first. It is not reset afterwards in this step.
    TDBAccess *access = dm.StepAccess();
    access->SetUserTableName(QStringLiteral("MEDECINS"));
    TModuleSetup::UpgradeModule<TMessagingSetup>(access, 11);
}

void SetVersion70134(TdmMedicine &dm)
{
    // With daCascade, deleting a user also deletes the conflict rows that user created. The field
    // is named differently from the key of MEDECINS, so MEDECINS_ID is passed explicitly.
    TTableBuilder(dm)
        .AlterTable("PL_CONFL_REPORT")
        .AddField("MEDECINS_CREATOR_ID", st::Integer)
        .Link("MEDECINS_CREATOR_ID", "MEDECINS", daCascade, "", "Пользователь, создавший конфликтную запись",
              QStringLiteral("MEDECINS_ID"));
}

void SetVersion70135(TdmMedicine &dm)
{
    // LAB_METHODBIO_ID is the one setting besides CONTROLCARDCALCTYPE declared without "R"; 70136
    // relies on this when it stores the default row with a null method. The calculation codes mean
    // the same as in 70130, but 4, "Заданные значения", is not offered here.
    TTableBuilder b(dm);
    b.CreateTable("LAB_QC_CARDOPTIONS", "Настройки контроля качества")
        .AddField("LAB_QC_CARDOPTIONS_ID", st::Autoinc, "R")
        .AddField("LAB_METHODBIO_ID", st::Integer, "", "Методика")
        .AddField("CONTROLCARDCALCTYPE", st::Integer, "", "Способ построения контрольной карты по умолчанию",
                  LookupLines("0,1,2,3", "\"Данные установочных серий\",\"Данные аналита\",\"Перекрывание\","
                                    "\"Аттестованные значения\""))
        .AddField("IS_BOTHCM", st::Logical, "R", "Рассматривать результаты измерений, полученные на обоих материалах ")
        .AddField("IS_RECALCCONTROL", st::Logical, "R", "Производить пересчет контрольных пределов")
        .AddField("RECALCPERIOD", st::Integer, "R", "Период пересчета")
        .AddField("RESULTCOUNT", st::Integer, "R", "Количество измерений для построения контрольной карты");
    // Each pair holds a column name and the rule's short name, which is put after a common
    // caption: IS_13S becomes "Применять контрольное правило 1/3S". The columns are added in this
    // order. They are all declared with "R", so an insert has to supply each of them, as 70136
    // does.
    const char *const rules[][2] = {{"IS_13S", "1/3S"}, {"IS_22S", "2/2S"}, {"IS_R4S", "R/4S"}, {"IS_41S", "4/1S"},
                                    {"IS_10X", "10/<X>"}};
    for (const auto &rule : rules)
        b.AddField(QLatin1String(rule[0]), st::Logical, "R",
                   QStringLiteral("Применять контрольное правило ") + QLatin1String(rule[1]));
    // The builder still stands on LAB_QC_CARDOPTIONS after the loop, so the key and the link
    // belong to that table.
    b.Pk("LAB_QC_CARDOPTIONS_ID").Link("LAB_METHODBIO_ID", "LAB_METHODBIO", daRestrict);
}

// The default settings under the fixed key 1.
void SetVersion70136(TdmMedicine &dm)
{
    // In column order the row reads: key 1, no method, calculation 3 ("Аттестованные значения"),
    // both materials considered, limits recalculated, period 30, 20 results, and all five rules
    // on. The key is written out instead of being requested from the server, so a second run would
    // collide with the row already there.
    RunThroughRIns(dm, QStringLiteral("insert into LAB_QC_CARDOPTIONS (LAB_QC_CARDOPTIONS_ID, LAB_METHODBIO_ID, "
                                      "CONTROLCARDCALCTYPE, IS_BOTHCM, IS_RECALCCONTROL, RECALCPERIOD, RESULTCOUNT, "
                                      "IS_13S, IS_22S, IS_R4S, IS_41S, IS_10X) values (1, null, 3, 1, 1, 30, 20, 1, "
                                      "1, 1, 1, 1)"));
}

// ---- the data import tables

// A table keyed by <table>_ID, its key first; a parent reference with its
// index and cascading link.
void importTable(TTableBuilder &b, const char *table, const char *caption)
{
    // For "IMP_GROUPS" the key becomes IMP_GROUPS_ID. The builder is left on the new table, so the
    // fields and references that follow the call go into it until the next importTable. The
    // caption is read as UTF-8 because it is Cyrillic; table names are plain Latin.
    b.CreateTable(QLatin1String(table), QString::fromUtf8(caption))
        .AddField(QLatin1String(table) + QStringLiteral("_ID"), st::Autoinc, "R")
        .Pk(QLatin1String(table) + QStringLiteral("_ID"));
}
// Works on the table the builder stands on. The master must already exist and have a key named
// after itself with _ID.
void parentReference(TTableBuilder &b, const char *master)
{
    // For "IMP_CONFIGS" this gives the field IMP_CONFIGS_ID, the index idxIMP_CONFIGS_ID and a
    // link to IMP_CONFIGS. One text serves as field name and index name, so the two can't drift
    // apart.
    const QString field = QLatin1String(master) + QStringLiteral("_ID");
    b.AddField(field, st::Integer, "R").Idx(QStringLiteral("idx") + field, field).Link(field, QLatin1String(master),
                                                                                      daCascade);
}

void SetVersion70137(TdmMedicine &dm)
{
    // Masters are created before the tables that refer to them: groups, then configurations, then
    // users, macros and source tables, then the fields, indexes and search keys of a source table.
    // The links cascade all the way down, so deleting one group removes its configurations and
    // everything below them.
    TTableBuilder b(dm);
    importTable(b, "IMP_ADO_TEMPLATES", "Шаблоны ADO источников");
    b.AddField("SOURCE_TYPE", st::String(3), "R", "Тип данных")
        .AddField("NAME", st::String(30), "", "Название")
        .AddField("TEMPLATE_TEXT", st::String(255), "R", "Шаблон");
    importTable(b, "IMP_GROUPS", "Группы импорта");
    b.AddField("NAME", st::String(30), "R", "Название").AddField("SORT_ORDER", st::Integer, "", "Порядок");
    importTable(b, "IMP_CONFIGS", "Конфигурации");
    parentReference(b, "IMP_GROUPS");
    b.AddField("NAME", st::String(15), "R", "Имя конфигурации")
        .AddField("DESCRIPTION", st::String(30), "", "Описание")
        .AddField("CONNECTION_STRING", st::String(255), "", "Строка соединения")
        .AddField("USE_CONNECTION_DLG", st::Logical, "", "Использовать диалог выбора каталога")
        .AddField("BEFORE_SCRIPT", st::Memo, "", "Скрипт, выполняемый перед импортом")
        .AddField("AFTER_SCRIPT", st::Memo, "", "Скрипт, выполняемый после импорта");
    importTable(b, "IMP_USERS", "Пользователи");
    parentReference(b, "IMP_CONFIGS");
    // MEDECINS is the one master that is not created here. The row has two masters, and it goes
    // when either the configuration or the user is deleted; the user is not affected by the
    // deletion of a configuration.
    parentReference(b, "MEDECINS");
    importTable(b, "IMP_MACROS", "Макропеременные");
    parentReference(b, "IMP_CONFIGS");
    b.AddField("NAME", st::String(15), "R", "Имя переменной")
        .AddField("DESCRIPTION", st::String(30), "", "Описание")
        .AddField("TYPE", st::Integer, "", "Тип",
                  LookupLines("0,1,2,3,4,5", "\"строка\",\"целое число\", \"дробное число\", \"дата\", \"логическое\", "
                                        "\"ссылка\""))
        .AddField("LINK_TABLE", st::String(30), "", "Ссылка на таблицу")
        .AddField("DEF_VALUE", st::String(60), "", "Значение по умолчанию");
    importTable(b, "IMP_TABLES", "Таблицы-источники");
    parentReference(b, "IMP_CONFIGS");
    b.AddField("NAME", st::String(30), "R", "Название")
        .AddField("SORT_ORDER", st::Integer, "", "Порядок")
        .AddField("SOURCE_TABLE", st::String(30), "", "Исходная таблица")
        .AddField("SOURCE_SQL", st::Memo, "", "SQL запрос")
        .AddField("DEST_TABLE", st::String(30), "", "Результирующая таблица")
        .AddField("TEMP_TYPE", st::Integer, "", "Временная таблица", LookupLines("0,1", "\"Глобальная\",\"Локальная\""))
        .AddField("FILTER", st::String(255), "", "Фильтр")
        .AddField("CREATE_INDEX", st::Logical, "", "Создавать индексы по ключам поиска")
        .AddField("BEFORE_SCRIPT", st::Memo, "", "Скрипт, выполняемый после закачки во временную таблицу")
        .AddField("AFTER_SCRIPT", st::Memo, "", "Скрипт, выполняемый после завершения обработки");
    // The update rule counts 0 for insert only, 1 for change only and 2 for always. These are
    // separate choices, not bits to be combined, and since 0 has a meaning of its own, a null in
    // this column is not the same as 0.
    importTable(b, "IMP_FIELDS", "Маппинг полей");
    parentReference(b, "IMP_TABLES");
    b.AddField("SOURCE_FIELD", st::String(30), "R", "Поле исходной таблицы")
        .AddField("DEST_FIELD", st::String(60), "", "Поле результирующей таблицы")
        .AddField("CONVERSION", st::Memo, "", "Правила преобразования")
        .AddField("NOT_UPDATE_EMPTY", st::Logical, "", "Не обновлять поле, если исходное пустое")
        .AddField("UPDATE_RULE", st::Integer, "", "Условие обновления",
                  LookupLines("0,1,2", "\"Обновлять поле только при вставке записи\",\"Обновлять поле только при "
                                  "изменении записи\",\"Обновлять поле всегда\""));
    importTable(b, "IMP_INDEXES", "Индексы");
    parentReference(b, "IMP_TABLES");
    b.AddField("FIELDS", st::String(100), "R", "Поля");
    importTable(b, "IMP_SEARCH_KEYS", "Ключи поиска");
    parentReference(b, "IMP_TABLES");
    b.AddField("SEARCH_KEYS", st::String(100), "R", "Ключ поиска");
}

void SetVersion70138(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DS_RESTESTS")
        .AddField("B_VAL", st::Blob, "", "Двоичное значение")
        .AddField("B_VAL_TYPE", st::Integer, "", "Тип двоичного значения",
                  LookupLines("0,1,2,3", "\"Отсутствует\",\"Графика\",\"Строка\", \"Файл\""));
}

void SetVersion70139(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MOTCONSU")
        .Idx("idxCREATE_DATE_TIME", "CREATE_DATE_TIME")
        .Idx("idxMEDECINS_CREATE", "MEDECINS_CREATE_ID");
}

void SetVersion70140(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_SERV").AddField("NAME_ALTER", st::String(255), "", "Альтернативное название");
}

void SetVersion70141(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("HO_COMING_PERIODS")
        .AddField("USE_IN_AUTORESERVING", st::Logical, "", "Учитывать в алгоритме резервирования")
        .AddField("AUTORESERVE_PERCENT", st::Integer, "", "Процент веса резервирования");
}

// The access level for editing record entries: level 2 becomes 3 in every
// role and in the values users hold themselves (only where the other
// series' 67116 did not raise it).  A user's inherited value is read
// against the role's stored text, the users going first.
void SetVersion70142(TdmMedicine &dm)
{
    // The function gets each level and returns the one to store; its second argument is not used.
    // Level 2 gives 3, and 0, 1 or 3 come back unchanged, so applying it twice does not raise a
    // level further.
    RaiseRightInEveryProfile(dm, QStringLiteral("emkAccs"), [](int level, int) { return level == 2 ? 3 : level; });
}

void SetVersion70143(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_DOC")
        .AddField("FACT_INVOICE", st::String(50), "", "Номер счета-фактуры")
        .AddField("FACT_DATE", st::DateTime, "", "Дата счета-фактуры");
}

// The event of the answers to referrals: the update part's head emptied
// (the engine keeps the stored head beside the new body; the body uses no
// variable of it) and its body replaced.
void SetVersion70144(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DIR_ANSW")
        .TriggerLines(tpUpdateHead, {})
        .TriggerSql(tpUpdateBody, "db_dir_answ_70144_update_body");
}

// ---- the register of the tables that carry bar codes

void SetVersion70145(TdmMedicine &dm)
{
    // A row is identified by its code, not by its table: 70147 enters DM_DOC nine times under
    // different codes. That is why the "U" option stands on the TABLE_CODE index and not on the
    // one for TABLE_NAME.
    TTableBuilder(dm)
        .CreateTable("BC_REGISTER_TABLES")
        .AddField("BC_REGISTER_TABLES_ID", st::Autoinc, "R")
        .Pk("BC_REGISTER_TABLES_ID")
        .AddField("TABLE_NAME", st::String(50), "R", "Имя таблицы")
        .Idx("idxTABLE_NAME", "TABLE_NAME")
        .AddField("TABLE_CODE", st::String(5), "R", "Код таблицы")
        .Idx("idxTABLE_CODE", "TABLE_CODE", "U")
        .AddField("TABLE_FIELD", st::String(30), "", "Поле таблицы")
        .AddField("BAR_CODE_TYPE", st::Integer, "R", "Тип штрих-кода",
                  LookupLines("0,1", "\"Системный\",\"Пользовательский\""))
        .AddField("TABLE_CODE_TYPE", st::Integer, "R", "Подставлять в штрих-код таблицы",
                  LookupLines("0,1", "\"Как префикс\",\"Как суффикс\""));
}

void SetVersion70146(TdmMedicine &dm)
{
    // The caption of the table is given here, as 70145 created it without one. REMARK must exist
    // before 70147 runs, because its insert fills that column.
    TTableBuilder(dm)
        .AlterTable("BC_REGISTER_TABLES", "Настройка штрих-кодов")
        .AlterField("TABLE_FIELD", st::String(30), "", "Поле таблицы")
        .AddField("REMARK", st::String(100), "", "Описание таблицы");
}

// The codes of the register, each added only when it is missing, its key
// from the server's key procedure.
void SetVersion70147(TdmMedicine &dm)
{
    // Each row holds table, code and description. A code may have at most five characters, the
    // length of TABLE_CODE, and must differ from the others: a repeated code would be skipped by
    // the check below.
    const char *const rows[][3] = {
        {"FM_BILL", "BILL", "Талоны"},
        {"FM_INVOICE", "INV", "Счета"},
        {"PATIENTS", "PAT", "Пациенты"},
        {"MOTCONSU", "MOT", "Записи врача"},
        {"DM_DOC", "INCOM", "Приходыот поставщиков"},
        {"DM_DOC", "PRN", "Персонифицированные расходные накладные"},
        {"DM_DOC", "TRANS", "Перемещения между подразделениями"},
        {"DM_DOC", "INVNT", "Инвентаризации"},
        {"DM_DOC", "SUPRT", "Возвраты поставщикам"},
        {"DM_DOC", "ACT", "Акты списания"},
        {"DM_DOC", "WRTOF", "Cписание товаров по оказанным услугам"},
        {"DM_DOC", "REPRC", "Переоценки"},
        {"DM_DOC", "RETL", "Документы розничной торговли"},
        {"DM_DEMANDS", "SUPDM", "Заказы поставщикам"},
        {"DM_DEMANDS", "DEPDM", "Требования от отделений"}};
    // The variable is declared once, at the head, and shared by all the blocks. A T-SQL variable
    // lives only within its batch and can't be declared twice in it, so the declaration stays
    // outside the loop and the whole text is sent as one query.
    QString sql = QStringLiteral("declare @ID int\n");
    for (const auto &row : rows) {
        const QString code = SqlStr(QLatin1String(row[1]));
        // The code fills both places marked %1, the check and the insert. All three values are put
        // in by a single arg call, so a percent sign inside one of them is not taken for a
        // placeholder. The two zeros mean "Системный" and "Как префикс" in the lookups of 70145. A
        // code already present keeps its row as it is, whatever table or description it has.
        sql += QStringLiteral("if not exists(select * from BC_REGISTER_TABLES where TABLE_CODE = %1)\n"
                              "begin\n"
                              "  exec up_Get_ID 'BC_REGISTER_TABLES', 1, @ID output\n"
                              "  insert into BC_REGISTER_TABLES (BC_REGISTER_TABLES_ID, TABLE_NAME, TABLE_CODE, "
                              "BAR_CODE_TYPE, TABLE_CODE_TYPE, REMARK) values (@ID, %2, %1, 0, 0, %3)\n"
                              "end\n")
                   .arg(code, SqlStr(QLatin1String(row[0])), SqlStr(QString::fromUtf8(row[2])));
    }
    RunOnLightQuery(dm, sql);
}

void SetVersion70148(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("BC_REGISTER_TABLES").AddField("IS_SYSTEM", st::Logical, "", "Системный");
}

void SetVersion70149(TdmMedicine &dm)
{
    // Every row in the register at this moment is marked, not only those added by 70147. The step
    // must therefore follow both that one and 70148, which adds the column.
    RunOnLightQuery(dm, QStringLiteral("update BC_REGISTER_TABLES set IS_SYSTEM = 1"));
}

// Each entry ties a step's name to its function; the numbers in braces are the steps of other
// series that make the same change, as with 67103 for 70109. One such step can stand for several
// here: 67512 is listed for 70145, 70146 and 70148. 70147 has no number and relies on its own
// check for missing codes. Keep the ascending order, since later steps use columns and tables made
// by earlier ones.
const TStepEntry Entries[] = {
    {"SetVersion70101", &SetVersion70101}, {"SetVersion70102", &SetVersion70102},
    {"SetVersion70103", &SetVersion70103}, {"SetVersion70104", &SetVersion70104, {67101}},
    {"SetVersion70105", &SetVersion70105, {67092}}, {"SetVersion70106", &SetVersion70106},
    {"SetVersion70107", &SetVersion70107}, {"SetVersion70108", &SetVersion70108},
    {"SetVersion70109", &SetVersion70109, {67103}}, {"SetVersion70110", &SetVersion70110, {67507}},
    {"SetVersion70111", &SetVersion70111, {67095}}, {"SetVersion70112", &SetVersion70112},
    {"SetVersion70113", &SetVersion70113, {67104}}, {"SetVersion70114", &SetVersion70114, {65187, 67100}},
    {"SetVersion70115", &SetVersion70115, {67104}}, {"SetVersion70116", &SetVersion70116, {67104}},
    {"SetVersion70117", &SetVersion70117, {67096}}, {"SetVersion70118", &SetVersion70118},
    {"SetVersion70119", &SetVersion70119, {65184, 67097}}, {"SetVersion70120", &SetVersion70120, {65185, 67098}},
    {"SetVersion70121", &SetVersion70121}, {"SetVersion70122", &SetVersion70122, {65186, 67099}},
    {"SetVersion70123", &SetVersion70123, {67102}}, {"SetVersion70124", &SetVersion70124, {67109}},
    {"SetVersion70125", &SetVersion70125}, {"SetVersion70126", &SetVersion70126},
    {"SetVersion70127", &SetVersion70127, {67107}}, {"SetVersion70128", &SetVersion70128, {67106}},
    {"SetVersion70129", &SetVersion70129, {67108}}, {"SetVersion70130", &SetVersion70130, {65188, 67111}},
    {"SetVersion70131", &SetVersion70131, {65189, 67112}}, {"SetVersion70132", &SetVersion70132, {65182, 67113}},
    {"SetVersion70133", &SetVersion70133}, {"SetVersion70134", &SetVersion70134},
    {"SetVersion70135", &SetVersion70135, {65190, 67114}}, {"SetVersion70136", &SetVersion70136, {65191, 67115}},
    {"SetVersion70137", &SetVersion70137}, {"SetVersion70138", &SetVersion70138},
    {"SetVersion70139", &SetVersion70139, {67501}}, {"SetVersion70140", &SetVersion70140, {67522}},
    {"SetVersion70141", &SetVersion70141, {67117}}, {"SetVersion70142", &SetVersion70142, {67116}},
    {"SetVersion70143", &SetVersion70143, {67120, 67504}}, {"SetVersion70144", &SetVersion70144, {67118}},
    {"SetVersion70145", &SetVersion70145, {67512}}, {"SetVersion70146", &SetVersion70146, {67512}},
    {"SetVersion70147", &SetVersion70147}, {"SetVersion70148", &SetVersion70148, {67512}},
    {"SetVersion70149", &SetVersion70149, {67513}},
};

} // namespace steps_70101_cpp

// A const object at namespace level is visible only in its own source file by default; extern
// makes this one available to the others. It stands outside the namespace above, so it is reached
// by its plain name.
extern const TStepTable Steps70101 = CarryingStepTable("steps_70101.cpp", steps_70101_cpp::Entries);
