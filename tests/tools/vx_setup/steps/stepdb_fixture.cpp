// The database at any DATABASE version of the program's chain: the
// snapshots and the fixture.
#include "tests/tools/vx_setup/steps/stepdb_fixture.h"
#include "tools/vx_setup/steps/database/s06/formversions.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tools/vx_setup/support/setupvalues.h"
#include "tests/support/memory_tempdir.h"
#include "tests/support/query_rows.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace stepdb_fixture_cpp {

// The test folders' databases and the chain's work folders in memory where
// the machine allows (for the whole test program).
[[maybe_unused]] const bool inMemory = test_support::UseMemoryTempFolder();

// Removes a database file with its journal and work files.
void removeDatabaseFiles(const QString &file)
{
    for (const char *suffix : {"", "-wal", "-shm", ".orvlog", ".orvlog-wal", ".orvlog-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

bool isStep(const char *name) { return QByteArray(name).toLower().startsWith("setversion"); }

// An entry as the signatures take it: its name and guard.
QByteArray entryText(const TStepEntry &e)
{
    QByteArray text = QByteArray(e.Name);
    for (int i = 0; i < e.HeldByCount; ++i)
        text += ' ' + QByteArray::number(e.HeldBy[i]);
    return text + '\n';
}

// Writes the database of a closed run into File as a plain file (a
// rollback journal, no sessions), under a temporary name, then renames it:
// another process sees the whole file or none.  Kept files are never
// written again, so a plain copy of one is the database.
void writeWhole(const QString &from, const QString &file)
{
    const QString part = file + QStringLiteral(".part");
    removeDatabaseFiles(part);
    TSqlServerStandin::CopyFile(from, part);
    QFile::remove(file);
    if (!QFile::rename(part, file))
        throw std::runtime_error("cannot write the snapshot " + file.toStdString());
}

// A kept database file copied into File (whose own files go first).
bool copyKept(const QString &kept, const QString &file)
{
    removeDatabaseFiles(file);
    return QFile::copy(kept, file);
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
    // The program's code and its resources (the scripts of the kernel, the
    // modules and the steps are compiled into it): a rebuilt test program
    // makes its own snapshots.
    QCryptographicHash program(QCryptographicHash::Sha1);
    const QFileInfo binary(QCoreApplication::applicationFilePath());
    programStamp_ = binary.fileName().toUtf8() + ' ' + QByteArray::number(binary.size()) + ' ' +
                    QByteArray::number(binary.lastModified().toMSecsSinceEpoch());
    program.addData(programStamp_);
    const QByteArray programHash = program.result();
    root_ = Root;
    folder_ = QDir(Root).filePath(QString::fromLatin1(programHash.toHex().left(16)));

    using stepdb_fixture_cpp::entryText;
    // The set: every source's entries in order.
    QCryptographicHash set(QCryptographicHash::Sha1);
    set.addData(programHash);
    for (const TStepTable *t : Tables) {
        set.addData(QByteArray(t->File) + '\n');
        for (int i = 0; i < t->Count; ++i)
            set.addData(entryText(t->Entries[i]));
    }
    signature_ = QString::fromLatin1(set.result().toHex().left(16));
    points_ = {0};
    for (const TStepTable *t : Tables) {
        QList<int> numbers;
        QList<QByteArray> texts;
        int first = -1;
        for (int i = 0; i < t->Count; ++i) {
            numbers << TStepsUpTo::DatabaseNumber(t->Entries[i].Name);
            texts << entryText(t->Entries[i]);
            if (stepdb_fixture_cpp::isStep(t->Entries[i].Name)) {
                const int n = numbers.last();
                stepNumbers_ << n;
                if (n > 0 && (first < 0 || n < first))
                    first = n;
            }
        }
        numbers_ << numbers;
        texts_ << texts;
        // The numbered entries in order, their texts joined, and where each
        // one's text ends.
        QList<int> kept;
        QByteArray joined;
        QList<qsizetype> ends = {0};
        for (qsizetype i = 0; i < numbers.size(); ++i)
            if (numbers[i] >= 0) {
                kept << numbers[i];
                joined += texts[i];
                ends << joined.size();
            }
        keptSorted_ << std::is_sorted(kept.cbegin(), kept.cend());
        keptNumbers_ << kept;
        keptTexts_ << joined;
        keptEnds_ << ends;
        if (first > 1)
            points_ << first - 1;
    }
    std::sort(points_.begin(), points_.end());
    points_.erase(std::unique(points_.begin(), points_.end()), points_.end());
    for (int point : Points())
        files_.insert(point, fileOf("at", point));
}

// A version: the DATABASE steps and handlers up to it, as the run up to it
// sees them (a version above a source's last step has the same database as
// the versions up to the next step).
QByteArray TStepSnapshots::signatureUpTo(int Version) const
{
    QCryptographicHash upTo(QCryptographicHash::Sha1);
    for (qsizetype k = 0; k < tables_.size(); ++k) {
        const TStepTable *t = tables_[k];
        QByteArray kept;
        const QList<int> &numbers = keptNumbers_[k];
        if (keptSorted_[k]) {
            // The entries up to Version are the first ones.
            const auto end = std::upper_bound(numbers.cbegin(), numbers.cend(), Version);
            kept = keptTexts_[k].left(keptEnds_[k][end - numbers.cbegin()]);
        } else {
            for (int i = 0; i < t->Count; ++i) {
                const int n = numbers_[k][i];
                if (n >= 0 && n <= Version)
                    kept += texts_[k][i];
            }
        }
        if (!kept.isEmpty())
            upTo.addData(QByteArray(t->File) + '\n' + kept);
    }
    return upTo.result().toHex().left(16);
}

// Named by the last of the numbers and the signature.
QString TStepSnapshots::fileOf(const char *Kind, int Version) const
{
    return QDir(folder_).filePath(QStringLiteral("%1_%2_%3.standin")
                                      .arg(QLatin1String(Kind), QString::number(LastEntryAt(Version)),
                                           QString::fromLatin1(signatureUpTo(Version))));
}

QString TStepSnapshots::FileAtVersion(int Version) const { return fileOf("between", Version); }

QString TStepSnapshots::FileAt(int Point) const { return files_.value(Point); }

// Each step source's point is the number below its first DATABASE step.
QList<int> TStepSnapshots::Points() const { return points_; }

int TStepSnapshots::StoredVersionAt(int Version) const
{
    int highest = 0;
    for (int n : stepNumbers_)
        if (n <= Version && n > highest)
            highest = n;
    // The step data module's form versions run before the steps.
    for (int n : formversions::Numbers())
        if (n <= Version && n > highest)
            highest = n;
    return highest;
}

// Made when first asked for, up to the point asked for: the snapshots that
// another process or another set of tables made are kept, and the chain
// runs to each missing point from the snapshot below it (from a new database
// for the first).  Each point has a lock file of its own, so that a process
// waits only for the snapshots it needs while another goes on with the
// chain; a snapshot is written under a temporary name, then renamed.
void TStepSnapshots::ensure(int UpTo)
{
    using namespace stepdb_fixture_cpp;
    if (ready_ >= UpTo)
        return;
    if (!QDir().mkpath(folder_))
        throw std::runtime_error("cannot make the snapshot folder " + folder_.toStdString());
    QElapsedTimer clock;
    clock.start();
    const int madeBefore = Made;
    std::unique_ptr<QTemporaryDir> work;
    int at = -1; // the point the work folder's database is at
    int below = -1;
    for (int point : Points()) {
        if (point > UpTo)
            break;
        const QString file = FileAt(point);
        if (QFileInfo::exists(file)) {
            below = point;
            continue;
        }
        QLockFile lock(file + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        if (!lock.lock())
            throw std::runtime_error("cannot lock the snapshot " + file.toStdString());
        if (QFileInfo::exists(file)) { // made meanwhile by another process
            below = point;
            continue;
        }
        if (at != below || !work) {
            // A new work folder (its own cache of the metadata) with the
            // snapshot below, or a new database.
            work = std::make_unique<QTemporaryDir>();
            if (below >= 0 && !copyKept(FileAt(below), DatabaseFileOf(work->path())))
                throw std::runtime_error("cannot copy the snapshot " + FileAt(below).toStdString());
        }
        // The run's journal whole, from a new database on: every statement
        // of the chain up to the last point is checked once, as it is made.
        auto held = StandinForDataSource(DatabaseFileOf(work->path()), QStringLiteral("VARNODEX"));
        held->SetJournalLimit(0);
        held->ClearJournal();
        const TChainRun r = RunChain(work->path(), tables_, point);
        if (!r.Ok)
            throw std::runtime_error(QStringLiteral("the chain up to %1 failed: %2\n%3")
                                         .arg(QString::number(point), r.Error, r.Log)
                                         .toStdString());
        const QStringList faults = JournalFaults(held->Journal());
        held.reset();
        if (!faults.isEmpty())
            throw std::runtime_error(QStringLiteral("the chain up to %1 ran with faults:\n%2")
                                         .arg(QString::number(point), faults.join(u'\n'))
                                         .toStdString());
        // The run's connections are closed: the file is as the run left it.
        writeWhole(DatabaseFileOf(work->path()), file);
        // Memory holds only the snapshots a test asks for.
        at = below = point;
        ++Made;
    }
    if (Made > madeBefore) {
        QFile stamp(QDir(folder_).filePath(QStringLiteral("program")));
        if (!stamp.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + stamp.fileName().toStdString());
        stamp.write(programStamp_);
        stamp.close();
        // The snapshots of an earlier build of this test program go (and
        // those of a build that kept each set apart, marked "complete").
        const QByteArray name = programStamp_.left(programStamp_.indexOf(' ') + 1);
        for (const QString &other : QDir(root_).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString otherFolder = QDir(root_).filePath(other);
            QFile otherStamp(QDir(otherFolder).filePath(QStringLiteral("program")));
            if (!otherStamp.exists())
                otherStamp.setFileName(QDir(otherFolder).filePath(QStringLiteral("complete")));
            if (otherFolder != folder_ && otherStamp.open(QIODevice::ReadOnly)) {
                const QByteArray text = otherStamp.readAll();
                if (text.startsWith(name) && text != programStamp_)
                    QDir(otherFolder).removeRecursively();
            }
        }
        BuildSeconds += double(clock.nsecsElapsed()) / 1e9;
    }
    ready_ = UpTo;
}

// The highest point whose database is the one at Version: the points below
// it, and those above it up to the next entry of the tables.
int TStepSnapshots::NearestPoint(int Version) const
{
    const int last = LastEntryAt(Version);
    int point = 0;
    for (int p : Points())
        if (p <= Version || LastEntryAt(p) == last)
            point = p;
    return point;
}

std::shared_ptr<TSqlServerStandin> TStepSnapshots::Nearest(int Version, int &Point)
{
    QMutexLocker locker(&mutex_);
    Point = NearestPoint(Version);
    ensure(Point);
    auto &db = memory_[Point];
    if (!db)
        db = TSqlServerStandin::OpenCopy(FileAt(Point));
    return db;
}

int TStepSnapshots::LastEntryAt(int Version) const
{
    int highest = StoredVersionAt(Version);
    for (const QList<int> &numbers : numbers_)
        for (int n : numbers)
            if (n <= Version && n > highest)
                highest = n;
    return highest;
}

// The files of this set kept between two entries, highest first (To, the
// one asked for, left out).
QList<QPair<int, QString>> TStepSnapshots::keptBetween(int From, int Upper, int To) const
{
    QList<QPair<int, QString>> between;
    static const QRegularExpression name(QStringLiteral("^between_(\\d+)_[0-9a-f]+\\.standin$"));
    for (const QString &f : QDir(folder_).entryList({QStringLiteral("between_*.standin")}, QDir::Files)) {
        const QRegularExpressionMatch m = name.match(f);
        const int n = m.hasMatch() ? m.captured(1).toInt() : -1;
        if (n > From && n < Upper && n != To && FileAtVersion(n) == QDir(folder_).filePath(f))
            between.append({n, QDir(folder_).filePath(f)});
    }
    std::sort(between.begin(), between.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    return between;
}

void TStepSnapshots::withFileAt(int Version, const std::function<void(const QString &File)> &Use)
{
    using namespace stepdb_fixture_cpp;
    int point = 0;
    {
        QMutexLocker locker(&mutex_);
        point = NearestPoint(Version);
        ensure(point);
    }
    const int from = LastEntryAt(point), to = LastEntryAt(Version);
    if (from == to) {
        Use(FileAt(point));
        return;
    }
    const QString file = FileAtVersion(Version);
    QLockFile lock(file + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.lock())
        throw std::runtime_error("cannot lock the snapshot " + file.toStdString());
    if (QFileInfo::exists(file)) {
        Use(file);
        return;
    }
    // The files of this set between the snapshot and the next one, highest
    // first.  A file below this one that another process is making (its lock
    // held) above the highest kept below is waited for: its steps run once.
    int upper = std::numeric_limits<int>::max();
    for (int p : Points())
        if (p > point) {
            upper = LastEntryAt(p);
            break;
        }
    QList<QPair<int, QString>> between;
    for (;;) {
        between = keptBetween(from, upper, to);
        int start = from;
        for (const auto &[n, f] : std::as_const(between))
            if (n <= to) {
                start = n;
                break;
            }
        int busy = -1;
        static const QRegularExpression lockName(QStringLiteral("^between_(\\d+)_[0-9a-f]+\\.standin\\.lock$"));
        for (const QString &f : QDir(folder_).entryList({QStringLiteral("between_*.standin.lock")}, QDir::Files)) {
            const QRegularExpressionMatch m = lockName.match(f);
            const int n = m.hasMatch() ? m.captured(1).toInt() : -1;
            if (n <= start || n >= to || n <= busy ||
                FileAtVersion(n) + QStringLiteral(".lock") != QDir(folder_).filePath(f))
                continue;
            QLockFile other(QDir(folder_).filePath(f));
            other.setStaleLockTime(0);
            if (!other.tryLock(0))
                busy = n;
        }
        if (busy < 0)
            break;
        QLockFile other(FileAtVersion(busy) + QStringLiteral(".lock"));
        other.setStaleLockTime(0);
        if (!other.lock())
            throw std::runtime_error("cannot lock the snapshot " + FileAtVersion(busy).toStdString());
    }
    QTemporaryDir work;
    if (!work.isValid())
        throw std::runtime_error("cannot make a work folder for the snapshot " + file.toStdString());
    const QString workFile = DatabaseFileOf(work.path());
    bool started = false;
    for (const auto &[n, f] : std::as_const(between))
        if (n <= to && copyKept(f, workFile)) { // else gone meanwhile: another process kept a later one
            started = true;
            break;
        }
    if (!started && !copyKept(FileAt(point), workFile))
        throw std::runtime_error("cannot copy the snapshot " + FileAt(point).toStdString());
    const TChainRun r = RunChain(work.path(), tables_, Version);
    if (!r.Ok)
        throw std::runtime_error(QStringLiteral("the chain up to %1 failed: %2\n%3")
                                     .arg(QString::number(Version), r.Error, r.Log)
                                     .toStdString());
    writeWhole(workFile, file);
    // A file whose steps took long to run stays for the versions above it.
    if (r.Seconds >= KeepSeconds) {
        QFile mark(file + QStringLiteral(".keep"));
        if (!mark.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + mark.fileName().toStdString());
    }
    // Of the others the highest stays, and those marked to stay (a file
    // another process is opening stays too).
    for (qsizetype i = 1; i < between.size(); ++i) {
        if (QFileInfo::exists(between[i].second + QStringLiteral(".keep")))
            continue;
        QLockFile other(between[i].second + QStringLiteral(".lock"));
        other.setStaleLockTime(0);
        if (other.tryLock(0))
            removeDatabaseFiles(between[i].second);
    }
    Use(file);
}

std::shared_ptr<TSqlServerStandin> TStepSnapshots::At(int Version)
{
    std::shared_ptr<TSqlServerStandin> db;
    withFileAt(Version, [&db](const QString &File) { db = TSqlServerStandin::OpenCopy(File); });
    return db;
}

void TStepSnapshots::CopyAt(int Version, const QString &File)
{
    withFileAt(Version, [&File](const QString &Kept) {
        if (!stepdb_fixture_cpp::copyKept(Kept, File))
            throw std::runtime_error("cannot copy the snapshot " + Kept.toStdString() + " into " + File.toStdString());
    });
}

void TStepSnapshots::CopyLastTo(const QString &File) { CopyAt(LastPoint(), File); }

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
    // A version this test's own folder ran to already (a case of a table of
    // cases): the database its run left, kept as a file.
    if (const auto kept = opened_.constFind(Version); kept != opened_.constEnd()) {
        ASSERT_TRUE(stepdb_fixture_cpp::copyKept(kept.value(), DatabaseFile()));
        connect();
        return;
    }
    if (ownFolder_) {
        const int point = snapshots_->NearestPoint(Version);
        snapshots_->CopyAt(point, DatabaseFile());
        if (snapshots_->LastEntryAt(point) != snapshots_->LastEntryAt(Version)) {
            const TChainRun r = RunChain(folder_.path(), snapshots_->Tables(), Version);
            ASSERT_TRUE(r.Ok) << r.Error.toStdString() << "\n" << r.Log.toStdString();
            ASSERT_TRUE(keptFolder_.isValid());
            const QString kept = keptFolder_.filePath(QString::number(Version) + QStringLiteral(".standin"));
            stepdb_fixture_cpp::writeWhole(DatabaseFile(), kept);
            opened_.insert(Version, kept);
        }
    } else {
        // Again for a version opened before: its file is kept (or made
        // again when another process removed it meanwhile).
        snapshots_->CopyAt(Version, DatabaseFile());
    }
    connect();
}

TChainRun StepDatabase::RunTo(int Version, const QString &LangCode)
{
    // The run counts the database's sessions: the test's connection goes
    // for its length (the database stays open).
    disconnect();
    const TChainRun r = RunChain(folder_.path(), snapshots_->Tables(), Version, LangCode);
    connect();
    return r;
}

int StepDatabase::StoredVersion(const QString &Module)
{
    const QVariant v = access.SelectValue(
        QStringLiteral("select max(VERSION) from VERSION where MODULE = ") + SqlStr(Module));
    return v.isNull() ? 0 : v.toInt();
}


QStringList JournalFaults(const QList<TSqlJournalEntry> &Journal, int *Objects)
{
    static const QRegularExpression objectText(
        QStringLiteral("^\\s*(create|alter)\\s+(proc|procedure|function|trigger|view)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList faults;
    int objects = 0;
    for (const TSqlJournalEntry &e : Journal) {
        if (e.NotRun)
            faults << QStringLiteral("stored without running: ") + e.Statement.left(300);
        if (objectText.match(e.Statement).hasMatch()) {
            ++objects;
            if (e.Error != 0)
                faults << QStringLiteral("failed with error %1: ").arg(e.Error) + e.Statement.left(300);
        }
    }
    if (Objects)
        *Objects = objects;
    return faults;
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
