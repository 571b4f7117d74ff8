/*
 * Decides whether an expression can be evaluated by Informix itself or must wait until the rows
 * are fetched. inf_supports_expression hands operand pairs to the framework, which calls back into
 * check_operand; that one descends through nested operands and subexpressions. The first answer
 * other than kInDatabase ends the descent and becomes the result. `rules` carries what the
 * surrounding operator forbids of its operands.
 */
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/sql/operands.h"
#include "driver/framework/sql/operator_support.h"
#include "driver/informix/dialect.h"

namespace tarv::driver {
namespace {

using enum OperatorSupport;

/// What the place of an operand asks of it, beside the framework's demands of a column.
enum Rule : unsigned {
    // These bits travel in one word with the framework's own, such as kNoDates, so a new one must
    // not overlap them.
    kNoBindValues = 0x8,
    kNoSubqueries = 0x80,
};

// Declared ahead because operands and subexpressions check each other recursively.
OperatorSupport check_operand(qp_operand* operand, unsigned rules);

OperatorSupport internal(Condition condition, std::initializer_list<ErrorArgument> arguments) {
    dbs_internal_error(condition, arguments);
    return kError;
}

OperatorSupport check_both(qp_subexpr& subexpr, unsigned rules) {
    // The left side decides first: if it gives kAfterFetch, the right side is not looked at, and
    // an error there is not raised.
    const OperatorSupport first = check_operand(subexpr.operands[0], rules);
    return first != kInDatabase ? first : check_operand(subexpr.operands[1], rules);
}

OperatorSupport check_subexpr(qp_subexpr& subexpr) {
    switch (subexpr.op) {
        case QpCode::kAlike:
        case QpCode::kNotAlike:
        case QpCode::kAdd:
        case QpCode::kSubtract:
        case QpCode::kMultiply:
        case QpCode::kDivide:
        case QpCode::kRemainder: return check_both(subexpr, kNoDates);
        // A range is accepted without a look at its operands.
        case QpCode::kRange: return kInDatabase;
        // A column concatenated with a bind variable gives kAfterFetch, while the same pair under
        // kAdd stays in the database if the column passes.
        case QpCode::kConcatenate: return check_both(subexpr, kNoBindValues | kNoSubqueries);
        case QpCode::kIndexing: return kAfterFetch;
        default: return internal(Condition::kIllegal, {qp_oper_name(subexpr.op)});
    }
}

/// The operand of LOWER; of TRIM its operand and then its character, while each can be written.
OperatorSupport check_parts(const qp_operand& operand, unsigned rules) {
    for (qp_operand* part : operand.parts) {
        if (const OperatorSupport support = check_operand(part, rules); support != kInDatabase) return support;
    }
    return kInDatabase;
}

OperatorSupport check_operand(qp_operand* operand, unsigned rules) {
    // An absent operand forbids nothing, so a missing side leaves the decision to the other.
    if (!operand) return kInDatabase;
    if (operand->type == kQpLower || operand->type == kQpTrim) return check_parts(*operand, rules);
    switch (operand->type) {
        case QpCode::kIndexColumn:
            // An index column is judged by its first part, so an empty list has to be caught
            // before front().
            if (operand->parts.empty()) return internal(Condition::kIllegal, {int64_t{0}});
            return check_operand(operand->parts.front(), rules);
        // The outer rules stop here; the inner operator sets its own for its operands.
        case QpCode::kSubexpr: return check_subexpr(*operand->subexpr);
        case QpCode::kServerColumn:
        case QpCode::kServerHaving: return dbs_check_column(operand->as<qps_column>(), rules);
        case QpCode::kServerColumnList:
        case QpCode::kServerCombined:
            return internal(Condition::kIllegal, {int64_t{1}, static_cast<int64_t>(operand->type)});
        case QpCode::kServerSubquery: return (rules & kNoSubqueries) ? kAfterFetch : kInDatabase;
        case QpCode::kBindVar: return (rules & kNoBindValues) ? kAfterFetch : kInDatabase;
        case QpCode::kFixSet: return kInDatabase;
        default: return kAfterFetch;
    }
}

OperatorSupport check_pairs(qp_operand* const& left_side, qp_operand* const& right_side) {
    const OperatorSupport support = dbs_check_pairs(left_side, right_side, check_operand);
    // The messages recorded on the way are flushed once, here, and not at each level of the
    // recursion.
    if (support == kError) dbs_mesg_flush();
    return support;
}

bool is_column(const qp_operand* operand) {
    return operand && (operand->type == QpCode::kServerColumn || operand->type == QpCode::kServerHaving);
}

}  // namespace

// For the two range codes the left operand must be a plain column; a null one fails is_column too
// and gives kAfterFetch. Other codes go straight to the pairwise check.
OperatorSupport inf_supports_expression(int code, qp_operand* left, qp_operand* right) {
    dbs_log_trace("\ninf_supports_expression...");
    constexpr int kRangeOnColumn = 19, kRangeOnColumn2 = 54;
    // Neither code is one that the framework's answer takes apart.
    if ((code == kRangeOnColumn || code == kRangeOnColumn2) && !is_column(left)) return kAfterFetch;
    return dbs_pairwise_operator(static_cast<QpCode>(code), left, right, check_pairs);
}

}  // namespace tarv::driver
