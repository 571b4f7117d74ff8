#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The runtime's trace: lines on standard error, which a server has redirected to its log file. They read
// channel:number:time tag:OS process:(4GL process):text, and leave errno as it was.

namespace tarv {

enum class TraceChannel : char {
    kRoles = 'A',
    kGeneral = 'B',
    kNamed = 'C',
    kFiles = 'F',
    kJava = 'J',
    kMemory = 'M',
    kProgram = 'S',  // vek.mesg$
    kXml = 'X',
};

// The bits of TraceOutput::flags, each with the option that sets it.
inline constexpr uint32_t kDisplayKa = 0x1;     // -ka
inline constexpr uint32_t kDisplayKx = 0x2;     // -kx
inline constexpr uint32_t kTraceDisplay = 0x4;  // -mdebug
inline constexpr uint32_t kKeepLog = 0x8;       // -keeplog
inline constexpr uint32_t kAppendLog = 0x10;    // -appendlog
inline constexpr uint32_t kNoLog = 0x20;        // -nolog
inline constexpr uint32_t kLogTimes = 0x80;     // -logtime

struct TraceOutput {
    uint32_t flags = 0;
    std::string log_file;
    bool log_file_in_use = false;
    std::string tag;
    bool echo = false;  // each line is also a message to the user
    /// Called around each line, if set.
    std::function<void()> before_line, after_line;
};

TraceOutput& trace_output();

/// The text brings its own newline. A very long one is cut, after a line that says so.
void trace_write_line(int32_t pid, TraceChannel channel, std::string_view text);

/// The same for the current process; process -1 when there is none.
void trace_line(TraceChannel channel, std::string_view text);

/// A line of the Java interface and of what reports beside it; written only with -dbgjvmi. At most 8 KB of it count.
[[gnu::format(printf, 1, 2)]] void java_trace(const char* format, ...);

/// For a part of the runtime that works for a process which need not be the current one.
[[gnu::format(printf, 3, 4)]] void trace_print_named(const char* name, int32_t pid, const char* format, ...);

}  // namespace tarv
