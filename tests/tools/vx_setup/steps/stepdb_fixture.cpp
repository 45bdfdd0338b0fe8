// The database at any DATABASE version of the program's chain: the
// snapshots and the fixture.
#include "tests/tools/vx_setup/steps/stepdb_fixture.h"
#include "tools/vx_setup/steps/database/s06/formversions.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tools/vx_setup/support/setupvalues.h"
#include "tests/support/query_rows.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>

#include <algorithm>
#include <stdexcept>

namespace stepdb_fixture_cpp {

// Removes a database file with its journal and work files.
void removeDatabaseFiles(const QString &file)
{
    for (const char *suffix : {"", "-wal", "-shm", ".orvlog", ".orvlog-wal", ".orvlog-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

bool isStep(const char *name) { return QByteArray(name).toLower().startsWith("setversion"); }

// A snapshot's file under the signature's folder.
QString snapshotFile(const QString &folder, int point)
{
    return QDir(folder).filePath(QStringLiteral("at_%1.standin").arg(point));
}

} // namespace stepdb_fixture_cpp

namespace stepdb {

// ---------------------------------------------------------- TStepSnapshots

TStepSnapshots &TStepSnapshots::Program()
{
    static TStepSnapshots snapshots(ProgramStepTables(), QStringLiteral(ORV_STEPDB_FOLDER));
    return snapshots;
}

TStepSnapshots::TStepSnapshots(const QList<const TStepTable *> &Tables, const QString &Root) : tables_(Tables)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The catalogue: every source's entries in order.
    for (const TStepTable *t : Tables) {
        hash.addData(QByteArray(t->File) + '\n');
        for (int i = 0; i < t->Count; ++i)
            hash.addData(QByteArray(t->Entries[i].Name) + '\n');
    }
    // The resources (scripts of the kernel, the modules and the steps).
    QStringList resources;
    for (QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (!path.startsWith(QLatin1String(":/qt-project.org")))
            resources << path;
    }
    resources.sort();
    for (const QString &path : resources) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            hash.addData(path.toUtf8() + '\n' + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1));
    }
    // The program's code: a rebuilt test program makes its own snapshots.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    programStamp_ = program.fileName().toUtf8() + ' ' + QByteArray::number(program.size()) + ' ' +
                    QByteArray::number(program.lastModified().toMSecsSinceEpoch());
    hash.addData(programStamp_);
    signature_ = QString::fromLatin1(hash.result().toHex().left(16));
    root_ = Root;
    folder_ = QDir(Root).filePath(signature_);
}

QList<int> TStepSnapshots::Points() const
{
    QList<int> points{0};
    for (const TStepTable *t : tables_) {
        int first = -1;
        for (int i = 0; i < t->Count; ++i)
            if (stepdb_fixture_cpp::isStep(t->Entries[i].Name)) {
                const int n = TStepsUpTo::DatabaseNumber(t->Entries[i].Name);
                if (n > 0 && (first < 0 || n < first))
                    first = n;
            }
        if (first > 1)
            points << first - 1;
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

int TStepSnapshots::StoredVersionAt(int Version) const
{
    int highest = 0;
    for (const TStepTable *t : tables_)
        for (int i = 0; i < t->Count; ++i)
            if (stepdb_fixture_cpp::isStep(t->Entries[i].Name)) {
                const int n = TStepsUpTo::DatabaseNumber(t->Entries[i].Name);
                if (n <= Version && n > highest)
                    highest = n;
            }
    // The step data module's form versions run before the steps.
    for (int n : formversions::Numbers())
        if (n <= Version && n > highest)
            highest = n;
    return highest;
}

// Made once: under the lock, the files of another process are read, or the
// chain runs from a new database, point by point, and each snapshot is
// written (under a temporary name, then renamed) before the files are
// marked complete.
void TStepSnapshots::ensure()
{
    using namespace stepdb_fixture_cpp;
    if (ready_)
        return;
    if (!QDir().mkpath(folder_))
        throw std::runtime_error("cannot make the snapshot folder " + folder_.toStdString());
    QLockFile lock(QDir(folder_).filePath(QStringLiteral("snapshots.lock")));
    lock.setStaleLockTime(0);
    if (!lock.lock())
        throw std::runtime_error("cannot lock the snapshot folder " + folder_.toStdString());
    const QString complete = QDir(folder_).filePath(QStringLiteral("complete"));
    const QList<int> points = Points();
    if (!QFileInfo::exists(complete)) {
        QElapsedTimer clock;
        clock.start();
        QTemporaryDir work;
        for (int point : points) {
            const TChainRun r = RunChain(work.path(), tables_, point);
            if (!r.Ok)
                throw std::runtime_error(QStringLiteral("the chain up to %1 failed: %2\n%3")
                                             .arg(QString::number(point), r.Error, r.Log)
                                             .toStdString());
            // The run's connections are closed: the file is as the run left it.
            auto copy = TSqlServerStandin::OpenCopy(DatabaseFileOf(work.path()));
            const QString file = snapshotFile(folder_, point);
            removeDatabaseFiles(file + QStringLiteral(".part"));
            copy->CopyToFile(file + QStringLiteral(".part"));
            QFile::remove(file);
            if (!QFile::rename(file + QStringLiteral(".part"), file))
                throw std::runtime_error("cannot write the snapshot " + file.toStdString());
            // Memory holds only the snapshots a test asks for.
        }
        QFile marker(complete);
        if (!marker.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + complete.toStdString());
        marker.write(programStamp_);
        marker.close();
        // The snapshots of an earlier build of this test program go.
        const QString name = QString::fromUtf8(programStamp_.left(programStamp_.indexOf(' ') + 1));
        for (const QString &other : QDir(root_).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stamp(QDir(root_).filePath(other + QStringLiteral("/complete")));
            if (other != signature_ && stamp.open(QIODevice::ReadOnly)) {
                const QByteArray text = stamp.readAll();
                if (text.startsWith(name.toUtf8()) && text != programStamp_)
                    QDir(QDir(root_).filePath(other)).removeRecursively();
            }
        }
        BuildSeconds = double(clock.nsecsElapsed()) / 1e9;
    }
    ready_ = true;
}

std::shared_ptr<TSqlServerStandin> TStepSnapshots::Nearest(int Version, int &Point)
{
    QMutexLocker locker(&mutex_);
    ensure();
    Point = 0;
    for (int p : Points())
        if (p <= Version)
            Point = p;
    auto &db = memory_[Point];
    if (!db)
        db = TSqlServerStandin::OpenCopy(stepdb_fixture_cpp::snapshotFile(folder_, Point));
    return db;
}

// ------------------------------------------------------------ StepDatabase

void StepDatabase::SetUp()
{
    ASSERT_TRUE(folder_.isValid());
    // The process starts as the program does (the stand-in's functions, the
    // engine's hooks) whether the snapshots are built here or read back.
    InitChainProgram();
    if (!snapshots_)
        snapshots_ = &TStepSnapshots::Program();
    QFile ver(QDir(folder_.path()).filePath(QStringLiteral("VARNODEX.VER")));
    ASSERT_TRUE(ver.open(QIODevice::WriteOnly));
    ver.write(NoServerVerFile);
    WriteEmptyClassification(folder_.path());
}

void StepDatabase::TearDown()
{
    disconnect();
    db.reset();
}

QString StepDatabase::DatabaseFolderText() const { return EnsureTrailingBackslash(folder_.path()); }

QString StepDatabase::DatabaseFile() const { return DatabaseFileOf(folder_.path()); }

void StepDatabase::connect()
{
    db = StandinForDataSource(DatabaseFile(), QStringLiteral("VARNODEX"));
    TDBConnectionParams &p = access.GetConnectionParams();
    p.SetParam(QStringLiteral("DbProvider"), QStringLiteral("ADO"));
    p.SetParam(QStringLiteral("DRIVER"), QStringLiteral("Standin"));
    p.SetServerName(DatabaseFile());
    p.SetDatabaseName(QStringLiteral("VARNODEX"));
    access.Login = QStringLiteral("sa");
    access.Password = QStringLiteral("secret");
    access.Connect(7);
    access.CacheFolder = folder_.path();
}

void StepDatabase::disconnect()
{
    if (access.GetConnected())
        access.Disconnect(false, false);
}

void StepDatabase::OpenAt(int Version)
{
    disconnect();
    db.reset();
    stepdb_fixture_cpp::removeDatabaseFiles(DatabaseFile());
    int point = 0;
    const std::shared_ptr<TSqlServerStandin> snapshot = snapshots_->Nearest(Version, point);
    snapshot->CopyToFile(DatabaseFile());
    if (snapshots_->StoredVersionAt(point) != snapshots_->StoredVersionAt(Version)) {
        const TChainRun r = RunChain(folder_.path(), snapshots_->Tables(), Version);
        ASSERT_TRUE(r.Ok) << r.Error.toStdString() << "\n" << r.Log.toStdString();
    }
    connect();
}

TChainRun StepDatabase::RunTo(int Version)
{
    // The run counts the database's sessions: the test's connection goes
    // for its length (the database stays open).
    disconnect();
    const TChainRun r = RunChain(folder_.path(), snapshots_->Tables(), Version);
    connect();
    return r;
}

int StepDatabase::StoredVersion(const QString &Module)
{
    const QVariant v = access.SelectValue(
        QStringLiteral("select max(VERSION) from VERSION where MODULE = ") + SqlStr(Module));
    return v.isNull() ? 0 : v.toInt();
}


QStringList SchemaDump(TDBAccess &Access, const QStringList &Tables, bool Columns)
{
    const auto rows = [&](const QString &sql) {
        QStringList out;
        for (const QStringList &r : test_support::Rows(Access, sql)) {
            QStringList cells;
            for (QString c : r)
                cells << c.replace(QLatin1String("\r\n"), QLatin1String("\\n")).replace(u'\n', QLatin1String("\\n"));
            out << cells.join(u'|');
        }
        return out;
    };
    QStringList dump;
    for (const QString &t : Tables) {
        const QString name = SqlStr(t);
        dump << QStringLiteral("table %1").arg(t);
        for (const QString &r : rows(QStringLiteral("select KEY_FIELDS, SYSTEM, REPL, CUSTOM, INSERT_HEAD, INSERT_BODY, "
                                                    "UPDATE_HEAD, UPDATE_BODY, DELETE_HEAD, DELETE_BODY from METATABLE "
                                                    "where TABLE_NAME = %1")
                                         .arg(name)))
            dump << QStringLiteral("  meta ") + r;
        if (Columns)
            for (const QString &r : rows(QStringLiteral("select name, xtype, length, isnullable from syscolumns where "
                                                        "id = object_id(%1) order by name")
                                             .arg(name)))
                dump << QStringLiteral("  column ") + r;
        for (const QString &r : rows(QStringLiteral("select FIELD_NAME, DATATYPE, FSIZE, FPREC, REQUIRED, VISIBLE, CUSTOM "
                                                    "from METAFIELD where TABLE_NAME = %1 order by FIELD_NAME")
                                         .arg(name)))
            dump << QStringLiteral("  field ") + r;
        for (const QString &r : rows(QStringLiteral("select PARENT, KEY_FIELDS, REF_FIELDS, DEL_ACT, CUSTOM from TABLELINK "
                                                    "where CHILD = %1 order by REF_FIELDS, PARENT")
                                         .arg(name)))
            dump << QStringLiteral("  link ") + r;
        for (const QString &r : rows(QStringLiteral("select name from sysindexes where id = object_id(%1) and name is "
                                                    "not null order by name")
                                         .arg(name)))
            dump << QStringLiteral("  index ") + r;
    }
    return dump;
}

void ExpectReviewedText(const QString &Text, const QString &Name)
{
    QFile kept(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("expect/") + Name));
    if (!kept.exists()) {
        QDir().mkpath(QFileInfo(kept).path());
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write(Text.toUtf8());
        FAIL() << "written " << kept.fileName().toStdString() << ": review it";
    }
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(kept.readAll()).toStdString(), Text.toStdString());
}

} // namespace stepdb
