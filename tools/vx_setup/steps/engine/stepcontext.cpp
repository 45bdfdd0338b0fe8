// The step context: what the steps call of the setup form through the
// step data module (the guard, the database folder and its client files,
// the data request, the language, the form's texts, SQL run at once on
// SQL Server, the progress window of a long data step, TInd).
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/steps/engine/stepkit.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/app/progressint.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "tools/vx_setup/support/dsutils.h"
#include "tools/vx_setup/support/setupvalues.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace stepcontext_cpp {

bool silent() { return TOrvAppComponentFactory::Instance().IsMode(AppModeSilent); }

// The folder part of a Windows path ("" for a bare name).
QString windowsFolderOf(const QString &path)
{
    const qsizetype cut = path.lastIndexOf(QLatin1Char('\\'));
    return cut < 0 ? QString() : path.left(cut);
}

} // namespace stepcontext_cpp

// ------------------------------------------------------------ TStepProgress

namespace stepcontext_cpp {

TStepProgress::TStopWindowMaker &stopWindowMaker()
{
    static TStepProgress::TStopWindowMaker maker;
    return maker;
}

} // namespace stepcontext_cpp

void TStepProgress::SetStopWindowMaker(const TStopWindowMaker &Maker) { stepcontext_cpp::stopWindowMaker() = Maker; }

const TStepProgress::TStopWindowMaker &TStepProgress::StopWindowMaker() { return stepcontext_cpp::stopWindowMaker(); }

TStepProgress::TStepProgress(const QString &Caption, int Maximum, TLogProc Log, bool CanStop)
    : caption_(Caption), maximum_(Maximum), log_(std::move(Log))
{
    if (stepcontext_cpp::silent()) {
        if (log_)
            log_(Caption);
        return;
    }
    if (CanStop && StopWindowMaker())
        stop_ = StopWindowMaker()(Caption, Maximum);
    if (!stop_)
        bar_ = StartSetupWait(Caption, Maximum);
}

TStepProgress::~TStepProgress()
{
    try {
        Hide();
    } catch (...) {
    }
}

void TStepProgress::SetText(const QString &Text)
{
    if (stop_)
        stop_->SetMessage(Text);
    else if (bar_)
        bar_->SetText(Text);
    else if (stepcontext_cpp::silent() && log_)
        log_(Text);
}

void TStepProgress::Step()
{
    ++position_;
    if (stop_)
        stop_->StepIt();
    else if (bar_)
        bar_->SetPosition(position_);
}

void TStepProgress::Hide()
{
    if (stop_) {
        // The window goes even when closing it fails.
        hiddenStop_ = std::move(stop_);
        hiddenStop_->Close();
    }
    if (!bar_)
        return;
    hidden_ = std::move(bar_);
    hidden_->SetHidden(true);
}

void TStepProgress::Show()
{
    if (hiddenStop_) {
        stop_ = std::move(hiddenStop_);
        stop_->ShowProgress(caption_, maximum_);
        stop_->SetPosition(position_);
    }
    if (!hidden_)
        return;
    bar_ = std::move(hidden_);
    bar_->SetHidden(false);
}

bool TStepProgress::StopRequested() { return stop_ && stop_->IsStopRequested(); }

// ------------------------------------------------------------ TdmMedicine710

void TdmMedicine710::createContextComponents()
{
    TInd = new TOrvClientDataSet(this);
    TInd->SetName(QStringLiteral("TInd"));
    const auto add = [this](TField *f, const char *name) {
        f->SetFieldName(QLatin1String(name));
        f->SetDataSet(TInd);
        return f;
    };
    add(new TStringField(30), "NAME");
    add(new TBooleanField(), "UNIQUE");
    add(new TBooleanField(), "CLASTERED");
    add(new TStringField(100), "FIELDS");
    add(new TBooleanField(), "PK");
    add(new TStringField(1), "UA")->SetDisplayLabel(QStringLiteral(" *"));
    add(new TStringField(30), "NEW_NAME");
}

void TdmMedicine710::ResetTInd()
{
    TInd->Close();
    TInd->CreateDataSet();
}

// ------------------------------------------------------------ TdmMedicine

