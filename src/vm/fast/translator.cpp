/*
 * Makes a Trace from the bytecode that starts at a given place. run() takes one instruction after
 * another, and the translating members either emit ops for it or answer kNeedsStep, upon which a
 * step for that instruction ends the trace. Values are operands on a modelled stack and are
 * written to real entries where a link, a call or a step needs them. A call is followed into its
 * function by switching the instance and the position. If a step meets an obstacle on the stack,
 * the attempt is given up, and another is made with the obstacle's tick as its limit.
 */
#include "vm/fast/translator.h"

#include "vm/fast/operand_stack.h"
#include "vm/fast/texts.h"
#include "vm/interpreter/arithmetic.h"
#include "vm/objects/instance.h"
#include "vm/objects/quick_access.h"
#include "vm/settings.h"

namespace tarv::fast {
namespace {

using object::Instruction;
using object::Opcode;
using object::ValueKind;
using Kind = Operand::Kind;
using enum Opcode;

/// A trace ends with the first statement that brings it to the one, and within a statement at the other.
constexpr int32_t kUsualTicks = 24;
constexpr int32_t kMaxTicks = 128;

/// What has become of an instruction.
enum class Outcome {
    kGoesOn,
    // The member has emitted the last op or links itself, so run() adds nothing.
    kEndsTrace,
    kNeedsStep,  // nothing was emitted, and the stack is as it was
};

/// For which signs of a comparison the branch is taken.
constexpr int32_t signs_of(Opcode condition) {
    // The result is a set of bits: CBGE gives kZero | kPositive. Conditions without a case of
    // their own, such as EQ21, count as equality.
    switch (condition) {
        case TBGT:
        case CBGT: return kPositive;
        case CBGE: return kZero | kPositive;
        case CBLT: return kNegative;
        case TBLE:
        case CBLE: return kNegative | kZero;
        case TBNE:
        case CBNE: return kNegative | kPositive;
        default: return kZero;
    }
}

// There is no op for greater: a > b is emitted as b < a, and a >= b as b <= a. The default is left
// for kNegative | kPositive.
Op long_branch(int32_t signs, Address a, Address b) {
    switch (signs) {
        case kNegative: return {.code = Code::kIfLess, .y = a, .z = b};
        case kPositive: return {.code = Code::kIfLess, .y = b, .z = a};
        case kNegative | kZero: return {.code = Code::kIfLessOrEqual, .y = a, .z = b};
        case kPositive | kZero: return {.code = Code::kIfLessOrEqual, .y = b, .z = a};
        case kZero: return {.code = Code::kIfEqual, .y = a, .z = b};
        default: return {.code = Code::kIfNotEqual, .y = a, .z = b};
    }
}

// One double makes the whole operation double. A text would count as double too, so callers have
// to test for numbers first.
Type common_type(const Operand& a, const Operand& b) {
    return a.type == Type::kLong && b.type == Type::kLong ? Type::kLong : Type::kDouble;
}

bool are_numbers(std::span<const Operand> operands) {
    return std::ranges::all_of(operands, is_number, &Operand::type);
}

// One attempt at a trace, good for a single run(), since the members hold the state of the
// translation. The position, the top of the stack and is_clean_ together make the Place that a
// link or a restart leads to.
class Translator {
public:
    /// The instruction with the tick `last_tick` is a step, if the trace gets there.
    Translator(mir_interp_state& cpu, const Place& start, int32_t last_tick)
        : out_(TraceCache::of(*cpu.instance), start),
          operands_(out_),
          stack_(out_, cpu.stack, cpu.frames.back().entry_top),
          instance_(cpu.instance),
          function_(cpu.frames.back().function),
          start_(start.pc),
          next_(static_cast<uint32_t>(start.pc - cpu.instance->code_start)),
          is_clean_(start.is_clean),
          last_tick_(last_tick) {}

