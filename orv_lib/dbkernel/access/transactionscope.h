#pragma once
// The one transaction scope of the kernel: the work runs inside a
// transaction of its owner (a TDBAccess or a TDBConnection), which commits
// when the work returns and rolls back when the work (or the commit) throws.
//
//     access->InTransaction([&] { ...; });
//     const int id = RunInTransaction(*connection, [&] { ...; return id; });
//
// The error of the work is the one the caller hears of: when the rollback
// fails too, its own error is dropped (the connection is often gone with
// the first failure, and the first error says why).  Nested scopes follow
// the owner's nesting rules (an inner rollback marks the outer transaction
// rollback-only).

#include <type_traits>
#include <utility>

template <class TOwner, class F>
decltype(auto) RunInTransaction(TOwner &owner, F &&fn)
{
    owner.StartTransaction();
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F &>>) {
            fn();
            owner.Commit();
        } else {
            auto result = fn();
            owner.Commit();
            return result;
        }
    } catch (...) {
        try {
            owner.Rollback();
        } catch (...) {
        }
        throw;
    }
}
