#pragma once
// The Windows-1251 code page: the 8-bit text of the INI, language and log
// files, of the cipher and of every byte-counting string function.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace Cp1251 {

// Unicode character of a byte.  Every byte has one (0x98 maps to U+0098),
// so decode(encode(x)) gives x back for any byte string.
QChar fromByte(unsigned char b);
// Byte of a character; false in *ok (and '?') when the page lacks it.
unsigned char toByte(QChar c, bool *ok = nullptr);
bool canEncode(QChar c);

QString decode(const QByteArray &bytes);
QString decode(const char *bytes, qsizetype size);
QByteArray encode(const QString &text);

// The upper/lower-case tables of the code page (Latin and Cyrillic pairs,
// ё/Ё, and the other small/capital pairs of the page).
unsigned char upperByte(unsigned char b);
// upperByte of each of size bytes, into out (which may be in).  Sorting the
// results byte by byte (a shorter run first) orders the decoded texts as
// compare(..., true) does: every byte decodes to a character whose key is
// that byte.
void upperBytes(const char *in, qsizetype size, char *out);
unsigned char lowerByte(unsigned char b);
QChar upper(QChar c);
QChar lower(QChar c);
QString upper(const QString &s);
QString lower(const QString &s);

// Sort key of a character for byte-wise comparison: its code-page byte, or
// 256 + its code for characters the page does not have.
inline int byteKey(QChar c)
{
    ushort u = c.unicode();
    if (u < 0x80)
        return u;
    bool ok = false;
    unsigned char b = toByte(c, &ok);
    return ok ? int(b) : 256 + u;
}

// Byte-wise comparison of two texts; the difference of the first differing
// bytes (or of the lengths).  caseInsensitive maps both through the
// upper-case table first.
int compare(QStringView a, QStringView b, bool caseInsensitive);
inline int compare(const QString &a, const QString &b, bool caseInsensitive)
{
    return compare(QStringView(a), QStringView(b), caseInsensitive);
}
inline bool sameText(const QString &a, const QString &b) { return compare(a, b, true) == 0; }

} // namespace Cp1251
