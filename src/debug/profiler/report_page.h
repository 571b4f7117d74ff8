#pragma once

#include "debug/profiler/html_page.h"
#include "debug/profiler/profile_settings.h"

namespace tarv::builtins {
class ToolsTableReader;
}

// The pages of the reports: the system page of the runtime, and the call graph of one process.

namespace tarv::profiler {

/// Where the version of the 4GL tools is read from; none gives "(qdm error 0)".
void set_tools_table(builtins::ToolsTableReader* reader);

void write_system_page(HtmlPage& page);

/// Puts each arc into the parent and child lists of its records, for the call graph.
void prof_link_arcs(HtmlPage& page, mir_process& process);
/// Nothing for a process without a profile.
void prof_report_page(HtmlPage& page, mir_process& process, ReportKind kind);

}  // namespace tarv::profiler
