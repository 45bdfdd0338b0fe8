/*
 * Reads X.509 certificates from folders that act as certificate stores, describes them as text and
 * checks their chains with OpenSSL. StoresFolder gives the root for the user or the machine,
 * StoreFolder turns a store name into a path under it, and StoreCertificates loads the files there
 * through CertificateFromFile and CertificateFromData. ChainStatus goes back through the same path
 * to load the ROOT and CA stores on each call, so a change on disk takes effect at the next check.
 * The helpers in certstore_cpp turn names into text and OpenSSL errors into trust status bits.
 */
#include "orv_lib/platform/crypto/certstore.h"

#include "orv_lib/platform/crypto/providers.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <ctime>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace certstore_cpp {

// ASN1_STRING_to_UTF8 allocates the buffer, so it must go back through OPENSSL_free. A value that
// can't be converted gives an empty string, the same as an empty value.
QString entryValue(const X509_NAME_ENTRY *e)
{
    unsigned char *utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(e));
    if (n < 0)
        return QString();
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n);
    OPENSSL_free(utf8);
    return s;
}

// The last argument 1 asks for the dotted number even when OpenSSL knows a name for the object.
QString oidText(const ASN1_OBJECT *obj)
{
    char buf[128];
    const int n = OBJ_obj2txt(buf, int(sizeof buf), obj, 1);
    // OBJ_obj2txt returns the length the whole text needs, which may exceed the buffer. A text of
    // 140 characters is therefore cut to the 127 that were stored.
    return n > 0 ? QString::fromLatin1(buf, std::min(n, int(sizeof buf) - 1)) : QString();
}

