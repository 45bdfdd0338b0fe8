// The batch tree: its lines read and written, the tree loaded from and
// saved into a batch file (keys from the tree's shape, link filters, result
// orders, the highest item id), renaming with the link-filter rewrite and
// the result-model entries, and the tree store of other windows.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/stat/batch/batchtree.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "tests/stat/design/design_fixture.h"
#include "tests/stat/header/stat_fixture.h"

namespace {

using design_fixture::ReadBytes;

// Gives each test an empty batch whose header is named Daily. The nodes are loaded into the folder
// of the same name, and the batch file is Stat/BATCHES/Daily.ini.
class BatchTreeTest : public test_support::StatRootsTest
{
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so the batch lives entirely within the
        // base's set-up.
        StatRootsTest::SetUp();
        batch = std::make_unique<TBatchReport>();
        batch->GetQuery()->SetHeader(CreateStatReport(QStringLiteral("Daily"), QStringLiteral("Daily batch"), 1,
                                                      false, true, 0));
    }
    void TearDown() override
    {
        // The batch goes before the base takes down what it set up.
        batch.reset();
        StatRootsTest::TearDown();
    }
    // The batch read from a file of these bytes.
    void Load(const QByteArray &text)
    {
        // Tests load the same path several times with different bytes, so the ini cache is dropped
        // before the file is opened again.
        FreeIniFileCash();
        TIniFileFake ini(Put(QStringLiteral("Stat/BATCHES/Daily.ini"), text));
        batch->LoadFromIni(ini);
    }
    // The tree as "key caption id" lines in tree order.
    QStringList Shape() const
    {
        // Nodes() gives a parent before its children. The three texts go into one arg() call,
        // which fills the places at once, so a "%" in a caption is not taken for a place.
        QStringList out;
        for (TBatchReportNode *n : batch->Nodes())
            out << QStringLiteral("%1 %2 %3").arg(n->TreeKey(), n->Caption(), QString::number(n->ItemId));
        return out;
    }
    // Adds a report of kind 2 under the parent, or as a root when the parent is null.
    TBatchReportNode *Add(TBatchReportNode *parent, const QString &name, const QString &caption, bool shared = true)
    {
        TBatchReportNode *n = batch->AddNode(parent);
        n->LoadReportHeader(QStringLiteral("Daily"), name, 2, false, shared, 0, caption);
        // Ids follow the order of adding, not the place in the tree, and LastItemID stays the
        // highest id given out: four calls give 1 to 4.
        n->ItemId = ++batch->LastItemID;
        return n;
    }
    std::unique_ptr<TBatchReport> batch;
};

