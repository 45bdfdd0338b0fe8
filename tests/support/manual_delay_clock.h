#pragma once
// A clock for delayed events that moves only when a test moves it: checks
// of "not yet" and "now" need no wall time.

#include "orv_lib/proto/delayev.h"

#include <QtCore/QtGlobal>

#include <functional>
#include <utility>

namespace test_support {

class ManualDelayClock : public IDelayClock
{
public:
    void Start(int Interval, std::function<void()> Due) override
    {
        dueAt_ = now_ + Interval;
        due_ = std::move(Due);
        active_ = true;
    }
    void Stop() override { active_ = false; }
    bool Active() const override { return active_; }

    // Moves the clock on by ms milliseconds, running what falls due on the
    // way (a call that starts the clock again may fall due as well).
    void Advance(int ms)
    {
        const qint64 to = now_ + ms;
        while (active_ && dueAt_ <= to) {
            now_ = dueAt_;
            active_ = false;
            const std::function<void()> due = due_;
            if (due)
                due();
        }
        now_ = to;
    }
    qint64 Now() const { return now_; }

private:
    qint64 now_ = 0;
    qint64 dueAt_ = 0;
    bool active_ = false;
    std::function<void()> due_;
};

} // namespace test_support
