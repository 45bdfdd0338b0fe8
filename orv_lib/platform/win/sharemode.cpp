/*
 * Opens files together with a lock on the whole file, so that programs using the same locks can
 * keep each other out. The three public ways to open go through openLocked, and the lock then
 * lasts as long as fd_ stays open. The locks are advisory and do not stop a program that never
 * asks for one. Stamps and lock checks by path work without a TShareFile and hold nothing
 * afterwards.
 */
#include "sharemode.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sharemode_cpp {

QByteArray nativePath(const QString &path) { return QFile::encodeName(path); }

orvwin::TFileStamp stampOf(const struct stat &st)
{
    orvwin::TFileStamp s;
    s.DosDate = orvwin::DosDateTimeFromUnix(st.st_mtim.tv_sec);
    // Full nanoseconds tell apart changes that fall into the same two-second step of DosDate.
    s.MTimeNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.Size = st.st_size;
    s.Inode = st.st_ino;
    s.Precise = true;
    return s;
}

} // namespace sharemode_cpp

namespace orvwin {

quint32 DosDateTimeFromUnix(qint64 secs)
{
    time_t t = static_cast<time_t>(secs);
    struct tm lt;
    if (!localtime_r(&t, &lt))
        return 0;
    int year = lt.tm_year + 1900;
    // The year has 7 bits counted from 1980, so 2107 is the last one that fits. Earlier times
    // become the first valid date; later ones keep their month, day and time.
    if (year < 1980)
        return (1 << 21) | (1 << 16); // 1980-01-01 00:00
    if (year > 2107)
        year = 2107;
    // Example: 2024-03-05 14:30:21 packs 44, 3, 5 and 14, 30, 10 into 0x586573CA; the odd second
    // is lost. With the date in the high half, a later time never gives a smaller number.
    return (quint32(year - 1980) << 25) | (quint32(lt.tm_mon + 1) << 21) | (quint32(lt.tm_mday) << 16)
        | (quint32(lt.tm_hour) << 11) | (quint32(lt.tm_min) << 5) | quint32(lt.tm_sec / 2);
}

TShareFile::~TShareFile() { Close(); }

void TShareFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_); // releases the lock of this open file
    fd_ = -1;
}

QString TShareFile::LastErrorText() const { return QString::fromLocal8Bit(std::strerror(error_)); }

TOpenResult TShareFile::openLocked(const QString &path, int flags, short lockType)
{
    Close();
    error_ = 0;
    int fd = ::open(sharemode_cpp::nativePath(path).constData(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        error_ = errno;
        return error_ == ENOENT ? TOpenResult::Missing : TOpenResult::Failed;
    }
    struct flock fl;
    // Zeroing matters because this kind of lock requires l_pid to be 0.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = lockType;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // the whole file, however long it grows
    // The lock belongs to this open file, not to the process, so two TShareFile objects in one
    // process also exclude each other. The call does not wait; a conflicting lock fails at once.
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        // Saved before close, which may change errno.
        error_ = errno;
        ::close(fd);
        return (error_ == EAGAIN || error_ == EACCES) ? TOpenResult::Locked : TOpenResult::Failed;
    }
    fd_ = fd;
    return TOpenResult::Ok;
}

TOpenResult TShareFile::OpenReadDenyWrite(const QString &path)
{
    TOpenResult r = openLocked(path, O_RDONLY, F_RDLCK);
    if (r == TOpenResult::Ok) {
        struct stat st;
        // Opening a directory for reading succeeds, so it has to be refused here.
        if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
            Close();
            error_ = EISDIR;
            return TOpenResult::Failed;
        }
    }
    return r;
}

TOpenResult TShareFile::CreateExclusive(const QString &path)
{
    TOpenResult r = openLocked(path, O_RDWR | O_CREAT, F_WRLCK);
    // Emptied only once the lock is held; O_TRUNC in open would wipe a file that someone else has
    // locked.
    if (r == TOpenResult::Ok && ::ftruncate(fd_, 0) != 0) {
        error_ = errno;
        Close();
        return TOpenResult::Failed;
    }
    return r;
}

TOpenResult TShareFile::OpenWriteDenyAll(const QString &path)
{
    // Unlike CreateExclusive this keeps the contents, and writing starts at offset 0.
    return openLocked(path, O_RDWR | O_CREAT, F_WRLCK);
}

TFileStamp TShareFile::Stamp() const
{
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return {};
    return sharemode_cpp::stampOf(st);
}

qint64 TShareFile::Size() const
{
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return -1;
    return st.st_size;
}

QByteArray TShareFile::Read(qint64 size)
{
    QByteArray buf;
    if (fd_ < 0 || size <= 0)
        return buf;
    buf.resize(size);
    qint64 done = 0;
    while (done < size) {
        ssize_t n = ::read(fd_, buf.data() + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        // At the end of the file the result is shorter than asked and error_ stays as it was. The
        // next call goes on from the current position.
        if (n <= 0) {
            if (n < 0)
                error_ = errno;
            break;
        }
        done += n;
    }
    buf.resize(done);
    return buf;
}

bool TShareFile::WriteAll(const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so EIO is reported.
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        done += n;
    }
    return true;
}

TFileStamp StatStamp(const QString &path)
{
    struct stat st;
    if (::stat(sharemode_cpp::nativePath(path).constData(), &st) != 0)
        return {};
    return sharemode_cpp::stampOf(st);
}

bool IsShareLocked(const QString &path)
{
    const int fd = ::open(sharemode_cpp::nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock fl;
    std::memset(&fl, 0, sizeof(fl));
    // Asks about a write lock because it conflicts with read and write locks alike; the system
    // sets l_type to F_UNLCK when nothing stands in its way. Nothing is locked by asking, so the
    // answer holds only for that moment.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

} // namespace orvwin