TEST(BatchTreeLine, ValuesOfEveryShape)
{
    // File to Id are compared for valid lines alone; in the invalid cases they are just fillers.
    struct Case {
        const char *Value;
        bool Valid;
        const char *File, *Caption;
        bool Shared;
        int Children, Id;
    };
    // Read as line 3 of its section.
    const Case cases[] = {
        {"\"Visits.ini\",\"Visits of the patient\",1,0,7", true, "Visits.ini", "Visits of the patient", true, 0, 7},
        // Four values: the position is the id; the caption keeps its comma.
        {"\"Visits.ini\",\"Visits, by doctor\",1,2", true, "Visits.ini", "Visits, by doctor", true, 2, 3},
        // A doubled quote, blanks around the commas, a flag other than 1.
        {"\"a.ini\" , \"Say \"\"hi\"\"\" , true , 4 , x", true, "a.ini", "Say \"hi\"", false, 4, 3},
        {"\"a.ini\",\"t\",0,many,-5", true, "a.ini", "t", false, 0, -5},
        {"a.ini,Plain,1,1,2", true, "a.ini", "Plain", true, 1, 2},
        // An unquoted blank ends a value: "words" is the flag, 1 the count.
        {"a.ini,Two words,1,0", true, "a.ini", "Two", false, 1, 0},
        {"\"a.ini\",\"t\",1", false, "", "", false, 0, 0},
        {"", false, "", "", false, 0, 0},
    };
    for (const Case &c : cases) {
        // The position 3 stands in as the id when the fifth value is missing or is not a number,
        // as with "x". A number such as -5 is kept here, even below zero; the tree deals with it
        // when loading.
        const TBatchTreeItemDescr d = ParseBatchTreeLine(QStringLiteral("Item1"), QString::fromUtf8(c.Value), 3);
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(d.Valid, c.Valid);
        // The name comes from the key, so it is set even when the value cannot be used.
        EXPECT_EQ(d.Name, QStringLiteral("Item1"));
        if (!c.Valid)
            continue;
        EXPECT_EQ(d.ReportFile, QString::fromUtf8(c.File));
        EXPECT_EQ(d.Caption, QString::fromUtf8(c.Caption));
        EXPECT_EQ(d.Shared, c.Shared);
        EXPECT_EQ(d.ChildCount, c.Children);
        EXPECT_EQ(d.ItemId, c.Id);
    }
    // Written back, a caption with quotes and commas reads as it was.
    TBatchTreeItemDescr d{true, QStringLiteral("Item2.1"), QStringLiteral("r.ini"),
                          QStringLiteral("Say \"hi\", \"bye\""), true, 2, 9};
    // Quotes inside the caption are doubled and its commas need nothing more, because the whole
    // value stands in quotes.
    EXPECT_EQ(FormatBatchTreeLine(d), QStringLiteral("\"r.ini\",\"Say \"\"hi\"\", \"\"bye\"\"\",1,2,9"));
    // Position 0 is passed on purpose: the id 9 has to come from the text, not from the position.
    EXPECT_EQ(ParseBatchTreeLine(d.Name, FormatBatchTreeLine(d), 0), d);
}

TEST_F(BatchTreeTest, TwoRootsWithTheirSubtreesAndTheHighestItemId)
{
    // Reading follows the counts, not the keys that happen to be there. Roots=2 reads Item1 and
    // Item2, so Item3 stays out although its line is good, and Item1's count of 2 leads to Item1.1
    // and Item1.2. Positions count the item lines from 0, which makes Item1.1 number 1 and Item1.2
    // number 3.
    Load("[BATCH_REPORT]\r\nLastItemID=3\r\nIndependedNodes=1\r\n"
         "[BATCH_TREE]\r\nRoots=2\r\n"
         "Item1=\"Patients.ini\",\"Patients\",1,2,1\r\n"
         "Item1.1=\"Visits.ini\",\"Visits, by doctor\",1,1\r\n"
         "Item1.1.1=\"Items.ini\",\"Items\",0,0,12\r\n"
         "Item1.2=\"Cards.ini\",\"Cards\",1,0,x\r\n"
         // A line of three values loads nothing, nor its child.
         "Item2=\"Staff.ini\",\"Staff\",1,1,5\r\n"
         "Item2.1=\"Bad.ini\",\"Bad\",1\r\n"
         "Item2.1.1=\"Lost.ini\",\"Lost\",1,0,6\r\n"
         "Item3=\"Beyond.ini\",\"Beyond the roots\",1,0,8\r\n");
    EXPECT_TRUE(batch->IndependedNodes);
    // Ids of 0 or less (from the four-value line's position 1, then "x" as
    // position 3) become the absolute index plus one only when not above 0.
    EXPECT_EQ(Shape(), (QStringList{"Item1 Patients 1", "Item1.1 Visits, by doctor 1", "Item1.1.1 Items 12",
                                    "Item1.2 Cards 3", "Item2 Staff 5"}));
    // The file says 3, but Item1.1.1 carries 12, and the higher number wins. The next id taken
    // from the counter would be 13 and so cannot repeat a loaded one.
    EXPECT_EQ(batch->LastItemID, 12);
    EXPECT_EQ(batch->RootCount(), 2);
    // Indexes run depth first over the whole tree: Patients 0, Visits 1, Items 2, Cards 3, Staff
    // 4.
    TBatchReportNode *items = batch->GetNode(2);
    ASSERT_TRUE(items);
    // Levels count from 0 at a root, so a grandchild is at level 2.
    EXPECT_EQ(items->GetLevel(), 2);
    EXPECT_EQ(items->GetParentNode(), batch->GetNode(1));
    EXPECT_EQ(items->GetAbsoluteIndex(), 2);
    EXPECT_FALSE(items->Header()->Shared);
    EXPECT_EQ(items->Header()->Kind, 2);
    EXPECT_EQ(items->Header()->ItemFolder, QStringLiteral("Daily"));
    EXPECT_EQ(items->ReportFileName(), QStringLiteral("Items.ini"));
    // The flag 0 in the line makes the report not shared, and that flag takes part in choosing the
    // folder of its file.
    EXPECT_EQ(items->FullFileName(), GetStatReportFolder(false, 2) + QStringLiteral("Items.ini"));
    // The next sibling of node 1 is node 3, because node 2 is its child. Roots count as siblings
    // of one another.
    EXPECT_EQ(batch->GetNode(1)->GetNextSibling(), batch->GetNode(3));
    EXPECT_EQ(batch->GetNode(3)->GetNextSibling(), nullptr);
    EXPECT_EQ(batch->GetRoot(0)->GetNextSibling(), batch->GetRoot(1));
    // Five nodes end at index 4 and two children end at index 1; an index past the end gives null
    // instead of an error.
    EXPECT_EQ(batch->GetNode(5), nullptr);
    EXPECT_EQ(batch->GetRoot(0)->GetChild(2), nullptr);
}

