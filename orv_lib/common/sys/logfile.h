#pragma once
// The log-line writer: appends a time-stamped line to a text log file,
// creating the file and its folder when needed and first setting an
// oversized file aside under a dated name.  It never raises; the caller
// learns from the result whether the line was written.
//
// Line: "[dd-mm-yyyy hh:mm:ss] " + text + CR LF, written as Windows-1251
// bytes.  Rotated name: " (dd-mm-yyyy hh-mm)" inserted before the
// extension (UpgradeLog.txt -> UpgradeLog (05-03-2024 14-07).txt); when
// that name is already taken (a second rotation within the same minute),
// " (2)", " (3)" ... follow the time so the oversized file is still moved.

#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QString>

// Appends Text as one line.  False, and nothing written, for a text that is
// blank after trimming; with MaxSize not 0, a file larger than MaxSize bytes
// is moved aside first.  Every failure gives false.
bool WriteLogLine(const QString &FileName, const QString &Text, qint64 MaxSize);
// The same at the given local time (the stamp of the line and of a rotated
// name).
bool WriteLogLine(const QString &FileName, const QString &Text, qint64 MaxSize, TDateTime At);

// Moves FileName aside under its rotated name for the time At when it is a
// plain file larger than MaxSize bytes.  True when the file was moved.
bool RotateLogFile(const QString &FileName, qint64 MaxSize, TDateTime At);
// The rotated name of FileName for the time At (without the counter).
QString RotatedLogFileName(const QString &FileName, TDateTime At);
// Appends Line and CR LF; a read-only file is made writable first, a
// missing one is created with its folder chain.
bool AppendLogLine(const QString &FileName, const QString &Line);

// Appends lines as WriteLogLine does, keeping the file open between lines:
// a run that writes many lines to one log pays one look at the name and one
// write for each.  Every line is in the file when Write returns (a crash
// loses none written so far).  The file is opened again when the name
// changes or no longer names the file held open (moved aside or removed by
// another writer); a file grown above MaxSize by then is moved aside first.
class TLogFileAppender
{
public:
    TLogFileAppender() = default;
    ~TLogFileAppender() { Close(); }
    TLogFileAppender(const TLogFileAppender &) = delete;
    TLogFileAppender &operator=(const TLogFileAppender &) = delete;

    bool Write(const QString &FileName, const QString &Text, qint64 MaxSize, TDateTime At);
    // Stamped with the clock's second (lines of one second share it).  The
    // name is looked at with the first line of each second, as the stamp is
    // made: a file moved aside or removed by another writer within the
    // second takes the rest of that second's lines.  The size limit counts
    // what was written since the look.
    bool Write(const QString &FileName, const QString &Text, qint64 MaxSize);
    // Lets the file go (the next line opens it again).
    void Close();

private:
    bool open();
    // Write; look: whether the name is looked at (stat) for this line.
    bool write(const QString &FileName, const QString &Text, qint64 MaxSize, TDateTime At, bool look);
    QString name_;
    QByteArray path_;
    int fd_ = -1;
    quint64 device_ = 0, inode_ = 0;
    // The file's size at the last look and what was written since.
    qint64 size_ = 0;
    // The second of the last line's clock and its local time; the last
    // stamp made and the time it was made of.
    qint64 second_ = -1;
    TDateTime secondAt_ = 0;
    QString stamp_;
    TDateTime stampAt_ = -1;
};
