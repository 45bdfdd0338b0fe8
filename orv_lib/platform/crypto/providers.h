#pragma once
// Providers and provider types of this system, the GOST engine, and private
// keys.
//
// The provider table: built-in "Default RSA Provider" (type 1, OpenSSL's
// default provider) and "GOST R 34.10-2001 Provider" (type 75, the GOST
// engine), plus the lines of section [SignProviders] of the machine-wide
// settings (provider name=type number), which add providers or change a
// built-in one's type.

#include <QtCore/QList>
#include <QtCore/QString>

typedef struct evp_pkey_st EVP_PKEY;

namespace orvcrypto {

struct TProviderInfo {
    QString Name;
    quint32 Type = 0;
};

// Type name and number of the provider types this system knows.
QList<TProviderInfo> ProviderTypes();
// The installed providers (built-in first, then the settings).
QList<TProviderInfo> Providers();
// The default provider of a type (the first of that type); empty Name when
// there is none.
TProviderInfo DefaultProvider(quint32 type);
// True when a provider of that name (ignoring case) has that type; an empty
// name asks for the default provider of the type.
bool ProviderExists(const QString &name, quint32 type);

// Loads the GOST engine once per process and makes it the default for the
// GOST algorithms; false when it is not installed.
bool LoadGostEngine();

// The private key at a key location: a PEM file (".key"), or a ".p11" file
// holding a PKCS#11 URI (loaded through OpenSSL's "pkcs11" engine when that
// is installed).  Null when it cannot be loaded; the caller frees it.
EVP_PKEY *LoadPrivateKey(const QString &keyFile);

} // namespace orvcrypto
