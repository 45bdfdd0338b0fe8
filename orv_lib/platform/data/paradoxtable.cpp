/*
 * Reads Paradox tables from their bytes and writes them back to that form. Parsing checks the
 * header, the field descriptors and the chain of blocks once, then keeps only the offset of each
 * record; cells are decoded from the bytes when asked for. Cell values are stored so that
 * comparing their bytes orders them by value, and both the sorting by an index field and the
 * binary search rest on this. An index field has to be set before a key can be searched. The
 * writer builds the whole image in memory with the same codecs and header offsets as the reader.
 */
#include "orv_lib/platform/data/paradoxtable.h"

#include <QtCore/QDate>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QStringDecoder>
#include <QtCore/QStringEncoder>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace paradoxtable_cpp {

// Header offsets.
constexpr int RecordSizeAt = 0x00;
constexpr int HeaderSizeAt = 0x02;
constexpr int FileTypeAt = 0x04;
constexpr int BlockKbAt = 0x05;
constexpr int RecordCountAt = 0x06;
constexpr int BlocksInUseAt = 0x0A;
constexpr int FileBlocksAt = 0x0C;
constexpr int FirstBlockAt = 0x0E;
constexpr int LastBlockAt = 0x10;
constexpr int FieldCountAt = 0x21;
constexpr int KeyFieldsAt = 0x23;
constexpr int SortOrderAt = 0x29;
constexpr int FileVersionAt = 0x39;
constexpr int MaxBlocksAt = 0x3A;
constexpr int AutoIncAt = 0x49;
// The part every version has; from version 4 on an extension follows.
constexpr int BaseHeader = 0x58;
constexpr int ExtendedHeader = 0x78;
constexpr int CodePageAt = 0x6A;
// Three 16-bit words: the next block, the previous block and the signed offset of the last record.
constexpr int BlockHeader = 6;
// File versions: 3 (3.0) to 12 (7.x); the extension comes with 5.
constexpr int FirstExtendedVersion = 5;
// Also the highest version accepted. With it the table name takes 261 bytes instead of 79.
constexpr int LongTableNameVersion = 12;

