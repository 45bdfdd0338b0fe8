// The tree list over a stand-in hierarchy: FOLDERS (the root level), their
// ITEMS and the NOTES of each item, plus LABELS of a folder as a second
// detail of FOLDERS where a case asks for it.  Expansion loading children
// every time, selection moving the grid (once for a run of arrow keys),
// the add node of an empty level, deleting and saving records, the path
// in the status bar and a refused view right.
#include "orv_lib/proto/ui/lists/treeform.h"

#include "orv_lib/dbkernel/access/sqlroutines.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"

#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/meta_tables.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace test_treeform_cpp {

class FakeMainForm : public IListMainForm
{
public:
    TDBData *PendingDataModule() override { return nullptr; }
    QMenu *MainMenu() override { return nullptr; }
    void WindowButtonClick(TDBListForm *) override {}
    bool CheckTableRight(TDBCache *Cache, int, TDBListForm *) override
    {
        return Cache && !Denied.count(TDBCache::GetDataSetTableName(Cache).toUpper());
    }
    bool IsVisible() const override { return true; }
    std::set<QString> Denied;
};

// Counts the times the grid is given a level.
class TCountingTree : public TDBTreeForm
{
    ORV_COMPONENT_CLASS(TCountingTree, TDBTreeForm)
public:
    explicit TCountingTree(QWidget *Owner = nullptr) : TDBTreeForm(Owner) {}
    void ReloadTreeData() override
    {
        ++Reloads;
        TDBTreeForm::ReloadTreeData();
    }
    int Reloads = 0;
};

struct Levels {
    bool SkipItemsHeader = true;
    bool Labels = false;
};

