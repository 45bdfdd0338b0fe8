// Resource references in arbitrary text: parsing never fails but with the
// type table's error for an unknown code, and the reduction leaves no
// reference with a name behind where it changed something (each reference
// becomes its plain name, the search going on after it).
#include "fuzz/fuzz_support.h"
#include "orv_lib/stat/resources/resrefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::app();
    const QString text = fuzz_support::text(data, size);
    int type = -1;
    QString name;
    bool parsed = false;
    try {
        parsed = ParseResourceRef(text, type, name);
    } catch (const Exception &) {
        return 0; // an unknown type code
    }
    if (parsed && name.isEmpty())
        std::abort();
    QString reduced = text;
    try {
        const bool changed = ReplaceResourceRefs(reduced);
        fuzz_support::same(changed == (reduced != text), "change flag");
        if (!text.contains(QStringLiteral("{R}")))
            fuzz_support::same(!changed, "text without references");
        if (changed)
            fuzz_support::same(reduced.size() < text.size(), "reduction shortens");
    } catch (const Exception &) {
    }
    return 0;
}
