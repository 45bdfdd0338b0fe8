/*
 * Packs files into zip archives, unpacks them and lists their entries, on top of libzip. Packing
 * takes two steps: CollectFiles turns a pattern into pairs of disk path and entry name, and
 * AddFiles puts those pairs into the archive, which is written when it is closed. ExtractAll first
 * checks every name and announced size, then unpacks each file to a temporary name while counting
 * the real output, and renames the results into place at the end. The helper structs release
 * archives, entries, temporary files and new folders in their destructors, so a thrown EPackError
 * needs no cleanup code at the place that throws.
 */
#include "packengine.h"

#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryFile>

#include <zip.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace packengine_cpp {

QByteArray localName(const QString &path) { return QFile::encodeName(path); }

QString zipError(zip_error_t *err)
{
    return QString::fromLocal8Bit(zip_error_strerror(err));
}

QString archiveError(zip_t *za) { return QString::fromLocal8Bit(zip_strerror(za)); }

// Closes (discarding changes) an archive still open when the scope ends.
struct TArchive {
    // Null means there is nothing to discard. AddFiles sets it back to null once zip_close has
    // freed the archive.
    zip_t *za = nullptr;
    ~TArchive()
    {
        if (za)
            zip_discard(za);
    }
};

// Closes an entry at the end of the loop pass that opened it. During unwinding it goes before the
// TArchive of the enclosing scope, so the entry is closed while its archive still exists.
struct TEntryFile {
    zip_file_t *zf = nullptr;
    ~TEntryFile()
    {
        if (zf)
            zip_fclose(zf);
    }
};

zip_t *openArchive(const QString &archiveName, int flags)
{
    // When zip_open fails there is no zip_t to ask for a message, only this code, so a temporary
    // zip_error_t is built from it. The text is copied into msg before zip_error_fini releases it.
    int code = 0;
    zip_t *za = zip_open(localName(archiveName).constData(), flags, &code);
    if (!za) {
        zip_error_t err;
        zip_error_init_with_code(&err, code);
        const QString msg = zipError(&err);
        zip_error_fini(&err);
        throw orvpack::EPackError(QStringLiteral("Cannot open the archive %1: %2").arg(archiveName, msg));
    }
    return za;
}

// The permissions a new file gets under the process's umask.
QFileDevice::Permissions newFilePermissions()
{
    // The umask can only be read by setting it, so the old value is put back at once. The static
    // runs this a single time per process, and a later change of the umask is not seen. With a
    // umask of 022 the mode is 0666 & ~022 = 0644: the owner reads and writes, the others only
    // read.
    static const QFileDevice::Permissions perms = [] {
        const mode_t mask = umask(0);
        umask(mask);
        const mode_t mode = 0666 & ~mask;
        QFileDevice::Permissions p;
        if (mode & S_IRUSR) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
        if (mode & S_IWUSR) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
        if (mode & S_IRGRP) p |= QFileDevice::ReadGroup;
        if (mode & S_IWGRP) p |= QFileDevice::WriteGroup;
        if (mode & S_IROTH) p |= QFileDevice::ReadOther;
        if (mode & S_IWOTH) p |= QFileDevice::WriteOther;
        return p;
    }();
    return perms;
}

