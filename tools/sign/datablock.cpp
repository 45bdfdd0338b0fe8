// Data blocks, Base64 texts and the helpers the other exports share.
#include "tools/sign/signlib.h"

#include <cstdlib>
#include <cstring>

namespace datablock_cpp {

// DataToString breaks its output with CR LF, so StringToData has to skip these characters to read
// such a text back.
bool isBase64Blank(char c)
{
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

} // namespace datablock_cpp

namespace signlib {

// Drops the pointer without freeing it, so it also suits a block whose fields hold no valid
// pointer yet. Memory that the block still owns must go through Release instead.
void Forget(TData *d)
{
    if (d) {
        d->Data = nullptr;
        d->Size = 0;
    }
}

// Clearing the fields after the free makes a second Release harmless, since it then frees a null
// pointer.
void Release(TData *d)
{
    if (d) {
        std::free(d->Data);
        Forget(d);
    }
}

// The copy comes from malloc because Release gives it back with free. An old pointer in d is
// dropped, not freed. Empty bytes succeed and leave null and 0, so false means only that the
// allocation failed.
bool Assign(TData *d, const QByteArray &bytes)
{
    Forget(d);
    if (bytes.isEmpty())
        return true;
    auto *p = static_cast<uint8_t *>(std::malloc(size_t(bytes.size())));
    if (!p)
        return false;
    std::memcpy(p, bytes.constData(), size_t(bytes.size()));
    d->Data = p;
    d->Size = uint32_t(bytes.size());
    return true;
}

// The bytes are copied, so the result stays valid after the block is released.
QByteArray Bytes(const TData *d)
{
    if (!d || !d->Data || d->Size == 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(d->Data), qsizetype(d->Size));
}

// Needs both a pointer and a size above 0, which is stricter than AssignedData, where the pointer
// alone decides.
bool Given(const TData *d)
{
    return d && d->Data && d->Size;
}

QString FromText(const char *text)
{
    return text ? QString::fromLocal8Bit(text) : QString();
}

QByteArray ToText(const QString &text)
{
    return text.toLocal8Bit();
}

// Counts include the closing zero. For "Test" a null buffer or a capacity of 0 returns 5, while a
// capacity of 3 writes "Te" and a zero and returns 3. A result below the queried size therefore
// means that the text was cut.
quint32 CopyNameText(const QByteArray &text, char *buffer, quint32 capacity)
{
    const quint32 needed = quint32(text.size()) + 1;
    if (!buffer || capacity == 0)
        return needed;
    const quint32 n = std::min(needed, capacity);
    std::memcpy(buffer, text.constData(), n - 1);
    buffer[n - 1] = '\0';
    return n;
}

} // namespace signlib

SIGN_EXPORT SIGNSTATUS AllocData(TData *Data, int32_t Size, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            // Forget accepts null, so it can run before the check. A negative size thus fails with
            // the block already cleared, and a size of 0 succeeds with a null pointer.
            signlib::Forget(Data);
            if (!Data || Size < 0)
                return;
            if (Size > 0) {
                // The memory arrives zeroed and from the C heap, which is what FreeData's free
                // expects.
                Data->Data = static_cast<uint8_t *>(std::calloc(size_t(Size), 1));
                if (!Data->Data)
                    return;
                Data->Size = uint32_t(Size);
            }
            *Ok = 1;
        },
        [&] { *Ok = 0; });
}

SIGN_EXPORT SIGNSTATUS FreeData(TData *Data, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            if (!Data)
                return;
            signlib::Release(Data);
            *Ok = 1;
        },
        [&] { *Ok = 0; });
}

// Unlike FreeData this leaves the memory allocated, so whoever else holds the pointer stays
// responsible for it.
SIGN_EXPORT SIGNSTATUS ZerroData(TData *Data, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            if (!Data)
                return;
            signlib::Forget(Data);
            *Ok = 1;
        },
        [&] { *Ok = 0; });
}

SIGN_EXPORT SIGNSTATUS AssignedData(const TData *Data, SIGNBOOL *Assigned)
{
    return signlib::Guard([&] { *Assigned = Data && Data->Data ? 1 : 0; }, [&] { *Assigned = 0; });
}

SIGN_EXPORT SIGNSTATUS EqualData(const TData *A, const TData *B, SIGNBOOL *Equal)
{
    return signlib::Guard(
        [&] {
            *Equal = 0;
            if (!A || !B || A->Size != B->Size)
                return;
            // Two empty blocks are equal whatever their pointers are. The test comes before the
            // null checks, which would otherwise report them as different.
            if (A->Size == 0) {
                *Equal = 1;
                return;
            }
            if (!A->Data || !B->Data)
                return;
            *Equal = std::memcmp(A->Data, B->Data, A->Size) == 0 ? 1 : 0;
        },
        [&] { *Equal = 0; });
}

SIGN_EXPORT SIGNSTATUS DataToString(const TData *Data, char *Buffer, uint32_t *BufLen, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            if (!Data || !BufLen || (Data->Size && !Data->Data))
                return;
            const QByteArray b64 = signlib::Bytes(Data).toBase64();
            QByteArray text;
            // Each line, the last one included, ends with CR LF. 100 bytes give 136 characters in
            // lines of 64, 64 and 8, so the text has 142 characters and needs a buffer of 143.
            for (qsizetype i = 0; i < b64.size(); i += 64)
                text += b64.mid(i, 64) + "\r\n";
            const quint32 needed = quint32(text.size()) + 1;
            if (!Buffer) {
                *BufLen = needed;
                *Ok = 1;
                return;
            }
            // A short buffer fails but still reports the size to allocate. That size counts the
            // closing zero, while the length reported on success does not: 143 against 142 in the
            // example above.
            if (*BufLen < needed) {
                *BufLen = needed;
                return;
            }
            // The byte past the text is the zero that QByteArray keeps behind its data.
            std::memcpy(Buffer, text.constData(), size_t(needed));
            *BufLen = needed - 1;
            *Ok = 1;
        },
        [&] { *Ok = 0; });
}

SIGN_EXPORT SIGNSTATUS StringToData(const char *Text, TData *Data, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            signlib::Forget(Data);
            if (!Text || !Data)
                return;
            // The decoder is told to abort on characters outside the alphabet, so the blanks have
            // to be gone before it runs.
            QByteArray compact;
            for (const char *p = Text; *p; ++p)
                if (!datablock_cpp::isBase64Blank(*p))
                    compact += *p;
            // A text of nothing but blanks is a failure, not an empty block.
            if (compact.isEmpty())
                return;
            auto decoded = QByteArray::fromBase64Encoding(
                compact, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
            if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.isEmpty())
                return;
            if (!signlib::Assign(Data, decoded.decoded))
                return;
            *Ok = 1;
        },
        [&] {
            signlib::Release(Data);
            *Ok = 0;
        });
}
