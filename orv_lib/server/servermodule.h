#pragma once
// The server data module: one per program.  It owns the program's database
// access (DBAccess1), the report server component, the image lists the
// windows share and a shared request through which any code gets a cached
// data set of a whole table.  The program creates it right after the
// application object (CreateServerModule) and keeps it in ServerModule; a
// second instance is refused.

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/server/imagelists.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

class TDBAccess;
class TDBCache;
class TDBRequest;
class TLC;
class TReportServer;

ORV_DECLARE_EXCEPTION(EServerModuleError, EOrvException);

// What a caller hands to IServerAccess::Connect.
class IServerConnectInfo
{
public:
    virtual ~IServerConnectInfo() = default;
    virtual void GetServer(QString &value) = 0;
    virtual void GetDatabase(QString &value) = 0;
    virtual void GetLogin(QString &value) = 0;
    virtual void GetPassword(QString &value) = 0;
};

// The database services of the module as other components reach them.
class IServerAccess
{
public:
    virtual ~IServerAccess() = default;
    virtual void ExecSQL(const QString &sql) = 0;
    // Raises "TServer.OpenSQL is NOT implemented".
    virtual void OpenSQL(const QString &sql) = 0;
    virtual void GetDatabaseName(QString &name) = 0;
    virtual void SetDatabaseName(const QString &name) = 0;
    // Raises "GetBufferDir is not implemented".
    virtual void GetBufferDir(QString &dir) = 0;
    virtual void Connect(IServerConnectInfo *info) = 0;
};

class TServer : public TDataModule, public IServerAccess
{
    ORV_COMPONENT_CLASS(TServer, TDataModule)
public:
    // EServerModuleError "Instance of TServer is already created. Can't
    // create other one" while another module exists (a hidden test instance
    // of the language store does not count).
    explicit TServer(QObject *owner = nullptr);
    ~TServer() override;

    TDBAccess *DBAccess1;
    TReportServer *ReportServer;
    // 16x16: imTree and imMap the tree pictures, imMenu the action
    // pictures; 24x24: the action pictures, imTooltD greyed (imagelists.h).
    // Loaded with the module (Loaded).
    TSharedImageList *imTree, *imMap, *imMenu;
    TSharedImageList *imToolE, *imTooltD, *imToolH;
    TLC *LC1;

    // The shared request (created on first call, owned by the module): all
    // rows, auto-join, no cache file, not compiled.
    TDBRequest *GetRequest();
    // The open cached data set of the table on the shared request, or a new
    // one.
    TDBCache *GetCache(const QString &tableName);

    // IServerAccess.
    void ExecSQL(const QString &sql) override;
    void OpenSQL(const QString &sql) override;
    void GetDatabaseName(QString &name) override;
    void SetDatabaseName(const QString &name) override;
    void GetBufferDir(QString &dir) override;
    void Connect(IServerConnectInfo *info) override;

    void Loaded() override;
    // Phase 3: the settings (ServerCreate), then the creation listeners,
    // then DBAccess1 becomes a default access of light queries.
    void DoFormCreate() override;

    // Modules alive (hidden test instances not counted).
    static int InstanceCount();

protected:
    // Takes the program settings: driver, password and cache folder of the
    // access; the report folders.
    void FormCreate() override;

private:
    bool counted_ = false;
    TDBRequest *request_ = nullptr;
};

// The program's module, assigned by the program after creation; cleared when
// that module is destroyed.
extern TServer *ServerModule;

// The folder of report images (the template folder + "Images\").
QString ReportImagesDir();

// Listeners called with the new module after its creation, and with
// ServerModule when the module is destroyed (once: the list is emptied).
using TServerListener = std::function<void(TServer *server)>;
QList<TServerListener> &ServerCreationListeners();
QList<TServerListener> &ServerDestructionListeners();

// A replacement of the module class a host may register (nothing in this
// system does); CreateServerModule builds the replacement when one is set.
using TServerModuleCreator = std::function<TServer *(QObject *owner)>;
void SetServerModuleReplacement(const TServerModuleCreator &creator);
// The module built through the factory's three phases.
TServer *CreateServerModule(QObject *owner = nullptr);

// The end of the unit: the creation listeners are dropped and the
// destruction listeners still waiting are called with ServerModule.
void FinalizeServerModuleUnit();

// Registers TServer with the class registry.
void RegisterServerModuleClass();
