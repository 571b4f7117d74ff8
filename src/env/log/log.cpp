/*
 * Sends each message to the terminals, a callback or a window, and then to the shared log file or
 * the event system. log_vmesg asks the thread's filters, formats the text, runs the hooks and
 * hands it to deliver, which announces it and writes it as a framed message; log_mesg_start,
 * log_printf and log_mesg_end build such a frame in pieces. One Logger holds the process's state
 * under a recursive mutex, while quiet sections and filters belong to a thread. log_set_progname
 * chooses between file and events, so neither receives anything before it has run.
 */
#include "env/log/log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "env/events/events.h"
#include "env/files/directories.h"
#include "env/log/diagnostics.h"
#include "env/log/log_conversion.h"
#include "env/log/log_file.h"
#include "env/log/log_heads.h"
#include "env/settings/variables.h"
#include "env/streams/standard_streams.h"
#include "env/system/crash.h"
#include "env/system/errno_results.h"
#include "env/system/startup.h"
#include "env/texts/error_texts.h"
#include "env/users/user_record.h"
#include "env/users/users.h"
#include "platform/system.h"
#include "util/multibyte.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {

namespace {

constexpr uint32_t kAlwaysPassed = kLogErrno | kLogCallback | kLogWarning | kLogInfo;
constexpr size_t kMaxEventItems = 16;
constexpr size_t kMaxDebugText = 127;

enum class LogMode { kNone, kFile, kEvents };

struct Severity {
    const char* word;
    EventType event_type;
};

Severity severity_of(uint32_t flags) {
    if (flags & kLogWarning) return {"Warning", EventType::kWarning};
    if (flags & kLogInfo) return {"Information", EventType::kInformation};
    return {"Error", EventType::kError};
}

/// A message between its start and its end.
struct OpenMessage {
    uint32_t flags = 0;
    // Settled when the message opens. close_message goes by this copy, so a message that took the
    // file lock gives it back even if the logger's mode changed in between.
    LogMode mode = LogMode::kNone;
    ev_event event;
};

/// What logging keeps for the process. Pointing the process at another environment starts it afresh.
struct LogState {
    uint32_t enabled = 0;
    LogMode mode = LogMode::kNone;
    LogFile file;
    std::string log_path;
    std::string olg_path;
    bool crash_test = true;
    std::optional<bool> smoke_test;  // read from TARV_SMOKETEST once
    bool never_quiet = false;

    // Set while deliver runs. The recursive mutex would let the same thread in again, say from the
    // callback, so this flag is what drops the nested message.
    bool in_log_mesg = false;
    std::vector<OpenMessage> open_messages;  // more than one after a crash in the middle of a message

