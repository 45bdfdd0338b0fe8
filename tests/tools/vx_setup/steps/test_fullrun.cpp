// The program's whole chain on a new database, as VX_setup -silence runs
// it: it succeeds, the stored DATABASE version is the program's, no object
// is stored without running and no object's text failed, and a second run
// finds nothing pending and sends no DDL.  The snapshots of the program's
// chain that the step tests start from.  Both print their times.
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

TEST(ProgramChain, TheWholeChainOnANewDatabaseThenNothingToDo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The database is held open for both runs so that its journal keeps
    // every statement of the chain.
    auto db = StandinForDataSource(QDir(folder.path()).filePath(QStringLiteral("VARNODEX.standin")),
                                   QStringLiteral("VARNODEX"));
    db->SetJournalLimit(0);

    const stepdb::TChainRun first = stepdb::RunChain(folder.path(), ProgramStepTables(), -1);
    ASSERT_TRUE(first.Ok) << first.Error.toStdString() << "\n" << first.Log.toStdString();
    // A new database starts from the clinical base tables (DATABASE 45200),
    // with the finance module's versions before the domain versions.
    EXPECT_EQ(stored(*db, "DATABASE"), std::max(clinicalbase::BaseVersion, ProgramDatabaseVersion()));
    EXPECT_GE(stored(*db, "DATABASE"), 62067);
    EXPECT_EQ(stored(*db, "RELEASE_VERSION"), ProgramReleaseVersion());
    EXPECT_EQ(stored(*db, "DBKERNEL"), 26);
    EXPECT_EQ(stored(*db, "TESSAFIN"), finmodules::LastVersion);
    EXPECT_GE(stored(*db, "REPLICATION"), 1);
    for (const QString &table : clinicalbase::TableNames(clinicalbase::DeclarationText()))
        EXPECT_FALSE(test_support::Value(*db, QStringLiteral("select object_id('%1')").arg(table)).isNull())
            << table.toStdString();
    const qsizetype base = first.Log.indexOf(QStringLiteral("clinical base tables created"));
    const qsizetype finance = first.Log.indexOf(QStringLiteral("TESSAFIN"));
    EXPECT_GE(base, 0) << first.Log.toStdString();
    EXPECT_GT(finance, base) << first.Log.toStdString();
    // The run empties the form's log when it starts: its own first lines
    // still reach the log file after those of the base.
    EXPECT_GT(first.Log.indexOf(QStringLiteral("Check database structure")), base) << first.Log.toStdString();
    if (ProgramDatabaseVersion() > clinicalbase::BaseVersion) {
        EXPECT_GT(first.Log.indexOf(QStringLiteral("Module: DATABASE")), finance);
    }

    static const QRegularExpression objectText(
        QStringLiteral("^\\s*(create|alter)\\s+(proc|procedure|function|trigger|view)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QList<TSqlJournalEntry> journal = db->Journal();
    int objects = 0;
    for (const TSqlJournalEntry &e : journal) {
        EXPECT_FALSE(e.NotRun) << "stored without running: " << e.Statement.left(300).toStdString();
        if (objectText.match(e.Statement).hasMatch()) {
            ++objects;
            EXPECT_EQ(e.Error, 0) << e.Statement.left(300).toStdString();
        }
    }
    EXPECT_GT(objects, 0);

    // Again: nothing is pending and no DDL goes to the database.
    const qsizetype mark = journal.size();
    const stepdb::TChainRun second = stepdb::RunChain(folder.path(), ProgramStepTables(), -1);
    ASSERT_TRUE(second.Ok) << second.Error.toStdString() << "\n" << second.Log.toStdString();
    EXPECT_TRUE(second.Log.contains(QStringLiteral("Database no need restructure."))) << second.Log.toStdString();
    EXPECT_FALSE(second.Log.contains(QStringLiteral("DBVersion:"))) << second.Log.toStdString();
    // (Permissions are not the schema: every connection of an administrator
    // grants the server's "view server state" to public again.)
    static const QRegularExpression ddl(
        QStringLiteral("^\\s*(create|alter|drop)\\s+(table|index|unique|clustered|nonclustered|view|proc|procedure|"
                       "function|trigger|schema|type)\\b|\\bsp_rename\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression temporary(QStringLiteral("^\\s*(create|drop)\\s+table\\s+#"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QList<TSqlJournalEntry> after = db->Journal();
    QStringList sent;
    for (qsizetype i = mark; i < after.size(); ++i)
        if (ddl.match(after[i].Statement).hasMatch() && !temporary.match(after[i].Statement).hasMatch())
            sent << after[i].Statement.left(200);
    EXPECT_TRUE(sent.isEmpty()) << sent.join(u'\n').toStdString();

    std::cout << "full run: " << first.Seconds << " s (" << journal.size() << " statements), second run: "
              << second.Seconds << " s" << std::endl;
    ::testing::Test::RecordProperty("full_run_seconds", QString::number(first.Seconds, 'f', 2).toStdString());
    ::testing::Test::RecordProperty("second_run_seconds", QString::number(second.Seconds, 'f', 2).toStdString());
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
