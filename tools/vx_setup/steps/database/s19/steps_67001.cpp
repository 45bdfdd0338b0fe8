// The DATABASE steps 67001 to 67050: pass types of the accommodation with
// their extra services, limits per room class and place type, the room
// class and place type of reserved places, the rendering of bill lines
// (RenderServ) and the patient's debt (GetPatientDebt), the cancel and
// block marks of a line from its payment parts, the validity period of
// referrals and the nightly Agent job that cancels the expired ones, the
// referral table DATA_PATDIREC of the record, approval fields of the
// record, archive flags of patients and doctors, and (French and Spanish
// installations) the view of the paying organisations' payments.
//
// The steps of this file carry the Boolean fill of their last table to the
// next step (CarryingStepTable, steps.h): 67033 and 67045 switch it off,
// and the tables that 67034, 67042 and 67043 declare first keep it off when
// 67033 ran before them in the same run.
#include "tools/vx_setup/steps/database/s19/steps_67001.h"
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "tools/vx_setup/modules/jobsetup.h"
#include "tools/vx_setup/support/resloader.h"

#include <memory>

namespace steps_67001_cpp {

// ------------------------------------------------------------ helpers

bool latinInstallation(TdmMedicine &dm) { return dm.LangCodeIn({QStringLiteral("FRA"), QStringLiteral("ESP")}); }

// A stored trigger part of the table, then an empty line and the lines of
// a text resource.
QStringList storedPartWith(TdmMedicine &dm, const QString &table, const char *column, const char *resource)
{
    // The stored text is read from the loaded metadata and kept in front, so whatever the
    // installation already has in this trigger part survives. The caller declares the joined text
    // as the whole part, and leaving out these lines would drop the existing trigger code.
    QStringList body = TextLines(dm.GetMetaData(table, QLatin1String(column)));
    body << QString() << TextLines(ResourceText(QLatin1String(resource)));
    return body;
}

// The custom lines of a MOTCONSU field as the loaded metadata holds them,
// without its label, then the keys the approval steps set.
QStringList approvalCustom(TdmMedicine &dm, const char *field, bool typeCode)
{
    // When the table or the field is not in the metadata the list stays empty, and the result then
    // holds just the keys set below.
    TStringList lines;
    if (const TTableProps *t = dm.StepAccess()->FindTableProps(QStringLiteral("MOTCONSU")))
        if (const TFieldProps *f = t->FindField(QLatin1String(field)))
            lines.Assign(*f->Custom);
    // The label is taken out because 67031 passes each field's title as an argument of its own.
    // The index is below zero when there is no such line, and Delete must not be called with that.
    const int label = lines.IndexOfName(QStringLiteral("Label"));
    if (label >= 0)
        lines.Delete(label);
    // Keys are set by name, so other custom lines of the field are carried over unchanged and a
    // key already present gets the new value.
    lines.SetValue(QStringLiteral("IsVisible"), QStringLiteral("T"));
    lines.SetValue(QStringLiteral("MdGloss"), QStringLiteral("F"));
    // The callers pass true for the two integer look-up fields, FM_DEP_ID and MEDECINS_CREATE_ID,
    // and false for the date. The value is the same one that 67031 gives MEDECINS_APPROVED_ID.
    if (typeCode)
        lines.SetValue(QStringLiteral("VxType"), QStringLiteral("$V16"));
    lines.SetValue(QStringLiteral("CanEdit"), QStringLiteral("F"));
    return lines.ToStringList();
}

// The archive flag of the table, changed where the loaded metadata has it,
// else added, with new Boolean columns left empty in existing rows.
void declareArchive(TdmMedicine &dm, TTableBuilder &b, const QString &table)
{
    const QStringList custom = {"System=T", "CanModify=F", "IsVisible=T", "ArchiveValues=1", "MdGloss=F"};
    // The answer is only as fresh as the loaded metadata, so both callers run LoadMetadata first.
    // A table that is not found gives a null pointer, which counts as "no such field".
    const TTableProps *props = dm.StepAccess()->FindTableProps(table);
    const bool present = props && props->FindField(QStringLiteral("ARCHIVE"));
    // The fill is switched off before the field is declared. Otherwise a new ARCHIVE column would
    // be filled in the existing rows instead of staying empty.
    b.AlterTable(table).NoBooleanFill();
    // For example, 67033 adds the field to a PATIENTS table that lacks it. When 67045 later
    // reloads the metadata and declares the same table, it finds the field and takes the alter
    // branch.
    if (present)
        b.AlterField("ARCHIVE", st::Logical, "", "Архивный", custom);
    else
        b.AddField("ARCHIVE", st::Logical, "", "Архивный", custom);
}

// The value of a RUBRIC_TYPES row's VIRTUAL_DISKS_ID as an integer, or
// empty when the row is missing or holds none.
QString virtualDisk(TdmMedicine &dm, int rubricType)
{
    const TStepRows r = OpenRows(dm, QStringLiteral("select RUBRIC_TYPES_ID, VIRTUAL_DISKS_ID from RUBRIC_TYPES "
                                                    "where RUBRIC_TYPES_ID = %1")
                                         .arg(rubricType));
    if (r.IsEmpty())
        return QString();
    // Null becomes an empty string, which the caller can tell from a stored 0 that comes back as
    // "0". Going through an integer also means that the text joined to the caller's SQL is a plain
    // number.
    const QVariant v = r.Value(0, QStringLiteral("VIRTUAL_DISKS_ID"));
    return v.isNull() ? QString() : QString::number(v.toLongLong());
}

// ------------------------------------------------------------ RECETTES_TP_VIEW

// The columns of one level of paying organisation, as the view shows them.
QString payerSelect(int level, const char *kind)
{
    // The level picks the numbered columns and the aliases hide the number: level 2 reads
    // MontantTiersPayant2 as Montant and CPOrg_2_ID as CPORG_ID. Both levels therefore give the
    // same column names in the same order, which the UNION in RecettesTpViewLines needs. A row
    // without an organisation or without an amount at that level is left out. Both arguments go in
    // with one arg call, so a percent sign in the kind would not be taken for a placeholder.
    return QStringLiteral("SELECT CPMAIN.CPMain_ID,CPMAIN.MEDECINS_ID,CPMAIN.PATIENTS_ID,CPMAIN.DATE_CONSULTATION,"
                          "CPMAIN.CodeActe1,CPMAIN.CodeActe2,CPMAIN.CodeActe3,CPMAIN.CodeActe4,CPMAIN.CodeActe5,"
                          "CPMAIN.CodeActe6,CPMAIN.CodeActe7,CPMAIN.MontantTiersPayant%1 Montant,"
                          "CPMAIN.RegleTiersPayant%1 Regle,CPMAIN.CPOrg_%1_ID CPORG_ID,'%2' TypeCaisse FROM CPMAIN "
                          "CPMAIN WHERE CPMAIN.CPOrg_%1_ID is not null and CPMAIN.MontantTiersPayant%1 is not null")
        .arg(QString::number(level), QString::fromUtf8(kind));
}

// ------------------------------------------------------------ the steps

void SetVersion67001(TdmMedicine &) {}

void SetVersion67002(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The pass types come first because the two tables below link to them. A service used by a
    // pass type cannot be deleted, as its link restricts.
    b.CreateTable("HO_PASS_TYPE", "Типы путевок")
        .AddField("HO_PASS_TYPE_ID", st::Autoinc, "R")
        .Pk("HO_PASS_TYPE_ID")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("LABEL", st::String(255), "", "Наименование")
        .AddField("FM_SERV_ID", st::Integer, "R", "Услуга")
        .Link("FM_SERV_ID", "FM_SERV", daRestrict, "", "Услуга");
    // The extra services belong to their pass type and go with it (cascade), while the link to the
    // service itself restricts deletion.
    b.CreateTable("HO_PASS_EXT_SERV", "Дополнительные услуги путевки")
        .AddField("HO_PASS_EXT_SERV_ID", st::Autoinc, "R")
        .Pk("HO_PASS_EXT_SERV_ID")
        .AddField("HO_PASS_TYPE_ID", st::Integer, "R", "Тип путевки")
        .Link("HO_PASS_TYPE_ID", "HO_PASS_TYPE", daCascade, "", "Тип путевки")
        .AddField("FM_SERV_ID", st::Integer, "R", "Услуга")
        .Link("FM_SERV_ID", "FM_SERV", daRestrict, "", "Услуга");
    // The pass type is optional here, so existing reservations stay valid without one. A type that
    // a reservation uses cannot be deleted.
    b.AlterTable("HO_RESDET", "Забронированные места")
        .AddField("HO_PASS_TYPE_ID", st::Integer, "", "Тип путевки")
        .Link("HO_PASS_TYPE_ID", "HO_PASS_TYPE", daRestrict, "", "Тип путевки");
}

// The virtual disk of rubric type 2 goes to the letters, that of type 3 to
// the templates and their headers and footers; a type that is missing or
// names no disk leaves its tables as they are.
void SetVersion67003(TdmMedicine &dm)
{
    dm.StepAccess()->ReloadTableMetadata(QStringLiteral("RUBRIC_TYPES"), false);
    const QString letters = virtualDisk(dm, 2);
    // The two disks are handled independently: a missing disk for the letters does not stop the
    // templates below. The update has no where clause, so disk 5 would be written to every row of
    // LETTERS, whatever it held before.
    if (!letters.isEmpty())
        dm.ExecTableSQL(QStringLiteral("LETTERS"), QStringLiteral("update LETTERS set VIRTUAL_DISKS_ID = ") + letters);
    const QString templates = virtualDisk(dm, 3);
    if (templates.isEmpty())
        return;
    dm.ExecTableSQL(QStringLiteral("TEMPLATE"), QStringLiteral("update TEMPLATE set VIRTUAL_DISKS_ID = ") + templates);
    dm.ExecTableSQL(QStringLiteral("HEADFOOT"), QStringLiteral("update HEADFOOT set VIRTUAL_DISKS_ID = ") + templates);
}

void SetVersion67004(TdmMedicine &dm)
{
    // The French and Spanish installations do not get this field from this step, so code that
    // reads it cannot count on this step having added it there.
    if (latinInstallation(dm))
        return;
    TTableBuilder(dm).AlterTable("MEDECINS").AddField("ActiverEntentePrealable", st::Logical, "H",
                                                      "Позволять ввод данных предварительного соглашения");
}

void SetVersion67005(TdmMedicine &dm)
{
    // First of three steps that must run in this order: the column is added as optional, 67006
    // gives the existing rows a value, and 67007 makes it required. A required column cannot be
    // declared over rows that still hold null.
    TTableBuilder(dm)
        .AlterTable("HO_PASS_EXT_SERV", "Дополнительные услуги путевки")
        .AddField("QUANTITY", st::Integer, "", "Количество");
}

void SetVersion67006(TdmMedicine &dm)
{
    // Only empty quantities are set to 1, so a number entered already is kept and a second run
    // changes nothing.
    dm.ExecTableSQLInTransaction(QStringLiteral("HO_PASS_EXT_SERV"),
                                 QStringLiteral("update HO_PASS_EXT_SERV set QUANTITY = 1 where QUANTITY is null"));
}

void SetVersion67007(TdmMedicine &dm)
{
    // Relies on 67006 having left no null in the column.
    TTableBuilder(dm)
        .AlterTable("HO_PASS_EXT_SERV", "Дополнительные услуги путевки")
        .AlterField("QUANTITY", st::Integer, "R", "Количество");
}

void SetVersion67008(TdmMedicine &dm)
{
    // The date leads the index, so it serves a search by date alone as well as one by date and
    // accepted mark, but not one by the mark alone.
    TTableBuilder(dm).AlterTable("DM_DOC", "Документы").Idx("idxACCEPT_DATE", "ACCEPT_DATE, ACCEPTED");
}

void SetVersion67009(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Room class and place type start as optional because the existing rows have neither yet.
    // 67021 fills them from the place and 67022 then makes them required.
    b.AlterTable("HO_RESDET_BEDS", "Забронированные места")
        .AddField("HO_ROOMCLASS_ID", st::Integer, "", "Класс помещения")
        .Link("HO_ROOMCLASS_ID", "HO_ROOMCLASS", daSetNull, "", "Класс помещения")
        .AddField("HO_BED_TYPE_ID", st::Integer, "", "Тип места")
        .Link("HO_BED_TYPE_ID", "HO_BED_TYPE", daSetNull, "", "Тип места")
        .AddField("ROOM_RESERVED", st::Logical, "", "Забронирован номер");
    // The unique index allows one limit for each pair of place type and room class. A second row
    // for the same pair is refused, so a changed limit has to be an update of the existing row.
    b.CreateTable("HO_LIMITS", "Лимиты")
        .AddField("HO_LIMITS_ID", st::Autoinc, "R")
        .Pk("HO_LIMITS_ID")
        .AddField("HO_ROOMCLASS_ID", st::Integer, "R", "Класс помещения")
        .Link("HO_ROOMCLASS_ID", "HO_ROOMCLASS", daSetNull, "", "Класс помещения")
        .AddField("HO_BED_TYPE_ID", st::Integer, "R", "Тип места")
        .Link("HO_BED_TYPE_ID", "HO_BED_TYPE", daSetNull, "", "Тип места")
        .AddField("LIMIT_VALUE", st::Integer, "R", "Лимит")
        .Idx("idxLimitUnique", "HO_BED_TYPE_ID,HO_ROOMCLASS_ID", "U");
}

void SetVersion67010(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_CLINK").AlterField("CODE", st::String(255), "R", "Код медицинской программы");
}

void SetVersion67011(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_DAY").Idx("idxAgendID", "PL_AGEND_ID").Idx("idxSubjID", "PL_SUBJ_ID");
}

// A doctor's key cannot be set to 0 or below.
void SetVersion67012(TdmMedicine &dm)
{
    const QString medecins = QStringLiteral("MEDECINS");
    // Update and insert each keep their own stored body and get the same check at the end. Both
    // are needed, since a key can arrive by either statement.
    const QStringList update = storedPartWith(dm, medecins, "UPDATE_BODY", "db_medecins_67012_key_check");
    const QStringList insert = storedPartWith(dm, medecins, "INSERT_BODY", "db_medecins_67012_key_check");
    TTableBuilder(dm).AlterTable(medecins).TriggerLines(tpUpdateBody, update).TriggerLines(tpInsertBody, insert);
}

// A service line is cancelled (blocked) when one of its payment parts is,
// kept when the marks of the parts are updated.
void SetVersion67013(TdmMedicine &dm)
{
    // Unlike 67012, the stored body is not read here: the resource alone is declared as the update
    // body, so it has to hold everything the trigger must do.
    TTableBuilder(dm).AlterTable("FM_BILLDET_PAY").TriggerSql(tpUpdateBody, "db_billdet_pay_67013_update_body");
}

void SetVersion67014(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_ACCOUNT_TRAN")
        .Idx("idxFM_MAIN_TRAN_ID", "FM_MAIN_TRAN_ID")
        .Idx("idxTRAN_TYPE", "TRAN_TYPE");
}

void SetVersion67015(TdmMedicine &dm) { TKrnUpgrade::DropAuditUserLinks(dm.StepAccess()); }

void SetVersion67016(TdmMedicine &dm)
{
    // The editor's entry for the new table is written only when the client file can be opened.
    // Without it the step goes on and the table is declared all the same.
    if (std::unique_ptr<TIniFileFake> editor = dm.OpenClientIni(QStringLiteral("EDITOR.INI")))
        editor->WriteString(QStringLiteral("DataBases"), QStringLiteral("DATA_PATDIREC"),
                            QStringLiteral(",2310,Направления-назначения"));
    // Rows of this table disappear with their patient, their record or their referral, as all
    // three links cascade. The title of N_LINE depends on the installation because the sign "№"
    // does not exist in the Western European code page.
    TTableBuilder(dm)
        .CreateTable("DATA_PATDIREC", "Направления-назначения")
        .AddField("DATA_PATDIREC_ID", st::Autoinc, "R")
        .Pk("DATA_PATDIREC_ID")
        .AddField("PATIENTS_ID", st::Integer, "R", "Пациент")
        .Link("PATIENTS_ID", "PATIENTS", daCascade, "", "Пациент")
        .AddField("MOTCONSU_ID", st::Integer, "R", "MOTCONSU_ID")
        .Link("MOTCONSU_ID", "MOTCONSU", daCascade, "", "MOTCONSU_ID")
        .AddField("DATE_CONSULTATION", st::DateTime, "", "Дата записи")
        .AddField("N_LINE", st::Integer, "", latinInstallation(dm) ? QStringLiteral("N°") : QStringLiteral("№"))
        .AddField("PATDIREC_ID", st::Integer, "R", "Направление",
                  {"System=T", "CanModify=F", "IsVisible=T", "MdGloss=F", "Label=Направление"})
        .Link("PATDIREC_ID", "PATDIREC", daCascade, "", "Направление")
        .Idx("idxPatients_ID", "PATIENTS_ID")
        .Idx("idxPatients_ID_Date_Cons", "PATIENTS_ID,DATE_CONSULTATION")
        .Idx("idxMotconsu_ID_N_line", "MOTCONSU_ID,N_LINE")
        .Idx("idxPatdirec_ID", "PATDIREC_ID");
}

void SetVersion67017(TdmMedicine &) {}

void SetVersion67018(TdmMedicine &dm)
{
    // The field is optional and has no title. It comes before 67020, whose procedure respects a
    // forced mark.
    TTableBuilder(dm).AlterTable("FM_BILLDET").AddField("FORCE_RENDERED", st::Integer);
}

void SetVersion67019(TdmMedicine &) {}

// A line whose rendered mark was forced keeps it.
void SetVersion67020(TdmMedicine &dm)
{
    // The procedure text is run directly against SQL Server and is marked as not supported on
    // Oracle, as are the other procedure and function scripts of these steps.
    dm.RunMssqlInTransaction({ResourceProcedureText("db_renderserv_67020")}, TOnOracle::NotSupported);
    // The change did not go through the table builder, so metadata cached before it is thrown away
    // here.
    dm.InvalidateMetadataCache();
}

// Every reserved place takes the room class and place type of its place.
void SetVersion67021(TdmMedicine &dm)
{
    const QString table = QStringLiteral("HO_RESDET_BEDS");
    // Rows without a place go first: the joins of the update below could never give them a class
    // or type, and the empty columns would then stop 67022 from making them required.
    dm.ExecTableSQLInTransaction(table, QStringLiteral("delete from HO_RESDET_BEDS where HO_BED_ID is null"));
    // The place type is read from the place itself, the room class from the room that the place
    // stands in. A row for place 7 of type 4, in room 3 of class 2, gets class 2 and type 4. These
    // are inner joins, so a row whose place or room is not found keeps its old values.
    dm.ExecTableSQLInTransaction(table, QStringLiteral("update HO_RESDET_BEDS set HO_ROOMCLASS_ID = "
                                                       "HO_ROOM.HO_ROOMCLASS_ID, HO_BED_TYPE_ID = "
                                                       "HO_BED.HO_BED_TYPE_ID from HO_RESDET_BEDS join HO_BED on "
                                                       "HO_BED.HO_BED_ID = HO_RESDET_BEDS.HO_BED_ID join HO_ROOM on "
                                                       "HO_ROOM.HO_ROOM_ID = HO_BED.HO_ROOM_ID"));
}

void SetVersion67022(TdmMedicine &dm)
{
    // Needs the values from 67021. The links change from "set null" to "restrict" together with
    // the fields: a required column cannot be emptied, so a room class or place type in use may no
    // longer be deleted.
    TTableBuilder(dm)
        .AlterTable("HO_RESDET_BEDS", "Забронированные места")
        .AlterField("HO_ROOMCLASS_ID", st::Integer, "R", "Класс помещения")
        .AlterLink("HO_ROOMCLASS_ID", "HO_ROOMCLASS", daRestrict, "", "Класс помещения")
        .AlterField("HO_BED_TYPE_ID", st::Integer, "R", "Тип места")
        .AlterLink("HO_BED_TYPE_ID", "HO_BED_TYPE", daRestrict, "", "Тип места");
}

void SetVersion67023(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_LEG").AddField("IS_TRANSPARENT", st::Logical, "",
                                                    "Прозрачность события для траншей");
}

