// The least that the interpreter needs around it: processes take turns until none can run, and nothing is traced.

#include <list>

#include "vm/diagnostics.h"
#include "vm/machine.h"
#include "vm/process/scheduler.h"
#include "vm/stack_traces.h"

namespace tarv {
namespace {

// Owns the processes, in the order of their turns.
std::list<std::unique_ptr<mir_process>> processes;

}  // namespace

bool schedule(ScheduleRequest request) {
    if (request == ScheduleRequest::kChoose) {
        // The root becomes current first, so that the current process is not one of those
        // destroyed on the next line.
        make_current(machine().root.get());
        processes.remove_if([](const auto& process) { return process->state == ProcessState::kTerm; });
        // Sleeping processes are passed over but keep their place in the list.
        const auto next = std::ranges::find(processes, ProcessState::kRun, &mir_process::state);
        if (next == processes.end()) return true;
        make_current(next->get());
        // The chosen process goes to the end, so the others come first next time: from a, b, c, a
        // runs and b, c, a remains.
        processes.splice(processes.end(), processes, next);
    }
    mir_process& process = *current_process();
    // The slice is refilled first and then added to ticks: a time_slice of 8 adds 8. For requests
    // other than kChoose, the current process simply gets a new slice.
    process.ticks += process.cpu.slice = process.time_slice;
    return request == ScheduleRequest::kLeaveLoop;
}

mir_process& process_table_insert(std::unique_ptr<mir_process> process) {
    return *processes.emplace_back(std::move(process));
}

void discard_unstarted_process(mir_process& process) {
    // Destroys the process, so the caller's reference must not be used afterwards.
    processes.remove_if([&](const auto& other) { return other.get() == &process; });
}

void process_terminate(mir_process& process, ExitReason) {
    // The process is only marked here; schedule() destroys it at the next kChoose, so the built-in
    // that ended it can still return through it.
    process.state = ProcessState::kTerm;
    process.cpu.flags |= CPU_EXIT;
    process.end_slice();
}

void make_running(mir_process& process) {
    process.state = ProcessState::kRun;
}
void make_sleeping(mir_process& process) {
    process.state = ProcessState::kSleep;
}
void ds_send_message(int32_t pid, MessageKind kind, std::string_view text) {
    ports().display->send_message(pid, kind, text);
}

void enrol_root_process(mir_process&) {}
// Empty even while `processes` holds some.
std::vector<mir_process*> processes_in(ProcessState) {
    return {};
}
void process_startup_events(mir_process&, mir_process&) {}
void trace_print(const char*, ...) {}
void process_info(mir_process&) {}
void debug_stack_trace(ArgumentMode) {}
void debug_trace_line(ArgumentMode, std::string_view) {}
void debug_flow_trace(BuiltinCall&, FlowPoint) {}
std::string debug_symbol_text(const mir_symbol&) {
    return {};
}
std::string debug_symbol_line(const mir_symbol*) {
    return {};
}
mir_symbol* debug_lookup_symbol(std::string_view) {
    return nullptr;
}

}  // namespace tarv
