// The main-form base over a stand-in database: table rights (the trace
// tables, JOBS, the rights tables), opening and reusing lists, the database
// error wording, the editor class order, the window menu, the default
// reports of the statistics menu and context help.
#include "orv_lib/proto/ui/main/protomain.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/dbdriver.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/lists/reassignqueries.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridsearch.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/lists/listregistry.h"

#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace test_protomain_cpp {

// A main form whose administrator flag the test sets.
class TTestMain : public TfProtoMain
{
    ORV_COMPONENT_CLASS(TTestMain, TfProtoMain)
public:
    explicit TTestMain(QWidget *Owner = nullptr) : TfProtoMain(Owner) {}
    // The main form's rights rules ask this virtual, so setting the flag between two calls changes
    // the answer at once; TableRights switches it for each case without making a new form.
    bool IsAdministrator() override { return Admin; }
    TOrvClass GetEditorClassFor(const QString &TableName, QObject *) override
    {
        // The table name is compared with regard to letter case, and other tables get nullptr,
        // which leaves the choice to the editor registry. EditorClassOrder uses this to decide per
        // case whether the main form answers.
        return TableName == AnsweredTable ? Answer : nullptr;
    }
    bool Admin = false;
    QString AnsweredTable;
    TOrvClass Answer = nullptr;
};

// The data modules of two lists: one cache over a table each.
void addTableCache(TDBData *Module, const QString &Table)
{
    // The request and the cache both take the module as owner, so neither is freed here.
    auto *r = new TDBRequest(Module);
    // The default access has to be registered before a module is created. SetUp does so ahead of
    // the main form, and TearDown takes it back after the lists are gone.
    r->SetDBAccess(TDBAccess::GetDefaultDBAccess());
    r->From().Add()->SetTableName(Table);
    TSelectItem *all = r->Select().Add();
    all->SetText(QStringLiteral("*"));
    // The From item has no alias, so the select item names its origin by the table name itself.
    // TTableDesigner::BuildRequest sets an alias and has to use that instead.
    all->SetOrigin(Table);
    auto *c = new TDBCache(Module);
    c->SetRequest(r);
    Module->MainCache = c;
}

// The tests tell open lists apart by the class of their data module, so this class and
// TDoctorsModule differ in class and table alone. FormCreate puts the cache into MainCache first
// and then runs the inherited step, which thus finds the module complete.
class TPatientsModule : public TDBData
{
    ORV_COMPONENT_CLASS(TPatientsModule, TDBData)
public:
    explicit TPatientsModule(QObject *Owner = nullptr) : TDBData(Owner) {}

protected:
    void FormCreate() override
    {
        addTableCache(this, QStringLiteral("PATIENTS"));
        TDBData::FormCreate();
    }
};

class TDoctorsModule : public TDBData
{
    ORV_COMPONENT_CLASS(TDoctorsModule, TDBData)
public:
    explicit TDoctorsModule(QObject *Owner = nullptr) : TDBData(Owner) {}

protected:
    void FormCreate() override
    {
        addTableCache(this, QStringLiteral("DOCTORS"));
        TDBData::FormCreate();
    }
};

// A list that refuses to be shared: WhichOpenListsAreReused expects that an open one is not
// brought back. Its class name is also stored as text in the REASSIGN_QUERIES row of
// DocumentsAreFoundAgainByTheirFile, so a rename has to be made there too.
class TExclusiveList : public TDBListForm
{
    ORV_COMPONENT_CLASS(TExclusiveList, TDBListForm)
public:
    explicit TExclusiveList(QWidget *Owner = nullptr) : TDBListForm(Owner) {}
    bool IsExclusive() const override { return true; }
};

// A window that is neither a list nor an editor, so the window menu passes over it until its class
// is registered as a report window. TearDown does not sweep it up either; the test that makes one
// has to own it.
class TReportWindow : public TForm
{
    ORV_COMPONENT_CLASS(TReportWindow, TForm)
public:
    explicit TReportWindow(QWidget *Owner = nullptr) : TForm(Owner) {}
};

// The three editor classes add nothing to their base, because EditorClassOrder compares class
// identity alone. TEditorA stands for the one-shot override, TEditorB for the main form's answer
// and TEditorC for the registry entry of PM_VISITS.
class TEditorA : public TDBEditForm
{
    ORV_COMPONENT_CLASS(TEditorA, TDBEditForm)
public:
    explicit TEditorA(QWidget *Owner = nullptr) : TDBEditForm(Owner) {}
};
class TEditorB : public TDBEditForm
{
    ORV_COMPONENT_CLASS(TEditorB, TDBEditForm)
public:
    explicit TEditorB(QWidget *Owner = nullptr) : TDBEditForm(Owner) {}
};
class TEditorC : public TDBEditForm
{
    ORV_COMPONENT_CLASS(TEditorC, TDBEditForm)
public:
    explicit TEditorC(QWidget *Owner = nullptr) : TDBEditForm(Owner) {}
};

// A query designer reading "TABLE=<name>" definitions.
class TTableDesigner : public IStatQueryDesigner
{
public:
    // The filter data set is created with one field and no rows, so Filters() can hand out an open
    // data set before a definition is loaded.
    TTableDesigner()
    {
        filters_.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
        filters_.CreateDataSet();
    }
    void SetDBAccess(TDBAccess *) override {}
    void ClearDefinition() override { table_.clear(); }
    // Has to run before BuildRequest, which takes the table name kept here. An unreadable file
    // raises an error, so the opening of the document fails instead of going on with an empty
    // table name.
    void LoadDefinition(const QString &fileName) override
    {
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly))
            throw EDBKernelError(QStringLiteral("cannot read ") + fileName);
        // Everything after the first equals sign is the table name, with blanks and line ends
        // trimmed: "TABLE=PATIENTS" gives PATIENTS. A text without the sign gives an empty name.
        table_ = QString::fromUtf8(f.readAll()).section(QLatin1Char('='), 1).trimmed();
        report_.Title = table_;
    }
    bool ValidateTables() override { return true; }
    bool ValidateFields() override { return true; }
    void BuildRequest(TDBRequest *request, TClientDataSet *, bool) override
    {
        // The filters and the flag are ignored; each request reads the whole table. The select
        // item's origin must be the same text as the alias of the From item, here T.
        TFromItem *from = request->From().Add();
        from->SetTableName(table_);
        from->SetAlias(QStringLiteral("T"));
        TSelectItem *all = request->Select().Add();
        all->SetText(QStringLiteral("*"));
        all->SetOrigin(QStringLiteral("T"));
    }
    // Report and Filters return pointers to the designer's own members, valid as long as the
    // designer lives.
    const TStatReport *Report() const override { return &report_; }
    TClientDataSet *Filters() override { return &filters_; }

private:
    QString table_;
    TStatReport report_;
    TClientDataSet filters_;
};

