/*
 * Reads the text files that steer an upgrade and turns their Windows-style paths and masks into
 * local folders and file names. WindowsFolderOf and WindowsFileName split a mask, and
 * matchingFiles lists what its name part takes; SearchFiles and DeleteByDeleteFileListCfg are both
 * built on these. ReadUpgradeConfig only parses, leaving paths as written for NormalizeDestPath
 * and its macro step. Folders come from LauncherFolders, which must be filled in first.
 */
#include "launcherconfig.h"

#include "brokerlog.h"
#include "launcherenv.h"
#include "launcherfiles.h"

#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/inifile.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace launcherconfig_cpp {

// Writes its text when the scope ends, so the closing log line also appears after an exception.
struct TLogEnd {
    QString text;
    ~TLogEnd() { WriteBrokerLog(text); }
};

// The bare names of the files in folder that the mask matches.
QStringList matchingFiles(const QString &folder, const QString &mask)
{
    const QRegularExpression rx = FileMaskExpression(mask);
    QStringList names;
    // Subfolders are not entered. An empty folder means the current one, and a missing folder
    // gives no entries.
    const QStringList entries =
        QDir(folder.isEmpty() ? QStringLiteral(".") : folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &e : entries)
        if (rx.match(e).hasMatch())
            names << e;
    return names;
}

} // namespace launcherconfig_cpp

QString WindowsFileName(const QString &windowsPath)
{
    QString p = windowsPath;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// Keeps the separators as written: "ForBrocker\a.*" gives "ForBrocker\". Without a separator both
// searches give -1, so left(0) returns an empty text.
QString WindowsFolderOf(const QString &windowsPath)
{
    const qsizetype i = qMax(windowsPath.lastIndexOf(QLatin1Char('\\')), windowsPath.lastIndexOf(QLatin1Char('/')));
    return windowsPath.left(i + 1);
}

bool MaskMatches(const QString &mask, const QString &name) { return FileMaskExpression(mask).match(name).hasMatch(); }

// An empty mask also counts as wildcard-only, since the loop finds nothing against it.
bool IsWildcardOnlyMask(const QString &mask)
{
    for (QChar c : mask)
        if (c != QLatin1Char('*') && c != QLatin1Char('?') && c != QLatin1Char('.') && !c.isSpace())
            return false;
    return true;
}

// The first listing wins, letter case ignored: "PC7" below "[Fast.cfg]" gives "Fast.cfg". A name
// above the first header gives an empty group.
QString FindUpgradeGroup(const QString &groupsFile, const QString &computer)
{
    QString current;
    for (const QString &line : ReadTextFileLines(groupsFile)) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            current = t.mid(1, t.size() - 2);
            continue;
        }
        if (t.compare(computer, Qt::CaseInsensitive) == 0)
            return current.trimmed();
    }
    return QString();
}

TUpgradeConfig ReadUpgradeConfig(const QString &fileName)
{
    TUpgradeConfig c;
    const QStringList lines = ReadTextFileLines(fileName);
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
            c.Sections = true;
    }
    // One header line anywhere makes the whole file the sectioned form. Without any, the lines are
    // passed on untrimmed, blank ones included.
    if (!c.Sections) {
        c.Masks = lines;
        return c;
    }
    const TIniFile ini(fileName);
    c.Masks = ini.ReadSection(QStringLiteral("SimpleUpgrades"));
    for (const QString &key : ini.ReadSection(QStringLiteral("Items"))) {
        if (!ini.SectionExists(key))
            continue;
        TUpgradeItem item;
        item.Key = key;
        item.File = ini.ReadString(QStringLiteral("Items"), key, QString());
        item.DestPath = ini.ReadString(key, QStringLiteral("DestPath"), QString());
        // Numbering must run on from 1 without a gap: with 1, 2 and 4 present, only the first two
        // actions are read.
        for (int n = 1; n <= 100; ++n) {
            const QString action = ini.ReadString(key, QString::number(n), QString());
            if (action.isEmpty())
                break;
            item.Actions << action;
        }
        c.Items << item;
    }
    return c;
}

