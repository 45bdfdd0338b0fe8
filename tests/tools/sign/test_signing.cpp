// Signing and verification of PKCS #7 signed data, and reading a signed
// message's signer and hash algorithm.
#include "sign_fixture.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <optional>
#include <vector>

namespace test_signing_cpp {

using signtest::Lib;
using signtest::TTestCert;

// A certificate with its key in a store, its provider acquired.
struct TSigner {
    TCertHandle cert = 0;
    // Zero means no provider was acquired. The GOST test relies on this when it asserts that the
    // handle is not zero before signing.
    TProvHandle prov = 0;
    uint32_t keySpec = 0;
    // The steps depend on each other. The certificate has to be saved before the lookup by subject
    // text can find it, and the provider is acquired from the handle that lookup fills in. A
    // failed acquisition is recorded as a test failure but does not stop construction, so a test
    // that depends on the handles checks them or the signature it gets.
    TSigner(const TTestCert &c, const QString &store, const QString &subject)
    {
        c.Save(signtest::UserStore(store), QStringLiteral("signer"));
        Lib().GetCertFromStore(store.toLocal8Bit().constData(), subject.toLocal8Bit().constData(), 0, &cert);
        SIGNBOOL hasKey = 0, ok = 0;
        Lib().AcquireProvider(cert, &prov, &keySpec, &hasKey, &ok);
        EXPECT_TRUE(ok);
    }
    // Closes the provider first and then the certificate it was acquired from. The object owns
    // both handles, so a copy would close them a second time; keep one object for one pair of
    // handles.
    ~TSigner()
    {
        SIGNBOOL ok = 0;
        Lib().CloseProvider(&prov, &ok);
        Lib().CloseCert(&cert, &ok);
    }
    // Returns the encoded message, or an empty array when the library refuses to sign, so callers
    // test for refusal with isEmpty(). The return code must be 0 in both cases, because refusal is
    // reported through the flag alone.
    QByteArray sign(const QByteArray &data, uint8_t type, bool detached) const
    {
        const TData d = signtest::View(data);
        TData sig{nullptr, 0};
        SIGNBOOL ok = 0;
        EXPECT_EQ(Lib().SignData(&d, type, cert, prov, keySpec, detached, &sig, &ok), 0u);
        // The flag and the output must agree: success comes with a buffer, refusal with a null
        // pointer. Since this is checked here, the tests that call sign() with an unsupported type
        // cover the null output as well.
        EXPECT_EQ(ok != 0, sig.Data != nullptr);
        return ok ? signtest::Take(sig) : QByteArray();
    }
};

bool verifyDetached(const QByteArray &data, const QByteArray &sig)
{
    const TData d = signtest::View(data), s = signtest::View(sig);
    // The start value 2 is neither answer of the library. If a call left the flag unwritten, it
    // would convert to true here and fail the tests that expect a refusal.
    SIGNBOOL ok = 2;
    EXPECT_EQ(Lib().VerifyDetachedData(&d, &s, &ok), 0u);
    return ok;
}

// Checks a message that carries its own content. With a null content pointer the library is told
// not to hand the content out, and the output must then stay null. Otherwise whatever came back
// replaces the caller's array, also after a failed check, which is how the tests see that refused
// content is not delivered.
bool verifyAttached(const QByteArray &sig, QByteArray *content)
{
    const TData s = signtest::View(sig);
    TData c{nullptr, 0};
    SIGNBOOL ok = 2;
    EXPECT_EQ(Lib().VerifyData(&s, content != nullptr, &c, &ok), 0u);
    if (!content) {
        EXPECT_EQ(c.Data, nullptr);
    } else {
        *content = signtest::Take(c);
    }
    return ok;
}

QByteArray signerText(const QByteArray &sig)
{
    const TData s = signtest::View(sig);
    // The length goes in as the buffer's capacity, 1024. The buffer is filled with zeros, and the
    // result is built from it as a C string, so the text ends at the first zero byte and the
    // length reported back is not needed.
    QByteArray buf(1024, '\0');
    uint32_t len = uint32_t(buf.size());
    SIGNBOOL ok = 0;
    Lib().GetCertAttrFromSign(&s, buf.data(), &len, &ok);
    return ok ? QByteArray(buf.constData()) : QByteArray("failed");
}

// A signed-data message made with OpenSSL itself: each signer signs with
// the key of `key` while the message identifies it by, and carries, the
// certificate `carried` (the same one for an honest signer).
struct TMessageSigner {
    // Both pointers are borrowed, so the certificates must outlive the makeMessage call that uses
    // them.
    const TTestCert *key;
    const TTestCert *carried;
};

// Builds the message in stages: an empty structure, then the signers and their certificates, then
// CMS_final, which digests the content and computes the signatures, and last the DER encoding. An
// encoding error gives an empty array, which the caller has to check for.
QByteArray makeMessage(const QByteArray &data, const std::vector<TMessageSigner> &signers, const EVP_MD *md,
                       bool attributes, bool detached)
{
    // CMS_PARTIAL keeps CMS_sign from finishing the structure before signers are added. CMS_BINARY
    // stops OpenSSL from converting line ends, so the signed bytes are exactly those of data. With
    // CMS_NOATTR a signature covers the content directly; without it, it covers the signed
    // attributes, which include the content's digest.
    const unsigned int flags = CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP | (attributes ? 0 : CMS_NOATTR)
                             | (detached ? CMS_DETACHED : 0);
    CMS_ContentInfo *cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
    EXPECT_NE(cms, nullptr);
    for (const TMessageSigner &s : signers) {
        // OpenSSL refuses a key that does not match the certificate given with it, so the signer
        // is added with its own certificate. CMS_NOCERTS keeps that certificate out of the
        // message, and the next call puts in the carried one. The signer is identified by issuer
        // name and serial number, so a forged message points at the carried certificate only if
        // both certificates share these.
        EXPECT_NE(CMS_add1_signer(cms, s.key->cert, s.key->key, md, flags | CMS_NOCERTS), nullptr);
        EXPECT_EQ(CMS_add1_cert(cms, s.carried->cert), 1);
    }
    BIO *in = BIO_new_mem_buf(data.constData(), int(data.size()));
    EXPECT_EQ(CMS_final(cms, in, nullptr, flags), 1);
    BIO_free(in);
    unsigned char *der = nullptr;
    const int len = i2d_CMS_ContentInfo(cms, &der);
    QByteArray out(reinterpret_cast<const char *>(der), len > 0 ? len : 0);
    OPENSSL_free(der);
    CMS_ContentInfo_free(cms);
    return out;
}

// The message with one bit of the signer's signature value flipped.
QByteArray damageSignature(const QByteArray &message, int signer)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(message.constData());
    CMS_ContentInfo *cms = d2i_CMS_ContentInfo(nullptr, &p, long(message.size()));
    if (!cms)
        return QByteArray();
    const ASN1_OCTET_STRING *sig = CMS_SignerInfo_get0_signature(sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), signer));
    // The bytes are copied because the parsed structure that owns them is freed on the next line.
    const QByteArray value(reinterpret_cast<const char *>(ASN1_STRING_get0_data(sig)), ASN1_STRING_length(sig));
    CMS_ContentInfo_free(cms);
    QByteArray damaged = message;
    // Picks the middle byte of the signature: for a value of 128 bytes that is offset 64 from its
    // start.
    const qsizetype at = damaged.indexOf(value) + value.size() / 2;
    damaged[at] = char(damaged[at] ^ 0x01);
    return damaged;
}

