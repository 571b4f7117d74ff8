#include "vm/interpreter/calls.h"

#include <algorithm>

#include "env/time/clock.h"
#include "util/bytes.h"
#include "vm/builtin.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/interpreter/call_frames.h"
#include "vm/interpreter/references.h"
#include "vm/messages.h"
#include "vm/objects/binding.h"
#include "vm/objects/linker.h"
#include "vm/ports.h"
#include "vm/stack_traces.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"

namespace tarv {
namespace {

using Parameter = object::SubLink::Argument;

void trace_flow(LoopForm form, int32_t milliseconds, const char* label) {
    const std::string time = form == LoopForm::kChecked ? formatted("%8d: ", milliseconds) : "";
    debug_trace_line(flow_argument_mode(), time + label);
}

void trace_entry(CallFrame& frame, LoopForm form) {
    if (form == LoopForm::kChecked && debug_on(dbg::kStack)) debug_stack_trace(flow_argument_mode());
    if (!debug_on(dbg::kFlow)) return;
    frame.start_ms = elapsed_millis();
    trace_flow(form, frame.start_ms, "Flow: -->> ");
}

/// A parameter that cannot be bound is reported, and the next ones are bound still.
void bind_parameter(const FunctionEntry& function, Parameter declared, const mir_symbol& argument) {
    mir_symbol& parameter = *function.instance->symbols[declared.symbol];
    if ((argument.flags ^ parameter.flags) & kParameterType) {
        const std::string name = *parameter.name ? parameter.name : std::to_string(declared.symbol);
        mir_fatal("Arg error %s(%s): (%s, expected: %s)\n", function.name, name.c_str(),
                  mir_symbol_flag_names(argument.flags).c_str(), mir_symbol_flag_names(parameter.flags).c_str());
    } else if (!declared.by_reference || !shares_storage(parameter)) {
        mir_assign_symbol(parameter, argument);
    } else {
        lend_storage(parameter, argument);
    }
}

enum class Entry { kBinds, kRecurses, kLacksArguments };

/// There is one set of parameters and locals for each instance, not for each call. An entry that recurses binds
/// nothing, but is traced; one without all of its arguments is not.
Entry may_enter(const FunctionEntry& function, int argc) {
    const object::SubLink& link = function.routine->link;
    if (std::ssize(link.arguments) > argc) {
        mir_fatal("Illegal number of args (%d) for function %s expected %zu.\n", argc, function.name,
                  link.arguments.size());
        return Entry::kLacksArguments;
    }
    if (function.active_calls == 1 || (link.arguments.empty() && link.locals.empty())) return Entry::kBinds;
    mir_fatal("Function '%s'; Recursion not possible refcount=%d.\n", function.name, function.active_calls);
    mir_fatal("Recursion not yet implemented\n");
    return Entry::kRecurses;
}

/// The short entry's binding: a reference shares its argument's storage with fewer of its marks than at SUB_TEXT, the
/// pending change mark being settled first.
void link_parameter(mir_symbol& parameter, bool by_reference, mir_symbol& argument) {
    const uint32_t given = argument.has(sym::EXPR) ? argument.flags & ~sym::ARRAY : argument.flags;
    if ((given ^ parameter.flags) & kParameterType) {
        mir_fatal("Args not correct %s (%012o expected: %012o)\n", parameter.name, given, parameter.flags);
        return;
    }
    if (!by_reference || !shares_storage(parameter)) {
        mir_assign_symbol(parameter, argument);
        return;
    }
    mir_clean_dirty(argument);
    parameter.take_flags(sym::FIXED | sym::TSS_STRING, argument);
    parameter.contents = argument.contents;
    parameter.malloc_id = argument.malloc_id;
    parameter.after = argument.after;
    parameter.length = argument.length;
    parameter.uncut_length = argument.uncut_length;
    parameter.dims = argument.dims;
    if (argument.has(sym::ARRAY)) {
        parameter.dimensions = argument.dimensions;
    } else if (argument.has(sym::EXPR)) {
        parameter.begin = argument.begin;
        parameter.basic_version = argument.basic_version;
    }
}

void copy_back(const mir_symbol& parameter, mir_symbol& argument) {
    if (!shares_storage(parameter)) {
        mir_assign_symbol(argument, parameter);
        return;
    }
    // The argument then takes the parameter's encoding kind along with its storage, which holds text of that kind.
    if (!can_take_back_storage(argument, parameter)) {
        mir_fatal(
            "RET: TSS_STRING flag was flipped on 'ref string' local symbol %p '%s' (flags %08o) refers to symbol %p "
            "'%s' (flags %08o)",
            &parameter, parameter.name, parameter.flags, &argument, argument.name, argument.flags);
        argument.take_flags(sym::TSS_STRING, parameter);
    }
    take_back_storage(argument, parameter);
}

void copy_back_references(const SymbolStack& stack, const CallFrame& frame) {
    for (int32_t entry = frame.first_argument(); const Parameter declared : frame.function->routine->link.arguments) {
        mir_symbol& argument = stack.symbol(entry++);
        if (declared.by_reference) copy_back(*frame.instance->symbols[declared.symbol], argument);
    }
}

/// The function's variables change at its next call, so the caller gets a text of its own.
void detach_string(mir_symbol& result, StringStack& strings) {
    const mir_symbol returned = result;
    const uint32_t kept = returned.flags & ~(sym::EXPR | sym::ARRAY);
    if (mir_is_ml_symbol(returned)) {
        if (returned.malloc_id == kOnStringStack) return;
        result.become_string(strings.allocate(returned.length), kOnStringStack, kept);
        mlsym_init_headers(result);
        mir_copy_ml_symbol(result, returned, returned.length);
    } else if (returned.has(sym::TSS_STRING) && data_languages_active()) {
        mir_return_mb_string(result, get_sval(returned));
        result.flags = kept;
    } else {
        const std::string_view field = get_sval(returned);
        mir_return_string(result, strings.holds(field) ? field : up_to_nul(field));
        result.flags = kept;
    }
}

void place_result(mir_symbol& result, const mir_symbol& returned, StringStack& strings) {
    if (!returned.contents) {
        raise_null_pointer();
    } else if ((returned.flags & kParameterType) == sym::LONG) {
        result.become_long(returned.as_long());
    } else if ((returned.flags & kParameterType) == sym::DOUBLE) {
        result.become_double(returned.as_double());
    } else {
        result = returned;
        result.name = "";
        result.qid = -1;
        result.flags &= ~(sym::DD_NAME | sym::COMBINED);
        if (result.has(sym::STRING)) detach_string(result, strings);
    }
}

void finish_call(mir_interp_state& cpu, const CallFrame& frame, const mir_symbol* returned, LoopForm form) {
    if (frame.kind == ReturnKind::kValue && !returned) {
        mir_fatal("No return value");
        return;
    }
    cpu.stack.set_top(frame.top_after);
    if (frame.resume_len != 0) cpu.flags |= CPU_RE_ENTRY;
    switch (frame.kind) {
        case ReturnKind::kDiscard: cpu.drop_temporaries(); return;
        case ReturnKind::kToBuiltin: cpu.strings.set_mark(frame.mark); return;
        case ReturnKind::kValue: place_result(cpu.stack.temporary_at(frame.top_after), *returned, cpu.strings);
    }
    if (!tracing(dbg::kFlow, 1)) return;
    trace_print("%sFlow:3gl call returned: ( %s )\n", form == LoopForm::kChecked ? "        : " : "",
                debug_symbol_text(cpu.stack.top_symbol()).c_str());
}

BuiltinResult run_checked(BuiltinCall& call) {
    const bool traced = debug_on(dbg::kFunctions);
    if (traced) debug_flow_trace(call, FlowPoint::kBefore);
    if (call.process().debugger) call.process().debugger->before_builtin();
    const BuiltinResult result = call.entry().function(call);
    if (traced) {
        const FlowPoint unused =
            result == BuiltinResult::kNoValue ? FlowPoint::kAfterNoResult : FlowPoint::kAfterUnusedResult;
        debug_flow_trace(call, call.value_used() ? FlowPoint::kAfterUsedResult : unused);
    }
    return result;
}

}  // namespace

void report_corrupt_code(const mir_interp_state& cpu) {
    mir_fatal(mr_text(MR_OBJ_CURP), cpu.instance->name());
}

void call_by_table(mir_process& process, FunctionEntry& function, int argc, ReturnKind kind, LoopForm form) {
    if (function.external && !link_function(function)) return;
    CallFrame* const frame = push_frame(process.cpu, *function.instance, function.code, argc, kind);
    if (frame && form == LoopForm::kChecked && debug_on(dbg::kLinking)) {
        frame->start_ms = elapsed_millis();
        trace_print("%8d: Call Point for %s\n", frame->start_ms, function.name);
    }
}

void call_by_variable(mir_process& process, const mir_symbol& variable, int argc, ReturnKind kind) {
    oic_instance& instance = *process.cpu.instance;
    const int32_t position = get_lval(variable);
    if (process.cpu.is_interrupted()) return;
    for (const FunctionEntry& function : instance.functions) {
        if (function.external || function.code - instance.code_start != position) continue;
        push_frame(process.cpu, instance, function.code, argc, kind);
        return;
    }
    report_corrupt_code(process.cpu);
}

void enter_routine(mir_process& process, FunctionEntry& function, LoopForm form) {
    mir_interp_state& cpu = process.cpu;
    CallFrame& frame = cpu.frames.back();
    if (cpu.depth() == 0 || frame.function) return report_corrupt_code(cpu);
    if (debug_on(dbg::kLinking)) trace_flow(form, frame.start_ms, "Build Stack");
    if (cpu.flags & CPU_PROFILE) ports().profiler->open_arc(process, function);
    frame.function = &function;
    ++function.active_calls;

    const bool is_first_call = !function.has_symbols;
    if (is_first_call && !call_function_args(*frame.instance, function)) return;
    const size_t depth = cpu.depth();
    const Entry entry = may_enter(function, frame.argc);
    if (entry == Entry::kBinds) {
        for (int32_t argument = frame.first_argument(); const Parameter parameter : function.routine->link.arguments)
            bind_parameter(function, parameter, cpu.stack.symbol(argument++));
    }
    // A trace that starts on a parameter now starts from the value that the call gave it.
    if (is_first_call && process.debugger) process.debugger->function_prepared();
    if (entry == Entry::kLacksArguments) return;
    // The end of a profiled process that a fatal error has ended takes its frames off at once.
    if (cpu.depth() == depth) trace_entry(cpu.frames.back(), form);
}

void link_routine(mir_process& process, const LinkEntry& entry) {
    mir_interp_state& cpu = process.cpu;
    CallFrame& frame = cpu.frames.back();
    if (entry.parameters > frame.argc) mir_fatal("Argc problem in SUB_LINK\n");
    frame.entry_top = cpu.stack.top();
    frame.mark = cpu.strings.mark();
    if (entry.parameters == 0 && entry.skipped == 0) return;

    const auto below = std::span(cpu.frames).first(cpu.frames.size() - 1);
    const auto recursions = std::ranges::count(below, entry.instruction, &CallFrame::routine_pc);
    for (ptrdiff_t frame_below = 0; frame_below < recursions; ++frame_below)
        mir_fatal("Recursion not yet implemented\n");
    if (recursions > 0) {
        // Once for the parameters and once for the further entries, which are stepped over.
        mir_fatal("Recursion not yet implemented\n");
        mir_fatal("Recursion not yet implemented\n");
        return;
    }
    // Only the arguments that the call pushed are bound: an entry beyond them is not the routine's.
    const int32_t bound = std::min<int32_t>(entry.parameters, frame.argc);
    for (int32_t index = 0; index < bound; ++index) {
        const uint16_t descriptor = load_big_endian<uint16_t>(entry.descriptors + 2 * index);
        mir_symbol* const parameter = cpu.instance->symbols[descriptor & ~object::kByReference];
        // A routine entered here before its function ever ran has no symbols yet.
        if (!parameter) {
            raise_null_pointer();
            continue;
        }
        link_parameter(*parameter, (descriptor & object::kByReference) != 0,
                       cpu.stack.symbol(frame.first_argument() + index));
    }
}

void leave_routine(mir_process& process, LoopForm form) {
    mir_interp_state& cpu = process.cpu;
    const CallFrame frame = cpu.frames.back();
    if (!frame.function) return report_corrupt_code(cpu);
    copy_back_references(cpu.stack, frame);
    --frame.function->active_calls;
    if (cpu.flags & CPU_PROFILE) ports().profiler->close_arc(process, frame);
    if (debug_on(dbg::kFlow)) trace_flow(form, elapsed_millis() - frame.start_ms, "Flow: <<-- ");
    pop_frame(cpu);

    mir_symbol* const returned = cpu.stack.top() > frame.entry_top ? &cpu.stack.top_symbol() : nullptr;
    if (frame.on_return) frame.on_return(FunctionReturn(process, frame, returned));
    if (!cpu.is_interrupted()) finish_call(cpu, frame, returned, form);
}

void call_builtin(mir_process& process, BuiltinSite site, LoopForm form) {
    mir_interp_state& cpu = process.cpu;
    const oic_object& object = *cpu.instance->object;
    const builtin_entry* const entry = object.builtins[site.number];
    if (!entry) return mir_fatal(mr_text(MR_UNDEFLBL), object.file.builtins[site.number].c_str());
    if (site.argc < entry->required_arguments) {
        return mir_fatal("Illegal number of args (%d) for function %s expected %d.\n", site.argc, entry->name,
                         entry->required_arguments);
    }
    call_found_builtin(process, *entry, site, form == LoopForm::kChecked ? run_checked : entry->function);
}

}  // namespace tarv
