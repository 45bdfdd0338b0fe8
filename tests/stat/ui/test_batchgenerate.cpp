// Generating a batch into the workbook window over a three-level batch on
// the stand-in: every node's rows under the row of its parent they belong
// to, the print settings' titles, headers, page breaks and pruning, and
// the spreadsheet blocks of a node's rows.
#include "tests/stat/batch/batch_fixture.h"

#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"
#include "orv_lib/stat/batch/batchrun.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <algorithm>

namespace test_batchgenerate_cpp {

class BatchGenerate : public batch_fixture::BatchTest
{
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        savedSettings = GetUserSettingsPath();
        SetUserSettingsPath(dir.path() + QLatin1Char('/'));
        QDir(dir.path()).mkpath(QStringLiteral("tpl"));
        RegisterF1WorkbookHost();
        server = std::make_unique<TReportServer>();
        server->SetTemplateDir(dir.filePath(QStringLiteral("tpl")) + QLatin1Char('/'));
        server->MarkPrintSettingsAsked();
        batch->ReportServer = server.get();
        // An A4 page.
        TBatchReportPageInfo &page = batch->PageSetup();
        page.SetPageHeight(29.7);
        page.SetPageWidth(21);
        page.SetTopMargin(1);
        page.SetBottomMargin(1);
    }
    void TearDown() override
    {
        if (TfF1Processor *w = F1Processor())
            delete w;
        SetReportWorkbookHostFactory(nullptr);
        SetUserSettingsPath(savedSettings);
        server.reset();
        BatchTest::TearDown();
    }
    // The print settings of a node.
    static TBatchReportGenerationInfo &Settings(TBatchReportNode *node) { return node->Source().BatchInfo(); }
    // The rows read and generated (the data read as the run form does);
    // every column of each node's result in its detail band.
    void Generate(int mode = taPreview)
    {
        OpenRoot();
        batch->LoadData();
        for (TBatchReportNode *n : batch->Nodes()) {
            TRptSource &s = n->Source();
            for (int i = 0; i < s.Columns().Count(); ++i)
                s.Columns().GetItem(i)->SetOrder(TDataFieldInfo::DetailOrder, i);
        }
        TBatchResultParams result;
        result.DoNotActivate = true;
        batch->OnAfterGenerate = [this](TBatchReport *, QObject *processor) {
            if (auto *p = qobject_cast<TReportProcessor *>(processor))
                output = p->GetOutputBands();
        };
        batch->Generate(mode, result, QString());
    }
    // The result sheet's rows with a text, each its cells joined by "|";
    // a page break before a row shows as "--".
    QStringList Rows() const
    {
        QStringList out;
        TfF1Processor *w = F1Processor();
        TF1BookNew *book = w ? w->Book() : nullptr;
        if (!book)
            return out;
        const std::vector<int> breaks = book->RowPageBreaks();
        for (int r = 1; r <= book->LastRow(); ++r) {
            if (std::find(breaks.begin(), breaks.end(), r) != breaks.end())
                out << QStringLiteral("--");
            QStringList cells;
            for (int c = 1; c <= book->LastCol(); ++c)
                if (const QString t = book->Entry(r, c).trimmed(); !t.isEmpty())
                    cells << t;
            if (!cells.isEmpty())
                out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    QTemporaryDir dir;
    QString savedSettings;
    std::unique_ptr<TReportServer> server;
    std::vector<TOutputEntry> output;
};

// The rows of the fixture's batch: each client, its visits and each
// visit's items.
const char *const kClients = "CLIENTS_ID|D'Arcy";
const char *const kVisits = "VISITS_ID|CLIENTS_ID|ITEMS_ID";
const char *const kItems = "ITEMS_ID|CODE";

struct TNodes {
    TBatchReportNode *clients, *visits, *items;
};

QStringList Texts(std::initializer_list<const char *> rows)
{
    QStringList out;
    for (const char *r : rows)
        out << QString::fromUtf8(r);
    return out;
}

TEST_F(BatchGenerate, ChildRowsFollowTheirParentRows)
{
    ThreeLevels();
    Generate();
    EXPECT_EQ(Rows(), Texts({kClients, "1|Ann", kVisits, "10|1|100", kItems, "100|X", "11|1|101", kItems, "101|Y",
                             "2|Bob", kVisits, "12|2|100", kItems, "100|X", "13|2|101", kItems, "101|Y", "14|2|101",
                             kItems, "101|Y", "3|Cid"}));
    // The pool is gone and the window takes its templates from files again.
    EXPECT_EQ(GetF1BookPool(), nullptr);
    EXPECT_TRUE(F1Processor()->GeneratorIdle);
}

TEST_F(BatchGenerate, PrintSettingsShapeTheOutput)
{
    struct Case {
        const char *Name;
        std::function<void(TNodes)> Set;
        QStringList Expected;
    };
    const Case cases[] = {
        {"a node left out takes its descendants along",
         [](TNodes t) { Settings(t.visits).DontPrint = true; },
         Texts({kClients, "1|Ann", "2|Bob", "3|Cid"})},
        {"a root row without details is left out",
         [](TNodes t) { Settings(t.clients).DontPrintIfDetailsEmpty = true; },
         Texts({kClients, "1|Ann", kVisits, "10|1|100", kItems, "100|X", "11|1|101", kItems, "101|Y", "2|Bob", kVisits,
                "12|2|100", kItems, "100|X", "13|2|101", kItems, "101|Y", "14|2|101", kItems, "101|Y"})},
        {"a leaf without children prints no row",
         [](TNodes t) {
             Settings(t.visits).DontPrint = true;
             Settings(t.clients).DontPrintIfDetailsEmpty = true;
             Settings(t.items).DontPrintIfDetailsEmpty = true;
         },
         Texts({kClients, "1|Ann", "2|Bob"})},
        {"the header before every row",
         [](TNodes t) {
             Settings(t.items).DontPrint = true;
             Settings(t.visits).PrintTableHeaderAlways = true;
         },
         Texts({kClients, "1|Ann", kVisits, "10|1|100", kVisits, "11|1|101", "2|Bob", kVisits, "12|2|100", kVisits,
                "13|2|101", kVisits, "14|2|101", "3|Cid"})},
        {"no header",
         [](TNodes t) {
             Settings(t.items).DontPrint = true;
             Settings(t.visits).PrintTableHeader = false;
             Settings(t.clients).PrintTableHeader = false;
         },
         Texts({"1|Ann", "10|1|100", "11|1|101", "2|Bob", "12|2|100", "13|2|101", "14|2|101", "3|Cid"})},
        {"a child's title once under each parent row",
         [](TNodes t) {
             Settings(t.items).DontPrint = true;
             Settings(t.visits).TitleStyle.Text = QStringLiteral("Visits of the client");
         },
         // A title is two rows: its small white copy, then the title.
         Texts({kClients, "1|Ann", "Visits of the client", "Visits of the client", kVisits, "10|1|100", "11|1|101",
                "2|Bob", "Visits of the client", "Visits of the client", kVisits, "12|2|100", "13|2|101", "14|2|101",
                "3|Cid"})},
        {"a child's title before each of its rows",
         [](TNodes t) {
             Settings(t.items).DontPrint = true;
             Settings(t.visits).TitleStyle.Text = QStringLiteral("Visit");
             Settings(t.visits).PrintTitleAlways = true;
         },
         Texts({kClients, "1|Ann", "Visit", "Visit", kVisits, "10|1|100", "Visit", "Visit", "11|1|101", "2|Bob", "Visit",
                "Visit", kVisits, "12|2|100", "Visit", "Visit", "13|2|101", "Visit", "Visit", "14|2|101", "3|Cid"})},
        {"an empty result printed under its parent row",
         [](TNodes t) {
             Settings(t.items).DontPrint = true;
             Settings(t.visits).PrintEmptyResult = true;
         },
         Texts({kClients, "1|Ann", kVisits, "10|1|100", "11|1|101", "2|Bob", kVisits, "12|2|100", "13|2|101",
                "14|2|101", "3|Cid", kVisits})},
        {"every row of the first node but its first on a new page",
         [](TNodes t) {
             Settings(t.visits).DontPrint = true;
             Settings(t.clients).PrintEachRowOnNewPage = true;
         },
         Texts({kClients, "1|Ann", "--", "2|Bob", "--", "3|Cid"})},
        {"the header again on each new page",
         [](TNodes t) {
             Settings(t.visits).DontPrint = true;
             Settings(t.clients).PrintEachRowOnNewPage = true;
             Settings(t.clients).PrintTableHeaderOnEachPage = true;
         },
         Texts({kClients, "1|Ann", "--", kClients, "2|Bob", "--", kClients, "3|Cid"})},
        {"a child's every row on a new page, its first included",
         [](TNodes t) {
             Settings(t.items).DontPrint = true;
             Settings(t.visits).PrintEachRowOnNewPage = true;
         },
         Texts({kClients, "1|Ann", "--", kVisits, "10|1|100", "--", "11|1|101", "2|Bob", "--", kVisits, "12|2|100", "--",
                "13|2|101", "--", "14|2|101", "3|Cid"})},
        {"a child starting a new page under each parent row",
         [](TNodes t) {
             Settings(t.items).DontPrint = true;
             Settings(t.visits).StartNewPage = true;
         },
         Texts({kClients, "1|Ann", "--", kVisits, "10|1|100", "11|1|101", "2|Bob", "--", kVisits, "12|2|100",
                "13|2|101", "14|2|101", "3|Cid"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        batch->ClearTree();
        ThreeLevels();
        c.Set(TNodes{clients, visits, items});
        Generate();
        EXPECT_EQ(Rows(), c.Expected) << Rows().join(QLatin1Char(',')).toStdString();
        delete F1Processor();
    }
}

} // namespace test_batchgenerate_cpp
