/*
 * Checks the writing and reading of compound files, the container that holds a workbook's stream.
 * Files come from two sources: CompoundFile::Build and Wrap, whose output goes back through
 * CompoundFile::Reader, and miniContainer, which lays out by hand a file whose stream sits in
 * 64-byte pieces. Byte patterns from pattern() tell a wrong sector or offset from a right one. The
 * damage test spoils a good file in one place at a time and expects an ECompoundFile whose message
 * names the trouble.
 */
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/sheet/compoundfile.h"
#include "orv_lib/platform/sheet/xlsfile.h"

#include <QtCore/QtEndian>

#include <gtest/gtest.h>

namespace {

// The bytes run 31 apart modulo 256, so seed 1 gives 1, 32, 63; another seed below 256 differs at
// every index, which tells two streams apart.
QByteArray pattern(qsizetype n, int seed)
{
    QByteArray a(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        a[i] = char((i * 31 + seed) & 0xFF);
    return a;
}

// Nothing checks the range: four bytes must exist from "at" on, and the array must already have
// its full size.
void put32(QByteArray &a, qsizetype at, quint32 v)
{
    qToLittleEndian<quint32>(v, a.data() + at);
}

quint32 get32(const QByteArray &a, qsizetype at)
{
    return qFromLittleEndian<quint32>(a.constData() + at);
}

// A container whose stream (under 4,096 bytes) lies in the mini stream:
// sector 0 the FAT, 1 the directory, 2 the mini FAT, 3 on the mini stream.
QByteArray miniContainer(const QByteArray &data, const QString &name = QStringLiteral("Small"))
{
    // An empty stream still gets one sector, as the chains below need a first link; 100 bytes take
    // 1 sector, 513 take 2.
    const int dataSectors = int(std::max<qsizetype>(1, (data.size() + 511) / 512));
    QByteArray f(512 * (4 + dataSectors), '\0');
    const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    memcpy(f.data(), sig, 8);
    qToLittleEndian<quint16>(0x3E, f.data() + 24);
    qToLittleEndian<quint16>(3, f.data() + 26);
    qToLittleEndian<quint16>(0xFFFE, f.data() + 28);
    // Sector sizes are stored as powers of two: 9 gives the 512-byte sectors and 6 the 64-byte
    // mini sectors used below.
    qToLittleEndian<quint16>(9, f.data() + 30);
    qToLittleEndian<quint16>(6, f.data() + 32);
    put32(f, 44, 1);
    put32(f, 48, 1);
    // Streams shorter than this cutoff are looked up in the mini FAT, which is why the data must
    // stay under 4,096 bytes.
    put32(f, 56, 4096);
    put32(f, 60, 2);
    put32(f, 64, 1);
    put32(f, 68, 0xFFFFFFFE);
    // The header's 109 slots list the FAT sectors. One FAT sector is enough here, sector 0, and
    // the other slots are marked free.
    for (int i = 0; i < 109; ++i)
        put32(f, 76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    // Sector n starts at 512 * (n + 1) because the header takes the first 512 bytes, so sector 3
    // is at 2048.
    const qsizetype fat = 512, dir = 1024, minifat = 1536, mini = 2048;
    for (int i = 0; i < 128; ++i)
        put32(f, fat + 4 * i, 0xFFFFFFFF);
    put32(f, fat + 0, 0xFFFFFFFD);
    put32(f, fat + 4, 0xFFFFFFFE);
    put32(f, fat + 8, 0xFFFFFFFE);
    // The mini stream's own chain starts at sector 3. With 600 bytes there are two data sectors:
    // entry 3 points to 4, and entry 4 ends the chain.
    for (int i = 0; i < dataSectors; ++i)
        put32(f, fat + 12 + 4 * i, i + 1 < dataSectors ? quint32(4 + i) : 0xFFFFFFFE);
    for (int i = 0; i < 128; ++i)
        put32(f, minifat + 4 * i, 0xFFFFFFFF);
    // Mini sectors are numbered from 0 within the mini stream: 100 bytes take two, so entry 0
    // points to 1 and entry 1 ends the chain.
    const int miniSectors = int(std::max<qsizetype>(1, (data.size() + 63) / 64));
    for (int i = 0; i < miniSectors; ++i)
        put32(f, minifat + 4 * i, i + 1 < miniSectors ? quint32(i + 1) : 0xFFFFFFFE);
    // Writes directory entry n, 128 bytes long. The name length counts bytes with the closing
    // zero, so "Small" is stored as (5 + 1) * 2 = 12.
    auto entry = [&](int n, const QString &name, int type, quint32 child, quint32 start, quint32 size) {
        const qsizetype e = dir + 128 * n;
        for (int i = 0; i < name.size(); ++i)
            qToLittleEndian<quint16>(name.at(i).unicode(), f.data() + e + 2 * i);
        qToLittleEndian<quint16>(quint16((name.size() + 1) * 2), f.data() + e + 64);
        f[e + 66] = char(type);
        put32(f, e + 68, 0xFFFFFFFF);
        put32(f, e + 72, 0xFFFFFFFF);
        put32(f, e + 76, child);
        put32(f, e + 116, start);
        put32(f, e + 120, size);
    };
    // The root entry's start and size describe the mini stream itself: it begins at sector 3. The
    // next entry's start, 0, counts in mini sectors instead.
    entry(0, QStringLiteral("Root Entry"), 5, 1, 3, quint32(64 * miniSectors));
    entry(1, name, 2, 0xFFFFFFFF, 0, quint32(data.size()));
    memcpy(f.data() + mini, data.constData(), size_t(data.size()));
    return f;
}

} // namespace

TEST(CompoundFile, StreamsOfEverySizeComeBack)
{
    // 8 MB needs more FAT sectors than the header lists, so DIFAT sectors.
    for (qsizetype size : {qsizetype(0), qsizetype(100), qsizetype(4096), qsizetype(5000), qsizetype(70000),
                           qsizetype(8 * 1024 * 1024)}) {
        // The second stream shows that the first one's length does not disturb its neighbour.
        const QByteArray a = pattern(size, 1), b = pattern(777, 2);
        const QByteArray file = CompoundFile::Build({{QStringLiteral("Workbook"), a}, {QStringLiteral("Other"), b}});
        EXPECT_EQ(file.size() % 512, 0);
        const CompoundFile::Reader r(file);
        QByteArray got;
        // The name is asked for in lower case although it was stored as "Workbook": the lookup
        // ignores case.
        ASSERT_TRUE(r.Stream(QStringLiteral("workbook"), &got)) << size;
        // Short streams are padded to the mini stream cutoff.
        EXPECT_EQ(got.left(size), a) << size;
        // Sizes 0 and 100 come back as 4096, while 5000 stays 5000: filling up the last sector
        // does not count as stream length.
        EXPECT_EQ(got.size(), std::max<qsizetype>(size, 4096)) << size;
        QByteArrayView view;
        ASSERT_TRUE(r.StreamView(QStringLiteral("Workbook"), &view));
        EXPECT_EQ(view, got);
        ASSERT_TRUE(r.Stream(QStringLiteral("Other"), &got));
        EXPECT_EQ(got.left(777), b);
        // An absent name is an ordinary false, not an exception.
        EXPECT_FALSE(r.Stream(QStringLiteral("Book"), &got));
        // 8 MB is 16,384 sectors, and at 128 entries per FAT sector that alone takes 128 FAT
        // sectors, more than the header's 109 slots.
        if (size == 8 * 1024 * 1024) {
            EXPECT_GT(get32(file, 44), 109u); // FAT sectors
            EXPECT_GE(get32(file, 72), 1u);   // DIFAT sectors
        }
        // One stream wrapped in place.
        const QByteArray wrapped = CompoundFile::Wrap(QStringLiteral("Workbook"), QByteArray(512, 'h') + a);
        EXPECT_EQ(wrapped.size() % 512, 0);
        const CompoundFile::Reader w(wrapped);
        // The 512 bytes of 'h' in front are room for the header; they must not turn up in the
        // stream read back.
        ASSERT_TRUE(w.Stream(QStringLiteral("Workbook"), &got)) << size;
        EXPECT_EQ(got.left(size), a) << size;
        EXPECT_EQ(got.size(), std::max<qsizetype>(size, 4096)) << size;
        EXPECT_EQ(got.mid(size), QByteArray(got.size() - size, '\0')) << size;
        EXPECT_EQ(w.StreamNames(), QStringList{QStringLiteral("Workbook")});
    }
}

TEST(CompoundFile, ReadsStreamsInTheMiniStream)
{
    // 100 bytes span two mini sectors, 64 and 36 bytes, so the reader has to follow the mini FAT.
    // Unlike a built file, the exact length comes back.
    const QByteArray data = pattern(100, 3);
    const CompoundFile::Reader r(miniContainer(data));
    QByteArray got;
    ASSERT_TRUE(r.Stream(QStringLiteral("Small"), &got));
    EXPECT_EQ(got, data);
    QByteArrayView view;
    ASSERT_TRUE(r.StreamView(QStringLiteral("Small"), &view));
    EXPECT_EQ(view, data);
}

TEST(CompoundFile, ASmallWorkbookInTheMiniStreamReads)
{
    TF1BookNew b;
    b.SetEntry(1, 1, QStringLiteral("small"));
    b.SetNumber(2, 2, 2.5);
    // The stream as another program writes it: not padded to 4,096 bytes.
    const QByteArray stream = XlsFile::WorkbookStream(b);
    // Guards the helper: miniContainer is only right for a stream below the cutoff.
    ASSERT_LT(stream.size(), 4096);
    TF1BookNew c;
    EXPECT_EQ(BookFile::Decode(miniContainer(stream, QStringLiteral("Workbook")), QStringLiteral("s.xls"), c),
              F1FileExcel5);
    EXPECT_EQ(c.Entry(1, 1), QStringLiteral("small"));
    EXPECT_EQ(c.Number(2, 2), 2.5);
    // Cut short, the stream loses its end: an error, the book kept.
    EXPECT_THROW(BookFile::Decode(miniContainer(stream.left(stream.size() - 30), QStringLiteral("Workbook")),
                                  QStringLiteral("s.xls"), c),
                 EF1Book);
    // A failed Decode must leave the book as the successful one before it filled it.
    EXPECT_EQ(c.Entry(1, 1), QStringLiteral("small"));
}

TEST(CompoundFile, DamageIsAnError)
{
    const QByteArray good = CompoundFile::Build({{QStringLiteral("Workbook"), pattern(20000, 4)}});
    // The places to damage are read from the good file itself, so the test does not depend on
    // where Build puts its sectors.
    const quint32 dirSector = get32(good, 48);
    const qsizetype fat = 512 * (get32(good, 76) + 1);
    // The stream is the second directory entry, 128 bytes in, after the root; its start sector is
    // at offset 116 of the entry.
    const quint32 start = get32(good, 512 * (dirSector + 1) + 128 + 116);
    struct Case {
        const char *name;
        // Spoils one place. For the cycle, the fourth sector of the stream links back to its
        // second; for the short chain, the fourth ends it, giving 2,048 bytes where 20,000 are
        // needed.
        std::function<void(QByteArray &)> damage;
        const char *message;
    } cases[] = {
        {"not a compound file", [](QByteArray &f) { f[0] = 'X'; }, "not a compound file"},
        {"header cut", [](QByteArray &f) { f.truncate(300); }, "truncated"},
        {"stream cut", [](QByteArray &f) { f.truncate(f.size() - 2048); }, "truncated"},
        {"unknown sector size", [](QByteArray &f) { f[30] = 5; }, "unknown header"},
        {"FAT past the end", [](QByteArray &f) { put32(f, 76, 100000); }, "FAT sector"},
        {"too many FAT sectors", [](QByteArray &f) { put32(f, 44, 1000000); }, "more FAT sectors"},
        {"directory past the end", [](QByteArray &f) { put32(f, 48, 99999); }, "leaves the file"},
        {"cycle in the stream", [&](QByteArray &f) { put32(f, fat + 4 * (start + 3), start + 1); }, "cycle"},
        {"chain shorter than the stream", [&](QByteArray &f) { put32(f, fat + 4 * (start + 3), 0xFFFFFFFE); },
         "overruns its sector chain"},
        {"stream longer than the file",
         [&](QByteArray &f) { put32(f, 512 * (dirSector + 1) + 128 + 120, 0x7FFFFFF0); }, "longer than the file"},
        {"no root", [&](QByteArray &f) { f[512 * (dirSector + 1) + 66] = 2; }, "no root"},
    };
    for (const Case &c : cases) {
        QByteArray f = good;
        c.damage(f);
        // Both ways of reading must report the damage, the copying one and the one that returns a
        // view.
        for (bool asView : {false, true}) {
            try {
                // The reader is made inside the try because damage may show on opening as well as
                // on reading.
                const CompoundFile::Reader r(f);
                QByteArray s;
                QByteArrayView v;
                if (asView)
                    r.StreamView(QStringLiteral("Workbook"), &v);
                else
                    r.Stream(QStringLiteral("Workbook"), &s);
                ADD_FAILURE() << c.name << ": no error";
            } catch (const ECompoundFile &e) {
                EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << c.name << ": " << e.Message().toStdString();
            }
        }
    }
    // A cycle in the mini FAT.
    QByteArray mini = miniContainer(pattern(100, 5));
    // Mini sector 0 now links to itself, while the 100 bytes need a second one. Opening must still
    // succeed; the error comes from reading the stream.
    put32(mini, 1536, 0);
    const CompoundFile::Reader r(mini);
    QByteArray s;
    EXPECT_THROW(r.Stream(QStringLiteral("Small"), &s), ECompoundFile);
}
