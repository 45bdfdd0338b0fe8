// The DATABASE steps from 70175 on: the programme of payer parts, the
// co-editing control of templates, drug intake methods, the codes of
// control materials per analyser, the treatment-plan tables (created bare,
// dropped, created in full and linked), the broadcast queries of
// replication schemes with the three procedures that post a patient's
// queries, the duplicate department posts of a user, the bed of a
// movement, the sample carriers of analysers and the standard
// specialities of doctors.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/base/sqltext.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_70175_cpp {

// ------------------------------------------------------------ helpers

// An index on MEDECINS_ID of each table.
void doctorIndexes(TTableBuilder &b, std::initializer_list<const char *> tables)
{
    // One index name serves every table passed in; SQL Server scopes index names to their table,
    // so the repeats do not clash.
    for (const char *table : tables)
        b.AlterTable(QLatin1String(table)).Idx("idxMEDECINS_ID", "MEDECINS_ID");
}

// ------------------------------------------------------------ the steps

// A payer part without a programme takes its service line's, in resumable
// key ranges.
void SetVersion70175(TdmMedicine &dm)
{
    dm.RunBatchedUpdate(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID"),
                        ResourceText(QStringLiteral("db_fm_billdet_pay_70175_programme")));
}

// The lock switch is added to EXAMENS with an empty flag string, unlike the "R" of required
// fields, so rows already there need no value.
void SetVersion70176(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("EXAMENS").AddField("ExamLockEdit", st::Logical, "",
                                                     "Контроль совместного редактирования");
}

void SetVersion70177(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    doctorIndexes(b, {"MED_PLPARAM", "MED_PLSUBJ", "MEDRUBR", "MED_PLSUBJ_LIMITED", "MED_EXTGUIDS"});
}

// Each AlterField restates the column's type, flag and label along with its property line, so a
// later change to one of them has to carry the others too. The two columns differ in the flag ("R"
// for CREATION_DATE, none for ACCEPT_DATE) and in the value of ClosedPeriodDate.
void SetVersion70178(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_DOC")
        .AlterField("CREATION_DATE", st::DateTime, "R", "Дата создания документа",
                    {QStringLiteral("ClosedPeriodDate=0")})
        .AlterField("ACCEPT_DATE", st::DateTime, "", "Дата подтверждения документа",
                    {QStringLiteral("ClosedPeriodDate=1")});
}

void SetVersion70179(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The directory comes first because PATDIREC_DRUGS links to it just below. CODE is required
    // while LABEL may stay empty.
    b.CreateTable("PR_INTAKE_METHODS", "Способы введения")
        .AddField("PR_INTAKE_METHODS_ID", st::Autoinc, "R")
        .Pk("PR_INTAKE_METHODS_ID")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("LABEL", st::String(255), "", "Наименование");
    // The new column is optional, so existing drug rows stay valid without a method. daRestrict
    // refuses the deletion of a method that a drug row still uses.
    b.AlterTable("PATDIREC_DRUGS")
        .AddField("PR_INTAKE_METHODS_ID", st::Integer, "", "Способ введения")
        .Link("PR_INTAKE_METHODS_ID", "PR_INTAKE_METHODS", daRestrict, "", "Способ введения");
}

// ---- codes of control materials per analyser

void SetVersion70180(TdmMedicine &dm)
{
    // Both links cascade: deleting an analyser or a control material takes its code rows along.
    // LAB_DEVS_ID is still optional here; the next step makes it required.
    TTableBuilder(dm)
        .CreateTable("LAB_QC_CMDEV", "Коды контрольных материалов")
        .AddField("LAB_QC_CMDEV_ID", st::Autoinc, "R")
        .AddField("LAB_DEVS_ID", st::Integer, "", "Анализатор/группа методик")
        .AddField("LAB_QC_CM_ID", st::Integer, "", "Контрольный материал")
        .AddField("CODE", st::String(30), "", "Код контрольного материала")
        .Pk("LAB_QC_CMDEV_ID")
        .Link("LAB_DEVS_ID", "LAB_DEVS", daCascade, "", "Анализатор/группа методик")
        .Link("LAB_QC_CM_ID", "LAB_QC_CM", daCascade, "", "Контрольный материал");
}