    /// Nothing when the trace must be made again, with an earlier `last_tick`.
    std::optional<Trace> run() {
        for (Outcome outcome = Outcome::kGoesOn; outcome == Outcome::kGoesOn;) {
            if (is_good_end()) {
                out_.emit_link({.code = Code::kJump}, place_at(next_));
                break;
            }
            const Instruction instruction = *object::decode_instruction(object().file.code, next_);
            // Set before the translation, since commit(), branches and calls take next_ as the
            // place to go on from, and may replace it.
            next_ = instruction.next();
            out_.begin_instruction();
            // From last_tick_ on an instruction is not translated even if it could be, which is
            // how a repeated attempt ends at the tick that stopped the former one.
            outcome = out_.ticks() < last_tick_ ? translate(instruction) : Outcome::kNeedsStep;
            if (outcome != Outcome::kNeedsStep) continue;
            // A step needs its entries written. An operand that stands in the way gives its tick
            // as the new limit, and what was emitted so far is given up with this attempt.
            if (const std::optional<int32_t> obstacle = stack_.obstacle()) {
                last_tick_ = *obstacle;
                return std::nullopt;
            }
            // The outcome is still kNeedsStep, so the loop ends after this: a step is the last
            // instruction of its trace.
            step(instruction);
        }
        return out_.finish();
    }

    int32_t last_tick() const { return last_tick_; }

private:
    // Follows instance_, so after call() it is the object of the function entered.
    const oic_object& object() const { return *instance_->object; }
    uint8_t heat(uint32_t position) const { return TraceCache::of(*instance_).heat(position); }
    // Takes the top of the stack and is_clean_ as they are now, so drops and changes of the flag
    // must come first.
    Place place_at(uint32_t position) const { return {instance_->code_start + position, stack_.top(), is_clean_}; }
    Operand variable(uint32_t number) const { return Operands::variable(instance_->symbols[number]); }

    /// Code that has never run is left alone, since its functions are not linked and its variables have no storage.
    bool is_good_end() const {
        if (out_.ticks() == 0 || !stack_.is_real_below(0)) return false;
        // The last test ends a loop where it comes back to the start of the trace, however few
        // ticks it has.
        return out_.ticks() >= kUsualTicks || heat(next_) == 0 || place_at(next_).pc == start_;
    }

    Outcome translate(const Instruction& instruction) {
        const Opcode opcode = instruction.opcode;
        const uint32_t x = instruction.operand;
        switch (opcode) {
            case NOP: return Outcome::kGoesOn;
            case RESETBUF: return stack_.is_real_below(0) ? end_statement() : Outcome::kNeedsStep;
            case POP: return pop();

            case PUSH:
            case PUSH_B: return push(variable(x));
            // Case ranges are an extension of GCC and Clang, and hold only while the opcodes of a
            // group are adjacent.
            case PUSHBYTE ... PUSHLONG: return push(operands_.constant(static_cast<int32_t>(x)));
            // The subtraction is unsigned, so it wraps instead of overflowing: 5 becomes
            // 0xFFFFFFFB, which is -5, and 0x80000000 becomes the lowest int32_t.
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
            case TTX_ADD ... TTX_MOD:
                return binary(member_of<Operation>(opcode, TTX_ADD), stack_.peek(), variable(x), 1);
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
            case RET: return leave_function();

            default: return Outcome::kNeedsStep;
        }
    }

    Outcome push(Operand operand) {
        stack_.push(std::move(operand));
        return Outcome::kGoesOn;
    }

    // The callers work out the result before the drop, as it may come from the very entries that
    // go.
    Outcome replace(size_t taken, Operand result) {
        stack_.drop(taken);
        return push(std::move(result));
    }

    Outcome pop() {
        // element_of() emits no test of the last subscript, so dropping the element here could
        // lose that test. A step calls check_elements() first.
        if (stack_.peek().kind == Kind::kElement) return Outcome::kNeedsStep;
        stack_.drop(1);
        return Outcome::kGoesOn;
    }

