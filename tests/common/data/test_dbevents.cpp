#include "orv_lib/common/data/dbevents.h"

#include <gtest/gtest.h>

namespace {
std::unique_ptr<TOrvClientDataSet> makeCache()
{
    auto ds = std::make_unique<TOrvClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->CreateDataSet();
    ds->AppendRecord({1});
    return ds;
}
} // namespace

TEST(DbEvents, Registration)
{
    auto cache = makeCache();
    TDbEvents hook;
    hook.SetDBCache(cache.get());
    hook.SetDBCache(cache.get());
    ASSERT_NE(cache->EventHooks(false), nullptr);
    EXPECT_EQ(cache->EventHooks(false)->Count(), 1);

    // Moving to another cache leaves the first list.
    auto other = makeCache();
    hook.SetDBCache(other.get());
    EXPECT_EQ(cache->EventHooks(false)->Count(), 0);
    EXPECT_EQ(other->EventHooks(false)->Count(), 1);

    // Freeing the cache first leaves the hook without a cache.
    other.reset();
    EXPECT_EQ(hook.DBCache(), nullptr);

    // Freeing the hook takes it out of its cache's list.
    {
        TDbEvents second;
        second.SetDBCache(cache.get());
        EXPECT_EQ(cache->EventHooks(false)->Count(), 1);
    }
    EXPECT_EQ(cache->EventHooks(false)->Count(), 0);
    EXPECT_FALSE(HasDbEvents());
    TDbEvents global;
    DbEventsList().AddEvents(&global);
    EXPECT_TRUE(HasDbEvents());
    DbEventsList().RemoveEvents(&global);
    EXPECT_FALSE(HasDbEvents());
}

TEST(DbEvents, OrderAndStopRules)
{
    auto cache = makeCache();
    TDbEvents a, b, c;
    for (TDbEvents *h : {&a, &b, &c})
        h->SetDBCache(cache.get());
    TDbEventsList &list = *cache->EventHooks(false);
    QStringList calls;
    auto mark = [&](const char *n) { return [&calls, n](TDataSet *) { calls << QString::fromLatin1(n); }; };

    a.BeforeDelete = mark("a");
    b.BeforeDelete = mark("b");
    c.BeforeDelete = mark("c");
    list.FireBeforeDelete(cache.get());
    EXPECT_EQ(calls.join(QLatin1Char(',')), QStringLiteral("c,b,a"));

    // A BeforePost handler that cancels the edit stops the later ones.
    calls.clear();
    a.BeforePost = mark("a");
    b.BeforePost = [&](TDataSet *ds) {
        calls << QStringLiteral("b");
        ds->Cancel();
    };
    c.BeforePost = mark("c");
    cache->Edit();
    list.FireBeforePost(cache.get());
    EXPECT_EQ(calls.join(QLatin1Char(',')), QStringLiteral("a,b"));

    // A rejecting filter handler keeps the later ones from being asked.
    calls.clear();
    a.OnFilterRecord = [&](TDataSet *, bool &accept) { calls << QStringLiteral("a"); accept = true; };
    b.OnFilterRecord = [&](TDataSet *, bool &accept) { calls << QStringLiteral("b"); accept = false; };
    c.OnFilterRecord = [&](TDataSet *, bool &) { calls << QStringLiteral("c"); };
    bool accept = true;
    list.FireOnFilterRecord(cache.get(), accept);
    EXPECT_FALSE(accept);
    EXPECT_EQ(calls.join(QLatin1Char(',')), QStringLiteral("a,b"));

    // BeforeCancel checks Disabled before each handler; other events check once.
    calls.clear();
    a.BeforeCancel = [&](TDataSet *) {
        calls << QStringLiteral("a");
        list.Disabled = true;
    };
    b.BeforeCancel = mark("b");
    list.FireBeforeCancel(cache.get());
    EXPECT_EQ(calls.join(QLatin1Char(',')), QStringLiteral("a"));
    calls.clear();
    a.AfterScroll = mark("a");
    list.FireAfterScroll(cache.get());
    EXPECT_TRUE(calls.isEmpty());
    list.Disabled = false;

    // Refresh and update-data events pass their arguments through.
    bool done = false;
    c.OnRefresh = [](TUpdateKind k, TOrvClientDataSet *, bool &d) { d = k == ukInsert; };
    list.FireOnRefresh(ukInsert, cache.get(), done);
    EXPECT_TRUE(done);
    TUpdateKind kind = ukModify;
    b.OnUpdateData = [](TDataSet *, TOrvClientDataSet *, TUpdateKind &k) { k = ukDelete; };
    list.FireOnUpdateData(nullptr, cache.get(), kind);
    EXPECT_EQ(kind, ukDelete);
}
