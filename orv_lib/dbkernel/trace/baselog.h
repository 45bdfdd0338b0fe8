#pragma once
// The kernel's trace: what it sends to the server (statements with their
// parameters, transaction starts, commits and rollbacks, the cached data
// sets' change-log events) with the time each took, kept in an in-memory
// ring so tracing costs no file access.  The latest entries are read back
// from the end of the ring.
//
// Each entry is its text (Windows-1251 bytes, no terminator) followed by a
// 48-byte little-endian trailer; an entry may wrap from the end of the
// buffer to its start.

#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <vector>

// The process-wide trace switch, off at start.  Every tracing site tests it
// before it builds its text.
extern bool TraceEnabled;

enum TBaseLogKind : qint32 { blkPlain = 0, blkOpenOrTransaction = 1, blkExecution = 2 };

struct TBaseLogTrailer {
    qint64 Number = 0;   // entry number, from 0
    qint64 Length = 0;   // text length in bytes
    TDateTime When = 0;  // local date and time of the write
    qint64 Counter = 0;  // performance counter at the start of the write
    qint64 Elapsed = 0;  // elapsed ticks given by the caller
    qint32 Value = 0;    // value given by the caller
    qint32 Kind = 0;     // TBaseLogKind
};

struct TBaseLogEntry {
    TBaseLogTrailer Trailer;
    QByteArray Text;
};

class TBaseLog : public TObject
{
public:
    static constexpr qint64 TrailerSize = 48;
    static constexpr qint64 DefaultCapacity = 3000000;
    static constexpr qint64 MaxTextLength = 100000;

    // A capacity below 100000 becomes 100048 (room for the longest entry).
    explicit TBaseLog(qint64 RequestedCapacity = DefaultCapacity);

    // Appends one entry.  A text longer than 100000 characters keeps its
    // first 99997 followed by "...".
    void Write(const QString &Text, qint32 Value, qint64 Elapsed, qint32 Kind);
    void WriteText(const QString &Text) { Write(Text, 0, 0, blkPlain); }

    // Up to MaxCount of the newest entries still whole in the ring, newest
    // first (MaxCount < 0: all of them).
    QList<TBaseLogEntry> ReadLast(int MaxCount = -1) const;

    qint64 Capacity() const { return capacity_; }
    qint64 WritePos() const { return writePos_; }
    qint64 EndMark() const { return endMark_; }
    qint64 TotalBytes() const { return totalBytes_; }
    qint64 EntryCount() const { return entryCount_; }
    TDateTime CreatedAt() const { return createdAt_; }
    qint64 StartCounter() const { return startCounter_; }
    qint64 Frequency() const { return PerformanceFrequency(); }
    qint64 WriteTicks() const { return writeTicks_; }
    const std::vector<unsigned char> &Buffer() const { return buffer_; }

    static qint64 PerformanceCounter();
    static qint64 PerformanceFrequency() { return 1000000000; }

private:
    void Append(const unsigned char *Data, qint64 Length);
    void ReadRing(qint64 End, unsigned char *Out, qint64 Length) const;

    std::vector<unsigned char> buffer_;
    QByteArray scratch_;
    qint64 capacity_ = 0;
    qint64 writePos_ = 0;
    qint64 endMark_ = 0;
    qint64 totalBytes_ = 0;
    qint64 entryCount_ = 0;
    TDateTime createdAt_ = 0;
    qint64 startCounter_ = 0;
    qint64 writeTicks_ = 0;
};

// The process's trace ring (3000000 bytes), created on first use.
TBaseLog &GetBaseLog();