// FOLDERS 1..3 ("Folder 1".."Folder 3"); ITEMS: folder 1 has three,
// folder 2 one, folder 3 none; NOTES: item 11 has two; LABELS: none.
class TreeForm : public kernel_db::StandinAccessTest
{
protected:
    TreeForm() : StandinAccessTest(QStringLiteral("treeform")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        QDir().mkpath(forms.Root() + QStringLiteral("prog"));
        SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        RegisterGridOperatorModule();
        InsertRequestDebugInfoEnabled() = false;
        table("FOLDERS", "FOLDERS_ID", {{"FOLDERS_ID", dtInteger}, {"NAME", dtString}});
        table("ITEMS", "ITEMS_ID", {{"ITEMS_ID", dtInteger}, {"FOLDERS_ID", dtInteger}, {"NAME", dtString}});
        table("NOTES", "NOTES_ID", {{"NOTES_ID", dtInteger}, {"ITEMS_ID", dtInteger}, {"NAME", dtString}});
        table("LABELS", "LABELS_ID", {{"LABELS_ID", dtInteger}, {"FOLDERS_ID", dtInteger}, {"NAME", dtString}});
        access.ExecSQL("create table FOLDERS(FOLDERS_ID int not null primary key, NAME varchar(30))");
        access.ExecSQL("create table ITEMS(ITEMS_ID int not null primary key, FOLDERS_ID int, NAME varchar(30))");
        access.ExecSQL("create table NOTES(NOTES_ID int not null primary key, ITEMS_ID int, NAME varchar(30))");
        access.ExecSQL("create table LABELS(LABELS_ID int not null primary key, FOLDERS_ID int, NAME varchar(30))");
        for (int i = 1; i <= 3; ++i)
            access.ExecSQL(QStringLiteral("insert into FOLDERS values (%1, 'Folder %1')").arg(i));
        // Inserted out of name order: the tree sorts by text.
        for (const auto &[id, folder, name] : {std::tuple{12, 1, "Item b"}, std::tuple{11, 1, "Item a"},
                                               std::tuple{13, 1, "Item c"}, std::tuple{21, 2, "Item d"}})
            access.ExecSQL(QStringLiteral("insert into ITEMS values (%1, %2, '%3')")
                               .arg(id)
                               .arg(folder)
                               .arg(QLatin1String(name)));
        access.ExecSQL("insert into NOTES values (101, 11, 'Note x')");
        access.ExecSQL("insert into NOTES values (102, 11, 'Note y')");
        access.LoadMetadata();
        SetListMainForm(&main);
        saved = DBDataEditorHooks();
        savedEditHooks = DBEditFormHooks();
        DBDataEditorHooks().IsEditorRegistered = [this](const QString &t) { return editors.count(t.toUpper()) > 0; };
    }
    void TearDown() override
    {
        list.reset();
        SetListMainForm(nullptr);
        DBDataEditorHooks() = saved;
        DBEditFormHooks() = savedEditHooks;
        InsertRequestDebugInfoEnabled() = true;
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        StandinAccessTest::TearDown();
    }
    void table(const QString &name, const QString &keys, const QList<QPair<QString, int>> &fields)
    {
        kernel_db::DescribeTable(access, name, keys, fields);
    }
    TDBCache *addCache(TDBData *module, const QString &tableName, const QString &title, TDBCache *master)
    {
        auto *r = new TDBRequest(module);
        r->SetDBAccess(&access);
        r->From().Add()->SetTableName(tableName);
        TSelectItem *all = r->Select().Add();
        all->SetText(QStringLiteral("*"));
        all->SetOrigin(tableName);
        r->Order().Add()->SetText(tableName + QStringLiteral("_ID"));
        auto *c = new TDBCache(module);
        c->setObjectName(tableName + QStringLiteral("Cache"));
        c->SetRequest(r);
        c->Title = title;
        c->CodeFields = QStringLiteral("NAME");
        if (master) {
            c->SetMaster(master);
            c->MasterFields = master->Title == QStringLiteral("Folders") ? QStringLiteral("FOLDERS_ID")
                                                                          : QStringLiteral("ITEMS_ID");
        }
        return c;
    }
    template <class T = TDBTreeForm>
    T *open(Levels levels = {})
    {
        list.reset(TDBListForm::CreateListOf<T>(
            nullptr,
            [this, levels](TDBListForm *owner) {
                auto *m = new TDBData(owner);
                folders = addCache(m, QStringLiteral("FOLDERS"), QStringLiteral("Folders"), nullptr);
                items = addCache(m, QStringLiteral("ITEMS"), QStringLiteral("Items"), folders);
                if (levels.SkipItemsHeader)
                    items->Options |= CacheOption(coSkipTreeNodesHeader);
                notes = addCache(m, QStringLiteral("NOTES"), QStringLiteral("Notes"), items);
                if (levels.Labels)
                    addCache(m, QStringLiteral("LABELS"), QStringLiteral("Labels"), folders);
                return m;
            },
            false, false, true, QStringLiteral("Folders"), QStringLiteral("Folders")));
        tree = static_cast<TDBTreeForm *>(list.get());
        return static_cast<T *>(tree);
    }
    QTreeWidgetItem *root() const { return tree->TV->topLevelItem(0); }
    // The child of a node with a text.
    static QTreeWidgetItem *child(QTreeWidgetItem *node, const QString &text)
    {
        for (int i = 0; node && i < node->childCount(); ++i)
            if (node->child(i)->text(0) == text)
                return node->child(i);
        return nullptr;
    }
    static QStringList texts(QTreeWidgetItem *node)
    {
        QStringList out;
        for (int i = 0; node && i < node->childCount(); ++i)
            out << node->child(i)->text(0);
        return out;
    }
    int gridKey() const
    {
        TDBCache *c = tree->Cache();
        return c->FieldByName(c->GetKeyFields())->AsInteger();
    }

    test_support::FormsFolders forms;
    FakeMainForm main;
    TDBDataEditorHooks saved;
    TDBEditFormHooks savedEditHooks;
    std::set<QString> editors{QStringLiteral("FOLDERS"), QStringLiteral("ITEMS"), QStringLiteral("NOTES"),
                              QStringLiteral("LABELS")};
    std::unique_ptr<TDBListForm> list;
    TDBTreeForm *tree = nullptr;
    TDBCache *folders = nullptr, *items = nullptr, *notes = nullptr;
};

