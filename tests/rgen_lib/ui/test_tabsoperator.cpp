/*
 * Drives a tab bar and its selection operator with simulated mouse clicks, then compares the set
 * of selected tabs with the bar's current tab. The two are separate state: a Shift or Ctrl click
 * alters the selection while the current tab stays put, and a plain click moves the current tab.
 * Each case builds its own bar, so no selection carries over.
 */
#include "orv_lib/rgen_lib/ui/view/tabsoperator.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace test_tabsoperator {

// The operator holds a pointer to the bar, so it is declared after it and destroyed first. Tabs
// are added before the operator exists, which lets it start from the bar's current tab.
struct Bar {
    TOperatedTabBar tabs;
    std::unique_ptr<TTabsOperator> op;
    explicit Bar(int count)
    {
        for (int i = 0; i < count; ++i)
            tabs.addTab(QStringLiteral("Sheet%1").arg(i + 1));
        op = std::make_unique<TTabsOperator>(&tabs);
        tabs.resize(600, 30);
        tabs.show();
    }
    void click(int index, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseClick(&tabs, Qt::LeftButton, mods, tabs.tabRect(index).center());
    }
};

} // namespace test_tabsoperator

TEST(RgenTabsOperator, StartsWithTheFirstTab)
{
    test_tabsoperator::Bar empty(0);
    EXPECT_EQ(empty.op->Count(), 0);
    test_tabsoperator::Bar bar(3);
    ASSERT_EQ(bar.op->Count(), 1);
    EXPECT_EQ(bar.op->Item(0), 0);
}

// Clicks with and without Shift/Ctrl: the resulting selection and active tab.
TEST(RgenTabsOperator, ClicksSelectTabs)
{
    struct Click {
        int Index;
        Qt::KeyboardModifiers Mods;
    };
    struct Case {
        const char *Name;
        int Active;
        std::vector<Click> Clicks;
        std::vector<int> Selected;
        int ActiveAfter;
    };
    // In the Ctrl case, starting from tab 0, the selection goes {0,2}, {0,2,4}, then {0,4}, as the
    // second click on 2 removes it. The last case differs from the fourth because a plain click
    // collapses a selection that covers all five tabs.
    const Case cases[] = {
        {"shift range", 1, {{4, Qt::ShiftModifier}}, {1, 2, 3, 4}, 1},
        {"shift backwards", 3, {{0, Qt::ShiftModifier}}, {0, 1, 2, 3}, 3},
        {"ctrl adds and removes", 0, {{2, Qt::ControlModifier}, {4, Qt::ControlModifier}, {2, Qt::ControlModifier}}, {0, 4}, 0},
        {"plain click on a selected tab keeps the selection", 0, {{3, Qt::ControlModifier}, {3, Qt::NoModifier}}, {0, 3}, 3},
        {"plain click on another tab", 0, {{3, Qt::ControlModifier}, {2, Qt::NoModifier}}, {2}, 2},
        {"plain click with everything selected", 0, {{4, Qt::ShiftModifier}, {2, Qt::NoModifier}}, {2}, 2},
    };
    for (const Case &c : cases) {
        test_tabsoperator::Bar bar(5);
        bar.tabs.setCurrentIndex(c.Active);
        for (const Click &k : c.Clicks)
            bar.click(k.Index, k.Mods);
        EXPECT_EQ(bar.op->Selected(), c.Selected) << c.Name;
        EXPECT_EQ(bar.tabs.currentIndex(), c.ActiveAfter) << c.Name;
    }
}

TEST(RgenTabsOperator, HooksAndRemovedTabs)
{
    test_tabsoperator::Bar bar(4);
    int selectionChanges = 0;
    std::vector<int> changes;
    bar.op->OnSelectionChanged = [&] { ++selectionChanges; };
    bar.op->OnChange = [&](int i) { changes.push_back(i); };
    bar.click(2, Qt::ShiftModifier);
    EXPECT_TRUE(changes.empty()); // refused change: no change handler
    EXPECT_EQ(selectionChanges, 1);
    // Tab 1 is already within the selected range 0 to 2, yet it becomes current, so the change
    // handler runs once.
    bar.click(1);
    EXPECT_EQ(changes, std::vector<int>{1});
    bar.op->SelectAll();
    EXPECT_EQ(bar.op->Count(), 4);
    bar.tabs.removeTab(3);
    EXPECT_EQ(bar.op->Selected(), (std::vector<int>{0, 1, 2}));
    bar.op.reset(); // detached: the bar works on its own again
    bar.click(2, Qt::ShiftModifier);
    EXPECT_EQ(bar.tabs.currentIndex(), 2);
}