// Header and block words are stored low byte first, cells high byte first. The casts to quint8
// keep bytes from 0x80 up from being sign-extended where char is signed.
quint16 u16(const char *p)
{
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}
qint16 s16(const char *p) { return qint16(u16(p)); }
quint32 u32(const char *p)
{
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8) | (quint32(quint8(p[2])) << 16) |
           (quint32(quint8(p[3])) << 24);
}
void put16(QByteArray &b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void put32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The fixed size of a type, 0 for alpha, -1 for a type not read here.
int fixedSize(int type)
{
    switch (TPdxFieldType(type)) {
    case TPdxFieldType::Alpha:
        return 0;
    case TPdxFieldType::Short:
        return 2;
    case TPdxFieldType::Date:
    case TPdxFieldType::Long:
    case TPdxFieldType::AutoInc:
        return 4;
    case TPdxFieldType::Number:
    case TPdxFieldType::Currency:
        return 8;
    case TPdxFieldType::Logical:
        return 1;
    }
    return -1;
}

// All zero bytes mark a blank cell of every type but alpha. A stored 0 is not blank, since its
// sign bit is flipped: in two bytes it reads 80 00.
bool allZero(const char *p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

// Pads to three digits: 1251 gives windows-1251, 437 gives IBM437 and 37 gives IBM037.
QString codecName(int cp)
{
    if (cp >= 1250 && cp <= 1258)
        return QStringLiteral("windows-%1").arg(cp);
    return QStringLiteral("IBM%1").arg(cp, 3, 10, QLatin1Char('0'));
}

// Code page tables are made once per process.
QMutex TablesLock;
QHash<int, std::array<char16_t, 256>> Tables;

} // namespace paradoxtable_cpp

// ------------------------------------------------------------------ codecs

qint64 pdx::DecodeInt(const char *p, int size)
{
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | quint8(p[i]);
    // The top bit is stored flipped so that negative values sort first. With size 2, 80 05 becomes
    // 0x0005 and thus 5; 7F FF becomes 0xFFFF, whose set sign bit fills the upper bytes and gives
    // -1.
    const quint64 sign = quint64(1) << (size * 8 - 1);
    v ^= sign;
    // Sign-extend from size bytes.
    if (v & sign)
        v |= ~((sign << 1) - 1);
    return qint64(v);
}

// The inverse of DecodeInt: -1 in two bytes becomes 7F FF. Only the low size bytes are kept, so v
// has to fit; the lowest value, such as -32768, turns into all zeros and would read as a blank.
void pdx::EncodeInt(char *p, int size, qint64 v)
{
    quint64 u = quint64(v) ^ (quint64(1) << (size * 8 - 1));
    for (int i = size - 1; i >= 0; --i) {
        p[i] = char(u & 0xFF);
        u >>= 8;
    }
}

double pdx::DecodeDouble(const char *p)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | quint8(p[i]);
    // A set top bit means a positive number, which only needs it cleared; without it the number is
    // negative and all its bits were inverted.
    if (v & (quint64(1) << 63))
        v &= ~(quint64(1) << 63);
    else
        v = ~v;
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

void pdx::EncodeDouble(char *p, double v)
{
    quint64 u;
    std::memcpy(&u, &v, sizeof u);
    // Makes the bytes sort by value: 1.0 starts with BF F0, -1.0 with 40 0F and -2.0 with 3F FF.
    // Inverting negative numbers puts the larger magnitude first.
    if (u & (quint64(1) << 63))
        u = ~u;
    else
        u |= quint64(1) << 63;
    for (int i = 7; i >= 0; --i) {
        p[i] = char(u & 0xFF);
        u >>= 8;
    }
}

QDate pdx::DecodeDate(qint64 days)
{
    // Day 1 is 1 January of year 1, so the base is the day before it; EncodeDate uses the same
    // base.
    static const qint64 dayZero = QDate(1, 1, 1).toJulianDay() - 1;
    return QDate::fromJulianDay(dayZero + days);
}

qint64 pdx::EncodeDate(const QDate &d)
{
    static const qint64 dayZero = QDate(1, 1, 1).toJulianDay() - 1;
    return d.toJulianDay() - dayZero;
}

bool pdx::CodePageTable(int CodePage, std::array<char16_t, 256> &Table)
{
    using namespace paradoxtable_cpp;
    QMutexLocker lock(&TablesLock);
    auto it = Tables.constFind(CodePage);
    if (it != Tables.cend()) {
        Table = *it;
        return true;
    }
    const QByteArray name = codecName(CodePage).toLatin1();
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        // A fresh decoder for each byte, so that nothing is carried over from the byte before. An
        // unknown code page leaves on the first pass, before Table or the cache is touched.
        QStringDecoder decoder(name.constData());
        if (!decoder.isValid())
            return false;
        const char c = char(b);
        const QString s = decoder.decode(QByteArrayView(&c, 1));
        // A byte the code page leaves undefined reads as the replacement
        // character.
        t[size_t(b)] = s.size() == 1 ? s.at(0).unicode() : char16_t(0xFFFD);
    }
    Tables.insert(CodePage, t);
    Table = t;
    return true;
}

// ------------------------------------------------------------------ reader

void TParadoxTable::fail(const QString &What) const
{
    throw EParadoxTable(QStringLiteral("Paradox table %1: %2").arg(fileName_, What));
}

TParadoxTable TParadoxTable::Open(const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EParadoxTable(QStringLiteral("Paradox table %1: cannot be read (%2)").arg(FileName, f.errorString()));
    return FromBytes(f.readAll(), FileName);
}

TParadoxTable TParadoxTable::FromBytes(const QByteArray &Bytes, const QString &FileName)
{
    TParadoxTable t;
    t.fileName_ = FileName;
    t.bytes_ = Bytes;
    t.parse();
    return t;
}

