#include "vm/stack_traces.h"

#include <cstring>

#include "env/log/log.h"
#include "env/time/clock.h"
#include "object/instruction.h"
#include "vm/builtin.h"
#include "vm/diagnostics.h"
#include "vm/objects/instance.h"
#include "vm/objects/quick_access.h"
#include "vm/user_messages.h"
#include "vm/values/validity.h"

namespace tarv {
namespace {

constexpr size_t kMaxArgumentList = 1019;
constexpr int32_t kTypeNameLevel = 3;

/// An active function, and how far it has come.
struct Frame {
    const CallFrame& call;
    const FunctionEntry& function;
    const uint8_t* position;
    size_t number;  // from 0 for the outermost
};

/// From the innermost outwards, without the start code.
std::vector<Frame> frames_of(const mir_interp_state& cpu, size_t most = SIZE_MAX) {
    std::vector<Frame> frames;
    const uint8_t* position = cpu.pc;
    for (size_t depth = cpu.frames.size(); depth-- > 1 && frames.size() < most;) {
        const CallFrame& call = cpu.frames[depth];
        const FunctionEntry* const function = call.instance->function_at(call.routine_pc);
        if (!function) break;
        frames.push_back({call, *function, position, depth - 1});
        position = call.return_pc;
    }
    return frames;
}

/// "at orders.src:12"; empty for code without line numbers. The debugger's window shows the place between the
/// bytes that start and end emphasis, and names the object where there are no lines.
std::string source_position(const Frame& frame, bool emphasised = false) {
    const oic_instance& instance = *frame.call.instance;
    const object::ObjectFile& file = instance.object->file;
    const auto reached =
        std::min(static_cast<uint32_t>(frame.position - instance.code_start), frame.function.routine->end);
    std::optional<object::Instruction> last_line;
    for (uint32_t position = frame.function.routine->start, length; position < reached; position += length) {
        length = object::instruction_length(file.code, position);
        if (length == 0) break;
        if (file.code[position] == static_cast<uint8_t>(object::Opcode::LINE)) {
            last_line = object::decode_instruction(file.code, position);
        }
    }
    if (!last_line) return emphasised ? formatted("no debug (in \x8c%s\x8b)", instance.name()) : std::string();
    return formatted(emphasised ? "at \x8c%s:%d\x8b" : "at %s:%d",
                     std::string(file.strings.at(last_line->operand)).c_str(), last_line->second);
}

const char* type_name(const mir_symbol& symbol) {
    if (trace_level() < kTypeNameLevel) return "";
    switch (symbol.flags & (sym::kType | sym::TSS_STRING | sym::BOOLEAN)) {
        case sym::LONG: return "long";
        case sym::DOUBLE: return "double";
        case sym::STRING: return "string";
        case sym::STRING | sym::TSS_STRING: return "mb string";
        case sym::LONG | sym::BOOLEAN: return "boolean";
        default: return "!!!unknown!!!";
    }
}

/// Between parentheses, and ending in "..." when they are too many.
template <class Describe>
std::string argument_list(int count, Describe describe) {
    std::string list = "(";
    for (int index = 0; index < count; ++index) {
        const std::string argument = describe(index);
        if (index > 0) list += ',';
        if (list.size() + argument.size() > kMaxArgumentList) return list + "...)";
        list += argument;
    }
    return list + ')';
}

std::string parameter_name(const Frame& frame, size_t index, const mir_symbol& value) {
    const std::vector<object::SubLink::Argument>& parameters = frame.function.routine->link.arguments;
    if (index >= parameters.size()) return formatted("[VarArg %s]", type_name(value));
    const uint16_t number = parameters[index].symbol;
    const std::string& name = frame.call.instance->object->file.symbols[number].name;
    if (name.empty()) return formatted("[<%d> %s]", number, type_name(value));
    const std::string prefix = std::string(frame.function.name) + '.';
    return name.starts_with(prefix) ? name.substr(prefix.size()) : name;
}

/// "name(arguments)"
std::string call_text(const mir_interp_state& cpu, const Frame& frame, ArgumentMode mode) {
    return frame.function.name + argument_list(mode == ArgumentMode::kNone ? 0 : frame.call.argc, [&](int index) {
               const mir_symbol& value = cpu.stack.symbol(frame.call.first_argument() + index);
               const std::string text = debug_symbol_text(value);
               return mode == ArgumentMode::kValues ? text : parameter_name(frame, index, value) + '=' + text;
           });
}

void trace_frame(const mir_interp_state& cpu, const Frame& frame, ArgumentMode mode, const std::string& prefix) {
    const std::string call = call_text(cpu, frame, mode);
    const char* const object = frame.call.instance->name();
    if (mode == ArgumentMode::kNone) return trace_print("%s %s (object %s)\n", prefix.c_str(), call.c_str(), object);
    const bool has_lines = frame.call.instance->object->file.header.has(object::object_flag::kDebug);
    trace_print("%s %s, %s (in object %s)\n", prefix.c_str(), call.c_str(),
                has_lines ? source_position(frame).c_str() : "", object);
}

std::string flow_argument(BuiltinCall& call, int index) {
    const mir_symbol& symbol = call.arg(index);
    const std::string value = debug_symbol_text(symbol);
    if (trace_level() == 1) return value;
    const std::string name = call.process().cpu.stack.holds(symbol) ? "[ tmp sym ]"
                             : *symbol.name                         ? symbol.name
                                                                    : formatted("[%s]", type_name(symbol));
    if (trace_level() == 2 || !symbol.has(sym::STRING)) return name + '=' + value;
    return formatted("%p %#o %d %s=%s", static_cast<const void*>(&symbol), symbol.flags, symbol.length, name.c_str(),
                     value.c_str());
}

void report_invalid_arguments(BuiltinCall& call, const char* moment) {
    for (int index = 0; index < call.argc(); ++index) {
        const mir_symbol& symbol = call.arg(index);
        if (is_valid_symbol(symbol, ReportFault::kNo, CheckBase::kNo)) continue;
        const std::string text =
            formatted("%s vekta function '%s': argument %d %p '%s' is incorrect", moment, call.name().c_str(),
                      index + 1, static_cast<const void*>(&symbol), symbol.name);
        ds_send_message(call.process().pid, MessageKind::kMessage, text);
        trace_print("%s\n", text.c_str());
        log_mesg("vekta function", 0, "%s", text.c_str());
    }
}

std::string flow_line(int32_t milliseconds, const char* label, const std::string& second, const std::string& third,
                      const std::string& fourth) {
    return formatted("%8d: %s%s %s %s %s", milliseconds, debug_on(dbg::kFlow) ? "Flow:       " : "", label,
                     second.c_str(), third.c_str(), fourth.c_str());
}

void trace_result(BuiltinCall& call, FlowPoint point) {
    mir_process& process = call.process();
    const mir_symbol* const error = process.quick_access[kErrorSlot];
    const bool shows_error = std::exchange(process.cpu.error_flow_trace, false) && error && get_lval(*error) != 0;
    const std::string value = point == FlowPoint::kAfterNoResult ? "VOID" : debug_symbol_text(call.returned());
    trace_print("%s", flow_line(0, "returns   : (", value, point == FlowPoint::kAfterUnusedResult ? ") NOT USED" : ")",
                                shows_error ? formatted("\tE=%d\n", get_lval(*error)) : "\n")
                          .c_str());
}

/// Nothing when the function has no such variable; null when it has one that does not exist yet.
std::optional<mir_symbol*> find_local(const oic_instance& instance, const FunctionEntry& function,
                                      const std::string& full_name) {
    std::vector<uint16_t> numbers = function.routine->link.locals;
    for (const object::SubLink::Argument& argument : function.routine->link.arguments)
        numbers.push_back(argument.symbol);
    for (const uint16_t number : numbers) {
        if (instance.object->file.symbols[number].name == full_name) return instance.symbols[number];
    }
    return std::nullopt;
}

mir_symbol* find_in_object(const oic_instance& instance, std::string_view name) {
    const auto found = instance.local_names.find(name);
    return found == instance.local_names.end() ? nullptr : found->second;
}

}  // namespace

void debug_stack_trace(ArgumentMode mode) {
    trace_print("Stack trace:\n");
    for (const Frame& frame : frames_of(current_cpu())) trace_frame(current_cpu(), frame, mode, "");
    trace_print("End Stack trace\n");
}

std::vector<std::string> debug_stack_window_lines(ArgumentMode mode, size_t most) {
    std::vector<std::string> lines;
    for (const Frame& frame : frames_of(current_cpu(), most)) {
        const std::string function = formatted("\x8c%s\x8b", frame.function.name);
        if (mode == ArgumentMode::kNone) {
            lines.push_back(
                formatted("\n\r \x1b"
                          "4#%3.3zu\x1b"
                          "0  %s()",
                          frame.number, function.c_str()));
            continue;
        }
        const std::string call = function + call_text(current_cpu(), frame, mode).substr(strlen(frame.function.name));
        lines.push_back(
            formatted("\n\r \x1b"
                      "4#%3.3zu\x1b"
                      "0  %s %s",
                      frame.number, call.c_str(), source_position(frame, true).c_str()));
    }
    return lines;
}

void debug_where(ArgumentMode mode) {
    for (const Frame& frame : frames_of(current_cpu())) {
        const std::string call = call_text(current_cpu(), frame, mode);
        const char* const object = frame.call.instance->name();
        if (mode == ArgumentMode::kNone) {
            log_printf(" %s (object %s)\n", call.c_str(), object);
        } else {
            log_printf("    %s %s (in object %s)\n", call.c_str(), source_position(frame).c_str(), object);
        }
    }
}

void debug_print_stack() {
    tell_user(MessageKind::kMessage, "Stack trace:");
    for (const Frame& frame : frames_of(current_cpu())) {
        tell_user(MessageKind::kMessage, "#%3.3zu:  %s %s (in object %s)", frame.number,
                  call_text(current_cpu(), frame, ArgumentMode::kNamesAndValues).c_str(),
                  source_position(frame).c_str(), frame.call.instance->name());
    }
}

void debug_trace_line(ArgumentMode mode, std::string_view label) {
    const mir_interp_state& cpu = current_cpu();
    const std::string prefix =
        formatted("%s (depth %02zu): ", std::string(label).c_str(), cpu.depth()).append(cpu.depth() + 1, ' ');
    for (const Frame& frame : frames_of(cpu, 1)) trace_frame(cpu, frame, mode, prefix);
}

void debug_flow_trace(BuiltinCall& call, FlowPoint point) {
    static int32_t call_started = 0;
    const bool before = point == FlowPoint::kBefore;
    const int32_t now = elapsed_millis();
    if (before) call_started = now;
    const std::string indentation(call.process().cpu.depth() + 2, ' ');
    const std::string line = flow_line(before ? now : now - call_started,
                                       before ? "before fun:" : "after  fun:", indentation, call.name(), "");
    const std::string_view name = call.entry().name;
    const bool takes_secrets = name.find("password") != name.npos || name.find("cipher") != name.npos;
    if (trace_level() <= 0 || takes_secrets) return trace_print("%s()\n", line.c_str());

    report_invalid_arguments(call, before ? "before" : "after");
    const std::string arguments = argument_list(call.argc(), [&](int index) { return flow_argument(call, index); });
    trace_print("%s%s,  vekta call %s \n", line.c_str(), arguments.c_str(), debug_retry_flags_text().c_str());
    if (!before) trace_result(call, point);
}

std::string debug_retry_flags_text() {
    constexpr std::pair<uint32_t, std::string_view> kNames[] = {
        {CPU_REPEAT, "RETRY"},          {CPU_RE_ENTRY, "RE_ENTRY"},
        {CPU_INPUT_WAIT, "DS_RETRY"},   {CPU_AWAIT_EVENT, "AWAIT_EVENT"},
        {CPU_DS_RESTART, "DS_RESTART"},
    };
    std::vector<std::string_view> names;
    for (const auto& [flag, name] : kNames) {
        if (current_cpu().flags & flag) names.push_back(name);
    }
    return join(names, "|");
}

mir_symbol* debug_lookup_symbol(std::string_view name) {
    const mir_process& process = *current_process();
    const oic_instance* const instance = process.cpu.instance;
    if (!instance) return process.find_global(name);
    if (const FunctionEntry* const function = instance->function_at(process.cpu.pc)) {
        const std::string full_name = std::string(function->name).append(".").append(name);
        if (const std::optional<mir_symbol*> local = find_local(*instance, *function, full_name)) return *local;
        if (mir_symbol* const kept = find_in_object(*instance, full_name)) return kept;
    }
    mir_symbol* const of_object = find_in_object(*instance, name);
    return of_object ? of_object : process.find_global(name);
}

std::string process_position_text(PositionForm form) {
    const mir_process* const process = current_process();
    const oic_instance* const instance = process ? process->cpu.instance : nullptr;
    const FunctionEntry* const function = instance ? instance->function_at(process->cpu.pc) : nullptr;
    const std::array<std::string_view, 3> parts = {process ? process->session_name.c_str() : "",
                                                   instance ? instance->name() : "",
                                                   function ? function->name : "<no function>"};
    if (form == PositionForm::kShort) return join(parts, " / ");
    return join(parts, "!") + formatted(":%06d", process ? process->cpu.line : 0);
}

}  // namespace tarv
