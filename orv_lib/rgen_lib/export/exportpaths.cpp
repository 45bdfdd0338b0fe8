/*
 * Turns an export name in Windows or local form into a local path with cleaned names.
 * ResolveExportFolder splits the name, expands its macros, and cleans an absolute folder or places
 * a relative one below ExportProgramFolder. MakeExportFileName passes that result to
 * MakeExportPath, which checks the folder and joins the parts. Folders handed on inside this code
 * end in "/", so a name can simply be appended.
 */
#include "orv_lib/rgen_lib/export/exportpaths.h"

#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace exportpaths_cpp {

// An empty path stays empty; a slash added to it would mean the root folder.
QString withSlash(QString path)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// A Windows name with a drive ("C:...") or a UNC name ("\\server").
bool hasWindowsRoot(const QString &name)
{
    return (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
           || name.startsWith(QStringLiteral("\\\\"));
}

// The folder part (up to and with the last "\"; a local absolute name
// splits at "/" as well) and the file part.
void splitName(const QString &name, QString &folder, QString &file)
{
    // "C:\out\a.csv" splits into "C:\out\" and "a.csv", and "C:a.csv" after the colon. Without a
    // separator cut stays -1, so the folder is empty and the whole name is the file. In a name
    // that does not start with "/", a "/" does not split.
    const bool local = name.startsWith(QLatin1Char('/'));
    int cut = -1;
    for (int i = int(name.size()) - 1; i >= 0; --i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('\\') || (local && c == QLatin1Char('/')) || (i == 1 && c == QLatin1Char(':'))) {
            cut = i;
            break;
        }
    }
    folder = name.left(cut + 1);
    file = name.mid(cut + 1);
}

// The invalid characters of a folder replaced from the fourth character
// on; "/" stays in a local absolute folder.
QString cleanFolder(const QString &folder)
{
    // Starting at index 3 keeps the colon of "C:\": "C:\a:b\" becomes "C:\a_b\".
    if (!folder.startsWith(QLatin1Char('/')))
        return ReplaceInvalidExportChars(folder, 3);
    QString out = folder;
    for (int i = 3; i < out.size(); ++i)
        if (out.at(i) != QLatin1Char('/') && IsInvalidExportChar(out.at(i)))
            out[i] = QLatin1Char('_');
    return out;
}

// A cleaned Windows-form (or local) folder as a local folder.
QString localFolder(const QString &folder)
{
    // cleanPath removes a closing slash, so withSlash has to come after it.
    if (folder.startsWith(QLatin1Char('/')))
        return withSlash(QDir::cleanPath(QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/'))));
    return withSlash(orvwin::LocalPath(folder));
}

} // namespace exportpaths_cpp

// The backslash is not in the list because it separates folders, while "/" is. Callers therefore
// clean a Windows-form folder first and turn "\" into "/" afterwards.
bool IsInvalidExportChar(QChar c)
{
    switch (c.unicode()) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '|':
        return true;
    default:
        return false;
    }
}

QString ReplaceInvalidExportChars(const QString &Text, int From)
{
    QString out = Text;
    for (int i = qMax(0, From); i < out.size(); ++i)
        if (IsInvalidExportChar(out.at(i)))
            out[i] = QLatin1Char('_');
    return out;
}

