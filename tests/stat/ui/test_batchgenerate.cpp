// Generating a batch into the workbook window over a three-level batch on
// the stand-in: every node's rows under the row of its parent they belong
// to, the print settings' titles, headers, page breaks and pruning, and
// the spreadsheet blocks of a node's rows.
#include "tests/stat/batch/batch_fixture.h"
#include "tests/stat/ui/programmodule.h"

#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/report/reportengine.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/proto/ui/documents/statreports.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/numbering/enuminfo.h"
#include "orv_lib/rgen_lib/source/rptconfigure.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"
#include "orv_lib/rgen_lib/ui/book/f1viewers.h"
#include "orv_lib/stat/batch/batchrun.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <algorithm>
#include <optional>

namespace test_batchgenerate_cpp {

// Runs a whole batch through the real workbook window and compares what lands on the sheet as
// plain text. The fixture points the settings path and the template folder into a temporary
// directory and lends the batch a report server. A typical test builds the tree with ThreeLevels,
// changes node settings, calls Generate, then reads the sheet back through Rows or the band list
// through output. Column changes go into OnBeforeGenerate, because Generate loads the data first.
// Later tests use batch->Run with recording dialogs instead. The window, the dialog hooks and the
// settings path are process-wide state, so they are put back afterwards.
class BatchGenerate : public batch_fixture::BatchTest
{
protected:
    // The base runs first because it provides the batch used below. The numbering test calls
    // TearDown and SetUp by hand between its cases, so both must bear being repeated on one
    // object; mkpath, for one, also succeeds when the folder is already there.
    void SetUp() override
    {
        BatchTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Read before the next line replaces it, as TearDown has no other source for the old path.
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
    // Undoes SetUp from the outside in: the window goes first, while the host factory and the
    // server still exist, and the base with its batch goes last. The window may already be gone,
    // since some tests delete it themselves, hence the check.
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
        // The order matters: the columns are there to be numbered only after the data is loaded,
        // and batch->Generate needs their detail orders. The visits' three columns get orders 0, 1
        // and 2, which gives sheet rows such as "10|1|100".
        OpenRoot();
        batch->LoadData();
        for (TBatchReportNode *n : batch->Nodes()) {
            TRptSource &s = n->Source();
            for (int i = 0; i < s.Columns().Count(); ++i)
                s.Columns().GetItem(i)->SetOrder(TDataFieldInfo::DetailOrder, i);
        }
        TBatchResultParams result;
        result.DoNotActivate = true;
        // Keeps the bands for tests that look past the sheet's text. The list is replaced when a
        // run reaches this hook with a report processor and is not cleared before a run, so a
        // second Generate in one test may still see the bands of the first.
        batch->OnAfterGenerate = [this](TBatchReport *, QObject *processor) {
            if (auto *p = qobject_cast<TReportProcessor *>(processor))
                output = p->GetOutputBands();
        };
        // The empty last argument means no model file; the report-engine tests call
        // batch->Generate themselves to pass one.
        batch->Generate(mode, result, QString());
    }
    // The result sheet's rows with a text, each its cells joined by "|";
    // a page break before a row shows as "--".
    QStringList Rows() const
    {
        // Without a window or a book the list is empty, so a comparison fails with a readable
        // difference rather than a crash.
        TfF1Processor *w = F1Processor();
        return w && w->Book() ? BookRows(w->Book()) : QStringList();
    }
    // Static, so it can also read a book loaded from an exported file. Sheet rows and columns
    // count from 1 and the last ones are included.
    static QStringList BookRows(TF1BookNew *book)
    {
        QStringList out;
        const std::vector<int> breaks = book->RowPageBreaks();
        for (int r = 1; r <= book->LastRow(); ++r) {
            // Tested before the cells are read, so a break set on a blank row shows too.
            if (std::find(breaks.begin(), breaks.end(), r) != breaks.end())
                out << QStringLiteral("--");
            QStringList cells;
            // Blank cells are dropped, not kept as gaps: a row with "1", an empty cell and "100"
            // reads "1|100". The text tells the order of the filled cells, not their columns.
            for (int c = 1; c <= book->LastCol(); ++c)
                if (const QString t = book->Entry(r, c).trimmed(); !t.isEmpty())
                    cells << t;
            // Blank rows leave no entry, so an index in the list is not a sheet row number.
            if (!cells.isEmpty())
                out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Holds the settings, the templates and the files a test exports; Qt removes the directory
    // along with the fixture object.
    QTemporaryDir dir;
    QString savedSettings;
    // Owned here; the batch gets only the plain pointer, so the server has to last for as long as
    // the batch may generate.
    std::unique_ptr<TReportServer> server;
    std::vector<TOutputEntry> output;
};

// The rows of the fixture's batch: each client, its visits and each
// visit's items.
const char *const kClients = "CLIENTS_ID|D'Arcy";
// The header row of the visits. Under it "10|1|100" reads as visit 10 of client 1 with item 100.
const char *const kVisits = "VISITS_ID|CLIENTS_ID|ITEMS_ID";
const char *const kItems = "ITEMS_ID|CODE";

// Hands a case the nodes of the current tree. The case table is built before its trees exist, and
// each case gets a new tree, so a pointer captured in the table would be of no use.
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
    // Client 1 has visits 10 and 11, client 2 has 12, 13 and 14, and client 3 has none; each visit
    // has one item. The expected texts of the other three-level tests follow from these rows.
    ThreeLevels();
    Generate();
    // A child's header comes again under each parent row, so the items' header stands under each
    // visit. Client 3 has no visits, so nothing follows "3|Cid", not even a header.
    EXPECT_EQ(Rows(), Texts({kClients, "1|Ann", kVisits, "10|1|100", kItems, "100|X", "11|1|101", kItems, "101|Y",
                             "2|Bob", kVisits, "12|2|100", kItems, "100|X", "13|2|101", kItems, "101|Y", "14|2|101",
                             kItems, "101|Y", "3|Cid"}));
    // The pool is gone and the window takes its templates from files again.
    EXPECT_EQ(GetF1BookPool(), nullptr);
    EXPECT_TRUE(F1Processor()->GeneratorIdle);
}

// A child's groups start again under each parent row (its row buffers
// serve every parent row of the run): the visits of each client in their
// item's group, highest item first.
TEST_F(BatchGenerate, AChildsGroupsStartAgainUnderEachParentRow)
{
    ThreeLevels();
    // Leaves the items out so that the order of the visits is easy to read.
    Settings(items).DontPrint = true;
    // The group needs the loaded columns, and Generate loads them itself; this hook runs after
    // that and before the rows are printed.
    batch->OnBeforeGenerate = [this](TBatchReport *) {
        TRptSource &source = visits->Source();
        TDataFieldInfo *item = source.Columns().FindByName(QStringLiteral("ITEMS_ID"));
        ASSERT_TRUE(item);
        TRptGroupInfo *g = source.Groups().Add();
        source.Groups().MoveField(item, 0, 0);
        g->Descending = true;
    };
    Generate();
    // Item 101 comes before 100 under each client: 11 then 10 for client 1, and 13, 14, then 12
    // for client 2. Visits 13 and 14 share item 101 and keep their read order. Groups carried over
    // from client 1 would upset the second list.
    EXPECT_EQ(Rows(), Texts({kClients, "1|Ann", kVisits, "11|1|101", "10|1|100", "2|Bob", kVisits, "13|2|101",
                             "14|2|101", "12|2|100", "3|Cid"}));
}

TEST_F(BatchGenerate, PrintSettingsShapeTheOutput)
{
    // Set changes the settings of a freshly built tree, and Expected is the whole sheet as Rows
    // gives it, so an unexpected extra row fails a case as well.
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
             // Ann and Bob stay because they have visits, even though those are not printed; Cid
             // has none and goes. What counts is whether detail rows exist, not whether they reach
             // the sheet.
             Settings(t.visits).DontPrint = true;
             Settings(t.clients).DontPrintIfDetailsEmpty = true;
             Settings(t.items).DontPrintIfDetailsEmpty = true;
         },
         Texts({kClients, "1|Ann", "2|Bob"})},
        {"the header before every row",
         [](TNodes t) {
             // Client 2 has three visits and so gets three headers, one directly before each row.
             Settings(t.items).DontPrint = true;
             Settings(t.visits).PrintTableHeaderAlways = true;
         },
         Texts({kClients, "1|Ann", kVisits, "10|1|100", kVisits, "11|1|101", "2|Bob", kVisits, "12|2|100", kVisits,
                "13|2|101", kVisits, "14|2|101", "3|Cid"})},
        {"no header",
         [](TNodes t) {
             // The items are left out here, so turning off the headers of the two remaining nodes
             // leaves nothing but data rows.
             Settings(t.items).DontPrint = true;
             Settings(t.visits).PrintTableHeader = false;
             Settings(t.clients).PrintTableHeader = false;
         },
         Texts({"1|Ann", "10|1|100", "11|1|101", "2|Bob", "12|2|100", "13|2|101", "14|2|101", "3|Cid"})},
        {"a child's title once under each parent row",
         [](TNodes t) {
             // The title stands above the header and is not repeated between the visits of one
             // client. Cid has no visits and gets no title.
             Settings(t.items).DontPrint = true;
             Settings(t.visits).TitleStyle.Text = QStringLiteral("Visits of the client");
         },
         // A title is two rows: its small white copy, then the title.
         Texts({kClients, "1|Ann", "Visits of the client", "Visits of the client", kVisits, "10|1|100", "11|1|101",
                "2|Bob", "Visits of the client", "Visits of the client", kVisits, "12|2|100", "13|2|101", "14|2|101",
                "3|Cid"})},
        {"a child's title before each of its rows",
         [](TNodes t) {
             // Only the title repeats: the header follows the first title under a client, while
             // the later visits have the title alone before them.
             Settings(t.items).DontPrint = true;
             Settings(t.visits).TitleStyle.Text = QStringLiteral("Visit");
             Settings(t.visits).PrintTitleAlways = true;
         },
         Texts({kClients, "1|Ann", "Visit", "Visit", kVisits, "10|1|100", "Visit", "Visit", "11|1|101", "2|Bob", "Visit",
                "Visit", kVisits, "12|2|100", "Visit", "Visit", "13|2|101", "Visit", "Visit", "14|2|101", "3|Cid"})},
        {"an empty result printed under its parent row",
         [](TNodes t) {
             // The difference is at the very end: Cid has no visits, yet the visits' header is
             // printed under "3|Cid".
             Settings(t.items).DontPrint = true;
             Settings(t.visits).PrintEmptyResult = true;
         },
         Texts({kClients, "1|Ann", kVisits, "10|1|100", "11|1|101", "2|Bob", kVisits, "12|2|100", "13|2|101",
                "14|2|101", "3|Cid", kVisits})},
        {"every row of the first node but its first on a new page",
         [](TNodes t) {
             // Three clients give two breaks; one before Ann would push the first row off the page
             // that holds its header.
             Settings(t.visits).DontPrint = true;
             Settings(t.clients).PrintEachRowOnNewPage = true;
         },
         Texts({kClients, "1|Ann", "--", "2|Bob", "--", "3|Cid"})},
        {"the header again on each new page",
         [](TNodes t) {
             // The break comes before the repeated header, so header and row share the new page.
             Settings(t.visits).DontPrint = true;
             Settings(t.clients).PrintEachRowOnNewPage = true;
             Settings(t.clients).PrintTableHeaderOnEachPage = true;
         },
         Texts({kClients, "1|Ann", "--", kClients, "2|Bob", "--", kClients, "3|Cid"})},
        {"a child's every row on a new page, its first included",
         [](TNodes t) {
             // Unlike the root, a child breaks before its first row too, and there the break
             // precedes the header. Between the visits of one client the header is not repeated.
             Settings(t.items).DontPrint = true;
             Settings(t.visits).PrintEachRowOnNewPage = true;
         },
         Texts({kClients, "1|Ann", "--", kVisits, "10|1|100", "--", "11|1|101", "2|Bob", "--", kVisits, "12|2|100", "--",
                "13|2|101", "--", "14|2|101", "3|Cid"})},
        {"a child starting a new page under each parent row",
         [](TNodes t) {
             // One break for each client with visits, placed before the header. Cid has none, so
             // no break follows it.
             Settings(t.items).DontPrint = true;
             Settings(t.visits).StartNewPage = true;
         },
         Texts({kClients, "1|Ann", "--", kVisits, "10|1|100", "11|1|101", "2|Bob", "--", kVisits, "12|2|100",
                "13|2|101", "14|2|101", "3|Cid"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Building the tree anew brings each case back to default settings; otherwise a flag set
        // by one case would carry over into the next.
        batch->ClearTree();
        ThreeLevels();
        c.Set(TNodes{clients, visits, items});
        Generate();
        EXPECT_EQ(Rows(), c.Expected) << Rows().join(QLatin1Char(',')).toStdString();
        // Gives the next case a new window and book, so no rows or page breaks of this one are
        // left to be read.
        delete F1Processor();
    }
}

TEST_F(BatchGenerate, TheBatchPageSetupGivesTheOutputsFooter)
{
    ThreeLevels();
    // Text and footing style are set on both the batch and the node, so the two differ in their
    // text alone and the result shows whose was taken.
    batch->PageSetup().SetFooterText(QStringLiteral("Daily batch"));
    batch->PageSetup().SetFootingStyle(fpFootText);
    // A node's own footer is not the output's.
    visits->Source().PageInfo().SetFooterText(QStringLiteral("Visits alone"));
    visits->Source().PageInfo().SetFootingStyle(fpFootText);
    Generate();
    TF1BookNew *book = F1Processor()->Book();
    ASSERT_NE(book, nullptr);
    // "&L" is the spreadsheet code for the left part of a footer. Only the start and the end are
    // compared, so whatever the program puts between them is left open.
    EXPECT_TRUE(book->PrintFooter().startsWith(QStringLiteral("&L "))) << book->PrintFooter().toStdString();
    EXPECT_TRUE(book->PrintFooter().endsWith(QStringLiteral("Daily batch"))) << book->PrintFooter().toStdString();
    // The footer is the run's only.
    EXPECT_TRUE(F1FooterCodes().isEmpty());
}

// A node's numbered column counts the node's rows, a child's again under
// each parent row.
TEST_F(BatchGenerate, ANumberedColumnCountsTheNodesRows)
{
    // Called from OnBeforeGenerate, when the loaded columns already have their detail orders, so
    // the new column can go behind them.
    const auto number = [](TBatchReportNode *node) {
        // The numbering column as the column list adds it: a calculated
        // column named by its title, last in the node's rows.
        TRptSource &source = node->Source();
        auto *n = new TDataFieldInfo(&source, QStringLiteral("N"), QStringLiteral("0"));
        n->IsVirtual = true;
        n->Title = QStringLiteral("N");
        n->Enum = std::make_unique<TEnumInfo>();
        // One level gives plain numbers 1, 2, 3.
        n->Enum->SetLevelCount(1);
        source.Columns().Add(n);
        // Set after Add, as the count then includes the new column: the visits have three columns
        // at 0 to 2, so N gets 3.
        n->SetOrder(TDataFieldInfo::DetailOrder, source.Columns().Count() - 1);
    };
    // The child's numbers go 1, 2 under Ann and start at 1 again under Bob. The root's run 1, 2, 3
    // straight through, with the visits between the clients not counted.
    const struct {
        bool Root;
        QStringList Expected;
    } cases[] = {
        {false, Texts({kClients, "1|Ann", "VISITS_ID|CLIENTS_ID|ITEMS_ID|N", "10|1|100|1", "11|1|101|2", "2|Bob",
                       "VISITS_ID|CLIENTS_ID|ITEMS_ID|N", "12|2|100|1", "13|2|101|2", "14|2|101|3", "3|Cid"})},
        {true, Texts({"CLIENTS_ID|D'Arcy|N", "1|Ann|1", kVisits, "10|1|100", "11|1|101", "2|Bob|2", kVisits, "12|2|100",
                      "13|2|101", "14|2|101", "3|Cid|3"})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Root ? "the root" : "a child");
        // Starts from a fresh batch, server and window, as the column added by the previous case
        // must not remain. The framework's own TearDown then closes the last round.
        TearDown();
        SetUp();
        ThreeLevels();
        Settings(items).DontPrint = true;
        // Captures the loop variable by reference, which holds because the hook is run by the
        // Generate call of the same round.
        batch->OnBeforeGenerate = [&](TBatchReport *) { number(c.Root ? clients : visits); };
        Generate();
        EXPECT_EQ(Rows(), c.Expected);
    }
}

TEST_F(BatchGenerate, RowsCarryTheirLinkedRecordKeysIntoTheViewer)
{
    // The field list is a global reached by reference, so a copy is kept and the scope guard puts
    // it back even when an ASSERT leaves the test early.
    const QString saved = LinkedRecordKeyFields();
    LinkedRecordKeyFields() = QStringLiteral("CLIENTS_ID");
    const auto restore = OnScopeExit([saved] { LinkedRecordKeyFields() = saved; });
    ThreeLevels();
    Generate();
    TfF1Processor *w = F1Processor();
    TF1Viewer *viewer = w->Viewers().GetActiveViewer();
    ASSERT_NE(viewer, nullptr);
    // The clients' map and the visits' (the items have no such key).
    EXPECT_EQ(viewer->FieldMaps.size(), 2u);
    // Each printed row with its key, as the window finds it by sheet row.
    QStringList keyed;
    TF1BookNew *book = w->Book();
    // Goes by sheet row, so header rows are asked for too and must come out without a key.
    for (int r = 1; r <= book->LastRow(); ++r) {
        QString text;
        for (int c = 1; c <= book->LastCol() && text.isEmpty(); ++c)
            text = book->Entry(r, c).trimmed();
        if (text.isEmpty())
            continue;
        // Stays 0 when no map knows the row, which is how headers and item rows appear in the
        // expected list.
        int key = 0;
        // The first map holding the row decides; a printed row belongs to one node.
        for (const auto &map : viewer->FieldMaps)
            if (map->HasValues(r, true)) {
                key = map->GetValueBySheetRow(r, 0);
                break;
            }
        keyed << QStringLiteral("%1:%2").arg(text).arg(key);
    }
    // Each entry is the row's first text and its key: "10:1" is visit 10 under the key of client
    // 1, "12:2" is visit 12 under client 2, and "100:0" is an item row, which has no CLIENTS_ID.
    EXPECT_EQ(keyed, Texts({"CLIENTS_ID:0", "1:1", "VISITS_ID:0", "10:1", "ITEMS_ID:0", "100:0", "11:1", "ITEMS_ID:0",
                            "101:0", "2:2", "VISITS_ID:0", "12:2", "ITEMS_ID:0", "100:0", "13:2", "ITEMS_ID:0",
                            "101:0", "14:2", "ITEMS_ID:0", "101:0", "3:3"}));
}

TEST_F(BatchGenerate, ASpreadsheetResultWritesEachRowsBlockToItsFile)
{
    ThreeLevels();
    // The file name query's text goes through the export path rules
    // ("|" is no character of a Windows name).
    const QString query = dir.filePath(QStringLiteral("day|1/visits.xls"));
    // Only the "|" becomes "_"; the slash before the file name still separates the folder, so the
    // export has to create "day_1" itself.
    const QString file = dir.filePath(QStringLiteral("day_1/visits.xls"));
    batch->ParamForm = std::make_unique<batch_fixture::TLinkForm>();
    batch->OnBeforeGenerate = [&](TBatchReport *) {
        // The settings are made on the visits node, so a block covers one visit row and the items
        // below it.
        visits->ResultKind = 5;
        // Selects a constant, so the five visits share one file name; SqlStr makes the path a
        // quoted SQL literal.
        visits->FileNameQuery = QStringLiteral("select %1").arg(SqlStr(query));
    };
    Generate();
    // Collected in output order, which the alternation check below depends on.
    std::vector<TExcelBlockMark> marks;
    for (const TOutputEntry &e : output)
        if (e.ExcelBlock)
            marks.push_back(*e.ExcelBlock);
    // A begin and an end for each visit row (its items inside).
    ASSERT_EQ(marks.size(), 10u);
    // Begin and end alternate, even index and odd, so one block is closed before the next begins.
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].Begin, i % 2 == 0);
        EXPECT_EQ(marks[i].FileName, file);
    }
    // The last block begun under the file name is the one written: the
    // last visit with its items.
    TF1BookNew book;
    ASSERT_TRUE(QFileInfo::exists(file));
    book.Read(file);
    // The block holds the visit's own row and its items with their header; the client row and the
    // visits' header lie outside it.
    EXPECT_EQ(BookRows(&book), Texts({"14|2|101", kItems, "101|Y"}));
}

