// The DATABASE steps from 62036 on: the schedule models of the users, the
// users' rights on document groups, the user-object mark of the patient
// data tables, currency types, consignor and consignee addresses, links of
// the RIS examinations, the counters of contract and link codes, parent
// forms, the patient of the rendered services, the visibility conditions
// of the forms and the debt check right.
#include "tools/vx_setup/steps/database/s06/steps_62036.h"
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/rights/rtdomainschema.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rtvalues.h"

#include <memory>

namespace steps_62036_cpp {

// ------------------------------------------------------------ helpers

// ------------------------------------------------------------ routines

// The integer a part of a name spells, or -1.
int partNumber(const QString &part)
{
    // An empty part, a part with other characters in it or a number too large for int gives -1. A
    // signed text such as "-5" does convert, so the callers in 62059 test for values above zero
    // before they look an examination up.
    bool ok = false;
    const int n = part.toInt(&ok);
    return ok ? n : -1;
}

// Both results start at -1 and each is replaced only when its part of the name is found, so a
// caller can tell a name without a number from a full one. "MED12.FRM" gives ModelId 12 and Number
// -1; "f12-3.frm" gives ModelId 12 and Number 3.
TFormFile ParseFormFileName(const QString &fileName)
{
    TFormFile f;
    const QString s = fileName.toUpper().trimmed();
    if (s.isEmpty())
        return f;
    const QString head = s.left(3);
    // The three-letter prefixes are tested before the dash is looked for, because such a name
    // carries no form number. "MED12-3.FRM" therefore ends here with the part "12-3", which is no
    // integer, and ModelId stays -1.
    if (head == QLatin1String("MED") || head == QLatin1String("PAT") || head == QLatin1String("ANT")) {
        const QString rest = s.mid(3);
        const qsizetype dot = rest.indexOf(u'.');
        if (dot >= 0)
            f.ModelId = partNumber(rest.left(dot));
        return f;
    }
    const qsizetype dash = s.indexOf(u'-');
    if (dash < 0)
        return f;
    // The first character is the letter and is skipped without a test. In "F12-3.FRM" the dash is
    // at index 3, so two characters from index 1 are taken, "12".
    f.ModelId = partNumber(s.mid(1, dash - 1));
    const qsizetype frm = s.indexOf(QLatin1String(".FRM"));
    // indexOf gives -1 when the extension is missing, which is below every dash position, so one
    // comparison covers both a missing and a misplaced extension. In "F12-3.FRM" the extension is
    // at 5 and the dash at 3, which leaves 5 - 3 - 1 = 1 character, "3".
    if (frm > dash)
        f.Number = partNumber(s.mid(dash + 1, frm - dash - 1));
    return f;
}

// ------------------------------------------------------------ the steps

// Every working user gets every schedule model he has not got yet; each
// row is written as it is posted.
void SetVersion62036(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    std::unique_ptr<TDBCache> models = LoadAll(dm, QStringLiteral("MED_PLPARAM"), QStringLiteral("*"));
    // The order of the fields here has to match the order of the values given to FindKey below:
    // the user first, then the model.
    models->SetIndexFieldNames(QStringLiteral("MEDECINS_ID;PL_PARAM_ID"));
    std::unique_ptr<TDBCache> params = LoadAll(dm, QStringLiteral("PL_PARAM"), QStringLiteral("PL_PARAM_ID"));
    TLightQuery users;
    users.SetAccess(access);
    users.MacroCheck = false;
    // In LIKE the star is an ordinary character and the percent sign the wildcard, so the flags
    // have to begin with "*us". A user whose flags or archive mark are NULL is not selected
    // either.
    users.SetSQL(QStringLiteral("select MEDECINS_ID from MEDECINS where MEDECINS.ARCHIVE = 0 and "
                                "MEDECINS.SYSTEM_FLAGS like '*us%'"));
    users.Open();
    int added = 0;
    for (users.First(); !users.Eof(); users.Next()) {
        const int user = users.FieldByName(QStringLiteral("MEDECINS_ID"))->AsInteger();
        // The inner cache is rewound for each user; without First it would still stand at its end
        // after the first user, and the others would get nothing.
        for (params->First(); !params->Eof(); params->Next()) {
            const int param = params->FieldByName(QStringLiteral("PL_PARAM_ID"))->AsInteger();
            // A pair that exists is left as it is, which also makes the step repeatable: a second
            // run finds the pairs of the first one and adds none.
            if (models->FindKey({user, param}))
                continue;
            models->Append();
            // The key is drawn from the table's own numbering before the row is posted, one number
            // for each new row.
            models->FieldByName(QStringLiteral("MED_PLPARAM_ID"))->SetValue(access->GetID(QStringLiteral("MED_PLPARAM")));
            models->FieldByName(QStringLiteral("MEDECINS_ID"))->SetValue(user);
            models->FieldByName(QStringLiteral("PL_PARAM_ID"))->SetValue(param);
            models->Post();
            ++added;
        }
    }
    if (dm.Log)
        dm.Log(QStringLiteral("MED_PLPARAM: %1 rows added (schedule models of the users)").arg(added));
}

// Both links restrict deletion here, so a user or a rubric that has rows in this table cannot be
// removed. 65004 changes the user's link to cascade, and 65005 fills the table with the missing
// pairs.
void SetVersion62037(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("MEDRUBR", "Права пользователей на группы документов")
        .AddField("MEDRUBR_ID", st::Autoinc, "R")
        .Pk("MEDRUBR_ID")
        .AddField("MEDECINS_ID", st::Integer, "R", "Пользователь")
        .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", "Пользователь")
        .AddField("RUBRICS_ID", st::Integer, "R", "Рубрика")
        .Link("RUBRICS_ID", "RUBRICS", daRestrict, "", "Рубрика");
}

void SetVersion62038(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_SERV").AlterField("DATE_MODIFY", st::DateTime, "", "Дата последнего изменения услуги");
}

// The patient data tables are marked as user objects, their own custom
// lines kept before the mark.
void SetVersion62039(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const TTableProps *t : OwnTables(dm)) {
        // The name is compared in upper case and by its beginning alone, so "DATA_HL7" and
        // "data12" both qualify while "PATDIREC" does not.
        if (!t->TableName.toUpper().startsWith(QLatin1String("DATA")))
            continue;
        // One builder serves all the tables: each AlterTable call opens the declaration that the
        // Custom calls after it add to, so it has to come before them.
        b.AlterTable(t->TableName);
        for (const QString &line : t->Custom->ToStringList())
            b.Custom(line);
        b.Custom(QStringLiteral("IsUserObject=T"));
    }
}

