// The DATABASE steps from 65001 on: schedule extensions, users' rights on
// document groups, the SIGEMS event queue, the registry of outside
// reference books, the event link and the rendered flag of bill lines
// (trigger bodies rebuilt from what is stored), duplicate exchange rates,
// the act view of French and Spanish installations and stock documents.
#include "tools/vx_setup/steps/database/s06/steps_65001.h"
#include "tools/vx_setup/steps/database/s06/steps_62001.h"
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/table/triggergen.h"
#include "tools/vx_setup/support/resloader.h"

#include <memory>

namespace steps_65001_cpp {

// ------------------------------------------------------------ helpers

// A trigger part stored for the table, its lines.
QStringList storedPart(TdmMedicine &dm, const QString &table, const char *column)
{
    // The steps that extend a trigger read its stored part with this, append their own lines and
    // declare the result as the new part, so what was there before is kept.
    return TextLines(dm.GetMetaData(table, QLatin1String(column)));
}

// Every master row gets a detail row per row of the other table when the
// pair is missing: the detail rows the rights steps add for each user.
int addMissingPairs(TdmMedicine &dm, const QString &detail, const QString &masterKey, const QString &master,
                    const QString &otherKey, const QString &other)
{
    // Relies on naming: the key of the detail table is its own name with "_ID", and its two
    // reference columns are called like the keys of the tables they refer to. MEDRUBR thus needs
    // MEDRUBR_ID, MEDECINS_ID and RUBRICS_ID. The metadata have to be loaded by the caller. With 3
    // users, 4 rubrics and 5 pairs present, 12 - 5 = 7 rows are added and returned.
    TDBAccess *access = dm.StepAccess();
    std::unique_ptr<TDBCache> pairs = LoadAll(dm, detail, QStringLiteral("*"));
    // The index has the master key first, the same order as the values in FindKey below; swapping
    // one without the other would look up the wrong pairs.
    pairs->SetIndexFieldNames(masterKey + u';' + otherKey);
    std::unique_ptr<TDBCache> masters = LoadAll(dm, master, masterKey);
    std::unique_ptr<TDBCache> others = LoadAll(dm, other, otherKey);
    int added = 0;
    for (masters->First(); !masters->Eof(); masters->Next()) {
        const int m = masters->FieldByName(masterKey)->AsInteger();
        // The inner table is walked from its start for each master row, so the number of lookups
        // is the product of the two row counts.
        for (others->First(); !others->Eof(); others->Next()) {
            const int o = others->FieldByName(otherKey)->AsInteger();
            // Existing pairs keep whatever other columns they hold; rows are only added, and a
            // repeated run finds nothing more to add.
            if (pairs->FindKey({m, o}))
                continue;
            pairs->Append();
            pairs->FieldByName(detail + QStringLiteral("_ID"))->SetValue(access->GetID(detail));
            pairs->FieldByName(masterKey)->SetValue(m);
            pairs->FieldByName(otherKey)->SetValue(o);
            pairs->Post();
            ++added;
        }
    }
    return added;
}

// The HL7 block of the schedule's delete body: the external code is the
// patient's id as text ("0" without a patient).
QStringList planningDeleteBlock(bool rowCount)
{
    // 65011 calls this with true and 65050 with false, so the two steps declare the same block and
    // differ only in whether it is held back when the statement touched no rows. No Columns are
    // set, as a column test concerns insert and update bodies.
    steps_62001_cpp::THl7Block b;
    b.Table = QStringLiteral("PLANNING");
    b.Body = steps_62001_cpp::THl7Body::Delete;
    b.RowCount = rowCount;
    b.RecordTypes = QStringLiteral("B");
    b.ExternalCode = QStringLiteral("CAST(ISNULL(h.PATIENTS_ID, 0) AS VARCHAR(15))");
    return steps_62001_cpp::Hl7EventBlock(b);
}

// Used by the fields of PATDIREC that record who created or changed a direction and when: they can
// be seen but not edited.
const QStringList SystemReadOnly = {"System=T", "CanModify=F", "IsVisible=T"};
// Keys and values pair by position, so 0 is "not rendered" and 1 "rendered". 65038 and 65039 share
// the list, which keeps their two declarations of DONE alike.
const QStringList DoneLookup = {"LookupKeys=0,1", "LookupValues=\"Не оказана\",\"Оказана\""};

// ------------------------------------------------------------ CMP_VIEW

void DeclareRequestCreateCPM(TDBRequest &request)
{
    // Describes the columns of the view to the request: six from CPMAIN and the computed N. The
    // names and their order correspond to the select lists in CmpViewLines, so a column changed in
    // one place has to be changed in the other.
    request.ViewName = QStringLiteral("CMP_VIEW");
    request.ViewTitle = QStringLiteral("CMP_VIEW");
    TFromItem *from = request.From().Add();
    from->SetTableName(QStringLiteral("CPMAIN"));
    from->SetUpdates(true);
    for (const char *column :
         {"CPMain_ID", "MEDECINS_ID", "PATIENTS_ID", "DATE_CONSULTATION", "CodeActe1", "Montant1"}) {
        TSelectItem *s = request.Select().Add();
        s->SetText(QLatin1String(column));
        s->SetOrigin(QStringLiteral("CPMAIN"));
        s->SetAlias(QLatin1String(column));
    }
    // N is a constant and not a column of CPMAIN, so it is marked as an expression and given its
    // title and type explicitly.
    TSelectItem *n = request.Select().Add();
    n->SetText(QStringLiteral("(1)"));
    n->SetAlias(QStringLiteral("N"));
    n->IsExpr = true;
    n->Title = QStringLiteral("N");
    n->DataType = dtInteger;
}

// Turns the four act columns of a CPMAIN row into four rows, with N telling which pair a row came
// from. For n = 3 the select reads CodeActe3 as CodeActe1, Montant3 as Montant1 and 3 as N; arg
// replaces each "%1" in the text with the same number. A pair that is empty still gives its row.
QStringList CmpViewLines()
{
    QStringList l = {QStringLiteral("ALTER VIEW CMP_VIEW as (")};
    for (int n = 1; n <= 4; ++n) {
        // UNION stands between the selects, so there is none before the first. UNION drops equal
        // rows, but N differs from branch to branch, so a row of one act never merges with that of
        // another even when code and amount are the same.
        if (n > 1)
            l << QStringLiteral("UNION");
        l << QStringLiteral("SELECT CPMAIN.CPMain_ID,CPMAIN.MEDECINS_ID,CPMAIN.PATIENTS_ID,CPMAIN.DATE_CONSULTATION,"
                            "CPMAIN.CodeActe%1 CodeActe1, CPMAIN.Montant%1 Montant1,(%1) N FROM CPMAIN CPMAIN")
                 .arg(n);
    }
    l << QStringLiteral(")");
    return l;
}

// Asked by 65016 and again by dbv65016AfterExecute, so that making the view and redefining it
// depend on the same condition.
bool latinInstallation(TdmMedicine &dm) { return dm.LangCodeIn({QStringLiteral("FRA"), QStringLiteral("ESP")}); }

// ------------------------------------------------------------ the steps

void SetVersion65001(TdmMedicine &) {}

// An entry of the schedule takes its additional rows with it when it is deleted. Nothing here
// makes PLANNING_ID unique, and the index that 65010 adds is a plain one, so more than one row may
// refer to the same entry.
void SetVersion65002(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("PLANNING_USER_EXT", "Расписание - дополнительная информация")
        .AddField("PLANNING_USER_EXT_ID", st::Autoinc, "R")
        .Pk("PLANNING_USER_EXT_ID")
        .AddField("PLANNING_ID", st::Integer, "R")
        .Link("PLANNING_ID", "PLANNING", daCascade, "", "Запись в расписании");
}

// The schedule is required while the user is optional, so a row can exist without a user. Both
// links cascade, which removes the limits together with the schedule or the user they name.
void SetVersion65003(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("MED_PLSUBJ_LIMITED", "Расписания с ограниченными правами")
        .AddField("MED_PLSUBJ_LIMITED_ID", st::Autoinc, "R")
        .Pk("MED_PLSUBJ_LIMITED_ID")
        .AddField("PL_SUBJ_ID", st::Integer, "R")
        .Link("PL_SUBJ_ID", "PL_SUBJ", daCascade, "", "Расписание")
        .AddField("MEDECINS_ID", st::Integer)
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Врач");
}

// 62037 declared this link as restrict. 65005 is about to give each user rows in MEDRUBR, and
// under the old rule those rows would block the deletion of the user; now they go with him. The
// link to the rubrics is not changed here.
void SetVersion65004(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MEDRUBR", "Права пользователей на группы документов")
        .AlterLink("MEDECINS_ID", "MEDECINS", daCascade, "", "Пользователь");
}

// Every user, archived ones included, gets every rubric he has not got.
void SetVersion65005(TdmMedicine &dm)
{
    // The helper opens its tables without loading the metadata itself, so this call has to come
    // first.
    dm.StepAccess()->LoadMetadata();
    const int added = addMissingPairs(dm, QStringLiteral("MEDRUBR"), QStringLiteral("MEDECINS_ID"),
                                      QStringLiteral("MEDECINS"), QStringLiteral("RUBRICS_ID"),
                                      QStringLiteral("RUBRICS"));
    if (dm.Log)
        dm.Log(QStringLiteral("MEDRUBR: %1 rows added (every user gets every rubric)").arg(added));
}

// GRID_PLANNING_ID is named differently from the key it refers to, so its link gives PLANNING_ID
// as the last argument. All three links cascade: a prepared report row does not outlive its
// schedule, user or schedule entry.
void SetVersion65006(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("PL_GRID_REPORT", "Таблица для построения отчета по сетке расписания")
        .AddField("PL_GRID_REPORT_ID", st::Autoinc, "R")
        .Pk("PL_GRID_REPORT_ID")
        .AddField("PL_SUBJ_ID", st::Integer, "R")
        .Link("PL_SUBJ_ID", "PL_SUBJ", daCascade, "", "Расписание")
        .AddField("MEDECINS_ID", st::Integer)
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Врач")
        .AddField("GRID_DATE_TIME", st::DateTime)
        .AddField("GRID_TEXT", st::String(255))
        .AddField("GRID_PLANNING_ID", st::Integer)
        .Link("GRID_PLANNING_ID", "PLANNING", daCascade, "", "Запись в расписании", "PLANNING_ID")
        .AddField("GRID_DUREE_TEXT", st::String(32))
        .AddField("GRID_HEURE_TEXT", st::String(5));
}

void SetVersion65007(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AddField("NEED_EDIT", st::Logical, "",
                                                     "Открывать на редактирование при создании");
}

void SetVersion65008(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_SERVPRICE").Idx("idxDATE_FROM", "DATE_FROM");
}

// The index that 62055 put on the services (it belongs to the programme
// services, 65012).
void SetVersion65009(TdmMedicine &dm) { TTableBuilder(dm).AlterTable("FM_SERV").DropIdx("idxFM_SERV_ID"); }

// A link does not create an index on its own column in SQL Server. This one serves the search for
// the rows of a schedule entry, which the cascade of 65002 also makes when an entry is deleted.
void SetVersion65010(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PLANNING_USER_EXT").Idx("idxPLANNING_ID", "PLANNING_ID");
}

// Declares the delete body with the row count test; 65050 later declares it again without that
// test.
void SetVersion65011(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PLANNING").TriggerLines(tpDeleteBody, planningDeleteBlock(true));
}

void SetVersion65012(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_PROG_SERV").Idx("idxFM_SERV_ID", "FM_SERV_ID");
}

// Of the rates of one type, currency and date only the one with the
// smallest key stays; then they are unique.
void SetVersion65013(TdmMedicine &dm)
{
    // The deletion has to come before the unique index, which could not be built over duplicates.
    // If the keys 4, 7 and 9 share type, currency and date, then 7 and 9 each find a smaller key
    // and go, while 4 finds none and stays.
    dm.ExecTableSQLInTransaction(
        QStringLiteral("fm_devise_cours"),
        QStringLiteral("delete from fm_devise_cours where exists (select * from fm_devise_cours c where "
                       "c.fm_cours_type_id = fm_devise_cours.fm_cours_type_id and c.fm_devise_id = "
                       "fm_devise_cours.fm_devise_id and c.cours_date = fm_devise_cours.cours_date and "
                       "c.fm_devise_cours_id < fm_devise_cours.fm_devise_cours_id)"));
    TTableBuilder(dm).AlterTable("FM_DEVISE_COURS").Idx("idxCOURS_TYPE_DEVISE_COURS_DATE",
                                                         "FM_COURS_TYPE_ID,FM_DEVISE_ID,COURS_DATE", "U");
}

// (The "c" of the second word is a Latin letter, as stored.)
void SetVersion65014(TdmMedicine &dm)
{
    // Five digits in all with two after the point, so the largest value is 999.99.
    TTableBuilder(dm).AlterTable("FM_DISCOUNT").AlterField("PERC", st::Numeric(5, 2), "",
                                                           "Процент cкидки / надбавки");
}

void SetVersion65015(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("CALLS").AddField("CALL_UID", st::String(64), "", "UID").Idx("idxCALL_UID",
                                                                                             "CALL_UID");
}

// French and Spanish installations that have the act table: the act view,
// made by a version of its own that no module records.
void SetVersion65016(TdmMedicine &dm)
{
    // Other installations pass this step with nothing done. Where the version does run, its
    // after-execute handler replaces the view's definition with the text from CmpViewLines.
    if (latinInstallation(dm))
        RunActViewVersion(dm, dm.RequestCreateCPM, 65016, &TdmMedicine::dbv65016AfterExecute);
}

void SetVersion65017(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AddField("COMMENT_SERV", st::Logical, "",
                                                     "Не добавлять услуги в примечание");
}

// With cascade, deleting a schedule takes its days along, and they need not be removed beforehand.
void SetVersion65018(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_DAY").AlterLink("PL_SUBJ_ID", "PL_SUBJ", daCascade, "", "Расписание");
}

void SetVersion65019(TdmMedicine &dm)
{
    // The laboratory comment is closed to modification only, while the date and user columns take
    // the full SystemReadOnly list. Deleting the user who made the last change empties
    // MEDECINS_MODIFY_ID and keeps the direction. The link names MEDECINS_ID because the column
    // here is called otherwise.
    TTableBuilder(dm)
        .AlterTable("PATDIREC")
        .AddField("LAB_DESCRIPTION", st::Memo, "", "Комментарий лаборанта", {"CanModify=F"})
        .AddField("CREATE_DATE_TIME", st::DateTime, "", "Дата создания направления", SystemReadOnly)
        .AddField("MODIFY_DATE_TIME", st::DateTime, "", "Дата последнего изменения направления", SystemReadOnly)
        .AddField("MEDECINS_MODIFY_ID", st::Integer, "", "Пользователь, последний изменивший направление",
                  SystemReadOnly)
        .Link("MEDECINS_MODIFY_ID", "MEDECINS", daSetNull, "", "Пользователь, последний изменивший запись",
              "MEDECINS_ID");
}

// The creator column exists already and is altered to carry the same properties as the
// modification columns that 65019 added.
void SetVersion65020(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PATDIREC").AlterField("MEDECINS_CREATOR_ID", st::Integer, "",
                                                        "Врач, создавший направление", SystemReadOnly);
}

