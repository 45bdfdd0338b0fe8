/*
 * Creates a randomly named file beside the target, takes the writes, and renames it over the
 * target in commit(). The open state of file_ steers the rest: once it is closed, commit() and
 * cancelWriting() do nothing, so the destructor leaves a committed file alone.
 */
#include "orv_lib/rgen_lib/export/replacefile.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

TReplaceFile::TReplaceFile(const QString &target) : target_(target)
{
    // A link is followed: the file it leads to is replaced.
    const QFileInfo info(target);
    // Renaming over the link itself would replace the link and leave the file behind it unchanged.
    if (info.isSymLink())
        target_ = info.symLinkTarget();
}

TReplaceFile::~TReplaceFile() { cancelWriting(); }

bool TReplaceFile::open()
{
    error_.clear();
    const QFileInfo target(target_);
    if (target.isDir()) {
        error_ = QStringLiteral("\"%1\" is a folder").arg(target_);
        return false;
    }
    // A file kept from writing is not replaced either.
    if (target.exists() && !target.isWritable()) {
        error_ = QStringLiteral("\"%1\" is not writable").arg(target_);
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        // At most five base-36 digits: 46655 adds ".zzz". Staying in the target's folder lets the
        // rename work within one file system.
        file_.setFileName(target_ + QLatin1Char('.') +
                          QString::number(QRandomGenerator::global()->generate() % 0x1000000, 36));
        if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // The rename brings the new file's permissions along, so they are matched beforehand.
            if (target.exists() && !file_.setPermissions(target.permissions())) {
                error_ = file_.errorString();
                cancelWriting();
                return false;
            }
            return true;
        }
        if (file_.error() != QFileDevice::OpenError || !QFile::exists(file_.fileName()))
            return false; // not a name already taken
    }
    return false;
}

bool TReplaceFile::commit()
{
    if (!file_.isOpen())
        return false;
    // Taken before close() and checked again after it, since closing can fail too.
    const bool written = file_.flush() && file_.error() == QFileDevice::NoError;
    file_.close();
    if (!written || file_.error() != QFileDevice::NoError) {
        error_ = file_.errorString();
        QFile::remove(file_.fileName());
        return false;
    }
    // One step: the target is the old file or the new one, never neither.
    if (std::rename(QFile::encodeName(file_.fileName()).constData(), QFile::encodeName(target_).constData()) != 0) {
        // Read before remove(), which can change errno.
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(file_.fileName());
        return false;
    }
    return true;
}

void TReplaceFile::cancelWriting()
{
    if (!file_.isOpen())
        return;
    file_.close();
    QFile::remove(file_.fileName());
}
