// The DATABASE steps from 70150 on: the inpatient movements with their
// change journal and the movements copied from finished reservations, the
// services rendered in a record, the approval and states of referrals and
// their plan lines, the organisations of service lines, the quality levels
// and sigma metrics of the laboratory, the bar-code register's default
// action, the read rights on the trace tables and the captions of the
// dynamic result structures.
//
// The fields of the client tables carry the standard custom lines of their
// flags (BuildFieldCustomFlags) before their label; the tables registered
// in EDITOR.INI get their lookup files in the database folder.  A step
// whose entry holds a guard of another series declares nothing when the
// guard holds; a guard inside a step (70169) ends it there, keeping what it
// declared before.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/base/sqltext.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_70150_cpp {

// ------------------------------------------------------------ helpers

// A field whose custom lines are the standard ones of the mask and type
// code (then its label), added or changed.
void flagged(TdmMedicine &dm, TTableBuilder &b, const char *field, TColumnType type, const char *options,
             const char *caption, quint8 mask, quint8 typeCode, bool change = false)
{
    // dm holds a single StepCustom list that the flags of each field pass through, so they have to
    // be built right before the field they are meant for. The SharedCustom/EndSharedCustom pair
    // encloses exactly one field; leaving it open would let a field declared next, without flags
    // of its own, fall inside the same bracket.
    BuildFieldCustomFlags(*dm.StepCustom, mask, typeCode);
    b.SharedCustom(*dm.StepCustom);
    // Adding is the default. Changing is for a field the table already has, as in 70157, and
    // restates the type, options and caption along with the flags.
    if (change)
        b.AlterField(QLatin1String(field), type, options, QString::fromUtf8(caption));
    else
        b.AddField(QLatin1String(field), type, options, QString::fromUtf8(caption));
    b.EndSharedCustom();
}

// A reference field with its flags and its link, labelled as the field.
void reference(TdmMedicine &dm, TTableBuilder &b, const char *field, const char *options, const char *caption,
               quint8 mask, const char *master, const char *masterKey, TDeleteAction action)
{
    // References are integer columns with type code 7, whatever the mask. The caption serves
    // twice, as the field's label and as the link's, and the link follows the field because it
    // names it. The master's key is given separately since the names often differ: ARRIVE_DEP_ID
    // points to FM_DEP_ID of FM_DEP.
    flagged(dm, b, field, st::Integer, options, caption, mask, 7);
    b.Link(QLatin1String(field), QLatin1String(master), action, "", QString::fromUtf8(caption),
           QLatin1String(masterKey));
}

// The caption of a line number: "N°" in French and Spanish, else "№".
QString lineCaption(TdmMedicine &dm)
{
    // The choice is made when the step runs, from the language dm reports, so the same step labels
    // N_LINE differently from one installation to another.
    return dm.LangCodeIn({QStringLiteral("FRA"), QStringLiteral("ESP")}) ? QStringLiteral("N°")
                                                                          : QStringLiteral("№");
}

// A table registered for the client's editor in EDITOR.INI.
void registerInEditor(TdmMedicine &dm, const char *table, const char *value)
{
    // When EDITOR.INI can't be opened the pointer is null and the registration is skipped without
    // an error; the step still declares its table. The value is passed as UTF-8 because it ends
    // with the Russian caption, while the table name must stay within Latin-1.
    if (std::unique_ptr<TIniFileFake> editor = dm.OpenClientIni(QStringLiteral("EDITOR.INI")))
        editor->WriteString(QStringLiteral("DataBases"), QLatin1String(table), QString::fromUtf8(value));
}

// The lookup sections of reference fields, in order, in the table's
// lookup file <table>.FLD (the sections already there are kept).
struct TLookup
{
    // One lookup section: the referring field and its caption, then the master table, its key, and
    // the columns passed as codes and labels. Labels may name several columns, as in "NOM,PRENOM",
    // or be empty where the master offers no text to show. Only the caption is read as UTF-8; the
    // other texts go through QLatin1String and must be plain ASCII names.
    const char *field, *caption, *table, *key, *codes, *labels;
    int width;
    // The default lets a row leave out its last value. CIM10_ID in 70150 is the one lookup that
    // passes false.
    bool flat = true;
};
// The array is taken by reference so that its length N is deduced and the range loop works; a
// plain pointer would lose the length. A single lookup therefore still has to be written as an
// array of one, as 70154 does.
template <std::size_t N>
void writeLookups(TdmMedicine &dm, const char *table, const TLookup (&lookups)[N])
{
    // The file is named after the table, for example DATA_TRANSFERS.FLD.
    std::unique_ptr<TIniFileFake> fld = dm.OpenClientIni(QLatin1String(table) + QStringLiteral(".FLD"));
    // Without the file no section is written and the caller goes on; the fields and links it
    // declared don't depend on the lookups.
    if (!fld)
        return;
    // Sections are written in array order, so reordering the rows of a lookup array changes the
    // order in which new sections reach the file.
    for (const TLookup &l : lookups)
        WriteFieldLookupSection(*fld, QLatin1String(l.field), QString::fromUtf8(l.caption), QLatin1String(l.table),
                                QLatin1String(l.key), QLatin1String(l.codes), QLatin1String(l.labels), l.width,
                                l.flat, QString());
}

// The hidden system lines of the dynamic structures' fields.
const QStringList hiddenSystem = {QStringLiteral("System=T"), QStringLiteral("IsVisible=F"),
                                  QStringLiteral("CanModify=F")};

// ------------------------------------------------------------ inpatient movements

