// The document chooser with folders over stand-in tables: DOCS in FOLDERS
// (a folders-tree link to another table) and NODES, a table whose rows are
// their own folders three levels deep.  The folder condition per mode and
// node depth, the chosen records across folders and their order, the
// chosen records' grid, the sync command, unselect all, the reference
// field of a level, and which chooser class a table gets.
#include "orv_lib/proto/ui/documents/doctreeform.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/listconfig.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/main/protomain.h"

#include "tests/proto/lists/quiet_main_form.h"
#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/meta_tables.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace test_doctreeform_cpp {

// Adds nothing to the tree chooser but its own class name. The last part of
// ATableWithoutFoldersGetsThePlainChooserAndATreeClassFails asks for it by class and finds that
// name in the error text.
class TPlainTreeChooser : public TDBLookDocTreeForm
{
    ORV_COMPONENT_CLASS(TPlainTreeChooser, TDBLookDocTreeForm)
public:
    explicit TPlainTreeChooser(QWidget *Owner = nullptr) : TDBLookDocTreeForm(Owner) {}
};

// Runs Action once the next modal document list is up (a test's user).
void whenModal(const std::function<void(TDBDocForm *)> &Action)
{
    // The timer has no parent and frees itself once it has fired for a list. It must be started
    // before the blocking call, because the modal loop inside that call is what lets it tick.
    auto *timer = new QTimer;
    timer->setInterval(5);
    // Both captures are by value: whenModal has long returned when the first tick comes. What
    // Action itself captures by reference is the caller's to keep alive until the modal call ends.
    QObject::connect(timer, &QTimer::timeout, [timer, Action] {
        if (auto *w = qobject_cast<TDBDocForm *>(QApplication::activeModalWidget()); w && w->isVisible()) {
            // Stopped before Action runs, since Action may open an event loop of its own and
            // another tick there would run it a second time. The deletion is deferred because this
            // lambda belongs to the timer's connection.
            timer->stop();
            timer->deleteLater();
            Action(w);
        }
    });
    timer->start();
}

