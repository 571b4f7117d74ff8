#pragma once

#include <cstdint>
#include <string_view>

#include "debug/debugger/records.h"

// Where a debugged process stops, and how it goes on: the source-line entry, and the operations that resume it.

namespace tarv::debugger {

class DebugHold;

/// At each LINE instruction that the debugger sees.
void debug_line(DebugHold& hold, int32_t line, std::string_view source);

// Each gives 1 when the process resumes, and 0, changing nothing, when it has no record, is not stopped, or cannot
// continue after a fatal error.
int debug_continue(mir_process& process, int32_t count);
int debug_step(mir_process& process, int32_t count);
int debug_next(mir_process& process, int32_t count);
int debug_return(mir_process& process);
/// Ends the process; 1, or 0 when it has no record.
int debug_kill(mir_process& process);
void debug_reset_step(mir_process& process);

/// Moves the process to the statement of a line of `object` within the function that it is running: 0 done, 1 no
/// statement there, 12 no object or no code.
int debug_goto_line(const DebugObject* object, uint32_t line);

/// Whether the record is in the debugger's command mode.
bool in_command_mode(const mir_process& process);
void set_command_mode(mir_process& process, bool on);

}  // namespace tarv::debugger
