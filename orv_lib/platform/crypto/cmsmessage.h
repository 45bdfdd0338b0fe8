#pragma once
// PKCS #7 / CMS signed-data messages (DER): made with one signer with its
// certificate included, no signed attributes, binary content, attached or
// detached; read with any number of signers, with or without signed
// attributes.

#include "orv_lib/platform/crypto/certstore.h"

#include <QtCore/QByteArray>

typedef struct evp_pkey_st EVP_PKEY;

namespace orvcrypto {

// Signs data with the key (which must belong to cert) and the hash of
// algId (CALG_GR3411, CALG_SHA1 or CALG_MD5; MD2 cannot sign here).
// ECryptoError on any failure.
QByteArray SignMessage(const QByteArray &data, quint32 algId, const TCertificate &cert, EVP_PKEY *key,
                       bool detached);

// Checks the signature of every signer, over its signed attributes where
// the message has them, with the certificate carried in the message (the
// certificate's chain and dates are not checked).  detached:
// the content is given in data; otherwise the message's own content is
// returned in content.  False when the message is malformed or a signature
// does not hold.
bool VerifyMessage(const QByteArray &message, const QByteArray *data, QByteArray *content);

// The first signer's certificate (found among the message's certificates
// by issuer and serial number); null when there is none.
TCertificatePtr MessageSignerCertificate(const QByteArray &message);
// The first signer's hash algorithm as OID text; empty when unreadable.
QByteArray MessageDigestOid(const QByteArray &message);

} // namespace orvcrypto
