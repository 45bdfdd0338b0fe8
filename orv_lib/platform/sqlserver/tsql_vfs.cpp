// The stand-in's files: SQLite's default file layer with the write-ahead
// log's writes gathered.
//
// SQLite appends each page to the log as two writes, the frame's header and
// then the page; a transaction of n pages costs 2n system calls before the
// sync. Here the log's writes that follow one another are kept in a buffer
// and go to the file as one write when anything else happens to the log (a
// sync, a read, its size asked or changed, a write elsewhere in it, its
// close) or to the shared memory of its database (a lock taken or released,
// the barrier before a new log header is published). So nothing another
// connection may read and nothing a sync acknowledges is still in the
// buffer: a commit is on the disk before it returns, as without this layer.
// The database file, its rollback journal and the temporary files go
// straight through.
#include "orv_lib/platform/sqlserver/tsql_engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tsql_vfs_cpp {

// Gathered writes go out before they pass this size: the default layer
// writes at most 128 KiB less a byte in one call (and takes a larger write
// for a full disk).
constexpr size_t kGatherLimit = 96 * 1024;
// The log grows by this much at a time.
constexpr sqlite3_int64 kGrowStep = 1 << 20;

struct File;

// The databases open through this layer, by the name SQLite gave their
// file: a log finds its database's file by it.
std::mutex openMutex;
std::unordered_map<const char *, File *> openDatabases;

struct File {
    sqlite3_file base;    // what SQLite holds: its methods are this layer's
    sqlite3_file *real;   // the default layer's file, in the same allocation
    bool log = false;
    const char *name = nullptr;   // a database's file name, as registered
    File *logOfDatabase = nullptr;   // a database's log, while open
    File *databaseOfLog = nullptr;   // a log's database, while open
    std::vector<char> gathered;
    sqlite3_int64 gatheredAt = 0;
    // A gathered write that failed where no error could be returned (the
    // barrier): the next call on the file that can fail reports it.
    int failed = SQLITE_OK;

    // The log's size as last seen or made (writes by other connections may
    // have grown it since).
    sqlite3_int64 knownSize = 0;

    // Sends the gathered writes in; their error, or the one kept from before.
    int flush()
    {
        if (failed != SQLITE_OK) {
            gathered.clear();
            return std::exchange(failed, SQLITE_OK);
        }
        if (gathered.empty())
            return SQLITE_OK;
        const sqlite3_int64 end = gatheredAt + sqlite3_int64(gathered.size());
        const int rc = real->pMethods->xWrite(real, gathered.data(), int(gathered.size()), gatheredAt);
        gathered.clear();
        if (rc == SQLITE_OK && end > knownSize)
            growAhead(end);
        return rc;
    }

    // A write that makes a file longer makes its sync write the file's size
    // and new blocks too, and costs about twice one that overwrites: the log
    // grows by whole steps of zeros written after its end. Only the writer,
    // which holds the log's write lock, writes to it, and nothing past what it
    // wrote last is a frame SQLite reads (a log's end is found by its frames'
    // checksums, not by its size). A failure leaves the log as it was grown.
    void growAhead(sqlite3_int64 end)
    {
        if (real->pMethods->xFileSize(real, &knownSize) != SQLITE_OK || end < knownSize)
            return;
        const sqlite3_int64 target = (end / kGrowStep + 1) * kGrowStep;
        static const std::vector<char> zeros(kGatherLimit, '\0');
        for (sqlite3_int64 at = end; at < target;) {
            const int n = int(std::min<sqlite3_int64>(target - at, sqlite3_int64(zeros.size())));
            if (real->pMethods->xWrite(real, zeros.data(), n, at) != SQLITE_OK)
                break;
            at += n;
            knownSize = at;
        }
    }
};

File *of(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f);
}

sqlite3_vfs *realVfs(sqlite3_vfs *vfs)
{
    return static_cast<sqlite3_vfs *>(vfs->pAppData);
}

// A database file's log, whose gathered writes go out before its shared
// memory changes.
int flushLogOf(sqlite3_file *f)
{
    File *log = of(f)->logOfDatabase;
    return log ? log->flush() : SQLITE_OK;
}

int xClose(sqlite3_file *f)
{
    File *file = of(f);
    int rc = file->flush();
    if (file->log) {
        std::lock_guard lock(openMutex);
        if (file->databaseOfLog)
            file->databaseOfLog->logOfDatabase = nullptr;
    } else if (file->name) {
        std::lock_guard lock(openMutex);
        if (auto it = openDatabases.find(file->name); it != openDatabases.end() && it->second == file)
            openDatabases.erase(it);
        if (file->logOfDatabase)
            file->logOfDatabase->databaseOfLog = nullptr;
    }
    const int closed = file->real->pMethods->xClose(file->real);
    file->~File();
    return rc != SQLITE_OK ? rc : closed;
}

