// The DATABASE steps from 61076 on, on databases made by the program's own
// run: the counters of the key pool moved into COUNTERS, the procedure that
// hands out counter values in both its versions, the daily counter of calls,
// the payment lines' cancellation and the rebuilt patient discounts.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "tests/support/query_rows.h"
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/steps/engine/stephost.h"
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/steps/database/s06/steps_61076.h"

#include <gtest/gtest.h>

namespace test_steps_61076_cpp {

class Steps61076 : public stepdb::StepRows
{
protected:
    int count(const QString &sql) { return test_support::Value(access, sql).toInt(); }
};

// Midnight of today and the first day of this month, on the server's clock.
const char *const Today = "convert(datetime, convert(varchar(8), getdate(), 112), 112)";
const char *const MonthStart = "convert(datetime, convert(varchar(6), getdate(), 112) + '01', 112)";

TEST(CounterKeys, NameAndMonthOfAKey)
{
    const struct
    {
        const char *key, *name;
        QDate month;
    } cases[] = {
        {"ICM#ABC#201005", "ABC", QDate(2010, 5, 1)},
        {"IC#XYZ", "XYZ", QDate()},
        {"ICM#ABC#2010", "ABC", QDate()},
        {"ICM#ABC#2010AB", "ABC", QDate()},
        {"ICM#ABC#201013", "ABC", QDate()},
        {"ICM#ABC#20101", "ABC", QDate(2010, 1, 1)},
        {"ICM##201002", "", QDate(2010, 2, 1)},
        {"NOHASH", "", QDate()},
        {"IC#", "", QDate()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(CounterNameOf(QLatin1String(c.key)), QLatin1String(c.name));
        EXPECT_EQ(CounterMonthDate(QLatin1String(c.key)), c.month);
    }
}

// The keys of the pool become counters once: monthly keys grouped by name
// keep the value of their latest month, plain keys add a counter unless one
// of that name is there; a database that has counters gets none.
TEST_F(Steps61076, TheKeysOfThePoolBecomeCountersOnce)
{
    OpenBefore(61080);
    access.ExecSQL(QStringLiteral(
        "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('ICM#A#201001', 5) "
        "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('ICM#A#201003', 7) "
        "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('ICM#A#201002', 9) "
        "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('ICM#C#2010', 6) "
        "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('ICM#D#201012', 1) "
        "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('ICM#D#201101', 2) "
        "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('IC#B', 3) "
        "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('IC#A', 4)"));
    const QString expected = QStringLiteral(
        "A|A|%VALUE%|7|False|20100301|0|0|1|M;"
        "C|C|%VALUE%|6|False|NULL|0|0|1|M;"
        "D|D|%VALUE%|2|False|20110101|0|0|1|M;"
        "B|B|%VALUE%|3|False|today|NULL|0|NULL|NULL");
    const QString sql = QStringLiteral(
        "select NAME, KEY_NAME, TEMPLATE, LAST_VALUE, IS_SYSTEM, case when LAST_RESET_DATE = %1 then 'today' else "
        "convert(varchar(8), LAST_RESET_DATE, 112) end, RESET_HOUR, INITIAL_VALUE, RESET_PERIOD, RESET_PERIOD_MEASURE "
        "from COUNTERS order by COUNTERS_ID")
                            .arg(QLatin1String(Today));
    ASSERT_TRUE(RunTo(61080).Ok);
    EXPECT_EQ(rows(sql), expected);
    // Keys come from the pool.
    EXPECT_EQ(count(QStringLiteral("select count(*) from COUNTERS c, ID_VALUES v where v.KEY_NAME = 'COUNTERS' and "
                                   "c.COUNTERS_ID <= v.LAST_VALUE")),
              4);

    // A database whose COUNTERS has a row is left alone.
    OpenBefore(61080);
    access.ExecSQL(QStringLiteral("insert ID_VALUES(KEY_NAME, LAST_VALUE) values('IC#B', 3) "
                                  "insert COUNTERS(COUNTERS_ID, NAME, KEY_NAME) values(-1, 'Z', 'Z')"));
    ASSERT_TRUE(RunTo(61080).Ok);
    EXPECT_EQ(rows(QStringLiteral("select KEY_NAME from COUNTERS")), QStringLiteral("Z"));
}

// A failure rolls back every counter the step inserted.
TEST_F(Steps61076, AFailedMigrationAddsNoCounter)
{
    OpenBefore(61080);
    // A plain key whose counter name is longer than KEY_NAME allows fails
    // after the monthly counter went in.
    access.ExecSQL(QStringLiteral("insert ID_VALUES(KEY_NAME, LAST_VALUE) values('ICM#A#201001', 5) "
                                  "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('IC#%1', 1)")
                       .arg(QString(27, u'X')));
    access.ExecSQL(QStringLiteral("alter table COUNTERS add constraint CK_TEST check (len(KEY_NAME) < 20)"));
    const stepdb::TChainRun run = RunTo(61080);
    EXPECT_FALSE(run.Ok);
    EXPECT_EQ(count(QStringLiteral("select count(*) from COUNTERS")), 0);
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 61079);
}

// ------------------------------------------------------------ the procedure

struct TCounterCase
{
    const char *name;
    const char *measure;  // SQL literal or NULL
    const char *period, *hour, *initial, *value;
    const char *lastReset; // SQL expression
    int shift;
    int stored;           // the value written and handed back
    const char *newReset; // SQL expression the reset date must equal afterwards
};

const QString lastResetMonthsAgo(int n)
{
    return QStringLiteral("dateadd(mm, -%1, %2)").arg(n).arg(QLatin1String(MonthStart));
}

TEST_F(Steps61076, TheProcedureHandsOutValuesAndStartsAgainWhenThePeriodIsOver)
{
    OpenAt(61095);
    const QString today = QLatin1String(Today), month = QLatin1String(MonthStart);
    const QString twoMonthsAgo = lastResetMonthsAgo(2), yearStart = QStringLiteral("dateadd(mm, 1 - month(getdate()), %1)").arg(month);
    const struct
    {
        const char *name;
        QString measure, period, hour, initial, value, lastReset;
        int shift, stored;
        QString newReset;
    } cases[] = {
        {"monthly, run out two months after its reset", "'M'", "1", "0", "1", "9", twoMonthsAgo, 1, 2, month},
        {"monthly, within its month", "'M'", "1", "0", "1", "9", month, 1, 10, month},
        {"two-monthly, run out: the reset date moves by whole periods", "'M'", "2", "0", "0", "9",
         QStringLiteral("dateadd(mm, -5, %1)").arg(month), 3, 3, QStringLiteral("dateadd(mm, -1, %1)").arg(month)},
        {"daily, reset two days ago", "'D'", "1", "0", "0", "9", QStringLiteral("dateadd(dd, -2, %1)").arg(today), 1, 1,
         today},
        {"daily, reset today", "'D'", "1", "0", "0", "9", today, 1, 10, today},
        {"daily, reset yesterday but at hour 48", "'D'", "1", "48", "0", "9",
         QStringLiteral("dateadd(dd, -1, %1)").arg(today), 1, 10, QStringLiteral("dateadd(dd, -1, %1)").arg(today)},
        {"two-weekly, five weeks after its reset", "'W'", "2", "0", "100", "120",
         QStringLiteral("dateadd(dd, -35, %1)").arg(today), 5, 105, QStringLiteral("dateadd(dd, -7, %1)").arg(today)},
        {"weekly, reset this day", "'W'", "1", "0", "0", "4", today, 1, 5, today},
        {"yearly, two years after its reset", "'Y'", "1", "0", "0", "50",
         QStringLiteral("dateadd(yy, -2, %1)").arg(yearStart), 1, 1, yearStart},
        {"an unknown measure never runs out", "'X'", "1", "0", "0", "5", twoMonthsAgo, 1, 6, twoMonthsAgo},
        {"no period: a value below the initial one starts again", "NULL", "NULL", "NULL", "10", "3", twoMonthsAgo, 1, 11,
         today},
        {"no period: a value at the initial one goes on", "NULL", "NULL", "NULL", "10", "20", twoMonthsAgo, 1, 21,
         twoMonthsAgo},
        {"a negative shift stops at the initial value", "'M'", "1", "0", "3", "5", month, -4, 3, month},
        {"nulls count as 0 and no reset date as now", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", 2, 2, "NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        access.ExecSQL(QStringLiteral("delete from COUNTERS"));
        access.ExecSQL(QStringLiteral("insert COUNTERS(COUNTERS_ID, NAME, KEY_NAME, TEMPLATE, RESET_PERIOD_MEASURE, "
                                      "RESET_PERIOD, RESET_HOUR, INITIAL_VALUE, LAST_VALUE, LAST_RESET_DATE) values(900, "
                                      "'K', 'K', 'N-%VALUE%', %1, %2, %3, %4, %5, %6)")
                           .arg(c.measure, c.period, c.hour, c.initial, c.value, c.lastReset));
        const QString called = rows(QStringLiteral("declare @v int, @t varchar(50), @r int exec @r = "
                                                   "up_get_counter_value 'K', %1, @v output, @t output select @r, @v, @t")
                                        .arg(c.shift));
        EXPECT_EQ(called, QStringLiteral("0|%1|N-%VALUE%").arg(c.stored));
        const QString resetCheck = c.newReset == QLatin1String("NULL")
                                       ? QStringLiteral("case when LAST_RESET_DATE is null then 'ok' else 'moved' end")
                                       : QStringLiteral("case when LAST_RESET_DATE = %1 then 'ok' else convert(varchar(8), "
                                                        "LAST_RESET_DATE, 112) end")
                                             .arg(c.newReset);
        EXPECT_EQ(rows(QStringLiteral("select LAST_VALUE, %1 from COUNTERS").arg(resetCheck)),
                  QStringLiteral("%1|ok").arg(c.stored));
    }
}

// An unknown counter: the first version raises error 50002, the second
// creates it.  Inside a caller's transaction an error undoes only the
// procedure's own work; outside one, the procedure commits its own.
TEST_F(Steps61076, AnUnknownCounterAndTheCallersTransaction)
{
    const QString call = QStringLiteral("declare @v int, @t varchar(50) exec up_get_counter_value 'NEW', 3, @v output, "
                                        "@t output select @v, @t, @@trancount");
    const QString message = QStringLiteral("Error in up_get_counter_value - counter NEW does not exists.");
    OpenAt(61083);
    access.ExecSQL(QStringLiteral("create table CALLER_WORK(N int)"));
    try {
        access.ExecSQL(QStringLiteral("declare @v int, @t varchar(50) exec up_get_counter_value 'NEW', 3, @v output, @t output"));
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(message)) << e.what();
    }
    EXPECT_EQ(rows(QStringLiteral("begin try declare @v int, @t varchar(50) exec up_get_counter_value 'NEW', 3, @v "
                                  "output, @t output end try begin catch select error_number(), error_message() end catch")),
              QStringLiteral("50002|") + message);
    // Inside the caller's transaction: its work stays, and it can commit.
    EXPECT_EQ(rows(QStringLiteral("begin transaction insert CALLER_WORK values(1) begin try declare @v int, @t varchar(50) "
                                  "exec up_get_counter_value 'NEW', 3, @v output, @t output end try begin catch end catch "
                                  "select @@trancount, xact_state() commit transaction")),
              QStringLiteral("1|1"));
    EXPECT_EQ(rows(QStringLiteral("select N from CALLER_WORK")), QStringLiteral("1"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from COUNTERS")), 0);

    RunTo(61084);
    access.ExecSQL(QStringLiteral("delete from CALLER_WORK"));
    EXPECT_EQ(rows(call), QStringLiteral("3|%VALUE%|0"));
    EXPECT_EQ(rows(QStringLiteral("select c.NAME, c.KEY_NAME, c.LAST_VALUE, TEMPLATE, IS_AUTOCREATED, case when "
                                  "datediff(ss, LAST_RESET_DATE, getdate()) < 86400 then 'now' end, RESET_PERIOD_MEASURE "
                                  "from COUNTERS c, ID_VALUES v where v.KEY_NAME = 'COUNTERS' and c.COUNTERS_ID = "
                                  "v.LAST_VALUE")),
              QStringLiteral("NEW|NEW|3|%VALUE%|True|now|NULL"));
    // A caller that rolls back its transaction takes the counter's step
    // back with its own work; one that commits keeps both.
    access.ExecSQL(QStringLiteral("begin transaction insert CALLER_WORK values(2) declare @v int, @t varchar(50) exec "
                                  "up_get_counter_value 'NEW', 1, @v output, @t output rollback transaction"));
    access.ExecSQL(QStringLiteral("begin transaction insert CALLER_WORK values(3) declare @v int, @t varchar(50) exec "
                                  "up_get_counter_value 'NEW', 1, @v output, @t output commit transaction"));
    EXPECT_EQ(rows(QStringLiteral("select N from CALLER_WORK")), QStringLiteral("3"));
    EXPECT_EQ(rows(QStringLiteral("select LAST_VALUE from COUNTERS where KEY_NAME = 'NEW'")), QStringLiteral("4"));
    EXPECT_EQ(rows(QStringLiteral("select @@trancount")), QStringLiteral("0"));
}

// ------------------------------------------------------------ data steps

// The daily counter of calls replaces one of that key with a fresh counter
// under a new key.
TEST_F(Steps61076, TheDailyCallCounterIsFresh)
{
    OpenBefore(61094);
    access.ExecSQL(QStringLiteral("insert COUNTERS(COUNTERS_ID, NAME, KEY_NAME, LAST_VALUE) values(-5, 'old', "
                                  "'CALLS_COUNTER', 77)"));
    ASSERT_TRUE(RunTo(61094).Ok);
    EXPECT_EQ(rows(QStringLiteral("select NAME, TEMPLATE, case when LAST_RESET_DATE = %1 then 'today' end, RESET_HOUR, "
                                  "RESET_PERIOD, RESET_PERIOD_MEASURE, IS_SYSTEM, LAST_VALUE, case when COUNTERS_ID > 0 "
                                  "then 'new key' end from COUNTERS where KEY_NAME = 'CALLS_COUNTER'")
                       .arg(QLatin1String(Today))),
              QStringLiteral("Посуточный счетчик звонков|%VALUE%|today|0|1|D|True|NULL|new key"));
    // The counter draws the calls' numbers of the day.
    EXPECT_EQ(rows(QStringLiteral("declare @v int, @t varchar(50) exec up_get_counter_value 'CALLS_COUNTER', 1, @v "
                                  "output, @t output select @v")),
              QStringLiteral("1"));
}

// Bills take the visit that names them; payment lines the cancellation of
// their bill line unless they have payments, and the bill lines lose theirs.
TEST_F(Steps61076, BillsAndPaymentLinesTakeTheirVisitAndCancellation)
{
    OpenBefore(61086);
    for (int visit : {30, 31, 32})
        insert(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID,FM_BILL_ID"),
               QStringLiteral("%1,%2").arg(visit).arg(visit == 30 ? 1 : 3));
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID,MOTCONSU_ID"), QStringLiteral("1,NULL"));
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID,MOTCONSU_ID"), QStringLiteral("2,NULL"));
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID,MOTCONSU_ID"), QStringLiteral("3,31"));
    runTo(61088);
    EXPECT_EQ(rows(QStringLiteral("select FM_BILL_ID, MOTCONSU_ID from FM_BILL where FM_BILL_ID > 0 order by FM_BILL_ID")),
              QStringLiteral("1|30;2|NULL;3|31"));

    insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,CANCEL"), QStringLiteral("10,1"));
    insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,CANCEL"), QStringLiteral("11,0"));
    insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,CANCEL"), QStringLiteral("12,NULL"));
    const struct
    {
        int line, billLine;
        bool paid;
    } lines[] = {{100, 10, false}, {101, 10, true}, {102, 11, false}, {103, 12, false}};
    for (const auto &l : lines) {
        insert(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID,CANCEL"),
               QStringLiteral("%1,%2,NULL").arg(l.line).arg(l.billLine));
        if (l.paid)
            insert(QStringLiteral("FM_PAYMENTS"), QStringLiteral("FM_PAYMENTS_ID,FM_BILLDET_PAY_ID"),
                   QStringLiteral("500,%1").arg(l.line));
    }
    runTo(61090);
    EXPECT_EQ(rows(QStringLiteral("select FM_BILLDET_PAY_ID, CANCEL from FM_BILLDET_PAY where FM_BILLDET_PAY_ID >= 100 "
                                  "order by 1")),
              QStringLiteral("100|True;101|False;102|False;103|False"));
    EXPECT_EQ(rows(QStringLiteral("select isnullable from syscolumns where id = object_id('FM_BILLDET_PAY') and name = "
                                  "'CANCEL'")),
              QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from syscolumns where id = object_id('FM_BILLDET') and name = 'CANCEL'")),
              0);
}

// Patient discounts without line numbers are emptied and rebuilt with
// them, in the version's transaction: a failing version keeps the rows.  A
// table that has line numbers is left alone.
TEST_F(Steps61076, PatientDiscountsAreRebuiltWithLineNumbersOnce)
{
    const QString discounts = QStringLiteral("select PATIENTS_DISCOUNT_ID from PATIENTS_DISCOUNT order by 1");
    auto twoDiscounts = [this] {
        for (int id : {1, 2})
            insert(QStringLiteral("PATIENTS_DISCOUNT"), QStringLiteral("PATIENTS_DISCOUNT_ID,PATIENTS_ID"),
                   QStringLiteral("%1,%1").arg(id));
    };
    const QStringList tables = {QStringLiteral("PATIENTS_DISCOUNT")};

    // Without line numbers (as the chain leaves the table): the rows go
    // and the columns come.
    OpenBefore(61095);
    twoDiscounts();
    runTo(61095);
    EXPECT_EQ(rows(discounts), QString());
    EXPECT_EQ(rows(QStringLiteral("select FIELD_NAME, REQUIRED, CUSTOM from METAFIELD where TABLE_NAME = "
                                  "'PATIENTS_DISCOUNT' and FIELD_NAME in ('N_LINE', 'MEDECINS_ID', 'MODIFY_DATE_TIME') "
                                  "order by 1"))
                  .remove(u'\r'),
              QStringLiteral("MEDECINS_ID|True|System=T\nIsVisible=F\nCanModify=F\nMdGloss=F\nLabel=Врач;"
                             "MODIFY_DATE_TIME|False|System=T\nIsVisible=F\nCanModify=F\nMdGloss=F\nLabel=Дата "
                             "изменения записи;N_LINE|True|System=T\nIsVisible=F\nCanModify=F\nMdGloss=F\nLabel=№"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from sysindexes where id = object_id('PATIENTS_DISCOUNT') and name = "
                                   "'idxPatients_ID_N_Line' and status & 2 = 2")),
              1);

    // With line numbers: nothing changes, nothing is deleted.
    OpenBefore(61095);
    access.ExecSQL(QStringLiteral("alter table PATIENTS_DISCOUNT add N_LINE int null"));
    access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, METATYPE, DATATYPE, FSIZE, "
                                  "FPREC, ORD) select TABLE_NAME, 'N_LINE', 0, 1, METATYPE, DATATYPE, 0, 0, 99 from "
                                  "METAFIELD where TABLE_NAME = 'PATIENTS_DISCOUNT' and FIELD_NAME = 'PATIENTS_ID'"));
    metadataChanged();
    twoDiscounts();
    const QStringList before = stepdb::SchemaDump(access, tables);
    runTo(61095);
    EXPECT_EQ(rows(discounts), QStringLiteral("1;2"));
    EXPECT_EQ(stepdb::SchemaDump(access, tables), before);

