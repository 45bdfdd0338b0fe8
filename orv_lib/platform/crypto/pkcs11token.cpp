/*
 * Finds the public key bits of a token's key-exchange key through a PKCS#11 module. The module is
 * loaded and initialised for one call, then each slot with a token gets a session in which key
 * objects are searched by class, usage and optional label. The first object that yields public key
 * bits ends the search. Sessions live inside the module's scope, so they are closed before it is
 * finalised.
 */
#include "orv_lib/platform/crypto/pkcs11token.h"

#include "orv_lib/platform/win/machinesettings.h"

#include <cstring>
#include <vector>

#include <openssl/bn.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <p11-kit/p11-kit.h>

namespace pkcs11token_cpp {

// The loaded and initialised module, released on scope exit.
class TModule
{
public:
    TModule()
    {
        const QString path = orvwin::ReadMachineSetting(QStringLiteral("Sign"), QStringLiteral("TokenModule"));
        if (path.isEmpty())
            return;
        m_ = p11_kit_module_load(path.toLocal8Bit().constData(), 0);
        // A module that failed to initialise must be released but not finalised. Setting m_ to
        // null makes the destructor skip both steps and lets the caller see the failure.
        if (m_ && p11_kit_module_initialize(m_) != CKR_OK) {
            p11_kit_module_release(m_);
            m_ = nullptr;
        }
    }
    ~TModule()
    {
        if (m_) {
            p11_kit_module_finalize(m_);
            p11_kit_module_release(m_);
        }
    }
    CK_FUNCTION_LIST *f() const { return m_; }

private:
    CK_FUNCTION_LIST *m_ = nullptr;
};

class TSession
{
public:
    TSession(CK_FUNCTION_LIST *f, CK_SLOT_ID slot) : f_(f)
    {
        // PKCS#11 requires CKF_SERIAL_SESSION in every open call. Without the read-write flag the
        // session is read-only, which is enough for searching and reading.
        if (f_->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &h_) != CKR_OK)
            h_ = CK_INVALID_HANDLE;
    }
    ~TSession()
    {
        if (h_ != CK_INVALID_HANDLE) {
            if (loggedIn_)
                f_->C_Logout(h_);
            f_->C_CloseSession(h_);
        }
    }
    bool open() const { return h_ != CK_INVALID_HANDLE; }
    CK_SESSION_HANDLE h() const { return h_; }
    bool login(const char *pin)
    {
        const CK_RV rv = f_->C_Login(h_, CKU_USER, reinterpret_cast<unsigned char *>(const_cast<char *>(pin)),
                                     CK_ULONG(std::strlen(pin)));
        // A user who was already logged in counts as success, but loggedIn_ stays false, so the
        // destructor does not end a login this session did not make.
        loggedIn_ = rv == CKR_OK;
        return rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN;
    }

private:
    CK_FUNCTION_LIST *f_;
    CK_SESSION_HANDLE h_ = CK_INVALID_HANDLE;
    bool loggedIn_ = false;
};

// An object must match every attribute in the template. An empty label is left out, so that it
// does not restrict the search.
std::vector<CK_OBJECT_HANDLE> findObjects(CK_FUNCTION_LIST *f, CK_SESSION_HANDLE s, CK_OBJECT_CLASS cls,
                                          CK_ATTRIBUTE_TYPE usage, const QByteArray &label)
{
    CK_BBOOL yes = CK_TRUE;
    std::vector<CK_ATTRIBUTE> tmpl{{CKA_CLASS, &cls, sizeof cls}, {usage, &yes, sizeof yes}};
    if (!label.isEmpty())
        tmpl.push_back({CKA_LABEL, const_cast<char *>(label.constData()), CK_ULONG(label.size())});
    std::vector<CK_OBJECT_HANDLE> out;
    if (f->C_FindObjectsInit(s, tmpl.data(), CK_ULONG(tmpl.size())) != CKR_OK)
        return out;
    CK_OBJECT_HANDLE objs[16];
    CK_ULONG n = 0;
    // Handles arrive in batches of up to 16 until a call returns none: 20 matches may come as 16,
    // 4 and 0.
    while (f->C_FindObjects(s, objs, 16, &n) == CKR_OK && n > 0)
        out.insert(out.end(), objs, objs + n);
    // Ends the search, since a session cannot start another one while this is active.
    f->C_FindObjectsFinal(s);
    return out;
}

QByteArray attribute(CK_FUNCTION_LIST *f, CK_SESSION_HANDLE s, CK_OBJECT_HANDLE o, CK_ATTRIBUTE_TYPE type)
{
    CK_ATTRIBUTE a{type, nullptr, 0};
    // The first call, with a null buffer, only asks for the length. Missing or unreadable values
    // and lengths above 1 MiB (1048576 bytes) give an empty result before anything is allocated.
    if (f->C_GetAttributeValue(s, o, &a, 1) != CKR_OK || a.ulValueLen == CK_UNAVAILABLE_INFORMATION
        || a.ulValueLen == 0 || a.ulValueLen > (1u << 20))
        return QByteArray();
    QByteArray v(int(a.ulValueLen), '\0');
    a.pValue = v.data();
    if (f->C_GetAttributeValue(s, o, &a, 1) != CKR_OK)
        return QByteArray();
    // The second call reports the length really written, which may be shorter than the first
    // answer.
    v.truncate(int(a.ulValueLen));
    return v;
}

