// The DATABASE steps from 71121 on: the schema they leave, the guards, the
// data the steps move, SetDemandStatus in base units beside its fourth
// version, the Boolean fill carried from 71126 to IS_COMPLEX, the access
// level raised in every rights profile, the fields declared from the live
// columns with the refusal of roles without a code, the link of the
// warehouses' VAT, and the Oracle refusal.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/rights/rtdomainschema.h"
#include "tools/vx_setup/support/resloader.h"

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_71121_cpp {

// The last step of the chain as this file knows it. A step added after it is neither run nor
// compared by the schema test until this number, the table list and the reviewed text are moved on
// together.
constexpr int LastStep = 71152;

class Steps71121 : public stepdb::StepRows
{
protected:
    // Both overloads turn a query's result into one UTF-8 string that compares directly with a
    // literal. Columns are joined by a bar and rows by a semicolon, a null reads NULL and a
    // Boolean True or False, as in "3|NULL|10"; a query without rows gives an empty string.
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps71121, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(71121);
    db->SetJournalLimit(0);
    // The length of the journal before the run, so that expectEveryObjectRan is handed the place
    // where the entries of this run begin. Entries dropped from the front in the meantime would
    // shift that place.
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 71121 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    // The dump covers these tables alone, so a change that a step makes to another table goes
    // unnoticed here until its name is added and the reviewed text renewed.
    const QStringList tables = {
        "APP_SOU",          "CP_MNN",       "DIR_ANSW",      "DM_DEM_GOODS", "DM_DEMANDS",   "DM_DOC",
        "DM_WAREHOUSES",    "DS_PARAMS",    "DS_RESTESTS",   "FM_DEP",       "LAB_METHODS",  "MODELS",
        "PATDIREC",         "PATDIREC_DRUGS", "PL_EX_GR",    "PL_EXAM",      "PR_DRUG_EXTCODES", "PR_DRUG_MNNS",
        "PR_DRUGS",         "PR_DRUGS_DET", "RM_DATABASES",  "RT_ROLE"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_71121_schema.txt"));
    // The dump names indexes only: the drug indexes made plain and unique.
    EXPECT_EQ(value("select name, is_unique from sys.indexes where object_id in (object_id('PR_DRUGS'), "
                    "object_id('PR_DRUG_EXTCODES'), object_id('PR_DRUG_MNNS')) and name in ('idxNameMeasPacking', "
                    "'idxCode', 'idxMeds', 'idxDrugCipExtsys', 'idxDrugMnn') order by name"),
              "idxCode|False;idxDrugCipExtsys|True;idxDrugMnn|True;idxMeds|False;idxNameMeasPacking|False");
    // The database already stands at the last step, so a second run must find nothing to do and
    // say so in its log.
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

TEST_F(Steps71121, TheGuardsPassTheirStepsOver)
{
    const struct
    {
        const char *name;
        // The alias is the number recorded for a change that a database may already have; the step
        // is the one that must then pass its work over.
        int alias, step;
        // The value after the step when the alias is not recorded, and when it is. A null pointer
        // in the last place means that the value read before the run must be unchanged, as for
        // 70340, where it is whatever delete action the link had.
        const char *sql, *without, *with;
    } cases[] = {
        {"70337: the ticket at sampling", 70337, 71124,
         "select count(*) from syscolumns where id = object_id('PL_EXAM') and name = 'AUTO_CREATE_BILL_BIO'", "1", "0"},
        {"70339: the local notebook", 70339, 71137,
         "select count(*) from syscolumns where id = object_id('RM_DATABASES') and name = 'LOCAL_NOTEBOOK'", "1", "0"},
        {"70340: the default form of a model", 70340, 71146,
         "select DEL_ACT from TABLELINK where CHILD = 'MODELS' and upper(REF_FIELDS) = 'EXAMENS_ID'", "N", nullptr},
        {"70344: the income VAT", 70344, 71147,
         "select count(*) from syscolumns where id = object_id('DM_WAREHOUSES') and name = 'FM_INCOME_TAXE_ID'", "1",
         "0"},
    };
    for (const auto &c : cases) {
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            // Each half of a case opens the database anew, because the run without the record
            // leaves its column or link behind and would spoil the other half. For 70337 the count
            // of the column is 1 without the record and 0 with it.
            OpenBefore(c.step);
            const std::string before = value(c.sql);
            if (recorded)
                record(c.alias);
            runTo(c.step);
            EXPECT_EQ(value(c.sql), recorded ? (c.with ? c.with : before) : c.without);
        }
    }
}

// ------------------------------------------------------------ data

// The rows of a table after a run from a step to another: the compound
// mark of existing drugs, the units and factors of demand lines, the
// complex mark of prescribed drugs as the fill carried from 71126 leaves it.
TEST_F(Steps71121, TheDataStepsMoveTheirRows)
{
    const std::vector<const char *> drugs = {"insert PR_DRUGS(PR_DRUGS_ID) values (1)"};
    const std::vector<const char *> demands = {
        "insert DM_MEASURE(DM_MEASURE_ID) values (900)",
        "insert DM_MEDS(DM_MEDS_ID, DM_MEASURE_ID) values (1, 900)",
        "insert DM_MEASURE(DM_MEASURE_ID) values (901)",
        "insert DM_MEDS(DM_MEDS_ID, DM_MEASURE_ID) values (2, 901)",
        "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_MEDS_ID, MEASURE_FACTOR) values (1, 1, null)",
        "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_MEDS_ID, MEASURE_FACTOR) values (2, 2, 10)",
        "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_MEDS_ID, MEASURE_FACTOR) values (3, 99, 10)",
        "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_MEDS_ID, MEASURE_FACTOR) values (20001, 1, 5)"};
    const std::vector<const char *> prescribed = {"insert PATDIREC_DRUGS(PATDIREC_DRUGS_ID) values (1)"};
    const char *const complex = "select PATDIREC_DRUGS_ID, IS_COMPLEX from PATDIREC_DRUGS";
    const struct
    {
        const char *name;
        // The database is opened just before the first of these steps, the fixture is inserted,
        // and the run goes through the second, so the rows are old data to every step in between.
        int from, to;
        // A reference to one of the vectors above, which several cases share; they must outlive
        // the table.
        const std::vector<const char *> &fixture;
        const char *sql, *expected;
    } cases[] = {
        {"71121: existing drugs are not compound", 71121, 71121, drugs, "select PR_DRUGS_ID, IS_MIXT from PR_DRUGS",
         "1|False"},
        {"71128: the product's unit, factor 1", 71128, 71128, demands,
         "select DM_DEM_GOODS_ID, DM_MEASURE_ID, MEASURE_FACTOR from DM_DEM_GOODS order by 1",
         "1|900|1;2|901|1;3|NULL|10;20001|900|1"},
        {"IS_COMPLEX in a run from 71126", 71126, 71129, prescribed, complex, "1|NULL"},
        {"IS_COMPLEX in a run from 71127", 71127, 71129, prescribed, complex, "1|False"},
        {"IS_COMPLEX in a run from 71129", 71129, 71129, prescribed, complex, "1|False"},
    };
    // The three IS_COMPLEX cases end at the same step with the same row and differ in their start
    // alone. The run that passes through 71126 leaves NULL, while those that begin at 71127 or
    // 71129 leave False, so the starting step is part of the expected result.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(c.from);
        fixtures(c.fixture);
        runTo(c.to);
        EXPECT_EQ(value(c.sql), c.expected);
    }
}

// Contracts from 1 to 10 March: one not paid by fact without a duration
// takes its days from 71151; every one measured in days with both dates
// then takes them counted from 71152.
TEST_F(Steps71121, TheContractsTakeTheirDurationsFromTheirDates)
{
    const struct
    {
        // The dates, the duration and the measure are pieces of SQL pasted into the insert as they
        // stand, so a date brings its own quotes and null can be written. The payment type is
        // quoted by the insert instead.
        const char *name, *payment, *from, *to, *duration, *measure, *expected;
    } cases[] = {
        {"by fact, measured in days by hand", "F", "'2026-03-01'", "'2026-03-10'", "3", "0", "10|0"},
        {"by fact without a duration", "F", "'2026-03-01'", "'2026-03-10'", "null", "null", "NULL|NULL"},
        {"prepaid without a duration", "P", "'2026-03-01'", "'2026-03-10'", "null", "null", "10|0"},
        {"by instalments with a duration of 0", "I", "'2026-03-01'", "'2026-03-10'", "0", "2", "10|0"},
        {"prepaid with one date", "P", "'2026-03-01'", "null", "null", "null", "NULL|NULL"},
        {"prepaid with two months", "P", "'2026-03-01'", "'2026-03-10'", "2", "1", "2|1"},
        {"prepaid with days set", "P", "'2026-03-01'", "'2026-03-10'", "4", "0", "10|0"},
    };
    // Both steps run in one go, so the expected values are their joint effect. From 1 to 10 March
    // makes 10 days, both ends counted. The contract by fact with 3 days is passed over by 71151
    // and recounted to 10 by 71152, as its measure is 0; the one with two months fits neither step
    // and stays 2|1. A duration of 0 counts as none.
    OpenBefore(71151);
    // The keys 1 to 7 follow the order of the cases. The table has no key column of its own, so
    // the insert and the check find the same contract only by walking it in the same order.
    int key = 0;
    for (const auto &c : cases)
        insert(QStringLiteral("FM_CONTR"), QStringLiteral("FM_CONTR_ID,CODE,PAYMENT_TYPE,DATE_FROM,DATE_TO,DURATION,DURATION_MEASURE"),
               QStringLiteral("%1,'c%1','%2',%3,%4,%5,%6")
                   .arg(QString::number(++key), QLatin1String(c.payment), QLatin1String(c.from), QLatin1String(c.to),
                        QLatin1String(c.duration), QLatin1String(c.measure)));
    runTo(71152);
    // Counting starts again at the first contract; without this the check would look for keys from
    // 8 on.
    key = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(value(QStringLiteral("select DURATION, DURATION_MEASURE from FM_CONTR where FM_CONTR_ID = %1").arg(++key)),
                  c.expected);
    }
}

