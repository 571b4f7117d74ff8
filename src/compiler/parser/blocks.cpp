/*
 * Keeps the open blocks as a stack and sends a break or continue to the innermost block that takes
 * it, where the forward jump is collected until its target is known.
 */
#include "compiler/parser/blocks.h"

#include <algorithm>

#include "compiler/unit.h"

namespace tarv::compiler {

Block::Block(Unit& unit, const Kind& kind)
    : unit_(unit), code_(unit.code), line_(unit.diagnostics.position().line), kind_(kind) {}

void BlockStack::close(Block* block) {
    block->finish();
    // Erasing to the end also drops inner blocks left open, without their finish(). It comes last
    // because it destroys the block.
    blocks_.erase(std::ranges::find(blocks_, block, &std::unique_ptr<Block>::get), blocks_.end());
}

bool BlockStack::add_jump(bool Block::Kind::*takes, JumpList Block::*jumps) {
    // An IF takes neither jump, so a break in an IF inside a WHILE goes to the WHILE.
    const auto taker = std::find_if(blocks_.rbegin(), blocks_.rend(), [&](auto& block) { return block->kind_.*takes; });
    if (taker == blocks_.rend()) return false;
    Block& block = **taker;
    block.code_.jump_list_append(block.*jumps, block.code_.branch_forward(Opcode::BRA));
    return true;
}

std::vector<SymbolRecord*> BlockStack::sql_ids() const {
    std::vector<SymbolRecord*> ids;
    for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
        if (SymbolRecord* const id = (*block)->sql_id()) ids.push_back(id);
    }
    return ids;
}

bool BlockStack::report_open(Diagnostics& diagnostics) const {
    for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
        diagnostics.compile_error("Missing '%s' at line %d.", (*block)->kind_.missing, (*block)->line_);
    }
    return !blocks_.empty();
}

}  // namespace tarv::compiler
