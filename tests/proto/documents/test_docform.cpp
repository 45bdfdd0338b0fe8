// The document list over a stand-in table of 25 patients: how it opens
// with and without a default parameter set and what each empty-result mode
// does, the lookup chooser's keys and multiple choice, the lookups'
// shared document modules (duplicated while one is in use), Lookups.map and
// the folders-tree registration error, external prints fed with the marked
// rows, and drill-down runs.
#include "orv_lib/proto/ui/documents/docform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/documents/docreports.h"
#include "orv_lib/proto/ui/gridoperator/filterpickers.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"
#include "orv_lib/proto/lookup/dblookup.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/gridoperator/listconfig.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/main/protomain.h"
#include "orv_lib/report/reportserver.h"

#include "tests/proto/lists/quiet_main_form.h"
#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace test_docform_cpp {

// A parameter form with a default set whose condition the test chooses:
// each ApplyFilters takes the next condition ("" for every row).
class FakeParams : public TPlainDocParamsForm
{
public:
    FakeParams(TDBCache *Cache, bool Default, QStringList *Conditions)
        : TPlainDocParamsForm(Cache), default_(Default), conditions_(Conditions)
    {
        // Construction already takes the first condition, so a test's list starts with the one for
        // the initial load, and ApplyFilters works through those after it.
        apply();
    }
    bool HasParams() override { return true; }
    bool HasDefaultParamSet() override { return default_; }
    void ApplyFilters() override { apply(); }

private:
    // Replaces the request's conditions with the next one in the queue. An exhausted queue means
    // no condition, so an ApplyFilters beyond what the test supplied selects all 25 patients
    // instead of repeating the last filter.
    void apply()
    {
        // The old conditions must go first: a leftover "1 = 0" beside a new "PATIENTS_ID <= 3"
        // would still give no rows.
        TDBRequest *r = DataSet()->Request();
        while (r->Where().Count() > 0)
            r->Where().Delete(0);
        const QString c = conditions_->isEmpty() ? QString() : conditions_->takeFirst();
        if (!c.isEmpty())
            r->Where().Add()->SetText(c);
        // The cache is closed after the request has changed, so that the rows come from a new load
        // under the new condition.
        DataSet()->CloseCache();
    }
    bool default_;
    // Not owned. It points at the fixture's list, which the test fills before opening, and
    // whatever is taken here is gone for the next parameter form too.
    QStringList *conditions_;
};

// Stands in for a report run: Bind records which drill-down was asked for and the patient on the
// current row, and Run counts its calls. The test reads these fields through a raw pointer once
// RunDrilldown has returned.
class FakeRunner : public IDrilldownReportRunner
{
public:
    void Bind(const TStatDrilldown &Drilldown, TDataSet *DataSet, const TStatReport *) override
    {
        Bound = Drilldown;
        Name = DataSet->FieldByName(QStringLiteral("NAME"))->AsString();
    }
    void Run() override
    {
        // Counted before the callback, so a nested run that got through would show up as a count
        // above 1.
        ++Runs;
        if (Reenter)
            Reenter();
    }
    TStatDrilldown Bound;
    QString Name;
    int Runs = 0;
    // Called from inside Run when set; a test uses it to ask for the drill-down again while the
    // first is still running.
    std::function<void()> Reenter;
};

// The empty-result mode is set before the data are prepared.
class TModeDocForm : public TDBDocForm
{
public:
    explicit TModeDocForm(QWidget *Owner = nullptr) : TDBDocForm(Owner)
    {
        EmptyResultMode = NextMode;
        if (NextFilter)
            SetFilterForm(NextFilter);
    }
    // Static because CreateListOf constructs the form itself and the constructor takes just an
    // owner, so the mode cannot be handed over as an argument. It has to be set before the list is
    // created.
    static inline int NextMode = 0;
    // Not owned and not reset by the fixture: a test that sets it must clear it before its filter
    // window goes out of scope, or later forms would be given a dangling pointer.
    static inline TDBFilter *NextFilter = nullptr;
};

// Adds no behaviour to the ordinary document list. It exists to have class information of its own,
// so tests can register it as the folders-tree chooser and recognise it by its class name.
class TTreeChooser : public TDBDocForm
{
    ORV_COMPONENT_CLASS(TTreeChooser, TDBDocForm)
public:
    explicit TTreeChooser(QWidget *Owner = nullptr) : TDBDocForm(Owner) {}
};

