/*
 * Records trace entries in a fixed-size ring buffer and reads the newest back. Write converts the
 * text, builds a trailer and appends the text first and the trailer second, so that ReadLast can
 * start at the end mark, find a trailer at a known distance and step back from entry to entry.
 * Both directions share the end mark, the byte total and the entry count, which tell the reader
 * where to begin and how far back the data is still whole.
 */
#include "orv_lib/dbkernel/trace/baselog.h"

#include "orv_lib/platform/rtl/cp1251.h"

#include <chrono>
#include <cstring>
#include <memory>

bool TraceEnabled = false;

namespace baselog_cpp {

// Stores the lowest byte first whatever the byte order of the machine; put32 turns 0x01020304 into
// 04 03 02 01.
void put64(unsigned char *p, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = (unsigned char)(v >> (8 * i));
}

void put32(unsigned char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(v >> (8 * i));
}

// Reads from the highest byte down, the reverse of put64, so each shift makes room for the next
// lower byte.
quint64 get64(const unsigned char *p)
{
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

quint32 get32(const unsigned char *p)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace baselog_cpp

// Counts nanoseconds, which matches PerformanceFrequency. The steady clock does not follow changes
// of the system time, so differences are meaningful but a single value is not a date.
qint64 TBaseLog::PerformanceCounter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TBaseLog::TBaseLog(qint64 RequestedCapacity)
{
    capacity_ = RequestedCapacity < 100000 ? MaxTextLength + TrailerSize : RequestedCapacity;
    buffer_.assign(size_t(capacity_), 0);
    scratch_.reserve(MaxTextLength);
    createdAt_ = Now();
    startCounter_ = PerformanceCounter();
}

void TBaseLog::Append(const unsigned char *Data, qint64 Length)
{
    qint64 room = capacity_ - writePos_;
    // Equality counts as wrapping, so writePos_ stays below the capacity and room is at least 1.
    // One wrap is enough because a piece is at most 100000 bytes and the capacity is no smaller.
    if (Length >= room) {
        std::memcpy(buffer_.data() + writePos_, Data, size_t(room));
        writePos_ = 0;
        Data += room;
        Length -= room;
    }
    if (Length > 0) {
        std::memcpy(buffer_.data() + writePos_, Data, size_t(Length));
        writePos_ += Length;
    }
    // Also when the data ended exactly at the end of the buffer, so that
    // EndMark never points at an older entry.
    endMark_ = writePos_;
}

void TBaseLog::Write(const QString &Text, qint32 Value, qint64 Elapsed, qint32 Kind)
{
    // Taken before the conversion, so writeTicks_ covers the whole cost of tracing an entry, not
    // just the copying.
    const qint64 t0 = PerformanceCounter();
    const bool cut = Text.size() > MaxTextLength;
    const qsizetype keep = cut ? MaxTextLength - 3 : Text.size();
    scratch_.resize(cut ? MaxTextLength : keep);
    char *p = scratch_.data();
    for (qsizetype i = 0; i < keep; ++i)
        p[i] = char(Cp1251::toByte(Text[i]));
    if (cut)
        std::memcpy(p + keep, "...", 3);
    const qint64 length = scratch_.size();

    unsigned char trailer[TrailerSize];
    baselog_cpp::put64(trailer + 0, quint64(entryCount_));
    baselog_cpp::put64(trailer + 8, quint64(length));
    TDateTime when = Now();
    // The date is carried as its raw 8 bytes, so ReadLast gets back exactly the same value.
    quint64 whenBits;
    std::memcpy(&whenBits, &when, 8);
    baselog_cpp::put64(trailer + 16, whenBits);
    baselog_cpp::put64(trailer + 24, quint64(t0));
    baselog_cpp::put64(trailer + 32, quint64(Elapsed));
    baselog_cpp::put32(trailer + 40, quint32(Value));
    baselog_cpp::put32(trailer + 44, quint32(Kind));

    Append(reinterpret_cast<const unsigned char *>(scratch_.constData()), length);
    Append(trailer, TrailerSize);

    totalBytes_ += length + TrailerSize;
    ++entryCount_;
    writeTicks_ += PerformanceCounter() - t0;
}

void TBaseLog::ReadRing(qint64 End, unsigned char *Out, qint64 Length) const
{
    // Length bytes ending just before offset End, wrapping backwards.
    qint64 start = ((End - Length) % capacity_ + capacity_) % capacity_;
    qint64 first = std::min(Length, capacity_ - start);
    std::memcpy(Out, buffer_.data() + start, size_t(first));
    if (first < Length)
        std::memcpy(Out + first, buffer_.data(), size_t(Length - first));
}

// Walks backwards from the end mark. After two entries with texts of 10 and 20 bytes, the mark is
// at 126: the newer trailer starts at 78, its text at 58, and 58 is then the end of the older
// entry.
QList<TBaseLogEntry> TBaseLog::ReadLast(int MaxCount) const
{
    QList<TBaseLogEntry> result;
    // Only the last Capacity bytes written are still whole.
    const qint64 intact = std::min(totalBytes_, capacity_);
    qint64 consumed = 0;
    qint64 end = endMark_;
    qint64 expected = entryCount_ - 1;
    while (expected >= 0 && (MaxCount < 0 || result.size() < MaxCount)) {
        if (consumed + TrailerSize > intact)
            break;
        unsigned char t[TrailerSize];
        ReadRing(end, t, TrailerSize);
        TBaseLogEntry e;
        e.Trailer.Number = qint64(baselog_cpp::get64(t));
        e.Trailer.Length = qint64(baselog_cpp::get64(t + 8));
        quint64 whenBits = baselog_cpp::get64(t + 16);
        std::memcpy(&e.Trailer.When, &whenBits, 8);
        e.Trailer.Counter = qint64(baselog_cpp::get64(t + 24));
        e.Trailer.Elapsed = qint64(baselog_cpp::get64(t + 32));
        e.Trailer.Value = qint32(baselog_cpp::get32(t + 40));
        e.Trailer.Kind = qint32(baselog_cpp::get32(t + 44));
        // The number must fall by one at each step, and the entry must lie wholly within the
        // intact bytes. Otherwise the walk stops and returns what it has, since older data may be
        // partly overwritten.
        if (e.Trailer.Number != expected || e.Trailer.Length < 0 || e.Trailer.Length > MaxTextLength ||
            consumed + TrailerSize + e.Trailer.Length > intact)
            break;
        e.Text.resize(e.Trailer.Length);
        ReadRing(end - TrailerSize, reinterpret_cast<unsigned char *>(e.Text.data()), e.Trailer.Length);
        consumed += TrailerSize + e.Trailer.Length;
        end = ((end - TrailerSize - e.Trailer.Length) % capacity_ + capacity_) % capacity_;
        --expected;
        result.append(e);
    }
    return result;
}

TBaseLog &GetBaseLog()
{
    static std::unique_ptr<TBaseLog> log;
    if (!log)
        log = std::make_unique<TBaseLog>(TBaseLog::DefaultCapacity);
    return *log;
}
