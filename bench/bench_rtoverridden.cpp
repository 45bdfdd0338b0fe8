// The overridden-rights view over 2,000 users of one role with 20 own
// values each, on the clinic's role schema (offscreen).  Side by side in
// one run:
// - the role's editor finds the users' own values and the view is made
//   and bound over the rows (own_ms);
// - the anchor: the same users' profiles read with the rights model and
//   their values compared with the role's in a plain loop (model_ms).
#include "bench/rightsworld.h"
#include "bench/sidebyside.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/ui/rights/rtuserform.h"
#include "orv_lib/rights/rtprofile.h"

#include <vector>

namespace bench_rtoverridden_cpp {

// Counts overridden values in two ways and requires both to agree. World stores a default role and
// users who each flip the same yes/no rights, view() has the role's editor build and bind the
// overview, and model() reads the users again and compares them in a loop. Both must give 2000 *
// 20 = 40,000 on every pass. The editor is steered through the shared RTEditHooks: the constructor
// installs the users' request, view() the display hook, and the destructor resets them.
constexpr int Users = 2000, OwnValues = 20;

using rightsworld::msSince;
using rightsworld::TBenchRole;

struct World : rightsworld::TRightsWorld {
    // Kept as a member because user profiles are loaded on top of this text both in the
    // constructor and in model().
    QByteArray roleText;

    World() : TRightsWorld(QStringLiteral("bench_rtoverridden"))
    {
        access.ExecSQL("create table RT_USER(RT_USER_ID int not null primary key, RT_ROLE_ID int, MEDECINS_ID int, "
                       "DATA image)");
        kernel_db::DescribeTable(access, QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID"),
                                 {{QStringLiteral("RT_USER_ID"), dtInteger}, {QStringLiteral("RT_ROLE_ID"), dtInteger},
                                  {QStringLiteral("MEDECINS_ID"), dtInteger}, {QStringLiteral("DATA"), dtBlob}});
        Ready();
        TRTProfile role(QStringLiteral("RT_ROLE"));
        role.ResetToDefaults();
        role.SetId(1);
        roleText = role.SaveToText();
        WriteBlob(QStringLiteral("update RT_ROLE set DATA = :DATA where RT_ROLE_ID = 1"), roleText);
        // Every user overrides the first 20 yes/no rights.
        TRTUserProfile user(QStringLiteral("RT_ROLE"));
        // One transaction spans all the inserts, so the 2,000 rows are not committed one at a
        // time.
        access.StartTransaction();
        for (int id = 1; id <= Users; ++id) {
            user.SetId(id);
            // The same profile object serves every user. Loading it afresh with no own text
            // returns it to the role's values; otherwise user 2 would flip the rights of user 1
            // back again.
            user.LoadFromText(QByteArray(), roleText);
            int own = 0;
            for (int pos = 0; pos < user.Schema()->Count() && own < OwnValues; ++pos) {
                IRTValuePtr v = user.GetValueByIndex(pos);
                if (!v->IsNull() && v->ValueClass()->InheritsFrom(TRTBoolVal::ClassType())) {
                    // Flipping makes the value differ from the role's for certain, which is what
                    // model() counts.
                    v->SetAsBoolean(!v->AsBoolean());
                    ++own;
                }
            }
            // The id fills both %1 places, RT_USER_ID and MEDECINS_ID, and every user belongs to
            // role 1.
            WriteBlob(QStringLiteral("insert into RT_USER(RT_USER_ID, RT_ROLE_ID, MEDECINS_ID, DATA) values (%1, 1, %1, "
                                 ":DATA)")
                      .arg(id),
                  user.SaveToText());
        }
        access.Commit();
        RTEditHooks().UsersRequest = [](TDBRequest *r) {
            TFromItem *f = r->From().Add();
            f->SetTableName(QStringLiteral("RT_USER"));
            f->SetAlias(QStringLiteral("RT_USER"));
            for (const char *c : {"RT_USER_ID", "RT_ROLE_ID", "MEDECINS_ID", "DATA"}) {
                TSelectItem *s = r->Select().Add();
                s->SetText(QLatin1String(c));
                s->SetOrigin(QStringLiteral("RT_USER"));
            }
        };
    }
    // Replaces the hooks with default ones, so that none set for this World stays installed after
    // it.
    ~World() { RTEditHooks() = TRTEditHooks(); }

