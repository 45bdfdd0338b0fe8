// Hashes by handle, hashes of files and lists of files, and the TFilesHash
// block's exports.
#include "tools/sign/hashexports.h"

#include "orv_lib/platform/crypto/providers.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "tools/sign/fileshash.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hashexports_cpp {

// Bytes of a file read per step.
const size_t kStep = 64 * 1024;

// A verify-only provider of a type.
struct THashProvider {
    quint32 Type = 0;
};

// A running hash together with the handle of the provider entry it was started with. object()
// compares that handle with the caller's.
struct THashObject {
    std::unique_ptr<orvcrypto::THash> Hash;
    quint32 Prov = 0;
};

signlib::THandleTable<THashProvider> &providers()
{
    // Created on first use, with one table for the whole process, so a handle from one export call
    // can be found by the next.
    static signlib::THandleTable<THashProvider> table;
    return table;
}

signlib::THandleTable<THashObject> &hashes()
{
    static signlib::THandleTable<THashObject> table;
    return table;
}

// Which algorithms a provider type computes.
bool typeComputes(quint32 provType, quint32 algId)
{
    // Pairs not listed here are refused, so StartHash_ cannot start an algorithm under a provider
    // type that does not offer it.
    if (provType == orvcrypto::PROV_GOST_2001_DH)
        return algId == orvcrypto::CALG_GR3411;
    if (provType == orvcrypto::PROV_RSA_FULL)
        return algId == orvcrypto::CALG_SHA1 || algId == orvcrypto::CALG_MD5 || algId == orvcrypto::CALG_MD2;
    return false;
}

bool start(const QString &providerName, quint32 provType, quint32 algId, THashHandle *hash)
{
    *hash = THashHandle{0, 0};
    if (!orvcrypto::ProviderExists(providerName, provType) || !typeComputes(provType, algId))
        return false;
    // The provider is entered first because the hash object has to record its handle.
    const quint32 prov = providers().Add(std::make_shared<THashProvider>(THashProvider{provType}));
    try {
        auto object = std::make_shared<THashObject>();
        object->Hash = orvcrypto::CreateHash(algId);
        object->Prov = prov;
        hash->Hash = hashes().Add(object);
        hash->Prov = prov;
        return true;
    } catch (...) {
        // If the hash cannot be created or entered, the provider entry is taken back; otherwise it
        // would stay in the table with no handle given out for it.
        providers().Remove(prov);
        throw;
    }
}

// Both halves of the handle must belong together: a hash paired with another hash's provider gives
// null, as does a hash handle of 0. The returned pointer keeps the object alive for its user even
// if EndHash removes the entry meanwhile.
std::shared_ptr<THashObject> object(const THashHandle *h)
{
    if (!h || h->Hash == 0)
        return nullptr;
    auto o = hashes().Get(h->Hash);
    return o && o->Prov == h->Prov ? o : nullptr;
}

// The 64-bit size takes an unsigned size from HashData and a signed one from HashDataS without
// changing either, so a negative size is still seen as negative. Having nothing to add counts as a
// failure.
bool feed(const THashHandle *h, const void *data, qint64 size)
{
    auto o = object(h);
    if (!o || !data || size <= 0)
        return false;
    o->Hash->Update(data, size_t(size));
    return true;
}

// CR LF, CR or LF separate the lines; a final line break ends the last
// line rather than starting an empty one.
QList<QByteArray> splitLines(const char *text)
{
    QList<QByteArray> lines;
    QByteArray cur;
    // True while characters have been read since the last line break. "a\r\nb\n" gives "a" and "b"
    // with no empty line at the end, while "a\n\nb" keeps the empty line in the middle.
    bool any = false;
    for (const char *p = text; *p; ++p) {
        any = true;
        if (*p == '\r' || *p == '\n') {
            lines << cur;
            cur.clear();
            // Skips the LF of a CR LF pair so that it does not end a second, empty line. Reading
            // p[1] stays within the text, as at worst it is the closing zero.
            if (*p == '\r' && p[1] == '\n')
                ++p;
            any = false;
        } else {
            cur += *p;
        }
    }
    if (any)
        lines << cur;
    return lines;
}

} // namespace hashexports_cpp

namespace signlib {

QByteArray HashLocalFile(quint32 algId, const QString &localPath)
{
    const QByteArray name = QFile::encodeName(localPath);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ECryptoError(QStringLiteral("The file cannot be opened"));
    // Closes the descriptor on every way out, including the exceptions thrown below.
    const auto closeFile = OnScopeExit([fd] { ::close(fd); });
    struct stat st {};
    // Asking the open descriptor, not the path, makes the check apply to the very file that is
    // read. Directories, pipes and devices are refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw ECryptoError(QStringLiteral("The file cannot be read"));
    // One sequential pass through a buffer that stays in the processor's
    // cache.  A mapping of the whole file was measured half as fast here:
    // reading pages of the file cache through a mapping is slow on this
    // system, a copy through the kernel is not.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    auto hash = orvcrypto::CreateHash(algId);
    std::vector<unsigned char> buffer(hashexports_cpp::kStep);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal before it delivered anything is no error and is simply
        // repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ECryptoError(QStringLiteral("The file cannot be read"));
        if (n == 0)
            break;
        // Only the n bytes delivered are hashed, so short reads do no harm. With full reads, a
        // file of 200000 bytes takes three steps of 65536, one of 3392 and a last read that
        // returns 0.
        hash->Update(buffer.data(), size_t(n));
    }
    return hash->Final();
}