// Common ground of the tests: a database with three small tables and their metadata, one main
// form, and a list that collects the messages the program would show. Tests open lists through
// openList, make caches through cache and word errors through errorText. Windows, hooks and
// settings are global to the process, so whatever a test changes beyond what TearDown resets it
// has to put back itself.
class ProtoMainTest : public kernel_db::StandinAccessTest
{
protected:
    ProtoMainTest() : StandinAccessTest(QStringLiteral("protomain")) {}
    static void SetUpTestSuite()
    {
        // These registrations are made once for the suite and are not undone, since the forms and
        // modules of every test are created from the registered classes.
        InstallListForm();
        InstallEditorRegistry();
        InstallProtoMain();
        RegisterFormClass<TTestMain>();
        RegisterFormClass<TExclusiveList>();
        RegisterFormClass<TReportWindow>();
        RegisterFormClass<TEditorA>();
        RegisterFormClass<TEditorB>();
        RegisterFormClass<TEditorC>();
        RegisterComponentClass<TPatientsModule>();
        RegisterComponentClass<TDoctorsModule>();
        // The suite can be set up more than once in a process, for example when the tests are
        // repeated, and the registry outlives it. The check keeps the editor from being registered
        // twice.
        if (!IsTableEditorRegistered(QStringLiteral("PM_VISITS")))
            RegisterTableEditor(TEditorC::ClassInfo(), QStringLiteral("PM_VISITS"));
    }
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        // The access is made the default before the main form exists, because the data modules of
        // this file take their connection from GetDefaultDBAccess.
        TDBAccess::RegisterDefaultDBAccess(&access);
        QDir().mkpath(forms.Root() + QStringLiteral("prog"));
        // The program is placed in the temporary folder, so files looked up beside it do not come
        // from the real installation. DefaultReportsOfTheStatisticsMenu writes its varnodex.ini
        // into the same prog folder.
        SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        RegisterGridOperatorModule();
        // Switched off for the length of a test; TearDown sets it to true rather than to a
        // remembered value.
        InsertRequestDebugInfoEnabled() = false;
        // The metadata rows are written before LoadMetadata below reads them. Their labels are
        // what the error tests expect in the wording: "Пациенты" for PATIENTS and "Врачи" for
        // DOCTORS.
        table("PATIENTS", "Пациенты", "PATIENTS_ID", {{"PATIENTS_ID", dtInteger}, {"NAME", dtString}});
        table("DOCTORS", "Врачи", "DOCTORS_ID", {{"DOCTORS_ID", dtInteger}, {"CODE", dtString}});
        table("JOBS", "Задания", "JOBS_ID", {{"JOBS_ID", dtInteger}, {"IS_SYSTEM", dtBoolean}});
        access.ExecSQL("create table DOCTORS(DOCTORS_ID int not null primary key, CODE varchar(10))");
        // A unique index and a primary key give different server errors, 2601 and 2627, and
        // DatabaseErrorWording needs both. The index on CODE is the source of the first one.
        access.ExecSQL("create unique index idxAK_DOCTORS_CODE on DOCTORS(CODE)");
        // The foreign key makes the server refuse to delete a doctor that a patient refers to.
        // With doctor 1 and patient 1 inserted below, deleting doctor 1 gives error 547.
        access.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), "
                       "DOCTORS_ID int null constraint FK_PATIENTS_DOCTORS references DOCTORS(DOCTORS_ID))");
        access.ExecSQL("create table JOBS(JOBS_ID int not null primary key, IS_SYSTEM bit)");
        access.ExecSQL("insert into DOCTORS values (1, 'D1')");
        access.ExecSQL("insert into PATIENTS values (1, 'Patient 1', 1)");
        // Job 1 is a user's row and job 2 a system row; TableRights moves between the two by
        // JOBS_ID.
        access.ExecSQL("insert into JOBS values (1, 0)");
        access.ExecSQL("insert into JOBS values (2, 1)");
        // Metadata is read from the tables at this point, so a test that updates METAFIELD
        // afterwards has to call LoadMetadata again before it opens its caches.
        access.LoadMetadata();
        main.reset(CreateForm<TTestMain>());
        // The hook in force is kept for TearDown. The one set instead captures this fixture, so it
        // must be gone before the fixture is destroyed; meanwhile messages land in a list and no
        // dialog stops the run.
        savedMessages = TOrvAppComponentFactory::ShowMessageHook();
        TOrvAppComponentFactory::SetShowMessageHook(
            [this](const QString &Msg, TMsgDlgType) { messages << Msg; });
    }
    void TearDown() override
    {
        // The windows are gathered first and deleted afterwards, with guarded pointers: when
        // deleting one window takes another along, the second pointer turns null and its delete
        // does nothing.
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (dynamic_cast<TDBListForm *>(w) || dynamic_cast<TDBEditForm *>(w))
                windows << w;
        for (const auto &w : windows)
            delete w.data();
        // The main form goes after the lists and editors but before the message hook is restored,
        // so a message shown while it closes is still collected.
        main.reset();
        TOrvAppComponentFactory::SetShowMessageHook(savedMessages);
        // The tests' hooks capture local variables by reference. A fresh set of hooks keeps a
        // later test from calling into a frame that no longer exists.
        ProtoMainHostHooks() = TProtoMainHostHooks();
        InsertRequestDebugInfoEnabled() = true;
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        // The access belongs to the base fixture, so it is taken out of the default place before
        // the base is torn down.
        TDBAccess::UnregisterDefaultDBAccess(&access);
        StandinAccessTest::TearDown();
    }
    // Describes a table to the metadata only; the table on the server is created apart from it. A
    // field's label is its name in lower case, so CODE gets the label "code", which is the word
    // the duplicate message in DatabaseErrorWording shows.
    void table(const char *name, const char *label, const char *keys, const QList<QPair<const char *, int>> &fields)
    {
        // All values go into one arg call, which fills the places in a single pass, so a percent
        // sign with a digit inside a label is not taken for another place.
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                      "values (%1, %2, %3, 'T')")
                           .arg(SqlStr(QLatin1String(name)), SqlStr(QLatin1String(keys)),
                                SqlStr(QStringLiteral("Label=") + QString::fromUtf8(label))));
        // Raised before use, so the first field gets ORD 1: for DOCTORS, DOCTORS_ID is 1 and CODE
        // is 2.
        int ord = 0;
        for (const auto &f : fields)
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', 30, %5)")
                               .arg(SqlStr(QLatin1String(name)), SqlStr(QLatin1String(f.first)),
                                    QString::number(++ord), QString::number(f.second),
                                    SqlStr(QStringLiteral("Label=") + QString::fromLatin1(f.first).toLower())));
    }
    // A cache over the table, named as given (open: read from the server).
    TDBCache *cache(const QString &tableName, bool open = false)
    {
        // Request and cache belong to the fixture's owner object, so a test may call this inside a
        // table of cases without freeing anything. They live until the fixture is destroyed, which
        // is after TearDown.
        auto *r = new TDBRequest(&owner);
        r->SetDBAccess(&access);
        r->From().Add()->SetTableName(tableName);
        TSelectItem *all = r->Select().Add();
        all->SetText(QStringLiteral("*"));
        all->SetOrigin(tableName);
        auto *c = new TDBCache(&owner);
        c->SetRequest(r);
        // An unopened cache will do where only the table name counts. Tests that need fields or a
        // current row ask for an open one.
        if (open)
            c->Open();
        return c;
    }
    // The error a statement raises on the server.
    static EOleException serverError(TDBAccess &a, const char *sql)
    {
        // The error is returned as a copy, so a test can word it several times and after later
        // statements. Other exception types pass through and fail the test.
        try {
            a.ExecSQL(QLatin1String(sql));
        } catch (const EOleException &e) {
            return e;
        }
        // The failure is recorded without ending the test; the empty error returned next then goes
        // through the caller's own checks.
        ADD_FAILURE() << "no error from " << sql;
        return EOleException();
    }
    // The text starts empty, so what comes back was written by GetErrorText. The sender matters
    // where the wording is drawn from a control, as with the grid in
    // KeyViolationInAGridNamesTheValues.
    QString errorText(const std::exception &e, QObject *sender = nullptr)
    {
        QString text;
        main->GetErrorText(sender, e, text);
        return text;
    }
    // Returns nullptr when an open list was brought back instead of a new one made, so null is an
    // expected answer here and not a failed opening. The caption is the same for each module: a
    // doctors list is also titled "Patients" until a test renames it.
    TDBListForm *openList(TOrvClass module, TOpenListFlags flags = 0, TOrvClass listClass = nullptr)
    {
        return main->CreateListForm(module, listClass, ListKind::Plain, QStringLiteral("&Patients"), QString(),
                                    flags);
    }

    // The temporary root for the program folder and the user profile that SetUp points the program
    // at.
    test_support::FormsFolders forms;
    // Owner of the requests and caches that cache() makes.
    QObject owner;
    std::unique_ptr<TTestMain> main;
    TAppShowMessageHook savedMessages;
    // Messages the program would have shown, in order. Tests clear the list before a step whose
    // messages they compare.
    QStringList messages;
};

// ------------------------------------------------------------ rights

