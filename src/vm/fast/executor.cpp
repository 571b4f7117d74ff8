// While traces run, the position, the line, the top of the stack, the slice and the counts of lines in the process are
// stale. They are written when a trace is left and before a step, which is before anything can look at them; the
// lines also when a link is followed, since the trace that it leads to knows only those that it passes itself.

#include "vm/fast/executor.h"

#include <cfloat>
#include <functional>

#include "text/byte_compare.h"
#include "text/collation.h"
#include "util/numbers.h"
#include "vm/builtin.h"
#include "vm/fast/invariants.h"
#include "vm/fast/texts.h"
#include "vm/interpreter/arithmetic.h"
#include "vm/interpreter/call_frames.h"
#include "vm/interpreter/calls.h"
#include "vm/interpreter/interpreter.h"
#include "vm/interpreter/references.h"
#include "vm/kernel.h"
#include "vm/objects/instance.h"
#include "vm/ports.h"
#include "vm/process/scheduler.h"
#include "vm/values/assignment.h"
#include "vm/values/views.h"

namespace tarv::fast {
namespace {

/// Doubles that lie this far apart never count as equal.
constexpr double kClearDifference = 0.01;

constinit Op stop;

constexpr double subtracted_from(double product, double minuend) {
    return minuend - product;
}

template <class Number>
constexpr uint32_t kTypeOf = std::is_same_v<Number, double> ? sym::DOUBLE : sym::LONG;

template <class Number>
void make_temporary(StackEntry& entry, Number number) {
    entry.symbol = &entry.temporary;
    if constexpr (kTypeOf<Number> == sym::LONG) {
        entry.temporary.become_long(number);
    } else {
        entry.temporary.become_double(number);
    }
}

void pass_lines(mir_interp_state& cpu, const Op& op) {
    if (LinesPassed* const lines = op.lines) {
        cpu.line = lines->line;
        ++lines->passes;
    }
}

/// Pushes the frames that the calls of the trace have deferred, up to that of `site`. Within one run of a trace, a
/// caller's frame is there whenever its callee's is.
[[gnu::noinline]] void push_deferred(mir_interp_state& cpu, CallSite* site) {
    if (!site || site->is_pushed) return;
    push_deferred(cpu, site->caller);
    cpu.frames.push_back(site->frame);
    cpu.frames.back().mark = site->keeps_strings ? cpu.strings.mark() : site->mark;
    cpu.instance = site->frame.instance;
    ++site->function->active_calls;
    site->is_pushed = true;
}

void arrive_at(mir_interp_state& cpu, const Op& op, int32_t slice) {
    if (op.callee) push_deferred(cpu, op.callee);
    pass_lines(cpu, op);
    cpu.pc = op.place.pc;
    cpu.stack.set_top(op.place.top);
    cpu.slice = slice;
}

[[gnu::noinline, gnu::cold]] void leave(mir_interp_state& cpu, const Op& op, int32_t slice, Exit& exit, Exit how) {
    arrive_at(cpu, op, slice);
    exit = how;
    exit.past_slice = slice < 1;
}

/// The reference loop goes on at the restart point of `op`, as the process was there. The note of the statement is
/// the last before the operation.
[[gnu::noinline, gnu::cold]] void restart_at(mir_interp_state& cpu, const Op& op, int32_t slice, Exit& exit) {
    if (op.notes_builtin) {
        const Op* note = &op;
        while (note->code != Code::kNoteBuiltin) --note;
        cpu.last_builtin = note->x.as<const builtin_entry*>();
    }
    leave(cpu, op, slice, exit, {.restarted = true});
}

/// The value of the symbol that y points to; null when it is not such a number now.
template <class Number>
Number* number_of(const Op& op) {
    const mir_symbol& symbol = *op.y.as<mir_symbol*>();
    if ((symbol.flags & (sym::kType | sym::ARRAY | sym::COMBINED)) != kTypeOf<Number>) return nullptr;
    return reinterpret_cast<Number*>(symbol.contents);
}

/// is_regular_array for an array of numbers with one dimension.
template <class Number>
bool is_regular_list(const mir_symbol& array) {
    if ((array.flags & (sym::kType | sym::ARRAY | sym::COMBINED)) != (kTypeOf<Number> | sym::ARRAY) ||
        array.dims != 1 || !array.contents) {
        return false;
    }
    const Dimension dimension = (*array.dimensions)[0];
    return dimension.stride == 1 && dimension.count >= 0 &&
           array.after - array.contents >= int64_t{dimension.count} * int64_t{sizeof(Number)};
}

/// Adds the subscript z to the offset w, in the dimension `level` of the array of the shape y; false when it is out of
/// range.
bool add_subscript(const Op& op, const DimensionTable& dimensions, int level, size_t& offset) {
    const Dimension dimension = dimensions[level];
    const uint32_t index = op.z.as<uint32_t>() - 1;
    offset = op.w.as<size_t>() + size_t{index} * static_cast<uint32_t>(dimension.stride);
    return index < static_cast<uint32_t>(dimension.count);
}

bool can_copy_back(const mir_symbol& argument, const mir_symbol& parameter) {
    if (shares_storage(parameter)) return can_take_back_storage(argument, parameter);
    return argument.contents && ((argument.flags ^ parameter.flags) & kParameterType) == 0;
}

[[gnu::noinline]] void take_back(mir_symbol& argument, const mir_symbol& parameter) {
    take_back_storage(argument, parameter);
}

/// A number's copy is the common case, and is inline.
[[gnu::always_inline]] inline void copy_back_one(mir_symbol& argument, const mir_symbol& parameter) {
    if (shares_storage(parameter)) {
        take_back(argument, parameter);
    } else if (parameter.has(sym::LONG)) {
        argument.as_long() = parameter.as_long();
    } else {
        argument.as_double() = parameter.as_double();
    }
}

/// False when one of them is for the reference loop, which then goes on from the return: the references are copied in
/// their order, as it copies them, so those before that one are copied again with what they have been given here, and
/// nothing else has run in between.
[[gnu::noinline]] bool copy_back(const SymbolStack& stack, int32_t first_argument, References references) {
    for (const Reference& reference : references) {
        mir_symbol& argument = stack.symbol(first_argument + reference.index);
        if (!can_copy_back(argument, *reference.parameter)) return false;
        copy_back_one(argument, *reference.parameter);
    }
    return true;
}

/// The same for a return to a call of the trace, whose references know the entries of their arguments.
[[gnu::noinline]] bool copy_back_to_entries(References references) {
    for (const Reference& reference : references) {
        mir_symbol& argument = *reference.argument->symbol;
        if (!can_copy_back(argument, *reference.parameter)) return false;
        copy_back_one(argument, *reference.parameter);
    }
    return true;
}

/// The slice as the ticks of the process count it. Past its end, which a trace may run on to, the tick that ends it,
/// which runs no instruction, has been spent as well.
int32_t counted_slice(int32_t slice) {
    return slice < 1 ? slice - 1 : slice;
}

// The profiler counts the ticks of the process, which are those that the trace has run by then.
[[gnu::noinline, gnu::cold]] void open_arc(mir_process& process, int32_t slice, FunctionEntry& function) {
    process.cpu.slice = counted_slice(slice);
    ports().profiler->open_arc(process, function);
}

[[gnu::noinline, gnu::cold]] void close_arc(mir_process& process, int32_t slice, const CallFrame& frame) {
    process.cpu.slice = counted_slice(slice);
    ports().profiler->close_arc(process, frame);
}

/// A return to a call of the trace that has pushed the frame on top. It is not a member of the executor, whose address
/// it would take: that would keep the executor's state in memory all through `run`, instead of in registers.
template <class Number>
[[gnu::noinline]] Op* return_from_frame(mir_process& process, int32_t slice, Exit& exit, Op* op) {
    mir_interp_state& cpu = process.cpu;
    std::vector<CallFrame>& frames = cpu.frames;
    const CallFrame& frame = frames.back();
    if (op->z && !copy_back_to_entries(op->z.as<References>())) {
        restart_at(cpu, *op, slice - op->ticks, exit);
        return &stop;
    }

    --frame.function->active_calls;
    if (cpu.flags & CPU_PROFILE) [[unlikely]]
        close_arc(process, slice - op->count, frame);
    cpu.strings.set_mark(std::is_void_v<Number> ? (&frame - 1)->mark : frame.mark);
    frames.pop_back();
    cpu.instance = frames.back().instance;
    if constexpr (!std::is_void_v<Number>) make_temporary(op->x.as<StackEntry>(), op->y.as<Number>());
    return op + 1;
}

/// Where the executor goes on after a link, with what is left of the slice then.
struct Onward {
    Op* op;
    int32_t slice;
};

/// A link to a trace that the slice does not cover is left, unless the process may run on past the end of its slice:
/// it then goes on there as it would after leaving, without leaving where it has no deferred frame to push. At the end
/// of the slice, the process that runs alone is granted its next one there, where the scheduling point would grant it
/// nothing else, and nothing sees it in between. Not a member either.
[[gnu::noinline, gnu::cold]] Onward leave_by(mir_process& process, int32_t slice, Exit& exit, Op* link) {
    const bool may_go_on = link->target.first && !is_watched(process);
    if (may_go_on && slice > 1 && !link->callee && may_run_past_slice(process, link->target)) {
        pass_lines(process.cpu, *link);
        return {link->target.first, slice};
    }
    // What the trace has run past the end of the slice counts as the first of the next.
    if (may_go_on && slice <= 1 && renew_lone_slice(process, slice < 1 ? 1 - slice : 0)) {
        slice = process.cpu.slice;
        if (slice > link->target.ticks) {
            pass_lines(process.cpu, *link);
            return {link->target.first, slice};
        }
    }
    const Exit before = exit;
    leave(process.cpu, *link, slice, exit, {.link = link});
    // Leaving has pushed the frames that the link's calls defer, and its target runs as well with them.
    if (may_go_on && slice > 1 && may_run_past_slice(process, link->target)) {
        exit = before;
        return {link->target.first, slice};
    }
    return {&stop, slice};
}

/// Each operation is a member that returns the next. They are all inlined into `run`, so that the state is in
/// registers.
class Executor {
public:
    Executor(mir_process& process, Exit& exit) : process_(process), exit_(exit), slice_(process.cpu.slice) {}