int xRead(sqlite3_file *f, void *buf, int amount, sqlite3_int64 offset)
{
    File *file = of(f);
    if (const int rc = file->flush(); rc != SQLITE_OK)
        return rc;
    return file->real->pMethods->xRead(file->real, buf, amount, offset);
}

int xWrite(sqlite3_file *f, const void *buf, int amount, sqlite3_int64 offset)
{
    File *file = of(f);
    if (!file->log)
        return file->real->pMethods->xWrite(file->real, buf, amount, offset);
    if (!file->gathered.empty() && (offset != file->gatheredAt + sqlite3_int64(file->gathered.size()) ||
                                    file->gathered.size() + size_t(amount) > kGatherLimit)) {
        if (const int rc = file->flush(); rc != SQLITE_OK)
            return rc;
    }
    if (file->failed != SQLITE_OK)
        return file->flush();
    if (size_t(amount) > kGatherLimit)
        return file->real->pMethods->xWrite(file->real, buf, amount, offset);
    if (file->gathered.empty())
        file->gatheredAt = offset;
    const char *bytes = static_cast<const char *>(buf);
    file->gathered.insert(file->gathered.end(), bytes, bytes + amount);
    return SQLITE_OK;
}

int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    File *file = of(f);
    if (const int rc = file->flush(); rc != SQLITE_OK)
        return rc;
    file->knownSize = std::min(file->knownSize, size);
    return file->real->pMethods->xTruncate(file->real, size);
}

int xSync(sqlite3_file *f, int flags)
{
    File *file = of(f);
    if (const int rc = file->flush(); rc != SQLITE_OK)
        return rc;
    return file->real->pMethods->xSync(file->real, flags);
}

int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    File *file = of(f);
    if (const int rc = file->flush(); rc != SQLITE_OK)
        return rc;
    return file->real->pMethods->xFileSize(file->real, size);
}

int xLock(sqlite3_file *f, int level)
{
    return of(f)->real->pMethods->xLock(of(f)->real, level);
}

int xUnlock(sqlite3_file *f, int level)
{
    return of(f)->real->pMethods->xUnlock(of(f)->real, level);
}

int xCheckReservedLock(sqlite3_file *f, int *out)
{
    return of(f)->real->pMethods->xCheckReservedLock(of(f)->real, out);
}

int xFileControl(sqlite3_file *f, int op, void *arg)
{
    File *file = of(f);
    if (const int rc = file->flush(); rc != SQLITE_OK)
        return rc;
    return file->real->pMethods->xFileControl(file->real, op, arg);
}

int xSectorSize(sqlite3_file *f)
{
    return of(f)->real->pMethods->xSectorSize(of(f)->real);
}

int xDeviceCharacteristics(sqlite3_file *f)
{
    return of(f)->real->pMethods->xDeviceCharacteristics(of(f)->real);
}

int xShmMap(sqlite3_file *f, int page, int pageSize, int extend, void volatile **out)
{
    return of(f)->real->pMethods->xShmMap(of(f)->real, page, pageSize, extend, out);
}

int xShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    if (const int rc = flushLogOf(f); rc != SQLITE_OK)
        return rc;
    return of(f)->real->pMethods->xShmLock(of(f)->real, offset, n, flags);
}

void xShmBarrier(sqlite3_file *f)
{
    // A write that fails here is reported by the log's next call.
    if (File *log = of(f)->logOfDatabase)
        log->failed = log->flush();
    of(f)->real->pMethods->xShmBarrier(of(f)->real);
}

int xShmUnmap(sqlite3_file *f, int deleteFlag)
{
    if (File *log = of(f)->logOfDatabase)
        log->failed = log->flush();
    return of(f)->real->pMethods->xShmUnmap(of(f)->real, deleteFlag);
}

int xFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    File *file = of(f);
    if (const int rc = file->flush(); rc != SQLITE_OK)
        return rc;
    return file->real->pMethods->xFetch(file->real, offset, amount, out);
}

int xUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *p)
{
    return of(f)->real->pMethods->xUnfetch(of(f)->real, offset, p);
}

// The methods of each version the layer below may give a file.
constexpr sqlite3_io_methods methodsOf(int version)
{
    return {version,       xClose,          xRead,   xWrite,      xTruncate,
            xSync,         xFileSize,       xLock,   xUnlock,     xCheckReservedLock,
            xFileControl,  xSectorSize,     xDeviceCharacteristics,
            version >= 2 ? xShmMap : nullptr,
            version >= 2 ? xShmLock : nullptr,
            version >= 2 ? xShmBarrier : nullptr,
            version >= 2 ? xShmUnmap : nullptr,
            version >= 3 ? xFetch : nullptr,
            version >= 3 ? xUnfetch : nullptr};
}
constexpr sqlite3_io_methods kMethods[3] = {methodsOf(1), methodsOf(2), methodsOf(3)};

