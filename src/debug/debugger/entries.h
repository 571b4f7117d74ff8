#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "debug/debugger/records.h"

// The numbered entries of a debugged process: "stop in" a function, "stop if" a condition, and traces of variables.
// All work on the debugger's current state.

namespace tarv::debugger {

/// Writes what an expression of an entry says; for a stop-if entry under a remote debugger, a notification.
using ExpressionOutput = void (*)(std::string_view line);

void debug_stop_in_create(std::string_view function);
void debug_stop_if_create(std::string_view condition, ExpressionOutput output);

/// The results of making or resolving a trace.
enum TraceResult : int32_t {
    kTraceStarted = 0,
    kTraceUnresolved = 4,
    kTraceNotStarted = 7,
    kTraceTwice = 8,
    kTraceNameTwice = 9,
};
/// Makes a trace and reports what came of it; the entry, when it was kept.
DebugEntry* debug_trace_create(std::string_view variable, bool halt, std::string_view stop_value, TraceResult& result,
                               std::optional<std::string_view> scope_object = std::nullopt, uint32_t scope_line = 0);
TraceResult debug_trace_resolve(mir_process& process, DebugEntry& entry);

/// With message 33, or 38 for an unknown number.
void debug_entry_delete(uint32_t number);
void debug_entries_delete(EntryKind kind);
/// False when no trace is on that symbol.
bool debug_trace_untrace(const mir_symbol& symbol);
void debug_entries_list(EntryKind kind);
void debug_entry_show(uint32_t number);
/// At each line while there are entries. Whether one of them stops the process.
bool debug_entries_check(DebugRecord& record);
/// When a function has been entered for the first time: unresolved traces are tried again.
void debug_check_conditions(DebugRecord& record);
/// When a new object has come under the debugger: unresolved stop-in entries are tried again.
void debug_stop_in_retry();

void debug_trace_print(const DebugEntry& entry);

/// The entry of that number, or null.
DebugEntry* debug_entry_find(uint32_t number);

/// Lower case as the debugger compares names: ASCII and the Latin-1 capitals.
std::string debug_lower_case(std::string_view text);

}  // namespace tarv::debugger
