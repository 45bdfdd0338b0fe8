// Token presence and the holder's identity texts, against a software token
// (softhsm2) made here, and the identity encoding itself.
#include "sign_fixture.h"

#include "tools/sign/identitytext.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <cstring>

#include <nettle/md2.h>
#include <openssl/bn.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/rsa.h>
#include <p11-kit/p11-kit.h>

namespace test_token_cpp {

using signtest::Lib;

TEST(SignIdentityText, SmallInputsWorkedByHand)
{
    struct Case { QByteArray in; const char *out; } cases[] = {
        {QByteArray(), ""},
        {QByteArray("abc"), "GCYTD"},
        {QByteArray(1, '\0'), "AA"},
        {QByteArray(1, '\xff'), "P5"},
        {QByteArray(2, '\xff'), "P66Y"},
        // five bytes: steps 1 to 8 once
        {QByteArray("\x12\x34\x56\x78\x9a", 5), "BENCWPCNA"},
    };
    // A mismatch prints the input in hex, since several of the inputs are not printable.
    for (const Case &c : cases)
        EXPECT_EQ(signlib::IdentityText(c.in), QByteArray(c.out)) << c.in.toHex().constData();
    // Sixteen bytes is the size of an MD2 digest, so identities made from one have 25 characters.
    // The user identity test builds on this: 25 characters and a terminator make the 26 it
    // expects.
    EXPECT_EQ(signlib::IdentityText(QByteArray(16, '\x5a')).size(), 25);
}

const char *const kModule = "/usr/lib/softhsm/libsofthsm2.so";

// A fresh software token "sign-test" (user PIN 1234) with, when asked, an
// RSA key-exchange key pair made on it; the module named in the settings.
class SignToken : public ::testing::Test
{
protected:
    // Order matters here. The token directory and the configuration must exist, and SOFTHSM2_CONF
    // must point to them, before the init program starts, because it inherits the environment. The
    // module loaded later in this process reads the same variable. Each test gets a new token,
    // since the directory belongs to the fixture object. A skip here also keeps the test body from
    // running.
    void SetUp() override
    {
        Lib();
        if (!QFileInfo::exists(QString::fromLatin1(kModule)) || QStandardPathsFind("softhsm2-util").isEmpty())
            GTEST_SKIP() << "softhsm2 is not installed";
        const QString tokens = dir.path() + QStringLiteral("/tokens");
        QDir().mkpath(tokens);
        signtest::WriteFile(dir.path() + QStringLiteral("/softhsm2.conf"),
                            ("directories.tokendir = " + tokens + "\nobjectstore.backend = file\nlog.level = ERROR\n")
                                .toUtf8());
        qputenv("SOFTHSM2_CONF", (dir.path() + QStringLiteral("/softhsm2.conf")).toUtf8());
        QProcess init;
        init.start(QStringLiteral("softhsm2-util"),
                   {QStringLiteral("--init-token"), QStringLiteral("--free"), QStringLiteral("--label"),
                    QStringLiteral("sign-test"), QStringLiteral("--pin"), QStringLiteral("1234"),
                    QStringLiteral("--so-pin"), QStringLiteral("5678")});
        ASSERT_TRUE(init.waitForFinished(30000));
        ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().constData();
        signtest::WriteMachineSettings(
            QStringLiteral("[Sign]\nMachineStores=%1/machine\nTokenModule=%2\n").arg(signtest::Env(), QLatin1String(kModule)));
    }

