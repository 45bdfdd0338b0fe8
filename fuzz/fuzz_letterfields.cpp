// Letter-field tags and link targets: any text parses as a tag and splits
// as a link target without a crash; a tag built from a worker name and a
// parameter list parses back to the same name and list; a split target
// joins back to itself.
#include "fuzz/fuzz_support.h"
#include "orv_lib/messaging/letters/letterfields.h"
#include "orv_lib/messaging/links/hyperlinks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz_support::text(data, size);

    TLetterFieldParser any(0, text);
    (void)any.BuildTag();
    TLetterFieldParser marked(0, LetterFieldMarker + text);
    (void)marked.BuildTag();

    // First line: the worker name (no data marker in it); the other lines:
    // the parameters (comma text, like the strings of the class library,
    // ends a text at a NUL character: none in them).
    QStringList lines = QString(text).remove(QChar(0)).split(QLatin1Char('\n'));
    QString name = lines.takeFirst();
    while (name.contains(LetterDataMarker))
        name.remove(LetterDataMarker);
    TStringList params;
    for (const QString &l : lines)
        params.Add(l);
    TLetterFieldParser back(0, BuildLetterFieldTag(name, params));
    fuzz_support::same(back.WorkerName == name, "worker name");
    fuzz_support::same(back.Data.Count() == params.Count(), "parameter count");
    for (int i = 0; i < params.Count() && i < back.Data.Count(); ++i)
        fuzz_support::same(back.Data.Strings(i) == params.Strings(i), "parameter");

    QString prefix, resource;
    try {
        SplitLinkTarget(text, prefix, resource);
        fuzz_support::same(prefix + QStringLiteral("://") + resource == text, "link target");
    } catch (const Exception &) {
    }
    return 0;
}
