// The batch run dialog over the three-level batch (Clients, Visits, Items):
// its tree, the per-node models it keeps in the batch's result model, and
// the batch's link and sort order dialogs behind the batch hooks.
#include "tests/stat/batch/batch_fixture.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/stat/batch/batchgen.h"
#include "orv_lib/stat/models/modellist.h"
#include "orv_lib/stat/registry/reportslist.h"
#include "orv_lib/stat/ui/batch/batchdialogs.h"
#include "orv_lib/stat/ui/batch/batchnodeprops.h"
#include "orv_lib/rgen_lib/ui/dialogs/cellstyleeditor.h"
#include "orv_lib/rgen_lib/ui/dialogs/printersetup.h"
#include "orv_lib/rgen_lib/generator/rptgen.h"
#include "orv_lib/stat/ui/batch/batchrundialog.h"
#include "orv_lib/platform/sheet/ui/bookview.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "tests/support/forms_folders.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

namespace test_batchrundialog_cpp {

// One printer with A4 paper, no unprintable margins.
class TOnePrinter : public IPrinterSource
{
public:
    QStringList PrinterNames() override { return {QStringLiteral("Laser")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Laser"); }
    bool DefaultLandscape() override { return false; }
    TPrinterPapers Papers(const QString &) override
    {
        // The current paper id, 9, is also the id of the single listed paper, so a search of the
        // list for the current paper finds it. The two numbers have to be changed together.
        TPrinterPapers out;
        out.Opened = true;
        out.CurrentPaperId = 9;
        out.Papers = {{9, QStringLiteral("A4")}};
        return out;
    }
    bool MeasurePaper(const QString &, int, TPaperMetrics &m) override
    {
        // 21000 pixels at 2541 per inch are about 8.26 inches, or 210 mm, so one pixel is close to
        // a hundredth of a millimetre and 29700 gives 297 mm. The printable size is set equal to
        // the physical one, which is what leaves no margins.
        m.PhysicalWidth = m.HorzRes = 21000;
        m.PhysicalHeight = m.VertRes = 29700;
        m.PixelsPerInchX = m.PixelsPerInchY = 2541;
        return true;
    }
    bool WithPaperDevice(const QString &, int, const std::function<void(QPagedPaintDevice &)> &) override
    {
        // The callback is not called and the result is false, so a caller gets no device to paint
        // on.
        return false;
    }
};

// Base fixture of the dialog tests. It replaces process-wide state (settings path, profile path,
// printer source, message hook, registered batch dialogs) around the batch built by ThreeLevels,
// and TearDown puts back or clears each of these. Tests call Open to get a dialog bound to the
// batch; Model and TreeTexts read the dialog member, so they need Open first. Text passed to the
// message hook collects in messages instead of being shown.
class StatBatchRunDialog : public batch_fixture::BatchTest
{
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The old path has to be read before the next line replaces it, because TearDown restores
        // it from here. The path set next gets a trailing slash and lies in the temporary folder,
        // so settings written under it vanish with the fixture.
        savedSettings = GetUserSettingsPath();
        SetUserSettingsPath(dir.path() + QLatin1Char('/'));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        SetPrinterSource(std::make_unique<TOnePrinter>());
        // The hook captures this, so it must not outlive the fixture object; TearDown resets it to
        // null.
        TOrvAppComponentFactory::SetShowMessageHook([this](const QString &m, TMsgDlgType) { messages << m; });
        RegisterBatchDialogs();
        ThreeLevels();
    }
    void TearDown() override
    {
        // The dialog goes first, while the batch, its nodes and the replaced hooks still exist: on
        // its way out it takes its generators and handlers off the nodes. The runner is cleared
        // next because tests leave lambdas in it that refer to their own locals.
        dialog.reset();
        BatchDialogRunner() = nullptr;
        UnregisterBatchDialogs();
        TOrvAppComponentFactory::SetShowMessageHook(nullptr);
        SetPrinterSource(nullptr);
        KrnEnv().UserProfilePath.clear();
        SetUserSettingsPath(savedSettings);
        BatchTest::TearDown();
    }
    TBatchRunDialog &Open()
    {
        // May be called again within a test. The new dialog is constructed first, then reset frees
        // the old one, and the new one is bound last. Binding has to follow the freeing, because a
        // dialog that goes away clears the generators of the batch's nodes.
        dialog.reset(CreateForm<TBatchRunDialog>());
        dialog->SetBatch(batch->GetStatReport(), nullptr, batch.get());
        return *dialog;
    }
    // A local model of the node with the title, made its current one.
    TModelInfo *Model(TBatchReportNode *node, const QString &title)
    {
        // The list belongs to the node as the open dialog knows it, so a model made here has to be
        // made again after the next Open. Calling this twice for one node leaves both models in
        // the list, with the later one current.
        TModelList *list = dialog->NodeModels(node);
        TModelInfo *m = list->AddNewModel(false);
        m->SetTitle(title);
        list->SetDefaultModel(m);
        return m;
    }
    QStringList TreeTexts() const
    {
        // The iterator visits a parent before its children, so for this chain of three nodes the
        // texts come out from the root down.
        QStringList out;
        for (QTreeWidgetItemIterator it(dialog->BatchTree); *it; ++it)
            out << (*it)->text(0);
        return out;
    }
    test_support::FormsFolders forms;
    QTemporaryDir dir;
    QString savedSettings;
    std::unique_ptr<TBatchRunDialog> dialog;
    QStringList messages;
};

TEST_F(StatBatchRunDialog, TreeShowsEveryNodeInOrderWithTheFirstSelected)
{
    TBatchRunDialog &d = Open();
    EXPECT_EQ(TreeTexts(), (QStringList{"Clients", "Visits", "Items"}));
    // Node 0 has an image of its own; the nodes below it share another.
    const auto image = [&](QTreeWidgetItem *Item) { return Item->icon(0).pixmap(16).toImage(); };
    QTreeWidgetItem *root = d.BatchTree->topLevelItem(0);
    EXPECT_FALSE(root->icon(0).isNull());
    EXPECT_NE(image(root), image(root->child(0)));
    EXPECT_EQ(image(root->child(0)), image(root->child(0)->child(0)));
    EXPECT_EQ(d.SelectedNode(), clients);
    EXPECT_EQ(d.DesignModels(), d.NodeModels(clients));
    EXPECT_EQ(d.CurrentSource(), static_cast<TRptSource *>(&clients->Source()));
    // The nodes form a chain, so Items is the single grandchild of the root. Moving the current
    // item is enough to switch the node, its model list and its source together; no further call
    // is made.
    d.BatchTree->setCurrentItem(d.BatchTree->topLevelItem(0)->child(0)->child(0));
    EXPECT_EQ(d.SelectedNode(), items);
    EXPECT_EQ(d.DesignModels(), d.NodeModels(items));
    EXPECT_EQ(d.CurrentSource(), static_cast<TRptSource *>(&items->Source()));
    // The batch's model buttons stand right after the configuration button.
    QStringList bar;
    for (QAction *a : d.ToolBar1->actions())
        bar << a->objectName();
    const int config = int(bar.indexOf(QStringLiteral("tbConfig")));
    EXPECT_EQ(bar.mid(config + 1, 3), (QStringList{"tbRenameBatch", "tbSaveBatchAs", "tbDelBatchMod"}));
}

// Saving keeps one line per node with a current model (an old line is
// erased first); reading finds a node's line by caption, else by its
// report's name, and its model by name without regard to case.
TEST_F(StatBatchRunDialog, NodeModelsWrittenToAndReadFromTheBatchModel)
{
    TBatchRunDialog &d = Open();
    // Wide is made first and loses its place as current model to Narrow, while Visits gets no
    // model at all. This gives the tree one node with two models, one with none and one with a
    // single model.
    TModelInfo *wide = Model(clients, QStringLiteral("Wide"));
    Model(clients, QStringLiteral("Narrow"));
    TModelInfo *codes = Model(items, QStringLiteral("Codes"));
    d.RefreshTreeTexts();
    EXPECT_EQ(TreeTexts(), (QStringList{"Clients <Narrow>", "Visits", "Items <Codes>"}));

    TIniFileFake ini(dir.filePath(QStringLiteral("batch.rpt")));
    // A line for a node that does not exist is planted before saving. It must be gone afterwards:
    // the section then holds two keys, Clients and Items, since Visits has no current model and
    // gets no line.
    ini.WriteString(QStringLiteral("Batch Report Models"), QStringLiteral("Gone"), QStringLiteral("x"));
    d.WriteBatchModels(ini);
    const TModelList *list = d.NodeModels(clients);
    const QString narrow = list->Default->GetKey();
    TStringList keys;
    ini.ReadSection(QStringLiteral("Batch Report Models"), &keys);
    EXPECT_EQ(keys.Count(), 2);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Batch Report Models"), QStringLiteral("Clients"), {}), narrow);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Batch Report Models"), QStringLiteral("Items"), {}), codes->GetKey());

    // One line in the section and the model it should make current. A null expected model means
    // that the line matches nothing and the current model stays as it was.
    struct Case {
        const char *name;
        QString key, value;
        TModelInfo *expected;
    };
    const Case cases[] = {
        {"by caption", QStringLiteral("Clients A"), wide->GetKey(), wide},
        {"by report name", QStringLiteral("Clients"), wide->GetKey(), wide},
        {"case ignored", QStringLiteral("Clients A"), wide->GetKey().toUpper(), wide},
        {"unknown model", QStringLiteral("Clients A"), QStringLiteral("none.rpt_0"), nullptr},
    };
    // The rename separates the caption, now "Clients A", from the report's name, still "Clients".
    // Without it the first two cases could not be told apart.
    clients->Rename(QStringLiteral("Clients A"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the model at index 1, Narrow, so a switch to Wide shows that the
        // line was found. For "none.rpt_0" no model matches and Narrow has to remain.
        d.NodeModels(clients)->GetModel(1)->SetDefault(true);
        ini.EraseSection(QStringLiteral("Batch Report Models"));
        ini.WriteString(QStringLiteral("Batch Report Models"), c.key, c.value);
        d.ReadBatchModels(ini);
        EXPECT_EQ(d.NodeModels(clients)->Default,
                  c.expected ? c.expected : d.NodeModels(clients)->GetModel(1));
    }
    // The last case left Narrow current. The test has not called RefreshTreeTexts since the
    // rename, so the tree has to show the new caption and the model without that call.
    EXPECT_EQ(TreeTexts().first(), QStringLiteral("Clients A <Narrow>"));
}

