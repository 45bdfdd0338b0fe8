#pragma once
// The node-and-service management shared by a network of installations:
// the module "QEL_SERVICE_SETUP" (the service monitor and its log, its
// server procedures and event triggers) and the module "QEL_SETUP" (nodes,
// units, configurations, components, parameters, commands, users and
// notifications, with their seed rows and a pass that rewrites the links
// of its tables).

#include "orv_lib/dbkernel/schema/run/modulesetup.h"

class TLinkItem;
class TTableStruct;

class TdmQelServiceSetup : public TModuleSetup
{
    ORV_COMPONENT_CLASS(TdmQelServiceSetup, TModuleSetup)
public:
    explicit TdmQelServiceSetup(QObject *owner = nullptr);
    QString GetModuleName() const override { return QStringLiteral("QEL_SERVICE_SETUP"); }
    void ExecuteVersion(int version) override;
    static constexpr int LastVersion = 5;
};

class TDBResourcesSetup : public TModuleSetup
{
    ORV_COMPONENT_CLASS(TDBResourcesSetup, TModuleSetup)
public:
    explicit TDBResourcesSetup(QObject *owner = nullptr);
    QString GetModuleName() const override { return QStringLiteral("QEL_SETUP"); }
    // Version 1 first adapts an existing RM_DATABASES, version 11 first
    // declares the rewritten links; then the declared versions run.
    void ExecuteVersion(int version) override;
    static constexpr int LastVersion = 11;

    TTableStruct *tsDatabases = nullptr; // version 1 RM_DATABASES
    TDBVersion *V11 = nullptr;

    // An RM_DATABASES that already exists (the replication module made it)
    // is altered by version 1 instead of created.
    void PrepareDatabasesTable();
    // The names of the default parameters (after version 2).
    void InsertDefParams();
    // The rewritten links of version 11.
    void UpdateLinks();

private:
    void insertNotifyTypes();
    void insertCommandTypes();
};

// One alter description of a table with one link, set up by chained calls;
// owned by the setup module.
class TableLinkUpdater : public TComponent
{
    Q_OBJECT
public:
    TableLinkUpdater(TModuleSetup *setup, const QString &tableName);

    TableLinkUpdater &SetVersion(TDBVersion *version);
    // The link's upgrade action (1 = alter).
    TableLinkUpdater &SetLinkAction(int action);
    TableLinkUpdater &SetMasterTable(const QString &name);
    TableLinkUpdater &SetMasterFields(const QString &names);
    // 1 cascade, 2 restrict, 3 set null.
    TableLinkUpdater &SetDeleteAction(int action);
    // Adds "Label=<text>" to the link's custom text unless text is empty.
    TableLinkUpdater &SetLabel(const QString &text);

    TTableStruct *Table = nullptr;
    TLinkItem *Link();

private:
    TLinkItem *link_ = nullptr;
};

// Brings "QEL_SETUP" to its current version (11).
void UpgradeQelDBSetup(TModuleSetupClass setupClass, TDBAccess *access);
