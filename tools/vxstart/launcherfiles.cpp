/*
 * Decides whether an upgrade file has to replace its local copy and carries out the replacement.
 * CopyFileBlocks makes neither the change test nor the lock test itself; callers run FilesDiffer
 * and IsTargetLocked first. The copy grows in a temporary file beside the target and takes the
 * target's name near the end, once its mode and time are set. FilesDiffer compares that same time
 * on the next run, so the two routines depend on each other.
 */
#include "launcherfiles.h"

#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/sharemode.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace launcherfiles_cpp {

// The process's umask, read without changing it where the system tells it.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint v = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(v);
            }
    }
    // umask() can report the mask just by replacing it, so it is set to 0 and put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace launcherfiles_cpp

unsigned CopyMode(QFileDevice::Permissions source)
{
    mode_t mode = 0666;
    if (source & (QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther))
        mode |= 0111;
    // With umask 022 an executable source gives 0777 less 022, that is 0755; with umask 002 a
    // plain file gives 0664, and the next step lowers it to 0644.
    mode &= ~launcherfiles_cpp::currentUmask();
    mode &= ~mode_t(S_IWGRP | S_IWOTH);
    return unsigned(mode);
}

bool FilesDiffer(const QString &source, const QString &target)
{
    const QFileInfo s(source);
    if (!s.isFile())
        return false;
    const QFileInfo t(target);
    if (!t.isFile())
        return true;
    // Whole seconds are compared: files of equal size whose times are 2 seconds apart count as the
    // same, 3 seconds apart as different.
    const qint64 secs = qAbs(s.lastModified().toSecsSinceEpoch() - t.lastModified().toSecsSinceEpoch());
    return secs > 2 || s.size() != t.size();
}

bool IsTargetLocked(const QString &target)
{
    const QFileInfo t(target);
    if (!t.exists())
        return false;
    return orvwin::IsShareLocked(target) || !QFileInfo(t.absolutePath()).isWritable();
}

// A size of 65536 gives 1, 65537 gives 2 and an empty file 0.
qint64 CopyBlockCount(qint64 size) { return (size + CopyBlockSize - 1) / CopyBlockSize; }

void CopyFileBlocks(const QString &source, const QString &target, const QString &interruptedFormat,
                    const std::function<void()> &afterBlock)
{
    orvwin::TShareFile in;
    if (in.OpenReadDenyWrite(source) != orvwin::TOpenResult::Ok)
        throw EOSError(QStringLiteral("Cannot open %1: %2").arg(source, in.LastErrorText()), in.LastError());
    const qint64 size = in.Size();
    const QFileInfo srcInfo(source);
    const QDateTime stamp = srcInfo.lastModified();

    const QFileInfo targetInfo(target);
    if (!QDir().mkpath(targetInfo.absolutePath()))
        throw EOSError(QStringLiteral("Cannot create the folder %1").arg(targetInfo.absolutePath()));
    // The same folder means the same file system, which rename() needs. An exception before the
    // rename lets the destructor remove the partial file.
    QTemporaryFile out(targetInfo.absolutePath() + QLatin1Char('/') + targetInfo.fileName() + QStringLiteral(".XXXXXX"));
    if (!out.open())
        throw EOSError(QStringLiteral("Cannot create %1: %2").arg(target, out.errorString()));

    qint64 remaining = size;
    while (remaining > 0) {
        const qint64 block = qMin(remaining, CopyBlockSize);
        const QByteArray bytes = in.Read(block);
        if (bytes.isEmpty())
            throw EConvertError(Format(interruptedFormat, targetInfo.fileName()));
        if (out.write(bytes) != bytes.size())
            throw EOSError(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
        remaining -= bytes.size();
        if (afterBlock)
            afterBlock();
    }
    // Flushed before the time is set, since a later write of buffered data would change the
    // modification time again.
    if (!out.flush())
        throw EOSError(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    if (::fchmod(out.handle(), mode_t(CopyMode(srcInfo.permissions()))) != 0) {
        const int code = errno;
        throw EOSError(QStringLiteral("Cannot set the mode of %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(code))), code);
    }
    out.setFileTime(stamp, QFileDevice::FileModificationTime);
    // Asked for while the file is open, because Qt may keep a temporary file on Linux without a
    // name until then.
    const QString written = out.fileName();
    out.close();
    if (std::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()) != 0) {
        const int code = errno;
        throw EOSError(QStringLiteral("Cannot replace %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(code))), code);
    }
    out.setAutoRemove(false);
}
