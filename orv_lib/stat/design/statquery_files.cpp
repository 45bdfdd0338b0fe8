// The line forms of the definition file shared by its writer and reader.
#include "orv_lib/stat/design/statquery_files.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/stat/header/reportsection.h"
#include "orv_lib/stat/resources/resrefs.h"

namespace statquery_files {

// Puts texts into the form in which the definition file can hold them and gets them back. Comma
// lines are built item by item and joined with commas, and the item readers turn a short or
// unreadable line into empty texts, false flags or a default. StoreTitle and ReadTitle are a pair:
// the first keeps what differs from the default title, the second fills the gaps from that same
// default. WriteSafeLines goes through WriteSafe and SafeValue, so list lines and single values
// follow one rule for blanks at their ends.
TCommaLine &TCommaLine::bare(const QString &item)
{
    // An item that would not read back bare (a comma, a quote, blanks or
    // control characters) goes quoted; the comma rules read both alike.
    for (QChar c : item)
        if (c == u',' || c == u'"' || c.unicode() <= 32)
            return quoted(item);
    items_ << item;
    return *this;
}

TCommaLine &TCommaLine::quoted(const QString &item)
{
    QString q = item;
    // Doubling comes before the outer quotes are added, so that a"b is stored as "a""b".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    items_ << QLatin1Char('"') + q + QLatin1Char('"');
    return *this;
}

QStringList SplitCommaLine(const QString &line) { return CommaTextToList(line); }

QString Item(const QStringList &items, int index) { return index < items.size() ? items.at(index) : QString(); }

bool FlagItem(const QStringList &items, int index) { return Item(items, index) == QLatin1String("1"); }

int IntItem(const QStringList &items, int index, int def)
{
    bool ok = false;
    // An item past the end is empty, fails the conversion and gives def, just as a text such as x
    // does; 0 is a valid result.
    const int v = Item(items, index).trimmed().toInt(&ok);
    return ok ? v : def;
}

QString StoreTitle(const TDBAccess *access, const QString &title, const QString &defaultTitle)
{
    if (title == defaultTitle)
        return QString();
    if (!access)
        return title;
    // Languages count from 1 to 4, so slot 0 stays empty.
    QStringList parts(5);
    bool any = false;
    for (int lang = 1; lang <= 4; ++lang) {
        const QString t = access->ExtractLangText(title, lang);
        // An empty part is not stored, so ReadTitle shows the default's part for that language.
        if (!t.isEmpty() && t != access->ExtractLangText(defaultTitle, lang)) {
            parts[lang] = t;
            any = true;
        }
    }
    return any ? access->BuildLangString(parts) : QString();
}

QString ReadTitle(const TDBAccess *access, const QString &stored, const QString &defaultTitle)
{
    if (stored.isEmpty())
        return defaultTitle;
    if (!access)
        return stored;
    QStringList parts(5);
    for (int lang = 1; lang <= 4; ++lang) {
        const QString s = access->ExtractLangText(stored, lang);
        const QString d = access->ExtractLangText(defaultTitle, lang);
        parts[lang] = !s.isEmpty() && s != d ? s : d;
    }
    if (parts[1] == parts[2] && parts[2] == parts[3] && parts[3] == parts[4])
        return parts[1];
    // A language outside 1 to 4 gives 0: no part is put first and the order is simply 1 to 4.
    const int current = access->Language >= 1 && access->Language <= 4 ? access->Language : 0;
    QString out;
    if (current && !parts[current].isEmpty())
        out += TDBAccess::LangMarker(current) + parts[current];
    for (int lang = 1; lang <= 4; ++lang)
        if (lang != current && !parts[lang].isEmpty())
            out += TDBAccess::LangMarker(lang) + parts[lang];
    return out;
}

QString MarkerStableText(const QString &text)
{
    if (!text.contains(QLatin1Char('^')))
        return text;
    QString t = text;
    // Each round is one save and one reading. The loop ends at the first text that survives both,
    // or after eight rounds.
    for (int round = 0; round < 8; ++round) {
        const QString back = UnwrapIniBlanks(WrapIniBlanks(t));
        if (back == t)
            break;
        t = back;
    }
    return t;
}

QString WrapStable(const QString &text) { return WrapIniBlanks(MarkerStableText(text)); }

QString SafeValue(const QString &value)
{
    // Must come first, since front() and back() need at least one character.
    if (value.isEmpty())
        return value;
    const bool changed =
        value.front().unicode() <= 32 || value.back().unicode() <= 32 || value.front() == QLatin1Char('\'');
    return changed ? WrapStable(value) : value;
}

void WriteSafe(TIniFileFake &ini, const QString &section, const QString &key, const QString &value)
{
    ini.WriteString(section, key, SafeValue(value));
}

void WriteSafeLines(TIniFileFake &ini, const QString &section, const QString &countKey, const QString &prefix,
                    const QStringList &lines)
{
    ini.WriteInteger(section, countKey, int(lines.size()));
    for (int i = 0; i < lines.size(); ++i)
        WriteSafe(ini, section, prefix + QString::number(i), lines.at(i));
}

QString ReduceRef(const QString &text)
{
    // Works on a copy because ReplaceResourceRefs changes its argument in place.
    QString t = text;
    ReplaceResourceRefs(t);
    return t;
}

} // namespace statquery_files