TEST_F(BatchTreeTest, AReportFileOutsideTheItemFolderIsRefused)
{
    // A report file must be a plain name with something before its extension. The list covers
    // steps to a parent folder, both kinds of slash, a drive letter, an empty base name and a
    // blank.
    for (const char *file : {"..\\..\\secret.ini", "sub\\a.ini", "/etc/a.ini", "C:a.ini", "..", ".ini", " "}) {
        // Item1 is a good line, so the refusal comes when one node has already been read.
        const QByteArray text = QByteArray("[BATCH_TREE]\r\nRoots=1\r\nItem1=\"ok.ini\",\"Ok\",1,1,1\r\nItem1.1=\"") +
                                QByteArray(file) + "\",\"X\",1,0,2\r\n";
        try {
            Load(text);
            // Reached when the load has accepted the name without an exception.
            ADD_FAILURE() << file;
        } catch (const EStatBatchError &e) {
            // The message has to name the key of the refused line, so that a user can find it in
            // the file.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Item1.1"))) << e.Message().toStdString();
        }
        // A refused file leaves no half-read tree: the good Item1 must be gone too.
        EXPECT_EQ(batch->NodeCount(), 0) << file;
    }
}

TEST_F(BatchTreeTest, SavedTreeMatchesItsFixtureByteForByteAndReadsBack)
{
    // The captions hold a comma and quotes on purpose, since both have a meaning in a tree line.
    // The ids become 1 to 4.
    TBatchReportNode *a = Add(nullptr, QStringLiteral("Patients"), QStringLiteral("Patients, all"));
    TBatchReportNode *v = Add(a, QStringLiteral("Visits"), QStringLiteral("Visits \"today\""));
    Add(v, QStringLiteral("Items"), QStringLiteral("Items"), false);
    Add(nullptr, QStringLiteral("Staff"), QStringLiteral("Staff"));
    // The reference uses the parent's caption, comma included, so the text after "F1=" must
    // survive saving and reading unsplit.
    v->ParamState.Find(QStringLiteral("PARAMS"))->append(QStringLiteral("F1=Patients, all.CLIENTS_ID"));
    v->ParamState.Find(QStringLiteral("OPERATORS"))->append(QStringLiteral("F1=2"));
    v->ResultOrder = QStringLiteral("VISIT_DATE=D,NAME=A");
    batch->IndependedNodes = true;
    // A file with sections of the definition and an older, longer tree.
    const QString file = Put(QStringLiteral("Stat/BATCHES/Daily.ini"),
                             "[REPORT]\r\nReportKind=1\r\n[BATCH_TREE]\r\nRoots=3\r\nItem3=\"Old.ini\",\"Old\",1,0,9\r\n"
                             "[ITEMS_REQUEST_ORDER]\r\nItem3=X=A\r\n");
    FreeIniFileCash();
    {
        // The inner block ends the ini object before the bytes of the file are compared.
        TIniFileFake ini(file);
        batch->SaveToIni(ini);
    }
    // Comparing bytes also catches changes in key order, quoting and line ends, which reading the
    // file back would hide.
    EXPECT_EQ(ReadBytes(file), ReadBytes(QStringLiteral(ORV_TEST_FIXTURES "/stat/batch_tree_saved.ini")));

    const QStringList saved = Shape();
    // A second batch is filled from the file alone, so nothing held by the first one can make the
    // comparison pass.
    TBatchReport back;
    back.GetQuery()->SetHeader(CreateStatReport(QStringLiteral("Daily"), QString(), 1, false, true, 0));
    FreeIniFileCash();
    TIniFileFake ini(file);
    back.LoadFromIni(ini);
    // Shape() reads the fixture's own batch, so the same lines are put together here for the
    // second one.
    QStringList shape;
    for (TBatchReportNode *n : back.Nodes())
        shape << QStringLiteral("%1 %2 %3").arg(n->TreeKey(), n->Caption(), QString::number(n->ItemId));
    EXPECT_EQ(shape, saved);
    EXPECT_TRUE(back.IndependedNodes);
    EXPECT_EQ(back.LastItemID, 4);
    // Node 1 is Visits in both batches, as the indexes follow the tree's order.
    EXPECT_EQ(back.GetNode(1)->ParamState, v->ParamState);
    EXPECT_EQ(back.GetNode(1)->ResultOrder, v->ResultOrder);
    EXPECT_FALSE(back.GetNode(2)->Header()->Shared);

    // No tree: the batch keys are left alone and the tree section goes.
    batch->ClearTree();
    batch->SaveToIni(ini);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("BATCH_TREE")));
    // The 4 is left from the first save. The default of 0 would show if the key had been removed
    // or reset.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("BATCH_REPORT"), QStringLiteral("LastItemID"), 0), 4);
}