    mir_interp_state& cpu() { return process_.cpu; }

    Op* restart(Op* op) {
        restart_at(cpu(), *op, slice_ - op->ticks, exit_);
        return &stop;
    }

    Op* jump(Op* link) {
        slice_ -= link->ticks;
        if (slice_ > link->target.ticks) [[likely]] {
            pass_lines(cpu(), *link);
            return link->target.first;
        }
        const Onward onward = leave_by(process_, slice_, exit_, link);
        slice_ = onward.slice;
        return onward.op;
    }

    Op* jump_if(Op* link, bool condition) { return condition ? jump(link) : link + 1; }

    template <class Value>
    Op* yield(Op* op, Value value) {
        op->x.as<Value>() = value;
        return op + 1;
    }

    template <Operation kOperation>
    Op* calculate_long(Op* op) {
        const std::optional<int32_t> result = calculate(kOperation, op->y.as<int32_t>(), op->z.as<int32_t>());
        if (!result) [[unlikely]]
            return restart(op);
        return yield(op, *result);
    }

    /// The reference loop knows which of the results that are not finite are faults.
    template <class Function>
    Op* calculate_double(Op* op, Function function) {
        const double result = function(op->y.as<double>(), op->z.as<double>());
        if (!(std::abs(result) <= DBL_MAX)) [[unlikely]]
            return restart(op);
        return yield(op, result);
    }

