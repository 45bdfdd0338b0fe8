// The workbook's format texts over arbitrary input: the first line is a
// number format shown for a few values and a text, the rest page header and
// footer codes.  A general format shows the number it was given back.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/sheet/headerfooter.h"
#include "orv_lib/platform/sheet/numberformat.h"

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString all = fuzz_support::text(data, size);
    const qsizetype nl = all.indexOf(QLatin1Char('\n'));
    const QString format = nl < 0 ? all : all.left(nl);
    const QString codes = nl < 0 ? QString() : all.mid(nl + 1);
    double fromBytes = 0;
    if (size >= sizeof(double))
        std::memcpy(&fromBytes, data, sizeof(double));
    const QLocale c = QLocale::c();
    for (double v : {0.0, -1.5, 1234567.891, 45351.75, 1e300, -1e-300, fromBytes}) {
        if (!std::isfinite(v) || std::fabs(v) > 1e15)
            v = 0;
        FormatF1Number(v, format, c);
        fuzz_support::same(FormatF1Number(v, QStringLiteral("General"), c).toDouble() == QString::number(v, 'g', 10).toDouble(),
                           "general number");
    }
    FormatF1Text(codes, format);
    TF1HeaderFooterContext ctx;
    ctx.SheetName = format;
    ParseHeaderFooter(codes, ctx);
    return 0;
}
