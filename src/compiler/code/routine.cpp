/*
 * Turns a routine's instructions, whose jumps count instructions, into bytes, whose jumps count
 * bytes. byte_offsets lays out the whole routine first, and the Encoder then walks the ops in
 * order and looks up both ends of each branch in that layout. Switch tables go through
 * append_switch in both passes, so that both see the same bytes. label_refs works on instruction
 * positions alone and needs no layout.
 */
#include "compiler/code/routine.h"

#include <cstdlib>
#include <span>

namespace tarv::compiler {
namespace {

using object::OperandFormat;

/// `offsets` reaches up to the SWITCH_T itself.
void append_switch(object::SwitchTable table, std::span<const uint32_t> offsets, std::vector<uint8_t>& code) {
    // With the SWITCH_T at byte 20 and a target three instructions back at byte 12, 3 becomes 20 +
    // 1 - 12 = 9. Zero leads nowhere and stays zero. The table is a copy, so the routine keeps its
    // instruction counts.
    const auto to_bytes = [&](uint32_t& distance) {
        if (distance != 0) distance = offsets.back() + 1 - offsets[offsets.size() - 1 - distance];
    };
    to_bytes(table.default_distance);
    for (auto& entry : table.entries) to_bytes(entry.distance);
    append_switch_table(code, table);
}

class Encoder {
public:
    Encoder(const Routine& routine, std::vector<uint8_t>& code)
        : routine_(routine), offsets_(byte_offsets(routine)), code_(code) {}

    void encode(Position position) {
        const Op& op = routine_.ops[position];
        if (op.opcode == Opcode::SWITCH_T) {
            return append_switch(routine_.switches[op.operand], std::span(offsets_).first(position + 1), code_);
        }
        put(static_cast<uint8_t>(op.opcode), 1);
        const int width = opcode_info(op.opcode).length - 1;
        switch (opcode_info(op.opcode).format) {
            case OperandFormat::kBranch: return put(distance(position), width);
            case OperandFormat::kBranchForward:
            // The format already tells the direction, so a distance of -7 is stored as 7.
            case OperandFormat::kBranchBackward: return put(std::abs(distance(position)), width);
            case OperandFormat::kCountCallForward:
            case OperandFormat::kCountCallBackward:
            case OperandFormat::kCountIndex: return put_pair(op.second, 1, op.operand, width - 1);
            case OperandFormat::kBuiltin8Count:
            case OperandFormat::kBuiltinCount: return put_pair(op.operand, width - 1, op.second, 1);
            case OperandFormat::kSymbolPair:
            case OperandFormat::kSymbolPair8: return put_pair(op.operand, width / 2, op.second, width / 2);
            // The last offset is that of the end, so the first field holds the byte length of the
            // routine.
            case OperandFormat::kSubText: return put_pair(offsets_.back(), width - 2, op.operand, 2);
            case OperandFormat::kLine: return put_pair(op.second, 2, op.operand, width - 2);
            default: return put(op.operand, width);
        }
    }

private:
    // Counts from the byte after the opcode: a branch at 10 to a target at 4 gives 4 - 11 = -7.
    // The unsigned subtraction wraps, and the cast restores the sign.
    int32_t distance(Position branch) const {
        return static_cast<int32_t>(offsets_[routine_.target_of(branch)] - (offsets_[branch] + 1));
    }

    // Writes the high byte first: 0x1234 in two bytes gives 0x12, 0x34. Bits above the width are
    // dropped.
    void put(uint32_t value, int width) {
        while (width-- > 0) code_.push_back(static_cast<uint8_t>(value >> 8 * width));
    }

    void put_pair(uint32_t first, int first_width, uint32_t second, int second_width) {
        put(first, first_width);
        put(second, second_width);
    }

    const Routine& routine_;
    const std::vector<uint32_t> offsets_;
    std::vector<uint8_t>& code_;
};

}  // namespace

std::vector<uint32_t> label_refs(const Routine& routine) {
    // One entry more than there are instructions, since a branch may lead to the end.
    std::vector<uint32_t> references(routine.ops.size() + 1);
    for (Position position = 0; position < routine.ops.size(); ++position) {
        const Op& op = routine.ops[position];
        if (is_branch(op.opcode)) ++references[routine.target_of(position)];
        if (op.opcode != Opcode::SWITCH_T) continue;
        // Without the test, a distance of 0 would count as a reference to the SWITCH_T itself.
        const auto count = [&](uint32_t distance) { references[position - distance] += distance != 0; };
        const object::SwitchTable& table = routine.switches[op.operand];
        count(table.default_distance);
        for (const auto& entry : table.entries) count(entry.distance);
    }
    return references;
}

std::vector<uint32_t> byte_offsets(const Routine& routine) {
    std::vector<uint32_t> offsets{0};
    offsets.reserve(routine.ops.size() + 1);
    for (const Op& op : routine.ops) {
        std::vector<uint8_t> table;
        // Table targets lie before the SWITCH_T, so their offsets are already known and one pass
        // is enough. The table is built here just for its size.
        if (op.opcode == Opcode::SWITCH_T) append_switch(routine.switches[op.operand], offsets, table);
        offsets.push_back(offsets.back() + opcode_info(op.opcode).length + table.size());
    }
    return offsets;
}

void encode(const Routine& routine, std::vector<uint8_t>& code) {
    Encoder encoder(routine, code);
    for (Position position = 0; position < routine.ops.size(); ++position) encoder.encode(position);
}

}  // namespace tarv::compiler
