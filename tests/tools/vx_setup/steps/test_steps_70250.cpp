// The DATABASE steps from 70250 on: the guards, the classifiers emptied
// and corrected, the data the steps move, the demand-status versions side
// by side, the copy of plan lines, the trigger parts (write-off, delete
// guard, problem-log clean-up, bill update) through client statements,
// the Boolean fill carried from 70282, other servers, and the schema the
// steps leave.
#include "tests/tools/vx_setup/steps/steprows.h"


#include <algorithm>
#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_70250_cpp {

// The schema test runs up to this step and the bill test opens its second database at it. Raising
// it changes the schema that the reviewed text is compared with, so both have to move together.
constexpr int LastStep = 70301;

// The QString overload of fixture would hide the inherited ones of that name, so the
// using-declarations bring them back into scope; the tests pass string literals, lists and built
// QStrings alike.
class Steps70250 : public stepdb::StepRows
{
protected:
    using stepdb::StepRows::fixture;
    using stepdb::StepRows::fixtures;
    // Converts to UTF-8 and hands over to the inherited overload for plain strings. The temporary
    // byte array lives until the call returns, so the pointer is valid for the length of the call
    // but must not be kept beyond it.
    void fixture(const QString &sql) { fixture(sql.toUtf8().constData()); }
    // Returns a whole result as one string, which the tests compare in a single step: columns
    // parted by a bar, rows by a semicolon, a null as NULL. Two rows of two columns read
    // 1|10;2|NULL, and a result without rows is the empty string. Since rows are compared by
    // position, queries that can give several need an order by.
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps70250, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(70250);
    db->SetJournalLimit(0);
    // The mark is taken after the database is open and before the run, so the check further down
    // starts from the entries that the steps themselves add.
    const qsizetype from = db->Journal().size();
    // RunTo hands back the outcome with its log, error and time, which this test needs. The
    // assertion after it ends the test on a failed run, because a schema left halfway would only
    // add a long and useless difference.
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 70250 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    // The comparison covers these tables and no others. A step that changes a further table needs
    // that table added here, and the reviewed text renewed with it.
    const QStringList tables = {"CIM10",
                                "CP_ATXGROUP",
                                "CP_ITEM",
                                "CP_MNN",
                                "CP_PHARMGROUP",
                                "CP_PLAN",
                                "CP_SERV",
                                "CP_STANDART_MNN",
                                "CP_STANDART_SERV",
                                "DB_CONNECTORS",
                                "DIR_ANSW",
                                "DIR_ANSW_TRANSFERS",
                                "DIR_SERV",
                                "DM_COUNT_PACKS_LOG",
                                "DM_DEMANDS",
                                "DM_DOC",
                                "DM_GROUPS",
                                "DM_LOTS",
                                "DM_TRANSFERS",
                                "DM_WAREHOUSES",
                                "DS_RESTESTS",
                                "FM_BILL",
                                "FM_BILLDET",
                                "FM_PROBLEM_LOG",
                                "FM_SERV",
                                "IMP_CONFIGS",
                                "IMPDATA",
                                "LAB_CONTS",
                                "LAB_CONTTYPE",
                                "LAB_PATDIRECCONTS",
                                "LAB_WLDATA",
                                "LAB_WORKLISTS",
                                "PATDIREC",
                                "PL_EX_GR",
                                "PL_EXAM",
                                "PR_DEF_INTAKE_TIME",
                                "PR_DRUGS",
                                "PR_DRUGS_ATX",
                                "PR_DRUGS_PHARMGROUP",
                                "VALEURS"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_70250_schema.txt"));
    // A second run to the same step must find the stored version already there and say so in its
    // log. This catches a run that succeeds but does not record how far it came.
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// ------------------------------------------------------------ guards

TEST_F(Steps70250, TheGuardsPassTheirStepsOver)
{
    // Each case pairs a recorded number with a later step that must do nothing when that number is
    // present. The query counts what the step would create, so 1 means it ran and 0 that it was
    // passed over: for 67560 the link on PATDIREC appears when the number is absent and is missing
    // when it is recorded.
    const struct
    {
        const char *name;
        int alias, step;
        const char *sql, *without, *with;
    } cases[] = {
        {"67560: the biomaterial department link", 67560, 70253,
         "select count(*) from TABLELINK where CHILD = 'PATDIREC' and REF_FIELDS = 'MEDECINS_BIO_DEP_ID'", "1", "0"},
        {"70067: the worklists by method", 70067, 70288,
         "select count(*) from syscolumns where id = object_id('LAB_WORKLISTS') and name = 'LAB_METHODS_ID'", "1", "0"},
        {"67562: the values from an outer source", 67562, 70292,
         "select count(*) from syscolumns where id = object_id('DS_RESTESTS') and name = 'VAL_DEFAULT'", "1", "0"},
    };
    for (const auto &c : cases) {
        // Both states are tried on a database opened afresh, since a step that has run once would
        // leave its column or link behind for the other state.
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            OpenBefore(c.step);
            // 70067 is a step of this run: a database that never had it
            // lacks its alias.
            access.ExecSQL(QStringLiteral("delete from CACHESYS where ALIAS = 'DATABASE#%1'").arg(c.alias));
            // Recording comes after the delete, so the alias row is there in this round alone,
            // whatever the opened database held before.
            if (recorded)
                record(c.alias);
            runTo(c.step);
            EXPECT_EQ(value(c.sql), recorded ? c.with : c.without);
        }
    }
}

// ------------------------------------------------------------ data

// What each data step leaves in its rows.
TEST_F(Steps70250, TheDataStepsMoveTheirRows)
{
    // In the first case type 10 has one service, so 100 moves into it and row 1 goes. Type 11 has
    // two and keeps both rows, with its own field null. Types 12 and 13 each have the single
    // service 103, but a service moves once: 12 takes it, while 13 stays null and row 5 remains.
    // Row 6 belongs to no type and is left alone.
    const struct
    {
        const char *name;
        int step;
        std::vector<const char *> fixture;
        // The expected text also lists rows the step must not touch, such as the item of type 1
        // whose price stays null and the ICD entry whose parent 1 is kept. Where a query has a key
        // limit, it reads just the fixture's key range.
        const char *sql, *expected;
    } cases[] = {
        {"70265: a type's single service moves into the type, each service once",
         70265,
         {"insert FM_DIR_SERV(FM_DIR_SERV_ID, PL_EXAM_ID, FM_SERV_ID) values (1, 10, 100)",
          "insert FM_DIR_SERV(FM_DIR_SERV_ID, PL_EXAM_ID, FM_SERV_ID) values (2, 11, 101)",
          "insert FM_DIR_SERV(FM_DIR_SERV_ID, PL_EXAM_ID, FM_SERV_ID) values (3, 11, 102)",
          "insert FM_DIR_SERV(FM_DIR_SERV_ID, PL_EXAM_ID, FM_SERV_ID) values (4, 12, 103)",
          "insert FM_DIR_SERV(FM_DIR_SERV_ID, PL_EXAM_ID, FM_SERV_ID) values (5, 13, 103)",
          "insert FM_DIR_SERV(FM_DIR_SERV_ID, PL_EXAM_ID, FM_SERV_ID) values (6, null, 104)",
          "insert PL_EXAM(PL_EXAM_ID) values (10)", "insert PL_EXAM(PL_EXAM_ID) values (11)",
          "insert PL_EXAM(PL_EXAM_ID) values (12)", "insert PL_EXAM(PL_EXAM_ID) values (13)"},
         "select 'T', PL_EXAM_ID, FM_SERV_ID from PL_EXAM where PL_EXAM_ID >= 10 union all "
         "select 'R', FM_DIR_SERV_ID, FM_SERV_ID from FM_DIR_SERV order by 1, 2",
         "R|2|101;R|3|102;R|5|103;R|6|104;T|10|100;T|11|NULL;T|12|103;T|13|NULL"},
        {"70267: complex services become simple services of the extended type",
         70267,
         {"insert FM_SERV(FM_SERV_ID, CODE, SERV_TYPE) values (1, 'c1', 'C')",
          "insert FM_SERV(FM_SERV_ID, CODE, SERV_TYPE) values (2, 'c2', 'S')",
          "insert FM_SERV(FM_SERV_ID, CODE, SERV_TYPE) values (3, 'c3', 'G')"},
         "select FM_SERV_ID, SERV_TYPE, SERV_EXT_TYPE, PRICE_TYPE, INVOICE_TYPE from FM_SERV order by 1",
         "1|S|C|S|S;2|S|S|S|S;3|G|S|S|S"},
        {"70274: the price of the plan's services is their cost",
         70274,
         {"insert CP_ITEM(CP_ITEM_ID, ITEM_TYPE, ITEM_COST) values (1, 0, 10)",
          "insert CP_ITEM(CP_ITEM_ID, ITEM_TYPE, ITEM_COST) values (2, 1, 20)"},
         "select CP_ITEM_ID, ITEM_PRICE from CP_ITEM order by 1",
         "1|10;2|NULL"},
        {"70283: every service line is to be paid",
         70283,
         {"insert FM_BILLDET(FM_BILLDET_ID) values (1)", "insert FM_BILLDET(FM_BILLDET_ID, FREE_PAY) values (2, 1)"},
         "select FM_BILLDET_ID, FREE_PAY from FM_BILLDET order by 1",
         "1|False;2|False"},
        {"70284: the roots of the ICD tree have no parent",
         70284,
         {"insert CIM10(CIM10_ID, PARENT) values (1, 0)", "insert CIM10(CIM10_ID, PARENT) values (2, null)",
          "insert CIM10(CIM10_ID, PARENT) values (3, 1)"},
         "select CIM10_ID, PARENT from CIM10 where CIM10_ID <= 3 order by 1",
         "1|NULL;2|NULL;3|1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows have to be in place between the step before and the step under test: the
        // fixture needs the columns the earlier steps made, and the step must find the rows when
        // it runs.
        OpenBefore(c.step);
        fixtures(c.fixture);
        runTo(c.step);
        EXPECT_EQ(value(c.sql), c.expected);
    }
}

// Both groups lose their entries, each count in the log; the drugs that
// pointed at them keep their rows.
TEST_F(Steps70250, TheGroupsAreEmptiedBeforeTheyBecomeTrees)
{
    // The empty round shows that the step also runs, and logs its counts as 0, when there is
    // nothing to remove.
    for (bool withRows : {true, false}) {
        SCOPED_TRACE(withRows ? "with rows" : "empty");
        OpenBefore(70270);
        // The rows refer to each other: the ATX entry points at pharmaceutical group 1, and the
        // drug at the ATX entry and at group 2. The step therefore has to empty both tables in
        // spite of these references and without taking the drug along.
        if (withRows)
            fixtures({"insert CP_PHARMGROUP(CP_PHARMGROUP_ID, CODE, NAME) values (1, 'P1', 'n')",
                      "insert CP_PHARMGROUP(CP_PHARMGROUP_ID, CODE, NAME) values (2, 'P2', 'n')",
                      "insert CP_ATXGROUP(CP_ATXGROUP_ID, CODE, NAME, CP_PHARMGROUP_ID) values (1, 'A1', 'n', 1)",
                      "insert PR_DRUGS(PR_DRUGS_ID, CP_ATXGROUP_ID, CP_PHARMGROUP_ID) values (1, 1, 2)"});
        const stepdb::TChainRun run = RunTo(70270);
        ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
        // Both counts come back as columns of one row, hence the bar between the zeros.
        EXPECT_EQ(value("select (select count(*) from CP_ATXGROUP), (select count(*) from CP_PHARMGROUP)"), "0|0");
        for (const char *line : {withRows ? "CP_ATXGROUP: 1 rows removed" : "CP_ATXGROUP: 0 rows removed",
                                 withRows ? "CP_PHARMGROUP: 2 rows removed" : "CP_PHARMGROUP: 0 rows removed"})
            EXPECT_TRUE(run.Log.contains(QLatin1String(line))) << line << "\n" << run.Log.toStdString();
        EXPECT_EQ(value("select count(*) from PR_DRUGS"), withRows ? "1" : "0");
    }
}

// The classifiers listed in CBTABLES: a name twice is one table, a name
// that is no table passes; the levels are filled from the parents, the
// level columns are hidden and without links, and the table shows its
// code and description.
TEST_F(Steps70250, TheListedClassifiersTakeTheCommonForm)
{
    OpenBefore(70295);
    // The first ATX row starts with a stale LEVEL5 of 9, to show that the levels are computed anew
    // and not just added to. CP_ATXGROUP is listed twice and one listed name has no table; neither
    // may stop the run.
    fixtures({"insert CBTABLES(CBTABLES_ID, NAME) values (1, 'CP_ATXGROUP')",
              "insert CBTABLES(CBTABLES_ID, NAME) values (2, 'NO_SUCH_TABLE')",
              "insert CBTABLES(CBTABLES_ID, NAME) values (3, 'CP_ATXGROUP')",
              "insert CBTABLES(CBTABLES_ID, NAME) values (4, 'CIM10')",
              "insert CP_ATXGROUP(CP_ATXGROUP_ID, CODE, DESCRIPTION, PARENT, LEVEL5) values (1, 'A', 'a', null, 9)",
              "insert CP_ATXGROUP(CP_ATXGROUP_ID, CODE, DESCRIPTION, PARENT) values (2, 'A1', 'a1', 1)",
              "insert CP_ATXGROUP(CP_ATXGROUP_ID, CODE, DESCRIPTION, PARENT) values (3, 'A11', 'a11', 2)",
              "insert CIM10(CIM10_ID, CODE, PARENT) values (10, 'X', null)",
              "insert CIM10(CIM10_ID, CODE, PARENT) values (11, 'X1', 10)"});
    runTo(70296);
    // LEVELn holds the key of the ancestor at depth n, counted from the root, and the row itself
    // is not included. Entry 3 has parent 2, whose parent is 1, so it reads 1, 2 and then nulls.
    // Entry 1 is a root, so all its levels are null and the stale 9 is gone.
    EXPECT_EQ(value("select CP_ATXGROUP_ID, LEVEL1, LEVEL2, LEVEL3, LEVEL5 from CP_ATXGROUP order by 1"),
              "1|NULL|NULL|NULL|NULL;2|1|NULL|NULL|NULL;3|1|2|NULL|NULL");
    EXPECT_EQ(value("select CIM10_ID, LEVEL1 from CIM10 where CIM10_ID >= 10 order by 1"), "10|NULL;11|10");
    for (const char *table : {"CP_ATXGROUP", "CIM10"}) {
        SCOPED_TRACE(table);
        const QString t = QLatin1String(table);
        // Counting the setting, instead of just finding it, shows that the doubled name in
        // CBTABLES did not write it into CUSTOM twice.
        EXPECT_EQ(
            test_support::Value(access, QStringLiteral("select CUSTOM from METATABLE where TABLE_NAME = '%1'").arg(t))
                .toString()
                .count(QLatin1String("ItemDisplayFields=CODE,DESCRIPTION")),
            1);
        EXPECT_EQ(rows(QStringLiteral("select count(*) from METAFIELD where TABLE_NAME = '%1' and FIELD_NAME like "
                                      "'LEVEL%' and VISIBLE = 0")
                           .arg(t)),
                  QStringLiteral("8"));
        // The whole result must be this one row. A link from a level column back to the table
        // would add a second row and fail the comparison.
        EXPECT_EQ(rows(QStringLiteral("select REF_FIELDS, DEL_ACT from TABLELINK where CHILD = '%1' and PARENT = '%1'")
                           .arg(t)),
                  QStringLiteral("PARENT|C"));
        EXPECT_EQ(rows(QStringLiteral("select count(*) from sysindexes where id = object_id('%1') and name = 'idxDESC'")
                           .arg(t)),
                  QStringLiteral("0"));
    }
}

// ------------------------------------------------------------ procedures

// The three versions over the same demands: new, partly and fully
// satisfied, over-moved, nothing demanded, a goods line without moves
// before or after one moved in full.  70278 passes over a line without
// moves; 70290 stops there.
TEST_F(Steps70250, TheDemandStatusVersionsSideBySide)
{
    // Per goods line: demanded, moved by the accepted document (-1: moved
    // only by the document not accepted, -2: not moved at all).
    const struct
    {
        // Key 8 is not in this list: that demand is inserted apart, without goods lines, and must
        // keep its X under all three versions.
        int demand;
        std::vector<std::pair<double, double>> lines;
    } demands[] = {{1, {{5, 5}}},          {2, {{5, 2}}}, {3, {{5, -1}}}, {4, {{5, 5}, {5, -2}}},
                   {5, {{5, -2}, {5, 5}}}, {6, {{2, 3}}}, {7, {{0, 0}}}};
    // Demands 4 and 5 tell the versions apart. Each has one line of 5 moved in full and one of 5
    // without moves, in opposite order. The middle version passes over the line without moves and
    // gives S; the other two give P. Demand 3 has moves in the unaccepted document alone and is N
    // throughout.
    const struct
    {
        int before;
        const char *expected;
    } versions[] = {{70244, "1|S;2|P;3|N;4|P;5|P;6|S;7|N;8|X"},
                    {70279, "1|S;2|P;3|N;4|S;5|S;6|S;7|N;8|X"},
                    {70291, "1|S;2|P;3|N;4|P;5|P;6|S;7|N;8|X"}};
    for (const auto &v : versions) {
        // The trace names the last step already run, which is one less than the step the database
        // is opened before: 70243, 70278 and 70290.
        SCOPED_TRACE(v.before - 1);
        OpenBefore(v.before);
        fixtures({"insert DM_DOC(DM_DOC_ID, ACCEPTED) values (100, 1)",
                  "insert DM_DOC(DM_DOC_ID, ACCEPTED) values (101, 0)",
                  "insert DM_DEMANDS(DM_DEMANDS_ID, DEMAND_STATE) values (8, 'X')"});
        // The counter runs on across the demands, because its value is the key of the goods line
        // and also of its transfer; starting again for each demand would give duplicate keys.
        int line = 0;
        for (const auto &d : demands) {
            insert(QStringLiteral("DM_DEMANDS"), QStringLiteral("DM_DEMANDS_ID,DEMAND_STATE"),
                   QStringLiteral("%1,'X'").arg(d.demand));
            for (const auto &[demanded, moved] : d.lines) {
                ++line;
                insert(QStringLiteral("DM_DEM_GOODS"), QStringLiteral("DM_DEM_GOODS_ID,DM_DEMANDS_ID,QUANTITY"),
                       QStringLiteral("%1,%2,%3")
                           .arg(QString::number(line), QString::number(d.demand), QString::number(demanded)));
                // The negative marks are never stored as quantities. -2 writes no transfer, while
                // -1 writes one of 5 to document 101. A moved quantity of 0, as in demand 7, is a
                // real transfer of 0 in the accepted document.
                if (moved != -2)
                    insert(QStringLiteral("DM_TRANSFERS"),
                           QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_DEM_GOODS_ID,QUANTITY"),
                           QStringLiteral("%1,%2,%1,%3")
                               .arg(QString::number(line), moved < 0 ? QStringLiteral("101") : QStringLiteral("100"),
                                    QString::number(moved < 0 ? 5 : moved)));
            }
        }
        // Both documents are passed to the procedure, since demand 3 is tied to 101 alone and the
        // other demands with transfers to 100.
        exec("exec SetDemandStatus 100");
        exec("exec SetDemandStatus 101");
        EXPECT_EQ(value("select DM_DEMANDS_ID, DEMAND_STATE from DM_DEMANDS where DM_DEMANDS_ID <= 8 order by 1"),
                  v.expected);
    }
}

// The plan lines of a referral copied to another, in state 0, planned
// the shift later, with their note and dose; a referral without lines
// gives nothing.
TEST_F(Steps70250, CopyPatdirecDirAnswsCopiesThePlanLines)
{
    OpenBefore(70295);
    fixtures({"insert PATDIREC(PATDIREC_ID) values (1)", "insert PATDIREC(PATDIREC_ID) values (2)",
              "insert PATDIREC(PATDIREC_ID) values (3)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, PLANE_DATE, NOTE, DRUG_DOSE) values (9001, 1, 1, "
              "'2026-03-01 10:00', 'n1', 1.5)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, PLANE_DATE, NOTE, DRUG_DOSE) values (9002, 1, 2, "
              "'2026-03-01 23:30', null, null)"});
    // Sorted by planned time, because the keys of the copies are not known to the test. The
    // conversion cuts the time to minutes, in the form 2026-03-01 11:30.
    const char *const copied = "select ANSW_STATE, convert(varchar(16), PLANE_DATE, 120), NOTE, DRUG_DOSE from "
                               "DIR_ANSW where PATDIREC_ID = 2 order by PLANE_DATE";
    // The arguments are the source referral, the target and the shift in minutes. The source
    // without lines goes first, while the target is still empty, so an empty result proves that
    // nothing was copied.
    exec("exec CopyPatdirecDirAnsws 3, 2, 90");
    EXPECT_EQ(value(copied), "");
    exec("exec CopyPatdirecDirAnsws 1, 2, 90");
    // With 90 minutes added, 10:00 becomes 11:30 and 23:30 becomes 01:00 on the next day. The
    // states 1 and 2 of the source lines both become 0, and the null note and dose stay null.
    EXPECT_EQ(value(copied), "0|2026-03-01 11:30|n1|1.5;0|2026-03-02 01:00|NULL|NULL");
    EXPECT_EQ(value("select count(*) from DIR_ANSW where PATDIREC_ID = 1"), "2");
}

// ------------------------------------------------------------ trigger parts

// Positions linked in one statement write a plan line off once they cover
// its ordered dose (the line's dose times the prescription's, that one 1
// when missing); each plan line of a statement by its own positions.
TEST_F(Steps70250, LinkedPositionsWriteOffTheCoveredPlanLines)
{
    OpenBefore(70253);
    fixtures({"insert PATDIREC_DRUGS(PATDIREC_DRUGS_ID, PATDIREC_ID) values (1, 1)",
              "insert PATDIREC_DRUGS_DET(PATDIREC_DRUGS_DET_ID, PATDIREC_DRUGS_ID, DOSE) values (1, 1, 1.5)",
              "insert PATDIREC_DRUGS(PATDIREC_DRUGS_ID, PATDIREC_ID) values (2, 2)"});
    // plan line: referral, line dose; position: quantity
    const struct
    {
        // Referral 1 has a detail dose of 1.5, so a line dose of 2 asks for 3: 2 and 2.5 fall
        // short and 4 covers it. Referral 2 has no detail row and the factor is 1, so 3 moved for
        // a dose of 3 is just enough.
        int line, referral;
        double dose, moved;
        const char *name;
    } lines[] = {{1, 1, 2, 2, "below 3"},
                 {2, 2, 3, 3, "at 3, no detail dose"},
                 {3, 1, 2, 4, "above 3"},
                 {4, 1, 2, 2.5, "below, with 5 in the same statement"},
                 {5, 2, 1, 1, "at, with 4"}};
    for (const auto &l : lines) {
        fixture(QStringLiteral("insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, DRUG_DOSE, WRITE_OFF) values (%1, %2, %3, 0)")
                    .arg(QString::number(l.line), QString::number(l.referral), QString::number(l.dose)));
        fixture(QStringLiteral("insert DM_TRANSFERS(DM_TRANSFERS_ID, QUANTITY) values (%1, %2)")
                    .arg(QString::number(l.line), QString::number(l.moved)));
    }
    runTo(70252);
    // One statement for each link, so the trigger sees a single row at a time here; the statement
    // after the loop gives it two.
    for (int line = 1; line <= 3; ++line)
        access.ExecSQL(QStringLiteral("insert DIR_ANSW_TRANSFERS(DIR_ANSW_TRANSFERS_ID, DIR_ANSW_ID, DM_TRANSFERS_ID) "
                                      "values (%1, %1, %1)")
                           .arg(line));
    exec("insert DIR_ANSW_TRANSFERS(DIR_ANSW_TRANSFERS_ID, DIR_ANSW_ID, DM_TRANSFERS_ID) select 4, 4, 4 union all "
         "select 5, 5, 5");
    EXPECT_EQ(value("select DIR_ANSW_ID, WRITE_OFF from DIR_ANSW order by 1"), "1|False;2|True;3|True;4|False;5|True");
}

// A referral whose plan lines were answered or cancelled stays, with
// 50002 and its message; one with open lines only goes with them.
TEST_F(Steps70250, AnsweredReferralsCannotBeDeleted)
{
    OpenBefore(70292);
    // Referral 10 has an answered line beside an open one, 11 a cancelled line, and 12 two open
    // lines. Thus one answered line is enough to hold back a referral that also has open ones.
    fixtures({"insert MOTCONSU(MOTCONSU_ID) values (1)", "insert PATDIREC(PATDIREC_ID) values (10)",
              "insert PATDIREC(PATDIREC_ID) values (11)", "insert PATDIREC(PATDIREC_ID) values (12)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, MOTCONSU_RESP_ID) values (100, 10, 1, 1)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (101, 10, 0)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, MOTCONSU_CANCEL_ID) values (110, 11, 2, 1)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (120, 12, 0)",
              "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE) values (121, 12, 0)"});
    for (const char *referral : {"10", "11"}) {
        SCOPED_TRACE(referral);
        try {
            access.ExecSQL(QStringLiteral("delete from PATDIREC where PATDIREC_ID = ") + QLatin1String(referral));
            // Reached when the delete raised nothing. It marks the test as failed but lets the
            // loop go on to the next referral.
            ADD_FAILURE() << "deleted";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("Cannot DELETE PATDIREC because DIR_ANSW exists.")))
                << e.Message().toStdString();
        }
        // The message is checked on the exception; the error number is looked up in the journal's
        // entries.
        const QList<TSqlJournalEntry> journal = db->Journal();
        EXPECT_TRUE(
            std::any_of(journal.begin(), journal.end(), [](const TSqlJournalEntry &j) { return j.Error == 50002; }));
    }
    exec("delete from PATDIREC where PATDIREC_ID = 12");
    EXPECT_EQ(value("select PATDIREC_ID from PATDIREC where PATDIREC_ID >= 10 order by 1"), "10;11");
    EXPECT_EQ(value("select DIR_ANSW_ID from DIR_ANSW where DIR_ANSW_ID >= 100 order by 1"), "100;101;110");
}

