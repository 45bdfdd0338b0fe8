// Generating a batch: the workbook pool of a run, band markers renumbered
// per node, the print settings and page setup of the batch kinds, and the
// node templates merged into one template workbook over a three-level
// batch on the stand-in.
#include "tests/stat/batch/batch_fixture.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/report/reportengine.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/rgen_lib/engine/frserver.h"
#include "orv_lib/stat/batch/batchgen.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

namespace {

using batch_fixture::BatchTest;

// Column 1 of every row of every sheet, "sheet:marker".
QStringList Markers(TF1BookNew &book)
{
    QStringList out;
    // Reading a cell depends on the selected sheet, which is state of the book itself. It is put
    // back at the end so that callers find their own selection. Sheets and rows count from 1.
    const int current = book.Sheet();
    for (int s = 1; s <= book.NumSheets(); ++s) {
        book.SetSheet(s);
        for (int r = 1; r <= book.LastRow(); ++r)
            if (!book.Entry(r, 1).isEmpty())
                out << book.SheetName(s) + QLatin1Char(':') + book.Entry(r, 1);
    }
    book.SetSheet(current);
    return out;
}

// Every column of a source in the detail band, as a result model puts them.
void DetailColumns(TRptSource &source)
{
    // The position within the band is the column's index, so the template keeps the source's
    // column order.
    for (int i = 0; i < source.Columns().Count(); ++i)
        source.Columns().GetItem(i)->SetOrder(TDataFieldInfo::DetailOrder, i);
}

// The pool is shared by the whole process. Freeing it in a destructor also covers a failed ASSERT
// that leaves the test early, so no book reaches the next test.
struct PoolGuard {
    ~PoolGuard() { FreeF1Pool(); }
};

TEST(BatchGen, RenumberTemplateNamesGivesEveryMarkerTheItemId)
{
    struct Case {
        const char *Before, *After;
    };
    // Digits right after the dot are an old id and are replaced: "RepHEAD.12H1" loses 12 and gets
    // 7. A marker without a dot gets the id in front. "End" in either case stays as it is, since
    // it closes the sheet and belongs to no node.
    const Case cases[] = {
        {"RepHEAD.12H1", "RepHEAD.7H1"},  {"RepDETAIL.DET", "RepDETAIL.7DET"},
        {"H1", "7H1"},                    {"End", "End"},
        {"end", "end"},                   {"RepTOTAL.3", "RepTOTAL.73"}, // the last character is never a digit of the id
        {"RepFOOTER.456FOOT", "RepFOOTER.7FOOT"},
    };
    TF1BookNew book;
    book.InsertSheets(2, 1);
    book.SetSheetName(1, QStringLiteral("A"));
    book.SetSheetName(2, QStringLiteral("B"));
    int row = 0;
    for (const Case &c : cases) {
        // The cases alternate between the two sheets while the row number runs on, so both sheets
        // are covered and each has empty rows between its markers.
        book.SetSheet(row % 2 + 1);
        book.SetEntry(row + 1, 1, QString::fromUtf8(c.Before));
        book.SetEntry(row + 1, 2, QString::fromUtf8(c.Before));
        ++row;
    }
    // Renumbering visits both sheets; sheet 2 is selected beforehand to show that the selection is
    // put back.
    book.SetSheet(2);
    RenumberTemplateNames(book, 7);
    EXPECT_EQ(book.Sheet(), 2);
    row = 0;
    for (const Case &c : cases) {
        book.SetSheet(row % 2 + 1);
        EXPECT_EQ(book.Entry(row + 1, 1), QString::fromUtf8(c.After)) << c.Before;
        // Only the marker column.
        EXPECT_EQ(book.Entry(row + 1, 2), QString::fromUtf8(c.Before));
        ++row;
    }
}

TEST(BatchGen, PrintSettingsAndPageSetupKeepTheirKeys)
{
    QTemporaryDir dir;
    TIniFileFake ini(dir.filePath(QStringLiteral("model.ini")));
    // The null node is allowed here: the print settings need no batch around them.
    TBatchRptSource source(nullptr);
    TBatchReportGenerationInfo &g = source.BatchInfo();
    // Defaults: the title and the table header printed, nothing else.
    g.LoadFromIni(&ini);
    EXPECT_TRUE(g.PrintTitle && g.PrintTableHeader);
    EXPECT_FALSE(g.DontPrint || g.StartNewPage || g.PrintEmptyResult || g.AdjustBookColumns);
    g.PrintTitle = false;
    g.DontPrintIfDetailsEmpty = true;
    g.CustomF1FileName = QStringLiteral("custom.vts");
    g.SaveToIni(&ini);
    const QString s = QStringLiteral("Batch Section");
    // Switches are stored as "0" and "1". The title is on by default, so its "0" has to be written
    // out or the next load would turn it on again.
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Print title"), {}), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Dont print if details is empty"), {}), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Custom Formula One file name"), {}), QStringLiteral("custom.vts"));
    TBatchRptSource other(nullptr);
    other.BatchInfo().LoadFromIni(&ini);
    EXPECT_FALSE(other.BatchInfo().PrintTitle);
    EXPECT_TRUE(other.BatchInfo().DontPrintIfDetailsEmpty);

    TBatchReportPageInfo page;
    page.UseReportFooterBand = true;
    TIniFileFake pageIni(dir.filePath(QStringLiteral("page.ini")));
    page.SaveToIni(&pageIni);
    // A footer switch that is off leaves no key, and a missing key loads as off.
    EXPECT_FALSE(pageIni.ValueExists(page.GetSection(), QStringLiteral("Use page footer band")));
    TBatchReportPageInfo back;
    back.LoadFromIni(&pageIni);
    EXPECT_TRUE(back.UseReportFooterBand);
    EXPECT_FALSE(back.UsePageFooterBand);
    // A plain page setup leaves both switches as they were.
    TReportPageInfo plain;
    plain.SetLeftMargin(3);
    // The argument is a plain page setup without the two switches. The margin of 3 is taken over,
    // and the switches keep their values because there is nothing to copy them from.
    back.Assign(plain);
    EXPECT_TRUE(back.UseReportFooterBand);
    EXPECT_DOUBLE_EQ(back.LeftMargin(), 3);
    // A batch page setup does carry the switches, so its default, off, replaces the value here.
    back.Assign(TBatchReportPageInfo());
    EXPECT_FALSE(back.UseReportFooterBand);
}

