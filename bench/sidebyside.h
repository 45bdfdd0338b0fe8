#pragma once
// Figures of a side-by-side benchmark: ours and the anchor's, one per round,
// reported as their medians (less moved by a busy machine) with their ratio,
// the lowest and highest ratio of one round and the machine's load.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

// The CPU time of the calling thread in seconds: the work of a part that
// runs in it, apart from the waits for the disk and for a busy machine.
inline double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

inline double MedianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

inline void ReportSideBySide(benchmark::State &state, const std::vector<double> &own,
                             const std::vector<double> &anchor, const char *ownName, const char *anchorName)
{
    const double o = MedianOf(own), a = MedianOf(anchor);
    state.counters[ownName] = o;
    state.counters[anchorName] = a;
    state.counters["ratio"] = a > 0 ? o / a : 0.0;
    double lo = 0, hi = 0;
    for (size_t i = 0; i < std::min(own.size(), anchor.size()); ++i) {
        if (anchor[i] <= 0)
            continue;
        const double r = own[i] / anchor[i];
        lo = lo == 0 ? r : std::min(lo, r);
        hi = std::max(hi, r);
    }
    state.counters["ratio_lo"] = lo;
    state.counters["ratio_hi"] = hi;
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load1"] = load[0];
}
