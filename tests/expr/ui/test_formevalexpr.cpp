// Formula tools for windows: evaluation now and after a delay (one timer
// per key; a waiting request keeps its text; a window gone evaluates
// nothing), the active-filter chooser, and the services the user buttons
// and the list dialogs reach: a button's formula over its list window, the
// formula editor over the window's data sets, the barcode formula.
#include "orv_lib/expr/ui/formevalexpr.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/expr/exprcontent.h"
#include "orv_lib/expr/exprexec.h"
#include "orv_lib/expr/ui/formulaeditor.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/config/cfgxml.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"
#include "orv_lib/proto/ui/gridoperator/gridconfig.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/gridoperator/listconfig.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/lists/userbuttons.h"

#include "tests/proto/lists/quiet_main_form.h"
#include "tests/support/kernel_db.h"
#include "tests/support/meta_tables.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace test_formevalexpr_cpp {

// TICK(text): notes its argument each time it runs; Inside runs within.
class TTickNode : public TExprNode
{
public:
    // The node keeps only pointers to the fixture's list and hook, so both must outlive every
    // parsed formula that holds it.
    TTickNode(TExprParser *p, TExprNode *arg, QStringList *seen, std::function<void()> *inside)
        : TExprNode(p), arg_(arg), seen_(seen), inside_(inside)
    {
    }
    QString GetText() const override { return QStringLiteral("TICK"); }
    // Runs the argument first, logs its text and yields 1.0, so the call can stand inside
    // arithmetic: TICK('now') + 2 * 3 gives 1 + 6 = 7.
    QVariant Eval() override
    {
        *seen_ << VariantToStr(arg_->Eval());
        // The hook is read through the pointer at each evaluation, so a test can set or clear it
        // after the node was built; an empty std::function must not be called.
        if (*inside_)
            (*inside_)();
        return 1.0;
    }

private:
    TExprNode *arg_;
    QStringList *seen_;
    std::function<void()> *inside_;
};

// Runs Work on the next visible window of class T once a modal loop runs.
template <class T>
void onWindow(std::function<void(T *)> work)
{
    // Must be called before the action that opens the modal window: the zero timer waits for the
    // event loop, which the modal exec then runs while its window is already visible. The callback
    // is copied into the lambda, so the caller's object may be gone by then.
    QTimer::singleShot(0, [work] {
        T *w = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<T *>(t); c && c->isVisible())
                w = c;
        // A failed ASSERT leaves only this lambda, not the test body; it keeps the callback from
        // being handed a null window.
        ASSERT_NE(w, nullptr);
        work(w);
    });
}

// Fixture for tests that need no database. It plugs TICK into the global formula function registry
// and offers a small data set whose field can be registered as an active filter. The hooks are
// process-wide, so each test must put them back.
class Tools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FormulaFunctionNames().Add(QStringLiteral("TICK"));
        // The factory captures this fixture and hands its members to each node, which is why
        // TearDown has to clear it. Names other than TICK get nullptr, meaning this factory does
        // not provide them.
        FormulaFunctionFactory() = [this](TExprParser *p, const QString &name, const QString &,
                                          const TExprNodeList &args) -> TExprNode * {
            if (name.compare(QLatin1String("TICK"), Qt::CaseInsensitive) != 0)
                return nullptr;
            return new TTickNode(p, args.GetNode(0), &seen, &inside);
        };
    }
    void TearDown() override
    {
        FormulaFunctionFactory() = nullptr;
        RestoreFormulaFunctionNames(FormulaFunctionNames());
        // Find may give null when no set exists, as in tests that register no filter. The data set
        // is a fixture member, so its filters have to leave the shared set before the member is
        // destroyed.
        if (TActiveFiltersSet *set = FindActiveFiltersSet())
            set->RemoveDataSet(&filters);
    }
    // Registers the one PAT field under a further filter name. The first call builds the data set
    // with a single record holding 5; later calls reuse it, so two calls give two filters over the
    // same field.
    void registerFilter(const char *name, const char *title)
    {
        if (!filters.Active()) {
            filters.FieldDefs().Add(QStringLiteral("PAT"), ftInteger);
            filters.CreateDataSet();
            filters.AppendRecord({5});
        }
        // The title goes through UTF-8 because the tests pass Cyrillic text; the name is plain
        // ASCII.
        GetActiveFiltersSet()->Register(filters.FieldByName(QStringLiteral("PAT")), QLatin1String(name), true,
                                        QString(), QString::fromUtf8(title));
    }
    QStringList seen;
    std::function<void()> inside;
    TOrvClientDataSet filters;
};

} // namespace test_formevalexpr_cpp