// ------------------------------------------------------------ demands

// The fifth SetDemandStatus differs from the fourth by the factors alone.
TEST_F(Steps71121, TheFifthDemandStatusDiffersFromTheFourthByTheFactors)
{
    // The texts are split at CR LF, their line ending. With another ending each text would be one
    // single line, and the comparison would show the whole procedure as changed.
    const QStringList fourth = ResourceText(QStringLiteral("db_setdemandstatus_71029")).split(QStringLiteral("\r\n"));
    const QStringList fifth = ResourceText(QStringLiteral("db_setdemandstatus_71125")).split(QStringLiteral("\r\n"));
    // The changed lines themselves are compared with a reviewed text, so an edit to either version
    // that touches anything besides the factors shows up here.
    stepdb::ExpectReviewedText(changedLines(fourth, fifth).join(u'\n') + u'\n',
                               QStringLiteral("steps_71121_setdemandstatus_71125_diff.txt"));
}

// The demands of the fourth version's test, every line and move with the
// same factor, come out as they did; lines and moves of other factors
// count in base units, a null factor as 0.  The fourth version, put back,
// gives its own results on the same rows.
TEST_F(Steps71121, SetDemandStatusCountsInBaseUnits)
{
    struct TLine
    {
        double demanded;
        // SQL text for the factor: a number, null, or the mark "f", which put replaces by the
        // factor of the running case.
        const char *factor;
        double moved; // below 0: no move
        const char *moveFactor;
    };
    // A demand turns S when it is met, P when it is met in part and N when nothing counts as
    // moved. Demand 5 asks for 5 and moves 5 in total, yet is P because its second line got 2 of
    // 4: equal totals do not suffice. Demand 7 is moved in full, but by document 101, which is not
    // accepted, so it is N.
    const struct
    {
        int demand;
        std::vector<TLine> lines;
        int doc;
    } same[] = {{1, {{5, "f", 5, "f"}}, 100},
                {2, {{5, "f", 2, "f"}}, 100},
                {3, {{0, "f", 0, "f"}}, 100},
                {4, {{2, "f", 5, "f"}, {2, "f", 0, "f"}}, 100},
                {5, {{1, "f", 3, "f"}, {4, "f", 2, "f"}}, 100},
                {6, {{2, "f", 2, "f"}, {0, "f", 0, "f"}}, 100},
                {7, {{5, "f", 5, "f"}}, 101},
                {9, {{2, "f", 2, "f"}, {1, "f", -1, "f"}}, 100}},
      mixed[] = {{11, {{2, "10", 20, "1"}}, 100},
                 {12, {{2, "10", 5, "1"}}, 100},
                 {13, {{3, "null", 3, "1"}}, 100},
                 {14, {{4, "1", 4, "null"}}, 100},
                 {15, {{1, "10", 1, "10"}, {6, "1", 5, "1"}}, 100}};
    // Demands 11 to 14 tell the versions apart. Demand 12 asks for 2 x 10 = 20 and moves 5 x 1 =
    // 5, so the fifth says P, while the fourth compares 2 with 5 and says S. In 14 the move has a
    // null factor and counts 4 x 0 = 0, hence N against S. With the factor null on both sides,
    // demands 1 to 7 and 9 are all N, since no move counts.
    const struct
    {
        const char *factor;
        bool fourth;
        const char *expected;
    } cases[] = {
        {"1", false, "1|S;2|P;3|N;4|S;5|P;6|S;7|N;8|X;9|P;11|S;12|P;13|P;14|N;15|P"},
        {"10", false, "1|S;2|P;3|N;4|S;5|P;6|S;7|N;8|X;9|P;11|S;12|P;13|P;14|N;15|P"},
        {"null", false, "1|N;2|N;3|N;4|N;5|N;6|N;7|N;8|X;9|N;11|S;12|P;13|P;14|N;15|P"},
        {"10", true, "1|S;2|P;3|N;4|S;5|P;6|S;7|N;8|X;9|P;11|S;12|S;13|S;14|S;15|P"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("factor ") + c.factor + (c.fourth ? ", the fourth version" : ""));
        OpenBefore(71125);
        // The step puts the fifth version in place. The rows are inserted afterwards, so they
        // reach the procedure just as written here.
        runTo(71125);
        // The fourth version has to go in after the run, as the step would otherwise replace it
        // with the fifth and the case would test the wrong procedure.
        if (c.fourth)
            access.ExecSQL(ResourceText(QStringLiteral("db_setdemandstatus_71029")));
        // Demand 8 gets no lines, so neither document leads to it and it must keep its X. The
        // other demands start at X as well, so any other letter in the result was written by the
        // procedure.
        fixtures({"insert DM_DOC(DM_DOC_ID, ACCEPTED) values (100, 1)", "insert DM_DOC(DM_DOC_ID, ACCEPTED) values (101, 0)",
                  "insert DM_DEMANDS(DM_DEMANDS_ID, DEMAND_STATE) values (8, 'X')"});
        // Counts through all demands of a case, since the keys of DM_DEM_GOODS and DM_TRANSFERS
        // must be unique in the whole table. A move takes the number of its line as its own key
        // and as its link to that line.
        int line = 0;
        const auto factor = [&](const char *f) { return QLatin1String(qstrcmp(f, "f") == 0 ? c.factor : f); };
        const auto put = [&](int demand, const std::vector<TLine> &lines, int doc) {
            insert(QStringLiteral("DM_DEMANDS"), QStringLiteral("DM_DEMANDS_ID,DEMAND_STATE"),
                   QStringLiteral("%1,'X'").arg(demand));
            for (const TLine &l : lines) {
                ++line;
                insert(QStringLiteral("DM_DEM_GOODS"),
                       QStringLiteral("DM_DEM_GOODS_ID,DM_DEMANDS_ID,QUANTITY,MEASURE_FACTOR"),
                       QStringLiteral("%1,%2,%3,%4")
                           .arg(QString::number(line), QString::number(demand), QString::number(l.demanded),
                                factor(l.factor)));
                // A quantity of 0 still makes a row, as in demand 3; a negative one leaves the
                // move out, as for the second line of demand 9. The two are different input to the
                // procedure.
                if (l.moved >= 0)
                    insert(QStringLiteral("DM_TRANSFERS"),
                           QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_DEM_GOODS_ID,QUANTITY,MEASURE_FACTOR"),
                           QStringLiteral("%1,%2,%1,%3,%4")
                               .arg(QString::number(line), QString::number(doc), QString::number(l.moved),
                                    factor(l.moveFactor)));
            }
        };
        for (const auto &d : same)
            put(d.demand, d.lines, d.doc);
        for (const auto &d : mixed)
            put(d.demand, d.lines, d.doc);
        // The procedure works on one document at a time, so both are needed: demand 7 is reached
        // through 101 alone.
        exec("exec SetDemandStatus 100");
        exec("exec SetDemandStatus 101");
        EXPECT_EQ(value("select DM_DEMANDS_ID, DEMAND_STATE from DM_DEMANDS where DM_DEMANDS_ID <= 15 order by 1"),
                  c.expected);
    }
}

