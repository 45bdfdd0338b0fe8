#pragma once
// What the rights forms' benchmarks share: a stand-in database with the
// metadata tables and RT_ROLE holding role 1 "Registry", the forms folders
// in a temporary folder, the clinic's rights with their editors, the role
// editor without event formulas, the rows' blobs written by parameter, and
// the main that runs the benchmarks offscreen and ends the rights units.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/ui/rights/rteditform.h"
#include "orv_lib/rights/rttree.h"
#include "orv_lib/rights/ui/rtdomain.h"
#include "orv_lib/rights/ui/rtedit.h"
#include "tests/support/meta_tables.h"
#include "tests/support/standin_access.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace rightsworld {

inline double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The editor without event formulas (the stand-in has no settings tables).
class TBenchRole : public TfrmRTRole
{
    ORV_COMPONENT_CLASS(TBenchRole, TfrmRTRole)
public:
    explicit TBenchRole(QWidget *Owner = nullptr) : TfrmRTRole(Owner) {}
    void LoadFormulas() override {}
};

class TRightsWorld
{
public:
    // The stand-in under Name with RT_ROLE described; a derived world adds
    // its tables and then calls Ready.
    explicit TRightsWorld(const QString &Name) : name_(Name)
    {
        KrnEnv().UserFormsPath = folder.filePath(QStringLiteral("forms/"));
        QDir().mkpath(folder.filePath(QStringLiteral("prog")));
        SetProgramFileName(folder.filePath(QStringLiteral("prog/varnodex")));
        KrnEnv().UserProfilePath = folder.filePath(QStringLiteral("profile/"));
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(name_, db);
        kernel_db::PointAtStandin(access, name_, db->DatabaseName());
        access.CacheFolder = folder.path();
        access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        kernel_db::CreateMetadataTables(access);
        access.ExecSQL("create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), DATA image)");
        access.ExecSQL("insert into RT_ROLE(RT_ROLE_ID, CODE) values (1, 'Registry')");
        kernel_db::DescribeTable(access, QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID"),
                                 {{QStringLiteral("RT_ROLE_ID"), dtInteger}, {QStringLiteral("CODE"), dtString},
                                  {QStringLiteral("DATA"), dtBlob}});
    }
    ~TRightsWorld()
    {
        TDBAccess::UnregisterDefaultDBAccess(&access);
        access.Disconnect(false, false);
        UnregisterStandinDatabase(name_);
        SetProgramFileName(QString());
    }
    TRightsWorld(const TRightsWorld &) = delete;
    TRightsWorld &operator=(const TRightsWorld &) = delete;

    // The metadata read, the default connection set and the clinic's rights
    // registered.
    void Ready()
    {
        access.LoadMetadata();
        TDBAccess::RegisterDefaultDBAccess(&access);
        InsertRequestDebugInfoEnabled() = false;
        TRTMMedicine::RegisterDomainRights();
    }
    // Runs sql with its parameter DATA bound to the blob data.
    void WriteBlob(const QString &sql, const QByteArray &data)
    {
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(sql);
        TParam *p = q.ParamByName(QStringLiteral("DATA"));
        p->DataType = ftBlob;
        p->SetValue(QVariant(data));
        q.ExecSQL();
    }

    std::shared_ptr<TSqlServerStandin> db;
    QTemporaryDir folder;
    TDBAccess access;

private:
    QString name_;
};

// The benchmarks' main: offscreen, then the rights units end.
inline int RunRightsBenchmarks(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TRTEdit::FinalizeEditors();
    FinalizeRightsUnit();
    FinalizeDomainRights();
    return 0;
}

} // namespace rightsworld