void SetVersion67024(TdmMedicine &dm)
{
    // Has to run before 67025, which grants rights on this function and would fail if it did not
    // exist.
    dm.RunMssqlInTransaction({ResourceProcedureText("db_getpatientdebt_67024")}, TOnOracle::NotSupported);
}

// The clients call the function with their own logins.
void SetVersion67025(TdmMedicine &dm)
{
    // SQL Server drops the rights on an object together with the object. A later step that drops
    // and creates the function again must therefore repeat this grant, as 67035 does for its
    // procedure.
    dm.RunMssqlInTransaction({QStringLiteral("grant all on GetPatientDebt to public ")}, TOnOracle::NotSupported);
}

void SetVersion67026(TdmMedicine &dm)
{
    // Place and room are declared here without the required flag, so a variant can be stored with
    // only a room class, a place type and a quantity.
    TTableBuilder(dm)
        .AlterTable("HO_SETTLING_VARIANTS", "Отобранные варианты расселения")
        .AlterField("HO_BED_ID", st::Integer)
        .AlterLink("HO_BED_ID", "HO_BED", daRestrict, "", "Место")
        .AlterField("HO_ROOM_ID", st::Integer)
        .AlterLink("HO_ROOM_ID", "HO_ROOM", daRestrict, "", "Комната")
        .AddField("HO_ROOMCLASS_ID", st::Integer)
        .Link("HO_ROOMCLASS_ID", "HO_ROOMCLASS", daRestrict, "", "Класс комнаты")
        .AddField("HO_BED_TYPE_ID", st::Integer)
        .Link("HO_BED_TYPE_ID", "HO_BED_TYPE", daRestrict, "", "Тип места")
        .AddField("QUANTITY", st::Integer, "", "Количество");
}

