#pragma once

#include <array>
#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "vm/debug_flags.h"
#include "vm/process/process.h"
#include "vm/process/stopping.h"

// The scheduler's own bookkeeping. Everybody else goes through scheduler.h and its neighbours.

namespace tarv {

/// The processes that share a set of windows, and so the events of those.
struct ds_pgrp {
    std::list<DsEvent> events;
    ProcessList blocked_members;
    int32_t references = 1;
    bool keymap = true;  // key presses pass through the key maps
};

/// By the last two digits of the id, and then the newest first. Programs that walk the processes see this order.
struct ListingOrder {
    bool operator()(int32_t a, int32_t b) const { return a % 100 != b % 100 ? a % 100 < b % 100 : a > b; }
};

/// What a runnable process gains in priority with each turn that it is passed over.
inline constexpr int32_t kPriorityStep = 20;

struct SchedulerState {
    ProcessList& queue(ProcessState state) { return queues[static_cast<size_t>(state)]; }

    std::unordered_map<int32_t, std::unique_ptr<mir_process>> processes;
    std::set<int32_t, ListingOrder> listing;
    std::array<ProcessList, static_cast<size_t>(ProcessState::kTerm) + 1> queues;  // that of kInit stays empty
    std::unordered_map<int32_t, ds_pgrp> groups;
    std::list<DsEvent> spare_events;  // so that steady traffic allocates nothing

    /// The process whose slice it is. Another may be the current one for a moment.
    mir_process* executing = nullptr;
    /// The XML handler that is given up when memory runs low.
    mir_process* low_memory_victim = nullptr;

    int32_t poll_counter = 0;
    int32_t poll_interval = 0;
    std::chrono::nanoseconds last_poll{};
    bool object_monitor_started = false;
    /// For the session timer: al_time of the last decision, and whether the runtime waits with no process to run.
    int64_t last_scheduled = 0;
    bool idle = false;
    /// The processes that sleep until a program that the shell server started for them ends: while there are any,
    /// waiting counts as activity.
    int32_t shell_waits = 0;
    std::optional<StopCause> stop;
};

SchedulerState& scheduler_state();

/// Whether -dbgsched asks for the scheduler's trace. A decision at every slice tests this before it formats a line.
inline bool schedule_debugging() {
    return debug_on(dbg::kScheduler);
}

/// A line of the trace that -dbgsched asks for; nothing without that option.
[[gnu::format(printf, 2, 3)]] void schedule_debug(const char* function, const char* format, ...);

}  // namespace tarv