TEST_F(StatBatchRunDialog, PageSetupTravelsWithTheBatchModel)
{
    TBatchRunDialog &d = Open();
    // The values written, true and 2.5, are overwritten with false and 1 before reading. The
    // checks at the end can therefore succeed only if reading brings the values back from the ini
    // file.
    batch->PageSetup().UsePageFooterBand = true;
    batch->PageSetup().SetTopMargin(2.5);
    TIniFileFake ini(dir.filePath(QStringLiteral("batch.rpt")));
    d.WriteBatchModels(ini);
    batch->PageSetup().UsePageFooterBand = false;
    batch->PageSetup().SetTopMargin(1);
    d.ReadBatchModels(ini);
    EXPECT_TRUE(batch->PageSetup().UsePageFooterBand);
    EXPECT_DOUBLE_EQ(batch->PageSetup().TopMargin(), 2.5);
}

TEST_F(StatBatchRunDialog, RegisteredDialogsAnswerTheBatchHooks)
{
    std::unique_ptr<IBatchRunDialog> run = BatchDialogs().MakeRunDialog();
    EXPECT_TRUE(dynamic_cast<TBatchRunDialog *>(run.get()));
    EXPECT_TRUE(qobject_cast<QScrollArea *>(run->ParamsHost()));
    std::unique_ptr<IBatchLinkDialog> link = BatchDialogs().MakeLinkDialog();
    QString title;
    for (const bool ok : {true, false}) {
        // The runner stands in for showing the dialog modally: it receives the finished dialog and
        // its result becomes the answer of Execute. Running it with true and then false shows that
        // the answer is passed through, and that one link dialog can be executed more than once.
        BatchDialogRunner() = [&](QDialog *d) {
            title = d->windowTitle();
            return ok;
        };
        EXPECT_EQ(link->Execute(QStringLiteral("Visits")), ok);
        EXPECT_EQ(title, QStringLiteral("Встраивание в пакет - Visits"));
    }
    EXPECT_TRUE(qobject_cast<QScrollArea *>(link->ParamsHost()));
}

// ------------------------------------------------------------ template view

// Bound to the batch, every node's source asks the dialog's group-delete
// question and has a generator with the dialog generator's function
// handlers and server; closing the dialog, or freeing it, lets them go.
TEST_F(StatBatchRunDialog, NodesTakeTheDialogsHandlersUntilItGoes)
{
    TReportServer server;
    // Open is not used here because the server and the function handler have to be on the dialog's
    // own generator before SetBatch gives the nodes theirs. The value 42 serves as a mark: a node
    // generator that returns it is using this very handler.
    dialog.reset(CreateForm<TBatchRunDialog>());
    dialog->RGen->SetServer(&server);
    dialog->RGen->OnGetFunctionValue = [](TDataSet *, const QString &, const QString &, double &Value) { Value = 42; };
    dialog->SetBatch(batch->GetStatReport(), nullptr, batch.get());
    for (TBatchReportNode *node : batch->Nodes()) {
        SCOPED_TRACE(node->Caption().toStdString());
        auto *gen = dynamic_cast<TRptGen *>(node->Source().Generator());
        ASSERT_TRUE(gen);
        EXPECT_EQ(gen, dialog->NodeGenerator(node));
        EXPECT_EQ(gen->Server(), &server);
        double value = 0;
        ASSERT_TRUE(gen->OnGetFunctionValue);
        gen->OnGetFunctionValue(nullptr, QStringLiteral("PARAMETER"), QString(), value);
        EXPECT_EQ(value, 42);
        EXPECT_TRUE(node->Source().OnGroupDelete);
    }
    // Closing hides the dialog but the object lives on in the fixture, so NodeGenerator can still
    // be asked and has to answer null for each node.
    dialog->close();
    for (TBatchReportNode *node : batch->Nodes()) {
        EXPECT_FALSE(node->Source().Generator());
        EXPECT_FALSE(node->Source().OnGroupDelete);
        EXPECT_FALSE(dialog->NodeGenerator(node));
    }
    // The second way out: a newly bound dialog is destroyed without being closed first. The check
    // on clients makes sure there was a generator to lose before the loop looks for its absence.
    Open();
    ASSERT_TRUE(clients->Source().Generator());
    dialog.reset();
    for (TBatchReportNode *node : batch->Nodes())
        EXPECT_FALSE(node->Source().Generator());
}

