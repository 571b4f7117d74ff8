#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/kernel.h"
#include "vm/objects/quick_access.h"
#include "vm/process/process.h"
#include "vm/values/access.h"

// What a built-in is written on:
//
//     BuiltinResult strip(BuiltinCall& call) {
//         return call.return_string(without_trailing_blanks(call.string_arg(0)));
//     }
//
//     constexpr builtin_entry kStringBuiltins[] = {
//         {"strip$", strip, "string (const string text())", "The text without its trailing blanks."},
//     };
//
// A built-in is not called with fewer arguments than its prototype requires. Any other misuse of an argument is a
// fatal error of the calling process; the accessor then yields something harmless, and the built-in runs on to its
// end with all that the process owns still in place. Ask `failed` before doing what outlasts the process.

namespace tarv {

/// Only the trace looks at it. Let a member of BuiltinCall make it.
enum class [[nodiscard]] BuiltinResult{kLong = 1, kDouble = 2, kString = 3, kBlocked = 4, kNoValue = 5, kFailed = 6};

/// The most bytes that a value can have.
inline constexpr int64_t kMaxValueSize = INT32_MAX - 1;

using BuiltinFunction = BuiltinResult (*)(BuiltinCall& call);

/// The parameters of a prototype that come before any "[" or "...".
constexpr int count_required_arguments(std::string_view prototype) {
    int count = 0;
    int depth = 0;
    bool in_parameter = false;
    for (const char c : prototype) {
        if (depth == 1 && !in_parameter && is_letter(c)) {
            ++count;
            in_parameter = true;
        }
        if (depth == 1 && (c == '[' || c == ')')) break;
        if (depth == 1 && c == ',') in_parameter = false;
        depth += (c == '(') - (c == ')');
    }
    return count;
}

/// The hash by which the registry places a built-in's name. A thousand names are registered at each start, so a row's
/// is worked out with its table, and eight bytes are taken at a time, in the manner of FNV-1a.
constexpr uint32_t builtin_name_hash(std::string_view name) {
    constexpr uint64_t kPrime = 1099511628211u;
    uint64_t hash = 14695981039346656037u;
    for (size_t at = 0; at < name.size(); at += sizeof(uint64_t)) {
        uint64_t piece = 0;
        if (!std::is_constant_evaluated() && at + sizeof(piece) <= name.size()) {
            std::memcpy(&piece, name.data() + at, sizeof(piece));  // as the loop reads them on this machine
        } else {
            for (size_t shift = 0; shift < 64 && at + shift / 8 < name.size(); shift += 8)
                piece |= uint64_t{static_cast<uint8_t>(name[at + shift / 8])} << shift;
        }
        hash = (hash ^ piece) * kPrime;
    }
    // The products carry each byte only upwards; the table's places are taken from the low bits.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdu;
    return static_cast<uint32_t>(hash ^ (hash >> 33));
}

/// A row of a family's table. Rows that share a function are aliases; the first of them is its name in messages.
struct builtin_entry {
    const char* name;
    BuiltinFunction function;
    /// The declaration for the compiler, without the name: "[long] (ref string text(), [long from], ...)". Empty for a
    /// built-in that programs cannot name.
    std::string_view prototype = {};
    /// For the reader of docs/builtins.md: what it does, returns and fails with, in a sentence or two. An alias may
    /// leave it to the first row of its function.
    std::string_view description = {};
    /// A more precise name for one call.
    std::string (*name_function)(BuiltinCall& call) = nullptr;
    int required_arguments = count_required_arguments(prototype);
    uint32_t name_hash = builtin_name_hash(name);
    std::span<const Kernel> kernels = {};
};

/// For a built-in that inner loops call. The functions must give what it gives.
template <auto... kFunctions>
constexpr builtin_entry with_kernels(builtin_entry row) {
    row.kernels = kKernels<kFunctions...>;
    return row;
}

/// The same, for a function that the fast tier knows and computes itself.
template <auto kFunction, Kernel::Known kKnown>
constexpr builtin_entry with_known_kernel(builtin_entry row) {
    row.kernels = kKnownKernel<kFunction, kKnown>;
    return row;
}

/// What a ReturnHook sees: the 4GL function has returned, and its arguments and the built-in's are still there.
class FunctionReturn {
public:
    FunctionReturn(mir_process& process, const CallFrame& frame, mir_symbol* value)
        : process_(process), frame_(frame), value_(value) {}

    mir_process& process() const { return process_; }
    const CallFrame& frame() const { return frame_; }
    /// Null when the function returned nothing.
    mir_symbol* value() const { return value_; }

    int argc() const { return frame_.argc; }
    mir_symbol& arg(int index) const { return process_.cpu.stack.symbol(frame_.first_argument() + index); }