void SetVersion70181(TdmMedicine &dm)
{
    // The unique index covers all three columns, so an analyser may hold several codes for one
    // material but no triple twice. With (5, 9, "A") stored, (5, 9, "B") is accepted and a second
    // (5, 9, "A") is refused. The rows that 70182 inserts have to obey this as well.
    TTableBuilder(dm)
        .AlterTable("LAB_QC_CMDEV")
        .AlterField("LAB_DEVS_ID", st::Integer, "R", "Анализатор/группа методик")
        .Idx("idxDevsCmCode", "LAB_DEVS_ID,LAB_QC_CM_ID,CODE", "U");
}

// Each analyser reached from a control material through its methods gets
// the material's code when it has no row of that code, each in a
// transaction of its own under a key of the pool (the codes inserted
// before a failure stay).
void SetVersion70182(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // The list is read in full before the first insert, so the loop does not depend on rows it has
    // just written. As the select asks for what is missing, running the step again after a failure
    // takes up the remaining rows.
    const TStepRows missing = OpenRows(dm, ResourceText(QStringLiteral("db_lab_qc_cmdev_70182_missing")));
    for (const QVariantList &row : missing.Values) {
        access->InTransaction([&] {
            // RIns belongs to the data module and also serves the procedure texts of the
            // replication steps. The guard empties its SQL on leaving the lambda, by an exception
            // too, so no later user finds this insert in it.
            TDBRequest *request = dm.RIns;
            const auto clear = OnScopeExit([request] { request->SQL().Clear(); });
            request->SQL().SetText(QStringLiteral("insert LAB_QC_CMDEV (LAB_QC_CMDEV_ID, LAB_DEVS_ID, LAB_QC_CM_ID, "
                                                  "CODE) values (:Id, :DevsId, :CmId, :Code)"));
            // The key is drawn from GetID and written explicitly, although the column is declared
            // Autoinc. A fresh one is taken for each row, inside that row's transaction.
            request->ParamByName(QStringLiteral("Id"))->SetAsInteger(access->GetID(QStringLiteral("LAB_QC_CMDEV")));
            // The values are taken by position: 0 is the analyser, 1 the control material, 2 the
            // code. The select in the resource has to keep its columns in this order, as nothing
            // here checks their names.
            request->ParamByName(QStringLiteral("DevsId"))->SetValue(row[0]);
            request->ParamByName(QStringLiteral("CmId"))->SetValue(row[1]);
            request->ParamByName(QStringLiteral("Code"))->SetValue(row[2]);
            request->ExecSQL();
        });
    }
}

// ---- treatment plans

void SetVersion70183(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Each pair holds a table name and its label. Names are plain ASCII and go through
    // QLatin1String; the labels are Cyrillic and need fromUtf8, or they would be garbled.
    const char *const tables[][2] = {{"CP_PLAN", "Планы лечения"},
                                     {"CP_ITEM", "Мероприятия плана лечения"},
                                     {"CP_SERV", "Услуги мероприятий плана лечения"}};
    for (const auto &t : tables) {
        // The key column is named after its table, so CP_PLAN gets CP_PLAN_ID, which is also its
        // primary key and, at this stage, its sole column.
        const QString key = QLatin1String(t[0]) + QStringLiteral("_ID");
        b.CreateTable(QLatin1String(t[0]), QString::fromUtf8(t[1])).AddField(key, st::Autoinc, "R").Pk(key);
    }
    // LookupLines takes values and quoted labels as two parallel lists, paired by position: 0 goes
    // with "По услугам" and 1 with "По плану лечения". Adding a value means adding a label at the
    // same place.
    b.AlterTable("FM_CLINK").AddField("LIMIT_TYPE", st::Integer, "", "Тип ограничения",
                                      LookupLines("0,1", "\"По услугам\",\"По плану лечения\""));
}

// This step and the next two change nothing, but they stay in Entries so that the run of version
// numbers has no gap.
void SetVersion70184(TdmMedicine &) {}
void SetVersion70185(TdmMedicine &) {}
void SetVersion70186(TdmMedicine &) {}

// The bare tables go, with their metadata, links and trigger parts.
void SetVersion70187(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // PATDIREC loses its CP_ITEM_ID before CP_ITEM itself goes. 70188 brings both back in the
    // opposite order, the table first and then the column with its link.
    b.AlterTable("PATDIREC").DropField("CP_ITEM_ID");
    // Services go before items and items before plans, the reverse of the order of creation, so a
    // table is dropped before the one it depends on. Any rows in them are lost; 70188 creates the
    // tables anew and copies nothing.
    for (const char *table : {"CP_SERV", "CP_ITEM", "CP_PLAN"})
        b.DropTable(QLatin1String(table));
}

