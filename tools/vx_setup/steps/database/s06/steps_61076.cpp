// The DATABASE steps from 61076 on: the document counters and the procedure
// that hands out their values, the older counters of the key pool moved into
// them, indexes and the medical record of bills, the cancellation of payment
// lines, stored SQL scripts, a doctor's assistants, the call journal with its
// daily counter, and the patient discounts rebuilt with line numbers.
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/steps/database/s06/steps_61076.h"

#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "tools/vx_setup/support/resloader.h"

// Takes the text between the first '#' and the second, or up to the end when there is no second.
// "ICM#CASH#202403" and "IC#CASH" both give "CASH"; a key without '#' gives a null string.
// SetVersion61080 uses the result as the counter's name and groups the monthly keys by it.
QString CounterNameOf(const QString &Key)
{
    const qsizetype first = Key.indexOf(QLatin1Char('#'));
    if (first < 0)
        return QString();
    const qsizetype next = Key.indexOf(QLatin1Char('#'), first + 1);
    // For "ICM#CASH#202403" first is 3 and next is 8, so the length is 8 - 3 - 1 = 4 characters;
    // the two '#' stay out of the name.
    return next < 0 ? Key.mid(first + 1) : Key.mid(first + 1, next - first - 1);
}

// Reads the part after the second '#' as a four-digit year followed by the month and answers with
// the first day of that month: "ICM#CASH#202403" gives 1 March 2024. A key that does not have this
// form gives an invalid date, not an error, so callers have to test isValid().
QDate CounterMonthDate(const QString &Key)
{
    const qsizetype first = Key.indexOf(QLatin1Char('#'));
    const qsizetype second = first < 0 ? -1 : Key.indexOf(QLatin1Char('#'), first + 1);
    if (second < 0)
        return QDate();
    const QString text = Key.mid(second + 1);
    // Four characters or fewer leave nothing for the month, so "2024" alone gives no date.
    if (text.size() <= 4)
        return QDate();
    bool yearOk = false, monthOk = false;
    const int year = text.left(4).toInt(&yearOk);
    // The month is all that follows the year, whatever its length: "20243" and "202403" both mean
    // March. "20240315" parses as month 315 and is turned down only by the validity check below.
    const int month = text.mid(4).toInt(&monthOk);
    if (!yearOk || !monthOk)
        return QDate();
    const QDate date(year, month, 1);
    return date.isValid() ? date : QDate();
}