using test_formevalexpr_cpp::Tools;

TEST_F(Tools, EvaluatesNowNamedForItsErrors)
{
    QVariant v = 5;
    TCommonFormEvalExpr::EvaluateFormFormula(nullptr, QStringLiteral("TICK('now') + 2 * 3"), v);
    EXPECT_DOUBLE_EQ(v.toDouble(), 7);
    EXPECT_EQ(seen, QStringList{QStringLiteral("now")});
    // An empty text: unassigned, nothing evaluated, no timer scheduled.
    TCommonFormEvalExpr::EvaluateFormFormula(nullptr, QString(), v, QStringLiteral("empty"), 20);
    // The variable still held 7 from the first call, so an invalid value here proves it was
    // cleared rather than left alone.
    EXPECT_FALSE(v.isValid());
    EXPECT_FALSE(TCommonFormEvalExpr::GetExprTimer(QStringLiteral("empty"))->Enabled());
    try {
        // The sum lacks its right operand, so evaluation has to throw; the last argument is the
        // name expected in front of the message.
        TCommonFormEvalExpr::EvaluateFormFormula(nullptr, QStringLiteral("1 +"), v, QString(), 0,
                                                 QStringLiteral("Button1"));
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Button1: "))) << e.Message().toStdString();
    }
    // The variable was already unassigned before the failing call, so this shows only that the
    // error left no value behind.
    EXPECT_FALSE(v.isValid());
    // A window without data sets of its own gives an executor without any.
    QWidget plain;
    // The caller owns the executor that comes back, hence the unique_ptr here and in the other
    // tests.
    std::unique_ptr<TExprExecutor> none(TCommonFormEvalExpr::CreateFormExecutor(&plain));
    EXPECT_EQ(none->Datasets().Count(), 0);
    std::unique_ptr<TExprExecutor> nil(TCommonFormEvalExpr::CreateFormExecutor(nullptr));
    EXPECT_EQ(nil->Datasets().Count(), 0);
}

TEST_F(Tools, DelayedRequestsKeepTheFirstTextAndSkipAWindowGone)
{
    TExprTimer *timer = TCommonFormEvalExpr::GetExprTimer(QStringLiteral("k"));
    // The same key must give the same object, since the pointer taken above is used to watch the
    // requests made below under "k".
    EXPECT_EQ(TCommonFormEvalExpr::GetExprTimer(QStringLiteral("k")), timer);
    EXPECT_NE(TCommonFormEvalExpr::GetExprTimer(QStringLiteral("other")), timer);
    // Two requests within the delay: the first text runs, once.
    QVariant v = 1;
    TCommonFormEvalExpr::EvaluateFormFormula(nullptr, QStringLiteral("TICK('first')"), v, QStringLiteral("k"), 30);
    // The variable held 1, so a delayed request clears it at once instead of leaving an old value
    // to be taken for the result.
    EXPECT_FALSE(v.isValid());
    TCommonFormEvalExpr::EvaluateFormFormula(nullptr, QStringLiteral("TICK('second')"), v, QStringLiteral("k"), 30);
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->FormulaText, QStringLiteral("TICK('first')"));
    // qWaitFor runs the event loop, without which the timer could not fire; it gives up after its
    // default timeout, so a stuck timer fails the test instead of hanging it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer->Enabled(); }));
    // Comparing the whole list shows both that the first text ran once and that the second never
    // ran.
    EXPECT_EQ(seen, QStringList{QStringLiteral("first")});

    // A request made while the timer's callback runs is refused, so dropped.
    inside = [] {
        QVariant ignored;
        TCommonFormEvalExpr::EvaluateFormFormula(nullptr, QStringLiteral("TICK('again')"), ignored,
                                                 QStringLiteral("k"), 10);
    };
    TCommonFormEvalExpr::EvaluateFormFormula(nullptr, QStringLiteral("TICK('outer')"), v, QStringLiteral("k"), 10);
    // Two entries are "first" from above and "outer". TICK logs before it calls the hook, but both
    // happen within one timer callback, so the nested request has been made by the time the wait
    // sees the count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }));
    // Cleared so that the later TICK formulas in this test do not make nested requests of their
    // own.
    inside = nullptr;
    // An accepted nested request would have left the timer running for "again".
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(seen.last(), QStringLiteral("outer"));

    // The window closed (and freed) before the timer fires: nothing runs.
    auto *window = new QWidget;
    // Closing such a window only schedules its deletion, so it has to live on the heap, and the
    // wait below both frees it and lets the 30 ms delay pass.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QPointer<QWidget> watch(window);
    TCommonFormEvalExpr::EvaluateFormFormula(window, QStringLiteral("TICK('closed')"), v, QStringLiteral("k"), 30);
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer->Enabled(); }));
    // The QPointer turns null when the window is destroyed, which confirms that the timer really
    // met a missing window and not just a hidden one.
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(seen.size(), 2);
    // A window that stays: its formula runs.
    QWidget stays;
    TCommonFormEvalExpr::EvaluateFormFormula(&stays, QStringLiteral("TICK('open')"), v, QStringLiteral("k"), 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer->Enabled(); }));
    EXPECT_EQ(seen.last(), QStringLiteral("open"));
}