    /// After a change that a program can see, with all entries real.
    Outcome commit() {
        // The restart point lies behind the instruction, so a restart does not make the change a
        // second time.
        out_.set_restart_point(place_at(next_));
        return Outcome::kGoesOn;
    }

    Outcome end_statement() {
        // The flag is set before commit(), since the restart point records it. A statement that
        // was clean all along emits nothing.
        if (!std::exchange(is_clean_, true)) out_.emit({.code = Code::kDropTemporaries});
        return commit();
    }

    Outcome assign(const Operand& destination, const Operand& source, size_t taken) {
        if (!Operands::can_assign(destination, source) || !stack_.is_real_below(taken)) return Outcome::kNeedsStep;
        // This must precede the drop, since source and destination can be entries of the stack.
        operands_.assign(destination, source);
        if (source.is_joined) is_clean_ = false;
        stack_.drop(taken);
        return end_statement();
    }

    Operand calculated(Operation operation, const Operand& a, const Operand& b) {
        if (a.constant && b.constant) {
            // Folding can yield no value, and then the operation is emitted like any other.
            if (const auto folded = calculate(operation, *a.constant, *b.constant)) return operands_.constant(*folded);
        }
        const Type type = common_type(a, b);
        const Address left = operands_.read(a, type);
        // An empty constant compares as less than any number, so an unknown divisor takes the
        // general way, as do 0, 1 and negative ones.
        if (type == Type::kLong && operation >= Operation::kDivide && b.constant > 1) {
            const Code code = operation == Operation::kDivide ? Code::kDivideByConstant : Code::kRemainderByConstant;
            return operands_.compute(type, {.code = code, .y = left, .z = out_.keep(Divisor(*b.constant))});
        }
        const auto long_form = static_cast<Code>(static_cast<int>(Code::kAddLong) + 2 * static_cast<int>(operation));
        return operands_.compute(type, {.code = for_type(long_form, type), .y = left, .z = operands_.read(b, type)});
    }

    Operand calculated(UnaryOperation operation, const Operand& a) {
        if (operation != UnaryOperation::kNegate) {
            // A decrement is the addition of -1, so both operations get the folding of constants
            // from the binary form.
            return calculated(Operation::kAdd, a, operands_.constant(operation == UnaryOperation::kIncrement ? 1 : -1));
        }
        if (a.type == Type::kLong) return calculated(Operation::kSubtract, operands_.constant(0), a);
        return operands_.compute(a.type, {.code = Code::kNegateDouble, .y = operands_.read(a, a.type)});
    }

    Outcome binary(Operation operation, const Operand& a, const Operand& b, size_t taken) {
        if (!is_number(a.type) || !is_number(b.type)) return Outcome::kNeedsStep;
        return replace(taken, calculated(operation, a, b));
    }

    Outcome unary(UnaryOperation operation, const Operand& a, size_t taken) {
        return is_number(a.type) ? replace(taken, calculated(operation, a)) : Outcome::kNeedsStep;
    }

    Outcome in_place(const Instruction& instruction) {
        const Opcode opcode = instruction.opcode;
        // Only the XXY and X groups come here, and the test counts on the XXY opcodes having the
        // lower numbers.
        const bool is_binary = opcode <= XXY_MOD;
        const Operand x = variable(instruction.operand);
        const Operand y = is_binary ? variable(instruction.second) : x;
        // The result goes straight to a variable, where a program can see it, so commit() must
        // follow and all entries have to be real.
        if (!is_number(x.type) || !is_number(y.type) || !stack_.is_real_below(0)) return Outcome::kNeedsStep;
        operands_.assign(x, is_binary ? calculated(member_of<Operation>(opcode, XXY_ADD), x, y)
                                      : calculated(member_of<UnaryOperation>(opcode, X_NEG), x));
        return commit();
    }