    std::function<void(std::string_view)> callback;
    std::function<std::string()> extra_info;
    std::function<void(uint32_t)> pre_hook;
    std::function<int()> post_hook;
    LogWindow window;
    int window_messages = 0;
};

struct Logger : LogState {
    /// Held for the whole of each message.
    std::recursive_mutex mutex;
};

// Never destroyed, so that destructors can log.
Logger& logger() {
    static Logger& instance = forgettable(*new Logger, [](Logger& made) {
        const std::lock_guard held(made.mutex);
        static_cast<LogState&>(made) = LogState();
    });
    return instance;
}

// Holds the mutex as long as it lives. A temporary, as in LockedLogger()->enabled, lives until the
// end of the full expression, so a value returned that way is copied under the lock.
class LockedLogger {
public:
    Logger* operator->() const { return &logger(); }

private:
    std::lock_guard<std::recursive_mutex> lock_{logger().mutex};
};

thread_local int quiet_depth = 0;
thread_local std::function<bool()> thread_filter;
thread_local bool in_thread_filter = false;
thread_local std::function<bool(const LogRecord&)> thread_record_filter;

/// Whether the thread's filter lets a message through; what it logs itself passes.
bool passes_thread_filter() {
    if (!thread_filter || in_thread_filter) return true;
    in_thread_filter = true;
    const bool passes = thread_filter();
    in_thread_filter = false;
    return passes;
}

/// With the logger held.
bool is_quiet() {
    return quiet_depth > 0 && !logger().never_quiet;
}

/// The smoke-test switch, read at the first message. While it is on, every message and every reading of the enabled
/// destinations sets them to standard error only, whatever was enabled since.
uint32_t apply_smoke_test(LogState& log) {
    // Any text switches it on, even "0"; unset or empty leaves it off.
    if (!log.smoke_test) log.smoke_test = !process_variable("TARV_SMOKETEST").value_or("").empty();
    if (*log.smoke_test) log.enabled = kLogStderr;
    return log.enabled;
}

// Works out where a message goes. With only kLogFile (0x001) enabled, flags 0x080 name no
// destination and become 0x081, a warning to the log; flags 0x082 name standard error, which is
// not enabled, and become 0x080, which reaches no destination.
uint32_t effective_flags(uint32_t flags) {
    const uint32_t enabled = apply_smoke_test(logger());
    const uint32_t wanted = flags & ~kAlwaysPassed;
    return (wanted != 0 ? wanted & enabled : enabled) | (flags & kAlwaysPassed);
}

std::string format_message(const char* format, va_list arguments) {
    // A '%' among the bytes of a four-byte character is no conversion.
    std::string safe_format;
    size_t bytes_left = 0;
    for (const char c : std::string_view(format)) {
        // Doubled, the '%' comes out of the formatting as one. Arguments need no such care, since
        // they are not scanned for conversions.
        safe_format.append(bytes_left > 0 && c == '%' ? 2 : 1, c);
        bytes_left = bytes_left > 0 ? bytes_left - 1 : c == kMultibyteLead ? kMultibyteLength - 1 : 0;
    }
    return vformatted(safe_format.c_str(), arguments).substr(0, kMaxLogText);
}

void write_to_terminals(uint32_t flags, const std::string& text) {
    for (const auto& [flag, stream] : {std::pair{kLogStderr, stderr}, std::pair{kLogStdout, stdout}}) {
        if (!(flags & flag)) continue;
        std::fputs(text.c_str(), stream);
        std::fflush(stream);
    }
}

void show_in_window(const std::string& text) {
    const LogWindow& window = logger().window;
    if (!window.is_open || !window.set_title || !window.add_line) return;
    const int number = ++logger().window_messages;
    if (number == 1 || !window.is_open()) window.set_title(log_get_progname() + " Messages");
    if (window.is_open()) window.add_line(formatted("%3d : %s", number, text.c_str()).substr(0, kMaxLogText));
}

/// Everything but the log destination.
void announce(const MessageOrigin& origin, uint32_t flags, const std::string& text) {
    // In this mode the window replaces everything below: the error hook, the callback and the
    // terminals get nothing.
    if (al_standalone_mode1()) {
        if (flags & (kLogStderr | kLogStdout)) show_in_window(text);
        return;
    }
    const std::string converted = log_convert_text(text);
    run_error_hook(origin, converted);
    if (flags & kLogCallback && logger().callback) logger().callback(text);

    const int error = flags & kLogErrno ? origin.error_number : 0;
    const std::string reason = error != 0 ? formatted(" - error %d (%s)", error, al_errno_text(error).c_str()) : "";
    write_to_terminals(flags, log_get_progname() + ": " + converted + reason + '\n');
}

void write_to_file(uint32_t flags, std::string_view text) {
    logger().file.log_write_text(text, severity_of(flags).word[0]);
}

// kLogFile stands for the log destination in general, so without it a message makes no event
// either. A log file that is not open counts as no destination.
LogMode mode_for(uint32_t flags) {
    const Logger& log = logger();
    if (!(flags & kLogFile) || (log.mode == LogMode::kFile && !log.file.is_open())) return LogMode::kNone;
    return log.mode;
}

void open_message(MessageOrigin origin, uint32_t flags) {
    Logger& log = logger();
    OpenMessage message{flags, mode_for(flags)};
    if (message.mode != LogMode::kNone && user_record().use_extra_logging != 0 && log.extra_info) {
        origin.extra_info = log.extra_info();
    }
    if (message.mode == LogMode::kFile) {
        const std::string head =
            formatted("\n******* S T A R T of %s message *******\n", severity_of(flags).word) + frame_head(origin);
        // Held until close_message, so that other processes taking the same lock cannot write into
        // the middle of the frame.
        log.file.lock();
        write_to_file(flags, head);
    } else if (message.mode == LogMode::kEvents) {
        message.event.params.emplace_back(event_head(origin));
    }
    log.open_messages.push_back(std::move(message));
}

void add_text(OpenMessage& message, const std::string& text) {
    if (message.mode == LogMode::kFile) {
        write_to_file(message.flags, log_convert_text(text));
    } else if (message.mode == LogMode::kEvents && message.event.params.size() < kMaxEventItems) {
        message.event.params.emplace_back(text);
    }
}

void close_message() {
    Logger& log = logger();
    const OpenMessage message = std::move(log.open_messages.back());
    log.open_messages.pop_back();

    const Severity severity = severity_of(message.flags);
    if (message.mode == LogMode::kFile) {
        write_to_file(message.flags, formatted("\n******* E N D of %s message *******\n", severity.word));
        log.file.unlock();
    } else if (message.mode == LogMode::kEvents) {
        ev_report(severity.event_type, message.event);
    }
}

void deliver(const MessageOrigin& origin, uint32_t flags, std::string text) {
    struct InProgress {
        InProgress() { logger().in_log_mesg = true; }
        ~InProgress() { logger().in_log_mesg = false; }
    } const in_progress;

    // announce and the end of the frame bring their own line break. Only one is removed, so
    // "a\n\n" still ends in a newline.
    if (text.ends_with('\n')) text.pop_back();
    announce(origin, flags, text);
    open_message(origin, flags);
    OpenMessage& message = logger().open_messages.back();
    if (message.mode == LogMode::kFile) write_to_file(flags, "Log_mesg: ");
    add_text(message, text);
    close_message();
}

void log_open_file(bool reopen) {
    Logger& log = logger();
    const std::string stem = al_get_log_dir() + '/' + log_get_progname();
    // A path set earlier is kept unless the caller asks for a reopen. For directory /d and program
    // p the defaults are /d/p.log and /d/p.olg.
    if (reopen || log.log_path.empty()) log.log_path = stem + ".log";
    if (reopen || log.olg_path.empty()) log.olg_path = stem + ".olg";
    if (log.enabled & kLogFile && !log.file.open(log.log_path)) log.enabled &= ~kLogFile;
    log.enabled &= ~kLogSecondStream;
}

[[noreturn]] void refuse_to_start(LogArea area, const char* reason) {
    log_mesg(area, 0, "%s", reason);
    std::exit(EXIT_FAILURE);
}

}  // namespace

