#include "orv_lib/stat/models/modellist.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/stat/header/statfolders.h"

#include <QtCore/QFileInfo>

namespace modellist_cpp {

const QString kModelInfo = QStringLiteral("Model info");
const QString kName = QStringLiteral("Name");
const QString kAFCode = QStringLiteral("AFCode");
const QString kBackup = QStringLiteral("TEMP$$$.INI");

TFastReportFilesSource &frSource()
{
    static TFastReportFilesSource s;
    return s;
}

// The lines of an order file; none when it cannot be read.
QStringList readOrder(const QString &fileName)
{
    TStringList lines;
    try {
        lines.LoadFromFile(orvwin::LocalPath(fileName));
    } catch (const Exception &) {
        return {};
    }
    QStringList out;
    for (int i = 0; i < lines.Count(); ++i)
        if (!lines.Get(i).isEmpty())
            out << lines.Get(i);
    return out;
}

bool exists(const QString &fileName)
{
    return IsIniFileCached(fileName) || QFileInfo::exists(orvwin::LocalPath(fileName));
}

void ignore(const std::function<void()> &step)
{
    try {
        step();
    } catch (const Exception &) {
    }
}

} // namespace modellist_cpp

// ---------------------------------------------------------------- TModelInfo

TModelInfo::TModelInfo(TModelList *List) : list_(List)
{
    if (list_) {
        list_->items_.append(this);
        list_->Changed();
    }
}

TModelInfo::~TModelInfo()
{
    if (!list_)
        return;
    if (list_->Default == this)
        list_->Default = nullptr;
    list_->items_.removeAll(this);
    list_->Changed();
}

QString TModelInfo::GetFullFileName() const
{
    if (!list_)
        return QString();
    return (Global ? list_->GetModelFolder() : list_->GetLocalModelFolder()) + FileName;
}

void TModelInfo::ApplyToSource()
{
    if (list_ && list_->Source && ModelIni)
        list_->Source->LoadFromIni(ModelIni.get());
}

void TModelInfo::SetTitle(const QString &Value)
{
    if (Value == Title || !ModelIni)
        return;
    Title = Value;
    ModelIni->WriteString(modellist_cpp::kModelInfo, modellist_cpp::kName, Title);
}

void TModelInfo::ApplyToSourceIfAny()
{
    if (list_ && list_->Source)
        ApplyToSource();
}

void TModelInfo::Save()
{
    using namespace modellist_cpp;
    if (!list_ || !list_->Source)
        return;
    const QString backup = list_->GetLocalModelFolder() + kBackup;
    TIFileCash::DeleteFile(backup);
    // The name as the file stands on disk, so that the new file keeps the
    // letter case of the one it replaces.
    const QString name = orvwin::LocalPath(ModelIni ? ModelIni->Spelling() : GetFullFileName());
    ignore([&] { ModelIni.reset(); });
    IniFileForget(name);
    const bool existed = QFileInfo::exists(orvwin::LocalPath(name));
    const bool backedUp = TIFileCash::RenameFile(name, backup);
    try {
        ModelIni = std::make_unique<TIniFileFake>(name);
        ModelIni->StartTransaction();
        list_->Source->SaveToIni(ModelIni.get());
        if (!list_->Default && list_->Count() > 0)
            list_->Default = list_->items_.last();
        if (Title.isEmpty() && list_->Default)
            Title = list_->Default->Title;
        ModelIni->WriteString(kModelInfo, kName, Title);
        ModelIni->WriteString(kModelInfo, kAFCode, AFCode);
        ModelIni->Commit();
    } catch (const Exception &e) {
        ignore([&] {
            if (ModelIni && ModelIni->InTransaction())
                ModelIni->Rollback();
        });
        ignore([&] { ModelIni.reset(); });
        // The previous file stays where it is when it could not be moved.
        if (backedUp || !existed)
            TIFileCash::DeleteFile(name);
        if (backedUp)
            TIFileCash::RenameFile(backup, name);
        ignore([&] { ModelIni = std::make_unique<TIniFileFake>(name); });
        TIFileCash::DeleteFile(backup);
        throw Exception(Format(QStringLiteral("Cannot save the result model %s: %s"), name, e.Message()));
    }
    TIFileCash::DeleteFile(backup);
}

