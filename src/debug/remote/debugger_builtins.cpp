#include "debug/remote/debugger_builtins.h"

#include "builtins/xml/process_contexts.h"
#include "debug/debugger/breakpoints.h"
#include "debug/debugger/debugger.h"
#include "debug/debugger/entries.h"
#include "debug/debugger/stepping.h"
#include "debug/remote/process_info.h"
#include "debug/remote/remote_control.h"
#include "expr/evaluate.h"
#include "expr/expression.h"
#include "vm/builtin.h"
#include "vm/expression_hooks.h"
#include "vm/objects/instance.h"
#include "vm/process/scheduler.h"
#include "vm/values/access.h"
#include "vm/values/assignment.h"

#include <variant>

namespace tarv::debugger {
namespace {

/// The result codes that the family shares.
enum Result : int32_t {
    kDone = 0,
    kNoStatement = 1,
    kNoEntry = 3,
    kPending = 4,
    kNotDebugged = 5,
    kNotCompiled = 6,
    kNotStopped = 10,
    kNoProcess = 11,
    kNoObject = 12,
    kNoSymbol = 13,
    kWrongKind = 14,
    kNoData = 15,
    kBadIndex = 16,
};

constexpr int32_t kNoTypeCode = 255;
constexpr size_t kMaxEvaluatedText = 131072;

/// The process of argument 1, unless it has ended.
mir_process* process_arg(BuiltinCall& call) {
    mir_process* const process = find_process(call.long_arg(0));
    return process && process->state != ProcessState::kTerm ? process : nullptr;
}

/// The process of argument 1 when a remote debugger controls it.
mir_process* target_arg(BuiltinCall& call) {
    mir_process* const process = process_arg(call);
    return process && remote_record(*process) ? process : nullptr;
}

bool is_stopped(const mir_process& process) {
    const DebugRecord* const record = remote_record(process);
    return record && record->has(kStopped);
}

xml_context& client_context(BuiltinCall& call) {
    return builtins::current_xml_context(call.process());
}

BuiltinResult bi_attach(BuiltinCall& call) {
    mir_process* const process = process_arg(call);
    return call.return_long(process ? debug_attach_notify(*process, true) : 0);
}

BuiltinResult bi_break(BuiltinCall& call) {
    mir_process* const process = target_arg(call);
    if (!process) return call.return_long(0);
    debug_reset_step(*process);
    return call.return_long(1);
}

template <int (*Resume)(mir_process&, int32_t)>
BuiltinResult bi_resume(BuiltinCall& call) {
    mir_process* const process = target_arg(call);
    if (!process) return call.return_long(0);
    const TargetScope scope(*process);
    return call.return_long(Resume(*process, call.long_arg(1)));
}

BuiltinResult bi_return(BuiltinCall& call) {
    mir_process* const process = target_arg(call);
    if (!process) return call.return_long(0);
    const TargetScope scope(*process);
    return call.return_long(debug_return(*process));
}

BuiltinResult bi_kill(BuiltinCall& call) {
    mir_process* const process = target_arg(call);
    if (!process) return call.return_long(0);
    return call.return_long(debug_kill(*process));
}

BuiltinResult bi_goto(BuiltinCall& call) {
    mir_process* const process = target_arg(call);
    if (!process || !is_stopped(*process)) return call.return_long(kNotDebugged);
    const TargetScope scope(*process);
    const DebugObject* const object = debug_known_object(call.stripped_arg(1));
    if (!object) return call.return_long(kNoObject);
    return call.return_long(debug_goto_line(object, static_cast<uint32_t>(call.long_arg(2))));
}

BuiltinResult bi_dbg_process_info(BuiltinCall& call) {
    InfoRequest request;
    request.process_id = static_cast<uint32_t>(call.long_arg(0));
    request.kinds = static_cast<uint32_t>(call.long_arg(1));
    const uint32_t kinds = request.kinds;
    const auto number = [&](int index, uint32_t bits) {
        return (kinds & bits) == bits && call.has_arg(index) ? call.long_arg(index) : 0;
    };
    // The selection texts are taken as given, blanks and all.
    const auto text = [&](int index, uint32_t bits) {
        return (kinds & bits) == bits && call.has_arg(index) ? std::string(call.string_arg(index)) : std::string();
    };
    request.object_id = static_cast<uint32_t>(number(2, DI_OBJECTS));
    request.function_index = number(3, DI_OBJECTS | DI_FUNCTIONS);
    request.internal_symbol = text(4, DI_OBJECTS | DI_SYMBOLS);
    request.external_symbol = text(5, DI_EXTERNALS);
    request.stack_depth = number(6, DI_STACK);
    request.source_file = text(7, DI_SOURCEFILES);
    request.functionbreak_id = static_cast<uint32_t>(number(8, DI_FUNCTIONBREAKS));
    request.expression_id = static_cast<uint32_t>(number(9, DI_EXPRESSIONS));
    request.trace_id = static_cast<uint32_t>(number(10, DI_TRACES));
    const xml_node* const root = debug_process_info(client_context(call), request);
    return call.return_long(root ? xmlNodeHashId(root) : 0);
}

template <int32_t (*Operation)(std::string_view, uint32_t)>
BuiltinResult bi_dbg_linebreak(BuiltinCall& call) {
    mir_process* const process = target_arg(call);
    if (!process) return call.return_long(kNotDebugged);
    const TargetScope scope(*process);
    return call.return_long(Operation(call.stripped_arg(1), static_cast<uint32_t>(call.long_arg(2))));
}

/// The entry that the last creation made, or null when it made none.
DebugEntry* entry_made_since(int32_t number_before) {
    const DebugState* const state = the_debugger().current_state;
    if (!state || state->next_number == number_before) return nullptr;
    return debug_entry_find(static_cast<uint32_t>(number_before));
}

BuiltinResult bi_functionbreak_set(BuiltinCall& call) {
    call.put_long(2, 0);
    mir_process* const process = target_arg(call);
    if (!process) return call.return_long(kNotDebugged);
    const TargetScope scope(*process);
    const int32_t before = the_debugger().current_state->next_number;
    debug_stop_in_create(call.string_arg(1));
    const DebugEntry* const entry = entry_made_since(before);
    if (!entry) return call.return_long(kNoEntry);
    call.put_long(2, static_cast<int32_t>(entry->number));
    return call.return_long(entry->function_object ? kDone : kPending);
}

BuiltinResult bi_expression_set(BuiltinCall& call) {
    call.put_long(2, 0);
    call.put_long(3, 0);
    mir_process* const process = target_arg(call);
    if (!process) return call.return_long(kNotDebugged);
    xml_context& context = client_context(call);
    const TargetScope scope(*process);
    const MessageCollector messages(context);
    const int32_t before = the_debugger().current_state->next_number;
    debug_stop_if_create(call.string_arg(1), MessageCollector::debug_xml_message_collector);
    const DebugEntry* const entry = entry_made_since(before);
    call.put_long(3, messages.document_id());
    if (!entry) return call.return_long(kNotCompiled);
    call.put_long(2, static_cast<int32_t>(entry->number));
    return call.return_long(kDone);
}

BuiltinResult bi_trace_set(BuiltinCall& call) {
    call.put_long(4, 0);
    mir_process* const process = target_arg(call);
    if (!process) return call.return_long(kNotDebugged);
    const std::string variable = call.stripped_arg(1);
    const std::string stop_value(call.string_arg(3));
    const bool halt = call.long_arg(2) != 0;
    std::optional<std::string> scope_object;
    uint32_t scope_line = 0;
    if (call.argc() >= 7) {
        scope_object = call.stripped_arg(5);
        scope_line = static_cast<uint32_t>(call.long_arg(6));
    }
    const TargetScope scope(*process);
    TraceResult result = kTraceStarted;
    const std::optional<std::string_view> scope_name =
        scope_object ? std::optional<std::string_view>(*scope_object) : std::nullopt;
    const DebugEntry* const entry = debug_trace_create(variable, halt, stop_value, result, scope_name, scope_line);
    if (entry) call.put_long(4, static_cast<int32_t>(entry->number));
    return call.return_long(result);
}

template <EntryKind Kind>
BuiltinResult bi_dbg_entry_delete(BuiltinCall& call) {
    mir_process* const process = target_arg(call);
    if (!process) return call.return_long(kNotDebugged);
    const TargetScope scope(*process);
    const auto number = static_cast<uint32_t>(call.long_arg(1));
    const DebugEntry* const entry = debug_entry_find(number);
    if (!entry || entry->kind != Kind) return call.return_long(kNoEntry);
    debug_entry_delete(number);
    return call.return_long(kDone);
}

template <EntryKind Kind>
BuiltinResult bi_dbg_entry_delete_all(BuiltinCall& call) {
    mir_process* const process = target_arg(call);
    if (!process) return call.return_long(kNotDebugged);
    const TargetScope scope(*process);
    std::vector<uint32_t> numbers;
    for (const auto& bucket : the_debugger().current_state->entries) {
        for (const std::unique_ptr<DebugEntry>& entry : bucket) {
            if (entry->kind == Kind) numbers.push_back(entry->number);
        }
    }
    for (const uint32_t number : numbers) debug_entry_delete(number);
    return call.return_long(numbers.empty() ? kNoEntry : kDone);
}

/// Compiles and evaluates the text as the debugged function sees its names; nothing when it fails.
std::optional<std::string> evaluate_in_target(std::string_view text) {
    const bool was_debugger = std::exchange(expression_scope().as_debugger, true);
    std::optional<std::string> value;
    const Expression expression(text);
    if (expression.get() && expr_err() == 0) {
        std::string result;
        yy_eval_string(expression.get(), result);
        if (expr_err() == 0) value = result.substr(0, kMaxEvaluatedText);
    }
    expression_scope().as_debugger = was_debugger;
    return value;
}

BuiltinResult bi_evaluate(BuiltinCall& call) {
    call.put_long(3, 0);
    mir_process* const process = target_arg(call);
    if (!process) return call.return_long(kNoProcess);
    if (!is_stopped(*process)) return call.return_long(kNotStopped);
    xml_context& context = client_context(call);
    const std::string text(call.string_arg(1));
    std::optional<std::string> value;
    int32_t messages_id = 0;
    {
        const TargetScope scope(*process);
        const MessageCollector messages(context);
        value = evaluate_in_target(text);
        messages_id = messages.document_id();
    }
    if (value) call.put_string(2, *value);
    call.put_long(3, messages_id);
    return call.return_long(kDone);
}

BuiltinResult bi_find_function(BuiltinCall& call) {
    mir_process* const process = target_arg(call);
    if (!process) return call.return_long(kNoProcess);
    const TargetScope scope(*process);
    const DebugObject* const object = debug_known_object(call.stripped_arg(1));
    if (!object || !object->code) return call.return_long(kNoObject);
    const Statement statement = debug_break_find_statement(*object, static_cast<uint32_t>(call.long_arg(2)));
    if (statement.result != kFound) return call.return_long(statement.result);
    const FunctionEntry* best = nullptr;
    for (const FunctionEntry& function : object->code->functions) {
        if (function.external || !function.routine || function.routine->start >= statement.position) continue;
        if (!best || function.routine->start > best->routine->start) best = &function;
    }
    // A statement before every function lies in the start code, which has no name to give.
    if (!best) return call.return_long(kNoStatement);
    call.put_string(3, best->name);
    return call.return_long(kDone);
}

/// The symbol that arguments 2 to 4 name in the process, or null.
mir_symbol* symbol_arg(BuiltinCall& call, const mir_process& process) {
    return debug_target_symbol(process, call.stripped_arg(1), call.stripped_arg(2), call.stripped_arg(3));
}

int32_t type_code(const mir_symbol& symbol) {
    switch (symbol.flags & (sym::BOOLEAN | sym::TSS_STRING | sym::kType)) {
        case sym::LONG: return 3;
        case sym::DOUBLE: return 5;
        case sym::STRING: return 6;
        case sym::STRING | sym::TSS_STRING: return 14;
        case sym::LONG | sym::BOOLEAN: return 16;
        default: return kNoTypeCode;
    }
}

BuiltinResult bi_get_type(BuiltinCall& call) {
    mir_process* const process = target_arg(call);
    if (!process) return call.return_long(kNoProcess);
    call.put_long(4, kNoTypeCode);
    if (call.stripped_arg(1).empty() || call.stripped_arg(3).empty()) return call.return_long(kNoSymbol);
    const mir_symbol* const symbol = symbol_arg(call, *process);
    if (!symbol) return call.return_long(kNoSymbol);
    const int32_t code = type_code(*symbol);
    if (code == kNoTypeCode) return call.return_long(kWrongKind);
    call.put_long(4, code);
    return call.return_long(kDone);
}

/// The scalar of that type that the call names, or the code that refuses it.
std::variant<mir_symbol*, int32_t> scalar_arg(BuiltinCall& call, const mir_process& process, uint32_t type) {
    mir_symbol* const symbol = symbol_arg(call, process);
    if (!symbol) return kNoSymbol;
    if (symbol->has(sym::ARRAY) || (symbol->flags & sym::kType) != type) return kWrongKind;
    if (!symbol->contents) return kNoData;
    return symbol;
}

template <uint32_t Type>
BuiltinResult bi_dbg_var_get(BuiltinCall& call) {
    mir_process* const process = target_arg(call);
    if (!process) return call.return_long(kNoProcess);
    const auto found = scalar_arg(call, *process, Type);
    if (const int32_t* const code = std::get_if<int32_t>(&found)) return call.return_long(*code);
    mir_assign_symbol(call.arg(4), *std::get<mir_symbol*>(found));
    return call.return_long(kDone);
}

template <uint32_t Type>
BuiltinResult bi_put(BuiltinCall& call) {
    mir_process* const process = target_arg(call);
    if (!process) return call.return_long(kNoProcess);
    if (!is_stopped(*process)) return call.return_long(kNotStopped);
    const auto found = scalar_arg(call, *process, Type);
    if (const int32_t* const code = std::get_if<int32_t>(&found)) return call.return_long(*code);
    mir_assign_symbol(*std::get<mir_symbol*>(found), call.arg(4));
    return call.return_long(kDone);
}

/// The checks that reading and writing elements share; the array, or the code that refuses it.
std::variant<mir_symbol*, int32_t> array_arg(BuiltinCall& call) {
    mir_process* const process = target_arg(call);
    if (!process) return kNoProcess;
    if (call.stripped_arg(1).empty() || call.stripped_arg(3).empty()) return kBadIndex;
    mir_symbol* const symbol = symbol_arg(call, *process);
    if (!symbol) return kNoSymbol;
    if (!symbol->has(sym::ARRAY)) return kWrongKind;
    const mir_symbol& indexes = call.arg(4);
    if (!indexes.has(sym::LONG) || !indexes.has(sym::ARRAY) || indexes.dims != 1) return kBadIndex;
    if (call.longs_arg(4).size() < static_cast<size_t>(symbol->dims)) return kBadIndex;
    return symbol;
}

enum class ArrayValueMode { kPut = 0, kGet = 1 };

/// dbg.var.get.arrayvalues reads elements into a document, the dbg.var.put.*.arrayvalue store one.
template <ArrayValueMode kMode>
BuiltinResult bi_dbg_var_arrayvalue(BuiltinCall& call) {
    if (call.has_arg(6)) call.put_long(6, 0);
    const auto found = array_arg(call);
    if (const int32_t* const code = std::get_if<int32_t>(&found)) return call.return_long(*code);
    mir_symbol& array = *std::get<mir_symbol*>(found);
    if constexpr (kMode == ArrayValueMode::kGet) {
        xml_node* elements = nullptr;
        const ArrayResult result = debug_xml_array_elements(array, client_context(call), call.longs_arg(4),
                                                            call.long_arg(5), nullptr, kGetElements, &elements);
        if (call.has_arg(6) && result == kArrayDone) call.put_long(6, elements ? xmlNodeHashId(elements) : 0);
        return call.return_long(result);
    } else {
        const mir_symbol& value = call.arg(5);
        if ((value.flags & sym::kType) != (array.flags & sym::kType)) return call.return_long(kWrongKind);
        return call.return_long(
            debug_xml_array_elements(array, client_context(call), call.longs_arg(4), 1, &value, kPutElement, nullptr));
    }
}

constexpr builtin_entry kDebuggerBuiltins[] = {
    {"dbg.process.attach", bi_attach, "long (long process)",
     "Puts the process under this remote debugger, which hears of it through kelm.debug messages, as it does of "
     "the processes that it starts: 1, or 0 when it is unknown or has a debugger already."},
    {"dbg.process.break", bi_break, "long (long process)",
     "Stops the debugged process at its next line: 1, or 0 when it is not under a remote debugger."},
    {"dbg.process.continue", bi_resume<debug_continue>, "long (long process, long count)",
     "Lets the stopped process run up to its count-th breakpoint, or with 0 to its next line: 1, or 0 when it is "
     "not stopped or cannot go on."},
    {"dbg.process.next", bi_resume<debug_next>, "long (long process, long count)",
     "Lets the stopped process run so many lines of its function and its callers, the functions that it calls "
     "running through: 1, or 0 when it is not stopped."},
    {"dbg.process.step", bi_resume<debug_step>, "long (long process, long count)",
     "Lets the stopped process run so many lines, into the functions that it calls: 1, or 0 when it is not "
     "stopped."},
    {"dbg.process.return", bi_return, "long (long process)",
     "Lets the stopped process run until its function has returned, or on when that is its outermost: 1, or 0 "
     "when it is not stopped."},
    {"dbg.process.goto", bi_goto, "long (long process, const string object(), long line)",
     "Moves the stopped process to the statement of a line of the function that it runs: 0; 1 when that line has "
     "no statement there, 5 when the process is not stopped, 12 when the object is not known to its debugger."},
    {"dbg.process.kill", bi_kill, "long (long process)",
     "Ends the debugged process: 1, or 0 when it is not under a remote debugger."},
    {"dbg.process.info", bi_dbg_process_info,
     "long (long process, long kinds, [long object, long function, const string internal.symbol(), "
     "const string external.symbol(), long stack.depth, const string source.file(), long function.break, "
     "long expression, long trace])",
     "A \"processinfo\" document of one process or, for 0, of all, with what the bits of kinds ask of those under "
     "a remote debugger: the node id of its root."},
    {"dbg.linebreak.set", bi_dbg_linebreak<debug_break_set_by_name>,
     "long (long process, const string object(), long line)",
     "Sets a breakpoint at a line: 0; 2 when it has no statement, 3 when one is set, 4 when the object is not "
     "loaded yet and the breakpoint waits for it, 5 when the process is not debugged remotely."},
    {"dbg.linebreak.delete", bi_dbg_linebreak<debug_break_delete_by_name>,
     "long (long process, const string object(), long line)",
     "Deletes the breakpoint at a line: 0; 1 for a line that the source has not, 3 when there is none, 4 when "
     "waiting ones were cancelled, 5."},
    {"dbg.linebreak.toggle", bi_dbg_linebreak<debug_break_toggle_by_name>,
     "long (long process, const string object(), long line)",
     "Deletes the breakpoint at a line, or sets one, with the results of those two; 4 for an object that is not "
     "loaded yet."},
    {"dbg.functionbreak.set", bi_functionbreak_set, "long (long process, const string function(), ref long id)",
     "Stops the process when it enters the function: 0, or 4 while the function is not loaded; 3 for no name, 5. "
     "The id is the entry's number, or 0."},
    {"dbg.expression.set", bi_expression_set,
     "long (long process, const string condition(), ref long id, ref long messages)",
     "Stops the process where the condition holds: 0, 6 when it does not compile, 5. The id is the entry's "
     "number or 0, messages the node id of a \"messages\" document or 0."},
    {"dbg.trace.set", bi_trace_set,
     "long (long process, const string variable(), long halt, const string stop.value(), ref long id, "
     "[const string scope.object(), long scope.line])",
     "Traces a variable, halting at each change or where it takes the stop value: 0, 4 while it cannot be "
     "reached, 7 when it cannot be watched, 8 or 9 when it is traced already, 5."},
    {"dbg.functionbreak.delete", bi_dbg_entry_delete<EntryKind::kStopIn>, "long (long process, long id)",
     "Deletes a function breakpoint: 0, 3 when there is none of that number, 5."},
    {"dbg.expression.delete", bi_dbg_entry_delete<EntryKind::kStopIf>, "long (long process, long id)",
     "Deletes a conditional stop: 0, 3 when there is none of that number, 5."},
    {"dbg.trace.delete", bi_dbg_entry_delete<EntryKind::kTrace>, "long (long process, long id)",
     "Deletes a trace: 0, 3 when there is none of that number, 5."},
    {"dbg.functionbreak.delete.all", bi_dbg_entry_delete_all<EntryKind::kStopIn>, "long (long process)",
     "Deletes every function breakpoint: 0, 3 when there was none, 5."},
    {"dbg.expression.delete.all", bi_dbg_entry_delete_all<EntryKind::kStopIf>, "long (long process)",
     "Deletes every conditional stop: 0, 3 when there was none, 5."},
    {"dbg.trace.delete.all", bi_dbg_entry_delete_all<EntryKind::kTrace>, "long (long process)",
     "Deletes every trace: 0, 3 when there was none, 5."},
    {"dbg.expression.evaluate", bi_evaluate,
     "long (long process, const string expression(), ref string result(), ref long messages)",
     "Evaluates an expression as the stopped process's function sees its names, into result: 0, also when it "
     "fails, as the \"messages\" document tells; 10 when the process is not stopped, 11."},
    {"dbg.source.find.function", bi_find_function,
     "long (long process, const string object(), long line, ref string function())",
     "The function that holds the statement of a line: 0; 1 when there is none, 11, 12 when the object is not "
     "known to the debugger."},
    {"dbg.var.get.type", bi_get_type,
     "long (long process, const string object(), const string function(), "
     "const string symbol(), ref long type)",
     "The type of a variable: 3 long, 5 double, 6 string, 14 multibyte string, 16 boolean, else 255. 0; 13 when "
     "there is none, 14 for another type, 11."},
    {"dbg.var.get.long", bi_dbg_var_get<sym::LONG>,
     "long (long process, const string object(), const string function(), "
     "const string symbol(), ref long value)",
     "Reads a long variable: 0; 11, 13 when there is none, 14 for an array or another type."},
    {"dbg.var.get.double", bi_dbg_var_get<sym::DOUBLE>,
     "long (long process, const string object(), const string "
     "function(), const string symbol(), ref double value)",
     "Reads a double variable: 0; 11, 13, 14."},
    {"dbg.var.get.string", bi_dbg_var_get<sym::STRING>,
     "long (long process, const string object(), const string "
     "function(), const string symbol(), ref string value())",
     "Reads a string variable: 0; 11, 13, 14, 15 for a string without storage."},
    {"dbg.var.put.long", bi_put<sym::LONG>,
     "long (long process, const string object(), const string function(), "
     "const string symbol(), long value)",
     "Changes a long variable of the stopped process: 0; 10 when it runs, 11, 13, 14."},
    {"dbg.var.put.double", bi_put<sym::DOUBLE>,
     "long (long process, const string object(), const string "
     "function(), const string symbol(), double value)",
     "Changes a double variable of the stopped process: 0; 10, 11, 13, 14."},
    {"dbg.var.put.string", bi_put<sym::STRING>,
     "long (long process, const string object(), const string "
     "function(), const string symbol(), const string value())",
     "Changes a string variable of the stopped process: 0; 10, 11, 13, 14, 15."},
    {"dbg.var.get.arrayvalues", bi_dbg_var_arrayvalue<ArrayValueMode::kGet>,
     "long (long process, const string object(), const string "
     "function(), const string symbol(), const long indexes(), long count, [ref long elements])",
     "So many elements of an array from the indexes on, as an \"elements\" document: 0; 11, 13, 14 for a scalar, "
     "16 for an index or a count that leaves the array."},
    {"dbg.var.put.long.arrayvalue", bi_dbg_var_arrayvalue<ArrayValueMode::kPut>,
     "long (long process, const string object(), const string "
     "function(), const string symbol(), const long indexes(), void value, [ref long reserved])",
     "Changes the element of an array that the indexes address: 0; 11, 13, 14 when the value's type is not the "
     "array's, 16."},
    {"dbg.var.put.double.arrayvalue", bi_dbg_var_arrayvalue<ArrayValueMode::kPut>,
     "long (long process, const string object(), const string "
     "function(), const string symbol(), const long indexes(), void value, [ref long reserved])"},
    {"dbg.var.put.string.arrayvalue", bi_dbg_var_arrayvalue<ArrayValueMode::kPut>,
     "long (long process, const string object(), const string "
     "function(), const string symbol(), const long indexes(), void value, [ref long reserved])"},
};

}  // namespace

BuiltinFamily debugger_builtins() {
    return {"remote debugging", kDebuggerBuiltins};
}

}  // namespace tarv::debugger
