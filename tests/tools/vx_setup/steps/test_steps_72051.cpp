// The DATABASE steps from 72051 on: the stock transfer functions of both
// versions over one table of terms, the delete trigger of account
// transactions, the rows the steps add only where missing, the resources
// module's first row, the system-table marks, the record's lookup file,
// the guards, the silence on other servers and the schema they leave.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/classes.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_72051_cpp {

// Brings a test database up through the DATABASE upgrade steps and compares what it then holds,
// rendered as text, with expected strings or stored reviewed files. Most tests follow one order:
// open the database as it stands before a step, put in rows of their own, run up to that step,
// then query. Rows put in after the run would prove nothing about the step. Tests driven by a case
// table open the database again for each case, so no case sees another's rows. Two tests touch no
// opened database: one compares resource texts, the other collects messages on Oracle.
constexpr int LastStep = 72100;

// Base of all the tests here. It adds query results as std::string, which compare directly with
// the literals in the case tables, and a way to execute a single step a second time.
class Steps72051 : public stepdb::StepRows
{
protected:
    // The expected strings show the text form: columns are joined by "|", rows by ";", a null
    // reads NULL and a bit reads True or False. A query returning several rows needs an "order
    // by", or the joined text could differ from run to run.
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
    // The step run again: the stored version put back before it.
    void runAgain(int step)
    {
        // A run starts from the stored version, so a step already recorded would not execute
        // again. For step 72071 the version goes back to 72070, and the run that follows executes
        // 72071 alone, on the rows its first pass left.
        access.ExecSQL(QStringLiteral("update VERSION set VERSION = %1 where MODULE = 'DATABASE'").arg(step - 1));
        runTo(step);
    }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps72051, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(72051);
    db->SetJournalLimit(0);
    // The journal position is taken before the run, so that the check of executed objects looks
    // only at what the steps sent and not at what opening the database sent.
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    // Stops the test here on failure, since every check below would otherwise describe a schema
    // upgraded halfway. The log is printed with the error to show which step was reached.
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 72051 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    // Neither the clinical base nor a step makes these two tables.
    EXPECT_TRUE(run.Log.contains(QStringLiteral("PATMEDTR not marked as a system table: the database has no table "
                                                "PATMEDTR.")))
        << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("ANTECED not marked as a system table: the database has no table "
                                                "ANTECED.")))
        << run.Log.toStdString();
    // The dump covers only the tables named here. A step that changes a table outside this list
    // leaves the stored text unchanged and so goes unnoticed, which means a new step's tables have
    // to be added along with its lines in the stored file.
    const QStringList tables = {
        "DATA_HL7",          "DATA_MOTCONSU_BILLDET", "DATA_PATDIREC",     "DATA_TRANSFERS",   "DM_DEMANDS",
        "DM_DOC",            "DM_MEDS",               "DM_RESERVE",        "DM_TRANSFERS",     "DM_WAREH_LOC",
        "DM_WAREHOUSES",     "EXAMENS",               "FM_ACCOUNT_TRAN",   "LAB_QC_CMSERIES",  "MED_ICONS",
        "MEDECINS",          "MODELS",                "MOTCONSU",          "MOTCONSU_FLDR_RECORDS",
        "MOTCONSU_FLDRS",    "MOTCONSU_XML",          "PATDIREC",          "PATDIREC_CHANGES", "PATIENTS",
        "PATIENTS_DISCOUNT", "PATIENTS_MERGE",        "PL_EXAM",           "RES_LINKS",        "RES_LIST",
        "RES_MAPPING_RECORDS", "RES_MODULES",         "RES_MODULES_LINKS", "RES_MODULES_TABLES",
        "RES_MODULES_USES",  "SC_TABLES"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, tables).join(u'\n') + u'\n',
                               QStringLiteral("steps_72051_schema.txt"));
    // The steps also move two other modules forward, each with its own row in VERSION. Their final
    // numbers are fixed here, so a change that takes either module further must change this string
    // too.
    EXPECT_EQ(value("select MODULE, VERSION from VERSION where MODULE in ('RESOURCES', 'REPLICATION') order by 1"),
              "REPLICATION|2;RESOURCES|6");
    // A second run to the same step must find the stored version already there and say so, which
    // shows that the first run recorded its last step.
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}


// ------------------------------------------------------------ guards

