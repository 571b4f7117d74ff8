// The values of operands and expressions; see evaluation.h.

#include <algorithm>
#include <cstdio>
#include <optional>

#include "db/query/evaluation.h"

namespace tarv {
namespace {

using enum QpCode;
using enum QpResult;

std::optional<int32_t> remainder_of(int32_t a, int32_t b) {
    // The division is done in 64 bits because the smallest 32-bit integer divided by -1 would
    // overflow in 32. The remainder takes the sign of the dividend: -7 and 3 give -1.
    if (b != 0) return static_cast<int32_t>(int64_t{a} % b);
    qp_error("Modulo 0 in expression");
    return std::nullopt;
}

std::optional<int32_t> integer_arithmetic(QpCode op, int32_t a, int32_t b) {
    // Each result is computed in 64 bits, where it fits, and then cut to 32, so 2147483647 + 1
    // gives -2147483648 rather than undefined behaviour. Division does not come here, as
    // arithmetic() sends it to the reals.
    switch (op) {
        case kAdd: return static_cast<int32_t>(int64_t{a} + b);
        case kSubtract: return static_cast<int32_t>(int64_t{a} - b);
        case kMultiply: return static_cast<int32_t>(int64_t{a} * b);
        default: return remainder_of(a, b);
    }
}

std::optional<double> real_arithmetic(QpCode op, double a, double b) {
    switch (op) {
        case kAdd: return a + b;
        case kSubtract: return a - b;
        case kMultiply: return a * b;
        case kDivide:
            if (b != 0) return a / b;
            qp_error("Divide by 0 in expression");
            return std::nullopt;
        // Both operands are made integers first, so it is the converted divisor that
        // remainder_of() tests for 0.
        default: return remainder_of(qp_truncate(a), qp_truncate(b));
    }
}

QpResult arithmetic(QpCode op, const qp_value& a, const qp_value& b, qp_value& value) {
    // Two integers stay integers except in a division, which is done in reals: 7 divided by 2
    // gives 3.5.
    if (op != kDivide && a.kind == kLong && b.kind == kLong) {
        const auto result = integer_arithmetic(op, a.integer, b.integer);
        if (result) value = qp_value::of(*result);
        return result ? kYes : kError;
    }
    const qp_double x = get_dbl_value(a);
    const qp_double y = get_dbl_value(b);
    if (!a.is_number() || !b.is_number()) return kError;
    const auto result = real_arithmetic(op, x.value, y.value);
    // The result is marked with the lower of the two operands' diga. For values read from a 4-byte
    // and an 8-byte real column that is 4.
    if (result) value = qp_value::of(qp_double{*result, std::min(x.diga, y.diga)});
    return result ? kYes : kError;
}

QpResult concatenate(qp_subexpr& expression, const qp_value& a, const qp_value& b, qp_value& value) {
    if (a.kind != kString || b.kind != kString) {
        std::fputs("Expected string type\n", stderr);
        return kError;
    }
    // The text is built in the expression's own buffer, because the value that is handed out does
    // not own its text. The next evaluation of this expression overwrites it.
    expression.result.assign(a);
    expression.result.append(b.text);
    value = expression.result.value();
    return kYes;
}

QpResult operand_at(EvalSource& source, const qp_subexpr& expression, size_t place, qp_value& value) {
    const qp_operand* operand = expression.operands[place];
    return operand ? qp_expr_convert_operand(source, *operand, value) : qp_unknown_operand(kNone);
}

QpResult eval_binary(EvalSource& source, qp_subexpr& expression, qp_value& value) {
    qp_value a;
    qp_value b;
    // Here kNo, a subquery without result, ends in kError, unlike in resolve(), which makes it
    // NULL. The second operand is not evaluated once the first has failed.
    if (operand_at(source, expression, 0, a) != kYes || operand_at(source, expression, 1, b) != kYes) return kError;
    // NULL in either operand makes the whole result NULL, which is a value and therefore kYes. It
    // also spares the functions below from meeting NULL.
    if (a.is_null() || b.is_null()) {
        value = qp_value::null();
        return kYes;
    }
    return expression.op == kConcatenate ? concatenate(expression, a, b, value)
                                         : arithmetic(expression.op, a, b, value);
}

/// The part of the text that lies within `length` bytes from position `start`, which counts from 1.
std::string_view substring(std::string_view text, int64_t start, std::optional<int32_t> length) {
    // The sums are done in 64 bits so that a large start and length cannot overflow. Of "abcdef",
    // start 3 and length 2 give bytes 2 up to 4, "cd". Start 0 and length 3 reach from -1 up to 2
    // and give "ab". A start past the end or a negative length gives an empty text.
    const auto size = static_cast<int64_t>(text.size());
    const int64_t begin = std::clamp<int64_t>(start - 1, 0, size);
    const int64_t end = length ? std::clamp<int64_t>(start - 1 + *length, begin, size) : size;
    return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

/// Of an array the first index selects an element and the second a position in it; of a text the first
/// index is the position.
QpResult eval_indexing(EvalSource& source, const qp_subexpr& expression, qp_value& value) {
    std::array<std::optional<int32_t>, 3> numbers;
    for (size_t i = 0; i < numbers.size(); ++i) {
        // Operand 0 is the base, so the numbers come from operands 1 to 3: first index, second
        // index and length. An absent one stays empty, which differs from NULL.
        const qp_operand* operand = expression.operands[i + 1];
        if (!operand) continue;
        if (qp_eval_int_operand(source, *operand, value) != kYes) return kError;
        // The caller's value serves as scratch space here and already holds NULL, so a NULL index
        // makes the whole result NULL.
        if (value.is_null()) return kYes;
        numbers[i] = value.integer;
    }
    const auto [first_index, second_index, length] = numbers;
    const qp_operand* base = expression.operands[0];
    // An array without a first index is not treated as one; it goes through operand_at() like any
    // other base.
    const bool of_array = base && first_index && source.is_array(*base);
    const QpResult result =
        of_array ? source.element_value(*base, *first_index, value) : operand_at(source, expression, 0, value);
    if (result != kYes) return kError;
    if (value.kind == kString) {
        // An absent position means 1 and an absent length means up to the end. Only the view is
        // narrowed and no bytes are copied, so the text still belongs to the base operand. Values
        // other than texts keep their full value.
        value.text = substring(value.text, (of_array ? second_index : first_index).value_or(1), length);
    }
    return kYes;
}

QpResult compute(EvalSource& source, qp_subexpr& expression, qp_value& value) {
    if (is_arithmetic(expression.op) || expression.op == kConcatenate) return eval_binary(source, expression, value);
    if (expression.op == kIndexing) return eval_indexing(source, expression, value);
    if (expression.op == kNested) return operand_at(source, expression, 0, value);
    qp_log(0, "Unimplemented operator type %d in subexpr\n", to_int(expression.op));
    return kError;
}

}  // namespace

QpResult qp_expr_convert_operand(EvalSource& source, const qp_operand& operand, qp_value& value) {
    switch (operand.type) {
        case kString:
        case kLong:
        case kDouble:
        case kSet:
        // Constants are read straight from the tree and need no engine.
        case kEnum: value = operand.value; return kYes;
        case kNull: value = qp_value::null(); return kYes;
        case kSubexpr: return qp_eval_subexpr(source, *operand.subexpr, value);
        default: return source.operand_value(operand, value);
    }
}

QpResult qp_eval_int_operand(EvalSource& source, const qp_operand& operand, qp_value& value) {
    const QpResult result = qp_expr_convert_operand(source, operand, value);
    if (result == kYes && !value.is_null()) value = qp_value::of(get_bs4_value(value));
    return result;
}

QpResult qp_eval_subexpr(EvalSource& source, qp_subexpr& expression, qp_value& value) {
    // A cached result is final, so only expressions that cannot change from row to row may get
    // here with the flag set. An error is not cached and comes back at the next evaluation.
    if (!expression.cached) {
        const QpResult result = compute(source, expression, value);
        // The test must follow compute(), which caches the inner expressions on its way. In (1 +
        // 2) * 3 the sum is cached first, so the product counts as constant in the same pass.
        if (result != kYes || !qp_subexpr_is_constant(expression)) return result;
        expression.result.assign(value);
        expression.cached = true;
    }
    value = expression.result.value();
    return kYes;
}

bool qp_operand_is_constant(const qp_operand* operand) {
    // An absent operand counts as constant because the test of an expression goes through all
    // operand places, used or not.
    return !operand || operand->type == kString || operand->type == kLong || operand->type == kDouble;
}

bool qp_subexpr_is_constant(const qp_subexpr& expression) {
    if (expression.cached) return true;
    // Other operators are not taken as constant, whatever their operands are.
    if (!is_arithmetic(expression.op) && expression.op != kConcatenate && expression.op != kIndexing &&
        expression.op != kNested) {
        return false;
    }
    return std::ranges::all_of(expression.operands, [](const qp_operand* operand) {
        // The first test accepts an absent operand, so the pointer is not null when its type is
        // read.
        return qp_operand_is_constant(operand) || (operand->type == kSubexpr && operand->subexpr->cached);
    });
}

QpResult qp_unknown_operand(QpCode type) {
    qp_error("Old->type %d not yet implemented\n", to_int(type));
    return kError;
}

}  // namespace tarv