// Walks through the three modes with the same filter variable: 1 offers names starting with "AF_",
// 2 offers the rest, and 0 offers everything.
TEST_F(Tools, ChooseActiveFilterByMode)
{
    registerFilter("DEP_NOW", "Отделение");
    TActiveFilterData filter;
    // A leftover name makes it visible that an unsuccessful choice clears the result.
    filter.Name = QStringLiteral("stale");
    // No "AF_" filter: no picker, nothing chosen.
    bool picker = false;
    // A watchdog rather than a helper: if a picker did open, it would be noted and rejected, so
    // the test fails instead of blocking in the modal loop.
    QTimer::singleShot(0, [&picker] {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TFindTableDlg *>(t); d && d->isVisible()) {
                picker = true;
                d->reject();
            }
    });
    EXPECT_FALSE(TCommonFormEvalExpr::ChooseActiveFilter({}, filter, 1));
    // With no modal loop started, the zero timer is still pending; it is run here, while the flag
    // it refers to is in scope and before the next picker opens.
    QApplication::processEvents();
    EXPECT_FALSE(picker);
    EXPECT_EQ(filter.Name, QString());
    // The others: the picker offers it, OK gives its row.
    registerFilter("AF_PATIENT", "Пациент");
    test_formevalexpr_cpp::onWindow<TFindTableDlg>([](TFindTableDlg *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Выбор активного фильтра"));
        // Two filters are registered by now, but mode 2 leaves out AF_PATIENT, so DEP_NOW is the
        // single row that OK takes.
        EXPECT_EQ(d->T->RecordCount(), 1);
        QTest::mouseClick(d->bOk, Qt::LeftButton);
    });
    ASSERT_TRUE(TCommonFormEvalExpr::ChooseActiveFilter({}, filter, 2));
    EXPECT_EQ(filter.Name, QStringLiteral("DEP_NOW"));
    EXPECT_EQ(filter.Title, QStringLiteral("Отделение"));
    EXPECT_EQ(filter.FieldName, QStringLiteral("PAT"));
    // Any other mode: all of them, in registry order.
    test_formevalexpr_cpp::onWindow<TFindTableDlg>([](TFindTableDlg *d) {
        // DEP_NOW and AF_PATIENT are both listed. Rejecting the dialog is what makes the call
        // below return false.
        EXPECT_EQ(d->T->RecordCount(), 2);
        d->reject();
    });
    EXPECT_FALSE(TCommonFormEvalExpr::ChooseActiveFilter({}, filter, 0));
}

