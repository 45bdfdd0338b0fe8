// Configuration tree nodes: paths, values and defaults, pending edits with
// Apply and CancelChanges, rights, Order numbers, clones, renames and the
// notifications of listeners and links.
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/ui/forms/cfgicons.h"

#include <gtest/gtest.h>

namespace test_cfgtree {

// Records every load and save; a load may fill the nodes.
class RecordingStorer : public TCfgStorer
{
public:
    explicit RecordingStorer(QStringList *log) : log_(log) {}
    // The base class loads first, then the counter goes up, and OnLoad runs last, so a test can
    // fill or overwrite nodes after the ordinary load has finished.
    void Load(bool Force) override
    {
        TCfgStorer::Load(Force);
        ++Loads;
        if (OnLoad)
            OnLoad(Node);
    }
    // The base Save is not called: a save leaves nothing but a count and, if there is a log, a
    // line with the name of the node that holds the storer.
    void Save() override
    {
        ++Saves;
        if (log_)
            *log_ << QStringLiteral("write:") + Node->Name();
    }
    int Loads = 0;
    int Saves = 0;
    std::function<void(TCfgNode *)> OnLoad;

private:
    // Borrowed, and it may be null: some tests pass nullptr because they count loads and need no
    // log. The listener and the link below have no such check and must be given a list.
    QStringList *log_;
};

class RecordingListener : public ICfgNodeListener
{
public:
    explicit RecordingListener(QStringList *log) : log_(log) {}
    // A kind other than cfgNotifySaved is logged as "destroying:", so register this listener for
    // those two kinds alone or the log will mislead.
    void NodeNotify(TCfgNode *Node, int Kind) override
    {
        *log_ << (Kind == cfgNotifySaved ? QStringLiteral("saved:") : QStringLiteral("destroying:")) + Node->Name();
    }

private:
    QStringList *log_;
};

// A link that records what it hears.
class RecordingLink : public TCfgLink
{
public:
    RecordingLink(TCfgNode *node, QStringList *log) : TCfgLink(node), log_(log) {}
    void ValueChanged() override { *log_ << QStringLiteral("value:") + GetText(); }
    // Also called from Attach for children that are already there, so a log can hold "added:"
    // lines although nothing was created.
    void ChildAdded(TCfgNode *Child) override { *log_ << QStringLiteral("added:") + Child->Name(); }
    void ChildRemoved(TCfgNode *Child) override { *log_ << QStringLiteral("removed:") + Child->Name(); }
    void DefaultStateChanged() override { *log_ << QStringLiteral("default-state"); }

private:
    QStringList *log_;
};

// Turns a throw into "ClassName: Message", so that one comparison checks both the type and the
// text. An error that is not an Exception passes through to the test framework.
QString messageOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.ClassName() + QStringLiteral(": ") + e.Message();
    }
    // Returned when f did not throw; it matches no expected message, so a missing error shows up
    // as a plain mismatch.
    return QStringLiteral("(no error)");
}

// Root > Group(A, B > C), Root has a recording storer.
struct Tree {
    // Declared before root on purpose: members die in reverse order, so the nodes and the storer
    // that points at this list are gone before the list is.
    QStringList log;
    std::unique_ptr<TCfgNode> root{new TCfgNode(QStringLiteral("Root"))};
    // Borrowed from root, which owns the storer once the constructor has moved it in.
    RecordingStorer *storer = nullptr;
    TCfgNode *group, *a, *b, *c;
    Tree()
    {
        auto s = std::make_unique<RecordingStorer>(&log);
        // Taken before the move, because s is null afterwards.
        storer = s.get();
        root->SetStorer(std::move(s));
        root->DefineGroup(QString());
        // GetNode creates the missing child and each Define call returns its node, so definitions
        // can be chained. The caption "The group" differs from the name so that tests can tell the
        // two apart.
        group = root->GetNode(QStringLiteral("Group"))->DefineGroup(QStringLiteral("The group"));
        a = group->GetNode(QStringLiteral("A"))->DefineString(QString(), QStringLiteral("alpha"));
        b = group->GetNode(QStringLiteral("B"))->DefineGroup(QString());
        c = b->GetNode(QStringLiteral("C"))->DefineInteger(QString(), 7);
    }
};

} // namespace test_cfgtree