TEST_F(BatchTreeTest, KeysFollowTheTreeShapeAtEverySave)
{
    TBatchReportNode *a = Add(nullptr, QStringLiteral("A"), QStringLiteral("A"));
    TBatchReportNode *b = Add(nullptr, QStringLiteral("B"), QStringLiteral("B"));
    Add(b, QStringLiteral("C"), QStringLiteral("C"));
    // Set while B is still the second root. The order belongs to the node, not to a key, and must
    // move with it.
    b->ResultOrder = QStringLiteral("X=D");
    // With A gone, B becomes the first root, so it is saved as Item1 and C as Item1.1.
    batch->DeleteNode(a);
    const QString file = Put(QStringLiteral("Stat/BATCHES/Daily.ini"), "");
    FreeIniFileCash();
    TIniFileFake ini(file);
    batch->SaveToIni(ini);
    // The saved file is read through the plain store, which shows the keys as they were written.
    TBatchTreeStorage tree;
    tree.LoadFromIni(ini);
    EXPECT_EQ(tree.Roots, 1);
    EXPECT_EQ(tree.GetCount(), 2);
    EXPECT_EQ(tree.GetItem(0).Name, QStringLiteral("Item1"));
    EXPECT_EQ(tree.GetItem(0).ChildCount, 1);
    // Keys are found without regard to letter case.
    EXPECT_EQ(tree.FindItem(QStringLiteral("item1.1")).Caption, QStringLiteral("C"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("ITEMS_REQUEST_ORDER"), QStringLiteral("Item1"), QString()),
              QStringLiteral("X=D"));
    // Two items end at index 1; an index beyond them gives an item marked invalid.
    EXPECT_FALSE(tree.GetItem(2).Valid);
}

