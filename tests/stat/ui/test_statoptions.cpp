// The report options over a header and the designer's select fields: each
// control to the header and back, the count rules, the secondary node, the
// script right, the FastReport choice kept while its options are hidden,
// the kind rules, the refusals of OK and the temporary-table marks given
// back on Cancel; the query hints; the batch options per stored kind.
#include "tests/stat/batch/batch_fixture.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/access/dbconnection.h"
#include "orv_lib/proto/ui/lists/userbuttons.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/ui/rtuserschema.h"
#include "orv_lib/rights/rtstatrights.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/ui/batch/batcheditor.h"
#include "orv_lib/stat/ui/dialogs/statresoptions.h"
#include "orv_lib/stat/ui/options/batchoptions.h"
#include "orv_lib/stat/ui/options/queryhints.h"
#include "orv_lib/stat/ui/options/statoptions.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_statoptions_cpp {

// Rights on statistic reports in force, answering nothing themselves.
struct TNoRights : TStatRights {
    QString ClassName() const override { return QStringLiteral("TNoRights"); }
    bool CanUseReport(const QString &) override { return true; }
    bool CanChangeReport(const QString &, bool) override { return true; }
    bool CanDeleteReport(const QString &, bool) override { return true; }
    bool CanCreateReport(bool) override { return true; }
    quint8 ReportLookRights(const QString &) override { return 1; }
    bool AllAllowed() override { return false; }
    quint8 AccessMask(bool) override { return 0xF; }
    IRTValuePtr CommonFiltersRight() override { return nullptr; }
    IRTValuePtr AlienFiltersRight() override { return nullptr; }
    void LoadReportRights(const QString &) override {}
    void SaveReportRightsAs(const QString &) override {}
    bool HasReportRights() override { return false; }
    void ShowReportRights(const QString &) override {}
    void ReportCreated(const QString &) override {}
};
const TStatRightsClass noRights{QStringLiteral("TNoRights"), [] { return std::make_unique<TNoRights>(); }};

// Two headers that differ in every value the dialog stores.
void FillFirst(TStatReport &h)
{
    TStatReportRunOptions &o = h.RunOptions;
    o.MaxDOP = 4;
    o.RunOnSecondRO = true;
    o.UseTopRows = true;
    o.TopRows = 50;
    o.LoadIncrement = 100;
    o.LoadLimit = 1000;
    o.SelectDistinct = true;
    o.SQLOptimization = true;
    o.EmptyOnVoidFilter = true;
    o.NoLock = 1;
    o.UseTopRowsReport = true;
    o.TopRowsReport = 20;
    o.CustomWhere = true;
    o.UseLookupMasterFilters = true;
    o.ResultKind = StatResultKind::Excel;
    o.ADOExportTypeName = QStringLiteral("CSV");
    o.FileName = QStringLiteral("%working_dir%\\out.xls");
    o.SelectFile = true;
    o.PromptOnReplaceFile = true;
    o.ExcelNumbers = true;
    o.OpenExcelFileAfterSave = true;
    o.ExportOnlyVisibleFields = false;
    o.UseFastReport = true;
    o.ExcelFitPageWide = true;
    o.JoinHint = QStringLiteral("HASH");
    o.GroupHint = QStringLiteral("ORDER");
    o.UnionHint = QStringLiteral("CONCAT");
    h.InitProc.Script = QStringLiteral("create table #T(ID int)");
    h.InitProc.ProcTitle = QStringLiteral("Prepare");
    h.InitProc.AutoRun = true;
    h.InitProc.UseProcTempTableResult = true;
    h.InitProc.ExtResultFile = QStringLiteral("[WorkingDir]\\book.xls");
}

