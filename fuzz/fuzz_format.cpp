// Format and date texts: the first byte picks the check.  A format string
// with a few arguments either formats or raises EConvertError; a date text
// either parses or not, and a parsed date formats and parses back the same.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QVariant>

#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The runtime's own settings (numeric dates), not the machine locale's.
    static const bool settings = (FormatSettings() = TFormatSettings(), true);
    (void)settings;
    if (size < 1)
        return 0;
    const QString s = fuzz_support::text(data + 1, size - 1);
    try {
        switch (data[0] % 4) {
        case 0:
            FormatArgs(s, {QVariant(42), QVariant(-1.5), QVariant(QStringLiteral("abc")), QVariant(qint64(1) << 40)});
            break;
        case 1: {
            TDateTime v = 0;
            if (TryStrToDateTime(s, v, FormatSettings())) {
                const QString out = DateTimeToStr(v); // the settings' own date and time forms
                TDateTime back = 0;
                if (!TryStrToDateTime(out, back, FormatSettings()))
                    std::fprintf(stderr, "date text '%s' does not parse back\n", qPrintable(out));
                fuzz_support::same(TryStrToDateTime(out, back, FormatSettings()), "date text");
            }
            break;
        }
        case 2: {
            // A date-time value straight from the bytes, then formatted.
            double v = 0;
            std::memcpy(&v, data + 1, std::min<size_t>(size - 1, sizeof v));
            FormatDateTime(QStringLiteral("c dddd mmmm yyyy ampm"), v);
            break;
        }
        case 3:
            FormatFloat(s, -1234.5678);
            break;
        }
    } catch (const EConvertError &) {
    }
    return 0;
}
