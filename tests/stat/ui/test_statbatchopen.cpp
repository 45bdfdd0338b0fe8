// Opening a batch report: the batch editor made, filled, registered and
// shown, or run; an open batch brought to the front.
#include "tests/stat/batch/batch_fixture.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/ui/documents/statreports.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/registry/reportslist.h"
#include "orv_lib/stat/ui/batch/batcheditor.h"
#include "orv_lib/stat/ui/list/statopen.h"

#include <QtCore/QTemporaryDir>

namespace test_statbatchopen_cpp {

// Opens batches through the real opener while the user's folders point into a temporary directory.
// SetUp and TearDown pair up, because the paths and the opener hook are global state.
class StatBatchOpenTest : public batch_fixture::BatchTest
{
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        TKrnEnvironment &e = KrnEnv();
        // Saved in the order profile, settings, forms; TearDown puts them back by these same
        // positions.
        saved_ = {e.UserProfilePath, e.UserSettingsPath, e.UserFormsPath};
        e.UserProfilePath = profile_.filePath(QStringLiteral("profile/"));
        e.UserSettingsPath = profile_.filePath(QStringLiteral("Settings/"));
        e.UserFormsPath = profile_.filePath(QStringLiteral("Forms/"));
        // Installs the batch editor's opener in the global hook through which OpenStatReport
        // reaches it; TearDown sets the hook back to null.
        StatBatchOpen() = &StatBatchEditorOpen();
    }
    void TearDown() override
    {
        // Editors a test left registered go first, while the temporary paths and the base fixture
        // are still in place.
        FreeReportsList();
        StatBatchOpen() = nullptr;
        TKrnEnvironment &e = KrnEnv();
        e.UserProfilePath = saved_[0];
        e.UserSettingsPath = saved_[1];
        e.UserFormsPath = saved_[2];
        BatchTest::TearDown();
    }
    // The fixture's batch written to its file; its header as the
    // catalogue reads it.
    std::unique_ptr<TStatReport> Saved()
    {
        TfStatQuery *h = batch->GetQuery();
        h->GetStatReport()->ReportName = QStringLiteral("Daily batch");
        // The batch's own part of the file is written through this hook during SaveDefinition, so
        // it must be set before the save.
        h->OnSaveDefinition = [this](TIniFileFake &ini) { batch->SaveToIni(ini); };
        file = GetFullFileName(*h->GetStatReport());
        EXPECT_TRUE(h->SaveDefinition(file));
        // Dropped between writing and reading, so that the header is loaded from what was saved in
        // the file.
        FreeIniFileCash();
        return LoadStatReportFile(&access, file);
    }
    // Gives null unless the list holds exactly one item and that item is a batch editor, so a
    // non-null answer also rules out a duplicate entry.
    TfrmBatchReportEditor *Registered() const
    {
        if (!ReportsListExists() || GetReportsList()->Count() != 1)
            return nullptr;
        auto *item = dynamic_cast<TBatchReportItem *>(GetReportsList()->Item(0));
        return item ? dynamic_cast<TfrmBatchReportEditor *>(item->Editor()) : nullptr;
    }
    // Set by Saved and kept because the failed run's error text names the full path.
    QString file;

private:
    QTemporaryDir profile_;
    QStringList saved_;
};

TEST_F(StatBatchOpenTest, EditModeShowsTheRegisteredEditorAndASecondOpenActivatesIt)
{
    // Must come before Saved, which writes the batch as it stands at that moment. The next test
    // leaves this step out to get a batch that cannot run.
    ThreeLevels();
    std::unique_ptr<TStatReport> header = Saved();
    ASSERT_EQ(header->Kind, 1);
    QStringList filled;
    const TStatDrilldownHook fill = [&](TStatReport *r, const TOpenReportExtParams *) {
        filled << (r ? r->Title : QStringLiteral("<none>"));
    };
    // The open parameters reach the editor's batch before it shows.
    TOpenReportExtParams params;
    const TBatchReport *lent = nullptr;
    params.BeforeBatchRun = [&lent](TBatchReport *Batch) { lent = Batch; };
    // The 3 arrives as the batch's ModelRights, and the true asks for edit mode, which gives a
    // visible editor that is not run-only.
    OpenStatReport(&access, nullptr, {}, fill, &params, 3, -1, true, *header);
    TfrmBatchReportEditor *editor = Registered();
    ASSERT_TRUE(editor);
    EXPECT_EQ(lent, editor->GetBatch());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->IsRunOnly());
    EXPECT_EQ(editor->GetBatch()->GetStatReport()->RunOptions.ModelRights, 3);
    EXPECT_EQ(filled, QStringList{QStringLiteral("Daily batch")});

    // Edit mode is off this time, yet the open editor is reused: the pointer is the same and the
    // fill hook does not run again, so its list stays at one entry.
    OpenStatReport(&access, nullptr, {}, fill, nullptr, 3, -1, false, *header);
    EXPECT_EQ(Registered(), editor);
    EXPECT_EQ(filled.size(), 1);
}

TEST_F(StatBatchOpenTest, AFailedRunLeavesNoEditorBehind)
{
    std::unique_ptr<TStatReport> header = Saved();
    try {
        OpenStatReport(&access, nullptr, {}, {}, nullptr, 1, -1, false, *header);
        FAIL() << "an empty batch ran";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(),
                  QString::fromUtf8("Невозможно загрузить пакет %1: не определена структура данных.").arg(file));
    }
    // Either state counts as no editor left: a list that was not created, or one that is empty.
    EXPECT_TRUE(!ReportsListExists() || GetReportsList()->Count() == 0);
}