void SetVersion70150(TdmMedicine &dm)
{
    // The value has three parts separated by commas, and the last repeats the caption given to
    // CreateTable below; change both together.
    registerInEditor(dm, "DATA_TRANSFERS", ",17794,Движение пациентов в стационаре");
    // The builder works on the table named last by CreateTable or AlterTable. The helpers flagged
    // and reference take no table name, so each of their calls lands on whichever table is current
    // at that point.
    TTableBuilder b(dm);
    b.CreateTable("DATA_TRANSFERS", "Движение пациентов в стационаре")
        .AddField("DATA_TRANSFERS_ID", st::Autoinc, "R")
        .Pk("DATA_TRANSFERS_ID");
    // The patient is declared with flagged and a separate Link, not with reference, because
    // reference would force type code 7 where this field carries 0. The link cascades: deleting a
    // patient deletes the patient's movements.
    flagged(dm, b, "PATIENTS_ID", st::Integer, "R", "Пациент", 1, 0);
    b.Link("PATIENTS_ID", "PATIENTS", daCascade, "", "Пациент");
    flagged(dm, b, "MODIFY_DATE_TIME", st::DateTime, "", "Дата изменения записи", 1, 0);
    flagged(dm, b, "CREATE_DATE_TIME", st::DateTime, "", "Дата создания записи", 1, 0);
    // The line number goes through the same steps as flagged, written out here because its caption
    // is already a QString chosen by language, while flagged takes UTF-8 bytes.
    BuildFieldCustomFlags(*dm.StepCustom, 1, 0);
    b.SharedCustom(*dm.StepCustom).AddField("N_LINE", st::Integer, "R", lineCaption(dm)).EndSharedCustom();
    // Links to doctors, departments and catalogues restrict deletion: a doctor named by a movement
    // can't be deleted while that movement exists. The patient, the reservation and the parent
    // movement cascade instead.
    reference(dm, b, "MEDECINS_CREATE_ID", "", "Врач, создавший запись", 1, "MEDECINS", "MEDECINS_ID", daRestrict);
    reference(dm, b, "MEDECINS_ID", "", "Врач, последним изменивший запись", 1, "MEDECINS", "MEDECINS_ID",
              daRestrict);
    // The field refers to a MOTCONSU record under a name of its own, so the master key MOTCONSU_ID
    // has to be spelled out.
    reference(dm, b, "MOTCONSU_EV_ID", "", "Медицинский случай", 1, "MOTCONSU", "MOTCONSU_ID", daRestrict);
    // The reservation is required and cascades, so a movement can't be stored without one and
    // disappears together with it. Code that creates movements needs the reservation's key first.
    reference(dm, b, "HO_RESERV_ID", "R", "Бронь", 25, "HO_RESERV", "HO_RESERV_ID", daCascade);
    // The master is the very table being created: a movement may hang below another one, and
    // deleting the parent takes its children along. Top movements leave the field empty, which is
    // why it isn't required.
    reference(dm, b, "PARENT_TRANSFERS_ID", "", "Родительское движение", 1, "DATA_TRANSFERS", "DATA_TRANSFERS_ID",
              daCascade);
    reference(dm, b, "HO_BED_TYPE_ID", "", "Профиль койки", 25, "HO_BED_TYPE", "HO_BED_TYPE_ID", daRestrict);
    reference(dm, b, "HO_ROOMCLASS_ID", "", "Класс помещения", 25, "HO_ROOMCLASS", "HO_ROOMCLASS_ID", daRestrict);
    reference(dm, b, "ARRIVE_DEP_ID", "", "Отделение размещения", 25, "FM_DEP", "FM_DEP_ID", daRestrict);
    reference(dm, b, "DIRECT_DEP_ID", "", "Направлен в отделение", 25, "FM_DEP", "FM_DEP_ID", daRestrict);
    reference(dm, b, "MAIN_DEP_ID", "", "Отделение", 52, "FM_DEP", "FM_DEP_ID", daRestrict);
    reference(dm, b, "CIM10_ID", "", "Диагноз", 52, "CIM10", "CIM10_ID", daRestrict);
    reference(dm, b, "INCARGE_MEDECINS_ID", "", "Лечащий врач", 52, "MEDECINS", "MEDECINS_ID", daRestrict);
    // The type code doesn't follow from the column type alone. These four dates carry mask 25 with
    // code 6, while the DateTime fields MODIFY_DATE_TIME and CREATE_DATE_TIME above carry mask 1
    // with code 0.
    flagged(dm, b, "BEGIN_DATE", st::DateTime, "", "Дата начала движения", 25, 6);
    flagged(dm, b, "END_DATE", st::DateTime, "", "Дата выписки", 25, 6);
    flagged(dm, b, "ARRIVE_DATE", st::DateTime, "", "Дата размещения", 25, 6);
    flagged(dm, b, "DEPART_DATE", st::DateTime, "", "Дата освобождения койки", 25, 6);
    // This flag lasts only until 70154, which drops it and adds the reference MAIN_RECORD_ID;
    // later code has to use that field.
    flagged(dm, b, "MAIN_RECORD", st::Logical, "", "Основная запись", 9, 4);
    b.Idx("idxPatients_ID_N_Line", "PATIENTS_ID,N_LINE", "U")
        .Idx("idxMOTCONSU_EV", "MOTCONSU_EV_ID")
        .Idx("idxHO_RESERV", "HO_RESERV_ID")
        .Idx("idxMAIN_DEP", "MAIN_DEP_ID")
        .Idx("idxARRIVE_DEP", "ARRIVE_DEP_ID")
        .Idx("idxDIRECT_DEP", "DIRECT_DEP_ID")
        .Idx("idxARRIVE_DEPART_DATE", "ARRIVE_DATE,DEPART_DATE")
        .Idx("idxINCARGE_MEDECINS", "INCARGE_MEDECINS_ID");
    // Each field declared above through reference has its section here; PATIENTS_ID has none.
    // Catalogues such as departments show CODE and LABEL, doctors show their names, and records,
    // reservations and movements have empty labels, with only their key as the code. A reference
    // added to the table needs its own row here.
    const TLookup lookups[] = {
        {"MEDECINS_CREATE_ID", "Врач, создавший запись", "MEDECINS", "MEDECINS_ID", "MEDECINS_ID", "NOM,PRENOM", 50},
        {"INCARGE_MEDECINS_ID", "Лечащий врач", "MEDECINS", "MEDECINS_ID", "MEDECINS_ID", "NOM,PRENOM", 50},
        {"MEDECINS_ID", "Врач, последним изменивший запись", "MEDECINS", "MEDECINS_ID", "MEDECINS_ID", "NOM,PRENOM",
         50},
        {"MOTCONSU_EV_ID", "Медицинский случай", "MOTCONSU", "MOTCONSU_ID", "MOTCONSU_ID", "", 50},
        {"HO_RESERV_ID", "Бронь", "HO_RESERV", "HO_RESERV_ID", "HO_RESERV_ID", "", 50},
        {"PARENT_TRANSFERS_ID", "Родительское движение", "DATA_TRANSFERS", "DATA_TRANSFERS_ID", "DATA_TRANSFERS_ID",
         "", 50},
        {"HO_BED_TYPE_ID", "Профиль койки", "HO_BED_TYPE", "HO_BED_TYPE_ID", "CODE", "LABEL", 100},
        {"HO_ROOMCLASS_ID", "Класс помещения", "HO_ROOMCLASS", "HO_ROOMCLASS_ID", "CODE", "LABEL", 100},
        {"ARRIVE_DEP_ID", "Отделение размещения", "FM_DEP", "FM_DEP_ID", "CODE", "LABEL", 100},
        {"DIRECT_DEP_ID", "Направлен в отделение", "FM_DEP", "FM_DEP_ID", "CODE", "LABEL", 100},
        {"MAIN_DEP_ID", "Основное отделение", "FM_DEP", "FM_DEP_ID", "CODE", "LABEL", 100},
        {"CIM10_ID", "Диагноз", "CIM10", "CIM10_ID", "CODE", "LABEL", 60, false},
    };
    writeLookups(dm, "DATA_TRANSFERS", lookups);
    // MOTCONSU and DATA_TRANSFERS refer to each other, MOTCONSU_EV_ID one way and this field the
    // other. The way back can be declared only once the movements table exists, so this part stays
    // last. Both links restrict deletion, so a pair that points at each other must have one of the
    // links emptied before either row can go.
    b.AlterTable("MOTCONSU");
    reference(dm, b, "DATA_TRANSFERS_ID", "", "Движение пациента в стационаре", 1, "DATA_TRANSFERS",
              "DATA_TRANSFERS_ID", daRestrict);
    b.Idx("idxDATA_TRANSFERS", "DATA_TRANSFERS_ID");
}

