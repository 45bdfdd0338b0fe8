// SQLite's small allocations served from pools of fixed sizes.
//
// The SQLite we link is built without its per-connection lookaside memory, so
// every parse tree, program, cursor and schema object is a malloc() of its
// own: tens of thousands per schema step. Against a large schema (thousands of
// tables, each with its columns and indexes held by SQLite) the C library's
// heap grows many small free chunks, and each malloc then spends its time
// sorting them. Here an allocation of up to kLargest bytes takes a chunk of
// its size class from the calling thread's free list, carved from 64 KB slabs;
// freeing puts it on the freeing thread's list. Larger ones go to malloc().
// The slabs are kept for the process's life: what the pools hold is the
// most SQLite ever held at once in small pieces. A thread's lists go to a
// shared pool when it ends, and the next thread to run short takes them.
#include "orv_lib/platform/sqlserver/tsql_engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define ORV_SQLITE_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_SQLITE_POOLS 0
#endif
#endif
#ifndef ORV_SQLITE_POOLS
#define ORV_SQLITE_POOLS 1
#endif

namespace TSql {

// Under AddressSanitizer SQLite keeps its own malloc(), so that the checker
// sees every block.
#if ORV_SQLITE_POOLS
namespace {

// Every chunk starts with 8 bytes: its usable size in the low 32 bits (the
// low bit marks one taken from malloc()) and its size class above them.
// Usable sizes are multiples of 8, so the pointers SQLite gets are 8-byte
// aligned, as it asks.
constexpr std::size_t kHeader = 8;
constexpr std::size_t kLargest = 4096;
constexpr std::size_t kSlab = 64 * 1024;

// Size classes: 8..128 by 8, ..512 by 32, ..2048 by 128, ..4096 by 256.
constexpr int kClasses = 16 + 12 + 12 + 8;

constexpr int ClassOf(std::size_t n)
{
    if (n <= 128)
        return n <= 8 ? 0 : int((n - 1) / 8);
    if (n <= 512)
        return 16 + int((n - 129) / 32);
    if (n <= 2048)
        return 28 + int((n - 513) / 128);
    return 40 + int((n - 2049) / 256);
}

constexpr std::size_t SizeOf(int c)
{
    if (c < 16)
        return std::size_t(c + 1) * 8;
    if (c < 28)
        return 128 + std::size_t(c - 15) * 32;
    if (c < 40)
        return 512 + std::size_t(c - 27) * 128;
    return 2048 + std::size_t(c - 39) * 256;
}

static_assert(ClassOf(kLargest) == kClasses - 1 && SizeOf(kClasses - 1) == kLargest);
static_assert(ClassOf(128) == 15 && ClassOf(129) == 16 && SizeOf(16) == 160);
static_assert(ClassOf(512) == 27 && ClassOf(513) == 28 && ClassOf(2048) == 39 && ClassOf(2049) == 40);

// The header of a pooled chunk for each multiple of 8 up to kLargest (every
// size in (8(k-1), 8k] has the class of 8k): looked up, not worked out, on
// every allocation.
struct HeaderTable
{
    std::uint64_t of[kLargest / 8 + 1];
    constexpr HeaderTable() : of()
    {
        for (std::size_t k = 0; k <= kLargest / 8; ++k) {
            const int c = ClassOf(k * 8);
            of[k] = SizeOf(c) | (std::uint64_t(c) << 32);
        }
    }
};
constexpr HeaderTable kHeaders;
static_assert(ClassOf(1) == ClassOf(8) && ClassOf(121) == ClassOf(128) && ClassOf(130) == ClassOf(136));

constexpr int ClassIn(std::uint64_t header) { return int(header >> 32); }
constexpr std::size_t UsableIn(std::uint64_t header) { return std::size_t(header & 0xFFFFFFFFu); }

struct FreeChunk
{
    FreeChunk *next;
};

// The lists of threads that have ended.
struct SharedPool
{
    std::mutex lock;
    FreeChunk *lists[kClasses] = {};
    std::atomic<int> filled{0};   // how many of the lists hold chunks
};

SharedPool &Shared()
{
    static SharedPool *pool = new SharedPool;   // outlives every thread's last free
    return *pool;
}

// Trivially destructible, so that it stays usable through the thread's end
// (a connection held by another thread-local object may be closed after the
// guard below has given the lists away; then the shared pool serves).
struct ThreadPool
{
    FreeChunk *lists[kClasses];
    char *slab;
    std::size_t left;
    bool armed;   // the guard below is made
    bool ended;   // the lists went to the shared pool
};

thread_local ThreadPool local{};

struct ThreadEnd
{
    bool armed = false;
    ~ThreadEnd()
    {
        SharedPool &shared = Shared();
        std::lock_guard<std::mutex> hold(shared.lock);
        for (int c = 0; c < kClasses; ++c) {
            FreeChunk *head = local.lists[c];
            if (!head)
                continue;
            FreeChunk *tail = head;
            while (tail->next)
                tail = tail->next;
            if (!shared.lists[c])
                shared.filled.fetch_add(1, std::memory_order_relaxed);
            tail->next = shared.lists[c];
            shared.lists[c] = head;
            local.lists[c] = nullptr;
        }
        local.ended = true;
    }
};

thread_local ThreadEnd threadEnd;

// Makes the guard, whose destructor runs at the thread's end.
void Arm(ThreadPool &tp)
{
    threadEnd.armed = true;
    tp.armed = true;
}

void *TakeShared(int c)
{
    SharedPool &shared = Shared();
    if (shared.filled.load(std::memory_order_relaxed) == 0)
        return nullptr;
    std::lock_guard<std::mutex> hold(shared.lock);
    FreeChunk *head = shared.lists[c];
    if (!head)
        return nullptr;
    if (local.ended) {
        shared.lists[c] = head->next;
    } else {
        shared.lists[c] = nullptr;
        local.lists[c] = head->next;
    }
    if (!shared.lists[c])
        shared.filled.fetch_sub(1, std::memory_order_relaxed);
    return head;
}

// The thread's lists, when they are its own to use (the guard is made and
// the thread has not ended); else null, the guard made on the way.
ThreadPool *OwnLists()
{
    ThreadPool &tp = local;
    if (tp.ended)
        return nullptr;
    if (!tp.armed)
        Arm(tp);
    return &tp;
}

// What PoolMalloc does past a chunk from the thread's own list: a chunk of
// the shared pool, of a slab, or of malloc() once the thread has ended.
[[gnu::noinline]] void *MallocElsewhere(std::uint64_t header)
{
    const int c = ClassIn(header);
    ThreadPool *own = OwnLists();
    if (own) {
        if (FreeChunk *f = own->lists[c]) {
            own->lists[c] = f->next;
            auto *p = reinterpret_cast<std::uint64_t *>(f);
            *p = header;
            return p + 1;
        }
    }
    if (void *shared = TakeShared(c)) {
        auto *p = static_cast<std::uint64_t *>(shared);
        *p = header;
        return p + 1;
    }
    const std::size_t chunk = kHeader + UsableIn(header);
    if (!own) {
        // After the thread's lists were given away: a chunk of its own, freed to the shared pool.
        auto *p = static_cast<std::uint64_t *>(std::malloc(chunk));
        if (!p)
            return nullptr;
        *p = header;
        return p + 1;
    }
    ThreadPool &tp = *own;
    if (tp.left < chunk) {
        // What is left of the old slab stays unused: at most one chunk of the largest class.
        tp.slab = static_cast<char *>(std::malloc(kSlab));
        if (!tp.slab) {
            tp.left = 0;
            return nullptr;
        }
        tp.left = kSlab;
    }
    auto *p = reinterpret_cast<std::uint64_t *>(tp.slab);
    tp.slab += chunk;
    tp.left -= chunk;
    *p = header;
    return p + 1;
}

[[gnu::noinline]] void *MallocLarge(std::size_t size)
{
    auto *p = static_cast<std::uint64_t *>(std::malloc(kHeader + ((size + 7) & ~std::size_t(7))));
    if (!p)
        return nullptr;
    *p = ((size + 7) & ~std::uint64_t(7)) | 1;
    return p + 1;
}

// The common case inline, with nothing to save: a chunk off the thread's own list.
void *PoolMalloc(int n)
{
    if (n <= 0)
        n = 1;
    const std::size_t size = std::size_t(n);
    if (size > kLargest) [[unlikely]]
        return MallocLarge(size);
    const std::uint64_t header = kHeaders.of[(size + 7) / 8];
    ThreadPool &tp = local;
    if (tp.armed && !tp.ended) [[likely]] {
        const int c = ClassIn(header);
        if (FreeChunk *f = tp.lists[c]) [[likely]] {
            tp.lists[c] = f->next;
            auto *p = reinterpret_cast<std::uint64_t *>(f);
            *p = header;
            return p + 1;
        }
    }
    return MallocElsewhere(header);
}

// What PoolFree does past the thread's own list: a large chunk back to
// free(), or the shared pool's once the thread has ended.
[[gnu::noinline]] void FreeElsewhere(void *mem)
{
    std::uint64_t *p = static_cast<std::uint64_t *>(mem) - 1;
    const std::uint64_t head = *p;
    if (head & 1) {
        std::free(p);
        return;
    }
    const int c = ClassIn(head);
    auto *f = reinterpret_cast<FreeChunk *>(p);
    if (ThreadPool *own = OwnLists()) {
        f->next = own->lists[c];
        own->lists[c] = f;
        return;
    }
    SharedPool &shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    if (!shared.lists[c])
        shared.filled.fetch_add(1, std::memory_order_relaxed);
    f->next = shared.lists[c];
    shared.lists[c] = f;
}

// The common case inline, with nothing to save: a pooled chunk onto the thread's own list.
void PoolFree(void *mem)
{
    if (!mem)
        return;
    auto *p = static_cast<std::uint64_t *>(mem) - 1;
    const std::uint64_t head = *p;
    ThreadPool &tp = local;
    if (!(head & 1) && tp.armed && !tp.ended) [[likely]] {
        const int c = ClassIn(head);
        auto *f = reinterpret_cast<FreeChunk *>(p);
        f->next = tp.lists[c];
        tp.lists[c] = f;
        return;
    }
    FreeElsewhere(mem);
}

int PoolSize(void *mem)
{
    if (!mem)
        return 0;
    return int(UsableIn(*(static_cast<std::uint64_t *>(mem) - 1)) & ~std::size_t(1));
}

int PoolRoundup(int n)
{
    if (n <= 0)
        return 8;
    if (std::size_t(n) > kLargest)
        return (n + 7) & ~7;
    return int(UsableIn(kHeaders.of[(std::size_t(n) + 7) / 8]));
}

void *PoolRealloc(void *mem, int n)
{
    if (!mem)
        return PoolMalloc(n);
    const int had = PoolSize(mem);
    if (n > 0 && PoolRoundup(n) == had)
        return mem;
    void *moved = PoolMalloc(n);
    if (!moved)
        return nullptr;   // SQLite keeps the old block
    std::memcpy(moved, mem, std::size_t(std::min(had, n)));
    PoolFree(mem);
    return moved;
}

int PoolInit(void *) { return SQLITE_OK; }
void PoolShutdown(void *) {}

} // namespace
#endif

bool InstallSqlitePools()
{
#if ORV_SQLITE_POOLS
    static const sqlite3_mem_methods methods = {PoolMalloc, PoolFree,  PoolRealloc, PoolSize,
                                                PoolRoundup, PoolInit, PoolShutdown, nullptr};
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
#else
    return false;
#endif
}

} // namespace TSql
