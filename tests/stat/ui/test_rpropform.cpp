// The run and presentation form: which pages and items it shows for each
// report, one-off runs from the result-kind menu, the result models and
// their rights, the update button, the drill-down handler of the main form
// and a list's grid report reaching the form.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/expr/exprparser.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/documents/reportlinks.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/main/protomain.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/ui/dialogs/fielddlg.h"
#include "orv_lib/rgen_lib/ui/dialogs/layoutlists.h"
#include "orv_lib/stat/models/modellist.h"
#include "orv_lib/stat/ui/dialogs/modelpropform.h"
#include "orv_lib/stat/ui/dialogs/statresoptions.h"
#include "orv_lib/stat/ui/run/rpropform.h"
#include "orv_lib/stat/ui/statservices.h"
#include "tests/stat/ui/statprm_fixture.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_rpropform_cpp {

using statprm_fixture::StatPrmTest;

// A form that records the runs instead of making results: a file kind
// as an export, any other kind as a result made in the run's mode.
class TRecordingRunForm : public TRPropForm
{
    ORV_COMPONENT_CLASS(TRecordingRunForm, TRPropForm)
public:
    using TRPropForm::TRPropForm;
    using TRPropForm::RunReport;
    void RunReport(int Mode, const TOpenReportExtParams *) override
    {
        if (IsFileResultKind(ResultKind()))
            record(QStringLiteral("export"), -1);
        else
            record(QStringLiteral("produce"), Mode);
    }
    QStringList Runs;
    bool Fail = false;

private:
    void record(const QString &What, int Mode)
    {
        Runs << QStringLiteral("%1 %2 kind %3").arg(What).arg(Mode).arg(ResultKind());
        if (Fail)
            throw Exception(QStringLiteral("run failed"));
    }
};

class RunFormTest : public StatPrmTest
{
protected:
    void SetUp() override
    {
        StatPrmTest::SetUp();
        dialogs = std::make_shared<test_support::RecordingDialog>();
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        TRPropForm::RunFormShowFlag() = true;
    }
    void TearDown() override
    {
        delete run;
        run = nullptr;
        TRPropForm::RunFormShowFlag() = false;
        TRPropForm::DialogRunner() = nullptr;
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        StatPrmTest::TearDown();
    }
    // A form bound to the report: with a parameform form over one filter
    // row, or to a copy of the header without one; then shown (hidden:
    // the show flag).
    TRecordingRunForm &Open(bool WithParams)
    {
        delete run;
        run = CreateForm<TRecordingRunForm>();
        if (WithParams) {
            if (lastId == 0)
                Row("F", {{"NAME", "S"}});
            Bind();
            run->SetReport(form->GetStatReport(), form, nullptr);
        } else {
            run->SetReport(&Header(), nullptr, nullptr);
        }
        run->ShowForm();
        return *run;
    }
    // Whether the update button's entry of the tool bar shows.
    static bool UpdateShown(const TRPropForm &f)
    {
        for (QAction *entry : f.ToolBar1->actions())
            if (f.ToolBar1->widgetForAction(entry) == f.tbUpdate)
                return entry->isVisible();
        return false;
    }
    std::shared_ptr<test_support::RecordingDialog> dialogs;
    TRecordingRunForm *run = nullptr;
};

