/*
 * Lets programs steer and use the runtime's diagnostics: trace lines, switches, reports, stack
 * traces and plain output. vek_mesg finds its orders as words in a text, while toggle_cpu takes a
 * numbered code and leaves the work to apply_toggle. Both change state that the whole runtime
 * shares, such as the debug flags, the trace level and the TraceOutput. Process lists and resource
 * changes go through shell_command as internal commands, with their output sent to the trace.
 */
#include "builtins/runtime/diagnostics.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "builtins/http/curl_process.h"
#include "builtins/runtime/control_commands.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "ipc/shared_memory.h"
#include "memory/report.h"
#include "util/bit_mask.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/ports.h"
#include "vm/settings.h"
#include "vm/stack_traces.h"
#include "vm/trace_lines.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxMessageText = 8190;

/// The number behind a word that may stand anywhere in the line.
std::optional<int32_t> number_after(std::string_view line, std::string_view word) {
    // Only the first place counts, and the word includes its trailing space, so a line with "kill"
    // at its very end asks for nothing.
    const size_t place = line.find(word);
    if (place == line.npos) return std::nullopt;
    const std::string_view rest = trim_left(line.substr(place + word.size()));
    // Cuts the number off where something else begins, so "kill 15 now" gives 15. If nothing
    // follows, the end is npos and the whole rest is taken.
    return parse_integer<int32_t>(rest.substr(0, rest.find_first_not_of("-0123456789")));
}

/// Only a signal that the runtime handles: any other would end or halt it with nothing closed and nothing logged.
bool raise_signal(BuiltinCall& call, int32_t number) {
    constexpr int kHandled[] = {SIGINT, SIGILL, SIGABRT, SIGSEGV, SIGTERM};
    if (std::ranges::count(kHandled, number) == 0) return false;
    // Returns only after the handler has, so what follows runs just for signals whose handler
    // comes back. The slice is then ended to give up the interpreter loop.
    std::raise(number);
    call.process().end_slice();
    return true;
}

/// The line is written after its words have been obeyed, and only when the runtime goes on: a signal that it asks for
/// stops the runtime or ends it in the handler, and a floating-point fault ends the process, before it is written.
BuiltinResult vek_mesg(BuiltinCall& call) {
    std::string line(call.string_arg(0).substr(0, kMaxMessageText));
    // A failed argument must not be searched for orders.
    if (call.failed()) return BuiltinResult::kFailed;
    if (const auto level = number_after(line, "tracelevel ")) trace_level() = *level;
    if (const auto on = number_after(line, "symdebug ")) set_bits(debug_flags(), dbg::kSymbols, *on != 0);
    // Changes only the line that is logged; no switch is set.
    if (al_strpos(line, "ridovuvo=on") || al_strpos(line, "ridovuvo=off")) line += " RIDOVUVO IS DISABLED";
    // Without the word the number is 0, which is no handled signal, so the line is simply written.
    // The same goes for "kill 9".
    const int32_t signal = number_after(line, "kill ").value_or(0);
    // Needs its own test before raise_signal, which does not have this signal in its list and
    // would ignore it.
    if (signal == SIGFPE) return call.fail_arithmetic();
    if (raise_signal(call, signal)) return call.return_nothing();
    trace_line(TraceChannel::kProgram, line + '\n');
    return call.return_nothing();
}

// These are the numbers that programs pass as the first argument, so they must not change. 14 and
// 15 have no case and do nothing.
enum Toggle {
    kFastLoop = 0,
    kCheckedLoop = 1,
    kSetResource = 2,
    kAddResourceBits = 3,
    kClearResourceBits = 4,
    kProcessList = 5,
    kKeepLogFile = 6,
    kTimestamps = 7,
    kMemoryReport = 8,
    kShowLogMessages = 9,
    kLogFileInUse = 10,
    kSharedMemoryDirectory = 11,
    kEcho = 12,
    kTraceLevel = 13,
    kCurlVerbose = 16,
};

