/*
 * Builds the paths of a report's definition and model files and deletes those files. A path starts
 * at one of the environment's roots, read anew at each call, and gains a folder part chosen by the
 * report's kind, ending in a delimiter so that a file name can follow directly. The path functions
 * only compose text, while DeleteFiles and its helper deleteModels change the disk and keep the
 * INI file cache in step.
 */
#include "orv_lib/stat/header/statfolders.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/statquery.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

namespace statfolders_cpp {

// A root as the environment holds it, ending with a delimiter.
QString root(const QString &path) { return path.isEmpty() ? path : IncludeTrailingPathDelimiter(path); }

QString reportRoot(bool shared)
{
    // An unset root stays empty instead of becoming a lone delimiter, which would point at the
    // root of the drive.
    return root(shared ? KrnEnv().SharedTemplatesPath : KrnEnv().PrivateTemplatesPath);
}

QString modelRoot(bool shared) { return root(shared ? KrnEnv().SharedModelsPath : KrnEnv().PrivateModelsPath); }

QString kindFolder(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral("BATCHES\\");
    case 2:
        return QStringLiteral("BATCHES\\ITEMS\\");
    default:
        return QString();
    }
}

// Deletes the report's model files in one model folder, and a batch's own
// model subfolder there.
void deleteModels(const TStatReport &report, const QString &folder)
{
    TStringList files;
    FindFiles(folder, QStringLiteral("*.rpt"), &files);
    // The mask finds the models of all reports in the folder, so each name is checked against this
    // report.
    for (int i = 0; i < files.Count(); ++i)
        if (IsReportModelFile(files.Get(i), report.Name))
            TIFileCash::DeleteFile(files.Get(i));
    // With an empty name the subfolder would be the model folder itself, and the recursive removal
    // below would take every report's models.
    if (report.Kind != 1 || report.Name.isEmpty())
        return;
    const QString sub = IncludeTrailingPathDelimiter(folder + report.Name);
    const QString local = orvwin::LocalPath(sub);
    if (!QFileInfo(local).isDir())
        return;
    // The files must be listed before the folder goes. Hidden and system files are included
    // because the removal takes them too.
    QDirIterator it(local, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        IniFileForget(it.next());
    QDir(local).removeRecursively();
}

} // namespace statfolders_cpp

QString GetStatReportFolder(bool Shared, int Kind)
{
    return statfolders_cpp::reportRoot(Shared) + statfolders_cpp::kindFolder(Kind);
}

QString GetStatSetupIniFileName() { return statfolders_cpp::reportRoot(true) + QStringLiteral("Setup.ini"); }

QString GetStatGroupsIniFileName(int Kind) { return GetStatReportFolder(true, Kind) + QStringLiteral("Groups.ini"); }

QString GetFileName(const TStatReport &Report)
{
    return Report.Name.isEmpty() ? QString() : Report.Name + QStringLiteral(".ini");
}

QString GetFolder(const TStatReport &Report)
{
    // A Folder that is set is used as it stands and has to end in a delimiter, since
    // GetFullFileName appends the name directly.
    return Report.Folder.isEmpty() ? GetStatReportFolder(Report.Shared, Report.Kind) : Report.Folder;
}

QString GetFullFileName(const TStatReport &Report)
{
    return Report.Name.isEmpty() ? QString() : GetFolder(Report) + GetFileName(Report);
}

QString GetModelFolderFor(const TStatReport &Report, bool Shared)
{
    QString folder = statfolders_cpp::modelRoot(Shared);
    if (Report.Kind == 1 || Report.Kind == 2)
        folder += QStringLiteral("BATCHES\\");
    if (Report.Kind == 2)
        folder += Report.ItemFolder.isEmpty() ? QStringLiteral("BATCHES\\ITEMS\\")
                                              : Report.ItemFolder + QLatin1Char('\\');
    return folder;
}

QString GetModelFolder(const TStatReport &Report) { return GetModelFolderFor(Report, Report.Shared); }

QString GetLocalModelFolder(const TStatReport &Report) { return GetModelFolderFor(Report, false); }

bool IsReportModelFile(const QString &FileName, const QString &BaseName)
{
    const QString name = ExtractFileName(FileName);
    const QString stem = name.left(name.size() - ExtractFileExt(name).size());
    // At least one character must follow the base name, so report.rpt is no model of "report".
    if (stem.size() <= BaseName.size() || !stem.startsWith(BaseName, Qt::CaseInsensitive))
        return false;
    const QString rest = stem.mid(BaseName.size());
    // The digits are checked one by one because toInt alone would accept a sign, as in report-1.
    for (QChar c : rest)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    // A number too large for an int fails here, so report99999999999.rpt is no model.
    rest.toInt(&ok);
    return ok;
}

void ToggleBatchItem(TStatReport &Report)
{
    if (Report.Kind == 1)
        return;
    Report.Kind = Report.Kind == 2 ? 0 : 2;
    // Kind has to change first, as the folder is derived from the new one.
    Report.Folder = GetStatReportFolder(Report.Shared, Report.Kind);
}

void DeleteFiles(std::unique_ptr<TStatReport> Report)
{
    statfolders_cpp::deleteModels(*Report, GetLocalModelFolder(*Report));
    // For a private report both model folders are the same, so one pass is enough.
    if (Report->Shared)
        statfolders_cpp::deleteModels(*Report, GetModelFolder(*Report));
    const QString file = GetFullFileName(*Report);
    QFile disk(orvwin::LocalPath(file));
    const bool deleted = disk.remove();
    // The cache entry is dropped even when the deletion failed, before the error is raised.
    IniFileForget(file);
    if (!deleted)
        throw Exception(Format(QStringLiteral("Cannot delete the report file %s: %s"), file, disk.errorString()));
    // Reached only once the definition file is gone, so a failed deletion leaves the other files
    // of that base name in place.
    DeleteFilesByBaseName(file);
}