void SetVersion67027(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_CONTR").AlterField("ANON_PAT", st::Logical, "R",
                                                        "Оказывать услуги анонимным пациентам");
}

void SetVersion67028(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MODELS").AddField("CONTROL_APPROVING", st::Memo, "",
                                                    "Контроль подтверждения записи");
}

void SetVersion67029(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MODELS").AddField("DIAG_APPROVING", st::Memo, "", "Формула вычисления диагноза");
}

void SetVersion67030(TdmMedicine &dm)
{
    // The last argument names the key of the parent table. It is given wherever the linking field
    // has another name than that key, as here and in 67031, 67038 and 67041; links between fields
    // of the same name leave it out.
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET")
        .AddField("MEDECINS_DONE_ID", st::Integer)
        .Link("MEDECINS_DONE_ID", "MEDECINS", daRestrict, "", "Врач, оказавший услугу", "MEDECINS_ID");
}

// Who approved a record and when, and the look-ups of the record's users
// and department.
void SetVersion67031(TdmMedicine &dm)
{
    // The look-ups are client settings only. When the file cannot be opened they are skipped, and
    // the database part below still runs.
    if (std::unique_ptr<TIniFileFake> fld = dm.OpenClientIni(QStringLiteral("MOTCONSU.FLD"))) {
        const struct
        {
            const char *section, *table, *key, *codes;
        } lookups[] = {{"MEDECINS_APPROVED_ID", "MEDECINS", "MEDECINS_ID", "NOM"},
                       {"MEDECINS_CREATE_ID", "MEDECINS", "MEDECINS_ID", "NOM"},
                       {"FM_DEP_ID", "FM_DEP", "FM_DEP_ID", "LABEL"}};
        // For example, section FM_DEP_ID gets SearchTable=FM_DEP, SearchKey=FM_DEP_ID, and LABEL
        // for both SearchCodes and LabelFields. The section name is the field of MOTCONSU, which
        // need not be the key of the table searched.
        for (const auto &l : lookups) {
            const QString section = QLatin1String(l.section);
            fld->WriteString(section, QStringLiteral("SearchTable"), QLatin1String(l.table));
            fld->WriteString(section, QStringLiteral("SearchKey"), QLatin1String(l.key));
            fld->WriteString(section, QStringLiteral("SearchCodes"), QLatin1String(l.codes));
            fld->WriteString(section, QStringLiteral("LabelFields"), QLatin1String(l.codes));
        }
    }
    // approvalCustom reads the field properties from memory, so they are loaded afresh first. With
    // old metadata, custom lines changed by earlier steps could be lost when the fields are
    // declared again.
    dm.StepAccess()->LoadMetadata();
    const QStringList createDate = approvalCustom(dm, "CREATE_DATE_TIME", false);
    const QStringList department = approvalCustom(dm, "FM_DEP_ID", true);
    const QStringList creator = approvalCustom(dm, "MEDECINS_CREATE_ID", true);
    // The two approval fields are new and get their custom lines in full. The three existing
    // fields are altered instead, with the lists built above, so that their other settings are
    // kept. A user who approved a record cannot be deleted, as that link restricts.
    TTableBuilder(dm)
        .AlterTable("MOTCONSU")
        .AddField("APPROVED_DATE_TIME", st::DateTime, "", "Дата подтверждения записи",
                  {"System=T", "CanModify=F", "CanEdit=F", "IsVisible=T", "MdGloss=F"})
        .AddField("MEDECINS_APPROVED_ID", st::Integer, "", "Пользователь, подтвердивший запись",
                  {"System=T", "CanModify=F", "CanEdit=F", "IsVisible=T", "VxType=$V16", "MdGloss=F"})
        .Link("MEDECINS_APPROVED_ID", "MEDECINS", daRestrict, "", "Пользователь, подтвердивший запись", "MEDECINS_ID")
        .AlterField("CREATE_DATE_TIME", st::DateTime, "", "Дата создания записи", createDate)
        .AlterField("FM_DEP_ID", st::Integer, "", "Отделение", department)
        .AlterField("MEDECINS_CREATE_ID", st::Integer, "", "Пользователь, создавший запись", creator);
}

