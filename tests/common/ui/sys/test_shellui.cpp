/*
 * Checks that a failed shell launch raises an error holding the shell's code and the file's full
 * path, and that the widget helpers follow the parent chain upwards.
 */
#include "orv_lib/common/ui/sys/shellui.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

TEST(ShellUi, MissingFileRaisesWithTheShellText)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("none.pdf"));
    try {
        ShellExecuteOrRaise(nullptr, f);
        FAIL();
    } catch (const EOSError &e) {
        EXPECT_EQ(e.ErrorCode, 2);
        EXPECT_EQ(e.Message(), QStringLiteral("File: %1.\r\nThe specified file was not found").arg(f));
    }
    try {
        ShellExecuteOrRaise(nullptr, dir.filePath(QStringLiteral("no/none.pdf")));
        FAIL();
    } catch (const EOSError &e) {
        EXPECT_EQ(e.ErrorCode, 3);
    }
}

TEST(ShellUi, Parents)
{
    QWidget top;
    auto *mid = new QWidget(&top);
    auto *leaf = new QWidget(mid);
    EXPECT_EQ(GetTopParent(leaf), &top);
    // A widget without a parent gets null, not itself.
    EXPECT_EQ(GetTopParent(&top), nullptr);
    // The host comes first and the control second; swapped, the answer is false.
    EXPECT_TRUE(IsControlInDockHost(&top, leaf));
    EXPECT_FALSE(IsControlInDockHost(leaf, &top));
    QRect r;
    GetDesktopWorkArea(r);
    EXPECT_FALSE(r.isEmpty());
}