int log_vmesg(LogArea area, uint32_t flags, const char* format, va_list arguments) {
    const KeptErrno kept;
    // Asked before this call takes the mutex, so a slow filter need not hold up other threads.
    // Quiet sections skip it, even for messages that never_quiet lets through.
    if (quiet_depth == 0 && !passes_thread_filter()) return 0;
    const LockedLogger log;
    if (log->in_log_mesg || is_quiet()) return 0;

    std::string text = format_message(format, arguments);
    if (thread_record_filter && !in_thread_filter) {
        // The flags are the caller's, not the effective ones, so log_record can match them with
        // what is enabled when the message is finally logged.
        LogRecord record{
            area.word ? area.word : "", area.file ? area.file : "", area.line, flags, kept.number(), std::move(text)};
        in_thread_filter = true;
        const bool passes = thread_record_filter(record);
        in_thread_filter = false;
        if (!passes) return 0;
        text = std::move(record.text);
    }
    // Runs before deliver sets in_log_mesg, so a message logged from this hook would call the hook
    // again without end.
    if (log->pre_hook) log->pre_hook(apply_smoke_test(logger()));
    deliver({area, kept.number()}, effective_flags(flags), std::move(text));
    return log->post_hook ? log->post_hook() : 0;
}

// The area points into the strings of the record, which must stay unchanged until the call
// returns. The error number is the recorded one, but the destinations follow what is enabled now.
int log_record(const LogRecord& record) {
    const KeptErrno kept;
    const LockedLogger log;
    if (log->in_log_mesg || is_quiet()) return 0;
    if (log->pre_hook) log->pre_hook(apply_smoke_test(logger()));
    deliver({LogArea(record.word.c_str(), record.file.c_str(), record.line), record.error},
            effective_flags(record.flags), record.text);
    return log->post_hook ? log->post_hook() : 0;
}

int log_mesg(LogArea area, uint32_t flags, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = log_vmesg(area, flags, format, arguments);
    va_end(arguments);
    return result;
}

// Leaves the mutex locked, so messages of other threads wait until log_mesg_end. In a quiet
// section the message opens without flags: its pieces go nowhere, even if the section ends first,
// but log_mesg_end still has a message to close.
void log_mesg_start(LogArea area, uint32_t flags) {
    const KeptErrno kept;
    logger().mutex.lock();
    open_message({area, kept.number()}, is_quiet() ? 0 : effective_flags(flags));
}

void log_printf(const char* format, ...) {
    const KeptErrno kept;
    const LockedLogger log;
    if (is_quiet()) return;

    va_list arguments;
    va_start(arguments, format);
    const std::string text = format_message(format, arguments);
    va_end(arguments);

    OpenMessage unframed{log->enabled, mode_for(log->enabled)};
    // A reference, because the pieces of an event must gather in the open message for
    // close_message to report. With no message open, the text follows the enabled flags and gets
    // no head or end.
    OpenMessage& message = log->open_messages.empty() ? unframed : log->open_messages.back();
    const uint32_t flags = message.flags;
    add_text(message, text);
    write_to_terminals(flags, log_convert_text(text));
}

void log_mesg_end() {
    const KeptErrno kept;
    const LockedLogger log;
    if (log->open_messages.empty()) return;
    close_message();
    // Undoes the lock that log_mesg_start left. For a single message the mutex is held twice here,
    // by the start and by `log`; this brings it to one, and leaving the function to zero. A stray
    // end has already returned, having no lock to undo.
    log->mutex.unlock();
}

