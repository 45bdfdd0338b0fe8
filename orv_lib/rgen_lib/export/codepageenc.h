#pragma once
// Single-byte code pages for exported files.  A character the page lacks
// becomes "?", the substitute Windows writes, not the control character
// the converters of the platform put there.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <cstdint>

class TCodePageEncoder
{
public:
    // name as QStringDecoder knows it ("IBM866", "windows-1251"); raises
    // when the platform has no such code page.
    explicit TCodePageEncoder(const char *name);

    // Appends the bytes of text to out.
    void Append(QStringView text, QByteArray &out) const;
    QByteArray Encode(QStringView text) const
    {
        QByteArray out;
        Append(text, out);
        return out;
    }

    // The shared encoders of the two pages of exported files.
    static const TCodePageEncoder &Oem866();
    static const TCodePageEncoder &Ansi1251();

private:
    // Byte + 1 for each UTF-16 unit, 0 when the page lacks it.
    std::array<std::uint16_t, 65536> table_{};
};