// A reserved place whose place changes takes the new place's room class and
// place type.
void SetVersion67032(TdmMedicine &dm)
{
    const QString table = QStringLiteral("HO_RESDET_BEDS");
    // 67021 set the class and type once for the existing rows; this addition keeps them in step
    // afterwards. The stored update body stays in front of it.
    TTableBuilder(dm).AlterTable(table).TriggerLines(
        tpUpdateBody, storedPartWith(dm, table, "UPDATE_BODY", "db_ho_resdet_beds_67032_update_body"));
}

void SetVersion67033(TdmMedicine &dm)
{
    // declareArchive chooses between adding and altering by the loaded metadata, so it must be up
    // to date before the first call.
    dm.StepAccess()->LoadMetadata();
    TTableBuilder b(dm);
    declareArchive(dm, b, QStringLiteral("PATIENTS"));
    declareArchive(dm, b, QStringLiteral("MEDECINS"));
}

// Declared on the table that 67033 leaves (its Boolean fill).
void SetVersion67034(TdmMedicine &dm)
{
    // The two Boolean fields are optional. When 67033 ran earlier in the same run they stay empty
    // in existing rows, so code that reads them has to expect null as well as true and false.
    TTableBuilder(dm)
        .AlterTable("PL_EXAM")
        .AddField("ACTIVE_PREIOD", st::Integer, "", "Срок действия направления")
        .AddField("SOME_DIRECTIONS", st::Logical, "", "Создание нескольких направлений в одной записи")
        .AddField("AUTO_CREATE_DIR_BILL", st::Logical, "",
                  "Автоматическое создание талона при создании направления");
}