TEST_F(TreeForm, OpensWithItsSingleRootExpandedAndSortedRecordNodes)
{
    open();
    ASSERT_EQ(tree->TV->topLevelItemCount(), 1);
    EXPECT_EQ(tree->RootCaches(), QList<TDBCache *>{folders});
    QTreeWidgetItem *r = root();
    EXPECT_EQ(TDBTreeForm::NodeState(r), TDBTreeForm::nsRoot);
    EXPECT_EQ(r->text(0), QStringLiteral("Folders"));
    EXPECT_TRUE(r->isExpanded());
    EXPECT_EQ(TDBTreeForm::NodeImage(r), 3);
    EXPECT_EQ(texts(r), (QStringList{"Folder 1", "Folder 2", "Folder 3"}));
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem *f = r->child(i);
        EXPECT_EQ(TDBTreeForm::NodeState(f), i + 1);
        EXPECT_EQ(TDBTreeForm::GetNodeCache(f), folders);
        EXPECT_EQ(TDBTreeForm::NodeImage(f), 1);
        // A placeholder gives the expand button.
        ASSERT_EQ(f->childCount(), 1);
        EXPECT_EQ(TDBTreeForm::NodeState(f->child(0)), TDBTreeForm::nsPlaceholder);
    }
    // The root was selected by its expansion: the grid shows the folders.
    EXPECT_EQ(tree->TV->currentItem(), r);
    EXPECT_EQ(tree->Cache(), folders);
    EXPECT_EQ(tree->cbBase->count(), 1);
    EXPECT_EQ(tree->cbBase->currentText(), QStringLiteral("Folders"));
    EXPECT_EQ(tree->PathText(), QStringLiteral(" Folders"));
}

TEST_F(TreeForm, ExpandingLoadsTheChildrenEveryTime)
{
    open();
    QTreeWidgetItem *f1 = child(root(), "Folder 1");
    f1->setExpanded(true);
    // ITEMS is the only detail and skips its header: records right under
    // the folder, sorted by their code.
    EXPECT_EQ(texts(f1), (QStringList{"Item a", "Item b", "Item c"}));
    EXPECT_EQ(TDBTreeForm::NodeState(child(f1, "Item a")), 11);
    EXPECT_EQ(TDBTreeForm::GetNodeCache(child(f1, "Item a")), items);
    // Collapsing keeps the children.
    f1->setExpanded(false);
    EXPECT_EQ(f1->childCount(), 3);
    // Another folder opens the level for its key, then the first one again
    // reads what the server has now.
    access.ExecSQL("insert into ITEMS values (14, 1, 'Item 0')");
    QTreeWidgetItem *f2 = child(root(), "Folder 2");
    f2->setExpanded(true);
    EXPECT_EQ(texts(f2), QStringList{"Item d"});
    f1->setExpanded(true);
    EXPECT_EQ(texts(f1), (QStringList{"Item 0", "Item a", "Item b", "Item c"}));
    // Only one sibling stays open.
    EXPECT_FALSE(f2->isExpanded());
}

TEST_F(TreeForm, ASkipHeaderLevelWithASiblingLevelKeepsItsLevelNode)
{
    open({true, true});
    QTreeWidgetItem *f1 = child(root(), "Folder 1");
    f1->setExpanded(true);
    ASSERT_EQ(texts(f1), (QStringList{"Items", "Labels"}));
    QTreeWidgetItem *level = child(f1, "Items");
    EXPECT_EQ(TDBTreeForm::NodeState(level), TDBTreeForm::nsLevel);
    EXPECT_EQ(TDBTreeForm::NodeImage(level), 2);
    level->setExpanded(true);
    EXPECT_EQ(TDBTreeForm::NodeImage(level), 3);
    EXPECT_EQ(texts(level), (QStringList{"Item a", "Item b", "Item c"}));
    // The empty LABELS level of a folder with an editor: the add node.
    QTreeWidgetItem *labels = child(f1, "Labels");
    labels->setExpanded(true);
    ASSERT_EQ(labels->childCount(), 1);
    EXPECT_EQ(TDBTreeForm::NodeState(labels->child(0)), TDBTreeForm::nsAdd);
    EXPECT_EQ(labels->child(0)->text(0), QStringLiteral("Ajouter..."));
    EXPECT_TRUE(tree->CanAddChild(labels->child(0)));
}

TEST_F(TreeForm, ALeadingLevelThatAlwaysExpandsOpensWhenItHasRecords)
{
    open({true, true});
    items->Options |= CacheOption(coAlwaysExpand);
    QTreeWidgetItem *f1 = child(root(), "Folder 1");
    f1->setExpanded(true);
    QTreeWidgetItem *level = child(f1, "Items");
    EXPECT_TRUE(level->isExpanded());
    EXPECT_EQ(texts(level), (QStringList{"Item a", "Item b", "Item c"}));
    EXPECT_FALSE(child(f1, "Labels")->isExpanded());
    // Without records (the add node only) it closes again.
    QTreeWidgetItem *f3 = child(root(), "Folder 3");
    f3->setExpanded(true);
    EXPECT_FALSE(child(f3, "Items")->isExpanded());
}

