#include "builtins/expressions/expression_builtins.h"

#include "expr/diagnostics.h"
#include "expr/evaluate.h"
#include "expr/expression.h"
#include "vm/process/owned_handles.h"

namespace tarv::builtins {
namespace {

struct Expressions : ProcessExtension, OwnedHandles<Expression, HandleKind::kExpression> {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    using OwnedHandles::OwnedHandles;
};

Expressions& expressions_of(BuiltinCall& call) {
    return call.process().extension<Expressions>();
}

BuiltinResult compile(BuiltinCall& call) {
    auto expression = std::make_unique<Expression>(call.string_arg(0));
    if (!expression->get() || expr_err() != 0) return call.return_long(0);
    return call.return_long(expressions_of(call).add(std::move(expression)));
}

BuiltinResult release(BuiltinCall& call) {
    expressions_of(call).remove(call.long_arg(0));
    return call.return_nothing();
}

/// With a third argument, the second is not used.
ExprOperand operand_arg(BuiltinCall& call) {
    constexpr size_t kMaxText = 8191;
    if (call.argc() != 2) return std::nullopt;
    const mir_symbol& operand = call.arg(1);
    if (operand.has(sym::LONG)) return get_lval(operand);
    if (operand.has(sym::DOUBLE)) return get_dval(operand);
    return get_terminated_text(operand).substr(0, kMaxText);
}

/// The evaluator's error flag ends up in `e`.
template <class Value>
Value evaluate(BuiltinCall& call, Value (*evaluator)(yy_expr, const ExprOperand&)) {
    const int32_t handle = call.long_arg(0);
    const bool quiet = call.long_arg_or(2, 0) != 0;
    const ExprLogHook reporter = quiet ? yy_set_log_hook([](std::string_view) {}) : nullptr;

    const Expression* const expression = expressions_of(call).find(handle);
    expr_err() = expression ? 0 : kExpressionFailed;
    if (!expression) yy_log("expression %d not found\n", handle);
    Value value = expression ? evaluator(expression->get(), operand_arg(call)) : Value();

    if (quiet) yy_set_log_hook(reporter);
    call.set_error(expr_err());
    return value;
}

std::string text_of(yy_expr expression, const ExprOperand& operand) {
    std::string text;
    yy_eval_string(expression, text, operand);
    return text;
}

BuiltinResult evaluate_long(BuiltinCall& call) {
    return call.return_long(evaluate(call, yy_eval_long));
}

BuiltinResult evaluate_double(BuiltinCall& call) {
    return call.return_raw_double(evaluate(call, yy_eval_double));
}

BuiltinResult evaluate_string(BuiltinCall& call) {
    return call.return_string(evaluate(call, text_of));
}

constexpr builtin_entry kExpressionBuiltins[] = {
    {"expr.compile", compile, "long (const string text())",
     "Compiles the expression; its handle, or 0 when it does not compile."},
    {"l.expr", evaluate_long, "[long] (long handle, [void operand, long quiet])",
     "l.expr(handle, [operand, quiet]) evaluates the compiled expression as a long."},
    {"d.expr", evaluate_double, "[double] (long handle, [void operand, long quiet])", "As l.expr, as a double."},
    {"s.expr$", evaluate_string, "[string] (long handle, [void operand, long quiet])", "As l.expr, as text."},
    {"expr.free", release, "void (long handle)", "Frees the compiled expression and its handle."},
};

}  // namespace

BuiltinFamily expression_builtins() {
    return {"expressions", kExpressionBuiltins};
}

}  // namespace tarv::builtins
