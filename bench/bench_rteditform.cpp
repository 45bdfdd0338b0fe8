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
#include "bench/rightsworld.h"
#include "bench/sidebyside.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/rights/rtprofile.h"

#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTreeWidget>

#include <vector>

namespace bench_rteditform_cpp {

using rightsworld::msSince;
using rightsworld::TBenchRole;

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
struct World : rightsworld::TRightsWorld {
    World() : TRightsWorld(QStringLiteral("bench_rteditform"))
    {
        Ready();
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
        WriteBlob(QStringLiteral("update RT_ROLE set DATA = :DATA where RT_ROLE_ID = 1"), role.SaveToText());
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

int main(int argc, char **argv) { return rightsworld::RunRightsBenchmarks(argc, argv); }
