#include "builtins/process/common.h"
#include "builtins/process/families.h"
#include "builtins/process/reference_keys.h"
#include "builtins/process/report_pool.h"
#include "env/texts/data_languages.h"
#include "util/latin1.h"
#include "vm/messages.h"
#include "vm/ports.h"
#include "vm/values/assignment.h"
#include "vm/values/one_language.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxRemoteName = 63;
constexpr size_t kMaxGlobalName = 255;
constexpr int kValueArgument = 2;
constexpr int kFirstIndexArgument = 3;

enum class Transfer { kGet, kPut, kPutCurrentLanguage };
enum IndexedOutcome { kTransferred = 0, kNoProcess = 1, kWrongIndexCount = 2, kNoVariable = 3, kOutOfRange = 4 };

std::string remote_name_arg(BuiltinCall& call) {
    return latin1_lower_case(get_bounded_text(call.arg(1), kMaxRemoteName, kStripBlanks | kCutSilently));
}

void transfer(Transfer direction, mir_symbol& own, mir_symbol& remote) {
    switch (direction) {
        case Transfer::kGet: mir_assign_symbol(own, remote); break;
        case Transfer::kPut: mir_assign_symbol(remote, own); break;
        case Transfer::kPutCurrentLanguage: mlsym_set_one_lang(remote, own, al_current_lang()); break;
    }
}

template <Transfer kDirection>
BuiltinResult transfer_variable(BuiltinCall& call) {
    mir_process* const process = process_arg(call, 0);
    const std::string name = remote_name_arg(call);
    mir_symbol* const remote = process ? find_variable(*process, name) : nullptr;
    if (remote) {
        transfer(kDirection, call.arg(kValueArgument), *remote);
    } else if (debug_on(dbg::kGetPutVar) && !name.empty() && call.long_arg_or(3, 0) == 0) {
        tell_user(MessageKind::kError, mr_text(kDirection == Transfer::kGet ? MR_GETFIND : MR_PUTFIND), name.c_str());
    }
    return call.return_bool(remote != nullptr);
}

/// The subscripts of a string array may follow a position in the element, as they do in the language.
IndexedOutcome transfer_element(Transfer direction, mir_symbol& own, mir_symbol& variable,
                                std::vector<int32_t> indices) {
    if (!variable.has(sym::ARRAY)) {
        if (indices != std::vector{1}) return kWrongIndexCount;
        transfer(direction, own, variable);
        return kTransferred;
    }
    const bool of_strings = variable.has(sym::STRING);
    if (of_strings && std::ssize(indices) == variable.dims - 1) indices.insert(indices.begin(), 1);
    if (std::ssize(indices) != variable.dims) return kWrongIndexCount;
    if (of_strings) indices.push_back(static_cast<int32_t>(variable.length));
    std::optional<mir_symbol> element = mir_element_symbol(variable, indices);
    if (!element) return kOutOfRange;
    transfer(direction, own, *element);
    return kTransferred;
}

template <Transfer kDirection>
BuiltinResult transfer_indexed(BuiltinCall& call) {
    mir_process* const process = call.has_arg(kFirstIndexArgument) ? process_arg(call, 0) : nullptr;
    if (!process) return call.return_long(kNoProcess);
    mir_symbol* const variable = find_variable(*process, remote_name_arg(call));
    if (!variable) return call.return_long(kNoVariable);
    std::vector<int32_t> indices;
    for (int index = kFirstIndexArgument; index < call.argc(); ++index) indices.push_back(call.long_arg(index));
    return call.return_long(transfer_element(kDirection, call.arg(kValueArgument), *variable, std::move(indices)));
}

mir_symbol* global_arg(BuiltinCall& call) {
    return call.process().find_global(get_bounded_text(call.arg(0), kMaxGlobalName, kStripBlanks | kCutSilently));
}

BuiltinResult get_symbol(BuiltinCall& call) {
    mir_symbol* const global = global_arg(call);
    return call.return_long(global ? call.process().handles.mir_pointer_handle(HandleKind::kSymbol, global) : 0);
}

/// The result is the variable itself, so that it can be passed by reference.
BuiltinResult return_variable(BuiltinCall& call, mir_symbol& variable) {
    SymbolStack& stack = call.process().cpu.stack;
    const int32_t top = stack.top();
    stack.set_top(top - call.argc());
    stack.push(variable);
    stack.set_top(top);
    if (variable.has(sym::STRING)) return BuiltinResult::kString;
    return variable.has(sym::DOUBLE) ? BuiltinResult::kDouble : BuiltinResult::kLong;
}

BuiltinResult push_by_name(BuiltinCall& call) {
    mir_symbol* const global = global_arg(call);
    return global ? return_variable(call, *global) : call.fail("push LONG on stack failed zero pointer pushed");
}

