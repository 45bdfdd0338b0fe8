// Signing and verification of PKCS #7 signed data, and reading a signed
// message's signer and hash algorithm.
#include "signfixture.h"

namespace test_signing_cpp {

using signtest::Lib;
using signtest::TTestCert;

// A certificate with its key in a store, its provider acquired.
struct TSigner {
    TCertHandle cert = 0;
    TProvHandle prov = 0;
    uint32_t keySpec = 0;
    TSigner(const TTestCert &c, const QString &store, const QString &subject)
    {
        c.Save(signtest::UserStore(store), QStringLiteral("signer"));
        Lib().GetCertFromStore(store.toLocal8Bit().constData(), subject.toLocal8Bit().constData(), 0, &cert);
        SIGNBOOL hasKey = 0, ok = 0;
        Lib().AcquireProvider(cert, &prov, &keySpec, &hasKey, &ok);
        EXPECT_TRUE(ok);
    }
    ~TSigner()
    {
        SIGNBOOL ok = 0;
        Lib().CloseProvider(&prov, &ok);
        Lib().CloseCert(&cert, &ok);
    }
    QByteArray sign(const QByteArray &data, uint8_t type, bool detached) const
    {
        const TData d = signtest::View(data);
        TData sig{nullptr, 0};
        SIGNBOOL ok = 0;
        EXPECT_EQ(Lib().SignData(&d, type, cert, prov, keySpec, detached, &sig, &ok), 0u);
        EXPECT_EQ(ok != 0, sig.Data != nullptr);
        return ok ? signtest::Take(sig) : QByteArray();
    }
};

bool verifyDetached(const QByteArray &data, const QByteArray &sig)
{
    const TData d = signtest::View(data), s = signtest::View(sig);
    SIGNBOOL ok = 2;
    EXPECT_EQ(Lib().VerifyDetachedData(&d, &s, &ok), 0u);
    return ok;
}

bool verifyAttached(const QByteArray &sig, QByteArray *content)
{
    const TData s = signtest::View(sig);
    TData c{nullptr, 0};
    SIGNBOOL ok = 2;
    EXPECT_EQ(Lib().VerifyData(&s, content != nullptr, &c, &ok), 0u);
    if (!content) {
        EXPECT_EQ(c.Data, nullptr);
    }
    if (content)
        *content = signtest::Take(c);
    return ok;
}

QByteArray signerText(const QByteArray &sig)
{
    const TData s = signtest::View(sig);
    QByteArray buf(1024, '\0');
    uint32_t len = uint32_t(buf.size());
    SIGNBOOL ok = 0;
    Lib().GetCertAttrFromSign(&s, buf.data(), &len, &ok);
    return ok ? QByteArray(buf.constData()) : QByteArray("failed");
}

class SignSigning : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Lib();
        root = new TTestCert(signtest::MakeCert({QStringLiteral("CN=Signing Root"), nullptr, -10, 3650, 1, true}));
        root->Save(signtest::UserStore(QStringLiteral("ROOT")), QStringLiteral("signing-root"), false);
        doctor = new TTestCert(signtest::MakeCert({QStringLiteral("O=Clinic,CN=Doctor Petrov"), root, -1, 300, 0x42}));
    }
    static void TearDownTestSuite()
    {
        delete doctor;
        delete root;
    }
    static TTestCert *root, *doctor;
};
TTestCert *SignSigning::root = nullptr;
TTestCert *SignSigning::doctor = nullptr;