    Outcome to_long() {
        const Operand& operand = stack_.peek();
        if (!is_number(operand.type)) return Outcome::kNeedsStep;
        const Address value = operands_.read(operand, Type::kLong);
        return operand.type == Type::kLong ? Outcome::kGoesOn : replace(1, Operands::number(Type::kLong, value));
    }

    /// POFF and POES.
    Outcome address(const Instruction& instruction) {
        mir_symbol* const& symbol = instance_->symbols[instruction.operand];
        const size_t count = object().subscript_counts[instruction.operand];
        // POES has a size above its subscripts: two subscripts and a size take three operands.
        const size_t taken = count + (instruction.opcode == POES);
        const std::span<const Operand> subscripts = stack_.upper(taken);
        if (count == 0 || symbol->dims != std::ssize(subscripts.first(count)) || !are_numbers(subscripts) ||
            is_quick_access_alias(*symbol) || (count > 1 && !symbol->has(sym::ARRAY))) {
            return Outcome::kNeedsStep;
        }
        if (is_plain_text(symbol->flags & ~sym::ARRAY) && symbol->has(sym::ARRAY) == (count > 1)) {
            return replace(taken, part_of(symbol, subscripts.first(count), subscripts.subspan(count)));
        }
        const uint32_t kind = symbol->flags & (sym::kType | sym::ARRAY);
        if (taken != count || (kind != (sym::LONG | sym::ARRAY) && kind != (sym::DOUBLE | sym::ARRAY))) {
            return Outcome::kNeedsStep;
        }
        return replace(taken, element_of(*symbol, subscripts));
    }

    /// Of the subscripts of an array's outermost dimensions.
    Address offset_of(mir_symbol& array, std::span<const Operand> subscripts) {
        Address offset = out_.keep(size_t{0});
        // For four dimensions the three outer subscripts get the levels 3, 2 and 1, each op adding
        // to the offset of the one before. The last subscript is not among them.
        for (auto level = static_cast<uint8_t>(array.dims); const Operand& subscript : subscripts) {
            const Address index = operands_.read(subscript, Type::kLong);
            offset = out_.compute<size_t>(
                {.code = Code::kSubscript, .level = --level, .y = &array, .z = index, .w = offset});
        }
        return offset;
    }

    Operand element_of(mir_symbol& array, std::span<const Operand> subscripts) {
        return {.kind = Kind::kElement,
                .type = array.has(sym::LONG) ? Type::kLong : Type::kDouble,
                .symbol = &array,
                .subscript = operands_.read(subscripts.back(), Type::kLong),
                .offset = offset_of(array, subscripts.first(subscripts.size() - 1)),
                .dimensions = array.dims};
    }

    /// The first subscript is a position. `size` has one operand or none.
    Operand part_of(mir_symbol* const& string, std::span<const Operand> subscripts, std::span<const Operand> size) {
        // A single string is loaded through the address of its slot, so `string` must refer to the
        // slot in the instance and not to a local pointer.
        const Op load = subscripts.size() == 1 ? Op{.code = Code::kLoadCleanText, .y = &string}
                                               : Op{.code = Code::kLoadStringElement,
                                                    .count = string->dims,
                                                    .y = string,
                                                    .w = offset_of(*string, subscripts.subspan(1))};
        const Address part = out_.compute<std::string_view>(
            {.code = Code::kSlice,
             .y = out_.compute<std::string_view>(load),
             .z = operands_.read(subscripts.front(), Type::kLong),
             .w = size.empty() ? out_.keep(INT32_MAX) : operands_.read(size.front(), Type::kLong)});
        return {.kind = Kind::kText,
                .type = Type::kText,
                .pieces = {&part.as<std::string_view>()},
                .made_at = out_.ticks()};
    }

