// The DATABASE steps from 75225 on: the schema they leave, the conversion
// of products to their smallest unit with its log file, the release of
// direction answers by appointments, and what the SQL Server work does on
// another server.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/common/app/windowhelpers.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_75225_cpp {

constexpr int LastStep = 75262;

class Steps75225 : public stepdb::StepRows
{
protected:
    std::string value(const char *sql) { return rows(QString::fromUtf8(sql)).toStdString(); }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
};

// ------------------------------------------------------------ the whole file

TEST_F(Steps75225, TheSchemaAfterTheLastStepIsTheReviewedOne)
{
    OpenBefore(75225);
    db->SetJournalLimit(0);
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(LastStep);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    std::cout << "steps 75225 to " << LastStep << ": " << run.Seconds << " s" << std::endl;
    expectEveryObjectRan(from);
    const QStringList dumped = {"DM_DEM_GOODS",     "DM_DEM_GOODS_TREE", "DM_DOC",      "DM_LOTS",
                                "DM_MEDS_WRITEOFF", "DM_MEDS_WRITEOFF_TRANSFERS", "DM_MED_BACKLOG", "DM_MIXTURES",
                                "DM_TRANSFERS",     "DM_WAREHOUSE",      "DM_WAREHOUSE_DIFF", "DS_PARAMS",
                                "DS_RESTESTS",      "HO_RESDET",         "LAB_DEVS",    "LAB_METHODS",
                                "NORM_VALS",        "PATIENTS",          "PLANNING"};
    stepdb::ExpectReviewedText(stepdb::SchemaDump(access, dumped).join(u'\n') + u'\n',
                               QStringLiteral("steps_75225_schema.txt"));
    const stepdb::TChainRun again = RunTo(LastStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

// ------------------------------------------------------------ the smallest unit

// Units 10 (the stock unit of both products), 20 (a tenth of it) and 30
// (a hundredth); product 1 "Aspirin" may take 20, product 2 "Bandage" is
// what each case makes of it.
class Steps75225Units : public Steps75225
{
protected:
    void SetUp() override
    {
        Steps75225::SetUp();
        SetShellExecuteFunc([this](const QString &file, const QString &, const QString &, int show) -> quint32 {
            opened << QStringLiteral("%1 %2").arg(QFileInfo(file).fileName()).arg(show);
            return 33;
        });
    }
    void TearDown() override
    {
        SetShellExecuteFunc({});
        Steps75225::TearDown();
    }
    void clearLogs()
    {
        for (const QString &f : QDir(DatabaseFolder()).entryList(logs))
            QFile::remove(QDir(DatabaseFolder()).filePath(f));
    }
    void products()
    {
        clearLogs();
        fixtures({"insert DM_MEASURE(DM_MEASURE_ID, LABEL) values (910, 'box')",
                  "insert DM_MEASURE(DM_MEASURE_ID, LABEL) values (920, 'pack')",
                  "insert DM_MEASURE(DM_MEASURE_ID, LABEL) values (930, 'piece')",
                  "insert DM_MEDS(DM_MEDS_ID, LABEL, DM_MEASURE_ID) values (901, 'Aspirin', 910)",
                  "insert DM_MEDS(DM_MEDS_ID, LABEL, DM_MEASURE_ID) values (902, 'Bandage', 910)",
                  "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
                  "MEDS_MEASURE_FACTOR, IS_DEFAULT) values (901, 901, 920, 1, 10, 0)",
                  "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID) values (901, 1, 0)",
                  "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (901, 901)"});
        opened.clear();
    }
    // The stock unit of both products.
    std::string units() { return value("select DM_MEASURE_ID from DM_MEDS where DM_MEDS_ID in (901, 902) order by DM_MEDS_ID"); }
    // The lines of the log file (none: no file).
    QStringList logLines()
    {
        const QStringList files = QDir(DatabaseFolder()).entryList(logs);
        if (files.size() != 1)
            return {QStringLiteral("%1 files").arg(files.size())};
        TStringList lines;
        lines.LoadFromFile(QDir(DatabaseFolder()).filePath(files[0]));
        QStringList out;
        for (int i = 0; i < lines.Count(); ++i)
            out << lines[i];
        return out;
    }
    const QStringList logs = {QStringLiteral("UpdateMedsMinMeas (*).log")};
    QStringList opened;
};

// Each product takes the unit of the lowest factor; an alternative of a
// null or 0 factor, or of factors 1 and 1, takes no part.  With nothing
// to convert the log file is there and empty, and nothing is opened.
TEST_F(Steps75225Units, EachProductTakesItsSmallestUnit)
{
    const struct
    {
        const char *name;
        std::vector<const char *> rows; // units of product 2
        const char *units;
    } cases[] = {
        {"no alternative", {}, "920;910"},
        {"a smaller unit", {"(902, 902, 930, 1, 100, 0)"}, "920;930"},
        {"the smallest of two", {"(902, 902, 920, 1, 10, 0)", "(903, 902, 930, 1, 100, 0)"}, "920;930"},
        {"a larger unit", {"(902, 902, 920, 10, 1, 0)"}, "920;910"},
        {"a null factor", {"(902, 902, 930, null, 100, 0)"}, "920;910"},
        {"a 0 factor", {"(902, 902, 930, 1, 0, 0)"}, "920;910"},
        {"factors 1 and 1", {"(902, 902, 930, 1, 1, 0)"}, "920;910"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(75225);
        products();
        for (const char *r : c.rows)
            fixture(QStringLiteral("insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, "
                                   "MEASURE_FACTOR, MEDS_MEASURE_FACTOR, IS_DEFAULT) values %1")
                        .arg(QLatin1String(r))
                        .toUtf8()
                        .constData());
        runTo(75225);
        EXPECT_EQ(units(), c.units);
        EXPECT_EQ(logLines(), QStringList());
        EXPECT_EQ(opened, QStringList());
    }
    // Nothing to convert at all.
    OpenBefore(75225);
    clearLogs();
    const stepdb::TChainRun run = RunTo(75225);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString();
    EXPECT_EQ(logLines(), QStringList());
    EXPECT_FALSE(run.Log.contains(QString::fromUtf8("При обновлении справочника"))) << run.Log.toStdString();
}

// A product that names a unit that does not exist, or a document line in
// a unit its product lacks, stops the step before any product changes:
// the log file explains and is opened; a line of factor 1 takes its
// product's stock unit instead.
TEST_F(Steps75225Units, WhatStandsInTheWayStopsTheConversion)
{
    const struct
    {
        const char *name, *row;
        int first;                 // 0: the step runs
        const char *lineUnit;      // the line's unit after
    } cases[] = {
        {"an alternative unit that does not exist",
         "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
         "MEDS_MEASURE_FACTOR, IS_DEFAULT) values (902, 902, 999, 1, 100, 0)",
         41, "910"},
        {"a line of factor 1 in a strange unit",
         "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, DM_MEASURE_ID, MEASURE_FACTOR, QUANTITY) "
         "values (902, 901, 901, 930, 1, 5)",
         0, "910"},
        {"a line of another factor in a strange unit",
         "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, DM_MEASURE_ID, MEASURE_FACTOR, QUANTITY) "
         "values (902, 901, 901, 930, 3, 5)",
         43, "930"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(75225);
        products();
        fixtures({"insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
                  "QUANTITY) values (901, 901, 901, 910, 1, 5)",
                  c.row});
        const stepdb::TChainRun run = RunTo(75225);
        EXPECT_EQ(value("select DM_MEASURE_ID from DM_TRANSFERS where DM_TRANSFERS_ID = 902"),
                  c.first == 41 ? "" : c.lineUnit);
        if (c.first == 0) {
            ASSERT_TRUE(run.Ok) << run.Error.toStdString();
            EXPECT_EQ(units(), "920;910");
            EXPECT_EQ(logLines(), QStringList());
            continue;
        }
        EXPECT_FALSE(run.Ok);
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 75224);
        EXPECT_EQ(units(), "910;910");
        const QStringList lines = logLines();
        ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(c.first == 41 ? "В базе данных найдены товары"
                                                                          : "В базы данных найдены документы")));
        EXPECT_EQ(lines[2], QString(70, u'='));
        EXPECT_TRUE(lines[3].startsWith(QLatin1String(c.first == 41 ? "select distinct m.dm_meds_id, m.label from"
                                                                      : "select d.dm_doc_id, d.accept_date")));
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened[0].startsWith(QLatin1String("UpdateMedsMinMeas ("))) << opened[0].toStdString();
        EXPECT_TRUE(opened[0].endsWith(QLatin1String(").log 1"))) << opened[0].toStdString();
        EXPECT_TRUE(run.Error.contains(lines[0])) << run.Error.toStdString();
        EXPECT_TRUE(run.Error.contains(QString::fromUtf8("Подробное описание ошибки смотри в лог файле")))
            << run.Error.toStdString();
        // The listing query runs and names the offending rows.
        EXPECT_NE(value(lines[3]), "");
    }
}

