#include "builtins/libraries/library_builtins.h"

#include <algorithm>

#include "builtins/libraries/call_text.h"
#include "builtins/libraries/external_calls.h"
#include "builtins/libraries/libraries.h"
#include "builtins/memory/based_storage.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "expr/expression.h"
#include "util/overloaded.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxLibraryName = 254;
constexpr size_t kMaxFunctionName = 510;

// The bits of load_dll's mode.
constexpr int32_t kSearchFirst = 1;
constexpr int32_t kLoadQuietly = 2;
constexpr int32_t kSearchAllObjects = 4;

// The arguments of a calling built-in that come after the library and the function.
constexpr int kResultArgument = 2;
constexpr int kFirstPassedArgument = 3;
constexpr int kTextArgument = 3;
constexpr int kLengthArgument = 4;

/// What the length argument holds on entry says how the arguments are written: raw when it is positive.
constexpr int8_t kNoTextMode = -1;

bool traced() {
    return tracing(dbg::kFunctions, 1);
}

void move_to_end(std::vector<LoadedDll>& dlls, LoadedDll& dll, bool search_first) {
    dll.search_first = search_first;
    const auto place = dlls.begin() + (&dll - dlls.data());
    search_first ? std::rotate(dlls.begin(), place, place + 1) : std::rotate(place, place + 1, dlls.end());
}

BuiltinResult load_dll(BuiltinCall& call) {
    const std::string name = call.stripped_arg(0, kMaxLibraryName);
    const int32_t mode = call.argc() == 2 ? call.long_arg(1) : 0;
    if (mode & kSearchAllObjects) call.process().search_all_objects = true;
    std::optional<QuietLog> quiet;
    if (mode & kLoadQuietly) quiet.emplace();
    oic_instance* const library = dll_find_library(call, name, quiet ? Quiet::kYes : Quiet::kNo);
    if (!library) return call.return_long(0);

    std::vector<LoadedDll>& dlls = call.process().cpu.instance->dlls;
    move_to_end(dlls, dll_attach(call, *library), mode & kSearchFirst);
    if (traced()) {
        trace_print("DLL --------Overload List search-order:\n");
        for (const LoadedDll& dll : dlls) trace_print("DLL    --------%d %s\n", dll.search_first, dll.instance->name());
        trace_print("DLL    Load Dll %s\n", name.c_str());
    }
    return call.return_long(library->instance_number);
}

/// The library whose instance number is the first argument, if the calling object has attached it.
oic_instance* attached_library_arg(BuiltinCall& call) {
    const LoadedDll* const dll = call.process().cpu.instance->find_dll(call.long_arg(0));
    return dll ? dll->instance : nullptr;
}

BuiltinResult get_function(BuiltinCall& call) {
    oic_instance* const library = attached_library_arg(call);
    if (!library) return call.return_long(0);
    const std::string name = call.stripped_arg(1, kMaxFunctionName);
    const FunctionEntry* const function = dll_lookup_export(*library, name);
    if (traced()) trace_print("DLL get_function (%s) in dll (%s)\n", name.c_str(), library->name());
    return call.return_long(function ? function->number : 0);
}

void assign_result(const FunctionReturn& returned) {
    if (returned.value()) mir_assign_symbol(returned.builtin_arg(kResultArgument), *returned.value());
}

void ret_arg(const FunctionReturn& returned) {
    external_calls().call_ends(returned.process(), "ret_arg");
    if (returned.builtin_argc() > kResultArgument) {
        assign_result(returned);
        external_calls().check_ORB_call(returned.process(), returned.value(), "");
    }
    free_based_arguments(returned);
}

BuiltinResult call_with_own_arguments(BuiltinCall& call, FunctionEntry& function, const char* label) {
    for (int index = kFirstPassedArgument; index < call.argc(); ++index) call.push_argument(call.arg(index));
    external_calls().call_begins(call.process(), label);
    return call.call_then_return(function, kCallStarted, ret_arg);
}