void FillSecond(TStatReport &h)
{
    TStatReportRunOptions &o = h.RunOptions;
    o.MaxDOP = 0;
    o.RunOnSecondRO = false;
    o.UseTopRows = false;
    o.TopRows = 7;
    o.LoadIncrement = 3;
    o.LoadLimit = 9;
    o.SelectDistinct = false;
    o.SQLOptimization = false;
    o.EmptyOnVoidFilter = false;
    o.NoLock = 2;
    o.UseTopRowsReport = false;
    o.TopRowsReport = 11;
    o.CustomWhere = false;
    o.UseLookupMasterFilters = false;
    o.ResultKind = StatResultKind::ADO;
    o.ADOExportTypeName = QStringLiteral("XML");
    o.FileName = QStringLiteral("C:\\data\\out.xml");
    o.SelectFile = false;
    o.PromptOnReplaceFile = false;
    o.ExcelNumbers = false;
    o.OpenExcelFileAfterSave = false;
    o.ExportOnlyVisibleFields = true;
    o.UseFastReport = false;
    o.ExcelFitPageWide = false;
    o.JoinHint = QStringLiteral("LOOP");
    o.GroupHint = QString();
    o.UnionHint = QStringLiteral("MERGE");
    h.InitProc.Script = QStringLiteral("select 1");
    h.InitProc.ProcTitle = QString();
    h.InitProc.AutoRun = false;
    h.InitProc.UseProcTempTableResult = false;
    h.InitProc.ExtResultFile = QString();
}

class StatOptions : public build_fixture::BuildTest
{
protected:
    void SetUp() override
    {
        BuildTest::SetUp();
        messages = std::make_shared<test_support::RecordingDialog>();
        messages->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(messages);
        // Two fields, one parameter row, and the second field marked.
        const int node = Root(QStringLiteral("CLIENTS"));
        Field(node, QStringLiteral("CODE"), {{"ALIAS", QStringLiteral("CODE")}});
        Field(node, QStringLiteral("NAME"), {{"ALIAS", QStringLiteral("NAME")}, {"USE_IN_TEMP_TABLE_RESULT", true}});
        Row(QStringLiteral("P"), {{"ALIAS", QStringLiteral("PRM")}});
    }
    void TearDown() override
    {
        SetFastReportOptionsEnabled(false);
        SetStatRights(nullptr);
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        BuildTest::TearDown();
    }
    // The marks of the designer's select rows by alias.
    QStringList Marked()
    {
        QStringList out;
        TDataSet *s = Holder().TSelect;
        for (s->First(); !s->Eof(); s->Next())
            if (s->FieldByName(QStringLiteral("USE_IN_TEMP_TABLE_RESULT"))->AsBoolean())
                out << s->FieldByName(QStringLiteral("ALIAS"))->AsString();
        return out;
    }
    std::unique_ptr<TfStatOptions> Open(TStatReport &h)
    {
        auto d = std::make_unique<TfStatOptions>();
        d->SetDesigner(&Holder());
        d->LoadFromReport(&h);
        return d;
    }
    std::shared_ptr<test_support::RecordingDialog> messages;
};

// OK writes every control into the header: a header loaded with one set of
// values and then given the other set comes back with the first, both
// ways round.
TEST_F(StatOptions, EveryControlCarriesItsValueToTheHeaderAndBack)
{
    SetFastReportOptionsEnabled(true);
    access.Connection()->SetSecondary(1, QStringLiteral("memory:secondary"), db->DatabaseName());
    for (bool firstShown : {true, false}) {
        SCOPED_TRACE(firstShown);
        TStatReport shown, other;
        FillFirst(firstShown ? shown : other);
        FillSecond(firstShown ? other : shown);
        TStatReport target = shown;
        auto d = Open(target);
        target = other;
        d->bOkClick();
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(target.RunOptions, shown.RunOptions);
        EXPECT_EQ(target.InitProc, shown.InitProc);
    }
    // A few controls as the user sees them.
    TStatReport h;
    FillFirst(h);
    auto d = Open(h);
    EXPECT_TRUE(d->fExcel->isChecked());
    EXPECT_EQ(d->fNoLock->currentText(), QString::fromUtf8("Включить"));
    EXPECT_EQ(d->eMaxDOP->text(), QStringLiteral("4"));
    EXPECT_EQ(d->lblADOName->text(), QStringLiteral("CSV"));
    EXPECT_TRUE(d->fAutoProc->isChecked());
    EXPECT_TRUE(d->chbExcelFitPageWide->isEnabled());
}