TEST_F(SignSigning, RsaRoundTripsWithSha1AndMd5)
{
    TSigner signer(*doctor, QStringLiteral("MY"), QStringLiteral("Petrov"));
    const QByteArray data("Protocol of the examination, 17.12.2026\r\n\x00\x01\xff", 45);
    struct Case { uint8_t type; uint32_t algId; } cases[] = {{1, 0x8004}, {3, 0x8003}};
    for (const Case &c : cases) {
        const QByteArray detached = signer.sign(data, c.type, true);
        ASSERT_FALSE(detached.isEmpty());
        EXPECT_FALSE(detached.contains(data));   // the content is not carried
        EXPECT_TRUE(verifyDetached(data, detached));
        QByteArray flipped = data;
        flipped[3] = char(flipped[3] ^ 1);
        EXPECT_FALSE(verifyDetached(flipped, detached));
        EXPECT_FALSE(verifyAttached(detached, nullptr));   // no content to check

        const QByteArray attached = signer.sign(data, c.type, false);
        QByteArray content;
        EXPECT_TRUE(verifyAttached(attached, &content));
        EXPECT_EQ(content, data);
        EXPECT_TRUE(verifyAttached(attached, nullptr));
        QByteArray broken = attached;
        const int at = int(broken.indexOf(data)) + 5;
        broken[at] = char(broken[at] ^ 0x20);
        EXPECT_FALSE(verifyAttached(broken, &content));
        EXPECT_TRUE(content.isEmpty());

        for (const QByteArray &sig : {detached, attached}) {
            const TData s = signtest::View(sig);
            uint8_t type = 0xEE;
            uint32_t alg = 0;
            SIGNBOOL ok = 0;
            Lib().GetHashAlgFromSign(&s, &type, &ok);
            EXPECT_TRUE(ok);
            EXPECT_EQ(type, c.type);
            Lib().getAlgorithmFromSign(&s, &alg, &ok);
            EXPECT_TRUE(ok);
            EXPECT_EQ(alg, c.algId);
            EXPECT_EQ(signerText(sig), "2.5.4.10=Clinic\r\n2.5.4.3=Doctor Petrov");
        }
    }
}