// A product whose conversion fails is logged and the others go on; the
// warning names the log file (the silent run writes it to its log), the
// file is opened and the version recorded.
TEST_F(Steps75225Units, AProductThatFailsIsLoggedAndTheOthersGoOn)
{
    OpenBefore(75225);
    products();
    // Product 2 may take unit 30, but its stock unit has a 0 factor: the
    // procedure refuses the change.
    fixtures({"insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
              "MEDS_MEASURE_FACTOR, IS_DEFAULT) values (902, 902, 930, 1, 100, 0)",
              "insert DM_MEDS_MEASURES(DM_MEDS_MEASURES_ID, DM_MEDS_ID, DM_MEASURE_ID, MEASURE_FACTOR, "
              "MEDS_MEASURE_FACTOR, IS_DEFAULT) values (903, 902, 910, 0, 1, 0)"});
    const stepdb::TChainRun run = RunTo(75225);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString();
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 75225);
    EXPECT_EQ(units(), "920;910");
    EXPECT_EQ(value("select count(*) from DM_MEDS_MEASURES where DM_MEDS_ID = 902"), "2");
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("Bandage (902): "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1String("no conversion factor"))) << lines[0].toStdString();
    EXPECT_TRUE(run.Log.contains(QString::fromUtf8("При обновлении справочника медикаментов были обнаружены ошибки")))
        << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QString::fromUtf8("Ошибки обновления сохранены в лог файл: ")))
        << run.Log.toStdString();
    EXPECT_EQ(opened.size(), 1);
}

