// Copying a report: the information form in its copy modes, and the files
// of the copy (definition, files of the same base name, result models and
// the model subfolder's settings, result grid settings).
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/batch/batchtree.h"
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

// A model reference ("<model file>_<root flag>" or a plain model file)
// renamed from the old item's base name to the new one when it names a
// model of the old item; otherwise unchanged.
QString renamedReference(const QString &Value, const QString &OldBase, const QString &NewBase)
{
    QString core = Value;
    QString tail;
    if (const int at = Value.lastIndexOf(QLatin1Char('_'));
        at > 0 && (Value.mid(at) == QLatin1String("_0") || Value.mid(at) == QLatin1String("_1"))) {
        core = Value.left(at);
        tail = Value.mid(at);
    }
    if (!IsReportModelFile(core, OldBase))
        return Value;
    return NewBase + core.mid(OldBase.size()) + tail;
}

// A walk that only lists the files.
class TListWalker : public TReportModelFilesWalker
{
protected:
    void FileFound() override {}
};

// The item copies of a batch form's marked rows.
std::vector<TCopyBatchItemRow> markedItems(const TfStatInfo &Form)
{
    std::vector<TCopyBatchItemRow> out;
    for (const TCopyBatchItemRow &r : Form.CopyItems)
        if (r.IsCopy && r.Src && r.Dest)
            out.push_back(r);
    return out;
}

} // namespace statcopy_cpp

std::unique_ptr<TStatReport> StatCopyHeader(const TStatReport &Source, TfStatInfo &Form)
{
    std::unique_ptr<TStatReport> copy = CloneStatReport(Source);
    copy->Locked = false;
    copy->ItemFolder.clear();
    if (Form.Mode() == 3)
        ToggleBatchItem(*copy);
    AssignFromInfoForm(*copy, &Form);
    copy->Locked = false;
    // The copy lies in the report folder of its own root and kind.
    copy->Folder.clear();
    copy->Folder = GetFolder(*copy);
    copy->FileName = GetFullFileName(*copy);
    return copy;
}

void RenameBatchModelReferences(const TStatReport &Batch, const std::vector<TCopyBatchItemRow> &Items)
{
    if (Items.empty())
        return;
    QStringList folders;
    if (Batch.Shared)
        folders << GetModelFolderFor(Batch, true);
    folders << GetModelFolderFor(Batch, false);
    folders.removeDuplicates();
    QStringList files;
    for (const QString &folder : folders) {
        statcopy_cpp::TListWalker walker;
        walker.WalkWithHandler(folder, GetFileName(Batch), [&](const QString &file) { files << file; }, 0);
        const QString sub = folder + Batch.Name + QLatin1Char('\\');
        for (const QString &n : QDir(orvwin::LocalPath(sub)).entryList({QStringLiteral("*.rpt"), QStringLiteral("*.ini")},
                                                                        QDir::Files, QDir::Name))
            files << sub + n;
    }
    const QString section = QStringLiteral("Batch Report Models");
    for (const QString &file : files) {
        TIniFileFake ini(file);
        bool changed = false;
        for (const TCopyBatchItemRow &row : Items) {
            const QString oldBase = ChangeFileExt(row.FileName, QString());
            const QString newBase = ChangeFileExt(row.NewFileName, QString());
            // A node's models are keyed by its caption, or by its key.
            for (const QString &key : {row.ReportName, row.KeyName}) {
                if (key.isEmpty() || !ini.ValueExists(section, key))
                    continue;
                const QString value = ini.ReadString(section, key, QString());
                const QString renamed = statcopy_cpp::renamedReference(value, oldBase, newBase);
                if (renamed != value) {
                    ini.WriteString(section, key, renamed);
                    changed = true;
                }
            }
        }
        if (changed)
            ini.UpdateFile();
    }
}

std::unique_ptr<TStatReport> CopyStatReportEx(const QString &FormClass, const TStatReport &Source, int CreateScope,
                                              bool ToOtherKind, const TStatReport *Prepared, bool HeaderOnly,
                                              QWidget *Parent)
{
    std::unique_ptr<TStatReport> copy;
    std::vector<TCopyBatchItemRow> items;
    if (Prepared) {
        copy = CloneStatReport(*Prepared);
        copy->Comment = Prepared->Comment;
    } else {
        std::unique_ptr<TfStatInfo> form = CreateStatInfoForm(FormClass, Parent);
        form->HeaderOnly = HeaderOnly;
        form->FormClass = FormClass;
        form->Setup(ToOtherKind ? 3 : 2, Source, CreateScope);
        if (form->ShowModal() != 1)
            return nullptr;
        copy = StatCopyHeader(Source, *form);
        items = statcopy_cpp::markedItems(*form);
    }
    copy->FileName = GetFullFileName(*copy);
    if (HeaderOnly)
        return copy;

    // The marked items of a batch go first, each under its prepared name.
    for (const TCopyBatchItemRow &row : items)
        CopyStatReportEx(FormClass, *row.Src, CreateScope, false, row.Dest.get(), false, Parent);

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
        if (!items.empty()) {
            // The copied items' nodes point to the item copies.
            TBatchTreeStorage tree;
            tree.LoadFromIni(ini);
            for (const TCopyBatchItemRow &row : items) {
                TBatchTreeItemDescr node = tree.FindItem(row.KeyName);
                if (!node.Valid)
                    continue;
                node.ReportFile = row.NewFileName;
                node.Shared = row.Dest->Shared;
                tree.SetItem(node);
            }
            tree.SaveToIni(ini);
        }
        // A copy never carries the source's database view.
        WriteView(ini, QString(), {}, QString());
        ini.UpdateFile();
    }
    RenameBatchModelReferences(*copy, items);
    if (statcopy_cpp::gridName(Source.Title) && statcopy_cpp::gridName(copy->Title))
        CopyGridSettings(Source.Title, copy->Title, Source.Shared, copy->Shared);
    return copy;
}

std::unique_ptr<TStatReport> CopyStatReport(const QString &FormClass, const TStatReport &Source, int CreateScope,
                                            bool ToOtherKind, QWidget *Parent)
{
    return CopyStatReportEx(FormClass, Source, CreateScope, ToOtherKind, nullptr, false, Parent);
}