BuiltinResult exec_dll_function(BuiltinCall& call) {
    oic_instance* const library = dll_find_library(call, call.stripped_arg(0, kMaxLibraryName), Quiet::kNo);
    if (!library) return call.return_long(kNoLibrary);
    dll_attach(call, *library);
    if (traced()) trace_print("DLL Load Dll %s\n", library->name());

    const std::string name = call.stripped_arg(1, kMaxFunctionName);
    FunctionEntry* const function = dll_lookup_export(*library, name);
    if (function && tracing(dbg::kLinking, 2)) {
        trace_print("dll search   : found %s in %s\n", function->name, library->name());
    }
    if (traced()) trace_print("DLL exec_dll_function (%s) in dll (%s)\n", name.c_str(), library->name());
    if (!function || !function->code) return call.return_long(kNoFunction);
    return call_with_own_arguments(call, *function, "dll_exec_dll_function");
}

BuiltinResult exec_function(BuiltinCall& call) {
    oic_instance* const library = attached_library_arg(call);
    if (!library) return call.return_long(kNoLibrary);
    const int32_t number = call.long_arg(1);
    if (number < 1 || number > std::ssize(library->functions) || !library->functions[number - 1].code) {
        return call.return_long(kNoFunction);
    }
    FunctionEntry& function = library->functions[number - 1];
    if (traced()) trace_print("DLL exec_function(%s) in dll (%s)\n", function.name, library->name());
    return call_with_own_arguments(call, function, "dll_exec_function");
}

void deliver_call_text(const FunctionReturn& returned, std::string_view text) {
    const int32_t mode = returned.frame().hook_data;
    mir_symbol& variable = returned.builtin_arg(kTextArgument);
    if (mode <= 0 || !variable.has(sym::STRING)) {
        put_sval(variable, text);
        if (mode == kNoTextMode || mode > 0) return;
    } else {
        if (!require_storage(variable, "ret_arg_parse")) return;
        const std::span<char> field = mir_symbol_text(variable);
        text = text.substr(0, field.size());
        std::ranges::copy(text, field.begin());
        mlsym_propagate_write(variable);
    }
    put_lval(returned.builtin_arg(kLengthArgument), static_cast<int32_t>(text.size()));
}

void ret_arg_parse(const FunctionReturn& returned) {
    const mir_process& process = returned.process();
    assign_result(returned);
    // The arguments are written while the call still counts as nested: the call ends only after its text is made.
    const ArgumentForm readable =
        external_calls().in_reply_mode(process) ? ArgumentForm::kExponents : ArgumentForm::kReadable;
    const std::string text = call_text(returned, returned.frame().hook_data > 0 ? ArgumentForm::kRaw : readable);
    external_calls().call_ends(process, "ret_arg_parse");
    external_calls().check_ORB_call(process, returned.value(), text);
    deliver_call_text(returned, text);
    free_based_arguments(returned);
}

/// For an external caller a text is also how a result comes back, so the function must be able to lengthen it.
void push_text(BuiltinCall& call, std::string_view text) {
    static const bool always_based = al_getenv("VRA_SERVER") == "1";
    if (!always_based && !external_calls().in_reply_mode(call.process())) {
        return mir_return_string(call.push_temporary(), text);
    }
    mir_symbol& string = push_based_argument(call, sym::STRING);
    text.copy(mir_based_resize(call.process(), string, text.size() + 1).data(), text.size());
}

BuiltinResult refuse_call(BuiltinCall& call, CallOutcome outcome, const std::string& message) {
    external_calls().dll_error_reply(call.process(), outcome, message);
    return call.return_long(outcome);
}

void trace_compiled(yy_expr compiled, const char* text) {
    if (!compiled.tokens()) {
        const int code = !compiled ? 0 : compiled == yy_expr::constant(false) ? 1 : 2;
        trace_print("DLL parse_and_exec_function: yy_expr_compile() returned %d\n", code);
    }
    trace_print("DLL parse_and_exec_function: %s\n", text);
}

BuiltinResult call_parsed(BuiltinCall& call, FunctionEntry& function, const ArgumentList& list) {
    const int8_t text_mode =
        call.has_arg(kLengthArgument) ? static_cast<int8_t>(call.long_arg(kLengthArgument)) : kNoTextMode;
    for (const CallArgument& argument : list.arguments) {
        std::visit(Overloaded{[&](const mir_symbol& value) { call.push_temporary() = value; },
                              [&](mir_symbol* variable) { call.push_argument(*variable); },
                              [&](std::string_view text) { push_text(call, text); }},
                   argument);
    }
    external_calls().call_begins(call.process(), "dll_parse_and_exec_function");
    return call.call_then_return(function, kCallStarted, call.has_arg(kTextArgument) ? ret_arg_parse : ret_arg,
                                 text_mode);
}

