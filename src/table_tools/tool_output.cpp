/*
 * Writes the tools' screen to the error stream and tracks the column where `qdm_print_at` leaves
 * it. All functions share one state object with the program name, the silencing flags, the log
 * area and the output held back. On a terminal the row counter overwrites itself; elsewhere blanks
 * and the latest count wait in the state until other text is written. Each function that prints
 * such text must therefore call `write_held` first, or the held part would appear after it.
 */
#include "table_tools/tool_output.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "env/log/log.h"
#include "platform/terminal.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kLongestText = 1023;
constexpr size_t kLongestFatalText = 255;
constexpr int kWidestPadding = 46;
// Must match the eight backspaces and the "%8d" in `qdm_print_count`.
constexpr int kCountWidth = 8;

struct ToolOutput {
    std::string program = "qdm";
    int column = 0;
    bool suppressed = false;
    bool messages_suppressed = false;
    std::string message_log_area;  // empty: tool messages are not logged
    // Away from a terminal the counter is not rewritten in place: the padding before it is held back with the last
    // count, and both are written when the line goes on.
    bool terminal = platform::is_terminal(2);
    int held_padding = 0;
    std::optional<int32_t> held_count;
};

ToolOutput& output() {
    static ToolOutput state;
    return state;
}

/// Writes what the screen holds back: the padding, and the count over its last eight columns.
void write_held(ToolOutput& state) {
    // The count takes the last eight of the held columns: padding 20 and count 57 give 12 blanks
    // and then 57 right-aligned in 8, again 20 columns. Both are cleared afterwards, so a second
    // call writes nothing. On a terminal nothing is ever held.
    if (state.held_count) {
        std::fprintf(stderr, "%*s%*d", std::max(state.held_padding - kCountWidth, 0), "", kCountWidth,
                     *state.held_count);
    } else if (state.held_padding > 0) {
        std::fprintf(stderr, "%*s", state.held_padding, "");
    }
    state.held_padding = 0;
    state.held_count.reset();
}

std::string format_text(size_t longest, const char* format, va_list arguments) {
    std::string text = vformatted(format, arguments);
    if (text.size() > longest) text.resize(longest);
    return text;
}

void print_labelled(const char* label, const char* format, va_list arguments) {
    write_held(output());
    const std::string text = format_text(kLongestFatalText, format, arguments);
    std::fprintf(stderr, "%s: %s: '%s'\n", output().program.c_str(), label, text.c_str());
    std::fflush(stderr);
}

}  // namespace

void qdm_set_program_name(std::string_view program) {
    // Without a path separator `find_last_of` gives `npos`, and adding 1 wraps to 0, which keeps
    // the whole name.
    output().program = std::string(program.substr(program.find_last_of("/\\") + 1));
}

// The view points into the shared state and holds only until the name is set again.
std::string_view qdm_program_name() {
    return output().program;
}

void qdm_suppress_output(bool suppressed) {
    output().suppressed = output().messages_suppressed = suppressed;
}

bool qdm_output_suppressed() {
    return output().suppressed;
}

int qdm_output_column() {
    return output().column;
}

void qdm_print_at(int column, bool line_end, const char* format, ...) {
    ToolOutput& state = output();
    if (state.suppressed) return;
    va_list arguments;
    va_start(arguments, format);
    const std::string text = format_text(kLongestText, format, arguments);
    va_end(arguments);
    // From column 11 to column 14 this is 3 blanks; a negative result means the screen is already
    // past the column, and none are written.
    const int padding = std::min(column - state.column, kWidestPadding);
    // Empty text without a line end is a pure move to a column, usually the place for a counter.
    // Its blanks add up until `write_held`.
    if (!state.terminal && text.empty() && !line_end) {
        state.held_padding += std::max(padding, 0);
        state.column = column;
        return;
    }
    write_held(state);
    if (padding > 0) std::fprintf(stderr, "%*s", padding, "");
    std::fputs(text.c_str(), stderr);
    if (line_end) {
        std::fputc('\n', stderr);
        state.column = 0;
    } else {
        state.column = column + static_cast<int>(text.size());
    }
    std::fflush(stderr);
}

void qdm_print_count(int32_t count) {
    ToolOutput& state = output();
    if (state.suppressed) return;
    if (!state.terminal) {
        // Replaces the previous count, so a redirected stream gets only the last one before other
        // text.
        state.held_count = count;
        return;
    }
    // Steps back over eight columns that the caller must already have printed. Up to eight
    // characters the cursor ends where it began, so the tracked column needs no change.
    std::fprintf(stderr, "\b\b\b\b\b\b\b\b%8d", count);
    std::fflush(stderr);
}

// Unlike `qdm_print_at`, this neither limits the text nor updates the tracked column.
void qdm_print(const char* format, ...) {
    if (output().suppressed) return;
    write_held(output());
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fflush(stderr);
}

void qdm_tool_message(const char* format, ...) {
    ToolOutput& state = output();
    // Returns early only when the message has neither destination; a silenced one may still have
    // to be logged.
    if (state.messages_suppressed && state.message_log_area.empty()) return;
    va_list arguments;
    va_start(arguments, format);
    const std::string text = vformatted(format, arguments);
    va_end(arguments);
    if (!state.message_log_area.empty())
        log_mesg(LogArea(state.message_log_area.c_str()), 0, "%s", std::string(trim_right(text, "\n")).c_str());
    if (state.messages_suppressed) return;
    write_held(state);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void qdm_log_tool_messages(std::string_view area) {
    output().message_log_area = std::string(area);
}

// Silencing drops the text but not the exit. `std::exit` does not run the destructors of local
// objects, so callers can't rely on them for cleanup.
void qdm_fatal(const char* format, ...) {
    if (!output().suppressed) {
        va_list arguments;
        va_start(arguments, format);
        print_labelled("FATAL ERROR", format, arguments);
        va_end(arguments);
    }
    std::exit(kToolFailure);
}

void qdm_warning(const char* format, ...) {
    if (output().suppressed) return;
    va_list arguments;
    va_start(arguments, format);
    print_labelled("WARNING", format, arguments);
    va_end(arguments);
}

void qdm_print_table_header() {
    qdm_print_at(0, true, "Table         RowCount   Messages");
    qdm_print_at(0, true, "-----------   --------   ----------------------------");
}

}  // namespace tarv
