#pragma once

#include <optional>

#include "compiler/unit.h"

// The blocks that a condition steers. Each is opened right after its keyword.

namespace tarv::compiler {

class ConditionalBlock : public Block {
protected:
    using Block::Block;

    /// Keeps a place for the RESETBUF that a condition with temporary strings needs before it.
    void begin_condition();
    /// Lets control go on here when the condition holds, and returns the jumps for when it does not.
    JumpList end_condition(const expr_desc& condition);

private:
    Position place_holder_ = 0;
};

class IfStatement : public ConditionalBlock {
public:
    explicit IfStatement(Unit& unit);
    void begin_then(const expr_desc& condition) { skip_ = end_condition(condition); }
    void begin_else();

private:
    void finish() override;

    JumpList skip_{};  // over the part that is being compiled
    bool then_leaves_ = false;
};

class WhileLoop : public ConditionalBlock {
public:
    explicit WhileLoop(Unit& unit);
    void begin_body(const expr_desc& condition) { breaks_ = end_condition(condition); }

private:
    void finish() override;

    const Position start_;
};

class RepeatLoop : public ConditionalBlock {
public:
    explicit RepeatLoop(Unit& unit);
    /// `start` is that of the "until" as a statement.
    void begin_until(Position start);
    void end_until(const expr_desc& condition) { code_.jump_list_patch(end_condition(condition), start_); }

private:
    void finish() override;

    const Position start_;
};

}  // namespace tarv::compiler
