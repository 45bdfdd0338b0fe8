/*
 * Builds and reads compound files, the sector-based containers that hold named streams. Build lays
 * out a new file from up to three streams, while Wrap adds the container structures around one
 * stream that already sits in its buffer. The Reader constructor checks the header and then loads
 * the FAT, the directory, the mini FAT and the mini stream in that order, because each step
 * follows chains through what was loaded before. Stream and StreamView then find an entry by name
 * and gather its sectors. Sector n starts at (n + 1) times the sector size, since the header takes
 * the first place, and damage is raised as ECompoundFile.
 */
#include "orv_lib/platform/sheet/compoundfile.h"

#include <QtCore/QStringList>
#include <QtCore/QtEndian>

#include <cstring>

namespace compoundfile_detail {

// These marks lie above every regular sector id. The Reader caps its sector count at kMaxRegular,
// so an id that passes a bounds check cannot be one of them.
constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
constexpr quint32 kMaxRegular = 0xFFFFFFFA;
constexpr quint32 kNoStream = 0xFFFFFFFF;
// As many FAT sector ids as fit in the header: 76 + 4 * 109 = 512.
constexpr int kHeaderDifat = 109;
const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

[[noreturn]] void fail(const QString &message)
{
    throw ECompoundFile(message);
}

quint16 u16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 u32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

void put16(char *p, quint16 v)
{
    qToLittleEndian<quint16>(v, p);
}

void put32(char *p, quint32 v)
{
    qToLittleEndian<quint32>(v, p);
}

// Fills one 128-byte directory entry. The left link is fixed at kNoStream, so siblings can be
// chained through right alone. child and right are indexes of directory entries, while start is a
// sector id.
void writeEntry(char *p, const QString &name, int type, quint32 child, quint32 right, quint32 start, quint32 size)
{
    std::memset(p, 0, 128);
    // The name field has room for 32 UTF-16 units, the last kept for the terminating zero that the
    // memset supplies.
    const int n = int(std::min<qsizetype>(name.size(), 31));
    for (int i = 0; i < n; ++i)
        put16(p + 2 * i, name.at(i).unicode());
    // The length is in bytes and counts the terminator: "Workbook" gives (8 + 1) * 2 = 18.
    put16(p + 64, quint16(name.isEmpty() ? 0 : (n + 1) * 2));
    p[66] = char(type);
    p[67] = 1; // black
    put32(p + 68, kNoStream);
    put32(p + 72, right);
    put32(p + 76, child);
    put32(p + 116, start);
    put32(p + 120, size);
}

} // namespace compoundfile_detail

