// Certificates from stores, files and data; their names, dates and chains;
// the provider of a certificate's key.
#include "tools/sign/certexports.h"

#include "orv_lib/platform/crypto/providers.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QFile>

#include <openssl/evp.h>

namespace certexports_cpp {

TCertHandle handOut(const orvcrypto::TCertificatePtr &c)
{
    // Handle 0 stands for "no certificate", so the exported functions can pass a failed lookup
    // straight through.
    return c ? TCertHandle(signlib::Certificates().Add(c)) : 0;
}

orvcrypto::TCertificatePtr cert(TCertHandle h)
{
    return signlib::Certificates().Get(signlib::HandleId(h));
}

} // namespace certexports_cpp

namespace signlib {

TKeyProvider::~TKeyProvider()
{
    // EVP_PKEY_free accepts null, so a provider whose key failed to load can be destroyed like any
    // other.
    EVP_PKEY_free(Key);
}

THandleTable<orvcrypto::TCertificate> &Certificates()
{
    // Created on the first call and shared by all the exported functions, so a handle given out by
    // one is understood by the others.
    static THandleTable<orvcrypto::TCertificate> table;
    return table;
}

THandleTable<TKeyProvider> &KeyProviders()
{
    static THandleTable<TKeyProvider> table;
    return table;
}

QByteArray SubjectText(const orvcrypto::TCertificate &cert)
{
    return ToText(cert.SubjectOidText());
}

} // namespace signlib

// Prefers the first match with a valid chain, then the first one within its dates, then simply the
// first match. With A expired, B in date but without a valid chain and C with a valid chain, C is
// returned; without C it is B, and A if it is alone. A returned handle therefore does not mean
// that the certificate is valid.
SIGN_EXPORT SIGNSTATUS GetCertFromStore(const char *StoreName, const char *Subject, SIGNBOOL MachineStore,
                                        TCertHandle *Cert)
{
    return signlib::Guard(
        [&] {
            *Cert = 0;
            const QString folder = orvcrypto::StoreFolder(signlib::FromText(StoreName), MachineStore != 0);
            // An unknown store is not raised as an error; the handle just stays 0.
            if (folder.isEmpty())
                return;
            const QString subject = signlib::FromText(Subject);
            QList<orvcrypto::TCertificatePtr> found;
            for (const auto &c : orvcrypto::StoreCertificates(folder))
                if (c->SubjectContains(subject))
                    found << c;
            for (const auto &c : found)
                if (c->IsChainValid()) {
                    *Cert = certexports_cpp::handOut(c);
                    return;
                }
            for (const auto &c : found)
                if (c->IsValidDate()) {
                    *Cert = certexports_cpp::handOut(c);
                    return;
                }
            if (!found.isEmpty())
                *Cert = certexports_cpp::handOut(found.first());
        },
        [&] { *Cert = 0; });
}

SIGN_EXPORT SIGNSTATUS GetCertFromStoreBySN(const char *StoreName, const char *SerialHex, const char *Issuer,
                                            SIGNBOOL MachineStore, TCertHandle *Cert)
{
    return signlib::Guard(
        [&] {
            *Cert = 0;
            const QString folder = orvcrypto::StoreFolder(signlib::FromText(StoreName), MachineStore != 0);
            if (folder.isEmpty() || !SerialHex)
                return;
            const QString serial = signlib::FromText(SerialHex);
            const QString issuer = signlib::FromText(Issuer);
            // The first match in store order wins; dates and chains are not looked at here.
            for (const auto &c : orvcrypto::StoreCertificates(folder)) {
                if (c->SerialHex().compare(serial, Qt::CaseInsensitive) != 0)
                    continue;
                // An empty Issuer accepts any issuer. Otherwise the certificate's issuer text, cut
                // to its first 4096 characters, must equal it as a whole, ignoring case.
                if (!issuer.isEmpty() && c->IssuerX500Text().left(4096).compare(issuer, Qt::CaseInsensitive) != 0)
                    continue;
                *Cert = certexports_cpp::handOut(c);
                return;
            }
        },
        [&] { *Cert = 0; });
}

SIGN_EXPORT SIGNSTATUS GetCertFromFile(const char *FileName, TCertHandle *Cert)
{
    return signlib::Guard(
        [&] {
            *Cert = 0;
            if (!FileName)
                return;
            *Cert = certexports_cpp::handOut(
                orvcrypto::CertificateFromFile(orvwin::LocalPath(signlib::FromText(FileName))));
        },
        [&] { *Cert = 0; });
}

SIGN_EXPORT SIGNSTATUS GetCertFromData(const void *Data, uint32_t Size, TCertHandle *Cert)
{
    return signlib::Guard(
        [&] {
            *Cert = 0;
            // Null or empty input leaves the handle at 0. The QByteArray made below copies the
            // bytes, so they need to last only for this call.
            if (!Data || Size == 0)
                return;
            *Cert = certexports_cpp::handOut(
                orvcrypto::CertificateFromData(QByteArray(static_cast<const char *>(Data), qsizetype(Size))));
        },
        [&] { *Cert = 0; });
}

