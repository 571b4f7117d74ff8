// The screen of the table tools: a table of tables and companies with their row counts and messages, on the error
// stream, in fixed columns. `-s` silences all of it; the exit status stays what it would have been.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarv {

/// The exit statuses that all table tools share; each tool's own results lie beside them.
enum ToolStatus : int { kToolSuccess = 0, kToolFailure = 1, kToolStopped = 2 };

/// The name that fatal errors and warnings begin with.
void qdm_set_program_name(std::string_view program);
std::string_view qdm_program_name();

/// `-s`: silences the screen and the tools' own messages.
void qdm_suppress_output(bool suppressed);
bool qdm_output_suppressed();

/// Prints blanks from the current column up to `column` (none when already past it, at most 46), then the text, at
/// most 1023 characters; with `line_end` a line end, after which the column is 0.
[[gnu::format(printf, 3, 4)]] void qdm_print_at(int column, bool line_end, const char* format, ...);
/// The row counter, kept in place: eight backspaces and "%8d".
void qdm_print_count(int32_t count);
[[gnu::format(printf, 1, 2)]] void qdm_print(const char* format, ...);
/// The tools' own messages, such as the stop line.
[[gnu::format(printf, 1, 2)]] void qdm_tool_message(const char* format, ...);
/// From now on every tool message is also a log line under `area`, silenced on the screen or not.
void qdm_log_tool_messages(std::string_view area);
/// "%s: FATAL ERROR: '%s'" and the end of the program with status 1, silenced or not.
[[gnu::format(printf, 1, 2)]] [[noreturn]] void qdm_fatal(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void qdm_warning(const char* format, ...);

/// The column where the screen stands; 0 after a line end.
int qdm_output_column();

/// The two header lines of the screen table, at column 0.
void qdm_print_table_header();

}  // namespace tarv
