// The step helpers and the release bookkeeping on a stand-in database file
// with the kernel.  Targets: a batched update of 200,000 rows in under 5 s;
// a first bookkeeping run of the build's whole task list in under 2 s.
#include "tools/vx_setup/support/releasetasks.h"
#include "tools/vx_setup/support/stephelpers.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/dbconnection.h"
#include "orv_lib/dbkernel/access/dbstandin.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

namespace bench_stephelpers_cpp {

// A database file with the kernel in the folder.
void Connect(TDBAccess &access, const QString &folder)
{
    // The parameters are filled in through this reference before access.Connect runs. The kernel
    // comes last because it is created through the open connection.
    TDBConnectionParams &p = access.GetConnectionParams();
    p.SetParam(QStringLiteral("DbProvider"), QStringLiteral("ADO"));
    ApplyServerChoice(p, QString(), folder, QStringLiteral("CLINIC"));
    p.SetDatabaseName(QStringLiteral("CLINIC"));
    access.Login = QStringLiteral("sa");
    access.Connect(7);
    TdmKernel::CreateKernelIfMissing(&access, QString());
}

void BatchedUpdate(benchmark::State &state)
{
    // The row count is the benchmark argument, 200000 in the registration at the end of the file.
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // The folder is declared before the access, so it is destroyed after it, once nothing
        // works on the database file any more. A new folder in each iteration means a new database
        // with N back at 0.
        QTemporaryDir dir;
        TDBAccess access;
        Connect(access, dir.path());
        access.ExecSQL(QStringLiteral("create table DM_MEDS(DM_MEDS_ID int not null primary key, N int not null)"));
        // D holds the digits 0 to 9. Joining six copies gives each number from 0 to 999999 once,
        // the condition keeps those below the row count, and adding 1 makes the keys run from 1.
        // With a.n = 3, b.n = 2 and zeros elsewhere the number is 23 and the key 24. Six digits
        // limit the table to 1,000,000 rows.
        access.ExecSQL(QStringLiteral("create table D(n int)"));
        for (int i = 0; i < 10; ++i)
            access.ExecSQL(QStringLiteral("insert D values(%1)").arg(i));
        access.ExecSQL(QStringLiteral("insert DM_MEDS select a.n + 10*b.n + 100*c.n + 1000*d.n + 10000*e.n + "
                                      "100000*f.n + 1, 0 from D a, D b, D c, D d, D e, D f where a.n + 10*b.n + "
                                      "100*c.n + 1000*d.n + 10000*e.n + 100000*f.n < %1")
                           .arg(rows));
        // If this trigger fired during the measured update, it would set N to -1 in the whole
        // table, so the check below also proves that the update ran without it.
        access.ExecSQL(QStringLiteral("create trigger tU_DM_MEDS on DM_MEDS for update as update DM_MEDS set N = -1"));
        TDBRequest request;
        request.SetDBAccess(&access);
        TStepHelpers helpers(&access, &request);
        state.ResumeTiming();
        // Both bounds of "between" are inclusive, so the key ranges of two batches must not share
        // a value, or the shared row would be raised twice.
        helpers.RunBatchedUpdate(QStringLiteral("DM_MEDS"), QStringLiteral("DM_MEDS_ID"),
                                 QStringLiteral("update DM_MEDS set N = N + 1 where DM_MEDS_ID between :FIRST_VALUE "
                                                "and :LAST_VALUE"));
        state.PauseTiming();
        // N starts at 0: a missed row still has 0, a row updated twice has 2, and only a row
        // updated exactly once is counted.
        if (access.SelectValue(QStringLiteral("select count(*) from DM_MEDS where N = 1")).toInt() != rows)
            state.SkipWithError("not every row was updated once");
        access.Disconnect(false, false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void FirstBookkeeping(benchmark::State &state)
{
    // The expected number comes from the global task list itself, so the check follows the list
    // when tasks are added or removed.
    const int tasks = GetTaskListHolder()->TaskList.Count();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        TDBAccess access;
        Connect(access, dir.path());
        // METATABLE is not created here: it has to be there already from the kernel that Connect
        // creates. The log and task tables start empty, which makes this a first run in which no
        // task is known yet.
        for (const char *sql :
             {"create table MD_VERSION(MD_VERSION_ID int not null primary key, MODULE varchar(50), VERSION varchar(250))",
              "create table MD_RELEASE_LOG(MD_RELEASE_LOG_ID int not null primary key, RELEASE_CODE varchar(60), "
              "DBVERSION int, UPGRADE_DATE datetime)",
              "create table MD_TASKLIST(MD_TASKLIST_ID int not null primary key, MD_RELEASE_LOG_ID int, "
              "TASKNUM varchar(60))",
              "insert METATABLE(TABLE_NAME, KEY_FIELDS) values('MD_RELEASE_LOG', 'MD_RELEASE_LOG_ID')",
              "insert METATABLE(TABLE_NAME, KEY_FIELDS) values('MD_TASKLIST', 'MD_TASKLIST_ID')",
              "insert MD_VERSION values(1, 'Release', '')"})
            access.ExecSQL(QLatin1String(sql));
        int added = 0;
        state.ResumeTiming();
        // The callback ignores the text it gets and just counts the calls, one expected for each
        // task.
        RecordReleaseAfterRun(&access, [&](const QString &) { ++added; }, {});
        state.PauseTiming();
        if (added != tasks)
            state.SkipWithError("not every task was registered");
        access.Disconnect(false, false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * tasks);
}

} // namespace bench_stephelpers_cpp

// The fixed iteration count stops the library from repeating the costly untimed setup until its
// minimum time is reached.
BENCHMARK(bench_stephelpers_cpp::BatchedUpdate)->Arg(200000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(bench_stephelpers_cpp::FirstBookkeeping)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
