// A statistic report of result kind dBase run over 100,000 rows of ten
// fields (the data prepared through the parameter form, the output name
// resolved, the table written by the run form's export), beside the same
// data preparation followed by writing the table alone.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/results/resulttables.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "orv_lib/stat/ui/run/rpropform.h"
#include "bench/sidebyside.h"
#include "bench/statbenchrows.h"
#include "tests/support/meta_tables.h"
#include "tests/support/standin_access.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

// The run works in three stages. A report over BIG is designed in code, the parameter and run
// forms are joined to it, and then each round times RunReport against PrepareData plus a direct
// export. Both sides use the same parameter form and data set, so the difference between them is
// the work of the run form around the export.
static void BM_DBaseReportRunOver100kRows(benchmark::State &state)
{
    using namespace statbenchrows;
    // The folders are declared first and so destroyed last, after the report holder and the
    // database access that use paths inside them.
    QTemporaryDir dir, cache;
    TKrnEnvironment &env = KrnEnv();
    env.SharedTemplatesPath = dir.path() + QStringLiteral("/Stat/");
    env.PrivateTemplatesPath = dir.path() + QStringLiteral("/Priv/");
    env.SharedDocsPath = dir.path() + QStringLiteral("/Docs/");
    env.UserProfilePath = dir.path() + QStringLiteral("/profile/");
    env.UserSettingsPath = dir.path() + QStringLiteral("/Settings/");
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("bench_statoutput"), db);
    TDBAccess access;
    kernel_db::PointAtStandin(access, QStringLiteral("bench_statoutput"), db->DatabaseName());
    access.CacheFolder = cache.path();
    // Metadata is skipped while connecting because describe only sets it up afterwards;
    // LoadMetadata then reads it explicitly.
    access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
    TDBAccess::RegisterDefaultDBAccess(&access);
    describe(access);
    access.LoadMetadata();
    fillRows(access);

    // The trailing slash matters: the path is handed to the report as its output name and is also
    // put straight in front of file names below.
    const QString out = dir.path() + QStringLiteral("/out/");
    QDir().mkpath(out);
    TfStatQuery holder;
    holder.SetDBAccess(&access);
    holder.SetHeader(CreateStatReport(QStringLiteral("BIG"), QStringLiteral("Big"), 0, false, true, 0));
    holder.Header->Folder = dir.path() + QStringLiteral("/Stat/");
    holder.Header->RunOptions.ResultKind = 3;
    // Only a folder is given, so the run has to find the file name itself; the loop below expects
    // RESULT1.DBF.
    holder.Header->RunOptions.FileName = out;
    const int node = holder.AddTable(QStringLiteral("BIG"), 0, nullptr, false);
    holder.SelectedNode = node;
    holder.FillAvailableFields(node);
    holder.MarkedFields.clear();
    // Every available field is marked by its ID, and AddSelectedFields then takes the marked ones
    // into the report. The list must have been filled for the node first.
    for (holder.TFields->First(); !holder.TFields->Eof(); holder.TFields->Next())
        holder.MarkedFields << holder.TFields->FieldByName(QStringLiteral("ID"))->AsInteger();
    holder.AddSelectedFields();
    // The result cache is opened empty here so that its columns exist when the run form takes them
    // over below.
    holder.OpenEmptyResult();

    TfStatPrm *params = CreateForm<TfStatPrm>();
    TRPropForm *run = CreateForm<TRPropForm>();
    // The parameter form is laid out inside the run form's own box, so both forms must exist
    // before this call.
    params->Bind(&holder, run->sbUserParams);
    run->SetSourceDataSet(params->DataSet());
    run->TakeDataSetColumns(holder.Cache);
    run->SetReport(holder.Header.get(), params, nullptr);
    // No message after each file.
    TRPropForm::RunFormShowFlag() = true;

    using Clock = std::chrono::steady_clock;
    std::vector<double> own, anchor;
    qint64 ownSize = 0, anchorSize = 0;
    // The file list is read completely before the loop starts, so removing files while walking it
    // is harmless. The lambda runs before each side and outside the clock, so each side writes
    // into an empty folder and no older file can be mistaken for a new result.
    const auto clear = [&out] {
        for (const QString &f : QDir(out).entryList(QDir::Files))
            QFile::remove(out + f);
    };
    for (auto _ : state) {
        clear();
        // Called before both sides, outside the measured time, so that each starts from the same
        // notice of changed parameters and prepares its data again.
        params->ParamsChanged();
        auto t0 = Clock::now();
        run->RunReport(0, nullptr);
        own.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        // The size of a missing file is 0, so a run that wrote nothing shows up as a zero "bytes"
        // counter.
        ownSize = QFileInfo(out + QStringLiteral("RESULT1.DBF")).size();

        clear();
        params->ParamsChanged();
        t0 = Clock::now();
        // This preparation is part of the anchor's time because RunReport has to prepare the data
        // too. Without it the two sides would not be comparable.
        params->Rows().PrepareData(run->CurrentSource(), false);
        ExportDataSetToDbf(params->DataSet(), out + QStringLiteral("ALONE.DBF"), 2, false);
        anchor.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        anchorSize = QFileInfo(out + QStringLiteral("ALONE.DBF")).size();
    }
    // The row count comes from the parameter form's data set, so it has to be read before the
    // forms are deleted below.
    state.counters["rows"] = params->DataSet()->RecordCount();
    state.counters["bytes"] = double(ownSize);
    state.counters["anchor_bytes"] = double(anchorSize);
    ReportSideBySide(state, own, anchor, "run_ms", "dbf_ms");
    // The flag is reached through a static function and outlives the form, so it is put back by
    // hand.
    TRPropForm::RunFormShowFlag() = false;
    delete run;
    delete params;
    // The default access is a pointer to a local variable and must be withdrawn before that
    // variable goes out of scope. The connection is then closed before its database is taken off
    // the register.
    TDBAccess::UnregisterDefaultDBAccess(&access);
    access.Disconnect(false, false);
    UnregisterStandinDatabase(QStringLiteral("bench_statoutput"));
}
BENCHMARK(BM_DBaseReportRunOver100kRows)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // This must come before QApplication, whose constructor picks the platform plugin; with
    // "offscreen" the run needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