TEST_F(TreeForm, AnEmptyLevelShowsTheAddNodeOnlyWithARegisteredEditor)
{
    open();
    QTreeWidgetItem *f3 = child(root(), "Folder 3");
    f3->setExpanded(true);
    ASSERT_EQ(f3->childCount(), 1);
    QTreeWidgetItem *add = f3->child(0);
    EXPECT_EQ(TDBTreeForm::NodeState(add), TDBTreeForm::nsAdd);
    EXPECT_EQ(TDBTreeForm::GetNodeCache(add), items);
    // Double clicking the add node asks for a new record when New is on.
    int news = 0;
    QObject::connect(tree->tbNew, &QAction::triggered, tree, [&] { ++news; });
    tree->TV->setCurrentItem(add);
    tree->tbNew->setEnabled(true);
    tree->NewChild();
    EXPECT_EQ(news, 1);
    tree->tbNew->setEnabled(false);
    tree->NewChild();
    EXPECT_EQ(news, 1);

    // Without an editor for ITEMS: the folders get no expand button, and
    // NOTES (no editor either) none under the items.
    list.reset();
    editors = {QStringLiteral("FOLDERS")};
    open();
    QTreeWidgetItem *f1 = child(root(), "Folder 1");
    EXPECT_EQ(f1->childCount(), 1) << "FOLDERS has an editor and a detail";
    editors = {QStringLiteral("FOLDERS"), QStringLiteral("ITEMS")};
    f1->setExpanded(true);
    ASSERT_EQ(f1->childCount(), 3);
    EXPECT_EQ(child(f1, "Item a")->childCount(), 1);
    editors = {QStringLiteral("FOLDERS")};
    child(root(), "Folder 3")->setExpanded(true);
    EXPECT_EQ(child(root(), "Folder 3")->childCount(), 0);
}

TEST_F(TreeForm, SelectionShowsTheNodesLevelInTheGrid)
{
    open();
    QTreeWidgetItem *f1 = child(root(), "Folder 1");
    tree->TV->setCurrentItem(f1);
    EXPECT_EQ(tree->Cache(), folders);
    EXPECT_EQ(gridKey(), 1);
    f1->setExpanded(true);
    QTreeWidgetItem *b = child(f1, "Item b");
    tree->TV->setCurrentItem(b);
    EXPECT_EQ(tree->Cache(), items);
    EXPECT_EQ(tree->Cache()->RecordCount(), 3) << "the level is opened for its folder";
    EXPECT_EQ(gridKey(), 12);
    EXPECT_FALSE(tree->tbSyn->isEnabled());
    EXPECT_EQ(tree->PathText(), QStringLiteral(" Folders Folders: Folder 1 Item b"));
    // A deeper level: the notes of item a, behind a level node.
    QTreeWidgetItem *a = child(f1, "Item a");
    a->setExpanded(true);
    QTreeWidgetItem *level = child(a, "Notes");
    ASSERT_NE(level, nullptr);
    level->setExpanded(true);
    tree->TV->setCurrentItem(child(level, "Note y"));
    EXPECT_EQ(tree->Cache(), notes);
    EXPECT_EQ(gridKey(), 102);
    EXPECT_EQ(tree->PathText(), QStringLiteral(" Folders Folders: Folder 1 Item a Notes Notes: Note y"));
    // The path marks: the record ancestors below the root show image 0.
    EXPECT_EQ(TDBTreeForm::NodeImage(a), 0);
    EXPECT_EQ(TDBTreeForm::NodeImage(f1), 0);
    tree->TV->setCurrentItem(root());
    EXPECT_EQ(TDBTreeForm::NodeImage(a), 1);
    EXPECT_EQ(TDBTreeForm::NodeImage(f1), 1);
    // Back at the folders, the grid leaves the notes (closed).
    EXPECT_EQ(tree->Cache(), folders);
    EXPECT_FALSE(notes->Active());
    // Another folder: the open one is collapsed and reloaded, so that one
    // sibling stays open.
    tree->TV->setCurrentItem(child(root(), "Folder 2"));
    EXPECT_EQ(gridKey(), 2);
    EXPECT_FALSE(f1->isExpanded());
    EXPECT_EQ(f1->childCount(), 1);
}

