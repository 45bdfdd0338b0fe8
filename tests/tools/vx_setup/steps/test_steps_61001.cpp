// The DATABASE steps from 61001 on, on databases made by the program's own
// run: the guards of changes made under a parallel series, the export
// modules, the discount model's migration, the indexes of the patient data
// tables, the aliases of the steps run so far, the client files of the
// patient's discounts, the programme code summaries, the raise of the
// record card's rights and the schema the steps leave.
#include "tests/tools/vx_setup/steps/steprows.h"
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/steps/engine/stephost.h"
#include "tools/vx_setup/steps/database/s06/steps_60045.h"
#include "tools/vx_setup/steps/database/s06/steps_61001.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/rights/rtdomainschema.h"
#include "orv_lib/rights/rtprofile.h"
#include "tests/support/query_rows.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace test_steps_61001_cpp {

// Test fixture whose helpers work through the access of StepRows, so a test has to open a database
// with OpenBefore or OpenAt before it calls any of them. Tests seed rows, run the chain up to a
// step and then read the tables back, mostly as text with "|" between columns and ";" between
// rows.
class Steps61001 : public stepdb::StepRows
{
protected:
    // Reads a single value as a number. A NULL result also turns into 0, so an expected 0 only
    // means "none" when the query is one that yields a number, such as count(*).
    int count(const QString &sql) { return test_support::Value(access, sql).toInt(); }
    // Makes the database look as if it had already received changes of the parallel series:
    // hold({60076}) writes the row DATABASE#60076 to CACHESYS. It has to come after the database
    // is opened and before the run, since the guarded steps meet these rows while they run.
    void hold(const QList<int> &numbers)
    {
        for (int n : numbers)
            access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#%1', 1)").arg(n));
    }
    // The indexes of a table: name, U for a unique one, its key columns.
    QString indexes(const QString &table)
    {
        // Builds one text for the whole table, for example "idxMotconsu_ID U
        // MOTCONSU_ID;idxPatients_ID PATIENTS_ID". A table with no index beyond its key gives an
        // empty text, which is what the tests expect where a step drops or omits an index.
        QStringList out;
        // The condition indid > 0 leaves out the entry that a table without a clustered index has
        // for itself. Primary keys and the idxSYS ones are left out by name, so an index whose
        // name begins with PK would not show here either.
        for (const QStringList &r : test_support::Rows(
                 access, QStringLiteral("select name, status & 2 from sysindexes where id = object_id('%1') and indid "
                                        "> 0 and name not like 'PK%' and name not like 'idxSYS%' order by name")
                             .arg(table))) {
            // Ordering by keyno lists the columns as they stand in the key, so an index on patient
            // and date reads differently from one on date and patient. Expected texts must follow
            // the key order, not the order of the table's columns.
            QStringList columns = test_support::Column(
                access, QStringLiteral("select c.name from sysindexkeys k join sysindexes i on i.id = k.id and "
                                       "i.indid = k.indid join syscolumns c on c.id = k.id and c.colid = k.colid "
                                       "where k.id = object_id('%1') and i.name = '%2' order by k.keyno")
                            .arg(table, r[0]));
            // Bit 2 of the status marks a unique index, so the masked value reads "2" or "0" and
            // only the first puts the U between name and columns.
            out << r[0] + (r[1] == QLatin1String("2") ? QStringLiteral(" U ") : QStringLiteral(" ")) +
                       columns.join(u',');
        }
        return out.join(u';');
    }
};

// ------------------------------------------------------------ guards

// A database that received a change under the parallel series' number does
// not get it again; without the alias it does.
TEST_F(Steps61001, TheGuardedStepsPassOverAChangeTheDatabaseHas)
{
    // Counts how many of the listed columns exist, so the expected number is the length of the
    // list when all were added: the four names of MODELS give 4. A partly applied group gives a
    // number between and fails in both runs.
    const QString column = QStringLiteral("select count(*) from syscolumns where id = object_id('%1') and name in (%2)");
    const QString table = QStringLiteral("select count(*) from sysobjects where name = '%1' and xtype = 'U'");
    const struct
    {
        // The aliases that belong to one change. The check reads the state after the whole run, so
        // a group such as 60074, 60075, 60084 and 60085 is judged by one sum over what its steps
        // add.
        QList<int> aliases;
        QString check;
        // Expected results of the check without and with the aliases. Where a step adds something,
        // the held database counts 0; 60094 is the other way round, because its step removes
        // DEVERS.MODULE, so the held database still has that 1 column.
        int notHeld, held;
    } cases[] = {
        {{60073}, column.arg("MODELS", "'Examens_ID'"), 1, 0},
        // 61005 and the PL_PARAM fill use the column 61004 adds: a database
        // that has the one has the others.

        {{60080, 60081, 60083}, QStringLiteral("select (%1) + (%2)").arg(column.arg("PL_SUBJ", "'FM_INTORG_ID'"), column.arg("PL_PARAM", "'FM_INTORG_ID'")), 2, 0},
        {{60082},
         QStringLiteral("select count(*) from METAFIELD where TABLE_NAME = 'PL_SUBJ' and FIELD_NAME = 'FM_INTORG_ID' "
                        "and REQUIRED = 1"),
         1, 0},
        {{60074, 60075, 60084, 60085},
         column.arg("MODELS", "'ANT_HideEmptyForms', 'FixedProfileExamens', 'CheckDublicateNewRecord', "
                              "'HideExamenForms'"),
         4, 0},
        {{60093}, table.arg("EXPORT_MODULE"), 1, 0},
        {{60094}, column.arg("DEVERS", "'MODULE'"), 0, 1},
        {{60078},
         QStringLiteral("select count(*) from METAFIELD where TABLE_NAME = 'MOTCONSU' and FIELD_NAME = 'REC_NAME' and "
                        "CUSTOM like '%MdGloss=F%'"),
         1, 0},
        // 60051 has given the price its six decimals already: held or not,
        // the field stays as it is.
        {{60077},
         QStringLiteral("select count(*) from METAFIELD where TABLE_NAME = 'DM_LOTS' and FIELD_NAME = 'DEV_PRICE' and "
                        "REQUIRED = 1 and FSIZE = 14 and FPREC = 6"),
         1, 1},
        {{60079}, QStringLiteral("select count(*) from METATABLE where TABLE_NAME = 'DIR_ANSW' and DELETE_BODY like '%as t1%'"),
         1, 0},
        {{60086, 60087}, QStringLiteral("select (%1) + (%2)").arg(table.arg("FM_CLINK_PATIENTS_ORG"), table.arg("FM_CLINK_PATIENTS_EXTORG")), 2, 0},
        {{60088},
         QStringLiteral("select count(*) from METAFIELD where TABLE_NAME = 'FM_CLINK_PATIENTS' and FIELD_NAME like "
                        "'FORCED%' and REQUIRED = 1"),
         2, 0},
        {{60092}, column.arg("PL_DAY", "'CREATE_DATE_TIME', 'MODIFY_DATE_TIME', 'MEDECINS_CREATE_ID', 'MEDECINS_MODIFY_ID'"),
         4, 0},
        {{60089, 60090},
         QStringLiteral("select count(*) from METAFIELD where TABLE_NAME = 'FM_CLINK_PROG' and FIELD_NAME = 'CANCEL' "
                        "and REQUIRED = 1"),
         1, 0},
        {{60097}, table.arg("FM_COLOR"), 1, 0},
        {{60098},
         QStringLiteral("select count(*) from TABLELINK where CHILD in ('PL_SUROL', 'PL_EXROL') and PARENT = 'PL_ROLE' "
                        "and DEL_ACT = 'R'"),
         2, 0},
        {{60100}, column.arg("MEDECINS", "'ALL_ORGS'"), 1, 0},
        {{60099}, table.arg("PL_EXAM_ORG"), 1, 0},
        {{60101},
         QStringLiteral("select count(*) from sysindexes where id = object_id('MOTCONSU') and name = 'idxMotconsu_Ev_ID'"),
         1, 0},
    };
    // Two full runs instead of one per case: in the second all aliases are held together. That
    // also shows that the steps between the guarded ones get through on a database where none of
    // the guarded changes was made by this run.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "not held");
        OpenBefore(61001);
        if (held) {
            // The rows must be in place before the first step runs; an alias written later would
            // find its step already done and the held counts would be those of the other run.
            for (const auto &c : cases)
                hold(c.aliases);
            metadataChanged();
        }
        runTo(61047);
        for (const auto &c : cases) {
            // The first alias of the group together with the outer trace tells a failing case
            // apart, since the same check runs in both passes with different expected numbers.
            SCOPED_TRACE(c.aliases.first());
            EXPECT_EQ(count(c.check), held ? c.held : c.notHeld) << c.check.toStdString();
        }
    }
}

// ------------------------------------------------------------ export modules

