// The grids' XML configuration engine: any bytes either load or are refused
// with a reason, as a file and as a text; a loaded tree saved and loaded
// again gives the same tree.
#include "fuzz/fuzz_support.h"
#include "orv_lib/proto/grid/prconfig.h"

namespace fuzz_prconfig_cpp {

// Blanks and control characters off both ends, as the engine trims text.
QString trimmed(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

// The tree as text: names, values (CDATA marked), attributes, instances.
// A text value is written as text and read back trimmed (a CDATA section
// after a text gives a text node an untrimmed value), so it counts trimmed.
void dump(const TPRConfigNode *n, QString &out)
{
    out += n->Name;
    if (n->ValueType() == prvtCData) {
        if (!n->GetValue().isEmpty())
            out += QStringLiteral("[c]") + n->GetValue();
    } else if (!trimmed(n->GetValue()).isEmpty()) {
        out += QStringLiteral("[t]") + trimmed(n->GetValue());
    }
    for (int i = 0; i < n->AttributeCount(); ++i)
        out += QLatin1Char('@') + n->AttributeName(i) + QLatin1Char('=') + n->AttributeValue(i);
    out += QLatin1Char('{');
    for (int c = 0; c < n->ChildCount(); ++c)
        for (int i = 0; i < n->Child(c)->InstanceCount(); ++i) {
            dump(n->Child(c)->Instance(i), out);
            out += QLatin1Char(',');
        }
    out += QLatin1Char('}');
}

QString dump(const TPRConfigInfo &info)
{
    QString out;
    dump(info.Root(), out);
    return out;
}

void roundTrip(TPRConfigInfo &first)
{
    QString text;
    fuzz_support::same(first.SaveToXML(text), "save");
    TPRConfigInfo second;
    fuzz_support::same(second.LoadFromXML(text), "saved text loads");
    // The root's attributes are not read from a text.
    QString a = dump(first), b = dump(second);
    if (first.Root()->AttributeCount() == 0)
        fuzz_support::same(a == b, "tree");
    QString again;
    second.SaveToXML(again);
    TPRConfigInfo third;
    fuzz_support::same(third.LoadFromXML(again) && dump(third) == b, "tree after the second save");
}

} // namespace fuzz_prconfig_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::app();
    static TStreamXMLConfigEngine engine;
    SetConfigEngine(&engine);
    const QByteArray bytes = fuzz_support::bytes(data, size);
    {
        TPRConfigInfo info;
        if (info.LoadFromXML(QString::fromUtf8(bytes)))
            fuzz_prconfig_cpp::roundTrip(info);
        else
            fuzz_support::same(!info.LastError.isEmpty() && info.Root()->ChildCount() == 0, "refusal says why");
    }
    {
        TPRConfigInfo info;
        if (engine.LoadFromBytes(&info, bytes, false))
            fuzz_prconfig_cpp::roundTrip(info);
        else
            fuzz_support::same(!info.LastError.isEmpty() && info.Root()->ChildCount() == 0, "refusal says why");
    }
    return 0;
}