TEST(CfgTree, NamesAndPaths)
{
    test_cfgtree::Tree t;
    // A dot or a colon may stand inside a name and an underscore may open it, but a leading digit
    // is refused by the constructor.
    EXPECT_NO_THROW(TCfgNode(QStringLiteral("local.XML")));
    EXPECT_NO_THROW(TCfgNode(QStringLiteral("_a:b")));
    EXPECT_EQ(test_cfgtree::messageOf([] { TCfgNode(QStringLiteral("1st")); }),
              QStringLiteral("EComponentError: ''1st'' is not a valid node name"));
    // The display path is built from names, not captions: it says "Group" although that node has
    // the caption "The group".
    EXPECT_EQ(t.c->GetDisplayPath(), QStringLiteral("Root > Group > B > C"));

    // An empty error means the path must resolve to the node in "to"; otherwise the lookup must
    // throw exactly this text and "to" is not looked at.
    struct Case {
        TCfgNode *from;
        QString path;
        TCfgNode *to;
        QString error;
    };
    // Paths are relative to "from", ignore case and tolerate a closing slash. From C, "../../A"
    // goes to B, then Group, then down to A. From Group, "../../.." reaches Root with the first
    // step and fails on the second, which is why the message names Root.
    const std::vector<Case> cases = {
        {t.root.get(), QStringLiteral("Group/B/C"), t.c, {}},
        {t.root.get(), QStringLiteral("group/b/c/"), t.c, {}},
        {t.c, QStringLiteral("../../A"), t.a, {}},
        {t.a, QStringLiteral(".."), t.group, {}},
        {t.root.get(), QStringLiteral("../Group"), nullptr,
         QStringLiteral("Exception: No parent for item \"Root\"  (path ../Group)")},
        {t.group, QStringLiteral("../../.."), nullptr,
         QStringLiteral("Exception: No parent for item \"Root\"  (path ../../..)")},
        {t.root.get(), QStringLiteral("Group/X/C"), nullptr,
         QStringLiteral("Exception: Item \"X\" does not exists (path Group/X/C)")},
        // Only "/" separates.
        {t.root.get(), QStringLiteral("Group\\A"), nullptr,
         QStringLiteral("Exception: Item \"Group\\A\" does not exists (path Group\\A)")},
        {t.root.get(), QString(), nullptr, QStringLiteral("Exception: Item \"\" does not exists (path )")},
    };
    for (const Case &k : cases) {
        // Adds the path to a failure message; without it a failing row of the table could not be
        // told from the others.
        SCOPED_TRACE(k.path.toStdString());
        if (k.error.isEmpty())
            EXPECT_EQ(k.from->GetNodeByPath(k.path), k.to);
        else
            EXPECT_EQ(test_cfgtree::messageOf([&] { k.from->GetNodeByPath(k.path); }), k.error);
    }
    // The failed lookup of "Group/X/C" must not leave an X behind, or the count would be 3.
    // GetNode creates missing children of a plain group, GetNodeByPath does not.
    EXPECT_EQ(t.group->GetCount(), 2); // nothing was created on the way
}

TEST(CfgTree, ValuesDefaultsAndTheirErrors)
{
    TCfgNode root(QStringLiteral("Loose")); // no storer anywhere
    TCfgNode *n = root.GetNode(QStringLiteral("N"))->DefineInteger(QString(), 12);
    // Nothing was ever stored, so the value comes from the default. This works without a storer,
    // while reading an attribute does not.
    EXPECT_EQ(n->GetValue(), QStringLiteral("12"));
    EXPECT_EQ(n->GetAsInteger(), 12);
    EXPECT_EQ(test_cfgtree::messageOf([&] { n->GetAttribute(QStringLiteral("X")); }),
              QStringLiteral("Exception: Can't get the value of \"N\", for it has not has a storer"));
    EXPECT_EQ(test_cfgtree::messageOf([&] { root.GetValue(); }),
              QStringLiteral("Exception: Can't obtain the value of the \"Loose\", cause it is the GROUP"));
    TCfgNode *bare = root.GetNode(QStringLiteral("Bare"));
    EXPECT_EQ(test_cfgtree::messageOf([&] { bare->GetValue(); }),
              QStringLiteral("Exception: No a default value set in to \"Bare\""));
    // An empty default is still a default: the "No a default value" error is gone and the empty
    // text reads as the integer 0.
    bare->SetDefault(QString());
    EXPECT_EQ(bare->GetAsInteger(), 0);
    // Setting a default does not check the text; a bad one is noticed when it is converted, with a
    // different message for booleans and integers.
    bare->SetDefault(QStringLiteral("yes"));
    EXPECT_EQ(test_cfgtree::messageOf([&] { bare->GetAsBoolean(); }),
              QStringLiteral("EConvertError: \"yes\" is not valid boolean representation"));
    EXPECT_EQ(test_cfgtree::messageOf([&] { bare->GetAsInteger(); }),
              QStringLiteral("EConvertError: 'yes' is not a valid integer value"));

    EXPECT_DOUBLE_EQ(CfgTextToFloat(QStringLiteral("1.5")), 1.5);
    EXPECT_DOUBLE_EQ(CfgTextToFloat(QStringLiteral("1,5")), 1.5); // the other separator
    // Writing uses the dot, whereas reading takes both a dot and a comma.
    EXPECT_EQ(FloatToCfgText(0.25), QStringLiteral("0.25"));
    EXPECT_THROW(CfgTextToFloat(QStringLiteral("x")), EConvertError);

    // Attributes of a node under a storer; a user button adds its lines.
    test_cfgtree::Tree t;
    TCfgNode *btn = t.group->GetNode(QStringLiteral("Btn"))->DefineUserButton(QString(), true);
    // Attribute names ignore case when read, and the button's caption attribute starts out as the
    // node name.
    EXPECT_EQ(btn->GetAttribute(QStringLiteral("buttoncaption")), QStringLiteral("Btn"));
    EXPECT_EQ(btn->GetAttribute(QStringLiteral("ImageCode")), QStringLiteral("0"));
    EXPECT_EQ(btn->GetAttribute(QStringLiteral("Hint")), QString());
    btn->SetAttribute(QStringLiteral("Hint"), QStringLiteral("h"));
    btn->SetAttribute(QStringLiteral("hint"), QStringLiteral("h2"));
    // The three are the caption, the image code and the hint. Setting "hint" replaced "Hint"
    // instead of adding a fourth line.
    EXPECT_EQ(btn->Attributes().count(), 3);
    EXPECT_EQ(btn->GetAsBoolean(), true);
}

