// The DATABASE steps from 72131 on: the schema they leave, their guards,
// the instalment schemes, the empty head movements, the cleaning of
// repeated custom properties, the exchange triggers, the counter procedure
// alone and under two sessions, and other servers.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tools/vx_setup/support/resloader.h"

#include <iostream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace test_steps_72131_cpp {

// Drives a test database through the upgrade steps and compares what they leave with literal
// strings and reviewed text files. A test opens the database just before a step, seeds rows and
// runs to the step or on to the last one, then reads the result back as one text, columns joined
// by a bar and rows by a semicolon. Rows that a step must transform are seeded before the run.
// Rows that should meet the finished triggers or counter procedure are seeded after it. The
// helpers, the seeding and the checks share one connection, while the concurrency test opens two
// more sessions.
constexpr int LastStep = 72157;

// The helpers and the tests' own statements run on the same inherited connection. The transaction
// tests depend on this: a transaction begun with exec is the one in which counter() then calls the
// procedure.
class Steps72131 : public stepdb::StepRows
{
protected:
    // Returning std::string lets EXPECT_EQ compare by content with a plain literal and print both
    // sides readably. Row order is part of the compared text, so a query that gives several rows
    // needs an order by.
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
    QString failure(const QString &sql)
    {
        // Only Exception is turned into text; anything else passes through and fails the test.
        try {
            access.ExecSQL(sql);
        } catch (const Exception &e) {
            return e.Message();
        }
        // An empty text means that the statement succeeded, so a test looking for an error message
        // also fails when no error came.
        return QString();
    }
    // One value of the counter and its template, "value|template".
    std::string counter(const char *key, const char *shift)
    {
        // The call and the final select form one batch because the variables live only that long.
        // The shift is pasted without quotes, so "null" arrives as an SQL null and "-20" as a
        // number. The key is quoted, so a null key cannot be passed this way.
        return value(QStringLiteral("declare @v int, @t varchar(50)\r\nexec up_get_counter_value '%1', %2, @v output, "
                                    "@t output\r\nselect @v, @t")
                         .arg(QLatin1String(key), QLatin1String(shift)));
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps72131, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(72131);
    // The journal limit is set before the position is read, because expectEveryObjectRan later
    // uses that position to find where this run began.
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    // ASSERT ends the test here: after a broken run the schema comparison would only bury the real
    // error under differences that follow from it.
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 72131 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {"CP_STANDART_MNN",   "DM_COSTS",         "DM_DOC_INT_PROPS",
                                "DM_MEDS",           "DM_MEDS_MEASURES", "DM_TRANSFERS",
                                "FM_CONTR",          "FM_CONTR_PRE_PAY_SCHEMA",
                                "FM_COURS_TYPE",     "FM_PPSLINK_PERIODS", "FM_PRE_PAY_SCHEMA",
                                "HL7_EVENTS",        "LAB_METHODS",      "MEDDEP",
                                "MEDECINS",          "MODELS",           "PATIENTS_MERGE_TASKS",
                                "PLANNING",          "PLANNING_EXCHANGE_EVENTS",
                                "PLANNING_EXCHANGE_LINKS", "PL_EXCL",    "PL_SUBJ"};
    // Only the tables listed above are compared, so a table touched by a new step needs its name
    // in the list as well as its text in the reviewed file. The added newline gives the dump a
    // final line end.
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_72131_schema.txt"));
    // The eight names make the expected 8. The count shows that the objects exist, but not which
    // one is missing nor what they contain. A name added to the list must raise the number too.
    EXPECT_EQ(value("select count(*) from sysobjects where name in ('PLANNING_EXCHANGE', 'PL_EXCL_EXCHANGE', "
                    "'PL_EXCL_EXCHANGE_DEL', 'pl_GetMedecinGridFunc', 'pl_SearchVisitTime', 'pl_AddVisit', "
                    "'up_get_counter_value', 'GetPatientFizDebtStr')"),
              "8");
    // A second run over the finished database must find nothing to do, which shows that the
    // versions were recorded and that no step is pending again.
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

TEST_F(Steps72131, TheGuardsPassTheirStepsOver)
{
    // Two rows share step 72150 because either number alone must pass it over. The HOLDLOCK query
    // finds the new procedure text, so it gives 1 when the step ran. The RENDERED query finds the
    // condition twice, which only the earlier text has, so there it is the passed-over step that
    // gives 1.
    const struct
    {
        const char *name;
        int alias, step;
        // The field "without" is the result when the alias is not recorded and the step does its
        // work; "with" is the result when it is recorded and the step is passed over.
        const char *sql, *without, *with;
    } cases[] = {
        {"71211: the counter procedure", 71211, 72150,
         "select count(*) from syscomments where id = object_id('up_get_counter_value') and text like '%HOLDLOCK%'", "1",
         "0"},
        {"70356: the counter procedure", 70356, 72150,
         "select count(*) from syscomments where id = object_id('up_get_counter_value') and text like '%HOLDLOCK%'", "1",
         "0"},
        {"71213: the debt text", 71213, 72146,
         "select count(*) from syscomments where id = object_id('GetPatientFizDebtStr') and text like '%RENDERED = 0%"
         "RENDERED = 0%'",
         "0", "1"},
        {"71214: the head movements", 71214, 72141, "select count(*) from DATA_TRANSFERS", "1", "2"},
    };
    for (const auto &c : cases) {
        // Both states are tried, since a guard that skipped in both cases or in neither would
        // still satisfy one of them.
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            // The database is opened again on each pass: the step must be pending once more, and
            // the alias recorded by an earlier pass must not be there.
            OpenBefore(c.step);
            // Row 1 is an empty head and row 2 its child with a department. If the step runs, row
            // 1 goes and one row is left; if it is passed over, both stay.
            if (c.step == 72141)
                fixtures({"insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE) values (1, 1)",
                          "insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE, PARENT_TRANSFERS_ID, MAIN_DEP_ID) values "
                          "(2, 2, 1, 5)"});
            // The number has to be in place before the run, as the guard is consulted when the
            // step's turn comes.
            if (recorded)
                record(c.alias);
            runTo(c.step);
            EXPECT_EQ(value(c.sql), recorded ? c.with : c.without);
        }
    }
}

// ------------------------------------------------------------ data

// Template contracts with instalment payment move to standard schemes:
// the same text and periods in the same order share one scheme (an
// existing one too), another order makes another; the contracts' periods
// go, each gets a link to its scheme and loses its text.
TEST_F(Steps72131, TheInstalmentSchemesOfTemplateContracts)
{
    OpenBefore(72136);
    // Period keys start with the contract's number and their order is the period order. Contract 1
    // has 6 months at 50 and then 12 at 50.5, contract 2 the same, and contract 3 the same pairs
    // reversed under keys 31 and 32. Contract 4 repeats the text and the single period of scheme
    // 500, so it must be linked to that scheme and not to a copy.
    fixtures({"insert FM_PRE_PAY_SCHEMA(FM_PRE_PAY_SCHEMA_ID, CODE, LABEL, PAY_INSTALLMENTS) values (500, 'OLD', 'old', "
              "'quarterly')",
              "insert FM_PPSLINK_PERIODS(FM_PPSLINK_PERIODS_ID, FM_PRE_PAY_SCHEMA_ID, MONTHS, PERCENTAGE) values "
              "(500, 500, 3, 25)",
              // two with the same text and periods, one with them in another order
              "insert FM_CONTR(FM_CONTR_ID, CODE, IS_TEMPLATE, PAYMENT_TYPE, PAY_INSTALLMENTS) values (1, 'C1', 1, 'I', 'halves')",
              "insert FM_CONTR(FM_CONTR_ID, CODE, IS_TEMPLATE, PAYMENT_TYPE, PAY_INSTALLMENTS) values (2, 'C2', 1, 'I', 'halves')",
              "insert FM_CONTR(FM_CONTR_ID, CODE, IS_TEMPLATE, PAYMENT_TYPE, PAY_INSTALLMENTS) values (3, 'C3', 1, 'I', 'halves')",
              // the existing scheme's text and period
              "insert FM_CONTR(FM_CONTR_ID, CODE, IS_TEMPLATE, PAYMENT_TYPE, PAY_INSTALLMENTS) values (4, 'C4', 1, 'I', 'quarterly')",
              // not a template, not instalment
              "insert FM_CONTR(FM_CONTR_ID, CODE, IS_TEMPLATE, PAYMENT_TYPE, PAY_INSTALLMENTS) values (5, 'C5', 0, 'I', 'halves')",
              "insert FM_CONTR(FM_CONTR_ID, CODE, IS_TEMPLATE, PAYMENT_TYPE, PAY_INSTALLMENTS) values (6, 'C6', 1, 'P', 'halves')",
              "insert FM_CLINK_PERIODS(FM_CLINK_PERIODS_ID, FM_CONTR_ID, MONTHS, PERCENTAGE) values (11, 1, 6, 50)",
              "insert FM_CLINK_PERIODS(FM_CLINK_PERIODS_ID, FM_CONTR_ID, MONTHS, PERCENTAGE) values (12, 1, 12, 50.5)",
              "insert FM_CLINK_PERIODS(FM_CLINK_PERIODS_ID, FM_CONTR_ID, MONTHS, PERCENTAGE) values (21, 2, 6, 50)",
              "insert FM_CLINK_PERIODS(FM_CLINK_PERIODS_ID, FM_CONTR_ID, MONTHS, PERCENTAGE) values (22, 2, 12, 50.5)",
              "insert FM_CLINK_PERIODS(FM_CLINK_PERIODS_ID, FM_CONTR_ID, MONTHS, PERCENTAGE) values (31, 3, 12, 50.5)",
              "insert FM_CLINK_PERIODS(FM_CLINK_PERIODS_ID, FM_CONTR_ID, MONTHS, PERCENTAGE) values (32, 3, 6, 50)",
              "insert FM_CLINK_PERIODS(FM_CLINK_PERIODS_ID, FM_CONTR_ID, MONTHS, PERCENTAGE) values (41, 4, 3, 25)",
              "insert FM_CLINK_PERIODS(FM_CLINK_PERIODS_ID, FM_CONTR_ID, MONTHS, PERCENTAGE) values (51, 5, 1, 10)",
              "insert FM_CLINK_PERIODS(FM_CLINK_PERIODS_ID, FM_CONTR_ID, MONTHS, PERCENTAGE) values (61, 6, 1, 10)"});
    runTo(72136);
    // Each contract's scheme, named by its text and periods.
    EXPECT_EQ(value("select C.FM_CONTR_ID, S.PAY_INSTALLMENTS, S.LABEL, case when S.CODE = convert(varchar(20), "
                    "S.FM_PRE_PAY_SCHEMA_ID) then 'key' else S.CODE end, (select count(*) from FM_PPSLINK_PERIODS P "
                    "where P.FM_PRE_PAY_SCHEMA_ID = S.FM_PRE_PAY_SCHEMA_ID) from FM_CONTR_PRE_PAY_SCHEMA C inner join "
                    "FM_PRE_PAY_SCHEMA S on S.FM_PRE_PAY_SCHEMA_ID = C.FM_PRE_PAY_SCHEMA_ID order by 1"),
              "1|halves|halves|key|2;2|halves|halves|key|2;3|halves|halves|key|2;4|quarterly|old|OLD|1");
    // The query above shows the same text, label and period count for contracts 1, 2 and 3, so it
    // cannot tell a shared scheme from a copy. Counting distinct keys can: 1 means that contracts
    // 1 and 2 share one.
    EXPECT_EQ(value("select count(distinct FM_PRE_PAY_SCHEMA_ID) from FM_CONTR_PRE_PAY_SCHEMA where FM_CONTR_ID in (1, "
                    "2)"),
              "1");
    // Contract 3 has the same periods in another order, so together with contract 1 it must give
    // two schemes.
    EXPECT_EQ(value("select count(distinct FM_PRE_PAY_SCHEMA_ID) from FM_CONTR_PRE_PAY_SCHEMA where FM_CONTR_ID in (1, "
                    "3)"),
              "2");
    // Sorting by the new period keys shows that the order was carried over: 12 months comes before
    // 6, as under contract 3's old keys 31 and 32.
    EXPECT_EQ(value("select P.MONTHS, P.PERCENTAGE from FM_PPSLINK_PERIODS P inner join FM_CONTR_PRE_PAY_SCHEMA C on "
                    "C.FM_PRE_PAY_SCHEMA_ID = P.FM_PRE_PAY_SCHEMA_ID where C.FM_CONTR_ID = 3 order by "
                    "P.FM_PPSLINK_PERIODS_ID"),
              "12|50.5;6|50");
    // Contracts 1 to 4 have lost their text and periods. Contract 5 is no template and contract 6
    // has payment type 'P', so both keep their text and their one period.
    EXPECT_EQ(value("select FM_CONTR_ID, isnull(PAY_INSTALLMENTS, 'null'), (select count(*) from FM_CLINK_PERIODS P "
                    "where P.FM_CONTR_ID = C.FM_CONTR_ID) from FM_CONTR C where FM_CONTR_ID between 1 and 6 order by 1"),
              "1|null|0;2|null|0;3|null|0;4|null|0;5|halves|1;6|halves|1");
    // This counts link rows with a missing or non-positive key, so 0 means that every link
    // received a proper one.
    EXPECT_EQ(value("select count(*) from FM_CONTR_PRE_PAY_SCHEMA where FM_CONTR_PRE_PAY_SCHEMA_ID is null or "
                    "FM_CONTR_PRE_PAY_SCHEMA_ID <= 0"),
              "0");
}

// An empty head movement hands its records to its child and goes; a head
// with several children is handled on its first row; a head with a
// department or a parent stays.
TEST_F(Steps72131, TheEmptyHeadMovementsGo)
{
    OpenBefore(72141);
    // Head 1 has one child, which also names it as main record; head 3 has two children, 4 and 5.
    // Heads 6 and 8 each carry a department, one in MAIN_DEP_ID and the other in ARRIVE_DEP_ID,
    // and either column is enough to keep them. Row 7 has no department but has a parent, so it
    // stays too.
    fixtures({"insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE) values (1, 1)",
              "insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE, PARENT_TRANSFERS_ID, MAIN_RECORD_ID) values (2, 2, 1, 1)",
              "insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE) values (3, 3)",
              "insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE, PARENT_TRANSFERS_ID) values (4, 4, 3)",
              "insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE, PARENT_TRANSFERS_ID) values (5, 5, 3)",
              "insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE, MAIN_DEP_ID) values (6, 6, 7)",
              "insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE, PARENT_TRANSFERS_ID) values (7, 7, 6)",
              "insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE, ARRIVE_DEP_ID) values (8, 8, 7)",
              "insert DATA_TRANSFERS(DATA_TRANSFERS_ID, N_LINE, PARENT_TRANSFERS_ID) values (9, 9, 8)",
              "insert MOTCONSU(MOTCONSU_ID, DATA_TRANSFERS_ID) values (1, 1)",
              "insert MOTCONSU(MOTCONSU_ID, DATA_TRANSFERS_ID) values (3, 3)",
              "insert MOTCONSU(MOTCONSU_ID, DATA_TRANSFERS_ID) values (6, 6)"});
    runTo(72141);
    // Row 2 reads 2|0|0 because both its parent and its main record pointed to the removed row 1
    // and were cleared. Rows 4 and 5 both lose parent 3, while 7 and 9 keep theirs.
    EXPECT_EQ(value("select DATA_TRANSFERS_ID, isnull(PARENT_TRANSFERS_ID, 0), isnull(MAIN_RECORD_ID, 0) from "
                    "DATA_TRANSFERS where DATA_TRANSFERS_ID < 10 order by 1"),
              "2|0|0;4|0|0;5|0|0;6|0|0;7|6|0;8|0|0;9|8|0");
    // The record of head 3 goes to child 4, the first of its two children, and not to 5. The
    // record of head 6 does not move because that head stays.
    EXPECT_EQ(value("select MOTCONSU_ID, DATA_TRANSFERS_ID from MOTCONSU where MOTCONSU_ID in (1, 3, 6) order by 1"),
              "1|2;3|4;6|6");
}

// Of each name repeated in a custom text the last line stays, whatever
// the case; a text without repeats stays as it is, nameless lines too.
TEST_F(Steps72131, RepeatedCustomNamesAreRemovedFromTheMetadata)
{
    OpenBefore(72147);
    const struct
    {
        // A repeat causes the whole text to be rewritten, and then the nameless lines go as well:
        // "=x", "A=1", a blank line and "A=2" leave only "A=2". Blanks count as part of a name, so
        // "A" and "A " are not repeats of each other.
        const char *name, *custom, *expected;
    } cases[] = {
        {"no repeats", "A=1\r\nB=2\r\n", "A=1\r\nB=2\r\n"},
        {"no repeats, nameless lines", "A=1\r\n=x\r\n  =y\r\nB=2", "A=1\r\n=x\r\n  =y\r\nB=2"},
        {"a repeat", "A=1\r\nB=2\r\nA=3\r\n", "B=2\r\nA=3\r\n"},
        {"a repeat in another case", "Label=x\r\nB=2\r\nLABEL=y\r\n", "B=2\r\nLABEL=y\r\n"},
        {"a repeat and nameless lines", "=x\r\nA=1\r\n \r\nA=2\r\n", "A=2\r\n"},
        {"a name with blanks is another name", "A=1\r\nA =2\r\n", "A=1\r\nA =2\r\n"},
    };
    // Each case on a field of its own.
    const QStringList fields = test_support::Column(
        access, QStringLiteral("select FIELD_NAME from METAFIELD where TABLE_NAME = 'PL_SUBJ' order by FIELD_NAME"));
    // The cases are matched to fields by position, so with fewer fields than cases the loops below
    // would index past the end of the list.
    ASSERT_GE(fields.size(), qsizetype(std::size(cases)));
    // The texts are pasted into a quoted SQL literal, line ends included, so a new case must not
    // contain a single quote.
    for (size_t i = 0; i < std::size(cases); ++i)
        access.ExecSQL(QStringLiteral("update METAFIELD set CUSTOM = '%1' where TABLE_NAME = 'PL_SUBJ' and FIELD_NAME = "
                                      "'%2'")
                           .arg(QString::fromLatin1(cases[i].custom), fields[qsizetype(i)]));
    exec("update METATABLE set CUSTOM = 'Label=a' + char(13) + char(10) + 'label=b' where TABLE_NAME = 'PL_EXAM'");
    runTo(72147);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(rows(QStringLiteral("select CUSTOM from METAFIELD where TABLE_NAME = 'PL_SUBJ' and FIELD_NAME = '%1'")
                           .arg(fields[qsizetype(i)])),
                  QLatin1String(cases[i].expected));
    }
    // The seeded text had no line end after its last line, but the rewritten one has. Compare the
    // case above that ends in "B=2": it has no repeat, is not rewritten and gains nothing.
    EXPECT_EQ(value("select CUSTOM from METATABLE where TABLE_NAME = 'PL_EXAM'"), "label=b\r\n");
}