// Runs Action once the next modal window of class T (other than Except)
// is up (a test's user).
template <class T>
void whenModal(const std::function<void(T *)> &Action, QWidget *Except = nullptr)
{
    // A modal window blocks its caller in a nested event loop, so the test cannot act on it
    // directly. This timer is set up beforehand and fires inside that loop. It has no parent and
    // deletes itself after the first match; if no such window appears it goes on polling, so call
    // this just where a window is expected.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, Action, Except] {
        // While one modal window is up it stays the active one until a second opens over it.
        // Without Except, a watcher set from inside the first window would find that window again
        // and run on it.
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget()); w && w->isVisible() && w != Except) {
            // The timer is stopped before Action runs, since Action may open another modal window
            // whose event loop would fire it a second time. Deletion is deferred because this code
            // is running within the timer's own signal.
            timer->stop();
            timer->deleteLater();
            Action(w);
        }
    });
    timer->start();
}

void key(QWidget *w, int k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    // sendEvent delivers synchronously and to this widget whatever has the focus, so the effect of
    // the key is complete on return. It does not take ownership, which is why the event can live
    // on the stack.
    QKeyEvent e(QEvent::KeyPress, k, m);
    QApplication::sendEvent(w, &e);
}

// Gives each test a database with the PATIENTS table and its metadata, a recording dialog in place
// of message boxes, and helpers to open a list or drive a chooser. SetUp changes a lot of global
// state, and TearDown undoes it; a new global set in SetUp needs its counterpart there.
class DocForm : public kernel_db::StandinAccessTest
{
protected:
    DocForm() : StandinAccessTest(QStringLiteral("docform")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        QDir().mkpath(forms.Root() + QStringLiteral("prog"));
        QDir().mkpath(forms.Root() + QStringLiteral("stat"));
        QDir().mkpath(forms.Root() + QStringLiteral("docs"));
        // The program name and the profile, template and document paths point into the test's own
        // folders, so files such as Lookups.map are looked for there and not in a real
        // installation.
        SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        KrnEnv().SharedTemplatesPath = forms.Root() + QStringLiteral("stat/");
        KrnEnv().SharedDocsPath = forms.Root() + QStringLiteral("docs/");
        RegisterGridOperatorModule();
        InsertRequestDebugInfoEnabled() = false;
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                      "values ('PATIENTS', 'PATIENTS_ID', '', 'T')"));
        // Incremented before use, so PATIENTS_ID gets order 1 and NAME order 2. The folders-tree
        // test relies on this when it adds a third field with order 3.
        int ord = 0;
        for (const auto &f : {qMakePair(QStringLiteral("PATIENTS_ID"), int(dtInteger)),
                              qMakePair(QStringLiteral("NAME"), int(dtString))})
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values ('PATIENTS', %1, %2, %3, 'F', 'T', 30, '')")
                               .arg(SqlStr(f.first), QString::number(++ord), QString::number(f.second)));
        access.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30))");
        // The name carries the key, "Patient 7" for key 7, so a test can tell from either column
        // which row it was given.
        for (int i = 1; i <= 25; ++i)
            access.ExecSQL(QStringLiteral("insert into PATIENTS values (%1, 'Patient %1')").arg(i));
        // Metadata is read after the METATABLE and METAFIELD rows are in. A test that adds
        // metadata of its own has to load it again.
        access.LoadMetadata();
        TDBAccess::RegisterDefaultDBAccess(&access);
        SetListMainForm(&main);
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
        InstallDocForm();
        RegisterFormClass<TTreeChooser>();
    }
    void TearDown() override
    {
        // The list goes first, while the database access, main form and hooks it was built with
        // are still in place. The shared lookup modules follow, also before the access is
        // unregistered.
        list.reset();
        FreeLookupDataModules();
        // The hooks hold lambdas that capture the fixture or a test's local variables by
        // reference. Left in place, they would refer to dead objects in the next test.
        DocListReportHooks() = TDocListReportHooks();
        DocFormHostHooks() = TDocFormHostHooks();
        ProtoMainHostHooks().PostToClientMain = nullptr;
        ExternalPrints().Clear();
        GetLookupRegistrations().Clear();
        FoldersTreeChooserClass() = nullptr;
        LookupDocumentProvider() = nullptr;
        LookupDocumentChooser() = nullptr;
        DocumentListLookupHook() = nullptr;
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        SetListMainForm(nullptr);
        TDBAccess::UnregisterDefaultDBAccess(&access);
        InsertRequestDebugInfoEnabled() = true;
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        KrnEnv().SharedTemplatesPath.clear();
        KrnEnv().SharedDocsPath.clear();
        StandinAccessTest::TearDown();
    }
    // Builds the data module a list runs on: a report, a request for all columns of PATIENTS and a
    // cache over that request. The request and the cache are children of the module, which in turn
    // belongs to the form passed in as owner.
    TDBListForm::TDataModuleFactory factory()
    {
        return [this](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            m->Report = std::make_unique<TStatReport>();
            // Copied when the module is built. Drill-downs must therefore be in the fixture's list
            // before open is called; later changes have to go to the module's report.
            m->Report->Drilldowns = drilldowns;
            auto *r = new TDBRequest(m);
            r->SetDBAccess(&access);
            r->From().Add()->SetTableName(QStringLiteral("PATIENTS"));
            TSelectItem *all = r->Select().Add();
            all->SetText(QStringLiteral("*"));
            all->SetOrigin(QStringLiteral("PATIENTS"));
            // Sorting by key makes the row order predictable: patient 1 first, 25 last.
            r->Order().Add()->SetText(QStringLiteral("PATIENTS_ID"));
            auto *c = new TDBCache(m);
            c->setObjectName(QStringLiteral("PatientsCache"));
            c->SetRequest(r);
            m->TemplateRequest = r;
            return m;
        };
    }
    // A document list whose parameter form has (or has not) a default set
    // giving the conditions in turn.
    TDBDocForm *open(bool withDefault, int mode, bool noRightsCheck = true)
    {
        // withDefault is captured by value, but the conditions are reached through the fixture, so
        // parameter forms share one queue. The hook stays installed after open returns, until the
        // next open or TearDown.
        DocListReportHooks().MakeParamsForm = [this, withDefault](TDBListForm *List) {
            return std::make_unique<FakeParams>(List->Cache(), withDefault, &conditions);
        };
        // Must come before CreateListOf, because the form's constructor reads it.
        TModeDocForm::NextMode = mode;
        // The new list is created before reset destroys the old one, so a test that opens several
        // lists calls list.reset() in between to keep them from overlapping. If creation throws,
        // list keeps its former value.
        list.reset(TDBListForm::CreateListOf<TModeDocForm>(nullptr, factory(), noRightsCheck, false, true,
                                                            QStringLiteral("Patients"), QString()));
        return static_cast<TDBDocForm *>(list.get());
    }
    TDBLookup *lookup(TLookupStyle style)
    {
        auto *l = new TDBLookup(&window);
        // The name comes from the window's child count, so lookups that exist side by side get
        // different names.
        l->setObjectName(QStringLiteral("lkPatient%1").arg(window.children().size()));
        l->SetAccess(&access);
        l->SetSearchTable(QStringLiteral("PATIENTS"));
        l->SetStyle(style);
        return l;
    }
    // The chooser's user: Keys are pressed on the chooser (the grid not
    // focused) once it is up.
    bool choose(TDBLookup *l, const QList<int> &keys, TDBDocForm **seen = nullptr)
    {
        // The watcher has to be set before ChooseByLookup, which does not return until the chooser
        // is closed. The keys must therefore end with one that closes it, Return or Escape;
        // otherwise the test hangs.
        whenModal<TDBDocForm>([keys, seen](TDBDocForm *chooser) {
            if (seen)
                *seen = chooser;
            for (int k : keys)
                key(chooser, k);
        });
        return ChooseByLookup(l, QString());
    }

    test_support::FormsFolders forms;
    list_fixture::TQuietMainForm main;
    std::shared_ptr<test_support::RecordingDialog> dialog = std::make_shared<test_support::RecordingDialog>();
    // Conditions still to be handed out, first one first. Parameter forms hold a pointer to this
    // list, so it has to outlive them.
    QStringList conditions;
    QList<TStatDrilldown> drilldowns;
    // Owner of the lookups made by lookup(). Those a test does not delete itself go with the
    // window.
    QWidget window;
    // Declared last and so destroyed before the other members, should it still hold a list by
    // then.
    std::unique_ptr<TDBListForm> list;
};