TEST(CfgTree, PendingEditsShowOnlyAfterApply)
{
    test_cfgtree::Tree t;
    TCfgNode *loaded = t.a;
    // The first read of a value makes the storer at the root load, which is what the counter shows
    // next.
    loaded->GetValue();
    EXPECT_EQ(t.storer->Loads, 1);
    // Equal to its default, no context: not loaded a second time.
    EXPECT_TRUE(t.root->IsDefault(false));
    EXPECT_EQ(t.storer->Loads, 1);

    // SetAsString and SetAsInteger fill the pending text only. IsModified sees it here and from
    // the root, while GetValue and GetAsInteger go on returning the committed "alpha" and 7.
    t.a->SetAsString(QStringLiteral("beta"));
    t.c->SetAsInteger(9);
    EXPECT_TRUE(t.a->IsModified());
    EXPECT_TRUE(t.root->IsModified());
    EXPECT_EQ(t.a->GetValue(), QStringLiteral("alpha"));
    EXPECT_EQ(t.c->GetAsInteger(), 7);
    // IsDefault judges the pending texts: the committed values are still the defaults at this
    // point, yet the answer is no.
    EXPECT_FALSE(t.root->IsDefault(false));

    // Setting the committed text back is no edit.
    t.c->SetAsString(QStringLiteral("7"));
    EXPECT_FALSE(t.c->IsModified());
    // With neither a pending edit nor a link, the node gives up its context, so code must expect
    // Context() to be null.
    EXPECT_EQ(t.c->Context(), nullptr);

    // Commits the whole subtree under Group. A has an edit and gets a modification time; C has
    // none, as its edit was taken back, and its time stays 0.
    t.group->Apply(false);
    EXPECT_EQ(t.a->GetValue(), QStringLiteral("beta"));
    EXPECT_GT(t.a->UserModified, 0.0);
    EXPECT_EQ(t.c->UserModified, 0.0);
    EXPECT_FALSE(t.root->IsModified());
    EXPECT_EQ(t.a->Context(), nullptr); // no links, nothing pending
    EXPECT_EQ(t.storer->Saves, 1);      // the group's Apply saved the root's file

    // SetToDefault is a pending edit too.
    t.root->SetToDefault(false);
    EXPECT_EQ(t.a->GetValue(), QStringLiteral("beta"));
    // The reverse of the earlier check: the committed text is still "beta", but the pending one is
    // the default, so the tree counts as default before Apply.
    EXPECT_TRUE(t.root->IsDefault(false));
    t.root->Apply(false);
    EXPECT_EQ(t.a->GetValue(), QStringLiteral("alpha"));
    EXPECT_EQ(t.storer->Saves, 2);

    // An Apply with nothing to do writes nothing.
    t.root->Apply(false);
    // Still 2, one save for each of the two applies that had something to commit.
    EXPECT_EQ(t.storer->Saves, 2);
}

