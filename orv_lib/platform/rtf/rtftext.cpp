/*
 * Turns RTF into plain text through one converter shared by the whole process when it is set, else
 * through the tolerant parser.
 */
#include "orv_lib/platform/rtf/rtftext.h"

namespace rtftext_cpp {

TConverterRtfToText::TConverter &converter()
{
    // Built on first use, so it is ready whichever static initialiser asks first.
    static TConverterRtfToText::TConverter c;
    return c;
}

} // namespace rtftext_cpp

QString TConverterRtfToText::Convert(const QString &text)
{
    if (const TConverter &c = rtftext_cpp::converter())
        return c(text);
    return ConvertPlain(text);
}

QString TConverterRtfToText::ConvertPlain(const QString &text)
{
    if (!IsRtfText(text))
        return text;
    TRtfDocument document;
    document.ParseTolerant(text);
    return document.Root().PlainText();
}

void TConverterRtfToText::SetConverter(TConverter converter) { rtftext_cpp::converter() = std::move(converter); }
