#include "orv_lib/stat/header/statreport.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/header/reportsection.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statrestypes.h"

#include <QtCore/QObject>

#include <algorithm>

namespace statreport_cpp {

const QString &section()
{
    static const QString s = QString::fromLatin1(kReportSection);
    return s;
}

// The folder part of a file name, ending with a delimiter.
QString folderOf(const QString &fileName)
{
    const QString folder = ExtractFilePath(fileName);
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('\\');
}

// Folder names compare ignoring letter case and the spelling of the
// delimiter, since roots may be local paths and kind folders Windows ones.
bool sameFolder(const QString &a, const QString &b)
{
    QString x = a, y = b;
    x.replace(QLatin1Char('/'), QLatin1Char('\\'));
    y.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return x.compare(y, Qt::CaseInsensitive) == 0;
}

bool &fastReportOptions()
{
    static bool enabled = false;
    return enabled;
}

TStatDescriptionEditorMaker &editorMaker()
{
    static TStatDescriptionEditorMaker maker;
    return maker;
}

QString langText(const TDBAccess *access, const QString &value)
{
    return access ? access->GetLangText(value) : value;
}

} // namespace statreport_cpp

std::unique_ptr<TStatReport> CreateStatReport(const QString &Name, const QString &Title, int Kind, bool Locked,
                                              bool Shared, qint32 GroupID)
{
    auto r = std::make_unique<TStatReport>();
    r->Name = Name;
    r->Title = Title;
    r->Kind = Kind;
    r->Locked = Locked;
    r->Shared = Shared;
    r->GroupID = GroupID;
    r->Version = 1;
    return r;
}

std::unique_ptr<TStatReport> CreateFileStatReport(const QString &FileName, const QString &Title)
{
    std::unique_ptr<TStatReport> r = CreateStatReport(FileName, Title, 0, false, true, 0);
    r->RunOptions.ModelRights = 3;
    r->RunOptions.SelectFile = true;
    r->RunOptions.FileName = FileName;
    return r;
}

std::unique_ptr<TStatReport> LoadStatReportFile(TDBAccess *Access, const QString &FileName)
{
    TIniFileFake ini(FileName);
    return ReadStatReportHeader(Access, ini);
}

std::unique_ptr<TStatReport> ReadStatReportHeader(TDBAccess *Access, TIniFileFake &Ini)
{
    using namespace statreport_cpp;
    auto r = std::make_unique<TStatReport>();
    const QString fileName = Ini.Spelling();
    r->FileName = fileName;
    r->Folder = folderOf(fileName);
    const int kind = Ini.ReadInteger(section(), QStringLiteral("ReportKind"), 0);
    r->Kind = kind < 0 || kind > 2 ? 0 : kind;
    const QString privateFolder = GetStatReportFolder(false, r->Kind);
    r->Shared = !sameFolder(r->Folder, privateFolder) || GetStatReportFolder(true, r->Kind) == privateFolder;
    const QString name = ExtractFileName(fileName);
    r->Name = name.left(name.size() - ExtractFileExt(name).size());
    r->GroupID = Ini.ReadInteger(section(), QStringLiteral("GROUP_ID"), 0);
    r->Locked = Ini.ReadString(section(), QStringLiteral("LOCKED"), QStringLiteral("F"))
                    .compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
    r->ReportName = Ini.ReadString(section(), QStringLiteral("REPORT_NAME"), r->Name);
    r->Title = langText(Access, r->ReportName);
    r->Version = Ini.ReadInteger(section(), QStringLiteral("VERSION"), 1);
    r->Comment = Ini.ReadString(section(), QStringLiteral("COMMENT"), QString());
    r->RunOptions.UseFastReport = Ini.ReadInteger(section(), QStringLiteral("UseFastReport"), 0) == 1;
    r->RunOptions.MaxDOP = Ini.ReadInteger(section(), QStringLiteral("MaxDOP"), 0);
    return r;
}

std::unique_ptr<TStatReport> CloneStatReport(const TStatReport &Source)
{
    std::unique_ptr<TStatReport> r = Source.Clone();
    r->Comment.clear();
    return r;
}

void AssignStatReportCopy(std::unique_ptr<TStatReport> &Target, const TStatReport *Source)
{
    Target.reset();
    if (Source)
        Target = CloneStatReport(*Source);
}

void WriteHeader(const TStatReport &Report, TIniFileFake &Ini)
{
    const QString &s = statreport_cpp::section();
    Ini.WriteString(s, QStringLiteral("REPORT_NAME"), Report.ReportName);
    Ini.WriteInteger(s, QStringLiteral("GROUP_ID"), Report.GroupID);
    Ini.WriteInteger(s, QStringLiteral("VERSION"), Report.Version);
    Ini.WriteInteger(s, QStringLiteral("ReportKind"), Report.Kind);
    Ini.WriteString(s, QStringLiteral("GLOBAL"), BoolToTF(Report.Shared));
    Ini.WriteString(s, QStringLiteral("LOCKED"), BoolToTF(Report.Locked));
    Ini.WriteString(s, QStringLiteral("COMMENT"), Report.Comment);
}