namespace steps_61076_cpp {

// Whether the reloaded metadata of Table (which must be there) has Field.
bool metadataHasField(TdmMedicine &dm, const QString &table, const QString &field)
{
    TDBAccess *access = dm.StepAccess();
    // The answer decides whether a step alters the table, so the metadata is loaded again first
    // and reflects the table as it is now. A table the metadata does not know gives false, just
    // like a missing field.
    access->LoadMetadata();
    const TTableProps *t = access->TablePropsList->TableByName(table);
    for (int f = 0; t && f < t->GetFieldCount(); ++f)
        if (t->GetField(f)->FieldName.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A counter of the migration, inserted by a parameterised statement with a
// new key of the pool.
struct TCounter
{
    // Written to both NAME and KEY_NAME, so a migrated counter is captioned with its own key until
    // someone renames it.
    QString name;
    int lastValue = 0;
    // An invalid date is stored as null by insertCounter.
    QDate lastReset;
    bool monthly = false;
};

// Writes one row and opens no transaction itself; SetVersion61080 calls it inside its own. The
// name must not be in COUNTERS yet, because KEY_NAME has a unique index.
void insertCounter(TDBAccess *access, const TCounter &c)
{
    TLightQuery q;
    q.SetAccess(access);
    q.MacroCheck = false;
    // A monthly counter also gets its reset rule: period 1, measure 'M', hour 0. For a plain one
    // those three columns are left out of the statement, so it carries no reset interval. Both
    // kinds start with INITIAL_VALUE 0 and are not system counters.
    if (c.monthly)
        q.SetSQL(QStringLiteral("insert into COUNTERS (COUNTERS_ID, NAME, KEY_NAME, TEMPLATE, LAST_VALUE, IS_SYSTEM, "
                                "LAST_RESET_DATE, RESET_HOUR, INITIAL_VALUE, RESET_PERIOD, RESET_PERIOD_MEASURE) values "
                                "(:ID, :NAME, :KEY_NAME, :TEMPLATE, :LAST_VALUE, 0, :LAST_RESET_DATE, 0, 0, 1, 'M')"));
    else
        q.SetSQL(QStringLiteral("insert into COUNTERS (COUNTERS_ID, NAME, KEY_NAME, TEMPLATE, LAST_RESET_DATE, "
                                "INITIAL_VALUE, LAST_VALUE, IS_SYSTEM) values "
                                "(:ID, :NAME, :KEY_NAME, :TEMPLATE, :LAST_RESET_DATE, 0, :LAST_VALUE, 0)"));
    q.ParamByName(QStringLiteral("ID"))->SetAsInteger(access->GetID(QStringLiteral("COUNTERS")));
    q.ParamByName(QStringLiteral("NAME"))->SetAsString(c.name);
    q.ParamByName(QStringLiteral("KEY_NAME"))->SetAsString(c.name);
    q.ParamByName(QStringLiteral("TEMPLATE"))->SetAsString(QStringLiteral("%VALUE%"));
    q.ParamByName(QStringLiteral("LAST_VALUE"))->SetAsInteger(c.lastValue);
    // The parameter is set on both paths, since both statements name it: midnight of the reset
    // day, or null when the old key held no readable month.
    TParam *reset = q.ParamByName(QStringLiteral("LAST_RESET_DATE"));
    if (c.lastReset.isValid())
        reset->SetValue(QDateTime(c.lastReset, QTime(0, 0)));
    else
        reset->SetValue(QVariant());
    q.ExecSQL();
}

// ------------------------------------------------------------ counters

void SetVersion61076(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // KEY_NAME is the key a counter is found by, and its unique index allows one row for each key.
    // That is why SetVersion61080 skips keys already present and SetVersion61094 deletes the old
    // row before it inserts its own.
    b.CreateTable("COUNTERS", "Счетчики для кодов документов")
        .AddField("COUNTERS_ID", st::Autoinc, "R")
        .Pk("COUNTERS_ID")
        .AddField("NAME", st::String(100), "R", "Название счетчика")
        .AddField("TEMPLATE", st::String(50), "", "Шаблон кода документа")
        .AddField("KEY_NAME", st::String(30), "R", "Системный код счетчика")
        .Idx("idxKEY_NAME", "KEY_NAME", "U", "idxKEY_NAME")
        .AddField("LAST_RESET_DATE", st::Date, "", "Дата последнего обнуления счетчика")
        .AddField("RESET_HOUR", st::Integer, "", "Время обнуления счетчика")
        .AddField("RESET_PERIOD", st::Integer, "", "Интервал обнуления")
        .AddField("INITIAL_VALUE", st::Integer, "", "Начальное значение")
        .AddField("LAST_VALUE", st::Integer, "", "Текущее значение")
        .AddField("RESET_PERIOD_MEASURE", st::String(1), "", "Единица измерения интервала обнуления",
                  {"LookupKeys=D,W,M,Y", "LookupValues=\"Дни\",\"Недели\",\"Месяцы\",\"Годы\""})
        .AddField("IS_SYSTEM", st::Logical, "", "Системный счетчик");
}

// This version and the next change nothing, yet both are listed in Entries, which so has a
// SetVersion row for every number from 61076 to 61095.
void SetVersion61077(TdmMedicine &) {}
void SetVersion61078(TdmMedicine &) {}

void SetVersion61079(TdmMedicine &dm)
{
    // SetVersion61076 already creates COUNTERS with RESET_HOUR, so the column is added only to a
    // table that came about without it.
    if (metadataHasField(dm, QStringLiteral("COUNTERS"), QStringLiteral("RESET_HOUR")))
        return;
    TTableBuilder(dm).AlterTable("COUNTERS").AddField("RESET_HOUR", st::Integer, "", "Время обнуления счетчика");
}

// The counters kept as keys of the key pool move into COUNTERS, once: a
// database whose COUNTERS has rows is left alone.
void SetVersion61080(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    const QList<QVariantList> count = TStepHelpers::QueryRows(access, QStringLiteral("select count(COUNTERS_ID) from COUNTERS "));
    // An empty result is treated like a count of 0 and the migration goes on; a single existing
    // row is enough to stop it.
    if (!count.isEmpty() && count.first().value(0).toInt() >= 1)
        return;
    // Both passes share one transaction. If only part of the counters were kept, the count check
    // above would make the next run leave out the rest.
    access->InTransaction([&] {
        // Monthly keys, grouped by their counter name in key order; a group
        // keeps the value of its first row of the latest month.
        const QList<QVariantList> monthly = TStepHelpers::QueryRows(
            access, QStringLiteral("select KEY_NAME, LAST_VALUE from ID_VALUES where KEY_NAME like 'ICM#%' order by KEY_NAME "));
        // Tells whether group holds a counter that is not written yet. With the rows ICM#A#202401
        // = 5, ICM#A#202402 = 9 and ICM#B#202402 = 2, A is inserted with 9 and 1 February 2024
        // when B is read, and B is inserted after the loop.
        bool open = false;
        TCounter group;
        // Set once for all groups: opening a new group overwrites the name, value and date but
        // leaves this flag alone.
        group.monthly = true;
        for (const QVariantList &row : monthly) {
            const QString key = row.value(0).toString();
            const QString name = CounterNameOf(key);
            const QDate month = CounterMonthDate(key);
            // A change of name closes the group. This relies on the query's order by, which brings
            // the rows of one name together; a name that came back later would be inserted twice
            // and break the unique index on KEY_NAME.
            if (open && name != group.name) {
                insertCounter(access, group);
                open = false;
            }
            // The first row opens the group even if its key gives no valid month, so a counter
            // with only unreadable months is still carried over, with a null reset date.
            if (!open) {
                group.name = name;
                group.lastValue = row.value(1).toInt();
                group.lastReset = month;
                open = true;
            } else if (month.isValid() && (!group.lastReset.isValid() || month > group.lastReset)) {
                // Reached for a strictly later month, or for the first readable month after a row
                // without one. With equal months the earlier row keeps its value.
                group.lastValue = row.value(1).toInt();
                group.lastReset = month;
            }
        }
        // No further name follows to close the last group, so it is written here. Without any
        // monthly rows open is still false and nothing is inserted.
        if (open)
            insertCounter(access, group);

        // Plain keys whose counter is not there yet.
        const QList<QVariantList> plain = TStepHelpers::QueryRows(
            access, QStringLiteral("select v.KEY_NAME, v.LAST_VALUE, c.COUNTERS_ID from ID_VALUES v left join COUNTERS c "
                                   "on c.KEY_NAME = substring( v.KEY_NAME, 4, len( v.KEY_NAME)) where v.KEY_NAME like "
                                   "'IC#%' order by v.KEY_NAME"));
        // Plain keys carry no month, so today stands as their last reset. It is read once, which
        // gives all the counters of this pass the same date even if the run crosses midnight.
        const QDate today = QDate::currentDate();
        for (const QVariantList &row : plain) {
            // The joined COUNTERS_ID is not null when a counter with that key exists. As the query
            // runs after the monthly inserts, this covers them too: if ICM#CASH#202403 has just
            // produced CASH, the row IC#CASH is passed over and does not collide with it.
            if (!row.value(2).isNull())
                continue;
            // For example, IC#CASH with the value 41 becomes the counter CASH with LAST_VALUE 41
            // and no reset period.
            insertCounter(access, TCounter{CounterNameOf(row.value(0).toString()), row.value(1).toInt(), today, false});
        }
    });
}

void SetVersion61081(TdmMedicine &dm)
{
    // Both links of MEDEXAM are set to cascade, so its rows go together with the user or the exam
    // kind they refer to.
    TTableBuilder(dm)
        .AlterTable("MEDEXAM")
        .AlterLink("MEDECINS_ID", "MEDECINS", daCascade, "", "Пользователь")
        .AlterLink("PL_EXAM_ID", "PL_EXAM", daCascade, "", "Вид приема");
}

// The procedure that hands out counter values: dropped when it is there,
// created, and granted to every login (the clients draw numbers with their
// own logins).
void createCounterProcedure(TdmMedicine &dm, const char *resourceName)
{
    // The order matters: creating fails while a procedure of that name exists, and dropping it
    // also removes its permissions, so the grant has to follow each creation. The three statements
    // are separate list items, as CREATE PROCEDURE has to be the first statement of its batch.
    dm.RunMssqlInTransaction(
        {QStringLiteral("if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[up_get_counter_value]') "
                        "and OBJECTPROPERTY(id, N'IsProcedure') = 1)  drop procedure [dbo].[up_get_counter_value]"),
         ResourceProcedureText(resourceName), QStringLiteral("grant all on up_get_counter_value to public")},
        TOnOracle::MssqlOnly);
}

void SetVersion61082(TdmMedicine &dm) { createCounterProcedure(dm, "db_up_get_counter_value_61082"); }

void SetVersion61083(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("COUNTERS").AddField("IS_AUTOCREATED", st::Logical, "", "Счетчик создан автоматически");
}

// Puts the text of another resource in place of the procedure made by SetVersion61082, once
// SetVersion61083 has added IS_AUTOCREATED to COUNTERS.
void SetVersion61084(TdmMedicine &dm) { createCounterProcedure(dm, "db_up_get_counter_value_61084"); }

// ------------------------------------------------------------ bills and payments

void SetVersion61085(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_BILL")
        .Idx("idxMOTCONSU_ID", "MOTCONSU_ID")
        .Idx("idxMOTCONSU_MAIN_ID", "MOTCONSU_MAIN_ID")
        .Idx("idxMOTCONSU_DIR_ID", "MOTCONSU_DIR_ID")
        .Idx("idxMOTCONSU_EV_ID", "MOTCONSU_EV_ID");
}

void SetVersion61086(TdmMedicine &dm)
{
    // Fills only bills without a medical record, so links already set stay and a second run does
    // no harm. A bill that no MOTCONSU row points to remains null; if several do, one is taken,
    // and without an order by it is not determined which.
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_BILL"),
                                 QStringLiteral("update FM_BILL set MOTCONSU_ID = (select top 1 MOTCONSU_ID from MOTCONSU "
                                                "where MOTCONSU.FM_BILL_ID = FM_BILL.FM_BILL_ID) where MOTCONSU_ID is null"));
    dm.InvalidateMetadataCache();
}

void SetVersion61087(TdmMedicine &dm)
{
    // The column has to be added before the link that uses it. With daRestrict a folder type
    // cannot be deleted while a template refers to it.
    TTableBuilder(dm)
        .AlterTable("TEMPLATE")
        .AddField("MOTCONSU_FLDR_TYPES_ID", st::Integer, "", "Тип папки ЭМК")
        .Link("MOTCONSU_FLDR_TYPES_ID", "MOTCONSU_FLDR_TYPES", daRestrict, "", "Типы папки");
}

void SetVersion61088(TdmMedicine &dm)
{
    // First of three versions that move the cancellation from the bill line to its payment lines:
    // the column is added here, filled by SetVersion61089, and the old one is dropped by
    // SetVersion61090.
    TTableBuilder(dm).AlterTable("FM_BILLDET_PAY").AddField("CANCEL", st::Logical, "", "Отменена");
}

// A payment line takes the cancellation of its bill line, unless it already
// has payments.
void SetVersion61089(TdmMedicine &dm)
{
    // Overwrites CANCEL in all rows. Coalesce turns a missing bill line, or one whose CANCEL is
    // null, into 0, so no null is left for SetVersion61090 to stumble on.
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_BILLDET_PAY"),
                                 QStringLiteral("UPDATE FM_BILLDET_PAY set CANCEL=Coalesce((select CANCEL from FM_BILLDET "
                                                "where FM_BILLDET_ID = FM_BILLDET_PAY.FM_BILLDET_ID),0)"));
    // Has to come second, since the statement above would set the flag again. A cancelled bill
    // line with two payment lines, one of them paid, ends with CANCEL 0 on the paid line and 1 on
    // the other.
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_BILLDET_PAY"),
                                 QStringLiteral("UPDATE FM_BILLDET_PAY set CANCEL=0 where CANCEL = 1 and (select count(*) "
                                                "from FM_PAYMENTS where FM_PAYMENTS.FM_BILLDET_PAY_ID = "
                                                "FM_BILLDET_PAY.FM_BILLDET_PAY_ID)>0"));
    dm.InvalidateMetadataCache();
}

