#pragma once
// A clean-up that runs when its scope ends, however it ends (return,
// break, exception), so that no later early exit can skip it:
//
//     const auto restore = OnScopeExit([&] { SetFiltered(wasFiltered); });
//
// On a normal end an exception of the clean-up goes on to the caller, as
// the clean-up written after the block would.  While an exception unwinds
// the scope, an exception of the clean-up itself is dropped, so that the
// first error is the one reported (and the process does not end).
//
// Dismiss() drops a clean-up that undoes work the scope then keeps:
//
//     auto undo = OnScopeExit([&] { items.removeLast(); });
//     ...;
//     undo.Dismiss();

#include <exception>
#include <utility>

template <typename F>
class TScopeCleanUp
{
public:
    explicit TScopeCleanUp(F f) : f_(std::move(f)), exceptions_(std::uncaught_exceptions()) {}
    TScopeCleanUp(const TScopeCleanUp &) = delete;
    TScopeCleanUp &operator=(const TScopeCleanUp &) = delete;
    ~TScopeCleanUp() noexcept(false)
    {
        if (dismissed_)
            return;
        if (std::uncaught_exceptions() > exceptions_) {
            try {
                f_();
            } catch (...) {
            }
        } else {
            f_();
        }
    }

    void Dismiss() { dismissed_ = true; }

private:
    F f_;
    int exceptions_;
    bool dismissed_ = false;
};

template <typename F>
TScopeCleanUp<F> OnScopeExit(F f)
{
    return TScopeCleanUp<F>(std::move(f));
}