// The name text's quoting: a value with a separator or a quote, or with
// blanks at either end, goes between double quotes with quotes doubled.
QString quoted(const QString &v)
{
    static const QString special = QStringLiteral(",+=\"\r\n<>#;");
    // front() and back() need a character, so an empty value is tested first; it stays unquoted.
    bool need = v.isEmpty() ? false : (v.front().isSpace() || v.back().isSpace());
    for (QChar c : v)
        if (special.contains(c))
            need = true;
    if (!need)
        return v;
    // Inner quotes are doubled before the outer pair is added, so the outer pair stays single: a
    // "b" becomes "a ""b""".
    QString out = v;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString x500Key(const ASN1_OBJECT *obj)
{
    struct Key { int nid; const char *key; };
    static const Key keys[] = {
        {NID_commonName, "CN"}, {NID_localityName, "L"}, {NID_organizationName, "O"},
        {NID_organizationalUnitName, "OU"}, {NID_countryName, "C"}, {NID_stateOrProvinceName, "S"},
        {NID_streetAddress, "STREET"}, {NID_pkcs9_emailAddress, "E"}, {NID_title, "T"},
        {NID_givenName, "G"}, {NID_initials, "I"}, {NID_surname, "SN"}, {NID_domainComponent, "DC"},
        {NID_serialNumber, "SERIALNUMBER"},
    };
    const int nid = OBJ_obj2nid(obj);
    for (const Key &k : keys)
        if (k.nid == nid)
            return QString::fromLatin1(k.key);
    // A type without a short key keeps its number, such as OID.2.5.4.5 for one that is not in the
    // table.
    return QStringLiteral("OID.") + oidText(obj);
}

// Joins the entries as key=value in encoded order, with key turning each entry's type into text.
// Entries with the same set number form one multi-valued part and are joined by " + " instead of
// the separator: set numbers 0, 1, 1, 2 give "a, b + c, d" when the separator is ", ".
template<typename KeyFn>
QString nameText(const X509_NAME *name, KeyFn key, const QString &separator)
{
    QString out;
    int lastSet = -1;
    const int n = X509_NAME_entry_count(name);
    for (int i = 0; i < n; ++i) {
        const X509_NAME_ENTRY *e = X509_NAME_get_entry(name, i);
        const int set = X509_NAME_ENTRY_set(e);
        if (i > 0)
            out += set == lastSet ? QStringLiteral(" + ") : separator;
        lastSet = set;
        out += key(X509_NAME_ENTRY_get_object(e)) + QLatin1Char('=') + quoted(entryValue(e));
    }
    return out;
}

// The name must be a single path component because StoreFolder appends it to the stores folder;
// ".." would otherwise lead to the parent folder.
bool validName(const QString &storeName)
{
    return !storeName.isEmpty() && !storeName.contains(QLatin1Char('/')) && !storeName.contains(QLatin1Char('\\'))
        && storeName != QLatin1String(".") && storeName != QLatin1String("..");
}

// Verification state collected by the callback.
struct TChainState {
    // Trust bits of all errors seen so far, joined by OR; 0 means that none was reported.
    quint32 error = 0;
};

// Several OpenSSL errors share one trust bit. An error without a case of its own gives
// CERT_TRUST_IS_NOT_VALID_FOR_USAGE, so the result is never 0 and a failure can't look like a
// clean chain.
quint32 trustBit(int err)
{
    switch (err) {
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return orvcrypto::CERT_TRUST_IS_NOT_TIME_VALID;
    case X509_V_ERR_CERT_REVOKED:
        return orvcrypto::CERT_TRUST_IS_REVOKED;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
        return orvcrypto::CERT_TRUST_IS_NOT_SIGNATURE_VALID;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return orvcrypto::CERT_TRUST_IS_UNTRUSTED_ROOT;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return orvcrypto::CERT_TRUST_IS_PARTIAL_CHAIN;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        return orvcrypto::CERT_TRUST_INVALID_BASIC_CONSTRAINTS;
    case X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION:
        return orvcrypto::CERT_TRUST_INVALID_EXTENSION;
    case X509_V_ERR_INVALID_POLICY_EXTENSION:
    case X509_V_ERR_NO_EXPLICIT_POLICY:
        return orvcrypto::CERT_TRUST_INVALID_POLICY_CONSTRAINTS;
    case X509_V_ERR_PERMITTED_VIOLATION:
    case X509_V_ERR_EXCLUDED_VIOLATION:
    case X509_V_ERR_SUBTREE_MINMAX:
    case X509_V_ERR_UNSUPPORTED_CONSTRAINT_TYPE:
    case X509_V_ERR_UNSUPPORTED_NAME_SYNTAX:
        return orvcrypto::CERT_TRUST_INVALID_NAME_CONSTRAINTS;
    default:
        return orvcrypto::CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
    }
}

// Since errors are overridden here, X509_verify_cert can report success for a bad chain, and the
// collected bits must decide. An expired certificate under an untrusted root gives 0x01 | 0x20 =
// 0x21.
int verifyCallback(int ok, X509_STORE_CTX *ctx)
{
    if (!ok) {
        auto *state = static_cast<TChainState *>(X509_STORE_CTX_get_app_data(ctx));
        state->error |= trustBit(X509_STORE_CTX_get_error(ctx));
    }
    return 1;   // go on: every error of the chain is collected
}

// Only the last suffix is replaced, so "a.b.pem" looks for "a.b.key" and then "a.b.p11". When both
// exist, the ".key" file wins.
QString keyFileBeside(const QString &certFile)
{
    const QFileInfo fi(certFile);
    const QString base = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName();
    for (const char *ext : {".key", ".p11"}) {
        const QString k = base + QLatin1String(ext);
        if (QFileInfo::exists(k))
            return k;
    }
    return QString();
}

} // namespace certstore_cpp

namespace orvcrypto {

// Adds a reference of its own, which the destructor releases; the caller still has to free the one
// it holds. cert must not be null.
TCertificate::TCertificate(X509 *cert, const QString &keyFile) : cert_(cert), keyFile_(keyFile)
{
    X509_up_ref(cert_);
}

TCertificate::~TCertificate()
{
    X509_free(cert_);
}

quint32 TCertificate::KeySpec() const
{
    const uint32_t ku = X509_get_key_usage(cert_);
    // OpenSSL returns UINT32_MAX when the certificate has no key usage extension, which means its
    // use is not restricted.
    if (ku == UINT32_MAX)
        return AT_KEYEXCHANGE;
    const bool exchange = ku & (KU_KEY_ENCIPHERMENT | KU_KEY_AGREEMENT | KU_DATA_ENCIPHERMENT);
    const bool sign = ku & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION);
    // A key with both kinds of use counts as an exchange key, and so does one with neither, such
    // as a key for certificate signing only.
    return sign && !exchange ? AT_SIGNATURE : AT_KEYEXCHANGE;
}

QString TCertificate::SubjectOidText() const
{
    return NameToOidText(X509_get_subject_name(cert_));
}

QString TCertificate::IssuerX500Text() const
{
    return NameToX500Text(X509_get_issuer_name(cert_));
}

