#pragma once
// Certificates and certificate stores.
//
// A store is a folder: the current user's stores are the folders under
// $XDG_DATA_HOME/tessaron/certstore (default ~/.local/share/...), the
// machine's under the folder named by [Sign] MachineStores of the
// machine-wide settings (default /etc/tessaron/certstore).  A store holds
// certificates as ".pem", ".crt" or ".der" files, read in file-name order.
// The private key of a certificate lies beside it under the same base name:
// a PEM file "<name>.key", or "<name>.p11" holding a PKCS#11 URI.
//
// Chain checks trust the certificates of the stores ROOT of the user and
// the machine and take those of the stores CA as intermediates.

#include "orv_lib/platform/crypto/hashalg.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

typedef struct x509_st X509;
typedef struct X509_name_st X509_NAME;

namespace orvcrypto {

// Trust status words of a chain (the values CryptoAPI gives them).
enum : quint32 {
    CERT_TRUST_IS_NOT_TIME_VALID = 0x00000001,
    CERT_TRUST_IS_REVOKED = 0x00000004,
    CERT_TRUST_IS_NOT_SIGNATURE_VALID = 0x00000008,
    CERT_TRUST_IS_NOT_VALID_FOR_USAGE = 0x00000010,
    CERT_TRUST_IS_UNTRUSTED_ROOT = 0x00000020,
    CERT_TRUST_IS_CYCLIC = 0x00000080,
    CERT_TRUST_INVALID_EXTENSION = 0x00000100,
    CERT_TRUST_INVALID_POLICY_CONSTRAINTS = 0x00000200,
    CERT_TRUST_INVALID_BASIC_CONSTRAINTS = 0x00000400,
    CERT_TRUST_INVALID_NAME_CONSTRAINTS = 0x00000800,
    CERT_TRUST_IS_PARTIAL_CHAIN = 0x00010000,

    CERT_TRUST_HAS_NAME_MATCH_ISSUER = 0x00000004,
    CERT_TRUST_IS_SELF_SIGNED = 0x00000008,
    CERT_TRUST_HAS_PREFERRED_ISSUER = 0x00000100,
};

// Store locations (CryptoAPI's values).
enum : quint32 {
    CERT_SYSTEM_STORE_CURRENT_USER = 0x00010000,
    CERT_SYSTEM_STORE_LOCAL_MACHINE = 0x00020000,
};

// Key specifications.
enum : quint32 { AT_KEYEXCHANGE = 1, AT_SIGNATURE = 2 };

class TCertificate
{
public:
    // Takes one reference of cert.
    explicit TCertificate(X509 *cert, const QString &keyFile = QString());
    ~TCertificate();
    TCertificate(const TCertificate &) = delete;
    TCertificate &operator=(const TCertificate &) = delete;

    X509 *Cert() const { return cert_; }
    // The key file beside the certificate's file, empty when it has none.
    QString KeyFile() const { return keyFile_; }
    // AT_SIGNATURE when the key usage allows signing only, else
    // AT_KEYEXCHANGE.
    quint32 KeySpec() const;

    // Subject as "OID=value" lines joined by CR LF, in the name's encoded
    // order; values quoted as CryptoAPI's name text quotes them.
    QString SubjectOidText() const;
    // Issuer in X.500 form ("CN=..., O=...", encoded order).
    QString IssuerX500Text() const;
    // Serial number: two upper-case hex digits per byte, big-endian.
    QString SerialHex() const;
    // True when a value of the subject contains text, ignoring case (an
    // empty text matches every certificate).
    bool SubjectContains(const QString &text) const;
    // NotBefore <= now <= NotAfter, in UTC.
    bool IsValidDate() const;
    // Builds the chain to a trusted root; the trust status words.  False
    // when the chain could not be built at all.
    bool ChainStatus(quint32 &errorStatus, quint32 &infoStatus) const;
    bool IsChainValid() const;

private:
    X509 *cert_;
    QString keyFile_;
};

using TCertificatePtr = std::shared_ptr<TCertificate>;

// Certificate from PEM (with the "-----BEGIN CERTIFICATE-----" header) or
// DER bytes, as the data block's first bytes say; null when malformed.
TCertificatePtr CertificateFromData(const QByteArray &bytes);
// From a file; the key file beside it is kept.  Null when unreadable.
TCertificatePtr CertificateFromFile(const QString &fileName);

// The folder that holds a location's stores.
QString StoresFolder(bool machine);
// The stores of a location (folder names).
QStringList StoreNames(bool machine);
// A store's folder (name matched ignoring case); empty when it does not
// exist.
QString StoreFolder(const QString &storeName, bool machine);
// The certificates of a store folder in file-name order.
QList<TCertificatePtr> StoreCertificates(const QString &folder);
// The localized name of a well-known store; empty for others.
QString StoreLocalizedName(const QString &storeName);

// Name texts of an X.509 name.
QString NameToOidText(const X509_NAME *name);
QString NameToX500Text(const X509_NAME *name);

} // namespace orvcrypto
