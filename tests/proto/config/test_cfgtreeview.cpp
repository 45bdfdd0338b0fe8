// The tree of configuration groups and the path bar over a small tree.
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/ui/config/cfgtreeview.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace test_cfgtreeview {

struct Fixture {
    TCfgNode root{QStringLiteral("Root")};
    // Borrowed pointers into the tree that root owns. Tests delete some of these nodes, after
    // which the pointer and those to the nodes below must not be used.
    TCfgNode *wards, *lab, *night, *value;
    Fixture()
    {
        // Set by hand, as no storer will load this tree.
        root.Loaded = true;
        root.DefineGroup(QStringLiteral("Settings"));
        wards = root.GetNode(QStringLiteral("Wards"))->DefineGroup(QStringLiteral("Wards"));
        lab = root.GetNode(QStringLiteral("Lab"))->DefineGroup(QStringLiteral("Laboratory"));
        night = wards->GetNode(QStringLiteral("Night"))->DefineGroup(QStringLiteral("Night shift"));
        value = night->GetNode(QStringLiteral("Beds"))->DefineInteger(QStringLiteral("Beds"), 4);
    }
};

// Captions of the direct children in the order shown, so a comparison checks both content and
// position.
QStringList texts(const QTreeWidgetItem *item)
{
    QStringList t;
    for (int i = 0; i < item->childCount(); ++i)
        t << item->child(i)->text(0);
    return t;
}

TEST(CfgTreeView, GroupsOnlyAndFollowsTheTree)
{
    Fixture f;
    TCfgTreeView view;
    view.SetRoot(&f.root);
    TCfgTreeNode *rootItem = view.RootItem();
    ASSERT_NE(rootItem, nullptr);
    EXPECT_EQ(rootItem->text(0), QStringLiteral("Settings"));
    EXPECT_EQ(texts(rootItem), (QStringList{QStringLiteral("Wards"), QStringLiteral("Laboratory")}));
    // Finds the item of a node among the direct children of the given item and returns null if
    // there is none; grandchildren need two calls.
    TCfgTreeNode *wardsItem = view.ChildItemOf(rootItem, f.wards);
    EXPECT_EQ(texts(wardsItem), QStringList{QStringLiteral("Night shift")}); // no item for the value

    // Added, renamed and removed elsewhere.
    f.root.GetNode(QStringLiteral("Plain"))->DefineString(QStringLiteral("Plain"), QString());
    // Plain, added just before, is a value and gets no item, so the count becomes 3 and not 4.
    f.root.GetNode(QStringLiteral("Xray"))->DefineGroup(QStringLiteral("X-ray"));
    EXPECT_EQ(texts(rootItem).last(), QStringLiteral("X-ray"));
    EXPECT_EQ(rootItem->childCount(), 3);
    // The caption belongs to the edit properties, so the change reaches the view through the
    // node's link without a rebuild.
    f.lab->EditProps()->SetCaption(QStringLiteral("Lab tests"));
    EXPECT_EQ(view.ChildItemOf(rootItem, f.lab)->text(0), QStringLiteral("Lab tests"));
    // The node is only marked as deleted and still exists, but its item must go at once.
    // CancelChanges brings the item back.
    f.lab->Delete();
    EXPECT_EQ(view.ChildItemOf(rootItem, f.lab), nullptr);
    f.root.CancelChanges();
    EXPECT_NE(view.ChildItemOf(rootItem, f.lab), nullptr);
    // Destroys the node outright, along with Night below it, and the view must drop the items by
    // itself.
    delete f.wards;
    // Lab came back after X-ray, so it is appended.
    EXPECT_EQ(texts(rootItem), (QStringList{QStringLiteral("X-ray"), QStringLiteral("Lab tests")}));

    // The expand button before children are loaded.
    auto *group = static_cast<TGroupEditProps *>(f.lab->EditProps());
    group->ShowExpandButton = true;
    // Setting the field tells nobody; this call passes the change on to the links of the nodes
    // that use these properties.
    group->NotifyNodes();
    // The expand sign must show although the item has no children yet.
    EXPECT_EQ(view.ChildItemOf(rootItem, f.lab)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    // Detaches the view while the tree lives on. Root has no pending edit, so its context
    // disappears with the last link.
    view.SetRoot(nullptr);
    EXPECT_EQ(view.RootItem(), nullptr);
    EXPECT_EQ(f.root.Context(), nullptr); // the links are gone
}

TEST(CfgTreeView, SelectExpandAndMarks)
{
    Fixture f;
    int expanded = 0;
    TCfgNode *selected = nullptr;
    f.wards->OnExpand = [&](TCfgNode *) { ++expanded; };
    f.night->OnSelect = [&](TCfgNode *n) { selected = n; };
    TCfgTreeView view;
    view.resize(240, 200);
    view.SetRoot(&f.root);
    view.show();
    // Selecting a nested node also opens the way to it: Wards is expanded once, and Night gets its
    // OnSelect.
    view.SelectNode(f.night);
    EXPECT_EQ(view.SelectedItem()->Data, f.night);
    EXPECT_EQ(selected, f.night);
    EXPECT_EQ(expanded, 1);
    // Moves the selection away from Night, so that its highlight cannot disturb the pixel count
    // below.
    view.SelectNode(&f.root);
    EXPECT_EQ(view.SelectedItem(), view.RootItem());

    // The modified mark comes with an edit and goes on Cancel and Apply.
    QTreeWidgetItem *nightItem = view.ChildItemOf(view.ChildItemOf(view.RootItem(), f.wards), f.night);
    // Measured once and used for every count, so the rows must not move during the test.
    const QRect r = view.visualItemRect(nightItem);
    // Counts red pixels in Night's row, and up to 60 pixels to its right in case the mark is drawn
    // past the item. A pixel counts if red is above 90 and both green and blue are below 60.
    auto markPixels = [&] {
        // Lets waiting updates run before the picture is taken.
        QCoreApplication::processEvents();
        const QImage img = view.viewport()->grab().toImage();
        int n = 0;
        for (int x = r.left(); x < qMin(img.width(), r.right() + 60); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (const QColor c = img.pixelColor(x, y); c.red() > 90 && c.green() < 60 && c.blue() < 60)
                    ++n;
        return n;
    };
    // The base line: the row has no red of its own, so a later count above 0 can come from the
    // mark alone.
    EXPECT_EQ(markPixels(), 0);
    // Beds has no item in the view; its edit shows on Night, the group that contains it.
    f.value->SetAsInteger(6);
    EXPECT_TRUE(f.night->IsModified());
    EXPECT_GT(markPixels(), 0);
    f.night->CancelChanges();
    EXPECT_EQ(markPixels(), 0);
    f.value->SetAsInteger(6);
    // Night was clean after the cancel, so the edit was made again to see Apply remove the mark
    // too.
    f.night->Apply(false);
    EXPECT_EQ(markPixels(), 0);
}

TEST(CfgPathBar, LabelsAndClicks)
{
    Fixture f;
    TCfgPathBar bar;
    // Set before SetNode, which builds the labels from this node down to the given one.
    bar.RootNode = &f.root;
    TCfgNode *clicked = nullptr;
    bar.SetOnNodeClick([&](TCfgNode *n) { clicked = n; });
    bar.SetNode(f.night);
    bar.resize(400, 24);
    bar.show();
    const QList<TCfgLabelLink *> labels = bar.Labels();
    // One label each for Root, Wards and Night. The last is the current place, so it is neither
    // underlined nor clickable.
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Settings"));
    EXPECT_EQ(labels[2]->text(), QStringLiteral("Night shift"));
    EXPECT_TRUE(labels[0]->Clickable());
    EXPECT_FALSE(labels[2]->Clickable());
    EXPECT_TRUE(labels[1]->font().underline());
    EXPECT_FALSE(labels[2]->font().underline());
    EXPECT_LT(labels[0]->x(), labels[1]->x());

    // A click on the current place must not call the handler; the click on Wards after it proves
    // that the handler works.
    QTest::mouseClick(labels[2], Qt::LeftButton);
    EXPECT_EQ(clicked, nullptr);
    QTest::mouseClick(labels[1], Qt::LeftButton);
    EXPECT_EQ(clicked, f.wards);

    // A caption changed elsewhere; a clicked node that is gone is not passed.
    f.wards->EditProps()->SetCaption(QStringLiteral("Wards and beds"));
    // The same label object gets the new text, since the bar has not been rebuilt. The pointers in
    // labels are not used after the next SetNode.
    EXPECT_EQ(labels[1]->text(), QStringLiteral("Wards and beds"));
    bar.SetNode(f.wards);
    // Old labels are deleted later through the event queue; with no event loop running, the test
    // has to deliver those deletions itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(bar.Labels().size(), 2);
    TCfgLabelLink *rootLabel = bar.Labels()[0];
    // With a root lower in the tree the path begins there: Wards and Night, two labels and no
    // "Settings".
    bar.RootNode = f.wards;
    bar.SetNode(f.night);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(bar.Labels().size(), 2);
    Q_UNUSED(rootLabel);
    TCfgLabelLink *wardsLabel = bar.Labels()[0];
    clicked = nullptr;
    // Night is destroyed as well, being a child. The label remains and can be clicked, but it must
    // have dropped its node instead of passing a dangling pointer.
    delete f.wards;
    QTest::mouseClick(wardsLabel, Qt::LeftButton);
    EXPECT_EQ(clicked, nullptr);
}

} // namespace test_cfgtreeview