void SetVersion62040(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HO_RESERV").AddField("IS_PAID", st::Logical, "", "Оплачена");
}

// The step has nothing to do, but it keeps its place in Entries so that its number has a routine
// like its neighbours.
void SetVersion62041(TdmMedicine &) {}

// The lookup keys and values pair by position, so 1 is the tariff for an incomplete day and 0 the
// one for a full day. The unique index takes the tariff kind in, which lets one room class and bed
// type hold a row of each kind but not two of the same kind.
void SetVersion62042(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("HO_BEDS_SERV")
        .AlterField("INCOMPLETE_DAY", st::Integer, "R", "Вид тарифа",
                    {"LookupKeys=1,0", "LookupValues=\"Тариф за неполный день\",\"Тариф за полный день\""})
        .AlterIdx("idxRClassBType", "HO_ROOMCLASS_ID,HO_BED_TYPE_ID,INCOMPLETE_DAY", "U");
}

// Shared by 62043 and 62045, so that the optional and the required declaration of the column carry
// the same lookup. Keys and values pair by position: 0 is undefined, 1 the rouble, 2 USD and 3
// Euro.
const QStringList DeviseTypes = {"LookupKeys=0,1,2,3", "LookupValues=\"Не определен\",\"Рубль\",\"USD\",\"Euro\""};