size_t realOffset()
{
    return (sizeof(File) + 15) & ~size_t(15);
}

int xOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    sqlite3_vfs *below = realVfs(vfs);
    File *file = new (f) File;
    file->base.pMethods = nullptr;
    file->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(f) + realOffset());
    const int rc = below->xOpen(below, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK || !file->real->pMethods) {
        // SQLite closes a file whose open failed only if it has methods.
        if (file->real->pMethods)
            file->real->pMethods->xClose(file->real);
        file->~File();
        f->pMethods = nullptr;
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    const int version = std::clamp(file->real->pMethods->iVersion, 1, 3);
    file->base.pMethods = &kMethods[version - 1];
    if (name && (flags & SQLITE_OPEN_WAL)) {
        file->log = true;
        std::lock_guard lock(openMutex);
        if (auto it = openDatabases.find(sqlite3_filename_database(name)); it != openDatabases.end()) {
            file->databaseOfLog = it->second;
            it->second->logOfDatabase = file;
        }
    } else if (name && (flags & SQLITE_OPEN_MAIN_DB)) {
        file->name = name;
        std::lock_guard lock(openMutex);
        openDatabases[name] = file;
    }
    return SQLITE_OK;
}

int xDelete(sqlite3_vfs *vfs, const char *name, int syncDir)
{
    return realVfs(vfs)->xDelete(realVfs(vfs), name, syncDir);
}

int xAccess(sqlite3_vfs *vfs, const char *name, int flags, int *out)
{
    return realVfs(vfs)->xAccess(realVfs(vfs), name, flags, out);
}

int xFullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out)
{
    return realVfs(vfs)->xFullPathname(realVfs(vfs), name, size, out);
}

void *xDlOpen(sqlite3_vfs *vfs, const char *name)
{
    return realVfs(vfs)->xDlOpen(realVfs(vfs), name);
}

void xDlError(sqlite3_vfs *vfs, int size, char *out)
{
    realVfs(vfs)->xDlError(realVfs(vfs), size, out);
}

void (*xDlSym(sqlite3_vfs *vfs, void *handle, const char *symbol))(void)
{
    return realVfs(vfs)->xDlSym(realVfs(vfs), handle, symbol);
}

void xDlClose(sqlite3_vfs *vfs, void *handle)
{
    realVfs(vfs)->xDlClose(realVfs(vfs), handle);
}

int xRandomness(sqlite3_vfs *vfs, int size, char *out)
{
    return realVfs(vfs)->xRandomness(realVfs(vfs), size, out);
}

int xSleep(sqlite3_vfs *vfs, int us)
{
    return realVfs(vfs)->xSleep(realVfs(vfs), us);
}

int xCurrentTime(sqlite3_vfs *vfs, double *out)
{
    return realVfs(vfs)->xCurrentTime(realVfs(vfs), out);
}

int xGetLastError(sqlite3_vfs *vfs, int size, char *out)
{
    return realVfs(vfs)->xGetLastError ? realVfs(vfs)->xGetLastError(realVfs(vfs), size, out) : 0;
}

int xCurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *out)
{
    sqlite3_vfs *below = realVfs(vfs);
    if (below->iVersion >= 2 && below->xCurrentTimeInt64)
        return below->xCurrentTimeInt64(below, out);
    double day = 0;
    const int rc = below->xCurrentTime(below, &day);
    *out = sqlite3_int64(day * 86400000.0);
    return rc;
}

} // namespace tsql_vfs_cpp

namespace TSql {

const char *GatheringVfsName()
{
    using namespace tsql_vfs_cpp;
    static const char *const name = [] {
        static sqlite3_vfs vfs;
        sqlite3_vfs *below = sqlite3_vfs_find(nullptr);
        if (!below)
            return static_cast<const char *>(nullptr);
        std::memset(&vfs, 0, sizeof vfs);
        vfs.iVersion = 2;
        vfs.szOsFile = int(realOffset()) + below->szOsFile;
        vfs.mxPathname = below->mxPathname;
        vfs.zName = "orv-gathered-log";
        vfs.pAppData = below;
        vfs.xOpen = xOpen;
        vfs.xDelete = xDelete;
        vfs.xAccess = xAccess;
        vfs.xFullPathname = xFullPathname;
        vfs.xDlOpen = xDlOpen;
        vfs.xDlError = xDlError;
        vfs.xDlSym = xDlSym;
        vfs.xDlClose = xDlClose;
        vfs.xRandomness = xRandomness;
        vfs.xSleep = xSleep;
        vfs.xCurrentTime = xCurrentTime;
        vfs.xGetLastError = xGetLastError;
        vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
        if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK)
            return static_cast<const char *>(nullptr);
        return vfs.zName;
    }();
    return name;
}

} // namespace TSql