namespace CompoundFile {

bool HasSignature(const QByteArray &data)
{
    return data.size() >= 8 && std::memcmp(data.constData(), compoundfile_detail::kSignature, 8) == 0;
}

QByteArray Build(const std::vector<std::pair<QString, QByteArray>> &streams)
{
    using namespace compoundfile_detail;
    constexpr quint32 S = 512;
    constexpr quint32 perFat = S / 4;
    // One 512-byte directory sector holds four 128-byte entries: the root and three streams.
    if (streams.size() > 3)
        fail(QStringLiteral("Too many streams for one compound file."));
    // Sectors of the streams, each at least the mini stream cutoff long.
    std::vector<quint32> streamSectors;
    std::vector<quint32> sizes;
    quint64 dataSectors = 0;
    for (const auto &s : streams) {
        // Padding to the cutoff keeps every stream in ordinary sectors, so no mini FAT is needed.
        // The padded length is also the one recorded: a stream of 100 bytes is listed as 4096 and
        // reads back with zeros at its end.
        const quint64 size = std::max<quint64>(quint64(s.second.size()), 4096);
        if (size > 0x7FFFFFFF)
            fail(QStringLiteral("A stream is too long for a compound file."));
        sizes.push_back(quint32(size));
        streamSectors.push_back(quint32((size + S - 1) / S));
        dataSectors += streamSectors.back();
    }
    const quint32 dirSectors = 1; // the root and up to three streams
    // FAT and DIFAT sectors cover themselves too.
    quint32 fatSectors = 1, difatSectors = 0;
    // Adding FAT sectors enlarges the file they must cover, so the counts are raised until they
    // agree. With 126 data sectors the total is 126 + 1 + 1 = 128 and one FAT sector is enough;
    // with 127 it is 129, which needs a second, and the new total of 130 still fits in two.
    for (;;) {
        const quint64 total = dataSectors + dirSectors + fatSectors + difatSectors;
        const quint32 needFat = quint32((total + perFat - 1) / perFat);
        // The header lists 109 FAT sectors and each DIFAT sector 127 more: 236 need one DIFAT
        // sector, 237 need two.
        const quint32 needDifat = needFat > kHeaderDifat ? (needFat - kHeaderDifat + 126) / 127 : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = std::max(fatSectors, needFat);
        difatSectors = std::max(difatSectors, needDifat);
    }
    const quint32 total = quint32(dataSectors) + dirSectors + fatSectors + difatSectors;
    // Layout: DIFAT sectors, FAT sectors, the directory, the streams.
    const quint32 firstFat = difatSectors, dirSector = difatSectors + fatSectors;
    // One sector more than total, for the header. The zero fill also provides the padding behind
    // short streams.
    QByteArray out(qsizetype(S) * (total + 1), '\0');
    char *base = out.data();
    auto sec = [&](quint32 id) { return base + S * (quint64(id) + 1); };

    // Header.
    std::memcpy(base, kSignature, 8);
    // Offsets 28, 30 and 32 hold what the Reader constructor insists on: 0xFFFE, a sector shift of
    // 9 (1 << 9 = 512) and 6.
    put16(base + 24, 0x003E);
    put16(base + 26, 0x0003);
    put16(base + 28, 0xFFFE);
    put16(base + 30, 9);
    put16(base + 32, 6);
    put32(base + 44, fatSectors);
    put32(base + 48, dirSector);
    // Has to equal the padding length used above; a higher cutoff would send readers to a mini
    // stream that does not exist.
    put32(base + 56, 4096);
    put32(base + 60, kEnd);
    put32(base + 64, 0);
    // The DIFAT sectors come first in this layout, so their chain starts at sector 0.
    put32(base + 68, difatSectors ? 0 : kEnd);
    put32(base + 72, difatSectors);
    for (int i = 0; i < kHeaderDifat; ++i)
        put32(base + 76 + 4 * i, quint32(i) < fatSectors ? firstFat + quint32(i) : kFree);
    // DIFAT sectors: 127 FAT sector ids and the next DIFAT sector.
    for (quint32 d = 0; d < difatSectors; ++d) {
        char *p = sec(d);
        for (quint32 i = 0; i < 127; ++i) {
            // Continues where the header's list stops: the first slot of the first DIFAT sector is
            // number 109.
            const quint32 n = kHeaderDifat + d * 127 + i;
            put32(p + 4 * i, n < fatSectors ? firstFat + n : kFree);
        }
        put32(p + 508, d + 1 < difatSectors ? d + 1 : kEnd);
    }
    // FAT.
    std::vector<quint32> fat(size_t(fatSectors) * perFat, kFree);
    for (quint32 d = 0; d < difatSectors; ++d)
        fat[d] = kDifSect;
    for (quint32 f = 0; f < fatSectors; ++f)
        fat[firstFat + f] = kFatSect;
    fat[dirSector] = kEnd;
    // Streams lie in consecutive sectors. With one FAT sector and no DIFAT the directory is sector
    // 1, so a 4096-byte stream takes sectors 2 to 9: slot 2 holds 3, and so on, and slot 9 holds
    // kEnd.
    quint32 next = dirSector + 1;
    std::vector<quint32> starts;
    for (size_t s = 0; s < streams.size(); ++s) {
        starts.push_back(next);
        for (quint32 i = 0; i < streamSectors[s]; ++i, ++next)
            fat[next] = i + 1 < streamSectors[s] ? next + 1 : kEnd;
        // Copied in one piece because the sectors are consecutive. The real length is used here,
        // not the padded one, so the source is not read past its end.
        std::memcpy(sec(starts.back()), streams[s].second.constData(), size_t(streams[s].second.size()));
    }
    for (quint32 f = 0; f < fatSectors; ++f)
        for (quint32 i = 0; i < perFat; ++i)
            put32(sec(firstFat + f) + 4 * i, fat[f * perFat + i]);
    // Directory: the root's child is the first stream, the others hang to
    // the right of it (names in a tree are ordered by length, then by
    // upper-case text; callers give them in that order).
    char *dir = sec(dirSector);
    // The root has no data of its own here, as its data would be the mini stream; hence kEnd and
    // size 0.
    writeEntry(dir, QStringLiteral("Root Entry"), 5, streams.empty() ? kNoStream : 1, kNoStream, kEnd, 0);
    for (size_t s = 0; s < streams.size(); ++s)
        writeEntry(dir + 128 * (s + 1), streams[s].first, 2, kNoStream,
                   s + 1 < streams.size() ? quint32(s + 2) : kNoStream, starts[s], sizes[s]);
    // Unused entries need kNoStream links, because a link of 0 would point at the root entry.
    for (size_t e = streams.size() + 1; e < 4; ++e) {
        char *p = dir + 128 * e;
        put32(p + 68, kNoStream);
        put32(p + 72, kNoStream);
        put32(p + 76, kNoStream);
    }
    return out;
}

// The image has to come with kHeaderSize bytes reserved in front of the stream's data. The stream
// then already stands where sector 0 begins, and everything else is written around it.
QByteArray Wrap(const QString &name, QByteArray image)
{
    using namespace compoundfile_detail;
    constexpr quint32 S = 512;
    constexpr quint32 perFat = S / 4;
    // For an image shorter than the header this wraps to a huge number; the next test rejects that
    // case before size is used.
    const quint64 size = quint64(image.size() - kHeaderSize);
    if (image.size() < kHeaderSize || size > 0x7FFFFFFF)
        fail(QStringLiteral("A stream is too long for a compound file."));
    const quint64 padded = std::max<quint64>(size, 4096);
    const quint32 streamSectors = quint32((padded + S - 1) / S);
    quint32 fatSectors = 1, difatSectors = 0;
    // The same search for stable counts as in Build, with a single stream as the data.
    for (;;) {
        const quint64 total = quint64(streamSectors) + 1 + fatSectors + difatSectors;
        const quint32 needFat = quint32((total + perFat - 1) / perFat);
        const quint32 needDifat = needFat > kHeaderDifat ? (needFat - kHeaderDifat + 126) / 127 : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = std::max(fatSectors, needFat);
        difatSectors = std::max(difatSectors, needDifat);
    }
    // Layout: the stream, FAT sectors, DIFAT sectors, the directory.
    const quint32 firstFat = streamSectors, firstDifat = firstFat + fatSectors,
                  dirSector = firstDifat + difatSectors;
    const quint32 total = dirSector + 1;
    image.resize(qsizetype(S) * (quint64(total) + 1));
    // Taken after resize, which may move the buffer.
    char *base = image.data();
    // resize leaves new bytes undefined, so the stream's padding and all the added sectors are
    // cleared here.
    std::memset(base + kHeaderSize + size, 0, size_t(quint64(S) * (quint64(total) + 1) - kHeaderSize - size));
    auto sec = [&](quint32 id) { return base + S * (quint64(id) + 1); };
    // Drops whatever was in the reserved space. Fields not set below, such as the mini FAT count
    // at offset 64, rely on these zeros.
    std::memset(base, 0, kHeaderSize);
    std::memcpy(base, kSignature, 8);
    put16(base + 24, 0x003E);
    put16(base + 26, 0x0003);
    put16(base + 28, 0xFFFE);
    put16(base + 30, 9);
    put16(base + 32, 6);
    put32(base + 44, fatSectors);
    put32(base + 48, dirSector);
    put32(base + 56, 4096);
    put32(base + 60, kEnd);
    put32(base + 68, difatSectors ? firstDifat : kEnd);
    put32(base + 72, difatSectors);
    for (int i = 0; i < kHeaderDifat; ++i)
        put32(base + 76 + 4 * i, quint32(i) < fatSectors ? firstFat + quint32(i) : kFree);
    for (quint32 d = 0; d < difatSectors; ++d) {
        char *p = sec(firstDifat + d);
        for (quint32 i = 0; i < 127; ++i) {
            const quint32 n = kHeaderDifat + d * 127 + i;
            put32(p + 4 * i, n < fatSectors ? firstFat + n : kFree);
        }
        put32(p + 508, d + 1 < difatSectors ? firstDifat + d + 1 : kEnd);
    }
    // The value of each slot follows from the region its id falls in, so the tests have to run in
    // layout order. Slot 130 lands in the second FAT sector at position 2; slots past the
    // directory stay free.
    for (quint32 id = 0; id < fatSectors * perFat; ++id) {
        quint32 v = kFree;
        if (id < streamSectors)
            v = id + 1 < streamSectors ? id + 1 : kEnd;
        else if (id < firstDifat)
            v = kFatSect;
        else if (id < dirSector)
            v = kDifSect;
        else if (id == dirSector)
            v = kEnd;
        put32(sec(firstFat + id / perFat) + 4 * (id % perFat), v);
    }
    char *dir = sec(dirSector);
    writeEntry(dir, QStringLiteral("Root Entry"), 5, 1, kNoStream, kEnd, 0);
    writeEntry(dir + 128, name, 2, kNoStream, kNoStream, 0, quint32(padded));
    for (int e = 2; e < 4; ++e) {
        put32(dir + 128 * e + 68, kNoStream);
        put32(dir + 128 * e + 72, kNoStream);
        put32(dir + 128 * e + 76, kNoStream);
    }
    return image;
}

Reader::Reader(const QByteArray &data) : data_(data)
{
    using namespace compoundfile_detail;
    if (!HasSignature(data_))
        fail(QStringLiteral("The file is not a compound file."));
    if (data_.size() < 512)
        fail(QStringLiteral("The compound file is truncated: its header is incomplete."));
    const char *h = data_.constData();
    const quint16 shift = u16(h + 30);
    // Sectors of 512 or 4096 bytes are accepted, from a shift of 9 or 12.
    if (u16(h + 28) != 0xFFFE || (shift != 9 && shift != 12) || u16(h + 32) != 6)
        fail(QStringLiteral("The compound file has an unknown header."));
    sectorSize_ = 1u << shift;
    if (quint64(data_.size()) < sectorSize_)
        fail(QStringLiteral("The compound file is truncated: its header is incomplete."));
    // Counts whole sectors after the header, so an incomplete one at the end is out of reach: 2000
    // bytes with 512-byte sectors give 2.
    sectorCount_ = quint32(std::min<quint64>((quint64(data_.size()) - sectorSize_) / sectorSize_, kMaxRegular));
    const quint32 perSector = sectorSize_ / 4;
    miniCutoff_ = u32(h + 56);

    // FAT sectors from the header's DIFAT and the DIFAT chain.
    const quint32 fatCount = u32(h + 44);
    // Checked before the count is used to reserve memory, so a damaged header cannot ask for more
    // than the file could hold.
    if (fatCount > sectorCount_)
        fail(QStringLiteral("The compound file is damaged: it declares more FAT sectors than it has."));
    std::vector<quint32> fatSectors;
    for (int i = 0; i < kHeaderDifat && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(u32(h + 76 + 4 * i));
    quint32 difat = u32(h + 68);
    quint32 difatSeen = 0;
    while (fatSectors.size() < fatCount) {
        // An end mark met too early also fails here, because the marks are larger than any sector
        // count.
        if (difat >= sectorCount_ || ++difatSeen > sectorCount_)
            fail(QStringLiteral("The compound file is damaged: its DIFAT chain is broken."));
        const char *p = sector(difat);
        for (quint32 i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(u32(p + 4 * i));
        // The last slot of a DIFAT sector is the link to the next one, which is why the loop above
        // stops one slot short.
        difat = u32(p + sectorSize_ - 4);
    }
    fat_.reserve(size_t(fatCount) * perSector);
    // The list order has to be kept: fat_ is one flat table indexed by sector id, and each FAT
    // sector describes the next perSector ids.
    for (quint32 id : fatSectors) {
        if (id >= sectorCount_)
            fail(QStringLiteral("The compound file is truncated: a FAT sector lies past its end."));
        const char *p = sector(id);
        for (quint32 i = 0; i < perSector; ++i)
            fat_.push_back(u32(p + 4 * i));
    }

    // Directory.
    const std::vector<quint32> dirChain = sectorsOf(u32(h + 48), fat_, sectorCount_, sectorCount_, "directory");
    for (quint32 id : dirChain) {
        const char *p = sector(id);
        // Unused entries are stored too, so positions in entries_ match the directory and the root
        // stays at index 0.
        for (quint32 off = 0; off + 128 <= sectorSize_; off += 128) {
            const char *e = p + off;
            Entry entry;
            entry.Type = uchar(e[66]);
            // The length is in bytes and includes the terminator, so "Workbook" with 18 gives 9
            // units, and the loop stops at the ninth, a zero. The cap of 32 keeps a wrong length
            // inside the name field.
            const int len = std::min<int>(u16(e + 64) / 2, 32);
            for (int i = 0; i < len; ++i) {
                const quint16 ch = u16(e + 2 * i);
                if (ch == 0)
                    break;
                entry.Name.append(QChar(ch));
            }
            entry.Start = u32(e + 116);
            // With 512-byte sectors just the low half of the size is used and the upper four bytes
            // are ignored.
            entry.Size = sectorSize_ == 512 ? u32(e + 120) : qFromLittleEndian<quint64>(e + 120);
            entries_.push_back(entry);
        }
    }
    if (entries_.empty() || entries_[0].Type != 5)
        fail(QStringLiteral("The compound file is damaged: it has no root entry."));

    // Mini FAT and the mini stream (the root entry's data).
    const quint32 miniFatCount = u32(h + 64);
    if (miniFatCount > 0) {
        if (miniFatCount > sectorCount_)
            fail(QStringLiteral("The compound file is damaged: it declares more mini FAT sectors than it has."));
        for (quint32 id : sectorsOf(u32(h + 60), fat_, sectorCount_, miniFatCount, "mini FAT")) {
            const char *p = sector(id);
            for (quint32 i = 0; i < perSector; ++i)
                miniFat_.push_back(u32(p + 4 * i));
        }
        // The mini stream itself lies in ordinary sectors, hence false. It has to be in place
        // before chain can be called with mini set.
        miniStream_ = chain(entries_[0].Start, entries_[0].Size, false);
    }
}

// Does no check itself; callers make sure that id is below sectorCount_.
const char *Reader::sector(quint32 id) const
{
    return data_.constData() + quint64(sectorSize_) * (quint64(id) + 1);
}

// The sectors of a chain; a chain that leaves the file, visits a sector
// twice or is longer than limit sectors is damage.
std::vector<quint32> Reader::sectorsOf(quint32 start, const std::vector<quint32> &fat, quint32 bound,
                                       quint32 limit, const char *what) const
{
    using namespace compoundfile_detail;
    std::vector<quint32> out;
    std::vector<bool> seen;
    quint32 id = start;
    // Keeps ids inside the table as well as the file, so that fat[id] below cannot run past its
    // end.
    bound = quint32(std::min<size_t>(bound, fat.size()));
    // Reaching limit ends the walk without an error, and a chain may also end sooner. chain
    // therefore compares the number of ids with what it needs.
    while (id != kEnd && out.size() < limit) {
        if (id >= bound)
            fail(QStringLiteral("The compound file is damaged: the %1 chain leaves the file.")
                     .arg(QLatin1String(what)));
        if (seen.empty())
            seen.resize(fat.size());
        if (seen[id])
            fail(QStringLiteral("The compound file is damaged: the %1 chain runs in a cycle.")
                     .arg(QLatin1String(what)));
        seen[id] = true;
        out.push_back(id);
        id = fat[id];
    }
    return out;
}

QByteArray Reader::chain(quint32 start, quint64 size, bool mini) const
{
    using compoundfile_detail::fail;
    const quint32 unit = mini ? 64 : sectorSize_;
    const std::vector<quint32> &fat = mini ? miniFat_ : fat_;
    const quint64 available = mini ? quint64(miniStream_.size()) / unit : quint64(sectorCount_);
    // Rounds up to whole units: 100 bytes of a mini stream take two units of 64. Testing this
    // against what is available comes before the output buffer is allocated.
    const quint64 needed = (size + unit - 1) / unit;
    if (needed > available)
        fail(QStringLiteral("The compound file is truncated: a stream is longer than the file."));
    // The start of an empty stream is not looked at, so any value there is accepted.
    const std::vector<quint32> ids = sectorsOf(size == 0 ? compoundfile_detail::kEnd : start, fat, quint32(available),
                                               quint32(needed), mini ? "mini stream" : "stream");
    if (ids.size() < needed)
        fail(QStringLiteral("The compound file is damaged: a stream overruns its sector chain."));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    quint64 pos = 0;
    for (quint32 id : ids) {
        if (mini ? quint64(id + 1) * unit > quint64(miniStream_.size()) : id >= sectorCount_)
            fail(QStringLiteral("The compound file is truncated: a stream's sector lies past its end."));
        const char *p = mini ? miniStream_.constData() + quint64(id) * unit : sector(id);
        // The last unit may be used in part: for 100 bytes the copies are 64 and then 36.
        const quint64 n = std::min<quint64>(unit, size - pos);
        std::memcpy(out.data() + pos, p, size_t(n));
        pos += n;
    }
    return out;
}

// Searches the flat entry list instead of walking the name tree, so the order of names does not
// matter and the first match wins. Index 0 is the root and is skipped; type 2 marks a stream.
const Reader::Entry *Reader::find(const QString &name) const
{
    for (size_t i = 1; i < entries_.size(); ++i)
        if (entries_[i].Type == 2 && entries_[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return &entries_[i];
    return nullptr;
}

// A missing stream answers false and leaves out untouched, while a damaged one raises an error.
// The recorded size decides between mini and ordinary sectors.
bool Reader::Stream(const QString &name, QByteArray *out) const
{
    const Entry *e = find(name);
    if (!e)
        return false;
    *out = chain(e->Start, e->Size, e->Size < miniCutoff_);
    return true;
}

// Avoids a copy where the stream lies in one piece. In either case the view is good just as long
// as the Reader lives, since it points into data_ or copies_.
bool Reader::StreamView(const QString &name, QByteArrayView *out) const
{
    const Entry *e = find(name);
    if (!e)
        return false;
    if (e->Size >= miniCutoff_ && e->Size > 0) {
        // Consecutive sectors, all within the file: the stream is a view of it.
        const quint64 needed = (e->Size + sectorSize_ - 1) / sectorSize_;
        quint32 id = e->Start;
        quint64 n = 0;
        // Goes on while each sector directly follows the one before. A 1500-byte stream starting
        // at sector 5 needs three: the chain 5, 6, 7 becomes a view, while 5, 6, 9 stops with n at
        // 2 and is copied below. The link of the last sector is not read.
        while (n < needed && id < fat_.size() && id < sectorCount_ && id == e->Start + n) {
            ++n;
            id = n < needed ? fat_[id] : id;
        }
        if (n == needed) {
            *out = QByteArrayView(sector(e->Start), qsizetype(e->Size));
            return true;
        }
    }
    // Covers mini streams, empty streams and scattered sectors, and raises the error if the chain
    // is damaged. The copy is kept in the Reader so that the view outlasts this call.
    copies_.push_back(chain(e->Start, e->Size, e->Size < miniCutoff_));
    *out = QByteArrayView(copies_.back());
    return true;
}

// Names come in directory order, which need not be the order of the data in the file.
QStringList Reader::StreamNames() const
{
    QStringList names;
    for (size_t i = 1; i < entries_.size(); ++i)
        if (entries_[i].Type == 2)
            names << entries_[i].Name;
    return names;
}

} // namespace CompoundFile
