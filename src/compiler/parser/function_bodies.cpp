/*
 * Turns the operations collected in unit.code into one routine per function, plus the start code
 * of the object. begin_function_body resets the state of the previous body, the statements then
 * fill the buffer, and end_function_body checks the result, closes it and stores it in the
 * function. The two must come in pairs, since the symbol table enters the function in the first
 * and leaves it in the second. The start code is made ahead of the first body, because it goes
 * through the same buffer.
 */
#include "compiler/parser/function_bodies.h"

#include "compiler/code/emission.h"
#include "compiler/code/optimizer.h"
#include "compiler/parser/statements.h"

namespace tarv::compiler {
namespace {

/// So that every branch fits its 16 bits.
constexpr uint32_t kMaxFunctionSize = 32768;

Routine take_routine(Unit& unit) {
    Routine routine = unit.code.take();
    const bool is_wanted = unit.options.output != CompileOptions::Output::kNone && !unit.diagnostics.has_errors();
    // After an error, or without output, the routine is still taken from the buffer but is not
    // optimized.
    if (is_wanted) code_optimize(routine);
    return routine;
}

/// In a debug object there is always a LINE behind the last "return".
void check_missing_return(Unit& unit, const Function& function) {
    if (function.type() == 0 || &function == unit.main) return;
    if (!unit.last_value_return) {
        return unit.diagnostics.compile_error("Missing RETURN(..) in function '%s'", function.c_name());
    }
    if (unit.options.debug) return;
    // The last RETURN(..) must be the last operation, and no branch may go past it. With that
    // return at 9 the position must be 10; an "if" around it would branch to 10 and so reach the
    // end without a value.
    if (*unit.last_value_return + 1 != unit.code.position() || label_refs(unit.code.routine()).back() != 0) {
        unit.diagnostics.compile_error("Missing RETURN(..) at end of function '%s'", function.c_name());
    }
}

void check_labels(Unit& unit) {
    for (const Label* label : unit.symbols.label_list()) {
        // Reports at the label, not at the end of the function, where this check runs.
        const ReportAt at(unit.diagnostics, label->position);
        if (label->state.used && !label->state.declared) {
            unit.diagnostics.compile_error("Jump to unknown label '%s'", label->c_name());
        } else if (label->state.declared && !label->is_reached) {
            unit.diagnostics.compile_warning(Warning::kNotReached, "Label '%s' not reached", label->c_name());
        }
    }
}

}  // namespace

void emit_start_code(Unit& unit) {
    // The code is never empty once made, since it calls main in any case; that makes this a
    // run-once guard.
    if (!unit.start_code.ops.empty()) return;
    unit.code.take();
    unit.symbols.find_builtin_prototype("exit");
    // The results are not needed: asking for the numbers here enters both built-ins before any
    // body is compiled.
    unit.symbols.builtin_list.number_of(kInputBuiltin);
    unit.symbols.builtin_list.number_of(kOutputBuiltin);
    // The initializer has to run before main.
    if (unit.initializer) unit.code.emit(Opcode::S_JSR_0P, unit.initializer->number);
    unit.code.emit(Opcode::S_JSR_0P, unit.main->number);
    emit_builtin_call(unit, "exit", 0, UseCode::kIgnored);
    unit.start_code = take_routine(unit);
}

void begin_function_body(Unit& unit, Function& function) {
    // Must come first: it empties the buffer that this body is about to use.
    emit_start_code(unit);
    SymbolTable& symbols = unit.symbols;
    symbols.enter_body(function);
    unit.code.take();
    unit.blocks.clear();
    unit.last_value_return.reset();
    unit.unreachable = false;

    // A second body is reported but still compiled, so errors inside it show up too.
    if (std::exchange(function.has_body, true)) {
        unit.diagnostics.compile_error("Function '%s' already declared.", function.c_name());
    }
    unit.bodies.push_back(&function);
    unit.code.emit(Opcode::SUB_TEXT);
    for (SymbolRecord* parameter : function.required_parameters()) {
        if (parameter->state.used) {
            unit.diagnostics.compile_error("Argument '%s' for function '%s' already used.", parameter->c_name(),
                                           function.c_name());
        }
        symbols.sym_number(*parameter);
        parameter->listed_by = &function;
    }
    if (function.has(flag::kExtern) && !function.is_builtin()) {
        symbols.func_number(function);
        // Counts as called from main, even if no call to it occurs in the source.
        unit.main->callees.push_back(&function);
    }
}

void mark_body_lines(Unit& unit) {
    if (const uint16_t line = unit.diagnostics.position().line; line != 0) emit_line(unit, line - 1);
    emit_line(unit);
}

void end_function_body(Unit& unit) {
    Function& function = *unit.symbols.current_function();
    // Has to precede the RET below, which would otherwise stand behind the last RETURN(..) and
    // fail the check.
    check_missing_return(unit, function);
    unit.code.emit(Opcode::RET);
    // The size is that before optimizing; exactly 32768 bytes still pass.
    if (byte_offsets(unit.code.routine()).back() > kMaxFunctionSize) {
        unit.diagnostics.compile_fatal("Function '%s' too large", function.c_name());
    }
    check_labels(unit);
    function.code = take_routine(unit);
    unit.blocks.clear();
    unit.symbols.leave_function();
}

void store_description(Unit& unit, UsageKind kind) {
    // The text is read before any check, so a refused description is consumed as well. Outside a
    // function it belongs to the whole object; in a function that is not extern, only the kDll
    // kind is an error and other texts are dropped.
    std::optional<std::string> text = unit.scanner.lex_usage_text(kind);
    if (!text) return;
    Diagnostics& diagnostics = unit.diagnostics;
    Function* const function = unit.symbols.current_function();
    if (!function) {
        if (unit.dll_usage_text) return diagnostics.compile_error("Global description already present.");
        unit.dll_usage_text = std::move(text);
    } else if (function->has(flag::kExtern)) {
        if (function->description) {
            return diagnostics.compile_error("Description for function '%s' already present.", function->c_name());
        }
        function->description = std::move(text);
    } else if (kind == UsageKind::kDll) {
        diagnostics.compile_error("Description only possible for 'function extern'.");
    }
}

}  // namespace tarv::compiler
