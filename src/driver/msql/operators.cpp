#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/query/bind_variable.h"
#include "driver/framework/query/query_table.h"
#include "driver/framework/sql/operands.h"
#include "driver/framework/sql/operator_support.h"
#include "driver/msql/dialect.h"

namespace tarv::driver {
namespace {

using enum OperatorSupport;

/// A text column is marked, to be selected at its full length: a demand beside the framework's.
constexpr unsigned kTextMark = 0x10;

constexpr size_t kSubstringText = 0, kSubstringPosition = 1, kSubstringLength = 3;

OperatorSupport msql_check_operand(qp_operand* operand, unsigned demands);

OperatorSupport illegal(QpCode code, std::source_location where = std::source_location::current()) {
    dbs_internal_error(Condition::kIllegal, {qp_oper_name(code)}, where);
    return kError;
}

OperatorSupport check_column(qps_column& use, unsigned demands) {
    const OperatorSupport support = dbs_check_column(use, demands);
    if (support == kInDatabase && (demands & kTextMark) && use.function != QpFunction::kCount && use.column &&
        is_text(use.column->type)) {
        use.in_text_expression = true;
    }
    return support;
}

OperatorSupport check_all(std::initializer_list<std::pair<qp_operand*, unsigned>> operands) {
    return dbs_check_operands(operands, msql_check_operand);
}

/// An integer that comes with the statement rather than from a row: a constant or a variable of the program.
bool is_integer_value(const qp_operand* operand) {
    if (!operand || operand->type != QpCode::kBindVar) return false;
    const qps_bind_var& variable = operand->as<qps_bind_var>();
    if (variable.is_set || variable.source) return false;
    const ValueType type = variable.type();
    return type == ValueType::kLong || type == ValueType::kShort || type == ValueType::kChar;
}

/// Two integers that no row takes part in are the driver's: T-SQL computes them as INT, which fails with 8115 where
/// the result leaves 32 bits, and a comparison of them needs no row.
bool are_integer_values(const qp_operand* left, const qp_operand* right) {
    return is_integer_value(left) && is_integer_value(right);
}

OperatorSupport check_subexpr(qp_subexpr& subexpr) {
    const auto& operands = subexpr.operands;
    switch (subexpr.op) {
        case QpCode::kAdd:
        case QpCode::kSubtract:
        case QpCode::kMultiply:
        case QpCode::kDivide:
        case QpCode::kRemainder:
            if (are_integer_values(operands[0], operands[1])) return kAfterFetch;
            break;
        default: break;
    }
    switch (subexpr.op) {
        case QpCode::kDivide: operands[1]->marks |= kMarkCastDouble; [[fallthrough]];
        case QpCode::kAdd:
        case QpCode::kSubtract:
        case QpCode::kMultiply:
        case QpCode::kRemainder:
        case QpCode::kNested:
        case QpCode::kAlike:
        case QpCode::kNotAlike: return check_all({{operands[0], kNoDates}, {operands[1], kNoDates}});
        case QpCode::kConcatenate: return check_all({{operands[0], kTextMark}, {operands[1], kTextMark}});
        case QpCode::kRange: return kInDatabase;
        case QpCode::kIndexing: {
            // The text first: what the driver evaluates itself needs no position here.
            const OperatorSupport text = msql_check_operand(operands[kSubstringText], kOnlyStrings | kTextMark);
            if (text != kInDatabase) return text;
            if (!operands[kSubstringPosition]) {
                dbs_begin_internal_error(Condition::kIllegal, {int64_t{0}});
                dbs_mesg_printf("Substring offset not set in operand.");
                dbs_mesg_flush();
                return kError;
            }
            return check_all({{operands[kSubstringPosition], kAnyColumn}, {operands[kSubstringLength], kAnyColumn}});
        }
        default: return illegal(subexpr.op);
    }
}

OperatorSupport msql_check_operand(qp_operand* operand, unsigned demands) {
    if (!operand) return kInDatabase;
    if (operand->type == kQpLower || operand->type == kQpTrim)
        return msql_check_operand(operand->parts.front(), demands);
    switch (operand->type) {
        case QpCode::kSubexpr: return check_subexpr(*operand->subexpr);
        case QpCode::kServerColumn:
        case QpCode::kServerHaving: return check_column(operand->as<qps_column>(), demands);
        case QpCode::kServerColumnList:
        case QpCode::kServerCombined: return illegal(operand->type);
        case QpCode::kIndexColumn:
            if (operand->parts.empty()) return illegal(operand->type);
            return msql_check_operand(operand->parts.front(), demands);
        case QpCode::kBindVar:
        case QpCode::kServerSubquery:
        case QpCode::kFixSet:
        case QpCode::kServerCompnrTable: return kInDatabase;
        default: return kAfterFetch;
    }
}

OperatorSupport check_pairs(qp_operand* const& left_side, qp_operand* const& right_side) {
    return dbs_check_pairs(left_side, right_side, msql_check_operand, are_integer_values);
}

}  // namespace

OperatorSupport msql_sql_operator(QpCode op, qp_operand* left, qp_operand* right) {
    if (op == QpCode::kLike || op == QpCode::kNotLike) dbs_log_trace("\nNot supported operator %d.", to_int(op));
    return dbs_pairwise_operator(op, left, right, check_pairs);
}

}  // namespace tarv::driver
