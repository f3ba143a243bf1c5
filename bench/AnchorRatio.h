#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// Times a piece of work against its anchor in the same run. Every iteration prepares and times
// both, taking turns at going first so that both meet the same background load; `prepare` runs
// before each of them, untimed. The iteration time is the work's; the counters are the medians
// `work_ms` and `anchor_ms` and `ratio` = work ÷ anchor of the two medians. A side that returns
// false ends the benchmark with an error. Register with ->UseManualTime()->Iterations(n).
inline void MeasureAgainstAnchor(benchmark::State &state, const std::function<void()> &prepare,
                                 const std::function<bool()> &anchor,
                                 const std::function<bool()> &work)
{
    std::vector<double> anchors, works;
    const auto timed = [&](const std::function<bool()> &side, std::vector<double> &into) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = side();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        into.push_back(took.count());
        return ok;
    };
    for (auto _ : state) {
        const bool anchorFirst = anchors.size() % 2 == 0;
        if (anchorFirst && !timed(anchor, anchors)) {
            state.SkipWithError("the anchor failed");
            return;
        }
        if (!timed(work, works)) {
            state.SkipWithError("the work failed");
            return;
        }
        if (!anchorFirst && !timed(anchor, anchors)) {
            state.SkipWithError("the anchor failed");
            return;
        }
        state.SetIterationTime(works.back());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    const double a = median(anchors), w = median(works);
    state.counters["anchor_ms"] = a * 1000;
    state.counters["work_ms"] = w * 1000;
    state.counters["ratio"] = a > 0 ? w / a : 0;
}