TEST(CfgTree, CancelRestoresTextsAndChildren)
{
    test_cfgtree::Tree t;
    QStringList heard;
    // Two links on one node, to show who hears what. The test owns both and deletes them below.
    auto *link = new test_cfgtree::RecordingLink(t.a, &heard);
    link->Attach();
    auto *other = new test_cfgtree::RecordingLink(t.a, &heard);
    other->Attach();
    // The link that makes the edit is not told its own value, hence a single "value:typed" from
    // the other one. The change of the default state goes to both, hence two lines.
    link->SetText(QStringLiteral("typed"));
    EXPECT_EQ(heard, QStringList({QStringLiteral("value:typed"), QStringLiteral("default-state"),
                                  QStringLiteral("default-state")}));
    heard.clear();
    // A cancel has no link as its source, so both links hear the restored "alpha".
    t.root->CancelChanges();
    EXPECT_EQ(heard, QStringList({QStringLiteral("value:alpha"), QStringLiteral("value:alpha"),
                                  QStringLiteral("default-state"), QStringLiteral("default-state")}));
    EXPECT_FALSE(t.a->IsModified());
    EXPECT_NE(t.a->Context(), nullptr); // kept for its links
    delete link;
    delete other;
    // The context goes with the last link, since no edit is pending either.
    EXPECT_EQ(t.a->Context(), nullptr);

    // A dynamic group: new children go on Cancel, deleted ones come back.
    TCfgNode *styles = t.root->GetNode(QStringLiteral("Styles"))->DefineDynamicGroup(QString());
    // The cast holds because DefineDynamicGroup has just given the node edit properties of this
    // type. Its template is itself a node, and the group's children are cloned from it.
    auto *dyn = static_cast<TDynamicGroupEditProps *>(styles->EditProps());
    dyn->Template()->DefineGroup(QStringLiteral("Style"));
    dyn->Template()->GetNode(QStringLiteral("Height"))->DefineInteger(QString(), 16);
    // With no name and no caption given, both are generated: "Item_1", and "Style_1" from the
    // template's caption "Style".
    TCfgNode *kept = dyn->AddChild(styles, QString(), QString());
    EXPECT_EQ(kept->Name(), QStringLiteral("Item_1"));
    EXPECT_EQ(kept->EditProps()->Caption(), QStringLiteral("Style_1"));
    // Makes the child permanent: its state is now Normal, so a later CancelChanges will keep it.
    styles->Apply(false);
    EXPECT_EQ(kept->State(), TCfgNodeState::Normal);

    QStringList log;
    auto *groupLink = new test_cfgtree::RecordingLink(styles, &log);
    groupLink->Attach();
    // Attaching replays the children that exist already, so a link does not have to read them
    // separately.
    EXPECT_EQ(log, QStringList{QStringLiteral("added:Item_1")});
    log.clear();
    TCfgNode *added = dyn->AddChild(styles, QStringLiteral("Mine"), QStringLiteral("My style"));
    EXPECT_EQ(added->State(), TCfgNodeState::New);
    // Nodes below the new child share the edit properties of their counterparts in the template:
    // the same object, not an equal one.
    EXPECT_EQ(added->GetNode(QStringLiteral("Height"))->EditProps(),
              dyn->Template()->FindChild(QStringLiteral("Height"))->EditProps());
    // The duplicate check ignores case, so "mine" collides with "Mine".
    EXPECT_THROW(dyn->AddChild(styles, QStringLiteral("mine"), QString()), ECfgDuplicateNodeName);
    // Delete only marks the node: it turns invisible and makes its parent modified, but it stays
    // alive until the parent's Apply or CancelChanges settles its fate. Applying the marked node
    // itself is refused.
    kept->Delete();
    EXPECT_EQ(kept->State(), TCfgNodeState::Deleted);
    EXPECT_FALSE(kept->IsVisible());
    EXPECT_TRUE(styles->IsModified());
    EXPECT_EQ(test_cfgtree::messageOf([&] { kept->Apply(false); }),
              QStringLiteral("Exception: Cannot do \"Apply\" to the deleted Node"));
    // The order in the log matters to links: first the new child leaves, then the group's own text
    // is reported, and last the deleted child returns. The pointer in added is of no use after
    // this and is set anew below.
    styles->CancelChanges();
    EXPECT_EQ(styles->Children().size(), 1u);
    EXPECT_EQ(styles->GetChild(0), kept);
    EXPECT_EQ(kept->State(), TCfgNodeState::Normal);
    EXPECT_EQ(log, QStringList({QStringLiteral("added:Mine"), QStringLiteral("removed:Item_1"),
                                QStringLiteral("removed:Mine"), QStringLiteral("value:"),
                                QStringLiteral("added:Item_1")}));

    // A deleted child is freed by the parent's Apply; a new one stays.
    kept->Delete();
    added = dyn->AddChild(styles, QString(), QString());
    // Item_1 is still in the group, marked as deleted, when this name is generated.
    EXPECT_EQ(added->Name(), QStringLiteral("Item_2"));
    styles->Apply(false);
    // An assertion that ends the test, because GetChild(0) below needs the child to exist.
    ASSERT_EQ(styles->Children().size(), 1u);
    EXPECT_EQ(styles->GetChild(0), added);
    EXPECT_EQ(added->State(), TCfgNodeState::Normal);
    // Must go before the test ends: the list it writes to is declared after the tree and so dies
    // before it.
    delete groupLink;

    // GetNode on a dynamic group clones the template under that name.
    TCfgNode *x = styles->GetNode(QStringLiteral("X"));
    // Here the caption is the requested name, not a numbered "Style_" text. The clone has edit
    // properties of its own at the top, so its caption can differ from the template's.
    EXPECT_EQ(x->EditProps()->Caption(), QStringLiteral("X"));
    EXPECT_NE(x->EditProps(), dyn->Template()->EditProps());
    EXPECT_EQ(x->GetNode(QStringLiteral("Height"))->GetAsInteger(), 16);
    // On a dynamic group a path lookup creates too: Y did not exist before this call. Compare the
    // plain group in NamesAndPaths, where a missing step is an error.
    EXPECT_EQ(styles->GetNodeByPath(QStringLiteral("Y/Height"))->Parent()->Name(), QStringLiteral("Y"));

    TCfgNode bare(QStringLiteral("Bare"));
    // The template exists but has not been defined, so there is nothing to clone and GetNode
    // throws.
    bare.DefineDynamicGroup(QString());
    EXPECT_EQ(test_cfgtree::messageOf([&] { bare.GetNode(QStringLiteral("Z")); }),
              QStringLiteral("Exception: Template in config node \"Bare\" don't has EditProps"));
}