// Checks run in the order in which later steps depend on them: sizes before the reads and
// divisions that use them, descriptors before cells, blocks before records. Cell access afterwards
// relies on these checks and does not repeat them.
void TParadoxTable::parse()
{
    using namespace paradoxtable_cpp;
    const qsizetype fileSize = bytes_.size();
    const char *b = bytes_.constData();
    if (fileSize < BaseHeader)
        fail(QStringLiteral("the file (%1 bytes) is shorter than a table header").arg(fileSize));
    recordSize_ = u16(b + RecordSizeAt);
    headerSize_ = u16(b + HeaderSizeAt);
    fileType_ = quint8(b[FileTypeAt]);
    const int blockKb = quint8(b[BlockKbAt]);
    const quint32 recordCount = u32(b + RecordCountAt);
    const int fileBlocks = u16(b + FileBlocksAt);
    const int firstBlock = u16(b + FirstBlockAt);
    const int fieldCount = u16(b + FieldCountAt);
    keyFields_ = u16(b + KeyFieldsAt);
    fileVersion_ = quint8(b[FileVersionAt]);

    // Data files only: 0 keyed, 2 not keyed.
    if (fileType_ != 0 && fileType_ != 2)
        fail(QStringLiteral("file type %1 is no data table").arg(fileType_));
    if (fileVersion_ < 3 || fileVersion_ > LongTableNameVersion)
        fail(QStringLiteral("unknown file version %1").arg(fileVersion_));
    if (blockKb != 1 && blockKb != 2 && blockKb != 3 && blockKb != 4 && blockKb != 8 && blockKb != 16 && blockKb != 32)
        fail(QStringLiteral("unknown block size %1 KB").arg(blockKb));
    blockSize_ = blockKb * 1024;
    if (headerSize_ > fileSize)
        fail(QStringLiteral("the header (%1 bytes) is longer than the file (%2 bytes)").arg(QString::number(headerSize_), QString::number(fileSize)));
    if (fieldCount < 1)
        fail(QStringLiteral("the table has no fields"));
    if (keyFields_ > fieldCount)
        fail(QStringLiteral("%1 key fields of %2 fields").arg(QString::number(keyFields_), QString::number(fieldCount)));
    // The lower bound keeps the divisions by the record size further down from dividing by zero;
    // the upper one leaves room for at least one record, 1018 bytes at most in a 1 KB block.
    if (recordSize_ < 1 || recordSize_ > blockSize_ - BlockHeader)
        fail(QStringLiteral("record size %1 does not fit a block of %2 bytes").arg(QString::number(recordSize_), QString::number(blockSize_)));

    const bool extended = fileVersion_ >= FirstExtendedVersion;
    const int fieldsAt = extended ? ExtendedHeader : BaseHeader;
    if (extended) {
        if (headerSize_ < ExtendedHeader)
            fail(QStringLiteral("the header (%1 bytes) is shorter than its fixed part").arg(headerSize_));
        const int cp = u16(b + CodePageAt);
        codePage_ = cp == 0 ? 437 : cp;
    }
    if (!pdx::CodePageTable(codePage_, chars_))
        fail(QStringLiteral("unknown code page %1").arg(codePage_));

    // Field descriptors, the pointers the engine keeps in memory, the
    // table name and the field names, all within the header.
    const qint64 namesAt = qint64(fieldsAt) + 2 * fieldCount + 4 + 4 * qint64(fieldCount) +
                           (fileVersion_ >= LongTableNameVersion ? 261 : 79);
    // With version 12 and 4 fields the names start at 120 + 8 + 4 + 16 + 261 = 409.
    if (namesAt > headerSize_)
        fail(QStringLiteral("the header (%1 bytes) is smaller than its %2 field descriptors")
                 .arg(QString::number(headerSize_), QString::number(fieldCount)));
    int offset = 0;
    qsizetype nameAt = qsizetype(namesAt);
    for (int i = 0; i < fieldCount; ++i) {
        const int type = quint8(b[fieldsAt + 2 * i]);
        const int size = quint8(b[fieldsAt + 2 * i + 1]);
        const int fixed = fixedSize(type);
        if (fixed < 0)
            fail(QStringLiteral("field %1 has the unknown type 0x%2").arg(QString::number(i + 1), QStringLiteral("%1").arg(type, 2, 16, QLatin1Char('0'))));
        // The decoders read a fixed number of bytes, so a descriptor has to state exactly that
        // size; alpha may have any size from 1.
        if ((fixed == 0 && size < 1) || (fixed > 0 && size != fixed))
            fail(QStringLiteral("field %1 of type 0x%2 has the size %3")
                     .arg(QString::number(i + 1), QStringLiteral("%1").arg(type, 2, 16, QLatin1Char('0')), QString::number(size)));
        const char *start = b + nameAt;
        // Searches only up to the end of the header, so a name without its closing zero is
        // reported instead of read on into the blocks.
        const void *end = std::memchr(start, 0, size_t(headerSize_ - nameAt));
        if (!end)
            fail(QStringLiteral("the name of field %1 runs past the header").arg(i + 1));
        const qsizetype len = static_cast<const char *>(end) - start;
        QString name(len, Qt::Uninitialized);
        for (qsizetype k = 0; k < len; ++k)
            name[k] = QChar(chars_[quint8(start[k])]);
        nameAt += len + 1;
        fields_.append(TPdxField{name, TPdxFieldType(type), size, offset});
        offset += size;
    }
    // Fields lie end to end, so equality here means that each cell stays inside its record.
    if (offset != recordSize_)
        fail(QStringLiteral("the fields take %1 bytes of a record of %2 bytes").arg(QString::number(offset), QString::number(recordSize_)));

    // The chain of data blocks.
    const qint64 blocksInFile = (fileSize - headerSize_) / blockSize_;
    if (fileBlocks > blocksInFile)
        fail(QStringLiteral("the header counts %1 blocks, the file holds %2 (truncated?)").arg(QString::number(fileBlocks), QString::number(blocksInFile)));
    const qint64 perBlock = (blockSize_ - BlockHeader) / recordSize_;
    std::vector<bool> seen(size_t(fileBlocks) + 1, false);
    // Limited by what the blocks can hold, so a wrong record count in the header cannot ask for
    // memory on its own.
    records_.reserve(std::min<quint64>(recordCount, quint64(fileBlocks) * quint64(perBlock)));
    for (int block = firstBlock; block != 0;) {
        if (block > fileBlocks)
            fail(QStringLiteral("block %1 lies outside the file's %2 blocks").arg(QString::number(block), QString::number(fileBlocks)));
        if (seen[size_t(block)])
            fail(QStringLiteral("the block chain loops back to block %1").arg(block));
        seen[size_t(block)] = true;
        // Blocks count from 1 and start right after the header: with a header of 2048 and blocks
        // of 4096 bytes, block 3 begins at 10240.
        const qsizetype at = headerSize_ + qsizetype(block - 1) * blockSize_;
        const char *h = b + at;
        const int next = u16(h);
        const int lastOffset = s16(h + 4);
        // The offset counts from the first record. With records of 50 bytes, 100 means (100 + 50)
        // / 50 = 3 records and -50 an empty block; anything lower is refused.
        if ((lastOffset + recordSize_) % recordSize_ != 0 || lastOffset < -recordSize_)
            fail(QStringLiteral("block %1 gives its last record at %2, no multiple of the record size %3")
                     .arg(QString::number(block), QString::number(lastOffset), QString::number(recordSize_)));
        const qint64 inBlock = (lastOffset + recordSize_) / recordSize_;
        if (inBlock > perBlock)
            fail(QStringLiteral("block %1 claims %2 records, more than a block holds").arg(QString::number(block), QString::number(inBlock)));
        if (qint64(records_.size()) + inBlock > qint64(recordCount))
            fail(QStringLiteral("the blocks hold more records than the header's %1").arg(recordCount));
        for (qint64 r = 0; r < inBlock; ++r)
            records_.push_back(at + BlockHeader + r * recordSize_);
        block = next;
    }
    if (quint64(records_.size()) != recordCount)
        fail(QStringLiteral("the header counts %1 records, the blocks hold %2").arg(QString::number(recordCount), QString::number(records_.size())));
    order_.resize(records_.size());
    for (size_t i = 0; i < order_.size(); ++i)
        order_[i] = int(i);
}