BuiltinResult parse_and_exec_function(BuiltinCall& call) {
    const std::string name = call.stripped_arg(0, kMaxLibraryName);
    oic_instance* const library = dll_find_library(call, name, Quiet::kNo);
    if (!library) return refuse_call(call, kNoLibrary, name);
    if (traced()) trace_print("DLL Load DLL %s\n", name.c_str());

    const Expression compiled(call.string_arg(1));
    if (traced()) trace_compiled(compiled.get(), call.c_string_arg(1));
    const ExprToken* const tokens = compiled.get().tokens();
    if (!tokens || tokens->kind != ExprTokenKind::kName) return refuse_call(call, kBadCall, "General syntax error.");
    FunctionEntry* const function = dll_lookup_export(*library, tokens->text());
    if (!function || !function->code) return refuse_call(call, kNoFunction, "Function not found.");
    if (traced()) trace_print("DLL parse_and_exec_function (%s) in dll (%s)\n", function->name, name.c_str());

    const ArgumentList list = parse_argument_list(tokens + 1);
    return list.error ? refuse_call(call, kBadCall, list.error) : call_parsed(call, *function, list);
}

/// How the processes that this one starts are to read their objects.
template <uint8_t own_flag, uint8_t flag_for_children>
BuiltinResult set_load_mode(BuiltinCall& call) {
    uint8_t& flags = call.process().load_flags;
    if (flags & own_flag) return call.fail("%s() called while debug mode on", call.entry().name);
    const int32_t mode = call.long_arg(0);
    if (mode != 0 && mode != 1) return call.fail("%s(%d) not allowed", call.entry().name, mode);
    flags = mode ? flags | flag_for_children : flags & ~flag_for_children;
    return call.return_nothing();
}

constexpr builtin_entry kLibraryBuiltins[] = {
    {"load_dll", load_dll, "[long] (const string library(), [long mode])",
     "Loads the 4GL library (a DLL object) for the calling object; its instance number, 0 when it cannot be loaded."},
    {"get_function", get_function, "long (long library, const string name())",
     "get_function(instance, name) is the index of the library's function of the name, 0 when the library is not "
     "attached to the calling object or does not export it."},
    // These two go on with a variable for the result, and then the arguments of the function.
    {"exec_function", exec_function, "[long] (long library, long number, ...)",
     "exec_function(instance, index, [result], argument, ...) calls the library's function with the arguments; 0, -1 "
     "when the library is not attached, -2 for a bad index."},
    {"exec_dll_function", exec_dll_function, "[long] (const string library(), const string name(), ...)",
     "exec_dll_function(library, function, [result], argument, ...) calls the library's function by name; 0, -1 when "
     "the library is not loaded, -2 when the function is not found."},
    {"parse_and_exec_function", parse_and_exec_function,
     "[long] (const string library(), const string call.text(), [ref void result, ref string returned.text(), "
     "ref long returned.length])",
     "parse_and_exec_function(library, call, [result, arguments, length]) calls the function that the call text names "
     "with the arguments it gives; 0, or -1, -2 or -3 as exec_dll_function and for a call text that cannot be read."},
    {"dbg.set.debug.mode", set_load_mode<kLoadDebugVersions, kChildrenLoadDebugVersions>, "void (long mode)",
     "1 makes the libraries loaded from now on (the children's too) their debug versions, 0 the plain ones; another "
     "mode, or a call while the debugger runs, ends the process."},
    {"dbg.set.object.mode", set_load_mode<kLoadFromDisk, kChildrenLoadFromDisk>, "void (long mode)",
     "1 makes the objects loaded from now on (the children's too) come from the disk rather than the shared object "
     "cache, 0 undoes it; another mode, or a call while the debugger runs, ends the process."},
};

}  // namespace

BuiltinFamily library_builtins() {
    return {"libraries", kLibraryBuiltins};
}

}  // namespace tarv::builtins
