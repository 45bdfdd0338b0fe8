/*
 * Finds "{R}" references in a text, has the registry resolve them, and joins or splits resource
 * codes. One parser reads a reference from its marker to the end of its name, and the character
 * test for the type decides where that name stops. Replacing and link registering share one loop,
 * in which a callback returns how far to move on. A type code missing from the type table ends the
 * parsing or the loop with an exception.
 */
#include "orv_lib/stat/resources/resrefs.h"

#include "orv_lib/stat/resources/restypes.h"

namespace resrefs_cpp {

// Matched with letter case, so "{r}" starts no reference.
const QString kMarker = QStringLiteral("{R}");

// The types whose names also take "-", "." and the Cyrillic letters.
bool fileNamed(int type)
{
    switch (type) {
    case 2:  // Q
    case 3:  // QQ
    case 4:  // QQD
    case 6:  // VTS
    case 11: // F
    case 19: // HE_TEM
        return true;
    default:
        return false;
    }
}

// One reference at the marker found at start: its end, type and name.
struct TRef {
    qsizetype End = 0;
    int Type = 0;
    QString Name;
};

// For "{R}[Q]REPORT1.ini" at start 0, pos is 3 and close is 5, so "Q" gives type 2; the name
// starts at 6 and End is 17. Without the type code the name would stop at the ".".
TRef readRef(const QString &text, qsizetype start)
{
    TRef ref;
    qsizetype pos = start + kMarker.size();
    if (pos < text.size() && text.at(pos) == QLatin1Char('[')) {
        qsizetype close = text.indexOf(QLatin1Char(']'), pos + 1);
        // With no closing bracket the rest of the text counts as the type code, and the qMin below
        // keeps pos from passing the end.
        if (close < 0)
            close = text.size();
        ref.Type = GetResType(text.mid(pos + 1, close - pos - 1));
        pos = qMin(close + 1, text.size());
    }
    const qsizetype nameStart = pos;
    while (pos < text.size() && IsResourceNameChar(ref.Type, text.at(pos)))
        ++pos;
    ref.Name = text.mid(nameStart, pos - nameStart);
    ref.End = pos;
    return ref;
}

// Every reference of text in order, handing its span and resolution to
// found; the search goes on after the text found puts in its place.
template <typename Found>
void forEachRef(QString &text, Found found)
{
    qsizetype from = 0;
    while ((from = text.indexOf(kMarker, from)) >= 0) {
        const TRef ref = readRef(text, from);
        const QString whole = text.mid(from, ref.End - from);
        QString resolved;
        Resources().ResolveResourceRef(ref.Type, whole, resolved);
        // found may change text, so it must return the distance from the old position to the first
        // character still to be searched.
        from += found(from, whole, ref, resolved);
    }
}

} // namespace resrefs_cpp

bool IsResourceNameChar(int Type, QChar Ch)
{
    const char16_t c = Ch.unicode();
    // Plain ASCII ranges, so letters of other alphabets end the name unless the type admits them
    // below.
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_')
        return true;
    if (Type == 1)
        return c == u'@';
    if (Type == 35)
        return c == u'.';
    if (resrefs_cpp::fileNamed(Type))
        // Windows-1251 192 to 255 are the letters U+0410 to U+044F.
        return c == u'-' || c == u'.' || (c >= 0x0410 && c <= 0x044F);
    return false;
}

bool ParseResourceRef(const QString &Text, int &Type, QString &Name)
{
    // Set before the search, so a text without a marker, or a type code that raises, leaves 0 and
    // an empty name.
    Type = 0;
    Name.clear();
    const qsizetype at = Text.indexOf(resrefs_cpp::kMarker);
    if (at < 0)
        return false;
    const resrefs_cpp::TRef ref = resrefs_cpp::readRef(Text, at);
    Type = ref.Type;
    Name = ref.Name;
    return !Name.isEmpty();
}

bool ReplaceResourceRefs(QString &Text)
{
    bool changed = false;
    resrefs_cpp::forEachRef(Text, [&](qsizetype at, const QString &whole, const resrefs_cpp::TRef &,
                                      const QString &resolved) -> qsizetype {
        // A resolution equal to the reference leaves it in place; the search must step over it or
        // it would find the same marker again.
        if (resolved == whole)
            return qMax<qsizetype>(whole.size(), 1);
        Text.replace(at, whole.size(), resolved);
        changed = true;
        // Moving past the inserted text keeps a marker inside a resolution from being resolved in
        // turn. An empty resolution moves by 0, which still ends because the marker is gone.
        return resolved.size();
    });
    return changed;
}

void RegisterResourceRefs(const IParentResourceLinkPtr &Parent, const QString &Text)
{
    // The loop needs a text it may change; this copy stays unaltered, so each step is the length
    // of the reference itself.
    QString text = Text;
    resrefs_cpp::forEachRef(text, [&](qsizetype, const QString &whole, const resrefs_cpp::TRef &ref,
                                      const QString &resolved) -> qsizetype {
        if (resolved != whole)
            Resources().RegisterResourceLink(Parent, ref.Type, resolved, false);
        return qMax<qsizetype>(whole.size(), 1);
    });
}

QString MakeResourceCode(const QString &Prefix, int Number)
{
    return Number < 1 ? QString() : Prefix + QLatin1Char('_') + QString::number(Number);
}

QString MakeResourceCode(const QString &Prefix, const QString &Number)
{
    bool ok = false;
    const int n = Number.trimmed().toInt(&ok);
    // The trimmed text is kept, not the parsed number: " 007 " with prefix "Q" gives "Q_007".
    // Zero, negative, non-numeric and overflowing input give an empty code.
    return ok && n >= 1 ? Prefix + QLatin1Char('_') + Number.trimmed() : QString();
}

bool SplitResourceCode(const QString &Code, QString &Prefix, QString &Rest)
{
    // "MY_REP_12" splits into "MY_REP" and "12". "REP_" sets Prefix to "REP" and answers false, so
    // the outputs are filled even on failure.
    const qsizetype at = Code.lastIndexOf(QLatin1Char('_'));
    if (at < 0) {
        Prefix = Code;
        Rest.clear();
        return false;
    }
    Prefix = Code.left(at);
    Rest = Code.mid(at + 1);
    return !Prefix.isEmpty() && !Rest.isEmpty();
}