    Outcome join(const Operand& a, const Operand& b, size_t taken) {
        if (a.type != Type::kText || b.type != Type::kText) return Outcome::kNeedsStep;
        Operand joined{.kind = Kind::kText, .type = Type::kText, .is_joined = true, .made_at = out_.ticks()};
        for (const Operand* const text : {&a, &b}) {
            operands_.append_pieces(joined.pieces, *text);
            // Only parts that are texts made in the trace can lower the tick; with others alone it
            // stays that of this instruction.
            if (text->kind == Kind::kText) joined.made_at = std::min(joined.made_at, text->made_at);
        }
        return replace(taken, std::move(joined));
    }

    /// CAT_N
    Outcome join_list(const object::Concatenation& list) {
        const size_t in_order = list.stack_count >= 2 ? list.stack_count : 0;
        size_t taken = in_order;
        size_t next_in_order = in_order;
        const auto operand_of = [&](object::TypedValue value) -> std::optional<Operand> {
            // There are two ways to take from the stack. From the top down, taken counts up as
            // sources ask for entries; in order, a stack_count of 2 gives peek(1) and then
            // peek(0).
            if (value.kind == ValueKind::kStack && in_order == 0) return stack_.peek(taken++);
            if (value.kind == ValueKind::kNextOnStack && next_in_order > 0) return stack_.peek(--next_in_order);
            return named_operand(value);
        };
        const std::optional<Operand> destination = named_operand(list.destination);
        std::vector<Operand> sources;
        for (const object::TypedValue value : list.sources) {
            const std::optional<Operand> source = operand_of(value);
            if (!destination || !source || source->type != Type::kText) return Outcome::kNeedsStep;
            sources.push_back(*source);
        }
        // Entries left over in order mean that the list does not use all that it takes. The
        // destination may be dereferenced here because any source at all has led to its test in
        // the loop.
        if (sources.empty() || next_in_order > 0 || !Operands::can_assign(*destination, sources.front()) ||
            !stack_.is_real_below(taken)) {
            return Outcome::kNeedsStep;
        }

        std::vector<const std::string_view*> pieces;
        for (const Operand& source : sources) operands_.append_pieces(pieces, source);
        out_.emit({.code = Code::kStoreList, .x = out_.keep_pieces(pieces), .y = destination->reference});
        stack_.drop(taken);
        is_clean_ = false;
        return end_statement();
    }

    std::optional<Operand> named_operand(object::TypedValue value) {
        switch (object::value_role(value.kind)) {
            case object::OperandRole::kSymbol: return variable(value.value);
            case object::OperandRole::kString: return operands_.literal(object().file.strings.at(value.value));
            default: return std::nullopt;
        }
    }

    static bool can_compare(const Operand& a, const Operand& b) {
        if (is_number(a.type)) return is_number(b.type);
        const auto is_field = [](const Operand& text) { return text.type == Type::kText && !text.is_joined; };
        // Joined texts are left to a step, and so is every comparison of texts when the setting is
        // 1.
        return is_field(a) && is_field(b) && settings().always_compare_stripped != 1;
    }

    /// The link that is taken for these signs of the comparison of `a` with `b`.
    Op comparison(int32_t signs, const Operand& a, const Operand& b) {
        if (a.type == Type::kText) {
            // For equality it matters only whether the texts differ, so the op for that is enough.
            // Other conditions need a sign, which is then compared with 0: kNegative becomes sign
            // < 0.
            const bool asks_equality = signs == kZero || signs == (kAllSigns & ~kZero);
            const Address sign =
                out_.compute<int32_t>({.code = asks_equality ? Code::kTextsDiffer : Code::kCompareTexts,
                                       .y = operands_.read_text(a),
                                       .z = operands_.read_text(b)});
            return long_branch(signs, sign, out_.keep(0));
        }
        const Type type = common_type(a, b);
        const Address left = operands_.read(a, type);
        const Address right = operands_.read(b, type);
        // The doubles' op carries the set of signs itself, so its operands are never swapped.
        if (type == Type::kDouble) return {.code = Code::kIfDoubles, .count = signs, .y = left, .z = right};

        const Op link = long_branch(signs, left, right);
        // Where the left value has an increment that can be taken over, one kCountUp counts and
        // compares. long_branch() may have swapped the operands, so link.y is asked about and not
        // `left`.
        const Address step = link.code == Code::kIfLessOrEqual ? out_.take_increment_of(link.y) : Address();
        return step ? Op{.code = Code::kCountUp, .x = step, .y = link.y, .z = link.z} : link;
    }