// Each guarded step, run with none of its numbers recorded and with one:
// what it changes, or that it changes nothing.
TEST_F(Steps72051, TheGuardsPassTheirStepsOver)
{
    // Shared by two cases, because steps 72066 and 72088 both relabel this field and both are
    // guarded by the number 71189.
    const char *const creationDate =
        "select CUSTOM from METAFIELD where TABLE_NAME = 'DM_DOC' and FIELD_NAME = 'CREATION_DATE'";
    // Gives 1 when the table has the column and 0 when it does not, also when the table itself is
    // missing, since object_id is then null and matches no row. The probe can therefore be read
    // safely before the step that adds the column.
    const char *const column = "select count(*) from syscolumns where id = object_id('%1') and name = '%2'";
    const auto columnOf = [&](const char *table, const char *field) {
        return QString::fromLatin1(column).arg(QLatin1String(table), QLatin1String(field));
    };
    // One row per pair of guard number and step. A step with two guard numbers takes two rows:
    // 72083 appears under 70355 and under 71188 with the same probe, which shows that either
    // number alone is enough to pass it over.
    const struct
    {
        const char *name;
        // The alias is the number put on record before the run, and the step is the one that must
        // then change nothing. The database is opened just before the step, not before the alias.
        int alias, step;
        // Statements run before the probe is first read. They are needed where the step alters
        // existing data, because without a row to change the probe would read the same whether the
        // step ran or not.
        std::vector<const char *> prepare;
        QString probe;
        // What the probe reads once the step has really run. The value for a step passed over is
        // not listed, because it is whatever the probe read beforehand.
        const char *run;
    } cases[] = {
        {"70354: the series' precision", 70354, 72051, {},
         "select FSIZE from METAFIELD where TABLE_NAME = 'LAB_QC_CMSERIES' and FIELD_NAME = 'ControlCardSD'", "12"},
        {"71174: the series' precision", 71174, 72051, {},
         "select FSIZE from METAFIELD where TABLE_NAME = 'LAB_QC_CMSERIES' and FIELD_NAME = 'ControlCardMean'", "12"},
        {"71185: the template code", 71185, 72054, {}, columnOf("MODELS", "CODE"), "1"},
        {"71180: the patient merges", 71180, 72056, {}, "select count(*) from sysobjects where name = 'PATIENTS_MERGE'",
         "1"},
        {"71182: the stock functions", 71182, 72058, {},
         "select count(*) from syscomments where id = object_id('dmGetLotTransfers') and text like '%+ "
         "IsNull(@RetailItems, 0)%'",
         "1"},
        {"71215: the prescription changes", 71215, 72060, {}, columnOf("PATDIREC", "MAIN_PATDIREC_ID"), "1"},
        {"71240: the write-off price type", 71240, 72061, {},
         "select count(*) from METAFIELD where TABLE_NAME = 'DM_WAREHOUSES' and FIELD_NAME = 'PRICE_TYPE' and CUSTOM "
         "like '%Тип цены списания%'",
         "1"},
        {"71189: the document dates", 71189, 72066,
         {"update METAFIELD set CUSTOM = 'Label=x' where TABLE_NAME = 'DM_DOC' and FIELD_NAME = 'CREATION_DATE'"},
         creationDate, "Label=Дата создания документа"},
        {"71183: the current record of search tables", 71183, 72068, {}, columnOf("SC_TABLES", "ONLY_CURRENT_REC"),
         "1"},
        {"71216: the services' bar code", 71216, 72071, {},
         "select count(*) from BC_REGISTER_TABLES where TABLE_CODE = 'SERVS'", "1"},
        {"71187: the medical case of movements", 71187, 72073, {},
         "select DEL_ACT from TABLELINK where CHILD = 'DATA_TRANSFERS' and REF_FIELDS = 'MOTCONSU_EV_ID'", "N"},
        {"71184: the classifier's masters", 71184, 72074,
         {"insert CODEBASE(CODEBASE_ID, GLOSS_ID, CODEBASE_MASTER_ID) values (900, 5, 0)"},
         "select CODEBASE_MASTER_ID from CODEBASE where CODEBASE_ID = 900", "NULL"},
        {"71186: the batch moves from the date on", 71186, 72080, {},
         "select count(*) from syscomments where id = object_id('dmGetLotTransfers') and text like '%ACCEPT_DATE >= "
         "@date%'",
         "1"},
        {"70355: the biomaterial counter", 70355, 72083, {}, columnOf("PL_EXAM", "BIO_CNTDEC_ONCANCEL"), "1"},
        {"71188: the biomaterial counter", 71188, 72083, {}, columnOf("PL_EXAM", "BIO_CNTDEC_ONCANCEL"), "1"},
        {"71191: the retail sale date", 71191, 72085, {}, columnOf("DM_TRANSFERS", "ACPT_RETAIL_DATE"), "1"},
        {"71192: the retail sale dates filled", 71192, 72086,
         {"insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID) values (900, 8)",
          "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, IS_ACPT_RETAIL, KRN_MODIFY_DATE) values (900, 900, 1, "
          "'2026-03-01 09:30')"},
         "select convert(varchar(16), ACPT_RETAIL_DATE, 120) from DM_TRANSFERS where DM_TRANSFERS_ID = 900",
         "2026-03-01 09:30"},
        {"71189: the creation date again", 71189, 72088,
         {"update METAFIELD set CUSTOM = 'Label=x' where TABLE_NAME = 'DM_DOC' and FIELD_NAME = 'CREATION_DATE'"},
         creationDate, "Label=Дата создания документа"},
    };
    for (const auto &c : cases) {
        // Both passes start from a newly opened database with the same fixtures, so the recorded
        // number is the only difference between them.
        for (bool recorded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (recorded ? ", recorded" : ", not recorded"));
            OpenBefore(c.step);
            fixtures(c.prepare);
            metadataChanged();
            // Read after the fixtures and before the step, so it includes the prepared values. For
            // 72074 it is "0": with 71184 recorded the master must still be "0" after the run, and
            // without it "NULL".
            const std::string before = value(c.probe);
            if (recorded)
                record(c.alias);
            runTo(c.step);
            EXPECT_EQ(value(c.probe), recorded ? before : std::string(c.run));
            // Proves that the probe can tell a step that ran from one that did not. If the value
            // were already the final one, the recorded pass would succeed even with the guard
            // gone. For an added column this means 0 before and 1 after.
            if (!recorded) {
                EXPECT_NE(before, c.run);
            }
        }
    }
}

