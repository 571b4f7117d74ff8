// How a benchmark of one iteration times work that it repeats, for a figure that one slow run does not move.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

namespace tarv::test {

/// Runs `work` five times in the case's one iteration, `after` behind each run and outside the clock, and reports
/// the median of the five runs and `items` as the items that one run processes.
void median_of_five(benchmark::State& state, const std::function<void()>& work, const std::function<void()>& after,
                    int64_t items);

}  // namespace tarv::test