// The first of three steps that bring in a required column on a table that may hold rows: it is
// added as optional here, filled by 62044 and made required by 62045.
void SetVersion62043(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_DEVISE").AddField("DEVISE_TYPE", st::Integer, "", "Тип валюты", DeviseTypes);
}

void SetVersion62044(TdmMedicine &dm)
{
    // There is no condition, so all currencies become 0, "not defined", including one whose type
    // was set between the two steps. What matters is that no NULL is left for 62045.
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_DEVISE"), QStringLiteral("update FM_DEVISE set DEVISE_TYPE = 0"));
}

// This has to follow 62044: a column cannot be made required while rows still hold NULL in it.
void SetVersion62045(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_DEVISE").AlterField("DEVISE_TYPE", st::Integer, "R", "Тип валюты", DeviseTypes);
}

void SetVersion62046(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_ORG")
        .AddField("ORGN", st::String(100), "", "Основной государственный регистрационный номер");
}

// Consignor and consignee both refer to FM_ADR, so each link needs a column with a name of its
// own. Both columns are optional, and an address that an organisation uses in either role cannot
// be deleted.
void SetVersion62047(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_ORG")
        .AddField("FM_ADR_GO_ID", st::Integer, "", "Адрес грузоотправителя")
        .Link("FM_ADR_GO_ID", "FM_ADR", daRestrict, "", "Адрес грузоотправителя")
        .AddField("FM_ADR_GP_ID", st::Integer, "", "Адрес грузополучателя")
        .Link("FM_ADR_GP_ID", "FM_ADR", daRestrict, "", "Адрес грузополучателя");
}

// FM_DISCOUNT already has the column and has it altered, while contracts and links get it new. All
// three end with the same length of 250, so a text that fits one of them fits the others.
void SetVersion62048(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_DISCOUNT").AlterField("MACRO", st::String(250), "", "Стат-запрос");
    b.AlterTable("FM_CONTR").AddField("MACRO", st::String(250), "", "Стат-запрос");
    b.AlterTable("FM_CLINK").AddField("MACRO", st::String(250), "", "Стат-запрос");
}

// Only links are declared here, so the two columns have to exist in DATA_HL7 already. With cascade
// on both, the examinations go together with the history record or the patient they belong to.
void SetVersion62049(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DATA_HL7", "RIS исследования")
        .Link("MOTCONSU_ID", "MOTCONSU", daCascade, "", "История заболевания")
        .Link("PATIENTS_ID", "PATIENTS", daCascade, "", "Пациент");
}

void SetVersion62050(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("HEADFOOT")
        .RenameField("MEDECINS_ID", "FILTER_MEDECINS", st::Integer, "", "Для пользователя");
}

// The counters of the contract and link codes and of the patients' police
// numbers.
void SetVersion62051(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // Type 2 stops the step with an error, type 1 gets the counters, and any other type passes
    // through with nothing done.
    if (access->GetServerType() == 2)
        throw Exception(QStringLiteral("SetVersion62051 is supported only for Microsoft SQL Server."));
    if (access->GetServerType() != 1)
        return;
    // The three counters are made inside one transaction, so that a failure at a later one does
    // not leave the earlier ones behind alone.
    access->InTransaction([&] {
        dm.CreateCounter(QStringLiteral("Contr code"), QStringLiteral("FM_CONTR.CODE"), QString(), true);
        dm.CreateCounter(QStringLiteral("Link code"), QStringLiteral("FM_CLINK.CODE"), QString(), true);
        dm.CreateCounter(QStringLiteral("Patients police"), QStringLiteral("FM_CLINK_PATIENTS.POLICE"), QString(),
                      true);
    });
}