// The public key bit string of a key object: from its public key info when
// the token gives one, else from the RSA modulus and exponent.
QByteArray publicKeyBits(CK_FUNCTION_LIST *f, CK_SESSION_HANDLE s, CK_OBJECT_HANDLE o)
{
    const QByteArray spki = attribute(f, s, o, CKA_PUBLIC_KEY_INFO);
    if (!spki.isEmpty()) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(spki.constData());
        X509_PUBKEY *pub = d2i_X509_PUBKEY(nullptr, &p, long(spki.size()));
        const unsigned char *bits = nullptr;
        int len = 0;
        QByteArray out;
        // The bits point into pub, so they are copied before pub is freed.
        if (pub && X509_PUBKEY_get0_param(nullptr, &bits, &len, nullptr, pub) == 1 && len > 0)
            out = QByteArray(reinterpret_cast<const char *>(bits), len);
        X509_PUBKEY_free(pub);
        if (!out.isEmpty())
            return out;
    }
    const QByteArray mod = attribute(f, s, o, CKA_MODULUS);
    const QByteArray exp = attribute(f, s, o, CKA_PUBLIC_EXPONENT);
    if (mod.isEmpty() || exp.isEmpty())
        return QByteArray();
    RSA *rsa = RSA_new();
    // PKCS#11 stores big integers with the highest byte first, the order BN_bin2bn reads.
    BIGNUM *n = BN_bin2bn(reinterpret_cast<const unsigned char *>(mod.constData()), int(mod.size()), nullptr);
    BIGNUM *e = BN_bin2bn(reinterpret_cast<const unsigned char *>(exp.constData()), int(exp.size()), nullptr);
    QByteArray out;
    if (rsa && n && e && RSA_set0_key(rsa, n, e, nullptr) == 1) {
        n = e = nullptr;   // owned by rsa
        unsigned char *der = nullptr;
        // An RSA public key's bit string holds exactly this DER RSAPublicKey, so both ways give
        // the same kind of bytes.
        const int len = i2d_RSAPublicKey(rsa, &der);
        if (len > 0)
            out = QByteArray(reinterpret_cast<const char *>(der), len);
        OPENSSL_free(der);
    }
    // These free the numbers only when rsa did not take them over; otherwise both are null and
    // nothing happens.
    BN_free(n);
    BN_free(e);
    RSA_free(rsa);
    return out;
}

} // namespace pkcs11token_cpp

namespace orvcrypto {

bool TokenPublicKeyBits(const char *pin, QByteArray &bits)
{
    bits.clear();
    pkcs11token_cpp::TModule module;
    CK_FUNCTION_LIST *f = module.f();
    if (!f)
        return false;
    const QByteArray label =
        orvwin::ReadMachineSetting(QStringLiteral("Sign"), QStringLiteral("TokenKeyLabel")).toUtf8();
    CK_ULONG count = 0;
    if (f->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK || count == 0)
        return false;
    std::vector<CK_SLOT_ID> slots(count);
    if (f->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK)
        return false;
    // The second call may report fewer slots than the first, for instance after a token was
    // removed.
    slots.resize(count);
    for (CK_SLOT_ID slot : slots) {
        pkcs11token_cpp::TSession session(f, slot);
        if (!session.open())
            continue;
        // Returning here, not going on to the next slot, keeps a rejected PIN from being tried on
        // other tokens.
        if (pin && !session.login(pin))
            return false;   // a rejected PIN ends the call
        const CK_OBJECT_CLASS cls = pin ? CKO_PRIVATE_KEY : CKO_PUBLIC_KEY;
        // Decrypting or encrypting keys are looked for first, wrapping keys only when those give
        // no bits.
        const CK_ATTRIBUTE_TYPE usages[2] = {pin ? CKA_DECRYPT : CKA_ENCRYPT, pin ? CKA_UNWRAP : CKA_WRAP};
        for (CK_ATTRIBUTE_TYPE usage : usages)
            for (CK_OBJECT_HANDLE o : pkcs11token_cpp::findObjects(f, session.h(), cls, usage, label)) {
                bits = pkcs11token_cpp::publicKeyBits(f, session.h(), o);
                if (!bits.isEmpty())
                    return true;
            }
        // With a PIN, the first slot whose session opens decides the result. Without one, the
        // search goes on to the next token.
        if (pin)
            return false;   // the holder's token has no key-exchange key
    }
    return false;
}

} // namespace orvcrypto
