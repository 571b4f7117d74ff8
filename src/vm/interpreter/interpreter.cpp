// The rules of this loop:
//
//  - It trusts what the verifier has proved: numbers are in their tables, branches land on instructions, and the
//    stack holds what an instruction takes. It trusts nothing about the types and the storage of symbols.
//  - All state is in the process's mir_interp_state, and is up to date whenever anything else can look at it.
//  - An error ends the slice, and the process never goes on where it failed. The instruction need only return
//    without changing a variable; what it leaves on the stack does not matter.
//  - Every instruction costs one tick, which programs can see.

#include "vm/interpreter/interpreter.h"

#include "util/bytes.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fast/executor.h"
#include "vm/fast/fast_loop.h"
#include "vm/fatal.h"
#include "vm/interpreter/addressing.h"
#include "vm/interpreter/arithmetic.h"
#include "vm/interpreter/call_frames.h"
#include "vm/interpreter/calls.h"
#include "vm/interpreter/checks.h"
#include "vm/interpreter/comparison.h"
#include "vm/interpreter/concatenation.h"
#include "vm/interpreter/operands.h"
#include "vm/ports.h"
#include "vm/values/access.h"
#include "vm/values/assignment.h"

namespace tarv {
namespace {

using object::Opcode;
using enum Opcode;

constexpr size_t kMaxNumberPrefix = 255;

/// Calls come in fours: with a count, without, and both again with the value discarded.
constexpr bool has_count(Opcode call) {
    return member_of<int>(call, F_JSR) % 2 == 0;
}

constexpr ReturnKind return_kind(Opcode call) {
    return object::discards_result(call) ? ReturnKind::kDiscard : ReturnKind::kValue;
}

constexpr bool holds(Opcode condition, int sign) {
    switch (condition) {
        case TBGT:
        case CBGT: return sign > 0;
        case CBGE: return sign >= 0;
        case CBLT: return sign < 0;
        case TBLE:
        case CBLE: return sign <= 0;
        case TBNE:
        case CBNE: return sign != 0;
        default: return sign == 0;
    }
}

template <LoopForm kForm>
class Interpreter {
public:
    explicit Interpreter(mir_process& process) : process_(process), cpu_(process.cpu), stack_(process.cpu.stack) {}

    /// False at the end of the slice; true when the debugger has let go of the process, which may then run traces
    /// again for the rest of it.
    bool run_slice() {
        while (--cpu_.slice > 0) {
            if constexpr (kChecked) {
                if (!check_stacks(process_)) return false;
                trace_instruction(process_);
            }
            step();
            if constexpr (!kChecked) {
                if (std::exchange(returns_to_traces_, false)) return true;
            }
        }
        return false;
    }

    [[gnu::always_inline]] void step() {
        const auto opcode = static_cast<Opcode>(fetch<uint8_t>());
        switch (opcode) {
            case NOP: return;
            case RESETBUF: return cpu_.drop_temporaries();
            case POP: stack_.pop(); return;
            case PUSH:
            case PUSH_B:
            case PUSHBYTE ... PUSHS_3B: return push(opcode);

            case MOVE: return move_on_stack();
            case XY_MOVE: return move_between_variables<uint16_t>();
            case XY_MOV_B: return move_between_variables<uint8_t>();
            case POFF: return address_element(cpu_, fetch<uint16_t>());
            case POES: return address_substring(cpu_, fetch<uint16_t>());

            case ADD ... MOD: return calculate_on_stack(opcode);
            case TTX_ADD ... TTX_MOD: return calculate_top_with_variable(opcode);
            case TXY_ADD ... TXY_MOD:
            case XXY_ADD ... XXY_MOD: return calculate_two_variables(opcode);
            case NEG ... DECR:
            case TX_NEG ... TX_DECR:
            case X_NEG ... X_DECR: return calculate_unary(opcode);

            case CAT: return concatenate(cpu_, stack_.symbol(stack_.top() - 1), stack_.top_symbol(), 2);
            case TTX_CAT: return concatenate(cpu_, stack_.top_symbol(), variable(), 1);
            case TXY_CAT:
            case XXY_CAT: return concatenate_variables(opcode);
            case CAT_N: return concatenate_many();

            case TBGT ... B_BRA: return branch(opcode);
            case SWITCH_T: return jump_by_table();

            case BASE: return base();
            case LINE: return line();
            case TO_LONG: return to_long();

            case F_JSR ... S_JSR_0P: return call_function(opcode);
            case JSR ... JSR_0P_B: return call_native(opcode);
            case SUB_TEXT: return enter();
            case SUB_LINK: return enter_by_link();
            case RET: return leave_routine(process_, kForm);

            default: return report_corrupt_code(cpu_);
        }
    }

private:
    static constexpr bool kChecked = kForm == LoopForm::kChecked;

    template <class Operand>
    Operand fetch() {
        return load_big_endian<Operand>(std::exchange(cpu_.pc, cpu_.pc + sizeof(Operand)));
    }

    uint32_t fetch_three_bytes() {
        const uint32_t high = fetch<uint8_t>();
        return high << 16 | fetch<uint16_t>();
    }

