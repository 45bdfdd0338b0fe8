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
// replays' errors (0 expected); run_cpu_s, anchor_cpu_s, cpu_ratio and
// ddl_replay_cpu_s are the same of the CPU time of the thread that runs
// them (the stand-in runs in it), less moved than the clock by a busy
// machine and a slow disk.
// Rounds: 3, or the environment's BENCH_DOMAIN_ROUNDS.  BENCH_DOMAIN_UPTO
// stops the chain at that DATABASE version (no release steps then), to set
// a run beside one measured on a shorter chain; steps counts the steps the
// run logged (DATABASE and the data modules'), batches_per_step divides.
// Under callgrind started with --instr-atstart=no, BENCH_DOMAIN_CALLGRIND=1
// counts the run, its anchor and the DDL replay of the first round, one dump
// each ("run", "anchor", "ddl"): the instructions of each side, apart from
// the machine's noise.
#include "bench/sidebyside.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/tools/vx_setup/steps/chainrun.h"

#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_DOMAIN_HAVE_CALLGRIND 1
#endif

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include <unistd.h>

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
    // The sessions end inside the time, as the run's own connection ends
    // inside its run.
    sessions.clear();
    out.Seconds = double(clock.nsecsElapsed()) / 1e9;
    out.CpuSeconds = ThreadCpuSeconds() - cpu;
    return out;
}

// The chain's last DATABASE version: the environment's BENCH_DOMAIN_UPTO,
// or the whole catalogue (-1).
int chainUpTo()
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("BENCH_DOMAIN_UPTO", &ok);
    return ok && v >= 0 ? v : -1;
}

// The steps a run logged: one "DBVersion:" line each.
int stepsLogged(const QString &log)
{
    return int(log.count(QStringLiteral(", DBVersion: ")));
}