    Outcome branch(Opcode condition, const Instruction& instruction) {
        auto target = static_cast<uint32_t>(*instruction.target);
        if (condition == BRA) {
            // An unconditional branch emits nothing; the trace simply goes on at its target.
            next_ = target;
            return Outcome::kGoesOn;
        }
        const bool against_zero = condition <= TBNE;
        // The operands are copies, since they are still needed after the drop below.
        const Operand a = stack_.peek(against_zero ? 0 : 1);
        const Operand b = against_zero ? operands_.constant(0) : stack_.peek();
        if (!can_compare(a, b) || stack_.obstacle(against_zero || condition == EQ21 ? 1 : 2)) {
            return Outcome::kNeedsStep;
        }
        // The trace goes on along the way that has been taken more often, unless that closes a loop.
        const bool follows_target = condition != EQ21 && target > next_ && heat(target) > heat(next_);
        // Going on at the target turns the branch round: a followed CBLT gets a link for kZero |
        // kPositive that leads to the instruction behind it.
        if (follows_target) std::swap(target, next_);
        const int32_t signs = follows_target ? kAllSigns & ~signs_of(condition) : signs_of(condition);

        // EQ21 compares two operands but drops only the upper one, so the other stays for the
        // instructions that follow when they differ.
        stack_.drop(against_zero || condition == EQ21 ? 1 : 2);
        stack_.check_elements();
        const Op link = comparison(signs, a, b);
        // This has to be asked before write_entries(), which can change the answer. The link
        // itself is emitted only after the entries that its place counts on.
        const bool was_real = stack_.is_real_below(0);
        stack_.write_entries();
        Place taken = place_at(target);
        // When the values are equal, the lower operand goes as well.
        if (condition == EQ21) --taken.top;
        out_.emit_link(link, taken);

        // A branch back, as at the end of a loop, ends the trace with a link for each way. EQ21
        // goes on whichever way its target lies.
        if (was_real && (condition == EQ21 || target > instruction.position)) return commit();
        out_.emit_link({.code = Code::kJump}, place_at(next_));
        return Outcome::kEndsTrace;
    }

    /// SWITCH_T
    Outcome select(const object::SwitchTable& table) {
        const size_t taken = table.selector.kind == ValueKind::kStack ? 1 : 0;
        const std::optional<Operand> selector = taken ? stack_.peek() : named_operand(table.selector);
        const object::OperandRole keys = object::value_role(table.key_kind);
        if (keys == object::OperandRole::kString || keys == object::OperandRole::kDouble || !selector ||
            !is_number(selector->type) || !stack_.is_real_below(taken)) {
            return Outcome::kNeedsStep;
        }
        // The links follow in the order of the table's entries, with that of distance 0 last.
        out_.emit({.code = Code::kSelect, .y = operands_.read(*selector, Type::kLong), .z = &table});
        // The selector is dropped before the links are made, so that their places do not count it.
        stack_.drop(taken);
        const auto jump = [&](uint32_t distance) {
            out_.emit_link({.code = Code::kJump}, place_at(static_cast<uint32_t>(table.target(distance))));
        };
        for (const object::SwitchTable::Entry& entry : table.entries) jump(entry.distance);
        jump(0);
        return Outcome::kEndsTrace;
    }