TEST_F(BatchGenerate, RegeneratedTemplateBecomesTheNodesCustomTemplate)
{
    ThreeLevels();
    // The fixture's Generate is not used here, so its preparations are repeated: the template is
    // built from the loaded columns and their detail orders.
    OpenRoot();
    batch->LoadData();
    TRptSource &source = visits->Source();
    for (int i = 0; i < source.Columns().Count(); ++i)
        source.Columns().GetItem(i)->SetOrder(TDataFieldInfo::DetailOrder, i);
    // The full template comes first, so the second pass also shows that a details-only one
    // replaces it and leaves no old header marker behind.
    for (const bool detailsOnly : {false, true}) {
        visits->RegenerateTemplate(detailsOnly);
        const TF1BookNew *custom = visits->Source().CustomBook();
        ASSERT_NE(custom, nullptr);
        TF1BookNew copy;
        // The node's book is const here, so the test looks through a copy of it.
        copy.CopyBook(custom->BookHandle());
        EXPECT_EQ(copy.SheetName(1), QStringLiteral("RPTGEN"));
        QStringList markers;
        // Column 1 holds the band markers; the detail marker must be there in both passes, the
        // header marker only in the full one.
        for (int r = 1; r <= copy.LastRow(); ++r)
            if (!copy.Entry(r, 1).isEmpty())
                markers << copy.Entry(r, 1);
        EXPECT_TRUE(markers.contains(QStringLiteral("RepDETAIL.2DET"))) << markers.join(',').toStdString();
        EXPECT_EQ(markers.contains(QStringLiteral("RepHEAD.2H1")), !detailsOnly) << markers.join(',').toStdString();
        // The pool of the regeneration is gone again.
        EXPECT_EQ(GetF1BookPool(), nullptr);
    }
}