void SetVersion65021(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_EXAM")
        .AddField("AUTO_BIO_CODE", st::Logical, "", "Автоматический забор биоматериала")
        .AddField("WARN_ACTIVE_DIR_EXISTS", st::Logical, "", "Предупреждать при создании дубликата направления")
        .AddField("WARN_DIR_WITHOUT_SERV", st::Logical, "", "Предупреждать при создании направления без услуг")
        .AddField("WARN_DIR_PAT_PAYED", st::Logical, "", "Предупреждать при создании направления за наличный расчет");
}

// The letters are those that 65022 declares for the queue: P is a patient in REC_TYPE and U a
// change in ACTION_TYPE.
QStringList PatientSigemsUpdateBlock()
{
    // Without the level test, the kernel's update of the audit columns would
    // queue every patient a second time, even one whose SIGEMS number alone
    // changed.
    TStringList block;
    // Update(SIGEMS_IPP) is true when the statement assigns that column, whether or not the value
    // differs. TRIGGER_NESTLEVEL with the trigger's id counts its runs on the call stack: 1 for
    // the user's statement, 2 when an update made inside the trigger fires it again. An IF governs
    // just the statement or block after it, so the queueing block has to follow this line
    // directly.
    block.Add(QStringLiteral("if not Update(SIGEMS_IPP) and TRIGGER_NESTLEVEL(OBJECT_ID('tU_PATIENTS')) = 1"));
    AddSigemsTriggerBlock(block, QStringLiteral("inserted"), QStringLiteral("N_OMON"), QStringLiteral("PATIENTS"),
                          u'P', u'U');
    return block.ToStringList();
}

