#pragma once
// A database at any DATABASE version of the setup program's chain, for the
// tests of one step: the program's own run (the start-up and silent run of
// VX_setup -silence on a database folder) with the DATABASE steps of the
// catalogue limited to that version.
//
// Running the chain from a new database for every test would be slow: the
// run keeps snapshots, one before the first step of each step source (and
// one of the kernel and module setups alone), in memory for the test
// process and as files under the build folder, so that other test processes
// and later runs reuse them (a lock file between processes).  A snapshot's
// file is named by the steps up to its point, under a folder of the
// resources and the test program: step tables that add steps above the
// program's (a test's own source) share the program's snapshots below their
// own.  A test starts from the nearest snapshot at or below its version and
// runs only its own source's steps up to it (once for every test process:
// the database at a version between two snapshots is kept in a file too,
// TStepSnapshots::At); the whole chain runs in the few tests of what only
// the whole chain shows.
//
//   class MySteps : public stepdb::StepDatabase {};
//   TEST_F(MySteps, Step61009FillsTheNewColumn)
//   {
//       OpenBefore(61009);                      // every step below 61009 ran
//       access.ExecSQL("insert ...");           // fixture rows in
//       ASSERT_TRUE(RunTo(61009).Ok);           // the step, through the real engine
//       EXPECT_EQ(Rows(access, "select ..."), ...);   // rows and catalogue out
//   }

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/tools/vx_setup/steps/chainrun.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace stepdb {

// What a run's journal must not hold, one line each: a statement stored
// without running, and the text of an object (procedure, function, trigger,
// view) that failed.  Objects counts the objects' texts.
QStringList JournalFaults(const QList<TSqlJournalEntry> &Journal, int *Objects = nullptr);

// The snapshots of one list of step tables.
class TStepSnapshots
{
public:
    // The snapshots of the program's step tables, one set per process.
    static TStepSnapshots &Program();

    // Files go under Root/<signature of the resources and the test program>.
    TStepSnapshots(const QList<const TStepTable *> &Tables, const QString &Root);

    // The versions a snapshot is kept at: 0 (kernel and module setups),
    // then for each step source the number below its first DATABASE step.
    QList<int> Points() const;
    // The highest DATABASE step of the tables at or below Version (0: none).
    int StoredVersionAt(int Version) const;
    // The highest number of a DATABASE step or handler at or below Version:
    // the databases at two versions of the same are the same.
    int LastEntryAt(int Version) const;
    // The snapshot nearest to Version (its point in Point): from below, or
    // above it when no step lies between; in memory, made (with those below
    // it) or read from the files first when needed.  Making them removes
    // those of an earlier build of the test program.
    std::shared_ptr<TSqlServerStandin> Nearest(int Version, int &Point);
    // That point (nothing is made or read).
    int NearestPoint(int Version) const;
    // The snapshot file at a point: named by the last DATABASE entry up to
    // it and a signature of the entries up to it, shared by every set of
    // tables that agrees up to there.
    QString FileAt(int Point) const;
    // The last point, and a copy of its snapshot written into a file (for
    // the tests of the setup program on a database of the whole chain but
    // its last source).
    int LastPoint() const { return Points().last(); }
    void CopyLastTo(const QString &File);
    // The database at a version between two points, as the chain up to it
    // leaves it (nothing else in its folder): the snapshot when no entry
    // lies between, else a file of its own beside the snapshots, made once
    // for every test process (a lock file), from the highest such file kept
    // below it since the snapshot or from the snapshot itself (waiting for
    // one below that another process is making).  Of the files between two
    // points the last one made, the highest other one and those whose steps
    // ran KeepSeconds or longer stay (each file is as big as the database).
    std::shared_ptr<TSqlServerStandin> At(int Version);
    // The same written into File (a copy of the kept file, with no stand-in
    // opened on the way).
    void CopyAt(int Version, const QString &File);
    // The file At keeps for a version (named by its entries, as the
    // snapshots' files are).
    QString FileAtVersion(int Version) const;

    // The run to a file between two points that keeps it beside the others.
    static constexpr double KeepSeconds = 1.0;

    const QList<const TStepTable *> &Tables() const { return tables_; }
    // The folder of the snapshots of every set of tables of this test
    // program and resources.
    QString Folder() const { return folder_; }
    // The signature of the tables, the program's resources and the test
    // program.
    QString Signature() const { return signature_; }
    // Seconds this process spent making snapshots (0 when it read them),
    // and how many it made.
    double BuildSeconds = 0;
    int Made = 0;

private:
    void ensure(int UpTo);
    // Use gets the kept file of the database at Version (made first when
    // missing), while no other process may remove it.
    void withFileAt(int Version, const std::function<void(const QString &File)> &Use);
    QByteArray signatureUpTo(int Version) const;
    QList<QPair<int, QString>> keptBetween(int From, int Upper, int To) const;
    QString fileOf(const char *Kind, int Version) const;
    QList<const TStepTable *> tables_;
    QString signature_, folder_, root_;
    QHash<int, QString> files_;
    QList<QList<int>> numbers_; // of each table's entries (DatabaseNumber)
    QList<QList<QByteArray>> texts_; // of each table's entries, as the signatures take them
    // Of each table's entries with a number: the numbers, whether they
    // rise, their texts joined and where each one's text ends there.
    QList<QList<int>> keptNumbers_;
    QList<bool> keptSorted_;
    QList<QByteArray> keptTexts_;
    QList<QList<qsizetype>> keptEnds_;
    QList<int> points_;
    QList<int> stepNumbers_;    // of the DATABASE steps
    QByteArray programStamp_;
    QMutex mutex_;
    int ready_ = -1; // the points up to it are there
    QHash<int, std::shared_ptr<TSqlServerStandin>> memory_;
};

// The fixture: a temporary database folder (VARNODEX.VER naming no server,
// an empty CIM10.DB, the database VARNODEX.standin, the files a test puts
// there) and, once a
// version is opened, `access` connected to its database and `db` the
// stand-in.  Tests of other step tables call UseTables first.
// The tables as the catalogue and the metadata hold them: per table its
// metadata row, its columns (when asked), fields, links and indexes, one line
// each, line breaks inside values written as "\n".
QStringList SchemaDump(TDBAccess &Access, const QStringList &Tables, bool Columns = true);
// Compares Text with the reviewed file expect/<Name> beside the step tests;
// a missing file is written and the test fails, asking for its review.
void ExpectReviewedText(const QString &Text, const QString &Name);

class StepDatabase : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The tables whose snapshots and chain the fixture uses (by default
    // the program's).
    void UseSnapshots(TStepSnapshots *Snapshots)
    {
        snapshots_ = Snapshots;
        opened_.clear();
    }
    const QList<const TStepTable *> &ChainTables() const { return snapshots_->Tables(); }
    // The folder's database with every DATABASE step up to Version run
    // (a copy of the nearest snapshot's file or of the database kept at the
    // version, TStepSnapshots::CopyAt; a version the test opened before
    // comes back from its file, without running the steps again).
    void OpenAt(int Version);
    // From now on OpenAt runs the steps from the snapshot in this test's
    // own folder, for steps that write the database's folder into it (the
    // databases kept at a version were made in another folder).
    void RunStepsInOwnFolder() { ownFolder_ = true; }
    // The same with every step below Step run: Step is the next to run.
    void OpenBefore(int Step) { OpenAt(Step - 1); }
    // Runs the chain on the folder's database up to Version (access is
    // connected again afterwards), the steps seeing the language code when
    // one is given.
    TChainRun RunTo(int Version, const QString &LangCode = QString());

    // The database folder as a local path, and as the setup form gives it
    // to the steps (the text ending with "\").
    QString DatabaseFolder() const { return folder_.path(); }
    QString DatabaseFolderText() const;
    // The folder's database file.
    QString DatabaseFile() const;
    // The stored version of a module (0 without a VERSION row).
    int StoredVersion(const QString &Module);

    TDBAccess access;
    std::shared_ptr<TSqlServerStandin> db;

private:
    void connect();
    void disconnect();
    QTemporaryDir folder_;
    TStepSnapshots *snapshots_ = nullptr;
    // The versions the steps ran to in this test's own folder, as files.
    QTemporaryDir keptFolder_;
    QHash<int, QString> opened_;
    bool ownFolder_ = false;
};

} // namespace stepdb
