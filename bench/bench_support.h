// Per-operation timings for the benchmarks. Google Benchmark reports the
// mean of each batch; a file write with an fsync has a long tail, so the
// budgets are checked against the median of single operations instead.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

class Samples {
public:
    using Clock = std::chrono::steady_clock;

    template <class F>
    void time(F&& f) {
        const auto t0 = Clock::now();
        f();
        ns_.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    }

    double quantileUs(double q) {
        if (ns_.empty()) return 0;
        std::vector<double> v = ns_;
        const auto k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
        return v[k] / 1000.0;
    }

    // p50_us is what bench/run.sh compares with the budget.
    void report(benchmark::State& state, const std::string& prefix = "") {
        state.counters[prefix + "p50_us"] = quantileUs(0.5);
        state.counters[prefix + "p90_us"] = quantileUs(0.9);
    }

private:
    std::vector<double> ns_;
};

}  // namespace bench