void TModelInfo::Open()
{
    using namespace modellist_cpp;
    ModelIni.reset();
    ModelIni = std::make_unique<TIniFileFake>(GetFullFileName());
    Title = ModelIni->ReadString(kModelInfo, kName, QString());
    if (Title.isEmpty())
        Title = ModelIni->ReadString(QStringLiteral("Report info"), QStringLiteral("Text"), QString());
    AFCode = ModelIni->ReadString(kModelInfo, kAFCode, QString());
}

void TModelInfo::SetFileName(const QString &Value)
{
    if (Value == FileName)
        return;
    FileName = ReplaceCharsInSet(Value, QLatin1Char('_'));
    Open();
}

void TModelInfo::SetAFCode(const QString &Value)
{
    if (Value.compare(AFCode, Qt::CaseInsensitive) == 0 || !ModelIni)
        return;
    AFCode = Value;
    ModelIni->WriteString(modellist_cpp::kModelInfo, modellist_cpp::kAFCode, AFCode);
}

bool TModelInfo::IsDefault() const { return list_ && list_->Default == this; }

void TModelInfo::SetDefault(bool Value)
{
    if (!list_ || IsDefault() == Value)
        return;
    if (Value) {
        list_->Default = this;
        ApplyToSource();
    } else {
        list_->Default = nullptr;
    }
}

QString TModelInfo::GetKey() const
{
    return FileName + QLatin1Char('_') + QLatin1Char(Global ? '1' : '0');
}

// ------------------------------------------------------- TFastReportFileInfo

QString TFastReportFileInfo::GetTitle() const
{
    const QString t = Title.trimmed();
    return t.isEmpty() ? ChangeFileExt(FileName, QString()) : t;
}

void TFastReportFileInfo::SetTitle(const QString &Value)
{
    if (Value != GetTitle())
        Title = Value.trimmed();
}

void SetFastReportFilesSource(const TFastReportFilesSource &Source) { modellist_cpp::frSource() = Source; }

QList<TFastReportFileInfo> GetFastReportFiles(const TStatReport &Report)
{
    const TFastReportFilesSource &s = modellist_cpp::frSource();
    return s ? s(Report) : QList<TFastReportFileInfo>();
}

QString GetReportFastReportFolder(const TStatReport &Report)
{
    return GetModelFolder(Report) + ChangeFileExt(GetFileName(Report), QString()) + QLatin1Char('\\');
}

// ---------------------------------------------------------------- TModelList

TModelList::TModelList(TRptSource *Source, TStatReport *Report) : Source(Source), report_(Report) {}

TModelList::~TModelList()
{
    display_ = display2_ = nullptr;
    Clear();
}

TModelInfo *TModelList::NewItem() { return new TModelInfo(this); }

void TModelList::Clear()
{
    BeginUpdate();
    while (!items_.isEmpty())
        delete items_.last();
    EndUpdate();
}

void TModelList::Changed()
{
    if (updating_ > 0 || lock_ > 0)
        return;
    for (TStrings *l : {display_, display2_})
        if (l) {
            l->Clear();
            for (int i = 0; i < items_.size(); ++i)
                l->Add(QString());
        }
}

void TModelList::EndUpdate()
{
    if (updating_ > 0 && --updating_ == 0)
        Changed();
}

void TModelList::EndModelUpdate()
{
    if (lock_ > 0)
        --lock_;
}

TStatReport &TModelList::GetReport() const
{
    if (!report_)
        throw Exception(QStringLiteral("Error at TModelList: not assigned report."));
    return *report_;
}

QString TModelList::GetModelFolder() const { return ::GetModelFolder(GetReport()); }

QString TModelList::GetLocalModelFolder() const { return ::GetLocalModelFolder(GetReport()); }

QString TModelList::GetBaseName() const { return ReplaceCharsInSet(GetReport().Name, QLatin1Char('_')); }

QString TModelList::GetOrderFileName() const
{
    return GetLocalModelFolder() + GetBaseName() + QStringLiteral(".ord");
}

void TModelList::CollectModelFiles(TStrings &List)
{
    const QString base = GetBaseName();
    const auto collect = [&](const QString &folder, const QString &prefix) {
        TStringList files;
        FindFiles(folder, QStringLiteral("*.rpt"), &files);
        for (int i = 0; i < files.Count(); ++i)
            if (IsReportModelFile(files.Get(i), base))
                List.Add(prefix + ExtractFileName(files.Get(i)).toUpper());
    };
    collect(GetLocalModelFolder(), QStringLiteral("L_"));
    if (GetModelFolder().compare(GetLocalModelFolder(), Qt::CaseInsensitive) != 0)
        collect(GetModelFolder(), QStringLiteral("G_"));
}