    template <class Number = uint16_t>
    mir_symbol& variable() {
        return *cpu_.instance->symbols[fetch<Number>()];
    }

    const oic_object& object() const { return *cpu_.instance->object; }

    /// Of the instruction whose opcode has just been fetched.
    uint32_t position() const { return static_cast<uint32_t>(cpu_.pc - 1 - cpu_.instance->code_start); }

    void push_long(uint32_t bits) { stack_.push_temporary().become_long(static_cast<int32_t>(bits)); }
    void push_double(uint16_t number) { stack_.push_temporary().become_double(object().doubles[number]); }
    void push_string(uint32_t offset) { become_string_constant(stack_.push_temporary(), object(), offset); }

    void push(Opcode opcode) {
        switch (opcode) {
            case PUSH: stack_.push(variable()); break;
            case PUSH_B: stack_.push(variable<uint8_t>()); break;
            case PUSHBYTE: push_long(fetch<uint8_t>()); break;
            case PUSHINT: push_long(fetch<uint16_t>()); break;
            case PUSHLONG: push_long(fetch<uint32_t>()); break;
            case PUSHNEGB: push_long(0U - fetch<uint8_t>()); break;
            case PUSHNEGI: push_long(0U - fetch<uint16_t>()); break;
            case PUSHNEGL: push_long(0U - fetch<uint32_t>()); break;
            case PUSHFP_B: push_double(fetch<uint8_t>()); break;
            case PUSHFP: push_double(fetch<uint16_t>()); break;
            case PUSHS_B: push_string(fetch<uint8_t>()); break;
            case PUSHS: push_string(fetch<uint16_t>()); break;
            default: push_string(fetch_three_bytes());
        }
        if constexpr (kChecked) check_pushed_symbol(opcode, stack_.top_symbol());
    }

    void assign(mir_symbol& target, const mir_symbol& source) {
        mir_assign_symbol(target, source);
        cpu_.drop_temporaries();
    }

    void move_on_stack() {
        const mir_symbol& source = stack_.pop();
        assign(stack_.pop(), source);
    }

    template <class Number>
    void move_between_variables() {
        mir_symbol& target = variable<Number>();
        assign(target, variable<Number>());
    }

    template <class Calculation>
    void traced(Opcode opcode, const mir_symbol& result, const mir_symbol& a, const mir_symbol* b, Calculation run) {
        if constexpr (kChecked) trace_before_arithmetic(opcode, result, a, b);
        run();
        if constexpr (kChecked) {
            if (!cpu_.is_interrupted()) trace_after_arithmetic(opcode, result);
        }
    }

    void push_result(Opcode opcode, Opcode first, const mir_symbol& a, const mir_symbol& b) {
        mir_symbol& result = stack_.push_temporary();
        traced(opcode, result, a, &b, [&] { calculate_into(result, member_of<Operation>(opcode, first), a, b); });
    }

    void calculate_on_stack(Opcode opcode) {
        const mir_symbol& b = stack_.pop();
        push_result(opcode, ADD, stack_.pop(), b);
    }

    void calculate_top_with_variable(Opcode opcode) { push_result(opcode, TTX_ADD, stack_.pop(), variable()); }

    void calculate_two_variables(Opcode opcode) {
        mir_symbol& x = variable();
        const mir_symbol& y = variable();
        if (opcode < XXY_ADD) return push_result(opcode, TXY_ADD, x, y);
        traced(opcode, x, x, &y, [&] { calculate_in_place(x, member_of<Operation>(opcode, XXY_ADD), y); });
    }

    void calculate_unary(Opcode opcode) {
        const Opcode first = opcode <= DECR ? NEG : opcode <= TX_DECR ? TX_NEG : X_NEG;
        const auto operation = member_of<UnaryOperation>(opcode, first);
        mir_symbol& a = first == NEG ? stack_.pop() : variable();
        if (first == X_NEG) return traced(opcode, a, a, nullptr, [&] { calculate_in_place(a, operation); });
        mir_symbol& result = stack_.push_temporary();
        traced(opcode, result, a, nullptr, [&] { calculate_into(result, operation, a); });
    }

    void concatenate_variables(Opcode opcode) {
        mir_symbol& x = variable();
        const mir_symbol& y = variable();
        opcode == XXY_CAT ? append_to(x, y) : concatenate(cpu_, x, y, 0);
    }

    void concatenate_many() {
        const object::Concatenation& list = object().concatenations.at(position());
        cpu_.pc += list.length - 1;
        concatenate_list(cpu_, list);
    }

    bool test(Opcode condition) {
        if (condition == BRA) return true;
        const mir_symbol& top = stack_.pop();
        const bool against_zero = condition <= TBNE;
        if (!top.contents || (!against_zero && !stack_.top_symbol().contents)) {
            raise_null_pointer();
            return false;
        }
        if (against_zero) return holds(condition, sign_of(top));

        const bool equality = condition == EQ21 || condition == CBEQ || condition == CBNE;
        const int sign = compare_symbols(stack_.top_symbol(), top, equality ? Asking::kEquality : Asking::kOrder);
        // A miss of EQ21 leaves the selector on the stack for the next case value to be compared with.
        if (condition != EQ21 || sign == 0) stack_.pop();
        return holds(condition, sign);
    }

