#include "compiler/code/emission.h"

namespace tarv::compiler {
namespace {

using enum Opcode;

/// The forms of a call follow each other: with arguments and without, and both again with the value dropped.
Opcode call_form(Opcode first, uint32_t arguments, UseCode use) {
    return static_cast<Opcode>(static_cast<int>(first) + (arguments == 0 ? 1 : 0) + (use == UseCode::kIgnored ? 2 : 0));
}

}  // namespace

void code_push_symbol(Unit& unit, SymbolRecord& variable) {
    unit.code.emit(PUSH, unit.symbols.use_variable(variable));
}

void push_double(Unit& unit, std::string_view literal) {
    const uint32_t number = unit.symbols.double_pool.number_of(literal);
    unit.code.emit(number <= UINT8_MAX ? PUSHFP_B : PUSHFP, number);
}

uint32_t push_string(Unit& unit, std::string_view text) {
    const uint32_t number = unit.symbols.string_pool.string_number(text);
    const uint32_t offset = unit.symbols.string_pool.largest_offset(number);
    unit.code.emit(offset <= UINT8_MAX ? PUSHS_B : offset <= UINT16_MAX ? PUSHS : PUSHS_3B, number);
    return number;
}

void emit_call(Unit& unit, Function& function, uint32_t arguments, UseCode use) {
    if (function.is_builtin()) return emit_builtin_call(unit, function.c_name(), arguments, use);
    unit.symbols.func_number(function);
    if (Function* const caller = unit.symbols.current_function()) caller->callees.push_back(&function);
    unit.code.emit(call_form(S_JSR, arguments, use), function.number, arguments);
}

void emit_builtin_call(Unit& unit, const char* name, uint32_t arguments, UseCode use) {
    unit.code.emit(call_form(JSR, arguments, use), unit.symbols.find_builtin_prototype(name), arguments);
}

void emit_line(Unit& unit, uint16_t line) {
    if (!unit.options.debug || !unit.switches().line_records || line == 0) return;
    unit.code.emit(LINE, unit.symbols.string_pool.string_number(unit.diagnostics.position().path()), line);
}

}  // namespace tarv::compiler