int TParadoxTable::FieldIndex(const QString &Name) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].Name.compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TParadoxTable::IsNull(int Row, int Field) const
{
    // Row and Field have to be valid here, since unlike Value this makes no check. Alpha is blank
    // when its first byte is zero, whatever follows.
    const TPdxField &f = fields_[Field];
    const char *p = record(Row) + f.Offset;
    if (f.Type == TPdxFieldType::Alpha)
        return p[0] == 0;
    return paradoxtable_cpp::allZero(p, f.Size);
}

QVariant TParadoxTable::Value(int Row, int Field) const
{
    if (Row < 0 || Row >= RecordCount() || Field < 0 || Field >= fields_.size())
        fail(QStringLiteral("no cell %1 of row %2").arg(QString::number(Field), QString::number(Row)));
    const TPdxField &f = fields_[Field];
    const char *p = record(Row) + f.Offset;
    if (f.Type == TPdxFieldType::Alpha) {
        if (p[0] == 0)
            return {};
        // AsString decodes alpha itself and hands other types back to Value, so the two do not
        // call each other in a circle.
        return AsString(Row, Field);
    }
    if (paradoxtable_cpp::allZero(p, f.Size))
        return {};
    switch (f.Type) {
    case TPdxFieldType::Short:
    case TPdxFieldType::Long:
    case TPdxFieldType::AutoInc:
        return int(pdx::DecodeInt(p, f.Size));
    case TPdxFieldType::Number:
    case TPdxFieldType::Currency:
        return pdx::DecodeDouble(p);
    case TPdxFieldType::Logical:
        return quint8(p[0]) != 0x80;
    case TPdxFieldType::Date:
        return pdx::DecodeDate(pdx::DecodeInt(p, 4));
    case TPdxFieldType::Alpha:
        break;
    }
    return {};
}