// ------------------------------------------------------------ stock functions

// One document per case, accepted at 2026-02-01 10:00, with one line of a
// batch of its own (product and batch keys the case's number); what the
// product's and the batch's functions count of it.  Terms 1 to 6 of the
// functions, then the lines that no term counts.
struct TTerm
{
    const char *name;
    // The functions are always asked about warehouse 1, so a document of warehouse 2 counts only
    // as a transfer whose source is 1.
    int type, warehouse;
    // Kept as SQL text and pasted into the inserts as they stand, so that a case can say null as
    // well as 0 or 1. The difference matters: an acceptance of null must count as not accepted,
    // and a retail item of null must count like item 0.
    const char *source, *accepted, *retail, *item, *lack;
    const char *transfers, *lot; // the sign each function gives 3 (or the shortage)
};
const TTerm Terms[] = {
    {"1: income", 1, 1, "null", "1", "null", "null", "0", "3", "3"},
    {"2: outgo of type 2", 2, 1, "null", "1", "null", "null", "0", "-3", "-3"},
    {"2: outgo of type 11", 11, 1, "null", "1", "null", "null", "0", "-3", "-3"},
    {"2: transfer from here", 4, 1, "2", "1", "null", "null", "0", "-3", "-3"},
    {"3: transfer to the source", 4, 2, "1", "1", "null", "null", "0", "3", "3"},
    {"4: retail without item", 8, 1, "null", "0", "1", "null", "0", "-3", "-3"},
    {"4: retail with item 0", 8, 1, "null", "0", "1", "0", "0", "-3", "-3"},
    {"5: retail with an item", 8, 1, "null", "0", "1", "9", "0", "3", "3"},
    {"6: inventory shortage", 3, 1, "null", "1", "null", "null", "1.5", "-1.5", "1.5"},
    {"6: inventory surplus", 3, 1, "null", "1", "null", "null", "-0.0002", "0.0002", "-0.0002"},
    {"6: a shortage of 0.0001", 3, 1, "null", "1", "null", "null", "0.0001", "0", "0"},
    {"income not accepted", 1, 1, "null", "0", "null", "null", "0", "0", "0"},
    {"income of null acceptance", 1, 1, "null", "null", "null", "null", "0", "0", "0"},
    {"outgo not accepted", 2, 1, "null", "0", "null", "null", "0", "0", "0"},
    {"retail not accepted in retail", 8, 1, "null", "1", "0", "null", "0", "0", "0"},
    {"income of another warehouse", 1, 2, "null", "1", "null", "null", "0", "0", "0"},
    {"another type", 5, 1, "null", "1", "null", "null", "0", "0", "0"},
};

