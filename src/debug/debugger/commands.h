#pragma once

#include <string_view>

#include "debug/debugger/records.h"

// The commands of the terminal debugger that more than one input leads to.

namespace tarv::debugger {

/// "b": toggles a breakpoint at a line of the object, with its messages; `word` names the command in them.
void debug_toggle_command(DebugRecord& record, DebugObject& object, int32_t line, std::string_view word);

}  // namespace tarv::debugger