// A count that is no number keeps the header's value; MaxDOP becomes 0.
TEST_F(StatOptions, CountsThatAreNoNumberKeepTheStoredValue)
{
    const struct {
        const char *text;
        qint32 count, maxdop;
    } cases[] = {{" 25 ", 25, 25}, {"abc", 5, 0}, {"", 5, 0}, {"12x", 5, 0}, {"-3", -3, -3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TStatReport h;
        h.RunOptions.TopRows = h.RunOptions.LoadIncrement = h.RunOptions.LoadLimit = h.RunOptions.TopRowsReport = 5;
        h.RunOptions.MaxDOP = 5;
        auto d = Open(h);
        for (QLineEdit *e : {d->fNTopSQL, d->edCntLoadAddIncrementReq, d->edCntLoadAddLimitReq, d->fNTopRep, d->eMaxDOP})
            e->setText(QLatin1String(c.text));
        d->bOkClick();
        const TStatReportRunOptions &o = h.RunOptions;
        EXPECT_EQ(QList<qint32>({o.TopRows, o.LoadIncrement, o.LoadLimit, o.TopRowsReport}),
                  QList<qint32>(4, c.count));
        EXPECT_EQ(o.MaxDOP, c.maxdop);
    }
}

TEST_F(StatOptions, RunningOnTheSecondaryNeedsASecondaryNode)
{
    TStatReport h;
    h.RunOptions.RunOnSecondRO = true;
    EXPECT_FALSE(Open(h)->chbRunOnSecond->isEnabled());
    access.Connection()->SetSecondary(1, QStringLiteral("memory:secondary"), db->DatabaseName());
    auto d = Open(h);
    EXPECT_TRUE(d->chbRunOnSecond->isEnabled());
    EXPECT_TRUE(d->chbRunOnSecond->isChecked());
}

// Without the right (report rights in force, no administrator) the script
// panel and the temporary-table marks are read-only.
TEST_F(StatOptions, TheScriptPanelFollowsTheRightToChangeIt)
{
    EXPECT_TRUE(StatInitScriptEditAllowed(nullptr));
    SetStatRights(&noRights);
    EXPECT_TRUE(StatInitScriptEditAllowed(&access)) << "the owner is an administrator";
    EXPECT_FALSE(StatInitScriptEditAllowed(nullptr)) << "no user profile grants the right";

    TStatReport h;
    h.InitProc.Script = QStringLiteral("select 1");
    auto d = Open(h);
    EXPECT_TRUE(d->ScriptEditable());
    d->SetScriptEditable(false);
    EXPECT_TRUE(d->fProcText->isReadOnly());
    EXPECT_TRUE(d->fProcTitle->isReadOnly());
    EXPECT_FALSE(d->fUseTempTableResult->isEnabled());
    EXPECT_FALSE(d->mgSelAll->isEnabled());
    d->ToggleTempTableMark(0);
    d->SetAllTempTableMarks(true);
    EXPECT_EQ(Marked(), QStringList({"NAME", "PRM"}));
}

// A signed-in user who is no administrator: the right decides, and the
// designer's dialog follows it.
TEST_F(StatOptions, AUserWithoutTheRightGetsAReadOnlyScript)
{
    access.ExecSQL("create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), DATA image)");
    access.ExecSQL("create table RT_USER(RT_USER_ID int not null primary key, MEDECINS_ID int, RT_ROLE_ID int, "
                   "DATA image)");
    access.ExecSQL("create table RT_GLOB(RT_GLOB_ID int not null primary key, DATA image)");
    access.ExecSQL("insert into RT_ROLE values (7, 'CLERK', null)");
    access.ExecSQL("insert into RT_USER values (9, 100, 7, null)");
    kernel_db::ConnectAsClerk(access, 7);
    ASSERT_FALSE(access.IsAdministrator());
    const QString users = TRTUserProfile::GetUserTableName();
    const auto restore = OnScopeExit([users] {
        FinalizeCurrentRights();
        TRTUserProfile::SetUserTableName(users);
    });
    TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
    TdmOrvUserRightsSchema::EnsureSchema();
    LoadCurrentUserRights(100, &access);
    SetStatRights(&noRights);
    TStatReport h;
    for (bool granted : {false, true}) {
        SCOPED_TRACE(granted);
        CurrentUserProfile()->GetValue(QStringLiteral("dskModifInitScript"))->SetAsBoolean(granted);
        EXPECT_EQ(StatInitScriptEditAllowed(&access), granted);
        auto d = Open(h);
        EXPECT_EQ(d->ScriptEditable(), granted);
        EXPECT_EQ(d->fProcText->isReadOnly(), !granted);
    }
}

// With the FastReport options hidden (as in this system) confirming the
// options of a FastReport report keeps it one, whatever kind is chosen;
// with them shown a kind without FastReport clears the choice.
TEST_F(StatOptions, TheFastReportChoiceStaysWhileItsOptionsAreHidden)
{
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        SetFastReportOptionsEnabled(shown);
        TStatReport h;
        h.RunOptions.ResultKind = StatResultKind::Report;
        h.RunOptions.UseFastReport = true;
        h.RunOptions.ExcelFitPageWide = true;
        auto d = Open(h);
        d->show();
        EXPECT_EQ(d->chbUseFastReport->isVisible(), shown);
        EXPECT_EQ(d->sbFastReportSettings->isVisible(), shown);
        d->fGrid->click();
        d->bOkClick();
        EXPECT_EQ(h.RunOptions.ResultKind, StatResultKind::Grid);
        EXPECT_EQ(h.RunOptions.UseFastReport, !shown);
        EXPECT_TRUE(h.RunOptions.ExcelFitPageWide);
    }
}