// ------------------------------------------------------------ rights

// The level of "emkAccs" in each profile after 71145: roles at 0 and at
// the highest, users with their own level, inheriting it, at the highest,
// and one whose role is missing; a profile text that does not load stops
// the run with nothing changed.
TEST_F(Steps71121, TheAccessLevelIsRaisedByOneInEveryProfile)
{
    const QString right = QStringLiteral("emkAccs");
    const auto data = [&](const QString &sql) { return test_support::Value(access, sql).toByteArray(); };
    // The rights must be registered before a profile is made, as the probe below looks "emkAccs"
    // up by name.
    RegisterDomainRightsSchema();
    TRTProfile probe(QStringLiteral("RT_ROLE"));
    probe.ResetToDefaults();
    const int highest = probe.GetValue(right)->ValueClass()->MaxValue();
    // The levels in the tables below are written for a highest level of 4. If the schema gets
    // another one, the test stops here and not in puzzling differences further down.
    ASSERT_EQ(highest, 4);
    const struct
    {
        // The key, the level before and the level after the step. Role 3 is already at 4 and must
        // stay there.
        int role, level, after;
    } roles[] = {{1, 0, 1}, {2, 2, 3}, {3, 4, 4}};
    // A level of -1: no value of the user's own.
    const struct
    {
        // A user without a value of his own follows his role: user 12 goes from 2 to 3 because
        // role 2 does. User 14 goes from 3 to 4 and then equals his role, but the value must still
        // be his own.
        int user, role, level, after;
        bool own;
    } users[] = {{10, 2, 1, 2, true},  {11, 1, -1, 1, false}, {12, 2, -1, 3, false},
                 {13, 1, 4, 4, true},  {14, 3, 3, 4, true},   {15, 3, -1, 4, false}};
    for (bool corrupt : {false, true}) {
        SCOPED_TRACE(corrupt ? "a corrupt profile" : "sound profiles");
        OpenBefore(71145);
        // The role texts as first stored. Each user's text is built against the text of his role,
        // so the roles have to come first.
        QHash<int, QByteArray> stored;
        for (const auto &r : roles) {
            stored[r.role] = roleRightsText(r.role, right, r.level);
            insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"),
                   QStringLiteral("%1,'R%1',").arg(r.role) + sqlBytes(stored[r.role]));
        }
        // One role that does not load is added to sound ones, so the run has good profiles it
        // could already have raised when it fails.
        if (corrupt)
            insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"), QStringLiteral("4,'R4',0x0102"));
        for (const auto &u : users)
            insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
                   QStringLiteral("%1,%1,%2,").arg(QString::number(u.user), QString::number(u.role)) +
                       sqlBytes(userRightsText(u.user, u.role, stored[u.role], right, u.level)));
        // Role 99 is not inserted. The text is built against that of role 1 just to have a sound
        // profile, and its bytes are kept to show that the step leaves this user alone.
        const QByteArray orphan = userRightsText(16, 99, stored[1], right, 2);
        insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"),
               QStringLiteral("16,16,99,") + sqlBytes(orphan));
        const QString before = rows(QStringLiteral("select RT_USER_ID, DATA from RT_USER order by 1")) +
                               rows(QStringLiteral("select RT_ROLE_ID, DATA from RT_ROLE order by 1"));
        const stepdb::TChainRun run = RunTo(71145);
        // The failed step must leave the version at 71144 and both tables as they were. A partly
        // raised set would be raised a second time when the step is run again.
        if (corrupt) {
            EXPECT_FALSE(run.Ok);
            EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 71144);
            EXPECT_EQ(rows(QStringLiteral("select RT_USER_ID, DATA from RT_USER order by 1")) +
                          rows(QStringLiteral("select RT_ROLE_ID, DATA from RT_ROLE order by 1")),
                      before);
            continue;
        }
        ASSERT_TRUE(run.Ok) << run.Error.toStdString();
        // The missing role is reported once, for user 16, and does not stop the run, unlike a
        // profile that cannot be loaded.
        EXPECT_EQ(run.Log.count(QStringLiteral("Роль [99] пользователя не найдена")), 1) << run.Log.toStdString();
        QHash<int, QByteArray> after;
        for (const auto &r : roles) {
            TRTProfile p(QStringLiteral("RT_ROLE"));
            p.SetId(r.role);
            after[r.role] = data(QStringLiteral("select DATA from RT_ROLE where RT_ROLE_ID = %1").arg(r.role));
            p.LoadFromText(after[r.role]);
            EXPECT_EQ(p.GetValue(right)->AsEnum(), r.after) << "role " << r.role;
        }
        // The users are read against the role texts as they are after the step, which the loop
        // above has collected. Against the old texts, user 11 would still inherit 0 instead of 1.
        for (const auto &u : users) {
            TRTUserProfile p(QStringLiteral("RT_ROLE"));
            p.SetUserId(u.user);
            p.SetRoleId(u.role);
            p.LoadFromText(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = %1").arg(u.user)),
                           after[u.role]);
            EXPECT_EQ(p.GetValue(right)->AsEnum(), u.after) << "user " << u.user;
            // A step that wrote the raised level into every user would pass the check of the level
            // but cut inheriting users off from later changes of their role.
            EXPECT_EQ(p.GetValue(right)->IsOwn(), u.own) << "user " << u.user;
        }
        EXPECT_EQ(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = 16")), orphan);
    }
}

