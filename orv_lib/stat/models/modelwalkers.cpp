/*
 * Finds the model files of one report in a folder and hands them on one at a time, or copies them
 * under another report's base name. Walk sets BaseName from the report file, lists the folder by
 * the kind's extension and keeps the accepted names. CurrentFile and BaseName are the state that
 * FileFound works from, so they are set before each hand-over. CopyModels sets its target fields
 * first, since FileFound reads them during the walk.
 */
#include "orv_lib/stat/models/modelwalkers.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/stat/header/statfolders.h"

#include <QtCore/QFileInfo>

namespace modelwalkers_cpp {

QString extension(int kind) { return kind == 1 ? QStringLiteral(".vts") : QStringLiteral(".rpt"); }

QString withBackslash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))
               ? folder
               : folder + QLatin1Char('\\');
}

} // namespace modelwalkers_cpp

void TReportModelFilesWalker::Walk(const QString &Folder, const QString &ReportFileName, int Kind)
{
    BaseName = ChangeFileExt(ExtractFileName(ReportFileName), QString());
    const QString folder = modelwalkers_cpp::withBackslash(Folder);
    TStringList files;
    // The listing is complete before the first file is handled, so copies made into the same
    // folder are not walked in turn.
    FindFiles(folder, QLatin1Char('*') + modelwalkers_cpp::extension(Kind), &files);
    for (int i = 0; i < files.Count(); ++i) {
        const QString name = ExtractFileName(files.Get(i));
        if (!IsReportModelFile(name, BaseName))
            continue;
        CurrentFile = folder + name;
        if (OnFile)
            OnFile(CurrentFile);
        else
            FileFound();
    }
}

void TReportModelFilesWalker::WalkWithHandler(const QString &Folder, const QString &ReportFileName,
                                              const std::function<void(const QString &)> &Handler, int Kind)
{
    OnFile = Handler;
    Walk(Folder, ReportFileName, Kind);
}

void TCopyReportModelFilesWalker::CopyModels(const QString &SourceFolder, const QString &TargetFolder, int Kind,
                                             const QString &NewFileName, const QString &OldFileName)
{
    this->TargetFolder = modelwalkers_cpp::withBackslash(TargetFolder);
    NewBaseName = ChangeFileExt(ExtractFileName(NewFileName), QString());
    // A handler left by an earlier WalkWithHandler would receive the files in place of FileFound,
    // and nothing would be copied.
    OnFile = nullptr;
    Walk(SourceFolder, OldFileName, Kind);
}

void TCopyReportModelFilesWalker::FileFound()
{
    ForceDirectoriesCached(TargetFolder);
    const QString name = ExtractFileName(CurrentFile);
    const QString ext = ExtractFileExt(name);
    // Cut by length: with BaseName "Sales", "Sales3.rpt" gives "3".
    const QString number = ChangeFileExt(name, QString()).mid(BaseName.size());
    const auto taken = [&](const QString &file) { return QFileInfo::exists(orvwin::LocalPath(TargetFolder + file)); };
    QString target = NewBaseName + number + ext;
    // If "New3.rpt" is taken, "New1.rpt", "New2.rpt" and so on are tried.
    for (int n = 1; taken(target); ++n)
        target = NewBaseName + QString::number(n) + ext;
    CopyFileOrRaise(CurrentFile, TargetFolder + target);
}