TEST_F(Steps61001, ExportModuleLabelsKnowFourModules)
{
    // The codes in mixed letter case show that case does not matter in the comparison. FM_BILLDET
    // is the beginning of FM_BILLDET_PAY and still has no label, so the whole code has to match;
    // an unknown or empty code gives an empty text and no error.
    const struct
    {
        const char *module, *label;
    } cases[] = {{"FM_ACCOUNT_TRAN", "Account transactions"},
                 {"fm_invoice", "Invoice transactions"},
                 {"Dm_Doc", "Medical supplies transactions"},
                 {"FM_BILLDET_PAY", "Rendered services transactions"},
                 {"FM_BILLDET", ""},
                 {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(steps61001::ExportModuleLabel(QLatin1String(c.module)), QLatin1String(c.label)) << c.module;
}

// One export module per module code of the exports, named by the exports;
// with the parallel series' alias of the fill the table is still made but
// stays empty and the exports keep their codes.
TEST_F(Steps61001, TheExportsNameTheirExportModule)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "60094 held" : "not held");
        // Opened one step earlier than the fill, so that this run also makes the EXPORT_MODULE
        // table. That is what lets the held pass show a table that is present but empty.
        OpenBefore(61009);
        if (held)
            hold({60094});
        int id = 0;
        // Five exports with four different codes: FM_INVOICE comes twice to show that both exports
        // share one module, XYZ has no label of its own, and the empty code is a code like the
        // others and gets a module too.
        for (const char *module : {"'FM_INVOICE'", "'DM_DOC'", "'FM_INVOICE'", "'XYZ'", "''"})
            insert(QStringLiteral("DEVERS"), QStringLiteral("DEVERS_ID,MODULE"),
                   QString::number(++id) + u',' + QLatin1String(module));
        runTo(61010);
        // With the alias 60094 the exports are untouched: the query still selects DEVERS.MODULE,
        // so the column itself must have survived, along with all five values.
        if (held) {
            EXPECT_EQ(count(QStringLiteral("select count(*) from EXPORT_MODULE")), 0);
            EXPECT_EQ(rows(QStringLiteral("select DEVERS_ID, MODULE from DEVERS order by 1")).toStdString(),
                      "1|FM_INVOICE;2|DM_DOC;3|FM_INVOICE;4|XYZ;5|");
            continue;
        }
        // Four rows for the five exports. The empty code sorts first and shows as "|", an empty
        // module with an empty label; XYZ keeps its code and has an empty label because the label
        // function does not know it.
        EXPECT_EQ(rows(QStringLiteral("select MODULE, LIB from EXPORT_MODULE order by MODULE")).toStdString(),
                  "|;DM_DOC|Medical supplies transactions;FM_INVOICE|Invoice transactions;XYZ|");
        // The left join keeps an export whose module was not set: it would appear with NULL
        // instead of dropping out of the result, so a lost reference cannot hide behind a shorter
        // list.
        EXPECT_EQ(rows(QStringLiteral("select DEVERS.DEVERS_ID, EXPORT_MODULE.MODULE from DEVERS left join "
                                      "EXPORT_MODULE on EXPORT_MODULE.EXPORT_MODULE_ID = DEVERS.EXPORT_MODULE_ID "
                                      "order by 1"))
                      .toStdString(),
                  "1|FM_INVOICE;2|DM_DOC;3|FM_INVOICE;4|XYZ;5|");
        // Once the exports point to their modules the old text column is gone, so code that runs
        // after this step has to reach the module code through EXPORT_MODULE_ID.
        EXPECT_EQ(count(QStringLiteral("select count(*) from syscolumns where id = object_id('DEVERS') and name = "
                                       "'MODULE'")),
                  0);
    }
}