// ------------------------------------------------------------ the exchange triggers

// Each client statement on an appointment or a schedule event of a
// subject with an Exchange user records one event, with one link row per
// record; deletes of events are recorded without a link.
TEST_F(Steps72131, TheExchangeTriggersRecordOneEventPerClientStatement)
{
    // The run goes on to the last step because the triggers of 72143 get new texts in 72145. The
    // subjects are seeded after it, one with a user, one with an empty user and one with null; the
    // last two must count alike as having none.
    OpenBefore(72143);
    runTo(LastStep);
    fixtures({"insert PL_SUBJ(PL_SUBJ_ID, EXCHANGE_CODE) values (1, 'user@clinic')",
              "insert PL_SUBJ(PL_SUBJ_ID, EXCHANGE_CODE) values (2, '')",
              "insert PL_SUBJ(PL_SUBJ_ID) values (3)"});
    const struct
    {
        // The statements build on each other, so their order matters: "status 0" also takes back
        // the earlier cancellation, and "moved to the subject" needs appointment 2 made for a
        // subject without a user. An expected text is record, type and action, with P for PLANNING
        // rows and E for PL_EXCL rows; an empty one means that no event may appear.
        const char *name, *statement, *events;
    } cases[] = {
        {"an appointment made", "insert PLANNING(PLANNING_ID, PL_SUBJ_ID, HEURE) values (1, 1, 900)", "1|P|U"},
        {"of a subject without Exchange user", "insert PLANNING(PLANNING_ID, PL_SUBJ_ID) values (2, 2)", ""},
        {"of a subject with a null user", "insert PLANNING(PLANNING_ID, PL_SUBJ_ID) values (3, 3)", ""},
        {"DATE_CONS", "update PLANNING set DATE_CONS = '2026-05-01' where PLANNING_ID = 1", "1|P|U"},
        {"HEURE", "update PLANNING set HEURE = 1000 where PLANNING_ID = 1", "1|P|U"},
        {"DUREE", "update PLANNING set DUREE = 30 where PLANNING_ID = 1", "1|P|U"},
        {"PL_EXAM_ID", "update PLANNING set PL_EXAM_ID = 0 where PLANNING_ID = 1", "1|P|U"},
        {"PATIENTS_ID", "update PLANNING set PATIENTS_ID = 0 where PLANNING_ID = 1", "1|P|U"},
        {"cancelled", "update PLANNING set CANCELLED = 1 where PLANNING_ID = 1", "1|P|A"},
        {"status 1", "update PLANNING set STATUS = 1 where PLANNING_ID = 1", "1|P|D"},
        {"status 2", "update PLANNING set STATUS = 2 where PLANNING_ID = 1", ""},
        {"status 0", "update PLANNING set STATUS = 0, CANCELLED = 0 where PLANNING_ID = 1", "1|P|U"},
        {"a column not watched", "update PLANNING set DATE_START = getdate() where PLANNING_ID = 1", ""},
        {"moved to the subject", "update PLANNING set PL_SUBJ_ID = 1 where PLANNING_ID = 2", "2|P|U"},
        {"an event made", "insert PL_EXCL(PL_EXCL_ID, PL_SUBJ_ID, NAME) values (1, 1, 'away')", "1|E|U"},
        {"of a subject without Exchange user", "insert PL_EXCL(PL_EXCL_ID, PL_SUBJ_ID) values (2, 2)", ""},
        {"FROM_DATE", "update PL_EXCL set FROM_DATE = '2026-05-01' where PL_EXCL_ID = 1", "1|E|U"},
        {"TO_TIME", "update PL_EXCL set TO_TIME = 1000 where PL_EXCL_ID = 1", "1|E|U"},
        {"PL_LEG_ID", "update PL_EXCL set PL_LEG_ID = 0 where PL_EXCL_ID = 1", "1|E|U"},
        {"NAME", "update PL_EXCL set NAME = 'ill' where PL_EXCL_ID = 1", "1|E|U"},
        {"an event column not watched", "update PL_EXCL set DATE_END = getdate() where PL_EXCL_ID = 1", ""},
        {"an event deleted", "delete from PL_EXCL where PL_EXCL_ID = 1", "1|E|D"},
        {"an event of a subject without user deleted", "delete from PL_EXCL where PL_EXCL_ID = 2", ""},
    };
    // Highest event key after the previous statement. Only events with a greater key belong to the
    // current one, so each case is judged alone although the table keeps filling.
    int seen = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.statement);
        const QString sql = QString::fromUtf8(c.statement);
        if (sql.startsWith(QLatin1String("insert")))
            fixture(c.statement, true);
        else
            access.ExecSQL(sql);
        EXPECT_EQ(value(QStringLiteral("select RECORD_ID, REC_TYPE, ACTION_TYPE from PLANNING_EXCHANGE_EVENTS where "
                                       "PLANNING_EXCHANGE_EVENTS_ID > %1 order by PLANNING_EXCHANGE_EVENTS_ID")
                            .arg(seen)),
                  c.events);
        // On an empty table max gives null; isnull turns it into 0 so that the next query still
        // compares with a number.
        seen = rows(QStringLiteral("select isnull(max(PLANNING_EXCHANGE_EVENTS_ID), 0) from PLANNING_EXCHANGE_EVENTS"))
                   .toInt();
    }
    // Appointment 1 caused many events but has a single link row. Appointment 2 got its link only
    // when it was moved to the subject with a user, and the link of event 1 outlasts the event's
    // deletion.
    EXPECT_EQ(value("select RECORD_ID, REC_TYPE, isnull(EXCHANGE_APP_ID, 'null') from PLANNING_EXCHANGE_LINKS order by "
                    "2, 1"),
              "1|E|null;1|P|null;2|P|null");
    EXPECT_EQ(value("select count(*) from PLANNING_EXCHANGE_EVENTS where CREATION_DATE is null"), "0");
}