TEST_F(ProtoMainTest, TableRights)
{
    // Opened, unlike the other caches of the table, because the answer for JOBS depends on
    // IS_SYSTEM in the current row. The cases that use it share this one cache.
    TDBCache *jobs = cache(QStringLiteral("JOBS"), true);
    // Minus one cannot be mistaken for a set, as the sets run from 0 to 0xFF.
    const int none = -1;
    // A set holds one bit per operation number. 0b0010 has bit 1 and lets Edit through, 0b0001
    // lacks it and refuses; 0b1011 lacks bit 2 and refuses Insert. Operation 8 has no bit in an
    // eight-bit set, so even 0xFF refuses it, while without a callback operation 9 passes.
    const struct {
        TDBCache *dataSet;
        int jobsRow; // JOBS_ID of the current row (0: the cache has no IS_SYSTEM field)
        int operation;
        bool admin;
        int rights; // the callback's set, none: no callback
        bool expected;
    } cases[] = {
        // Without a callback every operation is allowed, above 7 too; the
        // callback's set decides, and refuses numbers above 7.
        {cache(QStringLiteral("PATIENTS")), 0, TableRight::Delete, false, none, true},
        {cache(QStringLiteral("PATIENTS")), 0, 9, false, none, true},
        {cache(QStringLiteral("PATIENTS")), 0, TableRight::Edit, false, 0b0001, false},
        {cache(QStringLiteral("PATIENTS")), 0, TableRight::Edit, false, 0b0010, true},
        {cache(QStringLiteral("PATIENTS")), 0, 8, true, 0xFF, false},
        // The trace tables: view only, whatever the callback says.
        {cache(QStringLiteral("KRN_SYS_TRACE_LOG")), 0, TableRight::Insert, true, 0xFF, false},
        {cache(QStringLiteral("krn_sys_trace")), 0, TableRight::Edit, true, none, false},
        {cache(QStringLiteral("KRN_SYS_TRACE_LOG")), 0, TableRight::View, false, none, true},
        // JOBS without IS_SYSTEM: delete never, edit for administrators,
        // insert as the callback says.
        {cache(QStringLiteral("JOBS")), 0, TableRight::Delete, true, none, false},
        {cache(QStringLiteral("JOBS")), 0, TableRight::Edit, true, none, true},
        {cache(QStringLiteral("JOBS")), 0, TableRight::Edit, false, none, false},
        {cache(QStringLiteral("JOBS")), 0, TableRight::Insert, false, none, true},
        {cache(QStringLiteral("JOBS")), 0, TableRight::Insert, true, 0b1011, false},
        {cache(QStringLiteral("JOBS")), 0, TableRight::Edit, true, 0b0001, false},
        // With IS_SYSTEM: a user row is deleted by administrators only, a
        // system row by nobody.
        {jobs, 1, TableRight::Delete, true, none, true},
        {jobs, 1, TableRight::Delete, false, none, false},
        {jobs, 2, TableRight::Delete, true, none, false},
        // Another letter case is another table.
        {cache(QStringLiteral("Jobs")), 0, TableRight::Delete, false, none, true},
        // The rights tables: changed by administrators only unless a
        // callback answers.
        {cache(QStringLiteral("RT_ROLE")), 0, TableRight::Edit, false, none, false},
        {cache(QStringLiteral("rt_glob")), 0, TableRight::Insert, false, none, false},
        {cache(QStringLiteral("RT_USER")), 0, TableRight::Delete, false, none, false},
        {cache(QStringLiteral("RT_USER")), 0, TableRight::Delete, true, none, true},
        {cache(QStringLiteral("RT_ROLE")), 0, TableRight::View, false, none, true},
        {cache(QStringLiteral("RT_ROLE")), 0, 5, false, none, true},
        {cache(QStringLiteral("RT_USER")), 0, TableRight::Edit, false, 0xFF, true},
        {cache(QStringLiteral("RT_USER")), 0, TableRight::Edit, true, 0b0001, false},
    };
    int i = 0;
    for (const auto &c : cases) {
        // Counted up before the checks, so the number in a failure message is the case's place in
        // the table starting from one.
        ++i;
        main->Admin = c.admin;
        // The callback has to be removed explicitly, or the one from the case before would still
        // answer.
        if (c.rights == none)
            ProtoMainHostHooks().TableRights = nullptr;
        else
            ProtoMainHostHooks().TableRights = [r = c.rights](TDataSet *, QObject *) { return quint8(r); };
        // The shared cache is moved to the wanted row first, since CheckTableRight looks at the
        // current one. A row that is not found ends the test, because the check would then judge
        // another row.
        if (c.jobsRow) {
            ASSERT_TRUE(jobs->Locate(QStringLiteral("JOBS_ID"), c.jobsRow, 0));
        }
        EXPECT_EQ(main->CheckTableRight(c.dataSet, c.operation, nullptr), c.expected)
            << "case " << i << " " << TDBCache::GetDataSetTableName(c.dataSet).toStdString() << " op "
            << c.operation;
    }
    // The lists ask the same through their interface.
    main->Admin = false;
    // With the callback gone, the administrator flag alone decides about the rights tables, so
    // Edit on RT_ROLE is refused here.
    ProtoMainHostHooks().TableRights = nullptr;
    IListMainForm *asList = ListMainForm();
    ASSERT_EQ(asList, main.get());
    EXPECT_FALSE(asList->CheckTableRight(cache(QStringLiteral("RT_ROLE")), TableRight::Edit, nullptr));
    EXPECT_TRUE(::IsAdministrator() == false);
    main->Admin = true;
    EXPECT_TRUE(::IsAdministrator());
}

// ------------------------------------------------------------ lists

TEST_F(ProtoMainTest, AnOpenListIsBroughtBackUnlessANewOneIsAsked)
{
    // The first opening makes the list and returns it. The ampersand of "&Patients" marks a menu
    // key and is missing from the window title.
    TDBListForm *first = openList(TPatientsModule::ClassInfo());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Patients"));
    // A list closed by the user is freed; the one opened with NoOwner further down is hidden
    // instead and stays with whoever asked for it.
    EXPECT_EQ(first->CloseAction, TDBListForm::caFree);
    // The module waits in this place only while a list is being opened. Once the list has taken it
    // over, the place must be empty, or a later opening could meet a module that is not its own.
    EXPECT_EQ(main->PendingDataModule(), nullptr);
    // Minimized on purpose: the restored state proves that the second call reached this window,
    // since nullptr alone would not tell.
    first->showMinimized();
    EXPECT_EQ(openList(TPatientsModule::ClassInfo()), nullptr);
    EXPECT_FALSE(first->isMinimized());
    // Another module class, or AlwaysNew: a list of its own.
    TDBListForm *doctors = openList(TDoctorsModule::ClassInfo());
    ASSERT_TRUE(doctors);
    EXPECT_NE(doctors, first);
    TDBListForm *second = openList(TPatientsModule::ClassInfo(), OpenListFlag::AlwaysNew);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);

    // Hidden, unowned, load-whole and without rights checks, as the flags say.
    TDBListForm *quiet = openList(TDoctorsModule::ClassInfo(),
                                  OpenListFlag::NoShow | OpenListFlag::NoOwner | OpenListFlag::AlwaysNew |
                                      OpenListFlag::NoRightsCheck | OpenListFlag::Second);
    // AlwaysNew is among the flags because a doctors list is open already; without it that one
    // would come back and nullptr be returned.
    ASSERT_TRUE(quiet);
    EXPECT_FALSE(quiet->isVisible());
    EXPECT_EQ(quiet->CloseAction, TDBListForm::caHide);
    EXPECT_TRUE(quiet->NoRightsCheck);
    EXPECT_TRUE(quiet->SecondFlag);
}