bool isDdl(const QString &sql)
{
    static const QRegularExpression ddl(
        QStringLiteral("\\b(create|alter|drop)\\s+(table|index|unique|clustered|nonclustered|view|proc|procedure|"
                       "function|trigger)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return ddl.match(sql).hasMatch();
}

// The batches BENCH_DOMAIN_MARKED picks run through here: a profiler
// collects inside it alone (callgrind --toggle-collect=*MarkedBatch*).
[[gnu::noinline]] void MarkedBatch(TSqlSession &s, const TBatch &b)
{
    s.Execute(b.Sql, b.Params);
    asm volatile("" ::: "memory");
}

// The phase counted under callgrind (BENCH_DOMAIN_CALLGRIND), dumped under
// its name at its end.
template <typename F>
auto counted(bool on, const char *name, F &&phase)
{
#ifdef BENCH_DOMAIN_HAVE_CALLGRIND
    if (on) {
        CALLGRIND_ZERO_STATS;
        CALLGRIND_START_INSTRUMENTATION;
    }
    const auto stop = OnScopeExit([on, name] {
        if (on) {
            CALLGRIND_STOP_INSTRUMENTATION;
            CALLGRIND_DUMP_STATS_AT(name);
        }
    });
#else
    (void)on;
    (void)name;
#endif
    return phase();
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
        std::vector<double> own, anchor, ddlOnly, ownCpu, anchorCpu, ddlCpu;
        double batchCount = 0, ddlCount = 0, errors = 0, steps = 0;
        for (int round = 0; round < rounds; ++round) {
            QTemporaryDir dir;
            const QString folder = dir.filePath(QStringLiteral("run"));
            QDir().mkpath(folder);
            // The run's database, opened first so that its batches are traced.
            auto db = StandinForDataSource(stepdb::DatabaseFileOf(folder), QStringLiteral("VARNODEX"));
            // Room for the recording made before the run, so that its growth
            // does not count in the run.
            std::vector<TBatch> batches;
            batches.reserve(size_t(std::max(batchCount, 40000.0) * 1.25));
            db->SetBatchTrace([&batches](int spid, const QString &sql, const QList<TSqlParam> &params, bool ok) {
                if (ok)
                    batches.push_back({spid, sql, params});
            });
            const double cpu = ThreadCpuSeconds();
            const bool count = round == 0 && qEnvironmentVariableIntValue("BENCH_DOMAIN_CALLGRIND") == 1;
            const stepdb::TChainRun run =
                counted(count, "run", [&] { return stepdb::RunChain(folder, ProgramStepTables(), chainUpTo()); });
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
            const TReplay whole =
                counted(count, "anchor", [&] { return replay(dir.filePath(QStringLiteral("anchor.standin")), all); });
            const TReplay ddlReplay =
                counted(count, "ddl", [&] { return replay(dir.filePath(QStringLiteral("ddl.standin")), ddl); });
            if (whole.Errors > 0 && round == 0)
                fprintf(stderr, "anchor: %d batches failed, the first: %s\n", whole.Errors,
                        qPrintable(whole.FirstError));
            own.push_back(run.Seconds);
            anchor.push_back(whole.Seconds);
            anchorCpu.push_back(whole.CpuSeconds);
            ddlOnly.push_back(ddlReplay.Seconds);
            ddlCpu.push_back(ddlReplay.CpuSeconds);
            batchCount = double(all.size());
            ddlCount = double(ddl.size());
            errors = whole.Errors;
            steps = stepsLogged(run.Log);
        }
        ReportSideBySide(state, own, anchor, "run_s", "anchor_s");
        state.counters["ddl_replay_s"] = MedianOf(ddlOnly);
        state.counters["ddl_replay_cpu_s"] = MedianOf(ddlCpu);
        state.counters["run_cpu_s"] = MedianOf(ownCpu);
        state.counters["anchor_cpu_s"] = MedianOf(anchorCpu);
        state.counters["cpu_ratio"] = MedianOf(anchorCpu) > 0 ? MedianOf(ownCpu) / MedianOf(anchorCpu) : 0.0;
        state.counters["batches"] = batchCount;
        state.counters["ddl_batches"] = ddlCount;
        state.counters["steps"] = steps;
        state.counters["batches_per_step"] = steps > 0 ? batchCount / steps : 0.0;
        state.counters["up_to"] = chainUpTo();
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

// The stand-in's own cost per statement: the whole chain's batches recorded
// once (or read from the file BENCH_DOMAIN_BATCHES names, written there by
// the first run that records them, its folder kept beside), then replayed on a new file in each
// round, the thread's CPU time taken around every batch.  Figures, medians
// of the rounds: non_ddl_us (µs of CPU a batch that is not DDL), ddl_us,
// replay_cpu_s (the whole replay) and the batch counts; BENCH_DOMAIN_TIMES
// names a file for each batch's time of the first round.  With saved
// batches, BENCH_DOMAIN_CHAIN_AT=k runs the chain (untraced, on a folder of
// its own) after k rounds: non_ddl_us_before and non_ddl_us_after are the
// medians of the rounds on either side, in one process and one period of the
// machine's load.  BENCH_DOMAIN_MARK prints each round's figure and the
// process's resident memory on stderr.
static void BM_NonDdlReplay(benchmark::State &state)
{
    using namespace bench_domain_steps_cpp;
    int rounds = 3;
    if (const int n = qEnvironmentVariableIntValue("BENCH_DOMAIN_ROUNDS"); n > 0)
        rounds = n;
    const QString saved = qEnvironmentVariable("BENCH_DOMAIN_BATCHES");
    std::vector<TBatch> batches;
    QTemporaryDir dir;
    bool batchesWereSaved = false;
    bool chainAtSet = false;
    const int chainAt = qEnvironmentVariableIntValue("BENCH_DOMAIN_CHAIN_AT", &chainAtSet);
    if (QFile f(saved); !saved.isEmpty() && f.open(QIODevice::ReadOnly)) {
        batchesWereSaved = true;
        QDataStream in(&f);
        qint32 n = 0;
        in >> n;
        batches.resize(size_t(std::max(n, 0)));
        for (TBatch &b : batches) {
            qint32 params = 0;
            in >> b.Spid >> b.Sql >> params;
            for (qint32 i = 0; i < params; ++i) {
                TSqlParam p;
                in >> p.Name >> p.Value;
                b.Params.append(p);
            }
        }
        if (in.status() != QDataStream::Ok) {
            state.SkipWithError("the saved batches could not be read");
            return;
        }
        // The run installs the kernel's SQL-CLR function, which its triggers call.
        InstallOrvGuidClr();
    } else {
        stepdb::InitChainProgram();
        // Saved batches name files of the run's folder (an assembly's): it
        // stays beside them.
        const QString folder = saved.isEmpty() ? dir.filePath(QStringLiteral("run")) : saved + QStringLiteral(".run");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        auto db = StandinForDataSource(stepdb::DatabaseFileOf(folder), QStringLiteral("VARNODEX"));
        db->SetBatchTrace([&batches](int spid, const QString &sql, const QList<TSqlParam> &params, bool ok) {
            if (ok)
                batches.push_back({spid, sql, params});
        });
        const stepdb::TChainRun run = stepdb::RunChain(folder, ProgramStepTables(), chainUpTo());
        db->SetBatchTrace({});
        db.reset();
        if (!run.Ok) {
            state.SkipWithError(qPrintable(QStringLiteral("the run failed: ") + run.Error));
            return;
        }
        if (QFile out(saved); !saved.isEmpty() && out.open(QIODevice::WriteOnly)) {
            QDataStream s(&out);
            s << qint32(batches.size());
            for (const TBatch &b : batches) {
                s << b.Spid << b.Sql << qint32(b.Params.size());
                for (const TSqlParam &p : b.Params)
                    s << p.Name << p.Value;
            }
        }
    }
    std::vector<char> ddl(batches.size());
    double ddlCount = 0;
    for (size_t i = 0; i < batches.size(); ++i)
        ddlCount += (ddl[i] = isDdl(batches[i].Sql));
    const double nonDdlCount = double(batches.size()) - ddlCount;
    // BENCH_DOMAIN_MARK: the monotonic clock at the replays' start and end on
    // stderr, to cut a profile of the whole process (perf record -k mono,
    // perf report --time) to the replays.
    const bool mark = qEnvironmentVariableIntValue("BENCH_DOMAIN_MARK") > 0;
    const auto monotonic = [] {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    const auto rssMb = [] {
        long pages = 0, resident = 0;
        if (FILE *f = fopen("/proc/self/statm", "r")) {
            if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            fclose(f);
        }
        return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    };
    if (mark)
        fprintf(stderr, "replays from %.6f, resident %.1f MB\n", monotonic(), rssMb());
    const auto markEnd = OnScopeExit([&] {
        if (mark)
            fprintf(stderr, "replays to %.6f, resident %.1f MB\n", monotonic(), rssMb());
    });
    // BENCH_DOMAIN_MARKED: a pattern; the batches whose text it matches run through MarkedBatch.
    std::vector<char> marked(batches.size());
    if (const QString pattern = qEnvironmentVariable("BENCH_DOMAIN_MARKED"); !pattern.isEmpty()) {
        const QRegularExpression re(pattern);
        for (size_t i = 0; i < batches.size(); ++i)
            marked[i] = re.match(batches[i].Sql).hasMatch();
    }
    for (auto _ : state) {
        std::vector<double> nonDdlUs, ddlUs, total;
        double errors = 0;
        for (int round = 0; round < rounds; ++round) {
            // BENCH_DOMAIN_CHAIN_AT=k (saved batches only): the chain run once,
            // untraced and on a folder of its own, after k rounds, to set the
            // rounds after a run in the same process beside those before it.
            if (chainAtSet && chainAt == round && batchesWereSaved) {
                stepdb::InitChainProgram();
                const QString folder = dir.filePath(QStringLiteral("chain"));
                QDir().mkpath(folder);
                const stepdb::TChainRun run = stepdb::RunChain(folder, ProgramStepTables(), chainUpTo());
                if (!run.Ok) {
                    state.SkipWithError(qPrintable(QStringLiteral("the run failed: ") + run.Error));
                    return;
                }
                QDir(folder).removeRecursively();
                if (mark)
                    fprintf(stderr, "chain run before round %d, resident %.1f MB\n", round, rssMb());
            }
            const QString file = dir.filePath(QStringLiteral("replay%1.standin").arg(round));
            auto db = TSqlServerStandin::Open(file, QStringLiteral("VARNODEX"));
            QHash<int, std::shared_ptr<TSqlSession>> sessions;
            double cpuNonDdl = 0, cpuDdl = 0;
            int failed = 0;
            // BENCH_DOMAIN_TIMES: a file for the first round's µs of each batch, one a line.
            FILE *times = nullptr;
            if (const QByteArray path = qgetenv("BENCH_DOMAIN_TIMES"); round == 0 && !path.isEmpty())
                times = fopen(path.constData(), "w");
            const auto closeTimes = OnScopeExit([&] {
                if (times)
                    fclose(times);
            });
            const double start = ThreadCpuSeconds();
            double before = start;
            for (size_t i = 0; i < batches.size(); ++i) {
                const TBatch &b = batches[i];
                std::shared_ptr<TSqlSession> &s = sessions[b.Spid];
                if (!s)
                    s = db->Connect();
                try {
                    if (marked[i])
                        MarkedBatch(*s, b);
                    else
                        s->Execute(b.Sql, b.Params);
                } catch (const std::exception &e) {
                    if (failed++ == 0 && round == 0)
                        fprintf(stderr, "replay: the first failed batch: %s: %s\n", qPrintable(b.Sql.left(300)),
                                e.what());
                }
                const double after = ThreadCpuSeconds();
                (ddl[i] ? cpuDdl : cpuNonDdl) += after - before;
                if (round == 0 && times)
                    fprintf(times, "%.1f\n", (after - before) * 1e6);
                before = after;
            }
            total.push_back(before - start);
            nonDdlUs.push_back(nonDdlCount > 0 ? cpuNonDdl * 1e6 / nonDdlCount : 0.0);
            if (mark)
                fprintf(stderr, "round %d: %.1f µs a non-DDL batch, resident %.1f MB\n", round, nonDdlUs.back(),
                        rssMb());
            ddlUs.push_back(ddlCount > 0 ? cpuDdl * 1e6 / ddlCount : 0.0);
            errors = failed;
            sessions.clear();
            db.reset();
            QFile::remove(file);
        }
        state.counters["non_ddl_us"] = MedianOf(nonDdlUs);
        if (chainAtSet && batchesWereSaved && chainAt > 0 && chainAt < rounds) {
            state.counters["non_ddl_us_before"] =
                MedianOf(std::vector<double>(nonDdlUs.begin(), nonDdlUs.begin() + chainAt));
            state.counters["non_ddl_us_after"] =
                MedianOf(std::vector<double>(nonDdlUs.begin() + chainAt, nonDdlUs.end()));
        }
        state.counters["non_ddl_us_lo"] = *std::min_element(nonDdlUs.begin(), nonDdlUs.end());
        state.counters["ddl_us"] = MedianOf(ddlUs);
        state.counters["replay_cpu_s"] = MedianOf(total);
        state.counters["batches"] = double(batches.size());
        state.counters["ddl_batches"] = ddlCount;
        state.counters["replay_errors"] = errors;
        state.counters["rounds"] = rounds;
        double load[1] = {0};
        if (getloadavg(load, 1) == 1)
            state.counters["load1"] = load[0];
    }
}
BENCHMARK(BM_NonDdlReplay)->Unit(benchmark::kSecond)->Iterations(1);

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
