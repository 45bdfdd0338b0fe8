// Generating a batch into the workbook window: a root of 1,000 rows whose
// child has 10 rows per parent row, beside the child's rows generated as
// one flat report through the plain generator in the same run.  Both write
// into the window; the figures are per row of the result sheet.
#include "bench/batchworld.h"
#include "bench/sidebyside.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/generator/rptgen.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"
#include "orv_lib/stat/batch/batchrun.h"

#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using batchworld::World;
using batchworld::world;

void detailColumns(TRptSource &s)
{
    for (int i = 0; i < s.Columns().Count(); ++i)
        s.Columns().GetItem(i)->SetOrder(TDataFieldInfo::DetailOrder, i);
}

void pageA4(TReportPageInfo &page)
{
    page.SetPageHeight(29.7);
    page.SetPageWidth(21);
    page.SetTopMargin(1);
    page.SetBottomMargin(1);
}

// The rows of the window's result sheet; the window goes.  With
// ORV_BENCH_DUMP set to a folder, the result workbook is written there
// first (name and round), for comparing the output of two builds.
int resultRows(const char *name, int round)
{
    TfF1Processor *w = F1Processor();
    const int rows = w && w->Book() ? w->Book()->LastRow() : 0;
    if (const QString dump = qEnvironmentVariable("ORV_BENCH_DUMP"); !dump.isEmpty() && w && w->Book())
        w->Book()->Write(QStringLiteral("%1/%2_%3.vts").arg(dump, QLatin1String(name)).arg(round), F1FileBookVts);
    delete w;
    return rows;
}

void BM_BatchGenerateSideBySide(benchmark::State &state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *app = QCoreApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)app;
    World &w = world();
    QTemporaryDir settings;
    SetUserSettingsPath(settings.path() + QLatin1Char('/'));
    RegisterF1WorkbookHost();
    TReportServer server;
    server.SetTemplateDir(settings.path() + QLatin1Char('/'));
    server.MarkPrintSettingsAsked();

    batchworld::TWorldBatch b(w);
    b.Batch.ReportServer = &server;
    pageA4(b.Batch.PageSetup());
    b.Load();
    for (TBatchReportNode *n : b.Batch.Nodes())
        detailColumns(n->Source());

    // The flat report: the child's rows, all of them.
    TDBCache flat;
    batchworld::RequestOf(flat, w.access, QStringLiteral("CHILDREN"));
    flat.Open();
    TRptGen gen;
    gen.SetServer(&server);
    TRptSource source;
    source.SetGenerator(&gen);
    source.SetDataSet(&flat);
    detailColumns(source);
    pageA4(source.PageInfo());

    using Clock = std::chrono::steady_clock;
    std::vector<double> ownMs, anchorMs;
    TBatchResultParams result;
    result.DoNotActivate = true;
    int round = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        source.Generate(QStringLiteral("Flat"), taPreview, TExtendedParam());
        const double flatMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const int flatRows = resultRows("flat", round);
        t0 = Clock::now();
        b.Batch.Generate(taPreview, result, QString());
        const double batchMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const int batchRows = resultRows("batch", round);
        if (flatRows < batchworld::Parents * batchworld::ChildrenPerParent
            || batchRows < batchworld::Parents * (batchworld::ChildrenPerParent + 1)) {
            state.SkipWithError("a run wrote fewer rows than it reads");
            break;
        }
        anchorMs.push_back(flatMs / flatRows);
        ownMs.push_back(batchMs / batchRows);
        state.counters["flat_rows"] = flatRows;
        state.counters["batch_rows"] = batchRows;
        ++round;
    }
    ReportSideBySide(state, ownMs, anchorMs, "batch_ms_per_row", "flat_ms_per_row");
    SetReportWorkbookHostFactory(nullptr);
}
BENCHMARK(BM_BatchGenerateSideBySide)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