// The stand-alone triggers are not the kernel's: a regeneration of the
// kernel's triggers leaves them.
TEST_F(Steps72131, TheExchangeTriggersSurviveARebuildOfTheKernelsTriggers)
{
    OpenBefore(72143);
    runTo(LastStep);
    // The steps have changed the schema, so the metadata is loaded after them and before the
    // triggers are rebuilt from it.
    access.LoadMetadata();
    TKrnUpgrade::RebuildTriggers(&access, 7);
    EXPECT_EQ(value("select name from sysobjects where OBJECTPROPERTY(id, N'IsTrigger') = 1 and (name like "
                    "'%EXCHANGE' or name like '%EXCHANGE_DEL') order by name"),
              "PLANNING_EXCHANGE;PL_EXCL_EXCHANGE;PL_EXCL_EXCHANGE_DEL");
    // The names alone do not show that the triggers still work, so an appointment is made and must
    // record its one event.
    fixtures({"insert PL_SUBJ(PL_SUBJ_ID, EXCHANGE_CODE) values (1, 'user@clinic')"});
    fixture("insert PLANNING(PLANNING_ID, PL_SUBJ_ID) values (1, 1)", true);
    EXPECT_EQ(value("select count(*) from PLANNING_EXCHANGE_EVENTS"), "1");
}