// The SIGEMS queue, and the patients' update body queues the changed
// patients into it, once each (unless their SIGEMS number changed).
void SetVersion65022(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The queue is declared ahead of the change to PATIENTS, whose new update body writes into it.
    b.CreateTable("SIGEMS_EVENTS", "Журнал SIGEMS событий")
        .AddField("SIGEMS_EVENTS_ID", st::Autoinc, "R")
        .Pk("SIGEMS_EVENTS_ID")
        .AddField("REC_ID", st::Integer, "R")
        .AddField("REC_TYPE", st::String(1), "R", "Тип записи",
                  {"LookupKeys=P,D,B,K", "LookupValues=\"Пациент\",\"Диагноз\",\"Акт бухгалтерии\",\"Койкофонд\""})
        .AddField("ACTION_TYPE", st::String(1), "R", "Тип события",
                  {"LookupKeys=C,U,D", "LookupValues=\"Создание\",\"Изменение\",\"Удаление\""})
        .AddField("EXT_CODE", st::String(100), "", "Внешний код записи")
        .AddField("CREATION_DATE", st::DateTime, "", "Дата создания");
    const QString patients = QStringLiteral("PATIENTS");
    // The insert and delete bodies are read and handed back unchanged further down, so that they
    // survive the new declaration of the table; only the update body grows.
    const QStringList insertBody = storedPart(dm, patients, "INSERT_BODY");
    TStringList update;
    // The block is appended to whatever is stored at this moment. Nothing checks whether it is
    // there already, so the step counts on running once for a database.
    update.SetText(dm.GetMetaData(patients, QStringLiteral("UPDATE_BODY")));
    const QStringList deleteBody = storedPart(dm, patients, "DELETE_BODY");
    b.AlterTable(patients)
        .AddField("SIGEMS_IPP", st::Integer, "", "Sigems IPP")
        .TriggerLines(tpInsertBody, insertBody)
        .TriggerLines(tpUpdateBody, update.ToStringList() + PatientSigemsUpdateBlock())
        .TriggerLines(tpDeleteBody, deleteBody);
}

