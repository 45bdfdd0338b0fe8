/*
 * Keeps the parsed settings file in one process-wide state, and reads and writes settings through
 * it. load() must run before find(), since it refreshes the entries that find() searches. A write
 * edits a copy of the entries, replaces the whole file and marks the state stale. LocalPath takes
 * its drive and share folders from these settings, then has ResolvePathCase fit the letter case to
 * the disk.
 */
#include "machinesettings.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtCore/QSaveFile>

namespace machinesettings_cpp {

struct Entry {
    QString section;
    QString key;
    QString value;
};

struct State {
    QString fileName;
    bool fileNameSet = false;
    QString loadedFrom;
    QDateTime loadedStamp;
    qint64 loadedSize = -1;
    QList<Entry> entries;
};

State &state()
{
    static State s;
    return s;
}

void load()
{
    State &st = state();
    const QString name = orvwin::MachineSettingsFile();
    QFileInfo fi(name);
    const QDateTime stamp = fi.exists() ? fi.lastModified() : QDateTime();
    const qint64 size = fi.exists() ? fi.size() : -1;
    // Name, time stamp and size must all be unchanged for the parsed entries to be reused. A
    // missing file is recorded with size -1, so it is noticed when it appears later.
    if (st.loadedFrom == name && st.loadedStamp == stamp && st.loadedSize == size)
        return;
    st.entries.clear();
    st.loadedFrom = name;
    st.loadedStamp = stamp;
    st.loadedSize = size;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QString section;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // The line is already trimmed, which also removes the carriage return of a Windows line
        // end. The marks count only at the start: a ';' after a value is part of that value.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        // Only the first '=' splits, so "a = b=c" gives key "a" and value "b=c".
        st.entries.append({section, line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
}

int find(const QString &section, const QString &key)
{
    const QList<Entry> &e = state().entries;
    for (int i = 0; i < e.size(); ++i)
        if (e[i].section.compare(section, Qt::CaseInsensitive) == 0
            && e[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The entry of dir whose name equals name ignoring case, or name itself.
QString matchEntry(const QString &dir, const QString &name)
{
    QDir d(dir.isEmpty() ? QStringLiteral(".") : dir);
    const QStringList entries = d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return QString();
}

} // namespace machinesettings_cpp

namespace orvwin {

void SetMachineSettingsFile(const QString &fileName)
{
    machinesettings_cpp::state().fileName = fileName;
    machinesettings_cpp::state().fileNameSet = !fileName.isEmpty();
    // load() compares this name, and MachineSettingsFile() never returns an empty one, so clearing
    // it forces a fresh read.
    machinesettings_cpp::state().loadedFrom.clear();
}

QString MachineSettingsFile()
{
    const machinesettings_cpp::State &st = machinesettings_cpp::state();
    if (st.fileNameSet)
        return st.fileName;
    const QString env = qEnvironmentVariable("ORV_MACHINE_SETTINGS");
    return env.isEmpty() ? QStringLiteral("/etc/tessaron/machine.ini") : env;
}

QString ReadMachineSetting(const QString &section, const QString &key, const QString &def)
{
    machinesettings_cpp::load();
    const int i = machinesettings_cpp::find(section, key);
    return i >= 0 ? machinesettings_cpp::state().entries[i].value : def;
}

bool WriteMachineSetting(const QString &section, const QString &key, const QString &value)
{
    using machinesettings_cpp::Entry;
    machinesettings_cpp::load();
    // Working on a copy leaves the loaded entries as they were if the file cannot be saved; the
    // index i fits both lists.
    QList<Entry> entries = machinesettings_cpp::state().entries;
    const int i = machinesettings_cpp::find(section, key);
    if (i >= 0) {
        if (value.isEmpty())
            entries.removeAt(i);
        else
            entries[i].value = value;
    } else if (!value.isEmpty()) {
        // A new key goes after the last entry of its section and takes over the spelling used
        // there. With A/x, A/y, B/z, a new key in "a" lands at index 2 under "A".
        int at = -1;
        for (int j = 0; j < entries.size(); ++j)
            if (entries[j].section.compare(section, Qt::CaseInsensitive) == 0)
                at = j;
        if (at < 0)
            entries.append({section, key, value});
        else
            entries.insert(at + 1, {entries[at].section, key, value});
    }
    QByteArray out;
    QString current;
    bool first = true;
    for (const Entry &e : entries) {
        if (first || e.section.compare(current, Qt::CaseInsensitive) != 0) {
            out += '[' + e.section.toUtf8() + "]\n";
            current = e.section;
            first = false;
        }
        out += e.key.toUtf8() + '=' + e.value.toUtf8() + '\n';
    }
    const QString name = MachineSettingsFile();
    QDir().mkpath(QFileInfo(name).absolutePath());
    // QSaveFile writes to a temporary file and replaces the real one only at commit(), so a failed
    // write leaves the old settings in place.
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        return false;
    // A write that keeps the size and falls within one tick of the time stamp would look unchanged
    // to load().
    machinesettings_cpp::state().loadedFrom.clear();
    return true;
}

QString ResolvePathCase(const QString &localPath)
{
    if (localPath.isEmpty() || QFileInfo::exists(localPath))
        return localPath;
    const bool absolute = localPath.startsWith(QLatin1Char('/'));
    const QStringList parts = localPath.split(QLatin1Char('/'));
    QString dir = absolute ? QStringLiteral("/") : QString();
    QString result = dir;
    bool found = true;
    // dir holds the folders resolved so far and ends in '/'. With only /data/sub on disk,
    // "/Data/SUB/New/F" becomes "/data/sub/New/F": the miss on "New" clears found, and "F" is then
    // copied without a lookup.
    for (int i = 0; i < parts.size(); ++i) {
        const QString &p = parts[i];
        // An empty last part is let through, so a trailing slash is kept.
        if (p.isEmpty() && i < parts.size() - 1)
            continue;
        QString name = p;
        if (found && !p.isEmpty() && p != QLatin1String(".") && p != QLatin1String("..")) {
            const QString candidate = dir + p;
            if (!QFileInfo::exists(candidate)) {
                const QString m = machinesettings_cpp::matchEntry(dir, p);
                if (m.isEmpty())
                    found = false;
                else
                    name = m;
            }
        }
        result = dir + name;
        if (i < parts.size() - 1)
            dir = result + QLatin1Char('/');
    }
    return result;
}

QString LocalPath(const QString &windowsPath)
{
    QString p = windowsPath;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.startsWith(QLatin1String("//"))) {
        const QString root = ReadMachineSetting(QStringLiteral("Paths"), QStringLiteral("UNC"));
        if (!root.isEmpty()) {
            QString r = root;
            while (r.endsWith(QLatin1Char('/')) && r.size() > 1)
                r.chop(1);
            // Only one of the two leading slashes is dropped: with the root "/mnt/unc",
            // "//srv/docs" becomes "/mnt/unc/srv/docs".
            p = r + p.mid(1);
        }
    } else if (p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter()) {
        const QString drive = ReadMachineSetting(QStringLiteral("Paths"), p.left(2));
        if (!drive.isEmpty()) {
            QString r = drive;
            while (r.endsWith(QLatin1Char('/')) && r.size() > 1)
                r.chop(1);
            QString rest = p.mid(2);
            // "C:a.txt" has no slash after the colon; with "C:" set to "/mnt/c" it becomes
            // "/mnt/c/a.txt".
            if (!rest.startsWith(QLatin1Char('/')))
                rest.prepend(QLatin1Char('/'));
            p = r + rest;
        }
    }
    return ResolvePathCase(p);
}

} // namespace orvwin
