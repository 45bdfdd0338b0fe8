#pragma once
// Runs a step on a modal window of the statistic reports once it shows:
// the step is queued, the modal loop starts, the step finds the window and
// acts on it; a window the step left open is closed as cancelled.

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <functional>

namespace test_stat_ui {

template <class T>
void WhenShown(const std::function<void(T &)> &Step)
{
    QTimer::singleShot(0, [Step] {
        T *found = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<T *>(w); f && f->isVisible())
                found = f;
        ASSERT_TRUE(found);
        Step(*found);
        if (found->ModalResult == 0)
            found->ModalResult = 2;
    });
}

} // namespace test_stat_ui