// Referrals past their examination's validity are cancelled every night by
// an Agent job of the database.  The clients run the procedure with their
// own logins.
void SetVersion67035(TdmMedicine &dm)
{
    const QString procedure = QStringLiteral("sp_CancelExceedPatdir");
    // The order matters: the drop lets the step run where the procedure already exists, and since
    // it also removes the old rights, the grant comes after the new text. All three run as one
    // transaction.
    dm.RunMssqlInTransaction({DropProcedureText(procedure), ResourceProcedureText("db_sp_cancelexceedpatdir_67035"),
                              QStringLiteral("grant all on sp_CancelExceedPatdir to public ")},
                             TOnOracle::NotSupported);
    // The job comes second, once the procedure it depends on is in place. The script is built for
    // the name of the connected database, so a database renamed later still has a job with the old
    // name.
    dm.RunMssqlInTransaction({CancelExceedJobScript(dm.StepAccess()->GetDatabaseName())}, TOnOracle::NotSupported);
}

void SetVersion67036(TdmMedicine &dm) { TKrnUpgrade::RebuildTriggers(dm.StepAccess(), 3); }

// The creation stamps lose their fractions of a second, in resumable key
// ranges.
void SetVersion67037(TdmMedicine &dm)
{
    // The key is formed from the table's name, for example DIR_ANSW gives DIR_ANSW_ID.
    // CreationStampUpdateText forms it the same way, and the two must agree, because the ranges
    // counted on this key are the ones its text filters by. A table with another key name cannot
    // simply be added to the list.
    for (const char *t : {"DIR_ANSW", "FM_CLINK", "FM_INVOICE", "MOTCONSU"}) {
        const QString table = QLatin1String(t);
        dm.RunBatchedUpdate(table, table + QStringLiteral("_ID"), CreationStampUpdateText(table));
    }
}