void SetVersion65023(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AddField("RESULT_TABLENAME", st::String(80), "",
                                                     "Таблица для ввода результатов");
}

// COMMENT_SERV came with 65017 and gives way to the flags here. Its values are not carried over
// into COMMENT_FLAGS.
void SetVersion65024(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_EXAM")
        .AddField("COMMENT_FLAGS", st::String(10), "", "Флаги формирования примечания")
        .DropField("COMMENT_SERV");
}

void SetVersion65025(TdmMedicine &dm)
{
    // The order follows the links: the groups first, then the books that refer to them, then the
    // users' rows that refer to the books. A book may still be without a group here; 65031 makes
    // the group required.
    TTableBuilder b(dm);
    b.CreateTable("EXT_GUID_GROUPS", "Внешние справочники")
        .AddField("EXT_GUID_GROUPS_ID", st::Autoinc, "R")
        .Pk("EXT_GUID_GROUPS_ID")
        .AddField("NAME", st::String(100), "R", "Название группы");
    b.CreateTable("EXT_GUIDS", "Внешние справочники")
        .AddField("EXT_GUIDS_ID", st::Autoinc, "R")
        .Pk("EXT_GUIDS_ID")
        .AddField("TABLE_NAME", st::String(30), "R", "Физическое имя таблицы")
        .AddField("DISPLAY_FIELDS", st::String(255), "", "Поля для отображения")
        .AddField("SORT_ORDER", st::Integer, "", "Порядок сортировки")
        .AddField("EXT_GUID_GROUPS_ID", st::Integer)
        .Link("EXT_GUID_GROUPS_ID", "EXT_GUID_GROUPS", daSetNull, "", "Группа")
        .AddField("FIELD_COUNTERS", st::Memo, "", "Счетчики для полей справочника")
        .AddField("REQUEST", st::String(100), "", "Подключаемый запрос");
    b.CreateTable("MED_EXTGUIDS", "Внешние справочники врача")
        .AddField("MED_EXTGUIDS_ID", st::Autoinc, "R")
        .Pk("MED_EXTGUIDS_ID")
        .AddField("EXT_GUIDS_ID", st::Integer, "R")
        .Link("EXT_GUIDS_ID", "EXT_GUIDS", daCascade, "", "Внешние справочники")
        .AddField("MEDECINS_ID", st::Integer)
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Врач");
}