// A failure while the export modules are filled leaves none of them, so
// that the step's next run does not make them twice.
TEST_F(Steps61001, AFailedFillOfTheExportModulesLeavesNone)
{
    // Opened directly before the fill, so the failing run consists of that one step and the second
    // run can repeat it on the same database.
    OpenBefore(61010);
    int id = 0;
    for (const char *module : {"'FM_INVOICE'", "'DM_DOC'", "'XYZ'"})
        insert(QStringLiteral("DEVERS"), QStringLiteral("DEVERS_ID,MODULE"), QString::number(++id) + u',' + QLatin1String(module));
    // The trigger lets updates of the other exports pass and raises an error only when a row with
    // XYZ is updated. Since raiserror alone rolls nothing back, the empty table checked afterwards
    // has to come from the undoing of the step's work.
    access.ExecSQL(QStringLiteral("create trigger tStopXyz on DEVERS for update as\r\nif exists(select * from inserted "
                                  "where MODULE = 'XYZ') raiserror('stop at XYZ', 16, 1)"));
    const stepdb::TChainRun failed = RunTo(61010);
    EXPECT_FALSE(failed.Ok);
    EXPECT_TRUE(failed.Error.contains(QStringLiteral("stop at XYZ"))) << failed.Error.toStdString();
    // Both sides of the fill are checked: no module rows remain and no export points to one. A
    // module left behind would be made a second time by the next run, and a reference left behind
    // would point to nothing.
    EXPECT_EQ(count(QStringLiteral("select count(*) from EXPORT_MODULE")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from DEVERS where EXPORT_MODULE_ID is not null")), 0);
    // With the obstacle gone the same step runs again on the same rows. Each code has to come out
    // with a count of 1; a remnant of the failed run would show as 2.
    access.ExecSQL(QStringLiteral("drop trigger tStopXyz"));
    runTo(61010);
    EXPECT_EQ(rows(QStringLiteral("select MODULE, count(*) from EXPORT_MODULE group by MODULE order by 1")).toStdString(),
              "DM_DOC|1;FM_INVOICE|1;XYZ|1");
}

// Deleting an answer to a referral frees the record that answered it, and
// only that one.
TEST_F(Steps61001, DeletingAnAnswerFreesTheAnsweringRecord)
{
    OpenAt(61013);
    // Record 1 is the one the referral was written in and has no event; records 2 and 3 both carry
    // event 9. Only record 2 is named as the answer, so record 3 shows whether the clearing goes
    // by the answering record or by the event's value.
    for (const char *m : {"1,NULL", "2,9", "3,9"})
        insert(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID,MOTCONSU_EV_ID"), QLatin1String(m));
    insert(QStringLiteral("PATDIREC"), QStringLiteral("PATDIREC_ID,MOTCONSU_ID,PATIENTS_ID"), QStringLiteral("1,1,1"));
    insert(QStringLiteral("DIR_ANSW"), QStringLiteral("DIR_ANSW_ID,PATDIREC_ID,MOTCONSU_RESP_ID"), QStringLiteral("1,1,2"));
    // A plain SQL delete with no program code in between, so the freeing of record 2 has to be
    // done by the database itself. Afterwards record 2 has NULL while record 3 keeps its 9.
    access.ExecSQL(QStringLiteral("delete DIR_ANSW where DIR_ANSW_ID = 1"));
    EXPECT_EQ(rows(QStringLiteral("select MOTCONSU_ID, MOTCONSU_EV_ID from MOTCONSU where MOTCONSU_ID in (1, 2, 3) "
                                  "order by 1"))
                  .toStdString(),
              "1|NULL;2|NULL;3|9");
}

// ------------------------------------------------------------ branches

// The default branch of the settings becomes the branch of every schedule
// subject and parameter set; without one they stay as they are.
TEST_F(Steps61001, TheDefaultBranchGoesToSubjectsAndParameters)
{
    // The setting is text: the value ' 12 ' with blanks around it still gives branch 12. A row
    // whose value is NULL and a missing row are two separate cases and both leave the branch NULL.
    const struct
    {
        const char *defOrg;
        const char *expected;
    } cases[] = {{"'7'", "7"}, {" ' 12 '", "12"}, {"NULL", "NULL"}, {nullptr, "NULL"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.defOrg ? c.defOrg : "no row");
        // Opened after 61004, which adds the branch column to PL_SUBJ, and before the step that
        // fills it, so the subject inserted below starts without a branch.
        OpenBefore(61005);
        access.ExecSQL(QStringLiteral("delete FM_PARAMS where PRM_NAME = 'DEF_ORG'"));
        if (c.defOrg)
            insert(QStringLiteral("FM_PARAMS"), QStringLiteral("PRM_NAME,PRM_VALUE"),
                   QStringLiteral("'DEF_ORG',") + QLatin1String(c.defOrg));
        insert(QStringLiteral("PL_SUBJ"), QStringLiteral("PL_SUBJ_ID"), QStringLiteral("1"));
        insert(QStringLiteral("PL_PARAM"), QStringLiteral("PL_PARAM_ID"), QStringLiteral("1"));
        runTo(61005);
        EXPECT_EQ(rows(QStringLiteral("select FM_INTORG_ID from PL_SUBJ")).toStdString(), c.expected);
        // The subjects go before the chain continues. In the last two cases the subject has no
        // branch, and by the end of the chain that column is declared required (the 60082 case of
        // the guard test); only the parameter set is read from here on.
        access.ExecSQL(QStringLiteral("delete PL_SUBJ"));
        // The parameter sets get their branch later than the subjects, so the second half is read
        // after 61019. The same expected value serves for both, since both take it from the one
        // setting.
        runTo(61019);
        EXPECT_EQ(rows(QStringLiteral("select FM_INTORG_ID from PL_PARAM")).toStdString(), c.expected);
    }
}

// The attachments take the branch summaries of their programme and one row
// per branch and per outside institution of it.
TEST_F(Steps61001, TheAttachmentsTakeTheirProgrammesBranches)
{
    OpenBefore(61021);
    // The doubled quote reaches the column as O'X. The value is expected back unchanged in the
    // attachments, which would fail if the name were put into a statement without doubling its
    // quote again.
    insert(QStringLiteral("FM_CLINK"), QStringLiteral("FM_CLINK_ID,ORGS,EXTORGS"), QStringLiteral("1,'A;B','O''X'"));
    insert(QStringLiteral("FM_CLINK"), QStringLiteral("FM_CLINK_ID,ORGS,EXTORGS"), QStringLiteral("2,NULL,NULL"));
    insert(QStringLiteral("FM_CLINK_PATIENTS"), QStringLiteral("FM_CLINK_PATIENTS_ID,FM_CLINK_ID,PATIENTS_ID"),
           QStringLiteral("10,1,1"));
    insert(QStringLiteral("FM_CLINK_PATIENTS"), QStringLiteral("FM_CLINK_PATIENTS_ID,FM_CLINK_ID,PATIENTS_ID"),
           QStringLiteral("11,1,2"));
    // Attachment 20 belongs to programme 2, which has no summaries, and starts with an old text.
    // It ends with NULL: the programme's value replaces what the attachment had, even when there
    // is nothing to copy.
    insert(QStringLiteral("FM_CLINK_PATIENTS"), QStringLiteral("FM_CLINK_PATIENTS_ID,FM_CLINK_ID,PATIENTS_ID,ORGS"),
           QStringLiteral("20,2,3,'old'"));
    // Programme 1 has two branches and two attachments, 10 and 11, which makes 2 x 2 = 4 branch
    // rows. Its one outside institution makes 2 rows, each with risk type 3 copied along;
    // attachment 20 gets no row in either table.
    insert(QStringLiteral("FM_CLINK_ORG"), QStringLiteral("FM_CLINK_ORG_ID,FM_CLINK_ID,FM_ORG_ID"), QStringLiteral("1,1,5"));
    insert(QStringLiteral("FM_CLINK_ORG"), QStringLiteral("FM_CLINK_ORG_ID,FM_CLINK_ID,FM_ORG_ID"), QStringLiteral("2,1,6"));
    insert(QStringLiteral("FM_CLINK_EXTORG"), QStringLiteral("FM_CLINK_EXTORG_ID,FM_CLINK_ID,FM_ORG_ID,FM_RISK_TYPE_ID"),
           QStringLiteral("1,1,8,3"));
    runTo(61022);
    // The two FORCED flags come out as False and not NULL for existing attachments, including the
    // one whose summaries are NULL.
    EXPECT_EQ(rows(QStringLiteral("select FM_CLINK_PATIENTS_ID, ORGS, EXTORGS, FORCED_ORGS, FORCED_EXTORGS from "
                                  "FM_CLINK_PATIENTS order by 1"))
                  .toStdString(),
              "10|A;B|O'X|False|False;11|A;B|O'X|False|False;20|NULL|NULL|False|False");
    EXPECT_EQ(rows(QStringLiteral("select FM_CLINK_PATIENTS_ID, FM_ORG_ID from FM_CLINK_PATIENTS_ORG order by 1, 2"))
                  .toStdString(),
              "10|5;10|6;11|5;11|6");
    EXPECT_EQ(rows(QStringLiteral("select FM_CLINK_PATIENTS_ID, FM_ORG_ID, FM_RISK_TYPE_ID from "
                                  "FM_CLINK_PATIENTS_EXTORG order by 1"))
                  .toStdString(),
              "10|8|3;11|8|3");
    // The keys come from the key pool, each used once.
    EXPECT_EQ(count(QStringLiteral("select count(distinct FM_CLINK_PATIENTS_ORG_ID) from FM_CLINK_PATIENTS_ORG")), 4);
}

// ------------------------------------------------------------ discounts

// Every discount or surcharge of a bill line becomes an applied discount:
// a 0 is none, a line without its discount shares one of two anonymous
// ones made once and only when needed, the sign is kept; then the amounts
// rounded to two decimals on lines, payments, applied discounts and
// invoices.
TEST_F(Steps61001, TheBillLinesDiscountsBecomeAppliedDiscounts)
{
    const struct
    {
        const char *name;
        // bill line: id, discount, FM_DISCOUNT_ID, total price
        QStringList lines;
        const char *applied;   // line|discount code|perc of FM_BILLDET_DISCOUNT
        // Six bill lines need just two anonymous rows, with PERC 0, because the percentage belongs
        // to the applied discount. The second case has no line without a discount of its own that
        // also has an amount, so this text is empty.
        const char *anonymous; // the anonymous FM_DISCOUNT rows
    } cases[] = {
        {"mixed",
         {"1,0,5,100", "2,-10,5,100", "3,15,NULL,33.33", "4,-5,NULL,10", "5,20,NULL,7", "6,NULL,5,50"},
         "2|D5|-10;3|Анонимная надбавка|15;4|Анонимная скидка|-5;5|Анонимная надбавка|20",
         "Анонимная надбавка|Анонимная надбавка|0|1|False|False|NULL;Анонимная скидка|Анонимная скидка|0|1|False|"
         "False|NULL"},
        {"only own discounts", {"1,-10,5,100", "2,0,NULL,100"}, "1|D5|-10", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(61016);
        insert(QStringLiteral("FM_DISCOUNT"), QStringLiteral("FM_DISCOUNT_ID,CODE,LABEL,PERC"), QStringLiteral("5,'D5','D5',-10"));
        // The text is split into id, discount, discount id and total price. Each bill line also
        // gets a payment line with the same id on invoice 1, whose amount and price both equal the
        // total price.
        for (const QString &l : c.lines) {
            const QStringList v = l.split(u',');
            insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,DISCOUNT,FM_DISCOUNT_ID,TOTAL_PRICE"), l);
            insert(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID,FM_INVOICE_ID,INVOICE_AMOUNT,PRICE"),
                   v[0] + u',' + v[0] + QStringLiteral(",1,") + v[3] + u',' + v[3]);
        }
        insert(QStringLiteral("FM_INVOICE"), QStringLiteral("FM_INVOICE_ID"), QStringLiteral("1"));
        insert(QStringLiteral("FM_INVOICE"), QStringLiteral("FM_INVOICE_ID"), QStringLiteral("2"));
        runTo(61016);
        EXPECT_EQ(rows(QStringLiteral("select a.FM_BILLDET_ID, d.CODE, a.PERC from FM_BILLDET_DISCOUNT a join "
                                      "FM_DISCOUNT d on d.FM_DISCOUNT_ID = a.FM_DISCOUNT_ID where a.RANG = 1 order by 1"))
                      .toStdString(),
                  c.applied);
        // Row 5 is the discount the test itself put in; whatever else the table holds was made by
        // the step, so an anonymous row made without need would show up here.
        EXPECT_EQ(rows(QStringLiteral("select CODE, LABEL, PERC, RANG, AUTOUSE, CALCULATED, MACRO from FM_DISCOUNT "
                                      "where FM_DISCOUNT_ID <> 5 order by CODE"))
                      .toStdString(),
                  c.anonymous);
        EXPECT_EQ(count(QStringLiteral("select count(*) from FM_BILLDET where DISCOUNT = 0 or (DISCOUNT is null and "
                                       "FM_DISCOUNT_ID is not null)")),
                  0);
        // The discount that existed before gets values in the new columns too, so later steps and
        // queries do not meet a NULL in its rank or flags.
        EXPECT_EQ(rows(QStringLiteral("select RANG, AUTOUSE, CALCULATED from FM_DISCOUNT where FM_DISCOUNT_ID = 5"))
                      .toStdString(),
                  "1|False|False");
        // The same rows go on through the step that works out the amounts, among them lines
        // without a discount and anonymous ones. The amounts themselves are read below, on a
        // database of their own.
        runTo(61036);
    }
    // The amounts of the first case: the lines' discounts of their total,
    // the payments' of their amount and price, the invoice's sum.
    OpenBefore(61016);
    insert(QStringLiteral("FM_DISCOUNT"), QStringLiteral("FM_DISCOUNT_ID,CODE,LABEL,PERC"), QStringLiteral("5,'D5','D5',-10"));
    for (const char *l : {"1,-10,5,100", "2,15,NULL,33.33", "3,NULL,NULL,50"}) {
        const QStringList v = QString::fromLatin1(l).split(u',');
        insert(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID,DISCOUNT,FM_DISCOUNT_ID,TOTAL_PRICE"),
               QLatin1String(l));
        // The price of every payment is 20 and differs from its amount, so DISCOUNT_AMOUNT and
        // PRICE_DISCOUNT cannot be mistaken for each other: for payment 1, 10 percent off 100 is
        // -10 and off 20 is -2.
        insert(QStringLiteral("FM_BILLDET_PAY"), QStringLiteral("FM_BILLDET_PAY_ID,FM_BILLDET_ID,FM_INVOICE_ID,INVOICE_AMOUNT,PRICE"),
               v[0] + u',' + v[0] + QStringLiteral(",1,") + v[3] + QStringLiteral(",20"));
    }
    insert(QStringLiteral("FM_INVOICE"), QStringLiteral("FM_INVOICE_ID"), QStringLiteral("1"));
    insert(QStringLiteral("FM_INVOICE"), QStringLiteral("FM_INVOICE_ID"), QStringLiteral("2"));
    runTo(61036);
    EXPECT_EQ(rows(QStringLiteral("select FM_BILLDET_ID, DISCOUNT_AMOUNT from FM_BILLDET order by 1")).toStdString(),
              "1|-10;2|5;3|NULL");
    EXPECT_EQ(rows(QStringLiteral("select FM_BILLDET_PAY_ID, DISCOUNT_AMOUNT, PRICE_DISCOUNT from FM_BILLDET_PAY order by 1"))
                  .toStdString(),
              "1|-10|-2;2|5|3;3|NULL|NULL");
    // NET is the base plus the signed amount: 100 - 10 = 90 for the discount and 33.33 + 5 = 38.33
    // for the surcharge, the already rounded amount being the one added.
    EXPECT_EQ(rows(QStringLiteral("select FM_BILLDET_ID, BASE, AMOUNT, NET from FM_BILLDET_DISCOUNT order by 1")).toStdString(),
              "1|100|-10|90;2|33.33|5|38.33");
    // Invoice 1 sums its payments as -10 + 5 = -5, the NULL of payment 3 adding nothing. Invoice 2
    // has no payment lines and still gets 0, so the total can be used in sums without a test for
    // NULL.
    EXPECT_EQ(rows(QStringLiteral("select FM_INVOICE_ID, TOTAL_DISCOUNT_AMOUNT from FM_INVOICE order by 1")).toStdString(),
              "1|-5;2|0");
}

// ------------------------------------------------------------ patient data indexes

// Each patient data table gets the unique index its columns call for: an
// index of that name becomes unique (the engine passes over an altered
// index the table lacks), the plain index on the patient is made; a table
// whose key values repeat (NULL counting as 0) stops the run.
TEST_F(Steps61001, ThePatientDataTablesGetTheirUniqueIndexes)
{
    const struct
    {
        const char *table;
        QStringList columns;
        QStringList values;  // rows of the columns after the key
        // Decides whether the unique index appears at all. DATA_ONE with unique values but no
        // index beforehand ends with none, because an altered index is passed over where the table
        // lacks it; with a plain one beforehand it ends as "idxPatients_ID U PATIENTS_ID".
        const char *before;  // an index made first (%1 the table)
        // Has two meanings, chosen by the fails flag: the full text of the table's indexes after a
        // good run, or the part of the error message between the table's name and the closing
        // request to check the data.
        const char *indexes; // after 61024, or the error's middle part
        bool fails;
    } cases[] = {
        {"DATA_LINE", {"PATIENTS_ID", "N_LINE"}, {"1,1", "1,2", "2,1"},
         "create index idxPatients_ID_N_Line on %1 (PATIENTS_ID, N_LINE)", "idxPatients_ID_N_Line U PATIENTS_ID,N_LINE",
         false},
        {"DATA_LINE", {"PATIENTS_ID", "N_LINE"}, {"1,NULL", "1,0"}, nullptr,
         ". Key fields is not unique: PATIENTS_ID,N_LINE", true},
        {"DATA_ONE", {"PATIENTS_ID"}, {"1", "2"}, "create index idxPatients_ID on %1 (PATIENTS_ID)",
         "idxPatients_ID U PATIENTS_ID", false},
        {"DATA_ONE", {"PATIENTS_ID"}, {"1", "2"}, nullptr, "", false},
        {"DATA_ONE", {"PATIENTS_ID"}, {"1", "1"}, nullptr, ". Key field is not unique: PATIENTS_ID", true},
        {"DATA_VISIT", {"PATIENTS_ID", "DATE_CONSULTATION", "MOTCONSU_ID"}, {"1,'2020-01-01',1", "1,'2020-01-01',2"},
         "create index idxMotconsu_ID on %1 (MOTCONSU_ID)", "idxMotconsu_ID U MOTCONSU_ID;idxPatients_ID PATIENTS_ID",
         false},
        {"DATA_VISIT", {"PATIENTS_ID", "DATE_CONSULTATION", "MOTCONSU_ID"}, {"1,'2020-01-01',NULL", "2,'2020-01-01',0"},
         nullptr, ". Key field is not unique: MOTCONSU_ID", true},
        {"DATA_VLINE", {"PATIENTS_ID", "DATE_CONSULTATION", "MOTCONSU_ID", "N_LINE"},
         {"1,'2020-01-01',1,1", "1,'2020-01-01',1,2"}, "create index idxMotconsu_ID_N_line on %1 (MOTCONSU_ID, N_LINE)",
         "idxMotconsu_ID_N_line U MOTCONSU_ID,N_LINE;idxPatients_ID PATIENTS_ID", false},
        {"DATA_VLINE", {"PATIENTS_ID", "DATE_CONSULTATION", "MOTCONSU_ID", "N_LINE"},
         {"1,'2020-01-01',1,1", "2,'2020-01-01',1,1"}, nullptr, ". Key fields is not unique: MOTCONSU_ID,N_LINE", true},
        // Without the patient the table is left alone.
        {"DATA_NOPAT", {"MOTCONSU_ID", "N_LINE"}, {"1,1", "1,1"}, nullptr, "", false},
        // Not a patient data table by its name.
        {"OTHER_T", {"PATIENTS_ID"}, {"1", "1"}, nullptr, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.table << ' ' << c.values.join(u' ').toStdString());
        // A new database for every case: the same table names come back with other columns and
        // rows, and a failing case leaves its table and the stored version as they were.
        OpenBefore(61024);
        table(QLatin1String(c.table), c.columns);
        int key = 0;
        // Each entry holds the values after the key, and the key counts up from 1. The entry
        // "1,NULL" of DATA_LINE becomes an insert of 1, 1,NULL, and the following "1,0" then
        // counts as the same pair.
        for (const QString &v : c.values)
            access.ExecSQL(QStringLiteral("insert %1(%1_ID, %2) values(%3, %4)")
                               .arg(QLatin1String(c.table), c.columns.join(u','), QString::number(++key), v));
        if (c.before)
            access.ExecSQL(QString::fromLatin1(c.before).arg(QLatin1String(c.table)));
        metadataChanged();
        const stepdb::TChainRun run = RunTo(61024);
        if (c.fails) {
            EXPECT_FALSE(run.Ok);
            // The message has to name the table and the columns. For DATA_ONE it reads "The unique
            // index cannot be created for the table DATA_ONE. Key field is not unique:
            // PATIENTS_ID. Check up the data."
            EXPECT_TRUE(run.Error.contains(QStringLiteral("The unique index cannot be created for the table ") +
                                           QLatin1String(c.table) + QLatin1String(c.indexes) +
                                           QStringLiteral(". Check up the data.")))
                << run.Error.toStdString();
            // The version stays at the last step that ended well, so the step runs again once the
            // data has been put right.
            EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 61023);
            continue;
        }
        // An assertion that ends the test, because the indexes of a table after an unexpected
        // failure would only give a second, misleading message.
        ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
        EXPECT_EQ(indexes(QLatin1String(c.table)).toStdString(), c.indexes);
    }
}

// The index questions on the catalogue: an index on exactly the columns,
// in any order, unique or not; one that the first catalogue entry names
// and sp_indexes_rowset lists gives no at once.
TEST_F(Steps61001, TheIndexQuestionsReadTheCatalogue)
{
    OpenBefore(61001);
    // The three indexes are chosen to be near misses for one another: one on line and patient in
    // reversed order, one on date and patient that is not unique, and one that is unique but has a
    // third column.
    access.ExecSQL(QStringLiteral("create table IX_T (IX_T_ID int not null primary key, PATIENTS_ID int null, "
                                  "DATE_CONSULTATION datetime null, N_LINE int null)"));
    access.ExecSQL(QStringLiteral("create unique index uLineFirst on IX_T (N_LINE, PATIENTS_ID)"));
    access.ExecSQL(QStringLiteral("create index pDate on IX_T (DATE_CONSULTATION, PATIENTS_ID)"));
    access.ExecSQL(QStringLiteral("create unique index uWide on IX_T (PATIENTS_ID, DATE_CONSULTATION, N_LINE)"));
    // The name is given in small letters and still found, so the question about an index by name
    // does not depend on letter case.
    EXPECT_TRUE(steps61001::IsRowsetIndex(&access, QStringLiteral("IX_T"), QStringLiteral("ulinefirst")));
    EXPECT_FALSE(steps61001::IsRowsetIndex(&access, QStringLiteral("IX_T"), QStringLiteral("nothing")));
    // An index on exactly these two columns does exist (uLineFirst), yet the answer is no, because
    // the search ends at its first catalogue entry when the server's procedure lists that one. A
    // caller therefore cannot read a no as proof that such an index is missing.
    bool unique = true;
    // Every index is listed by sp_indexes_rowset: the first entry answers.
    EXPECT_FALSE(steps61001::FindKeyIndex(&access, QStringLiteral("IX_T"), {"PATIENTS_ID", "N_LINE"}, unique));
    EXPECT_FALSE(steps61001::FindKeyIndex(&access, QStringLiteral("IX_T"), {"MISSING"}, unique));
    QString name;
    // pDate is not unique, uWide has a third column.
    EXPECT_FALSE(steps61001::FindUniquePatientDateIndex(&access, QStringLiteral("IX_T"), name));
    // Now there is a unique index on exactly the two columns. It is found although the date comes
    // first in its key, and its name is handed back through the last argument.
    access.ExecSQL(QStringLiteral("create unique index uDate on IX_T (DATE_CONSULTATION, PATIENTS_ID)"));
    EXPECT_TRUE(steps61001::FindUniquePatientDateIndex(&access, QStringLiteral("IX_T"), name));
    EXPECT_EQ(name.toStdString(), "uDate");
    // This question is about one named index and whether it covers patient and date. It does not
    // ask for uniqueness: the plain pDate passes, while uLineFirst fails because its columns are
    // others.
    EXPECT_TRUE(steps61001::PatientDateIndexExists(&access, QStringLiteral("IX_T"), QStringLiteral("pDate")));
    EXPECT_FALSE(steps61001::PatientDateIndexExists(&access, QStringLiteral("IX_T"), QStringLiteral("uLineFirst")));
    const struct
    {
        QStringList keys;
        const char *rows;
        bool unique;
    } values[] = {
        {{"PATIENTS_ID", "N_LINE"}, "1,1,1;2,1,2;3,2,1", true},
        {{"PATIENTS_ID", "N_LINE"}, "1,1,NULL;2,1,0", false},
        {{"PATIENTS_ID"}, "1,NULL,1;2,0,2", false},
        {{"PATIENTS_ID"}, "1,5,1", true},
    };
    // The rows below have no date: a unique index on the date would refuse them.
    access.ExecSQL(QStringLiteral("drop index IX_T.uDate"));
    for (const auto &v : values) {
        SCOPED_TRACE(v.rows);
        // The two indexes are dropped before the rows change and made again at the end of the pass
        // under the same names, so that these drops find them next time. The new ones begin with
        // the key column, so rows that repeat patient or line fit them.
        access.ExecSQL(QStringLiteral("drop index IX_T.uLineFirst"));
        access.ExecSQL(QStringLiteral("drop index IX_T.uWide"));
        access.ExecSQL(QStringLiteral("delete IX_T"));
        for (const QString &r : QString::fromLatin1(v.rows).split(u';'))
            access.ExecSQL(QStringLiteral("insert IX_T(IX_T_ID, PATIENTS_ID, N_LINE) values(%1)").arg(r));
        EXPECT_EQ(steps61001::KeyValuesUnique(&access, QStringLiteral("IX_T"), v.keys), v.unique);
        access.ExecSQL(QStringLiteral("create unique index uLineFirst on IX_T (IX_T_ID, N_LINE)"));
        access.ExecSQL(QStringLiteral("create unique index uWide on IX_T (IX_T_ID, PATIENTS_ID)"));
    }
}

// The DATA tables' unique index on patient and date goes and a plain one
// takes its place, as the database stood before the step; with the
// parallel series' alias nothing changes.  61002 drops the two indexes of
// tables with a record.
TEST_F(Steps61001, TheDataTablesGetAPlainPatientDateIndex)
{
    // The expected text of the first case is empty: the check for an index named
    // idxPatients_ID_Date_Cons goes by the state before the step. The unique one under that very
    // name is dropped, and no plain one is made for it. In the second case the unique index has
    // another name, so it goes and the plain one is made.
    const struct
    {
        const char *name;
        const char *ddl; // the index before 61034
        const char *after;
    } cases[] = {
        {"named unique", "create unique index idxPatients_ID_Date_Cons on DATA_PD (PATIENTS_ID, DATE_CONSULTATION)", ""},
        {"other unique", "create unique index uPD on DATA_PD (DATE_CONSULTATION, PATIENTS_ID)",
         "idxPatients_ID_Date_Cons PATIENTS_ID,DATE_CONSULTATION"},
        {"plain", "create index idxPatients_ID_Date_Cons on DATA_PD (PATIENTS_ID, DATE_CONSULTATION)",
         "idxPatients_ID_Date_Cons PATIENTS_ID,DATE_CONSULTATION"},
        {"none", nullptr, "idxPatients_ID_Date_Cons PATIENTS_ID,DATE_CONSULTATION"},
    };
    for (const bool held : {false, true})
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (held ? " held" : ""));
            OpenBefore(61034);
            if (held)
                hold({60096});
            table(QStringLiteral("DATA_PD"), {"PATIENTS_ID", "DATE_CONSULTATION"});
            if (c.ddl)
                access.ExecSQL(QLatin1String(c.ddl));
            // Read before the run, because with the alias 60096 held the table has to come out
            // exactly as it went in, whichever index the case started with.
            const QString before = indexes(QStringLiteral("DATA_PD"));
            metadataChanged();
            runTo(61034);
            EXPECT_EQ(indexes(QStringLiteral("DATA_PD")).toStdString(),
                      held ? before.toStdString() : std::string(c.after));
        }
    // Here the alias is 60076. Both tables start with the same two indexes, and only DATA_R has
    // the record column MOTCONSU_ID: it loses both unless the alias is held, while DATA_S keeps
    // both in either pass.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "61002 held" : "61002");
        OpenBefore(61002);
        if (held)
            hold({60076});
        table(QStringLiteral("DATA_R"), {"PATIENTS_ID", "DATE_CONSULTATION", "MOTCONSU_ID"});
        table(QStringLiteral("DATA_S"), {"PATIENTS_ID", "DATE_CONSULTATION"});
        for (const char *t : {"DATA_R", "DATA_S"}) {
            access.ExecSQL(QStringLiteral("create index idxPatients_ID on %1 (PATIENTS_ID)").arg(QLatin1String(t)));
            access.ExecSQL(QStringLiteral("create index idxPatients_ID_Date_Cons on %1 (PATIENTS_ID, DATE_CONSULTATION)")
                               .arg(QLatin1String(t)));
        }
        metadataChanged();
        runTo(61002);
        const std::string both = "idxPatients_ID PATIENTS_ID;idxPatients_ID_Date_Cons PATIENTS_ID,DATE_CONSULTATION";
        EXPECT_EQ(indexes(QStringLiteral("DATA_R")).toStdString(), held ? both : "");
        EXPECT_EQ(indexes(QStringLiteral("DATA_S")).toStdString(), both);
    }
}