// An editor of the batch as the open-reports list sees it; it does not own
// the batch.
class TListedEditor : public IStatBatchEditor
{
public:
    // Both the batch and the list of calls are borrowed, so they have to outlive the editor. The
    // destructor writes to the list as well, not just ShowEditor and HideEditor.
    TListedEditor(const TBatchReport *batch, QStringList &calls) : batch_(batch), calls_(calls) {}
    // As the editor's own, it leaves the list when it goes.
    ~TListedEditor() override
    {
        // The object is still whole while the destructor body runs, so the address passed to
        // RemoveFromReportsList is the same one that EditorObject gave out and can be used to find
        // the entry.
        calls_ << QStringLiteral("editor freed");
        RemoveFromReportsList(&object_);
    }
    QString BatchFileName() const override { return QStringLiteral("batch.ini"); }
    const TBatchReport *Batch() const override { return batch_; }
    void ShowEditor() override { calls_ << QStringLiteral("editor shown"); }
    void HideEditor() override { calls_ << QStringLiteral("editor hidden"); }
    QObject *EditorObject() override { return &object_; }

private:
    const TBatchReport *batch_;
    QStringList &calls_;
    QObject object_;
};

// A batch run attached to the batch's item in the open-reports list: the
// item holds the parameter form and the dialog (the editor hidden), and
// each goes once whichever goes first; the batch forgets the dialog.
TEST_F(StatBatchRunDialog, TheOpenReportsListHoldsTheRunsForms)
{
    // The hook is global, so it is kept here and put back after the loop; the installed lambda
    // would otherwise act on forms of later tests.
    const auto saved = TRPropForm::ReleaseRunFormHook();
    // As the program installs it.
    TRPropForm::ReleaseRunFormHook() = [](TRPropForm *Form) {
        // The list is asked to let go of the form before the form is scheduled for deletion, and
        // only if a list exists, since the last part of the test runs without one. deleteLater
        // leaves the object alive until the event loop runs, so code still working in the form can
        // finish.
        if (ReportsListExists())
            GetReportsList()->ReleaseRunForm(Form);
        if (Form->FreeOnClose)
            Form->deleteLater();
    };
    // Three ways to end a run and the editor calls each should leave. When the dialog ends first,
    // the hidden editor is shown again; when the editor is deleted first, there is nothing left to
    // show, so the calls end with "editor freed".
    const struct {
        const char *Name;
        std::function<void()> Close;
        QStringList Calls;
    } cases[] = {
        {"the dialog closed by the user", [] {
             // RunForm is held as an interface pointer, so a dynamic_cast is needed to get from it
             // to the widget that can be closed.
             dynamic_cast<QWidget *>(GetReportsList()->Item(0)->RunForm)->close();
         }, {"editor hidden", "editor shown"}},
        {"the dialog closed after a run", [this] { batch->CloseRunDialog(); }, {"editor hidden", "editor shown"}},
        {"the editor goes first", [] { delete dynamic_cast<TBatchReportItem *>(GetReportsList()->Item(0))->Editor(); },
         {"editor hidden", "editor freed"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList calls;
        GetReportsList()->AddBatchEditor(new TListedEditor(batch.get(), calls), false);
        batch->Run(nullptr);
        // Nothing may use item after c.Close(), because in the third case the editor's destructor
        // takes its entry out of the list. The dialog is watched through a QPointer instead, which
        // turns null by itself when the dialog is destroyed.
        TCustomStatReportItem *item = GetReportsList()->Item(0);
        QPointer<TBatchRunDialog> shown = dynamic_cast<TBatchRunDialog *>(batch->RunDialog());
        ASSERT_TRUE(shown);
        EXPECT_EQ(item->RunForm, static_cast<IStatRunForm *>(shown.data()));
        ASSERT_TRUE(item->ParamForm);
        ASSERT_TRUE(batch->ParamForm);
        c.Close();
        // The dialog may be deleted through the event loop instead of at once, so the wait keeps
        // events running until the pointer is null. Checking it directly after c.Close() could
        // fail although the deletion is already on its way.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isNull(); }));
        EXPECT_EQ(batch->RunDialog(), nullptr);
        EXPECT_EQ(batch->ParamForm, nullptr);
        // The calls are compared before FreeReportsList, because an editor destroyed there would
        // add another entry. The list of calls is local to the loop body and still exists at that
        // point, as the editor's destructor needs.
        EXPECT_EQ(calls, c.Calls);
        FreeReportsList();
    }
    TRPropForm::ReleaseRunFormHook() = saved;
    // Without an item the batch keeps its forms.
    batch->Run(nullptr);
    // The list was freed at the end of the last case and no editor has been added since, so this
    // run has no item to hand its forms to. CloseRunDialog then has to clear the dialog on its
    // own.
    EXPECT_TRUE(batch->RunDialog());
    EXPECT_TRUE(batch->ParamForm);
    batch->CloseRunDialog();
    EXPECT_EQ(batch->RunDialog(), nullptr);
}

// The six batch buttons stand beside each other above the tree, none
// behind the tool bar's overflow.
TEST_F(StatBatchRunDialog, BatchButtonsAllShowAboveTheTree)
{
    TBatchRunDialog &d = Open();
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.resize(1000, 480);
    // The click signal is sent by hand, as if the user had clicked the tab. The page comes to the
    // front through the dialog's own handler, and the button bar is waited for because layout and
    // showing may need a round of events.
    Q_EMIT d.PageTabs->tabBarClicked(d.PageControl->indexOf(d.tsPresentation));
    ASSERT_TRUE(QTest::qWaitFor([&d] { return d.tbrBatchButtons->isVisible(); }));
    for (QToolButton *b : {d.tbBatchRepInfo, d.tbViewCustomModel, d.tbRegenerateDefaultModel, d.tbDeleteCustomModel,
                           d.tbSaveCustomModelChanges, d.tbBatchNodeRepInfo}) {
        SCOPED_TRACE(b->objectName().toStdString());
        // A tool bar hides the buttons that do not fit and moves them to its extension menu, so
        // isVisible on each button is the test for overflow at this width of 1000.
        EXPECT_TRUE(QTest::qWaitFor([b] { return b->isVisible(); }));
        EXPECT_FALSE(b->toolTip().isEmpty());
    }
    d.hide();
}

// A run that closes the dialog afterwards hides the presentation page with
// its tab; the filters page is the one shown.
TEST_F(StatBatchRunDialog, HidingThePresentationHidesItsPageAndTab)
{
    TBatchRunDialog &d = Open();
    d.HidePresentation();
    EXPECT_FALSE(d.PageVisible(d.tsPresentation));
    EXPECT_FALSE(d.TabVisible(d.tsPresentation));
    EXPECT_EQ(d.ActivePage(), d.tsFilters);
    // A request for the hidden page has to be ignored: the filters page stays active, so code that
    // selects the presentation without looking first does no harm.
    d.SetActivePage(d.tsPresentation);
    EXPECT_EQ(d.ActivePage(), d.tsFilters);
}

// Adds a custom template on the root node and a recorder for message boxes. Questions collect in
// dialogs->messages and the answers are taken from dialogs->replies, so a test sets the replies
// before the action that asks. The template is given before Open, because the dialog chooses its
// page and makes its working copy when it is bound.
class StatBatchTemplate : public StatBatchRunDialog
{
protected:
    void SetUp() override
    {
        StatBatchRunDialog::SetUp();
        dialogs = std::make_shared<test_support::RecordingDialog>();
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        GiveTemplate();
        Open();
    }
    // The root's custom template (applying a model reads the model's own).
    void GiveTemplate()
    {
        // The book is moved into the source, which owns it from then on. Cell (1, 1) holds "saved"
        // as a mark, so the tests can tell the stored template from an edited copy, where they
        // write "edited".
        auto book = std::make_unique<TF1BookNew>();
        book->SetEntry(1, 1, QStringLiteral("saved"));
        clients->Source().SetCustomBook(std::move(book));
    }
    void TearDown() override
    {
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        StatBatchRunDialog::TearDown();
    }
    // The user's edit of the shown template.
    void Edit(const QString &text)
    {
        // Edits go to the dialog's working copy and not to the node's book, which is why Saved can
        // still return the old text. The modified flag is set explicitly, as the questions about
        // unsaved changes depend on it. A failed assertion here leaves this helper only; the
        // calling test runs on.
        ASSERT_TRUE(dialog->TemplateCopy());
        dialog->TemplateCopy()->SetEntry(1, 1, text);
        dialog->TemplateCopy()->SetModified(true);
    }
    // Reads the node's own book, not the dialog's copy. It needs a template on the root and must
    // not be called after the template has been deleted.
    QString Saved() const { return clients->Source().CustomBook()->Entry(1, 1); }
    std::shared_ptr<test_support::RecordingDialog> dialogs;
};

TEST_F(StatBatchTemplate, NodeWithATemplateOpensOnTheTemplatePage)
{
    TBatchRunDialog &d = *dialog;
    EXPECT_TRUE(d.tbViewCustomModel->isChecked());
    EXPECT_EQ(d.pcPresentation->currentWidget(), d.tchBandsView);
    EXPECT_TRUE(d.TemplateShown());
    EXPECT_EQ(d.TemplateCopy()->Entry(1, 1), QStringLiteral("saved"));
    EXPECT_TRUE(d.tbDeleteCustomModel->isEnabled());
    EXPECT_TRUE(d.tbRegenerateDefaultModel->isEnabled());
    EXPECT_FALSE(d.tbSaveCustomModelChanges->isEnabled());
    Edit(QStringLiteral("edited"));
    // Edit writes straight into the book without going through the view, so the test asks for the
    // button update itself before it looks at the save button.
    d.UpdateTemplateButtons();
    EXPECT_TRUE(d.tbSaveCustomModelChanges->isEnabled());
    // A node without one: the model page, nothing to delete or regenerate.
    d.BatchTree->setCurrentItem(d.BatchTree->topLevelItem(0)->child(0));
    EXPECT_FALSE(d.tbViewCustomModel->isChecked());
    EXPECT_EQ(d.pcPresentation->currentWidget(), d.tsModel);
    EXPECT_FALSE(d.TemplateShown());
    EXPECT_FALSE(d.tbDeleteCustomModel->isEnabled());
    EXPECT_FALSE(d.tbRegenerateDefaultModel->isEnabled());
}

// Leaving a node whose template was changed asks text 58 first.
TEST_F(StatBatchTemplate, UnsavedChangesAskedBeforeAnotherNode)
{
    // One answer to the question with the node selected afterwards, the text in the node's stored
    // template and the template's file name. With Yes the file is named after caption and model:
    // "Clients" and "Wide" give "Clients_Wide.vts". With Cancel and No no name is set.
    struct Case {
        const char *name;
        TMsgDlgBtn answer;
        TBatchReportNode *selected;
        QString saved, file;
    };
    const Case cases[] = {
        {"cancel stays", mbCancel, clients, QStringLiteral("saved"), QString()},
        {"no drops the edit", mbNo, visits, QStringLiteral("saved"), QString()},
        {"yes saves it", mbYes, visits, QStringLiteral("edited"), QStringLiteral("Clients_Wide.vts")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        // The order matters. Making the model current can replace the node's template with the
        // model's own, so the template is given after it, and BatchTreeChange then makes the
        // dialog take up the new template before it is edited.
        Model(clients, QStringLiteral("Wide"));
        GiveTemplate();
        dialog->BatchTreeChange();
        Edit(QStringLiteral("edited"));
        dialogs->messages.clear();
        dialogs->replies = {c.answer};
        dialog->BatchTree->setCurrentItem(dialog->BatchTree->topLevelItem(0)->child(0));
        EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Сохранить изменения в шаблоне?")});
        EXPECT_EQ(dialog->SelectedNode(), c.selected);
        EXPECT_EQ(Saved(), c.saved);
        EXPECT_EQ(clients->Source().BatchInfo().CustomF1FileName, c.file);
    }
    // Nothing changed: no question.
    dialogs->messages.clear();
    // After the last case Visits is selected, so the test goes back to Clients and leaves it
    // again. The copy taken up on return is unmodified, and leaving it must not ask.
    dialog->BatchTree->setCurrentItem(dialog->BatchTree->topLevelItem(0));
    dialog->BatchTree->setCurrentItem(dialog->BatchTree->topLevelItem(0)->child(0));
    EXPECT_TRUE(dialogs->messages.isEmpty());
}

TEST_F(StatBatchTemplate, RegenerateAndDeleteAskFirst)
{
    TBatchRunDialog &d = *dialog;
    // With a saved template, regenerating restores it (text 61).
    Edit(QStringLiteral("edited"));
    // Cancel comes first so that the edit is still there for the second click, where Yes replaces
    // it. The modified flag has to be cleared as well, or leaving the node would ask about changes
    // that no longer exist.
    dialogs->replies = {mbCancel};
    d.tbRegenerateDefaultModelClick();
    EXPECT_EQ(d.TemplateCopy()->Entry(1, 1), QStringLiteral("edited"));
    dialogs->replies = {mbYes};
    d.tbRegenerateDefaultModelClick();
    EXPECT_EQ(d.TemplateCopy()->Entry(1, 1), QStringLiteral("saved"));
    EXPECT_FALSE(d.TemplateCopy()->Modified());
    // Deleting (text 60): Cancel keeps it, Yes frees it.
    dialogs->replies = {mbCancel, mbYes};
    d.tbDeleteCustomModelClick();
    EXPECT_TRUE(clients->Source().CustomBook());
    d.tbDeleteCustomModelClick();
    EXPECT_FALSE(clients->Source().CustomBook());
    EXPECT_FALSE(d.TemplateShown());
    EXPECT_FALSE(d.tbDeleteCustomModel->isEnabled());
    // Without one the question is text 59; Cancel generates nothing.
    dialogs->replies = {mbCancel};
    d.tbRegenerateDefaultModelClick();
    EXPECT_FALSE(clients->Source().CustomBook());
    // The messages were never cleared, so this list covers the whole test in order: two questions
    // for regenerating, two for deleting and one for loading a generated template. A question too
    // many or too few anywhere above shows up here.
    EXPECT_EQ(dialogs->messages, (QStringList{QStringLiteral("Восстановить сохраненный ранее вид шаблона?"),
                                              QStringLiteral("Восстановить сохраненный ранее вид шаблона?"),
                                              QStringLiteral("Удалить шаблон и использовать генерируемый автоматически? "),
                                              QStringLiteral("Удалить шаблон и использовать генерируемый автоматически? "),
                                              QStringLiteral("Загрузить шаблон, генерируемый автоматически?")}));
}

// Leaving the template page asks about the changes; Cancel keeps it down.
TEST_F(StatBatchTemplate, ViewSwitchAsksAboutChanges)
{
    TBatchRunDialog &d = *dialog;
    Edit(QStringLiteral("edited"));
    dialogs->replies = {mbCancel};
    // A checkable button changes its state before its click handler runs, so the test unchecks it
    // first and then calls the handler. On Cancel the handler has to check the button again, or
    // button and page would disagree.
    d.tbViewCustomModel->setChecked(false);
    d.tbViewCustomModelClick();
    EXPECT_TRUE(d.tbViewCustomModel->isChecked());
    EXPECT_EQ(d.pcPresentation->currentWidget(), d.tchBandsView);
    dialogs->replies = {mbNo};
    d.tbViewCustomModel->setChecked(false);
    d.tbViewCustomModelClick();
    EXPECT_EQ(d.pcPresentation->currentWidget(), d.tsModel);
    // No lets the page change and drops the edit: the node's template still has its old text.
    EXPECT_EQ(Saved(), QStringLiteral("saved"));
}

// The band of a template row comes from the marker in its first column.
TEST(StatBatchTemplateBand, BandAfterTheDotAndItsDigits)
{
    // "RepDETAIL.12DET3" shows the steps: everything through the first dot goes, then the digits
    // 12, then the trailing 3, which leaves DET. One or three trailing digits are dropped, but
    // four, as in DET1234, stay part of the name. In "RepHEAD.3DET.2" the part after the second
    // dot is kept, and an empty marker gives an empty band.
    const std::pair<const char *, const char *> cases[] = {
        {"RepDETAIL.12DET3", "DET"},      {"RepDETAIL.5DET", "DET"},       {"RepDETAIL.5DET123", "DET"},
        {"RepDETAIL.5DET1234", "DET1234"}, {"RepDETAIL.5DETAIL", "DETAIL"}, {"RepTITLE.7TITLE", "TITLE"},
        {"RepHEAD.3DET.2", "DET.2"},       {"", ""},
    };
    for (const auto &[marker, band] : cases)
        EXPECT_EQ(TBatchRunDialog::TemplateBand(QString::fromLatin1(marker)), QString::fromLatin1(band)) << marker;
}

// A double click in the field list writes the field into the template's
// current cell: the node's own columns with the band of the row, a child's
// with the child's caption.
TEST_F(StatBatchTemplate, FieldListWritesTheFieldIntoTheCurrentCell)
{
    // One report column of each of the two nodes' rows.
    batch->PrepareNodes(false);
    clients->OpenEmpty();
    visits->OpenEmpty();
    // Finds the column by field name and gives it a title and position 0 in the detail order,
    // which makes it a report column. A name that is not found changes nothing, and the check of
    // the field list below would then fail.
    const auto column = [](TBatchReportNode *node, const char *name) {
        TInfoList &list = node->Source().Columns();
        for (int i = 0; i < list.Count(); ++i)
            if (list.GetItem(i)->GetFieldName() == QLatin1String(name)) {
                list.GetItem(i)->Title = QStringLiteral("Title of ") + QLatin1String(name);
                list.GetItem(i)->SetOrder(TDataFieldInfo::DetailOrder, 0);
            }
    };
    column(clients, "NAME");
    column(visits, "ITEMS_ID");
    // The marker goes into the first column of row 2 of the stored template, and it has to be
    // there before Open, which makes the working copy. By the band rule it reads as DET, the
    // prefix expected for a field written in that row.
    clients->Source().CustomBook()->SetEntry(2, 1, QStringLiteral("RepDETAIL.4DET1"));
    Open();
    TBatchRunDialog &d = *dialog;
    QStringList lines;
    for (int i = 0; i < d.lbNodeAvailableFieldList->count(); ++i)
        lines << d.lbNodeAvailableFieldList->item(i)->text();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Title of NAME"), QStringLiteral("Visits: Title of ITEMS_ID")}));
    // Row 2 carries the marker, so the node's own field becomes [DET.NAME]. The child's field goes
    // to row 3, which has no marker, and takes the caption Visits as its prefix instead.
    d.F1CustomModel->SetActiveCell(2, 3);
    Q_EMIT d.lbNodeAvailableFieldList->itemDoubleClicked(d.lbNodeAvailableFieldList->item(0));
    EXPECT_EQ(d.TemplateCopy()->Entry(2, 3), QStringLiteral("[DET.NAME]"));
    EXPECT_TRUE(d.TemplateCopy()->Modified());
    EXPECT_TRUE(d.tbSaveCustomModelChanges->isEnabled());
    d.F1CustomModel->SetActiveCell(3, 2);
    Q_EMIT d.lbNodeAvailableFieldList->itemDoubleClicked(d.lbNodeAvailableFieldList->item(1));
    EXPECT_EQ(d.TemplateCopy()->Entry(3, 2), QStringLiteral("[Visits.ITEMS_ID]"));
    // Nothing is written while no template is shown.
    dialogs->replies = {mbYes};
    d.tbDeleteCustomModelClick();
    // The handler is called directly after the template was deleted. It has to notice that there
    // is no copy to write to and must not create one.
    d.lbNodeAvailableFieldListDblClick(d.lbNodeAvailableFieldList->item(0));
    EXPECT_FALSE(d.TemplateCopy());
}

// The run dialog with the run itself recorded: the result kind in force,
// and the design combo moved as a run may leave it.
class TRecordingRunDialog : public TBatchRunDialog
{
public:
    using TBatchRunDialog::TBatchRunDialog;
    void RunReport(int, const TOpenReportExtParams *) override
    {
        // The kind is read during the run, because a one-off kind is in force only that long;
        // after the call the dialog is back at its usual kind.
        kinds << ResultKind();
        // With the signals blocked, the combo loses its entry without the dialog's handlers
        // noticing. The caller cannot react to a change here and has to restore the selection
        // itself after the run.
        const QSignalBlocker block(cbDesignModels);
        cbDesignModels->setCurrentIndex(-1);
    }
    QList<int> kinds;
};

// Preview and the one-off result kinds ask about the template's changes
// first; Cancel runs nothing, and the model combos keep their entries.
TEST_F(StatBatchTemplate, RunsAskAboutTheTemplateFirst)
{
    // The raw pointer is kept next to the owning one because kinds belongs to the recording class
    // and cannot be reached through the base pointer. The reset frees the dialog opened in SetUp
    // before the new one is bound to the batch.
    auto *d = CreateForm<TRecordingRunDialog>();
    dialog.reset(d);
    d->SetBatch(batch->GetStatReport(), nullptr, batch.get());
    Model(clients, QStringLiteral("Wide"));
    GiveTemplate();
    d->BatchTreeChange();
    const int kind = d->ResultKind(), design = d->cbDesignModels->currentIndex();
    // The run sets the index to -1, so the check for a restored entry means something only if the
    // index was not -1 to begin with.
    ASSERT_GE(design, 0);
    // The action's data is one less than the result kind it selects, so 1 is added to get the
    // number that the recorded run should report.
    const int dbase = d->miDBaseFile->data().toInt() + 1;
    struct Case {
        const char *name;
        bool oneOff, edited;
        TMsgDlgBtn answer;
        QList<int> kinds;
    };
    const Case cases[] = {
        {"preview, cancel", false, true, mbCancel, {}},
        {"one-off kind, cancel", true, true, mbCancel, {}},
        {"preview, no", false, true, mbNo, {kind}},
        {"one-off kind, no", true, true, mbNo, {dbase}},
        {"unchanged", false, false, mbCancel, {kind}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        d->kinds.clear();
        // The unchanged case makes no edit and relies on the case before it: there the answer No
        // dropped the last edit. Placed after a Cancel case it would find the copy still modified
        // and be asked about it.
        if (c.edited)
            Edit(QStringLiteral("edited"));
        dialogs->messages.clear();
        // The unchanged case has Cancel as its reply on purpose: a question asked by mistake would
        // stop the run, and the missing kind would show it.
        dialogs->replies = {c.answer};
        if (c.oneOff)
            d->miExcelFileClick(d->miDBaseFile);
        else
            d->tbPreviewClick();
        EXPECT_EQ(dialogs->messages.size(), c.edited ? 1 : 0);
        EXPECT_EQ(d->kinds, c.kinds);
        EXPECT_EQ(d->ResultKind(), kind);
        EXPECT_EQ(d->cbDesignModels->currentIndex(), design);
        EXPECT_EQ(Saved(), QStringLiteral("saved"));
    }
}

// ------------------------------------------------------------ node settings

// "Не печатать" leaves only itself, OK and Cancel; the title and the table
// header switches take their dependants with them.
TEST_F(StatBatchRunDialog, NodeSettingsSwitchesFollowTheirMasters)
{
    // The three dependants start as true, so unchecking them is a real change that the dialog has
    // to make when a master switch goes off.
    TBatchReportGenerationInfo &own = clients->Source().BatchInfo();
    own.PrintTitleAlways = true;
    own.PrintTableHeaderAlways = true;
    own.PrintTableHeaderOnEachPage = true;
    TfmBatchNodeProps d(own);
    d.chbPrintTitle->setChecked(false);
    EXPECT_FALSE(d.chbPrintTitleAlwais->isChecked());
    EXPECT_FALSE(d.chbPrintTitleAlwais->isEnabled());
    d.chbPrintTableHeader->setChecked(false);
    for (QCheckBox *c : {d.chbPrintTableHeaderAlwais, d.chbPrintTableHeaderOnEachPage}) {
        EXPECT_FALSE(c->isChecked());
        EXPECT_FALSE(c->isEnabled());
    }
    // Switching the master on again enables the dependant. The table header master is left off,
    // which the last check of this test uses.
    d.chbPrintTitle->setChecked(true);
    EXPECT_TRUE(d.chbPrintTitleAlwais->isEnabled());

    d.chbNotPrint->setChecked(true);
    QStringList enabled;
    // findChildren goes through all levels, so the parent test keeps just the controls that sit
    // directly on the dialog. OK and Cancel are not in the expected list because they have another
    // parent; they are checked on their own below.
    for (QWidget *w : d.findChildren<QWidget *>())
        if ((qobject_cast<QCheckBox *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QTabWidget *>(w) ||
             qobject_cast<QPushButton *>(w)) &&
            w->isEnabled() && w->parentWidget() == &d)
            enabled << w->objectName();
    enabled.sort();
    EXPECT_EQ(enabled, (QStringList{"chbNotPrint"}));
    EXPECT_TRUE(d.bOk->isEnabled());
    EXPECT_TRUE(d.bCancel->isEnabled());
    d.chbNotPrint->setChecked(false);
    EXPECT_TRUE(d.chbAjustColumns->isEnabled());
    EXPECT_TRUE(d.edRowHeightLimit->isEnabled());
    // Turning the print switch back on must not simply enable everything. The table header is
    // still off, so its dependants stay disabled while the independent controls come back.
    EXPECT_FALSE(d.chbPrintTableHeaderAlwais->isEnabled());
}

// The node's settings take the dialog's only on OK; the detail switch, a
// cell style and the row height limit travel with the batch switches.
TEST_F(StatBatchRunDialog, NodeSettingsCopiedBackOnlyOnOk)
{
    // The cancelled pass runs first, against settings that are still at their defaults. After the
    // accepted pass the node would already hold the new values, and a cancel that copied them by
    // mistake could not be seen.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        BatchDialogRunner() = [ok](QDialog *dialog) {
            auto *d = qobject_cast<TfmBatchNodeProps *>(dialog);
            d->chbStartNewPage->setChecked(true);
            // The switch is the reverse of the stored setting: a checked "hide" box becomes
            // ShowDetail false, hence the !ok in the check below.
            d->chbHideDetails->setChecked(true);
            d->cseTitle->edtTitleText->setText(QStringLiteral("Clients of the day"));
            // The number is typed with a decimal comma and has to arrive as 2.5.
            d->edRowHeightLimit->setText(QStringLiteral("2,5"));
            d->done(ok ? QDialog::Accepted : QDialog::Rejected);
            return ok;
        };
        clients->EditNodeSettings();
        const TBatchReportGenerationInfo &s = clients->Source().BatchInfo();
        EXPECT_EQ(s.StartNewPage, ok);
        EXPECT_EQ(s.ShowDetail, !ok);
        EXPECT_EQ(s.TitleStyle.Text, ok ? QStringLiteral("Clients of the day") : QString());
        EXPECT_DOUBLE_EQ(s.MaxDetailRowHeight, ok ? 2.5 : 0);
    }
    // A row height that is no number keeps the dialog open.
    TfmBatchNodeProps d(clients->Source().BatchInfo());
    d.show();
    // With text that is no number, done reports through the message hook and returns without
    // closing, so the dialog is still visible afterwards although it was asked to accept.
    d.edRowHeightLimit->setText(QStringLiteral("tall"));
    d.done(QDialog::Accepted);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(StatBatchRunDialog, PageSetupCopiedBackOnlyOnOk)
{
    struct Case {
        const char *name;
        QString top;
        bool ok, changed;
    };
    const Case cases[] = {
        {"ok", QStringLiteral("2,5"), true, true},
        {"cancel", QStringLiteral("2,5"), false, false},
        {"not a number", QStringLiteral("high"), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are reset for each case, since the accepted case changes them. The cases
        // that must change nothing then compare against 1 and false.
        batch->PageSetup().SetTopMargin(1);
        batch->PageSetup().UseReportFooterBand = false;
        bool stayedOpen = false;
        BatchDialogRunner() = [&](QDialog *dialog) {
            auto *d = qobject_cast<TfmBatchRepPageProps2 *>(dialog);
            d->show();
            d->TMrgEdt->setText(c.top);
            d->chkUseReportFooterBand->setChecked(true);
            d->done(c.ok ? QDialog::Accepted : QDialog::Rejected);
            // A refused input leaves the dialog visible after done, and that is how the runner
            // recognises it. The runner then returns false, so EditBatchPageSetup copies nothing
            // back. Of the three cases only "high" with OK ends this way, with one message.
            stayedOpen = d->isVisible();
            return d->result() == QDialog::Accepted && !stayedOpen;
        };
        EXPECT_EQ(EditBatchPageSetup(*batch), c.changed);
        EXPECT_EQ(stayedOpen, c.ok && !c.changed);
        EXPECT_DOUBLE_EQ(batch->PageSetup().TopMargin(), c.changed ? 2.5 : 1);
        EXPECT_EQ(batch->PageSetup().UseReportFooterBand, c.changed);
        EXPECT_EQ(messages.size(), stayedOpen ? 1 : 0);
        messages.clear();
    }
}

// ------------------------------------------------------------ export

class StatBatchExport : public StatBatchRunDialog
{
protected:
    void SetUp() override
    {
        StatBatchRunDialog::SetUp();
        // The data is loaded before the dialog is opened, so the exports have records to write for
        // each node.
        OpenRoot();
        batch->LoadData();
        Open();
        // The settings file and the export folder lie in the temporary folder, so stored names
        // cannot come from earlier runs. The folder itself is not created here; out ends with a
        // slash, so file names can be appended directly.
        dialog->ParamSettingsFile = dir.filePath(QStringLiteral("params.ini"));
        out = dir.filePath(QStringLiteral("out")) + QLatin1Char('/');
    }
    // The files of the export folder, sorted.
    QStringList Files() const
    {
        // For a folder that does not exist the list is empty, so the same check covers an export
        // that created no folder and one that wrote no file.
        QStringList names = QDir(out).entryList(QDir::Files, QDir::Name);
        return names;
    }
    void Export(int kind)
    {
        dialog->SetResultKind(kind);
        TExtendedParam params;
        // ExportFile carries a folder here, not a file; the file names inside it are worked out
        // per node.
        params.ExportFile = out;
        dialog->ExportToFile(params);
    }
    QString Stored(const char *caption)
    {
        // Opens the settings file with an ini object of its own, so the value returned is what the
        // export left in the file and not what the dialog remembers.
        TIniFileFake ini(dialog->ParamSettingsFile);
        return ini.ReadString(QStringLiteral("DBF_FILE_NAMES"), QString::fromLatin1(caption), {});
    }
    QString out;
};

TEST_F(StatBatchExport, NodeFilesNamedByCaptionsStoredNamesOrTheDialog)
{
    struct Case {
        const char *name;
        bool selectFile;
        QString stored;
        // In the dialog: the Visits line's new name, and OK.
        QString typed;
        bool ok;
        int kind;
        QStringList files;
        QString storedAfter;
    };
    // Kind 3 writes .dbf files and kind 4 .db files. A node takes its caption as file name unless
    // a name is stored, as "visits_day" replaces Visits in the second case. A name typed in the
    // dialog is stored for later exports, but only on OK: the cancelled case leaves neither files
    // nor a stored name.
    const Case cases[] = {
        {"captions", false, {}, {}, true, 3, {"Clients.dbf", "Items.dbf", "Visits.dbf"}, {}},
        {"stored name", false, "visits_day", {}, true, 3, {"Clients.dbf", "Items.dbf", "visits_day.dbf"}, "visits_day"},
        {"typed name", true, {}, "visits", true, 4, {"Clients.db", "Items.db", "visits.db"}, "visits"},
        {"cancelled", true, {}, "visits", false, 3, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All three places that can carry a name or a file from one case to the next are cleared:
        // the folder, the stored names and the names kept in the dialog. Removing the folder also
        // means that the export has to create it.
        QDir(out).removeRecursively();
        TIniFileFake(dialog->ParamSettingsFile).EraseSection(QStringLiteral("DBF_FILE_NAMES"));
        dialog->NodeFileNames.clear();
        messages.clear();
        if (!c.stored.isEmpty())
            TIniFileFake(dialog->ParamSettingsFile)
                .WriteString(QStringLiteral("DBF_FILE_NAMES"), QStringLiteral("Visits"), c.stored);
        dialog->GetReport()->RunOptions.SelectFile = c.selectFile;
        int shown = 0;
        BatchDialogRunner() = [&](QDialog *d) {
            ++shown;
            auto *names = qobject_cast<TSaveBatchDBFDialog *>(d);
            EXPECT_EQ(names->Folder(), out);
            EXPECT_EQ(names->FileNamesList->rowCount(), 3);
            // Row 1 is Visits, because the rows follow the order of the nodes and not the
            // alphabet. This runner is reached only when SelectFile is set, which the count of
            // shown dialogs confirms.
            EXPECT_TRUE(names->SetFileName(1, c.typed));
            return c.ok;
        };
        Export(c.kind);
        EXPECT_EQ(shown, c.selectFile ? 1 : 0);
        EXPECT_EQ(Files(), c.files);
        EXPECT_EQ(Stored("Visits"), c.storedAfter);
        QString folder = out;
        // The message names the folder without its closing slash, so one character is cut off
        // before comparing.
        folder.chop(1);
        EXPECT_EQ(messages, c.files.isEmpty() ? QStringList() : QStringList{QStringLiteral("Результат сохранен в папку %1.").arg(folder)});
    }
}

// A node whose own export wrote its file is not written again.
TEST_F(StatBatchExport, FileOfANodesOwnExportIsKept)
{
    QDir().mkpath(out);
    QFile own(out + QStringLiteral("Visits.dbf"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("own");
    own.close();
    // The node's own result kind is set to the kind of the export, 3, as if the node had written
    // this file itself. The content "own" tells at the end whether the file was kept or written
    // over.
    visits->ResultKind = 3;
    Export(3);
    EXPECT_EQ(Files(), (QStringList{"Clients.dbf", "Items.dbf", "Visits.dbf"}));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), QByteArray("own"));
}

// A stored name leading out of the folder is refused before any file is
// written.
TEST_F(StatBatchExport, NameOutsideTheFolderRefused)
{
    // From the export folder this name would lead to items.dbf one level up, which the last check
    // looks for. Items is the last node, so an empty export folder shows that the names are
    // checked before Clients and Visits are written.
    TIniFileFake(dialog->ParamSettingsFile)
        .WriteString(QStringLiteral("DBF_FILE_NAMES"), QStringLiteral("Items"), QStringLiteral("../items"));
    try {
        Export(3);
        ADD_FAILURE() << "no error";
    } catch (const EStatBatchError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("../items")));
    }
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("items.dbf"))));
}

