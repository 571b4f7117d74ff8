#pragma once

#include <optional>
#include <vector>

#include "compiler/unit.h"

namespace tarv::compiler {

/// The increment and the test come behind the body, so the code of the limit and the step is kept until then. Both
/// are worked out anew for every round.
class ForLoop : public Block {
public:
    explicit ForLoop(Unit& unit);

    /// At "to": the variable and its first value are on the stack.
    void initialise(SymbolRecord& variable);
    void set_limit(const expr_desc& limit);
    void set_step(const expr_desc& step);
    void begin_body();

private:
    void finish() override;
    void emit_increment();
    void emit_comparison(object::Opcode goes_on);
    void emit_test();
    /// Both return where their code begins.
    Position push_variable();
    Position paste(const std::vector<Op>& ops);

    const Position start_;
    Position body_ = 0;
    JumpList to_test_{};
    SymbolRecord* variable_ = nullptr;
    std::vector<Op> limit_;
    bool limit_uses_string_buffer_ = false;
    std::vector<Op> step_;
    std::optional<int32_t> constant_step_ = 1;
};

}  // namespace tarv::compiler