void SetVersion65026(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AddField("AUTO_CREATE_BILL", st::Logical, "",
                                                     "Автоматическое создание талона при ответе на направление");
}

void SetVersion65027(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AddField("DENY_ADD_SERV", st::Logical, "",
                                                     "Запрет добавления услуг в направление");
}

// The bill's event: that of its consultation, else of its direction's.
void SetVersion65028(TdmMedicine &dm)
{
    // The new lines go after the stored ones, so the existing body stays and runs first. As in
    // 65022, the step does not look for its own lines in the stored text.
    QStringList body = storedPart(dm, QStringLiteral("FM_BILL"), "UPDATE_BODY");
    body << ResourceText(QStringLiteral("db_bill_65028_update_body")).split(u'\n');
    // A text that ends with a line feed splits into one empty element too many: "a\nb\n" gives
    // "a", "b" and "". Just that one is removed, and empty lines inside the body stay.
    if (!body.isEmpty() && body.last().isEmpty())
        body.removeLast();
    TTableBuilder(dm).AlterTable("FM_BILL").TriggerLines(tpUpdateBody, body);
}

void SetVersion65029(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RM_SCHEMES").AddField("RM_MIRROR_SCHEMES_ID", st::Integer);
}

void SetVersion65030(TdmMedicine &dm)
{
    // Deleting the consignee or the contract empties the reference and keeps the stock document.
    // The consignee's column is not called like the key of FM_ORG, so its link names FM_ORG_ID.
    TTableBuilder b(dm);
    b.AlterTable("FM_CONTR").AddField("CONTRACTNUMBER", st::String(20), "", "Номер договора");
    b.AlterTable("DM_DOC")
        .AddField("FM_CONSIGNEEORG_ID", st::Integer, "", "Организация грузополучатель")
        .Link("FM_CONSIGNEEORG_ID", "FM_ORG", daSetNull, "", "Организация грузополучатель", "FM_ORG_ID")
        .AddField("FM_CONTR_ID", st::Integer, "", "Договор")
        .Link("FM_CONTR_ID", "FM_CONTR", daSetNull, "", "Договор")
        .AddField("DESCRIPTION", st::Memo, "", "Описание");
}

void SetVersion65031(TdmMedicine &dm)
{
    // The group becomes required before 65032 fills the registry, and that step finds or creates a
    // group for each book it adds. IS_SYSTEM has to exist by then as well, since 65032 writes it
    // for new groups.
    TTableBuilder b(dm);
    b.AlterTable("EXT_GUID_GROUPS", "Группы внешних справочников").AddField("IS_SYSTEM", st::Logical, "",
                                                                             "Системная группа");
    b.AlterTable("EXT_GUIDS", "Внешние справочники").AlterField("EXT_GUID_GROUPS_ID", st::Integer, "R");
}

