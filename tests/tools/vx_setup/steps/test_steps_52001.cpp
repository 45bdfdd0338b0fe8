// The DATABASE steps 52001 to 53010 on databases made by the program's own
// run: the cost-price procedures of each version on a small stock, the
// patient links of the DATA tables, the tax kinds of the lots and the
// schema the steps leave.
#include "tests/tools/vx_setup/steps/stepdb_fixture.h"
#include "tools/vx_setup/steps/engine/stepengine.h"

#include "tests/support/query_rows.h"

#include <QtCore/QDateTime>
#include <QtCore/QRandomGenerator>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

namespace test_steps_52001_cpp {

class Steps52001 : public stepdb::StepDatabase
{
protected:
    QString rows(const QString &sql) { return test_support::RowsText(access, sql); }
    // A number as text ("" for NULL), to four decimals at most.
    QString number(const QString &sql)
    {
        const QVariant v = test_support::Value(access, sql);
        return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 10);
    }
    // A row with the given values, every other required column 0, the
    // table's triggers off.
    void insert(const QString &table, const QString &columns, const QString &values)
    {
        QStringList cs = columns.split(u','), vs = values.split(u',');
        for (const QString &c : test_support::Column(
                 access, QStringLiteral("select FIELD_NAME from METAFIELD where TABLE_NAME = '%1' and REQUIRED = 1")
                             .arg(table)))
            if (!cs.contains(c, Qt::CaseInsensitive)) {
                cs << c;
                vs << QStringLiteral("0");
            }
        access.ExecSQL(QStringLiteral("alter table %1 disable trigger all").arg(table));
        access.ExecSQL(QStringLiteral("insert %1(%2) values(%3)").arg(table, cs.join(u','), vs.join(u',')));
        access.ExecSQL(QStringLiteral("alter table %1 enable trigger all").arg(table));
    }
    void runTo(int version)
    {
        const stepdb::TChainRun run = RunTo(version);
        ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), version);
    }
    // Cost 1 (material) has goods 10 (factor 2) and 11 (no factor) with
    // lot 100 (price 10, 3 in stock), lot 101 (price 20, 1 in stock) and
    // lot 102 (price 99, in no warehouse); cost 2 has no goods.  Currency
    // 1, rate type 1: 4 two days ago, 2 yesterday, 100 tomorrow.  The lots'
    // tax rates 1 and 2 belong to the taxes 11 and 12.
    void smallStock()
    {
        insert("DM_COST_GROUPS", "DM_COST_GROUPS_ID,COST_GROUP_TYPE", "1,'M'");
        insert("DM_COSTS", "DM_COSTS_ID,DM_COST_GROUPS_ID,PRICE_TYPE,PRICE", "1,1,'M',1.5");
        insert("DM_COSTS", "DM_COSTS_ID,DM_COST_GROUPS_ID,PRICE_TYPE,PRICE", "2,1,'M',7");
        insert("DM_MEDS", "DM_MEDS_ID,CODE,DM_COSTS_ID,COST_PACK", "10,'M10',1,2");
        insert("DM_MEDS", "DM_MEDS_ID,CODE,DM_COSTS_ID,COST_PACK", "11,'M11',1,null");
        insert("FM_TAXE", "FM_TAXE_ID,CODE", "11,'T11'");
        insert("FM_TAXE", "FM_TAXE_ID,CODE", "12,'T12'");
        insert("FM_TAXE_DET", "FM_TAXE_DET_ID,FM_TAXE_ID", "1,11");
        insert("FM_TAXE_DET", "FM_TAXE_DET_ID,FM_TAXE_ID", "2,12");
        for (const char *lot : {"100,10,10", "101,11,20", "102,10,99"})
            insert("DM_LOTS", "DM_LOTS_ID,DM_MEDS_ID,DEV_PRICE,NDS_IN_RATE,MARKUP_NDS", QLatin1String(lot) + ",1,2");
        insert("DM_WAREHOUSE", "DM_WAREHOUSE_ID,DM_LOTS_ID,QUANTITY", "1,100,3");
        insert("DM_WAREHOUSE", "DM_WAREHOUSE_ID,DM_LOTS_ID,QUANTITY", "2,101,1");
        insert("FM_DEVISE_COURS", "FM_DEVISE_COURS_ID,FM_DEVISE_ID,FM_COURS_TYPE_ID,COURS,COURS_DATE",
               "1,1,1,4,getdate()-2");
        insert("FM_DEVISE_COURS", "FM_DEVISE_COURS_ID,FM_DEVISE_ID,FM_COURS_TYPE_ID,COURS,COURS_DATE",
               "2,1,1,2,getdate()-1");
        insert("FM_DEVISE_COURS", "FM_DEVISE_COURS_ID,FM_DEVISE_ID,FM_COURS_TYPE_ID,COURS,COURS_DATE",
               "3,1,1,100,getdate()+1");
    }
};

