#include "cp1251.h"

#include <QtCore/QStringView>

#include <array>
#include <cstring>

namespace Cp1251 {
namespace {

// Unicode values of bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F.
constexpr ushort kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

struct Tables {
    std::array<unsigned char, 256> up{};
    std::array<unsigned char, 256> low{};
    // Reverse maps of the page's characters above ASCII, by ranges:
    // U+0080..U+04FF and U+2000..U+212F (0: not on the page).
    std::array<unsigned char, 0x0500 - 0x0080> revLow{};
    std::array<unsigned char, 0x2130 - 0x2000> revHigh{};
    void setRev(ushort u, unsigned char b)
    {
        if (u >= 0x0080 && u < 0x0500)
            revLow[u - 0x0080] = b;
        else if (u >= 0x2000 && u < 0x2130)
            revHigh[u - 0x2000] = b;
    }
    unsigned char rev(ushort u) const
    {
        if (u < 0x0500)
            return revLow[u - 0x0080];
        if (u >= 0x2000 && u < 0x2130)
            return revHigh[u - 0x2000];
        return 0;
    }
    Tables()
    {
        for (int i = 0; i < 256; ++i) {
            up[i] = static_cast<unsigned char>(i);
            low[i] = static_cast<unsigned char>(i);
        }
        auto pair = [this](int small, int capital) {
            up[small] = static_cast<unsigned char>(capital);
            low[capital] = static_cast<unsigned char>(small);
        };
        for (int c = 'a'; c <= 'z'; ++c)
            pair(c, c - 32);
        for (int c = 0xE0; c <= 0xFF; ++c)
            pair(c, c - 32);
        pair(0xB8, 0xA8); // ё Ё
        pair(0x83, 0x81); // ѓ Ѓ
        pair(0x90, 0x80); // ђ Ђ
        pair(0x9A, 0x8A); // љ Љ
        pair(0x9C, 0x8C); // њ Њ
        pair(0x9D, 0x8D); // ќ Ќ
        pair(0x9E, 0x8E); // ћ Ћ
        pair(0x9F, 0x8F); // џ Џ
        pair(0xA2, 0xA1); // ў Ў
        pair(0xB3, 0xB2); // і І
        pair(0xB4, 0xA5); // ґ Ґ
        pair(0xBA, 0xAA); // є Є
        pair(0xBC, 0xA3); // ј Ј
        pair(0xBE, 0xBD); // ѕ Ѕ
        pair(0xBF, 0xAF); // ї Ї
        for (int i = 0; i < 64; ++i)
            setRev(kHigh[i], static_cast<unsigned char>(0x80 + i));
        for (int i = 0; i < 64; ++i)
            setRev(static_cast<ushort>(0x0410 + i), static_cast<unsigned char>(0xC0 + i));
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

} // namespace

QChar fromByte(unsigned char b)
{
    if (b < 0x80)
        return QChar(ushort(b));
    if (b < 0xC0)
        return QChar(kHigh[b - 0x80]);
    return QChar(ushort(0x0410 + (b - 0xC0)));
}

unsigned char toByte(QChar c, bool *ok)
{
    ushort u = c.unicode();
    if (u < 0x80) {
        if (ok)
            *ok = true;
        return static_cast<unsigned char>(u);
    }
    const unsigned char b = tables().rev(u);
    if (ok)
        *ok = b != 0;
    return b ? b : '?';
}

bool canEncode(QChar c)
{
    bool ok = false;
    toByte(c, &ok);
    return ok;
}

QString decode(const QByteArray &bytes) { return decode(bytes.constData(), bytes.size()); }

QString decode(const char *bytes, qsizetype size)
{
    // Plain ASCII (most names and values) is its own Latin-1 form.
    qsizetype i = 0;
    while (i < size && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    if (i == size && size > 0)
        return QString::fromLatin1(bytes, size);
    QString out;
    out.resize(size);
    QChar *d = out.data();
    for (qsizetype k = 0; k < size; ++k)
        d[k] = fromByte(static_cast<unsigned char>(bytes[k]));
    return out;
}

void upperBytes(const char *in, qsizetype size, char *out)
{
    const auto &up = tables().up;
    for (qsizetype i = 0; i < size; ++i)
        out[i] = static_cast<char>(up[static_cast<unsigned char>(in[i])]);
}

QByteArray encode(const QString &text)
{
    QByteArray out;
    out.resize(text.size());
    char *d = out.data();
    const QChar *s = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = s[i].unicode();
        d[i] = u < 0x80 ? static_cast<char>(u) : static_cast<char>(toByte(s[i]));
    }
    return out;
}

unsigned char upperByte(unsigned char b) { return tables().up[b]; }
unsigned char lowerByte(unsigned char b) { return tables().low[b]; }

QChar upper(QChar c)
{
    ushort u = c.unicode();
    if (u < 0x80)
        return (u >= 'a' && u <= 'z') ? QChar(ushort(u - 32)) : c;
    bool ok = false;
    unsigned char b = toByte(c, &ok);
    return ok ? fromByte(upperByte(b)) : c;
}

QChar lower(QChar c)
{
    ushort u = c.unicode();
    if (u < 0x80)
        return (u >= 'A' && u <= 'Z') ? QChar(ushort(u + 32)) : c;
    bool ok = false;
    unsigned char b = toByte(c, &ok);
    return ok ? fromByte(lowerByte(b)) : c;
}

QString upper(const QString &s)
{
    // Names are mostly ASCII, for which the library's case mapping is the
    // same (and gives the text back unchanged when nothing changes).
    if (QtPrivate::isAscii(QStringView(s)))
        return s.toUpper();
    QString r = s;
    for (QChar &c : r)
        c = upper(c);
    return r;
}

QString lower(const QString &s)
{
    if (QtPrivate::isAscii(QStringView(s)))
        return s.toLower();
    QString r = s;
    for (QChar &c : r)
        c = lower(c);
    return r;
}

int compare(QStringView a, QStringView b, bool caseInsensitive)
{
    const qsizetype n = std::min(a.size(), b.size());
    const QChar *pa = a.constData();
    const QChar *pb = b.constData();
    qsizetype i = 0;
    // The common start, four characters at a time.
    for (; i + 4 <= n; i += 4) {
        quint64 wa, wb;
        std::memcpy(&wa, pa + i, sizeof wa);
        std::memcpy(&wb, pb + i, sizeof wb);
        if (wa != wb)
            break;
    }
    for (; i < n; ++i) {
        char16_t x = pa[i].unicode(), y = pb[i].unicode();
        if (x == y)
            continue;
        // ASCII pairs: the page's upper-case table maps only a-z there.
        if (x < 0x80 && y < 0x80) {
            if (caseInsensitive) {
                if (x >= u'a' && x <= u'z')
                    x = char16_t(x - 32);
                if (y >= u'a' && y <= u'z')
                    y = char16_t(y - 32);
            }
            if (x != y)
                return int(x) - int(y);
            continue;
        }
        int ka = byteKey(pa[i]);
        int kb = byteKey(pb[i]);
        if (caseInsensitive) {
            if (ka < 256)
                ka = upperByte(static_cast<unsigned char>(ka));
            if (kb < 256)
                kb = upperByte(static_cast<unsigned char>(kb));
        }
        if (ka != kb)
            return ka - kb;
    }
    // A shorter text sorts first; the difference is that of the next byte
    // against the terminating zero.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace Cp1251