// The three tables in full; "dtBoolean 1" as the declaration gives it.
void SetVersion70188(TdmMedicine &dm)
{
    // STANDARTED, ARCHIVE and AUTO_ACTIVATE use this type, whereas FIXED_PRICE in the same table
    // uses st::Logical. The two are kept apart on purpose of the declaration, so do not merge
    // them.
    const TColumnType logical1{dtBoolean, 1};
    TTableBuilder b(dm);
    // CP_PLAN holds templates and patients' plans side by side, told apart by PLAN_TYPE, which is
    // why the patient is optional. STANDARTED_PLAN_ID points back into the same table, and
    // daRestrict keeps a standard from being deleted while a plan refers to it. Deleting a patient
    // or a medical programme cascades to its plans. The last argument of Link names the target
    // column where it differs from the linking one, as with CLINK_ID and FM_CLINK_ID.
    b.CreateTable("CP_PLAN", "Планы лечения")
        .AddField("CP_PLAN_ID", st::Autoinc, "R")
        .Pk("CP_PLAN_ID")
        .AddField("PLAN_TYPE", st::String(1), "R", "Тип плана",
                  LookupLines("T,M,P", "\"Типовой шаблон плана лечения\",\"Типовой план лечения\",\"План лечения "
                                  "пациента\""))
        .AddField("STANDARTED", logical1, "R", "Стандартный")
        .AddField("PLAN_NAME", st::String(100), "", "Название плана лечения")
        .AddField("CLINK_ID", st::Integer, "", "Мед. программа")
        .Idx("idxCLINK_ID", "CLINK_ID")
        .AddField("PATIENTS_ID", st::Integer, "", "Пациент")
        .Idx("idxPATIENTS_ID", "PATIENTS_ID")
        .Idx("idxPATIENTS_CLINK_ID", "PATIENTS_ID,CLINK_ID")
        .AddField("FM_PRICE_TYPE_ID", st::Integer, "R", "Тип цены")
        .AddField("FIXED_PRICE", st::Logical, "R", "Фиксированные цены")
        .AddField("PLAN_COST", st::Money, "", "Стоимость")
        .AddField("FM_DISCOUNT_ID", st::Integer, "", "Скидка на план лечения")
        .AddField("PLAN_STATE", st::String(1), "", "Состояние",
                  LookupLines("P,A,E,C", "\"планируемый\",\"активный\",\"завершенный\",\"отмененный\""))
        .AddField("RESPONSE_MEDECINS_ID", st::Integer, "", "Куратор")
        .Idx("idxPRESPONSE_MEDECINS_ID", "RESPONSE_MEDECINS_ID")
        .AddField("DATE_START", st::Date, "", "Дата начала")
        .AddField("MEDECINS_START_ID", st::Integer, "", "Врач, активировавший план лечения")
        .AddField("DATE_FINISH", st::Date, "", "Дата завершения")
        .AddField("MEDECINS_FINISH_ID", st::Integer, "", "Врач, завершивший план лечения")
        .AddField("DATE_CANCEL", st::Date, "", "Дата отмены")
        .AddField("MEDECINS_CANCEL_ID", st::Integer, "", "Врач, отменивший план лечения")
        .AddField("CANCELED_NOTE", st::Memo, "", "Примечание отмены")
        .AddField("STANDARTED_PLAN_ID", st::Integer, "", "Стандарт лечения")
        .Idx("idxSTANDARTED_PLAN_ID", "STANDARTED_PLAN_ID")
        .AddField("ACTIVATE_MODELS_ID", st::Integer, "", "Тип записи для создания направлений")
        .AddField("MOTCONSU_EVENT_TYPES_ID", st::Integer, "", "Тип события")
        .AddField("MOTCONSU_EV_NAME", st::String(100), "", "Название события для активации")
        .AddField("MOTCONSU_EV_ID", st::Integer, "", "Событие")
        .AddField("ARCHIVE", logical1, "R", "Архивный", {QStringLiteral("ArchiveValues=1")})
        .Link("STANDARTED_PLAN_ID", "CP_PLAN", daRestrict, "", "Стандарт лечения", QStringLiteral("CP_PLAN_ID"))
        .Link("CLINK_ID", "FM_CLINK", daCascade, "", "Мед. программа", QStringLiteral("FM_CLINK_ID"))
        .Link("PATIENTS_ID", "PATIENTS", daCascade, "", "Пациент")
        .Link("FM_PRICE_TYPE_ID", "FM_PRICETYPE", daRestrict, "", "Тип цены", QStringLiteral("FM_PRICETYPE_ID"))
        .Link("FM_DISCOUNT_ID", "FM_DISCOUNT", daRestrict, "", "Скидка на план лечения")
        .Link("RESPONSE_MEDECINS_ID", "MEDECINS", daRestrict, "", "Куратор", QStringLiteral("MEDECINS_ID"))
        .Link("MEDECINS_START_ID", "MEDECINS", daRestrict, "", "Врач, активировавший план лечения",
              QStringLiteral("MEDECINS_ID"))
        .Link("MEDECINS_FINISH_ID", "MEDECINS", daRestrict, "", "Врач, завершивший план лечения",
              QStringLiteral("MEDECINS_ID"))
        .Link("MEDECINS_CANCEL_ID", "MEDECINS", daRestrict, "", "Врач, отменивший план лечения",
              QStringLiteral("MEDECINS_ID"))
        .Link("ACTIVATE_MODELS_ID", "MODELS", daRestrict, "", "Тип записи для создания направлений",
              QStringLiteral("Models_ID"))
        .Link("MOTCONSU_EV_ID", "MOTCONSU", daRestrict, "", "Событие", QStringLiteral("MOTCONSU_ID"))
        .Link("MOTCONSU_EVENT_TYPES_ID", "MOTCONSU_EVENT_TYPES", daRestrict, "", "Тип события для активации");
    // Items form a tree through PARENT_ID: a section (ITEM_TYPE 1) can hold referral items
    // (ITEM_TYPE 0), and deleting a section cascades to what is under it. ACTIVATE_AFTER_TYPE
    // picks the starting event and ACTIVATE_AFTER_DAYS the distance from it, so 0 with 10 reads as
    // ten days after the start of the plan. ITEM_STATE uses the same letters as PLAN_STATE under
    // other labels. The link to the plan restricts deletion until 70199 changes it.
    b.CreateTable("CP_ITEM", "Мероприятия плана лечения")
        .AddField("CP_ITEM_ID", st::Autoinc, "R")
        .Pk("CP_ITEM_ID")
        .AddField("CP_PLAN_ID", st::Integer, "R", "План лечения")
        .Idx("idxCP_PLAN_ID", "CP_PLAN_ID")
        .AddField("PARENT_ID", st::Integer, "", "Раздел плана лечения")
        .Idx("idxPARENT_ID", "PARENT_ID")
        .AddField("ITEM_TYPE", st::Integer, "R", "Тип элемента", LookupLines("0,1", "\"Тип направления\",\"Раздел\""))
        .AddField("ITEM_NAME", st::String(100), "", "Мероприятие")
        .AddField("PL_EXAM_ID", st::Integer, "", "Тип направления")
        .AddField("PL_EXAM_PROF_ID", st::Integer, "", "Профиль направления")
        .AddField("ORDER_NUM", st::Integer, "R", "№")
        .AddField("ITEM_STATE", st::String(1), "", "Состояние",
                  LookupLines("P,A,E,C", "\"Запланировано\",\"Активно\",\"Выполнено\",\"Отменено\""))
        .AddField("ITEM_COST", st::Money, "", "Стоимость")
        .AddField("DATE_START", st::Date, "", "Дата начала")
        .AddField("MEDECINS_START_ID", st::Integer, "", "Активировавший врач")
        .AddField("DATE_CANCEL", st::Date, "", "Дата отмены")
        .AddField("MEDECINS_CANCEL_ID", st::Integer, "", "Отменивший врач")
        .AddField("CANCELED_NOTE", st::Memo, "", "Примечание отмены")
        .AddField("STANDARTED_CP_ITEM_ID", st::Integer, "", "Мероприятие стандарта лечения")
        .AddField("AUTO_ACTIVATE", logical1, "R", "Активировать автоматически")
        .AddField("ACTIVATE_EXPR", st::Memo, "", "Формула контроля")
        .AddField("ACTIVATE_AFTER_TYPE", st::Integer, "", "Активировать после",
                  LookupLines("0,1,2,3", "\"Начало плана лечения\",\"Начало текущего раздела\",\"Начало предыдущего "
                                    "мероприятия\",\"Дата рождения пациента\""))
        .AddField("ACTIVATE_AFTER_DAYS", st::Integer, "", "Через сколько дней")
        .AddField("DESCR", st::Memo, "", "Примечание")
        .Link("CP_PLAN_ID", "CP_PLAN", daRestrict, "", "План лечения")
        .Link("PARENT_ID", "CP_ITEM", daCascade, "", "Раздел плана лечения", QStringLiteral("CP_ITEM_ID"))
        .Link("PL_EXAM_ID", "PL_EXAM", daRestrict, "", "Тип направления")
        .Link("MEDECINS_START_ID", "MEDECINS", daRestrict, "", "Активировавший врач", QStringLiteral("MEDECINS_ID"))
        .Link("MEDECINS_CANCEL_ID", "MEDECINS", daRestrict, "", "Отменивший врач", QStringLiteral("MEDECINS_ID"))
        .Link("STANDARTED_CP_ITEM_ID", "CP_ITEM", daRestrict, "", "Мероприятие стандарта лечения",
              QStringLiteral("CP_ITEM_ID"))
        .Link("PL_EXAM_PROF_ID", "PL_EXAM_PROF", daRestrict, "", "Профиль направления");
    // A service row can name an item, a plan or both, as neither column is required. CP_ITEM_ID
    // gets an index but no link here; 70199 adds the link. CNT has ten digits, six of them after
    // the point, so the largest quantity is 9999.999999.
    b.CreateTable("CP_SERV", "Услуги мероприятий плана лечения")
        .AddField("CP_SERV_ID", st::Autoinc, "R")
        .Pk("CP_SERV_ID")
        .AddField("CP_ITEM_ID", st::Integer, "", "Мероприятие плана лечения")
        .Idx("idxCP_ITEM_ID", "CP_ITEM_ID")
        .AddField("CP_PLAN_ID", st::Integer, "", "План лечения")
        .Idx("idxCP_PLAN_ID", "CP_PLAN_ID")
        .AddField("SERV_ID", st::Integer, "", "Услуга")
        .AddField("PRICE", st::Money, "", "Цена")
        .AddField("DISCOUNT", st::Money, "", "Скидка")
        .AddField("CNT", st::Numeric(10, 6), "", "Количество")
        .Link("CP_PLAN_ID", "CP_PLAN", daCascade, "", "План лечения")
        .Link("SERV_ID", "FM_SERV", daRestrict, "", "Услуга", QStringLiteral("FM_SERV_ID"));
    // The definition matches the one from 70183 except for a space after the comma between the two
    // labels.
    b.AlterTable("FM_CLINK").AlterField("LIMIT_TYPE", st::Integer, "", "Тип ограничения",
                                        LookupLines("0,1", "\"По услугам\", \"По плану лечения\""));
    // This has to follow the creation of CP_ITEM, which the link needs. A plan item cannot be
    // deleted while a referral points to it.
    b.AlterTable("PATDIREC")
        .AddField("CP_ITEM_ID", st::Integer, "", "Мероприятие плана лечения")
        .Link("CP_ITEM_ID", "CP_ITEM", daRestrict, "", "Мероприятие плана лечения");
}

