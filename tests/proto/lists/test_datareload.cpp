// The lists' reload timer driven tick by tick with fake lists: the
// countdown, the reload at zero, a busy or disabled list tried again, a
// changed search restarting the wait, a lowered interval, registration
// switching the timer, a failing or vanishing list during a tick, and the
// timer itself calling the tick.
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/datareload.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace test_datareload {

class FakeList : public IReloadableList
{
public:
    explicit FakeList(const QString &Key, int Interval = 5) : Key(Key), Interval(Interval) {}
    QString GetReloadKey() override { return Key; }
    bool GetReloadEnabled() override { return Enabled; }
    int GetReloadInterval() override { return Interval; }
    bool ReloadNow() override
    {
        ++Attempts;
        if (OnReload)
            OnReload();
        if (CanReload)
            ++Reloads;
        return CanReload;
    }
    bool TakeSearchChanged() override { return std::exchange(SearchChanged, false); }

    QString Key;
    int Interval;
    bool Enabled = true, CanReload = true, SearchChanged = false;
    int Attempts = 0, Reloads = 0;
    std::function<void()> OnReload;
};

class ReloadList : public ::testing::Test
{
protected:
    TReloadDataList reload;
    quint32 countdown(FakeList &l)
    {
        TReloadInfo *info = reload.Find(l.Key);
        return info ? info->Countdown : 0xFFFFFFFFu;
    }
};

// What the list answers before one tick, and what is expected after it.
struct TickStep {
    bool SearchChanged = false;
    bool CanReload = true;
    bool Enabled = true;
    int Interval = 0; // 0: unchanged
    quint32 Countdown;
    int Attempts, Reloads;
};

struct TickCase {
    const char *Name;
    int Interval;
    std::vector<TickStep> Steps;
};

TEST_F(ReloadList, CountsDownAndReloadsTickByTick)
{
    const TickCase cases[] = {
        {"the default interval reloads at every tick", 5, {{false, true, true, 0, 5, 1, 1}, {false, true, true, 0, 5, 2, 2}}},
        {"an interval of 12 is rounded up to 15 seconds",
         12,
         {{false, true, true, 0, 7, 0, 0}, {false, true, true, 0, 2, 0, 0}, {false, true, true, 0, 12, 1, 1}}},
        {"a list that cannot reload now is tried at every later tick",
         5,
         {{false, false, true, 0, 0, 1, 0}, {false, false, true, 0, 0, 2, 0}, {false, true, true, 0, 5, 3, 1}}},
        {"a list that does not want reloads counts down but is not reloaded",
         10,
         {{false, true, false, 0, 5, 0, 0}, {false, true, false, 0, 0, 0, 0}, {false, true, true, 0, 10, 1, 1}}},
        {"a changed search restarts the wait, so a list typed into never reloads",
         10,
         {{false, true, true, 0, 5, 0, 0},
          {true, true, true, 0, 10, 0, 0},
          {false, true, true, 0, 5, 0, 0},
          {true, true, true, 0, 10, 0, 0},
          {false, true, true, 0, 5, 0, 0},
          {false, true, true, 0, 10, 1, 1}}},
        {"a lowered interval cuts the countdown at the next tick",
         30,
         {{false, true, true, 0, 25, 0, 0}, {false, true, true, 5, 5, 0, 0}, {false, true, true, 0, 5, 1, 1}}},
        {"a raised interval counts from the next reload",
         5,
         {{false, true, true, 20, 20, 1, 1}, {false, true, true, 0, 15, 1, 1}}},
    };
    for (const TickCase &c : cases) {
        SCOPED_TRACE(c.Name);
        FakeList list(QStringLiteral("L1"), c.Interval);
        reload.RegisterList(&list);
        ASSERT_EQ(countdown(list), quint32(c.Interval));
        int n = 0;
        for (const TickStep &s : c.Steps) {
            SCOPED_TRACE(++n);
            list.SearchChanged = s.SearchChanged;
            list.CanReload = s.CanReload;
            list.Enabled = s.Enabled;
            if (s.Interval)
                list.Interval = s.Interval;
            reload.Tick();
            EXPECT_EQ(countdown(list), s.Countdown);
            EXPECT_EQ(list.Attempts, s.Attempts);
            EXPECT_EQ(list.Reloads, s.Reloads);
            EXPECT_TRUE(reload.Timer()->isActive());
        }
        reload.UnregisterList(&list);
    }
}

TEST_F(ReloadList, RegistrationAddsDropsAndSwitchesTheTimer)
{
    EXPECT_EQ(reload.TickSeconds(), 5);
    EXPECT_EQ(reload.Timer()->interval(), 5000);
    EXPECT_FALSE(reload.Timer()->isActive());

    FakeList a(QStringLiteral("A"), 15), b(QStringLiteral("B"), 10);
    a.Enabled = false;
    reload.RegisterList(&a);
    EXPECT_EQ(reload.Count(), 0);
    EXPECT_FALSE(reload.Timer()->isActive());

    a.Enabled = true;
    reload.RegisterList(&a);
    EXPECT_EQ(reload.Count(), 1);
    EXPECT_EQ(countdown(a), 15u);
    EXPECT_TRUE(reload.Timer()->isActive());

    // Registering again starts the full interval again, the new one.
    reload.Tick();
    EXPECT_EQ(countdown(a), 10u);
    a.Interval = 20;
    reload.RegisterList(&a);
    EXPECT_EQ(reload.Count(), 1);
    EXPECT_EQ(countdown(a), 20u);

    reload.RegisterList(&b);
    EXPECT_EQ(reload.Count(), 2);
    // Registered with reload off: dropped; the timer runs for the other.
    a.Enabled = false;
    reload.RegisterList(&a);
    EXPECT_EQ(reload.Find(QStringLiteral("A")), nullptr);
    EXPECT_TRUE(reload.Timer()->isActive());
    reload.UnregisterList(&a); // not registered: nothing happens
    EXPECT_EQ(reload.Count(), 1);
    reload.UnregisterList(&b);
    EXPECT_EQ(reload.Count(), 0);
    EXPECT_FALSE(reload.Timer()->isActive());
    // A tick with nothing registered leaves the timer off.
    reload.Tick();
    EXPECT_FALSE(reload.Timer()->isActive());
}

TEST_F(ReloadList, AFailingReloadEndsTheTickAndTheTimerRunsOn)
{
    FakeList a(QStringLiteral("A")), b(QStringLiteral("B"), 10);
    a.OnReload = [] { throw Exception(QStringLiteral("reload failed")); };
    reload.RegisterList(&a);
    reload.RegisterList(&b);
    EXPECT_THROW(reload.Tick(), Exception);
    EXPECT_TRUE(reload.Timer()->isActive());
    EXPECT_EQ(countdown(a), 0u);
    EXPECT_EQ(countdown(b), 10u); // waits for the next tick
    a.OnReload = nullptr;
    reload.Tick();
    EXPECT_EQ(a.Reloads, 1);
    EXPECT_EQ(countdown(a), 5u);
    EXPECT_EQ(countdown(b), 5u);
    reload.UnregisterList(&a);
    reload.UnregisterList(&b);
}

TEST_F(ReloadList, AListLeavingDuringItsReloadDoesNotStopTheOthers)
{
    FakeList a(QStringLiteral("A")), b(QStringLiteral("B")), c(QStringLiteral("C"));
    // A's reload closes its window, which unregisters it; B's reload adds C.
    a.OnReload = [&] { reload.UnregisterList(&a); };
    b.OnReload = [&] { reload.RegisterList(&c); };
    reload.RegisterList(&a);
    reload.RegisterList(&b);
    reload.Tick();
    EXPECT_EQ(reload.Find(QStringLiteral("A")), nullptr);
    EXPECT_EQ(b.Reloads, 1);
    EXPECT_EQ(countdown(b), 5u);
    // C was added during the tick with its full interval and is counted
    // from the next one.
    EXPECT_EQ(c.Attempts, 0);
    EXPECT_EQ(countdown(c), 5u);
    reload.UnregisterList(&b);
    reload.UnregisterList(&c);
    EXPECT_FALSE(reload.Timer()->isActive());
}

TEST_F(ReloadList, TheTimerCallsTheTick)
{
    FakeList a(QStringLiteral("A"));
    reload.RegisterList(&a);
    reload.Timer()->setInterval(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return a.Reloads >= 2; }));
    reload.UnregisterList(&a);
}

TEST(ReloadDataList, OneListForTheProcessUntilFreed)
{
    TReloadDataList *list = GetReloadDataList();
    EXPECT_EQ(GetReloadDataList(), list);
    FreeReloadDataList();
    TReloadDataList *again = GetReloadDataList();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Count(), 0);
    FreeReloadDataList();
}

} // namespace test_datareload