// The batches table registered for bar codes, when the code is missing.
void SetVersion70151(TdmMedicine &dm)
{
    // The multi-argument arg fills all places in one pass: %1 is the code LOT, used both in the
    // test and in the insert, %2 the table name handed to up_Get_ID, %3 the registered table
    // DM_LOTS and %4 the remark. The pattern LOT has no wildcard, so like works as a comparison
    // with that code. A second run finds the row and inserts nothing. IS_SYSTEM is set to 1, which
    // 70170 later copies into DEF_ACTION.
    RunOnLightQuery(dm, QStringLiteral("if not exists(select * from BC_REGISTER_TABLES where TABLE_CODE like %1)\n"
                                    "begin\n"
                                    "  declare @ID int\n"
                                    "  exec up_Get_ID %2, 1, @ID output\n"
                                    "  insert into BC_REGISTER_TABLES (BC_REGISTER_TABLES_ID, TABLE_NAME, TABLE_CODE, "
                                    "BAR_CODE_TYPE, TABLE_CODE_TYPE, REMARK, IS_SYSTEM) values (@ID, %3, %1, 0, 0, %4, "
                                    "1)\n"
                                    "end")
                         .arg(SqlStr(QStringLiteral("LOT")), SqlStr(QStringLiteral("BC_REGISTER_TABLES")),
                              SqlStr(QStringLiteral("DM_LOTS")), SqlStr(QStringLiteral("Партии"))));
}

// ---- referrals and their plan lines

void SetVersion70152(TdmMedicine &dm)
{
    // LookupLines pairs values and captions by position: for TYPE in PL_EX_GR, 0 is procedures and
    // 1 is medicines. Both lists must keep the same length and order, because the stored numbers
    // get their meaning only from that pairing.
    TTableBuilder b(dm);
    b.AlterTable("PL_EXAM", "Типы назначений")
        .AddField("NEED_APPROVE", st::Logical, "", "Требует подтверждения лечащим врачом");
    b.AlterTable("PL_EX_GR", "Группы назначений")
        .AddField("TYPE", st::Integer, "", "Тип", LookupLines("0,1", "\"Процедуры\",\"Медикаменты\""));
    // Only the table's caption is stated here; no field follows before the next AlterTable makes
    // PATDIREC current.
    b.AlterTable("FM_DIR_SERV", "Услуги типа назначения");
    b.AlterTable("PATDIREC", "Направления/Назначения")
        .AddField("DIR_STATE", st::Integer, "", "Статус", LookupLines("0,1", "\"Предварительное\",\"Подтвержденное\""))
        .AddField("MOTCONSU_APPROVE_ID", st::Integer, "", "Запись ЭМК подтвердившая назначение")
        .Link("MOTCONSU_APPROVE_ID", "MOTCONSU", daRestrict, "", "Запись ЭМК подтвердившая назначение",
              QStringLiteral("MOTCONSU_ID"))
        .AddField("BEGIN_DATE_TIME", st::DateTime, "", "Дата начала действия")
        .AddField("END_DATE_TIME", st::DateTime, "", "Дата окончания действия")
        .AddField("TEMPLATE_XML", st::Memo, "", "Шаблон назначения");
    // The drug lines belong to their referral and are deleted with it, while a drug in use can't
    // be deleted. FOODLINK is the only required field besides the key: a drug unrelated to meals
    // stores 3, not an empty value, so inserts must always supply it. DRUG_COST with 10 digits, 4
    // of them decimals, holds at most 999999.9999.
    b.CreateTable("PATDIREC_DRUGS", "Назначения медикаментов")
        .AddField("PATDIREC_DRUGS_ID", st::Autoinc, "R")
        .Pk("PATDIREC_DRUGS_ID")
        .AddField("PATDIREC_ID", st::Integer, "", "Назначение")
        .Link("PATDIREC_ID", "PATDIREC", daCascade, "", "Назначение")
        .AddField("PR_DRUGS_ID", st::Integer, "", "Медикамент")
        .Link("PR_DRUGS_ID", "PR_DRUGS", daRestrict, "", "Медикамент")
        .AddField("DRUG_DESCR", st::String(255), "", "Описание медикамента")
        .AddField("PRESCRIPTION_TEXT", st::Memo, "", "Схема приема медикамента")
        .AddField("OWN_DRUGS", st::Logical, "", "Свои медикаменты")
        .AddField("TYPE_RECEPTION", st::Integer, "", "Способ приема медикамента",
                  LookupLines("0,1", "\"Самостоятельно\",\"Медсестра\""))
        .AddField("FOODLINK", st::Integer, "R", "Связь с приемом пищи",
                  LookupLines("0,1,2,3", "\"До еды\",\"После еды\", \"Во время еды\", \"Не связано\""))
        .AddField("DM_PACK_MEAS_ID", st::Integer, "", "Форма выпуска")
        .Link("DM_PACK_MEAS_ID", "DM_PACK_MEAS", daRestrict, "", "Форма выпуска")
        .AddField("DRUG_COST", st::Numeric(10, 4), "", "Стоимость медикамента");
    // The three links behave differently on deletion. Removing a schedule entry empties
    // PLANNING_ID and keeps the plan line, whereas the performer and the cancelling record can't
    // be deleted while a line names them. DRUG_DOSE gives 6 of its 10 digits to decimals, so the
    // largest dose is 9999.999999.
    b.AlterTable("DIR_ANSW", "План назначений")
        .AddField("ANSW_STATE", st::Integer, "", "Статус", LookupLines("0,1,2", "\"= Активно\",\"Выполнено\",\"Отменено\""))
        .AddField("PLANE_DATE", st::DateTime, "", "Плановая дата выполнения")
        .AddField("PLANNING_ID", st::Integer, "", "Запись в расписании")
        .Link("PLANNING_ID", "PLANNING", daSetNull, "", "Запись в расписании")
        .AddField("MEDECINS_ID", st::Integer, "", "Исполнитель")
        .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", "Исполнитель")
        .AddField("COMPLETED_DATE", st::DateTime, "", "Дата выполнения")
        .AddField("MOTCONSU_CANCEL_ID", st::Integer, "", "Отменившая запись")
        .Link("MOTCONSU_CANCEL_ID", "MOTCONSU", daRestrict, "", "Отменившая запись", QStringLiteral("MOTCONSU_ID"))
        .AddField("CANCELED_NOTE", st::Memo, "", "Примечание отмены")
        .AddField("DRUG_DOSE", st::Numeric(10, 6), "", "Дозировка приема");
}