// The second trigger texts against the first, and the third debt text
// against the second: the billed sum of every line, rendered or not.
TEST_F(Steps72131, TheLaterTextsDifferFromTheEarlierAsReviewed)
{
    // Each pair names an earlier and a later resource text. Only these texts are compared, so the
    // test opens no database.
    const char *const pairs[][2] = {{"db_planning_exchange_72143", "db_planning_exchange_72145"},
                                    {"db_pl_excl_exchange_72143", "db_pl_excl_exchange_72145"},
                                    {"db_getpatientfizdebtstr_72114", "db_getpatientfizdebtstr_72146"}};
    QStringList diff;
    for (const auto &p : pairs)
        diff << QStringLiteral("%1 -> %2").arg(QLatin1String(p[0]), QLatin1String(p[1]))
             << changedLines(ResourceText(QLatin1String(p[0])).split(u'\n'),
                             ResourceText(QLatin1String(p[1])).split(u'\n'));
    stepdb::ExpectReviewedText(diff.join(u'\n') + u'\n', QStringLiteral("steps_72131_later_texts_diff.txt"));
}

// ------------------------------------------------------------ the counter

// Each case: the counter's row (none: an unknown key) with its last reset
// some units ago, the shift, what the call returns, and what the row then
// holds: its last value, the days since its reset date, its template and
// whether it was made by the call.
TEST_F(Steps72131, TheCounterHandsOutValuesAsItsSettingsSay)
{
    OpenBefore(72150);
    runTo(72150);
    // With 7, 0, 'D', 1 and a reset two days ago, the period is over: counting restarts at the
    // initial 0, shift 1 gives 1, and the reset date becomes today. With period 3, two days are
    // not enough, so 7 becomes 8 and the date stays. Reset hour 50 puts the expiry off, so there
    // too 7 becomes 8.
    const struct
    {
        // The field "row" holds last value, initial value, period measure, period and reset hour,
        // pasted as SQL; "ago" is the unit and number for dateadd. Without a period the initial
        // value is still a floor: 10 with shift -20 stops at 5, and a last value of 2 under an
        // initial 5 starts from 5 and gives 6.
        const char *name, *row, *ago, *shift, *expected, *stored;
    } cases[] = {
        {"an unknown key is created", nullptr, nullptr, "1", "1|%VALUE%", "1|0|%VALUE%|True"},
        {"a null shift counts as 0", "10, null, null, null, null", "dd, -2", "null", "10|T", "10|2|T|False"},
        {"a negative shift stops at the initial value", "10, 5, null, null, null", "dd, -2", "-20", "5|T",
         "5|2|T|False"},
        {"below its initial value without period", "2, 5, null, null, null", "dd, -2", "1", "6|T", "6|0|T|False"},
        {"D 1, reset two days ago", "7, 0, 'D', 1, 0", "dd, -2", "1", "1|T", "1|0|T|False"},
        {"D 1, reset now", "7, 0, 'D', 1, 0", "dd, 0", "1", "8|T", "8|0|T|False"},
        {"D 3, reset two days ago", "7, 0, 'D', 3, 0", "dd, -2", "1", "8|T", "8|2|T|False"},
        {"W 1, reset two weeks ago", "7, 0, 'W', 1, 0", "wk, -2", "1", "1|T", "1|0|T|False"},
        {"M 1, reset five months ago", "7, 0, 'M', 1, 0", "mm, -5", "1", "1|T", "1|0|T|False"},
        {"Y 1, reset two years ago", "7, 0, 'Y', 1, 0", "yy, -2", "2", "2|T", "2|0|T|False"},
        {"M 0, reset five months ago: reset to today", "7, 0, 'M', 0, 0", "mm, -5", "1", "1|T", "1|0|T|False"},
        {"D 1, reset hour 50, reset two days ago", "7, 0, 'D', 1, 50", "dd, -2", "1", "8|T", "8|2|T|False"},
        {"a measure without period never expires", "7, 0, 'D', null, 0", "dd, -2", "1", "8|T", "8|2|T|False"},
    };
    int id = 900100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A key of its own for each case keeps the draws apart. The increment comes first, so the
        // first case uses 900101 both in its key and as its row's COUNTERS_ID.
        const QString key = QStringLiteral("K%1").arg(++id);
        if (c.row)
            access.ExecSQL(QStringLiteral("insert COUNTERS(COUNTERS_ID, KEY_NAME, NAME, LAST_VALUE, INITIAL_VALUE, "
                                          "RESET_PERIOD_MEASURE, RESET_PERIOD, RESET_HOUR, TEMPLATE, LAST_RESET_DATE) "
                                          "values (%1, '%2', '%2', %3, 'T', dateadd(%4, getdate()))")
                               .arg(QString::number(id), key, QLatin1String(c.row), QLatin1String(c.ago)));
        EXPECT_EQ(counter(key.toLatin1().constData(), c.shift), c.expected);
        // Read after the call, since the call is what changes the row. Seeded rows leave
        // IS_AUTOCREATED unset, which reads as False; the row created for the unknown key gives
        // True.
        const std::string stored = value(QStringLiteral("select LAST_VALUE, datediff(dd, LAST_RESET_DATE, getdate()), "
                                                  "TEMPLATE, isnull(IS_AUTOCREATED, 0) from COUNTERS where KEY_NAME = '%1'")
                                       .arg(key));
        EXPECT_EQ(stored, c.stored);
    }
}