// ------------------------------------------------------------ live columns

// Roles without a code stop the run with the three lines, nothing of
// 71149 declared; with it the code is required and the model name is
// altered or added from the live column, the same custom lines both times.
// The kind of institution of departments likewise.
TEST_F(Steps71121, TheFieldsAreDeclaredFromTheLiveColumns)
{
    const char *const custom = "select REQUIRED, CUSTOM from METAFIELD where TABLE_NAME = '%1' and FIELD_NAME = '%2'";
    const char *const column = "select length from syscolumns where id = object_id('%1') and name = '%2'";
    // The value of REQUIRED, then the custom lines. The backslash and n stand for the CR LF
    // between the lines, which the check replaces before it compares.
    const std::string modelName = "False|OldName=Nom du modele\\nLabel=Название профиля/типа записи";
    const std::string kind = "False|Label=Вид ЛПУ\\nLookupKeys=0,1,2,3,4\\nLookupValues=\"Амбулаторно-поликлиническое "
                             "ЛПУ\",\"Круглосуточный стационар\",\"Дневной стационар при больничном ЛПУ\",\"Дневной "
                             "стационар при амбулаторно-поликлиническом ЛПУ\",\"Стационар на дому\"";
    const struct
    {
        const char *name;
        int step;
        // The type of the column to be added beforehand, and the field whose metadata row serves
        // as its pattern; both are null where the column must be missing.
        const char *table, *field, *liveType, *likeField;
        bool there;
        // The length in bytes that syscolumns gives after the step. The model name begins as
        // varchar(40) and must be 100 both when altered and when added.
        const char *length;
        const std::string &expected;
    } cases[] = {
        {"the model name there", 71149, "MODELS", "ModeleName", "varchar(40)", "MODELS.ANTTitle", true, "100", modelName},
        {"the model name missing", 71149, "MODELS", "ModeleName", nullptr, nullptr, false, "100", modelName},
        {"the kind of institution there", 71150, "FM_DEP", "DEP_TYPE", "int", "PATIENTS.MEDECINS_ID", true, "4", kind},
        {"the kind of institution missing", 71150, "FM_DEP", "DEP_TYPE", nullptr, nullptr, false, "4", kind},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(c.step);
        const QString table = QLatin1String(c.table), field = QLatin1String(c.field);
        // Whether the column exists before the step depends on the schema opened, so the branches
        // below bring it to the state the case asks for and do nothing if it is already so.
        const bool live = value(QString::fromLatin1(column).arg(table, field)) != "";
        if (live && !c.there) {
            // The column and its METAFIELD row go together; a row left behind would still declare
            // a field the table no longer has.
            access.ExecSQL(QStringLiteral("alter table %1 drop column %2").arg(table, field));
            access.ExecSQL(
                QStringLiteral("delete from METAFIELD where TABLE_NAME = '%1' and FIELD_NAME = '%2'").arg(table, field));
            metadataChanged();
        } else if (!live && c.there) {
            // The column and its metadata as an older declaration left them.
            const QStringList like = QString::fromLatin1(c.likeField).split(u'.');
            access.ExecSQL(QStringLiteral("alter table %1 add %2 %3 null").arg(table, field, QLatin1String(c.liveType)));
            access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, METATYPE, CUSTOM, "
                                          "DATATYPE, FSIZE, FPREC) select '%1', '%2', 0, 1, METATYPE, 'Label=Old', "
                                          "DATATYPE, 40, FPREC from METAFIELD where TABLE_NAME = '%3' and FIELD_NAME = '%4'")
                               .arg(table, field, like[0], like[1]));
            // The metadata table was written directly, so the change is announced before the step
            // reads the declarations. The old label is there to show that the step replaces the
            // custom lines.
            metadataChanged();
        }
        runTo(c.step);
        EXPECT_EQ(value(QString::fromLatin1(column).arg(table, field)), c.length);
        EXPECT_EQ(rows(QString::fromLatin1(custom).arg(table, field))
                      .replace(QStringLiteral("\r\n"), QStringLiteral("\\n"))
                      .toStdString(),
                  c.expected);
        if (c.step == 71149) {
            EXPECT_EQ(value("select REQUIRED from METAFIELD where TABLE_NAME = 'RT_ROLE' and FIELD_NAME = 'CODE'"),
                      "True");
        }
    }
}

