// The setup program's silent run, as the main job starts it: creating a new
// stand-in database (target: under 15 s) and a run with nothing pending
// (target: under 2 s).  Each iteration is one process start of VX_setup.
#include "orv_lib/platform/data/paradoxtable.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

namespace bench_vxsetup_cpp {

// Prepares a folder that can be passed to the program with -config. The file object closes when
// the function returns, so the text is on disk before the process starts.
void writeVerFile(const QString &folder)
{
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/VARNODEX.VER"));
    if (f.open(QIODevice::WriteOnly))
        f.write("[DBKERNEL]\r\nServerName=\r\nDatabaseName=VARNODEX\r\n");
    // As the main job gives a new folder: the empty diagnosis classification.
    TParadoxWriter::ClassificationTable().Write(folder + QStringLiteral("/CIM10.DB"));
}

// Runs the program once and waits for it. The home, data, configuration and machine settings paths
// all lead into the temporary folder, so the user's own settings stay out of the run.
bool runSilent(const QTemporaryDir &home, const QString &folder)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("ORV_MACHINE_SETTINGS"), home.filePath(QStringLiteral("machine.ini")));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral(VX_SETUP_PROGRAM),
            {QStringLiteral("-silence"), QStringLiteral("-usewinntauth"), QStringLiteral("-config"), folder});
    // waitForFinished gives false when the process did not start or is still running after 120,000
    // ms, which is two minutes. The exit status is tested before the exit code because the code
    // means nothing after a crash.
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_SilentRunCreatesANewDatabase(benchmark::State &state)
{
    QTemporaryDir home;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder for each pass, base1 to base5, so the program never finds the database of
        // the pass before.
        const QString folder = home.filePath(QStringLiteral("base%1").arg(++n));
        writeVerFile(folder);
        state.ResumeTiming();
        if (!runSilent(home, folder)) {
            state.SkipWithError("VX_setup failed");
            break;
        }
    }
}
// The work is done in a child process, so real time is measured; the CPU time of this process
// would hardly show it.
BENCHMARK(BM_SilentRunCreatesANewDatabase)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SilentRunWithNothingPending(benchmark::State &state)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("base"));
    writeVerFile(folder);
    // This first run creates the database and stays outside the loop. The timed runs use the same
    // folder and home, and so find the work already done.
    if (!runSilent(home, folder)) {
        state.SkipWithError("VX_setup failed to create the database");
        return;
    }
    for (auto _ : state)
        if (!runSilent(home, folder)) {
            state.SkipWithError("VX_setup failed");
            break;
        }
}
BENCHMARK(BM_SilentRunWithNothingPending)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace bench_vxsetup_cpp

BENCHMARK_MAIN();