// ------------------------------------------------------------ appointments

// An update of several appointments releases the direction answer of each
// one that is cancelled or changes status; the others keep theirs.
TEST_F(Steps75225, AppointmentsReleaseTheirDirectionAnswers)
{
    OpenBefore(75237);
    fixtures({"insert PLANNING(PLANNING_ID, DIR_ANSW_LINKED) values (1, 1)",
              "insert PLANNING(PLANNING_ID, DIR_ANSW_LINKED) values (2, 1)",
              "insert PLANNING(PLANNING_ID, DIR_ANSW_LINKED) values (3, 1)",
              "insert DIR_ANSW(DIR_ANSW_ID, PLANNING_ID) values (1, 1)",
              "insert DIR_ANSW(DIR_ANSW_ID, PLANNING_ID) values (2, 2)",
              "insert DIR_ANSW(DIR_ANSW_ID, PLANNING_ID) values (3, 3)"});
    runTo(75237);
    const std::string state = "select P.PLANNING_ID, P.DIR_ANSW_LINKED, (select count(*) from DIR_ANSW A where "
                              "A.PLANNING_ID = P.PLANNING_ID) from PLANNING P where P.PLANNING_ID in (1, 2, 3) order "
                              "by 1";
    exec("update PLANNING set CANCELLED = 1 where PLANNING_ID in (1, 2)");
    EXPECT_EQ(value(state.c_str()), "1|False|0;2|False|0;3|True|1");
    exec("update PLANNING set STATUS = 0 where PLANNING_ID = 3");
    EXPECT_EQ(value(state.c_str()), "1|False|0;2|False|0;3|True|1");
    exec("update PLANNING set STATUS = 2 where PLANNING_ID = 3");
    EXPECT_EQ(value(state.c_str()), "1|False|0;2|False|0;3|False|0");
    EXPECT_EQ(value("select PLANNING_ID from DIR_ANSW order by DIR_ANSW_ID"), "0;0;0");
}

// ------------------------------------------------------------ stored sums