bool hasWildcards(const QString &name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

QString joinEntry(const QString &folder, const QString &name)
{
    // Without this case an empty folder would give the entry a leading "/".
    if (folder.isEmpty())
        return name;
    return folder + QLatin1Char('/') + name;
}

// The deepest existing part of path, symbolic links resolved, lies in the
// folder whose canonical path is realRoot.  A link that leads nowhere counts
// as leading out.
bool staysInside(const QString &path, const QString &realRoot)
{
    // The added slash keeps a sibling with the same beginning out: with the root /out, the path
    // /outside/x does not start with "/out/". The root "/" already ends with one.
    const QString rootSlash = realRoot.endsWith(QLatin1Char('/')) ? realRoot : realRoot + QLatin1Char('/');
    QString p = path;
    // Climbs until something exists. For /out/a/b.txt with only /out present it tries b.txt, then
    // a, then /out, whose canonical path is compared with realRoot.
    for (;;) {
        const QFileInfo fi(p);
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to stop
        // there. canonicalFilePath() is then empty and the answer is false, instead of the link
        // being skipped as a missing part.
        if (fi.exists() || fi.isSymLink()) {
            const QString real = fi.canonicalFilePath();
            return !real.isEmpty() && (real == realRoot || real.startsWith(rootSlash));
        }
        const QString up = fi.absolutePath();
        // The top folder is its own parent, so this ends the climb.
        if (up == p)
            return false;
        p = up;
    }
}

// Below this many bytes an entry's or the archive's output is not held to
// the ratio: small files may pack well without harm.
constexpr quint64 kRatioFloor = quint64(1) << 20;

// size > ratio * base, without overflow.
bool exceedsRatio(quint64 size, quint64 ratio, quint64 base)
{
    // Dividing avoids ratio * base, which could overflow. With ratio 1000 and base 5, size 5000
    // gives quotient 5 and remainder 0, which passes, while 5001 leaves a remainder and exceeds. A
    // base of 0 makes any nonzero size exceed. The ratio must not be 0, which ExtractLimits
    // ensures.
    return size / ratio > base || (size / ratio == base && size % ratio != 0);
}

// Holds an extraction to the limits: first the sizes the archive
// announces, then what its entries really unpack to.
class TUnpackMeter
{
public:
    TUnpackMeter(const QString &archive, const orvpack::TExtractLimits &limits, qint64 archiveSize)
        : archive_(archive), limits_(limits), archiveSize_(archiveSize > 0 ? quint64(archiveSize) : 0)
    {
    }
    void Announce(const QString &entry, quint64 size, quint64 packed)
    {
        // Announced and real sizes have separate sums, since the same bytes pass through both
        // stages and would otherwise count twice.
        announced_ = sum(announced_, size);
        check(entry, size, packed, announced_);
    }
    // The entry has unpacked to `written` bytes so far, `more` of them now.
    void Unpacked(const QString &entry, quint64 written, quint64 packed, quint64 more)
    {
        // Only the new bytes go into the total, because `written` already contains the earlier
        // chunks of this entry.
        unpacked_ = sum(unpacked_, more);
        check(entry, written, packed, unpacked_);
    }

private:
    // Sticks at the largest value instead of wrapping round, since a wrapped sum would look small
    // and pass the limits.
    static quint64 sum(quint64 a, quint64 b) { return a > ~quint64(0) - b ? ~quint64(0) : a + b; }
    void check(const QString &entry, quint64 size, quint64 packed, quint64 total) const
    {
        // Output of exactly MaxSize bytes still passes. This test has no floor, unlike the two
        // ratio tests below.
        if (size > limits_.MaxSize || total > limits_.MaxSize)
            throw orvpack::EPackError(
                QStringLiteral("The archive %1 unpacks to more than %2 bytes at the entry \"%3\" (the limit "
                               "[ORVPack] MaxExtractSize); nothing was extracted")
                    .arg(archive_, QString::number(limits_.MaxSize), entry));
        if (size > kRatioFloor && exceedsRatio(size, limits_.MaxRatio, packed))
            throw orvpack::EPackError(
                QStringLiteral("The entry \"%1\" of the archive %2 unpacks to more than %3 times its packed size "
                               "(the limit [ORVPack] MaxExtractRatio); nothing was extracted")
                    .arg(entry, archive_, QString::number(limits_.MaxRatio)));
        // Catches many entries that each stay under the floor or within their own ratio. At a
        // ratio of 1000 an archive file of 10,000 bytes may unpack to 10,000,000 bytes in total,
        // and one byte more is refused.
        if (total > kRatioFloor && exceedsRatio(total, limits_.MaxRatio, archiveSize_))
            throw orvpack::EPackError(
                QStringLiteral("The archive %1 unpacks to more than %2 times its own size at the entry \"%3\" "
                               "(the limit [ORVPack] MaxExtractRatio); nothing was extracted")
                    .arg(archive_, QString::number(limits_.MaxRatio), entry));
    }

    QString archive_;
    orvpack::TExtractLimits limits_;
    quint64 archiveSize_;
    quint64 announced_ = 0;
    quint64 unpacked_ = 0;
};

// What one extraction writes: the folders it creates and its files, each
// first written under a temporary name beside its target.  Commit renames
// them into place; without it the files and the folders created go again.
class TExtraction
{
public:
    TExtraction() = default;
    // A copy would remove the same folders a second time in its destructor.
    TExtraction(const TExtraction &) = delete;
    TExtraction &operator=(const TExtraction &) = delete;
    ~TExtraction()
    {
        // The files must go first, because rmdir removes only empty folders. The folders follow in
        // reverse order of creation, so children go before their parents.
        staged_.clear();   // removes the files not renamed into place
        if (!committed_)
            for (auto it = created_.crbegin(); it != created_.crend(); ++it)
                QDir().rmdir(*it);
    }

    void MakeFolder(const QString &path)
    {
        QStringList missing;
        // Notes which levels do not exist yet, parents first. For /out/a/b with only /out present
        // the list becomes /out/a, /out/a/b. Folders that were already there are never listed, so
        // the destructor leaves them alone.
        for (QString p = QDir::cleanPath(path); !QFileInfo(p).exists() && !QFileInfo(p).isSymLink();) {
            missing.prepend(p);
            const QString up = QFileInfo(p).absolutePath();
            if (up == p)
                break;
            p = up;
        }
        // mkpath also succeeds for a folder that exists, so calling this again for each entry is
        // harmless and adds nothing to created_.
        if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
            throw orvpack::EPackError(QStringLiteral("Cannot create the folder %1").arg(path));
        created_ << missing;
    }

    QTemporaryFile &Stage(const QString &folder, const QString &target)
    {
        // The temporary file lies in the target's own folder because rename cannot cross file
        // systems. The unique_ptr keeps the returned reference valid when the vector grows. The
        // file itself appears only when the caller opens it.
        staged_.push_back({std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.orvpack-XXXXXX")), target});
        return *staged_.back().first;
    }

    void Commit()
    {
        // Renames in the order of staging, so when two entries have the same target the later one
        // remains.
        for (auto &[file, target] : staged_) {
            // std::rename replaces an existing target, whereas QFile::rename refuses to.
            if (std::rename(QFile::encodeName(file->fileName()).constData(), QFile::encodeName(target).constData()) != 0)
                throw orvpack::EPackError(QStringLiteral("Cannot write the file %1: %2")
                                              .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
            // The temporary name no longer belongs to this object, so its destructor must not
            // remove anything there.
            file->setAutoRemove(false);
        }
        committed_ = true;
    }

private:
    QStringList created_;
    std::vector<std::pair<std::unique_ptr<QTemporaryFile>, QString>> staged_;
    bool committed_ = false;
};

} // namespace packengine_cpp

namespace orvpack {

QString CleanEntryName(const QString &name)
{
    QString n = name;
    // Backslashes are converted first so that the split below sees every separator. "C:\data\.\x"
    // becomes "C:/data/./x", then "/data/./x" without the drive, and finally "data/x".
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.size() >= 2 && n[1] == QLatin1Char(':') && n[0].isLetter())
        n = n.mid(2);
    QStringList parts;
    for (const QString &p : n.split(QLatin1Char('/'))) {
        // Empty parts come from leading, doubled and trailing slashes. A name made only of these
        // gives an empty result, which joinEntry treats as no folder.
        if (p.isEmpty() || p == QLatin1String("."))
            continue;
        if (p == QLatin1String(".."))
            throw EPackError(QStringLiteral("The archive folder \"%1\" leads out of the archive").arg(name));
        parts << p;
    }
    return parts.join(QLatin1Char('/'));
}

TExtractLimits ExtractLimits()
{
    auto read = [](const char *key, quint64 def) {
        bool ok = false;
        // Text that is not a plain number, a negative number and 0 all give the default. Zero must
        // not get through, because the ratio is used as a divisor.
        const quint64 v =
            orvwin::ReadMachineSetting(QStringLiteral("ORVPack"), QLatin1String(key)).trimmed().toULongLong(&ok);
        return ok && v > 0 ? v : def;
    };
    return {read("MaxExtractSize", kDefaultMaxExtractSize), read("MaxExtractRatio", kDefaultMaxExtractRatio)};
}

bool IsSafeEntryName(const QString &name)
{
    // Works on a converted copy and only judges; the caller has to convert the separators of its
    // own string.
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.isEmpty() || n.startsWith(QLatin1Char('/')) || n.contains(QChar(0)))
        return false;
    // Refuses any character before the colon, not only a letter as CleanEntryName does.
    if (n.size() >= 2 && n[1] == QLatin1Char(':'))
        return false;
    const QStringList parts = n.split(QLatin1Char('/'));
    // Compares whole parts, so "a..b" is accepted while "a/../b" is refused even though it would
    // end up inside.
    for (const QString &p : parts)
        if (p == QLatin1String(".."))
            return false;
    return true;
}

QList<TPackFile> CollectFiles(const QString &spec, bool recurse, TStoredDirNames stored, const QString &customFolder)
{
    const QString local = orvwin::LocalPath(spec.trimmed());
    if (local.isEmpty())
        throw EPackError(QStringLiteral("No file is named"));
    QString baseDir;
    QString mask;
    bool exactFile = false;
    const QFileInfo fi(local);
    // Tested before the wildcards, so an existing folder whose own name holds "*" is still taken
    // as a folder. Only the last part of the path is searched for wildcards.
    if (fi.isDir()) {
        baseDir = fi.absoluteFilePath();
        mask = QStringLiteral("*");
    } else if (packengine_cpp::hasWildcards(fi.fileName())) {
        baseDir = fi.absolutePath();
        mask = fi.fileName();
        if (!QFileInfo(baseDir).isDir())
            throw EPackError(QStringLiteral("The folder %1 does not exist").arg(baseDir));
    } else {
        if (!fi.isFile())
            throw EPackError(QStringLiteral("The file %1 does not exist").arg(local));
        baseDir = fi.absolutePath();
        mask = fi.fileName();
        // An exact name bypasses the mask and the directory scan, so recurse has no effect on it.
        exactFile = true;
    }

    QString prefix;
    if (stored == TStoredDirNames::sdRelativeStoreStart)
        prefix = QDir(baseDir).dirName();
    else if (stored == TStoredDirNames::sdCustomFolder)
        prefix = CleanEntryName(customFolder);

    QList<TPackFile> files;
    const QDir base(baseDir);
    if (exactFile) {
        files.append({fi.absoluteFilePath(), packengine_cpp::joinEntry(prefix, fi.fileName())});
        return files;
    }
    const QRegularExpression rx = FileMaskExpression(mask);
    // Hidden files are included. Links to folders are not entered, since FollowSymlinks is not
    // set.
    QDirIterator it(baseDir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    QStringList found;
    while (it.hasNext()) {
        const QString path = it.next();
        if (rx.match(it.fileName()).hasMatch())
            found << path;
    }
    // The iterator promises no order; sorting gives the same entry order on each run.
    found.sort();
    for (const QString &path : found) {
        // With sdCustomFolder the subfolders are dropped, so a/x.txt and b/x.txt get the same
        // entry name, and AddFiles keeps the later one.
        const QString rel = stored == TStoredDirNames::sdCustomFolder ? QFileInfo(path).fileName()
                                                                      : base.relativeFilePath(path);
        files.append({path, packengine_cpp::joinEntry(prefix, rel)});
    }
    return files;
}

void AddFiles(const QString &archiveName, const QList<TPackFile> &files, const QByteArray &password, bool compress)
{
    // Returns before the archive is opened, so an empty list neither creates nor changes one.
    if (files.isEmpty())
        return;
    const QString local = orvwin::LocalPath(archiveName.trimmed());
    if (local.isEmpty())
        throw EPackError(QStringLiteral("No archive is named"));
    packengine_cpp::TArchive arc;
    arc.za = packengine_cpp::openArchive(local, ZIP_CREATE);
    // Both sides are compared as absolute paths, so a relative archive name still matches the file
    // found in the packed folder.
    const QString archivePath = QFileInfo(local).absoluteFilePath();
    for (const TPackFile &f : files) {
        if (QFileInfo(f.diskPath).absoluteFilePath() == archivePath)
            continue; // the archive never goes into itself
        // libzip reads the contents only in zip_close, so this check reports an unreadable file
        // early and by its own name.
        if (!QFileInfo(f.diskPath).isReadable())
            throw EPackError(QStringLiteral("Cannot read the file %1").arg(f.diskPath));
        zip_source_t *src = zip_source_file(arc.za, packengine_cpp::localName(f.diskPath).constData(), 0, -1);
        if (!src)
            throw EPackError(QStringLiteral("Cannot read the file %1: %2").arg(f.diskPath, packengine_cpp::archiveError(arc.za)));
        const QByteArray name = f.entryName.toUtf8();
        // On success the archive takes over src; only after a failure does it still belong to this
        // function, which must then free it.
        const zip_int64_t idx = zip_file_add(arc.za, name.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(src);
            throw EPackError(QStringLiteral("Cannot add %1 to the archive: %2").arg(f.entryName, packengine_cpp::archiveError(arc.za)));
        }
        // Deflate at zlib's default level 6 (libzip's own default, level 9,
        // is markedly slower).
        if (zip_set_file_compression(arc.za, zip_uint64_t(idx), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     compress ? 6 : 0)
            < 0)
            throw EPackError(QStringLiteral("Cannot set the compression of %1: %2").arg(f.entryName, packengine_cpp::archiveError(arc.za)));
        // An empty password stores the entry unencrypted.
        if (!password.isEmpty()
            && zip_file_set_encryption(arc.za, zip_uint64_t(idx), ZIP_EM_TRAD_PKWARE, password.constData()) < 0)
            throw EPackError(QStringLiteral("Cannot encrypt %1: %2").arg(f.entryName, packengine_cpp::archiveError(arc.za)));
    }
    // All reading, compressing and writing happens here. On failure the archive stays open and
    // TArchive discards it.
    if (zip_close(arc.za) < 0)
        throw EPackError(QStringLiteral("Cannot write the archive %1: %2").arg(local, packengine_cpp::archiveError(arc.za)));
    // zip_close has freed the archive, so the destructor must not touch it again.
    arc.za = nullptr;
}

void ExtractAll(const QString &archiveName, const QString &destDir, const QByteArray &password)
{
    const QString local = orvwin::LocalPath(archiveName.trimmed());
    const QString dest = orvwin::LocalPath(destDir.trimmed());
    if (local.isEmpty())
        throw EPackError(QStringLiteral("No archive is named"));
    if (dest.isEmpty())
        throw EPackError(QStringLiteral("No extraction folder is named"));
    if (!QFileInfo::exists(local))
        throw EPackError(QStringLiteral("The archive %1 does not exist").arg(local));
    packengine_cpp::TArchive arc;
    arc.za = packengine_cpp::openArchive(local, ZIP_RDONLY);
    if (!password.isEmpty())
        zip_set_default_password(arc.za, password.constData());
    const TExtractLimits limits = ExtractLimits();
    packengine_cpp::TUnpackMeter meter(local, limits, QFileInfo(local).size());

    // Every name and every announced size is checked before the first file
    // is written.
    struct TItem {
        zip_uint64_t index;
        QString name;
        bool folder;
        time_t mtime;
        bool hasTime;
        // 0 when the archive gives no packed size; the ratio test then refuses the entry as soon
        // as it passes the floor of 1 MiB.
        quint64 packed;
    };
    QList<TItem> items;
    const zip_int64_t n = zip_get_num_entries(arc.za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        // ZIP_FL_ENC_GUESS makes libzip return names in UTF-8 whatever encoding it detects, which
        // fromUtf8 relies on.
        const char *raw = zip_get_name(arc.za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            throw EPackError(QStringLiteral("The archive %1 is damaged: %2").arg(local, packengine_cpp::archiveError(arc.za)));
        QString name = QString::fromUtf8(raw);
        if (!IsSafeEntryName(name))
            throw EPackError(QStringLiteral("The archive %1 holds the entry \"%2\", whose name leads out of the "
                                            "extraction folder; nothing was extracted")
                                 .arg(local, name));
        // Must come before the test for a trailing "/", so that an entry named "a\" counts as a
        // folder.
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        zip_stat_t st;
        zip_stat_init(&st);
        const bool stated = zip_stat_index(arc.za, zip_uint64_t(i), 0, &st) == 0;
        const bool folder = name.endsWith(QLatin1Char('/'));
        const quint64 packed = stated && (st.valid & ZIP_STAT_COMP_SIZE) ? quint64(st.comp_size) : 0;
        // An entry without a stated size is skipped here and is held to the limits only while it
        // unpacks.
        if (!folder && stated && (st.valid & ZIP_STAT_SIZE))
            meter.Announce(name, quint64(st.size), packed);
        items.append({zip_uint64_t(i), name, folder, stated ? st.mtime : 0,
                      stated && (st.valid & ZIP_STAT_MTIME), packed});
    }

    // What this call creates goes again when it fails: the folders it made
    // and the files written so far (each beside its target under a temporary
    // name, renamed into place only once every entry is whole).
    packengine_cpp::TExtraction work;
    const QString root = QDir::cleanPath(QFileInfo(dest).absoluteFilePath());
    work.MakeFolder(root);
    // canonicalFilePath is empty for a path that does not exist, so the folder has to be made
    // first. If a later check throws, `work` removes it again.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    if (realRoot.isEmpty())
        throw EPackError(QStringLiteral("Cannot create the folder %1").arg(root));
    const QString rootSlash = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    auto targetOf = [&](const TItem &item) {
        const QString target = QDir::cleanPath(root + QLatin1Char('/') + item.name);
        // A folder entry such as "./" cleans to the root itself and is allowed; a file entry may
        // not have that target.
        if (!target.startsWith(rootSlash) && !(item.folder && target == root))
            throw EPackError(QStringLiteral("The entry \"%1\" leads out of the extraction folder").arg(item.name));
        // A symbolic link already in the folder must not lead the entry out.
        if (!packengine_cpp::staysInside(target, realRoot))
            throw EPackError(QStringLiteral("The entry \"%1\" leads out of the extraction folder %2 through a "
                                            "symbolic link; nothing was extracted")
                                 .arg(item.name, root));
        return target;
    };
    // Run only for its exceptions: each target is checked before the first entry is unpacked.
    for (const TItem &item : items)
        targetOf(item);

    // One 65,536-byte buffer serves all entries. It needs no initial contents, since only the
    // `got` bytes just read are used.
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (const TItem &item : items) {
        const QString target = targetOf(item);
        if (item.folder) {
            work.MakeFolder(target);
            continue;
        }
        const QString folder = QFileInfo(target).absolutePath();
        // An archive may hold "a/b.txt" without an entry for "a/", so the parent folder is made
        // here as well.
        work.MakeFolder(folder);
        packengine_cpp::TEntryFile entry;
        entry.zf = zip_fopen_index(arc.za, item.index, 0);
        if (!entry.zf)
            throw EPackError(QStringLiteral("Cannot read the entry %1: %2").arg(item.name, packengine_cpp::archiveError(arc.za)));
        QTemporaryFile &out = work.Stage(folder, target);
        if (!out.open())
            throw EPackError(QStringLiteral("Cannot write the file %1: %2").arg(target, out.errorString()));
        quint64 written = 0;
        for (;;) {
            // Negative means an error, which includes a checksum mismatch found at the end of the
            // data; 0 means the end.
            const zip_int64_t got = zip_fread(entry.zf, buffer.data(), zip_uint64_t(buffer.size()));
            if (got < 0)
                throw EPackError(QStringLiteral("Cannot read the entry %1: %2")
                                     .arg(item.name, packengine_cpp::zipError(zip_file_get_error(entry.zf))));
            if (got == 0)
                break;
            written += quint64(got);
            // Counted before writing, so the chunk that crosses a limit never reaches the disk.
            meter.Unpacked(item.name, written, item.packed, quint64(got));
            if (out.write(buffer.constData(), got) != got)
                throw EPackError(QStringLiteral("Cannot write the file %1: %2").arg(target, out.errorString()));
        }
        // Pushes out Qt's buffer so that a full disk is reported here, and so that no later write
        // changes the time set below.
        if (!out.flush())
            throw EPackError(QStringLiteral("Cannot write the file %1: %2").arg(target, out.errorString()));
        const QFileInfo old(target);
        // QTemporaryFile creates files for the owner alone. A replaced file passes on its
        // permissions, and a new one gets the usual ones.
        out.setPermissions(old.exists() ? old.permissions() : packengine_cpp::newFilePermissions());
        if (item.hasTime)
            out.setFileTime(QDateTime::fromSecsSinceEpoch(qint64(item.mtime)), QFileDevice::FileModificationTime);
        out.close();
    }
    // Files already in the folder stay untouched up to this point.
    work.Commit();
}

// Names come back as stored: unlike in ExtractAll, backslashes are kept, and only a trailing "/"
// marks a folder to leave out.
QStringList ListNames(const QString &archiveName)
{
    const QString local = orvwin::LocalPath(archiveName.trimmed());
    if (local.isEmpty())
        throw EPackError(QStringLiteral("No archive is named"));
    if (!QFileInfo::exists(local))
        throw EPackError(QStringLiteral("The archive %1 does not exist").arg(local));
    packengine_cpp::TArchive arc;
    arc.za = packengine_cpp::openArchive(local, ZIP_RDONLY);
    QStringList names;
    const zip_int64_t n = zip_get_num_entries(arc.za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char *raw = zip_get_name(arc.za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            throw EPackError(QStringLiteral("The archive %1 is damaged: %2").arg(local, packengine_cpp::archiveError(arc.za)));
        const QString name = QString::fromUtf8(raw);
        if (!name.endsWith(QLatin1Char('/')))
            names << name;
    }
    return names;
}

} // namespace orvpack