void SetVersion61090(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The "R" option can be set now because SetVersion61089 left no null in the column.
    b.AlterTable("FM_BILLDET_PAY").AlterField("CANCEL", st::Logical, "R", "Отменена");
    // The source of the copied values goes last; after this SetVersion61089 can no longer run, as
    // it reads this column.
    b.AlterTable("FM_BILLDET").DropField("CANCEL", st::Logical);
}

// ------------------------------------------------------------ scripts, assistants, calls

void SetVersion61091(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The tables are created in the order of their links: groups, then scripts that refer to a
    // group, then the parameters and tables of a script. A group's link to its parent points back
    // to the same table.
    b.CreateTable("SC_GROUPS", "Группы скриптов")
        .AddField("SC_GROUPS_ID", st::Autoinc, "R")
        .Pk("SC_GROUPS_ID")
        .AddField("NAME", st::String(100), "R", "Название группы")
        .AddField("PARENT_GROUP_ID", st::Integer, "", "Родительская группа")
        .Link("PARENT_GROUP_ID", "SC_GROUPS", daCascade, "", "Родительская группа");
    // CODE is unique across all groups, not just within one. The link to the group is daRestrict,
    // so a group that still holds scripts cannot be deleted.
    b.CreateTable("SC_SCRIPTS", "SQL скрипты")
        .AddField("SC_SCRIPTS_ID", st::Autoinc, "R")
        .Pk("SC_SCRIPTS_ID")
        .AddField("NAME", st::String(100), "R", "Название скрипта")
        .AddField("CODE", st::String(30), "R", "Код скрипта")
        .Idx("idxCODE", "CODE", "U", "idxCODE")
        .AddField("SC_GROUPS_ID", st::Integer, "R", "Группа")
        .Link("SC_GROUPS_ID", "SC_GROUPS", daRestrict, "", "Группа")
        .AddField("SCRIPT", st::Memo, "R", "Текст скрипта")
        .AddField("COMMENT", st::Memo, "", "Комментарий");
    // Parameters, like the rows of SC_TABLES below, belong to one script and are deleted with it.
    b.CreateTable("SC_PARAMS", "Параметры скрипта")
        .AddField("SC_PARAMS_ID", st::Autoinc, "R")
        .Pk("SC_PARAMS_ID")
        .AddField("SC_SCRIPTS_ID", st::Integer, "R", "Скрипт")
        .Link("SC_SCRIPTS_ID", "SC_SCRIPTS", daCascade, "", "Скрипт")
        .AddField("NAME", st::String(100), "R", "Имя параметра")
        .AddField("PARAM_NO", st::Integer, "", "Номер в списке параметров");
    b.CreateTable("SC_TABLES", "Обновляемые таблицы")
        .AddField("SC_TABLES_ID", st::Autoinc, "R")
        .Pk("SC_TABLES_ID")
        .AddField("SC_SCRIPTS_ID", st::Integer, "R", "Скрипт")
        .Link("SC_SCRIPTS_ID", "SC_SCRIPTS", daCascade, "", "Скрипт")
        .AddField("NAME", st::String(100), "R", "Имя таблицы")
        .AddField("TABLENAME", st::String(100), "R", "Физическое имя таблицы");
}

