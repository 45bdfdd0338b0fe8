// The scope clean-up: runs on every way out; its own exception reaches the
// caller on a normal end and gives way to the first error while unwinding.
#include "orv_lib/platform/rtl/cleanup.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ScopeCleanUp, RunsOnReturnAndOnException)
{
    int runs = 0;
    const auto early = [&](bool leave) {
        const auto c = OnScopeExit([&] { ++runs; });
        if (leave)
            return 1;
        throw std::runtime_error("body");
    };
    EXPECT_EQ(early(true), 1);
    EXPECT_THROW(early(false), std::runtime_error);
    EXPECT_EQ(runs, 2);
}

TEST(ScopeCleanUp, FirstErrorWinsWhileUnwinding)
{
    // A normal end: the clean-up's error goes on.
    try {
        const auto c = OnScopeExit([] { throw std::logic_error("clean-up"); });
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "clean-up");
    }
    // Unwinding: the body's error is the one reported.
    try {
        const auto c = OnScopeExit([] { throw std::logic_error("clean-up"); });
        throw std::runtime_error("body");
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "body");
    } catch (...) {
        ADD_FAILURE() << "the clean-up's error replaced the body's";
    }
}

TEST(ScopeCleanUp, ADismissedCleanUpDoesNotRun)
{
    int runs = 0;
    {
        auto c = OnScopeExit([&] { ++runs; });
        c.Dismiss();
    }
    try {
        auto c = OnScopeExit([&] { ++runs; });
        c.Dismiss();
        throw std::runtime_error("body");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(runs, 0);
}