BuiltinResult link_on_stack(BuiltinCall& call) {
    mir_symbol* const variable = pointer_handle_find<mir_symbol>(HandleKind::kSymbol, call.long_arg(0));
    return variable ? return_variable(call, *variable) : call.fail("Link on stack failed zero pointer pushed");
}

BuiltinResult on_change_check(BuiltinCall& call) {
    return call.return_long(call.process().change_checks.saved_copy_set(call.arg(0)));
}

BuiltinResult off_change_check(BuiltinCall& call) {
    return call.return_long(call.process().change_checks.saved_copy_remove(call.arg(0)));
}

BuiltinResult changed(BuiltinCall& call) {
    return call.return_long(call.process().change_checks.saved_copy_changed(call.arg(0), call.long_arg_or(1, 0) != 0));
}

BuiltinResult not_curr(BuiltinCall& call) {
    for (int index = 0; index < call.argc(); ++index) {
        call.process().change_checks.saved_copy_restore_previous(call.arg(index));
    }
    return call.return_nothing();
}

constexpr std::string_view kByName = "[long] (long process, const string name(), void value, [long quiet])";
constexpr std::string_view kByIndex = "[long] (long process, const string name(), void value, ...)";
constexpr std::string_view kByReference = "[long] (long process, [const string field()])";

constexpr builtin_entry kVariableBuiltins[] = {
    {"get.var", transfer_variable<Transfer::kGet>, kByName,
     "get.var(process, name, variable, [quiet]) copies the other process's variable of the name into the variable; 1, "
     "or 0 when it is not found."},
    {"put.var", transfer_variable<Transfer::kPut>, kByName,
     "put.var(process, name, value, [quiet]) sets the other process's variable of the name; 1, or 0 when it is not "
     "found."},
    {"get.ref.var", get_ref_var, kByReference,
     "Copies the primary key of the record that the other process's table refers to into this process's record; 0, or "
     "-1 or -2 when the tables do not match."},
    {"put.ref.var", put_ref_var, kByReference, "As get.ref.var, from this process to the other."},
    {"get.indexed.var", transfer_indexed<Transfer::kGet>, kByIndex,
     "get.indexed.var(process, name, variable, index, ...) as get.var for an element of an array; 0, or 1 (unknown "
     "process or too few arguments), 2 (wrong number of indices), 3 (unknown name), 4 (index out of range)."},
    {"put.indexed.var", transfer_indexed<Transfer::kPut>, kByIndex,
     "put.indexed.var(process, name, value, index, ...) as put.var for an element of an array; codes as "
     "get.indexed.var."},
    {"put.indexed.var.cur.lang", transfer_indexed<Transfer::kPutCurrentLanguage>, kByIndex,
     "As put.indexed.var; a multi-language element gets only the current data language's value."},
    {"on.change.check", on_change_check, "[long] (void variable)", "Starts watching the variable, for changed."},
    {"off.change.check", off_change_check, "[long] (void variable)", "Stops watching the variable."},
    {"changed", changed, "[long] (void variable, [long keep])",
     "1 when the watched variable differs from the value last seen (which it becomes), 0 when not; -1 when nothing is "
     "watched, -2 when this variable is not, -4 when its length changed."},
    {"not.curr", not_curr, "void (...)", "Gives each watched variable given its value before the last change back."},
    {"handle.report.pool", handle_report_pool, "[long] (long mode, ...)",
     "handle.report.pool(mode, ...) pairs variables with the same-named record buffers of another process: mode 1 "
     "(process, array, variable, ...) or 6 (process, array, count, names) fills a three-column array with the pairs' "
     "handles; with the array alone, 2 copies each remote value to the local variable, 3 the local to the remote, 4 "
     "watches and 5 reports each local variable. 0; 253 for an unknown process, 254 for an array of the wrong shape, "
     "255 for a wrong mode or argument count."},
    {"get.symbol", get_symbol, "long (const string name())",
     "A handle of the global variable of the name, 0 when there is none."},
    {"push.by.name", push_by_name, "long (const string name())",
     "The global variable of the name itself, as a reference."},
    {"link.on.stack", link_on_stack, "long (long handle)", "The variable of the handle itself, as a reference."},
};

}  // namespace

mir_symbol* find_variable(mir_process& process, std::string_view name) {
    if (process.destroy_phase != DestroyPhase::kAlive) return nullptr;
    if (mir_symbol* const global = process.find_global(name)) return global;
    return ports().database ? ports().database->find_record_buffer(process, name) : nullptr;
}

BuiltinFamily process_variable_builtins() {
    return {"variables of processes", kVariableBuiltins};
}

}  // namespace tarv::builtins