void SetVersion61092(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Both columns refer to MEDECINS, so a row pairs two users and goes when either of them is
    // deleted. Neither index is unique: a doctor can have several assistants and can assist
    // several doctors.
    b.CreateTable("MED_ASSISTANTS", "Заместители")
        .AddField("MED_ASSISTANTS_ID", st::Autoinc, "R")
        .Pk("MED_ASSISTANTS_ID")
        .AddField("MEDECINS_ID", st::Integer, "R", "Врач")
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Врач")
        .Idx("idxMEDECINS_ID", "MEDECINS_ID", "", "idxMEDECINS_ID")
        .AddField("ASSISTANTS_ID", st::Integer, "R", "Заместитель")
        .Link("ASSISTANTS_ID", "MEDECINS", daCascade, "", "Заместитель")
        .Idx("idxASSISTANTS_ID", "ASSISTANTS_ID", "", "idxASSISTANTS_ID");
    b.AlterTable("MEDMODEL").AddField("ASSISTANTS_ACCESS", st::Logical, "", "Дотсупно для заместителей");
}

void SetVersion61093(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Each of the three tables ties MEDECINS to another table; both sides get an index, so rows
    // can be looked up from either end.
    b.AlterTable("MEDDEP").Idx("idxMEDECINS_ID", "MEDECINS_ID").Idx("idxFM_DEP_ID", "FM_DEP_ID");
    b.AlterTable("MEDEXAM").Idx("idxMEDECINS_ID", "MEDECINS_ID").Idx("idxPL_EXAM_ID", "PL_EXAM_ID");
    b.AlterTable("MEDMODEL").Idx("idxMEDECINS_ID", "MEDECINS_ID").Idx("idxMODELS_ID", "MODELS_ID");
}

