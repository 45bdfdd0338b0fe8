// Rights: a schema of 1,000 rights built and walked in tree order (target
// under 10 ms), and the stored text of a profile of 1,000 rights saved and
// loaded (target under 5 ms); the domain rights registered (the role
// schema of 706 lines, the kinds and their editors; target under 20 ms).
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rttree.h"
#include "orv_lib/rights/ui/rtdomain.h"

#include <benchmark/benchmark.h>

namespace bench_rights_cpp {

// 20 groups of 50 rights of mixed classes.
void fill(TRTSchema &s)
{
    for (int g = 0; g < 20; ++g) {
        const QString group = QStringLiteral("group%1").arg(g);
        s.AddRootGroup(group, group);
        for (int r = 0; r < 50; ++r) {
            const QString name = QStringLiteral("right%1_%2").arg(g).arg(r);
            IRTValuePtr def;
            switch (r % 4) {
            case 0: def = TRTBoolVal::Create(true); break;
            case 1: def = TRTEnumVal::Create(2); break;
            case 2: def = TRTIntVal::Create(r); break;
            default: def = TRTStrVal::Create(QStringLiteral("value %1").arg(r)); break;
            }
            s.AddRight(name, group, def, name);
        }
    }
}

} // namespace bench_rights_cpp

static void BM_SchemaBuildAndWalk(benchmark::State &state)
{
    for (auto _ : state) {
        TRTSchema s;
        bench_rights_cpp::fill(s);
        int rights = 0;
        for (IRTItemPtr it = s.ItemAt(0); !it->Eof(); it->Next())
            rights += it->HasValue() && !it->Name().isEmpty() ? 1 : 0;
        benchmark::DoNotOptimize(rights);
    }
}
BENCHMARK(BM_SchemaBuildAndWalk)->Unit(benchmark::kMillisecond);

static void BM_ProfileSaveAndLoad(benchmark::State &state)
{
    TRTSchema *s = RegisterRightsSchema(QStringLiteral("RT_BENCH"));
    bench_rights_cpp::fill(*s);
    TRTProfile p(QStringLiteral("RT_BENCH"));
    p.ResetToDefaults();
    p.SetId(7);
    for (int pos = 0; pos < s->Count(); ++pos)
        if (IRTValuePtr v = p.GetValueByIndex(pos); v->ValueClass() == TRTIntVal::ClassType())
            v->SetAsInteger(pos);
    TRTProfile back(QStringLiteral("RT_BENCH"));
    back.SetId(7);
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray text = p.SaveToText();
        back.LoadFromText(text);
        size = text.size();
    }
    state.counters["text_bytes"] = double(size);
    FinalizeRightsUnit();
}
BENCHMARK(BM_ProfileSaveAndLoad)->Unit(benchmark::kMillisecond);

static void BM_RegisterDomainRights(benchmark::State &state)
{
    for (auto _ : state) {
        TRTMMedicine::RegisterDomainRights();
        state.PauseTiming();
        TRTEdit::FinalizeEditors();
        FinalizeRightsUnit();
        FinalizeDomainRights();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RegisterDomainRights)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