    // The view's rows built over the role's users; their count.
    int view(TfrmRTEdit *editor)
    {
        int rows = 0;
        // The lambda writes to the local rows, so it belongs to this one call; each call of view()
        // installs its own.
        RTEditHooks().ShowOverriddenView = [&rows](TDataSet *Rows, TDBCache *Cache, TRTProfile *Profile) {
            // The view lives only inside the hook: its rows are counted and ValueChanged is
            // cleared before v is destroyed.
            std::unique_ptr<TfOverridenView> v(CreateForm<TfOverridenView>(nullptr));
            v->Bind(Rows, Cache, Profile);
            rows = v->CUser->RecordCount();
            RTEditHooks().ValueChanged = nullptr;
        };
        editor->ShowOverriddenRights(true);
        return rows;
    }

    // The same users read with the model and compared with the role.
    int model()
    {
        TDBCache users;
        TDBRequest request;
        request.SetDBAccess(&access);
        request.From().Add()->SetTableName(QStringLiteral("RT_USER"));
        request.Select().Add()->SetText(QStringLiteral("*"));
        request.Where().Add()->SetText(QStringLiteral("RT_ROLE_ID = 1"));
        request.ParentPacketRecords = false;
        request.PacketRecords = -1;
        users.SetRequest(&request);
        users.Open();
        TRTProfile role(QStringLiteral("RT_ROLE"));
        // Loaded once, outside the loop, as the fixed side of the comparison.
        role.LoadFromText(roleText);
        TRTUserProfile user(QStringLiteral("RT_ROLE"));
        int own = 0;
        for (users.First(); !users.Eof(); users.Next()) {
            user.SetId(users.FieldByName(QStringLiteral("RT_USER_ID"))->AsInteger());
            user.LoadFromText(users.FieldByName(QStringLiteral("DATA"))->AsBytes(), roleText);
            for (int pos = 0; pos < user.Schema()->Count(); ++pos) {
                IRTValuePtr v = user.GetValueByIndex(pos);
                // A value counts only if it is set, is the user's own and holds data other than
                // the role's at the same position.
                if (!v->IsNull() && v->IsOwn() && v->Data() != role.GetValueByIndex(pos)->Data())
                    ++own;
            }
        }
        // request is declared after users and so is destroyed first; detaching it keeps the cache
        // from holding a pointer to it.
        users.SetRequest(nullptr);
        return own;
    }
};

} // namespace bench_rtoverridden_cpp

static void BM_OverriddenViewSideBySide(benchmark::State &state)
{
    using namespace bench_rtoverridden_cpp;
    World w;
    // Declared after w, so the editor is destroyed while the World and its database access still
    // exist. The record is opened once, before the loop, and stays out of the timings.
    std::unique_ptr<TBenchRole> editor(CreateForm<TBenchRole>(nullptr));
    TFromItem *from = editor->EditRequest->From().Add();
    from->SetTableName(QStringLiteral("RT_ROLE"));
    from->SetAlias(QStringLiteral("RT_ROLE"));
    from->SetUpdates(true);
    editor->OpenRecord(dsEdit, 1);
    std::vector<double> own, anchor;
    bool complete = true;
    int lastRows = 0, lastValues = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const int rows = w.view(editor.get());
        own.push_back(msSince(t0));
        t0 = std::chrono::steady_clock::now();
        const int values = w.model();
        anchor.push_back(msSince(t0));
        // One pass with wrong counts keeps complete false to the end, even if later passes are
        // right.
        complete = complete && rows == Users * OwnValues && values == rows;
        lastRows = rows;
        lastValues = values;
    }
    if (!complete)
        state.SkipWithError("the view did not list every own value");
    state.counters["rows"] = lastRows;
    state.counters["values"] = lastValues;
    ReportSideBySide(state, own, anchor, "own_ms", "model_ms");
}
BENCHMARK(BM_OverriddenViewSideBySide)->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv) { return rightsworld::RunRightsBenchmarks(argc, argv); }