void log_set_progname(std::string_view program, uint32_t flags, bool reopen, LogStoreMode store_mode) {
    // Has to come first, since the default log path is built from the program name.
    al_init(program);
    {
        const LockedLogger log;
        log->enabled = flags;
        log->mode = process_variable("USE_LOGFILE").value_or("").starts_with('1') ? LogMode::kFile : LogMode::kEvents;
        if (log->mode == LogMode::kFile) log_open_file(reopen);
    }
    errno = 0;
    const bool needs_user = store_mode == LogStoreMode::kAskEnvironment;
    const bool has_user = al_init_users(needs_user && !al_standalone());
    if (!log_start_conversion(store_mode)) refuse_to_start("Cirvant", "Fatal error: CirvantInitialize failed.");
    if (needs_user && !has_user) refuse_to_start("log_set_progname", "Could not find Tarv user name; exiting.");
    if (log_crash_test_enabled() && al_getenv("QRV_Trigger_Crash")) al_trigger_crash();
    errno = 0;
}

void log_start_program(std::string_view program) {
    log_set_progname(program, kLogFile);
    al_display_alloc_symbols();
}

void log_start_tool(std::string_view program, uint32_t flags, bool reopen) {
    // Naming a store mode is what frees the tool from needing a user; conversions then use it
    // without asking the converter.
    log_set_progname(program, flags, reopen, LogStoreMode::kClassic);
}

// Also replaces the kLogCallback bit that log_set_callback put in; without it, the callback gets
// only messages that carry the bit themselves.
uint32_t log_set_flags(uint32_t flags) {
    return std::exchange(LockedLogger()->enabled, flags);
}

uint32_t log_smoketest_flags() {
    const LockedLogger log;
    return apply_smoke_test(logger());
}

const std::string& log_get_progname() {
    return al_get_program_name();
}

const std::string& log_get_pset() {
    return al_get_pset();
}

// The file that is open stays in use. The path counts the next time log_set_progname opens the log
// without `reopen`.
void log_set_log_path(std::string_view path) {
    if (!path.empty()) LockedLogger()->log_path = path;
}

void log_set_olg_path(std::string_view path) {
    if (!path.empty()) LockedLogger()->olg_path = path;
}

std::string log_get_log_path() {
    return LockedLogger()->log_path;
}

int log_redirect_stderr(const std::string& path, const char* mode) {
    // Closing would leave the descriptor to the next file that is opened, and messages would end up in that.
    return reopen_std_descriptor(platform::kStandardError, path.empty() ? "/dev/null" : path, mode) == 0 ? 0 : errno;
}

void log_quiet_start() {
    ++quiet_depth;
}

void log_quiet_end() {
    // An end too many is ignored; at -1, the next quiet section would only reach 0 and hide
    // nothing.
    if (quiet_depth > 0) --quiet_depth;
}

void log_set_thread_record_filter(std::function<bool(const LogRecord&)> filter) {
    thread_record_filter = std::move(filter);
}

void log_set_thread_filter(std::function<bool()> filter) {
    thread_filter = std::move(filter);
}

void log_never_quiet() {
    LockedLogger()->never_quiet = true;
}

void log_set_callback(std::function<void(std::string_view)> callback) {
    const LockedLogger log;
    // Tested before the move below takes `callback` away. With the bit enabled, messages that name
    // no destination reach the callback too.
    log->enabled = callback ? log->enabled | kLogCallback : log->enabled & ~kLogCallback;
    log->callback = std::move(callback);
}

void log_set_extra_info_callback(std::function<std::string()> callback) {
    LockedLogger()->extra_info = std::move(callback);
}

void log_set_call_hooks(std::function<void(uint32_t)> pre, std::function<int()> post) {
    const LockedLogger log;
    log->pre_hook = std::move(pre);
    log->post_hook = std::move(post);
}

void log_set_window_callbacks(LogWindow window) {
    LockedLogger()->window = std::move(window);
}

// File logging is left as it is. Messages already open still become events, and the next
// log_set_progname sets the mode again.
void log_events_off() {
    const LockedLogger log;
    if (log->mode == LogMode::kEvents) log->mode = LogMode::kNone;
}

bool log_set_crash_test(bool on) {
    return std::exchange(LockedLogger()->crash_test, on);
}

bool log_crash_test_enabled() {
    return LockedLogger()->crash_test;
}

// Goes straight to standard error, past the mutex, filters, quiet sections and conversion.
void log_debug_printf(const char* format, ...) {
    const KeptErrno kept;
    if (!platform::debugger_attached()) return;
    va_list arguments;
    va_start(arguments, format);
    std::fputs(vformatted(format, arguments).substr(0, kMaxDebugText).c_str(), stderr);
    va_end(arguments);
}

}  // namespace tarv