TEST_F(RunFormTest, PagesAndItemsFollowKindParamFormRightsAndFastReport)
{
    struct {
        const char *Name;
        int Kind;
        bool Params;
        int Rights;
        bool FastReport;
        // filters page, its tab, presentation page, its tab, active page
        bool Filters, FiltersTab, Presentation, PresentationTab;
        const char *Active;
        bool Grid, InputOrder, ModelsOrder, SaveAs, ModelTool;
    } cases[] = {
        {"ordinary, parameters, all rights", 0, true, 3, false, true, true, true, true, "tsFilters", true, true,
         true, true, true},
        {"ordinary, no parameters", 0, false, 3, false, false, false, true, true, "tsPresentation", false, false,
         true, true, true},
        {"rights 0: filters without their tab", 0, false, 0, false, true, false, false, true, "tsFilters", false,
         false, false, false, true},
        {"private report, local rights", 0, true, 1, false, true, true, true, true, "tsFilters", true, true, true,
         true, true},
        {"private report, global rights only", 0, true, 2, false, true, true, false, true, "tsFilters", true, true,
         false, true, true},
        {"batch: no grid item", 1, true, 3, false, true, true, true, true, "tsFilters", false, true, true, true,
         true},
        {"FastReport: no presentation, tab and model tool", 0, false, 3, true, false, false, false, false,
         "tsDebug", false, false, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Header().Kind = c.Kind;
        Header().RunOptions.ModelRights = quint8(c.Rights);
        Header().RunOptions.UseFastReport = c.FastReport;
        Header().RunOptions.ResultKind = 1;
        TRPropForm &f = Open(c.Params);
        EXPECT_EQ(f.PageVisible(f.tsFilters), c.Filters);
        EXPECT_EQ(f.TabVisible(f.tsFilters), c.FiltersTab);
        EXPECT_EQ(f.PageVisible(f.tsPresentation), c.Presentation);
        EXPECT_EQ(f.TabVisible(f.tsPresentation), c.PresentationTab);
        EXPECT_FALSE(f.TabVisible(f.tsDebug));
        if (c.Filters || c.Presentation) {
            EXPECT_EQ(f.ActivePage()->objectName(), QLatin1String(c.Active));
        }
        EXPECT_EQ(f.miGrid->isVisible(), c.Grid);
        EXPECT_EQ(f.mFilter->isVisible(), c.InputOrder);
        EXPECT_EQ(f.mModels->isVisible(), c.ModelsOrder);
        EXPECT_EQ(f.tbSaveAs->isEnabled(), c.SaveAs);
        EXPECT_EQ(!f.pPresentationTool->isHidden(), c.ModelTool);
        EXPECT_FALSE(f.miParadoxFile->isVisible());
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Rapport - Report"));
    }
}

TEST_F(RunFormTest, AMenuRunUsesItsKindOnceAndKeepsTheKindInForce)
{
    Header().RunOptions.ResultKind = 1;
    Header().RunOptions.ModelRights = 3;
    TRecordingRunForm &f = Open(false);
    ASSERT_EQ(f.ResultKind(), 1);
    f.miGrid->trigger();
    f.miParadoxFile->trigger(); // hidden, but the kind still runs
    f.miExcelFile->trigger();
    f.tbPrint->click();
    EXPECT_EQ(f.Runs, (QStringList{"produce 0 kind 2", "export -1 kind 4", "produce 0 kind 5", "produce 1 kind 1"}));
    EXPECT_EQ(f.ResultKind(), 1);
    // Also after a failed run; the error is shown, not passed on.
    f.Fail = true;
    f.miDBaseFile->trigger();
    EXPECT_EQ(f.Runs.last(), QStringLiteral("export -1 kind 3"));
    EXPECT_EQ(f.ResultKind(), 1);
    EXPECT_TRUE(f.tbPrint->isEnabled());
}

TEST_F(RunFormTest, TheExportItemNamesItsFormatOrItsAbsence)
{
    TRPropForm &f = Open(false);
    EXPECT_EQ(f.miADOExport->text(), QStringLiteral("Экспорт через ADO(не задана настройка)"));
    EXPECT_FALSE(f.miADOExport->isEnabled());
    Header().RunOptions.ADOExportTypeName = QStringLiteral("CSV");
    TRPropForm &g = Open(false);
    EXPECT_EQ(g.miADOExport->text(), QStringLiteral("Экспорт через ADO(CSV)"));
    EXPECT_TRUE(g.miADOExport->isEnabled());
}

TEST_F(RunFormTest, UpdateButtonNeedsAParameterFormAndAnUpdateTable)
{
    Header().UpdateTable = QStringLiteral("KINDS");
    EXPECT_FALSE(UpdateShown(Open(false)));
    try {
        run->tbUpdateClick();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("RPropForm: not assigned ParamsController"));
    }
    EXPECT_TRUE(UpdateShown(Open(true)));
    Header().UpdateTable.clear();
    EXPECT_FALSE(UpdateShown(Open(true)));

    TRPropForm bare;
    try {
        bare.GetReport();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error at RPropForm: not assigned report."));
    }
}

