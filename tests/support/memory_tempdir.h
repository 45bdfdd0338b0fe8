#pragma once
// The temporary folders of a test program that runs the setup chain on
// database files, in memory when the machine has a memory-backed folder
// with room.  Every commit of the stand-in waits for the disk (the
// database's durability), which a test's throwaway database does not need:
// on a busy disk those waits take longer than the statements themselves.
// A TMPDIR the caller set stays, and so does the usual folder where there
// is no such memory or too little of it.
//
//   namespace { const bool inMemory = test_support::UseMemoryTempFolder(); }

#include <QtCore/QByteArray>
#include <QtCore/QFileInfo>
#include <QtCore/QStorageInfo>
#include <QtCore/QString>

#include <cstdlib>

namespace test_support {

// Sets TMPDIR for this process and the programs it starts; true when it did.
inline bool UseMemoryTempFolder(qint64 NeedBytes = qint64(4) << 30)
{
    if (std::getenv("TMPDIR"))
        return false;
    const QString memory = QStringLiteral("/dev/shm");
    const QFileInfo folder(memory);
    if (!folder.isDir() || !folder.isWritable())
        return false;
    const QStorageInfo storage(memory);
    if (!storage.isValid() || !storage.isReady() || storage.isReadOnly() ||
        storage.fileSystemType() != QByteArray("tmpfs") || storage.bytesAvailable() < NeedBytes)
        return false;
    return setenv("TMPDIR", memory.toLocal8Bit().constData(), 0) == 0;
}

} // namespace test_support