// Keeps the inserted rows, the queried values and the expected text in step by walking the same
// table in the same order. The rows go in once, after the database is opened, and then serve every
// date and both versions of the functions.
class StockTerms : public Steps72051
{
protected:
    // The batch and the document go in before the line that refers to them. Product, batch,
    // document and line all take the case's number, so each function call sees the effect of
    // exactly one line and a wrong sign cannot be cancelled by another case.
    void putTerms()
    {
        int n = 0;
        for (const TTerm &t : Terms) {
            ++n;
            insert(QStringLiteral("DM_LOTS"), QStringLiteral("DM_LOTS_ID,DM_MEDS_ID"), QStringLiteral("%1,%1").arg(n));
            insert(QStringLiteral("DM_DOC"),
                   QStringLiteral("DM_DOC_ID,DM_DOC_TYPE_ID,DM_WAREHOUSES_ID,DM_SOURCE_WH_ID,ACCEPTED,ACCEPT_DATE"),
                   QStringLiteral("%1,%2,%3,%4,%5,'2026-02-01 10:00'")
                       .arg(QString::number(n), QString::number(t.type), QString::number(t.warehouse),
                            QLatin1String(t.source), QLatin1String(t.accepted)));
            insert(QStringLiteral("DM_TRANSFERS"),
                   QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_LOTS_ID,QUANTITY,LACK,IS_ACPT_RETAIL,RETAIL_ITEM_ID"),
                   QStringLiteral("%1,%1,%1,3,%2,%3,%4")
                       .arg(QString::number(n), QLatin1String(t.lack), QLatin1String(t.retail), QLatin1String(t.item)));
        }
    }
    // What a function gives for every case at the date, as "name=value"
    // lines.
    std::string counted(const char *function, const char *date)
    {
        QStringList out;
        int n = 0;
        for (const TTerm &t : Terms) {
            ++n;
            // Rounding to four decimals removes the noise of binary fractions yet keeps 0.0002
            // visible, and the outer float drops trailing zeros, so the text is "3" and not
            // "3.0000". A function that returned null would read NULL and fail the cases that
            // expect 0.
            const QString v = rows(QStringLiteral("select convert(float, convert(decimal(14,4), dbo.%1(%2, 1, '%3')))")
                                       .arg(QLatin1String(function), QString::number(n), QLatin1String(date)));
            out << QStringLiteral("%1=%2").arg(QLatin1String(t.name), v);
        }
        return out.join(u'\n').toStdString();
    }
    // The cases' expected values: the function's column, or 0.
    static std::string expected(bool transfers, bool counts)
    {
        // All documents share one acceptance time, so a date either counts the whole table or none
        // of it. With counts false every case must read 0, including those whose column says 3 or
        // -3.
        QStringList out;
        for (const TTerm &t : Terms)
            out << QStringLiteral("%1=%2").arg(QLatin1String(t.name),
                                               counts ? QLatin1String(transfers ? t.transfers : t.lot)
                                                      : QLatin1String("0"));
        return out.join(u'\n').toStdString();
    }
};

// 72058: the product's moves from the date on, the batch's after it (a
// document accepted exactly at the date not counted); 72080: the batch's
// from the date on.
TEST_F(StockTerms, EachVersionCountsTheTermsFromItsDate)
{
    OpenBefore(72058);
    putTerms();
    // Taken after the terms are inserted, so the check at the end covers the objects sent by both
    // runs below and not the fixture's own statements.
    const qsizetype from = db->Journal().size();
    runTo(72058);
    // Three dates around the acceptance time of 10:00: the day before, the very minute, and one
    // minute later. Only the middle one separates a bound that includes the date from one that
    // excludes it.
    const char *const before = "2026-01-31", *const at = "2026-02-01 10:00", *const after = "2026-02-01 10:01";
    EXPECT_EQ(counted("dmGetTransfers", before), expected(true, true));
    EXPECT_EQ(counted("dmGetTransfers", at), expected(true, true));
    EXPECT_EQ(counted("dmGetTransfers", after), expected(true, false));
    EXPECT_EQ(counted("dmGetLotTransfers", before), expected(false, true));
    // The batch function of 72058 excludes the date itself, so a document accepted at 10:00 is not
    // counted when asked from 10:00, whereas the product function two checks above counts it. This
    // is the one result that 72080 turns round.
    EXPECT_EQ(counted("dmGetLotTransfers", at), expected(false, false));
    // Goes on in the same database with the same rows, so any difference in the batch's figures
    // comes from the replaced function and not from new data.
    runTo(72080);
    EXPECT_EQ(counted("dmGetLotTransfers", before), expected(false, true));
    EXPECT_EQ(counted("dmGetLotTransfers", at), expected(false, true));
    EXPECT_EQ(counted("dmGetLotTransfers", after), expected(false, false));
    // The product function must read as it did before, since 72080 is to change the batch function
    // alone.
    EXPECT_EQ(counted("dmGetTransfers", at), expected(true, true));
    expectEveryObjectRan(from);
}

