// The report data storage: one entry per definition file, replaced when
// stored again, dropped when a store fails or when the file changed since,
// and a document data module loading from it without the designer.
#include "orv_lib/common/core/classreg.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/storage/reportdatastorage.h"
#include "tests/stat/design/build_fixture.h"

#include <QtCore/QDateTime>

namespace test_reportdatastorage_cpp {

using build_fixture::BuildTest;

class StorageTest : public BuildTest
{
protected:
    void TearDown() override
    {
        storage.Clear();
        RegisterStatReportsDataStorage(nullptr);
        BuildTest::TearDown();
    }
    // The header of a report REP in the shared report root, its file
    // written.
    TStatReport Report(const QByteArray &text = "[REPORT]\r\nREPORT_NAME=Rep\r\n")
    {
        TStatReport r;
        r.Name = QStringLiteral("REP");
        r.Title = QStringLiteral("Rep");
        r.Folder = Root() + QStringLiteral("Stat/");
        Put(QStringLiteral("Stat/REP.ini"), text);
        return r;
    }
    static void Request(TDBRequest &r, const QString &table)
    {
        TFromItem *from = r.From().Add();
        from->SetTableName(table);
        from->SetAlias(QStringLiteral("T"));
        TSelectItem *all = r.Select().Add();
        all->SetText(QStringLiteral("*"));
        all->SetOrigin(QStringLiteral("T"));
    }
    // Filter rows with the columns of the filter indexes; a required
    // TITLE left null in one row makes a copy fail.
    static void Filters(TOrvClientDataSet &f, QList<QVariantList> rows, bool requiredTitle = false)
    {
        f.FieldDefs().Add(QStringLiteral("TITLE"), ftString, 20, requiredTitle);
        for (const char *name : {"GROUP_ID", "SUB_ID", "SGROUP_ID", "ORDER"})
            f.FieldDefs().Add(QString::fromLatin1(name), ftInteger);
        f.CreateDataSet();
        f.AppendRows(rows);
    }
    TStatReportsDataStorage storage;
};

TEST_F(StorageTest, StoringAgainReplacesTheEntryOfTheFile)
{
    TStatReport report = Report();
    TDBRequest request;
    Request(request, QStringLiteral("CLIENTS"));
    TOrvClientDataSet filters;
    Filters(filters, {{QStringLiteral("b"), 1, 0, 0, 2}, {QStringLiteral("a"), 1, 0, 0, 1}});
    filters.Last();
    storage.StoreData(report, request, &filters);
    EXPECT_EQ(filters.FieldByName(QStringLiteral("TITLE"))->AsString(), QStringLiteral("a"));

    const TStatReportData *data = storage.FindData(GetFullFileName(report).toLower());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Request->GetMainTableName(), QStringLiteral("CLIENTS"));
    EXPECT_TRUE(data->Report->FromStorage);
    EXPECT_EQ(data->Report->Title, QStringLiteral("Rep"));
    // The copy of the filter rows runs in the filter index's order.
    auto *stored = static_cast<TClientDataSet *>(data->Filters);
    EXPECT_EQ(stored->IndexName(), QStringLiteral("idxGROUP"));
    EXPECT_EQ(Values(stored, "TITLE"), (QStringList{"a", "b"}));

    // Stored again: the same entry holds the new request, rows and header.
    report.Title = QStringLiteral("Rep 2");
    TDBRequest other;
    Request(other, QStringLiteral("ITEMS"));
    TOrvClientDataSet fewer;
    Filters(fewer, {{QStringLiteral("c"), 2, 0, 0, 1}});
    storage.StoreData(report, other, &fewer);
    EXPECT_EQ(storage.Count(), 1);
    data = storage.FindData(GetFullFileName(report));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Request->GetMainTableName(), QStringLiteral("ITEMS"));
    EXPECT_EQ(data->Report->Title, QStringLiteral("Rep 2"));
    EXPECT_EQ(Values(data->Filters, "TITLE"), QStringList{"c"});
    // Without open filter rows the entry has none.
    fewer.Close();
    storage.StoreData(report, other, &fewer);
    EXPECT_EQ(storage.FindData(GetFullFileName(report))->Filters, nullptr);
    storage.RemoveData(GetFullFileName(report));
    EXPECT_EQ(storage.Count(), 0);
}