// Each step leaves one candidate for the module class it asks about, so the answer of
// ActivateOpenList can be put down to that window's state. The steps build on each other: lists
// left open by one are still there in the next.
TEST_F(ProtoMainTest, WhichOpenListsAreReused)
{
    // An embedded list is never brought back.
    TDBListForm *embedded = openList(TPatientsModule::ClassInfo());
    QWidget host;
    // With the plain widget flag the list becomes a part of the host instead of a window.
    embedded->setParent(&host, Qt::Widget);
    EXPECT_FALSE(ActivateOpenList(TPatientsModule::ClassInfo()));
    embedded->setParent(nullptr);
    // Deleted so that the exclusive list opened next is the one patients list left.
    delete embedded;
    // Nor an exclusive one.
    ASSERT_TRUE(openList(TPatientsModule::ClassInfo(), 0, TExclusiveList::ClassInfo()));
    EXPECT_FALSE(ActivateOpenList(TPatientsModule::ClassInfo()));

    // A list disabled under its modal editor: the editor comes to the front.
    TDBListForm *list = openList(TDoctorsModule::ClassInfo());
    // A bare widget stands in for the editor. It was not shown before, so its being visible
    // afterwards is the work of ActivateOpenList.
    auto editor = std::make_unique<QWidget>();
    list->OpenEditors << QPointer<QWidget>(editor.get());
    list->setEnabled(false);
    EXPECT_TRUE(ActivateOpenList(TDoctorsModule::ClassInfo()));
    EXPECT_TRUE(editor->isVisible());
    // Without an editor a disabled list is passed over.
    list->OpenEditors.clear();
    EXPECT_FALSE(ActivateOpenList(TDoctorsModule::ClassInfo()));
    // Since the disabled list is passed over, a plain opening makes a new one rather than
    // returning nullptr.
    EXPECT_TRUE(openList(TDoctorsModule::ClassInfo()) != nullptr);

    // By document: the module's definition file against the current key.
    TDBListForm *doc = openList(TPatientsModule::ClassInfo(), OpenListFlag::AlwaysNew);
    // The module's file and the current key differ in letter case, "Visits.ini" against
    // "VISITS.INI", and still have to match. With nullptr as the module class the search goes by
    // document alone.
    doc->DataModule()->FileName = KrnEnv().SharedDocsPath + QStringLiteral("Visits.ini");
    CurrentDocumentKey() = KrnEnv().SharedDocsPath + QStringLiteral("VISITS.INI");
    doc->showMinimized();
    EXPECT_TRUE(ActivateOpenList(nullptr));
    EXPECT_FALSE(doc->isMinimized());
}

