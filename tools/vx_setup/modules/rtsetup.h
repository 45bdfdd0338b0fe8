#pragma once
// The schema of the rights tables: the profile tables (RT_ROLE, RT_USER,
// RT_GLOB), the module "RT_EXT" of the relational copy of the rights, and
// the view MED_GROUP_VIEW over the users' table in its three forms.  The
// domain steps call the entry points at the bottom.

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/dbkernel/schema/run/modulesetup.h"

class TDBAccess;
class TDBRequest;
class TDBVersion;
class TTableStruct;

// The profile tables, bound to one version 0 of "DBKernel" (executed, never
// recorded).
class TdmRTStruct : public TDataModule
{
    ORV_COMPONENT_CLASS(TdmRTStruct, TDataModule)
public:
    explicit TdmRTStruct(QObject *owner = nullptr);
    TDBVersion *dbVer;
    TTableStruct *tsRtRole, *tsRtUser, *tsRtGlob;
    // Puts RT_USER on the users' table `userTable` (key <table>_ID): the
    // second field, the master of the first link and the second index.
    void AdaptUserTable(const QString &userTable);
};

// The module "RT_EXT": version 1 the node, tree, value and unloaded rights
// tables, version 2 the report rights.
class TdmRTEXTSetup : public TModuleSetup
{
    ORV_COMPONENT_CLASS(TdmRTEXTSetup, TModuleSetup)
public:
    explicit TdmRTEXTSetup(QObject *owner = nullptr);
    QString GetModuleName() const override { return QStringLiteral("RT_EXT"); }
    TDBVersion *V1, *V2;
};

// Three versions 0 without module, each with the request that declares the
// view MED_GROUP_VIEW in that form.
class TdmRTUpgrade : public TDataModule
{
    ORV_COMPONENT_CLASS(TdmRTUpgrade, TDataModule)
public:
    explicit TdmRTUpgrade(QObject *owner = nullptr);
    TDBVersion *DBVer, *DBVer2, *DBVer3;
    TDBRequest *Request, *Request2, *Request3;
};

// Creates the profile tables on access with RT_USER on the users' table
// (TRTUserProfile::GetUserTableName, which must be set before).
void RunRightsStructStep(TDBAccess *access);
// Creates MED_GROUP_VIEW in its first, second or third form.
void RunRightsUpgradeStep1(TDBAccess *access);
void RunRightsUpgradeStep2(TDBAccess *access);
void RunRightsUpgradeStep3(TDBAccess *access);
