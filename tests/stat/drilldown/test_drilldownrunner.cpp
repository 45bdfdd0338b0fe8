// The run of a drill-down on the stand-in: the target file and the result
// kind it opens with, the run parameters the opened header sees while the
// drill-down runs, the source row's values as constant active filters, and
// the target names that are refused.
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/stat/drilldown/drilldownrunner.h"
#include "tests/stat/design/build_fixture.h"

namespace test_drilldownrunner_cpp {

using build_fixture::BuildTest;

struct TOpened {
    QString FileName, Title;
    bool ShowOnly = true;
    int Mode = -100, AccessLevel = -100;
    TDrilldownReportRunParams Params;
    QList<TActiveFilterOffer> Offers;
};

class DrilldownRunTest : public BuildTest
{
protected:
    void SetUp() override
    {
        BuildTest::SetUp();
        CacheOf(source, QStringLiteral("ITEMS"), {"ITEMS_ID", "CODE", "CLIENTS_ID"});
        source.Open();
        ASSERT_TRUE(source.Locate(QStringLiteral("ITEMS_ID"), 101, 0));
        source.FieldByName(QStringLiteral("CODE"))->SetDisplayLabel(QStringLiteral("Code"));
        sourceReport.Name = QStringLiteral("SRC");
        sourceReport.Title = QStringLiteral("Source");
        Put(QStringLiteral("Stat/VISITS.ini"), "[REPORT]\r\nREPORT_NAME=Visits\r\n");
        Put(QStringLiteral("Stat/BATCHES/B1.ini"), "[REPORT]\r\nREPORT_NAME=Batch one\r\nReportKind=1\r\n");
    }
    void TearDown() override
    {
        if (TCustomConstAF *c = FindConstActiveFilters())
            for (const char *name : {"SRC.ITEMS_ID", "SRC.CODE", "SRC.CLIENTS_ID"})
                c->Remove(QString::fromLatin1(name));
        BuildTest::TearDown();
    }
    // The opener plays the catalogue and the parameter form: it calls the
    // hook with the header it opens and fills the form's active filters.
    TDrilldownReportRunner Runner()
    {
        return TDrilldownReportRunner([this](TDBAccess *Access, TStatReport *Report, bool ShowOnly, int Mode,
                                             int AccessLevel, const TOpenReportExtParams *,
                                             const TStatDrilldownHook &Hook) {
            EXPECT_EQ(Access, &access);
            ++opens;
            TOpened o{Report->FileName, Report->Title, ShowOnly, Mode, AccessLevel, {}, {}};
            opened = std::make_unique<TStatReport>(*Report);
            Hook(opened.get(), nullptr);
            if (const auto p = opened->DrilldownRun.Get()) {
                o.Params = *p;
                p->OnFillParams([&o](const TActiveFilterOffer &Offer) { o.Offers << Offer; }, nullptr);
            }
            last = o;
        });
    }
    static TStatDrilldown Binding(const QString &target, quint8 kind = 0, bool batch = false)
    {
        TStatDrilldown d(QStringLiteral("CODE"), target);
        d.Kind = kind;
        d.TargetIsBatch = batch;
        return d;
    }