    /// `function` of the product of y and z, and of w.
    template <bool kChecks, class Function>
    Op* calculate_fused(Op* op, Function function) {
        double product = op->y.as<double>() * op->z.as<double>();
        // Rounded as the reference loop rounds it, never fused with the sum into one rounding.
        asm("" : "+x"(product));
        const double result = function(product, op->w.as<double>());
        if (kChecks && !(std::abs(result) <= DBL_MAX)) [[unlikely]]
            return restart(op);
        return yield(op, result);
    }

    Op* remainder_by_constant(Op* op) {
        const int32_t dividend = op->y.as<int32_t>();
        const Divisor& divisor = op->z.as<Divisor>();
        return yield(op, dividend - divisor.quotient(dividend) * divisor.value);
    }

    template <class Number>
    Op* load(Op* op, const Number* from) {
        if (!from) [[unlikely]]
            return restart(op);
        return yield(op, *from);
    }

    template <class Number>
    Op* store(Op* op, Number* to) {
        if (!to) [[unlikely]]
            return restart(op);
        *to = op->x.as<Number>();
        return op + 1;
    }

    /// Loads or stores an element of the array whose shape is y, the innermost dimension's stride being 1. That of a
    /// list has no offset w.
    template <class Number, bool kStores>
    Op* access_element(Op* op, bool of_list) {
        const ArrayShape& shape = op->y.as<ArrayShape>();
        const uint32_t index = op->z.as<uint32_t>() - 1;
        if (index >= static_cast<uint32_t>(shape.dimensions[0].count)) [[unlikely]]
            return restart(op);
        const size_t offset = of_list ? 0 : op->w.as<size_t>();
        Number& element = reinterpret_cast<Number*>(shape.contents)[offset + index];
        if constexpr (!kStores) return yield(op, element);
        element = op->x.as<Number>();
        return op + 1;
    }

    template <class Number>
    Op* load_element(Op* op, bool of_list = false) {
        return access_element<Number, false>(op, of_list);
    }

    template <class Number>
    Op* store_element(Op* op, bool of_list = false) {
        return access_element<Number, true>(op, of_list);
    }

    /// `is_regular` is whether the array y is as the operation expects.
    Op* check_array(Op* op, bool is_regular) {
        if (!is_regular) [[unlikely]]
            return restart(op);
        const mir_symbol& array = op->y.as<mir_symbol>();
        ArrayShape& shape = op->x.as<ArrayShape>();
        shape.contents = array.contents;
        shape.dimensions = *array.dimensions;
        return op + 1;
    }

    Op* subscript(Op* op) {
        size_t offset;
        if (!add_subscript(*op, op->y.as<ArrayShape>().dimensions, op->level, offset)) [[unlikely]]
            return restart(op);
        return yield(op, offset);
    }

    Op* load_string_element(Op* op) {
        const ArrayShape& shape = op->y.as<ArrayShape>();
        return yield(op, std::string_view(shape.contents + op->w.as<size_t>(), shape.dimensions[0].count));
    }

    template <bool kClean>
    Op* load_text(Op* op) {
        mir_symbol& string = *op->y.as<mir_symbol*>();
        if (!is_plain_text(string.flags) || !string.contents || string.dims != 1) return restart(op);
        if (kClean && string.has(sym::DIRTY_SYM)) {
            // The reference loop has copied those texts by now; a restart lets it.
            if (op->z && cleaning_changes(string, op->z.as<Pieces>())) [[unlikely]]
                return restart(op);
            mir_clean_dirty(string);
        }
        return yield(op, std::string_view(string.contents, string.length));
    }

    Op* slice(Op* op) {
        const std::string_view field = op->y.as<std::string_view>();
        const uint32_t start = op->z.as<uint32_t>() - 1;
        const int32_t size = op->w.as<int32_t>();
        if (start >= field.size() || size < 0) return restart(op);
        return yield(op, std::string_view(field.data() + start, std::min<size_t>(size, field.size() - start)));
    }

    Op* texts_differ(Op* op) {
        const std::string_view a = op->y.as<std::string_view>();
        const std::string_view b = op->z.as<std::string_view>();
        const bool at_first_byte = !a.empty() && !b.empty() && a.front() != b.front();
        return yield<int32_t>(op, at_first_byte || TSSstrcmp_diff(a, b) != 0);
    }

    Op* compare_texts(Op* op) {
        return yield<int32_t>(
            op, TSSmbs_cmp_nullsafe(op->y.as<std::string_view>(), op->z.as<std::string_view>(), TextOrder::kBytes));
    }

    template <class Store>
    Op* store_text(Op* op, Store store) {
        mir_symbol& string = *op->y.as<mir_symbol*>();
        if (!is_plain_destination(string.flags) || !string.contents) return restart(op);
        store(string);
        return op + 1;
    }

    Op* store_pieces(Op* op, Rest rest) {
        StringStack& scratch = cpu().strings;
        return store_text(op, [&](mir_symbol& string) { assign_joined(string, op->x.as<Pieces>(), rest, scratch); });
    }

    Op* push_variable(Op* op) {
        op->x.as<StackEntry>().symbol = &op->y.as<mir_symbol>();
        return op + 1;
    }

    template <class Number>
    Op* push_number(Op* op) {
        make_temporary(op->x.as<StackEntry>(), op->y.as<Number>());
        return op + 1;
    }

