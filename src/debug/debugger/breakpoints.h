#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "debug/debugger/records.h"

// Line breakpoints of the sources under the debugger, and those of sources that are not loaded yet.

namespace tarv::debugger {

/// Results of finding a statement.
enum FindResult : int32_t { kFound = 0, kNoSuchStatement = 1, kNoCode = 12 };

/// The offset of the source line's LINE instruction in its object's code, within [first, end) when given.
struct Statement {
    FindResult result = kNoCode;
    uint32_t position = 0;
};
Statement debug_break_find_statement(const DebugObject& object, uint32_t line, uint32_t first = 0,
                                     uint32_t end = UINT32_MAX);

/// The first LINE instruction in [first, end) of the object's code for which `accept` (line, source name) holds: its
/// offset, or nothing.
std::optional<uint32_t> debug_find_line_marker(const oic_instance& code, uint32_t first, uint32_t end,
                                               const std::function<bool(uint32_t, std::string_view)>& accept);

/// The code whose LINE instructions name the source: the running object's when it does, else the first of the
/// process's other objects that does, else the running object's.
oic_instance* debug_code_of_source(const mir_process& process, std::string_view source);

/// -1 when the line is not in the source, 1 when it has a breakpoint, 0 otherwise.
int debug_break_check_line(uint32_t line, const DebugObject& object);

enum SetResult : int32_t { kSet = 0, kNoStatementThere = 2, kAlreadySet = 3 };
SetResult debug_break_set(DebugObject& object, uint32_t line);
/// With its message: 0 set or already set, 1 no statement (the caller reports that).
int debug_break_set_reported(uint32_t line, DebugObject& object);
/// 1 when the line is not in the source; 0 when a breakpoint was deleted; else what setting one gives.
int debug_break_toggle(DebugObject& object, uint32_t line);
/// 0 deleted, 1 no such line, 3 no breakpoint there; with `report` the messages.
int debug_break_delete(uint32_t line, DebugObject& object, bool report = true);
void debug_break_delete_all(DebugObject& object);
void debug_break_delete_ask(DebugObject& object);
/// False when the reader stopped the listing.
bool debug_break_list(const DebugObject& object, int32_t& counter);

void debug_pending_add(std::string_view object_name, uint32_t line);
/// Without a name all; with a line only those of that line. Whether any was cancelled.
bool debug_pending_cancel(std::optional<std::string_view> object_name, uint32_t line);
void debug_pending_list(std::optional<std::string_view> object_name, int32_t& counter);
void debug_pending_apply(DebugObject& object);

}  // namespace tarv::debugger