// Each new text against the one it replaces: the sign of a retail line
// with an item, the replacement itself, the date bound.
TEST_F(Steps72051, TheStockFunctionTextsDifferFromTheirPredecessorsAsReviewed)
{
    // Old text first, new text second. The batch function is replaced twice, so the right side of
    // the second pair is the left side of the third and the chain has no gap; the product function
    // is replaced once.
    const char *const pairs[][2] = {{"db_dmgettransfers_71033", "db_dmgettransfers_72058"},
                                    {"db_dmgetlottransfers_71050", "db_dmgetlottransfers_72058"},
                                    {"db_dmgetlottransfers_72058", "db_dmgetlottransfers_72080"}};
    QStringList diff;
    for (const auto &p : pairs) {
        // A heading naming both resources stands before each group of changed lines, so the stored
        // file shows which replacement a line belongs to.
        diff << QStringLiteral("%1 -> %2").arg(QLatin1String(p[0]), QLatin1String(p[1]))
             << changedLines(ResourceText(QLatin1String(p[0])).split(u'\n'),
                             ResourceText(QLatin1String(p[1])).split(u'\n'));
    }
    stepdb::ExpectReviewedText(diff.join(u'\n') + u'\n', QStringLiteral("steps_72051_stock_functions_diff.txt"));
}

// On Oracle the functions are not replaced and the steps raise nothing of
// their own: they send no text and go on to forget the metadata cache,
// the only thing that asks the (here unconnected) access for its
// database.
TEST_F(Steps72051, TheStockFunctionsAreLeftAloneOnOracle)
{
    const QString unconnected =
        QStringLiteral("TLightQuery error: cannot create query because DBAccess is not connected");
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion72058"), QStringLiteral("SetVersion72080")}),
              QStringList({unconnected, unconnected}));
}

// ------------------------------------------------------------ account transactions

