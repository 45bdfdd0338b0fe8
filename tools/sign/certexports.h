#pragma once
// The certificate and provider handle tables that the signing exports
// share with the certificate exports.

#include "tools/sign/signlib.h"

#include "orv_lib/platform/crypto/certstore.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace signlib {

// A provider opened on a certificate's private key.
struct TKeyProvider {
    EVP_PKEY *Key = nullptr;
    quint32 KeySpec = 0;
    ~TKeyProvider();
};

THandleTable<orvcrypto::TCertificate> &Certificates();
THandleTable<TKeyProvider> &KeyProviders();

// The subject of a certificate as the name-text export gives it.
QByteArray SubjectText(const orvcrypto::TCertificate &cert);

} // namespace signlib
