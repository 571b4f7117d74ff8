/*
 * Decides whether DB2 can evaluate an operator itself or the work must wait until after the fetch.
 * db2_sql_operator hands each pair of operands to check_pairs, which uses db2_check_operand for
 * each side and raw_lengths_may_differ for the two together. Nested expressions lead back into
 * db2_check_operand. The checks also change the tree: they mark divisors and bind variables for a
 * cast.
 */
#include "driver/common/errors.h"
#include "driver/db2/dialect.h"
#include "driver/framework/sql/operands.h"
#include "driver/framework/sql/operator_support.h"

namespace tarv::driver {
namespace {

using enum OperatorSupport;

// Declared early because subexpressions and trims check their own operands through it.
OperatorSupport db2_check_operand(qp_operand* operand, unsigned demands);

// The default argument is evaluated at the call, so the report names the caller's place and not
// this function.
OperatorSupport illegal(QpCode code, Condition condition = Condition::kIllegal,
                        std::source_location where = std::source_location::current()) {
    dbs_internal_error(condition, {qp_oper_name(code)}, where);
    return kError;
}

OperatorSupport check_all(std::initializer_list<std::pair<qp_operand*, unsigned>> operands) {
    return dbs_check_operands(operands, db2_check_operand);
}

OperatorSupport db2_check_subexpr(qp_subexpr& subexpr) {
    const auto& operands = subexpr.operands;
    switch (subexpr.op) {
        // DB2 divides integers to an integer, 7 / 2 giving 3, so the divisor is marked for a cast
        // to double before the common check.
        case QpCode::kDivide: operands[1]->marks |= kMarkCastDouble; [[fallthrough]];
        case QpCode::kAdd:
        case QpCode::kSubtract:
        case QpCode::kMultiply:
        case QpCode::kRemainder:
        case QpCode::kConcatenate:
        case QpCode::kNested:
        case QpCode::kAlike:
        case QpCode::kNotAlike:
            return check_all({{operands[0], kNoDates | kNoRawBytes}, {operands[1], kNoDates | kNoRawBytes}});
        case QpCode::kRange: return kInDatabase;
        case QpCode::kIndexing:
            // Must come before check_all, since db2_check_operand accepts a null operand. A
            // missing length passes in that way.
            if (!operands[kSubstringPosition]) return OperatorSupport{db2_report_missing_offset(subexpr)};
            return check_all({{operands[kSubstringText], kOnlyStrings},
                              {operands[kSubstringPosition], kAnyColumn},
                              {operands[kSubstringLength], kAnyColumn}});
        default: return illegal(subexpr.op);
    }
}

/// DB2 trims only blanks.
OperatorSupport check_trim(const qp_operand& trim, unsigned demands) {
    const OperatorSupport support = db2_check_operand(trim.parts.front(), demands);
    // The trimmed text decides first; without a second part, blanks are what is trimmed.
    if (support != kInDatabase || trim.parts.size() == 1) return support;
    const qp_operand& character = *trim.parts[1];
    // Only a literal of exactly one blank qualifies: trimming '0' or a variable character is done
    // after the fetch.
    return character.value.kind == QpCode::kString && character.value.text == " " ? kInDatabase : kAfterFetch;
}

OperatorSupport db2_check_operand(qp_operand* operand, unsigned demands) {
    if (!operand) return kInDatabase;
    if (operand->type == kQpLower) return db2_check_operand(operand->parts.front(), demands);
    if (operand->type == kQpTrim) return check_trim(*operand, demands);
    switch (operand->type) {
        case QpCode::kSubexpr: return db2_check_subexpr(*operand->subexpr);
        case QpCode::kServerColumn:
        case QpCode::kServerHaving: return dbs_check_column(operand->as<qps_column>(), demands);
        case QpCode::kServerColumnList:
        case QpCode::kServerCombined: return illegal(operand->type, Condition::kUnexpected);
        case QpCode::kIndexColumn:
            if (operand->parts.empty()) return illegal(operand->type);
            return db2_check_operand(operand->parts.front(), demands);
        // DB2 rejects an untyped parameter marker where it cannot infer the type, so the variable
        // is marked for a cast.
        case QpCode::kBindVar: operand->as<qps_bind_var>().cast = true; return kInDatabase;
        case QpCode::kServerSubquery:
        case QpCode::kFixSet:
        case QpCode::kServerCompnrTable: return kInDatabase;
        // An operand kind not listed is left for evaluation after the fetch, not reported as an
        // error.
        default: return kAfterFetch;
    }
}

/// DB2 pads the shorter of two raw values with blanks.
bool raw_lengths_may_differ(const qp_operand* left, const qp_operand* right) {
    if (!left || !right) return false;
    const std::optional<RawLength> a = qdb_operand_length(*left), b = qdb_operand_length(*right);
    // Only two known, equal and constant lengths rule out padding: 4 and 4 give false, 4 and 8 or
    // an unknown -1 give true. With padding, 0x41 and 0x4120 would compare as equal.
    return a && b && !(a->bytes >= 0 && a->bytes == b->bytes && a->constant && b->constant);
}

OperatorSupport check_pairs(qp_operand* const& left_side, qp_operand* const& right_side) {
    return dbs_check_pairs(left_side, right_side, db2_check_operand, raw_lengths_may_differ);
}

}  // namespace

OperatorSupport db2_sql_operator(QpCode op, qp_operand* left, qp_operand* right) {
    return dbs_pairwise_operator(op, left, right, check_pairs);
}

}  // namespace tarv::driver
