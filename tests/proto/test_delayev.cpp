// The delayed event timer: bursts collapse into one call with the last
// data, requests from inside the callback are refused, FireNow, and a
// callback that raises.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/delayev.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace test_delayev {

struct Data : TObject {
    explicit Data(int n) : N(n) {}
    int N;
};

TEST(DelayEvent, ABurstRunsOnceWithTheLastData)
{
    TDelayEvent ev;
    EXPECT_FALSE(ev.Enabled());
    QList<int> calls;
    Data d1(1), d2(2), d3(3);
    const TNotifyEvent cb = [&calls](TObject *o) { calls << static_cast<Data *>(o)->N; };
    EXPECT_TRUE(ev.Schedule(&d1, 250, cb));
    QTest::qWait(100);
    EXPECT_TRUE(ev.Schedule(&d2, 250, cb));
    QTest::qWait(100);
    EXPECT_TRUE(ev.Schedule(&d3, 250, cb));
    EXPECT_TRUE(ev.Enabled());
    EXPECT_EQ(ev.Interval(), 250);
    QTest::qWait(100);
    EXPECT_TRUE(calls.isEmpty()); // 300 ms after the first request
    EXPECT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, 5000));
    EXPECT_EQ(calls, QList<int>{3});
    EXPECT_FALSE(ev.Enabled());
    EXPECT_FALSE(ev.Busy());
}

TEST(DelayEvent, RequestsFromInsideTheCallbackAreRefused)
{
    TDelayEvent ev;
    int runs = 0;
    bool inner = true;
    bool busyInside = false;
    Data d(1);
    EXPECT_TRUE(ev.Schedule(&d, 20, [&](TObject *) {
        ++runs;
        busyInside = ev.Busy();
        inner = ev.Schedule(nullptr, 20, [&](TObject *) { ++runs; });
    }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 5000));
    QTest::qWait(100); // the refused inner request would run by now
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(inner);
    EXPECT_FALSE(ev.Enabled());
}

TEST(DelayEvent, FireNowRunsAWaitingRequestOnly)
{
    TDelayEvent ev;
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
    QTest::qWait(400);
    EXPECT_EQ(runs, 1);
}

TEST(DelayEvent, ACallbackThatRaisesLeavesTheTimerReady)
{
    TDelayEvent ev;
    ev.Schedule(nullptr, 1000, [](TObject *) { throw EAbort(QStringLiteral("stop")); });
    EXPECT_THROW(ev.FireNow(), EAbort);
    EXPECT_FALSE(ev.Busy());
    EXPECT_FALSE(ev.Enabled());

    // On a timer tick the error goes to the application's event sink.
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sink->errors.isEmpty(); }, 5000));
    TOrvAppComponentFactory::Instance().SetAppEvent(saved);
    EXPECT_EQ(sink->errors, QStringList{QStringLiteral("tick")});
    EXPECT_FALSE(ev.Busy());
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
