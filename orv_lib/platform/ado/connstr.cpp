/*
 * Turns an OLE DB connection string into an ordered list of name and value pairs and back, and
 * quotes single values for OLE DB and ODBC strings. Parse walks the text once with a single index,
 * reading a name and then a value, and hands each pair to SetValue, which settles repeated names.
 * Lookups and changes go through indexOf, so names match the same way in all of them. ToString
 * leaves the quoting to QuoteOleDbValue, whose conditions mirror the parser's rules: a change to
 * what Parse accepts has to be matched there.
 */
#include "orv_lib/platform/ado/connstr.h"

#include "orv_lib/platform/ado/dbdriver.h"

namespace connstr_cpp {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

[[noreturn]] void badString(const QString &why)
{
    throw EOleException(QStringLiteral("Invalid connection string: %1").arg(why));
}

} // namespace connstr_cpp

// Each turn of the outer loop consumes one pair and leaves i on its ";" or at the end of the text.
// "A==B=1; C='it''s'" gives the name "A=B" with the value 1, then C with the value it's.
TOleDbConnectionString TOleDbConnectionString::Parse(const QString &text)
{
    TOleDbConnectionString result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Name: up to "=", where "==" stands for a literal "=".
        while (i < n && (connstr_cpp::isBlank(text[i]) || text[i] == QLatin1Char(';')))
            ++i;
        // Separators at the end of the text stop here; without this test "A=1;" would go on to an
        // empty name and raise.
        if (i >= n)
            break;
        QString name;
        bool haveEquals = false;
        while (i < n) {
            const QChar c = text[i];
            if (c == QLatin1Char('=')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('=')) {
                    name += c;
                    i += 2;
                    continue;
                }
                haveEquals = true;
                ++i;
                break;
            }
            // The ";" is not consumed and haveEquals stays false, so the segment raises below.
            // "PWD==x" ends there too, its doubled "=" having become part of the name.
            if (c == QLatin1Char(';'))
                break;
            name += c;
            ++i;
        }
        name = name.trimmed();
        if (!haveEquals)
            connstr_cpp::badString(QStringLiteral("\"%1\" has no value").arg(name));
        if (name.isEmpty())
            connstr_cpp::badString(QStringLiteral("a value without a name"));
        // Value: quoted or up to ";".
        while (i < n && connstr_cpp::isBlank(text[i]))
            ++i;
        QString value;
        if (i < n && (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\''))) {
            // Only the character that opened the value closes it, so the other kind of quote is
            // plain text inside. Blanks within the quotes are kept, while the unquoted branch
            // trims them.
            const QChar quote = text[i++];
            bool closed = false;
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
                connstr_cpp::badString(QStringLiteral("the quoted value of \"%1\" is not closed").arg(name));
            while (i < n && connstr_cpp::isBlank(text[i]))
                ++i;
            if (i < n && text[i] != QLatin1Char(';'))
                connstr_cpp::badString(QStringLiteral("text after the quoted value of \"%1\"").arg(name));
        } else {
            while (i < n && text[i] != QLatin1Char(';'))
                value += text[i++];
            value = value.trimmed();
        }
        result.SetValue(name, value);
    }
    return result;
}

int TOleDbConnectionString::indexOf(const QString &name) const
{
    const QString key = name.trimmed();
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].first.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TOleDbConnectionString::Has(const QString &name) const { return indexOf(name) >= 0; }

// The default answers only for an absent name: after "Database=" the result is the empty value,
// not def.
QString TOleDbConnectionString::Value(const QString &name, const QString &def) const
{
    const int i = indexOf(name);
    return i < 0 ? def : items_[i].second;
}

// A pair already present keeps its place and the spelling of its name: "UID=a;PWD=b;uid=c" leaves
// UID with c, followed by PWD.
void TOleDbConnectionString::SetValue(const QString &name, const QString &value)
{
    const int i = indexOf(name);
    if (i >= 0)
        items_[i].second = value;
    else
        items_.append({name.trimmed(), value});
}

void TOleDbConnectionString::Remove(const QString &name)
{
    const int i = indexOf(name);
    if (i >= 0)
        items_.removeAt(i);
}

QString TOleDbConnectionString::ToString() const
{
    QStringList parts;
    for (const auto &item : items_) {
        QString name = item.first;
        // Without the doubling, a name "A=B" would be read back as the name A with a value
        // starting at B.
        name.replace(QLatin1Char('='), QStringLiteral("=="));
        parts << name + QLatin1Char('=') + QuoteOleDbValue(item.second);
    }
    return parts.join(QLatin1Char(';'));
}

QString QuoteOleDbValue(const QString &value)
{
    // Quoted whenever the parser would not give the bare text back: a ";" or
    // quote, blanks or control characters at either end (an unquoted value
    // is trimmed), or a leading "=" (read as a doubled "=" of the name).
    const bool needs = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('"'))
                       || value.contains(QLatin1Char('\'')) || value.startsWith(QLatin1Char('='))
                       || value.trimmed() != value;
    if (!needs)
        return value;
    QString v = value;
    v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// Quote characters alone do not call for braces here, unlike in the OLE DB form. "a}b" becomes
// "{a}}b}". An empty value is returned bare, and is tested first because front() and back() need
// at least one character.
QString QuoteOdbcValue(const QString &value)
{
    bool needs = !value.isEmpty() && (connstr_cpp::isBlank(value.front()) || connstr_cpp::isBlank(value.back()));
    for (QChar c : value)
        if (c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char('='))
            needs = true;
    if (!needs)
        return value;
    QString v = value;
    v.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

// Other text, the empty string included, reads as false, so a setting looked up but absent counts
// as off.
bool ConnectionStringFlag(const QString &value)
{
    const QString v = value.trimmed();
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
           || v.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
           || v.compare(QLatin1String("sspi"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1");
}
