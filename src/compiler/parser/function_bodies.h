#pragma once

#include "compiler/unit.h"

namespace tarv::compiler {

/// Emits the code that an object starts with, unless that has been done. "exit" must have its prototype by now.
void emit_start_code(Unit& unit);

void begin_function_body(Unit& unit, Function& function);
/// Lets a debugger stop at the heading, and at the brace that was just read.
void mark_body_lines(Unit& unit);
void end_function_body(Unit& unit);

/// Reads the text of the usage block whose keyword was just read.
void store_description(Unit& unit, UsageKind kind);

}  // namespace tarv::compiler