// ------------------------------------------------------------ opening

TEST_F(DocForm, OpensAtOnceWithoutADefaultSetAndWithItsDefaultSetOtherwise)
{
    open(false, 1);
    EXPECT_EQ(list->Cache()->RecordCount(), 25);
    EXPECT_TRUE(dialog->messages.isEmpty());
    list.reset();

    // One condition is enough, as the parameter form takes it on construction. Its three rows are
    // not an empty result, so mode 1 has nothing to ask.
    conditions = {QStringLiteral("PATIENTS_ID <= 3")};
    open(true, 1);
    EXPECT_EQ(list->Cache()->RecordCount(), 3);
    EXPECT_TRUE(dialog->messages.isEmpty());
}

TEST_F(DocForm, TheHostsDocumentRightsMayRefuseTheList)
{
    QStringList asked;
    // The hook reads this variable by reference. With 0 the list is refused, and after the change
    // to 1 below the same hook lets it open.
    int rights = 0;
    DocFormHostHooks().DocumentRights = [&](const QString &Table) {
        asked << Table;
        return rights;
    };
    try {
        open(false, 0, false);
        ADD_FAILURE() << "opened";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Невозможно открыть форму. Доступ закрыт."));
    }
    // Compared before the second attempt, which would add another entry: one opening asks for the
    // table's rights once.
    EXPECT_EQ(asked, QStringList{QStringLiteral("PATIENTS")});
    rights = 1;
    open(false, 0, false);
    EXPECT_EQ(list->Cache()->RecordCount(), 25);
}

