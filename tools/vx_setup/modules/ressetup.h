/*
 * Declares three setup classes that share one pattern: the constructor describes the module's
 * tables by version, GetModuleName gives the name of the module, and LastVersion states its newest
 * version. UpgradeActionTraceSetup runs the upgrade for the action trace.
 */
#pragma once
// The modules "RESOURCES" (the resource registry), "ActionTrace" (the
// user action trace) and "KRN_CUSTOM_ERR_MSG" (custom error messages).

#include "orv_lib/dbkernel/schema/run/modulesetup.h"

class TResourcesSetup : public TModuleSetup
{
    ORV_COMPONENT_CLASS(TResourcesSetup, TModuleSetup)
public:
    explicit TResourcesSetup(QObject *owner = nullptr);
    QString GetModuleName() const override { return QStringLiteral("RESOURCES"); }
    // Equals the highest b.Version(n) in the constructor; raise both together when a step is
    // added.
    static constexpr int LastVersion = 20;
};

class TdmActionTraceSetup : public TModuleSetup
{
    ORV_COMPONENT_CLASS(TdmActionTraceSetup, TModuleSetup)
public:
    explicit TdmActionTraceSetup(QObject *owner = nullptr);
    QString GetModuleName() const override { return QStringLiteral("ActionTrace"); }
    static constexpr int LastVersion = 1;
};

void UpgradeActionTraceSetup(TDBAccess *access, int n);

class TdmKrnCustomErrMsgSetup : public TModuleSetup
{
    ORV_COMPONENT_CLASS(TdmKrnCustomErrMsgSetup, TModuleSetup)
public:
    explicit TdmKrnCustomErrMsgSetup(QObject *owner = nullptr);
    QString GetModuleName() const override { return QStringLiteral("KRN_CUSTOM_ERR_MSG"); }
    static constexpr int LastVersion = 1;
};
