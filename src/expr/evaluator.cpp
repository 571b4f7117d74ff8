#include "expr/evaluator.h"

#include <numbers>
#include <string>

namespace tarv::expr {

namespace {

using enum ExprTokenKind;

constexpr int kMaxDepth = 200;
constexpr ExprToken kEndToken{};

ExprValue checked(const Outcome& outcome, const char* operation) {
    if (outcome) return *outcome;
    yy_log("Incompatible types in expression with operator '%s'", operation);
    return failed_value();
}

}  // namespace

Evaluator::Evaluator(const Hooks& hooks, const ExprOperand& operand, bool double_mode)
    : hooks_(hooks), operand_(operand) {
    context_.double_mode = double_mode;
}

ExprValue Evaluator::evaluate(yy_expr expression) {
    if (expression.tokens() == nullptr) return int32_t{expression == yy_expr::constant(true)};

    next_ = expression.tokens();
    ExprValue result = statement(1);
    while (accept(kComma)) result = statement(3);
    if (!at(kEnd)) syntax_error();
    return abandoned_ ? 0 : result;
}

ExprValue Evaluator::statement(int depth) {
    if (!at(kName)) return expression(depth);

    // Only what follows the subscripts tells an assignment from an expression.
    const Variable first = variable(take().text(), depth);
    if (!accept(kAssign)) return operations_on(read(first, hooks_.reference), depth, Precedence::kConditional);
    const ExprValue value = expression(depth + 2);
    if (at(kComma) || at(kEnd)) assign(first, value);
    return value;
}

ExprValue Evaluator::expression(int depth, Precedence loosest) {
    if (depth + 1 >= kMaxDepth) return syntax_error();
    return operations_on(operand(depth), depth, loosest);
}

ExprValue Evaluator::operations_on(ExprValue left, int depth, Precedence loosest) {
    while (true) {
        const BinaryOperator* operation = find_binary_operator(next_->kind);
        if (operation != nullptr && operation->precedence >= loosest) {
            take();
            left = binary(*operation, left, depth + 2);
        } else if (accept(kIn)) {
            left = membership(left, depth + 2);
        } else if (loosest == Precedence::kConditional && accept(kQuestionMark)) {
            left = conditional(left, depth + 2);
        } else {
            return left;
        }
    }
}

ExprValue Evaluator::binary(const BinaryOperator& operation, const ExprValue& left, int depth) {
    const ExprValue right = expression(depth, tighter_than(operation.precedence));
    if (operation.precedence == Precedence::kComparison) {
        const BinaryOperator* following = find_binary_operator(next_->kind);
        if (following != nullptr && following->precedence == Precedence::kComparison) syntax_error();
    }
    return abandoned_ ? 0 : checked(operation.apply(left, right, context_), operation.name);
}

ExprValue Evaluator::conditional(const ExprValue& condition, int depth) {
    // Both branches are evaluated, whatever the condition, on purpose: the hooks see every name of the expression.
    const ExprValue if_true = expression(depth);
    expect(kColon);
    const ExprValue if_false = expression(depth + 2);
    if (abandoned_) return 0;
    const int32_t* truth = as_integer(condition);
    return checked(truth != nullptr ? Outcome(*truth != 0 ? if_true : if_false) : std::nullopt, " ? : ");
}

int32_t Evaluator::membership(const ExprValue& subject, int depth) {
    int32_t result = 0;
    if (at(kRegex)) {
        while (at(kRegex)) {
            const std::string_view program = take().text();
            if (result == 0) result = match_position(subject, program);
        }
        return result;
    }

    do {
        expect(kOpenBracket);
        const ExprValue lowest = expression(depth + 1);
        expect(kComma);
        const ExprValue highest = expression(depth + 3);
        expect(kCloseBracket);
        if (result == 0 && !abandoned_) result = is_in_range(subject, lowest, highest);
    } while (at(kOpenBracket));
    return result;
}

ExprValue Evaluator::operand(int depth) {
    const ExprToken& token = take();
    if (const std::optional<ExprValue> value = literal(token)) return *value;
    if (token.kind == kName) return read(variable(token.text(), depth), hooks_.reference);
    if (token.kind == kFmin) return limit_of_name(hooks_.minimum);
    if (token.kind == kFmax) return limit_of_name(hooks_.maximum);

    if (token.kind == kOpenParenthesis) {
        const ExprValue value = expression(depth + 1);
        expect(kCloseParenthesis);
        return value;
    }
    if (const PrefixOperator* operation = find_prefix_operator(token.kind)) {
        const ExprValue value = expression(depth + 1, tighter_than(operation->precedence));
        return abandoned_ ? 0 : checked(operation->apply(value), operation->name);
    }
    const Function* function = find_function(token.kind);
    return function != nullptr ? call(*function, depth + 2) : syntax_error();
}

std::optional<ExprValue> Evaluator::literal(const ExprToken& token) const {
    switch (token.kind) {
        case kInteger: return token.integer;
        case kReal: return token.real;
        case kString: return token.text();
        case kTrue: return 1;
        case kFalse: return 0;
        case kPi: return std::numbers::pi;
        case kOperand:
            if (operand_) return operand_;
            yy_log("Illegal use of '$$' in expression: value 0 assumed");
            return failed_value();
        default: return std::nullopt;
    }
}

ExprValue Evaluator::call(const Function& function, int depth) {
    if (function.now != nullptr && !at(kOpenParenthesis)) return function.now();
    expect(kOpenParenthesis);
    if (function.now != nullptr && accept(kCloseParenthesis)) return function.now();

    std::array<ExprValue, kMaxFunctionArguments> arguments;
    for (size_t i = 0; i < function.arity; ++i, depth += 2) {
        if (i > 0) expect(kComma);
        arguments[i] = expression(depth);
    }
    expect(kCloseParenthesis);
    return abandoned_ ? 0 : checked(function.apply({arguments.data(), function.arity}, context_), function.name);
}

ExprValue Evaluator::limit_of_name(const ExprValueHook& hook) {
    expect(kOpenParenthesis);
    if (!at(kName)) return syntax_error();
    const Variable named{.name = take().text()};
    expect(kCloseParenthesis);
    return read(named, hook);
}

Evaluator::Variable Evaluator::variable(std::string_view name, int depth) {
    Variable result{.name = name};
    if (!accept(kOpenParenthesis)) return result;
    do {
        const int32_t subscript = to_integer(expression(depth + (result.subscript_count == 0 ? 2 : 4)));
        if (result.subscript_count < kMaxSubscripts) result.subscripts[result.subscript_count] = subscript;
        ++result.subscript_count;
    } while (accept(kComma));
    if (accept(kSemicolon)) result.element = to_integer(expression(depth + 4));
    expect(kCloseParenthesis);
    return result;
}

ExprValue Evaluator::read(const Variable& source, const ExprValueHook& hook) {
    const std::optional<ExprName> name = name_for_hook(source, hook != nullptr);
    if (!name) return 0;
    const ExprValue value = hook(*name);
    const auto* text = std::get_if<std::string_view>(&value);
    return text != nullptr ? context_.strings.store(*text) : value;
}

void Evaluator::assign(const Variable& target, const ExprValue& value) {
    const std::optional<ExprName> name = name_for_hook(target, hooks_.assignment != nullptr);
    if (name) hooks_.assignment(*name, value);
}

std::optional<ExprName> Evaluator::name_for_hook(const Variable& variable, bool has_hook) const {
    if (abandoned_) return std::nullopt;
    if (has_hook && variable.subscript_count <= kMaxSubscripts) {
        return ExprName{variable.name, {variable.subscripts.data(), variable.subscript_count}, variable.element};
    }
    yy_log(
        has_hook ? "Bad number of subscripts for variable '%s'" : "Unknown symbol '%s' in expression: value 0 assumed",
        std::string(variable.name).c_str());
    expr_err() = kExpressionFailed;
    return std::nullopt;
}

const ExprToken& Evaluator::take() {
    return at(kEnd) ? *next_ : *next_++;
}

bool Evaluator::accept(ExprTokenKind kind) {
    if (!at(kind)) return false;
    take();
    return true;
}

void Evaluator::expect(ExprTokenKind kind) {
    if (!accept(kind)) syntax_error();
}

ExprValue Evaluator::syntax_error() {
    if (!abandoned_) yy_log("Syntax error in expression: value 0 assumed");
    abandoned_ = true;
    next_ = &kEndToken;
    return failed_value();
}

}  // namespace tarv::expr