// Gives a form that can be put before a file name: "\bin" becomes "bin\", and "bin/" stays as it
// is. An empty text or a lone separator gives an empty text, not a root folder.
QString NormalizeSubfolder(const QString &text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('\\')) || t.startsWith(QLatin1Char('/')))
        t.remove(0, 1);
    if (!t.isEmpty() && !t.endsWith(QLatin1Char('\\')) && !t.endsWith(QLatin1Char('/')))
        t += QLatin1Char('\\');
    return t;
}

// The macro includes its backslash, so WindowsFolder has to bring its own trailing separator: with
// "/win/", "%windir%\fonts" becomes "/win/fonts". Only the first occurrence is replaced.
QString ReplaceWindirMacro(const QString &text)
{
    const QString macro = QStringLiteral("%windir%\\");
    const qsizetype i = text.indexOf(macro, 0, Qt::CaseInsensitive);
    const QString windows = LauncherFolders().WindowsFolder;
    if (i < 0 || windows.isEmpty())
        return text;
    return text.left(i) + windows + text.mid(i + macro.size());
}

QString NormalizeDestPath(const QString &path)
{
    QString r = ReplaceWindirMacro(path);
    // An unchanged text means that no macro was replaced, so the path is taken as relative to the
    // work folder; an empty path gives the work folder itself.
    if (r.compare(path, Qt::CaseInsensitive) == 0)
        r = LauncherFolders().WorkFolder + path;
    if (!r.endsWith(QLatin1Char('\\')) && !r.endsWith(QLatin1Char('/')))
        r += QLatin1Char('/');
    return orvwin::LocalPath(r);
}

QStringList SearchFiles(const QString &mask, bool inUpgradeFolder)
{
    WriteBrokerLog(QStringLiteral("SearchFiles"));
    launcherconfig_cpp::TLogEnd end{QStringLiteral("End SearchFiles")};
    const QString folder = WindowsFolderOf(mask);
    const QString dir = inUpgradeFolder ? FindNoCase(LauncherFolders().UpgradeFolder, folder) : orvwin::LocalPath(folder);
    return launcherconfig_cpp::matchingFiles(dir, WindowsFileName(mask));
}

void DeleteByDeleteFileListCfg()
{
    WriteBrokerLog(QStringLiteral("DeleteByDeleteFileListCfg"));
    launcherconfig_cpp::TLogEnd end{QStringLiteral("End DeleteByDeleteFileListCfg")};
    const QString work = LauncherFolders().WorkFolder;
    // Resolved once, so that it can be compared with the resolved folder of each mask below.
    const QString root = ResolvedPath(work);
    const QString cfg = FindNoCase(LauncherFolders().UpgradeFolder, QStringLiteral("DeleteFileList.cfg"));
    for (const QString &raw : ReadTextFileLines(cfg)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        WriteBrokerLog(QStringLiteral("Delete file mask: ") + line);
        // The folder as the system reaches it, links followed: it must lie in
        // the work folder, and a mask there must name something.
        const QString folder =
            line.contains(QChar(0)) ? QString() : ResolveInside(FindNoCase(work, WindowsFolderOf(line)), work);
        const QString mask = WindowsFileName(line);
        // An empty folder stands for a line holding a null character or a folder that
        // ResolveInside did not accept. Refusing skips just this line; the rest of the list is
        // still applied.
        if (root.isEmpty() || folder.isEmpty() || (folder == root && IsWildcardOnlyMask(mask))) {
            WriteBrokerLog(QStringLiteral("Delete file mask refused: ") + line);
            continue;
        }
        for (const QString &name : launcherconfig_cpp::matchingFiles(folder, mask)) {
            const QString file = folder + QLatin1Char('/') + name;
            WriteBrokerLog(QStringLiteral("Delete file: ") + file);
            QFile::remove(file);
        }
    }
}