TEST_F(StorageTest, AFailedStoreLeavesNoEntry)
{
    TStatReport report = Report();
    TDBRequest request;
    Request(request, QStringLiteral("CLIENTS"));
    TOrvClientDataSet good, bad;
    Filters(good, {{QStringLiteral("a"), 1, 0, 0, 1}});
    Filters(bad, {{QStringLiteral("a"), 1, 0, 0, 1}, {QVariant(), 1, 0, 0, 2}}, true);
    // A new entry and one stored before are both dropped.
    EXPECT_THROW(storage.StoreData(report, request, &bad), Exception);
    EXPECT_EQ(storage.Count(), 0);
    storage.StoreData(report, request, &good);
    EXPECT_THROW(storage.StoreData(report, request, &bad), Exception);
    EXPECT_EQ(storage.FindData(GetFullFileName(report)), nullptr);
    EXPECT_EQ(storage.Count(), 0);
}

TEST_F(StorageTest, AChangedDefinitionFileDropsItsEntry)
{
    TDBRequest request;
    Request(request, QStringLiteral("CLIENTS"));
    const QString file = Root() + QStringLiteral("Stat/REP.ini");
    const std::function<void()> changes[] = {
        [&] { Put(QStringLiteral("Stat/REP.ini"), "[REPORT]\r\nREPORT_NAME=Changed by another user\r\n"); },
        [&] {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(QFileInfo(file).lastModified().addSecs(-60), QFileDevice::FileModificationTime));
        },
        [&] { QFile::remove(file); }};
    for (const auto &change : changes) {
        const TStatReport report = Report();
        storage.StoreData(report, request, nullptr);
        ASSERT_NE(storage.FindData(file), nullptr);
        change();
        EXPECT_EQ(storage.FindData(file), nullptr);
        EXPECT_EQ(storage.Count(), 0);
    }
}

TEST_F(StorageTest, AHeadlessBuildIsKeptUntilItsFileChanges)
{
    TfStatQuery &h = Holder();
    const int clients = Root(QStringLiteral("CLIENTS"));
    Field(clients, QStringLiteral("NAME"));
    ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    RegisterStatReportsDataStorage(&GetStatReportsData());
    const auto clear = OnScopeExit([] { GetStatReportsData().Clear(); });
    h.Headless = true;
    EXPECT_EQ(Aliases(Build()), QStringList{"NAME"});
    const TStatReportData *data = GetStatReportsData().FindData(ReportFile());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Aliases(*data->Request), QStringList{"NAME"});
    // The next headless build takes the stored request, not the definition.
    Field(clients, QStringLiteral("CODE"));
    EXPECT_EQ(Aliases(Build()), QStringList{"NAME"});
    // Once the file is saved again, the definition is built (and kept).
    ASSERT_TRUE(h.SaveDefinition(ReportFile()));
    EXPECT_EQ(Aliases(Build()), (QStringList{"NAME", "CODE"}));
    EXPECT_EQ(Aliases(*GetStatReportsData().FindData(ReportFile())->Request), (QStringList{"NAME", "CODE"}));
}

TEST_F(StorageTest, ADocumentLoadsFromTheStorageWithoutTheDesigner)
{
    TDBAccess::RegisterDefaultDBAccess(&access);
    const QString saved = KrnEnv().SharedDocsPath;
    KrnEnv().SharedDocsPath = Root() + QStringLiteral("Docs/");
    RegisterStatQueryDesigner({});
    const auto restore = OnScopeExit([&] {
        KrnEnv().SharedDocsPath = saved;
        TDBAccess::UnregisterDefaultDBAccess(&access);
    });
    Put(QStringLiteral("Docs/clients.ini"), "[REPORT]\r\nREPORT_NAME=Clients\r\n");
    TStatReport report;
    report.Name = QStringLiteral("clients");
    report.Folder = KrnEnv().SharedDocsPath;
    report.LockMode = 1;
    TDBRequest request;
    Request(request, QStringLiteral("CLIENTS"));
    GetStatReportsData().StoreData(report, request, nullptr);
    RegisterStatReportsDataStorage(&GetStatReportsData());
    const auto clear = OnScopeExit([] { GetStatReportsData().Clear(); });

    std::unique_ptr<TDBData> module(CreateDataModule<TDBData>());
    module->LoadDocument(QStringLiteral("clients.ini"));
    EXPECT_TRUE(module->Report->FromStorage);
    EXPECT_EQ(module->Report->LockMode, 1);
    module->MainCache->Open();
    EXPECT_EQ(module->MainCache->RecordCount(), 3);

    // Changed since: the document needs its definition again.
    Put(QStringLiteral("Docs/clients.ini"), "[REPORT]\r\nREPORT_NAME=Clients, changed\r\n");
    std::unique_ptr<TDBData> again(CreateDataModule<TDBData>());
    EXPECT_THROW(again->LoadDocument(QStringLiteral("clients.ini")), EDBKernelError);
}

} // namespace test_reportdatastorage_cpp