// The groups are procedures; a referral's state: 3 cancelled, 2 done, else
// 1; a plan line's: 1 answered, 2 of a cancelled referral, else 0 (active).
// Both in resumable key ranges.
void SetVersion70153(TdmMedicine &dm)
{
    // The update has no condition: each group gets 0, whatever it held before, so it belongs right
    // after 70152, which adds TYPE. The two updates below likewise need the state fields of that
    // step.
    dm.ExecTableSQLInTransaction(QStringLiteral("PL_EX_GR"), QStringLiteral("update PL_EX_GR set TYPE = 0"));
    // The key column is passed along because the ranges are cut over it. The statement itself is a
    // resource named after the table, the step and the field, so changing how a state is derived
    // means editing that resource.
    dm.RunBatchedUpdate(QStringLiteral("PATDIREC"), QStringLiteral("PATDIREC_ID"),
                        ResourceText(QStringLiteral("db_patdirec_70153_dir_state")));
    dm.RunBatchedUpdate(QStringLiteral("DIR_ANSW"), QStringLiteral("DIR_ANSW_ID"),
                        ResourceText(QStringLiteral("db_dir_answ_70153_answ_state")));
}

// ---- movements

void SetVersion70154(TdmMedicine &dm)
{
    // The flag is replaced by a reference under a new name, so the step itself carries no value
    // over from MAIN_RECORD. The new field points back into the same table and restricts deletion:
    // a main movement stays as long as others name it.
    TTableBuilder b(dm);
    b.AlterTable("DATA_TRANSFERS").DropField("MAIN_RECORD");
    reference(dm, b, "MAIN_RECORD_ID", "", "Основная запись", 25, "DATA_TRANSFERS", "DATA_TRANSFERS_ID", daRestrict);
    b.Idx("idxMAIN_RECORD_ID", "MAIN_RECORD_ID");
    // These sections go into the same DATA_TRANSFERS.FLD that 70150 filled, so only the new field
    // is listed.
    const TLookup lookups[] = {{"MAIN_RECORD_ID", "Основная запись", "DATA_TRANSFERS", "DATA_TRANSFERS_ID",
                                "DATA_TRANSFERS_ID", "", 50}};
    writeLookups(dm, "DATA_TRANSFERS", lookups);
}

// One movement per reserved place of every finished reservation (its key
// and line number the place's; a place copied before is not copied
// again), then the key pool of the movements is moved past them.
void SetVersion70155(TdmMedicine &dm)
{
    // The copied rows bring their keys with them and don't draw them from the key pool. The pool
    // therefore knows nothing of them, and the steps below must follow the copy; otherwise a new
    // movement could be handed a key that is already taken.
    dm.ExecTableSQLInTransaction(QStringLiteral("DATA_TRANSFERS"),
                                 ResourceText(QStringLiteral("db_data_transfers_70155_from_reservations")));
    // On an empty table max still returns one row, holding null, and toInt turns that into 0.
    // IsEmpty covers the case where no row comes back at all.
    const TStepRows max = OpenRows(dm, QStringLiteral("select max(DATA_TRANSFERS_ID) from DATA_TRANSFERS"));
    const int highest = max.IsEmpty() ? 0 : max.Values[0][0].toInt();
    // With 412 as the highest key the pool is asked for 413; with no movements it is asked for 1.
    dm.StepAccess()->GetID(QStringLiteral("DATA_TRANSFERS"), QString(), highest + 1);
}

// ---- services rendered in a record

