// A document list's drill-down once the library is started: the runner the
// lists receive opens the target through the registered statistic reports
// and shows a refused target as an error.
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/documents/docreports.h"
#include "orv_lib/stat/ui/statservices.h"
#include "tests/stat/design/build_fixture.h"
#include "tests/support/recording_dialog.h"

namespace test_drilldownhook_cpp {

class OpeningReports : public TStatReportsService
{
public:
    QStringList Opened;
    int Mode = -100;
    bool SawRunParams = false;
    void OpenStatReport(TDBAccess *, TStatReport *Report, bool ShowOnly, int Mode_, int, const TOpenReportExtParams *,
                        const TStatDrilldownHook &Hook) override
    {
        Opened << Report->FileName + (ShowOnly ? QStringLiteral(" show") : QStringLiteral(" run"));
        Mode = Mode_;
        TStatReport opened = *Report;
        Hook(&opened, nullptr);
        SawRunParams = opened.HasDrilldownParams() &&
                       opened.DrilldownRun.Get()->HasOption(QStringLiteral("SHOW_MODAL"));
    }
};

class DrilldownHookTest : public build_fixture::BuildTest
{
protected:
    void SetUp() override
    {
        BuildTest::SetUp();
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        dialogs->recordAll = true;
        RegisterStatServices();
        SetStatReports(&reports);
    }
    void TearDown() override
    {
        SetStatReports(nullptr);
        UnregisterStatServices();
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        BuildTest::TearDown();
    }
    std::shared_ptr<test_support::RecordingDialog> dialogs = std::make_shared<test_support::RecordingDialog>();
    OpeningReports reports;
};

TEST_F(DrilldownHookTest, TheListsRunnerOpensTheTargetThroughTheStatisticReports)
{
    Put(QStringLiteral("Stat/VISITS.ini"), "[REPORT]\r\nREPORT_NAME=Visits\r\n");
    TDBCache source;
    CacheOf(source, QStringLiteral("CLIENTS"), {"NAME"});
    source.Open();
    TStatReport header;
    header.Name = QStringLiteral("CLIENTS");

    ASSERT_TRUE(DocListReportHooks().MakeDrilldownRunner);
    std::unique_ptr<IDrilldownReportRunner> runner = DocListReportHooks().MakeDrilldownRunner(nullptr);
    ASSERT_NE(runner, nullptr);
    // Bound as the list binds it: a copy with SHOW_MODAL, the list's cache
    // and header.
    TStatDrilldown binding(QStringLiteral("NAME"), QStringLiteral("VISITS.ini"));
    binding.Kind = 2;
    binding.RunParams.SetOption(QStringLiteral("SHOW_MODAL"), {});
    runner->Bind(binding, &source, &header);
    runner->Run();
    EXPECT_EQ(reports.Opened, QStringList{Root() + QStringLiteral("Stat/VISITS.ini run")});
    EXPECT_EQ(reports.Mode, 1);
    EXPECT_TRUE(reports.SawRunParams);
    EXPECT_TRUE(dialogs->messages.isEmpty());

    // A refused target is an error message; nothing opens.
    binding.ReportName = QStringLiteral("..\\..\\secret.ini");
    runner->Bind(binding, &source, &header);
    runner->Run();
    EXPECT_EQ(reports.Opened.size(), 1);
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages[0].contains(QStringLiteral("..\\..\\secret.ini")));

    UnregisterStatServices();
    EXPECT_FALSE(DocListReportHooks().MakeDrilldownRunner);
}

} // namespace test_drilldownhook_cpp