// An empty result under the default set, per mode: the question asked, the
// user's answers, what the filter window then gives, and whether the list
// opens.
TEST_F(DocForm, EmptyResultModes)
{
    struct Case {
        const char *name;
        int mode;
        QList<bool> answers;
        // Conditions of the filter window's OKs (empty: it is cancelled).
        QStringList filterOks;
        QStringList questions;
        int rows; // -1: the list does not open
    };
    // True for no row, so the load comes back empty whatever the table holds.
    const QString none = QStringLiteral("1 = 0");
    const QString three = QStringLiteral("PATIENTS_ID <= 3");
    const QString continueEmpty = QStringLiteral("L'ensemble est vide, continuer quand même ?");
    const QString emptySelection =
        QStringLiteral("La sélection est vide. Essayez de changer les critères de sélection.");
    const QList<Case> cases = {
        {"mode 0 accepts", 0, {}, {}, {}, 0},
        {"mode 1 continues on yes", 1, {true}, {}, {continueEmpty}, 0},
        {"mode 1 declined, filter cancelled", 1, {false}, {}, {continueEmpty}, -1},
        {"mode 1 declined, filter gives rows", 1, {false}, {three}, {continueEmpty}, 3},
        {"mode 2 filter empty, then no", 2, {false}, {none}, {emptySelection}, -1},
        {"mode 2 filter empty, yes, then rows", 2, {true}, {none, three}, {emptySelection}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialog->messages.clear();
        dialog->answers = c.answers;
        // The leading "1 = 0" is taken when the parameter form is built and makes the first result
        // empty. The rest are taken one per OK in the filter window. For {none, three} the queue
        // is none, none, three: empty on opening, empty after the first OK, three rows after the
        // second.
        conditions = QStringList{none} + c.filterOks;
        int filterShown = 0;
        std::function<void()> next;
        // Sets a watcher for one filter window and, if further OKs are planned, has it set the
        // next. It captures itself and the counters by reference, so the windows must be dealt
        // with before this pass of the loop ends.
        next = [&] {
            whenModal<TDBFilter>([&](TDBFilter *f) {
                ++filterShown;
                // With {none, three} window 1 is confirmed and a watcher set for window 2, which
                // is confirmed without setting a third. With an empty list the first window is
                // already past the planned OKs and is cancelled.
                if (filterShown <= c.filterOks.size()) {
                    if (filterShown < c.filterOks.size())
                        next();
                    f->bOk->click();
                } else {
                    f->bCancel->click();
                }
            });
        };
        // Mode 0, and mode 1 answered with yes, show no filter window. A watcher set for them
        // would live on and catch the window of a later case, with references to variables that
        // are gone.
        if (c.mode != 0 && !(c.mode == 1 && c.answers.value(0)))
            next();
        bool opened = true;
        try {
            open(true, c.mode);
        } catch (const EAbort &) {
            // A list the user gave up on is reported by EAbort, not by a null result.
            opened = false;
        }
        // The exact list also pins down when the question is asked. In mode 2 the empty result on
        // opening leads straight to the filter window; the message comes after an OK that again
        // gives no rows, hence once and not twice.
        EXPECT_EQ(dialog->messages, c.questions);
        if (c.rows < 0) {
            EXPECT_FALSE(opened);
        } else {
            ASSERT_TRUE(opened);
            EXPECT_EQ(list->Cache()->RecordCount(), c.rows);
        }
        list.reset();
    }
}

TEST_F(DocForm, AFilterWindowAskingForTheStructureGetsAnEmptyLoadFirst)
{
    TDBFilter filter;
    filter.StructureFirst = true;
    TModeDocForm::NextFilter = &filter;
    // Declared after the filter, so it runs first on leaving the test and the static pointer is
    // cleared while the filter still exists.
    const auto reset = OnScopeExit([] { TModeDocForm::NextFilter = nullptr; });
    conditions = {QStringLiteral("1 = 0")};
    // Remembers the place in the statement log, so that just the selects issued from here on are
    // searched.
    const qsizetype from = mark();
    bool structureLoaded = false;
    whenModal<TDBFilter>([&](TDBFilter *f) {
        // Looked up while the window is up, which proves the load came before it. The text "0=1"
        // cannot be mistaken for the test's own condition, which is written "1 = 0" with spaces.
        structureLoaded = !selects(from).filter(QStringLiteral("0=1")).isEmpty();
        f->bCancel->click();
    });
    EXPECT_THROW(open(true, 2), EAbort);
    EXPECT_TRUE(structureLoaded);
}

// ------------------------------------------------------------ the chooser

TEST_F(DocForm, ChooserEnterInsertAndMultipleChoice)
{
    struct Case {
        const char *name;
        TLookupStyle style;
        QList<int> keys;
        bool result;
        QStringList chosen;
    };
    // The chosen keys show where the cursor stood. Insert in multiple choice marks row 1 and moves
    // to row 2, so two Inserts and Return give 1 and 2 but not row 3, where the cursor ends. With
    // a single Insert the one mark is on row 1 and the cursor on row 2, and Return takes row 2. In
    // single choice Insert neither marks nor moves, so the answer remains row 1.
    const QList<Case> cases = {
        {"enter takes the current row", lsSingleSelect, {Qt::Key_Down, Qt::Key_Return}, true, {"2"}},
        {"insert in single choice does nothing", lsSingleSelect, {Qt::Key_Insert, Qt::Key_Return}, true, {"1"}},
        {"insert marks and moves on", lsMultiSelect, {Qt::Key_Insert, Qt::Key_Insert, Qt::Key_Return}, true,
         {"1", "2"}},
        {"one mark off the current row: the current row", lsMultiSelect, {Qt::Key_Insert, Qt::Key_Return}, true,
         {"2"}},
        {"escape closes", lsSingleSelect, {Qt::Key_Escape}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDBLookup *l = lookup(c.style);
        EXPECT_EQ(choose(l, c.keys), c.result);
        if (c.result) {
            EXPECT_EQ(l->SelectedKeys(), c.chosen);
            EXPECT_TRUE(l->ChosenByEnter);
        }
        delete l;
    }
}

TEST_F(DocForm, TheListConfigurationFindsTheLookupAChooserServes)
{
    // The hook the list configuration asks: a chooser gives its lookup, a
    // list of its own or another window none.
    ASSERT_TRUE(DocumentListLookupHook());
    EXPECT_EQ(DocumentListLookupHook()(open(false, 0)), nullptr);
    EXPECT_EQ(DocumentListLookupHook()(&window), nullptr);
    TDBLookup *l = lookup(lsSingleSelect);
    TDBLookupCore *seen = l->Core();
    whenModal<TDBDocForm>([&](TDBDocForm *chooser) {
        seen = DocumentListLookupHook()(chooser);
        key(chooser, Qt::Key_Escape);
    });
    ChooseByLookup(l, QString());
    EXPECT_EQ(seen, l->Core());
    delete l;
}

TEST_F(DocForm, TheUserButtonsUserChooserPicksARowOfTheUsersTable)
{
    // No users' table: nothing to choose from.
    EXPECT_EQ(ChooseUserFromList(), 0);
    SetUserTableNameFunc([] { return QStringLiteral("PATIENTS"); });
    SetLookupsFolder(forms.Root() + QStringLiteral("lookups/"));
    // The fixture's TearDown does not reset these two settings, so the test has to, even when an
    // assertion ends it early.
    const auto unset = OnScopeExit([] {
        SetUserTableNameFunc(nullptr);
        SetLookupsFolder(QString());
    });
    // Two steps down from the first row reach patient 3, the key expected as the result.
    whenModal<TDBDocForm>([](TDBDocForm *chooser) {
        key(chooser, Qt::Key_Down);
        key(chooser, Qt::Key_Down);
        key(chooser, Qt::Key_Return);
    });
    EXPECT_EQ(ChooseUserFromList(), 3);
    whenModal<TDBDocForm>([](TDBDocForm *chooser) { key(chooser, Qt::Key_Escape); });
    // A cancelled choice gives 0, the same result as having no users' table.
    EXPECT_EQ(ChooseUserFromList(), 0);
}

TEST_F(DocForm, LookupsShareOneModuleAndASecondChooserWorksOnADuplicate)
{
    TDBLookup *first = lookup(lsSingleSelect);
    TDBLookup *second = lookup(lsSingleSelect);
    QString table = QStringLiteral("PATIENTS");
    // Preparing both lookups before either chooser opens shows that they get the same module while
    // it is idle. Duplication starts when a chooser is already working on it.
    ASSERT_TRUE(PrepareLookupSource(first->Core(), QString(), table, true));
    ASSERT_TRUE(PrepareLookupSource(second->Core(), QString(), table, true));
    TDBData *shared = FindLookupDataModule(QStringLiteral("PATIENTS"));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(first->ChooserDataModule.data(), static_cast<QObject *>(shared));
    EXPECT_EQ(second->ChooserDataModule.data(), static_cast<QObject *>(shared));

    TDBData *outer = nullptr, *inner = nullptr;
    bool sharedInUse = false;
    whenModal<TDBDocForm>([&](TDBDocForm *chooser) {
        outer = chooser->DataModule();
        // Read while the first chooser is open, because the flag is cleared again by the time
        // ChooseByLookup returns.
        sharedInUse = shared->InUse;
        // Set from inside the first chooser, which is still the active modal window, so it is
        // passed as the one to ignore.
        whenModal<TDBDocForm>([&](TDBDocForm *nested) {
            inner = nested->DataModule();
            key(nested, Qt::Key_Escape);
        }, chooser);
        // Blocks until the nested chooser is closed by its own watcher. Escape for the outer one
        // comes after that, so the two close in reverse order of opening.
        ChooseByLookup(second, QString());
        key(chooser, Qt::Key_Escape);
    });
    ChooseByLookup(first, QString());
    EXPECT_EQ(outer, shared);
    EXPECT_TRUE(sharedInUse);
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner, shared);
    EXPECT_FALSE(shared->InUse);
}

TEST_F(DocForm, LookupDocumentsComeFromRegistrationsAndLookupsMap)
{
    QFile map(KrnEnv().SharedTemplatesPath + QStringLiteral("Lookups.map"));
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    map.write("[Lookups]\nPATIENTS=patients.ini\n");
    map.close();
    // The table is found although the map spells it in capitals. A table without an entry gives an
    // empty name.
    EXPECT_EQ(LookupDocumentFor(QStringLiteral("Patients")), QStringLiteral("patients.ini"));
    EXPECT_EQ(LookupDocumentFor(QStringLiteral("DOCTORS")), QString());
    // A registration takes precedence over Lookups.map, and its table name is matched without
    // regard to case as well.
    GetLookupRegistrations().Add(QStringLiteral("patients"), nullptr, QStringLiteral("pat2.ini"));
    EXPECT_EQ(LookupDocumentFor(QStringLiteral("PATIENTS")), QStringLiteral("pat2.ini"));

    // The registered document is not in the shared documents folder.
    TDBLookup *l = lookup(lsSingleSelect);
    QString table = QStringLiteral("PATIENTS");
    // The last argument decides how a failure is reported: false gives a plain false result and
    // leaves the lookup without a module, true raises an exception naming the table and the full
    // path of the file.
    EXPECT_FALSE(PrepareLookupSource(l->Core(), QString(), table, false));
    EXPECT_EQ(l->ChooserDataModule.data(), nullptr);
    try {
        PrepareLookupSource(l->Core(), QString(), table, true);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot load lookup data for table PATIENTS.\rDocument file ") +
                                   KrnEnv().SharedDocsPath + QStringLiteral("pat2.ini not found."));
    }
}