    TDBCache source;
    TStatReport sourceReport;
    std::unique_ptr<TStatReport> opened;
    TOpened last;
    int opens = 0;
};

TEST_F(DrilldownRunTest, TheTargetOpensAtOnceWithTheKindOfTheBinding)
{
    struct Case {
        const char *Target;
        quint8 Kind;
        bool Batch;
        const char *File;
        int Mode;
    };
    // Kind 0 (a stored kind other than R or T, too) keeps the target's own
    // result kind; a batch always does.
    const Case cases[] = {{"VISITS.ini", 0, false, "Stat/VISITS.ini", -1},
                          {"VISITS.ini", 1, false, "Stat/VISITS.ini", 0},
                          {"VISITS.ini", 2, false, "Stat/VISITS.ini", 1},
                          {"B1.ini", 2, true, "Stat/BATCHES\\B1.ini", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Target + std::to_string(c.Kind));
        TDrilldownReportRunner runner = Runner();
        runner.Bind(Binding(QString::fromLatin1(c.Target), c.Kind, c.Batch), &source, &sourceReport);
        EXPECT_TRUE(runner.Run());
        EXPECT_EQ(last.FileName, Root() + QString::fromLatin1(c.File));
        EXPECT_EQ(last.Title, c.Batch ? QStringLiteral("Batch one") : QStringLiteral("Visits"));
        EXPECT_FALSE(last.ShowOnly);
        EXPECT_EQ(last.Mode, c.Mode);
        EXPECT_EQ(last.AccessLevel, 3);
        EXPECT_EQ(runner.RunParams, nullptr);
    }
}

TEST_F(DrilldownRunTest, TheOpenedReportTakesTheBindingsStateAndTheRowAsConstantFilters)
{
    TStatDrilldown binding = Binding(QStringLiteral("VISITS.ini"));
    *binding.Params.Find(QStringLiteral("PARAMS")) = QStringList{"L1=5"};
    binding.RunParams.SetOption(QStringLiteral("SHOW_MODAL"), {});
    TDrilldownReportRunner runner = Runner();
    runner.Bind(binding, &source, &sourceReport);
    ASSERT_TRUE(runner.Run());
    EXPECT_EQ(*last.Params.Params.Find(QStringLiteral("PARAMS")), QStringList{"L1=5"});
    EXPECT_TRUE(last.Params.HasOption(QStringLiteral("SHOW_MODAL")));

    // One constant filter per source field (not the cache's change-log
    // column), with the value of the row, the
    // table its value stands for and the field's select expression.
    ASSERT_EQ(last.Offers.size(), 3);
    const struct {
        const char *Name, *Title, *Parent, *Expression;
        QVariant Value;
    } expected[] = {{"SRC.ITEMS_ID", "Source.ITEMS_ID", "ITEMS", "T.ITEMS_ID", 101},
                    {"SRC.CODE", "Source.Code", "", "T.CODE", QStringLiteral("Y")},
                    {"SRC.CLIENTS_ID", "Source.CLIENTS_ID", "CLIENTS", "T.CLIENTS_ID", 1}};
    for (int i = 0; i < 3; ++i) {
        const TActiveFilterOffer &o = last.Offers[i];
        SCOPED_TRACE(o.Name.toStdString());
        EXPECT_EQ(o.Name, QString::fromLatin1(expected[i].Name));
        EXPECT_EQ(o.Title, QString::fromLatin1(expected[i].Title));
        EXPECT_EQ(o.ParentTable, QString::fromLatin1(expected[i].Parent));
        EXPECT_EQ(o.Expression, QString::fromLatin1(expected[i].Expression));
        ASSERT_NE(o.Field, nullptr);
        EXPECT_EQ(o.Field->Value(), expected[i].Value);
        EXPECT_EQ(GetConstActiveFilters()->GetCache(o.Name)->FieldByName(o.Name)->Value(), expected[i].Value);
        const int at = GetActiveFiltersSet()->IndexOf(o.Name);
        ASSERT_GE(at, 0);
        EXPECT_EQ(GetActiveFiltersSet()->GetTitle(at), o.Title);
    }
    // Once the drill-down is over, the opened header no longer carries it.
    EXPECT_FALSE(opened->HasDrilldownParams());
    // A copy of a header opened by a drill-down does not carry it either.
    TStatReport header;
    auto params = std::make_shared<TDrilldownReportRunParams>();
    header.DrilldownRun.Set(params);
    EXPECT_TRUE(header.HasDrilldownParams());
    EXPECT_FALSE(header.Clone()->HasDrilldownParams());

    // Another row: the same filters take its values.
    ASSERT_TRUE(source.Locate(QStringLiteral("ITEMS_ID"), 100, 0));
    ASSERT_TRUE(runner.Run());
    EXPECT_EQ(last.Offers[1].Field->Value(), QVariant(QStringLiteral("X")));
}

TEST_F(DrilldownRunTest, NothingOpensWithoutBindingTargetOrConnection)
{
    TDrilldownReportRunner unbound = Runner();
    EXPECT_FALSE(unbound.Run());
    TDrilldownReportRunner noTarget = Runner();
    noTarget.Bind(Binding(QString()), &source, &sourceReport);
    EXPECT_FALSE(noTarget.Run());
    TDrilldownReportRunner noSource = Runner();
    noSource.Bind(Binding(QStringLiteral("VISITS.ini")), nullptr, &sourceReport);
    EXPECT_EQ(noSource.GetAccess(), nullptr);
    EXPECT_FALSE(noSource.Run());
    EXPECT_EQ(opens, 0);
}

TEST_F(DrilldownRunTest, TargetsOutsideTheReportFolderAreRefusedByName)
{
    for (const char *name : {"..\\VISITS.ini", "../VISITS.ini", ".. \\VISITS.ini", "sub\\..\\..\\VISITS.ini",
                             "\\VISITS.ini", "/etc/VISITS.ini", "C:\\STAT\\VISITS.ini", "\\\\srv\\share\\VISITS.ini"}) {
        SCOPED_TRACE(name);
        TDrilldownReportRunner runner = Runner();
        runner.Bind(Binding(QString::fromLatin1(name)), &source, &sourceReport);
        try {
            runner.Run();
            ADD_FAILURE() << "not refused";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(name))) << e.Message().toStdString();
        }
    }
    EXPECT_EQ(opens, 0);
    // Dots inside a name, and a subfolder of the report folder, stay in it.
    EXPECT_EQ(TDrilldownReportRunner::TargetFileName(Binding(QStringLiteral("a..b.ini"))),
              Root() + QStringLiteral("Stat/a..b.ini"));
    Put(QStringLiteral("Stat/sub/VISITS.ini"), "[REPORT]\r\nREPORT_NAME=Sub\r\n");
    TDrilldownReportRunner runner = Runner();
    runner.Bind(Binding(QStringLiteral("sub\\VISITS.ini")), &source, &sourceReport);
    EXPECT_TRUE(runner.Run());
    EXPECT_EQ(last.Title, QStringLiteral("Sub"));
}

} // namespace test_drilldownrunner_cpp