void SetVersion67038(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET")
        .AddField("MEDECINS2_DONE_ID", st::Integer)
        .Link("MEDECINS2_DONE_ID", "MEDECINS", daRestrict, "", "Медперсонал", "MEDECINS_ID");
}

// French and Spanish installations that have the act table: the view of
// the payments by paying organisations, made by a version of its own that
// no module records.
void SetVersion67039(TdmMedicine &dm)
{
    // The view is altered and linked by dbv67039AfterExecute, which is passed along here as the
    // handler to run after the version has executed.
    if (latinInstallation(dm))
        RunActViewVersion(dm, dm.RequestCreateTPVIEW, 67039, &TdmMedicine::dbv67039AfterExecute);
}

void SetVersion67040(TdmMedicine &dm)
{
    // Gives titles to the fields that 67030 and 67038 added without one. Both stay optional, and
    // their links are not declared again.
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET")
        .AlterField("MEDECINS_DONE_ID", st::Integer, "", "Врач, оказавший услугу")
        .AlterField("MEDECINS2_DONE_ID", st::Integer, "", "Медперсонал");
}

void SetVersion67041(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("HO_RESERV")
        .AddField("MOTCONSU_EV_ID", st::Integer)
        .Link("MOTCONSU_EV_ID", "MOTCONSU", daRestrict, "", "Событие", "MOTCONSU_ID");
}

// Declared on the table that 67033 left (its Boolean fill).
void SetVersion67042(TdmMedicine &dm)
{
    // NOT_USE_BEDSSERV is short-lived: 67046 drops it and puts PASS_SERV_TYPE in its place.
    TTableBuilder(dm)
        .AlterTable("HO_PASS_TYPE", "Типы путевок")
        .AddField("NOT_USE_BEDSSERV", st::Logical, "", "Не использовать тариф за проживание")
        .AddField("DAYS", st::Integer, "", "Количество дней проживания");
}

// FM_CONTR is declared on the table that 67033 left; its two flags are
// required, so they are filled with false all the same.
void SetVersion67043(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_CONTR")
        .AddField("DENY_MINUS_DEP", st::Logical, "R", "Запретить уходить в минус по депозиту")
        .AddField("DENY_MINUS_PAT", st::Logical, "R", "Запретить превышать ограничение на пациента");
    // As the second table of this builder, FM_BILLDET is not the one that takes over the setting
    // from 67033. Its only new field here is an amount, so no Boolean fill is involved.
    b.AlterTable("FM_BILLDET").AddField("ORG_FIXED_AMOUNT", st::Money, "", "Фиксированная сумма для организации");
}

void SetVersion67044(TdmMedicine &dm)
{
    // The same declaration as in 67010, so where that step has run the field already has this
    // form.
    TTableBuilder(dm).AlterTable("FM_CLINK").AlterField("CODE", st::String(255), "R", "Код медицинской программы");
}

void SetVersion67045(TdmMedicine &dm)
{
    // Loaded again because 67033 may have added the field to PATIENTS earlier in the same run, and
    // declareArchive must see it to alter the field rather than add it.
    dm.StepAccess()->LoadMetadata();
    TTableBuilder b(dm);
    declareArchive(dm, b, QStringLiteral("PATIENTS"));
}