TEST_F(StatOptions, TheResultKindSwitchesTheOptionsItUses)
{
    TStatReport h;
    h.RunOptions.ResultKind = StatResultKind::DBase;
    h.RunOptions.ExportOnlyVisibleFields = true;
    h.RunOptions.FileName = QStringLiteral("out.dbf");
    auto d = Open(h);
    EXPECT_TRUE(d->chbOnlyVisibleFilds->isEnabled());
    EXPECT_TRUE(d->chbOnlyVisibleFilds->isChecked());
    for (QRadioButton *kind : {d->fGrid, d->fReport}) {
        d->fDBase->click();
        d->chbOnlyVisibleFilds->setChecked(true);
        kind->click();
        EXPECT_FALSE(d->chbOnlyVisibleFilds->isEnabled());
        EXPECT_FALSE(d->chbOnlyVisibleFilds->isChecked());
    }
    d->fParadox->click();
    EXPECT_TRUE(d->chbOnlyVisibleFilds->isEnabled());
    EXPECT_FALSE(d->cbNumbers->isEnabled());
    d->fExcel->click();
    EXPECT_TRUE(d->cbNumbers->isEnabled());
    EXPECT_TRUE(d->cbOpenExcelFileAfterSave->isEnabled());
    EXPECT_FALSE(d->btnADO->isEnabled());
    d->rbADO->click();
    EXPECT_TRUE(d->btnADO->isEnabled());
}