void SetVersion62052(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_SUBJ")
        .AddField("FORBID_AFTER_DATE", st::DateTime, "", "Дата, запись после которой запрещена в будущем")
        .AddField("PERIOD_ALLOW_CREATE", st::Integer, "", "Период (в днях), запись на который разрешена в будущем");
}

void SetVersion62053(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_DEMANDS")
        .AddField("SUP_BILL_NUM", st::String(40), "", "Номер счета от поставщика")
        .AddField("SUP_BILL_STATE", st::Integer, "", "Состояние счета от поставщика",
                  {"LookupKeys=0,1,2", "LookupValues=\"Неоплачен\",\"Оплачен\",\"Аннулирован\""})
        .AddField("COMMENT", st::Memo, "", "Комментарий");
}

// One declaration named twice: the table made is the second name's, with
// the columns and primary keys of both.
void SetVersion62054(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("HO_BED_USER_INFO");
    // The name is changed in the declaration that CreateTable has just opened, so no second table
    // comes into being: HO_BED_USER_INFO is not created by this step, and all the fields below
    // land in HO_ROOM_USER_INFO. 62056 and 62057 then replace the joint table by two separate
    // ones.
    b.Table().TableName = QStringLiteral("HO_ROOM_USER_INFO");
    b.AddField("HO_BED_USER_INFO_ID", st::Autoinc, "R")
        .Pk("HO_BED_USER_INFO_ID")
        .AddField("HO_BED_ID", st::Integer, "R", "Место")
        .Link("HO_BED_ID", "HO_BED", daCascade, "", "Место")
        .AddField("HO_ROOM_USER_INFO_ID", st::Autoinc, "R")
        .Pk("HO_ROOM_USER_INFO_ID")
        .AddField("HO_ROOM_ID", st::Integer, "R", "Комната")
        .Link("HO_ROOM_ID", "HO_ROOM", daCascade, "", "Комната");
}

// Named first FM_PROG_SERV, then FM_SERV: both indexes go on FM_SERV.
void SetVersion62055(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_PROG_SERV");
    // Changing the name of the open declaration redirects the index calls that follow, so
    // FM_PROG_SERV itself is not altered. 65009 later drops idxFM_SERV_ID from FM_SERV, and 65012
    // creates it on FM_PROG_SERV.
    b.Table().TableName = QStringLiteral("FM_SERV");
    b.Idx("idxFM_SERV_ID", "FM_SERV_ID").Idx("idxCODE", "CODE");
}

// The bed table can be created under its own name because 62054 made only the room one. Dropping
// the joint table discards its rows, and the drop has to precede 62057, which creates a table of
// the same name.
void SetVersion62056(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("HO_BED_USER_INFO")
        .AddField("HO_BED_USER_INFO_ID", st::Autoinc, "R")
        .Pk("HO_BED_USER_INFO_ID")
        .AddField("HO_BED_ID", st::Integer, "R", "Место")
        .Link("HO_BED_ID", "HO_BED", daCascade, "", "Место");
    b.DropTable("HO_ROOM_USER_INFO");
}

void SetVersion62057(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("HO_ROOM_USER_INFO")
        .AddField("HO_ROOM_USER_INFO_ID", st::Autoinc, "R")
        .Pk("HO_ROOM_USER_INFO_ID")
        .AddField("HO_ROOM_ID", st::Integer, "R", "Комната")
        .Link("HO_ROOM_ID", "HO_ROOM", daCascade, "", "Комната");
}

// The link points back into the same table. Set null means that deleting a parent form leaves its
// children in place as forms without a parent. 62059 fills the column from the client's file.
void SetVersion62058(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("EXAMENS")
        .AddField("PARENT_EXAMENS_ID", st::Integer, "", "Родительская форма")
        .Link("PARENT_EXAMENS_ID", "EXAMENS", daSetNull, "", "Родительская форма")
        .Idx("idxParentExamen", "PARENT_EXAMENS_ID");
}