void TModelList::Reload()
{
    using namespace modellist_cpp;
    if (!report_ || GetLocalModelFolder().isEmpty() || GetModelFolder().isEmpty() || report_->Name.isEmpty()) {
        Clear();
        return;
    }
    BeginUpdate();
    const auto done = OnScopeExit([this] { EndUpdate(); });
    Clear();
    ForceDirectoriesCached(GetLocalModelFolder());
    ForceDirectoriesCached(GetModelFolder());
    QStringList order;
    const QString local = GetOrderFileName();
    if (QFileInfo::exists(orvwin::LocalPath(local))) {
        order = readOrder(local);
        const QString own = GetModelFolder() + GetBaseName() + QStringLiteral(".ord");
        if (order.isEmpty() && QFileInfo::exists(orvwin::LocalPath(own)))
            order = readOrder(own);
    }
    TStringList collected;
    CollectModelFiles(collected);
    QStringList names;
    for (const QString &line : std::as_const(order))
        if (collected.IndexOf(line) >= 0 && !names.contains(line, Qt::CaseInsensitive))
            names << line;
    for (int i = 0; i < collected.Count(); ++i)
        if (!names.contains(collected.Get(i), Qt::CaseInsensitive))
            names << collected.Get(i);
    for (const QString &name : std::as_const(names)) {
        TModelInfo *item = NewItem();
        item->Global = name.startsWith(QLatin1Char('G'), Qt::CaseInsensitive);
        item->SetFileName(name.mid(2));
        if (!Default)
            item->SetDefault(true);
    }
}

TModelInfo *TModelList::AddNewModel(bool Global)
{
    const QString folder = Global ? GetModelFolder() : GetLocalModelFolder();
    const QString base = GetBaseName();
    int n = 1;
    while (modellist_cpp::exists(folder + base + QString::number(n) + QStringLiteral(".rpt")))
        ++n;
    TModelInfo *item = NewItem();
    item->Global = Global;
    item->SetFileName(base + QString::number(n) + QStringLiteral(".rpt"));
    return item;
}

void TModelList::SetDefaultModel(TModelInfo *Model)
{
    if (Model && Default != Model)
        Model->SetDefault(true);
}

void TModelList::SetDisplayList(TStrings *List)
{
    display_ = List;
    Changed();
}

void TModelList::SetDisplayList2(TStrings *List)
{
    display2_ = List;
    Changed();
}

// ------------------------------------------------------ FastReport models

QString TFastReportModelInfo::GetFullFileName() const
{
    return List() ? GetReportFastReportFolder(List()->GetReport()) + FileName : QString();
}

void TFastReportModelInfo::SetTitle(const QString &Value)
{
    Title = Value;
    AFCode = ChangeFileExt(FileName, QString());
}

TModelInfo *TFastReportModelList::NewItem() { return new TFastReportModelInfo(this); }

void TFastReportModelList::CollectModelFiles(TStrings &List)
{
    const QString prefix = GetReport().Shared ? QStringLiteral("G_") : QStringLiteral("L_");
    for (const TFastReportFileInfo &f : GetFastReportFiles(GetReport()))
        if (!f.Disabled)
            List.Add(prefix + f.FileName);
}

void TFastReportModelList::Reload()
{
    TModelList::Reload();
    if (!report_)
        return;
    for (const TFastReportFileInfo &f : GetFastReportFiles(*report_))
        for (int i = 0; i < Count(); ++i)
            if (GetModel(i)->FileName.compare(f.FileName, Qt::CaseInsensitive) == 0)
                GetModel(i)->SetTitle(f.GetTitle());
}

std::unique_ptr<TModelList> CreateModelList(TRptSource *Source, TStatReport *Report)
{
    std::unique_ptr<TModelList> list = Report && Report->RunOptions.UseFastReport
                                           ? std::make_unique<TFastReportModelList>(Source, Report)
                                           : std::make_unique<TModelList>(Source, Report);
    list->Reload();
    return list;
}