TEST_F(Steps71121, RolesWithoutACodeStopTheRun)
{
    OpenBefore(71149);
    // SQL Server refuses to drop a column that an index uses, so the indexes go first. They are
    // found by name: one on CODE whose name lacks that word would make the drop below fail.
    for (const QStringList &index : test_support::Rows(
             access, QStringLiteral("select name from sysindexes where id = object_id('RT_ROLE') and name like '%CODE%'")))
        access.ExecSQL(QStringLiteral("drop index RT_ROLE.%1").arg(index[0]));
    exec("alter table RT_ROLE drop column CODE");
    metadataChanged();
    // RunTo hands back the outcome with its error text, which is needed here because the failure
    // is the expected result.
    const stepdb::TChainRun run = RunTo(71149);
    EXPECT_FALSE(run.Ok);
    EXPECT_TRUE(run.Error.contains(QStringLiteral("Ошибка обновления.\r\nПоле CODE не существует в таблице RT_ROLE.\r\n"
                                                  "Пожалуйста, восстановите базу данных из последней резервной копии!")))
        << run.Error.toStdString();
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 71148);
    // The check of the roles must come before any declaration of the step, so the model name has
    // not been added either.
    EXPECT_EQ(value("select count(*) from syscolumns where id = object_id('MODELS') and name = 'ModeleName'"), "0");
}