TEST_F(RunFormTest, ResultOptionsOnOkSetTheHeaderAndTheKindInForce)
{
    Header().RunOptions.ResultKind = 1;
    Header().RunOptions.ModelRights = 3;
    TRPropForm &f = Open(false);
    bool cancel = false;
    TRPropForm::DialogRunner() = [&](QDialog *d) {
        auto *o = qobject_cast<TfStatResOptions *>(d);
        EXPECT_FALSE(o->fGrid->isEnabled()); // no parameter form
        EXPECT_TRUE(o->pTopRecs->isHidden());
        EXPECT_EQ(o->SelectedKind(), cancel ? 5 : 1); // the header's kind
        o->fExcel->setChecked(true);
        o->ResultKindClick();
        o->fFile->setText(QStringLiteral("out.xls"));
        o->bOkClick();
        return !cancel;
    };
    f.mResult->trigger();
    EXPECT_EQ(f.ResultKind(), 5);
    EXPECT_EQ(f.GetReport()->RunOptions.ResultKind, 5);
    EXPECT_EQ(f.GetReport()->RunOptions.FileName, QStringLiteral("out.xls"));
    EXPECT_FALSE(f.tbPrint->isEnabled());
    EXPECT_TRUE(f.cbRunModels->isEnabled());
    // Cancel changes nothing.
    cancel = true;
    f.GetReport()->RunOptions.FileName.clear();
    f.tbConfig->click();
    EXPECT_TRUE(f.GetReport()->RunOptions.FileName.isEmpty());
}

// ---- result models

QByteArray model(const char *title) { return QByteArray("[Model info]\r\nName=") + title + "\r\nAFCode=C\r\n"; }

class RunFormModels : public RunFormTest
{
protected:
    // A shared report with one local and one global model.
    TRPropForm &OpenModels(bool Locked, int Rights = 3)
    {
        for (const char *folder : {"PrivModels", "Models"})
            QDir(Root() + QLatin1String(folder)).removeRecursively();
        Header().Name = QStringLiteral("R");
        Header().Shared = true;
        Header().Locked = Locked;
        Header().RunOptions.ModelRights = quint8(Rights);
        Header().RunOptions.ResultKind = 1;
        FreeIniFileCash();
        localFile = Put(QStringLiteral("PrivModels/R1.RPT"), model("Local"));
        globalFile = Put(QStringLiteral("Models/R1.RPT"), model("Global"));
        return Open(false);
    }
    void Select(TRPropForm &f, const char *Title) { f.SelectRunModel(QString::fromLatin1(Title)); }
    QStringList Titles(const TRPropForm &f) const
    {
        QStringList out;
        for (int i = 0; i < f.DesignModels()->Count(); ++i)
            out << f.DesignModels()->GetModel(i)->Title;
        return out;
    }
    QString localFile, globalFile;
};