    /// The first of these has become the built-in's result, unless the built-in is to run again.
    int builtin_argc() const { return frame_.builtin_argc; }
    mir_symbol& builtin_arg(int index) const {
        return process_.cpu.stack.symbol(frame_.first_argument() - std::max(builtin_argc(), 1) + index);
    }

private:
    mir_process& process_;
    const CallFrame& frame_;
    mir_symbol* value_;
};

/// One call of a built-in. Arguments count from 0, and are the caller's own variables where it passed those.
class BuiltinCall {
public:
    /// For the interpreter. The arguments are the top of the stack; without any, an entry for the result is. `first`
    /// is the entry of the first of them, or of the result, where the caller knows it already.
    BuiltinCall(mir_process& process, const builtin_entry& entry, int argc, const uint8_t* instruction, bool value_used,
                StackEntry* first = nullptr)
        : process_(process),
          entry_(entry),
          instruction_(instruction),
          base_(process.cpu.stack.top() - std::max(argc, 1) + 1),
          first_(first ? *first : process.cpu.stack.entry_at(base_)),
          argc_(argc),
          value_used_(value_used) {}
    BuiltinCall(const BuiltinCall&) = delete;
    BuiltinCall& operator=(const BuiltinCall&) = delete;

    mir_process& process() const { return process_; }
    const builtin_entry& entry() const { return entry_; }
    /// The call's instruction in the current object.
    const uint8_t* instruction() const { return instruction_; }
    /// The row's name, or what its name function makes of this call.
    std::string name();
    bool value_used() const { return value_used_; }

    int argc() const { return argc_; }
    bool has_arg(int index) const { return index >= 0 && index < argc_; }
    mir_symbol& arg(int index) {
        if (!has_arg(index)) return missing_arg(index);
        return index == 0 ? *first_.symbol : process_.cpu.stack.symbol(base_ + index);
    }

    // These convert from any type. Texts end at their first NUL.

    int32_t long_arg(int index) { return get_lval(arg(index)); }
    int32_t long_arg_or(int index, int32_t otherwise) { return has_arg(index) ? long_arg(index) : otherwise; }
    /// A row or column that programs count from 1, counted from 0; the smallest long wraps round, as the
    /// language's own arithmetic does.
    int32_t place_arg(int index) { return static_cast<int32_t>(static_cast<uint32_t>(long_arg(index)) - 1u); }
    bool bool_arg(int index) { return long_arg(index) != 0; }
    double double_arg(int index) { return get_dval(arg(index)); }
    /// Not a copy: it changes when the variable does, which may also be another argument.
    std::string_view string_arg(int index) { return get_text(arg(index)); }
    /// A copy, valid until the built-in returns.
    const char* c_string_arg(int index) { return get_terminated_text(arg(index)).data(); }
    /// A copy without trailing blanks, as names and paths are taken. The user is told when it had to be cut.
    std::string stripped_arg(int index, size_t max_length = SIZE_MAX) {
        return get_bounded_text(arg(index), max_length, kStripBlanks);
    }
    bool is_multibyte_arg(int index) { return arg(index).has(sym::TSS_STRING); }
    /// Whether the symbol is a variable or a part of one, and not a constant or a computed value.
    bool is_assignable(const mir_symbol& symbol) const {
        return symbol.has(sym::POINTER | sym::EXPR) || !process_.cpu.stack.holds(symbol);
    }

    // These demand their type, and give all the storage that may be touched; nothing after a fatal error.

    /// A string's whole field with nothing stale behind its NUL, or all of a string array. After writing into it,
    /// call mlsym_propagate_write.
    std::span<char> buffer_arg(int index);
    /// The same field, for a built-in that only reads its first bytes: a pending change mark is left as it is.
    std::span<char> unsettled_buffer_arg(int index);
    /// An array, the rest of one from the element that was passed, or a single variable.
    std::span<int32_t> longs_arg(int index);
    std::span<double> doubles_arg(int index);

    // Assignments to an argument, which convert and never overflow.

    void put_long(int index, int32_t number) { put_lval(arg(index), number); }
    void put_double(int index, double number) { put_dval(arg(index), number); }
    void put_string(int index, std::string_view text) { put_sval(arg(index), text); }
    /// Assigns to the program's variable `e`. Inline, as most calls leave the error as it was, and a variable that
    /// already holds it is left alone unless a trace may hear of the assignment.
    void set_error(int32_t number) {
        const mir_symbol* const error = process_.quick_access[kErrorSlot];
        if (error && error->has(sym::LONG) && error->contents && error->as_long() == number && trace_level() < 1) {
            return;
        }
        assign_error(number);
    }

