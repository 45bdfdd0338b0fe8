// Band template files (.rep, Windows-1251): any bytes read into bands, with
// EConvertError the only error; the bands read are consistent (every field
// on a line of its band, every line's fields and united cells pointing at
// the band's fields, sub-bands named and registered).
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/rgen_lib/bands/bandtemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TBandTemplate t;
    try {
        t.ParseTemplateText(Cp1251::decode(fuzz_support::bytes(data, size)), QStringLiteral("fuzz.rep"));
    } catch (const EConvertError &) {
        return 0;
    }
    for (const auto &band : t.Bands) {
        const int fields = int(band->Fields.size());
        fuzz_support::same(band->FirstLine >= 1 && band->LastLine >= band->FirstLine, "band lines");
        for (const TFieldSum &f : band->Fields)
            fuzz_support::same(f.LineIndex >= 0 && size_t(f.LineIndex) < band->Lines.size() && f.CellIndex >= 1,
                               "field on a line of its band");
        for (const TBandLine &line : band->Lines) {
            for (int f : line.Fields)
                fuzz_support::same(f >= 0 && f < fields, "line field index");
            for (const TUnitedWrapableCell &unit : line.UnitedCells)
                for (int f : unit.Fields)
                    fuzz_support::same(f >= 0 && f < fields, "united cell field index");
        }
        for (const QString &sub : band->SubBands)
            fuzz_support::same(t.Find(sub) != nullptr, "sub-band registered");
        fuzz_support::same(band->SubBands.isEmpty() || (band->Lines.empty() && band->Fields.empty()),
                           "a split band keeps no lines");
    }
    return 0;
}
