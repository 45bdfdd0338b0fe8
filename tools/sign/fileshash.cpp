/*
 * Builds, frees and serialises a block that holds a list of file names with their hashes and one
 * overall hash. The flat form is a count, then for each entry a name and a hash, then the overall
 * hash, with a four-byte length before each name and hash. FlatSize must accept a block before
 * WriteFlat may write it, as the writer checks nothing itself. ReadFlat goes the other way through
 * a bounded reader and builds on AllocFilesHash, whose zeroed entries let FreeFilesHashBlock clean
 * up after a parse that stops halfway.
 */
#include "tools/sign/fileshash.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace fileshash_cpp {

// Writes the low byte first whatever the machine's byte order, so 258 becomes 02 01 00 00, and
// moves p past it.
void put32(unsigned char *&p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
    p += 4;
}

// The test matters because memcpy must not be given a null pointer, even for 0 bytes.
void putBytes(unsigned char *&p, const void *src, size_t n)
{
    if (n)
        std::memcpy(p, src, n);
    p += n;
}

// A cursor over the input. take checks nothing, so each call must follow a has for the same size.
class TReader
{
public:
    TReader(const unsigned char *p, size_t n) : p_(p), left_(n) {}
    // A length or count: false when the bytes end or the value is negative.
    bool length(int32_t &v)
    {
        if (left_ < 4)
            return false;
        const uint32_t u = uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
        p_ += 4;
        left_ -= 4;
        v = int32_t(u);
        return v >= 0;
    }
    bool has(size_t n) const { return n <= left_; }
    const unsigned char *take(size_t n)
    {
        const unsigned char *r = p_;
        p_ += n;
        left_ -= n;
        return r;
    }
    size_t left() const { return left_; }

private:
    const unsigned char *p_;
    size_t left_;
};

// A length of 0 leaves d untouched, so d must come in zeroed. What is allocated here belongs to
// the block and is freed with it.
bool readData(TReader &r, TData &d)
{
    int32_t len = 0;
    if (!r.length(len) || !r.has(size_t(len)))
        return false;
    if (len > 0) {
        d.Data = static_cast<uint8_t *>(std::malloc(size_t(len)));
        if (!d.Data)
            return false;
        std::memcpy(d.Data, r.take(size_t(len)), size_t(len));
        d.Size = uint32_t(len);
    }
    return true;
}

} // namespace fileshash_cpp

namespace signlib {

TFilesHash *AllocFilesHash(int count)
{
    // Refuses a count whose byte size would wrap around in the multiplication below.
    if (count < 0 || size_t(count) > (std::numeric_limits<size_t>::max() - sizeof(TFilesHash)) / sizeof(TFileHash))
        return nullptr;
    // Room for at least one entry is reserved, so a count of 0 still gets a block with an entry's
    // space behind the header.
    const size_t size = offsetof(TFilesHash, Items) + sizeof(TFileHash) * size_t(count > 0 ? count : 1);
    auto *f = static_cast<TFilesHash *>(std::calloc(1, size));
    if (f)
        f->Count = count;
    return f;
}

void FreeFilesHashBlock(TFilesHash *files)
{
    if (!files)
        return;
    for (int32_t i = 0; i < files->Count; ++i) {
        std::free(files->Items[i].FileName);
        std::free(files->Items[i].Hash.Data);
    }
    std::free(files->Hash.Data);
    std::free(files);
}

bool FlatSize(const TFilesHash *files, size_t &size)
{
    if (!files || files->Count < 0)
        return false;
    // Summed in 64 bits so that the limit below can be tested. One entry named "a.txt" with a
    // 20-byte hash and a 20-byte overall hash takes 4 + (4 + 5 + 4 + 20) + (4 + 20) = 61 bytes.
    uint64_t n = 4;
    for (int32_t i = 0; i < files->Count; ++i) {
        const TFileHash &e = files->Items[i];
        n += 4 + (e.FileName ? std::strlen(e.FileName) : 0) + 4 + e.Hash.Size;
        // A size without data is refused because WriteFlat would copy from a null pointer.
        if (e.Hash.Size && !e.Hash.Data)
            return false;
    }
    if (files->Hash.Size && !files->Hash.Data)
        return false;
    n += 4 + files->Hash.Size;
    if (n > 0xFFFFFFFFu)
        return false;
    size = size_t(n);
    return true;
}

void WriteFlat(const TFilesHash *files, unsigned char *out)
{
    unsigned char *p = out;
    fileshash_cpp::put32(p, uint32_t(files->Count));
    for (int32_t i = 0; i < files->Count; ++i) {
        const TFileHash &e = files->Items[i];
        // Names are written without their closing zero. A null name is written as length 0 and
        // comes back from ReadFlat as an empty text, not as null.
        const size_t nameLen = e.FileName ? std::strlen(e.FileName) : 0;
        fileshash_cpp::put32(p, uint32_t(nameLen));
        fileshash_cpp::putBytes(p, e.FileName, nameLen);
        fileshash_cpp::put32(p, e.Hash.Size);
        fileshash_cpp::putBytes(p, e.Hash.Data, e.Hash.Size);
    }
    fileshash_cpp::put32(p, files->Hash.Size);
    fileshash_cpp::putBytes(p, files->Hash.Data, files->Hash.Size);
}

TFilesHash *ReadFlat(const unsigned char *data, size_t size)
{
    if (!data)
        return nullptr;
    fileshash_cpp::TReader r(data, size);
    int32_t count = 0;
    // Every entry takes at least 8 bytes: a count above what the bytes can
    // hold is refused before the block is allocated.
    if (!r.length(count) || size_t(count) > r.left() / 8)
        return nullptr;
    TFilesHash *files = AllocFilesHash(count);
    if (!files)
        return nullptr;
    bool ok = true;
    for (int32_t i = 0; ok && i < count; ++i) {
        TFileHash &e = files->Items[i];
        int32_t nameLen = 0;
        ok = r.length(nameLen) && r.has(size_t(nameLen));
        if (ok) {
            // One byte more than the stored length, for the closing zero that the flat form leaves
            // out.
            e.FileName = static_cast<char *>(std::malloc(size_t(nameLen) + 1));
            ok = e.FileName != nullptr;
        }
        if (ok) {
            std::memcpy(e.FileName, r.take(size_t(nameLen)), size_t(nameLen));
            e.FileName[nameLen] = '\0';
            ok = fileshash_cpp::readData(r, e.Hash);
        }
    }
    ok = ok && fileshash_cpp::readData(r, files->Hash);
    // Entries that were not reached are still zero, so the whole block can be freed at whatever
    // point the parse stopped.
    if (!ok) {
        FreeFilesHashBlock(files);
        return nullptr;
    }
    return files;
}

} // namespace signlib
