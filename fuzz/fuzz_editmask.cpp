// The edit-mask routines over an arbitrary mask (the input's first line)
// and text (the rest): every edit text has the mask's length, and a value
// taken out of an edit text (with or without literals) goes back into the
// same edit text.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/rtl/editmask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString all = fuzz_support::text(data, size);
    const qsizetype nl = all.indexOf(QLatin1Char('\n'));
    const QString maskText = nl < 0 ? all : all.left(nl);
    const QString text = nl < 0 ? QString() : all.mid(nl + 1);
    TFormatSettings fs;
    if (size > 0 && data[size - 1] & 1) {
        fs.DateSeparator = QLatin1Char('/');
        fs.TimeSeparator = QLatin1Char('-');
    }
    const TEditMask m(maskText, fs);
    for (const bool literals : {true, false}) {
        const QString edit = m.FormatValue(text, literals);
        if (m.IsEmpty()) {
            fuzz_support::same(edit == text, "text under no mask");
            continue;
        }
        fuzz_support::same(edit.size() == m.Length(), "edit text length");
        fuzz_support::same(m.FormatValue(m.ExtractValue(edit, literals), literals) == edit, "value and edit text");
        m.IsComplete(edit);
        m.IsBlankText(edit);
    }
    m.IsComplete(text);
    m.ExtractValue(text, true);
    m.ExtractValue(text, false);
    fuzz_support::same(m.EmptyText().size() == m.Length(), "empty text length");
    for (int pos = -1; pos <= m.Length(); ++pos) {
        m.AcceptChar(pos, text.isEmpty() ? QLatin1Char('0') : text.at(0));
        const int next = m.NextEditPos(pos);
        fuzz_support::same(next >= 0 && next <= m.Length(), "next edit position");
        fuzz_support::same(m.PrevEditPos(pos) < std::max(pos, 0) || m.PrevEditPos(pos) == -1, "previous edit position");
    }
    return 0;
}
