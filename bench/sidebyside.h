#pragma once
// Figures of a side-by-side benchmark: ours and the anchor's, one per round,
// reported as their medians (less moved by a busy machine) with their ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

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
}
