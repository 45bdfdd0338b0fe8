// Language files: lines in either code page and the item lines in them.  A
// text decoded from a code page encodes back to the same bytes, and an item
// line that parses is written (as the files are) and parses back the same.
#include "fuzz/fuzz_support.h"
#include "orv_lib/common/lang/langfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int page = data[0] & 1 ? 1252 : 1251;
    const QByteArray raw = fuzz_support::bytes(data + 1, size - 1);
    const QString decoded = DecodeLangBytes(raw, page);
    fuzz_support::same(EncodeLangText(decoded, page) == raw, "code page");
    for (const QString &line : decoded.split(QLatin1Char('\n'))) {
        QString cls, key, text;
        if (!ParseLangLine(line, cls, key, text) || line.startsWith(QLatin1String("if "), Qt::CaseInsensitive))
            continue;
        QString cls2, key2, text2;
        const QString written = cls + QLatin1Char('.') + key + QLatin1Char('=') + text;
        fuzz_support::same(ParseLangLine(written, cls2, key2, text2) && cls2 == cls && key2 == key && text2 == text,
                           "item line");
    }
    return 0;
}