TEST(CfgTree, RightsRefuseThroughTheParentUnlessForced)
{
    test_cfgtree::Tree t;
    // The refusal sits on Group, while C, two levels below, has no rule of its own. The error
    // therefore names "Root > Group" and not the node being applied.
    t.group->OnCanEdit = [](TCfgNode *) { return false; };
    t.c->SetAsInteger(100);
    EXPECT_EQ(test_cfgtree::messageOf([&] { t.c->Apply(false); }),
              QStringLiteral("Exception: Cannot Aply cause User dont has permissions to edit Root > Group"));
    EXPECT_EQ(t.c->GetAsInteger(), 7);
    EXPECT_TRUE(t.c->IsModified()); // the edit stays pending
    EXPECT_FALSE(CfgForcedApply());
    // The flags choose who is asked besides the node: cfgCanEditParent goes up and finds the
    // refusing Group, 0 asks C alone, and cfgCanEditChildren makes Root look down and find Group.
    EXPECT_FALSE(t.c->CanEdit(cfgCanEditParent));
    EXPECT_TRUE(t.c->CanEdit(0));
    EXPECT_FALSE(t.root->CanEdit(cfgCanEditChildren));

    // Forced: committed regardless.  An Apply started from inside it is
    // checked again, and the bypass is back for the rest of the forced one.
    t.a->SetAsString(QStringLiteral("beta"));
    QString inner;
    // Runs in the middle of the forced Apply. A comes before B, so "beta" is already committed
    // when "delta" is set; the inner Apply(false) on A is then refused and leaves "delta" pending.
    t.b->OnApplied = [&](TCfgNode *) {
        EXPECT_TRUE(CfgForcedApply());
        t.a->SetAsString(QStringLiteral("delta"));
        inner = test_cfgtree::messageOf([&] { t.a->Apply(false); });
        // The nested call switched the bypass off for itself and must have put it back, not just
        // cleared it.
        EXPECT_TRUE(CfgForcedApply());
    };
    t.group->Apply(true);
    EXPECT_EQ(inner, QStringLiteral("Exception: Cannot Aply cause User dont has permissions to edit Root > Group"));
    EXPECT_EQ(t.c->GetAsInteger(), 100);
    EXPECT_EQ(t.a->GetValue(), QStringLiteral("beta"));
    EXPECT_FALSE(CfgForcedApply());
    // Drops the refused "delta", so that the next step starts with no edit on A.
    t.a->CancelChanges();

    // A failing forced Apply restores the flag too.
    t.b->OnApplied = [](TCfgNode *) { throw Exception(QStringLiteral("boom")); };
    t.c->SetAsInteger(5);
    // Applying C also runs OnApplied of its ancestors, so the exception thrown by B's handler
    // comes out of C's Apply.
    EXPECT_THROW(t.c->Apply(true), Exception);
    // The flag is process-wide; left set by the exception, it would switch off the rights check
    // for every later Apply.
    EXPECT_FALSE(CfgForcedApply());

    // A node's own manager decides alone; the process-wide one has the
    // last word otherwise.
    struct Manager : ICfgRightManager {
        bool answer;
        explicit Manager(bool a) : answer(a) {}
        bool CanEditNode(TCfgNode *, void *) override { return answer; }
    };
    t.group->RightManager = std::make_shared<Manager>(true);
    // Group's own OnCanEdit still returns false, but its manager is asked in its place and allows
    // the edit.
    EXPECT_TRUE(t.c->CanEdit(cfgCanEditParent));
    SetCfgRightManager(std::make_shared<Manager>(false));
    // The process-wide manager refuses now. Group keeps its own answer, and A, which has no
    // manager, gets the global one.
    EXPECT_TRUE(t.group->CanEdit(0));
    EXPECT_FALSE(t.a->CanEdit(0));
    // The manager is shared by the whole process, so without this reset later tests would be
    // refused.
    SetCfgRightManager(nullptr);
}