    // Looks in three fixed directories and returns an empty string when the program is in none of
    // them, which SetUp takes as not installed.
    static QString QStandardPathsFind(const char *program)
    {
        for (const char *d : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
            if (QFileInfo::exists(QLatin1String(d) + QLatin1String(program)))
                return QLatin1String(d) + QLatin1String(program);
        return QString();
    }

    // Makes the key pair; the identity computed here from its public key:
    // MD2 (nettle) over the DER RSAPublicKey (the bit string's bytes).
    QByteArray makeKeyPair()
    {
        CK_FUNCTION_LIST *f = p11_kit_module_load(kModule, 0);
        EXPECT_NE(f, nullptr);
        if (!f)
            return QByteArray();
        EXPECT_EQ(p11_kit_module_initialize(f), CKR_OK);
        CK_SLOT_ID slots[8];
        // On input this is the room in the array, on output the number of slots found. CK_TRUE
        // limits the list to slots that hold a token.
        CK_ULONG n = 8;
        EXPECT_EQ(f->C_GetSlotList(CK_TRUE, slots, &n), CKR_OK);
        CK_SESSION_HANDLE s = 0;
        // Creating objects that stay on the token needs a read-write session, and the private key
        // also needs the user to be logged in.
        EXPECT_EQ(f->C_OpenSession(slots[0], CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &s), CKR_OK);
        EXPECT_EQ(f->C_Login(s, CKU_USER, reinterpret_cast<unsigned char *>(const_cast<char *>("1234")), 4), CKR_OK);
        CK_MECHANISM mech{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
        CK_ULONG bits = 1024;
        CK_BBOOL yes = CK_TRUE;
        // The exponent as big-endian bytes: 1, 0, 1 is 65536 + 1 = 65537.
        unsigned char exponent[] = {1, 0, 1};
        char label[] = "exchange";
        unsigned char id[] = {1};
        // CKA_TOKEN makes the pair outlive this session, so the library can find it afterwards.
        // The encrypt and wrap rights here, with decrypt and unwrap on the private key, make it
        // usable for key exchange. The label is the object name used in the key addresses of the
        // certificate test.
        CK_ATTRIBUTE pub[] = {{CKA_TOKEN, &yes, 1},         {CKA_ENCRYPT, &yes, 1}, {CKA_WRAP, &yes, 1},
                              {CKA_VERIFY, &yes, 1},        {CKA_MODULUS_BITS, &bits, sizeof bits},
                              {CKA_PUBLIC_EXPONENT, exponent, 3}, {CKA_LABEL, label, 8}, {CKA_ID, id, 1}};
        CK_ATTRIBUTE priv[] = {{CKA_TOKEN, &yes, 1},  {CKA_PRIVATE, &yes, 1}, {CKA_DECRYPT, &yes, 1},
                               {CKA_UNWRAP, &yes, 1}, {CKA_SIGN, &yes, 1},    {CKA_LABEL, label, 8},
                               {CKA_ID, id, 1}};
        CK_OBJECT_HANDLE hPub = 0, hPriv = 0;
        // The numbers 8 and 7 are the lengths of the two attribute lists and must change with
        // them.
        EXPECT_EQ(f->C_GenerateKeyPair(s, &mech, pub, 8, priv, 7, &hPub, &hPriv), CKR_OK);
        unsigned char mod[512], exp[16];
        // The sizes given are capacities; the call replaces them with the real lengths. A 1024-bit
        // modulus takes 128 of the 512 bytes, so the code below uses ulValueLen and not the array
        // size.
        CK_ATTRIBUTE read[] = {{CKA_MODULUS, mod, sizeof mod}, {CKA_PUBLIC_EXPONENT, exp, sizeof exp}};
        EXPECT_EQ(f->C_GetAttributeValue(s, hPub, read, 2), CKR_OK);
        f->C_Logout(s);
        f->C_CloseSession(s);
        // The module is shut down before the test goes on, so the library under test starts it by
        // itself and not in a state left by this helper.
        p11_kit_module_finalize(f);
        p11_kit_module_release(f);

        RSA *rsa = RSA_new();
        // RSA takes ownership of both numbers, so freeing it below releases them too.
        RSA_set0_key(rsa, BN_bin2bn(mod, int(read[0].ulValueLen), nullptr),
                     BN_bin2bn(exp, int(read[1].ulValueLen), nullptr), nullptr);
        unsigned char *der = nullptr;
        const int len = i2d_RSAPublicKey(rsa, &der);
        publicKeyDer = QByteArray(reinterpret_cast<const char *>(der), len);
        md2_ctx ctx;
        md2_init(&ctx);
        md2_update(&ctx, size_t(len), der);
        uint8_t digest[MD2_DIGEST_SIZE];
        md2_digest(&ctx, sizeof digest, digest);
        OPENSSL_free(der);
        RSA_free(rsa);
        return signlib::IdentityText(QByteArray(reinterpret_cast<const char *>(digest), sizeof digest));
    }

    // The second identity is made from the text of the first, not from the key: MD2 over its
    // characters without the terminator, encoded in the same way.
    static QByteArray secondId(const QByteArray &id1)
    {
        md2_ctx ctx;
        md2_init(&ctx);
        md2_update(&ctx, size_t(id1.size()), reinterpret_cast<const uint8_t *>(id1.constData()));
        uint8_t digest[MD2_DIGEST_SIZE];
        md2_digest(&ctx, sizeof digest, digest);
        return signlib::IdentityText(QByteArray(reinterpret_cast<const char *>(digest), sizeof digest));
    }

    QTemporaryDir dir;
    QByteArray publicKeyDer;   // of the key pair made on the token
};

TEST_F(SignToken, PresenceNeedsAKeyExchangeKey)
{
    SIGNBOOL present = 1;
    EXPECT_EQ(Lib().IsTokenPresent(&present), 0u);
    EXPECT_FALSE(present);   // a token without keys
    makeKeyPair();
    EXPECT_EQ(Lib().IsTokenPresent(&present), 0u);
    EXPECT_TRUE(present);
}

TEST_F(SignToken, NoModuleMeansNoToken)
{
    // The token does hold a suitable key here, so the settings are the only reason for it not to
    // be found: once with no module named, once with a path that does not exist.
    makeKeyPair();
    for (const QString &settings : {QStringLiteral("[Sign]\n"), QStringLiteral("[Sign]\nTokenModule=/nonexistent/module.so\n")}) {
        signtest::WriteMachineSettings(settings);
        SIGNBOOL present = 1;
        EXPECT_EQ(Lib().IsTokenPresent(&present), 0u);
        EXPECT_FALSE(present);
        int32_t len1 = 0, len2 = 0;
        SIGNBOOL ok = 1;
        EXPECT_EQ(Lib().GetUserID("1234", nullptr, &len1, nullptr, &len2, &ok), 0u);
        EXPECT_FALSE(ok);
    }
}

TEST_F(SignToken, UserIdentityWithBufferRules)
{
    const QByteArray expected1 = makeKeyPair();
    ASSERT_EQ(expected1.size(), 25);
    const QByteArray expected2 = secondId(expected1);

    // With null buffers the call only asks for sizes, and the lengths it returns include the
    // terminator.
    int32_t len1 = 0, len2 = 0;
    SIGNBOOL ok = 0;
    EXPECT_EQ(Lib().GetUserID("1234", nullptr, &len1, nullptr, &len2, &ok), 0u);
    EXPECT_TRUE(ok);   // no buffers: the lengths only
    EXPECT_EQ(len1, 26);
    EXPECT_EQ(len2, 26);

    char id1[64], id2[64];
    len1 = len2 = 64;
    Lib().GetUserID("1234", id1, &len1, id2, &len2, &ok);
    ASSERT_TRUE(ok);
    EXPECT_STREQ(id1, expected1.constData());
    EXPECT_STREQ(id2, expected2.constData());

    std::memset(id1, 'x', sizeof id1);
    // One byte less than needed. The call must fail as a whole, report 26 as the required size,
    // and write to neither buffer even though the second one is large enough.
    len1 = 25;
    len2 = 64;
    Lib().GetUserID("1234", id1, &len1, id2, &len2, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(len1, 26);
    EXPECT_EQ(id1[0], 'x');   // nothing copied

    // The lengths are both input and output, so they are set again after the failed call. The
    // refusals below then cannot be blamed on a short buffer.
    len1 = len2 = 64;
    Lib().GetUserID("0000", id1, &len1, id2, &len2, &ok);
    EXPECT_FALSE(ok);   // a wrong PIN
    Lib().GetUserID(nullptr, id1, &len1, id2, &len2, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(SignToken, CertificateWhoseKeyIsOnTheToken)
{
    // Only asks whether the engine can be found. The reference it returns is released at once, as
    // the test does not use the engine directly.
    ENGINE *engine = ENGINE_by_id("pkcs11");
    if (!engine)
        GTEST_SKIP() << "OpenSSL's pkcs11 engine is not installed";
    ENGINE_free(engine);
    makeKeyPair();
    // The decoder moves this pointer forward, so it gets a separate variable and the stored array
    // stays as it was.
    const auto *p = reinterpret_cast<const unsigned char *>(publicKeyDer.constData());
    EVP_PKEY *publicKey = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, long(publicKeyDer.size()));
    ASSERT_NE(publicKey, nullptr);
    const signtest::TTestCert ca = signtest::MakeCert({QStringLiteral("CN=Token CA"), nullptr, -1, 300, 1, true});
    signtest::TCertSpec spec{QStringLiteral("CN=Token Holder"), &ca, -1, 300, 0x5151};
    // The certificate is made around the token's public key, because the private key stays on the
    // token. The files saved for it therefore hold no key, and the address written to holder.p11
    // below leads to it.
    spec.publicKey = publicKey;
    const signtest::TTestCert holder = signtest::MakeCert(spec);
    EVP_PKEY_free(publicKey);
    const QString store = signtest::UserStore(QStringLiteral("TOKEN"));
    holder.Save(store, QStringLiteral("holder"), false);

    struct Case { const char *uri; bool acquired; } cases[] = {
        {"pkcs11:token=sign-test;object=exchange;type=private", false},   // no PIN: no prompt, no key
        {"pkcs11:token=sign-test;object=exchange;type=private?pin-value=1234", true},
    };
    for (const Case &c : cases) {
        // The address file is written before the certificate is opened, and both are done anew for
        // each case, so no case works with the previous address.
        signtest::WriteFile(store + QStringLiteral("/holder.p11"), QByteArray(c.uri) + "\n");
        TCertHandle cert = 0;
        Lib().GetCertFromStore("TOKEN", "Token Holder", 0, &cert);
        ASSERT_NE(cert, 0u);
        TProvHandle prov = 0;
        uint32_t keySpec = 0;
        SIGNBOOL hasKey = 0, ok = 0;
        Lib().AcquireProvider(cert, &prov, &keySpec, &hasKey, &ok);
        // The two flags differ on purpose: hasKey says that the certificate has a key assigned to
        // it, ok that the key could be opened. Without a PIN the first is still true and the
        // second is false.
        EXPECT_TRUE(hasKey);
        EXPECT_EQ(bool(ok), c.acquired) << c.uri;
        // Only an acquired provider can sign and needs closing; the certificate is closed in both
        // cases.
        if (ok) {
            const QByteArray data("signed with the token's key");
            const TData d = signtest::View(data);
            TData sig{nullptr, 0};
            Lib().SignData(&d, 1, cert, prov, keySpec, 1, &sig, &ok);
            ASSERT_TRUE(ok);
            const QByteArray signature = signtest::Take(sig);
            const TData s = signtest::View(signature);
            Lib().VerifyDetachedData(&d, &s, &ok);
            EXPECT_TRUE(ok);
            Lib().CloseProvider(&prov, &ok);
        }
        Lib().CloseCert(&cert, &ok);
    }
}

} // namespace test_token_cpp