TEST_F(RunFormModels, RenameAndDeleteFollowTheLock)
{
    struct {
        const char *Name;
        bool Locked;
        const char *Model;
        bool Refused;
    } cases[] = {
        {"unlocked, local", false, "Local", false},
        {"unlocked, global", false, "Global", false},
        {"locked, local", true, "Local", false},
        {"locked, global: text 46", true, "Global", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TRPropForm &f = OpenModels(c.Locked);
        ASSERT_EQ(Titles(f), (QStringList{"Local", "Global"}));
        Select(f, c.Model);
        EXPECT_EQ(f.cbDesignModels->currentIndex(), f.cbRunModels->currentIndex());
        dialogs->messages.clear();
        int dialogsRun = 0;
        TRPropForm::DialogRunner() = [&](QDialog *d) {
            ++dialogsRun;
            auto *props = qobject_cast<TModelPropForm *>(d);
            EXPECT_NE(props, nullptr);
            EXPECT_FALSE(props->cbGlobal->isEnabled());
            props->NameEdt->setText(QStringLiteral("New"));
            return true;
        };
        f.RenameModel(f.tbRename);
        f.DeleteModel(f.tbDelMod);
        const QString file = QLatin1String(c.Model) == QLatin1String("Local") ? localFile : globalFile;
        if (c.Refused) {
            EXPECT_EQ(dialogsRun, 0);
            EXPECT_EQ(dialogs->messages, (QStringList{"Vous ne pouvez pas modifier ou supprimer ce modèle.",
                                                      "Vous ne pouvez pas modifier ou supprimer ce modèle."}));
            EXPECT_EQ(Titles(f), (QStringList{"Local", "Global"}));
            EXPECT_TRUE(QFile::exists(file));
        } else {
            EXPECT_EQ(dialogsRun, 1);
            EXPECT_EQ(dialogs->messages, QStringList{"Voulez-vous supprimer ce modèle ?"});
            // Renamed, then deleted: the other model is the current one.
            EXPECT_EQ(Titles(f).size(), 1);
            EXPECT_NE(Titles(f).value(0), QStringLiteral("New"));
            EXPECT_FALSE(QFile::exists(file));
            ASSERT_NE(f.DesignModels()->Default, nullptr);
            EXPECT_EQ(f.cbDesignModels->currentIndex(), 0);
            EXPECT_EQ(f.cbDesignModels->count(), 1);
            // Deleting the only model leaves none current (a locked
            // report keeps its global one).
            f.DeleteModel(f.tbDelMod);
            EXPECT_EQ(f.DesignModels()->Count(), c.Locked ? 1 : 0);
            EXPECT_EQ(f.DesignModels()->Default == nullptr, !c.Locked);
            EXPECT_EQ(f.cbRunModels->currentIndex(), c.Locked ? 0 : -1);
        }
    }
}

TEST_F(RunFormModels, RenameKeepsTheTitleAndCodeOfTheDialog)
{
    TRPropForm &f = OpenModels(false);
    Select(f, "Local");
    TRPropForm::DialogRunner() = [](QDialog *d) {
        auto *props = qobject_cast<TModelPropForm *>(d);
        EXPECT_EQ(props->windowTitle(), QStringLiteral("Change name of model"));
        EXPECT_EQ(props->GetModelName(), QStringLiteral("Local"));
        props->NameEdt->setText(QStringLiteral("Renamed"));
        props->edAFCode->setText(QStringLiteral(" X "));
        return true;
    };
    f.RenameModel(f.tbRename);
    EXPECT_EQ(f.DesignModels()->Default->Title, QStringLiteral("Renamed"));
    EXPECT_EQ(f.DesignModels()->Default->AFCode, QStringLiteral("X"));
}

TEST_F(RunFormModels, SaveAsAddsAModelInTheScopeTheReportAllows)
{
    struct {
        const char *Name;
        bool Locked;
        const char *Current;
        const char *Title;
        bool TickShared;
        bool SharedEnabled;
        int Count;
        bool NewGlobal;
    } cases[] = {
        {"unlocked: a new global model", false, "Local", "Other", true, true, 3, true},
        {"unlocked: the same title and scope saves it again", false, "Global", "Global", true, true, 2, true},
        {"locked: the shared box is cleared and off", true, "Global", "Other", false, false, 3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TRPropForm &f = OpenModels(c.Locked);
        Select(f, c.Current);
        TRPropForm::DialogRunner() = [&](QDialog *d) {
            auto *props = qobject_cast<TModelPropForm *>(d);
            EXPECT_EQ(props->windowTitle(), QStringLiteral("Save as..."));
            EXPECT_EQ(props->cbGlobal->isEnabled(), c.SharedEnabled);
            EXPECT_FALSE(props->AFCodeEnabled());
            props->NameEdt->setText(QString::fromLatin1(c.Title));
            if (props->cbGlobal->isEnabled())
                props->cbGlobal->setChecked(c.TickShared);
            return true;
        };
        f.SetModified();
        f.SaveModelAs(f.tbSaveAs);
        EXPECT_FALSE(f.Modified());
        EXPECT_EQ(f.DesignModels()->Count(), c.Count);
        const TModelInfo *current = f.DesignModels()->Default;
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->Title, QLatin1String(c.Title));
        EXPECT_EQ(current->Global, c.NewGlobal);
        EXPECT_TRUE(QFile::exists(current->GetFullFileName()));
        EXPECT_EQ(f.cbRunModels->currentIndex(), f.DesignModels()->IndexOf(current));
        EXPECT_EQ(f.cbRunModels->count(), c.Count);
    }
}

TEST_F(RunFormModels, ModelButtonsFollowRightsAndKind)
{
    TRPropForm &f = OpenModels(false);
    Select(f, "Global");
    EXPECT_TRUE(f.tbRename->isEnabled());
    TRPropForm &g = OpenModels(false, 1);
    Select(g, "Global");
    EXPECT_TRUE(g.tbSaveAs->isEnabled());
    EXPECT_FALSE(g.tbRename->isEnabled());
    EXPECT_FALSE(g.tbDelMod->isEnabled());
    Select(g, "Local");
    EXPECT_TRUE(g.tbDelMod->isEnabled());
    // A grid result: no models.
    g.SetResultKind(2);
    EXPECT_FALSE(g.tbSaveAs->isEnabled());
    EXPECT_FALSE(g.cbRunModels->isEnabled());
    EXPECT_FALSE(g.PageVisible(g.tsPresentation));
}

TEST(ModelComboDelegate, GlobalModelsAreMarkedUnlessSelected)
{
    TRPropForm f;
    TModelList list(f.RSrc, nullptr);
    auto *local = new TModelInfo(&list);
    local->Title = QStringLiteral("L");
    auto *global = new TModelInfo(&list);
    global->Title = QStringLiteral("G");
    global->Global = true;
    f.SetDesignModels(&list);
    auto *d = static_cast<TModelComboDelegate *>(f.cbDesignModels->itemDelegate());
    EXPECT_EQ(d->Title(1), QStringLiteral("G"));
    EXPECT_FALSE(d->Marked(0, false));
    EXPECT_TRUE(d->Marked(1, false));
    EXPECT_FALSE(d->Marked(1, true));
    EXPECT_EQ(d->Title(5), QString());
}

// ---- the drill-down handler

class TOpeningMain : public TfProtoMain
{
    ORV_COMPONENT_CLASS(TOpeningMain, TfProtoMain)
public:
    using TfProtoMain::TfProtoMain;
    TDBListForm *OpenDocumentByName(const QString &Name, const QString &ListFormClassName, const QString &Caption,
                                    bool Shared, const TDocumentOpenParams *Params) override
    {
        Calls << QStringList{Name, ListFormClassName, Caption, Shared ? "shared" : "private"}.join(QLatin1Char('|'));
        if (Params)
            Calls << Params->Options.join(QLatin1Char(',')) + QLatin1Char(';') +
                         Params->Values.value(QStringLiteral("ID")).toString();
        return nullptr;
    }
    QStringList Calls;
};

TEST(RunFormDrilldown, TheMainFormRegistersItsOpenerAndTakesItAway)
{
    EXPECT_FALSE(HasDrilldownHandler());
    RunDrilldownHandler(QStringLiteral("R"), QString(), QString(), false, nullptr); // nothing to call
    std::unique_ptr<TOpeningMain> main(CreateForm<TOpeningMain>());
    ASSERT_TRUE(HasDrilldownHandler());
    TDrilldownReportRunParams params;
    params.Options << TDrilldownOption{QStringLiteral("FIRST"), {}} << TDrilldownOption{QStringLiteral("SHOW_MODAL"), {}};
    params.Values << QStringLiteral("ID=42") << QStringLiteral("bad line");
    RunDrilldownHandler(QStringLiteral("VISITS"), QStringLiteral("TDBListForm"), QStringLiteral("Visits"), true,
                        &params);
    RunDrilldownHandler(QStringLiteral("DOCS"), QStringLiteral("PATIENTS"), QStringLiteral("Docs"), false, nullptr);
    EXPECT_EQ(main->Calls, (QStringList{"VISITS|TDBListForm|Visits|shared", "FIRST,SHOW_MODAL;42",
                                        "DOCS|PATIENTS|Docs|private"}));
    main.reset();
    EXPECT_FALSE(HasDrilldownHandler());

    // A handler set by hand is called the same way.
    QStringList calls;
    SetDrilldownHandler(nullptr, [&](const QString &Name, const QString &, const QString &, bool,
                                     const TDocumentOpenParams *P) { calls << Name << QString::number(P != nullptr); });
    RunDrilldownHandler(QStringLiteral("X"), QString(), QString(), false, &params);
    EXPECT_EQ(calls, (QStringList{"X", "1"}));
    SetDrilldownHandler(nullptr, nullptr);
    EXPECT_FALSE(HasDrilldownHandler());
}

// ---- texts and the presentation's column operations

// The form's texts answer the report layer's numbers with that layer's
// own texts: formula messages, run steps, group captions, page word and the
// question of a stopped batch.
TEST_F(RunFormTest, TextsCarryTheReportLayersNumbers)
{
    TRecordingRunForm &f = Open(false);
    const std::pair<int, const char *> fixed[] = {
        {10, "Champ %s non trouvé."},   {30, "Construction du rapport..."}, {32, "Formattage du rapport..."},
        {34, "Erreur dans le nom du champ."}, {40, "Enregistrer sous"}, {41, "Renommer"},
        {42, "Autres"},                 {43, "S/Total"},                   {44, "TOTAL GENERAL"},
        {53, "Page"},                   {68, "Операция прервана пользователем"}};
    for (const auto &[n, text] : fixed)
        EXPECT_EQ(f.LC1->GetConst(n), QString::fromUtf8(text)) << n;
    for (int n = 10; n <= 68; ++n) {
        if (const QString text = DefaultExprMessage(n); !text.isEmpty()) {
            EXPECT_EQ(f.LC1->GetConst(n), text) << n;
        }
    }
}

class RunFormColumns : public RunFormTest
{
protected:
    void SetUp() override
    {
        RunFormTest::SetUp();
        ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        ds.FieldDefs().Add(QStringLiteral("SUM"), ftFloat);
        ds.CreateDataSet();
        Open(false).TakeDataSetColumns(&ds);
    }
    // The report columns in print order.
    QString Printed() const
    {
        const TDataFieldList &list = run->RSrc->Columns().GetOrderList(TDataFieldInfo::DetailOrder);
        QStringList out;
        for (int i = 0; i < list.Count(); ++i)
            out << list.Items(i)->Name();
        return out.join(QLatin1Char(','));
    }
    static int RowOf(const TRptFieldList *Box, const QString &Name)
    {
        for (int row = 0; row < Box->count(); ++row)
            if (Box->ColumnAt(row) && Box->ColumnAt(row)->Name() == Name)
                return row;
        return -1;
    }
    TClientDataSet ds;
};

TEST_F(RunFormColumns, RightLeftAndLeftAllMoveFieldsInAndOutOfTheColumns)
{
    ASSERT_EQ(Printed(), QStringLiteral("ID,NAME,SUM"));
    run->RptDetailList1->setCurrentRow(RowOf(run->RptDetailList1, QStringLiteral("ID")));
    run->LeftBtnClick();
    EXPECT_EQ(Printed(), QStringLiteral("NAME,SUM"));
    run->RptFieldList1->setCurrentRow(RowOf(run->RptFieldList1, QStringLiteral("SUM")));
    run->RightBtnClick(); // already a column: stays where it is
    EXPECT_EQ(Printed(), QStringLiteral("NAME,SUM"));
    run->RptFieldList1->setCurrentRow(RowOf(run->RptFieldList1, QStringLiteral("ID")));
    run->RightBtnClick();
    EXPECT_EQ(Printed(), QStringLiteral("NAME,SUM,ID"));
    run->RptDetailList1->setCurrentRow(-1);
    run->LeftBtnClick();
    EXPECT_EQ(Printed(), QStringLiteral("NAME,SUM,ID"));
    run->LeftAllBtnClick();
    EXPECT_EQ(Printed(), QString());
    EXPECT_EQ(run->RptDetailList1->count(), 0);
    run->RptFieldList1->setCurrentRow(-1);
    run->RightBtnClick();
    EXPECT_EQ(Printed(), QString());
}

// Enter opens the properties of the selected field or column, and of
// nothing when none is selected.
TEST_F(RunFormColumns, EnterOnASelectedItemOpensItsProperties)
{
    const auto enter = [this](TRptFieldList *Box, int Row) {
        QString opened = QStringLiteral("none");
        bool checked = false;
        Box->setCurrentRow(Row);
        QTimer::singleShot(0, qApp, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = dynamic_cast<TFieldDialog *>(w); d && d->isVisible()) {
                    opened = d->Target ? d->Target->Name() : QStringLiteral("new");
                    QTest::mouseClick(d->btnCancel, Qt::LeftButton);
                }
            checked = true;
        });
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(Box, &press);
        EXPECT_TRUE(QTest::qWaitFor([&] { return checked; }));
        return opened;
    };
    EXPECT_EQ(enter(run->RptFieldList1, RowOf(run->RptFieldList1, QStringLiteral("NAME"))), QStringLiteral("NAME"));
    EXPECT_EQ(enter(run->RptDetailList1, RowOf(run->RptDetailList1, QStringLiteral("SUM"))), QStringLiteral("SUM"));
    EXPECT_EQ(enter(run->RptDetailList1, -1), QStringLiteral("none"));
}