void SetVersion70156(TdmMedicine &dm)
{
    // The registration follows the pattern of 70150: the last part of the value is the caption
    // that CreateTable uses below.
    registerInEditor(dm, "DATA_MOTCONSU_BILLDET", ",0,Услуги, оказанные врачом");
    TTableBuilder b(dm);
    b.CreateTable("DATA_MOTCONSU_BILLDET", "Услуги, оказанные врачом")
        .AddField("DATA_MOTCONSU_BILLDET_ID", st::Autoinc, "R")
        .Pk("DATA_MOTCONSU_BILLDET_ID");
    // The patient and the consultation date are stored beside the record's key, which lets the
    // index on PATIENTS_ID,DATE_CONSULTATION find a patient's services by date without joining
    // MOTCONSU. Whoever writes a row has to keep them in step with the record, since no link ties
    // the date to it.
    flagged(dm, b, "PATIENTS_ID", st::Integer, "R", "Пациент", 1, 0);
    b.Link("PATIENTS_ID", "PATIENTS", daCascade, "", "Пациент");
    flagged(dm, b, "DATE_CONSULTATION", st::DateTime, "", "DATE_CONSULTATION", 1, 0);
    flagged(dm, b, "MOTCONSU_ID", st::Integer, "R", "MOTCONSU_ID", 1, 0);
    // Deleting a record deletes the services entered in it.
    b.Link("MOTCONSU_ID", "MOTCONSU", daCascade);
    // Unlike in DATA_TRANSFERS, the line number isn't required here, and it counts within a
    // record, not within a patient, as the unique index on MOTCONSU_ID,N_LINE below shows.
    BuildFieldCustomFlags(*dm.StepCustom, 1, 0);
    b.SharedCustom(*dm.StepCustom).AddField("N_LINE", st::Integer, "", lineCaption(dm)).EndSharedCustom();
    reference(dm, b, "FM_SERV_ID", "", "Услуга", 52, "FM_SERV", "FM_SERV_ID", daRestrict);
    reference(dm, b, "FM_CLINK_ID", "", "Медпрограмма", 52, "FM_CLINK", "FM_CLINK_ID", daRestrict);
    reference(dm, b, "FM_CLINK_PATIENTS_ID", "", "Прикрепление пациента", 52, "FM_CLINK_PATIENTS",
              "FM_CLINK_PATIENTS_ID", daRestrict);
    // Deleting the billed line only empties this link: what the doctor rendered stays recorded.
    // The service, the programme and the attachment restrict deletion instead.
    reference(dm, b, "FM_BILLDET_ID", "", "Услуга в талоне", 1, "FM_BILLDET", "FM_BILLDET_ID", daSetNull);
    // With 20 digits and 6 decimals the count may be a fraction, such as 0.5 of a service; readers
    // mustn't treat it as a whole number.
    flagged(dm, b, "SERV_CNT", st::Numeric(20, 6), "", "Количество", 52, 3);
    flagged(dm, b, "SERV_DESCR", st::String(255), "", "Примечания к услуге", 52, 1);
    b.Idx("idxPatients_ID", "PATIENTS_ID")
        .Idx("idxPatients_ID_Date_Cons", "PATIENTS_ID,DATE_CONSULTATION")
        .Idx("idxMotconsu_ID_N_line", "MOTCONSU_ID,N_LINE", "U")
        .Idx("idxSERV", "FM_SERV_ID")
        .Idx("idxBILLDET", "FM_BILLDET_ID")
        .Idx("idxCLINK", "FM_CLINK_ID")
        .Idx("idxCLINK_PATIENTS", "FM_CLINK_PATIENTS_ID");
    // The four fields declared through reference have their sections here; the patient and the
    // record have none. A programme shows its CODE as the label over its key, and an attachment
    // shows POLICE.
    const TLookup lookups[] = {
        {"FM_SERV_ID", "Услуга", "FM_SERV", "FM_SERV_ID", "CODE", "LABEL", 50},
        {"FM_CLINK_ID", "Медпрограмма", "FM_CLINK", "FM_CLINK_ID", "FM_CLINK_ID", "CODE", 50},
        {"FM_CLINK_PATIENTS_ID", "Прикрепление пациента", "FM_CLINK_PATIENTS", "FM_CLINK_PATIENTS_ID",
         "FM_CLINK_PATIENTS_ID", "POLICE", 50},
        {"FM_BILLDET_ID", "Услуга в талоне", "FM_BILLDET", "FM_BILLDET_ID", "FM_BILLDET_ID", "", 50},
    };
    writeLookups(dm, "DATA_MOTCONSU_BILLDET", lookups);
}

void SetVersion70157(TdmMedicine &dm)
{
    // These are the three mask 52 fields of 70150, declared again with the same type, captions,
    // mask and type code. The change goes through flagged and not through reference, so the links
    // aren't declared a second time.
    TTableBuilder b(dm);
    b.AlterTable("DATA_TRANSFERS");
    flagged(dm, b, "MAIN_DEP_ID", st::Integer, "", "Отделение", 52, 7, true);
    flagged(dm, b, "CIM10_ID", st::Integer, "", "Диагноз", 52, 7, true);
    flagged(dm, b, "INCARGE_MEDECINS_ID", st::Integer, "", "Лечащий врач", 52, 7, true);
}

void SetVersion70158(TdmMedicine &dm)
{
    // Both tables can use the same index name because SQL Server needs index names to be unique
    // only within one table.
    TTableBuilder b(dm);
    for (const char *table : {"IMAGES", "LETTERS"})
        b.AlterTable(QLatin1String(table)).Idx("idxMotconsu_ID", "MOTCONSU_ID");
}

// The labels as they stand, their "c" a Latin letter.
void SetVersion70159(TdmMedicine &dm)
{
    // The builder here is an unnamed temporary that lives to the end of the statement, so the
    // whole step has to stay one chain. A call that needs flagged or reference would require a
    // named builder, as in 70150.
    TTableBuilder(dm)
        .AlterTable("MEDMODEL")
        .AlterField("ASSISTANTS_ACCESS", st::Logical, "", "Доcтупно создание для заместителей")
        .AddField("ASSISTANTS_EDIT_ACCESS", st::Logical, "", "Доcтупно редактирование для заместителей");
}

// ---- organisations of service lines

void SetVersion70160(TdmMedicine &dm)
{
    // Each line has room for two organisations with a share for each. The shares have 5 digits
    // with 2 decimals, so 100.00 fits, and the column limit is 999.99; nothing in the table makes
    // the two add up to 100, which is left to the code that writes them.
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET")
        .AddField("FM_ORG1_ID", st::Integer, "", "Организация 1")
        .Link("FM_ORG1_ID", "FM_ORG", daRestrict, "", "Организация 1")
        .AddField("ORG1_PERC", st::Numeric(5, 2), "", "Процент организации 1")
        .AddField("FM_ORG2_ID", st::Integer, "", "Организация 2")
        .Link("FM_ORG2_ID", "FM_ORG", daRestrict, "", "Организация 2")
        .AddField("ORG2_PERC", st::Numeric(5, 2), "", "Процент организации 2");
}

