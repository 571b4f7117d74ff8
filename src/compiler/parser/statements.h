#pragma once

#include "compiler/parser/type_checks.h"

// The statements that hold no others.

namespace tarv::compiler {

// The built-ins behind "input" and "print", which have no prototypes.
inline constexpr const char* kInputBuiltin = "#input";
inline constexpr const char* kOutputBuiltin = "#output";

/// Before the code of any statement. Returns the position behind its line record.
Position statement_start(Unit& unit);

void assignment(Unit& unit, const expr_desc& target, OperatorUse sign, const expr_desc& value);
void base_statement(Unit& unit, const SymbolRecord& based, const SymbolRecord& base);

// The values or variables are on the stack.
void print_statement(Unit& unit, uint32_t values);
void input_statement(Unit& unit, uint32_t variables);

void stop_statement(Unit& unit);
void break_statement(Unit& unit);
void continue_statement(Unit& unit);

void return_statement(Unit& unit);
void return_statement(Unit& unit, const expr_desc& value);

// Both take the label that was just read.
void define_label(Unit& unit);
void goto_statement(Unit& unit);

}  // namespace tarv::compiler
