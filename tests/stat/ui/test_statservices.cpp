// The library's start-up: what lists and record editors receive through
// the registered statistic reports.
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/ui/statservices.h"
#include "tests/stat/header/stat_fixture.h"

namespace {

// Takes the service out again even when an ASSERT ended the test early, and does so before the
// base class tears down its folders. The first test has then already unregistered, so a second
// call must be harmless.
class StatServicesTest : public test_support::StatRootsTest
{
protected:
    void TearDown() override
    {
        UnregisterStatServices();
        StatRootsTest::TearDown();
    }
};

TEST_F(StatServicesTest, RegisteredServiceGivesFoldersAndHeaders)
{
    EXPECT_FALSE(StatReportsAvailable());
    RegisterStatServices();
    ASSERT_TRUE(StatReportsAvailable());
    IStatReports *reports = StatReports();
    EXPECT_EQ(reports->GetStatReportFolder(false, srkBatch), Root() + QStringLiteral("Priv/BATCHES\\"));
    // Written after the registration and found all the same, because the report is read when it is
    // asked for. The flag true selects the Stat folder, false the Priv one.
    Put(QStringLiteral("Stat/BATCHES/b.ini"), "[REPORT]\r\nReportKind=1\r\nREPORT_NAME=Batch\r\nGROUP_ID=4\r\n");
    const std::unique_ptr<TStatReport> r =
        reports->LoadStatReportFile(nullptr, reports->GetStatReportFolder(true, srkBatch) + QStringLiteral("b.ini"));
    EXPECT_EQ(r->Kind, 1);
    EXPECT_EQ(r->Title, QStringLiteral("Batch"));
    EXPECT_EQ(r->GroupID, 4);
    // Not given yet: the base's answers.
    EXPECT_FALSE(reports->IsReportOpen(r->FileName));
    EXPECT_THROW(reports->OpenReport(nullptr, r->FileName, true, 0), Exception);
    UnregisterStatServices();
    EXPECT_FALSE(StatReportsAvailable());
}

// Answers yes for a single full file name, so a test can tell which path was asked for.
class OpenOne : public TStatReportsService
{
public:
    QString Open;
    bool IsReportOpen(const QString &FullFileName) override { return FullFileName == Open; }
};

TEST_F(StatServicesTest, IsStatReportOpenAsksTheRegistryForTheFullFileName)
{
    OpenOne reports;
    // The name is built with the flag false. Asking with true joins "item.ini" to another folder
    // and so must give no.
    reports.Open = GetStatReportFolder(false, srkBatchItem) + QStringLiteral("item.ini");
    SetStatReports(&reports);
    EXPECT_TRUE(IsStatReportOpen(nullptr, QStringLiteral("item.ini"), srkBatchItem, false));
    EXPECT_FALSE(IsStatReportOpen(nullptr, QStringLiteral("item.ini"), srkBatchItem, true));
    EXPECT_FALSE(IsStatReportOpen(nullptr, QStringLiteral("other.ini"), srkBatchItem, false));
    // The registry holds a pointer to a local object, so it is cleared before reports goes out of
    // scope.
    SetStatReports(nullptr);
}

} // namespace
