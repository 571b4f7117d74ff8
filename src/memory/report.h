#pragma once

#include <cstddef>

// Memory reports go to the file <log directory>/<program>.<process id>.mlog and to the two output hooks.

namespace tarv {

// What a report holds besides each pool's totals and colors.
inline constexpr int kReportTotals = 1;
inline constexpr int kReportFreeLists = 2;
inline constexpr int kReportUsedLists = 4;
inline constexpr int kReportRanges = 8;

// What mal_error does after writing its message.
inline constexpr int kMalErrorExit = 1;
inline constexpr int kMalErrorReport = 2;

using ReportHook = void (*)(const char* text);

#pragma GCC visibility push(default)
extern "C" {

[[gnu::format(printf, 4, 5)]] void m_help_ex(int flags, const char* file, int line, const char* event_format, ...);
void ridovuvo_m_help(const char* file, int line, int flags);

/// Each returns the previous hook. A function that is installed as both gets every text once.
ReportHook m_help_hook(ReportHook hook);
ReportHook m_help_hook_std(ReportHook hook);

/// With both set, a pool reserved as "xml:" is named after the 4GL process and the place that reserved it.
void mal_set_m_help_callbacks(int (*process_number)(), const char* (*location)());

[[gnu::format(printf, 4, 5)]] void mal_error(const char* file, int line, int flags, const char* format, ...);

/// What the allocator has obtained from the system, in bytes: the "sbrk mem" of the reports.
size_t mal_sbrk_total();

/// Adds a text to the report in progress.
[[gnu::format(printf, 1, 2)]] void mal_report_printf(const char* format, ...);

/// The file that reports go to, whether or not it exists yet.
const char* mal_report_path();

/// The name of a color in a pool that does not name its own.
const char* mal_color_name(int color);

}  // extern "C"
#pragma GCC visibility pop

}  // namespace tarv
