// The DATABASE steps from 75225 on: the schema they leave, the conversion
// of products to their smallest unit with its log file, the release of
// direction answers by appointments, and what the SQL Server work does on
// another server.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/common/app/windowhelpers.h"
#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <iostream>

#include <gtest/gtest.h>

namespace test_steps_75225_cpp {

constexpr int LastStep = 75240;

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
    const QStringList dumped = {"DM_DEM_GOODS",     "DM_DEM_GOODS_TREE", "DM_LOTS",   "DM_MEDS_WRITEOFF",
                                "DM_MEDS_WRITEOFF_TRANSFERS", "DM_MED_BACKLOG", "DM_MIXTURES", "DM_TRANSFERS",
                                "DM_WAREHOUSE",     "DM_WAREHOUSE_DIFF", "DS_PARAMS", "DS_RESTESTS",
                                "HO_RESDET",        "LAB_DEVS",          "LAB_METHODS", "NORM_VALS",
                                "PLANNING"};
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

// SQL Server work runs nothing on another server.
TEST_F(Steps75225, OnOracle)
{
    EXPECT_EQ(messagesOnOracle({QStringLiteral("SetVersion75231")}), QStringList({QString()}));
}

} // namespace test_steps_75225_cpp
