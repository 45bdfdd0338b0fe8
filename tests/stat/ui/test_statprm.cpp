// The parameter form: binding to each source, the settings file and
// saved-set folder rules.
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/stat/header/statfolders.h"
#include "tests/stat/ui/statprm_fixture.h"

#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_statprm_cpp {

using statprm_fixture::StatPrmTest;

// A batch node and a batch report over given parts.
struct FakeNode : QObject, IStatPrmBatchNode {
    TStatReport *report = nullptr;
    TDBCache *cache = nullptr;
    TDBRequest *target = nullptr, *definition = nullptr;
    TDataSet *filters = nullptr;
    const TStatReport *NodeReport() const override { return report; }
    TDBCache *NodeCache() const override { return cache; }
    TDBRequest *NodeTargetRequest() const override { return target; }
    TDBRequest *NodeDefinitionRequest() const override { return definition; }
    TDataSet *NodeFilters() const override { return filters; }
};
struct FakeBatch : QObject, IStatPrmBatchReport {
    TStatReport *header = nullptr;
    QList<FakeNode *> nodes;
    const TStatReport *BatchHeader() const override { return header; }
    int NodeCount() const override { return int(nodes.size()); }
    IStatPrmBatchNode *Node(int i) const override { return nodes.value(i); }
};

TEST_F(StatPrmTest, EachSourceGivesItsReportCacheRequestsAndFilters)
{
    Row("F", {{"NAME", "S"}});
    TComponent owner;
    auto *nodeCache = new TDBCache(&owner);
    auto *nodeTarget = new TDBRequest(&owner);
    auto *nodeDefinition = new TDBRequest(&owner);
    nodeDefinition->SetDBAccess(&access);
    auto nodeReport = CreateStatReport(QStringLiteral("ITEM"), QStringLiteral("Item"), 2, false, false, 0);
    nodeReport->InitProc.ResolvedScript = QStringLiteral("select 1");
    nodeReport->InitProc.ProcTitle = QStringLiteral("Prepare");
    FakeNode node;
    node.report = nodeReport.get();
    node.cache = nodeCache;
    node.target = nodeTarget;
    node.definition = nodeDefinition;
    node.filters = filters;
    auto batchHeader = CreateStatReport(QStringLiteral("BATCH"), QStringLiteral("Batch"), 1, false, false, 0);
    FakeBatch batch;
    batch.header = batchHeader.get();
    batch.nodes = {&node};

    struct Case {
        const char *name;
        QObject *source;
        const TStatReport *report;
        TDBCache *cache;
        TDBRequest *target, *definition;
    };
    TfStatPrm *probe = CreateForm<TfStatPrm>();
    const Case cases[] = {
        {"designer", &Holder(), Holder().Report(), probe->ReportCache, probe->ReportRequest, Holder().Request},
        {"node", &node, nodeReport.get(), nodeCache, nodeTarget, nodeDefinition},
        {"batch", &batch, batchHeader.get(), nodeCache, nodeTarget, nodeDefinition},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        probe->Bind(c.source, box);
        // The form holds a copy of the report, not the source's.
        EXPECT_NE(probe->GetStatReport(), c.report);
        EXPECT_EQ(probe->GetStatReport()->Name, c.report->Name);
        EXPECT_EQ(probe->ResultCache(), c.cache);
        EXPECT_EQ(probe->TargetRequest(), c.target);
        EXPECT_EQ(probe->DefinitionRequest(), c.definition);
        EXPECT_EQ(probe->GetFiltersTable(), filters);
        EXPECT_EQ(probe->Source(), c.source);
    }
    // A batch takes the first node's initialisation procedure.
    EXPECT_EQ(probe->GetStatReport()->InitProc.ProcTitle, QStringLiteral("Prepare"));
    delete probe;
}

TEST_F(StatPrmTest, AnUnknownSourceOrNoBindingRaises)
{
    TfStatPrm *f = CreateForm<TfStatPrm>();
    EXPECT_THROW(
        {
            try {
                f->GetStatReport();
            } catch (const Exception &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Error at fStatPrm: not assigned report."));
                throw;
            }
        },
        Exception);
    EXPECT_THROW(
        {
            try {
                f->GetFiltersTable();
            } catch (const Exception &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Error at fStatPrm: not assigned filters table."));
                throw;
            }
        },
        Exception);
    QObject other;
    try {
        f->Bind(&other, box);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("TfStatpParams error: can not install controller - unrecognized request source."));
    }
    EXPECT_EQ(f->DefinitionRequest(), nullptr);
    EXPECT_TRUE(box->widget() == nullptr || box->widget()->findChildren<QWidget *>().isEmpty());
    delete f;
}

TEST_F(StatPrmTest, AReportWithoutRowsBuildsNothingAndDisablesTheToolBar)
{
    TfStatPrm &f = Bind();
    EXPECT_FALSE(f.HasFilters());
    EXPECT_FALSE(f.tbSaveParams->isEnabled());
    EXPECT_FALSE(f.tbClear->isEnabled());
    EXPECT_EQ(f.RowsParent()->findChildren<QLabel *>().size(), 0);
    // One row: built, and the save button enabled.
    Row("F", {{"NAME", "S"}});
    TfStatPrm &g = Bind();
    EXPECT_TRUE(g.HasFilters());
    EXPECT_TRUE(g.tbSaveParams->isEnabled());
    EXPECT_NE(g.RowControls(1), nullptr);
}

