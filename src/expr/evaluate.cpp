#include "expr/evaluate.h"

#include <algorithm>
#include <utility>

#include "expr/evaluator.h"

namespace tarv {

namespace {

expr::Hooks& hooks() {
    static expr::Hooks instance;
    return instance;
}

constinit int32_t binary_length = 0;

}  // namespace

double yy_eval_double(yy_expr expression, const ExprOperand& operand) {
    return expr::to_real(expr::Evaluator(hooks(), operand, true).evaluate(expression));
}

int32_t yy_eval_long(yy_expr expression, const ExprOperand& operand) {
    return expr::to_integer(expr::Evaluator(hooks(), operand, false).evaluate(expression));
}

bool yy_eval_bool(yy_expr expression, const ExprOperand& operand) {
    return yy_eval_long(expression, operand) != 0;
}

ExprValueKind yy_eval_string(yy_expr expression, std::string& out, const ExprOperand& operand) {
    expr::Evaluator evaluator(hooks(), operand, false);
    const ExprValue result = evaluator.evaluate(expression);
    const auto* bytes = std::get_if<std::string_view>(&result);
    out = bytes != nullptr && binary_length > 0 ? std::string(bytes->substr(0, binary_length)) : expr::to_text(result);

    if (bytes != nullptr) return ExprValueKind::kString;
    return expr::as_integer(result) != nullptr ? ExprValueKind::kInteger : ExprValueKind::kReal;
}

void yy_set_hooks(ExprAssignmentHook assignment, ExprValueHook reference, ExprValueHook minimum,
                  ExprValueHook maximum) {
    if (assignment) hooks().assignment = std::move(assignment);
    if (reference) hooks().reference = std::move(reference);
    if (minimum) hooks().minimum = std::move(minimum);
    if (maximum) hooks().maximum = std::move(maximum);
}

ExprValueHook yy_get_reference_hook() {
    return hooks().reference;
}

ReferenceHookScope::ReferenceHookScope(ExprValueHook reference)
    : previous_(std::exchange(hooks().reference, std::move(reference))) {}

ReferenceHookScope::~ReferenceHookScope() {
    hooks().reference = std::move(previous_);
}

void yy_set_binary_length(int32_t length) {
    if (length < 0) yy_log("negative length in yy_set_binary_length()");
    binary_length = std::max(length, 0);
}

void yy_clear_binary_length() {
    binary_length = 0;
}

int32_t yy_binary_length() {
    return binary_length;
}

}  // namespace tarv