void SetVersion67046(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The pass type has to be declared before the index that now includes it. With it in the
    // index, the same room class, tariff type and place type can have separate rows for different
    // pass types. Such rows go when their pass type is deleted.
    b.AlterTable("HO_BEDS_SERV")
        .AddField("HO_PASS_TYPE_ID", st::Integer, "", "Тип путевок")
        .Link("HO_PASS_TYPE_ID", "HO_PASS_TYPE", daCascade, "", "Тип путевки")
        .AlterIdx("idxRClassBType", "HO_ROOMCLASS_ID,HO_PASS_TYPE_ID,BEDS_SERV_TYPE,HO_BED_TYPE_ID");
    // The yes/no flag gives way to a choice of three. Keys and texts of the look-up pair up by
    // position: 0 uses no tariff, 1 the pass type's own tariff and 2 the basic one. The two lists
    // must keep the same order and length.
    b.AlterTable("HO_PASS_TYPE")
        .DropField("NOT_USE_BEDSSERV")
        .AddField("PASS_SERV_TYPE", st::Integer, "", "Тип тарифа за проживание",
                  {"LookupKeys=0,1,2", "LookupValues=\"Не использовать тариф\",\"Использовать собственный тариф\","
                                       "\"Использовать базовый тариф\""});
}

void SetVersion67047(TdmMedicine &dm)
{
    // There is no where clause, so every existing pass type starts with 0, the choice that uses no
    // tariff. The step belongs directly after 67046, before other choices are entered.
    dm.ExecTableSQLInTransaction(QStringLiteral("HO_PASS_TYPE"),
                                 QStringLiteral("update HO_PASS_TYPE set PASS_SERV_TYPE = 0"));
}

void SetVersion67048(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HO_ROOMCLASS").AddField("BEDS_COUNT", st::Integer, "", "Количество мест");
}

void SetVersion67049(TdmMedicine &dm)
{
    // Every existing room class starts with one place. As in 67047 all rows are written, so this
    // belongs directly after 67048, before real counts are entered.
    dm.ExecTableSQLInTransaction(QStringLiteral("HO_ROOMCLASS"),
                                 QStringLiteral("update HO_ROOMCLASS set BEDS_COUNT = 1"));
}

void SetVersion67050(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILL").AddField("PAY_NAME", st::String(255), "", "Наименование платежа");
}

// Each row ties a step's name to its function, and the two must carry the same number. Steps with
// an empty body are listed too, so the numbers run from 67001 to 67050 without a gap. A new step
// has to be entered here, as this array is all that Steps67001 is built from.
const TStepEntry Entries[] = {
    {"SetVersion67001", &SetVersion67001}, {"SetVersion67002", &SetVersion67002},
    {"SetVersion67003", &SetVersion67003, {66093}}, {"SetVersion67004", &SetVersion67004, {65141, 66084}},
    {"SetVersion67005", &SetVersion67005}, {"SetVersion67006", &SetVersion67006},
    {"SetVersion67007", &SetVersion67007}, {"SetVersion67008", &SetVersion67008},
    {"SetVersion67009", &SetVersion67009}, {"SetVersion67010", &SetVersion67010, {65142, 66085}},
    {"SetVersion67011", &SetVersion67011, {65145, 66088}}, {"SetVersion67012", &SetVersion67012, {65149, 66092}},
    {"SetVersion67013", &SetVersion67013, {65143, 66086}}, {"SetVersion67014", &SetVersion67014, {65144, 66087}},
    {"SetVersion67015", &SetVersion67015, {65146, 66089}}, {"SetVersion67016", &SetVersion67016, {65147, 66090}},
    {"SetVersion67017", &SetVersion67017, {65148, 66091}}, {"SetVersion67018", &SetVersion67018, {65150, 66094}},
    {"SetVersion67019", &SetVersion67019}, {"SetVersion67020", &SetVersion67020, {65151, 66095}},
    {"SetVersion67021", &SetVersion67021}, {"SetVersion67022", &SetVersion67022},
    {"SetVersion67023", &SetVersion67023, {65152, 66096}}, {"SetVersion67024", &SetVersion67024},
    {"SetVersion67025", &SetVersion67025}, {"SetVersion67026", &SetVersion67026},
    {"SetVersion67027", &SetVersion67027, {66098}}, {"SetVersion67028", &SetVersion67028},
    {"SetVersion67029", &SetVersion67029}, {"SetVersion67030", &SetVersion67030, {65153, 66097}},
    {"SetVersion67031", &SetVersion67031}, {"SetVersion67032", &SetVersion67032},
    {"SetVersion67033", &SetVersion67033}, {"SetVersion67034", &SetVersion67034},
    {"SetVersion67035", &SetVersion67035}, {"SetVersion67036", &SetVersion67036, {65154, 66099}},
    {"SetVersion67037", &SetVersion67037, {65155, 66100}}, {"SetVersion67038", &SetVersion67038, {65156, 66102}},
    {"SetVersion67039", &SetVersion67039, {66101}}, {"SetVersion67040", &SetVersion67040},
    {"SetVersion67041", &SetVersion67041}, {"SetVersion67042", &SetVersion67042},
    {"SetVersion67043", &SetVersion67043, {65158}}, {"SetVersion67044", &SetVersion67044, {65160}},
    {"SetVersion67045", &SetVersion67045}, {"SetVersion67046", &SetVersion67046},
    {"SetVersion67047", &SetVersion67047}, {"SetVersion67048", &SetVersion67048},
    {"SetVersion67049", &SetVersion67049}, {"SetVersion67050", &SetVersion67050, {65162}},
};

} // namespace steps_67001_cpp

// ------------------------------------------------------------ shared routines

QString steps_67001_cpp::CancelExceedJobScript(const QString &DatabaseName)
{
    // The result depends only on the resource and the name given, so the script can be built
    // without a connection.
    return AgentJobScript(ResourceText(QStringLiteral("db_job_canceling_exceed_patdir_67035")), DatabaseName);
}

