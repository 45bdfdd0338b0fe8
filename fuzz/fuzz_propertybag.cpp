// Property texts: any text parses (EConvertError for a number that does not
// convert); what was read, written as a band template line writes it and
// read back the way the band reader does, gives the same properties again.
#include "fuzz/fuzz_support.h"
#include "orv_lib/rgen_lib/bands/bandtemplate.h"
#include "orv_lib/rgen_lib/bands/propertybag.h"

#include <QtCore/QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TPropertyBag bag;
    try {
        bag.Parse(fuzz_support::text(data, size));
    } catch (const EConvertError &) {
        return 0;
    }
    for (int i = 0; i < bag.Count(); ++i)
        if (auto *s = dynamic_cast<TStrProperty *>(bag.Item(i)))
            s->KeepQuoteBrackets = false;
    const QString first = bag.AsText();
    // Array elements in exponent form are not numbers of the property text.
    static const QRegularExpression exponent(QStringLiteral("\\d[Ee][-+]?\\d"));
    if (first.contains(exponent))
        return 0;
    QString line = QLatin1Char('"') + first + QLatin1Char('"');
    TPropertyBag back;
    back.Parse(ExtractQuotedField(line));
    for (int i = 0; i < back.Count(); ++i)
        if (auto *s = dynamic_cast<TStrProperty *>(back.Item(i)))
            s->KeepQuoteBrackets = false;
    fuzz_support::same(line.isEmpty(), "one field");
    fuzz_support::same(back.Count() == bag.Count(), "property count");
    fuzz_support::same(back.AsText() == first, "property text");
    return 0;
}