// Lot 901 has an input tax of 25 % and an output tax of 10 %, lot 902 none;
// each line is 2 of factor 3 (line 907: factor 0) with a price with tax of
// 12 and a sale price of 11, the lots' accounting price 10.  75241 takes
// the price by the document type, 75256 the accounting price; 75242 and
// 75249 copy the creating line into its lot.
TEST_F(Steps75225, TheStoredSumsOfLinesAndLots)
{
    OpenBefore(75241);
    fixtures({"insert FM_TAXE_DET(FM_TAXE_DET_ID, FM_TAXE_ID, TAXE_PERC) values (910, 0, 25)",
              "insert FM_TAXE_DET(FM_TAXE_DET_ID, FM_TAXE_ID, TAXE_PERC) values (911, 0, 10)",
              "insert DM_LOTS(DM_LOTS_ID, DEV_PRICE, FM_TAXE_DET_IN_ID, FM_TAXE_DET_OUT_ID, DM_CREATE_TRANSFERS_ID) "
              "values (901, 10, 910, 911, 901)",
              "insert DM_LOTS(DM_LOTS_ID, DEV_PRICE, FM_TAXE_DET_IN_ID, FM_TAXE_DET_OUT_ID) values (902, 10, 0, 0)"});
    const struct
    {
        int line, type, lot, reprice;
        const char *factor;
    } lines[] = {
        {901, 1, 901, 0, "3"}, {902, 4, 901, 5, "3"}, {903, 4, 901, 0, "3"}, {904, 7, 901, 0, "3"},
        {905, 2, 902, 0, "3"}, {906, 2, 901, 0, "null"}, {907, 2, 901, 0, "0"},
    };
    for (const auto &l : lines) {
        fixture(QStringLiteral("insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID) values (%1, %2)")
                    .arg(l.line)
                    .arg(l.type)
                    .toUtf8()
                    .constData());
        fixture(QStringLiteral("insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, "
                               "SUM_NDS, SALE_SUM, DM_REPRICE_LOTS_ID) values (%1, %1, %2, 2, %3, 12, 11, %4)")
                    .arg(l.line)
                    .arg(l.lot)
                    .arg(QLatin1String(l.factor))
                    .arg(l.reprice)
                    .toUtf8()
                    .constData());
    }
    const char *sums = "select DM_TRANSFERS_ID, cast(TRANSFERS_SUM as float), cast(TRANSFERS_NDS as float) from "
                       "DM_TRANSFERS where DM_TRANSFERS_ID between 901 and 907 order by 1";
    runTo(75241);
    // Receipt: 12 x 3; repricing: the same; without a repriced lot, sales of
    // other types and a missing factor: the accounting price; a sale: 11 x 3
    // at the output tax; factor 0: nothing.
    EXPECT_EQ(value(sums), "901|72|14.4;902|72|14.4;903|60|12;904|66|6;905|60|0;906|20|4;907|0|0");
    runTo(75242);
    EXPECT_EQ(value("select DM_LOTS_ID, cast(INCOME_SUM as float), cast(INCOME_NDS as float), cast(INCOME_QUANTITY as "
                    "float), cast(INCOME_PRICE as float) from DM_LOTS where DM_LOTS_ID in (901, 902) order by 1"),
              "901|72|14.4|2|33;902|NULL|NULL|NULL|NULL");
    runTo(75249);
    EXPECT_EQ(value("select DM_LOTS_ID, cast(INCOME_MF as float) from DM_LOTS where DM_LOTS_ID in (901, 902) order by 1"),
              "901|3;902|NULL");
    runTo(75252);
    EXPECT_EQ(value("select count(*) from DM_TRANSFERS where TRANSFERS_R_SUM = TRANSFERS_SUM and TRANSFERS_R_NDS = "
                    "TRANSFERS_NDS and DM_TRANSFERS_ID between 901 and 907"),
              "7");
    runTo(75256);
    // The accounting price times quantity and factor (0 counts as 1) at the
    // input tax, in both pairs of columns.
    EXPECT_EQ(value(sums), "901|60|12;902|60|12;903|60|12;904|60|12;905|60|0;906|20|4;907|20|4");
    EXPECT_EQ(value("select count(*) from DM_TRANSFERS where TRANSFERS_R_SUM = TRANSFERS_SUM and TRANSFERS_R_NDS = "
                    "TRANSFERS_NDS and DM_TRANSFERS_ID between 901 and 907"),
              "7");
}