// A deleted service line takes its problem-log rows along from 70300 on
// (70299 dropped the link that did it before).
TEST_F(Steps70250, ADeletedServiceLineTakesItsProblemLog)
{
    // 70299 serves as the counterpart: with the link dropped and the trigger part not yet there,
    // all three log rows outlive the service line. From 70300 on rows 1 and 2 go, and row 3 stays
    // because it belongs to the other line of the same bill.
    for (int step : {70299, 70300}) {
        SCOPED_TRACE(step);
        OpenAt(step);
        fixtures({"insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID) values (1, 1)",
                  "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID) values (2, 1)",
                  "insert FM_PROBLEM_LOG(FM_PROBLEM_LOG_ID, FM_BILL_ID, FM_BILLDET_ID) values (1, 1, 1)",
                  "insert FM_PROBLEM_LOG(FM_PROBLEM_LOG_ID, FM_BILL_ID, FM_BILLDET_ID) values (2, 1, 1)",
                  "insert FM_PROBLEM_LOG(FM_PROBLEM_LOG_ID, FM_BILL_ID, FM_BILLDET_ID) values (3, 1, 2)"});
        exec("delete from FM_BILLDET where FM_BILLDET_ID = 1");
        EXPECT_EQ(value("select FM_PROBLEM_LOG_ID from FM_PROBLEM_LOG order by 1"), step == 70299 ? "1;2;3" : "3");
    }
}

