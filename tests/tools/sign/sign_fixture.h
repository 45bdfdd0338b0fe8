#pragma once
// The signing library loaded with dlopen, its settings in a temporary
// folder, and a small PKI made at run time with OpenSSL.

#include "tools/sign/sign.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace signtest {

#define SIGN_FUNCTIONS(X)                                                                                     \
    X(getStoreList) X(getProviderList) X(getProviderTypeList) X(GetUserID) X(IsTokenPresent) X(StringToData)    \
    X(DataToString) X(FreeFilesHash) X(FreeFileHash) X(DecodeFilesHash) X(EncodeFilesHash) X(GetHashDazData)    \
    X(GetHashFiles) X(GetHashFile) X(EndHash) X(GetHash) X(HashDataS) X(HashData) X(StartHash_) X(StartHash)    \
    X(getAlgorithmFromSign) X(GetHashAlgFromSign) X(GetCertAttrFromSign) X(VerifyDetachedData) X(VerifyData)   \
    X(SignData_) X(SignData) X(CloseProvider) X(AcquireProvider) X(CloseCert) X(IsCertValid) X(IsCertValidDate) \
    X(GetCertAttr) X(GetCertFromString) X(GetCertFromData) X(GetCertFromFile) X(GetCertFromStoreBySN)          \
    X(GetCertFromStore) X(EqualData) X(AssignedData) X(ZerroData) X(FreeData) X(AllocData)

struct TSignLib {
#define SIGN_MEMBER(name) decltype(&::name) name = nullptr;
    SIGN_FUNCTIONS(SIGN_MEMBER)
#undef SIGN_MEMBER
    void *handle = nullptr;
};

// The library, loaded once per process after the environment points its
// stores and machine-wide settings into Env().
const TSignLib &Lib();

// The temporary folder of the process: "user" (XDG_DATA_HOME), "machine"
// (machine stores), "machine.ini" (the machine-wide settings).
QString Env();
QString UserStore(const QString &name);   // created on demand
void WriteMachineSettings(const QString &text);
void WriteFile(const QString &path, const QByteArray &bytes);

// The bytes of a block, then the block released.
QByteArray Take(TData &d);
QByteArray Hex(const TData &d);
TData View(const QByteArray &bytes);

// A key and certificate made with OpenSSL.
struct TTestCert {
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    TTestCert() = default;
    TTestCert(TTestCert &&o) noexcept;
    TTestCert &operator=(TTestCert &&o) noexcept;
    ~TTestCert();
    QByteArray Pem() const;
    QByteArray Der() const;
    QByteArray KeyPem() const;
    // Writes <store>/<base>.pem and, with key, <base>.key.
    void Save(const QString &folder, const QString &base, bool withKey = true) const;
};

enum class TKeyKind { Rsa, Gost2001 };

struct TCertSpec {
    QString subject;                 // "CN=...,O=..." in encoded order
    const TTestCert *issuer = nullptr; // null: self-signed
    int fromDays = -1, toDays = 365;  // validity relative to now
    long serial = 1;
    bool ca = false;
    TKeyKind kind = TKeyKind::Rsa;
    EVP_PKEY *publicKey = nullptr;     // the certificate's key made elsewhere
};
TTestCert MakeCert(const TCertSpec &spec);

bool GostAvailable();

} // namespace signtest
