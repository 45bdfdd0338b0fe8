#pragma once
// The message store on an in-memory stand-in database for the messaging
// benchmarks: the set-up modules and the store's tables, user 2 signed in,
// the access registered as the default one; all undone at the end.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/messaging/msgstore_db.h"
#include "tests/support/standin_access.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"

#include <memory>

struct TMsgStoreBenchDb {
    explicit TMsgStoreBenchDb(const QString &name) : name(name)
    {
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(name, db);
        kernel_db::PointAtStandin(access, name, db->DatabaseName());
        access.Connect(7);
        setupmods_fixture::PrepareSetupModsDb(access);
        msgstore_db::PrepareMsgStoreDb(access);
        access.OnGetUserID = [] { return 2; };
        access.DetermineUserID();
        TDBAccess::RegisterDefaultDBAccess(&access);
    }
    ~TMsgStoreBenchDb()
    {
        TDBAccess::UnregisterDefaultDBAccess(&access);
        access.Disconnect(false, false);
        UnregisterStandinDatabase(name);
    }
    QString name;
    std::shared_ptr<TSqlServerStandin> db;
    TDBAccess access;
};