TEST_F(BatchTreeTest, RenamingRewritesWholeReferencesInTheDescendants)
{
    // The tree is A(V(I)),O, which puts a child, a grandchild and an unrelated root to the test.
    TBatchReportNode *a = Add(nullptr, QStringLiteral("P"), QStringLiteral("A"));
    TBatchReportNode *child = Add(a, QStringLiteral("V"), QStringLiteral("V"));
    TBatchReportNode *grand = Add(child, QStringLiteral("I"), QStringLiteral("I"));
    TBatchReportNode *other = Add(nullptr, QStringLiteral("O"), QStringLiteral("O"));
    // F1, F3 and F5 name the caption as a whole, with a field, alone, or before a bare dot. F2 has
    // a longer caption that starts with the same letter, F4 has A in the place of the field, and
    // F6 differs in letter case.
    const QStringList lines{"F1=A.PATIENT_ID", "F2=AB.PATIENT_ID", "F3=A", "F4=B.A", "F5=A.", "F6=a.PATIENT_ID"};
    // Find() gives a pointer to the node's own list, so the assignment replaces the lines in the
    // node.
    for (TBatchReportNode *n : {child, grand, other})
        *n->ParamState.Find(QStringLiteral("PARAMS")) = lines;
    *a->ParamState.Find(QStringLiteral("OPERATORS")) = QStringList{"F1=A.X"};
    a->Rename(QStringLiteral("B"));
    const QStringList renamed{"F1=B.PATIENT_ID", "F2=AB.PATIENT_ID", "F3=B", "F4=B.A", "F5=B.", "F6=a.PATIENT_ID"};
    EXPECT_EQ(*child->ParamState.Find(QStringLiteral("PARAMS")), renamed);
    EXPECT_EQ(*grand->ParamState.Find(QStringLiteral("PARAMS")), renamed);
    // O is not below A, so its lines stay although they hold the same text.
    EXPECT_EQ(*other->ParamState.Find(QStringLiteral("PARAMS")), lines);
    // The renamed node's own filters are left alone too; the rewrite goes to its descendants.
    EXPECT_EQ(*a->ParamState.Find(QStringLiteral("OPERATORS")), QStringList{"F1=A.X"});
    EXPECT_EQ(a->Caption(), QStringLiteral("B"));
}

TEST_F(BatchTreeTest, AModelEntryMovesOnlyWhenTheCaptionEndsDifferent)
{
    // Renames are applied in turn to a node captioned A. Key is the name under which its model
    // entry must be found after the save.
    struct Case {
        QStringList Renames;
        const char *Key;
    };
    // A to B and back to A must leave the entry at A. A to B to C must carry it straight to C,
    // without leaving one at B.
    const Case cases[] = {
        {{"B", "A"}, "A"},
        {{"B", "C"}, "C"},
        {{"B"}, "B"},
        {{}, "A"},
    };
    // One model file lies in the shared folder and one in the local folder, and the entry has to
    // follow the caption in both.
    const QString model = GetModelFolderFor(*batch->GetStatReport(), true) + QStringLiteral("Daily1.rpt");
    const QString local = GetModelFolderFor(*batch->GetStatReport(), false) + QStringLiteral("Daily2.rpt");
    for (const Case &c : cases) {
        batch->ClearTree();
        TBatchReportNode *n = Add(nullptr, QStringLiteral("P"), QStringLiteral("A"));
        for (const QString &path : {model, local}) {
            // Put takes a path relative to the test root, with forward slashes, so the root is cut
            // off and the separators are turned. Rewriting both files gives each case the entry A
            // again.
            Put(path.mid(Root().size()).replace(QLatin1Char('\\'), QLatin1Char('/')),
                "[Batch Report Models]\r\nA=Model 3\r\nOther=Model 1\r\n");
        }
        FreeIniFileCash();
        for (const QString &caption : c.Renames)
            n->Rename(caption);
        const QString file = Put(QStringLiteral("Stat/BATCHES/Daily.ini"), "");
        {
            TIniFileFake ini(file);
            batch->SaveToIni(ini);
        }
        // Once saved, the node must not remember an earlier caption, or a later save would have an
        // old rename to work from.
        EXPECT_TRUE(n->SavedCaption.isEmpty());
        // The entries are to be read from the files as they now stand, not from what the cache
        // kept.
        FreeIniFileCash();
        for (const QString &path : {model, local}) {
            TIniFileFake ini(path);
            const QString section = QStringLiteral("Batch Report Models");
            EXPECT_EQ(ini.ReadString(section, QString::fromLatin1(c.Key), QString()), QStringLiteral("Model 3"))
                << c.Key << " " << path.toStdString();
            EXPECT_EQ(ini.ReadString(section, QStringLiteral("Other"), QString()), QStringLiteral("Model 1"));
            TStringList keys;
            ini.ReadSection(section, &keys);
            // Two keys mean that the entry was moved and not copied: after A to C the section
            // holds C and Other.
            EXPECT_EQ(keys.Count(), 2);
        }
    }
}