TEST_F(DocForm, AHierarchicalChooserNeedsAFoldersTreeLink)
{
    // The class is both registered as the tree chooser and requested by the lookup, while the
    // metadata from SetUp has no folders-tree link for PATIENTS. That combination is refused.
    FoldersTreeChooserClass() = TTreeChooser::ClassInfo();
    TDBLookup *l = lookup(lsSingleSelect);
    l->ChooserFormClass = TTreeChooser::ClassInfo();
    try {
        ChooseByLookup(l, QString());
        ADD_FAILURE() << "no error";
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The hierarchical lookup form (TTreeChooser) is registered for search, "
                                              "but in the table PATIENTS is not found any suitable reference "
                                              "(IsFoldersTree=1)."));
    }
    // Nothing stays in use after the failure.
    EXPECT_FALSE(FindLookupDataModule(QStringLiteral("PATIENTS"))->InUse);
}

TEST_F(DocForm, ATableWithAFoldersTreeLinkGetsTheTreeChooser)
{
    access.ExecSQL("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                   "values ('FOLDERS', 'FOLDERS_ID', '', 'T')");
    access.ExecSQL("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, FSIZE, CUSTOM) "
                   "values ('FOLDERS', 'FOLDERS_ID', 1, " + QString::number(dtInteger) + ", 'F', 'T', 4, '')");
    access.ExecSQL("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, FSIZE, CUSTOM) "
                   "values ('PATIENTS', 'FOLDERS_ID', 3, " + QString::number(dtInteger) + ", 'F', 'T', 4, '')");
    access.ExecSQL("create table FOLDERS(FOLDERS_ID int not null primary key)");
    access.ExecSQL("alter table PATIENTS add FOLDERS_ID int");
    // The option IsFoldersTree=1 on this link from FOLDERS to PATIENTS is what the previous test's
    // error message found lacking.
    access.ExecSQL("insert into TABLELINK values ('FOLDERS', 'PATIENTS', 'FOLDERS_ID', 'FOLDERS_ID', 'N', "
                   "'IsFoldersTree=1', 'R')");
    // SetUp loaded the metadata before these rows existed, so without a second load the link would
    // go unseen.
    access.LoadMetadata();
    FoldersTreeChooserClass() = TTreeChooser::ClassInfo();
    QString opened;
    whenModal<TDBDocForm>([&](TDBDocForm *chooser) {
        opened = chooser->ClassName();
        key(chooser, Qt::Key_Escape);
    });
    // The lookup names no chooser class itself; the link and the registered class together bring
    // up the tree form.
    EXPECT_FALSE(ChooseByLookup(lookup(lsSingleSelect), QString()));
    EXPECT_EQ(opened, QStringLiteral("TTreeChooser"));
}

// ------------------------------------------------------------ outputs

TEST_F(DocForm, PatientActionsShowOnlyWithTheHostAndTheirFields)
{
    auto *doc = open(false, 0);
    list->show();
    doc->UpdateControls();
    for (QAction *a : {static_cast<QAction *>(doc->tbPatDoc), static_cast<QAction *>(doc->btnPatInfo),
                       static_cast<QAction *>(doc->btnCreatePatPlan), static_cast<QAction *>(doc->tbOpenPlan)})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    list.reset();

    // The patient key is field 0 of the linked-record keys, the schedule
    // key field 4; the client's main window takes the messages.
    QStringList names = {QStringLiteral("PATIENTS_ID"), QString(), QString(), QString(), QStringLiteral("MISSING")};
    // Reads names by reference, so a change to the list applies to the next form opened. False for
    // index 5 and above says that there are no more keys.
    DocFormHostHooks().LinkedKeyFieldName = [&names](int Index, QString &Name) {
        Name = names.value(Index);
        return Index < names.size();
    };
    QList<QList<qint64>> posted;
    ProtoMainHostHooks().PostToClientMain = [&](int Message, qint64 W, qint64 L) {
        posted << QList<qint64>{Message, W, L};
        return true;
    };
    doc = open(false, 0);
    list->show();
    doc->UpdateControls();
    EXPECT_TRUE(doc->tbPatDoc->isVisible());
    // The schedule key is named MISSING, which is not a field of PATIENTS, so its action stays
    // hidden while the patient action is shown.
    EXPECT_FALSE(doc->tbOpenPlan->isVisible());
    list->Cache()->Locate(QStringLiteral("PATIENTS_ID"), 6, 0);
    doc->tbPatDoc->trigger();
    // The last value is the key of the current row, which Locate has just moved to patient 6.
    EXPECT_EQ(posted, (QList<QList<qint64>>{{6024, 0, 6}}));
    list.reset();

    // Pointing the schedule key at an existing field is enough to make its action appear. The list
    // is opened anew for this, and the message then carries key 9.
    names[4] = QStringLiteral("PATIENTS_ID");
    doc = open(false, 0);
    list->show();
    doc->UpdateControls();
    EXPECT_TRUE(doc->tbOpenPlan->isVisible());
    list->Cache()->Locate(QStringLiteral("PATIENTS_ID"), 9, 0);
    doc->tbOpenPlan->trigger();
    EXPECT_EQ(posted.value(1), (QList<qint64>{6053, 0, 9}));
}

TEST_F(DocForm, ExternalPrintGetsTheMarkedRowsAndOneButton)
{
    QList<QVariantList> printed;
    QStringList printedFields;
    bool preview = false;
    for (int i = 0; i < 2; ++i) {
        auto p = std::make_unique<TExtPrint>();
        p->Caption = QStringLiteral("Journal %1").arg(i);
        // MISSING is not a field of the list. The data set the handler receives is expected to
        // leave it out instead of failing.
        p->FieldNames = QStringLiteral("PATIENTS_ID, NAME, MISSING");
        p->PrintHandler = [&](TDataSet *ds, bool Preview) {
            preview = Preview;
            // Both lists are emptied on each call, so they describe the latest print and the
            // second check below is not mixed with the first.
            printedFields.clear();
            for (int f = 0; f < ds->FieldCount(); ++f)
                printedFields << ds->Fields()[f]->FieldName();
            printed.clear();
            for (ds->First(); !ds->Eof(); ds->Next())
                printed << QVariantList{ds->Fields()[0]->AsInteger(), ds->Fields()[1]->AsString()};
        };
        // The toolbar button and the report list run the same handler, so either way of printing
        // can be checked through the same variables. Both prints share one hint, and one button is
        // expected for the two.
        p->ButtonHandler = p->PrintHandler;
        p->Hint = QStringLiteral("Journal");
        ExternalPrints().Add(std::move(p));
    }
    open(false, 0);
    list->show();
    auto *doc = static_cast<TDBDocForm *>(list.get());
    ASSERT_EQ(doc->ExtPrints().Count(), 2);
    EXPECT_EQ(list->tbSetting->findChildren<QAction *>(QStringLiteral("BtnPatJournal")).size(), 1);
    // The print's place in the report viewer's list. It is taken from the print itself, as other
    // items may come before it.
    const int item = doc->ExtPrints().Item(1)->ItemIndex;
    ASSERT_GE(item, 0);
    EXPECT_EQ(list->ReportViewer->Items.value(item).DisplayName, QStringLiteral("Journal 1"));

    // Marks are set by key, as text, and are independent of the current row. The print must then
    // contain patients 2 and 5 and nothing else.
    list->Grid->SetKeyMarked(QStringLiteral("2"), true);
    list->Grid->SetKeyMarked(QStringLiteral("5"), true);
    list->ReportViewer->ReportAction = taPreview;
    list->ReportViewer->RunItem(item);
    EXPECT_EQ(printedFields, (QStringList{QStringLiteral("PATIENTS_ID"), QStringLiteral("NAME")}));
    EXPECT_EQ(printed, (QList<QVariantList>{{2, QStringLiteral("Patient 2")}, {5, QStringLiteral("Patient 5")}}));
    EXPECT_TRUE(preview);
    // Preview applies to a single run; afterwards the viewer is back at its dialog setting.
    EXPECT_EQ(list->ReportViewer->ReportAction, int(taDialog));

    // Without marks: the current row.
    list->Grid->ClearMarks();
    list->Cache()->Locate(QStringLiteral("PATIENTS_ID"), 7, 0);
    list->tbSetting->findChild<QAction *>(QStringLiteral("BtnPatJournal"))->trigger();
    EXPECT_EQ(printed, (QList<QVariantList>{{7, QStringLiteral("Patient 7")}}));
}

TEST_F(DocForm, DrilldownRunsOnceWithShowModal)
{
    drilldowns = {TStatDrilldown{QStringLiteral("NAME"), QStringLiteral("visits"), {}}};
    // Not owned: the list's side keeps the unique_ptr made in the hook, so this is valid just as
    // long as the list is.
    FakeRunner *runner = nullptr;
    DocListReportHooks().MakeDrilldownRunner = [&](TDBListForm *) {
        auto r = std::make_unique<FakeRunner>();
        runner = r.get();
        return r;
    };
    open(false, 0);
    auto *doc = static_cast<TDBDocForm *>(list.get());
    list->show();
    ASSERT_NE(runner, nullptr);
    list->Cache()->Locate(QStringLiteral("PATIENTS_ID"), 4, 0);
    list->Grid->SelectColumnIndex(0);
    ASSERT_EQ(list->Grid->GetSelectedField()->FieldName(), QStringLiteral("PATIENTS_ID"));
    // The current column has no drill-down: nothing runs.
    doc->RunDrilldown();
    EXPECT_EQ(runner->Runs, 0);
    // With one, it runs once even when asked again while running.
    doc->DataModule()->Report->Drilldowns = {
        TStatDrilldown{QStringLiteral("patients_id"), QStringLiteral("visits"), {}}};
    // Asks again from within Run. If the form did not refuse the nested call, Run would call
    // itself again and again through this callback.
    runner->Reenter = [doc] { doc->RunDrilldown(); };
    doc->RunDrilldown();
    EXPECT_EQ(runner->Runs, 1);
    EXPECT_EQ(runner->Bound.ReportName, QStringLiteral("visits"));
    // The drill-down was defined with empty run parameters, so the option has been added by
    // RunDrilldown before binding.
    EXPECT_TRUE(runner->Bound.RunParams.HasOption(QStringLiteral("SHOW_MODAL")));
    EXPECT_EQ(runner->Name, QStringLiteral("Patient 4"));
    // The running mark is cleared once the run is over, so that a later drill-down is not refused.
    EXPECT_FALSE(doc->DrilldownRunning());
}

} // namespace test_docform_cpp
