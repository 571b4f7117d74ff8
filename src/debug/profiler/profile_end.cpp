/*
 * Closes a profile and writes its report. prof_process_end runs the whole path: it picks the kind
 * of report, notes the process, has prof_close end what is still open, collect the records and add
 * up the totals, and then writes the files. A program can also have a profile closed while its
 * process runs on. The order within a close matters, because the hooks work only on an open
 * profile and the ranks come from the sorted list. A file that cannot be written leads to a
 * message and does not stop the process.
 */
#include "debug/profiler/profile_end.h"

#include "debug/profiler/call_graph.h"
#include "debug/profiler/html_page.h"
#include "debug/profiler/report_order.h"
#include "debug/profiler/report_page.h"
#include "env/files/directories.h"
#include "env/settings/variables.h"
#include "env/streams/stream.h"
#include "env/time/clock.h"
#include "platform/process.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/interpreter/call_frames.h"
#include "vm/machine.h"
#include "vm/process/creation.h"
#include "vm/stack_traces.h"
#include "vm/user_messages.h"

namespace tarv::profiler {
namespace {

constexpr size_t kMaxEndedSession = 19;

bool traces(int32_t level) {
    return trace_level() >= level;
}

void note_ended(const mir_process& process, ReportKind kind) {
    if (process.pid < 0) return;
    std::vector<EndedProcess>& ended = profile_runtime().ended;
    if (process.pid >= std::ssize(ended)) ended.resize(2 * ended.size() + 2 * process.pid);
    ended[process.pid] = {process.start_session.substr(0, kMaxEndedSession), kind};
}

void flow_line(const CallFrame& frame) {
    if (!debug_on(dbg::kFlow)) return;
    const std::string label = debug_on(dbg::kCheckedLoop)
                                  ? formatted("%8d: Flow:P<<-- ", elapsed_millis() - frame.start_ms)
                                  : std::string("Flow:P<<-- ");
    debug_trace_line(flow_argument_mode(), label);
}

/// The frames of a process that ends are taken off its stack; one that runs on keeps them, with their active calls.
void close_activations(mir_process& process, ProfState& state, bool ending) {
    // A wait or a built-in that is still open has to end before the function frames are closed
    // from the top down.
    if (state.current && state.current->special_open) {
        if (traces(4)) trace_print("prof_close: handle pending sys_s_auto_off()\n");
        sys_s_auto_off(process, state.current->special_id, "during process_exit", "exit", "exit");
    }
    if (state.current && state.current->kind == RecordKind::kBuiltin) {
        if (traces(4)) trace_print("prof_close: handle pending sys_s_auto_off()\n");
        sys_b_auto_off(process, "forced close during process_exit");
    }
    std::vector<CallFrame>& frames = process.cpu.frames;
    // With three frames this handles 2 and 1 and leaves the bottom one, also when the process
    // ends. The pop comes last, as sys_t_auto_off_frame needs the frame to be still on the stack.
    for (size_t frame = frames.size(); frame-- > 1;) {
        if (frames[frame].function && !state.stack.empty()) {
            // A process that runs on will return from these calls later, so its counts of active
            // calls must stay as they are.
            if (ending) --frames[frame].function->active_calls;
            flow_line(frames[frame]);
            sys_t_auto_off_frame(process, frame);
        }
        if (ending) pop_frame(process.cpu);
    }
    // What is left on the stack had no frame to close it. The extra count keeps these records in
    // the totals, which leave out records with a count of 0.
    for (ProfRecord* record : state.stack) ++record->count;
    state.stack.clear();
    state.top_level.tot_desc = state.top_level.cur_desc;
}

void sum_totals(ProfState& state) {
    sort_records(state.items, RecordOrder::kCpu);
    ProfTimes totals;
    for (const ProfRecord* record : state.items) {
        if (record->count == 0) continue;
        if (traces(5)) {
            trace_print("%-30.30s count %5u cpu time %7.3f rtime %7.3f\n",
                        prof_display_name(*record, false, false).c_str(), record->count, record->tot_self.cpu(),
                        record->tot_self.run.in_seconds());
        }
        add_times(totals, record->tot_self);
    }
    state.total_utime = totals.user.in_seconds();
    state.total_stime = totals.system.in_seconds();
    state.total_rtime = totals.run.in_seconds();
    for (size_t index = 0; index < state.items.size(); ++index)
        state.items[index]->rank = static_cast<int32_t>(index) + 1;
}

void stop_timers(ProfState& state, const ProfSample& sample) {
    for (const std::unique_ptr<ProfRecord>& timer : state.timers) {
        if (!timer || !timer->timer_running) continue;
        ++timer->count;
        timer->timer_running = false;
        timer->timer_mark = false;
        // The interval is counted even when its earlier sample was bad, but then no time is
        // charged for it.
        if (!timer->last.bad) prof_charge(*timer, sample);
    }
}

void trace_sum(const char* format, const std::string& name, const ProfTimes& sum) {
    if (traces(5))
        trace_print(format, name.c_str(), sum.user.in_seconds(), sum.system.in_seconds(), sum.run.in_seconds());
}

constexpr const char* kAddToTotals = " add %s to totals";

// Sums functions, built-ins and specials apart for the trace, and then together into the header's
// tot_self_b, which is reset first. The sums in state.specials are added to without a reset, so
// this may run only once for a profile; prof_close sees to that with its closed flag.
void sum_object(ProfState& state, ObjectProfile& object) {
    ProfRecord& header = object.header;
    header.owner = object.instance;
    header.functions.clear();
    header.tot_self_b = {};
    ProfTimes functions, builtins, specials;
    for (ProfRecord& record : object.functions) {
        header.functions.push_back(&record);
        if (record.count == 0) continue;
        sum_prof_time(functions, record.tot_self, kAddToTotals, record.name);
        // The depth records carry time of their own, which sum_totals likewise adds beside that of
        // the function's record. The walk ends at the first gap: with max_depth 4 and no entry at
        // 3, only depths 1 and 2 are added.
        for (int32_t depth = 1; depth <= record.max_depth; ++depth) {
            if (depth >= std::ssize(record.depth_table) || !record.depth_table[depth]) break;
            sum_prof_time(functions, record.depth_table[depth]->tot_self, kAddToTotals, record.name);
        }
    }
    for (ProfRecord& record : object.builtins) {
        if (record.count != 0) sum_prof_time(builtins, record.tot_self, kAddToTotals, record.name);
    }
    for (ProfRecord& record : object.specials) {
        if (record.count == 0) continue;
        sum_prof_time(specials, record.tot_self, kAddToTotals, record.name);
        sum_prof_time(state.specials[record.special_id].tot_self, record.tot_self, " add %s to totals of specials",
                      record.name);
    }
    for (const ProfTimes* sum : {&functions, &builtins, &specials}) add_times(header.tot_self_b, *sum);
    trace_sum("3gl   function sum for %s: utime %7.3f stime %7.3f rtime %7.3f\n", header.name, functions);
    trace_sum("vekta function sum for %s: utime %7.3f stime %7.3f rtime %7.3f\n", header.name, builtins);
    trace_sum("specials sum for %s: utime %7.3f stime %7.3f rtime %7.3f\n", header.name, specials);
}

// The result is the place in the list, from 1, so sql.fetch gives 3. Another name gives 0, which
// prof_collect takes as no query.
int32_t query_kind(std::string_view name) {
    constexpr std::string_view kQueries[] = {"sql.parse", "sql.exec", "sql.fetch", "sql.skip.rows"};
    const auto found = std::ranges::find(kQueries, name);
    return found == std::end(kQueries) ? 0 : static_cast<int32_t>(found - std::begin(kQueries)) + 1;
}

// For runtime process 4711 and process 3 with session a/b and directory /tmp, the report goes to
// /tmp/profile.4711.a_b.3.html. The system page, /tmp/profile.4711.html, is written once, in the
// directory of the first process that reports.
void write_report_files(mir_process& process, ReportKind kind) {
    const ProfMode& mode = mode_of(process);
    const std::string directory = report_directory(mode);
    const std::string file = formatted("%s/profile.%d.%s.%d.html", directory.c_str(), platform::process_id(),
                                       report_name(process.session_name).c_str(), process.pid);
    if (!std::exchange(profile_runtime().system_page_written, true)) {
        const std::string system_page = formatted("%s/profile.%d.html", directory.c_str(), platform::process_id());
        prof_system_page(system_page);
        prof_start_printer(system_page);
    }
    prof_open_report_file(process, file, kind);
    if (!mode.prof_client.empty()) prof_start_printer(file);
}

}  // namespace

void prof_process_end(mir_process& process, ExitReason reason) {
    ProcessProfile& profile = profile_of(process);
    // Only the first call for a process has an effect. The guard must stay ahead of
    // prof_report_kind, which can raise a counter at each call.
    if (std::exchange(profile.ended, true)) return;
    const ReportKind kind = prof_report_kind(process);
    note_ended(process, kind);
    if (kind != ReportKind::kHeaderOnly && kind != ReportKind::kFull) return;
    profile.end_reason = reason == ExitReason::kKilled       ? EndReason::kKilled
                         : reason == ExitReason::kFatalError ? EndReason::kError
                                                             : EndReason::kNone;
    prof_close(process, true);
    write_report_files(process, kind);
}

int32_t prof_close(mir_process& process, bool ending) {
    const CurrentProcessScope current(process);
    ProfState* const state = state_of(process);
    if (!state) return -1;
    // Taken before the closing work, so that user timers still running are not charged for it.
    const ProfSample final_sample = prof_take_sample(process, *state);
    if (!state->closed) {
        close_activations(process, *state, ending);
        prof_collect(*state, process);
        sum_totals(*state);
        // Set only after the activations are closed, because the hooks that close them do nothing
        // on a closed profile.
        state->closed = true;
        state->current = nullptr;
    }
    stop_timers(*state, final_sample);
    return 0;
}

void prof_collect(ProfState& state, const mir_process& /*process*/) {
    state.items.clear();
    state.objects.clear();
    state.queries.clear();
    // The lists hold addresses of records that lie in vectors, so a record added later could move
    // the others and leave the lists dangling. The closed flag, set right after, keeps the hooks
    // from adding one.
    state.items.push_back(&state.top_level);
    for (ObjectProfile& object : state.objects_data) {
        for (std::vector<ProfRecord>* records : {&object.functions, &object.builtins, &object.specials}) {
            for (ProfRecord& record : *records) state.items.push_back(&record);
        }
        sum_object(state, object);
        state.objects.push_back(&object.header);
    }
    for (ProfRecord& record : state.depth_records) state.items.push_back(&record);
    for (ObjectProfile& object : state.objects_data) {
        for (ProfRecord& record : object.builtins) {
            if (record.count != 0) record.query_kind = query_kind(record.name);
        }
    }
    for (ProfRecord* record : state.items) {
        if (record->query_kind != 0) state.queries.push_back(record);
    }
}

void prof_system_page(const std::string& file) {
    HtmlPage page;
    write_system_page(page);
    if (!page.write_to(file))
        ds_send_message(0, MessageKind::kError, formatted("Cannot open file '%s' for profile\n", file.c_str()));
}

void prof_open_report_file(mir_process& process, const std::string& file, ReportKind kind) {
    const CurrentProcessScope current(process);
    HtmlPage page;
    if (kind == ReportKind::kFull) {
        if (traces(5)) page.printf("Profile ARC's for process %s\n", html(process.session_name).c_str());
        prof_link_arcs(page, process);
    }
    prof_report_page(page, process, kind);
    if (!page.write_to(file)) {
        ds_send_message(process.pid, MessageKind::kError,
                        formatted("Cannot open file '%s' for profile\n", file.c_str()));
    }
}

void prof_start_printer(const std::string& file) {
    mir_process& process = *current_process();
    const std::string client = mode_of(process).prof_client;
    if (client.empty()) return;
    const std::string& object = profile_runtime().printer_object;
    mir_process* const printer = exec_process_ext(object, StartState::kRunning);
    if (!printer) return mir_fatal("Cannot find 3GL profiler '%s'\n", object.c_str());
    // Without the flag prof_report_kind answers kNone, and with is_printer init_profile_mode
    // answers false. A printer therefore gets no report of its own, which would start yet another
    // printer.
    printer->cpu.flags &= ~CPU_PROFILE;
    profile_of(*printer).is_printer = true;
    printer->argv = {file, client};
}

}  // namespace tarv::profiler