// A monthly counter of period 3 reset five months ago moves its reset
// date by three months, not five.
TEST_F(Steps72131, ThePeriodMovesTheResetDateByWholePeriods)
{
    OpenBefore(72150);
    runTo(72150);
    // Converting through style 112, year, month and day only, cuts the time off, so the reset date
    // lies at midnight five months back.
    exec("insert COUNTERS(COUNTERS_ID, KEY_NAME, NAME, LAST_VALUE, INITIAL_VALUE, RESET_PERIOD_MEASURE, RESET_PERIOD, "
         "TEMPLATE, LAST_RESET_DATE) values (900001, 'M3', 'M3', 9, 0, 'M', 3, 'T', dateadd(mm, -5, convert(datetime, "
         "convert(varchar(8), getdate(), 112), 112)))");
    EXPECT_EQ(counter("M3", "1"), "1|T");
    // Five months back plus one period of three leaves the date two months back. Moving it to
    // today would give 0 and would shift all later resets.
    EXPECT_EQ(value("select datediff(mm, LAST_RESET_DATE, getdate()) from COUNTERS where KEY_NAME = 'M3'"), "2");
}

// Inside a caller's transaction a failure undoes only the procedure's own
// work: the caller's earlier rows stay.
TEST_F(Steps72131, InACallersTransactionAFailureKeepsTheCallersWork)
{
    OpenBefore(72150);
    runTo(72150);
    exec("insert COUNTERS(COUNTERS_ID, KEY_NAME, NAME, LAST_VALUE, TEMPLATE) values (900001, 'A', 'A', 3, 'T')");
    exec("begin transaction");
    exec("update COUNTERS set NAME = 'caller' where KEY_NAME = 'A'");
    EXPECT_EQ(counter("A", "1"), "4|T");
    exec("commit transaction");
    // The transaction count of 0 after the commit shows that the procedure left no transaction of
    // its own open.
    EXPECT_EQ(value("select NAME, LAST_VALUE, @@trancount from COUNTERS where KEY_NAME = 'A'"), "caller|4|0");
    // A key too long for its column fails on the insert of the new row.
    exec("begin transaction");
    exec("update COUNTERS set NAME = 'before' where KEY_NAME = 'A'");
    // The batch is written out here because the key must be null, which counter() cannot pass.
    const QString error = failure(QStringLiteral(
        "declare @v int, @t varchar(50) exec up_get_counter_value null, 1, @v output, @t output"));
    EXPECT_TRUE(error.contains(QStringLiteral("Error in up_get_counter_value - counter"))) << error.toStdString();
    // A plain rollback in the procedure would end the caller's transaction too: the count would be
    // 0 and the name 'caller' again. A count of 1 and the name 'before' show that only the
    // procedure's own work was undone.
    EXPECT_EQ(value("select NAME, @@trancount from COUNTERS where KEY_NAME = 'A'"), "before|1");
    exec("commit transaction");
    EXPECT_EQ(value("select NAME from COUNTERS where KEY_NAME = 'A'"), "before");
}