// The call journal and its daily counter of calls; a counter of that key
// already there gives way to a fresh one.
void SetVersion61094(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Created before CALLS, which links to it.
    b.CreateTable("CALL_SOURCES", "Источники звонков")
        .AddField("CALL_SOURCES_ID", st::Autoinc, "R")
        .Pk("CALL_SOURCES_ID")
        .AddField("NAME", st::String(100), "R", "Название источника")
        .AddField("CODE", st::String(30), "R", "Код источника");
    // The links to patient, source and user are daSetNull: deleting one of those empties the
    // column but keeps the call in the journal. The caller's names are also held in the row
    // itself, so they outlast the patient record.
    b.CreateTable("CALLS", "Звонки")
        .AddField("CALLS_ID", st::Autoinc, "R")
        .Pk("CALLS_ID")
        .AddField("CALL_NUM", st::Integer, "R", "Номер звонка")
        .AddField("PHONE", st::String(19), "R", "Телефон")
        .AddField("CALL_DATETIME", st::DateTime, "", "Дата регистрации звонка")
        .AddField("PATIENTS_ID", st::Integer, "", "Пациент")
        .Link("PATIENTS_ID", "PATIENTS", daSetNull, "", "Пациент")
        .AddField("PAT_NOM", st::String(50), "", "Фамилия")
        .AddField("PAT_PRENOM", st::String(50), "", "Имя")
        .AddField("PAT_PATRONYME", st::String(50), "", "Отчество")
        .AddField("CALL_SOURCES_ID", st::Integer, "", "Источник звонка")
        .Link("CALL_SOURCES_ID", "CALL_SOURCES", daSetNull, "", "Источник звонка")
        .AddField("MEDECINS_ID", st::Integer, "", "Пользователь, принявший звонок")
        .Link("MEDECINS_ID", "MEDECINS", daSetNull, "", "Пользователь, принявший звонок")
        .AddField("IS_ARCHIVE", st::Logical, "", "Архивный звонок")
        .AddField("COMMENT", st::Memo, "", "Комментарий");

    // On another database no key is drawn from the pool and no counter is written; the empty list
    // still passes MssqlOnly on to RunMssqlInTransaction.
    if (!OnMssql(dm)) {
        dm.RunMssqlInTransaction({}, TOnOracle::MssqlOnly);
        return;
    }
    // Drawn beforehand because the key is written into the text of the insert statement.
    const int id = dm.StepAccess()->GetID(QStringLiteral("COUNTERS"));
    // The delete comes first, as the unique index on KEY_NAME would refuse a second CALLS_COUNTER.
    // Period 1 with measure 'D' and hour 0 makes the counter daily, and IS_SYSTEM is 1, unlike the
    // migrated counters. The date is written as yyyyMMdd, a form SQL Server reads the same way
    // under every language setting.
    dm.RunMssqlInTransaction(
        {QStringLiteral("if exists (select * from COUNTERS where KEY_NAME = 'CALLS_COUNTER') delete from COUNTERS where "
                        "KEY_NAME = 'CALLS_COUNTER'"),
         QStringLiteral("insert into COUNTERS (COUNTERS_ID, NAME, TEMPLATE, KEY_NAME, LAST_RESET_DATE, RESET_HOUR, "
                        "RESET_PERIOD, RESET_PERIOD_MEASURE, IS_SYSTEM) values (%1, %2, %3, %4, %5, 0, 1, 'D', 1)")
             .arg(QString::number(id), SqlStr(QStringLiteral("Посуточный счетчик звонков")),
                  SqlStr(QStringLiteral("%VALUE%")), SqlStr(QStringLiteral("CALLS_COUNTER")),
                  SqlStr(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))))},
        TOnOracle::MssqlOnly);
}