// Each version of the pricing procedures on the same stock: the plain
// average of the lots in stock, then in a currency at its latest rate,
// then weighted by quantity and factor; every cost priced at once, and by
// the settings' currency and rate type.
TEST_F(Steps52001, CostPricesOfEachVersion)
{
    struct Case
    {
        int version;
        const char *statement; // run first (may be empty)
        const char *check, *expected;
    };
    const char *price = "select PRICE from DM_COSTS where DM_COSTS_ID = %1";
    const Case cases[] = {
        {52007, "", "declare @r money exec GetMiddleCostPrice 1, @r output select @r", "15"},
        // No lot in stock: no price.
        {52007, "", "declare @r money exec GetMiddleCostPrice 2, @r output select @r", ""},
        {52007, "exec ProcessCostPrices 0", "1", "15"},
        {52007, "", "2", ""},
        {52008, "", "declare @r money exec GetMiddleCostPrice 1, 1, 1, @r output select @r", "7.5"},
        // No rate of that currency dated today or earlier.
        {52008, "", "declare @r money exec GetMiddleCostPrice 1, 2, 1, @r output select @r", ""},
        {52008, "exec ProcessCostPrices 1, 1, 1", "1", "7.5"},
        {53003, "", "declare @r money exec GetMiddleCostPrice 1, 1, 1, @r output select @r", "3.5714"},
        {53003, "", "declare @r money exec GetMiddleCostPrice 2, 1, 1, @r output select @r", ""},
        {53006,
         "update DM_COSTS set PRICE = 0 insert FM_PARAMS(PRM_NAME, PRM_VALUE) values('PRICE_DEVISE', '1') "
         "insert FM_PARAMS(PRM_NAME, PRM_VALUE) values('CASH_COURS_TYPE', '1') exec RecalculateCosts",
         "1", "3.5714"},
        {53006, "", "2", ""},
    };
    OpenBefore(52007);
    smallStock();
    int at = 52006;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1: %2 / %3").arg(c.version).arg(QLatin1String(c.statement), QLatin1String(c.check)).toStdString());
        if (c.version != at) {
            runTo(c.version);
            at = c.version;
        }
        if (*c.statement)
            access.ExecSQL(QLatin1String(c.statement));
        const QString check = QLatin1String(c.check);
        EXPECT_EQ(number(check.startsWith(QLatin1String("select")) || check.startsWith(QLatin1String("declare"))
                             ? check
                             : QString::fromLatin1(price).arg(check)),
                  QLatin1String(c.expected));
    }
}

// 53005: the lots take the tax kinds of their rates, then both columns are
// required.
TEST_F(Steps52001, LotsTakeTheTaxKindsOfTheirRates)
{
    OpenBefore(52007);
    smallStock();
    runTo(53005);
    EXPECT_EQ(rows(QStringLiteral("select DM_LOTS_ID, FM_TAXE_DET_IN_ID, FM_TAXE_DET_OUT_ID, FM_TAXE_IN_ID, FM_TAXE_OUT_ID "
                                  "from DM_LOTS order by DM_LOTS_ID")),
              QStringLiteral("100|1|2|11|12;101|1|2|11|12;102|1|2|11|12"));
    EXPECT_EQ(rows(QStringLiteral("select name, isnullable from syscolumns where id = object_id('DM_LOTS') and name like "
                                  "'FM_TAXE_%_ID' and name <> 'FM_TAXENSP_ID' order by name")),
              QStringLiteral("FM_TAXE_DET_IN_ID|0;FM_TAXE_DET_OUT_ID|0;FM_TAXE_IN_ID|0;FM_TAXE_OUT_ID|0"));
}