// The row-limit question of a run is the form's dialog (here its hook);
// Cancel ends the run before the query.
TEST_F(StatPrmTest, ARunWithoutFilterAsksTheRowLimitAndCancelEndsIt)
{
    Row("F", {{"NAME", "S"}});
    Header().RunOptions.TopRowsReport = 7;
    QList<TStatRunOptions> asked;
    TfStatPrm::RunOptionsDialog() = [&](TStatRunOptions &o) {
        asked << o;
        return false;
    };
    TfStatPrm &f = Bind();
    EXPECT_THROW(f.Rows().PrepareData(nullptr, false), EAbort);
    TfStatPrm::RunOptionsDialog() = nullptr;
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].ShowNoFilterWarning);
    EXPECT_EQ(asked[0].RowCount, 7);
    EXPECT_FALSE(f.ReportCache->Active());
}

// The settings file and the saved-set folder of each kind of report.
TEST_F(StatPrmTest, SettingsFileAndSavedSetFolderRules)
{
    const QString priv = KrnEnv().PrivateTemplatesPath, docs = KrnEnv().SharedDocsPath,
                  models = KrnEnv().PrivateModelsPath;
    struct Case {
        const char *name;
        bool shared;
        int kind, runContext;
        QString candidate, candidateFolder, sub;
        QString settings, folder;
    };
    const Case cases[] = {
        {"private report", false, 0, 1, priv + "REP.cfg", models, "", priv + "REP.cfg", models},
        {"shared report", true, 0, 1, Root() + "Stat/REP.cfg", models, "", priv + "REP.cfg",
         docs + "SAV\\REPORTS\\"},
        {"shared batch", true, 1, 1, priv + "B.cfg", docs + "SAV\\REPORTS\\", "", priv + "BATCHES\\B.cfg",
         docs + "SAV\\BATCHES\\"},
        {"private batch", false, 1, 1, priv + "B.cfg", models + "BATCHES\\", "", priv + "B.cfg", models + "BATCHES\\"},
        {"shared document list", true, 0, 2, docs + "DOC.cfg", docs, "a_b", docs + "a_b\\DOC.cfg",
         docs + "SAV\\a_b\\"},
        {"private document list", false, 0, 2, docs + "DOC.cfg", docs, "", docs + "DOC.cfg", docs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = CreateStatReport(QStringLiteral("REP"), QString(), c.kind, false, c.shared, 0);
        r->RunContext = quint8(c.runContext);
        EXPECT_EQ(StatPrmSettingsFile(*r, c.candidate, c.sub), c.settings);
        EXPECT_EQ(StatPrmSavedSetFolder(*r, c.candidateFolder, c.sub), c.folder);
        EXPECT_TRUE(QFileInfo(orvwin::LocalPath(c.folder)).isDir());
    }
    EXPECT_EQ(StatPrmSubFolderName(QStringLiteral("a/b*c:d<e>f?g\\h|i\"j")), QStringLiteral("a_b_c_d_e_f_g_h_i_j"));
}

TEST_F(StatPrmTest, ASharedReportsSettingsAreCopiedOnceIntoThePrivateFolder)
{
    Put(QStringLiteral("Stat/REP.cfg"), "[APPEARANCE]\r\nCOLUMNS=1\r\n");
    auto r = CreateStatReport(QStringLiteral("REP"), QString(), 0, false, true, 0);
    r->RunContext = 1;
    const QString file = StatPrmSettingsFile(*r, Root() + QStringLiteral("Stat/REP.cfg"), QString());
    EXPECT_EQ(file, KrnEnv().PrivateTemplatesPath + QStringLiteral("REP.cfg"));
    EXPECT_EQ(design_fixture::ReadBytes(orvwin::LocalPath(file)), QByteArray("[APPEARANCE]\r\nCOLUMNS=1\r\n"));
    // The private copy is the user's from now on: a changed shared file is
    // not copied again.
    Put(QStringLiteral("Priv/REP.cfg"), "[APPEARANCE]\r\nCOLUMNS=0\r\n");
    Put(QStringLiteral("Stat/REP.cfg"), "[APPEARANCE]\r\nGROUPS=1\r\n");
    StatPrmSettingsFile(*r, Root() + QStringLiteral("Stat/REP.cfg"), QString());
    EXPECT_EQ(design_fixture::ReadBytes(orvwin::LocalPath(file)), QByteArray("[APPEARANCE]\r\nCOLUMNS=0\r\n"));
}

TEST_F(StatPrmTest, TheDesignersBindingTakesTheReportsCfgBesideItsIni)
{
    Row("F", {{"NAME", "S"}});
    TfStatPrm &f = Bind();
    EXPECT_EQ(f.GetParamFormCfgFile(), Root() + QStringLiteral("Priv/REP.cfg"));
    EXPECT_EQ(f.SavedSetFolder(), KrnEnv().PrivateModelsPath);
    EXPECT_EQ(f.GetReport(), QStringLiteral("REP"));
}

} // namespace test_statprm_cpp
