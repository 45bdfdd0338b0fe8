// The rights tree (order, name index, uniform groups, items) and the schema
// registry with its listeners.
#include "orv_lib/rights/rttree.h"

#include <gtest/gtest.h>

namespace test_rttree_cpp {

// Collects the names by walking from position 0 until the item reports Eof, so that tests can
// compare the whole order at once.
QStringList treeOrder(const TRTTree &tree)
{
    QStringList names;
    for (IRTItemPtr it = tree.ItemAt(0); !it->Eof(); it->Next())
        names << it->Name();
    return names;
}

// The schema member stands alone and is not registered. The registry and its listeners are shared
// by all tests, so TearDown empties them: a leftover "RT_ROLE" would make the next registration
// fail, and a leftover listener would use locals of a finished test.
class RightsTree : public ::testing::Test
{
protected:
    void TearDown() override { FinalizeRightsUnit(); }
    TRTSchema schema;
};

// Positions here are x 0, y 1, x1 2, x2 3, y1 4, x21 5. x2 was added after y1 but stands before
// it, because its parent x comes before y.
TEST_F(RightsTree, TreeOrderIsLevelThenParentThenInsertion)
{
    schema.AddRootGroup("x", "X");
    schema.AddRootGroup("y", "Y");
    schema.AddRight("x1", "x", TRTBoolVal::Create(false), "X1");
    schema.AddRight("y1", "y", TRTBoolVal::Create(false), "Y1");
    schema.AddRight("x2", "x", TRTBoolVal::Create(true), "X2");
    schema.AddRight("x21", "x2", TRTBoolVal::Create(true), "X21");
    EXPECT_EQ(treeOrder(schema), QStringList({"x", "y", "x1", "x2", "y1", "x21"}));

    IRTItemPtr first = schema.FirstChildItem("x"), last = schema.LastChildItem("x");
    EXPECT_EQ(first->Name(), "x1");
    EXPECT_EQ(last->Name(), "x2");
    // Children of one parent are adjacent, so their count follows from the two ends: 3 - 2 + 1 =
    // 2.
    EXPECT_EQ(last->Position() - first->Position() + 1, 2);
    // The empty name stands for the top level: its first child is x at 0, its last is y.
    EXPECT_EQ(schema.LastChildItem("")->Name(), "y");
    EXPECT_EQ(schema.FirstChildItem("")->Position(), 0);
    EXPECT_EQ(schema.FirstChildItem("x2")->Name(), "x21");
    // A right without children, an unknown name: position -1.
    EXPECT_EQ(schema.LastChildItem("y1")->Position(), -1);
    EXPECT_EQ(schema.FirstChildItem("y1")->Position(), -1);
    EXPECT_TRUE(schema.FindItem("nope")->Eof());

    IRTItemPtr x21 = schema.FindItem("x21");
    EXPECT_EQ(x21->ParentName(), "x2");
    EXPECT_EQ(x21->Level(), 2);
    EXPECT_EQ(x21->Caption(), "X21");
    // Defaults are held as stored bytes; a true boolean is the single byte 1.
    EXPECT_EQ(x21->GetDefault(), QByteArray(1, '\x01'));
    EXPECT_TRUE(x21->HasValue());
    EXPECT_FALSE(x21->HasChildren());
    x21->SetTag(9);
    // The tag belongs to the tree, not to the item object, so a second lookup sees it.
    EXPECT_EQ(schema.FindItem("x21")->Tag(), 9);
    EXPECT_EQ(schema.FindItem("x")->ParentName(), "");
    // Names are found with their exact case only.
    EXPECT_TRUE(schema.FindItem("X1")->Eof());
}

// An item object is a movable position in the tree. It may stand outside at either end, where the
// class and HasValue still answer but the name raises.
TEST_F(RightsTree, ItemsStepAndStopAtBothEnds)
{
    EXPECT_TRUE(schema.FindItem("")->Eof()); // empty tree
    schema.AddRootGroup("a", "A");
    IRTItemPtr it = schema.ItemAt(0);
    it->Prev();
    EXPECT_EQ(it->Position(), -1);
    EXPECT_TRUE(it->Eof());
    // A further step back stays at -1 and does not go on to -2; the message checked below shows
    // the position.
    it->Prev();
    EXPECT_TRUE(it->Eof());
    EXPECT_EQ(it->ValueClass(), TRTNULLVal::ClassType());
    EXPECT_FALSE(it->HasValue());
    try {
        it->Name();
        ADD_FAILURE();
    } catch (const EStringListError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (-1)"));
    }
    // From -1 three steps cross the single item at 0 and go past the end, where the item reports
    // Eof again.
    it->Next().Next().Next();
    EXPECT_EQ(schema.ItemAt(0)->Name(), "a");
    EXPECT_TRUE(it->Eof());
}

// A group has no value of its own, but reports the value class its children share.
TEST_F(RightsTree, GroupsCarryTheCommonClassWhileUniform)
{
    schema.AddRootGroup("a", "A");
    schema.AddRight("b", "a", TRTBoolVal::Create(false), "B");
    IRTItemPtr a = schema.FindItem("a");
    // The class comes from the first child. The same item object is asked again after the next
    // addition and sees the new state, so it reads the tree and keeps no copy.
    EXPECT_EQ(a->ValueClass(), TRTBoolVal::ClassType());
    EXPECT_EQ(a->IsUniformGroup(), 1);
    EXPECT_FALSE(a->HasValue());
    // An enum beside a boolean: nothing in common is left, so the group falls back to the null
    // class and 0.
    schema.AddRight("c", "a", TRTEnumVal::Create(0), "C");
    EXPECT_EQ(a->ValueClass(), TRTNULLVal::ClassType());
    EXPECT_EQ(a->IsUniformGroup(), 0);

    // A right under a right of another class: the parent keeps its class
    // but is no longer uniform; its group above loses the common class.
    schema.AddRootGroup("p", "P");
    schema.AddRight("r", "p", TRTBoolVal::Create(false), "R");
    schema.AddRight("r1", "r", TRTIntVal::Create(0), "R1");
    EXPECT_EQ(schema.FindItem("r")->ValueClass(), TRTBoolVal::ClassType());
    EXPECT_EQ(schema.FindItem("r")->IsUniformGroup(), 0);
    // The only child r is still a boolean, but it is not uniform, and that is enough to take the
    // class away from p.
    EXPECT_EQ(schema.FindItem("p")->ValueClass(), TRTNULLVal::ClassType());

    // Nested groups of one class stay uniform up to the top.
    schema.AddRootGroup("u", "U");
    schema.AddGroup("u1", "u", "U1");
    schema.AddRight("u11", "u1", TRTEnumVal::Create(1), "U11");
    schema.AddRight("u2", "u", TRTEnumVal::Create(2), "U2");
    // u1 got the enum class from u11, and u2 is an enum as well, so u sees two children of one
    // class.
    EXPECT_EQ(schema.FindItem("u")->ValueClass(), TRTEnumVal::ClassType());
    EXPECT_EQ(schema.FindItem("u")->IsUniformGroup(), 1);
    EXPECT_EQ(schema.FindItem("u1")->ValueClass(), TRTEnumVal::ClassType());
}

// The starting tree is a uniform boolean group. Each case tries one bad addition and then checks
// both the order and the class of the group, which an integer value added too early would have
// spoiled.
TEST_F(RightsTree, MisplacedAdditionsAreRefusedAndLeaveTheTreeAsItWas)
{
    schema.AddRootGroup("a", "A");
    schema.AddRight("b", "a", TRTBoolVal::Create(false), "B");
    struct Case {
        QString parent, name;
        bool withValue;
        QString message;
    };
    // An empty name is refused with the duplicate message, like a name already in the tree. A
    // repeated name is refused under the same parent and at the top level alike.
    const QList<Case> cases = {
        {"", "top", true, "Top level node can not has a value"},
        {"missing", "c", true, "Value \"missing\" is not found in class \"TRTSchema\""},
        {"a", "b", true, "String list does not allow duplicates"},
        {"a", "", false, "String list does not allow duplicates"},
        {"", "a", false, "String list does not allow duplicates"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        try {
            // Without a value AddRight makes a group, so one call serves both kinds of case.
            schema.AddRight(c.name, c.parent, c.withValue ? IRTValuePtr(TRTIntVal::Create(1)) : nullptr, "X");
            ADD_FAILURE();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(treeOrder(schema), QStringList({"a", "b"}));
        EXPECT_EQ(schema.FindItem("a")->ValueClass(), TRTBoolVal::ClassType());
    }
}

TEST_F(RightsTree, MirrorTakesACompositeCopyOfEachNewRightOrNothing)
{
    TRTSchema mirror;
    schema.AddRootGroup("g", "G");
    // The mirror is attached after this, so it needs its own group "g"; otherwise the right below
    // would find no parent there.
    mirror.AddRootGroup("g", "G");
    schema.SetMirror(&mirror);
    schema.AddRight("r", "g", TRTEnumVal::Create(3), "R");
    schema.AddGroup("sub", "g", "Sub");
    IRTItemPtr r = mirror.FindItem("r");
    ASSERT_FALSE(r->Eof());
    // The enum right arrives in the mirror as a computer list, at the same position; a group is
    // mirrored as a plain group.
    EXPECT_EQ(r->ValueClass(), TRTCompListVal::ClassType());
    EXPECT_FALSE(mirror.FindItem("sub")->HasValue());
    EXPECT_EQ(schema.FindItem("r")->Position(), r->Position());

    // A right the mirror can not take is added to neither tree.
    mirror.AddRootGroup("only_in_mirror", "M");
    // The name is free in the schema and taken in the mirror, so the mirror alone causes the
    // refusal.
    EXPECT_THROW(schema.AddGroup("only_in_mirror", "g", "M"), EStringListError);
    EXPECT_TRUE(schema.FindItem("only_in_mirror")->Eof());
    // The mirror is a local and is destroyed before the fixture's schema, so the link is cut
    // first.
    schema.SetMirror(nullptr);
}

TEST_F(RightsTree, SchemasAreRegisteredOnceAndFoundIgnoringCase)
{
    QStringList seen;
    // Listeners run inside RegisterRightsSchema and fill the new schema. It has no name yet at
    // that moment, so a listener can not choose its rights by name.
    RightsSchemaListeners().AddMethod([&](TObject *sender) {
        auto *s = dynamic_cast<TRTSchema *>(sender);
        ASSERT_NE(s, nullptr);
        seen << (s->Name().isEmpty() ? QStringLiteral("<unnamed>") : s->Name());
        s->AddRootGroup("settings", "Settings");
    });
    TRTSchema *role = RegisterRightsSchema("RT_ROLE");
    EXPECT_EQ(seen, QStringList({"<unnamed>"}));
    EXPECT_EQ(role->Name(), "RT_ROLE");
    EXPECT_FALSE(role->FindItem("settings")->Eof());
    EXPECT_EQ(FindRightsSchema("rt_role"), role);
    // The duplicate check ignores case just as the search does.
    EXPECT_THROW(RegisterRightsSchema("Rt_Role"), EStringListError);
    EXPECT_EQ(seen.size(), 1); // a refused registration runs no listener
    try {
        FindRightsSchema("RT_OTHER");
        ADD_FAILURE();
    } catch (const ERTError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Value \"RT_OTHER\" is not found in class \"TRTSchema\""));
    }
    RegisterRightsSchema("RT_USERS");
    EXPECT_EQ(seen.size(), 2);
}

// The listener adds the same group twice, so its exception comes out of RegisterRightsSchema.
TEST_F(RightsTree, AFailingListenerLeavesNothingRegistered)
{
    bool fail = true;
    RightsSchemaListeners().AddMethod([&](TObject *sender) {
        static_cast<TRTSchema *>(sender)->AddRootGroup("dup", "D");
        if (fail)
            static_cast<TRTSchema *>(sender)->AddRootGroup("dup", "D");
    });
    EXPECT_THROW(RegisterRightsSchema("RT_ROLE"), EStringListError);
    EXPECT_THROW(FindRightsSchema("RT_ROLE"), ERTError);
    fail = false;
    // The name is free again after the failure. A count of 1 shows a fresh schema, without the
    // "dup" of the first attempt.
    EXPECT_EQ(RegisterRightsSchema("RT_ROLE")->Count(), 1);
}

} // namespace test_rttree_cpp
