// The plain text of rich text: any input converts without a crash or a
// hang, and a text that is not RTF comes back unchanged.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/rtf/rtftext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString s = fuzz_support::text(data, size);
    // Half of the inputs become documents.
    if (size > 0 && data[0] & 1)
        s = QStringLiteral("{\\rtf1") + s.mid(1);
    const QString out = TConverterRtfToText::Convert(s);
    if (!IsRtfText(s))
        fuzz_support::same(out == s, "text that is not RTF");
    return 0;
}