int TParadoxTable::AsInteger(int Row, int Field) const
{
    const TPdxField &f = fields_[Field];
    const char *p = record(Row) + f.Offset;
    if ((f.Type != TPdxFieldType::Short && f.Type != TPdxFieldType::Long && f.Type != TPdxFieldType::AutoInc) ||
        paradoxtable_cpp::allZero(p, f.Size))
        return Value(Row, Field).toInt();
    return int(pdx::DecodeInt(p, f.Size));
}

QString TParadoxTable::AsString(int Row, int Field) const
{
    const TPdxField &f = fields_[Field];
    if (f.Type != TPdxFieldType::Alpha)
        return Value(Row, Field).toString();
    const char *p = record(Row) + f.Offset;
    int len = 0;
    // A text that fills the field has no closing zero, so the field size has to end the scan too.
    while (len < f.Size && p[len])
        ++len;
    QString s(len, Qt::Uninitialized);
    QChar *out = s.data();
    for (int k = 0; k < len; ++k)
        out[k] = QChar(chars_[quint8(p[k])]);
    return s;
}

QVariant TParadoxTable::Value(int Row, const QString &Field) const
{
    const int i = FieldIndex(Field);
    if (i < 0)
        fail(QStringLiteral("no field %1").arg(Field));
    return Value(Row, i);
}

// Cells of the index field compared as their bytes: the format's encoding
// of integers, dates, numbers and logicals sorts by value (a blank, all zero
// bytes, first; numbers in a total order that puts NaNs at either end), and
// alpha sorts by character code.
int TParadoxTable::compareKeys(int a, int b) const
{
    // a and b are record numbers as kept in order_, not row numbers, and indexField_ has to be
    // set.
    const TPdxField &f = fields_[indexField_];
    return std::memcmp(bytes_.constData() + records_[size_t(a)] + f.Offset,
                       bytes_.constData() + records_[size_t(b)] + f.Offset, size_t(f.Size));
}