// A list window over PATIENTS (three rows) on a stand-in database, the
// formula tools installed as at start-up.
class ListTools : public kernel_db::StandinAccessTest
{
protected:
    ListTools() : StandinAccessTest(QStringLiteral("formevalexpr")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        RegisterGridOperatorModule();
        InsertRequestDebugInfoEnabled() = false;
        // The description and the SQL table have to agree on table and column names; both are in
        // place before the metadata is loaded.
        kernel_db::DescribeTable(access, QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID"),
                                 {{QStringLiteral("PATIENTS_ID"), dtInteger}, {QStringLiteral("NAME"), dtString}});
        access.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30))");
        for (int i = 1; i <= 3; ++i)
            access.ExecSQL(QStringLiteral("insert into PATIENTS values (%1, 'Patient %1')").arg(i));
        access.LoadMetadata();
        SetListMainForm(&main);
        InstallFormulaTools();
        root.DefineGroup(QStringLiteral("UserToolBar"));
        root.SetStorer(std::make_unique<TCfgXmlStorer>(tmp.filePath(QStringLiteral("bar.xml"))));
        // The list gets its data module from the callback: a request over PATIENTS and a cache fed
        // by it, both created with the module as parent.
        list.reset(TDBListForm::CreateListOf<TDBListForm>(
            nullptr,
            [this](TDBListForm *owner) {
                auto *m = new TDBData(owner);
                auto *r = new TDBRequest(m);
                r->SetDBAccess(&access);
                r->From().Add()->SetTableName(QStringLiteral("PATIENTS"));
                TSelectItem *all = r->Select().Add();
                all->SetText(QStringLiteral("*"));
                all->SetOrigin(QStringLiteral("PATIENTS"));
                // The fixed order makes record positions predictable, so the second record is
                // always "Patient 2".
                r->Order().Add()->SetText(QStringLiteral("PATIENTS_ID"));
                auto *c = new TDBCache(m);
                // Formulas do not use this object name: the tests below reach the same data set as
                // "Cache".
                c->setObjectName(QStringLiteral("PATIENTSCache"));
                c->SetRequest(r);
                return m;
            },
            true, false, false, QStringLiteral("&Patients"), QStringLiteral("Patients")));
    }
    void TearDown() override
    {
        // The list goes first, while the tools, the main form and the database it was built on are
        // still there.
        list.reset();
        UninstallFormulaTools();
        // A test may have installed a runner that refers to one of its local variables, so it must
        // not stay behind in the global hook.
        UserCommandRunner() = nullptr;
        SetListMainForm(nullptr);
        InsertRequestDebugInfoEnabled() = true;
        StandinAccessTest::TearDown();
    }
    // Adds a user button node under the toolbar root. The button attributes are defined before the
    // given ones are set, so the pairs replace whatever the definition put there; values are read
    // as UTF-8.
    TCfgNode *button(const QList<QPair<const char *, const char *>> &attrs)
    {
        auto *n = new TCfgNode(QStringLiteral("Btn"));
        root.AddChild(n);
        n->DefineUserButton(QStringLiteral("UserButton"), true);
        for (const auto &a : attrs)
            n->SetAttribute(QLatin1String(a.first), QString::fromUtf8(a.second));
        return n;
    }
    list_fixture::TQuietMainForm main;
    std::unique_ptr<TDBListForm> list;
    TCfgNode root{QStringLiteral("UserToolBar")};
    QTemporaryDir tmp;
};

TEST_F(ListTools, AListWindowsFormulasSeeItsListAsCache)
{
    std::unique_ptr<TExprExecutor> e(TCommonFormEvalExpr::CreateFormExecutor(list.get()));
    ASSERT_EQ(e->Datasets().Count(), 1);
    TExprDataset *cache = e->Datasets().FindByName(QStringLiteral("Cache"));
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->Passive);
    // The executor refers to the list's own cache, not a copy, so a formula follows whatever
    // record the list stands on.
    EXPECT_EQ(cache->DataSet.data(), list->Cache());

    // A user button's command formula is evaluated for its window.
    TCfgNode *n = button({{"ExecType", "WIN_COMMAND"}, {"CmdIsFrml", "1"}});
    QString program;
    // Captures the command text in place of starting a program.
    UserCommandRunner() = [&program](const QString &p, const QStringList &, bool) { program = p; };
    list->Cache()->First();
    // Moves to the second of the three rows, so {Cache.NAME} gives "Patient 2" and the whole
    // formula "run-Patient 2"; a formula that ignored the current record would give another name.
    list->Cache()->Next();
    WinCommandHandler(list.get(), QStringLiteral("'run-' + {Cache.NAME}"), QString(), n);
    EXPECT_EQ(program, QStringLiteral("run-Patient 2"));
}

TEST_F(ListTools, TheButtonEditorsFormulaBoxOpensTheEditorOverTheWindow)
{
    TCfgNode *n = button({{"ExecType", "WIN_COMMAND"}, {"CmdIsFrml", "1"}, {"Command", "'a'"}});
    list->show();
    TfmCfgUserBtn f(list.get(), n);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_FALSE(f.sbEdCmdFrml->isHidden());
    // Scheduled before the click, because the click does not return until the formula editor has
    // closed.
    test_formevalexpr_cpp::onWindow<TfEvalExprEditFormula>([](TfEvalExprEditFormula *e) {
        EXPECT_EQ(e->Memo->toPlainText(), QStringLiteral("'a'"));
        // The list's fields are offered under "Cache".
        bool cacheMenu = false;
        for (QAction *a : e->pmInsert->actions())
            cacheMenu = cacheMenu || (a->menu() && a->text() == QStringLiteral("Cache"));
        EXPECT_TRUE(cacheMenu);
        // The blanks around the text check that the accepted formula comes back trimmed.
        e->Memo->setPlainText(QStringLiteral("  {Cache.NAME}  "));
        QTest::mouseClick(e->bOk, Qt::LeftButton);
    });
    QTest::mouseClick(f.sbEdCmdFrml, Qt::LeftButton);
    EXPECT_EQ(f.Command->text(), QStringLiteral("{Cache.NAME}"));
}

