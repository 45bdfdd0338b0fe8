// The DATABASE steps from 66041 on: the order state of requisitions and
// the trigger that keeps it, bill numbers, the dates of reservations, the
// audit columns of the rows there before them, the rewritten triggers of
// the medical record and the HL7 exchange, the triggers switched on, the
// user column of DATA1, and the schema the steps leave.
//
// The steps before 66041 that create HO_SETTLING_VARIANTS, SIGEMS_EVENTS,
// PATIENTS.SIGEMS_IPP, FM_CLINK_PATIENTS.DEF_CP and the functions ConvertSum, SumInWordsRus and
// SumInWordsEng may not be in the chain yet: the tests make those objects
// themselves, in their plain form, before the first step of the file.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "tools/vx_setup/steps/database/s06/steps_66041.h"

#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QRegularExpression>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_66041_cpp {

// A test opens the database at a chosen version with openAt(), lays down rows as they stood before
// a step, runs the chain on to that step with runTo() and compares what rows() reads back as text.
// In that text a bar parts the columns, a semicolon parts the rows, and no rows give an empty
// string. Rows that the step itself must convert have to go in between the two calls; rows that
// its new triggers must fill go in after the second.
class Steps66041 : public stepdb::StepRows
{
protected:
    // A null reads as 0 here, so an expected 0 is also met by a query that gives no value.
    int count(const QString &sql) { return test_support::Value(access, sql).toInt(); }
    bool exists(const QString &sql) { return count(QStringLiteral("select count(*) from (%1) x").arg(sql)) > 0; }
    // What the earlier steps make, where they did not run.
    void preconditions()
    {
        // object_id() gives null for a name the database does not know, which is what decides
        // whether to create. This table goes through table(), which enters it in the metadata too,
        // so metadataChanged() has to follow, as it does after the other table() calls of these
        // tests.
        if (test_support::Value(access, QStringLiteral("select object_id('HO_SETTLING_VARIANTS')")).isNull()) {
            table(QStringLiteral("HO_SETTLING_VARIANTS"), {QStringLiteral("HO_RESERV_ID")});
            metadataChanged();
        }
        // The key is a plain int without identity, so whatever queues an event must supply its
        // number. events() sorts by this key, and it reads the other columns under the same names
        // as in HL7_EVENTS.
        if (test_support::Value(access, QStringLiteral("select object_id('SIGEMS_EVENTS')")).isNull())
            access.ExecSQL(QStringLiteral("create table SIGEMS_EVENTS (SIGEMS_EVENTS_ID int not null primary key, "
                                          "REC_ID int not null, REC_TYPE varchar(1) not null, ACTION_TYPE varchar(1) "
                                          "not null, EXT_CODE varchar(100) null, CREATION_DATE datetime null)"));
        // col_length() is null when the column is not there, so a database that has it already
        // keeps its own column and data. The new column allows null, because rows may be in the
        // table by now.
        if (test_support::Value(access, QStringLiteral("select col_length('PATIENTS', 'SIGEMS_IPP')")).isNull())
            access.ExecSQL(QStringLiteral("alter table PATIENTS add SIGEMS_IPP int null"));
        if (test_support::Value(access, QStringLiteral("select col_length('FM_CLINK_PATIENTS', 'DEF_CP')")).isNull())
            access.ExecSQL(QStringLiteral("alter table FM_CLINK_PATIENTS add DEF_CP bit null"));
        // The plain form returns the amount in digits, not in words: 12.5 gives 12.50. SQL Server
        // wants create function alone in its batch, hence one ExecSQL call for each function.
        for (const char *f : {"ConvertSum", "SumInWordsRus", "SumInWordsEng"})
            if (test_support::Value(access, QStringLiteral("select object_id('%1')").arg(QLatin1String(f))).isNull())
                access.ExecSQL(QStringLiteral("create function %1 (@Sum money) returns varchar(1000) as begin "
                                              "return cast(@Sum as varchar(30)) end")
                                   .arg(QLatin1String(f)));
    }
    // The database with every step up to Version run (66040: none of the
    // file's).
    void openAt(int version)
    {
        // The order matters: preconditions() must run after the database is open and before step
        // 66041, since the steps from there on may use the objects it makes.
        OpenBefore(66041);
        preconditions();
        // With 66040 nothing more runs, and the test gets the opened database with just the
        // objects of preconditions() added. With 66050 the steps 66041 to 66050 have run and 66051
        // is the next one.
        if (version >= 66041)
            runTo(version);
    }
    void openBefore(int step) { openAt(step - 1); }
    void param(const char *name, const char *value)
    {
        // Deleting first lets a test set the same parameter again and again without leaving two
        // rows of one name.
        access.ExecSQL(QStringLiteral("delete FM_PARAMS where PRM_NAME = '%1'").arg(QLatin1String(name)));
        // A null value leaves no row at all, which is a different case from a row holding '0'. The
        // tests of the rate type and of the HL7 switch need both.
        if (value)
            access.ExecSQL(QStringLiteral("insert FM_PARAMS(PRM_NAME, PRM_VALUE) values('%1', '%2')")
                               .arg(QLatin1String(name), QLatin1String(value)));
    }
};

// ------------------------------------------------------------ the whole file

