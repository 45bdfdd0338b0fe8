// The statistic parameter form as a batch node's parameter form.
#include "orv_lib/stat/ui/params/statprm.h"
#include "orv_lib/stat/ui/params/statprmbatch.h"
#include "orv_lib/stat/ui/statservices.h"
#include "tests/stat/batch/batch_fixture.h"
#include "tests/support/forms_folders.h"

#include <gtest/gtest.h>

namespace {

// Checks the parameter form that a batch gets through the registered statistics services. The
// fixture registers them after the base set-up, and both tests rely on that, since
// MakeBatchParamForm returns null without it. One test prepares the form of a node in a
// three-level tree and compares the form's requests, cache and filter table with the node's own.
// The other takes the registration away and puts it back.
class StatPrmBatchTest : public batch_fixture::BatchTest
{
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        RegisterStatServices();
    }
    void TearDown() override
    {
        UnregisterStatServices();
        batch.reset();
        // KrnEnv() outlives the test, so the path must not keep pointing into this fixture's
        // folder.
        KrnEnv().UserProfilePath.clear();
        BatchTest::TearDown();
    }
    test_support::FormsFolders forms;
};

TEST_F(StatPrmBatchTest, NodeFormIsTheParameterFormBoundToTheNode)
{
    ThreeLevels();
    batch->PrepareNodes(false);
    visits->PrepareParamForm(false);
    auto *form = dynamic_cast<TStatPrmBatchForm *>(visits->ParamForm());
    ASSERT_NE(form, nullptr);
    TfStatPrm *prm = form->Form();
    EXPECT_EQ(prm->TargetRequest(), visits->RunRequest());
    EXPECT_EQ(prm->DefinitionRequest(), visits->DesignRequest());
    EXPECT_EQ(prm->ResultCache(), visits->Cache());
    EXPECT_EQ(prm->GetFiltersTable(), visits->FiltersCopy());
    EXPECT_EQ(prm->GetStatReport()->Name, visits->Header()->Name);

    // Applying goes through the batch's hook; the parent's fields are the
    // active filters offered.
    QList<int> applied;
    // Each call adds one entry, 1 if it got the node's run request. The list {1} thus proves one
    // call with the right request; a second call would give {1, 1}.
    batch->OnPrepareRequest = [&](TDBRequest *r, int) { applied << (r == visits->RunRequest()); };
    form->ApplyFilters(visits->RunRequest(), true);
    EXPECT_EQ(applied, QList<int>{1});
    QStringList offered;
    TDataSet *atf = prm->Rows().ActiveFilters();
    for (atf->First(); !atf->Eof(); atf->Next())
        offered << atf->FieldByName(QStringLiteral("ALIAS"))->AsString();
    EXPECT_TRUE(offered.contains(QStringLiteral("Clients.CLIENTS_ID"), Qt::CaseInsensitive)) << offered.join(QLatin1Char(',')).toStdString();
    // The node's state goes in and comes back through the form.
    TParamStateSections state;
    form->GetParamState(state);
    EXPECT_NE(state.Find(QStringLiteral("PARAMS")), nullptr);
}

TEST_F(StatPrmBatchTest, UnregisteredMakerLeavesTheBatchWithoutForm)
{
    UnregisterStatServices();
    EXPECT_EQ(MakeBatchParamForm(), nullptr);
    // TearDown unregisters the services again, so the test leaves them registered as SetUp did.
    RegisterStatServices();
    EXPECT_NE(dynamic_cast<TStatPrmBatchForm *>(MakeBatchParamForm().get()), nullptr);
}

} // namespace