// The second choice, the user's application data folder, serves an installation whose program
// folder cannot be written. It may not exist yet; ResolveExportFolder creates the path below it.
QString ExportProgramFolder()
{
    QString program = KrnEnv().ProgramPath;
    if (program.isEmpty())
        program = QCoreApplication::applicationDirPath();
    program = exportpaths_cpp::withSlash(QDir::fromNativeSeparators(program));
    if (QFileInfo(program).isWritable())
        return program;
    return exportpaths_cpp::withSlash(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

void ResolveExportFolder(const QString &Name, QString &Folder, QString &FileName)
{
    QString folder, file;
    exportpaths_cpp::splitName(Name, folder, file);
    // Only the folder part is expanded; macros in the file name stay as text.
    folder = ExpandPathMacros(folder);
    // The macro expansion leaves a "\" at the end of a non-empty folder.
    const QString base = QStringLiteral("[BASEPATH]");
    if (folder.startsWith(base, Qt::CaseInsensitive)) {
        // Leading separators are dropped so that exactly one stands between the parts: "D:\base"
        // and "[BASEPATH]\out\" give "D:\base\out\". With no database path the rest is relative
        // and goes below the program folder.
        QString rest = folder.mid(base.size());
        while (rest.startsWith(QLatin1Char('\\')) || rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        QString db = KrnEnv().DatabasePath;
        if (!db.isEmpty() && !db.endsWith(QLatin1Char('\\')) && !db.endsWith(QLatin1Char('/')))
            db += QLatin1Char('\\');
        folder = db + rest;
    }
    QString local;
    if (exportpaths_cpp::hasWindowsRoot(folder) || folder.startsWith(QLatin1Char('/'))) {
        if (!folder.endsWith(QLatin1Char('\\')) && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('\\');
        local = exportpaths_cpp::localFolder(exportpaths_cpp::cleanFolder(folder));
    } else {
        if (folder.isEmpty())
            folder = QStringLiteral("DOCS");
        // Cleaning must come before the separators change, or each new "/" would turn into "_".
        // The folder "docs\a:b\" becomes "docs/a_b/".
        QString rel = ReplaceInvalidExportChars(folder);
        rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
        local = exportpaths_cpp::withSlash(QDir::cleanPath(ExportProgramFolder() + rel));
    }
    // The result is not tested here; MakeExportPath finds out whether the folder exists.
    QDir().mkpath(local);
    Folder = local;
    FileName = ReplaceInvalidExportChars(file);
}

// The base folder must already exist; Create only adds what is missing below it. An empty result
// means that there is no usable base, and an empty BaseFolder gives it even with RaiseWhenMissing.
QString MakeExportPath(const QString &BaseFolder, const QString &SubFolder, const QString &FileName,
                       bool RaiseWhenMissing, bool Create)
{
    if (BaseFolder.isEmpty())
        return QString();
    const QString baseLocal = BaseFolder.startsWith(QLatin1Char('/'))
                                  ? BaseFolder
                                  : orvwin::LocalPath(BaseFolder);
    if (!QFileInfo(baseLocal).isDir()) {
        if (RaiseWhenMissing)
            throw Exception(QStringLiteral("Path: %1 not found!").arg(BaseFolder));
        return QString();
    }
    QString sub = ReplaceInvalidExportChars(SubFolder);
    sub.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString path = exportpaths_cpp::withSlash(baseLocal);
    if (!sub.isEmpty())
        path = exportpaths_cpp::withSlash(path + sub);
    if (Create && !QDir().mkpath(path))
        throw Exception(QStringLiteral("Directory %1 can't be created!").arg(path));
    return path + ReplaceInvalidExportChars(FileName);
}

QString MakeExportFileName(const QString &Name, bool IsFolder, bool RaiseWhenMissing)
{
    QString name = Name;
    // A folder name without an extension gets a closing separator, or splitName would take its
    // last part for the file: "C:\out" becomes "C:\out\". The suffix is read from a copy with "/",
    // since otherwise "C:\v1.2\out" would seem to have one.
    if (IsFolder && QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).suffix().isEmpty()
        && !name.endsWith(QLatin1Char('\\')) && !name.endsWith(QLatin1Char('/')))
        name += name.startsWith(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
    QString folder, file;
    ResolveExportFolder(name, folder, file);
    return MakeExportPath(folder, QString(), file, RaiseWhenMissing, true);
}

QString ValidSheetName(const QString &Name)
{
    // Excel allows 31 characters in a sheet name. The replacements below are one for one, so the
    // length holds: "Q1/Q2: [x]" becomes "Q1-Q2_ _x_". Names that differ only after the cut come
    // out equal.
    QString out = Name.left(31);
    for (QChar &c : out) {
        switch (c.unicode()) {
        case '*':
        case ':':
        case '?':
        case '[':
        case ']':
            c = QLatin1Char('_');
            break;
        case '/':
        case '\\':
            c = QLatin1Char('-');
            break;
        default:
            break;
        }
    }
    if (out.trimmed().isEmpty())
        out = QStringLiteral("_");
    return out;
}