    /// The definition; null while it is not linked or has not been entered.
    FunctionEntry* callee_of(const Instruction& call) const {
        // A call with a target stays in the present instance. Others go through the table of
        // functions, whose entry can belong to another instance.
        const FunctionEntry* const named = call.target ? nullptr : &instance_->functions[call.operand];
        const uint8_t* const code = named ? named->code : instance_->code_start + *call.target;
        if (!code) return nullptr;
        oic_instance& instance = named ? *named->instance : *instance_;
        // The operand of the instruction at the entry is the function's index in its own instance,
        // which finds the definition whichever way the call named it.
        const auto entry = static_cast<uint32_t>(code - instance.code_start);
        FunctionEntry& function =
            instance.functions[object::decode_instruction(instance.object->file.code, entry)->operand];
        return function.has_symbols ? &function : nullptr;
    }

    /// The parameters, if each is a number that its argument can simply be copied to.
    std::optional<std::vector<Operand>> copied_parameters(const FunctionEntry& function, size_t argc) const {
        const std::span<const object::SubLink::Argument> declared = function.routine->link.arguments;
        // Arguments in excess of the declared parameters are accepted, but a missing one is not.
        if (declared.size() > argc) return std::nullopt;
        std::vector<Operand> parameters;
        for (const object::SubLink::Argument parameter : declared) {
            const Operand& argument = stack_.upper(argc)[parameters.size()];
            parameters.push_back(Operands::variable(function.instance->symbols[parameter.symbol]));
            // A long is not converted for a double parameter here; such a call goes on without
            // copied parameters.
            if (!parameters.back().value || parameters.back().type != argument.type) return std::nullopt;
        }
        return parameters;
    }

    Outcome call(const Instruction& instruction) {
        FunctionEntry* const function = callee_of(instruction);
        if (!function || stack_.obstacle()) return Outcome::kNeedsStep;
        const size_t argc = instruction.argument_count;
        const std::optional<std::vector<Operand>> parameters = copied_parameters(*function, argc);

        std::vector<Address> values;
        for (const Operand& parameter : parameters.value_or(std::vector<Operand>())) {
            // The size of values is the index of the argument, as one is added for each parameter.
            // The arguments are read before kCall is emitted.
            values.push_back(operands_.read(stack_.upper(argc)[values.size()], parameter.type));
        }
        // If every argument has been read, the arguments are left out of the check. With any
        // argument unread, all entries are checked.
        stack_.check_elements(values.size() == argc ? argc : 0);
        // The call site records the caller's top, next_ and is_clean_, so it must be made before
        // the lines below switch to the callee.
        out_.emit({.code = Code::kCall, .x = out_.keep(call_site(instruction, *function, parameters.has_value()))});
        stack_.write_entries();

        stack_.enter_function();
        // From here on positions, symbols and strings are those of the callee, so instance_ and
        // next_ have to change together.
        instance_ = function->instance;
        function_ = function;
        is_clean_ = true;
        next_ = function->routine->start;
        // Without copied parameters the trace goes on at the SUB_TEXT, which translate() leaves to
        // a step.
        if (!parameters) return commit();

        for (size_t index = 0; const Operand& parameter : *parameters) {
            out_.emit({.code = for_type(Code::kMoveLong, parameter.type), .x = parameter.value, .y = values[index++]});
        }
        // The parameters are in place, so the SUB_TEXT is passed over, but it still counts as an
        // instruction of its own.
        out_.begin_instruction();
        next_ += object::opcode_info(SUB_TEXT).length;
        return commit();
    }

    CallSite call_site(const Instruction& instruction, FunctionEntry& function, bool enters) {
        const object::SubLink& link = function.routine->link;
        const bool discards = object::discards_result(instruction.opcode);
        // The result takes the entry of the first argument: with a top of 10 and two arguments in
        // 9 and 10 it is 9. Without arguments it is 11, one above the top.
        const int32_t result = stack_.top() - instruction.argument_count + 1;
        // A call that discards its result leaves the top one lower and counts as clean. Otherwise
        // the caller's statement goes on, with its own flag.
        const Place after{instance_->code_start + next_, discards ? result - 1 : result, discards || is_clean_};
        return {.function = &function,
                .enters = enters,
                .is_reentrant = link.arguments.empty() && link.locals.empty(),
                .kind = discards ? ReturnKind::kDiscard : ReturnKind::kValue,
                .argc = instruction.argument_count,
                .entry_top = stack_.top(),
                .continuation = {.code = Code::kJump, .x = &stack_.entry(result), .place = after}};
    }

