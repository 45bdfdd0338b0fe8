// The INI engine: any bytes parse; the written image parses to the same
// keys and values, and writing that again gives the same bytes.
#include "fuzz/fuzz_support.h"
#include "orv_lib/common/ini/inifiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TIFile first(QStringLiteral("fuzz-first.ini"));
    first.SetScratch(true);
    first.Parse(fuzz_support::bytes(data, size));
    const QByteArray image = first.GetText();
    TIFile second(QStringLiteral("fuzz-second.ini"));
    second.SetScratch(true);
    second.Parse(image);
    fuzz_support::same(second.GetRawText() == first.GetRawText(), "INI keys and values");
    fuzz_support::same(second.GetText() == image, "INI image");
    return 0;
}
