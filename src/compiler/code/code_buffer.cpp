#include "compiler/code/code_buffer.h"

namespace tarv::compiler {

void CodeBuffer::push_long(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    emit(bits <= UINT8_MAX ? Opcode::PUSHBYTE : bits <= UINT16_MAX ? Opcode::PUSHINT : Opcode::PUSHLONG, bits);
}

void CodeBuffer::emit_switch(object::SwitchTable table) {
    emit(Opcode::SWITCH_T, routine_.switches.size());
    routine_.switches.push_back(std::move(table));
}

void CodeBuffer::branch_to(Opcode branch, Position target) {
    routine_.ops.push_back({.opcode = branch, .jump = static_cast<int32_t>(target - position())});
}

JumpList CodeBuffer::branch_forward(Opcode branch) {
    const auto node = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back({position()});
    emit(branch);
    return {node, node};
}

void CodeBuffer::jump_list_append(JumpList& list, JumpList tail) {
    if (tail.empty()) return;
    nodes_[tail.first].previous = list.last;
    list = {list.empty() ? tail.first : list.first, tail.last};
}

void CodeBuffer::jump_list_patch(JumpList list, Position target) {
    for (uint32_t node = list.last; node != 0; node = nodes_[node].previous) {
        const Position branch = nodes_[node].branch;
        routine_.ops[branch].jump = static_cast<int32_t>(target - branch);
    }
}

JumpList CodeBuffer::jump_list_invert_last(JumpList& list, Position end) {
    const uint32_t node = list.last;
    if (list.empty() || nodes_[node].branch + 1 != end) {
        diagnostics_.compile_fatal("Can't recover from earlier errors, good bye.");
    }
    Opcode& branch = routine_.ops[end - 1].opcode;
    branch = opcode_info(branch).alternate;
    if (branch == object::kNoOpcode) diagnostics_.compile_fatal("Bad branch inversion.");

    list.last = std::exchange(nodes_[node].previous, 0);
    if (list.last == 0) list = {};
    return {node, node};
}

void CodeBuffer::erase(Position start, Position end) {
    routine_.ops.erase(routine_.ops.begin() + start, routine_.ops.begin() + end);
}

std::vector<Op> CodeBuffer::cut(Position start) {
    std::vector<Op> ops(routine_.ops.begin() + start, routine_.ops.end());
    routine_.ops.resize(start);
    return ops;
}

void CodeBuffer::paste(std::span<const Op> ops) {
    routine_.ops.insert(routine_.ops.end(), ops.begin(), ops.end());
}

Routine CodeBuffer::take() {
    nodes_.resize(1);
    return std::exchange(routine_, {});
}

}  // namespace tarv::compiler