// Hashes the hash values, not the names or the file contents. Renaming a file leaves the result
// alone, while another order of entries generally changes it. Entries without a value add nothing.
QByteArray OverallHash(quint32 algId, const TFilesHash *files)
{
    auto hash = orvcrypto::CreateHash(algId);
    for (int32_t i = 0; i < files->Count; ++i)
        if (files->Items[i].Hash.Data)
            hash->Update(files->Items[i].Hash.Data, files->Items[i].Hash.Size);
    return hash->Final();
}

// Uses malloc because the names are released with free by FreeFilesHashBlock and FreeFileHash. It
// throws when memory runs out, so callers store the result without a null check.
char *HeapText(const QByteArray &text)
{
    auto *p = static_cast<char *>(std::malloc(size_t(text.size()) + 1));
    if (!p)
        throw ECryptoError(QStringLiteral("Out of memory"));
    std::memcpy(p, text.constData(), size_t(text.size()));
    p[text.size()] = '\0';
    return p;
}

} // namespace signlib

// The one HashType gives both the provider type and the algorithm. A handle started here takes an
// entry in each of the two tables until EndHash removes them.
SIGN_EXPORT SIGNSTATUS StartHash(uint8_t HashType, THashHandle *Hash, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            *Ok = hashexports_cpp::start(QString(), orvcrypto::HashTypeProvType(HashType),
                                         orvcrypto::HashTypeAlgId(HashType), Hash);
        },
        [&] {
            *Hash = THashHandle{0, 0};
            *Ok = 0;
        });
}

// Here the caller picks provider, type and algorithm separately, and start checks that they fit. A
// null ProviderName becomes the same null string that StartHash passes.
SIGN_EXPORT SIGNSTATUS StartHash_(const char *ProviderName, uint32_t ProvType, uint32_t AlgId, THashHandle *Hash,
                                  SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            *Ok = hashexports_cpp::start(signlib::FromText(ProviderName), ProvType, AlgId, Hash);
        },
        [&] {
            *Hash = THashHandle{0, 0};
            *Ok = 0;
        });
}

SIGN_EXPORT SIGNSTATUS HashData(const THashHandle *Hash, const TData *Data, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            // An empty or missing block leaves the result at 0, in line with feed, which also
            // refuses a size of 0.
            if (signlib::Given(Data))
                *Ok = hashexports_cpp::feed(Hash, Data->Data, Data->Size);
        },
        [&] { *Ok = 0; });
}

// The same step for a plain buffer; feed rejects a null pointer and sizes of 0 or below.
SIGN_EXPORT SIGNSTATUS HashDataS(const THashHandle *Hash, const void *Buffer, int32_t Size, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            *Ok = hashexports_cpp::feed(Hash, Buffer, Size);
        },
        [&] { *Ok = 0; });
}

// Reading the value does not give up the handle: both table entries stay until EndHash is called.
SIGN_EXPORT SIGNSTATUS GetHash(const THashHandle *Hash, TData *Value, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            // Value is cleared without a free, so memory it held before the call must be released
            // by the caller first.
            signlib::Forget(Value);
            auto o = hashexports_cpp::object(Hash);
            if (!o)
                return;
            *Ok = signlib::Assign(Value, o->Hash->Final());
        },
        [&] {
            // Frees a value that was already assigned, so a failed call does not leave one behind.
            signlib::Release(Value);
            *Ok = 0;
        });
}

SIGN_EXPORT SIGNSTATUS EndHash(THashHandle *Hash, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            // The pair is checked before anything is removed. Otherwise a mixed handle could take
            // away the provider entry of another running hash.
            if (!hashexports_cpp::object(Hash))
                return;
            // Both removals are stored first and tested afterwards, so the provider entry goes
            // even if the hash entry was already gone. Clearing the handle then makes a second
            // EndHash on it fail.
            const bool a = hashexports_cpp::hashes().Remove(Hash->Hash);
            const bool b = hashexports_cpp::providers().Remove(Hash->Prov);
            if (a && b) {
                *Hash = THashHandle{0, 0};
                *Ok = 1;
            }
        },
        [&] { *Ok = 0; });
}

