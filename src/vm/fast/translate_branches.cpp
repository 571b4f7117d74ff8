#include "vm/fast/translation.h"
#include "vm/settings.h"

namespace tarv::fast {
namespace {

using object::ValueKind;
using enum object::Opcode;

/// For which signs of a comparison the branch is taken.
constexpr int32_t signs_of(object::Opcode condition) {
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

}  // namespace

bool Translation::can_compare(const Operand& a, const Operand& b) {
    if (is_number(a.type)) return is_number(b.type);
    return a.is_field() && b.is_field() && settings().always_compare_stripped != 1;
}

Op Translation::comparison(int32_t signs, const Operand& a, const Operand& b) {
    if (a.type == Type::kText) {
        const bool asks_equality = signs == kZero || signs == (kAllSigns & ~kZero);
        const Address sign = out_.compute<int32_t>({.code = asks_equality ? Code::kTextsDiffer : Code::kCompareTexts,
                                                    .y = operands_.read_text(a),
                                                    .z = operands_.read_text(b)});
        return long_branch(signs, sign, out_.keep(0));
    }
    const Type type = common_type(a, b);
    const Address left = operands_.read(a, type);
    const Address right = operands_.read(b, type);
    if (type == Type::kDouble) return {.code = Code::kIfDoubles, .count = signs, .y = left, .z = right};

    const Op link = long_branch(signs, left, right);
    const Address step = link.code == Code::kIfLessOrEqual ? out_.take_increment_of(link.y) : Address();
    return step ? Op{.code = Code::kCountUp, .x = step, .y = link.y, .z = link.z} : link;
}

Outcome Translation::branch(Opcode condition, const Instruction& instruction) {
    auto target = static_cast<uint32_t>(*instruction.target);
    if (condition == BRA) {
        next_ = target;
        return Outcome::kGoesOn;
    }
    const bool against_zero = condition <= TBNE;
    const Operand a = stack_.peek(against_zero ? 0 : 1);
    const Operand b = against_zero ? operands_.constant(0) : stack_.peek();
    if (!can_compare(a, b) || stack_.obstacle(against_zero || condition == EQ21 ? 1 : 2)) {
        return Outcome::kNeedsStep;
    }
    // The trace goes on along the way that has been taken more often, unless that closes a loop.
    const bool follows_target = condition != EQ21 && target > next_ && heat(target) > heat(next_);
    if (follows_target) std::swap(target, next_);
    const int32_t signs = follows_target ? kAllSigns & ~signs_of(condition) : signs_of(condition);

    stack_.drop(against_zero || condition == EQ21 ? 1 : 2);
    stack_.check_elements();
    const Op link = comparison(signs, a, b);
    const bool was_real = stack_.is_real_below(0);
    stack_.write_entries();
    Place taken = place_at(target);
    if (condition == EQ21) --taken.top;
    this->link(link, taken);

    if (was_real && (condition == EQ21 || target > instruction.position)) return commit();
    this->link({.code = Code::kJump}, place_at(next_));
    return Outcome::kEndsTrace;
}

Outcome Translation::select(const object::SwitchTable& table) {
    const size_t taken = table.selector.kind == ValueKind::kStack ? 1 : 0;
    const std::optional<Operand> selector = taken ? stack_.peek() : named_operand(table.selector);
    const object::OperandRole keys = object::value_role(table.key_kind);
    if (keys == object::OperandRole::kString || keys == object::OperandRole::kDouble || !selector ||
        !is_number(selector->type) || !stack_.is_real_below(taken)) {
        return Outcome::kNeedsStep;
    }
    out_.emit({.code = Code::kSelect, .y = operands_.read(*selector, Type::kLong), .z = &table});
    stack_.drop(taken);
    const auto jump = [&](uint32_t distance) {
        link({.code = Code::kJump}, place_at(static_cast<uint32_t>(table.target(distance))));
    };
    for (const object::SwitchTable::Entry& entry : table.entries) jump(entry.distance);
    jump(0);
    return Outcome::kEndsTrace;
}

}  // namespace tarv::fast