// ---- a list's grid report

TEST(RunFormGridReport, APrintedListReachesTheFormWithTheGridsColumns)
{
    test_support::FormsFolders forms;
    KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
    RegisterStatServices();
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    ds.FieldDefs().Add(QStringLiteral("SUM"), ftFloat);
    ds.CreateDataSet();
    ds.AppendRecord({1, QStringLiteral("one"), 1.5});
    ds.FieldByName(QStringLiteral("SUM"))->SetDisplayFormat(QStringLiteral("0.00"));
    TDataSource src;
    src.SetDataSet(&ds);
    TPowerDBGrid grid;
    grid.SetDataSource(&src);
    ASSERT_EQ(grid.Columns()->Count(), 3);
    grid.Columns()->Items(1)->Title()->SetCaption(QStringLiteral("Name"));
    grid.Columns()->Items(1)->SetWidth(192);
    grid.Columns()->Items(0)->SetExtraType(ceImage); // not a report column
    QStringList seen;
    TRPropForm::RunFormShownHook() = [&](TRPropForm *f) {
        seen << f->windowTitle() << QString::number(f->GetReport()->RunOptions.ModelRights);
        for (int i = 0; i < f->RSrc->Columns().Count(); ++i) {
            const TDataFieldInfo *c = f->RSrc->Columns().GetItem(i);
            seen << QStringLiteral("%1/%2/%3/%4").arg(c->Name(), c->Title, c->Picture).arg(c->Order(0));
        }
        const double ppi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
        EXPECT_DOUBLE_EQ(f->RSrc->Columns().GetItem(0)->Width, 192 / ppi * 2.5 + 1);
        f->close();
    };
    RunGridReportModal(&grid, QStringLiteral("Patients"), QStringLiteral("PATIENTS"));
    TRPropForm::RunFormShownHook() = nullptr;
    grid.SetDataSource(nullptr);
    UnregisterStatServices();
    KrnEnv().UserProfilePath.clear();
    ASSERT_GE(seen.size(), 2);
    EXPECT_TRUE(seen[0].endsWith(QStringLiteral(" - Patients"))) << seen[0].toStdString();
    EXPECT_EQ(seen.mid(1), (QStringList{"3", "Name/Name//0", "SUM/SUM/0.00/1"}));
}

} // namespace test_rpropform_cpp