// Two sessions of one database file drawing values of one counter at once
// (a new one and an existing one) never receive the same value.
TEST_F(Steps72131, TwoSessionsDrawingAtOnceNeverReceiveTheSameValue)
{
    OpenBefore(72150);
    runTo(72150);
    // Only OLD gets a row. NEW is left out so that both sessions may try to create it at the same
    // moment.
    exec("insert COUNTERS(COUNTERS_ID, KEY_NAME, NAME, LAST_VALUE, TEMPLATE) values (900001, 'OLD', 'OLD', 0, 'T')");
    constexpr int Draws = 40;
    for (const char *key : {"OLD", "NEW"}) {
        SCOPED_TRACE(key);
        // Each thread writes only to its own element of these arrays, and the test reads them
        // after the joins, so no lock is needed.
        std::vector<int> values[2];
        std::string errors[2];
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                // An exception leaving a thread's function would end the whole program, so it is
                // kept as text and checked after the join.
                try {
                    // Each thread needs a session of its own; draws through one shared connection
                    // would not compete as two clients do.
                    std::unique_ptr<TSqlSession> session = db->Connect();
                    for (int i = 0; i < Draws; ++i) {
                        const QList<TSqlResult> sets =
                            session
                                ->Execute(QStringLiteral("declare @v int, @t varchar(50)\r\nexec up_get_counter_value "
                                                         "'%1', 1, @v output, @t output\r\nselect @v")
                                              .arg(QLatin1String(key)))
                                .ResultSets();
                        // The batch ends with the select of @v, so the drawn value is in the last
                        // result set.
                        values[t].push_back(sets.last().Rows[0][0].toInt());
                    }
                } catch (const Exception &e) {
                    errors[t] = e.Message().toStdString();
                } catch (const std::exception &e) {
                    errors[t] = e.what();
                }
            });
        for (std::thread &t : threads)
            t.join();
        EXPECT_EQ(errors[0], "");
        EXPECT_EQ(errors[1], "");
        std::set<int> all(values[0].begin(), values[0].end());
        all.insert(values[1].begin(), values[1].end());
        // The set drops duplicates, so it reaches 80 only if all 2 * 40 draws differ. With 80 as
        // the largest value as well, the sessions together received 1 to 80 without a gap.
        EXPECT_EQ(all.size(), size_t(2 * Draws));
        EXPECT_EQ(*all.rbegin(), 2 * Draws);
        // A single row shows that the two sessions did not both create NEW, and the stored last
        // value must equal the number of draws.
        EXPECT_EQ(value(QStringLiteral("select count(*), max(LAST_VALUE) from COUNTERS where KEY_NAME = '%1'")
                            .arg(QLatin1String(key))),
                  "1|" + std::to_string(2 * Draws));
    }
}

// ------------------------------------------------------------ other servers

TEST_F(Steps72131, OnOracleTheCounterStepRefusesAndTheWebPlanningIsSilent)
{
    // The expected texts follow the order of the steps asked for, and an empty one means that the
    // step gave no message. The extra parentheses around the list keep the macro from splitting it
    // at its commas.
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion72150"), QStringLiteral("SetVersion72152"),
                                QStringLiteral("SetVersion72157")}),
              (QStringList{QStringLiteral("SetVersion72150 is supported only for Microsoft SQL Server."), QString(),
                           QString()}));
}

} // namespace test_steps_72131_cpp
