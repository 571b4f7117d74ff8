#include "compiler/code/optimizer.h"

#include <algorithm>
#include <cstdlib>

namespace tarv::compiler {
namespace {

using enum Opcode;

/// The branch that does what PUSHBYTE 0 and a comparison do together.
Opcode test_for(Opcode comparison) {
    switch (comparison) {
        case CBGT: return TBGT;
        case CBLE: return TBLE;
        case CBEQ: return TBEQ;
        case CBNE: return TBNE;
        default: return object::kNoOpcode;
    }
}

/// Instructions are dropped by making them NOPs, so positions hold until code_compact. Distances in bytes only shrink:
/// a branch that is short by the offsets from before stays short.
class Optimizer {
public:
    explicit Optimizer(Routine& routine)
        : routine_(routine), ops_(routine.ops), offsets_(byte_offsets(routine)), references_(label_refs(routine)) {}

    void run() {
        for_each_position(&Optimizer::code_thread_branch);
        for_each_position(&Optimizer::merge_comparison_with_zero);
        // A branch back that the first round drops may have kept more code alive.
        for_each_position(&Optimizer::code_remove_unreachable);
        for_each_position(&Optimizer::code_remove_unreachable);
        for_each_position(&Optimizer::code_shorten);
        code_compact();
    }

private:
    void for_each_position(void (Optimizer::*step)(Position)) {
        for (Position position = 0; position < ops_.size(); ++position) (this->*step)(position);
    }

    /// Where control gets by NOPs and BRAs alone; in an endless loop of those, any one of them.
    Position final_target(Position target) const {
        for (size_t steps = 0; steps < ops_.size(); ++steps) {
            if (ops_[target].opcode == NOP) {
                ++target;
            } else if (ops_[target].opcode == BRA) {
                target = routine_.target_of(target);
            } else {
                break;
            }
        }
        return target;
    }

    void code_thread_branch(Position position) {
        Op& op = ops_[position];
        if (!is_branch(op.opcode)) return;
        const Position target = final_target(routine_.target_of(position));
        --references_[routine_.target_of(position)];
        if (op.opcode == BRA && ops_[target].opcode == RET) {
            op = {RET};
            return;
        }
        op.jump = static_cast<int32_t>(target - position);
        ++references_[target];
    }

    void merge_comparison_with_zero(Position position) {
        if (ops_[position].opcode != PUSHBYTE || ops_[position].operand != 0) return;
        const Opcode test = test_for(ops_[position + 1].opcode);
        if (test == object::kNoOpcode || references_[position] != 0 || references_[position + 1] != 0) return;
        ops_[position] = {};
        ops_[position + 1].opcode = test;
    }

    void drop(Position position) {
        if (is_branch(ops_[position].opcode)) --references_[routine_.target_of(position)];
        ops_[position] = {};
    }

    void code_remove_unreachable(Position position) {
        const Opcode opcode = ops_[position].opcode;
        if (opcode != BRA && opcode != RET) return;
        Position next = position + 1;
        while (next < ops_.size() && references_[next] == 0) drop(next++);
        if (opcode == BRA && routine_.target_of(position) == next && references_[position] == 0) drop(position);
    }

    void code_shorten(Position position) {
        Op& op = ops_[position];
        const Opcode related = opcode_info(op.opcode).related;
        if (is_branch(op.opcode)) {
            const auto distance = static_cast<int32_t>(offsets_[routine_.target_of(position)] - offsets_[position] - 1);
            if (std::abs(distance) <= UINT8_MAX) op.opcode = distance >= 0 ? related : opcode_info(related).related;
            return;
        }
        if (op.operand > UINT8_MAX) return;
        if (op.opcode == PUSH) op.opcode = PUSH_B;
        if (is_between(op.opcode, JSR, JSR_0P) || (op.opcode == XY_MOVE && op.second <= UINT8_MAX)) op.opcode = related;
    }

    void code_compact() {
        std::vector<Position> moved{0};
        for (const Op& op : ops_) moved.push_back(moved.back() + (op.opcode != NOP));

        for (Position position = 0; position < ops_.size(); ++position) {
            Op& op = ops_[position];
            if (is_branch(op.opcode)) op.jump = static_cast<int32_t>(moved[position + op.jump] - moved[position]);
            if (op.opcode != SWITCH_T) continue;
            const auto adjust = [&](uint32_t& distance) { distance = moved[position] - moved[position - distance]; };
            object::SwitchTable& table = routine_.switches[op.operand];
            adjust(table.default_distance);
            for (auto& entry : table.entries) adjust(entry.distance);
        }
        std::erase_if(ops_, [](const Op& op) { return op.opcode == NOP; });
    }

    Routine& routine_;
    std::vector<Op>& ops_;
    const std::vector<uint32_t> offsets_;
    std::vector<uint32_t> references_;
};

}  // namespace

void code_optimize(Routine& routine) {
    Optimizer(routine).run();
}

}  // namespace tarv::compiler