SIGN_EXPORT SIGNSTATUS GetHashFile(int32_t HashType, const char *FileName, TData *Value, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            signlib::Forget(Value);
            if (!FileName)
                return;
            const QString path = orvwin::LocalPath(signlib::FromText(FileName));
            // A missing file or a directory ends the call here with a result of 0, before
            // HashLocalFile would throw for it.
            if (!QFileInfo(path).isFile())
                return;
            *Ok = signlib::Assign(Value,
                                  signlib::HashLocalFile(orvcrypto::HashTypeAlgId(uint8_t(HashType)), path));
        },
        [&] {
            signlib::Release(Value);
            *Ok = 0;
        });
}

SIGN_EXPORT SIGNSTATUS GetHashFiles(int32_t HashType, const char *FileList, TFilesHash **Files, SIGNBOOL *Ok)
{
    // Lives outside both lambdas so that the second one can free what the first had built.
    TFilesHash *block = nullptr;
    return signlib::Guard(
        [&] {
            *Ok = 0;
            *Files = nullptr;
            if (!FileList)
                return;
            const quint32 algId = orvcrypto::HashTypeAlgId(uint8_t(HashType));
            const QList<QByteArray> lines = hashexports_cpp::splitLines(FileList);
            QStringList paths;
            // All names are checked before any file is hashed, so one missing file ends the call
            // before the long work starts. An empty line between two names gives a path that is no
            // file and fails the list too.
            for (const QByteArray &line : lines) {
                paths << orvwin::LocalPath(QString::fromLocal8Bit(line));
                if (!QFileInfo(paths.last()).isFile())
                    return;
            }
            // A list without lines is accepted: it gives a block with a count of 0 and an overall
            // hash over no bytes.
            block = signlib::AllocFilesHash(int(lines.size()));
            if (!block)
                return;
            for (int i = 0; i < lines.size(); ++i) {
                // The name is stored in the caller's own bytes, and only the opening uses the
                // converted path. lines and paths run in step, so the index i fits both.
                block->Items[i].FileName = signlib::HeapText(lines[i]);
                if (!signlib::Assign(&block->Items[i].Hash, signlib::HashLocalFile(algId, paths[i])))
                    throw ECryptoError(QStringLiteral("Out of memory"));
            }
            // Must follow the loop, since it reads the hash of every entry.
            if (!signlib::Assign(&block->Hash, signlib::OverallHash(algId, block)))
                throw ECryptoError(QStringLiteral("Out of memory"));
            *Files = block;
            // Ownership has passed to the caller, who gives the block back through FreeFilesHash.
            block = nullptr;
            *Ok = 1;
        },
        [&] {
            signlib::FreeFilesHashBlock(block);
            *Files = nullptr;
            *Ok = 0;
        });
}

SIGN_EXPORT SIGNSTATUS EncodeFilesHash(const TFilesHash *Files, TData *Flat, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            signlib::Forget(Flat);
            size_t size = 0;
            // Refuses a null or inconsistent block and gives the exact size of the buffer that
            // WriteFlat fills without checks of its own.
            if (!signlib::FlatSize(Files, size))
                return;
            // A temporary buffer; Assign then copies it to the C heap, so the caller can release
            // the result with FreeData.
            QByteArray bytes(qsizetype(size), '\0');
            signlib::WriteFlat(Files, reinterpret_cast<unsigned char *>(bytes.data()));
            *Ok = signlib::Assign(Flat, bytes);
        },
        [&] {
            signlib::Release(Flat);
            *Ok = 0;
        });
}

SIGN_EXPORT SIGNSTATUS DecodeFilesHash(const TData *Flat, TFilesHash **Files, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            *Files = nullptr;
            // A size without data is refused here. An empty block with a null pointer passes this
            // test, but ReadFlat returns null for it, so the result is still 0.
            if (!Flat || (Flat->Size && !Flat->Data))
                return;
            *Files = signlib::ReadFlat(Flat->Data, Flat->Size);
            *Ok = *Files != nullptr;
        },
        [&] {
            *Files = nullptr;
            *Ok = 0;
        });
}

// For an entry that is a heap block of its own. The entries inside a TFilesHash are part of that
// larger block and must not be passed here, as free accepts only the start of an allocation.
SIGN_EXPORT SIGNSTATUS FreeFileHash(TFileHash **Entry, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            if (!Entry || !*Entry)
                return;
            // The hash and the name go first, because their pointers are stored in the entry that
            // is freed last.
            std::free((*Entry)->Hash.Data);
            std::free((*Entry)->FileName);
            std::free(*Entry);
            *Entry = nullptr;
            *Ok = 1;
        },
        [&] { *Ok = 0; });
}

// Frees the block with everything in it and clears the caller's pointer, so a repeated call with
// the same variable returns 0 instead of freeing twice. Other copies of the pointer become
// invalid.
SIGN_EXPORT SIGNSTATUS FreeFilesHash(TFilesHash **Files, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            if (!Files || !*Files)
                return;
            signlib::FreeFilesHashBlock(*Files);
            *Files = nullptr;
            *Ok = 1;
        },
        [&] { *Ok = 0; });
}