// The schema after the last step, every procedure and trigger text of the
// steps created and run-ready, and a second run with nothing to do.
TEST_F(Steps66041, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    // Starting at 66040 leaves every step of the range to the single run below, so its journal,
    // its log and its time cover them all.
    openAt(66040);
    // The loop below walks the journal by index from the size taken next, so no entry may be
    // dropped while the steps run; otherwise the start index would point at the wrong statement.
    db->SetJournalLimit(0);
    // Taken after openAt(), so the statements that opened the database and made the preconditions
    // are not judged with those of the steps.
    const qsizetype from = db->Journal().size();
    // RunTo() hands back the result of the run, which this test needs for the error, the log and
    // the seconds. The test stops here on a failure, since the checks below would say nothing
    // useful about a chain that broke off.
    const stepdb::TChainRun run = RunTo(66083);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 66041 to 66083: " << run.Seconds << " s" << std::endl;
    // The match is tied to the start of the statement, so a create procedure inside a longer batch
    // or a quoted string is not counted. Tables and indexes do not match either: the pattern is
    // for objects that have a program text.
    static const QRegularExpression objectText(
        QStringLiteral("^\\s*(create|alter)\\s+(proc|procedure|function|trigger|view)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QList<TSqlJournalEntry> journal = db->Journal();
    int objects = 0;
    // Two rules of different strength: no statement at all may be marked as not run, but an error
    // number of 0 is demanded just of the statements that create or alter a program object. An
    // error of another statement does not fail the test in this loop.
    for (qsizetype i = from; i < journal.size(); ++i) {
        EXPECT_FALSE(journal[i].NotRun) << journal[i].Statement.left(300).toStdString();
        if (objectText.match(journal[i].Statement).hasMatch()) {
            ++objects;
            EXPECT_EQ(journal[i].Error, 0) << journal[i].Statement.left(300).toStdString();
        }
    }
    // Guards the loop against passing for nothing: if the pattern stopped matching, no error would
    // be looked at. At least 11 object texts must have been seen.
    EXPECT_GT(objects, 10);
    // The dump covers these tables and no others. A step that changes a further table needs its
    // name added here, and the reviewed text brought up to date, before the change is checked.
    const QStringList tables = {"CALLS",       "DATA1",         "DM_DEMANDS",    "DM_LOTS",     "DS_ITEMS",
                                "DS_PARAMS",   "DS_PRMGRP",     "DS_RESTESTS",   "DS_SERVPARAMS", "DS_TESTS",
                                "DATA_HL7",    "DIR_ANSW",      "FM_ACCOUNT_TRAN", "FM_BILL",   "FM_CLINK_PATIENTS",
                                "FM_CONTR",    "FM_INVOICE",    "HEADFOOT",      "HO_BED",      "HO_RESDET",
                                "HO_RESDET_BEDS", "HO_RESERV",  "HO_ROOM",       "HO_SETTLING_VARIANTS", "IMPDATA",
                                "LAB_DEVS",    "LAB_METHODS",   "LAB_PARAMS",    "LETTERS",     "MODELS",
                                "MOTCONSU",    "PATDIREC",      "PATIENTS",      "PLANNING",    "RM_KEYS",
                                "RM_TABLES",   "TEMPLATE"};
    // The lines are joined with line feeds and closed with one more, so the text compared ends in
    // a line feed like an ordinary text file.
    QStringList dump = stepdb::SchemaDump(access, tables);
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_66041_schema.txt"));
    // A dump of named tables cannot show that a table is gone, so these two are asked for by name:
    // object_id() has to be null for each.
    for (const char *gone : {"CALL_SOURCES", "LAB_MRES"})
        EXPECT_TRUE(test_support::Value(access, QStringLiteral("select object_id('%1')").arg(QLatin1String(gone)))
                        .isNull())
            << gone;
    // The stored version is what makes the second run a run of nothing: it already equals the
    // target 66083, and the log must then say so in these words.
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 66083);
    const stepdb::TChainRun again = RunTo(66083);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// ------------------------------------------------------------ requisitions

// Requisitions 1 to 6 (from warehouse 1) and orders 101 to 104 (none):
// the state after 66051, then orders accepted and taken back through the
// trigger of 66050.  Lines: 11 (10) of 1; 21 (10) and 22 (5) of 2; 31 (3)
// of 3; 41 (0) of 4; 51 (6) of 5; 61 (2) of 6.  Order lines:
// 101 accepted covers 11 by 10 and 51 by 3; 102 accepted covers 21 by 10;
// 103 not accepted covers 22 by 5 and 31 by 3; 104 accepted covers 51 by
// 3; 105 (acceptance unknown) covers 61 by 2.
TEST_F(Steps66041, TheOrderStateOfRequisitions)
{
    // Step 66051 works out the states of the requisitions it finds, so all demands, lines and
    // covers must be in place before it runs. The trigger of 66050 is already there at this point.
    openAt(66050);
    // What makes a demand a requisition is a source warehouse; an order has null there. The
    // acceptance is passed as SQL text, so that "null" goes in as a real null next to "0" and "1".
    const auto demand = [&](int id, bool requisition, const char *accepted) {
        insert(QStringLiteral("DM_DEMANDS"), QStringLiteral("DM_DEMANDS_ID,SOURCE_WH_ID,ACCEPTED"),
               QStringLiteral("%1,%2,%3").arg(id).arg(requisition ? QStringLiteral("1") : QStringLiteral("null"),
                                                     QLatin1String(accepted)));
    };
    const auto line = [&](int id, int demandId, const char *quantity) {
        insert(QStringLiteral("DM_DEM_GOODS"), QStringLiteral("DM_DEM_GOODS_ID,DM_DEMANDS_ID,QUANTITY"),
               QStringLiteral("%1,%2,%3").arg(id).arg(demandId).arg(QLatin1String(quantity)));
    };
    int treeId = 0;
    // One row says that an order line covers a quantity of a requisition line: DM_DEM_GOODS_ID is
    // the line of the order and DM_DEM_GOODS_DET_ID that of the requisition. Swapping them would
    // turn the coverage round. The key counts up from 1 over the calls.
    const auto cover = [&](int orderLine, int requisitionLine, int quantity) {
        insert(QStringLiteral("DM_DEM_GOODS_TREE"),
               QStringLiteral("DM_DEM_GOODS_TREE_ID,DM_DEM_GOODS_ID,DM_DEM_GOODS_DET_ID,QUANTITY"),
               QStringLiteral("%1,%2,%3,%4").arg(++treeId).arg(orderLine).arg(requisitionLine).arg(quantity));
    };
    // The requisitions start not accepted, so that a case below can accept one of them and show
    // that this leaves the states alone.
    for (int r = 1; r <= 6; ++r)
        demand(r, true, "0");
    demand(101, false, "1");
    demand(102, false, "1");
    demand(103, false, "0");
    demand(104, false, "1");
    demand(105, false, "null");
    for (const auto &[id, d, q] : {std::tuple{11, 1, "10"}, {21, 2, "10"}, {22, 2, "5"}, {31, 3, "3"},
                                   {41, 4, "0"}, {51, 5, "6"}, {61, 6, "2"}, {1011, 101, "13"},
                                   {1021, 102, "10"}, {1031, 103, "8"}, {1041, 104, "3"}, {1051, 105, "2"}})
        line(id, d, q);
    cover(1011, 11, 10);
    cover(1011, 51, 3);
    cover(1021, 21, 10);
    cover(1031, 22, 5);
    cover(1031, 31, 3);
    cover(1041, 51, 3);
    cover(1051, 61, 2);
    // The dash for null makes it visible that orders have no state at all, which is not the same
    // as the state N.
    const QString states = QStringLiteral("select DM_DEMANDS_ID, isnull(DEMAND_ORDER_STATE, '-') from DM_DEMANDS "
                                          "order by DM_DEMANDS_ID");
    const QString requisitions = QStringLiteral("select DM_DEMANDS_ID, DEMAND_ORDER_STATE from DM_DEMANDS where "
                                                "SOURCE_WH_ID is not null order by DM_DEMANDS_ID");
    runTo(66051);
    // Covered in full (also by two orders, and a line of nothing);
    // in part; by an order not accepted; orders are left alone.
    EXPECT_EQ(rows(states), QStringLiteral("1|S;2|P;3|N;4|S;5|S;6|N;101|-;102|-;103|-;104|-;105|-"));
    const struct
    {
        const char *name, *sql, *states;
    } cases[] = {
        {"an order accepted", "update DM_DEMANDS set ACCEPTED = 1 where DM_DEMANDS_ID = 103",
         "1|S;2|S;3|S;4|S;5|S;6|N"},
        {"an order taken back", "update DM_DEMANDS set ACCEPTED = 0 where DM_DEMANDS_ID = 102",
         "1|S;2|P;3|S;4|S;5|S;6|N"},
        {"another column of an order", "update DM_DEM_GOODS_TREE set QUANTITY = 1 where DM_DEM_GOODS_DET_ID = 11",
         "1|S;2|P;3|S;4|S;5|S;6|N"},
        {"a requisition accepted", "update DM_DEMANDS set ACCEPTED = 1 where DM_DEMANDS_ID = 6",
         "1|S;2|P;3|S;4|S;5|S;6|N"},
        {"two orders at once", "update DM_DEMANDS set ACCEPTED = 1 where DM_DEMANDS_ID in (101, 105)",
         "1|P;2|P;3|S;4|S;5|S;6|S"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        access.ExecSQL(QString::fromUtf8(c.sql));
        EXPECT_EQ(rows(requisitions).toStdString(), c.states);
    }
    // The procedure called by hand: an order is not changed.
    access.ExecSQL(QStringLiteral("exec SetDemandOrderStatus 101"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from DM_DEMANDS where DM_DEMANDS_ID = 101 and "
                                   "DEMAND_ORDER_STATE is not null")),
              0);
}

// ------------------------------------------------------------ rate type, calls

TEST_F(Steps66041, TheRateTypeOfDocumentsStartsAsThatOfCash)
{
    // The value of cash wins in each case: with cash C the X of documents is replaced by C, and
    // with no cash parameter the X gives way to null. The row for documents is there afterwards
    // even when neither parameter was, since a missing row would read as an empty text and not as
    // NULL.
    const struct
    {
        const char *name, *cash, *docs, *expected;
    } cases[] = {
        {"no rate type of documents", "B", nullptr, "B"},
        {"one there", "C", "X", "C"},
        {"no rate type of cash", nullptr, "X", "NULL"},
        {"neither", nullptr, nullptr, "NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens the database anew at 66041, because 66042 has to run again for it and a
        // database already at 66042 would pass the step over.
        openAt(66041);
        param("CASH_COURS_TYPE", c.cash);
        param("DOCS_COURSE_TYPE", c.docs);
        runTo(66042);
        EXPECT_EQ(rows(QStringLiteral("select PRM_VALUE from FM_PARAMS where PRM_NAME = 'DOCS_COURSE_TYPE'")).toStdString(),
                  c.expected);
    }
}

// 66044 fills the calls there; 66045 declares the fields again, which
// changes nothing (not even the required mark); 66046 takes them away.
TEST_F(Steps66041, TheCallFieldsComeAndGo)
{
    // The call is put in before 66044, as the values 4 and 1 checked below are those the step
    // gives to rows it finds.
    openAt(66043);
    insert(QStringLiteral("CALLS"), QStringLiteral("CALLS_ID"), QStringLiteral("1"));
    runTo(66045);
    EXPECT_EQ(rows(QStringLiteral("select CALL_KIND, CALL_RESULT from CALLS")), QStringLiteral("4|1"));
    // REQUIRED is a bit and reads as False. It is asked for after 66045, the step that declares
    // the fields again and could have changed the mark.
    EXPECT_EQ(rows(QStringLiteral("select FIELD_NAME, REQUIRED from METAFIELD where TABLE_NAME = 'CALLS' and "
                                  "FIELD_NAME in ('CALL_KIND', 'CALL_RESULT') order by 1")),
              QStringLiteral("CALL_KIND|False;CALL_RESULT|False"));
    runTo(66046);
    // Besides the two fields filled above, the cause and the link to the source of a call must go
    // as well, and then the table CALL_SOURCES itself.
    for (const char *f : {"CALL_KIND", "CALL_CAUSE", "CALL_RESULT", "CALL_SOURCES_ID"})
        EXPECT_TRUE(test_support::Value(access, QStringLiteral("select col_length('CALLS', '%1')").arg(QLatin1String(f)))
                        .isNull())
            << f;
    EXPECT_TRUE(test_support::Value(access, QStringLiteral("select object_id('CALL_SOURCES')")).isNull());
}

// ------------------------------------------------------------ reservations, bills

// The planned dates of the reservations there come from their dates; the
// trigger parts keep what they held and then keep the dates: arrival
// (departure) or else the planned one.
TEST_F(Steps66041, ReservationDatesFollowArrivalOrPlan)
{
    openAt(66051);
    // The two comments mark the old trigger texts, so that the check further down can tell a step
    // that adds to the text from one that replaces it.
    access.ExecSQL(QStringLiteral("update METATABLE set INSERT_BODY = '/* kept insert */', UPDATE_BODY = "
                                  "'/* kept update */' where TABLE_NAME = 'HO_RESERV'"));
    insert(QStringLiteral("HO_RESERV"), QStringLiteral("HO_RESERV_ID,FROM_DATE,TO_DATE"),
           QStringLiteral("1,'2020-01-01','2020-01-05'"));
    // Reservation 2 has one planned date and lacks the other, so it shows that the dates are
    // filled one by one: 2019-12-31 stays, and the missing end becomes 2020-02-02 from TO_DATE.
    insert(QStringLiteral("HO_RESERV"), QStringLiteral("HO_RESERV_ID,FROM_DATE,TO_DATE,PLANNED_FROM_DATE"),
           QStringLiteral("2,'2020-02-01','2020-02-02','2019-12-31'"));
    runTo(66052);
    // Style 120 writes the year first, and varchar(10) cuts the text after the day, so the times
    // of day do not take part in the comparison.
    const QString dates = QStringLiteral("select HO_RESERV_ID, convert(varchar(10), PLANNED_FROM_DATE, 120), "
                                         "convert(varchar(10), PLANNED_TO_DATE, 120), convert(varchar(10), FROM_DATE, "
                                         "120), convert(varchar(10), TO_DATE, 120) from HO_RESERV where HO_RESERV_ID "
                                         "= %1");
    EXPECT_EQ(rows(dates.arg(1)), QStringLiteral("1|2020-01-01|2020-01-05|2020-01-01|2020-01-05"));
    EXPECT_EQ(rows(dates.arg(2)), QStringLiteral("2|2019-12-31|2020-02-02|2020-02-01|2020-02-02"));
    const QString parts = rows(QStringLiteral("select INSERT_BODY, UPDATE_BODY from METATABLE where TABLE_NAME = "
                                              "'HO_RESERV'"));
    // rows() puts a bar between the two columns, so the first marker must open the whole text and
    // the second must follow a bar directly. That proves both old texts still stand at the start
    // of their parts.
    EXPECT_TRUE(parts.startsWith(QLatin1String("/* kept insert */"))) << parts.toStdString();
    EXPECT_TRUE(parts.contains(QLatin1String("|/* kept update */"))) << parts.toStdString();
    // Both planned dates have become required fields, which the older rows can meet only because
    // the step filled them.
    EXPECT_EQ(count(QStringLiteral("select count(*) from METAFIELD where TABLE_NAME = 'HO_RESERV' and FIELD_NAME like "
                                   "'PLANNED%' and REQUIRED = 1")),
              2);
    // FROM_DATE and TO_DATE are left out, for the new trigger part to set. Without an arrival
    // FROM_DATE takes the planned 2021-03-01; the departure is known, so TO_DATE becomes
    // 2021-03-08 and not the planned 2021-03-09.
    insertLive(QStringLiteral("HO_RESERV"), QStringLiteral("HO_RESERV_ID,PLANNED_FROM_DATE,PLANNED_TO_DATE,DEPART_DATE"),
               QStringLiteral("3,'2021-03-01','2021-03-09','2021-03-08'"));
    const struct
    {
        // One reservation goes through all cases in order. Once arrival and departure are known, a
        // new plan moves the planned dates alone; clearing the departure makes TO_DATE fall back
        // to the plan as it is then, 2021-03-10. Writing FROM_DATE directly leaves it at
        // 2000-01-01: the dates are worked out again when the planned, arrival or departure dates
        // change, not at every update.
        const char *name, *sql, *dates;
    } cases[] = {
        {"a new reservation", "", "3|2021-03-01|2021-03-09|2021-03-01|2021-03-08"},
        {"arrival", "update HO_RESERV set ARRIVE_DATE = '2021-03-02' where HO_RESERV_ID = 3",
         "3|2021-03-01|2021-03-09|2021-03-02|2021-03-08"},
        {"a new plan, arrival and departure known",
         "update HO_RESERV set PLANNED_FROM_DATE = '2021-02-27', PLANNED_TO_DATE = '2021-03-10' where HO_RESERV_ID = 3",
         "3|2021-02-27|2021-03-10|2021-03-02|2021-03-08"},
        {"no departure any more", "update HO_RESERV set DEPART_DATE = null where HO_RESERV_ID = 3",
         "3|2021-02-27|2021-03-10|2021-03-02|2021-03-10"},
        {"another column", "update HO_RESERV set FROM_DATE = '2000-01-01' where HO_RESERV_ID = 3",
         "3|2021-02-27|2021-03-10|2000-01-01|2021-03-10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The empty statement marks the case that only reads what the insert above has left.
        if (*c.sql)
            access.ExecSQL(QString::fromUtf8(c.sql));
        EXPECT_EQ(rows(dates.arg(3)).toStdString(), c.dates);
    }
}

// The bills there are numbered by their keys; a new bill too.
TEST_F(Steps66041, BillsAreNumberedByTheirKeys)
{
    // Bill 7 has no number and bill 12 has the number 3. Both end with their keys, so the step
    // also replaces a number that was there. Bill 40 comes after the step and gets its number from
    // the trigger.
    openAt(66053);
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID"), QStringLiteral("7"));
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID,BILL_NUM"), QStringLiteral("12,3"));
    runTo(66055);
    insertLive(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID"), QStringLiteral("40"));
    EXPECT_EQ(rows(QStringLiteral("select FM_BILL_ID, BILL_NUM from FM_BILL where FM_BILL_ID > 0 order by 1")),
              QStringLiteral("7|7;12|12;40|40"));
    // The index on the number is part of the step too, and the rows alone would not show that it
    // is missing.
    EXPECT_EQ(count(QStringLiteral("select count(*) from sysindexes where id = object_id('FM_BILL') and name = "
                                   "'idxBILL_NUM'")),
              1);
}

// ------------------------------------------------------------ audit columns

// The tables of the audit fill: per table its rows' audit columns after
// 66060.  DATA_REC and "DATA REC" (a name SQL must bracket) take the
// dates and users of their rows' records;
// DATA_OWN (a record but no consultation date) its own columns; DATA_NONE
// and OTHER_T nothing; the view DATA_V (no server object behind it) is
// passed over; rows with a creation date keep theirs.
TEST_F(Steps66041, TheAuditColumnsOfTheRowsThere)
{
    // The tables, their metadata and the rows must all be there before 66060, which finds the
    // tables to fill through the metadata.
    openAt(66059);
    // The tables made here get the audit columns at once, because nothing in this test adds them
    // later: the step under test fills them.
    const QString audit = QStringLiteral("KRN_CREATE_DATE datetime null, KRN_CREATE_USER_ID int null, KRN_MODIFY_DATE "
                                         "datetime null, KRN_MODIFY_USER_ID int null");
    // Makes a table as the step sees it: a server table for kind T, and for every kind the rows of
    // METATABLE and METAFIELD. The key is named after the table with _ID at the end, a rule that
    // audit4 below relies on when it looks for a row.
    const auto make = [&](const QString &name, const QStringList &columns, const QString &kind) {
        // For kind V just the metadata is written, so a step that tried to update DATA_V would
        // fail on a name the server does not know.
        if (kind == QLatin1String("T")) {
            QStringList ddl = {SqlName(name + QStringLiteral("_ID")) + QStringLiteral(" int not null primary key")};
            // The name decides the type: a column with DATE in it is a datetime, any other an int.
            // The metadata below uses the same test for DATATYPE, so that the two descriptions
            // agree.
            for (const QString &c : columns)
                ddl << c + (c.contains(QLatin1String("DATE")) ? QStringLiteral(" datetime null") : QStringLiteral(" int null"));
            access.ExecSQL(QStringLiteral("create table %1 (%2, %3)").arg(SqlName(name), ddl.join(u','), audit));
        }
        access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS, SYSTEM, REPL, OBJECT_KIND) values('%1', "
                                      "'%1_ID', 0, 0, '%2')")
                           .arg(name, kind));
        int ord = 0;
        // METATYPE is copied from the key field of PATIENTS, so the new field gets a value the
        // metadata already uses. ORD counts from 1, with the key first.
        for (const QString &f : QStringList{name + QStringLiteral("_ID")} + columns)
            access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, METATYPE, "
                                          "DATATYPE, FSIZE, FPREC, ORD) select '%1', '%2', 0, 1, METATYPE, %3, 0, 0, %4 "
                                          "from METAFIELD where TABLE_NAME = 'PATIENTS' and FIELD_NAME = 'PATIENTS_ID'")
                               .arg(name, f, f.contains(QLatin1String("DATE")) ? QStringLiteral("4") : QStringLiteral("1"))
                               .arg(++ord));
    };
    // The tables with these columns have no MEDECINS_MODIFY_ID; MEDECINS_ID stands for the
    // modifying user, and so the 42 put there below ends up in KRN_MODIFY_USER_ID. DATA_OWN and
    // OTHER_T both have them, but only DATA_OWN is filled, so the columns alone do not qualify a
    // table.
    const QStringList own = {"CREATE_DATE_TIME", "MEDECINS_CREATE_ID", "MODIFY_DATE_TIME", "MEDECINS_ID"};
    make(QStringLiteral("DATA_REC"), {"MOTCONSU_ID", "DATE_CONSULTATION"}, QStringLiteral("T"));
    make(QStringLiteral("DATA REC"), {"MOTCONSU_ID", "DATE_CONSULTATION"}, QStringLiteral("T"));
    make(QStringLiteral("DATA_OWN"), QStringList{"MOTCONSU_ID"} + own, QStringLiteral("T"));
    make(QStringLiteral("DATA_NONE"), {"MOTCONSU_ID"}, QStringLiteral("T"));
    make(QStringLiteral("OTHER_T"), own, QStringLiteral("T"));
    make(QStringLiteral("DATA_V"), {"MOTCONSU_ID", "DATE_CONSULTATION"}, QStringLiteral("V"));
    metadataChanged();
    // Each source row has its own year and user numbers, so a wrong source would show in the
    // result: 2001 with 11 and 12 can come from this record alone.
    insert(QStringLiteral("MOTCONSU"),
           QStringLiteral("MOTCONSU_ID,CREATE_DATE_TIME,MEDECINS_CREATE_ID,MODIFY_DATE_TIME,MEDECINS_MODIFY_ID"),
           QStringLiteral("1,'2001-01-01',11,'2001-01-02',12"));
    // This record has an audit creation date already. It has to keep 1999-09-09 and 99, although
    // 2002-01-01 and 21 would be at hand.
    insert(QStringLiteral("MOTCONSU"),
           QStringLiteral("MOTCONSU_ID,CREATE_DATE_TIME,MEDECINS_CREATE_ID,KRN_CREATE_DATE,KRN_CREATE_USER_ID"),
           QStringLiteral("2,'2002-01-01',21,'1999-09-09',99"));
    insert(QStringLiteral("PATIENTS"),
           QStringLiteral("PATIENTS_ID,CREATE_DATE_TIME,MEDECINS_CREATE_ID,MODIFY_DATE_TIME,MEDECINS_MODIFY_ID"),
           QStringLiteral("1,'2003-01-01',31,'2003-01-02',32"));
    access.ExecSQL(QStringLiteral("insert DATA_REC(DATA_REC_ID, MOTCONSU_ID) values(1, 1)"));
    access.ExecSQL(QStringLiteral("insert [DATA REC]([DATA REC_ID], MOTCONSU_ID) values(1, 1)"));
    // The creation date present here stops the fill of the whole row: the users and the
    // modification date stay null, even though record 1 could supply them.
    access.ExecSQL(QStringLiteral("insert DATA_REC(DATA_REC_ID, MOTCONSU_ID, KRN_CREATE_DATE) values(2, 1, '1999-09-09')"));
    for (const char *t : {"DATA_OWN", "OTHER_T"})
        access.ExecSQL(QStringLiteral("insert %1(%1_ID, CREATE_DATE_TIME, MEDECINS_CREATE_ID, MODIFY_DATE_TIME, "
                                      "MEDECINS_ID) values(1, '2004-01-01', 41, '2004-01-02', 42)")
                           .arg(QLatin1String(t)));
    access.ExecSQL(QStringLiteral("insert DATA_NONE(DATA_NONE_ID, MOTCONSU_ID) values(1, 1)"));
    // The answers have no dates of their own. They reach record 1 by way of direction 10, and the
    // users 11 and 12 come to them along that path.
    insert(QStringLiteral("PATDIREC"), QStringLiteral("PATDIREC_ID,MOTCONSU_ID"), QStringLiteral("10,1"));
    for (int id : {1, 2, 3})
        insert(QStringLiteral("DIR_ANSW"), QStringLiteral("DIR_ANSW_ID,PATDIREC_ID"), QStringLiteral("%1,10").arg(id));
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID,DATE_CREATE,MEDECINS_CREATE_ID,DATE_MODIFY,MEDECINS_MODIFY_ID"),
           QStringLiteral("1,'2006-01-01',61,'2006-01-02',62"));
    // The modification date 2005-05-05 lies before the creation and occurs nowhere else, so
    // finding it in a payment of this line shows where the payment took it from.
    insert(QStringLiteral("FM_BILLDET"),
           QStringLiteral("FM_BILLDET_ID,FM_BILL_ID,DATE_CREATE,MEDECINS_ID,DATE_MODIFY,MEDECINS_MODIFY_ID"),
           QStringLiteral("5,1,'2007-01-01',71,'2005-05-05',72"));
    // Payments 1 to 10000 fill the first key range (blocks of 10000 keys
    // until 10000 rows); 20001 is the next range.
    access.ExecSQL(QStringLiteral("create table D10 (i int not null)"));
    // Ten digits joined with themselves four times give every number from 0 to 9999, and adding 1
    // gives the keys 1 to 10000: the digits 0, 0, 4, 2 make key 43. One insert thus does the work
    // of ten thousand.
    for (int i = 0; i < 10; ++i)
        access.ExecSQL(QStringLiteral("insert D10 values(%1)").arg(i));
    QStringList cs = {"FM_BILLDET_PAY_ID", "FM_BILLDET_ID"}, vs = {"a.i * 1000 + b.i * 100 + c.i * 10 + d.i + 1", "5"};
    // The columns and their values are two lists in step with each other. Each field the metadata
    // calls required, other than the two given above, gets a 0, so the insert goes on working when
    // the table has further required fields. Names are compared without regard to case, lest a
    // column be listed twice.
    for (const QString &c : test_support::Column(
             access, QStringLiteral("select FIELD_NAME from METAFIELD where TABLE_NAME = 'FM_BILLDET_PAY' and "
                                    "REQUIRED = 1")))
        if (!cs.contains(c, Qt::CaseInsensitive)) {
            cs << c;
            vs << QStringLiteral("0");
        }
    // The triggers are off for this one insert, so they neither change the 10000 rows nor slow it
    // down. They must be on again before the chain goes on.
    access.ExecSQL(QStringLiteral("alter table FM_BILLDET_PAY disable trigger all"));
    access.ExecSQL(QStringLiteral("insert FM_BILLDET_PAY(%1) select %2 from D10 a, D10 b, D10 c, D10 d")
                       .arg(cs.join(u','), vs.join(u',')));
    access.ExecSQL(QStringLiteral("alter table FM_BILLDET_PAY enable trigger all"));
    // The key 20001 leaves a gap after 10000 and so falls into a range of its own, with this
    // single row in it.
    insert(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID"), QStringLiteral("20001,5"));
    runTo(66060);
    // Nulls come back as a dash for a date and 0 for a user, so an unfilled row reads "-|0|-|0".
    // Table and key names both pass through SqlName(), without which "DATA REC" would not be valid
    // SQL.
    const auto audit4 = [&](const char *table, int id) {
        return rows(QStringLiteral("select isnull(convert(varchar(10), KRN_CREATE_DATE, 120), '-'), "
                                   "isnull(KRN_CREATE_USER_ID, 0), isnull(convert(varchar(10), KRN_MODIFY_DATE, 120), "
                                   "'-'), isnull(KRN_MODIFY_USER_ID, 0) from %1 where %2 = %3")
                        .arg(SqlName(QLatin1String(table)), SqlName(QLatin1String(table) + QStringLiteral("_ID")))
                        .arg(id))
            .toStdString();
    };
    // Answers and payments have no creation date to take over and get one from 1990-01-01 on.
    // Answer 1 has the users of record 1, but as its modification date the record's creation,
    // 2001-01-01, and not 2001-01-02. Payment 20001 has the modification date of its bill line and
    // no users.
    const struct
    {
        const char *table;
        int id;
        const char *audit;
    } cases[] = {
        {"MOTCONSU", 1, "2001-01-01|11|2001-01-02|12"}, {"MOTCONSU", 2, "1999-09-09|99|-|0"},
        {"PATIENTS", 1, "2003-01-01|31|2003-01-02|32"}, {"DATA_REC", 1, "2001-01-01|11|2001-01-02|12"},
        {"DATA REC", 1, "2001-01-01|11|2001-01-02|12"},
        {"DATA_REC", 2, "1999-09-09|0|-|0"},           {"DATA_OWN", 1, "2004-01-01|41|2004-01-02|42"},
        {"OTHER_T", 1, "-|0|-|0"},                      {"DATA_NONE", 1, "-|0|-|0"},
        {"DIR_ANSW", 1, "1990-01-01|11|2001-01-01|12"}, {"FM_BILLDET_PAY", 20001, "1990-01-01|0|2005-05-05|0"},
        {"FM_BILL", 1, "2006-01-01|61|2006-01-02|62"},  {"FM_BILLDET", 5, "2007-01-01|71|2005-05-05|72"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(audit4(c.table, c.id), c.audit) << c.table << " " << c.id;
    // Distinct creation dates a few milliseconds apart after 1990-01-01;
    // each key range of the payments starts again.
    const QString answers = QStringLiteral("select count(distinct KRN_CREATE_DATE), sum(case when KRN_CREATE_DATE > "
                                           "'1990-01-01' and KRN_CREATE_DATE < '1990-01-01 00:00:01' then 1 else 0 "
                                           "end) from %1 where %2");
    // Three answers, three different dates, all later than 1990-01-01 itself and within its first
    // second.
    EXPECT_EQ(rows(answers.arg(QStringLiteral("DIR_ANSW"), QStringLiteral("1 = 1"))), QStringLiteral("3|3"));
    // The window has to be wider here: a datetime counts in steps of 1/300 second, so 10000
    // different values span at least 33 seconds. The replacement works on a copy and comes before
    // the arguments are filled in, so the shared query text stays as it is.
    EXPECT_EQ(rows(QString(answers)
                       .replace(QLatin1String("00:00:01"), QLatin1String("00:01:00"))
                       .arg(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID <= 10000"))),
              QStringLiteral("10000|10000"));
    // The single payment of the next range has the same date as the earliest of the first. The
    // dates are therefore distinct within a key range, not over the whole table.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from FM_BILLDET_PAY where FM_BILLDET_PAY_ID = 20001 and "
                                  "KRN_CREATE_DATE = (select min(KRN_CREATE_DATE) from FM_BILLDET_PAY where "
                                  "FM_BILLDET_PAY_ID <= 10000)")),
              QStringLiteral("1"));
}

// ------------------------------------------------------------ triggers of 66063

class Steps66063 : public Steps66041
{
protected:
    // Both event tables have the same columns and a key made of the table name and _ID, so one
    // query serves both. Sorting by key shows the order in which events were queued, as in S
    // before R for one examination.
    QString events(const char *table)
    {
        return rows(QStringLiteral("select REC_ID, REC_TYPE, ACTION_TYPE, isnull(EXT_CODE, '-') from %1 order by %1_ID")
                        .arg(QLatin1String(table)));
    }
};

// The HL7 and SIGEMS events of the rewritten parts: only with the switch
// on, only for subjects and examinations of an enabled modality, on the
// named columns; the accession number of an entry goes to its
// examinations.
TEST_F(Steps66063, TheHl7PartsQueueTheirEvents)
{
    // Three subjects cover the ways a modality can stand: 1 has an enabled one, 2 a disabled one
    // and 3 none. Entries and examinations are tied to these in the cases below.
    openAt(66063);
    insert(QStringLiteral("HL7_MODALITY"), QStringLiteral("HL7_MODALITY_ID,CODE,HL7_ENABLED"), QStringLiteral("1,'ON',1"));
    insert(QStringLiteral("HL7_MODALITY"), QStringLiteral("HL7_MODALITY_ID,CODE,HL7_ENABLED"), QStringLiteral("2,'OFF',0"));
    insert(QStringLiteral("PL_SUBJ"), QStringLiteral("PL_SUBJ_ID,HL7_MODALITY_ID"), QStringLiteral("1,1"));
    insert(QStringLiteral("PL_SUBJ"), QStringLiteral("PL_SUBJ_ID,HL7_MODALITY_ID"), QStringLiteral("2,2"));
    insert(QStringLiteral("PL_SUBJ"), QStringLiteral("PL_SUBJ_ID"), QStringLiteral("3"));
    insert(QStringLiteral("PL_EXAM"), QStringLiteral("PL_EXAM_ID"), QStringLiteral("1"));
    // Record 1 points to entry 1, which a case below inserts later. This link is the path by which
    // the accession number of the entry finds its examinations at the end of the test.
    insert(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID,PLANNING_ID"), QStringLiteral("1,1"));
    for (int id : {2, 3})
        insert(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID"), QString::number(id));
    const struct
    {
        // The rows stay from case to case, while the switches are set and the events cleared
        // before each, so a text lists the events of its own statement alone. The order must stay:
        // patient 1 comes from the case without a switch, and the moved entries are those inserted
        // just before. That update has no condition and touches all three entries, yet only entry
        // 1, with the enabled modality, gives an event.
        const char *name, *hl7, *sigems, *sql, *events, *sigemsEvents;
    } cases[] = {
        {"no switch", nullptr, "0", "insert PATIENTS(PATIENTS_ID, NOM, N_OMON) values(1, 'A', 'E1')", "", ""},
        {"switch off", "0", "0", "update PATIENTS set NOM = 'B' where PATIENTS_ID = 1", "", ""},
        {"patient insert", "1", "0", "insert PATIENTS(PATIENTS_ID, NOM, N_OMON) values(2, 'B', 'E2')", "2|P|C|E2", ""},
        {"patient's name", "1", "0", "update PATIENTS set NOM = 'X' where PATIENTS_ID in (1, 2)", "1|P|U|E1;2|P|U|E2",
         ""},
        {"patient's other column", "1", "0", "update PATIENTS set MEDECINS_MODIFY_ID = null where PATIENTS_ID = 1", "",
         ""},
        // One SIGEMS event per change: the update part runs again for the
        // trigger's own update of the audit columns (a nested run), which
        // queues nothing; a change of the SIGEMS number queues nothing.
        {"SIGEMS", "0", "1", "update PATIENTS set MEDECINS_MODIFY_ID = null where PATIENTS_ID = 1", "", "1|P|U|E1"},
        {"SIGEMS, the SIGEMS number", "1", "1", "update PATIENTS set SIGEMS_IPP = 5, NOM = 'Y' where PATIENTS_ID = 1",
         "1|P|U|E1", ""},
        // The kernel fills a new patient's GUID by an update: one event.
        {"SIGEMS, a new patient", "0", "1", "insert PATIENTS(PATIENTS_ID, NOM, N_OMON) values(3, 'C', 'E3')", "",
         "3|P|U|E3"},
        {"entry of an enabled modality", "1", "0",
         "insert PLANNING(PLANNING_ID, PL_SUBJ_ID, HL7_ACCESSION_NUMBER) values(1, 1, 'A1')", "1|B|C|A1", ""},
        {"entries of a disabled modality and of none", "1", "0",
         "insert PLANNING(PLANNING_ID, PL_SUBJ_ID, HL7_ACCESSION_NUMBER) select 2, 2, 'A2' union all select 3, 3, 'A3'",
         "", ""},
        {"entries moved", "1", "0", "update PLANNING set HEURE = 900", "1|B|U|A1", ""},
        {"entry's other column", "1", "0", "update PLANNING set HL7_ACCESSION_NUMBER = 'A9' where PLANNING_ID = 2", "",
         ""},
        {"examination to send: S and R", "1", "0",
         "insert DATA_HL7(DATA_HL7_ID, PATIENTS_ID, MOTCONSU_ID, HL7_MODALITY_ID, PL_EXAM_ID, HL7_NEED_SEND, "
         "HL7_ACCESSION_NUMBER) values(1, 1, 1, 1, 1, 1, 'X1')",
         "1|S|C|X1;1|R|C|X1", ""},
        {"examination not to send", "1", "0",
         "insert DATA_HL7(DATA_HL7_ID, PATIENTS_ID, MOTCONSU_ID, HL7_MODALITY_ID, PL_EXAM_ID, HL7_NEED_SEND) "
         "values(2, 1, 2, 1, 1, 0)",
         "", ""},
        {"examination of a disabled modality", "1", "0",
         "insert DATA_HL7(DATA_HL7_ID, PATIENTS_ID, MOTCONSU_ID, HL7_MODALITY_ID, PL_EXAM_ID, HL7_NEED_SEND) "
         "values(3, 1, 3, 2, 1, 1)",
         "", ""},
        {"examination to send again", "1", "0", "update DATA_HL7 set HL7_NEED_SEND = 1 where DATA_HL7_ID = 2",
         "2|S|U|-;2|R|U|-", ""},
        {"examination's other column", "1", "0", "update DATA_HL7 set PL_EXAM_ID = 1", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The switches must be set before the statement runs, since the triggers read them at that
        // moment. Clearing comes before the statement too, and takes away whatever the
        // preparations have queued.
        param("ISCHECKHL7", c.hl7);
        param("SIGEMS_CHECK_PAT", c.sigems);
        access.ExecSQL(QStringLiteral("delete HL7_EVENTS"));
        access.ExecSQL(QStringLiteral("delete SIGEMS_EVENTS"));
        access.ExecSQL(QString::fromUtf8(c.sql));
        EXPECT_EQ(events("HL7_EVENTS").toStdString(), c.events);
        EXPECT_EQ(events("SIGEMS_EVENTS").toStdString(), c.sigemsEvents);
    }
    // The accession number of entry 1 went to the examinations of its record.
    param("ISCHECKHL7", "1");
    // The number goes from entry 1 over record 1 to examination 1 and replaces its X1.
    // Examinations 2 and 3 belong to records without an entry and keep their null.
    access.ExecSQL(QStringLiteral("update PLANNING set HL7_ACCESSION_NUMBER = 'N1' where PLANNING_ID = 1"));
    EXPECT_EQ(rows(QStringLiteral("select DATA_HL7_ID, isnull(HL7_ACCESSION_NUMBER, '-') from DATA_HL7 order by 1")),
              QStringLiteral("1|N1;2|-;3|-"));
}

// The event of a record follows its directions, answers and bills, as the
// parts of the record and the answers keep it; a new record's bill gets
// the record's event.
TEST_F(Steps66063, TheEventFollowsDirectionsAnswersAndBills)
{
    // Record 1 has a direction and a bill of its own, 101. Bills 100 and 102 belong to nothing
    // yet: 100 is reached through an answer later, and 102 through a new record.
    openAt(66063);
    for (int id : {1, 2, 3})
        insert(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID"), QString::number(id));
    insert(QStringLiteral("PATDIREC"), QStringLiteral("PATDIREC_ID,MOTCONSU_ID"), QStringLiteral("10,1"));
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID"), QStringLiteral("100"));
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID,MOTCONSU_ID"), QStringLiteral("101,1"));
    insert(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID"), QStringLiteral("102"));
    const QString ev = QStringLiteral("select MOTCONSU_ID, isnull(MOTCONSU_EV_ID, 0) from MOTCONSU where MOTCONSU_ID "
                                      "> 0 order by 1");
    const QString bills = QStringLiteral("select FM_BILL_ID, isnull(MOTCONSU_EV_ID, 0) from FM_BILL where FM_BILL_ID > "
                                         "0 order by 1");
    const struct
    {
        // The cases follow one another on the same rows. A record with a name in EV_NAME becomes
        // its own event, 1|1, and passes it to bill 101. Answer 20 brings it to record 2 and
        // answer 21 to bill 100. When the event moves to 5, all of these move along; when record 3
        // takes over the answer, record 2 drops to 0 and 3 gets 5.
        const char *name, *sql, *motconsu, *bills;
    } cases[] = {
        {"becomes an event", "update MOTCONSU set EV_NAME = 'E' where MOTCONSU_ID = 1", "1|1;2|0;3|0",
         "100|0;101|1;102|0"},
        {"an answer", "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, MOTCONSU_RESP_ID) values(20, 10, 2)", "1|1;2|1;3|0",
         "100|0;101|1;102|0"},
        {"an answer with a bill", "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, FM_BILL_ID) values(21, 10, 100)",
         "1|1;2|1;3|0", "100|1;101|1;102|0"},
        {"the event moves", "update MOTCONSU set MOTCONSU_EV_ID = 5 where MOTCONSU_ID = 1", "1|5;2|5;3|0",
         "100|5;101|5;102|0"},
        {"answered by another", "update DIR_ANSW set MOTCONSU_RESP_ID = 3 where DIR_ANSW_ID = 20", "1|5;2|0;3|5",
         "100|5;101|5;102|0"},
        {"a new record with a bill",
         "insert MOTCONSU(MOTCONSU_ID, FM_BILL_ID, MOTCONSU_EV_ID) values(4, 102, 3)", "1|5;2|0;3|5;4|3",
         "100|5;101|5;102|3"},
        {"no event any more", "update MOTCONSU set EV_NAME = null where MOTCONSU_ID = 1", "1|0;2|0;3|0;4|3",
         "100|5;101|0;102|3"},
    };
    // In the last case the records 1 and 3 and the bill 101 lose the event, but bill 100, known
    // only through an answer, keeps its 5. Record 4 and bill 102 hang on event 3 and are not
    // touched.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        access.ExecSQL(QString::fromUtf8(c.sql));
        EXPECT_EQ(rows(ev).toStdString(), c.motconsu);
        EXPECT_EQ(rows(bills).toStdString(), c.bills);
    }
    // The direction without examination kind went with its answers.
    EXPECT_EQ(count(QStringLiteral("select count(*) from PATDIREC")), 0);
}

// An attachment's update part lost its first line: a default attachment
// still clears the patient's other default.
TEST_F(Steps66063, TheAttachmentsUpdatePart)
{
    openAt(66063);
    // @@ROWCOUNT tells of the statement run just before, so a part that reads it depends on what
    // stands ahead of it in the trigger. The text must no longer contain it, and the rows below
    // show that the rest of the part still works.
    const QString part = rows(QStringLiteral("select UPDATE_BODY from METATABLE where TABLE_NAME = 'FM_CLINK_PATIENTS'"));
    EXPECT_FALSE(part.contains(QLatin1String("@@ROWCOUNT"))) << part.toStdString();
    // Both attachments belong to patient 5 and the first is the default. Making the second the
    // default has to set the first to 0, so that the patient is left with one.
    insert(QStringLiteral("FM_CLINK_PATIENTS"), QStringLiteral("FM_CLINK_PATIENTS_ID,PATIENTS_ID,DEF_CP"),
           QStringLiteral("1,5,1"));
    insert(QStringLiteral("FM_CLINK_PATIENTS"), QStringLiteral("FM_CLINK_PATIENTS_ID,PATIENTS_ID,DEF_CP"),
           QStringLiteral("2,5,0"));
    access.ExecSQL(QStringLiteral("update FM_CLINK_PATIENTS set DEF_CP = 1 where FM_CLINK_PATIENTS_ID = 2"));
    // The cast gives 0 and 1, where the bit itself would read as False and True.
    EXPECT_EQ(rows(QStringLiteral("select FM_CLINK_PATIENTS_ID, cast(DEF_CP as int) from FM_CLINK_PATIENTS where "
                                  "PATIENTS_ID = 5 order by 1")),
              QStringLiteral("1|0;2|1"));
}

// ------------------------------------------------------------ the last steps

// The records there are confirmed; a table whose trigger was off has it on
// again (the setup program refuses to start over a disabled trigger of its
// own making, so the test's table has a trigger of its own); a view in the
// metadata is passed over.
TEST_F(Steps66041, RecordsConfirmedAndTriggersOn)
{
    openAt(66073);
    for (int id : {1, 2})
        insert(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID"), QString::number(id));
    table(QStringLiteral("T66075"), {QStringLiteral("N")});
    // table() leaves a server table under this name even for kind V, so it is dropped before the
    // view can be created. The metadata entry stays, and the step finds a V with a real view
    // behind it.
    table(QStringLiteral("V66075"), {}, QStringLiteral("V"));
    access.ExecSQL(QStringLiteral("drop table V66075"));
    access.ExecSQL(QStringLiteral("create view V66075 as select 1 as V66075_ID"));
    metadataChanged();
    // The trigger marks each row it has seen with N = 1, so the rows themselves tell whether it
    // was on. It is for inserts only, and its own update does not start it again.
    access.ExecSQL(QStringLiteral("create trigger trT66075 on T66075 for insert as update T66075 set N = 1 from "
                                  "T66075, inserted where T66075.T66075_ID = inserted.T66075_ID"));
    access.ExecSQL(QStringLiteral("alter table T66075 disable trigger trT66075"));
    // Inserted while the trigger is off, so N stays null. Row 1 still reads 0 after the step,
    // which switches the trigger on but does not make up for rows that came earlier; row 2 comes
    // after it and reads 1.
    access.ExecSQL(QStringLiteral("insert T66075(T66075_ID) values(1)"));
    runTo(66075);
    EXPECT_EQ(rows(QStringLiteral("select MOTCONSU_ID, REC_STATUS from MOTCONSU where MOTCONSU_ID > 0 order by 1")),
              QStringLiteral("1|A;2|A"));
    access.ExecSQL(QStringLiteral("insert T66075(T66075_ID) values(2)"));
    EXPECT_EQ(rows(QStringLiteral("select T66075_ID, isnull(N, 0) from T66075 order by 1")), QStringLiteral("1|0;2|1"));
}

// DATA1 without a user column gets it with its link; one with it, and a
// database without DATA1, get nothing.
TEST_F(Steps66041, TheUserColumnOfData1)
{
    // The link is expected only where the step adds the column itself. A table that came with
    // MEDECINS_ID, but without a link, is left without one, so the column's presence alone
    // decides.
    const struct
    {
        const char *name;
        QStringList columns;
        const char *links;
    } cases[] = {
        {"without the column", {}, "MEDECINS|MEDECINS_ID|MEDECINS_ID"},
        {"with the column", {"MEDECINS_ID"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The database is opened anew for each case, as 66083 must run for each and DATA1 is made
        // with different columns.
        openAt(66082);
        table(QStringLiteral("DATA1"), c.columns);
        metadataChanged();
        runTo(66083);
        // The column must be there in both cases, whether made by the step or by the test, so it
        // is the link below that tells them apart.
        EXPECT_FALSE(test_support::Value(access, QStringLiteral("select col_length('DATA1', 'MEDECINS_ID')")).isNull());
        EXPECT_EQ(rows(QStringLiteral("select PARENT, KEY_FIELDS, REF_FIELDS from TABLELINK where CHILD = 'DATA1' and "
                                 "PARENT = 'MEDECINS'"))
                      .toStdString(),
                  c.links);
    }
}

} // namespace test_steps_66041_cpp
