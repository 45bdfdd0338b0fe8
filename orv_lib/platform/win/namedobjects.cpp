/*
 * Gives processes shared memory and events that they reach by name. Both classes turn the caller's
 * name into a POSIX one through PosixObjectName, so two processes meet only when the resulting
 * names agree. An object is opened or created first and then mapped, waited on or set; opening
 * again first closes what was held. Closing drops this process's handle only, while the name stays
 * in the system until Unlink removes it.
 */
#include "namedobjects.h"

#include <QtCore/QCryptographicHash>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace namedobjects_cpp {

// A function-local static is built at first use, so it is ready even for static objects that ask
// during start-up. The value is read anew for each name, so a later change does not affect objects
// already open.
QString &objectNamespace()
{
    static QString ns;
    return ns;
}

// Semaphore names get a "sem." prefix from the C library, so keep room.
constexpr int kMaxName = 200;

} // namespace namedobjects_cpp

namespace orvwin {

void SetObjectNamespace(const QString &ns) { namedobjects_cpp::objectNamespace() = ns; }
QString ObjectNamespace() { return namedobjects_cpp::objectNamespace(); }

QByteArray PosixObjectName(const QString &windowsName)
{
    QString n = namedobjects_cpp::objectNamespace() + windowsName;
    n.replace(QLatin1Char('\\'), QLatin1Char('_'));
    n.replace(QLatin1Char('/'), QLatin1Char('_'));
    QByteArray b = n.toUtf8();
    if (b.size() > namedobjects_cpp::kMaxName) {
        // The hash covers the uncut name, so long names that share their first 183 bytes still
        // differ: 183 bytes, "_" and 16 hex digits make 200 again.
        QByteArray h = QCryptographicHash::hash(b, QCryptographicHash::Sha1).toHex().left(16);
        b = b.left(namedobjects_cpp::kMaxName - 17) + '_' + h;
    }
    return '/' + b;
}

// ------------------------------------------------------------ TSharedMemory

TSharedMemory::~TSharedMemory() { Close(); }

bool TSharedMemory::Open(const QString &name, bool writable)
{
    Close();
    int fd = ::shm_open(PosixObjectName(name).constData(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    writable_ = writable;
    // The size comes from the object itself, as the opener is not told what its creator chose.
    size_ = st.st_size;
    return true;
}

bool TSharedMemory::Create(const QString &name, qint64 size)
{
    Close();
    int fd = ::shm_open(PosixObjectName(name).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A new object has length 0 and gets its size here, filled with zeros; an existing one keeps
    // its bytes up to size.
    if (::ftruncate(fd, size) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    writable_ = true;
    size_ = size;
    return true;
}

unsigned char *TSharedMemory::Map()
{
    if (addr_)
        return static_cast<unsigned char *>(addr_);
    // mmap refuses a length of 0, so an object that had no size when opened gives nullptr.
    if (fd_ < 0 || size_ <= 0)
        return nullptr;
    void *p = ::mmap(nullptr, size_t(size_), writable_ ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED)
        return nullptr;
    addr_ = p;
    return static_cast<unsigned char *>(p);
}

void TSharedMemory::Unmap()
{
    if (addr_)
        ::munmap(addr_, size_t(size_));
    addr_ = nullptr;
}

void TSharedMemory::Close()
{
    // Comes first because munmap needs size_, which is cleared below.
    Unmap();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

bool TSharedMemory::Unlink(const QString &name) { return ::shm_unlink(PosixObjectName(name).constData()) == 0; }

// -------------------------------------------------------------- TNamedEvent

TNamedEvent::~TNamedEvent() { Close(); }

bool TNamedEvent::CreateOrOpen(const QString &name, bool manualReset, bool initialState, bool *created)
{
    Close();
    manual_ = manualReset;
    const QByteArray n = PosixObjectName(name);
    // O_EXCL lets exactly one process create the semaphore and set its count; the others get
    // EEXIST and open it below.
    sem_ = ::sem_open(n.constData(), O_CREAT | O_EXCL, 0600, initialState ? 1u : 0u);
    if (sem_ != SEM_FAILED) {
        if (created)
            *created = true;
        return true;
    }
    if (created)
        *created = false;
    if (errno != EEXIST)
        return false;
    sem_ = ::sem_open(n.constData(), 0);
    return sem_ != SEM_FAILED;
}

bool TNamedEvent::Open(const QString &name, bool manualReset)
{
    Close();
    manual_ = manualReset;
    sem_ = ::sem_open(PosixObjectName(name).constData(), 0);
    return sem_ != SEM_FAILED;
}

void TNamedEvent::Close()
{
    if (sem_ != SEM_FAILED)
        ::sem_close(sem_);
    sem_ = SEM_FAILED;
}

bool TNamedEvent::Wait(int timeoutMs)
{
    if (sem_ == SEM_FAILED)
        return false;
    // sem_timedwait takes an absolute time, so a retry after a signal keeps the same deadline.
    // Example: 1500 ms from x.7 s gives 1,200,000,000 ns, carried over to x+2 s and 200,000,000
    // ns.
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    ts.tv_sec += timeoutMs / 1000;
    ts.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    int r;
    do {
        r = ::sem_timedwait(sem_, &ts);
    } while (r != 0 && errno == EINTR);
    if (r != 0)
        return false;
    if (manual_)
        ::sem_post(sem_);
    return true;
}

void TNamedEvent::Set()
{
    if (sem_ == SEM_FAILED)
        return;
    int v = 0;
    // A count above 0 is left alone, so two calls with no wait between them release one auto-reset
    // waiter, not two.
    if (::sem_getvalue(sem_, &v) == 0 && v > 0)
        return;
    ::sem_post(sem_);
}

void TNamedEvent::Reset()
{
    if (sem_ == SEM_FAILED)
        return;
    while (::sem_trywait(sem_) == 0) {
    }
}

bool TNamedEvent::IsSignalled() const
{
    int v = 0;
    return sem_ != SEM_FAILED && ::sem_getvalue(sem_, &v) == 0 && v > 0;
}

bool TNamedEvent::Unlink(const QString &name) { return ::sem_unlink(PosixObjectName(name).constData()) == 0; }

} // namespace orvwin
