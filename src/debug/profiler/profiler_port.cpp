/*
 * Forwards the machine's profiling events to the call-graph functions that do the work, and
 * installs itself as the machine's profiler. Function entry and exit open and close arcs, waits
 * are bracketed by a begin and an end, and the end of a process goes to prof_process_end.
 */
#include "debug/profiler/profiler_port.h"

#include "debug/profiler/call_graph.h"
#include "debug/profiler/profile_end.h"

namespace tarv::profiler {

bool CallGraphProfiler::init_profile_mode(std::string_view name, uint32_t /*object_flags*/, mir_process& process,
                                          const mir_process& creator) {
    return profiler::init_profile_mode(name, process, creator);
}

void CallGraphProfiler::open_arc(mir_process& process, const FunctionEntry& function) {
    sys_t_auto_on(process, function);
}

void CallGraphProfiler::close_arc(mir_process& process, const CallFrame& frame) {
    sys_t_auto_off(process, frame);
}

void CallGraphProfiler::switched(mir_process& from, mir_process& to) {
    // Either side may have no state, since a process gets one only at its first event; a switch
    // alone does not start a profile.
    if (state_of(from)) prof_sample_times(from);
    if (state_of(to)) prof_sleep_arc(to);
}

void CallGraphProfiler::wait_begins(mir_process& process, ProfileWaitKind kind) {
    sys_s_auto_on(process, static_cast<int32_t>(kind));
}

void CallGraphProfiler::wait_ends(mir_process& process, ProfileWaitKind kind, std::string_view name,
                                  std::string_view key, std::string_view text) {
    sys_s_auto_off(process, static_cast<int32_t>(kind), name, key, text);
}

void CallGraphProfiler::wait_ends_with(mir_process& process, ProfileWaitKind kind, std::string_view name,
                                       std::string_view key, int32_t partner, std::string_view text) {
    sys_s_auto_off_link(process, static_cast<int32_t>(kind), name, key, partner, text);
}

void CallGraphProfiler::process_ending(mir_process& process, ExitReason reason) {
    prof_process_end(process, reason);
}

void plug_in_profiler() {
    // Static, because the ports keep plain pointers to these two objects after this function has
    // returned.
    static CallGraphProfiler profiler;
    static DatabaseHooks database;
    ports().profiler = &profiler;
    builtins::database_profiler = &database;
}

}  // namespace tarv::profiler
