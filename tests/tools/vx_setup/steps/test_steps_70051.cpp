// The DATABASE steps 70051 to 70100: the guards, the default department of
// French and Spanish installations, the renumbered examinations, the key
// tables of the replication named by their database, the stock arithmetic
// functions and the average cost price, the scheduling links, the
// analytes, the bed readiness triggers, the patient tables of the record,
// the specialisations, the Oracle branches, and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_70051_cpp {

// Fixture for the tests below, which share one pattern: OpenBefore puts the database just ahead of
// a step, rows are seeded through access, param and insert, the chain runs to the step, and rows()
// gives the outcome as one text with "|" between columns and ";" between rows. The seeding has to
// follow OpenBefore and, where a step converts existing data, precede the run. The helpers paste
// their arguments straight into SQL text.
class Steps70051 : public stepdb::StepRows
{
protected:
    QVariant value(const QString &sql) { return test_support::Value(access, sql); }
    // object_id yields null for a name the database does not know, so a non-null value means the
    // object exists. The name stands between quotes in the query, so a name holding a quote does
    // not fit here.
    bool exists(const QString &object) { return !value(QStringLiteral("select object_id('%1')").arg(object)).isNull(); }
    QString file(const QString &name) const { return QDir(DatabaseFolder()).filePath(name); }
    // Replaces the file if it is already there. The method returns void because ASSERT_TRUE needs
    // that; a failed open leaves only this helper, and the calling test goes on with a recorded
    // failure.
    void writeFile(const QString &name, const QByteArray &text)
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    void param(const QString &name, const QString &v)
    {
        // Deleting before inserting leaves exactly one row for the parameter, whether or not the
        // database already had it.
        access.ExecSQL(QStringLiteral("delete FM_PARAMS where PRM_NAME = '%1'").arg(name));
        access.ExecSQL(QStringLiteral("insert FM_PARAMS(PRM_NAME, PRM_VALUE) values('%1', '%2')").arg(name, v));
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps70051, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(70051);
    db->SetJournalLimit(0);
    // Taken before the run, so that the later check of the journal starts at the entries the run
    // itself adds.
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(70100);
    // An assertion rather than an expectation: after a broken chain the schema comparison would
    // only bury the real error under differences.
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 70051 to 70100: " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    // The tables whose schema is dumped and compared with the stored text. A table left out of
    // this list can change without this test noticing, so a step that touches another table needs
    // its name here and its lines in the stored text.
    const QStringList tables = {
        "CIM10",          "CURE_STANDART",  "DM_MEDS_WRITEOFF_TEMP", "DS_RESTESTS",      "EDITOR_TABLES",
        "EXAMENS",        "FM_DEP",         "FM_DEP_PROF",           "FM_INVOICE",       "FM_PAYMODE",
        "HO_BED",         "HO_BED_TYPE",    "HO_BEDS_SERV",          "HO_COMING_PERIODS", "HO_RESDET_BEDS",
        "HO_RESERV",      "HO_ROOM",        "HO_ROOMCLASS",          "IMPDATA",          "LAB_METHODBIO",
        "LAB_METHODS",    "LAB_MRES",       "LAB_QC_CM",             "LAB_QC_CMMETHODS", "LAB_QC_CMSERIES",
        "LAB_QC_CMTYPE",  "LAB_QC_CSERIES", "LAB_QC_CSVALS",         "LAB_QC_ISERIES",   "LAB_QC_ISVALS",
        "LAB_QC_MSERIES", "LAB_QC_MSVALS",  "LAB_WLDATA",            "LAB_WORKLISTS",    "MEDECINS",
        "MEDWAREHOUSE",   "PATDIREC",       "PL_DAY",                "PL_EXAM",          "PL_EXCL",
        "PL_EX_GR",       "PL_MODALITY",    "PL_PARAM",              "PL_SUBJ",          "PL_SUBJ_EXAM",
        "PL_SUBJ_PARAM",  "PR_PRESCRIPTIONS", "SPECIALISATION"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_70051_schema.txt"));
    // Checks the rows a schema dump does not cover: 30 modalities, whose codes sort from AS to VF.
    EXPECT_EQ(rows(QStringLiteral("select count(*), min(CODE), max(CODE) from PL_MODALITY")),
              QStringLiteral("30|AS|VF"));
    for (const char *f : {"dmCalc_GetPrecision", "dmCalc_GetCourse", "dmCalc_ConvertByCourses", "dmCalc_ConvertByDates",
                          "dmCalc_ConvertByDocument", "dmCalc_GetLotSaleSum", "dmCalc_IncomeNDSSum",
                          "dmCalc_SumWithNDS", "dmCalc_SumWoutNDS", "GetFilledPatientTables"})
        EXPECT_TRUE(exists(QLatin1String(f))) << f;
    // A second run to the same version must find nothing to do, which the log line confirms.
    const stepdb::TChainRun again = RunTo(70100);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// ------------------------------------------------------------ guards

// Each guard with its number recorded and without: what its step leaves.
TEST_F(Steps70051, TheGuardsPassTheirStepsOver)
{
    // alias is the number whose presence makes the step pass over, step is the one being run. The
    // result is listed first for a database without the number, then for one with it. For 70053
    // the seeded EXAM_ORDER of 40 becomes 1 when the step works and stays 40 when 67064 is
    // recorded.
    const struct
    {
        const char *name;
        int alias, step;
        const char *sql, *without, *with;
    } cases[] = {
        {"67064: the examinations renumbered", 67064, 70053,
         "select EXAM_ORDER from PL_EXAM where PL_EXAM_ID = 7", "1", "40"},
        {"67079: the beds ready", 67079, 70083, "select isnull(READY, '-') from HO_BED where HO_BED_ID = 7", "Y", "-"},
        {"67084: the analytes", 67084, 70090, "select count(*) from LAB_PARAMS", "27", "0"},
        {"67086: the patient tables' procedure", 67086, 70095,
         "select count(*) from sysobjects where name = 'GetFilledPatientTables'", "1", "0"},
    };
    for (const auto &c : cases) {
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            // Opened anew for each run, so that neither a recorded number nor the changes of the
            // previous run reach the next one.
            OpenBefore(c.step);
            // With PL_EXAM emptied, examination 7 is the only one and must be renumbered to 1.
            // With LAB_PARAMS emptied, a count of 0 can only mean that the step was passed over.
            access.ExecSQL(QStringLiteral("delete PL_EXAM delete LAB_PARAMS"));
            insert(QStringLiteral("PL_EXAM"), QStringLiteral("PL_EXAM_ID,EXAM_ORDER"), QStringLiteral("7,40"));
            // The bed is inserted without READY, so "-" in the result shows a null the step did
            // not fill, and "Y" shows that it did.
            insert(QStringLiteral("HO_BED"), QStringLiteral("HO_BED_ID"), QStringLiteral("7"));
            if (recorded)
                record(c.alias);
            runTo(c.step);
            EXPECT_EQ(rows(QLatin1String(c.sql)).toStdString(), recorded ? c.with : c.without);
        }
    }
}

// ------------------------------------------------------------ departments

// The default organisation of a French or Spanish installation: none or 0
// changes nothing; without a department it gets "Service", and every
// doctor not yet linked to the department gets a link (one linked before
// keeps its single link).  Other languages change nothing.
TEST_F(Steps70051, TheDefaultOrganisationGetsItsDepartmentAndDoctors)
{
    // org is the value of DEF_ORG, with nullptr for no such parameter. department asks for
    // departments to be seeded beforehand. The last two texts are the expected department and the
    // links per doctor; an empty links text also skips the closing check over all doctors.
    const struct
    {
        const char *name, *lang, *org;
        bool department;
        const char *departments, *links;
    } cases[] = {
        {"no DEF_ORG", "FRA", nullptr, false, "", ""},
        {"DEF_ORG 0", "FRA", "0", false, "", ""},
        {"an organisation without department", "FRA", "5", false, "Service|Service|0|5", "7|1;8|1"},
        {"an organisation with its department", "ESP", "5", true, "D40|Dep|NULL|5", "7|1;8|1"},
        {"Russian", "RUS", "5", false, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(70051);
        // The links are deleted before the departments and doctors they point to. With FM_DEP
        // empty, the lowest FM_DEP_ID read later belongs either to a department seeded here or to
        // one made by the step.
        access.ExecSQL(QStringLiteral("delete MEDDEP delete FM_DEP delete MEDECINS where MEDECINS_ID in (7, 8)"));
        access.ExecSQL(QStringLiteral("delete FM_PARAMS where PRM_NAME = 'DEF_ORG'"));
        if (c.org)
            param(QStringLiteral("DEF_ORG"), QLatin1String(c.org));
        insert(QStringLiteral("FM_ORG"), QStringLiteral("FM_ORG_ID,CODE"), QStringLiteral("5,'O5'"));
        for (int d : {7, 8})
            insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID,NOM"), QStringLiteral("%1,'N%1'").arg(d));
        // Two departments of the same organisation, so the case also fixes which one is used: the
        // lower key, 40. Doctor 7 is linked to it already, and the expected "7|1" shows that no
        // second link is added, while doctor 8 gains his first.
        if (c.department) {
            insert(QStringLiteral("FM_DEP"), QStringLiteral("FM_DEP_ID,CODE,LABEL,MAIN_ORG_ID"),
                   QStringLiteral("40,'D40','Dep',5"));
            insert(QStringLiteral("FM_DEP"), QStringLiteral("FM_DEP_ID,CODE,LABEL,MAIN_ORG_ID"),
                   QStringLiteral("41,'D41','Dep',5"));
            insert(QStringLiteral("MEDDEP"), QStringLiteral("MEDDEP_ID,MEDECINS_ID,FM_DEP_ID"), QStringLiteral("1,7,40"));
        }
        runInLanguage(70051, QLatin1String(c.lang));
        // On an empty FM_DEP the minimum is null, the comparison matches nothing and the text is
        // empty, as the cases that change nothing expect. EXTERNAL tells a created department,
        // which has 0, from the seeded one, where it stays null.
        EXPECT_EQ(rows(QStringLiteral("select CODE, LABEL, cast(EXTERNAL as int), MAIN_ORG_ID from FM_DEP where "
                                      "FM_DEP_ID = (select min(FM_DEP_ID) from FM_DEP)")),
                  QLatin1String(c.departments));
        EXPECT_EQ(rows(QStringLiteral("select MEDECINS_ID, count(*) from MEDDEP where MEDECINS_ID in (7, 8) and "
                                      "FM_DEP_ID = (select min(FM_DEP_ID) from FM_DEP) group by MEDECINS_ID order by "
                                      "1")),
                  QLatin1String(c.links));
        // Looks at the whole of MEDECINS and not just at doctors 7 and 8: the doctors the database
        // already held must have received links too.
        if (c.links[0]) {
            EXPECT_EQ(rows(QStringLiteral("select count(*) from MEDECINS where MEDECINS_ID not in (select MEDECINS_ID "
                                          "from MEDDEP)")),
                      QStringLiteral("0"));
        }
    }
}

// ------------------------------------------------------------ ordering

// The examinations numbered in the order of their numbers, equal numbers
// in the order of their keys.
TEST_F(Steps70051, TheExaminationsAreNumberedInTheirOrder)
{
    // Rows are key and old number. In the first case 1 and 3 share the number 10, so key 1 gets 1,
    // key 3 gets 2, and key 2 with 30 gets 3; key 3 is inserted first, so insertion order cannot
    // pass for key order. The second case reverses the keys completely.
    const struct
    {
        const char *before, *after;
    } cases[] = {{"3,10;1,10;2,30", "1|1;2|3;3|2"}, {"1,30;2,20;3,10", "1|3;2|2;3|1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        OpenBefore(70053);
        access.ExecSQL(QStringLiteral("delete PL_EXAM"));
        for (const QString &row : QString::fromLatin1(c.before).split(u';'))
            insert(QStringLiteral("PL_EXAM"), QStringLiteral("PL_EXAM_ID,EXAM_ORDER"), row);
        runTo(70053);
        EXPECT_EQ(rows(QStringLiteral("select PL_EXAM_ID, EXAM_ORDER from PL_EXAM order by 1")), QLatin1String(c.after));
    }
}

// ------------------------------------------------------------ replication

// The key table of each remote database takes its name where it exists; a
// name holding "]" or a quote renames it all the same and changes nothing
// else.
TEST_F(Steps70051, TheKeyTablesTakeTheirDatabaseNames)
{
    OpenBefore(70063);
    access.ExecSQL(QStringLiteral("delete RM_DATABASES"));
    // Tables of these names left in the database would upset both the creation below and the final
    // list. The existence test is needed because dropping a missing table is an error.
    for (const char *t : {"RM_KEYS_1", "RM_KEYS_2", "RM_KEYS_3", "RM_KEYS_4"})
        if (exists(QLatin1String(t)))
            access.ExecSQL(QStringLiteral("drop table %1").arg(QLatin1String(t)));
    // The flag says whether RM_KEYS_<id> is created. TWO has no table and must not gain one. "A]B"
    // would end a bracketed identifier early and "Q'D" a string literal, unless the step doubles
    // those characters.
    const struct
    {
        int id;
        const char *name;
        bool table;
    } databases[] = {{1, "ONE", true}, {2, "TWO", false}, {3, "A]B", true}, {4, "Q'D", true}};
    for (const auto &d : databases) {
        insert(QStringLiteral("RM_DATABASES"), QStringLiteral("RM_DATABASES_ID,DBNAME"),
               QStringLiteral("%1,%2").arg(d.id).arg(SqlStr(QLatin1String(d.name))));
        if (d.table)
            access.ExecSQL(QStringLiteral("create table RM_KEYS_%1 (TABLE_NAME varchar(30) not null, EXT_REC_ID int not "
                                          "null, REC_ID int not null, DATE_MODIFY datetime null, NEED_SYNC bit null, "
                                          "EXT_KRN_GUID varchar(36) null, KRN_GUID varchar(36) null)")
                               .arg(d.id));
    }
    // One row that has to survive: finding REC_ID 2 in RM_KEYS_ONE proves the table was renamed
    // with its contents and not created afresh.
    access.ExecSQL(QStringLiteral("insert RM_KEYS_1(TABLE_NAME, EXT_REC_ID, REC_ID) values('PATIENTS', 1, 2)"));
    runTo(70063);
    // The underscore is a wildcard in LIKE, so it is bracketed to match itself. The list is
    // complete, so it also shows that no numbered table remained and that none appeared for TWO.
    EXPECT_EQ(rows(QStringLiteral("select name from sysobjects where name like 'RM[_]KEYS[_]%' and xtype = 'U' order "
                                  "by 1")),
              QStringLiteral("RM_KEYS_A]B;RM_KEYS_ONE;RM_KEYS_Q'D"));
    EXPECT_EQ(rows(QStringLiteral("select REC_ID from RM_KEYS_ONE")), QStringLiteral("2"));
}

// ------------------------------------------------------------ stock arithmetic

// The stock arithmetic functions over precisions, default and foreign
// currencies, courses 0, null and tiny, missing course rows, a null
// markup and both currency kinds.
TEST_F(Steps70051, TheStockArithmeticFunctions)
{
    OpenBefore(70073);
    // The step runs before the seeding because it is the functions that are tested, not a
    // conversion of existing rows.
    runTo(70073);
    // Each text is split at "=" into name and value. The two precisions differ, 2 and 3, so that a
    // result rounded with the wrong one is noticed.
    for (const char *p : {"PRINT_PRICE_PREC=2", "DB_PRICE_PREC=3", "DEF_DEVISE=1", "CASH_COURS_TYPE=1"})
        param(QString::fromLatin1(p).section(u'=', 0, 0), QString::fromLatin1(p).section(u'=', 1));
    // With DM_PRICE_PREC gone, dmCalc_GetPrecision(2) is expected to give 0. The other tables are
    // emptied so that the fixed keys below are free and no foreign course takes part.
    access.ExecSQL(QStringLiteral("delete FM_PARAMS where PRM_NAME = 'DM_PRICE_PREC' delete FM_DEVISE_COURS delete "
                                  "DM_TRANSFERS delete DM_WAREHOUSE delete DM_LOTS delete DM_DOC"));
    // A markup left null by an older client.
    access.ExecSQL(QStringLiteral("alter table DM_LOTS alter column MARKUP numeric(10, 2) null"));
    // Currency 2 has the course 2.5 from January and 3 from February under course type 1. The
    // course of 9 is of type 2 and must not be picked while type 1 is asked for. Currency 3 has no
    // row at all.
    for (const char *r : {"1,1,2,2.5,'2026-01-01'", "2,1,2,3,'2026-02-01'", "3,2,2,9,'2026-01-01'"})
        insert(QStringLiteral("FM_DEVISE_COURS"),
               QStringLiteral("FM_DEVISE_COURS_ID,FM_COURS_TYPE_ID,FM_DEVISE_ID,COURS,COURS_DATE"), QLatin1String(r));
    // Document: currency, course.
    for (const char *r : {"1,2,4", "2,1,7", "3,2,0", "4,2,null"})
        insert(QStringLiteral("DM_DOC"), QStringLiteral("DM_DOC_ID,FM_DEVISE_ID,COURSE"), QLatin1String(r));
    // Batch: price, markup, course, document course.
    for (const char *r : {"1,10,50,2,2", "2,10,null,0,2", "3,10,0,0.000001,2"})
        insert(QStringLiteral("DM_LOTS"), QStringLiteral("DM_LOTS_ID,DEV_PRICE,MARKUP,COURSE,DOC_COURSE"),
               QLatin1String(r));
    // Transfer: document, batch, VAT, with VAT, without VAT.
    for (const char *r : {"1,1,1,8,20,12", "2,3,1,8,20,12", "3,2,1,8,20,12", "4,4,1,8,20,12"})
        insert(QStringLiteral("DM_TRANSFERS"),
               QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_LOTS_ID,NDS_IN_MONEY,SUM_NDS,SUM_WOUT_NDS"),
               QLatin1String(r));
    // Courses: the latest one on or before the date counts, so 15 January gives 2.5. Conversion:
    // 100 * 2 / 4 = 50, and a target course of 0, null or 0.000001 counts as 1, giving 200.
    // Document 2 is in the default currency, so its course of 7 is ignored and 100 / 3 gives
    // 33.33. Batch 1: 10 plus 50 percent is 15, divided by its course 2 is 7.5. Transfer 1: VAT of
    // 8 * 2 / 4 = 4; with a document course of 0 or null it is 16.
    const struct
    {
        const char *call, *expected;
    } cases[] = {
        {"dmCalc_GetPrecision(0)", "2"},
        {"dmCalc_GetPrecision(1)", "3"},
        {"dmCalc_GetPrecision(2)", "0"},
        {"dmCalc_GetCourse(2, '2026-01-15', 1)", "2.500000"},
        {"dmCalc_GetCourse(2, '2026-03-01', 1)", "3.000000"},
        {"dmCalc_GetCourse(2, '2025-12-31', 1)", "NULL"},
        {"dmCalc_GetCourse(3, '2026-03-01', 1)", "NULL"},
        {"dmCalc_ConvertByCourses(100, 2, 3, 2, 4, 0)", "50.0000000000"},
        {"dmCalc_ConvertByCourses(100, 2, 3, 2, 0, 0)", "200.0000000000"},
        {"dmCalc_ConvertByCourses(100, 2, 3, 2, null, 0)", "200.0000000000"},
        {"dmCalc_ConvertByCourses(100, 2, 3, 2, 0.000001, 0)", "200.0000000000"},
        {"dmCalc_ConvertByCourses(100, 2, 3, 1, 3, 1)", "33.3330000000"},
        {"dmCalc_ConvertByDates(100, 2, 1, '2026-01-15', 1)", "250.0000000000"},
        {"dmCalc_ConvertByDates(100, 1, 2, '2026-02-10', 1)", "33.3330000000"},
        {"dmCalc_ConvertByDates(100, 1, 3, '2026-02-10', 1)", "100.0000000000"},
        {"dmCalc_ConvertByDates(100, 3, 1, '2026-02-10', 1)", "NULL"},
        {"dmCalc_ConvertByDocument(100, 1, 1, '2026-02-10', 0)", "400.0000000000"},
        {"dmCalc_ConvertByDocument(100, 2, 2, '2026-02-10', 0)", "33.3300000000"},
        {"dmCalc_GetLotSaleSum(1, 0, 1)", "15.000000"},
        {"dmCalc_GetLotSaleSum(1, 0, 0)", "7.500000"},
        {"dmCalc_GetLotSaleSum(2, 0, 0)", "10.000000"},
        {"dmCalc_GetLotSaleSum(3, 0, 0)", "10.000000"},
        {"dmCalc_IncomeNDSSum(1, 0, 1)", "4.0000000000"},
        {"dmCalc_IncomeNDSSum(1, 0, 0)", "8.0000000000"},
        {"dmCalc_IncomeNDSSum(2, 0, 1)", "16.0000000000"},
        {"dmCalc_IncomeNDSSum(3, 0, 1)", "8.0000000000"},
        {"dmCalc_IncomeNDSSum(4, 0, 1)", "16.0000000000"},
        {"dmCalc_SumWithNDS(1, 0, 1)", "10.0000000000"},
        {"dmCalc_SumWoutNDS(1, 0, 1)", "6.0000000000"},
    };
    // A scalar function must be called with its schema, hence dbo. The cast to text keeps the
    // trailing zeros, so the expected strings also pin down the scale of each return type, and
    // isnull makes a null result visible.
    for (const auto &c : cases)
        EXPECT_EQ(rows(QStringLiteral("select isnull(cast(dbo.%1 as varchar(40)), 'NULL')").arg(QLatin1String(c.call))),
                  QLatin1String(c.expected))
            << c.call;
    // FN is the type of scalar functions. The count catches a helper function left behind or one
    // that is missing.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from sysobjects where name like 'dmCalc[_]%' and xtype = 'FN'")),
              QStringLiteral("9"));
}

// The average cost price over the stock of a cost's batches; a cost
// without stock, or with a stock of no quantity, has its own price.
TEST_F(Steps70051, TheAverageCostPriceFallsBackToTheCostsPrice)
{
    OpenBefore(70068);
    runTo(70068);
    access.ExecSQL(QStringLiteral("delete DM_WAREHOUSE delete DM_TRANSFERS delete DM_LOTS"));
    // The own prices 9, 11 and 13 all differ from what the batches could give, so a result shows
    // at once whether the average or the fallback was used.
    for (const char *r : {"1,9", "2,11", "3,13"})
        insert(QStringLiteral("DM_COSTS"), QStringLiteral("DM_COSTS_ID,PRICE"), QLatin1String(r));
    for (const char *r : {"1,1,2", "2,2,null", "3,3,1"})
        insert(QStringLiteral("DM_MEDS"), QStringLiteral("DM_MEDS_ID,DM_COSTS_ID,COST_PACK"), QLatin1String(r));
    for (const char *r : {"1,1,10", "2,1,22", "3,3,5"})
        insert(QStringLiteral("DM_LOTS"), QStringLiteral("DM_LOTS_ID,DM_MEDS_ID,DEV_PRICE"), QLatin1String(r));
    for (const char *r : {"1,1,3", "2,2,1", "3,3,0"})
        insert(QStringLiteral("DM_WAREHOUSE"), QStringLiteral("DM_WAREHOUSE_ID,DM_LOTS_ID,QUANTITY"), QLatin1String(r));
    // Cost 1 has 3 pieces at 10 and 1 at 22, so (30 + 22) / 4 = 13, and divided by the pack of 2
    // it is 6.50. Cost 2 has no batch. Cost 3 has a batch with quantity 0, where an average would
    // divide by zero.
    const struct
    {
        int cost;
        const char *price;
    } cases[] = {{1, "6.50"}, {2, "11.00"}, {3, "13.00"}};
    for (const auto &c : cases)
        EXPECT_EQ(rows(QStringLiteral("declare @r money exec GetMiddleCostPrice %1, 0, 0, @r output select cast(@r as "
                                      "varchar(20))")
                           .arg(c.cost)),
                  QLatin1String(c.price))
            << c.cost;
}

// ------------------------------------------------------------ scheduling

// The owners of exclusions and schedules become links where the owner
// exists; the id lists of examinations and models become link rows: a
// line that is no number is passed over but counted, a dangling schedule
// is passed over, and a duplicate goes in (no unique index there).
TEST_F(Steps70051, TheSchedulingLinksComeFromOwnersAndIdLists)
{
    OpenBefore(70077);
    access.ExecSQL(QStringLiteral("delete PL_EXCL delete PL_SUBJ_EXAM delete PL_SUBJ_PARAM"));
    insert(QStringLiteral("PL_PATGR"), QStringLiteral("PL_PATGR_ID"), QStringLiteral("1"));
    insert(QStringLiteral("PL_SALLE"), QStringLiteral("PL_SALLE_ID"), QStringLiteral("3"));
    insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID"), QStringLiteral("7"));
    // Schedule, owner, owner type.
    for (const char *r : {"10,7,2", "11,3,3", "12,3,2", "13,99,3"})
        insert(QStringLiteral("PL_SUBJ"), QStringLiteral("PL_SUBJ_ID,OWNER_ID,OWNER_TYPE"), QLatin1String(r));
    // Exclusion, owner, owner type.
    for (const char *r : {"1,1,1", "2,10,0", "3,99,1", "4,1,2", "5,10,null", "6,null,1"})
        insert(QStringLiteral("PL_EXCL"), QStringLiteral("PL_EXCL_ID,OWNER_ID,OWNER_TYPE"), QLatin1String(r));
    // Of the five lines, "abc" is no number and 99 is no schedule, which leaves 10, 10 and 11 in
    // that order, the repeated 10 included.
    insert(QStringLiteral("PL_EXAM"), QStringLiteral("PL_EXAM_ID,MEDSEL_IDS"), QStringLiteral("5,'10\r\nabc\r\n99\r\n10\r\n11'"));
    insert(QStringLiteral("PL_PARAM"), QStringLiteral("PL_PARAM_ID,MEDECIN_IDS"), QStringLiteral("6,'abc\r\n11\r\n\r\n 10 '"));
    // RunTo is used instead of runTo because the log of the run is examined below.
    const stepdb::TChainRun run = RunTo(70077);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    for (const char *text : {"Processing table PL_EXCL...", "Processing table PL_SUBJ...", "Processing table PL_EXAM...",
                             "Processing table PL_PARAM..."})
        EXPECT_TRUE(run.Log.contains(QLatin1String(text))) << text;
    EXPECT_EQ(rows(QStringLiteral("select PL_EXCL_ID, isnull(PL_PATGR_ID, 0), isnull(PL_SUBJ_ID, 0) from PL_EXCL order "
                                  "by 1")),
              QStringLiteral("1|1|0;2|0|10;3|0|0;4|0|0;5|0|10;6|0|0"));
    // The limit on the key keeps the comparison to the schedules seeded above.
    EXPECT_EQ(rows(QStringLiteral("select PL_SUBJ_ID, isnull(MEDECINS_ID, 0), isnull(PL_SALLE_ID, 0) from PL_SUBJ where "
                                  "PL_SUBJ_ID >= 10 order by 1")),
              QStringLiteral("10|7|0;11|0|3;12|0|0;13|0|0"));
    // Sorted by the key of the link, so the text also shows the order in which the links were
    // made.
    EXPECT_EQ(rows(QStringLiteral("select PL_SUBJ_ID, PL_EXAM_ID from PL_SUBJ_EXAM order by PL_SUBJ_EXAM_ID")),
              QStringLiteral("10|5;10|5;11|5"));
    EXPECT_EQ(rows(QStringLiteral("select PL_SUBJ_ID, PL_PARAM_ID, SUBJ_ORDER from PL_SUBJ_PARAM order by "
                                  "PL_SUBJ_PARAM_ID")),
              QStringLiteral("11|6|2;10|6|4"));
}

// ------------------------------------------------------------ analytes

// The 27 analytes on an empty table without a pool row (the next key is
// drawn above them), and on a table holding key 5 (the batch and the step
// fail, nothing is added).
TEST_F(Steps70051, TheAnalytesGoInWithTheirFixedKeysOrNotAtAll)
{
    for (bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "key 5 present" : "an empty table");
        OpenBefore(70090);
        // The pool row goes too, so that the next key has to be worked out from the rows of the
        // table rather than from a stored counter.
        access.ExecSQL(QStringLiteral("delete LAB_PARAMS delete ID_VALUES where KEY_NAME = 'LAB_PARAMS'"));
        if (taken)
            insert(QStringLiteral("LAB_PARAMS"), QStringLiteral("LAB_PARAMS_ID,LABEL"), QStringLiteral("5,'Own'"));
        const stepdb::TChainRun run = RunTo(70090);
        EXPECT_EQ(run.Ok, !taken) << run.Error.toStdString();
        if (taken) {
            // The version stays at the step before, so the chain would try 70090 again on its next
            // run.
            EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 70089);
            EXPECT_EQ(rows(QStringLiteral("select LAB_PARAMS_ID, LABEL from LAB_PARAMS")), QStringLiteral("5|Own"));
            continue;
        }
        // 27 rows between keys 1 and 27 leave no gap, and equal lowest and highest ATYPE show that
        // every row has 1.
        EXPECT_EQ(rows(QStringLiteral("select count(*), min(LAB_PARAMS_ID), max(LAB_PARAMS_ID), min(ATYPE), max(ATYPE) "
                                      "from LAB_PARAMS")),
                  QStringLiteral("27|1|27|1|1"));
        // Two rows stand for the rest. They are compared letter for letter, which also shows that
        // the Cyrillic text is stored unharmed and that the limits went into the right columns.
        EXPECT_EQ(rows(QStringLiteral("select LABEL, SHORT_LABEL, CODE, CV10, CV20, B10, B20 from LAB_PARAMS where "
                                      "LAB_PARAMS_ID in (11, 26) order by LAB_PARAMS_ID")),
                  QStringLiteral("Исследование уровня кальция в крови|Кальций (кровь)|09.05.032|3.4|3.3|3|3;"
                                 "Исследование уровня общего гемоглобина в крови|Общийго гемоглобина "
                                 "(кровь)|09.05.003|5|4|4|4"));
        // The metadata are loaded again after the step and before a key is asked for. A key of 27
        // or less would collide with an analyte just added.
        access.LoadMetadata();
        EXPECT_GT(access.GetID(QStringLiteral("LAB_PARAMS")), 27);
    }
}

// ------------------------------------------------------------ accommodation

// A new reserved place takes its bed's room class and place type (a place
// without bed is left alone); a reservation that becomes current takes
// the readiness from the beds of its places, the others keep theirs.
TEST_F(Steps70051, TheBedReadinessTriggers)
{
    OpenBefore(70084);
    runTo(70085);
    // Both beds are in the one room of class 4 but have the types 6 and 7, so the class has to
    // come from the room and the type from the bed itself.
    insert(QStringLiteral("HO_ROOM"), QStringLiteral("HO_ROOM_ID,HO_ROOMCLASS_ID"), QStringLiteral("1,4"));
    for (const char *r : {"1,1,6", "2,1,7"})
        insert(QStringLiteral("HO_BED"), QStringLiteral("HO_BED_ID,HO_ROOM_ID,HO_BED_TYPE_ID"), QLatin1String(r));
    // Both beds start as ready, so that a later N can come only from the update of a reservation.
    access.ExecSQL(QStringLiteral("update HO_BED set READY = 'Y'"));
    for (const char *r : {"1,'P'", "2,'P'"})
        insert(QStringLiteral("HO_RESERV"), QStringLiteral("HO_RESERV_ID,RES_STATE"), QLatin1String(r));
    for (const char *r : {"1,1", "2,2"})
        insert(QStringLiteral("HO_RESDET"), QStringLiteral("HO_RESDET_ID,HO_RESERV_ID"), QLatin1String(r));
    // The places go in through insertLive, since it is the trigger on this insert that fills class
    // and type. Neither is given here, so the values read below are the trigger's work.
    insertLive(QStringLiteral("HO_RESDET_BEDS"), QStringLiteral("HO_RESDET_BEDS_ID,HO_RESDET_ID,HO_BED_ID"),
               QStringLiteral("1,1,1"));
    insertLive(QStringLiteral("HO_RESDET_BEDS"), QStringLiteral("HO_RESDET_BEDS_ID,HO_RESDET_ID,HO_BED_ID"),
               QStringLiteral("2,2,2"));
    insertLive(QStringLiteral("HO_RESDET_BEDS"), QStringLiteral("HO_RESDET_BEDS_ID,HO_RESDET_ID,HO_BED_ID"),
               QStringLiteral("3,2,null"));
    EXPECT_EQ(rows(QStringLiteral("select HO_RESDET_BEDS_ID, isnull(HO_ROOMCLASS_ID, 0), isnull(HO_BED_TYPE_ID, 0) "
                                  "from HO_RESDET_BEDS order by 1")),
              QStringLiteral("1|4|6;2|4|7;3|0|0"));
    // The path runs from reservation 1 over HO_RESDET 1 and its place to bed 1, which turns to N.
    // Bed 2 hangs on reservation 2 and must stay at Y.
    access.ExecSQL(QStringLiteral("update HO_RESERV set RES_STATE = 'D' where HO_RESERV_ID = 1"));
    EXPECT_EQ(rows(QStringLiteral("select HO_BED_ID, READY from HO_BED order by 1")), QStringLiteral("1|N;2|Y"));
    // An update that leaves RES_STATE at P must not touch readiness, even though it changes a row
    // of the same table.
    access.ExecSQL(QStringLiteral("update HO_RESERV set REASON_DOC = 'x' where HO_RESERV_ID = 2"));
    EXPECT_EQ(rows(QStringLiteral("select HO_BED_ID, READY from HO_BED order by 1")), QStringLiteral("1|N;2|Y"));
}

// ------------------------------------------------------------ the record

// The patient tables from EDITOR.INI: names trimmed and upper-cased, the
// patient and record tables aside, missing tables and tables without
// PATIENTS_ID passed over; then the procedure names the tables holding a
// patient's rows (an empty text for none).
TEST_F(Steps70051, ThePatientTablesAndTheirProcedure)
{
    OpenBefore(70095);
    // DATA_A and "DATA]C" have PATIENTS_ID and qualify; DATA_B lacks it. The bracket in the third
    // name tests the quoting both in the step and in the procedure.
    table(QStringLiteral("DATA_A"), {QStringLiteral("PATIENTS_ID")});
    table(QStringLiteral("DATA_B"), {QStringLiteral("MOTCONSU_ID")});
    table(QStringLiteral("DATA]C"), {QStringLiteral("PATIENTS_ID")});
    metadataChanged();
    // A row from earlier that the step has to remove, as the expected list holds only the two
    // tables from the file.
    access.ExecSQL(QStringLiteral("insert EDITOR_TABLES(EDITOR_TABLES_ID, TABLE_NAME) values(900, 'OLD')"));
    // The first entry is in lower case with blanks on both sides. The key under [Forms] must not
    // be taken for a table, so reading has to stop at the end of [DataBases].
    writeFile(QStringLiteral("EDITOR.INI"), "[DataBases]\r\n data_a =,1\r\nDATA_B=,2\r\nMISSING=,3\r\nPatients=,4\r\n"
                                            "MOTCONSU=,5\r\nDATA]C=,6\r\n[Forms]\r\nX=1\r\n");
    runInLanguage(70095, QStringLiteral("RUS"), DatabaseFolder());
    EXPECT_EQ(rows(QStringLiteral("select TABLE_NAME from EDITOR_TABLES order by EDITOR_TABLES_ID")),
              QStringLiteral("DATA_A;DATA]C"));
    access.ExecSQL(QStringLiteral("insert DATA_A(DATA_A_ID, PATIENTS_ID) values(1, 1)"));
    // Within brackets a closing bracket is doubled, so [DATA]]C] names the table DATA]C.
    access.ExecSQL(QStringLiteral("insert [DATA]]C]([DATA]]C_ID], PATIENTS_ID) values(1, 1)"));
    access.ExecSQL(QStringLiteral("insert DATA_A(DATA_A_ID, PATIENTS_ID) values(2, 2)"));
    // Patient 1 has rows in both tables, patient 2 only in DATA_A, patient 3 in none. Every name
    // in the answer is followed by ";", the last one too.
    const struct
    {
        int patient;
        const char *tables;
    } cases[] = {{1, "DATA_A;DATA]C;"}, {2, "DATA_A;"}, {3, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(rows(QStringLiteral("exec GetFilledPatientTables %1").arg(c.patient)),
                  QLatin1String(c.tables))
            << c.patient;
}

// Distinct specialisations of the doctors, trimmed and in lower case.
TEST_F(Steps70051, TheSpecialisationsAreTheDoctorsDistinctOnes)
{
    OpenBefore(70100);
    // Both sides are cleared, so that only the doctors inserted below can supply specialisations.
    access.ExecSQL(QStringLiteral("update MEDECINS set SPECIALISATION = null delete SPECIALISATION"));
    int key = 100;
    // The entries are finished SQL literals. Three spellings of cardio must fall together into one
    // row; the empty text, the blanks and the null must give none; the name with a quote must come
    // through whole.
    for (const char *s : {"' Cardio '", "'cardio'", "'CARDIO  '", "'Neuro'", "''", "'  '", "null", "'O''Brien'"})
        insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID,NOM,SPECIALISATION"),
               QStringLiteral("%1,'N%1',%2").arg(++key).arg(QLatin1String(s)));
    runTo(70100);
    // CODE and NAME carry the same text, so three rows come from the eight doctors.
    EXPECT_EQ(rows(QStringLiteral("select CODE, NAME from SPECIALISATION order by 1")),
              QStringLiteral("cardio|cardio;neuro|neuro;o'brien|o'brien"));
}

// ------------------------------------------------------------ Oracle

TEST_F(Steps70051, OnAnOracleServerTheServerStepsRefuseOrPassOver)
{
    OpenBefore(70051);
    // The answers come in the order of the calls. The first two steps refuse with a message, and
    // the text for the first names 67066, not the number it was called by. The third returns an
    // empty text, which means it is passed over in silence.
    EXPECT_EQ(messagesOnOracle({"SetVersion70056", "SetVersion70083", "SetVersion70068"}),
              QStringList({"SetVersion67066 for Oracle not supported.",
                           "SetVersion70083 is supported only for Microsoft SQL Server.", ""}));
}

} // namespace test_steps_70051_cpp