// ------------------------------------------------------------ aliases

// The aliases of the steps run so far (those the program has, from 50003
// to 61032), none for a later step or a number without a step.
TEST_F(Steps61001, TheAliasesNameTheStepsRunSoFar)
{
    // With the parallel series' alias nothing is written.
    OpenBefore(61032);
    // Aliases already in the database are removed first, so that what is counted later can only
    // have been written by this run. The alias that holds the step back is added after this
    // delete, which would otherwise take it away as well.
    access.ExecSQL(QStringLiteral("delete CACHESYS where ALIAS like 'DATABASE#%'"));
    hold({60091});
    runTo(61032);
    EXPECT_EQ(count(QStringLiteral("select count(*) from CACHESYS where ALIAS in ('DATABASE#50003', 'DATABASE#60012', "
                                   "'DATABASE#61031')")),
              0);

    OpenBefore(61032);
    access.ExecSQL(QStringLiteral("delete CACHESYS where ALIAS like 'DATABASE#%'"));
    runTo(61032);
    // The edges of the range: 50002 lies below it and 50003 is its first number, 61032 names
    // itself, and 61033 is still to come. 50041 and 53034 lie inside the range but no step of the
    // program has them, so they get no alias.
    const struct
    {
        int number;
        int expected;
    } cases[] = {{50002, 0}, {50003, 1}, {50041, 0}, {53034, 0}, {54529, 1}, {60012, 1},
                 {61031, 1}, {61032, 1}, {61033, 0}, {61048, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(count(QStringLiteral("select count(*) from CACHESYS where ALIAS = 'DATABASE#%1'").arg(c.number)),
                  c.expected)
            << c.number;
    // The later steps guarded by a step number of the chain still run.
    runTo(61048);
    // PL_EXAM_ORG is the table that the alias 60099 holds back in the guard test. It is made here,
    // so the aliases written by 61032 did not hold back the later step that makes it.
    EXPECT_EQ(count(QStringLiteral("select count(*) from sysobjects where name = 'PL_EXAM_ORG'")), 1);
}

// ------------------------------------------------------------ captions

// The captions of the patient's key and record-card number follow the
// metadata's type and required flag of every table that has them; views
// and derived tables are passed over.
TEST_F(Steps61001, ThePatientKeyCaptionsFollowTheMetadata)
{
    // Four tables with the same field: one where it is required, one where it is optional and
    // written in small letters, a view (kind V), and a table derived from CAP_REQ. Only the first
    // two may get the caption.
    OpenBefore(61038);
    table(QStringLiteral("CAP_REQ"), {"PATIENTS_ID"});
    // The flag is set directly in the metadata to show that it is carried through: CAP_REQ still
    // reads True after the step and CAP_OPT still reads False, with the same caption on both.
    access.ExecSQL(QStringLiteral("update METAFIELD set REQUIRED = 1 where TABLE_NAME = 'CAP_REQ' and FIELD_NAME = "
                                  "'PATIENTS_ID'"));
    table(QStringLiteral("CAP_OPT"), {"patients_id"});
    table(QStringLiteral("CAP_VIEW"), {"PATIENTS_ID"}, QStringLiteral("V"));
    table(QStringLiteral("CAP_DER"), {"PATIENTS_ID"}, QStringLiteral("T"), QStringLiteral("CAP_REQ"));
    metadataChanged();
    runTo(61038);
    // The field name keeps the spelling it had, patients_id for CAP_OPT. The caption holds all
    // three languages in one text, each behind its own mark, while the view and the derived table
    // stay at NULL.
    EXPECT_EQ(rows(QStringLiteral("select TABLE_NAME, FIELD_NAME, REQUIRED, CUSTOM from METAFIELD where TABLE_NAME like "
                                  "'CAP[_]%' and FIELD_NAME like '%atients[_]id' order by 1"))
                  .toStdString(),
              "CAP_DER|PATIENTS_ID|False|NULL;CAP_OPT|patients_id|False|Label=#fra#N° dossier#rus#Пациент#eng#Patient's ID;"
              "CAP_REQ|PATIENTS_ID|True|Label=#fra#N° dossier#rus#Пациент#eng#Patient's ID;CAP_VIEW|PATIENTS_ID|False|NULL");
}

// The patient's record-card number and key get their captions from the
// metadata's type; the key is required; with the parallel series' alias
// nothing changes.
TEST_F(Steps61001, ThePatientsNumberAndKeyGetTheirCaptions)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "not held");
        OpenBefore(61028);
        if (held)
            hold({60095});
        // (A new database's clinical base holds the record-card number.)
        if (test_support::Value(access, QStringLiteral("select col_length('PATIENTS', 'N_OMON')")).isNull()) {
            // Only done where the column is missing, as col_length gives NULL for an unknown
            // column. The column and its METAFIELD row are added together, since the step works
            // from the metadata; the METATYPE is copied from the field NOM of the same table.
            access.ExecSQL(QStringLiteral("alter table PATIENTS add N_OMON varchar(12) null"));
            access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, METATYPE, "
                                          "DATATYPE, FSIZE, FPREC, ORD) select 'PATIENTS', 'N_OMON', 0, 1, METATYPE, 3, "
                                          "12, 0, 99 from METAFIELD where TABLE_NAME = 'PATIENTS' and FIELD_NAME = 'NOM'"));
        }
        metadataChanged();
        // Holds type, size and required flag as well as the caption, so that the held pass proves
        // that none of them moved and not just the text.
        const QString before = rows(QStringLiteral("select FIELD_NAME, DATATYPE, FSIZE, REQUIRED, CUSTOM from METAFIELD "
                                                   "where TABLE_NAME = 'PATIENTS' and FIELD_NAME in ('N_OMON', "
                                                   "'PATIENTS_ID') order by 1"));
        runTo(61028);
        EXPECT_EQ(rows(QStringLiteral("select FIELD_NAME, DATATYPE, FSIZE, REQUIRED, CUSTOM from METAFIELD where "
                                      "TABLE_NAME = 'PATIENTS' and FIELD_NAME in ('N_OMON', 'PATIENTS_ID') order by 1"))
                      .toStdString(),
                  held ? before.toStdString()
                       : "N_OMON|3|12|False|Label=#fra#N° homonyme#rus#Номер ЭМК#eng#DAZ number;"
                         "PATIENTS_ID|2|0|True|Label=#fra#N° dossier#rus#ID Пациента#eng#Patient's ID");
        // The second stage below is only meaningful where the step has put in the captions with
        // three languages, so the held database ends here.
        if (held)
            continue;
        // By 61043 the captions with language marks have been replaced by plain ones with a single
        // text. The two states exist at different points of the chain, which is why the run stops
        // at 61028 first.
        runTo(61043);
        EXPECT_EQ(rows(QStringLiteral("select FIELD_NAME, CUSTOM from METAFIELD where TABLE_NAME = 'PATIENTS' and "
                                      "FIELD_NAME in ('N_OMON', 'PATIENTS_ID') order by 1"))
                      .toStdString(),
                  "N_OMON|Label=Номер ЭМК;PATIENTS_ID|Label=ID Пациента");
    }
}