TEST_F(TreeForm, ArrowKeysLoadTheGridOnceWhenReleased)
{
    auto *counting = open<TCountingTree>();
    tree->show();
    tree->TV->setFocus();
    tree->TV->setCurrentItem(child(root(), "Folder 1"));
    child(root(), "Folder 1")->setExpanded(true);
    tree->TV->setCurrentItem(child(child(root(), "Folder 1"), "Item a"));
    ASSERT_EQ(tree->Cache(), items);
    const int before = counting->Reloads;
    const qsizetype from = mark();
    QTest::keyPress(tree->TV, Qt::Key_Down);
    QTest::keyPress(tree->TV, Qt::Key_Down);
    EXPECT_EQ(tree->TV->currentItem()->text(0), QStringLiteral("Item c"));
    EXPECT_EQ(gridKey(), 11) << "the grid waits for the key to be released";
    QTest::keyPress(tree->TV, Qt::Key_Down);
    EXPECT_EQ(tree->TV->currentItem()->text(0), QStringLiteral("Folder 2"));
    EXPECT_EQ(tree->Cache(), items);
    EXPECT_EQ(counting->Reloads, before);
    QTest::keyRelease(tree->TV, Qt::Key_Down);
    EXPECT_EQ(counting->Reloads, before + 1);
    EXPECT_EQ(tree->Cache(), folders);
    EXPECT_EQ(gridKey(), 2);
    EXPECT_EQ(tree->PathText(), QStringLiteral(" Folders Folders: Folder 2"));
    // Nothing was read for the items passed over.
    EXPECT_EQ(journalCount(QStringLiteral("from ITEMS"), from), 0);
}

TEST_F(TreeForm, DeletingTheLastRecordOfALevelLeavesTheAddNode)
{
    open();
    QTreeWidgetItem *f1 = child(root(), "Folder 1");
    f1->setExpanded(true);
    // Another record: the previous sibling is selected and its node goes.
    tree->TV->setCurrentItem(child(f1, "Item b"));
    ASSERT_EQ(gridKey(), 12);
    tree->NoConfirm = true;
    tree->DeleteRecord();
    EXPECT_EQ(texts(f1), (QStringList{"Item a", "Item c"}));
    EXPECT_EQ(tree->TV->currentItem()->text(0), QStringLiteral("Item a"));
    // The first record: the next one is selected.
    tree->DeleteRecord();
    EXPECT_EQ(texts(f1), QStringList{"Item c"});
    EXPECT_EQ(tree->TV->currentItem()->text(0), QStringLiteral("Item c"));
    // The last one: its node becomes the add node.
    ASSERT_EQ(gridKey(), 13);
    tree->DeleteRecord();
    ASSERT_EQ(f1->childCount(), 1);
    EXPECT_EQ(TDBTreeForm::NodeState(f1->child(0)), TDBTreeForm::nsAdd);
    EXPECT_EQ(f1->child(0)->text(0), QStringLiteral("Ajouter..."));
    EXPECT_EQ(TDBTreeForm::NodeImage(f1->child(0)), 0);
    EXPECT_EQ(SelectIntValue(QStringLiteral("select count(*) from ITEMS where FOLDERS_ID = 1"), {}, -1, true, &access), 0);
}

TEST_F(TreeForm, SavingARecordUpdatesItsNodeAndReloadsItsDetailLevels)
{
    open();
    QTreeWidgetItem *f1 = child(root(), "Folder 1");
    f1->setExpanded(true);
    QTreeWidgetItem *a = child(f1, "Item a");
    a->setExpanded(true);
    QTreeWidgetItem *level = child(a, "Notes");
    level->setExpanded(true);
    ASSERT_EQ(level->childCount(), 2);
    tree->TV->setCurrentItem(a);
    // What the record editor leaves: the row saved and read again.
    access.ExecSQL("update ITEMS set NAME = 'Item z' where ITEMS_ID = 11");
    access.ExecSQL("insert into NOTES values (103, 11, 'Note w')");
    tree->Cache()->RefreshRecord(11);
    tree->UpdateSavedRecordNode({notes});
    EXPECT_EQ(a->text(0), QStringLiteral("Item z"));
    EXPECT_EQ(texts(f1), (QStringList{"Item b", "Item c", "Item z"}));
    // The notes level was collapsed and reloaded: the next expansion reads
    // the new note.
    EXPECT_FALSE(level->isExpanded());
    level->setExpanded(true);
    EXPECT_EQ(texts(level), (QStringList{"Note w", "Note x", "Note y"}));
}

