// The delayed event timer, on a clock the tests move by hand: bursts
// collapse into one call with the last data, requests from inside the
// callback are refused, FireNow, and a callback that raises; and once on
// the real clock.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/delayev.h"
#include "tests/support/manual_delay_clock.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace test_delayev {

struct Data : TObject {
    explicit Data(int n) : N(n) {}
    int N;
};

// An event on a clock the test moves.
struct Clocked {
    test_support::ManualDelayClock *clock = new test_support::ManualDelayClock;
    TDelayEvent ev{nullptr, std::unique_ptr<IDelayClock>(clock)};
};

TEST(DelayEvent, ABurstRunsOnceWithTheLastData)
{
    Clocked t;
    TDelayEvent &ev = t.ev;
    EXPECT_FALSE(ev.Enabled());
    QList<int> calls;
    Data d1(1), d2(2), d3(3);
    const TNotifyEvent cb = [&calls](TObject *o) { calls << static_cast<Data *>(o)->N; };
    EXPECT_TRUE(ev.Schedule(&d1, 250, cb));
    t.clock->Advance(100);
    EXPECT_TRUE(ev.Schedule(&d2, 250, cb));
    t.clock->Advance(100);
    EXPECT_TRUE(ev.Schedule(&d3, 250, cb));
    EXPECT_TRUE(ev.Enabled());
    EXPECT_EQ(ev.Interval(), 250);
    t.clock->Advance(100);
    EXPECT_TRUE(calls.isEmpty()); // 300 ms after the first request
    t.clock->Advance(149);
    EXPECT_TRUE(calls.isEmpty()); // 249 ms after the last one
    t.clock->Advance(1);
    EXPECT_EQ(calls, QList<int>{3});
    EXPECT_FALSE(ev.Enabled());
    EXPECT_FALSE(ev.Busy());
    t.clock->Advance(1000);
    EXPECT_EQ(calls, QList<int>{3});
}

TEST(DelayEvent, AnIntervalChangedWhileWaitingStartsTheDelayAgain)
{
    Clocked t;
    int runs = 0;
    t.ev.Schedule(nullptr, 100, [&](TObject *) { ++runs; });
    t.clock->Advance(60);
    t.ev.SetInterval(100);
    t.clock->Advance(99);
    EXPECT_EQ(runs, 0);
    t.clock->Advance(1);
    EXPECT_EQ(runs, 1);
    // Enabled again by hand: the last request runs once more.
    t.ev.SetEnabled(true);
    t.ev.SetEnabled(false);
    t.clock->Advance(500);
    EXPECT_EQ(runs, 1);
    t.ev.SetEnabled(true);
    t.clock->Advance(100);
    EXPECT_EQ(runs, 2);
}

TEST(DelayEvent, RequestsFromInsideTheCallbackAreRefused)
{
    Clocked t;
    TDelayEvent &ev = t.ev;
    int runs = 0;
    bool inner = true;
    bool busyInside = false;
    Data d(1);
    EXPECT_TRUE(ev.Schedule(&d, 20, [&](TObject *) {
        ++runs;
        busyInside = ev.Busy();
        inner = ev.Schedule(nullptr, 20, [&](TObject *) { ++runs; });
    }));
    t.clock->Advance(19);
    EXPECT_EQ(runs, 0);
    t.clock->Advance(1);
    EXPECT_EQ(runs, 1);
    t.clock->Advance(1000);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(inner);
    EXPECT_FALSE(ev.Enabled());
}

TEST(DelayEvent, FireNowRunsAWaitingRequestOnly)
{
    Clocked t;
    TDelayEvent &ev = t.ev;
    int runs = 0;
    ev.FireNow();
    EXPECT_EQ(runs, 0);
    Data d(7);
    TObject *seen = nullptr;
    ev.Schedule(&d, 200, [&](TObject *o) {
        ++runs;
        seen = o;
    });
    ev.FireNow();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen, &d);
    EXPECT_FALSE(ev.Enabled());
    t.clock->Advance(400);
    EXPECT_EQ(runs, 1);
}

TEST(DelayEvent, ACallbackThatRaisesLeavesTheTimerReady)
{
    Clocked t;
    TDelayEvent &ev = t.ev;
    ev.Schedule(nullptr, 1000, [](TObject *) { throw EAbort(QStringLiteral("stop")); });
    EXPECT_THROW(ev.FireNow(), EAbort);
    EXPECT_FALSE(ev.Busy());
    EXPECT_FALSE(ev.Enabled());

    // When the time is up the error goes to the application's event sink.
    struct Sink : IAppEvent {
        QStringList errors;
        void ShowError(const std::exception &E) override { errors << QString::fromUtf8(E.what()); }
        void WriteLog(const QString &) override {}
        void Notify(const QString &) override {}
    };
    auto sink = std::make_shared<Sink>();
    const IAppEventPtr saved = TOrvAppComponentFactory::Instance().GetAppEvent();
    TOrvAppComponentFactory::Instance().SetAppEvent(sink);
    EXPECT_TRUE(ev.Schedule(nullptr, 10, [](TObject *) { throw EAbort(QStringLiteral("tick")); }));
    t.clock->Advance(10);
    TOrvAppComponentFactory::Instance().SetAppEvent(saved);
    EXPECT_EQ(sink->errors, QStringList{QStringLiteral("tick")});
    EXPECT_FALSE(ev.Busy());
}

// The real clock: the request runs from the event loop.
TEST(DelayEvent, TheTimerClockRunsTheRequestFromTheEventLoop)
{
    TDelayEvent ev;
    int runs = 0;
    EXPECT_TRUE(ev.Schedule(nullptr, 10, [&](TObject *) { ++runs; }));
    EXPECT_TRUE(ev.Enabled());
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 5000));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(ev.Enabled());
}

TEST(DelayEvent, DataSetCallbacks)
{
    TDelayEvent ev;
    TClientDataSet ds;
    TDataSet *seen = nullptr;
    ev.ScheduleDataSet(&ds, 1000, [&](TDataSet *d) { seen = d; });
    ev.FireNow();
    EXPECT_EQ(seen, &ds);

    // A data object of another class cannot go to a data-set callback.
    TDelayEvent other;
    Data d(1);
    other.ScheduleDataSet(nullptr, 1000, [&](TDataSet *x) { seen = x; });
    other.Schedule(&d, 1000, nullptr);
    EXPECT_THROW(other.FireNow(), EInvalidCast);
    EXPECT_FALSE(other.Busy());
}

} // namespace test_delayev
