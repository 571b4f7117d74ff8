#include "vm/trace_lines.h"

#include <cstdio>

#include "env/files/file_locks.h"
#include "env/settings/variables.h"
#include "env/system/errno_results.h"
#include "env/time/clock.h"
#include "env/time/time_zone.h"
#include "platform/process.h"
#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/process/process.h"
#include "vm/user_messages.h"

namespace tarv {
namespace {

constexpr size_t kMaxTraceText = 16383;

std::string time_text() {
    if (!(trace_output().flags & kLogTimes)) return {};
    const TimeStamp now = al_stamp();
    return format_time("%Y-%m-%d[%H:%M:%S", tz_localtime(now.seconds)) +
           formatted(".%03d]:", now.nanoseconds / 1000000);
}

/// All that follows the line's number.
std::string line_body(int32_t pid, std::string_view text) {
    const std::string& tag = trace_output().tag;
    const std::string os_process = tag.empty() ? "" : formatted("%05d", platform::process_id());
    return formatted("%s%s:%s:(%05d):", time_text().c_str(), tag.c_str(), os_process.c_str(), pid).append(text);
}

std::string next_line_number() {
    static const bool numbered = !process_variable("NOLINENR");
    static uint32_t counter = 0;
    return numbered ? formatted("%07u:", counter++) : "";
}

/// Under a lock, since several runtimes may share one log file.
void write_to_log(std::string_view line) {
    lock_handling(true, platform::kStandardError, false);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    lock_handling(false, platform::kStandardError, false);
}

/// To the current process, whose user watches the trace, whichever process the line is of.
void echo_to_user(std::string_view channel, int32_t pid, std::string_view text) {
    // Or the message would come back here as a trace line.
    const bool in_use = std::exchange(trace_output().log_file_in_use, false);
    const int32_t to = current_process() ? current_process()->pid : -1;
    ds_send_message(to, MessageKind::kMessage, std::string(channel) + line_body(std::max(pid, 0), text));
    trace_output().log_file_in_use = in_use;
}

}  // namespace

TraceOutput& trace_output() {
    static TraceOutput& output = *new TraceOutput;  // lines are also written while the process exits
    return output;
}

void trace_write_line(int32_t pid, TraceChannel channel, std::string_view text) {
    if (text.size() > kMaxTraceText) {
        trace_write_line(pid, channel, "The next message is truncated\n");
        text = text.substr(0, kMaxTraceText);
    }
    const KeptErrno kept;
    const TraceOutput& output = trace_output();
    if (output.before_line) output.before_line();
    const std::string head = {static_cast<char>(channel), ':'};
    write_to_log(head + next_line_number() + line_body(pid, text));
    if (output.echo) echo_to_user(head, pid, text);
    if (output.after_line) output.after_line();
}

void trace_line(TraceChannel channel, std::string_view text) {
    trace_write_line(current_process() ? current_process()->pid : -1, channel, text);
}

void trace_print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    trace_line(TraceChannel::kGeneral, vformatted(format, arguments));
    va_end(arguments);
}

void java_trace(const char* format, ...) {
    constexpr size_t kMaxJavaTrace = 8192 - 1;
    if (!debug_on(dbg::kJava)) return;
    if (!format) {
        trace_line(TraceChannel::kJava, "Empty message string");
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::string text = vformatted(format, arguments);
    va_end(arguments);
    if (text.size() > kMaxJavaTrace) text.resize(kMaxJavaTrace);
    trace_line(TraceChannel::kJava, text);
}

void trace_print_named(const char* name, int32_t pid, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    trace_write_line(pid, TraceChannel::kNamed, name + (' ' + vformatted(format, arguments)));
    va_end(arguments);
}

}  // namespace tarv
