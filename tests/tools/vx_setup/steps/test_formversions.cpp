// The form versions 45201 to 50002 of module DATABASE on databases made by
// the program's own run: the order of the two components of 45311, the
// alternative versions, and the trigger parts and RenderServ on rows.
#include "tests/tools/vx_setup/steps/stepdb_fixture.h"
#include "tools/vx_setup/steps/database/s06/formversions.h"
#include "tools/vx_setup/steps/engine/stepengine.h"

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/query_rows.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace test_formversions_cpp {

class FormVersions : public stepdb::StepDatabase
{
protected:
    // Where the log names the version component (-1: not run).
    static qsizetype at(const QString &log, const char *component)
    {
        const QRegularExpression line(QStringLiteral("DBVersion: %1\\b").arg(QLatin1String(component)));
        return log.indexOf(line);
    }
    bool hasColumn(const char *table, const char *column)
    {
        return !test_support::Value(access, QStringLiteral("select col_length('%1', '%2')")
                                                .arg(QLatin1String(table), QLatin1String(column)))
                    .isNull();
    }
};

TEST(FormVersionText, TwentySixComponentsInTheDataModulesOrder)
{
    EXPECT_EQ(formversions::Numbers().size(), 25);
    EXPECT_EQ(formversions::HighestVersion(), 50002);
    const QString text = formversions::DeclarationText();
    EXPECT_EQ(text.count(QStringLiteral("\nversion ")), 26);
    EXPECT_EQ(text.count(QStringLiteral("\ntable ")), 44);
    // dbv245311 stands after 45313, before 45314.
    EXPECT_LT(text.indexOf(QStringLiteral("version 45313 dbv45313")), text.indexOf(QStringLiteral("dbv245311")));
    EXPECT_LT(text.indexOf(QStringLiteral("dbv245311")), text.indexOf(QStringLiteral("version 45314 dbv45314")));
}

// The step data module carries the components as its form does.
TEST(FormVersionText, TheStepDataModuleCarriesTheComponents)
{
    TdmMedicine dm;
    QStringList names;
    for (TDBVersion *v : dm.FormVersions) {
        names << v->Name();
        EXPECT_EQ(v->ModuleName, QStringLiteral("DATABASE"));
        EXPECT_EQ(v->Owner(), &dm);
    }
    EXPECT_EQ(names.size(), 26);
    EXPECT_EQ(names.indexOf(QStringLiteral("dbv245311")), names.indexOf(QStringLiteral("dbv45313")) + 1);
    EXPECT_EQ(dm.FormVersion(QStringLiteral("dbv45305"))->AlterVersions, QStringLiteral("45202"));
    EXPECT_EQ(dm.FormVersion(QStringLiteral("dbv245311"))->AlterVersions, QStringLiteral("45204"));
    EXPECT_EQ(dm.FormVersion(QStringLiteral("dbv45315"))->AlterVersions, QStringLiteral("45204"));
    EXPECT_TRUE(dm.FormVersion(QStringLiteral("dbv45201"))->BeforeExecute);
    EXPECT_TRUE(dm.FormVersion(QStringLiteral("dbv45319"))->AfterExecute);
    EXPECT_FALSE(dm.FormVersion(QStringLiteral("dbv45320"))->AfterExecute);
    int tables = 0, unnamed = 0;
    for (TComponent *c : OwnedComponents(&dm))
        if (auto *ts = qobject_cast<TTableStruct *>(c); ts && dm.FormVersions.contains(ts->DBVersion())) {
            ++tables;
            unnamed += ts->TableName.isEmpty() ? 1 : 0;
            EXPECT_TRUE(ts->System);
            EXPECT_FALSE(ts->Replication);
        }
    EXPECT_EQ(tables, 44);
    EXPECT_EQ(unnamed, 1);
    ASSERT_EQ(dm.rMed2->From().Count(), 1);
    EXPECT_EQ(dm.rMed2->From().GetItem(0)->TableName(), QStringLiteral("MEDECINS"));
    EXPECT_TRUE(dm.rMed2->From().GetItem(0)->Updates());
    EXPECT_EQ(dm.rMed2->PacketRecords, -1);
    EXPECT_EQ(dm.cMed2->Request(), dm.rMed2);
    EXPECT_TRUE(dm.cMed2->CachedUpdates);
    EXPECT_EQ(dm.RInvPayDetail->SQL().Count(), 0);
}

// The pending order of the two components of 45311 by the stored version.
TEST_F(FormVersions, TheTwoComponentsOf45311RunInThePendingListsOrder)
{
    struct Case
    {
        int stored;
        bool secondRuns;
        const char *before; // the second component runs after this one
        const char *after;  // and before this one
    };
    const Case cases[] = {
        {45200, true, "dbv45311", "dbv45312"},
        {45310, true, "dbv45313", "dbv45314"},
        {45311, false, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        OpenAt(c.stored);
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), c.stored);
        const stepdb::TChainRun run = RunTo(50002);
        ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 50002);
        const qsizetype second = at(run.Log, "dbv245311");
        if (!c.secondRuns) {
            EXPECT_LT(second, 0) << run.Log.toStdString();
            continue;
        }
        EXPECT_GT(second, at(run.Log, c.before)) << run.Log.toStdString();
        EXPECT_LT(second, at(run.Log, c.after)) << run.Log.toStdString();
    }
}

