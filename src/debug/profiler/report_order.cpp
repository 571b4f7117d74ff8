/*
 * Sorts the records and arcs of a profile by CPU or run time for the report pages. Both sorts
 * build a key of summed times and the count, and both are stable, so equal entries keep the order
 * they came in.
 */
#include "debug/profiler/report_order.h"

#include <algorithm>
#include <tuple>

namespace tarv::profiler {
namespace {

void add(TimeKey& key, const ProfTime& time) {
    // No carry is made: 0.6 s and 0.6 s give 0 seconds and 1,200,000,000 nanoseconds, which ranks
    // below 1 second and 0.
    key.seconds += time.seconds;
    key.nanoseconds += time.nanoseconds;
}

// The plain orders use tot_self_b, which must have been totalled before; the others add up
// tot_self and tot_desc.
TimeKey record_key(const ProfRecord& record, RecordOrder order) {
    switch (order) {
        case RecordOrder::kCpu: return cpu_key({&record.tot_self_b});
        case RecordOrder::kRunTime: return run_key({&record.tot_self_b});
        case RecordOrder::kCpuWithDescendants: return cpu_key({&record.tot_self, &record.tot_desc});
        case RecordOrder::kRunTimeWithDescendants: return run_key({&record.tot_self, &record.tot_desc});
    }
    return {};
}

}  // namespace

TimeKey cpu_key(std::initializer_list<const ProfTimes*> times) {
    TimeKey key;
    for (const ProfTimes* time : times) {
        add(key, time->user);
        add(key, time->system);
    }
    return key;
}

TimeKey run_key(std::initializer_list<const ProfTimes*> times) {
    TimeKey key;
    for (const ProfTimes* time : times) add(key, time->run);
    return key;
}

void sort_records(std::vector<ProfRecord*>& records, RecordOrder order) {
    std::ranges::stable_sort(records, [order](const ProfRecord* a, const ProfRecord* b) {
        return std::tuple(record_key(*a, order), a->count) > std::tuple(record_key(*b, order), b->count);
    });
}

void sort_arcs(std::vector<uint32_t>& arcs, const ProfState& state, ArcOrder order) {
    const bool cpu = order == ArcOrder::kChildCpu || order == ArcOrder::kParentCpu;
    // Children run from the largest down and parents from the smallest up, which puts the
    // costliest of each next to the record's own line in the call graph.
    const bool descending = order == ArcOrder::kChildCpu || order == ArcOrder::kChildRunTime;
    const auto key = [&](uint32_t index) {
        const ProfArc& arc = state.arcs[index];
        return std::tuple(cpu ? cpu_key({&arc.tot_self, &arc.tot_desc}) : run_key({&arc.tot_self, &arc.tot_desc}),
                          arc.count);
    };
    std::ranges::stable_sort(arcs,
                             [&](uint32_t a, uint32_t b) { return descending ? key(a) > key(b) : key(a) < key(b); });
}

}  // namespace tarv::profiler