TEST_F(BatchGenerate, NodeSettingsAreTakenOnlyOnOk)
{
    ThreeLevels();
    // No dialog is installed yet, and that is an error rather than a silent no.
    EXPECT_THROW(visits->EditNodeSettings(), EStatBatchError);
    // Cancel comes first, while the settings still have their defaults; after an accepted pass the
    // same values would prove nothing.
    for (const bool ok : {false, true}) {
        // Changes the settings whatever it returns, so the node has to pass a working copy and
        // take it over only on true.
        BatchDialogs().EditNodeSettings = [ok](TBatchReportGenerationInfo &s, const QString &caption) {
            EXPECT_EQ(caption, QStringLiteral("Visits"));
            s.StartNewPage = true;
            s.CustomF1FileName = QStringLiteral("own.vts");
            return ok;
        };
        visits->EditNodeSettings();
        EXPECT_EQ(Settings(visits).StartNewPage, ok);
        EXPECT_EQ(Settings(visits).CustomF1FileName, ok ? QStringLiteral("own.vts") : QString());
    }
    // The hooks are shared by the whole process; left in place, this one would answer in later
    // tests.
    BatchDialogs().EditNodeSettings = nullptr;
}

// A run dialog that records what the batch asks of it.
class TRecordingRunDialog : public IBatchRunDialog
{
public:
    // Keeps a reference, so the list must outlive the dialog. The tests therefore close a dialog
    // that stays open before their list goes out of scope.
    explicit TRecordingRunDialog(QStringList &calls) : calls_(calls) {}
    QObject *ParamsHost() override { return &host_; }
    void SetupForBatch(TBatchReport *) override { calls_ << QStringLiteral("setup"); }
    void SelectRunModel(const QString &name) override { calls_ << QStringLiteral("model ") + name; }
    void HidePresentation() override { calls_ << QStringLiteral("hide"); }
    void RunReport(int mode) override { calls_ << QStringLiteral("run %1").arg(mode); }
    void ShowForm() override { calls_ << QStringLiteral("show"); }
    // Adds nothing to the call list; a test reads the receiver back through ResultReceiver.
    void SetResultReceiver(IReportParams *Receiver) override { receiver_ = Receiver; }
    IReportParams *ResultReceiver() const override { return receiver_; }

private:
    QStringList &calls_;
    QObject host_;
    IReportParams *receiver_ = nullptr;
};

