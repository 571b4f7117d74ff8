#pragma once

#include <span>
#include <vector>

#include "compiler/code/routine.h"
#include "compiler/diagnostics.h"

namespace tarv::compiler {

/// Branches whose target is not known yet. It is a handle on nodes in the CodeBuffer, so that it can lie on the
/// parser's stack; `{}` is the empty list.
struct JumpList {
    uint32_t first;
    uint32_t last;

    bool empty() const { return first == 0; }
};

/// The routine that is being compiled.
class CodeBuffer {
public:
    explicit CodeBuffer(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}

    /// Where the next instruction goes.
    Position position() const { return static_cast<Position>(routine_.ops.size()); }
    Op& operator[](Position position) { return routine_.ops[position]; }
    const Routine& routine() const { return routine_; }

    /// Whether all the code from `start` to `end` is one such instruction.
    bool is_only(Opcode opcode, Position start, Position end) const {
        return end == start + 1 && routine_.ops[start].opcode == opcode;
    }

    void emit(Opcode opcode, uint32_t operand = 0, uint16_t second = 0) {
        routine_.ops.push_back({opcode, operand, second});
    }
    void push_long(int32_t value);
    void emit_switch(object::SwitchTable table);

    void branch_to(Opcode branch, Position target);
    [[nodiscard]] JumpList branch_forward(Opcode branch);

    /// Adds `tail`, which is then no list of its own any more.
    void jump_list_append(JumpList& list, JumpList tail);
    void jump_list_patch(JumpList list, Position target);
    void patch_here(JumpList list) { jump_list_patch(list, position()); }
    /// Takes the last branch off the list and turns it into its opposite. It must be the one just before `end`.
    [[nodiscard]] JumpList jump_list_invert_last(JumpList& list, Position end);

    // The code that these three move must hold no branch that is still open.
    void erase(Position start, Position end);
    std::vector<Op> cut(Position start);
    void paste(std::span<const Op> ops);

    /// Hands the routine over and starts an empty one. Every jump list ends here.
    Routine take();

private:
    struct JumpNode {
        Position branch = 0;
        uint32_t previous = 0;
    };

    Diagnostics& diagnostics_;
    Routine routine_;
    std::vector<JumpNode> nodes_{1};  // node 0 ends a list
};

}  // namespace tarv::compiler
