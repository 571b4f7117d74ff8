#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string_view>

namespace tarv {

// Bits of the resource debug_level.
inline constexpr uint32_t kTraceExpressions = 0x8;
inline constexpr uint32_t kTraceFiles = 0x400;
inline constexpr uint32_t kTraceResources = 0x800;
inline constexpr uint32_t kTraceOpenedFiles = 0x80000;
inline constexpr uint32_t kTraceText = 0x100000;
inline constexpr uint32_t kTracePoolResets = 0x80000000;

/// Writes a trace line when all bits of `mask` are set in debug_level, and returns those that are. Keeps errno.
[[gnu::format(printf, 2, 3)]] uint32_t al_trace_printf(uint32_t mask, const char* format, ...);
/// Whether al_trace_printf writes for `mask` now, for a trace whose arguments take work to make.
bool al_trace_on(uint32_t mask);
/// Sends trace lines to `sink` instead of standard error.
void al_set_trace_to_process(std::function<void(std::string_view text)> sink);

/// Logs why the caller is about to end the process, and tells the fatal hook.
[[gnu::format(printf, 3, 4)]] int al_fatal_mesg(const char* file, int line, const char* format, ...);
[[gnu::format(printf, 2, 3)]] int al_fatal_mesg(std::source_location where, const char* format, ...);
void al_set_fatal_hook(std::function<int(const char* file, int line, const char* text)> hook);

/// With TARV_DISPLAY_ALLOC_SYMBOLS=1, lists the allocator's entry points on standard error.
void al_display_alloc_symbols();

}  // namespace tarv
