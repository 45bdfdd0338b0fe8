#include "orv_lib/stat/models/frfiles.h"

#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/common/text/orvstrutils.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/statquery.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace frfiles_cpp {

const QString kIndex = QStringLiteral("FR.ini");

bool exists(const QString &windowsPath) { return QFileInfo::exists(orvwin::LocalPath(windowsPath)); }

} // namespace frfiles_cpp

QString GetReportFastReportDir(const TStatReport &Report) { return GetReportFastReportFolder(Report); }

QString GetReportFastReportIndex(const TStatReport &Report)
{
    return GetReportFastReportDir(Report) + frfiles_cpp::kIndex;
}

QList<TFastReportFileInfo> EnumFastReportFiles(const TStatReport &Report)
{
    using namespace frfiles_cpp;
    QList<TFastReportFileInfo> out;
    const QString folder = orvwin::LocalPath(GetReportFastReportDir(Report));
    const QDir dir(folder);
    if (!dir.exists())
        return out;
    TStringList index;
    const QString indexFile = orvwin::LocalPath(GetReportFastReportIndex(Report));
    if (QFileInfo::exists(indexFile)) {
        try {
            index.LoadFromFile(indexFile);
        } catch (const Exception &) {
            // An unreadable index lists every layout enabled and untitled.
        }
    }
    // Names that end in ".fr3" in any letter case, as the Windows clients'
    // folder listing finds them.
    const QStringList all = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : all) {
        if (!name.endsWith(QLatin1String(".fr3"), Qt::CaseInsensitive))
            continue;
        TFastReportFileInfo info;
        info.FileName = name;
        int at = -1;
        for (int i = 0; i < index.Count(); ++i)
            if (index.Names(i).compare(name, Qt::CaseInsensitive) == 0) {
                at = i;
                break;
            }
        if (at >= 0) {
            const QString value = index.ValueFromIndex(at);
            if (CommaTextCount(value) > 1) {
                info.Disabled = GetCommaTextItem(value, 0) == QLatin1String("0");
                info.Title = GetCommaTextItem(value, 1);
            }
        }
        out << info;
    }
    return out;
}

QString FastReportIndexLine(const TFastReportFileInfo &File)
{
    return File.FileName + QLatin1Char('=') +
           ArrayToCommaText({File.Disabled ? QStringLiteral("0") : QStringLiteral("1"), File.Title});
}

void WriteFastReportIndex(const TStatReport &Report, const QList<TFastReportFileInfo> &Files)
{
    TStringList lines;
    for (const TFastReportFileInfo &f : Files)
        lines.Add(FastReportIndexLine(f));
    QDir().mkpath(orvwin::LocalPath(GetReportFastReportDir(Report)));
    const QString file = GetReportFastReportIndex(Report);
    try {
        lines.SaveToFile(orvwin::LocalPath(file));
    } catch (const Exception &e) {
        throw EOSError(e.Message());
    }
}

QString FirstFreeFastReportName(const QString &Folder, const QString &Name)
{
    const QString base = ChangeFileExt(Name, QString()).replace(QLatin1Char('%'), QLatin1String("%%"));
    const QString folder = IncludeTrailingPathDelimiter(Folder);
    return FirstFreeNumberedName(base + QStringLiteral("_%d.fr3"), [&folder](const QString &candidate) {
        return frfiles_cpp::exists(folder + candidate);
    });
}
