/*
 * Declares functions found in DLL objects as if their prototypes stood in the source. Each
 * load_next_dll reads one object, and dll_add_function copies every prototype whose function has
 * neither prototype nor body yet, so the source and earlier DLLs win over later ones. The index
 * next_ names the current object throughout a load, for positions, warnings and the functions' own
 * DLL number.
 */
#include "compiler/dll_import.h"

#include "compiler/object_input.h"
#include "compiler/parser/calls.h"
#include "db/dictionary/dictionary.h"

namespace tarv::compiler {

bool DllImport::load_next_dll() {
    if (next_ == unit_.symbols.dll_list.size()) return false;
    for (const object::Prototype& prototype : read_dll_prototypes(dll_name(), unit_.diagnostics)) {
        dll_add_function(prototype);
    }
    // Advances only after the loop, because dll_name and function.dll use the index of the object
    // being read.
    ++next_;
    return true;
}

void DllImport::declare(SymbolRecord& symbol, const object::Declaration& declaration) {
    // An object stores a boolean as a long too, for the machine's sake.
    symbol.flags = declaration.flags & ~(declaration.flags & flag::kBoolean ? flag::kLong : 0);
    symbol.domain = declaration.domain.empty() ? nullptr : qpd_lookup_domain(declaration.domain);
    symbol.position = {&unit_.diagnostics.source_file(dll_name()), 0};
}

void DllImport::dll_add_function(const object::Prototype& prototype) {
    Function& function = unit_.symbols.function_named(prototype.name);
    if (function.has_prototype() || function.has_body) return report_ignored(function);

    declare(function, prototype);
    // A function returning a string needs one size for its result, and any other function none.
    function.sizes.resize(function.has(flag::kString) ? 1 : 0);
    function.state.ref_to_dll = true;
    function.state.optional = prototype.state.optional;
    function.dll = next_;
    function.min_arguments = prototype.min_arguments;
    function.max_arguments = prototype.max_arguments;
    for (const object::Argument& argument : prototype.arguments) dll_add_argument(function, argument);
    // Must follow the arguments, so that calls seen earlier are checked against the complete
    // prototype.
    replay_deferred_checks(unit_, function);
}

void DllImport::dll_add_argument(Function& function, const object::Argument& argument) {
    SymbolRecord& parameter = unit_.symbols.sym_get(&function, argument.name);
    declare(parameter, argument);
    parameter.sizes = argument.sizes;
    parameter.where_used_kind = argument.where_used;
    function.parameters.push_back(&parameter);
}

void DllImport::report_ignored(const Function& function) {
    // A clash over a function that is not used goes unreported.
    if (!function.state.used) return;
    const char* const file = function.position.path();
    const std::string origin =
        function.state.ref_to_dll ? formatted("DLL '%s'", file) : formatted("%s(%d)", file, function.position.line);
    unit_.diagnostics.compile_warning(Warning::kDllFunctionIgnored, "Function '%s' in DLL '%s' ignored. Taken from %s",
                                      function.c_name(), dll_name().c_str(), origin.c_str());
}

}  // namespace tarv::compiler