constexpr int kValueArgument = 1;
constexpr int kResultArgument = 2;

void trace_print_cb(std::string_view text) {
    trace_line(TraceChannel::kGeneral, text);
}

// The command has no user, so its heading says that it was issued internally. What shell_command
// leaves in it is dropped, and only the trace shows the outcome.
void run_command(RuntimeCommand number, std::string argument = {}) {
    ControlCommand command;
    command.number = number;
    command.text = std::move(argument);
    shell_command(command, trace_print_cb);
}

// Joins the two texts around the operation: art_trace and 2 with a plus become "art_trace+2". Both
// are read before the check, so a failed argument sends no half command.
void change_resource(BuiltinCall& call, char operation) {
    std::string command = call.stripped_arg(1) + operation + call.stripped_arg(2);
    if (!call.failed()) run_command(kUpdateResources, std::move(command));
}

// Sends the allocator's report to the trace for this one call and then puts the earlier hook back,
// so that other reports go where they went before.
void trace_memory_report(int32_t flags) {
    const ReportHook previous = m_help_hook(trace_print_m);
    m_help_ex(flags, __FILE__, __LINE__, "3GL user dump memory");
    m_help_hook(previous);
}

/// With a result argument the switch is reported, as 1 for on and 2 for off; without one it is set.
void report_or_set(BuiltinCall& call, bool& on) {
    // The result argument wins: if it is there, the value is not even read and the switch stays as
    // it is.
    if (call.has_arg(kResultArgument)) return call.put_long(kResultArgument, on ? 1 : 2);
    on = call.bool_arg(kValueArgument);
}

// Programs see the level plus 1: level 3 is reported as 4, and 4 sets it to 3. The limits are
// applied before adding or subtracting, because the 32-bit number would otherwise overflow at
// INT32_MAX or INT32_MIN.
void report_or_set_trace_level(BuiltinCall& call) {
    if (call.has_arg(kResultArgument))
        return call.put_long(kResultArgument, std::min(trace_level(), INT32_MAX - 1) + 1);
    trace_level() = std::max(call.long_arg(kValueArgument), INT32_MIN + 1) - 1;
    trace_print("setting tracelevel to %d\n", trace_level());
}

void apply_toggle(BuiltinCall& call, int32_t code) {
    TraceOutput& output = trace_output();
    switch (code) {
        case kFastLoop:
        // The two codes share one bit, which is set for the checked loop and cleared for the fast
        // one.
        case kCheckedLoop: return set_bits(debug_flags(), dbg::kCheckedLoop, code == kCheckedLoop);
        case kSetResource: return change_resource(call, '=');
        case kAddResourceBits: return change_resource(call, '+');
        case kClearResourceBits: return change_resource(call, '-');
        case kProcessList: return run_command(kListProcesses);
        case kKeepLogFile:
            // The value can only turn this on; false leaves the flag alone. Unlike the switches
            // below, one call may both set it and fetch the path.
            if (call.bool_arg(kValueArgument)) output.flags |= kKeepLog;
            if (call.has_arg(kResultArgument)) call.put_string(kResultArgument, output.log_file);
            return;
        case kTimestamps: return set_bits(output.flags, kLogTimes, call.bool_arg(kValueArgument));
        case kMemoryReport: return trace_memory_report(call.long_arg(kValueArgument));
        case kShowLogMessages:
            // The log file remains chosen either way; the value only adds standard error and the
            // callback.
            log_set_flags(call.bool_arg(kValueArgument) ? kLogFile | kLogStderr | kLogCallback : kLogFile);
            return;
        case kLogFileInUse: return report_or_set(call, output.log_file_in_use);
        case kSharedMemoryDirectory: ShmPrintDirectory(trace_print_cb); return;
        case kEcho: return report_or_set(call, output.echo);
        case kTraceLevel: return report_or_set_trace_level(call);
        case kCurlVerbose:
            if (call.has_arg(kResultArgument)) return call.put_long(kResultArgument, mircurl_verbose());
            return mircurl_set_verbose(call.long_arg(kValueArgument));
    }
}

