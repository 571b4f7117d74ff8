#pragma once

#include <string>

#include "memory/allocator.h"
#include "util/strings.h"
#include "vm/process/process.h"

namespace tarv {

inline constexpr char kProcessListHeading[] = "   PID   PPID   PGRP SESSION            TICKS FLAGS    S CMP MEM";

/// All columns but the last, which is `process_memory`.
inline std::string process_list_columns(const mir_process& process) {
    return formatted("%6d %6d %6d %-15.15s %8d %08o %c %03d", process.pid, process.parent, process.group,
                     process.session_name.c_str(), process.ticks, process.cpu.flags,
                     "IRBST"[static_cast<int>(process.state)], process.company);
}

inline long long process_memory(const mir_process& process) {
    return malloc_totals(process.pool.id());
}

}  // namespace tarv
