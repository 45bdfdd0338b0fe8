// The export of a batch: the batch and its items, marked shared, with the
// batch's models and the items' link files, under a folder's
// "DBKERNEL\" tree as another database's folders hold them.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/batch/batchtree.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/ui/list/statinfo.h"
#include "orv_lib/stat/ui/list/statopen.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace statexport_cpp {

QString withSlash(const QString &Folder)
{
    return Folder.endsWith(QLatin1Char('\\')) || Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('\\');
}

// A definition copied and marked shared.
void copyShared(const QString &Source, const QString &Target)
{
    ForceDirectoriesCached(ExtractFilePath(Target));
    CopyFileOrRaise(Source, Target);
    TIniFileFake ini(Target);
    ini.WriteString(QStringLiteral("REPORT"), QStringLiteral("GLOBAL"), QStringLiteral("T"));
    ini.UpdateFile();
}

} // namespace statexport_cpp

void ExportBatchCopy(const TStatReport &Batch, const QString &Folder)
{
    using namespace statexport_cpp;
    TBatchTreeStorage tree;
    tree.LoadFromReport(Batch);
    // Names read from the batch file stay files of the item folder; none
    // is copied before all are checked.
    for (int i = 0; i < tree.GetCount(); ++i)
        if (const TBatchTreeItemDescr node = tree.GetItem(i); node.Valid)
            CheckStatReportName(node.ReportFile);
    const QString root = withSlash(Folder) + QStringLiteral("DBKERNEL\\");
    const QString batchFile = GetFullFileName(Batch);
    copyShared(batchFile, root + QStringLiteral("STAT\\BATCHES\\") + GetFileName(Batch));
    const QString items = root + QStringLiteral("STAT\\BATCHES\\ITEMS\\");
    const QString models = root + QStringLiteral("RPTGEN\\BATCHES\\") + ReplaceCharsInSet(Batch.Name, QLatin1Char('_')) +
                           QLatin1Char('\\');
    ForceDirectoriesCached(items);
    ForceDirectoriesCached(models);
    const QString sourceModels = GetModelFolder(Batch) + Batch.Name + QLatin1Char('\\');
    if (QDir(orvwin::LocalPath(sourceModels)).exists())
        CopyFolder(sourceModels, models);
    const QStringList rpts =
        QDir(orvwin::LocalPath(sourceModels)).entryList({QStringLiteral("*.rpt")}, QDir::Files, QDir::Name);

    for (int i = 0; i < tree.GetCount(); ++i) {
        const TBatchTreeItemDescr node = tree.GetItem(i);
        if (!node.Valid)
            continue;
        const QString itemFile = GetStatReportFolder(node.Shared, 2) + node.ReportFile;
        if (!IniFileExists(itemFile))
            continue;
        copyShared(itemFile, items + node.ReportFile);
        std::unique_ptr<TStatReport> item = LoadStatReportFile(nullptr, itemFile);
        const QString prefix = ReplaceCharsInSet(item->Title, QLatin1Char('_')) + QLatin1Char('_');
        const QString itemFolder = ExtractFilePath(itemFile);
        for (const QString &link : QDir(orvwin::LocalPath(itemFolder))
                                       .entryList({prefix + QStringLiteral("*.vts")}, QDir::Files, QDir::Name)) {
            for (const QString &rpt : rpts) {
                TIniFileFake model(sourceModels + rpt, true);
                const QString name = model.ReadString(QStringLiteral("Model info"), QStringLiteral("Name"), QString());
                if ((prefix + ReplaceCharsInSet(name, QLatin1Char('_')) + QStringLiteral(".vts"))
                        .compare(link, Qt::CaseInsensitive) != 0)
                    continue;
                const QString target = models + ChangeFileExt(rpt, QStringLiteral(".vts"));
                if (!QFileInfo::exists(orvwin::LocalPath(target)))
                    CopyFileOrRaise(itemFolder + link, target);
                break;
            }
        }
    }
}