// OK refuses a file kind without a file name and a temporary-table result
// without a marked field; the dialog stays and the header keeps its values.
TEST_F(StatOptions, OkRefusesMissingFileNameAndTemporaryTableFields)
{
    TStatReport h;
    h.RunOptions.ResultKind = StatResultKind::Report;
    auto d = Open(h);
    d->fExcel->click();
    d->bOkClick();
    EXPECT_EQ(messages->messages, QStringList{"Result file name is required"});
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_EQ(h.RunOptions.ResultKind, StatResultKind::Report);
    d->fSelect->setChecked(true);

    d->fUseTempTableResult->click();
    EXPECT_EQ(d->PCScript->currentWidget(), d->TabSheetTempTable);
    d->SetAllTempTableMarks(false);
    d->PC->setCurrentIndex(0);
    d->PCScript->setCurrentWidget(d->TabSheetScript);
    d->bOkClick();
    ASSERT_EQ(messages->messages.size(), 2);
    EXPECT_EQ(messages->messages[1],
              QString::fromUtf8("Не выбрано ни одного поля для временной таблицы скрипта инициализации."));
    EXPECT_EQ(d->PC->currentWidget(), d->TabSheetInit);
    EXPECT_EQ(d->PCScript->currentWidget(), d->TabSheetTempTable);
    EXPECT_FALSE(h.InitProc.UseProcTempTableResult);

    d->ToggleTempTableMark(0);
    d->bOkClick();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(h.InitProc.UseProcTempTableResult);
    EXPECT_EQ(h.RunOptions.ResultKind, StatResultKind::Excel);
}

// The grid leaves the parameter rows out; Cancel gives back the marks the
// report had, OK keeps the new ones.
TEST_F(StatOptions, CancelGivesBackTheTemporaryTableMarks)
{
    TStatReport h;
    {
        auto d = Open(h);
        ASSERT_EQ(d->gSelect->rowCount(), 2);
        EXPECT_EQ(d->gSelect->item(0, 1)->text(), QStringLiteral("CODE"));
        EXPECT_EQ(d->TempTableMarks().size(), 1);
        d->ToggleTempTableMark(0);
        d->ToggleTempTableMark(1);
        EXPECT_EQ(Marked(), QStringList({"CODE", "PRM"}));
        d->reject();
        EXPECT_EQ(Marked(), QStringList({"NAME", "PRM"}));
    }
    auto d = Open(h);
    d->SetAllTempTableMarks(true);
    d->bOkClick();
    EXPECT_EQ(Marked(), QStringList({"CODE", "NAME", "PRM"}));
}

TEST_F(StatOptions, TheExternalResultFileIsStoredUnderTheWorkingFolderMarker)
{
    TStatReport h;
    auto d = Open(h);
    QString work = UserBtnWorkingDir();
    d->SetChosenExtResultFile(work.toUpper() + QStringLiteral("Sub/Book.xls"));
    EXPECT_EQ(d->fExtFileName->text(), QStringLiteral("[WorkingDir]\\Sub\\Book.xls"));
    d->SetChosenExtResultFile(QStringLiteral("/elsewhere/Book.xls"));
    EXPECT_EQ(d->fExtFileName->text(), QStringLiteral("\\elsewhere\\Book.xls"));
}

// The designer's options button fills the definition's own values and
// stores them on OK.
TEST_F(StatOptions, TheDesignersDialogStoresTheDefinitionsValues)
{
    TfStatQuery &q = Holder();
    q.LookupTableName = QStringLiteral("CLIENTS");
    q.VariablesText = QStringLiteral("@A int");
    q.ConvertParamsIntoVarsState = 1;
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TfStatOptions *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->fLookupTable->text(), QStringLiteral("CLIENTS"));
        EXPECT_TRUE(d->pLookup->isVisibleTo(d)) << "a shared report";
        d->fSaveBinary->setChecked(true);
        d->fVarsText->setPlainText(QStringLiteral("@B int"));
        d->fConvParamsState->setCurrentIndex(2);
        d->fLookupTable->setText(QStringLiteral(" ITEMS "));
        d->bOkClick();
    });
    EXPECT_TRUE(EditStatQueryOptions(q));
    EXPECT_TRUE(q.SaveBinary);
    EXPECT_EQ(q.VariablesText, QStringLiteral("@B int"));
    EXPECT_EQ(q.ConvertParamsIntoVarsState, 2);
    EXPECT_EQ(q.LookupTableName, QStringLiteral("ITEMS"));
}

// ---- the query hints