// ------------------------------------------------------------ the warehouses' VAT

// The link of FM_TAXE_ID: one there stays as it is, a missing one is made;
// the new column has neither label nor link.
TEST_F(Steps71121, TheVatLinkOfWarehousesIsKeptOrMade)
{
    const char *const link =
        "select PARENT, KEY_FIELDS, DEL_ACT, CUSTOM from TABLELINK where CHILD = 'DM_WAREHOUSES' and REF_FIELDS = '%1'";
    for (bool there : {true, false}) {
        SCOPED_TRACE(there ? "the link there" : "the link missing");
        OpenBefore(71147);
        if (!there) {
            // With its row gone, the step has to make the link itself, with the label it gives to
            // the sales VAT.
            exec("delete from TABLELINK where CHILD = 'DM_WAREHOUSES' and REF_FIELDS = 'FM_TAXE_ID'");
            metadataChanged();
        } else {
            // The label is changed to one the step would not write, so a link that was made anew
            // instead of kept would be noticed.
            exec("update TABLELINK set CUSTOM = 'Label=Mine' where CHILD = 'DM_WAREHOUSES' and REF_FIELDS = 'FM_TAXE_ID'");
        }
        runTo(71147);
        EXPECT_EQ(value(QString::fromLatin1(link).arg(QStringLiteral("FM_TAXE_ID"))),
                  there ? "FM_TAXE|FM_TAXE_ID|R|Label=Mine" : "FM_TAXE|FM_TAXE_ID|R|Label=НДС реализации");
        // An empty string means that no link row was found for the new column.
        EXPECT_EQ(value(QString::fromLatin1(link).arg(QStringLiteral("FM_INCOME_TAXE_ID"))), "");
        EXPECT_EQ(value("select CUSTOM from METAFIELD where TABLE_NAME = 'DM_WAREHOUSES' and FIELD_NAME = "
                        "'FM_INCOME_TAXE_ID'"),
                  "");
    }
}

// ------------------------------------------------------------ other servers

// On Oracle the contract updates are refused.  71125 forgets the metadata
// cache after its SQL Server text, which asks the database first.
TEST_F(Steps71121, OnOracleTheContractUpdatesAreRefused)
{
    // One refusal is expected for each of the two steps, so neither may pass silently or stop the
    // other from being tried.
    EXPECT_EQ(messagesOnOracle({"SetVersion71151", "SetVersion71152"}),
              QStringList({"Oracle sql not supported.", "Oracle sql not supported."}));
}

} // namespace test_steps_71121_cpp