// The advance 1 (X) in the parts 2 (Z, paid) and 3 (Y), pointing to its
// technical return 4 (F); the advance 5 with its one part 6; a payment
// 7 (A, paid) with a part 8 (Z) pointing to it.  Each deletion, one
// client statement, then the transactions and payments left; only an
// advance head takes its parts, so the link refuses the payment's
// deletion.
TEST_F(Steps72051, DeletingATransactionTakesItsPaymentsAndItsAdvance)
{
    const struct
    {
        const char *name, *deleted, *transactions, *payments;
        // Defaults to false, so only the one case that expects a refusal has to say so.
        bool refused = false;
    } cases[] = {
        {"the head of an advance", "1", "5|X;6|Z;7|A;8|Z", "7"},
        {"a part of an advance", "3", "5|X;6|Z;7|A;8|Z", "7"},
        {"the only part of an advance", "6", "1|X;2|Z;3|Y;4|F;7|A;8|Z", "2;7"},
        {"a part of a payment that is no advance", "8", "1|X;2|Z;3|Y;4|F;5|X;6|Z;7|A", "2;7"},
        {"a payment a part points to, refused", "7", "1|X;2|Z;3|Y;4|F;5|X;6|Z;7|A;8|Z", "2;7", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each deletion needs the full set of eight transactions, so the database is opened anew
        // and the step that brings the trigger is run before the rows go in.
        OpenBefore(72078);
        runTo(72078);
        // Key, type and the transaction pointed to. A row always comes after the one it points to:
        // 4 goes before 1 because the advance points to its return, and 1 goes before its parts 2
        // and 3. Deleting part 3 therefore has to climb to 1 and from there reach 2 and 4, leaving
        // 5 to 8.
        const char *const trans[][3] = {{"4", "F", "null"}, {"1", "X", "4"}, {"2", "Z", "1"}, {"3", "Y", "1"},
                                        {"5", "X", "null"}, {"6", "Z", "5"}, {"7", "A", "null"}, {"8", "Z", "7"}};
        for (const auto &t : trans)
            insert(QStringLiteral("FM_ACCOUNT_TRAN"), QStringLiteral("FM_ACCOUNT_TRAN_ID,TRAN_TYPE,FM_MAIN_TRAN_ID"),
                   QStringLiteral("%1,'%2',%3").arg(QLatin1String(t[0]), QLatin1String(t[1]), QLatin1String(t[2])));
        // A payment takes the key of its transaction, so the payment lists can be read as
        // transaction numbers. Payment 7 belongs to no advance and has to survive every case.
        for (const char *paid : {"2", "7"})
            insert(QStringLiteral("FM_PAYMENTS"), QStringLiteral("FM_PAYMENTS_ID,FM_ACCOUNT_TRAN_ID"),
                   QStringLiteral("%1,%1").arg(QLatin1String(paid)));
        QString refusal;
        // The exception is kept as text so that the checks of the remaining rows still run. In the
        // refused case they show that the deletion left nothing half done: all eight transactions
        // and both payments are still there.
        try {
            access.ExecSQL(QStringLiteral("delete from FM_ACCOUNT_TRAN where FM_ACCOUNT_TRAN_ID = %1")
                               .arg(QLatin1String(c.deleted)));
        } catch (const Exception &e) {
            refusal = e.Message();
        }
        EXPECT_EQ(refusal.startsWith(QStringLiteral("Cannot DELETE FM_ACCOUNT_TRAN because FM_ACCOUNT_TRAN exists.")),
                  c.refused)
            << refusal.toStdString();
        EXPECT_EQ(value("select FM_ACCOUNT_TRAN_ID, TRAN_TYPE from FM_ACCOUNT_TRAN order by 1"), c.transactions);
        EXPECT_EQ(value("select FM_ACCOUNT_TRAN_ID from FM_PAYMENTS order by 1"), c.payments);
    }
}

// ------------------------------------------------------------ rows

// The rows the steps add only where missing: a second run adds none, and
// a row there before keeps its values.
TEST_F(Steps72051, TheRowsAreAddedOnlyWhereMissing)
{
    // Selects by code and not by key, so a second row with the same code would appear in the text
    // as an extra entry and fail the comparison.
    const char *const actions = "select ACTION_CODE, ACTION_NAME, TRACE_ENABLED from KRN_SYS_ACTION where "
                                "ACTION_CODE in ('PrintHETemplate', 'PrintHETemplatesGr', 'PrintVTSTemplate', "
                                "'OpenReport', 'OpenBatchReport') order by ACTION_CODE";
    const char *const barCodes = "select TABLE_NAME, TABLE_CODE, BAR_CODE_TYPE, TABLE_CODE_TYPE, REMARK, IS_SYSTEM, "
                                 "DEF_ACTION from BC_REGISTER_TABLES where TABLE_CODE like 'SERVS'";
    // Counts per table name, so a row added twice would read "LETTERS|2" instead of "LETTERS|1".
    const char *const editors = "select TABLE_NAME, count(*) from EDITOR_TABLES where TABLE_NAME in ('IMAGES', "
                                "'LETTERS') group by TABLE_NAME order by 1";
    const struct
    {
        const char *name;
        int step;
        // Rows put in before the step, with values unlike those the step writes. An action
        // 'OpenReport' named 'Отчет' with tracing on must come out unchanged while the four
        // missing actions are added beside it.
        std::vector<const char *> present;
        const char *sql, *expected;
    } cases[] = {
        {"72052", 72052, {}, actions,
         "OpenBatchReport|Запуск пакетного отчета|False;OpenReport|Запуск отчета|False;"
         "PrintHETemplate|Печать обычного макета HighEdit|False;"
         "PrintHETemplatesGr|Групповая печать макетов HighEdit|False;PrintVTSTemplate|Печать макета VTS|False"},
        {"72052 after a run stopped", 72052,
         {"insert KRN_SYS_ACTION(ACTION_ID, ACTION_CODE, ACTION_NAME, TRACE_ENABLED) values (900, 'OpenReport', "
          "'Отчет', 1)"},
         actions,
         "OpenBatchReport|Запуск пакетного отчета|False;OpenReport|Отчет|True;"
         "PrintHETemplate|Печать обычного макета HighEdit|False;"
         "PrintHETemplatesGr|Групповая печать макетов HighEdit|False;PrintVTSTemplate|Печать макета VTS|False"},
        {"72071", 72071, {}, barCodes, "FM_SERV|SERVS|0|0|Услуги|True|False"},
        {"72071 with the code there", 72071,
         {"insert BC_REGISTER_TABLES(BC_REGISTER_TABLES_ID, TABLE_NAME, TABLE_CODE, REMARK) values (900, 'FM_SERV', "
          "'SERVS', 'x')"},
         barCodes, "FM_SERV|SERVS|0|0|x|NULL|NULL"},
        {"72072", 72072, {}, editors, "IMAGES|1;LETTERS|1"},
        {"72072 with the letters there", 72072,
         {"insert EDITOR_TABLES(EDITOR_TABLES_ID, TABLE_NAME) values (900, 'LETTERS')"}, editors,
         "IMAGES|1;LETTERS|1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(c.step);
        fixtures(c.present);
        runTo(c.step);
        EXPECT_EQ(value(c.sql), c.expected);
        // The expected text is the same after the second pass, which checks both halves of the
        // rule: nothing is added twice and nothing already there is overwritten.
        runAgain(c.step);
        EXPECT_EQ(value(c.sql), c.expected);
    }
}

// What the data steps leave in their rows.
TEST_F(Steps72051, TheDataStepsMoveTheirRows)
{
    const struct
    {
        const char *name;
        int step;
        std::vector<const char *> fixture;
        const char *sql, *expected;
    } cases[] = {
        {"72074: the top codes and the master 0", 72074,
         {"insert CODEBASE(CODEBASE_ID, GLOSS_ID, CODEBASE_MASTER_ID) values (901, 5, null)",
          "insert CODEBASE(CODEBASE_ID, GLOSS_ID, CODEBASE_MASTER_ID) values (902, 6, 0)",
          "insert CODEBASE(CODEBASE_ID, GLOSS_ID, CODEBASE_MASTER_ID) values (903, 7, 901)"},
         "select CODEBASE_ID, GLOSS_ID, CODEBASE_MASTER_ID from CODEBASE where CODEBASE_ID > 900 order by 1",
         "901|-5|-1;902|6|NULL;903|7|901"},
        {"72086: the retail lines sold", 72086,
         {"insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID) values (1, 8)", "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID) values (2, 1)",
          "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, IS_ACPT_RETAIL, KRN_MODIFY_DATE) values (1, 1, 1, "
          "'2026-03-01 09:30')",
          "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, IS_ACPT_RETAIL, KRN_MODIFY_DATE) values (2, 1, 0, "
          "'2026-03-02 09:30')",
          "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, IS_ACPT_RETAIL, KRN_MODIFY_DATE) values (3, 1, null, "
          "'2026-03-03 09:30')",
          "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, IS_ACPT_RETAIL, KRN_MODIFY_DATE) values (4, 2, 1, "
          "'2026-03-04 09:30')"},
         "select DM_TRANSFERS_ID, convert(varchar(16), ACPT_RETAIL_DATE, 120) from DM_TRANSFERS order by 1",
         "1|2026-03-01 09:30;2|NULL;3|NULL;4|NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(c.step);
        fixtures(c.fixture);
        runTo(c.step);
        EXPECT_EQ(value(c.sql), c.expected);
    }
}

// ------------------------------------------------------------ modules

// The resources module's row is written at 1 only where missing; a module
// at 2 or above runs nothing.
TEST_F(Steps72051, TheResourcesModuleStartsWhereItsRowIsMissing)
{
    const struct
    {
        const char *name;
        const char *stored; // nullptr: no row
        // The module's version, then the number of tables named RES_MODULES. "2|1" means the
        // module's step ran and made the table; "2|0" and "3|0" mean it was passed over, since the
        // table is absent although the version is high enough.
        const char *expected;
    } cases[] = {
        {"no row", nullptr, "2|1"},
        {"version 1", "1", "2|1"},
        {"version 2", "2", "2|0"},
        {"version 3", "3", "3|0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(72075);
        // Any row the opened database already has is removed first, so that the case alone decides
        // whether there is a row and at which version.
        exec("delete from VERSION where MODULE = 'RESOURCES'");
        if (c.stored)
            access.ExecSQL(
                QStringLiteral("insert VERSION(MODULE, VERSION) values ('RESOURCES', %1)").arg(QLatin1String(c.stored)));
        runTo(72075);
        // The version is read by a scalar subquery, which SQL Server refuses when it yields more
        // than one row, so a second RESOURCES row would fail here as well.
        EXPECT_EQ(value("select (select VERSION from VERSION where MODULE = 'RESOURCES'), count(*) from sysobjects "
                        "where name = 'RES_MODULES'"),
                  c.expected);
    }
}

// ------------------------------------------------------------ system tables

// Every custom line a table had stays before the mark; a listed table the
// database lacks is named in the log.
TEST_F(Steps72051, TheSystemTableMarkFollowsTheTablesOwnLines)
{
    OpenBefore(72084);
    // Two lines parted by CR and LF, the second one unknown to the steps, to show that the mark is
    // added after the whole text and replaces no part of it.
    exec("update METATABLE set CUSTOM = 'Label=Врачи' + char(13) + char(10) + 'Own=1' where TABLE_NAME = 'MEDECINS'");
    // The database has no such table by itself, so it is made here to take the path where the mark
    // is written. PATMEDTR stays absent and takes the other path, the line in the log.
    table(QStringLiteral("ANTECED"), {});
    exec("update METATABLE set CUSTOM = 'Label=Анамнез' where TABLE_NAME = 'ANTECED'");
    metadataChanged();
    const stepdb::TChainRun run = RunTo(72097);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    // The line breaks are shown as ";", the same sign that parts the rows, so each table's entry
    // begins at its name followed by "|".
    EXPECT_EQ(value("select TABLE_NAME, replace(CUSTOM, char(13) + char(10), ';') from METATABLE where TABLE_NAME in "
                    "('MEDECINS', 'ANTECED', 'MOTCONSU_FLDRS') order by 1"),
              "ANTECED|Label=Анамнез;SystemTable=1;MEDECINS|Label=Врачи;Own=1;SystemTable=1;"
              "MOTCONSU_FLDRS|Label=Папки ЭМК;SystemTable=1");
    EXPECT_TRUE(run.Log.contains(QStringLiteral("PATMEDTR not marked as a system table: the database has no table "
                                                "PATMEDTR.")))
        << run.Log.toStdString();
    EXPECT_FALSE(run.Log.contains(QStringLiteral("ANTECED not marked"))) << run.Log.toStdString();
}

// ------------------------------------------------------------ declarations that read the metadata

// In one run from 72052, whose metadata load comes before 72055, the
// dates 72066 relabels keep the lines 72055 wrote.
TEST_F(Steps72051, TheRelabelledDatesKeepTheLinesOfTheSameRun)
{
    OpenBefore(72052);
    // One unbroken run is essential here: stopping between 72055 and 72066 would let the metadata
    // be loaded afresh and hide a relabelling based on an outdated copy. Such a copy would lose
    // the ClosedPeriodDate line, and only the Label would remain.
    runTo(72066);
    EXPECT_EQ(value("select TABLE_NAME, replace(CUSTOM, char(13) + char(10), ';') from METAFIELD where FIELD_NAME = "
                    "'ACCEPT_DATE' and TABLE_NAME in ('DM_DOC', 'DM_DEMANDS') order by 1"),
              "DM_DEMANDS|ClosedPeriodDate=0;Label=Дата подтверждения;"
              "DM_DOC|ClosedPeriodDate=0;Label=Дата подтверждения документа");
}

// A unique index of the forms on model and number becomes a plain one.
TEST_F(Steps72051, TheFormsIndexIsMadePlain)
{
    OpenBefore(72099);
    exec("create unique index ModeleNumber_Ind on EXAMENS(Models_ID, Number)");
    metadataChanged();
    const char *const unique =
        "select is_unique from sys.indexes where object_id = object_id('EXAMENS') and name = 'ModeleNumber_Ind'";
    // Confirms that the index really starts out unique; otherwise the result after the step would
    // prove nothing.
    EXPECT_EQ(value(unique), "True");
    runTo(72099);
    // "False" also shows that the index still exists, since a dropped one would return no row and
    // thus a different text.
    EXPECT_EQ(value(unique), "False");
}

// ------------------------------------------------------------ the record's lookup file

// The department's lookup beside the sections 66011 and 67031 wrote.
TEST_F(Steps72051, TheDepartmentLookupJoinsTheRecordsFieldFile)
{
    OpenBefore(72053);
    {
        // Lives in a block of its own, so the file is written and this object is gone before the
        // step works on the same file.
        TIniFileFake fld(DatabaseFolderText() + QStringLiteral("MOTCONSU.FLD"));
        fld.WriteString(QStringLiteral("MOTCONSU_EVENT_TYPES_ID"), QStringLiteral("SearchTable"),
                        QStringLiteral("MOTCONSU_EVENT_TYPES"));
        fld.WriteString(QStringLiteral("FM_DEP_ID"), QStringLiteral("SearchTable"), QStringLiteral("FM_DEP"));
        fld.WriteString(QStringLiteral("Fields"), QStringLiteral("FM_DEP_ID"), QStringLiteral("Отделение"));
        fld.UpdateFile();
    }
    runTo(72053);
    // Opened anew after the run, so the values come from the file as the step left it.
    TIniFileFake fld(DatabaseFolderText() + QStringLiteral("MOTCONSU.FLD"));
    QStringList out;
    // The first two sections must come back untouched, "Fields" must keep its old line and gain
    // one, and the last two exist only because the step wrote them. The fixed order of the names
    // makes the text independent of where sections stand in the file.
    for (const char *section : {"MOTCONSU_EVENT_TYPES_ID", "FM_DEP_ID", "Fields", "Flags", "MEDDEP_ID"}) {
        TStringList values;
        fld.ReadSectionValues(QLatin1String(section), &values);
        out << QStringLiteral("[%1]").arg(QLatin1String(section));
        for (int i = 0; i < values.Count(); ++i)
            out << values.Get(i);
    }
    EXPECT_EQ(out.join(u';').toStdString(),
              "[MOTCONSU_EVENT_TYPES_ID];SearchTable=MOTCONSU_EVENT_TYPES;[FM_DEP_ID];SearchTable=FM_DEP;"
              "[Fields];FM_DEP_ID=Отделение;MEDDEP_ID=Отделение, Специальность;[Flags];MEDDEP_ID=0;"
              "[MEDDEP_ID];SearchTable=MEDDEP;SearchKey=MEDDEP_ID;SearchCodes=MEDDEP_ID;"
              "LabelFields=FM_DEP_CODE,SPECIALISATION_CODE;DocFileName=MEDDEP_QUERY.ini;Mode=Table;CodeWidth=50");
}

} // namespace test_steps_72051_cpp
