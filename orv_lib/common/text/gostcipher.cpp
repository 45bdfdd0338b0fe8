/*
 * Turns short texts into enciphered or scrambled bytes and back, mostly carried as hexadecimal
 * text. For the cipher, each call fetches the key material, loads it into a fresh context with
 * GostInit, runs one of the feedback functions over the bytes and clears the context with
 * GostBurn. The QString forms wrap this with Windows-1251 and hexadecimal conversion. The
 * scrambler is a separate path that only XORs with a table. Both paths take their settings through
 * one shared reader, at each call and without caching, so a changed setting applies from the next
 * text on.
 */
#include "orv_lib/common/text/gostcipher.h"

#include "orv_lib/platform/win/machinesettings.h"

#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <array>
#include <cstring>
#include <vector>

namespace gostcipher_cpp {

// S-boxes S1..S8 of the GOST R 34.11-94 test parameter set; S1 substitutes
// bits 0-3 of the round function's argument, S8 bits 28-31.
const unsigned char SBox[8][16] = {
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
};

inline uint32_t rol11(uint32_t x)
{
    return (x << 11) | (x >> 21);
}

// Substitution and rotation precomputed per byte of the argument.
struct Tables {
    // t[b][v] is what byte b of the argument contributes when its value is v, with the rotation
    // already applied.
    uint32_t t[4][256];
    Tables()
    {
        for (int b = 0; b < 4; ++b)
            for (int v = 0; v < 256; ++v) {
                // Each byte passes through two S-boxes, the low half through the even row and the
                // high half through the odd one. For b = 0 and v = 0x10 that is 4 and 11, so s is
                // 0xB4, and rotated by 11 it is stored as 0x5A000.
                uint32_t s = uint32_t(SBox[2 * b][v & 15]) | (uint32_t(SBox[2 * b + 1][v >> 4]) << 4);
                t[b][v] = rol11(s << (8 * b));
            }
    }
};

const Tables &tables()
{
    // Built on the first call and shared afterwards; the language makes this first construction
    // safe between threads.
    static const Tables t;
    return t;
}

inline uint32_t f(const Tables &T, uint32_t x)
{
    // The four entries occupy separate bits even after the rotation, so XOR simply puts them
    // together. This gives the same word as substituting all eight halves and rotating once.
    return T.t[0][x & 0xFF] ^ T.t[1][(x >> 8) & 0xFF] ^ T.t[2][(x >> 16) & 0xFF] ^ T.t[3][x >> 24];
}

inline uint32_t load32(const unsigned char *p)
{
    // The byte order is fixed as lowest byte first, whatever the processor, because stored texts
    // depend on it; store32 must mirror it.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void store32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v);
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

// The defaults bypass the checks made on settings, so they must keep their sizes: 64 and 16
// hexadecimal digits and 33 characters. Texts written under a default can be read back only while
// it stays the same.
const char *const DefaultKeyHex = "9b1e47c2f0a8d35e6c2b9f14a7e0d83c5f1a6b2e9d47c0f38a5e1b6d2c9f704e";
const char *const DefaultSynchroHex = "7d24b9e06a5c13f8";
const char *const DefaultScrambleTable = "Kq7Zw2Rt9Lm4Xc8Vb3Np6Hd1Jf5Gs0Yu@";

const QString CipherSection = QStringLiteral("Cipher");

TCipherSettingReader &settingReader()
{
    // A static inside the function exists as soon as it is first asked for, so a reader may be
    // registered even during the start-up of other static objects.
    static TCipherSettingReader reader;
    return reader;
}

QString readSetting(const QString &name)
{
    // The trimming makes a setting of blanks only look absent, and the callers then take the
    // default.
    if (const auto &reader = settingReader())
        return reader(CipherSection, name).trimmed();
    return orvwin::ReadMachineSetting(CipherSection, name).trimmed();
}

QByteArray hexSetting(const QString &name, const char *defaultHex, int length)
{
    QString value = readSetting(name);
    if (value.isEmpty())
        return QByteArray::fromHex(defaultHex);
    bool valid = value.size() == 2 * length;
    // This check has to come before fromHex, which skips characters that are not digits instead of
    // failing. The test for codes below 128 comes first because isxdigit is undefined for values
    // outside the range of unsigned char.
    for (QChar c : value)
        valid = valid && c.unicode() < 128 && std::isxdigit(c.unicode());
    if (!valid)
        throw EGostError(QStringLiteral("GOST: the setting [%1] %2 is not %3 bytes in hexadecimal")
                             .arg(CipherSection, name, QString::number(length)));
    return QByteArray::fromHex(value.toLatin1());
}

int hexDigit(QChar c)
{
    ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Runs the string cipher over Text with the key material in force.
QByteArray cipher(const QByteArray &Text, bool encrypt)
{
    // Leaves before the settings are read, so an invalid key setting raises nothing for an empty
    // text.
    if (Text.isEmpty())
        return QByteArray();
    TGostKeyMaterial km = CipherKeyMaterial();
    // A new context for each text restarts the feedback from the synchro vector, so stored texts
    // can be deciphered singly and in any order.
    TGostContext ctx;
    GostInit(ctx, reinterpret_cast<const unsigned char *>(km.Key.constData()), int(km.Key.size()),
             reinterpret_cast<const unsigned char *>(km.Synchro.constData()));
    // GostInit has copied the key and the vector into the context, so these copies can be
    // overwritten at once.
    km.Key.fill('\0');
    km.Synchro.fill('\0');
    QByteArray out(Text.size(), '\0');
    auto *in = reinterpret_cast<const unsigned char *>(Text.constData());
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    if (encrypt)
        GostCfbEncrypt(ctx, in, o, Text.size());
    else
        GostCfbDecrypt(ctx, in, o, Text.size());
    GostBurn(ctx);
    return out;
}

} // namespace gostcipher_cpp

// ------------------------------------------------------------------- cipher

void GostInit(TGostContext &Context, const unsigned char *Key, int KeyLength, const unsigned char *SynchroVector)
{
    // The check comes before the context is touched, so a refused key leaves it as it was.
    if (KeyLength != 32 || !Key)
        throw EGostError(QStringLiteral("GOST: Invalid key length"));
    if (SynchroVector)
        std::memcpy(Context.Synchro, SynchroVector, 8);
    else
        std::memset(Context.Synchro, 0, 8);
    // Register is the part that moves on with each byte, while Synchro keeps the starting value.
    // Using the context for another independent text therefore needs a new GostInit.
    std::memcpy(Context.Register, Context.Synchro, 8);
    for (int i = 0; i < 8; ++i)
        Context.Key[i] = gostcipher_cpp::load32(Key + 4 * i);
}

void GostEncryptBlock(const TGostContext &Context, const unsigned char *In, unsigned char *Out)
{
    const gostcipher_cpp::Tables &T = gostcipher_cpp::tables();
    const uint32_t *k = Context.Key;
    uint32_t n1 = gostcipher_cpp::load32(In);
    uint32_t n2 = gostcipher_cpp::load32(In + 4);
    // The block takes 32 steps: 24 here, with K0 to K7 in order three times, then 8 below with K7
    // down to K0. The two halves change in turn, so no swap is needed between steps; the key
    // additions wrap modulo 2^32.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 8; i += 2) {
            n2 ^= gostcipher_cpp::f(T, n1 + k[i]);
            n1 ^= gostcipher_cpp::f(T, n2 + k[i + 1]);
        }
    for (int i = 7; i > 0; i -= 2) {
        n2 ^= gostcipher_cpp::f(T, n1 + k[i]);
        n1 ^= gostcipher_cpp::f(T, n2 + k[i - 1]);
    }
    // The halves are stored in exchanged order, so the first output byte is the low byte of n2.
    // GostCfbDecrypt relies on this.
    gostcipher_cpp::store32(Out, n2);
    gostcipher_cpp::store32(Out + 4, n1);
}

void GostCfbEncrypt(TGostContext &Context, const unsigned char *In, unsigned char *Out, qsizetype Count)
{
    unsigned char e[8];
    for (qsizetype i = 0; i < Count; ++i) {
        // A whole block is enciphered for each byte of text, and only its first byte is used as
        // key stream.
        GostEncryptBlock(Context, Context.Register, e);
        unsigned char c = In[i] ^ e[0];
        Out[i] = c;
        // The register drops its oldest byte and takes in the cipher byte just made. It is kept
        // after the call, so a text passed in several consecutive calls gives the same bytes as in
        // one.
        std::memmove(Context.Register, Context.Register + 1, 7);
        Context.Register[7] = c;
    }
    std::memset(e, 0, sizeof e);
}

void GostCfbDecrypt(TGostContext &Context, const unsigned char *In, unsigned char *Out, qsizetype Count)
{
    // Every key-stream byte depends only on the eight cipher bytes before
    // it, all known here: four blocks run side by side, which the processor
    // overlaps (the feedback chain of encryption can not).
    std::vector<unsigned char> hist(size_t(Count) + 8);
    // hist holds the register followed by the cipher text, so the eight bytes that produce
    // key-stream byte i start at hist[i] and the cipher byte itself is hist[i + 8]. The copy is
    // also what allows Out to overwrite In.
    std::memcpy(hist.data(), Context.Register, 8);
    if (Count > 0)
        std::memcpy(hist.data() + 8, In, size_t(Count));
    const gostcipher_cpp::Tables &T = gostcipher_cpp::tables();
    const uint32_t *k = Context.Key;
    qsizetype i = 0;
    for (; i + 4 <= Count; i += 4) {
        uint32_t n1[4], n2[4];
        for (int j = 0; j < 4; ++j) {
            // The four blocks start one byte apart, so their inputs overlap: block j covers hist[i
            // + j] to hist[i + j + 7].
            n1[j] = gostcipher_cpp::load32(hist.data() + i + j);
            n2[j] = gostcipher_cpp::load32(hist.data() + i + j + 4);
        }
        for (int round = 0; round < 3; ++round)
            for (int r = 0; r < 8; r += 2) {
                for (int j = 0; j < 4; ++j)
                    n2[j] ^= gostcipher_cpp::f(T, n1[j] + k[r]);
                for (int j = 0; j < 4; ++j)
                    n1[j] ^= gostcipher_cpp::f(T, n2[j] + k[r + 1]);
            }
        for (int r = 7; r > 0; r -= 2) {
            for (int j = 0; j < 4; ++j)
                n2[j] ^= gostcipher_cpp::f(T, n1[j] + k[r]);
            for (int j = 0; j < 4; ++j)
                n1[j] ^= gostcipher_cpp::f(T, n2[j] + k[r - 1]);
        }
        // Only the low byte of n2 is needed, which GostEncryptBlock would store as e[0].
        for (int j = 0; j < 4; ++j)
            Out[i + j] = (unsigned char)(hist[size_t(i + j + 8)] ^ (unsigned char)n2[j]);
    }
    unsigned char e[8];
    // The last zero to three bytes go through the single-block function, with the same result per
    // byte.
    for (; i < Count; ++i) {
        GostEncryptBlock(Context, hist.data() + i, e);
        Out[i] = (unsigned char)(hist[size_t(i + 8)] ^ e[0]);
    }
    // Leaves the register as encryption would: the last eight cipher bytes, or for a Count of 3
    // the five newest old bytes and then the three new ones.
    std::memcpy(Context.Register, hist.data() + Count, 8);
    std::memset(e, 0, sizeof e);
}

void GostBurn(TGostContext &Context)
{
    // Writes through a volatile pointer must be carried out, whereas a plain memset of a context
    // that is not used again could be dropped by the compiler.
    volatile unsigned char *p = reinterpret_cast<volatile unsigned char *>(&Context);
    for (size_t i = 0; i < sizeof(TGostContext); ++i)
        p[i] = 0;
}

// ------------------------------------------------------------ key material

void SetCipherSettingReader(const TCipherSettingReader &Reader)
{
    // An empty function brings back reading from the machine-wide settings.
    gostcipher_cpp::settingReader() = Reader;
}

TGostKeyMaterial CipherKeyMaterial()
{
    TGostKeyMaterial km;
    km.Key = gostcipher_cpp::hexSetting(QStringLiteral("Key"), gostcipher_cpp::DefaultKeyHex, 32);
    km.Synchro = gostcipher_cpp::hexSetting(QStringLiteral("Synchro"), gostcipher_cpp::DefaultSynchroHex, 8);
    return km;
}

QByteArray ScrambleTable()
{
    QString value = gostcipher_cpp::readSetting(QStringLiteral("ScrambleTable"));
    if (value.isEmpty())
        return QByteArray(gostcipher_cpp::DefaultScrambleTable);
    // The length is checked in Windows-1251 bytes. As readSetting has already trimmed the value, a
    // table that begins or ends with a blank comes out short and is refused.
    QByteArray table = Cp1251::encode(value);
    if (table.size() != 33)
        throw EGostError(QStringLiteral("GOST: the setting [%1] ScrambleTable is not 33 characters")
                             .arg(gostcipher_cpp::CipherSection));
    return table;
}

// ------------------------------------------------------------ string cipher

QByteArray EncryptStr(const QByteArray &Text)
{
    return gostcipher_cpp::cipher(Text, true);
}

QByteArray DecryptStr(const QByteArray &Text)
{
    return gostcipher_cpp::cipher(Text, false);
}

QString EncryptStrToHex(const QString &Text)
{
    return BytesToHex(EncryptStr(Cp1251::encode(Text)));
}

QString DecryptStrFromHex(const QString &Hex)
{
    QByteArray bytes;
    bytes.reserve(Hex.size() / 2);
    // Pairs are converted before any deciphering, so a bad digit raises before the key is read.
    // "4Fa" gives the single byte 0x4F.
    for (qsizetype i = 0; i + 1 < Hex.size(); i += 2) {
        int hi = gostcipher_cpp::hexDigit(Hex[i]);
        int lo = gostcipher_cpp::hexDigit(Hex[i + 1]);
        if (hi < 0 || lo < 0)
            throw EConvertError(
                QStringLiteral("'%1' is not a valid integer value").arg(QLatin1Char('$') + Hex.mid(i, 2)));
        bytes.append(char(hi * 16 + lo));
    }
    return Cp1251::decode(DecryptStr(bytes));
}

QString EncryptPaddedToHex(const QString &Text, int MinLength)
{
    QByteArray bytes = Cp1251::encode(Text);
    // A text already as long as MinLength gets neither TAB nor filling; its length decides the
    // result.
    if (MinLength < bytes.size())
        MinLength = int(bytes.size());
    if (bytes.size() < MinLength) {
        // The TAB marks where the text ends. With MinLength 6, "abc" becomes abc, TAB and two
        // random bytes. A random byte may itself be a TAB, as it lies behind the first one, but a
        // TAB within Text would cut it short when read back.
        bytes.append('\t');
        while (bytes.size() < MinLength)
            bytes.append(char(QRandomGenerator::global()->bounded(1, 255)));
    }
    // Reversing puts the random bytes first, and through the feedback they alter the cipher bytes
    // that follow, so the same text can give different results.
    std::reverse(bytes.begin(), bytes.end());
    return BytesToHex(EncryptStr(bytes));
}

QString DecryptPaddedFromHex(const QString &Hex)
{
    QString text = DecryptStrFromHex(Hex);
    // Reversing characters here matches reversing bytes there, because Windows-1251 has one byte
    // per character.
    std::reverse(text.begin(), text.end());
    qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        text.truncate(tab);
    return text;
}

// ---------------------------------------------------------------- scrambler

QString ScrambleToHex(const QString &Text)
{
    QByteArray table = ScrambleTable();
    QByteArray bytes = Cp1251::encode(Text);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Counts bytes from 1 in cycles of 33: bytes 1 to 32 are XORed with table[0] to table[31],
        // byte 33 stays as it is, and byte 34 starts again at table[0]. UnscrambleFromHex must
        // count in the same way, since XOR undoes itself only with the same table byte.
        qsizetype t = (i + 1) % 33;
        if (t != 0)
            bytes[i] = char(bytes[i] ^ table[t - 1]);
    }
    return BytesToHex(bytes);
}