// ------------------------------------------------------------ client files

// The patient's discounts get their client files in the database folder,
// the line number's caption by the language.
TEST_F(Steps61001, ThePatientsDiscountsGetTheirClientFiles)
{
    // Only the caption of N_LINE changes with the language: RUS gives the Russian number sign, the
    // other two give N°. The language codes come in both small and capital letters.
    const struct
    {
        const char *lang, *number;
    } cases[] = {{"RUS", "№"}, {"fra", "N°"}, {"ESP", "N°"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lang);
        OpenBefore(61040);
        metadataChanged();
        runInLanguage(61040, QLatin1String(c.lang), DatabaseFolderText());
        // The file name is added straight to the folder's text, so that text has to end with its
        // separator.
        TIniFileFake editor(DatabaseFolderText() + QStringLiteral("EDITOR.INI"));
        EXPECT_EQ(editor.ReadString(QStringLiteral("DataBases"), QStringLiteral("PATIENTS_DISCOUNT"), QString()),
                  QStringLiteral(",128,Скидки пациентов"));
        TIniFileFake fld(DatabaseFolderText() + QStringLiteral("PATIENTS_DISCOUNT.FLD"));
        const QString f = QStringLiteral("FM_DISCOUNT_ID");
        // The default "?" makes a missing entry visible: it would appear in the joined text,
        // whereas an empty default could not be told from an entry written as empty.
        const QStringList read = {fld.ReadString(QStringLiteral("Flags"), f, QStringLiteral("?")),
                                  fld.ReadString(QStringLiteral("Fields"), QStringLiteral("N_LINE"), QStringLiteral("?")),
                                  fld.ReadString(QStringLiteral("Fields"), f, QStringLiteral("?")),
                                  fld.ReadString(f, QStringLiteral("SearchTable"), QStringLiteral("?")),
                                  fld.ReadString(f, QStringLiteral("SearchKey"), QStringLiteral("?")),
                                  fld.ReadString(f, QStringLiteral("SearchCodes"), QStringLiteral("?")),
                                  fld.ReadString(f, QStringLiteral("Mode"), QStringLiteral("?")),
                                  fld.ReadString(f, QStringLiteral("CodeWidth"), QStringLiteral("?"))};
        EXPECT_EQ(read.join(u'|').toStdString(),
                  (QStringLiteral("0|") + QString::fromUtf8(c.number) +
                   QStringLiteral("|Скидка|FM_DISCOUNT|FM_DISCOUNT_ID|CODE|Table|60"))
                      .toStdString());
        // The same step also declares the field in the metadata. Its settings are lines parted by
        // \r\n, and the caption there is the Russian one for every language of the table above.
        EXPECT_EQ(rows(QStringLiteral("select FIELD_NAME, CUSTOM from METAFIELD where TABLE_NAME = 'PATIENTS_DISCOUNT' "
                                      "and FIELD_NAME = 'FM_DISCOUNT_ID'"))
                      .toStdString(),
                  "FM_DISCOUNT_ID|System=T\r\nIsVisible=T\r\nCanModify=F\r\nMdGloss=F\r\nVxType=$V16\r\nLabel=Скидка");
    }
}

