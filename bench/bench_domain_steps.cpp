// The setup program's whole chain (kernel, module setups, the DATABASE and
// release steps) on a new stand-in database file, run in process as
// VX_setup -silence runs it, side by side with its anchor: every batch the
// run sent through its connections that succeeded, recorded at the stand-in
// driver with its parameters' values, sent again in order as plain batches
// through the stand-in on another new file (one session for each session of
// the run, nothing of the program between them).  The stand-in's journal is
// not the anchor's source: it also holds the statements that triggers and
// procedures ran inside a batch.  Besides: the DDL batches alone replayed on
// a third new file.
// Figures, medians of the rounds: run_s (the run's absolute time),
// anchor_s, ratio (target: the engine's own work costs no more than the SQL
// it sends, a ratio within 2), ddl_replay_s, the batches sent and the
// replays' errors (0 expected); run_cpu_s, anchor_cpu_s and cpu_ratio are
// the same of the CPU time of the thread that runs both (the stand-in runs
// in it), less moved than the clock by a busy machine and a slow disk.
// Rounds: 3, or the environment's BENCH_DOMAIN_ROUNDS.
#include "bench/sidebyside.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/tools/vx_setup/steps/chainrun.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace bench_domain_steps_cpp {

struct TBatch
{
    int Spid;
    QString Sql;
    QList<TSqlParam> Params;
};

struct TReplay
{
    double Seconds = 0;
    double CpuSeconds = 0;
    int Errors = 0;
    QString FirstError;
};

// The batches in order on a new database file, each on the session that
// stands for the run's session that sent it.
TReplay replay(const QString &file, const std::vector<const TBatch *> &batches)
{
    auto db = TSqlServerStandin::Open(file, QStringLiteral("VARNODEX"));
    QHash<int, std::shared_ptr<TSqlSession>> sessions;
    TReplay out;
    QElapsedTimer clock;
    clock.start();
    const double cpu = ThreadCpuSeconds();
    for (const TBatch *b : batches) {
        std::shared_ptr<TSqlSession> &s = sessions[b->Spid];
        if (!s)
            s = db->Connect();
        try {
            s->Execute(b->Sql, b->Params);
        } catch (const std::exception &e) {
            if (out.Errors++ == 0)
                out.FirstError = b->Sql.left(200) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
        }
    }
    out.Seconds = double(clock.nsecsElapsed()) / 1e9;
    out.CpuSeconds = ThreadCpuSeconds() - cpu;
    return out;
}