BuiltinResult toggle_cpu(BuiltinCall& call) {
    // Remembered so that the loop is switched only on a real change. Choosing the fast loop while
    // it is running does not disturb the process.
    const bool was_checked = debug_on(dbg::kCheckedLoop);
    apply_toggle(call, call.long_arg(0));
    if (debug_on(dbg::kCheckedLoop) != was_checked) {
        // The new bit alone does not move a running process to the other loop. The flag asks for
        // the switch, and ending the slice makes the process leave its present loop.
        call.process().cpu.flags |= CPU_SWITCH_LOOP;
        call.process().end_slice();
    }
    return call.return_nothing();
}

BuiltinResult bi_dump_stack_trace(BuiltinCall& call) {
    debug_stack_trace(ArgumentMode::kValues);
    return call.return_nothing();
}

/// Without a display the values go nowhere, unless TARV_PRINT_STDOUT asks for them on standard output, as a runtime
/// started from a terminal to try a program wants: a line for each call, which a log on standard output keeps apart
/// from its own lines.
bool prints_without_display() {
    const std::optional<std::string> wanted = al_getenv_nonempty("TARV_PRINT_STDOUT");
    // Set to 0, the variable counts as not asking.
    return wanted && *wanted != "0";
}

BuiltinResult output(BuiltinCall& call) {
    // Collects the arguments into one line and writes it in one piece.
    if (!ports().display && prints_without_display()) {
        std::string line;
        for (int index = 0; index < call.argc(); ++index) {
            const std::string_view text = call.string_arg(index);
            // Each argument ends at its first null character, or is taken whole if it has none.
            line += text.substr(0, text.find('\0'));
        }
        // Adds a newline only if the text lacks one; a call without arguments gives an empty line.
        if (!line.ends_with('\n')) line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
        // Flushed at once, since standard output to a pipe or file is otherwise held back until
        // its buffer fills.
        std::fflush(stdout);
    }
    // With a display each argument is printed separately and whole, null characters included.
    // Without one the loop does not start.
    for (int index = 0; ports().display && index < call.argc(); ++index) {
        ports().display->print(call.process(), call.string_arg(index));
    }
    return call.return_nothing();
}

constexpr builtin_entry kDiagnosticBuiltins[] = {
    {"vek.mesg$", vek_mesg, "void (const string text())",
     "Writes the text as a trace line of the process; within it, \"tracelevel N\" sets the trace level, \"symdebug N\" "
     "the symbol trace, and \"kill N\" sends the runtime signal N (2 and 15 stop it), and then the line is not "
     "written."},
    {"toggle.cpu", toggle_cpu, "void (long code, ...)",
     "toggle.cpu(code, value, [result]) changes the runtime's diagnostics: 0 and 1 choose the fast or the checked "
     "interpreter loop; 2, 3 and 4 run the control command \"a=b\", \"a+b\" or \"a-b\" of the two texts, 5 lists the "
     "processes and 11 the shared memory, into the log; 6 keeps the log (with a result, its path), 7 puts times in "
     "trace lines, 8 writes an allocator report, 9 sets the logger's output; 10 the log's in-use flag, 12 the echo of "
     "trace lines, 13 the trace level plus 1 and 16 cURL's verbose switch are set from the value, or with a result "
     "returned. Other codes do nothing."},
    {"dump.stack.trace", bi_dump_stack_trace, "void ()",
     "Writes the call stack of the process, with its variables, to the log."},
    {"#output", output},
};

}  // namespace

// Has the plain signature of a report hook, which is how trace_memory_report uses it. The memory
// channel sets these lines apart from those of trace_print_cb.
void trace_print_m(const char* text) {
    trace_line(TraceChannel::kMemory, text);
}

BuiltinFamily diagnostic_builtins() {
    return {"diagnostics", kDiagnosticBuiltins};
}

}  // namespace tarv::builtins
