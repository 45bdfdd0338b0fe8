// The database at any DATABASE version of the program's chain: the chain
// run in process, its snapshots and the fixture.
#include "tests/tools/vx_setup/steps/stepdb_fixture.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tools/vx_setup/support/setupsilence.h"
#include "tools/vx_setup/support/setupvalues.h"
#include "tools/vx_setup/ui/vxstartup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>

#include <algorithm>
#include <mutex>

namespace stepdb_fixture_cpp {

int Runs = 0;

const char *const VerFileText = "[DBKERNEL]\r\nServerName=\r\nDatabaseName=VARNODEX\r\n";

void writeVerFileIfMissing(const QString &folder)
{
    QFile f(QDir(folder).filePath(QStringLiteral("VARNODEX.VER")));
    if (f.exists())
        return;
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + f.fileName().toStdString());
    f.write(VerFileText);
}

QString databaseFile(const QString &folder) { return QDir(folder).filePath(QStringLiteral("VARNODEX.standin")); }

// The log's bytes from `from` on, decoded.
QString logSince(const QString &folder, qint64 from)
{
    QFile f(QDir(folder).filePath(QStringLiteral("UpgradeLog.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    if (f.size() < from)
        from = 0;
    f.seek(from);
    return QStringDecoder("windows-1251").decode(f.readAll());
}

qint64 logSize(const QString &folder)
{
    return QFileInfo(QDir(folder).filePath(QStringLiteral("UpgradeLog.txt"))).size();
}

QString messageOf(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// The program's initialisers and process-wide modules, once per process
// and kept to its end.
void initProgramOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { InitVxSetupProgram(false); });
}

// Removes a database file with its journal and work files.
void removeDatabaseFiles(const QString &file)
{
    for (const char *suffix : {"", "-wal", "-shm", ".orvlog", ".orvlog-wal", ".orvlog-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

// A snapshot's file under the signature's folder.
bool isStep(const char *name) { return QByteArray(name).toLower().startsWith("setversion"); }

QString snapshotFile(const QString &folder, int point)
{
    return QDir(folder).filePath(QStringLiteral("at_%1.standin").arg(point));
}

} // namespace stepdb_fixture_cpp

namespace stepdb {

// ------------------------------------------------------------- TStepsUpTo

int TStepsUpTo::DatabaseNumber(const char *Name)
{
    static const QRegularExpression form(
        QStringLiteral("^(?:SetVersion|VersionBeforeExecute|VersionAfterExecute|StructBeforeExecute|"
                       "StructAfterExecute)(\\d+)(?:_\\d+)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(QLatin1String(Name));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

TStepsUpTo::TStepsUpTo(const QList<const TStepTable *> &Tables, int Version)
{
    entries_.reserve(size_t(Tables.size()));
    tables_.reserve(size_t(Tables.size()));
    for (const TStepTable *t : Tables) {
        std::vector<TStepEntry> kept;
        for (int i = 0; i < t->Count; ++i) {
            const int n = DatabaseNumber(t->Entries[i].Name);
            if (n >= 0 && n <= Version)
                kept.push_back(t->Entries[i]);
        }
        entries_.push_back(std::move(kept));
        tables_.push_back(TStepTable{t->File, entries_.back().data(), int(entries_.back().size())});
    }
    QList<const TStepTable *> list;
    for (const TStepTable &t : tables_)
        list << &t;
    catalog_ = std::make_unique<TStepCatalog>(list);
}

// --------------------------------------------------------------- the chain

int ChainRunCount() { return stepdb_fixture_cpp::Runs; }

TChainRun RunChain(const QString &Folder, const QList<const TStepTable *> &Tables, int UpTo)
{
    using namespace stepdb_fixture_cpp;
    initProgramOnce();
    writeVerFileIfMissing(Folder);
    ++Runs;
    QElapsedTimer clock;
    clock.start();
    const qint64 logFrom = logSize(Folder);
    std::unique_ptr<TStepsUpTo> limited;
    if (UpTo >= 0)
        limited = std::make_unique<TStepsUpTo>(Tables, UpTo);

    // The program's silent mode: the log into the folder, no console.
    auto &factory = TOrvAppComponentFactory::Instance();
    factory.Reset();
    factory.SetMode(AppModeSilent);
    factory.SetAppEvent(std::make_shared<TvxSetupEventSilence>([] { return UpgradeLogFolder(); }, -1));
    TDBAccess::SetTerminateHook([] {});
    auto dialog = std::make_shared<TAppDialogSilence>();
    factory.SetDialog(dialog);
    TChainRun out;
    try {
        TVxSetupRun run(limited ? &limited->Catalog() : nullptr);
        TSilentRunOptions options;
        options.Folder = Folder;
        options.UseWinNTAuth = true;
        RunSilentUpgrade(run.Form(), *dialog, options);
        out.Ok = true;
    } catch (const std::exception &e) {
        out.Error = messageOf(e);
        factory.GetAppEvent()->ShowError(e);
    }
    // Nothing of the run stays for the next one.
    factory.Reset();
    SetupDatabaseFolder.clear();
    ClearSetupFolders();
    TKrnUpgrade::KrnUpgradeFolder().clear();
    out.Log = logSince(Folder, logFrom);
    out.Seconds = double(clock.nsecsElapsed()) / 1e9;
    return out;
}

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
                                             .arg(point)
                                             .arg(r.Error, r.Log)
                                             .toStdString());
            // The run's connections are closed: the file is as the run left it.
            auto copy = TSqlServerStandin::OpenCopy(databaseFile(work.path()));
            const QString file = snapshotFile(folder_, point);
            removeDatabaseFiles(file + QStringLiteral(".part"));
            copy->CopyToFile(file + QStringLiteral(".part"));
            QFile::remove(file);
            if (!QFile::rename(file + QStringLiteral(".part"), file))
                throw std::runtime_error("cannot write the snapshot " + file.toStdString());
            memory_.insert(point, copy);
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
    if (!snapshots_)
        snapshots_ = &TStepSnapshots::Program();
    QFile ver(QDir(folder_.path()).filePath(QStringLiteral("VARNODEX.VER")));
    ASSERT_TRUE(ver.open(QIODevice::WriteOnly));
    ver.write(stepdb_fixture_cpp::VerFileText);
}

void StepDatabase::TearDown()
{
    disconnect();
    db.reset();
}

QString StepDatabase::DatabaseFolderText() const { return EnsureTrailingBackslash(folder_.path()); }

QString StepDatabase::DatabaseFile() const { return stepdb_fixture_cpp::databaseFile(folder_.path()); }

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

} // namespace stepdb
