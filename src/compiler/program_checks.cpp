#include "compiler/program_checks.h"

#include "compiler/code/emission.h"
#include "compiler/dll_import.h"
#include "compiler/parser/function_bodies.h"

namespace tarv::compiler {
namespace {

bool is_unused(const SymbolRecord& symbol) {
    return symbol.state.declared && !symbol.state.used && !symbol.has(flag::kGlobal) &&
           (!symbol.scope || symbol.scope->state.declared);
}

void give_dll_its_main(Unit& unit) {
    begin_function_body(unit, *unit.main);
    push_string(unit, formatted("Can't execute DLL '%s' as main program.", unit.options.output_name.c_str()));
    emit_call(unit, unit.symbols.function_named("message"), 1, UseCode::kIgnored);
    end_function_body(unit);
}

bool func_resolve_by_dll(DllImport& dlls, const Function& function) {
    while (!function.has_prototype() && dlls.load_next_dll()) {
    }
    return function.state.ref_to_dll;
}

}  // namespace

void warn_unused(Unit& unit) {
    Diagnostics& diagnostics = unit.diagnostics;
    for (const SymbolRecord* symbol : unit.symbols.records()) {
        if (!is_unused(*symbol)) continue;
        const ReportAt at(diagnostics, symbol->position);
        if (symbol->tok == Token::FUNCTION_NAME) {
            diagnostics.compile_warning(Warning::kUnusedFunction, "Function '%s' never used.", symbol->c_name());
        } else {
            diagnostics.compile_warning(Warning::kUnusedName, "%s'%s' declared but never used.",
                                        symbol->tok == Token::LABEL_NAME ? "Label " : "", symbol->c_name());
        }
    }
}

void check_unresolved(Unit& unit) {
    const bool writes_object = unit.options.output == CompileOptions::Output::kObject;
    if (unit.is_dll && writes_object && !unit.main->has_body) give_dll_its_main(unit);

    DllImport dlls(unit);
    for (const Function* function : unit.symbols.function_list) {
        if (function->has_body || (function == unit.main && !writes_object)) continue;
        if (func_resolve_by_dll(dlls, *function)) continue;
        const ReportAt at(unit.diagnostics, function->position);
        unit.diagnostics.compile_error("Unresolved reference to function '%s'.", function->c_name());
    }
    // The rest are only read to tell which of their functions are hidden by others.
    if (unit.diagnostics.is_suppressed(Warning::kDllFunctionIgnored)) return;
    while (dlls.load_next_dll()) {
    }
}

}  // namespace tarv::compiler