// A database that took the changes under another number: the version is
// recorded, its tables are passed over and the log says so.
TEST_F(FormVersions, AlternativeVersionsAreRecordedButNotApplied)
{
    struct Case
    {
        const char *alias;
        int canceled;
        const char *table, *column; // the column the marked versions would add
    };
    const Case cases[] = {
        {"DATABASE#45202", 1, "DEVERS", "GEN_FROM"},
        {"database#45204", 2, "FM_BILL", "EXT_NUM"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alias);
        OpenAt(45200);
        access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('%1', 1)").arg(QLatin1String(c.alias)));
        const stepdb::TChainRun run = RunTo(50002);
        ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
        EXPECT_EQ(run.Log.count(QStringLiteral("Execution canceled: alternative versions was found.")), c.canceled)
            << run.Log.toStdString();
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 50002);
        EXPECT_FALSE(hasColumn(c.table, c.column));
    }
}

// After 50002: the markers, the new tables and what the versions changed.
TEST_F(FormVersions, TheVersionsLeaveTheirTablesMarkersAndProcedures)
{
    OpenAt(50002);
    EXPECT_EQ(test_support::Column(access, QStringLiteral("select ALIAS from CACHESYS where ALIAS like 'UPG[_]%' "
                                                          "order by ALIAS")),
              QStringList({"UPG_45201", "UPG_45301", "UPG_45302", "UPG_45303", "UPG_45304"}));
    for (const char *table : {"LM_QC_TEST", "LM_QC_REFVAL", "LM_QC_DATA", "PL_ROLE", "PL_SUROL", "PL_EXROL",
                              "PL_EXT", "PL_LINK"})
        EXPECT_FALSE(test_support::Value(access, QStringLiteral("select object_id('%1')").arg(QLatin1String(table)))
                         .isNull())
            << table;
    struct Column
    {
        const char *table, *column;
        bool present;
    };
    const Column columns[] = {
        {"CODEBASE", "GLOSS_ID", true},     {"CODEBASE", "ChampID", false},     {"CODEBASE", "CBTABLES_ID", true},
        {"GLOSS", "CODEBASE_ID", false},    {"FM_BILL", "EXT_NUM", true},       {"FM_BILL", "PL_SUBJ_ID", false},
        {"FM_BILL", "KABINET", true},       {"FM_PAYMENTS", "UNDO_AMOUNT", true}, {"MEDECINS", "LOGIN2", true},
        {"DM_GROUPS", "REP_GROUP", true},   {"PL_EXAM", "CONFLICT_MODE", true}, {"FM_ACCOUNT_TRAN", "FM_ACCOUNT_DEBIT_ID", false},
    };
    for (const Column &c : columns)
        EXPECT_EQ(hasColumn(c.table, c.column), c.present) << c.table << "." << c.column;
    // The flag added as required to a table with rows is filled.
    EXPECT_EQ(test_support::Value(access, QStringLiteral("select count(*) from DM_GROUPS where REP_GROUP is null"))
                  .toInt(),
              0);
    // The custom lines as the metadata holds them.
    EXPECT_EQ(test_support::Value(access, QStringLiteral("select CUSTOM from METAFIELD where TABLE_NAME = 'FM_PAYMODE' "
                                                         "and FIELD_NAME = 'PAYMODE_TYPE'"))
                  .toString()
                  .contains(QStringLiteral("LookupKeys=0,1,2,3")),
              true);
    EXPECT_TRUE(test_support::Value(access, QStringLiteral("select object_id('RenderServ')")).isValid());
}

} // namespace test_formversions_cpp

