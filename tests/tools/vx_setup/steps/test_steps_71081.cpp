// The DATABASE steps from 71081 on: the data the steps move, the floors of
// the stock functions, the prepaid periods of programme attachments moved
// through the service lines' update trigger, the attachments' update
// trigger, the guard and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_71081_cpp {

// The tests of the prepaid periods and of the update bodies run to this step as well as the schema
// test, so they check the triggers as the whole chain leaves them, not as one step made them.
// Moving the number changes what all three cover.
constexpr int LastStep = 71120;

// Adds to the step fixture a query result as one comparable string and the same form for ini files
// in the database folder. The tests follow one order: open the database as it stands before a
// step, put rows in, run the steps, then compare. Where a test calls something the step itself
// creates, the rows go in after the run.
class Steps71081 : public stepdb::StepRows
{
protected:
    // The expected texts show the form: columns parted by '|', rows by ';', nulls as NULL and bits
    // as True or False. The statement is read as UTF-8. A query should have an order by when it
    // can give several rows, because the comparison is by exact text.
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    QString folderFile(const char *name) const { return QDir(DatabaseFolder()).filePath(QLatin1String(name)); }
    // The name=value lines of the sections of a file in the database
    // folder, in the file's order, each section after its name.
    std::string sections(const char *file, const QStringList &names)
    {
        // The folder text and the file name are joined without a separator, so the folder text has
        // to end in one. folderFile builds its path through QDir instead and doesn't depend on
        // that.
        TIniFileFake ini(DatabaseFolderText() + QLatin1String(file));
        QStringList out;
        for (const QString &name : names) {
            // A new list for each section keeps the lines of one section out of the next. A
            // section with no lines still gives its bracketed name, so an absent section shows up
            // as a bare header in the comparison.
            TStringList values;
            ini.ReadSectionValues(name, &values);
            out << QStringLiteral("[%1]").arg(name);
            for (int i = 0; i < values.Count(); ++i)
                out << values.Get(i);
        }
        // The separator is the one that parts rows in value(), so the expected texts of files and
        // of queries read alike.
        return out.join(u';').toStdString();
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps71081, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(71081);
    db->SetJournalLimit(0);
    // The position is taken after the opening and before the run. Handed to expectEveryObjectRan,
    // it limits the check to what the steps themselves add to the journal.
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    // The run has to stop the test here when it fails, since a schema dump of a half-run chain
    // would only bury the real error under differences.
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 71081 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    // Only the objects named here are dumped and compared, among them the views MEDDPEP_VIEW and
    // VIEW_GRPPRM. A step that changes another table goes unnoticed by this test until the table
    // is added to the list and to the expected text.
    const QStringList tables = {
        "CP_ITEM",          "DM_DEMANDS",          "DM_DOC",           "DM_LOTS",          "DM_MEDS",
        "DM_MEDS_MEASURES", "DM_RESERVE",          "DM_TRANSFERS",     "DS_OUTER_DICT",    "DS_OUTER_DICTPARAMS",
        "DS_OUTER_PARAMS",  "DS_OUTER_RELATIONS",  "DS_PARAMS",        "DS_RESTESTS",      "FM_BILL",
        "FM_BILLDET",       "FM_CLINK_PATIENTS",   "FM_CONTR",         "FM_DEP",           "FM_PAYMENTS",
        "FM_SOURCE_FIN",    "LAB_CONTS",           "LAB_QC_CM",        "LAB_QC_CMTYPE",    "MEDDEP",
        "MEDDPEP_VIEW",     "MODELS",              "PATIENTS",         "PR_DRUG_EXTCODES", "PR_DRUG_MNNS",
        "RES_ALIAS",        "RES_LINKS",           "RES_LIST",         "VALEURS",          "VIEW_GRPPRM"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_71081_schema.txt"));
    // The second run starts from a database already at the last step. It has to succeed and log
    // that there is nothing to restructure, which shows that the stored version reached LastStep.
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

TEST_F(Steps71081, TheGuardsPassTheirStepsOver)
{
    const struct
    {
        const char *name;
        // alias is the number under which CACHESYS may already record the same change, and step is
        // the step that has to look for it. For 70334 and 71096 the record reads DATABASE#70334.
        int alias, step;
        // sql counts what the step creates. without is the count when no record is there and the
        // step does its work, with the count when the record makes it pass over. Step 71096 gives
        // 3 columns CODE_AN without the record and 0 with it.
        const char *sql, *without, *with;
    } cases[] = {
        {"70333: the floors of the stock functions", 70333, 71082,
         "select count(*) from syscomments where id = object_id('dmGetQuantityOnDate') and text like '%@Quantity < 0%'",
         "1", "0"},
        {"70357: the parameter of results", 70357, 71092,
         "select count(*) from syscolumns where id = object_id('VALEURS') and name = 'DS_PARAMS_ID'", "1", "0"},
        {"70334: the analytic codes", 70334, 71096,
         "select count(*) from syscolumns where name = 'CODE_AN' and id in (object_id('DM_DOC'), object_id('DM_LOTS'), "
         "object_id('DM_MEDS'))",
         "3", "0"},
        {"70335: the shelf-life warning", 70335, 71116,
         "select count(*) from syscolumns where id = object_id('DM_MEDS') and name = 'TO_EXPIRE'", "1", "0"},
    };
    for (const auto &c : cases) {
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            // Each half of a case needs its own database: the objects made by the run without the
            // record would otherwise still be there for the run with it, and the count of 0 could
            // not be reached.
            OpenBefore(c.step);
            // The record has to go in between the opening and the run, as the step reads it when
            // its turn comes.
            if (recorded)
                access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#%1', 1)").arg(c.alias));
            runTo(c.step);
            EXPECT_EQ(value(c.sql), recorded ? c.with : c.without);
        }
    }
}

// The resources module's version 1 makes its empty tables again; a table
// that holds rows is refused, and its rows stay.
TEST_F(Steps71081, TheResourcesModuleReplacesOnlyEmptyTables)
{
    // The local flag hides the fixture's rows() inside the loop, so the queries below go through
    // value().
    for (bool rows : {false, true}) {
        SCOPED_TRACE(rows ? "RES_LIST holds a row" : "empty tables");
        OpenBefore(71103);
        if (rows)
            fixture("insert RES_LIST(RESOURCE_ID, RESOURCE_CODE) values (1, 'R1')");
        // RunTo hands back the outcome, which is needed here because one of the two runs is
        // expected to fail.
        const stepdb::TChainRun run = RunTo(71103);
        EXPECT_EQ(run.Ok, !rows) << run.Error.toStdString();
        if (rows) {
            // Three things are checked after the refusal: the error names the reason, the row is
            // unchanged, and the stored version is still 71102, the step before the refused one.
            EXPECT_TRUE(run.Error.contains(QStringLiteral("holds rows"))) << run.Error.toStdString();
            EXPECT_EQ(value("select RESOURCE_ID, RESOURCE_CODE from RES_LIST"), "1|R1");
            EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 71102);
        } else {
            // Success is read from the module's own entry in VERSION, which is kept apart from the
            // version of DATABASE.
            EXPECT_EQ(value("select VERSION from VERSION where MODULE = 'RESOURCES'"), "1");
        }
    }
}

// ------------------------------------------------------------ data

// What each data step leaves in its rows.
TEST_F(Steps71081, TheDataStepsMoveTheirRows)
{
    // Three tickets for three outcomes: ticket 1 has a line of service 7 and one of service 8,
    // ticket 2 only a line of service 8, and ticket 3 has no lines at all.
    const std::vector<const char *> tickets = {
        "insert FM_BILL(FM_BILL_ID) values (1)",
        "insert FM_BILL(FM_BILL_ID) values (2)",
        "insert FM_BILL(FM_BILL_ID) values (3)",
        "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID) values (11, 1, 7)",
        "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID) values (12, 1, 8)",
        "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID) values (21, 2, 8)",
    };
    // Tickets and their lines come back in one result, marked 'B' and 'D' so that the order by
    // keeps the tickets first. The four cases of 71084 share it.
    const char *const prepaid = "select 'B', FM_BILL_ID, IS_PREPAID from FM_BILL union all select 'D', FM_BILLDET_ID, "
                                "IS_PREPAID from FM_BILLDET order by 1, 2";
    const struct
    {
        const char *name;
        int step;
        // An SQL literal with its own quotes, or a null pointer for no parameter row at all. That
        // keeps a missing parameter apart from an empty value, which is written as two quotes.
        const char *parameter;
        const char *sql, *expected;
    } cases[] = {
        {"71081: the debit is the total", 71081, nullptr,
         "select FM_INVOICE_ID, DEBT_AMOUNT from FM_INVOICE order by 1", "1|120;2|NULL"},
        {"71084 without the parameter", 71084, nullptr, prepaid,
         "B|1|NULL;B|2|NULL;B|3|NULL;D|11|NULL;D|12|NULL;D|21|NULL"},
        {"71084 with no number", 71084, "'seven'", prepaid,
         "B|1|NULL;B|2|NULL;B|3|NULL;D|11|NULL;D|12|NULL;D|21|NULL"},
        {"71084 with an empty value", 71084, "''", prepaid,
         "B|1|NULL;B|2|NULL;B|3|NULL;D|11|NULL;D|12|NULL;D|21|NULL"},
        {"71084 with the service key", 71084, "' 7'", prepaid,
         "B|1|True;B|2|False;B|3|NULL;D|11|True;D|12|False;D|21|False"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(c.step);
        // Invoice 1 shows the debit of 5 replaced by the total of 120. Invoice 2 has no total, and
        // its debit of 5 is replaced by NULL and not kept.
        if (c.step == 71081)
            fixtures({"insert FM_INVOICE(FM_INVOICE_ID, TOTAL_AMOUNT, DEBT_AMOUNT) values (1, 120, 5)",
                      "insert FM_INVOICE(FM_INVOICE_ID, TOTAL_AMOUNT, DEBT_AMOUNT) values (2, null, 5)"});
        else
            fixtures(tickets);
        // The opened database may bring a row of its own. Without the delete the case without the
        // parameter might find one, and the other cases might find two.
        exec("delete from FM_PARAMS where PRM_NAME = 'PREPAID_SERV_ID'");
        if (c.parameter)
            access.ExecSQL(QStringLiteral("insert FM_PARAMS(PRM_NAME, PRM_VALUE) values ('PREPAID_SERV_ID', %1)")
                               .arg(QLatin1String(c.parameter)));
        runTo(c.step);
        EXPECT_EQ(value(c.sql), c.expected);
    }
}

// The three pages of a model take its marks; other forms, and pages of a
// model without marks, keep theirs.
TEST_F(Steps71081, TheFormPagesTakeTheGlossaryMarksOfTheirModel)
{
    OpenBefore(71085);
    // Model 1 sets FP_Glossaire to 0 and the other two marks to 1, so page -2 goes from 1 to 0
    // while pages -1 and -3 go from 0 to 1. Page -2 of model 2 goes the other way. Form 4 has the
    // number 5, and form 6 names a model 3 that isn't there, so both keep what they had.
    fixtures({"insert MODELS(MODELS_ID, ANT_Glossaire, FP_Glossaire, DM_Glossaire) values (1, 1, 0, 1)",
              "insert MODELS(MODELS_ID, ANT_Glossaire, FP_Glossaire, DM_Glossaire) values (2, 0, 1, 0)",
              "insert EXAMENS(EXAMENS_ID, Models_ID, Examen_Number, Glossaire) values (1, 1, -1, 0)",
              "insert EXAMENS(EXAMENS_ID, Models_ID, Examen_Number, Glossaire) values (2, 1, -2, 1)",
              "insert EXAMENS(EXAMENS_ID, Models_ID, Examen_Number, Glossaire) values (3, 1, -3, 0)",
              "insert EXAMENS(EXAMENS_ID, Models_ID, Examen_Number, Glossaire) values (4, 1, 5, 0)",
              "insert EXAMENS(EXAMENS_ID, Models_ID, Examen_Number, Glossaire) values (5, 2, -2, 0)",
              "insert EXAMENS(EXAMENS_ID, Models_ID, Examen_Number, Glossaire) values (6, 3, -1, 1)"});
    runTo(71085);
    EXPECT_EQ(value("select EXAMENS_ID, Glossaire from EXAMENS where EXAMENS_ID <= 6 order by 1"),
              "1|True;2|False;3|True;4|False;5|True;6|True");
}

// The results take their parameter by column and row first, then by
// table and field (not a dynamic structure's); a value with one keeps it.
// The batches take their product's manufacturer.
TEST_F(Steps71081, TheResultsAndBatchesTakeTheirParameterAndManufacturer)
{
    const struct
    {
        // In 71093, value 1 matches parameter 1 by column and row and parameter 2 by table and
        // field, and gets 1, which proves the order. Value 2 has the row 7, fails the first match
        // and gets 2 by the second. Value 3 matches only by the field DYN_STR and stays NULL.
        // Value 4 keeps its 1 although its table and field lead to 2.
        const char *name;
        int step;
        std::vector<const char *> fixture;
        // In 71099 the product's manufacturer wins even over one already in the batch: batch 3
        // goes from 9 to 7, and batch 2 loses its 8 because product 2 has none.
        const char *sql, *expected;
    } cases[] = {
        {"71093", 71093,
         {"insert DS_PARAMS(DS_PARAMS_ID, MEDIVALS_COL_ID, MEDIVALS_ROW_ID, TABLE_NAME, FIELD_NAME) values (1, 5, 6, "
          "'T1', 'F1')",
          "insert DS_PARAMS(DS_PARAMS_ID, TABLE_NAME, FIELD_NAME) values (2, 'T2', 'F2')",
          "insert DS_PARAMS(DS_PARAMS_ID, TABLE_NAME, FIELD_NAME) values (3, 'T3', 'DYN_STR')",
          "insert VALEURS(VALEURS_ID, MEDIVALS_COL_ID, MEDIVALS_ROW_ID, Base, Champ) values (1, 5, 6, 'T2', 'F2')",
          "insert VALEURS(VALEURS_ID, MEDIVALS_COL_ID, MEDIVALS_ROW_ID, Base, Champ) values (2, 5, 7, 'T2', 'F2')",
          "insert VALEURS(VALEURS_ID, Base, Champ) values (3, 'T3', 'DYN_STR')",
          "insert VALEURS(VALEURS_ID, Base, Champ, DS_PARAMS_ID) values (4, 'T2', 'F2', 1)",
          "insert VALEURS(VALEURS_ID, Base, Champ) values (5, 'T9', 'F9')"},
         "select VALEURS_ID, DS_PARAMS_ID from VALEURS order by 1", "1|1;2|2;3|NULL;4|1;5|NULL"},
        {"71099", 71099,
         {"insert DM_MEDS(DM_MEDS_ID, DM_MANUF_ID) values (1, 7)", "insert DM_MEDS(DM_MEDS_ID, DM_MANUF_ID) values (2, null)",
          "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID, DM_MANUF_ID) values (1, 1, null)",
          "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID, DM_MANUF_ID) values (2, 2, 8)",
          "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID, DM_MANUF_ID) values (3, 1, 9)"},
         "select DM_LOTS_ID, DM_MANUF_ID from DM_LOTS order by 1", "1|7;2|NULL;3|7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(c.step);
        fixtures(c.fixture);
        runTo(c.step);
        EXPECT_EQ(value(c.sql), c.expected);
    }
}

// ------------------------------------------------------------ client files

// The result query's entry and field file, and the record number formula
// beside what PATIENTS.FLD holds.
TEST_F(Steps71081, TheClientFilesAreWrittenKeyByKey)
{
    OpenBefore(71094);
    // The test compares whole sections, so the files must not hold keys from an earlier write.
    // Both are removed after the opening and before the steps write them.
    QFile::remove(folderFile("RESTESTSQUERY.FLD"));
    QFile::remove(folderFile("PATIENTS.FLD"));
    {
        // One key is put into Formulas before the run, to show that the step adds to the section
        // and does not replace the file. The braces end the ini object before the steps work on
        // the same file.
        TIniFileFake own(DatabaseFolderText() + QStringLiteral("PATIENTS.FLD"));
        own.WriteString(QStringLiteral("Formulas"), QStringLiteral("OWN"), QStringLiteral("1"));
    }
    // One run covers the steps that write the result query's files and the one that writes the
    // formula, so every check below reads the state after 71100.
    runTo(71100);
    TIniFileFake editor(DatabaseFolderText() + QStringLiteral("EDITOR.INI"));
    // The default is an empty string, so a missing entry fails the comparison.
    EXPECT_EQ(editor.ReadString(QStringLiteral("DataBases"), QStringLiteral("RESTESTSQUERY"), QString()),
              QStringLiteral(",8224,Результаты измерений"));
    // The texts fix the keys, their spelling and their order. Flags has keys that Fields lacks,
    // such as DS_PRMGRP_ID, and both sections have to be kept in step with what the database steps
    // write.
    EXPECT_EQ(sections("RESTESTSQUERY.FLD", {"Fields", "Flags", "general"}),
              "[Fields];DS_RESTESTS_ID=DS_RESTESTS_ID;METHODS_LABEL=Методика;DICTPARAMS_LABEL=Параметр;"
              "RESTESTS_VALS=Значение;PATIENTS_ID=Пациент;DATE_CONSULTATION=Дата записи;MOTCONSU_ID=MOTCONSU_ID;"
              "DS_PARAMS_ID=DS_PARAMS_ID;LAB_METHODS_ID=LAB_METHODS_ID;GRP_ORD=Порядковый номер параметра в группе;"
              "NORM_STR=Норма;GRPPRM_ID=DS_OUTER_DICTPARAMS_ID;SHOWINRESUME=Отображать в резюме;"
              "IS_PRIMARY=Основное исследование;"
              "[Flags];DS_RESTESTS_ID=1;METHODS_LABEL=1;RESTESTS_VALS=0;DS_PRMGRP_ID=1;PATIENTS_ID=1;"
              "DATE_CONSULTATION=1;MOTCONSU_ID=1;DS_PARAMS_ID=1;LAB_METHODS_ID=1;GRP_ORD=1;NORM_STR=0;"
              "DICTPARAM_LABEL=0;GRPPRM_ID=1;SHOWINRESUME=1;SECONDARYPRMGRP=1;DICTPARAMS_LABEL=0;IS_PRIMARY=1;"
              "[general];ReqFile=labrestests.ini;ReqTypeRefresh=3;SuspendedRefresh=1;SortFields=MOTCONSU_ID;"
              "AttachType=3");
    // The key written above stays first and N_OMON comes after it. The quotes around the formula
    // belong to the value and are read back with it.
    EXPECT_EQ(sections("PATIENTS.FLD", {"Formulas", "FormulaOptions"}),
              "[Formulas];OWN=1;N_OMON=\"SUBSTR({PATIENTS.NOM}, 1, 1) + NUMSTR({PATIENTS.PATIENTS_ID})\";"
              "[FormulaOptions];N_OMON=3");
}

// ------------------------------------------------------------ stock functions

// Current quantity 1, an income of 3 after the date: before it the
// functions give 0, not -2.
TEST_F(Steps71081, TheQuantitiesOnADateAreNeverBelowZero)
{
    OpenBefore(71082);
    // The quantity on a date is the current one with later movements taken back: 1 now, less the 3
    // received on 1 February, gives -2 for 31 January. On 2 February nothing later remains to take
    // back, and the quantity is 1.
    fixtures({"insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (1, 5)",
              "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY) values (1, 1, 1, 1)",
              "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED, ACCEPT_DATE) values (1, 1, 1, 1, "
              "'2026-02-01 10:00')",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY) values (1, 1, 1, 3)"});
    // The first function is asked for batch 1 and the second for product 5, whose only batch here
    // that is, so both must give the same figures.
    const char *const sql = "select dbo.dmGetLotQuantityOnDate(1, 1, '2026-01-31'), dbo.dmGetQuantityOnDate(5, 1, "
                            "'2026-01-31'), dbo.dmGetLotQuantityOnDate(1, 1, '2026-02-02'), "
                            "dbo.dmGetQuantityOnDate(5, 1, '2026-02-02')";
    // Checked before the step runs, to prove that the rows really produce a negative quantity.
    // Without this the zeros below could come from data that never reached the floor.
    EXPECT_EQ(value(sql), "-2|-2|1|1");
    runTo(71082);
    EXPECT_EQ(value(sql), "0|0|1|1");
}

// ------------------------------------------------------------ prepaid periods

// An attachment from 1 January; its prepaid lines each of a month.  Setting RENDERED on a line moves the attachment's end along the
// fully paid months from its start.
TEST_F(Steps71081, PaidPrepaidPeriodsMoveTheEndOfTheAttachment)
{
    struct TPeriod
    {
        // The bounds are both part of the period: the next one starts on the day after to, as
        // 2026-02-01 follows 2026-01-31.
        const char *from, *to;
        double invoiced, paid;
        // Goes into WODOLG of the payment. With 1 the payment doesn't count, so a February paid in
        // full this way still ends the attachment on 31 January.
        int wodolg = 0;
    };
    const struct
    {
        const char *name;
        // Goes into the contract's UPDATE_CLINK_DATES_ON_PAY. With 0 the attachment's end is left
        // alone, as it is for lines whose IS_PREPAID is 0.
        int option;
        int prepaid;
        std::vector<TPeriod> periods;
        // The DATE_CANCEL that the update leaves. The chain of paid months stops at the first
        // month that is missing or not covered in full: 99.99 of 100 is not enough, and a paid
        // March doesn't help after an unpaid February. With nothing paid the end falls on the
        // start, 2026-01-01, whereas NULL means that the trigger did not touch the date.
        const char *expected;
    } cases[] = {
        {"January and February paid", 1, 1,
         {{"2026-01-01", "2026-01-31", 100, 100}, {"2026-02-01", "2026-02-28", 100, 100}}, "2026-02-28"},
        {"February unpaid, March paid", 1, 1,
         {{"2026-01-01", "2026-01-31", 100, 100}, {"2026-02-01", "2026-02-28", 100, 0},
          {"2026-03-01", "2026-03-31", 100, 100}},
         "2026-01-31"},
        {"February partly paid", 1, 1,
         {{"2026-01-01", "2026-01-31", 100, 100}, {"2026-02-01", "2026-02-28", 100, 99.99}}, "2026-01-31"},
        {"February paid by a written-off payment", 1, 1,
         {{"2026-01-01", "2026-01-31", 100, 100}, {"2026-02-01", "2026-02-28", 100, 100, 1}}, "2026-01-31"},
        {"a gap of a month", 1, 1,
         {{"2026-01-01", "2026-01-31", 100, 100}, {"2026-03-01", "2026-03-31", 100, 100}}, "2026-01-31"},
        {"nothing paid", 1, 1, {{"2026-01-01", "2026-01-31", 100, 0}}, "2026-01-01"},
        {"a contract without the option", 0, 1, {{"2026-01-01", "2026-01-31", 100, 100}}, "NULL"},
        {"lines not prepaid", 1, 0, {{"2026-01-01", "2026-01-31", 100, 100}}, "NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(71087);
        insert(QStringLiteral("FM_CONTR"), QStringLiteral("FM_CONTR_ID,CODE,UPDATE_CLINK_DATES_ON_PAY"),
               QStringLiteral("1,'c1',%1").arg(c.option));
        fixtures({"insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (1, 1)",
                  "insert FM_CLINK_PATIENTS(FM_CLINK_PATIENTS_ID, FM_CLINK_ID, DATE_FROM) values (1, 1, '2026-01-01')"});
        int n = 0;
        for (const TPeriod &p : c.periods) {
            // The number serves as the key of the service line, its payment line and its payment,
            // so period 2 is row 2 in all three tables.
            ++n;
            // The lines go in with RENDERED 0, so that the update at the end is a real change of
            // the mark.
            insert(QStringLiteral("FM_BILLDET"),
                   QStringLiteral("FM_BILLDET_ID,FM_SERV_ID,FM_CLINK_PATIENTS_ID,IS_PREPAID,RENDERED,DATE_FROM,DATE_TO"),
                   QStringLiteral("%1,1,1,%2,0,'%3','%4'").arg(n).arg(c.prepaid).arg(QLatin1String(p.from), QLatin1String(p.to)));
            insert(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID,INVOICE_AMOUNT"),
                   QStringLiteral("%1,%1,%2").arg(n).arg(p.invoiced));
            // A period with nothing paid gets no payment row at all, not a row with the amount 0.
            if (p.paid > 0)
                insert(QStringLiteral("FM_PAYMENTS"), QStringLiteral("FM_PAYMENTS_ID,FM_BILLDET_PAY_ID,TRAN_AMOUNT,WODOLG"),
                       QStringLiteral("%1,%1,%2,%3").arg(n).arg(p.paid).arg(p.wodolg));
        }
        runTo(LastStep);
        exec("update FM_BILLDET set RENDERED = 1 where FM_BILLDET_ID = 1");
        // Style 120 cut to ten characters leaves the date as yyyy-mm-dd without its time.
        EXPECT_EQ(value("select convert(varchar(10), DATE_CANCEL, 120) from FM_CLINK_PATIENTS"), c.expected);
    }
}

// A line moved to another ticket takes its patient; a changed attachment
// is marked, its cancellation date only where the contract does not move
// it on payment; one default attachment per patient.
TEST_F(Steps71081, TheUpdateBodiesOfLinesAndAttachments)
{
    const struct
    {
        const char *name;
        // Runs after the last step, so it meets the final triggers. The statement on attachments 1
        // and 2 together shows that the rows of one update are judged one by one: 1 belongs to the
        // contract with the option and stays unmarked, 2 is marked.
        const char *statement;
        const char *sql, *expected;
    } cases[] = {
        {"a line moved to another ticket", "update FM_BILLDET set FM_BILL_ID = 2 where FM_BILLDET_ID = 1",
         "select FM_BILLDET_ID, PATIENTS_ID from FM_BILLDET order by 1", "1|20"},
        {"the start of an attachment", "update FM_CLINK_PATIENTS set DATE_FROM = '2026-02-01' where FM_CLINK_PATIENTS_ID = 1",
         "select FM_CLINK_PATIENTS_ID, CHANGED from FM_CLINK_PATIENTS order by 1", "1|True;2|False;3|False"},
        {"the cancellation with the option", "update FM_CLINK_PATIENTS set DATE_CANCEL = '2026-02-01' where "
         "FM_CLINK_PATIENTS_ID = 1",
         "select FM_CLINK_PATIENTS_ID, CHANGED from FM_CLINK_PATIENTS order by 1", "1|False;2|False;3|False"},
        {"the cancellation without the option", "update FM_CLINK_PATIENTS set DATE_CANCEL = '2026-02-01' where "
         "FM_CLINK_PATIENTS_ID in (1, 2)",
         "select FM_CLINK_PATIENTS_ID, CHANGED from FM_CLINK_PATIENTS order by 1", "1|False;2|True;3|False"},
        {"a new default attachment", "update FM_CLINK_PATIENTS set DEF_CP = 1 where FM_CLINK_PATIENTS_ID = 2",
         "select FM_CLINK_PATIENTS_ID, DEF_CP from FM_CLINK_PATIENTS order by 1", "1|False;2|True;3|True"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(71089);
        // Contract 2 has null in its option, which has to count as not set. Attachments 1 and 2
        // share patient 10, while 3 belongs to patient 11: making 2 the default takes the mark
        // from 1 and leaves that of 3. Ticket 2 has patient 20, whom the moved line must take
        // over.
        fixtures({"insert FM_CONTR(FM_CONTR_ID, CODE, UPDATE_CLINK_DATES_ON_PAY) values (1, 'c1', 1)",
                  "insert FM_CONTR(FM_CONTR_ID, CODE, UPDATE_CLINK_DATES_ON_PAY) values (2, 'c2', null)",
                  "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (1, 1)",
                  "insert FM_CLINK(FM_CLINK_ID, FM_CONTR_ID) values (2, 2)",
                  "insert FM_CLINK_PATIENTS(FM_CLINK_PATIENTS_ID, FM_CLINK_ID, PATIENTS_ID, CHANGED, DEF_CP) values "
                  "(1, 1, 10, 0, 1)",
                  "insert FM_CLINK_PATIENTS(FM_CLINK_PATIENTS_ID, FM_CLINK_ID, PATIENTS_ID, CHANGED, DEF_CP) values "
                  "(2, 2, 10, 0, 0)",
                  "insert FM_CLINK_PATIENTS(FM_CLINK_PATIENTS_ID, FM_CLINK_ID, PATIENTS_ID, CHANGED, DEF_CP) values "
                  "(3, 2, 11, 0, 1)",
                  "insert FM_BILL(FM_BILL_ID, PATIENTS_ID) values (1, 10)",
                  "insert FM_BILL(FM_BILL_ID, PATIENTS_ID) values (2, 20)",
                  "insert FM_BILLDET(FM_BILLDET_ID, FM_BILL_ID, FM_SERV_ID, PATIENTS_ID) values (1, 1, 1, 10)"});
        runTo(LastStep);
        exec(c.statement);
        EXPECT_EQ(value(c.sql), c.expected);
    }
}

// ------------------------------------------------------------ debts and the rendered mark

// A prepaid line of March and a line not prepaid, each owed by the patient
// and, through his organisation, as a private person: the prepaid one
// counts from its period's start on.
TEST_F(Steps71081, TheDebtsCountPrepaidLinesFromTheirStart)
{
    OpenBefore(71106);
    fixtures({"insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE) values (1, 'V')",
              "insert FM_ORG(FM_ORG_ID, PATIENTS_ID) values (5, 1)",
              "insert FM_BILLDET(FM_BILLDET_ID, RENDERED, IS_PREPAID, DATE_FROM) values (1, 0, 1, '2026-03-01')",
              "insert FM_BILLDET(FM_BILLDET_ID, RENDERED, IS_PREPAID, DATE_FROM) values (2, 0, null, '2026-03-01')",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, PATIENTS_ID, INVOICE_AMOUNT, "
              "CANCEL) values (1, 1, 1, 1, 100, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, PATIENTS_ID, INVOICE_AMOUNT, "
              "CANCEL) values (2, 2, 1, 1, 50, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, FM_ORG_ID, INVOICE_AMOUNT, CANCEL) "
              "values (3, 1, 1, 5, 30, 0)",
              "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, FM_INVOICE_ID, FM_ORG_ID, INVOICE_AMOUNT, CANCEL) "
              "values (4, 2, 1, 5, 7, 0)"});
    // Before the step the function takes the patient alone and counts both lines, 30 + 7. After it
    // the function also takes a date, so the call has to change with it.
    EXPECT_EQ(value("select dbo.GetPatientFizDebt(1)"), "37");
    runTo(71106);
    for (const char *date : {"2026-02-28", "2026-03-01"}) {
        SCOPED_TRACE(date);
        const bool started = QLatin1String(date) == QLatin1String("2026-03-01");
        EXPECT_EQ(rows(QStringLiteral("select dbo.GetPatientPatDebt(1, '%1'), dbo.GetPatientFizDebt(1, '%1'), "
                                      "dbo.GetPatientDebt(1, '%1')")
                           .arg(QLatin1String(date)))
                      .toStdString(),
                  started ? "150|37|187" : "50|7|57");
    }
    // The procedure is called without a date and returns the total first, then the patient's own
    // debt, then that as a private person: 187 = 150 + 37.
    EXPECT_EQ(value("declare @t money, @p money, @f money exec GetPatientDebts 1, @t output, @p output, @f output "
                    "select @t, @p, @f"),
              "187|150|37");
}

// The line's payment lines of a patient, each paid in full on an
// invoice, make it rendered; one of them short or without invoice does
// not; a forced line is rendered.
TEST_F(Steps71081, RenderServSetsTheRenderedMarkFromThePayments)
{
    struct TPay
    {
        // Text and not numbers, because each goes into the insert as it stands and may be the
        // keyword null.
        const char *invoice, *patient, *org;
        int amount, paid;
    };
    const struct
    {
        const char *name;
        int forced;
        std::vector<TPay> pays;
        // The two cases of a full and a short payment line in either order show that the result
        // doesn't hang on the line read last. Organisation 6 has no patient, so its unpaid line is
        // no obstacle, while organisation 5 stands for patient 1 and its unpaid line is. Without
        // payment lines nothing is owed, and the mark is True.
        const char *expected;
    } cases[] = {
        {"paid in full", 0, {{"1", "1", "null", 100, 100}}, "True"},
        {"paid short", 0, {{"1", "1", "null", 100, 40}}, "False"},
        {"not invoiced", 0, {{"null", "1", "null", 100, 100}}, "False"},
        {"forced, paid short", 1, {{"1", "1", "null", 100, 40}}, "True"},
        {"an organisation's unpaid line", 0, {{"1", "null", "6", 100, 0}}, "True"},
        {"a private person's unpaid line", 0, {{"1", "null", "5", 100, 0}}, "False"},
        {"the first paid, the second short", 0, {{"1", "1", "null", 100, 100}, {"1", "1", "null", 50, 10}}, "False"},
        {"the first short, the second paid", 0, {{"1", "1", "null", 50, 10}, {"1", "1", "null", 100, 100}}, "False"},
        {"no payment line", 0, {}, "True"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(71106);
        // The step runs before the rows are put in, so they are inserted under whatever the step
        // leaves in the database.
        runTo(71106);
        fixtures({"insert FM_INVOICE(FM_INVOICE_ID, INVOICE_STATE) values (1, 'V')",
                  "insert FM_ORG(FM_ORG_ID, CODE, PATIENTS_ID) values (5, 'o5', 1)",
                  "insert FM_ORG(FM_ORG_ID, CODE, PATIENTS_ID) values (6, 'o6', null)"});
        // RENDERED starts as null, so neither True nor False can be left over from the insert's
        // own value.
        insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,RENDERED,FORCE_RENDERED"),
               QStringLiteral("1,null,%1").arg(c.forced));
        int n = 0;
        for (const TPay &p : c.pays) {
            ++n;
            insert(QStringLiteral("FM_BILLDET_PAY"),
                   QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID,FM_INVOICE_ID,PATIENTS_ID,FM_ORG_ID,PRICE,INVOICE_AMOUNT"),
                   QStringLiteral("%1,1,%2,%3,%4,10,%5")
                       .arg(QString::number(n), QLatin1String(p.invoice), QLatin1String(p.patient),
                            QLatin1String(p.org), QString::number(p.amount)));
            // A line with nothing paid has no payment row, so the procedure must cope with an
            // absent payment as well as with a short one.
            if (p.paid)
                insert(QStringLiteral("FM_PAYMENTS"), QStringLiteral("FM_PAYMENTS_ID,FM_BILLDET_PAY_ID,TRAN_AMOUNT,WODOLG"),
                       QStringLiteral("%1,%1,%2,0").arg(QString::number(n), QString::number(p.paid)));
        }
        exec("exec RenderServ 1");
        EXPECT_EQ(value("select RENDERED from FM_BILLDET where FM_BILLDET_ID = 1"), c.expected);
    }
}

// ------------------------------------------------------------ departments and containers

TEST_F(Steps71081, TheDepartmentViewLabelsEveryPost)
{
    OpenBefore(71108);
    // Post 1 is complete, post 2 has no speciality, and post 3 points to a department 9 that isn't
    // there.
    fixtures({"insert FM_DEP(FM_DEP_ID, LABEL) values (1, 'Хирургия')",
              "insert SPECIALISATION(SPECIALISATION_ID, NAME) values (900, 'Хирург')",
              "insert MEDDEP(MEDDEP_ID, FM_DEP_ID, SPECIALISATION_ID, MEDECINS_ID, ARCHIVE) values (1, 1, 900, 7, 0)",
              "insert MEDDEP(MEDDEP_ID, FM_DEP_ID, SPECIALISATION_ID, MEDECINS_ID, ARCHIVE) values (2, 1, null, 8, 1)",
              "insert MEDDEP(MEDDEP_ID, FM_DEP_ID, SPECIALISATION_ID, MEDECINS_ID) values (3, 9, 900, 9)"});
    runTo(71108);
    // Post 2 keeps its place with empty brackets, because a missing speciality must not make the
    // label null or drop the row. Post 3 is left out for want of a department. Archived posts are
    // shown with their mark.
    EXPECT_EQ(value("select MEDDEP_ID, LABEL, ARCHIVE, FM_DEP_ID, SPECIALISATION_ID, MEDECINS_ID from MEDDPEP_VIEW "
                    "order by 1"),
              "1|Хирургия (Хирург)|False|1|900|7;2|Хирургия ()|True|1|NULL|8");
}

// 71107 and 71110 are both passed over with 70332; without it the run
// ends with the cascade.
TEST_F(Steps71081, TheContainersOfAPatientEndWithTheCascade)
{
    const char *const link = "select DEL_ACT from TABLELINK where CHILD = 'LAB_CONTS' and REF_FIELDS = 'PATIENTS_ID'";
    for (bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "70332 recorded" : "70332 not recorded");
        OpenBefore(71107);
        // Read before the run, because with the record the steps must leave exactly this value,
        // whatever the opened database holds.
        const std::string before = value(link);
        if (recorded)
            exec("insert CACHESYS(ALIAS, VERSION) values('DATABASE#70332', 1)");
        runTo(71110);
        EXPECT_EQ(value(link), recorded ? before : "C");
    }
}

// ------------------------------------------------------------ pharmacy and planned answers

// The generators of the three classifiers take the highest keys; that of
// an empty one becomes null, and the next key drawn follows the table's
// rows.  The transfer lines take their product's unit; one without a
// batch keeps its own.
TEST_F(Steps71081, TheGeneratorsAndTransferUnitsFollowTheirTables)
{
    OpenBefore(71113);
    // The classifiers are emptied first, since any row already there could hold a higher key than
    // the ones inserted. The generators start too low for cp_mnn, 1 against 42, too high for
    // CP_PHARMGROUP, 90 against 3, and with 5 for the empty CP_ATXGROUP, so each has to move.
    fixtures({"delete from cp_mnn", "delete from CP_PHARMGROUP", "delete from CP_ATXGROUP",
              "delete from ID_VALUES where key_name in ('cp_mnn', 'CP_PHARMGROUP', 'CP_ATXGROUP')",
              "insert cp_mnn(cp_mnn_id) values (7)", "insert cp_mnn(cp_mnn_id) values (42)",
              "insert CP_PHARMGROUP(CP_PHARMGROUP_ID) values (3)",
              "insert ID_VALUES(key_name, last_value) values ('cp_mnn', 1)",
              "insert ID_VALUES(key_name, last_value) values ('CP_PHARMGROUP', 90)",
              "insert ID_VALUES(key_name, last_value) values ('CP_ATXGROUP', 5)"});
    runTo(71113);
    // The expected order, with cp_mnn between the two names in capitals, relies on a collation
    // that ignores case.
    EXPECT_EQ(value("select key_name, last_value from ID_VALUES where key_name in ('cp_mnn', 'CP_PHARMGROUP', "
                    "'CP_ATXGROUP') order by 1"),
              "CP_ATXGROUP|NULL;cp_mnn|42;CP_PHARMGROUP|3");
    // A null in the generator must not stop the drawing of keys: GetID still has to give a
    // positive one.
    EXPECT_GT(access.GetID(QStringLiteral("CP_ATXGROUP")), 0);

    // The second half needs a fresh database, as the transfer step comes later in the chain and
    // has rows of its own.
    OpenBefore(71120);
    fixtures({"insert DM_MEASURE(DM_MEASURE_ID) values (900)", "insert DM_MEDS(DM_MEDS_ID, DM_MEASURE_ID) values (1, 900)",
              "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (1, 1)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_LOTS_ID, MEASURE_FACTOR) values (1, 1, 5)",
              "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_LOTS_ID, MEASURE_FACTOR) values (2, 99, 5)"});
    runTo(71120);
    EXPECT_EQ(value("select DM_TRANSFERS_ID, DM_MEASURE_ID, MEASURE_FACTOR from DM_TRANSFERS order by 1"),
              "1|900|1;2|NULL|5");
}

// The source runs 1 to 10 January with answers at 8:00 on the 1st, 5th
// and 10th; the target starts ten days later.
TEST_F(Steps71081, ThePlannedAnswersAreCopiedByTheShiftAndWrapped)
{
    const struct
    {
        // The shift is in whole days: with a start at 12:00 the answers still stand at 8:00. The
        // first would then fall on 11 January at 8:00, before the start, and is moved on by the
        // ten days of the course to 21 January. The other two lie after the start and stay.
        const char *name, *targetStart, *expected;
    } cases[] = {
        {"ten days later at 8:00", "2026-01-11 08:00",
         "2026-01-11 08:00|first|1.5;2026-01-15 08:00|NULL|NULL;2026-01-20 08:00|third|2"},
        {"ten days later at 12:00: the first wraps", "2026-01-11 12:00",
         "2026-01-21 08:00|first|1.5;2026-01-15 08:00|NULL|NULL;2026-01-20 08:00|third|2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(71119);
        // The rows go in after the run because the procedure called below is tested on them
        // directly, not through the step.
        runTo(71119);
        fixtures({"insert PATDIREC(PATDIREC_ID, BEGIN_DATE_TIME, END_DATE_TIME) values (1, '2026-01-01 08:00', "
                  "'2026-01-10 08:00')",
                  "insert PATDIREC(PATDIREC_ID) values (3)",
                  "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANE_DATE, NOTE, DRUG_DOSE) values (9000001, 1, "
                  "'2026-01-01 08:00', 'first', 1.5)",
                  "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANE_DATE) values (9000002, 1, '2026-01-05 08:00')",
                  "insert DIR_ANSW(DIR_ANSW_ID, PATDIREC_ID, PLANE_DATE, NOTE, DRUG_DOSE) values (9000003, 1, "
                  "'2026-01-10 08:00', 'third', 2)"});
        // Kept in a variable so that the pointer handed to fixture() stays valid during the call.
        const QByteArray target = QStringLiteral("insert PATDIREC(PATDIREC_ID, BEGIN_DATE_TIME) values (2, '%1')")
                                      .arg(QLatin1String(c.targetStart))
                                      .toUtf8();
        fixture(target.constData());
        exec("exec CopyPatdirecDirAnsws 1, 2");
        // The source 3 has neither dates nor answers. Copying it must neither fail nor add a row
        // to the three already there.
        exec("exec CopyPatdirecDirAnsws 3, 2");
        // Ordered by key and not by date, so the wrapped answer stays first in the text although
        // its date is the latest.
        EXPECT_EQ(value("select convert(varchar(16), PLANE_DATE, 120), NOTE, DRUG_DOSE from DIR_ANSW where "
                        "PATDIREC_ID = 2 and ANSW_STATE = 0 order by DIR_ANSW_ID"),
                  c.expected);
    }
}

// ------------------------------------------------------------ outer dictionaries

// The dictionary 1 (current): the group 1 at the top, 2 under it, 3 under
// 2; the elements 4 and 5; the dictionary 2 with its group 8 and element 9.
class OuterDictionary : public Steps71081
{
protected:
    void SetUp() override
    {
        Steps71081::SetUp();
        OpenBefore(71091);
        // The step has to run before the rows below are put in, so that its triggers see each
        // relation as it is inserted.
        runTo(71091);
        fixtures({"insert DS_OUTER_DICT(DS_OUTER_DICT_ID, CURRENTDICT) values (1, 1)",
                  "insert DS_OUTER_DICT(DS_OUTER_DICT_ID, CURRENTDICT) values (2, 0)",
                  "insert DS_OUTER_PARAMS(DS_OUTER_PARAMS_ID, LABEL, CODE) values (1, 'Hb', 'P1')",
                  "insert DS_OUTER_PARAMS(DS_OUTER_PARAMS_ID, LABEL, CODE) values (2, 'Ca', 'P2')",
                  "insert DS_PARAMS(DS_PARAMS_ID, DS_OUTER_PARAMS_ID) values (50, 1)",
                  "insert DS_PARAMS(DS_PARAMS_ID, DS_OUTER_PARAMS_ID) values (51, 2)"});
        // Key, dictionary, outer parameter and number, each as an SQL literal. Groups have a
        // number and no outer parameter; elements have it the other way round.
        const char *const elements[][4] = {{"1", "1", "null", "'G1'"}, {"2", "1", "null", "'G2'"},
                                           {"3", "1", "null", "'G3'"}, {"4", "1", "1", "null"},
                                           {"5", "1", "1", "null"},    {"8", "2", "null", "'G8'"},
                                           {"9", "2", "2", "null"}};
        // The label is made from the key, so E4 is element 4. IS_TOPLEVEL starts at 0 throughout,
        // which leaves it to the triggers to set the mark.
        for (const auto &e : elements)
            insert(QStringLiteral("DS_OUTER_DICTPARAMS"),
                   QStringLiteral("DS_OUTER_DICTPARAMS_ID,LABEL,DS_OUTER_DICT_ID,DS_OUTER_PARAMS_ID,NUM,IS_TOPLEVEL"),
                   QStringLiteral("%1,'E%1',%2,%3,%4,0").arg(QLatin1String(e[0]), QLatin1String(e[1]),
                                                           QLatin1String(e[2]), QLatin1String(e[3])));
    }
    // A relation row with a key far above the ones the triggers draw.
    void relate(const char *parent, int child)
    {
        access.ExecSQL(QStringLiteral("insert DS_OUTER_RELATIONS(DS_OUTER_RELATIONS_ID, PARENT_ID, CHILD_ID, "
                                      "REL_LEVEL, IS_PRIMARY) values (%1, %2, %3, 0, 1)")
                           .arg(QString::number(--key_), QLatin1String(parent), QString::number(child)));
    }
    // Counts down from here, so the first relation gets 999999. The keys stay clear of 900000 to
    // 900002, which the test of the triggers writes itself.
    int key_ = 1000000;
};

// Each statement, then the relation rows (parent, child, level, primary)
// and the top-level marks of the groups.
TEST_F(OuterDictionary, TheTriggersKeepOneRowPerAncestor)
{
    // Relations come as 'R' and top-level marks as 'T', padded with nulls to the same width. The
    // order is by child, then level, then parent, so the ancestors of a child stand from the
    // nearest to the farthest.
    const char *const closure =
        "select 'R', PARENT_ID, CHILD_ID, REL_LEVEL, IS_PRIMARY from DS_OUTER_RELATIONS union all select 'T', "
        "DS_OUTER_DICTPARAMS_ID, null, null, IS_TOPLEVEL from DS_OUTER_DICTPARAMS where DS_OUTER_DICTPARAMS_ID < 4 "
        "order by 1, 3, 4, 2";
    relate("null", 1);
    relate("1", 2);
    relate("2", 3);
    // Three rows were inserted and four are expected: putting 3 under 2 also gives 3 the ancestor
    // 1 at level 1. The null parent of group 1 is not passed down, but it sets the top-level mark
    // of 1.
    const std::string tree = "R|NULL|1|0|True;R|1|2|0|True;R|2|3|0|True;R|1|3|1|True;T|1|NULL|NULL|True;"
                             "T|2|NULL|NULL|False;T|3|NULL|NULL|False";
    EXPECT_EQ(value(closure), tree);
    // These cases build on one another in a single database, so their order matters: the row
    // 900000 is inserted, changed and deleted by three cases in turn, and each deletion has to
    // bring back the starting tree exactly.
    const struct
    {
        // Putting 4 under 3 gives rows for 3, 2 and 1 at the levels 0, 1 and 2, and a change of
        // the primary mark has to reach all three. The insert of two rows at once checks that each
        // child gets the ancestors and the mark of its own row, 4 as primary and 5 not.
        const char *name, *statement, *expected;
    } cases[] = {
        {"an element under 3", "insert DS_OUTER_RELATIONS(DS_OUTER_RELATIONS_ID, PARENT_ID, CHILD_ID, REL_LEVEL, "
                               "IS_PRIMARY) values (900000, 3, 4, 0, 1)",
         "R|NULL|1|0|True;R|1|2|0|True;R|2|3|0|True;R|1|3|1|True;R|3|4|0|True;R|2|4|1|True;R|1|4|2|True;"
         "T|1|NULL|NULL|True;T|2|NULL|NULL|False;T|3|NULL|NULL|False"},
        {"its primary mark changed", "update DS_OUTER_RELATIONS set IS_PRIMARY = 0 where DS_OUTER_RELATIONS_ID = 900000",
         "R|NULL|1|0|True;R|1|2|0|True;R|2|3|0|True;R|1|3|1|True;R|3|4|0|False;R|2|4|1|False;R|1|4|2|False;"
         "T|1|NULL|NULL|True;T|2|NULL|NULL|False;T|3|NULL|NULL|False"},
        {"its relation deleted", "delete from DS_OUTER_RELATIONS where DS_OUTER_RELATIONS_ID = 900000", tree.c_str()},
        {"two elements with different parents at once",
         "insert DS_OUTER_RELATIONS(DS_OUTER_RELATIONS_ID, PARENT_ID, CHILD_ID, REL_LEVEL, IS_PRIMARY) select 900001, "
         "3, 4, 0, 1 union all select 900002, 2, 5, 0, 0",
         "R|NULL|1|0|True;R|1|2|0|True;R|2|3|0|True;R|1|3|1|True;R|3|4|0|True;R|2|4|1|True;R|1|4|2|True;"
         "R|2|5|0|False;R|1|5|1|False;T|1|NULL|NULL|True;T|2|NULL|NULL|False;T|3|NULL|NULL|False"},
        {"both deleted at once", "delete from DS_OUTER_RELATIONS where DS_OUTER_RELATIONS_ID in (900001, 900002)",
         tree.c_str()},
        {"the top relation deleted", "delete from DS_OUTER_RELATIONS where PARENT_ID is null",
         "R|1|2|0|True;R|2|3|0|True;R|1|3|1|True;T|1|NULL|NULL|False;T|2|NULL|NULL|False;T|3|NULL|NULL|False"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        exec(c.statement);
        EXPECT_EQ(value(closure), c.expected);
    }
}

// ParamInPrmGroup answers for every depth; the view shows the current
// dictionary's elements with each group above them.
TEST_F(OuterDictionary, TheFunctionAndTheViewReadTheAncestorRows)
{
    relate("null", 1);
    relate("1", 2);
    relate("2", 3);
    relate("3", 4);
    // A pair in the dictionary that is not current: the function has to find it, while the view
    // must leave it out.
    relate("null", 8);
    relate("8", 9);
    // The element comes first and the group second. Asked the wrong way round, for 3 within 4, it
    // answers False, as it does for element 5, which has no relation. Element 9 is found in group
    // 8 although its dictionary isn't the current one.
    EXPECT_EQ(value("select dbo.ParamInPrmGroup(4, 3), dbo.ParamInPrmGroup(4, 2), dbo.ParamInPrmGroup(4, 1), "
                    "dbo.ParamInPrmGroup(3, 4), dbo.ParamInPrmGroup(5, 1), dbo.ParamInPrmGroup(9, 8)"),
              "True|True|True|False|False|True");
    // Element 4 appears once for each of its three ancestors, with parameter 50 reached through
    // outer parameter 1. The relations between the groups themselves give no rows.
    EXPECT_EQ(value("select GRPPRM_ID, GRPLABEL, IS_TOPLEVEL, DICTPRM_ID, LABEL, REL_LEVEL, DS_OUTER_DICT_ID, "
                    "DS_PARAMS_ID, PRMLABEL, DS_OUTER_PARAMS_ID, DS_OUTER_DICTPARAMS_ID, GRPNUM from VIEW_GRPPRM "
                    "order by REL_LEVEL"),
              "3|E3|False|4|E4|0|1|50|Hb|1|4|G3;2|E2|False|4|E4|1|1|50|Hb|1|4|G2;1|E1|True|4|E4|2|1|50|Hb|1|4|G1");
    // The first 14 columns are compared by name and position, so a change in their order fails as
    // well as a missing one.
    EXPECT_EQ(value("select name from syscolumns where id = object_id('VIEW_GRPPRM') and colid <= 14 order by colid"),
              "GRPPRM_ID;GRPLABEL;SHOWINRESUME;IS_TOPLEVEL;IS_PRIMARY;DICTPRM_ID;LABEL;REL_LEVEL;DS_OUTER_DICT_ID;"
              "DS_PARAMS_ID;PRMLABEL;DS_OUTER_PARAMS_ID;DS_OUTER_DICTPARAMS_ID;GRPNUM");
}

// The groups and parameters become the elements of "Custom": a group
// without label and a parameter without label or whose code is there are
// left out; a parameter's own outer parameter stays.  A "Custom" already
// there takes the elements.
TEST_F(Steps71081, TheCustomDictionaryIsFilledFromTheParameterGroups)
{
    const char *const dicts = "select DICT_CODE, LABEL, SHORT_LABEL, CURRENTDICT, (select count(*) from "
                              "DS_OUTER_DICTPARAMS E where E.DS_OUTER_DICT_ID = D.DS_OUTER_DICT_ID) from DS_OUTER_DICT D";
    // Ordered by key, the elements show the order in which the step made them: each group, then
    // its parameters by GRP_ORD, which puts Ca before Hb although its parameter was inserted
    // later.
    const char *const elements =
        "select E.LABEL, E.NUM, E.SHOWINRESUME, E.IS_TOPLEVEL, O.CODE from DS_OUTER_DICTPARAMS E left join "
        "DS_OUTER_PARAMS O on O.DS_OUTER_PARAMS_ID = E.DS_OUTER_PARAMS_ID order by E.DS_OUTER_DICTPARAMS_ID";
    // The left join keeps the relations of the groups, whose parent is null.
    const char *const relations =
        "select P.LABEL, C.LABEL, R.REL_LEVEL, R.IS_PRIMARY from DS_OUTER_RELATIONS R left join DS_OUTER_DICTPARAMS P "
        "on P.DS_OUTER_DICTPARAMS_ID = R.PARENT_ID join DS_OUTER_DICTPARAMS C on C.DS_OUTER_DICTPARAMS_ID = R.CHILD_ID "
        "order by R.CHILD_ID";
    // The keys from 100 on are those of the parameters inserted below; others in the database are
    // left out.
    const char *const params = "select P.DS_PARAMS_ID, O.CODE, O.LABEL from DS_PARAMS P left join DS_OUTER_PARAMS O on "
                               "O.DS_OUTER_PARAMS_ID = P.DS_OUTER_PARAMS_ID where P.DS_PARAMS_ID >= 100 order by 1";
    const struct
    {
        const char *name;
        bool custom;
        // The new codes are 'P' and the parameter's key. Parameter 103 is left out because P103 is
        // taken, 102 has no label, and 104 belongs to group 11, which has none. Glu gets an
        // element with the new code P105, while parameter 105 itself still points to the outer
        // parameter it had, pH. With P100 taken as well, Hb drops out and four elements remain.
        const char *dicts, *elements, *relations, *params;
    } cases[] = {
        {"without Custom", false, "Custom|Custom|Custom|True|5",
         "Blood|10|True|True|NULL;Ca|1|False|False|P101;Hb|2|False|False|P100;Urine|12|True|True|NULL;Glu|2|False|False|P105",
         "NULL|Blood|0|True;Blood|Ca|0|True;Blood|Hb|0|True;NULL|Urine|0|True;Urine|Glu|0|True",
         "100|P100|Hb;101|P101|Ca;102|NULL|NULL;103|NULL|NULL;104|NULL|NULL;105|P103|pH"},
        {"with Custom and Hb's code", true, "Custom|Mine|Mine|False|4",
         "Blood|10|True|True|NULL;Ca|1|False|False|P101;Urine|12|True|True|NULL;Glu|2|False|False|P105",
         "NULL|Blood|0|True;Blood|Ca|0|True;NULL|Urine|0|True;Urine|Glu|0|True",
         "100|NULL|NULL;101|P101|Ca;102|NULL|NULL;103|NULL|NULL;104|NULL|NULL;105|P103|pH"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(71111);
        fixtures({"insert DS_PRMGRP(DS_PRMGRP_ID, LABEL) values (10, 'Blood')",
                  "insert DS_PRMGRP(DS_PRMGRP_ID, LABEL) values (11, '')",
                  "insert DS_PRMGRP(DS_PRMGRP_ID, LABEL) values (12, 'Urine')",
                  "insert DS_OUTER_PARAMS(DS_OUTER_PARAMS_ID, LABEL, CODE) values (500, 'pH', 'P103')",
                  "insert DS_PARAMS(DS_PARAMS_ID, DS_PRMGRP_ID, GRP_ORD, LABEL) values (100, 10, 2, 'Hb')",
                  "insert DS_PARAMS(DS_PARAMS_ID, DS_PRMGRP_ID, GRP_ORD, LABEL) values (101, 10, 1, 'Ca')",
                  "insert DS_PARAMS(DS_PARAMS_ID, DS_PRMGRP_ID, GRP_ORD, LABEL) values (102, 10, 3, '')",
                  "insert DS_PARAMS(DS_PARAMS_ID, DS_PRMGRP_ID, GRP_ORD, LABEL) values (103, 12, 1, 'pH')",
                  "insert DS_PARAMS(DS_PARAMS_ID, DS_PRMGRP_ID, GRP_ORD, LABEL) values (104, 11, 1, 'X')",
                  "insert DS_PARAMS(DS_PARAMS_ID, DS_PRMGRP_ID, GRP_ORD, LABEL, DS_OUTER_PARAMS_ID) values (105, 12, 2, "
                  "'Glu', 500)"});
        // The dictionary is recognised by its code: its labels 'Mine' and its mark of not being
        // current must survive the step.
        if (c.custom)
            fixtures({"insert DS_OUTER_DICT(DS_OUTER_DICT_ID, LABEL, SHORT_LABEL, DICT_CODE, CURRENTDICT) values (1, "
                      "'Mine', 'Mine', 'Custom', 0)",
                      "insert DS_OUTER_PARAMS(DS_OUTER_PARAMS_ID, LABEL, CODE) values (501, 'Hb', 'P100')"});
        runTo(71111);
        EXPECT_EQ(value(dicts), c.dicts);
        EXPECT_EQ(value(elements), c.elements);
        EXPECT_EQ(value(relations), c.relations);
        EXPECT_EQ(value(params), c.params);
    }
}

} // namespace test_steps_71081_cpp