TEST_F(BatchTest, ThePoolKeysEachNodesTemplateOnceAndIsTheReportLayersPool)
{
    // Declared first, the guard is destroyed last, after the generators. The test also frees the
    // pool itself, so FreeF1Pool has to accept a second call.
    PoolGuard guard;
    ThreeLevels();
    TF1Pool &pool = GetF1Pool();
    EXPECT_EQ(GetF1BookPool(), &pool);
    TBatchRptGen gen;
    gen.SetNode(visits, QStringLiteral("/t"));
    // The key is the folder, the node's id and the report's name with the .vts extension. The id
    // keeps two nodes that use the same report apart.
    EXPECT_EQ(gen.PoolKey(), QStringLiteral("/t/2Visits.vts"));
    EXPECT_EQ(gen.BandPrefix, QStringLiteral("2"));
    TF1BookNew *book = pool.AddBook(&gen);
    ASSERT_NE(book, nullptr);
    // Keys are found without regard to letter case, like file names on Windows.
    EXPECT_EQ(pool.FindBook(QStringLiteral("/t/2visits.VTS")), book);
    EXPECT_EQ(pool.FindBook(QStringLiteral("/t/3Items.vts")), nullptr);
    // A second book under the key is refused and the pool keeps one.
    try {
        // The refusal has to come before anything is stored, as the count of 1 below confirms. A
        // copy added under the same key is refused in the same way.
        pool.AddBook(&gen);
        ADD_FAILURE() << "a duplicate key was taken";
    } catch (const EStatBatchError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Дублирование ID"));
    }
    EXPECT_THROW(pool.AddBookCopy(TF1BookNew(), QStringLiteral("/t/2Visits.vts")), EStatBatchError);
    EXPECT_EQ(pool.Count(), 1);
    // A generator outside a batch gets no pool book (its template goes to
    // the shared template workbook).
    TRptGen plain;
    EXPECT_EQ(pool.AddBook(&plain), nullptr);
    // Output bands are collected beside the books; Clear has to drop both, or a page break from
    // one run would turn up in the next.
    TOutputEntry pageBreak;
    pageBreak.Text = QStringLiteral("PAGEBREAK;");
    pool.BandAdder().OutputBands().push_back(pageBreak);
    pool.Clear();
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_TRUE(pool.GetOutputBands().empty());
    FreeF1Pool();
    // GetF1BookPool gives null once the pool is freed, where GetF1Pool above supplied one.
    EXPECT_EQ(GetF1BookPool(), nullptr);
}

