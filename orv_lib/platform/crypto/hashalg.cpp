/*
 * Computes the four supported hashes behind one running-hash interface and maps between their ids,
 * hash types and OIDs. CreateHash picks the implementation: OpenSSL for MD5 and SHA-1, Nettle for
 * MD2 and GOST. The base class guards the order of calls and keeps the final value, while the
 * derived classes only feed and finish their library's context. The lookups search one constant
 * table.
 */
#include "orv_lib/platform/crypto/hashalg.h"

#include <nettle/gosthash94.h>
#include <nettle/md2.h>
#include <openssl/evp.h>

namespace hashalg_cpp {

using orvcrypto::THash;

class TEvpHash : public THash
{
public:
    TEvpHash(quint32 algId, const EVP_MD *md) : THash(algId), ctx_(EVP_MD_CTX_new())
    {
        if (!ctx_ || EVP_DigestInit_ex(ctx_, md, nullptr) != 1)
            throw ECryptoError(QStringLiteral("The hash cannot be started"));
    }
    ~TEvpHash() override { EVP_MD_CTX_free(ctx_); }

protected:
    void DoUpdate(const unsigned char *data, size_t size) override
    {
        if (EVP_DigestUpdate(ctx_, data, size) != 1)
            throw ECryptoError(QStringLiteral("The data cannot be hashed"));
    }
    QByteArray DoFinal() override
    {
        unsigned char buf[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (EVP_DigestFinal_ex(ctx_, buf, &len) != 1)
            throw ECryptoError(QStringLiteral("The hash value cannot be read"));
        // The buffer fits the largest digest, so only the first len bytes are the value: 16 for
        // MD5, 20 for SHA-1.
        return QByteArray(reinterpret_cast<const char *>(buf), int(len));
    }

private:
    EVP_MD_CTX *ctx_;
};

class TGostHash : public THash
{
public:
    TGostHash() : THash(orvcrypto::CALG_GR3411) { gosthash94cp_init(&ctx_); }

protected:
    // Nettle takes the length before the data, the reverse of DoUpdate.
    void DoUpdate(const unsigned char *data, size_t size) override { gosthash94cp_update(&ctx_, size, data); }
    QByteArray DoFinal() override
    {
        QByteArray v(GOSTHASH94CP_DIGEST_SIZE, '\0');
        // Nettle resets the context when it writes the digest. A second call would hash empty
        // input, so THash::Final must call DoFinal only once.
        gosthash94cp_digest(&ctx_, size_t(v.size()), reinterpret_cast<uint8_t *>(v.data()));
        return v;
    }

private:
    gosthash94cp_ctx ctx_;
};

class TMd2Hash : public THash
{
public:
    TMd2Hash() : THash(orvcrypto::CALG_MD2) { md2_init(&ctx_); }

protected:
    void DoUpdate(const unsigned char *data, size_t size) override { md2_update(&ctx_, size, data); }
    QByteArray DoFinal() override
    {
        QByteArray v(MD2_DIGEST_SIZE, '\0');
        md2_digest(&ctx_, size_t(v.size()), reinterpret_cast<uint8_t *>(v.data()));
        return v;
    }

private:
    md2_ctx ctx_;
};

// CreateHash has its own switch over the same ids. A new hash needs an entry in both, or
// IsHashAlgId and CreateHash disagree.
const orvcrypto::THashOid kOids[] = {
    {0, orvcrypto::CALG_GR3411, "1.2.643.2.2.9"},
    {1, orvcrypto::CALG_SHA1, "1.3.14.3.2.26"},
    {2, orvcrypto::CALG_MD2, "1.2.840.113549.2.2"},
    {3, orvcrypto::CALG_MD5, "1.2.840.113549.2.5"},
};

} // namespace hashalg_cpp

namespace orvcrypto {

void THash::Update(const void *data, size_t size)
{
    // Tested before the size, so even an empty update raises once the hash is finished.
    if (finished_)
        throw ECryptoError(QStringLiteral("The hash takes no more data"));
    if (size)
        DoUpdate(static_cast<const unsigned char *>(data), size);
}

QByteArray THash::Final()
{
    if (!finished_) {
        // Stored before finished_ is set: if DoFinal throws, the hash is not marked finished with
        // an empty value.
        value_ = DoFinal();
        finished_ = true;
    }
    return value_;
}

bool IsHashAlgId(quint32 algId)
{
    return HashOidByAlgId(algId) != nullptr;
}

std::unique_ptr<THash> CreateHash(quint32 algId)
{
    switch (algId) {
    case CALG_GR3411:
        return std::make_unique<hashalg_cpp::TGostHash>();
    case CALG_MD2:
        return std::make_unique<hashalg_cpp::TMd2Hash>();
    case CALG_MD5:
        return std::make_unique<hashalg_cpp::TEvpHash>(algId, EVP_md5());
    case CALG_SHA1:
        return std::make_unique<hashalg_cpp::TEvpHash>(algId, EVP_sha1());
    default:
        throw ECryptoError(QStringLiteral("Unknown hash algorithm 0x%1").arg(algId, 0, 16));
    }
}

// Size 0 is valid and gives the hash of empty input, as Update then never touches data.
QByteArray HashBytes(quint32 algId, const void *data, size_t size)
{
    auto h = CreateHash(algId);
    h->Update(data, size);
    return h->Final();
}

quint32 HashTypeAlgId(quint8 hashType)
{
    // Type 2 gives CALG_MD2, while type 9 is not in the table and gives CALG_SHA1.
    const THashOid *o = HashOidByType(hashType);
    return o ? o->AlgId : CALG_SHA1;
}

quint32 HashTypeProvType(quint8 hashType)
{
    return hashType == 0 ? PROV_GOST_2001_DH : PROV_RSA_FULL;
}

// The result points into the constant table: it stays valid while the program runs and must not be
// freed.
const THashOid *HashOidByAlgId(quint32 algId)
{
    for (const auto &o : hashalg_cpp::kOids)
        if (o.AlgId == algId)
            return &o;
    return nullptr;
}

const THashOid *HashOidByType(quint8 hashType)
{
    for (const auto &o : hashalg_cpp::kOids)
        if (o.HashType == hashType)
            return &o;
    return nullptr;
}

const THashOid *HashOidByText(const QByteArray &oid)
{
    for (const auto &o : hashalg_cpp::kOids)
        if (oid.compare(o.Oid, Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

} // namespace orvcrypto