// Sends a plain key press without modifiers. sendEvent delivers at once and does not take the
// event over, so it can live on the stack and the widget has handled the key when this returns.
void key(QWidget *w, int k)
{
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// FOLDERS 1 "Folder A" (DOCS 11, 12), 2 "Folder B" (DOCS 21, 22, 23),
// 3 "Folder C" (none).  NODES: "Top 1" (1) over "Mid 1a" (3) over "Low
// 1a1" (5) and "Low 1a2" (6), "Top 1" over "Mid 1b" (4), "Top 2" (2).
// PLAIN has no folders.
class DocTreeForm : public kernel_db::StandinAccessTest
{
protected:
    DocTreeForm() : StandinAccessTest(QStringLiteral("doctreeform")) {}
    void SetUp() override
    {
        // The base class goes first, because the table descriptions and SQL below need its
        // connection.
        StandinAccessTest::SetUp();
        QDir().mkpath(forms.Root() + QStringLiteral("prog"));
        SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        RegisterGridOperatorModule();
        // A process-wide switch; TearDown turns it on again for the tests that follow.
        InsertRequestDebugInfoEnabled() = false;
        const QString display = QStringLiteral("ItemDisplayFields=NAME");
        kernel_db::DescribeTable(access, "FOLDERS", "FOLDERS_ID", {{"FOLDERS_ID", dtInteger}, {"NAME", dtString}},
                                 display);
        kernel_db::DescribeTable(access, "DOCS", "DOCS_ID",
                                 {{"DOCS_ID", dtInteger}, {"FOLDERS_ID", dtInteger}, {"NAME", dtString}}, display);
        kernel_db::DescribeTable(access, "NODES", "NODES_ID",
                                 {{"NODES_ID", dtInteger}, {"PARENT_ID", dtInteger}, {"NAME", dtString}}, display);
        kernel_db::DescribeTable(access, "PLAIN", "PLAIN_ID", {{"PLAIN_ID", dtInteger}, {"NAME", dtString}}, display);
        access.ExecSQL("create table FOLDERS(FOLDERS_ID int not null primary key, NAME varchar(30))");
        access.ExecSQL("create table DOCS(DOCS_ID int not null primary key, FOLDERS_ID int, NAME varchar(30))");
        access.ExecSQL("create table NODES(NODES_ID int not null primary key, PARENT_ID int null, NAME varchar(30))");
        access.ExecSQL("create table PLAIN(PLAIN_ID int not null primary key, NAME varchar(30))");
        // DOCS rows hang under FOLDERS by FOLDERS_ID. IsFoldersTree=1 is what makes the link count
        // as a folder link; PLAIN gets no such row, so it ends up with the plain chooser.
        access.ExecSQL("insert into TABLELINK values ('FOLDERS', 'DOCS', 'FOLDERS_ID', 'FOLDERS_ID', 'N', "
                       "'IsFoldersTree=1', 'R')");
        // NODES is linked to itself: a row's PARENT_ID holds the NODES_ID of the row above it.
        // That is why the folder conditions for this table are written on PARENT_ID.
        access.ExecSQL("insert into TABLELINK values ('NODES', 'NODES', 'NODES_ID', 'PARENT_ID', 'N', "
                       "'IsFoldersTree=1', 'R')");
        for (const char *sql :
             {"insert into FOLDERS values (1, 'Folder A')", "insert into FOLDERS values (2, 'Folder B')",
              "insert into FOLDERS values (3, 'Folder C')", "insert into DOCS values (11, 1, 'Doc a1')",
              "insert into DOCS values (12, 1, 'Doc a2')", "insert into DOCS values (21, 2, 'Doc b1')",
              "insert into DOCS values (22, 2, 'Doc b2')", "insert into DOCS values (23, 2, 'Doc b3')",
              "insert into NODES values (1, null, 'Top 1')", "insert into NODES values (2, null, 'Top 2')",
              "insert into NODES values (3, 1, 'Mid 1a')", "insert into NODES values (4, 1, 'Mid 1b')",
              "insert into NODES values (5, 3, 'Low 1a1')", "insert into NODES values (6, 3, 'Low 1a2')",
              "insert into PLAIN values (1, 'Plain 1')"})
            access.ExecSQL(QString::fromLatin1(sql));
        // Comes after the table descriptions and both TABLELINK rows, so that the loaded metadata
        // takes them in.
        access.LoadMetadata();
        TDBAccess::RegisterDefaultDBAccess(&access);
        SetListMainForm(&main);
        // The editor hooks are shared by the whole process, so they are copied before one is
        // replaced and TearDown puts the copy back. The replacement reports an editor for whatever
        // table is asked.
        saved = DBDataEditorHooks();
        DBDataEditorHooks().IsEditorRegistered = [](const QString &) { return true; };
        InstallDocForm();
        InstallDocTreeForm();
        RegisterFormClass<TPlainTreeChooser>();
    }
    void TearDown() override
    {
        // The order matters: the chooser form goes first, while the data modules, the hooks and
        // the main form it was built with still exist. The connection is unregistered before the
        // base class takes it down.
        list.reset();
        FreeLookupDataModules();
        FoldersTreeChooserClass() = nullptr;
        LookupDocumentProvider() = nullptr;
        LookupDocumentChooser() = nullptr;
        DocumentListLookupHook() = nullptr;
        DBDataEditorHooks() = saved;
        SetListMainForm(nullptr);
        TDBAccess::UnregisterDefaultDBAccess(&access);
        InsertRequestDebugInfoEnabled() = true;
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        StandinAccessTest::TearDown();
    }
    // Creates a lookup parented to the fixture's window, so callers never delete it. The name ends
    // in the window's child count to keep two lookups on one table apart: with one child the name
    // for DOCS is "lkDOCS1".
    TDBLookup *lookup(const QString &table, TLookupStyle style)
    {
        auto *l = new TDBLookup(&window);
        l->setObjectName(QStringLiteral("lk%1%2").arg(table).arg(window.children().size()));
        l->SetAccess(&access);
        l->SetSearchTable(table);
        l->SetStyle(style);
        return l;
    }
    // The chooser of a lookup on Table, shown (not modal) as the lookup's
    // chooser sets it up.
    TDBLookDocTreeForm *open(const QString &table, TLookupStyle style,
                             const std::function<void(TDBLookup *)> &tune = {})
    {
        // tune runs before the lookup source is prepared and the form is built, so an event it
        // sets is already in place when the folder tree is created.
        TDBLookup *l = lookup(table, style);
        if (tune)
            tune(l);
        QString t = table;
        // t is a copy, so table still holds the caller's name for CreateListOf below, whatever
        // this call does with its argument. It also gives the lookup the data module that the next
        // line picks up.
        EXPECT_TRUE(PrepareLookupSource(l->Core(), QString(), t, true));
        auto *module = dynamic_cast<TDBData *>(l->ChooserDataModule.data());
        // The current lookup is a global, set only around the creation of the form. Clearing it
        // afterwards keeps a form created later from being tied to this lookup.
        TDBDocForm::CurrentLookup() = l;
        list.reset(TDBListForm::CreateListOf<TDBLookDocTreeForm>(
            nullptr, [module](TDBListForm *) { return module; }, true, false, true, table, QString()));
        TDBDocForm::CurrentLookup() = nullptr;
        chooser = static_cast<TDBLookDocTreeForm *>(list.get());
        // Set by hand before show(), since this path does not go through ChooseByLookup. Only
        // lsMultiSelect turns it on.
        chooser->MultiSelect = style == lsMultiSelect;
        chooser->show();
        return chooser;
    }
    QTreeWidget *tree() const { return chooser->FoldersList()->TV; }
    // The tree has one item on top that stands for no folder. The top folders are its children, so
    // its childCount is the number of top folders.
    QTreeWidgetItem *root() const { return tree()->topLevelItem(0); }
    // Compares the text of the first column and returns the first match. A null node is allowed
    // and gives null, as does a text that is not found.
    static QTreeWidgetItem *child(QTreeWidgetItem *node, const QString &text)
    {
        for (int i = 0; node && i < node->childCount(); ++i)
            if (node->child(i)->text(0) == text)
                return node->child(i);
        return nullptr;
    }
    // The node at a path of texts below the root, each expanded on the way.
    QTreeWidgetItem *node(const QStringList &path)
    {
        // An empty path gives the root itself. Each missing step returns null at once, so n is
        // valid whenever the loop expands it.
        QTreeWidgetItem *n = root();
        for (const QString &text : path) {
            n->setExpanded(true);
            n = child(n, text);
            if (!n)
                return nullptr;
        }
        return n;
    }
    // Makes a node current just as a click would, which changes the list's folder condition. An
    // empty path selects the root; a path that does not exist passes null, which leaves the tree
    // without a current item.
    void select(const QStringList &path) { tree()->setCurrentItem(path.isEmpty() ? root() : node(path)); }
    // Reads the text at the chooser's own position in the list's conditions. The position stays
    // when the root is selected and its text is then empty, so "" means no limit by folder.
    QString condition() const
    {
        return chooser->Cache()->Request()->Where().GetItem(chooser->FolderWhereIndex())->GetText();
    }
    // Collects one field over all rows in the data set's order. It walks the real cursor, so it
    // remembers the place first and returns to it, which lets tests check the current row after
    // calling it.
    QStringList column(TDataSet *ds, const QString &field) const
    {
        QStringList out;
        const TBookmark here = ds->GetBookmark();
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(field)->AsString();
        // With no place to go back to, as for an empty data set, the cursor stays at the end.
        if (!here.isEmpty() && ds->BookmarkValid(here))
            ds->GotoBookmark(here);
        return out;
    }
    QString current(TDataSet *ds, const QString &field) const { return ds->FieldByName(field)->AsString(); }
    // Marks the row of a key in the main grid as the user does.
    void mark(const QString &keyField, int id)
    {
        // Locate moves the list's cursor to the row first, as a user would stand on it. A failed
        // assert leaves only this helper, not the test, so a missing row shows up as a failure
        // here and as a missing mark later.
        ASSERT_TRUE(chooser->Cache()->Locate(keyField, id, 0));
        chooser->Grid->ToggleMark(QString::number(id));
    }

    test_support::FormsFolders forms;
    list_fixture::TQuietMainForm main;
    TDBDataEditorHooks saved;
    QWidget window;
    std::unique_ptr<TDBListForm> list;
    // Points into the form owned by list, or to the modal form while a whenModal action runs. It
    // is not valid after list.reset() until the next open().
    TDBLookDocTreeForm *chooser = nullptr;
};

TEST_F(DocTreeForm, TheFolderConditionFollowsTheModeAndTheNodesDepth)
{
    struct Case {
        const char *name;
        const char *table;
        QStringList path;
        QString condition;
        QStringList rows;
        QString currentRow; // empty: not checked
    };
    // For another table the folder's own key goes into the condition. In the own hierarchy the
    // list shows the selected node's siblings instead: "Mid 1b" is row 4 with parent 1, so the
    // condition is PARENT_ID = 1, the rows are 3 and 4, and the cursor stands on 4. A top node has
    // no parent, hence "is NULL".
    const QList<Case> cases = {
        {"other table, root: every document", "DOCS", {}, "", {"11", "12", "21", "22", "23"}, ""},
        {"other table, a folder: its documents", "DOCS", {"Folder B"}, "DOCS.FOLDERS_ID = 2", {"21", "22", "23"}, ""},
        {"other table, an empty folder", "DOCS", {"Folder C"}, "DOCS.FOLDERS_ID = 3", {}, ""},
        {"self, root: every row", "NODES", {}, "", {"1", "2", "3", "4", "5", "6"}, ""},
        {"self, level 1: the top rows, on the folder", "NODES", {"Top 2"}, "NODES.PARENT_ID is NULL", {"1", "2"}, "2"},
        {"self, level 2: the siblings, on the folder", "NODES", {"Top 1", "Mid 1b"}, "NODES.PARENT_ID = 1",
         {"3", "4"}, "4"},
        {"self, level 3", "NODES", {"Top 1", "Mid 1a", "Low 1a2"}, "NODES.PARENT_ID = 3", {"5", "6"}, "6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = QString::fromLatin1(c.table);
        const QString keyField = table + QStringLiteral("_ID");
        open(table, lsSingleSelect);
        select(c.path);
        // Text and rows are checked separately: the first shows that the condition was set, the
        // second that the list was read again with it.
        EXPECT_EQ(condition(), c.condition);
        EXPECT_EQ(column(chooser->Cache(), keyField), c.rows);
        if (!c.currentRow.isEmpty()) {
            EXPECT_EQ(current(chooser->Cache(), keyField), c.currentRow);
        }
        // Frees the form before the next case. open() creates the new form before it lets go of
        // the old one, so without this two choosers would exist for a moment.
        list.reset();
    }
}

TEST_F(DocTreeForm, EveryFolderIsShownNotTheFirstPacket)
{
    // The fixture has folders 1 to 3 and the loop adds 57 more, 4 to 60, which gives the 60 nodes
    // expected below. The rows go in before open(), so the tree's first read can find them.
    for (int i = 4; i <= 60; ++i)
        access.ExecSQL(QStringLiteral("insert into FOLDERS values (%1, 'Folder %1')").arg(i));
    open(QStringLiteral("DOCS"), lsSingleSelect);
    EXPECT_EQ(root()->childCount(), 60);
}

TEST_F(DocTreeForm, RecordsChosenInTwoFoldersComeBackTogetherInTheirOrder)
{
    TDBLookup *l = lookup(QStringLiteral("DOCS"), lsMultiSelect);
    QString table = QStringLiteral("DOCS");
    // Prepared ahead of ChooseByLookup to get hold of the shared document cache and count its
    // conditions before the chooser touches them. The end of the test compares against both.
    ASSERT_TRUE(PrepareLookupSource(l->Core(), QString(), table, true));
    TDBCache *documents = dynamic_cast<TDBData *>(l->ChooserDataModule.data())->GetMainCache();
    TDBRequest *shared = documents->Request();
    const int conditions = shared->Where().Count();
    QStringList chosenRows;
    TDBLookDocTreeForm *seen = nullptr;
    // Armed before ChooseByLookup, which blocks until the form closes. Capturing the test's locals
    // by reference is fine, because the action runs inside that call.
    whenModal([&](TDBDocForm *form) {
        chooser = seen = qobject_cast<TDBLookDocTreeForm *>(form);
        // A form of the wrong class is closed with Escape, so the modal call returns and the
        // asserts below can fail instead of the test hanging.
        if (!chooser)
            return key(form, Qt::Key_Escape);
        // The marks are set in the order 22, 12, 11, which is neither key order nor folder order.
        // The expectations below can therefore only be met if the choice keeps the order of
        // marking across folders.
        select({"Folder B"});
        mark(QStringLiteral("DOCS_ID"), 22);
        select({"Folder A"});
        mark(QStringLiteral("DOCS_ID"), 12);
        mark(QStringLiteral("DOCS_ID"), 11);
        // Read while the form is still open; after the modal call the chosen records may not be
        // reached through it any more.
        chosenRows = column(chooser->CSelRecs, QStringLiteral("NAME"));
        // Back in the first folder its record is marked again.
        select({"Folder B"});
        EXPECT_EQ(chooser->Grid->MarkedKeys(), (QStringList{"22", "12", "11"}));
        key(chooser, Qt::Key_Return);
    });
    ASSERT_TRUE(ChooseByLookup(l, QString()));
    // By now seen only tells whether the tree chooser came up. The form is closed, so the pointer
    // is compared and not followed.
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(chosenRows, (QStringList{"Doc b2", "Doc a2", "Doc a1"}));
    EXPECT_EQ(l->SelectedKeys(), (QStringList{"22", "12", "11"}));
    // The lookup searches its own source again, and the shared document
    // module keeps no condition of the chooser.
    EXPECT_EQ(l->SearchSource(), documents);
    EXPECT_EQ(shared->Where().Count(), conditions);
}

TEST_F(DocTreeForm, UnmarkingInTheChosenGridTakesTheRecordOutOfTheChoice)
{
    open(QStringLiteral("DOCS"), lsMultiSelect);
    EXPECT_TRUE(chooser->SelRecsPanel->isVisible());
    select({"Folder B"});
    mark(QStringLiteral("DOCS_ID"), 21);
    mark(QStringLiteral("DOCS_ID"), 23);
    ASSERT_EQ(column(chooser->CSelRecs, QStringLiteral("DOCS_ID")), (QStringList{"21", "23"}));
    EXPECT_EQ(chooser->SelRecsGrid->MarkedKeys(), (QStringList{"21", "23"}));
    // The user unmarks "Doc b3" in the chosen grid: refused there, but the
    // record leaves the choice and is unmarked in the list, which stands on
    // it.
    ASSERT_TRUE(chooser->CSelRecs->Locate(QStringLiteral("DOCS_ID"), 23, 0));
    EXPECT_FALSE(chooser->SelRecsGrid->ToggleMark(QStringLiteral("23")));
    EXPECT_EQ(column(chooser->CSelRecs, QStringLiteral("DOCS_ID")), QStringList{"21"});
    EXPECT_EQ(chooser->Grid->MarkedKeys(), QStringList{"21"});
    // The list still shows Folder B, so its cursor can be moved to the record that was just
    // dropped.
    EXPECT_EQ(current(chooser->Cache(), QStringLiteral("DOCS_ID")), QStringLiteral("23"));
    // A record of another folder leaves the choice the same way.
    select({"Folder A"});
    // Record 21 lies in Folder B while the list shows Folder A. The choice must shrink although
    // the list has no such row to stand on.
    ASSERT_TRUE(chooser->CSelRecs->Locate(QStringLiteral("DOCS_ID"), 21, 0));
    EXPECT_FALSE(chooser->SelRecsGrid->ToggleMark(QStringLiteral("21")));
    EXPECT_TRUE(chooser->CSelRecs->IsEmpty());
    EXPECT_TRUE(chooser->Grid->MarkedKeys().isEmpty());
}

TEST_F(DocTreeForm, UnselectAllDropsTheListsMarkedRowsOnly)
{
    open(QStringLiteral("DOCS"), lsMultiSelect);
    select({"Folder A"});
    mark(QStringLiteral("DOCS_ID"), 11);
    select({"Folder B"});
    // Marks the three rows of Folder B on top of record 11 from Folder A. The call with false then
    // takes away just those three, because 11 is not among the rows the list shows.
    chooser->MarkAllRows(true);
    EXPECT_EQ(column(chooser->CSelRecs, QStringLiteral("DOCS_ID")), (QStringList{"11", "21", "22", "23"}));
    chooser->MarkAllRows(false);
    EXPECT_EQ(column(chooser->CSelRecs, QStringLiteral("DOCS_ID")), QStringList{"11"});
    // The clear item empties the choice and both grids' marks.
    select({"Folder A"});
    EXPECT_EQ(chooser->Grid->MarkedKeys(), QStringList{"11"});
    chooser->miClearSelection->trigger();
    EXPECT_TRUE(chooser->CSelRecs->IsEmpty());
    EXPECT_TRUE(chooser->Grid->MarkedKeys().isEmpty());
    EXPECT_TRUE(chooser->SelRecsGrid->MarkedKeys().isEmpty());
}

TEST_F(DocTreeForm, SyncWorksForTheOwnHierarchyOnly)
{
    open(QStringLiteral("DOCS"), lsMultiSelect);
    select({"Folder A"});
    // With folders in another table the button stays visible but disabled, because a DOCS row is
    // not itself a node of the tree.
    EXPECT_FALSE(chooser->BtnSync()->isEnabled());
    EXPECT_TRUE(chooser->BtnSync()->isVisible());
    list.reset();

    open(QStringLiteral("NODES"), lsMultiSelect);
    // The root lists every row, so row 5 can be located although none of its parents has been
    // opened yet.
    select({});
    ASSERT_TRUE(chooser->BtnSync()->isEnabled());
    // From the list: the tree opens down to the row, the list shows its
    // siblings and stands on it.
    ASSERT_TRUE(chooser->Cache()->Locate(QStringLiteral("NODES_ID"), 5, 0));
    // Row 5 has parent 3, so the tree must open Top 1, Mid 1a and Low 1a1, and the list's
    // condition becomes PARENT_ID = 3.
    chooser->BtnSync()->trigger();
    EXPECT_EQ(tree()->currentItem()->text(0), QStringLiteral("Low 1a1"));
    EXPECT_EQ(condition(), QStringLiteral("NODES.PARENT_ID = 3"));
    EXPECT_EQ(current(chooser->Cache(), QStringLiteral("NODES_ID")), QStringLiteral("5"));
    // From the chosen grid: a chosen row elsewhere.
    select({"Top 2"});
    mark(QStringLiteral("NODES_ID"), 2);
    // Leaves the list with rows 3 and 4 only. The chosen row 2 is then found in the chosen grid
    // alone, so the sync below cannot have taken it from the list.
    select({"Top 1", "Mid 1b"});
    chooser->SelRecsGrid->setFocus();
    // setFocus brings no focus event while the window is not the active one, so the event is also
    // sent by hand. It tells the chooser which grid the sync command should work from.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(chooser->SelRecsGrid, &in);
    EXPECT_TRUE(chooser->BtnSync()->isEnabled());
    chooser->BtnSync()->trigger();
    EXPECT_EQ(tree()->currentItem()->text(0), QStringLiteral("Top 2"));
    EXPECT_FALSE(chooser->BtnSync()->isEnabled()) << "the tree stands on the chosen row";
}

TEST_F(DocTreeForm, SyncToARecordTheFolderCannotShowIsAnError)
{
    open(QStringLiteral("NODES"), lsSingleSelect);
    // Opens the path while row 5 still exists, so its node is in the tree when the row is deleted.
    // Going back to the root gives a list in which the row can be located.
    select({"Top 1", "Mid 1a", "Low 1a1"});
    select({});
    ASSERT_TRUE(chooser->Cache()->Locate(QStringLiteral("NODES_ID"), 5, 0));
    // The row is gone meanwhile: its folder's list no longer has it.
    access.ExecSQL("delete from NODES where NODES_ID = 5");
    try {
        // The handler is called directly rather than through the action, so the exception reaches
        // the catch below without passing through a Qt signal.
        chooser->miGridSynClick();
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelUserAbort &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Элемент не найден [Id = 5]"));
    }
    // The error comes after the folder has changed: the tree's folder is already applied and the
    // list holds the one sibling that is left, row 6.
    EXPECT_EQ(condition(), QStringLiteral("NODES.PARENT_ID = 3"));
    EXPECT_EQ(column(chooser->Cache(), QStringLiteral("NODES_ID")), QStringList{"6"});
}

TEST_F(DocTreeForm, TheLookupMayChangeTheRootOfItsOwnHierarchy)
{
    TDBRequest *seen = nullptr;
    open(QStringLiteral("NODES"), lsSingleSelect, [&](TDBLookup *l) {
        l->OnCreateFoldersTreeRoot = [&](TDBLookup *, QObject *Request) {
            seen = qobject_cast<TDBRequest *>(Request);
            // Leaves out "Top 2", so one top node remains. The event gets the request of the
            // tree's top level, which can be changed here before it is read.
            seen->Where().Add()->SetText(QStringLiteral("NODES.NODES_ID <> 2"));
        };
    });
    ASSERT_NE(seen, nullptr);
    ASSERT_EQ(root()->childCount(), 1);
    EXPECT_EQ(root()->child(0)->text(0), QStringLiteral("Top 1"));
    // The levels below are not the root's.
    node({"Top 1"})->setExpanded(true);
    // "Top 1" still has both "Mid 1a" and "Mid 1b": the added condition must not be carried over
    // to the levels below.
    EXPECT_EQ(node({"Top 1"})->childCount(), 2);
}

TEST_F(DocTreeForm, TheReferenceFieldOfALevelComesFromItsRoot)
{
    open(QStringLiteral("NODES"), lsSingleSelect);
    auto *data = dynamic_cast<TDBFoldersTreeData *>(chooser->FoldersList()->DataModule());
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->Roots().size(), 1);
    // The root, its detail and the 21 copies below.
    EXPECT_EQ(data->GetCacheCount(), 2 + TDBFoldersTreeData::RepeatedLevels);
    // The root has the top rows only.
    EXPECT_EQ(root()->childCount(), 2);
    EXPECT_NE(child(root(), "Top 2"), nullptr);
    // The last cache is the deepest of the repeated levels. It has to lead back to the root's
    // link, because the field name PARENT_ID is known from there.
    TDBCache *deepest = data->GetCache(data->GetCacheCount() - 1);
    QString field;
    data->FindReferenceField(deepest, field);
    EXPECT_EQ(field, QStringLiteral("PARENT_ID"));
    // A cache that belongs to no folder tree. The search must end in an error and not return an
    // empty or left-over field name.
    TDBCache stray;
    try {
        data->FindReferenceField(&stray, field);
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("FoldersTreeData error:  reference field for specified cache was not found."));
    }
    // A record made from the chooser belongs to the selected folder.
    select({"Top 1", "Mid 1a"});
    // The list shows the siblings of the selected node, so a new row belongs under their common
    // parent. That parent is the current row of the cache one level up, the master of the selected
    // level's cache.
    EXPECT_EQ(chooser->GetFolderMasterCache(), chooser->GetFoldersCache()->Master());
}