// EDITOR.INI a link to a file outside the database folder: the file
// outside stays as it was, a warning line names EDITOR.INI, the field file
// beside it is written and the step ends well.
TEST_F(Steps61001, TheEditorFileIsNotWrittenThroughALinkOutOfTheFolder)
{
    OpenBefore(61040);
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim.ini"));
    {
        // The inner block closes the file, so its content is on disk before the link is made and
        // the step runs.
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Keep]\r\nA=1\r\n");
    }
    // Asserted because without the link the step would simply make its own EDITOR.INI in the
    // folder, and the outside file would be unchanged for the wrong reason.
    ASSERT_TRUE(QFile::link(victim, QDir(DatabaseFolder()).filePath(QStringLiteral("EDITOR.INI"))));
    const stepdb::TChainRun run = RunTo(61040);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 61040);
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte by byte, line ends included, so that even a rewrite with the same entries in
    // another layout would be noticed.
    EXPECT_EQ(f.readAll(), QByteArray("[Keep]\r\nA=1\r\n"));
    EXPECT_TRUE(run.Log.contains(QStringLiteral("Warning: ") + DatabaseFolderText() +
                                 QStringLiteral("EDITOR.INI leads out of the database folder")))
        << run.Log.toStdString();
    // The link affects only the one file: the field file in the same folder is still written, and
    // the version checked above has moved on to 61040.
    EXPECT_TRUE(QFileInfo(QDir(DatabaseFolder()).filePath(QStringLiteral("PATIENTS_DISCOUNT.FLD"))).isFile());
}