TEST_F(BatchTest, NodeTemplatesAreMergedInTreeOrderWithTheirOwnBandNames)
{
    PoolGuard guard;
    ThreeLevels();
    OpenRoot();
    batch->LoadData();
    QTemporaryDir dir;
    const QString folder = dir.path();
    // Items brings a custom template whose markers name an earlier id.
    TF1BookNew custom;
    custom.SetSheetName(1, QStringLiteral("RPTGEN"));
    // The 12 belongs to no node of this tree. After the merge the marker has to read
    // "RepDETAIL.3DET", as items is the third node.
    custom.SetEntry(1, 1, QStringLiteral("RepDETAIL.12DET"));
    custom.SetEntry(1, 2, QStringLiteral("custom"));
    TBatchTemplateBuilder builder(*batch, folder);
    // Items is left out because its template comes ready made and is not built from the source's
    // columns.
    for (TBatchReportNode *n : {clients, visits})
        DetailColumns(builder.Source(*n));
    // Null means that the node's template is to be built. The custom book stays owned by the test,
    // so it has to outlive the merge.
    builder.CustomTemplate = [&](TBatchReportNode &n) -> const TF1BookNew * { return &n == items ? &custom : nullptr; };
    QList<int> steps;
    // The merged build keeps its stamp file in the current folder.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    // The folder is changed back even when an ASSERT ends the test. Declared after the temporary
    // directory, this runs before that directory is removed, which Windows would refuse for the
    // current folder.
    const auto back = OnScopeExit([&] { QDir::setCurrent(cwd); });
    TTemplateSheets sheets;
    TF1BookNew *merged =
        builder.MergeTemplates(dir.filePath(QStringLiteral("RPTGEN.vts")), sheets, [&](int p, int) { steps << p; });
    ASSERT_NE(merged, nullptr);
    // Progress is reported once per node, counting from 1.
    EXPECT_EQ(steps, (QList<int>{1, 2, 3}));
    EXPECT_EQ(GetF1Pool().Keys(), (QStringList{folder + "/1Clients.vts", folder + "/2Visits.vts", folder + "/3Items.vts"}));
    // Each node's template names its own bands.
    for (auto [node, id] : {std::pair{clients, "1"}, std::pair{visits, "2"}, std::pair{items, "3"}}) {
        // The pool keeps the separate templates after the merge, so they can still be looked up by
        // node.
        TF1BookNew *t = GetF1Pool().FindBook(BatchTemplateFileName(folder, *node));
        ASSERT_NE(t, nullptr);
        for (const QString &m : Markers(*t)) {
            const QString marker = m.section(QLatin1Char(':'), 1);
            if (marker.compare(QStringLiteral("End"), Qt::CaseInsensitive) == 0)
                continue;
            // The id stands after the dot in "RepHEAD.1H1" and at the very start of a marker
            // without a dot. "End" has no id and was skipped above.
            const QString named = marker.contains(QLatin1Char('.')) ? marker.section(QLatin1Char('.'), 1) : marker;
            EXPECT_TRUE(named.startsWith(QString::fromLatin1(id))) << node->Caption().toStdString() << " " << m.toStdString();
        }
    }
    // The custom template keeps its sheet and is renumbered.
    EXPECT_EQ(Markers(*GetF1Pool().FindBook(BatchTemplateFileName(folder, *items))),
              (QStringList{"RPTGEN:RepDETAIL.3DET"}));
    QStringList order;
    for (const TReportName &n : builder.Names())
        order << n.FileName + QLatin1Char(':') + n.SheetName;
    EXPECT_EQ(order.size(), 15);
    // The names follow the tree, so the sheet of the third node comes last.
    EXPECT_EQ(order.last(), QStringLiteral("3Items.vts:RPTGEN"));
    // The merged template holds each node's bands together in tree order.
    QStringList merged_markers = Markers(*merged);
    for (const char *band : {"RPTGEN:RepHEAD.1H1", "RPTGEN:RepDETAIL.1DET", "RPTGEN:RepTITLE.1TITLE0",
                             "RPTGEN:RepHEAD.2H1", "RPTGEN:RepDETAIL.2DET", "RPTGEN:RepTITLE.2TITLE0"})
        EXPECT_TRUE(merged_markers.contains(QString::fromLatin1(band))) << band;
    ASSERT_FALSE(merged_markers.isEmpty());
    // The closing "End" is taken off first: it has no id and would break the order check below.
    // The last real marker is then the custom detail band of items.
    EXPECT_EQ(merged_markers.takeLast(), QStringLiteral("RPTGEN:End"));
    EXPECT_TRUE(merged_markers.last().endsWith(QStringLiteral(".3DET"))) << merged_markers.last().toStdString();
    int last = 0;
    for (const QString &m : merged_markers) {
        // "RPTGEN:RepHEAD.2H1" gives "2H1" and then 2. One character is enough because the ids
        // here are 1 to 3. An "End" left between two nodes would give 0 and fail after the first
        // band.
        const int id = m.section(QLatin1Char('.'), -1).left(1).toInt();
        EXPECT_GE(id, last) << m.toStdString();
        last = id;
    }
}