void TParadoxTable::SetIndexFieldName(const QString &Name)
{
    const int i = FieldIndex(Name);
    if (i < 0)
        fail(QStringLiteral("no field %1 to order by").arg(Name));
    indexField_ = i;
    // Starts from file order again, so that with the stable sort equal keys stay in file order
    // whatever index was set before. An unknown name has thrown by now and left the old order in
    // place.
    for (size_t k = 0; k < order_.size(); ++k)
        order_[k] = int(k);
    // A keyed table keeps its rows in key order: most files need no sort.
    const auto less = [this](int a, int b) { return compareKeys(a, b) < 0; };
    if (!std::is_sorted(order_.begin(), order_.end(), less))
        std::stable_sort(order_.begin(), order_.end(), less);
}

// Gives the first matching row, or -1 when there is none or when Value cannot be converted to a
// numeric field's type.
int TParadoxTable::FindKey(const QVariant &Value) const
{
    if (indexField_ < 0)
        fail(QStringLiteral("no index field to search"));
    const TPdxField &f = fields_[indexField_];
    if (f.Type == TPdxFieldType::Alpha || f.Type == TPdxFieldType::Date || f.Type == TPdxFieldType::Logical) {
        // Compared as decoded values (an alpha blank may hold bytes after
        // its first zero).
        for (int r = 0; r < RecordCount(); ++r)
            if (this->Value(r, indexField_) == Value)
                return r;
        return -1;
    }
    // The value in the field's own bytes, then a binary search.
    QByteArray key(f.Size, '\0');
    // For a null Value the key stays all zero, which is the form of a blank cell, so the first
    // blank row is found.
    if (!Value.isNull()) {
        bool ok = true;
        switch (f.Type) {
        case TPdxFieldType::Short:
        case TPdxFieldType::Long:
        case TPdxFieldType::AutoInc: {
            const qint64 v = Value.toLongLong(&ok);
            // -32768 and -2147483648 are left out, as they would encode to all zeros and match a
            // blank. Values beyond the limits would lose their upper bytes and could match a wrong
            // row.
            const qint64 lim = f.Size == 2 ? 32767 : 2147483647;
            if (!ok || v > lim || v < -lim)
                return -1;
            pdx::EncodeInt(key.data(), f.Size, v);
            break;
        }
        case TPdxFieldType::Number:
        case TPdxFieldType::Currency:
            pdx::EncodeDouble(key.data(), Value.toDouble(&ok));
            break;
        default:
            return -1;
        }
        if (!ok)
            return -1;
    }
    const auto less = [&](int rec, const QByteArray &k) {
        return std::memcmp(bytes_.constData() + records_[size_t(rec)] + f.Offset, k.constData(), size_t(f.Size)) < 0;
    };
    // Works only because SetIndexFieldName sorted order_ by the same bytes. With the keys 3, 5, 5,
    // 9, a search for 5 lands at position 1; one for 4 lands there too, and the comparison below
    // turns it into -1.
    const auto it = std::lower_bound(order_.begin(), order_.end(), key, less);
    if (it == order_.end() ||
        std::memcmp(bytes_.constData() + records_[size_t(*it)] + f.Offset, key.constData(), size_t(f.Size)) != 0)
        return -1;
    return int(it - order_.begin());
}

// ------------------------------------------------------------------ writer

