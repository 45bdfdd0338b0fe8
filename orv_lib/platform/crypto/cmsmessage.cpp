/*
 * Builds and reads PKCS #7 signed-data messages through OpenSSL's CMS calls. Signing starts an
 * empty structure, adds one signer, feeds in the content and encodes the result as DER. The three
 * reading functions share one path: decode the bytes, refuse what is not signed data or has no
 * signer, then verify the message or look into its first signer. Small scope guards own the
 * OpenSSL structures, so early returns and exceptions release them.
 */
#include "orv_lib/platform/crypto/cmsmessage.h"

#include "orv_lib/platform/crypto/hashalg.h"
#include "orv_lib/platform/crypto/providers.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace cmsmessage_cpp {

struct TBio {
    BIO *bio;
    explicit TBio(BIO *b) : bio(b) {}
    ~TBio() { BIO_free(bio); }
};

struct TCms {
    CMS_ContentInfo *cms;
    explicit TCms(CMS_ContentInfo *c) : cms(c) {}
    ~TCms() { CMS_ContentInfo_free(cms); }
};

// Leaves the thread's OpenSSL error queue empty when the scope ends: a
// message that does not decode or verify is an answer, not an error for
// whatever else in the program reads that queue.
struct TClearErrors {
    ~TClearErrors() { ERR_clear_error(); }
};

// Gives a structure the caller must free, or null for empty input, bytes that do not parse and CMS
// of another content type, such as enveloped data.
CMS_ContentInfo *decode(const QByteArray &message)
{
    if (message.isEmpty())
        return nullptr;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(message.constData());
    CMS_ContentInfo *cms = d2i_CMS_ContentInfo(nullptr, &p, long(message.size()));
    if (cms && OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed) {
        CMS_ContentInfo_free(cms);
        return nullptr;
    }
    return cms;
}

const EVP_MD *digestFor(quint32 algId)
{
    switch (algId) {
    case orvcrypto::CALG_SHA1:
        return EVP_sha1();
    case orvcrypto::CALG_MD5:
        return EVP_md5();
    case orvcrypto::CALG_GR3411:
        // OpenSSL has no md_gost94 of its own, so the engine must be loaded before the digest is
        // looked up by name.
        return orvcrypto::LoadGostEngine() ? EVP_get_digestbyname("md_gost94") : nullptr;
    default:
        return nullptr;   // MD2 has no signing digest in OpenSSL 3
    }
}

// The result points into cms: it must not be freed, nor used after cms is gone.
CMS_SignerInfo *firstSigner(CMS_ContentInfo *cms)
{
    STACK_OF(CMS_SignerInfo) *signers = CMS_get0_SignerInfos(cms);
    return signers && sk_CMS_SignerInfo_num(signers) > 0 ? sk_CMS_SignerInfo_value(signers, 0) : nullptr;
}

} // namespace cmsmessage_cpp