// The independent check: openssl cms -verify with the chain left out, as
// the library leaves it to its callers.  No answer without the program.
std::optional<bool> opensslVerifies(const QByteArray &message, const QByteArray *detachedData, bool gost)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return std::nullopt;
    QTemporaryDir dir;
    signtest::WriteFile(dir.filePath(QStringLiteral("m.der")), message);
    QStringList args{QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-noverify"),
                     QStringLiteral("-binary"), QStringLiteral("-inform"), QStringLiteral("DER"),
                     QStringLiteral("-in"), dir.filePath(QStringLiteral("m.der")), QStringLiteral("-out"),
                     dir.filePath(QStringLiteral("out"))};
    if (detachedData) {
        signtest::WriteFile(dir.filePath(QStringLiteral("data")), *detachedData);
        args << QStringLiteral("-content") << dir.filePath(QStringLiteral("data"));
    }
    if (gost)
        args << QStringLiteral("-engine") << QStringLiteral("gost");
    QProcess p;
    p.start(openssl, args);
    if (!p.waitForFinished(30000))
        return std::nullopt;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class SignSigning : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The library is brought up before any certificate is made or stored. The root comes next,
        // because the doctor's certificate names it as issuer.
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
    // Made once for the whole suite and shared by its tests, so a test must not change them. Tests
    // that need other names or keys make their own certificates.
    static TTestCert *root, *doctor;
};
TTestCert *SignSigning::root = nullptr;
TTestCert *SignSigning::doctor = nullptr;