// The tables that serve as reference books ("GlossTable") go into the
// registry under their group ("GlossGroup", else the system group
// "Общие").
void SetVersion65032(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    std::unique_ptr<TDBCache> groups = LoadAll(dm, QStringLiteral("EXT_GUID_GROUPS"), QStringLiteral("*"));
    // Groups are looked up by name and books by table name, which is what prevents a second row
    // for either.
    groups->SetIndexFieldNames(QStringLiteral("NAME"));
    std::unique_ptr<TDBCache> books = LoadAll(dm, QStringLiteral("EXT_GUIDS"), QStringLiteral("*"));
    books->SetIndexFieldNames(QStringLiteral("TABLE_NAME"));
    int added = 0;
    // The list of tables may be absent, and the loop then does not run at all; the log reports 0
    // books.
    for (int i = 0; access->TablePropsList && i < access->TablePropsList->Count(); ++i) {
        const TTableProps *t = access->TablePropsList->GetItem(i);
        // Passes over the tables built on a base table, the views and the tables that do not
        // declare themselves a reference book. The null test stands first because the other
        // conditions read the entry.
        if (!t || !t->BaseTable.trimmed().isEmpty() || t->IsView ||
            t->GetCustomProp(QStringLiteral("GlossTable")).isEmpty())
            continue;
        QString group = t->GetCustomProp(QStringLiteral("GlossGroup"));
        // The mark is taken before the default name is filled in, since afterwards the two cases
        // could not be told apart.
        const bool system = group.isEmpty();
        if (system)
            group = QStringLiteral("Общие");
        // The first table that names a group creates it and the later ones find it. IS_SYSTEM is
        // written at creation only, so a group that exists already keeps its own mark.
        if (!groups->FindKey({group})) {
            groups->Append();
            groups->FieldByName(QStringLiteral("EXT_GUID_GROUPS_ID"))
                ->SetValue(access->GetID(QStringLiteral("EXT_GUID_GROUPS")));
            groups->FieldByName(QStringLiteral("NAME"))->SetValue(group);
            groups->FieldByName(QStringLiteral("IS_SYSTEM"))->SetValue(system ? 1 : 0);
            groups->Post();
        }
        // Whether the group was found or just posted, the cache stands on its row, so its key can
        // be read in one place for both cases.
        const int groupId = groups->FieldByName(QStringLiteral("EXT_GUID_GROUPS_ID"))->AsInteger();
        // A registered table keeps its row as it is, with its own group and order, so the step can
        // be repeated without adding books twice.
        if (books->FindKey({t->TableName}))
            continue;
        books->Append();
        books->FieldByName(QStringLiteral("EXT_GUIDS_ID"))->SetValue(access->GetID(QStringLiteral("EXT_GUIDS")));
        books->FieldByName(QStringLiteral("TABLE_NAME"))->SetValue(t->TableName);
        books->FieldByName(QStringLiteral("EXT_GUID_GROUPS_ID"))->SetValue(groupId);
        const QString sortOrder = t->GetCustomProp(QStringLiteral("SortOrder"));
        // Without a SortOrder property the column is not set at all. A property that is not a
        // number gives 0, the result of toInt on failure.
        if (!sortOrder.isEmpty())
            books->FieldByName(QStringLiteral("SORT_ORDER"))->SetValue(sortOrder.trimmed().toInt());
        books->Post();
        ++added;
    }
    if (dm.Log)
        dm.Log(QStringLiteral("EXT_GUIDS: %1 reference books added").arg(added));
}

// Every user, archived ones included, gets every reference book.
void SetVersion65033(TdmMedicine &dm)
{
    // The rows are made from the books registered so far, so this has to run after 65032. Books
    // that enter the registry later are not covered by it.
    dm.StepAccess()->LoadMetadata();
    const int added = addMissingPairs(dm, QStringLiteral("MED_EXTGUIDS"), QStringLiteral("MEDECINS_ID"),
                                      QStringLiteral("MEDECINS"), QStringLiteral("EXT_GUIDS_ID"),
                                      QStringLiteral("EXT_GUIDS"));
    if (dm.Log)
        dm.Log(QStringLiteral("MED_EXTGUIDS: %1 rows added (every user gets every reference book)").arg(added));
}

void SetVersion65034(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("EXT_GUIDS", "Внешние справочники").AddField("NAME", st::String(50), "", "Название");
}

// Each reference book is named after its table's label.
void SetVersion65035(TdmMedicine &dm)
{
    // The metadata supply the labels, so they are loaded before the books are walked.
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    std::unique_ptr<TDBCache> books = LoadAll(dm, QStringLiteral("EXT_GUIDS"), QStringLiteral("*"));
    for (books->First(); !books->Eof(); books->Next()) {
        const TTableProps *t = access->TablePropsList
                                   ? access->TablePropsList->FindTable(
                                         books->FieldByName(QStringLiteral("TABLE_NAME"))->AsString())
                                   : nullptr;
        // A book whose table is not in the metadata is left without a change. For the others the
        // label replaces whatever name was there.
        if (!t)
            continue;
        books->Edit();
        books->FieldByName(QStringLiteral("NAME"))->SetValue(t->GetLabel());
        books->Post();
    }
}

void SetVersion65036(TdmMedicine &dm)
{
    // Unlike 65028, which appends its lines to the stored body, this step gives the text of one
    // resource as the body. What should go on working from the earlier text therefore has to be
    // contained in that resource.
    TTableBuilder(dm).AlterTable("FM_BILL").TriggerSql(tpUpdateBody, QStringLiteral("db_bill_65036_update_body"));
}

