// The kernel's key state from the window layer.
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/ui/keystate.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace test_keystate_cpp {

// Sends key events to a plain widget and checks that IsKeyDown follows them, from
// InstallKernelKeyState until FreeKernelKeyState. The widget has no key handling of its own, so
// the state must come from watching events, not from the receiver.
TEST(KernelKeyState, PressesAndReleasesReachIsKeyDown)
{
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Escape), VK_ESCAPE);
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_F5), 0x74);
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Q), 'Q');
    // 0 stands for a Qt key without a virtual key code.
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Launch0), 0);

    InstallKernelKeyState();
    QWidget w;
    const auto send = [&w](QEvent::Type type, int key) {
        QKeyEvent e(type, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    };
    EXPECT_FALSE(IsKeyDown(VK_ESCAPE));
    send(QEvent::KeyPress, Qt::Key_Escape);
    send(QEvent::KeyPress, Qt::Key_Shift);
    EXPECT_TRUE(IsKeyDown(VK_ESCAPE));
    EXPECT_TRUE(IsKeyDown(VK_SHIFT));
    send(QEvent::KeyRelease, Qt::Key_Escape);
    EXPECT_FALSE(IsKeyDown(VK_ESCAPE));
    EXPECT_TRUE(IsKeyDown(VK_SHIFT));
    FreeKernelKeyState();
    // Shift was never released, so freeing must also forget held keys.
    EXPECT_FALSE(IsKeyDown(VK_SHIFT));
}

} // namespace test_keystate_cpp