TEST_F(TreeForm, ARefusedViewRightStopsTheExpansion)
{
    QStringList refused;
    DBEditFormHooks().AccessDenied = [&](const QString &text) { refused << text; };
    open();
    QTreeWidgetItem *f1 = child(root(), "Folder 1");
    main.Denied.insert(QStringLiteral("FOLDERS"));
    f1->setExpanded(true);
    EXPECT_FALSE(f1->isExpanded());
    EXPECT_EQ(refused, QStringList{QStringLiteral("Невозможно раскрыть дерево. Доступ закрыт.")});
    // A level whose table may not be viewed gets no node.
    main.Denied = {QStringLiteral("ITEMS")};
    list.reset();
    open({true, true});
    f1 = child(root(), "Folder 1");
    f1->setExpanded(true);
    EXPECT_EQ(texts(f1), QStringList{"Labels"});
}

TEST_F(TreeForm, SynchronizingSelectsTheGridsRecordAndRefreshKeepsTheSelection)
{
    open();
    QTreeWidgetItem *r = root();
    tree->TV->setCurrentItem(r);
    tree->Cache()->Locate(QStringLiteral("FOLDERS_ID"), 3, 0);
    tree->UpdateControls();
    EXPECT_TRUE(tree->tbSyn->isEnabled());
    tree->tbSyn->trigger();
    EXPECT_EQ(tree->TV->currentItem(), child(r, "Folder 3"));
    EXPECT_FALSE(tree->tbSyn->isEnabled());
    // A refresh reloads the level and comes back to the same record.
    access.ExecSQL("update FOLDERS set NAME = 'Folder 3b' where FOLDERS_ID = 3");
    tree->tbRefresh->trigger();
    EXPECT_EQ(texts(root()), (QStringList{"Folder 1", "Folder 2", "Folder 3b"}));
    EXPECT_EQ(tree->TV->currentItem()->text(0), QStringLiteral("Folder 3b"));
    EXPECT_EQ(gridKey(), 3);
}

} // namespace test_treeform_cpp

namespace test_treeform_cpp {

// A table that refers to itself, shown as four levels of one request each
// under its parent (the only detail of each level, without level nodes).
TEST_F(TreeForm, ExpandPathToRecordWalksDownTheChainOfParents)
{
    table("NODES", "NODES_ID", {{"NODES_ID", dtInteger}, {"PARENT_ID", dtInteger}, {"NAME", dtString}});
    access.ExecSQL("create table NODES(NODES_ID int not null primary key, PARENT_ID int, NAME varchar(30))");
    for (const auto &[id, parent, name] : {std::tuple{1, 0, "Top"}, std::tuple{2, 1, "Mid"}, std::tuple{5, 1, "Mid b"},
                                           std::tuple{3, 2, "Low"}, std::tuple{4, 3, "Leaf"}})
        access.ExecSQL(QStringLiteral("insert into NODES values (%1, %2, '%3')").arg(id).arg(parent).arg(QLatin1String(name)));
    access.LoadMetadata();
    editors.insert(QStringLiteral("NODES"));
    list.reset(TDBListForm::CreateListOf<TDBTreeForm>(
        nullptr,
        [this](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            TDBCache *master = nullptr;
            for (int level = 0; level < 4; ++level) {
                TDBCache *c = addCache(m, QStringLiteral("NODES"), QStringLiteral("Nodes"), nullptr);
                if (master) {
                    c->SetMaster(master);
                    c->MasterFields = QStringLiteral("PARENT_ID");
                    c->Options |= CacheOption(coSkipTreeNodesHeader);
                } else {
                    c->Request()->Where().Add()->SetText(QStringLiteral("PARENT_ID = 0"));
                }
                master = c;
            }
            return m;
        },
        false, false, true, QStringLiteral("Nodes"), QStringLiteral("Nodes")));
    tree = static_cast<TDBTreeForm *>(list.get());
    ASSERT_EQ(texts(root()), QStringList{"Top"});
    tree->ExpandPathToRecord(4, 0, QStringLiteral("PARENT_ID"));
    QTreeWidgetItem *leaf = tree->TV->currentItem();
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->text(0), QStringLiteral("Leaf"));
    EXPECT_EQ(TDBTreeForm::NodeState(leaf), 4);
    EXPECT_EQ(tree->PathText(), QStringLiteral(" Nodes Nodes: Top Mid Low Leaf"));
    EXPECT_EQ(gridKey(), 4);
    // A key that is not there stops the walk: the selection stays.
    tree->ExpandPathToRecord(99, 0, QStringLiteral("PARENT_ID"));
    EXPECT_EQ(tree->TV->currentItem(), leaf);
}

} // namespace test_treeform_cpp