TEST_F(DocTreeForm, ATableWithoutFoldersGetsThePlainChooserAndATreeClassFails)
{
    TDBLookup *l = lookup(QStringLiteral("PLAIN"), lsSingleSelect);
    QString opened;
    whenModal([&](TDBDocForm *form) {
        // The class name is taken while the form is alive. Escape then closes it, so
        // ChooseByLookup returns false.
        opened = form->ClassName();
        key(form, Qt::Key_Escape);
    });
    EXPECT_FALSE(ChooseByLookup(l, QString()));
    EXPECT_EQ(opened, QStringLiteral("TDBDocForm"));
    // The tree chooser of a table with folders.
    whenModal([&](TDBDocForm *form) {
        opened = form->ClassName();
        key(form, Qt::Key_Escape);
    });
    EXPECT_FALSE(ChooseByLookup(lookup(QStringLiteral("DOCS"), lsSingleSelect), QString()));
    EXPECT_EQ(opened, QStringLiteral("TDBLookDocTreeForm"));
    // A tree class asked for a table without folders.
    l->ChooserFormClass = TPlainTreeChooser::ClassInfo();
    try {
        ChooseByLookup(l, QString());
        ADD_FAILURE() << "no error";
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The hierarchical lookup form (TPlainTreeChooser) is registered for "
                                              "search, but in the table PLAIN is not found any suitable reference "
                                              "(IsFoldersTree=1)."));
    }
}

