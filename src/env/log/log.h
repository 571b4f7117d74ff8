#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

// The one way to report errors, warnings and information. With USE_LOGFILE=1 the log destination is the program's
// log file, which its processes share; otherwise each message becomes an event. Logging leaves errno as it was, and
// may be done from any thread.

namespace tarv {

// Destinations. A message that names none goes to all that the program has enabled.
inline constexpr uint32_t kLogFile = 0x001;
inline constexpr uint32_t kLogStderr = 0x002;
inline constexpr uint32_t kLogStdout = 0x004;
inline constexpr uint32_t kLogSecondStream = 0x008;
inline constexpr uint32_t kLogFlush = 0x010;

// These apply whatever is enabled. A message that is neither a warning nor information is an error.
inline constexpr uint32_t kLogErrno = 0x020;
inline constexpr uint32_t kLogCallback = 0x040;
inline constexpr uint32_t kLogWarning = 0x080;
inline constexpr uint32_t kLogInfo = 0x100;

/// A longer text is cut.
inline constexpr size_t kMaxLogText = 16383;

/// A message's area word ("ipc", "resource"), together with the place in the source where it was written.
struct LogArea {
    LogArea(const char* word, std::source_location where = std::source_location::current())
        : word(word), file(where.file_name()), line(static_cast<int>(where.line())) {}
    LogArea(const char* word, const char* file, int line) : word(word), file(file), line(line) {}

    const char* word;
    const char* file;
    int line;
};

/// Logs one message: `log_mesg("ipc", 0, "No server '%s'", name.c_str())`. A message that is logged while another is
/// in progress is dropped. Returns the result of the post-message hook, or 0.
[[gnu::format(printf, 3, 4)]] int log_mesg(LogArea area, uint32_t flags, const char* format, ...);
[[gnu::format(printf, 3, 0)]] int log_vmesg(LogArea area, uint32_t flags, const char* format, va_list arguments);

/// A message in several pieces. Every start needs its end, from the same thread.
void log_mesg_start(LogArea area, uint32_t flags);
[[gnu::format(printf, 1, 2)]] void log_printf(const char* format, ...);
void log_mesg_end();

/// How an installation stores text. kAskEnvironment leaves it to the text converter to find out.
enum class LogStoreMode { kAskEnvironment = 0, kClassic = 1, kUtfT = 2 };

/// Starts the process (see al_init) and its logging, with `flags` as the enabled destinations. Without a store mode
/// the program needs a product user, and ends when there is none. `reopen` works the log paths out anew.
void log_set_progname(std::string_view program, uint32_t flags, bool reopen = false,
                      LogStoreMode store_mode = LogStoreMode::kAskEnvironment);

/// The start-up of a program that logs to the log destination only.
void log_start_program(std::string_view program);
/// The start-up of a tool that needs no product user.
void log_start_tool(std::string_view program, uint32_t flags, bool reopen = false);

/// Replaces the enabled destinations, and returns the previous ones.
uint32_t log_set_flags(uint32_t flags);
/// The enabled destinations: only standard error when TARV_SMOKETEST is set.
uint32_t log_smoketest_flags();
constexpr uint32_t log_destinations(uint32_t flags) {
    return flags & (kLogFile | kLogStderr);
}

/// "UNKNOWN" before start-up.
const std::string& log_get_progname();
const std::string& log_get_pset();

/// Empty paths are ignored.
void log_set_log_path(std::string_view path);
void log_set_olg_path(std::string_view path);
std::string log_get_log_path();

/// Sends standard error, unbuffered, to a file; returns 0 or the error number. An empty path closes that file.
int log_redirect_stderr(const std::string& path, const char* mode = "w");

/// Nothing is logged between a start and its end; sections nest.
void log_quiet_start();
void log_quiet_end();
/// From now on, quiet sections hide nothing.
void log_never_quiet();

/// Asked before each log_mesg of the calling thread outside quiet sections, until the thread sets an empty one: false
/// drops the message. It may log itself, and is then not asked about that message.
void log_set_thread_filter(std::function<bool()> filter);

/// A message of log_mesg, formatted, with the error number that it was logged under.
struct LogRecord {
    std::string word;  // of its area
    std::string file;
    int line = 0;
    uint32_t flags = 0;
    int error = 0;
    std::string text;
};

/// Asked after the filter above with each message of the calling thread outside quiet sections, once it is
/// formatted, until the thread sets an empty one: false drops the message, which the filter may keep and log later
/// with log_record.
void log_set_thread_record_filter(std::function<bool(const LogRecord&)> filter);
/// Logs a message that a record filter kept, as it was first logged; the filter is not asked again.
int log_record(const LogRecord& record);

class QuietLog {
public:
    QuietLog() { log_quiet_start(); }
    ~QuietLog() { log_quiet_end(); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
};

/// Receives the messages that carry kLogCallback.
void log_set_callback(std::function<void(std::string_view text)> callback);
/// Supplies a text about the circumstances for the head of every framed message.
void log_set_extra_info_callback(std::function<std::string()> callback);
/// Called around every log_mesg. `pre` gets the enabled destinations, and must not log.
void log_set_call_hooks(std::function<void(uint32_t)> pre, std::function<int()> post);

/// Where messages for standard error and standard output go in stand-alone mode 1.
struct LogWindow {
    std::function<bool()> is_open;
    std::function<void(const std::string&)> set_title;
    std::function<void(const std::string&)> add_line;
};
void log_set_window_callbacks(LogWindow window);

void log_events_off();

/// Whether start-up honours the setting QRV_Trigger_Crash. The setter returns the previous value.
bool log_set_crash_test(bool on);
bool log_crash_test_enabled();

/// A line of at most 127 characters for a debugger; it is written only while one is attached.
[[gnu::format(printf, 1, 2)]] void log_debug_printf(const char* format, ...);

}  // namespace tarv