// Both table lists use TSingleTableDataModule, so the module class is not enough to tell them
// apart; the document name adds the table, as in TSingleTableDataModule_DOCTORS. The failed
// openings then check the error text and that nothing is left pending.
TEST_F(ProtoMainTest, TableListsAndFailedOpenings)
{
    TDBListForm *a = main->OpenTableList(QStringLiteral("DOCTORS"), nullptr, QStringLiteral("Врачи"), 0);
    TDBListForm *b = main->OpenTableList(QStringLiteral("PATIENTS"), nullptr, QString(), 0);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    auto *module = dynamic_cast<TSingleTableDataModule *>(a->DataModule());
    ASSERT_TRUE(module);
    EXPECT_EQ(module->TableName, QStringLiteral("DOCTORS"));
    EXPECT_EQ(module->GetDocumentName(), QStringLiteral("TSingleTableDataModule_DOCTORS"));
    EXPECT_EQ(TDBCache::GetDataSetTableName(a->Cache()), QStringLiteral("DOCTORS"));
    // The rows may arrive after the call has returned, so the test waits until the cache is open
    // and holds the one doctor inserted in SetUp.
    EXPECT_TRUE(QTest::qWaitFor([&] { return a->Cache()->Active() && a->Cache()->RecordCount() == 1; }));

    // Runs a call and returns the text of its error, or an empty string when nothing was raised,
    // so a call that unexpectedly succeeds fails the comparison.
    const auto message = [](const std::function<void()> &run) {
        try {
            run();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message([&] { main->OpenListForm(nullptr, QString(), nullptr, nullptr, QString(), 0); }),
              QStringLiteral("Not assigned DBRequest"));
    EXPECT_EQ(message([&] { main->OpenListOfKind(nullptr, nullptr, ListKind::Tree, QString(), 0); }),
              QStringLiteral("No list form class is registered for the list kind 1."));
    // A failing document leaves no pending module behind.
    EXPECT_FALSE(message([&] { main->OpenDocument(QStringLiteral("none.ini"), nullptr, QString(), 0); }).isEmpty());
    EXPECT_EQ(main->PendingDataModule(), nullptr);
}

// Follows one document through the ways of opening it: new, brought back, opened by name, forced
// new, replaced by a site's own, and kept in the registry. Two small files name a table each, and
// TTableDesigner turns them into requests, so the table of a list's cache shows which file was
// read.
TEST_F(ProtoMainTest, DocumentsAreFoundAgainByTheirFile)
{
    QTemporaryDir docs;
    for (const auto &[name, text] : {std::pair{"visits.ini", "TABLE=PATIENTS"}, std::pair{"site.ini", "TABLE=DOCTORS"}}) {
        QFile f(docs.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The slash at the end is needed, because the expected paths are the folder and the file name
    // simply joined.
    KrnEnv().SharedDocsPath = docs.path() + QLatin1Char('/');
    // The function makes a new designer at each call, so no document sees the table name of
    // another.
    RegisterStatQueryDesigner([] { return std::make_unique<TTableDesigner>(); });
    // Reassignments are cached. Dropping them here lets the row inserted below be read, and
    // dropping them again at the end keeps it out of later tests.
    FreeReassignQueriesCache();
    access.ExecSQL("create table REASSIGN_QUERIES(REASSIGN_QUERIES_ID int not null primary key, "
                   "FILE_NAME varchar(255), CLASS_NAME varchar(255), REASSIGN_NAME varchar(255))");
    // For the list class TExclusiveList, visits.ini is to be replaced by site.ini. The same file
    // opened with TDBListForm is left as it is.
    access.ExecSQL("insert REASSIGN_QUERIES values(1, 'visits.ini', 'TExclusiveList', 'site.ini')");
    // Done on leaving the scope, as a failed ASSERT returns from the middle of the test and the
    // designer, the cache and the folder are all global.
    const auto reset = OnScopeExit([] {
        RegisterStatQueryDesigner({});
        FreeReassignQueriesCache();
        KrnEnv().SharedDocsPath.clear();
    });
    const QString shared = KrnEnv().SharedDocsPath;

    TDBListForm *visits = main->OpenDocument(QStringLiteral("visits.ini"), TDBListForm::ClassInfo(),
                                             QStringLiteral("&Visits"), 0);
    ASSERT_TRUE(visits);
    EXPECT_EQ(visits->windowTitle(), QStringLiteral("Visits"));
    EXPECT_EQ(visits->DataModule()->FileName, shared + QStringLiteral("visits.ini"));
    EXPECT_EQ(visits->DataModule()->parent(), visits);
    EXPECT_EQ(CurrentDocumentKey(), shared + QStringLiteral("visits.ini"));
    EXPECT_EQ(main->PendingDataModule(), nullptr);
    // Again: the open list comes back, also through the drill-down opener;
    // asked for a new one, a second list.
    visits->showMinimized();
    // Another letter case still finds the open list, so nullptr comes back and the window is
    // restored.
    EXPECT_EQ(main->OpenDocument(QStringLiteral("VISITS.ini"), TDBListForm::ClassInfo(), QString(), 0), nullptr);
    EXPECT_FALSE(visits->isMinimized());
    RegisterNamedListFormClass(QStringLiteral("Plain"), TDBListForm::ClassInfo());
    EXPECT_EQ(FindNamedListFormClass(QStringLiteral("PLAIN")), TDBListForm::ClassInfo());
    EXPECT_EQ(FindNamedListFormClass(QStringLiteral("Other")), nullptr);
    // The name comes without an extension and the list class by its registered name. The nullptr
    // means that visits.ini was found open once more.
    EXPECT_EQ(main->OpenDocumentByName(QStringLiteral("visits"), QStringLiteral("Plain"), QString(), true, nullptr),
              nullptr);
    TDBListForm *again = main->OpenDocument(QStringLiteral("visits.ini"), TDBListForm::ClassInfo(), QString(),
                                            OpenListFlag::AlwaysNew);
    ASSERT_TRUE(again);
    EXPECT_NE(again, visits);
    // A site's own document for one list class.
    TDBListForm *site = main->OpenDocument(QStringLiteral("visits.ini"), TExclusiveList::ClassInfo(), QString(), 0);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->DataModule()->FileName, shared + QStringLiteral("site.ini"));
    // The table proves that site.ini was really read and not just put in as the file name: it
    // names DOCTORS, visits.ini names PATIENTS.
    EXPECT_EQ(TDBCache::GetDataSetTableName(site->Cache()), QStringLiteral("DOCTORS"));

    // Lists opened by name for another window, kept in the open-list
    // registry: the same list again, with the new list name.
    TDBListForm *kept = main->OpenListForm(nullptr, QStringLiteral("site.ini"), nullptr, TDBListForm::ClassInfo(),
                                           QStringLiteral("First"), OpenListFlag::Registered);
    ASSERT_TRUE(kept);
    // A registered list is returned itself when asked for again, where the openings above answer
    // nullptr for a list brought back.
    EXPECT_EQ(main->OpenListForm(nullptr, QStringLiteral("site.ini"), nullptr, TDBListForm::ClassInfo(),
                                 QStringLiteral("Second"), OpenListFlag::Registered),
              kept);
    EXPECT_EQ(kept->ListName, QStringLiteral("Second"));
    // The registry finds a list by its full file name together with the name of its form class.
    EXPECT_EQ(FindOpenList(shared + QStringLiteral("site.ini"), QStringLiteral("TDBListForm")), kept);
    main->FreeOpenListRegistry();
    EXPECT_EQ(GetOpenListRegistry()->Count(), 0);
}

TEST_F(ProtoMainTest, ListsEmbeddedInAnotherWindow)
{
    QWidget host;
    host.resize(500, 300);
    // A local request, destroyed before the host and the list inside it. This works because the
    // list runs on a copy, which the checks below confirm.
    TDBRequest request;
    request.SetDBAccess(&access);
    request.From().Add()->SetTableName(QStringLiteral("PATIENTS"));
    TDBListForm *list = main->OpenListFor(&host, QString(), &request, TDBListForm::ClassInfo(), 0);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->parentWidget(), &host);
    // The list keeps its own copy of the request, in a module it owns.
    EXPECT_EQ(list->DataModule()->parent(), list);
    EXPECT_NE(list->Cache()->Request(), &request);
    EXPECT_EQ(TDBCache::GetDataSetTableName(list->Cache()), QStringLiteral("PATIENTS"));
    // The host is not shown, so the menu bar is asked whether it would be visible inside the list
    // rather than on the screen.
    EXPECT_FALSE(list->ToolBarMenu->isVisibleTo(list));
    EXPECT_FALSE(list->tbClose->isVisible());
    EXPECT_EQ(main->PendingDataModule(), nullptr);
    // Not a window of its own: never brought back, nor offered by the menu.
    EXPECT_FALSE(ActivateOpenList(nullptr));
    QMenu menu;
    // The count is the number of windows the menu offers, and a list inside a host adds none.
    EXPECT_EQ(main->BuildWindowMenu(&menu), 0);
}

// ------------------------------------------------------------ errors

TEST_F(ProtoMainTest, DatabaseErrorWording)
{
    FindLCCTable(QStringLiteral("sys_msg"));
    // Each statement breaks one rule and no other: doctor 1 is in use by a patient, (2, 'D1')
    // repeats a code under a free key, and (1, 'D9') repeats a key with a free code. So each error
    // number has a single cause.
    const EOleException reference = serverError(access, "delete from DOCTORS where DOCTORS_ID = 1");
    const EOleException unique = serverError(access, "insert into DOCTORS values (2, 'D1')");
    const EOleException primary = serverError(access, "insert into DOCTORS values (1, 'D9')");
    EXPECT_EQ(reference.ErrorCode, 547);
    EXPECT_EQ(unique.ErrorCode, 2601);
    EXPECT_EQ(primary.ErrorCode, 2627);
    // Builds an error such as a trigger raises, with its text both in the exception and in the
    // server message it carries. No trigger is needed on the server.
    const auto trigger = [](const QString &text) {
        return EOleException(text, 51002, {TDbMessage{51002, QStringLiteral("42000"), 16, text, true}});
    };
    // Both names come from the metadata: the table's label, and the field's label "code" as
    // table() writes it.
    const QString twoLines = QStringLiteral("Таблица \"Врачи\": невозможно сохранить запись.\n"
                                            "Поле \"code\" должно содержать уникальное значение.");
    // The table named in a trigger's text is turned into its label when the metadata knows it:
    // PATIENTS becomes "Пациенты". For UNKNOWN_T there is no label, so the server's text stays,
    // also with a record code set. A primary key violation keeps the server's text too, unlike one
    // of the unique index.
    const struct {
        EOleException error;
        const char *recordCode;
        QString expected; // empty: the server's own text
    } cases[] = {
        {reference, "", QStringLiteral("Невозможно удалить запись, так как она используется в таблице 'Пациенты'.")},
        {reference, " 'D1'", QStringLiteral("Suppression impossible car 'D1' utilisé dans la table 'Пациенты'.")},
        {trigger(QStringLiteral("Cannot DELETE DOCTORS because PATIENTS exists.")), "",
         QStringLiteral("Невозможно удалить запись, так как она используется в таблице 'Пациенты'.")},
        {trigger(QStringLiteral("Cannot DELETE DOCTORS because UNKNOWN_T exists.")), " 'D1'", QString()},
        {trigger(QStringLiteral("A refusal without a reason.")), "", QString()},
        {unique, "", twoLines},
        {primary, "", QString()},
        {EOleException(QStringLiteral("Some other failure"), 208), "", QString()},
    };
    for (const auto &c : cases) {
        // Set anew for each case, since the wording uses it up. With " 'D1'" the message names the
        // record; when it is empty the general sentence is used.
        lccLastRecordCode = QLatin1String(c.recordCode);
        const QString expected = c.expected.isEmpty() ? c.error.Message() : c.expected;
        EXPECT_EQ(errorText(c.error), expected) << c.error.Message().toStdString();
        // The record named by the question is used once.
        EXPECT_TRUE(lccLastRecordCode.isEmpty() || c.expected.isEmpty());
    }
    // HandleOleError answers for the numbers it knows, also when the text
    // stays.
    QString text = QStringLiteral("A refusal without a reason.");
    // The return value tells whether the number is known, not whether the text was changed: 51002
    // gives true with this very text left alone, 208 gives false.
    EXPECT_TRUE(main->HandleOleError(trigger(text), text));
    EXPECT_FALSE(main->HandleOleError(EOleException(text, 208), text));
    // Not a server error: its own text.
    EXPECT_EQ(errorText(Exception(QStringLiteral("Plain"))), QStringLiteral("Plain"));
    // The free function reaches the main form by itself and has to give the same words.
    EXPECT_EQ(ProtoMainErrorText(nullptr, unique), twoLines);
}

// A recording event sink of a program's own.
class TOwnErrors : public TAppEventEmpty
{
public:
    // Keeps the error's text instead of showing it, so the test can tell which display received
    // the error.
    void ShowError(const std::exception &E) override { Shown << QString::fromUtf8(E.what()); }
    QStringList Shown;
};

// The display of uncaught errors is one object for the whole program. The test sets it, creates
// and destroys a second main form, and looks at who shows the error and what remains afterwards.
TEST_F(ProtoMainTest, ErrorsNobodyCaughtAreWordedByTheMainForm)
{
    TOrvAppComponentFactory &factory = TOrvAppComponentFactory::Instance();
    // Held and put back on leaving the scope, since the factory outlives the test.
    const IAppEventPtr saved = factory.GetAppEvent();
    const auto restore = OnScopeExit([&] { factory.SetAppEvent(saved); });
    FindLCCTable(QStringLiteral("sys_msg"));
    const EOleException unique = serverError(access, "insert into DOCTORS values (2, 'D1')");
    // Without an error display of the program's own the main form's wording
    // shows; when the main form goes, the plain display is back.
    factory.SetAppEvent(nullptr);
    // The form has to be created after the display was cleared, because the one made in SetUp met
    // whatever was set then.
    auto second = std::unique_ptr<TTestMain>(CreateForm<TTestMain>());
    messages.clear();
    ShowAppError(unique);
    EXPECT_EQ(messages, QStringList{ProtoMainErrorText(nullptr, unique)});
    // Makes sure the two texts differ at all; otherwise the comparison above would hold for the
    // server's own text as well. value(0) gives an empty string if nothing was shown.
    EXPECT_NE(messages.value(0), unique.Message());
    second.reset();
    // The exact type is compared, so a class derived from the plain display would not pass.
    EXPECT_EQ(typeid(*factory.GetAppEvent()), typeid(TAppEventEmpty));
    // A program's own display stays.
    auto own = std::make_shared<TOwnErrors>();
    factory.SetAppEvent(own);
    second.reset(CreateForm<TTestMain>());
    messages.clear();
    ShowAppError(unique);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(own->Shown.size(), 1);
    second.reset();
    // The pointer is the same as before the form came and went, so closing the form did not clear
    // a display it had not set.
    EXPECT_EQ(factory.GetAppEvent(), own);
}

TEST_F(ProtoMainTest, ADuplicateFromACacheSaveNamesTheValues)
{
    TDBCache *doctors = cache(QStringLiteral("DOCTORS"));
    // Post then only keeps the row in the cache, and the server sees it at ApplyUpdates. The error
    // thus comes from a save whose row and values are still at hand for the wording.
    doctors->SetCachedUpdates(true);
    doctors->Open();
    // The cache's title and the field's display label take the place of the metadata labels in the
    // message: "Врачи клиники" instead of "Врачи", "Код" instead of "code". The label is set after
    // opening, when the field exists.
    doctors->Title = QStringLiteral("Врачи клиники");
    doctors->FieldByName(QStringLiteral("CODE"))->SetDisplayLabel(QStringLiteral("Код"));
    doctors->Append();
    // Key 2 is free and code D1 is taken by doctor 1, so the unique index is what refuses the row.
    doctors->FieldByName(QStringLiteral("DOCTORS_ID"))->SetAsInteger(2);
    doctors->FieldByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("D1"));
    doctors->Post();
    QString text;
    try {
        doctors->ApplyUpdates();
    } catch (const std::exception &e) {
        text = errorText(e);
    }
    EXPECT_EQ(text, QStringLiteral("Таблица \"Врачи клиники\": невозможно сохранить запись.\n"
                                   "Поле \"Код\" должно содержать уникальное значение.\n"
                                   "Запись для Код='D1' уже существует."));
    // A later error of another table is not taken for the failed save.
    const EOleException other = serverError(access, "insert into JOBS values (1, 0)");
    // The duplicate key in JOBS comes after the failed save, whose details must not leak into this
    // text: it stays as the server gave it.
    EXPECT_EQ(errorText(other), other.Message());
}