TEST(CfgTree, OrderNumbers)
{
    // Added to a loaded parent: 0, 1, 2.
    test_cfgtree::Tree t;
    TCfgNode *list = t.root->GetNode(QStringLiteral("List"))->DefineGroup(QString());
    // Loading first is the point of this half: children added to a loaded parent get their Order
    // at once, those added earlier must wait for the load.
    t.root->Load(false);
    ASSERT_TRUE(list->Loaded);
    for (const char *n : {"P", "Q", "R"})
        list->GetNode(QString::fromLatin1(n))->DefineString(QString(), QString());
    EXPECT_EQ(list->GetChild(0)->Order, 0);
    EXPECT_EQ(list->GetChild(1)->Order, 1);
    EXPECT_EQ(list->GetChild(2)->Order, 2);

    // Defined in code, then loaded: the file gives X an Order and adds V;
    // the visible children still without one are numbered after the
    // first, then the orders are normalized (ties by position).
    TCfgNode root(QStringLiteral("R"));
    auto s = std::make_unique<test_cfgtree::RecordingStorer>(nullptr);
    // Stands in for a file. It runs during the load, after the nodes W, X, Y, Z and Hidden have
    // been defined in code.
    s->OnLoad = [](TCfgNode *node) {
        TCfgNode *g = node->FindChild(QStringLiteral("G"));
        g->FindChild(QStringLiteral("X"))->Order = 1;
        g->GetNode(QStringLiteral("V"))->DefineString(QString(), QString());
    };
    root.SetStorer(std::move(s));
    TCfgNode *g = root.GetNode(QStringLiteral("G"))->DefineGroup(QString());
    for (const char *n : {"W", "X", "Y", "Z"})
        g->GetNode(QString::fromLatin1(n))->DefineString(QString(), QString());
    g->GetNode(QStringLiteral("Hidden")); // no edit properties: not visible
    // Asking for the count triggers the load: five nodes were defined above and the sixth is V,
    // which the storer adds.
    EXPECT_EQ(g->GetCount(), 6);
    QList<int> orders;
    // Children() gives the nodes by position, not sorted by Order, so the expected list reads by
    // position as well.
    for (TCfgNode *c : g->Children())
        orders << c->Order;
    // X keeps the 1 it was given, W comes before it with 0, and Y, Z and V follow with 2, 3 and 4.
    // Hidden is passed over: it stays at 0 and uses up no number, or V would have 5.
    EXPECT_EQ(orders, QList<int>({0, 1, 2, 3, 0, 4})); // W X Y Z Hidden V

    // Exchanges the numbers, not the positions: child 1 is still X, now with Order 3, and Z has 1.
    g->SwapOrder(g->GetChild(1), g->GetChild(3));
    EXPECT_EQ(g->GetChild(1)->Order, 3);
    EXPECT_EQ(g->GetChild(3)->Order, 1);
}

TEST(CfgTree, ClonesShareOrCopyEditProps)
{
    test_cfgtree::Tree t;
    t.b->SetAttribute(QStringLiteral("K"), QStringLiteral("v"));
    t.b->Order = 4;
    // An empty name keeps the original's, and false means that the edit properties are shared. The
    // clone has no parent, so the caller owns it.
    std::unique_ptr<TCfgNode> shared(TCfgNode::Clone(t.b, QString(), QString(), false));
    EXPECT_EQ(shared->Name(), QStringLiteral("B"));
    EXPECT_EQ(shared->Parent(), nullptr);
    EXPECT_EQ(shared->EditProps(), t.b->EditProps());
    EXPECT_EQ(shared->Order, 4);
    EXPECT_EQ(shared->Attributes(), QStringList{QStringLiteral("K=v")});
    TCfgNode *cc = shared->FindChild(QStringLiteral("C"));
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->EditProps(), t.c->EditProps());
    EXPECT_EQ(cc->GetAsInteger(), 7);
    // The edit properties keep a list of the nodes that use them: here C and its clone.
    EXPECT_EQ(t.c->EditProps()->Nodes.size(), 2u);

    // True copies the edit properties of the top node alone, which allows the new caption. The
    // children still share, so C's properties now serve three nodes.
    std::unique_ptr<TCfgNode> copy(TCfgNode::Clone(t.b, QStringLiteral("B2"), QStringLiteral("Second"), true));
    EXPECT_NE(copy->EditProps(), t.b->EditProps());
    EXPECT_EQ(copy->EditProps()->Caption(), QStringLiteral("Second"));
    EXPECT_TRUE(copy->EditProps()->IsGroupKind());
    EXPECT_EQ(copy->FindChild(QStringLiteral("C"))->EditProps(), t.c->EditProps()); // children share

    // A caption change reaches every node that shares the edit properties,
    // and freeing a clone keeps them for the others.
    int refreshed = 0;
    auto *link = new TCfgLink(cc);
    link->OnRefresh = [&](TCfgLink *) { ++refreshed; };
    // Attaching refreshes the link once, so the count starts at 1 and the caption change brings it
    // to 2.
    link->Attach();
    EXPECT_EQ(refreshed, 1);
    // The caption is set through the original C, yet the link on the clone hears it, because both
    // nodes stand in the list of the same edit properties.
    t.c->EditProps()->SetCaption(QStringLiteral("Renamed"));
    EXPECT_EQ(refreshed, 2);
    shared.reset();
    copy.reset();
    // Both clones have left the list, and the properties live on for the remaining node with the
    // new caption.
    EXPECT_EQ(t.c->EditProps()->Nodes.size(), 1u);
    EXPECT_EQ(t.c->EditProps()->Caption(), QStringLiteral("Renamed"));
}

