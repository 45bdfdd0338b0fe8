#pragma once
// The finance and drug-stock module "TESSAFIN": its versions 1 to 56 in two
// data modules, TdmVer1 (versions 1 to 47 and 49 to 53, the finance tables)
// and TDataModule1 (versions 48 and 54 to 56, the drug-stock tables DM_...),
// their table descriptions (findecl.h) and the handlers that add seed rows,
// the procedure RenderServ, the default object of departments, or hand a
// very old database over to its conversion.  The upgrade run collects the
// versions with those of every other data module; handlers run inside their
// version's transaction.

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include <QtCore/QList>

#include <functional>

class TDBAccess;
class TLC;
class TLightQuery;

namespace finmodules {
// The module's name in VERSION.
QString ModuleName();
// The last version the two data modules carry.
constexpr int LastVersion = 56;
// Whether the seed rows that depend on the interface language are wanted:
// not under the French or Spanish interface (codes FRA, ESP, any case).
bool SeedRowsWanted();
} // namespace finmodules

// The part both data modules share: their versions by number, the statement
// query RIns (no parameters, no macros: texts holding "%" go as written)
// and the work query QDump.
class TFinanceModuleBase : public TDataModule
{
    ORV_COMPONENT_CLASS(TFinanceModuleBase, TDataModule)
public:
    explicit TFinanceModuleBase(QObject *owner = nullptr);

    TLC *LC1 = nullptr;
    TLightQuery *RIns = nullptr;
    TLightQuery *QDump = nullptr;

    // The version component of that number, or nullptr.
    TDBVersion *Version(int number) const;
    QList<TDBVersion *> Versions() const { return versions_; }
    // The table descriptions, in component order.
    QList<TTableStruct *> Tables() const;

protected:
    TDBVersion *addVersion(int number, const QString &name);
    // The descriptions of this module's versions from the declaration text.
    void declareTables(const std::function<TExecuteNotifyEvent(const QString &)> &handlers);
    // Runs one statement (or batch) on the access of the running version.
    void exec(const QString &sql);
    // The access the handlers run on: the versions' one.
    TDBAccess *access() const;

private:
    QList<TDBVersion *> versions_;
};

class TdmVer1 : public TFinanceModuleBase
{
    ORV_COMPONENT_CLASS(TdmVer1, TFinanceModuleBase)
public:
    explicit TdmVer1(QObject *owner = nullptr);

    // The private version of module DATABASE (version 0, never pending)
    // whose one description TS creates CIM10; only Ver7BeforeExecute runs
    // it.  Both are owned by a holder of this module, so that the upgrade
    // run does not see them.
    TDBVersion *DBV = nullptr;
    TTableStruct *TS = nullptr;

    // The handlers (Continue is left as it comes).
    void FM_DEVISEAfterExecute(bool &Continue);
    void Ver6AfterExecute(bool &Continue);
    void Ver7BeforeExecute(bool &Continue);
    void Ver34AfterExecute(bool &Continue);
    void Ver38AfterExecute(bool &Continue);
    void Ver43AfterExecute(bool &Continue);
    void Ver50BeforeExecute(bool &Continue);
    void FM_DIR_SERV50AfterExecute(bool &Continue);

    struct THandler
    {
        const char *name;
        void (TdmVer1::*run)(bool &Continue);
    };
    static const QList<THandler> &Handlers();

    // A database whose DATABASE version is below this one is converted
    // before version 50 alters its tables.
    static constexpr int LegacyBelowVersion = 439;
    // The conversion of such a database (given the access and its stored
    // DATABASE version); it also reopens whatever caches the stored
    // versions.  Without one, version 50 fails on such a database instead
    // of altering tables it cannot expect.
    using TLegacyConversion = std::function<void(TDBAccess *access, int databaseVersion)>;
    static void SetLegacyConversion(const TLegacyConversion &hook);
    static TLegacyConversion LegacyConversion();

protected:
    void Loaded() override;
};

class TDataModule1 : public TFinanceModuleBase
{
    ORV_COMPONENT_CLASS(TDataModule1, TFinanceModuleBase)
public:
    explicit TDataModule1(QObject *owner = nullptr);

    void DM_GROUPSBeforeExecute(bool &Continue);
    void FM_DEP1AfterExecute(bool &Continue);
    void DM_WAREHOUSEBeforeExecute(bool &Continue);
    void DM_MEASUREAfterExecute(bool &Continue);
    void DM_PACK_MEASAfterExecute(bool &Continue);
    void DM_DOC_TYPEAfterExecute(bool &Continue);

    struct THandler
    {
        const char *name;
        void (TDataModule1::*run)(bool &Continue);
    };
    static const QList<THandler> &Handlers();

protected:
    void Loaded() override;
};