namespace test_formversions_cpp {

// Rows of the finance tables: every required column filled (0), the given
// values over them; with the table's triggers off unless Fire.
class FormVersionRows : public FormVersions
{
protected:
    void insert(const char *table, const QList<QPair<const char *, QString>> &values, bool fire = false)
    {
        const QString name = QLatin1String(table);
        QStringList columns, texts;
        for (const auto &[c, v] : values) {
            columns << QLatin1String(c);
            texts << v;
        }
        for (const QString &c : test_support::Column(
                 access, QStringLiteral("select FIELD_NAME from METAFIELD where TABLE_NAME = '%1' and REQUIRED = 1")
                             .arg(name)))
            if (!columns.contains(c, Qt::CaseInsensitive)) {
                columns << c;
                texts << QStringLiteral("0");
            }
        const QString sql = QStringLiteral("insert %1(%2) values(%3)").arg(name, columns.join(u','), texts.join(u','));
        if (!fire)
            access.ExecSQL(QStringLiteral("alter table %1 disable trigger all").arg(name));
        access.ExecSQL(sql);
        if (!fire)
            access.ExecSQL(QStringLiteral("alter table %1 enable trigger all").arg(name));
    }
    QString value(const QString &sql) { return test_support::Value(access, sql).toString(); }
};

// RenderServ after 45310 and the payment triggers of 45320: a service is
// settled when its invoice is paid in full; a return adds to the returned
// amount of the payment it returns and its deletion takes it back.
TEST_F(FormVersionRows, PaymentsKeepTheServiceRenderedAndTheReturnedAmount)
{
    OpenAt(50002);
    insert("FM_BILLDET", {{"FM_BILLDET_ID", "1"}});
    insert("FM_ACCOUNT_TRAN", {{"FM_ACCOUNT_TRAN_ID", "20"}});
    insert("FM_BILLDET_PAY", {{"FM_BILLDET_PAY_ID", "10"},
                              {"FM_BILLDET_ID", "1"},
                              {"PATIENTS_ID", "1"},
                              {"FM_INVOICE_ID", "5"},
                              {"INVOICE_AMOUNT", "100"}});
    const QString rendered = QStringLiteral("select cast(RENDERED as int) from FM_BILLDET where FM_BILLDET_ID = 1");
    access.ExecSQL(QStringLiteral("exec RenderServ 1"));
    EXPECT_EQ(value(rendered), QStringLiteral("0"));

    struct Case
    {
        const char *statement;
        const char *rendered, *undone;
    };
    const Case cases[] = {
        {"insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, FM_ACCOUNT_TRAN_ID, TRAN_AMOUNT, TAXE_PERC, "
         "TAXE_AMOUNT) values(30, 10, 20, 100, 0, 0)",
         "1", ""},
        {"insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, FM_ACCOUNT_TRAN_ID, TRAN_AMOUNT, TAXE_PERC, "
         "TAXE_AMOUNT, MAIN_PAYMENTS_ID) values(31, 10, 20, -40, 0, 0, 30)",
         "0", "40"},
        {"delete from FM_PAYMENTS where FM_PAYMENTS_ID = 31", "1", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        access.ExecSQL(QLatin1String(c.statement));
        EXPECT_EQ(value(rendered), QLatin1String(c.rendered));
        const QString undone = value(QStringLiteral("select UNDO_AMOUNT from FM_PAYMENTS where FM_PAYMENTS_ID = 30"));
        EXPECT_EQ(undone.isEmpty() ? QString() : QString::number(undone.toDouble()), QLatin1String(c.undone));
    }
}

// The bill delete parts: the bill's answers without an answer record go
// with it, and so do those without a bill.
TEST_F(FormVersionRows, DeletingABillDeletesItsOpenAnswers)
{
    OpenAt(50002);
    insert("FM_BILL", {{"FM_BILL_ID", "50"}});
    insert("DIR_ANSW", {{"DIR_ANSW_ID", "1"}, {"FM_BILL_ID", "50"}});
    insert("DIR_ANSW", {{"DIR_ANSW_ID", "2"}});
    insert("DIR_ANSW", {{"DIR_ANSW_ID", "3"}, {"FM_BILL_ID", "51"}});
    access.ExecSQL(QStringLiteral("delete from FM_BILL where FM_BILL_ID = 50"));
    EXPECT_EQ(test_support::Column(access, QStringLiteral("select DIR_ANSW_ID from DIR_ANSW order by 1")),
              QStringList({"3"}));
}

// 45302: the event of a record follows its answers and bills.
TEST_F(FormVersionRows, TheEventOfARecordReachesItsAnswersAndBills)
{
    OpenAt(50002);
    insert("FM_BILL", {{"FM_BILL_ID", "50"}});
    insert("FM_BILL", {{"FM_BILL_ID", "60"}});
    insert("MOTCONSU", {{"MOTCONSU_ID", "1"}});
    insert("MOTCONSU", {{"MOTCONSU_ID", "2"}});
    insert("PATDIREC", {{"PATDIREC_ID", "7"}, {"MOTCONSU_ID", "1"}});
    insert("DIR_ANSW", {{"DIR_ANSW_ID", "8"}, {"PATDIREC_ID", "7"}, {"MOTCONSU_RESP_ID", "2"}});
    insert("DIR_ANSW", {{"DIR_ANSW_ID", "9"}, {"PATDIREC_ID", "7"}, {"FM_BILL_ID", "50"}});
    const QString events = QStringLiteral(
        "select (select isnull(str(MOTCONSU_EV_ID, 1), '-') from MOTCONSU where MOTCONSU_ID = 1) + "
        "(select isnull(str(MOTCONSU_EV_ID, 1), '-') from MOTCONSU where MOTCONSU_ID = 2) + "
        "(select isnull(str(MOTCONSU_EV_ID, 1), '-') from FM_BILL where FM_BILL_ID = 50) + "
        "(select isnull(str(MOTCONSU_EV_ID, 1), '-') from FM_BILL where FM_BILL_ID = 60)");
    struct Case
    {
        const char *statement;
        const char *events; // record 1, answer 2, bill 50, bill 60
    };
    const Case cases[] = {
        // 1 (i): a named event is its own; 2 (i), (ii): its answers and the
        // bills of its open answers follow.
        {"update MOTCONSU set EV_NAME = 'ev' where MOTCONSU_ID = 1", "111-"},
        // 3 and 2 (iii): the bill the record names gets its event.
        {"update MOTCONSU set FM_BILL_ID = 60 where MOTCONSU_ID = 1", "1111"},
        // 1 (iii), (iv): no name, no event; the record's changed event
        // reaches its bills again (2, recursive triggers of 45301).
        {"update MOTCONSU set EV_NAME = null where MOTCONSU_ID = 1", "----"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        access.ExecSQL(QLatin1String(c.statement));
        EXPECT_EQ(value(events), QLatin1String(c.events));
    }
}

} // namespace test_formversions_cpp

namespace test_formversions_cpp {

// The schema the form versions leave, as the catalogue and the metadata
// hold it after 50002, for every table they declare: the metadata row and
// trigger parts, the fields, the links and the indexes.  Kept as
// expect/formversions_schema.txt (reviewed); a missing file is written and
// the test fails so that it is looked at.
TEST_F(FormVersions, TheSchemaAfter50002IsTheReviewedOne)
{
    OpenAt(50002);
    QStringList tables;
    for (const QString &line : formversions::DeclarationText().split(u'\n')) {
        const QStringList words = line.simplified().split(u' ');
        if (words.size() >= 4 && words[0] == QLatin1String("table") && words[3] != QLatin1String("-") &&
            !tables.contains(words[3]))
            tables << words[3];
    }
    tables.sort();
    QStringList dump = stepdb::SchemaDump(access, tables, false);
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("formversions_schema.txt"));
}

} // namespace test_formversions_cpp