SIGN_EXPORT SIGNSTATUS GetCertFromString(const char *Text, TCertHandle *Cert)
{
    return signlib::Guard(
        [&] {
            *Cert = 0;
            // The text is read up to its terminating zero, so binary data that may contain zero
            // bytes has to go through GetCertFromData.
            if (!Text)
                return;
            *Cert = certexports_cpp::handOut(orvcrypto::CertificateFromData(QByteArray(Text)));
        },
        [&] { *Cert = 0; });
}

SIGN_EXPORT SIGNSTATUS GetCertAttr(TCertHandle Cert, char *Buffer, uint32_t *BufLen, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            const auto c = certexports_cpp::cert(Cert);
            // BufLen carries the buffer's size in and the text's length out, so the size must be
            // saved before the field is cleared. Ok becomes 1 only when the resulting length is
            // not 0.
            const quint32 capacity = *BufLen;
            *BufLen = 0;
            if (!c)
                return;
            *BufLen = signlib::CopyNameText(signlib::SubjectText(*c), Buffer, capacity);
            *Ok = *BufLen != 0;
        },
        [&] {
            *BufLen = 0;
            *Ok = 0;
        });
}

SIGN_EXPORT SIGNSTATUS IsCertValidDate(TCertHandle Cert, SIGNBOOL *Valid)
{
    return signlib::Guard(
        [&] {
            // A handle without a certificate gives 0, the same answer as an expired one.
            const auto c = certexports_cpp::cert(Cert);
            *Valid = c && c->IsValidDate() ? 1 : 0;
        },
        [&] { *Valid = 0; });
}

SIGN_EXPORT SIGNSTATUS IsCertValid(TCertHandle Cert, uint32_t *ErrorStatus, uint32_t *InfoStatus, SIGNBOOL *Valid)
{
    return signlib::Guard(
        [&] {
            *Valid = 0;
            *ErrorStatus = *InfoStatus = 0;
            const auto c = certexports_cpp::cert(Cert);
            // Both status values are 0 here too, so a caller must look at Valid and not take a
            // zero ErrorStatus as success.
            if (!c)
                return;
            quint32 e = 0, i = 0;
            // Both statuses are passed on even when the check fails, so the caller can see the
            // reason. Information bits alone do not make a certificate invalid.
            const bool built = c->ChainStatus(e, i);
            *ErrorStatus = e;
            *InfoStatus = i;
            *Valid = built && e == 0 ? 1 : 0;
        },
        [&] { *Valid = 0; });
}

SIGN_EXPORT SIGNSTATUS CloseCert(TCertHandle *Cert, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            // The caller's variable is cleared only when the entry was really removed. A null
            // pointer or an unknown handle leaves Ok at 0 and the variable as it was.
            if (Cert && signlib::Certificates().Remove(signlib::HandleId(*Cert))) {
                *Cert = 0;
                *Ok = 1;
            }
        },
        [&] { *Ok = 0; });
}

SIGN_EXPORT SIGNSTATUS AcquireProvider(TCertHandle Cert, TProvHandle *Prov, uint32_t *KeySpec, SIGNBOOL *HasKeyInfo,
                                       SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Prov = 0;
            *KeySpec = 0;
            *HasKeyInfo = 0;
            *Ok = 0;
            const auto c = certexports_cpp::cert(Cert);
            // HasKeyInfo and Ok answer different questions. Without a key file both stay 0; with a
            // key file that cannot be loaded, KeySpec and HasKeyInfo are set while Prov and Ok
            // stay 0.
            if (!c || c->KeyFile().isEmpty())
                return;
            *KeySpec = c->KeySpec();
            *HasKeyInfo = 1;
            // The provider owns the key from the moment it is loaded, and its destructor frees it.
            // It enters the table only with a key, so a handle is never given out for one without.
            auto provider = std::make_shared<signlib::TKeyProvider>();
            provider->Key = orvcrypto::LoadPrivateKey(c->KeyFile());
            provider->KeySpec = *KeySpec;
            if (!provider->Key)
                return;
            *Prov = TProvHandle(signlib::KeyProviders().Add(provider));
            *Ok = 1;
        },
        [&] {
            *Prov = 0;
            *Ok = 0;
        });
}

SIGN_EXPORT SIGNSTATUS CloseProvider(TProvHandle *Prov, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            // Follows the same rule as CloseCert: the handle is set to 0 only after a successful
            // removal.
            if (Prov && signlib::KeyProviders().Remove(signlib::HandleId(*Prov))) {
                *Prov = 0;
                *Ok = 1;
            }
        },
        [&] { *Ok = 0; });
}
