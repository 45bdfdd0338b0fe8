// The report catalogue's LoadAllReports over 1,000 reports in two roots
// (600 shared, 400 private, in five groups) beside listing the same
// folders with FindFiles and reading each file's REPORT section with the
// INI engine.  Each round starts from an empty INI cache.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/stat/ui/list/statlist.h"
#include "bench/sidebyside.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace bench_statlist_cpp {

// Each report's group comes from n % 6, so the ids run from 0 to 5: report 7 gets GROUP_ID 1,
// report 12 gets 0. Groups.ini, written below, has lines for G1 to G5 only, so 0 is the id without
// a line there.
QByteArray definition(int n)
{
    return "[REPORT]\r\nREPORT_NAME=#rus#Отчёт " + QByteArray::number(n) + "#eng#Report " + QByteArray::number(n) +
           "\r\nGROUP_ID=" + QByteArray::number(n % 6) +
           "\r\nVERSION=3\r\nReportKind=0\r\nGLOBAL=T\r\nLOCKED=F\r\nCOMMENT=monthly\r\nTOPROWS=100\r\n"
           "[TABLES]\r\nROOT=PATIENTS,\"\",p,\"\",1,,0,,,1,\"\",\"\",0\r\n[p]\r\nSQL=0\r\n";
}

void BM_LoadAllReportsSideBySide(benchmark::State &state)
{
    QTemporaryDir dir;
    // Both paths end in a slash because the file names below are appended to them directly.
    const QString shared = dir.filePath(QStringLiteral("Stat/")), priv = dir.filePath(QStringLiteral("Priv/"));
    QDir().mkpath(shared);
    QDir().mkpath(priv);
    // The index picks the root: REP0 to REP599 go to the shared folder and REP600 to REP999 to the
    // private one, so no file name occurs in both.
    for (int i = 0; i < 1000; ++i) {
        QFile f((i < 600 ? shared : priv) + QStringLiteral("REP%1.ini").arg(i));
        // The file object lives for one pass of the loop, so its destructor flushes and closes
        // each definition before the next one is opened.
        f.open(QIODevice::WriteOnly);
        f.write(definition(i));
    }
    QFile g(shared + QStringLiteral("Groups.ini"));
    g.open(QIODevice::WriteOnly);
    g.write("[GROUPS]\r\nG1=One\r\nG2=Two\r\nG3=Three\r\nG4=Four\r\nG5=Five\r\n");
    // This file object stays in scope until the function ends, so it is closed by hand; otherwise
    // its buffered lines might not be on disk when the list reads the folder.
    g.close();
    KrnEnv().SharedTemplatesPath = shared;
    KrnEnv().PrivateTemplatesPath = priv;
    KrnEnv().ProgramIniFileName = dir.filePath(QStringLiteral("program.ini"));
    auto *list = CreateForm<TfStatList>();
    // The form is deleted by hand after the loop, so closing must not free it first.
    list->FreeOnClose = false;
    using Clock = std::chrono::steady_clock;
    std::vector<double> own, anchor;
    for (auto _ : state) {
        // The cache is emptied before each side, not just once a round; otherwise the side that
        // runs second would find the files the first had already read.
        FreeIniFileCash();
        auto t0 = Clock::now();
        for (const QString &folder : {priv, shared}) {
            TStringList files;
            FindFiles(folder, QStringLiteral("*.INI"), &files);
            for (int i = 0; i < files.Count(); ++i) {
                TIniFileFake ini(files.Get(i), true);
                TStringList values;
                ini.ReadSectionValues(QStringLiteral("REPORT"), &values);
                // The count is passed to the benchmark library so that the compiler cannot drop a
                // result nobody uses.
                benchmark::DoNotOptimize(values.Count());
            }
        }
        anchor.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        FreeIniFileCash();
        t0 = Clock::now();
        list->LoadAllReports(0, false);
        benchmark::DoNotOptimize(list->Reports().size());
        own.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // This looks at the list as the last round left it. 600 shared and 400 private reports must
    // give exactly 1000; any other count turns the run into an error instead of a misleading time.
    if (list->Reports().size() != 1000)
        state.SkipWithError("not every report was loaded");
    delete list;
    FreeIniFileCash();
    ReportSideBySide(state, own, anchor, "load_ms", "list_read_ms");
}
BENCHMARK(BM_LoadAllReportsSideBySide)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace bench_statlist_cpp

int main(int argc, char **argv)
{
    // Qt chooses its platform plugin while QApplication is constructed, so the variable has to be
    // set before that line.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    // The profile and form paths must be in place before the benchmark creates its form. The
    // temporary folder lives until main returns, longer than that form.
    KrnEnv().UserProfilePath = settings.path() + QStringLiteral("/profile/");
    KrnEnv().UserFormsPath = settings.path() + QStringLiteral("/forms/");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