TEST_F(ListTools, TheListAndGridDialogsEditTheBarcodeFormula)
{
    // Call this just before clicking a formula button. The text is captured by value because the
    // argument is a temporary that is gone before the timer fires.
    const auto edit = [](const QString &newText) {
        test_formevalexpr_cpp::onWindow<TfEvalExprEditFormula>([newText](TfEvalExprEditFormula *e) {
            EXPECT_NE(e->Executor->Datasets().FindByName(QStringLiteral("Cache")), nullptr);
            e->Memo->setPlainText(newText);
            QTest::mouseClick(e->bOk, Qt::LeftButton);
        });
    };
    {
        TfListConfig d;
        d.Grid = list->Grid;
        d.Cache = list->Cache();
        d.Operator = list->go;
        // Set before LoadSettings, so the settings name is available when the dialog loads.
        d.SettingsNameHook = [](QString &name) { name = QStringLiteral("Patients"); };
        d.LoadSettings();
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        ASSERT_FALSE(d.bBarcodeFormula->isHidden());
        edit(QStringLiteral("{Cache.PATIENTS_ID}"));
        QTest::mouseClick(d.bBarcodeFormula, Qt::LeftButton);
        EXPECT_EQ(d.BarcodeExpr, QStringLiteral("{Cache.PATIENTS_ID}"));
    }
    {
        TfGridConfig d;
        d.Grid = list->Grid;
        d.Cache = list->Cache();
        d.Operator = list->go;
        d.LoadSettings();
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        ASSERT_NE(d.bBarcodeSearchExpr, nullptr);
        ASSERT_FALSE(d.bBarcodeSearchExpr->isHidden());
        // The surrounding blanks must be gone from BarcodeExpr after OK.
        edit(QStringLiteral(" {Cache.NAME} "));
        QTest::mouseClick(d.bBarcodeSearchExpr, Qt::LeftButton);
        EXPECT_EQ(d.BarcodeExpr, QStringLiteral("{Cache.NAME}"));
        // With a formula accepted, the box that marks its presence must be ticked as well.
        EXPECT_TRUE(d.chbBarcodeExprExists->isChecked());
    }
    // Without the hook both dialogs hide the button.
    UninstallFormulaTools();
    TfListConfig d;
    d.Grid = list->Grid;
    d.Cache = list->Cache();
    d.Operator = list->go;
    d.SettingsNameHook = [](QString &name) { name = QStringLiteral("Patients"); };
    d.LoadSettings();
    // isHidden reports whether the button itself was hidden, not whether it is on screen, so the
    // check holds although this dialog is never shown.
    EXPECT_TRUE(d.bBarcodeFormula->isHidden());
}

TEST_F(Tools, ARecordWindowGivesTheDataSetsOfItsFormulas)
{
    TClientDataSet record;
    TDBEditForm editor(nullptr);
    // Before its formulas are prepared the window has no executor: none.
    ASSERT_EQ(editor.Formulas()->Executor(), nullptr);
    // The temporary unique_ptr frees the executor at the end of the statement, after its count was
    // read.
    EXPECT_EQ(std::unique_ptr<TExprExecutor>(TCommonFormEvalExpr::CreateFormExecutor(&editor))->Datasets().Count(), 0);
    TExprExecutor formulas;
    formulas.Datasets().Add(&record, QStringLiteral("Cache"));
    // The same data set goes in twice under two names, so the checks below can tell entries apart
    // by name, title and passive flag rather than by data set.
    formulas.Datasets().Add(&record, QStringLiteral("Lines"), true, QStringLiteral("Строки"));
    // The editor is only lent this executor, a local that is destroyed before the editor, so it is
    // detached again below.
    editor.Formulas()->SetExecutor(&formulas);
    std::unique_ptr<TExprExecutor> e(TCommonFormEvalExpr::CreateFormExecutor(&editor));
    editor.Formulas()->SetExecutor(nullptr);
    // The checks run after the detach, which shows that the returned executor keeps its own list
    // of entries while still pointing at the same record data set.
    ASSERT_EQ(e->Datasets().Count(), 2);
    EXPECT_EQ(e->Datasets().Item(0)->Name, QStringLiteral("Cache"));
    EXPECT_EQ(e->Datasets().Item(1)->Title, QStringLiteral("Строки"));
    EXPECT_TRUE(e->Datasets().Item(1)->Passive);
    EXPECT_EQ(e->Datasets().Item(1)->DataSet.data(), &record);
}
