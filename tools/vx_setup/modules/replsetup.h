#pragma once
// The module "REPLICATION": the replication settings and journal (the
// tables RM_...): databases, schemes, replicated tables and fields, links,
// search keys, key maps, commands, queries and their templates,
// transports, packets and processed records.

#include "orv_lib/dbkernel/schema/run/modulesetup.h"

class TTableStruct;

class TReplicationSetup : public TModuleSetup
{
    ORV_COMPONENT_CLASS(TReplicationSetup, TModuleSetup)
public:
    explicit TReplicationSetup(QObject *owner = nullptr);
    QString GetModuleName() const override { return QStringLiteral("REPLICATION"); }

    // "TReplicationSetup.Create: Access.UserTableName not defined." for an
    // access without a user table, then the base checks.
    static void CheckCreation(TDBAccess *access);
    // Records version 1 of the module without creating its tables.
    static void MarkVersion1(TDBAccess *access);

    static constexpr int LastVersion = 16;

    TDBVersion *V1 = nullptr;
    TTableStruct *tsDatabases = nullptr; // version 1 RM_DATABASES
    TTableStruct *tsCommands = nullptr;  // version 1 RM_COMMANDS
    TTableStruct *tsQueries = nullptr;   // version 1 RM_QUERIES

protected:
    // The users' links name the access's user table; on a database with
    // character booleans every Boolean column becomes a Bit.
    void CreatedWithAccess() override;

private:
    // After RM_DATABASES exists, the user table is applied again so that it
    // gets its links to the databases' table.
    void reapplyUserTable();
};

// Installs the replication setup as the kernel upgrade's way of setting up
// the module (step 17 on a database without RM_DATABASES).
void InitReplicationSetup();
