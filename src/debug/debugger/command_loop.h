#pragma once

#include <cstdint>
#include <string_view>

#include "debug/debugger/records.h"

// The terminal debugger's commands: the loop that reads one command line at a stop, with its keys, mouse clicks and
// buttons, the history of commands, and the interpreter of one line.

namespace tarv::debugger {

/// Reads and runs one command line. The process stays in command mode, and comes back here at its LINE, until a
/// command resumes it.
void debug_command_loop(DebugRecord& record, int32_t line);

/// The first display of a stop.
void debug_enter_line(DebugRecord& record, int32_t line);

/// Interprets one command line; whether it resumed the process.
bool debug_command(DebugRecord& record, int32_t line, std::string_view text);

/// Adds a command to the history, newest first.
void debug_history_add(History& history, std::string_view command);

}  // namespace tarv::debugger