TEST_F(BatchTest, ACustomTemplateLivesBesideTheNodesModelFile)
{
    ThreeLevels();
    QTemporaryDir dir;
    const QString model = dir.filePath(QStringLiteral("Visits.rpt"));
    const QString beside = dir.filePath(QStringLiteral("Visits.vts"));
    bool hadBookInEvent = false;
    {
        // The first source ends with its block, so the second one can get the workbook only from
        // the file.
        TBatchRptSource source(visits);
        auto book = std::make_unique<TF1BookNew>();
        book->SetEntry(1, 2, QStringLiteral("custom"));
        // The source takes over the book; its content is later compared through the copy read from
        // disk.
        source.SetCustomBook(std::move(book));
        source.SaveToFile(model);
    }
    ASSERT_TRUE(QFileInfo::exists(beside));
    {
        TBatchRptSource source(visits);
        // The event must come after the workbook has been loaded, so that a handler can already
        // use it.
        source.OnAfterLoadSettings = [&](TIniFileFake *) { hadBookInEvent = source.CustomBook() != nullptr; };
        source.LoadFromFile(model);
        ASSERT_NE(source.CustomBook(), nullptr);
        EXPECT_EQ(source.CustomBook()->Entry(1, 2), QStringLiteral("custom"));
        EXPECT_TRUE(hadBookInEvent);
        // Without a custom workbook the file beside the model goes.
        source.SetCustomBook(nullptr);
        source.SaveToFile(model);
    }
    EXPECT_FALSE(QFileInfo::exists(beside));
    // The print settings may name one in the node report's folder; a
    // missing file leaves the node without one.
    {
        TBatchRptSource source(visits);
        source.BatchInfo().CustomF1FileName = QStringLiteral("no such.vts");
        source.SaveToFile(model);
        TBatchRptSource back(visits);
        // A named file that does not exist is no error, and its name is kept so that a file put
        // there later is still found.
        back.LoadFromFile(model);
        EXPECT_EQ(back.CustomBook(), nullptr);
        EXPECT_EQ(back.BatchInfo().CustomF1FileName, QStringLiteral("no such.vts"));
        // The folder may come with backslashes, which are turned round for use as a file path. It
        // ends with a separator, as the file name is appended directly.
        const QString folder = GetFolder(*visits->Header()).replace(QLatin1Char('\\'), QLatin1Char('/'));
        TF1BookNew named;
        named.SetEntry(1, 1, QStringLiteral("named"));
        named.Write(folder + QStringLiteral("no such.vts"), F1FileBookVts);
        // The same source is loaded a second time, so the lookup has to be repeated at each load
        // and the earlier miss not remembered.
        back.LoadFromFile(model);
        ASSERT_NE(back.CustomBook(), nullptr);
        EXPECT_EQ(back.CustomBook()->Entry(1, 1), QStringLiteral("named"));
    }
}