// The run dialog as a record of what the run asked of it; a run or a
// showing names the receiver it was given.
class TRecordingRunDialog : public IBatchRunDialog
{
public:
    // Keeps a reference to the test's list, so dialogs made for different cases write into the
    // same one.
    explicit TRecordingRunDialog(QStringList &calls) : calls_(calls) {}
    QObject *ParamsHost() override { return &host_; }
    void SetupForBatch(TBatchReport *) override {}
    void SelectRunModel(const QString &Name) override { calls_ << QStringLiteral("model ") + Name; }
    void HidePresentation() override { calls_ << QStringLiteral("hide"); }
    // Mode 1 with the names receiver records "run 1 to a.fr3"; without a receiver it would be "run
    // 1".
    void RunReport(int mode) override { calls_ << QStringLiteral("run %1%2").arg(mode).arg(to()); }
    void ShowForm() override { calls_ << QStringLiteral("show") + to(); }
    void SetResultReceiver(IReportParams *Receiver) override { receiver_ = Receiver; }
    IReportParams *ResultReceiver() const override { return receiver_; }

private:
    // Empty without a receiver; otherwise the names joined by commas, which makes a lost receiver
    // show up as a different recorded call.
    QString to() const { return receiver_ ? QStringLiteral(" to ") + receiver_->ItemNames().join(u',') : QString(); }
    QStringList &calls_;
    QObject host_;
    IReportParams *receiver_ = nullptr;
};

class TNamesReceiver : public IReportParams
{
public:
    QStringList ItemNames() override { return {QStringLiteral("a.fr3")}; }
};

// A report's open parameters run the batch: in their run mode when they
// ask to run and close (with filters to ask for, only when their saved
// parameter set loads), else the dialog shows; their model is selected and
// their receiver goes to the dialog either way.
TEST_F(StatBatchOpenTest, TheOpenParametersRunTheBatchInTheirRunMode)
{
    ThreeLevels();
    std::unique_ptr<TStatReport> header = Saved();
    QStringList calls;
    BatchDialogs().MakeRunDialog = [&calls] { return std::make_unique<TRecordingRunDialog>(calls); };
    // Resets the global maker on the way out, including when an ASSERT leaves the test early.
    const auto restore = OnScopeExit([] { BatchDialogs().MakeRunDialog = nullptr; });
    struct TForm : batch_fixture::TLinkForm {
        explicit TForm(bool filters) : filters_(filters) {}
        bool HasFilters() override { return filters_; }
        // Daily is the one set that loads, so the Weekly case stands for a set that is missing.
        bool LoadSavedParamSet(const QString &Name) override { return Name == QLatin1String("Daily"); }
        bool filters_;
    };
    bool filters = false;
    // The lambda reads the flag by reference when a form is made, so each case must set it before
    // opening the report.
    SetBatchParamFormMaker([&filters] { return std::make_unique<TForm>(filters); });
    const auto noMaker = OnScopeExit([] { SetBatchParamFormMaker(nullptr); });
    TNamesReceiver receiver;
    // With filters, the case naming Daily loads its set, selects model Short, hides the
    // presentation and runs. The Weekly case also hides it, but then shows the dialog because the
    // set does not load.
    const struct {
        const char *Name;
        bool RunAndClose;
        int RunMode;
        bool Filters;
        const char *ParamSet;
        const char *Model;
        QStringList Calls;
        bool DialogKept;
    } cases[] = {
        {"printed at once", true, 1, false, "", "", {"hide", "run 1 to a.fr3"}, false},
        {"as the batch is set", true, 0, false, "", "", {"hide", "run 0 to a.fr3"}, false},
        {"the dialog shown", false, 1, false, "", "", {"show to a.fr3"}, true},
        {"filters to ask for", true, 1, true, "", "", {"hide", "show to a.fr3"}, true},
        {"filters from the saved set", true, 1, true, "Daily", "Short", {"model Short", "hide", "run 1 to a.fr3"},
         false},
        {"a saved set that is not there", true, 1, true, "Weekly", "", {"hide", "show to a.fr3"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        calls.clear();
        // Removes the previous case's editor; otherwise the open would bring that one to the front
        // instead of running the batch again.
        FreeReportsList();
        filters = c.Filters;
        TOpenReportExtParams params;
        // Despite its name, true here asks to run and close, and false leaves the dialog to be
        // shown.
        params.ShowParams = c.RunAndClose;
        params.RunMode = c.RunMode;
        // Text2 carries the name of the saved parameter set and Text3 the model; empty strings
        // mean the case names neither.
        params.Text2 = QString::fromLatin1(c.ParamSet);
        params.Text3 = QString::fromLatin1(c.Model);
        params.Params = &receiver;
        const TBatchReport *hooked = nullptr;
        params.BeforeBatchRun = [&hooked](TBatchReport *Batch) { hooked = Batch; };
        OpenStatReport(&access, nullptr, {}, {}, &params, 3, -1, false, *header);
        EXPECT_EQ(calls, c.Calls);
        TfrmBatchReportEditor *editor = Registered();
        ASSERT_TRUE(editor);
        EXPECT_EQ(hooked, editor->GetBatch());
        // The editor stays registered in each case, but its dialog is kept just where it was shown
        // and is gone after a direct run.
        EXPECT_EQ(editor->GetBatch()->RunDialog() != nullptr, c.DialogKept);
    }
}

} // namespace test_statbatchopen_cpp
