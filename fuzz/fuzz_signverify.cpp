// The signing library's verification on hostile signed messages, through its
// exports.  The first byte, modulo 3, chooses the form:
//   0: an attached message (VerifyData);
//   1: a detached message (VerifyDetachedData): the next two bytes are the
//      length of the data, then the data, then the message;
//   2: the flat form of a set of file hashes alone.
// Verified content, the data of a verified detached message and the flat
// form alone are read as a set of file hashes (DecodeFilesHash), whose
// entries are compared with a file's hash (GetHashFile, EqualData) as a
// caller checking its files does.  Every input is also read for its signer
// and hash algorithm.
// Besides crashes and sanitizer reports, a finding is a message the library
// verifies whose signature or message digest OpenSSL's separate PKCS #7
// verifier (the chain left out, as in the library) finds broken, verified
// content other than that verifier's, or errors left in the thread's
// OpenSSL error queue.
#include "tools/sign/sign.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz_signverify_cpp {

void finding(const char *what)
{
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

// Whether the message says its content is plain data.  The library hands
// out any content as data; the PKCS #7 verifier reads other types as
// structures of their own, so it is no judge of those.
bool holdsData(const uint8_t *msg, size_t size)
{
    const unsigned char *p = msg;
    CMS_ContentInfo *cms = d2i_CMS_ContentInfo(nullptr, &p, long(size));
    const bool data = cms && OBJ_obj2nid(CMS_get0_eContentType(cms)) == NID_pkcs7_data;
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return data;
}

// What OpenSSL's PKCS #7 verifier says of a message.  It is stricter than
// needed about parts no signature covers (the message's list of digest
// algorithms, the structure of other content types): when it refuses for
// any reason but a signature or a message digest that does not hold, it
// has no opinion.
enum class TJudgement { Verified, Broken, NoOpinion };

TJudgement pkcs7Judges(const uint8_t *msg, size_t size, const uint8_t *detached, size_t detachedSize,
                       std::string &content)
{
    if (!holdsData(msg, size))
        return TJudgement::NoOpinion;
    const unsigned char *p = msg;
    PKCS7 *p7 = d2i_PKCS7(nullptr, &p, long(size));
    if (!p7) {
        ERR_clear_error();
        return TJudgement::NoOpinion;
    }
    X509_STORE *store = X509_STORE_new();
    BIO *in = detached ? BIO_new_mem_buf(detached, int(detachedSize)) : nullptr;
    BIO *out = BIO_new(BIO_s_mem());
    TJudgement judgement = TJudgement::NoOpinion;
    if (PKCS7_verify(p7, nullptr, store, in, out, PKCS7_NOVERIFY | PKCS7_BINARY) == 1) {
        judgement = TJudgement::Verified;
        char *data = nullptr;
        const long n = BIO_get_mem_data(out, &data);
        content.assign(data, size_t(n));
    } else {
        for (unsigned long e; (e = ERR_get_error()) != 0;)
            if (ERR_GET_LIB(e) == ERR_LIB_PKCS7
                && (ERR_GET_REASON(e) == PKCS7_R_SIGNATURE_FAILURE || ERR_GET_REASON(e) == PKCS7_R_DIGEST_FAILURE))
                judgement = TJudgement::Broken;
    }
    BIO_free(out);
    BIO_free(in);
    X509_STORE_free(store);
    PKCS7_free(p7);
    ERR_clear_error();
    return judgement;
}

// A small file whose SHA-1 the decoded entries are compared with.
const TData &knownHash()
{
    static TData hash = [] {
        TData h{nullptr, 0};
        const char *base = std::getenv("TMPDIR");
        std::string name = std::string(base && *base ? base : "/tmp") + "/signverify-fuzz-XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd < 0)
            std::abort();
        if (write(fd, "file content\n", 13) != 13)
            std::abort();
        close(fd);
        SIGNBOOL ok = 0;
        GetHashFile(1, name.c_str(), &h, &ok);
        unlink(name.c_str());
        if (!ok)
            std::abort();
        return h;
    }();
    return hash;
}

bool sameData(const TData &a, const TData &b)
{
    return a.Size == b.Size && (a.Size == 0 || std::memcmp(a.Data, b.Data, a.Size) == 0);
}

bool sameFiles(const TFilesHash *a, const TFilesHash *b)
{
    if (!a || !b || a->Count != b->Count || !sameData(a->Hash, b->Hash))
        return false;
    for (int32_t i = 0; i < a->Count; ++i)
        if (std::strcmp(a->Items[i].FileName, b->Items[i].FileName) != 0
            || !sameData(a->Items[i].Hash, b->Items[i].Hash))
            return false;
    return true;
}

void checkFileHashes(const TData &flat)
{
    TFilesHash *files = nullptr;
    SIGNBOOL ok = 0;
    DecodeFilesHash(&flat, &files, &ok);
    if (!ok) {
        if (files)
            finding("DecodeFilesHash failed but gave a block");
        return;
    }
    SIGNBOOL equal = 0;
    for (int32_t i = 0; i < files->Count && i < 64; ++i) {
        EqualData(&files->Items[i].Hash, &knownHash(), &equal);
        if (equal != (files->Items[i].Hash.Size == knownHash().Size
                      && std::memcmp(files->Items[i].Hash.Data, knownHash().Data, knownHash().Size) == 0))
            finding("EqualData disagrees with the bytes");
    }
    // The block's own flat form reads back to the same names and hashes
    // (a name ends at its first zero byte, so the bytes themselves may
    // differ from what the block was read from).
    TData again{nullptr, 0};
    EncodeFilesHash(files, &again, &ok);
    TFilesHash *copy = nullptr;
    if (ok)
        DecodeFilesHash(&again, &copy, &ok);
    if (!ok || !sameFiles(files, copy))
        finding("a decoded set of file hashes does not read back from its flat form");
    FreeFilesHash(&copy, &ok);
    FreeData(&again, &ok);
    FreeFilesHash(&files, &ok);
    if (files)
        finding("FreeFilesHash left the block");
}

} // namespace fuzz_signverify_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] % 3 == 2) {
        std::vector<uint8_t> flat(data + 1, data + size);
        fuzz_signverify_cpp::checkFileHashes({flat.empty() ? nullptr : flat.data(), uint32_t(flat.size())});
        return 0;
    }
    const bool detached = data[0] % 3 == 1;
    const uint8_t *msg = data + 1;
    size_t msgSize = size - 1;
    const uint8_t *content = nullptr;
    size_t contentSize = 0;
    if (detached) {
        if (size < 3)
            return 0;
        contentSize = std::min(size_t(data[1]) | size_t(data[2]) << 8, size - 3);
        content = data + 3;
        msg = content + contentSize;
        msgSize = size - 3 - contentSize;
    }
    // The library copies what it reads; a copy of its own lets ASan see
    // any read past the message.
    std::vector<uint8_t> message(msg, msg + msgSize);
    const TData signedData{message.empty() ? nullptr : message.data(), uint32_t(message.size())};
    SIGNBOOL ok = 0;
    std::string independent;
    if (detached) {
        std::vector<uint8_t> bytes(content, content + contentSize);
        const TData d{bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size())};
        VerifyDetachedData(&d, &signedData, &ok);
        if (ok && fuzz_signverify_cpp::pkcs7Judges(message.data(), message.size(), bytes.data(), bytes.size(),
                                                   independent)
                      == fuzz_signverify_cpp::TJudgement::Broken)
            fuzz_signverify_cpp::finding("a detached message verified whose signature PKCS #7 finds broken");
        if (ok)
            fuzz_signverify_cpp::checkFileHashes(d);
    } else {
        TData out{nullptr, 0};
        VerifyData(&signedData, 1, &out, &ok);
        if (ok) {
            const auto judgement =
                fuzz_signverify_cpp::pkcs7Judges(message.data(), message.size(), nullptr, 0, independent);
            if (judgement == fuzz_signverify_cpp::TJudgement::Broken)
                fuzz_signverify_cpp::finding("a message verified whose signature PKCS #7 finds broken");
            if (judgement == fuzz_signverify_cpp::TJudgement::Verified
                && independent != std::string(reinterpret_cast<const char *>(out.Data), out.Size))
                fuzz_signverify_cpp::finding("the verified content differs from PKCS #7's");
            fuzz_signverify_cpp::checkFileHashes(out);
        } else if (out.Data) {
            fuzz_signverify_cpp::finding("VerifyData failed but gave content");
        }
        FreeData(&out, &ok);
    }

    char buf[512];
    uint32_t len = sizeof buf;
    GetCertAttrFromSign(&signedData, buf, &len, &ok);
    if (ok && (len == 0 || len > sizeof buf || buf[len - 1] != '\0'))
        fuzz_signverify_cpp::finding("GetCertAttrFromSign wrote past its count");
    uint8_t type = 0;
    GetHashAlgFromSign(&signedData, &type, &ok);
    if (ok && type > 3)
        fuzz_signverify_cpp::finding("an unknown hash type");
    uint32_t alg = 0;
    getAlgorithmFromSign(&signedData, &alg, &ok);
    if (ERR_peek_error() != 0)
        fuzz_signverify_cpp::finding("OpenSSL's error queue was left filled");
    return 0;
}
