// Rich text through the RTF tree and the cell text converter: any input
// converts without a crash or a hang, and a text that is not RTF comes back
// unchanged; the tree raises only ERtfError, and a text it reads gives an
// RTF source that reads back to the same source (and, without "\\u", the
// same plain text and tables), and the same plain text through the
// converter.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/rtf/rtfclasses.h"
#include "orv_lib/platform/rtf/rtftext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString s = fuzz_support::text(data, size);
    // Half of the inputs become documents.
    if (size > 0 && data[0] & 1)
        s = QStringLiteral("{\\rtf1") + s.mid(1);
    const QString out = TConverterRtfToText::Convert(s);
    if (!IsRtfText(s)) {
        fuzz_support::same(out == s, "text that is not RTF");
        return 0;
    }
    TRtfDocument a;
    try {
        a.Parse(s);
    } catch (const ERtfError &) {
        return 0;
    }
    const QString plain = a.Root().PlainText();
    fuzz_support::same(out == plain, "the converter and the tree read the same");
    const QString rtf = a.Root().RtfText();
    TRtfDocument b;
    b.Parse(rtf);
    fuzz_support::same(b.Root().RtfText() == rtf, "RTF source read back");
    // The source writes characters beyond ASCII as "\uN ?"; where the text
    // already has "\uN" or "\ucN", the fallback characters counted after
    // them may differ, so the texts are compared only without them.
    if (!s.contains(QLatin1String("\\u"))) {
        fuzz_support::same(b.Root().PlainText() == plain, "plain text read back");
        fuzz_support::same(b.Colors == a.Colors && b.Fonts == a.Fonts, "tables read back");
    }
    return 0;
}