TEST_F(StatBatchRunDialog, ExportNamesRefusedWithTheirErrors)
{
    struct Case {
        const char *name;
        QString typed, message;
    };
    // "CLIENTS" collides with the first line's Clients, so names are compared without regard to
    // case. A backslash counts as a folder separator just like a slash.
    const Case cases[] = {
        {"empty", QStringLiteral("  "), QStringLiteral("Пожалуйста укажите имя файла!")},
        {"another line's", QStringLiteral("CLIENTS"), QStringLiteral("Имя файла должно быть уникальным!")},
        {"parent folder", QStringLiteral("../visits"), QStringLiteral("The file name \"../visits\" is not a plain file name.")},
        {"sub folder", QStringLiteral("a\\visits"), QStringLiteral("The file name \"a\\visits\" is not a plain file name.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        TSaveBatchDBFDialog d;
        d.SetNames(QStringLiteral("/tmp/"), {QStringLiteral("Clients=Clients"), QStringLiteral("Visits=Visits")});
        // Setting the cell's text sets off the same change signal as typing. After the message the
        // dialog has to put the old name back, so the cell and Names both still say Visits.
        d.FileNamesList->item(1, 1)->setText(c.typed);
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_EQ(d.FileNamesList->item(1, 1)->text(), QStringLiteral("Visits"));
        EXPECT_EQ(d.Names(), (QStringList{"Clients=Clients", "Visits=Visits"}));
    }
    // The caption column is not editable; the list shrinks to fit a low screen.
    TSaveBatchDBFDialog d;
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << QStringLiteral("N%1=N%1").arg(i);
    d.SetNames(QStringLiteral("/tmp/"), many);
    EXPECT_FALSE(d.FileNamesList->item(0, 0)->flags() & Qt::ItemIsEditable);
    // With room for 2000 the forty lines make a tall dialog; with 400 the dialog has to stay
    // within the limit by making the list smaller.
    d.FitToLines(2000);
    const int tall = d.height();
    d.FitToLines(400);
    EXPECT_LE(d.height(), 400);
    EXPECT_LT(d.FileNamesList->height(), tall);
}

// ------------------------------------------------------------ sort order

class StatBatchOrderDialog : public StatBatchRunDialog
{
protected:
    // NAME (titled), CODE (no title) and the two key columns; the order
    // CODE descending, a field that is not selected, NAME ascending.
    void Fill(TDBRequest &r)
    {
        // The title may be empty. NAME gets "Client", so the order box shows Client for it while
        // the field grid shows NAME; CODE has no title and appears under its own name in both.
        const auto select = [&](const char *name, const char *title) {
            TSelectItem *s = r.Select().Add();
            s->SetText(QString::fromLatin1(name));
            s->Title = QString::fromLatin1(title);
        };
        select("NAME", "Client");
        select("CODE", "");
        select(BatchRecordKey, "");
        select(BatchMasterKey, "");
        const auto order = [&](const char *name, bool desc) {
            TOrderItem *o = r.Order().Add();
            o->SetText(QString::fromLatin1(name));
            o->Desc = desc;
        };
        // The name is written in lower case on purpose: the dialog has to match it to the selected
        // CODE and give it back in that spelling. MISSING matches no selected field and is dropped
        // from the order.
        order("code", true);
        order("MISSING", false);
        order("NAME", false);
    }
    static QStringList Lines(const TDbRequestOrderEditDialog &d)
    {
        QStringList out;
        for (int i = 0; i < d.ListBoxOrder->count(); ++i)
            out << d.ListBoxOrder->item(i)->text();
        return out;
    }
};

TEST_F(StatBatchOrderDialog, ListsTheFieldsButTheKeysAndKeepsTheKnownOrder)
{
    TDBRequest request;
    Fill(request);
    TDbRequestOrderEditDialog d;
    d.SetRequest(request, QStringLiteral("Visits"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Задать сортировку результата запроса - Visits"));
    ASSERT_EQ(d.GFields->rowCount(), 2);
    EXPECT_EQ(d.GFields->item(0, 0)->text(), QStringLiteral("NAME"));
    EXPECT_EQ(d.GFields->item(1, 0)->text(), QStringLiteral("CODE"));
    EXPECT_EQ(Lines(d), (QStringList{"По возрастанию", "      CODE", "      Client"}));
    EXPECT_EQ(d.OrderLines(), (QStringList{"CODE DESC", "NAME"}));
}

// Each operation from the same start: the lines CODE DESC, NAME with the
// given line selected (and the given grid row current for tbIn).
TEST_F(StatBatchOrderDialog, LineOperations)
{
    struct Case {
        const char *name;
        int line, row;
        std::function<void(TDbRequestOrderEditDialog &)> act;
        QStringList lines;
        int selected;
    };
    const Case cases[] = {
        {"in: already listed", 2, 0, [](auto &d) { d.tbInClick(); }, {"CODE DESC", "NAME"}, 2},
        {"out: last line selects the one above", 2, 0, [](auto &d) { d.tbOutClick(); }, {"CODE DESC"}, 1},
        {"out: line 1 keeps line 1", 1, 0, [](auto &d) { d.tbOutClick(); }, {"NAME"}, 1},
        {"out: never the header", 0, 0, [](auto &d) { d.tbOutClick(); }, {"CODE DESC", "NAME"}, 0},
        {"up", 2, 0, [](auto &d) { d.MoveLine(-1); }, {"NAME", "CODE DESC"}, 1},
        {"up: never above the header", 1, 0, [](auto &d) { d.MoveLine(-1); }, {"CODE DESC", "NAME"}, 1},
        {"down", 1, 0, [](auto &d) { d.MoveLine(1); }, {"NAME", "CODE DESC"}, 2},
        {"down: never past the end", 2, 0, [](auto &d) { d.MoveLine(1); }, {"CODE DESC", "NAME"}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDBRequest request;
        Fill(request);
        TDbRequestOrderEditDialog d;
        d.SetRequest(request, QString());
        d.ListBoxOrder->setCurrentRow(c.line);
        d.GFields->setCurrentCell(c.row, 0);
        c.act(d);
        EXPECT_EQ(d.OrderLines(), c.lines);
        EXPECT_EQ(d.ListBoxOrder->currentRow(), c.selected);
    }
    // A new field comes in ascending, and double clicking the grid does the same.
    TDBRequest request;
    Fill(request);
    TDbRequestOrderEditDialog d;
    d.SetRequest(request, QString());
    // CODE, which was descending, is taken out and then added again from grid row 1. It returns at
    // the end and ascending, so the old direction is not remembered: CODE DESC, NAME becomes NAME,
    // CODE.
    d.ListBoxOrder->setCurrentRow(1);
    d.tbOutClick();
    d.GFields->setCurrentCell(1, 0);
    d.tbInClick();
    EXPECT_EQ(d.OrderLines(), (QStringList{"NAME", "CODE"}));
}

// OK rebuilds the design request's order; the node keeps it in its
// ITEMS_REQUEST_ORDER line; Cancel changes nothing.
TEST_F(StatBatchOrderDialog, ResultWrittenToTheNodesOrderLine)
{
    // The requests have to be built first, as DesignRequest is dereferenced in the next line.
    visits->BuildRequests();
    Fill(*visits->DesignRequest());
    // Cancel runs first and must leave ResultOrder empty. It must also leave the design request
    // alone, since the second pass starts from the same lines, CODE DESC and NAME.
    for (const bool ok : {false, true}) {
        BatchDialogRunner() = [ok](QDialog *dialog) {
            auto *d = qobject_cast<TDbRequestOrderEditDialog *>(dialog);
            // NAME descending, then CODE ascending.
            d->ListBoxOrder->setCurrentRow(2);
            d->MoveLine(-1);
            d->ListBoxOrder->item(1)->setCheckState(Qt::Unchecked);
            d->ListBoxOrder->item(2)->setCheckState(Qt::Checked);
            return ok;
        };
        visits->EditResultOrder();
        EXPECT_EQ(visits->ResultOrder, ok ? QStringLiteral("NAME=D,CODE=A") : QString());
    }
    // Saving the whole batch has to write the same text, with the node's TreeKey as the key of its
    // line.
    TIniFileFake ini(dir.filePath(QStringLiteral("Daily.ini")));
    batch->SaveToIni(ini);
    EXPECT_EQ(ini.ReadString(QStringLiteral("ITEMS_REQUEST_ORDER"), visits->TreeKey(), {}),
              QStringLiteral("NAME=D,CODE=A"));
}

} // namespace test_batchrundialog_cpp