// A parameter form with two answers under the test's control: whether filters are left to ask for,
// and which saved sets can be loaded. By default filters remain and only "Daily" loads.
class TSetsForm : public batch_fixture::TLinkForm
{
public:
    bool Filters = true;
    QStringList Sets{QStringLiteral("Daily")};
    bool LoadSavedParamSet(const QString &name) override { return Sets.contains(name); }
    bool HasFilters() override { return Filters; }
};

TEST_F(BatchGenerate, RunShowsTheDialogOrRunsAtOnce)
{
    struct Case {
        const char *Name;
        // Empty stands for calling Run with a null pointer.
        std::optional<TBatchOpenParams> Open;
        bool Filters;
        QStringList Calls;
        bool DialogKept;
    };
    TBatchOpenParams runAndClose;
    runAndClose.RunAndClose = true;
    runAndClose.RunMode = 3;
    // Copies the run-and-close settings, mode 3 included, and adds to them, so the last case
    // differs from the one before only by its set and model.
    TBatchOpenParams withSet = runAndClose;
    withSet.ParamSet = QStringLiteral("Daily");
    withSet.Model = QStringLiteral("Short");
    TBatchOpenParams plain;
    plain.Model = QStringLiteral("Short");
    // Run and close runs at once when there are no filters or when the saved set loads; otherwise
    // the dialog is shown with its presentation part hidden. A shown dialog is kept, while one
    // that ran is gone when Run returns.
    const Case cases[] = {
        {"no open parameters", std::nullopt, true, {"setup", "show"}, true},
        {"a model to select", plain, true, {"setup", "model Short", "show"}, true},
        {"run and close without filters", runAndClose, false, {"setup", "hide", "run 3"}, false},
        {"run and close with filters left to ask", runAndClose, true, {"setup", "hide", "show"}, true},
        {"run and close with a saved set", withSet, true, {"setup", "model Short", "hide", "run 3"}, false},
    };
    ThreeLevels();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList calls;
        SetBatchParamFormMaker([&c] {
            auto form = std::make_unique<TSetsForm>();
            form->Filters = c.Filters;
            return form;
        });
        BatchDialogs().MakeRunDialog = [&calls] { return std::make_unique<TRecordingRunDialog>(calls); };
        batch->Run(c.Open ? &*c.Open : nullptr);
        EXPECT_EQ(calls, c.Calls);
        EXPECT_EQ(batch->RunDialog() != nullptr, c.DialogKept);
        EXPECT_EQ(batch->GetStatReport()->RunContext, 1);
        // The list lives for one round only, so a dialog that was kept must go before it does.
        batch->CloseRunDialog();
    }
    BatchDialogs().MakeRunDialog = nullptr;
    // With no dialog maker installed Run throws, even for a plain call.
    EXPECT_THROW(batch->Run(nullptr), EStatBatchError);
}

