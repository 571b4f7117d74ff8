#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "expr/expression.h"
#include "vm/interpreter/state.h"

// The debugger's records: one state and one record for each process that it has come to, and in the state an object
// for each source shown under it, the breakpoints of sources not yet loaded, and the numbered entries.

namespace tarv {

struct mir_process;
struct mir_symbol;
struct oic_instance;

namespace debugger {

/// The bits of DebugRecord::flags.
inline constexpr uint32_t kNotShownYet = 0x1;
inline constexpr uint32_t kLineMarked = 0x2;
inline constexpr uint32_t kBrowsingHistory = 0x4;
inline constexpr uint32_t kSwap = 0x8;  // the debugger's window is raised at each stop, the program's when it runs
inline constexpr uint32_t kDisplayState = 0x10;
inline constexpr uint32_t kStopped = 0x80;
inline constexpr uint32_t kRemote = 0x100;
inline constexpr uint32_t kInitialFlags = kNotShownYet | kSwap | kDisplayState;

inline constexpr size_t kHistorySize = 100;
using History = std::array<std::string, kHistorySize>;

/// A source under the debugger.
struct DebugObject {
    explicit DebugObject(std::pmr::memory_resource* memory = std::pmr::get_default_resource()) : breaks(memory) {}

    std::string name;
    std::vector<std::string> lines;  // line n at n - 1
    int32_t line_count = -1;         // -1 when the text is not kept: no line is then beyond it
    oic_instance* code = nullptr;    // whose LINE instructions belong to the source
    bool enciphered = false;
    std::pmr::vector<uint32_t> breaks;  // ascending

    bool beyond(uint32_t line) const { return line_count >= 0 && line > static_cast<uint32_t>(line_count); }
    bool has_break(uint32_t line) const;
};

struct PendingBreak {
    std::string object_name;
    uint32_t line;
};

enum class EntryKind : int32_t { kAll = 0, kStopIn = 1, kStopIf = 2, kTrace = 3 };

struct DebugEntry {
    uint32_t number = 0;
    EntryKind kind = EntryKind::kStopIn;
    std::string text;

    // stop in
    const uint8_t* entry_point = nullptr;  // the function's first LINE
    oic_instance* function_object = nullptr;

    // stop if
    Expression condition;

    // trace
    bool resolved = false;  // it has its saved copy
    mir_symbol* symbol = nullptr;
    std::optional<std::string> stop_value;
    bool halt = false;
    std::optional<std::string> scope_object;
    uint32_t scope_line = 0;
    bool failed = false;
};

/// Of one debugged process.
struct DebugState {
    static constexpr size_t kEntryBuckets = 10;

    mir_process* process = nullptr;
    /// In the process's pool, in the colour that memory reports give the debugger.
    std::unique_ptr<std::pmr::memory_resource> memory;
    std::map<std::string, std::unique_ptr<DebugObject>, std::less<>> objects;
    std::list<PendingBreak> pending;
    /// By number modulo 10, the newest first in each.
    std::array<std::list<std::unique_ptr<DebugEntry>>, kEntryBuckets> entries;
    size_t entry_count = 0;
    size_t break_count = 0;  // of all its objects, so that each line need not ask them
    int32_t next_number = 1;
    std::set<std::string, std::less<>> missing_sources;
};

/// The debugger's hold on one process, from the first time that it lets the debugger in.
struct DebugRecord {
    DebugState state;

    DebugObject* shown_object = nullptr;
    DebugObject* exec_object = nullptr;
    const char* entered_object_name = nullptr;  // the source of the last entry, by identity

    // Windows
    int32_t debugger_window = 0, source_parent_window = 0;
    int32_t command_window = 0, command_frame_window = 0, message_window = 0;
    int32_t source_frame_window = 0, source_window = 0;
    int32_t stack_window = 0, stack_command_window = 0, stack_frame_window = 0, stack_message_window = 0;

    // Geometry
    int32_t input_width = 0, command_rows = 0, command_column = 0, command_row = 0;
    int32_t message_columns = 0, message_rows = 0;
    int32_t stack_message_columns = 0, stack_message_rows = 0;
    int32_t source_columns = 0, source_rows = 0, source_row = 0, source_column = 0;
    int32_t frame_lines = 0, frame_columns = 0, split_rows = 0, stack_lines = 0, stack_columns = 0;
    bool separate_stack = false;

    // Paging of the source
    int32_t top_line = 0, exec_line = 0, cursor_line = 0, window_rows = 0;
    int32_t scroll_margin = 1, scroll_bottom = 0;
    bool redraw = false;

    int32_t window_group = 0;
    bool own_group = false;
    bool windows_created = false;
    bool source_missing_reported = false;
    History* history = nullptr;
    int32_t history_index = -1;
    bool repeat_input = false, clear_input = false;
    std::string typed;  // kept when an event interrupted the input

    // Stepping
    int32_t step_count = 0;
    std::optional<size_t> frame_limit;  // a depth of the address stack
    uint32_t flags = kInitialFlags;
    int32_t slowdown = 0;
    std::optional<std::string> spool_file_name;
    std::optional<ResumePoint> stop_point;
    bool trap = false;

    bool has(uint32_t flag) const { return (flags & flag) != 0; }
    bool remote() const { return has(kRemote); }
};

}  // namespace debugger
}  // namespace tarv