QString steps_67001_cpp::CreationStampUpdateText(const QString &Table)
{
    const QString field = QStringLiteral("KRN_CREATE_DATE");
    // Style 20 writes date and time down to whole seconds, so a stamp at 14:07:09.437 is stored
    // back as 14:07:09. The comparison picks only rows that still have a fraction: finished rows
    // are not written again when a range is repeated, and null stamps never match. FIRST_VALUE and
    // LAST_VALUE limit one batch by key, both ends included.
    return QStringLiteral("update %1 set %2 = convert(varchar(30), %2, 20) \r\nwhere %2 <> convert(varchar(30), %2, "
                          "20)\r\nand %3 BETWEEN :FIRST_VALUE AND :LAST_VALUE")
        .arg(SqlName(Table), SqlName(field), SqlName(Table + QStringLiteral("_ID")));
}

void steps_67001_cpp::DeclareRequestCreateTPVIEW(TDBRequest &request)
{
    // Describes only the first level of paying organisation, as a plain select on CPMAIN. It is
    // enough to create the view with its final columns; dbv67039AfterExecute then replaces the
    // body with the one covering both levels.
    request.ViewName = QStringLiteral("RECETTES_TP_VIEW");
    request.ViewTitle = QStringLiteral("RECETTES_TP_VIEW");
    TFromItem *from = request.From().Add();
    from->SetTableName(QStringLiteral("CPMAIN"));
    from->SetUpdates(true);
    // Names and order match those that payerSelect gives, with the numbered columns of level 1
    // renamed to Montant, Regle and CPORG_ID. A column changed here has to be changed there too,
    // or the view's description and its real columns differ.
    const struct
    {
        const char *column, *alias;
    } columns[] = {{"CPMain_ID", "CPMain_ID"}, {"MEDECINS_ID", "MEDECINS_ID"}, {"PATIENTS_ID", "PATIENTS_ID"},
                   {"DATE_CONSULTATION", "DATE_CONSULTATION"}, {"CodeActe1", "CodeActe1"},
                   {"CodeActe2", "CodeActe2"}, {"CodeActe3", "CodeActe3"}, {"CodeActe4", "CodeActe4"},
                   {"CodeActe5", "CodeActe5"}, {"CodeActe6", "CodeActe6"}, {"CodeActe7", "CodeActe7"},
                   {"MontantTiersPayant1", "Montant"}, {"RegleTiersPayant1", "Regle"}, {"CPOrg_1_ID", "CPORG_ID"}};
    for (const auto &c : columns) {
        TSelectItem *s = request.Select().Add();
        s->SetText(QLatin1String(c.column));
        s->SetOrigin(QStringLiteral("CPMAIN"));
        s->SetAlias(QLatin1String(c.alias));
    }
    // This column is a constant, not a field of CPMAIN, so it has no origin and is marked as an
    // expression, with its title and type stated here. The single quotes are part of the SQL text.
    TSelectItem *kind = request.Select().Add();
    kind->SetText(QStringLiteral("'principale'"));
    kind->SetAlias(QStringLiteral("TypeCaisse"));
    kind->IsExpr = true;
    kind->Title = QStringLiteral("TypeCaisse");
    kind->DataType = dtString;
}

// A payment with an organisation and an amount on both levels gives two rows, told apart by
// TypeCaisse; one with the first level only gives a single row. UNION removes equal rows, but rows
// of different levels always differ in that word.
QStringList steps_67001_cpp::RecettesTpViewLines()
{
    // The second level's word is stored with the code page's letter for
    // "e acute" (0xE9), as the program's other French texts are.
    return {QStringLiteral("ALTER VIEW RECETTES_TP_VIEW as ("), payerSelect(1, "principale"),
            QStringLiteral("UNION"), payerSelect(2, "complйmentaire"), QStringLiteral(")")};
}

// The redefinition of the view and its links to the doctors and patients
// after the version of 67039 made it.
void TdmMedicine::dbv67039AfterExecute(TObject *, bool &)
{
    // Tests the language itself, as 67039 does before it starts the version, so the handler does
    // nothing in other installations even if it is called another way.
    if (!steps_67001_cpp::latinInstallation(*this))
        return;
    // The request's own text is replaced by the ALTER VIEW. That statement works only on an
    // existing view, which is why it runs after the version has created it.
    RequestCreateTPVIEW->SQL().Clear();
    for (const QString &line : steps_67001_cpp::RecettesTpViewLines())
        RequestCreateTPVIEW->SQL().Add(line);
    RequestCreateTPVIEW->ExecSQL();
    // These rows record the links of the view to its parent tables by hand. The letter in the
    // doctors' label follows the code page rule given in RecettesTpViewLines and must not be
    // replaced by a real "e acute".
    for (const char *text :
         {"INSERT INTO TABLELINK(PARENT,CHILD,KEY_FIELDS,REF_FIELDS,DEL_ACT,CUSTOM) "
          "VALUES('MEDECINS','RECETTES_TP_VIEW','MEDECINS_ID','MEDECINS_ID','','Label=Mйdecin')",
          "INSERT INTO TABLELINK(PARENT,CHILD,KEY_FIELDS,REF_FIELDS,DEL_ACT,CUSTOM) "
          "VALUES('PATIENTS','RECETTES_TP_VIEW','PATIENTS_ID','PATIENTS_ID','','Label=Patient')"}) {
        // Add appends to the text, so without clearing first the previous statement would be
        // executed again along with the new one.
        RequestCreateTPVIEW->SQL().Clear();
        RequestCreateTPVIEW->SQL().Add(QString::fromUtf8(text));
        RequestCreateTPVIEW->ExecSQL();
    }
}

// A const object at namespace scope is private to its source file in C++; the extern makes this
// table visible to the code that collects the steps.
extern const TStepTable Steps67001 = CarryingStepTable("steps_67001.cpp", steps_67001_cpp::Entries);
