// The rights editor of roles over the clinic's role schema (706 rights) on
// a stand-in record (offscreen).  Side by side in one run:
// - opening a role record: the editor made, the record read, its profile
//   loaded, the tree built, the grid filled for the first branch, the
//   window shown and closed again (own_ms);
// - the anchor: the same profile read from the same row and its tree
//   walked with the rights model alone (every position's item, value and
//   caption; model_ms);
// - and, as the floor under the first, the same row opened and shown in a
//   record editor with no controls of its own (bare_ms; bare_ratio is
//   bare_ms / model_ms, rights_ratio (own_ms - bare_ms) / model_ms).
#include "bench/sidebyside.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/ui/rights/rteditform.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rttree.h"
#include "orv_lib/rights/ui/rtdomain.h"
#include "orv_lib/rights/ui/rtedit.h"
#include "tests/support/meta_tables.h"
#include "tests/support/standin_access.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTreeWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace bench_rteditform_cpp {

double msSince(std::chrono::steady_clock::time_point t0)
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

// A record editor with no controls of its own.
class TBareEditor : public TDBEditForm
{
    ORV_COMPONENT_CLASS(TBareEditor, TDBEditForm)
public:
    explicit TBareEditor(QWidget *Owner = nullptr) : TDBEditForm(Owner) {}
    void LoadFormulas() override {}
};

// RT_ROLE with one role whose profile holds every right, every fifth one
// changed from its default.
struct World {
    std::shared_ptr<TSqlServerStandin> db;
    QTemporaryDir folder;
    TDBAccess access;

    World()
    {
        KrnEnv().UserFormsPath = folder.filePath(QStringLiteral("forms/"));
        QDir().mkpath(folder.filePath(QStringLiteral("prog")));
        SetProgramFileName(folder.filePath(QStringLiteral("prog/varnodex")));
        KrnEnv().UserProfilePath = folder.filePath(QStringLiteral("profile/"));
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        RegisterStandinDatabase(QStringLiteral("bench_rteditform"), db);
        kernel_db::PointAtStandin(access, QStringLiteral("bench_rteditform"), db->DatabaseName());
        access.CacheFolder = folder.path();
        access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        kernel_db::CreateMetadataTables(access);
        access.ExecSQL("create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), DATA image)");
        access.ExecSQL("insert into RT_ROLE(RT_ROLE_ID, CODE) values (1, 'Registry')");
        kernel_db::DescribeTable(access, QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID"),
                                 {{QStringLiteral("RT_ROLE_ID"), dtInteger}, {QStringLiteral("CODE"), dtString},
                                  {QStringLiteral("DATA"), dtBlob}});
        access.LoadMetadata();
        TDBAccess::RegisterDefaultDBAccess(&access);
        InsertRequestDebugInfoEnabled() = false;

        TRTMMedicine::RegisterDomainRights();
        TRTProfile role(QStringLiteral("RT_ROLE"));
        role.ResetToDefaults();
        role.SetId(1);
        for (int pos = 0; pos < role.Schema()->Count(); pos += 5) {
            IRTValuePtr v = role.GetValueByIndex(pos);
            if (v->IsNull())
                continue;
            if (v->ValueClass()->InheritsFrom(TRTBoolVal::ClassType()))
                v->SetAsBoolean(!v->AsBoolean());
            else if (v->ValueClass()->InheritsFrom(TRTEnumVal::ClassType()))
                v->SetAsEnum(quint8(v->ValueClass()->MaxValue()));
        }
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(QStringLiteral("update RT_ROLE set DATA = :DATA where RT_ROLE_ID = 1"));
        TParam *data = q.ParamByName(QStringLiteral("DATA"));
        data->DataType = ftBlob;
        data->SetValue(QVariant(role.SaveToText()));
        q.ExecSQL();
    }
    ~World()
    {
        TDBAccess::UnregisterDefaultDBAccess(&access);
        access.Disconnect(false, false);
        UnregisterStandinDatabase(QStringLiteral("bench_rteditform"));
        SetProgramFileName(QString());
    }

    // Opens role 1 in edit mode in editor T and shows it.
    template <class T>
    std::unique_ptr<T> open()
    {
        std::unique_ptr<T> editor(CreateForm<T>(nullptr));
        TFromItem *from = editor->EditRequest->From().Add();
        from->SetTableName(QStringLiteral("RT_ROLE"));
        from->SetAlias(QStringLiteral("RT_ROLE"));
        from->SetUpdates(true);
        editor->OpenRecord(dsEdit, 1);
        editor->resize(820, 520);
        editor->show();
        QApplication::processEvents();
        return editor;
    }
    // The role in the rights editor; the number of tree nodes.
    int openRole()
    {
        std::unique_ptr<TBenchRole> editor = open<TBenchRole>();
        int nodes = 0;
        for (QTreeWidgetItemIterator it(editor->treeV); *it; ++it)
            ++nodes;
        return editor->Grid->rowCount() > 0 ? nodes : -1;
    }

    // Reads the same profile and walks its tree with the model alone.
    int walkModel()
    {
        TRTProfile profile(QStringLiteral("RT_ROLE"));
        profile.SetId(1);
        profile.LoadFromText(ReadRightsData(&access, QStringLiteral("RT_ROLE"), 1, QStringLiteral("RT_ROLE_ID")));
        TRTSchema *schema = profile.Schema();
        int visited = 0;
        qsizetype chars = 0;
        for (IRTItemPtr it = schema->ItemAt(0); !it->Eof(); it->Next()) {
            IRTValuePtr v = profile.GetValueByIndex(it->Position());
            chars += it->Caption().size() + (v->IsNull() ? 0 : v->Data().size());
            ++visited;
        }
        benchmark::DoNotOptimize(chars);
        return visited;
    }
};

} // namespace bench_rteditform_cpp

static void BM_OpenRoleSideBySide(benchmark::State &state)
{
    using namespace bench_rteditform_cpp;
    World w;
    std::vector<double> own, anchor, bare;
    bool complete = true;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const int nodes = w.openRole();
        own.push_back(msSince(t0));
        t0 = std::chrono::steady_clock::now();
        const int visited = w.walkModel();
        anchor.push_back(msSince(t0));
        t0 = std::chrono::steady_clock::now();
        w.open<TBareEditor>();
        bare.push_back(msSince(t0));
        complete = complete && nodes == visited && nodes > 700;
    }
    if (!complete)
        state.SkipWithError("the editor did not show every right");
    ReportSideBySide(state, own, anchor, "own_ms", "model_ms");
    const double b = MedianOf(bare), m = MedianOf(anchor);
    state.counters["bare_ms"] = b;
    state.counters["bare_ratio"] = m > 0 ? b / m : 0.0;
    state.counters["rights_ratio"] = m > 0 ? (MedianOf(own) - b) / m : 0.0;
}
BENCHMARK(BM_OpenRoleSideBySide)->Unit(benchmark::kMillisecond)->Iterations(31);

int main(int argc, char **argv)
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