    Outcome leave_function() {
        // Only a single number can be returned by an op; any other stack that is not empty is left
        // to a step.
        const bool has_value = stack_.size() == 1 && is_number(stack_.peek().type);
        if (!function_ || (stack_.size() > 0 && !has_value) ||
            std::ranges::any_of(function_->routine->link.arguments, &object::SubLink::Argument::by_reference)) {
            return Outcome::kNeedsStep;
        }
        // No link follows a return; the call site holds the place where the caller goes on.
        Op leave{.code = Code::kReturnNothing, .count = out_.ticks()};
        if (has_value) {
            leave.code = for_type(Code::kReturnLong, stack_.peek().type);
            leave.y = operands_.read(stack_.peek(), stack_.peek().type);
        }
        out_.emit(leave);
        return Outcome::kEndsTrace;
    }

    void step(const Instruction& instruction) {
        // The checks come before the entries are written, and both before the link, whose place
        // counts on real entries.
        stack_.check_elements();
        stack_.write_entries();
        const Place before = place_at(instruction.position);
        if (instruction.opcode == RET) return out_.emit_link({.code = Code::kStepReturn}, before);

        // The links are for the present frame only, so a call of a 4GL function has none.
        std::vector<uint32_t> successors;
        if (object::is_branch(instruction.opcode)) successors.push_back(static_cast<uint32_t>(*instruction.target));
        if (!object::is_between(instruction.opcode, F_JSR, S_JSR_0P)) successors.push_back(instruction.next());
        const std::vector<int32_t>& depths = object().map.depth;
        // A position beyond the map or with a negative depth has no known stack, so no link can be
        // made for it.
        std::erase_if(successors, [&](uint32_t at) { return at >= depths.size() || depths[at] < 0; });

        // The count says how many of the links that follow belong to the step.
        out_.emit_link({.code = Code::kStep, .count = static_cast<int32_t>(successors.size())}, before);
        // The base is the top without the modelled entries: a top of 12 with two of them gives 10,
        // and a successor of depth 1 then has its top at 11.
        const int32_t base = stack_.top() - static_cast<int32_t>(stack_.size());
        for (const uint32_t successor : successors) {
            out_.emit_link({.code = Code::kJump}, {instance_->code_start + successor, base + depths[successor]}, 0);
        }
    }

    // Declared first, since operands_ and stack_ are constructed with it.
    TraceBuilder out_;
    Operands operands_;
    OperandStack stack_;
    // The instance of the function being translated, which call() replaces.
    oic_instance* instance_;
    const FunctionEntry* function_;  // null in the start code, and at a SUB_TEXT
    const uint8_t* start_;
    uint32_t next_;  // the position of the instruction to come
    // False while the present statement may have left temporaries that end_statement() has to
    // drop.
    bool is_clean_;
    // A failed run() sets this to the obstacle's tick, for the next attempt to start with.
    int32_t last_tick_;
};

}  // namespace

Trace translate(mir_process& process, const Place& start) {
    for (int32_t last_tick = kMaxTicks;;) {
        // Each attempt has a new translator, so no state of a failed one is carried over but the
        // limit. If the first stops at an obstacle of tick 90, the second makes that instruction a
        // step.
        Translator translator(process.cpu, start, last_tick);
        if (const std::optional<Trace> trace = translator.run()) return *trace;
        last_tick = translator.last_tick();
    }
}

}  // namespace tarv::fast