// The lines without organisations take those of their programme's
// contract, in resumable key ranges.
void SetVersion70161(TdmMedicine &dm)
{
    // The organisation fields come from 70160, so this step can only run after it.
    dm.RunBatchedUpdate(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID"),
                        ResourceText(QStringLiteral("db_fm_billdet_70161_orgs")));
}

void SetVersion70162(TdmMedicine &dm)
{
    // The key is the pair of main and changed movement, without a counter. With (10, 12) stored, a
    // second (10, 12) is refused while (15, 12) is accepted, so one pair keeps a single old main
    // record. Only the main movement is linked and cascades; the changed and the old one are plain
    // numbers, so a reader must allow for movements that no longer exist.
    TTableBuilder(dm)
        .CreateTable("DATA_TRANSFER_CHANGES", "Изменения в движении пациентов")
        .AddField("DATA_TRANSFERS_ID", st::Integer, "R", "Основная запись движения")
        .Link("DATA_TRANSFERS_ID", "DATA_TRANSFERS", daCascade, "", "Основная запись движения")
        .AddField("CHANGED_TRANSFERS_ID", st::Integer, "R", "Измененная запись движения")
        .Pk("DATA_TRANSFERS_ID,CHANGED_TRANSFERS_ID")
        .AddField("OLD_MAIN_RECORD_ID", st::Integer, "", "Старая основная запись движения")
        .Idx("idxDATA_TRANSFERS_ID", "DATA_TRANSFERS_ID");
}

void SetVersion70163(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MOTCONSU_EVENT_TYPES_DET", "Типы записей для типа события")
        .AddField("NEED_TRANSFER_ATTACHMENT", st::Logical, "", "Контроль привязки к движению")
        .AddField("NEED_DEP_TRANSFER_ATTACHMENT", st::Logical, "", "Контроль привязки к движению своего отделения");
}

void SetVersion70164(TdmMedicine &dm)
{
    // The settings table comes first because the rights table links to it. A rights row joins one
    // setting and one user, both required, and goes away when either of them is deleted.
    TTableBuilder b(dm);
    b.CreateTable("FM_BILL_STAT_GEN_SETUP", "Настройки формирования талонов по запросам")
        .AddField("FM_BILL_STAT_GEN_SETUP_ID", st::Autoinc, "R")
        .Pk("FM_BILL_STAT_GEN_SETUP_ID")
        .AddField("STAT_FILE", st::String(60), "", "Стат. запрос")
        .AddField("LABEL", st::String(255), "", "Название")
        .AddField("LINK_FIELD", st::String(60), "", "Поле связи");
    b.CreateTable("FM_BILL_STAT_GEN_USER", "Права доступа на формирование талонов по запросам")
        .AddField("FM_BILL_STAT_GEN_USER_ID", st::Autoinc, "R")
        .Pk("FM_BILL_STAT_GEN_USER_ID")
        .AddField("FM_BILL_STAT_GEN_SETUP_ID", st::Integer, "R", "Настройка формирования талонов по запросам")
        .Link("FM_BILL_STAT_GEN_SETUP_ID", "FM_BILL_STAT_GEN_SETUP", daCascade, "",
              "Настройка формирования талонов по запросам")
        .AddField("MEDECINS_ID", st::Integer, "R", "Пользователь")
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Пользователь");
}

void SetVersion70165(TdmMedicine &dm)
{
    // The field may stay empty, for a folder without group printing. Once set, the configuration
    // it names can't be deleted.
    TTableBuilder(dm)
        .AlterTable("MOTCONSU_FLDRS")
        .AddField("GP_CONFIGURATIONS_ID", st::Integer, "", "Конфигурация групповой печати")
        .Link("GP_CONFIGURATIONS_ID", "GP_CONFIGURATIONS", daRestrict, "", "Конфигурация групповой печати");
}

// ---- quality control of the laboratory

void SetVersion70166(TdmMedicine &dm)
{
    // The quality levels must be created before LAB_PARAMS is altered, since the analytes link to
    // them. The metrics are deleted with their control material series, whereas a level used by an
    // analyte can't be deleted. In QCLEVEL the smaller number is the stricter control: 0 is HIGH,
    // 1 is MED and 2 is LOW.
    TTableBuilder b(dm);
    b.CreateTable("LAB_QC_SIGMAMETRIC", "Оценка методики")
        .AddField("LAB_QC_SIGMAMETRIC_ID", st::Autoinc, "R")
        .AddField("LAB_QC_CMSERIES_ID", st::Integer, "R", "Контрольные материалы методик")
        .AddField("BIAS", st::Numeric(10, 2), "", "Смещение")
        .AddField("ISEXTERNAL_BIAS", st::Logical, "", "Смещение берется из данных внешнего контроля")
        .AddField("CV", st::Numeric(10, 2), "", "Коэффициент вариации")
        .AddField("SIGMA", st::Numeric(10, 2), "", "Сигма метрика")
        .AddField("STATE", st::Integer, "", "Результат оценки", LookupLines("0,1,2", "\"Норма\",\"Не норма\",\"---\""))
        .Pk("LAB_QC_SIGMAMETRIC_ID")
        .Link("LAB_QC_CMSERIES_ID", "LAB_QC_CMSERIES", daCascade, "", "Контрольные материалы методик");
    b.CreateTable("LAB_QC_QUALITYLEVEL", "Уровень контроля")
        .AddField("LAB_QC_QUALITYLEVEL_ID", st::Autoinc, "R")
        .AddField("LABEL", st::String(150), "R", "Наименование")
        .AddField("CODE", st::String(50), "", "Код")
        .AddField("QCLEVEL", st::Integer, "", "Жесткость контроля", LookupLines("0,1,2", "\"HIGH\",\"MED\",\"LOW\""))
        .Pk("LAB_QC_QUALITYLEVEL_ID");
    b.AlterTable("LAB_PARAMS")
        .AddField("TE", st::Numeric(6, 2), "", "Общая погрешность")
        .AddField("CV", st::Numeric(6, 2), "", "Целевое значение CV")
        .AddField("B", st::Numeric(6, 2), "", "Целевое значение B")
        .AddField("LAB_QC_QUALITYLEVEL_ID", st::Integer, "", "Уровень контроля")
        .Link("LAB_QC_QUALITYLEVEL_ID", "LAB_QC_QUALITYLEVEL", daRestrict, "", "Уровень контроля");
}

