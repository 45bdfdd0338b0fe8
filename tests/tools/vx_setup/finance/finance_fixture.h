#pragma once
// The database the finance module is set up on: the setup modules'
// fixture (kernel, users' table MEDECINS, the databases' table) with the
// clinical tables the module alters or links to (MEDTRAIT, PATIENTS,
// PL_EXAM, PATDIREC, DIR_ANSW, FM_DIR_SERV) as the clinical schema leaves
// them, and the run of the module's two data modules through the upgrade
// runner.

#include "orv_lib/dbkernel/schema/run/mainverrun.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"
#include "tools/vx_setup/finance/finmodules.h"
#include "tools/vx_setup/modules/tablebuilder.h"

#include <memory>

namespace finance_fixture {

inline void CreateClinicalTables(TDBAccess &access)
{
    TComponent owner;
    TTableBuilder b(&owner);
    TDBVersion *v = b.Version(1);
    v->SetAccess(&access);
    b.CreateTable("MEDTRAIT")
        .AddField("MEDTRAIT_ID", st::Autoinc, "R")
        .AddField("LABEL", st::String(50))
        .Pk("MEDTRAIT_ID");
    b.CreateTable("PATIENTS")
        .AddField("PATIENTS_ID", st::Autoinc, "R")
        .AddField("NOM", st::String(40))
        .AddField("PATRONYME", st::String(40))
        .AddField("NE_LE", st::DateTime)
        .Pk("PATIENTS_ID");
    for (const char *name : {"PL_EXAM", "PATDIREC"})
        b.CreateTable(QLatin1String(name))
            .AddField(QLatin1String(name) + QStringLiteral("_ID"), st::Autoinc, "R")
            .AddField("LABEL", st::String(50))
            .Pk(QLatin1String(name) + QStringLiteral("_ID"));
    b.CreateTable("DIR_ANSW")
        .AddField("DIR_ANSW_ID", st::Autoinc, "R")
        .AddField("PATDIREC_ID", st::Integer)
        .AddField("MOTCONSU_RESP_ID", st::Integer)
        .Pk("DIR_ANSW_ID")
        .Link("PATDIREC_ID", "PATDIREC", daCascade);
    b.CreateTable("FM_DIR_SERV")
        .AddField("FM_DIR_SERV_ID", st::Autoinc, "R")
        .AddField("FM_SERV_ID", st::Integer, "R")
        .AddField("PL_EXAM_ID", st::Integer)
        .AddField("CNT", st::Numeric(20, 6))
        .Pk("FM_DIR_SERV_ID");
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
