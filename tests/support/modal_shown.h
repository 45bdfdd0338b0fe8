#pragma once
// Runs a body on the modal dialog of class T once it is up: call it, then
// open the dialog.  The body gets the dialog; the test fails when no such
// dialog shows within three seconds.

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <functional>

namespace test_support {

template <class T>
void WhenModalShown(std::function<void(T *)> Body)
{
    QTimer::singleShot(0, [Body = std::move(Body)] {
        T *dialog = nullptr;
        (void)QTest::qWaitFor([&] {
            dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        }, 3000);
        ASSERT_NE(dialog, nullptr);
        Body(dialog);
    });
}

} // namespace test_support