void ReadStatReportView(TIniFileFake &Ini, QString &Name, QStringList &Overrides, QString &Title)
{
    Name = Ini.ReadString(QStringLiteral("VIEW"), QStringLiteral("Name"), QString());
    Title = Ini.ReadString(QStringLiteral("VIEW"), QStringLiteral("Title"), QString());
    TStringList lines;
    Ini.ReadSectionValues(QStringLiteral("OVERIDDEN_VIEW"), &lines);
    Overrides.clear();
    for (int i = 0; i < lines.Count(); ++i)
        Overrides << lines.ValueFromIndex(i);
}

void WriteView(TIniFileFake &Ini, const QString &Name, const QStringList &Overrides, const QString &Title)
{
    Ini.WriteString(QStringLiteral("VIEW"), QStringLiteral("Name"), Name);
    Ini.WriteString(QStringLiteral("VIEW"), QStringLiteral("Title"), Title);
    Ini.EraseSection(QStringLiteral("OVERIDDEN_VIEW"));
    for (int i = 0; i < Overrides.size(); ++i)
        Ini.WriteString(QStringLiteral("OVERIDDEN_VIEW"), QStringLiteral("L") + QString::number(i), Overrides.at(i));
}

void AssignFromInfoForm(TStatReport &Report, QObject *Form)
{
    auto *info = dynamic_cast<IStatReportInfoForm *>(Form);
    if (!info)
        throw Exception(QStringLiteral("TStatReport error: unknown property editor."));
    Report.Name = info->InfoName();
    Report.ReportName = info->InfoReportName();
    Report.Title = info->InfoTitle();
    Report.GroupID = info->InfoGroupID();
    if (info->InfoShared() != Report.Shared) {
        Report.Shared = info->InfoShared();
        Report.Folder.clear();
    }
    Report.Locked = info->InfoLocked();
    Report.Comment = info->InfoComment();
}

bool IsFileResultKind(int Kind) { return Kind == 3 || Kind == 4 || Kind == 6; }

bool ResultGoesToFile(const TStatReport &Report) { return IsFileResultKind(Report.RunOptions.ResultKind); }

bool UsesExternalResultFile(const TStatReport &Report)
{
    return Report.Kind == 0 && !Report.InitProc.ResolvedScript.isEmpty() && !Report.InitProc.ExtResultFile.isEmpty();
}

bool GetFastReportOptionsEnabled() { return statreport_cpp::fastReportOptions(); }
void SetFastReportOptionsEnabled(bool Enabled) { statreport_cpp::fastReportOptions() = Enabled; }

void SetStatDescriptionEditorMaker(const TStatDescriptionEditorMaker &Maker) { statreport_cpp::editorMaker() = Maker; }

const TStatDescriptionEditorMaker &GetStatDescriptionEditorMaker() { return statreport_cpp::editorMaker(); }

void EditStatReportDescription(const TStatReport &Report, TDBAccess *Access, TDataSet *Fields)
{
    const TStatDescriptionEditorMaker &maker = statreport_cpp::editorMaker();
    std::unique_ptr<IStatDescriptionEditor> editor = maker ? maker() : nullptr;
    if (!editor)
        throw Exception(QStringLiteral("The resource description editor is not available."));
    const TStatResType &type = StatReportKindResType(Report.Kind);
    const QString resource = QLatin1Char('[') + GetFileName(Report) + QLatin1Char(']');
    const QString description =
        QString::fromUtf8(type.Description) + QStringLiteral(" \"") + Report.Title + QLatin1Char('"');
    const QString dash = QStringLiteral(" - ");
    editor->AddEntry(resource, description, resource + dash + description);
    if (Fields && Fields->Active()) {
        struct TRow {
            int Order;
            QString Description;
            QString Text;
        };
        QList<TRow> rows;
        for (Fields->First(); !Fields->Eof(); Fields->Next()) {
            const QString alias = Fields->FieldByName(QStringLiteral("ALIAS"))->AsString();
            const QString title =
                statreport_cpp::langText(Access, Fields->FieldByName(QStringLiteral("TITLE"))->AsString());
            QString text = alias + dash + title;
            if (Fields->FieldByName(QStringLiteral("KIND"))->AsString() == QLatin1String("F"))
                text += QStringLiteral(" (") + Fields->FieldByName(QStringLiteral("TABLE_NAME"))->AsString()
                        + QLatin1Char('.') + Fields->FieldByName(QStringLiteral("NAME"))->AsString() + QLatin1Char(')');
            rows.append({Fields->FieldByName(QStringLiteral("ORDER"))->AsInteger(), title, text});
        }
        std::stable_sort(rows.begin(), rows.end(), [](const TRow &a, const TRow &b) { return a.Order < b.Order; });
        for (const TRow &row : rows)
            editor->AddEntry(resource, row.Description, row.Text);
    }
    editor->Execute(type.Number, GetFileName(Report));
}