bool isDdl(const QString &sql)
{
    static const QRegularExpression ddl(
        QStringLiteral("\\b(create|alter|drop)\\s+(table|index|unique|clustered|nonclustered|view|proc|procedure|"
                       "function|trigger)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return ddl.match(sql).hasMatch();
}

} // namespace bench_domain_steps_cpp

static void BM_DomainStepsOnANewStandinFile(benchmark::State &state)
{
    using namespace bench_domain_steps_cpp;
    int rounds = 3;
    if (const int n = qEnvironmentVariableIntValue("BENCH_DOMAIN_ROUNDS"); n > 0)
        rounds = n;
    stepdb::InitChainProgram();
    for (auto _ : state) {
        std::vector<double> own, anchor, ddlOnly, ownCpu, anchorCpu;
        double batchCount = 0, ddlCount = 0, errors = 0;
        for (int round = 0; round < rounds; ++round) {
            QTemporaryDir dir;
            const QString folder = dir.filePath(QStringLiteral("run"));
            QDir().mkpath(folder);
            // The run's database, opened first so that its batches are traced.
            auto db = StandinForDataSource(stepdb::DatabaseFileOf(folder), QStringLiteral("VARNODEX"));
            std::vector<TBatch> batches;
            db->SetBatchTrace([&batches](int spid, const QString &sql, const QList<TSqlParam> &params, bool ok) {
                if (ok)
                    batches.push_back({spid, sql, params});
            });
            const double cpu = ThreadCpuSeconds();
            const stepdb::TChainRun run = stepdb::RunChain(folder, ProgramStepTables(), -1);
            ownCpu.push_back(ThreadCpuSeconds() - cpu);
            db->SetBatchTrace({});
            db.reset();
            if (!run.Ok) {
                state.SkipWithError(qPrintable(QStringLiteral("the run failed: ") + run.Error));
                return;
            }
            std::vector<const TBatch *> all, ddl;
            for (const TBatch &b : batches) {
                all.push_back(&b);
                if (isDdl(b.Sql))
                    ddl.push_back(&b);
            }
            const TReplay whole = replay(dir.filePath(QStringLiteral("anchor.standin")), all);
            const TReplay ddlReplay = replay(dir.filePath(QStringLiteral("ddl.standin")), ddl);
            if (whole.Errors > 0 && round == 0)
                fprintf(stderr, "anchor: %d batches failed, the first: %s\n", whole.Errors,
                        qPrintable(whole.FirstError));
            own.push_back(run.Seconds);
            anchor.push_back(whole.Seconds);
            anchorCpu.push_back(whole.CpuSeconds);
            ddlOnly.push_back(ddlReplay.Seconds);
            batchCount = double(all.size());
            ddlCount = double(ddl.size());
            errors = whole.Errors;
        }
        ReportSideBySide(state, own, anchor, "run_s", "anchor_s");
        state.counters["ddl_replay_s"] = MedianOf(ddlOnly);
        state.counters["run_cpu_s"] = MedianOf(ownCpu);
        state.counters["anchor_cpu_s"] = MedianOf(anchorCpu);
        state.counters["cpu_ratio"] = MedianOf(anchorCpu) > 0 ? MedianOf(ownCpu) / MedianOf(anchorCpu) : 0.0;
        state.counters["batches"] = batchCount;
        state.counters["ddl_batches"] = ddlCount;
        state.counters["anchor_errors"] = errors;
        state.counters["rounds"] = rounds;
    }
}
BENCHMARK(BM_DomainStepsOnANewStandinFile)->Unit(benchmark::kSecond)->Iterations(1);

// The steps from 61001 to 61048 alone: the chain up to 61000 on a new file,
// then the run on to 61048 on the same file, traced.  The anchor replays
// the first run's batches untimed and the second run's batches timed, on
// another new file.  Figures as above, for the second run; idle_run_s is a
// third run that finds nothing to do (the start-up and checks every run
// pays, included in run_s).
static void BM_DomainSteps61001To61048(benchmark::State &state)
{
    using namespace bench_domain_steps_cpp;
    int rounds = 3;
    if (const int n = qEnvironmentVariableIntValue("BENCH_DOMAIN_ROUNDS"); n > 0)
        rounds = n;
    stepdb::InitChainProgram();
    for (auto _ : state) {
        std::vector<double> own, anchor, idle;
        double batchCount = 0, errors = 0;
        for (int round = 0; round < rounds; ++round) {
            QTemporaryDir dir;
            const QString folder = dir.filePath(QStringLiteral("run"));
            QDir().mkpath(folder);
            auto db = StandinForDataSource(stepdb::DatabaseFileOf(folder), QStringLiteral("VARNODEX"));
            std::vector<TBatch> batches;
            db->SetBatchTrace([&batches](int spid, const QString &sql, const QList<TSqlParam> &params, bool ok) {
                if (ok)
                    batches.push_back({spid, sql, params});
            });
            const stepdb::TChainRun before = stepdb::RunChain(folder, ProgramStepTables(), 61000);
            const size_t firstOfRange = batches.size();
            const stepdb::TChainRun run = before.Ok ? stepdb::RunChain(folder, ProgramStepTables(), 61048) : before;
            db->SetBatchTrace({});
            const stepdb::TChainRun again = run.Ok ? stepdb::RunChain(folder, ProgramStepTables(), 61048) : run;
            db.reset();
            if (!again.Ok) {
                state.SkipWithError(qPrintable(QStringLiteral("the run failed: ") + again.Error));
                return;
            }
            idle.push_back(again.Seconds);
            std::vector<const TBatch *> setup, range;
            for (size_t i = 0; i < batches.size(); ++i)
                (i < firstOfRange ? setup : range).push_back(&batches[i]);
            const QString file = dir.filePath(QStringLiteral("anchor.standin"));
            replay(file, setup);
            const TReplay timed = replay(file, range);
            own.push_back(run.Seconds);
            anchor.push_back(timed.Seconds);
            batchCount = double(range.size());
            errors = timed.Errors;
            if (timed.Errors > 0 && round == 0)
                fprintf(stderr, "anchor: %d batches failed, the first: %s\n", timed.Errors,
                        qPrintable(timed.FirstError));
        }
        ReportSideBySide(state, own, anchor, "run_s", "anchor_s");
        state.counters["idle_run_s"] = MedianOf(idle);
        state.counters["batches"] = batchCount;
        state.counters["anchor_errors"] = errors;
        state.counters["rounds"] = rounds;
    }
}
BENCHMARK(BM_DomainSteps61001To61048)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
