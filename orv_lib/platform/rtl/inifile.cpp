/*
 * Reads and changes INI files as plain lists of text lines, with no cache: every query loads the
 * file again, finds the section's line range and then the key within it. Changes load the lines,
 * edit the list and write the whole file back, which keeps comments, blank lines and order
 * elsewhere. Section and key names match without regard to case, and the first match wins. The
 * file name is the one piece of state the methods share, so several writes in a row mean several
 * full rewrites.
 */
#include "inifile.h"

#include "cp1251.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

namespace inifile_cpp {


void writeLines(const QString &fileName, const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += Cp1251::encode(l) + "\r\n";
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves the old file as it was.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(fileName)));
}

// The section name of a "[name]" line, or a null string.
QString sectionOf(const QString &line)
{
    // Spaces are trimmed outside and inside the brackets. Callers recognise a header by isNull().
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

bool isComment(const QString &line)
{
    // Blank lines count as comments so that they are not taken for keys with an empty name.
    const QString t = line.trimmed();
    return t.isEmpty() || t.startsWith(QLatin1Char(';'));
}

QString keyOf(const QString &line)
{
    // The first '=' divides the line, so "a=b=c" has key a and value b=c. A line without one is a
    // key with an empty value.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return (eq < 0 ? line : line.left(eq)).trimmed();
}

QString valueOf(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    QString v = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
    // One enclosing pair of quotes is removed after trimming, which lets a value keep spaces at
    // its ends. The size check stops a lone quote from matching as both ends.
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        v = v.mid(1, v.size() - 2);
    return v;
}

bool same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Line range [begin, end) of the section's body; begin < 0 when missing.
struct TRange {
    // The header line is kept apart from the body for EraseSection. An empty section has begin
    // equal to end.
    int header = -1, begin = -1, end = -1;
};

TRange findSection(const QStringList &lines, const QString &section)
{
    TRange r;
    for (int i = 0; i < lines.size(); ++i) {
        const QString s = sectionOf(lines[i]);
        if (s.isNull())
            continue;
        // The next header ends the range whatever its name, so a repeated section is not merged
        // with the first.
        if (r.begin >= 0) {
            r.end = i;
            return r;
        }
        if (same(s, section)) {
            r.header = i;
            r.begin = i + 1;
        }
    }
    if (r.begin >= 0)
        r.end = int(lines.size());
    return r;
}

int findKey(const QStringList &lines, const TRange &r, const QString &ident)
{
    // A missing section has begin -1, and the loop then ends at once.
    for (int i = r.begin; i >= 0 && i < r.end; ++i)
        if (!isComment(lines[i]) && same(keyOf(lines[i]), ident))
            return i;
    return -1;
}

} // namespace inifile_cpp

QStringList ReadTextFileLines(const QString &fileName)
{
    QFile f(fileName);
    // A file that cannot be opened reads as empty, so queries return their defaults and
    // WriteString starts a new list.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = Cp1251::decode(f.readAll()).split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // The final line break leaves an empty last piece; without this step each rewrite would add a
    // blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &def) const
{
    const QStringList lines = ReadTextFileLines(fileName_);
    const int i = inifile_cpp::findKey(lines, inifile_cpp::findSection(lines, section), ident);
    // The default stands in for a missing key, not for one with an empty value.
    return i < 0 ? def : inifile_cpp::valueOf(lines[i]);
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int def) const
{
    return StrToIntDef(ReadString(section, ident, QString()), def);
}

bool TIniFile::ReadBool(const QString &section, const QString &ident, bool def) const
{
    // The default travels as 1 or 0, and any non-zero number counts as true.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    QStringList lines = ReadTextFileLines(fileName_);
    const inifile_cpp::TRange r = inifile_cpp::findSection(lines, section);
    const QString line = ident + QLatin1Char('=') + value;
    if (r.begin < 0) {
        // Puts a blank line before a new section unless the file is empty or already ends with
        // one.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << QLatin1Char('[') + section + QLatin1Char(']') << line;
    } else {
        const int i = inifile_cpp::findKey(lines, r, ident);
        if (i >= 0) {
            // The whole line is replaced, so the key takes the spelling of ident.
            lines[i] = line;
        } else {
            // Steps back over blank lines at the section's end, so the new key joins the others
            // and the gap before the next header stays.
            int at = r.end;
            while (at > r.begin && lines[at - 1].trimmed().isEmpty())
                --at;
            lines.insert(at, line);
        }
    }
    inifile_cpp::writeLines(fileName_, lines);
}

void TIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    const QStringList lines = ReadTextFileLines(fileName_);
    const inifile_cpp::TRange r = inifile_cpp::findSection(lines, section);
    QStringList keys;
    // Keys come in file order, and repeated ones are listed again.
    for (int i = r.begin; i >= 0 && i < r.end; ++i)
        if (!inifile_cpp::isComment(lines[i]))
            keys << inifile_cpp::keyOf(lines[i]);
    return keys;
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const QString &l : ReadTextFileLines(fileName_)) {
        const QString s = inifile_cpp::sectionOf(l);
        if (!s.isNull())
            names << s;
    }
    return names;
}

QStringList TIniFile::ReadSectionValues(const QString &section) const
{
    const QStringList lines = ReadTextFileLines(fileName_);
    const inifile_cpp::TRange r = inifile_cpp::findSection(lines, section);
    QStringList values;
    for (int i = r.begin; i >= 0 && i < r.end; ++i)
        if (!inifile_cpp::isComment(lines[i]))
            values << inifile_cpp::keyOf(lines[i]) + QLatin1Char('=') + inifile_cpp::valueOf(lines[i]);
    return values;
}

bool TIniFile::SectionExists(const QString &section) const
{
    const QStringList lines = ReadTextFileLines(fileName_);
    return inifile_cpp::findSection(lines, section).begin >= 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    const QStringList lines = ReadTextFileLines(fileName_);
    return inifile_cpp::findKey(lines, inifile_cpp::findSection(lines, section), ident) >= 0;
}

void TIniFile::EraseSection(const QString &section)
{
    QStringList lines = ReadTextFileLines(fileName_);
    const inifile_cpp::TRange r = inifile_cpp::findSection(lines, section);
    if (r.begin < 0)
        return;
    // Comments and blank lines up to the next header go with the section.
    lines.erase(lines.begin() + r.header, lines.begin() + r.end);
    inifile_cpp::writeLines(fileName_, lines);
}

void TIniFile::DeleteKey(const QString &section, const QString &ident)
{
    QStringList lines = ReadTextFileLines(fileName_);
    const int i = inifile_cpp::findKey(lines, inifile_cpp::findSection(lines, section), ident);
    if (i < 0)
        return;
    // Removes the first match; a repeated key further down would be found from then on.
    lines.removeAt(i);
    inifile_cpp::writeLines(fileName_, lines);
}
