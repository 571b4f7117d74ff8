/*
 * Decides whether conditions hold. qp_eval_and_or() walks a chain and its nested chains, and
 * eval_expression() sends each leaf to the function for its operator, or to the engine behind
 * EvalSource when none here fits. Comparisons and ranges share one path: find_order() reduces two
 * operands to an order and decide() sets that against the operator. NULL in a comparison gives kNo
 * for negated operators as well, so a caller cannot get the opposite condition by exchanging kYes
 * and kNo. The compiled pattern is kept with its condition from one evaluation to the next.
 */
#include "db/query/evaluation.h"

#include <algorithm>
#include <cstdio>

#include "db/query/value_set.h"
#include "expr/diagnostics.h"
#include "expr/pattern.h"

namespace tarv {

/// A compiled pattern, and what it was compiled from.
class qp_pattern {
public:
    /// Compiles the pattern unless that is what it holds. Failures are query errors.
    bool compile(std::string_view source, bool sql_syntax, char escape) {
        // An empty program means that nothing is compiled, so a pattern that failed is tried, and
        // its error reported, again at the next evaluation. The escape must match too, since the
        // same text can mean something else under another one.
        if (!program_.empty() && source == source_ && escape == escape_) return true;
        source_ = source;
        escape_ = escape;
        program_.clear();
        if (sql_syntax ? yy_likecomp(source, program_, escape) : yy_regcomp(source, program_)) return true;
        program_.clear();
        if (expr_err() == static_cast<int32_t>(PatternError::kInvalidEscape)) {
            qp_error("Invalid escape sequence");
        } else {
            qp_error("yy_expr_compile_low_level%s failed (expr_err = %d)", sql_syntax ? "_ansi_like_pattern" : "",
                     expr_err());
        }
        return false;
    }