// A bill whose record is cleared keeps the doctor and department it took
// from it (under 70227's body as under 70301's); a new record gives its
// own; the lines not set by hand follow.
TEST_F(Steps70250, ABillKeepsItsDoctorWhenItsRecordIsCleared)
{
    for (int at : {70227, LastStep}) {
        SCOPED_TRACE(at);
        OpenAt(at);
        fixtures({"insert MEDECINS(MEDECINS_ID, NOM) values (7, 'n7')",
                  "insert MEDECINS(MEDECINS_ID, NOM) values (8, 'n8')",
                  "insert FM_DEP(FM_DEP_ID, CODE) values (3, 'd3')", "insert FM_DEP(FM_DEP_ID, CODE) values (5, 'd5')",
                  "insert MOTCONSU(MOTCONSU_ID, MEDECINS_ID, FM_DEP_ID) values (2, 7, 3)",
                  "insert MOTCONSU(MOTCONSU_ID, MEDECINS_ID, FM_DEP_ID) values (4, 8, 5)",
                  "insert FM_BILL(FM_BILL_ID, MOTCONSU_ID, MEDECINS1_ID, FM_DEP_ID) values (500, 2, 7, 3)",
                  "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, DONE) values (800, 500, 1)",
                  "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FORCE_DONE, DONE) values (801, 500, 1, 1)"});
        const char *const bill = "select MOTCONSU_ID, MEDECINS1_ID, FM_DEP_ID from FM_BILL where FM_BILL_ID = 500";
        const char *const lines = "select FM_BILLDET_ID, DONE from FM_BILLDET where FM_BILL_ID = 500 order by 1";
        // Clearing the record takes 800 back to 0, yet the bill still shows 7 and 3. The next
        // update must run on this state, because it shows that the kept values give way to 8 and 5
        // once record 4 is set.
        exec("update FM_BILL set MOTCONSU_ID = null where FM_BILL_ID = 500");
        EXPECT_EQ(value(bill), "NULL|7|3");
        EXPECT_EQ(value(lines), "800|0;801|1");
        exec("update FM_BILL set MOTCONSU_ID = 4 where FM_BILL_ID = 500");
        EXPECT_EQ(value(bill), "4|8|5");
        EXPECT_EQ(value(lines), "800|1;801|1");
    }
}