TEST_F(DocTreeForm, TheChosenGridKeepsItsKeysAndThePanelsTheirSizes)
{
    open(QStringLiteral("DOCS"), lsMultiSelect);
    select({"Folder B"});
    mark(QStringLiteral("DOCS_ID"), 21);
    // Insert in the chosen grid is the grid's own: the list marks nothing.
    int k = Qt::Key_Insert;
    // KeyDown takes the key by reference: a key left as it was has not been used by the chooser,
    // and 0 means that it has. Insert therefore comes back unchanged here and Escape below comes
    // back as 0.
    chooser->KeyDown(chooser->SelRecsGrid, k, Qt::NoModifier);
    EXPECT_EQ(k, Qt::Key_Insert);
    EXPECT_EQ(chooser->Grid->MarkedKeys(), QStringList{"21"});
    // Escape still reaches the chooser.
    k = Qt::Key_Escape;
    chooser->KeyDown(chooser->SelRecsGrid, k, Qt::NoModifier);
    EXPECT_EQ(k, 0);

    TIniFileFake ini(forms.Root() + QStringLiteral("chooser.ini"));
    chooser->show();
    // The splitters share out the room the window really has, so the form is shown and given a
    // fixed size before the panels are set. The same size is used again before the settings are
    // read back.
    chooser->resize(1200, 700);
    chooser->FoldersSplitter->setSizes({150, 1000});
    chooser->SelRecsSplitter->setSizes({400, 150});
    chooser->WriteIniSettings(&ini, QStringLiteral("Docs"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Docs"), QStringLiteral("FoldersPanel"), 0), 150);
    // Taken from the splitter and not assumed to be 150, because the requested 400 and 150 are
    // fitted to the height available. The settings must hold the height that resulted.
    const int height = chooser->SelRecsSplitter->sizes().value(1);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Docs"), QStringLiteral("SelRecsPanel"), 0), height);
    // The settings are read into a new form, so the sizes checked at the end cannot be left over
    // from the first one.
    list.reset();
    open(QStringLiteral("DOCS"), lsMultiSelect);
    chooser->resize(1200, 700);
    chooser->ReadIniSettings(&ini, QStringLiteral("Docs"));
    EXPECT_EQ(chooser->FoldersSplitter->sizes().value(0), 150);
    EXPECT_EQ(chooser->SelRecsSplitter->sizes().value(1), height);
}

TEST_F(DocTreeForm, TheMainFormOpensTheFoldersList)
{
    std::unique_ptr<TfProtoMain> mainForm(CreateForm<TfProtoMain>());
    ASSERT_TRUE(FoldersTreeListOpener());
    open(QStringLiteral("DOCS"), lsSingleSelect);
    ASSERT_NE(chooser->FoldersList(), nullptr);
    // Closing the folder list only hides it, so the chooser that uses it does not lose it.
    EXPECT_EQ(chooser->FoldersList()->CloseAction, TDBListForm::caHide);
    EXPECT_EQ(root()->childCount(), 3);
    // The chooser goes before the main form, whose opener supplied its folder list. Once the main
    // form is gone the opener must be empty again.
    list.reset();
    mainForm.reset();
    EXPECT_FALSE(FoldersTreeListOpener());
    // Makes the quiet main form the list main form again after the real one is gone, as the other
    // tests have it.
    SetListMainForm(&main);
}

} // namespace test_doctreeform_cpp
