// The data modules of the program's run, and the snapshots of the
// program's chain that the step tests start from (their build prints its
// time).  The whole chain on a new database runs once, through the main job
// and the program (test_program.cpp).
#include "tests/tools/vx_setup/steps/stepdb_fixture.h"
#include "tools/vx_setup/finance/finmodules.h"
#include "tools/vx_setup/migrations/clinicalbase.h"
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/ui/vxstartup.h"

#include "orv_lib/common/core/classreg.h"

#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/query_rows.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace test_fullrun_cpp {

int stored(TSqlServerStandin &db, const char *module)
{
    return test_support::Value(db, QStringLiteral("select isnull(max(VERSION), 0) from VERSION where MODULE = '%1'")
                                       .arg(QLatin1String(module)))
        .toInt();
}

// The run collects the versions in the order of the data modules: the
// finance module's two before the step data module.
TEST(ProgramChain, TheRunsDataModulesStandInTheProgramsOrder)
{
    stepdb::InitChainProgram();
    TVxSetupRun run;
    const QList<TDataModule *> modules = ApplicationDataModules();
    const qsizetype ver1 = modules.indexOf(run.FinanceVersions());
    const qsizetype stock = modules.indexOf(run.FinanceStock());
    const qsizetype steps = modules.indexOf(run.Steps());
    ASSERT_GE(ver1, 0);
    EXPECT_LT(ver1, stock);
    EXPECT_LT(stock, steps);
}

// The snapshots the step tests start from: the first holds the kernel, the
// module setups, the clinical base tables and the finance module (and no
// DATABASE step).
TEST(ProgramChain, TheSnapshotsOfTheProgramsChain)
{
    stepdb::TStepSnapshots &snapshots = stepdb::TStepSnapshots::Program();
    int point = -1;
    const auto base = snapshots.Nearest(0, point);
    ASSERT_TRUE(base);
    EXPECT_EQ(point, 0);
    EXPECT_EQ(stored(*base, "DBKERNEL"), 26);
    EXPECT_EQ(stored(*base, "DATABASE"), clinicalbase::BaseVersion);
    EXPECT_EQ(stored(*base, "TESSAFIN"), finmodules::LastVersion);
    EXPECT_EQ(snapshots.Points().first(), 0);
    // The last one: every step source but the last.
    const auto last = snapshots.Nearest(snapshots.LastPoint(), point);
    EXPECT_EQ(point, snapshots.LastPoint());
    EXPECT_EQ(stored(*last, "DATABASE"), snapshots.StoredVersionAt(point));
    std::cout << snapshots.Points().size() << " snapshots, made in " << snapshots.BuildSeconds
              << " s (0: read from " << snapshots.Folder().toStdString() << ")" << std::endl;
    ::testing::Test::RecordProperty("snapshot_build_seconds", QString::number(snapshots.BuildSeconds, 'f', 2).toStdString());
}

} // namespace test_fullrun_cpp