QString TCertificate::SerialHex() const
{
    BIGNUM *bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert_), nullptr);
    if (!bn)
        return QString();
    // BN_bn2bin writes no leading zero bytes: serial 256 gives "0100", while an encoded 00 C1
    // gives "C1".
    QByteArray bytes(BN_num_bytes(bn), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char *>(bytes.data()));
    BN_free(bn);
    // Serial 0 takes no bytes in a BIGNUM, so one zero byte is put in to give "00".
    if (bytes.isEmpty())
        bytes = QByteArray(1, '\0');
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Each value is searched by itself, without its key or quotes, so text that spans two values
// doesn't match.
bool TCertificate::SubjectContains(const QString &text) const
{
    if (text.isEmpty())
        return true;
    const X509_NAME *name = X509_get_subject_name(cert_);
    for (int i = 0; i < X509_NAME_entry_count(name); ++i)
        if (certstore_cpp::entryValue(X509_NAME_get_entry(name, i)).contains(text, Qt::CaseInsensitive))
            return true;
    return false;
}

bool TCertificate::IsValidDate() const
{
    const time_t now = std::time(nullptr);
    const ASN1_TIME *nb = X509_get0_notBefore(cert_);
    const ASN1_TIME *na = X509_get0_notAfter(cert_);
    if (!nb || !na)
        return false;
    const int before = ASN1_TIME_cmp_time_t(nb, now);
    const int after = ASN1_TIME_cmp_time_t(na, now);
    // The comparison returns -2 on a malformed time. Without the explicit test, a bad NotBefore
    // would pass as being in the past, because -2 <= 0.
    return before != -2 && after != -2 && before <= 0 && after >= 0;
}

// When an allocation or the context set-up fails, the result is false and both words stay 0, so
// callers must check the result before they read errorStatus.
bool TCertificate::ChainStatus(quint32 &errorStatus, quint32 &infoStatus) const
{
    errorStatus = infoStatus = 0;
    X509_STORE *store = X509_STORE_new();
    STACK_OF(X509) *untrusted = sk_X509_new_null();
    X509_STORE_CTX *ctx = X509_STORE_CTX_new();
    bool built = false;
    if (store && untrusted && ctx) {
        // sk_X509_push stores the bare pointer without taking a reference, so this list keeps the
        // intermediates alive until the verification is over.
        QList<TCertificatePtr> keep;
        for (bool machine : {false, true}) {
            for (const TCertificatePtr &c : StoreCertificates(StoreFolder(QStringLiteral("ROOT"), machine))) {
                X509_STORE_add_cert(store, c->Cert());
                keep << c;
            }
            for (const TCertificatePtr &c : StoreCertificates(StoreFolder(QStringLiteral("CA"), machine))) {
                sk_X509_push(untrusted, c->Cert());
                keep << c;
            }
        }
        certstore_cpp::TChainState state;
        if (X509_STORE_CTX_init(ctx, store, cert_, untrusted) == 1) {
            X509_STORE_CTX_set_app_data(ctx, &state);
            X509_STORE_CTX_set_verify_cb(ctx, &certstore_cpp::verifyCallback);
            const int rc = X509_verify_cert(ctx);
            // Only a negative code means that the check could not run. A chain with errors still
            // counts as built, and its faults are in errorStatus.
            built = rc >= 0;
            // Covers a failure that did not go through the callback, so that errorStatus can't
            // stay 0 after it.
            if (rc <= 0 && state.error == 0)
                state.error = certstore_cpp::trustBit(X509_STORE_CTX_get_error(ctx));
            errorStatus = state.error;
            // Information bits reuse the numbers of error bits: 0x08 means self-signed here but a
            // bad signature in errorStatus. The two words must not be merged.
            if (X509_get_extension_flags(cert_) & EXFLAG_SS)
                infoStatus |= CERT_TRUST_IS_SELF_SIGNED;
            STACK_OF(X509) *chain = X509_STORE_CTX_get0_chain(ctx);
            // The chain includes the certificate itself, so more than one entry means an issuer
            // was found. The stack belongs to ctx and must not be freed here.
            if (chain && sk_X509_num(chain) > 1)
                infoStatus |= CERT_TRUST_HAS_NAME_MATCH_ISSUER;
            if (errorStatus == 0)
                infoStatus |= CERT_TRUST_HAS_PREFERRED_ISSUER;
        }
    }
    // The context goes first because it refers to the stack and the store. These calls accept
    // null, so a partly failed allocation ends here too; sk_X509_free releases the stack but not
    // its certificates.
    X509_STORE_CTX_free(ctx);
    sk_X509_free(untrusted);
    X509_STORE_free(store);
    return built;
}