// A parameter name may occur once within a scheme and again in another one, as the unique index
// takes both columns. The scheme is a plain number without a link, so deleting a scheme does not
// touch its parameters.
void SetVersion65037(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("RM_FILTER_PARAMS", "Параметры фильтров репликации")
        .AddField("RM_FILTER_PARAMS_ID", st::Autoinc, "R")
        .Pk("RM_FILTER_PARAMS_ID")
        .AddField("RM_SCHEMES_ID", st::Integer, "", "Репликационная схема")
        .AddField("PARAM_NAME", st::String(30), "R", "Имя параметра")
        .Idx("idxPARAM_NAME", "RM_SCHEMES_ID,PARAM_NAME", "U")
        .AddField("PARAM_VALUE", st::String(255), "R", "SQL выражение");
}

// The labels separate two meanings: RENDERED is now shown as "paid", and the new DONE says whether
// the service was rendered. Code that asks for the rendered state has to read DONE, in spite of
// the other column's name.
void SetVersion65038(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET", "Оказанные услуги")
        .AlterField("RENDERED", st::Logical, "", "Услуга оплачена")
        .AddField("DONE", st::Integer, "", "Услуга оказана", DoneLookup);
}

// Restates DONE with the same type, label and lookup as 65038, so where that step added the column
// the declaration does not differ.
void SetVersion65039(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILLDET", "Оказанные услуги").AlterField("DONE", st::Integer, "",
                                                                             "Услуга оказана", DoneLookup);
}

// Marks a line whose DONE was set by hand. It has to exist before 65041 declares the bill trigger
// that leaves such lines alone; the label and the lookup follow in 65043.
void SetVersion65040(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILLDET", "Оказанные услуги").AddField("FORCE_DONE", st::Integer);
}

// The bill's lines are rendered when it has a consultation, unless their
// flag was set by hand.
void SetVersion65041(TdmMedicine &dm)
{
    // The whole update body is again given by one resource, so it takes the place of the one from
    // 65036 and has to hold the event handling as well as the rendered flag.
    TTableBuilder(dm).AlterTable("FM_BILL").TriggerSql(tpUpdateBody, QStringLiteral("db_bill_65041_update_body"));
}

void SetVersion65042(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_SERV").AlterField("LABEL", st::String(250), "R", "Название услуги");
}

// Only the description changes: the column that 65040 added without a label gets one, and 0 and 1
// are shown as no and yes.
void SetVersion65043(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILLDET", "Оказанные услуги").AlterField(
        "FORCE_DONE", st::Integer, "", "Установлено вручную", {"LookupKeys=0,1", "LookupValues=\"Нет\",\"Да\""});
}

// A new bill line is rendered when its bill has a consultation.
void SetVersion65044(TdmMedicine &dm)
{
    // Built like the body in 65028: the stored insert body is kept and runs first, and the new
    // lines follow it. 65041 covers the lines of a bill that changes, this step the lines that are
    // added.
    QStringList body = storedPart(dm, QStringLiteral("FM_BILLDET"), "INSERT_BODY");
    body << ResourceText(QStringLiteral("db_billdet_65044_insert_body")).split(u'\n');
    // Removes the one empty element that a final line feed of the resource leaves after the split.
    if (!body.isEmpty() && body.last().isEmpty())
        body.removeLast();
    TTableBuilder(dm).AlterTable("FM_BILLDET").TriggerLines(tpInsertBody, body);
}

// Both columns refer to TEMPLATE, each through a link of its own. Restrict keeps a template from
// being deleted while a report configuration uses it as header or footer.
void SetVersion65045(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("GP_CONFIGURATIONS")
        .AddField("HEADER_TEMPLATE_ID", st::Integer)
        .Link("HEADER_TEMPLATE_ID", "TEMPLATE", daRestrict, "", "Шаблон заголовка отчета")
        .AddField("FOOTER_TEMPLATE_ID", st::Integer)
        .Link("FOOTER_TEMPLATE_ID", "TEMPLATE", daRestrict, "", "Шаблон подвала отчета");
}

// The secret word is a plain column: the clients read and compare it as
// text.
void SetVersion65046(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_RESERVE")
        .AddField("DOC_NUM", st::String(50), "", "Номер документа резервирования")
        .AddField("SECRET_WORD", st::String(20), "", "Секретное слово");
}

void SetVersion65047(TdmMedicine &dm)
{
    // An index name has to be unique within its table only, so idx_DM_SERVPRICE_ID can appear on
    // two tables. The index over three columns begins with the service and so serves searches by
    // service, by service and date, and by all three.
    TTableBuilder b(dm);
    b.AlterTable("DM_SERV_MEDS").Idx("idx_DM_SERVPRICE_ID", "DM_SERVPRICE_ID").Idx("idx_DM_COSTS_ID", "DM_COSTS_ID");
    b.AlterTable("FM_BILLDET")
        .Idx("idx_DM_SERVPRICE_ID", "DM_SERVPRICE_ID")
        .Idx("idx_DM_TRANSFERS_ID", "DM_TRANSFERS_ID");
    b.AlterTable("DM_SERVPRICE")
        .Idx("idx_FM_SERV_ID", "FM_SERV_ID")
        .Idx("idx_DM_SERVPRICE_NORM_ID", "DM_SERVPRICE_NORM_ID")
        .Idx("idx_ServCrMEDECINS", "FM_SERV_ID,CREATION_DATE,MEDECINS_ID", "", "idx_ServCrMEDECINS");
}

