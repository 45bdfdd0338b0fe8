// Redraw locks and the monitor of a rectangle, on real widgets.
#include "orv_lib/common/ui/sys/windowredraw.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

TEST(WindowRedraw, LockAndUnlockWithChildren)
{
    QWidget top;
    auto *child = new QWidget(&top);
    auto *grandChild = new QWidget(child);
    auto *hidden = new QWidget(&top);
    top.show();
    hidden->hide();

    // The second argument carries the lock down to the child widgets; the single-widget calls
    // further down leave the parent alone.
    LockControlRedraw(&top, true);
    EXPECT_FALSE(top.updatesEnabled());
    EXPECT_FALSE(child->updatesEnabled());
    EXPECT_FALSE(grandChild->updatesEnabled()); // follows its parent
    UnlockControlRedraw(&top, true);
    EXPECT_TRUE(top.updatesEnabled());
    EXPECT_TRUE(child->updatesEnabled());
    EXPECT_TRUE(grandChild->updatesEnabled());
    // Unlocking a hidden control does not make it appear.
    EXPECT_FALSE(hidden->isVisible());
    // Checked besides isVisible because it tells that the widget itself is still marked hidden,
    // whatever the state of its parent.
    EXPECT_TRUE(hidden->isHidden());

    LockRedraw(child);
    EXPECT_FALSE(child->updatesEnabled());
    EXPECT_TRUE(top.updatesEnabled());
    UnlockRedraw(child);
    EXPECT_TRUE(child->updatesEnabled());
    // Null is accepted by both forms; returning at all is the whole check.
    LockRedraw(nullptr);
    UnlockControlRedraw(nullptr, true);
}

TEST(WindowRedraw, MonitorForRect)
{
    QScreen *primary = QGuiApplication::screens().value(0);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(GetMonitorForRect(primary->geometry().adjusted(10, 10, -10, -10)), primary);
    // This rectangle lies far outside the screens, and the answer is then the first screen of the
    // list, not null.
    EXPECT_EQ(GetMonitorForRect(QRect(-100000, -100000, 5, 5)), primary);
}
