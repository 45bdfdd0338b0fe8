/*
 * Sets up the application's server data module: database access, report server, shared picture
 * lists and one shared request. CreateServerModule makes the module, or lets a registered
 * replacement make it, and runs its creation phases, in which pictures are loaded, environment
 * settings applied and creation listeners called. Apart from modules owned by a test host, one
 * instance may exist at a time. The count, the listeners and the report image folder are
 * process-wide state, and the destructor takes back what the module registered there.
 */
#include "servermodule.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/report/reportserver.h"

#include <memory>
#include <utility>

namespace servermodule_cpp {

struct State {
    int instanceCount = 0;
    QString reportImagesDir;
    QList<TServerListener> creation;
    QList<TServerListener> destruction;
    TServerModuleCreator replacement;
};

// Built on the first call, so other units can register listeners during their own static
// initialisation, whatever the order.
State &state()
{
    static State s;
    return s;
}

} // namespace servermodule_cpp

TServer *ServerModule = nullptr;

QString ReportImagesDir() { return servermodule_cpp::state().reportImagesDir; }
QList<TServerListener> &ServerCreationListeners() { return servermodule_cpp::state().creation; }
QList<TServerListener> &ServerDestructionListeners() { return servermodule_cpp::state().destruction; }
void SetServerModuleReplacement(const TServerModuleCreator &creator) { servermodule_cpp::state().replacement = creator; }
int TServer::InstanceCount() { return servermodule_cpp::state().instanceCount; }

TServer::TServer(QObject *owner) : TDataModule(owner)
{
    // A module in a test host is not counted. It also calls no listeners, does not become the
    // default access and leaves the report image folder alone.
    if (!IsTestHost(owner)) {
        // A refused module lowers the count again and touches nothing else:
        // the first module, its listeners and its default access stay.
        int &count = servermodule_cpp::state().instanceCount;
        // The check stands before the increment, and a constructor that throws is not followed by
        // its destructor, so the count stays at 1 for the first module.
        if (count >= 1)
            throw EServerModuleError(QStringLiteral("Instance of TServer is already created. Can't create other one"));
        ++count;
        // Tells the destructor to lower the count and undo the registrations for this module.
        counted_ = true;
    }
    setObjectName(QStringLiteral("Server"));
    DBAccess1 = new TDBAccess(this);
    DBAccess1->setObjectName(QStringLiteral("DBAccess1"));
    ReportServer = new TReportServer(this);
    ReportServer->setObjectName(QStringLiteral("ReportServer"));
    ReportServer->SetAccess(DBAccess1);
    ReportServer->SetRegPath(QStringLiteral("tessafin"));
    ReportServer->DoTranslate = false;
    // The lists are owned by the module. The size given here is the one Add scales to when Loaded
    // fills them.
    const auto images = [this](const char *name, int size, bool transparent) {
        auto *l = new TSharedImageList(this, size, transparent);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    imTree = images("imTree", 16, false);
    imMap = images("imMap", 16, false);
    imMenu = images("imMenu", 16, false);
    imToolE = images("imToolE", 24, false);
    imTooltD = images("imTooltD", 24, false);
    imToolH = images("imToolH", 24, true);
    LC1 = new TLC(this);
    LC1->setObjectName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QString::fromUtf8("Edit=Редактировать")});
}

TServer::~TServer()
{
    if (counted_) {
        // The default access is withdrawn before the listeners run, while DBAccess1 still exists.
        TDBAccess::UnregisterDefaultDBAccess(DBAccess1);
        // The shared list is emptied before the calls, so these listeners run once and
        // FinalizeServerModuleUnit does not call them again. One that registers another listener
        // does not disturb the loop.
        const QList<TServerListener> listeners = std::exchange(servermodule_cpp::state().destruction, {});
        for (const TServerListener &l : listeners)
            if (l)
                l(ServerModule);
        // Lowered after the listeners, so a listener that tries to create a counted module is
        // still refused.
        --servermodule_cpp::state().instanceCount;
        if (ServerModule == this)
            ServerModule = nullptr;
    }
    // The shared request and its caches go before the access they use.
    delete request_;
    request_ = nullptr;
    if (DBAccess1) {
        // An exception leaving a destructor would end the program.
        try {
            DBAccess1->Disconnect(false, false);
        } catch (const std::exception &) {
            // Ending a lost connection cannot fail the destruction.
        }
    }
}

void TServer::Loaded()
{
    TDataModule::Loaded();
    // Repeats the constructor's name, so the module is called "Server" whatever name it was given
    // in between.
    setObjectName(QStringLiteral("Server"));
    // The four action lists are filled from the same names, so one index means the same picture in
    // the menu and in each tool bar state.
    const QStringList tree = SharedTreeImageNames(), actions = SharedActionImageNames();
    LoadSharedImages(imTree, QStringLiteral("tree"), tree);
    LoadSharedImages(imMap, QStringLiteral("tree"), tree);
    LoadSharedImages(imMenu, QStringLiteral("16"), actions);
    LoadSharedImages(imToolE, QStringLiteral("24"), actions);
    LoadSharedImages(imTooltD, QStringLiteral("24"), actions, true);
    LoadSharedImages(imToolH, QStringLiteral("24"), actions);
}