    Op* push_literal(Op* op) {
        StackEntry& entry = op->x.as<StackEntry>();
        const std::string_view text = op->y.as<std::string_view>();
        entry.symbol = &entry.temporary;
        entry.temporary.become_string({const_cast<char*>(text.data()), text.size()}, kNeverFreed);
        return op + 1;
    }

    Op* push_element(Op* op) {
        StackEntry& entry = op->x.as<StackEntry>();
        const mir_symbol& array = op->y.as<mir_symbol>();
        size_t offset;
        add_subscript(*op, *array.dimensions, 0, offset);
        entry.symbol = &entry.temporary;
        point_at_number(entry.temporary, array, offset);
        return op + 1;
    }

    /// The built-in is the last that the process has called, as if the reference loop had.
    Op* kernel(Op* op) {
        const builtin_entry& builtin = op->w.as<const builtin_entry>();
        builtin.kernels[op->count].call(op->x.get(), op->y.get(), op->z.get());
        cpu().last_builtin = &builtin;
        return op + 1;
    }

    Op* check_fields(Op* op) {
        if (!are_left_alone(op->x.as<FieldCheck>())) [[unlikely]]
            return restart(op);
        return op + 1;
    }

    Op* early_kernel(Op* op) {
        const builtin_entry& builtin = op->w.as<const builtin_entry>();
        builtin.kernels[op->count].call(op->x.get(), op->y.get(), op->z.get());
        return op + 1;
    }

    Op* kernel_called(Op* op) {
        cpu().last_builtin = &op->w.as<const builtin_entry>();
        return op + 1;
    }

    Op* note_builtin(Op* op) { return yield(op, cpu().last_builtin); }

    Op* square_root(Op* op) {
        cpu().last_builtin = &op->w.as<const builtin_entry>();
        return yield(op, std::sqrt(op->y.as<double>()));
    }

    Op* lend(Op* op) {
        lend_storage(op->x.as<mir_symbol>(), *op->y.as<StackEntry>().symbol);
        return op + 1;
    }

    Op* pass_text(Op* op) {
        assign_text(op->x.as<mir_symbol>(), op->y.as<std::string_view>());
        return op + 1;
    }

    Op* drop_temporaries(Op* op) {
        const auto* const site = static_cast<const CallSite*>(op->y.get());
        if (site && !site->is_pushed) {
            cpu().strings.set_mark(site->mark);
        } else {
            cpu().drop_temporaries();
        }
        return op + 1;
    }

    Op* jump_if_doubles(Op* op) {
        const double a = op->y.as<double>();
        const double b = op->z.as<double>();
        // b - a is exactly -(a - b).
        const double difference = a - b;
        if (difference >= kClearDifference) return jump_if(op, op->count & kPositive);
        if (difference <= -kClearDifference) return jump_if(op, op->count & kNegative);
        return jump_if(op, op->count & (1 << (al_double_eq_prec(a, b) + 1)));
    }

    Op* count_up(Op* op) {
        int32_t& counter = op->y.as<int32_t>();
        counter = *calculate(Operation::kAdd, counter, op->x.as<int32_t>());
        return jump_if(op, counter <= op->z.as<int32_t>());
    }

    Op* call(Op* op) {
        CallSite& site = op->x.as<CallSite>();
        FunctionEntry& function = *site.function;
        std::vector<CallFrame>& frames = cpu().frames;
        const bool recurses = site.checks_recursion && function.active_calls != 0;
        const bool is_shallow = reinterpret_cast<const char*>(std::to_address(frames.end())) -
                                    reinterpret_cast<const char*>(frames.data()) <
                                site.shallow_bytes;
        if (recurses || (!is_shallow && std::ssize(frames) + site.depth >= max_call_depth())) [[unlikely]]
            return restart(op);

        site.is_pushed = !site.enters || (cpu().flags & CPU_PROFILE);
        if (!site.is_pushed) [[likely]] {
            if (!site.keeps_strings) site.mark = cpu().strings.mark();
            return op + 1;
        }
        site.mark = cpu().strings.mark();
        push_deferred(cpu(), site.caller);
        frames.push_back(site.frame);
        frames.back().mark = site.mark;
        cpu().instance = site.frame.instance;
        if (site.enters) {
            open_arc(process_, slice_ - op->count, function);
            ++function.active_calls;
        }
        return op + 1;
    }

    /// `Number` is void for a function that returns nothing. No temporary string outlives a return of either kind.
    template <class Number>
    Op* leave_function(Op* op) {
        std::vector<CallFrame>& frames = cpu().frames;
        const CallFrame& frame = frames.back();
        Op* const continuation = frame.continuation;
        const bool wants_value = frame.kind == ReturnKind::kValue;
        if (!continuation || !frame.function || (wants_value && std::is_void_v<Number>)) [[unlikely]]
            return restart(op);
        if (op->z && !copy_back(cpu().stack, frame.first_argument(), op->z.as<References>())) return restart(op);

        --frame.function->active_calls;
        if (cpu().flags & CPU_PROFILE) [[unlikely]]
            close_arc(process_, slice_ - op->count, frame);
        cpu().strings.set_mark(wants_value ? frame.mark : (&frame - 1)->mark);
        frames.pop_back();
        cpu().instance = frames.back().instance;
        if constexpr (!std::is_void_v<Number>) {
            if (wants_value) make_temporary(continuation->x.as<StackEntry>(), op->y.as<Number>());
        }
        slice_ -= op->count;
        // The caller goes on at the line where the function has left the process.
        pass_lines(cpu(), *op);
        return jump(continuation);
    }

