// The DATABASE steps from 66041 on: the planned dates and records of room
// reservations, the rate type of documents, the order state of stock
// requisitions, bill numbers, replication keys, the audit columns of the
// rows that were there before them, the column order of the metadata, the
// triggers of the medical record, the attachments and the HL7 exchange,
// the approval state of records, deposit contracts, the external data
// sources and laboratory methods, and the user column of DATA1.
#include "tools/vx_setup/steps/database/s06/steps_66041.h"
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/steps/database/s06/steps_62001.h"
#include "tools/vx_setup/steps/database/s06/steps_65001.h"

#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/dbkernel/schema/table/tablemeta.h"
#include "tools/vx_setup/support/resloader.h"

#include <memory>

namespace steps_66041_cpp {

// ------------------------------------------------------------ helpers

// The text of a column of the table's METATABLE row (empty when null).
QString storedMetaText(TdmMedicine &dm, const QString &table, const char *column)
{
    // The column name is pasted into the statement as it is, so it must be a plain METATABLE
    // column name; the table name goes through SqlStr as a text value. A missing row and a null
    // value both come back as an empty string, so a caller cannot tell them apart.
    const QList<QVariantList> rows = TStepHelpers::QueryRows(
        dm.StepAccess(),
        QStringLiteral("Select %1 from METATABLE where TABLE_NAME=%2").arg(QLatin1String(column), SqlStr(table)));
    return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first().toString();
}

// CR LF is reduced to LF before the split, so no line keeps the CR of its CR LF pair: "a\r\nb"
// gives "a" and "b". Empty text returns an empty list, because split on an empty string would give
// one empty line instead. Text that ends in a line break yields a last empty line.
QStringList textLines(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (t.isEmpty())
        return {};
    return t.split(u'\n');
}

// Properties shared by the columns that the program fills itself: REC_STATUS of MOTCONSU in 66071,
// which adds its lookup lists to these, and MEDECINS_ID of DATA1 in 66083.
const QStringList SystemHidden = {"System=T", "CanModify=F", "IsVisible=F", "MdGloss=F"};

// ------------------------------------------------------------ audit fill

const QStringList BatchedTables = {"FM_BILL", "FM_BILLDET", "FM_BILLDET_PAY", "FM_INVOICE", "FM_ACCOUNT_TRAN"};

// Stops at the first name the table lacks. An empty list of names would count as found.
bool hasFields(const TTableProps &t, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (!t.FindField(QLatin1String(n)))
            return false;
    return true;
}

// Chooses the source of a table's audit values; AuditFillLines builds its statement from this
// choice and SetVersion66060 its way of running it. The order of the tests matters: a DATA table
// with both sets of columns takes the dates of its medical record, and a DATA table with neither
// ends here as None without reaching the tests by name.
TAuditFill AuditFillOf(const TTableProps &t)
{
    if (t.IsView)
        return TAuditFill::None;
    const QString u = t.TableName.toUpper();
    if (u.startsWith(QLatin1String("DATA"))) {
        // These are the signs of a table whose rows belong to a medical record; MOTCONSU_ID is
        // also the column that the RecordDates statement joins on.
        if (hasFields(t, {"MOTCONSU_ID", "DATE_CONSULTATION"}))
            return TAuditFill::RecordDates;
        // The four columns are exactly those the OwnColumns statement reads for a DATA table, so
        // the test keeps that statement from naming a column that is not there. MOTCONSU and
        // PATIENTS below are accepted by name alone.
        if (hasFields(t, {"CREATE_DATE_TIME", "MEDECINS_CREATE_ID", "MODIFY_DATE_TIME", "MEDECINS_ID"}))
            return TAuditFill::OwnColumns;
        return TAuditFill::None;
    }
    if (u == QLatin1String("MOTCONSU") || u == QLatin1String("PATIENTS"))
        return TAuditFill::OwnColumns;
    if (u == QLatin1String("DIR_ANSW"))
        return TAuditFill::Answers;
    if (BatchedTables.contains(u))
        return TAuditFill::Batched;
    return TAuditFill::None;
}

// The creation dates of rows that never had one: from 1990-01-01 on, a
// step of 0.00000005 day (a few milliseconds) per row.
const QStringList IncreasingDates = {"declare @DateCreate datetime", "set @DateCreate = '1990-01-01'"};
// In Transact-SQL, "@variable = column = expression" stores the new value in the variable and in
// the column at once, so the variable counts on from row to row. The step is 0.00000005 * 86400 s
// = 4.32 ms, just above the 1/300 s resolution of datetime, so it does not round away to nothing.
// The text ends in a comma: another assignment has to follow it.
const QString NextDate = QStringLiteral("   @DateCreate = KRN_CREATE_DATE = @DateCreate + 0.00000005,");

// Builds the update that fills the KRN_ columns of one table, or no lines when there is nothing to
// fill. The condition on a null KRN_CREATE_DATE leaves rows that already carry a date as they are;
// a row whose source date is itself null stays null and would be matched again. Names in the text
// come from SqlName, while comparisons use the upper-case name.
QStringList AuditFillLines(const TTableProps &t)
{
    const QString table = SqlName(t.TableName);
    const QString key = SqlName(t.TableName + QStringLiteral("_ID"));
    const QString u = t.TableName.toUpper();
    switch (AuditFillOf(t)) {
    case TAuditFill::None:
        return {};
    // The values come from the MOTCONSU row with the same key. The join is an inner one, so a row
    // without a medical record keeps its empty audit columns.
    case TAuditFill::RecordDates:
        return {QStringLiteral("update ") + table + QStringLiteral(" set"),
                QStringLiteral("    KRN_CREATE_DATE = m.CREATE_DATE_TIME,"),
                QStringLiteral("    KRN_CREATE_USER_ID = m.MEDECINS_CREATE_ID,"),
                QStringLiteral("    KRN_MODIFY_DATE = m.MODIFY_DATE_TIME,"),
                QStringLiteral("    KRN_MODIFY_USER_ID = m.MEDECINS_MODIFY_ID"),
                QStringLiteral("from ") + table + QStringLiteral(" t inner join motconsu m on m.motconsu_id = t.motconsu_id"),
                QStringLiteral("where t.KRN_CREATE_DATE is null")};
    case TAuditFill::OwnColumns: {
        // The two groups keep the last editor under different names: MOTCONSU and PATIENTS in
        // MEDECINS_MODIFY_ID, the DATA tables in MEDECINS_ID, which AuditFillOf has checked for
        // them.
        const bool record = u == QLatin1String("MOTCONSU") || u == QLatin1String("PATIENTS");
        return {QStringLiteral("update ") + table + QStringLiteral(" set"),
                QStringLiteral("    KRN_CREATE_DATE = CREATE_DATE_TIME,"),
                QStringLiteral("    KRN_CREATE_USER_ID = MEDECINS_CREATE_ID,"),
                QStringLiteral("    KRN_MODIFY_DATE = MODIFY_DATE_TIME,"),
                record ? QStringLiteral("    KRN_MODIFY_USER_ID = MEDECINS_MODIFY_ID")
                       : QStringLiteral("    KRN_MODIFY_USER_ID = MEDECINS_ID"),
                QStringLiteral("where KRN_CREATE_DATE is null")};
    }
    // An answer reaches its medical record through its PATDIREC row. The users come from the
    // record, and the record's creation date serves as the answer's modification date, while the
    // answer's own creation date is the running counter. The declare and set lines must stay in
    // one batch with the update, since a Transact-SQL variable ends with its batch.
    case TAuditFill::Answers:
        return IncreasingDates +
               QStringList{QStringLiteral("update ") + table + QStringLiteral(" set"), NextDate,
                           QStringLiteral("   KRN_CREATE_USER_ID = m.MEDECINS_CREATE_ID,"),
                           QStringLiteral("   KRN_MODIFY_DATE = m.CREATE_DATE_TIME,"),
                           QStringLiteral("   KRN_MODIFY_USER_ID = m.MEDECINS_MODIFY_ID"),
                           QStringLiteral("from ") + table +
                               QStringLiteral(" t inner join PATDIREC p on p.PATDIREC_ID = t.PATDIREC_ID"),
                           QStringLiteral("            inner join motconsu m on m.motconsu_id = p.motconsu_id"),
                           QStringLiteral("where t.KRN_CREATE_DATE is null")};
    case TAuditFill::Batched:
        break;
    }
    // Closes the parenthesis that the where lines below open before the key. The two placeholders
    // are the bounds of a key range, so these statements are meant for RunBatchedUpdate and not
    // for a plain run.
    const QString range = QStringLiteral(" BETWEEN :FIRST_VALUE AND :LAST_VALUE)");
    // The creation date is counted up here too, and the modification date is that of the bill line
    // the payment belongs to. The two user columns are not set for this table.
    if (u == QLatin1String("FM_BILLDET_PAY"))
        return IncreasingDates +
               QStringList{QStringLiteral("update ") + table + QStringLiteral(" set"), NextDate,
                           QStringLiteral("  KRN_MODIFY_DATE = d.DATE_MODIFY"),
                           QStringLiteral("from ") + table +
                               QStringLiteral(" t inner join fm_billdet d on d.fm_billdet_id = t.fm_billdet_id"),
                           QStringLiteral("where (t.KRN_CREATE_DATE is null) AND (t.") + key + range};
    // Serves FM_BILL, FM_BILLDET, FM_INVOICE and FM_ACCOUNT_TRAN, which hold their dates
    // themselves. They differ in the creating user: FM_BILL has it in MEDECINS_CREATE_ID, the
    // other three in MEDECINS_ID. A table added to BatchedTables falls into the second form unless
    // it gets a branch of its own.
    QStringList l = {QStringLiteral("update ") + table + QStringLiteral(" set")};
    if (u == QLatin1String("FM_BILL"))
        l << QStringLiteral("  KRN_CREATE_DATE = date_create,") << QStringLiteral("  KRN_MODIFY_DATE = DATE_MODIFY,")
          << QStringLiteral("  KRN_CREATE_USER_ID = MEDECINS_CREATE_ID,");
    else
        l << QStringLiteral("  KRN_CREATE_DATE = date_create,") << QStringLiteral("  KRN_MODIFY_DATE = DATE_MODIFY,")
          << QStringLiteral("  KRN_CREATE_USER_ID = MEDECINS_ID,");
    // With no alias in this statement, the key is qualified by the table name. Apart from any
    // quoting by SqlName, FM_BILL ends in "(FM_BILL.FM_BILL_ID BETWEEN :FIRST_VALUE AND
    // :LAST_VALUE)".
    l << QStringLiteral("  KRN_MODIFY_USER_ID = MEDECINS_MODIFY_ID")
      << QStringLiteral("where (KRN_CREATE_DATE is null) AND (") + table + u'.' + key + range;
    return l;
}

// The statement lines go to the server separated by LF CR.
QString auditFillText(const QStringList &lines) { return lines.join(QStringLiteral("\n\r")); }

// ------------------------------------------------------------ HL7 parts

const QStringList PatientColumns = {"NOM", "PRENOM", "PATRONYME", "NE_LE", "N_OMON"};
// Given to both the insert and the update part of PLANNING, so the two are built on the same
// columns; PatientColumns does the same for PATIENTS.
const QStringList PlanningColumns = {"PL_SUBJ_ID", "DATE_CONS", "HEURE", "DUREE", "PATIENTS_ID", "PL_EXAM_ID"};

// The HL7 event block of an insert part (only when rows were inserted) or
// an update part.
QStringList hl7Part(const char *table, bool insert, const QStringList &columns, const char *types,
                    const QStringList &inside = {})
{
    steps_62001_cpp::THl7Block b;
    b.Table = QLatin1String(table);
    b.Body = insert ? steps_62001_cpp::THl7Body::Insert : steps_62001_cpp::THl7Body::Update;
    b.RowCount = insert;
    b.Columns = columns;
    b.RecordTypes = QLatin1String(types);
    // Extra trigger lines to go into the block. In this step table the PLANNING update part is the
    // one that passes some; elsewhere the list is empty.
    b.Inside = inside;
    return steps_62001_cpp::Hl7EventBlock(b);
}

// The HL7 block, then the SIGEMS block of 65022 (one event per change).
QStringList PatientsUpdatePart()
{
    return hl7Part("PATIENTS", false, PatientColumns, "P") + steps_65001_cpp::PatientSigemsUpdateBlock();
}

// ------------------------------------------------------------ the steps

void SetVersion66041(TdmMedicine &dm)
{
    // The planned dates are added without "R", because reservations already there have no value
    // for them; 66052 fills them and then makes them required. Three separate links lead to
    // MOTCONSU, for the records of creation, placement and closing, and one leads back to
    // HO_RESERV itself. With daRestrict a record or reservation that is still referred to cannot
    // be deleted.
    TTableBuilder(dm)
        .AlterTable("HO_RESERV")
        .AddField("PLANNED_FROM_DATE", st::DateTime, "", "Планируемая дата начала брони")
        .AddField("PLANNED_TO_DATE", st::DateTime, "", "Планируемая дата окончания брони")
        .AddField("MOTCONSU_CREATE_ID", st::Integer)
        .Link("MOTCONSU_CREATE_ID", "MOTCONSU", daRestrict, "", "Запись создания брони", "MOTCONSU_ID")
        .AddField("MOTCONSU_ID", st::Integer)
        .Link("MOTCONSU_ID", "MOTCONSU", daRestrict, "", "Запись размещения")
        .AddField("MOTCONSU_CLOSE_ID", st::Integer)
        .Link("MOTCONSU_CLOSE_ID", "MOTCONSU", daRestrict, "", "Запись завершения брони", "MOTCONSU_ID")
        .AddField("PARENT_HO_RESERV_ID", st::Integer)
        .Link("PARENT_HO_RESERV_ID", "HO_RESERV", daRestrict, "", "Исходная бронь", "HO_RESERV_ID");
}

// The rate type of documents starts as the rate type of cash.
void SetVersion66042(TdmMedicine &dm)
{
    // Updates the DOCS_COURSE_TYPE row or inserts it, so a second run does not add a second row.
    // If there is no CASH_COURS_TYPE row, @Value stays null and null is what gets written. The
    // variable holds one character, so a longer value is cut to its first. The two parameter names
    // are spelled differently, COURS and COURSE, and must stay so to match the stored rows.
    dm.ExecTableSQLInTransaction(
        QStringLiteral("FM_PARAMS"),
        QStringList{QStringLiteral("declare @Value varchar(1)"),
                    QStringLiteral("select top 1 @Value = PRM_VALUE from FM_PARAMS where PRM_NAME = 'CASH_COURS_TYPE'"),
                    QStringLiteral("if exists (select * from FM_PARAMS where PRM_NAME = 'DOCS_COURSE_TYPE')"),
                    QStringLiteral("  update FM_PARAMS set PRM_VALUE = @Value where PRM_NAME = 'DOCS_COURSE_TYPE'"),
                    QStringLiteral("else"),
                    QStringLiteral("  insert into FM_PARAMS (PRM_NAME, PRM_VALUE) values ('DOCS_COURSE_TYPE', @Value)")}
            .join(QStringLiteral("\r\n")));
}

// Keys and captions are paired by position, so both lists must keep the same length and order: key
// 4 is "Прочее". 66044 relies on these numbers.
const QStringList CallKinds = {"LookupKeys=1,2,3,4",
                               "LookupValues=\"Запись к врачу\",\"Получение информации\",\"Служебный\",\"Прочее\""};
const QStringList CallResults = {
    "LookupKeys=1,2,3,4",
    "LookupValues=\"Звонок удовлетворен\",\"Звонок не удовлетворен\",\"Звонок переведен\",\"Прочее\""};

// One declaration for 66043 and 66045, so that type, caption and lookup lists cannot drift apart
// between them. The argument is the required mark of the kind and the result; the cause stays
// optional in both.
void callFields(TTableBuilder &b, const char *required)
{
    b.AlterTable("CALLS")
        .AddField("CALL_KIND", st::Integer, required, "Тип звонка", CallKinds)
        .AddField("CALL_CAUSE", st::String(255), "", "Повод звонка")
        .AddField("CALL_RESULT", st::Integer, required, "Результат звонка", CallResults);
}

void SetVersion66043(TdmMedicine &dm)
{
    // The fields start optional because the calls already in the table have no kind or result yet;
    // 66044 gives them one.
    TTableBuilder b(dm);
    callFields(b, "");
}

void SetVersion66044(TdmMedicine &dm)
{
    // There is no where clause, so every call gets the same pair, even one that already had
    // values: kind 4, "Прочее", and result 1, "Звонок удовлетворен".
    dm.ExecTableSQLInTransaction(QStringLiteral("CALLS"), QStringLiteral("update CALLS set CALL_KIND = 4, CALL_RESULT = 1"));
}

// The fields are there since 66043: an added field that exists is passed
// over.
void SetVersion66045(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    callFields(b, "R");
}

void SetVersion66046(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Takes back the three fields of 66043 together with their values. CALL_SOURCES_ID leaves
    // CALLS before CALL_SOURCES is dropped, since the server refuses to drop a table that a
    // foreign key still refers to.
    b.AlterTable("CALLS")
        .DropField("CALL_KIND")
        .DropField("CALL_CAUSE")
        .DropField("CALL_RESULT")
        .DropField("CALL_SOURCES_ID");
    b.DropTable("CALL_SOURCES");
}

void SetVersion66047(TdmMedicine &dm)
{
    // With daSetNull, deleting a user keeps the settling variants and empties their MEDECINS_ID,
    // so the column has to stay optional.
    TTableBuilder(dm)
        .AlterTable("HO_SETTLING_VARIANTS", "Отобранные варианты расселения")
        .AddField("MEDECINS_ID", st::Integer)
        .Link("MEDECINS_ID", "MEDECINS", daSetNull, "", "Пользователь");
}

void SetVersion66048(TdmMedicine &dm)
{
    // The letters pair with the captions by position: N not ordered, P partly ordered, S fully
    // ordered. The field is optional, so code that reads it has to expect null as well.
    TTableBuilder(dm)
        .AlterTable("DM_DEMANDS")
        .AddField("DEMAND_ORDER_STATE", st::String(1), "", "Статус заказа",
                  {"LookupKeys=N,P,S", "LookupValues=\"Не заказано\",\"Частично заказано\",\"Полностью заказано\""});
}

void SetVersion66049(TdmMedicine &dm)
{
    // CREATE PROCEDURE fails when the name is taken, so an existing procedure is dropped first.
    // The two texts are separate entries because CREATE PROCEDURE must be the first statement of
    // its batch.
    dm.RunMssqlInTransaction(
        {QStringLiteral("if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[SetDemandOrderStatus]') "
                        "and OBJECTPROPERTY(id, N'IsProcedure') = 1)  drop procedure [dbo].[SetDemandOrderStatus]"),
         ResourceProcedureText("db_setdemandorderstatus_66049")},
        TOnOracle::NotSupported);
    dm.InvalidateMetadataCache();
}

void SetVersion66050(TdmMedicine &dm)
{
    // The variable declaration goes into the head part of the update trigger and the statements
    // into the body part. The two belong together: a body that uses @DemID does not compile
    // without the head line.
    TTableBuilder(dm)
        .AlterTable("DM_DEMANDS")
        .TriggerLines(tpUpdateHead, {QStringLiteral("@DemID int")})
        .TriggerSql(tpUpdateBody, "db_dm_demands_66050_update_body");
}

void SetVersion66051(TdmMedicine &dm)
{
    dm.RunMssqlInTransaction({ResourceProcedureText("db_demand_order_states_66051")}, TOnOracle::RunNothing);
}

// The dates of a reservation: arrival (departure) or else the planned one.
QStringList reservationDates(const char *column, const char *actual, const char *planned, const QString &indent)
{
    // For FROM_DATE, ARRIVE_DATE and PLANNED_FROM_DATE the first line reads "update HO_RESERV set
    // FROM_DATE = IsNull(inserted.ARRIVE_DATE, inserted.PLANNED_FROM_DATE)", so the actual date
    // wins as soon as there is one. The join on inserted makes it work for a statement that
    // changes several reservations at once. The indent is for readability inside the begin and end
    // of the caller.
    QStringList l = {QStringLiteral("update HO_RESERV set %1 = IsNull(inserted.%2, inserted.%3)")
                         .arg(QLatin1String(column), QLatin1String(actual), QLatin1String(planned)),
                     QStringLiteral("  from HO_RESERV"),
                     QStringLiteral("  inner join inserted on inserted.HO_RESERV_ID = HO_RESERV.HO_RESERV_ID")};
    for (QString &line : l)
        line.prepend(indent);
    return l;
}

// The planned dates of the reservations there become required; the
// trigger parts keep what they had and add the date blocks.
void SetVersion66052(TdmMedicine &dm)
{
    // Has to run before the fields become required below, because a column with nulls in it cannot
    // be made NOT NULL. IsNull keeps a planned date that is already there: a row with only
    // PLANNED_TO_DATE missing gets TO_DATE for it and keeps its PLANNED_FROM_DATE.
    dm.ExecTableSQLInTransaction(
        QStringLiteral("HO_RESERV"),
        QStringLiteral("update HO_RESERV set PLANNED_FROM_DATE = IsNull(PLANNED_FROM_DATE, FROM_DATE), "
                       "PLANNED_TO_DATE = IsNull(PLANNED_TO_DATE, TO_DATE) "
                       "where PLANNED_FROM_DATE is null or PLANNED_TO_DATE is null"));
    // The stored body is read back and the new lines are put after it, so earlier trigger code
    // survives. The lines are added without a check for whether they are there already, so this
    // counts on a stored body that does not contain them yet. With no stored body the part simply
    // starts with the blank line.
    QStringList insert = textLines(storedMetaText(dm, QStringLiteral("HO_RESERV"), "INSERT_BODY"));
    // An insert sets both dates in one statement and needs no test for changed columns. A
    // reservation entered with no arrival and a planned start of 5 May gets FROM_DATE 5 May.
    insert << QString()
           << QStringLiteral("update HO_RESERV set FROM_DATE = IsNull(inserted.ARRIVE_DATE, inserted.PLANNED_FROM_DATE),")
           << QStringLiteral("                     TO_DATE = IsNull(inserted.DEPART_DATE, inserted.PLANNED_TO_DATE)")
           << QStringLiteral("  from HO_RESERV")
           << QStringLiteral("  inner join inserted on inserted.HO_RESERV_ID = HO_RESERV.HO_RESERV_ID");
    QStringList update = textLines(storedMetaText(dm, QStringLiteral("HO_RESERV"), "UPDATE_BODY"));
    // UPDATE(column) is true when the statement assigns the column, even if the value stays the
    // same. The blocks write FROM_DATE and TO_DATE, which neither condition tests, so a trigger
    // fired again by these writes does not enter the blocks a second time.
    update << QString() << QStringLiteral("if UPDATE(PLANNED_FROM_DATE) or UPDATE(ARRIVE_DATE)")
           << QStringLiteral("begin") << reservationDates("FROM_DATE", "ARRIVE_DATE", "PLANNED_FROM_DATE", "  ")
           << QStringLiteral("end") << QString() << QStringLiteral("if UPDATE(PLANNED_TO_DATE) or UPDATE(DEPART_DATE)")
           << QStringLiteral("begin") << reservationDates("TO_DATE", "DEPART_DATE", "PLANNED_TO_DATE", "  ")
           << QStringLiteral("end");
    // FROM_DATE and TO_DATE are declared optional because the trigger now derives them. A new row
    // is stored before its trigger runs, so a required column would reject an insert that gives
    // just the planned dates.
    TTableBuilder(dm)
        .AlterTable("HO_RESERV")
        .AlterField("PLANNED_FROM_DATE", st::DateTime, "R", "Планируемая дата начала брони")
        .AlterField("PLANNED_TO_DATE", st::DateTime, "R", "Планируемая дата окончания брони")
        .AlterField("FROM_DATE", st::DateTime, "", "Дата начала брони")
        .AlterField("TO_DATE", st::DateTime, "", "Дата окончания брони")
        .TriggerLines(tpInsertBody, insert)
        .TriggerLines(tpUpdateBody, update);
}

// A new bill's number is its key.
void SetVersion66053(TdmMedicine &dm)
{
    // BILL_NUM must stay optional: the row is stored first, with its key assigned by the server,
    // and the trigger copies the key afterwards. The join on inserted limits the update to the new
    // bills, also when several are inserted at once. Bills from before this step are numbered by
    // 66054.
    TTableBuilder(dm)
        .AlterTable("FM_BILL")
        .AlterField("FM_BILL_ID", st::Autoinc, "R")
        .AddField("BILL_NUM", st::Integer, "", "Номер талона")
        .TriggerLines(tpInsertBody, {QStringLiteral("update FM_BILL set BILL_NUM=B.FM_BILL_ID from FM_BILL B"),
                                     QStringLiteral("  join inserted I on I.FM_BILL_ID = B.FM_BILL_ID")});
}

void SetVersion66054(TdmMedicine &dm)
{
    // Numbers the bills that the trigger of 66053 never saw. It overwrites BILL_NUM in the whole
    // table, which changes nothing for bills the trigger has numbered, as both use the key. The
    // index on the column follows in 66055, after this mass update.
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_BILL"), QStringLiteral("update FM_BILL set BILL_NUM = FM_BILL_ID"));
}

void SetVersion66055(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILL").Idx("idxBILL_NUM", "BILL_NUM");
}

void SetVersion66056(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RM_KEYS").AddField("DATE_MODIFY", st::DateTime, "", "Дата модификации");
}

void SetVersion66057(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RM_KEYS").AddField("NEED_SYNC", st::Logical);
}

void SetVersion66058(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HO_SETTLING_VARIANTS").AddField("VAR_GROUP", st::Integer);
}

void SetVersion66059(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RM_TABLES").AddField("SYSTEM_CHANGE_FILTER", st::Logical);
}

// The audit columns of the rows that were there before them, table by
// table in the metadata's order.
void SetVersion66060(TdmMedicine &dm)
{
    // The loop works on the loaded table list, so the metadata has to be loaded first. Without a
    // list the count is 0 and the step does nothing but reset the cache.
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    const int count = access->TablePropsList ? access->TablePropsList->Count() : 0;
    {
        // The inner block ends the life of the progress display before the metadata cache is
        // dropped.
        std::unique_ptr<TStepProgress> progress = dm.StartProgress(QStringLiteral("Update DBKernel system fields"), count);
        for (int i = 0; i < count; ++i) {
            const TTableProps *t = access->TablePropsList->GetItem(i);
            if (!t)
                continue;
            const QString u = t->TableName.toUpper();
            progress->SetText(QStringLiteral("Update Table: ") + u);
            if (t->IsView)
                continue;
            const QStringList lines = AuditFillLines(*t);
            // The statements of the batched tables contain :FIRST_VALUE and :LAST_VALUE, so they
            // have to go through RunBatchedUpdate. The other kinds run as one statement in a
            // transaction, and kind None gives no lines and is passed over. The progress display
            // is hidden for as long as the batched run lasts.
            if (AuditFillOf(*t) == TAuditFill::Batched) {
                progress->Hide();
                // The key from the metadata sets the ranges, with TABLE_ID as the fallback. The
                // condition built by AuditFillLines always names TABLE_ID, so for the tables in
                // BatchedTables KeyFields has to be that same column: FM_BILL_ID for FM_BILL.
                QString key = t->KeyFields.trimmed();
                if (key.isEmpty())
                    key = t->TableName + QStringLiteral("_ID");
                dm.RunBatchedUpdate(t->TableName, key, auditFillText(lines));
                progress->Show();
            } else if (!lines.isEmpty()) {
                dm.ExecTableSQLInTransaction(t->TableName, auditFillText(lines));
            }
            progress->Step();
        }
    }
    dm.InvalidateMetadataCache();
}

void SetVersion66061(TdmMedicine &dm)
{
    // The order of the columns counts: the index serves a search by database, by database and
    // table, or by all three, but not one by REC_ID alone.
    TTableBuilder(dm).AlterTable("RM_KEYS").Idx("idxRec_ID", "RM_DATABASES_ID,TABLE_NAME,REC_ID");
}

// METAFIELD.ORD of every table from the server's column order.
void SetVersion66062(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // On another server type nothing is synchronized, but the cache is still dropped afterwards.
    if (access->GetServerType() == 1)
        SyncMetaFieldOrder(access, QString());
    dm.InvalidateMetadataCache();
}

void SetVersion66063(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("MOTCONSU")
        .TriggerSql(tpInsertBody, "db_motconsu_66063_insert_body")
        .TriggerSql(tpUpdateBody, "db_motconsu_66063_update_body");
    b.AlterTable("FM_CLINK_PATIENTS").TriggerSql(tpUpdateBody, "db_clink_patients_66063_update_body");
    // The added lines of the update part carry a changed accession number on to the DATA_HL7 rows
    // of the medical records made from this planning entry. The condition on null means that
    // clearing the number in PLANNING leaves the number in DATA_HL7 as it was. They write
    // HL7_ACCESSION_NUMBER and not HL7_NEED_SEND, the column on which the DATA_HL7 parts below are
    // built.
    b.AlterTable("PLANNING")
        .TriggerLines(tpInsertBody, hl7Part("PLANNING", true, PlanningColumns, "B"))
        .TriggerLines(
            tpUpdateBody,
            hl7Part("PLANNING", false, PlanningColumns, "B",
                    {QStringLiteral("if UPDATE(HL7_ACCESSION_NUMBER)"), QStringLiteral("begin"),
                     QStringLiteral("  update DATA_HL7 set HL7_ACCESSION_NUMBER = inserted.HL7_ACCESSION_NUMBER"),
                     QStringLiteral("    from inserted"),
                     QStringLiteral("    inner join MOTCONSU on MOTCONSU.PLANNING_ID = inserted.PLANNING_ID"),
                     QStringLiteral("    inner join DATA_HL7 on DATA_HL7.MOTCONSU_ID = MOTCONSU.MOTCONSU_ID"),
                     QStringLiteral("   where inserted.HL7_ACCESSION_NUMBER is not null"), QStringLiteral("end")}));
    b.AlterTable("DATA_HL7")
        .TriggerLines(tpInsertBody, hl7Part("DATA_HL7", true, {"HL7_NEED_SEND"}, "SR"))
        .TriggerLines(tpUpdateBody, hl7Part("DATA_HL7", false, {"HL7_NEED_SEND"}, "SR"));
    // The two parts differ in more than their kind: an insert has just the HL7 block, while the
    // update part from PatientsUpdatePart also holds the SIGEMS block. Setting the update part
    // from hl7Part alone would leave that block out.
    b.AlterTable("PATIENTS")
        .TriggerLines(tpInsertBody, hl7Part("PATIENTS", true, PatientColumns, "P"))
        .TriggerLines(tpUpdateBody, PatientsUpdatePart());
    b.AlterTable("DIR_ANSW")
        .TriggerSql(tpInsertBody, "db_dir_answ_66063_insert_body")
        .TriggerSql(tpUpdateBody, "db_dir_answ_66063_update_body");
    dm.InvalidateMetadataCache();
}

void SetVersion66064(TdmMedicine &dm) { TKrnUpgrade::RebuildTracedTriggers(dm.StepAccess()); }

void SetVersion66065(TdmMedicine &dm)
{
    // Numeric(10, 6) leaves four digits before the point, so the largest markup is 9999.999999.
    // The field is still optional here; 66066 makes it required.
    TTableBuilder(dm).AlterTable("DM_LOTS").AlterField("MARKUP", st::Numeric(10, 6), "", "Наценка");
}

void SetVersion66066(TdmMedicine &dm)
{
    // Nulls become 0 first, because the column cannot be made required while it contains any.
    dm.ExecTableSQLInTransaction(QStringLiteral("dm_lots"), QStringLiteral("update dm_lots set markup = 0 where markup is null"));
    TTableBuilder(dm).AlterTable("DM_LOTS").AlterField("MARKUP", st::Numeric(10, 6), "R", "Наценка");
}

void SetVersion66067(TdmMedicine &dm)
{
    // An index name has to be unique within its table only, so plain names made from the column
    // are enough. FROM_DATE and TO_DATE are the dates that the triggers of 66052 maintain.
    TTableBuilder b(dm);
    b.AlterTable("HO_BED").Idx("idxHO_ROOM_ID", "HO_ROOM_ID").Idx("idxHO_BED_TYPE_ID", "HO_BED_TYPE_ID");
    b.AlterTable("HO_RESDET").Idx("idxPATIENTS_ID", "PATIENTS_ID");
    b.AlterTable("HO_RESDET_BEDS").Idx("idxHO_BED_ID", "HO_BED_ID");
    b.AlterTable("HO_RESERV")
        .Idx("idxFROM_DATE", "FROM_DATE")
        .Idx("idxTO_DATE", "TO_DATE")
        .Idx("idxMOTCONSU_ID", "MOTCONSU_ID")
        .Idx("idxPARENT_HO_RESERV_ID", "PARENT_HO_RESERV_ID");
    b.AlterTable("HO_ROOM")
        .Idx("idxHO_ROOMCLASS_ID", "HO_ROOMCLASS_ID")
        .Idx("idxFM_DEP_ID", "FM_DEP_ID")
        .Idx("idxHO_ROOMTYPE_ID", "HO_ROOMTYPE_ID");
}

void SetVersion66068(TdmMedicine &dm)
{
    // One property list for the date fields of bills, invoices and account transactions.
    // AlterField takes a whole declaration, so type, required mark and caption are stated along
    // with the property.
    const QStringList closedPeriod = {"ClosedPeriodDate=1"};
    TTableBuilder b(dm);
    b.AlterTable("FM_BILL").AlterField("BILL_DATE", st::DateTime, "R", "Дата талона", closedPeriod);
    b.AlterTable("FM_INVOICE").AlterField("INVOICE_DATE", st::DateTime, "R", "Дата счета", closedPeriod);
    b.AlterTable("FM_ACCOUNT_TRAN").AlterField("TRAN_DATE", st::DateTime, "R", "Дата транзакции", closedPeriod);
}

// The amount-in-words and conversion functions for every login: the
// client programs call them under their own logins.
void SetVersion66069(TdmMedicine &dm)
{
    // The three grants form one batch. The functions must exist by now, since a grant on an
    // unknown object fails.
    dm.RunMssqlInTransaction({QStringLiteral("grant all on ConvertSum to PUBLIC\r\ngrant all on SumInWordsRus to PUBLIC\r\n"
                                             "grant all on SumInWordsEng to PUBLIC")},
                             TOnOracle::RunNothing);
}

void SetVersion66070(TdmMedicine &dm)
{
    // The contract of a transaction is optional, as a transaction need not belong to a deposit
    // contract. Where it is set, daRestrict keeps the contract from being deleted.
    TTableBuilder b(dm);
    b.AlterTable("FM_CONTR").AddField("DEPOSIT", st::Logical, "R", "Депозитный");
    b.AlterTable("FM_ACCOUNT_TRAN")
        .AddField("FM_CONTR_ID", st::Integer)
        .Link("FM_CONTR_ID", "FM_CONTR", daRestrict, "", "Депозитный договор");
}

void SetVersion66071(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Records already there have no status after this step; 66074 sets them to A,
    // "Подтвержденная". D stands for "Предварительная".
    b.AlterTable("MOTCONSU").AddField(
        "REC_STATUS", st::String(1), "", "Статус записи",
        SystemHidden + QStringList{"LookupKeys=D,A", "LookupValues=\"Предварительная\",\"Подтвержденная\""});
    b.AlterTable("MODELS").AddField("NEED_APPROVING", st::Logical, "", "Требует подтверждения");
}

// "Cоздател" and "Cоздал" begin with a Latin C, as the captions stood.
void SetVersion66072(TdmMedicine &dm)
{
    // Type and required mark are stated again with each caption, so a change to one of these lines
    // can alter the column itself and not just its caption.
    TTableBuilder(dm)
        .AlterTable("HO_RESERV", "Бронирование")
        .AlterField("FM_ORG_ID", st::Integer, "", "Организация")
        .AlterField("MEDECINS_CR_ID", st::Integer, "R", "Cоздател")
        .AlterField("MEDECINS_MODIFY_ID", st::Integer, "R", "Отредактировал")
        .AlterField("HO_RESERV_TYPE_ID", st::Integer, "R", "Тип брони")
        .AlterField("FM_CONTR_ID", st::Integer, "", "Договор")
        .AlterField("PL_PATGR_ID", st::Integer, "", "Группа")
        .AlterField("MOTCONSU_CREATE_ID", st::Integer, "", "Запись создания брони")
        .AlterField("MOTCONSU_ID", st::Integer, "", "Запись размещения")
        .AlterField("MOTCONSU_CLOSE_ID", st::Integer, "", "Запись завершения брони")
        .AlterField("PARENT_HO_RESERV_ID", st::Integer, "", "Исходная бронь")
        .AlterField("CREATION_DATE", st::DateTime, "R", "Дата создания брони")
        .AlterField("MODIFY_DATE", st::DateTime, "R", "Дата изменения брони");
}

void SetVersion66073(TdmMedicine &dm)
{
    // Replaces the caption "Cоздател" that 66072 set by "Cоздал".
    TTableBuilder(dm)
        .AlterTable("HO_RESERV", "Бронирование")
        .AlterField("MEDECINS_CR_ID", st::Integer, "R", "Cоздал")
        .AlterField("MEDECINS_MODIFY_ID", st::Integer, "R", "Отредактировал");
}

// Every record there is confirmed.
void SetVersion66074(TdmMedicine &dm)
{
    // There is no condition on REC_STATUS, so a record marked D since 66071 becomes A as well. The
    // two placeholders split the update into ranges of MOTCONSU_ID.
    dm.RunBatchedUpdate(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID"),
                        QStringLiteral("UPDATE MOTCONSU SET REC_STATUS = 'A' WHERE MOTCONSU_ID BETWEEN :FIRST_VALUE AND "
                                       ":LAST_VALUE"));
}

// The triggers of every table are on.
void SetVersion66075(TdmMedicine &dm)
{
    // One statement per table goes through the shared request RIns, and its text is cleared at the
    // end so that nothing is left in it for the next user. The loop condition tests the list
    // itself, so without metadata no statement runs.
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    TDBRequest *request = dm.RIns;
    for (int i = 0; access->TablePropsList && i < access->TablePropsList->Count(); ++i) {
        const TTableProps *t = access->TablePropsList->GetItem(i);
        if (!t || t->IsView)
            continue;
        request->SQL().SetText(TStepHelpers::EnableTriggersText(t->TableName));
        request->ExecSQL();
    }
    request->SQL().Clear();
}

// The key name is a parameter because the table is created twice: 66076 names the key
// DS_TESTSERV_ID, 66081 drops the table, and 66082 creates it again with DS_SERVPARAMS_ID, the
// table name plus _ID.
void dsServParams(TTableBuilder &b, const char *key)
{
    b.CreateTable("DS_SERVPARAMS", "Соответствие услуг параметрам")
        .AddField(QLatin1String(key), st::Autoinc, "R")
        .Pk(QLatin1String(key))
        .AddField("FM_SERV_ID", st::Integer, "R", "Услуга")
        .Link("FM_SERV_ID", "FM_SERV", daRestrict, "", "Услуга")
        .AddField("DS_PARAMS_ID", st::Integer, "R", "Параметр")
        .Link("DS_PARAMS_ID", "DS_PARAMS", daRestrict, "", "Параметр");
}

// Key 0 is "Общий" and 1 is "Выборка". Used for DS_TESTS and, from 66081 on, for LAB_METHODS, so a
// change here affects both declarations.
const QStringList DataTypes = {"LookupKeys=0,1", "LookupValues=\"Общий\",\"Выборка\""};

void SetVersion66076(TdmMedicine &dm)
{
    // Tables are declared before those that link to them: DS_PRMGRP before DS_PARAMS, DS_PARAMS
    // and DS_ITEMS before DS_TESTS, DS_TESTS before DS_RESTESTS. A foreign key needs its target
    // table to exist, so keep this order when adding a table.
    TTableBuilder b(dm);
    b.CreateTable("DS_PRMGRP", "Группы параметров")
        .AddField("DS_PRMGRP_ID", st::Autoinc, "R")
        .Pk("DS_PRMGRP_ID")
        .AddField("LABEL", st::String(150), "R", "Наименование группы параметров");
    // A parameter can point to a table and field by name or to a column and row in MEDIVALS. All
    // of these are optional, and the declaration does not force one way or the other. The table
    // and field names are plain text with no link behind them.
    b.CreateTable("DS_PARAMS", "Параметры")
        .AddField("DS_PARAMS_ID", st::Autoinc, "R")
        .Pk("DS_PARAMS_ID")
        .AddField("DS_PRMGRP_ID", st::Integer, "", "Группа параметров")
        .Link("DS_PRMGRP_ID", "DS_PRMGRP", daRestrict, "", "Группа параметров")
        .AddField("GRP_ORD", st::Integer, "", "Порядковый номер параметра в группе")
        .AddField("TABLE_NAME", st::String(30), "", "Таблица базы данных")
        .AddField("FIELD_NAME", st::String(30), "", "Поле таблицы базы данных")
        .AddField("MEDIVALS_COL_ID", st::Integer, "", "Колонка динамической структуры")
        .Link("MEDIVALS_COL_ID", "MEDIVALS", daRestrict, "", "Колонка динамической структуры")
        .AddField("MEDIVALS_ROW_ID", st::Integer, "", "Строка динамической структуры")
        .Link("MEDIVALS_ROW_ID", "MEDIVALS", daRestrict, "", "Строка динамической структуры");
    b.CreateTable("DS_ITEMS", "Внешние источники данных")
        .AddField("DS_ITEMS_ID", st::Autoinc, "R")
        .Pk("DS_ITEMS_ID")
        .AddField("DRVTYPE", st::Integer, "R", "Код драйвера источника данных")
        .AddField("LABEL", st::String(150), "", "Наименование источника")
        .AddField("CODE", st::Integer, "", "Код источника данных");
    b.CreateTable("DS_TESTS", "Измерения")
        .AddField("DS_TESTS_ID", st::Autoinc, "R")
        .Pk("DS_TESTS_ID")
        .AddField("DS_PARAMS_ID", st::Integer, "R", "Параметр")
        .Link("DS_PARAMS_ID", "DS_PARAMS", daRestrict, "", "Параметр")
        .AddField("DS_ITEMS_ID", st::Integer, "R", "Источник данных")
        .Link("DS_ITEMS_ID", "DS_ITEMS", daRestrict, "", "Источник данных")
        .AddField("LABEL", st::String(150), "", "Наименование")
        .AddField("NUM", st::Integer, "", "Номер")
        .AddField("DATATYPE", st::Integer, "", "Тип данного", DataTypes)
        .AddField("TYPEINFO", st::Memo, "", "Метаинформация типа данного");
    // The links to IMPDATA and MOTCONSU start as daRestrict, so a result blocks the deletion of
    // its message and its record; 66081 loosens both. The value is kept as text of up to 50
    // characters, with its unit beside it.
    b.CreateTable("DS_RESTESTS", "Результаты измерений")
        .AddField("DS_RESTESTS_ID", st::Autoinc, "R")
        .Pk("DS_RESTESTS_ID")
        .AddField("IMPDATA_ID", st::Integer, "", "Сообщение")
        .Link("IMPDATA_ID", "IMPDATA", daRestrict, "", "Импортируемые данные")
        .AddField("DS_TESTS_ID", st::Integer, "R", "Измерение")
        .Link("DS_TESTS_ID", "DS_TESTS", daRestrict, "", "Измерение")
        .AddField("VAL", st::String(50), "", "Значение")
        .AddField("RES_DATE", st::DateTime, "", "Дата результата измерения")
        .AddField("UNIT", st::String(30), "", "Единица измерения")
        .AddField("STATE", st::Integer, "", "Статус значения")
        .AddField("MEDECINS_MODIFY_ID", st::Integer, "", "Пользователь, изменивший значение измерения")
        .Link("MEDECINS_MODIFY_ID", "MEDECINS", daRestrict, "", "Пользователь, откорректировавший значение")
        .AddField("MODIFY_DATE_TIME", st::DateTime, "", "Дата изменения значения измерения")
        .AddField("MOTCONSU_ID", st::Integer, "", "Запись, в которую импортировано значение")
        .Link("MOTCONSU_ID", "MOTCONSU", daRestrict, "", "Запись, в которую импортировано значение")
        .AddField("COMMENT", st::Memo, "", "Комментарий");
    dsServParams(b, "DS_TESTSERV_ID");
    // The link of PATIENTS_ID to IMPDATA is dropped and one to PATIENTS put in its place; with the
    // old link left in, a patient key would also have to exist as a key of IMPDATA. Deleting a
    // patient empties the column and keeps the imported data.
    b.AlterTable("IMPDATA")
        .AddField("PATIENTS_ID", st::Integer, "", "Пациент")
        .AddField("SEQNUM", st::String(20), "", "Внутренний номер пробы")
        .AddField("CARPOS", st::String(30), "", "Позиция пробы в штативе (каретке)")
        .AddField("STATE", st::Integer, "", "Статус сообщения")
        .DropLink("PATIENTS_ID", "IMPDATA")
        .Link("PATIENTS_ID", "PATIENTS", daSetNull, "", "Пациент, к которому относятся данные");
    b.AlterTable("PATDIREC")
        .AddField("STATE", st::String(1), "", "Состояние направления",
                  {"LookupKeys=D,A,R,C", "LookupValues=\"Заказано\",\"Загружено в анализатор\",\"Получено от "
                                         "анализатора\",\"Завершено\""});
}

void SetVersion66077(TdmMedicine &dm)
{
    // The same rule of order as in 66076: LAB_PARAMS and LAB_DEVS come before LAB_METHODS, and
    // LAB_METHODS before LAB_MRES. The tables also link to DS_PARAMS, DS_ITEMS, DS_TESTS and
    // DS_RESTESTS, so 66076 must have run. Numeric(5, 3) limits the variation and bias values to
    // 99.999.
    TTableBuilder b(dm);
    b.CreateTable("LAB_PARAMS", "Аналиты")
        .AddField("LAB_PARAMS_ID", st::Autoinc, "R")
        .Pk("LAB_PARAMS_ID")
        .AddField("ATYPE", st::String(1), "R", "Тип аналита",
                  {"LookupKeys=S,U", "LookupValues=\"Системный (приказ МЗ РФ №220)\",\"Пользовательский\""})
        .AddField("LABEL", st::String(150), "R", "Наименование аналита")
        .AddField("SHORT_LABEL", st::String(100), "R", "Краткое наименование аналита")
        .AddField("CODE", st::String(30), "", "Код ОК-ПМУ")
        .AddField("CV10", st::Numeric(5, 3), "", "Предельно допустимое значение коэффициент вариации CV10")
        .AddField("CV20", st::Numeric(5, 3), "", "Предельно допустимое значение коэффициент вариации CV20")
        .AddField("B10", st::Numeric(5, 3), "", "Предельно допускаемое значение смещения B10")
        .AddField("B20", st::Numeric(5, 3), "", "Предельно допускаемое значение смещения B20")
        .AddField("CVi", st::Numeric(5, 3), "", "Индивидуальная биологическая вариация")
        .AddField("CVg", st::Numeric(5, 3), "", "Межиндивидуальная биологическая вариация")
        .AddField("DS_PARAMS_ID", st::Integer, "", "Параметр")
        .Link("DS_PARAMS_ID", "DS_PARAMS", daRestrict, "", "Параметр");
    b.CreateTable("LAB_DEVS", "Анализатор/группа методик")
        .AddField("LAB_DEVS_ID", st::Autoinc, "R")
        .Pk("LAB_DEVS_ID")
        .AddField("DS_ITEMS_ID", st::Integer, "R", "Источник данных")
        .Link("DS_ITEMS_ID", "DS_ITEMS", daRestrict, "", "Источник данных")
        .AddField("FM_DEP_ID", st::Integer, "", "Отделение")
        .Link("FM_DEP_ID", "FM_DEP", daRestrict, "", "Отделение")
        .AddField("LABEL", st::String(150), "R", "Наименование")
        .AddField("COMMENT", st::Memo)
        .AddField("DTYPE", st::String(1), "R", "Тип источника данных");
    b.CreateTable("LAB_METHODS", "Методики")
        .AddField("LAB_METHODS_ID", st::Autoinc, "R")
        .Pk("LAB_METHODS_ID")
        .AddField("LAB_PARAMS_ID", st::Integer, "R", "Аналит")
        .Link("LAB_PARAMS_ID", "LAB_PARAMS", daRestrict, "", "Аналит")
        .AddField("LAB_DEVS_ID", st::Integer, "R", "Анализатор/Группа методик")
        .Link("LAB_DEVS_ID", "LAB_DEVS", daRestrict, "", "Анализатор/Группа методик")
        .AddField("DS_TESTS_ID", st::Integer, "R", "Измерение")
        .Link("DS_TESTS_ID", "DS_TESTS", daRestrict, "", "Измерение")
        .AddField("LABEL", st::String(150), "R", "Паспортное наименование методики")
        .AddField("CODE", st::String(30), "R", "Код методики")
        .AddField("UNIT", st::String(30), "R", "Единица измерения");
    b.CreateTable("LAB_MRES", "Результаты методик")
        .AddField("LAB_MRES_ID", st::Autoinc, "R")
        .Pk("LAB_MRES_ID")
        .AddField("LAB_METHODS_ID", st::Integer, "R", "Методика")
        .Link("LAB_METHODS_ID", "LAB_METHODS", daRestrict, "", "Методика")
        .AddField("DS_RESTESTS_ID", st::Integer, "R", "Результат измерения")
        .Link("DS_RESTESTS_ID", "DS_RESTESTS", daRestrict, "", "Результат методики")
        .AddField("STATE", st::Integer, "R", "Статус значения");
}

void SetVersion66078(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_CONTR").AddField("CONTROL_NET_SUM", st::Money, "", "Контроль минимального остатка");
}

void SetVersion66079(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The link to the disk is optional, and with daRestrict a disk that one of the three tables
    // still uses cannot be deleted.
    for (const char *table : {"HEADFOOT", "TEMPLATE", "LETTERS"})
        b.AlterTable(QLatin1String(table))
            .AddField("VIRTUAL_DISKS_ID", st::Integer)
            .Link("VIRTUAL_DISKS_ID", "VIRTUAL_DISKS", daRestrict, "", "Виртуальный диск");
}

void SetVersion66081(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // LAB_MRES goes first because it links to both LAB_METHODS and DS_RESTESTS, which change
    // below. Its rows are not carried over.
    b.DropTable("LAB_MRES");
    // An empty declaration between the tables (never applied).
    dm.DbStruct->NextTable();
    dm.DbStruct->NextTable();
    // A result can now name its method directly, which LAB_MRES did before, so the test becomes
    // optional. The links are loosened in different ways: deleting an imported message deletes its
    // results, while deleting a medical record keeps them and empties their MOTCONSU_ID.
    b.AlterTable("DS_RESTESTS")
        .AlterField("DS_TESTS_ID", st::Integer, "", "Измерение")
        .AddField("LAB_METHODS_ID", st::Integer, "", "Методика")
        .Link("LAB_METHODS_ID", "LAB_METHODS", daRestrict, "", "Методика")
        .AlterLink("IMPDATA_ID", "IMPDATA", daCascade, "", "Импортируемые данные")
        .AlterLink("MOTCONSU_ID", "MOTCONSU", daSetNull, "", "Запись, в которую импортировано значение");
    // A method no longer goes through a test or an analyte. It links to the parameter itself and
    // takes over NUM, DATATYPE and TYPEINFO, declared as in DS_TESTS. The new fields are optional,
    // since methods already there have no values for them.
    b.AlterTable("LAB_METHODS")
        .DropField("DS_TESTS_ID")
        .DropField("LAB_PARAMS_ID")
        .AddField("DS_PARAMS_ID", st::Integer, "", "Параметр")
        .Link("DS_PARAMS_ID", "DS_PARAMS", daRestrict, "", "Параметр")
        .AddField("NUM", st::Integer, "", "Номер")
        .AddField("DATATYPE", st::Integer, "", "Тип данного", DataTypes)
        .AddField("TYPEINFO", st::Memo, "", "Метаинформация типа данного");
    b.DropTable("DS_SERVPARAMS");
}

void SetVersion66082(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Depends on 66081 having dropped the table with the former key.
    dsServParams(b, "DS_SERVPARAMS_ID");
}

// The user column of DATA1, when the table is there without it.
void SetVersion66083(TdmMedicine &dm)
{
    // Needs freshly loaded metadata, because the decision rests on which tables and fields it
    // lists. With no table list, no DATA1 or a MEDECINS_ID already in place, the step ends without
    // a change.
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    const TTableProps *data1 =
        access->TablePropsList ? access->TablePropsList->FindTable(QStringLiteral("DATA1")) : nullptr;
    if (!data1 || data1->FindField(QStringLiteral("MEDECINS_ID")))
        return;
    TTableBuilder(dm)
        .AlterTable("DATA1")
        .AddField("MEDECINS_ID", st::Integer, "", "Пользователь, изменивший запись", SystemHidden)
        .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", "Пользователь, изменивший запись", "MEDECINS_ID");
}

// Each step stands here twice, as text and as a function, and the two must be kept in line by
// hand. Several steps build on earlier ones, so their order is part of the design: 66052 needs the
// fields of 66041, 66074 the status field of 66071, and 66082 the table drop of 66081.
const TStepEntry Entries[] = {
    {"SetVersion66041", &SetVersion66041}, {"SetVersion66042", &SetVersion66042, {65117}},
    {"SetVersion66043", &SetVersion66043}, {"SetVersion66044", &SetVersion66044},
    {"SetVersion66045", &SetVersion66045}, {"SetVersion66046", &SetVersion66046},
    {"SetVersion66047", &SetVersion66047}, {"SetVersion66048", &SetVersion66048, {65120}},
    {"SetVersion66049", &SetVersion66049, {65121}}, {"SetVersion66050", &SetVersion66050, {65122}},
    {"SetVersion66051", &SetVersion66051, {65123}}, {"SetVersion66052", &SetVersion66052},
    {"SetVersion66053", &SetVersion66053, {65118}}, {"SetVersion66054", &SetVersion66054, {65119}},
    {"SetVersion66055", &SetVersion66055, {65124}}, {"SetVersion66056", &SetVersion66056, {65125}},
    {"SetVersion66057", &SetVersion66057, {65126}}, {"SetVersion66058", &SetVersion66058},
    {"SetVersion66059", &SetVersion66059, {65127}}, {"SetVersion66060", &SetVersion66060, {65128}},
    {"SetVersion66061", &SetVersion66061, {65129}}, {"SetVersion66062", &SetVersion66062},
    {"SetVersion66063", &SetVersion66063, {65131}}, {"SetVersion66064", &SetVersion66064},
    {"SetVersion66065", &SetVersion66065, {65133}}, {"SetVersion66066", &SetVersion66066, {65134}},
    {"SetVersion66067", &SetVersion66067}, {"SetVersion66068", &SetVersion66068},
    {"SetVersion66069", &SetVersion66069, {65135}}, {"SetVersion66070", &SetVersion66070, {65157}},
    {"SetVersion66071", &SetVersion66071}, {"SetVersion66072", &SetVersion66072},
    {"SetVersion66073", &SetVersion66073}, {"SetVersion66074", &SetVersion66074},
    {"SetVersion66075", &SetVersion66075}, {"SetVersion66076", &SetVersion66076, {65137}},
    {"SetVersion66077", &SetVersion66077, {65138}}, {"SetVersion66078", &SetVersion66078, {65158}},
    {"SetVersion66079", &SetVersion66079}, {"SetVersion66081", &SetVersion66081, {65139}},
    {"SetVersion66082", &SetVersion66082, {65140}}, {"SetVersion66083", &SetVersion66083},
};

} // namespace steps_66041_cpp

// A const object at namespace scope is local to its source file by default in C++; extern makes
// the table visible to the linker. It is defined after Entries, so the entries are initialized
// before it takes them.
extern const TStepTable Steps66041 = StepTable("steps_66041.cpp", steps_66041_cpp::Entries);