void TServer::FormCreate()
{
    const TKrnEnvironment &env = KrnEnv();
    // An empty driver leaves the connection parameter as it was.
    if (!env.DatabaseDriver.isEmpty())
        DBAccess1->GetConnectionParams().SetParam(QStringLiteral("DRIVER"), env.DatabaseDriver);
    DBAccess1->Password = env.SAPassword;
    DBAccess1->CacheFolder = env.LocalCachePath;
    ReportServer->SetTemplateDir(env.ReportsPath);
    ReportServer->SetTempDir(env.ReportsTempPath);
    // Joined without a separator, so the template folder must end in one: "C:\Reports\" gives
    // "C:\Reports\Images\". It is read back from the report server, hence after SetTemplateDir.
    if (counted_)
        servermodule_cpp::state().reportImagesDir = ReportServer->TemplateDir() + QStringLiteral("Images\\");
}

void TServer::DoFormCreate()
{
    TDataModule::DoFormCreate();
    if (!counted_)
        return;
    // A copy, so a listener may register others during the loop; those are called for the next
    // module. Unlike the destruction list, this one is not emptied, and its listeners stay for
    // later modules.
    const QList<TServerListener> listeners = servermodule_cpp::state().creation;
    for (const TServerListener &l : listeners)
        if (l)
            l(this);
    // Comes after the listeners, which therefore run before this access is registered as the
    // default.
    TDBAccess::RegisterDefaultDBAccess(DBAccess1);
}

TDBRequest *TServer::GetRequest()
{
    // Made on first use and then shared by all callers. The settings below are applied once, so a
    // caller's change to them stays in force for the others.
    if (!request_) {
        request_ = new TDBRequest(this);
        request_->SetDBAccess(DBAccess1);
        request_->AutoJoin = true;
        request_->Cached = false;
        request_->SetCompiled(false);
        request_->Distinct = false;
        request_->JoinOptimization = false;
        request_->PacketRecords = -1;
        request_->ParentPacketRecords = false;
        request_->SelectMode = smDefault;
        request_->UpdateMode = umDefault;
    }
    return request_;
}

// The cache comes from the shared request and must not be used after the module is destroyed.
TDBCache *TServer::GetCache(const QString &tableName) { return GetRequest()->GetTableCache(tableName); }

void TServer::ExecSQL(const QString &sql) { DBAccess1->ExecSQL(sql); }

void TServer::OpenSQL(const QString &) { throw EServerModuleError(QStringLiteral("TServer.OpenSQL is NOT implemented")); }

void TServer::GetDatabaseName(QString &name) { name = DBAccess1->GetDatabaseName(); }

void TServer::SetDatabaseName(const QString &name) { DBAccess1->GetConnectionParams().SetDatabaseName(name); }

void TServer::GetBufferDir(QString &) { throw EServerModuleError(QStringLiteral("GetBufferDir is not implemented")); }

void TServer::Connect(IServerConnectInfo *info)
{
    // Checked before any parameter is touched, so a null Info leaves the connection settings
    // unchanged.
    if (!info)
        throw EInvalidArgument(QStringLiteral("TServer.Connect : Info is not assigned"));
    TDBConnectionParams &p = DBAccess1->GetConnectionParams();
    p.SetServerType(1);
    QString value;
    info->GetServer(value);
    p.SetServerName(value);
    info->GetDatabase(value);
    SetDatabaseName(value);
    // The environment is read again, so a driver set since FormCreate takes effect.
    if (!KrnEnv().DatabaseDriver.isEmpty())
        p.SetParam(QStringLiteral("DRIVER"), KrnEnv().DatabaseDriver);
    info->GetLogin(DBAccess1->Login);
    // Written straight into the access, where it takes the place of the password FormCreate set
    // from the environment.
    info->GetPassword(DBAccess1->Password);
    // Comes last, as the server, database and login must be in place by then.
    DBAccess1->Connect(0);
}

TServer *CreateServerModule(QObject *owner)
{
    const TServerModuleCreator &replacement = servermodule_cpp::state().replacement;
    // Owned by the pointer until the phases are through: if one throws, the module is destroyed,
    // its count is given back and creation can be tried again.
    std::unique_ptr<TServer> server(replacement ? replacement(owner) : new TServer(owner));
    RunFactoryPhases(server.get());
    return server.release();
}

void FinalizeServerModuleUnit()
{
    // Creation listeners are dropped without being called.
    servermodule_cpp::state().creation.clear();
    // Calls the destruction listeners still registered, such as when no counted module was ever
    // destroyed. ServerModule may be null here, so a listener has to accept that.
    const QList<TServerListener> listeners = std::exchange(servermodule_cpp::state().destruction, {});
    for (const TServerListener &l : listeners)
        if (l)
            l(ServerModule);
}

void RegisterServerModuleClass() { RegisterComponentClass<TServer>(); }