    /// `Number` is void where the value is not wanted.
    template <class Number>
    Op* return_here(Op* op) {
        const CallSite& site = op->w.as<CallSite>();
        if (site.is_pushed) [[unlikely]]
            return return_from_frame<Number>(process_, slice_, exit_, op);
        if (op->z && !copy_back_to_entries(op->z.as<References>())) return restart(op);

        if constexpr (std::is_void_v<Number>) {
            const CallSite* const caller = site.caller;
            cpu().strings.set_mark(caller && !caller->is_pushed ? caller->mark : cpu().frames.back().mark);
        } else {
            if (!site.keeps_strings) cpu().strings.set_mark(site.mark);
            make_temporary(op->x.as<StackEntry>(), op->y.as<Number>());
        }
        return op + 1;
    }

    /// The same where the string stack is as the call found it and nothing is copied back.
    template <class Number>
    Op* return_here_kept(Op* op) {
        if (op->w.as<CallSite>().is_pushed) [[unlikely]]
            return return_from_frame<Number>(process_, slice_, exit_, op);
        make_temporary(op->x.as<StackEntry>(), op->y.as<Number>());
        return op + 1;
    }

    /// False when the instruction has ended the slice, changed its length, or asked for the process to be watched; and
    /// when the slice does not cover it, as a trace may run on past its end (see `runs_alone`).
    template <class Instruction>
    bool run_instruction(Op* op, Instruction instruction) {
        if (slice_ - op->ticks < 1) [[unlikely]] {
            leave(cpu(), *op, slice_ - op->ticks + 1, exit_, {.restarted = true});
            return false;
        }
        slice_ -= op->ticks;
        arrive_at(cpu(), *op, slice_);
        instruction();
        return cpu().slice == slice_ && !is_watched(process_);
    }
    bool run_instruction(Op* op) {
        return run_instruction(op, [this] { execute_instruction(process_); });
    }

    Op* follow_step(Op* op) {
        for (Op& link : std::span(op + 1, op->count)) {
            if (link.place.pc == cpu().pc) return jump(&link);
        }
        return &stop;
    }

    Op* step(Op* op) { return run_instruction(op) ? follow_step(op) : &stop; }

    /// As the reference loop calls the built-in, from the operands that it would decode.
    Op* step_builtin(Op* op) {
        const bool goes_on = run_instruction(op, [this, op] {
            cpu().pc = static_cast<const uint8_t*>(op->y.get());
            const builtin_entry& entry = op->z.as<const builtin_entry>();
            call_found_builtin(process_, entry, op->x.as<const BuiltinSite>(), entry.function, &op->w.as<StackEntry>());
        });
        if (!goes_on) return &stop;
        // The link to the instruction after the call comes first; the process goes on there unless the built-in is
        // to be called again or has called a function.
        Op* const next = op + 1;
        return op->count != 0 && next->place.pc == cpu().pc ? jump(next) : follow_step(op);
    }