bool TdmMedicine::CheckAlter(const QString &Module, const QString &Versions)
{
    StepAccess();
    return host_->CheckAlter(Module, Versions);
}

bool TdmMedicine::CacheHolds(std::initializer_list<int> Numbers)
{
    return CacheHolds(Numbers.begin(), int(Numbers.size()));
}

bool TdmMedicine::CacheHolds(const int *Numbers, int Count)
{
    QStringList versions;
    for (int i = 0; i < Count; ++i)
        versions << QString::number(Numbers[i]);
    return CheckAlter(GetMainVersion()->ModuleName, versions.join(QLatin1Char(',')));
}

QString TdmMedicine::DatabaseFolder() const { return host_ ? EnsureTrailingBackslash(host_->DatabaseFolder()) : QString(); }

QString TdmMedicine::ClientFileName(const QString &RelativeName) const
{
    const QString folder = DatabaseFolder();
    if (folder.isEmpty())
        return QString();
    QString name = RelativeName;
    name.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (name.startsWith(QLatin1Char('\\')))
        name.remove(0, 1);
    return folder + name;
}

std::unique_ptr<TIniFileFake> TdmMedicine::OpenClientIni(const QString &RelativeName)
{
    const QString file = ClientFileName(RelativeName);
    if (file.isEmpty()) {
        WriteLog(QStringLiteral("Warning: no database folder is known; %1 is not written.").arg(RelativeName));
        return nullptr;
    }
    // The file and the folders on its way, links followed, stay in the
    // database folder: a link planted in the shared folder leads no write
    // out of it.
    const QString base = orvwin::LocalPath(DatabaseFolder());
    if (!QFileInfo(base).isDir() && !QDir().mkpath(base))
        throw Exception(QStringLiteral("The folder %1 cannot be created.").arg(DatabaseFolder()));
    if (ResolveInside(orvwin::LocalPath(file), base).isEmpty()) {
        WriteLog(QStringLiteral("Warning: %1 leads out of the database folder; it is not written.").arg(file));
        return nullptr;
    }
    const QString folder = stepcontext_cpp::windowsFolderOf(file);
    if (!folder.isEmpty()) {
        const QString local = orvwin::LocalPath(folder);
        if (!QDir().mkpath(local))
            throw Exception(QStringLiteral("The folder %1 cannot be created.").arg(folder));
    }
    return std::make_unique<TIniFileFake>(file);
}

TDBRequest *TdmMedicine::DBR() const
{
    TDBRequest *r = host_ ? host_->DataRequest() : nullptr;
    if (!r)
        RaiseDBKernelError(QStringLiteral("TdmMedicine: the setup form's request DBR is not bound."));
    return r;
}

QString TdmMedicine::LangCode() const { return host_ ? host_->LangCode() : QString(); }

bool TdmMedicine::LangCodeIn(const QStringList &Codes) const
{
    return Codes.contains(LangCode().trimmed(), Qt::CaseInsensitive);
}

QString TdmMedicine::FormText(int N) const { return host_ ? host_->FormText(N) : QString(); }

QString TdmMedicine::ConnectionText(int N) const { return host_ ? host_->ConnectionText(N) : QString(); }

void TdmMedicine::CreateCounter(const QString &Name, const QString &KeyName, const QString &Template, bool IsSystem)
{
    TDBRequest *request = RIns;
    request->SQL().Clear();
    request->SQL().Add(QStringLiteral(
        "if not exists (select * from COUNTERS where KEY_NAME = :KEY_NAME) insert into COUNTERS (COUNTERS_ID, NAME, "
        "KEY_NAME, TEMPLATE, IS_SYSTEM )  values (:COUNTERS_ID, :NAME, :KEY_NAME, :TEMPLATE, :IS_SYSTEM )"));
    request->Params().ParamByName(QStringLiteral("COUNTERS_ID"))
        ->SetAsInteger(StepAccess()->GetID(QStringLiteral("COUNTERS")));
    request->Params().ParamByName(QStringLiteral("NAME"))->SetAsString(Name);
    request->Params().ParamByName(QStringLiteral("KEY_NAME"))->SetAsString(KeyName);
    request->Params().ParamByName(QStringLiteral("TEMPLATE"))
        ->SetAsString(Template.isEmpty() ? QStringLiteral("%VALUE%") : Template);
    request->Params().ParamByName(QStringLiteral("IS_SYSTEM"))->SetAsInteger(IsSystem ? 1 : 0);
    request->ExecSQL();
    request->SQL().Clear();
}