TEST(QueryHints, StoredHintsShowAndOkStoresTheChoices)
{
    const struct {
        const char *stored;
        int shown;
    } cases[] = {{"", 0}, {"MERGE", 2}, {"merge", 2}, {"FAST", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        TfrmQueryHints d;
        d.SetHints({QStringLiteral("ORDER"), QStringLiteral("HASH"), QLatin1String(c.stored), 2});
        EXPECT_EQ(d.cbJoin->currentIndex(), c.shown);
        EXPECT_EQ(d.cbGroup->currentText(), QStringLiteral("ORDER"));
        EXPECT_EQ(d.cbUnion->currentText(), QStringLiteral("HASH"));
    }
    TfrmQueryHints d;
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Контроль выполнения запроса"));
    EXPECT_EQ(d.cbJoin->itemText(0), QString::fromUtf8("Автоматически"));
    EXPECT_EQ(d.cbUnion->count(), 4);
    d.SetHints({QStringLiteral("HASH"), QString(), QStringLiteral("LOOP"), 1});
    d.cbGroup->setCurrentIndex(0);
    d.cbUnion->setCurrentText(QStringLiteral("CONCAT"));
    d.bOkClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Hints(), (TQueryHintsInfo{QString(), QStringLiteral("CONCAT"), QStringLiteral("LOOP"), 1}));
}

// The options dialog hands its record to the hints dialog and keeps what
// came back only after OK.
TEST_F(StatOptions, TheHintsDialogReplacesTheHintsOnOk)
{
    TStatReport h;
    h.RunOptions.JoinHint = QStringLiteral("LOOP");
    auto d = Open(h);
    bool accept = false;
    d->EditHints = [&accept](TQueryHintsInfo &hints) {
        EXPECT_EQ(hints.JoinHint, QStringLiteral("LOOP"));
        hints.JoinHint = QStringLiteral("HASH");
        return accept;
    };
    d->Button2->click();
    accept = true;
    d->Button2Click();
    d->bOkClick();
    EXPECT_EQ(h.RunOptions.JoinHint, QStringLiteral("HASH"));
}

// ---- the batch options

class BatchOptions : public batch_fixture::BatchTest
{
protected:
    void TearDown() override
    {
        SetFastReportOptionsEnabled(false);
        BatchTest::TearDown();
    }
    TStatReport &Header() { return *batch->GetStatReport(); }
};