bool TCertificate::IsChainValid() const
{
    quint32 e = 0, i = 0;
    // Both tests are needed, since a check that could not run also leaves e at 0.
    return ChainStatus(e, i) && e == 0;
}

TCertificatePtr CertificateFromData(const QByteArray &bytes)
{
    static const char header[] = "-----BEGIN CERTIFICATE-----";
    X509 *x = nullptr;
    // The header has 27 characters, so at least one byte must follow it. It must also stand at the
    // very start: PEM data with text before it is parsed as DER and gives null.
    if (bytes.size() >= 28 && bytes.startsWith(header)) {
        BIO *bio = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
        if (bio)
            x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
    } else if (!bytes.isEmpty()) {
        // d2i_X509 moves the pointer it is given, hence the separate variable p.
        const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        x = d2i_X509(nullptr, &p, long(bytes.size()));
    }
    if (!x)
        return nullptr;
    // The new object holds its own reference, so the one from parsing is released right after.
    auto c = std::make_shared<TCertificate>(x);
    X509_free(x);
    return c;
}

TCertificatePtr CertificateFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (fileName.isEmpty() || !f.open(QIODevice::ReadOnly))
        return nullptr;
    TCertificatePtr c = CertificateFromData(f.readAll());
    if (!c)
        return nullptr;
    // The key file can only be set on construction, so a second object is made around the same
    // X509.
    auto withKey = std::make_shared<TCertificate>(c->Cert(), certstore_cpp::keyFileBeside(fileName));
    return withKey;
}

QString StoresFolder(bool machine)
{
    if (machine)
        return orvwin::ReadMachineSetting(QStringLiteral("Sign"), QStringLiteral("MachineStores"),
                                          QStringLiteral("/etc/tessaron/certstore"));
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset variable reads as an empty string, so unset and empty both lead to the default.
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/tessaron/certstore");
}

QStringList StoreNames(bool machine)
{
    return QDir(StoresFolder(machine)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QString StoreFolder(const QString &storeName, bool machine)
{
    if (!certstore_cpp::validName(storeName))
        return QString();
    const QString path = orvwin::ResolvePathCase(StoresFolder(machine) + QLatin1Char('/') + storeName);
    // A missing store and a plain file of that name both give an empty path, which
    // StoreCertificates turns into an empty list.
    return QFileInfo(path).isDir() ? path : QString();
}

QList<TCertificatePtr> StoreCertificates(const QString &folder)
{
    QList<TCertificatePtr> out;
    // QDir takes an empty path as the current directory, so without this test a missing store
    // would list unrelated files.
    if (folder.isEmpty())
        return out;
    const QStringList files = QDir(folder).entryList(
        {QStringLiteral("*.pem"), QStringLiteral("*.crt"), QStringLiteral("*.der")}, QDir::Files, QDir::Name);
    // A file that can't be read or parsed is skipped without notice, so one bad file doesn't hide
    // the rest of the store.
    for (const QString &f : files)
        if (TCertificatePtr c = CertificateFromFile(folder + QLatin1Char('/') + f))
            out << c;
    return out;
}

QString StoreLocalizedName(const QString &storeName)
{
    struct Name { const char *store; const char *localized; };
    static const Name names[] = {
        {"MY", "Personal"},
        {"ROOT", "Trusted Root Certification Authorities"},
        {"CA", "Intermediate Certification Authorities"},
        {"AddressBook", "Other People"},
        {"TrustedPeople", "Trusted People"},
        {"TrustedPublisher", "Trusted Publishers"},
        {"Disallowed", "Untrusted Certificates"},
        {"REQUEST", "Certificate Enrollment Requests"},
    };
    for (const Name &n : names)
        if (storeName.compare(QLatin1String(n.store), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(n.localized);
    return QString();
}

QString NameToOidText(const X509_NAME *name)
{
    return certstore_cpp::nameText(name, certstore_cpp::oidText, QStringLiteral("\r\n"));
}

QString NameToX500Text(const X509_NAME *name)
{
    return certstore_cpp::nameText(name, certstore_cpp::x500Key, QStringLiteral(", "));
}

} // namespace orvcrypto