TEST_F(ProtoMainTest, CustomErrorMessagesByCode)
{
    // The code travels as the whole message text under the number 100000, and it is what the user
    // sees when no wording can be found.
    const auto custom = [](const QString &code) {
        return EOleException(code, 100000, {TDbMessage{100000, QStringLiteral("42000"), 16, code, true}});
    };
    // Without the table the code stays.
    EXPECT_EQ(errorText(custom(QStringLiteral("ERR_DOUBLE_VISIT"))), QStringLiteral("ERR_DOUBLE_VISIT"));
}

TEST_F(ProtoMainTest, CustomErrorMessagesFromTheirTable)
{
    // The table is made inside the test, as CustomErrorMessagesByCode relies on its being absent.
    access.ExecSQL("create table KRN_CUSTOM_ERROR_MESSAGE(KRN_CUSTOM_ERROR_MESSAGE_ID int not null primary key, "
                   "CODE varchar(50), MSG varchar(255))");
    access.ExecSQL("insert into KRN_CUSTOM_ERROR_MESSAGE values (1, 'ERR_DOUBLE_VISIT', "
                   "'  Visit already booked for this hour.  ')");
    // A wording of blanks counts as none, so for ERR_BLANK the code itself is shown.
    access.ExecSQL("insert into KRN_CUSTOM_ERROR_MESSAGE values (2, 'ERR_BLANK', '   ')");
    const auto custom = [](const QString &code) {
        return EOleException(code, 100000, {TDbMessage{100000, QStringLiteral("42000"), 16, code, true}});
    };
    // Codes are found in any letter case and the wording is trimmed: "  Visit already booked for
    // this hour.  " loses its outer blanks. A code without a row comes back unchanged.
    const struct {
        const char *code, *expected;
    } cases[] = {
        {"ERR_DOUBLE_VISIT", "Visit already booked for this hour."},
        {"err_double_visit", "Visit already booked for this hour."},
        {"ERR_BLANK", "ERR_BLANK"},
        {"ERR_UNKNOWN", "ERR_UNKNOWN"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorText(custom(QLatin1String(c.code))), QString::fromUtf8(c.expected)) << c.code;
    // A raised custom error of the server is worded the same.
    access.ExecSQL("exec sp_addmessage @msgnum = 100000, @severity = 16, @msgtext = N'%s', @replace = 'replace'");
    // The message was registered as '%s', so the argument of raiserror becomes the entire text,
    // and the error has the same form as those built by the lambda above.
    const EOleException raised = serverError(access, "raiserror (100000, 16, 1, 'ERR_DOUBLE_VISIT')");
    EXPECT_EQ(raised.ErrorCode, 100000);
    EXPECT_EQ(errorText(raised), QStringLiteral("Visit already booked for this hour."));
}

TEST_F(ProtoMainTest, KeyViolationInAGridNamesTheValues)
{
    const struct {
        bool uniqueIndex;
        const char *expected; // nullptr: the data set's own text
    } cases[] = {{true, "Запись для код: A1 уже существует."}, {false, nullptr}};
    for (const auto &c : cases) {
        TClientDataSet data;
        data.FieldDefs().Add(QStringLiteral("ID"), ftInteger, 0, false);
        data.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10, false);
        data.AddIndex(QStringLiteral("ixID"), QStringLiteral("ID"), 0);
        if (c.uniqueIndex)
            data.AddIndex(QStringLiteral("ixCode"), QStringLiteral("CODE"), ixUnique);
        data.CreateDataSet();
        data.FieldByName(QStringLiteral("CODE"))->SetDisplayLabel(QStringLiteral("Код"));
        data.AppendRecord({1, QStringLiteral("A1")});
        // Source and grid are declared after the data set they point to, so they are destroyed
        // before it.
        TDataSource source;
        source.SetDataSet(&data);
        TPowerDBGrid grid;
        grid.SetDataSource(&source);
        data.Append();
        // The key is new and the code repeats that of the first record, so the unique index on
        // CODE is the one violated.
        data.FieldByName(QStringLiteral("ID"))->SetAsInteger(2);
        data.FieldByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("A1"));
        QString text;
        try {
            data.Post();
        } catch (const EDatabaseError &e) {
            // The grid is passed as the sender, which links the error to its data set. The wording
            // takes the field's label in lower case, so "Код" reads "код", and adds the refused
            // value A1.
            text = errorText(e, &grid);
            if (!c.expected) {
                EXPECT_EQ(text, e.Message());
                EXPECT_TRUE(text.startsWith(QStringLiteral("Key violation")));
            }
        }
        if (c.expected)
            EXPECT_EQ(text, QString::fromUtf8(c.expected));
        else if (c.uniqueIndex)
            ADD_FAILURE();
        // A failed Post leaves the record in the insert state; it is dropped before the data set
        // is destroyed.
        data.Cancel();
    }
}