// A drill-down run: the batch's form takes the runner's filters and state,
// and the batch runs at once though filters remain to be asked for.
TEST_F(BatchGenerate, ADrilldownRunFillsTheFormAndRunsAtOnce)
{
    // Records what the drill-down offers. RefreshActiveFilters passes Fill a callback that notes
    // each filter's name; in a run without a drill-down Fill may be unset, hence the check.
    struct TDrillForm : TSetsForm {
        void RefreshActiveFilters() override
        {
            if (Fill)
                Fill([this](const TActiveFilterOffer &o) { Offered << o.Name; }, nullptr);
        }
        void SetDrilldownFill(const TDrilldownFillParams &f) override { Fill = f; }
        TDrilldownFillParams Fill;
        QStringList Offered;
    };
    ThreeLevels();
    // Only watches the form, which belongs to whoever called the maker; each newly made form moves
    // the pointer on.
    TDrillForm *form = nullptr;
    SetBatchParamFormMaker([&form] {
        auto made = std::make_unique<TDrillForm>();
        form = made.get();
        return made;
    });
    QStringList calls;
    BatchDialogs().MakeRunDialog = [&calls] { return std::make_unique<TRecordingRunDialog>(calls); };
    auto drilldown = std::make_shared<TDrilldownReportRunParams>();
    // The assignment below goes through the found section, so it has to exist first.
    if (!drilldown->Params.Find(QStringLiteral("PARAMS")))
        drilldown->Params.Sections.append({QStringLiteral("PARAMS"), {}});
    *drilldown->Params.Find(QStringLiteral("PARAMS")) = QStringList{QStringLiteral("CLIENTS_ID=2")};
    drilldown->OnFillParams = [](const TActiveFilterAdd &Add, QObject *) {
        TActiveFilterOffer offer;
        offer.Name = QStringLiteral("CLIENTS_ID");
        Add(offer);
    };
    // The report must not keep the drill-down alive: dropping the test's own pointer further down
    // is what ends it.
    batch->GetStatReport()->DrilldownRun.Set(drilldown);
    TBatchOpenParams open;
    open.RunAndClose = true;
    open.RunMode = 1;
    batch->Run(&open);
    // TSetsForm says filters remain, so the same open parameters would normally show the dialog;
    // the drill-down makes them run.
    EXPECT_EQ(calls, Texts({"setup", "hide", "run 1"}));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->Offered, QStringList{QStringLiteral("CLIENTS_ID")});
    ASSERT_TRUE(form->State.Find(QStringLiteral("PARAMS")));
    // The runner's state reaches the form as well as its filter offers.
    EXPECT_EQ(*form->State.Find(QStringLiteral("PARAMS")), QStringList{QStringLiteral("CLIENTS_ID=2")});
    // Once the drill-down is over the filters are asked for again.
    drilldown.reset();
    // Cleared so that the second list shows the second run alone.
    calls.clear();
    batch->Run(&open);
    EXPECT_EQ(calls, Texts({"setup", "hide", "show"}));
    batch->CloseRunDialog();
    BatchDialogs().MakeRunDialog = nullptr;
}