// ---- replication

void SetVersion70189(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RM_SCHEMES").AddField("USE_BROADCAST_QUERY", st::Logical, "",
                                                        "Поддержка групповых запросов");
}

// The procedures that post a patient's queries to the other databases of
// the broadcasting schemes: each text through RIns, then their grants in
// one batch (the clients post queries with their own logins).  The
// conditions are text the replication peers compile later; a null name
// part or birth date is written as "<column> IS NULL".
void alterReplicationProcedures(TdmMedicine &dm, const QList<std::pair<const char *, const char *>> &procedures)
{
    // The grants are gathered and run after the loop because a grant fails on a procedure that
    // does not exist yet. For the first pair of 70190 the line reads "grant all on
    // spSendPatientEMKQuery to public ".
    QStringList grants;
    // The resource supplies the procedure's text, while the name is used for the grant alone. The
    // two must agree, or the grant goes to another procedure than the one just written.
    for (const auto &[name, resource] : procedures) {
        RunThroughRIns(dm, ResourceProcedureText(resource));
        grants << QStringLiteral("grant all on %1 to public ").arg(QLatin1String(name));
    }
    RunThroughRIns(dm, grants);
}

// The values in the conditions as literals in double quotes.
void SetVersion70190(TdmMedicine &dm)
{
    alterReplicationProcedures(dm, {{"spSendPatientEMKQuery", "db_spsendpatientemkquery_70190"},
                                    {"spPatientOutgoingQueryGen", "db_sppatientoutgoingquerygen_70190"},
                                    {"spSendPatientQuery", "db_spsendpatientquery_70190"}});
}