QString UnscrambleFromHex(const QString &Hex)
{
    const QString bad = QStringLiteral("_");
    if (Hex.size() % 2 != 0)
        return bad;
    // Lower-case digits lie above code 70 and give "_" too; ScrambleToHex writes upper case.
    for (QChar c : Hex)
        if (c.unicode() < 48 || c.unicode() > 70)
            return bad;
    QByteArray table = ScrambleTable();
    QByteArray bytes;
    bytes.reserve(Hex.size() / 2);
    for (qsizetype i = 0; i < Hex.size(); i += 2) {
        qsizetype n = i / 2;
        char b = char(HexToInt(Hex.mid(i, 2)));
        qsizetype t = (n + 1) % 33;
        if (t != 0)
            b = char(b ^ table[t - 1]);
        bytes.append(b);
    }
    return Cp1251::decode(bytes);
}

qint64 HexToInt(const QString &Text)
{
    static const QString digits = QStringLiteral("0123456789ABCDEF");
    qint64 result = 0;
    qint64 weight = 1;
    for (qsizetype i = Text.size() - 1; i >= 0; --i) {
        qsizetype v = digits.indexOf(Text[i].toUpper());
        // An index of 0 or -1 adds nothing, yet the weight still grows, so an unknown character
        // holds its place as a zero: "1G2" gives 256 + 2 = 258. Text should have at most 15
        // digits, because a sixteenth takes weight beyond qint64.
        if (v > 0)
            result += v * weight;
        weight *= 16;
    }
    return result;
}