TEST_F(BatchTreeTest, TheStoreFindsReportsByNameAndScope)
{
    Put(QStringLiteral("Stat/BATCHES/Daily.ini"),
        "[BATCH_TREE]\r\nRoots=1\r\nItem1=\"Visits.ini\",\"Visits\",1,1,1\r\nItem1.1=\"Cards.ini\",\"Cards\",0,0,2\r\n");
    FreeIniFileCash();
    TBatchTreeStorage tree;
    // The store finds the file from the report's header, without a TBatchReport reading the tree
    // first.
    tree.LoadFromReport(*batch->GetStatReport());
    struct Case {
        const char *Name;
        bool Shared, Found;
    };
    // The name is compared with the report file without regard to letter case, but the scope must
    // match as well: Visits is listed as shared and Cards as not shared, so the opposite flag
    // finds nothing.
    for (const Case &c : {Case{"visits", true, true}, Case{"Visits", false, false}, Case{"CARDS", false, true},
                          Case{"Cards", true, false}, Case{"Other", true, false}}) {
        const auto r = CreateStatReport(QString::fromLatin1(c.Name), QString(), 2, false, c.Shared, 0);
        EXPECT_EQ(tree.ContainsReport(*r), c.Found) << c.Name << " " << c.Shared;
    }
    // Changed and written back as the information window does.
    TBatchTreeItemDescr d = tree.FindItem(QStringLiteral("Item1.1"));
    // d is a copy, so the new caption reaches the store through SetItem(), which gets the key in
    // d's Name.
    d.Caption = QStringLiteral("Cards, all");
    tree.SetItem(d);
    tree.AddItem(QStringLiteral("Item1.2"), QStringLiteral("New.ini"), 3, 0, true, QStringLiteral("New"));
    const QString copy = Put(QStringLiteral("Stat/BATCHES/Copy.ini"), "");
    {
        TIniFileFake ini(copy);
        tree.SaveToIni(ini);
    }
    FreeIniFileCash();
    TBatchTreeStorage back;
    back.LoadFromFile(copy);
    EXPECT_EQ(back.Roots, 1);
    EXPECT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.FindItem(QStringLiteral("Item1.1")).Caption, QStringLiteral("Cards, all"));
    // The 3 handed to AddItem is the item's id, and the new line comes after the two loaded ones.
    EXPECT_EQ(back.GetItem(2).ItemId, 3);
    // An unknown key gives an item marked invalid, so callers have to look at Valid before they
    // use the rest.
    EXPECT_FALSE(back.FindItem(QStringLiteral("Item9")).Valid);
}

} // namespace
