#include "orv_lib/dbkernel/schema/run/mainverrun.h"

#include "orv_lib/common/app/windowhelpers.h"
#include "orv_lib/common/core/classreg.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

namespace mainverrun_cpp {

QString messageOf(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

void setProgress(QObject *bar, int value)
{
    if (bar)
        bar->setProperty("value", value);
}

void processMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

TDBVersion *versionAt(const TStringList &list, int i) { return static_cast<TDBVersion *>(list.GetObject(i)); }

bool sameModule(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace mainverrun_cpp

TMainVerRunner::TMainVerRunner(QObject *owner)
    : QUser(new TLightQuery(owner)), QVersion(new TLightQuery(owner)), QCheckAlter(new TLightQuery(owner)),
      QDump(new TLightQuery(owner)), ownTexts_(new TLC()), texts_(ownTexts_)
{
    QUser->SetName(QStringLiteral("QUser"));
    QUser->SetSQL(QStringLiteral("select user_id() user_id"));
    QVersion->SetName(QStringLiteral("QVersion"));
    QVersion->SetSQL(QStringLiteral("select MODULE,VERSION\r\nfrom VERSION"));
    QCheckAlter->SetName(QStringLiteral("QCheckAlter"));
    QCheckAlter->SetSQL(QStringLiteral("select MODULE,VERSION\r\nfrom VERSION"));
    QDump->SetName(QStringLiteral("QDump"));
    ownTexts_->SetName(QStringLiteral("LC2"));
    ownTexts_->SetConsts(DefaultTexts());
}

TMainVerRunner::~TMainVerRunner()
{
    // Queries without an owner are the runner's.
    for (TLightQuery *q : {QUser, QVersion, QCheckAlter, QDump})
        if (!q->parent())
            delete q;
    delete ownTexts_;
}

QStringList TMainVerRunner::DefaultTexts()
{
    return {
        QStringLiteral("1=Check database structure on %s (%s)."),
        QStringLiteral("2=Only database owner can check database structure."),
        QStringLiteral("3=Module"),
        QStringLiteral("4=DBVersion"),
        QStringLiteral("5=version was set to"),
        QStringLiteral("6=<Error at module %s>"),
        QStringLiteral("7=No module version registered at batabase."),
        QStringLiteral("8=version"),
        QStringLiteral("9=Database no need restructure."),
        QStringLiteral("11=Execution canceled: alternative versions was found."),
        QString::fromUtf8("12=Для выполнения настройки требуется монопольное подключение к базе данных. Это "
                          "невозможно пока к базе подключены другие пользователи"),
        QString::fromUtf8("13=Отключить этих пользователей и выполнить настройку БД ?"),
    };
}

void TMainVerRunner::SetTexts(TLC *Texts) { texts_ = Texts ? Texts : ownTexts_; }

QString TMainVerRunner::Text(int N) const { return texts_->GetConst(N); }

QString TMainVerRunner::Separator() { return QString(55, QLatin1Char('=')); }

QList<QObject *> TMainVerRunner::DataModules() const
{
    QList<QObject *> out;
    for (TDataModule *dm : ApplicationDataModules())
        out << dm;
    return out;
}

void TMainVerRunner::BindAccess(TDBAccess *Access)
{
    BoundAccess = Access;
    for (TLightQuery *q : {QUser, QVersion, QCheckAlter, QDump})
        q->SetAccess(Access);
    for (QObject *dm : DataModules())
        for (TComponent *c : OwnedComponents(dm)) {
            if (auto *v = qobject_cast<TDBVersion *>(c))
                v->SetAccess(Access);
            else if (auto *r = qobject_cast<TDBRequest *>(c))
                r->SetDBAccess(Access);
            else if (auto *q = qobject_cast<TLightQuery *>(c))
                q->SetAccess(Access);
        }
}

bool CheckAlterVersions(TLightQuery *Query, TDBAccess *Access, const QString &Module, const QString &Versions)
{
    if (Versions.isEmpty())
        return false;
    QStringList aliases;
    for (const QString &item : CommaTextToList(Versions)) {
        const QString v = item.trimmed().toUpper();
        if (!v.isEmpty())
            aliases << SqlStr(Module + QLatin1Char('#') + v);
    }
    if (aliases.isEmpty())
        return false;
    TLightQuery *q = Query;
    q->Close();
    if (Access)
        q->SetAccess(Access);
    // The aliases are literals: the text goes to the server as it stands.
    q->ParamCheck = false;
    q->MacroCheck = false;
    q->SetSQL(Format(QStringLiteral("select RES = count(*) from CACHESYS where Upper(ALIAS) in (%s)"),
                     aliases.join(QLatin1Char(','))));
    q->Open();
    const bool found = q->FieldByName(QStringLiteral("RES"))->AsInteger() != 0;
    q->Close();
    return found;
}

bool TMainVerRunner::CheckAlter(const QString &Module, const QString &Versions)
{
    return CheckAlterVersions(QCheckAlter, BoundAccess, Module, Versions);
}

void TMainVerRunner::AddPendingVersion(TDBVersion *Version)
{
    using mainverrun_cpp::sameModule;
    using mainverrun_cpp::versionAt;
    const QString module = Version->ModuleName;
    const int count = PendingVersions.Count();
    int first = -1;
    for (int i = 0; i < count && first < 0; ++i)
        if (sameModule(PendingVersions.Get(i), module))
            first = i;
    int at = count;
    if (first >= 0) {
        const int firstVersion = versionAt(PendingVersions, first)->Version;
        if (firstVersion == Version->Version) {
            at = first + 1;
            while (at < count && sameModule(PendingVersions.Get(at), module))
                ++at;
        } else if (firstVersion > Version->Version) {
            at = first;
        } else {
            at = first + 1;
            while (at < count && sameModule(PendingVersions.Get(at), module) &&
                   versionAt(PendingVersions, at)->Version <= Version->Version)
                ++at;
        }
    }
    PendingVersions.InsertObject(at, module, Version);
}

void TMainVerRunner::logHeader(TDBAccess *Access, TStrings *Log)
{
    if (!Log)
        return;
    Log->Clear();
    Log->Add(texts_->FormatConst(1, Access->GetConnectionCaption(false),
                                 FormatDateTime(QStringLiteral("dd/mm/yyyy hh:mm"), Now())));
    if (Access->KernelVersion != 0) {
        Log->Add(Separator());
        Log->Add(Format(QStringLiteral("%s DBKernel, %s %d"), Text(3), Text(5), Access->KernelVersion));
        Log->Add(Separator());
        Access->KernelVersion = 0;
    }
}

void TMainVerRunner::collect()
{
    TLightQuery *q = QVersion;
    q->Close();
    q->Open();
    PendingVersions.Clear();
    for (QObject *dm : DataModules())
        for (TComponent *c : OwnedComponents(dm)) {
            auto *v = qobject_cast<TDBVersion *>(c);
            if (!v)
                continue;
            int stored = -1;
            for (q->First(); !q->Eof(); q->Next())
                if (q->FieldByName(QStringLiteral("MODULE"))->AsString().trimmed().compare(
                        v->ModuleName.trimmed(), Qt::CaseInsensitive) == 0) {
                    stored = q->FieldByName(QStringLiteral("VERSION"))->AsInteger();
                    break;
                }
            if (stored >= v->Version)
                continue;
            v->TablesPassedOver = CheckAlter(v->ModuleName, v->AlterVersions);
            AddPendingVersion(v);
        }
}

void TMainVerRunner::logSummary(TStrings *Log)
{
    TLightQuery *q = QVersion;
    if (!q->Active())
        q->Open();
    QList<QPair<QString, int>> rows;
    int width = 0;
    for (q->First(); !q->Eof(); q->Next()) {
        const QString module = q->FieldByName(QStringLiteral("MODULE"))->AsString().trimmed();
        rows.append({module, q->FieldByName(QStringLiteral("VERSION"))->AsInteger()});
        width = qMax(width, int(module.size()));
    }
    if (rows.isEmpty()) {
        Log->Add(Text(7));
        return;
    }
    Log->Add(Separator());
    for (const auto &row : rows)
        Log->Add(Format(QStringLiteral("%s %s : %s %d"), Text(3), row.first.leftJustified(width, QLatin1Char(' ')),
                        Text(8), row.second));
    Log->Add(Separator());
    Log->Add(Text(9));
}

bool TMainVerRunner::RunUpgrade(TDBAccess *Access, TStrings *Log, QObject *Progress)
{
    using mainverrun_cpp::versionAt;
    bool executing = false;
    const auto finish = OnScopeExit([&] {
        SetSingleUser(false);
        if (executing)
            mainverrun_cpp::setProgress(Progress, 0);
    });
    BindAccess(Access);
    mainverrun_cpp::setProgress(Progress, 0);
    logHeader(Access, Log);

    if (Access->GetServerType() == 1) {
        QUser->Close();
        QUser->Open();
        const int user = QUser->FieldByName(QStringLiteral("user_id"))->AsInteger();
        QUser->Close();
        if (user != 1)
            RaiseDBKernelError(Text(2));
    }

    collect();
    AdjustVersionList();
    if (PendingVersions.Count() > 0 && !SetSingleUser(true))
        return false;

    executing = true;
    for (int i = 0; i < PendingVersions.Count(); ++i) {
        mainverrun_cpp::processMessages();
        TDBVersion *v = versionAt(PendingVersions, i);
        const QString module = PendingVersions.Get(i);
        v->SetAccess(Access);
        if (Log) {
            Log->Add(Separator());
            Log->Add(Format(QStringLiteral("%s: %s, %s: %s"), Text(3), module, Text(4), v->Name()));
            Log->Add(Separator());
            Repaint();
        }
        if (v->ModuleName.isEmpty())
            continue;
        try {
            v->SetOutputs(Progress, nullptr, Log);
            const QList<TDBCache *> open = Access->OpenCaches();
            for (auto it = open.crbegin(); it != open.crend(); ++it)
                (*it)->CloseCache();
            v->Execute();
        } catch (const std::exception &e) {
            const QString text = texts_->FormatConst(6, module) + QStringLiteral("\r\n") + mainverrun_cpp::messageOf(e);
            if (Log) {
                Log->Add(Separator());
                Log->Add(text);
            }
            if (dynamic_cast<const EAbort *>(&e))
                throw;
            RaiseDBKernelError(text);
        }
        if (Log) {
            if (v->TablesPassedOver)
                Log->Add(Text(11));
            Log->Add(Separator());
            Log->Add(Format(QStringLiteral("%s %s, %s %d"), Text(3), module, Text(5), v->Version));
            Log->Add(Separator());
        }
    }

    if (Log && PendingVersions.Count() == 0)
        logSummary(Log);
    QVersion->Close();
    SaveSettings();
    if (TParamStrUtil::ParamCount() > 0) {
        StartProgramFromCommandLine();
        CloseAfterRun();
    }
    return true;
}

bool TMainVerRunner::SetSingleUser(bool On)
{
    if (!SingleUser || !BoundAccess || BoundAccess->GetServerType() != 1)
        return true;
    return TrySetSingleUser(On);
}

bool TMainVerRunner::TrySetSingleUser(bool On)
{
    TLightQuery q;
    q.SetAccess(BoundAccess);
    q.ParamCheck = false;
    q.SetSQL(Format(QStringLiteral("declare @dbname sysname set @dbname = db_name()\r\n"
                                   "exec sp_dboption  @dbname, N'single user', N'%s' "),
                    On ? QStringLiteral("true") : QStringLiteral("false")));
    try {
        q.ExecSQL();
        return true;
    } catch (const std::exception &e) {
        if (!BoundAccess->IsConnectionError(e, 5069) && !BoundAccess->IsConnectionError(e, 5070))
            throw;
    }
    if (!KillOtherConnections())
        return false;
    return TrySetSingleUser(On);
}

bool TMainVerRunner::KillOtherConnections()
{
    TLightQuery q;
    q.SetAccess(BoundAccess);
    q.SetSQL(QStringLiteral("select @@spid spid"));
    q.Open();
    const int own = q.FieldByName(QStringLiteral("spid"))->AsInteger();
    q.Close();
    q.SetSQL(QStringLiteral("select loginame,spid from master..sysprocesses\r\n") +
             Format(QStringLiteral("where dbid = db_id() and spid <> %d"), own));
    q.Open();
    QString question = Text(12);
    QList<int> spids;
    for (q.First(); !q.Eof(); q.Next()) {
        question += QStringLiteral("\n  - ") + q.FieldByName(QStringLiteral("loginame"))->AsString().trimmed();
        spids << q.FieldByName(QStringLiteral("spid"))->AsInteger();
    }
    q.Close();
    question += QStringLiteral(".\n") + Text(13);
    if (!AskYesNo(question))
        return false;
    q.SetSQL(QStringLiteral("if exists (select * from master..sysprocesses\r\n"
                            "where dbid = db_id() and spid = :spid) kill :spid"));
    for (int spid : spids) {
        q.ParamByName(QStringLiteral("spid"))->SetAsInteger(spid);
        q.ExecSQL();
    }
    return true;
}

QString TMainVerRunner::CommandLineFileToOpen()
{
    if (TParamStrUtil::ParamCount() < 1)
        return QString();
    const QString p = TParamStrUtil::ParamStr(1);
    if (p.isEmpty() || p.startsWith(QLatin1Char('-')) || p.startsWith(QLatin1String("lang="), Qt::CaseInsensitive) ||
        p.compare(QLatin1String("standart_gui"), Qt::CaseInsensitive) == 0)
        return QString();
    const QString local = orvwin::LocalPath(p);
    return QFileInfo(local).isFile() ? local : QString();
}

void TMainVerRunner::StartProgramFromCommandLine()
{
    const QString file = CommandLineFileToOpen();
    if (file.isEmpty())
        return;
    // Shown normally (1), in its own folder.
    ShellExecuteFile(file, QString(), QFileInfo(file).absolutePath(), 1);
}
