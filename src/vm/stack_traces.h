#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vm/debug_flags.h"

// Texts about where the current process is and what its variables hold.

namespace tarv {

struct mir_symbol;
class BuiltinCall;

enum class ArgumentMode { kNone = 0, kValues = 1, kNamesAndValues = 2 };

/// The traces of calls show more of their arguments as the trace level rises.
inline ArgumentMode flow_argument_mode() {
    return static_cast<ArgumentMode>(std::clamp(trace_level(), 0, 2));
}

/// Traces every frame.
void debug_stack_trace(ArgumentMode mode);

/// The frames as the debugger's window shows them, innermost first, each line beginning with "\n\r".
std::vector<std::string> debug_stack_window_lines(ArgumentMode mode, size_t most = SIZE_MAX);

/// The same as lines of a log message that has been started, and as messages to the user.
void debug_where(ArgumentMode mode);
void debug_print_stack();

/// Traces the top frame behind a label and its depth.
void debug_trace_line(ArgumentMode mode, std::string_view label);

enum class FlowPoint { kBefore, kAfterUsedResult, kAfterUnusedResult, kAfterNoResult };

/// The trace around a call of a built-in.
void debug_flow_trace(BuiltinCall& call, FlowPoint point);

/// "RETRY|RE_ENTRY": the flags that say how a built-in waits.
std::string debug_retry_flags_text();

/// "session!object!function:000012", and "session / object / function".
enum class PositionForm { kLong, kShort };
std::string process_position_text(PositionForm form);

/// The value, as the debugger shows it: a string longer than 128 bytes is cut to `cut_to` (128 in the debugger's own
/// texts, 127 in a process description sent to a remote debugger) and marked.
std::string debug_symbol_text(const mir_symbol& symbol, size_t cut_to = 128);

/// The address, name, flags and value.
std::string debug_symbol_line(const mir_symbol* symbol);

/// A variable as the code that is running sees it: a local, one of the object, or a global. Null when there is none.
mir_symbol* debug_lookup_symbol(std::string_view name);

}  // namespace tarv