void SetVersion65048(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AlterField("CODE_AK", st::String(100), "", "Аналитический код");
}

void SetVersion65049(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PATDIREC").AddField("BIO_TYPE", st::String(50), "", "Вид биоматериала",
                                                      {"CanModify=F"});
}

// Replaces the delete body of 65011 with the same block without the row count test, so the block
// no longer depends on the count that the trigger frame keeps.
void SetVersion65050(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PLANNING").TriggerLines(tpDeleteBody, planningDeleteBlock(false));
}

// Each routine above has to be entered here under its own number, the empty 65001 included. The
// name and the pointer are separate, and nothing compares them, so a copied entry needs both
// changed.
const TStepEntry Entries[] = {
    {"SetVersion65001", &SetVersion65001}, {"SetVersion65002", &SetVersion65002, {62072}},
    {"SetVersion65003", &SetVersion65003, {62071}}, {"SetVersion65004", &SetVersion65004, {62068}},
    {"SetVersion65005", &SetVersion65005, {62069}}, {"SetVersion65006", &SetVersion65006},
    {"SetVersion65007", &SetVersion65007, {62070}}, {"SetVersion65008", &SetVersion65008, {62075}},
    {"SetVersion65009", &SetVersion65009}, {"SetVersion65010", &SetVersion65010, {62073}},
    {"SetVersion65011", &SetVersion65011, {62074}}, {"SetVersion65012", &SetVersion65012},
    {"SetVersion65013", &SetVersion65013}, {"SetVersion65014", &SetVersion65014},
    {"SetVersion65015", &SetVersion65015}, {"SetVersion65016", &SetVersion65016},
    {"SetVersion65017", &SetVersion65017, {62076}}, {"SetVersion65018", &SetVersion65018, {62095}},
    {"SetVersion65019", &SetVersion65019, {62077}}, {"SetVersion65020", &SetVersion65020, {62078}},
    {"SetVersion65021", &SetVersion65021, {62079}}, {"SetVersion65022", &SetVersion65022},
    {"SetVersion65023", &SetVersion65023, {62080}}, {"SetVersion65024", &SetVersion65024, {62081}},
    {"SetVersion65025", &SetVersion65025}, {"SetVersion65026", &SetVersion65026, {62083}},
    {"SetVersion65027", &SetVersion65027}, {"SetVersion65028", &SetVersion65028},
    {"SetVersion65029", &SetVersion65029, {62091}}, {"SetVersion65030", &SetVersion65030},
    {"SetVersion65031", &SetVersion65031}, {"SetVersion65032", &SetVersion65032},
    {"SetVersion65033", &SetVersion65033}, {"SetVersion65034", &SetVersion65034},
    {"SetVersion65035", &SetVersion65035}, {"SetVersion65036", &SetVersion65036},
    {"SetVersion65037", &SetVersion65037, {62092}}, {"SetVersion65038", &SetVersion65038, {62104}},
    {"SetVersion65039", &SetVersion65039, {62104}}, {"SetVersion65040", &SetVersion65040, {62104}},
    {"SetVersion65041", &SetVersion65041}, {"SetVersion65042", &SetVersion65042, {62085}},
    {"SetVersion65043", &SetVersion65043, {62104}}, {"SetVersion65044", &SetVersion65044, {62105}},
    {"SetVersion65045", &SetVersion65045, {62082}}, {"SetVersion65046", &SetVersion65046},
    {"SetVersion65047", &SetVersion65047, {62089}}, {"SetVersion65048", &SetVersion65048, {62088}},
    {"SetVersion65049", &SetVersion65049, {62087}}, {"SetVersion65050", &SetVersion65050, {62090}},
};

} // namespace steps_65001_cpp

// The redefinition of the act view after the version of 65016 made it.
void TdmMedicine::dbv65016AfterExecute(TObject *, bool &)
{
    // The handler tests the installation itself and does not rely on the test in 65016, so the
    // view is left alone elsewhere even if it is called from another place.
    if (!steps_65001_cpp::latinInstallation(*this))
        return;
    // The request still holds the text of its previous statement, which has to be cleared before
    // the new lines are added. ALTER VIEW needs an existing view, which is why this runs after the
    // version that creates it.
    RequestCreateCPM->SQL().Clear();
    for (const QString &line : steps_65001_cpp::CmpViewLines())
        RequestCreateCPM->SQL().Add(line);
    RequestCreateCPM->ExecSQL();
}

// As a const object the table would be local to this source file without extern.
extern const TStepTable Steps65001 = StepTable("steps_65001.cpp", steps_65001_cpp::Entries);