// ------------------------------------------------------- hex and checksum

QString BytesToHex(const QByteArray &Bytes)
{
    return QString::fromLatin1(Bytes.toHex().toUpper());
}

QString HexEncodeStr(const QString &Text)
{
    return BytesToHex(Cp1251::encode(Text));
}

QByteArray HexDecodeStr(const QString &Hex)
{
    // The length is rounded up so that a single last digit has its byte: "ABC" gives AB and C0.
    // DecryptStrFromHex drops such a digit instead.
    QByteArray out((Hex.size() + 1) / 2, '\0');
    for (qsizetype i = 0; i < Hex.size(); ++i) {
        int v = gostcipher_cpp::hexDigit(Hex[i]);
        if (v < 0)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Hex[i]));
        if (i % 2 == 0)
            out[i / 2] = char(v << 4);
        else
            out[i / 2] = char(out[i / 2] | v);
    }
    return out;
}

QByteArray AddByteChecksum(const QByteArray &Text, int N)
{
    // Also keeps the remainder below from dividing by zero.
    if (N <= 0)
        return QByteArray();
    QByteArray sum(N, '\0');
    for (qsizetype i = 1; i <= Text.size(); ++i) {
        // As i starts at 1, the first byte goes to position 1, or to 0 when N is 1. "abc" with N =
        // 2 gives 98 at position 0 and 97 + 99 = 196 at position 1.
        qsizetype at = i % N;
        sum[at] = char((unsigned char)sum[at] + (unsigned char)Text[i - 1]);
    }
    return sum;
}
