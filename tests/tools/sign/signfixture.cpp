/*
 * Keeps the tests' working state under one temporary directory: Env() creates it on first use, and
 * the settings file, user stores and saved certificates go beneath it. Lib() sets the environment,
 * writes default machine settings if none exist, then loads the library and resolves its exports
 * once for the process. MakeCert() builds certificates with OpenSSL alone, and the TTestCert it
 * returns owns both key and certificate. Machine settings that must be in place when the library
 * loads have to be written before the first Lib() call.
 */
#include "sign_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cstdlib>
#include <dlfcn.h>

#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace signtest {

namespace signfixture_cpp {

QTemporaryDir &tempDir()
{
    // Created on the first call; the folder and its contents are removed when the process exits
    // normally.
    static QTemporaryDir dir;
    return dir;
}

} // namespace signfixture_cpp

QString Env()
{
    return signfixture_cpp::tempDir().path();
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // ASSERT_TRUE returns from this function only, so after a failed open the caller goes on with
    // the failure recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void WriteMachineSettings(const QString &text)
{
    WriteFile(Env() + QStringLiteral("/machine.ini"), text.toUtf8());
}

QString UserStore(const QString &name)
{
    const QString folder = Env() + QStringLiteral("/user/tessaron/certstore/") + name;
    QDir().mkpath(folder);
    return folder;
}

const TSignLib &Lib()
{
    static TSignLib lib = [] {
        TSignLib l;
        // Both variables are set before dlopen, so code that runs while the library loads sees
        // them too.
        qputenv("XDG_DATA_HOME", (Env() + QStringLiteral("/user")).toUtf8());
        qputenv("ORV_MACHINE_SETTINGS", (Env() + QStringLiteral("/machine.ini")).toUtf8());
        if (!QFileInfo::exists(Env() + QStringLiteral("/machine.ini")))
            WriteMachineSettings(QStringLiteral("[Sign]\nMachineStores=%1/machine\n").arg(Env()));
        l.handle = dlopen(ORV_SIGN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!l.handle)
            ADD_FAILURE() << dlerror();
// With a null handle each pointer stays null and records its own failure, so a failed load still
// yields a table, but one whose entries must not be called.
#define SIGN_RESOLVE(name)                                                                                  \
    l.name = reinterpret_cast<decltype(&::name)>(l.handle ? dlsym(l.handle, #name) : nullptr);               \
    if (!l.name)                                                                                            \
        ADD_FAILURE() << "missing export " #name;
        SIGN_FUNCTIONS(SIGN_RESOLVE)
#undef SIGN_RESOLVE
        return l;
    }();
    return lib;
}

QByteArray Take(TData &d)
{
    // Copied before FreeData because the bytes belong to the block; a null Data gives an empty
    // array.
    QByteArray b = d.Data ? QByteArray(reinterpret_cast<const char *>(d.Data), qsizetype(d.Size)) : QByteArray();
    SIGNBOOL ok = 0;
    Lib().FreeData(&d, &ok);
    return b;
}

QByteArray Hex(const TData &d)
{
    return QByteArray(reinterpret_cast<const char *>(d.Data), qsizetype(d.Size)).toHex();
}

TData View(const QByteArray &bytes)
{
    // Borrows the array's buffer without copying: bytes must outlive the view, and the view must
    // not go to Take(), which releases its block.
    return TData{reinterpret_cast<uint8_t *>(const_cast<char *>(bytes.constData())), uint32_t(bytes.size())};
}

TTestCert::TTestCert(TTestCert &&o) noexcept : key(o.key), cert(o.cert)
{
    o.key = nullptr;
    o.cert = nullptr;
}

TTestCert &TTestCert::operator=(TTestCert &&o) noexcept
{
    // The swap hands the old pair to o, whose destructor frees it.
    std::swap(key, o.key);
    std::swap(cert, o.cert);
    return *this;
}

TTestCert::~TTestCert()
{
    EVP_PKEY_free(key);
    X509_free(cert);
}

namespace signfixture_cpp {

QByteArray bioBytes(BIO *bio)
{
    char *p = nullptr;
    const long n = BIO_get_mem_data(bio, &p);
    // The pointer leads into the BIO's own memory, so the copy must come before BIO_free; the
    // caller gives up the BIO.
    QByteArray b(p, int(n));
    BIO_free(bio);
    return b;
}

} // namespace signfixture_cpp

QByteArray TTestCert::Pem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    return signfixture_cpp::bioBytes(bio);
}

QByteArray TTestCert::Der() const
{
    unsigned char *der = nullptr;
    // With a null output pointer i2d_X509 allocates the buffer itself, hence the OPENSSL_free
    // below.
    const int n = i2d_X509(cert, &der);
    QByteArray b(reinterpret_cast<const char *>(der), n);
    OPENSSL_free(der);
    return b;
}

QByteArray TTestCert::KeyPem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    return signfixture_cpp::bioBytes(bio);
}

void TTestCert::Save(const QString &folder, const QString &base, bool withKey) const
{
    WriteFile(folder + QLatin1Char('/') + base + QStringLiteral(".pem"), Pem());
    if (withKey)
        WriteFile(folder + QLatin1Char('/') + base + QStringLiteral(".key"), KeyPem());
}

bool GostAvailable()
{
    static const bool loaded = [] {
        ENGINE *e = ENGINE_by_id("gost");
        if (!e)
            return false;
        const bool ok = ENGINE_init(e) == 1 && ENGINE_set_default(e, ENGINE_METHOD_ALL) == 1;
        // Only the reference from ENGINE_init is dropped here; the default tables hold their own,
        // so the engine stays usable.
        if (ok)
            ENGINE_finish(e);
        ENGINE_free(e);
        return ok && EVP_get_digestbyname("md_gost94") != nullptr;
    }();
    return loaded;
}

TTestCert MakeCert(const TCertSpec &spec)
{
    TTestCert c;
    EVP_PKEY_CTX *kctx = nullptr;
    if (spec.publicKey) {
        // The destructor of c frees its key, so a key made elsewhere needs an extra reference.
        EVP_PKEY_up_ref(spec.publicKey);
        c.key = spec.publicKey;
    } else if (spec.kind == TKeyKind::Rsa) {
        kctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
        EVP_PKEY_keygen_init(kctx);
        EVP_PKEY_CTX_set_rsa_keygen_bits(kctx, 1024);
    } else {
        kctx = EVP_PKEY_CTX_new_id(NID_id_GostR3410_2001, nullptr);
        EVP_PKEY_keygen_init(kctx);
        EVP_PKEY_CTX_ctrl_str(kctx, "paramset", "A");
    }
    if (kctx)
        EVP_PKEY_keygen(kctx, &c.key);
    EVP_PKEY_CTX_free(kctx);
    c.cert = X509_new();
    // The encoded value 2 means X.509 version 3, which the extensions below require.
    X509_set_version(c.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.cert), spec.serial);
    X509_gmtime_adj(X509_getm_notBefore(c.cert), long(spec.fromDays) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(c.cert), long(spec.toDays) * 86400);
    X509_NAME *name = X509_NAME_new();
    // Each part is appended at the end, so the written order becomes the encoded order. A value
    // can't contain a comma, because the split would cut it.
    for (const QString &part : spec.subject.split(QLatin1Char(','))) {
        const int eq = part.indexOf(QLatin1Char('='));
        X509_NAME_add_entry_by_txt(name, part.left(eq).toUtf8().constData(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char *>(part.mid(eq + 1).toUtf8().constData()), -1,
                                   -1, 0);
    }
    X509_set_subject_name(c.cert, name);
    X509_set_issuer_name(c.cert, spec.issuer ? X509_get_subject_name(spec.issuer->cert) : name);
    X509_NAME_free(name);
    X509_set_pubkey(c.cert, c.key);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, spec.issuer ? spec.issuer->cert : c.cert, c.cert, nullptr, nullptr, 0);
    auto ext = [&](int nid, const char *value) {
        X509_EXTENSION *e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(c.cert, e, -1);
        X509_EXTENSION_free(e);
    };
    ext(NID_basic_constraints, spec.ca ? "critical,CA:TRUE" : "CA:FALSE");
    // The hash is taken from the subject's public key, so X509_set_pubkey has to run first.
    ext(NID_subject_key_identifier, "hash");
    if (spec.ca)
        ext(NID_key_usage, "critical,keyCertSign,cRLSign");
    EVP_PKEY *signKey = spec.issuer ? spec.issuer->key : c.key;
    const EVP_MD *md = spec.kind == TKeyKind::Gost2001 && !spec.issuer ? EVP_get_digestbyname("md_gost94") : EVP_sha256();
    // The signing key decides the digest: a GOST issuer forces md_gost94 even for an RSA subject,
    // while a GOST subject under an RSA issuer keeps SHA-256.
    if (EVP_PKEY_get_base_id(signKey) == NID_id_GostR3410_2001)
        md = EVP_get_digestbyname("md_gost94");
    X509_sign(c.cert, signKey, md);
    return c;
}

} // namespace signtest