// The parent form of the examinations moves from the client's metadata
// file into EXAMENS; the pairs moved, and the forms that name no
// examination, leave the file.  The examinations are read only when the
// file lists forms.
void SetVersion62059(TdmMedicine &dm)
{
    std::unique_ptr<TIniFileFake> editor = dm.OpenClientIni(QStringLiteral("EDITOR.INI"));
    if (!editor)
        return;
    TStringList forms;
    // The keys of the Forms section are the parent forms, and each parent has a section under its
    // own name whose keys are its children.
    editor->ReadSection(QStringLiteral("Forms"), &forms);
    if (forms.Count() == 0)
        return;
    // PARENT_EXAMENS_ID was added by 62058, so the metadata are loaded before the cache is opened
    // with that column.
    dm.StepAccess()->LoadMetadata();
    std::unique_ptr<TDBCache> exams =
            LoadAll(dm, QStringLiteral("EXAMENS"), QStringLiteral("EXAMENS_ID,MODELS_ID,EXAMEN_NUMBER,PARENT_EXAMENS_ID"));
    exams->SetIndexFieldNames(QStringLiteral("MODELS_ID;EXAMEN_NUMBER"));
    int moved = 0;
    for (const QString &form : forms.ToStringList()) {
        const TFormFile parentForm = ParseFormFileName(form);
        // A parent name that does not yield both numbers, such as "MED12.FRM", is passed over and
        // stays in the file with its section.
        if (parentForm.ModelId <= 0 || parentForm.Number <= 0)
            continue;
        // No examination has this model and number, so its children have no parent key to receive.
        // The entry and the whole section go, without a look at the children. The loop walks a
        // copy of the names, so deleting does not disturb it.
        if (!exams->FindKey({parentForm.ModelId, parentForm.Number})) {
            editor->DeleteKey(QStringLiteral("Forms"), form);
            editor->EraseSection(form);
            continue;
        }
        // The parent's key has to be kept now: the search for the children below moves the same
        // cache to other rows.
        const int parent = exams->FieldByName(QStringLiteral("EXAMENS_ID"))->AsInteger();
        TStringList children;
        editor->ReadSection(form, &children);
        const QStringList keys = children.ToStringList();
        for (qsizetype i = keys.size() - 1; i >= 0; --i) {
            const TFormFile child = ParseFormFileName(keys[i]);
            // A child that names a model but no form number, such as "MED12.FRM", cannot be found
            // in EXAMENS by model and number, so its key stays in the file.
            if (child.ModelId >= 1 && child.Number == -1)
                continue;
            // FindKey also places the cache on the child's row, which Edit then changes. With
            // "F5-1.FRM" as the parent and "F12-3.FRM" as the child, the row of model 12, number 3
            // receives the EXAMENS_ID of model 5, number 1. A child listed under two parents keeps
            // the one processed last.
            if (child.ModelId > 0 && child.Number > 0 && exams->FindKey({child.ModelId, child.Number})) {
                exams->Edit();
                exams->FieldByName(QStringLiteral("PARENT_EXAMENS_ID"))->SetValue(parent);
                exams->Post();
                ++moved;
            }
            // Reached by the children just moved and also by those whose name fits no examination;
            // both leave the section. The parent's own entry in Forms stays.
            editor->DeleteKey(form, keys[i]);
        }
    }
    if (dm.Log)
        dm.Log(QStringLiteral("EXAMENS: %1 parent forms set from EDITOR.INI").arg(moved));
}

// Both references are required and cascade, so a row disappears with its user or its record type.
// The indexes are plain ones, which means that the table itself does not prevent the same pair
// from being entered twice.
void SetVersion62060(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("MEDMODEL_DENIED", "Записи недоступные для просмотра")
        .AddField("MEDMODEL_DENIED_ID", st::Autoinc, "R")
        .Pk("MEDMODEL_DENIED_ID")
        .AddField("MEDECINS_ID", st::Integer, "R", "Пользователь")
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Пользователь")
        .Idx("idxMEDECINS_ID", "MEDECINS_ID")
        .AddField("MODELS_ID", st::Integer, "R", "Тип записи")
        .Link("MODELS_ID", "MODELS", daCascade, "", "Тип записи")
        .Idx("idxMODELS_ID", "MODELS_ID");
}

