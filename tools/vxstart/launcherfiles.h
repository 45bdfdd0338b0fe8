#pragma once
// File routines of the launcher: the change test between an upgrade file and
// its local copy, and the block copy behind the copy window.

#include <QtCore/QFileDevice>
#include <QtCore/QString>

#include <functional>

// False when source does not exist; else true when the modification times
// differ by more than two seconds or the sizes differ (a missing target has
// neither).
bool FilesDiffer(const QString &source, const QString &target);

// Whether target exists and may not be replaced now: another open of it holds
// a share lock, or its folder is not writable.
bool IsTargetLocked(const QString &target);

constexpr qint64 CopyBlockSize = 65536;
// The number of blocks of a file of that size (rounded up).
qint64 CopyBlockCount(qint64 size);

// The mode of a copy: read and write for whom the user's umask allows them,
// execute as well when the source may be executed by anyone, and never write
// for the group or others (a program that is world-writable on the share is
// not so in the work folder).
unsigned CopyMode(QFileDevice::Permissions source);

// Copies source to target in blocks of CopyBlockSize through a temporary file
// beside target, renamed over it once whole, so that a failed copy leaves the
// old target as it was (a link at target is replaced, not followed).  The
// target's folder is created when missing; the copy takes the source's
// modification time and the mode CopyMode gives.  afterBlock
// runs after each block.  A read that stops short raises EConvertError with
// interruptedFormat (one %s: the target's file name); other failures raise
// EOSError.
void CopyFileBlocks(const QString &source, const QString &target, const QString &interruptedFormat,
                    const std::function<void()> &afterBlock = {});