// The reserve of a stock row is the sum of the lines of its lot in the
// unaccepted expense documents of its warehouse; either step is passed
// over when one of the five alternative versions is recorded.
TEST_F(Steps75225, TheReserveOfUnconfirmedExpenses)
{
    const struct
    {
        int step, recorded;
        const char *reserve;
    } cases[] = {
        {75246, 0, "8"},     {75257, 0, "8"},     {75246, 72341, "NULL"}, {75246, 72342, "NULL"},
        {75246, 72343, "NULL"},  {75246, 72344, "NULL"},  {75246, 72345, "NULL"}, {75257, 72343, "5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.step << " after " << c.recorded);
        OpenBefore(c.step);
        if (c.recorded)
            record(c.recorded);
        fixtures({"insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED) values (901, 2, 901, 0)",
                  "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED) values (902, 2, 901, 1)",
                  "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED) values (903, 1, 901, 0)",
                  "insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, ACCEPTED) values (904, 2, 902, 0)",
                  "insert DM_LOTS(DM_LOTS_ID) values (901)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY) values (901, 901, 901, "
                  "100)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (901, "
                  "901, 901, 2, 1)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (902, "
                  "901, 901, 3, 2)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (903, "
                  "902, 901, 100, 1)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (904, "
                  "903, 901, 50, 1)",
                  "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR) values (905, "
                  "904, 901, 7, 1)"});
        if (c.step == 75257)
            exec("update DM_WAREHOUSE set UNCONFIRMED_EXPENSE = 5 where DM_WAREHOUSE_ID = 901");
        runTo(c.step);
        EXPECT_EQ(value("select cast(UNCONFIRMED_EXPENSE as float) from DM_WAREHOUSE where DM_WAREHOUSE_ID = 901"),
                  c.reserve);
    }
}

// ------------------------------------------------------------ the imaging exchange

// A consultation whose image carries a study gets it in its DATA_HL7 row:
// an empty row is filled, a missing one made; without a study identifier
// nothing changes.
TEST_F(Steps75225, TheStudiesOfImagesGoIntoTheImagingExchange)
{
    const struct
    {
        const char *name;
        bool row;
        const char *study, *after;
    } cases[] = {
        {"an empty row", true, "1.2'3", "1|901|905|1.2'3|A-7"},
        {"no row", false, "1.2'3", "1|905|1.2'3|A-7"},
        {"no study identifier", true, "", "1|901|905||"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(75260);
        fixtures({"insert PATIENTS(PATIENTS_ID) values (905)",
                  "insert MOTCONSU(MOTCONSU_ID, PATIENTS_ID, DATE_CONSULTATION) values (901, 905, '20260105')"});
        fixture(QStringLiteral("insert IMAGES(IMAGES_ID, MOTCONSU_ID, EXT_DATA_IDX, EXT_DATA4) values (901, 901, %1, "
                               "'A-7')")
                    .arg(SqlStr(QString::fromUtf8(c.study)))
                    .toUtf8()
                    .constData());
        if (c.row)
            fixture("insert DATA_HL7(DATA_HL7_ID, MOTCONSU_ID, PATIENTS_ID) values (901, 901, 905)");
        runTo(75260);
        EXPECT_EQ(value(QStringLiteral("select count(*), %1 PATIENTS_ID, isnull(HL7_STUDY_UID, ''), "
                                       "isnull(HL7_ACCESSION_NUMBER, '') from DATA_HL7 where MOTCONSU_ID = 901 group "
                                       "by %1 PATIENTS_ID, HL7_STUDY_UID, HL7_ACCESSION_NUMBER")
                            .arg(c.row ? QStringLiteral("DATA_HL7_ID,") : QString())),
                  c.after);
        if (!c.row) {
            EXPECT_EQ(value("select count(*) from DATA_HL7 where MOTCONSU_ID = 901 and DATE_CONSULTATION = '20260105' "
                            "and DATA_HL7_ID > 0"),
                      "1");
        }
    }
}

// SQL Server work runs nothing on another server.
TEST_F(Steps75225, OnOracle)
{
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion75231"), QStringLiteral("SetVersion75259")}),
              QStringList({QString(), QString()}));
}

} // namespace test_steps_75225_cpp