// Every group of department posts of one user, department and speciality
// (a null speciality counting as one) keeps only its row of the lowest
// key, so that the unique index below holds.
void SetVersion70191(TdmMedicine &dm)
{
    // GROUP BY puts nulls together, so posts without a speciality fall into one group per user and
    // department. HAVING leaves just the groups with duplicates. The count has no column name and
    // is not read later.
    const TStepRows groups = OpenRows(dm, QStringLiteral("select MEDECINS_ID, FM_DEP_ID, SPECIALISATION_ID, "
                                                         "min(MEDDEP_ID) MEDDEP_ID, count(*) from MEDDEP group by "
                                                         "MEDECINS_ID, FM_DEP_ID, SPECIALISATION_ID having count(*) > "
                                                         "1"));
    // In SQL "= null" matches no row, so a null key part has to become "is null", or duplicates
    // without a speciality would survive. Other values are written as plain integers.
    const auto match = [](const char *column, const QVariant &value) {
        return value.isNull() ? QStringLiteral("%1 is null").arg(QLatin1String(column))
                              : QStringLiteral("%1 = %2").arg(QLatin1String(column), QString::number(value.toInt()));
    };
    // For user 12, department 3, no speciality and lowest key 40 the condition becomes
    // "MEDECINS_ID = 12 and FM_DEP_ID = 3 and SPECIALISATION_ID is null and meddep_id <> 40".
    // Without its last part the row to be kept would go as well.
    for (int i = 0; i < groups.Count(); ++i)
        dm.ExecTableSQL(QStringLiteral("MEDDEP"),
                        QStringLiteral("delete from meddep where %1 and %2 and %3 and meddep_id <> %4")
                            .arg(match("MEDECINS_ID", groups.Value(i, QStringLiteral("MEDECINS_ID"))),
                                 match("FM_DEP_ID", groups.Value(i, QStringLiteral("FM_DEP_ID"))),
                                 match("SPECIALISATION_ID", groups.Value(i, QStringLiteral("SPECIALISATION_ID"))),
                                 QString::number(groups.Value(i, QStringLiteral("MEDDEP_ID")).toInt())));
    TTableBuilder b(dm);
    // The index cannot be built while duplicates remain, so it follows the deletes. SQL Server
    // counts nulls as equal in a unique index, hence the merging of groups with a null speciality
    // above.
    b.AlterTable("MEDDEP").Idx("idxMEDDEPSPEC", "MEDECINS_ID,FM_DEP_ID,SPECIALISATION_ID", "U");
    // No field or index is chained here; the call passes the table's label alone.
    b.AlterTable("SPECIALISATION", "Специальности врача");
}