TEST_F(BatchTest, TwoNodesOfOneIdAndReportStopTheMerge)
{
    PoolGuard guard;
    clients = Add(nullptr, QStringLiteral("Clients"));
    TBatchReportNode *twin = Add(nullptr, QStringLiteral("Clients"));
    // Both nodes name the same report, so with equal ids both pool keys become "1Clients.vts" in
    // the same folder.
    twin->ItemId = clients->ItemId;
    OpenRoot();
    // The twin is a second root, so it is opened by its own call.
    twin->OpenFirstRow();
    QTemporaryDir dir;
    TBatchTemplateBuilder builder(*batch, dir.path());
    TTemplateSheets sheets;
    try {
        builder.MergeTemplates(dir.filePath(QStringLiteral("RPTGEN.vts")), sheets);
        ADD_FAILURE() << "the twin was merged";
    } catch (const EStatBatchError &e) {
        // The message is that of the pool's duplicate check, so the pool's refusal passes through
        // the merge instead of being swallowed.
        EXPECT_EQ(e.Message(), QStringLiteral("Дублирование ID"));
    }
}

TEST(BatchGen, ReportEngineTasksOnePerReceiverName)
{
    struct Case {
        QStringList Names;
        bool Number;
        QList<TBatchFastReportTask> Expected;
    };
    // Each receiver's model has the receiver's name in the folder of the batch's model: "Bob"
    // gives /m/Bob.fr3. Names are trimmed first, so " Ann " gives /m/Ann.fr3. Without names there
    // is one task, with the model itself and an empty text.
    const QString model = QStringLiteral("/m/Daily.fr3");
    const Case cases[] = {
        {{}, true, {{model, {}, "/o/out.xls"}}},
        {{" Ann ", "Bob", "Cid"},
         true,
         {{"/m/Ann.fr3", "Ann", "/o/out.xls"}, {"/m/Bob.fr3", "Bob", "/o/out_2.xls"}, {"/m/Cid.fr3", "Cid", "/o/out_3.xls"}}},
        {{"Ann", "Bob"}, false, {{"/m/Ann.fr3", "Ann", "/o/out.xls"}, {"/m/Bob.fr3", "Bob", "/o/out.xls"}}},
    };
    for (const Case &c : cases) {
        // With numbering the first output keeps its name and later ones get their position:
        // out.xls, out_2.xls, out_3.xls. Without it the tasks share one output file.
        const QList<TBatchFastReportTask> tasks =
            BatchFastReportTasks(model, QStringLiteral("/o/out.xls"), c.Names, c.Number);
        // The sizes have to agree before the loop indexes both lists.
        ASSERT_EQ(tasks.size(), c.Expected.size()) << c.Names.join(',').toStdString();
        for (int i = 0; i < tasks.size(); ++i) {
            EXPECT_EQ(tasks[i].File, c.Expected[i].File);
            EXPECT_EQ(tasks[i].Text, c.Expected[i].Text);
            EXPECT_EQ(tasks[i].OutputFile, c.Expected[i].OutputFile);
        }
    }
    // No model: nothing is produced.
    EXPECT_TRUE(BatchFastReportTasks(QString(), QStringLiteral("/o/out.xls"), {QStringLiteral("Ann")}, true).isEmpty());
}

TEST_F(BatchTest, AReportEngineBatchWithoutAnEngineIsRefusedClearly)
{
    // The test has a meaning only without an engine; with one the run below would go on past the
    // point it checks.
    ASSERT_FALSE(ReportEngineAvailable());
    ThreeLevels();
    OpenRoot();
    batch->LoadData();
    // The visits are filtered on purpose, so the checks at the end show that a failed run takes
    // the filter off and brings back all five rows.
    visits->FilterByParentRow(clients->Cache());
    TBatchFastReportRun run;
    run.ModelFile = QStringLiteral("/m/Daily.fr3");
    try {
        RunBatchFastReport(*batch, 0, run);
        ADD_FAILURE() << "ran without an engine";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("report engine not available"))) << e.Message().toStdString();
    }
    // Nothing stays queued and no node stays filtered.
    EXPECT_EQ(GetFastReportServer()->Tasks.Count(), 0);
    EXPECT_FALSE(visits->Cache()->Filtered());
    EXPECT_EQ(Keys(visits, "VISITS_ID").size(), 5);
}

} // namespace