// ------------------------------------------------------------ the Boolean fill

// 70285 declares on the description 70283 and 70284 passed on: after 70282
// in the same run the new Booleans stay empty in the existing rows; in a
// run that starts at 70283 they are set to false.
TEST_F(Steps70250, The70282FillIsCarriedTo70285InOneRun)
{
    // The two runs differ in their first step alone; both end at 70285 with the same row, so a
    // different result can come only from what 70282 hands on within the run.
    for (int from : {70282, 70283}) {
        SCOPED_TRACE(from);
        OpenBefore(from);
        // The row has to exist before the run, as the test is about what the new columns hold in
        // rows older than themselves.
        fixture("insert PL_EXAM(PL_EXAM_ID) values (900)");
        runTo(70285);
        EXPECT_EQ(value("select NEED_COMMENTS, NEED_BIO_TYPE from PL_EXAM where PL_EXAM_ID = 900"),
                  from == 70282 ? "NULL|NULL" : "False|False");
    }
}

// ------------------------------------------------------------ other servers

// On Oracle the table SQL refuses; the demand-status versions send
// nothing and go on to forget the metadata cache, which is the only thing
// that asks the (here unconnected) access for its database.
TEST_F(Steps70250, OnAnOracleServerTheTableStepsRefuseAndTheProceduresWait)
{
    OpenBefore(70250);
    const QString unconnected =
        QStringLiteral("TLightQuery error: cannot create query because DBAccess is not connected");
    // The expected messages stand in the order of the step names. For the last two the connection
    // error is the wanted result: SQL refused on the way would have given the Oracle message
    // instead, so it shows that they got past their SQL Server text.
    EXPECT_EQ(messagesOnOracle({"SetVersion70274", "SetVersion70284", "SetVersion70278", "SetVersion70290"}),
              QStringList({"Oracle sql not supported.", "Oracle sql not supported.", unconnected, unconnected}));
}
} // namespace test_steps_70250_cpp