    // A version that fails after the delete keeps the rows: here the
    // metadata refuses the line number.
    OpenBefore(61095);
    access.ExecSQL(QStringLiteral("alter table METAFIELD add constraint CK_NO_LINE check (not (TABLE_NAME = "
                                  "'PATIENTS_DISCOUNT' and FIELD_NAME = 'N_LINE'))"));
    twoDiscounts();
    const stepdb::TChainRun run = RunTo(61095);
    EXPECT_FALSE(run.Ok);
    EXPECT_EQ(rows(discounts), QStringLiteral("1;2"));
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 61094);
}

// On an Oracle server the procedure's two versions refuse with the step's
// own message.
TEST_F(Steps61076, OnAnOracleServerTheProcedureStepsRefuse)
{
    OpenBefore(61076);
    const QStringList steps = {"SetVersion61082", "SetVersion61084"};
    const QStringList messages = messagesOnOracle(steps);
    for (qsizetype i = 0; i < steps.size(); ++i)
        EXPECT_EQ(messages[i], steps[i] + QStringLiteral(" is supported only for Microsoft SQL Server."));
}

// The tables these steps declare, as the catalogue and the metadata hold
// them after the last step.
TEST_F(Steps61076, TheSchemaTheStepsLeave)
{
    OpenAt(61095);
    const QStringList tables = {"CALL_SOURCES", "CALLS",      "COUNTERS",         "FM_BILL",   "FM_BILLDET",
                                "FM_BILLDET_PAY", "MED_ASSISTANTS", "MEDDEP", "MEDEXAM", "MEDMODEL",
                                "PATIENTS_DISCOUNT", "SC_GROUPS", "SC_PARAMS", "SC_SCRIPTS", "SC_TABLES", "TEMPLATE"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_61076_schema.txt"));
    // Both versions of the procedure ran on the stand-in: the second is
    // the one kept.
    EXPECT_TRUE(test_support::Value(access, QStringLiteral("select object_definition(object_id('up_get_counter_value'))"))
                    .toString()
                    .contains(QLatin1String("exec up_get_id 'COUNTERS', 1, @ID = @ID output")));
}

} // namespace test_steps_61076_cpp
