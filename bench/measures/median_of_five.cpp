/*
 * Times each of five runs on the steady clock and hands the middle one to the benchmark as manual
 * time, so the case must be registered with UseManualTime.
 */
#include "measures/median_of_five.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace tarv::test {

void median_of_five(benchmark::State& state, const std::function<void()>& work, const std::function<void()>& after,
                    int64_t items) {
    for (auto _ : state) {
        std::array<double, 5> seconds{};
        for (double& run : seconds) {
            const auto start = std::chrono::steady_clock::now();
            work();
            run = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            after();
        }
        std::ranges::sort(seconds);
        // Index 2 of the five sorted times is the median.
        state.SetIterationTime(seconds[2]);
    }
    state.SetItemsProcessed(items);
}

}  // namespace tarv::test
