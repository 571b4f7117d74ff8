/*
 * Emits the code of the simple statements, whose operands have been compiled already. Apart from
 * the operations themselves they pass on two facts through the unit: unreachable is set by
 * statements that never continue with the next one, and last_value_return tells the end of the
 * function body where its last RETURN(..) is. Labels tie forward jumps together: goto_statement
 * collects them in the label and define_label patches them.
 */
#include "compiler/parser/statements.h"

#include "compiler/code/emission.h"
#include "compiler/code/operators.h"
#include "compiler/parser/calls.h"

namespace tarv::compiler {
namespace {

// These built-ins have no prototype to check a call against, so only the number of arguments is
// checked.
void emit_terminal_call(Unit& unit, const char* builtin, uint32_t arguments) {
    check_argument_limit(unit, builtin, arguments);
    unit.code.emit(arguments == 0 ? Opcode::JSR_0P : Opcode::JSR_P, unit.symbols.builtin_list.number_of(builtin),
                   arguments);
}

// The token must be a label, since the cast does not check it.
Label& current_label(const Unit& unit) {
    return *static_cast<Label*>(unit.token().symbol);
}

}  // namespace

Position statement_start(Unit& unit) {
    // Clearing the flag limits the warning to the first of several unreachable statements.
    if (std::exchange(unit.unreachable, false)) {
        unit.diagnostics.compile_warning(Warning::kNotReached, "Statement not reached");
    }
    emit_line(unit);
    return unit.code.position();
}

void assignment(Unit& unit, const expr_desc& target, OperatorUse sign, const expr_desc& value) {
    const ReportAt at(unit.diagnostics, sign.position(unit));
    check_assign_types(unit, target, sign, value);
    if (value.type != 0) {
        check_array_assign(unit, target, value);
    } else {
        // A type of 0 comes from a function that is not declared yet; its result is compared with
        // the target once the prototype is there.
        defer_check(unit, value, target);
    }
    // The target was pushed before the value, so its code starts at code_start and can be turned
    // from a push into a store.
    code_move(unit.code, target.code_start);
    if (target.symbol->has(flag::kConstArg)) {
        unit.diagnostics.compile_error("Assignment to const '%s' not possible.", target.symbol->c_name());
    }
}

void base_statement(Unit& unit, const SymbolRecord& based, const SymbolRecord& base) {
    Diagnostics& diagnostics = unit.diagnostics;
    if (!based.has(flag::kBased)) {
        diagnostics.compile_error("Variable '%s' is not BASED.", based.c_name());
    } else if (based.dims() == 0) {
        diagnostics.compile_error("Base '%s' ;should be string or array.", based.c_name());
    }
    if (base.dims() == 0) diagnostics.compile_error("Base at numeric variables not allowed.");
    if (based.type() != base.type()) diagnostics.compile_error("Unequal types in base statement.");
    unit.code.emit(Opcode::BASE);
}

void print_statement(Unit& unit, uint32_t values) {
    emit_terminal_call(unit, kOutputBuiltin, values);
}

void input_statement(Unit& unit, uint32_t variables) {
    emit_terminal_call(unit, kInputBuiltin, variables);
}

void stop_statement(Unit& unit) {
    emit_builtin_call(unit, "exit", 0, UseCode::kIgnored);
    unit.unreachable = true;
}

void break_statement(Unit& unit) {
    if (!unit.blocks.add_break()) unit.diagnostics.compile_error("Illegal 'BREAK'.");
    // Set even after the error, so a statement behind a misplaced BREAK still gives the warning.
    unit.unreachable = true;
}

void continue_statement(Unit& unit) {
    if (!unit.blocks.add_continue()) unit.diagnostics.compile_error("Illegal 'CONTINUE'.");
    unit.unreachable = true;
}

void return_statement(Unit& unit) {
    const Function* const function = unit.symbols.current_function();
    if (function == unit.main) {
        unit.diagnostics.compile_error("RETURN not allowed in main.");
    } else if (function->type() != 0) {
        unit.diagnostics.compile_error("Function '%s' should return a value.", function->c_name());
    }
    // last_value_return stays as it is, because this RET brings no value.
    unit.code.emit(Opcode::RET);
    unit.unreachable = true;
}

void return_statement(Unit& unit, const expr_desc& value) {
    const Function* const function = unit.symbols.current_function();
    if (function == unit.main) {
        unit.diagnostics.compile_error("RETURN(exp) not allowed in main.");
    } else if (function->type() == 0) {
        unit.diagnostics.compile_error("Return value for void function '%s' not allowed.", function->c_name());
    } else if (value.type != 0) {
        check_return_value(unit, *function, value);
    } else {
        defer_check(unit, value, result_of(*function));
    }
    // Taken before the RET is emitted, so it is the position of the RET itself; the check at the
    // end of the function relies on that.
    unit.last_value_return = unit.code.position();
    unit.code.emit(Opcode::RET);
    unit.unreachable = true;
}

void define_label(Unit& unit) {
    Label& label = current_label(unit);
    if (std::exchange(label.state.declared, true)) {
        unit.diagnostics.compile_error("Label '%s' already defined.", label.c_name());
    }
    // Reached by running into it or by an earlier GOTO. Clearing unreachable here keeps the
    // statement behind the label from being reported as well.
    label.is_reached = !std::exchange(unit.unreachable, false) || label.state.used;
    label.position = unit.diagnostics.position();
    // Taken before the line record, so backward and forward jumps both run that record.
    label.target = unit.code.position();
    // The list is emptied as it is patched, so a second definition cannot patch the same jumps
    // again.
    unit.code.patch_here(std::exchange(label.pending, {}));
    emit_line(unit);
}

void goto_statement(Unit& unit) {
    if (!unit.blocks.sql_ids().empty()) unit.diagnostics.compile_error("GOTO not allowed in SELECT statement.");
    Label& label = current_label(unit);
    unit.code.emit(Opcode::RESETBUF);
    if (label.state.declared) {
        unit.code.branch_to(Opcode::BRA, label.target);
    } else {
        // The target is unknown as yet, so the jump waits in the label until define_label.
        unit.code.jump_list_append(label.pending, unit.code.branch_forward(Opcode::BRA));
    }
    // Lets the check at the end of the function tell a jump to an undefined label from a label
    // that is merely unused.
    label.state.used = true;
    label.is_reached = true;
    unit.unreachable = true;
}

}  // namespace tarv::compiler