TEST_F(ProtoMainTest, ChoiceFields)
{
    // Boolean fields, and the fields of a cache whose metadata carries a
    // value list; nothing else.
    access.ExecSQL("update METAFIELD set CUSTOM = 'Label=code' + char(13) + char(10) + 'LookupKeys=1,2' + char(13) + "
                   "char(10) + 'LookupValues=One,Two' where TABLE_NAME = 'DOCTORS' and FIELD_NAME = 'CODE'");
    // The caches are opened after this, so that their fields are built with the value list just
    // added to CODE.
    access.LoadMetadata();
    TDBCache *doctors = cache(QStringLiteral("DOCTORS"), true);
    TDBCache *jobs = cache(QStringLiteral("JOBS"), true);
    // A data set without metadata: its boolean field counts as a choice by type alone, its string
    // field does not.
    TClientDataSet plain;
    plain.FieldDefs().Add(QStringLiteral("FLAG"), ftBoolean, 0, false);
    plain.FieldDefs().Add(QStringLiteral("NAME"), ftString, 10, false);
    plain.CreateDataSet();
    const struct {
        TField *field;
        bool expected;
    } cases[] = {
        {nullptr, false},
        {plain.FieldByName(QStringLiteral("FLAG")), true},
        {plain.FieldByName(QStringLiteral("NAME")), false},
        {doctors->FieldByName(QStringLiteral("CODE")), true},
        {doctors->FieldByName(QStringLiteral("DOCTORS_ID")), false},
        {jobs->FieldByName(QStringLiteral("IS_SYSTEM")), jobs->FieldByName(QStringLiteral("IS_SYSTEM"))->DataType() == ftBoolean},
    };
    // The null field is a case of its own for IsChoiceField, and it is kept away from
    // IsFixedValueField.
    for (const auto &c : cases) {
        EXPECT_EQ(IsChoiceField(c.field), c.expected) << (c.field ? c.field->FieldName().toStdString() : "none");
        // The filter builder asks the same while there is a main form.
        if (c.field) {
            EXPECT_EQ(IsFixedValueField(c.field), c.expected) << c.field->FieldName().toStdString();
        }
    }
    // The same boolean field that gave true above gives false once the form is gone, so the filter
    // builder's answer comes through the form.
    main.reset();
    EXPECT_FALSE(IsFixedValueField(plain.FieldByName(QStringLiteral("FLAG"))));
}

TEST_F(ProtoMainTest, FieldDisplayValuesOfAStatisticRun)
{
    access.ExecSQL("update METAFIELD set CUSTOM = 'LookupKeys=1,2' + char(13) + char(10) + 'LookupValues=One,Two' "
                   "where TABLE_NAME = 'DOCTORS' and FIELD_NAME = 'CODE'");
    access.LoadMetadata();
    TDBCache *doctors = cache(QStringLiteral("DOCTORS"), true);
    TDBCache *jobs = cache(QStringLiteral("JOBS"), true);
    // The handler writes a word of its own that no case expects. CODE and IS_SYSTEM have it and
    // yet get the list text and the Yes/No text, while DOCTORS_ID without one is left alone: the
    // handler's presence counts, not what it writes.
    const auto handled = [](TField *f) { f->OnGetText = [](TField *, QString &t, bool) { t = QStringLiteral("handler"); }; };
    handled(doctors->FieldByName(QStringLiteral("CODE")));
    handled(jobs->FieldByName(QStringLiteral("IS_SYSTEM")));
    // Stands for the result of a statistic, which shares field names with the caches but is a data
    // set apart. The value comes from here and the description from the cache: "2" is the second
    // of the keys 1,2 and so becomes "Two".
    TClientDataSet source;
    source.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10, false);
    source.FieldDefs().Add(QStringLiteral("IS_SYSTEM"), ftBoolean, 0, false);
    source.FieldDefs().Add(QStringLiteral("DOCTORS_ID"), ftInteger, 0, false);
    source.CreateDataSet();
    source.AppendRecord({QStringLiteral("2"), true, 7});
    const struct {
        TDBCache *cache;
        const char *field;
        QString expected;
    } cases[] = {
        // A value list: the value's text.
        {doctors, "CODE", QStringLiteral("Two")},
        // A boolean: the Yes/No text.
        {jobs, "IS_SYSTEM", GetBooleanText(source.FieldByName(QStringLiteral("IS_SYSTEM")))},
        // No get-text handler: the text stays.
        {doctors, "DOCTORS_ID", QStringLiteral("as given")},
    };
    for (const auto &c : cases) {
        // A preset text shows whether the call changed it.
        QString text = QStringLiteral("as given");
        main->GetFieldDisplayValue(c.cache, &source, QLatin1String(c.field), text);
        EXPECT_EQ(text, c.expected) << c.field;
    }
    // Guards the boolean case, which would prove nothing if the Yes/No text were the same as the
    // preset one.
    EXPECT_NE(GetBooleanText(source.FieldByName(QStringLiteral("IS_SYSTEM"))), QStringLiteral("as given"));
}

// ------------------------------------------------------------ editor classes

TEST_F(ProtoMainTest, EditorClassOrder)
{
    // The one-shot override, then the main form's class, then the registry.
    const struct {
        // The cases take one source away after another. PM_VISITS has all three in the first row
        // and gets TEditorA, loses the override in the second and gets TEditorB, and is not
        // answered by the form in the third, where the registry gives TEditorC.
        TOrvClass pending;
        const char *answered;
        const char *table;
        TOrvClass expected;
    } cases[] = {
        {TEditorA::ClassInfo(), "PM_VISITS", "PM_VISITS", TEditorA::ClassInfo()},
        {nullptr, "PM_VISITS", "PM_VISITS", TEditorB::ClassInfo()},
        {nullptr, "OTHER", "PM_VISITS", TEditorC::ClassInfo()},
        {nullptr, "OTHER", "OTHER", TEditorB::ClassInfo()},
    };
    for (const auto &c : cases) {
        main->AnsweredTable = QLatin1String(c.answered);
        main->Answer = TEditorB::ClassInfo();
        // The override serves a single lookup, so it is set for each case, to nullptr where the
        // next source is to be seen.
        SetPendingEditorClass(c.pending);
        EXPECT_EQ(FindTableEditorClass(QLatin1String(c.table)), c.expected) << c.table;
    }
    main->AnsweredTable = QStringLiteral("OTHER");
    // A table that no source knows raises an error instead of giving nullptr, so callers need not
    // check the result.
    EXPECT_THROW(FindTableEditorClass(QStringLiteral("NOWHERE")), EDBKernelError);
    // The document data modules ask the same.
    TDBData module;
    auto *visits = cache(QStringLiteral("OTHER"));
    EXPECT_EQ(module.GetEditorClass(visits), TEditorB::ClassInfo());
    // Without a main form nothing answers.
    main.reset();
    EXPECT_EQ(ProtoMain(), nullptr);
    EXPECT_EQ(ListMainForm(), nullptr);
    // OTHER was known to the main form alone and now fails, while PM_VISITS is still found in the
    // registry.
    EXPECT_THROW(FindTableEditorClass(QStringLiteral("OTHER")), EDBKernelError);
    EXPECT_EQ(FindTableEditorClass(QStringLiteral("PM_VISITS")), TEditorC::ClassInfo());
}

// ------------------------------------------------------------ menus

