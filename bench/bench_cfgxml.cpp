// Settings files of the configuration tree: a file of 10,000 nodes, every
// value different from its default, saved (written whole and renamed over
// the old file) and loaded again (read, checked and applied to the nodes),
// as 100 groups of 100 settings and as one flat group.  Target: under
// 50 ms each.
#include "orv_lib/proto/config/cfgxml.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace bench_cfgxml {

struct Tree {
    QTemporaryDir dir;
    std::unique_ptr<TCfgNode> root;
    TCfgXmlStorer *storer = nullptr;

    // groups == 0: 10,000 settings in the root itself.
    explicit Tree(int groups)
    {
        root = std::make_unique<TCfgNode>(QStringLiteral("Local"));
        root->DefineGroup(QString());
        auto s = std::make_unique<TCfgXmlStorer>(dir.filePath(QStringLiteral("local.XML")));
        storer = s.get();
        root->SetStorer(std::move(s));
        root->Load(false); // the file is missing: created empty
        const int perGroup = groups ? 10000 / groups : 10000;
        for (int g = 0; g < (groups ? groups : 1); ++g) {
            TCfgNode *group = groups ? root->GetNode(QStringLiteral("Group_%1").arg(g))->DefineGroup(QString())
                                     : root.get();
            for (int i = 0; i < perGroup; ++i) {
                TCfgNode *n = group->GetNode(QStringLiteral("Setting_%1").arg(i));
                n->DefineString(QString(), QStringLiteral("default"));
                n->SetValueText(QStringLiteral("value <%1> = \"on\"").arg(i));
            }
        }
    }
};

void BM_SaveSettingsFile(benchmark::State &state)
{
    Tree t(int(state.range(0)));
    for (auto _ : state)
        t.storer->SaveToFile(t.storer->GetFileName());
}

void BM_LoadSettingsFile(benchmark::State &state)
{
    Tree t(int(state.range(0)));
    t.storer->SaveToFile(t.storer->GetFileName());
    for (auto _ : state)
        t.storer->LoadFromFile(t.storer->GetFileName(), true);
}

BENCHMARK(BM_SaveSettingsFile)->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSettingsFile)->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace bench_cfgxml

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
