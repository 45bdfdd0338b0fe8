// The string cipher, scrambler and hex helpers.  The block cipher is
// checked against OpenSSL's GOST engine (an independent implementation of
// the same cipher): its exported block primitive is run with the S-boxes
// of the GOST R 34.11-94 test parameter set that the engine itself carries.
#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/engine.h>

#include <dlfcn.h>

#include <memory>

namespace test_gostcipher_cpp {

// The engine's block primitive, found in the engine library after OpenSSL
// has loaded it.
class GostEngine
{
public:
    using InitFn = void (*)(void *, const void *);
    using KeyFn = void (*)(void *, const unsigned char *);
    using CryptFn = void (*)(void *, const unsigned char *, unsigned char *);

    // The local static is built on the first call, so the library is searched once and the tests
    // share one context. They can do so because encryptBlock loads the S-boxes and the key anew
    // each time.
    static GostEngine &get()
    {
        static GostEngine engine;
        return engine;
    }

    // All four symbols are needed. Tests must ask this before encryptBlock, which calls through
    // the pointers without checking them.
    bool ok() const { return init_ && key_ && crypt_ && sbox_; }
    QString error() const { return error_; }

    // One block under Key with the hash standard's test S-boxes.
    QByteArray encryptBlock(const QByteArray &key, const QByteArray &block)
    {
        // Key must hold 32 bytes and block 8; neither size is checked, since the engine functions
        // receive bare pointers.
        init_(ctx_.get(), sbox_);
        key_(ctx_.get(), reinterpret_cast<const unsigned char *>(key.constData()));
        QByteArray out(8, '\0');
        crypt_(ctx_.get(), reinterpret_cast<const unsigned char *>(block.constData()),
               reinterpret_cast<unsigned char *>(out.data()));
        return out;
    }

private:
    GostEngine()
    {
        // The engine's context is about 4 KB; leave ample room.
        ctx_.reset(new (std::align_val_t(64)) unsigned char[65536]);
        // Each early return leaves the function pointers null, so ok() is false and error_ holds
        // the reason for the skip message.
        ENGINE *e = ENGINE_by_id("gost");
        if (!e) {
            error_ = QStringLiteral("OpenSSL could not load the gost engine");
            return;
        }
        ENGINE_init(e);
        // OpenSSL reports the folder as a label with a quoted path. ENGINESDIR: "/usr/lib/engines"
        // is cut after the first quote, then chop drops the closing one, leaving /usr/lib/engines.
        QString dir = QString::fromLatin1(OpenSSL_version(OPENSSL_ENGINES_DIR));
        dir = dir.mid(dir.indexOf(QLatin1Char('"')) + 1);
        dir.chop(1);
        QByteArray path = (dir + QStringLiteral("/gost.so")).toLocal8Bit();
        // RTLD_NOLOAD gives a handle only if the library is already in the process, so the symbols
        // come from the copy OpenSSL uses. The ordinary dlopen is the fallback. The handle is not
        // closed, because the pointers taken from it must stay valid.
        void *h = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!h)
            h = dlopen(path.constData(), RTLD_NOW);
        if (!h) {
            error_ = QStringLiteral("cannot open ") + QString::fromLocal8Bit(path);
            return;
        }
        // dlsym returns null for an unknown name, which ok() detects below. The casts are not
        // checked by anything: the aliases must agree with the engine's C signatures.
        init_ = reinterpret_cast<InitFn>(dlsym(h, "gost_init"));
        key_ = reinterpret_cast<KeyFn>(dlsym(h, "gost_key"));
        crypt_ = reinterpret_cast<CryptFn>(dlsym(h, "gostcrypt"));
        sbox_ = dlsym(h, "GostR3411_94_TestParamSet");
        if (!ok())
            error_ = QStringLiteral("the engine library lacks its block primitive");
    }

    // Memory from the aligned form of new must be released by the aligned delete with the same
    // alignment, 64 here and in the constructor. The default deleter of unique_ptr would not
    // match.
    struct Deleter {
        void operator()(unsigned char *p) const { operator delete[](p, std::align_val_t(64)); }
    };
    std::unique_ptr<unsigned char[], Deleter> ctx_;
    InitFn init_ = nullptr;
    KeyFn key_ = nullptr;
    CryptFn crypt_ = nullptr;
    void *sbox_ = nullptr;
    QString error_;
};