TEST_F(SignSigning, AlgorithmIdsAndRefusedTypes)
{
    TSigner signer(*doctor, QStringLiteral("MY"), QStringLiteral("Petrov"));
    const QByteArray data("data");
    const TData d = signtest::View(data);
    struct Case { uint32_t algId; bool ok; } byId[] = {{0x8004, true}, {0x8003, true}, {0x8001, false},
                                                       {0x800C, false}, {0, false}};
    for (const Case &c : byId) {
        TData sig{reinterpret_cast<uint8_t *>(8), 3};
        SIGNBOOL ok = 2;
        EXPECT_EQ(Lib().SignData_(&d, c.algId, signer.cert, signer.prov, signer.keySpec, 1, &sig, &ok), 0u);
        EXPECT_EQ(bool(ok), c.ok) << std::hex << c.algId;
        if (ok)
            EXPECT_TRUE(verifyDetached(data, signtest::Take(sig)));
        else
            EXPECT_EQ(sig.Data, nullptr);
    }
    // MD2 (2) cannot sign here; 4 and above are no hash type of a signature.
    for (uint8_t type : {2, 4, 255})
        EXPECT_TRUE(signer.sign(data, type, true).isEmpty()) << int(type);
    // Missing data, certificate or provider.
    TData sig{nullptr, 0};
    SIGNBOOL ok = 2;
    const TData empty{nullptr, 0};
    Lib().SignData(&empty, 1, signer.cert, signer.prov, 1, 1, &sig, &ok);
    EXPECT_FALSE(ok);
    Lib().SignData(&d, 1, 0, signer.prov, 1, 1, &sig, &ok);
    EXPECT_FALSE(ok);
    Lib().SignData(&d, 1, signer.cert, 0, 1, 1, &sig, &ok);
    EXPECT_FALSE(ok);
    Lib().SignData(&d, 1, signer.cert, 12345, 1, 1, &sig, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(sig.Data, nullptr);
}

TEST_F(SignSigning, KeyOfAnotherCertificateDoesNotSign)
{
    TSigner signer(*doctor, QStringLiteral("MY"), QStringLiteral("Petrov"));
    const TTestCert other = signtest::MakeCert({QStringLiteral("CN=Nurse Sidorova"), root, -1, 300, 0x43});
    const QByteArray der = other.Der();
    TCertHandle otherCert = 0;
    Lib().GetCertFromData(der.constData(), uint32_t(der.size()), &otherCert);
    const QByteArray data("data");
    const TData d = signtest::View(data);
    TData sig{nullptr, 0};
    SIGNBOOL ok = 2;
    EXPECT_EQ(Lib().SignData(&d, 1, otherCert, signer.prov, 1, 1, &sig, &ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(sig.Data, nullptr);
    Lib().CloseCert(&otherCert, &ok);
}

TEST_F(SignSigning, ForeignSelfSignedSignatureVerifiesButItsCertificateIsUntrusted)
{
    const TTestCert foreign = signtest::MakeCert({QStringLiteral("CN=Doctor Petrov"), nullptr, -1, 300, 0x77});
    const QString folder = signtest::Env() + QStringLiteral("/foreign");
    foreign.Save(folder, QStringLiteral("foreign"));
    TCertHandle cert = 0;
    Lib().GetCertFromFile((folder + QStringLiteral("/foreign.pem")).toLocal8Bit().constData(), &cert);
    TProvHandle prov = 0;
    uint32_t spec = 0;
    SIGNBOOL hasKey = 0, ok = 0;
    Lib().AcquireProvider(cert, &prov, &spec, &hasKey, &ok);
    ASSERT_TRUE(ok);
    const QByteArray data("prescription");
    const TData d = signtest::View(data);
    TData sig{nullptr, 0};
    Lib().SignData(&d, 1, cert, prov, spec, 0, &sig, &ok);
    ASSERT_TRUE(ok);
    const QByteArray signature = signtest::Take(sig);
    EXPECT_TRUE(verifyAttached(signature, nullptr));   // the signature alone holds
    EXPECT_EQ(signerText(signature), "2.5.4.3=Doctor Petrov");
    uint32_t err = 0, info = 0;
    SIGNBOOL valid = 1;
    Lib().IsCertValid(cert, &err, &info, &valid);   // the caller's check finds it out
    EXPECT_FALSE(valid);
    EXPECT_EQ(err & 0x20u, 0x20u);
    Lib().CloseProvider(&prov, &ok);
    Lib().CloseCert(&cert, &ok);
}

TEST_F(SignSigning, EmptyOrMalformedMessagesGiveFalse)
{
    const QByteArray garbage[] = {QByteArray(), QByteArray("not a message"), QByteArray(40, '\x30'),
                                  QByteArray("\x30\x80\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x02", 13)};
    for (const QByteArray &g : garbage) {
        const TData s = signtest::View(g);
        SIGNBOOL ok = 1;
        uint8_t type = 0xEE;
        uint32_t alg = 0xEEEE;
        Lib().GetHashAlgFromSign(&s, &type, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(type, 0xEE);
        ok = 1;
        Lib().getAlgorithmFromSign(&s, &alg, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(alg, 0xEEEEu);
        EXPECT_EQ(signerText(g), "failed");
        EXPECT_FALSE(verifyAttached(g, nullptr));
        EXPECT_FALSE(verifyDetached("x", g));
    }
}

TEST_F(SignSigning, GostKeyWithHashTypeZero)
{
    if (!signtest::GostAvailable())
        GTEST_SKIP() << "the GOST engine is not installed";
    const TTestCert gost = signtest::MakeCert(
        {QStringLiteral("CN=GOST Doctor"), nullptr, -1, 300, 0x2001, false, signtest::TKeyKind::Gost2001});
    TSigner signer(gost, QStringLiteral("GOST"), QStringLiteral("GOST Doctor"));
    ASSERT_NE(signer.prov, 0u);
    const QByteArray data("ГОСТ Р 34.10-2001");
    const QByteArray detached = signer.sign(data, 0, true);
    ASSERT_FALSE(detached.isEmpty());
    EXPECT_TRUE(verifyDetached(data, detached));
    EXPECT_FALSE(verifyDetached(data + "!", detached));
    QByteArray content;
    EXPECT_TRUE(verifyAttached(signer.sign(data, 0, false), &content));
    EXPECT_EQ(content, data);
    const TData s = signtest::View(detached);
    uint8_t type = 0xEE;
    uint32_t alg = 0;
    SIGNBOOL ok = 0;
    Lib().GetHashAlgFromSign(&s, &type, &ok);
    EXPECT_EQ(type, 0);
    Lib().getAlgorithmFromSign(&s, &alg, &ok);
    EXPECT_EQ(alg, 0x801Eu);
}

} // namespace test_signing_cpp