// The rendered services learn their patient: from the bill on insert and
// when they move to another bill, and from the bill when its patient
// changes; the composition of a new service and the recomputation on a
// change of the bill's doctor or date as before.
const QStringList BillDetPatient = {
    "UPDATE FM_BILLDET SET PATIENTS_ID = FM_BILL.PATIENTS_ID FROM inserted,FM_BILLDET,FM_BILL",
    "  WHERE inserted.FM_BILL_ID = FM_BILL.FM_BILL_ID and inserted.FM_BILLDET_ID=FM_BILLDET.FM_BILLDET_ID"};

// The head lines declare the variables that the bodies from the SQL resources use, so names and
// types have to stay in step with those texts. The update body tests UPDATE(FM_BILL_ID), which is
// true when a statement assigns that column; its own update sets PATIENTS_ID alone, so a nested
// run of the trigger does not repeat it. The join with inserted handles statements that touch many
// rows.
void SetVersion62061(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_BILLDET")
        .AddField("PATIENTS_ID", st::Integer, "", "Пациент")
        .Link("PATIENTS_ID", "PATIENTS", daRestrict, "", "Пациент")
        .Idx("idxPATIENTS", "PATIENTS_ID")
        .Idx("idxCLINKPATIENTS", "FM_CLINK_ID,PATIENTS_ID")
        .TriggerLines(tpInsertHead, {"@ServPrId int,", "@ServId int,", "@BillDate datetime,", "@MedecinId int,",
                                     "@BillId int,", "@BillDetId int"})
        .TriggerSql(tpInsertBody, "db_billdet_62061_insert_body")
        .TriggerLines(tpUpdateBody, QStringList{"IF (UPDATE (FM_BILL_ID))", "BEGIN"} + BillDetPatient +
                                        QStringList{"END"});
    b.AlterTable("FM_BILL")
        .TriggerLines(tpUpdateHead, {"@ServId int,", "@ServPrId int,", "@SelPrId int,", "@MedecId int,",
                                     "@BillDate datetime,", "@BillDetId int,", "@IsFact varchar(1)"})
        .TriggerSql(tpUpdateBody, "db_bill_62061_update_body");
}

// The triggers of 62061 act on later changes only, so the lines already stored are filled here.
// The join is an inner one: a line without a matching bill keeps its PATIENTS_ID as it is.
void SetVersion62062(TdmMedicine &dm)
{
    dm.ExecTableSQLInTransaction(
        QStringLiteral("FM_BILLDET"),
        QStringLiteral("UPDATE FM_BILLDET SET FM_BILLDET.PATIENTS_ID = FM_BILL.PATIENTS_ID FROM FM_BILLDET,FM_BILL\r\n"
                       "  WHERE FM_BILLDET.FM_BILL_ID = FM_BILL.FM_BILL_ID"));
}

void SetVersion62063(TdmMedicine &dm)
{
    // One list for all the fields below, so that they are closed to modification in the same way;
    // their types and labels are restated because AlterField takes the full description of a
    // field.
    const QStringList fixed = {QStringLiteral("CanModify=F")};
    TTableBuilder(dm)
        .AlterTable("PATDIREC")
        .AlterField("QUANTITY", st::Integer, "", "Количество сеансов", fixed)
        .AlterField("QUANTITY_DONE", st::Integer, "", "Количество выполненных сеансов", fixed)
        .AlterField("DESCRIPTION", st::Memo, "", "Описание направления", fixed)
        .AlterField("COMMENTAIRE", st::Memo, "", "Комментарий к направлению", fixed)
        .AlterField("CANCELLED", st::Logical, "", "Направление отменено", fixed)
        .AlterField("BIO_CODE", st::String(10), "", "Идентификатор биоматериала", fixed)
        .AlterField("DATE_BIO", st::DateTime, "", "Дата и время забора биоматериала", fixed)
        .AlterField("COMMENT_BIO", st::Memo, "", "Комментарий по биоматериалу", fixed);
}

