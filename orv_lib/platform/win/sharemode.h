#pragma once
// Files opened with share modes.  The share mode of a Windows open is kept
// among our processes by advisory open-file-description locks: a read that
// denies writes holds a shared lock, a write holds an exclusive one, so a
// writer cannot open a file that is being read and a reader cannot open a
// file that is being written.  Locks belong to the open file, not to the
// process, so two opens in one process exclude each other as well.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>

namespace orvwin {

// The state of a file as last seen: the 32-bit DOS date and time (local
// time, two-second steps) that the shared formats carry, and a precise stamp
// for the change test of local files.
struct TFileStamp {
    quint32 DosDate = 0;
    qint64 MTimeNs = 0;
    qint64 Size = -1;
    quint64 Inode = 0;
    bool Precise = false; // MTimeNs, Size and Inode are known
};

quint32 DosDateTimeFromUnix(qint64 secs);

enum class TOpenResult { Ok, Missing, Locked, Failed };

// One open file.  Closed by the destructor.
class TShareFile
{
public:
    TShareFile() = default;
    ~TShareFile();
    TShareFile(const TShareFile &) = delete;
    TShareFile &operator=(const TShareFile &) = delete;

    // Opens for reading while denying writes to others.
    TOpenResult OpenReadDenyWrite(const QString &path);
    // Opens for writing, creating the file when missing, denying every other
    // access; the content is truncated only once the lock is held.
    TOpenResult CreateExclusive(const QString &path);
    // Opens for writing, creating the file when missing, denying every other
    // access, and keeps the content (a writer that replaces the file by a
    // rename holds this while it writes the new one).
    TOpenResult OpenWriteDenyAll(const QString &path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // errno of the last failed call.
    int LastError() const { return error_; }
    QString LastErrorText() const;

    TFileStamp Stamp() const;
    qint64 Size() const;
    // Reads up to size bytes; the bytes actually read.
    QByteArray Read(qint64 size);
    bool WriteAll(const QByteArray &bytes);

private:
    TOpenResult openLocked(const QString &path, int flags, short lockType);
    int fd_ = -1;
    int error_ = 0;
};

// Whether another open of the file holds a share lock (a reader denying
// writes or a writer), so that it may not be replaced now.  False for a
// missing file.
bool IsShareLocked(const QString &path);

// The stamp of a path without opening it; DosDate 0 when it does not exist.
TFileStamp StatStamp(const QString &path);

} // namespace orvwin