// The same text as 70190's.
void SetVersion70192(TdmMedicine &dm)
{
    // This step shares its resource with 70190, as 70193 does for spSendPatientQuery. Editing
    // either text therefore changes what both steps write. The other two procedures are left as
    // they are.
    alterReplicationProcedures(dm, {{"spSendPatientEMKQuery", "db_spsendpatientemkquery_70190"}});
}

// The values in the conditions as literals in single quotes; the incoming
// query's condition is the same text as before.
void SetVersion70193(TdmMedicine &dm)
{
    // All three procedures are written again, though the third from the resource of 70190, so that
    // the set and its grants are renewed together.
    alterReplicationProcedures(dm, {{"spSendPatientEMKQuery", "db_spsendpatientemkquery_70193"},
                                    {"spPatientOutgoingQueryGen", "db_sppatientoutgoingquerygen_70193"},
                                    {"spSendPatientQuery", "db_spsendpatientquery_70190"}});
}

// ---- movements, analysers, indexes

void SetVersion70194(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The flags are built into the step's shared StepCustom object, which has to happen before
    // SharedCustom hands that object to the builder below.
    BuildFieldCustomFlags(*dm.StepCustom, 25, 7);
    // HO_BED_ID stands between SharedCustom and EndSharedCustom so that the shared settings apply
    // to this field; the link follows after they are closed. With daSetNull, deleting a bed
    // empties the column and the movement itself stays.
    b.AlterTable("DATA_TRANSFERS")
        .SharedCustom(*dm.StepCustom)
        .AddField("HO_BED_ID", st::Integer, "", "Койка")
        .EndSharedCustom()
        .Link("HO_BED_ID", "HO_BED", daSetNull, "", "Койка", QStringLiteral("HO_BED_ID"));
}