// 53002 links to PATIENTS only the DATA tables with a patient column that
// are neither views nor derived from a base table.
TEST_F(Steps52001, DataTablesWithAPatientAreLinkedToIt)
{
    struct Table
    {
        const char *name, *columns, *kind, *base;
    };
    struct Case
    {
        QList<Table> tables;
        const char *linked; // the fixture tables that get the link
    };
    const Case cases[] = {
        {{}, ""},
        // The engine stores the names in capitals.
        {{{"DATA_A", "PATIENTS_ID", "", ""},
          {"DATA_B", "", "", ""},
          {"DATA_V", "PATIENTS_ID", "V", ""},
          {"DATA_C", "PATIENTS_ID", "", "DATA_A"},
          {"Data_L", "PATIENTS_ID", "", ""},
          {"XDATA_D", "PATIENTS_ID", "", ""}},
         "DATA_A,Data_L"},
    };
    const QString links = QStringLiteral("select CHILD, KEY_FIELDS, REF_FIELDS, DEL_ACT from TABLELINK where PARENT = "
                                         "'PATIENTS' and upper(CHILD) like '%DATA%' order by CHILD");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.linked);
        OpenBefore(53002);
        const QString before = rows(links);
        for (const Table &t : c.tables) {
            const QString name = QLatin1String(t.name);
            const QString key = name + QStringLiteral("_ID");
            if (QLatin1String(t.kind) == QLatin1String("V"))
                access.ExecSQL(QStringLiteral("create view %1 as select DATA_A_ID as %2, PATIENTS_ID from DATA_A").arg(name, key));
            else
                access.ExecSQL(QStringLiteral("create table %1 (%2 int not null primary key%3)")
                                   .arg(name, key, *t.columns ? QStringLiteral(", PATIENTS_ID int null") : QString()));
            access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS, SYSTEM, REPL, OBJECT_KIND, BASE_TABLE) "
                                          "values('%1', '%2', 0, 0, %3, %4)")
                               .arg(name, key, *t.kind ? "'" + QLatin1String(t.kind) + "'" : QStringLiteral("null"),
                                    *t.base ? "'" + QLatin1String(t.base) + "'" : QStringLiteral("null")));
            QStringList fields = {key};
            if (*t.columns)
                fields << QStringLiteral("PATIENTS_ID");
            int ord = 0;
            for (const QString &f : fields)
                access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, METATYPE, "
                                              "CUSTOM, DATATYPE, FSIZE, FPREC, ORD) select '%1', '%2', %3, VISIBLE, "
                                              "METATYPE, null, DATATYPE, FSIZE, FPREC, %4 from METAFIELD where "
                                              "TABLE_NAME = 'PATIENTS' and FIELD_NAME = 'PATIENTS_ID'")
                                   .arg(name, f, f == key ? QStringLiteral("1") : QStringLiteral("0"))
                                   .arg(++ord));
        }
        // As a change of the schema does; far past the versions of the
        // metadata cached for databases of this name by earlier runs.
        access.ExecSQL(QStringLiteral("update CACHESYS set VERSION = VERSION + %1 where upper(ALIAS) in "
                                      "('META_TABLES', 'META_FIELDS', 'META_LINKS')")
                           .arg(QRandomGenerator::global()->bounded(1 << 30) + (1 << 20)));
        runTo(53002);
        QStringList expected;
        if (!before.isEmpty())
            expected << before;
        for (const QString &t : QString::fromLatin1(c.linked).split(u',', Qt::SkipEmptyParts))
            expected << t.toUpper() + QStringLiteral("|PATIENTS_ID|PATIENTS_ID|C");
        expected.sort(Qt::CaseInsensitive);
        QStringList got = rows(links).split(u';', Qt::SkipEmptyParts);
        got.sort(Qt::CaseInsensitive);
        EXPECT_EQ(got.join(u';'), expected.join(u';'));
    }
}

// The tables the steps declare, as the catalogue and the metadata hold them
// after 53010, kept as the reviewed expectation.
TEST_F(Steps52001, TheSchemaAfter53010IsTheReviewedOne)
{
    OpenAt(53010);
    const QStringList tables = {"DM_COSTS",   "DM_LOTS",   "DM_MED_BACKLOG", "DM_MEDS",        "EXP_HTML_SETUP",
                                "FM_ACCOUNT_TRAN", "FM_CONTR", "FM_PAYMODE",  "FM_SERV",        "MEDECINS",
                                "PATDIREC",   "PATIENTS",  "PL_EXAM",        "PL_PATGR",       "PL_SUBJ",
                                "PLANNING"};
    QStringList dump = stepdb::SchemaDump(access, tables);
    // The cost folders are gone.
    dump << QStringLiteral("DM_COST_FOLDERS: ") +
                test_support::Value(access, QStringLiteral("select isnull(object_id('DM_COST_FOLDERS'), 0)")).toString();
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("steps_52001_schema.txt"));
}

} // namespace test_steps_52001_cpp