    void branch(Opcode opcode) {
        const uint8_t* const field = cpu_.pc;
        const int distance = opcode <= BRA ? fetch<int16_t>() : opcode <= F_BRA ? fetch<uint8_t>() : -fetch<uint8_t>();
        if (test(object::long_branch(opcode))) cpu_.pc = field + distance;
    }

    void jump_by_table() { cpu_.pc = cpu_.instance->code_start + switch_target(cpu_, position()); }

    void base() {
        mir_symbol& storage = stack_.pop();
        base_symbol_at(stack_.pop(), storage, object().oic_object_revision());
    }

    void line() {
        const uint8_t* const instruction = cpu_.pc - 1;
        cpu_.line = fetch<uint16_t>();
        const uint32_t source = fetch_three_bytes();
        if (kChecked && tracing(dbg::kFunctions, 3)) {
            trace_print("        : #%5.5d %s\n", cpu_.line, object().file.strings.at(source).data());
        }
        if (process_.debugger && shows_debugger(object().file.strings.at(source)) &&
            !passes_debugger(instruction, object().file.strings.at(source))) {
            return;
        }
        if (!cpu_.instance->counters.empty()) ++cpu_.instance->counters[cpu_.pc - 1 - cpu_.instance->code_start];
    }

    /// The checked loop shows the debugger every line; the fast one only those at which traces would.
    bool shows_debugger(std::string_view source) const {
        if constexpr (kChecked) return true;
        return process_.debugger->needs_lines() || process_.debugger->has_breakpoint(cpu_.line, source);
    }

    bool passes_debugger(const uint8_t* instruction, std::string_view source) {
        const uint8_t* const next = cpu_.pc;
        process_.debugger->debug_line(cpu_.line, source);
        cpu_.stopped_at_line = cpu_.slice == 0;
        if constexpr (!kChecked) returns_to_traces_ = cpu_.slice > 1 && !fast::is_watched(process_);
        if (cpu_.take_flag(CPU_REPEAT) && cpu_.pc == next) cpu_.pc = instruction;
        return cpu_.pc == next;
    }

    void to_long() {
        const mir_symbol& value = stack_.top_symbol();
        if (value.has(sym::LONG)) return;
        if (!value.contents) return raise_null_pointer();
        const int32_t number = value.has(sym::DOUBLE) ? truncated_to_long(value.as_double())
                                                      : leading_long(get_sval(value).substr(0, kMaxNumberPrefix));
        stack_.temporary_at(stack_.top()).become_long(number);
    }

    void call_function(Opcode opcode) {
        const int argc = has_count(opcode) ? fetch<uint8_t>() : 0;
        const uint8_t* const field = cpu_.pc;
        const uint16_t operand = fetch<uint16_t>();
        oic_instance& instance = *cpu_.instance;
        if (opcode >= S_JSR)
            return call_by_table(process_, instance.functions[operand], argc, return_kind(opcode), kForm);
        if (opcode >= I_JSR) return call_by_variable(process_, *instance.symbols[operand], argc, return_kind(opcode));
        push_frame(cpu_, instance, opcode >= B_JSR ? field - operand : field + operand, argc, return_kind(opcode));
    }

    void call_native(Opcode opcode) {
        const uint8_t* const instruction = cpu_.pc - 1;
        const uint16_t number = opcode >= JSR_B ? fetch<uint8_t>() : fetch<uint16_t>();
        const uint8_t argc = has_count(opcode) ? fetch<uint8_t>() : 0;
        call_builtin(process_, {instruction, number, argc, !object::discards_result(opcode)}, kForm);
    }

    void enter() {
        cpu_.pc += sizeof(uint32_t);
        enter_routine(process_, cpu_.instance->functions[fetch<uint16_t>()], kForm);
    }

    void enter_by_link() {
        const uint8_t* const instruction = cpu_.pc - 1;
        const uint8_t parameters = fetch<uint8_t>();
        const uint8_t skipped = fetch<uint8_t>();
        const uint8_t* const descriptors = cpu_.pc;
        cpu_.pc += 2 * (parameters + skipped);
        link_routine(process_, {instruction, descriptors, parameters, skipped});
    }

    mir_process& process_;
    mir_interp_state& cpu_;
    SymbolStack& stack_;
    bool returns_to_traces_ = false;
};

template <LoopForm kForm>
void run() {
    do {
        mir_process& process = *current_process();
        if constexpr (kForm == LoopForm::kFast) {
            do {
                run_traces(process);
            } while (Interpreter<kForm>(process).run_slice());
        } else {
            Interpreter<kForm>(process).run_slice();
        }
    } while (!scheduling_point(*current_process()));
}

}  // namespace

void mir_execute() {
    run<LoopForm::kFast>();
}

void mir_execute_checked() {
    run<LoopForm::kChecked>();
}

void execute_instruction(mir_process& process) {
    Interpreter<LoopForm::kFast>(process).step();
}

}  // namespace tarv
