#pragma once

#include <vector>

#include "debug/profiler/profile_state.h"

// The orders of records and arcs in the reports. A time is compared by the sum of the whole seconds of its parts,
// then by the sum of their nanoseconds, then by the count.

namespace tarv::profiler {

enum class RecordOrder { kCpu, kRunTime, kCpuWithDescendants, kRunTimeWithDescendants };
/// Descending.
void sort_records(std::vector<ProfRecord*>& records, RecordOrder order);

enum class ArcOrder { kChildCpu, kParentCpu, kChildRunTime, kParentRunTime };
void sort_arcs(std::vector<uint32_t>& arcs, const ProfState& state, ArcOrder order);

/// Of sums: seconds, then nanoseconds.
struct TimeKey {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    auto operator<=>(const TimeKey&) const = default;
};
TimeKey cpu_key(std::initializer_list<const ProfTimes*> times);
TimeKey run_key(std::initializer_list<const ProfTimes*> times);

}  // namespace tarv::profiler
