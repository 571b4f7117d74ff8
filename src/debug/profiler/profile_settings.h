#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "debug/profiler/profile_state.h"

// Which processes are profiled, what their reports hold, and what the runtime remembers of ended ones.

namespace tarv::profiler {

enum class ReportKind : int32_t { kUnwritten = 0, kNone = 1, kHeaderOnly = 2, kFull = 3 };

struct EndedProcess {
    std::string start_session;  // at most 19 characters
    ReportKind kind = ReportKind::kUnwritten;
};

struct ProfileRuntime {
    ProfMode global;
    bool global_ready = false;
    bool always_flush_told = false;
    int32_t stdlib_reports = 0;
    bool system_page_written = false;
    std::vector<EndedProcess> ended;  // by process id
    std::string printer_object = "ottstpprofprint";
    std::string tools_version;  // read with the first report
    bool tools_version_read = false;
};

/// The runtime's; a test may reset it.
ProfileRuntime& profile_runtime();

/// The runtime's, which the resources give at its first use.
ProfMode& prof_mode_global();
/// The settings that apply to the process.
const ProfMode& mode_of(const mir_process& process);

/// Whether the process is to be profiled; the caller sets CPU_PROFILE by it.
bool init_profile_mode(std::string_view name, mir_process& process, const mir_process& creator);
bool prof_mode_matches(std::string_view object_name, const ProfMode& mode);
ReportKind prof_report_kind(const mir_process& process);

/// The report's session name, with its trailing blanks and what could lead out of the directory taken off.
std::string report_name(std::string_view session);
/// Where the reports go, for these settings.
std::string report_directory(const ProfMode& mode);

}  // namespace tarv::profiler