// ------------------------------------------------------------ patient discounts

// The patient discounts are emptied inside the version's transaction, just
// before their table is rebuilt, so that a failing version keeps them.
void StructBeforeExecute61095_1(TdmMedicine &dm, bool &) { RunThroughRIns(dm, QStringLiteral("delete from PATIENTS_DISCOUNT")); }

void SetVersion61095(TdmMedicine &dm)
{
    if (metadataHasField(dm, QStringLiteral("PATIENTS_DISCOUNT"), QStringLiteral("N_LINE")))
        return;
    // Caption of the line number column: "N°" when the language is French or Spanish, "№" for the
    // others.
    const QString number = dm.LangCodeIn({QStringLiteral("FRA"), QStringLiteral("ESP")}) ? QStringLiteral("N°")
                                                                                           : QStringLiteral("№");
    // Shared by four of the five columns below; FM_DISCOUNT_ID has its own list because it is the
    // one the user sees.
    const QStringList hidden = {"System=T", "IsVisible=F", "CanModify=F", "MdGloss=F"};
    TTableBuilder(dm)
        .AlterTable("PATIENTS_DISCOUNT")
        .AlterField("PATIENTS_ID", st::Integer, "R", "Пациент", hidden)
        .AlterField("FM_DISCOUNT_ID", st::Integer, "", "Скидка",
                    {"System=T", "IsVisible=T", "CanModify=F", "MdGloss=F", "VxType=$V16"})
        .AddField("MEDECINS_ID", st::Integer, "R", "Врач", hidden)
        .AddField("MODIFY_DATE_TIME", st::DateTime, "", "Дата изменения записи", hidden)
        .AddField("N_LINE", st::Integer, "R", number, hidden)
        .AlterIdx("idxPatients_ID_N_Line", "PATIENTS_ID,N_LINE", "U");
}