    bool matches(std::string_view text) const { return yy_regexec(text, program_).has_value(); }

private:
    std::string source_;
    char escape_ = 0;
    std::string program_;
};

namespace {

using enum QpCode;
using enum QpResult;

constexpr char kDefaultEscape = '\\';

/// The value of an operand that a condition needs: a subquery without result counts as NULL.
bool resolve(EvalSource& source, const qp_operand* operand, qp_value& value) {
    // An absent operand is an error, while one without a result becomes NULL. Callers therefore
    // test the return value for errors only, and look for NULL in the value.
    const QpResult result = operand ? qp_expr_convert_operand(source, *operand, value) : qp_unknown_operand(kNone);
    if (result == kNo) value = qp_value::null();
    return result != kError;
}

/// Whether the comparison of combined values goes on to the next parts after these compared as `order`.
bool next_part_counts(QpCode op, int order) {
    // By default the first unequal pair decides: (2, 1) kGreater (1, 5) stops at 2 against 1 and
    // holds. Under kEveryGreater the same operands go on to 1 against 5 and fail, because decide()
    // sees the order of the last pair compared.
    switch (op) {
        case kEveryGreater: return order > 0;
        case kEveryGreaterEqual:
        case kInRange:
        // A part within the bound lets the loop go on, and the first part outside it ends the
        // loop. That order then makes kInRange fail and kNotInRange hold.
        case kNotInRange: return order >= 0;
        case kEveryLess: return order < 0;
        case kEveryLessEqual: return order <= 0;
        default: return order == 0;
    }
}

/// The range operators are decided here as against their lower bound.
QpResult decide(QpCode op, int order) {
    if (op == kEqual || is_reference_operator(op)) return yes_if(order == 0);
    switch (op) {
        case kNotEqual: return yes_if(order != 0);
        case kGreater:
        case kEveryGreater: return yes_if(order > 0);
        case kGreaterEqual:
        case kEveryGreaterEqual:
        case kBetween:
        case kInRange: return yes_if(order >= 0);
        case kLess:
        case kEveryLess:
        case kNotBetween:
        case kNotInRange: return yes_if(order < 0);
        case kLessEqual:
        case kEveryLessEqual: return yes_if(order <= 0);
        default: qp_illegal_condition("qp_expr"); return kError;
    }
}

/// Finds the order that decides a comparison. kNo when a NULL is met.
QpResult find_order(EvalSource& source, const qp_operand& first, const qp_operand& second, QpCode op, int sign,
                    int& order) {
    if (is_combined(first.type) && is_combined(second.type)) {
        // Parts may themselves be combined, hence the recursion. Here kYes says only that an order
        // was found, not that the condition holds. Parts beyond the shorter list are left out, and
        // a NULL part matters only if the parts before it have not ended the loop.
        order = 0;
        for (size_t i = 0; i < std::min(first.parts.size(), second.parts.size()); ++i) {
            const QpResult result = find_order(source, *first.parts[i], *second.parts[i], op, sign, order);
            if (result != kYes) return result;
            if (!next_part_counts(op, order)) break;
        }
        return kYes;
    }
    qp_value a;
    qp_value b;
    if (!resolve(source, &first, a) || !resolve(source, &second, b)) return kError;
    if (a.is_null() || b.is_null()) return kNo;
    // A text compares only with a text, whereas kLong and kDouble may meet each other.
    if ((a.kind == kString) != (b.kind == kString)) {
        const auto name = [](const qp_value& value) {
            return qp_value_kind_name(value.kind == kString ? QpType::kString : QpType::kNumber);
        };
        qp_error("Type incompatibility: %s and %s", name(a), name(b));
        return kError;
    }
    // With a sign of -1, 12 against 10 gives a negative order instead of a positive one, so an
    // operator that decide() treats as a lower bound can test an upper bound.
    order = sign * do_compare(a, b);
    return kYes;
}

QpResult eval_comparison(EvalSource& source, const qp_oper& condition) {
    if (!condition.first || !condition.second) return qp_unknown_operand(kNone);
    return qp_compare_operands(source, *condition.first, *condition.second, condition.op);
}

QpResult eval_pattern(EvalSource& source, qp_oper& condition) {
    const qp_operand* pattern_operand = condition.second;
    const qp_operand* escape_operand = nullptr;
    // A subexpression in this place is not evaluated as a whole: its first operand is the pattern
    // and its second the escape, which may be absent.
    if (pattern_operand && pattern_operand->type == kSubexpr) {
        escape_operand = pattern_operand->subexpr->operands[1];
        pattern_operand = pattern_operand->subexpr->operands[0];
    }
    qp_value text;
    qp_value pattern;
    qp_value escape;
    if (!resolve(source, condition.first, text) || !resolve(source, pattern_operand, pattern)) return kError;
    // This comes before the operator is looked at, so kNotLike and kNotAlike do not hold on NULL
    // either.
    if (text.is_null() || pattern.is_null()) return kNo;
    if (text.kind != kString || pattern.kind != kString) return kError;
    if (escape_operand && !resolve(source, escape_operand, escape)) return kError;

    const bool sql_syntax = condition.op == kAlike || condition.op == kNotAlike;
    const char escape_character = !escape_operand ? kDefaultEscape : escape.text.empty() ? '\0' : escape.text.front();
    // The compiled pattern lives in the condition, so the next row with the same pattern and
    // escape skips the compilation.
    if (!condition.pattern) condition.pattern = std::make_shared<qp_pattern>();
    if (!condition.pattern->compile(pattern.text, sql_syntax, escape_character)) return kError;
    // A text that does not match makes the left side false, which equals the right side only for
    // kNotLike and kNotAlike.
    return yes_if(condition.pattern->matches(text.text) == (condition.op == kLike || condition.op == kAlike));
}

QpResult eval_membership(EvalSource& source, const qp_oper& condition) {
    if (!condition.second) return qp_unknown_operand(kNone);
    const bool wanted = condition.op == kIn;
    qp_value set;
    const QpResult resolved = qp_expr_convert_operand(source, *condition.second, set);
    // A subquery without result is an empty set: kNotIn holds and kIn does not, and the first
    // operand is not even evaluated, so its being NULL makes no difference here.
    if (resolved != kYes) return resolved == kNo ? yes_if(!wanted) : kError;
    if (set.kind != kSet) {
        qp_error("Incorrect operand2 for IN operator (%d)", to_int(condition.second->type));
        qp_illegal_condition("qp_expr");
        return kError;
    }
    qp_value value;
    if (!resolve(source, condition.first, value)) return kError;
    if (value.is_null()) return kNo;
    const QpResult member = CmpLongSet(*set.set, value);
    // An error has to be sorted out first, or kNotIn would take it for a value that is not in the
    // set.
    return member == kError ? kError : yes_if((member == kYes) == wanted);
}

QpResult eval_existence(EvalSource& source, const qp_oper& condition) {
    // Only the second operand counts; its integer is the flag, and kNotExists holds when that is
    // 0.
    qp_value flag;
    if (!resolve(source, condition.second, flag)) return kError;
    return yes_if((flag.integer != 0) == (condition.op == kExists));
}

QpResult eval_range(EvalSource& source, const qp_oper& condition) {
    const qp_subexpr* bounds = condition.second ? condition.second->subexpr : nullptr;
    if (!condition.first || !bounds || !bounds->operands[0] || !bounds->operands[1]) {
        qp_log(0, "Expected Subexpr entry\n");
        return kError;
    }
    const bool outside = condition.op == kNotBetween || condition.op == kNotInRange;
    const QpResult lower = qp_compare_operands(source, *condition.first, *bounds->operands[0], condition.op);
    // An inside test needs both bounds to hold, so it ends unless the lower one gives kYes. An
    // outside test needs only one, so it goes on after kNo. For 12 kBetween 5 and 10 the lower
    // bound gives kYes; the upper one, compared in reverse, has a negative order and gives kNo.
    if (lower != (outside ? kNo : kYes)) return lower;
    return qp_compare_operands(source, *condition.first, *bounds->operands[1], condition.op, true);
}

QpResult eval_subquery_result(EvalSource& source, const qp_oper& condition) {
    qp_value value;
    // A subquery without result has become NULL in resolve(), so this holds just when there is a
    // value other than NULL.
    return resolve(source, condition.first, value) ? yes_if(!value.is_null()) : kError;
}

QpResult eval_compnr_check(EvalSource& source, const qp_oper& condition) {
    if (!condition.second || condition.second->type != kCompnrOper) {
        qp_illegal_condition("qp_expr");
        return kError;
    }
    qp_value company;
    qp_value allowed;
    if (!resolve(source, condition.first, company)) return kError;
    if (!resolve(source, source.compnr_specification(*condition.second), allowed)) return kError;
    // Both operands are resolved before this test, so a specification that fails gives kError even
    // when the company is NULL.
    if (company.is_null()) return kNo;
    // The engine may name the companies as a text to be parsed, as one number or as a set, and
    // each form has its own test.
    switch (allowed.kind) {
        case kString: return yes_if(qp_compnr_in_spec(get_bs4_value(company), allowed.text) == kYes);
        case kLong: return yes_if(do_compare(company, allowed) == 0);
        case kSet: return CmpLongSet(*allowed.set, company);
        case kNull: return kNo;
        default: qp_illegal_condition("qp_expr"); return kError;
    }
}

}  // namespace

QpResult qp_eval_and_or(EvalSource& source, const qp_node& chain) {
    // An AND chain goes on while its members give kYes, an OR chain while they give kNo. Any other
    // result ends the walk, so kError is returned at once and no later member can cover it. For
    // example, kNo, kYes, kError under OR gives kYes without reaching the third.
    const QpResult undecided = chain.connective == QpConnective::kAnd ? kYes : kNo;
    QpResult result = undecided;
    for (const qp_node* node = &chain; node && result == undecided; node = node->next) {
        // A nested chain follows its own connective; along this level only that of the first node
        // is read.
        result = node->is_leaf() ? eval_expression(source, *node->oper) : qp_eval_and_or(source, *node->chain);
    }
    return result;
}

QpResult eval_expression(EvalSource& source, qp_oper& condition) {
    if (qp_tracing(kQpTraceEvaluation)) {
        source.dump_condition(condition);
        qp_log(0, "\n");
    }
    if (is_comparison(condition.op) || is_reference_operator(condition.op)) return eval_comparison(source, condition);
    switch (condition.op) {
        case kLike:
        case kNotLike:
        case kAlike:
        case kNotAlike: return eval_pattern(source, condition);
        case kIn:
        case kNotIn: return eval_membership(source, condition);
        case kExists:
        case kNotExists: return eval_existence(source, condition);
        case kBetween:
        case kNotBetween:
        case kInRange:
        case kNotInRange: return eval_range(source, condition);
        case kClientSubqueryExpr: return eval_subquery_result(source, condition);
        case kCompnrCheck: return eval_compnr_check(source, condition);
        default: return source.engine_condition(condition);
    }
}

QpResult qp_compare_operands(EvalSource& source, const qp_operand& first, const qp_operand& second, QpCode op,
                             bool reversed) {
    int order = 0;
    const QpResult comparable = find_order(source, first, second, op, reversed ? -1 : 1, order);
    // When a NULL was met, kNo is passed on without asking decide(), so even kNotEqual does not
    // hold.
    return comparable == kYes ? decide(op, order) : comparable;
}

QpResult qp_unknown_operator(QpCode op) {
    qp_log(0, "Unimplemented operator %d in eval_expression\n", to_int(op));
    std::fprintf(stderr, "Should not come here %s:%d operator %d\n", "qp_expr", __LINE__, to_int(op));
    return kError;
}

}  // namespace tarv
