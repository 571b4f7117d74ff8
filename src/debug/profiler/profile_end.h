#pragma once

#include <string>

#include "debug/profiler/profile_settings.h"
#include "vm/process/scheduler.h"

// The end of a profile: its close, the lists that its report walks, and the report files.

namespace tarv::profiler {

/// When a process ends: notes it for later links, and writes its report as its settings ask.
void prof_process_end(mir_process& process, ExitReason reason);

/// Closes the open activations and the timers, and computes the totals. 0, or -1 when the process has no profile.
/// `ending` is for a process whose frames go: one that runs on keeps them as they are.
int32_t prof_close(mir_process& process, bool ending = false);

void prof_collect(ProfState& state, const mir_process& process);

/// The page of the runtime's settings and files, with the first report.
void prof_system_page(const std::string& file);
void prof_open_report_file(mir_process& process, const std::string& file, ReportKind kind);
void prof_start_printer(const std::string& file);

}  // namespace tarv::profiler