    // The result takes the place of the first argument, so it comes last.

    BuiltinResult return_long(int32_t number) {
        result().become_long(number);
        return BuiltinResult::kLong;
    }
    BuiltinResult return_bool(bool truth) { return return_long(truth ? 1 : 0); }
    /// An infinite result is the process's float exception.
    BuiltinResult return_double(double number);
    /// For a double that was not computed, and may be anything.
    BuiltinResult return_raw_double(double number) {
        result().become_double(number);
        return BuiltinResult::kDouble;
    }
    /// The text is copied, unless it lies in a temporary or in `scratch`.
    BuiltinResult return_string(std::string_view text, bool multibyte = false) {
        multibyte ? mir_return_mb_string(result(), text) : mir_return_string(result(), text);
        return BuiltinResult::kString;
    }
    /// Nothing is copied: the result shares the storage of `string`.
    BuiltinResult return_shared(const mir_symbol& string) {
        result() = string;
        return BuiltinResult::kString;
    }
    BuiltinResult return_nothing() { return BuiltinResult::kNoValue; }

    /// Room to build a text in, with a NUL behind it; valid until the statement ends.
    std::span<char> scratch(size_t size) { return process_.cpu.strings.allocate(size); }

    /// What was returned, for the trace.
    const mir_symbol& returned() const { return *first_.symbol; }

    /// A fatal error of the process, unless it has failed already.
    [[gnu::format(printf, 2, 3), gnu::cold]] BuiltinResult fail(const char* format, ...);
    /// A division by zero or an overflow.
    BuiltinResult fail_arithmetic();
    /// Whether the process has ended or been sent elsewhere since the call began.
    bool failed() const { return process_.cpu.is_interrupted(); }

    /// Ends the slice; the same call is made again when the process next runs, with `is_reentry` true. To wait for
    /// something, make the process sleep or block first.
    BuiltinResult repeat();
    /// Whether this is the call that `repeat` asked for.
    bool is_reentry() const { return (process_.cpu.flags & CPU_RE_ENTRY) != 0; }

    /// The place just before this call, with its arguments: resume_at makes the call again.
    ResumePoint position() const;

    // Running a 4GL function: push its arguments, and return what one of the last two returns. The function runs
    // after the built-in has returned. It must have code; `hook_data` ends up in the frame.

    void push_argument(mir_symbol& by_reference) { process_.cpu.stack.push(by_reference); }
    /// A new temporary argument, to be given a value.
    mir_symbol& push_temporary() { return process_.cpu.stack.push_temporary(); }

    /// The caller goes on, with `result` as the built-in's value, when the function has returned.
    BuiltinResult call_then_return(FunctionEntry& function, int32_t result, ReturnHook hook = nullptr,
                                   int32_t hook_data = 0);
    /// As `repeat`, when the function has returned.
    BuiltinResult call_then_repeat(FunctionEntry& function, ReturnHook hook = nullptr, int32_t hook_data = 0);

    /// For the interpreter: leaves the stack and the position as the built-in wanted them. Inline, as a trace may call
    /// a built-in at every row.
    void finish() {
        mir_interp_state& cpu = process_.cpu;
        // Nearly every call asks for nothing of the loop, and then only its arguments go, or all but the value.
        if (!(cpu.flags & (CPU_REPEAT | CPU_RE_ENTRY | CPU_CALL_FRAME))) [[likely]] {
            if (value_used_) {
                cpu.stack.set_top(base_);
            } else {
                cpu.stack.set_top(base_ - 1);
                cpu.drop_temporaries();
            }
            return;
        }
        const bool repeats = cpu.take_flag(CPU_REPEAT);
        if (!repeats) cpu.flags &= ~CPU_RE_ENTRY;
        if (cpu.flags & CPU_CALL_FRAME) return;
        if (repeats) {
            cpu.pc = instruction_;
            cpu.stack.set_top(base_ + argc_ - 1);
        } else if (value_used_) {
            cpu.stack.set_top(base_);
        } else {
            cpu.stack.set_top(base_ - 1);
            cpu.drop_temporaries();
        }
    }

private:
    mir_symbol& result() { return *(first_.symbol = &first_.temporary); }
    mir_symbol& missing_arg(int index);
    void assign_error(int32_t number);
    bool is_of_type(int index, uint32_t type);
    CallFrame* push_function_frame(FunctionEntry& function, ReturnHook hook, int32_t hook_data);

    mir_process& process_;
    const builtin_entry& entry_;
    const uint8_t* instruction_;
    int32_t base_;       // the stack entry of the first argument, and of the result
    StackEntry& first_;  // that entry, which never moves
    int32_t argc_;
    bool value_used_;
};

}  // namespace tarv