// The global generator gives other bytes on each run, so a failure can be repeated only from the
// values printed with it.
QByteArray randomBytes(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(QRandomGenerator::global()->bounded(256));
    return b;
}

// Counterpart of encryptBlock with the same arguments and result, so that tests can compare the
// two directly. The context is fresh for each block, and 32 is passed whatever the real key size,
// so callers must supply a full key.
QByteArray ourBlock(const QByteArray &key, const QByteArray &block)
{
    TGostContext ctx;
    GostInit(ctx, reinterpret_cast<const unsigned char *>(key.constData()), 32);
    QByteArray out(8, '\0');
    GostEncryptBlock(ctx, reinterpret_cast<const unsigned char *>(block.constData()),
                     reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

// These must equal the library's built-in defaults: the feedback test computes its expected bytes
// from them, and the settings test compares them with CipherKeyMaterial.
const QByteArray DefaultKey =
    QByteArray::fromHex("9b1e47c2f0a8d35e6c2b9f14a7e0d83c5f1a6b2e9d47c0f38a5e1b6d2c9f704e");
const QByteArray DefaultSynchro = QByteArray::fromHex("7d24b9e06a5c13f8");

// Vectors the engine gave for the test S-boxes, kept for machines where it
// cannot be loaded: {key, plain block, cipher block}.
struct StoredVector {
    // All three are hex texts. The cipher text is in upper case, because the test compares it as
    // text after toUpper.
    const char *key, *plain, *cipher;
};
// The first entry is the default key on its synchro vector, the same pair that the engine test
// checks after its random rounds.
const StoredVector StoredVectors[] = {
    {"9b1e47c2f0a8d35e6c2b9f14a7e0d83c5f1a6b2e9d47c0f38a5e1b6d2c9f704e", "7d24b9e06a5c13f8", "C773012DD2773EC7"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "0001020304050607", "D48F98745D38B9D2"},
    {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", "0000000000000000", "6DADAA13CFC25790"},
};

// The setting reader is process-wide. Resetting it in a destructor also covers the early return
// made by FAIL, so later tests get the default key again.
struct SettingsGuard {
    ~SettingsGuard() { SetCipherSettingReader(nullptr); }
};

} // namespace test_gostcipher_cpp

TEST(GostCipher, BlockMatchesEngineOnRandomKeysAndBlocks)
{
    auto &engine = test_gostcipher_cpp::GostEngine::get();
    if (!engine.ok())
        GTEST_SKIP() << engine.error().toStdString() << "; the stored vectors still run";
    // ASSERT ends the test at the first mismatch, so the key and block printed belong to one
    // failing case and not to 300 of them.
    for (int i = 0; i < 300; ++i) {
        QByteArray key = test_gostcipher_cpp::randomBytes(32);
        QByteArray block = test_gostcipher_cpp::randomBytes(8);
        ASSERT_EQ(test_gostcipher_cpp::ourBlock(key, block).toHex(), engine.encryptBlock(key, block).toHex())
            << "key " << key.toHex().constData() << " block " << block.toHex().constData();
    }
    // The default key on its synchro vector: the first key-stream block.
    EXPECT_EQ(test_gostcipher_cpp::ourBlock(test_gostcipher_cpp::DefaultKey, test_gostcipher_cpp::DefaultSynchro),
              engine.encryptBlock(test_gostcipher_cpp::DefaultKey, test_gostcipher_cpp::DefaultSynchro));
}

TEST(GostCipher, StoredVectors)
{
    for (const auto &v : test_gostcipher_cpp::StoredVectors) {
        QByteArray key = QByteArray::fromHex(v.key);
        // ourBlock reads 32 bytes unchecked, so a mistyped shorter key has to stop the test here.
        ASSERT_EQ(key.size(), 32);
        EXPECT_EQ(test_gostcipher_cpp::ourBlock(key, QByteArray::fromHex(v.plain)).toHex().toUpper(),
                  QByteArray(v.cipher));
    }
}

TEST(GostCipher, CfbMatchesEngineBlockWithByteFeedback)
{
    auto &engine = test_gostcipher_cpp::GostEngine::get();
    if (!engine.ok())
        GTEST_SKIP() << engine.error().toStdString();
    // 8-bit cipher feedback built on the engine's block: each byte takes the
    // first byte of the enciphered register, the register shifts one byte
    // and takes the cipher byte.
    QByteArray plain = test_gostcipher_cpp::randomBytes(77);
    // The register is always 8 bytes: it starts as the synchro vector, then mid(1) drops the
    // oldest byte and the new cipher byte is appended. After eight rounds it consists of cipher
    // bytes alone.
    QByteArray reg = test_gostcipher_cpp::DefaultSynchro;
    QByteArray expected;
    for (char p : plain) {
        // One whole block is enciphered for each byte of text, and only its first byte is used.
        char c = char(p ^ engine.encryptBlock(test_gostcipher_cpp::DefaultKey, reg)[0]);
        expected.append(c);
        reg = reg.mid(1) + c;
    }
    EXPECT_EQ(EncryptStr(plain).toHex(), expected.toHex());
    // Deciphering gets the bytes computed with the engine, not our own output, so an error shared
    // by both directions would still show.
    EXPECT_EQ(DecryptStr(expected), plain);
}

TEST(GostCipher, StringCipherRoundTripAndSharedPrefix)
{
    EXPECT_TRUE(EncryptStr(QByteArray()).isEmpty());
    EXPECT_EQ(EncryptStr(QByteArray("x")).size(), 1);
    // The lengths lie below, at and above the 8-byte block. The size stays the same each time, as
    // byte-wise feedback needs no padding.
    for (int n : {1, 7, 8, 9, 64, 511}) {
        QByteArray x = test_gostcipher_cpp::randomBytes(n);
        QByteArray c = EncryptStr(x);
        EXPECT_EQ(c.size(), n);
        EXPECT_EQ(DecryptStr(c), x);
    }
    // Deciphering in two calls on one context gives what one call gives.
    {
        // The context is set up by hand from the key material in use, since DecryptStr takes a
        // whole text and cannot show how a second call continues.
        const QByteArray x = test_gostcipher_cpp::randomBytes(23), c = EncryptStr(x);
        const TGostKeyMaterial km = CipherKeyMaterial();
        TGostContext ctx;
        GostInit(ctx, reinterpret_cast<const unsigned char *>(km.Key.constData()), 32,
                 reinterpret_cast<const unsigned char *>(km.Synchro.constData()));
        QByteArray out(c.size(), '\0');
        auto *in = reinterpret_cast<const unsigned char *>(c.constData());
        auto *o = reinterpret_cast<unsigned char *>(out.data());
        // Six bytes end in the middle of a block. The register then holds the last two synchro
        // bytes and six cipher bytes, and the next call must go on from there.
        GostCfbDecrypt(ctx, in, o, 6);
        GostCfbDecrypt(ctx, in + 6, o + 6, c.size() - 6);
        EXPECT_EQ(out, x);
    }
    // The feedback starts from the same register each time.
    QByteArray a = EncryptStr(QByteArray("password-one"));
    QByteArray b = EncryptStr(QByteArray("password-two!"));
    // "password-" is nine characters long, and equal text from an equal register gives equal
    // cipher bytes.
    EXPECT_EQ(a.left(9), b.left(9));
    // At index 9 the key stream is still the same, but "o" and "t" differ, so the cipher bytes
    // must differ too.
    EXPECT_NE(a.mid(9, 3), b.mid(9, 3));
}

TEST(GostCipher, InitRejectsWrongKeyLengthAndBurnClears)
{
    TGostContext ctx;
    // The array really has 31 bytes, so the length must be refused before a full key is read from
    // it.
    unsigned char key[31] = {};
    try {
        GostInit(ctx, key, 31);
        FAIL() << "no exception";
    } catch (const EGostError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("GOST: Invalid key length"));
    }
    // The context that was refused above is used again: a failed start does not prevent a proper
    // one.
    GostInit(ctx, reinterpret_cast<const unsigned char *>(test_gostcipher_cpp::DefaultKey.constData()), 32);
    for (unsigned char b : ctx.Synchro)
        EXPECT_EQ(b, 0); // no synchro vector given
    // The key begins with the bytes 9b 1e 47 c2; the first is the lowest, which gives 0xc2471e9b.
    EXPECT_EQ(ctx.Key[0], 0xc2471e9bu); // little-endian words of the key bytes
    GostBurn(ctx);
    // The raw bytes are examined, not the named fields, so a field added later is covered as well.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&ctx);
    for (size_t i = 0; i < sizeof ctx; ++i)
        ASSERT_EQ(p[i], 0);
}

TEST(GostCipher, HexForms)
{
    QString text = QStringLiteral("Пароль 1");
    QString hex = EncryptStrToHex(text);
    // In code page 1251 each character is one byte: the 8 characters here give 8 cipher bytes and
    // 16 digits.
    EXPECT_EQ(hex.size(), 2 * text.size());
    EXPECT_EQ(hex, hex.toUpper());
    EXPECT_EQ(DecryptStrFromHex(hex), text);
    EXPECT_EQ(DecryptStrFromHex(hex.toLower()), text);
    // A trailing single digit is ignored: "ABC" deciphers the one byte 0xAB.
    EXPECT_EQ(Cp1251::encode(DecryptStrFromHex(QStringLiteral("ABC"))), DecryptStr(QByteArray("\xAB", 1)));
    try {
        // "AB" is a valid pair, so the error must name the second pair, "0G", with the "$" put
        // before it.
        DecryptStrFromHex(QStringLiteral("AB0G"));
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'$0G' is not a valid integer value"));
    }
}

TEST(GostCipher, PaddedHex)
{
    // No padding when the text is long enough.
    QString h3 = EncryptPaddedToHex(QStringLiteral("abc"), 3);
    // The text is reversed before it is enciphered, so the plain string decipher shows "cba".
    EXPECT_EQ(DecryptStrFromHex(h3), QStringLiteral("cba"));
    // Without padding there is no TAB to cut at, and the whole text is returned.
    EXPECT_EQ(DecryptPaddedFromHex(h3), QStringLiteral("abc"));
    // MinLength 4: "abc" + TAB, reversed.
    QString h4 = EncryptPaddedToHex(QStringLiteral("abc"), 4);
    EXPECT_EQ(DecryptStrFromHex(h4), QStringLiteral("\tcba"));
    QString h20 = EncryptPaddedToHex(QStringLiteral("abc"), 20);
    // The minimum counts characters: 20 bytes make 40 digits.
    EXPECT_EQ(h20.size(), 40);
    EXPECT_EQ(DecryptPaddedFromHex(h20), QStringLiteral("abc"));
    QByteArray plain = DecryptStr(QByteArray::fromHex(h20.toLatin1()));
    // Reversed, the 20 bytes are 16 of filler, the TAB at index 16 and "cba". Filler bytes lie
    // within 1 to 254, so 0 and 255 do not occur.
    for (int i = 0; i < 16; ++i) {
        unsigned char c = (unsigned char)plain[i];
        EXPECT_TRUE(c >= 1 && c <= 254);
    }
}

TEST(GostCipher, KeyMaterialFromSettings)
{
    test_gostcipher_cpp::SettingsGuard guard;
    // Taken before any reader is set, as the reference for the default key.
    QByteArray defaultCipher = EncryptStr(QByteArray("secret"));
    // Absent settings keep the defaults.
    SetCipherSettingReader([](const QString &, const QString &) { return QString(); });
    EXPECT_EQ(EncryptStr(QByteArray("secret")), defaultCipher);
    EXPECT_EQ(CipherKeyMaterial().Key, test_gostcipher_cpp::DefaultKey);
    EXPECT_EQ(CipherKeyMaterial().Synchro, test_gostcipher_cpp::DefaultSynchro);

    QString asked;
    // Only the key is supplied. Its digits are in mixed case, and the synchro vector, answered
    // with an empty text, keeps its default.
    SetCipherSettingReader([&](const QString &section, const QString &name) {
        asked += section + QLatin1Char('.') + name + QLatin1Char(';');
        if (name == QStringLiteral("Key"))
            return QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF");
        return QString();
    });
    QByteArray other = EncryptStr(QByteArray("secret"));
    EXPECT_NE(other, defaultCipher);
    EXPECT_EQ(DecryptStr(other), QByteArray("secret"));
    // The test looks for each name within the record, so it does not fix the order or number of
    // lookups.
    EXPECT_TRUE(asked.contains(QStringLiteral("Cipher.Key;")));
    EXPECT_TRUE(asked.contains(QStringLiteral("Cipher.Synchro;")));

    // A bad value is refused, naming the setting but never its value.
    SetCipherSettingReader([](const QString &, const QString &name) {
        return name == QStringLiteral("Synchro") ? QStringLiteral("abc123zz") : QString();
    });
    try {
        // Setting the reader raised nothing; the bad value is reported when a cipher call needs
        // the key material.
        EncryptStr(QByteArray("x"));
        FAIL() << "no exception";
    } catch (const EGostError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Synchro")));
        EXPECT_FALSE(e.Message().contains(QStringLiteral("abc123zz")));
    }
}

TEST(Scrambler, RoundTripAndBadInput)
{
    for (QString x : {QString(), QStringLiteral("a"), QStringLiteral("Пароль: секрет"),
                      QString(100, QLatin1Char('z'))}) {
        QString hex = ScrambleToHex(x);
        // Each character becomes one byte and so two digits; an empty text stays empty.
        EXPECT_EQ(hex.size(), 2 * x.size());
        EXPECT_EQ(UnscrambleFromHex(hex), x);
    }
    // Bytes 32, 65, 98 ... stay as they are.
    QString hex = ScrambleToHex(QString(100, QLatin1Char('A')));
    // Byte i starts at digit 2 * i, so byte 32 is read at digit 64. "A" is 41 in hex, and the
    // unchanged places are 33 apart.
    for (int i : {32, 65, 98})
        EXPECT_EQ(hex.mid(2 * i, 2), QStringLiteral("41")) << i;
    EXPECT_NE(hex.mid(0, 2), QStringLiteral("41"));

    // Bad input gives "_" and no exception, unlike DecryptStrFromHex. The three cases are an odd
    // length, a character that is no digit and lower-case digits.
    EXPECT_EQ(UnscrambleFromHex(QStringLiteral("ABC")), QStringLiteral("_"));
    EXPECT_EQ(UnscrambleFromHex(QStringLiteral("G0")), QStringLiteral("_"));
    EXPECT_EQ(UnscrambleFromHex(QStringLiteral("ab")), QStringLiteral("_"));
    // Codes 58 to 64 pass the check and count as 0.
    EXPECT_NE(UnscrambleFromHex(QStringLiteral(":@")), QStringLiteral("_"));
}

TEST(HexHelpers, EncodeDecodeChecksum)
{
    EXPECT_EQ(HexToInt(QStringLiteral("1F")), 31);
    EXPECT_EQ(HexToInt(QStringLiteral("ff")), 255);
    // A character that is no hex digit counts as 0 here: 1 * 16 + 0 = 16.
    EXPECT_EQ(HexToInt(QStringLiteral("1Z")), 16);
    EXPECT_EQ(HexToInt(QString()), 0);

    EXPECT_EQ(BytesToHex(QByteArray("\x01\xAB\xff", 3)), QStringLiteral("01ABFF"));
    EXPECT_EQ(HexEncodeStr(QStringLiteral("Я1")), QStringLiteral("DF31"));
    // A single last digit is taken as the high half of a byte, so "C" gives C0; DecryptStrFromHex
    // drops such a digit.
    EXPECT_EQ(HexDecodeStr(QStringLiteral("ABC")), QByteArray("\xAB\xC0", 2));
    EXPECT_EQ(HexDecodeStr(QStringLiteral("0a0B")), QByteArray("\x0A\x0B", 2));
    try {
        // The message names the one bad character, not the pair as DecryptStrFromHex does.
        HexDecodeStr(QStringLiteral("0x"));
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'x' is not a valid integer value"));
    }

    // Bytes are added up by position, counted from 1, modulo the size: "b" at 2 goes to slot 0,
    // "a" at 1 and "c" at 3 go to slot 1, giving 97 + 99 = 196.
    QByteArray sum = AddByteChecksum(QByteArray("abc"), 2);
    ASSERT_EQ(sum.size(), 2);
    EXPECT_EQ((unsigned char)sum[0], (unsigned char)'b');
    EXPECT_EQ((unsigned char)sum[1], (unsigned char)(('a' + 'c') % 256));
    // The second argument alone sets the length, so an empty text gives three zero bytes.
    EXPECT_EQ(AddByteChecksum(QByteArray(), 3), QByteArray(3, '\0'));
}
