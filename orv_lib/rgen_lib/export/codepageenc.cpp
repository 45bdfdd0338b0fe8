#include "orv_lib/rgen_lib/export/codepageenc.h"

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QStringDecoder>

TCodePageEncoder::TCodePageEncoder(const char *name)
{
    QStringDecoder decoder(name);
    if (!decoder.isValid())
        throw Exception(QStringLiteral("The code page %1 is not available").arg(QString::fromLatin1(name)));
    // Each byte decoded alone; later bytes do not replace a character an
    // earlier byte gave (the page's own character wins over an alias).
    for (int b = 255; b >= 0; --b) {
        const char c = char(b);
        const QString s = decoder.decode(QByteArrayView(&c, 1));
        if (s.size() == 1 && s.at(0) != QChar(QChar::ReplacementCharacter))
            table_[s.at(0).unicode()] = std::uint16_t(b + 1);
    }
}

void TCodePageEncoder::Append(QStringView text, QByteArray &out) const
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char *p = out.data() + start;
    const QChar *s = text.data();
    const QChar *end = s + text.size();
    while (s < end) {
        const char16_t u = s->unicode();
        const std::uint16_t b = table_[u];
        if (b) {
            *p++ = char(b - 1);
        } else {
            *p++ = '?';
            // A pair of surrogates is one character.
            if (QChar::isHighSurrogate(u) && s + 1 < end && (s + 1)->isLowSurrogate())
                ++s;
        }
        ++s;
    }
    out.resize(p - out.data());
}

const TCodePageEncoder &TCodePageEncoder::Oem866()
{
    static const TCodePageEncoder e("IBM866");
    return e;
}

const TCodePageEncoder &TCodePageEncoder::Ansi1251()
{
    static const TCodePageEncoder e("windows-1251");
    return e;
}