QByteArray TParadoxWriter::Bytes() const
{
    using namespace paradoxtable_cpp;
    const auto fail = [](const QString &what) { throw EParadoxTable(QStringLiteral("Paradox table: %1").arg(what)); };
    if (Fields.isEmpty())
        fail(QStringLiteral("no fields"));
    std::array<char16_t, 256> chars{};
    if (!pdx::CodePageTable(CodePage, chars))
        fail(QStringLiteral("unknown code page %1").arg(CodePage));
    QHash<char16_t, char> encode;
    // Counting down lets the lowest byte win when two bytes decode to the same character, as
    // insert replaces the earlier entry. Byte 0 is left out because it ends texts, so a zero
    // character in a text is refused.
    for (int i = 255; i >= 1; --i)
        if (chars[size_t(i)] != 0xFFFD)
            encode.insert(chars[size_t(i)], char(i));
    const auto encodeText = [&](const QString &s) {
        QByteArray out;
        out.reserve(s.size());
        for (QChar c : s) {
            const auto it = encode.constFind(c.unicode());
            if (it == encode.cend())
                fail(QStringLiteral("the character U+%1 has no place in code page %2")
                         .arg(QStringLiteral("%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0')),
                              QString::number(CodePage)));
            out.append(*it);
        }
        return out;
    };
    if (BlockSizeKB != 1 && BlockSizeKB != 2 && BlockSizeKB != 4 && BlockSizeKB != 8 && BlockSizeKB != 16 &&
        BlockSizeKB != 32)
        fail(QStringLiteral("unknown block size %1 KB").arg(BlockSizeKB));
    QList<TPdxField> layout;
    int recordSize = 0;
    for (const TField &f : Fields) {
        const int fixed = fixedSize(int(f.Type));
        // The given Size matters for alpha only. The limit of 255 comes from the single byte the
        // descriptor has for it.
        const int size = fixed == 0 ? f.Size : fixed;
        if (fixed < 0 || size < 1 || size > 255)
            fail(QStringLiteral("field %1: type or size not writable").arg(f.Name));
        layout.append(TPdxField{f.Name, f.Type, size, recordSize});
        recordSize += size;
    }
    const int blockSize = BlockSizeKB * 1024;
    // For the fields of ClassificationTable a record takes 4 + 32 + 255 + 4 = 295 bytes, so a 4 KB
    // block holds 4090 / 295 = 13.
    const int perBlock = (blockSize - BlockHeader) / recordSize;
    if (perBlock < 1)
        fail(QStringLiteral("a record of %1 bytes does not fit a block").arg(recordSize));
    // Rounds up: 27 rows at 13 a block give 39 / 13 = 3 blocks, no rows give none.
    const int blocks = int((Rows.size() + perBlock - 1) / perBlock);
    if (blocks > 65535)
        fail(QStringLiteral("too many rows"));

    // The header: fixed part, extension, descriptors, pointers, table name,
    // field names, field numbers and the sort order's name, padded to a
    // whole block.
    QByteArray names;
    for (const TField &f : Fields) {
        names += encodeText(f.Name);
        names += '\0';
    }
    QByteArray tableName = encodeText(TableName.isEmpty() ? QStringLiteral("TABLE") : TableName);
    // Cut to 260 so that a closing zero remains in the 261 bytes parse skips for version 12.
    tableName = tableName.left(260);
    tableName.resize(261, '\0');
    const int count = int(Fields.size());
    // The parts have to follow in the order and sizes from which parse works out where the names
    // start.
    QByteArray h(ExtendedHeader, '\0');
    h += QByteArray(2 * count, '\0');
    h += QByteArray(4 + 4 * count, '\0');
    h += tableName;
    h += names;
    for (int i = 0; i < count; ++i) {
        h += char((i + 1) & 0xFF);
        h += char(((i + 1) >> 8) & 0xFF);
    }
    h += QByteArrayLiteral("ascii");
    h += '\0';
    const int headerSize = int((h.size() + blockSize - 1) / blockSize * blockSize);
    // The size is a 16-bit entry: with 32 KB blocks the header can take just one block, as two
    // make 65536 bytes.
    if (headerSize > 65535)
        fail(QStringLiteral("the header does not fit"));
    h.resize(headerSize, '\0');
    put16(h, RecordSizeAt, recordSize);
    put16(h, HeaderSizeAt, headerSize);
    h[FileTypeAt] = char(KeyFields > 0 ? 0 : 2);
    h[BlockKbAt] = char(BlockSizeKB);
    put32(h, RecordCountAt, quint32(Rows.size()));
    put16(h, BlocksInUseAt, blocks);
    put16(h, FileBlocksAt, blocks);
    put16(h, FirstBlockAt, blocks ? 1 : 0);
    put16(h, LastBlockAt, blocks);
    put16(h, FieldCountAt, count);
    put16(h, KeyFieldsAt, KeyFields);
    h[SortOrderAt] = char(0x62);
    h[FileVersionAt] = char(LongTableNameVersion);
    put16(h, MaxBlocksAt, blocks);
    put32(h, AutoIncAt, quint32(Rows.size()));
    put16(h, 0x58, LongTableNameVersion);
    put16(h, 0x5A, LongTableNameVersion);
    put16(h, 0x64, count);
    put16(h, 0x68, count);
    put16(h, CodePageAt, CodePage);
    for (int i = 0; i < count; ++i) {
        h[ExtendedHeader + 2 * i] = char(int(layout[i].Type));
        h[ExtendedHeader + 2 * i + 1] = char(layout[i].Size);
    }

    QByteArray out = h;
    for (int blk = 0; blk < blocks; ++blk) {
        // Zero from the start, so null values and cells missing from a short row need no writing
        // and read as blank.
        QByteArray block(blockSize, '\0');
        const int first = blk * perBlock;
        const int n = int(std::min<qsizetype>(perBlock, Rows.size() - first));
        // Block numbers start at 1: this one is blk + 1, the next blk + 2 and the previous blk,
        // which gives 0 at both ends of the chain.
        put16(block, 0, blk + 1 < blocks ? blk + 2 : 0);
        put16(block, 2, blk);
        // Rounding up the block count leaves at least one row for each block, so this is never
        // negative. With 27 rows at 13 a block the third block holds one and gets 0.
        put16(block, 4, (n - 1) * recordSize);
        for (int r = 0; r < n; ++r) {
            const QVariantList &row = Rows[first + r];
            char *rec = block.data() + BlockHeader + r * recordSize;
            for (int i = 0; i < count && i < row.size(); ++i) {
                const QVariant &v = row[i];
                const TPdxField &f = layout[i];
                char *p = rec + f.Offset;
                if (v.isNull())
                    continue;
                switch (f.Type) {
                case TPdxFieldType::Alpha: {
                    const QByteArray text = encodeText(v.toString());
                    // Too long a text fails instead of being cut; one of exactly the field size is
                    // allowed, as AsString needs no closing zero.
                    if (text.size() > f.Size)
                        fail(QStringLiteral("the text of %1 is longer than %2").arg(f.Name, QString::number(f.Size)));
                    std::memcpy(p, text.constData(), size_t(text.size()));
                    break;
                }
                case TPdxFieldType::Short:
                case TPdxFieldType::Long:
                case TPdxFieldType::AutoInc:
                    pdx::EncodeInt(p, f.Size, v.toLongLong());
                    break;
                case TPdxFieldType::Number:
                case TPdxFieldType::Currency:
                    pdx::EncodeDouble(p, v.toDouble());
                    break;
                case TPdxFieldType::Logical:
                    // False needs a byte of its own, since zero would read as a blank.
                    p[0] = char(v.toBool() ? 0x81 : 0x80);
                    break;
                case TPdxFieldType::Date:
                    pdx::EncodeInt(p, 4, pdx::EncodeDate(v.toDate()));
                    break;
                }
            }
        }
        out += block;
    }
    return out;
}

void TParadoxWriter::Write(const QString &FileName) const
{
    // Built in full before the file is opened, so an error in the rows leaves an existing file as
    // it was.
    const QByteArray bytes = Bytes();
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw EParadoxTable(QStringLiteral("Paradox table %1: cannot be written (%2)").arg(FileName, f.errorString()));
}

// Gives a table without rows for the caller to fill. KeyFields 1 marks it as keyed by its first
// field, ID; Bytes writes the rows as they come without sorting, so the caller brings them in ID
// order.
TParadoxWriter TParadoxWriter::ClassificationTable()
{
    TParadoxWriter w;
    w.TableName = QStringLiteral("CIM10");
    w.CodePage = 1251;
    w.KeyFields = 1;
    w.Fields = {{QStringLiteral("ID"), TPdxFieldType::Long},
                {QStringLiteral("CODE"), TPdxFieldType::Alpha, 32},
                {QStringLiteral("Description"), TPdxFieldType::Alpha, 255},
                {QStringLiteral("Parent"), TPdxFieldType::Long}};
    return w;
}