TEST_F(BatchGenerate, TheOpenersReceiverNamesTheReportEngineTasks)
{
    ThreeLevels();
    // Switches the batch from the workbook window to report-engine models.
    batch->GetStatReport()->RunOptions.UseFastReport = true;
    // The blanks around "b" are deliberate: the file loaded must be "b.fr3", so the names have to
    // be trimmed.
    struct TItems : IReportParams {
        QStringList ItemNames() override { return {QStringLiteral("a"), QStringLiteral(" b ")}; }
    } items;
    QStringList calls;
    SetBatchParamFormMaker([] { return std::make_unique<TSetsForm>(); });
    BatchDialogs().MakeRunDialog = [&calls] { return std::make_unique<TRecordingRunDialog>(calls); };
    // The reports read through the program's connection.
    const TTestProgramModule program(access);
    // Declared after the module, the list and the receiver, so it runs before they are destroyed;
    // the dialog refers to two of them.
    const auto restore = OnScopeExit([&] {
        batch->CloseRunDialog();
        BatchDialogs().MakeRunDialog = nullptr;
        RegisterReportEngine({});
    });
    TBatchOpenParams open;
    open.Receiver = &items;
    batch->Run(&open);
    ASSERT_NE(batch->RunDialog(), nullptr);
    EXPECT_EQ(batch->RunDialog()->ResultReceiver(), &items);
    // The task files lie in the folder of the model name passed to Generate. "Daily.fr3" itself is
    // not created, and the loads below do not include it.
    for (const char *name : {"a.fr3", "b.fr3"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("pages=1\n");
    }
    RegisterReportEngine([] { return std::make_unique<TFakeReportEngine>(); });
    // The call list is shared by all fake engines, so earlier entries would otherwise be counted.
    TFakeReportEngine::Calls().clear();
    OpenRoot();
    batch->LoadData();
    batch->Generate(taPrint, TBatchResultParams(), dir.filePath(QStringLiteral("Daily.fr3")));
    QStringList loads;
    // The prefix is five characters long, hence mid(5). Only file names are compared, as the
    // temporary folder differs from run to run.
    for (const QString &call : TFakeReportEngine::Calls())
        if (call.startsWith(QStringLiteral("load ")))
            loads << QFileInfo(call.mid(5)).fileName();
    EXPECT_EQ(loads, (QStringList{"a.fr3", "b.fr3"}));
}

TEST_F(BatchGenerate, AFailedRunLeavesNoPoolAndTheWindowOnFiles)
{
    // Two nodes of one item id and report.
    clients = Add(nullptr, QStringLiteral("Clients"));
    TBatchReportNode *twin = Add(nullptr, QStringLiteral("Clients"));
    // The same item id on two root nodes is the duplicate the run must refuse.
    twin->ItemId = clients->ItemId;
    try {
        Generate();
        ADD_FAILURE() << "the twin was generated";
    } catch (const EStatBatchError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Дублирование ID"));
    }
    // The clean-up has to happen on the error path too; a pool left behind would affect the next
    // run in the process.
    EXPECT_EQ(GetF1BookPool(), nullptr);
    ASSERT_NE(F1Processor(), nullptr);
    EXPECT_TRUE(F1Processor()->GeneratorIdle);
    // A batch of report-engine models is refused clearly without an engine.
    batch->ClearTree();
    ThreeLevels();
    batch->GetStatReport()->RunOptions.UseFastReport = true;
    // Without a model nothing is produced.
    Generate();
    // Holds for both runs so far, as nothing clears the list: neither the failed one nor this one
    // delivered bands.
    EXPECT_TRUE(output.empty());
    try {
        // With a model named the missing engine is reported. The path need not exist, because the
        // refusal comes first.
        batch->Generate(taPrint, TBatchResultParams(), QStringLiteral("/m/Daily.fr3"));
        ADD_FAILURE() << "ran without an engine";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("report engine not available"))) << e.Message().toStdString();
    }
}

// The window holding a generated batch, for a look by eye on a display
// (ORV_BATCH_SHOT names the picture file).
TEST_F(BatchGenerate, Screenshot)
{
    const QByteArray file = qgetenv("ORV_BATCH_SHOT");
    // Skipped unless asked for, as it needs a display and checks no content.
    if (file.isEmpty())
        GTEST_SKIP();
    ThreeLevels();
    Settings(visits).TitleStyle.Text = QStringLiteral("Visits of the client");
    Settings(items).StartNewPage = false;
    Generate();
    TfF1Processor *w = F1Processor();
    ASSERT_NE(w, nullptr);
    w->ShowReportTabs();
    // Generate asks for the window not to be activated, so it is shown here explicitly.
    w->showNormal();
    w->resize(900, 600);
    // Waits until the window is really on the screen; grabbed earlier, the picture could miss its
    // final layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The picture format follows from the file name's suffix.
    w->grab().save(QString::fromLocal8Bit(file));
}

} // namespace test_batchgenerate_cpp