// The three quality levels under their fixed keys, every analyte on the
// first, in one transaction.
void SetVersion70167(TdmMedicine &dm)
{
    // The last number is QCLEVEL as captioned in 70166, so OST is MED, BioDatabase is HIGH and
    // Clia is LOW. The keys are written out, not drawn from a counter, because the update below
    // refers to key 1. The inserts don't test for existing rows, so a second run would collide
    // with the primary key.
    const struct
    {
        int id;
        const char *label, *code;
        int level;
    } levels[] = {{1, "Требования ОСТ", "OST", 1}, {2, "BioDatabase", "BIODATABASE1", 0}, {3, "Clia", "CLIA", 2}};
    QStringList lines;
    for (const auto &l : levels)
        lines << QStringLiteral("insert into LAB_QC_QUALITYLEVEL (LAB_QC_QUALITYLEVEL_ID, LABEL, CODE, QCLEVEL) "
                                "values (%1, %2, %3, %4)")
                     .arg(QString::number(l.id), SqlStr(QString::fromUtf8(l.label)), SqlStr(QLatin1String(l.code)),
                          QString::number(l.level));
    // The update must come after the inserts: LAB_PARAMS links to the levels, and key 1 has to
    // exist before an analyte can point to it. It has no condition, so a level chosen earlier for
    // an analyte is overwritten.
    lines << QStringLiteral("update LAB_PARAMS set LAB_QC_QUALITYLEVEL_ID = 1");
    dm.StepAccess()->InTransaction([&dm, &lines] { RunThroughRIns(dm, lines); });
}

void SetVersion70168(TdmMedicine &dm)
{
    // The eight series states add up from three parts: 1 for finished, 2 for normal, 4 for
    // archived. State 6 is 4 + 2, an archived working series that is normal; state 5 is 4 + 1, an
    // archived finished one that is not. The captions are matched by position, so their order has
    // to keep this pattern. The states of LAB_QC_CSERIES below are a plain list without such
    // parts.
    TTableBuilder b(dm);
    b.AlterTable("LAB_QC_MSERIES")
        .AlterField("STATE", st::Integer, "R", "Статус серии",
                    LookupLines("0,1,2,3,4,5,6,7",
                           "\"Рабочая серия (НЕ НОРМА)\",\"Серия завершена (НЕ НОРМА)\",\"Рабочая серия (НОРМА)\","
                           "\"Серия завершена (НОРМА)\",\"Архив: рабочая серия (НЕ НОРМА)\",\"Архив: серия завершена "
                           "(НЕ НОРМА)\",\"Архив: рабочая серия (НОРМА)\",\"Архив: серия завершена (НОРМА)\""));
    b.AlterTable("LAB_QC_CSERIES")
        .AlterField("STATE", st::Integer, "R", "Статус серии",
                    LookupLines("0,1,2,3,4", "\"Неизвестно\",\"Норма\",\"Предупреждающее правило\",\"Отброшенная "
                                        "серия\",\"Нет измерений\""));
}

// ---- warehouse documents and the bar-code register

// The closed-period date in every case; the register's default action only
// where the other series' 67512 did not make the register.
void SetVersion70169(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_DOC").AlterField("CREATION_DATE", st::DateTime, "R", "Дата создания документа",
                                      {QStringLiteral("ClosedPeriodDate=1")});
    // The test stands here and not in the entry list because a guard there would skip the whole
    // step, the CREATION_DATE change included. Anything added for all databases must go above it.
    if (dm.CacheHolds({67512}))
        return;
    b.AlterTable("BC_REGISTER_TABLES").AddField("DEF_ACTION", st::Logical, "", "Выполнять действие по умолчанию");
}

void SetVersion70170(TdmMedicine &dm)
{
    // Each registered table takes its own IS_SYSTEM as the starting value, so the LOT row that
    // 70151 inserts with 1 gets 1. The field comes from 70169, which has to run first.
    RunThroughRIns(dm, QStringLiteral("update BC_REGISTER_TABLES set DEF_ACTION = IS_SYSTEM"));
}

// Every client reads a record's change history with its own login; the
// trace log stays unchanged all the same: its trigger refuses every
// update and delete.
void SetVersion70171(TdmMedicine &dm)
{
    // PUBLIC covers each user of the database, so no grant per login is needed when a user is
    // added later. Granting a right that is already held changes nothing, so the batch can be
    // repeated.
    RunOnLightQuery(dm, QStringLiteral("grant select on KRN_SYS_TRACE to PUBLIC\r\n"
                                    "grant select, update on KRN_SYS_TRACE_LOG to PUBLIC"));
}

// ---- the dynamic result structures

