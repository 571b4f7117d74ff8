/*
 * Decides at a source line whether a debugged process stops, holds it there and lets it go on.
 * debug_line is the entry: it attaches a record at need, finds the source's object and asks
 * stops_here, which reads the step count and frame limit that the resume operations left in the
 * record. A local stop runs the command loop inside debug_line. A remote one parks the process,
 * which comes back through debug_line in command mode until a resume operation has cleared
 * kStopped. The resume operations therefore work only between a stop and the next resume.
 */
#include "debug/debugger/stepping.h"

#include <chrono>
#include <limits>

#include "debug/debugger/breakpoints.h"
#include "debug/debugger/command_loop.h"
#include "debug/debugger/debugger.h"
#include "debug/debugger/entries.h"
#include "debug/debugger/messages.h"
#include "debug/debugger/source_view.h"
#include "display/diagnostics.h"
#include "platform/clock.h"
#include "vm/objects/instance.h"
#include "vm/process/creation.h"
#include "vm/process/scheduler.h"
#include "vm/settings.h"

namespace tarv::debugger {
namespace {

enum Notification : int32_t { kStoppedAtLine = 11, kContinued = 12 };

// Bytes from the start of a LINE instruction to the instruction after it, used to get from the
// process's position back to the LINE itself.
constexpr int32_t kLineLength = 6;
constexpr auto kSlowdownUnit = std::chrono::microseconds(1);
constexpr std::string_view kSpoolProgram = "ottstpdbgspool";

// A remote record needs neither a screen nor the setting. Without a record the process counts as
// local, so nothing is attached while there is no screen or the debugger is disabled.
bool gate_open(const DebugRecord* record) {
    if (record && record->remote()) return true;
    return the_debugger().screen && settings().disable_debugger == 0;
}

/// Ends the slice, and blocks the process until its debugger lets it go on.
void park(mir_process& process) {
    // CPU_REPEAT has the LINE run again once the process is let go, and CPU_RE_ENTRY makes
    // debug_line take that run as a return to the same stop, not as a new line to count.
    process.cpu.flags |= CPU_REPEAT | CPU_RE_ENTRY;
    process.end_slice();
    make_blocking(process);
}

/// The object of a source, loaded the first time; null when its text cannot be found.
DebugObject* enter_source(DebugRecord& record, std::string_view name) {
    if (const auto found = record.state.objects.find(name); found != record.state.objects.end()) {
        return found->second.get();
    }
    return debug_object_load(record, name);
}

// Runs for lines that are passed without a stop. The pause applies to remote records too; showing
// the line and moving the marker is only for local ones.
void animate(DebugRecord& record, DebugObject& object, int32_t line) {
    if (record.slowdown > 0) platform::pause(record.slowdown * kSlowdownUnit);
    if (!record.history || !(*record.history)[0].starts_with("CC") || record.remote()) return;
    debug_show_line(record, object, line);
    debug_move_marker(record, object, line);
}

// A positive step_count is the number of lines still to go, a negative one the number of
// breakpoints, and zero stops at once. A step of 3 goes 3, 2, 1, 0 and stops on the third line; a
// continue of 2 starts at -2 and stops at the second breakpoint.
bool stops_here(DebugRecord& record, DebugObject& object, int32_t line) {
    if (record.state.entry_count > 0) debug_entries_check(record);
    const size_t depth = record.state.process->cpu.depth();
    if (record.frame_limit) {
        // Lines of deeper calls leave here, before they can use up the count. With a limit of 3, a
        // line at depth 4 is passed over and one at depth 3 or 2 is counted.
        if (*record.frame_limit < depth) return false;
        if (record.step_count > 0 && --record.step_count != 0) return false;
        // Reached when the count has run out, so the zero test further down makes the stop; the
        // limit must not outlive it.
        record.frame_limit.reset();
    }
    if (object.has_break(static_cast<uint32_t>(line))) {
        debug_message_local(object.name, line, kBreakpointHit);
        // While stepping, a breakpoint ends the count early. While continuing, it uses up one: -3
        // becomes -2 and the process goes on, -1 becomes 0 and it stops.
        record.step_count = record.step_count >= 0 ? 0 : record.step_count + 1;
    }
    if (record.step_count == 0) return true;
    if (record.step_count > 0 && --record.step_count == 0) return true;
    animate(record, object, line);
    return false;
}

/// Hands the output file of the stop to the program that shows it; the process waits for that only when it started.
void show_spool_file(DebugRecord& record) {
    mir_process& process = *record.state.process;
    // Needs a name to be set, which the caller tests; the exchange empties the field so that the
    // file is handed over once.
    const std::string name = *std::exchange(record.spool_file_name, std::nullopt);
    mir_process* const viewer = exec_process_ext(kSpoolProgram, StartState::kRunning);
    if (!viewer) return;
    viewer->argv = {name};
    process.end_slice();
    make_sleeping(process);
}

void record_stop(DebugRecord& record, int32_t line) {
    mir_interp_state& cpu = record.state.process->cpu;
    record.exec_line = line;
    // The LINE has already been read when this runs, so an unmoved position is put back by its
    // length. The stack top, string mark, depth and frame belong to the same moment and are kept
    // together.
    record.stop_point = ResumePoint{.pc = cpu.pc - kLineLength,
                                    .top = cpu.stack.top(),
                                    .mark = cpu.strings.mark(),
                                    .depth = cpu.depth(),
                                    .frame = cpu.frames.back()};
}

/// The size of a count. The smallest long has none in 32 bits: it stands for the largest.
int32_t magnitude(int32_t count) {
    // The test comes first because std::abs of the smallest value is undefined. -5 gives 5, and
    // -2147483648 gives 2147483647, which debug_continue can still negate.
    return count == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : std::abs(count);
}

/// Whether the resume operations may act on the process.
DebugRecord* resumable(mir_process& process) {
    DebugRecord* const record = record_of(process);
    if (!record || !record->has(kStopped) || (process.cpu.flags & CPU_FATAL)) return nullptr;
    return record;
}

int resume(mir_process& process, DebugRecord& record, int32_t count, std::optional<size_t> limit) {
    record.step_count = count;
    record.frame_limit = limit;
    // Clearing kStopped makes a second resume give 0, and tells a parked remote process, when it
    // runs its LINE again, to leave command mode.
    record.flags &= ~kStopped;
    make_running(process);
    // debug_notify is given no record, so this one's state is made current for the call and the
    // earlier one put back.
    DebugState* const previous = std::exchange(the_debugger().current_state, &record.state);
    debug_notify(kContinued, 0, "continue");
    the_debugger().current_state = previous;
    return 1;
}

}  // namespace

bool in_command_mode(const mir_process& process) {
    return (process.cpu.flags & CPU_RE_ENTRY) != 0;
}

void set_command_mode(mir_process& process, bool on) {
    // Switching on sets both flags; switching off clears only CPU_RE_ENTRY and leaves CPU_REPEAT
    // as it was.
    process.cpu.flags = on ? process.cpu.flags | CPU_RE_ENTRY | CPU_REPEAT : process.cpu.flags & ~CPU_RE_ENTRY;
}

void debug_line(DebugHold& hold, int32_t line, std::string_view source) {
    mir_process& process = hold.process();
    if (!gate_open(hold.record())) return;
    if (!hold.record()) {
        debug_attach_notify(process, false);
        the_debugger().current_state = &hold.record()->state;
        debug_windows_create(*hold.record());
        // The literal is split after each \x1b because a hex escape takes in all hex digits that
        // follow it, so a 4 or 0 in the same piece would become part of the escape.
        debug_write(
            "\r\n\x1b"
            "4\x8c Type \"help\" or \"?\" for command reference\x8b\x1b"
            "0");
    }
    DebugRecord& record = *hold.record();
    the_debugger().current_state = &record.state;
    const bool re_entry = in_command_mode(process);
    if (!re_entry) {
        if (source.data() != record.entered_object_name) {
            DebugObject* const object = enter_source(record, source);
            // The entered name is left unchanged on failure, so the next line of this source tries
            // the load again.
            if (!object) return;
            record.top_line = 0;
            record.shown_object = object;
            record.entered_object_name = source.data();
            record.redraw = true;
        } else if (!record.shown_object) {
            if (process.cpu.flags & CPU_FATAL) DS_REPORT("debug_line", 3, "illegal continue\n");
            return;
        }
    }
    // Cleared before any command runs, so a name found at the end was set during this call.
    record.spool_file_name.reset();
    bool stopped_now = false;
    if (re_entry) {
        if (!record.remote()) {
            debug_command_loop(record, line);
        } else if (record.has(kStopped)) {
            park(process);
        } else {
            // The resumed line is not tested by stops_here again, so a step of 1 stops at the next
            // line and not at this one.
            set_command_mode(process, false);
        }
    } else {
        if (!record.remote()) process.cpu.flags |= CPU_GROUP_FROM_DEBUGGER;
        if (stops_here(record, *record.shown_object, line)) {
            stopped_now = true;
            if (record.remote()) debug_notify(kStoppedAtLine, line, record.shown_object->name);
            // Set before the command loop, since the resume operations refuse a process that is
            // not marked as stopped.
            record.flags |= kStopped;
            DebuggerScreen* const screen = the_debugger().screen;
            if (screen && settings().dbg_disp && record.has(kSwap) && !record.remote() && !record.has(kNotShownYet) &&
                record.debugger_window) {
                screen->map_window(record.debugger_window);
                screen->raise_window(record.debugger_window);
            }
            if (!record.remote()) {
                record.flags &= ~kNotShownYet;
                debug_command_loop(record, line);
            } else {
                park(process);
            }
        }
    }
    if (record.spool_file_name) show_spool_file(record);
    // A process still in command mode has not left its stop: the group flag stays set and the
    // resume point waits for the run that does leave it.
    if (in_command_mode(process) || (process.cpu.flags & CPU_EXIT)) return;
    process.cpu.flags &= ~CPU_GROUP_FROM_DEBUGGER;
    if (stopped_now || re_entry) record_stop(record, line);
}

int debug_continue(mir_process& process, int32_t count) {
    DebugRecord* const record = resumable(process);
    return record ? resume(process, *record, -magnitude(count), std::nullopt) : 0;
}

int debug_step(mir_process& process, int32_t count) {
    DebugRecord* const record = resumable(process);
    return record ? resume(process, *record, magnitude(count), std::nullopt) : 0;
}

int debug_next(mir_process& process, int32_t count) {
    DebugRecord* const record = resumable(process);
    // The present depth is the limit, so lines of functions called from here are not counted.
    return record ? resume(process, *record, magnitude(count), process.cpu.depth()) : 0;
}

int debug_return(mir_process& process) {
    DebugRecord* const record = resumable(process);
    if (!record) return 0;
    // From the outermost function no line lies further out: the process goes on as after a continue.
    if (process.cpu.depth() <= 1) return resume(process, *record, -1, std::nullopt);
    // Returning from depth 3 sets the limit to 2 and stops at the first line reached there or
    // further out.
    return resume(process, *record, 1, process.cpu.depth() - 1);
}

int debug_kill(mir_process& process) {
    if (!record_of(process)) return 0;
    // Needs only a record: unlike the resume operations, it also acts on a process that is not
    // stopped.
    process_terminate(process, ExitReason::kKilled);
    return 1;
}

void debug_reset_step(mir_process& process) {
    if (DebugHold* const hold = hold_of(process)) hold->debug_reset_step();
}

int debug_goto_line(const DebugObject* object, uint32_t line) {
    DebugState* const state = the_debugger().current_state;
    if (!object || !object->code || !state) return kNoCode;
    mir_interp_state& cpu = debug_process_state(*state->process);
    const FunctionEntry* const function = cpu.instance ? cpu.instance->function_at(cpu.pc) : nullptr;
    // Only a statement of the function that the process runs keeps its frame whole.
    if (!function || !function->routine || cpu.instance != object->code) return kNoSuchStatement;
    const Statement found = debug_break_find_statement(*object, line, function->routine->start, function->routine->end);
    if (found.result != kFound) return found.result;
    const uint8_t* const target = cpu.instance->code_start + found.position;
    // Inside the command loop the process's position is that of the instruction after its LINE; a process parked for
    // a remote debugger has been moved back onto the LINE, to run it again.
    const DebugRecord* const record = record_of(*state->process);
    const bool parked = record && record->remote();
    // With a local position at offset 46 the LINE is at 40, so a target of 40 means the process is
    // already there and nothing is moved.
    const uint8_t* const current = parked ? cpu.pc : cpu.pc - kLineLength;
    if (target == current) return 0;
    cpu.pc = target;
    if (parked) {
        // The move runs no line, so a remote debugger hears of the new position only through this
        // message.
        debug_notify(kStoppedAtLine, static_cast<int32_t>(line), object->name);
    }
    return 0;
}

}  // namespace tarv::debugger
