// The kernel's trace ring: capacity, entry layout, the cut of long texts,
// wrapping and reading back from the end.
#include "orv_lib/dbkernel/trace/baselog.h"

#include <gtest/gtest.h>

#include <cstring>

namespace test_baselog_cpp {

// Reads eight bytes as a little-endian number, from the highest byte down. The index wraps at the
// buffer size, so a number split over the end of the ring is still read whole; b must not be
// empty.
qint64 get64(const std::vector<unsigned char> &b, qint64 at)
{
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | b[size_t((at + i) % qint64(b.size()))];
    return qint64(v);
}

} // namespace test_baselog_cpp

TEST(BaseLog, CapacityAndSwitch)
{
    EXPECT_FALSE(TraceEnabled);
    // 100048 is room for 100000 bytes of text and a 48-byte trailer. The next line shows that a
    // request of 100000 is kept as it is.
    EXPECT_EQ(TBaseLog(50000).Capacity(), 100048);
    EXPECT_EQ(TBaseLog(100000).Capacity(), 100000);
    EXPECT_EQ(GetBaseLog().Capacity(), 3000000);
    EXPECT_EQ(&GetBaseLog(), &GetBaseLog());
}

// Each entry is its text followed by a 48-byte trailer. "abc" fills 0 to 2 and its trailer 3 to
// 50; the second text starts at 51, its trailer at 57, and the next free byte is 105.
TEST(BaseLog, EntryLayout)
{
    TBaseLog log(200000);
    TDateTime before = Now();
    log.WriteText(QStringLiteral("abc"));
    log.Write(QStringLiteral("Запрос"), 7, 1234, blkExecution);
    EXPECT_EQ(log.EntryCount(), 2);
    // The six Cyrillic letters count as 6 bytes because the text is stored in Windows-1251; UTF-8
    // would take 12 and shift every offset below.
    EXPECT_EQ(log.TotalBytes(), 3 + 48 + 6 + 48);
    EXPECT_EQ(log.EndMark(), 105);
    EXPECT_EQ(log.WritePos(), 105);
    const auto &b = log.Buffer();
    EXPECT_EQ(std::memcmp(b.data(), "abc", 3), 0);
    EXPECT_EQ(test_baselog_cpp::get64(b, 3), 0); // entry number
    EXPECT_EQ(test_baselog_cpp::get64(b, 11), 3); // text length
    // Second trailer at 51 + 6.
    EXPECT_EQ(test_baselog_cpp::get64(b, 57), 1);
    EXPECT_EQ(test_baselog_cpp::get64(b, 65), 6);
    // Offsets inside the trailer: elapsed at 32 (57 + 32 = 89), value at 40 and kind at 44.
    EXPECT_EQ(test_baselog_cpp::get64(b, 89), 1234);
    EXPECT_EQ(b[97], 7);
    EXPECT_EQ(b[101], 2);

    auto entries = log.ReadLast();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].Trailer.Number, 1);
    EXPECT_EQ(entries[0].Text, QByteArray("\xC7\xE0\xEF\xF0\xEE\xF1")); // Windows-1251
    EXPECT_EQ(entries[0].Trailer.Value, 7);
    EXPECT_EQ(entries[0].Trailer.Elapsed, 1234);
    EXPECT_EQ(entries[0].Trailer.Kind, blkExecution);
    EXPECT_GE(entries[0].Trailer.When, before - 1e-6);
    EXPECT_EQ(entries[1].Text, QByteArray("abc"));
    EXPECT_EQ(entries[1].Trailer.Kind, blkPlain);
    // The newest entry comes first, so index 1 is the older one; equal counters are allowed for
    // two quick writes.
    EXPECT_LE(entries[1].Trailer.Counter, entries[0].Trailer.Counter);
    EXPECT_EQ(log.ReadLast(1).size(), 1);
}

TEST(BaseLog, LongTextIsCut)
{
    TBaseLog log(50000);
    log.WriteText(QString(150000, QLatin1Char('q')));
    auto entries = log.ReadLast();
    ASSERT_EQ(entries.size(), 1);
    // The limit includes the dots: 99997 + 3 = 100000.
    EXPECT_EQ(entries[0].Trailer.Length, 100000);
    EXPECT_EQ(entries[0].Text, QByteArray(99997, 'q') + "...");
    // The longest entry fills the smallest ring exactly.
    EXPECT_EQ(log.WritePos(), 0);
    // Both positions wrap to 0 on a full ring, yet ReadLast() above must still find the entry and
    // not take the ring for empty.
    EXPECT_EQ(log.EndMark(), 0);
}

TEST(BaseLog, WrapsAndReadsBackTheNewestEntries)
{
    TBaseLog log(100000);
    int n = 0;
    // TotalBytes() counts all that was ever written, so the loop goes round the ring more than
    // three times. The n % 97 padding varies the entry length, which moves the place where entries
    // cross the end.
    while (log.TotalBytes() <= 350000) {
        log.Write(QStringLiteral("entry %1 ").arg(n) + QString(n % 97, QLatin1Char('x')), n, 0, blkPlain);
        ++n;
    }
    EXPECT_EQ(log.EntryCount(), n);
    auto entries = log.ReadLast();
    ASSERT_GT(entries.size(), 100);
    qint64 bytes = 0;
    for (int i = 0; i < entries.size(); ++i) {
        const auto &e = entries[i];
        int number = n - 1 - i;
        ASSERT_EQ(e.Trailer.Number, number);
        ASSERT_EQ(e.Trailer.Value, number);
        ASSERT_EQ(e.Text, (QStringLiteral("entry %1 ").arg(number) + QString(number % 97, QLatin1Char('x'))).toLatin1());
        bytes += e.Text.size() + 48;
    }
    // Every entry still whole is read, and no overwritten one.
    EXPECT_LE(bytes, log.Capacity());
    // Size of the first entry that was not returned. Adding it must exceed the capacity, which
    // proves that reading did not stop too early.
    qint64 olderEntry = QStringLiteral("entry %1 ").arg(n - 1 - entries.size()).size() +
                        (n - 1 - entries.size()) % 97 + 48;
    EXPECT_GT(bytes + olderEntry, log.Capacity());

    // An entry whose trailer ends exactly at the end of the buffer.
    TBaseLog exact(100000);
    // The entries take 99894 + 48 = 99942 and 10 + 48 = 58 bytes, together exactly 100000.
    exact.WriteText(QString(100000 - 48 - 48 - 10, QLatin1Char('a')));
    exact.WriteText(QString(10, QLatin1Char('b')));
    EXPECT_EQ(exact.EndMark(), 0);
    auto last = exact.ReadLast(1);
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last[0].Text, QByteArray(10, 'b'));
    // Overwrites bytes 0 to 48, the start of the 'a' entry. The 'b' entry at 99942 to 99999 stays
    // whole, so reading two entries has to step back over the start of the buffer.
    exact.WriteText(QStringLiteral("c"));
    EXPECT_EQ(exact.ReadLast(2).size(), 2);
    EXPECT_EQ(exact.ReadLast(2)[0].Text, QByteArray("c"));
    EXPECT_EQ(exact.ReadLast(2)[1].Text, QByteArray(10, 'b'));
}
