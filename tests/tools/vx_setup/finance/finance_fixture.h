#pragma once
// The database the finance module is set up on: the setup modules'
// fixture (kernel, users' table MEDECINS, the databases' table) with the
// clinical tables the module alters or links to (MEDTRAIT, PATIENTS,
// PL_EXAM, PATDIREC, DIR_ANSW, FM_DIR_SERV) as the clinical schema leaves
// them, and the run of the module's two data modules through the upgrade
// runner.

#include "orv_lib/dbkernel/schema/mainverrun.h"
#include "tests/tools/vx_setup/setupmods_fixture.h"
#include "tools/vx_setup/finance/finmodules.h"
#include "tools/vx_setup/setupdecl.h"

#include <memory>

namespace finance_fixture {

inline void CreateClinicalTables(TDBAccess &access)
{
    using namespace setupdecl;
    TComponent owner;
    TDBVersion *v = Version(&owner, 1);
    v->SetAccess(&access);
    TTableStruct *t = Table(&owner, v, QStringLiteral("MEDTRAIT"), uaCreate);
    Field(t, QStringLiteral("MEDTRAIT_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("LABEL"), dtString, 50);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("MEDTRAIT_ID"), "puc");
    t = Table(&owner, v, QStringLiteral("PATIENTS"), uaCreate);
    Field(t, QStringLiteral("PATIENTS_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("NOM"), dtString, 40);
    Field(t, QStringLiteral("PATRONYME"), dtString, 40);
    Field(t, QStringLiteral("NE_LE"), dtDateTime);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("PATIENTS_ID"), "puc");
    for (const char *name : {"PL_EXAM", "PATDIREC"}) {
        t = Table(&owner, v, QLatin1String(name), uaCreate);
        Field(t, QLatin1String(name) + QStringLiteral("_ID"), dtAutoinc, 0, "r");
        Field(t, QStringLiteral("LABEL"), dtString, 50);
        Index(t, QStringLiteral("PRIMARY KEY"), QLatin1String(name) + QStringLiteral("_ID"), "puc");
    }
    t = Table(&owner, v, QStringLiteral("DIR_ANSW"), uaCreate);
    Field(t, QStringLiteral("DIR_ANSW_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("PATDIREC_ID"), dtInteger);
    Field(t, QStringLiteral("MOTCONSU_RESP_ID"), dtInteger);
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("DIR_ANSW_ID"), "puc");
    Link(t, QStringLiteral("PATDIREC_ID"), QStringLiteral("PATDIREC"), daCascade);
    t = Table(&owner, v, QStringLiteral("FM_DIR_SERV"), uaCreate);
    Field(t, QStringLiteral("FM_DIR_SERV_ID"), dtAutoinc, 0, "r");
    Field(t, QStringLiteral("FM_SERV_ID"), dtInteger, 0, "r");
    Field(t, QStringLiteral("PL_EXAM_ID"), dtInteger);
    TFieldItem *cnt = Field(t, QStringLiteral("CNT"), dtNumeric, 20);
    cnt->Precision = 6;
    Index(t, QStringLiteral("PRIMARY KEY"), QStringLiteral("FM_DIR_SERV_ID"), "puc");
    v->Execute();
}

inline void PrepareFinanceDb(TDBAccess &access)
{
    setupmods_fixture::PrepareSetupModsDb(access);
    CreateClinicalTables(access);
}

// The upgrade run over the finance module's data modules only.
class TFinanceRunner : public TMainVerRunner
{
public:
    TFinanceRunner(TdmVer1 *ver1, TDataModule1 *dm1) : modules_{ver1, dm1} {}

protected:
    QList<QObject *> DataModules() const override { return modules_; }

private:
    QList<QObject *> modules_;
};

// The two data modules, made as the program makes them.
struct TFinanceModules
{
    TFinanceModules()
        : ver1(CreateDataModule<TdmVer1>()), dm1(CreateDataModule<TDataModule1>())
    {
    }
    // Runs every pending version of the module; the log's lines in log.
    // The versions run, in their order.
    QList<TDBVersion *> Run(TDBAccess &access, TStrings *log = nullptr)
    {
        TFinanceRunner runner(ver1.get(), dm1.get());
        TStringList own;
        runner.RunUpgrade(&access, log ? log : &own, nullptr);
        QList<TDBVersion *> order;
        for (int i = 0; i < runner.PendingVersions.Count(); ++i)
            order << static_cast<TDBVersion *>(runner.PendingVersions.Objects(i));
        return order;
    }
    std::unique_ptr<TdmVer1> ver1;
    std::unique_ptr<TDataModule1> dm1;
};

} // namespace finance_fixture