TEST(CfgTree, RenameAndDuplicateNames)
{
    test_cfgtree::Tree t;
    // Names are compared without case, so "b" collides with the sibling B, and the failed rename
    // leaves the old name in place.
    EXPECT_EQ(test_cfgtree::messageOf([&] { t.a->Rename(QStringLiteral("b")); }),
              QStringLiteral("ECfgDuplicateNodeName: Duplicate node name"));
    EXPECT_EQ(t.a->Name(), QStringLiteral("A"));
    // The node must leave itself out of the duplicate check, or changing only the case of a name
    // would be impossible.
    t.a->Rename(QStringLiteral("a")); // itself, another case
    EXPECT_EQ(t.a->Name(), QStringLiteral("a"));
    // A space would not pass as an identifier, but the rename accepts it, and lookups still find
    // the node whatever the case.
    t.a->Rename(QStringLiteral("New name")); // no identifier check
    EXPECT_EQ(t.group->FindChild(QStringLiteral("new NAME")), t.a);
    auto *dup = new TCfgNode(QStringLiteral("B"));
    EXPECT_THROW(t.group->AddChild(dup), ECfgDuplicateNodeName);
    // A refused AddChild takes no ownership: the node has no parent, and the test must free it.
    EXPECT_EQ(dup->Parent(), nullptr);
    delete dup;
}

TEST(CfgTree, NotificationsInOrder)
{
    test_cfgtree::Tree t;
    // The same list the storer writes to, so file writes and notifications appear in one true
    // sequence.
    QStringList &log = t.log;
    test_cfgtree::RecordingListener listener(&log);
    for (TCfgNode *n : {t.root.get(), t.group, t.b, t.c}) {
        n->AddListener(&listener, cfgNotifySaved);
        n->AddListener(&listener, cfgNotifySaved); // once only
        n->OnApplied = [&log](TCfgNode *s) { log << QStringLiteral("applied:") + s->Name(); };
    }
    t.c->AddListener(&listener, cfgNotifyDestroying);
    int changes = 0;
    t.root->OnChanged = [&changes](TCfgNode *) { ++changes; };

    t.c->SetAsInteger(8);
    EXPECT_EQ(changes, 1); // the context's Modified went up to the root
    // Reads as two phases: C and B finish both steps on the way up, while Group, where the Apply
    // began, reports "saved" only after the root's file is written.
    t.group->Apply(false);
    // Children first; a child applied by its parent does not save upwards;
    // the root's file is written once, after the group's own OnApplied.
    EXPECT_EQ(log, QStringList({QStringLiteral("applied:C"), QStringLiteral("saved:C"),
                                QStringLiteral("applied:B"), QStringLiteral("saved:B"),
                                QStringLiteral("applied:Group"), QStringLiteral("write:Root"),
                                QStringLiteral("applied:Root"), QStringLiteral("saved:Root"),
                                QStringLiteral("saved:Group")}));

    // Applying a leaf directly saves every ancestor.
    log.clear();
    t.c->SetAsInteger(9);
    // The applied handlers run from C up to Root although only C had an edit, and the saved
    // notices come back down in the reverse order, after the file is written.
    t.c->Apply(false);
    EXPECT_EQ(log, QStringList({QStringLiteral("applied:C"), QStringLiteral("applied:B"),
                                QStringLiteral("applied:Group"), QStringLiteral("write:Root"),
                                QStringLiteral("applied:Root"), QStringLiteral("saved:Root"),
                                QStringLiteral("saved:Group"), QStringLiteral("saved:B"),
                                QStringLiteral("saved:C")}));

    log.clear();
    // Removes one kind only; the registration for cfgNotifyDestroying stays and is what speaks
    // next.
    t.c->RemoveListener(&listener, cfgNotifySaved);
    // Frees C while the listener still exists. C is the one node registered for the destroying
    // notice, so the log gets a single line.
    t.b->ClearChildren();
    EXPECT_EQ(log, QStringList{QStringLiteral("destroying:C")});
    EXPECT_EQ(t.b->GetCount(), 0);
}

