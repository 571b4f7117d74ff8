#include "vm/fast/translation.h"

#include "vm/interpreter/calls.h"

namespace tarv::fast {
namespace {

using enum object::Opcode;

/// A trace ends with the first statement that brings it to the one, and within a statement at the other. Within a
/// function that it has called, whose frame it would have to push when it ends there, it goes on for longer.
constexpr int32_t kUsualTicks = 24;
constexpr int32_t kUsualTicksInCall = 64;
constexpr int32_t kMaxTicks = 128;

}  // namespace

Translation::Translation(mir_interp_state& cpu, const ProcessDebugger* debugger, const Place& start, int32_t last_tick,
                         const WithinCalls* within)
    : out_(TraceCache::of(*cpu.instance), start, within ? within->callee : nullptr),
      operands_(out_),
      stack_(out_, cpu.stack, cpu.frames.back().entry_top),
      instance_(cpu.instance),
      function_(cpu.frames.back().function),
      start_(start.pc),
      next_(static_cast<uint32_t>(start.pc - cpu.instance->code_start)),
      is_clean_(start.is_clean),
      last_tick_(last_tick),
      debugger_(debugger) {
    if (within) calls_ = within->calls;
}

std::optional<Trace> Translation::run() {
    for (Outcome outcome = Outcome::kGoesOn; outcome == Outcome::kGoesOn;) {
        if (is_good_end()) {
            link({.code = Code::kJump}, place_at(next_));
            break;
        }
        const Instruction instruction = *object::decode_instruction(object().file.code, next_);
        next_ = instruction.next();
        out_.begin_instruction();
        outcome = out_.ticks() < last_tick_ ? translate(instruction) : Outcome::kNeedsStep;
        if (outcome != Outcome::kNeedsStep) continue;
        if (const std::optional<int32_t> obstacle = stack_.obstacle()) {
            last_tick_ = *obstacle;
            return std::nullopt;
        }
        step(instruction);
    }
    // A check at the start holds for as long as the trace runs unless a step or a call can give its array other
    // storage.
    const bool is_checked_throughout = std::ranges::none_of(
        checked_first_, [&](const mir_symbol* array) { return std::ranges::find(lent_, array) != lent_.end(); });
    return out_.finish(is_checked_throughout, instance_->symbols);
}

bool Translation::is_good_end() const {
    if (out_.ticks() == 0 || !stack_.is_real_below(0)) return false;
    const int32_t enough = out_.callee() ? kUsualTicksInCall : kUsualTicks;
    return out_.ticks() >= enough || heat(next_) == 0 || place_at(next_).pc == start_;
}

Outcome Translation::translate(const Instruction& instruction) {
    const Opcode opcode = instruction.opcode;
    const uint32_t x = instruction.operand;
    switch (opcode) {
        case NOP: return Outcome::kGoesOn;
        case RESETBUF: return stack_.is_real_below(0) ? end_statement() : Outcome::kNeedsStep;
        case POP: return pop();
        case LINE: return line(instruction);

        case PUSH:
        case PUSH_B: return push(variable(x));
        case PUSHBYTE ... PUSHLONG: return push(operands_.constant(static_cast<int32_t>(x)));
        case PUSHNEGB ... PUSHNEGL: return push(operands_.constant(static_cast<int32_t>(0U - x)));
        case PUSHFP_B:
        case PUSHFP: return push(operands_.constant(object().doubles[x]));
        case PUSHS_B ... PUSHS_3B: return push(operands_.literal(object().file.strings.at(x)));

        case MOVE: return assign(stack_.peek(1), stack_.peek(), 2);
        case XY_MOVE:
        case XY_MOV_B: return assign(variable(x), variable(instruction.second), 0);
        case POFF:
        case POES: return address(instruction);
        case TO_LONG: return to_long();

        case ADD ... MOD: return binary(member_of<Operation>(opcode, ADD), stack_.peek(1), stack_.peek(), 2);
        case TTX_ADD ... TTX_MOD: return binary(member_of<Operation>(opcode, TTX_ADD), stack_.peek(), variable(x), 1);
        case TXY_ADD ... TXY_MOD:
            return binary(member_of<Operation>(opcode, TXY_ADD), variable(x), variable(instruction.second), 0);
        case NEG ... DECR: return unary(member_of<UnaryOperation>(opcode, NEG), stack_.peek(), 1);
        case TX_NEG ... TX_DECR: return unary(member_of<UnaryOperation>(opcode, TX_NEG), variable(x), 0);
        case XXY_ADD ... XXY_MOD:
        case X_NEG ... X_DECR: return in_place(instruction);

        case CAT: return join(stack_.peek(1), stack_.peek(), 2);
        case TTX_CAT: return join(stack_.peek(), variable(x), 1);
        case TXY_CAT: return join(variable(x), variable(instruction.second), 0);
        case CAT_N: return join_list(object().concatenations.at(instruction.position));

        case TBGT ... B_BRA: return branch(object::long_branch(opcode), instruction);
        case SWITCH_T: return select(object().switches.at(instruction.position));

        case F_JSR ... B_JSR_0P:
        case S_JSR ... S_JSR_0P: return call(instruction);
        case JSR:
        case JSR_0:
        case JSR_B:
        case JSR_0_B: return call_kernel(instruction);
        case RET: return leave_function();

        default: return Outcome::kNeedsStep;
    }
}

Outcome Translation::push(Operand operand) {
    stack_.push(std::move(operand));
    return Outcome::kGoesOn;
}

Outcome Translation::replace(size_t taken, Operand result) {
    stack_.drop(taken);
    return push(std::move(result));
}

Outcome Translation::pop() {
    if (stack_.peek().kind == Kind::kElement) return Outcome::kNeedsStep;
    stack_.drop(1);
    return Outcome::kGoesOn;
}

Outcome Translation::commit() {
    out_.set_restart_point(place_at(next_));
    return Outcome::kGoesOn;
}

void Translation::link(Op op, const Place& place) {
    if (CallSite* const callee = out_.callee()) op.w = out_.keep_object(WithinCalls{calls_, callee});
    out_.emit_link(op, place);
}

Outcome Translation::end_statement() {
    if (!std::exchange(is_clean_, true)) out_.emit({.code = Code::kDropTemporaries, .y = out_.callee()});
    return commit();
}

// A line is seen once: a restart before it leaves it to the reference loop, and one after it does not go back. What
// else it does waits until the process leaves the trace, or follows a link.
Outcome Translation::line(const Instruction& instruction) {
    if (!stack_.is_real_below(0)) return Outcome::kNeedsStep;
    const std::string_view source = object().file.strings.at(instruction.operand);
    if (debugger_ && debugger_->has_breakpoint(instruction.second, source)) {
        // Its restart is to the LINE itself, which has not yet run.
        out_.emit_link({.code = Code::kLine}, place_at(instruction.position), out_.ticks() - 1);
    }
    std::vector<uint32_t>& counters = instance_->counters;
    out_.pass_line(instruction.second, counters.empty() ? nullptr : &counters[instruction.next() - 1]);
    return commit();
}

void Translation::step(const Instruction& instruction) {
    stack_.check_elements();
    stack_.write_entries();
    const Place before = place_at(instruction.position);
    if (instruction.opcode == RET) return out_.emit_link({.code = Code::kStepReturn}, before);

    // The links are for the present frame only, so a call of a 4GL function has none.
    std::vector<uint32_t> successors;
    if (object::is_branch(instruction.opcode)) successors.push_back(static_cast<uint32_t>(*instruction.target));
    if (!object::is_between(instruction.opcode, F_JSR, S_JSR_0P)) successors.push_back(instruction.next());
    const std::vector<int32_t>& depths = object().map.depth;
    std::erase_if(successors, [&](uint32_t at) { return at >= depths.size() || depths[at] < 0; });

    Op step{.code = Code::kStep, .count = static_cast<int32_t>(successors.size())};
    // The reference loop reports a built-in that is not there, or a call without the arguments that it requires.
    const builtin_entry* const builtin =
        object::is_between(instruction.opcode, JSR, JSR_0P_B) ? object().builtins[instruction.operand] : nullptr;
    if (builtin && instruction.argument_count >= builtin->required_arguments) {
        step.code = Code::kStepBuiltin;
        step.z = builtin;
        step.x = out_.keep(BuiltinSite{.instruction = before.pc,
                                       .number = static_cast<uint16_t>(instruction.operand),
                                       .argc = instruction.argument_count,
                                       .value_used = !object::discards_result(instruction.opcode)});
        step.y = instance_->code_start + instruction.next();
        // Above the arguments' entries; that of the result, which a call without any pushes, is the next.
        step.w = &stack_.entry(before.top - instruction.argument_count + 1);
    }
    out_.emit_link(step, before);
    out_.forget_lines();
    const int32_t base = stack_.top() - static_cast<int32_t>(stack_.size());
    for (const uint32_t successor : successors) {
        out_.emit_link({.code = Code::kJump}, {instance_->code_start + successor, base + depths[successor]}, 0);
    }
}

Trace translate(mir_process& process, const Place& start, const WithinCalls* within) {
    for (int32_t last_tick = kMaxTicks;;) {
        Translation attempt(process.cpu, process.debugger, start, last_tick, within);
        if (const std::optional<Trace> trace = attempt.run()) return *trace;
        last_tick = attempt.last_tick();
    }
}

}  // namespace tarv::fast