namespace orvcrypto {

QByteArray SignMessage(const QByteArray &data, quint32 algId, const TCertificate &cert, EVP_PKEY *key,
                       bool detached)
{
    const EVP_MD *md = cmsmessage_cpp::digestFor(algId);
    if (!md || !key)
        throw ECryptoError(QStringLiteral("The hash algorithm cannot sign"));
    // CMS_PARTIAL leaves the structure open, so that a signer with a chosen digest can be added
    // before CMS_final computes the signature. CMS_BINARY keeps line ends in the content
    // unchanged, and CMS_NOATTR makes the signature cover the content directly.
    const unsigned int flags = CMS_BINARY | CMS_NOATTR | CMS_PARTIAL | CMS_NOSMIMECAP
                             | (detached ? CMS_DETACHED : 0);
    cmsmessage_cpp::TCms cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    if (!cms.cms || !CMS_add1_signer(cms.cms, cert.Cert(), key, md, flags))
        throw ECryptoError(QStringLiteral("The signer cannot be added"));
    cmsmessage_cpp::TBio in(BIO_new_mem_buf(data.constData(), int(data.size())));
    if (!in.bio || CMS_final(cms.cms, in.bio, nullptr, flags) != 1)
        throw ECryptoError(QStringLiteral("The data cannot be signed"));
    unsigned char *der = nullptr;
    const int len = i2d_CMS_ContentInfo(cms.cms, &der);
    if (len <= 0)
        throw ECryptoError(QStringLiteral("The signature cannot be encoded"));
    QByteArray out(reinterpret_cast<const char *>(der), len);
    OPENSSL_free(der);
    return out;
}

bool VerifyMessage(const QByteArray &message, const QByteArray *data, QByteArray *content)
{
    // Declared first so that it is destroyed last, after the CMS structure and the BIOs.
    const cmsmessage_cpp::TClearErrors clearErrors;
    // The result is not needed: without the engine other algorithms can still verify, and a GOST
    // signature fails below.
    LoadGostEngine();
    cmsmessage_cpp::TCms cms(cmsmessage_cpp::decode(message));
    if (!cms.cms || !cmsmessage_cpp::firstSigner(cms.cms))
        return false;
    // The data argument and the form of the message must agree. An empty but non-null array still
    // counts as separately given content, so it needs a detached message.
    if (data && !CMS_is_detached(cms.cms))
        return false;
    if (!data && CMS_is_detached(cms.cms))
        return false;
    cmsmessage_cpp::TBio dcont(data ? BIO_new_mem_buf(data->constData(), int(data->size())) : nullptr);
    cmsmessage_cpp::TBio out(BIO_new(BIO_s_mem()));
    // Stays empty, since CMS_NO_SIGNER_CERT_VERIFY keeps certificates from being checked against
    // it.
    X509_STORE *store = X509_STORE_new();
    // Every signer's signature is checked: over its signed attributes when
    // it has them (then the attributes' message digest against the
    // content), else over the content itself.  Skipping the attributes
    // would skip the only signature such a signer has.  Only the signer
    // certificate's chain is left to the caller.
    const int ok = CMS_verify(cms.cms, nullptr, store, dcont.bio, out.bio,
                              CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY);
    X509_STORE_free(store);
    if (ok != 1)
        return false;
    if (content) {
        char *p = nullptr;
        const long n = BIO_get_mem_data(out.bio, &p);
        *content = QByteArray(p, int(n));
    }
    return true;
}

TCertificatePtr MessageSignerCertificate(const QByteArray &message)
{
    const cmsmessage_cpp::TClearErrors clearErrors;
    cmsmessage_cpp::TCms cms(cmsmessage_cpp::decode(message));
    CMS_SignerInfo *si = cms.cms ? cmsmessage_cpp::firstSigner(cms.cms) : nullptr;
    if (!si)
        return nullptr;
    // This stack holds its own certificate references, which sk_X509_pop_free releases. It is null
    // when the message carries no certificates, and the loop is then skipped.
    STACK_OF(X509) *certs = CMS_get1_certs(cms.cms);
    TCertificatePtr found;
    for (int i = 0; certs && i < sk_X509_num(certs) && !found; ++i)
        if (CMS_SignerInfo_cert_cmp(si, sk_X509_value(certs, i)) == 0)
            found = std::make_shared<TCertificate>(sk_X509_value(certs, i));
    sk_X509_pop_free(certs, X509_free);
    return found;
}

QByteArray MessageDigestOid(const QByteArray &message)
{
    const cmsmessage_cpp::TClearErrors clearErrors;
    cmsmessage_cpp::TCms cms(cmsmessage_cpp::decode(message));
    CMS_SignerInfo *si = cms.cms ? cmsmessage_cpp::firstSigner(cms.cms) : nullptr;
    if (!si)
        return QByteArray();
    X509_ALGOR *digest = nullptr;
    CMS_SignerInfo_get0_algs(si, nullptr, nullptr, &digest, nullptr);
    if (!digest)
        return QByteArray();
    const ASN1_OBJECT *obj = nullptr;
    X509_ALGOR_get0(&obj, nullptr, nullptr, digest);
    char buf[128];
    // OBJ_obj2txt returns the full text length even when buf is too small: a 200-character OID
    // gives n = 200 and is cut to the 127 characters that fit. The final 1 asks for digits instead
    // of a name, so SHA-1 reads 1.3.14.3.2.26.
    const int n = obj ? OBJ_obj2txt(buf, int(sizeof buf), obj, 1) : 0;
    return n > 0 ? QByteArray(buf, std::min(n, int(sizeof buf) - 1)) : QByteArray();
}

} // namespace orvcrypto
