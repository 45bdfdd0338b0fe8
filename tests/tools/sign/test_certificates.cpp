// Certificates: finders over folder stores, names, validity and chains,
// providers, and bad input.
#include "sign_fixture.h"

#include <QtCore/QDir>

#include <openssl/x509.h>

namespace test_certificates_cpp {

using signtest::Lib;
using signtest::TCertSpec;
using signtest::TTestCert;

// Root in the machine's ROOT store, intermediate in the user's CA store;
// the user's store MY holds, in file-name order, a certificate of an unknown
// issuer (broken chain), an expired one and a valid one, all three for
// "Ivanov Ivan".
struct TPki {
    TTestCert root, ca, stranger, broken, expired, valid, selfSigned;
    // Issuers are made before the certificates they sign, since MakeCert reads the issuer's name
    // and key at once. Each test builds its own set with new keys, and saving overwrites the files
    // of the same names left by the previous test in the process.
    TPki()
    {
        Lib();
        root = signtest::MakeCert({QStringLiteral("O=Tessaron,CN=Tessaron Test Root"), nullptr, -10, 3650, 1, true});
        ca = signtest::MakeCert({QStringLiteral("O=Tessaron,CN=Tessaron Test CA"), &root, -5, 3000, 2, true});
        stranger = signtest::MakeCert({QStringLiteral("CN=Somebody Else CA"), nullptr, -5, 3000, 3, true});
        // The stranger's certificate is never saved to a store, so the chain of this one can't be
        // completed although its dates are good.
        broken = signtest::MakeCert({QStringLiteral("C=RU,CN=Ivanov Ivan"), &stranger, -1, 300, 0x11, false});
        // Runs from 30 days ago to one day ago under the known CA, so the dates are what sets it
        // apart from a good certificate.
        expired = signtest::MakeCert({QStringLiteral("C=RU,CN=Ivanov Ivan"), &ca, -30, -1, 0x12, false});
        // The quotes in O exercise the quoting of attribute text, and the serial 0x0A1B2C has a
        // leading zero digit for the search by serial.
        valid = signtest::MakeCert(
            {QStringLiteral("C=RU,O=Clinic \"North\",CN=Ivanov Ivan"), &ca, -1, 300, 0x0A1B2C, false});
        selfSigned = signtest::MakeCert({QStringLiteral("CN=Ivanov Ivan"), nullptr, -1, 300, 0x99, false});
        root.Save(signtest::Env() + QStringLiteral("/machine/ROOT"), QStringLiteral("root"), false);
        ca.Save(signtest::UserStore(QStringLiteral("CA")), QStringLiteral("ca"), false);
        const QString my = signtest::UserStore(QStringLiteral("MY"));
        broken.Save(my, QStringLiteral("a_broken"));
        expired.Save(my, QStringLiteral("b_expired"));
        valid.Save(my, QStringLiteral("c_valid"));
        // File-name order is turned round here: the expired certificate comes first and the broken
        // one second, so picking the first file would give the wrong answer.
        const QString second = signtest::UserStore(QStringLiteral("Second"));
        broken.Save(second, QStringLiteral("b_broken"));
        expired.Save(second, QStringLiteral("a_expired"));
        expired.Save(signtest::UserStore(QStringLiteral("Third")), QStringLiteral("expired"));
    }
};

QByteArray serialOf(TCertHandle h)
{
    // The serial through the finder by serial: compare the handles' subjects
    // instead; the attribute text names the certificate.
    QByteArray buf(1024, '\0');
    // On input the length is the buffer's capacity. A failed call yields an empty array, so two
    // failures would compare as equal.
    uint32_t len = uint32_t(buf.size());
    SIGNBOOL ok = 0;
    Lib().GetCertAttr(h, buf.data(), &len, &ok);
    return ok ? QByteArray(buf.constData()) : QByteArray();
}

bool sameCert(TCertHandle h, const TTestCert &c)
{
    // Compare through the store-free path: load c's DER and compare texts
    // and validity, which tell the three "Ivanov Ivan" apart.
    const QByteArray der = c.Der();
    TCertHandle other = 0;
    Lib().GetCertFromData(der.constData(), uint32_t(der.size()), &other);
    SIGNBOOL v1 = 0, v2 = 0;
    uint32_t e1 = 0, i1 = 0, e2 = 0, i2 = 0;
    Lib().IsCertValid(h, &e1, &i1, &v1);
    Lib().IsCertValid(other, &e2, &i2, &v2);
    // The subject text alone is not enough: broken and expired both read C=RU, CN=Ivanov Ivan, and
    // it is their error bits that differ. The information bits are not compared.
    const bool same = serialOf(h) == serialOf(other) && e1 == e2 && v1 == v2;
    SIGNBOOL ok = 0;
    Lib().CloseCert(&other, &ok);
    return same;
}

TCertHandle find(const char *store, const char *subject, bool machine = false)
{
    TCertHandle h = 0;
    // Finding nothing is not an error: the status is still 0 and the handle stays 0. A nonzero
    // handle is the caller's to close.
    EXPECT_EQ(Lib().GetCertFromStore(store, subject, machine, &h), 0u);
    return h;
}

// Takes the handle by reference because CloseCert sets it to 0. The result is ignored, so closing
// a handle that is already 0 is allowed.
void close(TCertHandle &h)
{
    SIGNBOOL ok = 0;
    Lib().CloseCert(&h, &ok);
}

TEST(SignCertificates, StoreFinderPrefersValidChainThenValidDateThenAny)
{
    TPki pki;
    // The broken certificate comes first by file name, yet the valid one in the third file must
    // win.
    TCertHandle h = find("MY", "ivanov");   // subject search ignores case
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(sameCert(h, pki.valid));
    close(h);
    // No certificate here has a valid chain, so the one within its dates beats the expired one,
    // even though a_expired sorts before b_broken.
    h = find("second", "IVAN");   // store name ignores case too
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(sameCert(h, pki.broken));
    close(h);
    h = find("Third", "Ivan");   // only an expired one: returned all the same
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(sameCert(h, pki.expired));
    close(h);
    EXPECT_EQ(find("MY", "Petrov"), 0u);
    EXPECT_EQ(find("Nowhere", "Ivanov"), 0u);
    EXPECT_EQ(find("../MY", "Ivanov"), 0u);   // a store name is no path
    h = find("ROOT", "Tessaron", true);        // the machine's location
    EXPECT_NE(h, 0u);
    close(h);
}

TEST(SignCertificates, FinderBySerialAndIssuer)
{
    TPki pki;
    // An empty or null issuer matches any issuer, and letter case is ignored in both texts. The
    // serial must be written with whole bytes: 0x0A1B2C is found as 0A1B2C but not as A1B2C.
    struct Case { const char *serial; const char *issuer; bool found; } cases[] = {
        {"0A1B2C", "", true},
        {"0a1b2c", nullptr, true},
        {"0a1b2c", "O=Tessaron, CN=Tessaron Test CA", true},
        {"0A1B2C", "o=tessaron, cn=TESSARON TEST CA", true},
        {"0A1B2C", "CN=Somebody Else CA", false},
        {"A1B2C", "", false},
    };
    for (const Case &c : cases) {
        TCertHandle h = 0;
        EXPECT_EQ(Lib().GetCertFromStoreBySN("MY", c.serial, c.issuer, 0, &h), 0u);
        EXPECT_EQ(h != 0, c.found) << c.serial << " / " << (c.issuer ? c.issuer : "(nil)");
        if (h) {
            EXPECT_TRUE(sameCert(h, pki.valid));
        }
        close(h);
    }
}

TEST(SignCertificates, SubjectAttributesInEncodedOrderWithQuotingAndBufferRule)
{
    TPki pki;
    const QByteArray pem = pki.valid.Pem();
    TCertHandle h = 0;
    Lib().GetCertFromString(pem.constData(), &h);
    ASSERT_NE(h, 0u);
    // Attributes are separated by CR LF with none at the end. A value containing quotes is wrapped
    // in quotes and its inner ones are doubled. The text is 60 characters long, so the size query
    // below must give 61 with the terminator.
    const QByteArray expected = "2.5.4.6=RU\r\n2.5.4.10=\"Clinic \"\"North\"\"\"\r\n2.5.4.3=Ivanov Ivan";
    uint32_t len = 0;
    SIGNBOOL ok = 0;
    Lib().GetCertAttr(h, nullptr, &len, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(len, uint32_t(expected.size() + 1));
    // Filled with x so that the terminating zero has to come from the library.
    QByteArray buf(int(len), 'x');
    Lib().GetCertAttr(h, buf.data(), &len, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(QByteArray(buf.constData()), expected);
    // A short buffer is not a failure: six bytes receive the first five characters and a
    // terminator, and the length reports the six bytes used.
    char small[6];
    len = sizeof small;
    Lib().GetCertAttr(h, small, &len, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(len, 6u);
    EXPECT_STREQ(small, "2.5.4");
    close(h);
}

TEST(SignCertificates, ValidityAndTrustStatusBits)
{
    TPki pki;
    // The date check looks at the dates alone, so broken and selfSigned pass it while their full
    // check fails. The root's 0x108 combines the 0x100 expected of valid with the 0x8 expected of
    // selfSigned.
    struct Case {
        const TTestCert *cert;
        bool valid, dateValid;
        uint32_t errorBits, infoBits;
    } cases[] = {
        {&pki.valid, true, true, 0, 0x100},
        {&pki.expired, false, false, 0x1, 0},
        {&pki.broken, false, true, 0x10000, 0},
        {&pki.selfSigned, false, true, 0x20, 0x8},
        {&pki.root, true, true, 0, 0x108},
    };
    for (const Case &c : cases) {
        const QByteArray der = c.cert->Der();
        TCertHandle h = 0;
        Lib().GetCertFromData(der.constData(), uint32_t(der.size()), &h);
        ASSERT_NE(h, 0u);
        // Starting values that no case expects, so an output the library leaves unwritten shows up
        // as a failure.
        uint32_t err = 0xdead, info = 0xdead;
        SIGNBOOL valid = 2, dateValid = 2;
        EXPECT_EQ(Lib().IsCertValid(h, &err, &info, &valid), 0u);
        Lib().IsCertValidDate(h, &dateValid);
        EXPECT_EQ(bool(valid), c.valid) << serialOf(h).constData();
        EXPECT_EQ(bool(dateValid), c.dateValid);
        // Only the listed bits are required, and further error bits may accompany them; the next
        // check makes the error word zero exactly when no error bit is expected.
        EXPECT_EQ(err & c.errorBits, c.errorBits) << std::hex << err;
        EXPECT_EQ(c.errorBits == 0, err == 0) << std::hex << err;
        EXPECT_EQ(info & c.infoBits, c.infoBits) << std::hex << info;
        close(h);
    }
}

TEST(SignCertificates, ProviderOfACertificateWithAndWithoutKey)
{
    TPki pki;
    TCertHandle h = find("MY", "Ivanov");
    TProvHandle prov = 0;
    uint32_t spec = 0;
    SIGNBOOL hasKey = 0, ok = 0;
    EXPECT_EQ(Lib().AcquireProvider(h, &prov, &spec, &hasKey, &ok), 0u);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(hasKey);
    EXPECT_EQ(spec, 1u);
    EXPECT_NE(prov, 0u);
    Lib().CloseProvider(&prov, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(prov, 0u);
    // The first close set the handle to 0, so a second one must report false.
    Lib().CloseProvider(&prov, &ok);
    EXPECT_FALSE(ok);
    close(h);

    const QByteArray der = pki.valid.Der();   // from data: no key beside it
    Lib().GetCertFromData(der.constData(), uint32_t(der.size()), &h);
    // spec and hasKey still hold 1 from the first part, so the zeros expected below prove that a
    // failed call resets them.
    Lib().AcquireProvider(h, &prov, &spec, &hasKey, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(hasKey);
    EXPECT_EQ(spec, 0u);
    EXPECT_EQ(prov, 0u);
    close(h);

    const QString file = signtest::UserStore(QStringLiteral("MY")) + QStringLiteral("/c_valid.pem");
    Lib().GetCertFromFile(file.toLocal8Bit().constData(), &h);   // from a file: the key beside it
    ASSERT_NE(h, 0u);
    Lib().AcquireProvider(h, &prov, &spec, &hasKey, &ok);
    EXPECT_TRUE(ok);
    Lib().CloseProvider(&prov, &ok);
    close(h);
}

TEST(SignCertificates, BadInputAndDeadHandlesGiveFalseWithStatusZero)
{
    TPki pki;
    const QByteArray der = pki.valid.Der();
    const QByteArray pem = pki.valid.Pem();
    // Covers text with no usable body, truncated PEM and DER, and headers announcing more bytes
    // than follow.
    const QByteArray inputs[] = {
        QByteArray("-----BEGIN CERTIFICATE-----"),   // 27 bytes: taken as DER
        QByteArray("-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n"),
        pem.left(pem.size() / 2),
        der.left(der.size() - 10),
        QByteArray(300, '\x30'),
        QByteArray("\x30\x82\xff\xff", 4),
    };
    for (const QByteArray &in : inputs) {
        // A nonzero start shows that a failed load clears the handle rather than leaving it alone.
        TCertHandle h = 7;
        EXPECT_EQ(Lib().GetCertFromData(in.constData(), uint32_t(in.size()), &h), 0u);
        EXPECT_EQ(h, 0u) << in.left(40).constData();
        h = 7;
        // This function gets no length, so the text ends at the first zero byte, which in binary
        // input may come before the appended one.
        EXPECT_EQ(Lib().GetCertFromString(QByteArray(in).append('\0').constData(), &h), 0u);
        EXPECT_EQ(h, 0u);
    }
    TCertHandle h = 7;
    Lib().GetCertFromFile("/nonexistent/file.pem", &h);
    EXPECT_EQ(h, 0u);
    // A size with a null pointer must be rejected before any byte is read.
    Lib().GetCertFromData(nullptr, 100, &h);
    EXPECT_EQ(h, 0u);

    TCertHandle closed = 0;
    Lib().GetCertFromData(der.constData(), uint32_t(der.size()), &closed);
    // CloseCert clears only the variable it is given, so closed keeps the old value and serves
    // below as a stale handle.
    TCertHandle copy = closed;
    SIGNBOOL ok = 0;
    Lib().CloseCert(&copy, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(copy, 0u);
    // Zero, a handle already closed and a value never handed out must all behave alike. Results
    // are set to 1 before each call, so the false has to be written by the library.
    for (TCertHandle dead : {TCertHandle(0), closed, TCertHandle(~0ull)}) {
        char buf[64];
        uint32_t len = sizeof buf, err = 0, info = 0;
        SIGNBOOL r = 1;
        EXPECT_EQ(Lib().GetCertAttr(dead, buf, &len, &r), 0u);
        EXPECT_FALSE(r);
        EXPECT_EQ(len, 0u);
        r = 1;
        EXPECT_EQ(Lib().IsCertValid(dead, &err, &info, &r), 0u);
        EXPECT_FALSE(r);
        r = 1;
        EXPECT_EQ(Lib().IsCertValidDate(dead, &r), 0u);
        EXPECT_FALSE(r);
        TProvHandle prov = 5;
        uint32_t spec = 5;
        SIGNBOOL hasKey = 1;
        r = 1;
        EXPECT_EQ(Lib().AcquireProvider(dead, &prov, &spec, &hasKey, &r), 0u);
        EXPECT_FALSE(r);
        EXPECT_EQ(prov, 0u);
        // A copy is passed because CloseCert may write to its argument.
        TCertHandle again = dead;
        r = 1;
        EXPECT_EQ(Lib().CloseCert(&again, &r), 0u);
        EXPECT_FALSE(r);
    }
}

} // namespace test_certificates_cpp