// The carrier type is stored as D for a drum or T for a rack. All three fields are optional, so
// analysers already set up remain valid without carrier data. CAR_NUMS is free text, and no format
// is enforced here.
void SetVersion70195(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("LAB_DEVS")
        .AddField("CAR_TYPE", st::String(1), "", "Тип носителя", LookupLines("D,T", "\"Барабан\",\"Штатив\""))
        .AddField("CAR_CAP", st::Integer, "", "Емкость носителя")
        .AddField("CAR_NUMS", st::Memo, "", "Допустимые номера носителей");
}

void SetVersion70196(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // None of these indexes carries "U", since many bill lines share an organisation and many
    // payer parts share a programme or a main part.
    b.AlterTable("FM_BILLDET").Idx("idxOrg1", "FM_ORG1_ID").Idx("idxOrg2", "FM_ORG2_ID");
    b.AlterTable("FM_BILLDET_PAY").Idx("idxClink", "FM_CLINK_ID").Idx("idxMainBilldetPay", "MAIN_BILLDET_PAY_ID");
}

void SetVersion70197(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILLDET_PAY").Idx("idxClinkPatients", "FM_CLINK_PATIENTS_ID");
}

// ---- the standard specialities

const char *const specialities[] = {
    "главный врач", "главный врач центра госсанэпиднадзора", "заведующий-провизор", "заместитель главного врача",
    "заместитель главного врача центра госсанэпиднадзора", "заместитель заведующего - провизор", "заведующий",
    "заведующий приемным отделением", "Заведующий организационно-методическим отделом",
    "Заведующий санитарно-гигиеническим отделом", "методист", "педиатр городской (районный)", "статистик",
    "врач скорой медицинской помощи", "акушер-гинеколог", "акушер-гинеколог цехового врачебного участка",
    "аллерголог-иммунолог", "врач анестезиолог-реаниматолог", "гастроэнтеролог", "гематолог", "генетик", "гериатр",
    "дерматовенеролог", "детский онколог", "детский хирург", "детский эндокринолог", "диабетолог", "диетолог",
    "инфекционист", "кардиолог", "врач клинической лабораторной диагностики", "клинический фармаколог",
    "колопроктолог", "лаборант-генетик", "врач по лечебной физкультуре", "врач по спортивной медицине",
    "врач мануальной терапии", "невролог", "нейрохирург", "нефролог", "врач общей практики (семейный врач)",
    "онколог", "отоларинголог", "офтальмолог", "офтальмолог-протезист", "патологоанатом", "педиатр",
    "педиатр участковый", "неонатолог", "врач приемного отделения", "профпатолог", "психотерапевт", "психиатр",
    "психиатр участковый", "психиатр детский", "психиатр детский участковый", "психиатр подростковый",
    "психиатр подростковый участковый", "психиатр-нарколог", "психиатр-нарколог участковый", "врач пульмонолог",
    "радиолог", "рентгенолог", "ревматолог", "рефлексотерапевт", "сексолог", "сердечно-сосудистый хирург",
    "судебно-медицинский эксперт", "судебно-психиатрический эксперт", "сурдолог-оторино-ларинголог",
    "сурдолог-протезист", "терапевт", "терапевт участковый", "терапевт подростковый",
    "терапевт участковый цехового врачебного участка", "судовой врач", "токсиколог", "торакальный хирург",
    "травматолог-ортопед", "врач трансфузиолог", "врач ультразвуковой диагностики", "уролог", "физиотерапевт",
    "фтизиатр", "фтизиатр участковый", "врач функциональной диагностики", "хирург", "эндокринолог", "эндоскопист",
    "бактериолог", "вирусолог", "врач по гигиене детей и подростков", "врач по гигиене питания",
    "врач по гигиене труда", "врач по гигиеническому воспитанию", "дезинфектолог", "врач по коммунальной гигиене",
    "врач по общей гигиене", "паразитолог", "врач по радиационной гигиене",
    "врач по санитарно-гигиеническим лабораторным исследованиям", "эпидемиолог", "ортодонт", "стоматолог",
    "стоматолог детский", "стоматолог-терапевт", "стоматолог-ортопед", "стоматолог-хирург",
    "челюстно-лицевой хирург", "врач по восстановительной медицине", "провизор-технолог", "провизор-аналитик"};
