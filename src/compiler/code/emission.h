#pragma once

#include <string_view>

#include "compiler/unit.h"

// The instructions that name something in the symbol table.

namespace tarv::compiler {

void code_push_symbol(Unit& unit, SymbolRecord& variable);
void push_double(Unit& unit, std::string_view literal);
/// Returns the number of the string.
uint32_t push_string(Unit& unit, std::string_view text);

/// Also notes that the current function needs this one.
void emit_call(Unit& unit, Function& function, uint32_t arguments, UseCode use);
/// For a built-in that the compiler calls by itself.
void emit_builtin_call(Unit& unit, const char* name, uint32_t arguments, UseCode use = UseCode::kValue);

/// Marks the start of a line of the current file, in a debug object.
void emit_line(Unit& unit, uint16_t line);
inline void emit_line(Unit& unit) {
    emit_line(unit, unit.diagnostics.position().line);
}

}  // namespace tarv::compiler