// Pairs each name with its function. StructBeforeExecute61095_1 is not called by SetVersion61095
// and is reached only through its row here, so removing that row would leave the old discounts in
// place when the table is rebuilt.
const TStepEntry Entries[] = {
    {"SetVersion61076", &SetVersion61076}, {"SetVersion61077", &SetVersion61077},
    {"SetVersion61078", &SetVersion61078}, {"SetVersion61079", &SetVersion61079},
    {"SetVersion61080", &SetVersion61080}, {"SetVersion61081", &SetVersion61081, {60119}},
    {"SetVersion61082", &SetVersion61082}, {"SetVersion61083", &SetVersion61083},
    {"SetVersion61084", &SetVersion61084}, {"SetVersion61085", &SetVersion61085, {60120}},
    {"SetVersion61086", &SetVersion61086}, {"SetVersion61087", &SetVersion61087},
    {"SetVersion61088", &SetVersion61088}, {"SetVersion61089", &SetVersion61089},
    {"SetVersion61090", &SetVersion61090}, {"SetVersion61091", &SetVersion61091},
    {"SetVersion61092", &SetVersion61092}, {"SetVersion61093", &SetVersion61093},
    {"SetVersion61094", &SetVersion61094}, {"SetVersion61095", &SetVersion61095},
    {"StructBeforeExecute61095_1", &StructBeforeExecute61095_1},
};

} // namespace steps_61076_cpp

// A const at namespace scope is private to its source file by default in C++; extern makes the
// table visible to the code that gathers the steps.
extern const TStepTable Steps61076 = StepTable("steps_61076.cpp", steps_61076_cpp::Entries);
