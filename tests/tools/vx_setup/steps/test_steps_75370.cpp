// The DATABASE steps from 75370 on.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QTime>

#include <iostream>
#include <optional>

#include <gtest/gtest.h>

namespace test_steps_75370_cpp {

// The first test runs the chain to this step twice. The reminder tests spell out 75399 themselves,
// so raising this number widens the schema check but leaves their expectations at the old step.
constexpr int LastStep = 75399;

// Base of the tests here. Both value overloads turn the result of rows into a std::string, so that
// gtest can compare it with a plain literal and print it. The columns of a row come joined by a
// bar and the rows by a semicolon, so two rows of two columns read "1|0;2|0", and a query without
// rows reads as empty text. Queries that may meet a null spell it out with isnull.
class Steps75370 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps75370, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    // OpenBefore gives a database on which the named step has still to run, so fixtures can be
    // laid down as its input. OpenAt, used further down, gives one where the step's objects are
    // already there to be called.
    OpenBefore(75370);
    db->SetJournalLimit(0);
    // The size before the run marks where this run's journal entries begin. It has to be taken
    // before RunTo, since expectEveryObjectRan is handed it as the starting point afterwards.
    const qsizetype from = db->Journal().size();
    // RunTo hands back the outcome with its error and log, which are printed if the assertion
    // fails. Tests that only need the step done use runTo and read no result.
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 75370 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    // Only the tables named here are compared with the stored text. A step that changes another
    // table goes unnoticed by this test until that table joins the list, and the expected text
    // then changes with it.
    const QStringList dumped = {"DIR_ANSW",         "DM_DOC",        "DM_SERV_MEDS",           "DS_OUTER_DICTPARAMS",
                                "FM_BILL",          "FM_BILLDET",    "FM_BILLDET_PAY",         "HL7_SUBSCRIBERS",
                                "HL7_SUBSCRIBER_TRIGGERS", "HL7_TRIGGERS", "PATDIREC",         "PL_CABINETS",
                                "PL_CABINETS_DAYS", "PL_EXAM",       "PL_GRID_INTERVALS",      "PLANNING"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75370_schema.txt"));
    // This proves only that the three objects exist after the last step. What they do is tested
    // below: the reminders, the deletable rows and the rebuild of a direction's rows.
    EXPECT_EQ(value("select count(*) from sysobjects where name in ('PLANNING_AUTO_NOTIFY', 'CanDeleteDirAnsw', "
                    "'RebuildPatdirecDirAnsws')"),
              "3");
    // The second run starts from the version the first one stored, so it must find no step left
    // and say so in the log. A step that failed to record its number would show up here.
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// ------------------------------------------------------------ the GUID guard

// 75372 runs once per GUID: a GUID found in CACHESYS (hexadecimal digits,
// any letter case) passes it over, one stored in another form does not;
// the GUID goes to the alias of 75372 in every case, and a database
// without the column and its index gets them back first.
TEST_F(Steps75370, TheGuidOfTheReplicationStepGuardsIt)
{
    // Thirty-two digits without dashes or braces. This is also the exact text expected in VER_GUID
    // at the end of every case, whatever form the fixture stored.
    const QString guid = QStringLiteral("1CD2ACC006EE470D82A42307E0944071");
    // The database before 75372 has no such column, so a case that stores a GUID has to add it
    // first. The last three cases leave the index out, which means the index counted below is made
    // by the step even when its main work is passed over.
    const char *column = "alter table CACHESYS add VER_GUID varchar(36)";
    const struct
    {
        const char *name;
        std::vector<const char *> before;
        // True when the step's own work is expected. It selects both the expected counter and the
        // expected REPLICATION version.
        bool runs;
    } cases[] = {
        {"a new GUID, the column and its index missing", {}, true},
        {"a new GUID", {column, "create index idxGUID on CACHESYS (VER_GUID)"}, true},
        {"the GUID stored",
         {column, "insert CACHESYS(ALIAS, VERSION, VER_GUID) values ('OTHER#7', 1, '1CD2ACC006EE470D82A42307E0944071')"},
         false},
        {"the GUID stored in lower case",
         {column, "insert CACHESYS(ALIAS, VERSION, VER_GUID) values ('OTHER#7', 1, '1cd2acc006ee470d82a42307e0944071')"},
         false},
        {"the GUID stored with braces and dashes",
         {column, "insert CACHESYS(ALIAS, VERSION, VER_GUID) values ('OTHER#7', 1, "
                  "'{1cd2acc0-06ee-470d-82a4-2307e0944071}')"},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its database anew, so a GUID stored or a column added by one case cannot
        // decide the next.
        OpenBefore(75372);
        // The delete comes first so that the counter has exactly one row, whether or not the
        // database brought one along.
        exec("delete ID_VALUES where KEY_NAME = 'RM_RECORDS'");
        exec("insert ID_VALUES(KEY_NAME, LAST_VALUE) values ('RM_RECORDS', 100)");
        // The highest key is 5 while the counter says 100, so the two outcomes can be told apart:
        // a step that runs pulls the counter down to 5, and one passed over leaves 100.
        insert(QStringLiteral("RM_RECORDS"), QStringLiteral("RM_RECORDS_ID"), QStringLiteral("5"));
        fixtures(c.before);
        runTo(75372);
        EXPECT_EQ(value("select LAST_VALUE from ID_VALUES where KEY_NAME = 'RM_RECORDS'"), c.runs ? "5" : "100");
        EXPECT_EQ(rows(QStringLiteral("select VER_GUID from CACHESYS where ALIAS = 'DATABASE#75372'")), guid);
        EXPECT_EQ(value("select count(*) from sysindexes where id = object_id('CACHESYS') and name = 'idxGUID'"), "1");
        // The step also raises a second version, that of REPLICATION, from 13 to 14, but only when
        // its work is done. The alias DATABASE#75372 gets its GUID either way.
        EXPECT_EQ(StoredVersion(QStringLiteral("REPLICATION")), c.runs ? 14 : 13);
    }
}

// The counters of replication records (75372) and appointment rows
// (75393) follow their tables' highest key, lower or higher, and are null
// on an empty table.
TEST_F(Steps75370, TheKeyCountersFollowTheirTables)
{
    const struct
    {
        int step;
        // The counter is the text put into LAST_VALUE beforehand; a null pointer means that
        // ID_VALUES has no row for the table, and the step then has to add one.
        const char *table, *counter;
        std::vector<int> keys;
        // "NULL" stands for a row whose value is null. A missing row would read as empty text, so
        // the empty-table cases also prove that the counter row itself stays.
        const char *result;
    } cases[] = {
        {75372, "RM_RECORDS", "3", {2, 9}, "9"},   {75372, "RM_RECORDS", "100", {2, 9}, "9"},
        {75372, "RM_RECORDS", "100", {}, "NULL"},  {75393, "DIR_ANSW", "3", {2, 9}, "9"},
        {75393, "DIR_ANSW", "100", {2, 9}, "9"},   {75393, "DIR_ANSW", "100", {}, "NULL"},
        {75393, "DIR_ANSW", nullptr, {4}, "4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + (c.counter ? c.counter : "none") + " keys " +
                     std::to_string(c.keys.size()));
        OpenBefore(c.step);
        const QString table = QLatin1String(c.table);
        // Any counter the database already holds is removed, so that the case without a counter
        // really starts without one and the others do not end up with two rows.
        access.ExecSQL(QStringLiteral("delete ID_VALUES where KEY_NAME = %1").arg(SqlStr(table)));
        if (c.counter)
            access.ExecSQL(QStringLiteral("insert ID_VALUES(KEY_NAME, LAST_VALUE) values (%1, %2)")
                               .arg(SqlStr(table), QLatin1String(c.counter)));
        // The DIR_ANSW rows below all name direction 1, so it has to be there before them. The
        // cases without keys need no direction.
        if (c.step == 75393 && !c.keys.empty())
            insert(QStringLiteral("PATDIREC"), QStringLiteral("PATDIREC_ID"), QStringLiteral("1"));
        // For key 9 this inserts columns "DIR_ANSW_ID,PATDIREC_ID" with values "9,1", or for the
        // replication records just "RM_RECORDS_ID" with "9".
        for (int key : c.keys)
            insert(table, table + QStringLiteral("_ID") + (c.step == 75393 ? QStringLiteral(",PATDIREC_ID") : QString()),
                   QString::number(key) + (c.step == 75393 ? QStringLiteral(",1") : QString()));
        runTo(c.step);
        EXPECT_EQ(rows(QStringLiteral("select isnull(cast(LAST_VALUE as varchar(10)), 'NULL') from ID_VALUES where "
                                      "KEY_NAME = %1")
                           .arg(SqlStr(table))),
                  QLatin1String(c.result));
    }
}

// ------------------------------------------------------------ the SMS reminder

// Doctors 101 and 102 with subjects 101 and 102; patient 101 has a usable
// number, 102 none; the settings on with a template of the four placeholders.
const std::vector<const char *> Reminders = {
    "insert SEND_SMS_RULES(SEND_SMS_RULES_ID, CCODE, AL) values (101, '7', '11')",
    "insert MEDECINS(MEDECINS_ID, NOM) values (101, 'Ivanov')",
    "insert MEDECINS(MEDECINS_ID, NOM) values (102, 'Petrov')",
    "insert PL_SUBJ(PL_SUBJ_ID, MEDECINS_ID, NAME) values (101, 101, 'Therapy')",
    "insert PL_SUBJ(PL_SUBJ_ID, MEDECINS_ID, NAME) values (102, 102, 'Surgery')",
    "insert PL_EXAM(PL_EXAM_ID, NAME) values (101, 'Check-up')",
    "insert PATIENTS(PATIENTS_ID, MOBIL_TELEFON) values (101, '7 (495) 123-45-67')",
    "insert PATIENTS(PATIENTS_ID) values (102)",
    "update CALL_CENTER_PARAMS set AUTO_SMS_REM_ON_RECEPTION = 1, SEND_SMS_FOR_N_HOURS = 2, "
    "SMS_TEMPLATE = '%MedecinName%/%SpecName%/%ExamName%/%ExamTime%'"};

// Adds the helpers that set the quiet period, make an appointment and read back its reminders.
// Times are derived from the server's clock and not from the test machine's, since the trigger
// under test compares against the server's time.
class Steps75370Reminder : public Steps75370
{
protected:
    // The server's time of day moved by Minutes, on the zero date.
    QString timeOfDay(int Minutes)
    {
        // Style 108 yields hh:mm:ss, which is the format parsed here.
        const QTime now = QTime::fromString(rows(QStringLiteral("select convert(varchar(8), getdate(), 108)")),
                                            QStringLiteral("hh:mm:ss"));
        // addSecs wraps at midnight, and the date part stays the zero date. With the server at
        // 23:30, bounds of -60 and 60 become 22:30 and 00:30: the start is now the later time of
        // day, yet the present moment still lies inside, so the expected results do not depend on
        // the hour the test runs.
        return QStringLiteral("'19000101 %1'").arg(now.addSecs(Minutes * 60).toString(QStringLiteral("hh:mm:ss")));
    }
    // The quiet period: null for a missing bound, else minutes from now.
    void quietPeriod(const std::optional<int> &From, const std::optional<int> &To)
    {
        // There is no where clause, so the bounds go to every row of CALL_CENTER_PARAMS. A missing
        // optional is written as the word null and clears the bound left by an earlier call.
        access.ExecSQL(QStringLiteral("update CALL_CENTER_PARAMS set NOT_SEND_SMS_FROM_TIME = %1, NOT_SEND_SMS_TO_TIME "
                                      "= %2")
                           .arg(From ? timeOfDay(*From) : QStringLiteral("null"),
                                To ? timeOfDay(*To) : QStringLiteral("null")));
    }
    // An appointment of exam 101 inserted with its triggers on: key,
    // subject 101 or 102 (1, 2), patient 101, 102 ("1", "2") or "null", start
    // in days from now at 10:30 (negative: past), source.
    void appointment(int Key, int Subject, const char *Patient, int Days, const char *Source = "null")
    {
        // Style 112 gives the date as yyyymmdd, to which the fixed time is added. appointment(1,
        // 1, "1", 2) thus inserts subject 101 and patient 101 for 10:30 on the day after tomorrow.
        // Two days ahead keeps the sending time, two hours earlier, in the future at any hour.
        access.ExecSQL(QStringLiteral("insert PLANNING(PLANNING_ID, PL_SUBJ_ID, PL_EXAM_ID, PATIENTS_ID, DATE_START, "
                                      "SOURCE_PLANNING_ID, STATUS) values (%1, %2, 101, %3, dateadd(day, %4, "
                                      "convert(datetime, convert(varchar(10), getdate(), 112) + ' 10:30:00')), %5, 0)")
                           .arg(Key)
                           .arg(Subject + 100)
                           .arg(*Patient == 'n' ? QStringLiteral("null") : QStringLiteral("10") + QLatin1String(Patient))
                           .arg(Days)
                           .arg(QLatin1String(Source)));
    }
    // The reminders of an appointment: phone, text, hours before the
    // start, status.
    std::string reminders(int Key)
    {
        // The hours are measured against the appointment's present DATE_START, so a moved
        // appointment shows 2 only if the sending time moved along with it. The ordering by key
        // keeps the text stable when there are several reminders, and no reminder gives empty
        // text.
        return value(QStringLiteral("select m.PHONE, m.BODY, datediff(hour, m.SENDED_DATETIME, p.DATE_START), "
                                    "m.STATUS from SMS_MESSAGES m join PLANNING p on p.PLANNING_ID = m.REC_ID where "
                                    "m.REC_ID = %1 and m.REC_TYPE = 'PLANNING_AUTO_NOTIFY' order by "
                                    "m.SMS_MESSAGES_ID")
                         .arg(Key));
    }
};

// What patient 101 gets from subject 101. The number "7 (495) 123-45-67" is reduced to its digits
// with a plus in front, the four placeholders are filled, 2 is SEND_SMS_FOR_N_HOURS, and 1 is the
// status of a reminder that still waits.
const char *const Ivanov = "+74951234567|Ivanov/Therapy/Check-up/10:30:00|2|1";

// Which appointments get a reminder, under both versions.
TEST_F(Steps75370Reminder, OnePendingReminderPerAppointment)
{
    // The same expectations are run against the objects left by both steps, so whatever 75399
    // changes must not alter these results.
    for (int version : {75370, 75399}) {
        SCOPED_TRACE(version);
        OpenAt(version);
        fixtures(Reminders);
        // The quiet period lies wholly ahead of the present time, so it holds back none of the
        // reminders expected below.
        quietPeriod(60, 120);
        appointment(1, 1, "1", 2);
        EXPECT_EQ(reminders(1), Ivanov) << "one reminder for an insert";
        // Appointments 2 to 5 each miss one condition: no patient, a start in the past, a source
        // appointment, and a patient without a phone number. Everything else matches appointment
        // 1, so an unexpected reminder points at the condition that was lost.
        appointment(2, 1, "null", 2);
        appointment(3, 1, "1", -2);
        appointment(4, 1, "1", 2, "1");
        appointment(5, 1, "2", 2);
        for (int key : {2, 3, 4, 5})
            EXPECT_EQ(reminders(key), "") << key;
        // Changed twice while it waits: the one reminder follows.
        exec("update PLANNING set DATE_START = dateadd(minute, 30, DATE_START), DUREE = 30 where PLANNING_ID = 1");
        exec("update PLANNING set PL_SUBJ_ID = 102 where PLANNING_ID = 1");
        // The start moved from 10:30 to 11:00 and the doctor from Ivanov to Petrov. A single row
        // means that the waiting reminder was rewritten, and the 2 means that its sending time
        // followed the new start.
        EXPECT_EQ(reminders(1), "+74951234567|Petrov/Surgery/Check-up/11:00:00|2|1");
        // A column not watched changes nothing.
        exec("update SMS_MESSAGES set BODY = 'kept' where REC_ID = 1");
        // The text was overwritten by hand just before, so a trigger that rewrote the reminder for
        // this column would replace "kept" with the template's text.
        exec("update PLANNING set NOM = 'x' where PLANNING_ID = 1");
        EXPECT_EQ(reminders(1), "+74951234567|kept|2|1");
        // Sent or failed: the next change makes a new one.
        for (int status : {2, 3}) {
            // The update touches all reminders of the appointment, so none is left waiting.
            // Statuses go from 2 to 2, 1 and in the second round from 3, 3 to 3, 3, 1, which is
            // the total of 3 checked after the loop.
            access.ExecSQL(QStringLiteral("update SMS_MESSAGES set STATUS = %1 where REC_ID = 1").arg(status));
            // In the second round the subject is 101 already. A new reminder is still expected, so
            // naming the watched column in the update is enough, even when its value stays the
            // same.
            exec("update PLANNING set PL_SUBJ_ID = 101 where PLANNING_ID = 1");
            EXPECT_EQ(value("select count(*) from SMS_MESSAGES where REC_ID = 1 and STATUS = 1"), "1") << status;
        }
        EXPECT_EQ(value("select count(*) from SMS_MESSAGES where REC_ID = 1"), "3");
        // A deleted appointment's pending reminder is updated.
        exec("update PLANNING set STATUS = 1, DATE_START = dateadd(hour, 1, DATE_START) where PLANNING_ID = 1");
        // The total stays at 3 because the waiting reminder was changed in place. Its start had
        // reached 11:00 above and one more hour makes the 12:00:00 expected next.
        EXPECT_EQ(value("select count(*) from SMS_MESSAGES where REC_ID = 1"), "3");
        EXPECT_EQ(value("select BODY from SMS_MESSAGES where REC_ID = 1 and STATUS = 1"),
                  "Ivanov/Therapy/Check-up/12:00:00");
        // Two appointments of different doctors in one statement.
        appointment(6, 1, "null", 3);
        appointment(7, 2, "null", 3);
        // Both appointments were inserted without a patient and so have no reminder yet. One
        // update now gives the trigger two rows at once, and each must get the doctor and subject
        // of its own row.
        exec("update PLANNING set PATIENTS_ID = 101 where PLANNING_ID in (6, 7)");
        EXPECT_EQ(reminders(6), Ivanov);
        EXPECT_EQ(reminders(7), "+74951234567|Petrov/Surgery/Check-up/10:30:00|2|1");
    }
}

// The settings and the quiet period (minutes from now; over midnight when
// the start is the later time of day) decide whether a change makes a
// reminder; 75399 also makes them while a bound is missing.
TEST_F(Steps75370Reminder, TheSettingsAndTheQuietPeriod)
{
    const struct
    {
        const char *name;
        // Minutes from the present time, where an empty optional leaves the bound null. Equal
        // bounds count as a quiet period that covers the whole day, so no reminder is made under
        // either version.
        std::optional<int> from, to;
        const char *settings;
        // The expectation under 75370 and under 75399. The two differ only in the cases where one
        // bound is missing.
        bool first, second;
    } cases[] = {
        {"the period ahead", 60, 120, "", true, true},
        {"the period behind", -120, -60, "", true, true},
        {"now within the period of the day", -60, 60, "", false, false},
        {"now after the start of a period over midnight", -60, -120, "", false, false},
        {"now before the end of a period over midnight", 120, 60, "", false, false},
        {"now between the end and the start over midnight", 60, -60, "", true, true},
        {"equal bounds", 60, 60, "", false, false},
        {"no start", std::nullopt, 60, "", false, true},
        {"no end", 60, std::nullopt, "", false, true},
        {"reminders off", 60, 120, "AUTO_SMS_REM_ON_RECEPTION = 0", false, false},
        {"no hours", 60, 120, "SEND_SMS_FOR_N_HOURS = null", false, false},
        {"no template", 60, 120, "SMS_TEMPLATE = null", false, false},
    };
    // The key runs on over all cases and both versions, so reminders(key) can only find what the
    // current case made.
    int key = 0;
    for (int version : {75370, 75399}) {
        OpenAt(version);
        fixtures(Reminders);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(version));
            // The last statement of Reminders switches the settings back on, undoing whatever the
            // previous case turned off or set to null. It has to come before this case's own
            // change further down.
            fixture(Reminders.back());
            exec("delete SMS_MESSAGES");
            exec("delete PLANNING");
            quietPeriod(c.from, c.to);
            // An empty text means that the case keeps the usual settings. The change must be in
            // place before the insert, because the trigger reads the settings when the appointment
            // is made.
            if (*c.settings)
                access.ExecSQL(QStringLiteral("update CALL_CENTER_PARAMS set %1").arg(QLatin1String(c.settings)));
            appointment(++key, 1, "1", 2);
            EXPECT_EQ(reminders(key), (version == 75370 ? c.first : c.second) ? Ivanov : "");
        }
    }
}

// ------------------------------------------------------------ appointment rows of directions

// Direction 1 of quantity 3 has five rows: done, with an appointment, a
// bill, a response, and one deletable; direction 2 of quantity 3 has one
// row, 3 of quantity 1 none, 4 of quantity 2 none.
const std::vector<const char *> Directions = {
    "insert PATDIREC(PATDIREC_ID, QUANTITY) values (1, 3)",
    "insert PATDIREC(PATDIREC_ID, QUANTITY) values (2, 3)",
    "insert PATDIREC(PATDIREC_ID, QUANTITY) values (3, 1)",
    "insert PATDIREC(PATDIREC_ID, QUANTITY) values (4, 2)",
    "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (1, 1, 1)",
    "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANNING_ID) values (2, 1, 7)",
    "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, FM_BILL_ID) values (3, 1, 7)",
    "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, MOTCONSU_RESP_ID) values (4, 1, 7)",
    "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, PLANE_DATE) values (5, 1, 2, '20270101')",
    "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID) values (6, 2)",
    "update ID_VALUES set LAST_VALUE = 10 where KEY_NAME = 'DIR_ANSW'",
    "if not exists (select * from ID_VALUES where KEY_NAME = 'DIR_ANSW') insert ID_VALUES(KEY_NAME, LAST_VALUE) "
    "values ('DIR_ANSW', 10)"};

TEST_F(Steps75370, OnlyAFreeRowThatIsNotDoneCanBeDeleted)
{
    OpenAt(75377);
    fixtures(Directions);
    // Row 1 is refused for ANSW_STATE 1, and rows 2, 3 and 4 for their appointment, bill and
    // response. Row 5 is in state 2 and row 6 has no state, and both may go.
    EXPECT_EQ(value("select DIR_ANSW_ID, cast(dbo.CanDeleteDirAnsw(DIR_ANSW_ID) as int) from DIR_ANSW order by 1"),
              "1|0;2|0;3|0;4|0;5|1;6|1");
    // A key that does not exist answers 0 and not null.
    EXPECT_EQ(value("select cast(dbo.CanDeleteDirAnsw(99) as int)"), "0");
    // The delete section tests the rows after they are gone: it refuses
    // nothing, and the counters lose the cancelled row.
    exec("update PATDIREC set QUANTITY_DONE = 1, QUANTITY_CANCEL = 1 where PATDIREC_ID = 1");
    exec("delete DIR_ANSW where DIR_ANSW_ID in (2, 5)");
    EXPECT_EQ(value("select QUANTITY_DONE, QUANTITY_CANCEL from PATDIREC where PATDIREC_ID = 1"), "0|0");
}

// Both versions of the rebuild over each kind of refusal, too few rows,
// equal counts and a direction that does not exist.
TEST_F(Steps75370, TheRebuildMakesTheRowsAsManyAsTheQuantity)
{
    // For each direction: the number of rows, the span of their keys and the latest PLANE_DATE.
    // The span shows where new keys came from: direction 2 held key 6 and gets 11 and 12, so it
    // reads 2|3|7 because 12 - 6 + 1 = 7. A direction without rows does not appear.
    const char *answers = "select PATDIREC_ID, count(*), max(DIR_ANSW_ID) - min(DIR_ANSW_ID) + 1, "
                          "isnull(convert(varchar(8), max(PLANE_DATE), 112), 'NULL') from DIR_ANSW group by PATDIREC_ID "
                          "order by 1";
    const struct
    {
        // The version whose procedure is called. At 75377 it takes two arguments, at 75388 a third
        // one as well, a date or 0.
        int version;
        // Direction 1 has five rows for a quantity of 3, and only row 5 can go. With second
        // argument 0 the call fails and changes nothing, with 1 it deletes row 5 and leaves the
        // quantity at 3, and with 2 it also raises the quantity to the 4 rows left. The date
        // reaches the single new row of direction 3 but neither of the two rows of direction 4.
        // The quantity checked is direction 1's in every case.
        const char *call, *error, *answers, *quantity;
    } cases[] = {
        {75377, "exec RebuildPatdirecDirAnsws 1, 0", "not enough DIR_ANSW", "1|5|5|20270101;2|1|1|NULL", "3"},
        {75377, "exec RebuildPatdirecDirAnsws 1, 1", "", "1|4|4|NULL;2|1|1|NULL", "3"},
        {75377, "exec RebuildPatdirecDirAnsws 1, 2", "", "1|4|4|NULL;2|1|1|NULL", "4"},
        {75377, "exec RebuildPatdirecDirAnsws 2, 0", "", "1|5|5|20270101;2|3|7|NULL", "3"},
        {75377, "exec RebuildPatdirecDirAnsws 3, 0", "", "1|5|5|20270101;2|1|1|NULL;3|1|1|NULL", "3"},
        {75377, "exec RebuildPatdirecDirAnsws 99, 0", "", "1|5|5|20270101;2|1|1|NULL", "3"},
        {75388, "exec RebuildPatdirecDirAnsws 1, 0, 0", "not enough DIR_ANSW", "1|5|5|20270101;2|1|1|NULL", "3"},
        {75388, "exec RebuildPatdirecDirAnsws 1, 2, '20270301'", "", "1|4|4|NULL;2|1|1|NULL", "4"},
        {75388, "exec RebuildPatdirecDirAnsws 3, 0, 0", "", "1|5|5|20270101;2|1|1|NULL;3|1|1|NULL", "3"},
        {75388, "exec RebuildPatdirecDirAnsws 3, 0, '20270301'", "", "1|5|5|20270101;2|1|1|NULL;3|1|1|20270301", "3"},
        {75388, "exec RebuildPatdirecDirAnsws 4, 0, '20270301'", "", "1|5|5|20270101;2|1|1|NULL;4|2|2|NULL", "3"},
        {75388, "exec RebuildPatdirecDirAnsws 99, 0, 0", "", "1|5|5|20270101;2|1|1|NULL", "3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call + std::string(" at ") + std::to_string(c.version));
        OpenAt(c.version);
        fixtures(Directions);
        std::string error;
        // The message is caught and kept, so that the rows and the quantity can still be checked
        // after a refusal.
        try {
            exec(c.call);
        } catch (const Exception &e) {
            error = e.Message().toStdString();
        }
        if (*c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        else
            EXPECT_EQ(error, "");
        EXPECT_EQ(value(answers), c.answers);
        EXPECT_EQ(value("select QUANTITY from PATDIREC where PATDIREC_ID = 1"), c.quantity);
        // New rows take the keys after the counter.
        EXPECT_EQ(value("select count(*) from DIR_ANSW where DIR_ANSW_ID between 7 and 10"), "0");
    }
}

// Appointment 1 created direction 10 and holds a row of direction 11; 2
// created none; 3 is deleted already and created direction 12.
TEST_F(Steps75370, ACancelledAppointmentDropsTheDirectionsItCreated)
{
    OpenAt(75377);
    fixtures({"insert PLANNING(PLANNING_ID, STATUS, DIR_ANSW_LINKED) values (1, 0, 1)",
              "insert PLANNING(PLANNING_ID, STATUS) values (2, 0)",
              "insert PLANNING(PLANNING_ID, STATUS) values (3, 1)",
              "insert PATDIREC(PATDIREC_ID, PLANNING_CR_ID, QUANTITY) values (10, 1, 1)",
              "insert PATDIREC(PATDIREC_ID, QUANTITY, QUANTITY_PLANNED) values (11, 1, 2)",
              "insert PATDIREC(PATDIREC_ID, PLANNING_CR_ID, QUANTITY) values (12, 3, 1)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANNING_ID) values (1, 10, 1)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANNING_ID) values (2, 11, 1)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANNING_ID) values (3, 11, 2)"});
    // In order: how many of the directions 10 to 12 are left, the appointment held by row 2, the
    // linked flag of appointment 1, and the planned quantity of direction 11.
    const char *state = "select (select count(*) from PATDIREC where PATDIREC_ID between 10 and 12), "
                        "(select isnull(cast(PLANNING_ID as varchar(10)), 'NULL') from DIR_ANSW where DIR_ANSW_ID = 2), "
                        "(select cast(DIR_ANSW_LINKED as int) from PLANNING where PLANNING_ID = 1), "
                        "(select QUANTITY_PLANNED from PATDIREC where PATDIREC_ID = 11)";
    // Both appointments are cancelled in one statement, so the trigger has to handle several rows,
    // including one that created no direction.
    exec("update PLANNING set CANCELLED = 1 where PLANNING_ID in (1, 2)");
    // Direction 10 is gone while 11 and 12 remain. Row 2 no longer names an appointment, the
    // linked flag of appointment 1 is cleared, and the planned quantity of direction 11 falls from
    // 2 to 0, since both of its rows were released.
    EXPECT_EQ(value(state), "2|NULL|0|0");
    // Row 1 went together with its direction 10, whereas the rows of direction 11 are kept and
    // only lose their appointment.
    EXPECT_EQ(value("select DIR_ANSW_ID, isnull(PLANNING_ID, 0) from DIR_ANSW order by 1"), "2|0;3|0");
    // Appointment 3 was in status 1 before this change, so moving it to status 2 must not drop
    // direction 12, and the state stays as it was.
    exec("update PLANNING set STATUS = 2 where PLANNING_ID = 3");
    EXPECT_EQ(value(state), "2|NULL|0|0");
}

// A payment share of an invoice is not deleted.
TEST_F(Steps75370, APaymentShareOfAnInvoiceIsNotDeleted)
{
    OpenAt(75384);
    fixtures({"insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_INVOICE_ID) values (1, 5)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_INVOICE_ID) values (2, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID) values (3)"});
    std::string error;
    try {
        // Share 1 belongs to invoice 5, and its presence refuses the whole statement. Share 2 has
        // invoice 0, which counts as none, just like the null of share 3; the next delete shows
        // this by removing both.
        exec("delete FM_BILLDET_PAY where FM_BILLDET_PAY_ID in (1, 2)");
    } catch (const Exception &e) {
        error = e.Message().toStdString();
    }
    EXPECT_NE(error.find("Cannot DELETE FM_BILLDET_PAY because FM_INVOICE exists."), std::string::npos) << error;
    exec("delete FM_BILLDET_PAY where FM_BILLDET_PAY_ID in (2, 3)");
    EXPECT_EQ(value("select FM_BILLDET_PAY_ID from FM_BILLDET_PAY where FM_BILLDET_PAY_ID between 1 and 3"), "1");
}

// 75378 classifies what is still unclassified in one statement; 75379
// gives each direction of kind and type 0 as many rows as its quantity,
// or the quantity of its rows.
TEST_F(Steps75370, DirectionsAreClassifiedThenGetTheirRows)
{
    OpenBefore(75378);
    fixtures({"insert PATIENTS(PATIENTS_ID) values (1)",
              "insert PATDIREC(PATDIREC_ID, PATIENTS_ID, QUANTITY) values (1, 1, 3)",
              "insert PATDIREC(PATDIREC_ID, PATIENTS_ID, QUANTITY) values (2, 1, 1)",
              "insert PATDIREC(PATDIREC_ID, PATIENTS_ID, QUANTITY, PATDIREC_TYPE, PATDIREC_KIND) values (3, 1, 3, 0, 1)",
              "insert PATDIREC(PATDIREC_ID, QUANTITY) values (4, 3)",
              "insert PATDIREC(PATDIREC_ID, PATIENTS_ID) values (5, 1)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID) values (1, 1)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID) values (2, 2)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID) values (3, 2)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID) values (4, 2)",
              "update ID_VALUES set LAST_VALUE = 10 where KEY_NAME = 'DIR_ANSW'",
              "if not exists (select * from ID_VALUES where KEY_NAME = 'DIR_ANSW') insert ID_VALUES(KEY_NAME, "
              "LAST_VALUE) values ('DIR_ANSW', 10)"});
    runTo(75379);
    // Direction 1 gets two rows added to reach its quantity of 3, and direction 2 has its quantity
    // raised from 1 to its three rows. Direction 3 was classified beforehand as kind 1, and 4 has
    // no patient and becomes type 1, so neither gets rows. Direction 5 keeps its null quantity,
    // shown as -1, and gets none either.
    EXPECT_EQ(value("select PATDIREC_ID, PATDIREC_TYPE, PATDIREC_KIND, isnull(QUANTITY, -1), (select count(*) from "
                    "DIR_ANSW a where a.PATDIREC_ID = p.PATDIREC_ID) from PATDIREC p where PATDIREC_ID between 1 and 5 "
                    "order by 1"),
              "1|0|0|3|3;2|0|0|3|3;3|0|1|3|0;4|1|0|3|0;5|0|0|-1|0");
}

// ------------------------------------------------------------ rooms

// The places of the subjects become rooms once each (a room of a place
// there already is kept); appointments take their subject's place and
// room; the link table of rooms and days is made again while empty.
TEST_F(Steps75370, RoomsComeFromThePlacesOfTheSubjects)
{
    OpenBefore(75382);
    // Subjects 1 and 2 share a place, 3 has an empty one and 4 has none. B2 already has a room
    // under another name, which would be lost if the step made or renamed rooms without looking.
    fixtures({"insert PL_SUBJ(PL_SUBJ_ID, LIEU) values (1, 'A101')", "insert PL_SUBJ(PL_SUBJ_ID, LIEU) values (2, 'A101')",
              "insert PL_SUBJ(PL_SUBJ_ID, LIEU) values (3, '')", "insert PL_SUBJ(PL_SUBJ_ID) values (4)",
              "insert PL_SUBJ(PL_SUBJ_ID, LIEU) values (5, 'B2')",
              "insert PL_CABINETS(PL_CABINETS_ID, CODE, NAME) values (50, 'B2', 'Room B2')"});
    runTo(75391);
    // A101 appears once although two subjects have it, and its code serves as its name. The empty
    // and the null place make no room.
    EXPECT_EQ(value("select CODE, NAME from PL_CABINETS order by CODE"), "A101|A101;B2|Room B2");
    // The column is the sign that PL_CABINETS_DAYS was really made again in the steps just run.
    EXPECT_EQ(value("select count(*) from syscolumns where id = object_id('PL_CABINETS_DAYS') and name = 'PL_SUBJ_ID'"),
              "1");
    // Subject 6 is added after the rooms were made, so its place C3 has no room. Appointment 5 is
    // therefore expected to get the place alone.
    fixtures({"insert PL_SUBJ(PL_SUBJ_ID, LIEU) values (6, 'C3')", "insert PLANNING(PLANNING_ID, PL_SUBJ_ID) values (1, 1)",
              "insert PLANNING(PLANNING_ID, PL_SUBJ_ID) values (2, 3)", "insert PLANNING(PLANNING_ID, PL_SUBJ_ID) values (3, 4)",
              "insert PLANNING(PLANNING_ID, PL_SUBJ_ID) values (4, 5)", "insert PLANNING(PLANNING_ID, PL_SUBJ_ID) values (5, 6)",
              "insert PLANNING(PLANNING_ID) values (6)"});
    runTo(75392);
    // The left join keeps appointments without a room in the result. Appointment 2 shows the empty
    // place of its subject as it is, while 3 and 6, one with a subject without a place and one
    // without a subject, show null.
    EXPECT_EQ(value("select PLANNING_ID, isnull(LIEU, 'NULL'), isnull(c.CODE, 'NULL') from PLANNING p left join "
                    "PL_CABINETS c on c.PL_CABINETS_ID = p.PL_CABINETS_ID where PLANNING_ID between 1 and 6 order by 1"),
              "1|A101|A101;2||NULL;3|NULL|NULL;4|B2|B2;5|C3|NULL;6|NULL|NULL");
}

// 75383 declares the link table as a new table once more: made again
// while it is empty, refused while it holds rows.
TEST_F(Steps75370, TheSecondCreateOfTheRoomDaysNeedsAnEmptyTable)
{
    OpenBefore(75383);
    fixtures({"insert PL_CABINETS(PL_CABINETS_ID, CODE, NAME) values (1, 'A', 'A')",
              "insert PL_DAY(PL_DAY_ID) values (1)",
              "insert PL_CABINETS_DAYS(PL_CABINETS_DAYS_ID, PL_DAY_ID, PL_CABINETS_ID) values (1, 1, 1)"});
    // RunTo is used because this run is expected to fail, and its error and log are examined.
    const stepdb::TChainRun refused = RunTo(75383);
    ASSERT_FALSE(refused.Ok);
    EXPECT_TRUE((refused.Error + refused.Log).contains(QStringLiteral("holds rows"))) << refused.Error.toStdString();
    // A refused step leaves the stored version at the one before, so the same step can be run
    // again once the table is empty, as happens next.
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 75382);
    exec("delete PL_CABINETS_DAYS");
    runTo(75383);
    fixture("insert PL_SUBJ(PL_SUBJ_ID) values (1)");
    fixture("insert PL_CABINETS_DAYS(PL_CABINETS_DAYS_ID, PL_DAY_ID, PL_CABINETS_ID, PL_SUBJ_ID) values (1, 1, 1, 1)",
            true);
    // The link row names this subject. Deleting only the subject must take the row along, which
    // checks the cascade of the table as the second create made it.
    exec("delete PL_SUBJ where PL_SUBJ_ID = 1");
    EXPECT_EQ(value("select count(*) from PL_CABINETS_DAYS"), "0") << "the schedule's rows cascade";
}

// ------------------------------------------------------------ bills and stock

// Line 1 with its payment shares, its free line 2 and a line 3 that hangs
// on it without being free (left as it is).
TEST_F(Steps75370, ALineIsRenderedWhenNoShareWaitsForItsPayment)
{
    const struct
    {
        const char *name;
        int forced;
        // The values of one share: its key, the bill line, paid in full, price, patient, contract
        // link. Link 1 leads to contract 1, which controls payments, and link 2 to contract 2,
        // which does not; that alone separates the two cases of an organisation's share.
        std::vector<const char *> shares;
        const char *rendered;
    } cases[] = {
        {"no share", 0, {}, "1|1|-1"},
        {"a share of the patient waiting", 0, {"1, 1, 0, 10, 1, null"}, "0|0|-1"},
        {"paid in full", 0, {"1, 1, 1, 10, 1, null"}, "1|1|-1"},
        {"a zero price", 0, {"1, 1, 0, 0, 1, null"}, "1|1|-1"},
        {"forced", 1, {"1, 1, 0, 10, 1, null"}, "1|1|-1"},
        {"an organisation's share under payment control", 0, {"1, 1, 0, 10, null, 1"}, "0|0|-1"},
        {"an organisation's share without it", 0, {"1, 1, 0, 10, null, 2"}, "1|1|-1"},
        {"one of two waits", 0, {"1, 1, 1, 10, 1, null", "2, 1, 0, 10, 1, null"}, "0|0|-1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenAt(75387);
        fixtures({"insert FM_CONTR(FM_CONTR_ID, CODE, CONTROL_PAYMENTS) values (1, 'K1', 1)",
                  "insert FM_CONTR(FM_CONTR_ID, CODE, CONTROL_PAYMENTS) values (2, 'K2', 0)",
                  "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (1, 1)",
                  "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (2, 2)",
                  "insert FM_BILLDET(FM_BILLDET_ID, MAIN_BILLDET_ID, FREE_PAY) values (2, 1, 1)",
                  "insert FM_BILLDET(FM_BILLDET_ID, MAIN_BILLDET_ID) values (3, 1)"});
        insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,FORCE_RENDERED"),
               QStringLiteral("1,%1").arg(c.forced));
        for (const char *share : c.shares)
            insert(QStringLiteral("FM_BILLDET_PAY"),
                   QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID,IS_PAY_FULL,PRICE,PATIENTS_ID,FM_CLINK_ID"),
                   QString::fromLatin1(share).replace(QStringLiteral(", "), QStringLiteral(",")));
        exec("exec RenderServ 1");
        // The query returns three rows of one column, which rows joins with semicolons. The bars
        // of the expected text are changed to match, so "0|0|-1" is compared as "0;0;-1".
        EXPECT_EQ(value("select isnull(cast(RENDERED as int), -1) from FM_BILLDET where FM_BILLDET_ID in (1, 2, 3) order by "
                        "FM_BILLDET_ID"),
                  QString::fromLatin1(c.rendered).replace(u'|', u';').toStdString());
    }
}

// Lot 1 at warehouse 1 in documents of each type from 2026-03-01 on; the
// retail row of the stock role reverses its first version's.
TEST_F(Steps75370, TheStockRoleAndTheMovementOfALot)
{
    OpenAt(75394);
    // Document key, type, warehouse, source, accepted, date; its line's
    // quantity, factor, lack, retail item, accepted at the desk.
    const struct
    {
        const char *document, *line;
    } lines[] = {
        {"1, 1, 1, null, 1, '20260301'", "10, 2, null, null, null"},   // +20
        {"2, 2, 1, null, 1, '20260302'", "3, 1, null, null, null"},    // -3
        {"3, 3, 1, null, 1, '20260303'", "0, 1, 2, null, null"},       // +2
        {"4, 3, 1, null, 1, '20260303'", "0, 1, 0.00005, null, null"}, // ignored
        {"5, 8, 1, null, 1, '20260304'", "1, 1, null, 0, 1"},          // -1
        {"6, 8, 1, null, 1, '20260304'", "4, 1, null, 5, 1"},          // +4
        {"7, 8, 1, null, 1, '20260304'", "7, 1, null, 0, 0"},          // not at the desk
        {"8, 4, 2, 1, 1, '20260305'", "6, 1, null, null, null"},       // +6 moved in
        {"9, 4, 1, 2, 1, '20260305'", "5, 1, null, null, null"},       // -5 moved out
        {"10, 1, 1, null, 0, '20260306'", "100, 1, null, null, null"}, // not accepted
        {"11, 1, 1, null, 1, '20260201'", "100, 1, null, null, null"}, // before the date
    };
    // Counts along with the document keys written in the table, so each transfer gets the key of
    // its document and names it. The entries must stay numbered from 1 without a gap.
    int key = 0;
    for (const auto &l : lines) {
        ++key;
        insert(QStringLiteral("DM_DOC"),
               QStringLiteral("DM_DOC_ID,DM_DOC_TYPE_ID,DM_WAREHOUSES_ID,DM_SOURCE_WH_ID,ACCEPTED,ACCEPT_DATE"),
               QString::fromLatin1(l.document).replace(QStringLiteral(", "), QStringLiteral(",")));
        insert(QStringLiteral("DM_TRANSFERS"),
               QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_LOTS_ID,QUANTITY,MEASURE_FACTOR,LACK,RETAIL_ITEM_ID,"
                              "IS_ACPT_RETAIL"),
               QStringLiteral("%1,%1,1,").arg(key) + QString::fromLatin1(l.line).replace(QStringLiteral(", "), QStringLiteral(",")));
    }
    // 20 - 3 + 2 - 1 + 4 + 6 - 5 = 23. The first document falls on the given date and counts, so
    // the date is inclusive. The first line also shows that the quantity is multiplied by its
    // factor, 10 by 2.
    EXPECT_EQ(value("select dbo.dmGetLotTransfers(1, 1, '20260301')"), "23");
    // Warehouse 2 sees only the two moves, with the opposite signs: -6 + 5 = -1.
    EXPECT_EQ(value("select dbo.dmGetLotTransfers(1, 2, '20260301')"), "-1");
    // The role is the sign of a movement. Type 1 adds and type 2 takes away, in line with the +20
    // and the -3 above.
    EXPECT_EQ(value("select dbo.dmDocRole(8, 5, 1, 1), dbo.dmDocRole(8, 6, 1, 1), dbo.dmDocRole(1, 1, 1, 1), "
                    "dbo.dmDocRole(2, 2, 1, 1)"),
              "1|-1|1|-1");
}

// SQL Server work runs nothing on another server.
TEST_F(Steps75370, OnOracle)
{
    // One name is asked for and one entry comes back, and it must be empty.
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion75394")}), QStringList({QString()}));
}

// ------------------------------------------------------------ messages and macros

// A view of two rows, the first mapped for job 3 already; the view's
// name holds a closing bracket.  The sender is replaced by one that
// records its calls.
TEST_F(Steps75370, AMessageViewSendsEachRowOncePerJob)
{
    OpenAt(75396);
    exec("create table SENT (RECEIVER int, SUBJECT varchar(100), BODY varchar(2047), SENDER int, PRIORITY int)");
    // The procedure is replaced under its own name, so ProcessMessageView calls the recorder
    // without knowing it. Category, resource and deadline are accepted as parameters but not
    // recorded.
    exec("drop procedure SendRPL_message");
    exec("create procedure SendRPL_message @Sender int, @Category int, @ResourceId int, @Receiver int, "
         "@Subject varchar(100), @Body varchar(2047), @Priority int, @DeadDateTime DateTime as "
         "insert SENT values (@Receiver, @Subject, @Body, @Sender, @Priority)");
    // Inside brackets a doubled closing bracket stands for a single one, so the view is named
    // Msg]View, the form passed to the procedure below. Its keys are 1 for receiver 5 and 2 for
    // receiver 6.
    exec("create view [Msg]]View] as select '1' VIEW_KEY, 7 Sender, 1 Category, 0 ResourceId, 2 Priority, 5 Receiver, "
         "'S1' Subject, 'B1' Body, getdate() DeadDateTime union all select '2', 7, 1, 0, 3, 6, 'S2', 'B2', getdate()");
    fixture("insert MSG_EVENT_MAPPING(MSG_EVENT_MAPPING_ID, JOB_ID, VIEW_KEY, RECEIVER) values (1000, 3, '1', 5)");
    exec("exec ProcessMessageView 3, 'Msg]View'");
    // Row 1 was mapped for job 3 by the fixture, so only row 2 is sent.
    EXPECT_EQ(value("select RECEIVER, SUBJECT, BODY, SENDER, PRIORITY from SENT"), "6|S2|B2|7|3");
    exec("exec ProcessMessageView 3, 'Msg]View'");
    EXPECT_EQ(value("select count(*) from SENT"), "1");
    // The mapping is kept per job, so job 4 gets both rows although job 3 has had them.
    exec("exec ProcessMessageView 4, 'Msg]View'");
    EXPECT_EQ(value("select JOB_ID, VIEW_KEY, RECEIVER from MSG_EVENT_MAPPING order by JOB_ID, VIEW_KEY"),
              "3|1|5;3|2|6;4|1|5;4|2|6");
    // A name that is no view stays a name.
    EXPECT_THROW(exec("exec ProcessMessageView 5, 'Msg]View] v; drop table SENT --'"), Exception);
    // The count can only be read if SENT is still there. It holds the one message of job 3 and the
    // two of job 4, and nothing from the refused call.
    EXPECT_EQ(value("select count(*) from SENT"), "3");
}

TEST_F(Steps75370, FourMacrosAreRewritten)
{
    OpenBefore(75374);
    int key = 0;
    // The last code is not among the four and must keep its old text.
    for (const char *code : {"%FM_CL_PAT_DATE", "%FM_CL_PAT_GETDATE", "%DATE_F", "%date_str", "%OTHER"})
        access.ExecSQL(QStringLiteral("insert META_MACRO(META_MACRO_ID, CODE, MACRO) values (%1, %2, 'old')")
                           .arg(++key)
                           .arg(SqlStr(QLatin1String(code))));
    runTo(75374);
    // The %1 is part of the macro's stored text and is compared literally. Only the last check
    // fills it in.
    const QString day = QStringLiteral("convert(datetime, convert(varchar(10), %1, 120), 120)");
    // Puts the day expression in each of the three places of the condition. arg does not look
    // again at the text it inserts, so a %1 inside the day expression survives. The comparison is
    // exact, which makes the one lower-case "fm" at the start matter.
    const auto inForce = [](const QString &d) {
        return QStringLiteral("case when (fm_CLINK_PATIENTS.DATE_FROM <= %1) and ((FM_CLINK_PATIENTS.DATE_TO >= %1) or "
                              "(FM_CLINK_PATIENTS.DATE_TO is null)) and ((FM_CLINK_PATIENTS.DATE_CANCEL is null) or "
                              "(FM_CLINK_PATIENTS.DATE_CANCEL > %1)) and (FM_CONTR.SUSPENDED <> 1) and "
                              "(FM_CLINK.CANCEL <> 1) and (FM_CLINK_PATIENTS.CANCEL <> 1) then 1 else 0 end")
            .arg(d);
    };
    EXPECT_EQ(rows(QStringLiteral("select MACRO from META_MACRO where CODE = '%FM_CL_PAT_DATE'")), inForce(day));
    // The same condition with the current date in place of an argument, so no %1 is left in it.
    EXPECT_EQ(rows(QStringLiteral("select MACRO from META_MACRO where CODE = '%FM_CL_PAT_GETDATE'")),
              inForce(QStringLiteral("convert(datetime, convert(varchar(10), GetDate(), 120), 120)")));
    EXPECT_EQ(rows(QStringLiteral("select MACRO from META_MACRO where CODE = '%DATE_F'")), day);
    EXPECT_EQ(rows(QStringLiteral("select MACRO from META_MACRO where CODE = '%date_str'")),
              QStringLiteral("convert(char(10), convert(datetime, %1, 120), 104) + ' ' + convert(char(5), "
                             "convert(datetime, %1, 120), 108)"));
    EXPECT_EQ(value("select MACRO from META_MACRO where CODE = '%OTHER'"), "old");
    // The stored day text yields the day of its argument.
    EXPECT_EQ(rows(QStringLiteral("select convert(varchar(19), %1, 120)")
                       .arg(QString(day).replace(QStringLiteral("%1"), QStringLiteral("cast('20260305 17:45:10' as datetime)")))),
              QStringLiteral("2026-03-05 00:00:00"));
}

} // namespace test_steps_75370_cpp