TEST_F(ProtoMainTest, WindowMenuNumbersTheListedWindowsOnly)
{
    main->show();
    TDBListForm *patients = openList(TPatientsModule::ClassInfo());
    QWidget plain;
    plain.setWindowTitle(QStringLiteral("Plain"));
    plain.show();
    // A doctors list that is open but not shown must be left out of the menu. The next opening
    // asks for a new one so that it cannot end up with this list.
    TDBListForm *hidden = openList(TDoctorsModule::ClassInfo(), OpenListFlag::NoShow);
    TDBListForm *doctors = openList(TDoctorsModule::ClassInfo(), OpenListFlag::AlwaysNew);
    // openList gives every list the same caption, so this one is renamed to be told apart in the
    // menu.
    doctors->setWindowTitle(QStringLiteral("Doctors"));
    QMenu menu;
    ASSERT_EQ(main->BuildWindowMenu(&menu), 2);
    QStringList texts;
    for (QAction *a : menu.actions())
        texts << a->text();
    EXPECT_EQ(texts.size(), 2);
    // The order of the windows is not fixed, so either number is accepted.
    EXPECT_TRUE(texts.contains(QStringLiteral("&1 Patients")) || texts.contains(QStringLiteral("&2 Patients")));
    EXPECT_TRUE(texts.contains(QStringLiteral("&1 Doctors")) || texts.contains(QStringLiteral("&2 Doctors")));
    // The window's number in the menu is kept in its Tag property; a window that is not listed has
    // none, which reads as 0.
    EXPECT_EQ(hidden->property("Tag").toInt(), 0);
    EXPECT_EQ(plain.property("Tag").toInt(), 0);
    // A chosen item brings its window back.
    QAction *doctorsItem = menu.actions().at(texts.indexOf(QRegularExpression(QStringLiteral("&. Doctors"))));
    doctors->showMinimized();
    doctorsItem->trigger();
    EXPECT_FALSE(doctors->isMinimized());
    EXPECT_EQ(doctors->property("Tag").toInt(), doctorsItem->property("Tag").toInt());
    (void)patients;

    // The combined menu: the windows, a separator, "Minimize", a separator
    // and the visible enabled main menu (the hidden batches item left out).
    main->RebuildCombinedMenu();
    // With two windows the places are fixed: windows at 0 and 1, a separator at 2, the minimize
    // item at 3, a separator at 4 and the main menu from 5 on. Another listed window would shift
    // them all.
    const QList<QAction *> comb = main->mComb->actions();
    // Ends the test early if the menu is too short, as the lines below reach up to index 6, the
    // statistics menu.
    ASSERT_GE(comb.size(), 7);
    EXPECT_TRUE(comb.at(2)->isSeparator());
    EXPECT_EQ(comb.at(3)->text(), QStringLiteral("&Minimiser"));
    EXPECT_TRUE(comb.at(4)->isSeparator());
    QStringList tops;
    for (int i = 5; i < comb.size(); ++i)
        tops << comb.at(i)->text();
    EXPECT_EQ(tops, (QStringList{QStringLiteral("Base"), QStringLiteral("Statistique"), QStringLiteral("Help")}));
    QStringList stat;
    for (QAction *a : comb.at(6)->menu()->actions())
        stat << a->text();
    EXPECT_EQ(stat, QStringList{QStringLiteral("Reports list")});
    // Without listed windows the main menu's copy alone.
    QMenu none;
    // Hiding is enough to take a window out of the menu; it need not be closed.
    patients->hide();
    doctors->hide();
    EXPECT_EQ(main->BuildWindowMenu(&none), 0);
    // Report windows of the classes the host names are listed too.
    std::unique_ptr<TReportWindow> report(CreateForm<TReportWindow>());
    report->setWindowTitle(QStringLiteral("Report"));
    report->show();
    QMenu withReport;
    EXPECT_EQ(main->BuildWindowMenu(&withReport), 0);
    // The same visible window gave no item one step earlier, so its class being registered is what
    // makes the difference. The registration is not undone.
    RegisterReportWindowClass(TReportWindow::ClassInfo());
    EXPECT_TRUE(IsReportWindowClass(TReportWindow::ClassInfo()));
    EXPECT_FALSE(IsReportWindowClass(TDBListForm::ClassInfo()));
    ASSERT_EQ(main->BuildWindowMenu(&withReport), 1);
    EXPECT_EQ(withReport.actions().at(0)->text(), QStringLiteral("&1 Report"));
}

TEST_F(ProtoMainTest, DefaultReportsOfTheStatisticsMenu)
{
    const QString ini = forms.Root() + QStringLiteral("prog/varnodex.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The menu shows the part of a value before the first semicolon, while the hook receives the
    // whole value without its key: R2 appears as "Beds" and runs as "Beds;1;beds.rep". Batch
    // entries follow the reports.
    f.write("[DEFAULT_REPORTS]\r\nR1=Visits;0;visits.rep\r\nR2=Beds;1;beds.rep\r\n"
            "[DEFAULT_BATCH_REPORTS]\r\nB1=Night batch;0;night.bat\r\n");
    // Closed before the main form reads the file, so that the text is on the disk.
    f.close();
    KrnEnv().ProgramIniFileName = ini;
    const auto reset = OnScopeExit([] { KrnEnv().ProgramIniFileName.clear(); });
    QStringList ran;
    ProtoMainHostHooks().RunReportLink = [&](const QString &e) { ran << QStringLiteral("report ") + e; };
    ProtoMainHostHooks().RunBatchLink = [&](const QString &e) { ran << QStringLiteral("batch ") + e; };
    // The form was created in SetUp, before this ini file was written, so its entries can only
    // have come into the menu since then.
    main->show();
    QStringList items;
    for (QAction *a : main->mStat->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{QStringLiteral("Reports list"), QStringLiteral("Пакеты запросов"),
                                  QStringLiteral("-"), QStringLiteral("Visits"), QStringLiteral("Beds"),
                                  QStringLiteral("Night batch")}));
    // Items 0 to 2 are the two fixed entries and the separator, Visits is 3, so 4 is Beds and 5
    // the night batch. Each has to reach its own hook.
    main->mStat->actions().at(4)->trigger();
    main->mStat->actions().at(5)->trigger();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("report Beds;1;beds.rep"), QStringLiteral("batch Night batch;0;night.bat")}));
    // Rebuilt: the same items, not twice.
    main->RebuildReportMenu();
    EXPECT_EQ(main->mStat->actions().size(), 6);
}

// ------------------------------------------------------------ help

TEST_F(ProtoMainTest, ContextHelpOpensTheHelpFileBesideTheProgram)
{
    QStringList opened;
    // Read by the hook through a reference, so changing it later changes how the next start turns
    // out: 42 passes for a started file, 2 for a file that was not found.
    int result = 42;
    ProtoMainHostHooks().OpenHelpFile = [&](const QString &file) {
        opened << file;
        return result;
    };
    bool callHelp = true;
    // No help file anywhere: the message, nothing opened.
    EXPECT_FALSE(main->ShowContextHelp(0, 0, callHelp));
    // The flag is cleared even though no help was opened; the message has already answered the
    // request.
    EXPECT_FALSE(callHelp);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не задан файл справки.")});
    main->show();
    main->activateWindow();
    // Where a platform cannot activate windows the rest is skipped, as the help file is then
    // looked up for an active main form.
    if (!QTest::qWaitForWindowActive(main.get()))
        GTEST_SKIP() << "no window activation on this platform";
    qApp->setProperty("HelpFile", QStringLiteral("clinic.chm"));
    const auto reset = OnScopeExit([] { qApp->setProperty("HelpFile", QVariant()); });
    EXPECT_TRUE(main->ShowContextHelp(0, 0, callHelp));
    // The form's own help file goes before the application's, which is still set, and the blanks
    // around the name are dropped.
    main->setProperty("HelpFile", QStringLiteral(" own.chm "));
    result = 2;
    EXPECT_FALSE(main->ShowContextHelp(0, 0, callHelp));
    // The folder of the running executable, not the program name that SetUp put into the temporary
    // folder.
    const QString dir = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    EXPECT_EQ(opened, (QStringList{dir + QStringLiteral("/clinic.chm"), dir + QStringLiteral("/own.chm")}));
    // One message from the call without a help file and one from the failed start; the successful
    // start in between adds none.
    ASSERT_EQ(messages.size(), 2);
    // The failed start in words, naming the file.
    EXPECT_EQ(messages.last(), QStringLiteral("Указанный файл (%1) не найден.").arg(dir + QStringLiteral("/own.chm")));
}

} // namespace test_protomain_cpp
