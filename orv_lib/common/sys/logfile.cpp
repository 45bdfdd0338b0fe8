#include "orv_lib/common/sys/logfile.h"

#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logfile_cpp {

// The separators of the stamps are fixed, whatever the locale says.
const TFormatSettings &stampSettings()
{
    static const TFormatSettings fs = [] {
        TFormatSettings s;
        s.TimeSeparator = QLatin1Char(':');
        s.DateSeparator = QLatin1Char('-');
        return s;
    }();
    return fs;
}

// Position where the time stamp goes: before the extension, or at the end
// of a name without one.
qsizetype stampPosition(const QString &fileName)
{
    QString ext = ExtractFileExt(fileName);
    return fileName.size() - ext.size();
}

// The line as WriteLogLine stamps it.
QString stampedLine(const QString &Text, TDateTime At)
{
    return QLatin1Char('[') + FormatDateTime(QStringLiteral("dd-mm-yyyy hh:nn:ss"), At, stampSettings()) +
           QStringLiteral("] ") + Text;
}

// Makes a read-only file writable, or the folder chain of a missing one,
// as AppendLogLine does before it opens the file.
bool prepareFile(const QString &FileName)
{
    QFile f(FileName);
    if (f.exists()) {
        QFile::Permissions p = f.permissions();
        if (!(p & QFileDevice::WriteOwner))
            f.setPermissions(p | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        return true;
    }
    return QDir().mkpath(QFileInfo(FileName).absolutePath());
}

} // namespace logfile_cpp

QString RotatedLogFileName(const QString &FileName, TDateTime At)
{
    QString stamp = FormatDateTime(QStringLiteral(" (dd-mm-yyyy hh-nn)"), At, logfile_cpp::stampSettings());
    QString name = FileName;
    name.insert(logfile_cpp::stampPosition(FileName), stamp);
    return name;
}

bool RotateLogFile(const QString &FileName, qint64 MaxSize, TDateTime At)
{
    QFileInfo fi(FileName);
    if (!fi.exists() || !fi.isFile() || fi.size() <= MaxSize)
        return false;
    QString target = RotatedLogFileName(FileName, At);
    if (QFileInfo::exists(target)) {
        // Taken by a rotation earlier in the same minute: count on.
        QString base = target;
        qsizetype pos = logfile_cpp::stampPosition(base);
        for (int n = 2; n < 10000; ++n) {
            QString candidate = base;
            candidate.insert(pos, QStringLiteral(" (%1)").arg(n));
            if (!QFileInfo::exists(candidate)) {
                target = candidate;
                break;
            }
        }
    }
    return QFile::rename(FileName, target);
}

bool AppendLogLine(const QString &FileName, const QString &Line)
{
    if (!logfile_cpp::prepareFile(FileName))
        return false;
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QByteArray bytes = Cp1251::encode(Line);
    bytes.append("\r\n");
    bool ok = f.write(bytes) == bytes.size();
    f.close();
    return ok;
}

bool WriteLogLine(const QString &FileName, const QString &Text, qint64 MaxSize, TDateTime At)
{
    if (Trim(Text).isEmpty())
        return false;
    try {
        if (MaxSize != 0)
            RotateLogFile(FileName, MaxSize, At);
        return AppendLogLine(FileName, logfile_cpp::stampedLine(Text, At));
    } catch (...) {
        return false;
    }
}

bool WriteLogLine(const QString &FileName, const QString &Text, qint64 MaxSize)
{
    return WriteLogLine(FileName, Text, MaxSize, Now());
}

// ------------------------------------------------------------ TLogFileAppender

void TLogFileAppender::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool TLogFileAppender::open()
{
    if (!logfile_cpp::prepareFile(name_))
        return false;
    int fd;
    do
        fd = ::open(path_.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    device_ = quint64(st.st_dev);
    inode_ = quint64(st.st_ino);
    size_ = qint64(st.st_size);
    return true;
}

bool TLogFileAppender::Write(const QString &FileName, const QString &Text, qint64 MaxSize, TDateTime At)
{
    return write(FileName, Text, MaxSize, At, true);
}

bool TLogFileAppender::write(const QString &FileName, const QString &Text, qint64 MaxSize, TDateTime At, bool look)
{
    if (Trim(Text).isEmpty())
        return false;
    try {
        if (FileName != name_) {
            Close();
            name_ = FileName;
            path_ = QFile::encodeName(FileName);
        }
        // Without a look at the name the file held open is taken to be the
        // one named, as large as it was plus what was written since; a size
        // above the limit is looked at.
        if (fd_ < 0 || (MaxSize != 0 && size_ > MaxSize))
            look = true;
        bool held = fd_ >= 0;
        if (look) {
            struct stat st;
            held = held && ::stat(path_.constData(), &st) == 0 && quint64(st.st_dev) == device_ &&
                   quint64(st.st_ino) == inode_;
            if (held)
                size_ = qint64(st.st_size);
        }
        if (!held || (MaxSize != 0 && size_ > MaxSize)) {
            Close();
            if (MaxSize != 0)
                RotateLogFile(FileName, MaxSize, At);
            if (!open())
                return false;
        }
        // The stamp of the last line's time serves the lines of the same time.
        if (At != stampAt_ || stamp_.isEmpty()) {
            stamp_ = logfile_cpp::stampedLine(QString(), At);
            stampAt_ = At;
        }
        QByteArray bytes = Cp1251::encode(stamp_ + Text);
        bytes.append("\r\n");
        const char *p = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                Close();
                return false;
            }
            p += n;
            left -= n;
            size_ += n;
        }
        return true;
    } catch (...) {
        Close();
        return false;
    }
}

bool TLogFileAppender::Write(const QString &FileName, const QString &Text, qint64 MaxSize)
{
    // The local time is made once a second: the stamp and the rotated
    // file's name show no less.  The name is looked at with the first line
    // of each second (a new name is always looked at).
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return Write(FileName, Text, MaxSize, Now());
    const bool look = qint64(now.tv_sec) != second_;
    if (look) {
        second_ = qint64(now.tv_sec);
        secondAt_ = QDateTimeToDateTime(QDateTime::fromSecsSinceEpoch(second_));
    }
    return write(FileName, Text, MaxSize, secondAt_, look);
}
