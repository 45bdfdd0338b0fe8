#pragma once
// Hash algorithms by their CryptoAPI-style algorithm ids, and the hash
// types of the signing library (0 GOST R 34.11-94, 1 SHA-1, 2 MD2, 3 MD5).
//
// GOST R 34.11-94 is the variant with the parameter set of RFC 4357
// ("CryptoPro"), as type-75 providers compute it.  Its value is given as the
// algorithm's byte string, in the order RFC 5831's examples print it and the
// GOST engine's md_gost94 digest gives it (no reversal): the same bytes that
// a type-75 provider returns for the hash value.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QByteArray>

#include <memory>

ORV_DECLARE_EXCEPTION(ECryptoError, Exception);

namespace orvcrypto {

enum : quint32 {
    CALG_MD2 = 0x8001,
    CALG_MD5 = 0x8003,
    CALG_SHA1 = 0x8004,
    CALG_GR3411 = 0x801E,
};

enum : quint32 {
    PROV_RSA_FULL = 1,
    PROV_GOST_2001_DH = 75,
};

// One running hash.  After Final the value stays readable and no more data
// is taken (Update raises).
class THash
{
public:
    virtual ~THash() = default;
    quint32 AlgId() const { return algId_; }
    void Update(const void *data, size_t size);
    // The value; a second call gives the same value.
    QByteArray Final();
    bool Finished() const { return finished_; }

protected:
    explicit THash(quint32 algId) : algId_(algId) {}
    virtual void DoUpdate(const unsigned char *data, size_t size) = 0;
    virtual QByteArray DoFinal() = 0;

private:
    quint32 algId_;
    bool finished_ = false;
    QByteArray value_;
};

// True when an algorithm id names a hash this system computes.
bool IsHashAlgId(quint32 algId);
// A new hash; ECryptoError for an unknown id.
std::unique_ptr<THash> CreateHash(quint32 algId);
// One call.
QByteArray HashBytes(quint32 algId, const void *data, size_t size);

// Hash type (a byte) to algorithm id and provider type; an unknown type
// gives SHA-1 with PROV_RSA_FULL.
quint32 HashTypeAlgId(quint8 hashType);
quint32 HashTypeProvType(quint8 hashType);

// The object identifiers of the four hashes: id <-> OID text and hash type.
struct THashOid {
    quint8 HashType;
    quint32 AlgId;
    const char *Oid;
};
const THashOid *HashOidByAlgId(quint32 algId);
const THashOid *HashOidByType(quint8 hashType);
// Compared ignoring case.
const THashOid *HashOidByText(const QByteArray &oid);

} // namespace orvcrypto
