#include "vm/builtin.h"

#include <cmath>

#include "vm/debug_flags.h"
#include "vm/fatal.h"
#include "vm/interpreter/call_frames.h"
#include "vm/machine.h"
#include "vm/objects/instance.h"
#include "vm/objects/quick_access.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"

namespace tarv {
namespace {

template <class Number>
std::span<Number> numbers_of(const mir_symbol& symbol) {
    const std::span<char> bytes = symbol.has(sym::ARRAY) ? symbol_bytes(symbol) : storage_from(symbol);
    return {reinterpret_cast<Number*>(bytes.data()), bytes.size() / sizeof(Number)};
}

}  // namespace

std::string BuiltinCall::name() {
    return entry_.name_function ? entry_.name_function(*this) : machine().builtins.builtin_name_of(entry_);
}

mir_symbol& BuiltinCall::missing_arg(int index) {
    if (!failed())
        mir_fatal("Illegal number of args (%d) for function %s expected %d.\n", argc_, entry_.name, index + 1);
    process_.stand_in.become_long(0);
    return process_.stand_in;
}

bool BuiltinCall::is_of_type(int index, uint32_t type) {
    const mir_symbol& symbol = arg(index);
    if (failed()) return false;
    if (symbol.has(type)) return require_storage(symbol, entry_.name);
    mir_fatal("Arg error %s(%d): (%s, expected: %s)\n", entry_.name, index + 1,
              mir_symbol_flag_names(symbol.flags).c_str(), mir_symbol_flag_names(type).c_str());
    return false;
}

std::span<char> BuiltinCall::buffer_arg(int index) {
    if (!is_of_type(index, sym::STRING)) return {};
    mir_clean_dirty(arg(index));
    return unsettled_buffer_arg(index);
}

std::span<char> BuiltinCall::unsettled_buffer_arg(int index) {
    if (!is_of_type(index, sym::STRING)) return {};
    mir_symbol& string = arg(index);
    // The headers between the texts of a multi-language array are not the built-in's to touch.
    return string.has(sym::ARRAY) && !mir_is_ml_symbol(string) ? symbol_bytes(string) : mir_symbol_text(string);
}

std::span<int32_t> BuiltinCall::longs_arg(int index) {
    return is_of_type(index, sym::LONG) ? numbers_of<int32_t>(arg(index)) : std::span<int32_t>();
}

std::span<double> BuiltinCall::doubles_arg(int index) {
    return is_of_type(index, sym::DOUBLE) ? numbers_of<double>(arg(index)) : std::span<double>();
}

void BuiltinCall::assign_error(int32_t number) {
    mir_set_predefined_long(process_, kErrorSlot, number);
}

BuiltinResult BuiltinCall::return_double(double number) {
    return std::isinf(number) ? fail_arithmetic() : return_raw_double(number);
}

BuiltinResult BuiltinCall::fail(const char* format, ...) {
    if (failed()) return BuiltinResult::kFailed;
    va_list arguments;
    va_start(arguments, format);
    mir_vfatal(format, arguments);
    va_end(arguments);
    return BuiltinResult::kFailed;
}

BuiltinResult BuiltinCall::fail_arithmetic() {
    if (!failed()) raise_float_exception();
    return BuiltinResult::kFailed;
}

BuiltinResult BuiltinCall::repeat() {
    if (failed()) return BuiltinResult::kFailed;
    process_.cpu.flags |= CPU_REPEAT | CPU_RE_ENTRY;
    process_.end_slice();
    return BuiltinResult::kBlocked;
}

ResumePoint BuiltinCall::position() const {
    ResumePoint point = current_position(process_.cpu);
    point.pc = instruction_;
    point.top = base_ + argc_ - 1;
    return point;
}

CallFrame* BuiltinCall::push_function_frame(FunctionEntry& function, ReturnHook hook, int32_t hook_data) {
    if (failed()) return nullptr;
    mir_interp_state& cpu = process_.cpu;
    const int32_t pushed = cpu.stack.top() - (base_ + std::max(argc_, 1) - 1);
    CallFrame* const frame = push_frame(cpu, *function.instance, function.code, pushed, ReturnKind::kToBuiltin);
    if (!frame) return nullptr;
    frame->on_return = hook;
    frame->hook_data = hook_data;
    frame->builtin_argc = static_cast<uint8_t>(argc_);
    cpu.flags |= CPU_CALL_FRAME;
    process_.end_slice();
    return frame;
}

BuiltinResult BuiltinCall::call_then_return(FunctionEntry& function, int32_t result, ReturnHook hook,
                                            int32_t hook_data) {
    CallFrame* const frame = push_function_frame(function, hook, hook_data);
    if (!frame) return BuiltinResult::kFailed;
    frame->top_after = value_used_ ? base_ : base_ - 1;
    if (!value_used_) frame->kind = ReturnKind::kDiscard;
    return return_long(result);
}

BuiltinResult BuiltinCall::call_then_repeat(FunctionEntry& function, ReturnHook hook, int32_t hook_data) {
    CallFrame* const frame = push_function_frame(function, hook, hook_data);
    if (!frame) return BuiltinResult::kFailed;
    frame->top_after = base_ + argc_ - 1;
    frame->resume_len = static_cast<uint8_t>(frame->return_pc - instruction_);
    frame->return_pc = instruction_;
    return BuiltinResult::kBlocked;
}

}  // namespace tarv