TEST_F(SignSigning, RsaRoundTripsWithSha1AndMd5)
{
    TSigner signer(*doctor, QStringLiteral("MY"), QStringLiteral("Petrov"));
    // The explicit length of 45 keeps the bytes after the embedded zero, which a plain C string
    // would lose: 41 characters up to the line end, three binary bytes and the literal's own
    // terminator.
    const QByteArray data("Protocol of the examination, 17.12.2026\r\n\x00\x01\xff", 45);
    // Pairs the hash type passed for signing with the algorithm id read back from the message: a
    // signature made with type 1 must report 0x8004, and one made with type 3 must report 0x8003.
    struct Case { uint8_t type; uint32_t algId; } cases[] = {{1, 0x8004}, {3, 0x8003}};
    for (const Case &c : cases) {
        const QByteArray detached = signer.sign(data, c.type, true);
        ASSERT_FALSE(detached.isEmpty());
        EXPECT_FALSE(detached.contains(data));   // the content is not carried
        EXPECT_TRUE(verifyDetached(data, detached));
        QByteArray flipped = data;
        // One changed bit turns the fourth character from t to u, which is enough to make the
        // detached signature fail.
        flipped[3] = char(flipped[3] ^ 1);
        EXPECT_FALSE(verifyDetached(flipped, detached));
        EXPECT_FALSE(verifyAttached(detached, nullptr));   // no content to check

        const QByteArray attached = signer.sign(data, c.type, false);
        QByteArray content;
        EXPECT_TRUE(verifyAttached(attached, &content));
        EXPECT_EQ(content, data);
        EXPECT_TRUE(verifyAttached(attached, nullptr));
        QByteArray broken = attached;
        // An attached message holds the content unchanged, so it can be found by searching. Offset
        // 5 is the c of "Protocol", and flipping 0x20 makes it a capital C without disturbing the
        // encoding around it.
        const int at = int(broken.indexOf(data)) + 5;
        broken[at] = char(broken[at] ^ 0x20);
        EXPECT_FALSE(verifyAttached(broken, &content));
        EXPECT_TRUE(content.isEmpty());

        for (const QByteArray &sig : {detached, attached}) {
            const TData s = signtest::View(sig);
            // 0xEE is none of the types used here, so a call that succeeds without writing the
            // type is caught by the comparison below.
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
        // The output starts with a pointer and length that are not valid, so the null check after
        // a refusal shows that the library cleared the pointer. It is not read unless signing
        // succeeded and replaced it.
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
    // A nonzero handle that no acquisition returned has to be refused like a missing one.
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
    // The provider holds the doctor's key while the certificate is the nurse's. Signing has to
    // compare the two and refuse; otherwise it would produce a message whose signature does not
    // match the certificate it names.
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
    // The certificate is read from a plain folder instead of a named store, and acquiring the
    // provider must still find its key.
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
    // Only this one bit is required, so the check still holds if the library reports further
    // errors with it.
    EXPECT_EQ(err & 0x20u, 0x20u);
    Lib().CloseProvider(&prov, &ok);
    Lib().CloseCert(&cert, &ok);
}

TEST_F(SignSigning, EmptyOrMalformedMessagesGiveFalse)
{
    // The inputs fail at different depths. The empty array and the text are no DER structure at
    // all. Forty bytes of 0x30 start like a sequence that claims 48 bytes when only 38 follow. The
    // last one breaks off after its opening bytes.
    const QByteArray garbage[] = {QByteArray(), QByteArray("not a message"), QByteArray(40, '\x30'),
                                  QByteArray("\x30\x80\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x02", 13)};
    for (const QByteArray &g : garbage) {
        const TData s = signtest::View(g);
        SIGNBOOL ok = 1;
        uint8_t type = 0xEE;
        uint32_t alg = 0xEEEE;
        Lib().GetHashAlgFromSign(&s, &type, &ok);
        EXPECT_FALSE(ok);
        // A failed call must leave the output as it was, so callers may keep a default in it. The
        // algorithm id below follows the same rule.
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

// Every signature of a message must hold, over its signed attributes where
// it has them: a damaged signature, a key other than the one of the
// certificate the message names and carries, and a damaged second signer
// are refused, attached and detached, RSA and GOST alike.
TEST_F(SignSigning, HostileMessagesDoNotVerify)
{
    // One family of keys for the loops below. The pointers are borrowed, so the certificates they
    // name are declared in the test's own scope.
    struct TKind {
        const char *name;
        bool gost;
        const TTestCert *real;
        const TTestCert *impostor;   // the real certificate's issuer name and serial, another key
        const TTestCert *second;     // an honest second signer
        const EVP_MD *md;
    };
    // Made here: same issuer name and serial number as the doctor's
    // certificate, another key.
    const TTestCert fakeRoot = signtest::MakeCert({QStringLiteral("CN=Signing Root"), nullptr, -10, 3650, 1, true});
    const TTestCert impostor = signtest::MakeCert({QStringLiteral("O=Clinic,CN=Doctor Petrov"), &fakeRoot, -1, 300, 0x42});
    const TTestCert nurse = signtest::MakeCert({QStringLiteral("CN=Nurse Sidorova"), root, -1, 300, 0x43});
    std::vector<TKind> kinds{{"RSA", false, doctor, &impostor, &nurse, EVP_sha1()}};
    // Declared outside the condition because kinds keeps their addresses until the loops end.
    TTestCert gostReal, gostImpostor, gostSecond;
    if (signtest::GostAvailable()) {
        const signtest::TCertSpec spec{QStringLiteral("CN=GOST Doctor"), nullptr, -1, 300, 0x2001, false,
                                       signtest::TKeyKind::Gost2001};
        gostReal = signtest::MakeCert(spec);
        // The same specification gives the same names and serial number; the forgery also depends
        // on this second certificate getting a key of its own.
        gostImpostor = signtest::MakeCert(spec);
        gostSecond = signtest::MakeCert({QStringLiteral("CN=GOST Nurse"), nullptr, -1, 300, 0x2002, false,
                                         signtest::TKeyKind::Gost2001});
        kinds.push_back({"GOST", true, &gostReal, &gostImpostor, &gostSecond, EVP_get_digestbyname("md_gost94")});
    }
    // The values index forgeNames, so both lists must keep the same order. Four forgeries, with
    // and without attributes, attached and detached, make 16 messages for each kind of key.
    enum TForge { Genuine, DamagedSignature, ForeignKey, DamagedSecondSigner };
    const char *forgeNames[] = {"genuine", "damaged signature", "foreign key", "damaged second signer"};
    const QByteArray data("Prescription: 10 mg, twice a day\r\n");
    for (const TKind &k : kinds)
        for (const TForge forge : {Genuine, DamagedSignature, ForeignKey, DamagedSecondSigner})
            for (const bool attributes : {false, true})
                for (const bool detached : {false, true}) {
                    SCOPED_TRACE(testing::Message() << k.name << ", " << forgeNames[forge]
                                                    << (attributes ? ", signed attributes" : ", no attributes")
                                                    << (detached ? ", detached" : ", attached"));
                    // For the foreign key the impostor signs while the real certificate is
                    // carried. In the other cases the signer is honest, and any damage is done to
                    // the finished message.
                    std::vector<TMessageSigner> signers{{forge == ForeignKey ? k.impostor : k.real, k.real}};
                    if (forge == DamagedSecondSigner)
                        signers.push_back({k.second, k.second});
                    QByteArray message = makeMessage(data, signers, k.md, attributes, detached);
                    ASSERT_FALSE(message.isEmpty());
                    if (forge == DamagedSignature)
                        message = damageSignature(message, 0);
                    else if (forge == DamagedSecondSigner)
                        message = damageSignature(message, 1);
                    const bool expected = forge == Genuine;
                    // Tests whether there is an answer, not what the answer is. Where there is
                    // one, it confirms that the message really is good or bad by a second
                    // implementation, so a mistake in building it does not pass for a library
                    // result.
                    if (const auto independent = opensslVerifies(message, detached ? &data : nullptr, k.gost)) {
                        EXPECT_EQ(*independent, expected) << "openssl cms -verify";
                    }
                    if (detached) {
                        EXPECT_EQ(verifyDetached(data, message), expected);
                        EXPECT_FALSE(verifyAttached(message, nullptr));
                    } else {
                        // The old text must be gone after the call, so a caller cannot take what
                        // was in the variable for the content of a refused message.
                        QByteArray content("left over");
                        EXPECT_EQ(verifyAttached(message, &content), expected);
                        EXPECT_EQ(content, expected ? data : QByteArray());
                        EXPECT_EQ(verifyAttached(message, nullptr), expected);
                    }
                    // The signer read back is the real certificate's holder
                    // whatever the verdict: only a verified message says who signed it.
                    EXPECT_NE(signerText(message), "failed");
                }
    // The impostor's certificate names the trusted root as its issuer: the
    // caller's chain check finds the issuer's signature broken.
    const QByteArray der = impostor.Der();
    TCertHandle cert = 0;
    Lib().GetCertFromData(der.constData(), uint32_t(der.size()), &cert);
    uint32_t err = 0, info = 0;
    SIGNBOOL valid = 1, ok = 0;
    Lib().IsCertValid(cert, &err, &info, &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(err & 0x8u, 0x8u) << std::hex << err;
    Lib().CloseCert(&cert, &ok);
}

// A caller checks its files by signing the flat form of their hashes and
// verifying it later over the hashes of the files as they are then.
TEST_F(SignSigning, SignedFileHashesHoldOnlyForTheSameFilesAndSigner)
{
    const QString folder = signtest::Env() + QStringLiteral("/filehashes");
    signtest::WriteFile(folder + QStringLiteral("/scan1.jpg"), "first scan");
    signtest::WriteFile(folder + QStringLiteral("/letter.rtf"), "letter");
    const QByteArray list = (folder + QStringLiteral("/scan1.jpg\r\n") + folder + QStringLiteral("/letter.rtf")).toLocal8Bit();
    // Hashes the files as they are on disk at the moment of the call, so a later call sees later
    // changes. The hash list belongs to the library: it is encoded first, and then freed with the
    // library's own function.
    auto flatForm = [&] {
        TFilesHash *files = nullptr;
        TData flat{nullptr, 0};
        SIGNBOOL ok = 0;
        Lib().GetHashFiles(1, list.constData(), &files, &ok);
        EXPECT_TRUE(ok);
        Lib().EncodeFilesHash(files, &flat, &ok);
        Lib().FreeFilesHash(&files, &ok);
        return signtest::Take(flat);
    };
    TSigner signer(*doctor, QStringLiteral("MY"), QStringLiteral("Petrov"));
    const QByteArray flat = flatForm();
    const QByteArray signature = signer.sign(flat, 1, true);
    EXPECT_TRUE(verifyDetached(flat, signature));

    const TTestCert fakeRoot = signtest::MakeCert({QStringLiteral("CN=Signing Root"), nullptr, -10, 3650, 1, true});
    const TTestCert impostor = signtest::MakeCert({QStringLiteral("O=Clinic,CN=Doctor Petrov"), &fakeRoot, -1, 300, 0x42});
    for (const bool attributes : {false, true}) {
        // The file hashes are the genuine ones and only the signing key is wrong, so a refusal
        // here can only come from checking the signature against the carried certificate.
        const QByteArray forged = makeMessage(flat, {{&impostor, doctor}}, EVP_sha1(), attributes, true);
        EXPECT_FALSE(verifyDetached(flat, forged)) << attributes;
        EXPECT_FALSE(verifyDetached(flat, damageSignature(makeMessage(flat, {{doctor, doctor}}, EVP_sha1(), attributes, true), 0)))
            << attributes;
    }

    signtest::WriteFile(folder + QStringLiteral("/scan1.jpg"), "first scan, retouched");
    const QByteArray changed = flatForm();
    // Shows that the retouched file really changed the flat form; without this, the last check
    // would not prove that the signature notices a changed file.
    EXPECT_NE(changed, flat);
    EXPECT_FALSE(verifyDetached(changed, signature));
}

} // namespace test_signing_cpp
