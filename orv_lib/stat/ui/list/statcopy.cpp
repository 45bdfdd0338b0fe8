// Copying a report: the information form in its copy modes, and the files
// of the copy (definition, files of the same base name, result models and
// the model subfolder's settings, result grid settings).
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/models/modelwalkers.h"
#include "orv_lib/stat/ui/list/statinfo.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <utility>
#include <vector>

namespace statcopy_cpp {

// The model folders taking part in a copy, source and target: both roots
// from a shared report into a shared copy, else the source's own folder
// into the folder of the copy's root.
std::vector<std::pair<QString, QString>> modelFolders(const TStatReport &Source, const TStatReport &Target)
{
    std::vector<std::pair<QString, QString>> out;
    if (Source.Shared && Target.Shared) {
        out.emplace_back(GetModelFolderFor(Source, true), GetModelFolderFor(Target, true));
        out.emplace_back(GetModelFolderFor(Source, false), GetModelFolderFor(Target, false));
    } else {
        out.emplace_back(GetModelFolder(Source), GetModelFolder(Target));
    }
    // One folder for both roots is copied once.
    if (out.size() == 2 && orvwin::LocalPath(out[0].first) == orvwin::LocalPath(out[1].first) &&
        orvwin::LocalPath(out[0].second) == orvwin::LocalPath(out[1].second))
        out.pop_back();
    return out;
}

// The "*.ini" and "*.fr3" files of a model subfolder copied into another,
// keeping files the target has already.
void copySubfolderSettings(const QString &Source, const QString &Target)
{
    const QDir dir(orvwin::LocalPath(Source));
    if (!dir.exists())
        return;
    const QStringList names = dir.entryList({QStringLiteral("*.ini"), QStringLiteral("*.fr3")}, QDir::Files);
    if (names.isEmpty())
        return;
    ForceDirectoriesCached(Target);
    for (const QString &n : names) {
        if (!QFileInfo::exists(orvwin::LocalPath(Target + n)))
            CopyFileOrRaise(Source + n, Target + n);
    }
}

void copyModels(const TStatReport &Source, const TStatReport &Target)
{
    const QString oldFile = Source.Name + QStringLiteral(".ini");
    const QString newFile = Target.Name + QStringLiteral(".ini");
    for (const auto &[from, to] : modelFolders(Source, Target)) {
        TCopyReportModelFilesWalker walker;
        walker.CopyModels(from, to, 0, newFile, oldFile);
        if (Source.Kind == 2)
            walker.CopyModels(from, to, 1, newFile, oldFile);
        const QString sub = from + Source.Name + QLatin1Char('\\');
        if (Source.Kind == 1)
            // Without chosen items a batch's subfolder goes whole.
            CopyFolder(sub, to + Target.Name + QLatin1Char('\\'));
        else
            copySubfolderSettings(sub, to + Target.Name + QLatin1Char('\\'));
    }
}

// A grid name is part of a file name: titles that cannot be one have no
// grid settings to copy.
bool gridName(const QString &Title)
{
    return !Title.trimmed().isEmpty() && ReplaceCharsInSet(Title, QLatin1Char('_')) == Title &&
           !Title.contains(QLatin1Char('\\')) && Title.count(QLatin1Char('.')) != Title.size();
}

} // namespace statcopy_cpp

std::unique_ptr<TStatReport> CopyStatReportEx(const QString &FormClass, const TStatReport &Source, int CreateScope,
                                              bool ToOtherKind, const TStatReport *Prepared, bool HeaderOnly,
                                              QWidget *Parent)
{
    std::unique_ptr<TStatReport> copy;
    if (Prepared) {
        copy = CloneStatReport(*Prepared);
        copy->Comment = Prepared->Comment;
    } else {
        std::unique_ptr<TfStatInfo> form = CreateStatInfoForm(FormClass, Parent);
        form->HeaderOnly = HeaderOnly;
        form->Setup(ToOtherKind ? 3 : 2, Source, CreateScope);
        if (form->ShowModal() != 1)
            return nullptr;
        copy = CloneStatReport(Source);
        copy->Locked = false;
        copy->ItemFolder.clear();
        if (ToOtherKind)
            ToggleBatchItem(*copy);
        AssignFromInfoForm(*copy, form.get());
        copy->Locked = false;
        // The copy lies in the report folder of its own root and kind.
        copy->Folder.clear();
        copy->Folder = GetFolder(*copy);
    }
    copy->FileName = GetFullFileName(*copy);
    if (HeaderOnly)
        return copy;

    const QString sourceFile = GetFullFileName(Source);
    const QString target = copy->FileName;
    ForceDirectoriesCached(copy->Folder);
    if (!ToOtherKind)
        statcopy_cpp::copyModels(Source, *copy);
    CopyFileOrRaise(sourceFile, target);
    CopyFilesByBaseName(GetFolder(Source), copy->Folder, Source.Name, QStringLiteral(".ini"), copy->Name);
    {
        TIniFileFake ini(target);
        WriteHeader(*copy, ini);
        // A copy never carries the source's database view.
        WriteView(ini, QString(), {}, QString());
        ini.UpdateFile();
    }
    if (statcopy_cpp::gridName(Source.Title) && statcopy_cpp::gridName(copy->Title))
        CopyGridSettings(Source.Title, copy->Title, Source.Shared, copy->Shared);
    return copy;
}

std::unique_ptr<TStatReport> CopyStatReport(const QString &FormClass, const TStatReport &Source, int CreateScope,
                                            bool ToOtherKind, QWidget *Parent)
{
    return CopyStatReportEx(FormClass, Source, CreateScope, ToOtherKind, nullptr, false, Parent);
}