// The count guards the list against slips: a forgotten comma makes C++ join two neighbouring
// literals into one name, giving 111 entries and a failed build. Whoever adds or removes a name
// has to change the number too.
static_assert(std::size(specialities) == 112);

// Each standard speciality missing by name is appended (its code its name)
// under a key of the pool, in the order above; every name the table holds
// is looked up.
void SetVersion70198(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    // The whole table is loaded once, so the lookups run against the cache instead of sending a
    // query per name. The unique_ptr frees it when the step ends, also on an exception.
    std::unique_ptr<TDBCache> cache = LoadAll(dm, QStringLiteral("SPECIALISATION"), QStringLiteral("*"));
    // FindKey searches by the index fields, so NAME has to be set as the index before the loop
    // starts.
    cache->SetIndexFieldNames(QStringLiteral("NAME"));
    for (const char *s : specialities) {
        const QString name = QString::fromUtf8(s);
        // A name already present is skipped with its code and key untouched, so running the step
        // again adds nothing twice. The full name has to match: a stored "педиатр" does not stand
        // in for "педиатр участковый".
        if (cache->FindKey({name}))
            continue;
        cache->Append();
        // The key is drawn after the lookup, so names that are already there use up none.
        cache->FieldByName(QStringLiteral("SPECIALISATION_ID"))->SetValue(access->GetID(QStringLiteral("SPECIALISATION")));
        cache->FieldByName(QStringLiteral("CODE"))->SetValue(name);
        cache->FieldByName(QStringLiteral("NAME"))->SetValue(name);
        cache->Post();
    }
}

void SetVersion70199(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // 70188 left this column without a link, so one is added here, while the link from items to
    // plans exists and is altered from daRestrict to daCascade. Together they form a chain:
    // deleting a plan takes its items, and each item its services. The restricting links from
    // PATDIREC and from STANDARTED_CP_ITEM_ID still apply to those items.
    b.AlterTable("CP_SERV").Link("CP_ITEM_ID", "CP_ITEM", daCascade, "", "Мероприятия плана лечения");
    b.AlterTable("CP_ITEM").AlterLink("CP_PLAN_ID", "CP_PLAN", daCascade, "", "План лечения");
}

// Each entry pairs a step's name with its function, and both have to carry the same number, since
// the compiler does not compare the text with the pointer. The entries run in ascending order from
// 70175 to 70199, empty steps included. Some have a list of further numbers and others leave it
// out; 70196 and 70197 share one.
const TStepEntry Entries[] = {
    {"SetVersion70175", &SetVersion70175, {67528}}, {"SetVersion70176", &SetVersion70176, {67129, 67511}},
    {"SetVersion70177", &SetVersion70177, {67550}}, {"SetVersion70178", &SetVersion70178},
    {"SetVersion70179", &SetVersion70179}, {"SetVersion70180", &SetVersion70180, {67128, 67510}},
    {"SetVersion70181", &SetVersion70181, {67130, 67514}}, {"SetVersion70182", &SetVersion70182, {67131, 67515}},
    {"SetVersion70183", &SetVersion70183}, {"SetVersion70184", &SetVersion70184},
    {"SetVersion70185", &SetVersion70185}, {"SetVersion70186", &SetVersion70186},
    {"SetVersion70187", &SetVersion70187}, {"SetVersion70188", &SetVersion70188},
    {"SetVersion70189", &SetVersion70189, {65195, 67132, 67538}},
    {"SetVersion70190", &SetVersion70190, {65196, 67133, 67540}}, {"SetVersion70191", &SetVersion70191},
    {"SetVersion70192", &SetVersion70192, {65197, 67134, 67541}},
    {"SetVersion70193", &SetVersion70193, {65198, 67135, 67542}}, {"SetVersion70194", &SetVersion70194, {67544}},
    {"SetVersion70195", &SetVersion70195, {67543}}, {"SetVersion70196", &SetVersion70196, {67545}},
    {"SetVersion70197", &SetVersion70197, {67545}}, {"SetVersion70198", &SetVersion70198},
    {"SetVersion70199", &SetVersion70199},
};

} // namespace steps_70175_cpp

// A const at namespace scope is private to its source file in C++, so extern is needed for other
// files to reach the table. Entries is defined above in the same file and is therefore initialised
// first.
extern const TStepTable Steps70175 = CarryingStepTable("steps_70175.cpp", steps_70175_cpp::Entries);