// 62065 fills ExamVisibleExpr from the older visibility list; ExamEnableExpr is only added here
// and gets no value from that step.
void SetVersion62064(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("EXAMENS")
        .AddField("ExamVisibleExpr", st::Memo, "", "Условие видимости")
        .AddField("ExamEnableExpr", st::Memo, "", "Условие доступности ввода");
}

// The lines "SEX(TRUE)" and "A.B" give "(NOT {PATIENTS.SEX}) OR", a line break and "{A.B}". A list
// that names no field gives an empty text.
QString VisibilityToExpr(const QString &visibility)
{
    const QString lineBreak = QStringLiteral("\r\n");
    const QString joint = QStringLiteral(" OR ") + lineBreak;
    QString expr;
    for (QString line : visibility.split(u'\n')) {
        // Splitting at the line feed leaves the carriage return at the end of each line; trimming
        // removes it together with the blanks.
        line = line.trimmed();
        const qsizetype bracket = line.indexOf(u'(');
        QString field = (bracket >= 0 ? line.left(bracket) : line).trimmed();
        // Skips blank lines and also lines that begin with the bracket, since neither names a
        // field; otherwise an empty "{PATIENTS.}" would get into the condition.
        if (field.isEmpty())
            continue;
        if (!field.contains(u'.'))
            field.prepend(QStringLiteral("PATIENTS."));
        const bool isTrue = line.contains(QLatin1String("(TRUE)"));
        const bool isVisible = line.contains(QLatin1String("(VISIBLE)"));
        const QString term = u'{' + field + u'}';
        // Equal flags mean both marks or neither, and the field then stands as it is; exactly one
        // mark negates it. The marks are compared in upper case as written, so "(true)" does not
        // count as one.
        expr += (isTrue == isVisible ? term : QStringLiteral("(NOT ") + term + u')') + joint;
    }
    // Each term was added with the joint after it, so the last one has to come off or the
    // condition would end in a dangling OR.
    if (expr.endsWith(joint))
        expr.chop(joint.size());
    return expr.trimmed();
}

// The visibility condition of a form from its visibility list, for the
// forms that have one.
void SetVersion62065(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // ExamVisibleExpr was added by 62064, so the description of the table is refreshed before the
    // cache asks for that column.
    access->ReloadTableMetadata(QStringLiteral("EXAMENS"), false);
    std::unique_ptr<TDBCache> exams = LoadAll(dm, QStringLiteral("EXAMENS"),
                                              QStringLiteral("EXAMENS_ID,Visibility,ExamVisibleExpr"));
    exams->SetIndexFieldNames(QStringLiteral("EXAMENS_ID"));
    int written = 0;
    access->InTransaction([&] {
        // The two field objects are fetched once and follow the cache, giving the value of
        // whichever row it stands on. The cache is ordered by the key, which the loop does not
        // write, so posting does not change the order of the walk.
        TField *visibility = exams->FieldByName(QStringLiteral("Visibility"));
        TField *expr = exams->FieldByName(QStringLiteral("ExamVisibleExpr"));
        for (exams->First(); !exams->Eof(); exams->Next()) {
            const QString list = visibility->AsString();
            if (list.trimmed().isEmpty())
                continue;
            exams->Edit();
            // A condition that was there before is replaced. A list with text but no field name
            // writes an empty condition and still counts in the log.
            expr->SetValue(VisibilityToExpr(list));
            exams->Post();
            ++written;
        }
    });
    if (dm.Log)
        dm.Log(QStringLiteral("EXAMENS: %1 visibility conditions written").arg(written));
}