    Op* step_return(Op* op) {
        push_deferred(cpu(), op->callee);
        Op* const continuation = cpu().frames.back().continuation;
        if (!run_instruction(op) || !continuation) return &stop;
        return !continuation->place.is_clean || cpu().has_no_temporaries() ? jump(continuation) : &stop;
    }

private:
    mir_process& process_;
    Exit& exit_;
    int32_t slice_;  // as it was when the present trace was entered
};

#define X(Type) op->x.as<Type>()
#define Y(Type) op->y.as<Type>()
#define Z(Type) op->z.as<Type>()

// clang-format off
#define FOR_EACH_OPERATION(DO) \
    DO(kAddLong,             calculate_long<Operation::kAdd>(op)) \
    DO(kAddDouble,           calculate_double(op, std::plus())) \
    DO(kSubtractLong,        calculate_long<Operation::kSubtract>(op)) \
    DO(kSubtractDouble,      calculate_double(op, std::minus())) \
    DO(kMultiplyLong,        calculate_long<Operation::kMultiply>(op)) \
    DO(kMultiplyDouble,      calculate_double(op, std::multiplies())) \
    DO(kDivideLong,          calculate_long<Operation::kDivide>(op)) \
    DO(kDivideDouble,        calculate_double(op, std::divides())) \
    DO(kRemainderLong,       calculate_long<Operation::kRemainder>(op)) \
    DO(kRemainderDouble,     calculate_double(op, double_remainder)) \
    DO(kDivideByConstant,    yield(op, Z(Divisor).quotient(Y(int32_t)))) \
    DO(kRemainderByConstant, remainder_by_constant(op)) \
    DO(kDivideByPowerOfTwo,  yield(op, quotient_by_power_of_two(Y(int32_t), op->level, op->count))) \
    DO(kRemainderByPowerOfTwo, yield(op, remainder_by_power_of_two(Y(int32_t), op->count))) \
    DO(kAddDoubleUnchecked,      yield(op, Y(double) + Z(double))) \
    DO(kSubtractDoubleUnchecked, yield(op, Y(double) - Z(double))) \
    DO(kMultiplyDoubleUnchecked, yield(op, Y(double) * Z(double))) \
    DO(kDivideDoubleUnchecked,   yield(op, Y(double) / Z(double))) \
    DO(kMultiplyAddDouble,       calculate_fused<true>(op, std::plus())) \
    DO(kMultiplySubtractDouble,  calculate_fused<true>(op, std::minus())) \
    DO(kSubtractProductDouble,   calculate_fused<true>(op, subtracted_from)) \
    DO(kMultiplyAddDoubleUnchecked,      calculate_fused<false>(op, std::plus())) \
    DO(kMultiplySubtractDoubleUnchecked, calculate_fused<false>(op, std::minus())) \
    DO(kSubtractProductDoubleUnchecked,  calculate_fused<false>(op, subtracted_from)) \
    DO(kMoveLong,            yield(op, Y(int32_t))) \
    DO(kMoveDouble,          yield(op, Y(double))) \
    DO(kTruncate,            yield(op, truncated_to_long(Y(double)))) \
    DO(kWiden,               yield<double>(op, Y(int32_t))) \
    DO(kNegateDouble,        yield(op, -Y(double))) \
    DO(kLoadLong,            load(op, number_of<int32_t>(*op))) \
    DO(kLoadDouble,          load(op, number_of<double>(*op))) \
    DO(kStoreLong,           store(op, number_of<int32_t>(*op))) \
    DO(kStoreDouble,         store(op, number_of<double>(*op))) \
    DO(kCheckArray,          check_array(op, is_regular_array(Y(mir_symbol), op->level, op->count))) \
    DO(kCheckLongList,       check_array(op, is_regular_list<int32_t>(Y(mir_symbol)))) \
    DO(kCheckDoubleList,     check_array(op, is_regular_list<double>(Y(mir_symbol)))) \
    DO(kSubscript,           subscript(op)) \
    DO(kLoadLongElement,     load_element<int32_t>(op)) \
    DO(kLoadDoubleElement,   load_element<double>(op)) \
    DO(kStoreLongElement,    store_element<int32_t>(op)) \
    DO(kStoreDoubleElement,  store_element<double>(op)) \
    DO(kLoadLongOfList,      load_element<int32_t>(op, true)) \
    DO(kLoadDoubleOfList,    load_element<double>(op, true)) \
    DO(kStoreLongOfList,     store_element<int32_t>(op, true)) \
    DO(kStoreDoubleOfList,   store_element<double>(op, true)) \
    DO(kLoadStringElement,   load_string_element(op)) \
    DO(kLoadText,            load_text<false>(op)) \
    DO(kLoadCleanText,       load_text<true>(op)) \
    DO(kSlice,               slice(op)) \
    DO(kTextsDiffer,         texts_differ(op)) \
    DO(kCompareTexts,        compare_texts(op)) \
    DO(kStoreText,           store_text(op, [op](mir_symbol& to) { assign_text(to, X(std::string_view)); })) \
    DO(kStoreJoined,         store_pieces(op, Rest::kEnded)) \
    DO(kStoreList,           store_pieces(op, Rest::kFilled)) \
    DO(kPushVariable,        push_variable(op)) \
    DO(kPushLong,            push_number<int32_t>(op)) \
    DO(kPushDouble,          push_number<double>(op)) \
    DO(kPushLiteral,         push_literal(op)) \
    DO(kPushElement,         push_element(op)) \
    DO(kKernel,              kernel(op)) \
    DO(kCheckFields,         check_fields(op)) \
    DO(kEarlyKernel,         early_kernel(op)) \
    DO(kKernelCalled,        kernel_called(op)) \
    DO(kSquareRoot,          square_root(op)) \
    DO(kNoteBuiltin,         note_builtin(op)) \
    DO(kDropTemporaries,     drop_temporaries(op)) \
    DO(kLine,                restart(op)) \
    DO(kRestart,             restart(op)) \
    DO(kJump,                jump(op)) \
    DO(kIfLess,              jump_if(op, Y(int32_t) < Z(int32_t))) \
    DO(kIfLessOrEqual,       jump_if(op, Y(int32_t) <= Z(int32_t))) \
    DO(kIfEqual,             jump_if(op, Y(int32_t) == Z(int32_t))) \
    DO(kIfNotEqual,          jump_if(op, Y(int32_t) != Z(int32_t))) \
    DO(kIfDoubles,           jump_if_doubles(op)) \
    DO(kCountUp,             count_up(op)) \
    DO(kSelect,              jump(op + 1 + Z(object::SwitchTable).entry_for(Y(int32_t)))) \
    DO(kCall,                call(op)) \
    DO(kLendStorage,         lend(op)) \
    DO(kPassText,            pass_text(op)) \
    DO(kReturnLong,          leave_function<int32_t>(op)) \
    DO(kReturnDouble,        leave_function<double>(op)) \
    DO(kReturnNothing,       leave_function<void>(op)) \
    DO(kReturnHereLong,      return_here<int32_t>(op)) \
    DO(kReturnHereDouble,    return_here<double>(op)) \
    DO(kReturnHereNothing,   return_here<void>(op)) \
    DO(kReturnHereKeptLong,   return_here_kept<int32_t>(op)) \
    DO(kReturnHereKeptDouble, return_here_kept<double>(op)) \
    DO(kStep,                step(op)) \
    DO(kStepReturn,          step_return(op)) \
    DO(kStepBuiltin,         step_builtin(op))

// Dispatch costs as much as one of these operations does, so any leader and any follower have a handler together.
#define FOR_EACH_LEADER(DO) \
    DO(kAddLong) DO(kAddDouble) DO(kSubtractLong) DO(kSubtractDouble) DO(kMultiplyLong) DO(kMultiplyDouble) \
    DO(kDivideByConstant) DO(kRemainderByConstant) DO(kDivideByPowerOfTwo) DO(kRemainderByPowerOfTwo) \
    DO(kMoveLong) DO(kWiden) DO(kLoadLong) DO(kSubscript) DO(kLoadLongOfList) DO(kStoreLongOfList) \
    DO(kPushVariable) DO(kPushLong) DO(kIfLess) DO(kIfLessOrEqual) DO(kIfEqual) DO(kIfNotEqual)
#define FOR_EACH_FOLLOWER(DO, leader) \
    DO(leader, kAddLong) DO(leader, kAddDouble) DO(leader, kSubtractLong) DO(leader, kSubtractDouble) \
    DO(leader, kMultiplyLong) DO(leader, kMultiplyDouble) DO(leader, kRemainderByConstant) \
    DO(leader, kRemainderByPowerOfTwo) \
    DO(leader, kAddDoubleUnchecked) DO(leader, kSubtractDoubleUnchecked) DO(leader, kMultiplyDoubleUnchecked) \
    DO(leader, kMoveLong) \
    DO(leader, kLoadLong) DO(leader, kStoreLong) DO(leader, kLoadDoubleElement) DO(leader, kLoadLongOfList) \
    DO(leader, kLoadDoubleOfList) DO(leader, kStoreLongOfList) DO(leader, kPushVariable) DO(leader, kJump) \
    DO(leader, kIfLess) DO(leader, kIfLessOrEqual) DO(leader, kIfEqual) DO(leader, kIfNotEqual) DO(leader, kCountUp) \
    DO(leader, kIfDoubles)

#define AS_CODE(name, ...) Code::name,
#define AS_FOLLOWING_CODE(leader, name) Code::name,
constexpr Code kCodes[] = {FOR_EACH_OPERATION(AS_CODE) Code::kStop};
constexpr Code kLeaders[] = {FOR_EACH_LEADER(AS_CODE)};
constexpr Code kFollowers[] = {FOR_EACH_FOLLOWER(AS_FOLLOWING_CODE, )};
static_assert(std::size(kCodes) == static_cast<size_t>(Code::kStop) + 1 && std::ranges::is_sorted(kCodes));

#define AS_FUNCTION(name, next) Op* do_##name(Executor& executor, Op* op) { return executor.next; }
FOR_EACH_OPERATION(AS_FUNCTION)

#define AS_LABEL(name, next) &&name,
#define AS_PAIR_LABEL(leader, follower) &&leader##follower,
#define AS_PAIR_LABELS(leader) FOR_EACH_FOLLOWER(AS_PAIR_LABEL, leader)

#define DISPATCH goto *kHandlers[static_cast<size_t>(op->code)];
#define AS_HANDLER(name, next) name: op = do_##name(executor, op); DISPATCH
#define AS_PAIR_HANDLER(leader, follower) \
    leader##follower: \
    if (Op* const next = do_##leader(executor, op); next != op + 1) { op = next; DISPATCH } \
    op = do_##follower(executor, op + 1); DISPATCH
#define AS_PAIR_HANDLERS(leader) FOR_EACH_FOLLOWER(AS_PAIR_HANDLER, leader)

#ifdef NDEBUG  // with assertions or sanitizers, so large a function takes minutes to compile
[[gnu::flatten]]
#endif
void run(mir_process& process, Op* op, Exit& exit) {
    static constexpr void* kHandlers[] = {FOR_EACH_OPERATION(AS_LABEL) &&kStop, FOR_EACH_LEADER(AS_PAIR_LABELS)};
    Executor executor(process, exit);
    DISPATCH
    FOR_EACH_OPERATION(AS_HANDLER)
    FOR_EACH_LEADER(AS_PAIR_HANDLERS)
kStop:;
}
// clang-format on

/// Of an operation on doubles that checks its result, the form that does not.
std::optional<Code> unchecked_form(Code code) {
    switch (code) {
        case Code::kAddDouble: return Code::kAddDoubleUnchecked;
        case Code::kSubtractDouble: return Code::kSubtractDoubleUnchecked;
        case Code::kMultiplyDouble: return Code::kMultiplyDoubleUnchecked;
        case Code::kDivideDouble: return Code::kDivideDoubleUnchecked;
        default: return std::nullopt;
    }
}

/// Whether the operation's result is not finite when `value`, which it reads, is not. x / inf is 0.
bool carries_non_finite(const Op& op, Address value) {
    switch (op.code) {
        case Code::kAddDouble:
        case Code::kSubtractDouble:
        case Code::kMultiplyDouble:
        case Code::kAddDoubleUnchecked:
        case Code::kSubtractDoubleUnchecked:
        case Code::kMultiplyDoubleUnchecked: return op.x != value && op.w != value;
        case Code::kDivideDouble:
        case Code::kDivideDoubleUnchecked: return op.x != value && op.z != value && op.w != value;
        default: return false;
    }
}

bool reads(const Op& op, Address value) {
    return op.x == value || op.y == value || op.z == value || op.w == value;
}

/// Whether it does nothing that a program could see: it computes a value that only operations read, or restarts.
bool only_computes(const Op& op, std::span<const Address> temporaries) {
    switch (op.code) {
        case Code::kAddLong... Code::kNegateDouble:
        case Code::kLoadLong:
        case Code::kLoadDouble:
        case Code::kSubscript:
        case Code::kLoadLongElement:
        case Code::kLoadDoubleElement:
        case Code::kLoadLongOfList:
        case Code::kLoadDoubleOfList:
            return std::ranges::binary_search(temporaries, op.x.get(), std::less(), &Address::get);
        default: return false;
    }
}

/// Whether a restart there is the same as one here.
bool restarts_alike(const Op& a, const Op& b) {
    return a.place == b.place && a.ticks == b.ticks && a.lines == b.lines && a.callee == b.callee;
}

/// The one operation that reads what `producer` computes, if that carries a value that is not finite on, within the
/// statement, and nothing between them but computes.
bool is_checked_by_reader(std::span<const Op> ops, size_t producer, std::span<const Address> temporaries) {
    const Op& op = ops[producer];
    std::optional<size_t> reader;
    for (size_t index = 0; index < ops.size(); ++index) {
        if (index == producer || !reads(ops[index], op.x)) continue;
        if (reader || index < producer || !carries_non_finite(ops[index], op.x)) return false;
        reader = index;
    }
    if (!reader) return false;
    for (size_t index = producer + 1; index <= *reader; ++index) {
        if (!restarts_alike(op, ops[index])) return false;
        if (index < *reader && !only_computes(ops[index], temporaries)) return false;
    }
    return true;
}

}  // namespace

// A result that is not finite restarts the statement, and the reference loop finds the fault where it is. Where the
// reader of the result carries it on and checks its own, restarting there is restarting here: the restart point is the
// same, and nothing between them is seen.
void check_results_once(std::span<Op> ops, std::span<const Address> temporaries) {
    std::vector<Address> sorted(temporaries.begin(), temporaries.end());
    std::ranges::sort(sorted, std::less(), &Address::get);
    for (size_t index = ops.size(); index-- > 0;) {
        const std::optional<Code> unchecked = unchecked_form(ops[index].code);
        if (unchecked && std::ranges::binary_search(sorted, ops[index].x.get(), std::less(), &Address::get) &&
            is_checked_by_reader(ops, index, sorted)) {
            ops[index].code = *unchecked;
        }
    }
}

namespace {

/// Of a sum or difference of doubles, the form that also computes the product that it reads first or second.
std::optional<Code> fused_form(Code reader, bool product_first) {
    switch (reader) {
        case Code::kAddDouble: return Code::kMultiplyAddDouble;
        case Code::kAddDoubleUnchecked: return Code::kMultiplyAddDoubleUnchecked;
        case Code::kSubtractDouble: return product_first ? Code::kMultiplySubtractDouble : Code::kSubtractProductDouble;
        case Code::kSubtractDoubleUnchecked:
            return product_first ? Code::kMultiplySubtractDoubleUnchecked : Code::kSubtractProductDoubleUnchecked;
        default: return std::nullopt;
    }
}

}  // namespace

// An unchecked product has one reader, which restarts alike, and nothing but computing lies between them; where that
// is the next operation, nothing else sees the product, so the reader can compute it.
void fuse_products(std::vector<Op>& ops) {
    for (size_t index = 0; index + 1 < ops.size(); ++index) {
        const Op& product = ops[index];
        Op& reader = ops[index + 1];
        if (product.code != Code::kMultiplyDoubleUnchecked || reader.w ||
            (reader.y == product.x) == (reader.z == product.x)) {
            continue;
        }
        const bool product_first = reader.y == product.x;
        const std::optional<Code> fused = fused_form(reader.code, product_first);
        if (!fused) continue;
        reader.code = *fused;
        reader.w = product_first ? reader.z : reader.y;
        reader.y = product.y;
        reader.z = product.z;
        ops.erase(ops.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

namespace {

/// Whether the operation leaves the string stack as it is; of a call and a return, those of a call that keeps strings.
bool keeps_strings(const Op& op) {
    switch (op.code) {
        case Code::kAddLong... Code::kStoreDouble:
        case Code::kCheckArray... Code::kStoreDoubleOfList:
        case Code::kPushVariable:
        case Code::kPushLong:
        case Code::kPushDouble:
        case Code::kSquareRoot:
        case Code::kLine:
        case Code::kRestart: return true;
        // Another trace may go on within the call from a link that has its calls.
        case Code::kJump... Code::kCountUp: return !op.w;
        case Code::kCall: return op.x.as<CallSite>().keeps_strings;
        case Code::kReturnHereLong:
        case Code::kReturnHereDouble: return op.w.as<CallSite>().keeps_strings;
        case Code::kReturnHereKeptLong:
        case Code::kReturnHereKeptDouble: return true;
        default: return false;
    }
}

}  // namespace

// A call's span ends at its return, after those of the calls within it, so these are settled first.
void keep_string_marks(std::span<Op> ops) {
    for (size_t end = 0; end < ops.size(); ++end) {
        const Code code = ops[end].code;
        if (code != Code::kReturnHereLong && code != Code::kReturnHereDouble) continue;
        CallSite& site = ops[end].w.as<CallSite>();
        size_t start = end;
        while (start-- > 0 && !(ops[start].code == Code::kCall && ops[start].x.get() == &site)) {
        }
        if (start < end) site.keeps_strings = std::all_of(&ops[start + 1], &ops[end], keeps_strings);
        if (site.keeps_strings && !ops[end].z) {
            ops[end].code = code == Code::kReturnHereLong ? Code::kReturnHereKeptLong : Code::kReturnHereKeptDouble;
        }
    }
}

bool is_regular_array(const mir_symbol& array, uint32_t type, int32_t dims) {
    if (!array.contents || array.dims != dims ||
        (array.flags & (sym::kType | sym::ARRAY | sym::COMBINED)) != (type | sym::ARRAY)) {
        return false;
    }
    const DimensionTable& table = *array.dimensions;
    if (type == sym::STRING &&
        (!is_plain_text(array.flags & ~sym::ARRAY) || table[0].count != static_cast<int64_t>(array.length))) {
        return false;
    }
    int64_t elements = 1;
    for (int level = 0; level < dims; ++level) {
        if (table[level].stride != elements || table[level].count < 0) return false;
        elements *= table[level].count;
    }
    const int64_t unit = type == sym::STRING ? 1 : type == sym::LONG ? sizeof(int32_t) : sizeof(double);
    return array.after - array.contents >= elements * unit;
}

void pair_up(std::span<Op> ops) {
    for (size_t index = 0; index + 1 < ops.size(); ++index) {
        const size_t first = std::ranges::find(kLeaders, ops[index].code) - kLeaders;
        const size_t second = std::ranges::find(kFollowers, ops[index + 1].code) - kFollowers;
        if (first == std::size(kLeaders) || second == std::size(kFollowers)) continue;
        ops[index++].code = static_cast<Code>(std::size(kCodes) + first * std::size(kFollowers) + second);
    }
}

Exit execute(mir_process& process, const Trace& trace) {
    Exit exit;
    run(process, trace.first, exit);
    return exit;
}

}  // namespace tarv::fast