// The files stay written when the step's declarations then fail.
TEST_F(Steps61001, TheClientFilesStayWhenTheVersionFails)
{
    OpenBefore(61040);
    access.ExecSQL(QStringLiteral("alter table PATIENTS_DISCOUNT add N_LINE int null"));
    insert(QStringLiteral("PATIENTS_DISCOUNT"), QStringLiteral("PATIENTS_DISCOUNT_ID,PATIENTS_ID,FM_DISCOUNT_ID,N_LINE"),
           QStringLiteral("1,1,1,1"));
    insert(QStringLiteral("PATIENTS_DISCOUNT"), QStringLiteral("PATIENTS_DISCOUNT_ID,PATIENTS_ID,FM_DISCOUNT_ID,N_LINE"),
           QStringLiteral("2,1,2,1"));
    const stepdb::TChainRun run = RunTo(61040);
    EXPECT_FALSE(run.Ok);
    // The version stays at 61039 while both files exist. Files are not part of what the database
    // takes back, so a repeated run of the step has to cope with finding them there.
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 61039);
    EXPECT_TRUE(QFileInfo::exists(QDir(DatabaseFolder()).filePath(QStringLiteral("EDITOR.INI"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(DatabaseFolder()).filePath(QStringLiteral("PATIENTS_DISCOUNT.FLD"))));
}

// ------------------------------------------------------------ programme codes

TEST_F(Steps61001, AppendProgramCodesJoinsTheCodesUnderTheirMark)
{
    // The separator "; " is put in only when there is already text: "(+) A;B" with a C under "-"
    // becomes "(+) A;B; (-) C", while the same group on an empty text becomes "(-) C". An empty
    // list adds nothing, not even its mark.
    const struct
    {
        const char *text, *mark;
        QStringList codes;
        const char *expected;
    } cases[] = {
        {"", "+", {"A", "B"}, "(+) A;B"},
        {"(+) A;B", "-", {"C"}, "(+) A;B; (-) C"},
        {"", "-", {"C"}, "(-) C"},
        {"(+) A", "-", {}, "(+) A"},
        {"", "+", {}, ""},
    };
    for (const auto &c : cases) {
        QString text = QString::fromUtf8(c.text);
        AppendProgramCodes(text, QLatin1String(c.mark), c.codes);
        EXPECT_EQ(text.toStdString(), c.expected);
    }
}

// Each medical programme's summary of the codes in force and excluded;
// annulled programme rows are left out, a missing cancel flag became 0
// (61030).
TEST_F(Steps61001, TheProgrammesSummariseTheirCodes)
{
    // Opened before 61030 because programme 4 needs it: its code E has no cancel flag, 61030 turns
    // that into 0, and the summary made by 61046 can then count E as in force.
    OpenBefore(61030);
    const struct
    {
        int clink;
        QStringList progs; // code, cancel, annulled
        const char *expected;
    } cases[] = {
        {1, {"A,0,0", "B,0,0", "C,1,0", "Z,0,1"}, "(+) A;B; (-) C"},
        {2, {}, ""},
        {3, {"F,1,0", "G,1,0"}, "(-) F;G"},
        {4, {"E,NULL,0"}, "(+) E"},
    };
    int prog = 0;
    for (const auto &c : cases) {
        // Every programme starts with an old summary. Programme 2 has no codes and has to end with
        // an empty text, which shows that the old one is overwritten even when there is nothing to
        // list.
        insert(QStringLiteral("FM_CLINK"), QStringLiteral("FM_CLINK_ID,PROGS"), QString::number(c.clink) + QStringLiteral(",'old'"));
        for (const QString &p : c.progs) {
            const QStringList v = p.split(u',');
            // The counter runs on across the programmes, so its value serves as the key of both
            // the code and its link to the programme without repeating.
            insert(QStringLiteral("FM_PROG"), QStringLiteral("FM_PROG_ID,CODE,LABEL"),
                   QString::number(++prog) + QStringLiteral(",'") + v[0] + QStringLiteral("','x'"));
            insert(QStringLiteral("FM_CLINK_PROG"), QStringLiteral("FM_CLINK_PROG_ID,FM_CLINK_ID,FM_PROG_ID,CANCEL,CANCEL_AN"),
                   QString::number(prog) + u',' + QString::number(c.clink) + u',' + QString::number(prog) + u',' + v[1] +
                       u',' + v[2]);
        }
    }
    runTo(61046);
    // The isnull in the query keeps a NULL summary apart from an empty one: programme 2 is
    // expected to have an empty text, and a NULL would read as 'NULL' and fail.
    for (const auto &c : cases)
        EXPECT_EQ(rows(QStringLiteral("select isnull(PROGS, 'NULL') from FM_CLINK where FM_CLINK_ID = %1").arg(c.clink))
                      .toStdString(),
                  c.expected)
            << c.clink;
}

// A table of more rows than the access's default packet is walked to its
// end by the steps that load it whole: the rows past the first packet are
// changed too.  Each case: the step, the rows it finds (the ith of them),
// and a count of the rows it left as they were.
TEST_F(Steps61001, TheStepsWalkingAWholeTableReachItsLastRows)
{
    // Twelve rows more than one packet, taken from the access itself, so the test still crosses
    // the border if the default is changed.
    const int many = access.DefaultPacket + 12;
    const struct
    {
        int step;
        const char *before; // what the rows need
        const char *table, *columns, *values;
        // Counts the rows the step missed. For PL_SUBJ the ids start above 1000 and the query
        // looks only there, so rows the database has of its own do not matter; doctor 7 is
        // inserted first because he is the owner those rows name.
        const char *unchanged;
    } cases[] = {
        {61046, "", "FM_CLINK", "FM_CLINK_ID,PROGS", "%1,'old'", "select count(*) from FM_CLINK where PROGS = 'old'"},
        {70077, "insert MEDECINS(MEDECINS_ID) values(7)", "PL_SUBJ", "PL_SUBJ_ID,OWNER_ID,OWNER_TYPE", "1000 + %1,7,2",
         "select count(*) from PL_SUBJ where PL_SUBJ_ID > 1000 and MEDECINS_ID is null"},
    };
    for (const auto &c : cases) {
        OpenBefore(c.step);
        if (*c.before)
            access.ExecSQL(QLatin1String(c.before));
        for (int i = 1; i <= many; ++i)
            insert(QLatin1String(c.table), QLatin1String(c.columns), QString::fromLatin1(c.values).arg(i));
        runTo(c.step);
        EXPECT_EQ(count(QLatin1String(c.unchanged)), 0) << c.step;
    }
}

// ------------------------------------------------------------ rights

TEST_F(Steps61001, RaiseRightLevelRaisesOwnEnumerationsBelowTheirGreatest)
{
    // The schema has to be registered before the value class can be looked up by its name.
    RegisterDomainRightsSchema();
    const TRTValueClass *base = DomainValueClass(QStringLiteral("TRTBaseEmkEditEnum"));
    // The expected levels rest on this greatest value of 5: level 4 rises to 5 and level 5 stays.
    // If the enumeration were extended, the test stops here instead of failing on single cases.
    ASSERT_EQ(base->MaxValue(), 5);
    const struct
    {
        const TRTValueClass *cls;
        int level;
        // With ownOnly set, a value that is not the profile's own is left as it is (2 stays 2),
        // while an own one rises to 3. Without it, both rise. Level 0 stays 0 even when it is the
        // profile's own.
        bool own, ownOnly;
        int expected;
    } cases[] = {
        {base, 0, true, false, 0},  {base, 1, true, false, 2},  {base, 4, true, false, 5},
        {base, 5, true, false, 5},  {base, 2, false, true, 2},  {base, 2, true, true, 3},
        {base, 2, false, false, 3}, {TRTEnumVal::ClassType(), 3, true, false, 4},
        {TRTEnumVal::ClassType(), 4, true, false, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cls->ClassName().toStdString() << ' ' << c.level << ' ' << c.own << ' '
                                        << c.ownOnly);
        IRTValuePtr v = TRTValue::Init(c.cls, QByteArray(1, char(c.level)), c.own, 0, {});
        steps61001::RaiseRightLevel(v, c.ownOnly);
        EXPECT_EQ(v->AsEnum(), c.expected);
    }
    IRTValuePtr none = TRTNULLVal::Create();
    // Neither a null value object nor a null pointer may cause an error, since a profile need not
    // have every right; the null object is also still null afterwards.
    EXPECT_NO_THROW(steps61001::RaiseRightLevel(none, false));
    EXPECT_TRUE(none->IsNull());
    EXPECT_NO_THROW(steps61001::RaiseRightLevel(nullptr, false));
}

// Roles get the three record-card rights one level up; users only where
// they hold the value themselves; a user whose role is missing is reported
// and left as he is.
TEST_F(Steps61001, TheRecordCardRightsGoOneLevelUp)
{
    OpenBefore(61048);
    RegisterDomainRightsSchema();
    // Makes the stored form of a role. The defaults come first, because a reset after the three
    // levels were set would wipe them out.
    const auto roleText = [](int id, int edit, int fiz, int org) {
        TRTProfile p(QStringLiteral("RT_ROLE"));
        p.SetId(id);
        p.ResetToDefaults();
        p.GetValue(QStringLiteral("emkEdit"))->SetAsEnum(quint8(edit));
        p.GetValue(QStringLiteral("emkEditFiz"))->SetAsEnum(quint8(fiz));
        p.GetValue(QStringLiteral("emkEditOrg"))->SetAsEnum(quint8(org));
        return p.SaveToText();
    };
    const QByteArray role1 = roleText(1, 1, 6, 0), role2 = roleText(2, 5, 2, 3);
    // Loads empty data of the user's own over the role's data, so at first every value is
    // inherited. A level of 0 or more then becomes the user's own value; -1 leaves him with
    // nothing of his own.
    const auto userText = [](int id, int role, const QByteArray &roleData, int edit) {
        TRTUserProfile p(QStringLiteral("RT_ROLE"));
        p.SetId(id);
        p.SetRoleId(role);
        p.LoadFromText(QByteArray(), roleData);
        if (edit >= 0)
            p.GetValue(QStringLiteral("emkEdit"))->SetAsEnum(quint8(edit));
        return p.SaveToText();
    };
    // The profile data goes into the DATA column as a binary literal, so its bytes arrive
    // unchanged by quoting or character sets.
    const auto hex = [](const QByteArray &b) { return QStringLiteral("0x") + QString::fromLatin1(b.toHex()); };
    insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"), QStringLiteral("1,'R1',") + hex(role1));
    insert(QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,CODE,DATA"), QStringLiteral("2,'R2',") + hex(role2));
    // User 10 holds his own level 3, user 11 inherits everything from role 2, and user 12 names
    // role 99, which is never inserted.
    const QByteArray ownUser = userText(10, 1, role1, 3), inheriting = userText(11, 2, role2, -1),
                     orphan = userText(12, 99, role1, 2);
    insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"), QStringLiteral("10,1,1,") + hex(ownUser));
    insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"), QStringLiteral("11,2,2,") + hex(inheriting));
    insert(QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,MEDECINS_ID,RT_ROLE_ID,DATA"), QStringLiteral("12,3,99,") + hex(orphan));
    // The missing role is told through the application's information
    // message.
    auto dialog = std::make_shared<test_support::RecordingDialog>();
    dialog->recordAll = true;
    // The recording dialog is put in place before the run and the factory is reset straight after
    // it, so that tests which follow do not share the recorder.
    TOrvAppComponentFactory::Instance().SetDialog(dialog);
    metadataChanged();
    const QString log = runInLanguage(61048, QStringLiteral("RUS"), DatabaseFolderText());
    TOrvAppComponentFactory::Instance().Reset();
    // The three are role 1, role 2 and user 10. User 11 has no value of his own to raise, and user
    // 12 is passed over for want of his role.
    EXPECT_TRUE(log.contains(QStringLiteral("raised in 3 profiles"))) << log.toStdString();
    // (The later steps that walk the same profiles tell it again: their
    // own tests.)
    EXPECT_EQ(dialog->messages.join(u'|').toStdString(), "Роль [99] пользователя не найдена");
    // Asserted because the next line takes the first entry. One message in total also means that
    // the two users whose roles exist caused none.
    ASSERT_EQ(dialog->types.size(), 1);
    EXPECT_EQ(dialog->types.first(), mtInformation);

    const auto data = [&](const QString &sql) { return test_support::Value(access, sql).toByteArray(); };
    const auto levels = [](TRTProfile &p) {
        return QStringLiteral("%1,%2,%3")
            .arg(QString::number(p.GetValue(QStringLiteral("emkEdit"))->AsEnum()),
                 QString::number(p.GetValue(QStringLiteral("emkEditFiz"))->AsEnum()),
                 QString::number(p.GetValue(QStringLiteral("emkEditOrg"))->AsEnum()))
            .toStdString();
    };
    // Role 1 goes from 1,6,0 to 2,6,0 and role 2 from 5,2,3 to 5,3,4: a level of 0 and one at its
    // greatest stay, the rest go up by one.
    const struct
    {
        int role;
        const char *expected;
    } roles[] = {{1, "2,6,0"}, {2, "5,3,4"}};
    QHash<int, QByteArray> roleData;
    for (const auto &r : roles) {
        TRTProfile p(QStringLiteral("RT_ROLE"));
        p.SetId(r.role);
        // The raised data of each role is kept, because a user's profile can only be read on top
        // of the role it inherits from.
        roleData[r.role] = data(QStringLiteral("select DATA from RT_ROLE where RT_ROLE_ID = %1").arg(r.role));
        p.LoadFromText(roleData[r.role]);
        EXPECT_EQ(levels(p), r.expected) << r.role;
    }
    const struct
    {
        int user, role;
        const char *expected;
        // User 10 gets 4 from his own 3 and takes 6 and 0 from role 1. User 11 shows exactly the
        // raised levels of role 2; had the step also raised what he inherits, his second level
        // would be 4 instead of 3.
        bool ownEdit;
    } users[] = {{10, 1, "4,6,0", true}, {11, 2, "5,3,4", false}};
    for (const auto &u : users) {
        TRTUserProfile p(QStringLiteral("RT_ROLE"));
        p.SetId(u.user);
        p.SetRoleId(u.role);
        p.LoadFromText(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = %1").arg(u.user)), roleData[u.role]);
        EXPECT_EQ(levels(p), u.expected) << u.user;
        // The raise must not turn an inherited value into one of the user's own, or later changes
        // of the role would no longer reach him.
        EXPECT_EQ(p.GetValue(QStringLiteral("emkEdit"))->IsOwn(), u.ownEdit) << u.user;
    }
    // The data of the user without a role is compared byte by byte: he is only reported, and his
    // profile is not even saved again in another form.
    EXPECT_EQ(data(QStringLiteral("select DATA from RT_USER where RT_USER_ID = 12")), orphan);
}

// ------------------------------------------------------------ schema

TEST_F(Steps61001, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    // Compares the listed tables with the stored text steps_61001_schema.txt. Because the database
    // has gone through the whole chain, a change in any earlier step that alters one of these
    // tables shows up here too; a table a new step touches has to be added to the list to be
    // covered.
    OpenAt(61048);
    const QStringList tables = {"CURE_STANDART",       "DEVERS",        "DIR_ANSW",          "DM_LOTS", "FM_CLINK",
                                "EXPORT_MODULE",       "FM_BILLDET",    "FM_BILLDET_DISCOUNT", "FM_BILLDET_PAY",
                                "FM_CLINK_DISCOUNT",   "FM_CLINK_PATIENTS", "FM_CLINK_PATIENTS_EXTORG",
                                "FM_CLINK_PATIENTS_ORG", "FM_CLINK_PROG", "FM_COLOR",          "FM_DISCOUNT",
                                "FM_INVOICE",          "FM_ORGGRP",     "FM_SERV_DISCOUNT",  "MEDECINS",
                                "MODELS",              "MOTCONSU",      "PATDIREC",          "PATIENTS",
                                "PATIENTS_DISCOUNT",   "PL_DAY",        "PL_EXAM_ORG",       "PL_EXROL",
                                "PL_PARAM",            "PL_SUBJ",       "PL_SUROL"};
    QStringList dump = stepdb::SchemaDump(access, tables);
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_61001_schema.txt"));
}

} // namespace test_steps_61001_cpp
