#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// Times an operation of the programs and its anchor (the least work that does the same) in
// every iteration, in turns, so both see the same machine. The iteration time is the
// operation's; the counters give both medians in milliseconds and `ratio`, operation ÷ anchor.
inline void RunAgainstAnchor(benchmark::State &state, const std::function<void()> &operation,
                             const std::function<void()> &anchor)
{
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](const std::function<void()> &work) {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::vector<double> ours, anchors;
    bool anchorFirst = false;
    for (auto _ : state) {
        double a = 0, o = 0;
        if (anchorFirst) {
            a = seconds(anchor);
            o = seconds(operation);
        } else {
            o = seconds(operation);
            a = seconds(anchor);
        }
        anchorFirst = !anchorFirst;
        ours.push_back(o);
        anchors.push_back(a);
        state.SetIterationTime(o);
    }
    const auto median = [](std::vector<double> v) {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double o = median(ours), a = median(anchors);
    state.counters["ms"] = o * 1000;
    state.counters["anchor_ms"] = a * 1000;
    state.counters["ratio"] = a > 0 ? o / a : 0;
}