bool TdmMedicine::IndexExists(const QString &Index, const QString &Table)
{
    return !OpenRows(*this, QStringLiteral("select id from sysindexes where name = N%1 and id = object_id(N%2)")
                                .arg(SqlStr(Index), SqlStr(Table)))
                .IsEmpty();
}

QStringList StepFormTexts()
{
    return {QString::fromUtf8("21=Медицинский титульный лист"), QString::fromUtf8("22=Титульный лист пациента"),
            QString::fromUtf8("23=Рабочий стол пользователя"), QString::fromUtf8("24=Ошибка обновления."),
            QString::fromUtf8("25=Поле %s не существует в таблице %s."),
            QString::fromUtf8("26=Пожалуйста, восстановите базу данных из последней резервной копии!")};
}

QStringList StepConnectionTexts()
{
    return {QString::fromUtf8("17=В каталоге запуска не найдена утилита Keystamp.exe!"),
            QString::fromUtf8("18=Скопируйте утилиту Keystamp.exe в каталог запуска и повторите процедуру обновления "
                              "базы данных."),
            QString::fromUtf8("29=Изменение учетной ед.измерения медикаментов"),
            QString::fromUtf8("30=При обновлении справочника медикаментов были обнаружены ошибки"),
            QString::fromUtf8("31=Ошибки обновления сохранены в лог файл: %s"),
            QString::fromUtf8("40=Подробное описание ошибки смотри в лог файле [%s]"),
            QString::fromUtf8("41=В базе данных найдены товары с несуществующими ссылками на альтернативные единицы "
                              "измерений."),
            QString::fromUtf8("42=Выполните этот SQL запрос для получения списка товаров с неккоректными единицами "
                              "измерений."),
            QString::fromUtf8("43=В базы данных найдены документы, имеющие ссылки на несуществующие единицы измерения "
                              "товара."),
            QString::fromUtf8("44=Выполните этот SQL запрос для получения списка документов, в которых есть ссылки на "
                              "несуществующие единицы товара.")};
}

void TdmMedicine::RunMssqlInTransaction(const QStringList &Texts, TOnOracle OnOracle)
{
    TDBAccess *access = StepAccess();
    // The server type is asked first: an Oracle refusal and a server of
    // another type leave no transaction behind.
    const int serverType = access->GetServerType();
    if (serverType == 2) {
        if (OnOracle == TOnOracle::NotSupported)
            RaiseDBKernelError(RunningStep + QStringLiteral(" for Oracle not supported."));
        if (OnOracle == TOnOracle::MssqlOnly)
            RaiseDBKernelError(RunningStep + QStringLiteral(" is supported only for Microsoft SQL Server."));
        return;
    }
    if (serverType != 1)
        return;
    TDBRequest *request = host_->StepRequest();
    access->InTransaction([&] {
        for (const QString &text : Texts) {
            request->SQL().SetText(text);
            request->ExecSQL();
        }
    });
    request->SQL().Clear();
}

void TdmMedicine::InvalidateMetadataCache() { StepAccess()->InvalidateMetadataCache(); }

std::unique_ptr<TStepProgress> TdmMedicine::StartProgress(const QString &Caption, int Maximum, bool CanStop)
{
    return std::make_unique<TStepProgress>(Caption, Maximum, [this](const QString &Line) { WriteLog(Line); }, CanStop);
}

QString TdmMedicine::GetMetaData(const QString &Table, const QString &Column)
{
    if (CurrentStepVersion > 75252)
        throw Exception(QStringLiteral("Call GetMetaData() after version %1 is illegal!").arg(75253));
    TLightQuery query;
    query.SetAccess(StepAccess());
    query.MacroCheck = false;
    query.ParamCheck = false;
    query.SetSQL(QStringLiteral("Select ") + SqlName(Column) + QStringLiteral(" from METATABLE where TABLE_NAME=") +
                 SqlStr(Table));
    query.Open();
    if (query.Eof())
        return QString();
    return query.FieldByName(Column)->AsString();
}