void SetVersion62066(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_PROG_SERV").Idx("idxFM_CLINK_ID", "FM_CLINK_ID");
    b.AlterTable("FM_PAYMENTS")
        .Idx("idxFM_INVOICE_ID", "FM_INVOICE_ID")
        .Idx("idxFM_ACCOUNT_TRAN_ID", "FM_ACCOUNT_TRAN_ID");
    b.AlterTable("FM_ACCOUNT_TRAN").Idx("idxTRAN_DATE", "TRAN_DATE");
    b.AlterTable("PATDIREC").Idx("idxPLANNING_ID", "PLANNING_ID");
}

// The debt check right takes the value of the record card checks right in
// every role and every user's profile.  A user whose role is gone is told
// (in a silent run, on the console and in the log) and left as he is.
void SetVersion62067(TdmMedicine &dm)
{
    const QString from = QStringLiteral("emkChecking"), to = QStringLiteral("emkCheckingDebt");
    // The function is called with each profile and needs no distinction between user and role, so
    // its second parameter has no name. A debt check value that was already set is overwritten, in
    // both directions: false is copied as well as true.
    const TProfilesRewritten done = RewriteEveryRightsProfile(dm, [&](TRTProfile &profile, bool) {
        profile.GetValue(to)->SetAsBoolean(profile.GetValue(from)->AsBoolean());
    });
    if (dm.Log)
        dm.Log(QStringLiteral("Debt check right copied in %1 user and %2 role profiles.")
                   .arg(QString::number(done.Users), QString::number(done.Roles)));
}

// Name and routine are written separately and nothing here compares them, so both have to be
// changed together. A routine missing from this list is not part of the table Steps62036 and so
// does not reach the engine.
const TStepEntry Entries[] = {
    {"SetVersion62036", &SetVersion62036, {61111}}, {"SetVersion62037", &SetVersion62037},
    {"SetVersion62038", &SetVersion62038}, {"SetVersion62039", &SetVersion62039},
    {"SetVersion62040", &SetVersion62040}, {"SetVersion62041", &SetVersion62041},
    {"SetVersion62042", &SetVersion62042}, {"SetVersion62043", &SetVersion62043},
    {"SetVersion62044", &SetVersion62044}, {"SetVersion62045", &SetVersion62045},
    {"SetVersion62046", &SetVersion62046}, {"SetVersion62047", &SetVersion62047, {61116}},
    {"SetVersion62048", &SetVersion62048, {61113}}, {"SetVersion62049", &SetVersion62049},
    {"SetVersion62050", &SetVersion62050}, {"SetVersion62051", &SetVersion62051},
    {"SetVersion62052", &SetVersion62052}, {"SetVersion62053", &SetVersion62053},
    {"SetVersion62054", &SetVersion62054}, {"SetVersion62055", &SetVersion62055, {61117}},
    {"SetVersion62056", &SetVersion62056}, {"SetVersion62057", &SetVersion62057},
    {"SetVersion62058", &SetVersion62058}, {"SetVersion62059", &SetVersion62059},
    {"SetVersion62060", &SetVersion62060}, {"SetVersion62061", &SetVersion62061},
    {"SetVersion62062", &SetVersion62062}, {"SetVersion62063", &SetVersion62063, {61115}},
    {"SetVersion62064", &SetVersion62064}, {"SetVersion62065", &SetVersion62065},
    {"SetVersion62066", &SetVersion62066, {61118, 62066}}, {"SetVersion62067", &SetVersion62067},
};

} // namespace steps_62036_cpp

// A const object at namespace scope has internal linkage in C++ by default; extern makes the table
// visible to the other source files.
extern const TStepTable Steps62036 = StepTable("steps_62036.cpp", steps_62036_cpp::Entries);
