#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "expr/evaluate.h"
#include "expr/functions.h"
#include "expr/operators.h"

namespace tarv::expr {

struct Hooks {
    ExprAssignmentHook assignment;
    ExprValueHook reference;
    ExprValueHook minimum;
    ExprValueHook maximum;
};

/// Parses the tokens of an expression and computes its value on the way, without allocating.
///
/// Nesting is limited as in a shift-reduce parser: `depth` is the number of tokens and values that wait
/// for the phrase being read. After a syntax error it sees only end tokens, and has no more effects.
class Evaluator {
public:
    Evaluator(const Hooks& hooks, const ExprOperand& operand, bool double_mode);

    /// A string lasts as long as the evaluator, the expression and the operand.
    ExprValue evaluate(yy_expr expression);

private:
    static constexpr size_t kMaxSubscripts = 4;

    struct Variable {
        std::string_view name;
        std::array<int32_t, kMaxSubscripts> subscripts{};
        size_t subscript_count = 0;  // as written, which may be too many
        int32_t element = -1;
    };

    ExprValue statement(int depth);
    ExprValue expression(int depth, Precedence loosest = Precedence::kConditional);
    ExprValue operations_on(ExprValue left, int depth, Precedence loosest);
    ExprValue binary(const BinaryOperator& operation, const ExprValue& left, int depth);
    ExprValue conditional(const ExprValue& condition, int depth);
    int32_t membership(const ExprValue& subject, int depth);
    ExprValue operand(int depth);
    std::optional<ExprValue> literal(const ExprToken& token) const;
    ExprValue call(const Function& function, int depth);
    ExprValue limit_of_name(const ExprValueHook& hook);
    Variable variable(std::string_view name, int depth);

    ExprValue read(const Variable& source, const ExprValueHook& hook);
    void assign(const Variable& target, const ExprValue& value);
    std::optional<ExprName> name_for_hook(const Variable& variable, bool has_hook) const;

    bool at(ExprTokenKind kind) const { return next_->kind == kind; }
    const ExprToken& take();
    bool accept(ExprTokenKind kind);
    void expect(ExprTokenKind kind);
    ExprValue syntax_error();

    const Hooks& hooks_;
    const ExprOperand& operand_;
    const ExprToken* next_ = nullptr;
    bool abandoned_ = false;
    Context context_;
};

}  // namespace tarv::expr
