/*
 * Reports an error that the current process cannot survive, and settles what becomes of that
 * process. The formatted text goes to the observers, the user and the log, and only then does
 * end_failed change the process, so the log shows the state in which the error was met. A flag on
 * the machine keeps a second error from starting a report inside the first. tell_user shares the
 * formatting and the message channel but leaves the process alone.
 */
#include "vm/fatal.h"

#include <utility>

#include "env/log/log.h"
#include "text/encoding.h"
#include "util/strings.h"
#include "vm/builtin.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/interpreter/call_frames.h"
#include "vm/machine.h"
#include "vm/messages.h"
#include "vm/objects/instance.h"
#include "vm/process/scheduler.h"
#include "vm/user_messages.h"

namespace tarv {
namespace {

constexpr size_t kMaxFatalText = 1023;
constexpr int32_t kReportTraceLevel = 2;

/// A translated format may have a '%' byte inside a multibyte character.
[[gnu::format(printf, 1, 0)]] std::string format_tss(const char* format, va_list arguments) {
    std::string safe_format = format;
    // vformatted would take such a byte for the start of a conversion and read an argument that
    // was not passed. It is hidden before formatting and put back in the finished text.
    const bool hidden = TSSmbs_escape_percent(safe_format, PercentEscape::kHide) > 0;
    std::string text = vformatted(safe_format.c_str(), arguments);
    if (hidden) TSSmbs_escape_percent(text, PercentEscape::kRestore);
    return text;
}

// Needs at least one call frame, which report checks first. A typical result is "Can not continue
// in prog in DLL: lib (main)[last function:f]"; the label is left out while the builtin is still
// being called.
std::string cannot_continue_text(const mir_process& process) {
    const mir_interp_state& cpu = process.cpu;
    const bool in_library = cpu.instance != process.instances.front().get();
    const CallFrame& frame = cpu.frames.back();
    const FunctionEntry* const function = frame.instance->function_at(frame.routine_pc);
    const builtin_entry* const builtin = cpu.builtin_call ? &cpu.builtin_call->entry() : cpu.last_builtin;
    return formatted(
        "Can not continue in %s%s%s (%s)[%s%s]", process.program_name.c_str(), in_library ? " in DLL: " : "",
        in_library ? cpu.instance->name() : "", function ? function->name : "unknown",
        cpu.builtin_call ? "" : "last function:", builtin ? machine().builtins.builtin_name_of(*builtin) : "");
}

void report(mir_process& process, const std::string& text) {
    for (ProcessObserver* observer : ports().observers) observer->fatal_error(process, text);
    ds_send_message(process.pid, MessageKind::kFatal, text);
    const std::string place = process.cpu.frames.empty() ? "" : cannot_continue_text(process);
    if (!place.empty()) ds_send_message(process.pid, MessageKind::kFatal, place);

    // The raised level holds only for this log entry; the old one is put back below.
    const int32_t level = std::exchange(trace_level(), kReportTraceLevel);
    log_mesg_start("Process state:", 0);
    log_printf("FATAL ERROR: %s\n", text.c_str());
    if (!place.empty()) log_printf("%s\n", place.c_str());
    process_info(process);
    log_mesg_end();
    trace_level() = level;
}

void end_failed(mir_process& process) {
    if (process.state == ProcessState::kTerm) return;
    // A process that is still starting is only marked as failed here, not terminated.
    if (process.state == ProcessState::kInit) {
        process.cpu.flags |= CPU_START_FAILED;
        return;
    }
    const std::optional<ResumePoint> point = process.debugger ? process.debugger->take_return_point() : std::nullopt;
    // The debugger's return point counts only while the process can still reach it; otherwise the
    // process ends as it does without a debugger.
    if (point && is_reachable(process.cpu, *point)) {
        resume_at(process, *point);
        process.cpu.flags = (process.cpu.flags & ~CPU_RE_ENTRY) | CPU_FATAL;
    } else {
        process_terminate(process, ExitReason::kFatalError);
    }
}

}  // namespace

void mir_fatal(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    mir_vfatal(format, arguments);
    va_end(arguments);
}

void mir_vfatal(const char* format, va_list arguments) {
    // Set until end_failed is done, so an error raised while the state is being logged returns
    // here and cannot end the process twice.
    if (std::exchange(machine().reporting_fatal_error, true)) return;
    const std::string text = format_tss(format, arguments).substr(0, kMaxFatalText);
    if (mir_process* const process = current_process()) {
        report(*process, text);
        end_failed(*process);
    } else {
        ds_send_message(0, MessageKind::kFatal, text);
    }
    machine().reporting_fatal_error = false;
}

void raise_float_exception() {
    const mir_process& process = *current_process();
    // An object compiled with line information (zuv -l) names the line.
    const oic_instance* const instance = process.cpu.instance;
    // The line number is given only with a debugger attached or an object that carries debug
    // information. A current process is required.
    if (process.debugger || (instance && instance->object->file.header.has(object::object_flag::kDebug))) {
        mir_fatal(mr_text(MR_FLT_LINE), process.program_name.c_str(), process.cpu.line);
    } else {
        mir_fatal(mr_text(MR_FLT_IN), process.program_name.c_str());
    }
}

void raise_null_pointer() {
    mir_process& process = *current_process();
    // No text is sent from here; the flag carries the error out of the slice.
    process.cpu.flags |= CPU_NULL_POINTER;
    process.end_slice();
}

std::string debug_position_text() {
    const mir_process* const process = current_process();
    if (!process || !process->cpu.instance) return {};
    const oic_instance& instance = *process->cpu.instance;
    const FunctionEntry* const function = instance.function_at(process->cpu.pc);
    return formatted(" (%s() in object %s)", function ? function->name : "<no function>", instance.name());
}

void tell_user(MessageKind kind, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = format_tss(format, arguments);
    va_end(arguments);
    ds_send_message(current_process() ? current_process()->pid : 0, kind, text);
}

void mir_error_message(std::string_view text) {
    // Passing the text as an argument keeps any '%' in it literal, and the copy supplies the
    // terminating null that a string_view may lack.
    tell_user(MessageKind::kError, "%s", std::string(text).c_str());
}

}  // namespace tarv