// Kinds the batch does not offer show and store as "Отчет".
TEST_F(BatchOptions, EachStoredKindShowsAndStoresBack)
{
    const struct {
        int stored;
        const char *shown;
        int back;
    } cases[] = {{1, "fReport", 1}, {2, "fReport", 1}, {3, "fDBase", 3}, {4, "fParadox", 4},
                 {5, "fExcel", 5},  {6, "rbADO", 6},   {7, "fReport", 1}, {0, "fReport", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        Header().RunOptions.ResultKind = quint8(c.stored);
        TfBatchOptions d;
        d.SetBatch(batch.get());
        ASSERT_NE(d.ResultButtons->checkedButton(), nullptr);
        EXPECT_EQ(d.ResultButtons->checkedButton()->objectName(), QLatin1String(c.shown));
        d.bOkClick();
        EXPECT_EQ(Header().RunOptions.ResultKind, c.back);
    }
}

TEST_F(BatchOptions, TheValuesAndTheFolderRules)
{
    Header().Title = QStringLiteral("Daily batch");
    TStatReportRunOptions &o = Header().RunOptions;
    o.ResultKind = StatResultKind::Report;
    o.TopRowsReport = 30;
    {
        TfBatchOptions d;
        d.SetBatch(batch.get());
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Параметры пакета - Daily batch"));
        QString work = UserBtnWorkingDir().replace(QLatin1Char('/'), QLatin1Char('\\'));
        EXPECT_EQ(d.fPath->text(), work + QString::fromUtf8("Пакеты запросов\\Daily batch"));
        EXPECT_FALSE(d.fPath->isEnabled());
        EXPECT_FALSE(d.bSelPath->isEnabled());
        EXPECT_FALSE(d.chbOnlyVisibleFields->isEnabled());
        d.fDBase->click();
        EXPECT_TRUE(d.fPath->isEnabled());
        EXPECT_TRUE(d.fSelect->isEnabled());
        EXPECT_TRUE(d.chbOnlyVisibleFields->isEnabled());
        EXPECT_FALSE(d.btnADO->isEnabled());
        d.fPath->setText(QStringLiteral("D:\\out"));
        d.fSelect->setChecked(true);
        d.chbOnlyVisibleFields->setChecked(true);
        d.fNTopRep->setText(QStringLiteral("many"));
        d.fTopRep->setChecked(true);
        d.fEmptyOnVoidFilterN->setChecked(true);
        d.chbExportNumbers->setChecked(true);
        d.bOkClick();
    }
    EXPECT_EQ(o.ResultKind, StatResultKind::DBase);
    EXPECT_EQ(o.FileName, QStringLiteral("D:\\out"));
    EXPECT_TRUE(o.SelectFile && o.ExportOnlyVisibleFields && o.UseTopRowsReport && o.EmptyOnVoidFilter && o.ExcelNumbers);
    EXPECT_EQ(o.TopRowsReport, 30);
    TfBatchOptions d;
    d.SetBatch(batch.get());
    EXPECT_EQ(d.fPath->text(), QStringLiteral("D:\\out"));
    d.fReport->click();
    EXPECT_FALSE(d.chbOnlyVisibleFields->isChecked());
}

// Hidden FastReport options keep the stored choices (the batch flag too);
// shown, the flag is stored only together with FastReport.
TEST_F(BatchOptions, FastReportOptionsAndTheOneQueryFlag)
{
    TStatReportRunOptions &o = Header().RunOptions;
    o.ResultKind = StatResultKind::Report;
    o.UseFastReport = true;
    batch->IndependedNodes = true;
    {
        TfBatchOptions d;
        d.SetBatch(batch.get());
        d.show();
        EXPECT_FALSE(d.chbUseFastReport->isVisible());
        EXPECT_FALSE(d.fIndependedNodes->isVisible());
        EXPECT_FALSE(d.chbExcelFitPageWide->isVisible());
        d.fDBase->click();
        d.fPath->setText(QStringLiteral("x"));
        d.bOkClick();
    }
    EXPECT_TRUE(o.UseFastReport);
    EXPECT_TRUE(batch->IndependedNodes);

    SetFastReportOptionsEnabled(true);
    o.ResultKind = StatResultKind::Excel;
    TfBatchOptions d;
    d.SetBatch(batch.get());
    d.show();
    EXPECT_TRUE(d.fIndependedNodes->isVisible());
    EXPECT_TRUE(d.fIndependedNodes->isChecked());
    EXPECT_TRUE(d.chbExcelFitPageWide->isEnabled());
    d.chbUseFastReport->click();
    EXPECT_FALSE(d.fIndependedNodes->isEnabled());
    EXPECT_FALSE(d.sbFastReportSettings->isEnabled());
    d.bOkClick();
    EXPECT_FALSE(o.UseFastReport);
    EXPECT_FALSE(batch->IndependedNodes);
}

// The batch editor's options button opens the dialog on its batch.
TEST_F(BatchOptions, TheEditorsOptionsButtonOpensTheDialog)
{
    TfStatQuery *h = batch->GetQuery();
    h->OnSaveDefinition = [this](TIniFileFake &ini) { batch->SaveToIni(ini); };
    const QString file = GetFullFileName(*h->GetStatReport());
    ASSERT_TRUE(h->SaveDefinition(file));
    FreeIniFileCash();
    TfrmBatchReportEditor editor;
    editor.OpenBatch(file, &access, 7, false, nullptr);
    QString caption;
    QTimer::singleShot(0, [&caption] {
        auto *d = qobject_cast<TfBatchOptions *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        caption = d->windowTitle();
        d->fExcel->click();
        d->bOkClick();
    });
    editor.tbOptions->click();
    EXPECT_TRUE(caption.startsWith(QString::fromUtf8("Параметры пакета - ")));
    EXPECT_EQ(editor.GetBatch()->GetStatReport()->RunOptions.ResultKind, StatResultKind::Excel);
}

} // namespace test_statoptions_cpp