TEST(CfgTree, LoadingMarksTheStorerSubtree)
{
    test_cfgtree::Tree t;
    // Loading is true while the storer fills the nodes and is cleared afterwards, also on the
    // descendants. SetValueText sets the committed text directly, with no pending edit.
    t.storer->OnLoad = [](TCfgNode *node) {
        EXPECT_TRUE(node->Loading);
        node->FindDescendant(QStringLiteral("A"))->SetValueText(QStringLiteral("from file"));
    };
    EXPECT_FALSE(t.a->Loaded);
    // This read causes the load and must already return what the load has put in.
    EXPECT_EQ(t.a->GetValue(), QStringLiteral("from file"));
    // C was never read itself: the load marks the whole subtree the storer is responsible for.
    EXPECT_TRUE(t.c->Loaded);
    EXPECT_FALSE(t.c->Loading);
    // A child with a storer of its own is not loaded with its parent.
    auto own = std::make_unique<test_cfgtree::RecordingStorer>(nullptr);
    test_cfgtree::RecordingStorer *ownStorer = own.get();
    t.b->SetStorer(std::move(own));
    // With a new storer, what was loaded from the root's no longer counts, so the subtree must be
    // loaded again.
    EXPECT_FALSE(t.c->Loaded);
    // Even a forced load stops at B. Its storer is used when C is read below, hence the count
    // going from 0 to 1.
    t.root->Load(true);
    EXPECT_EQ(ownStorer->Loads, 0);
    EXPECT_EQ(t.c->GetAsInteger(), 7);
    EXPECT_EQ(ownStorer->Loads, 1);
    EXPECT_EQ(test_cfgtree::messageOf([&] {
                  auto s = std::make_unique<test_cfgtree::RecordingStorer>(nullptr);
                  // The storer is already tied to A, and a storer serves one node, so giving it to
                  // C throws.
                  s->Node = t.a;
                  t.c->SetStorer(std::move(s));
              }),
              QStringLiteral("Exception: Cannot set a storer to the several nodes"));

    // Storage flags: only nodes that differ from their defaults are written.
    t.a->SetValueText(QStringLiteral("alpha"));
    // The forced load set A to "from file" again; the line above returns it to its default, so A
    // is dropped from storage while Group stays.
    t.root->RefreshStorageFlags();
    EXPECT_FALSE(t.a->InStorage);
    EXPECT_TRUE(t.group->InStorage);
    t.a->SetAsString(QStringLiteral("gamma"));
    t.a->Apply(false);
    EXPECT_TRUE(t.a->InStorage);
    // The value is stored as an attribute line with the text in quotes.
    EXPECT_EQ(t.root->Storer()->GetAttributes(t.a), QStringList{QStringLiteral("Value=\"gamma\"")});
}

TEST(CfgTree, ResourcesAndCaptions)
{
    TCfgResources *res = GetCfgResources();
    // Valid indexes run from 0 to 18, which is why icon 14 exists below and icon 19 is null.
    EXPECT_EQ(res->Images->Count, 19);
    EXPECT_EQ(res->Images->Image(0).size(), QSize(16, 16));
    EXPECT_NE(res->Images->Image(13), res->Images->Image(14));
    EXPECT_EQ(res->imToolE->Image(61).size(), QSize(24, 24));
    EXPECT_EQ(res->TreeNodeButtons->Image(0).size(), QSize(11, 15));
    EXPECT_FALSE(CfgTreeIcon(14).isNull()); // the widgets' icon of an image
    EXPECT_TRUE(CfgTreeIcon(19).isNull());
    // The caption comes back as a raw format: filling in the %s is left to the caller.
    EXPECT_EQ(CfgCaption(QStringLiteral("CanEditNode")), QStringLiteral("Edit %s"));
    EXPECT_EQ(res->CfgCaptions->GetConstByName(QStringLiteral("Styles")), QString::fromUtf8("Стили"));
    // Invalidates res. The next CfgCaption call shows that the resources are created again on
    // demand, and the second free leaves none for later tests.
    FreeCfgResources();
    EXPECT_EQ(CfgCaption(QStringLiteral("DuplicateNodeName")), QStringLiteral("Duplicate node name"));
    FreeCfgResources();
}