void SetVersion70172(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("VALEURS");
    // The custom line OldName tells under which name the field was known before. Only two names
    // really change, Min to MinVal and Max to MaxVal; the other four state their own name and get
    // a new caption.
    const struct
    {
        const char *field;
        TColumnType type;
        const char *caption, *oldName;
    } renamed[] = {{"Nom", st::String(100), "Наименование измерения", "Nom"},
                   {"Base", st::String(30), "Наименование таблицы", "Base"},
                   {"Champ", st::String(30), "Наименование поля", "Champ"},
                   {"MinVal", st::Numeric(24, 10), "Нижняя граница диапазона", "Min"},
                   {"MaxVal", st::Numeric(24, 10), "Верхняя граница диапазона", "Max"},
                   {"Couleur", st::Integer, "Цвет", "Couleur"}};
    for (const auto &f : renamed)
        b.AlterField(QLatin1String(f.field), f.type, "", QString::fromUtf8(f.caption),
                     {QStringLiteral("OldName=") + QLatin1String(f.oldName)});
    // Rows of one table must stay together, and the VALEURS rows come first because the builder is
    // already on that table when the loop below starts. The type is repeated for each field since
    // AlterField takes the full declaration, not just the caption.
    const struct
    {
        const char *table, *field;
        TColumnType type;
        const char *caption;
    } hidden[] = {{"VALEURS", "MEDIVALS_COL_ID", st::Integer, "Колонка динамической структуры"},
                  {"VALEURS", "MEDIVALS_ROW_ID", st::Integer, "Строка динамической структуры"},
                  {"VALEURS", "DIM_DATA_ID", st::Integer, "Единица измерения"},
                  {"VALEURS", "MIN_REC_EXPR", st::Memo, "Выражение для нижней границы рекомендуемого диапазона"},
                  {"VALEURS", "MAX_REC_EXPR", st::Memo, "Выражение для верхней границы рекомендуемого диапазона"},
                  {"VALEURS", "MIN_LIM_EXPR", st::Memo, "Выражение для нижней границы предельного диапазона"},
                  {"VALEURS", "MAX_LIM_EXPR", st::Memo, "Выражение для верхней границы предельного диапазона"},
                  {"NORM_PRM", "EXPR", st::Memo, "Выражение"},
                  {"NORM_VALS", "MAX_LIM", st::Numeric(24, 10), "Максимальное предельное значение"},
                  {"NORM_VALS", "MAX_REC", st::Numeric(24, 10), "Максимальное рекомендуемое значение"},
                  {"NORM_VALS", "MIN_LIM", st::Numeric(24, 10), "Минимальное предельное значение"},
                  {"NORM_VALS", "MIN_REC", st::Numeric(24, 10), "Минимальное рекомендуемое значение"}};
    for (const auto &f : hidden) {
        // The table is switched only when the row names another one: the seven VALEURS rows cause
        // no switch, then NORM_PRM and NORM_VALS cause one each.
        if (b.Table().GetTableName() != QLatin1String(f.table))
            b.AlterTable(QLatin1String(f.table));
        // hiddenSystem goes in as the field's custom lines, so these fields are marked as system
        // ones that are neither shown nor editable.
        b.AlterField(QLatin1String(f.field), f.type, "", QString::fromUtf8(f.caption), hiddenSystem);
    }
}

// ---- payer parts

void SetVersion70173(TdmMedicine &dm)
{
    // The link from a bill line to its original payment is short-lived: 70174 drops
    // FM_BILLDET_PAY_ID again. The programme and attachment fields on the payment remain, and they
    // restrict deletion of what they name.
    TTableBuilder b(dm);
    b.AlterTable("FM_BILLDET")
        .AddField("FM_BILLDET_PAY_ID", st::Integer, "", "Исходная оплата")
        .Link("FM_BILLDET_PAY_ID", "FM_BILLDET_PAY", daCascade, "", "Исходная оплата");
    b.AlterTable("FM_BILLDET_PAY")
        .AddField("FM_CLINK_ID", st::Integer, "", "Медицинская программа")
        .Link("FM_CLINK_ID", "FM_CLINK", daRestrict, "", "Медицинская программа")
        .AddField("FM_CLINK_PATIENTS_ID", st::Integer, "", "Прикрепление пациента")
        .Link("FM_CLINK_PATIENTS_ID", "FM_CLINK_PATIENTS", daRestrict, "", "Прикрепление пациента");
}

void SetVersion70174(TdmMedicine &dm)
{
    // The original payment moves from the bill line to the payment itself, where
    // MAIN_BILLDET_PAY_ID points to another row of the same table. Deleting the original payment
    // deletes those derived from it. No values are copied from the dropped field in this step.
    TTableBuilder b(dm);
    b.AlterTable("FM_BILLDET").DropField("FM_BILLDET_PAY_ID");
    b.AlterTable("FM_BILLDET_PAY")
        .AddField("MAIN_BILLDET_PAY_ID", st::Integer, "", "Исходная оплата")
        .Link("MAIN_BILLDET_PAY_ID", "FM_BILLDET_PAY", daCascade, "", "Исходная оплата");
}

// Each row gives the step's name, its function and, where present, the guard steps of other
// series. The rows stay in ascending order because later steps build on earlier ones, such as
// 70154 on the table of 70150 and 70167 on that of 70166. A new step needs a row here, with the
// name matching its function.
const TStepEntry Entries[] = {
    {"SetVersion70150", &SetVersion70150, {67531}}, {"SetVersion70151", &SetVersion70151},
    {"SetVersion70152", &SetVersion70152}, {"SetVersion70153", &SetVersion70153},
    {"SetVersion70154", &SetVersion70154, {67532}}, {"SetVersion70155", &SetVersion70155, {67533}},
    {"SetVersion70156", &SetVersion70156, {67534}}, {"SetVersion70157", &SetVersion70157, {67535}},
    {"SetVersion70158", &SetVersion70158, {67119, 67503}}, {"SetVersion70159", &SetVersion70159, {67121, 67505}},
    {"SetVersion70160", &SetVersion70160, {67523}}, {"SetVersion70161", &SetVersion70161, {67524}},
    {"SetVersion70162", &SetVersion70162, {67536}}, {"SetVersion70163", &SetVersion70163, {67537}},
    {"SetVersion70164", &SetVersion70164, {67525}}, {"SetVersion70165", &SetVersion70165, {67124, 67506}},
    {"SetVersion70166", &SetVersion70166, {65192, 67122, 67563}},
    {"SetVersion70167", &SetVersion70167, {65193, 67123, 67564}},
    {"SetVersion70168", &SetVersion70168, {67125, 67565}}, {"SetVersion70169", &SetVersion70169},
    {"SetVersion70170", &SetVersion70170, {67513}}, {"SetVersion70171", &SetVersion70171},
    {"SetVersion70172", &SetVersion70172}, {"SetVersion70173", &SetVersion70173, {67526}},
    {"SetVersion70174", &SetVersion70174, {67527}},
};

} // namespace steps_70150_cpp

// A const object at namespace scope is local to its file by default; extern gives it external
// linkage so that other files can refer to the table. Entries stands above it in the same file and
// is therefore initialised before it is passed on.
extern const TStepTable Steps70150 = CarryingStepTable("steps_70150.cpp", steps_70150_cpp::Entries);
